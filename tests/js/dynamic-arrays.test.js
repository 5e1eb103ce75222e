'use strict';
// SEQUENCE, RANDARRAY, TRANSPOSE, MMULT, UNIQUE, SORT, SORTBY and FILTER:
// Excel's documented examples, the edge cases of order and keys, oversized
// results refused before a cell is read, SORT, SORTBY and UNIQUE against a
// plain reference on random blocks, and the spilled blocks of Excel-saved
// workbooks cell by cell.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Book } = require('../fixtures/engine/book.js');
const { loadPage } = require('./helpers/page.js');
const { spilled } = require('./helpers/spilled.js');
const { cellRecords } = require('./helpers/reply-cells.js');
loadPage('functions');
const F = globalThis.SheetFunctions;
const SV = globalThis.SheetValues;
const { ArrayValue } = globalThis.SheetEvaluate;

// Runs each [formula, result] in its own place of one book.
function table(b, cases) {
  const got = cases.map(([f], i) => [f, spilled(b, 'AA' + (1 + 40 * i), f)]);
  assert.deepEqual(got, cases);
}

function people(b) {
  // Excel's SORTBY example: names and ages.
  const rows = [['Tom', 52], ['Fred', 65], ['Amy', 22], ['Sal', 73], ['Fritz', 19], ['Xio', 19], ['Hector', 66], ['Sam', 58]];
  rows.forEach(([n, a], i) => { b.set('D' + (i + 1), n); b.set('E' + (i + 1), String(a)); });
}

test('SEQUENCE, TRANSPOSE and MMULT: Excel\'s examples and the edge cases', () => {
  const b = new Book();
  b.set('A1', '1'); b.set('B1', '3'); b.set('A2', '7'); b.set('B2', '2');
  b.set('A4', '2'); b.set('B4', '0'); b.set('A5', '0'); b.set('B5', '2');
  table(b, [
    // Excel's example: four rows by five columns counting from 1
    ['=SEQUENCE(4,5)', [[1, 2, 3, 4, 5], [6, 7, 8, 9, 10], [11, 12, 13, 14, 15], [16, 17, 18, 19, 20]]],
    ['=SEQUENCE(2,3)', [[1, 2, 3], [4, 5, 6]]],
    ['=SEQUENCE(3,1,10,-2.5)', [[10], [7.5], [5]]],
    ['=SEQUENCE(1,3,0.5,0.25)', [[0.5, 0.75, 1]]],
    ['=SEQUENCE(2.9,1.5)', [[1], [2]]],
    ['=SEQUENCE(0)', ['#CALC!', 'SEQUENCE wants at least one row and one column']],
    ['=SEQUENCE(3,,5)', ['#CALC!', 'SEQUENCE wants at least one row and one column']],
    ['=SEQUENCE("x")', ['#VALUE!', 'that is not a number']],
    ['=SEQUENCE(1001,1000)', ['#SPILL!', 'the result is larger than 1,000,000 cells']],
    ['=SEQUENCE(1e9)', ['#SPILL!', 'the result is larger than 1,000,000 cells']],
    // Excel's example: the rows and columns of a block exchanged
    ['=TRANSPOSE({1,2,3;4,5,6})', [[1, 4], [2, 5], [3, 6]]],
    ['=TRANSPOSE(7)', [[7]]],
    // Excel's example: MMULT of {1,3;7,2} and {2,0;0,2}
    ['=MMULT(A1:B2,A4:B5)', [[2, 6], [14, 4]]],
    ['=MMULT({1,2,3;4,5,6},{1,2;3,4;5,6})', [[22, 28], [49, 64]]],
    ['=MMULT({1,2},{1,2})', ['#VALUE!', 'MMULT wants as many columns in the first block as rows in the second']],
    ['=MMULT(A1:B3,{1;1})', ['#VALUE!', 'MMULT works on numbers']],
    ['=MMULT({1,"a"},{1;1})', ['#VALUE!', 'MMULT works on numbers']],
    ['=MMULT({1,2},{#N/A;1})', ['#N/A', '#N/A']],
    // Past the largest number: an error, as Excel gives, not an infinity
    ['=MMULT({1E+308,1E+308},{10;10})', ['#NUM!', 'the result is too large or not a number']],
  ]);
});

