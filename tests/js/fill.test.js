'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'numfmt', 'fill');
const F = globalThis.SheetFill;
const V = globalThis.SheetValues;

// A source item as the grid makes it from a typed text and a look.
function item(src, style) {
  const it = { src: src, value: V.literal(src), style: style || null, styled: !!(style && (style.fmt || style.nf)) };
  const kind = F.kindOfStyle(style);
  if (kind) it.kind = kind;
  return it;
}
const items = (list) => list.map((s) => (Array.isArray(s) ? item(s[0], s[1]) : item(s)));
// What the entries write: a text, or "copy:k".
const written = (out) => out.map((e) => (e.text != null ? e.text : 'copy:' + e.copy));
const fill = (list, count, options) => written(F.series(items(list), count, options));

test('series: numbers copy alone, follow the trend together, and Ctrl turns both round', () => {
  const cases = [
    [['5'], 3, {}, ['copy:0', 'copy:0', 'copy:0']],
    [['5'], 3, { ctrl: true }, ['6', '7', '8']],
    [['1', '2'], 3, {}, ['3', '4', '5']],
    [['1', '2'], 3, { ctrl: true }, ['copy:0', 'copy:1', 'copy:0']],
    [['1', '2', '3'], 3, {}, ['4', '5', '6']],
    [['1', '2', '4'], 2, {}, ['5.333333333', '6.833333333']],
    [['0.1', '0.2', '0.3'], 2, {}, ['0.4', '0.5']],
    [['10', '7'], 2, {}, ['4', '1']],
    [['3', '3'], 1, {}, ['3']],
    [['1', '2'], 3, { mode: 'copy' }, ['copy:0', 'copy:1', 'copy:0']],
    [['1e308', '1.5e308'], 3, {}, []], // the first result is not finite
    [['a', 'b'], 3, {}, ['copy:0', 'copy:1', 'copy:0']],
    [['TRUE'], 2, {}, ['copy:0', 'copy:0']],
    [['1', 'x'], 2, {}, ['copy:0', 'copy:1']],
    [['Item 1'], 2, { ctrl: true }, ['copy:0', 'copy:0']],
    [[], 3, {}, []],
    [['1', '2'], 0, {}, []],
  ];
  for (const [src, count, options, want] of cases) assert.deepEqual(fill(src, count, options), want, JSON.stringify([src, options]));
  const out = F.series(items(['1', '2']), 3);
  assert.deepEqual(out.map((e) => e.from), [0, 1, 0], 'looks cycle through the sources');
});

test('series: a formula anywhere copies the whole block', () => {
  assert.deepEqual(fill(['1', '=A1', '3'], 4), ['copy:0', 'copy:1', 'copy:2', 'copy:0']);
  assert.deepEqual(F.series(items(['=B1']), 2), [{ copy: 0, from: 0 }, { copy: 0, from: 0 }]);
});

test('series: dates by days, by months, by month ends, and their limits', () => {
  const cases = [
    // One date, no look of its own: the next days as ISO dates.
    [['2024-02-28'], 3, {}, ['2024-02-29', '2024-03-01', '2024-03-02']],
    [['2024-02-28'], 2, { ctrl: true }, ['copy:0', 'copy:0']],
    [['2023-01-31', '2023-02-28'], 2, {}, ['2023-03-31', '2023-04-30']],
    [['2024-01-15', '2024-03-15'], 2, {}, ['2024-05-15', '2024-07-15']],
    [['2024-01-31', '2024-03-31'], 2, {}, ['2024-05-31', '2024-07-31']],
    [['2024-01-31', '2024-02-29'], 3, {}, ['2024-03-31', '2024-04-30', '2024-05-31']],
    [['2023-12-01', '2024-01-01'], 2, {}, ['2024-02-01', '2024-03-01']],
    [['2024-01-01', '2024-01-03'], 2, {}, ['2024-01-05', '2024-01-07']],
    [['2024-01-10', '2023-01-10'], 2, {}, ['2022-01-10', '2021-01-10']],
    [['9999-12-30'], 4, {}, ['9999-12-31']],
    [['1900-01-02', '1900-01-01'], 3, {}, []],
  ];
  for (const [src, count, options, want] of cases) assert.deepEqual(fill(src, count, options), want, JSON.stringify(src));
  // 30 Jan and 29 Feb share no day and are not both month ends: the trend.
  assert.deepEqual(fill(['2024-01-30', '2024-02-29'], 1), ['2024-03-30']);
  // A date with a look of its own is written as a number, and keeps its time.
  const styled = F.series(items([['45306.25', { fmt: 'date' }]]), 2);
  assert.deepEqual(written(styled), ['45307.25', '45308.25']);
  const months = F.series(items([['45306.5', { nf: 'yyyy-mm-dd hh:mm' }], ['45337.5', { nf: 'yyyy-mm-dd hh:mm' }]]), 1);
  assert.deepEqual(written(months), [String(45306 + 31 + 29 + 0.5)], '15 Jan, 15 Feb 2024 noon: 15 Mar noon');
  // A series going back stops at the first serial its look shows.
  assert.deepEqual(fill(['1900-01-03', '1900-01-02'], 3), ['1900-01-01']);
  assert.deepEqual(written(F.series(items([['3', { fmt: 'date' }], ['2', { fmt: 'date' }]]), 3)), ['1', '0']);
  // Times step by an hour.
  assert.deepEqual(written(F.series(items([['0.25', { nf: 'h:mm' }]]), 2)), ['0.291666667', '0.333333333']);
  assert.deepEqual(written(F.series(items([['0.25', { nf: 'h:mm' }], ['0.5', { nf: 'h:mm' }]]), 1)), ['0.75']);
  // A date beside a plain number is no date series, nor is a typed date
  // whose look shows it as a number.
  assert.deepEqual(written(F.series(items(['2024-01-01', '5']), 1)), ['-45282']);
  assert.deepEqual(written(F.series(items([['2024-01-01', { fmt: 'number' }]]), 1)), ['copy:0']);
});

