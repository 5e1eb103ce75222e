'use strict';
// Function calls, lazy arguments, element-by-element spreading, LET, LAMBDA,
// LAMBDAs kept under names and INDIRECT's reading of text.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book, plain, add, SV } = require('../fixtures/engine/book.js');

function calc(formula, setup, opts) {
  const b = new Book(['Sheet1', 'Sheet2'], opts);
  b.set('A1', '1'); b.set('A2', '=1/0'); b.set('A3', '3');
  if (setup) setup(b);
  b.set('E5', formula);
  return b.value('E5');
}

test('lazy functions evaluate only what they return', () => {
  const rows = [
    ['=IF(A1>0, 1, 1/0)', 1], ['=IF(TRUE, 1)', 1], ['=IF(FALSE, 1)', false],
    ['=IFERROR(1/0, "x")', 'x'], ['=IFNA(1/0, "x")', '#DIV/0!'], ['=IFNA(#N/A, "x")', 'x'],
    ['=CHOOSE(2, 1/0, "b")', 'b'], ['=CHOOSE(2.5, "a", "b", "c")', 'b'],
    ['=SWITCH(2, 1, "a", 2, "b", "z")', 'b'], ['=SWITCH(9, 1, "a", "z")', 'z'],
    ['=IFS(FALSE, 1/0, TRUE, 2)', 2], ['=IF(#N/A, 1, 2)', '#N/A'],
  ];
  for (const [f, want] of rows) assert.deepEqual(plain(calc(f)), want, f);

  // An argument the function does not return is never evaluated.
  let runs = 0;
  add({ COUNTME: { min: 0, max: 0, run: () => { runs++; return SV.num(1); } } });
  calc('=IF(TRUE, 1, COUNTME())');
  calc('=SWITCH(2, 1, COUNTME(), 2, "b", COUNTME())');
  calc('=IFERROR(5, COUNTME())');
  assert.equal(runs, 0);
  calc('=IF(FALSE, 1, COUNTME())');
  assert.equal(runs, 1);
});

test('element-by-element functions spread over blocks', () => {
  const b = new Book();
  b.set('A1', '1'); b.set('A2', '=1/0'); b.set('A3', '3');
  b.set('B1', '=IF(A1:A3>1, "y", "n")');
  assert.deepEqual([b.v('B1'), b.v('B2'), b.v('B3')], ['n', '#DIV/0!', 'y']);
  b.set('C1', '=ISERROR(A1:A3)');
  assert.deepEqual([b.v('C1'), b.v('C2'), b.v('C3')], [false, true, false]);
  b.set('D1', '=ISNUMBER(A1:A3)');
  assert.deepEqual([b.v('D1'), b.v('D2'), b.v('D3')], [true, '#DIV/0!', true]);
  b.set('E1', '=ROUND(A1:A3/7, 2)');
  assert.deepEqual([b.v('E1'), b.v('E3')], [0.14, 0.43]);
  // SUM is not element-by-element: it takes the whole block.
  b.set('F1', '=SUM(A1, A3)');
  assert.equal(b.v('F1'), 4);
});

test('argument counts and unknown functions', () => {
  const rows = [
    ['=ABS()', '#VALUE!', 'ABS wants 1 arguments'],
    ['=IF(1)', '#VALUE!', 'IF wants 2 to 3 arguments'],
    ['=SUM()', '#VALUE!', 'SUM wants 1 to 255 arguments'],
    ['=FOO(1)', '#NAME?', 'no function called FOO'],
    ['=LET(x, 1)', '#VALUE!', 'LET wants pairs of a name and a value, then a calculation'],
    ['=LET(x, 1, y)', '#NAME?', 'unknown name y'],
    ['=LET(A1, 1, A1)', '#VALUE!', 'LET names must be words, not cell references'],
    ['=LAMBDA()', '#VALUE!', 'LAMBDA wants a calculation'],
    ['=LAMBDA(A1, 1)(2)', '#VALUE!', 'LAMBDA names must be words, not cell references'],
    ['=LAMBDA(x, x+1)(1, 2)', '#VALUE!', 'this LAMBDA wants 1 value, not 2'],
    ['=LAMBDA(x, y, x)(1)', '#VALUE!', 'this LAMBDA wants 2 values, not 1'],
    ['=LAMBDA(x, x)', '#CALC!', 'a LAMBDA gives no result until it is called with values'],
    ['=LET(v, 3, v(1))', '#VALUE!', 'V is not a LAMBDA, so it cannot be called'],
    ['=LET(f, LAMBDA(n, n), f(1))(2)', '#VALUE!', 'that is not a LAMBDA, so it cannot be called'],
    ['=LET(f, LAMBDA(g, n, IF(n=0, 0, g(g, n-1))), f(f, 300))', '#CALC!', 'calls nested too deep'],
  ];
  for (const [f, code, msg] of rows) {
    const v = calc(f);
    assert.equal(v.code, code, f);
    assert.equal(v.message, msg, f);
  }
});

