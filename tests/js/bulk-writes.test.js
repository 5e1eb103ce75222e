'use strict';
// The bulk write (Cells.setCells, Engine.changedRect) against the same cells
// written one by one: every case must leave the same sources, values and
// spilled blocks on every sheet.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book, SF } = require('../fixtures/engine/book.js');
require(require('./helpers/page.js').pageFile('history'));

// 'A1' -> [c, r]
function at(a1) { const p = SF.parseA1(a1); return [p.col, p.row]; }

// A1:B3 filled row by row from a function of (c, r).
function block(range, text) {
  const [from, to] = range.split(':');
  const [c0, r0] = at(from), [c1, r1] = at(to || from);
  const out = [];
  for (let r = r0; r <= r1; r++) for (let c = c0; c <= c1; c++) out.push([c, r, text(c, r)]);
  return out;
}

function state(b) {
  const out = [];
  for (const sh of b.sheets) {
    const s = sh.cells;
    const cells = s.entries().concat(s.ghosts()).map((x) => [x.c, x.r, x.src, JSON.stringify(s.value(x.c, x.r))]);
    cells.sort((x, y) => x[1] - y[1] || x[0] - y[0]);
    out.push({ sheet: sh.id, cells: cells, spills: [...s.spills.entries()].sort(), size: s.size(), used: s.used() });
  }
  return out;
}

function make(kase) {
  const b = new Book(['One', 'Two']);
  for (const [where, src] of kase.before) b.set(where, src);
  for (const [name, rect] of kase.names || []) b.engine.defineName(null, name, rect);
  return b;
}

function writeOneByOne(b, writes) {
  const s = b.store(writes.sheet || 1);
  b.engine.batch(() => { for (const [c, r, text] of writes.cells) s.set(c, r, text); });
}

function writeBulk(b, writes, batched) {
  const s = b.store(writes.sheet || 1);
  const cols = writes.cells.map((w) => w[0]), rows = writes.cells.map((w) => w[1]), texts = writes.cells.map((w) => w[2]);
  if (batched) b.engine.batch(() => s.setCells(cols, rows, texts));
  else s.setCells(Int32Array.from(cols), Int32Array.from(rows), texts);
}

