'use strict';
// The conditional aggregates and logic of the first family module: the
// peer's values for the case table (tests/fixtures/functions/
// conditional-cases.json, made by make-more-cases.js beside it), the
// messages of each refusal, and the empty positions of whole columns.
const test = require('node:test');
const assert = require('node:assert/strict');
const { differences } = require('../fixtures/functions/peer-rows.js');
const { Book } = require('../fixtures/engine/book.js');
const fixture = require('../fixtures/functions/conditional-cases.json');

test('conditional aggregates and logic agree with the peer, or differ where the fixture says why', () => {
  assert.deepEqual(differences(fixture), []);
});

// [formula, code, message] over the book of `book()`.
function book() {
  const b = new Book();
  const rows = [['a', '1', '10'], ['b', '2', '=1/0'], ['a', '3', '30'], ['', '4', '40'], ['c', '', '50']];
  rows.forEach((r, i) => r.forEach((x, c) => { if (x !== '') b.set(String.fromCharCode(65 + c) + (i + 1), x); }));
  return b;
}

test('refusals: the error and its words, before any cell is visited', () => {
  const b = book();
  const rows = [
    ['=COUNTIFS(A1:A5,"a",B1:B5)', '#VALUE!', 'COUNTIFS wants pairs of range and condition'],
    ['=COUNTIFS(5,"a")', '#VALUE!', 'a range was wanted to test'],
    ['=COUNTIFS(A1:A5,"a",B1:B4,1)', '#VALUE!', 'the ranges are not the same size'],
    ['=COUNTIFS(A1:A5,C2)', '#DIV/0!', 'division by zero'],
    ['=SUMIFS(C1:C5,A1:A5,"a",B1:B5)', '#VALUE!', 'SUMIFS wants pairs of range and condition'],
    ['=MAXIFS(5,A1:A5,"a")', '#VALUE!', 'MAXIFS wants a range to work on'],
    ['=AVERAGEIFS(C1:C5,A1:A4,"a")', '#VALUE!', 'the ranges are not the same size'],
    ['=AVERAGEIFS(C1:C5,A1:A5,"zz")', '#DIV/0!', 'no cell matches'],
    ['=SUMIFS(C1:C5,A1:A5,"b")', '#DIV/0!', 'division by zero'],
    ['=SUMPRODUCT(C1:C5,2)', '#VALUE!', 'SUMPRODUCT wants ranges of the same size'],
    ['=SUMPRODUCT(2,C1:C5)', '#VALUE!', 'SUMPRODUCT wants ranges of the same size'],
    ['=IFS(TRUE,1,FALSE)', '#VALUE!', 'IFS wants pairs of condition and value'],
    ['=IFS(FALSE,1)', '#N/A', 'no condition is true'],
    ['=SWITCH(9,1,2)', '#N/A', 'no value matches'],
    ['=ERROR.TYPE(C2:C3)', '#N/A', 'not an error'],
    ['=ISEVEN("x")', '#VALUE!', 'that is not a number'],
  ];
  const got = rows.map(([f], i) => { b.set('H' + (i + 1), f); const v = b.value('H' + (i + 1)); return [f, v.code, v.message]; });
  assert.deepEqual(got, rows);
});

// A block of criteria asks each of them in turn, as in Excel: one answer
// per criterion, spilled or summed.
test('a block of criteria gives one answer for each criterion', () => {
  const b = book();
  b.set('E1', 'a'); b.set('E2', 'c');
  const rows = [
    ['=SUM(COUNTIF(A1:A5,E1:E2))', 3],
    ['=SUM(COUNTIF(A1:A5,{"a","b"}))', 3],
    ['=SUM(SUMIF(A1:A5,E1:E2,B1:B5))', 4],
    ['=SUM(AVERAGEIF(A1:A5,{"a","b"},B1:B5))', 4],
    ['=SUM(COUNTIFS(A1:A5,E1:E2))', 3],
    ['=SUM(SUMIFS(B1:B5,A1:A5,E1:E2))', 4],
    ['=SUM(COUNTIFS(A1:A5,{"a","c"},B1:B5,">1"))', 1],
    ['=MAX(MAXIFS(C1:C5,A1:A5,E1:E2))', 50],
  ];
  const got = rows.map(([f], i) => { b.set('H' + (i + 1), f); return [f, b.v('H' + (i + 1))]; });
  assert.deepEqual(got, rows);
  b.set('J1', '=COUNTIF(A1:A5,E1:E2)');
  assert.deepEqual([b.v('J1'), b.v('J2')], [2, 1]);
});

test('results of the Part edge cases', () => {
  const b = book();
  const rows = [
    ['=SUMIFS(C1:C5,A1:A5,"a")', 40], // a rejected row holding #DIV/0! does not count
    ['=MAXIFS(C1:C5,A1:A5,"zz")', 0],
    ['=MINIFS(C1:C5,A1:A5,"zz")', 0],
    ['=SUMPRODUCT(B1:B5,C1:C5)', '#DIV/0!'],
    ['=SWITCH(D1,0,"zero","other")', 'zero'], // an empty cell matches a case of 0
    ['=SWITCH(A1,"A","up","other")', 'up'],
    ['=ERROR.TYPE(G9)', '#N/A'], // #CALC! has no number
    ['=N(C2)', '#DIV/0!'],
    ['=IFNA(C2,0)', '#DIV/0!'],
  ];
  b.set('G9', '=LAMBDA(x,x)');
  assert.equal(b.v('G9'), '#CALC!');
  const got = rows.map(([f], i) => { b.set('H' + (i + 1), f); return [f, b.v('H' + (i + 1))]; });
  assert.deepEqual(got, rows);
});

test('whole columns: empty positions meet the criteria that accept them', () => {
  const b = new Book();
  b.set('A1', 'x'); b.set('A2', 'y'); b.set('A4', 'x');
  b.set('B1', '1'); b.set('B2', '2'); b.set('B3', '4'); b.set('B4', '8'); b.set('B5', '16');
  const rows = [
    ['=COUNTIFS(A:A,"")', 1048573],
    ['=COUNTIFS(A:A,"<>x")', 1048574],
    ['=COUNTIFS(A:A,"x")', 2],
    ['=COUNTIFS(A:A,"",B:B,"")', 1048571],
    ['=COUNTIFS(A:A,"",B:B,">1")', 2],
    ['=COUNTIFS(A:A,"<>x",B:B,"<>2")', 1048573],
    ['=SUMIFS(B:B,A:A,"")', 20],
    ['=SUMIFS(B:B,A:A,"<>y")', 29],
    ['=AVERAGEIFS(B:B,A:A,"")', 10],
    ['=MAXIFS(B:B,A:A,"<>x")', 16],
    ['=MINIFS(B:B,A:A,"")', 4],
    ['=SUMPRODUCT(B:B,B:B)', 341],
  ];
  const got = rows.map(([f], i) => { b.set('D' + (i + 1), f); return [f, b.v('D' + (i + 1))]; });
  assert.deepEqual(got, rows);
});
