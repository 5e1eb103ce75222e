'use strict';
// Depreciation: the peers' values for the case table
// (tests/fixtures/functions/depreciation-cases.json, made by
// make-finance-cases.js beside it; Gnumeric is the reference for AMORLINC
// and AMORDEGRC), the edge cases, and DB, DDB and VDB in closed form
// against the walk one period at a time over random lives.
const test = require('node:test');
const assert = require('node:assert/strict');
const { cpuMs } = require('./helpers/cpu-clock.js');
const { differences } = require('../fixtures/functions/peer-rows.js');
const { Book, plain } = require('../fixtures/engine/book.js');
const fixture = require('../fixtures/functions/depreciation-cases.json');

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
const close = (a, b) => Math.abs(a - b) <= 1e-9 * Math.max(1, Math.abs(b));

test('the depreciation functions agree with LibreOffice and Gnumeric, or differ where the fixture says why', () => {
  assert.deepEqual(differences(fixture), []);
});

test('the edge cases of depreciation', () => {
  const b = new Book();
  const v = (src) => { b.set('A1', src); return plain(b.value('A1')); };
  assert.ok(close(v('=SYD(30000,7500,10,1)'), 4090.909090909091));
  // a negative cost depreciates too, as Excel saves it
  assert.ok(close(v('=SYD(-100,23,25,12)'), -5.298461538461538));
  // month 7 allows period life + 1, the last five months
  const rate = Math.round((1 - Math.pow(0.1, 1 / 6)) * 1000) / 1000;
  let total = 1e6 * rate * 7 / 12;
  for (let i = 2; i <= 6; i++) total += (1e6 - total) * rate;
  assert.ok(close(v('=DB(1000000,100000,6,7,7)'), (1e6 - total) * rate * 5 / 12));
  assert.equal(v('=DB(1000000,100000,6,0.5)'), 0);
  assert.equal(v('=DDB(300,2400,10,1)'), 0);
  assert.ok(close(v('=DDB(2400,300,10,0.5)'), 240));
  // with the switch the straight line takes over where it gives more
  assert.ok(close(v('=VDB(2400,0,10,6,10,2,0)'), 2400 * Math.pow(0.8, 6)));
  assert.ok(close(v('=VDB(2400,0,10,6,10,2,1)'), 2400 * Math.pow(0.8, 6) * (1 - Math.pow(0.8, 4))));
  assert.ok(close(v('=VDB(2400,300,10,0,10)'), 2100));
  assert.ok(close(v('=VDB(2400,300,10,1.5,2)'), v('=VDB(2400,300,10,1,2)') / 2));
  // the AMORDEGRC coefficient by the life: 1.5 for 4 years, 2 for 5, 2.5 for 6.67
  const lead = v('=YEARFRAC(DATE(2008,8,19),DATE(2008,12,31),0)');
  const first = (r, c) => Math.floor(lead * r * c * 2400 + 0.5);
  assert.equal(v('=AMORDEGRC(2400,DATE(2008,8,19),DATE(2008,12,31),300,0,0.25,0)'), first(0.25, 1.5));
  assert.equal(v('=AMORDEGRC(2400,DATE(2008,8,19),DATE(2008,12,31),300,0,0.2,0)'), first(0.2, 2));
  assert.equal(v('=AMORDEGRC(2400,DATE(2008,8,19),DATE(2008,12,31),300,0,0.15,0)'), first(0.15, 2.5));
});

test('the depreciation functions refuse with their messages', () => {
  const amor = (name, rest) => '=' + name + '(2400,DATE(2008,8,19),DATE(2008,12,31),' + rest + ')';
  const rows = [
    ['=SYD(30000,7500,10,11)', '#NUM!', 'a value is out of range'],
    ['=SYD(30000,7500,0,1)', '#NUM!', 'a value is out of range'],
    ['=SYD(30000,"x",10,1)', '#VALUE!', 'that is not a number'],
    ['=DB(1000000,100000,6,8,7)', '#NUM!', 'the period is past the life'],
    ['=DB(1000000,100000,6,7)', '#NUM!', 'the period is past the life'],
    ['=DB(1000000,100000,6,1,13)', '#NUM!', 'a value is out of range'],
    ['=DB(1000000,100000,6,1,0.5)', '#NUM!', 'a value is out of range'],
    ['=DB(-1,100000,6,1)', '#NUM!', 'a value is out of range'],
    ['=DDB(2400,300,10,11)', '#NUM!', 'a value is out of range'],
    ['=DDB(2400,300,10,1,0)', '#NUM!', 'a value is out of range'],
    ['=DDB(2400,300,10,)', '#NUM!', 'the result is out of range'], // an empty period is no number
    ['=VDB(2400,300,10,2,1)', '#NUM!', 'a value is out of range'],
    ['=VDB(2400,300,10,0,11)', '#NUM!', 'a value is out of range'],
    ['=VDB(2400,300,10,-1,1)', '#NUM!', 'a value is out of range'],
    ['=VDB(2400,300,10,0,1,1/0)', '#DIV/0!', 'division by zero'],
    [amor('AMORLINC', '300,1,0.15,2'), '#NUM!', 'a value is out of range'],
    [amor('AMORDEGRC', '300,1,0.15,2'), '#NUM!', 'a value is out of range'],
    [amor('AMORDEGRC', '3000,1,0.15'), '#NUM!', 'a value is out of range'], // salvage above cost
    [amor('AMORLINC', '300,-1,0.15'), '#NUM!', 'a value is out of range'],
    [amor('AMORLINC', '300,1,0'), '#NUM!', 'a value is out of range'],
    [amor('AMORLINC', '300,1,0.15,5'), '#NUM!', 'a value is out of range'],
    [amor('AMORLINC', '"x",1,0.15,5'), '#VALUE!', 'that is not a number'],
    ['=AMORLINC(2400,"x",DATE(2008,12,31),300,1,0.15)', '#VALUE!', 'that is not a date'],
    ['=AMORLINC(2400,DATE(2009,8,19),DATE(2008,12,31),300,1,0.15)', '#NUM!', 'a value is out of range'],
  ];
  assert.deepEqual(results(rows), rows);
});