const n = (c, r) => String(r * 10 + c + 1);
const CASES = [
  { name: 'readers outside the block, by cell and by range',
    before: [['D1', '=A1*2'], ['E1', '=SUM(A1:B10)'], ['E2', '=SUM(A5:A15)'], ['A15', '100'], ['F1', '=E1+E2']],
    cells: block('A1:B10', n) },
  { name: 'formulas inside read cells inside and outside',
    before: [['Z1', '7']],
    cells: block('A1:C12', (c, r) => (c === 2 ? '=A' + (r + 1) + '+B' + (r + 1) + '+$Z$1' : n(c, r))) },
  { name: 'formulas inside read each other down the block',
    before: [],
    cells: block('A1:B30', (c, r) => (c === 0 ? n(c, r) : r === 0 ? '=A1' : '=B' + r + '+A' + (r + 1))) },
  { name: 'formulas replaced by values, with readers',
    before: Array.from({ length: 8 }, (x, r) => ['A' + (r + 1), '=' + (r + 1) + '*3']).concat([['C1', '=SUM(A1:A8)'], ['C2', '=A3']]),
    cells: block('A1:A8', () => '2') },
  { name: 'a spill blocked by the block, and one spilling into emptied cells',
    before: [['G1', '=SEQUENCE(5)'], ['H1', '=SEQUENCE(3)'], ['H3', 'x']],
    cells: block('G3:H4', (c, r) => (c === 7 && r === 2 ? '' : 'p' + c + r)) },
  { name: 'a spill anchor overwritten by a value, and its readers',
    before: [['G1', '=SEQUENCE(5)'], ['K1', '=SUM(G1:G5)'], ['K2', '=G4']],
    cells: block('G1:H2', () => '9') },
  { name: 'a cycle written inside the block and one closed through a cell outside',
    before: [['D1', '=A2+1']],
    cells: [[0, 0, '=B1'], [1, 0, '=A1'], [0, 1, '=D1'], [1, 1, '5']] },
  { name: 'a defined name over the block',
    before: [['D1', '=Rate*2'], ['D2', '=SUM(Span)']],
    names: [['Rate', { c1: 0, r1: 0 }], ['Span', { c1: 0, r1: 0, c2: 1, r2: 1 }]],
    cells: block('A1:B2', (c, r) => String(c + r + 1)) },
  { name: 'errors inside the block reach readers outside',
    before: [['D1', '=A1+1'], ['D2', '=IFERROR(B1,"none")']],
    cells: block('A1:B2', (c, r) => (c === 0 ? '=1/0' : '=A' + (r + 1))) },
  { name: 'a block on another sheet read from this one',
    before: [['D1', '=Two!A1+Two!B2'], ['D2', '=SUM(Two!A1:B3)']],
    sheet: 2, cells: block('A1:B3', n) },
  { name: 'a clear of written cells, ghosts and empty places',
    before: [['A1', '1'], ['A2', '=A1'], ['B1', 'text'], ['C1', '=SEQUENCE(1,3)'], ['F1', '=SUM(A1:E3)'], ['F2', '=D1']],
    cells: block('A1:E3', () => '') },
  { name: 'scattered cells, written cell by cell inside the store',
    before: [['D1', '=A1+C5+E9']],
    cells: [[0, 0, '1'], [2, 4, '=A1*2'], [4, 8, '3']] },
  { name: 'one cell twice: the later text wins',
    before: [['D1', '=A1']],
    cells: [[0, 0, '5'], [1, 0, 'b'], [0, 0, ''], [1, 0, '=A1+1'], [0, 1, '1'], [1, 1, '2']] },
  { name: 'texts, typed numbers, booleans and leading apostrophes',
    before: [['D1', '=A1&B1&C1&A2'], ['D2', '=SUM(A1:C2)']],
    cells: [[0, 0, 'abc'], [1, 0, '1.50'], [2, 0, 'TRUE'], [0, 1, "'12"], [1, 1, '-0'], [2, 1, '1e3']] },
  { name: 'plain numbers given as numbers (an undo writes a deleted column so), into empty places and over cells',
    before: [['A2', '=1+1'], ['A3', 'x'], ['A4', '4'], ['D1', '=SUM(A1:A9)'], ['D2', '=A2*2'], ['D3', '=A8']],
    cells: [[0, 0, 7], [0, 1, 8], [0, 2, 9], [0, 3, 10], [0, 4, 1e15], [0, 5, -0], [0, 6, 2.5], [0, 4, 't'], [0, 7, -3], [0, 7, 11], [0, 8, '=A1']] },
];

test('a bulk write leaves what the same cells written one by one leave', () => {
  for (const kase of CASES) {
    const writes = { sheet: kase.sheet, cells: kase.cells };
    const one = make(kase), bulk = make(kase), loose = make(kase);
    writeOneByOne(one, writes);
    writeBulk(bulk, writes, true);
    writeBulk(loose, writes, false);
    const want = state(one);
    assert.deepEqual(state(bulk), want, kase.name + ' (in a batch)');
    assert.deepEqual(state(loose), want, kase.name + ' (on its own)');
    // Writing back what was there (an undo) agrees as well.
    const back = { sheet: kase.sheet, cells: kase.cells.map(([c, r]) => [c, r, make(kase).store(kase.sheet || 1).src(c, r)]) };
    writeOneByOne(one, back);
    writeBulk(bulk, back, true);
    assert.deepEqual(state(bulk), state(one), kase.name + ' (written back)');
  }
});

// Numbers written in bulk find their places through the line maps, as
// after rows and columns moved.
test('plain numbers written in bulk after lines moved leave what one by one leave', () => {
  const cells = block('A1:B40', (c, r) => (c === 1 && r % 9 === 4 ? '=A' + (r + 1) + '+1' : r * 2 + c));
  const moved = () => {
    const b = make({ before: [['A3', '5'], ['D1', '=SUM(A1:B40)'], ['D2', '=B7']] });
    b.engine.restructure(1, 'row', 0, 2);
    b.engine.restructure(1, 'col', 0, 1);
    b.engine.restructure(1, 'row', 5, -1);
    return b;
  };
  const one = moved(), bulk = moved();
  writeOneByOne(one, { cells });
  writeBulk(bulk, { cells }, true);
  assert.deepEqual(state(bulk), state(one));
});

