'use strict';
// The grid's geometry: the sheet's extent, the scrolled box and its cap,
// the window of tracks in view, track sizes and hidden tracks, zoom, the
// pointer's cell, and measuring text to fit a column or a row.
// Reads: SheetGridTracks, SheetGridStyle, SheetValues, SheetExtent.
(function (root) {
  const { DEFAULTS, MIN_TRACK, FIT_MAX, FIT_MAX_ROW, MAX_COLS, MAX_ROWS, SCROLL_CAP, REBASE, Sizes, isNum, clamp, div, span } = root.SheetGridTracks;
  const { fontFamilyCss, fontSizeCss } = root.SheetGridStyle;

  function values() { return root.SheetValues; }

  function sameMap(a, b) {
    if (a.size !== b.size) return false;
    for (const [k, v] of a) if (b.get(k) !== v) return false;
    return true;
  }

  function sameSet(a, b) {
    if (a.size !== b.size) return false;
    for (const k of a) if (!b.has(k)) return false;
    return true;
  }

  // Frozen panes as a grid takes them from a stored layout.
  function frozenOf(obj) {
    const f = (obj && obj.frozen) || {};
    const n = (v) => (isNum(v) && v > 0 ? Math.floor(v) : 0);
    return { rows: n(f.rows), cols: n(f.cols) };
  }

  function layoutRecord(cols, rows, frozen) {
    const out = { cols: cols.toJSON(), rows: rows.toJSON() };
    if (frozen.rows > 0 || frozen.cols > 0) out.frozen = { rows: frozen.rows, cols: frozen.cols };
    return out;
  }

  // What a new grid of the default sizes answers from layout() once given
  // `obj`, without a grid: a conversion nobody sees mounts none.
  function heldLayout(obj) {
    const cols = new Sizes(DEFAULTS.cellW), rows = new Sizes(DEFAULTS.cellH);
    cols.load(obj && obj.cols);
    rows.load(obj && obj.rows);
    return layoutRecord(cols, rows, frozenOf(obj));
  }

  // Methods the grid takes on (grid.js).
  class Geometry {
    portSize() {
      return { w: this.port.clientWidth || 900, h: this.port.clientHeight || 600 };
    }

    reflow() {
      const { w, h } = this.portSize();
      const view = { cols: Math.ceil(w / this.o.cellW), rows: Math.ceil(h / this.o.cellH) };
      const used = this.cells.used();
      const plan = root.SheetExtent.plan(used, { reach: this.sel, view: view });
      // A sheet ends where Excel's does.
      plan.cols = Math.min(plan.cols, MAX_COLS);
      plan.rows = Math.min(plan.rows, MAX_ROWS);
      if (!root.SheetExtent.differs(plan, this.geom)) {
        this.sizeCanvas(); // past the cap the box depends on the port's size too
        return false;
      }
      this.geom = plan;
      this.applyGeometry();
      if (this.onGeometry) this.onGeometry(this.geom, used);
      return true;
    }

    applyGeometry() {
      this.colSizes.rebuild(this.geom.cols);
      this.rowSizes.rebuild(this.geom.rows);
      this.sizeCanvas();
      this.win = null;
      this.dropHeads(this.headCols, this.freeHeadCols);
      this.dropHeads(this.headRows, this.freeHeadRows);
      this.paint();
      this.placeSelection();
      if (this.onTracks) this.onTracks();
    }

    sizeCanvas() {
      const { w, h } = this.portSize();
      const cap = Math.floor(SCROLL_CAP / (this.zoom || 1));
      this.spanX = span(this.colSizes.total(), w, cap);
      this.spanY = span(this.rowSizes.total(), h, cap);
      const sw = this.spanX.size + 'px', sh = this.spanY.size + 'px';
      // A canvas that moves with the view holds only the mounted window; its
      // own box would carry the scroll range past the spacer.
      const cw = this.spanX.k === 1 ? sw : '0px', ch = this.spanY.k === 1 ? sh : '0px';
      // Compared with what was written: the style reads back rounded.
      const key = cw + ' ' + ch + ' ' + sw + ' ' + sh;
      if (key === this.canvasKey) return;
      this.canvasKey = key;
      this.canvas.style.width = cw;
      this.canvas.style.height = ch;
      this.spacer.style.width = sw;
      this.spacer.style.height = sh;
    }

    // The port's scroll offsets in sheet px.
    scrollTopPx() { return this.port.scrollTop * this.spanY.k; }
    scrollLeftPx() { return this.port.scrollLeft * this.spanX.k; }

    scrollToPx(left, top) {
      if (left != null) this.port.scrollLeft = left / this.spanX.k;
      if (top != null) this.port.scrollTop = top / this.spanY.k;
    }

    // Past the cap the canvas moves by what the mapped offset gained over the
    // native one. Boxes and transforms are clamped at the same limit, so what
    // the canvas holds is placed from an origin near the view (`baseX`,
    // `baseY`), moved when the view goes far from it; answers whether it moved.
    shiftCanvas(vx, vy) {
      // The origin sits half a step above the view, so scrolling either way
      // keeps one origin for a long while and what it places stays positive.
      const rebase = (k, v, base) => (k === 1 ? 0 : v - base < REBASE / 4 || v - base > REBASE ? Math.max(0, Math.floor(v - REBASE / 2)) : base);
      if (vx == null) vx = this.scrollLeftPx();
      if (vy == null) vy = this.scrollTopPx();
      const bx = rebase(this.spanX.k, vx, this.baseX), by = rebase(this.spanY.k, vy, this.baseY);
      const moved = bx !== this.baseX || by !== this.baseY;
      this.baseX = bx;
      this.baseY = by;
      const ox = bx + vx / this.spanX.k - vx, oy = by + vy / this.spanY.k - vy;
      if (ox !== this.shiftX || oy !== this.shiftY) {
        this.shiftX = ox;
        this.shiftY = oy;
        this.canvas.style.transform = ox || oy ? 'translate(' + ox + 'px,' + oy + 'px)' : '';
      }
      return moved;
    }

    window(top, left) {
      if (top == null) top = this.scrollTopPx();
      if (left == null) left = this.scrollLeftPx();
      const h = this.port.clientHeight || 600, w = this.port.clientWidth || 900;
      const pad = this.o.overscanScreens;
      const padY = Math.ceil((h * pad) / this.o.cellH), padX = Math.ceil((w * pad) / this.o.cellW);
      const g = this.geom;
      return {
        r1: Math.max(0, this.rowSizes.at(top) - padY),
        r2: Math.min(g.rows - 1, this.rowSizes.at(top + h - 1) + padY),
        c1: Math.max(0, this.colSizes.at(left) - padX),
        c2: Math.min(g.cols - 1, this.colSizes.at(left + w - 1) + padX),
      };
    }

    setTrack(isCol, i, size) {
      (isCol ? this.colSizes : this.rowSizes).set(i, size);
      this.applyGeometry();
    }

    layout() {
      return layoutRecord(this.colSizes, this.rowSizes, this.frozen);
    }

    setLayout(obj) {
      obj = obj || {};
      const cols = new Map(this.colSizes.custom), rows = new Map(this.rowSizes.custom);
      this.colSizes.load(obj.cols);
      this.rowSizes.load(obj.rows);
      const frozen = frozenOf(obj);
      // A layout that changes nothing (a sheet of default sizes on a new
      // grid) leaves the painted grid as it is: painting it again would lay
      // the page out once more.
      const same = this.geom && sameMap(cols, this.colSizes.custom) && sameMap(rows, this.rowSizes.custom) &&
        frozen.rows === this.frozen.rows && frozen.cols === this.frozen.cols;
      this.frozen = frozen;
      if (same) return;
      this.frozenKey = null;
      this.applyGeometry();
    }

    frozenPanes() { return { rows: this.frozen.rows, cols: this.frozen.cols }; }

    setHiddenRows(rows) { this.setHidden(false, rows); }
    setHiddenCols(cols) { this.setHidden(true, cols); }
    hiddenRows() { return new Set(this.rowSizes.hidden); }
    hiddenCols() { return new Set(this.colSizes.hidden); }

    setHidden(isCol, list) {
      const sizes = isCol ? this.colSizes : this.rowSizes;
      const was = sizes.hidden;
      sizes.hidden = list instanceof Set ? list : new Set(list ? Array.from(list) : []);
      // The same lines hidden again (every mount sets them) change nothing painted.
      if (!this.geom || !sameSet(was, sizes.hidden)) this.applyGeometry();
      const last = (isCol ? this.geom.cols : this.geom.rows) - 1;
      let i = isCol ? this.sel.c : this.sel.r;
      if (!sizes.hidden.has(i)) return;
      while (i < last && sizes.hidden.has(i)) i++;
      if (isCol) this.select(i, this.sel.r); else this.select(this.sel.c, i);
    }

    setZoom(z) {
      z = Number(z);
      z = isNum(z) && z !== 0 ? clamp(z, 0.5, 2) : 1;
      this.zoom = z;
      this.glyphCache = null; // text is drawn anew at another size
      this.host.style.zoom = z === 1 ? '' : String(z);
      this.win = null;
      this.frozenKey = null;
      this.reflow();
      this.applyGeometry();
      this.reveal();
    }

    // An element's box in screen px, the unit of a pointer's clientX and
    // clientY. Inside the zoomed host Chromium answers rects in screen px,
    // WebKit in the host's own px (screen px / zoom); which one is read off
    // the port, whose offsetWidth is in the host's own px in both.
    screenRect(el) {
      const r = el.getBoundingClientRect();
      const z = this.zoom || 1;
      if (z === 1) return r;
      if (this.rectZoom !== z) {
        const w = this.port.getBoundingClientRect().width, own = this.port.offsetWidth;
        if (!w || !own) return r;
        const k = (z * own) / w;
        this.rectScale = Math.abs(k - z) < Math.abs(k - 1) ? z : 1;
        this.rectZoom = z;
      }
      const f = this.rectScale;
      if (f === 1) return r;
      return { left: r.left * f, top: r.top * f, right: r.right * f, bottom: r.bottom * f, width: r.width * f, height: r.height * f };
    }

    cellAt(clientX, clientY) {
      const rect = this.screenRect(this.port);
      const z = this.zoom || 1;
      // Over a frozen band the layer shows the frozen cells, which do not
      // scroll along that axis.
      const vx = (clientX - rect.left) / z, vy = (clientY - rect.top) / z;
      const fw = this.frozen.cols ? this.colSizes.start(this.frozen.cols) : 0;
      const fh = this.frozen.rows ? this.rowSizes.start(this.frozen.rows) : 0;
      const x = vx >= 0 && vx < fw ? vx : vx + this.scrollLeftPx();
      const y = vy >= 0 && vy < fh ? vy : vy + this.scrollTopPx();
      if (x < 0 || y < 0) return null;
      return { c: Math.min(this.geom.cols - 1, this.colSizes.at(x)), r: Math.min(this.geom.rows - 1, this.rowSizes.at(y)) };
    }

    headIndex(map, node) {
      if (node && node._i != null) return node._i;
      for (const [i, n] of map) if (n === node) return i;
      return null;
    }

    // ---- measuring ----

    ruler() {
      if (!this.rulerNode || this.rulerNode.parentNode !== this.canvas) {
        this.rulerNode = div('sheet-ruler');
        this.canvas.appendChild(this.rulerNode);
      }
      return this.rulerNode;
    }

    measure(text) {
      const r = this.ruler();
      r.textContent = text;
      return this.screenRect(r).width / (this.zoom || 1);
    }

    measures() { return this.measure('M'.repeat(20)) > this.measure('M'); }

    fitColumn(c) {
      if (!this.measures()) return false;
      const rows = this.cells.used().rows;
      let widest = 0;
      this.cells.scan(c, 0, c, rows - 1, (i, cc, r) => {
        const text = values().format(this.cells.value(cc, r));
        if (text) widest = Math.max(widest, this.measure(text));
      });
      if (!widest) this.setTrack(true, c, null);
      else this.setTrack(true, c, Math.min(FIT_MAX, Math.max(MIN_TRACK, widest + 2)));
      return true;
    }

    wrapHeight(c, r) {
      const look = this.look(c, r);
      if (!look || !look.wrap) return 0;
      const text = values().formatStyled(this.cells.value(c, r), look);
      if (!text) return 0;
      const rl = this.ruler();
      const before = rl.getAttribute('style');
      const fam = fontFamilyCss(look.font), size = fontSizeCss(look.size);
      rl.style.cssText = 'white-space:pre-wrap;overflow-wrap:anywhere;box-sizing:content-box;width:' +
        Math.max(10, this.colSizes.sizeOf(c) - 13) + 'px;' + (fam ? 'font-family:' + fam + ';' : '') +
        (size ? 'font-size:' + size + ';' : '') + (look.b ? 'font-weight:700;' : '');
      rl.textContent = text;
      const h = this.screenRect(rl).height / (this.zoom || 1);
      if (before == null) rl.removeAttribute('style'); else rl.setAttribute('style', before);
      return h;
    }

    fitRow(r) {
      const cols = this.cells.used().cols;
      // only a wrapped cell is measured, and asking whether text measures
      // lays the page out: a row with none asks nothing
      let wraps = false;
      for (let c = 0; c < cols && !wraps; c++) { const look = this.look(c, r); wraps = !!(look && look.wrap); }
      if (!wraps || !this.measures()) return false;
      let tallest = 0;
      for (let c = 0; c < cols; c++) tallest = Math.max(tallest, this.wrapHeight(c, r));
      if (!tallest) return false;
      const want = Math.min(FIT_MAX_ROW, Math.ceil(tallest) + 8);
      if (want <= this.rowSizes.sizeOf(r)) return false;
      this.setTrack(false, r, want);
      return true;
    }

    startResize(e, node, isCol) {
      const i = this.headIndex(isCol ? this.headCols : this.headRows, node);
      if (i == null) return;
      const sizes = isCol ? this.colSizes : this.rowSizes;
      this.drag = { i: i, isCol: isCol, from: isCol ? e.clientX : e.clientY, size: sizes.sizeOf(i) };
      this.host.classList.add(isCol ? 'is-sizing-col' : 'is-sizing-row');
      e.preventDefault();
    }
  }

  Geometry.heldLayout = heldLayout;
  root.SheetGridGeometry = Geometry;
  if (typeof module === 'object' && module.exports) module.exports = Geometry;
})(typeof globalThis !== 'undefined' ? globalThis : this);
