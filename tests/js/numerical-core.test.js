'use strict';
// The numerical kernels of the statistics module: mpmath's values for the
// table tests/fixtures/functions/distribution-table.json (made by
// make-distribution-table.py beside it), the edge cases that fix which
// path a kernel takes, the loops that give not-a-number when they do not
// settle, and numlib on the shared routines.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, pageFile } = require('./helpers/page.js');
loadPage('functions');
const F = globalThis.SheetFunctions;
const K = require(pageFile('statistical-distributions'));
const table = require('../fixtures/functions/distribution-table.json');

const REL = 1e-12;
function rel(got, want) { return want === 0 ? Math.abs(got) : Math.abs(got - want) / Math.abs(want); }

test('the kernels agree with mpmath to 1e-12 relative', () => {
  const call = {
    gammaP: (a, x) => K.gammaPQ(a, x)[0],
    gammaQ: (a, x) => K.gammaPQ(a, x)[1],
  };
  const off = [];
  for (const [name, args, want] of table.kernels) {
    const got = (call[name] || K[name])(...args);
    if (!(rel(got, want) <= REL)) off.push(name + '(' + args.join(', ') + ') = ' + got + ', mpmath ' + want);
  }
  assert.deepEqual(off, []);
});

test('which path a kernel takes: exact products, reflection, series and fractions', () => {
  assert.equal(K.gamma(5), 24);
  assert.equal(K.gamma(1), 1);
  assert.equal(K.gamma(2), 1);
  assert.equal(K.gamma(172), Infinity);
  assert.ok(rel(K.gamma(0.25), 3.625609908221908) < REL, 'reflection above 0');
  assert.ok(rel(K.gamma(-0.5), -2 * Math.sqrt(Math.PI)) < REL, 'reflection below 0');
  assert.equal(K.erf(0), 0);
  assert.equal(K.erf(-1), -K.erf(1));
  assert.equal(K.erfc(0.4), 1 - K.erf(0.4));
  assert.ok(rel(K.erf(3), 0.9999779095030014) < REL);
  assert.equal(K.normInv(0.5), 0);
  assert.ok(Number.isNaN(K.normInv(0)));
  assert.ok(Number.isNaN(K.normInv(1)));
  assert.ok(K.normInv(0.01) < -2.3 && K.normInv(0.99) > 2.3);
  assert.deepEqual(K.gammaPQ(3, 0), [0, 1]);
  assert.deepEqual(K.gammaPQ(3, -1), [0, 1]);
  assert.equal(K.betaI(0, 2, 3), 0);
  assert.equal(K.betaI(1, 2, 3), 1);
  for (const v of [1, 2.5, 10]) {
    assert.equal(K.tCdf(0, v), 0.5);
    assert.equal(K.tRt(0, v), 0.5);
    assert.equal(K.tInv(0.5, v), 0);
  }
  assert.equal(K.tRtReal(1.5, 7.5), 0.5 * K.betaI(7.5 / (7.5 + 2.25), 3.75, 0.5));
  assert.equal(K.fCdf(0, 3, 4), 0);
  assert.equal(K.fRt(0, 3, 4), 1);
  assert.ok(Number.isNaN(K.fPdf(0, 3, 4)));
  assert.deepEqual([K.binomPmf(0, 5, 0), K.binomPmf(1, 5, 0), K.binomPmf(5, 5, 1), K.binomPmf(4, 5, 1)], [1, 0, 1, 0]);
  assert.deepEqual([K.binomCdf(5, 5, 0.3), K.binomCdf(-1, 5, 0.3)], [1, 0]);
});

test('the pairs of the incomplete gamma function lie within 0 and 1 and add up to 1', () => {
  for (const a of [0.1, 0.5, 1, 3, 12.5, 80]) {
    for (const x of [1e-3, 0.5, 1, 2, 5, 13, 40, 120, 500]) {
      const [p, q] = K.gammaPQ(a, x);
      assert.ok(p >= 0 && p <= 1 && q >= 0 && q <= 1, a + ', ' + x);
      assert.ok(Math.abs(p + q - 1) < 1e-14, a + ', ' + x);
    }
  }
});

test('the inverse normal stays accurate out in both tails', () => {
  for (const p of [1e-300, 1e-100, 1e-20, 1e-8, 0.02, 0.3]) {
    const z = K.normInv(p);
    // Each last place of z moves the tail by z times as much.
    assert.ok(rel(K.normCdf(z), p) < 1e-14 * Math.max(1, z * z), String(p));
  }
});

test('a search that never reaches its target ends after its doublings', () => {
  let calls = 0;
  const x = K.solveUp(() => { calls++; return 0; }, 1, 0, Infinity);
  assert.equal(x, Infinity);
  assert.ok(calls <= 1100 + 400, String(calls));
  // A bracket given whole is only halved.
  assert.ok(Math.abs(K.solveUp((t) => t * t, 2, 0, 2) - Math.SQRT2) < 1e-15);
  assert.equal(K.solveUp((t) => t, 0.25, 0, Infinity), 0.25);
});

test('the incomplete gamma function keeps its digits about the middle of large shapes', () => {
  // [a, x, P, Q] from mpmath at 30 digits
  const rows = [
    [150, 150, 0.51085822974935968, 0.48914177025064032],
    [20000, 20000, 0.50094031623374932, 0.49905968376625068],
    [50000, 51000, 0.99999558806074488, 4.4119392551203062e-6],
    [1000000, 1001500, 0.93313889576410224, 0.066861104235897762],
  ];
  const off = [];
  for (const [a, x, p, q] of rows) {
    const [P, Q] = K.gammaPQ(a, x);
    if (!(rel(P, p) < 1e-12 && rel(Q, q) < 1e-12)) off.push(a + ', ' + x + ': ' + P + ', ' + Q);
  }
  assert.deepEqual(off, []);
});

test('a series or fraction that does not settle gives not-a-number, not a short answer', () => {
  // The series of P(a, x) near x = a takes more than its 200,000 terms for so large an a.
  assert.ok(Number.isNaN(K.gammaPQ(1e14, 1e14)[0]));
  assert.ok(Number.isNaN(K.gammaPQ(1e14, 1e14)[1]));
  // Just above 0.5 the fraction of erfc has not settled in 499 steps; the
  // series of erf gives erfc its digits there instead.
  for (const [x, want] of [[0.5, 0.4795001221869535], [0.55, 0.436676633674891], [0.6, 0.39614390915207407]]) {
    assert.ok(rel(K.erfc(x), want) < 1e-15, String(x));
  }
});

test('numlib is on the shared routines once the statistics module has loaded', () => {
  const lib = F.helpers.numlib;
  assert.deepEqual(Object.keys(lib).sort(), ['erf', 'erfc', 'gamma', 'lgamma']);
  assert.equal(lib.erf, K.erf);
  assert.equal(lib.erfc, K.erfc);
  assert.equal(lib.lgamma, K.lgamma);
  assert.equal(lib.gamma, K.gamma);
  assert.equal(lib.gamma(6), 120);
});