test('a bulk write checks every cell and text before it changes anything', () => {
  const b = new Book();
  b.set('A1', '1');
  const s = b.store(1);
  assert.throws(() => s.setCells([0, 0], [0, 2000000], ['5', '6']), RangeError);
  assert.throws(() => s.setCells([0, 1], [0, 0], ['5', {}]), TypeError);
  assert.equal(s.src(0, 0), '1');
  assert.equal(s.size(), 1);
});

test('a bulk clear of many cells sweeps the table and finds every cell left', () => {
  const b = new Book();
  const s = b.store(1);
  const cells = block('A1:D3000', n);
  writeBulk(b, { cells: cells }, true);
  // Empty every other row, then put a few back inside the same write.
  const clear = cells.filter(([, r]) => r % 2 === 0).map(([c, r]) => [c, r, '']);
  clear.push([0, 0, 'back']);
  writeBulk(b, { cells: clear }, true);
  assert.equal(s.size(), 6000 + 1);
  assert.equal(s.src(0, 0), 'back');
  assert.equal(s.src(3, 2999), n(3, 2999));
  assert.equal(s.src(3, 2998), '');
  assert.deepEqual(s.used(), { cols: 4, rows: 3000 });
});

test('a whole recalculation after a bulk load gives what edits give', () => {
  const kase = CASES[2];
  const edited = make(kase);
  writeOneByOne(edited, { cells: kase.cells });
  const loaded = make(kase);
  const engine = loaded.engine;
  loaded.store(1).engine = null;
  writeBulk(loaded, { cells: kase.cells }, false);
  loaded.store(1).engine = engine;
  engine.recalcAll();
  assert.deepEqual(state(loaded), state(edited));
});

test('a run of cells counts its bytes in the history without a walk', () => {
  const { History, CellRun, sizeOf } = globalThis.SheetHistory;
  const h = new History(10, 1000);
  const run = new CellRun(Int32Array.of(0, 1), Int32Array.of(0, 0), ['', ''], ['abc', '=A1']);
  assert.ok(run.byteSize() > 0 && sizeOf(run, 1e9) === run.byteSize());
  h.group(() => h.recordRun(Int32Array.of(0), Int32Array.of(0), [''], ['x']));
  assert.equal(h.peekUndo().cells[0].after[0], 'x');
  // Two runs over the byte budget leave only the newest.
  const big = Array.from({ length: 200 }, () => 'text');
  h.group(() => h.recordRun(new Int32Array(200), new Int32Array(200), big, big));
  assert.equal(h.done.length, 1);
});

test('a store built in bulk without an engine opens in a workbook with its formulas calculated', () => {
  const { loadPage } = require('./helpers/page.js');
  loadPage('workbook');
  const { Cells } = globalThis.SheetCells;
  const store = new Cells({ engine: { changed() {} } });
  store.engine = null;
  store.reserve(12);
  // Row by row: 1, 2, =A1+B1 / 3, 4, =A2+B2 ...
  store.setBlock(0, 0, 3, ['1', '2', '=A1+B1', '3', '4', '=A2+B2', 'x', '', '=C1*C2', '', '', '=SUM(C1:C3)']);
  assert.deepEqual([store.size(), store.src(1, 2), store.src(2, 3)], [9, '', '=SUM(C1:C3)']);
  const wb = globalThis.SheetWorkbook.load({ sheets: [{ id: 1, name: 'S', cells: store }] });
  assert.equal(wb.engine, store.engine);
  assert.deepEqual([0, 1, 2].map((r) => store.value(2, r).n), [3, 7, 21]);
  // Edits after the load reach the formulas the load wired.
  store.setCells([0], [0], ['10']);
  assert.deepEqual([store.value(2, 0).n, store.value(2, 2).n], [12, 84]);
});

test('a bulk write tells each cell\'s old source and leaves a cell holding its text alone', () => {
  const b = new Book();
  b.set('A1', '=1+1'); b.set('B1', '7'); b.set('C1', '=A1*B1');
  const s = b.store(1);
  const evaluations = b.engine.stats.evaluations;
  const was = [];
  s.setCells([0, 1, 3], [0, 0, 0], ['=1+1', '8', 'new'], was);
  assert.deepEqual(was, ['=1+1', '7', '']);
  assert.deepEqual([b.v('C1'), b.v('D1')], [16, 'new']);
  // Only C1 was calculated again: A1 kept its text and was not reparsed.
  assert.equal(b.engine.stats.evaluations - evaluations, 1);
});
