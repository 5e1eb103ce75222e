'use strict';
// Probability distributions (NORM.DIST to WEIBULL.DIST) and their second
// names, over the numerical kernels (gamma, beta, error functions, the
// series and root searches) and the clock their loops tick; the kernels go
// on SheetFunctions.helpers.numlib for the other statistical modules, the
// mathematics and the engineering modules.
// Publishes no global of its own: the rows join SheetFunctions.FUNCTIONS.
// Reads the globals SheetFunctions, SheetValues.
(function (root) {
  const SF = root.SheetFunctions;
  const SV = root.SheetValues;
  const H = SF.helpers;
  const R = SF.read;
  const add = SF.add;
  const { err, num, row } = SF.make;

  // ================================================ kernels

  // Plain double-precision routines: no typed values, no error values. A
  // result may be not-a-number or infinite; the worksheet functions decide
  // what that means. A loop that ends without meeting its stopping test
  // gives not-a-number rather than a number short of its digits.

  const LANCZOS = [0.99999999999980993, 676.5203681218851, -1259.1392167224028, 771.32342877765313,
    -176.61502916214059, 12.507343278686905, -0.13857109526572012, 9.9843695780195716e-6,
    1.5056327351493116e-7];
  const ACKLAM_A = [-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
    1.383577518672690e+02, -3.066479806614716e+01, 2.506628277459239e+00];
  const ACKLAM_B = [-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
    6.680131188771972e+01, -1.328068155288572e+01];
  const ACKLAM_C = [-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
    -2.549732539343734e+00, 4.374664141464968e+00, 2.938163982698783e+00];
  const ACKLAM_D = [7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
    3.754408661907416e+00];
  const ACKLAM_LOW = 0.02425;
  // A continued fraction's denominator smaller than this is replaced by it.
  const GUARD = 1e-300;
  const SQRT2 = Math.SQRT2;
  const SQRT2PI = Math.sqrt(2 * Math.PI);
  const SQRTPI = Math.sqrt(Math.PI);
  const HALF_LN_2PI = 0.5 * Math.log(2 * Math.PI);

  // The call being evaluated, so that every search and series loop lets the
  // engine's clock stop a formula that runs too long.
  let running = null;
  function tick() { if (running) running.tick(); }
  // The kernels' loops tick the clock of the call they run in.
  function within(ctx, fn) {
    const saved = running;
    running = ctx && typeof ctx.tick === 'function' ? ctx : null;
    try { return fn(); } finally { running = saved; }
  }
  function guarded(v) { return Math.abs(v) < GUARD ? GUARD : v; }

  function lgamma(x) {
    if (x < 0.5) return Math.log(Math.PI / Math.abs(Math.sin(Math.PI * x))) - lgamma(1 - x);
    const y = x - 1;
    let a = LANCZOS[0];
    for (let i = 1; i < 9; i++) a += LANCZOS[i] / (y + i);
    const t = y + 7.5;
    return HALF_LN_2PI + (y + 0.5) * Math.log(t) - t + Math.log(a);
  }

  function gamma(x) {
    if (x > 0 && x < 171 && x === Math.floor(x)) {
      let p = 1;
      for (let i = 2; i < x; i++) p *= i;
      return p;
    }
    if (x < 0.5) return Math.PI / (Math.sin(Math.PI * x) * gamma(1 - x));
    return Math.exp(lgamma(x));
  }

  // A search calls the same incomplete function many times over with the
  // same shapes: their logarithms of gamma are kept for the last pair.
  let lbetaA = NaN, lbetaB = NaN, lbetaV = NaN;
  function lbeta(a, b) {
    if (a === lbetaA && b === lbetaB) return lbetaV;
    lbetaV = lgamma(a) + lgamma(b) - lgamma(a + b);
    lbetaA = a;
    lbetaB = b;
    return lbetaV;
  }
  let lgammaX = NaN, lgammaV = NaN;
  function lgammaOf(a) {
    if (a !== lgammaX) { lgammaV = lgamma(a); lgammaX = a; }
    return lgammaV;
  }

  function erf(x) {
    const a = Math.abs(x);
    let r;
    if (a === 0) return x;
    if (a < 2.5) {
      let term = a, sum = a, met = false;
      const a2 = 2 * a * a;
      for (let n = 1; n < 200; n++) {
        tick();
        term = term * a2 / (2 * n + 1);
        sum += term;
        if (term < 1e-17 * sum) { met = true; break; }
      }
      r = met ? 2 / SQRTPI * Math.exp(-a * a) * sum : NaN;
    } else {
      r = 1 - erfcCF(a);
    }
    return x < 0 ? -r : r;
  }

  // erfc by its continued fraction, modified Lentz, for x of 0.5 and more.
  function erfcCF(x) {
    let f = x, C = x, D = 0;
    for (let n = 1; n < 500; n++) {
      tick();
      const an = n / 2;
      D = x + an * D;
      if (D === 0) D = GUARD;
      D = 1 / D;
      C = x + an / C;
      if (C === 0) C = GUARD;
      const delta = C * D;
      f *= delta;
      if (Math.abs(delta - 1) < 1e-16) return Math.exp(-x * x) / (f * SQRTPI);
    }
    return NaN;
  }

  // Just above 0.5 the fraction has not settled within its 499 steps; there
  // the series of erf keeps every digit of 1 - erf.
  function erfc(x) {
    if (x < 0.5) return 1 - erf(x);
    const r = erfcCF(x);
    return Number.isNaN(r) && x < 2.5 ? 1 - erf(x) : r;
  }

  // Past 40 standard deviations the tail is below the smallest double.
  function normCdf(z) { return z > 40 ? 1 : z < -40 ? 0 : 0.5 * erfc(-z / SQRT2); }
  function normPdf(z) { return Math.exp(-z * z / 2) / SQRT2PI; }

  function acklamTail(q) {
    const c = ACKLAM_C, d = ACKLAM_D;
    return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
      ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  }
  function normInv(p) {
    if (!(p > 0 && p < 1)) return NaN;
    let x;
    if (p < ACKLAM_LOW) {
      x = acklamTail(Math.sqrt(-2 * Math.log(p)));
    } else if (p > 1 - ACKLAM_LOW) {
      x = -acklamTail(Math.sqrt(-2 * Math.log(1 - p)));
    } else {
      const a = ACKLAM_A, b = ACKLAM_B;
      const q = p - 0.5, r = q * q;
      x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
        (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    }
    for (let i = 0; i < 3; i++) {
      const e = x < 0 ? normCdf(x) - p : (1 - p) - normCdf(-x);
      const u = e * SQRT2PI * Math.exp(x * x / 2);
      x = x - u / (1 + x * u / 2);
    }
    return x;
  }

  // [P(a, x), Q(a, x)], the regularized incomplete gamma functions.
  // x^a e^-x / gamma(a). For a large shape the logarithms of x^a e^-x and
  // gamma(a) are each about a ln a, and their difference would keep only
  // the digits left over; Stirling's series with x as a + a·t keeps them all.
  const STIRLING_FROM = 100;
  // lgamma(a) less Stirling's leading terms, for a of STIRLING_FROM and more.
  function stirling(a) {
    const a2 = a * a;
    return (1 / 12 - (1 / 360 - 1 / (1260 * a2)) / a2) / a;
  }
  // ln(1 + u) - u, keeping its digits where u is small.
  function log1pmx(u) {
    if (Math.abs(u) > 0.01) return Math.log1p(u) - u;
    let term = u, sum = 0;
    for (let k = 2; k < 30; k++) {
      term *= -u;
      sum += term / k;
      if (Math.abs(term) < 1e-17 * k * Math.abs(sum)) break;
    }
    return sum;
  }
  function gammaFront(a, x) {
    if (a < STIRLING_FROM) return Math.exp(-x + a * Math.log(x) - lgammaOf(a));
    return Math.exp(a * log1pmx((x - a) / a) + 0.5 * Math.log(a) - HALF_LN_2PI - stirling(a));
  }
  // Near x = a the terms the series and the fraction need grow as the root
  // of the shape; past this many they give up.
  const GAMMA_STEPS = 200000;
  function gammaSteps(a) { return Math.min(GAMMA_STEPS, 1000 + Math.ceil(12 * Math.sqrt(a))); }

  function gammaPQ(a, x) {
    if (x <= 0) return [0, 1];
    const front = gammaFront(a, x);
    const steps = gammaSteps(a);
    if (x < a + 1) {
      let den = a, del = 1 / a, sum = del;
      for (let i = 0; i < steps; i++) {
        tick();
        den += 1;
        del = del * x / den;
        sum += del;
        if (Math.abs(del) < Math.abs(sum) * 1e-16) {
          const P = sum * front;
          return [Math.min(1, P), Math.max(0, 1 - P)];
        }
      }
      return [NaN, NaN];
    }
    let b = x + 1 - a, c = 1 / GUARD, d = 1 / b, h = d;
    for (let i = 1; i < steps; i++) {
      tick();
      const an = -i * (i - a);
      b += 2;
      d = guarded(an * d + b);
      c = guarded(b + an / c);
      d = 1 / d;
      const delta = d * c;
      h *= delta;
      if (Math.abs(delta - 1) < 1e-16) {
        const Q = front * h;
        return [Math.max(0, 1 - Q), Math.min(1, Q)];
      }
    }
    return [NaN, NaN];
  }

  // The continued fraction of the incomplete beta function, modified Lentz.
  function betaCF(x, a, b) {
    let c = 1, d = 1 / guarded(1 - (a + b) * x / (a + 1)), h = d;
    const steps = gammaSteps(Math.max(a, b));
    for (let m = 1; m < steps; m++) {
      tick();
      const m2 = 2 * m;
      let coef = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
      d = 1 / guarded(1 + coef * d);
      c = guarded(1 + coef / c);
      h *= d * c;
      coef = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
      d = 1 / guarded(1 + coef * d);
      c = guarded(1 + coef / c);
      const delta = d * c;
      h *= delta;
      if (Math.abs(delta - 1) < 1e-16) return h;
    }
    return NaN;
  }

  // x^a (1 - x)^b / B(a, b). With both shapes large, about x0 = a/(a + b)
  // the logarithms of the powers and of B(a, b) are each about (a + b) ln 2
  // and more, so the front is taken in Stirling's form about x0.
  function betaFront(x, a, b) {
    if (Math.min(a, b) < STIRLING_FROM) return Math.exp(a * Math.log(x) + b * Math.log1p(-x) - lbeta(a, b));
    const s = a + b, d = x - a / s;
    const lead = a * log1pmx(d * s / a) + b * log1pmx(-d * s / b);
    return Math.exp(lead + 0.5 * Math.log(a * b / s) - HALF_LN_2PI - stirling(a) - stirling(b) + stirling(s));
  }

  // I_x(a, b), the regularized incomplete beta function.
  function betaI(x, a, b) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    const front = betaFront(x, a, b);
    if (x < (a + 1) / (a + b + 2)) return front * betaCF(x, a, b) / a;
    return 1 - front * betaCF(1 - x, b, a) / b;
  }

  // The x in [lo, hi] where the rising f reaches p; hi may be infinite.
  function solveUp(f, p, lo, hi) {
    if (hi === Infinity) {
      hi = Math.max(1, lo + 1);
      for (let i = 0; i < 1100 && f(hi) < p; i++) { tick(); hi = lo + 2 * (hi - lo); }
    }
    for (let i = 0; i < 400; i++) {
      tick();
      const mid = (lo + hi) / 2;
      if (mid === lo || mid === hi) break;
      if (f(mid) < p) lo = mid; else hi = mid;
    }
    return (lo + hi) / 2;
  }
  // The x where the falling g comes down to p: the rising -g reaching -p,
  // so that a small upper tail is searched on its own digits.
  function solveDown(g, p, lo, hi) {
    return solveUp(function (x) { return -g(x); }, -p, lo, hi);
  }

  function chiCdf(x, df) { return gammaPQ(df / 2, x / 2)[0]; }
  function chiRt(x, df) { return gammaPQ(df / 2, x / 2)[1]; }

  function tTail(t, v) { return 0.5 * betaI(v / (v + t * t), v / 2, 0.5); }
  function tCdf(t, v) { const tail = tTail(t, v); return t > 0 ? 1 - tail : tail; }
  function tRt(t, v) { const tail = tTail(t, v); return t > 0 ? tail : 1 - tail; }
  function tRtReal(t, v) { return tTail(t, v); }
  function tPdf(t, v) {
    return Math.exp(lgamma((v + 1) / 2) - lgamma(v / 2) - 0.5 * Math.log(v * Math.PI) -
      ((v + 1) / 2) * Math.log1p(t * t / v));
  }
  // The t of 0 or more whose upper tail is q (q up to one half).
  function tInvUpper(q, v) {
    if (q === 0.5) return 0;
    return solveDown(function (u) { return tRt(u, v); }, q, 0, Infinity);
  }
  function tInv(p, v) {
    if (p === 0.5) return 0;
    return p > 0.5 ? tInvUpper(1 - p, v) : -tInvUpper(p, v);
  }

  function fCdf(x, d1, d2) { return x <= 0 ? 0 : betaI(d1 * x / (d1 * x + d2), d1 / 2, d2 / 2); }
  function fRt(x, d1, d2) { return x <= 0 ? 1 : betaI(d2 / (d2 + d1 * x), d2 / 2, d1 / 2); }
  function fPdf(x, d1, d2) {
    if (x < 0) return 0;
    return Math.exp(0.5 * (d1 * Math.log(d1 * x) + d2 * Math.log(d2) - (d1 + d2) * Math.log(d1 * x + d2)) -
      Math.log(x) - lbeta(d1 / 2, d2 / 2));
  }

  function logChoose(n, k) { return lgamma(n + 1) - lgamma(k + 1) - lgamma(n - k + 1); }
  function binomPmf(k, n, p) {
    if (p === 0) return k === 0 ? 1 : 0;
    if (p === 1) return k === n ? 1 : 0;
    return Math.exp(logChoose(n, k) + k * Math.log(p) + (n - k) * Math.log1p(-p));
  }
  function binomCdf(k, n, p) {
    if (k >= n) return 1;
    if (k < 0) return 0;
    return betaI(1 - p, n - k, k + 1);
  }
  // P(X >= k), on the digits of the upper tail.
  function binomUp(k, n, p) {
    if (k <= 0) return 1;
    if (k > n) return 0;
    return betaI(p, k, n - k + 1);
  }

  const numlib = { erf: erf, erfc: erfc, lgamma: lgamma, gamma: gamma };
  H.numlib = Object.assign(H.numlib || {}, numlib);

  // ================================================ distributions

  const OUT_OF_RANGE = 'the result is out of range';
  const MSG = {
    notNumber: 'that is not a number',
    sd: 'the standard deviation is above 0',
    prob01: 'the probability is between 0 and 1',
    probSd: 'the probability is between 0 and 1 and the deviation above 0',
    lognorm: 'x and the deviation are above 0',
    expon: 'x is 0 or more and the rate above 0',
    shapeScale: 'x is 0 or more, the shape and scale above 0',
    gammaInv: 'the probability is 0 up to 1, the shape and scale above 0',
    gamma: 'GAMMA is not defined there',
    gammaln: 'GAMMALN wants a number above 0',
    limit: 'a limit is outside what ',
    allows: ' allows',
    xDf: 'x is 0 or more and the degrees of freedom at least 1',
    chiInv: 'the probability is 0 up to 1 and the degrees of freedom at least 1',
    probAboveDf: 'the probability is above 0 up to 1 and the degrees of freedom at least 1',
    df: 'the degrees of freedom are at least 1',
    tails: 'x is 0 or more, the degrees of freedom at least 1 and the tails 1 or 2',
    probDf: 'the probability is between 0 and 1 and the degrees of freedom at least 1',
    binom: 'the trials, successes and probability do not fit',
    binomInv: 'the trials, probability and criterion do not fit',
    negbinom: 'the failures, successes and probability do not fit',
    hypgeom: 'the sample, successes and population do not fit',
    poisson: 'x and the mean are 0 or more',
    confidence: 'alpha is between 0 and 1, the deviation above 0 and the size at least 1',
    noSpread: 'a size of 1 has no spread',
    terms: 'too many terms to add up',
    fisher: 'FISHER wants a number between -1 and 1',
    acosh: 'ACOSH wants 1 or more',
    atanh: 'ATANH wants a number between -1 and 1',
    acoth: 'ACOTH wants a number outside -1 to 1',
    ofZero: ' of 0',
    sqrtpi: 'SQRTPI wants 0 or more',
    factdouble: 'FACTDOUBLE wants -1 or more',
    combina: 'COMBINA wants 0 or more',
    permutationa: 'PERMUTATIONA wants 0 or more',
    multinomial: 'MULTINOMIAL wants 0 or more',
  };
  function numErr(message) { return err('#NUM!', message); }
  function div0(message) { return err('#DIV/0!', message); }

  // A row whose arguments are numbers: each one read, left to right, to a
  // plain number (a left-out optional one stays absent, `undefined`, so
  // arithmetic with it is not a number and every comparison with it false;
  // a left-out one the row needs is 0, as in Excel); fn gives a number or
  // an error value.
  function dist(min, max, fn) {
    return row(min, max, function (args, ctx) {
      const xs = new Array(args.length);
      for (let i = 0; i < args.length; i++) {
        const a = args[i];
        if (a && a.omitted && i >= min) continue;
        const n = R.numArg(a);
        if (typeof n !== 'number') return n;
        xs[i] = n;
      }
      const saved = running;
      running = ctx && typeof ctx.tick === 'function' ? ctx : null;
      let r;
      try { r = fn(xs); } finally { running = saved; }
      if (typeof r !== 'number') return r;
      return Number.isFinite(r) ? num(r) : numErr(OUT_OF_RANGE);
    });
  }
  function trunc(x) { return Math.trunc(x); }
  function on(flag) { return flag !== undefined && flag !== 0; }
  function or(x, fallback) { return x === undefined ? fallback : x; }

  // The lower tails searched from 0 up; the upper tail on its own digits
  // when it is the smaller one.
  function chiInvLow(p, df) {
    return 2 * solveUp(function (x) { return gammaPQ(df / 2, x)[0]; }, p, 0, Infinity);
  }
  function chiInvRt(p, df) {
    if (p < 0.5) return 2 * solveDown(function (x) { return gammaPQ(df / 2, x)[1]; }, p, 0, Infinity);
    return chiInvLow(1 - p, df);
  }
  function fInvLow(p, d1, d2) {
    return solveUp(function (x) { return fCdf(x, d1, d2); }, p, 0, Infinity);
  }
  function fInvRt(p, d1, d2) {
    if (p < 0.5) return solveDown(function (x) { return fRt(x, d1, d2); }, p, 0, Infinity);
    return fInvLow(1 - p, d1, d2);
  }

  // Beyond this many terms a sum of masses is read off the incomplete beta
  // function, or refused where there is none.
  const TERMS = 10000;
  const HYPGEOM_TERMS = 1000000;

  // BINOM.DIST.RANGE's sum of masses from s1 to s2.
  function binomRange(n, p, s1, s2) {
    if (s2 - s1 < TERMS) {
      let s = 0;
      for (let k = s1; k <= s2; k++) { tick(); s += binomPmf(k, n, p); }
      return Math.min(1, s);
    }
    if (s1 > n * p) return Math.min(1, binomUp(s1, n, p) - binomUp(s2 + 1, n, p));
    return Math.min(1, binomCdf(s2, n, p) - binomCdf(s1 - 1, n, p));
  }

  // BINOM.INV: the least k whose lower tail reaches alpha (less a hair).
  function binomInv(n, p, alpha) {
    const want = alpha * (1 - 1e-15);
    if (n < TERMS) {
      let s = 0;
      for (let k = 0; k <= n; k++) {
        tick();
        s += binomPmf(k, n, p);
        if (s >= want) return k;
      }
      return n;
    }
    // A halving search over 0..n on the incomplete beta function, from a
    // bracket about the normal approximation's answer, widened until it holds.
    const top = binomCdf(n - 1, n, p);
    if (Number.isNaN(top)) return NaN;
    if (!(top < want)) {
      const sd = Math.sqrt(n * p * (1 - p));
      const guess = Math.round(n * p + sd * normInv(Math.min(1 - 1e-12, Math.max(1e-12, alpha))));
      let step = Math.max(8, Math.ceil(sd / 16));
      let lo = Math.max(-1, Math.min(n - 2, guess - step));
      while (lo > -1 && !(binomCdf(lo, n, p) < want)) { tick(); step *= 2; lo = Math.max(-1, lo - step); }
      let hi = Math.max(lo + 1, Math.min(n - 1, guess + step));
      while (hi < n - 1 && !(binomCdf(hi, n, p) >= want)) { tick(); step *= 2; hi = Math.min(n - 1, hi + step); }
      // cdf(lo) < want <= cdf(hi), with cdf(-1) = 0 and cdf(n - 1) = top
      while (hi - lo > 1) {
        tick();
        const mid = Math.floor(lo + (hi - lo) / 2);
        const c = binomCdf(mid, n, p);
        if (Number.isNaN(c)) return NaN;
        if (c >= want) hi = mid; else lo = mid;
      }
      return hi;
    }
    return n;
  }

  function hypgeomMass(j, n, K, N) {
    return Math.exp(logChoose(K, j) + logChoose(N - K, n - j) - logChoose(N, n));
  }
  // HYPGEOM.DIST(k, n, K, N, cum)
  function hypgeom(k, n, K, N, cum) {
    k = trunc(k); n = trunc(n); K = trunc(K); N = trunc(N);
    if (n < 0 || n > N || K < 0 || K > N || N < 1 || k < 0 || k > Math.min(n, K) || k < Math.max(0, n - N + K)) {
      return numErr(MSG.hypgeom);
    }
    if (!cum) return hypgeomMass(k, n, K, N);
    const from = Math.max(0, n - N + K);
    if (k - from >= HYPGEOM_TERMS) return numErr(MSG.terms);
    let s = 0;
    for (let j = from; j <= k; j++) { tick(); s += hypgeomMass(j, n, K, N); }
    return Math.min(1, s);
  }
  // NEGBINOM.DIST(f, s, p, cum)
  function negbinom(f, s, p, cum) {
    f = trunc(f); s = trunc(s);
    if (f < 0 || s < 1 || p < 0 || p > 1) return numErr(MSG.negbinom);
    if (cum) return betaI(p, s, f + 1);
    return Math.exp(logChoose(f + s - 1, f) + s * Math.log(p) + (f === 0 ? 0 : f * Math.log(1 - p)));
  }

  function gammaDensity(x, a, b) {
    if (x === 0) return a === 1 ? 1 / b : a < 1 ? Infinity : 0;
    return Math.exp((a - 1) * Math.log(x) - x / b - a * Math.log(b) - lgamma(a));
  }
  function betaDensity(y, a, b, width) {
    if (y === 0 || y === 1) {
      const shape = y === 0 ? a : b;
      return shape === 1 ? Math.exp(-lbeta(a, b)) / width : shape < 1 ? Infinity : 0;
    }
    return Math.exp((a - 1) * Math.log(y) + (b - 1) * Math.log1p(-y) - lbeta(a, b)) / width;
  }
  function chiDensity(x, df) {
    if (x === 0) return df === 2 ? 0.5 : df === 1 ? Infinity : 0;
    return Math.exp((df / 2 - 1) * Math.log(x) - x / 2 - (df / 2) * Math.LN2 - lgamma(df / 2));
  }
  function betaDist(name) {
    return function (x) {
      const al = x[1], be = x[2], A = or(x[4], 0), B = or(x[5], 1);
      if (al <= 0 || be <= 0 || x[0] < A || x[0] > B || A === B) return numErr(MSG.limit + name + MSG.allows);
      const y = (x[0] - A) / (B - A);
      return on(x[3]) ? betaI(y, al, be) : betaDensity(y, al, be, B - A);
    };
  }
  const betaDistFn = betaDist('BETA.DIST');
  function chiDf(df) { return df < 1 || df > 1e10; }

  const DISTRIBUTIONS = {
    // NORM.S.DIST(z, cumulative)
    'NORM.S.DIST': dist(2, 2, function (x) { return on(x[1]) ? normCdf(x[0]) : normPdf(x[0]); }),
    // NORMSDIST(z)
    NORMSDIST: dist(1, 1, function (x) { return normCdf(x[0]); }),
    // NORM.S.INV(probability)
    'NORM.S.INV': dist(1, 1, function (x) {
      return x[0] <= 0 || x[0] >= 1 ? numErr(MSG.prob01) : normInv(x[0]);
    }),
    // NORM.DIST(x, mean, standard_dev, cumulative)
    'NORM.DIST': dist(4, 4, function (x) {
      const s = x[2];
      if (s <= 0) return numErr(MSG.sd);
      const z = (x[0] - x[1]) / s;
      return on(x[3]) ? normCdf(z) : normPdf(z) / s;
    }),
    // NORM.INV(probability, mean, standard_dev)
    'NORM.INV': dist(3, 3, function (x) {
      if (x[0] <= 0 || x[0] >= 1 || x[2] <= 0) return numErr(MSG.probSd);
      return x[1] + x[2] * normInv(x[0]);
    }),
    // GAUSS(z): Excel's own form, so its digits agree.
    GAUSS: dist(1, 1, function (x) { return normCdf(x[0]) - 0.5; }),
    // PHI(x)
    PHI: dist(1, 1, function (x) { return normPdf(x[0]); }),
    // STANDARDIZE(x, mean, standard_dev)
    STANDARDIZE: dist(3, 3, function (x) {
      return x[2] <= 0 ? numErr(MSG.sd) : (x[0] - x[1]) / x[2];
    }),
    // LOGNORM.DIST(x, mean, standard_dev, cumulative)
    'LOGNORM.DIST': dist(4, 4, function (x) {
      if (x[0] <= 0 || x[2] <= 0) return numErr(MSG.lognorm);
      const z = (Math.log(x[0]) - x[1]) / x[2];
      return on(x[3]) ? normCdf(z) : normPdf(z) / (x[0] * x[2]);
    }),
    // LOGNORMDIST(x, mean, standard_dev)
    LOGNORMDIST: dist(3, 3, function (x) {
      if (x[0] <= 0 || x[2] <= 0) return numErr(MSG.lognorm);
      return normCdf((Math.log(x[0]) - x[1]) / x[2]);
    }),
    // LOGNORM.INV(probability, mean, standard_dev)
    'LOGNORM.INV': dist(3, 3, function (x) {
      if (x[0] <= 0 || x[0] >= 1 || x[2] <= 0) return numErr(MSG.probSd);
      return Math.exp(x[1] + x[2] * normInv(x[0]));
    }),
    // EXPON.DIST(x, lambda, cumulative)
    'EXPON.DIST': dist(3, 3, function (x) {
      const l = x[1];
      if (x[0] < 0 || l <= 0) return numErr(MSG.expon);
      return on(x[2]) ? -Math.expm1(-l * x[0]) : l * Math.exp(-l * x[0]);
    }),
    // WEIBULL.DIST(x, alpha, beta, cumulative)
    'WEIBULL.DIST': dist(4, 4, function (x) {
      const a = x[1], b = x[2];
      if (x[0] < 0 || a <= 0 || b <= 0) return numErr(MSG.shapeScale);
      const w = Math.pow(x[0] / b, a);
      return on(x[3]) ? -Math.expm1(-w) : (a / Math.pow(b, a)) * Math.pow(x[0], a - 1) * Math.exp(-w);
    }),
    // GAMMA.DIST(x, alpha, beta, cumulative)
    'GAMMA.DIST': dist(4, 4, function (x) {
      const a = x[1], b = x[2];
      if (x[0] < 0 || a <= 0 || b <= 0) return numErr(MSG.shapeScale);
      return on(x[3]) ? gammaPQ(a, x[0] / b)[0] : gammaDensity(x[0], a, b);
    }),
    // GAMMA.INV(probability, alpha, beta)
    'GAMMA.INV': dist(3, 3, function (x) {
      const p = x[0], a = x[1], b = x[2];
      if (p < 0 || p >= 1 || a <= 0 || b <= 0) return numErr(MSG.gammaInv);
      if (p === 0) return 0;
      return b * solveUp(function (t) { return gammaPQ(a, t)[0]; }, p, 0, Infinity);
    }),
    // GAMMA(number)
    GAMMA: dist(1, 1, function (x) {
      const v = x[0];
      if (v === 0 || (v < 0 && v === Math.floor(v))) return numErr(MSG.gamma);
      return gamma(v);
    }),
    // GAMMALN(x)
    GAMMALN: dist(1, 1, function (x) { return x[0] <= 0 ? numErr(MSG.gammaln) : lgamma(x[0]); }),
    // BETA.DIST(x, alpha, beta, cumulative, [A], [B])
    'BETA.DIST': dist(4, 6, betaDistFn),
    // BETADIST(x, alpha, beta, [A], [B])
    BETADIST: dist(3, 5, (function () {
      const fn = betaDist('BETADIST');
      return function (x) { return fn([x[0], x[1], x[2], 1, x[3], x[4]]); };
    })()),
    // BETA.INV(probability, alpha, beta, [A], [B])
    'BETA.INV': dist(3, 5, function (x) {
      const p = x[0], al = x[1], be = x[2], A = or(x[3], 0), B = or(x[4], 1);
      // A probability of 1 is refused, as Excel's saved results have it.
      if (p <= 0 || p >= 1 || al <= 0 || be <= 0 || A >= B) return numErr(MSG.limit + 'BETA.INV' + MSG.allows);
      const y = solveUp(function (t) { return betaI(t, al, be); }, p, 0, 1);
      return A + (B - A) * y;
    }),
    // CHISQ.DIST(x, deg_freedom, cumulative)
    'CHISQ.DIST': dist(3, 3, function (x) {
      const df = trunc(x[1]);
      if (x[0] < 0 || chiDf(df)) return numErr(MSG.xDf);
      return on(x[2]) ? chiCdf(x[0], df) : chiDensity(x[0], df);
    }),
    // CHISQ.DIST.RT(x, deg_freedom)
    'CHISQ.DIST.RT': dist(2, 2, function (x) {
      const df = trunc(x[1]);
      if (x[0] < 0 || chiDf(df)) return numErr(MSG.xDf);
      return chiRt(x[0], df);
    }),
    // CHISQ.INV(probability, deg_freedom)
    'CHISQ.INV': dist(2, 2, function (x) {
      const p = x[0], df = trunc(x[1]);
      if (p < 0 || p >= 1 || chiDf(df)) return numErr(MSG.chiInv);
      return p === 0 ? 0 : chiInvLow(p, df);
    }),
    // CHISQ.INV.RT(probability, deg_freedom)
    'CHISQ.INV.RT': dist(2, 2, function (x) {
      const p = x[0], df = trunc(x[1]);
      if (p <= 0 || p > 1 || chiDf(df)) return numErr(MSG.probAboveDf);
      return p === 1 ? 0 : chiInvRt(p, df);
    }),
    // T.DIST(x, deg_freedom, cumulative)
    'T.DIST': dist(3, 3, function (x) {
      const df = trunc(x[1]);
      if (df < 1) return numErr(MSG.df);
      return on(x[2]) ? tCdf(x[0], df) : tPdf(x[0], df);
    }),
    // T.DIST.RT(x, deg_freedom)
    'T.DIST.RT': dist(2, 2, function (x) {
      const df = trunc(x[1]);
      return df < 1 ? numErr(MSG.df) : tRt(x[0], df);
    }),
    // T.DIST.2T(x, deg_freedom)
    'T.DIST.2T': dist(2, 2, function (x) {
      const df = trunc(x[1]);
      if (df < 1 || x[0] < 0) return numErr(MSG.xDf);
      return Math.min(1, 2 * tRt(x[0], df));
    }),
    // TDIST(x, deg_freedom, tails)
    TDIST: dist(3, 3, function (x) {
      const df = trunc(x[1]), tails = trunc(x[2]);
      if (df < 1 || x[0] < 0 || (tails !== 1 && tails !== 2)) return numErr(MSG.tails);
      return Math.min(1, tails * tRt(x[0], df));
    }),
    // T.INV(probability, deg_freedom)
    'T.INV': dist(2, 2, function (x) {
      const p = x[0], df = trunc(x[1]);
      if (p <= 0 || p >= 1 || df < 1) return numErr(MSG.probDf);
      return tInv(p, df);
    }),
    // T.INV.2T(probability, deg_freedom): the upper tail of p/2, on its digits.
    'T.INV.2T': dist(2, 2, function (x) {
      const p = x[0], df = trunc(x[1]);
      if (p <= 0 || p > 1 || df < 1) return numErr(MSG.probAboveDf);
      return tInvUpper(p / 2, df);
    }),
    // F.DIST(x, deg_freedom1, deg_freedom2, cumulative)
    'F.DIST': dist(4, 4, function (x) {
      const d1 = trunc(x[1]), d2 = trunc(x[2]);
      if (x[0] < 0 || d1 < 1 || d2 < 1) return numErr(MSG.xDf);
      return on(x[3]) ? fCdf(x[0], d1, d2) : fPdf(x[0], d1, d2);
    }),
    // F.DIST.RT(x, deg_freedom1, deg_freedom2)
    'F.DIST.RT': dist(3, 3, function (x) {
      const d1 = trunc(x[1]), d2 = trunc(x[2]);
      if (x[0] < 0 || d1 < 1 || d2 < 1) return numErr(MSG.xDf);
      return fRt(x[0], d1, d2);
    }),
    // F.INV(probability, deg_freedom1, deg_freedom2)
    'F.INV': dist(3, 3, function (x) {
      const p = x[0], d1 = trunc(x[1]), d2 = trunc(x[2]);
      if (p <= 0 || p >= 1 || d1 < 1 || d2 < 1) return numErr(MSG.probDf);
      return fInvLow(p, d1, d2);
    }),
    // F.INV.RT(probability, deg_freedom1, deg_freedom2)
    'F.INV.RT': dist(3, 3, function (x) {
      const p = x[0], d1 = trunc(x[1]), d2 = trunc(x[2]);
      if (p <= 0 || p >= 1 || d1 < 1 || d2 < 1) return numErr(MSG.probDf);
      return fInvRt(p, d1, d2);
    }),
    // BINOM.DIST(number_s, trials, probability_s, cumulative)
    'BINOM.DIST': dist(4, 4, function (x) {
      const k = trunc(x[0]), n = trunc(x[1]), p = x[2];
      if (k < 0 || n < 0 || k > n || p < 0 || p > 1) return numErr(MSG.binom);
      return on(x[3]) ? binomCdf(k, n, p) : binomPmf(k, n, p);
    }),
    // BINOM.DIST.RANGE(trials, probability_s, number_s, [number_s2])
    'BINOM.DIST.RANGE': dist(3, 4, function (x) {
      const n = trunc(x[0]), p = x[1], s1 = trunc(x[2]), s2 = x[3] === undefined ? s1 : trunc(x[3]);
      if (n < 0 || p < 0 || p > 1 || s1 < 0 || s1 > n || s2 < s1 || s2 > n) return numErr(MSG.binom);
      return binomRange(n, p, s1, s2);
    }),
    // BINOM.INV(trials, probability_s, alpha)
    'BINOM.INV': dist(3, 3, function (x) {
      const n = trunc(x[0]), p = x[1], a = x[2];
      if (n < 0 || p < 0 || p > 1 || a < 0 || a > 1) return numErr(MSG.binomInv);
      return binomInv(n, p, a);
    }),
    // NEGBINOM.DIST(number_f, number_s, probability_s, cumulative)
    'NEGBINOM.DIST': dist(4, 4, function (x) { return negbinom(x[0], x[1], x[2], on(x[3])); }),
    // HYPGEOM.DIST(sample_s, number_sample, population_s, number_pop, cumulative)
    'HYPGEOM.DIST': dist(5, 5, function (x) { return hypgeom(x[0], x[1], x[2], x[3], on(x[4])); }),
    // POISSON.DIST(x, mean, cumulative)
    'POISSON.DIST': dist(3, 3, function (x) {
      // x is tested before it is cut to a whole number, as in Excel.
      const k = trunc(x[0]), mu = x[1];
      if (x[0] < 0 || mu < 0) return numErr(MSG.poisson);
      if (on(x[2])) return gammaPQ(k + 1, mu)[1];
      if (mu === 0) return k === 0 ? 1 : 0;
      return Math.exp(-mu + k * Math.log(mu) - lgamma(k + 1));
    }),
    // CONFIDENCE.NORM(alpha, standard_dev, size)
    'CONFIDENCE.NORM': dist(3, 3, function (x) {
      const a = x[0], s = x[1], n = trunc(x[2]);
      if (a <= 0 || a >= 1 || s <= 0 || n < 1) return numErr(MSG.confidence);
      return -normInv(a / 2) * s / Math.sqrt(n);
    }),
    // CONFIDENCE.T(alpha, standard_dev, size)
    'CONFIDENCE.T': dist(3, 3, function (x) {
      const a = x[0], s = x[1], n = trunc(x[2]);
      if (a <= 0 || a >= 1 || s <= 0 || n < 1) return numErr(MSG.confidence);
      if (n === 1) return div0(MSG.noSpread);
      return -tInv(a / 2, n - 1) * s / Math.sqrt(n);
    }),
    // FISHER(x): Excel's own form, so its digits agree.
    FISHER: dist(1, 1, function (x) {
      return Math.abs(x[0]) >= 1 ? numErr(MSG.fisher) : 0.5 * Math.log((1 + x[0]) / (1 - x[0]));
    }),
    // FISHERINV(y)
    FISHERINV: dist(1, 1, function (x) {
      const e = Math.exp(2 * x[0]);
      return e === Infinity ? 1 : (e - 1) / (e + 1);
    }),
  };
  // The older names that give the mass only.
  // The two older mass functions refuse an argument left empty.
  function noneEmpty(entry) {
    const run = entry.run;
    entry.run = function (args, ctx) {
      for (const a of args) if (a && a.omitted) return R.bad(MSG.notNumber);
      return run(args, ctx);
    };
    return entry;
  }
  DISTRIBUTIONS.HYPGEOMDIST = noneEmpty(dist(4, 4, function (x) { return hypgeom(x[0], x[1], x[2], x[3], false); }));
  DISTRIBUTIONS.NEGBINOMDIST = noneEmpty(dist(3, 3, function (x) { return negbinom(x[0], x[1], x[2], false); }));
  // The cumulative flag reads the text TRUE or FALSE as its truth value,
  // as Excel reads a flag given as text.
  const FLAG_AT = {
    'NORM.S.DIST': 1, 'NORM.DIST': 3, 'LOGNORM.DIST': 3, 'EXPON.DIST': 2, 'WEIBULL.DIST': 3, 'GAMMA.DIST': 3,
    'BETA.DIST': 3, 'CHISQ.DIST': 2, 'T.DIST': 2, 'F.DIST': 3, 'BINOM.DIST': 3, 'NEGBINOM.DIST': 3,
    'HYPGEOM.DIST': 4, 'POISSON.DIST': 2,
  };
  for (const name of Object.keys(FLAG_AT)) {
    const at = FLAG_AT[name], run = DISTRIBUTIONS[name].run;
    DISTRIBUTIONS[name].run = function (args, ctx) {
      const x = at < args.length ? R.one(args[at]) : null;
      if (!x || x.type !== 'string') return run(args, ctx);
      const word = x.s.trim().toUpperCase();
      if (word !== 'TRUE' && word !== 'FALSE') return run(args, ctx);
      const flagged = args.slice();
      flagged[at] = SV.bool(word === 'TRUE');
      return run(flagged, ctx);
    };
  }
  add(DISTRIBUTIONS);

  const SECOND_NAMES = {
    NORMDIST: 'NORM.DIST', NORMINV: 'NORM.INV', NORMSINV: 'NORM.S.INV', LOGINV: 'LOGNORM.INV',
    EXPONDIST: 'EXPON.DIST', WEIBULL: 'WEIBULL.DIST', GAMMADIST: 'GAMMA.DIST', GAMMAINV: 'GAMMA.INV',
    BETAINV: 'BETA.INV', CHIDIST: 'CHISQ.DIST.RT', CHIINV: 'CHISQ.INV.RT', TINV: 'T.INV.2T',
    FDIST: 'F.DIST.RT', FINV: 'F.INV.RT', BINOMDIST: 'BINOM.DIST', CRITBINOM: 'BINOM.INV',
    POISSON: 'POISSON.DIST', CONFIDENCE: 'CONFIDENCE.NORM', 'GAMMALN.PRECISE': 'GAMMALN',
  };
  for (const name of Object.keys(SECOND_NAMES)) SF.alias(name, SECOND_NAMES[name]);

  // The kernels, the clock and the numeric rows that the other statistical
  // modules and the elementary functions of mathematics are written with.
  H.statistics = Object.freeze({
    lgamma: lgamma, normCdf: normCdf, normInv: normInv, gammaPQ: gammaPQ, tRtReal: tRtReal, fCdf: fCdf, fRt: fRt,
    logChoose: logChoose, tick: tick, within: within, MSG: MSG, OUT_OF_RANGE: OUT_OF_RANGE, div0: div0, dist: dist,
    trunc: trunc, or: or, TERMS: TERMS,
  });

  // The kernels, for tests and benchmarks in Node.
  if (typeof module === 'object' && module.exports) {
    module.exports = {
      lgamma: lgamma, gamma: gamma, lbeta: lbeta, erf: erf, erfc: erfc, normCdf: normCdf, normPdf: normPdf,
      normInv: normInv, gammaPQ: gammaPQ, betaI: betaI, solveUp: solveUp, chiCdf: chiCdf, chiRt: chiRt,
      tCdf: tCdf, tRt: tRt, tPdf: tPdf, tRtReal: tRtReal, tInv: tInv, fCdf: fCdf, fRt: fRt, fPdf: fPdf,
      logChoose: logChoose, binomPmf: binomPmf, binomCdf: binomCdf, SQRT2: SQRT2, SQRT2PI: SQRT2PI,
    };
  }
})(typeof globalThis !== 'undefined' ? globalThis : this);
