'use strict';
// The distributions and elementary functions of the statistics module:
// mpmath's values for the formulas of tests/fixtures/functions/
// distribution-table.json, Gnumeric's for the same formulas, the inverses
// and the elementary functions (distribution-gnumeric.json), every inverse by a round trip through its
// distribution, the refusals with their words, the second names, and the
// arguments that must answer at once.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book, plain } = require('../fixtures/engine/book.js');
const { loadPage } = require('./helpers/page.js');
loadPage('functions');
const F = globalThis.SheetFunctions;
const table = require('../fixtures/functions/distribution-table.json');
const gnumeric = require('../fixtures/functions/distribution-gnumeric.json');

function rel(got, want) { return want === 0 ? Math.abs(got) : Math.abs(got - want) / Math.abs(want); }

// Each formula in a cell of its own; the values as plain numbers, texts,
// booleans or [code, message] for errors.
function calc(formulas, setup) {
  const b = new Book();
  if (setup) setup(b);
  return formulas.map((f, i) => {
    b.set('Z' + (i + 1), f);
    const v = b.value('Z' + (i + 1));
    return v.type === 'error' ? [v.code, v.message] : plain(v);
  });
}

test('the distributions agree with mpmath to 1e-12 relative', () => {
  const got = calc(table.formulas.map((r) => r[0]));
  const off = [];
  table.formulas.forEach(([f, want], i) => {
    if (!(typeof got[i] === 'number' && rel(got[i], want) <= 1e-12)) off.push(f + ' = ' + got[i] + ', mpmath ' + want);
  });
  assert.deepEqual(off, []);
});

test('the distributions, inverses and elementary functions agree with Gnumeric to 1e-9', () => {
  // Where the peer refuses what Excel and this program take.
  const PEER_REFUSES = { '=LOGNORM.DIST(0.3,-1,0.8,TRUE)': 'Gnumeric\'s LOGNORMDIST takes no negative mean' };
  const rows = gnumeric.rows.filter((r) => !PEER_REFUSES[r[0]]);
  assert.deepEqual(gnumeric.rows.filter((r) => typeof r[2] !== 'number').map((r) => r[0]), Object.keys(PEER_REFUSES));
  const got = calc(rows.map((r) => r[0]));
  const off = [];
  rows.forEach(([f, peer, want], i) => {
    if (!(typeof got[i] === 'number' && rel(got[i], want) <= 1e-9)) off.push(f + ' = ' + got[i] + ', ' + peer + ' = ' + want);
  });
  assert.deepEqual(off, []);
});

test('every inverse comes back through its distribution', () => {
  // [inverse with P for the probability, distribution with X for the result, relative tolerance]
  const pairs = [
    ['NORM.S.INV(P)', 'NORM.S.DIST(X,TRUE)'],
    ['NORM.INV(P,3,2.5)', 'NORM.DIST(X,3,2.5,TRUE)'],
    ['LOGNORM.INV(P,0.5,1.2)', 'LOGNORM.DIST(X,0.5,1.2,TRUE)'],
    ['GAMMA.INV(P,2.5,3)', 'GAMMA.DIST(X,2.5,3,TRUE)'],
    ['BETA.INV(P,2,5,1,3)', 'BETA.DIST(X,2,5,TRUE,1,3)'],
    ['CHISQ.INV(P,7)', 'CHISQ.DIST(X,7,TRUE)'],
    ['CHISQ.INV.RT(P,7)', 'CHISQ.DIST.RT(X,7)'],
    ['T.INV(P,6)', 'T.DIST(X,6,TRUE)'],
    ['T.INV(1-P,6)', 'T.DIST.RT(X,6)'],
    ['T.INV.2T(P,6)', 'T.DIST.2T(X,6)'],
    ['F.INV(P,4,9)', 'F.DIST(X,4,9,TRUE)'],
    ['F.INV.RT(P,4,9)', 'F.DIST.RT(X,4,9)'],
  ];
  const ps = [1e-6, 0.01, 0.2, 0.5, 0.8, 0.975];
  const formulas = [];
  const want = [];
  for (const [inv, dist] of pairs) for (const p of ps) {
    formulas.push('=' + dist.replace('X', inv.replace('P', String(p))));
    // T.INV(1-P) comes back as the upper tail of 1-P's inverse, P itself.
    want.push(p);
  }
  const got = calc(formulas);
  const off = [];
  formulas.forEach((f, i) => { if (!(typeof got[i] === 'number' && rel(got[i], want[i]) < 1e-9)) off.push(f + ' = ' + got[i]); });
  assert.deepEqual(off, []);
});

