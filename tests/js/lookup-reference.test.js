'use strict';
// Lookup and reference of the first family module: the peer's values for the
// case table (tests/fixtures/functions/lookup-cases.json, made by
// make-more-cases.js beside it; XLOOKUP and XMATCH, which the peer lacks,
// hold the values Excel documents), the messages of each refusal, blocks
// returned by XLOOKUP, single values given as ranges, and OFFSET's edges.
const test = require('node:test');
const assert = require('node:assert/strict');
const { differences } = require('../fixtures/functions/peer-rows.js');
const { Book } = require('../fixtures/engine/book.js');
const fixture = require('../fixtures/functions/lookup-cases.json');

test('lookup and reference agree with the peer, or differ where the fixture says why', () => {
  assert.deepEqual(differences(fixture), []);
});

function book() {
  const b = new Book(['Sheet1', 'Q1 data']);
  const rows = [['1', 'a', 'apple'], ['2', 'b', 'Banana'], ['4', 'c', 'berry'], ['4', 'd', '1']];
  rows.forEach((r, i) => r.forEach((x, c) => b.set(String.fromCharCode(65 + c) + (i + 1), x)));
  b.set('C4', "'1");
  return b;
}

test('refusals: the error and its words', () => {
  const b = book();
  const rows = [
    ['=XLOOKUP(1,A1:B4,C1:C4)', '#VALUE!', 'XLOOKUP wants one row or one column to look in'],
    ['=XLOOKUP(1,"x",C1:C4)', '#VALUE!', 'XLOOKUP wants one row or one column to look in'],
    ['=XLOOKUP(1,A1:A4,"x")', '#VALUE!', 'XLOOKUP wants a range to return from'],
    ['=XLOOKUP(1,A1:A4,C1:C3)', '#VALUE!', 'XLOOKUP: the ranges are not the same length'],
    ['=XLOOKUP(9,A1:A4,C1:C4)', '#N/A', 'no match'],
    ['=XLOOKUP(1,A1:A4,C1:C4,,"x")', '#VALUE!', 'that is not a number'],
    ['=XMATCH(1,A1:B2)', '#VALUE!', 'XMATCH wants one row or one column to look in'],
    ['=HLOOKUP(1,"x",1)', '#VALUE!', 'HLOOKUP wants a range to look in'],
    ['=HLOOKUP(1,A1:C2,0)', '#VALUE!', 'HLOOKUP wants a row from 1'],
    ['=HLOOKUP(1,A1:C2,2.4)', '#REF!', 'there is no row 2.4 in that range'],
    ['=HLOOKUP(9,A1:C2,1,FALSE)', '#N/A', 'no match'],
    ['=LOOKUP(1,A1:B4,C1:C4)', '#VALUE!', 'LOOKUP wants one row or one column to look in'],
    ['=LOOKUP(1,A1:A4,"x")', '#VALUE!', 'LOOKUP wants one row or one column to return from'],
    ['=LOOKUP(4,A1:A4,B1:B2)', '#N/A', 'the result range is shorter'],
    ['=LOOKUP(0,A1:A4)', '#N/A', 'no match'],
    ['=ROW(1)', '#VALUE!', 'ROW wants a cell or a range'],
    ['=COLUMN("A1")', '#VALUE!', 'COLUMN wants a cell or a range'],
    ['=ADDRESS(1048577,1)', '#VALUE!', 'ADDRESS is out of range'],
    ['=ADDRESS(1,16385)', '#VALUE!', 'ADDRESS is out of range'],
    ['=OFFSET(A1,-1,0)', '#REF!', 'OFFSET went off the sheet'],
    ['=OFFSET(A1,0,0,0)', '#REF!', 'OFFSET gave a block with no cells'],
    ['=OFFSET(A1,0,0,1,0)', '#REF!', 'OFFSET gave a block with no cells'],
    ['=OFFSET(A1,1E+300,0)', '#REF!', 'OFFSET went off the sheet'],
    ['=OFFSET(A1,0,0,1E+9)', '#REF!', 'OFFSET went off the sheet'],
    ['=OFFSET(A1,0,16384)', '#REF!', 'OFFSET went off the sheet'],
    ['=OFFSET(A1,-1E+300,1E+300,-1E+300)', '#REF!', 'OFFSET went off the sheet'],
    ['=OFFSET(5,0,0)', '#VALUE!', 'a reference was wanted'],
    ['=OFFSET(nowhere,0,0)', '#NAME?', 'unknown name nowhere'],
    ['=INDIRECT("")', '#REF!', 'INDIRECT was given no reference'],
    ['=INDIRECT("1+1")', '#REF!', 'that text names no cells'],
    ['=INDIRECT("B2",FALSE)', '#REF!', 'that is not a reference in R1C1 style'],
  ];
  const got = rows.map(([f], i) => { b.set('H' + (i + 1), f); const v = b.value('H' + (i + 1)); return [f, v.code, v.message]; });
  assert.deepEqual(got, rows);
});

