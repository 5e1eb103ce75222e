'use strict';
// The workbook: an ordered list of named sheets, each with its cell store,
// and one evaluator across all of them (a circular reference can cross
// sheets). A sheet is known by an id that is never reused; its name is a
// label, so a rename moves one string and the formula texts that show it.
// Reads the globals SheetCells, SheetEvaluate, SheetFormula.
(function (root) {
  const NO_STORE = 'adopt needs a sheet with a store: { id, name, cells }';

  function lower(s) { return s.toLowerCase(); }

  function count(list) {
    if (!list) return 0;
    if (typeof list.size === 'number') return list.size;
    return typeof list.length === 'number' ? list.length : 0;
  }

  function nameValues(names) {
    if (!names) return [];
    if (names instanceof Map) return [...names.values()];
    return typeof names === 'object' ? Object.values(names) : [];
  }

  class Workbook {
    constructor(opts) {
      this.isWorkbook = true;
      this.sheets = [];
      this.byId = new Map();
      this.nextId = 1;
      this.activeId = null;
      this.opts = opts || {};
      this.engine = null;
      this.engineMissing = false;
      const mod = root.SheetEvaluate;
      if (mod && typeof mod.Engine === 'function') {
        try { this.engine = new mod.Engine(this, this.opts); } catch (e) { this.engine = null; }
      }
      if (!this.engine) this.engineMissing = true;
    }

    wire(entry) {
      entry.cells.tablesOf = () => (entry.keep && Array.isArray(entry.keep.tables) ? entry.keep.tables : []);
    }

    insert(entry, at) {
      if (Number.isInteger(at) && at >= 0 && at <= this.sheets.length) this.sheets.splice(at, 0, entry);
      else this.sheets.push(entry);
      this.byId.set(entry.id, entry);
      if (this.activeId === null || !this.byId.has(this.activeId)) this.activeId = entry.id;
      return entry;
    }

    add(name, at) {
      const id = this.nextId++;
      const Cells = root.SheetCells.Cells;
      const cells = new Cells(Object.assign({}, this.opts, { sheet: id, engine: this.engine }));
      const entry = { id: id, name: this.freeName(typeof name === 'string' && name.trim() ? name : 'Sheet' + id), cells: cells };
      this.wire(entry);
      return this.insert(entry, at);
    }

    adopt(sheet, at) {
      if (!sheet || typeof sheet !== 'object' || !sheet.cells || typeof sheet.cells !== 'object') throw new Error(NO_STORE);
      const cells = sheet.cells;
      const own = sheet.id;
      const id = typeof own === 'number' && isFinite(own) && own > 0 && !this.byId.has(own) ? own : this.nextId;
      this.nextId = Math.max(this.nextId, Math.floor(id) + 1);
      const reader = cells.engine;
      if (reader && reader !== this.engine && this.engine && typeof this.engine.defineName === 'function') {
        for (const n of nameValues(reader.names)) {
          if (!n || typeof n.name !== 'string') continue;
          const rect = { c1: n.c1, r1: n.r1, c2: n.c2, r2: n.r2 };
          if (n.target !== undefined) rect.sheet = n.target;
          this.engine.defineName(id, n.name, rect);
        }
      }
      cells.sheet = id;
      cells.engine = this.engine;
      const name = typeof sheet.name === 'string' && sheet.name.trim() ? sheet.name : 'Sheet' + id;
      const entry = {
        id: id,
        name: this.freeName(name),
        cells: cells,
        layout: sheet.layout,
        keep: sheet.keep != null ? sheet.keep : null,
        objects: Array.isArray(sheet.objects) ? sheet.objects : [],
      };
      this.wire(entry);
      return this.insert(entry, at);
    }

    remove(id) {
      const entry = this.byId.get(id);
      if (!entry || this.sheets.length <= 1) return null;
      const e = this.engine;
      const readers = e && typeof e.forgetSheet === 'function' ? e.forgetSheet(id) : null;
      this.sheets.splice(this.sheets.indexOf(entry), 1);
      this.byId.delete(id);
      if (this.activeId === id) this.activeId = this.sheets[0].id;
      if (e && count(readers) && typeof e.recalcFrom === 'function') e.recalcFrom(readers);
      return entry;
    }

    rename(id, name) {
      const entry = this.byId.get(id);
      if (!entry) return null;
      const want = typeof name === 'string' ? name.trim() : '';
      if (!want) return null;
      if (want === entry.name) return entry;
      const old = entry.name;
      entry.name = this.freeName(want, id);
      if (entry.name !== old) this.rewriteReferences(old, entry.name);
      return entry;
    }

    rewriteReferences(from, to) {
      const F = root.SheetFormula;
      if (!F || typeof F.renameSheet !== 'function') return 0;
      const charts = root.SheetCharts;
      const e = this.engine;
      if (e && typeof e.renameTextNames === 'function') e.renameTextNames(from, to);
      let n = 0;
      for (const entry of this.sheets) {
        if (charts && typeof charts.renameAll === 'function' && Array.isArray(entry.objects) && entry.objects.length) {
          entry.objects = charts.renameAll(entry.objects, from, to);
        }
        const store = entry.cells;
        for (const cell of store.formulaCells()) {
          const next = F.renameSheet(cell.src, from, to);
          if (next === cell.src) continue;
          store.putSrc(cell.c, cell.r, next);
          if (e && typeof e.reparse === 'function') e.reparse(entry.id, cell.c, cell.r, next);
          n++;
        }
      }
      return n;
    }

    reorder(id, to) {
      const entry = this.byId.get(id);
      if (!entry) return null;
      this.sheets.splice(this.sheets.indexOf(entry), 1);
      const at = Math.max(0, Math.min(this.sheets.length, Math.floor(+to) || 0));
      this.sheets.splice(at, 0, entry);
      return entry;
    }

    deletionCosts(id) {
      const entry = this.byId.get(id);
      if (!entry) return null;
      const used = entry.cells.used();
      const hasContent = used.cols > 0 && used.rows > 0;
      const e = this.engine;
      const readers = e && typeof e.readersOf === 'function' ? count(e.readersOf(id)) : 0;
      return { hasContent: hasContent, readers: readers, wouldLose: hasContent || readers > 0 };
    }

    activate(id) {
      const entry = this.byId.get(id);
      if (!entry) return null;
      this.activeId = id;
      return entry;
    }

    active() { return this.byId.get(this.activeId) || null; }

    // The sheet to show: the active one when it is not hidden, else the
    // first sheet that is not, which then becomes the active one.
    showActive() {
      const hidden = (s) => !!(s && s.keep && s.keep.hidden);
      const act = this.active();
      if (act && !hidden(act)) return act;
      const shown = this.sheets.find((s) => !hidden(s));
      if (shown) this.activeId = shown.id;
      return this.active();
    }
    store(id) { const entry = id == null ? null : this.byId.get(id); return entry ? entry.cells : null; }
    get(id) { return this.byId.get(id) || null; }
    stores() { return this.sheets.map((e) => ({ id: e.id, cells: e.cells })); }
    size() { return this.sheets.length; }

    idFor(name) {
      if (typeof name !== 'string') return null;
      const want = lower(name.trim());
      for (const e of this.sheets) if (lower(e.name) === want) return e.id;
      return null;
    }

    nameFor(id) { const entry = this.byId.get(id); return entry ? entry.name : null; }

    freeName(want, except) {
      const base = (typeof want === 'string' ? want.trim() : '') || 'Sheet';
      const taken = new Set();
      for (const e of this.sheets) if (e.id !== except) taken.add(lower(e.name));
      if (!taken.has(lower(base))) return base;
      for (let n = 2; ; n++) {
        const name = base + ' (' + n + ')';
        if (!taken.has(lower(name))) return name;
      }
    }

    recalcAll() { if (this.engine && typeof this.engine.recalcAll === 'function') this.engine.recalcAll(); }
    recalcSheet(id) { if (this.engine && typeof this.engine.recalcSheet === 'function') this.engine.recalcSheet(id); }

    recalcMatching(pattern) {
      if (!this.engine || typeof this.engine.recalcMatching !== 'function') return false;
      const found = this.engine.recalcMatching(pattern);
      if (found == null || found === false) return false;
      return typeof found === 'object' ? count(found) > 0 || (found.size === undefined && found.length === undefined) : !!found;
    }

    setTextNames(list) {
      if (this.engine && typeof this.engine.setTextNames === 'function') this.engine.setTextNames(Array.isArray(list) ? list : []);
    }

    // The names kept as formulas, as they read now; null when the engine
    // holds none.
    textNames() {
      const list = this.engine && typeof this.engine.textNamesList === 'function' ? this.engine.textNamesList() : null;
      return list && list.length ? list : null;
    }

    toDocument() {
      const e = this.engine;
      return {
        sheets: this.sheets.map((s) => ({
          id: s.id,
          name: s.name,
          cells: s.cells,
          layout: s.layout,
          keep: s.keep != null ? s.keep : null,
          objects: Array.isArray(s.objects) ? s.objects : [],
        })),
        activeId: this.activeId,
        nextId: this.nextId,
        names: e && typeof e.namesOn === 'function' ? e.namesOn(null) : null,
        textNames: this.textNames(),
      };
    }
  }

  function corners(n) {
    const g = n.rect && typeof n.rect === 'object' ? n.rect : n;
    const num = (v) => (typeof v === 'number' && isFinite(v) ? v : undefined);
    const c1 = num(g.c1), r1 = num(g.r1);
    if (c1 === undefined || r1 === undefined) return null;
    const c2 = num(g.c2), r2 = num(g.r2);
    return { c1: c1, r1: r1, c2: c2 === undefined ? c1 : c2, r2: r2 === undefined ? r1 : r2 };
  }

  function load(doc, opts) {
    const wb = new Workbook(opts);
    doc = doc && typeof doc === 'object' ? doc : {};
    for (const sheet of Array.isArray(doc.sheets) ? doc.sheets : []) wb.adopt(sheet);
    const e = wb.engine;
    if (e && typeof e.defineName === 'function' && Array.isArray(doc.names)) {
      // A name may carry the sheet its cells lie on (`target`) and the sheet
      // it belongs to (`scope`), both by sheet name; one whose sheet is not
      // in the book is left out rather than read on another sheet.
      const sheetOf = (name) => (typeof name === 'string' ? wb.idFor(name) : undefined);
      for (const n of doc.names) {
        if (!n || typeof n.name !== 'string' || !n.name) continue;
        const rect = corners(n);
        if (!rect) continue;
        const scope = n.scope == null ? null : sheetOf(n.scope);
        if (scope === undefined || (n.scope != null && scope === null)) continue;
        if (n.target != null) {
          const target = sheetOf(n.target);
          if (target == null) continue;
          rect.sheet = target;
        }
        e.defineName(scope, n.name, rect);
      }
    }
    if (!wb.sheets.length) wb.add('Sheet1');
    if (Number.isInteger(doc.nextId) && doc.nextId > wb.nextId) wb.nextId = doc.nextId;
    if (wb.byId.has(doc.activeId)) wb.activeId = doc.activeId;
    wb.showActive();
    wb.recalcAll();
    return wb;
  }

  function blank(opts) {
    const wb = new Workbook(opts);
    wb.add('Sheet1');
    return wb;
  }

  const SheetWorkbook = { Workbook: Workbook, load: load, blank: blank };

  root.SheetWorkbook = SheetWorkbook;
  if (typeof module === 'object' && module.exports) module.exports = SheetWorkbook;
})(typeof globalThis !== 'undefined' ? globalThis : this);