test('RANDARRAY: its bounds, whole numbers and the order of its refusals', () => {
  const b = new Book();
  const within = (f, lo, hi, whole) => {
    const rows = spilled(b, 'C1', f);
    for (const line of rows) for (const x of line) {
      assert.ok(typeof x === 'number' && x >= lo && x <= hi, f + ' gave ' + x);
      if (whole) assert.equal(x, Math.trunc(x));
    }
    return rows;
  };
  // Excel's example: five rows by three columns between 0 and 1
  const r = within('=RANDARRAY(5,3)', 0, 1);
  assert.deepEqual([r.length, r[0].length], [5, 3]);
  within('=RANDARRAY(2,2,1,6,TRUE)', 1, 6, true);
  within('=RANDARRAY(4,4,-3.5,-3.2)', -3.5, -3.2);
  assert.equal(spilled(b, 'H1', '=RANDARRAY()')[0].length, 1);
  assert.equal(F.FUNCTIONS.RANDARRAY.impure, true);
  table(b, [
    ['=RANDARRAY(1,1,1.2,1.8,TRUE)', ['#VALUE!', 'RANDARRAY: no whole number between the minimum and the maximum']],
    ['=RANDARRAY(0,2)', ['#CALC!', 'RANDARRAY wants at least one row and one column']],
    ['=RANDARRAY(2,2,5,1)', ['#VALUE!', 'RANDARRAY: the minimum is above the maximum']],
    // rows first, then the order of the bounds, then the spill limit
    ['=RANDARRAY(0,2,5,1)', ['#CALC!', 'RANDARRAY wants at least one row and one column']],
    ['=RANDARRAY(2000,2000,5,1)', ['#VALUE!', 'RANDARRAY: the minimum is above the maximum']],
    ['=RANDARRAY(2000,2000,1.2,1.8,TRUE)', ['#SPILL!', 'the result is larger than 1,000,000 cells']],
    ['=RANDARRAY("x")', ['#VALUE!', 'that is not a number']],
  ]);
});

