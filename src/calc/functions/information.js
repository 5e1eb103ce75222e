'use strict';
// Information functions: ISERR, ISLOGICAL, ISNONTEXT, ISEVEN, ISODD, N,
// ERROR.TYPE, and what a formula can ask about cells and the workbook
// (CELL, INFO, SHEET, ISREF, ISFORMULA...).
// Publishes no global of its own: the rows join SheetFunctions.FUNCTIONS.
// Reads the globals SheetFunctions, SheetValues.
(function (root) {
  const SF = root.SheetFunctions;
  const SV = root.SheetValues;
  const H = SF.helpers;
  const R = SF.read;
  const { one, numArg, bad, isErrVal } = R;
  const isRange = H.isRange;
  const cellFor = H.cellFor;
  const add = SF.add;
  const { err, num, bool, row } = SF.make;

  // ================================================ error tests, parity and N

  const IFS_MSG = {
    notError: 'not an error',
  };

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
    // N(value)
    N: row(1, 1, function (args) {
      const v = one(args[0]);
      if (isErrVal(v)) return v;
      if (v.type === 'number') return v;
      if (v.type === 'boolean') return num(v.b ? 1 : 0);
      return num(0);
    }, { each: true }),
    // ERROR.TYPE(error_val)
    'ERROR.TYPE': row(1, 1, function (args) {
      const a = args[0];
      const v = isRange(a) && a.length === 1 ? cellFor(a, 0) : a;
      const n = isErrVal(v) ? ERROR_NUMBERS[v.code] : undefined;
      return n === undefined ? err('#N/A', IFS_MSG.notError) : num(n);
    }),
  });

  // ================================================ cell and workbook information

  // The section's own names stay inside it.
  {
    const INFO_MSG = {
      refWanted: 'a reference was wanted',
      cellUnknown: 'CELL does not know ',
    };
    const INFO_TYPES = {
      recalc: 'Automatic',
      release: '16.0',
      system: 'pcdos',
      osversion: 'Windows (32-bit) NT 10.00',
      origin: '$A:$A$1',
      directory: '',
    };

    function columnLetters(c) {
      let s = '';
      for (let n = c + 1; n > 0; n = Math.floor((n - 1) / 26)) s = String.fromCharCode(65 + (n - 1) % 26) + s;
      return s;
    }
    // A located reference on a sheet, or the error to answer.
    function isBlankValue(v) { return !v || v.type === 'blank'; }
    function located(ctx, i, args) {
      const v = place(ctx, i, args);
      if (v && v.type === 'error') return v;
      if (!H.isRange(v) || v.isArray || !v.store) return R.bad(INFO_MSG.refWanted);
      return v;
    }
    // What an argument points at. One that arrived as a range is used as it
    // came (an OFFSET or INDIRECT there was evaluated as a place, which makes
    // no cycle); anything else is located from the formula.
    function place(ctx, i, args) {
      const v = args[i];
      return H.isRange(v) && !v.isArray && v.store ? v : ctx.locate(i);
    }
    function sheetNumber(ctx, id) { return num(ctx.sheets().indexOf(id) + 1); }

    function cell(args, ctx) {
      const t = R.one(args[0]);
      if (t.type === 'error') return t;
      const type = R.textOf(t).toLowerCase();
      let c, r, value;
      if (R.given(args, 1)) {
        const ref = located(ctx, 1, args);
        if (ref.type === 'error') return ref;
        c = ref.c1; r = ref.r1;
        value = ref.store.value(c, r);
      } else {
        if (!ctx.here) return R.NA();
        c = ctx.here.col; r = ctx.here.row;
        value = R.one(null);
      }
      switch (type) {
        case 'address': return SV.str('$' + columnLetters(c) + '$' + (r + 1));
        case 'col': return num(c + 1);
        case 'row': return num(r + 1);
        case 'contents': return value;
        case 'type': return SV.str(isBlankValue(value) ? 'b' : value.type === 'string' ? 'l' : 'v');
        case 'filename': case 'prefix': return SV.str('');
        case 'protect': return num(1);
        case 'format': return SV.str('G');
        case 'color': case 'parentheses': return num(0);
        case 'width': return num(8);
        default: return R.bad(INFO_MSG.cellUnknown + type);
      }
    }

    // SHEET: a reference gives its sheet's number, whatever its cell holds;
    // a text that is not a reference names a sheet.
    function sheet(args, ctx) {
      if (!R.given(args, 0)) return sheetNumber(ctx, ctx.home);
      const loc = place(ctx, 0, args);
      if (H.isRange(loc) && !loc.isArray && loc.store) return sheetNumber(ctx, loc.sheet);
      const v = R.one(args[0]);
      if (v.type === 'string') {
        const id = ctx.sheetId(v.s);
        return id === null ? R.NA() : sheetNumber(ctx, id);
      }
      if (v.type === 'error') return v;
      return loc && loc.type === 'error' ? loc : R.bad(INFO_MSG.refWanted);
    }

    // Reference arguments arrive as places: a reference written there as a
    // one-cell range, what OFFSET or INDIRECT reach as the range itself.
    const REFS = { refs: true, places: true, lists: true };
    add({
      // TYPE(value)
      TYPE: row(1, 1, function (args) {
        const v = args[0];
        if (H.isRange(v) && v.length > 1) return num(64);
        const x = R.one(v);
        return num(x.type === 'error' ? 16 : x.type === 'string' ? 2 : x.type === 'boolean' ? 4 : 1);
      }),
      // ISREF(value)
      ISREF: row(1, 1, function (args, ctx) {
        const v = place(ctx, 0, args);
        return SV.bool(H.isRange(v) && !v.isArray && !!v.store);
      }, REFS),
      // ISFORMULA(reference)
      ISFORMULA: row(1, 1, function (args, ctx) {
        const ref = located(ctx, 0, args);
        if (ref.type === 'error') return ref;
        return SV.bool(ref.store.src(ref.c1, ref.r1).charAt(0) === '=');
      }, REFS),
      // FORMULATEXT(reference)
      FORMULATEXT: row(1, 1, function (args, ctx) {
        const ref = located(ctx, 0, args);
        if (ref.type === 'error') return ref;
        const src = ref.store.src(ref.c1, ref.r1);
        return src.charAt(0) === '=' ? SV.str(src) : R.NA();
      }, REFS),
      // AREAS(reference)
      AREAS: row(1, 1, function (args, ctx) {
        const ref = located(ctx, 0, args);
        return ref.type === 'error' ? ref : num(1);
      }, REFS),
      // SHEET([value])
      SHEET: row(0, 1, sheet, REFS),
      // SHEETS([reference])
      SHEETS: row(0, 1, function (args, ctx) {
        return num(R.given(args, 0) ? 1 : ctx.sheets().length);
      }, REFS),
      // ISOMITTED(argument)
      ISOMITTED: row(1, 1, function (args) { return SV.bool(!!args[0] && !!args[0].omitted); }),
      // CELL(info_type, [reference])
      CELL: row(1, 2, cell, REFS),
      // INFO(type_text)
      INFO: row(1, 1, function (args, ctx) {
        const t = R.one(args[0]);
        if (t.type === 'error') return t;
        const type = R.textOf(t).toLowerCase();
        if (type === 'numfile') return num(ctx.sheets().length);
        return Object.prototype.hasOwnProperty.call(INFO_TYPES, type) ? SV.str(INFO_TYPES[type]) : R.NA();
      }),
    });
  }

})(typeof globalThis !== 'undefined' ? globalThis : this);
