'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'cells');
const V = globalThis.SheetValues;
const { Cells, cleanStyle, cleanBorders, STYLE_KEYS, BORDER_LINES } = globalThis.SheetCells;

// A stand-in evaluator: "=A1" is the value of one cell, "=SPILL(rows, cols)"
// a block of 1, 2, 3, ..., "=NOPE()" and "=EXCELONLY()" give #NAME? (the
// second is a function Excel has). Every edit recomputes every formula.
class FakeEngine {
  constructor(source, opts) {
    this.source = source;
    this.opts = opts;
    this.userEditing = null;
    this.calls = [];
  }

  pendingFor(src) { return /EXCELONLY/.test(src); }

  compute(store, c, r, src) {
    let m = /^=([A-Z])(\d+)$/.exec(src);
    if (m) {
      const v = store.value(m[1].charCodeAt(0) - 65, +m[2] - 1);
      return v.type === 'blank' ? V.num(0) : v;
    }
    m = /^=SPILL\((\d+),(\d+)\)$/.exec(src);
    if (m) {
      const rows = +m[1], cols = +m[2];
      const cells = Array.from({ length: rows * cols }, (_, i) => V.num(i + 1));
      const res = store.putSpill(c, r, rows, cols, cells, 1000000);
      return res.error ? V.err('#SPILL!', res.error) : cells[0];
    }
    return V.err('#NAME?', 'unknown function');
  }

  changed(sheet, c, r) {
    this.calls.push({ sheet: sheet, c: c, r: r, editing: this.userEditing });
    if (this.fail) throw new Error('engine failed');
    const store = this.source;
    for (const cell of store.entries()) {
      if (cell.src[0] === '=') store.putValue(cell.c, cell.r, this.compute(store, cell.c, cell.r, cell.src));
    }
  }
}

function withEngine(opts) {
  const prev = globalThis.SheetEvaluate;
  globalThis.SheetEvaluate = { Engine: FakeEngine };
  try {
    return new Cells(opts);
  } finally {
    globalThis.SheetEvaluate = prev;
  }
}

// A store with no evaluator, without the console warning in the test output.
function quiet() {
  const warn = console.warn;
  console.warn = () => {};
  try {
    return new Cells();
  } finally {
    console.warn = warn;
  }
}

function keys(set) { return [...set].sort(); }

test('typed text is stored as the value reader reads it, whichever way it is kept inside', () => {
  const texts = [
    '42', '-7', '0', '007', '-0', '-0.0', '-0.00', '00', '0.5', '-0.5', '1.50', '0.000000001', '123456789012.345', '0.1', '3.25', '12.', '.5', '+1', '1e3',
    ' 12', '12 ', '99999999999999999', '123456789012345.5', '1234567890123456', '0.30000000000000004',
    'abc', 'x y', 'TRUE', ' TRUE ', 'FALSE', 'FALSE ', 'True', 'Tx', 'Fx', "'007", "''x", '=A1',
    '2026-03-15', '2026-02-30', '12.5 %', '1,234.5', '1,5', 'Infinity', 'é', '\u00a0',
    '-', '-.', '-x',
  ];
  const store = quiet();
  texts.forEach((text, i) => store.set(0, i, text));
  texts.forEach((text, i) => {
    const cell = store.get(0, i);
    assert.deepEqual({ src: cell.src, value: cell.value }, { src: text, value: V.literal(text) }, text);
    assert.equal(store.src(0, i), text);
    assert.deepEqual(store.value(0, i), V.literal(text), text);
  });
  // Random plain numbers of every length come back as typed.
  let seed = 3;
  const rand = (k) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % k; };
  const digits = (k) => Array.from({ length: k }, () => rand(10)).join('');
  for (let j = 0; j < 3000; j++) {
    const whole = String(rand(2) ? rand(10) : 1 + rand(9)) + digits(rand(17));
    const text = (rand(3) ? '' : '-') + (whole.length > 1 && whole[0] === '0' ? whole.slice(1) : whole) +
      (rand(2) ? '.' + digits(1 + rand(8)) : '');
    store.set(1, 0, text);
    assert.equal(store.src(1, 0), text);
    assert.deepEqual(store.value(1, 0), V.literal(text), text);
  }
  // Rewriting a cell with another kind of text leaves nothing of the old one.
  const order = ['=A1', '12', 'abc', '1.50', 'TRUE', '7', ''];
  for (const text of order) store.set(5, 5, text);
  assert.equal(store.get(5, 5), null);
  for (const text of order.slice(0, -1)) {
    store.set(5, 5, text);
    assert.deepEqual(store.value(5, 5), V.literal(text), text);
  }
});

