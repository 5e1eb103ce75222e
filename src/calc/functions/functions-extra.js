'use strict';
// A family module of the function library: dates beside the date core,
// text, text splitting and regular expressions, database functions.
// Each family is one section with one table and one `add`.
// Publishes no global of its own: the rows join SheetFunctions.FUNCTIONS.
// Reads the globals SheetFunctions, SheetValues.
(function (root) {
  const SF = root.SheetFunctions;
  const SV = root.SheetValues;
  const H = SF.helpers;
  const R = SF.read;
  const add = SF.add;

  function err(code, message) { return SV.err(code, message); }
  function num(n) { return SV.num(n); }
  function row(min, max, run, flags) {
    const e = { min: min, max: max, run: run };
    if (flags) for (const k of Object.keys(flags)) e[k] = flags[k];
    return e;
  }

  // ================================================ dates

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

  // ================================================ text

  // ================================================ database

})(typeof globalThis !== 'undefined' ? globalThis : this);
