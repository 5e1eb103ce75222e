'use strict';
// The mathematical functions: the peers' values for the case table
// (tests/fixtures/functions/maths-cases.json, made by make-maths-cases.js
// beside it), each refusal with its words, the quotients Excel rounds to 15
// digits, and arguments far outside what a function takes.
const test = require('node:test');
const assert = require('node:assert/strict');
const { cpuMs } = require('./helpers/cpu-clock.js');
const { differences } = require('../fixtures/functions/peer-rows.js');
const { Book } = require('../fixtures/engine/book.js');
const fixture = require('../fixtures/functions/maths-cases.json');

// [formula, value or [code, message]] over a book holding `cells`.
function check(cells, rows) {
  const b = new Book();
  for (const [at, src] of Object.entries(cells)) b.set(at, src);
  const got = rows.map(([f], i) => {
    const at = 'H' + (i + 1);
    b.set(at, f);
    const v = b.value(at);
    return [f, v.type === 'error' ? [v.code, v.message] : b.v(at)];
  });
  assert.deepEqual(got, rows);
}

test('mathematical functions agree with the peers, or differ where the fixture says why', () => {
  assert.deepEqual(differences(fixture), []);
});

test('refusals: the error and its words', () => {
  check({ A1: 'x', A2: 'y' }, [
    ['=LN(0)', ['#NUM!', 'LN is not defined there']],
    ['=ASIN(1.5)', ['#NUM!', 'ASIN is not defined there']],
    ['=EXP(1000)', ['#NUM!', 'EXP is out of range']],
    ['=FACT(171)', ['#NUM!', 'FACT is not defined there']],
    ['=FACT(-1)', ['#NUM!', 'FACT is not defined there']],
    ['=LOG(-2,3)', ['#NUM!', 'LOG is not defined there']],
    ['=LOG(8,0)', ['#NUM!', 'LOG is not defined there']],
    // ln(1) is 0, and Excel divides by it.
    ['=LOG(10,1)', ['#DIV/0!', 'LOG to the base 1']],
    ['=ATAN2(0,0)', ['#DIV/0!', 'ATAN2 of 0, 0']],
    ['=COMBIN(2,5)', ['#NUM!', 'COMBIN wants 0 <= k <= n']],
    ['=COMBIN(-1,0)', ['#NUM!', 'COMBIN wants 0 <= k <= n']],
    ['=PERMUT(2,3)', ['#NUM!', 'PERMUT wants 0 <= k <= n']],
    ['=GCD(4,-2)', ['#NUM!', 'GCD wants numbers from 0']],
    ['=LCM(-4,2)', ['#NUM!', 'LCM wants numbers from 0']],
    ['=QUOTIENT(5,0)', ['#DIV/0!', 'QUOTIENT by zero']],
    ['=MROUND(5,-2)', ['#NUM!', 'MROUND wants the same sign']],
    ['=MROUND(,5)', ['#N/A', 'MROUND wants both of its arguments']],
    ['=MROUND(TRUE,2)', ['#VALUE!', 'MROUND takes no TRUE or FALSE']],
    ['=MROUND(2,FALSE)', ['#VALUE!', 'MROUND takes no TRUE or FALSE']],
    ['=RANDBETWEEN(1.2,1.8)', ['#NUM!', 'RANDBETWEEN: the bottom is above the top']],
    ['=SIN("x")', ['#VALUE!', 'that is not a number']],
    ['=COS(1/0)', ['#DIV/0!', 'division by zero']],
  ]);
});

test('results of the edge cases', () => {
  check({ A1: 'x', A2: 'y', B1: '4', B2: 'text' }, [
    ['=FACT(5.9)', 120], ['=EVEN(-1)', -2], ['=ODD(0)', 1], ['=ODD(2)', 3], ['=ODD(-2.5)', -3],
    ['=LOG(8,2)', 3], ['=ATAN2(1,1)', Math.PI / 4], ['=COMBIN(5,2)', 10], ['=PERMUT(5,0)', 1],
    ['=GCD(12,18.9)', 6], ['=LCM(4,0,6)', 0], ['=LCM(4,6)', 12], ['=GCD(A1:A2)', ['#VALUE!', 'GCD wants numbers, not text or TRUE or FALSE']],
    ['=LCM(A1:A2)', ['#VALUE!', 'LCM wants numbers, not text or TRUE or FALSE']], ['=GCD("12",8)', 4], ['=GCD(TRUE,2)', ['#VALUE!', 'GCD wants numbers, not text or TRUE or FALSE']],
    ['=GCD({12,18},30)', 6], ['=GCD(-4,6)', ['#NUM!', 'GCD wants numbers from 0']], ['=LCM(B1,C9)', 4],
    ['=MROUND(10,3)', 9], ['=MROUND(-5,-2)', -6], ['=MROUND(0,-2)', 0], ['=MROUND(3,0)', 0],
    ['=CEILING.MATH(-4.5)', -4], ['=CEILING.MATH(-4.5,1,1)', -5], ['=FLOOR.MATH(-4.5)', -5],
    ['=FLOOR.MATH(-4.5,1,1)', -4], ['=CEILING.MATH(4.5,0)', 0], ['=FLOOR.MATH(4.5,-2)', 4],
    ['=RANDBETWEEN(1.2,2.8)', 2], ['=PRODUCT(A1:A2)', 0], ['=PRODUCT(B1:B2,2)', 8], ['=SUMSQ(B1:B2,3)', 25],
    ['=SUMSQ(A1:A2)', 0], ['=PI()', Math.PI],
    // A reference written as an argument is a list of one cell: its text is left out,
    // except by GCD and LCM, which take no text.
    ['=PRODUCT(B1,B2)', 4], ['=GCD(B1,B2,6)', ['#VALUE!', 'GCD wants numbers, not text or TRUE or FALSE']],
  ]);
});