test('numbers given to setCells land as their texts would, over whatever the cells held', () => {
  const nums = [0, -0, 7, -3, 42, 1e15 - 1, -(1e15 - 1), 1e15, 2 ** 53, 1.5, -0.25, 0.1 + 0.2, 1e21, 1e-7];
  const before = ['', 'x', '=A1', '1.50', 'TRUE', '12', "'007"];
  const filled = (texts) => {
    const store = quiet();
    nums.forEach((_, i) => before.forEach((b, j) => { if (b !== '') store.set(j, i, b); }));
    store.setStyle(1, 0, { b: true });
    const cols = [], rows = [], out = [];
    nums.forEach((x, i) => before.forEach((_, j) => { cols.push(j); rows.push(i); out.push(texts(x)); }));
    store.setCells(Int32Array.from(cols), Int32Array.from(rows), out);
    return store;
  };
  const a = filled((x) => x), b = filled((x) => String(x));
  assert.deepEqual(a.entries().map((e) => [e.c, e.r, e.src, e.value]), b.entries().map((e) => [e.c, e.r, e.src, e.value]));
  nums.forEach((x, i) => before.forEach((_, j) => {
    assert.deepEqual([a.src(j, i), a.value(j, i), a.get(j, i)], [b.src(j, i), b.value(j, i), b.get(j, i)], x + ' over ' + before[j]);
  }));
  assert.deepEqual(a.styleEntries(), b.styleEntries());
});

test('the used range follows the cells that exist, in both directions', () => {
  const store = quiet();
  assert.deepEqual(store.used(), { cols: 0, rows: 0 });
  store.set(2, 3, 'a');
  store.set(0, 9, 'b');
  store.set(7, 9, 'c');
  assert.deepEqual(store.used(), { cols: 8, rows: 10 });
  store.set(7, 9, '');
  assert.deepEqual(store.used(), { cols: 3, rows: 10 });
  store.set(0, 9, null);
  assert.deepEqual(store.used(), { cols: 3, rows: 4 });
  assert.equal(store.maxCol, 2);
  assert.equal(store.rowCount.get(3), 1);
  assert.equal(store.rowCount.get(9), undefined);
  store.set(2, 3, '');
  assert.deepEqual(store.used(), { cols: 0, rows: 0 });
  assert.equal(store.size(), 0);
});

test('writing nothing to an empty cell changes nothing but names that cell', () => {
  const store = quiet();
  store.set(1, 1, 'x');
  store.set(4, 4, '');
  assert.deepEqual(keys(store.lastChanged()), ['4:4']);
  assert.equal(store.size(), 1);
});

test('random writes and deletions agree with a plain map', () => {
  const store = quiet();
  const ref = new Map();
  let seed = 7;
  const rand = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
  for (let step = 0; step < 20000; step++) {
    const c = rand(40), r = rand(300);
    const text = rand(3) === 0 ? '' : rand(2) ? String(rand(1000)) : 't' + rand(50);
    store.set(c, r, text);
    if (text) ref.set(c + ':' + r, text); else ref.delete(c + ':' + r);
  }
  assert.equal(store.size(), ref.size);
  for (const [k, text] of ref) {
    const [c, r] = k.split(':').map(Number);
    assert.equal(store.src(c, r), text);
  }
  let maxC = -1, maxR = -1;
  for (const k of ref.keys()) {
    const [c, r] = k.split(':').map(Number);
    maxC = Math.max(maxC, c);
    maxR = Math.max(maxR, r);
  }
  assert.deepEqual(store.used(), { cols: maxC + 1, rows: maxR + 1 });
  assert.deepEqual([...store.map.keys()].sort(), [...ref.keys()].sort());
  const listed = store.entries().map((e) => e.r * 100 + e.c);
  assert.deepEqual(listed, [...listed].sort((a, b) => a - b));
});

test('a rectangle is visited in row-major order, walking or sieving whichever is cheaper', () => {
  const store = quiet();
  const placed = [[0, 9], [0, 2], [3, 2], [0, 500], [1, 0], [0, 0], [2, 2], [0, 7], [5, 5], [0, 1000], [4, 1], [0, 3]];
  for (const [c, r] of placed) store.set(c, r, c + ',' + r);
  let finds = 0;
  const find = store.t.find.bind(store.t);
  store.t.find = (c, r) => { finds++; return find(c, r); };
  const seen = [];
  store.inRect(0, 0, 0, 1048575, (cell, c, r) => seen.push([c, r, cell.src]));
  assert.deepEqual(seen.map((x) => x[1]), [0, 2, 3, 7, 9, 500, 1000]);
  assert.ok(seen.every((x) => x[0] === 0 && x[2] === '0,' + x[1]));
  assert.ok(finds < 100, 'a whole column of a small sheet is not walked address by address');
  const dense = [];
  store.inRect(0, 0, 3, 2, (cell, c, r) => dense.push(c + ':' + r));
  assert.deepEqual(dense, ['0:0', '1:0', '0:2', '2:2', '3:2']);
  assert.equal(store.countIn(0, 0, 16383, 1048575), 12);
  assert.equal(store.countIn(3, 3, 1, 1), 0);
  let none = 0;
  store.inRect(6, 0, 9, 9, () => none++);
  assert.equal(none, 0);
});

test('a visit may write to the store, walking or sieving', () => {
  for (const [label, c2, r2] of [['sieve', 16383, 1048575], ['walk', 3, 3]]) {
    const store = quiet();
    for (let r = 0; r < 4; r++) for (let c = 0; c < 4; c++) store.set(c, r, String(r * 4 + c));
    const seen = [];
    store.inRect(0, 0, c2, r2, (cell, c, r) => {
      seen.push(cell.src);
      store.set(c, r, '');
      store.set(c + 8, r + 8, 'moved');
    });
    assert.deepEqual(seen, Array.from({ length: 16 }, (_, i) => String(i)), label);
    assert.equal(store.size(), 16, label);
    assert.equal(store.countIn(8, 8, 11, 11), 16, label);
  }
});

