'use strict';
// The error function and the Bessel functions: mpmath's values at 40
// digits (tests/fixtures/functions/bessel-erf-table.json, made by
// make-bessel-erf-table.py) over orders 0 to 50 and x from 1e-3 to 1,000,
// the edge cases with their refusals, and the bounds past which a call
// gives #NUM! instead of running long.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book } = require('../fixtures/engine/book.js');
require('./helpers/page.js').loadPage('functions');
const table = require('../fixtures/functions/bessel-erf-table.json');

const F = globalThis.SheetFunctions;
const SV = globalThis.SheetValues;

function call(name, ...xs) {
  const v = F.lookup(name).run(xs.map((x) => (x === null ? { type: 'blank', omitted: true } : SV.num(x))), { tick() {} });
  return v.type === 'number' ? v.n : [v.code, v.message];
}
function results(rows) {
  const b = new Book();
  return rows.map(([f, want], i) => {
    const at = 'H' + (i + 1);
    b.set(at, f);
    const v = b.value(at);
    const got = v.type === 'error' ? [v.code, v.message] : b.v(at);
    return [f, typeof got === 'number' && typeof want === 'number' && Math.abs(got - want) <= 1e-15 * Math.max(1, Math.abs(want)) ? want : got];
  });
}

test('the Bessel functions agree with mpmath to 1e-10 (absolute below 1)', () => {
  const names = { J: 'BESSELJ', I: 'BESSELI', K: 'BESSELK', Y: 'BESSELY' };
  const failures = [];
  for (const [f, x, n, want] of table.bessel) {
    const got = call(names[f], x, n);
    const ok = typeof got === 'number' ? Math.abs(got - want) <= 1e-10 * Math.max(1, Math.abs(want)) : !Number.isFinite(want) || want === 0;
    if (!ok) failures.push(names[f] + '(' + x + ', ' + n + '): got ' + got + ', want ' + want);
  }
  assert.deepEqual(failures, []);
  assert.ok(table.bessel.length > 500);
});

test('ERF and ERFC agree with mpmath to 1e-14; the two limits are a difference of two', () => {
  const failures = [];
  for (const [f, x, want] of table.erf) {
    const got = call(f === 'erf' ? 'ERF' : 'ERFC', x);
    if (!(Math.abs(got - want) <= 1e-14 * Math.abs(want) || (want === 0 && got === 0))) failures.push(f + '(' + x + '): got ' + got + ', want ' + want);
    assert.equal(call(f === 'erf' ? 'ERF.PRECISE' : 'ERFC.PRECISE', x), got);
  }
  assert.deepEqual(failures, []);
  const erf = (x) => table.erf.find((r) => r[0] === 'erf' && r[1] === x)[2];
  assert.equal(call('ERF', 1, 1.7), call('ERF', 1.7) - call('ERF', 1));
  assert.ok(Math.abs(call('ERF', -1, 6) - (erf(6) - erf(-1))) < 1e-15);
});

test('edge cases and refusals', () => {
  const order = ['#NUM!', 'the order is 0 or more'];
  const xOrder = ['#NUM!', 'x is above 0 and the order 0 or more'];
  const out = ['#NUM!', 'the result is out of range'];
  const rows = [
    ['=ERF(0)', 0],
    ['=ERF(0,1)', call('ERF', 1)],
    ['=ERF(1,0)', -call('ERF', 1)],
    ['=ERF(1,)', call('ERF', 1)],
    ['=ERFC(0)', 1],
    ['=ERF("x")', ['#VALUE!', 'that is not a number']],
    ['=ERFC(,)', ['#VALUE!', 'ERFC wants 1 arguments']],
    ['=BESSELJ(0,0)', 1],
    ['=BESSELJ(0,1)', 0],
    ['=BESSELJ(1.9,2.9)', call('BESSELJ', 1.9, 2)],
    ['=BESSELJ(1.9,-1)', order],
    ['=BESSELJ(1.9,-0.5)', call('BESSELJ', 1.9, 0)],
    ['=BESSELJ(-2.5,3)', -call('BESSELJ', 2.5, 3)],
    ['=BESSELJ(-2.5,4)', call('BESSELJ', 2.5, 4)],
    ['=BESSELI(0,0)', 1],
    ['=BESSELI(0,2)', 0],
    ['=BESSELI(-3,1)', -call('BESSELI', 3, 1)],
    ['=BESSELI(1,-1)', order],
    ['=BESSELK(0,1)', xOrder],
    ['=BESSELK(1,-1)', xOrder],
    ['=BESSELY(-1,0)', xOrder],
    ['=BESSELY(1,-2)', xOrder],
    ['=BESSELI(710,0)', out],
    ['=BESSELI(-710,1)', out],
    ['=BESSELK(1000,0)', 0],
    ['=BESSELY(0.001,200)', out],
    ['=BESSELJ(1,)', out], // a required argument left empty is absent
    ['=BESSELJ("a",1)', ['#VALUE!', 'that is not a number']],
    // TRUE and FALSE are refused, as Excel refuses them
    ['=ERF(TRUE)', ['#VALUE!', 'that is not a number']],
    ['=ERFC.PRECISE(FALSE)', ['#VALUE!', 'that is not a number']],
    ['=BESSELJ(1,TRUE)', ['#VALUE!', 'that is not a number']],
    ['=BESSELK(TRUE,1)', ['#VALUE!', 'that is not a number']],
  ];
  assert.deepEqual(results(rows), rows);
});