test('series: names, quarters, ordinals and trailing numbers', () => {
  const cases = [
    [['Jan', 'Feb'], 2, ['Mar', 'Apr']],
    [['JAN'], 1, ['FEB']],
    [['jan'], 1, ['feb']],
    [['Sun'], 1, ['Mon']],
    [['Dec'], 2, ['Jan', 'Feb']],
    [['May'], 1, ['June']],
    [['May', 'Jun'], 1, ['Jul']],
    [['Monday', 'Wednesday'], 3, ['Friday', 'Sunday', 'Tuesday']],
    [[' friday '], 1, ['saturday']],
    [['Mon', 'Mon'], 2, ['copy:0', 'copy:1']],
    [['Jan', 'Mar', 'Apr'], 1, ['copy:0']],
    [['Q4'], 2, ['Q1', 'Q2']],
    [['Qtr 3'], 2, ['Qtr 4', 'Qtr 1']],
    [['quarter.1', 'QUARTER.3'], 2, ['QUARTER.1', 'QUARTER.3']],
    [['Q1', 'Qtr 2'], 1, ['copy:0']],
    [['Q5'], 1, ['Q6']],
    [['1st', '2nd'], 2, ['3rd', '4th']],
    [['11TH'], 3, ['12TH', '13TH', '14TH']],
    [['20th', '21st'], 3, ['22nd', '23rd', '24th']],
    [['110th'], 2, ['111th', '112th']],
    [['-3rd', '-2nd'], 3, ['-1st', '0th', '1st']],
    [['1st', '2nd', '4th'], 1, ['copy:0']],
    [['Item 9'], 1, ['Item 10']],
    [['Item 09'], 2, ['Item 10', 'Item 11']],
    [['Item 007'], 1, ['Item 008']],
    [['Item 5', 'Item 3'], 3, ['Item 1', 'Item -1', 'Item -3']],
    [['Row 05', 'Row 03'], 3, ['Row 01', 'Row -01', 'Row -03']],
    [['a1', 'b2'], 1, ['copy:0']],
    [['x 1 '], 1, ['copy:0']],
    [['ID 12345678901234567890'], 2, ['ID 12345678901234567891', 'ID 12345678901234567892']],
    [['n 99999999999999999998', 'n 99999999999999999999'], 2, ['n 100000000000000000000', 'n 100000000000000000001']],
    [['n 1', 'n 1000000000000000000000'], 1, ['n 1999999999999999999999']],
    [['line\n4'], 1, ['copy:0']],
    [['\'007'], 1, ['\'008']], // text that reads as a number stays text
    [['\'=A1'], 1, ['\'=A2']], // and so does text that reads as a formula
  ];
  for (const [src, count, want] of cases) assert.deepEqual(fill(src, count), want, JSON.stringify(src));
  assert.deepEqual(F.TRAILING.exec('Item 007').slice(1), ['Item ', '007']);
  assert.equal(F.TRAILING.exec('a\u2028b1'), null);
  assert.equal(F.TRAILING.exec('12a'), null);
});