test('spilled blocks: refusals in order, ghosts, blanks as zero and cells in the way', () => {
  const store = quiet();
  const n = (x) => V.num(x);
  store.set(0, 0, '=F()');
  let res = store.putSpill(0, 0, 2, 2, [n(1), V.BLANK, null, n(4)], 1000);
  assert.deepEqual(res.rect, { c1: 0, r1: 0, c2: 1, r2: 1 });
  assert.deepEqual(keys(res.changed), ['0:1', '1:0', '1:1']);
  assert.deepEqual(store.value(1, 0), n(0));
  assert.deepEqual(store.value(0, 1), n(0));
  assert.equal(store.isGhost(1, 1), true);
  assert.deepEqual(store.spillOwner(1, 1), { c: 0, r: 0 });
  assert.equal(store.spillOwner(0, 0), null);
  assert.deepEqual(store.ghosts().map((g) => [g.c, g.r]), [[1, 0], [0, 1], [1, 1]]);
  assert.deepEqual(store.entries().map((g) => [g.c, g.r]), [[0, 0]]);
  assert.deepEqual(store.used(), { cols: 2, rows: 2 });

  store.set(3, 1, 'x');
  const refusals = [
    [[0, 0, 1000, 1001, 1000000], 'the result is larger than 1,000,000 cells'],
    [[0, 1048574, 3, 1, 1000000], 'the result runs past the edge of the sheet'],
    [[0, 0, 1, 20000, 1000000], 'the result runs past the edge of the sheet'],
    [[0, 0, 2, 4, 1000000], 'the cell D2 is in the way'],
  ];
  for (const [[c, r, rows, cols, cap], message] of refusals) {
    store.putSpill(0, 0, 2, 2, [n(1), n(2), n(3), n(4)], 1000);
    const out = store.putSpill(c, r, rows, cols, null, cap);
    assert.equal(out.error, message);
    if (c === 0 && r === 0) {
      assert.deepEqual(keys(out.changed), ['0:1', '1:0', '1:1'], message);
      assert.equal(store.spillRect(0, 0), null);
      assert.equal(store.isGhost(1, 1), false);
    }
  }
  assert.deepEqual(store.used(), { cols: 4, rows: 2 });

  store.tablesOf = () => [{ range: 'bad' }, { range: [5, 5, 8, 9] }];
  res = store.putSpill(0, 0, 7, 7, null, 1000);
  assert.equal(res.error, 'a table is in the way: a formula that spills cannot be inside one or cover part of one');
  assert.deepEqual(res.want, { c1: 0, r1: 0, c2: 6, r2: 6 });
  store.tablesOf = null;

  // A smaller block takes back the ghosts it no longer covers.
  store.set(3, 1, '');
  store.putSpill(0, 0, 3, 3, null, 1000);
  res = store.putSpill(0, 0, 1, 2, [n(1), n(9)], 1000);
  assert.deepEqual(res.old, { c1: 0, r1: 0, c2: 2, r2: 2 });
  assert.equal(store.size(), 2);
  assert.deepEqual(store.used(), { cols: 2, rows: 1 });
  assert.deepEqual(keys(store.clearSpill(0, 0)), ['1:0']);
  assert.equal(store.clearSpill(0, 0), null);
});

test('typing over a ghost makes it a cell of its own, which the next spill finds in the way', () => {
  const store = withEngine();
  store.set(0, 0, '=SPILL(3,1)');
  assert.deepEqual(store.value(0, 2), V.num(3));
  store.set(0, 1, 'mine');
  assert.equal(store.isGhost(0, 1), false);
  assert.deepEqual(store.value(0, 1), V.str('mine'));
  store.set(0, 0, '=SPILL(3,1)');
  assert.equal(store.value(0, 0).code, '#SPILL!');
  assert.equal(store.value(0, 0).message, 'the cell A2 is in the way');
  assert.equal(store.get(0, 2), null);
  // Another formula keeps the ghosts for the evaluator; plain text clears them.
  store.set(0, 1, '');
  store.set(0, 0, '=SPILL(3,1)');
  store.set(0, 0, '=NOPE()');
  assert.equal(store.isGhost(0, 2), true);
  store.set(0, 0, '=SPILL(3,1)');
  store.set(0, 0, 'plain');
  assert.deepEqual(keys(store.lastChanged()), ['0:0', '0:1', '0:2']);
  assert.equal(store.size(), 1);
  assert.deepEqual(store.used(), { cols: 1, rows: 1 });
});

test('the evaluator is told of every edit with the edited cell named while it runs', () => {
  const store = withEngine({ sheet: 4, budget: { cellMs: 1 } });
  assert.equal(store.engine.source, store);
  assert.deepEqual(store.engine.opts.budget, { cellMs: 1 });
  store.set(0, 0, '5');
  store.set(1, 0, '=A1');
  assert.deepEqual(store.value(1, 0), V.num(5));
  store.set(0, 0, '6');
  assert.deepEqual(keys(store.lastChanged()), ['0:0', '1:0']);
  assert.deepEqual(store.engine.calls.map((x) => x.editing), ['4:0:0', '4:1:0', '4:0:0']);
  assert.equal(store.engine.userEditing, null);
  store.engine.fail = true;
  assert.throws(() => store.set(2, 2, 'x'), /engine failed/);
  assert.equal(store.engine.userEditing, null);
  assert.equal(store.src(2, 2), 'x');
  // Detached, the store writes without telling anyone.
  const engine = store.engine;
  store.engine = null;
  store.set(3, 3, '1');
  assert.equal(engine.calls.length, 4);
});

