'use strict';
// Math and trigonometry: conditional sums and counts (SUMIFS with COUNTIFS,
// AVERAGEIFS, MAXIFS and MINIFS, which share its criteria walk), SUMPRODUCT,
// the elementary functions, rounding steps, SUBTOTAL and AGGREGATE.
// Publishes no global of its own: the rows join SheetFunctions.FUNCTIONS.
// Reads the globals SheetEvalValues, SheetFunctions, SheetValues.
(function (root) {
  const SF = root.SheetFunctions;
  const SV = root.SheetValues;
  const H = SF.helpers;
  const R = SF.read;
  const { one, numArg, given, bad, isErrVal } = R;
  const isRange = H.isRange;
  const add = SF.add;
  const { err, num, numErr, row, visit } = SF.make;

  const { lgamma, logChoose, tick, MSG, div0, dist, trunc, or, TERMS } = H.statistics;

  // ================================================ conditional sums and counts

  const IFS_MSG = {
    rangeToTest: 'a range was wanted to test',
    notSameSize: 'the ranges are not the same size',
    countifsPairs: 'COUNTIFS wants pairs of range and condition',
    pairs: ' wants pairs of range and condition',
    workRange: ' wants a range to work on',
    noMatch: 'no cell matches',
    sumproductSize: 'SUMPRODUCT wants ranges of the same size',
  };

  // The criteria pairs from position `from` on, tested against the shape of
  // `ref` (null: the first criteria range is the reference). Every error of
  // the arguments is found here, before any cell is visited.
  function criteria(args, from, ref) {
    const ranges = [], tests = [];
    for (let i = from; i + 1 < args.length; i += 2) {
      const r = args[i];
      if (isErrVal(r)) return { error: r };
      if (!isRange(r)) return { error: bad(IFS_MSG.rangeToTest) };
      const shape = ref || ranges[0] || r;
      if (r.rows !== shape.rows || r.cols !== shape.cols) return { error: bad(IFS_MSG.notSameSize) };
      const spec = one(args[i + 1]);
      if (isErrVal(spec)) return { error: spec };
      const test = H.condition(spec);
      if (test.error) return { error: test.error };
      ranges.push(r);
      tests.push(test);
    }
    return { ranges: ranges, tests: tests };
  }

  // The positions a criteria range fills, in row-major order, each with
  // whether it passes the test: as long as what the range holds, never as
  // long as its area. An empty position passes as `blanks` says.
  function tested(range, test, ctx) {
    let pos = new Int32Array(1024), ok = new Uint8Array(1024), n = 0;
    range.each(function (v, i) {
      ctx.tick();
      if (n === pos.length) {
        const p = new Int32Array(n * 2); p.set(pos); pos = p;
        const o = new Uint8Array(n * 2); o.set(ok); ok = o;
      }
      pos[n] = i;
      ok[n++] = test(v) ? 1 : 0;
    });
    return { pos: pos, ok: ok, n: n, at: 0, blanks: test.blanks ? 1 : 0 };
  }
  // Whether a tested range passes at position i; positions come ascending.
  function passes(list, i) {
    const pos = list.pos, n = list.n;
    let a = list.at;
    while (a < n && pos[a] < i) a++;
    list.at = a;
    return a < n && pos[a] === i ? list.ok[a] === 1 : list.blanks === 1;
  }
  function passesAll(lists, i) {
    for (let k = 0; k < lists.length; k++) if (!passes(lists[k], i)) return false;
    return true;
  }

  // COUNTIFS: the positions some criteria range fills are tested; the rest of
  // the area, empty in every range, counts once when every criterion accepts
  // an empty cell.
  function countIfs(args, ctx) {
    if (args.length % 2 === 1) return bad(IFS_MSG.countifsPairs);
    const c = criteria(args, 0, null);
    if (c.error) return c.error;
    const lists = c.ranges.map((r, k) => tested(r, c.tests[k], ctx));
    let n = 0, distinct = 0;
    // A merge of the lists by position.
    for (;;) {
      let next = Infinity;
      for (const l of lists) if (l.at < l.n && l.pos[l.at] < next) next = l.pos[l.at];
      if (next === Infinity) break;
      ctx.tick();
      distinct++;
      let pass = true;
      for (const l of lists) {
        if (l.at < l.n && l.pos[l.at] === next) { if (l.ok[l.at] !== 1) pass = false; l.at++; } else if (l.blanks !== 1) pass = false;
      }
      if (pass) n++;
    }
    if (lists.every((l) => l.blanks === 1)) n += c.ranges[0].length - distinct;
    return num(n);
  }

  // SUMIFS and its kin: the value range's cells that hold something are
  // visited and the criteria cells read by position, so an empty criteria
  // cell meets its criterion as an empty cell does.
  function valueIfs(name, finish) {
    return row(3, Infinity, function (args, ctx) {
      if (args.length % 2 === 0) return bad(name + IFS_MSG.pairs);
      const values = args[0];
      if (isErrVal(values)) return values;
      if (!isRange(values)) return bad(name + IFS_MSG.workRange);
      const c = criteria(args, 1, values);
      if (c.error) return c.error;
      const lists = c.ranges.map((r, k) => tested(r, c.tests[k], ctx));
      const acc = { sum: 0, count: 0, max: -Infinity, min: Infinity };
      let hit = null;
      visit(values, function (v, i) {
        ctx.tick();
        const t = v.type;
        if (t !== 'number' && t !== 'error') return false;
        if (!passesAll(lists, i)) return false;
        if (t === 'error') { hit = v; return true; }
        const x = v.n;
        acc.sum += x; acc.count++;
        if (x > acc.max) acc.max = x;
        if (x < acc.min) acc.min = x;
        return false;
      });
      return hit || finish(acc);
    }, { lists: true, criteria: 'even' });
  }

  function sumProduct(args, ctx) {
    const first = args[0];
    if (isErrVal(first)) return first;
    if (!isRange(first)) {
      let p = 1;
      for (const a of args) {
        if (isErrVal(a)) return a;
        if (isRange(a)) return bad(IFS_MSG.sumproductSize);
        const x = SV.toNumber(a);
        p *= Number.isNaN(x) ? 0 : x;
      }
      return num(p);
    }
    for (const a of args) {
      if (isErrVal(a)) return a;
      if (!isRange(a) || a.rows !== first.rows || a.cols !== first.cols) return bad(IFS_MSG.sumproductSize);
    }
    // The numbers of the first range, by position; a position any later
    // range holds no number at adds nothing.
    let pos = new Int32Array(1024), prod = new Float64Array(1024), n = 0, hit = null;
    visit(first, function (v, i) {
      ctx.tick();
      if (v.type === 'error') { hit = v; return true; }
      if (v.type !== 'number') return false;
      if (n === pos.length) {
        const p = new Int32Array(n * 2); p.set(pos); pos = p;
        const q = new Float64Array(n * 2); q.set(prod); prod = q;
      }
      pos[n] = i;
      prod[n++] = v.n;
      return false;
    });
    // The first error cell of any range, in argument order, is the result.
    if (hit) return hit;
    for (let k = 1; k < args.length; k++) {
      let a = 0;
      visit(args[k], function (v, i) {
        ctx.tick();
        if (v.type === 'error') { hit = v; return true; }
        while (a < n && pos[a] < i) prod[a++] = 0;
        if (a < n && pos[a] === i) prod[a++] *= v.type === 'number' ? v.n : 0;
        return false;
      });
      if (hit) return hit;
      while (a < n) prod[a++] = 0;
    }
    let total = 0;
    for (let j = 0; j < n; j++) total += prod[j];
    return num(total);
  }

  add({
    // COUNTIFS(criteria_range1, criteria1, ...)
    COUNTIFS: row(2, Infinity, countIfs, { lists: true, criteria: 'odd' }),
    // SUMIFS(sum_range, criteria_range1, criteria1, ...)
    SUMIFS: valueIfs('SUMIFS', (a) => num(a.sum)),
    // AVERAGEIFS(average_range, criteria_range1, criteria1, ...)
    AVERAGEIFS: valueIfs('AVERAGEIFS', (a) => (a.count ? num(a.sum / a.count) : err('#DIV/0!', IFS_MSG.noMatch))),
    // MAXIFS(max_range, criteria_range1, criteria1, ...)
    MAXIFS: valueIfs('MAXIFS', (a) => num(a.count ? a.max : 0)),
    // MINIFS(min_range, criteria_range1, criteria1, ...)
    MINIFS: valueIfs('MINIFS', (a) => num(a.count ? a.min : 0)),
    // SUMPRODUCT(array1, ...)
    SUMPRODUCT: row(1, Infinity, sumProduct, { lists: true, arrays: true }),
  });

  // ================================================ maths

  // The section's own names stay inside it.
  {
    const MATH_MSG = {
      notDefined: ' is not defined there',
      outOfRange: ' is out of range',
      atan2Zero: 'ATAN2 of 0, 0',
      logBase1: 'LOG to the base 1',
      combinK: 'COMBIN wants 0 <= k <= n',
      permutK: 'PERMUT wants 0 <= k <= n',
      gcdFrom0: 'GCD wants numbers from 0',
      wholeNumbers: ' wants numbers, not text or TRUE or FALSE',
      lcmFrom0: 'LCM wants numbers from 0',
      gcdBelow: 'GCD wants numbers below 2^53',
      lcmBelow: 'LCM wants numbers below 2^53',
      quotientZero: 'QUOTIENT by zero',
      mroundSign: 'MROUND wants the same sign',
      mroundOmitted: 'MROUND wants both of its arguments',
      mroundLogical: 'MROUND takes no TRUE or FALSE',
      randOrder: 'RANDBETWEEN: the bottom is above the top',
    };
    // Whole numbers stop being exact here, as Excel's GCD and LCM say.
    const EXACT_LIMIT = 9007199254740992;
    // Past this the trigonometric functions of Excel have no answer.
    const TRIG_LIMIT = 134217728;

    function notDefined(name) { return err('#NUM!', name + MATH_MSG.notDefined); }
    function outOfRange(name) { return err('#NUM!', name + MATH_MSG.outOfRange); }
    function checked(name, x) { return isFinite(x) ? num(x === 0 ? 0 : x) : outOfRange(name); }
    // x rounded to 15 significant digits, as Excel sees a quotient it rounds.
    function digits15(x) { return isFinite(x) && x !== 0 ? Number(x.toPrecision(15)) : x; }

    // A one-argument function: the domain test, then the number.
    function unaryMath(name, inDomain, fn) {
      return row(1, 1, function (args) {
        const x = numArg(args[0]);
        if (typeof x !== 'number') return x;
        if (!inDomain(x)) return notDefined(name);
        return checked(name, fn(x));
      }, { each: true });
    }
    const ALL = function () { return true; };
    const POSITIVE = function (x) { return x > 0; };
    const UNIT = function (x) { return x >= -1 && x <= 1; };
    const TRIG = function (x) { return Math.abs(x) < TRIG_LIMIT; };

    function fact(x) {
      let p = 1;
      for (let i = 2; i <= Math.floor(x); i++) p *= i;
      return p;
    }
    function even(x) { const s = x < 0 ? -1 : 1; return s * 2 * Math.ceil(Math.abs(x) / 2); }
    function odd(x) {
      const s = x < 0 ? -1 : 1, c = Math.ceil(Math.abs(x));
      return s * (c % 2 === 1 ? c : c + 1);
    }
    // The numbers of GCD and LCM: every value of a range or a block counts,
    // so a text or a truth value anywhere is #VALUE!; empty cells are passed
    // over, and a text argument written as it stands may read as a number.
    function wholeArgs(args, name) {
      const out = [];
      let bad = null;
      for (const a of args) {
        if (a && a.kind === 'range') {
          a.each(function (v) {
            if (bad) return;
            if (v.type === 'number') out.push(v.n);
            else if (v.type === 'error') bad = v;
            else if (v.type !== 'blank') bad = R.bad(name + MATH_MSG.wholeNumbers);
          });
        } else if (a && a.type === 'error') bad = bad || a;
        else if (a && a.type === 'number') out.push(a.n);
        else if (a && a.type === 'string') {
          const r = SV.numeric(a.s);
          if (r) out.push(r.n); else bad = bad || R.bad(name + MATH_MSG.wholeNumbers);
        } else if (a && a.type !== 'blank') bad = bad || R.bad(name + MATH_MSG.wholeNumbers);
        if (bad) return bad;
      }
      return Float64Array.from(out);
    }
    function gcd2(a, b) {
      while (b) { const t = a % b; a = b; b = t; }
      return a;
    }

    const pooled = R.pooled;
    const isList = R.isList;

    // -------- sorted numbers, once per recalculation

    // A uniform whole number from a to b (whole, a <= b), finite even when
    // the span itself is not.
    function randomBetween(a, b) {
      const u = Math.random();
      if (isFinite(b - a + 1) && b - a < EXACT_LIMIT) return a + Math.floor(u * (b - a + 1));
      const x = Math.floor(a * (1 - u) + b * u);
      return Math.min(b, Math.max(a, x));
    }

    {
      const MATHS = {
        // EXP(number)
        EXP: unaryMath('EXP', ALL, Math.exp),
        // LN(number)
        LN: unaryMath('LN', POSITIVE, Math.log),
        // LOG10(number)
        LOG10: unaryMath('LOG10', POSITIVE, Math.log10),
        // SIN(number)
        SIN: unaryMath('SIN', TRIG, Math.sin),
        // COS(number)
        COS: unaryMath('COS', TRIG, Math.cos),
        // TAN(number)
        TAN: unaryMath('TAN', TRIG, Math.tan),
        // ASIN(number)
        ASIN: unaryMath('ASIN', UNIT, Math.asin),
        // ACOS(number)
        ACOS: unaryMath('ACOS', UNIT, Math.acos),
        // ATAN(number)
        ATAN: unaryMath('ATAN', ALL, Math.atan),
        // SINH(number)
        SINH: unaryMath('SINH', ALL, Math.sinh),
        // COSH(number)
        COSH: unaryMath('COSH', ALL, Math.cosh),
        // TANH(number)
        TANH: unaryMath('TANH', ALL, Math.tanh),
        // DEGREES(angle)
        DEGREES: unaryMath('DEGREES', ALL, function (x) { return x * 180 / Math.PI; }),
        // RADIANS(angle)
        RADIANS: unaryMath('RADIANS', ALL, function (x) { return x * Math.PI / 180; }),
        // FACT(number)
        FACT: unaryMath('FACT', function (x) { return x >= 0 && x < 171; }, fact),
        // EVEN(number)
        EVEN: unaryMath('EVEN', ALL, even),
        // ODD(number)
        ODD: unaryMath('ODD', ALL, odd),
        // PI()
        PI: row(0, 0, function () { return num(Math.PI); }),
        // LOG(number, [base])
        LOG: row(1, 2, function (args) {
          const n = numArg(args[0]);
          if (typeof n !== 'number') return n;
          let b = 10;
          if (given(args, 1)) { b = numArg(args[1]); if (typeof b !== 'number') return b; }
          if (n <= 0 || b <= 0) return notDefined('LOG');
          // ln(1) is 0: Excel divides by it.
          if (b === 1) return err('#DIV/0!', MATH_MSG.logBase1);
          // Base 10 exactly; another base as a quotient of logarithms, made
          // whole when it is whole to the 15 digits Excel keeps, so
          // LOG(1000, 10) and LOG(2^40, 2) are 3 and 40.
          if (b === 10) return checked('LOG', Math.log10(n));
          const q = Math.log10(n) / Math.log10(b), whole = digits15(q);
          return checked('LOG', Number.isInteger(whole) ? whole : q);
        }, { each: true }),
        // ATAN2(x_num, y_num)
        ATAN2: row(2, 2, function (args) {
          const v = R.nums(args);
          if (!Array.isArray(v)) return v;
          if (v[0] === 0 && v[1] === 0) return err('#DIV/0!', MATH_MSG.atan2Zero);
          return num(Math.atan2(v[1], v[0]));
        }, { each: true }),
        // COMBIN(number, number_chosen)
        COMBIN: row(2, 2, function (args, ctx) {
          const v = R.nums(args);
          if (!Array.isArray(v)) return v;
          const n = Math.floor(v[0]), k = Math.floor(v[1]);
          if (!(n >= 0 && k >= 0 && k <= n)) return R.numErr(MATH_MSG.combinK);
          if (!isFinite(n)) return outOfRange('COMBIN');
          const j = Math.min(k, n - k);
          let p = 1;
          // Every factor is at least 1, so a product that can be finite stops growing
          // within about a thousand steps; one that is no longer finite ends the loop.
          for (let i = 1; i <= j; i++) {
            ctx.tick();
            p = p * (n - j + i) / i;
            if (!isFinite(p)) return outOfRange('COMBIN');
          }
          return num(Math.round(p));
        }),
        // PERMUT(number, number_chosen)
        PERMUT: row(2, 2, function (args, ctx) {
          const v = R.nums(args);
          if (!Array.isArray(v)) return v;
          const n = Math.floor(v[0]), k = Math.floor(v[1]);
          if (!(n >= 0 && k >= 0 && k <= n)) return R.numErr(MATH_MSG.permutK);
          let p = 1;
          for (let i = 0; i < k; i++) {
            ctx.tick();
            p *= n - i;
            if (!isFinite(p)) return outOfRange('PERMUT');
          }
          return num(p);
        }),
        // GCD(number1, ...)
        GCD: row(1, Infinity, function (args, ctx) {
          const xs = wholeArgs(args, 'GCD');
          if (!isList(xs)) return xs;
          let g = 0;
          for (const x of xs) {
            ctx.tick();
            if (x < 0) return R.numErr(MATH_MSG.gcdFrom0);
            if (x >= EXACT_LIMIT) return R.numErr(MATH_MSG.gcdBelow);
            g = gcd2(g, Math.floor(x));
          }
          return num(g);
        }, { lists: true }),
        // LCM(number1, ...)
        LCM: row(1, Infinity, function (args, ctx) {
          const xs = wholeArgs(args, 'LCM');
          if (!isList(xs)) return xs;
          for (const x of xs) if (x < 0) return R.numErr(MATH_MSG.lcmFrom0);
          let l = 1;
          for (const x of xs) {
            ctx.tick();
            if (x >= EXACT_LIMIT) return R.numErr(MATH_MSG.lcmBelow);
            const y = Math.floor(x);
            if (y === 0) return num(0);
            l = l / gcd2(l, y) * y;
            if (l >= EXACT_LIMIT) return R.numErr(MATH_MSG.lcmBelow);
          }
          return num(l);
        }, { lists: true }),
        // QUOTIENT(numerator, denominator)
        QUOTIENT: row(2, 2, function (args) {
          const v = R.nums(args);
          if (!Array.isArray(v)) return v;
          if (v[1] === 0) return err('#DIV/0!', MATH_MSG.quotientZero);
          return checked('QUOTIENT', Math.trunc(v[0] / v[1]));
        }, { each: true }),
        // MROUND(number, multiple)
        // As in Excel, a left-out argument is #N/A and a truth value #VALUE!.
        MROUND: row(2, 2, function (args) {
          for (const a of args) {
            const x = R.one(a);
            if (x && x.type === 'error') return x;
            if (x && x.omitted) return err('#N/A', MATH_MSG.mroundOmitted);
            if (x && x.type === 'boolean') return err('#VALUE!', MATH_MSG.mroundLogical);
          }
          const v = R.nums(args);
          if (!Array.isArray(v)) return v;
          const n = v[0], m = v[1];
          if (m === 0) return num(0);
          if (n * m < 0) return R.numErr(MATH_MSG.mroundSign);
          const q = Math.abs(n) / Math.abs(m);
          if (!isFinite(q)) return outOfRange('MROUND');
          return checked('MROUND', Math.sign(m) * Math.floor(q + 1e-12 + 0.5) * Math.abs(m));
        }, { each: true }),
        // CEILING.MATH(number, [significance], [mode])
        'CEILING.MATH': row(1, 3, stepMath('CEILING.MATH', 1), { each: true }),
        // FLOOR.MATH(number, [significance], [mode])
        'FLOOR.MATH': row(1, 3, stepMath('FLOOR.MATH', -1), { each: true }),
        // RAND()
        RAND: row(0, 0, function () { return num(Math.random()); }, { impure: true }),
        // RANDBETWEEN(bottom, top)
        RANDBETWEEN: row(2, 2, function (args) {
          const v = R.nums(args);
          if (!Array.isArray(v)) return v;
          const a = Math.ceil(v[0]), b = Math.floor(v[1]);
          if (a > b) return R.numErr(MATH_MSG.randOrder);
          return checked('RANDBETWEEN', randomBetween(a, b));
        }, { impure: true }),
        // PRODUCT(number1, ...)
        PRODUCT: row(1, Infinity, function (args) {
          const xs = pooled(args);
          if (!isList(xs)) return xs;
          // No numbers multiply to 0, as in Excel, not to the empty product.
          if (!xs.length) return num(0);
          let p = 1;
          for (const x of xs) p *= x;
          return checked('PRODUCT', p);
        }, { lists: true }),
        // SUMSQ(number1, ...)
        SUMSQ: row(1, Infinity, function (args) {
          const xs = pooled(args);
          if (!isList(xs)) return xs;
          let s = 0;
          for (const x of xs) s += x * x;
          return checked('SUMSQ', s);
        }, { lists: true }),

      };
      add(MATHS);
    }

    // CEILING.MATH (dir 1) and FLOOR.MATH (dir -1). The quotient is rounded
    // to 15 significant digits first, as Excel rounds it: 7.1 / 0.1 is
    // 70.99999999999999 in binary, and FLOOR.MATH(7.1, 0.1) is 7.1.
    function stepMath(name, dir) {
      return function (args) {
        const n = numArg(args[0]);
        if (typeof n !== 'number') return n;
        let s = 1, m = 0;
        if (given(args, 1)) { const x = numArg(args[1]); if (typeof x !== 'number') return x; s = Math.abs(x); }
        if (given(args, 2)) { const x = numArg(args[2]); if (typeof x !== 'number') return x; m = x; }
        if (s === 0) return num(0);
        let r;
        if (n >= 0) r = (dir > 0 ? Math.ceil : Math.floor)(digits15(n / s)) * s;
        else {
          const q = digits15(-n / s);
          // Mode 0 rounds a negative number the way of the sign of dir; any
          // other mode the other way (away from zero up, toward zero down).
          const away = dir > 0 ? m !== 0 : m === 0;
          r = -(away ? Math.ceil(q) : Math.floor(q)) * s;
        }
        return checked(name, r);
      };
    }
  }

  // ================================================ subtotals and aggregates

  // The section's own names stay inside it.
  {
    const SUB_MSG = {
      subtotalNumber: 'SUBTOTAL wants a function number from 1 to 11 or 101 to 111',
      subtotalRefs: 'SUBTOTAL adds up references, not values',
      aggregateNumber: 'AGGREGATE wants a function number from 1 to 19',
      aggregateOption: 'AGGREGATE wants an option from 0 to 7',
      aggregateArray: 'AGGREGATE with a function number of 14 or more wants an array and a number',
      aggregateRange: 'AGGREGATE wants a range',
      aggregateRefs: 'AGGREGATE adds up references, not values',
    };
    const SUBTOTAL_FN = ['AVERAGE', 'COUNT', 'COUNTA', 'MAX', 'MIN', 'PRODUCT', 'STDEV', 'STDEVP', 'SUM', 'VAR', 'VARP'];
    const AGGREGATE_FN = SUBTOTAL_FN.concat(['MEDIAN', 'MODE', 'LARGE', 'SMALL', 'PERCENTILE', 'QUARTILE',
      'PERCENTILE.EXC', 'QUARTILE.EXC']);
    // A cell whose formula calls either is left out of both, so subtotals nest.
    // The page recalculates the formulas this matches when rows are hidden.
    const NESTED_CALL = /\b(?:SUBTOTAL|AGGREGATE)\s*\(/i;
    SF.SUBTOTAL_CALLS = NESTED_CALL;

    // What AGGREGATE's options leave out: [nested cells, hidden rows, errors].
    const OPTIONS = [[1, 0, 0], [1, 1, 0], [1, 0, 1], [1, 1, 1], [0, 0, 0], [0, 1, 0], [0, 0, 1], [0, 1, 1]];

    function nestedSrc(src) {
      return typeof src === 'string' && src.charCodeAt(0) === 61 && NESTED_CALL.test(src);
    }
    function anyHidden(store) {
      const h = store.hiding;
      return !h || h.hand.size > 0 || h.filtered.size > 0;
    }

    // The cells of a store whose formula calls SUBTOTAL or AGGREGATE, as a
    // map of column to its rows, found once per recalculation and kept beside
    // the engine's column cache (a whole column of a large sheet would
    // otherwise look up the text of every cell it visits); null outside one.
    function nestedCells(store) {
      const X = root.SheetEvalValues;
      const cache = X && X.live && X.live.cache !== null ? X.live.cache : null;
      if (cache === null || typeof store.formulaCells !== 'function') return null;
      let sc = cache.get(store);
      if (sc === undefined) { sc = { cols: new Map(), reads: new Map() }; cache.set(store, sc); }
      if (sc.nested === undefined) {
        const map = new Map();
        for (const cell of store.formulaCells()) {
          if (!nestedSrc(cell.src)) continue;
          if (!map.has(cell.c)) map.set(cell.c, new Set());
          map.get(cell.c).add(cell.r);
        }
        sc.nested = map;
      }
      return sc.nested;
    }
    // Below this many cells a range looks up its cells' texts one by one.
    const NESTED_SCAN_FROM = 4096;

    // The values the references give with what `leave` leaves out:
    // {nested, hand, filtered, errors}. Only cells that hold something are
    // visited, so a whole column costs its filled cells.
    function chosen(refs, leave, ctx) {
      const out = [];
      for (const ref of refs) {
        if (ref.isArray || !ref.store) {
          ref.each(function (v) {
            ctx.tick();
            if (!(leave.errors && v.type === 'error')) out.push(v);
          });
          continue;
        }
        const store = ref.store, cols = ref.cols, c1 = ref.c1, r1 = ref.r1;
        const rows = (leave.hand || leave.filtered) && typeof store.hiddenKind === 'function' && anyHidden(store);
        const map = leave.nested && ref.length >= NESTED_SCAN_FROM ? nestedCells(store) : null;
        // With the map, a column holding no such formula needs no test at all.
        let bare = false;
        if (map !== null) {
          bare = true;
          for (const c of map.keys()) if (c >= c1 && c <= ref.c2) { bare = false; break; }
        }
        const nested = leave.nested && !bare;
        ref.each(function (v, i) {
          ctx.tick();
          const r = cols === 1 ? r1 + i : r1 + Math.floor(i / cols);
          if (rows) {
            const k = store.hiddenKind(r);
            if ((k === 2 && leave.filtered) || (k === 1 && leave.hand)) return;
          }
          if (leave.errors && v.type === 'error') return;
          if (nested) {
            const c = cols === 1 ? c1 : c1 + i % cols;
            if (map !== null ? map.has(c) && map.get(c).has(r) : nestedSrc(store.src(c, r))) return;
          }
          out.push(v);
        });
      }
      return out;
    }
    function listRange(ctx, values) { return ctx.array(values.length, 1, values); }
    function runNamed(name, args, ctx) { return SF.FUNCTIONS[name].run(args, ctx); }

    // SUBTOTAL(function_num, ref1, ...)
    function subtotal(args, ctx) {
      const f = numArg(args[0]);
      if (typeof f !== 'number') return f;
      const n = Math.trunc(f);
      if (!((n >= 1 && n <= 11) || (n >= 101 && n <= 111))) return bad(SUB_MSG.subtotalNumber);
      const refs = args.slice(1);
      for (const r of refs) if (!isRange(r)) return bad(SUB_MSG.subtotalRefs);
      const leave = { nested: true, hand: n > 100, filtered: true, errors: false };
      return runNamed(SUBTOTAL_FN[(n % 100) - 1], [listRange(ctx, chosen(refs, leave, ctx))], ctx);
    }

    // AGGREGATE(function_num, options, ref1, ...) or (function_num, options, array, k)
    function aggregate(args, ctx) {
      const f = numArg(args[0]);
      if (typeof f !== 'number') return f;
      const o = numArg(args[1]);
      if (typeof o !== 'number') return o;
      const n = Math.trunc(f), opt = Math.trunc(o);
      if (!(n >= 1 && n <= 19)) return bad(SUB_MSG.aggregateNumber);
      if (!(opt >= 0 && opt <= 7)) return bad(SUB_MSG.aggregateOption);
      const set = OPTIONS[opt];
      const leave = { nested: !!set[0], hand: !!set[1], filtered: !!set[1], errors: !!set[2] };
      const name = AGGREGATE_FN[n - 1];
      if (n >= 14) {
        if (args.length !== 4) return bad(SUB_MSG.aggregateArray);
        if (!isRange(args[2])) return bad(SUB_MSG.aggregateRange);
        return runNamed(name, [listRange(ctx, chosen([args[2]], leave, ctx)), args[3]], ctx);
      }
      const refs = args.slice(2);
      for (const r of refs) if (!isRange(r)) return bad(SUB_MSG.aggregateRefs);
      return runNamed(name, [listRange(ctx, chosen(refs, leave, ctx))], ctx);
    }

    add({
      // SUBTOTAL(function_num, ref1, ...)
      SUBTOTAL: row(2, Infinity, subtotal, { lists: true }),
      // AGGREGATE(function_num, options, ref1, ...)
      AGGREGATE: row(3, Infinity, aggregate, { lists: true }),
    });
  }

  // ================================================ elementary functions

  // x/m rounded to 15 significant digits, as Excel's quotient is, so that
  // FLOOR.PRECISE(7.1, 0.1) finds 71 steps and not 70.99999999999999.
  function steps(x, m) {
    const q = x / m;
    return Number.isFinite(q) ? Number(q.toPrecision(15)) : q;
  }
  function precise(round) {
    return dist(1, 2, function (x) {
      const m = Math.abs(or(x[1], 1));
      return m === 0 ? 0 : round(steps(x[0], m)) * m;
    });
  }
  // C(N, k) by the product of its smaller side while that is short: the
  // difference of three large logarithms keeps none of its digits once N is
  // large (COMBINA(1e300, 2) would be 1). Beyond, the logarithms.
  function choose(N, k) {
    const m = Math.min(k, N - k);
    if (m > TERMS) return Math.exp(logChoose(N, k));
    let r = 1;
    for (let i = 1; i <= m && r !== Infinity; i++) { tick(); r = r * (N - m + i) / i; }
    return r;
  }
  function unary(fn) { return dist(1, 1, function (x) { return fn(x[0]); }); }
  function notAtZero(name, fn) {
    return unary(function (v) { return v === 0 ? div0(name + MSG.ofZero) : fn(v); });
  }

  const ELEMENTARY = {
    // ACOSH(number)
    ACOSH: unary(function (v) { return v < 1 ? numErr(MSG.acosh) : Math.acosh(v); }),
    // ASINH(number)
    ASINH: unary(Math.asinh),
    // ATANH(number)
    ATANH: unary(function (v) { return Math.abs(v) >= 1 ? numErr(MSG.atanh) : Math.atanh(v); }),
    // ACOT(number)
    ACOT: unary(function (v) { return Math.PI / 2 - Math.atan(v); }),
    // ACOTH(number)
    ACOTH: unary(function (v) { return Math.abs(v) <= 1 ? numErr(MSG.acoth) : 0.5 * Math.log((v + 1) / (v - 1)); }),
    // COT(number)
    COT: notAtZero('COT', function (v) { return 1 / Math.tan(v); }),
    // COTH(number)
    COTH: notAtZero('COTH', function (v) { return 1 / Math.tanh(v); }),
    // CSC(number)
    CSC: notAtZero('CSC', function (v) { return 1 / Math.sin(v); }),
    // CSCH(number)
    CSCH: notAtZero('CSCH', function (v) { return 1 / Math.sinh(v); }),
    // SEC(number)
    SEC: unary(function (v) { return 1 / Math.cos(v); }),
    // SECH(number)
    SECH: unary(function (v) { return 1 / Math.cosh(v); }),
    // SQRTPI(number)
    SQRTPI: unary(function (v) { return v < 0 ? numErr(MSG.sqrtpi) : Math.sqrt(v * Math.PI); }),
    // FACTDOUBLE(number): the product ends as soon as it is no longer finite.
    FACTDOUBLE: unary(function (v) {
      const n = trunc(v);
      if (n < -1) return numErr(MSG.factdouble);
      let p = 1;
      for (let f = n; f > 1 && Number.isFinite(p); f -= 2) p *= f;
      return p;
    }),
    // COMBINA(number, number_chosen)
    COMBINA: dist(2, 2, function (x) {
      const n = trunc(x[0]), k = trunc(x[1]);
      if (n < 0 || k < 0 || (n === 0 && k > 0)) return numErr(MSG.combina);
      if (n === 0 && k === 0) return 1;
      return Math.round(choose(n + k - 1, k));
    }),
    // PERMUTATIONA(number, number_chosen)
    PERMUTATIONA: dist(2, 2, function (x) {
      const n = trunc(x[0]), k = trunc(x[1]);
      if (n < 0 || k < 0) return numErr(MSG.permutationa);
      return Math.pow(n, k);
    }),
    // MULTINOMIAL(number1, ...): an overflow stays an infinite number.
    MULTINOMIAL: row(1, Infinity, function (args) {
      const r = R.pool(args);
      if (!Array.isArray(r)) return r;
      let total = 0, parts = 0;
      for (const v of r) {
        if (v < 0) return numErr(MSG.multinomial);
        const t = trunc(v);
        total += t;
        parts += lgamma(t + 1);
      }
      return num(Math.round(Math.exp(lgamma(total + 1) - parts)));
    }, { lists: true }),
    // CEILING.PRECISE(number, [significance])
    'CEILING.PRECISE': precise(Math.ceil),
    // FLOOR.PRECISE(number, [significance])
    'FLOOR.PRECISE': precise(Math.floor),
  };
  add(ELEMENTARY);
  SF.alias('ISO.CEILING', 'CEILING.PRECISE');

})(typeof globalThis !== 'undefined' ? globalThis : this);
