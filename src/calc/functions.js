'use strict';
// The one table of worksheet functions, the helpers every function is
// written with, and the base functions: numbers, logic, conditions, text,
// dates, the clock, lookup, and the program's own functions. A function is a
// row of data {min, max, run(args, ctx)} plus optional flags; the evaluator
// looks rows up here and never needs to change when one is added.
//
// Entry flags (each optional, true where set):
//   special  the engine runs the call itself and never calls run (LET, LAMBDA)
//   refs     the call context gets locate(i) and refTo(i) for its arguments
//   native   one of the program's own functions, unknown to Excel
//   impure   the result can change without any input changing (the clock)
//   lists    the arguments are lists of cells: a reference written as an
//            argument arrives as a one-cell range, as Excel reads it
//   lazy     only the arguments the result needs are evaluated (the engine
//            knows the forms: IF, IFS, IFERROR, IFNA, SWITCH, CHOOSE)
//   each     element-wise: a block argument makes the engine call run once
//            per position and gather the results into a block
//   seesErrors  an element-wise row that is handed error positions instead
//            of having them passed on without a call
//   arrays   the arguments are calculated as blocks even in a formula read
//            from an Excel file as an ordinary formula
//   places   reference arguments stand for places, not values: they make the
//            formula follow edits there but take no part in the cycle test
// Reads the globals SheetNumFmt, SheetRegex, SheetValues.
(function (root) {
  const TEXT_CAP = 32767; // Excel's longest text in a cell
  const DAY_MS = 86400000;
  const DAY_LIMIT = 100000000; // the most months or days DATE reads

  // The messages a person can read in the formula bar, one place for all.
  const MSG = {
    notNumber: 'not a number',
    averageNothing: 'AVERAGE of nothing',
    medianNothing: 'MEDIAN of nothing',
    notAvailable: 'not available',
    roundNumbers: 'ROUND wanted numbers',
    numbers: 'wanted numbers',
    number: 'wanted a number',
    sqrtNumber: 'SQRT wants a number',
    sqrtNegative: 'the square root of a negative number',
    floorZero: 'FLOOR by a step of zero',
    noTruth: 'wanted TRUE or FALSE values',
    stepSign: 'a positive number with a negative step',
    notFinite: 'the result is too large or not a number',
    powerZero: 'zero to the power of zero',
    powerDiv0: 'zero to a negative power',
    powerNumbers: 'POWER wants numbers',
    modNumbers: 'MOD wants numbers',
    modZero: 'MOD by zero',
    countifRange: 'COUNTIF wants a range',
    sumifRange: 'SUMIF wants a range',
    sumifSum: 'SUMIF wants a range to add up',
    averageifRange: 'AVERAGEIF wants a range',
    averageifAverage: 'AVERAGEIF wants a range to average',
    nothingMatched: 'nothing matched',
    countblankRange: 'COUNTBLANK wants a range',
    noPosition: 'there is no such position',
    chooseNoOption: 'CHOOSE has no option ',
    leftCount: 'LEFT wanted a count',
    rightCount: 'RIGHT wanted a count',
    midStart: 'MID wanted a start from 1 and a count',
    reptCount: 'REPT wants a count from 0',
    tooMuchText: 'that is too much text',
    searchStart: 'SEARCH wants a start from 1',
    findStart: 'FIND wants a start from 1',
    replaceStart: 'REPLACE wants a start from 1 and a count',
    substituteInstance: 'SUBSTITUTE wants an instance from 1',
    valueNotNumber: 'that is not a number',
    dateNumbers: 'DATE wants numbers',
    dateOutside: 'that date is outside the calendar',
    notDate: 'that is not a date',
    matchRange: 'MATCH wants a range to look in',
    noMatch: 'no match',
    indexRange: 'INDEX wants a range',
    indexNumber: 'INDEX wants a number',
    indexNegative: 'INDEX counts rows and columns from 1',
    outsideRange: 'outside the range',
    noArea: 'the reference has no such area',
    vlookupRange: 'VLOOKUP wants a range to look in',
    vlookupColumn: 'VLOOKUP wants a column from 1',
    twoRanges: 'wanted two ranges',
    rangeSizes: 'the two ranges are different sizes',
    fewerPairs: 'fewer than two paired numbers',
    observedFlat: 'the observed series does not vary',
    observedZero: 'the observed total is zero',
    seriesFlat: 'a series does not vary',
    fewerNumbers: 'fewer than two numbers',
    meanZero: 'the mean is zero',
    rangeFlat: 'the range does not vary',
    startZero: 'the starting value is zero',
    startMissing: 'the start text is not there',
    endMissing: 'the end text is not there',
    notRegex: 'that pattern is not a regular expression',
    noGroup: 'no such group',
    engineRuns: ' is run by the calculation engine',
    oneValue: 'a single value was wanted, not a range',
    noValue: 'no value',
    noCells: 'the result has no cells',
    spillPrefix: 'the result is larger than ',
    spillSuffix: ' cells',
  };

  let values = null;
  function V() { return values || (values = root.SheetValues); }

  const FUNCTIONS = Object.create(null);

  function add(table) {
    for (const name of Object.keys(table)) FUNCTIONS[name] = table[name];
  }
  function alias(to, from) {
    if (FUNCTIONS[from]) FUNCTIONS[to] = FUNCTIONS[from];
  }
  function lookup(name) {
    return typeof name === 'string' && Object.prototype.hasOwnProperty.call(FUNCTIONS, name) ? FUNCTIONS[name] : null;
  }
  function originOf(name) {
    const e = lookup(String(name == null ? '' : name).toUpperCase());
    if (!e) return null;
    return e.native ? 'native' : 'excel';
  }

  // ---------------------------------------------------------------- values

  function err(code, message) { return { type: 'error', code: code, message: message }; }
  function bad(message) { return err('#VALUE!', message); }
  function num(n) { return { type: 'number', n: n }; }
  function str(s) { return { type: 'string', s: s }; }
  function bool(b) { return { type: 'boolean', b: !!b }; }
  function isErr(v) { return !!v && v.type === 'error'; }
  function isRange(v) { return !!v && v.kind === 'range'; }
  function blank() { return V().BLANK; }
  function given(args, i) { return i < args.length && !(args[i] && args[i].omitted); }

  // A range read where one value is wanted is not a number, empty text and false.
  function numOf(v) { return isRange(v) ? NaN : V().toNumber(v); }
  function textOf(v) { return isRange(v) ? '' : V().toText(v); }
  function truthOf(v) { return isRange(v) ? false : V().toBool(v); }
  // A count, position or number of places is cut to a whole number, as Excel cuts it.
  function rounded(x) { return Math.trunc(x); }
  function firstError(args) { return V().firstError(args); }

  // Ends a visit of a range early.
  const STOP = {};
  function visit(range, fn) {
    try {
      range.each(function (v, i) { if (fn(v, i) === true) throw STOP; });
    } catch (e) {
      if (e !== STOP) throw e;
    }
  }

  function cellAt(range, row, col) {
    if (!(row >= 1 && col >= 1 && row <= range.rows && col <= range.cols)) return null;
    const v = range.at((row - 1) * range.cols + (col - 1));
    return v == null ? blank() : v;
  }
  function cellFor(range, i) {
    const v = range.at(i);
    return v == null ? blank() : v;
  }

  function scalars(args) {
    const list = [];
    let blanks = 0;
    for (const a of args) {
      if (isRange(a)) {
        a.each(function (v) { list.push(v); });
        blanks += a.blanks();
      } else {
        list.push(a == null ? blank() : a);
      }
    }
    return { values: list, blanks: blanks };
  }

  // Calls fn with every number of the arguments as SUM reads them; answers
  // the first error, or null.
  function eachNumber(args, fn) {
    const SV = V();
    for (let k = 0; k < args.length; k++) {
      const a = args[k];
      if (isRange(a)) {
        let hit = null;
        visit(a, function (v) {
          if (v.type === 'number') fn(v.n);
          else if (v.type === 'error') { hit = v; return true; }
          return false;
        });
        if (hit) return hit;
      } else if (isErr(a)) {
        return a;
      } else if (a && a.type !== 'blank') {
        const n = SV.toNumber(a);
        if (Number.isNaN(n)) return bad(MSG.notNumber);
        fn(n);
      }
    }
    return null;
  }

  function numbers(args) {
    const nums = [];
    const e = eachNumber(args, function (n) { nums.push(n); });
    return e ? { error: e } : { nums: nums };
  }

  // Where a value sits in a range, from 1; 0 when it is not there.
  function findIn(range, needle, approx) {
    const SV = V();
    if (!approx && (!needle || needle.type === 'blank')) {
      let filled = 0, answer = 0;
      visit(range, function (v, i) {
        if (i > filled) { answer = filled + 1; return true; }
        if (v.type === 'blank') { answer = i + 1; return true; }
        filled = i + 1;
        return false;
      });
      if (answer) return answer;
      return filled < range.length ? filled + 1 : 0;
    }
    if (!approx) {
      const t = needle.type;
      let answer = 0;
      if (t === 'number') {
        const n = needle.n;
        visit(range, function (v, i) {
          if (v.type === 'number' && SV.nearlyEqual(v.n, n)) { answer = i + 1; return true; }
          return false;
        });
      } else if (t === 'string') {
        const same = textMatcher(needle.s);
        visit(range, function (v, i) {
          if (v.type === 'string' && same(v.s)) { answer = i + 1; return true; }
          return false;
        });
      } else {
        visit(range, function (v, i) {
          if (v.type === t && (SV.same(v, needle) || SV.compare(v, needle) === 0)) { answer = i + 1; return true; }
          return false;
        });
      }
      return answer;
    }
    if (range.length > BISECT_FROM) {
      const at = bisect(range, needle);
      if (at >= 0) return at;
    }
    let last = 0;
    if (needle && needle.type === 'number') {
      // Text and booleans rank above every number, so only numbers qualify.
      const n = needle.n;
      range.each(function (v, i) { if (v.type === 'number' && v.n <= n) last = i + 1; });
      return last;
    }
    range.each(function (v, i) {
      if (v.type === 'blank' || v.type === 'error') return;
      if (SV.compare(v, needle) <= 0) last = i + 1;
    });
    return last;
  }

  // Approximate search of a long range by halving, which the promise of
  // ascending order allows: the same answer as the full walk on sorted data.
  // A probe that lands on a gap steps left to the nearest value; when gaps
  // make that costly the answer is -1 and the caller walks the range.
  const BISECT_FROM = 64;
  function bisect(range, needle) {
    const SV = V();
    const isNum = !!needle && needle.type === 'number';
    const n = isNum ? needle.n : 0;
    let lo = 0, hi = range.length - 1, found = 0, budget = 4096;
    while (lo <= hi) {
      const mid = (lo + hi) >>> 1;
      let j = mid, v = range.at(j);
      while (j >= lo && (v === null || v.type === 'blank' || v.type === 'error')) {
        if (--budget < 0) return -1;
        j--;
        if (j >= lo) v = range.at(j);
      }
      if (j < lo) { lo = mid + 1; continue; }
      const notGreater = isNum ? (v.type === 'number' && v.n <= n) : SV.compare(v, needle) <= 0;
      if (notGreater) { found = j + 1; lo = mid + 1; } else hi = j - 1;
    }
    return found;
  }

  // The first exact match of a needle that is not blank, and the first error
  // of the range before it, in one visit.
  function exactWithError(range, needle) {
    const SV = V();
    const t = needle.type;
    const same = t === 'string' ? textMatcher(needle.s) : null;
    let at = 0, error = null;
    visit(range, function (v, i) {
      const vt = v.type;
      if (vt === 'error') { if (!error) error = v; return false; }
      if (vt === t && (t === 'number' ? SV.nearlyEqual(v.n, needle.n)
        : t === 'string' ? same(v.s)
          : SV.same(v, needle) || SV.compare(v, needle) === 0)) { at = i + 1; return true; }
      return false;
    });
    return { at: at, error: error };
  }

  // An exact text match as Excel's lookups make it: without regard to case,
  // and with the wildcards of criteria ("*a*", "??l*") where the text has them.
  function textMatcher(want) {
    if (hasWild(want)) {
      const g = wildcard(want);
      return function (s) { return g.test(s); };
    }
    const low = want.toLowerCase();
    return function (s) { return s === want || s.toLowerCase() === low; };
  }

  // Match type -1 over a range sorted descending: the last position whose
  // value of the needle's kind is not less than the needle.
  function findDown(range, needle) {
    const SV = V();
    let last = 0;
    visit(range, function (v, i) {
      if (v.type === 'blank' || v.type === 'error' || v.type !== needle.type) return false;
      if (SV.compare(v, needle) >= 0) { last = i + 1; return false; }
      return true;
    });
    return last;
  }

  // ---------------------------------------------------------------- criteria

  const OPERATORS = ['<=', '>=', '<>', '=', '<', '>'];

  function hasWild(s) { return s.indexOf('*') >= 0 || s.indexOf('?') >= 0; }

  // Wildcard text as the tokens of SheetValues.glob: ? any one character,
  // * any run, ~ taking the next character as it stands. A ~ at the end is
  // itself in criteria, and stands for nothing in SEARCH.
  function wildTokens(pattern, lastTilde) {
    const SV = V();
    const tokens = [];
    for (let i = 0; i < pattern.length; i++) {
      const ch = pattern[i];
      if (ch === '~' && i + 1 < pattern.length) { tokens.push(pattern[++i]); continue; }
      if (ch === '~' && !lastTilde) continue;
      if (ch === '*') tokens.push(SV.GLOB_STAR);
      else if (ch === '?') tokens.push(SV.GLOB_ANY);
      else tokens.push(ch);
    }
    return tokens;
  }
  function wildcard(pattern) { return V().glob(wildTokens(pattern, true), true); }

  // Where SEARCH's wildcard text first matches from `start`, or -1: the
  // first position from which the pattern matches a beginning of the rest.
  function wildSearch(pattern, within, start) {
    const SV = V();
    const tokens = wildTokens(pattern, false);
    const g = SV.glob(tokens.concat([SV.GLOB_STAR]), true);
    const first = tokens.length && tokens[0] !== SV.GLOB_STAR && tokens[0] !== SV.GLOB_ANY ? tokens[0].toUpperCase() : null;
    for (let p = start; p <= within.length; p++) {
      // A literal first character rules out most places without a test
      // (compared one character at a time: a whole text changed in case
      // can change in length).
      if (first !== null && (p === within.length || within[p].toUpperCase() !== first)) continue;
      if (g.test(within.slice(p))) return p;
    }
    return -1;
  }

  function missingOrEmpty(v) { return v == null || v.type === 'blank' || v.type === 'error'; }

  // A criterion as Excel applies it. The test answers for a value that
  // exists; `blanks` says whether an empty position passes ("<>x", "" and
  // "=" count them), so callers add the empty positions of a range from its
  // area without visiting them; `error` is a criterion that is itself an error.
  function condition(spec) {
    const SV = V();
    const made = (test, blanks) => { test.blanks = !!blanks; return test; };
    if (spec && spec.type === 'error') {
      const t = made(function () { return false; }, false);
      t.error = spec;
      return t;
    }
    // A reference to an empty cell is the criterion 0.
    if (spec == null || spec.type === 'blank') return equalTo(num(0), false);
    if (spec.type === 'string') {
      const trimmed = spec.s.trim();
      let op = null;
      for (const o of OPERATORS) if (trimmed.startsWith(o)) { op = o; break; }
      if (op !== null) {
        const operand = trimmed.slice(op.length).replace(/^\s+/, '');
        if (operand === '') {
          // "=" is an empty cell, "<>" anything else (empty text too); an
          // ordering compares texts with the empty text.
          switch (op) {
            case '=': return made(function (v) { return !!v && v.type === 'blank'; }, true);
            case '<>': return made(function (v) { return !!v && v.type !== 'blank'; }, false);
            case '>': return made(function (v) { return !!v && v.type === 'string' && v.s !== ''; }, false);
            case '>=': return made(function (v) { return !!v && v.type === 'string'; }, false);
            case '<=': return made(function (v) { return !!v && v.type === 'string' && v.s === ''; }, false);
            default: return made(function () { return false; }, false);
          }
        }
        const lit = criterionLiteral(operand);
        if ((op === '=' || op === '<>') && lit.type === 'string' && hasWild(operand)) {
          const g = wildcard(operand);
          if (op === '=') return made(function (v) { return !!v && v.type === 'string' && g.test(v.s); }, false);
          return made(function (v) { return !v || v.type !== 'string' || !g.test(v.s); }, true);
        }
        if (op === '=') return equalTo(lit, false);
        if (op === '<>') {
          // Only a value of the criterion's own kind is ruled out: "<>5"
          // keeps the text "5".
          return made(function (v) {
            if (!v || v.type === 'blank') return true;
            return v.type !== lit.type || SV.compare(v, lit) !== 0;
          }, true);
        }
        // An ordering compares like with like: numbers with a number, text with text.
        if (lit.type === 'number') {
          const n = lit.n;
          switch (op) {
            case '<=': return made(function (v) { return !!v && v.type === 'number' && (v.n <= n || SV.nearlyEqual(v.n, n)); }, false);
            case '>=': return made(function (v) { return !!v && v.type === 'number' && (v.n >= n || SV.nearlyEqual(v.n, n)); }, false);
            case '<': return made(function (v) { return !!v && v.type === 'number' && v.n < n && !SV.nearlyEqual(v.n, n); }, false);
            default: return made(function (v) { return !!v && v.type === 'number' && v.n > n && !SV.nearlyEqual(v.n, n); }, false);
          }
        }
        return made(function (v) {
          if (!v || v.type !== lit.type) return false;
          const c = SV.compare(v, lit);
          switch (op) {
            case '<=': return c <= 0;
            case '>=': return c >= 0;
            case '<': return c < 0;
            default: return c > 0;
          }
        }, false);
      }
      if (spec.s === '') return made(function (v) { return !!v && (v.type === 'blank' || (v.type === 'string' && v.s === '')); }, true);
      if (hasWild(spec.s)) {
        const g = wildcard(spec.s);
        return made(function (v) { return !!v && v.type === 'string' && g.test(v.s); }, false);
      }
      return equalTo(criterionLiteral(spec.s), false);
    }
    return equalTo(spec, false);
  }

  // A criterion's text read as the value it names: a number, TRUE or FALSE,
  // or the text itself.
  function criterionLiteral(text) {
    const lit = V().literal(text);
    return lit.type === 'number' || lit.type === 'boolean' ? lit : str(text);
  }

  // The cells equal to a criterion's value: a number matches a cell holding
  // that number or a text that reads as it, as Excel's conditions read cells;
  // a text matches without regard to case.
  function equalTo(want, blanks) {
    const SV = V();
    const made = (test) => { test.blanks = !!blanks; return test; };
    if (want.type === 'number') {
      const n = want.n;
      return made(function (v) {
        if (!v) return false;
        if (v.type === 'number') return SV.nearlyEqual(v.n, n);
        if (v.type !== 'string') return false;
        // A text starting with a letter reads as no number: no parse for it.
        const c = v.s.charCodeAt(0) | 32;
        if (c >= 97 && c <= 122) return false;
        const r = SV.numeric(v.s);
        return !!r && SV.nearlyEqual(r.n, n);
      });
    }
    if (want.type === 'boolean') {
      const b = want.b;
      return made(function (v) { return !!v && v.type === 'boolean' && v.b === b; });
    }
    return made(function (v) { return !missingOrEmpty(v) && v.type === want.type && SV.compare(v, want) === 0; });
  }

  // The clock reading moved to the wall time of this computer's zone.
  function localMs(ms) {
    return ms - new Date(ms).getTimezoneOffset() * 60000;
  }

  const helpers = {
    condition: condition,
    cellFor: cellFor,
    cellAt: cellAt,
    isRange: isRange,
    findIn: findIn,
    visit: visit,
    text: function (v) { return V().toText(v); },
    localMs: localMs,
    numlib: {},
  };

  // The call being run, as the engine names it, so that a reader can ask
  // for the cell in line with the formula; null outside the engine.
  let caller = null;
  function calling(c) {
    const was = caller;
    caller = c || null;
    return was;
  }

  // ---------------------------------------------------------------- rows

  function runs(min, max, run, flags) {
    const e = { min: min, max: max, run: run };
    if (flags) for (const k of Object.keys(flags)) e[k] = flags[k];
    return e;
  }

  // Functions that read their arguments as lists of cells: a reference
  // written as an argument arrives as a one-cell range (flag `lists`), so
  // SUM(A1,B1) skips text in A1 as SUM(A1:B1) does, as in Excel.
  const LISTS = { lists: true };
  // The same, for a function whose second argument is a criterion: a block
  // of criteria gives a block of answers, one for each, as in Excel.
  const CRITERION_LISTS = { lists: true, criteria: [1] };

  // An aggregate over the numbers of all its arguments.
  function aggregate(fold) {
    return runs(1, Infinity, function (args) {
      const r = numbers(args);
      return r.error ? r.error : fold(r.nums);
    }, LISTS);
  }

  // One number in, one number out; an error argument passes.
  function unary(message, fn) {
    return runs(1, 1, function (args) {
      if (isErr(args[0])) return args[0];
      const x = numOf(args[0]);
      if (Number.isNaN(x)) return bad(message);
      return fn(x);
    });
  }

  // A text function of one text.
  function textUnary(fn) {
    return runs(1, 1, function (args) {
      if (isErr(args[0])) return args[0];
      return str(fn(textOf(args[0])));
    });
  }

  function capped(s) { return s.length > TEXT_CAP ? bad(MSG.tooMuchText) : str(s); }

  // ---- rounding by moving the decimal point in the number's text

  function shifted(size, places) {
    const t = Number(String(size) + 'e' + places);
    return isFinite(t) ? t : size * Math.pow(10, places);
  }
  function shiftedBack(whole, places) {
    const t = Number(String(whole) + 'e' + (-places));
    return isFinite(t) ? t : whole / Math.pow(10, places);
  }
  function roundTo(n, places, mode) {
    if (!isFinite(n)) return n;
    // Excel rounds what it shows, the number to 15 significant digits, so
    // 0.006249999999999999 (0.00625 after floating-point arithmetic) rounds up.
    const size = Number(Math.abs(n).toPrecision(15));
    const s = shifted(size, places);
    // Past the last digit a double has: nothing to round.
    if (!isFinite(s)) return n;
    const whole = mode === 'round' ? Math.floor(s + 0.5) : mode === 'up' ? Math.ceil(s) : Math.floor(s);
    const back = shiftedBack(whole, places);
    const out = n < 0 ? -back : back;
    return out === 0 ? 0 : out;
  }
  // The numbers of the arguments read in order, as Excel reads them: the
  // first argument that is an error or not a number decides the result.
  function inOrder(args, message) {
    const out = new Array(args.length);
    for (let i = 0; i < args.length; i++) {
      if (isErr(args[i])) return { error: args[i] };
      out[i] = numOf(args[i]);
      if (Number.isNaN(out[i])) return { error: bad(message) };
    }
    return { nums: out };
  }

  function rounder(mode, message, min) {
    return runs(min || 2, 2, function (args) {
      const r = inOrder(args, message);
      if (r.error) return r.error;
      const n = r.nums[0];
      const p = args.length > 1 ? r.nums[1] : 0;
      return num(roundTo(n, rounded(p), mode));
    });
  }
  // CEILING and FLOOR as Excel has them: a step of the other sign than a
  // positive number is #NUM!, and the quotient is first rounded to 15
  // significant digits, so FLOOR(7.1, 0.1) is 7.1 and not 7.
  function stepper(dir) {
    return runs(2, 2, function (args) {
      const r = inOrder(args, MSG.numbers);
      if (r.error) return r.error;
      const n = r.nums[0];
      const s = args.length > 1 ? r.nums[1] : 1;
      if (s === 0) return dir > 0 || n === 0 ? num(0) : err('#DIV/0!', MSG.floorZero);
      if (n > 0 && s < 0) return err('#NUM!', MSG.stepSign);
      const q = n / s;
      if (!isFinite(q)) return err('#NUM!', MSG.notFinite);
      const q15 = Number(q.toPrecision(15));
      const out = (dir > 0 ? Math.ceil(q15) : Math.floor(q15)) * s;
      return num(out === 0 ? 0 : out);
    });
  }

  // ---- conditional counts and sums

  function criterionOf(v) { return condition(isRange(v) ? cellFor(v, 0) : v); }

  function ifAggregate(rangeMsg, sumMsg, finish) {
    return runs(2, 3, function (args) {
      const range = args[0];
      if (!isRange(range)) return bad(rangeMsg);
      const test = criterionOf(args[1]);
      if (test.error) return test.error;
      const own = !given(args, 2);
      const sumRange = own ? range : args[2];
      if (!isRange(sumRange)) return bad(sumMsg);
      let total = 0, count = 0, hit = null;
      if (own) {
        range.each(function (v) { if (v.type === 'number' && test(v)) { total += v.n; count++; } });
        return finish(total, count);
      }
      // The positions that exist in range are tested once and the numbers
      // of sum_range read the marks; an empty position passes when the
      // criterion lets empty cells pass.
      const passed = new Uint8Array(Math.min(range.length, sumRange.length));
      if (test.blanks) passed.fill(1);
      range.each(function (v, i) { if (i < passed.length) passed[i] = test(v) ? 1 : 0; });
      // An error among the cells that would be added up is the result.
      visit(sumRange, function (v, i) {
        if (i >= passed.length || passed[i] !== 1) return false;
        if (v.type === 'number') { total += v.n; count++; } else if (v.type === 'error') { hit = v; return true; }
        return false;
      });
      return hit || finish(total, count);
    }, CRITERION_LISTS);
  }

  function orderStat(pick) {
    return runs(2, 2, function (args) {
      const r = numbers([args[0]]);
      if (r.error) return r.error;
      if (isErr(args[1])) return args[1];
      const k = rounded(numOf(args[1]));
      if (Number.isNaN(k)) return bad(MSG.number);
      const xs = r.nums;
      if (!(k >= 1 && k <= xs.length)) return err('#NUM!', MSG.noPosition);
      xs.sort(function (a, b) { return a - b; });
      return num(pick(xs, k));
    });
  }

  // ---- logic over the values of scalars

  // Excel's AND, OR and XOR: numbers and booleans of ranges and references
  // count, their text and blanks are skipped; a value given directly is a
  // number, a boolean or the text TRUE or FALSE; no truth value at all is
  // #VALUE!; the first error is the result.
  function logic(finish) {
    return runs(1, Infinity, function (args) {
      let trues = 0, n = 0, hit = null;
      for (const a of args) {
        if (isRange(a)) {
          visit(a, function (v) {
            if (v.type === 'error') { hit = v; return true; }
            if (v.type === 'boolean') { n++; if (v.b) trues++; } else if (v.type === 'number') { n++; if (v.n !== 0) trues++; }
            return false;
          });
          if (hit) return hit;
          continue;
        }
        if (!a || a.type === 'blank') continue;
        if (a.type === 'error') return a;
        if (a.type === 'boolean') { n++; if (a.b) trues++; continue; }
        if (a.type === 'number') { n++; if (a.n !== 0) trues++; continue; }
        // Empty text given directly is passed over, as Excel passes it over.
        if (a.type === 'string' && a.s === '') continue;
        const t = textOf(a).trim().toUpperCase();
        if (t !== 'TRUE' && t !== 'FALSE') return bad(MSG.noTruth);
        n++;
        if (t === 'TRUE') trues++;
      }
      if (!n) return bad(MSG.noTruth);
      return bool(finish(trues, n));
    }, LISTS);
  }

  // ---- dates

  // The serial of a proleptic Gregorian date (month 1-12).
  const daysFromCivil = (y, m, d) => root.SheetValues.dayOf(y, m, d);
  function dated(n) { return { type: 'number', n: n, format: { kind: 'date' } }; }
  // A part of a serial's calendar day: a serial Excel has no day for is #NUM!.
  function datePart(read) {
    return runs(1, 1, function (args) {
      if (isErr(args[0])) return args[0];
      const n = numOf(args[0]);
      if (Number.isNaN(n)) return bad(MSG.notDate);
      const day = Math.floor(Math.round(n * DAY_MS) / DAY_MS);
      if (!root.SheetValues.inCalendar(day)) return err('#NUM!', MSG.dateOutside);
      return num(read(root.SheetValues.civilOf(day), day));
    });
  }
  // The serial of a clock reading in milliseconds from 1970-01-01.
  function clockSerial(ms) { return ms / DAY_MS + root.SheetValues.UNIX_SERIAL; }

  // ---- text searches

  // A formula read from an Excel file keeps Excel's meaning: text not found
  // is #VALUE!, a start past the text too, and SEARCH reads wildcards. The
  // program's own formulas answer 0 for text not found.
  function finder(message, fold) {
    const name = fold ? 'SEARCH' : 'FIND';
    return runs(2, 3, function (args) {
      const e = firstError(args);
      if (e) return e;
      const from = args.length > 2 ? numOf(args[2]) : 1;
      if (Number.isNaN(from) || from < 1) return bad(message);
      let find = textOf(args[0]), within = textOf(args[1]);
      const excel = caller !== null && typeof caller.isLegacy === 'function' && caller.isLegacy();
      const start = rounded(from) - 1;
      if (excel) {
        if (start > 0 && start >= within.length) return bad(name + ' starts past the end of the text');
        const at = fold ? wildSearch(find, within, start) : within.indexOf(find, start);
        return at < 0 ? bad(name + ' did not find the text') : num(at + 1);
      }
      if (fold) { find = find.toLowerCase(); within = within.toLowerCase(); }
      const at = within.indexOf(find, start);
      return num(at < 0 ? 0 : at + 1);
    });
  }

  function countArg(args, i, fallback) { return args.length > i ? numOf(args[i]) : fallback; }

  const WHITE_RUN = /[ \t\n\r\v\f\u0085\u00A0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000]+/g;
  const WORD_RUN = /[A-Za-z\u00C0-\u024F]+/g;

  // ---------------------------------------------------------------- base table

  const BASE = {
    // SUM(number1, ...)
    SUM: aggregate(function (xs) { let s = 0; for (const x of xs) s += x; return num(s); }),
    // AVERAGE(number1, ...)
    AVERAGE: aggregate(function (xs) {
      if (!xs.length) return err('#DIV/0!', MSG.averageNothing);
      let s = 0; for (const x of xs) s += x;
      return num(s / xs.length);
    }),
    // MIN(number1, ...)
    MIN: aggregate(function (xs) { let m = Infinity; for (const x of xs) if (x < m) m = x; return num(xs.length ? m : 0); }),
    // MAX(number1, ...)
    MAX: aggregate(function (xs) { let m = -Infinity; for (const x of xs) if (x > m) m = x; return num(xs.length ? m : 0); }),
    // COUNT(value1, ...)
    // Errors, text and blanks of ranges and references are not counted, nor
    // is a direct value that is not a number; COUNT itself is never an error.
    COUNT: runs(1, Infinity, function (args) {
      let n = 0;
      for (const a of args) {
        if (isRange(a)) a.each(function (v) { if (v.type === 'number') n++; });
        else if (a && a.type !== 'blank' && a.type !== 'error' && !Number.isNaN(numOf(a))) n++;
      }
      return num(n);
    }, LISTS),
    // MEDIAN(number1, ...)
    MEDIAN: aggregate(function (xs) {
      if (!xs.length) return err('#NUM!', MSG.medianNothing);
      xs.sort(function (a, b) { return a - b; });
      const h = xs.length >> 1;
      return num(xs.length % 2 ? xs[h] : (xs[h - 1] + xs[h]) / 2);
    }),
    // COUNTA(value1, ...)
    COUNTA: runs(1, Infinity, function (args) {
      let n = 0;
      for (const v of scalars(args).values) if (v.type !== 'blank') n++;
      return num(n);
    }, LISTS),

    // IF(test, then, [else])
    IF: runs(2, 3, function (args) {
      if (isErr(args[0])) return args[0];
      // A branch written but left empty is zero.
      const pick = truthOf(args[0]) ? args[1] : args.length > 2 ? args[2] : bool(false);
      return pick && pick.omitted ? num(0) : pick;
    }),
    // AND(logical1, ...)
    AND: logic(function (t, n) { return t === n; }),
    // OR(logical1, ...)
    OR: logic(function (t) { return t > 0; }),
    // XOR(logical1, ...)
    XOR: logic(function (t) { return t % 2 === 1; }),
    // NOT(logical)
    NOT: runs(1, 1, function (args) {
      const v = args[0];
      if (isErr(v)) return v;
      // A text is a truth value only when it reads TRUE or FALSE.
      if (v && v.type === 'string') {
        const t = v.s.trim().toUpperCase();
        if (t !== 'TRUE' && t !== 'FALSE') return bad(MSG.noTruth);
      }
      return bool(!truthOf(v));
    }),

    // IFERROR(value, value_if_error)
    IFERROR: runs(2, 2, function (args) { return isErr(args[0]) ? args[1] : args[0]; }),
    // ISERROR(value)
    ISERROR: runs(1, 1, function (args) { return bool(isErr(args[0])); }),
    // ISNA(value)
    ISNA: runs(1, 1, function (args) { return bool(isErr(args[0]) && args[0].code === '#N/A'); }),
    // ISBLANK(value)
    ISBLANK: runs(1, 1, function (args) { return bool(!!args[0] && args[0].type === 'blank'); }),
    // ISNUMBER(value)
    ISNUMBER: runs(1, 1, function (args) { return bool(!!args[0] && args[0].type === 'number'); }),
    // ISTEXT(value)
    ISTEXT: runs(1, 1, function (args) { return bool(!!args[0] && args[0].type === 'string'); }),
    // NA()
    NA: runs(0, 0, function () { return err('#N/A', MSG.notAvailable); }),

    // ROUND(number, num_digits)
    ROUND: rounder('round', MSG.roundNumbers),
    // ROUNDUP(number, num_digits)
    ROUNDUP: rounder('up', MSG.numbers),
    // ROUNDDOWN(number, num_digits)
    ROUNDDOWN: rounder('down', MSG.numbers),
    // TRUNC(number, [num_digits]): no digits are kept where none are asked for.
    TRUNC: rounder('down', MSG.numbers, 1),
    // CEILING(number, significance)
    CEILING: stepper(1),
    // FLOOR(number, significance)
    FLOOR: stepper(-1),
    // ABS(number)
    ABS: unary(MSG.number, function (x) { return num(Math.abs(x)); }),
    // INT(number)
    INT: unary(MSG.number, function (x) { return num(Math.floor(x)); }),
    // SIGN(number)
    SIGN: unary(MSG.number, function (x) { return num(x > 0 ? 1 : x < 0 ? -1 : 0); }),
    // SQRT(number)
    SQRT: unary(MSG.sqrtNumber, function (x) { return x < 0 ? err('#NUM!', MSG.sqrtNegative) : num(Math.sqrt(x)); }),
    // POWER(number, power)
    POWER: runs(2, 2, function (args) {
      // The arguments are read in order: the first that is an error or no number decides.
      const r = inOrder(args, MSG.powerNumbers);
      if (r.error) return r.error;
      const b = r.nums[0], p = r.nums[1];
      if (b === 0 && p === 0) return err('#NUM!', MSG.powerZero);
      if (b === 0 && p < 0) return err('#DIV/0!', MSG.powerDiv0);
      return num(Math.pow(b, p));
    }),
    // MOD(number, divisor)
    MOD: runs(2, 2, function (args) {
      const e = firstError(args); if (e) return e;
      const x = numOf(args[0]), d = numOf(args[1]);
      if (Number.isNaN(x) || Number.isNaN(d)) return bad(MSG.modNumbers);
      if (d === 0) return err('#DIV/0!', MSG.modZero);
      return num(x - d * Math.floor(x / d));
    }),

    // COUNTIF(range, criteria)
    COUNTIF: runs(2, 2, function (args) {
      if (!isRange(args[0])) return bad(MSG.countifRange);
      const test = criterionOf(args[1]);
      // An error as the criterion counts the cells holding that error.
      if (test.error) {
        let k = 0;
        args[0].each(function (v) { if (v.type === 'error' && v.code === test.error.code) k++; });
        return num(k);
      }
      // Empty positions are counted from the area, never visited.
      let n = test.blanks ? args[0].blanks() : 0;
      args[0].each(function (v) { if (test(v)) n++; });
      return num(n);
    }, CRITERION_LISTS),
    // SUMIF(range, criteria, [sum_range])
    SUMIF: ifAggregate(MSG.sumifRange, MSG.sumifSum, function (total) { return num(total); }),
    // AVERAGEIF(range, criteria, [average_range])
    AVERAGEIF: ifAggregate(MSG.averageifRange, MSG.averageifAverage, function (total, count) {
      return count ? num(total / count) : err('#DIV/0!', MSG.nothingMatched);
    }),
    // COUNTBLANK(range)
    COUNTBLANK: runs(1, 1, function (args) {
      const r = args[0];
      if (!isRange(r)) return bad(MSG.countblankRange);
      let n = r.blanks();
      r.each(function (v) { if (v.type === 'blank' || (v.type === 'string' && v.s === '')) n++; });
      return num(n);
    }, LISTS),

    // LARGE(array, k)
    LARGE: orderStat(function (xs, k) { return xs[xs.length - k]; }),
    // SMALL(array, k)
    SMALL: orderStat(function (xs, k) { return xs[k - 1]; }),
    // CHOOSE(index_num, value1, ...)
    CHOOSE: runs(2, Infinity, function (args) {
      if (isErr(args[0])) return args[0];
      const i = rounded(numOf(args[0]));
      if (!(i >= 1 && i < args.length)) return bad(MSG.chooseNoOption + String(i));
      return args[i];
    }),

    // LEN(text)
    LEN: runs(1, 1, function (args) { return isErr(args[0]) ? args[0] : num(textOf(args[0]).length); }),
    // LEFT(text, [num_chars])
    LEFT: runs(1, 2, function (args) {
      const e = firstError(args); if (e) return e;
      const n = countArg(args, 1, 1);
      if (Number.isNaN(n) || n < 0) return bad(MSG.leftCount);
      return str(textOf(args[0]).slice(0, rounded(n)));
    }),
    // RIGHT(text, [num_chars])
    RIGHT: runs(1, 2, function (args) {
      const e = firstError(args); if (e) return e;
      const n = countArg(args, 1, 1);
      if (Number.isNaN(n) || n < 0) return bad(MSG.rightCount);
      const t = textOf(args[0]), k = rounded(n);
      return str(k === 0 ? '' : t.slice(Math.max(0, t.length - k)));
    }),
    // MID(text, start_num, num_chars)
    MID: runs(3, 3, function (args) {
      const e = firstError(args); if (e) return e;
      const start = numOf(args[1]), count = numOf(args[2]);
      if (Number.isNaN(start) || Number.isNaN(count) || start < 1 || count < 0) return bad(MSG.midStart);
      const s = rounded(start) - 1;
      return str(textOf(args[0]).slice(s, s + rounded(count)));
    }),
    // CONCAT(text1, ...)
    CONCAT: runs(1, Infinity, function (args) {
      const parts = [];
      let length = 0;
      for (const v of scalars(args).values) {
        if (isErr(v)) return v;
        const t = V().toText(v);
        length += t.length;
        if (length > TEXT_CAP) return bad(MSG.tooMuchText);
        parts.push(t);
      }
      return str(parts.join(''));
    }),
    // EXACT(text1, text2)
    EXACT: runs(2, 2, function (args) {
      const e = firstError(args); if (e) return e;
      return bool(textOf(args[0]) === textOf(args[1]));
    }),
    // PROPER(text)
    PROPER: textUnary(function (t) {
      return t.replace(WORD_RUN, function (w) { return w.charAt(0).toUpperCase() + w.slice(1).toLowerCase(); });
    }),
    // REPT(text, number_times)
    REPT: runs(2, 2, function (args) {
      const e = firstError(args); if (e) return e;
      const n = numOf(args[1]);
      if (Number.isNaN(n) || n < 0) return bad(MSG.reptCount);
      const t = textOf(args[0]), k = rounded(n);
      if (t.length * k > TEXT_CAP) return bad(MSG.tooMuchText);
      return str(t.repeat(k));
    }),
    // SEARCH(find_text, within_text, [start_num])
    SEARCH: finder(MSG.searchStart, true),
    // FIND(find_text, within_text, [start_num])
    FIND: finder(MSG.findStart, false),
    // REPLACE(old_text, start_num, num_chars, new_text)
    REPLACE: runs(4, 4, function (args) {
      const e = firstError(args); if (e) return e;
      let start = numOf(args[1]), count = numOf(args[2]);
      if (Number.isNaN(start) || Number.isNaN(count)) return bad(MSG.replaceStart);
      start = rounded(start); count = rounded(count);
      if (start < 1 || count < 0) return bad(MSG.replaceStart);
      const t = textOf(args[0]);
      return capped(t.slice(0, start - 1) + textOf(args[3]) + t.slice(start - 1 + count));
    }),
    // UPPER(text)
    UPPER: textUnary(function (t) { return t.toUpperCase(); }),
    // LOWER(text)
    LOWER: textUnary(function (t) { return t.toLowerCase(); }),
    // TRIM(text)
    TRIM: textUnary(function (t) { return t.replace(WHITE_RUN, ' ').replace(/^ | $/g, ''); }),
    // SUBSTITUTE(text, old_text, new_text, [instance_num]): every instance
    // of old_text, or only the one instance_num counts to.
    SUBSTITUTE: runs(3, 4, function (args) {
      const e = firstError(args); if (e) return e;
      const t = textOf(args[0]), find = textOf(args[1]);
      const by = textOf(args[2]);
      if (given(args, 3)) {
        const k = rounded(numOf(args[3]));
        if (!(k >= 1)) return bad(MSG.substituteInstance);
        if (find === '') return str(t);
        let at = -1;
        for (let n = 0; n < k; n++) {
          at = t.indexOf(find, n ? at + find.length : 0);
          if (at < 0) return str(t);
        }
        return capped(t.slice(0, at) + by + t.slice(at + find.length));
      }
      if (find === '') return str(t);
      const pieces = t.split(find);
      // The result's length is known before it is built.
      if (t.length + (pieces.length - 1) * (by.length - find.length) > TEXT_CAP) return bad(MSG.tooMuchText);
      return str(pieces.join(by));
    }),
    // VALUE(text)
    VALUE: runs(1, 1, function (args) {
      const v = args[0];
      if (isErr(v)) return v;
      if (v && v.type === 'number') return v;
      if (v && v.type === 'string') {
        const r = V().numeric(v.s);
        if (r) return num(r.n);
      }
      return bad(MSG.valueNotNumber);
    }),

    // DATE(year, month, day)
    DATE: runs(3, 3, function (args) {
      const e = firstError(args); if (e) return e;
      let y = numOf(args[0]), m = numOf(args[1]), d = numOf(args[2]);
      if (Number.isNaN(y) || Number.isNaN(m) || Number.isNaN(d)) return bad(MSG.dateNumbers);
      y = rounded(y); m = rounded(m); d = rounded(d);
      // Years 0 to 1899 count from 1900, as Excel reads them.
      if (!(y >= 0 && y < 10000)) return err('#NUM!', MSG.dateOutside);
      if (y < 1900) y += 1900;
      if (!(Math.abs(m) <= DAY_LIMIT && Math.abs(d) <= DAY_LIMIT)) return err('#NUM!', MSG.dateOutside);
      const months = y * 12 + (m - 1);
      const yy = Math.floor(months / 12), mm = months - yy * 12 + 1;
      // Excel refuses a month past 9999 before the days count back into it.
      if (yy > 9999) return err('#NUM!', MSG.dateOutside);
      const days = daysFromCivil(yy, mm, 1) + d - 1;
      if (!root.SheetValues.inCalendar(days)) return err('#NUM!', MSG.dateOutside);
      return dated(days);
    }),
    // YEAR(serial_number)
    YEAR: datePart(function (c) { return c.y; }),
    // MONTH(serial_number)
    MONTH: datePart(function (c) { return c.m; }),
    // DAY(serial_number)
    DAY: datePart(function (c) { return c.d; }),
    // WEEKDAY(serial_number)
    WEEKDAY: datePart(function (c, day) { return root.SheetValues.weekdayOf(day) + 1; }),
    // TODAY()
    TODAY: runs(0, 0, function (args, ctx) {
      return dated(Math.floor(clockSerial(localMs(ctx.now()))));
    }, { impure: true }),
    // NOW()
    NOW: runs(0, 0, function (args, ctx) {
      const seconds = Math.floor(localMs(ctx.now()) / 1000);
      return { type: 'number', n: seconds / 86400 + root.SheetValues.UNIX_SERIAL, format: { kind: 'datetime' } };
    }, { impure: true }),

    // MATCH(lookup_value, lookup_array, [match_type])
    MATCH: runs(2, 3, function (args) {
      const needle = args[0], range = args[1];
      if (isErr(needle)) return needle;
      if (!isRange(range)) return bad(MSG.matchRange);
      // An empty lookup value finds nothing, as in Excel.
      if (!needle || needle.type === 'blank') return err('#N/A', MSG.noMatch);
      // Left out, the match type is 1; written but empty, it is 0.
      let exact = args.length > 2;
      let down = false;
      if (given(args, 2)) {
        const e = firstError([args[2]]); if (e) return e;
        const type = numOf(args[2]);
        exact = type === 0;
        down = type < 0;
      }
      let at;
      if (down) {
        const e = firstError([range]); if (e) return e;
        at = findDown(range, needle);
      } else if (exact) {
        // An error cell is passed over, as Excel passes it over.
        at = exactWithError(range, needle).at;
      } else {
        const e = firstError([range]); if (e) return e;
        at = findIn(range, needle, !exact);
        // An approximate match is of the needle's kind: a text is not found among numbers.
        if (at && cellFor(range, at - 1).type !== needle.type) at = 0;
      }
      return at ? num(at) : err('#N/A', MSG.noMatch);
    }),
    // INDEX(array, row_num, [column_num], [area_num]): a reference here is
    // one area, so an area other than the first is not there.
    INDEX: runs(2, 4, function (args) {
      const range = args[0];
      if (!isRange(range)) return bad(MSG.indexRange);
      if (given(args, 3)) {
        if (isErr(args[3])) return args[3];
        const area = numOf(args[3]);
        if (Number.isNaN(area)) return bad(MSG.indexNumber);
        if (rounded(area) !== 1) return err('#REF!', MSG.noArea);
      }
      const e = firstError(args.slice(1)); if (e) return e;
      let i = rounded(numOf(args[1]));
      if (Number.isNaN(i)) return bad(MSG.indexNumber);
      let j;
      if (args.length > 2) {
        j = rounded(numOf(args[2]));
        if (Number.isNaN(j)) return bad(MSG.indexNumber);
      } else if (range.rows === 1 && range.cols !== 1) {
        // one index along a single row counts its columns
        j = i; i = 1;
      } else {
        // a whole row of a rectangle, as in Excel; the row itself in one column
        j = range.cols === 1 ? 1 : 0;
      }
      if (i < 0 || j < 0) return bad(MSG.indexNegative);
      if (i > range.rows || j > range.cols) return err('#REF!', MSG.outsideRange);
      // 0 for the row or the column is the whole column or row, as in Excel
      if (i === 0 && j === 0) return range;
      if (i === 0) return range.cols === 1 ? range : range.column(j);
      if (j === 0) return range.rows === 1 ? range : range.row(i);
      const v = cellAt(range, i, j);
      return v === null ? err('#REF!', MSG.outsideRange) : v;
    }),
    // VLOOKUP(lookup_value, table_array, col_index_num, [range_lookup])
    VLOOKUP: runs(3, 4, function (args) {
      const needle = args[0], range = args[1];
      if (isErr(needle)) return needle;
      if (isErr(args[2])) return args[2];
      // A text where the table goes is #VALUE!, a number or truth value #N/A, as in Excel.
      if (!isRange(range)) return err(range && range.type === 'string' ? '#VALUE!' : '#N/A', MSG.vlookupRange);
      if (!needle || needle.type === 'blank') return err('#N/A', MSG.noMatch);
      const given = numOf(args[2]);
      const col = rounded(given);
      if (Number.isNaN(given) || col < 1) return bad(MSG.vlookupColumn);
      if (col > range.cols) return err('#REF!', 'there is no column ' + V().numberText(given) + ' in that range');
      // Left out, the match is approximate; written but empty, it is exact.
      const approx = args.length > 3 ? truthOf(args[3]) : true;
      const keys = range.cols === 1 ? range : range.column(1);
      const at = findIn(keys, needle, approx);
      if (!at || (approx && cellFor(keys, at - 1).type !== needle.type)) return err('#N/A', MSG.noMatch);
      return cellAt(range, at, col);
    }),
  };

  // ---------------------------------------------------------------- own functions

  function mean(xs) { let s = 0; for (const x of xs) s += x; return s / xs.length; }
  function sd(xs) {
    const m = mean(xs);
    let s = 0; for (const x of xs) s += (x - m) * (x - m);
    return Math.sqrt(s / xs.length);
  }
  function pearson(x, y) {
    const mx = mean(x), my = mean(y);
    let sxy = 0, sxx = 0, syy = 0;
    for (let i = 0; i < x.length; i++) {
      const dx = x[i] - mx, dy = y[i] - my;
      sxy += dx * dy; sxx += dx * dx; syy += dy * dy;
    }
    return sxx !== 0 && syy !== 0 ? sxy / Math.sqrt(sxx * syy) : NaN;
  }

  // The observed and simulated series, paired position by position; a gap on
  // either side drops that step.
  function paired(args) {
    const a = args[0], b = args[1];
    if (isErr(a)) return { error: a };
    if (isErr(b)) return { error: b };
    if (!isRange(a) || !isRange(b)) return { error: bad(MSG.twoRanges) };
    if (a.length !== b.length) return { error: bad(MSG.rangeSizes) };
    const obs = [], sim = [];
    for (let i = 0; i < a.length; i++) {
      const o = cellFor(a, i), s = cellFor(b, i);
      if (o.type === 'error') return { error: o };
      if (s.type === 'error') return { error: s };
      if (o.type === 'number' && s.type === 'number') { obs.push(o.n); sim.push(s.n); }
    }
    if (obs.length < 2) return { error: err('#DIV/0!', MSG.fewerPairs) };
    return { obs: obs, sim: sim };
  }
  function modelFit(fn) {
    return runs(2, 2, function (args) {
      const p = paired(args);
      return p.error ? p.error : fn(p.obs, p.sim);
    });
  }
  function finiteOr(x, message) { return isFinite(x) ? num(x) : err('#DIV/0!', message); }

  function numbersOf3(args, fn) {
    const e = firstError(args); if (e) return e;
    const x = numOf(args[0]), y = numOf(args[1]), z = args.length > 2 ? numOf(args[2]) : 0;
    if (Number.isNaN(x) || Number.isNaN(y) || Number.isNaN(z)) return bad(MSG.numbers);
    return fn(x, y, z);
  }

  // The compiled pattern, or null when it is not one.
  function regexOf(pattern, flags) { return root.SheetRegex.compile(pattern, flags); }

  const NATIVE = {
    // NSE(observed, simulated)
    NSE: modelFit(function (obs, sim) {
      const m = mean(obs);
      let top = 0, bottom = 0;
      for (let i = 0; i < obs.length; i++) {
        top += (obs[i] - sim[i]) * (obs[i] - sim[i]);
        bottom += (obs[i] - m) * (obs[i] - m);
      }
      return bottom === 0 ? err('#DIV/0!', MSG.observedFlat) : num(1 - top / bottom);
    }),
    // KGE(observed, simulated)
    KGE: modelFit(function (obs, sim) {
      const r = pearson(obs, sim);
      const alpha = sd(sim) / sd(obs);
      const beta = mean(sim) / mean(obs);
      return finiteOr(1 - Math.sqrt((r - 1) * (r - 1) + (alpha - 1) * (alpha - 1) + (beta - 1) * (beta - 1)), MSG.observedFlat);
    }),
    // PBIAS(observed, simulated)
    PBIAS: modelFit(function (obs, sim) {
      let diff = 0, total = 0;
      for (let i = 0; i < obs.length; i++) { diff += obs[i] - sim[i]; total += obs[i]; }
      return total === 0 ? err('#DIV/0!', MSG.observedZero) : num(100 * diff / total);
    }),
    // RMSE(observed, simulated)
    RMSE: modelFit(function (obs, sim) {
      let s = 0;
      for (let i = 0; i < obs.length; i++) s += (obs[i] - sim[i]) * (obs[i] - sim[i]);
      return num(Math.sqrt(s / obs.length));
    }),
    // MAE(observed, simulated)
    MAE: modelFit(function (obs, sim) {
      let s = 0;
      for (let i = 0; i < obs.length; i++) s += Math.abs(obs[i] - sim[i]);
      return num(s / obs.length);
    }),
    // RSQUARED(observed, simulated)
    RSQUARED: modelFit(function (obs, sim) {
      const r = pearson(obs, sim);
      return finiteOr(r * r, MSG.seriesFlat);
    }),
    // CV(number1, ...)
    CV: aggregate(function (xs) {
      if (xs.length < 2) return err('#DIV/0!', MSG.fewerNumbers);
      const m = mean(xs);
      if (m === 0) return err('#DIV/0!', MSG.meanZero);
      return num(sd(xs) / m);
    }),
    // ZSCORE(x, data)
    ZSCORE: runs(2, 2, function (args) {
      if (isErr(args[0])) return args[0];
      const r = numbers([args[1]]);
      if (r.error) return r.error;
      const x = numOf(args[0]);
      if (Number.isNaN(x)) return bad(MSG.number);
      if (r.nums.length < 2) return err('#DIV/0!', MSG.fewerNumbers);
      const s = sd(r.nums);
      if (s === 0) return err('#DIV/0!', MSG.rangeFlat);
      return num((x - mean(r.nums)) / s);
    }),
    // CLAMP(x, lo, hi)
    CLAMP: runs(3, 3, function (args) {
      return numbersOf3(args, function (x, lo, hi) { return num(Math.min(Math.max(x, Math.min(lo, hi)), Math.max(lo, hi))); });
    }),
    // LERP(a, b, t)
    LERP: runs(3, 3, function (args) {
      return numbersOf3(args, function (a, b, t) { return num(a + (b - a) * t); });
    }),
    // BETWEEN(x, lo, hi)
    BETWEEN: runs(3, 3, function (args) {
      return numbersOf3(args, function (x, lo, hi) { return bool(Math.min(lo, hi) <= x && x <= Math.max(lo, hi)); });
    }),
    // PERCENTCHANGE(from, to)
    PERCENTCHANGE: runs(2, 2, function (args) {
      return numbersOf3(args, function (from, to) {
        return from === 0 ? err('#DIV/0!', MSG.startZero) : num((to - from) / Math.abs(from));
      });
    }),
    // WORDCOUNT(text)
    WORDCOUNT: runs(1, 1, function (args) {
      if (isErr(args[0])) return args[0];
      const t = textOf(args[0]).replace(WHITE_RUN, ' ').replace(/^ | $/g, '');
      return num(t === '' ? 0 : t.split(' ').length);
    }),
    // TEXTBETWEEN(text, start, end)
    TEXTBETWEEN: runs(3, 3, function (args) {
      const e = firstError(args); if (e) return e;
      const t = textOf(args[0]), start = textOf(args[1]), end = textOf(args[2]);
      const s = t.indexOf(start);
      if (s < 0) return err('#N/A', MSG.startMissing);
      const from = s + start.length;
      if (end === '') return str(t.slice(from));
      const to = t.indexOf(end, from);
      if (to < 0) return err('#N/A', MSG.endMissing);
      return str(t.slice(from, to));
    }),
    // REGEXMATCH(text, pattern)
    REGEXMATCH: runs(2, 2, function (args) {
      const e = firstError(args); if (e) return e;
      const re = regexOf(textOf(args[1]), '');
      if (!re) return bad(MSG.notRegex);
      return bool(re.exec(textOf(args[0]), 0) !== null);
    }),
    // REGEXGET(text, pattern, [group])
    REGEXGET: runs(2, 3, function (args) {
      const e = firstError(args); if (e) return e;
      const re = regexOf(textOf(args[1]), '');
      if (!re) return bad(MSG.notRegex);
      const m = re.exec(textOf(args[0]), 0);
      if (m === null) return err('#N/A', MSG.noMatch);
      const g = args.length > 2 ? rounded(numOf(args[2])) : 0;
      if (!(g >= 0 && g <= re.groups) || m[g] === undefined) return err('#N/A', MSG.noGroup);
      return str(m[g]);
    }),
    // REGEXSUB(text, pattern, replacement)
    REGEXSUB: runs(3, 3, function (args, ctx) {
      const e = firstError(args); if (e) return e;
      const re = regexOf(textOf(args[1]), 'g');
      if (!re) return bad(MSG.notRegex);
      // Each search reads the engine's clock, so a long one ends in time.
      const tick = ctx && typeof ctx.tick === 'function' ? () => ctx.tick() : null;
      const out = re.replace(textOf(args[0]), textOf(args[2]), TEXT_CAP, tick);
      return out === null ? bad(MSG.tooMuchText) : str(out);
    }),
  };

  // The engine carries these calls out itself.
  function special(name, min) {
    return runs(min, Infinity, function () { return err('#NAME?', name + MSG.engineRuns); }, { special: true });
  }

  // ---------------------------------------------------------------- registration

  // How the engine calls the base rows.
  function flag(names, f) { for (const n of names.split(' ')) BASE[n][f] = true; }
  flag('IF IFERROR CHOOSE', 'lazy');
  flag('IF IFERROR NOT ISBLANK ISERROR ISNA ISNUMBER ISTEXT ABS CEILING FLOOR INT MOD POWER ROUND ' +
    'ROUNDDOWN ROUNDUP SIGN SQRT TRUNC EXACT FIND LEFT LEN LOWER MID PROPER REPLACE REPT RIGHT SEARCH ' +
    'SUBSTITUTE TRIM UPPER VALUE YEAR MONTH DAY WEEKDAY DATE', 'each');
  flag('IF IFERROR ISERROR ISNA', 'seesErrors');

  add(BASE);
  for (const name of Object.keys(NATIVE)) NATIVE[name].native = true;
  add(NATIVE);
  add({ LET: special('LET', 3), LAMBDA: special('LAMBDA', 1) });

  const SheetFunctions = {
    FUNCTIONS: FUNCTIONS,
    NATIVE: NATIVE,
    MSG: MSG,
    TEXT_CAP: TEXT_CAP,
    lookup: lookup,
    originOf: originOf,
    scalars: scalars, // {values, blanks}
    numbers: numbers,
    eachNumber: eachNumber,
    helpers: helpers,
    calling: calling,
    caller: function () { return caller; },
    add: add,
    alias: alias,
  };

  root.SheetFunctions = SheetFunctions;
  if (typeof module === 'object' && module.exports) {
    module.exports = SheetFunctions;
    // Outside the page nothing else loads the library, so this table does,
    // in the page's order, once it is whole.
    const path = require('path');
    const fs = require('fs');
    if (!root.SheetRegex) require(path.join(__dirname, 'regex.js'));
    if (!root.SheetNumFmt) require(path.join(__dirname, '..', 'model', 'numfmt.js'));
    const families = [
      'argument-readers',
      'statistical-distributions',
      'date-time',
      'logical',
      'information',
      'lookup-reference',
      'text',
      'math',
      'statistical-sample',
      'statistical',
      'dynamic-arrays',
      'database',
      'financial',
      'engineering',
    ];
    for (const name of families) {
      const file = path.join(__dirname, 'functions', name + '.js');
      if (fs.existsSync(file)) require(file);
    }
  }
})(typeof globalThis !== 'undefined' ? globalThis : this);