test('without an evaluator formulas keep their text and one warning is given per store', () => {
  const warned = [];
  const warn = console.warn;
  console.warn = (m) => warned.push(m);
  let a, b;
  try {
    a = new Cells();
    b = new Cells({ sheet: 2 });
    a.set(0, 0, '=1+1');
    a.set(0, 1, '=2+2');
  } finally {
    console.warn = warn;
  }
  assert.deepEqual(warned, [
    'QiroSheet: no evaluation engine on this page, so formulas will show as text. src/evaluate and what it needs are not loaded.',
    'QiroSheet: no evaluation engine on this page, so formulas will show as text. src/evaluate and what it needs are not loaded.',
  ]);
  assert.equal(a.engineMissing, true);
  assert.equal(b.sheet, 2);
  assert.deepEqual(a.value(0, 0), { type: 'formula', src: '=1+1' });
  assert.equal(V.format(a.value(0, 0)), '=1+1');
  const shared = new FakeEngine(null);
  const c = new Cells({ engine: shared });
  assert.equal(c.engine, shared);
  assert.equal(c.engineMissing, false);
});

test('a bad write is refused before anything changes', () => {
  const store = quiet();
  store.set(0, 0, 'keep');
  const before = keys(store.lastChanged());
  const bad = [
    [-1, 0, 'x'], [16384, 0, 'x'], [0, 1048576, 'x'], [1.5, 0, 'x'], ['1', 0, 'x'], [0, NaN, 'x'],
    [0, 0, { text: 'x' }], [0, 0, ['x']], [0, 0, true],
  ];
  for (const [c, r, src] of bad) {
    assert.throws(() => store.set(c, r, src), /cell (column|row|text) must be/);
    assert.deepEqual(keys(store.lastChanged()), before, 'nothing of ' + JSON.stringify([c, r, src]));
  }
  assert.equal(store.size(), 1);
  assert.equal(store.src(0, 0), 'keep');
  store.set(1, 0, 12.5);
  assert.equal(store.src(1, 0), '12.5');
  assert.throws(() => store.setStyle(-1, 0, { b: true }), RangeError);
  // Values that are not typed values are refused, also from the evaluator.
  store.set(2, 0, '=F()');
  for (const v of [5, 'text', { n: 1 }, { type: 'date' }]) {
    assert.throws(() => store.putValue(2, 0, v), /a cell value must be a typed value/);
    assert.throws(() => store.pin(2, 0, '=F()', v), /a cell value must be a typed value/);
    assert.throws(() => store.putSpill(2, 0, 2, 1, [V.num(1), v], 100), /a cell value must be a typed value/);
  }
  assert.deepEqual(store.value(2, 0), { type: 'formula', src: '=F()' });
  assert.equal(store.pins.size, 0);
  assert.equal(store.size(), 3);
  assert.equal(store.styleEntries().length, 0);
});

test('putValue and putSrc touch only cells that exist and never count as edits', () => {
  const store = withEngine();
  store.putValue(3, 3, V.num(1));
  assert.equal(store.get(3, 3), null);
  assert.equal(store.putSrc(3, 3, '=A1'), false);
  store.set(0, 0, '=NOPE()');
  const calls = store.engine.calls.length;
  assert.equal(store.putSrc(0, 0, '=Other!A1'), true);
  assert.equal(store.src(0, 0), '=Other!A1');
  assert.equal(store.value(0, 0).code, '#NAME?');
  store.set(1, 1, '12');
  store.putSrc(1, 1, '13');
  assert.deepEqual([store.src(1, 1), store.value(1, 1)], ['13', V.num(12)]);
  store.putValue(1, 1, V.num(12));
  assert.equal(store.engine.calls.length, calls + 1);
});

