'use strict';
// Securities with regular coupons, discount securities, Treasury bills and
// securities with an odd first or last period: the peers' values for the
// case table (tests/fixtures/functions/security-cases.json, made by
// make-finance-cases.js beside it; Gnumeric is the reference for the odd
// periods, which LibreOffice does not compute for an odd first period), the
// edge cases with their messages in reading order, and the yields of the
// prices given back.
const test = require('node:test');
const assert = require('node:assert/strict');
const { cpuMs } = require('./helpers/cpu-clock.js');
const { differences } = require('../fixtures/functions/peer-rows.js');
const { Book, plain } = require('../fixtures/engine/book.js');
const fixture = require('../fixtures/functions/security-cases.json');

const F = globalThis.SheetFunctions;

function results(rows) {
  const b = new Book();
  return rows.map((r, i) => {
    const at = 'Z' + (i + 1);
    b.set(at, r[0]);
    const v = b.value(at);
    return r.length > 2 ? [r[0], v.code, v.message] : [r[0], plain(v)];
  });
}
function random(seed) {
  let s = seed >>> 0;
  return () => { s = (s * 1664525 + 1013904223) >>> 0; return s / 4294967296; };
}
const D = (y, m, d) => 'DATE(' + y + ',' + m + ',' + d + ')';

test('the security functions agree with LibreOffice and Gnumeric, or differ where the fixture says why', () => {
  assert.deepEqual(differences(fixture), []);
});

test('the edge cases of the securities', () => {
  const b = new Book();
  const value = (src) => { b.set('A1', src); return plain(b.value('A1')); };
  // one coupon left: the closed form
  const s = D(2008, 2, 15), m = D(2008, 7, 15);
  const A = 0, E = 180, DSC = 150; // 30/360: 15 January to 15 February is 30 days
  const c = 100 * 0.06 / 2;
  assert.ok(Math.abs(value('=PRICE(' + s + ',' + m + ',0.06,0.05,100,2,0)') - ((100 + c) / (1 + (DSC / E) * 0.05 / 2) - c * (A + 30) / E)) < 1e-9);
  // MDURATION is DURATION over 1 + yld/frequency
  const args = D(2008, 1, 1) + ',' + D(2016, 1, 1) + ',0.08,0.09,2,1';
  assert.ok(Math.abs(value('=MDURATION(' + args + ')') - value('=DURATION(' + args + ')') / 1.045) < 1e-12);
  // a zero-coupon security lasts its time to maturity on the coupon grid
  assert.ok(Math.abs(value('=DURATION(' + D(2008, 1, 1) + ',' + D(2016, 1, 1) + ',0,0.09,2,0)') - 8) < 1e-12);
  // a bill of a year over a leap day, 366 days, and its year of 366, as
  // Excel saves them; a date may be a day number written as text
  const leapYear = D(2024, 1, 30) + ',' + D(2025, 1, 30);
  assert.ok(Math.abs(value('=TBILLPRICE(' + leapYear + ',0.5)') - 49.16666666666667) < 1e-12);
  assert.ok(Math.abs(value('=TBILLEQ(' + leapYear + ',0.5)') - 0.8522961312491701) < 1e-15);
  assert.ok(Math.abs(value('=TBILLYIELD(' + leapYear + ',3000)') - -0.9508196721311475) < 1e-15);
  assert.equal(value('=TBILLPRICE("45366","45731","0.5")'), 100 * (1 - 0.5 * 365 / 360));
  // TBILLEQ takes the quadratic from 183 days
  const short = value('=TBILLEQ(' + D(2008, 3, 31) + ',' + D(2008, 9, 29) + ',0.0914)');
  assert.ok(Math.abs(short - 365 * 0.0914 / (360 - 0.0914 * 182)) < 1e-15);
  assert.notEqual(value('=TBILLEQ(' + D(2008, 3, 31) + ',' + D(2008, 9, 30) + ',0.0914)'), 365 * 0.0914 / (360 - 0.0914 * 183));
  // ACCRINT with calc_method FALSE after the first interest date accrues
  // from the start of the period ending there, as Excel's saved results have it
  const fromFirst = value('=ACCRINT(' + D(2008, 3, 1) + ',' + D(2008, 9, 1) + ',' + D(2009, 5, 1) + ',0.1,1000,2,0,FALSE)');
  assert.ok(Math.abs(fromFirst - 1000 * 0.1 * 420 / 360) < 1e-9);
  // an issue two and a half periods before the first coupon: the first
  // coupon pays 2.5 coupons, and at a yield of 0 the price is what is still
  // to come (that, three more coupons and the redemption) less the day accrued
  const longFirst = value('=ODDFPRICE(' + [D(2007, 6, 2), D(2010, 3, 1), D(2007, 6, 1), D(2008, 9, 1), 0.06, 0, 100, 2, 0].join(',') + ')');
  assert.ok(Math.abs(longFirst - (100 + 3 * 2.5 + 3 * 3 - 3 / 180)) < 1e-9);
});

