'use strict';
// Inserting, deleting, hiding and showing whole rows and columns. An insert
// or delete is one undo step across the workbook: the sheet's cells and
// looks, the formulas of every sheet that read it, its merges, objects,
// charts reading it, kept records and kept package items, the names on its
// cells and its sizes all follow. install(app) binds the controls and
// publishes lines, hideLines and applyFilters (also as the applyFilters hook,
// which lays the hidden lines on the grid and the stores).
// The cells move by the engine's restructure (the store re-keyed, the moved
// formulas filed again, the step holding the operation); with
// app.linesRoad = 'plan' they move through a plan of writes instead,
// every moved cell written with both its texts kept for Undo.
// Reads the globals SheetOps, SheetObjects, SheetCharts.
(function (root) {
  const ROW_MAX = 1048575;
  const COL_MAX = 16383;
  const COUNTED = /\b(SUBTOTAL|AGGREGATE)\s*\(/i;

  const INSERTS = {
    'btn-row-above': ['row', 'before'], 'btn-ins-row-above': ['row', 'before'],
    'btn-row-below': ['row', 'after'], 'btn-ins-row-below': ['row', 'after'],
    'btn-col-left': ['col', 'before'], 'btn-ins-col-left': ['col', 'before'],
    'btn-col-right': ['col', 'after'], 'btn-ins-col-right': ['col', 'after'],
    'btn-delete-rows': ['row', 'delete'], 'btn-delete-cols': ['col', 'delete'],
  };
  const HIDES = {
    'btn-hide-rows': ['row', true], 'btn-unhide-rows': ['row', false],
    'btn-hide-cols': ['col', true], 'btn-unhide-cols': ['col', false],
  };

  const copy = (v) => (v == null ? null : JSON.parse(JSON.stringify(v)));
  const count = (n, one, many) => n + (n === 1 ? one : many);
  const maxOf = (axis) => (axis === 'row' ? ROW_MAX : COL_MAX);

  // A list of line indices as the sheet can use it: whole numbers on the
  // sheet, each once, in order (lists from files may be none of these).
  function cleanLines(list, max) {
    if (!Array.isArray(list) && !(list instanceof Set)) return [];
    if (inOrder(list, max)) return Array.from(list);
    const seen = new Set();
    for (const x of list) if (Number.isInteger(x) && x >= 0 && x <= max) seen.add(x);
    return Array.from(seen).sort((a, b) => a - b);
  }

  // Whether a list of lines is clean already, as a filter's rows come.
  function inOrder(list, max) {
    let prev = -1;
    for (const x of list) { if (!(Number.isInteger(x) && x > prev && x <= max)) return false; prev = x; }
    return true;
  }

  // What a delete took, as its step keeps it. It tells the history its
  // size without a walk of a million deleted cells: the store counted the
  // texts' size as it kept them (`textBytes`); a look or pin counts as a
  // small record.
  class Gone {
    constructor(cols, rows, texts, styles, pins, textBytes) {
      this.cols = cols; this.rows = rows; this.texts = texts; this.styles = styles; this.pins = pins;
      this.textBytes = textBytes;
    }
    byteSize() {
      const n = 64 + this.cols.byteLength + this.rows.byteLength + 32 + 8 * this.texts.length + this.textBytes;
      return n + 160 * (this.styles.length + this.pins.length);
    }
  }

  const sameList = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);

  // The lines a command acts on: the selection grown to whole merges, or the
  // active cell alone when the selection runs the other way or is the sheet.
  function span(grid, axis) {
    const across = grid.whole === 'all' || (grid.whole === 'col' && axis === 'row') || (grid.whole === 'row' && axis === 'col');
    const rc = across ? { c0: grid.sel.c, r0: grid.sel.r, c1: grid.sel.c, r1: grid.sel.r } : grid.range();
    return axis === 'row' ? [rc.r0, rc.r1] : [rc.c0, rc.c1];
  }

  // The operation `where` asks on the lines first..last: {at, n}.
  function operation(first, last, where) {
    const n = last - first + 1;
    if (where === 'delete') return { at: first, n: -n };
    if (where === 'after') return { at: last + 1, n: n };
    return { at: first, n: n };
  }

  function pushedText(n, axis) {
    return 'Nothing was inserted. ' + count(n, ' cell would', ' cells would') + ' move past ' +
      (axis === 'row' ? 'row 1048576' : 'column XFD') + ', the last one. Clear or move ' +
      (n === 1 ? 'it' : 'them') + ', then insert again.';
  }

  // The note of a done insert or delete.
  function doneText(axis, n, news) {
    const k = Math.abs(n);
    const noun = axis === 'row' ? (k === 1 ? 'row' : 'rows') : (k === 1 ? 'column' : 'columns');
    let t = (n > 0 ? 'inserted ' : 'deleted ') + k + ' ' + noun;
    if (news.merges) t += '; ' + count(news.merges, ' merged range', ' merged ranges') + ' no longer merged';
    if (news.objects) t += '; ' + count(news.objects, ' object', ' objects') + ' removed with them';
    if (news.kept) t += '; ' + count(news.kept, ' shape or sparkline', ' shapes or sparklines') + ' removed with them';
    if (news.pivots) {
      const lines = axis === 'row' ? 'rows' : 'columns';
      t += '. ' + count(news.pivots, ' pivot table was', ' pivot tables were') + ' not moved because the ' + lines +
        ' are inside ' + (news.pivots === 1 ? 'it' : 'them') + ': refresh in Excel';
    }
    return t;
  }

  // The names whose cells lie on the sheet, moved: [{scope, name, before,
  // after}] with rectangles as the engine takes them (after null: taken
  // whole). A name without a sheet of its own lies on the sheet it belongs
  // to; a workbook name without one has no sheet to follow.
  function movedNames(engine, sheets, sheetId, axis, at, n) {
    const Ops = root.SheetOps;
    if (!engine || typeof engine.namesOn !== 'function') return [];
    const out = [];
    const visit = (scope, names) => {
      if (!names) return;
      for (const entry of names.values()) {
        const on = entry.target !== undefined && entry.target !== null ? entry.target : scope;
        if (on !== sheetId) continue;
        const rect = [entry.c1, entry.r1, entry.c2, entry.r2];
        const moved = Ops.shiftRects([rect], axis, at, n).rects[0] || null;
        if (moved && moved.every((v, i) => v === rect[i])) continue;
        const put = (r) => {
          if (!r) return null;
          const o = { c1: r[0], r1: r[1], c2: r[2], r2: r[3] };
          if (entry.target !== undefined && entry.target !== null) o.sheet = entry.target;
          return o;
        };
        out.push({ scope: scope, name: entry.name, before: put(rect), after: put(moved) });
      }
    };
    for (const s of sheets) visit(s.id, engine.namesOn(s.id));
    visit(null, engine.namesOn(null));
    return out;
  }

  function install(app) {
    const d = root.document;
    const $ = (id) => (d ? d.getElementById(id) : null);
    const doc = app.doc;
    const hooks = app.hooks;
    const note = app.note;

    const keepOf = (entry) => {
      if (!entry.keep) entry.keep = { merges: [], page: null };
      return entry.keep;
    };

    // The rows a filter hides on a sheet: the filter's own commands answer
    // through hooks.autofilterHiddenFor(entry); without them none.
    function filteredRows(entry) {
      if (typeof hooks.autofilterHiddenFor !== 'function') return new Set();
      const got = hooks.autofilterHiddenFor(entry) || [];
      return got instanceof Set && inOrder(got, ROW_MAX) ? got : new Set(cleanLines(got, ROW_MAX));
    }

    // Whether any sheet holds a formula that skips hidden rows; a sheet's
    // formulas are far fewer than its cells, so this is asked before the
    // recalculation walks every cell.
    function countersIn(book) {
      // an evaluator that has parsed no formula has none that counts (one
      // made before it parsed them is calculated whole when it does)
      const engine = book.engine;
      if (engine && engine.parsed && engine.parsed.size === 0) return false;
      for (const entry of book.sheets) {
        const cells = entry.cells;
        if (!cells) return true;
        let hit = false;
        // formula texts only: no record is made for the plain cells
        if (typeof cells.eachFormula === 'function') cells.eachFormula((c, r, src) => { if (!hit && COUNTED.test(src)) hit = true; });
        else if (typeof cells.formulaCells === 'function') hit = cells.formulaCells().some((f) => f && typeof f.src === 'string' && COUNTED.test(f.src));
        else return true;
        if (hit) return true;
      }
      return false;
    }

    // The hidden lines of every sheet laid on its store (so SUBTOTAL and
    // AGGREGATE skip them), and the sheet on screen's on its grid.
    function applyFilters(grid) {
      const g = grid || app.grid;
      let moved = false;
      const active = app.sheet();
      let activeFiltered = new Set(), activeShown = new Set();
      for (const entry of doc.book.sheets) {
        const keep = entry.keep || null;
        const rows = cleanLines(keep && keep.hiddenRows, ROW_MAX);
        const cols = cleanLines(keep && keep.hiddenCols, COL_MAX);
        if (keep && Array.isArray(keep.hiddenRows) && !sameList(rows, keep.hiddenRows)) keep.hiddenRows = rows;
        if (keep && Array.isArray(keep.hiddenCols) && !sameList(cols, keep.hiddenCols)) keep.hiddenCols = cols;
        const filtered = filteredRows(entry);
        if (entry.cells && typeof entry.cells.setHiding === 'function' && entry.cells.setHiding(rows, filtered)) moved = true;
        if (entry !== active || !g) continue;
        let shown = filtered;
        if (rows.length) {
          shown = new Set(rows);
          for (const r of filtered) shown.add(r);
        }
        // the grid lays itself out again only for lines that changed
        g.setHiddenRows(shown);
        g.setHiddenCols(cols);
        activeFiltered = filtered;
        activeShown = shown;
      }
      if (moved && typeof doc.book.recalcMatching === 'function' && countersIn(doc.book)) doc.book.recalcMatching(COUNTED);
      if (g && typeof g.repaintAll === 'function') g.repaintAll();
      if (typeof hooks.onFiltersApplied === 'function') hooks.onFiltersApplied(activeFiltered, activeShown);
    }

    // Lays the grid out again after its sizes, merges or objects moved.
    function relayout(entry, layout, merges) {
      const g = app.grid;
      if (!g) return;
      if (layout && typeof g.setLayout === 'function') g.setLayout(layout);
      if (merges && typeof g.setMerges === 'function') g.setMerges(merges);
      if (app.objects) { app.objects.set(entry.objects || []); app.indexCharts(); }
    }

    function lines(axis, where) {
      const g = app.grid;
      if (!g || (axis !== 'row' && axis !== 'col')) return false;
      const Ops = root.SheetOps;
      const del = where === 'delete';
      const action = (del ? 'delete' : 'insert') + (axis === 'row' ? 'Rows' : 'Columns');
      if (app.lockedAction(action, (del ? 'delete ' : 'insert ') + axis + 's')) { g.focusHost(); return false; }
      if (g.editing && typeof g.commitEdit === 'function' && !g.commitEdit()) return false;

      const entry = app.sheet();
      const book = doc.book;
      const [first, last] = span(g, axis);
      const { at, n } = operation(first, last, where);
      if (n > 0) {
        const off = Ops.pushedOff(entry, axis, at, n);
        if (off > 0) { note(pushedText(off, axis)); g.focusHost(); return false; }
      }

      const sheets = book.sheets;
      const engine = book.engine;
      // The structural road moves the store's slots and files the moved
      // formulas again; the plan road writes every moved cell.
      const structural = app.linesRoad !== 'plan' && !!engine && typeof engine.restructure === 'function' &&
        !!entry.cells && typeof entry.cells.shiftLines === 'function';
      const plan = structural ? null : Ops.restructure(sheets, entry, axis, at, n);
      const meta = {};
      const news = { merges: 0, objects: 0, kept: 0, pivots: 0 };

      // Merges.
      const keep = entry.keep;
      let merges = null;
      if (keep && Array.isArray(keep.merges) && keep.merges.length) {
        const shifted = Ops.shiftMerges(keep.merges, axis, at, n);
        if (JSON.stringify(shifted.merges) !== JSON.stringify(keep.merges)) {
          meta.merges = { sheetId: entry.id, before: keep.merges.map((m) => m.slice()), after: shifted.merges.map((m) => m.slice()) };
          news.merges = shifted.dropped;
          keep.merges = shifted.merges;
          merges = keep.merges;
        }
      }

      // Objects over the sheet's cells, and charts on any sheet reading it.
      const O = root.SheetObjects;
      const C = root.SheetCharts;
      const objectSteps = [];
      for (const s of sheets) {
        if (!Array.isArray(s.objects) || !s.objects.length) continue;
        let list = s.objects;
        if (s === entry && O && typeof O.shiftObjects === 'function') {
          const moved = O.shiftObjects(list, axis, at, n);
          list = moved.objects;
          news.objects += moved.removed || 0;
        }
        if (C && typeof C.restructureAll === 'function') list = C.restructureAll(list, entry.name, axis, at, n);
        if (JSON.stringify(list) !== JSON.stringify(s.objects)) {
          objectSteps.push({ sheetId: s.id, before: copy(s.objects), after: copy(list) });
          s.objects = list;
        }
      }
      if (objectSteps.length) meta.objects = objectSteps;

      // Kept records.
      const keepSteps = [];
      let refilter = false, repaint = false;
      for (const k of Ops.restructureKeeps(sheets, entry, axis, at, n)) {
        const s = sheets.find((x) => x.name === k.sheet);
        if (!s || !s.keep) continue;
        s.keep[k.key] = copy(k.after);
        keepSteps.push({ sheetId: s.id, key: k.key, before: copy(k.before), after: copy(k.after) });
        if (s === entry && (k.key === 'autofilter' || k.key === 'hiddenRows' || k.key === 'hiddenCols')) refilter = true;
        if (s === entry && (k.key === 'colStyles' || k.key === 'rowStyles')) repaint = true;
      }
      if (keepSteps.length) meta.keeps = keepSteps;

      // Kept package items.
      const opaque = Ops.shiftOpaque(doc.calc && doc.calc.opaque, entry, axis, at, n);
      if (opaque) {
        news.kept = (opaque.anchorsRemoved || 0) + (opaque.sparklinesRemoved || 0);
        news.pivots = opaque.pivotsStayed || 0;
        if (news.pivots) doc.stalePivots = (doc.stalePivots || 0) + news.pivots;
        if (opaque.after) {
          meta.opaque = { before: opaque.before, after: opaque.after };
          app.putOpaque(opaque.after);
        }
      }

      // The other sheets' rewritten formulas, with both texts for Undo.
      const elsewhere = [];
      for (const e of plan ? plan.elsewhere : []) {
        const s = sheets.find((x) => x.name === e.sheet);
        if (!s || !s.cells) continue;
        elsewhere.push({ sheetId: s.id, cells: s.cells, writes: e.writes.map((w) => ({ c: w.c, r: w.r, before: s.cells.src(w.c, w.r), after: w.text })) });
      }
      if (elsewhere.length) meta.cells = elsewhere.map((e) => ({ sheetId: e.sheetId, writes: e.writes }));

      // The cells of every sheet, on the structural road: the step records
      // the operation, what the deleted lines held and the few formulas the
      // opposite operation would not write back as they were.
      if (structural) {
        const done = engine.restructure(entry.id, axis, at, n, { keep: true });
        if (done.moved) meta.structure = { sheetId: entry.id, axis: axis, at: at, n: n, gone: packGone(done.gone), kept: done.kept };
      }

      // Names on the sheet's cells.
      const names = movedNames(engine, sheets, entry.id, axis, at, n);
      if (names.length) meta.names = names;

      // Sizes: they ride in the step when there is one, so Undo puts the
      // widths back beside the cells they belong to.
      const layout = entry.layout || (typeof g.layout === 'function' ? g.layout() : {});
      const field = axis === 'row' ? 'rows' : 'cols';
      const nextLayout = Object.assign({}, copy(layout));
      nextLayout[field] = Ops.restructureSizes(layout[field] || {}, at, n);
      const hasStep = Object.keys(meta).length || (plan && (plan.here.writes.length || plan.here.styles.length));
      if (hasStep) meta.layout = { sheetId: entry.id, before: copy(layout), after: copy(nextLayout) };

      app.applyPlan(plan ? { writes: plan.here.writes, styles: plan.here.styles, follows: plan.follows } : { writes: [], styles: [] },
        Object.keys(meta).length ? meta : null, { action: action, what: (del ? 'delete ' : 'insert ') + axis + 's' });

      for (const e of elsewhere) writeSilently(e.cells, e.writes, 'after');
      for (const nm of names) putName(engine, nm, 'after');

      entry.layout = nextLayout;
      if (meta.structure) settle(g);
      relayout(entry, nextLayout, merges);
      if (refilter) applyFilters(g);
      if (repaint && typeof g.repaintAll === 'function') g.repaintAll();
      note(doneText(axis, n, news));
      app.after();
      return true;
    }

    // What the deleted lines held, in typed lists the history counts without a walk.
    function packGone(gone) {
      return new Gone(gone.cols instanceof Int32Array ? gone.cols : Int32Array.from(gone.cols),
        gone.rows instanceof Int32Array ? gone.rows : Int32Array.from(gone.rows), gone.texts, gone.styles, gone.pins, gone.textBytes);
    }

    // Every mounted cell drawn again after the store moved under the grid.
    function settle(g) {
      if (g && typeof g.settleMany === 'function') g.settleMany(Infinity, null, g.sel.c, g.sel.r);
      else if (g && typeof g.repaintAll === 'function') g.repaintAll();
    }

    // Undo and Redo of a structural step: the opposite operation (or the
    // same again), then on Undo what the deleted lines held and the
    // formulas it would not have written back, in one recalculation.
    function replay(st, which) {
      const book = doc.book;
      const engine = book.engine;
      const s = book.get(st.sheetId);
      if (!s || !s.cells || !engine || typeof engine.restructure !== 'function') return;
      const undo = which !== 'redo';
      app.history.silently(() => engine.batch(() => {
        const done = engine.restructure(st.sheetId, st.axis, st.at, undo ? -st.n : st.n, undo && st.kept ? { restore: st.kept } : undefined);
        if (!undo) return;
        const gone = st.gone;
        if (gone && gone.texts.length) s.cells.setCells(gone.cols, gone.rows, gone.texts);
        if (gone) s.cells.putLines(gone);
        for (const [id, list] of keptBySheet(st.kept, done && done.restored)) {
          const other = book.get(id);
          if (other && other.cells) other.cells.setCells(list.cols, list.rows, list.texts);
        }
      }));
      doc.dirty = true;
      if (app.sheet().id === s.id) settle(app.grid);
      // The stores' hidden rows are the keeps' again (the keeps came back
      // before the lines moved under them).
      applyFilters(app.grid);
    }

    // The formulas a structural step keeps, by sheet: {cols, rows, texts},
    // less those the move put back (marked in `put`).
    function keptBySheet(kept, put) {
      if (kept && typeof kept.bySheet === 'function') return kept.bySheet(put);
      const bySheet = new Map();
      for (const k of kept || []) {
        if (!bySheet.has(k.sheet)) bySheet.set(k.sheet, { cols: [], rows: [], texts: [] });
        const x = bySheet.get(k.sheet);
        x.cols.push(k.c); x.rows.push(k.r); x.texts.push(k.text);
      }
      return bySheet;
    }

    function writeSilently(cells, writes, side) {
      const cols = new Int32Array(writes.length), rows = new Int32Array(writes.length);
      const texts = new Array(writes.length);
      writes.forEach((w, j) => { cols[j] = w.c; rows[j] = w.r; texts[j] = w[side] == null ? '' : String(w[side]); });
      app.history.silently(() => cells.setCells(cols, rows, texts));
    }

    function putName(engine, nm, side) {
      if (!engine) return;
      const rect = nm[side];
      if (rect) engine.defineName(nm.scope, nm.name, rect);
      else if (typeof engine.clearName === 'function') engine.clearName(nm.scope, nm.name);
    }

    function hideLines(axis, hide) {
      const g = app.grid;
      if (!g || (axis !== 'row' && axis !== 'col')) return false;
      const entry = app.sheet();
      const keep = keepOf(entry);
      const key = axis === 'row' ? 'hiddenRows' : 'hiddenCols';
      const max = maxOf(axis);
      const rc = g.range();
      let first = axis === 'row' ? rc.r0 : rc.c0;
      let last = axis === 'row' ? rc.r1 : rc.c1;
      const before = cleanLines(keep[key], max);
      let after;
      if (hide) {
        const set = new Set(before);
        for (let i = first; i <= last; i++) set.add(i);
        after = Array.from(set).sort((a, b) => a - b);
      } else {
        // A hidden line cannot be selected, so the run next to the selection counts.
        const screen = axis === 'row' ? g.hiddenRows() : g.hiddenCols();
        while (first > 0 && screen.has(first - 1)) first--;
        while (last < max && screen.has(last + 1)) last++;
        after = before.filter((i) => i < first || i > last);
      }
      const noun = axis === 'row' ? 'rows' : 'columns';
      if (sameList(before, after)) {
        note(hide ? 'those ' + noun + ' are already hidden' : 'no hidden ' + noun + ' next to the selection');
        g.focusHost();
        return false;
      }
      keep[key] = after;
      app.applyPlan({ writes: [], styles: [] }, { keeps: [{ sheetId: entry.id, key: key, before: before, after: after.slice() }] });
      applyFilters(g);
      note(hide ? 'hid ' + noun + '; Unhide shows them again' : 'showed ' + noun);
      app.after();
      return true;
    }

    // Undo and Redo of an insert or delete bring back what rides beside the
    // sheet's cells: the other sheets' formulas, the names and the sizes.
    const metaBefore = hooks.onMeta;
    function onMeta(meta, which) {
      if (typeof metaBefore === 'function') metaBefore(meta, which);
      if (!meta) return;
      const side = which === 'redo' ? 'after' : 'before';
      if (meta.structure) replay(meta.structure, which);
      for (const e of Array.isArray(meta.cells) ? meta.cells : []) {
        const s = doc.book.get(e.sheetId);
        if (s && s.cells) writeSilently(s.cells, e.writes, side);
      }
      for (const nm of Array.isArray(meta.names) ? meta.names : []) putName(doc.book.engine, nm, side);
      const lay = meta.layout;
      const s = lay && doc.book.get(lay.sheetId);
      if (s) {
        s.layout = copy(lay[side]);
        doc.dirty = true;
        if (app.sheet().id === s.id && app.grid && typeof app.grid.setLayout === 'function') {
          app.grid.setLayout(s.layout);
          if (app.objects) app.objects.layout();
        }
      }
    }
    hooks.onMeta = onMeta;
    app.putMeta = onMeta;

    hooks.applyFilters = applyFilters;
    Object.assign(app, { lines, hideLines, applyFilters });

    for (const id of Object.keys(INSERTS)) {
      const el = $(id);
      if (el) el.addEventListener('click', () => lines(INSERTS[id][0], INSERTS[id][1]));
    }
    for (const id of Object.keys(HIDES)) {
      const el = $(id);
      if (el) el.addEventListener('click', () => hideLines(HIDES[id][0], HIDES[id][1]));
    }
    return { lines, hideLines, applyFilters };
  }

  const SheetLineCommands = { install, cleanLines, doneText, pushedText };
  root.SheetLineCommands = SheetLineCommands;
  if (typeof module === 'object' && module.exports) module.exports = SheetLineCommands;
})(typeof globalThis !== 'undefined' ? globalThis : this);
