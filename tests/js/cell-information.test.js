'use strict';
// Cell and workbook information: TYPE, ISREF, ISFORMULA, FORMULATEXT,
// AREAS, SHEET, SHEETS, ISOMITTED, CELL and INFO over a workbook of four
// sheets, their references read as places (no cycle through them), and
// information types a megabyte long.
const test = require('node:test');
const assert = require('node:assert/strict');
const { cpuMs } = require('./helpers/cpu-clock.js');
const { Book } = require('../fixtures/engine/book.js');
require(require('./helpers/page.js').pageFile('functions'));

function book() {
  const b = new Book(['Sheet1', 'Sheet2', 'Third', 'Sheet4']);
  b.set('A1', 'text'); b.set('A2', '5'); b.set('A3', '=1+1'); b.set('A4', '=1/0'); b.set('A5', 'TRUE');
  b.set('A6', 'Third'); b.set('B1', '=A2*2');
  b.set('Sheet2!A1', 'x');
  return b;
}

function check(b, rows, sheet) {
  const got = rows.map(([f], i) => {
    const at = (sheet ? sheet + '!' : '') + 'H' + (i + 1);
    b.set(at, f);
    const v = b.value(at);
    return [f, v.type === 'error' ? [v.code, v.message] : b.v(at)];
  });
  assert.deepEqual(got, rows);
}

test('TYPE, ISREF, ISFORMULA, FORMULATEXT, AREAS and ISOMITTED', () => {
  const b = book();
  check(b, [
    ['=TYPE(A1:A2)', 64], ['=TYPE(A1:A1)', 2], ['=TYPE(Z9)', 1], ['=TYPE(A4)', 16], ['=TYPE(A5)', 4], ['=TYPE(A2)', 1],
    ['=TYPE({1,2})', 64], ['=TYPE("x")', 2],
    ['=ISREF(A1)', true], ['=ISREF(OFFSET(A1,1,1))', true], ['=ISREF(A1:B2)', true], ['=ISREF(Sheet2!A1)', true],
    ['=ISREF(5)', false], ['=ISREF(nosuch)', false], ['=ISREF({1,2})', false], ['=ISREF(INDIRECT("A1"))', true],
    ['=ISREF(IF(TRUE,A1,A2))', true],
    ['=ISFORMULA(A3)', true], ['=ISFORMULA(A2)', false], ['=ISFORMULA(A3:A4)', true], ['=ISFORMULA(Z9)', false],
    ['=ISFORMULA(5)', ['#VALUE!', 'a reference was wanted']], ['=ISFORMULA(nosuch)', ['#NAME?', 'unknown name nosuch']],
    ['=FORMULATEXT(A3)', '=1+1'], ['=FORMULATEXT(B1)', '=A2*2'], ['=FORMULATEXT(A2)', ['#N/A', 'no value']],
    ['=FORMULATEXT("A3")', ['#VALUE!', 'a reference was wanted']],
    ['=AREAS(A1:C9)', 1], ['=AREAS(B2)', 1], ['=AREAS(5)', ['#VALUE!', 'a reference was wanted']],
    ['=ISOMITTED(A1)', false], ['=LAMBDA(a,b,ISOMITTED(b))(1,2)', false],
  ]);
  // An argument left out between commas, as a LAMBDA call hands one on.
  const F = globalThis.SheetFunctions;
  assert.deepEqual(F.FUNCTIONS.ISOMITTED.run([Object.freeze({ type: 'blank', omitted: true })]), { type: 'boolean', b: true });
  assert.deepEqual(F.FUNCTIONS.ISOMITTED.run([{ type: 'blank' }]), { type: 'boolean', b: false });
});

