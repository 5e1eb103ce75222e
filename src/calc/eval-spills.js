'use strict';
// Results that spill: a block a formula gives is placed into the cells
// beside and below it, a single value clears the block it had, and the
// readers of cells a block grew into or left are followed up.
// Reads the globals SheetEvalValues.
(function (root) {
  const X = root.SheetEvalValues || (typeof require === 'function' ? require('./eval-values.js') : null);
  const { MSG, SPILL_CAP, V, blankValue, cacheDropStore, errorOf, idSheet, intersect, isRangeLike,
    materialize } = X;

  // Methods of the engine, put on its prototype by `install`.
  const E = {};

  // --------------------------------------------------------------- spills

  E.settle = function (k, at, store, value) {
    const g = this.graph;
    const c = at.col, r = at.row;
    const isBlock = isRangeLike(value) && (value.isArray || value.length > 1);
    if (!isBlock) {
      if (isRangeLike(value)) value = value.at(0) || blankValue();
      // Most sheets spill nothing: skip the lookups then.
      const storeSpills = !store.spills || store.spills.size !== 0;
      if (storeSpills && store.spillRect && store.spillRect(c, r)) {
        cacheDropStore(store);
        this.followSpill(k, store.clearSpill(c, r), true);
      }
      else if (g.spillRect.size !== 0 || g.spillWatch.size !== 0) g.dropSpill(k);
      return value;
    }
    if (store.isLegacy && store.isLegacy(c, r)) {
      // A legacy formula shows one value: the cell in line with it, or the
      // first value of a computed block, as Excel shows them.
      if (!value.isArray) return intersect(value, c, r);
      const first = value.cells[0];
      return first == null ? blankValue() : first;
    }
    if (typeof store.putSpill !== 'function') return errorOf('#VALUE!', MSG.notValue);
    const sheet = at.sheet;
    cacheDropStore(store);
    if (!value.isArray && value.length > SPILL_CAP) {
      const gone = store.spillRect(c, r) ? store.clearSpill(c, r) : null;
      g.watchSpill(k, { sheet: sheet, c1: c, r1: r, c2: c + value.cols - 1, r2: r + value.rows - 1 });
      this.followSpill(k, gone, false);
      return errorOf('#SPILL!', MSG.tooBigSpill);
    }
    let cells;
    if (value.isArray) cells = value.cells;
    else cells = materialize(value).cells;
    const res = store.putSpill(c, r, value.rows, value.cols, cells, SPILL_CAP);
    if (res.error) {
      const w = res.want;
      g.watchSpill(k, { sheet: sheet, c1: w.c1, r1: w.r1, c2: w.c2, r2: w.r2 });
      this.followSpill(k, res.changed, false);
      return errorOf('#SPILL!', res.error);
    }
    const rc = res.rect;
    g.setSpill(k, { sheet: sheet, c1: rc.c1, r1: rc.r1, c2: rc.c2, r2: rc.r2 });
    this.followSpill(k, res.changed, false);
    const first = cells[0];
    return !first || first.type === 'blank' ? V().num(0) : first;
  };

  E.followSpill = function (k, keys, gone) {
    if (gone) this.graph.dropSpill(k);
    if (!keys) return;
    const sheet = idSheet(k);
    const g = this.graph;
    for (const sk of keys) {
      const i = sk.indexOf(':');
      const c = Number(sk.slice(0, i)), r = Number(sk.slice(i + 1));
      const readers = g.dependentsOf(sheet, c, r);
      for (const d of readers) if (d !== k) this.spillFollow.add(d);
    }
  };

  const SheetEvalSpills = { install: function (proto) { Object.assign(proto, E); } };
  root.SheetEvalSpills = SheetEvalSpills;
  if (typeof module === 'object' && module.exports) module.exports = SheetEvalSpills;
})(typeof globalThis !== 'undefined' ? globalThis : this);
