'use strict';
// How many columns and rows the grid allocates for a sheet: the used range
// plus headroom, grown in blocks. Pure functions of the present state, so
// the extent shrinks again without any code for shrinking.
// Reads no other module's global.
(function (root) {
  const DEFAULTS = Object.freeze({
    headroomCols: 10, // columns beyond the claimed extent
    headroomRows: 20, // rows beyond the claimed extent
    blockCols: 5, // columns are allocated in multiples of this
    blockRows: 10, // rows are allocated in multiples of this
    floorCols: 12, // never fewer claimed columns than this
    floorRows: 24, // never fewer claimed rows than this
  });

  function count(v) { return typeof v === 'number' && isFinite(v) ? v : 0; }

  function setting(opts, name) {
    const v = opts[name];
    return typeof v === 'number' && isFinite(v) && v >= 0 ? v : DEFAULTS[name];
  }

  function roundUp(n, block) { return block > 0 ? Math.ceil(n / block) * block : n; }

  function plan(used, opts) {
    opts = opts || {};
    used = used || {};
    const reach = opts.reach || {};
    const view = opts.view || {};
    const reachC = typeof reach.c === 'number' && isFinite(reach.c) ? reach.c : -1;
    const reachR = typeof reach.r === 'number' && isFinite(reach.r) ? reach.r : -1;
    const cols = Math.max(count(used.cols), reachC + 1, count(view.cols), setting(opts, 'floorCols'));
    const rows = Math.max(count(used.rows), reachR + 1, count(view.rows), setting(opts, 'floorRows'));
    return {
      cols: roundUp(cols + setting(opts, 'headroomCols'), setting(opts, 'blockCols')),
      rows: roundUp(rows + setting(opts, 'headroomRows'), setting(opts, 'blockRows')),
    };
  }

  function differs(a, b) {
    if (!a || !b) return true;
    return a.cols !== b.cols || a.rows !== b.rows;
  }

  function endOfSheet(used) {
    used = used || {};
    return { c: Math.max(0, count(used.cols) - 1), r: Math.max(0, count(used.rows) - 1) };
  }

  const SheetExtent = { DEFAULTS: DEFAULTS, plan: plan, differs: differs, endOfSheet: endOfSheet };

  root.SheetExtent = SheetExtent;
  if (typeof module === 'object' && module.exports) module.exports = SheetExtent;
})(typeof globalThis !== 'undefined' ? globalThis : this);
