'use strict';
// Loans, cash flows, loan sums and rates: the peers' values for the case
// table (tests/fixtures/functions/loan-cases.json, made by
// make-finance-cases.js beside it), the edge cases with their messages,
// the roots of RATE, IRR and XIRR judged by their residual (several roots
// may exist, so the root itself is not compared), and the loan sums in
// closed form against the walk one period at a time.
const test = require('node:test');
const assert = require('node:assert/strict');
const { cpuMs } = require('./helpers/cpu-clock.js');
const { differences } = require('../fixtures/functions/peer-rows.js');
const { Book, plain } = require('../fixtures/engine/book.js');
const fixture = require('../fixtures/functions/loan-cases.json');

const SV = globalThis.SheetValues;

function results(rows, b = new Book()) {
  return rows.map((r, i) => {
    const at = 'Z' + (i + 1);
    b.set(at, r[0]);
    const v = b.value(at);
    return r.length > 2 ? [r[0], v.code, v.message] : [r[0], plain(v)];
  });
}
function near(rows) {
  const b = new Book();
  // A1:A3 flows with a text among them, B1:B3 a schedule with an empty
  // cell, C1:C5 flows with a text and an empty cell.
  for (const [at, x] of [['A1', '100'], ['A2', 'x'], ['A3', '200'], ['B1', '0.1'], ['B3', '0.2'],
    ['C1', '-100'], ['C2', 'x'], ['C3', '60'], ['C5', '60']]) b.set(at, x);
  return rows.filter((r, i) => {
    const at = 'Z' + (i + 1);
    b.set(at, r[0]);
    const v = b.value(at);
    return !(v.type === 'number' && Math.abs(v.n - r[1]) <= (r[2] || 1e-9) * Math.max(1, Math.abs(r[1])));
  }).map((r) => r[0]);
}
// A small fixed random sequence, so that a failure can be run again.
function random(seed) {
  let s = seed >>> 0;
  return () => { s = (s * 1664525 + 1013904223) >>> 0; return s / 4294967296; };
}

test('the loan and cash-flow functions agree with LibreOffice and Gnumeric, or differ where the fixture says why', () => {
  assert.deepEqual(differences(fixture), []);
});

test('the edge cases of the loan functions', () => {
  assert.deepEqual(near([
    ['=PMT(0,12,1200)', -100],
    ['=FV(0.05,10,-100)', 1257.789253554884],
    ['=PV(0.05,10,-100)', 772.1734929184818],
    ['=PMT(0.01,12,1000,0,2)', -87.96909770132838], // any type but 0 is 1
    ['=PMT(0.01,12,1000,0,1)', -87.96909770132838],
    ['=NPER(0.01,-100,1000)', 10.588644459423229],
    ['=IPMT(0.01,1,12,1000,0,1)', 0],
    // a period past the last whole one, up to the one after it, as Excel saves it
    ['=IPMT(0.1,3.9,3,8000,10,1)', -26.866364667656377],
    ['=IPMT(0.1,3.9,3,8000)', -30.51485756246893],
    ['=PPMT(0.1,3.9,3,8000,10,1)', -2900.351432640776],
    ['=PPMT(0.1,3.9,3,8000)', -3186.4035714405527],
    ['=RATE(12,-100,1000)', 0.02922854076913403],
    ['=IRR({-100,60,60})', 0.13066238629180754],
    ['=NPV(0.1,A1:A3)', 100 / 1.1 + 200 / 1.21],
    ['=CUMPRINC(0.01,36,5000,1,36,0)', -5000],
    ['=CUMPRINC(0.01,36,5000,1,36,1)', -5000],
    ['=CUMIPMT(0.01,36,5000,1,1,1)', 0],
    ['=EFFECT(0.05,4.9)', Math.pow(1 + 0.05 / 4, 4) - 1], // 4 compounding periods
    ['=DOLLARDE(1.02,16)', 1.125],
    ['=DOLLARFR(1.125,16)', 1.02],
    ['=DOLLARDE(-1.02,16)', -1.125],
    ['=DOLLARDE(1.7,1)', 1.7],
    ['=FVSCHEDULE(100,B1:B4)', 100 * 1.1 * 1.2],
    ['=MIRR(C1:C5,0.1,0.1)', Math.pow((60 * 1.1 + 60) / 100, 1 / 2) - 1], // the text does not take a position
    ['=XIRR({-1000,1100},{"2020-01-01","2021-01-01"})', Math.pow(1.1, 365 / 366) - 1],
  ]), []);
});

