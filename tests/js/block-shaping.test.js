'use strict';
// TAKE, DROP, VSTACK, HSTACK, TOCOL, TOROW, WRAPROWS, WRAPCOLS, CHOOSECOLS,
// CHOOSEROWS, EXPAND and TRIMRANGE: Excel's documented examples, the
// Part's edge cases, and oversized results refused before a cell is read.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book } = require('../fixtures/engine/book.js');
const { loadPage } = require('./helpers/page.js');
const { spilled } = require('./helpers/spilled.js');
loadPage('functions');
const F = globalThis.SheetFunctions;
const SV = globalThis.SheetValues;
const { ArrayValue } = globalThis.SheetEvaluate;

function table(b, cases) {
  const got = cases.map(([f], i) => [f, spilled(b, 'AA' + (1 + 20 * i), f)]);
  assert.deepEqual(got, cases);
}
// A1:C3 holds 1 to 9; E1:H1 holds 1, empty, #DIV/0!, 2; J1:J5 holds 1 to 5;
// L1:M4 holds an empty row, x and y, an empty text and 3, an empty row.
function book() {
  const b = new Book();
  for (let i = 0; i < 9; i++) b.set('ABC'[i % 3] + (1 + Math.floor(i / 3)), String(i + 1));
  b.set('E1', '1'); b.set('G1', '=1/0'); b.set('H1', '2');
  for (let i = 1; i <= 5; i++) b.set('J' + i, String(i));
  b.set('L2', 'x'); b.set('M2', 'y'); b.set('L3', '=""'); b.set('M3', '3');
  return b;
}

test('TAKE, DROP, VSTACK and HSTACK', () => {
  table(book(), [
    // Excel's examples on a three-by-three block
    ['=TAKE(A1:C3,2)', [[1, 2, 3], [4, 5, 6]]],
    ['=TAKE(A1:C3,,2)', [[1, 2], [4, 5], [7, 8]]],
    ['=TAKE(A1:C3,-2)', [[4, 5, 6], [7, 8, 9]]],
    ['=TAKE(A1:C3,2,-2)', [[2, 3], [5, 6]]],
    ['=TAKE(A1:C3,5)', [[1, 2, 3], [4, 5, 6], [7, 8, 9]]],
    ['=TAKE(A1:C3,0)', ['#CALC!', 'TAKE of nothing']],
    ['=TAKE(A1:C3,1,0)', ['#CALC!', 'TAKE of nothing']],
    ['=TAKE(A1:C3,"x",0)', ['#VALUE!', 'that is not a number']],
    ['=DROP(A1:C3,2)', [[7, 8, 9]]],
    ['=DROP(A1:C3,,2)', [[3], [6], [9]]],
    ['=DROP(A1:C3,-2)', [[1, 2, 3]]],
    ['=DROP(A1:C3,2,2)', [[9]]],
    ['=DROP(A1:C3,3)', ['#CALC!', 'the result has no cells']],
    ['=DROP(A1:C3,-1)', [[1, 2, 3], [4, 5, 6]]],
    ['=DROP(A1:C3,-5,1)', ['#CALC!', 'the result has no cells']],
    // Excel's examples: two blocks stacked, the short one padded
    ['=VSTACK(A1:C1,A3:C3)', [[1, 2, 3], [7, 8, 9]]],
    ['=VSTACK({1,2},{3,4,5})', [[1, 2, '#N/A'], [3, 4, 5]]],
    ['=HSTACK(A1:A2,C1:C3)', [[1, 3], [4, 6], ['#N/A', 9]]],
    ['=HSTACK(1,"a",TRUE)', [[1, 'a', true]]],
    ['=VSTACK(E1:H1)', [[1, 0, '#DIV/0!', 2]]],
  ]);
});

test('TOCOL, TOROW, WRAPROWS and WRAPCOLS', () => {
  table(book(), [
    // Excel's examples: a block as one column, by rows and by columns
    ['=TOCOL(A1:C2)', [[1], [2], [3], [4], [5], [6]]],
    ['=TOCOL(A1:C2,,TRUE)', [[1], [4], [2], [5], [3], [6]]],
    ['=TOROW(A1:B2)', [[1, 2, 4, 5]]],
    ['=TOROW(A1:B2,0,TRUE)', [[1, 4, 2, 5]]],
    ['=TOCOL(E1:H1)', [[1], [0], ['#DIV/0!'], [2]]],
    ['=TOCOL(E1:H1,1)', [[1], ['#DIV/0!'], [2]]],
    ['=TOCOL(E1:H1,2)', [[1], [0], [2]]],
    ['=TOCOL(E1:H1,3)', [[1], [2]]],
    ['=TOCOL(E1:H1,4)', ['#VALUE!', 'the second value is 0 to 3']],
    ['=TOCOL(F1:F2,1)', ['#CALC!', 'nothing is left']],
    ['=TOCOL(A:C,1,TRUE)', [[1], [4], [7], [2], [5], [8], [3], [6], [9]]],
    // Excel's examples: a row wrapped three to a line, padded
    ['=WRAPROWS(J1:J5,2)', [[1, 2], [3, 4], [5, '#N/A']]],
    ['=WRAPROWS(J1:J5,2,0)', [[1, 2], [3, 4], [5, 0]]],
    ['=WRAPCOLS(J1:J5,2)', [[1, 3, 5], [2, 4, '#N/A']]],
    ['=WRAPROWS({"A","B","C","D","E","F","G"},3,"x")', [['A', 'B', 'C'], ['D', 'E', 'F'], ['G', 'x', 'x']]],
    ['=WRAPCOLS(J1:J5,5)', [[1], [2], [3], [4], [5]]],
    ['=WRAPROWS(A1:C3,2)', ['#VALUE!', 'a row or a column was wanted']],
    ['=WRAPROWS(J1:J5,0)', ['#VALUE!', 'the length of a line must be at least 1']],
    ['=WRAPROWS(J1:J5,2,A1:A2)', ['#VALUE!', 'a single value was wanted, not a range']],
  ]);
});