test('CEILING.MATH and FLOOR.MATH round the quotient to 15 digits first', () => {
  // 7.1 / 0.1 is 70.99999999999999 in binary; Excel floors 71.
  check({}, [
    ['=FLOOR.MATH(7.1,0.1)', 71 * 0.1], ['=CEILING.MATH(6.3,0.1)', 63 * 0.1], ['=FLOOR.MATH(-7.1,0.1)', -71 * 0.1],
    ['=CEILING.MATH(-7.1,0.1,1)', -71 * 0.1], ['=FLOOR.MATH(0.3,0.1)', 3 * 0.1], ['=CEILING.MATH(7.1000001,0.1)', 72 * 0.1],
  ]);
});

test('arguments far outside the domain answer at once', () => {
  const b = new Book();
  for (let r = 1; r <= 50; r++) b.set('A' + r, String(r));
  const rows = [
    ['=FACT(1E+308)', '#NUM!'], ['=FACT(-1E+308)', '#NUM!'], ['=FACT("NaN")', '#VALUE!'],
    ['=COMBIN(1E+308,5E+307)', '#NUM!'], ['=COMBIN(1E+15,5E+14)', '#NUM!'], ['=PERMUT(1E+308,1E+308)', '#NUM!'],
    ['=PERMUT(1E+15,5E+14)', '#NUM!'], ['=GCD(1E+308)', '#NUM!'], ['=GCD(2^53,4)', '#NUM!'], ['=GCD(2^53-2,4)', 2],
    ['=LCM(1E+308)', '#NUM!'], ['=LCM(2^52,3)', '#NUM!'], ['=LCM(2^52,2)', 2 ** 52], ['=MROUND(1E+308,1E-308)', '#NUM!'],
    ['=MROUND(1E+308,-1E+308)', '#NUM!'], ['=SIN(1E+308)', '#NUM!'], ['=COS(-1E+308)', '#NUM!'], ['=TAN(1E+308)', '#NUM!'],
    ['=SIN(134217727)', Math.sin(134217727)], ['=COSH(1E+308)', '#NUM!'], ['=DEGREES(1E+308)', '#NUM!'],
    ['=COMBIN("NaN",2)', '#VALUE!'], ['=FACT(A:A)', '#VALUE!'], ['=SIN(A:A)', '#VALUE!'], ['=GCD(A:A)', 1],
    ['=LCM(A1:A10)', 2520], ['=SUM(FACT(A1:A5))', 153],
  ];
  const t0 = cpuMs();
  const got = rows.map(([f], i) => { b.set('H' + (i + 1), f); return [f, b.v('H' + (i + 1))]; });
  assert.deepEqual(got, rows);
  assert.ok(cpuMs() - t0 < 20000);
  // RANDBETWEEN over the whole span of doubles gives a finite whole number inside it.
  for (let i = 0; i < 20; i++) {
    b.set('J1', '=RANDBETWEEN(-1E+308,1E+308)' + '+0'.repeat(i % 2));
    const x = b.v('J1');
    assert.ok(Number.isFinite(x) && Math.floor(x) === x, String(x));
  }
  b.set('J2', '=RANDBETWEEN(-3,3)');
  for (let i = 0; i < 50; i++) { b.set('J3', String(i)); b.set('J2', '=RANDBETWEEN(-3,3)+0*J3'); const x = b.v('J2'); assert.ok(x >= -3 && x <= 3 && Math.floor(x) === x); }
});

test('element-wise rows answer a block position by position', () => {
  check({ A1: '1', A2: '4', A3: 'x' }, [
    ['=SUM(LN(A1:A2))', Math.log(4)], ['=SUM(LOG(A1:A2,2))', 2], ['=SUM(MROUND(A1:A2,3))', 3],
    ['=SUM(QUOTIENT(A1:A2,2))', 2], ['=SUM(CEILING.MATH(A1:A2,3))', 9], ['=SUM(ATAN2(A1:A2,0))', 0],
    ['=INDEX(LN(A1:A3),3)', ['#VALUE!', 'that is not a number']],
  ]);
});