test('SHEET and SHEETS count sheets in the workbook order', () => {
  const b = book();
  check(b, [
    ['=SHEET()', 1], ['=SHEET("Third")', 3], ['=SHEET("third")', 3], ['=SHEET("Nowhere")', ['#N/A', 'no value']],
    ['=SHEET(Sheet4!B2)', 4], ['=SHEET(Third!A1:B2)', 3], ['=SHEET(5)', ['#VALUE!', 'a reference was wanted']],
    // A reference gives its own sheet, whatever text its cell holds.
    ['=SHEET(A6)', 1], ['=SHEET(A1)', 1],
    ['=SHEETS()', 4], ['=SHEETS(A1:B2)', 1], ['=SHEETS(Sheet2!A1)', 1], ['=SHEET(1/0)', ['#DIV/0!', 'division by zero']],
  ]);
  check(b, [['=SHEET()', 2], ['=SHEET(A1)', 2], ['=SHEET(Sheet1!A1)', 1]], 'Sheet2');
});

test('CELL and INFO', () => {
  const b = book();
  check(b, [
    ['=CELL("address",B3)', '$B$3'], ['=CELL("ADDRESS",AB100)', '$AB$100'], ['=CELL("col",C1)', 3], ['=CELL("row",C7)', 7],
    ['=CELL("contents",A2)', 5], ['=CELL("contents",A1:A2)', 'text'],
    ['=CELL("type",A1)', 'l'], ['=CELL("type",A2)', 'v'], ['=CELL("type",Z9)', 'b'], ['=CELL("type",A4)', 'v'],
    ['=CELL("color",A1)', 0], ['=CELL("parentheses",A1)', 0], ['=CELL("filename",A1)', ''], ['=CELL("prefix",A1)', ''],
    ['=CELL("protect",A1)', 1], ['=CELL("format",A1)', 'G'], ['=CELL("width",A1)', 8],
    ['=CELL("size",A1)', ['#VALUE!', 'CELL does not know size']], ['=CELL("Size",A1)', ['#VALUE!', 'CELL does not know size']],
    ['=CELL("address")', '$H$20'], ['=CELL("type")', 'b'], ['=CELL(1/0,A1)', ['#DIV/0!', 'division by zero']],
    ['=CELL("col",5)', ['#VALUE!', 'a reference was wanted']], ['=CELL("col",Sheet2!D4)', 4],
    ['=INFO("numfile")', 4], ['=INFO("OSVERSION")', 'Windows (32-bit) NT 10.00'], ['=INFO("user")', ['#N/A', 'no value']],
    ['=INFO("recalc")', 'Automatic'], ['=INFO("release")', '16.0'], ['=INFO("system")', 'pcdos'],
    ['=INFO("origin")', '$A:$A$1'], ['=INFO("directory")', ''], ['=INFO(1/0)', ['#DIV/0!', 'division by zero']],
  ]);
});

test('references read as places make no cycle', () => {
  const b = book();
  b.set('C1', '=FORMULATEXT(C1)');
  b.set('C2', '=ISFORMULA(C2)');
  b.set('C3', '=CELL("row",C3)+ISREF(C3)');
  b.set('C4', '=ISREF(OFFSET(C1,3,0))');
  b.set('C5', '=ISFORMULA(INDIRECT("C5"))');
  b.set('C6', '=SHEET(C6)+AREAS(C6)');
  assert.deepEqual(['C1', 'C2', 'C3', 'C4', 'C5', 'C6'].map((a) => b.v(a)), ['=FORMULATEXT(C1)', true, 4, true, true, 2]);
  // FORMULATEXT follows an edit of the cell it reads.
  b.set('D1', '=FORMULATEXT(D2)');
  b.set('D2', '=1');
  assert.equal(b.v('D1'), '=1');
  b.set('D2', '=2+2');
  assert.equal(b.v('D1'), '=2+2');
});

test('a megabyte of type text gives the error at once', () => {
  const b = book();
  const big = 'x'.repeat(1 << 20);
  b.set('Z1', big);
  const t0 = cpuMs();
  b.set('H1', '=CELL(Z1,A1)');
  b.set('H2', '=INFO(Z1)');
  assert.equal(b.value('H1').code, '#VALUE!');
  assert.deepEqual(b.value('H2'), { type: 'error', code: '#N/A', message: 'no value', ...(b.value('H2').at ? { at: b.value('H2').at } : {}) });
  assert.ok(cpuMs() - t0 < 2000);
});