test('a formula reads the same whether its result is kept as a number or as a record', () => {
  const { WALK_RECORD } = globalThis.SheetCells;
  const store = withEngine();
  store.set(1, 0, '=A1');
  // what A1 holds, the result B1 then shows, and whether B1 changed
  const STEPS = [['5', V.num(5), true], ['5', V.num(5), false], ['abc', V.str('abc'), true], ['7', V.num(7), true],
    ['1.50', V.literal('1.50'), true], ['2', V.num(2), true], ['TRUE', V.bool(true), true], ['-0', V.literal('-0'), true],
    // plain errors, kept beside the text as numbers are
    ['#DIV/0!', V.literal('#DIV/0!'), true], ['#DIV/0!', V.literal('#DIV/0!'), false], ['#N/A', V.literal('#N/A'), true],
    ['8', V.num(8), true], ['#N/A', V.literal('#N/A'), true], ['x', V.str('x'), true], ['#NULL!', V.literal('#NULL!'), true],
    ['-0', V.literal('-0'), true]];
  for (const [input, want, moved] of STEPS) {
    store.set(0, 0, input);
    const what = 'A1 = ' + input;
    assert.deepEqual(store.get(1, 0), { c: 1, r: 0, src: '=A1', value: want }, what);
    assert.deepEqual(store.value(1, 0), want, what);
    assert.equal(store.src(1, 0), '=A1', what);
    assert.equal(store.numberAt(1, 0), want.type === 'number' && want.format == null ? want.n : undefined, what);
    assert.equal(store.lastChanged().has('1:0'), moved, what);
  }
  store.set(0, 0, '3');
  store.set(1, 2, '=B1');
  const walked = [];
  store.walk((c, r, kind, n, o) => { if (kind === WALK_RECORD) walked.push([c, r, o.src, o.value]); });
  assert.deepEqual(walked, [[1, 0, '=A1', V.num(3)], [1, 2, '=B1', V.num(3)]]);
  assert.deepEqual(store.formulaCells().map((x) => [x.c, x.r, x.src]), [[1, 0, '=A1'], [1, 2, '=B1']]);
  const each = [];
  store.eachFormula((c, r, src) => each.push([c, r, src]));
  assert.deepEqual(each, [[1, 0, '=A1'], [1, 2, '=B1']]);
  // a new text for the formula keeps its result until it is calculated
  assert.equal(store.putSrc(1, 2, '=A1'), true);
  assert.deepEqual([store.src(1, 2), store.value(1, 2)], ['=A1', V.num(3)]);
  // lines moved: the formula goes with its result and its text rewritten
  const out = store.shiftLines('row', 1, 2, (src) => src + '+0');
  assert.deepEqual(out.formulas.map((f) => [f.c, f.r, f.nc, f.nr, f.before, f.after]),
    [[1, 0, 1, 0, '=A1', '=A1+0'], [1, 2, 1, 4, '=A1', '=A1+0']]);
  assert.deepEqual(store.get(1, 4), { c: 1, r: 4, src: '=A1+0', value: V.num(3) });
  assert.equal(store.get(1, 2), null);
  const gone = store.shiftLines('row', 4, -1);
  assert.deepEqual(gone.formulas.filter((f) => f.nr < 0).map((f) => [f.c, f.r, f.before]), [[1, 4, '=A1+0']]);
  assert.deepEqual(gone.gone.texts, ['=A1+0']);
});

test('the formula cells come in reading order, the long rows and the short', () => {
  const store = withEngine();
  let seed = 11;
  const rand = (k) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % k; };
  // rows 0 to 3 hold more than 32 formulas each; the rest a few, between
  // numbers, texts and a formula that spills
  for (let j = 0; j < 3000; j++) {
    const r = j < 400 ? rand(4) : rand(300), c = rand(j < 400 ? 5000 : 40);
    const kind = rand(4);
    store.set(c, r, kind === 0 ? '=A1' : kind === 1 ? '=NOPE()' : kind === 2 ? String(j) : 'x' + j);
  }
  store.set(60, 310, '=SPILL(3,2)');
  const each = [];
  store.eachFormula((c, r, src) => each.push([c, r, src]));
  assert.deepEqual(each, store.formulaCells().map((x) => [x.c, x.r, x.src]));
  assert.ok(each.filter((x) => x[1] === 0).length > 32);
});

test('Excel values stand in for what the program cannot calculate', () => {
  const store = withEngine();
  store.pinForce(0, 0);
  store.set(0, 0, '=NOPE(0)');
  assert.deepEqual(store.value(0, 0), V.pending());
  assert.equal(store.pinState(0, 0), 'pending');

  store.set(5, 0, '1');
  store.pin(1, 0, '=NOPE()', V.num(42));
  store.set(1, 0, '=NOPE()');
  assert.deepEqual(store.value(1, 0), V.num(42));
  assert.equal(store.pinState(1, 0), 'excel');
  store.set(5, 0, '2');
  assert.equal(store.pinState(1, 0), 'stale');
  assert.deepEqual(store.value(1, 0), V.num(42));

  // A function Excel has and no saved value: the pending value.
  store.set(2, 0, '=EXCELONLY()');
  assert.equal(V.format(store.value(2, 0)), '\u2026');
  assert.equal(store.pinState(2, 0), 'pending');
  // A calculated error is not Excel's to answer, nor is what a forced cell
  // without a saved value calculates.
  store.set(3, 0, '=A9');
  assert.equal(store.pinState(3, 0), null);
  store.pinForce(4, 0);
  store.set(4, 0, '=F1');
  assert.deepEqual([store.value(4, 0), store.pinState(4, 0)], [V.num(2), null]);
  store.pin(4, 0, '=F1', V.num(99));
  store.putValue(4, 0, V.num(2));
  assert.deepEqual([store.value(4, 0), store.pinState(4, 0)], [V.num(99), 'excel']);
  store.set(4, 0, '');
  assert.deepEqual(store.pinned().map((p) => [p.c, p.state]), [[0, 'pending'], [1, 'stale'], [2, 'pending']]);
});