// The declining balance one period at a time.
function vdbWalk(cost, salvage, life, factor, switching, t) {
  if (!(t > 0)) return 0;
  const w = Math.floor(t), r = t - w;
  let book = cost, sum = 0;
  const amount = (i) => {
    let a = book * factor / life;
    if (switching) a = Math.max(a, (book - salvage) / (life - i + 1));
    return Math.max(0, Math.min(a, book - salvage));
  };
  for (let i = 1; i <= w; i++) { const a = amount(i); sum += a; book -= a; }
  return r > 0 ? sum + r * amount(w + 1) : sum;
}
function dbWalk(cost, salvage, life, period, month) {
  if (cost === 0) return 0;
  const rate = Math.round((1 - Math.pow(salvage / cost, 1 / life)) * 1000) / 1000;
  let total = 0, last = 0;
  for (let i = 1; i <= Math.trunc(period); i++) {
    last = i === 1 ? cost * rate * month / 12 : i === life + 1 ? (cost - total) * rate * (12 - month) / 12 : (cost - total) * rate;
    total += last;
  }
  return last;
}

test('DB, DDB and VDB in closed form are the walk over the periods, to rounding, over random lives up to 1,000', () => {
  const next = random(3);
  const b = new Book();
  const off = [];
  const at = (src, want) => {
    b.set('A1', src);
    const v = b.value('A1');
    if (!(v.type === 'number' && Math.abs(v.n - want) <= 1e-9 * Math.max(1, Math.abs(want)))) off.push(src + ': ' + (v.n === undefined ? v.code : v.n) + ', not ' + want);
  };
  for (let k = 0; k < 300; k++) {
    const whole = next() < 0.6;
    const life = whole ? 1 + Math.floor(next() * 1000) : 0.5 + next() * 1000;
    const cost = 100 + next() * 1e6, salvage = next() < 0.2 ? 0 : next() * cost * 0.5;
    const factor = [2, 1.5, 1, 3, 0.5 + next() * 4][Math.floor(next() * 5)];
    const end = next() < 0.3 ? life : next() * life, start = next() * end;
    const switching = next() < 0.6;
    const want = vdbWalk(cost, salvage, life, factor, switching, end) - vdbWalk(cost, salvage, life, factor, switching, start);
    at('=VDB(' + [cost, salvage, life, start, end, factor, switching ? 0 : 1].join(',') + ')', want);
    const period = Math.max(1e-3, end);
    at('=DDB(' + [cost, salvage, life, period, factor].join(',') + ')',
      vdbWalk(cost, salvage, life, factor, false, period) - vdbWalk(cost, salvage, life, factor, false, period - 1));
    if (whole) {
      const month = 1 + Math.floor(next() * 12), p = 1 + Math.floor(next() * (life + (month < 12 ? 1 : 0)));
      at('=DB(' + [cost, salvage, life, p, month].join(',') + ')', dbWalk(cost, salvage, life, p, month));
    }
  }
  assert.deepEqual(off, []);
});

test('lives of 1e12 periods answer at once', () => {
  const b = new Book();
  const started = cpuMs();
  const rows = [
    ['=VDB(1000000,1000,1E+12,0,5E+11)'],
    ['=VDB(1000000,1000,1E+12,1E+11,1E+12,2,1)'],
    ['=DDB(1000000,1000,1E+12,5E+11)'],
    ['=DB(1000000,1000,1E+12,1E+11)'],
    ['=AMORDEGRC(1000000,DATE(2008,8,19),DATE(2008,12,31),1000,1E+12,0.15)'],
    ['=AMORLINC(1000000,DATE(2008,8,19),DATE(2008,12,31),1000,1E+12,0.15)'],
  ];
  for (const [src] of rows) {
    b.set('A1', src);
    assert.equal(b.value('A1').type, 'number', src);
  }
  b.set('A1', '=VDB(1000000,1000,1E+12,0,1E+12)');
  assert.ok(close(b.value('A1').n, 999000));
  assert.ok(cpuMs() - started < 1000);
});