test('the right-tail inverses keep the digits of a small tail', () => {
  const ps = [1e-10, 1e-20, 1e-100];
  const formulas = [];
  for (const p of ps) {
    formulas.push('=CHISQ.DIST.RT(CHISQ.INV.RT(' + p + ',3),3)', '=CHIDIST(CHIINV(' + p + ',3),3)',
      '=F.DIST.RT(F.INV.RT(' + p + ',3,5),3,5)', '=T.DIST.2T(T.INV.2T(' + p + ',4),4)',
      '=T.DIST(T.INV(' + p + ',4),4,TRUE)', '=TDIST(TINV(' + p + ',4),4,2)');
  }
  const got = calc(formulas);
  const off = [];
  formulas.forEach((f, i) => {
    const p = ps[Math.floor(i / 6)];
    if (!(typeof got[i] === 'number' && rel(got[i], p) < 1e-9)) off.push(f + ' = ' + JSON.stringify(got[i]));
  });
  assert.deepEqual(off, []);
});

test('results at the edges', () => {
  const rows = [
    ['=NORM.S.DIST(0,TRUE)', 0.5],
    ['=NORM.S.DIST(0,FALSE)', 1 / Math.sqrt(2 * Math.PI)],
    ['=NORM.S.DIST(0,)', 1 / Math.sqrt(2 * Math.PI)], // a flag left empty is false
    ['=CHISQ.DIST(0,2,FALSE)', 0.5],
    ['=T.DIST.2T(0,5)', 1],
    ['=T.INV(0.5,3)', 0],
    ['=GAMMA(5)', 24],
    ['=GAMMA(-2.5)', -0.9453087204829419],
    ['=GAMMA.DIST(0,1,2,FALSE)', 0.5],
    ['=GAMMA.DIST(0,3,2,FALSE)', 0],
    ['=GAMMA.INV(0,2,3)', 0],
    ['=CHISQ.INV(0,3)', 0],
    ['=CHISQ.INV.RT(1,3)', 0],
    ['=BETA.DIST(0,1,3,FALSE)', 3],
    ['=BETA.DIST(1,2,3,FALSE)', 0],
    ['=BINOM.DIST.RANGE(10,0.5,3)', 0.11718749999999993],
    ['=BINOM.DIST(3,10,0.5,FALSE)', 0.11718749999999993],
    ['=BINOM.DIST.RANGE(10,0.5,0,10)', 1],
    ['=BINOM.INV(10,0.5,0)', 0],
    ['=BINOM.INV(10,0.5,1)', 10],
    ['=BINOM.INV(10,0.5,0.5)', 5],
    ['=CRITBINOM(100,0.3,0.9)', 36],
    ['=HYPGEOMDIST(1,4,8,20)', 0.36326109391124434],
    ['=HYPGEOM.DIST(1,4,8,20,FALSE)', 0.36326109391124434],
    ['=POISSON.DIST(0,0,FALSE)', 1],
    ['=POISSON.DIST(3,0,TRUE)', 1],
    ['=NEGBINOM.DIST(0,3,1,FALSE)', 1],
    ['=FISHERINV(400)', 1],
    ['=FISHERINV(-400)', -1],
    ['=STANDARDIZE(7,3,2)', 2],
    ['=FACTDOUBLE(6)', 48],
    ['=FACTDOUBLE(7)', 105],
    ['=FACTDOUBLE(-1)', 1],
    ['=FACTDOUBLE(0)', 1],
    ['=FACTDOUBLE(7.9)', 105],
    ['=COMBINA(0,0)', 1],
    ['=COMBINA(4,3)', 20],
    ['=COMBINA(10,0)', 1],
    // Large counts keep their digits: the logarithms of 100,002! and 3! would not.
    ['=COMBINA(100000,3)', 166671666700000],
    ['=COMBINA(30,20)', 28277527346376],
    ['=PERMUTATIONA(3,2)', 9],
    ['=PERMUTATIONA(0,0)', 1],
    ['=MULTINOMIAL(2,3,4)', 1260],
    ['=MULTINOMIAL(2.9,1)', 3],
    ['=CEILING.PRECISE(-4.5,2)', -4],
    ['=FLOOR.PRECISE(-4.5,2)', -6],
    ['=CEILING.PRECISE(3,0)', 0],
    ['=CEILING.PRECISE(4.2)', 5],
    ['=ISO.CEILING(4.5,-2)', 6],
    // The quotient is taken to 15 digits before the rounding, as Excel does.
    ['=FLOOR.PRECISE(7.1,0.1)', 71 * 0.1],
    ['=CEILING.PRECISE(0.3,0.1)', 3 * 0.1],
    ['=ACOT(0)', Math.PI / 2],
    ['=SQRTPI(1)', Math.sqrt(Math.PI)],
    ['=SEC(0)', 1],
  ];
  const got = calc(rows.map((r) => r[0]));
  const off = [];
  rows.forEach(([f, want], i) => { if (!(got[i] === want || (typeof got[i] === 'number' && rel(got[i], want) < 1e-14))) off.push(f + ' = ' + JSON.stringify(got[i]) + ', want ' + want); });
  assert.deepEqual(off, []);
});

