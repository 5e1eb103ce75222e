'use strict';
// Formulas of one shape (what a fill or a paste writes) share one parse and
// one walk for their precedents. The shared form must give, for every
// formula, the tree and the reads a parse of that formula alone gives: here
// each base formula is filled to other cells through the rewriter the grid
// itself uses, and every copy is checked both ways.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book, SF } = require('../fixtures/engine/book.js');

// Each base sits in K11 (column 10, row 10); `shared` says whether its
// copies may share a shape, so a scan that gives up too often or too
// rarely shows.
const BASES = [
  ['=A1+B1', true],
  ['=$A$1*B1', true],
  ['=$A1+A$1+$B2', true],
  ['=SUM(A1:B3)+C4', true],
  ['=A1:B2+1', true],
  ['=SUM($A$1:$B$3)+C1', false], // a range in a text with "$"
  ['=SUM(A1:A3)*$Z$1', false],
  ['=Two!A1+1', false],
  ["='Two'!A1+B1", false],
  ['=IF(A1>0,"yes","no")', false],
  ['=A1#', false],
  ['={1,2}+A1', false],
  ['=#N/A', true],
  ['=IFERROR(A1,#DIV/0!)+B1', true],
  ['=Rate*A1', true],
  ['=OFFSET(A1,1,0)', true],
  ['=LOG10(A1)+A1', true],
  ['=1E5+A1', true],
  ['=2*1E3+B2-1.5E-2', true],
  ['=-A1%+B1^2&C1', true],
  ['=a1+b1', true],
  ['=  A1 +  B1 ', true],
  ['=SUM(A1, ,B1)', true],
  ['=NOW()+A1', true],
  ['=TRUE+A1<>FALSE', true],
  ['=ROW()+COLUMN(A1)', true],
  ['=LAMBDA(x,x+A1)(2)', true],
  ['=LET(v,A1,v*2)', true],
  ['=SUM(J10:K11)*(A1>=B1)', true],
  ['=A1+Ü1', false],
  ['=x.y_z+A1', true],
];

// Where the base is copied to; the last two push relative references off
// the sheet, so the copies hold #REF!, each a shape of its own.
const MOVES = [[0, 0], [0, 1], [1, 0], [3, 7], [0, 1048000], [-10, 0], [0, -10]];
const HOME = { col: 10, row: 10 };

function reads(tree) {
  const refs = [], ranges = [];
  SF.precedents(tree, refs, ranges);
  return { refs, ranges };
}

// The shape's reads placed at a cell, as the engine wires them.
function placedReads(shape, col, row) {
  return {
    refs: shape.refs.map((x) => ({ col: x.absCol ? x.col : x.col + col, row: x.absRow ? x.row : x.row + row })),
    ranges: shape.ranges.map((x) => ({ c1: x.c1 + col, r1: x.r1 + row, c2: x.c2 + col, r2: x.r2 + row })),
  };
}

test('a formula placed from its shape is the formula parsed on its own', () => {
  for (const [base, shared] of BASES) {
    const keys = new Set();
    for (const [dc, dr] of MOVES) {
      const col = HOME.col + dc, row = HOME.row + dr;
      const src = dc === 0 && dr === 0 ? base : SF.shift(base, dc, dr);
      const what = base + ' moved ' + dc + ',' + dr + ' to ' + src;
      let alone = null, placed = null;
      try { alone = SF.parse(src); } catch (e) { alone = e.message; }
      try { placed = SF.parseAt(src, col, row); } catch (e) { placed = e.message; }
      if (typeof alone === 'string') { assert.equal(placed, alone, what); continue; }
      assert.deepEqual(placed.tree, alone, what);
      assert.deepEqual(reads(placed.tree), reads(alone), what);
      const key = SF.shapeKey(src, col, row);
      // a text a move broke is a shape of its own, reading what it still reads
      if (src.includes('#REF!')) {
        if (placed.shape !== null) assert.deepEqual(placedReads(placed.shape, col, row).refs, reads(alone).refs.map((x) => ({ col: x.col, row: x.row })), what);
        continue;
      }
      assert.equal(key !== null, shared, what);
      if (!shared) { assert.equal(placed.shape, null, what); continue; }
      keys.add(key);
      const got = placedReads(placed.shape, col, row);
      const want = reads(alone);
      assert.deepEqual(got.refs, want.refs.map((x) => ({ col: x.col, row: x.row })), what);
      assert.deepEqual(got.ranges, want.ranges, what);
    }
    // copies made by moving the formula are one shape
    if (shared) assert.equal(keys.size, 1, base + ' gave ' + keys.size + ' shapes');
  }
});