test('ACCRINT period by period as Excel saves it', () => {
  // Serials as written in cells; [formula, Excel's value, what the case shows]
  const rows = [
    ['=ACCRINT(44166,44531,44256,0.075,100,2,0,TRUE)', 1.875, 'a whole period, then a negative part before the period start'],
    ['=ACCRINT(44166,44531,44256,0.075,100,2,0,FALSE)', -1.875, 'calc_method FALSE leaves out whole periods'],
    ['=ACCRINT(44191,44531,44256,0.025,5000,2,0,FALSE)', 22.569444444444446, 'but keeps the part of the period issue falls in'],
    ['=ACCRINT(44191,44531,44440,0.075,100,2,0,FALSE)', 5.104166666666667, 'that part counted from its period start'],
    ['=ACCRINT(44348,44531,44621,0.025,5000,2,0,FALSE)', 93.75, 'FALSE past the first interest date'],
    ['=ACCRINT(44348,44531,44621,0.025,5000,2,1,TRUE)', 93.23770491803279, 'basis 1: the length of the period ending at the first interest date'],
    ['=ACCRINT(43890,44074,43952,0.05,1000,2,4,TRUE)', 8.61111111111111, 'basis 4 from the end of February'],
    ['=ACCRINT(44804,45351,45047,0.075,100,2,0,FALSE)', -2.4791666666666665, 'a month-end schedule through February'],
    ['=ACCRINT(43845,44166,43922,0.05,1000,4,0,FALSE)', -14.444444444444446, 'quarterly, settlement three periods before'],
    ['=ACCRINT(43831,44013,44197,0.025,5000,2,2,TRUE)', 126.38888888888889, 'settlement on a coupon date closes no period'],
  ];
  const got = results(rows.map((r) => [r[0]]));
  const off = rows.filter((r, i) => !(Math.abs(got[i][1] - r[1]) <= 1e-12 * Math.abs(r[1]))).map((r, i) => r[0] + ' (' + r[2] + ')');
  assert.deepEqual(off, []);
});