test('CHOOSECOLS, CHOOSEROWS, EXPAND and TRIMRANGE', () => {
  table(book(), [
    // Excel's examples: lines picked in order, repeats kept
    ['=CHOOSECOLS(A1:C3,1,3,1)', [[1, 3, 1], [4, 6, 4], [7, 9, 7]]],
    ['=CHOOSECOLS(A1:C3,-1,1)', [[3, 1], [6, 4], [9, 7]]],
    ['=CHOOSECOLS(A1:C3,{2,3})', [[2, 3], [5, 6], [8, 9]]],
    ['=CHOOSEROWS(A1:C3,3,"1")', [[7, 8, 9], [1, 2, 3]]],
    ['=CHOOSEROWS(A1:C3,-3.7)', [[1, 2, 3]]],
    ['=CHOOSECOLS(A1:C3,4)', ['#VALUE!', 'that line is not in the block']],
    ['=CHOOSECOLS(A1:C3,0)', ['#VALUE!', 'that line is not in the block']],
    ['=CHOOSEROWS(A1:C3,"x")', ['#VALUE!', 'that line is not in the block']],
    ['=CHOOSEROWS(A1:C3,5,1/0)', ['#DIV/0!', 'division by zero']],
    // Excel's examples: a block grown, padded with #N/A or a value
    ['=EXPAND(A1:B2,3,3)', [[1, 2, '#N/A'], [4, 5, '#N/A'], ['#N/A', '#N/A', '#N/A']]],
    ['=EXPAND(A1:B2,3,3,0)', [[1, 2, 0], [4, 5, 0], [0, 0, 0]]],
    ['=EXPAND(A1:B2,,3,"-")', [[1, 2, '-'], [4, 5, '-']]],
    ['=EXPAND(A1:B2,1)', ['#VALUE!', 'EXPAND cannot make the block smaller']],
    ['=EXPAND(A1,1e9,1e9)', ['#SPILL!', 'the result is larger than 1,000,000 cells']],
    // Excel's example: the empty rows and columns around a block cut away
    ['=TRIMRANGE(L1:N4)', [['x', 'y'], ['', 3]]],
    ['=TRIMRANGE(L1:N4,1)', [['x', 'y'], ['', 3], [0, 0]]],
    ['=TRIMRANGE(L1:N4,2,0)', [[0, 0, 0], ['x', 'y', 0], ['', 3, 0]]],
    ['=TRIMRANGE(L1:N4,0,2)', [[0, 0], ['x', 'y'], ['', 3], [0, 0]]],
    ['=TRIMRANGE(L3:L4)', ['#CALC!', 'the result has no cells']],
    ['=TRIMRANGE(L1:N4,4)', ['#VALUE!', 'the trim modes are 0 to 3']],
    ['=TRIMRANGE(J:J)', [[1], [2], [3], [4], [5]]],
  ]);
});

// A block of a whole sheet whose cells must not be read.
function hostile(rows, cols) {
  const nope = () => { throw new Error('a cell was read'); };
  return { kind: 'range', rows: rows, cols: cols, length: rows * cols, each: nope, at: nope, get: nope };
}
const CTX = { cap: 1000000, array: (r, c, cells) => new ArrayValue(r, c, cells), grid: (v) => v, tick: () => {} };

test('a result that cannot spill is refused before any cell is read', () => {
  const sheet = hostile(1048576, 16384), column = hostile(1048576, 1);
  const n = (x) => SV.num(x);
  const cases = [
    ['TAKE', [sheet, n(-1048576)]], ['DROP', [sheet, n(1)]], ['VSTACK', [sheet, sheet]], ['HSTACK', [column, column]],
    ['TOCOL', [sheet]], ['TOROW', [column]], ['WRAPROWS', [column, n(1)]], ['WRAPCOLS', [column, n(1)]],
    ['CHOOSECOLS', [sheet, n(1), n(2)]], ['CHOOSEROWS', [sheet].concat(new Array(100).fill(n(1)))], ['EXPAND', [n(1), n(1e9), n(1e9)]],
  ];
  // With errors left out, the blanks of a whole column are already too many.
  const sparse = Object.assign(hostile(1048576, 1), { blanks: () => 1048570 });
  cases.push(['TOCOL', [sparse, n(2)]]);
  for (const [name, args] of cases) {
    assert.deepEqual(F.FUNCTIONS[name].run(args, CTX), SV.err('#SPILL!', 'the result is larger than 1,000,000 cells'), name);
  }
  // TAKE of ten rows of a whole column reads only those ten.
  let reads = 0;
  const counted = { kind: 'range', rows: 1048576, cols: 1, length: 1048576, get: () => { reads++; return SV.num(1); } };
  const got = F.FUNCTIONS.TAKE.run([counted, n(10)], CTX);
  assert.deepEqual([got.rows, got.cols, reads], [10, 1, 10]);
});