test('texts that only look alike are shapes of their own', () => {
  const at = (src, col, row) => SF.shapeKey(src, col, row);
  // the same text in two cells reads the same cells: not one relative shape
  assert.notEqual(at('=A1+B1', 2, 0), at('=A1+B1', 2, 1));
  assert.notEqual(at('=$A1', 2, 0), at('=$A1', 3, 5));
  assert.equal(at('=$A$1', 2, 0), at('=$A$1', 9, 9));
  // a number swallowing what follows it is no reference
  assert.notEqual(at('=2*1E5+A1', 5, 5), at('=2*1EA+A1', 5, 5));
  assert.deepEqual(SF.parseAt('=2*1E51+A1', 6, 5).tree, SF.parse('=2*1E51+A1'));
  // a word is not a reference followed by letters
  assert.deepEqual(SF.parseAt('=AB1C+1', 0, 0).tree, SF.parse('=AB1C+1'));
  assert.throws(() => SF.parseAt('=A1+', 0, 0));
  assert.throws(() => SF.parseAt('=A1+', 0, 1));
});

test('a text checked against the shape met last gets the shape a scan of its own gives', () => {
  // [text in B2, text in the cell below]; the second is checked against
  // the first's shape before any scan of its own
  const PAIRS = [
    ['=A1+1', '=A2+1'], ['=A1+1', '=a2+1'], ['=A1+1', '=A02+1'], ['=A1+1', '=A3+1'], ['=A1+1', '=A2+2'],
    ['=A1+1', '=A2+1+A1'], ['=A1+1', '=A2'], ['=A1+1', '=AA2+1'], ['=A1+1', '=A2B+1'], ['=A1+1', '=A2(1)'],
    ['=A1+1', '=$A2+1'], ['=$A1+1', '=A2+1'], ['=(A1+B1)/2', '=(A2+B2)/2'], ['=(A1+B1)/2', '=(A2+B2) /2'],
    ['=SUM(A1:B1)', '=SUM(A2:B2)'], ['=SUM(A1:B1)', '=SUM(A2:B3)'], ['=A1%+B$1', '=A2%+B$1'], ['=A1%+B$1', '=A2%+B$2'],
    ['=A1&"x"', '=A2&"x"'], ['=A1+Two!A1', '=A2+Two!A2'], ['=A1+1', '=A1048577+1'], ['=A1+1', '=A0+1'],
    ['=A1+1', '=A00+1'], ['=A1+1', '=A2+1.5'], ['=-A1', '=-A2'], ['=A1<>B1', '=A2<>B2'], ['=A1+1', '=ABCD2+1'],
    // one row up, where the reference would be row 0: a word, no reference
    ['=A1+1', '=A0+1', 0], ['=A1+1', '=A000+1', 0], ['=A1+1', '=A1+1', 0],
  ];
  for (const [first, second, row = 2] of PAIRS) {
    const shape = SF.shapeAt(first, 1, 1);
    const got = SF.shapeAt(second, 1, row);
    const same = shape !== null && SF.shapeKey(second, 1, row) === SF.shapeKey(first, 1, 1);
    assert.equal(got === shape && shape !== null, same, first + ' then ' + second);
    if (got !== null) assert.deepEqual(SF.placeShape(got, 1, row), SF.parse(second), second);
  }
});

test('a sheet read row by row meets its columns\' shapes in turn and each cell gets its own column\'s', () => {
  // Columns whose texts look alike from one to the next (=B1*2 in E and in
  // J are different shapes), more of them than are remembered, read across
  // each row, then the same columns again with a few left out.
  const COLS = [[4, (r) => '=B' + r + '*2'], [9, (r) => '=B' + r + '*2'], [5, (r) => '=E' + r + '*2'],
    [6, (r) => '=$B' + r + '*2'], [7, (r) => '=B$1*2+A' + r], [8, (r) => '=B' + r + '*20'],
    [10, (r) => '=C' + r + '+D' + r], [11, (r) => '=C' + r + '-D' + r], [12, (r) => '=SUM(A' + r + ':B' + r + ')'],
    [13, (r) => '=SUM(B' + r + ':D' + r + ')'], [14, (r) => '=A' + (r + 1) + '*2']];
  for (const cols of [COLS, COLS.filter((_, i) => i % 3 !== 1)]) {
    const seen = new Map();
    for (let row = 0; row < 12; row++) {
      for (const [col, text] of cols) {
        const src = text(row + 1);
        const got = SF.shapeAt(src, col, row);
        assert.ok(got !== null, src);
        assert.deepEqual(SF.placeShape(got, col, row), SF.parse(src), src + ' in column ' + col);
        if (!seen.has(col)) seen.set(col, got);
        assert.equal(got, seen.get(col), src + ' shares its column\'s shape');
      }
    }
    assert.equal(new Set(seen.values()).size, cols.length);
  }
});