test('UNIQUE, SORT, SORTBY and FILTER: Excel\'s examples and the edge cases', () => {
  const b = new Book();
  people(b);
  // A column of 3, empty, 1, #N/A; one of a, A, b; and a two-column block.
  b.set('A1', '3'); b.set('A3', '1'); b.set('A4', '=NA()');
  b.set('G1', 'a'); b.set('G2', 'A'); b.set('G3', 'b');
  for (const [k, v] of [['I1', '2'], ['J1', 'x'], ['I2', '1'], ['J2', 'y'], ['I3', '2'], ['J3', 'a'], ['I4', '1'], ['J4', 'y']]) b.set(k, v);
  table(b, [
    // Excel's example: the distinct values of a list, and those met once
    ['=UNIQUE({"Fritz";"Amy";"Fritz";"Sal";"Amy"})', [['Fritz'], ['Amy'], ['Sal']]],
    ['=UNIQUE({"Fritz";"Amy";"Fritz";"Sal";"Amy"},,TRUE)', [['Sal']]],
    ['=UNIQUE(G1:G3)', [['a'], ['b']]],
    ['=UNIQUE({1;"1";1})', [[1], ['1']]],
    ['=UNIQUE({"a";"a"},,TRUE)', ['#CALC!', 'UNIQUE found nothing']],
    ['=UNIQUE({1,2,1;3,4,3},TRUE)', [[1, 2], [3, 4]]],
    ['=UNIQUE(I1:J4)', [[2, 'x'], [1, 'y'], [2, 'a']]],
    ['=UNIQUE({0;-0;TRUE;1})', [[0], [true], [1]]],
    // Excel's example: a list sorted ascending, then by the second column
    ['=SORT({"Tom";"Amy";"Sal"})', [['Amy'], ['Sal'], ['Tom']]],
    ['=SORT(A1:A4)', [[1], [3], ['#N/A'], [0]]],
    ['=SORT(A1:A4,1,-1)', [['#N/A'], [3], [1], [0]]],
    // errors above every value, by Excel's error numbers; blanks last both ways
    ['=SORT({1;#N/A;"a";#DIV/0!;TRUE;#NAME?})', [[1], ['a'], [true], ['#DIV/0!'], ['#NAME?'], ['#N/A']]],
    ['=SORT({1;#N/A;"a";#DIV/0!;TRUE;#NAME?},1,-1)', [['#N/A'], ['#NAME?'], ['#DIV/0!'], [true], ['a'], [1]]],
    ['=SORT(I1:J4,2)', [[2, 'a'], [2, 'x'], [1, 'y'], [1, 'y']]],
    ['=SORT(I1:J4,3)', ['#VALUE!', 'SORT wants a column inside the block and an order of 1 or -1']],
    ['=SORT(I1:J4,1,0)', ['#VALUE!', 'SORT wants a column inside the block and an order of 1 or -1']],
    ['=SORT(I1:J4,{1,2},{1,-1})', [[1, 'y'], [1, 'y'], [2, 'x'], [2, 'a']]],
    ['=SORT(I1:J4,{1;2},-1)', [[2, 'x'], [2, 'a'], [1, 'y'], [1, 'y']]],
    ['=SORT(I1:J4,{1,2;1,2})', ['#VALUE!', 'SORT wants a number, or a row or column of numbers, for the column to sort by and the order']],
    ['=SORT({3,1,2},1,1,TRUE)', [[1, 2, 3]]],
    ['=SORT({TRUE;"b";2;"A"})', [[2], ['A'], ['b'], [true]]],
    ['=SORT({1;2},TRUE)', [[1], [2]]],
    // Excel's example: names sorted by age; equal ages keep their order
    ['=SORTBY(D1:D8,E1:E8)', [['Fritz'], ['Xio'], ['Amy'], ['Tom'], ['Sam'], ['Fred'], ['Hector'], ['Sal']]],
    ['=SORTBY(D1:D3,E1:E3,-1)', [['Fred'], ['Tom'], ['Amy']]],
    ['=SORTBY({1,2,3},{3,1,2})', [[2, 3, 1]]],
    ['=SORTBY(I1:J4,I1:I4,1,J1:J4,-1)', [[1, 'y'], [1, 'y'], [2, 'x'], [2, 'a']]],
    ['=SORTBY(D1:D8,E1:E8,0)', ['#VALUE!', 'SORTBY wants an order of 1 or -1']],
    ['=SORTBY(D1:D8,1/0)', ['#DIV/0!', 'division by zero']],
    ['=SORTBY(D1:D8,E1:E8,1,E1:E8)', ['#VALUE!', 'SORTBY wants each list to sort by followed by its order']],
    ['=SORTBY(D1:D8,D1:E8)', ['#VALUE!', 'SORTBY sorts by a column or a row']],
    ['=SORTBY(D1:D8,E1:E7)', ['#VALUE!', 'SORTBY lists must be as long as the block']],
    ['=SORTBY({1,2;3,4},{2;1},1,{2,1},1)', ['#VALUE!', 'SORTBY cannot sort by both a column and a row']],
    // Excel's example: the rows of one region
    ['=FILTER(D1:E8,E1:E8>60)', [['Fred', 65], ['Sal', 73], ['Hector', 66]]],
    ['=FILTER({1;2;3;4},{1;0;TRUE;FALSE})', [[1], [3]]],
    ['=FILTER({1;2;3;4},{1;0;TRUE;"yes"})', ['#VALUE!', 'FILTER wants conditions that are numbers or TRUE and FALSE, not text']],
    ['=FILTER({1;2},{"yes";#DIV/0!})', ['#DIV/0!', '#DIV/0!']],
    ['=FILTER({1,2,3},{0,1,1})', [[2, 3]]],
    ['=FILTER({1;2},{0;0},"none")', [['none']]],
    ['=FILTER({1;2},{0;0})', ['#CALC!', 'FILTER found nothing']],
    ['=FILTER({1;2},{0;#DIV/0!})', ['#DIV/0!', '#DIV/0!']],
    ['=FILTER({1;2},{1;0;1})', ['#VALUE!', 'FILTER wants a column of conditions as tall as the block, or a row as wide']],
    ['=FILTER(5,TRUE)', [[5]]],
  ]);
});

