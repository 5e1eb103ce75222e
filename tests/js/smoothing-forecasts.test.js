'use strict';
// The exponential smoothing forecasts of the statistics module. No other
// spreadsheet computes Excel's model, so the tests hold it to what any
// such model must do: a constant series forecasts itself with no error, a
// straight line is extended exactly, an exactly periodic series has its
// period found, and the interval one step past the end is the normal
// quantile times the fit's RMSE; then the timeline, the aggregation and
// the refusals with their words.
const test = require('node:test');
const assert = require('node:assert/strict');
const { cpuMs } = require('./helpers/cpu-clock.js');
const { Book, plain } = require('../fixtures/engine/book.js');
require('./helpers/page.js').loadPage('functions');

function show(v) { return v.type === 'error' ? v.code + ' ' + v.message : plain(v); }
// Column A holds the timeline, B the values (null leaves a cell empty);
// each formula goes in a cell of column D.
function calc(times, values, formulas) {
  const b = new Book();
  times.forEach((t, i) => { if (t !== null) b.set('A' + (i + 1), String(t)); });
  values.forEach((v, i) => { if (v !== null) b.set('B' + (i + 1), String(v)); });
  return formulas.map((f, i) => { b.set('D' + (i + 1), f); return show(b.value('D' + (i + 1))); });
}
function near(got, want, tol) { return typeof got === 'number' && Math.abs(got - want) <= (tol || 1e-9) * Math.max(1, Math.abs(want)); }
function range(n, f) { return Array.from({ length: n }, (_, i) => f(i)); }

test('a constant series forecasts itself with no error and no season', () => {
  const n = 24, t = range(n, (i) => i + 1), y = range(n, () => 7.5), Y = 'B1:B' + n, T = 'A1:A' + n;
  const [f, rmse, mae, season, confint] = calc(t, y, ['=FORECAST.ETS(30,' + Y + ',' + T + ')',
    '=FORECAST.ETS.STAT(' + Y + ',' + T + ',7)', '=FORECAST.ETS.STAT(' + Y + ',' + T + ',6)',
    '=FORECAST.ETS.SEASONALITY(' + Y + ',' + T + ')', '=FORECAST.ETS.CONFINT(30,' + Y + ',' + T + ')']);
  assert.ok(near(f, 7.5), String(f));
  assert.deepEqual([rmse, mae, season, confint], [0, 0, 1, 0]);
});

test('a straight line is extended exactly, a fractional step included', () => {
  const n = 30, t = range(n, (i) => 10 + 3 * i), y = range(n, (i) => 5 - 2.5 * i), Y = 'B1:B' + n, T = 'A1:A' + n;
  const got = calc(t, y, ['=FORECAST.ETS(106,' + Y + ',' + T + ')', '=FORECAST.ETS(101.5,' + Y + ',' + T + ')',
    '=FORECAST.ETS.STAT(' + Y + ',' + T + ',8)', '=FORECAST.ETS.SEASONALITY(' + Y + ',' + T + ')',
    '=FORECAST.ETS.STAT(' + Y + ',' + T + ',3)', '=FORECAST.ETS(40,' + Y + ',' + T + ')']);
  // 106 is 32 steps past the start, 101.5 is 30.5.
  assert.ok(near(got[0], 5 - 2.5 * 32), String(got[0]));
  assert.ok(near(got[1], 5 - 2.5 * 30.5), String(got[1]));
  assert.deepEqual(got.slice(2, 5), [3, 1, 0]);
  // Inside the fitted part: the one-step prediction, here exact.
  assert.ok(near(got[5], 5 - 2.5 * 10), String(got[5]));
});

test('an exactly periodic series has its period found and used', () => {
  const pattern = [3, 9, 4, 1, 7, 2, 6];
  for (const [trend, n] of [[0, 56], [0.8, 49]]) {
    const t = range(n, (i) => i + 1), y = range(n, (i) => 50 + trend * i + pattern[i % 7]);
    const Y = 'B1:B' + n, T = 'A1:A' + n;
    const got = calc(t, y, ['=FORECAST.ETS.SEASONALITY(' + Y + ',' + T + ')', '=FORECAST.ETS(' + (n + 3) + ',' + Y + ',' + T + ')',
      '=FORECAST.ETS.STAT(' + Y + ',' + T + ',7)']);
    assert.equal(got[0], 7, 'trend ' + trend);
    assert.ok(near(got[1], 50 + trend * (n + 2) + pattern[(n + 2) % 7], 1e-6), 'trend ' + trend + ': ' + got[1]);
    assert.ok(got[2] < 1e-6, String(got[2]));
  }
  // Fewer than 6 points or a straight series: no season.
  assert.deepEqual(calc([1, 2, 3, 4, 5], [1, 5, 1, 5, 1], ['=FORECAST.ETS.SEASONALITY(B1:B5,A1:A5)']), [1]);
});

