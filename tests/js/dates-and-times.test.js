'use strict';
// The dates and times of the function library: the peers' values for the
// case table (tests/fixtures/functions/date-cases.json, made by
// make-date-cases.js beside it), the refusals and their words, the looks of
// the results, the readings of date and time text, and the week-stepping
// working-day functions against a walk one day at a time.
const test = require('node:test');
const assert = require('node:assert/strict');
const { differences } = require('../fixtures/functions/peer-rows.js');
const { Book, plain } = require('../fixtures/engine/book.js');
const fixture = require('../fixtures/functions/date-cases.json');

const F = globalThis.SheetFunctions;
const SV = globalThis.SheetValues;
const { ArrayValue } = globalThis.SheetEvaluate;
const D = F.helpers.dates;
const day = (y, m, d) => SV.dayOf(y, m, d);

// Each formula in a cell of one book; [formula, value] or [formula, code, message].
function results(rows, setup) {
  const b = new Book();
  if (setup) setup(b);
  return rows.map((r, i) => {
    const at = 'Z' + (i + 1);
    b.set(at, r[0]);
    const v = b.value(at);
    return r.length > 2 ? [r[0], v.code, v.message] : [r[0], v.type === 'number' ? +v.n.toFixed(12) : plain(v)];
  });
}
const expected = (rows) => rows.map((r) => (r.length > 2 ? r : [r[0], typeof r[1] === 'number' ? +r[1].toFixed(12) : r[1]]));

test('dates and times agree with LibreOffice and Gnumeric, or differ where the fixture says why', () => {
  assert.deepEqual(differences(fixture), []);
});

