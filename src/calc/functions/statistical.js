'use strict';
// Descriptive statistics and hypothesis tests (AVEDEV to Z.TEST), matrices,
// least squares and trend (MDETERM, LINEST, TREND...), and the exponential
// smoothing forecasts (FORECAST.ETS and its kin).
// Publishes no global of its own: the rows join SheetFunctions.FUNCTIONS.
// Reads the globals SheetFunctions, SheetValues.
(function (root) {
  const SF = root.SheetFunctions;
  const SV = root.SheetValues;
  const H = SF.helpers;
  const R = SF.read;
  const add = SF.add;
  const { err, num, numErr, row } = SF.make;

  const { normCdf, normInv, gammaPQ, tRtReal, fCdf, fRt, tick, within, MSG, OUT_OF_RANGE, div0 } = H.statistics;

  // ================================================ descriptive statistics and tests

  const DMSG = {
    noNumbers: 'no numbers',
    noValues: 'no values',
    fewValues: 'too few values',
    harmean: 'HARMEAN wants numbers above 0',
    kurt: 'KURT needs 4 numbers',
    skew: 'SKEW needs 3 numbers',
    noSpread: 'no spread',
    trim: 'the share to trim is 0 up to 1',
    sameSize: 'the blocks are not the same size',
    steyx: 'STEYX needs 3 pairs',
    noSpreadX: 'no spread in x',
    coefficients: 'the coefficients are numbers',
    prob: 'the probabilities must be above 0 and add up to 1',
    digits: 'the number of digits is at least 1',
    outside: 'x is outside the data',
    noRepeat: 'no value repeats',
    expectedZero: 'an expected value is 0',
    fewCells: 'too few cells',
    tTest: 'the tails are 1 or 2 and the type 1 to 3',
    fewPairs: 'too few pairs',
    fewNumbers: 'too few numbers',
  };
  function NA(message) { return err('#N/A', message); }
  function isErr(v) { return !!v && v.type === 'error'; }
  function isNum(v) { return !!v && v.type === 'number'; }

  function result(r) {
    if (typeof r !== 'number') return r;
    return Number.isFinite(r) ? num(r) : numErr(OUT_OF_RANGE);
  }
  // A row whose run gives a number or an error value, with the kernels on
  // its clock; the arguments are lists of cells, as Excel reads them.
  function stat(min, max, fn, flags) {
    return row(min, max, function (args, ctx) {
      return within(ctx, function () { return result(fn(args, ctx)); });
    }, Object.assign({ lists: true }, flags || {}));
  }
  const ARRAYS = { arrays: true };

  // The values as the A-functions read them: in a block a number is itself,
  // a boolean 1 or 0 and any other value 0; a value typed as an argument
  // goes through the number reading, so text that is no number is refused.
  function poolA(args) {
    const out = [];
    for (const a of args) {
      if (H.isRange(a)) {
        let e = null;
        a.each(function (v) {
          if (e !== null) return;
          if (v.type === 'number') out.push(v.n);
          else if (v.type === 'boolean') out.push(v.b ? 1 : 0);
          else if (v.type === 'error') e = v;
          else if (v.type !== 'blank') out.push(0);
        });
        if (e !== null) return e;
        continue;
      }
      if (a && a.omitted) continue;
      if (isErr(a)) return a;
      if (a && a.type === 'boolean') { out.push(a.b ? 1 : 0); continue; }
      const n = SV.toNumber(a == null ? SV.BLANK : a);
      if (Number.isNaN(n) || (a && a.type === 'lambda')) return R.bad(MSG.notNumber);
      out.push(n);
    }
    return out;
  }

  // Position k of each grid, row-major in its own shape, for every k; a pair
  // counts when both are numbers. Gives {xs, ys} or the first error.
  function pairsOf(a, b, ctx) {
    const ga = R.gridArg(a, ctx), gb = R.gridArg(b, ctx);
    const n = ga.rows * ga.cols;
    if (n !== gb.rows * gb.cols) return NA(DMSG.sameSize);
    const xs = [], ys = [];
    const wa = ga.cols, wb = gb.cols;
    for (let k = 0; k < n; k++) {
      if ((k & 1023) === 0) tick();
      const x = ga.get(Math.floor(k / wa), k % wa), y = gb.get(Math.floor(k / wb), k % wb);
      if (isErr(x)) return x;
      if (isErr(y)) return y;
      if (isNum(x) && isNum(y)) { xs.push(x.n); ys.push(y.n); }
    }
    return { xs: xs, ys: ys };
  }

  function meanOf(xs) {
    let s = 0;
    for (let i = 0; i < xs.length; i++) s += xs[i];
    return s / xs.length;
  }
  function squaresOf(xs, mean) {
    let s = 0;
    for (let i = 0; i < xs.length; i++) { const d = xs[i] - mean; s += d * d; }
    return s;
  }
  // The sample variance, not a number for fewer than two values.
  function varianceOf(xs) {
    if (xs.length < 2) return NaN;
    return squaresOf(xs, meanOf(xs)) / (xs.length - 1);
  }
  function ascending(xs) {
    const s = Float64Array.from(xs);
    s.sort();
    return s;
  }

  // An A-function over the values and their count.
  function overA(fn) {
    return stat(1, Infinity, function (args) {
      const xs = poolA(args);
      return Array.isArray(xs) ? fn(xs) : xs;
    });
  }
  function overPool(fn) {
    return stat(1, Infinity, function (args) {
      const xs = R.pool(args);
      return Array.isArray(xs) ? fn(xs) : xs;
    });
  }
  function varA(population, deviation) {
    return overA(function (xs) {
      const n = xs.length;
      if (population ? n === 0 : n <= 1) return div0(population ? DMSG.noValues : DMSG.fewValues);
      const v = squaresOf(xs, meanOf(xs)) / (population ? n : n - 1);
      return deviation ? Math.sqrt(v) : v;
    });
  }
  function extremeA(pick) {
    return overA(function (xs) {
      if (!xs.length) return 0;
      let m = xs[0];
      for (let i = 1; i < xs.length; i++) m = pick(m, xs[i]);
      return m;
    });
  }
  function pairSum(term) {
    return stat(2, 2, function (args, ctx) {
      const p = pairsOf(args[0], args[1], ctx);
      if (isErr(p)) return p;
      let s = 0;
      for (let i = 0; i < p.xs.length; i++) s += term(p.xs[i], p.ys[i]);
      return s;
    }, ARRAYS);
  }

  // The rank of x among the numbers, cut to `digits` decimals; `rank` gives
  // the rank of index j of n.
  function percentRank(rank) {
    return stat(2, 3, function (args) {
      const xs = R.pool([args[0]]);
      if (!Array.isArray(xs)) return xs;
      const x = R.numArg(args[1]);
      if (typeof x !== 'number') return x;
      let digits = 3;
      if (args.length > 2) {
        digits = R.numArg(args[2]);
        if (typeof digits !== 'number') return digits;
      }
      if (digits < 1) return numErr(DMSG.digits);
      const n = xs.length;
      if (!n) return NA(DMSG.noNumbers);
      const s = ascending(xs);
      if (x < s[0] || x > s[n - 1]) return NA(DMSG.outside);
      // The first index whose number is not below x, by halving. Equal
      // numbers share the rank of the first of them, as in Excel, where the
      // largest number given twice ranks below 1.
      let lo = 0, hi = n - 1;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (s[mid] >= x) hi = mid; else lo = mid + 1;
      }
      let r;
      if (s[lo] === x) r = rank(lo, n);
      else { const i = lo - 1; r = rank(i, n) + (x - s[i]) / (s[lo] - s[i]) * (rank(lo, n) - rank(i, n)); }
      const scale = Math.pow(10, Math.trunc(digits));
      return Math.floor(r * scale + 1e-9) / scale;
    });
  }
  // A single number ranks 1 among itself, as Excel has it, where the
  // quotient j/(n - 1) would be 0/0.
  function rankInc(j, n) { return n === 1 ? 1 : j / (n - 1); }
  function rankExc(j, n) { return (j + 1) / (n + 1); }

  // FREQUENCY: each number goes to the first bin, in the bins' stable
  // ascending order, that is not below it, found by halving.
  function frequency(args, ctx) {
    const data = R.pool([args[0]]);
    if (!Array.isArray(data)) return data;
    const bins = R.pool([args[1]]);
    if (!Array.isArray(bins)) return bins;
    const m = bins.length;
    const order = new Array(m);
    for (let i = 0; i < m; i++) order[i] = i;
    order.sort(function (a, b) { return bins[a] - bins[b] || a - b; });
    const sorted = new Float64Array(m);
    for (let i = 0; i < m; i++) sorted[i] = bins[order[i]];
    const counts = new Float64Array(m + 1);
    for (let d = 0; d < data.length; d++) {
      if ((d & 1023) === 0) tick();
      const x = data[d];
      let lo = 0, hi = m;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (sorted[mid] >= x) hi = mid; else lo = mid + 1;
      }
      counts[lo === m ? m : order[lo]]++;
    }
    const cells = new Array(m + 1);
    for (let i = 0; i <= m; i++) cells[i] = num(counts[i]);
    return R.block(ctx, m + 1, 1, cells);
  }

  function modeMult(args, ctx) {
    const xs = R.pool(args);
    if (!Array.isArray(xs)) return xs;
    const counts = new Map();
    let top = 1;
    for (const x of xs) {
      const c = (counts.get(x) || 0) + 1;
      counts.set(x, c);
      if (c > top) top = c;
    }
    if (top === 1) return NA(DMSG.noRepeat);
    const cells = [];
    for (const [x, c] of counts) if (c === top) cells.push(num(x));
    return R.block(ctx, cells.length, 1, cells);
  }

  function chisqTest(args, ctx) {
    const go = R.gridArg(args[0], ctx), ge = R.gridArg(args[1], ctx);
    if (go.rows !== ge.rows || go.cols !== ge.cols) return NA(DMSG.sameSize);
    let chi = 0;
    for (let i = 0; i < go.rows; i++) {
      tick();
      for (let j = 0; j < go.cols; j++) {
        const o = go.get(i, j), e = ge.get(i, j);
        if (isErr(o)) return o;
        if (isErr(e)) return e;
        if (!isNum(o) || !isNum(e)) continue;
        if (e.n === 0) return div0(DMSG.expectedZero);
        const d = o.n - e.n;
        chi += d * d / e.n;
      }
    }
    const df = go.rows > 1 && go.cols > 1 ? (go.rows - 1) * (go.cols - 1) : go.rows * go.cols - 1;
    if (df < 1) return NA(DMSG.fewCells);
    return gammaPQ(df / 2, chi / 2)[1];
  }

  function tTest(args, ctx) {
    const xs = R.pool([args[0]]);
    if (!Array.isArray(xs)) return xs;
    const ys = R.pool([args[1]]);
    if (!Array.isArray(ys)) return ys;
    // Both are cut to whole numbers before they are tested, as Excel does
    // (tails 2.2 and type 3.3 run as 2 and 3).
    const tails = R.intArg(args[2]);
    if (typeof tails !== 'number') return tails;
    const type = R.intArg(args[3]);
    if (typeof type !== 'number') return type;
    if ((tails !== 1 && tails !== 2) || !(type >= 1 && type <= 3)) return numErr(DMSG.tTest);
    let t, df;
    if (type === 1) {
      const p = pairsOf(args[0], args[1], ctx);
      if (isErr(p)) return p;
      const n = p.xs.length;
      if (n < 2) return div0(DMSG.fewPairs);
      const d = new Float64Array(n);
      for (let i = 0; i < n; i++) d[i] = p.xs[i] - p.ys[i];
      const mean = meanOf(d), s = Math.sqrt(squaresOf(d, mean) / (n - 1));
      if (s === 0) return div0(DMSG.noSpread);
      t = mean / (s / Math.sqrt(n));
      df = n - 1;
    } else {
      const nx = xs.length, ny = ys.length;
      if (nx < 2 || ny < 2) return div0(DMSG.fewNumbers);
      const mx = meanOf(xs), my = meanOf(ys);
      const vx = squaresOf(xs, mx) / (nx - 1), vy = squaresOf(ys, my) / (ny - 1);
      if (type === 2) {
        df = nx + ny - 2;
        const sp = ((nx - 1) * vx + (ny - 1) * vy) / df;
        if (sp === 0) return div0(DMSG.noSpread);
        t = (mx - my) / Math.sqrt(sp * (1 / nx + 1 / ny));
      } else {
        const sx = vx / nx, sy = vy / ny;
        if (sx + sy === 0) return div0(DMSG.noSpread);
        t = (mx - my) / Math.sqrt(sx + sy);
        df = (sx + sy) * (sx + sy) / (sx * sx / (nx - 1) + sy * sy / (ny - 1));
      }
    }
    return Math.min(1, tails * tRtReal(Math.abs(t), df));
  }

  function fTest(args) {
    const xs = R.pool([args[0]]);
    if (!Array.isArray(xs)) return xs;
    const ys = R.pool([args[1]]);
    if (!Array.isArray(ys)) return ys;
    if (xs.length < 2 || ys.length < 2) return div0(DMSG.fewNumbers);
    const vx = varianceOf(xs), vy = varianceOf(ys);
    if (vx === 0 || vy === 0) return div0(DMSG.noSpread);
    const f = vx / vy, d1 = xs.length - 1, d2 = ys.length - 1;
    return Math.min(1, 2 * Math.min(fCdf(f, d1, d2), fRt(f, d1, d2)));
  }

  function zTest(args) {
    const xs = R.pool([args[0]]);
    if (!Array.isArray(xs)) return xs;
    const x = R.numArg(args[1]);
    if (typeof x !== 'number') return x;
    const n = xs.length;
    if (!n) return NA(DMSG.noNumbers);
    let sigma;
    if (R.given(args, 2)) {
      sigma = R.numArg(args[2]);
      if (typeof sigma !== 'number') return sigma;
    } else {
      sigma = Math.sqrt(varianceOf(xs));
    }
    if (!(sigma > 0)) return div0(DMSG.noSpread);
    return 1 - normCdf((meanOf(xs) - x) / (sigma / Math.sqrt(n)));
  }

  function trimMean(args) {
    const xs = R.pool([args[0]]);
    if (!Array.isArray(xs)) return xs;
    const share = R.numArg(args[1]);
    if (typeof share !== 'number') return share;
    const n = xs.length;
    if (!(share >= 0 && share < 1) || !n) return numErr(DMSG.trim);
    const k = Math.floor(n * share / 2);
    const s = ascending(xs);
    let sum = 0;
    for (let i = k; i < n - k; i++) sum += s[i];
    return sum / (n - 2 * k);
  }

  function steyx(args, ctx) {
    const p = pairsOf(args[1], args[0], ctx);
    if (isErr(p)) return p;
    const n = p.xs.length;
    if (n < 3) return div0(DMSG.steyx);
    const mx = meanOf(p.xs), my = meanOf(p.ys);
    let sxx = 0, sxy = 0, syy = 0;
    for (let i = 0; i < n; i++) {
      const dx = p.xs[i] - mx, dy = p.ys[i] - my;
      sxx += dx * dx; sxy += dx * dy; syy += dy * dy;
    }
    if (sxx === 0) return div0(DMSG.noSpreadX);
    return Math.sqrt(Math.max(0, (syy - sxy * sxy / sxx) / (n - 2)));
  }

  function seriesSum(args, ctx) {
    const x = R.numArg(args[0]);
    if (typeof x !== 'number') return x;
    const n = R.numArg(args[1]);
    if (typeof n !== 'number') return n;
    const m = R.numArg(args[2]);
    if (typeof m !== 'number') return m;
    const g = R.gridArg(args[3], ctx);
    let s = 0, k = 0;
    for (let i = 0; i < g.rows; i++) {
      tick();
      for (let j = 0; j < g.cols; j++, k++) {
        const c = g.get(i, j);
        if (isErr(c)) return c;
        if (!isNum(c)) return R.bad(DMSG.coefficients);
        s += c.n * Math.pow(x, n + k * m);
      }
    }
    return s;
  }

  function prob(args, ctx) {
    const p = pairsOf(args[0], args[1], ctx);
    if (isErr(p)) return p;
    const lower = R.numArg(args[2]);
    if (typeof lower !== 'number') return lower;
    let upper = lower;
    if (args.length > 3) {
      upper = R.numArg(args[3]);
      if (typeof upper !== 'number') return upper;
    }
    let total = 0, s = 0;
    for (let i = 0; i < p.xs.length; i++) {
      const q = p.ys[i];
      if (!(q > 0 && q <= 1)) return numErr(DMSG.prob);
      total += q;
      if (p.xs[i] >= lower && p.xs[i] <= upper) s += q;
    }
    if (Math.abs(total - 1) > 1e-9) return numErr(DMSG.prob);
    return s;
  }

  function kurt(xs) {
    const n = xs.length;
    if (n < 4) return div0(DMSG.kurt);
    const mean = meanOf(xs), s = Math.sqrt(squaresOf(xs, mean) / (n - 1));
    if (s === 0) return div0(DMSG.noSpread);
    let q = 0;
    for (let i = 0; i < n; i++) { const z = (xs[i] - mean) / s; q += z * z * z * z; }
    return n * (n + 1) / ((n - 1) * (n - 2) * (n - 3)) * q - 3 * (n - 1) * (n - 1) / ((n - 2) * (n - 3));
  }
  function cubes(xs, mean, s) {
    let c = 0;
    for (let i = 0; i < xs.length; i++) { const z = (xs[i] - mean) / s; c += z * z * z; }
    return c;
  }

  const DESCRIPTIVE = {
    // AVEDEV(number1, ...)
    AVEDEV: overPool(function (xs) {
      if (!xs.length) return numErr(DMSG.noNumbers);
      const mean = meanOf(xs);
      let s = 0;
      for (let i = 0; i < xs.length; i++) s += Math.abs(xs[i] - mean);
      return s / xs.length;
    }),
    // AVERAGEA(value1, ...)
    AVERAGEA: overA(function (xs) { return xs.length ? meanOf(xs) : div0(DMSG.noValues); }),
    // MAXA(value1, ...)
    MAXA: extremeA(Math.max),
    // MINA(value1, ...)
    MINA: extremeA(Math.min),
    // STDEVA(value1, ...)
    STDEVA: varA(false, true),
    // STDEVPA(value1, ...)
    STDEVPA: varA(true, true),
    // VARA(value1, ...)
    VARA: varA(false, false),
    // VARPA(value1, ...)
    VARPA: varA(true, false),
    // HARMEAN(number1, ...)
    HARMEAN: overPool(function (xs) {
      if (!xs.length) return numErr(DMSG.noNumbers);
      let s = 0;
      for (let i = 0; i < xs.length; i++) {
        if (!(xs[i] > 0)) return numErr(DMSG.harmean);
        s += 1 / xs[i];
      }
      return xs.length / s;
    }),
    // KURT(number1, ...)
    KURT: overPool(kurt),
    // SKEW(number1, ...)
    SKEW: overPool(function (xs) {
      const n = xs.length;
      if (n < 3) return div0(DMSG.skew);
      const mean = meanOf(xs), s = Math.sqrt(squaresOf(xs, mean) / (n - 1));
      if (s === 0) return div0(DMSG.noSpread);
      return n / ((n - 1) * (n - 2)) * cubes(xs, mean, s);
    }),
    // SKEW.P(number1, ...)
    'SKEW.P': overPool(function (xs) {
      const n = xs.length;
      if (!n) return div0(DMSG.noNumbers);
      const mean = meanOf(xs), sigma = Math.sqrt(squaresOf(xs, mean) / n);
      if (sigma === 0) return div0(DMSG.noSpread);
      return cubes(xs, mean, sigma) / n;
    }),
    // TRIMMEAN(array, percent)
    TRIMMEAN: stat(2, 2, trimMean),
    // SUMXMY2(array_x, array_y)
    SUMXMY2: pairSum(function (x, y) { return (x - y) * (x - y); }),
    // SUMX2MY2(array_x, array_y)
    SUMX2MY2: pairSum(function (x, y) { return x * x - y * y; }),
    // SUMX2PY2(array_x, array_y)
    SUMX2PY2: pairSum(function (x, y) { return x * x + y * y; }),
    // STEYX(known_y's, known_x's)
    STEYX: stat(2, 2, steyx, ARRAYS),
    // SERIESSUM(x, n, m, coefficients)
    SERIESSUM: stat(4, 4, seriesSum, ARRAYS),
    // PROB(x_range, prob_range, lower_limit, [upper_limit])
    PROB: stat(3, 4, prob, ARRAYS),
    // PERCENTRANK(array, x, [significance])
    PERCENTRANK: percentRank(rankInc),
    // PERCENTRANK.INC(array, x, [significance])
    'PERCENTRANK.INC': percentRank(rankInc),
    // PERCENTRANK.EXC(array, x, [significance])
    'PERCENTRANK.EXC': percentRank(rankExc),
    // FREQUENCY(data_array, bins_array)
    FREQUENCY: stat(2, 2, frequency, ARRAYS),
    // MODE.MULT(number1, ...)
    'MODE.MULT': stat(1, Infinity, modeMult),
    // CHISQ.TEST(actual_range, expected_range)
    'CHISQ.TEST': stat(2, 2, chisqTest, ARRAYS),
    // T.TEST(array1, array2, tails, type)
    'T.TEST': stat(4, 4, tTest, ARRAYS),
    // F.TEST(array1, array2)
    'F.TEST': stat(2, 2, fTest, ARRAYS),
    // Z.TEST(array, x, [sigma])
    'Z.TEST': stat(2, 3, zTest),
  };
  add(DESCRIPTIVE);
  SF.alias('TTEST', 'T.TEST');
  SF.alias('FTEST', 'F.TEST');
  SF.alias('ZTEST', 'Z.TEST');
  SF.alias('CHITEST', 'CHISQ.TEST');

  // ================================================ matrices and least squares

  const LMSG = {
    matrix: 'the matrix holds numbers',
    square: ' wants a square block',
    noInverse: 'the block has no inverse',
    munit: 'MUNIT wants at least 1',
    knownY: 'the known y values are numbers',
    knownX: 'the known x values are numbers',
    length: 'x and y are not the same length',
    above0: ' wants y values above 0',
    fewObservations: 'too few observations',
    dependent: 'the x values are linearly dependent',
    newX: 'the new x values are numbers',
    newXShape: 'the new x does not match the known x',
    noIntercept: 'no intercept',
    notAvailable: 'not available',
    noDf: 'no degrees of freedom',
  };

  // The rows of a square block of numbers, or an error value.
  function squareOf(v, ctx, name) {
    const g = R.gridArg(v, ctx);
    const n = g.rows;
    if (n < 1 || g.cols !== n) return R.bad(name + LMSG.square);
    const rows = new Array(n);
    for (let i = 0; i < n; i++) {
      tick();
      const r = new Float64Array(n);
      for (let j = 0; j < n; j++) {
        const c = g.get(i, j);
        if (isErr(c)) return c;
        if (!isNum(c)) return R.bad(LMSG.matrix);
        r[j] = c.n;
      }
      rows[i] = r;
    }
    return rows;
  }

  // Gauss-Jordan with the largest pivot of each column: the determinant
  // and, when asked, the inverse (null for a singular matrix). The rows are
  // worked on in place.
  function eliminate(rows, wantInverse) {
    const n = rows.length, w = wantInverse ? 2 * n : n;
    const m = new Array(n);
    for (let i = 0; i < n; i++) {
      const r = new Float64Array(w);
      r.set(rows[i]);
      if (wantInverse) r[n + i] = 1;
      m[i] = r;
    }
    let det = 1;
    for (let c = 0; c < n; c++) {
      let p = c;
      for (let r = c + 1; r < n; r++) if (Math.abs(m[r][c]) > Math.abs(m[p][c])) p = r;
      const pivot = m[p][c];
      if (!(Math.abs(pivot) >= 1e-300)) return { det: 0, inverse: null };
      if (p !== c) { const t = m[p]; m[p] = m[c]; m[c] = t; det = -det; }
      det *= pivot;
      const top = m[c];
      for (let r = 0; r < n; r++) {
        if (r === c) continue;
        tick();
        const row = m[r], f = row[c] / pivot;
        if (f === 0) continue;
        for (let j = c; j < w; j++) row[j] -= f * top[j];
      }
    }
    if (!wantInverse) return { det: det, inverse: null };
    const inv = new Array(n);
    for (let i = 0; i < n; i++) {
      const d = m[i][i], r = new Float64Array(n);
      for (let j = 0; j < n; j++) r[j] = m[i][n + j] / d;
      inv[i] = r;
    }
    return { det: det, inverse: inv };
  }

  function numbersBlock(ctx, rows, cols, at) {
    const over = R.spillIfOver(ctx, rows * cols);
    if (over) return over;
    const cells = new Array(rows * cols);
    for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) {
      const v = at(i, j);
      cells[i * cols + j] = typeof v === 'number' ? (Number.isFinite(v) ? num(v) : numErr(OUT_OF_RANGE)) : v;
    }
    return R.block(ctx, rows, cols, cells);
  }

  // The known values of a regression: {y, xs (one row of p numbers per
  // observation), p, byRow, ys (the known y's grid)}, or an error value.
  // Cells are read one at a time and the first that is not a number ends
  // the reading, so a whole column or sheet answers at once.
  function observations(knownY, knownX, hasX, ctx) {
    const gy = R.gridArg(knownY, ctx);
    const y = [];
    for (let i = 0; i < gy.rows; i++) {
      tick();
      for (let j = 0; j < gy.cols; j++) {
        const c = gy.get(i, j);
        if (isErr(c)) return c;
        if (!isNum(c)) return R.bad(LMSG.knownY);
        y.push(c.n);
      }
    }
    const n = y.length;
    const byRow = gy.rows === 1 && gy.cols > 1;
    const xs = new Array(n);
    if (!hasX) {
      for (let i = 0; i < n; i++) xs[i] = [i + 1];
      return { y: y, xs: xs, p: 1, byRow: byRow, gy: gy };
    }
    const gx = R.gridArg(knownX, ctx);
    const cells = [];
    for (let i = 0; i < gx.rows; i++) {
      tick();
      for (let j = 0; j < gx.cols; j++) {
        const c = gx.get(i, j);
        if (isErr(c)) return c;
        if (!isNum(c)) return R.bad(LMSG.knownX);
        cells.push(c.n);
      }
    }
    if (byRow) {
      if (gx.cols !== n) return NA(LMSG.length);
      const p = gx.rows;
      for (let k = 0; k < n; k++) {
        const o = new Array(p);
        for (let v = 0; v < p; v++) o[v] = cells[v * n + k];
        xs[k] = o;
      }
      return { y: y, xs: xs, p: p, byRow: true, gy: gy };
    }
    if (gx.rows !== n) return NA(LMSG.length);
    const p = gx.cols;
    for (let k = 0; k < n; k++) xs[k] = cells.slice(k * p, k * p + p);
    return { y: y, xs: xs, p: p, byRow: false, gy: gy };
  }

  // Least squares for y = b0 + b1·x1 + ... by Householder QR: {c (the
  // coefficients of the design's columns: the constant first when there is
  // one), R (the k×k triangle), k}, or an error value.
  function leastSquares(y, xs, p, constant) {
    const n = y.length, k = p + (constant ? 1 : 0);
    if (n < k) return numErr(LMSG.fewObservations);
    const q = new Array(k);
    for (let j = 0; j < k; j++) {
      const col = new Float64Array(n);
      if (constant && j === 0) col.fill(1);
      else { const v = j - (constant ? 1 : 0); for (let i = 0; i < n; i++) col[i] = xs[i][v]; }
      q[j] = col;
    }
    const scale = new Float64Array(k);
    for (let j = 0; j < k; j++) {
      let m = 0;
      for (let i = 0; i < n; i++) m = Math.max(m, Math.abs(q[j][i]));
      scale[j] = m;
    }
    const b = Float64Array.from(y);
    for (let j = 0; j < k; j++) {
      tick();
      const cj = q[j];
      let norm = 0;
      for (let i = j; i < n; i++) norm += cj[i] * cj[i];
      norm = Math.sqrt(norm);
      if (norm < 1e-12 * Math.max(1, scale[j])) return numErr(LMSG.dependent);
      const alpha = cj[j] > 0 ? -norm : norm;
      const v = cj.slice(j);
      v[0] -= alpha;
      let vn = 0;
      for (let i = 0; i < v.length; i++) vn += v[i] * v[i];
      if (vn > 0) {
        const reflect = function (col) {
          let s = 0;
          for (let i = 0; i < v.length; i++) s += v[i] * col[j + i];
          const f = 2 * s / vn;
          if (f !== 0) for (let i = 0; i < v.length; i++) col[j + i] -= f * v[i];
        };
        for (let c = j; c < k; c++) { tick(); reflect(q[c]); }
        reflect(b);
      }
    }
    const Rm = new Array(k);
    for (let i = 0; i < k; i++) {
      const r = new Float64Array(k);
      for (let j = i; j < k; j++) r[j] = q[j][i];
      Rm[i] = r;
    }
    const c = new Float64Array(k);
    for (let i = k - 1; i >= 0; i--) {
      let s = b[i];
      for (let j = i + 1; j < k; j++) s -= Rm[i][j] * c[j];
      c[i] = s / Rm[i][i];
    }
    return { c: c, R: Rm, k: k };
  }

  // The fit's value at one observation's numbers.
  function fitted(fit, x, constant) {
    const off = constant ? 1 : 0;
    let s = constant ? fit.c[0] : 0;
    for (let v = 0; v < x.length; v++) s += fit.c[v + off] * x[v];
    return s;
  }

  // A const or stats flag: TRUE or a number other than 0; never an error.
  function flag(args, i, fallback) { return R.given(args, i) ? R.truthy(args[i]) : fallback; }

  function logs(y, name) {
    const out = new Array(y.length);
    for (let i = 0; i < y.length; i++) {
      if (!(y[i] > 0)) return numErr(name + LMSG.above0);
      out[i] = Math.log(y[i]);
    }
    return out;
  }

  // LINEST and LOGEST (`log`): the coefficients, with four rows of
  // statistics when asked.
  function linest(log) {
    return stat(1, 4, function (args, ctx) {
      const obs = observations(args[0], args[1], R.given(args, 1), ctx);
      if (isErr(obs)) return obs;
      const constant = flag(args, 2, true), stats = flag(args, 3, false);
      let y = obs.y;
      if (log) { y = logs(y, 'LOGEST'); if (isErr(y)) return y; }
      const fit = leastSquares(y, obs.xs, obs.p, constant);
      if (isErr(fit)) return fit;
      const p = obs.p, k = fit.k, off = constant ? 1 : 0;
      const up = log ? Math.exp : function (v) { return v; };
      const first = new Array(p + 1);
      for (let v = 0; v < p; v++) first[v] = up(fit.c[off + p - 1 - v]);
      first[p] = constant ? up(fit.c[0]) : up(0);
      if (!stats) return numbersBlock(ctx, 1, p + 1, function (i, j) { return first[j]; });
      const n = y.length;
      let ssResid = 0, mean = 0;
      for (let i = 0; i < n; i++) mean += y[i];
      mean /= n;
      let ssTotal = 0;
      for (let i = 0; i < n; i++) {
        const r = y[i] - fitted(fit, obs.xs[i], constant);
        ssResid += r * r;
        const d = constant ? y[i] - mean : y[i];
        ssTotal += d * d;
      }
      const ssReg = ssTotal - ssResid;
      const df = n - k;
      const sey = df > 0 ? Math.sqrt(ssResid / df) : NaN;
      const rInv = eliminate(fit.R, true).inverse;
      const se = new Float64Array(k);
      for (let i = 0; i < k; i++) {
        let d = 0;
        for (let j = 0; j < k; j++) d += rInv ? rInv[i][j] * rInv[i][j] : NaN;
        se[i] = sey * Math.sqrt(d);
      }
      const F = df > 0 && ssResid > 0 ? (ssReg / (constant ? k - 1 : k)) / (ssResid / df) : NaN;
      const na = NA(LMSG.notAvailable);
      const shown = function (v) { return Number.isFinite(v) ? num(v) : na; };
      const rows = [
        first.map(function (v) { return v; }),
        [], [shown(ssTotal === 0 ? 1 : ssReg / ssTotal), shown(sey)],
        [shown(F), df > 0 ? num(df) : NA(LMSG.noDf)],
        [shown(ssReg), shown(ssResid)],
      ];
      for (let v = 0; v < p; v++) rows[1].push(shown(se[off + p - 1 - v]));
      rows[1].push(constant ? shown(se[0]) : NA(LMSG.noIntercept));
      return numbersBlock(ctx, 5, p + 1, function (i, j) {
        if (i === 0) return rows[0][j];
        if (i === 1) return rows[1][j];
        return j < 2 ? rows[i][j] : na;
      });
    }, ARRAYS);
  }

  // TREND and GROWTH (`log`): the fitted values at new x.
  function trend(log) {
    return stat(1, 4, function (args, ctx) {
      const obs = observations(args[0], args[1], R.given(args, 1), ctx);
      if (isErr(obs)) return obs;
      const constant = flag(args, 3, true);
      let y = obs.y;
      if (log) { y = logs(y, 'GROWTH'); if (isErr(y)) return y; }
      const fit = leastSquares(y, obs.xs, obs.p, constant);
      if (isErr(fit)) return fit;
      const p = obs.p;
      let points = obs.xs, shape = obs.gy;
      if (R.given(args, 2)) {
        const g = R.gridArg(args[2], ctx);
        const over = R.spillIfOver(ctx, g.rows * g.cols);
        if (over) return over;
        const cells = new Float64Array(g.rows * g.cols);
        for (let i = 0; i < g.rows; i++) {
          tick();
          for (let j = 0; j < g.cols; j++) {
            const c = g.get(i, j);
            if (isErr(c)) return c;
            if (!isNum(c)) return R.bad(LMSG.newX);
            cells[i * g.cols + j] = c.n;
          }
        }
        points = [];
        if (p === 1) {
          for (let i = 0; i < cells.length; i++) points.push([cells[i]]);
        } else if (obs.byRow) {
          if (g.rows !== p) return NA(LMSG.newXShape);
          for (let j = 0; j < g.cols; j++) { const o = new Array(p); for (let v = 0; v < p; v++) o[v] = cells[v * g.cols + j]; points.push(o); }
        } else {
          if (g.cols !== p) return NA(LMSG.newXShape);
          for (let i = 0; i < g.rows; i++) points.push(Array.from(cells.subarray(i * p, i * p + p)));
        }
        shape = g;
      }
      const column = p === 1 ? shape.rows > 1 || shape.cols === 1 : !obs.byRow;
      const m = points.length;
      const at = function (i) { const v = fitted(fit, points[i], constant); return log ? Math.exp(v) : v; };
      return column ? numbersBlock(ctx, m, 1, function (i) { return at(i); })
        : numbersBlock(ctx, 1, m, function (i, j) { return at(j); });
    }, ARRAYS);
  }

  const MATRICES = {
    // MDETERM(array)
    MDETERM: stat(1, 1, function (args, ctx) {
      const rows = squareOf(args[0], ctx, 'MDETERM');
      return isErr(rows) ? rows : eliminate(rows, false).det;
    }, ARRAYS),
    // MINVERSE(array)
    MINVERSE: stat(1, 1, function (args, ctx) {
      const rows = squareOf(args[0], ctx, 'MINVERSE');
      if (isErr(rows)) return rows;
      const inv = eliminate(rows, true).inverse;
      if (!inv) return numErr(LMSG.noInverse);
      return numbersBlock(ctx, rows.length, rows.length, function (i, j) { return inv[i][j]; });
    }, ARRAYS),
    // MUNIT(dimension): the size is tested before a cell is made.
    MUNIT: stat(1, 1, function (args, ctx) {
      const n = R.numArg(args[0]);
      if (typeof n !== 'number') return n;
      const d = Math.trunc(n);
      if (!(d >= 1)) return R.bad(LMSG.munit);
      const over = R.spillIfOver(ctx, d * d);
      if (over) return over;
      return numbersBlock(ctx, d, d, function (i, j) { return i === j ? 1 : 0; });
    }),
    // LINEST(known_y's, [known_x's], [const], [stats])
    LINEST: linest(false),
    // LOGEST(known_y's, [known_x's], [const], [stats])
    LOGEST: linest(true),
    // TREND(known_y's, [known_x's], [new_x's], [const])
    TREND: trend(false),
    // GROWTH(known_y's, [known_x's], [new_x's], [const])
    GROWTH: trend(true),
  };
  add(MATRICES);

  // ================================================ exponential smoothing forecasts

  const EMSG = {
    count: 'the values and the timeline are not the same count',
    timeline: 'the timeline holds numbers',
    values: 'the values are numbers',
    three: 'a forecast needs at least three points in time',
    noStep: 'the timeline has no constant step',
    tooLong: 'the timeline is too long',
    notConstant: 'the timeline does not have a constant step',
    noValues: 'there are no values',
    completion: 'data_completion is 0 or 1',
    aggregation: 'aggregation is 1 to 7',
    both: 'data_completion is 0 or 1 and aggregation 1 to 7',
    seasonality: 'the seasonality is 0, 1 or a whole number up to half the points',
    before: 'the target date is before the timeline',
    inside: 'the target date is inside the timeline',
    level: 'the confidence level is between 0 and 1',
    statistic: 'the statistic type is 1 to 8',
  };
  const ETS_POSITIONS = 100000;
  // Excel's longest season, a year of hours: a longer one is refused and
  // detection looks at no longer lag, so that a long series with many
  // peaks does not fit a model per peak without end.
  const ETS_SEASON = 8760;
  const ETS_STARTS = [[0.3, 0.1, 0.1], [0.7, 0.3, 0.3], [0.1, 0.01, 0.5], [0.9, 0.05, 0.05]];

  function roundUp(x) { return Math.floor(x + 0.5); }
  function median(xs) {
    const s = ascending(xs), n = s.length, h = n >> 1;
    return n % 2 ? s[h] : (s[h - 1] + s[h]) / 2;
  }
  function aggregate(list, how) {
    const xs = list.filter(function (x) { return !Number.isNaN(x); });
    if (!xs.length) return NaN;
    switch (how) {
      case 2: return xs.length;
      case 3: return list.length;
      case 4: return Math.max.apply(null, xs);
      case 5: return median(xs);
      case 6: return Math.min.apply(null, xs);
      case 7: { let s = 0; for (const x of xs) s += x; return s; }
      default: return meanOf(xs);
    }
  }

  // The values on an evenly spaced timeline: {y, t0, step, last}, or an error.
  function etsSeries(values, timeline, completion, how, ctx) {
    const gv = R.gridArg(values, ctx), gt = R.gridArg(timeline, ctx);
    const count = gv.rows * gv.cols;
    if (count !== gt.rows * gt.cols) return NA(EMSG.count);
    const lists = new Map();
    for (let k = 0; k < count; k++) {
      if ((k & 1023) === 0) tick();
      const t = gt.get(Math.floor(k / gt.cols), k % gt.cols), v = gv.get(Math.floor(k / gv.cols), k % gv.cols);
      if (isErr(t)) return t;
      if (isErr(v)) return v;
      const time = isNum(t) ? t.n : t && t.type === 'string' ? SV.toNumber(t) : NaN;
      if (Number.isNaN(time)) return R.bad(EMSG.timeline);
      if (!isNum(v) && !(v && v.type === 'blank')) return R.bad(EMSG.values);
      let list = lists.get(time);
      if (!list) { list = []; lists.set(time, list); }
      if (isNum(v)) list.push(v.n);
      else if (!list.length) list.push(NaN);
    }
    if (lists.size < 3) return numErr(EMSG.three);
    const times = Float64Array.from(lists.keys()).sort();
    let step = Infinity;
    for (let i = 1; i < times.length; i++) step = Math.min(step, times[i] - times[i - 1]);
    if (!(step > 0)) return numErr(EMSG.noStep);
    const first = times[0], last = times[times.length - 1];
    const n = roundUp((last - first) / step) + 1;
    if (!(n <= ETS_POSITIONS)) return numErr(EMSG.tooLong);
    const y = new Float64Array(n).fill(NaN);
    for (const t of times) {
      const idx = (t - first) / step, j = roundUp(idx);
      if (Math.abs(idx - j) > 1e-6 * Math.max(1, idx)) return numErr(EMSG.notConstant);
      y[j] = aggregate(lists.get(t), how);
    }
    if (completion === 0) {
      for (let j = 0; j < n; j++) if (Number.isNaN(y[j])) y[j] = 0;
    } else {
      let before = -1;
      for (let j = 0; j < n; j++) {
        if (!Number.isNaN(y[j])) { before = j; continue; }
        let after = j + 1;
        while (after < n && Number.isNaN(y[after])) after++;
        if (before < 0 && after >= n) return numErr(EMSG.noValues);
        for (let g = j; g < after; g++) {
          if (before < 0) y[g] = y[after];
          else if (after >= n) y[g] = y[before];
          else y[g] = y[before] + (y[after] - y[before]) * (g - before) / (after - before);
        }
        j = after - 1;
      }
    }
    return { y: y, t0: first, step: step, last: last };
  }

  // One smoothing run; with `keep` the whole state, else the squared errors'
  // sum, given up as soon as it reaches `limit` (the sum only grows, so a
  // run that reaches it cannot be the better one).
  function etsRun(y, m, alpha, beta, gamma, keep, limit) {
    const n = y.length, seasonal = m > 1;
    let l, b, from;
    const season = new Float64Array(seasonal ? m : 1);
    if (seasonal) {
      let m1 = 0, m2 = 0;
      for (let i = 0; i < m; i++) { m1 += y[i]; m2 += y[m + i]; }
      m1 /= m; m2 /= m;
      b = (m2 - m1) / m;
      l = m1 + b * (m - 1) / 2;
      for (let i = 0; i < m; i++) season[i] = y[i] - (m1 + b * (i - (m - 1) / 2));
      from = m;
    } else {
      l = y[0]; b = y[1] - y[0]; from = 1;
    }
    const fittedAt = keep ? new Float64Array(n).fill(NaN) : null;
    const errors = keep ? new Float64Array(n - from) : null;
    let sse = 0;
    if (!keep && !seasonal) {
      for (let t = from; t < n; t++) {
        const e = y[t] - (l + b);
        sse += e * e;
        if (sse >= limit) return sse;
        const l2 = alpha * y[t] + (1 - alpha) * (l + b);
        b = beta * (l2 - l) + (1 - beta) * b;
        l = l2;
      }
      return sse;
    }
    for (let t = from, k = 0; t < n; t++, k++) {
      if (k === m) k = 0;
      const st = seasonal ? season[k] : 0;
      const pred = l + b + st, e = y[t] - pred;
      if (keep) { fittedAt[t] = pred; errors[t - from] = e; }
      sse += e * e;
      if (sse >= limit) return sse;
      const l2 = alpha * (y[t] - st) + (1 - alpha) * (l + b);
      const b2 = beta * (l2 - l) + (1 - beta) * b;
      if (seasonal) season[k] = gamma * (y[t] - l - b) + (1 - gamma) * st;
      l = l2; b = b2;
    }
    if (!keep) return sse;
    return { level: l, trend: b, season: season, errors: errors, fitted: fittedAt, sse: sse, from: from,
      alpha: alpha, beta: beta, gamma: seasonal ? gamma : 0, m: m, y: y };
  }

  // The smoothing parameters by a pattern search on the squared errors.
  function etsFit(y, m) {
    const dims = m > 1 ? 3 : 2;
    // The search comes back to points it has tried: a run is kept with its
    // sum, or with what its sum had reached when it was given up.
    const seen = new Map();
    const cost = function (p, limit) {
      const key = dims > 2 ? p[0] + ',' + p[1] + ',' + p[2] : p[0] + ',' + p[1];
      const known = seen.get(key);
      if (known !== undefined && (known.whole || known.sum >= limit)) return known.sum;
      tick();
      const sum = etsRun(y, m, p[0], p[1], dims > 2 ? p[2] : 0, false, limit);
      seen.set(key, { sum: sum, whole: !(sum >= limit) });
      return sum;
    };
    let best = null, bestCost = Infinity;
    for (const start of ETS_STARTS) {
      const p = start.slice(0, dims);
      let cur = cost(p, Infinity), stride = 0.25;
      for (let pass = 0; pass < 60 && stride > 1e-5; pass++) {
        let moved = false;
        for (let c = 0; c < dims; c++) {
          for (const dir of [1, -1]) {
            const v = Math.min(1, Math.max(0, p[c] + dir * stride));
            // Clamped back onto the point itself: its cost is the current one.
            if (v === p[c]) continue;
            const trial = p.slice();
            trial[c] = v;
            const tc = cost(trial, cur - 1e-12);
            if (tc < cur - 1e-12) { p[c] = v; cur = tc; moved = true; }
          }
        }
        if (!moved) stride /= 2;
      }
      if (best === null || cur < bestCost) { best = p; bestCost = cur; }
    }
    return etsRun(y, m, best[0], best[1], dims > 2 ? best[2] : 0, true, Infinity);
  }
  function mse(fit) { return fit.errors.length ? fit.sse / fit.errors.length : NaN; }

  // The season length the series shows, 1 for none.
  function etsSeason(y) {
    const n = y.length;
    if (n < 6) return 1;
    let sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (let i = 0; i < n; i++) { sx += i; sy += y[i]; sxx += i * i; sxy += i * y[i]; }
    const slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), cut = (sy - slope * sx) / n;
    const x = new Float64Array(n);
    let den = 0;
    for (let i = 0; i < n; i++) { x[i] = y[i] - (cut + slope * i); den += x[i] * x[i]; }
    if (den < 1e-12) return 1;
    const top = Math.min(n >> 1, ETS_SEASON);
    const r = new Float64Array(top + 2);
    r[0] = 0; r[1] = -1;
    let any = false;
    for (let k = 2; k <= top; k++) {
      tick();
      let s = 0;
      for (let i = 0; i + k < n; i++) s += x[i] * x[i + k];
      r[k] = s / den;
      if (r[k] >= 0.3) any = true;
    }
    if (!any) return 1;
    let bar = mse(etsFit(y, 1)) * 0.9, answer = 1;
    for (let k = 2; k <= top; k++) {
      if (!(r[k] >= 0.3 && r[k] > r[k - 1] && (k === top || r[k] >= r[k + 1]) && n >= 2 * k + 1)) continue;
      const e = mse(etsFit(y, k));
      if (e < bar - 1e-12) { answer = k; bar = e; }
    }
    return answer;
  }

  function etsMeasures(fit) {
    const y = fit.y, lag = fit.m > 1 ? fit.m : 1;
    let abs = 0, sq = 0, sm = 0, naive = 0;
    const n = fit.errors.length;
    for (let t = fit.from; t < y.length; t++) {
      const e = fit.errors[t - fit.from], d = Math.abs(y[t]) + Math.abs(fit.fitted[t]);
      abs += Math.abs(e); sq += e * e;
      sm += d === 0 ? 0 : 2 * Math.abs(e) / d;
      naive += Math.abs(y[t] - y[t - lag]);
    }
    const mae = abs / n, scale = naive / n;
    return { MAE: mae, RMSE: Math.sqrt(sq / n), SMAPE: sm / n, MASE: scale === 0 ? 0 : mae / scale };
  }

  // The argument at i read as a number, `fallback` when it is absent or left empty.
  function numOr(args, i, fallback) { return R.given(args, i) ? R.numArg(args[i]) : fallback; }

  // The series and its fit from values, timeline, [seasonality],
  // [data_completion], [aggregation] at `at`, at + 1, ...: {series, fit}.
  function etsModel(args, at, ctx) {
    const completion = numOr(args, at + 3, 1);
    if (typeof completion !== 'number') return completion;
    const how = numOr(args, at + 4, 1);
    if (typeof how !== 'number') return how;
    if (completion !== 0 && completion !== 1) return numErr(EMSG.completion);
    if (!(how >= 1 && how <= 7 && how === Math.floor(how))) return numErr(EMSG.aggregation);
    const series = etsSeries(args[at], args[at + 1], completion, how, ctx);
    if (isErr(series)) return series;
    const n = series.y.length;
    let m;
    if (R.given(args, at + 2)) {
      const s = R.numArg(args[at + 2]);
      if (typeof s !== 'number') return s;
      if (!(s >= 0) || s !== Math.floor(s) || (s > 1 && s > n / 2) || s > ETS_SEASON) return numErr(EMSG.seasonality);
      m = s === 0 ? 1 : s === 1 ? etsSeason(series.y) : s;
    } else {
      m = etsSeason(series.y);
    }
    return { series: series, fit: etsFit(series.y, m) };
  }

  function forecastAt(model, target) {
    const s = model.series, fit = model.fit, n = s.y.length;
    const h = (target - s.last) / s.step;
    if (h <= 0) {
      const j = Math.min(n - 1, roundUp((target - s.t0) / s.step));
      if (j < 0) return numErr(EMSG.before);
      return j < fit.from ? s.y[j] : fit.fitted[j];
    }
    let v = fit.level + h * fit.trend;
    if (fit.m > 1) v += fit.season[(n - 1 + Math.ceil(h)) % fit.m];
    return v;
  }

  const FORECASTS = {
    // FORECAST.ETS(target_date, values, timeline, [seasonality], [data_completion], [aggregation])
    'FORECAST.ETS': stat(3, 6, function (args, ctx) {
      const target = R.numArg(args[0]);
      if (typeof target !== 'number') return target;
      const model = etsModel(args, 1, ctx);
      return isErr(model) ? model : forecastAt(model, target);
    }, ARRAYS),
    // FORECAST.ETS.CONFINT(target_date, values, timeline, [confidence_level], [seasonality], [data_completion], [aggregation])
    'FORECAST.ETS.CONFINT': stat(3, 7, function (args, ctx) {
      const target = R.numArg(args[0]);
      if (typeof target !== 'number') return target;
      const level = numOr(args, 3, 0.95);
      if (typeof level !== 'number') return level;
      if (!(level > 0 && level < 1)) return numErr(EMSG.level);
      const model = etsModel([args[0], args[1], args[2]].concat(args.slice(4)), 1, ctx);
      if (isErr(model)) return model;
      const s = model.series, fit = model.fit;
      const h = (target - s.last) / s.step;
      if (h <= 0) return numErr(EMSG.inside);
      const steps = Math.ceil(h);
      let S = 1;
      for (let j = 1; j < steps; j++) {
        const c = fit.alpha * (1 + j * fit.beta) + (fit.m > 1 && j % fit.m === 0 ? fit.gamma * (1 - fit.alpha) : 0);
        S += c * c;
      }
      const sigma = Math.sqrt(fit.sse / fit.errors.length);
      return normInv((1 + level) / 2) * sigma * Math.sqrt(S);
    }, ARRAYS),
    // FORECAST.ETS.SEASONALITY(values, timeline, [data_completion], [aggregation])
    'FORECAST.ETS.SEASONALITY': stat(2, 4, function (args, ctx) {
      const completion = numOr(args, 2, 1);
      if (typeof completion !== 'number') return completion;
      const how = numOr(args, 3, 1);
      if (typeof how !== 'number') return how;
      if ((completion !== 0 && completion !== 1) || !(how >= 1 && how <= 7)) return numErr(EMSG.both);
      const series = etsSeries(args[0], args[1], completion, Math.trunc(how), ctx);
      return isErr(series) ? series : etsSeason(series.y);
    }, ARRAYS),
    // FORECAST.ETS.STAT(values, timeline, statistic_type, [seasonality], [data_completion], [aggregation])
    'FORECAST.ETS.STAT': stat(3, 6, function (args, ctx) {
      const type = R.numArg(args[2]);
      if (typeof type !== 'number') return type;
      if (!(type >= 1 && type <= 8 && type === Math.floor(type))) return numErr(EMSG.statistic);
      const model = etsModel([null, args[0], args[1]].concat(args.slice(3)), 1, ctx);
      if (isErr(model)) return model;
      const fit = model.fit;
      if (type <= 3) return [fit.alpha, fit.beta, fit.gamma][type - 1];
      if (type === 8) return model.series.step;
      const q = etsMeasures(fit);
      return [q.MASE, q.SMAPE, q.MAE, q.RMSE][type - 4];
    }, ARRAYS),
  };
  add(FORECASTS);
})(typeof globalThis !== 'undefined' ? globalThis : this);
