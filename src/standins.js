'use strict';
// The least of each shell piece and model module the wiring needs while the
// real one is not part of the page: the wiring reaches for the real global
// first and falls back to these. Each goes once its real module loads.
// Reads the globals SheetGrid, SheetHistory, SheetTabs, SheetWorkbook.
(function (root) {
  // ---- Sheet model: a blank workbook of one sheet with no calculation.

  function standInStore(id) {
    const cells = new Map();
    return {
      sheet: id,
      get: (c, r) => cells.get(c + ':' + r) || null,
      src: (c, r) => (cells.get(c + ':' + r) || { src: '' }).src,
      set: (c, r, src) => { if (src) cells.set(c + ':' + r, { src: String(src) }); else cells.delete(c + ':' + r); },
      style: () => null,
      get used() {
        let cols = 0;
        let rows = 0;
        for (const k of cells.keys()) {
          const [c, r] = k.split(':').map(Number);
          cols = Math.max(cols, c + 1);
          rows = Math.max(rows, r + 1);
        }
        return { cols, rows };
      },
    };
  }

  function blankBook() {
    let nextId = 1;
    const sheets = [];
    let active = null;
    const book = {
      isWorkbook: true,
      sheets,
      active: () => active,
      get size() { return sheets.length; },
      get: (id) => sheets.find((s) => s.id === id) || null,
      store: (id) => { const s = book.get(id); return s ? s.cells : null; },
      stores: () => sheets.map((s) => ({ id: s.id, cells: s.cells })),
      idFor: (name) => {
        const want = String(name || '').trim().toLowerCase();
        const s = sheets.find((x) => x.name.toLowerCase() === want);
        return s ? s.id : null;
      },
      nameFor: (id) => { const s = book.get(id); return s ? s.name : null; },
      freeName: (want, except) => {
        const base = String(want || '').trim() || 'Sheet';
        const taken = (n) => sheets.some((s) => s.id !== except && s.name.toLowerCase() === n.toLowerCase());
        if (!taken(base)) return base;
        for (let i = 2; ; i++) if (!taken(base + ' (' + i + ')')) return base + ' (' + i + ')';
      },
      add: (name, at) => {
        const id = nextId++;
        const entry = { id, name: book.freeName(name || 'Sheet' + id), cells: standInStore(id), layout: null, keep: null, objects: [] };
        return book.adopt(entry, at);
      },
      adopt: (entry, at) => {
        if (!book.get(entry.id) && entry.id > 0) nextId = Math.max(nextId, entry.id + 1);
        else entry.id = nextId++;
        const i = Number.isInteger(at) && at >= 0 && at <= sheets.length ? at : sheets.length;
        sheets.splice(i, 0, entry);
        if (!active) active = entry;
        return entry;
      },
      remove: (id) => {
        const i = sheets.findIndex((s) => s.id === id);
        if (i < 0 || sheets.length < 2) return null;
        const [gone] = sheets.splice(i, 1);
        if (active === gone) active = sheets[0];
        return gone;
      },
      activate: (id) => { const s = book.get(id); if (s) active = s; return s; },
      recalcAll: () => {},
      recalcSheet: () => {},
    };
    book.add('Sheet1');
    return book;
  }

  // ---- Undo history: two stacks of steps.

  function History(limit) {
    const cap = limit || 200;
    const done = [];
    const undone = [];
    return {
      scope: null,
      record() {},
      breakRun() {},
      group(fn) { return fn(); },
      recordBook(payload) {
        const step = { book: payload, scope: null };
        done.push(step);
        if (done.length > cap) done.shift();
        undone.length = 0;
        return step;
      },
      peekUndo: () => done[done.length - 1] || null,
      peekRedo: () => undone[undone.length - 1] || null,
      undo() { const s = done.pop() || null; if (s) undone.push(s); return s; },
      redo() { const s = undone.pop() || null; if (s) done.push(s); return s; },
      drop(which) { return (which === 'redo' ? undone : done).pop() || null; },
      canUndo: () => done.length > 0,
      canRedo: () => undone.length > 0,
      silently(fn) { return fn(); },
      clear() { done.length = 0; undone.length = 0; },
    };
  }

  // ---- Grid: the empty sheet drawn, with a movable active cell.

  const COL_W = 104;
  const ROW_H = 24;
  const HEAD_W = 52;
  const HEAD_H = 24;

  function columnName(c) {
    let s = '';
    for (let n = c + 1; n > 0; n = Math.floor((n - 1) / 26)) s = String.fromCharCode(65 + ((n - 1) % 26)) + s;
    return s;
  }

  function Grid(host, cells, options) {
    const d = root.document;
    const o = options || {};
    host.classList.add('sheet');
    host.style.setProperty('--head-w', HEAD_W + 'px');
    host.style.setProperty('--head-h', HEAD_H + 'px');
    const part = (cls, parent) => { const el = d.createElement('div'); el.className = cls; (parent || host).appendChild(el); return el; };
    const corner = part('sheet-corner');
    const colhead = part('sheet-colhead');
    const rowhead = part('sheet-rowhead');
    const port = part('sheet-port');
    port.tabIndex = 0;
    const colInner = part('sheet-head-inner', colhead);
    const rowInner = part('sheet-head-inner', rowhead);
    const canvas = part('sheet-canvas is-standin', port);
    const range = part('sheet-range', canvas);
    const frame = part('sheet-selection', canvas);
    const cols = 64;
    const rows = 200;
    canvas.style.width = cols * COL_W + 'px';
    canvas.style.height = rows * ROW_H + 'px';
    for (let c = 0; c < cols; c++) {
      const h = part('sheet-colcell', colInner);
      h.style.left = c * COL_W + 'px';
      h.style.width = COL_W + 'px';
      h.textContent = columnName(c);
    }
    for (let r = 0; r < rows; r++) {
      const h = part('sheet-rowcell', rowInner);
      h.style.top = r * ROW_H + 'px';
      h.style.height = ROW_H + 'px';
      h.textContent = String(r + 1);
    }
    const g = {
      host: port, port, cells, history: o.history || null, sheetId: o.sheetId,
      sel: { c: 0, r: 0 }, mark: null, whole: null, editing: null, editor: null, pick: null,
      allocated: { cols, rows },
      mounted: () => cols + rows,
      onSelect: null, onChange: null, onGeometry: null,
      range() {
        const m = this.mark || this.sel;
        return { c0: Math.min(m.c, this.sel.c), r0: Math.min(m.r, this.sel.r), c1: Math.max(m.c, this.sel.c), r1: Math.max(m.r, this.sel.r) };
      },
      plainRange() { return this.range(); },
      formatRange() { return this.range(); },
      select(c, r, extend) {
        if (extend) { if (!this.mark) this.mark = { c: this.sel.c, r: this.sel.r }; } else this.mark = null;
        this.sel = { c, r };
        this.whole = null;
        draw();
        if (this.onSelect) this.onSelect(c, r);
      },
      cellAt(x, y) {
        const b = port.getBoundingClientRect();
        const c = Math.floor((x - b.left + port.scrollLeft) / COL_W);
        const r = Math.floor((y - b.top + port.scrollTop) / ROW_H);
        return c >= 0 && r >= 0 && c < cols && r < rows ? { c, r } : null;
      },
      // One step of the shared history: this sheet's steps are put back here,
      // another sheet's and the workbook's go to the page's hooks.
      step(which, routed) {
        const h = this.history;
        const next = h ? (which === 'redo' ? h.peekRedo() : h.peekUndo()) : null;
        if (!next) return false;
        if (next.book) return this.onBook ? this.onBook(which) : false;
        if (next.scope != null && next.scope !== this.sheetId) {
          return routed || !this.onElsewhere ? false : this.onElsewhere(next.scope, which);
        }
        const step = which === 'redo' ? h.redo() : h.undo();
        const list = step.cells || (step.key ? [step] : []);
        h.silently(() => {
          for (const e of which === 'redo' ? list : list.slice().reverse()) {
            if (typeof e.key !== 'string' || e.key.startsWith('s:')) continue;
            const [c, r] = e.key.split(':').map(Number);
            cells.set(c, r, which === 'redo' ? e.after : e.before);
          }
        });
        if (step.meta && this.onMeta) this.onMeta(step.meta, which);
        const first = list.find((e) => typeof e.key === 'string' && !e.key.startsWith('s:'));
        if (first) {
          const [c, r] = first.key.split(':').map(Number);
          this.select(c, r);
          if (this.onChange) this.onChange(c, r);
        }
        return true;
      },
      undo() { return this.step('undo', false); },
      redo() { return this.step('redo', false); },
      write(c, r, text) {
        const before = cells.src(c, r);
        if (this.history) {
          this.history.scope = this.sheetId;
          this.history.record(c + ':' + r, before, text);
        }
        cells.set(c, r, text);
        if (this.onChange) this.onChange(c, r);
        return true;
      },
      layout: () => ({ cols: {}, rows: {} }), setLayout() {}, setMerges() {},
      headSelected: () => false, fitRow: () => false, reflow() {}, repaintAll() {},
      commitEdit: () => true, cancelEdit() {},
      destroy() { host.replaceChildren(); host.classList.remove('sheet'); },
    };
    function draw() {
      const rc = g.range();
      frame.style.left = g.sel.c * COL_W + 'px';
      frame.style.top = g.sel.r * ROW_H + 'px';
      frame.style.width = COL_W + 1 + 'px';
      frame.style.height = ROW_H + 1 + 'px';
      range.hidden = !g.mark;
      range.style.left = rc.c0 * COL_W + 'px';
      range.style.top = rc.r0 * ROW_H + 'px';
      range.style.width = (rc.c1 - rc.c0 + 1) * COL_W + 'px';
      range.style.height = (rc.r1 - rc.r0 + 1) * ROW_H + 'px';
      for (const h of colInner.children) h.classList.remove('is-selected');
      for (const h of rowInner.children) h.classList.remove('is-selected');
      for (let c = rc.c0; c <= rc.c1; c++) colInner.children[c].classList.add('is-selected');
      for (let r = rc.r0; r <= rc.r1; r++) rowInner.children[r].classList.add('is-selected');
    }
    port.addEventListener('scroll', () => {
      colInner.style.transform = 'translateX(' + -port.scrollLeft + 'px)';
      rowInner.style.transform = 'translateY(' + -port.scrollTop + 'px)';
    }, { passive: true });
    port.addEventListener('mousedown', (ev) => {
      if (ev.button !== 0) return;
      const at = g.cellAt(ev.clientX, ev.clientY);
      if (at) g.select(at.c, at.r, ev.shiftKey);
    });
    corner.title = '';
    draw();
    return g;
  }

  // ---- Sheet tabs: one tab per sheet and the "+".

  const activeOf = (book) => (typeof book.active === 'function' ? book.active() : book.active);

  function Tabs(host, book, onChange) {
    const d = root.document;
    host.classList.add('sheet-tabs');
    const t = {
      onContext: null, refuseName: null, onRefused: null,
      render() {
        host.replaceChildren();
        for (const s of book.sheets) {
          if (s.keep && s.keep.hidden) continue;
          const b = d.createElement('button');
          b.type = 'button';
          b.className = 'sheet-tab' + (activeOf(book) === s ? ' is-active' : '');
          b.dataset.sheet = String(s.id);
          b.textContent = s.name;
          b.addEventListener('click', () => { book.activate(s.id); t.render(); onChange('activate'); });
          b.addEventListener('contextmenu', (ev) => {
            ev.preventDefault();
            ev.stopPropagation();
            if (t.onContext) t.onContext(s.id, ev.clientX, ev.clientY);
          });
          host.appendChild(b);
        }
        const add = d.createElement('button');
        add.type = 'button';
        add.className = 'sheet-tab-add';
        add.title = 'Add a sheet';
        add.setAttribute('aria-label', 'Add a sheet');
        add.textContent = '+';
        add.addEventListener('click', () => t.add());
        host.appendChild(add);
      },
      add() {
        const entry = book.add();
        book.activate(entry.id);
        t.render();
        onChange('add', entry);
        return entry;
      },
      beginRename() {}, confirmRemove() {},
      destroy() { host.replaceChildren(); host.classList.remove('sheet-tabs'); },
    };
    t.render();
    return t;
  }

  const SheetStandIns = {
    SheetWorkbook: { blank: blankBook },
    SheetHistory: { History },
    SheetGrid: { Grid, columnName, DEFAULTS: { cellW: COL_W, cellH: ROW_H } },
    SheetTabs: { Tabs },
  };
  root.SheetStandIns = SheetStandIns;
  if (typeof module === 'object' && module.exports) module.exports = SheetStandIns;
})(typeof globalThis !== 'undefined' ? globalThis : this);
