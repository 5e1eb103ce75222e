'use strict';
// The financial module of the function library: securities and their
// coupon schedule, loans, cash flows.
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

  // ================================================ coupons

})(typeof globalThis !== 'undefined' ? globalThis : this);
