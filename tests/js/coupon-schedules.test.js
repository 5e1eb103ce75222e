'use strict';
// The coupon schedule of the financial family: the peers' values for the
// case table (tests/fixtures/functions/coupon-cases.json, made by
// make-date-cases.js beside it), the order of the refusals, the month-end
// rule, the cap on the walk, and the schedule found by a guess and a check
// against the walk back from maturity one coupon at a time.
const test = require('node:test');
const assert = require('node:assert/strict');
const { differences } = require('../fixtures/functions/peer-rows.js');
const { Book, plain } = require('../fixtures/engine/book.js');
const fixture = require('../fixtures/functions/coupon-cases.json');

const F = globalThis.SheetFunctions;
const SV = globalThis.SheetValues;
const D = F.helpers.dates;
const day = (y, m, d) => SV.dayOf(y, m, d);

function results(rows) {
  const b = new Book();
  return rows.map((r, i) => {
    const at = 'Z' + (i + 1);
    b.set(at, r[0]);
    const v = b.value(at);
    return r.length > 2 ? [r[0], v.code, v.message] : [r[0], plain(v)];
  });
}

test('the coupon functions agree with LibreOffice and Gnumeric, or differ where the fixture says why', () => {
  assert.deepEqual(differences(fixture), []);
});

test('the edge cases: schedules, counts and day counts', () => {
  const rows = [
    ['=COUPPCD(DATE(2024,3,1),DATE(2024,6,30),2)', day(2023, 12, 31)], // month ends kept
    ['=COUPPCD(DATE(2023,7,1),DATE(2024,6,30),2)', day(2023, 6, 30)],
    ['=COUPPCD(DATE(2024,3,1),DATE(2024,6,29),2)', day(2023, 12, 29)],
    ['=COUPNCD(DATE(2024,3,1),DATE(2024,8,31),4)', day(2024, 5, 31)],
    ['=COUPPCD(DATE(2024,3,1),DATE(2025,2,28),4)', day(2024, 2, 29)], // 28 February is a month end
    ['=COUPPCD(DATE(2024,3,1),DATE(2024,5,29),4)', day(2024, 2, 29)],
    ['=COUPNUM(DATE(2024,6,29),DATE(2024,6,30),2)', 1],
    ['=COUPPCD(DATE(2023,12,31),DATE(2024,6,30),2)', day(2023, 12, 31)], // on a coupon date
    ['=COUPNCD(DATE(2023,12,31),DATE(2024,6,30),2)', day(2024, 6, 30)],
    ['=COUPDAYBS(DATE(2023,12,31),DATE(2024,6,30),2,1)', 0],
    ['=COUPDAYS(DATE(2024,1,15),DATE(2024,7,15),2,1)', 182],
    ['=COUPDAYS(DATE(2024,1,15),DATE(2024,7,15),2,0)', 180],
    ['=COUPDAYS(DATE(2024,1,15),DATE(2024,7,15),4,3)', 91.25],
    ['=COUPDAYS(DATE(2024,1,15),DATE(2024,7,15),4,2)', 90],
    ['=COUPDAYSNC(DATE(2024,3,1),DATE(2030,8,31),2,0)', 179],
    ['=COUPDAYSNC(DATE(2024,3,1),DATE(2030,8,31),2,1)', 183],
    ['=COUPDAYBS(45000.7,DATE(2100,8,31),2,1)', 45000 - day(2023, 2, 28)], // settlement floored
    ['=COUPDAYBS(DATE(2024,3,1),DATE(2030,8,31),2,4.9)', 2], // the basis truncated
    ['=COUPNUM(DATE(2024,3,1),DATE(2054,3,1),2.9)', 60], // the frequency truncated
    ['=COUPNUM(DATE(2024,3,1),DATE(2054,3,1),2,)', 60], // a basis left out is 0
    ['=COUPNUM("2024-03-01","2030-08-31",2)', 13],
    ['=COUPNUM(TRUE,2,1)', 1], // TRUE is day 1
  ];
  assert.deepEqual(results(rows), rows);
});