test('the interval one step past the end is the normal quantile times the RMSE', () => {
  const n = 40, t = range(n, (i) => i + 1), y = range(n, (i) => 20 + i * 0.5 + ((i * 7) % 5) - (i % 3));
  const Y = 'B1:B' + n, T = 'A1:A' + n;
  const [c90, c95, rmse, q95, c3, alpha, beta] = calc(t, y, ['=FORECAST.ETS.CONFINT(41,' + Y + ',' + T + ',0.9)',
    '=FORECAST.ETS.CONFINT(41,' + Y + ',' + T + ')', '=FORECAST.ETS.STAT(' + Y + ',' + T + ',7)', '=NORM.S.INV(0.975)',
    '=FORECAST.ETS.CONFINT(43,' + Y + ',' + T + ',0.9,0)', '=FORECAST.ETS.STAT(' + Y + ',' + T + ',1,0)',
    '=FORECAST.ETS.STAT(' + Y + ',' + T + ',2,0)']);
  assert.ok(near(c95, q95 * rmse), c95 + ' vs ' + q95 * rmse);
  assert.ok(near(c90, 1.6448536269514722 * rmse), String(c90));
  // Three steps without a season: S = 1 + c1² + c2², cj = α(1 + jβ).
  const [rmse0] = calc(t, y, ['=FORECAST.ETS.STAT(' + Y + ',' + T + ',7,0)']);
  const S = 1 + Math.pow(alpha * (1 + beta), 2) + Math.pow(alpha * (1 + 2 * beta), 2);
  assert.ok(near(c3, 1.6448536269514722 * rmse0 * Math.sqrt(S)), String(c3));
});