test('the loan functions refuse in order, with their messages', () => {
  const b = new Book();
  b.set('A1', '100');
  b.set('A2', 'x');
  b.set('A3', '200');
  b.set('A4', '-1');
  b.set('A5', '=1/0');
  b.set('A6', '2');
  b.set('A7', '0.1');
  b.set('C1', '-1');
  b.set('C3', '2');
  const rows = [
    ['=PMT(0.01,0,1000)', '#NUM!', 'PMT has no answer for these numbers'],
    ['=PMT("x",0,1000)', '#VALUE!', 'that is not a number'],
    ['=PMT(1/0,0,1000)', '#DIV/0!', 'division by zero'],
    ['=NPER(0,0,1000)', '#NUM!', 'NPER has no answer for these numbers'],
    ['=NPER(0.1,-100,1000)', '#NUM!', 'NPER has no answer for these numbers'], // the interest is more than the payment
    ['=IPMT(0.01,0,12,1000)', '#NUM!', 'IPMT has no answer for these numbers'],
    ['=IPMT(0.01,13,12,1000)', '#NUM!', 'IPMT has no answer for these numbers'],
    ['=PPMT(0.01,13,12,1000)', '#NUM!', 'PPMT has no answer for these numbers'],
    ['=IPMT(0.01,0.99,12,1000)', '#NUM!', 'IPMT has no answer for these numbers'],
    ['=RATE(12,100,1000)', '#NUM!', 'RATE has no answer for these numbers'], // the flows never change sign
    // Excel's saved results divide by zero here.
    ['=SLN(1000,100,0)', '#DIV/0!', 'SLN over a life of 0'],
    ['=FV(-1,-2,1)', '#DIV/0!', 'FV at a rate of -100%'], ['=PMT(-1,12,1000)', '#NUM!', 'PMT wants a rate above -100%'],
    ['=PV(-1.5,12,-100)', '#NUM!', 'PV wants a rate above -100%'], ['=NPER(-2,-100,1000)', '#NUM!', 'NPER wants a rate above -100%'],
    ['=IPMT(-1,1,12,1000)', '#NUM!', 'IPMT wants a rate above -100%'], ['=PPMT(-1,1,12,1000)', '#NUM!', 'PPMT wants a rate above -100%'],
    ['=NPV(-1,100)', '#DIV/0!', 'NPV at a rate of -100%'],
    ['=NPV("x",100)', '#VALUE!', 'that is not a number'],
    ['=NPV(0.1,100,1/0)', '#DIV/0!', 'division by zero'],
    ['=IRR({100,50})', '#NUM!', 'IRR needs a positive and a negative cash flow'],
    ['=IRR(A1:A3)', '#NUM!', 'IRR needs a positive and a negative cash flow'],
    ['=IRR({-1,1},"x")', '#VALUE!', 'that is not a number'],
    ['=CUMIPMT(0.01,36,5000,1,37,0)', '#NUM!', 'a value is out of range'],
    ['=CUMIPMT(0.01,36,5000,1,12,0.5)', '#NUM!', 'a value is out of range'],
    ['=CUMIPMT(0.01,36,5000,0,12,0)', '#NUM!', 'a value is out of range'],
    ['=CUMIPMT(0,36,5000,1,12,0)', '#NUM!', 'a value is out of range'],
    ['=CUMIPMT(0.01,36,5000,1,12,)', '#NUM!', 'a value is out of range'], // an empty type is no type
    ['=ISPMT(0.1,1,0,1000)', '#DIV/0!', 'no periods'],
    ['=EFFECT(0.05,0.9)', '#NUM!', 'a value is out of range'],
    ['=EFFECT(,4)', '#NUM!', 'the result is out of range'], // an empty rate is no number
    ['=RRI(0,100,200)', '#NUM!', 'a value is out of range'],
    ['=RRI(10,100,)', '#NUM!', 'the result is out of range'], // an empty fv is no number
    ['=PDURATION(0.1,-1,2)', '#NUM!', 'a value is out of range'],
    ['=DOLLARDE(1.5,0)', '#DIV/0!', 'the fraction is 0'],
    ['=DOLLARFR(1.5,0.5)', '#DIV/0!', 'the fraction is 0'],
    ['=DOLLARDE(1.5,-1)', '#NUM!', 'the fraction is 1 or more'],
    ['=FVSCHEDULE(100,A1:A3)', '#VALUE!', 'the schedule is numbers'],
    ['=FVSCHEDULE(100,{0.1,"x"})', '#VALUE!', 'the schedule is numbers'],
    ['=MIRR({1,2,3},0.1,0.1)', '#DIV/0!', 'MIRR needs a gain and a cost'],
    ['=MIRR(A4:A6,0.1,0.1)', '#DIV/0!', 'division by zero'],
    ['=XNPV(-1,{-1,2},{1,2})', '#NUM!', 'the rate is above -100%'],
    ['=XNPV(0.1,{-1,2},{1,2,3})', '#NUM!', 'the values and dates are not the same count'],
    // A value that is not a number, as Excel saves them: #NUM!, and #VALUE!
    // from XIRR for a text or a boolean.
    ['=XNPV(0.1,{-1,"x"},{1,2})', '#NUM!', 'the values are numbers'],
    ['=XNPV(0.1,{-1,TRUE},{1,2})', '#NUM!', 'the values are numbers'],
    ['=XIRR({-1,"x",2},{1,2,3})', '#VALUE!', 'the values are numbers'],
    ['=XIRR({-1,TRUE,2},{1,2,3})', '#VALUE!', 'the values are numbers'],
    ['=XIRR(C1:C3,{1,2,3})', '#NUM!', 'the values are numbers'], // an empty cell
    ['=DOLLARDE(TRUE,2)', '#VALUE!', 'that is not a number'],
    ['=DOLLARFR(2,TRUE)', '#VALUE!', 'that is not a number'],
    ['=XNPV(0.1,{-1,2},{1,"x"})', '#VALUE!', 'that is not a date'],
    ['=XNPV(0.1,{-20,8,8},{-100,1,2})', '#NUM!', 'that date is outside the calendar'], // no date below serial 0
    ['=XIRR({-20,8,8},{1,2,2958466})', '#NUM!', 'that date is outside the calendar'],
    ['=XNPV("x",{-1,2},{1,"x"})', '#VALUE!', 'that is not a number'],
    ['=XIRR({-1000,1100},{"2020-01-01","2019-01-01"})', '#NUM!', 'a date comes before the first'],
    ['=XIRR({1000,1100},{"2020-01-01","2021-01-01"})', '#NUM!', 'XIRR needs a gain and a cost'],
    ['=XIRR({-1000,1100},{1,2},"x")', '#VALUE!', 'that is not a number'],
    ['=XIRR({-1000,1100},A1:A2)', '#VALUE!', 'that is not a date'],
  ];
  assert.deepEqual(results(rows, b), rows);
  // text and empty cells among NPV's values are skipped, in a range or a cell written alone
  for (const src of ['=NPV(0.1,A1:A3)', '=NPV(0.1,A1,A2,A3)', '=NPV(A7,A1,A2,A3)']) {
    b.set('Z99', src);
    assert.ok(Math.abs(b.value('Z99').n - (100 / 1.1 + 200 / 1.21)) < 1e-9, src);
  }
  b.set('Z99', '=NPV(0.1,A1,"x")');
  assert.equal(b.value('Z99').code, '#VALUE!');
});

