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

  // ================================================ text

  // ================================================ database

})(typeof globalThis !== 'undefined' ? globalThis : this);
