'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');
const { formula: F, graph: G } = loadPage('formula', 'graph');

const { Graph, key } = G;

// Wires cell `at` (A1 text, sheet s) to the formula `src`, as the engine does:
// parse, collect, setPrecedents. Qualified references name sheet ids as digits.
function wire(g, s, at, src) {
  const tree = F.parse(src);
  const refs = [];
  const ranges = [];
  F.precedents(tree, refs, ranges);
  for (const x of refs.concat(ranges)) x.sheet = s;
  const p = F.parseA1(at);
  g.setPrecedents(key(s, p.col, p.row), refs, ranges);
  return key(s, p.col, p.row);
}

function k(s, a) {
  const p = F.parseA1(a);
  return key(s, p.col, p.row);
}

function readers(g, s, a) {
  const p = F.parseA1(a);
  return [...g.dependentsOf(s, p.col, p.row)].sort();
}

test('keys', () => {
  assert.equal(key(3, 0, 9), '3:0:9');
  assert.deepEqual(G.parseKey('3:0:9'), { sheet: 3, col: 0, row: 9 });
  assert.deepEqual(G.parseKey('null:4:5'), { sheet: null, col: 4, row: 5 });
  assert.equal(G.rangeKey({ sheet: 1, c1: 0, r1: 1, c2: 2, r2: 3 }), '1:0:1:2:3');
  assert.equal(G.TILE_C, 16);
  assert.equal(G.TILE_R, 64);
});

test('identical ranges share one entry until the last holder goes', () => {
  const g = new Graph();
  const a = wire(g, 1, 'C1', '=SUM(A1:B4)');
  const b = wire(g, 1, 'C2', '=SUM(B4:A1)');
  assert.deepEqual(g.stats(), { precedents: 0, distinctRanges: 1, tiles: 1, overflowRanges: 0 });
  assert.deepEqual(readers(g, 1, 'B3'), [a, b].sort());
  g.clear(a);
  assert.deepEqual(readers(g, 1, 'B3'), [b]);
  assert.equal(g.stats().distinctRanges, 1);
  g.clear(b);
  assert.deepEqual(g.stats(), { precedents: 0, distinctRanges: 0, tiles: 0, overflowRanges: 0 });
  assert.equal(g.rangeTiles.size, 0);
});

test('reader sets answer as sets while one, many, then one again', () => {
  const g = new Graph();
  g.setPrecedents('1:1:0', [{ col: 0, row: 0 }], []);
  const set = g.dependents.get('1:0:0');
  assert.deepEqual([...set], ['1:1:0']);
  assert.equal(set.size, 1);
  g.setPrecedents('1:2:0', [{ col: 0, row: 0 }], []);
  g.setPrecedents('1:3:0', [{ col: 0, row: 0 }], []);
  assert.deepEqual([...g.dependents.get('1:0:0').values()], ['1:1:0', '1:2:0', '1:3:0']);
  g.clear('1:1:0');
  g.clear('1:3:0');
  assert.equal(g.dependents.get('1:0:0').has('1:2:0'), true);
  assert.equal(g.dependents.get('1:0:0').has('1:1:0'), false);
  assert.equal(g.dependents.get('1:0:0').size, 1);
  g.clear('1:2:0');
  assert.equal(g.dependents.has('1:0:0'), false);
});

test('tiles and the overflow list', () => {
  const g = new Graph();
  g.claimRange({ sheet: 1, c1: 0, r1: 0, c2: 15, r2: 4095 }, 'x');
  assert.equal(g.ranges.get('1:0:0:15:4095').tiles.length, 64);
  assert.equal(g.stats().overflowRanges, 0);
  g.claimRange({ sheet: 1, c1: 0, r1: 0, c2: 15, r2: 4096 }, 'y');
  assert.equal(g.stats().overflowRanges, 1);
  assert.equal(g.ranges.get('1:0:0:15:4096').big, true);
  assert.deepEqual(g.ranges.get('1:0:0:15:4096').tiles, []);

  // columns P|Q and rows 64|65 are tile borders
  const h = new Graph();
  const pq = h.claimRange({ sheet: 1, c1: 15, r1: 0, c2: 16, r2: 0 }, 'pq');
  const rows = h.claimRange({ sheet: 1, c1: 0, r1: 63, c2: 0, r2: 64 }, 'rows');
  assert.deepEqual(h.ranges.get(pq).tiles, ['1:0:0', '1:1:0']);
  assert.deepEqual(h.ranges.get(rows).tiles, ['1:0:0', '1:0:1']);
  assert.deepEqual(readers(h, 1, 'Q1'), ['pq']);
  assert.deepEqual(readers(h, 1, 'A65'), ['rows']);
  assert.deepEqual(readers(h, 1, 'R1'), []);
  h.releaseRange(pq, 'pq');
  assert.deepEqual([...h.rangeTiles.keys()].sort(), ['1:0:0', '1:0:1']);
});

