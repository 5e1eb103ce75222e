'use strict';
// Operation plans applied as one undo step, and what a step carries besides
// cells put back on Undo and Redo: a sheet's objects, fields of its keep, the
// kept Excel package and its merged ranges. install(app) publishes applyPlan,
// followPins, putOpaque and putMeta on the app and sets putMeta as the grid's
// onMeta hook.
// Reads the globals SheetObjects.
(function (root) {
  const copy = (v) => (v == null ? null : JSON.parse(JSON.stringify(v)));
  const list = (v) => (Array.isArray(v) ? v : []);

  // Keep fields whose change on the sheet on screen shows only after the
  // filters and hidden lines are applied again.
  const HIDING = new Set(['autofilter', 'hiddenRows', 'hiddenCols']);
  const LOOKS = new Set(['colStyles', 'rowStyles']);

  // The sheet entry a follow names: an entry, an id, a name, or null for the active sheet.
  function sheetOf(book, active, which) {
    if (which == null) return active;
    if (typeof which === 'object') return which;
    if (typeof book.get === 'function' && book.get(which)) return book.get(which);
    const id = typeof book.idFor === 'function' ? book.idFor(which) : null;
    return id == null ? null : book.get(id);
  }

  // Whether writing `plan` would change any cell's text or style.
  function changes(cells, plan) {
    for (const w of list(plan.writes)) if (cells.src(w.c, w.r) !== (w.text == null ? '' : String(w.text))) return true;
    for (const s of list(plan.styles)) {
      if (JSON.stringify(cells.style(s.c, s.r) || null) !== JSON.stringify(s.style || null)) return true;
    }
    return false;
  }

  // Writes split into runs of consecutive rows of one column, which the
  // engine takes as rectangles; short runs go together at the end.
  const RUN = 64;
  function columnRuns(writes) {
    if (writes.length < RUN) return [writes];
    const byCol = new Map();
    for (const w of writes) {
      let l = byCol.get(w.c);
      if (!l) byCol.set(w.c, (l = []));
      l.push(w);
    }
    const runs = [], rest = [];
    for (const l of byCol.values()) {
      l.sort((a, b) => a.r - b.r);
      for (let i = 0; i < l.length;) {
        let j = i + 1;
        while (j < l.length && l[j].r === l[j - 1].r + 1) j++;
        if (j - i >= RUN) runs.push(l.slice(i, j)); else for (let k = i; k < j; k++) rest.push(l[k]);
        i = j;
      }
    }
    if (rest.length) runs.push(rest);
    return runs;
  }

  function install(app) {
    const doc = app.doc;
    const hooks = app.hooks;
    const objectCopy = (v) => (root.SheetObjects && typeof root.SheetObjects.copyOf === 'function'
      ? root.SheetObjects.copyOf(v || []) : copy(v || []));

    function followPins(follows) {
      for (const f of list(follows)) {
        if (!f || typeof f.from !== 'string' || typeof f.to !== 'string') continue;
        const entry = sheetOf(doc.book, app.sheet(), f.sheet);
        if (entry && entry.cells && typeof entry.cells.pinFollow === 'function') entry.cells.pinFollow(f.from, f.to, !!f.stale);
      }
    }

    // lock: the protection action the command asked ("insertRows", "sort" ...)
    // with the words of its refusal; Undo and Redo ask it again instead of
    // asking every cell, since the writes were trusted.
    function applyPlan(plan, meta, lock) {
      const grid = app.grid;
      if (!grid || !plan) return false;
      const writes = list(plan.writes);
      const styles = list(plan.styles);
      followPins(plan.follows);
      let m = meta || null;
      if (lock && lock.action) {
        if (!m && !changes(grid.cells, plan)) return false;
        m = Object.assign({}, m, { lock: { action: lock.action, what: lock.what || '' } });
      }
      if (!m && !writes.length && !styles.length) return false;
      if (typeof grid.stampScope === 'function') grid.stampScope();
      else app.history.scope = app.sheet().id;
      const before = app.history.canUndo() ? app.history.peekUndo() : null;
      app.history.group(() => {
        if (writes.length) grid.batch(() => { for (const run of columnRuns(writes)) grid.writeMany(run, true); });
        if (styles.length) grid.putStyles(styles, true);
      }, m);
      return app.history.peekUndo() !== before;
    }

    function putOpaque(state) {
      const kept = doc.calc && doc.calc.opaque;
      if (!kept || !state) return false;
      kept.items = copy(list(state.items));
      const parts = state.parts && typeof state.parts === 'object' ? state.parts : {};
      for (const part of list(kept.parts)) {
        if (part && Object.prototype.hasOwnProperty.call(parts, part.path)) part.data = parts[part.path];
      }
      doc.keptRev = (doc.keptRev || 0) + 1;
      doc.dirty = true;
      return true;
    }

    function putMeta(meta, which) {
      if (!meta) return;
      const side = which === 'redo' ? 'after' : 'before';
      const book = doc.book;
      const onScreen = (id) => app.sheet().id === id && !!app.grid;
      let refilter = false;
      let repaint = false;

      for (const o of list(meta.objects)) {
        const entry = book.get(o.sheetId);
        if (!entry) continue;
        entry.objects = objectCopy(o[side]);
        doc.dirty = true;
        if (onScreen(entry.id) && app.objects) {
          app.objects.set(entry.objects);
          app.indexCharts();
          if (typeof hooks.onObjectSelect === 'function') hooks.onObjectSelect(null);
        }
      }

      for (const k of list(meta.keeps)) {
        const entry = book.get(k.sheetId);
        if (!entry || !entry.keep || typeof k.key !== 'string') continue;
        entry.keep[k.key] = copy(k[side]);
        doc.dirty = true;
        if (onScreen(entry.id)) {
          if (HIDING.has(k.key)) refilter = true;
          if (LOOKS.has(k.key)) repaint = true;
        }
      }
      if (refilter && typeof hooks.applyFilters === 'function') hooks.applyFilters(app.grid);
      if (repaint && app.grid && typeof app.grid.repaintAll === 'function') app.grid.repaintAll();

      if (meta.opaque && meta.opaque[side]) putOpaque(meta.opaque[side]);

      const mg = meta.merges;
      if (mg && book.get(mg.sheetId)) {
        const entry = book.get(mg.sheetId);
        if (!entry.keep) entry.keep = { merges: [], page: null };
        entry.keep.merges = list(mg[side]).map((m) => m.slice());
        doc.dirty = true;
        if (onScreen(entry.id) && typeof app.grid.setMerges === 'function') app.grid.setMerges(entry.keep.merges);
      }
    }

    hooks.onMeta = putMeta;
    Object.assign(app, { applyPlan, followPins, putOpaque, putMeta });
    return { applyPlan, followPins, putOpaque, putMeta };
  }

  const SheetPlans = { install };
  root.SheetPlans = SheetPlans;
  if (typeof module === 'object' && module.exports) module.exports = SheetPlans;
})(typeof globalThis !== 'undefined' ? globalThis : this);