test('the edge cases: results', () => {
  const rows = [
    ['=EDATE(DATE(2024,1,31),1)', day(2024, 2, 29)],
    ['=EOMONTH(DATE(2024,1,15),-1)', day(2023, 12, 31)],
    ['=EDATE(DATE(2024,1,31)+0.75,1.9)', day(2024, 2, 29)],
    ['=EDATE(DATE(2024,3,31),-1.9)', day(2024, 2, 29)],
    ['=EDATE(DATE(2024,1,31),-25)', day(2021, 12, 31)],
    ['=DAYS(DATE(2024,3,1)+0.9,DATE(2024,2,1)+0.1)', 29],
    ['=DATEDIF(DATE(2024,1,15),DATE(2024,3,10),"MD")', 24],
    ['=DATEDIF(DATE(2024,1,15),DATE(2024,3,10),"YM")', 1],
    ['=DATEDIF(DATE(2024,1,15),DATE(2024,3,10),"M")', 1],
    ['=DATEDIF(DATE(2023,12,15),DATE(2024,1,10),"MD")', 26], // December's 31 days before January
    ['=DATEDIF(DATE(2023,3,10),DATE(2024,1,15),"YM")', 10],
    ['=NETWORKDAYS(DATE(2024,6,1),DATE(2024,6,3))', 1],
    ['=NETWORKDAYS(DATE(2024,6,3),DATE(2024,6,1))', -1],
    ['=NETWORKDAYS(DATE(2024,6,3)+0.7,DATE(2024,6,3)+0.2)', 1],
    ['=NETWORKDAYS.INTL(DATE(2024,6,3),DATE(2024,6,9),"0000011")', 5],
    ['=NETWORKDAYS.INTL(DATE(2024,6,3),DATE(2024,6,9),"1111111")', 0],
    ['=NETWORKDAYS(DATE(2024,6,3),DATE(2024,6,9),DATE(2024,6,4))', 4],
    ['=NETWORKDAYS(DATE(2024,6,3),DATE(2024,6,9),)', 5], // a holiday left out is none
    ['=WORKDAY(DATE(2024,5,31),1)', day(2024, 6, 3)],
    ['=WORKDAY(DATE(2024,6,1)+0.5,0)', day(2024, 6, 1)],
    ['=WORKDAY(DATE(2024,6,1),-1)', day(2024, 5, 31)],
    ['=WORKDAY(DATE(2024,5,31),2.9)', day(2024, 6, 4)],
    ['=HOUR(0.9999999)', 0],
    ['=HOUR(0.75)', 18],
    ['=MINUTE(DATE(2024,1,1)+(13*60+45)/1440)', 45],
    ['=SECOND("2024-01-01")', 0],
    ['=TIME(25,0,0)', 1 / 24],
    ['=TIME(0,0,-1+86400)', 86399 / 86400],
    ['=WEEKDAY(DATE(2024,6,2))', 1],
    ['=WEEKDAY(DATE(2024,6,2),2)', 7],
    ['=WEEKDAY(DATE(2024,6,2),3)', 6],
    ['=WEEKDAY(0)', 7], // 1900-01-00, the Saturday before serial 1
    ['=WEEKDAY(60)', 4], // Excel's 1900-02-29, a Wednesday
    ['=WEEKNUM(DATE(2021,1,3),21)', 53],
    ['=ISOWEEKNUM(DATE(2021,1,3))', 53],
    ['=WEEKNUM(DATE(2024,1,6),1)', 1],
    ['=WEEKNUM(DATE(2024,1,7),1)', 2],
    ['=WEEKNUM(DATE(2024,1,7),2)', 1],
    ['=DATEVALUE("2024-02-29")', day(2024, 2, 29)],
    ['=DATEVALUE("1-Mar-1900")', 61],
    ['=DATEVALUE("29-Feb-1900")', 60], // Excel's 1900 leap day
    ['=DATEVALUE("2024-02-29 06:00")', day(2024, 2, 29)],
    ['=DATEVALUE("2024-02-29T06:00:30")', day(2024, 2, 29)],
    ['=DATEVALUE("29 FEBRUARY 2024")', day(2024, 2, 29)],
    ['=DATEVALUE("29/feb/2024")', day(2024, 2, 29)],
    ['=DATEVALUE("February 29, 2024")', day(2024, 2, 29)],
    ['=DATEVALUE("  Feb 29 2024  ")', day(2024, 2, 29)],
    ['=DAYS360(DATE(2024,2,29),DATE(2024,3,31))', 30],
    ['=DAYS360(DATE(2024,3,31),DATE(2024,2,29))', -31],
    ['=DAYS360(DATE(2023,2,28),DATE(2023,3,31),1)', 32],
    ['=DAYS360(DATE(2023,2,28),DATE(2023,3,31),"1")', 32], // text reading as 1 is true
    ['=DAYS360(DATE(2023,2,28),DATE(2023,3,31),"TRUE")', 30], // the text TRUE is not
    ['=YEARFRAC(DATE(2023,7,1),DATE(2024,7,1),1)', 1],
    ['=YEARFRAC(DATE(2024,7,1),DATE(2023,7,1),1)', 1],
    ['=YEARFRAC(DATE(2023,1,1),DATE(2023,12,31),1)', 364 / 365],
    ['=YEARFRAC(DATE(2024,1,1),DATE(2025,1,1),1)', 1],
    ['=YEARFRAC(DATE(2023,3,1),DATE(2024,2,28),1)', 364 / 365],
    ['=YEARFRAC(DATE(2023,3,1),DATE(2024,2,29),1)', 365 / 366],
    ['=YEARFRAC(DATE(2022,6,1),DATE(2024,6,1),1)', 731 / ((365 + 365 + 366) / 3)],
    ['=YEARFRAC(DATE(2024,1,31),DATE(2024,3,31),1.9)', 60 / 366],
    ['=TIMEVALUE("2024-01-01 13:45")', 13.75 / 24],
    ['=TIMEVALUE("12:30 AM")', 0.5 / 24],
    ['=TIMEVALUE("12:30 pm")', 12.5 / 24],
    ['=TIMEVALUE("24:00")', 0],
    ['=TIMEVALUE("25:30")', 1.5 / 24],
    ['=TIMEVALUE(" 1:30 ")', 1.5 / 24],
    ['=TIMEVALUE("1 Mar 2024 6:00:30.5")', (6 * 3600 + 30.5) / 86400],
  ];
  assert.deepEqual(results(rows), expected(rows));
});