// ------------------------------------------------------------ in the engine

// Writes the same cells into two books, one parsing every formula alone.
function twin(setup) {
  const now = () => 1700000000000;
  const shared = new Book(['One', 'Two'], { now });
  const alone = new Book(['One', 'Two'], { now });
  const parseAt = SF.parseAt;
  for (const [b, plain] of [[shared, false], [alone, true]]) {
    if (plain) SF.parseAt = undefined;
    try { setup(b); } finally { SF.parseAt = parseAt; }
  }
  return { shared, alone };
}

function state(b) {
  const out = [];
  for (const sh of b.sheets) {
    const s = sh.cells;
    for (const x of s.entries().concat(s.ghosts())) out.push([sh.id, x.c, x.r, x.src, JSON.stringify(s.value(x.c, x.r))]);
  }
  out.sort((x, y) => x[0] - y[0] || x[2] - y[2] || x[1] - y[1]);
  const g = b.engine.graph;
  const wiring = [];
  for (const k of [...b.engine.parsed.keys()].sort()) {
    wiring.push([k, g.refsOf(k) || null, g.cellRanges.get(k) || null, b.engine.dynamic.has(k)]);
  }
  return { cells: out, wiring };
}

function column(b, col, texts) {
  const s = b.store(1);
  s.setCells(texts.map(() => col), texts.map((t, r) => r), texts);
}

test('a filled block of every shape calculates and wires as formulas parsed alone', () => {
  const ROWS = 12;
  const { shared, alone } = twin((b) => {
    const two = b.store(2);
    for (let r = 0; r < 14; r++) for (let c = 0; c < 4; c++) two.set(c, r, String(100 + r * 4 + c));
    const s = b.store(1);
    s.set(25, 0, '7'); // Z1
    b.engine.defineName(null, 'Rate', { c1: 25, r1: 0 });
    const cols = [], rows = [], texts = [];
    // numbers all round the formulas, so every moved reference reads one
    const inBlock = (c, r) => c >= 10 && c < 10 + BASES.length && r >= 10 && r < 10 + ROWS;
    for (let r = 0; r < 40; r++) for (let c = 0; c < 50; c++) if (!inBlock(c, r)) { cols.push(c); rows.push(r); texts.push(String(r * 50 + c + 1)); }
    // K11 onwards: every base filled down the block, one column each
    BASES.forEach(([base], i) => {
      for (let r = 0; r < ROWS; r++) { cols.push(10 + i); rows.push(10 + r); texts.push(SF.shift(base, i, r)); }
    });
    b.engine.batch(() => s.setCells(cols, rows, texts));
  });
  assert.deepEqual(state(shared), state(alone));

  // One member of a group edited, then the inputs the group reads changed
  // in one write: the rest of the group still follows.
  for (const b of [shared, alone]) {
    const s = b.store(1);
    s.set(10, 12, '=B3*100');
    b.engine.batch(() => s.setCells([0, 1, 0], [3, 3, 4], ['-5', 'x', '=1/0']));
  }
  assert.deepEqual(state(shared), state(alone));
});