test('RATE, IRR and XIRR answer a rate whose residual is within 1e-9 of the size of the flows, or no rate', () => {
  const next = random(7);
  const b = new Book();
  const bad = [];
  const cell = (src) => { b.set('A1', src); return b.value('A1'); };
  const check = (src, residual) => {
    const v = cell(src);
    if (v.type !== 'number') { bad.push(src + ' -> ' + v.code); return; }
    const r = residual(v.n);
    if (!(Math.abs(r.value) <= 1e-9 * r.size)) bad.push(src + ' -> ' + v.n + ', residual ' + r.value);
  };
  for (let k = 0; k < 60; k++) {
    // a loan made from a known rate, so that a root exists
    const n = 1 + Math.floor(next() * 360), rate = 0.0005 + next() * 0.1, pv = 100 + next() * 1e6, t = next() < 0.5 ? 0 : 1;
    const fv = next() < 0.3 ? -pv * next() : 0;
    const g = Math.pow(1 + rate, n);
    const pmt = -(rate * (fv + pv * g)) / ((1 + rate * t) * (g - 1));
    // the size of the flows as they stand at the rate found: over hundreds
    // of periods they grow far past their face values
    check('=RATE(' + [n, pmt, pv, fv, t].join(',') + ')', (r) => {
      const g = Math.pow(1 + r, n), annuity = r === 0 ? n : (1 + r * t) * (g - 1) / r;
      return {
        value: pv * g + pmt * annuity + fv,
        size: Math.max(Math.abs(pv) + Math.abs(fv) + n * Math.abs(pmt), Math.abs(pv * g) + Math.abs(pmt * annuity) + Math.abs(fv)),
      };
    });
    // an investment: one cost, then gains and the odd loss
    const flows = [-(1000 + next() * 1e5)];
    const count = 2 + Math.floor(next() * 40);
    for (let i = 1; i < count; i++) flows.push((next() < 0.1 ? -1 : 1) * next() * -flows[0] / 4);
    const size = Math.max(...flows.map(Math.abs));
    check('=IRR({' + flows.join(',') + '})', (r) => ({ value: flows.reduce((s, v, i) => s + v / Math.pow(1 + r, i), 0), size }));
    const days = [40000];
    for (let i = 1; i < count; i++) days.push(days[i - 1] + Math.floor(next() * 200));
    check('=XIRR({' + flows.join(',') + '},{' + days.join(',') + '})', (r) => ({
      value: flows.reduce((s, v, i) => s + v / Math.pow(1 + r, (days[i] - days[0]) / 365), 0), size,
    }));
  }
  // a guess far off still ends at a root, through the bisection
  check('=IRR({-100,60,60},-0.99)', (r) => ({ value: -100 + 60 / (1 + r) + 60 / Math.pow(1 + r, 2), size: 100 }));
  check('=XIRR({-100,60,60},{1,366,731},50)', (r) => ({ value: -100 + 60 / Math.pow(1 + r, 1) + 60 / Math.pow(1 + r, 2), size: 100 }));
  // 333 payments at about 6 %: the flows at that rate are some 1e13
  // times their face values, so the residual is judged beside those
  check('=RATE(333,-25454.375490586226,431671.2882671505,0,0)', (r) => {
    const g = Math.pow(1 + r, 333);
    return { value: 431671.2882671505 * g - 25454.375490586226 * (g - 1) / r, size: 431671.2882671505 * g * 2 };
  });
  // 340 payments at about 14.6 %: at the top of the search range the
  // flows overflow, so the range has to come down before it brackets
  check('=RATE(340,-118068.46,810374.28)', (r) => {
    const g = Math.pow(1 + r, 340);
    return { value: 810374.28 * g - 118068.46 * (g - 1) / r, size: 810374.28 * g * 2 };
  });
  assert.deepEqual(bad, []);
});