test('the securities refuse in their reading order, with their messages', () => {
  const s = D(2008, 2, 15), m = D(2017, 11, 15);
  const rows = [
    ['=PRICE(' + s + ',' + m + ',0.0575,0.065,100,3)', '#NUM!', 'the frequency is 1, 2 or 4'],
    ['=PRICE(' + s + ',' + m + ',0.0575,0.065,100,3,5)', '#NUM!', 'the basis is 0 to 4'],
    ['=PRICE(' + s + ',' + m + ',"x",0.065,100,3,5)', '#NUM!', 'the basis is 0 to 4'],
    ['=PRICE(' + s + ',' + m + ',"x",0.065,100,3)', '#VALUE!', 'that is not a number'],
    ['=PRICE(' + s + ',' + s + ',0.0575,0.065,100,2)', '#NUM!', 'settlement is before maturity'],
    ['=PRICE(' + s + ',' + m + ',0.0575,-0.1,100,2)', '#NUM!', 'the rate, yield or redemption is out of range'],
    ['=PRICE(' + s + ',' + m + ',0.0575,0.065,0,2)', '#NUM!', 'the rate, yield or redemption is out of range'],
    ['=YIELD(' + s + ',' + m + ',0.0575,0,100,2)', '#NUM!', 'the rate, price or redemption is out of range'],
    ['=YIELD(' + s + ',' + m + ',0.0575,1E+300,100,2)', '#NUM!', 'no yield gives that price'],
    ['=DURATION(' + s + ',' + m + ',-0.01,0.065,2)', '#NUM!', 'a value is out of range'],
    ['=DURATION(' + s + ',' + m + ',0.01,0.065,3)', '#NUM!', 'the frequency is 1, 2 or 4'],
    ['=MDURATION(' + m + ',' + s + ',0.01,0.065,2)', '#NUM!', 'a value is out of range'],
    ['=DISC(' + s + ',' + m + ',0,100)', '#NUM!', 'a value is out of range'],
    ['=DISC("2008-02-30",' + m + ',0,100)', '#VALUE!', 'that is not a date'],
    ['=INTRATE(' + m + ',' + s + ',100,110)', '#NUM!', 'a value is out of range'],
    ['=RECEIVED(' + s + ',' + m + ',100,0)', '#NUM!', 'a value is out of range'],
    ['=PRICEDISC(' + s + ',' + m + ',0,100)', '#NUM!', 'a value is out of range'],
    ['=YIELDDISC(' + s + ',' + m + ',95,100,5)', '#NUM!', 'the basis is 0 to 4'],
    ['=PRICEMAT(' + s + ',' + m + ',' + m + ',0.05,0.05)', '#NUM!', 'a value is out of range'], // issued after settlement
    ['=YIELDMAT(' + s + ',' + m + ',' + s + ',0.05,0)', '#NUM!', 'a value is out of range'],
    ['=ACCRINTM(' + s + ',' + s + ',0.05,100)', '#NUM!', 'a value is out of range'],
    ['=TBILLPRICE(' + D(2024, 1, 1) + ',' + D(2025, 1, 2) + ',0.05)', '#NUM!', 'a value is out of range'], // past a year
    ['=TBILLPRICE(TRUE,' + D(2025, 1, 2) + ',0.05)', '#VALUE!', 'that is not a number'],
    ['=TBILLEQ(' + D(2024, 1, 1) + ',' + D(2024, 6, 1) + ',TRUE)', '#VALUE!', 'that is not a number'],
    ['=TBILLPRICE(' + D(2024, 1, 1) + ',' + D(2024, 12, 31) + ',3)', '#NUM!', 'a value is out of range'], // a price below 0
    ['=TBILLYIELD(' + D(2024, 1, 1) + ',' + D(2024, 1, 1) + ',99)', '#NUM!', 'a value is out of range'],
    ['=TBILLEQ(' + D(2024, 1, 1) + ',' + D(2024, 3, 1) + ',0)', '#NUM!', 'a value is out of range'],
    ['=ACCRINT(' + s + ',' + m + ',' + m + ',0.05,100,3)', '#NUM!', 'a value is out of range'],
    ['=ACCRINT(' + s + ',' + m + ',' + m + ',0.05,100,2,5)', '#NUM!', 'a value is out of range'],
    ['=ACCRINT(' + s + ',' + m + ',' + m + ',"x",100,3,5)', '#VALUE!', 'that is not a number'],
    ['=ACCRINT(' + m + ',' + m + ',' + s + ',0.05,100,2)', '#NUM!', 'a value is out of range'],
    ['=ODDFPRICE(' + [D(2008, 11, 11), D(2021, 3, 1), D(2008, 10, 15), D(2008, 11, 11), 0.0785, 0.0625, 100, 2].join(',') + ')', '#NUM!', 'a value is out of range'],
    ['=ODDFPRICE(' + [D(2008, 11, 11), D(2021, 3, 1), D(2008, 11, 11), D(2009, 3, 1), 0.0785, 0.0625, 100, 2].join(',') + ')', '#NUM!', 'a value is out of range'],
    ['=ODDFYIELD(' + [D(2008, 11, 11), D(2021, 3, 1), D(2008, 10, 15), D(2009, 3, 1), 0.0785, 1E+30, 100, 2].join(',') + ')', '#NUM!', 'no yield gives that price'],
    ['=ODDLPRICE(' + [D(2008, 2, 7), D(2008, 6, 15), D(2008, 2, 7), 0.0375, 0.0405, 100, 2].join(',') + ')', '#NUM!', 'a value is out of range'],
    ['=ODDLYIELD(' + [D(2008, 4, 20), D(2008, 6, 15), D(2007, 12, 24), 0.0375, 99.875, 100, 12].join(',') + ')', '#NUM!', 'the frequency is 1, 2 or 4'],
    ['=ODDLYIELD(' + [D(2008, 4, 20), D(2008, 6, 15), D(2007, 12, 24), 0.0375, 99.875, 100, 12, 7].join(',') + ')', '#NUM!', 'the basis is 0 to 4'],
  ];
  assert.deepEqual(results(rows), rows);
  for (const name of ['PRICE', 'YIELD', 'ACCRINT', 'ODDFPRICE', 'XIRR', 'VDB', 'CUMIPMT', 'NPV']) {
    const e = F.lookup(name);
    assert.deepEqual([!!e.each, !!e.refs, !!e.impure, !!e.special], [false, false, false, false], name);
  }
});

