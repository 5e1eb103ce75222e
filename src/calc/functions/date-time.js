'use strict';
// Date and time functions: the date core (day counts, year fractions,
// month steps) that the financial functions read too, and EDATE to
// WORKDAY, HOUR to TIME, WEEKDAY, WEEKNUM, DATEVALUE, DAYS360, YEARFRAC.
// Publishes no global of its own: the rows join SheetFunctions.FUNCTIONS.
// Reads the globals SheetFunctions, SheetValues.
(function (root) {
  const SF = root.SheetFunctions;
  const SV = root.SheetValues;
  const H = SF.helpers;
  const R = SF.read;
  const { one, numArg, bad, isErrVal } = R;
  const isRange = H.isRange;
  const add = SF.add;
  const { num, row, isBlank, visit } = SF.make;

  // ================================================ dates and times

  // The one date core: a day is Excel's 1900 serial, taken apart and put
  // together by the arithmetic of SheetValues, with no Date object on the way.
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
  const MONTH_LENGTHS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

  function isLeap(y) { return (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0; }
  function monthLength(y, m) { return m === 2 && isLeap(y) ? 29 : MONTH_LENGTHS[m - 1]; }
  const dayNumber = (y, m, d) => SV.dayOf(y, m, d);
  // Year, month (1-12) and day of a whole serial.
  const civil = (n) => SV.civilOf(n);
  function yearOf(n) { return civil(n).y; }
  function monthOf(n) { return civil(n).m; }
  function dayOfMonth(n) { return civil(n).d; }
  const weekdayOf = (n) => SV.weekdayOf(n);
  const inCalendar = (n) => SV.inCalendar(n);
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
    // Excel's calendar has a 29 February 1900, its serial 60.
    const last = y === 1900 && mo === 2 ? 29 : monthLength(y, mo);
    if (mo < 1 || mo > 12 || d < 1 || d > last) return NaN;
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
      // A day before 1900 or after 9999 is no date Excel reads.
      return d >= 1 && inCalendar(d) ? R.dateNum(d) : bad(DATE_MSG.notDate);
    }),
  });

  // ================================================ DAYS360, YEARFRAC and TIMEVALUE

  // The day counts and year fractions of the date core, the one
  // implementation the financial family reads too.
  const dates = H.dates;
  const EXTRA_DATE_MSG = {
    yearfracBasis: 'YEARFRAC: the basis is 0 to 4',
    timevalueText: 'TIMEVALUE wants text',
    notTime: 'that is not a time',
  };

  add({
    // DAYS360(start_date, end_date, [method])
    DAYS360: row(2, 3, function (args) {
      const a = dates.dateOf(args[0]);
      if (typeof a !== 'number') return a;
      const b = dates.dateOf(args[1]);
      if (typeof b !== 'number') return b;
      return num(dates.days360(a, b, args.length > 2 && R.truthy(args[2])));
    }),
    // YEARFRAC(start_date, end_date, [basis])
    YEARFRAC: row(2, 3, function (args) {
      let a = dates.dateOf(args[0]);
      if (typeof a !== 'number') return a;
      let b = dates.dateOf(args[1]);
      if (typeof b !== 'number') return b;
      let basis = 0;
      if (args.length > 2) {
        basis = R.intArg(args[2]);
        if (typeof basis !== 'number') return basis;
      }
      if (!(basis >= 0 && basis <= 4)) return R.numErr(EXTRA_DATE_MSG.yearfracBasis);
      if (a > b) { const t = a; a = b; b = t; }
      return num(dates.yearFrac(a, b, basis));
    }),
    // TIMEVALUE(time_text)
    TIMEVALUE: row(1, 1, function (args) {
      const x = R.one(args[0]);
      if (R.isErrVal(x)) return x;
      if (x.type !== 'string') return R.bad(EXTRA_DATE_MSG.timevalueText);
      const t = dates.readTime(x.s);
      if (Number.isNaN(t)) return R.bad(EXTRA_DATE_MSG.notTime);
      const v = num(t);
      v.format = { kind: 'time' };
      return v;
    }),
  });

})(typeof globalThis !== 'undefined' ? globalThis : this);