test('refusals: the error and its words', () => {
  const OUT = ['#NUM!', 'the result is out of range'];
  const rows = [
    ['=NORM.S.INV(0)', ['#NUM!', 'the probability is between 0 and 1']],
    ['=NORM.S.INV(1)', ['#NUM!', 'the probability is between 0 and 1']],
    ['=NORM.DIST(1,0,0,TRUE)', ['#NUM!', 'the standard deviation is above 0']],
    ['=NORM.INV(0.5,0,-1)', ['#NUM!', 'the probability is between 0 and 1 and the deviation above 0']],
    ['=LOGNORM.DIST(0,0,1,TRUE)', ['#NUM!', 'x and the deviation are above 0']],
    ['=EXPON.DIST(-1,1,TRUE)', ['#NUM!', 'x is 0 or more and the rate above 0']],
    ['=WEIBULL.DIST(1,0,1,TRUE)', ['#NUM!', 'x is 0 or more, the shape and scale above 0']],
    ['=GAMMA.INV(1,2,3)', ['#NUM!', 'the probability is 0 up to 1, the shape and scale above 0']],
    ['=GAMMA(0)', ['#NUM!', 'GAMMA is not defined there']],
    ['=GAMMA(-2)', ['#NUM!', 'GAMMA is not defined there']],
    ['=GAMMALN(0)', ['#NUM!', 'GAMMALN wants a number above 0']],
    ['=BETA.DIST(1,2,3,TRUE,1,1)', ['#NUM!', 'a limit is outside what BETA.DIST allows']],
    ['=BETADIST(2,2,3)', ['#NUM!', 'a limit is outside what BETADIST allows']],
    ['=BETA.INV(0,2,3)', ['#NUM!', 'a limit is outside what BETA.INV allows']],
    ['=BETA.INV(1,2,3,2,4)', ['#NUM!', 'a limit is outside what BETA.INV allows']], // as Excel saves it
    ['=POISSON.DIST(-0.000001,5,TRUE)', ['#NUM!', 'x and the mean are 0 or more']], // tested before it is cut
    ['=CHISQ.DIST(0,1,FALSE)', OUT], // an infinite density
    ['=CHISQ.DIST(1,0.5,TRUE)', ['#NUM!', 'x is 0 or more and the degrees of freedom at least 1']],
    ['=CHISQ.INV(1,3)', ['#NUM!', 'the probability is 0 up to 1 and the degrees of freedom at least 1']],
    ['=CHISQ.INV.RT(0,3)', ['#NUM!', 'the probability is above 0 up to 1 and the degrees of freedom at least 1']],
    ['=T.DIST(1,0,TRUE)', ['#NUM!', 'the degrees of freedom are at least 1']],
    ['=T.DIST.2T(-1,3)', ['#NUM!', 'x is 0 or more and the degrees of freedom at least 1']],
    ['=TDIST(1,3,3)', ['#NUM!', 'x is 0 or more, the degrees of freedom at least 1 and the tails 1 or 2']],
    ['=T.INV(1,3)', ['#NUM!', 'the probability is between 0 and 1 and the degrees of freedom at least 1']],
    ['=T.INV.2T(0,3)', ['#NUM!', 'the probability is above 0 up to 1 and the degrees of freedom at least 1']],
    ['=F.INV.RT(1,3,4)', ['#NUM!', 'the probability is between 0 and 1 and the degrees of freedom at least 1']],
    ['=BINOM.DIST(6,5,0.5,TRUE)', ['#NUM!', 'the trials, successes and probability do not fit']],
    ['=BINOM.DIST.RANGE(10,0.5,5,4)', ['#NUM!', 'the trials, successes and probability do not fit']],
    ['=BINOM.INV(10,0.5,1.5)', ['#NUM!', 'the trials, probability and criterion do not fit']],
    ['=NEGBINOM.DIST(1,0,0.5,TRUE)', ['#NUM!', 'the failures, successes and probability do not fit']],
    ['=HYPGEOM.DIST(5,4,8,20,FALSE)', ['#NUM!', 'the sample, successes and population do not fit']],
    ['=POISSON.DIST(1,-1,TRUE)', ['#NUM!', 'x and the mean are 0 or more']],
    ['=CONFIDENCE.NORM(1,1,10)', ['#NUM!', 'alpha is between 0 and 1, the deviation above 0 and the size at least 1']],
    ['=CONFIDENCE.T(0.05,1,1)', ['#DIV/0!', 'a size of 1 has no spread']],
    ['=FISHER(1)', ['#NUM!', 'FISHER wants a number between -1 and 1']],
    ['=ACOSH(0.5)', ['#NUM!', 'ACOSH wants 1 or more']],
    ['=ATANH(-1)', ['#NUM!', 'ATANH wants a number between -1 and 1']],
    ['=ACOTH(1)', ['#NUM!', 'ACOTH wants a number outside -1 to 1']],
    ['=COT(0)', ['#DIV/0!', 'COT of 0']],
    ['=COTH(0)', ['#DIV/0!', 'COTH of 0']],
    ['=CSC(0)', ['#DIV/0!', 'CSC of 0']],
    ['=CSCH(0)', ['#DIV/0!', 'CSCH of 0']],
    ['=SQRTPI(-1)', ['#NUM!', 'SQRTPI wants 0 or more']],
    ['=FACTDOUBLE(-2)', ['#NUM!', 'FACTDOUBLE wants -1 or more']],
    ['=COMBINA(0,1)', ['#NUM!', 'COMBINA wants 0 or more']],
    ['=PERMUTATIONA(-1,2)', ['#NUM!', 'PERMUTATIONA wants 0 or more']],
    ['=MULTINOMIAL(1,-1)', ['#NUM!', 'MULTINOMIAL wants 0 or more']],
    // Arguments: a text that is no number, a block, an error passed on, one left empty.
    ['=NORM.DIST("x",0,1,TRUE)', ['#VALUE!', 'that is not a number']],
    ['=NORM.DIST(A1:A2,0,1,TRUE)', ['#VALUE!', 'a single value was wanted, not a range']],
    ['=NORM.DIST(A1,0,1,TRUE)=NORM.S.DIST(1,TRUE)', true], // a one-cell range holding 1
    ['=NORM.DIST(1,A3,1/0,TRUE)', ['#DIV/0!', 'division by zero']],
    // A required argument left empty is 0, as Excel's saved results have it.
    ['=NORM.DIST(1,,1,TRUE)=NORM.S.DIST(1,TRUE)', true],
    ['=POISSON.DIST(,,)', 1],
    ['=NORM.S.DIST(,)=NORM.S.DIST(0,FALSE)', true],
    // A flag given as the text TRUE or FALSE, in any case.
    ['=NORM.DIST(1,0,1,"TRUE")=NORM.S.DIST(1,TRUE)', true],
    ['=POISSON.DIST(2,3," false ")=POISSON.DIST(2,3,FALSE)', true],
    ['=BINOM.DIST(2,5,0.5,A4)=BINOM.DIST(2,5,0.5,TRUE)', true],
    ['=NORM.S.DIST(1,"yes")', ['#VALUE!', 'that is not a number']],
    ['=NORM.S.DIST("TRUE",TRUE)', ['#VALUE!', 'that is not a number']],
    ['=HYPGEOMDIST(1,,8,20)', ['#VALUE!', 'that is not a number']],
    ['=NEGBINOMDIST(1,,0.5)', ['#VALUE!', 'that is not a number']],
    ['=GAMMA(TRUE)', 1],
  ];
  const got = calc(rows.map((r) => r[0]), (b) => { b.set('A1', '1'); b.set('A2', '2'); b.set('A4', "'true"); });
  const off = [];
  rows.forEach(([f, want], i) => { if (JSON.stringify(got[i]) !== JSON.stringify(want)) off.push(f + ' = ' + JSON.stringify(got[i]) + ', want ' + JSON.stringify(want)); });
  assert.deepEqual(off, []);
});