test('the yield of a price comes back: YIELD of PRICE, ODDFYIELD of ODDFPRICE, ODDLYIELD of ODDLPRICE', () => {
  const next = random(5);
  const b = new Book();
  const off = [];
  const day = (n) => { const d = new Date(Date.UTC(2000, 0, 1) + n * 86400000); return D(d.getUTCFullYear(), d.getUTCMonth() + 1, d.getUTCDate()); };
  const back = (price, solve, yld, tolerance) => {
    b.set('A1', price);
    b.set('A2', solve.replace('{price}', 'A1'));
    const got = b.value('A2');
    if (got.type !== 'number' || !(Math.abs(got.n - yld) <= tolerance)) off.push(solve + ' from ' + price + ': ' + (got.n === undefined ? got.code : got.n) + ', not ' + yld);
  };
  for (let k = 0; k < 40; k++) {
    const frequency = [1, 2, 4][Math.floor(next() * 3)], basis = Math.floor(next() * 5);
    const rate = Math.round(next() * 100) / 1000, yld = Math.round(next() * 150) / 1000;
    const settle = Math.floor(next() * 3000), years = 1 + Math.floor(next() * 30);
    const s = day(settle), m = day(settle + years * 365 + Math.floor(next() * 300));
    const tail = ',100,' + frequency + ',' + basis + ')';
    back('=PRICE(' + s + ',' + m + ',' + rate + ',' + yld + tail, '=YIELD(' + s + ',' + m + ',' + rate + ',{price}' + tail, yld, 1e-9);
    // an odd first period: issued some days before settlement, first coupon a few months on
    const issue = day(settle - 1 - Math.floor(next() * 200)), first = day(settle + 1 + Math.floor(next() * 300));
    const odd = [s, m, issue, first, rate].join(',');
    back('=ODDFPRICE(' + odd + ',' + yld + tail, '=ODDFYIELD(' + odd + ',{price}' + tail, yld, 1e-9);
    // an odd last period: the last interest date before settlement
    const last = day(settle - 1 - Math.floor(next() * 100)), end = day(settle + 1 + Math.floor(next() * 150));
    const oddLast = [s, end, last, rate].join(',');
    back('=ODDLPRICE(' + oddLast + ',' + yld + tail, '=ODDLYIELD(' + oddLast + ',{price}' + tail, yld, 1e-12);
  }
  assert.deepEqual(off, []);
});

test('the coupon walks stop at their bounds: dates a thousand years apart answer at once', () => {
  const b = new Book();
  const started = cpuMs();
  b.set('A1', '=PRICE(' + D(2000, 1, 1) + ',' + D(3990, 1, 1) + ',0.05,0.05,100,4)');
  b.set('A2', '=ACCRINT(' + D(1000, 1, 1) + ',' + D(3000, 1, 1) + ',' + D(3500, 1, 1) + ',0.05,100,4)');
  b.set('A3', '=ODDLPRICE(' + D(2000, 1, 2) + ',' + D(3990, 1, 1) + ',' + D(2000, 1, 1) + ',0.05,0.05,100,4)');
  for (const at of ['A1', 'A2', 'A3']) assert.equal(b.value(at).type, 'number', at);
  assert.ok(cpuMs() - started < 2000);
});

test('every row of the financial module answers a value over hostile arguments', () => {
  const b = new Book();
  b.set('A1', '1E+308');
  b.set('A2', 'NaN');
  b.set('A3', '=1/0');
  b.set('B1', 'x');
  const hostile = ['1E+308', '-1E+308', 'A2', '"NaN"', '', 'A3', '#N/A', 'A:A', '1:1', '{1,2;3,4}', 'A1:B3', '1E+9', '-1E+300', 'TRUE', '0', '-1'];
  const names = ('PRICE YIELD DURATION MDURATION DISC INTRATE RECEIVED PRICEDISC YIELDDISC PRICEMAT YIELDMAT ACCRINTM ' +
    'TBILLPRICE TBILLYIELD TBILLEQ ACCRINT ODDFPRICE ODDFYIELD ODDLPRICE ODDLYIELD SYD DB DDB VDB AMORLINC AMORDEGRC ' +
    'CUMIPMT CUMPRINC ISPMT EFFECT NOMINAL RRI PDURATION DOLLARDE DOLLARFR FVSCHEDULE MIRR XNPV XIRR').split(' ');
  const thrown = [];
  let row = 1;
  for (const name of names) {
    const e = F.lookup(name);
    for (let n = e.min; n <= e.max; n++) {
      for (const h of hostile) {
        const args = [];
        for (let i = 0; i < n; i++) args.push(i % 2 === 0 ? h : hostile[(hostile.indexOf(h) + i) % hostile.length]);
        const src = '=' + name + '(' + args.join(',') + ')';
        const at = 'D' + row++;
        b.set(at, src);
        const v = b.value(at);
        if (!v || (v.type === 'error' && v.code === '#ERROR!') || (v.type === 'number' && !isFinite(v.n))) thrown.push(src + ' -> ' + (v && (v.message || v.n)));
      }
    }
  }
  assert.deepEqual(thrown, []);
});