test('a whole-column range overflows and keeps to its sheet', () => {
  const g = new Graph();
  const a = wire(g, 1, 'B1', '=SUM(A1:A1048576)');
  assert.equal(g.stats().overflowRanges, 1);
  assert.deepEqual(readers(g, 1, 'A500000'), [a]);
  assert.deepEqual(readers(g, 2, 'A500000'), []);
  assert.deepEqual(readers(g, 1, 'C500000'), []);
});

test('overflow ranges, narrow and wide, are found and released', () => {
  const g = new Graph();
  const tall = wire(g, 1, 'Z1', '=SUM(B1:C100000)');
  const wide = wire(g, 1, 'Z2', '=SUM(A1:CZ5000)');
  assert.equal(g.stats().overflowRanges, 2);
  assert.deepEqual(readers(g, 1, 'C99999'), [tall]);
  assert.deepEqual(readers(g, 1, 'B5000'), [tall, wide].sort());
  assert.deepEqual(readers(g, 1, 'CZ5000'), [wide]);
  assert.deepEqual(readers(g, 1, 'DA5000'), []);
  assert.deepEqual(readers(g, 1, 'D99999'), []);
  assert.deepEqual(readers(g, 2, 'B5000'), []);
  g.clear(tall);
  g.clear(wide);
  assert.deepEqual(readers(g, 1, 'B5000'), []);
  assert.deepEqual(g.stats(), { precedents: 0, distinctRanges: 0, tiles: 0, overflowRanges: 0 });
});

test('a null sheet is never listed', () => {
  const g = new Graph();
  g.setPrecedents('1:5:5', [{ sheet: null, col: 0, row: 0 }], [{ sheet: null, c1: 0, r1: 0, c2: 3, r2: 3 }]);
  g.setPrecedents('1:6:6', [], [{ sheet: null, c1: 0, r1: 0, c2: 0, r2: 2000000 }]);
  for (const s of [1, 2, 0]) assert.deepEqual(readers(g, s, 'A1'), []);
  assert.equal(g.dirtyFrom(['1:0:0']).size, 1);
});

test('references without sheet mean home, which defaults to the key sheet', () => {
  const g = new Graph();
  g.setPrecedents('4:2:0', [{ col: 0, row: 0 }], [{ c1: 1, r1: 0, c2: 1, r2: 9 }]);
  assert.deepEqual(readers(g, 4, 'A1'), ['4:2:0']);
  assert.deepEqual(readers(g, 4, 'B5'), ['4:2:0']);
  // a chart key is no cell key: it names its home
  g.setPrecedents('chart:4:7', [], [{ c1: 0, r1: 0, c2: 0, r2: 9 }], 4);
  const into = new Set();
  g.dependentsOf(4, 0, 0, into);
  g.dependentsOf(4, 1, 4, into);
  assert.deepEqual([...into].sort(), ['4:2:0', 'chart:4:7']);
  g.clear('chart:4:7');
  assert.deepEqual(readers(g, 4, 'A2'), []);
  // rewiring replaces what was read
  g.setPrecedents('4:2:0', [{ col: 3, row: 3 }], []);
  assert.deepEqual(readers(g, 4, 'A1'), []);
  assert.deepEqual(readers(g, 4, 'D4'), ['4:2:0']);
  assert.deepEqual(g.stats(), { precedents: 1, distinctRanges: 0, tiles: 0, overflowRanges: 0 });
});