test('large shapes keep their digits: POISSON.DIST over a million as Excel saves it, BINOM.DIST beside mpmath', () => {
  // [formula, value, relative tolerance]: Excel's saved value, then mpmath's
  // sums of the binomial masses at 30 digits
  const rows = [
    ['=POISSON.DIST(1000000,1000000,TRUE)', 0.5002659614862837, 1e-13],
    ['=BINOM.DIST(500000,1000000,0.5,TRUE)', 0.50039894218066588, 1e-12],
    ['=BINOM.DIST(500700,1000000,0.5,TRUE)', 0.91939298025345737, 1e-12],
    ['=BINOM.DIST(301000,1000000,0.3,TRUE)', 0.98547190018950644, 1e-12],
  ];
  const got = calc(rows.map((r) => r[0]));
  const off = rows.filter((r, i) => !(rel(got[i], r[1]) < r[2])).map((r) => r[0]);
  assert.deepEqual(off, []);
});

test('huge arguments answer at once', () => {
  const OUT = ['#NUM!', 'the result is out of range'];
  // Each of these would run for hours one term or one factor at a time.
  const got = calc(['=BINOM.INV(1e15,0.5,0.5)', '=FACTDOUBLE(1e300)', '=GAMMA(1e308)', '=COMBINA(1e300,2)',
    '=MULTINOMIAL(1e300,1e300)', '=BINOM.DIST.RANGE(1e15,0.5,0,1e14)', '=HYPGEOM.DIST(5e6,1e7,1e7,2e7,TRUE)',
    '=BINOM.INV(1000000,0.3,0.5)']);
  assert.deepEqual(got.slice(0, 4), [OUT, OUT, OUT, OUT]);
  assert.equal(got[4][0], '#NUM!'); // an infinite number, which the cell shows as #NUM!
  assert.equal(got[5], 0); // a tail far below the smallest number
  assert.deepEqual(got[6], ['#NUM!', 'too many terms to add up']);
  assert.equal(got[7], 300000);
});