test('LET and LAMBDA', () => {
  const rows = [
    ['=LET(x, 1, y, x+1, y*2)', 4],
    ['=LET(f, LAMBDA(n, n*2), f(5))', 10],
    ['=LET(SUM, 3, SUM(1, 2))', 3],
    ['=LAMBDA(x, x+1)(3)', 4],
    ['=LET(f, LAMBDA(g, n, IF(n=0, 0, g(g, n-1))), f(f, 200))', 0],
    ['=LET(f, ROW, f(A5))', 5],
    ['=LET(a, 10, f, LAMBDA(x, x+a), a, 1, f(a))', 11],
    ['=LET(X, 2, x*3)', 6],
    ['=LET(e, 1/0, IFERROR(e, "caught"))', 'caught'],
    ['=SUM(BYROW(A4:B5, sum))', 0],
  ];
  for (const [f, want] of rows) assert.deepEqual(plain(calc(f)), want, f);
  const b = new Book();
  b.set('A1', '1'); b.set('B1', '2'); b.set('A2', '3'); b.set('B2', '4');
  b.set('D1', '=BYROW(A1:B2, SUM)');
  assert.deepEqual([b.v('D1'), b.v('D2')], [3, 7]);
  b.set('E1', '=BYROW(A1:B2, LAMBDA(r, SUM(r)*10))');
  assert.deepEqual([b.v('E1'), b.v('E2')], [30, 70]);
});

test('LAMBDAs kept under names are called, passed and read through', () => {
  const kept = [
    { name: 'MyFn', text: '=LAMBDA(x, Sheet2!A1*x)' },
    { name: 'Twice', text: '_xlfn.LAMBDA(_xlpm.v, v*2)' },
    { name: 'NotOne', text: '=Sheet1!A1' },
    { name: 'Broken', text: 'LAMBDA(x, ' },
  ];
  const b = new Book(['Sheet1', 'Sheet2'], { textNames: kept });
  assert.deepEqual(Array.from(b.engine.textNames.keys()), ['MYFN', 'TWICE', 'NOTONE', 'BROKEN']);
  b.set('Sheet2!A1', '5');
  b.set('A1', '=MyFn(2)');
  assert.equal(b.v('A1'), 10);
  b.set('Sheet2!A1', '6');
  assert.equal(b.v('A1'), 12);
  b.set('A2', '=Twice(4)');
  assert.equal(b.v('A2'), 8);
  b.set('B1', '1'); b.set('B2', '2');
  b.set('A3', '=SUM(BYROW(B1:B2, Twice))');
  assert.equal(b.v('A3'), 6);
  b.set('A4', '=Broken(1)');
  assert.equal(b.v('A4'), '#NAME?');
  b.set('A5', '=NotOne(1)');
  assert.equal(b.value('A5').message, 'NOTONE is not a LAMBDA, so it cannot be called');
});

test('INDIRECT reads text as cells', () => {
  const b = new Book(['Sheet1', 'Sheet2']);
  b.set('A1', '7'); b.set('B6', '8');
  b.set('Sheet2!A1', '1'); b.set('Sheet2!B2', '2');
  b.set('B5', '=INDIRECT("R[1]C", FALSE)');
  assert.equal(b.v('B5'), 8);
  b.set('C5', '=INDIRECT("R1C1", FALSE)');
  assert.equal(b.v('C5'), 7);
  b.set('D5', '=SUM(INDIRECT("Sheet2!A1:B2"))');
  assert.equal(b.v('D5'), 3);
  b.set('E5', '=SUM(INDIRECT("Sheet2!R1C1:R2C2", FALSE))');
  assert.equal(b.v('E5'), 3);
  const rows = [
    ['=INDIRECT("R0C1", FALSE)', 'that is not a reference in R1C1 style'],
    ['=INDIRECT("R1C1:R2C2:R3C3", FALSE)', 'that is not a reference in R1C1 style'],
    ['=INDIRECT("")', 'INDIRECT was given no reference'],
    ['=INDIRECT("1+1")', 'that text names no cells'],
    ['=INDIRECT("Nowhere")', 'that text names no cells'],
    ['=INDIRECT("Gone!A1")', 'there is no sheet of that name'],
  ];
  for (const [f, msg] of rows) {
    b.set('F9', f);
    assert.equal(b.v('F9'), '#REF!', f);
    assert.equal(b.value('F9').message, msg, f);
  }
});

test('the call context', () => {
  let seen = null;
  add({ PEEK: { min: 0, max: 1, refs: true, run(a, ctx) { seen = { ctx, loc: ctx.locate(0), ref: ctx.refTo(0) }; return SV.num(1); } } });
  const b = new Book(['One', 'Two'], { now: () => 86400000 });
  b.set('B3', '=PEEK(C4:D5)');
  assert.deepEqual(seen.ctx.here, { col: 1, row: 2 });
  assert.equal(seen.ctx.home, 1);
  assert.deepEqual(seen.ctx.sheets(), [1, 2]);
  assert.equal(seen.ctx.sheetId('two'), 2);
  assert.equal(seen.ctx.sheetId('three'), null);
  assert.equal(seen.ctx.now(), 86400000);
  assert.equal(seen.ctx.cap, 1000000);
  assert.deepEqual(seen.ref, { c1: 2, r1: 3, c2: 3, r2: 4 });
  assert.equal(seen.loc.length, 4);
  b.set('B3', '=PEEK()');
  assert.deepEqual(seen.ref, { c1: 1, r1: 2, c2: 1, r2: 2 });
  assert.equal(seen.loc.message, 'a reference was wanted');
  b.set('B3', '=PEEK(1+1)');
  assert.equal(seen.ref, null);
  assert.equal(seen.loc.message, 'a reference was wanted');
  b.set('B3', '=PEEK(Nothing)');
  assert.equal(seen.loc.message, 'unknown name Nothing');
});