test('a group rewritten for a deleted row, and copies falling off the sheet, match formulas parsed alone', () => {
  const base = ['=A1+B1', '=$A$1*B2', '=SUM(A1:B2)', '=A$1-$B1'];
  const { shared, alone } = twin((b) => {
    const s = b.store(1);
    for (let r = 0; r < 20; r++) { s.set(0, r, String(r + 1)); s.set(1, r, String(2 * r)); }
    base.forEach((f, i) => column(b, 4 + i, Array.from({ length: 20 }, (x, r) => SF.shift(f, 4 + i, r))));
    // row 3 deleted: the texts are rewritten, then written back in one go
    const rewrite = (t) => SF.restructure(t, 'row', 2, -1, () => true);
    b.engine.batch(() => base.forEach((f, i) => column(b, 4 + i, Array.from({ length: 20 }, (x, r) => rewrite(s.src(4 + i, r))))));
    // a copy to the top rows: relative references above row 1 are #REF!
    b.engine.batch(() => column(b, 9, Array.from({ length: 5 }, (x, r) => SF.shift('=A3+B4', 0, r - 3))));
  });
  assert.deepEqual(state(shared), state(alone));
  const s = shared.store(1);
  assert.match(s.src(9, 0), /#REF!/);
  assert.equal(s.value(9, 0).type, 'error');
});

test('arithmetic on two plain numbers gives what it gives on their values', () => {
  const { Cells } = globalThis.SheetCells;
  // A: left operand, B: right operand; C: each operator over them
  const inputs = [['1', '2'], ['1.50', '0'], ['-3', '0.25'], ['1e3', '2'], ['', '4'], ['x', '1'], ['TRUE', '2'],
    ['=1/0', '1'], ['2', '=SEQUENCE(1)'], ['1/2/2024', '1'], ['0.1', '0.2'], ['99999999999999999', '1'], ['-0', '5']];
  const ops = ['+', '-', '*', '/', '^', '&', '<'];
  const numberAt = Cells.prototype.numberAt;
  const run = (fast) => {
    if (!fast) Cells.prototype.numberAt = undefined;
    try {
      const b = new Book(['One'], { now: () => 1700000000000 });
      const s = b.store(1);
      inputs.forEach(([x, y], r) => {
        s.set(0, r, x);
        s.set(1, r, y);
        ops.forEach((op, i) => s.set(2 + i, r, '=A' + (r + 1) + op + 'B' + (r + 1)));
      });
      return inputs.map((x, r) => ops.map((op, i) => JSON.stringify(s.value(2 + i, r))));
    } finally { Cells.prototype.numberAt = numberAt; }
  };
  assert.deepEqual(run(true), run(false));
});

test('a sheet loaded whole and calculated at once keeps its columns\' shapes and reads as formulas parsed alone', () => {
  // Read across each row, as an opened file is: two columns of texts alike
  // and shapes apart, a text written otherwise than its shape writes it, a
  // formula of another shape inside a column, and a column 64 places on
  // from another, which a walk remembering columns by their low bits mixes up.
  const COLS = [
    [4, (r) => (r === 3 ? '=b4*2' : '=B' + (r + 1) + '*2')],
    [9, (r) => (r === 5 ? '=C6*2' : '=B' + (r + 1) + '*2')],
    [68, (r) => '=E' + (r + 1) + '+$A$1'],
  ];
  const cols = [], rows = [], texts = [];
  for (let r = 0; r < 8; r++) {
    cols.push(0, 1, 2); rows.push(r, r, r); texts.push(String(r + 1), String(10 * r), 'x');
    for (const [c, text] of COLS) { cols.push(c); rows.push(r); texts.push(text(r)); }
  }
  const load = (plain) => {
    const b = new Book(['One'], { now: () => 1700000000000 });
    const s = b.store(1);
    s.engine = null;
    s.loadCells(cols, rows, texts);
    s.engine = b.engine;
    const shapeAt = SF.shapeAt;
    if (plain) SF.shapeAt = undefined;
    try { b.engine.recalcAll(); } finally { SF.shapeAt = shapeAt; }
    return b;
  };
  const shared = load(false);
  assert.deepEqual(state(shared), state(load(true)));
  // each formula written as its shape writes it is kept as the shape, and
  // reads back as its own text
  const s = shared.store(1), t = s.t;
  const kept = (c, r) => { const o = t.obj[t.find(c, r)]; return typeof o === 'object' ? o : null; };
  for (const [c, text] of COLS) {
    for (let r = 0; r < 8; r++) {
      assert.equal(s.src(c, r), text(r));
      assert.equal(kept(c, r) !== null, text(r) === text(r).toUpperCase(), text(r) + ' in column ' + c);
    }
  }
  assert.equal(kept(4, 0), kept(4, 7));
  assert.notEqual(kept(4, 0), kept(9, 0));
  assert.notEqual(kept(9, 4), kept(9, 5));
});