test('the long loops let the engine stop a formula that runs too long', () => {
  const row = F.lookup('GAMMA.INV');
  let ticks = 0;
  const ctx = { tick() { ticks++; } };
  const v = row.run([{ type: 'number', n: 0.3 }, { type: 'number', n: 2 }, { type: 'number', n: 1 }], ctx);
  assert.equal(v.type, 'number');
  assert.ok(ticks > 50, String(ticks));
  const stop = new Error('out of time');
  assert.throws(() => F.lookup('BINOM.DIST.RANGE').run([100, 0.5, 0, 100].map((n) => ({ type: 'number', n })),
    { tick() { throw stop; } }), (e) => e === stop);
  // Outside a call nothing is ticked.
  assert.equal(F.helpers.numlib.erf(0.3), F.helpers.numlib.erf(0.3));
});

test('second names are the very same entries, and no entry sets a flag', () => {
  const pairs = ('NORMDIST NORM.DIST NORMINV NORM.INV NORMSINV NORM.S.INV LOGINV LOGNORM.INV EXPONDIST EXPON.DIST ' +
    'WEIBULL WEIBULL.DIST GAMMADIST GAMMA.DIST GAMMAINV GAMMA.INV BETAINV BETA.INV CHIDIST CHISQ.DIST.RT ' +
    'CHIINV CHISQ.INV.RT TINV T.INV.2T FDIST F.DIST.RT FINV F.INV.RT BINOMDIST BINOM.DIST CRITBINOM BINOM.INV ' +
    'POISSON POISSON.DIST CONFIDENCE CONFIDENCE.NORM GAMMALN.PRECISE GAMMALN ISO.CEILING CEILING.PRECISE').split(' ');
  for (let i = 0; i < pairs.length; i += 2) assert.equal(F.lookup(pairs[i]), F.lookup(pairs[i + 1]), pairs[i]);
  const names = ('NORM.S.DIST NORMSDIST NORM.S.INV NORM.DIST NORM.INV GAUSS PHI STANDARDIZE LOGNORM.DIST LOGNORMDIST ' +
    'LOGNORM.INV EXPON.DIST WEIBULL.DIST GAMMA.DIST GAMMA.INV GAMMA GAMMALN BETA.DIST BETADIST BETA.INV CHISQ.DIST ' +
    'CHISQ.DIST.RT CHISQ.INV CHISQ.INV.RT T.DIST T.DIST.RT T.DIST.2T TDIST T.INV T.INV.2T F.DIST F.DIST.RT F.INV ' +
    'F.INV.RT BINOM.DIST BINOM.DIST.RANGE BINOM.INV NEGBINOM.DIST HYPGEOM.DIST POISSON.DIST CONFIDENCE.NORM ' +
    'CONFIDENCE.T FISHER FISHERINV HYPGEOMDIST NEGBINOMDIST ACOSH ASINH ATANH ACOT ACOTH COT COTH CSC CSCH SEC ' +
    'SECH SQRTPI FACTDOUBLE COMBINA PERMUTATIONA MULTINOMIAL CEILING.PRECISE FLOOR.PRECISE').split(' ');
  assert.equal(names.length + pairs.length / 2, 84);
  const L = globalThis.SheetFunctionLibrary || loadPage('function-library')['function-library'];
  for (const name of names.concat(pairs)) {
    const e = F.lookup(name);
    assert.ok(e, name);
    for (const flag of ['impure', 'refs', 'special', 'each', 'native']) assert.ok(!e[flag], name + ' ' + flag);
    assert.equal(L.categoryOf(name), 'math', name);
  }
  // A block where one value is wanted is refused, not spread over its cells.
  assert.deepEqual(calc(['=ASINH({1,2})']), [['#VALUE!', 'a single value was wanted, not a range']]);
});

test('BINOM.INV over many trials is the least count whose lower tail reaches alpha', () => {
  const K = require(require('./helpers/page.js').pageFile('statistical-distributions'));
  const row = F.lookup('BINOM.INV');
  const off = [];
  for (const n of [10000, 12345, 1000000]) for (const p of [0.001, 0.5, 0.97]) for (const a of [0, 1e-9, 0.3, 0.999999, 1]) {
    const k = row.run([n, p, a].map((x) => ({ type: 'number', n: x })), null).n;
    const want = a * (1 - 1e-15);
    const ok = (k === n || K.binomCdf(k, n, p) >= want) && (k === 0 || K.binomCdf(k - 1, n, p) < want);
    if (!ok) off.push([n, p, a, k].join(', '));
  }
  assert.deepEqual(off, []);
});