test('refusals come in order: the dates, the basis, the frequency, then the order of the dates', () => {
  const rows = [
    ['=COUPPCD("2024-02-30",DATE(2030,8,31),2)', '#VALUE!', 'that is not a date'],
    ['=COUPPCD("45000",DATE(2030,8,31),2)', '#VALUE!', 'that is not a date'],
    ['=COUPPCD(1,"x",2)', '#VALUE!', 'that is not a date'],
    ['=COUPPCD(1/0,"x",2)', '#DIV/0!', 'division by zero'],
    ['=COUPPCD(1,1E+9,2)', '#NUM!', 'that date is outside the calendar'],
    ['=COUPPCD(DATE(2024,3,1),DATE(2030,8,31),3)', '#NUM!', 'the frequency is 1, 2 or 4'],
    ['=COUPPCD(DATE(2024,3,1),DATE(2030,8,31),3,5)', '#NUM!', 'the basis is 0 to 4'],
    ['=COUPPCD(DATE(2024,3,1),DATE(2030,8,31),"x",5)', '#NUM!', 'the basis is 0 to 4'],
    ['=COUPPCD(DATE(2024,3,1),DATE(2030,8,31),"x",1)', '#VALUE!', 'that is not a number'],
    ['=COUPPCD(DATE(2024,3,1),DATE(2030,8,31),2,"x")', '#VALUE!', 'that is not a number'],
    ['=COUPPCD(DATE(2024,3,1),DATE(2024,3,1),3)', '#NUM!', 'the frequency is 1, 2 or 4'],
    ['=COUPPCD(DATE(2024,3,1),DATE(2024,3,1),2)', '#NUM!', 'settlement is before maturity'],
    ['=COUPDAYS(DATE(2024,3,2),DATE(2024,3,1),2,1)', '#NUM!', 'settlement is before maturity'],
    ['=COUPNUM(DATE(2024,3,1),DATE(2024,3,2),-1)', '#NUM!', 'the frequency is 1, 2 or 4'],
  ];
  assert.deepEqual(results(rows), rows);
  const e = F.lookup('COUPDAYS');
  assert.deepEqual([e.min, e.max, !!e.each, !!e.refs, !!e.impure, !!e.special], [3, 4, false, false, false, false]);
});

test('the walk along the schedule stops after 5000 steps', () => {
  const rows = [
    // 1,300 years of quarterly coupons: the schedule ends 5000 steps back.
    ['=COUPNUM(DATE(8699,1,1),DATE(9999,1,1),4)', 5000],
    ['=COUPPCD(DATE(8699,1,1),DATE(9999,1,1),4)', D.addMonths(day(9999, 1, 1), -3 * 5001, false)],
    ['=COUPNCD(DATE(8699,1,1),DATE(9999,1,1),4)', D.addMonths(day(9999, 1, 1), -3 * 5000, false)],
    ['=COUPNUM(DATE(8750,1,1),DATE(9999,1,1),4)', 4996],
  ];
  assert.deepEqual(results(rows), rows);
});

// A generator of the same numbers every run.
function random(seed) {
  let s = seed >>> 0;
  return () => { s = (s * 1664525 + 1013904223) >>> 0; return s / 4294967296; };
}

test('the schedule equals the walk back from maturity one coupon at a time', () => {
  const rnd = random(1250);
  const pcd = F.lookup('COUPPCD').run, ncd = F.lookup('COUPNCD').run, count = F.lookup('COUPNUM').run;
  const ctx = { tick() {} };
  const wrong = [];
  for (let k = 0; k < 5000 && wrong.length < 5; k++) {
    const f = [1, 2, 4][Math.floor(rnd() * 3)];
    // Maturities on month ends and the 28th to 31st are the hard ones.
    const y = 1990 + Math.floor(rnd() * 60), m = 1 + Math.floor(rnd() * 12);
    const last = D.monthLength(y, m);
    const d = rnd() < 0.5 ? last : Math.max(1, last - Math.floor(rnd() * 31));
    const maturity = day(y, m, d);
    const settlement = maturity - 1 - Math.floor(rnd() * (rnd() < 0.1 ? 40 : 12000));
    const eom = D.isMonthEnd(maturity);
    let next = maturity, prev = D.addMonths(maturity, -12 / f, eom), steps = 1, n = 1;
    while (prev > settlement && steps <= 5000) { steps++; next = prev; prev = D.addMonths(maturity, -steps * 12 / f, eom); n++; }
    const args = [SV.num(settlement), SV.num(maturity), SV.num(f)];
    const got = [pcd(args, ctx).n, ncd(args, ctx).n, count(args, ctx).n];
    if (got.join() !== [prev, next, n].join()) wrong.push([settlement, maturity, f, got, [prev, next, n]]);
  }
  assert.deepEqual(wrong, []);
});

test('the day counts and coupon functions answer a value over hostile arguments', () => {
  const b = new Book();
  b.set('A1', '1E+308');
  b.set('A2', '=1/0');
  const hostile = ['1E+308', '-1E+308', '"NaN"', '', 'A2', 'A:A', '{1,2;3,4}', '1E+9', '-1E+300', 'TRUE', '"2024-02-29"', '0.5'];
  const thrown = [];
  let row = 1;
  for (const name of ['DAYS360', 'YEARFRAC', 'TIMEVALUE', 'COUPPCD', 'COUPNCD', 'COUPNUM', 'COUPDAYBS', 'COUPDAYS', 'COUPDAYSNC']) {
    const e = F.lookup(name);
    for (let n = e.min; n <= e.max; n++) {
      for (let k = 0; k < hostile.length; k++) {
        const list = [];
        for (let i = 0; i < n; i++) list.push(hostile[(k + i * 5) % hostile.length]);
        const src = '=' + name + '(' + list.join(',') + ')';
        b.set('D' + row, src);
        const v = b.value('D' + row++);
        if (!v || (v.type === 'error' && v.code === '#ERROR!') || (v.type === 'number' && !isFinite(v.n))) thrown.push(src + ' -> ' + (v && v.message));
      }
    }
  }
  assert.deepEqual(thrown, []);
});
