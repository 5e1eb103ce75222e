'use strict';
// The first family module of the function library: conditional aggregates
// and logic, then lookup and reference, maths and sample statistics,
// SUBTOTAL and AGGREGATE. Each family is one section with one table and one
// `add`, so that later families join without touching these.
// Publishes no global of its own: the rows join SheetFunctions.FUNCTIONS.
// Reads the globals SheetEvalValues (the column cache of a running
// recalculation, when there is one), SheetFunctions, SheetNumFmt,
// SheetRegex, SheetValues.
(function (root) {
  const SF = root.SheetFunctions;
  const SV = root.SheetValues;
  const H = SF.helpers;
  const R = SF.read;
  const { one, numArg, given, bad, isErrVal } = R;
  const isRange = H.isRange;
  const cellFor = H.cellFor;
  const add = SF.add;

  function err(code, message) { return SV.err(code, message); }
  function num(n) { return SV.num(n); }
  function bool(b) { return SV.bool(b); }
  function row(min, max, run, flags) {
    const e = { min: min, max: max, run: run };
    if (flags) for (const k of Object.keys(flags)) e[k] = flags[k];
    return e;
  }
  function isBlank(v) { return !v || v.type === 'blank'; }

  // Ends a visit of a block early.
  const STOP = {};
  function visit(range, fn) {
    try {
      range.each(function (v, i) { if (fn(v, i) === true) throw STOP; });
    } catch (e) {
      if (e !== STOP) throw e;
    }
  }

  // ================================================ conditional aggregates and logic

  const IFS_MSG = {
    rangeToTest: 'a range was wanted to test',
    notSameSize: 'the ranges are not the same size',
    countifsPairs: 'COUNTIFS wants pairs of range and condition',
    pairs: ' wants pairs of range and condition',
    workRange: ' wants a range to work on',
    noMatch: 'no cell matches',
    sumproductSize: 'SUMPRODUCT wants ranges of the same size',
    ifsPairs: 'IFS wants pairs of condition and value',
    noTrue: 'no condition is true',
    noValueMatches: 'no value matches',
    notError: 'not an error',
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
    }, { lists: true });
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

  // The error numbers of ERROR.TYPE.
  const ERROR_NUMBERS = { '#NULL!': 1, '#DIV/0!': 2, '#VALUE!': 3, '#REF!': 4, '#NAME?': 5, '#NUM!': 6, '#N/A': 7 };

  function parity(odd) {
    return row(1, 1, function (args) {
      // A boolean is not a number here, as in Excel.
      const v = one(args[0]);
      if (v.type === 'boolean') return bad(SF.MSG.valueNotNumber);
      const n = numArg(v);
      if (typeof n !== 'number') return n;
      return bool((Math.floor(Math.abs(Math.trunc(n))) % 2 === 1) === odd);
    }, { each: true });
  }

  add({
    // COUNTIFS(criteria_range1, criteria1, ...)
    COUNTIFS: row(2, Infinity, countIfs, { lists: true }),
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
    // IFS(condition1, value1, ...)
    IFS: row(2, Infinity, function (args) {
      if (args.length % 2 === 1) return bad(IFS_MSG.ifsPairs);
      for (let i = 0; i < args.length; i += 2) {
        const c = one(args[i]);
        if (isErrVal(c)) return c;
        if (SV.toBool(c)) return one(args[i + 1]);
      }
      return err('#N/A', IFS_MSG.noTrue);
    }, { lazy: true, each: true }),
    // SWITCH(expression, value1, result1, ..., [default])
    SWITCH: row(3, Infinity, function (args) {
      const x = one(args[0]);
      if (isErrVal(x)) return x;
      const n = args.length, pairs = Math.floor((n - 1) / 2);
      for (let k = 0; k < pairs; k++) {
        const c = one(args[1 + 2 * k]);
        if (isErrVal(c)) return c;
        const kind = c.type === x.type || isBlank(c) || isBlank(x);
        if (kind && SV.compare(x, c) === 0) return one(args[2 + 2 * k]);
      }
      if ((n - 1) % 2 === 0) return err('#N/A', IFS_MSG.noValueMatches);
      return one(args[n - 1]);
    }, { lazy: true, each: true }),
    // IFNA(value, value_if_na)
    IFNA: row(2, 2, function (args) {
      const v = args[0];
      return isErrVal(v) && v.code === '#N/A' ? args[1] : v;
    }, { lazy: true, each: true, seesErrors: true }),
    // ISERR(value)
    ISERR: row(1, 1, function (args) { return bool(isErrVal(args[0]) && args[0].code !== '#N/A'); }, { each: true, seesErrors: true }),
    // ISLOGICAL(value)
    ISLOGICAL: row(1, 1, function (args) { return bool(!!args[0] && args[0].type === 'boolean'); }, { each: true }),
    // ISNONTEXT(value)
    ISNONTEXT: row(1, 1, function (args) { return bool(!args[0] || args[0].type !== 'string'); }, { each: true }),
    // ISEVEN(number)
    ISEVEN: parity(false),
    // ISODD(number)
    ISODD: parity(true),
    // TRUE()
    TRUE: row(0, 0, function () { return bool(true); }),
    // FALSE()
    FALSE: row(0, 0, function () { return bool(false); }),
    // N(value)
    N: row(1, 1, function (args) {
      const v = one(args[0]);
      if (isErrVal(v)) return v;
      if (v.type === 'number') return v;
      if (v.type === 'boolean') return num(v.b ? 1 : 0);
      return num(0);
    }, { each: true }),
    // T(value)
    T: row(1, 1, function (args) {
      const v = one(args[0]);
      if (isErrVal(v)) return v;
      return v.type === 'string' ? v : SV.str('');
    }),
    // ERROR.TYPE(error_val)
    'ERROR.TYPE': row(1, 1, function (args) {
      const a = args[0];
      const v = isRange(a) && a.length === 1 ? cellFor(a, 0) : a;
      const n = isErrVal(v) ? ERROR_NUMBERS[v.code] : undefined;
      return n === undefined ? err('#N/A', IFS_MSG.notError) : num(n);
    }),
  });

  // ================================================ dates and times

  // The one date core: day counts are those of SheetValues (days from
  // 1970-01-01, UTC, proleptic Gregorian), taken apart and put together by
  // arithmetic alone, with no Date object on the way.
  const DATE_MSG = {
    notDate: 'that is not a date',
    outside: 'that date is outside the calendar',
    notWeekend: 'that is not a weekend',
    allWeekend: 'every day is a weekend',
    negativeTime: 'a time cannot be negative',
    negativeTIME: 'TIME cannot be negative',
    datedifOrder: 'DATEDIF: the start is after the end',
    datedifUnit: 'DATEDIF does not know the unit ',
    weekdayType: 'WEEKDAY does not know the type ',
    weeknumType: 'WEEKNUM does not know the type ',
  };
  // Days either side of 1970 a date can be, as DATE bounds them.
  const DAY_LIMIT = 100000000;
  const MONTH_LENGTHS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

  function isLeap(y) { return (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0; }
  function monthLength(y, m) { return m === 2 && isLeap(y) ? 29 : MONTH_LENGTHS[m - 1]; }
  const dayNumber = (y, m, d) => SV.dayOf(y, m, d);
  // Year, month (1-12) and day of a whole day count.
  function civil(n) {
    const z = n + 719468;
    const era = Math.floor(z / 146097);
    const doe = z - era * 146097;
    const yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365);
    const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
    const mp = Math.floor((5 * doy + 2) / 153);
    const d = doy - Math.floor((153 * mp + 2) / 5) + 1;
    const m = mp < 10 ? mp + 3 : mp - 9;
    return { y: yoe + era * 400 + (m <= 2 ? 1 : 0), m: m, d: d };
  }
  function yearOf(n) { return civil(n).y; }
  function monthOf(n) { return civil(n).m; }
  function dayOfMonth(n) { return civil(n).d; }
  // 0 Sunday ... 6 Saturday; day 0 was a Thursday.
  function weekdayOf(n) { return ((n + 4) % 7 + 7) % 7; }
  function inCalendar(n) { return Math.abs(n) <= DAY_LIMIT; }
  function outside() { return R.numErr(DATE_MSG.outside); }

  // A date argument: typed text read as a cell reads it, any other value as
  // a number; the time of day stays.
  function dateArg(v) {
    const x = one(v);
    if (isErrVal(x)) return x;
    if (x.type === 'string') {
      const r = SV.numeric(x.s);
      return r ? r.n : bad(DATE_MSG.notDate);
    }
    const n = x.type === 'lambda' ? NaN : SV.toNumber(x);
    return Number.isNaN(n) ? bad(DATE_MSG.notDate) : n;
  }
  // A whole day: text only as an ISO date. A day past the calendar is refused,
  // so the calendar arithmetic after it always has a real day.
  function dateOf(v) {
    const x = one(v);
    if (isErrVal(x)) return x;
    let n;
    if (x.type === 'string') {
      const r = SV.numeric(x.s);
      if (!r || !r.format || r.format.kind !== 'date') return bad(DATE_MSG.notDate);
      n = r.n;
    } else {
      n = x.type === 'lambda' ? NaN : SV.toNumber(x);
      if (Number.isNaN(n)) return bad(DATE_MSG.notDate);
    }
    n = Math.floor(n);
    return inCalendar(n) ? n : outside();
  }

  // The date n months on from day `date` (whole months, either way): the same
  // day of the month cut to the month's length, or its last day with `eom`.
  function addMonths(date, n, eom) {
    const c = civil(date);
    const months = c.y * 12 + (c.m - 1) + n;
    const y = Math.floor(months / 12), m = months - y * 12 + 1;
    const last = monthLength(y, m);
    return dayNumber(y, m, eom ? last : Math.min(c.d, last));
  }
  function isMonthEnd(date) {
    const c = civil(date);
    return c.d === monthLength(c.y, c.m);
  }
  function isLastOfFebruary(c) { return c.m === 2 && c.d === monthLength(c.y, 2); }

  // The 30/360 count from a to b, European or US (NASD); never swapped.
  function days360(a, b, european) {
    const s = civil(a), e = civil(b);
    let sd = s.d, ed = e.d;
    if (european) {
      if (sd === 31) sd = 30;
      if (ed === 31) ed = 30;
    } else {
      const sFeb = isLastOfFebruary(s);
      if (sFeb && isLastOfFebruary(e)) ed = 30;
      if (sFeb) sd = 30;
      if (ed === 31 && sd >= 30) ed = 30;
      if (sd === 31) sd = 30;
    }
    return 360 * (e.y - s.y) + 30 * (e.m - s.m) + (ed - sd);
  }
  // The days between two dates on a day-count basis (0 to 4).
  function dayCount(a, b, basis) {
    if (basis === 0) return days360(a, b, false);
    if (basis === 4) return days360(a, b, true);
    return b - a;
  }
  function yearLength(y) { return isLeap(y) ? 366 : 365; }
  // The year fraction from a to b (a <= b); a basis outside 0 to 4 counts
  // as actual/actual.
  function yearFrac(a, b, basis) {
    switch (basis) {
      case 0: return days360(a, b, false) / 360;
      case 4: return days360(a, b, true) / 360;
      case 2: return (b - a) / 360;
      case 3: return (b - a) / 365;
    }
    const s = civil(a), e = civil(b);
    let length;
    if (s.y === e.y) {
      length = yearLength(s.y);
    } else if (e.y === s.y + 1 && (s.m > e.m || (s.m === e.m && s.d >= e.d))) {
      length = (isLeap(s.y) && s.m <= 2) || (isLeap(e.y) && e.m * 100 + e.d >= 229) ? 366 : 365;
    } else {
      // The whole years from one to the other, in days, over their count.
      length = (dayNumber(e.y + 1, 1, 1) - dayNumber(s.y, 1, 1)) / (e.y - s.y + 1);
    }
    return (b - a) / length;
  }

  // -------- reading date and time text

  const MONTH_NAMES = ['january', 'february', 'march', 'april', 'may', 'june', 'july', 'august', 'september',
    'october', 'november', 'december'];
  // A month written in full or by its first three letters, in any case.
  function monthNamed(word) {
    const w = word.toLowerCase();
    for (let i = 0; i < 12; i++) {
      const name = MONTH_NAMES[i];
      if (w === name || w === name.slice(0, 3)) return i + 1;
    }
    return 0;
  }
  // Text this long is no date or time; refusing it first keeps a megabyte of
  // text to the one pass that trims it.
  const LONGEST_DATE_TEXT = 64;
  const TIME_RE = /^(\d{1,2}):(\d{2})(?::(\d{2}(?:\.\d+)?))?(?:\s*([AaPp][Mm]))?$/;
  const ISO_RE = /^(\d{4})-(\d{2})-(\d{2})$/;
  const DAY_MONTH_YEAR_RE = /^(\d{1,2})(?:\s*[-/]\s*|\s+)([A-Za-z]+)(?:\s*[-/]\s*|\s+)(\d{4})$/;
  const MONTH_DAY_YEAR_RE = /^([A-Za-z]+)\s+(\d{1,2})(?:\s*,\s*|\s+)(\d{4})$/;

  // The fraction of the day a time text stands for, or NaN. Hours past 23
  // wrap past midnight; with AM or PM the hour is 1 to 12.
  function timeText(t) {
    const m = TIME_RE.exec(t);
    if (!m) return NaN;
    let h = +m[1];
    const min = +m[2], sec = m[3] === undefined ? 0 : +m[3];
    if (min > 59 || sec >= 60) return NaN;
    if (m[4] !== undefined) {
      if (h < 1 || h > 12) return NaN;
      h = h % 12 + (m[4].toUpperCase() === 'PM' ? 12 : 0);
    }
    return ((h % 24) * 3600 + min * 60 + sec) / 86400;
  }
  // The day a date text without a time names, or NaN: yyyy-mm-dd, day month
  // year ("1-Mar-2024", "1 March 2024"), month day year ("March 1, 2024").
  // All-digit slashed dates depend on the locale and are no date here.
  function dayText(t) {
    let y, mo, d, m;
    if ((m = ISO_RE.exec(t))) { y = +m[1]; mo = +m[2]; d = +m[3]; }
    else if ((m = DAY_MONTH_YEAR_RE.exec(t))) { d = +m[1]; mo = monthNamed(m[2]); y = +m[3]; }
    else if ((m = MONTH_DAY_YEAR_RE.exec(t))) { mo = monthNamed(m[1]); d = +m[2]; y = +m[3]; }
    else return NaN;
    if (mo < 1 || mo > 12 || d < 1 || d > monthLength(y, mo)) return NaN;
    return dayNumber(y, mo, d);
  }
  // Splits a date-and-time text where the time begins (after "T" or white
  // space before the last word holding a colon): {day, time} texts.
  function splitDateTime(t) {
    const colon = t.indexOf(':');
    if (colon < 0) return { day: t, time: '' };
    let i = colon;
    while (i > 0 && t[i - 1] >= '0' && t[i - 1] <= '9') i--;
    if (i === 0) return { day: '', time: t };
    const before = t[i - 1];
    if (before === 'T' || /\s/.test(before)) return { day: t.slice(0, i - 1).trim(), time: t.slice(i) };
    return null;
  }
  // DATEVALUE's reading: the day of a date text, a time after it ignored.
  function readDate(text) {
    const t = text.trim();
    if (t.length > LONGEST_DATE_TEXT) return NaN;
    const parts = splitDateTime(t);
    if (!parts || parts.day === '') return NaN;
    if (parts.time !== '' && Number.isNaN(timeText(parts.time))) return NaN;
    return dayText(parts.day);
  }
  // TIMEVALUE's reading: the time that ends the text, a date before it ignored.
  function readTime(text) {
    const t = text.trim();
    if (t.length > LONGEST_DATE_TEXT) return NaN;
    const parts = splitDateTime(t);
    if (!parts || parts.time === '') return NaN;
    if (parts.day !== '' && Number.isNaN(dayText(parts.day))) return NaN;
    return timeText(parts.time);
  }

  SF.helpers.dates = {
    DAY_LIMIT: DAY_LIMIT,
    MSG: DATE_MSG,
    dateArg: dateArg,
    dateOf: dateOf,
    days360: days360,
    dayCount: dayCount,
    yearFrac: yearFrac,
    addMonths: addMonths,
    isMonthEnd: isMonthEnd,
    isLeap: isLeap,
    monthLength: monthLength,
    civil: civil,
    yearOf: yearOf,
    monthOf: monthOf,
    dayOfMonth: dayOfMonth,
    weekdayOf: weekdayOf,
    readDate: readDate,
    readTime: readTime,
  };

  // -------- working days

  // The weekend codes: bit k marks weekday k (0 Sunday ... 6 Saturday).
  const SUN = 1, MON = 2, TUE = 4, WED = 8, THU = 16, FRI = 32, SAT = 64;
  const WEEKEND_CODES = {
    1: SAT | SUN, 2: SUN | MON, 3: MON | TUE, 4: TUE | WED, 5: WED | THU, 6: THU | FRI, 7: FRI | SAT,
    11: SUN, 12: MON, 13: TUE, 14: WED, 15: THU, 16: FRI, 17: SAT,
  };
  // The weekend of the INTL forms' third argument as a mask, or an error.
  // A text's length is tested before any of it is read.
  function weekendArg(args, at) {
    if (args.length <= at) return SAT | SUN;
    const x = one(args[at]);
    if (isErrVal(x)) return x;
    if (x.type === 'string') {
      const s = x.s;
      if (s.length !== 7) return R.numErr(DATE_MSG.notWeekend);
      let mask = 0;
      for (let i = 0; i < 7; i++) {
        const ch = s.charCodeAt(i);
        if (ch !== 48 && ch !== 49) return R.numErr(DATE_MSG.notWeekend);
        // Position 1 is Monday, position 7 Sunday.
        if (ch === 49) mask |= 1 << ((i + 1) % 7);
      }
      return mask;
    }
    const n = numArg(x);
    if (typeof n !== 'number') return n;
    const mask = Object.prototype.hasOwnProperty.call(WEEKEND_CODES, n) ? WEEKEND_CODES[n] : 0;
    return mask ? mask : R.numErr(DATE_MSG.notWeekend);
  }

  // The holidays of one argument that fall on working days, floored, sorted
  // and without repeats; or an error. A range gives its number cells only.
  function holidaysArg(v, weekend, ctx) {
    if (v === undefined || (!isRange(v) && isBlank(v))) return new Float64Array(0);
    let days;
    if (isRange(v)) {
      let list = new Float64Array(64), n = 0, error = null;
      visit(v, function (x) {
        ctx.tick();
        if (x.type === 'error') { error = x; return true; }
        if (x.type !== 'number') return false;
        if (n === list.length) { const l = new Float64Array(n * 2); l.set(list); list = l; }
        list[n++] = Math.floor(x.n);
        return false;
      });
      if (error) return error;
      days = list.subarray(0, n);
    } else {
      const d = dateArg(v);
      if (typeof d !== 'number') return d;
      days = Float64Array.of(Math.floor(d));
    }
    days.sort();
    let k = 0;
    for (let i = 0; i < days.length; i++) {
      const d = days[i];
      if ((k > 0 && days[k - 1] === d) || (weekend & (1 << weekdayOf(d)))) continue;
      days[k++] = d;
    }
    return days.subarray(0, k);
  }
  // How many of the sorted days are below x, by halving.
  function below(days, x) {
    let lo = 0, hi = days.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (days[mid] < x) lo = mid + 1; else hi = mid;
    }
    return lo;
  }
  function bitCount(mask) { let n = 0; for (let m = mask; m; m &= m - 1) n++; return n; }

  // The days from a to b (a <= b, both included) that are not weekend days:
  // whole weeks at once, the rest of a week one day at a time.
  function weekdaysIn(a, b, weekend) {
    const span = b - a + 1;
    const weeks = Math.floor(span / 7);
    let n = weeks * (7 - bitCount(weekend));
    for (let d = a + weeks * 7; d <= b; d++) if (!(weekend & (1 << weekdayOf(d)))) n++;
    return n;
  }
  function workdaysIn(a, b, weekend, holidays) {
    return weekdaysIn(a, b, weekend) - (below(holidays, b + 1) - below(holidays, a));
  }
  // The day `count` (>= 1) days that are not weekend days after day `from`,
  // going forwards (dir 1) or backwards (dir -1).
  function stepWeekdays(from, count, dir, weekend, perWeek) {
    const weeks = Math.floor((count - 1) / perWeek);
    let d = from + dir * 7 * weeks, left = count - weeks * perWeek;
    while (left > 0) {
      d += dir;
      if (!(weekend & (1 << weekdayOf(d)))) left--;
    }
    return d;
  }
  // WORKDAY's walk, a week at a time: step over the weekdays, then again
  // over as many more as there were holidays among the days stepped over.
  function workday(start, count, weekend, holidays, ctx) {
    const perWeek = 7 - bitCount(weekend);
    const dir = count < 0 ? -1 : 1;
    let d = start, left = Math.abs(count);
    while (left > 0) {
      ctx.tick();
      const to = stepWeekdays(d, left, dir, weekend, perWeek);
      left = dir > 0 ? below(holidays, to + 1) - below(holidays, d + 1) : below(holidays, d) - below(holidays, to);
      d = to;
    }
    return d;
  }

  function networkdays(intl) {
    return function (args, ctx) {
      const s = dateArg(args[0]);
      if (typeof s !== 'number') return s;
      const e = dateArg(args[1]);
      if (typeof e !== 'number') return e;
      const weekend = intl ? weekendArg(args, 2) : SAT | SUN;
      if (typeof weekend !== 'number') return weekend;
      const holidays = holidaysArg(args[intl ? 3 : 2], weekend, ctx);
      if (!(holidays instanceof Float64Array)) return holidays;
      // Whole days decide the order, so a start later on the same day counts it once.
      const fs = Math.floor(s), fe = Math.floor(e);
      const a = Math.min(fs, fe), b = Math.max(fs, fe);
      if (!inCalendar(a) || !inCalendar(b)) return outside();
      const n = workdaysIn(a, b, weekend, holidays);
      return num(fs > fe ? -n : n);
    };
  }
  function workdayRow(intl) {
    return function (args, ctx) {
      const s = dateArg(args[0]);
      if (typeof s !== 'number') return s;
      const n = numArg(args[1]);
      if (typeof n !== 'number') return n;
      const weekend = intl ? weekendArg(args, 2) : SAT | SUN;
      if (typeof weekend !== 'number') return weekend;
      if (weekend === 127) return R.numErr(DATE_MSG.allWeekend);
      const holidays = holidaysArg(args[intl ? 3 : 2], weekend, ctx);
      if (!(holidays instanceof Float64Array)) return holidays;
      const start = Math.floor(s), count = Math.trunc(n);
      // Every working day is a day of its own, so a count past the calendar
      // ends past it.
      if (!inCalendar(start) || !inCalendar(start + count)) return outside();
      const d = workday(start, count, weekend, holidays, ctx);
      return inCalendar(d) ? R.dateNum(d) : outside();
    };
  }

  // -------- the other date functions

  // The floored day of a date argument inside the calendar, or an error.
  function calendarDay(v) {
    const d = dateArg(v);
    if (typeof d !== 'number') return d;
    const n = Math.floor(d);
    return inCalendar(n) ? n : outside();
  }
  function monthShift(eom) {
    return row(2, 2, function (args) {
      const start = calendarDay(args[0]);
      if (typeof start !== 'number') return start;
      const n = numArg(args[1]);
      if (typeof n !== 'number') return n;
      const months = Math.trunc(n);
      // Past some 3.3 million months no day of the calendar is left.
      if (!(Math.abs(months) <= 12 * 300000)) return outside();
      const d = addMonths(start, months, eom);
      return inCalendar(d) ? R.dateNum(d) : outside();
    }, { each: true });
  }
  // Seconds of the day of a time argument, or an error.
  function secondsOf(v) {
    const t = dateArg(v);
    if (typeof t !== 'number') return t;
    if (t < 0) return R.numErr(DATE_MSG.negativeTime);
    return Math.round((t - Math.floor(t)) * 86400) % 86400;
  }
  function timePart(pick) {
    return row(1, 1, function (args) {
      const s = secondsOf(args[0]);
      return typeof s === 'number' ? num(pick(s)) : s;
    }, { each: true });
  }
  // The first day of a week for each WEEKNUM type (0 Sunday ... 6 Saturday).
  const WEEK_STARTS = { 1: 0, 2: 1, 11: 1, 12: 2, 13: 3, 14: 4, 15: 5, 16: 6, 17: 0 };
  // WEEKDAY's numbering: the weekday counted 1 and the value it is given.
  const WEEKDAY_TYPES = { 1: [0, 1], 2: [1, 1], 3: [1, 0], 11: [1, 1], 12: [2, 1], 13: [3, 1], 14: [4, 1], 15: [5, 1], 16: [6, 1], 17: [0, 1] };
  function isoWeek(day) {
    // The Thursday of its Monday-to-Sunday week decides the year.
    const thursday = day - (weekdayOf(day) + 6) % 7 + 3;
    const jan1 = dayNumber(yearOf(thursday), 1, 1);
    return Math.ceil((thursday - jan1 + 1) / 7);
  }
  function typeText(n) { return SV.toText(num(n)); }

  add({
    // EDATE(start_date, months)
    EDATE: monthShift(false),
    // EOMONTH(start_date, months)
    EOMONTH: monthShift(true),
    // DAYS(end_date, start_date)
    DAYS: row(2, 2, function (args) {
      const e = dateArg(args[0]);
      if (typeof e !== 'number') return e;
      const s = dateArg(args[1]);
      if (typeof s !== 'number') return s;
      return num(Math.floor(e) - Math.floor(s));
    }),
    // DATEDIF(start_date, end_date, unit)
    DATEDIF: row(3, 3, function (args) {
      const a = calendarDay(args[0]);
      if (typeof a !== 'number') return a;
      const b = calendarDay(args[1]);
      if (typeof b !== 'number') return b;
      const u = R.textArg(args[2]);
      if (isErrVal(u)) return u;
      const unit = u.s.toUpperCase();
      if (a > b) return R.numErr(DATE_MSG.datedifOrder);
      const s = civil(a), e = civil(b);
      const months = (e.y - s.y) * 12 + (e.m - s.m) - (e.d < s.d ? 1 : 0);
      switch (unit) {
        case 'Y': return num(Math.floor(months / 12));
        case 'M': return num(months);
        case 'D': return num(b - a);
        case 'MD': {
          let n = e.d - s.d;
          if (n < 0) n += e.m === 1 ? 31 : monthLength(e.y, e.m - 1);
          return num(n);
        }
        case 'YM': return num(((months % 12) + 12) % 12);
        case 'YD': {
          let y = e.y;
          let from = dayNumber(y, s.m, Math.min(s.d, monthLength(y, s.m)));
          if (from > b) { y--; from = dayNumber(y, s.m, Math.min(s.d, monthLength(y, s.m))); }
          return num(b - from);
        }
      }
      return R.numErr(DATE_MSG.datedifUnit + unit);
    }),
    // NETWORKDAYS(start_date, end_date, [holidays])
    NETWORKDAYS: row(2, 3, networkdays(false)),
    // NETWORKDAYS.INTL(start_date, end_date, [weekend], [holidays])
    'NETWORKDAYS.INTL': row(2, 4, networkdays(true)),
    // WORKDAY(start_date, days, [holidays])
    WORKDAY: row(2, 3, workdayRow(false)),
    // WORKDAY.INTL(start_date, days, [weekend], [holidays])
    'WORKDAY.INTL': row(2, 4, workdayRow(true)),
    // HOUR(serial_number)
    HOUR: timePart((s) => Math.floor(s / 3600)),
    // MINUTE(serial_number)
    MINUTE: timePart((s) => Math.floor((s % 3600) / 60)),
    // SECOND(serial_number)
    SECOND: timePart((s) => s % 60),
    // TIME(hour, minute, second)
    TIME: row(3, 3, function (args) {
      const n = R.nums(args);
      if (!Array.isArray(n)) return n;
      const seconds = Math.trunc(n[0]) * 3600 + Math.trunc(n[1]) * 60 + Math.trunc(n[2]);
      if (seconds < 0) return R.numErr(DATE_MSG.negativeTIME);
      const v = num((seconds % 86400) / 86400);
      v.format = { kind: 'number', places: 6, group: false };
      return v;
    }),
    // WEEKDAY(serial_number, [return_type])
    WEEKDAY: row(1, 2, function (args) {
      const d = calendarDay(args[0]);
      if (typeof d !== 'number') return d;
      let type = 1;
      if (args.length > 1) {
        type = numArg(args[1]);
        if (typeof type !== 'number') return type;
      }
      const t = Object.prototype.hasOwnProperty.call(WEEKDAY_TYPES, type) ? WEEKDAY_TYPES[type] : null;
      if (!t) return R.numErr(DATE_MSG.weekdayType + typeText(type));
      return num((weekdayOf(d) - t[0] + 7) % 7 + t[1]);
    }, { each: true }),
    // WEEKNUM(serial_number, [return_type])
    WEEKNUM: row(1, 2, function (args) {
      const d = calendarDay(args[0]);
      if (typeof d !== 'number') return d;
      let type = 1;
      if (args.length > 1) {
        type = numArg(args[1]);
        if (typeof type !== 'number') return type;
      }
      if (type === 21) return num(isoWeek(d));
      if (!Object.prototype.hasOwnProperty.call(WEEK_STARTS, type)) return R.numErr(DATE_MSG.weeknumType + typeText(type));
      const jan1 = dayNumber(yearOf(d), 1, 1);
      const offset = (weekdayOf(jan1) - WEEK_STARTS[type] + 7) % 7;
      return num(Math.floor((d - jan1 + offset) / 7) + 1);
    }),
    // ISOWEEKNUM(date)
    ISOWEEKNUM: row(1, 1, function (args) {
      const d = calendarDay(args[0]);
      return typeof d === 'number' ? num(isoWeek(d)) : d;
    }),
    // DATEVALUE(date_text)
    DATEVALUE: row(1, 1, function (args) {
      const x = one(args[0]);
      if (isErrVal(x)) return x;
      const d = x.type === 'string' ? readDate(x.s) : NaN;
      return Number.isNaN(d) ? bad(DATE_MSG.notDate) : R.dateNum(d);
    }),
  });

  // ================================================ lookup and reference

  const LOOK_MSG = {
    xlookupLook: 'XLOOKUP wants one row or one column to look in',
    xlookupReturn: 'XLOOKUP wants a range to return from',
    xlookupLength: 'XLOOKUP: the ranges are not the same length',
    xmatchLook: 'XMATCH wants one row or one column to look in',
    noMatch: 'no match',
    hlookupRange: 'HLOOKUP wants a range to look in',
    hlookupRow: 'HLOOKUP wants a row from 1',
    lookupLook: 'LOOKUP wants one row or one column to look in',
    lookupReturn: 'LOOKUP wants one row or one column to return from',
    lookupShorter: 'the result range is shorter',
    rowRef: 'ROW wants a cell or a range',
    columnRef: 'COLUMN wants a cell or a range',
    addressRange: 'ADDRESS is out of range',
    offsetEmpty: 'OFFSET gave a block with no cells',
    offsetOff: 'OFFSET went off the sheet',
  };
  const LAST_ROW = 1048575;
  const LAST_COL = 16383;

  // A number or boolean given where a range is wanted is a block of one cell.
  function asBlock(v, ctx) {
    if (isRange(v) || isErrVal(v)) return v;
    if (v && (v.type === 'number' || v.type === 'boolean')) return ctx.array(1, 1, [v]);
    return null;
  }
  function isVector(v) { return v.rows === 1 || v.cols === 1; }

  // The position (from 1) of a needle in a vector, or 0. Only the cells that
  // hold something are visited; an empty position matters only to a blank
  // needle, found from the gaps between them.
  function seek(vec, needle, mode, backwards, ctx) {
    if (mode === 3) return seekPattern(vec, needle, backwards, ctx);
    if (mode === 2 && needle.type === 'string' && /[*?~]/.test(needle.s)) {
      const test = H.condition(SV.str('=' + needle.s));
      let at = 0;
      visit(vec, function (v, i) {
        ctx.tick();
        if (!test(v)) return false;
        at = i + 1;
        return !backwards;
      });
      return at;
    }
    if (isBlank(needle)) return seekBlank(vec, backwards, ctx);
    const t = needle.type;
    const low = t === 'string' ? needle.s.toLowerCase() : null;
    const approx = mode !== 0 && mode !== 2;
    const below = mode === -1;
    let at = 0, best = 0, bestV = null;
    visit(vec, function (v, i) {
      ctx.tick();
      if (v.type !== t) return false;
      const c = t === 'number' ? (v.n < needle.n ? -1 : v.n > needle.n ? 1 : 0)
        : t === 'string' ? (v.s === needle.s ? 0 : SV.compare(v, needle)) : SV.compare(v, needle);
      if (c === 0 && (t !== 'string' || v.s.toLowerCase() === low || v.s === needle.s)) {
        at = i + 1;
        return !backwards;
      }
      if (!approx || (below ? c > 0 : c < 0)) return false;
      // the nearest on the wanted side; on equal values the first in search order stays
      const d = bestV === null ? 1 : SV.compare(v, bestV);
      if (bestV === null || (below ? d > 0 : d < 0) || (backwards && d === 0)) { best = i + 1; bestV = v; }
      return false;
    });
    return at || (approx ? best : 0);
  }

  // Match mode 3: the first (or last) text the needle, read as a regular
  // expression, matches somewhere in; an error value for a pattern refused.
  function seekPattern(vec, needle, backwards, ctx) {
    const made = root.SheetRegex.compileSheet(SV.toText(needle), false);
    if (made.reason) return bad('that pattern cannot be used: ' + made.reason);
    const most = root.SheetRegex.SHEET.textMost;
    const tick = () => ctx.tick();
    let at = 0;
    visit(vec, function (v, i) {
      ctx.tick();
      if (v.type !== 'string' || v.s.length > most || made.program.exec(v.s, 0, tick) === null) return false;
      at = i + 1;
      return !backwards;
    });
    return at;
  }

  // A blank needle: the first (or last) position that is empty or holds a
  // value equal to a blank (0, empty text, FALSE).
  function seekBlank(vec, backwards, ctx) {
    const blankish = (v) => v.type === 'blank' || (v.type !== 'error' && SV.compare(v, SV.BLANK) === 0);
    let prev = -1, at = 0;
    visit(vec, function (v, i) {
      ctx.tick();
      if (i > prev + 1) { at = backwards ? i : prev + 2; if (!backwards) return true; }
      prev = i;
      if (blankish(v)) { at = i + 1; if (!backwards) return true; }
      return false;
    });
    if (!backwards && at) return at;
    if (prev < vec.length - 1) return backwards ? vec.length : prev + 2;
    return at;
  }

  // Match and search modes of XLOOKUP and XMATCH.
  function modes(args, m, s) {
    const mode = given(args, m) ? numArg(args[m]) : 0;
    if (typeof mode !== 'number') return { error: mode };
    const search = given(args, s) ? numArg(args[s]) : 1;
    if (typeof search !== 'number') return { error: search };
    return { mode: Math.trunc(mode), backwards: search < 0 };
  }

  function xlookup(args, ctx) {
    const needle = one(args[0]);
    if (isErrVal(needle)) return needle;
    const look = asBlock(args[1], ctx);
    if (isErrVal(look)) return look;
    if (!look || !isVector(look)) return bad(LOOK_MSG.xlookupLook);
    const back = asBlock(args[2], ctx);
    if (isErrVal(back)) return back;
    if (!back) return bad(LOOK_MSG.xlookupReturn);
    const across = look.rows === 1 && look.cols > 1;
    if (across ? back.cols !== look.cols : back.rows !== look.rows) return bad(LOOK_MSG.xlookupLength);
    const m = modes(args, 4, 5);
    if (m.error) return m.error;
    const at = seek(look, needle, m.mode, m.backwards, ctx);
    if (isErrVal(at)) return at;
    if (!at) {
      if (given(args, 3) && !isBlank(args[3])) return args[3];
      return err('#N/A', LOOK_MSG.noMatch);
    }
    if (back.rows === 1 && back.cols === 1) return cellFor(back, 0);
    const grid = ctx.grid(back);
    // A block to return from gives the matching row or column of it.
    if (across) return back.rows === 1 ? cellFor(back, at - 1) : R.part(ctx, grid, 0, back.rows, at - 1, at);
    return back.cols === 1 ? cellFor(back, at - 1) : R.part(ctx, grid, at - 1, at, 0, back.cols);
  }

  function xmatch(args, ctx) {
    const needle = one(args[0]);
    if (isErrVal(needle)) return needle;
    const look = asBlock(args[1], ctx);
    if (isErrVal(look)) return look;
    if (!look || !isVector(look)) return bad(LOOK_MSG.xmatchLook);
    const m = modes(args, 2, 3);
    if (m.error) return m.error;
    const at = seek(look, needle, m.mode, m.backwards, ctx);
    if (isErrVal(at)) return at;
    return at ? num(at) : err('#N/A', LOOK_MSG.noMatch);
  }

  // The first row of a block, as a block of its own.
  function firstRow(table, ctx) {
    if (!table.isArray) return new table.constructor(table.store, table.c1, table.r1, table.c2, table.r1);
    const cells = new Array(table.cols);
    for (let j = 0; j < table.cols; j++) cells[j] = cellFor(table, j);
    return ctx.array(1, table.cols, cells);
  }

  function hlookup(args, ctx) {
    const needle = one(args[0]);
    if (isErrVal(needle)) return needle;
    const table = asBlock(args[1], ctx);
    if (isErrVal(table)) return table;
    if (!table) return bad(LOOK_MSG.hlookupRange);
    const n = numArg(args[2]);
    if (typeof n !== 'number') return n;
    if (n < 1) return bad(LOOK_MSG.hlookupRow);
    if (n > table.rows) return err('#REF!', 'there is no row ' + SV.numberText(n) + ' in that range');
    const how = args.length > 3 ? one(args[3]) : null;
    if (isErrVal(how)) return how;
    const approx = how !== null && SV.toBool(how);
    const head = firstRow(table, ctx);
    const at = H.findIn(head, needle, approx);
    if (!at) return err('#N/A', LOOK_MSG.noMatch);
    // An approximate match is of the needle's kind, as in Excel: a text is
    // not found among numbers below it.
    if (approx && !isBlank(needle) && cellFor(head, at - 1).type !== needle.type) return err('#N/A', LOOK_MSG.noMatch);
    const r = Math.min(table.rows, Math.max(1, Math.round(n)));
    return H.cellAt(table, r, at);
  }

  function lookup(args, ctx) {
    const needle = one(args[0]);
    if (isErrVal(needle)) return needle;
    const look = asBlock(args[1], ctx);
    if (isErrVal(look)) return look;
    if (!look) return bad(LOOK_MSG.lookupLook);
    // The array form: a block wider than tall is searched along its first
    // row and answers from its last row; any other, down its first column
    // and from its last column.
    if (!isVector(look) && args.length === 2) {
      const wide = look.cols > look.rows;
      const grid = ctx.grid(look);
      const line = R.part(ctx, grid, 0, wide ? 1 : look.rows, 0, wide ? look.cols : 1);
      if (isErrVal(line)) return line;
      const k = H.findIn(line, needle, true);
      if (!k) return err('#N/A', LOOK_MSG.noMatch);
      return wide ? grid.get(look.rows - 1, k - 1) : grid.get(k - 1, look.cols - 1);
    }
    if (!isVector(look)) return bad(LOOK_MSG.lookupLook);
    const at = H.findIn(look, needle, true);
    if (!at) return err('#N/A', LOOK_MSG.noMatch);
    const back = args.length > 2 ? asBlock(args[2], ctx) : look;
    if (isErrVal(back)) return back;
    if (!back || !isVector(back)) return bad(LOOK_MSG.lookupReturn);
    if (back.length < at) return err('#N/A', LOOK_MSG.lookupShorter);
    return cellFor(back, at - 1);
  }

  function shape(pick) {
    return row(1, 1, function (args) {
      const v = args[0];
      if (isErrVal(v)) return v;
      return num(isRange(v) ? pick(v) : 1);
    }, { lists: true, places: true });
  }

  // The rectangle an argument stands for: as written, or else the range an
  // expression (OFFSET, INDIRECT, INDEX) gives.
  function rectOf(args, ctx) {
    const r = ctx.refTo(0);
    if (r) return r;
    const v = args[0];
    if (isErrVal(v)) return v;
    if (isRange(v) && !v.isArray) return { c1: v.c1, r1: v.r1, c2: v.c2, r2: v.r2 };
    // a defined name that does not exist, and the like
    const place = ctx.locate(0);
    return isErrVal(place) && place.code !== '#VALUE!' ? place : null;
  }
  function position(message, pick) {
    return row(0, 1, function (args, ctx) {
      const r = rectOf(args, ctx);
      if (r === null) return bad(message);
      if (isErrVal(r)) return r;
      return num(pick(r) + 1);
    }, { refs: true, places: true });
  }

  // Column letters: bijective base 26 (1 is A, 27 AA, 16384 XFD).
  function letters(col) {
    let s = '';
    for (let n = col; n > 0; n = Math.floor((n - 1) / 26)) s = String.fromCharCode(65 + ((n - 1) % 26)) + s;
    return s;
  }

  function address(args) {
    const kindGiven = given(args, 2);
    const got = R.nums(args, 0, kindGiven ? 3 : 2);
    if (!Array.isArray(got)) return got;
    const r = Math.trunc(got[0]), c = Math.trunc(got[1]);
    // A kind left out between commas is the default, as in Excel.
    const kind = kindGiven ? Math.trunc(got[2]) : 1;
    if (!(r >= 1 && r <= LAST_ROW + 1 && c >= 1 && c <= LAST_COL + 1 && kind >= 1 && kind <= 4)) return bad(LOOK_MSG.addressRange);
    let a1 = true;
    if (args.length > 3) {
      const style = one(args[3]);
      if (isErrVal(style)) return style;
      a1 = SV.toBool(style);
    }
    let text;
    if (a1) {
      text = (kind === 1 || kind === 3 ? '$' : '') + letters(c) + (kind === 1 || kind === 2 ? '$' : '') + r;
    } else {
      text = 'R' + (kind <= 2 ? r : '[' + r + ']') + 'C' + (kind === 1 || kind === 3 ? c : '[' + c + ']');
    }
    if (given(args, 4)) {
      const sheet = one(args[4]);
      if (isErrVal(sheet)) return sheet;
      const name = SV.toText(sheet);
      text = (/^[A-Za-z0-9_]*$/.test(name) ? name : "'" + name.replace(/'/g, "''") + "'") + '!' + text;
    }
    return SV.str(text);
  }

  // A height or width, cut to a whole number; a part of one cell is one
  // cell, as Excel reads OFFSET(A1,0,0,3,0.9).
  function size(v) {
    const n = numArg(v);
    if (typeof n !== 'number') return n;
    const t = Math.trunc(n);
    return t === 0 && n !== 0 ? Math.sign(n) : t;
  }

  function offset(args, ctx) {
    const base = ctx.locate(0);
    if (isErrVal(base)) return base;
    const dr = R.intArg(args[1]);
    if (typeof dr !== 'number') return dr;
    const dc = R.intArg(args[2]);
    if (typeof dc !== 'number') return dc;
    const h = given(args, 3) ? size(args[3]) : base.rows;
    if (typeof h !== 'number') return h;
    const w = given(args, 4) ? size(args[4]) : base.cols;
    if (typeof w !== 'number') return w;
    if (h === 0 || w === 0) return err('#REF!', LOOK_MSG.offsetEmpty);
    // A negative height or width reaches up or left from the moved corner,
    // as in Excel. The edges are tested as numbers before any rectangle exists.
    const top = base.r1 + dr, left = base.c1 + dc;
    const r1 = h > 0 ? top : top + h + 1, r2 = h > 0 ? top + h - 1 : top;
    const c1 = w > 0 ? left : left + w + 1, c2 = w > 0 ? left + w - 1 : left;
    if (!(r1 >= 0 && c1 >= 0 && r2 <= LAST_ROW && c2 <= LAST_COL)) return err('#REF!', LOOK_MSG.offsetOff);
    const sheet = base.store && base.store.sheet !== undefined ? base.store.sheet : base.sheet;
    ctx.reach({ sheet: sheet, c1: c1, r1: r1, c2: c2, r2: r2 });
    return ctx.range(base.store, c1, r1, c2, r2);
  }

  function indirect(args, ctx) {
    const t = one(args[0]);
    if (isErrVal(t)) return t;
    const a1 = !(given(args, 1) && !R.truthy(args[1]));
    const place = ctx.indirect(SV.toText(t), a1);
    if (isErrVal(place)) return place;
    const sheet = place.store && place.store.sheet !== undefined ? place.store.sheet : place.sheet;
    ctx.reach({ sheet: sheet, c1: place.c1, r1: place.r1, c2: place.c2, r2: place.r2 });
    return place;
  }

  add({
    // XLOOKUP(lookup_value, lookup_array, return_array, [if_not_found], [match_mode], [search_mode])
    XLOOKUP: row(3, 6, xlookup, { lists: true }),
    // XMATCH(lookup_value, lookup_array, [match_mode], [search_mode])
    XMATCH: row(2, 4, xmatch, { lists: true }),
    // HLOOKUP(lookup_value, table_array, row_index_num, [range_lookup])
    HLOOKUP: row(3, 4, hlookup, { lists: true }),
    // LOOKUP(lookup_value, lookup_vector, [result_vector])
    LOOKUP: row(2, 3, lookup, { lists: true }),
    // ROWS(array)
    ROWS: shape((v) => v.rows),
    // COLUMNS(array)
    COLUMNS: shape((v) => v.cols),
    // ROW([reference])
    ROW: position(LOOK_MSG.rowRef, (r) => r.r1),
    // COLUMN([reference])
    COLUMN: position(LOOK_MSG.columnRef, (r) => r.c1),
    // ADDRESS(row_num, column_num, [abs_num], [a1], [sheet_text])
    ADDRESS: row(2, 5, address),
    // OFFSET(reference, rows, cols, [height], [width])
    OFFSET: row(3, 5, offset, { refs: true }),
    // INDIRECT(ref_text, [a1])
    INDIRECT: row(1, 2, indirect),
  });

  // ================================================ text

  // Its own block, so that its names stay its own.
  {
    const TEXT_MSG = {
      notRead: 'this number format code is not read here yet',
      tooLong: 'the result is too long',
      tooMuch: SF.MSG.tooMuchText,
      charRange: 'CHAR wants 1 to 255',
      codeNothing: 'CODE of nothing',
      unicharRange: 'UNICHAR is out of range',
      unicharSurrogate: 'UNICHAR of a lone surrogate has no character',
      unicodeNothing: 'UNICODE of nothing',
      notNumber: SF.MSG.valueNotNumber,
      fixedPlaces: 'FIXED wants a number of places',
      fixedMost: 'FIXED writes at most 127 decimal places',
    };
    const TEXT_CAP = SF.TEXT_CAP;
    const FIXED_MOST = 127;

    // Codes 128 to 159 are the Windows-1252 characters, as Excel reads them;
    // the five that code page leaves unassigned stay the C1 controls.
    const CP1252 = [0x20AC, 0x81, 0x201A, 0x192, 0x201E, 0x2026, 0x2020, 0x2021, 0x2C6, 0x2030, 0x160, 0x2039, 0x152, 0x8D, 0x17D, 0x8F,
      0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x2DC, 0x2122, 0x161, 0x203A, 0x153, 0x9D, 0x17E, 0x178];
    const FROM_1252 = new Map(CP1252.map((u, k) => [u, 128 + k]));

    function textValue(v) { return SV.toText(v); }

    // TEXT: a text that reads as typed numbers do is formatted as that number;
    // an empty cell is the number 0, as Excel shows it.
    function textFormat(args) {
      const v = one(args[0]);
      if (isErrVal(v)) return v;
      const c = one(args[1]);
      if (isErrVal(c)) return c;
      let value = v;
      if (v.type === 'string') {
        const r = SV.numeric(v.s);
        if (r) value = num(r.n);
      } else if (v.type === 'blank') {
        value = num(0);
      }
      const out = root.SheetNumFmt.format(value, textValue(c));
      if (out === null || out === undefined) return err('#NAME?', TEXT_MSG.notRead);
      return out.length > TEXT_CAP ? bad(TEXT_MSG.tooMuch) : SV.str(out);
    }

    // The pieces of TEXTJOIN, measured as they come so that a result past the
    // cap is never built; errors are still looked for after it.
    function joiner(delim, ignore) {
      const parts = [];
      let len = 0, n = 0, over = false;
      return {
        piece(t) {
          if (over || (ignore && t === '')) return;
          const add = (n > 0 ? delim.length : 0) + t.length;
          if (len + add > TEXT_CAP) { over = true; return; }
          if (n > 0 && delim !== '') parts.push(delim);
          parts.push(t);
          len += add; n++;
        },
        // k empty pieces in a row
        empties(k) {
          if (over || ignore || k <= 0) return;
          const seps = n > 0 ? k : k - 1;
          const add = seps * delim.length;
          if (len + add > TEXT_CAP) { over = true; return; }
          if (add > 0) parts.push(delim.repeat(seps));
          len += add; n += k;
        },
        get over() { return over; },
        text() { return parts.join(''); },
      };
    }

    function textJoin(args, ctx) {
      // An error as the delimiter is the result, as in Excel.
      const d = one(args[0]);
      if (isErrVal(d)) return d;
      const delim = textValue(d);
      const ig = one(args[1]);
      if (isErrVal(ig)) return ig;
      const j = joiner(delim, SV.toBool(ig));
      for (let k = 2; k < args.length; k++) {
        const a = args[k];
        if (isRange(a)) {
          let prev = -1, hit = null;
          // Only the positions that hold something are visited; the gaps
          // between them are empty pieces.
          visit(a, function (v, i) {
            ctx.tick();
            if (v.type === 'error') { hit = v; return true; }
            // Past the cap only an error can still change the result.
            if (j.over) return false;
            j.empties(i - prev - 1);
            prev = i;
            j.piece(v.type === 'blank' ? '' : textValue(v));
            return false;
          });
          if (hit) return hit;
          j.empties(a.length - prev - 1);
        } else {
          const v = a == null ? SV.BLANK : a;
          if (isErrVal(v)) return v;
          j.piece(textValue(v));
        }
      }
      return j.over ? bad(TEXT_MSG.tooLong) : SV.str(j.text());
    }

    function concatenate(args) {
      const parts = [];
      let len = 0;
      for (const a of args) {
        const v = one(a);
        if (isErrVal(v)) return v;
        const t = textValue(v);
        len += t.length;
        if (len > TEXT_CAP) return bad(TEXT_MSG.tooMuch);
        parts.push(t);
      }
      return SV.str(parts.join(''));
    }

    // The text of one argument, or its error.
    function textIn(a) {
      const v = one(a);
      return isErrVal(v) ? v : textValue(v);
    }

    const PLAIN_NUMBER = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$/;

    function numberValue(args) {
      const v = one(args[0]);
      if (isErrVal(v)) return v;
      if (v.type === 'number') return num(v.n);
      let dec = '.', group = ',';
      // A separator left out between commas is the default one.
      if (given(args, 1)) { dec = textIn(args[1]); if (typeof dec !== 'string') return dec; }
      if (given(args, 2)) { group = textIn(args[2]); if (typeof group !== 'string') return group; }
      let t = textValue(v).replace(/\s+/g, '');
      if (t === '') return num(0);
      if (group !== '') t = t.split(group).join('');
      if (dec !== '.' && dec !== '') t = t.split(dec).join('.');
      let percents = 0;
      while (t.endsWith('%')) { t = t.slice(0, -1); percents++; }
      if (!PLAIN_NUMBER.test(t)) return bad(TEXT_MSG.notNumber);
      let n = Number(t);
      for (let k = 0; k < percents; k++) n /= 100;
      return isFinite(n) ? num(n) : bad(TEXT_MSG.notNumber);
    }

    function groupThousands(int) { return int.replace(/\B(?=(\d{3})+(?!\d))/g, ','); }

    function fixed(args) {
      const x = numArg(args[0]);
      if (typeof x !== 'number') return x;
      let places = 2;
      if (args.length > 1) {
        const p = numArg(args[1]);
        if (typeof p !== 'number') return bad(TEXT_MSG.fixedPlaces);
        places = Math.trunc(p);
      }
      if (places > FIXED_MOST) return bad(TEXT_MSG.fixedMost);
      const noCommas = args.length > 2 && SV.toBool(one(args[2]));
      // Past 400 places to the left every double rounds to 0.
      const r = root.SheetNumFmt.parts(Math.abs(x), Math.max(places, -400));
      const zero = /^0*$/.test(r.int) && /^0*$/.test(r.frac);
      const text = (x < 0 && !zero ? '-' : '') + (noCommas ? r.int : groupThousands(r.int)) + (r.frac ? '.' + r.frac : '');
      return text.length > TEXT_CAP ? bad(TEXT_MSG.tooMuch) : SV.str(text);
    }

    add({
      // TEXT(value, format_text)
      TEXT: row(2, 2, textFormat, { each: true }),
      // TEXTJOIN(delimiter, ignore_empty, text1, ...)
      TEXTJOIN: row(3, Infinity, textJoin),
      // CONCATENATE(text1, ...)
      CONCATENATE: row(1, Infinity, concatenate),
      // CHAR(number)
      CHAR: row(1, 1, function (args) {
        const x = numArg(args[0]);
        if (typeof x !== 'number') return x;
        if (!(x >= 1 && x <= 255)) return bad(TEXT_MSG.charRange);
        const c = Math.floor(x);
        return SV.str(String.fromCharCode(c >= 128 && c < 160 ? CP1252[c - 128] : c));
      }, { each: true }),
      // CODE(text)
      CODE: row(1, 1, function (args) {
        const t = textIn(args[0]);
        if (typeof t !== 'string') return t;
        if (t === '') return bad(TEXT_MSG.codeNothing);
        const u = t.charCodeAt(0);
        return num(FROM_1252.has(u) ? FROM_1252.get(u) : u);
      }, { each: true }),
      // UNICHAR(number)
      UNICHAR: row(1, 1, function (args) {
        const x = numArg(args[0]);
        if (typeof x !== 'number') return x;
        if (!(x >= 1 && x <= 0x10FFFF)) return bad(TEXT_MSG.unicharRange);
        const c = Math.floor(x);
        // A lone surrogate has no character and no UTF-8 form, as Excel documents.
        if (c >= 0xD800 && c <= 0xDFFF) return err('#N/A', TEXT_MSG.unicharSurrogate);
        return SV.str(String.fromCodePoint(c));
      }),
      // UNICODE(text)
      UNICODE: row(1, 1, function (args) {
        const t = textIn(args[0]);
        if (typeof t !== 'string') return t;
        if (t === '') return bad(TEXT_MSG.unicodeNothing);
        return num(t.codePointAt(0));
      }),
      // CLEAN(text)
      CLEAN: row(1, 1, function (args) {
        const t = textIn(args[0]);
        if (typeof t !== 'string') return t;
        return SV.str(t.replace(/[\u0000-\u001F]+/g, ''));
      }, { each: true }),
      // NUMBERVALUE(text, [decimal_separator], [group_separator])
      NUMBERVALUE: row(1, 3, numberValue, { each: true }),
      // FIXED(number, [decimals], [no_commas])
      FIXED: row(1, 3, fixed),
    });
  }

  // ================================================ maths and sample statistics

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
      lcmFrom0: 'LCM wants numbers from 0',
      gcdBelow: 'GCD wants numbers below 2^53',
      lcmBelow: 'LCM wants numbers below 2^53',
      quotientZero: 'QUOTIENT by zero',
      mroundSign: 'MROUND wants the same sign',
      mroundOmitted: 'MROUND wants both of its arguments',
      mroundLogical: 'MROUND takes no TRUE or FALSE',
      randOrder: 'RANDBETWEEN: the bottom is above the top',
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
    function gcd2(a, b) {
      while (b) { const t = a % b; a = b; b = t; }
      return a;
    }

    // The numbers as SUM reads them (from ranges their number cells, the
    // first error cell the result), gathered into doubles: a million of them
    // are one buffer, not a million boxed array elements.
    function pooled(args) {
      let buf = new Float64Array(64), n = 0;
      const put = function (x) {
        if (n === buf.length) { const b = new Float64Array(n * 2); b.set(buf); buf = b; }
        buf[n++] = x;
      };
      for (let k = 0; k < args.length; k++) {
        const a = args[k];
        if (isRange(a)) {
          let hit = null;
          visit(a, function (v) {
            if (v.type === 'number') put(v.n);
            else if (v.type === 'error') { hit = v; return true; }
            return false;
          });
          if (hit) return hit;
        } else if (isErrVal(a)) {
          return a;
        } else if (a && a.type !== 'blank') {
          const x = SV.toNumber(a);
          if (Number.isNaN(x)) return bad(SF.MSG.notNumber);
          put(x);
        }
      }
      return buf.subarray(0, n);
    }
    function isList(xs) { return xs instanceof Float64Array; }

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
          const xs = pooled(args);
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
          const xs = pooled(args);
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
        ['FORECAST', 'FORECAST.LINEAR'], ['COVAR', 'COVARIANCE.P'], ['MODE', 'MODE.SNGL']]) MATHS[to] = MATHS[from];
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

  // ================================================ dynamic arrays

  const ARR_MSG = {
    sequenceSize: 'SEQUENCE wants at least one row and one column',
    randSize: 'RANDARRAY wants at least one row and one column',
    randOrder: 'RANDARRAY: the minimum is above the maximum',
    randWhole: 'RANDARRAY: no whole number between the minimum and the maximum',
    mmultShape: 'MMULT wants as many columns in the first block as rows in the second',
    mmultNumbers: 'MMULT works on numbers',
    mmultRange: 'the result is too large or not a number',
    blockPrefix: 'the block is larger than ',
    uniqueNothing: 'UNIQUE found nothing',
    sortArgs: 'SORT wants a number, or a row or column of numbers, for the column to sort by and the order',
    sortKey: 'SORT wants a column inside the block and an order of 1 or -1',
    sortbyPairs: 'SORTBY wants each list to sort by followed by its order',
    sortbyLine: 'SORTBY sorts by a column or a row',
    sortbyLength: 'SORTBY lists must be as long as the block',
    sortbyBoth: 'SORTBY cannot sort by both a column and a row',
    sortbyOrder: 'SORTBY wants an order of 1 or -1',
    filterShape: 'FILTER wants a column of conditions as tall as the block, or a row as wide',
    filterNothing: 'FILTER found nothing',
    notLambda: 'the last value must be a LAMBDA',
    oneResult: 'a LAMBDA called for each element must give one value',
    mapSize: 'MAP wants blocks of the same size',
    reduceNothing: 'REDUCE has nothing to reduce',
    makearraySize: 'MAKEARRAY wants at least one row and one column',
  };
  const gridArg = R.gridArg, spillIfOver = R.spillIfOver, block = R.block;

  function isLambda(v) { return !!v && v.type === 'lambda'; }
  function isErrOrBlank(v) { return isBlank(v) || v.type === 'error'; }

  // What a LAMBDA gave for one element, made one value.
  function oneResult(v) {
    if (!isRange(v)) return v == null ? SV.BLANK : v;
    if (v.length !== 1) return err('#CALC!', ARR_MSG.oneResult);
    const x = v.at(0);
    return x == null ? SV.BLANK : x;
  }
  // An element handed to a LAMBDA: an empty cell reads as 0, as a formula
  // reading that cell sees it.
  function element(v) { return isBlank(v) ? num(0) : v; }

  // Sort keys: a class per value (numbers, text, booleans, then errors and
  // blanks, which stay last in either direction) and what orders inside it,
  // worked out once per line instead of once per comparison.
  function sortKey(values, dir) {
    const n = values.length;
    const cls = new Uint8Array(n), nv = new Float64Array(n), sv = new Array(n);
    for (let i = 0; i < n; i++) {
      const v = values[i];
      if (isBlank(v)) cls[i] = 4;
      else if (v.type === 'error') cls[i] = 3;
      else if (v.type === 'string') { cls[i] = 1; sv[i] = v.s.toLowerCase(); }
      else if (v.type === 'boolean') { cls[i] = 2; nv[i] = v.b ? 1 : 0; }
      else if (v.type === 'number') nv[i] = v.n;
      else { cls[i] = 1; sv[i] = SV.toText(v).toLowerCase(); }
    }
    return { cls: cls, nv: nv, sv: sv, dir: dir };
  }
  // The stable order of n lines by the keys in turn.
  function sortedLines(n, keys) {
    const order = new Array(n);
    for (let i = 0; i < n; i++) order[i] = i;
    order.sort(function (a, b) {
      for (let k = 0; k < keys.length; k++) {
        const key = keys[k], ca = key.cls[a], cb = key.cls[b];
        if (ca >= 3 || cb >= 3) {
          if (ca === cb) continue;
          return ca < cb ? -1 : 1;
        }
        if (ca !== cb) return (ca < cb ? -1 : 1) * key.dir;
        let c;
        if (ca === 1) { const x = key.sv[a], y = key.sv[b]; c = x < y ? -1 : x > y ? 1 : 0; }
        else { const x = key.nv[a], y = key.nv[b]; c = x < y ? -1 : x > y ? 1 : 0; }
        if (c !== 0) return c * key.dir;
      }
      return a - b;
    });
    return order;
  }
  // The block with its lines (rows, or columns with byCol) in a new order.
  function reordered(ctx, g, order, byCol) {
    const rows = g.rows, cols = g.cols, cells = new Array(rows * cols);
    for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) {
      const v = byCol ? g.get(i, order[j]) : g.get(order[i], j);
      cells[i * cols + j] = v == null ? SV.BLANK : v;
    }
    return block(ctx, rows, cols, cells);
  }
  // The values of line `at` of the block, across the other direction.
  function lineValues(g, at, byCol) {
    const n = byCol ? g.rows : g.cols;
    const out = new Array(n);
    for (let i = 0; i < n; i++) out[i] = byCol ? g.get(i, at) : g.get(at, i);
    return out;
  }
  // The values across each line at position `at` (a key column of the lines).
  function keyValues(g, at, byCol) {
    const n = byCol ? g.cols : g.rows;
    const out = new Array(n);
    for (let i = 0; i < n; i++) out[i] = byCol ? g.get(at, i) : g.get(i, at);
    return out;
  }
  // A number or a single row or column of them, as values; null for a
  // block of more than one row and one column.
  function listOf(v) {
    if (!isRange(v)) return [v];
    if (v.rows > 1 && v.cols > 1) return null;
    const out = [];
    for (let i = 0; i < v.length; i++) { const x = v.at(i); out.push(x == null ? SV.BLANK : x); }
    return out;
  }
  // An order of 1 or -1, as a number (TRUE is 1); 0 for anything else.
  function orderOf(v) {
    if (!v || v.type === 'error' || v.type === 'string' || isBlank(v)) return 0;
    const n = SV.toNumber(v);
    return n === 1 || n === -1 ? n : 0;
  }
  // The key UNIQUE groups a line's value by, and GROUPBY its fields: case
  // folded, 0 and -0 one.
  function keyPart(v) {
    if (isBlank(v)) return 'e';
    switch (v.type) {
      case 'number': return 'n' + (v.n === 0 ? 0 : v.n);
      case 'boolean': return v.b ? 'b1' : 'b0';
      case 'string': return 's' + v.s.toLowerCase();
      case 'error': return 'x' + v.code;
      default: return 's' + SV.toText(v).toLowerCase();
    }
  }
  H.valueKey = keyPart;

  function sequence(args, ctx) {
    const got = R.nums(args);
    if (!Array.isArray(got)) return got;
    const rows = Math.trunc(got[0]);
    const cols = args.length > 1 ? Math.trunc(got[1]) : 1;
    const start = args.length > 2 ? got[2] : 1, step = args.length > 3 ? got[3] : 1;
    if (!(rows >= 1) || !(cols >= 1)) return err('#CALC!', ARR_MSG.sequenceSize);
    const over = spillIfOver(ctx, rows * cols);
    if (over) return over;
    const cells = new Array(rows * cols);
    for (let i = 0; i < cells.length; i++) cells[i] = num(start + i * step);
    return block(ctx, rows, cols, cells);
  }

  function randArray(args, ctx) {
    const defaults = [1, 1, 0, 1];
    const got = [];
    for (let i = 0; i < 4; i++) {
      if (args.length <= i) { got.push(defaults[i]); continue; }
      const n = numArg(args[i]);
      if (typeof n !== 'number') return n;
      got.push(n);
    }
    const whole = args.length > 4 && R.truthy(args[4]);
    const rows = Math.trunc(got[0]), cols = Math.trunc(got[1]), lo = got[2], hi = got[3];
    if (!(rows >= 1) || !(cols >= 1)) return err('#CALC!', ARR_MSG.randSize);
    if (lo > hi) return bad(ARR_MSG.randOrder);
    const over = spillIfOver(ctx, rows * cols);
    if (over) return over;
    const wlo = Math.ceil(lo), whi = Math.floor(hi);
    if (whole && wlo > whi) return bad(ARR_MSG.randWhole);
    const cells = new Array(rows * cols);
    for (let i = 0; i < cells.length; i++) {
      const u = Math.random();
      cells[i] = num(whole ? wlo + Math.floor(u * (whi - wlo + 1)) : lo + u * (hi - lo));
    }
    return block(ctx, rows, cols, cells);
  }

  function transpose(args, ctx) {
    const g = gridArg(args[0], ctx);
    const over = spillIfOver(ctx, g.rows * g.cols);
    if (over) return over;
    const rows = g.cols, cols = g.rows, cells = new Array(rows * cols);
    for (let i = 0; i < g.rows; i++) for (let j = 0; j < g.cols; j++) {
      const v = g.get(i, j);
      cells[j * cols + i] = v == null ? SV.BLANK : v;
    }
    return block(ctx, rows, cols, cells);
  }

  // The numbers of a block, NaN where a cell holds anything else.
  function numbersOf(g, ctx) {
    const out = new Float64Array(g.rows * g.cols);
    for (let i = 0; i < g.rows; i++) {
      ctx.tick();
      for (let j = 0; j < g.cols; j++) {
        const v = g.get(i, j);
        out[i * g.cols + j] = v && v.type === 'number' ? v.n : NaN;
      }
    }
    return out;
  }
  function mmult(args, ctx) {
    const a = gridArg(args[0], ctx), b = gridArg(args[1], ctx);
    if (a.cols !== b.rows) return bad(ARR_MSG.mmultShape);
    const over = spillIfOver(ctx, a.rows * b.cols);
    if (over) return over;
    const x = numbersOf(a, ctx), y = numbersOf(b, ctx);
    const n = a.cols, rows = a.rows, cols = b.cols, cells = new Array(rows * cols);
    const notNumber = function (g, i, j) {
      const v = g.get(i, j);
      return v && v.type === 'error' ? v : bad(ARR_MSG.mmultNumbers);
    };
    for (let i = 0; i < rows; i++) {
      ctx.tick();
      for (let j = 0; j < cols; j++) {
        let s = 0;
        for (let k = 0; k < n; k++) {
          const p = x[i * n + k];
          if (p !== p) return notNumber(a, i, k);
          const q = y[k * cols + j];
          if (q !== q) return notNumber(b, k, j);
          s += p * q;
        }
        // A product past the largest number is an error, not an infinity.
        cells[i * cols + j] = isFinite(s) ? num(s) : err('#NUM!', ARR_MSG.mmultRange);
      }
    }
    return block(ctx, rows, cols, cells);
  }

  function unique(args, ctx) {
    const byCol = args.length > 1 && R.truthy(args[1]);
    const once = args.length > 2 && R.truthy(args[2]);
    const g = gridArg(args[0], ctx);
    if (g.rows * g.cols > ctx.cap) {
      return err('#SPILL!', ARR_MSG.blockPrefix + String(ctx.cap).replace(/\B(?=(\d{3})+(?!\d))/g, ',') + ' cells');
    }
    const lines = byCol ? g.cols : g.rows, width = byCol ? g.rows : g.cols;
    const seen = new Map(), firsts = [];
    for (let l = 0; l < lines; l++) {
      if ((l & 1023) === 0) ctx.tick();
      let key;
      if (width === 1) {
        // One value per line: a number is its own key (the map takes 0 and
        // -0 for one), every other kind a text that starts with a letter.
        const v = byCol ? g.get(0, l) : g.get(l, 0);
        key = v && v.type === 'number' ? v.n : keyPart(v);
      }
      else {
        const parts = new Array(width);
        for (let i = 0; i < width; i++) parts[i] = keyPart(byCol ? g.get(i, l) : g.get(l, i));
        key = parts.join('\u0001');
      }
      const at = seen.get(key);
      if (at === undefined) { seen.set(key, firsts.length); firsts.push({ line: l, count: 1 }); }
      else firsts[at].count++;
    }
    const kept = [];
    for (const f of firsts) if (!once || f.count === 1) kept.push(f.line);
    if (!kept.length) return err('#CALC!', ARR_MSG.uniqueNothing);
    const rows = byCol ? g.rows : kept.length, cols = byCol ? kept.length : g.cols;
    const cells = new Array(rows * cols);
    for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) {
      const v = byCol ? g.get(i, kept[j]) : g.get(kept[i], j);
      cells[i * cols + j] = v == null ? SV.BLANK : v;
    }
    return block(ctx, rows, cols, cells);
  }

  function sort(args, ctx) {
    const byCol = args.length > 3 && R.truthy(args[3]);
    const indexes = args.length > 1 ? listOf(args[1]) : [num(1)];
    const orders = args.length > 2 ? listOf(args[2]) : [num(1)];
    if (!indexes || !orders) return bad(ARR_MSG.sortArgs);
    for (const v of indexes.concat(orders)) if (isErrVal(v)) return v;
    const g = gridArg(args[0], ctx);
    // The size is known before a cell is read: SORT(A:XFD) stops here.
    const over = spillIfOver(ctx, g.rows * g.cols);
    if (over) return over;
    const width = byCol ? g.rows : g.cols;
    const picked = [];
    for (let k = 0; k < indexes.length; k++) {
      const at = Math.trunc(SV.toNumber(indexes[k]));
      const dir = orderOf(orders[Math.min(k, orders.length - 1)]);
      if (!(at >= 1 && at <= width) || dir === 0) return bad(ARR_MSG.sortKey);
      picked.push([at - 1, dir]);
    }
    const keys = picked.map(function (p) { return sortKey(keyValues(g, p[0], byCol), p[1]); });
    return reordered(ctx, g, sortedLines(byCol ? g.cols : g.rows, keys), byCol);
  }

  function sortBy(args, ctx) {
    if (args.length > 3 && args.length % 2 === 0) return bad(ARR_MSG.sortbyPairs);
    const g = gridArg(args[0], ctx);
    const over = spillIfOver(ctx, g.rows * g.cols);
    if (over) return over;
    let byCol = null;
    const keys = [];
    for (let i = 1; i < args.length; i += 2) {
      if (isErrVal(args[i])) return args[i];
      const list = gridArg(args[i], ctx);
      if (list.rows > 1 && list.cols > 1) return bad(ARR_MSG.sortbyLine);
      let cols;
      if (list.rows === 1 && list.cols === 1) cols = g.cols === 1 && g.rows > 1;
      else cols = list.rows === 1;
      const len = cols ? list.cols : list.rows;
      if (len !== (cols ? g.cols : g.rows)) return bad(ARR_MSG.sortbyLength);
      if (byCol !== null && byCol !== cols) return bad(ARR_MSG.sortbyBoth);
      byCol = cols;
      let dir = 1;
      if (i + 1 < args.length) {
        const o = one(args[i + 1]);
        if (isErrVal(o)) return o;
        dir = orderOf(o);
        if (dir === 0) return bad(ARR_MSG.sortbyOrder);
      }
      const values = new Array(len);
      for (let k = 0; k < len; k++) values[k] = cols ? list.get(0, k) : list.get(k, 0);
      keys.push(sortKey(values, dir));
    }
    return reordered(ctx, g, sortedLines(byCol ? g.cols : g.rows, keys), byCol);
  }

  function filter(args, ctx) {
    const g = gridArg(args[0], ctx), inc = gridArg(args[1], ctx);
    let byCol;
    if (inc.cols === 1 && inc.rows === g.rows) byCol = false;
    else if (inc.rows === 1 && inc.cols === g.cols) byCol = true;
    else return bad(ARR_MSG.filterShape);
    const n = byCol ? inc.cols : inc.rows;
    const keep = [];
    for (let i = 0; i < n; i++) {
      if ((i & 1023) === 0) ctx.tick();
      const v = byCol ? inc.get(0, i) : inc.get(i, 0);
      if (v && v.type === 'error') return v;
      if (R.truthy(v)) keep.push(i);
    }
    if (!keep.length) {
      if (args.length < 3) return err('#CALC!', ARR_MSG.filterNothing);
      const e = args[2];
      return isRange(e) ? ctx.array(1, 1, [one(e)]) : e;
    }
    const rows = byCol ? g.rows : keep.length, cols = byCol ? keep.length : g.cols;
    // What is kept is counted before any of it is copied.
    const over = spillIfOver(ctx, rows * cols);
    if (over) return over;
    const cells = new Array(rows * cols);
    for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) {
      const v = byCol ? g.get(i, keep[j]) : g.get(keep[i], j);
      cells[i * cols + j] = v == null ? SV.BLANK : v;
    }
    return block(ctx, rows, cols, cells);
  }

  // -------- functions that call a LAMBDA

  function map(args, ctx) {
    const f = args[args.length - 1];
    if (!isLambda(f)) return bad(ARR_MSG.notLambda);
    const grids = [];
    for (let i = 0; i < args.length - 1; i++) grids.push(gridArg(args[i], ctx));
    const rows = grids[0].rows, cols = grids[0].cols;
    for (const g of grids) if (g.rows !== rows || g.cols !== cols) return bad(ARR_MSG.mapSize);
    if (f.params && f.params.length !== grids.length) {
      return bad('this LAMBDA wants ' + f.params.length + ' values, MAP gives it ' + grids.length);
    }
    const over = spillIfOver(ctx, rows * cols);
    if (over) return over;
    const cells = new Array(rows * cols);
    for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) {
      const vals = new Array(grids.length);
      for (let k = 0; k < grids.length; k++) vals[k] = element(grids[k].get(i, j));
      cells[i * cols + j] = oneResult(ctx.apply(f, vals));
    }
    return block(ctx, rows, cols, cells);
  }

  // REDUCE and SCAN: (initial, block, LAMBDA) or (block, LAMBDA). The block
  // is walked position by position, never copied.
  function folder(keepAll) {
    return function (args, ctx) {
      const f = args[args.length - 1];
      if (!isLambda(f)) return bad(ARR_MSG.notLambda);
      const g = gridArg(args[args.length - 2], ctx);
      const rows = g.rows, cols = g.cols, n = rows * cols;
      if (keepAll) {
        const over = spillIfOver(ctx, n);
        if (over) return over;
      }
      let acc, from = 0;
      if (args.length === 3) acc = isRange(args[0]) ? one(args[0]) : args[0];
      else {
        if (n === 0) return err('#CALC!', ARR_MSG.reduceNothing);
        acc = element(g.get(0, 0));
        from = 1;
      }
      const cells = keepAll ? new Array(n) : null;
      if (keepAll && from === 1) cells[0] = acc;
      for (let p = from; p < n; p++) {
        const i = Math.floor(p / cols), j = p - i * cols;
        acc = oneResult(ctx.apply(f, [acc, element(g.get(i, j))]));
        if (keepAll) cells[p] = acc;
        else if (acc.type === 'error') return acc;
      }
      return keepAll ? block(ctx, rows, cols, cells) : acc;
    };
  }

  // BYROW and BYCOL: one result per line, each line handed over whole.
  function byLine(cols) {
    return function (args, ctx) {
      const f = args[1];
      if (!isLambda(f)) return bad(ARR_MSG.notLambda);
      const g = gridArg(args[0], ctx);
      const lines = cols ? g.cols : g.rows, width = cols ? g.rows : g.cols;
      const over = spillIfOver(ctx, lines);
      if (over) return over;
      const out = new Array(lines);
      for (let l = 0; l < lines; l++) {
        const line = lineValues(g, l, cols);
        for (let k = 0; k < width; k++) if (line[k] == null) line[k] = SV.BLANK;
        out[l] = oneResult(ctx.apply(f, [cols ? ctx.array(width, 1, line) : ctx.array(1, width, line)]));
      }
      return cols ? block(ctx, 1, lines, out) : block(ctx, lines, 1, out);
    };
  }

  function makeArray(args, ctx) {
    const f = args[2];
    if (!isLambda(f)) return bad(ARR_MSG.notLambda);
    const got = R.nums(args, 0, 2);
    if (!Array.isArray(got)) return got;
    const rows = Math.trunc(got[0]), cols = Math.trunc(got[1]);
    if (!(rows >= 1) || !(cols >= 1)) return err('#CALC!', ARR_MSG.makearraySize);
    const over = spillIfOver(ctx, rows * cols);
    if (over) return over;
    const cells = new Array(rows * cols);
    for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) {
      cells[i * cols + j] = oneResult(ctx.apply(f, [num(i + 1), num(j + 1)]));
    }
    return block(ctx, rows, cols, cells);
  }

  add({
    // SEQUENCE(rows, [columns], [start], [step])
    SEQUENCE: row(1, 4, sequence),
    // RANDARRAY([rows], [columns], [min], [max], [whole_number])
    RANDARRAY: row(0, 5, randArray, { impure: true }),
    // TRANSPOSE(array)
    TRANSPOSE: row(1, 1, transpose),
    // MMULT(array1, array2)
    MMULT: row(2, 2, mmult),
    // UNIQUE(array, [by_col], [exactly_once])
    UNIQUE: row(1, 3, unique),
    // SORT(array, [sort_index], [sort_order], [by_col])
    SORT: row(1, 4, sort),
    // SORTBY(array, by_array1, [sort_order1], ...)
    SORTBY: row(2, Infinity, sortBy),
    // FILTER(array, include, [if_empty])
    FILTER: row(2, 3, filter),
    // MAP(array1, ..., lambda)
    MAP: row(2, Infinity, map),
    // REDUCE([initial_value], array, lambda)
    REDUCE: row(2, 3, folder(false)),
    // SCAN([initial_value], array, lambda)
    SCAN: row(2, 3, folder(true)),
    // BYROW(array, lambda)
    BYROW: row(2, 2, byLine(false)),
    // BYCOL(array, lambda)
    BYCOL: row(2, 2, byLine(true)),
    // MAKEARRAY(rows, columns, lambda)
    MAKEARRAY: row(3, 3, makeArray),
  });


  // ================================================ loans and cash flows

  // Its own block, so that its names stay its own.
  {
    const LOAN_MSG = {
      noAnswer: ' has no answer for these numbers',
      npvRate: 'NPV at a rate of -100%',
      irrSigns: 'IRR needs a positive and a negative cash flow',
      irrStuck: 'IRR did not converge',
      fvRate: 'FV at a rate of -100%',
      slnLife: 'SLN over a life of 0',
    };

    // Future value of an annuity: pv now, pmt each period, t 1 when paid at
    // the start of the period.
    function futureValue(r, n, pmt, pv, t) {
      if (r === 0) return -(pv + pmt * n);
      const g = Math.pow(1 + r, n);
      return -(pv * g + pmt * (1 + r * t) * (g - 1) / r);
    }
    function payment(r, n, pv, fv, t) {
      if (r === 0) return -(pv + fv) / n;
      const g = Math.pow(1 + r, n);
      return -(r * (fv + pv * g)) / ((1 + r * t) * (g - 1));
    }
    function presentValue(r, n, pmt, fv, t) {
      if (r === 0) return -(fv + pmt * n);
      const g = Math.pow(1 + r, n);
      return -(fv + pmt * (1 + r * t) * (g - 1) / r) / g;
    }
    function periods(r, pmt, pv, fv, t) {
      if (r === 0) return pmt === 0 ? NaN : -(pv + fv) / pmt;
      const k = pmt * (1 + r * t);
      const q = (k - fv * r) / (k + pv * r);
      return q > 0 ? Math.log(q) / Math.log(1 + r) : NaN;
    }
    // A period from 1 up to the one after the last, a fraction of one
    // included, as Excel takes it.
    function inTerm(per, n) { return per >= 1 && per < n + 1; }
    function interestPart(r, per, n, pv, fv, t) {
      if (!inTerm(per, n)) return NaN;
      const pmt = payment(r, n, pv, fv, t);
      if (t === 1) return per === 1 ? 0 : (futureValue(r, per - 2, pmt, pv, 1) - pmt) * r;
      return futureValue(r, per - 1, pmt, pv, 0) * r;
    }
    function principalPart(r, per, n, pv, fv, t) {
      if (!inTerm(per, n)) return NaN;
      return payment(r, n, pv, fv, t) - interestPart(r, per, n, pv, fv, t);
    }
    // Any type other than 0 counts as 1; an absent one is 0.
    function typeAt(x, i) { return i < x.length && x[i] !== 0 ? 1 : 0; }
    function at(x, i) { return i < x.length ? x[i] : 0; }

    // Newton from the guess, then bisection over [-0.9999, 10]: the root of
    // f, or null. A Newton step that barely moves is taken as the root only
    // when f there is also within 1e-9 of `sizeAt` there, the size of the
    // flows: where the slope is huge a tiny step says nothing about the
    // residual. The size counts the flows as they stand at that rate, since
    // over many periods they grow far past their face values.
    function rootOf(f, guess, sizeAt, ctx) {
      let x = guess;
      for (let step = 0; step < 60; step++) {
        ctx.tick();
        const y = f(x);
        const h = 1e-7 * Math.max(1, Math.abs(x));
        const d = (f(x + h) - y) / h;
        if (!isFinite(y) || !isFinite(d) || d === 0) break;
        const next = x - y / d;
        if (Math.abs(next - x) < 1e-12) {
          if (Math.abs(f(next)) <= 1e-9 * sizeAt(next)) return next;
          break;
        }
        x = next <= -1 ? -0.999999 : next;
      }
      let lo = -0.9999, hi = 10;
      let flo = f(lo);
      let fhi = f(hi);
      // Over hundreds of periods (1 + hi)^n overflows: bring the top end
      // down until the flows there are finite again.
      for (let i = 0; i < 60 && !isFinite(fhi) && hi > 1e-6; i++) { hi /= 2; fhi = f(hi); }
      if (!isFinite(flo) || !isFinite(fhi) || flo * fhi > 0) return null;
      for (let i = 0; i < 200; i++) {
        ctx.tick();
        const mid = (lo + hi) / 2;
        // Past here the halves are the ends themselves.
        if (mid === lo || mid === hi) break;
        const fm = f(mid);
        if (flo * fm <= 0) hi = mid; else { lo = mid; flo = fm; }
      }
      return (lo + hi) / 2;
    }

    // A one-formula function: every argument a number, the first error the
    // result, and no answer when the formula has none.
    function loan(name, min, max, formula) {
      return row(min, max, function (args, ctx) {
        const x = R.nums(args);
        if (!Array.isArray(x)) return x;
        const v = formula(x, ctx);
        if (typeof v !== 'number') return v;
        return isFinite(v) ? num(v) : R.numErr(name + LOAN_MSG.noAnswer);
      });
    }

    // The sum of flow i / (1 + r)^i, i from 0, by Horner's rule.
    function discounted(flows, r) {
      const d = 1 / (1 + r);
      let acc = 0;
      for (let i = flows.length - 1; i >= 0; i--) acc = acc * d + flows[i];
      return acc;
    }
    // The largest flow, as it stands and discounted at r.
    function largestAt(flows, r) {
      let m = 0, d = 1;
      for (const v of flows) { m = Math.max(m, Math.abs(v), Math.abs(v) * d); d /= 1 + r; }
      return m;
    }

    add({
      // PMT(rate, nper, pv, [fv], [type])
      PMT: loan('PMT', 3, 5, (x) => (x[1] === 0 ? NaN : payment(x[0], x[1], x[2], at(x, 3), typeAt(x, 4)))),
      // FV(rate, nper, pmt, [pv], [type])
      FV: loan('FV', 3, 5, (x) => (x[0] === -1 ? err('#DIV/0!', LOAN_MSG.fvRate)
        : futureValue(x[0], x[1], x[2], at(x, 3), typeAt(x, 4)))),
      // PV(rate, nper, pmt, [fv], [type])
      PV: loan('PV', 3, 5, (x) => presentValue(x[0], x[1], x[2], at(x, 3), typeAt(x, 4))),
      // NPER(rate, pmt, pv, [fv], [type])
      NPER: loan('NPER', 3, 5, (x) => periods(x[0], x[1], x[2], at(x, 3), typeAt(x, 4))),
      // IPMT(rate, per, nper, pv, [fv], [type])
      IPMT: loan('IPMT', 4, 6, (x) => interestPart(x[0], x[1], x[2], x[3], at(x, 4), typeAt(x, 5))),
      // PPMT(rate, per, nper, pv, [fv], [type])
      PPMT: loan('PPMT', 4, 6, (x) => principalPart(x[0], x[1], x[2], x[3], at(x, 4), typeAt(x, 5))),
      // RATE(nper, pmt, pv, [fv], [type], [guess])
      RATE: loan('RATE', 3, 6, function (x, ctx) {
        const n = x[0], pmt = x[1], pv = x[2], fv = at(x, 3), t = typeAt(x, 4);
        const guess = x.length < 6 ? 0.1 : x[5];
        const f = (r) => (r === 0 ? pv + pmt * n + fv
          : pv * Math.pow(1 + r, n) + pmt * (1 + r * t) * (Math.pow(1 + r, n) - 1) / r + fv);
        const face = Math.abs(pv) + Math.abs(fv) + Math.abs(n * pmt);
        const sizeAt = (r) => {
          if (r === 0) return face;
          const g = Math.pow(1 + r, n);
          return Math.max(face, Math.abs(pv * g) + Math.abs(pmt * (1 + r * t) * (g - 1) / r) + Math.abs(fv));
        };
        const r = rootOf(f, guess, sizeAt, ctx);
        return r === null ? NaN : r;
      }),
      // NPV(rate, value1, [value2], ...): a cell written as a value is a
      // list of one cell, as for SUM, so its text is skipped.
      NPV: row(2, Infinity, function (args) {
        const rate = numArg(args[0]);
        if (typeof rate !== 'number') return rate;
        const values = R.pool(args.slice(1));
        if (!Array.isArray(values)) return values;
        if (rate === -1) return err('#DIV/0!', LOAN_MSG.npvRate);
        let sum = 0;
        for (let i = 0; i < values.length; i++) sum += values[i] / Math.pow(1 + rate, i + 1);
        return num(sum);
      }, { lists: true }),
      // IRR(values, [guess])
      IRR: row(1, 2, function (args, ctx) {
        const flows = R.pool([args[0]]);
        if (!Array.isArray(flows)) return flows;
        let guess = 0.1;
        if (given(args, 1)) {
          guess = numArg(args[1]);
          if (typeof guess !== 'number') return guess;
        }
        if (!flows.some((v) => v > 0) || !flows.some((v) => v < 0)) return R.numErr(LOAN_MSG.irrSigns);
        const r = rootOf((x) => discounted(flows, x), guess, (x) => largestAt(flows, x), ctx);
        return r === null ? R.numErr(LOAN_MSG.irrStuck) : num(r);
      }),
      // SLN(cost, salvage, life)
      SLN: loan('SLN', 3, 3, (x) => (x[2] === 0 ? err('#DIV/0!', LOAN_MSG.slnLife) : (x[0] - x[1]) / x[2])),
    });
  }


})(typeof globalThis !== 'undefined' ? globalThis : this);