test('the edge cases: refusals and their words', () => {
  const rows = [
    ['=DATEDIF(DATE(2024,1,15),DATE(2024,3,10),"x")', '#NUM!', 'DATEDIF does not know the unit X'],
    ['=DATEDIF(DATE(2024,3,10),DATE(2024,1,15),"D")', '#NUM!', 'DATEDIF: the start is after the end'],
    ['=DATEDIF(1/0,"x","D")', '#DIV/0!', 'division by zero'],
    ['=DATEDIF(1,"x","D")', '#VALUE!', 'that is not a date'],
    ['=NETWORKDAYS.INTL(1,10,0)', '#NUM!', 'that is not a weekend'],
    ['=NETWORKDAYS.INTL(1,10,,)', '#NUM!', 'that is not a weekend'],
    ['=NETWORKDAYS.INTL(1,10,"000001")', '#NUM!', 'that is not a weekend'],
    ['=NETWORKDAYS.INTL(1,10,"0000021")', '#NUM!', 'that is not a weekend'],
    ['=NETWORKDAYS.INTL(1,10,1.5)', '#NUM!', 'that is not a weekend'],
    ['=NETWORKDAYS(1,10,"x")', '#VALUE!', 'that is not a date'],
    ['=NETWORKDAYS(1,10,{1,#N/A})', '#N/A', '#N/A'],
    ['=WORKDAY.INTL(1,1,"1111111")', '#NUM!', 'every day is a weekend'],
    ['=WORKDAY("x",1)', '#VALUE!', 'that is not a date'],
    ['=WORKDAY(1,"x")', '#VALUE!', 'that is not a number'],
    ['=HOUR(-0.5)', '#NUM!', 'a time cannot be negative'],
    ['=TIME(0,-1,0)', '#NUM!', 'TIME cannot be negative'],
    ['=TIME("x",0,0)', '#VALUE!', 'that is not a number'],
    ['=WEEKDAY(1,1.5)', '#NUM!', 'WEEKDAY does not know the type 1.5'],
    ['=WEEKDAY(1,0)', '#NUM!', 'WEEKDAY does not know the type 0'],
    ['=WEEKDAY(-1)', '#NUM!', 'that date is outside the calendar'],
    ['=WEEKNUM(1,3)', '#NUM!', 'WEEKNUM does not know the type 3'],
    ['=DATEVALUE("2024-02-30")', '#VALUE!', 'that is not a date'],
    ['=DATEVALUE(45000)', '#VALUE!', 'that is not a date'],
    ['=DATEVALUE("31-Dec-1899")', '#VALUE!', 'that is not a date'], // before serial 1
    ['=DATEVALUE("29-Feb-1901")', '#VALUE!', 'that is not a date'],
    ['=DATEVALUE("1/3/2024")', '#VALUE!', 'that is not a date'],
    ['=DATEVALUE("2024-02-29 25:61")', '#VALUE!', 'that is not a date'],
    ['=DATEVALUE("1-Mar-2024x")', '#VALUE!', 'that is not a date'],
    ['=DATEVALUE("Smarch 1, 2024")', '#VALUE!', 'that is not a date'],
    ['=DAYS360("2024-01-01","45000")', '#VALUE!', 'that is not a date'],
    ['=YEARFRAC(1,2,5)', '#NUM!', 'YEARFRAC: the basis is 0 to 4'],
    ['=YEARFRAC(1,2,-1)', '#NUM!', 'YEARFRAC: the basis is 0 to 4'],
    ['=TIMEVALUE(0.5)', '#VALUE!', 'TIMEVALUE wants text'],
    ['=TIMEVALUE("13:30 PM")', '#VALUE!', 'that is not a time'],
    ['=TIMEVALUE("0:30 AM")', '#VALUE!', 'that is not a time'],
    ['=TIMEVALUE("12:60")', '#VALUE!', 'that is not a time'],
    ['=TIMEVALUE("12:30:60")', '#VALUE!', 'that is not a time'],
    ['=TIMEVALUE("2024-01-01")', '#VALUE!', 'that is not a time'],
    ['=TIMEVALUE("soon 12:30")', '#VALUE!', 'that is not a time'],
    ['=TIMEVALUE("x12:30")', '#VALUE!', 'that is not a time'],
    ['=EDATE(DATE(2024,1,1),1E+300)', '#NUM!', 'that date is outside the calendar'],
    ['=EOMONTH(1E+9,1)', '#NUM!', 'that date is outside the calendar'],
    ['=EDATE(99999999,12)', '#NUM!', 'that date is outside the calendar'],
    ['=YEARFRAC(0,1E+9)', '#NUM!', 'that date is outside the calendar'],
    ['=DAYS({1,2},1)', '#VALUE!', 'a single value was wanted, not a range'],
    ['=COUPNUM(A1:A2,2,2)', '#VALUE!', 'a single value was wanted, not a range'],
  ];
  assert.deepEqual(results(rows), rows);
});