test('a pin belongs to the formula text; two values for one text make it ambiguous', () => {
  const store = withEngine();
  store.pin(0, 0, '=NOPE()', V.num(1));
  store.pin(0, 1, '=NOPE()', V.num(2));
  store.pin(0, 2, '=NOPE()', V.num(1));
  for (const r of [0, 1, 2, 3]) store.set(0, r, '=NOPE()');
  assert.deepEqual([0, 1, 2].map((r) => store.value(0, r).n), [1, 2, 1]);
  assert.equal(store.value(0, 3).code, '#NAME?', 'a copy elsewhere finds no value');
  assert.equal(store.pinFor(0, 3, '=NOPE()'), null);
  assert.equal(store.pins.get('=NOPE()').ambiguous, true);

  const other = withEngine();
  other.pin(4, 4, '=X!A1', V.str('saved'));
  assert.deepEqual(other.pinFor(9, 9, '=X!A1').value, V.str('saved'));
  other.pinFollow('=X!A1', '=Y!A1', true);
  other.pinFollow('=X!A1', '=X!A1', true);
  other.pinFollow('=none', '=Z!A1', false);
  assert.deepEqual(other.pinFor(1, 1, '=Y!A1'), { value: V.str('saved'), stale: true, ambiguous: false });
  assert.equal(other.pinFor(1, 1, '=Z!A1'), null);
  other.pinFollow('=X!A1', '=Y!A1', false);
  assert.equal(other.pinFor(1, 1, '=Y!A1').stale, true, 'a text that has a pin keeps it');
});

test('pins, forced and legacy cells survive a recovery copy', () => {
  const store = quiet();
  assert.equal(store.pinsToJson(), null);
  store.pin(0, 0, '=A()', V.num(3));
  store.pin(1, 0, '=B()', null);
  store.pin(2, 0, '=B()', V.err('#N/A'));
  store.pinForce(0, 0);
  store.set(5, 5, '=C()');
  store.markLegacy(5, 5);
  const json = JSON.parse(JSON.stringify(store.pinsToJson()));
  assert.deepEqual(json.text, [
    { src: '=A()', v: 3, stale: false, amb: false, none: false },
    { src: '=B()', v: null, stale: false, amb: true, none: true },
  ]);
  assert.deepEqual(json.place[2], { at: '2:0', src: '=B()', v: { error: '#N/A' }, stale: false, amb: false, none: false });
  assert.deepEqual(json.forced, ['0:0']);
  assert.deepEqual(json.legacy, ['5:5']);

  const back = quiet();
  back.pinsFromJson(json);
  back.pinsFromJson(null);
  assert.deepEqual(back.pinsToJson(), json);
  assert.equal(back.pinFor(0, 0, '=A()'), back.pins.get('=A()'), 'a place that agrees with its text shares its pin');
  assert.equal(back.pinFor(1, 0, '=B()'), back.pins.get('=B()'));
  assert.notEqual(back.pinFor(2, 0, '=B()'), back.pins.get('=B()'));
  assert.equal(back.isLegacy(5, 5), true);
  assert.deepEqual(back.pinFor(2, 0, '=B()').value, V.err('#N/A', 'last calculated by Excel'));
  back.pinsFromJson({ text: [null, { src: 1 }], place: [{ at: 'x', src: '=A()' }], forced: ['bad', '1:1'], legacy: [] });
  assert.equal(back.pins.size, 0);
  assert.deepEqual([...back.forced], ['1:1']);
  // Any write ends a legacy mark.
  store.set(5, 5, '=C()');
  assert.equal(store.isLegacy(5, 5), false);
});