test('the timeline: gaps filled, steps found, and its refusals', () => {
  // Times 1, 2, 4: step 1 and four positions; time 3 is 30 by interpolation or 0.
  const a = calc([1, 2, 4], [10, 20, 40], ['=FORECAST.ETS.STAT(B1:B3,A1:A3,6,0)', '=FORECAST.ETS.STAT(B1:B3,A1:A3,6,0,0)',
    '=FORECAST.ETS.STAT(B1:B3,A1:A3,8)', '=FORECAST.ETS(6,B1:B3,A1:A3)', '=FORECAST.ETS(1,B1:B3,A1:A3)']);
  assert.equal(a[0], 0);
  assert.ok(a[1] > 0, String(a[1]));
  assert.deepEqual(a.slice(2), [1, 60, 10]);
  const cases = [
    [[1, 2, 3.5], [1, 2, 3], '=FORECAST.ETS(5,B1:B3,A1:A3)', '#NUM! the timeline does not have a constant step'],
    [[1, null, 3], [1, 2, 3], '=FORECAST.ETS(5,B1:B3,A1:A3)', '#VALUE! the timeline holds numbers'],
    [[1, 'x', 3], [1, 2, 3], '=FORECAST.ETS(5,B1:B3,A1:A3)', '#VALUE! the timeline holds numbers'],
    [[1, '2', 3], [1, 2, 3], '=FORECAST.ETS(5,B1:B3,A1:A3)', 5],
    [[1, 2, 3, 4], [1, null, 3, 4], '=FORECAST.ETS(2,B1:B4,A1:A4)', 2],
    [[1, 2, 3], [1, 'x', 3], '=FORECAST.ETS(5,B1:B3,A1:A3)', '#VALUE! the values are numbers'],
    [[1, 2, 3], [1, 2, 3], '=FORECAST.ETS(5,B1:B3,A1:A2)', '#N/A the values and the timeline are not the same count'],
    [[1, 2, 2], [1, 2, 3], '=FORECAST.ETS(5,B1:B3,A1:A3)', '#NUM! a forecast needs at least three points in time'],
    [[1, 2, 3], [null, null, null], '=FORECAST.ETS(5,B1:B3,A1:A3)', '#NUM! there are no values'],
    [[1, 2, 100001], [1, 2, 3], '=FORECAST.ETS(5,B1:B3,A1:A3)', '#NUM! the timeline is too long'],
    [[1, 2, 1e9], [1, 2, 3], '=FORECAST.ETS.SEASONALITY(B1:B3,A1:A3)', '#NUM! the timeline is too long'],
    [[1, 2, 3], [1, 2, 3], '=FORECAST.ETS(0,B1:B3,A1:A3)', '#NUM! the target date is before the timeline'],
    [[1, 2, 3], [1, 2, 3], '=FORECAST.ETS.CONFINT(3,B1:B3,A1:A3)', '#NUM! the target date is inside the timeline'],
    [[1, 2, 3], [1, 2, 3], '=FORECAST.ETS(5,B1:B3,A1:A3,2)', '#NUM! the seasonality is 0, 1 or a whole number up to half the points'],
    [[1, 2, 3], [1, 2, 3], '=FORECAST.ETS(5,B1:B3,A1:A3,1.5)', '#NUM! the seasonality is 0, 1 or a whole number up to half the points'],
    [[1, 2, 3], [1, 2, 3], '=FORECAST.ETS(5,B1:B3,A1:A3,-1)', '#NUM! the seasonality is 0, 1 or a whole number up to half the points'],
    [[1, 2, 3], [1, 2, 3], '=FORECAST.ETS(5,B1:B3,A1:A3,,2)', '#NUM! data_completion is 0 or 1'],
    [[1, 2, 3], [1, 2, 3], '=FORECAST.ETS(5,B1:B3,A1:A3,,,2.5)', '#NUM! aggregation is 1 to 7'],
    [[1, 2, 3], [1, 2, 3], '=FORECAST.ETS(5,B1:B3,A1:A3,,,8)', '#NUM! aggregation is 1 to 7'],
    [[1, 2, 3], [1, 2, 3], '=FORECAST.ETS.SEASONALITY(B1:B3,A1:A3,1,2.5)', 1],
    [[1, 2, 3], [1, 2, 3], '=FORECAST.ETS.SEASONALITY(B1:B3,A1:A3,1,8)', '#NUM! data_completion is 0 or 1 and aggregation 1 to 7'],
    [[1, 2, 3], [1, 2, 3], '=FORECAST.ETS.SEASONALITY(B1:B3,A1:A3,0.5)', '#NUM! data_completion is 0 or 1 and aggregation 1 to 7'],
    [[1, 2, 3], [1, 2, 3], '=FORECAST.ETS.CONFINT(5,B1:B3,A1:A3,1)', '#NUM! the confidence level is between 0 and 1'],
    [[1, 2, 3], [1, 2, 3], '=FORECAST.ETS.STAT(B1:B3,A1:A3,9)', '#NUM! the statistic type is 1 to 8'],
    [[1, 2, 3], [1, 2, 3], '=FORECAST.ETS.STAT(B1:B3,A1:A3,2.5)', '#NUM! the statistic type is 1 to 8'],
    [[1, 2, 3], [1, 2, 3], '=FORECAST.ETS("x",B1:B3,A1:A3)', '#VALUE! that is not a number'],
    [[1, 2, 3], [1, 2, 3], '=FORECAST.ETS(5,B1:B3,A1:A3,{1,2})', '#VALUE! a single value was wanted, not a range'],
  ];
  const off = [];
  for (const [t, y, f, want] of cases) {
    const [got] = calc(t, y, [f]);
    if (!(typeof want === 'number' ? near(got, want) : got === want)) off.push(f + ' over ' + JSON.stringify(t) + ' = ' + JSON.stringify(got));
  }
  assert.deepEqual(off, []);
});

test('values at one time are aggregated as asked', () => {
  const t = [1, 1, 2, 3, 4], y = [4, 6, 20, 30, 40];
  const at = (agg) => '=FORECAST.ETS(1,B1:B5,A1:A5,0,1,' + agg + ')';
  assert.deepEqual(calc(t, y, [1, 2, 3, 4, 5, 6, 7].map(at)), [5, 2, 2, 6, 5, 4, 10]);
  // A blank met first at a time counts as an entry for aggregation 3; met later it does not.
  assert.deepEqual(calc(t, [null, 6, 20, 30, 40], [at(3), at(1)]), [2, 6]);
  assert.deepEqual(calc([1, 1, 1, 2, 3], [6, null, 8, 20, 30], [at(3), at(5)]), [2, 7]);
});

test('a season above a year of hours is refused, and a long series answers within the budget', () => {
  const n = 20000, t = range(n, (i) => i + 1), y = range(n, (i) => i % 9000);
  const [got] = calc(t, y, ['=FORECAST.ETS(' + (n + 1) + ',B1:B' + n + ',A1:A' + n + ',8761)']);
  assert.equal(got, '#NUM! the seasonality is 0, 1 or a whole number up to half the points');
  const t0 = cpuMs();
  calc(t, y, ['=FORECAST.ETS.SEASONALITY(B1:B' + n + ',A1:A' + n + ')']);
  assert.ok(cpuMs() - t0 < 30000, 'took ' + (cpuMs() - t0) + ' ms of processor time');
});