test('looks of the results: dates carry the date look, TIME six places, TIMEVALUE a time', () => {
  const b = new Book();
  const look = (f) => { b.set('A1', f); return b.value('A1').format; };
  for (const f of ['=EDATE(1,1)', '=EOMONTH(1,1)', '=WORKDAY(1,1)', '=WORKDAY.INTL(1,1,7)', '=DATEVALUE("2024-01-01")']) {
    assert.deepEqual(look(f), { kind: 'date' }, f);
  }
  assert.deepEqual(look('=TIME(1,2,3)'), { kind: 'number', places: 6, group: false });
  assert.deepEqual(look('=TIMEVALUE("1:00")'), { kind: 'time' });
  for (const f of ['=DAYS(2,1)', '=HOUR(0.5)', '=NETWORKDAYS(1,9)', '=YEARFRAC(1,9)', '=DAYS360(1,9)', '=WEEKDAY(1)']) {
    assert.equal(look(f), undefined, f);
  }
});

test('EDATE, EOMONTH, HOUR, MINUTE, SECOND and WEEKDAY go element by element; WEEKDAY takes its type', () => {
  const b = new Book();
  ['2024-01-31', '2024-03-31', '2024-06-02'].forEach((d, i) => b.set('A' + (i + 1), d));
  b.set('C1', '=EDATE(A1:A3,1)');
  assert.deepEqual(['C1', 'C2', 'C3'].map((a) => b.v(a)), [day(2024, 2, 29), day(2024, 4, 30), day(2024, 7, 2)]);
  b.set('D1', '=WEEKDAY(A1:A3,2)');
  assert.deepEqual(['D1', 'D2', 'D3'].map((a) => b.v(a)), [3, 7, 7]);
  b.set('E1', '=HOUR({0.25,0.5,0.75})');
  assert.deepEqual(['E1', 'F1', 'G1'].map((a) => b.v(a)), [6, 12, 18]);
  const e = F.lookup('WEEKDAY');
  assert.deepEqual([e.min, e.max, !!e.each], [1, 2, true]);
  for (const n of ['EDATE', 'EOMONTH', 'HOUR', 'MINUTE', 'SECOND']) assert.equal(F.lookup(n).each, true, n);
  for (const n of ['DAYS', 'DATEDIF', 'WORKDAY', 'TIME', 'WEEKNUM', 'DAYS360', 'YEARFRAC', 'TIMEVALUE']) assert.equal(!!F.lookup(n).each, false, n);
});