test('cleaning a style keeps what each key allows, in key order', () => {
  const cases = [
    [{ valign: 'bottom' }, null],
    [{ pl: true, b: true }, { b: true }],
    [{ pl: true, note: { text: 'x' } }, { note: { text: 'x' }, pl: true }],
    [{ borders: { t: 'thin:#ABCDEF', x: 'thin' } }, { borders: { t: 'thin:#abcdef' } }],
    [{ rot: 255 }, { rot: 255 }],
    [{ rot: 200 }, null],
    [null, null], ['bold', null], [[{ b: true }], null], [{}, null],
    [{ b: false, i: null, u: '', s: 0 }, { s: 0 }],
    [{ fill: '#fff', b: 1, zz: 1, align: 'middle' }, { b: 1, fill: '#fff' }],
    [{ align: 'center', valign: 'top', wrap: 'yes' }, { align: 'center', valign: 'top' }],
    [{ wrap: true, shrink: true, qp: true }, { wrap: true, shrink: true, qp: true }],
    [{ indent: 0 }, null], [{ indent: 250 }, { indent: 250 }], [{ indent: 2.5 }, null],
    [{ rot: 180, rtl: 3 }, { rot: 180 }], [{ rtl: 2 }, { rtl: 2 }],
    [{ script: 'super', halign: 'centerContinuous' }, { halign: 'centerContinuous', script: 'super' }],
    [{ pattern: 'gray0625', fillbg: '#A0B0C0' }, { pattern: 'gray0625', fillbg: '#A0B0C0' }],
    [{ pattern: 'dots', fillbg: 'red' }, null],
    [{ nf: '0.00' }, { nf: '0.00' }], [{ nf: 'x'.repeat(256) }, null],
    [{ cs: 'Heading 1' }, { cs: 'Heading 1' }], [{ cs: 'bad\u0007' }, null], [{ cs: 'x'.repeat(256) }, null],
    [{ dp: 2, fmt: 'currency', size: 11, font: 'Calibri' }, { fmt: 'currency', dp: 2, font: 'Calibri', size: 11 }],
    [{ dp: '2' }, null],
    [{ link: { url: 'https://example.com#x', loc: 'Sheet2!A1', tip: 'go' } }, { link: { url: 'https://example.com#x', tip: 'go' } }],
    [{ link: { url: '', loc: 'Sheet2!A1' } }, { link: { loc: 'Sheet2!A1' } }],
    [{ link: { tip: 'x' } }, null],
    [{ note: { text: '', author: 'me' } }, null],
    [{ note: { text: 'hi', author: 'a'.repeat(256) } }, { note: { text: 'hi' } }],
    [{ note: { text: 'x'.repeat(32768) } }, null],
    [{ arr: { ref: [0, 0, 2, 3], f: 'A1:C4*2', dyn: 1 } }, { arr: { ref: [0, 0, 2, 3], f: 'A1:C4*2' } }],
    [{ arr: { ref: [0, 0, 16384, 3], f: 'x' } }, null],
    [{ arr: { ref: [2, 0, 1, 3], f: 'x' } }, null],
    [{ arr: { ref: [0, 0, 0, 0], f: 'x'.repeat(8193) } }, null],
    [{ arr: { ref: [0, 0, 0, 0], f: '1', dyn: true } }, { arr: { ref: [0, 0, 0, 0], f: '1', dyn: true } }],
    [
      { rich: [{ t: 'a', b: true, color: '#FF0000', size: 500, font: '', script: 'sub' }, { t: '' }, { b: true }] },
      { rich: [{ t: 'a', b: true, color: '#ff0000', script: 'sub' }] },
    ],
    [{ rich: [] }, null], [{ rich: [{ t: 'x'.repeat(32768) }] }, null],
    [{ rich: Array.from({ length: 201 }, () => ({ t: 'a' })) }, null],
    [
      { grad: { kind: 'linear', degree: 90, stops: [[0, '#FFFFFF'], [1, '#000000']], base: '#FFFFFF' }, fill: '#ffffff' },
      { fill: '#ffffff', grad: { kind: 'linear', degree: 90, stops: [[0, '#ffffff'], [1, '#000000']], base: '#ffffff' } },
    ],
    [{ grad: { kind: 'path', box: [0, 1, 0, 1], stops: [[0, '#ffffff'], [1, '#000000']], base: '#ffffff' } },
      { grad: { kind: 'path', box: [0, 1, 0, 1], stops: [[0, '#ffffff'], [1, '#000000']], base: '#ffffff' } }],
    [{ grad: { kind: 'path', box: [0, 2, 0, 1], stops: [[0, '#ffffff'], [1, '#000000']], base: '#ffffff' } }, null],
    [{ grad: { kind: 'linear', degree: 400, stops: [[0, '#ffffff'], [1, '#000000']], base: '#ffffff' } }, null],
    [{ grad: { kind: 'linear', degree: 0, stops: [[0, '#ffffff']], base: '#ffffff' } }, null],
    [{ grad: { kind: 'linear', degree: 0, stops: [[0, '#ffffff'], [2, '#000000']], base: '#ffffff' } }, null],
    [{ grad: { kind: 'radial', stops: [], base: '#ffffff' }, b: true }, { b: true }],
  ];
  for (const [given, want] of cases) {
    const got = cleanStyle(given);
    assert.deepEqual(got, want, JSON.stringify(given).slice(0, 80));
    if (got) assert.deepEqual(Object.keys(got), STYLE_KEYS.filter((k) => k in got), 'key order');
  }
  assert.equal(STYLE_KEYS.length, 36);
  assert.equal(BORDER_LINES.length, 13);
});

test('cleaning any junk never throws and a cleaned style cleans to itself', () => {
  let seed = 17;
  const rand = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
  const atoms = [null, undefined, true, false, 0, 1, 2, 255, 1.5, -1, NaN, Infinity, '', 'x', 'thin', 'thin:#ABCDEF', '#A0B0C0',
    'solid', 'top', 'center', 'super', 'linear', 'path', [], {}, [0, 0, 1, 1], [0.5, '#ffffff'], 'x'.repeat(300)];
  const junk = (depth) => {
    const pick = rand(10);
    if (depth > 2 || pick < 5) return atoms[rand(atoms.length)];
    if (pick < 7) return Array.from({ length: rand(5) }, () => junk(depth + 1));
    const o = {};
    const names = STYLE_KEYS.concat(['t', 'r', 'l', 'd', 'dir', 'url', 'loc', 'tip', 'text', 'author', 'kind', 'degree', 'box',
      'stops', 'base', 'ref', 'f', 'dyn', 'size', 'font']);
    for (let k = 0; k < rand(8); k++) o[names[rand(names.length)]] = junk(depth + 1);
    return o;
  };
  for (let round = 0; round < 3000; round++) {
    const style = junk(0);
    const once = cleanStyle(style);
    assert.deepEqual(cleanStyle(once), once, JSON.stringify(style));
  }
});

test('cleaning borders keeps known lines and lower-cases their colours', () => {
  const cases = [
    [{ t: 'thin', r: 'medium:#C23049', b: 'Thin', l: 'hair:#12345' }, { t: 'thin', r: 'medium:#c23049' }],
    [{ d: 'dashDot:#AAAAAA', dir: 'u' }, { d: 'dashDot:#aaaaaa', dir: 'u' }],
    [{ l: 'double', d: 'thin', dir: 'x' }, { l: 'double', d: 'thin', dir: 'ud' }],
    [{ t: 'thin:red' }, null], [{ t: 42 }, null], [{}, null], ['thin', null], [null, null],
  ];
  for (const [given, want] of cases) assert.deepEqual(cleanBorders(given), want, JSON.stringify(given));
});

