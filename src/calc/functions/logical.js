'use strict';
// Logical functions beside the engine's own IF, AND and OR: IFS, SWITCH,
// IFNA, TRUE and FALSE.
// Publishes no global of its own: the rows join SheetFunctions.FUNCTIONS.
// Reads the globals SheetFunctions, SheetValues.
(function (root) {
  const SF = root.SheetFunctions;
  const SV = root.SheetValues;
  const R = SF.read;
  const { one, bad, isErrVal } = R;
  const add = SF.add;
  const { err, bool, row, isBlank } = SF.make;

  // ================================================ logic

  const IFS_MSG = {
    ifsTruth: 'IFS wants TRUE or FALSE conditions',
    ifsPairs: 'IFS wants pairs of condition and value',
    noTrue: 'no condition is true',
    noValueMatches: 'no value matches',
  };

  add({
    // IFS(condition1, value1, ...)
    IFS: row(2, Infinity, function (args) {
      if (args.length % 2 === 1) return bad(IFS_MSG.ifsPairs);
      for (let i = 0; i < args.length; i += 2) {
        const c = one(args[i]);
        if (isErrVal(c)) return c;
        // A condition of text that is not TRUE or FALSE is not a truth value.
        if (c && c.type === 'string' && !/^\s*(TRUE|FALSE)\s*$/i.test(c.s)) return bad(IFS_MSG.ifsTruth);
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
    // TRUE()
    TRUE: row(0, 0, function () { return bool(true); }),
    // FALSE()
    FALSE: row(0, 0, function () { return bool(false); }),
  });

})(typeof globalThis !== 'undefined' ? globalThis : this);