test('the date core: days360, yearFrac, addMonths and the calendar of a day count', () => {
  const rows = [
    [D.days360(day(2024, 2, 29), day(2024, 3, 31), false), 30],
    [D.days360(day(2023, 1, 31), day(2023, 3, 31), false), 60],
    [D.days360(day(2023, 1, 31), day(2023, 3, 31), true), 60],
    [D.days360(day(2023, 2, 28), day(2023, 3, 31), true), 32],
    [D.days360(day(2023, 2, 28), day(2023, 3, 31), false), 30],
    [D.days360(day(2023, 2, 28), day(2024, 2, 29), false), 360], // both the last of February
    [D.dayCount(day(2024, 1, 1), day(2024, 3, 1), 1), 60],
    [D.dayCount(day(2024, 1, 1), day(2024, 3, 1), 0), 60],
    [D.yearFrac(day(2023, 7, 1), day(2024, 7, 1), 1), 1],
    [D.yearFrac(day(2023, 7, 1), day(2024, 7, 1), 9), 1], // another basis counts as actual/actual
    [D.addMonths(day(2024, 6, 30), -6, true), day(2023, 12, 31)],
    [D.addMonths(day(2024, 6, 29), -6, false), day(2023, 12, 29)],
    [D.addMonths(day(2024, 1, 31), -13, false), day(2022, 12, 31)],
    [D.isMonthEnd(day(2024, 2, 29)), true],
    [D.isMonthEnd(day(2023, 2, 28)), true],
    [D.isMonthEnd(day(2024, 2, 28)), false],
  ];
  assert.deepEqual(rows.map((r) => r[0]), rows.map((r) => r[1]));
  // The calendar of every serial from 1 to 9999-12-31, and a few against
  // Date: from 1 March 1900 a serial is 25569 days on from 1970-01-01, before
  // it one day less, for the 29 February 1900 Excel counts.
  for (let n = 1; n <= 2958465; n += 1) {
    const c = D.civil(n);
    if (SV.dayOf(c.y, c.m, c.d) !== n) assert.fail('serial ' + n);
  }
  for (const n of [1, 59, 61, 25569, 45306, 2958465]) {
    const t = new Date((n - (n < 60 ? 25568 : 25569)) * 86400000);
    assert.deepEqual(D.civil(n), { y: t.getUTCFullYear(), m: t.getUTCMonth() + 1, d: t.getUTCDate() }, String(n));
    if (n > 60) assert.equal(D.weekdayOf(n), t.getUTCDay(), String(n));
  }
  assert.deepEqual(D.civil(60), { y: 1900, m: 2, d: 29 });
});

// -------------------------------------------------------------- working days

// A generator of the same numbers every run.
function random(seed) {
  let s = seed >>> 0;
  return () => { s = (s * 1664525 + 1013904223) >>> 0; return s / 4294967296; };
}
const CODES = [1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 16, 17];
const MASKS = { 1: [6, 0], 2: [0, 1], 3: [1, 2], 4: [2, 3], 5: [3, 4], 6: [4, 5], 7: [5, 6], 11: [0], 12: [1], 13: [2], 14: [3], 15: [4], 16: [5], 17: [6] };
// A weekend as the function reads it and as a set of weekdays (0 Sunday).
function weekendOf(rnd) {
  if (rnd() < 0.5) {
    const code = CODES[Math.floor(rnd() * CODES.length)];
    return { arg: SV.num(code), days: new Set(MASKS[code]) };
  }
  let text = '';
  for (let i = 0; i < 7; i++) text += rnd() < 0.35 ? '1' : '0';
  const days = new Set();
  for (let i = 0; i < 7; i++) if (text[i] === '1') days.add((i + 1) % 7);
  return { arg: SV.str(text), days };
}
const weekday = (d) => ((d + 6) % 7 + 7) % 7;
function walkWorkday(start, count, weekend, holidays) {
  const step = count < 0 ? -1 : 1;
  let d = start, left = Math.abs(count);
  while (left > 0) {
    d += step;
    if (!weekend.has(weekday(d)) && !holidays.has(d)) left--;
  }
  return d;
}
function walkNetworkdays(a, b, weekend, holidays) {
  let n = 0;
  for (let d = Math.min(a, b); d <= Math.max(a, b); d++) if (!weekend.has(weekday(d)) && !holidays.has(d)) n++;
  return a > b ? -n : n;
}
const ctx = { tick() {}, cap: 1000000, array: (r, c, cells) => new ArrayValue(r, c, cells) };