test('styles live apart from the cells and have their own extent', () => {
  const store = quiet();
  assert.deepEqual(store.styledExtent(), { cols: 0, rows: 0 });
  assert.equal(store.setStyle(4, 9, { b: true, junk: 1 }), null);
  assert.equal(store.setStyle(1, 2, { fill: '#eeeeee' }), null);
  assert.deepEqual(store.used(), { cols: 0, rows: 0 });
  assert.deepEqual(store.styledExtent(), { cols: 5, rows: 10 });
  assert.deepEqual(store.style(4, 9), { b: true });
  assert.deepEqual(store.setStyle(4, 9, { valign: 'bottom' }), { b: true });
  assert.equal(store.style(4, 9), null);
  assert.deepEqual(store.styledExtent(), { cols: 2, rows: 3 });
  store.setStyle(0, 7, { i: true });
  store.setStyle(3, 2, { u: true });
  assert.deepEqual(store.styleEntries().map((e) => [e.c, e.r]), [[1, 2], [3, 2], [0, 7]]);
  store.set(0, 0, 'x');
  store.clear();
  assert.equal(store.size(), 0);
  assert.equal(store.styleEntries().length, 3, 'clearing the cells keeps their styles');
});

test('looks put, taken and moved at random read back as a plain map of keys holds them', () => {
  let seed = 11;
  const rand = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return Math.floor(seed / 2147483648 * n); };
  // a dense block, far columns in a row, far rows, the sheet's corners
  const place = () => {
    switch (rand(4)) {
      case 0: return [rand(30), rand(30)];
      case 1: return [rand(2) ? 16383 : 9000 + rand(3), rand(30)];
      case 2: return [rand(5), rand(2) ? 1048575 : 500000 + rand(3)];
      default: return [rand(16384), rand(1048576)];
    }
  };
  const looks = [{ b: true }, { i: true }, { fill: '#eeeeee' }, { borders: { t: 'thin' } }];
  const store = quiet(), plain = new Map();
  for (let step = 0; step < 3000; step++) {
    const [c, r] = place(), k = c + ':' + r;
    const look = rand(3) ? looks[rand(looks.length)] : null;
    if (rand(2)) store.putLook(c, r, look); else store.setStyle(c, r, look);
    if (look) plain.set(k, look); else plain.delete(k);
    if (step % 500 === 499) {
      // a line move may hand the store a plain map of keys, read back whole
      store.styles = new Map(store.styles);
      assert.equal(store.styles instanceof Map, true);
    }
    if (step % 100 === 0 || step === 2999) {
      const want = [...plain].map(([key, v]) => { const [x, y] = key.split(':').map(Number); return [x, y, v]; })
        .sort((a, b) => a[1] - b[1] || a[0] - b[0]);
      assert.deepEqual(store.styleEntries().map((e) => [e.c, e.r, e.style]), want, 'step ' + step);
      assert.equal(store.styles.size, plain.size);
      assert.deepEqual(new Map(store.styles), plain, 'read as a map of keys');
      const ext = { cols: 1 + Math.max(-1, ...want.map((w) => w[0])), rows: 1 + Math.max(-1, ...want.map((w) => w[1])) };
      assert.deepEqual(store.styledExtent(), ext);
      for (let j = 0; j < 50; j++) {
        const [x, y] = place();
        assert.deepEqual(store.style(x, y), plain.get(x + ':' + y) || null);
        assert.equal(store.styles.has(x + ':' + y), plain.has(x + ':' + y));
      }
    }
  }
  const seen = [];
  store.walkStyled((c, r, kind, n, o, style) => { if (style) seen.push([c, r, style]); });
  assert.deepEqual(seen, store.styleEntries().map((e) => [e.c, e.r, e.style]), 'walkStyled gives the same looks');
});

test('rows hidden by hand and by a filter', () => {
  const store = quiet();
  assert.equal(store.setHiding([1, 2], new Set([2, 5])), true);
  assert.deepEqual([0, 1, 2, 5].map((r) => store.hiddenKind(r)), [0, 1, 2, 2]);
  assert.equal(store.setHiding(new Set([2, 1]), [5, 2]), false);
  assert.equal(store.setHiding([1, 2, -1, 'x', 1.5], [5, 2]), false, 'bad row numbers are dropped');
  assert.equal(store.setHiding(null, undefined), true);
  assert.equal(store.hiddenKind(1), 0);
});

test('the cell map reads by key "c:r"', () => {
  const store = quiet();
  store.set(3, 7, 'x');
  store.set(0, 0, '5');
  assert.equal(store.map.size, 2);
  assert.equal(store.map.get('3:7').src, 'x');
  assert.equal(store.map.has('0:0'), true);
  assert.equal(store.map.has('0:1'), false);
  assert.equal(store.map.get('x'), undefined);
  assert.deepEqual(new Map(store.map).get('0:0').value, V.num(5));
  assert.equal(globalThis.SheetCells.key(3, 7), '3:7');
  assert.equal(globalThis.SheetCells.BLANK, V.BLANK);
  assert.deepEqual(globalThis.SheetCells.literal('1.50'), V.literal('1.50'));
  assert.equal(store.value(9, 9), V.BLANK);
  assert.equal(store.src(9, 9), '');
});