// The loan sums as the walk over the periods computes them.
function walk(rate, nper, pv, s, e, type) {
  const pmt = pv * rate / ((1 - Math.pow(1 + rate, -nper)) * (1 + rate * type));
  let balance = pv, interest = 0, principal = 0;
  for (let p = 1; p <= e; p++) {
    const i = p === 1 && type === 1 ? 0 : balance * rate;
    balance -= pmt - i;
    if (p >= s) { interest += i; principal += pmt - i; }
  }
  return [-interest, -principal];
}

test('CUMIPMT and CUMPRINC in closed form are the walk over the periods, to rounding, and a long loan answers at once', () => {
  const next = random(11);
  const b = new Book();
  const off = [];
  for (let k = 0; k < 200; k++) {
    // The walk carries the balance forward, multiplying its rounding by
    // 1 + rate each period, so it is a fair reference only while
    // (1 + rate)^nper stays modest (here below e^10).
    const nper = 1 + Math.floor(next() * 1000), rate = 1e-4 + next() * Math.min(0.05, 10 / nper), pv = 1 + next() * 1e6;
    const s = 1 + Math.floor(next() * nper), e = s + Math.floor(next() * (nper - s + 1)), type = next() < 0.5 ? 0 : 1;
    const want = walk(rate, nper, pv, s, e, type);
    const args = [rate, nper, pv, s, e, type].join(',');
    b.set('A1', '=CUMIPMT(' + args + ')');
    b.set('A2', '=CUMPRINC(' + args + ')');
    const got = [b.value('A1').n, b.value('A2').n];
    const scale = pv + Math.abs(want[0]);
    if (!(Math.abs(got[0] - want[0]) <= 1e-9 * scale && Math.abs(got[1] - want[1]) <= 1e-9 * scale)) off.push(args + ': ' + got + ' / ' + want);
  }
  assert.deepEqual(off, []);
  const started = cpuMs();
  b.set('A3', '=CUMPRINC(1E-9,1E12,1000,1,1E12,0)');
  assert.ok(Math.abs(b.value('A3').n + 1000) < 1e-6);
  b.set('A4', '=CUMIPMT(0.001,1E12,1000,5E11,1E12,1)');
  assert.equal(b.value('A4').type, 'number');
  assert.ok(cpuMs() - started < 1000);
});
