'use strict';
// Sample statistics: STDEV, VAR, PERCENTILE, QUARTILE, RANK, CORREL,
// SLOPE, INTERCEPT, FORECAST.LINEAR, COVARIANCE, MODE and their second
// names, over the numbers sorted once per recalculation.
// Publishes no global of its own: the rows join SheetFunctions.FUNCTIONS.
// Reads the globals SheetEvalValues, SheetFunctions, SheetValues.
(function (root) {
  const SF = root.SheetFunctions;
  const H = SF.helpers;
  const R = SF.read;
  const { numArg, given, bad } = R;
  const isRange = H.isRange;
  const add = SF.add;
  const { err, num, row, visit } = SF.make;

  // ================================================ sample statistics

  // The section's own names stay inside it.
  {
    const MATH_MSG = {
      outOfRange: ' is out of range',
      needsMore: ' needs more numbers',
      geomean: 'GEOMEAN wants numbers above 0',
      noNumbers: 'no numbers',
      quartile: 'QUARTILE wants 0 to 4',
      quartileExc: 'QUARTILE.EXC wants 1 to 3',
      tooFew: 'too few numbers',
      rankRange: 'RANK wants a range',
      notInRange: 'the number is not in the range',
      rangeWanted: 'a range was wanted',
      notSameSize: 'the ranges are not the same size',
      tooFewPairs: 'too few pairs',
      noSpread: 'no spread',
      noSpreadX: 'no spread in x',
      noPairs: 'no pairs',
      noRepeat: 'no value repeats',
    };

    const pooled = R.pooled;
    const isList = R.isList;

    // Two-pass sum of squared deviations and the mean.
    function deviations(xs) {
      let s = 0;
      for (let i = 0; i < xs.length; i++) s += xs[i];
      const m = s / xs.length;
      let d = 0;
      for (let i = 0; i < xs.length; i++) { const e = xs[i] - m; d += e * e; }
      return { mean: m, ss: d };
    }
    function spread(name, sample, root2) {
      return row(1, Infinity, function (args) {
        const xs = pooled(args);
        if (!isList(xs)) return xs;
        if (xs.length < (sample ? 2 : 1)) return err('#DIV/0!', name + MATH_MSG.needsMore);
        const v = deviations(xs).ss / (sample ? xs.length - 1 : xs.length);
        return num(root2 ? Math.sqrt(v) : v);
      }, { lists: true });
    }

    // -------- sorted numbers, once per recalculation

    // The numbers of a range sorted ascending, with its first error cell. A
    // column of RANK or PERCENTILE formulas over one range would sort it once
    // per formula; during a recalculation the copy is kept beside the engine's
    // column cache of the range's store, so it goes when that cache goes (an
    // edit, a block placed, the end of the recalculation). Cells settled
    // round by round (circular references) have no copy.
    function liveCache() {
      const X = root.SheetEvalValues;
      return X && X.live && X.live.cache !== null && X.live.probe === null ? X.live.cache : null;
    }
    function sortRange(v) {
      const p = pooled([v]);
      if (!isList(p)) return { sorted: new Float64Array(0), error: p };
      return { sorted: p.slice().sort(), error: null };
    }
    // A workbook with OFFSET or INDIRECT formulas is worked through in passes
    // that may read a block before its formulas are done: no copy there.
    function inPasses(ctx) {
      const e = ctx && ctx.engine;
      return !e || !e.dynamic || e.dynamic.size > 0;
    }
    function sortedNumbers(v, ctx) {
      const cache = isRange(v) && !v.isArray && v.store && !inPasses(ctx) ? liveCache() : null;
      if (cache === null) return sortRange(v);
      let sc = cache.get(v.store);
      if (sc === undefined) { sc = { cols: new Map(), reads: new Map() }; cache.set(v.store, sc); }
      if (sc.sorted === undefined) sc.sorted = new Map();
      const k = v.c1 + ':' + v.r1 + ':' + v.c2 + ':' + v.r2;
      let e = sc.sorted.get(k);
      if (e === undefined) { e = sortRange(v); sc.sorted.set(k, e); }
      return e;
    }
    // How many of the sorted numbers are below x (strict) or not above it.
    function countBelow(s, x, orEqual) {
      let lo = 0, hi = s.length;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (s[mid] < x || (orEqual && s[mid] === x)) lo = mid + 1; else hi = mid;
      }
      return lo;
    }

    // The value at position p of the sorted numbers, between two neighbours.
    function at(s, p) {
      const f = Math.floor(p), c = Math.ceil(p);
      return s[f] + (s[c] - s[f]) * (p - f);
    }
    // The inclusive and exclusive percentile positions; NaN has no answer.
    function incPos(n, k) { return n > 0 && k >= 0 && k <= 1 ? k * (n - 1) : NaN; }
    function excPos(n, k) {
      if (!(n > 0 && k > 0 && k < 1)) return NaN;
      const p = k * (n + 1) - 1;
      return p >= 0 && p <= n - 1 ? p : NaN;
    }
    function percentile(exclusive, message) {
      return function (args, ctx) {
        const r = sortedNumbers(args[0], ctx);
        if (r.error) return r.error;
        const k = numArg(args[1]);
        if (typeof k !== 'number') return k;
        const p = exclusive ? excPos(r.sorted.length, k) : incPos(r.sorted.length, k);
        return Number.isNaN(p) ? R.numErr(message) : num(at(r.sorted, p));
      };
    }
    function quartile(args, ctx) {
      const r = sortedNumbers(args[0], ctx);
      if (r.error) return r.error;
      const q = numArg(args[1]);
      if (typeof q !== 'number') return q;
      if (!(q >= 0 && q <= 4) || r.sorted.length === 0) return R.numErr(MATH_MSG.quartile);
      return num(at(r.sorted, incPos(r.sorted.length, Math.floor(q) / 4)));
    }
    function quartileExc(args, ctx) {
      const r = sortedNumbers(args[0], ctx);
      if (r.error) return r.error;
      const q = numArg(args[1]);
      if (typeof q !== 'number') return q;
      if (!(q >= 1 && q <= 3)) return R.numErr(MATH_MSG.quartileExc);
      const p = excPos(r.sorted.length, Math.floor(q) / 4);
      return Number.isNaN(p) ? R.numErr(MATH_MSG.tooFew) : num(at(r.sorted, p));
    }

    function rank(average) {
      return function (args, ctx) {
        const x = numArg(args[0]);
        if (typeof x !== 'number') return x;
        if (!isRange(args[1])) return bad(MATH_MSG.rankRange);
        const up = given(args, 2) && R.truthy(args[2]);
        const r = sortedNumbers(args[1], ctx);
        if (r.error) return r.error;
        const s = r.sorted;
        const lo = countBelow(s, x, false), hi = countBelow(s, x, true);
        if (hi === lo) return err('#N/A', MATH_MSG.notInRange);
        const before = up ? lo : s.length - hi;
        return num(average ? before + (hi - lo + 1) / 2 : before + 1);
      };
    }

    // The pairs of two lists by flat position: {xs, ys} or an error.
    function pairs(first, second, ctx) {
      if (!isRange(first) || !isRange(second)) return { error: bad(MATH_MSG.rangeWanted) };
      for (const l of [first, second]) {
        let e = null;
        visit(l, function (v) { ctx.tick(); if (v.type === 'error') { e = v; return true; } return false; });
        if (e) return { error: e };
      }
      if (first.length !== second.length) return { error: err('#N/A', MATH_MSG.notSameSize) };
      const xs = [], ys = [];
      first.each(function (v, i) {
        ctx.tick();
        if (v.type !== 'number') return;
        const w = second.at(i);
        if (w && w.type === 'number') { xs.push(v.n); ys.push(w.n); }
      });
      return { xs: xs, ys: ys };
    }
    // sxy, sxx, syy and the means of paired lists.
    function moments(xs, ys) {
      const n = xs.length;
      let sx = 0, sy = 0;
      for (let i = 0; i < n; i++) { sx += xs[i]; sy += ys[i]; }
      const mx = sx / n, my = sy / n;
      let sxy = 0, sxx = 0, syy = 0;
      for (let i = 0; i < n; i++) {
        const dx = xs[i] - mx, dy = ys[i] - my;
        sxy += dx * dy; sxx += dx * dx; syy += dy * dy;
      }
      return { n: n, mx: mx, my: my, sxy: sxy, sxx: sxx, syy: syy };
    }
    // A function of paired lists: `x` and `y` the argument positions, `least`
    // the fewest pairs, `test` the spread check, `fn` the result.
    function paired(x, y, least, fewMsg, test, fn) {
      return function (args, ctx) {
        const p = pairs(args[x], args[y], ctx);
        if (p.error) return p.error;
        if (p.xs.length < least) return err('#DIV/0!', fewMsg);
        const m = moments(p.xs, p.ys);
        const refusal = test(m);
        return refusal ? err('#DIV/0!', refusal) : num(fn(m, args));
      };
    }
    function noSpread(m) { return m.sxx === 0 || m.syy === 0 ? MATH_MSG.noSpread : null; }
    function noSpreadX(m) { return m.sxx === 0 ? MATH_MSG.noSpreadX : null; }
    function anySpread() { return null; }

    function forecast(args, ctx) {
      const x = numArg(args[0]);
      if (typeof x !== 'number') return x;
      return paired(2, 1, 2, MATH_MSG.tooFewPairs, noSpreadX, function (m) {
        return m.my + m.sxy / m.sxx * (x - m.mx);
      })(args, ctx);
    }

    function mode(args, ctx) {
      const xs = pooled(args);
      if (!isList(xs)) return xs;
      const seen = new Map();
      let top = 1, best = null;
      for (const x of xs) {
        ctx.tick();
        const k = x === 0 ? 0 : x;
        const c = (seen.get(k) || 0) + 1;
        seen.set(k, c);
        if (c > top) { top = c; best = k; }
      }
      return best === null ? err('#N/A', MATH_MSG.noRepeat) : num(best);
    }

    {
      const SAMPLE = {
        // STDEV(number1, ...)
        STDEV: spread('STDEV', true, true),
        // STDEVP(number1, ...)
        STDEVP: spread('STDEVP', false, true),
        // VAR(number1, ...)
        VAR: spread('VAR', true, false),
        // VARP(number1, ...)
        VARP: spread('VARP', false, false),
        // GEOMEAN(number1, ...)
        GEOMEAN: row(1, Infinity, function (args) {
          const xs = pooled(args);
          if (!isList(xs)) return xs;
          if (!xs.length) return R.numErr(MATH_MSG.geomean);
          let s = 0;
          for (const x of xs) { if (x <= 0) return R.numErr(MATH_MSG.geomean); s += Math.log(x); }
          return num(Math.exp(s / xs.length));
        }, { lists: true }),
        // DEVSQ(number1, ...)
        DEVSQ: row(1, Infinity, function (args) {
          const xs = pooled(args);
          if (!isList(xs)) return xs;
          if (!xs.length) return R.numErr(MATH_MSG.noNumbers);
          return num(deviations(xs).ss);
        }, { lists: true }),
        // PERCENTILE(array, k)
        PERCENTILE: row(2, 2, percentile(false, 'PERCENTILE' + MATH_MSG.outOfRange), { lists: true }),
        // PERCENTILE.EXC(array, k)
        'PERCENTILE.EXC': row(2, 2, percentile(true, 'PERCENTILE.EXC' + MATH_MSG.outOfRange), { lists: true }),
        // QUARTILE(array, quart)
        QUARTILE: row(2, 2, quartile, { lists: true }),
        // QUARTILE.EXC(array, quart)
        'QUARTILE.EXC': row(2, 2, quartileExc, { lists: true }),
        // RANK.EQ(number, ref, [order])
        'RANK.EQ': row(2, 3, rank(false), { lists: true }),
        // RANK.AVG(number, ref, [order])
        'RANK.AVG': row(2, 3, rank(true), { lists: true }),
        // CORREL(array1, array2)
        CORREL: row(2, 2, paired(0, 1, 2, MATH_MSG.tooFewPairs, noSpread, function (m) {
          return m.sxy / Math.sqrt(m.sxx * m.syy);
        }), { lists: true }),
        // SLOPE(known_y's, known_x's)
        SLOPE: row(2, 2, paired(1, 0, 2, MATH_MSG.tooFewPairs, noSpreadX, function (m) {
          return m.sxy / m.sxx;
        }), { lists: true }),
        // INTERCEPT(known_y's, known_x's)
        INTERCEPT: row(2, 2, paired(1, 0, 2, MATH_MSG.tooFewPairs, noSpreadX, function (m) {
          return m.my - m.sxy / m.sxx * m.mx;
        }), { lists: true }),
        // RSQ(known_y's, known_x's)
        RSQ: row(2, 2, paired(1, 0, 2, MATH_MSG.tooFewPairs, noSpread, function (m) {
          return m.sxy * m.sxy / (m.sxx * m.syy);
        }), { lists: true }),
        // FORECAST.LINEAR(x, known_y's, known_x's)
        'FORECAST.LINEAR': row(3, 3, forecast, { lists: true }),
        // COVARIANCE.P(array1, array2)
        'COVARIANCE.P': row(2, 2, paired(0, 1, 1, MATH_MSG.noPairs, anySpread, function (m) {
          return m.sxy / m.n;
        }), { lists: true }),
        // COVARIANCE.S(array1, array2)
        'COVARIANCE.S': row(2, 2, paired(0, 1, 2, MATH_MSG.tooFewPairs, anySpread, function (m) {
          return m.sxy / (m.n - 1);
        }), { lists: true }),
        // MODE.SNGL(number1, ...)
        'MODE.SNGL': row(1, Infinity, mode, { lists: true }),
      };
      // The second names share their entry, and so its messages.
      for (const [to, from] of [['STDEV.S', 'STDEV'], ['STDEV.P', 'STDEVP'], ['VAR.S', 'VAR'], ['VAR.P', 'VARP'],
        ['PERCENTILE.INC', 'PERCENTILE'], ['QUARTILE.INC', 'QUARTILE'], ['RANK', 'RANK.EQ'], ['PEARSON', 'CORREL'],
        ['FORECAST', 'FORECAST.LINEAR'], ['COVAR', 'COVARIANCE.P'], ['MODE', 'MODE.SNGL']]) SAMPLE[to] = SAMPLE[from];
      add(SAMPLE);
    }

  }

})(typeof globalThis !== 'undefined' ? globalThis : this);