test('results: matching rules, sheets and the places of ROW and COLUMN', () => {
  const b = book();
  b.set('Q1 data!B2', '7');
  const rows = [
    ['=XLOOKUP("APPLE",C1:C4,A1:A4)', 1], // case does not count
    ['=XLOOKUP(1,C1:C4,A1:A4,"none")', 'none'], // the number 1 does not find the text 1
    ['=XLOOKUP(4,A1:A4,B1:B4,,,-1)', 'd'],
    ['=XLOOKUP(9,A1:A4,B1:B4,,)', '#N/A'], // left out between commas counts as absent
    ['=XLOOKUP(9,A1:A4,B1:B4,A1:A2)', 1], // given back unchanged, even as a range
    ['=XLOOKUP(3,A1:A4,B1:B4,,-1)', 'b'],
    ['=XLOOKUP(3,A1:A4,B1:B4,,1)', 'c'],
    ['=XLOOKUP(3,A1:A4,B1:B4,,1,-1)', 'd'], // equal values: the first in search order stays
    ['=XLOOKUP(5,A1:A4,B1:B4,,7)', '#VALUE!'], // a mode Excel does not list
    ['=XMATCH("b*",C1:C4,2)', 2],
    ['=XMATCH("b?rry",C1:C4,2,-1)', 3],
    ['=XMATCH(1,1)', 1], // a number given as the range is a block of one cell
    ['=XMATCH(TRUE,TRUE)', 1],
    ['=XMATCH(0.1+0.2,{0.3})', 1], // a number apart only in its last bits is found
    ['=XLOOKUP(4.35*100,{435},{"x"})', 'x'],
    ['=HLOOKUP(2,{1,2;3,4},2)', 4],
    ['=HLOOKUP(1,3,1)', '#N/A'],
    ['=HLOOKUP(1,TRUE,1)', '#N/A'],
    ['=HLOOKUP("x",{1,2;3,4},1,TRUE)', '#N/A'], // a text is not found among numbers
    ['=HLOOKUP(1,A1:C2,2,1/0)', '#DIV/0!'],
    ['=LOOKUP(5,{1,3,7},{"a","b","c"})', 'b'],
    ['=LOOKUP(3,{1,2,3;4,5,6;7,8,9})', 3], // taller than wide: down the first column, from the last
    ['=ROW(A1:B9)+COLUMN(C1:D2)', 4],
    ['=ROWS({1;2;3})+COLUMNS(A:C)', 6],
    ['=INDIRECT("\'Q1 data\'!B2")', 7],
    ['=INDIRECT("R2C2",0)', 'b'],
    ['=ADDRESS(1,1,1,TRUE,"it\'s")', "'it''s'!$A$1"],
    ['=ADDRESS(3,4,,FALSE)', 'R3C4'], // a kind left out is the default
    ['=ADDRESS(3,4,1,)', 'R3C4'], // a style left out between commas reads as FALSE
    ['=ADDRESS(27,703,4)', 'AAA27'],
  ];
  const got = rows.map(([f], i) => { b.set('H' + (i + 1), f); return [f, b.v('H' + (i + 1))]; });
  assert.deepEqual(got, rows);
});

test('XLOOKUP returns the matching row or column of a block, as a block', () => {
  const b = book();
  b.set('E1', '=XLOOKUP(2,A1:A4,A1:C4)');
  assert.deepEqual([b.v('E1'), b.v('F1'), b.v('G1')], [2, 'b', 'Banana']);
  b.set('E6', '=XLOOKUP("c",B1:B4,A1:C4)');
  assert.deepEqual([b.v('E6'), b.v('F6'), b.v('G6')], [4, 'c', 'berry']);
  b.set('E7', '=XLOOKUP("c",B1:B4,A1:C3)');
  assert.equal(b.v('E7'), '#VALUE!', 'one column to look in wants the rows to match');
  b.set('E9', '=XLOOKUP(2,{1,2,3},{10,20,30;40,50,60})');
  assert.deepEqual([b.v('E9'), b.v('E10')], [20, 50]);
});

test('OFFSET reaches up and left with a negative height or width, and its cells follow edits', () => {
  const b = book();
  b.set('E1', '=SUM(OFFSET(A4,0,0,-3,1))');
  assert.equal(b.v('E1'), 10);
  b.set('A2', '20');
  assert.equal(b.v('E1'), 28);
  b.set('E2', '=OFFSET(A1,0,0,1,-2)');
  assert.equal(b.v('E2'), '#REF!');
  // Sizes are cut to whole cells, and a part of a cell is one (Excel's saved values).
  b.set('E3', '=SUM(OFFSET(A1,0,0,3.9,0.9))');
  assert.equal(b.v('E3'), 25);
  b.set('E4', '=SUM(OFFSET(A1,-0.5,0,-0.5))');
  assert.equal(b.v('E4'), 1);
});
