'use strict';
// Charts and pictures that float over a sheet's cells: the geometry of their
// two-cell anchors (pure functions over the grid's column and row offsets),
// and the Layer that shows the objects of the sheet on screen, lets the person
// select, move, resize, delete, copy and paste them, and hands every change to
// the application as one step with the whole list before and after.
// Reads no other module's global.
(function (root) {
  const MIN_SIZE = 8;
  const CLIP_TYPE = 'application/x-qirosheet-object';
  const HANDLES = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];
  const DRAG_START = 2; // sheet pixels before a press becomes a drag
  const PASTE_STEP = 16;

  const num = (v) => (typeof v === 'number' && isFinite(v) ? v : 0);
  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

  function copyOf(list) {
    return JSON.parse(JSON.stringify(list == null ? [] : list));
  }

  // The geometry interface over the grid's size tables.
  function geometryOf(colSizes, rowSizes) {
    return {
      colStart: (i) => colSizes.start(i),
      rowStart: (i) => rowSizes.start(i),
      colAt: (px) => colSizes.at(px),
      rowAt: (px) => rowSizes.at(px),
      colSize: (i) => colSizes.sizeOf(i),
      rowSize: (i) => rowSizes.sizeOf(i),
    };
  }

  function isCorner(c) {
    return Array.isArray(c) && c.length === 4 && c.every((v) => typeof v === 'number' && isFinite(v));
  }

  function isAnchor(a) {
    return !!a && typeof a === 'object' && isCorner(a.from) && isCorner(a.to);
  }

  // A corner's point: its cell's start plus its offset, the offset cut to the cell.
  function pointOf(corner, g) {
    const c = Math.max(0, Math.floor(num(corner[0]))), r = Math.max(0, Math.floor(num(corner[1])));
    return {
      x: g.colStart(c) + clamp(num(corner[2]), 0, g.colSize(c)),
      y: g.rowStart(r) + clamp(num(corner[3]), 0, g.rowSize(r)),
    };
  }

  function rectOf(anchor, g) {
    const a = pointOf(anchor.from, g), b = pointOf(anchor.to, g);
    return { x: a.x, y: a.y, w: Math.max(0, b.x - a.x), h: Math.max(0, b.y - a.y) };
  }

  function cornerAt(x, y, g) {
    const px = Math.max(0, x), py = Math.max(0, y);
    const c = g.colAt(px), r = g.rowAt(py);
    return [c, r, Math.round(px - g.colStart(c)), Math.round(py - g.rowStart(r))];
  }

  function anchorOf(rect, g) {
    return { from: cornerAt(rect.x, rect.y, g), to: cornerAt(rect.x + rect.w, rect.y + rect.h, g) };
  }

  // The cell edge nearest a pixel offset along one axis; a tie goes to the earlier edge.
  function nearEdge(v, at, start) {
    const i = at(Math.max(0, v));
    const a = start(i), b = start(i + 1);
    return v - a <= b - v ? a : b;
  }

  function moveBy(anchor, dx, dy, g, snap) {
    const r = rectOf(anchor, g);
    let x = Math.max(0, r.x + num(dx)), y = Math.max(0, r.y + num(dy));
    if (snap) {
      x = nearEdge(x, g.colAt, g.colStart);
      y = nearEdge(y, g.rowAt, g.rowStart);
    }
    return anchorOf({ x: x, y: y, w: r.w, h: r.h }, g);
  }

  function resizeBy(anchor, handle, dx, dy, g, options) {
    const o = options || {};
    const h = String(handle || '');
    const r = rectOf(anchor, g);
    let west = r.x, east = r.x + r.w, north = r.y, south = r.y + r.h;
    const hasW = h.includes('w'), hasE = h.includes('e'), hasN = h.includes('n'), hasS = h.includes('s');
    const moved = { w: hasW, e: hasE, n: hasN, s: hasS };
    if (hasW) west = Math.min(east - MIN_SIZE, Math.max(0, west + num(dx)));
    if (hasE) east = Math.max(west + MIN_SIZE, east + num(dx));
    if (hasN) north = Math.min(south - MIN_SIZE, Math.max(0, north + num(dy)));
    if (hasS) south = Math.max(north + MIN_SIZE, south + num(dy));
    if (o.keep && h.length === 2 && r.w > 0 && r.h > 0) {
      const ratio = r.w / r.h;
      const cw = Math.abs(east - west - r.w) / r.w, ch = Math.abs(south - north - r.h) / r.h;
      if (cw >= ch) {
        const height = Math.max(MIN_SIZE, (east - west) / ratio);
        if (hasN) north = south - height; else south = north + height;
      } else {
        const width = Math.max(MIN_SIZE, (south - north) * ratio);
        if (hasW) west = east - width; else east = west + width;
        moved.w = hasW; moved.e = !hasW;
      }
      if (cw >= ch) { moved.n = hasN; moved.s = !hasN; }
    }
    if (o.snap) {
      if (moved.w) west = nearEdge(west, g.colAt, g.colStart);
      if (moved.e) east = nearEdge(east, g.colAt, g.colStart);
      if (moved.n) north = nearEdge(north, g.rowAt, g.rowStart);
      if (moved.s) south = nearEdge(south, g.rowAt, g.rowStart);
    }
    const x = Math.max(0, west), y = Math.max(0, north);
    return anchorOf({ x: x, y: y, w: Math.max(MIN_SIZE, east - x), h: Math.max(MIN_SIZE, south - y) }, g);
  }

  // Anchors after `count` rows or columns are inserted at `at` (count above 0)
  // or deleted from `at` (count below 0); null when the object goes with them.
  function shiftAnchor(anchor, axis, at, count) {
    const i = axis === 'row' ? 1 : 0;
    const from = anchor.from.slice(), to = anchor.to.slice();
    const out = Object.assign({}, anchor, { from: from, to: to });
    if (count > 0) {
      for (const k of [from, to]) if (k[i] >= at) k[i] += count;
      return out;
    }
    if (count < 0) {
      const end = at - count; // the first line after the band
      const inBand = (k) => k[i] >= at && k[i] < end;
      if (inBand(from) && (inBand(to) || (to[i] === end && to[i + 2] === 0))) return null;
      for (const k of [from, to]) {
        if (inBand(k)) { k[i] = at; k[i + 2] = 0; } else if (k[i] >= end) k[i] += count;
      }
    }
    return out;
  }

  function shiftObjects(list, axis, at, count) {
    const objects = [];
    let removed = 0;
    for (const o of Array.isArray(list) ? list : []) {
      if (!o || !isAnchor(o.anchor)) { objects.push(copyOf(o)); continue; }
      const anchor = shiftAnchor(o.anchor, axis, at, count);
      if (!anchor) { removed++; continue; }
      const moved = copyOf(o);
      moved.anchor = anchor;
      objects.push(moved);
    }
    return { objects: objects, removed: removed };
  }

  function nextId(list) {
    const ids = new Set((Array.isArray(list) ? list : []).map((o) => o && o.id));
    let n = 1;
    while (ids.has('o' + n)) n++;
    return 'o' + n;
  }

  // The object a paste carries, or null: plain data with an anchor of two
  // corners of four finite numbers each.
  function pastedObject(text) {
    let o;
    try { o = JSON.parse(text); } catch (e) { return null; }
    if (!o || typeof o !== 'object' || Array.isArray(o) || !isAnchor(o.anchor)) return null;
    return o;
  }

  const labelOf = (o) => (o && typeof o.title === 'string' && o.title) || (o && typeof o.kind === 'string' && o.kind) || 'object';

  // The objects of the sheet on screen.
  class Layer {
    constructor(grid, options) {
      const o = options || {};
      this.grid = grid;
      this.list = Array.isArray(o.objects) ? o.objects : [];
      this.commit = typeof o.commit === 'function' ? o.commit : null;
      this.draw = typeof o.draw === 'function' ? o.draw : null;
      this.onSelect = null;
      this.selectedId = null;
      this.nodes = new Map(); // id -> {node, body, key, rect, pinned, stale}
      this.drag = null;
      this.orderKey = '';
      this.base = null;
      const d = root.document;
      this.host = d.createElement('div');
      this.host.className = 'sheet-objects';
      this.pinHost = d.createElement('div');
      this.pinHost.className = 'sheet-objects is-pinned';
      this.pinHost.hidden = true;
      grid.canvas.appendChild(this.host);
      grid.host.appendChild(this.pinHost);
      this.unbind = [];
      const on = (el, type, fn, opt) => { el.addEventListener(type, fn, opt); this.unbind.push(() => el.removeEventListener(type, fn, opt)); };
      on(grid.port, 'scroll', () => this.scrolled(), { passive: true });
      on(grid.host, 'keydown', (e) => this.key(e), true);
      on(grid.host, 'pointerdown', (e) => this.press(e), true);
      on(d, 'copy', (e) => this.clip(e, false), true);
      on(d, 'cut', (e) => this.clip(e, true), true);
      on(d, 'paste', (e) => this.paste(e), true);
      this.moveFn = (e) => this.dragMove(e);
      this.upFn = (e) => this.dragEnd(e);
      this.layout();
    }

    geometry() { return geometryOf(this.grid.colSizes, this.grid.rowSizes); }

    set(list) {
      this.list = Array.isArray(list) ? list : [];
      this.layout();
      if (this.selectedId != null && !this.find(this.selectedId)) this.select(null, true);
      else if (this.selectedId != null) this.markSelected();
    }

    find(id) {
      return this.list.find((o) => o && o.id === id) || null;
    }

    selected() { return this.selectedId; }

    destroy() {
      this.dragStop();
      for (const f of this.unbind) f();
      this.unbind = [];
      this.host.remove();
      this.pinHost.remove();
      this.nodes.clear();
    }

    // ---- nodes and placing

    makeNode(id) {
      const d = root.document;
      const node = d.createElement('div');
      node.className = 'sheet-object';
      node.tabIndex = -1;
      node.setAttribute('role', 'group');
      node.setAttribute('data-object', id);
      const body = d.createElement('div');
      body.className = 'sheet-object-body';
      node.appendChild(body);
      for (const h of HANDLES) {
        const el = d.createElement('div');
        el.className = 'sheet-object-handle is-' + h;
        el.setAttribute('data-handle', h);
        node.appendChild(el);
      }
      return { node: node, body: body, key: null, rect: null, pinned: false, stale: false };
    }

    frozen() {
      const f = typeof this.grid.frozenPanes === 'function' ? this.grid.frozenPanes() : { rows: 0, cols: 0 };
      return { rows: f.rows || 0, cols: f.cols || 0 };
    }

    layout() {
      const g = this.geometry();
      const fz = this.frozen();
      const seen = new Set();
      const order = [];
      for (const obj of this.list) {
        if (!obj || obj.id == null || seen.has(obj.id)) continue;
        seen.add(obj.id);
        let n = this.nodes.get(obj.id);
        if (!n) { n = this.makeNode(obj.id); this.nodes.set(obj.id, n); }
        n.obj = obj;
        n.rect = isAnchor(obj.anchor) ? rectOf(obj.anchor, g) : { x: 0, y: 0, w: 0, h: 0 };
        n.inRows = isAnchor(obj.anchor) && obj.anchor.from[1] < fz.rows;
        n.inCols = isAnchor(obj.anchor) && obj.anchor.from[0] < fz.cols;
        n.pinned = n.inRows || n.inCols;
        n.node.setAttribute('aria-label', labelOf(obj));
        order.push(n);
      }
      for (const [id, n] of this.nodes) {
        if (!seen.has(id)) { n.node.remove(); this.nodes.delete(id); }
      }
      const key = order.map((n) => (n.pinned ? 'p' : 's') + n.obj.id).join('\u0000');
      if (key !== this.orderKey || order.some((n) => n.node.parentNode !== (n.pinned ? this.pinHost : this.host))) {
        this.orderKey = key;
        for (const n of order) (n.pinned ? this.pinHost : this.host).appendChild(n.node);
      }
      this.pinHost.hidden = !order.some((n) => n.pinned);
      this.placeAll();
      // No object, no read of the port's scroll: that read would lay the
      // page out before the frame does (a filter hiding half a million rows).
      if (!order.length) return;
      const view = this.view();
      for (const n of order) {
        const k = JSON.stringify(n.obj) + '|' + n.rect.w + 'x' + n.rect.h;
        if (k === n.key) continue;
        const first = n.key == null;
        n.key = k;
        if (first || this.near(n, view)) this.paintNode(n); else n.stale = true;
      }
    }

    // The visible area in sheet pixels.
    view() {
      const grid = this.grid, port = grid.port;
      const x = typeof grid.scrollLeftPx === 'function' ? grid.scrollLeftPx() : port.scrollLeft;
      const y = typeof grid.scrollTopPx === 'function' ? grid.scrollTopPx() : port.scrollTop;
      return { x: x, y: y, w: port.clientWidth || 0, h: port.clientHeight || 0 };
    }

    // Within one viewport of the visible area on every side.
    near(n, v) {
      if (n.pinned) return true;
      const r = n.rect;
      return r.x + r.w >= v.x - v.w && r.x <= v.x + 2 * v.w && r.y + r.h >= v.y - v.h && r.y <= v.y + 2 * v.h;
    }

    paintNode(n) {
      n.stale = false;
      if (this.draw) this.draw(n.obj, n.body);
    }

    placePinHost() {
      const port = this.grid.port, s = this.pinHost.style;
      s.left = port.offsetLeft + 'px';
      s.top = port.offsetTop + 'px';
      s.width = port.clientWidth + 'px';
      s.height = port.clientHeight + 'px';
    }

    placeAll() {
      const grid = this.grid;
      this.base = { x: grid.baseX || 0, y: grid.baseY || 0 };
      if (!this.pinHost.hidden) this.placePinHost();
      if (!this.nodes.size) return;
      const v = this.view();
      for (const n of this.nodes.values()) this.place(n, n.rect, v);
    }

    place(n, r, v) {
      let x, y;
      if (n.pinned) {
        x = n.inCols ? r.x : r.x - v.x;
        y = n.inRows ? r.y : r.y - v.y;
      } else {
        x = r.x - this.base.x;
        y = r.y - this.base.y;
      }
      const s = n.node.style;
      const hide = !(r.w > 0) || !(r.h > 0);
      if (n.node.hidden !== hide) n.node.hidden = hide;
      const tf = 'translate(' + x + 'px,' + y + 'px)';
      if (s.transform !== tf) s.transform = tf;
      s.width = r.w + 'px';
      s.height = r.h + 'px';
    }

    scrolled() {
      const grid = this.grid;
      const v = this.view();
      const rebased = !this.base || this.base.x !== (grid.baseX || 0) || this.base.y !== (grid.baseY || 0);
      if (rebased) this.placeAll();
      else if (!this.pinHost.hidden) {
        for (const n of this.nodes.values()) if (n.pinned) this.place(n, this.drag && this.drag.id === n.obj.id && this.drag.rect ? this.drag.rect : n.rect, v);
      }
      for (const n of this.nodes.values()) if (n.stale && this.near(n, v)) this.paintNode(n);
    }

    redraw(ids) {
      const v = this.view();
      for (const id of Array.isArray(ids) ? ids : []) {
        const n = this.nodes.get(id);
        if (!n) continue;
        if (this.near(n, v)) this.paintNode(n); else n.stale = true;
      }
    }

    // ---- selection

    markSelected() {
      for (const [id, n] of this.nodes) n.node.classList.toggle('is-selected', id === this.selectedId);
    }

    select(id, quiet) {
      const obj = id == null ? null : this.find(id);
      this.selectedId = obj ? obj.id : null;
      this.markSelected();
      if (obj) {
        const n = this.nodes.get(obj.id);
        if (n) n.node.focus({ preventScroll: true });
      } else if (!quiet) {
        if (typeof this.grid.focusHost === 'function') this.grid.focusHost();
        else if (this.grid.host) this.grid.host.focus({ preventScroll: true });
      }
      if (this.onSelect) this.onSelect(obj);
      return !!obj;
    }

    // ---- changes, each one step

    apply(after) {
      const before = copyOf(this.list);
      if (JSON.stringify(before) === JSON.stringify(after)) return false;
      if (this.commit) this.commit(before, copyOf(after));
      else this.set(copyOf(after));
      return true;
    }

    change(id, obj) {
      const i = this.list.findIndex((o) => o && o.id === id);
      if (i < 0) return false;
      const after = copyOf(this.list);
      if (obj == null) after.splice(i, 1);
      else after[i] = copyOf(obj);
      return this.apply(after);
    }

    add(obj) {
      const o = copyOf(obj);
      if (o.id == null || this.find(o.id)) o.id = nextId(this.list);
      const after = copyOf(this.list);
      after.push(o);
      this.apply(after);
      this.select(o.id);
      return o.id;
    }

    // ---- pointer

    ownNode(target) {
      const el = target && target.closest ? target.closest('.sheet-object') : null;
      if (!el || (el.parentNode !== this.host && el.parentNode !== this.pinHost)) return null;
      return el;
    }

    press(e) {
      const el = this.ownNode(e.target);
      if (!el) {
        if (this.selectedId != null) this.select(null, true);
        return;
      }
      e.stopPropagation();
      if (e.button !== 0) return;
      e.preventDefault();
      const id = el.getAttribute('data-object');
      const obj = this.find(id);
      if (!obj) return;
      this.select(id);
      if (!isAnchor(obj.anchor)) return;
      const handle = e.target.closest('.sheet-object-handle');
      this.drag = {
        id: id, handle: handle ? handle.getAttribute('data-handle') : null,
        x0: e.clientX, y0: e.clientY, anchor: obj.anchor, next: null, rect: null, started: false,
      };
      const d = root.document;
      d.addEventListener('pointermove', this.moveFn, true);
      d.addEventListener('pointerup', this.upFn, true);
    }

    dragMove(e) {
      const dr = this.drag;
      if (!dr) return;
      const z = this.grid.zoom || 1;
      const dx = (e.clientX - dr.x0) / z, dy = (e.clientY - dr.y0) / z;
      if (!dr.started && Math.abs(dx) < DRAG_START && Math.abs(dy) < DRAG_START) return;
      dr.started = true;
      e.preventDefault();
      const g = this.geometry();
      dr.next = dr.handle
        ? resizeBy(dr.anchor, dr.handle, dx, dy, g, { keep: e.shiftKey, snap: e.altKey })
        : moveBy(dr.anchor, dx, dy, g, e.altKey);
      dr.rect = rectOf(dr.next, g);
      const n = this.nodes.get(dr.id);
      if (n) this.place(n, dr.rect, this.view());
    }

    dragStop() {
      const d = root.document;
      d.removeEventListener('pointermove', this.moveFn, true);
      d.removeEventListener('pointerup', this.upFn, true);
      const dr = this.drag;
      this.drag = null;
      return dr;
    }

    dragEnd() {
      const dr = this.dragStop();
      if (!dr || !dr.started || !dr.next) return;
      const obj = this.find(dr.id);
      if (!obj) return;
      const next = Object.assign(copyOf(obj), { anchor: dr.next });
      if (!this.change(dr.id, next)) this.layout();
      this.select(dr.id);
    }

    // ---- keys

    key(e) {
      if (this.selectedId == null) return;
      const obj = this.find(this.selectedId);
      if (!obj) return;
      const k = e.key;
      const tab = k === 'Tab' || e.keyCode === 9;
      const ctrl = e.ctrlKey || e.metaKey;
      const stop = () => { e.preventDefault(); e.stopPropagation(); };
      if (tab) {
        stop();
        const ids = this.list.filter((o) => o && o.id != null).map((o) => o.id);
        const i = ids.indexOf(obj.id);
        this.select(ids[(i + (e.shiftKey ? ids.length - 1 : 1)) % ids.length]);
        return;
      }
      if (k === 'Escape') { stop(); this.select(null); return; }
      if (k === 'Delete' || k === 'Backspace') { stop(); this.change(obj.id, null); return; }
      const dir = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[k];
      if (dir && isAnchor(obj.anchor)) {
        stop();
        const g = this.geometry();
        const r = rectOf(obj.anchor, g);
        let dx = dir[0], dy = dir[1];
        if (ctrl) {
          if (dx) dx = this.edgeStep(r.x, dx, g.colAt, g.colStart) - r.x;
          if (dy) dy = this.edgeStep(r.y, dy, g.rowAt, g.rowStart) - r.y;
        }
        this.change(obj.id, Object.assign(copyOf(obj), { anchor: moveBy(obj.anchor, dx, dy, g, false) }));
        this.select(obj.id);
        return;
      }
      // Typing while an object is selected must not start editing the cell under it.
      if (!ctrl && !e.altKey && (k.length === 1 || k === 'Enter' || k === 'F2')) stop();
    }

    // The next (dir 1) or previous (dir -1) track edge from v.
    edgeStep(v, dir, at, start) {
      const i = at(Math.max(0, v));
      if (dir > 0) return start(i + 1);
      const a = start(i);
      return a < v ? a : start(Math.max(0, i - 1));
    }

    // ---- clipboard

    focused() {
      const a = root.document.activeElement;
      return !!a && (this.host.contains(a) || this.pinHost.contains(a));
    }

    clip(e, cut) {
      if (this.selectedId == null || !this.focused() || !e.clipboardData) return;
      const obj = this.find(this.selectedId);
      if (!obj) return;
      e.preventDefault();
      e.stopPropagation();
      e.clipboardData.setData(CLIP_TYPE, JSON.stringify(obj));
      e.clipboardData.setData('text/plain', labelOf(obj));
      if (cut) this.change(obj.id, null);
    }

    paste(e) {
      const grid = this.grid;
      const a = root.document.activeElement;
      if (!e.clipboardData || grid.editing || !a || !(a === grid.host || grid.host.contains(a)) || a === grid.editor) return;
      const types = e.clipboardData.types ? Array.from(e.clipboardData.types) : [];
      if (types.indexOf(CLIP_TYPE) < 0) return;
      const obj = pastedObject(e.clipboardData.getData(CLIP_TYPE));
      if (!obj) return;
      e.preventDefault();
      e.stopPropagation();
      this.pasteObject(obj);
    }

    // Adds a copy of the same size beside the selected object, else at the selected cell.
    pasteObject(obj) {
      const g = this.geometry();
      const size = rectOf(obj.anchor, g);
      const sel = this.selectedId != null ? this.find(this.selectedId) : null;
      let x, y;
      if (sel && isAnchor(sel.anchor)) {
        const r = rectOf(sel.anchor, g);
        x = r.x + PASTE_STEP; y = r.y + PASTE_STEP;
      } else {
        const c = this.grid.sel ? this.grid.sel.c : 0, r = this.grid.sel ? this.grid.sel.r : 0;
        x = g.colStart(c); y = g.rowStart(r);
      }
      const copy = copyOf(obj);
      delete copy.id;
      copy.anchor = anchorOf({ x: x, y: y, w: size.w, h: size.h }, g);
      return this.add(copy);
    }
  }

  const SheetObjects = {
    MIN_SIZE, CLIP_TYPE, HANDLES,
    geometryOf, rectOf, anchorOf, moveBy, resizeBy, shiftAnchor, shiftObjects, nextId, copyOf, pastedObject,
    Layer,
  };
  root.SheetObjects = SheetObjects;
  if (typeof module === 'object' && module.exports) module.exports = SheetObjects;
})(typeof globalThis !== 'undefined' ? globalThis : this);