test('a huge x or order answers at once: Hankel\'s expansion, or #NUM! past the bounds', () => {
  // mpmath: J1(1e12), Y1(1e12), J0(1e15)
  const near = (got, want) => Math.abs(got - want) <= 1e-12 * Math.abs(want);
  assert.ok(near(call('BESSELJ', 1e12, 1), -7.91380268385044086e-7));
  assert.ok(near(call('BESSELY', 1e12, 1), -1.01671250500802507e-7));
  assert.ok(near(call('BESSELJ', -1e12, 1), 7.91380268385044086e-7));
  const out = ['#NUM!', 'the result is out of range'];
  // An order too high beside x for the expansion, past the bounds.
  assert.deepEqual(call('BESSELJ', 20000, 5000), out);
  assert.deepEqual(call('BESSELJ', 10, 1e9), out);
  assert.deepEqual(call('BESSELY', 10, 1e9), out);
  assert.deepEqual(call('BESSELI', 10, 1e9), out);
  assert.deepEqual(call('BESSELK', 1, 1e9), out);
  // Below the bounds the integrals still answer.
  assert.equal(typeof call('BESSELJ', 100, 14000), 'number');
  // Y of a high order by the recurrence from Y0 and Y1 (mpmath's values).
  assert.ok(near(call('BESSELY', 1500, 1000), -0.006605818910226259962));
  assert.ok(near(call('BESSELY', 29, 60), -365163354042.3901914));
});

test('the error functions read numlib at call time', () => {
  const H = F.helpers;
  const saved = H.numlib;
  try {
    H.numlib = Object.assign({}, saved, { erf: () => 0.25, erfc: () => 0.75 });
    assert.deepEqual([call('ERF', 3), call('ERF', 1, 2), call('ERFC', 3), call('ERF.PRECISE', 3)], [0.25, 0, 0.75, 0.25]);
  } finally {
    H.numlib = saved;
  }
});

test('the corpus check compares the Bessel functions at Excel\'s own accuracy, and nothing else', () => {
  const { agrees, toleranceOf } = require('../calc/corpus-check.js');
  // Excel saves BESSELJ(0, 0) as 1 + 2.8e-9 and BESSELJ(10, 1) off by about 1e-5.
  assert.ok(agrees(SV.num(1), 1.00000000283141, toleranceOf(['BESSELJ'])));
  assert.ok(agrees(SV.num(0.04347274616886124), 0.04347224965225415, toleranceOf(['BESSELJ'])));
  assert.ok(agrees(SV.num(0.002507683297243941), 0.0025076847565051246, toleranceOf(['IMREAL', 'BESSELJ'])));
  assert.ok(!agrees(SV.num(0.0030429094042867533), 0.001846551246313725, toleranceOf(['BESSELJ'])));
  assert.ok(!agrees(SV.num(1), 1.00000000283141, toleranceOf(['SQRT'])));
  assert.ok(!agrees(SV.num(1), 1.00000000283141, toleranceOf([])));
});