test('WORKDAY and NETWORKDAYS stepping whole weeks equal the walk one day at a time', () => {
  const rnd = random(20240601);
  const workday = F.lookup('WORKDAY.INTL').run;
  const networkdays = F.lookup('NETWORKDAYS.INTL').run;
  const wrong = [];
  for (let k = 0; k < 10000 && wrong.length < 5; k++) {
    const start = Math.floor(rnd() * 40000) + 40000 + (rnd() < 0.3 ? 0.5 : 0);
    const count = Math.floor(rnd() * 10001) - 5000;
    const w = weekendOf(rnd);
    // Holidays: unsorted, repeated, some on weekends, some outside the span,
    // as numbers (with times of day), texts and booleans that do not count.
    const cells = [];
    const n = Math.floor(rnd() * 40);
    for (let i = 0; i < n; i++) {
      const h = Math.floor(start) + Math.floor(rnd() * 16000) - 8000;
      cells.push(SV.num(h + (rnd() < 0.2 ? 0.25 : 0)));
      if (rnd() < 0.2) cells.push(SV.num(h));
      if (rnd() < 0.05) cells.push(SV.str('2024-01-01'), SV.bool(true));
    }
    const holidays = cells.length ? new ArrayValue(1, cells.length, cells) : SV.BLANK;
    const days = new Set(cells.filter((c) => c.type === 'number').map((c) => Math.floor(c.n)));
    const base = Math.floor(start);
    if (w.days.size < 7) {
      const got = workday([SV.num(start), SV.num(count), w.arg, holidays], ctx);
      const want = walkWorkday(base, count, w.days, days);
      if (got.n !== want) wrong.push(['WORKDAY.INTL', start, count, w.arg, cells.map(plain), got, want]);
    }
    const end = start + count;
    const got = networkdays([SV.num(start), SV.num(end), w.arg, holidays], ctx);
    const want = walkNetworkdays(base, Math.floor(end), w.days, days);
    if (got.n !== want) wrong.push(['NETWORKDAYS.INTL', start, end, w.arg, cells.map(plain), got, want]);
  }
  assert.deepEqual(wrong, []);
});

test('bad input answers at once: far counts, whole columns, megabytes of text', () => {
  const b = new Book();
  b.set('A1', '2024-01-01');
  b.set('H1', '2024-01-02');
  b.set('H5', '2024-01-03');
  b.set('H9', 'x');
  const mega = 'x'.repeat(1 << 20);
  b.set('B1', "'" + '0'.repeat(1 << 20));
  b.set('B2', "'" + '1:00 ' + mega);
  b.set('B3', "'" + mega + ' 1:00');
  const rows = [
    ['=WORKDAY(A1,1E+12)', '#NUM!', 'that date is outside the calendar'],
    ['=WORKDAY(A1,-1E+12)', '#NUM!', 'that date is outside the calendar'],
    ['=WORKDAY.INTL(A1,99000000,"0111111")', '#NUM!', 'that date is outside the calendar'],
    ['=NETWORKDAYS(A1,1E+12)', '#NUM!', 'that date is outside the calendar'],
    ['=NETWORKDAYS.INTL(A1,B1,B1)', '#NUM!', 'that is not a weekend'],
    ['=DATEVALUE(B2)', '#VALUE!', 'that is not a date'],
    ['=TIMEVALUE(B3)', '#VALUE!', 'that is not a time'],
  ];
  const got = rows.map(([f], i) => { b.set('Z' + (i + 1), f); const v = b.value('Z' + (i + 1)); return [f, v.code, v.message]; });
  assert.deepEqual(got, rows);
  const at = (f) => { b.set('Y1', f); return b.v('Y1'); };
  // The weekdays of the whole calendar, counted by weeks, and the last of them.
  const all = walkNetworkdays(1, 2958465, new Set([0, 6]), new Set());
  assert.equal(at('=NETWORKDAYS(1,2958465)'), all);
  assert.equal(at('=WORKDAY(1,' + all + ')'), 2958465);
  assert.equal(at('=WORKDAY(1,' + (all + 1) + ')'), '#NUM!');
  assert.equal(at('=NETWORKDAYS(-1,10)'), '#NUM!');
  assert.equal(at('=NETWORKDAYS(A1,A1+6,H:H)'), 3);
  assert.equal(at('=WORKDAY(A1,1,H:H)'), day(2024, 1, 4));
});