test('seriesBy: linear, growth and dates, with stops', () => {
  const by = (src, count, options, style) => written(F.seriesBy(item(src, style), count, options));
  const cases = [
    ['5', 3, { step: 2 }, ['7', '9', '11']],
    ['5', 10, { step: 2, stop: 11 }, ['7', '9', '11']],
    ['5', 10, { step: 2, stop: 4 }, []],
    ['5', 10, { step: -2, stop: 0 }, ['3', '1']],
    ['5', 3, { step: 0, stop: 9 }, []],
    ['5', 2, { step: 0 }, ['5', '5']],
    ['0', 10, { step: 0.1, stop: 0.3 }, ['0.1', '0.2', '0.3']],
    ['1', 100, { type: 'growth', step: 2, stop: 100 }, ['2', '4', '8', '16', '32', '64']],
    ['1', 3, { type: 'growth', step: 1e300 }, ['1e+300']],
    ['5', 2, {}, ['6', '7']],
    ['text', 3, {}, []],
    ['5', 0, {}, []],
    ['2024-01-31', 3, { type: 'date', unit: 'day' }, ['2024-02-01', '2024-02-02', '2024-02-03']],
    ['2024-01-31', 3, { type: 'date', unit: 'month' }, ['2024-02-29', '2024-03-31', '2024-04-30']],
    ['2024-02-29', 2, { type: 'date', unit: 'year' }, ['2025-02-28', '2026-02-28']],
    ['2024-02-29', 9, { type: 'date', unit: 'year', step: 4, stop: V.literal('2032-12-31').n }, ['2028-02-29', '2032-02-29']],
    // 2024-01-05 is a Friday, 2024-01-06 a Saturday.
    ['2024-01-05', 2, { type: 'date', unit: 'weekday' }, ['2024-01-08', '2024-01-09']],
    ['2024-01-05', 1, { type: 'date', unit: 'weekday', step: 6 }, ['2024-01-15']],
    ['2024-01-06', 1, { type: 'date', unit: 'weekday' }, ['2024-01-08']],
    ['2024-01-06', 1, { type: 'date', unit: 'weekday', step: -1 }, ['2024-01-05']],
    ['2024-01-08', 2, { type: 'date', unit: 'weekday', step: -1 }, ['2024-01-05', '2024-01-04']],
    ['1970-01-01', 1, { type: 'date', unit: 'weekday', step: 1000000 }, [weekdaysAfter(1000000)]],
    ['9999-12-30', 5, { type: 'date' }, ['9999-12-31']],
    ['9999-10-31', 5, { type: 'date', unit: 'month' }, ['9999-11-30', '9999-12-31']],
  ];
  for (const [src, count, options, want] of cases) assert.deepEqual(by(src, count, options), want, JSON.stringify([src, options]));
  // Every start over two weeks either side of 2024-01-15, every step to 12
  // either way, against walking the calendar a day at a time.
  const weekday = (day) => (((day + 5) % 7) + 7) % 7 < 5;
  for (let start = 45306 - 14; start < 45306 + 14; start++) {
    for (let step = -12; step <= 12; step++) {
      let day = start;
      for (let left = Math.abs(step); left > 0;) { day += Math.sign(step); if (weekday(day)) left--; }
      const got = F.seriesBy({ src: '', value: { type: 'number', n: start + 0.25 }, styled: true }, 1, { type: 'date', unit: 'weekday', step });
      assert.deepEqual(written(got), [String(day + 0.25)], 'from day ' + start + ' by ' + step);
    }
  }
  // A date with its own look is written as a number; a weekday step keeps the time.
  assert.deepEqual(by('45296.5', 2, { type: 'date', unit: 'weekday' }, { fmt: 'date' }), ['45299.5', '45300.5']);
  assert.deepEqual(F.seriesBy(item('1'), 2).map((e) => e.from), [0, 0]);
});

// The ISO date `n` weekdays after 1970-01-01, by walking the calendar.
function weekdaysAfter(n) {
  let day = 0;
  for (let left = n; left > 0;) {
    day++;
    if ((day + 3) % 7 < 5) left--; // 0 is a Monday
  }
  return new Date(day * 86400000).toISOString().slice(0, 10);
}

test('stepOf and trend', () => {
  assert.equal(F.stepOf([1]), null);
  assert.equal(F.stepOf([]), null);
  assert.equal(F.stepOf([1, 3, 5]), 2);
  assert.ok(Math.abs(F.stepOf([0.1, 0.2, 0.3]) - 0.1) < 1e-12);
  assert.equal(F.stepOf([1, 2, 4]), null);
  assert.deepEqual(F.trend([1, 2, 3], 3), [4, 5, 6]);
  assert.deepEqual(F.trend([7], 2), [7, 7], 'no spread of positions: no slope');
  const t = F.trend([1, 2, 4], 2);
  assert.ok(Math.abs(t[0] - 16 / 3) < 1e-12 && Math.abs(t[1] - 41 / 6) < 1e-12);
});

test('kindOfStyle: the ribbon date and the first section of a code', () => {
  const cases = [
    [null, null],
    [{}, null],
    [{ fmt: 'date' }, 'date'],
    [{ fmt: 'number' }, null],
    [{ nf: 'yyyy-mm-dd' }, 'date'],
    [{ nf: 'mmm' }, 'date'],
    [{ nf: 'h:mm' }, 'time'],
    [{ nf: 'mm:ss' }, 'time'],
    [{ nf: '[h]:mm:ss' }, 'time'],
    [{ nf: 'h AM/PM' }, 'time'],
    [{ nf: 'yyyy-mm-dd hh:mm' }, 'datetime'],
    [{ nf: 'builtin:22' }, 'datetime'],
    [{ nf: 'builtin:20' }, 'time'],
    [{ nf: 'builtin:5' }, null],
    [{ nf: 'builtin:99' }, null],
    [{ nf: '0.00' }, null],
    [{ nf: 'General' }, null],
    [{ nf: '0 "days"' }, null],
    [{ nf: '0\\d' }, null],
    [{ nf: '[Red]0;dd' }, null],
    [{ nf: '"a;b"d' }, 'date'],
    [{ nf: '[$-409]mmmm' }, 'date'],
    [{ nf: '@' }, null],
  ];
  for (const [style, want] of cases) assert.equal(F.kindOfStyle(style), want, JSON.stringify(style));
});