test('dirtyFrom orders dirty cells and sets cycles apart', () => {
  const rows = [
    // [formulas on sheet 1, seeds, order, cycle]
    [{ B1: '=A1+A1', C1: '=B1*2' }, ['A1'], ['A1', 'B1', 'C1'], []],
    [{ B1: '=A1+SUM(A1:A2)', C1: '=B1+A1' }, ['A1'], ['A1', 'B1', 'C1'], []],
    [{ D1: '=B1+C1', B1: '=A1', C1: '=B1' }, ['A1'], ['A1', 'B1', 'C1', 'D1'], []],
    [{ A1: '=B1', B1: '=A1', C1: '=A1', D1: '=E1' }, ['A1', 'E1'], ['E1', 'D1'], ['A1', 'B1', 'C1']],
    [{ A2: '=SUM(A1:A3)', B2: '=A2' }, ['A1'], ['A1'], ['A2', 'B2']],
    [{ A1: '=A1' }, ['A1'], [], ['A1']],
    [{ B1: '=A1', C1: '=A1' }, ['A1', 'A1', 'B1'], ['A1', 'B1', 'C1'], []],
  ];
  for (const [cells, seeds, order, cycle] of rows) {
    const g = new Graph();
    for (const [at, src] of Object.entries(cells)) wire(g, 1, at, src);
    const d = g.dirtyFrom(seeds.map((a) => k(1, a)));
    const name = JSON.stringify(cells);
    assert.deepEqual(d.order, order.map((a) => k(1, a)), name);
    assert.deepEqual([...d.cycle].sort(), cycle.map((a) => k(1, a)).sort(), name);
    assert.equal(d.size, order.length + cycle.length, name);
  }
});

test('every dirty cell comes after each dirty cell it reads, across sheets', () => {
  const g = new Graph();
  // a chain down column B of sheet 1, totals on sheet 2 reading it by range
  for (let r = 2; r <= 300; r++) wire(g, 1, 'B' + r, '=B' + (r - 1) + '+A' + r);
  g.setPrecedents(k(2, 'A1'), [], [{ sheet: 1, c1: 1, r1: 0, c2: 1, r2: 299 }]);
  g.setPrecedents(k(2, 'A2'), [{ sheet: 2, col: 0, row: 0 }, { sheet: 1, col: 1, row: 150 }], []);
  const d = g.dirtyFrom([k(1, 'A2')]);
  assert.equal(d.cycle.size, 0);
  assert.equal(d.size, 1 + 299 + 2);
  const place = new Map(d.order.map((x, i) => [x, i]));
  for (let r = 3; r <= 300; r++) assert.ok(place.get(k(1, 'B' + (r - 1))) < place.get(k(1, 'B' + r)));
  assert.ok(place.get(k(1, 'B300')) < place.get(k(2, 'A1')));
  assert.ok(place.get(k(2, 'A1')) < place.get(k(2, 'A2')));
});

test('dynamic reads hold ranges apart from the formula', () => {
  const g = new Graph();
  const a = wire(g, 1, 'C1', '=SUM(A1:A3)');
  g.setDynamic(a, [{ sheet: 1, c1: 0, r1: 0, c2: 0, r2: 2 }, { sheet: 1, c1: 5, r1: 5, c2: 6, r2: 6 }]);
  assert.deepEqual(readers(g, 1, 'F6'), [a]);
  assert.equal(g.dynRects.get(a).length, 2);
  g.setDynamic(a, []);
  assert.deepEqual(readers(g, 1, 'A2'), [a]);
  assert.deepEqual(readers(g, 1, 'F6'), []);
  assert.equal(g.dynRects.has(a), false);

  // and the formula's own release leaves the dynamic hold
  g.setDynamic(a, [{ sheet: 1, c1: 0, r1: 0, c2: 0, r2: 2 }]);
  g.clear(a);
  assert.deepEqual(readers(g, 1, 'A2'), [a]);
  g.clearDynamic(a);
  assert.deepEqual(readers(g, 1, 'A2'), []);
  assert.deepEqual(g.stats(), { precedents: 0, distinctRanges: 0, tiles: 0, overflowRanges: 0 });
});