// A block of a whole sheet whose cells must not be read.
function hostile(rows, cols) {
  const nope = () => { throw new Error('a cell was read'); };
  return { kind: 'range', rows: rows, cols: cols, length: rows * cols, each: nope, at: nope, get: nope };
}
const CTX = {
  cap: 1000000,
  array: (r, c, cells) => new ArrayValue(r, c, cells),
  grid: (v) => (v.isArray ? { rows: v.rows, cols: v.cols, get: (i, j) => v.cells[i * v.cols + j] } : v),
  apply: () => { throw new Error('a LAMBDA was called'); },
  tick: () => {},
};
const SPILL = SV.err('#SPILL!', 'the result is larger than 1,000,000 cells');

test('a block that cannot spill is refused before any of its cells is read', () => {
  const sheet = hostile(1048576, 16384), column = hostile(1048576, 1);
  const ones = new ArrayValue(1048576, 1, new Array(1048576).fill(SV.num(1)));
  const lambda = { type: 'lambda', params: ['x'], body: null, env: null };
  const pair = { type: 'lambda', params: ['a', 'b'], body: null, env: null };
  const cases = [
    ['SORT', [sheet]], ['SORTBY', [sheet, column]], ['TRANSPOSE', [sheet]], ['MMULT', [column, hostile(1, 2)]],
    ['FILTER', [hostile(1048576, 2), ones]], ['MAP', [column, lambda]], ['SCAN', [SV.num(0), column, pair]],
    ['BYROW', [hostile(1048576, 3), lambda]], ['BYCOL', [hostile(3, 1048576), lambda]],
  ];
  for (const [name, args] of cases) assert.deepEqual(F.FUNCTIONS[name].run(args, CTX), SPILL, name);
  assert.deepEqual(F.FUNCTIONS.UNIQUE.run([sheet], CTX), SV.err('#SPILL!', 'the block is larger than 1,000,000 cells'));
});

test('TRANSPOSE and MMULT agree with the peers, or differ where the fixture says why', () => {
  const { differences } = require('../fixtures/functions/peer-rows.js');
  assert.deepEqual(differences(require('../fixtures/functions/array-cases.json')), []);
});

// ------------------------------------------------ random blocks

// A small generator, so a failure can be run again.
function rng(seed) {
  let s = seed >>> 0;
  return () => { s = (s * 1664525 + 1013904223) >>> 0; return s / 4294967296; };
}
function randomValue(rand) {
  const k = Math.floor(rand() * 7);
  switch (k) {
    case 0: return SV.BLANK;
    case 1: return SV.num(Math.floor(rand() * 5) - 2);
    case 2: return SV.num(Math.round(rand() * 100) / 10);
    case 3: return SV.str(['a', 'A', 'b', 'B', 'ab', ''][Math.floor(rand() * 6)]);
    case 4: return SV.bool(rand() < 0.5);
    case 5: return SV.err(['#N/A', '#DIV/0!'][Math.floor(rand() * 2)], 'x');
    default: return SV.num(0);
  }
}
// The reference order: blanks last whatever the direction; errors above
// every value (#DIV/0! below #N/A); the rest by the values' comparison;
// all but blanks times the direction.
function refCompare(a, b, dir) {
  const blank = (v) => (v.type === 'blank' ? 1 : 0);
  if (blank(a) || blank(b)) return blank(a) - blank(b);
  const err = (v) => (v.type !== 'error' ? 0 : v.code === '#DIV/0!' ? 1 : 2);
  if (err(a) || err(b)) return (err(a) - err(b)) * dir;
  return SV.compare(a, b) * dir;
}
function refKey(v) {
  if (v.type === 'blank') return 'e';
  if (v.type === 'number') return 'n' + (v.n === 0 ? 0 : v.n);
  if (v.type === 'boolean') return v.b ? 'b1' : 'b0';
  if (v.type === 'string') return 's' + v.s.toLowerCase();
  return 'x' + v.code;
}
const same = (a, b) => a === b || (a.type === b.type && refKey(a) === refKey(b) && (a.type !== 'string' || a.s === b.s));