test('spill watches and the readers of a spilled block', () => {
  const g = new Graph();
  const b2 = k(1, 'B2');
  g.watchSpill(b2, { c1: 1, r1: 1, c2: 1, r2: 4 });
  assert.deepEqual(readers(g, 1, 'B4'), [b2]);
  assert.deepEqual(readers(g, 1, 'B2'), []);
  assert.deepEqual(readers(g, 2, 'B4'), []);
  g.watchSpill(b2);
  assert.deepEqual(readers(g, 1, 'B4'), []);
  // a watch moves with its latest rectangle, across tiles and into the wide list
  g.watchSpill(b2, { c1: 1, r1: 1, c2: 40, r2: 100 });
  assert.deepEqual(readers(g, 1, 'AN101'), [b2]);
  g.watchSpill(b2, { c1: 1, r1: 1, c2: 1, r2: 1000000 });
  assert.deepEqual(readers(g, 1, 'AN101'), []);
  assert.deepEqual(readers(g, 1, 'B999999'), [b2]);
  assert.deepEqual(readers(g, 3, 'B999999'), []);
  g.setSpill(b2, { c1: 1, r1: 1, c2: 1, r2: 2 });
  assert.deepEqual(readers(g, 1, 'B999999'), []);
  assert.deepEqual(readers(g, 1, 'B3'), [b2]);
  g.dropSpill(b2);
  assert.deepEqual(readers(g, 1, 'B3'), []);
  assert.equal(g.spillWatch.size + g.spillRect.size, 0);

  const h = new Graph();
  const a1 = k(1, 'A1');
  wire(h, 1, 'A1', '=SEQUENCE(3)');
  const c1 = wire(h, 1, 'C1', '=A3');
  const d1 = wire(h, 1, 'D1', '=A1');
  h.setSpill(a1, { c1: 0, r1: 0, c2: 0, r2: 2 });
  assert.deepEqual(readers(h, 1, 'A1'), [c1, d1].sort());
  // A2 changing (somebody typing into the block) tells the anchor
  assert.deepEqual(readers(h, 1, 'A2'), [a1]);
  const d = h.dirtyFrom([a1]);
  assert.deepEqual(d.order, [a1, d1, c1]);
  h.dropSpill(a1);
  assert.deepEqual(readers(h, 1, 'A1'), [d1]);

  // an anchor reading a cell of its own block lists no edge to itself through it
  const s = new Graph();
  const anchor = wire(s, 1, 'A1', '=A2+1');
  s.setSpill(anchor, { c1: 0, r1: 0, c2: 0, r2: 1 });
  assert.deepEqual(readers(s, 1, 'A1'), []);
});

test('a formula holding a hundred thousand ranges wires and unwires', () => {
  const g = new Graph();
  const ranges = [];
  for (let i = 0; i < 100000; i++) ranges.push({ c1: 0, r1: i, c2: 1, r2: i });
  ranges.push({ c1: 0, r1: 0, c2: 1, r2: 0 });
  g.setPrecedents('1:5:0', [], ranges);
  assert.equal(g.cellRanges.get('1:5:0').length, 100000);
  g.setDynamic('1:5:0', ranges);
  g.clear('1:5:0');
  assert.deepEqual(readers(g, 1, 'B77777'), ['1:5:0']);
  g.clearDynamic('1:5:0');
  assert.deepEqual(g.stats(), { precedents: 0, distinctRanges: 0, tiles: 0, overflowRanges: 0 });
});

test('the map by cell id answers as a Map does, in the same order, through growth and deletions', () => {
  const { IdMap } = G;
  let seed = 7;
  const rand = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  for (let round = 0; round < 6; round++) {
    const ours = new IdMap((v) => v.k), want = new Map();
    for (let i = 0; i < 20000; i++) {
      // ids of a few sheets, rows and columns, and of the null sheet
      const s = Math.floor(rand() * 3), c = Math.floor(rand() * 40), r = Math.floor(rand() * 200);
      const k = rand() < 0.05 ? -1 - (r * 16384 + c) : s * 17179869184 + r * 16384 + c;
      const op = rand();
      if (op < 0.5) { const v = { k, i }; ours.set(k, v); want.set(k, v); } else if (op < 0.8) assert.equal(ours.delete(k), want.delete(k));
      else assert.deepEqual([ours.get(k), ours.has(k)], [want.get(k), want.has(k)]);
      assert.equal(ours.size, want.size);
    }
    assert.deepEqual([...ours], [...want]);
    assert.deepEqual([...ours.keys()], [...want.keys()]);
    // rows inserted: every value below row 100 moves down 3 rows, and the
    // map finds each by its new id, in the same order
    const moved = new Map();
    for (const [k, v] of want) {
      const row = Math.floor((k < 0 ? -1 - k : k % 17179869184) / 16384);
      if (row >= 100) v.k = k < 0 ? k - 3 * 16384 : k + 3 * 16384;
      moved.set(v.k, v);
    }
    ours.rekey();
    assert.deepEqual([...ours], [...moved]);
    for (const [k, v] of moved) assert.equal(ours.get(k), v);
    assert.equal(ours.size, moved.size);
  }
});