test('SORT, SORTBY and UNIQUE agree with a plain reference on 1,000 random blocks', () => {
  const rand = rng(20240601);
  for (let t = 0; t < 1000; t++) {
    const rows = 1 + Math.floor(rand() * 8), cols = 1 + Math.floor(rand() * 3);
    const cells = [];
    for (let i = 0; i < rows * cols; i++) cells.push(randomValue(rand));
    const blockV = new ArrayValue(rows, cols, cells);
    const lines = [];
    for (let i = 0; i < rows; i++) lines.push(cells.slice(i * cols, i * cols + cols));
    const key = Math.floor(rand() * cols), dir = rand() < 0.5 ? 1 : -1;
    const flat = (res) => (res.type === 'error' ? res : res.cells);
    // SORT by one column and direction: a stable sort of the lines.
    const want = lines.map((l, i) => [l, i]).sort((x, y) => refCompare(x[0][key], y[0][key], dir) || x[1] - y[1]).flatMap((p) => p[0]);
    const got = flat(F.FUNCTIONS.SORT.run([blockV, SV.num(key + 1), SV.num(dir)], CTX));
    assert.ok(got.length === want.length && got.every((v, i) => same(v, want[i])), 'SORT case ' + t);
    // SORTBY by a separate random list.
    const by = [];
    for (let i = 0; i < rows; i++) by.push(randomValue(rand));
    const wantBy = lines.map((l, i) => [l, i]).sort((x, y) => refCompare(by[x[1]], by[y[1]], dir) || x[1] - y[1]).flatMap((p) => p[0]);
    const gotBy = flat(F.FUNCTIONS.SORTBY.run([blockV, new ArrayValue(rows, 1, by), SV.num(dir)], CTX));
    assert.ok(gotBy.length === wantBy.length && gotBy.every((v, i) => same(v, wantBy[i])), 'SORTBY case ' + t);
    // UNIQUE: a Map keyed as lines are keyed, in the order first met.
    const once = rand() < 0.3;
    const seen = new Map();
    for (const l of lines) {
      const k = l.map(refKey).join('\u0001');
      if (seen.has(k)) seen.get(k).n++; else seen.set(k, { line: l, n: 1 });
    }
    const kept = [...seen.values()].filter((e) => !once || e.n === 1).flatMap((e) => e.line);
    const gotU = F.FUNCTIONS.UNIQUE.run([blockV, SV.bool(false), SV.bool(once)], CTX);
    if (!kept.length) assert.equal(gotU.code, '#CALC!', 'UNIQUE case ' + t);
    else assert.ok(gotU.cells.length === kept.length && gotU.cells.every((v, i) => same(v, kept[i])), 'UNIQUE case ' + t);
  }
});

// ------------------------------------------------ Excel's saved blocks

const DUMP = path.join(__dirname, '..', '..', 'build', 'xlsx_dump');
const CORPUS = path.join(__dirname, '..', '..', '..', 'shared', 'corpus', 'excel-calc');
const SAVED = ['LOOKUP_AND_REFERENCE/SORT.xlsx', 'LOOKUP_AND_REFERENCE/TRANSPOSE.xlsx', 'LOOKUP_AND_REFERENCE/TOCOL.xlsx',
  'LOOKUP_AND_REFERENCE/HSTACK_VSTACK.xlsx', 'LOOKUP_AND_REFERENCE/CHOOSECOLS_CHOOSEROWS.xlsx',
  'LOOKUP_AND_REFERENCE/TRIMRANGE.xlsx', 'LOOKUP_AND_REFERENCE/FILTER_ERRORS.xlsx', 'LOOKUP_AND_REFERENCE/MATCH_LOOKUP_arrays.xlsx',
  'LOGICAL/BYCOL_BYROW.xlsx', 'LOGICAL/SCAN.xlsx', 'TEXT/UPPER_LOWER.xlsx', 'MATH_AND_TRIGONOMETRY/MMULT.xlsx'];
// Blocks known to differ, with the cause: Excel saves #CALC! as #VALUE!
// (FILTER_ERRORS E1); the products of dates counted from 1970 instead of
// 1900 (MMULT E48, E50).
const KNOWN = new Set(['FILTER_ERRORS.xlsx!E1', 'MMULT.xlsx!E48', 'MMULT.xlsx!E50']);

test('the blocks Excel spilled in its own workbooks, cell by cell', { skip: !(fs.existsSync(DUMP) && fs.existsSync(CORPUS)) && 'build/xlsx_dump or the corpus is missing' }, () => {
  const { execFileSync } = require('node:child_process');
  loadPage('cells', 'looks', 'workbook', 'sheet-charts', 'xlsx-rules', 'xlsx-import', 'formula');
  const X = globalThis.SheetXlsxImport;
  const { Cells } = globalThis.SheetCells;
  const Fm = globalThis.SheetFormula;
  let blocks = 0, cells = 0;
  const wrong = [];
  for (const rel of SAVED) {
    const reply = JSON.parse(execFileSync(DUMP, [path.join(CORPUS, rel)], { encoding: 'utf8', maxBuffer: 1 << 28 }));
    // What the file holds, before the build takes the reply's cells over.
    const sheets = reply.sheets.map((s) => cellRecords(s.cells));
    const built = X.build(reply, () => new Cells(), F.originOf);
    const book = globalThis.SheetWorkbook.load({ sheets: built.sheets, names: built.names, activeId: 1, nextId: built.sheets.length + 1 }, {});
    sheets.forEach((list, si) => {
      const saved = new Map();
      for (const c of list) saved.set(c.c + ':' + c.r, c);
      const store = book.sheets[si].cells;
      for (const c of list) {
        const ref = c.array_ref;
        if (!ref || !ref.dynamic || !/^=/.test(c.src || '')) continue;
        const at = path.basename(rel) + '!' + Fm.a1(c.c, c.r);
        if (KNOWN.has(at)) continue;
        blocks++;
        const [c1, r1, c2, r2] = ref.range;
        for (let r = r1; r <= r2; r++) for (let col = c1; col <= c2; col++) {
          const cell = saved.get(col + ':' + r);
          const excel = cell === undefined ? null : col === c.c && r === c.r ? cell.value : SV.literal(cell.src);
          const ours = store.value(col, r);
          cells++;
          if (!agrees(ours, excel)) wrong.push(at + ' ' + Fm.a1(col, r) + ': ours ' + JSON.stringify(ours) + ', Excel ' + JSON.stringify(excel));
        }
      }
    });
  }
  assert.deepEqual(wrong, []);
  assert.ok(blocks >= 40 && cells >= 200, blocks + ' blocks, ' + cells + ' cells');
});

// Excel's saved value (a number, text, boolean, {error}, a value record,
// or null for nothing) and ours.
function agrees(ours, excel) {
  if (excel == null) return ours.type === 'blank' || (ours.type === 'number' && ours.n === 0);
  if (typeof excel === 'object' && excel.error) return ours.type === 'error' && ours.code === excel.error;
  if (typeof excel === 'object' && excel.type) {
    if (excel.type === 'string' && excel.s.charAt(0) === '#') return ours.type === 'error' ? ours.code === excel.s : ours.type === 'string' && ours.s === excel.s;
    if (excel.type === 'number') return ours.type === 'number' && Math.abs(ours.n - excel.n) <= 1e-9 * Math.max(1, Math.abs(excel.n));
    if (excel.type === 'blank') return ours.type === 'blank' || (ours.type === 'number' && ours.n === 0);
    if (excel.type === 'error') return ours.type === 'error' && ours.code === excel.code;
    return SV.compare(ours, excel) === 0 && ours.type === excel.type;
  }
  if (typeof excel === 'number') return ours.type === 'number' && Math.abs(ours.n - excel) <= 1e-9 * Math.max(1, Math.abs(excel));
  if (typeof excel === 'string') return ours.type === 'string' && ours.s === excel;
  if (typeof excel === 'boolean') return ours.type === 'boolean' && ours.b === excel;
  return false;
}
