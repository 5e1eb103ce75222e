'use strict';
// The grid of the sheet on screen: a virtual grid of page elements that
// mounts only the cells in the window, with the tracks (column widths and
// row heights), the painting of values and looks, the selection and its keys,
// and the cell editor with the page's hooks.
//
// Positions are the sheet's own pixels. A browser clamps a box at about 33.5
// million device pixels, which a full-height sheet at zoom 2 passes, so the
// scrolled box is capped (`span`) and, past the cap, the port's scroll offset
// maps onto the sheet by a factor and the canvas is shifted to match.
(function (root) {
  const DEFAULTS = Object.freeze({
    cellW: 104, // default column width, px
    cellH: 24, // default row height, px
    headW: 52, // width of the row-number header, px
    headH: 24, // height of the column-letter header, px
    overscanScreens: 0, // extra screens of tracks mounted beyond the window
  });

  const MIN_TRACK = 8; // no custom size is smaller, so a track can be grabbed again
  const GRAB = 5; // px from a header edge that resize instead of select
  const FIT_MAX = 520; // widest a fitted column gets
  const FIT_MAX_ROW = 409; // tallest a fitted row gets
  const MAX_COLS = 16384; // XFD
  const MAX_ROWS = 1048576;
  const SERIES_MAX = 10000; // the most cells one Series run writes per line
  const STYLE_CAP = 250000; // a plain selection larger than this is no format
  const SCROLL_CAP = 32000000; // device px the scrolled box may reach; Chromium clamps at 2^25 - 4
  const REBASE = 500000; // px the view may go from the canvas origin before it moves
  const EDGE_MS = 30; // edge timer period while a drag is outside the port

  const PIN_TEXT = {
    pending: 'Excel calculates this; the file has no result',
    stale: 'Last calculated by Excel. A cell it reads was edited since, so Excel recalculates it when the file opens',
    excel: 'Last calculated by Excel',
  };

  // Built once: the class texts of a cell element.
  const CLASS = {
    plain: 'sheet-cell',
    num: 'sheet-cell is-num',
    bool: 'sheet-cell is-bool',
    err: 'sheet-cell is-error',
    numErr: 'sheet-cell is-num is-error',
  };

  const HEX_COLOR = /^#[0-9a-fA-F]{3,8}$/;
  const HEX6 = /^#[0-9a-fA-F]{6}$/;
  const FONT_NAME = /^[\p{L}\p{N} ._-]{1,64}$/u;
  const BORDER_LOOK = Object.freeze({
    thin: '1px solid',
    medium: '2px solid',
    thick: '3px solid',
    dashed: '1px dashed',
    dotted: '1px dotted',
    double: '3px double', // a double line needs three pixels to show as two
  });

  function values() { return root.SheetValues; }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function clamp(v, lo, hi) { return v < lo ? lo : v > hi ? hi : v; }

  // ---- column names ----

  // Bijective base 26: 0 is A, 25 is Z, 26 is AA.
  function columnName(c) {
    let n = Math.floor(c) + 1;
    let s = '';
    while (n > 0) {
      const d = (n - 1) % 26;
      s = String.fromCharCode(65 + d) + s;
      n = (n - 1 - d) / 26;
    }
    return s;
  }

  // ---- track sizes ----

  // Offsets are built only as far as the last resized or hidden track: past
  // it every track has the default size, so a sheet of a million untouched
  // rows costs nothing to lay out and every position is still one lookup.
  class Sizes {
    constructor(def) {
      this.def = def;
      this.custom = new Map();
      this.hidden = new Set();
      this.count = 0; // allocated tracks
      this.built = 0; // tracks with an entry in offsets
      this.offsets = new Float64Array(1);
    }

    sizeOf(i) {
      if (this.hidden.size && this.hidden.has(i)) return 0;
      const s = this.custom.size ? this.custom.get(i) : undefined;
      return s === undefined ? this.def : s;
    }

    set(i, size) {
      if (size == null || !isNum(+size)) { this.custom.delete(i); return; }
      const px = Math.max(MIN_TRACK, Math.round(+size));
      if (px === this.def) this.custom.delete(i);
      else this.custom.set(i, px);
    }

    rebuild(count) {
      let last = -1;
      for (const i of this.custom.keys()) if (i > last && i < count) last = i;
      for (const i of this.hidden) if (i > last && i < count) last = i;
      const built = last + 1;
      const o = new Float64Array(built + 1);
      for (let i = 0; i < built; i++) o[i + 1] = o[i] + this.sizeOf(i);
      this.count = count;
      this.built = built;
      this.offsets = o;
      return o;
    }

    start(i) {
      if (i <= this.built) return this.offsets[i < 0 ? 0 : i];
      return this.offsets[this.built] + (i - this.built) * this.def;
    }

    total() { return this.start(this.count); }

    at(px) {
      if (!(px > 0)) return 0;
      const o = this.offsets;
      const last = o[this.built];
      if (px >= last) return this.built + Math.floor((px - last) / this.def);
      let lo = 0, hi = this.built;
      while (lo < hi - 1) {
        const mid = (lo + hi) >> 1;
        if (o[mid] <= px) lo = mid; else hi = mid;
      }
      return lo;
    }

    toJSON() {
      const out = {};
      for (const [i, s] of this.custom) out[String(i)] = s;
      return out;
    }

    load(obj) {
      this.custom.clear();
      if (!obj || typeof obj !== 'object') return;
      for (const k of Object.keys(obj)) {
        const i = Number(k), v = obj[k];
        if (k.trim() === '' || !Number.isInteger(i) || i < 0 || !isNum(v)) continue;
        this.set(i, v);
      }
    }
  }

  // How one axis of the sheet maps onto the port's scroll range. Up to the
  // cap the box is the sheet (k = 1); past it the box is capped and a scroll
  // offset s shows the sheet from s * k, so both ends still meet.
  function span(total, view, cap) {
    view = Math.max(0, view);
    if (total <= cap || cap <= view) return { size: total, k: 1 };
    return { size: cap, k: (total - view) / (cap - view) };
  }

  // ---- style functions (shared with printing) ----

  function formatValue(v) { return values().format(v); }

  function fontFamilyCss(name) {
    if (typeof name !== 'string' || !FONT_NAME.test(name)) return '';
    return '"' + name + '", system-ui, sans-serif';
  }

  function fontSizeCss(size) {
    const n = typeof size === 'string' && size.trim() !== '' ? Number(size) : size;
    if (!isNum(n) || n < 1 || n > 409) return '';
    return Math.round((n / 11) * 1000) / 1000 + 'em';
  }

  function borderCss(side) {
    if (typeof side !== 'string' || !side) return '';
    const at = side.indexOf(':');
    const name = at < 0 ? side : side.slice(0, at);
    const colour = at < 0 ? '' : side.slice(at + 1);
    if (!Object.prototype.hasOwnProperty.call(BORDER_LOOK, name)) return '';
    return BORDER_LOOK[name] + ' ' + (HEX6.test(colour) ? colour : 'var(--qo-ui-text)');
  }

  function gradientCss(style) {
    const g = style && style.grad;
    if (!g || typeof g !== 'object' || typeof style.fill !== 'string' || typeof g.base !== 'string') return '';
    if (style.fill.toLowerCase() !== g.base.toLowerCase()) return '';
    const stops = Array.isArray(g.stops) ? g.stops.filter((s) => Array.isArray(s) && isNum(s[0]) &&
      s[0] >= 0 && s[0] <= 1 && typeof s[1] === 'string' && HEX6.test(s[1])) : [];
    if (stops.length < 2) return '';
    const list = stops.map((s) => s[1] + ' ' + Math.round(s[0] * 100) + '%').join(', ');
    if (g.kind === 'path') {
      const b = Array.isArray(g.box) && g.box.length === 4 && g.box.every(isNum) ? g.box : [0.5, 0.5, 0.5, 0.5];
      return 'radial-gradient(circle at ' + Math.round((b[0] + b[1]) * 50) + '% ' +
        Math.round((b[2] + b[3]) * 50) + '%, ' + list + ')';
    }
    // Excel's angle runs clockwise from left to right, the page's from bottom to top.
    const deg = Math.round(((isNum(g.degree) ? g.degree : 0) + 90) % 360);
    return 'linear-gradient(' + deg + 'deg, ' + list + ')';
  }

  // A file's text rotation: 255 stacked, 90 up, 180 down, 1..180 an angle.
  function rotation(rot) {
    if (rot === 255) return { mode: 'stacked' };
    if (rot === 90) return { mode: 'up' };
    if (rot === 180) return { mode: 'down' };
    if (Number.isInteger(rot) && rot >= 1 && rot <= 180) return { mode: 'angle', deg: rot <= 90 ? rot : -(rot - 90) };
    return null;
  }

  // The inline style of a look, in a fixed order so equal looks give equal
  // texts; the text doubles as the key that tells whether anything changed.
  function styleCss(look, cls) {
    if (!look) return '';
    let s = '';
    if (look.wrap) s += 'white-space:pre-wrap;overflow-wrap:anywhere;';
    if (look.valign === 'top') s += 'align-items:flex-start;';
    else if (look.valign === 'middle') s += 'align-items:center;';
    const b = look.borders;
    if (b && typeof b === 'object') {
      const t = borderCss(b.t), r = borderCss(b.r), bb = borderCss(b.b), l = borderCss(b.l);
      if (t) s += 'border-top:' + t + ';';
      if (r) s += 'border-right:' + r + ';';
      if (bb) s += 'border-bottom:' + bb + ';';
      if (l) s += 'border-left:' + l + ';';
    }
    const fam = fontFamilyCss(look.font);
    if (fam) s += 'font-family:' + fam + ';';
    const size = fontSizeCss(look.size);
    if (size) s += 'font-size:' + size + ';';
    if (look.b) s += 'font-weight:700;';
    if (look.i) s += 'font-style:italic;';
    if (look.u || look.s) s += 'text-decoration:' + (look.u ? 'underline' : '') + (look.u && look.s ? ' ' : '') + (look.s ? 'line-through' : '') + ';';
    if (typeof look.color === 'string' && HEX_COLOR.test(look.color)) s += 'color:' + look.color + ';';
    if (typeof look.fill === 'string' && HEX_COLOR.test(look.fill)) s += 'background-color:' + look.fill + ';';
    const grad = gradientCss(look);
    if (grad) s += 'background-image:' + grad + ';';
    if (Number.isInteger(look.indent) && look.indent >= 1 && look.indent <= 250) {
      const right = look.align === 'right' ||
        (look.align !== 'left' && look.align !== 'center' && / is-num/.test(cls || ''));
      s += (right ? 'padding-right:' : 'padding-left:') + (6 + 9 * look.indent) + 'px;';
    }
    const rot = rotation(look.rot);
    if (rot && rot.mode !== 'angle') s += 'writing-mode:vertical-rl;' + (rot.mode === 'stacked' ? 'text-orientation:upright;' : '');
    if (look.align === 'left') s += 'justify-content:flex-start;text-align:left;';
    else if (look.align === 'right') s += 'justify-content:flex-end;text-align:right;';
    else if (look.align === 'center') s += 'justify-content:center;text-align:center;';
    return s;
  }

  function isTextNf(look) { return !!look && (look.nf === '@' || look.nf === 'builtin:49'); }

  function div(cls) {
    const d = root.document.createElement('div');
    if (cls) d.className = cls;
    return d;
  }

  function sameRect(a, b) {
    return !!a && !!b && a.r1 === b.r1 && a.r2 === b.r2 && a.c1 === b.c1 && a.c2 === b.c2;
  }

  // The cells of window a outside window b: at most four bands.
  function eachOutside(a, b, fn) {
    for (let r = a.r1; r <= a.r2; r++) {
      if (!b || r < b.r1 || r > b.r2) {
        for (let c = a.c1; c <= a.c2; c++) fn(c, r);
      } else {
        for (let c = a.c1; c <= a.c2 && c < b.c1; c++) fn(c, r);
        for (let c = Math.max(a.c1, b.c2 + 1); c <= a.c2; c++) fn(c, r);
      }
    }
  }

  // ---- the grid ----

  class Grid {
    constructor(host, cells, opts) {
      this.o = Object.assign({}, DEFAULTS, opts || {});
      this.host = host;
      this.cells = cells;
      this.mounted = new Map();
      this.free = [];
      this.headCols = new Map();
      this.headRows = new Map();
      this.freeHeadCols = [];
      this.freeHeadRows = [];
      this.extraMounts = new Set();
      this.lastCell = null;
      this.contentStamp = 0;
      this.paints = 0;
      this.sel = { c: 0, r: 0 };
      this.mark = null;
      this.whole = null;
      this.anchorCol = 0;
      this.dragging = false;
      this.dragEdge = false;
      this.kept = null; // the range Enter and Tab walk, while they walk it
      this.pointer = null;
      this.headSel = null;
      this.filling = null; // {from} while the fill handle is dragged
      this.fillPreview = null;
      this.edgeTimer = null;
      this.colSizes = new Sizes(this.o.cellW);
      this.rowSizes = new Sizes(this.o.cellH);
      this.merges = [];
      this.mergeIndex = root.SheetMerges.index([]);
      this.geom = null;
      this.win = null;
      this.paintedTop = -1;
      this.paintedLeft = -1;
      this.frozen = { rows: 0, cols: 0 };
      this.zoom = 1;
      this.drag = null;
      this.rulerNode = null;
      this.spanX = { size: 0, k: 1 };
      this.spanY = { size: 0, k: 1 };
      this.shiftX = 0;
      this.shiftY = 0;
      this.baseX = 0;
      this.baseY = 0;
      this.editing = null;
      this.resume = null;
      this.pick = null;
      this.pickFrom = null;
      this.ink = null;
      this.history = this.o.history || new root.SheetHistory.History();
      this.history.scope = this.o.sheetId != null ? this.o.sheetId : null;
      this.build();
      this.bind();
      this.reflow();
    }

    // ---- skeleton ----

    build() {
      const h = this.host;
      h.classList.add('sheet');
      h.style.setProperty('--head-w', this.o.headW + 'px');
      h.style.setProperty('--head-h', this.o.headH + 'px');
      h.tabIndex = 0;
      h.style.zoom = ''; // a grid starts at 1 whatever the host's last grid was zoomed to
      h.replaceChildren();
      this.corner = div('sheet-corner');
      this.colHead = div('sheet-colhead');
      this.colInner = div('sheet-head-inner');
      this.colHead.appendChild(this.colInner);
      this.rowHead = div('sheet-rowhead');
      this.rowInner = div('sheet-head-inner');
      this.rowHead.appendChild(this.rowInner);
      this.port = div('sheet-port');
      this.spacer = div('sheet-spacer');
      this.canvas = div('sheet-canvas');
      this.editor = root.document.createElement('input');
      this.editor.type = 'text';
      this.editor.className = 'sheet-editor';
      this.editor.hidden = true;
      this.editor.spellcheck = false;
      this.editor.autocomplete = 'off';
      this.canvas.appendChild(this.editor);
      this.port.appendChild(this.spacer);
      this.port.appendChild(this.canvas);
      h.append(this.corner, this.colHead, this.rowHead, this.port);
    }

    bind() {
      const d = root.document;
      const on = (el, type, fn, opt) => { el.addEventListener(type, fn, opt); this.unbind.push(() => el.removeEventListener(type, fn, opt)); };
      this.unbind = [];
      on(this.port, 'scroll', () => {
        if (this.port.scrollTop === this.paintedTop && this.port.scrollLeft === this.paintedLeft) return;
        this.paint();
      }, { passive: true });
      on(this.host, 'keydown', (e) => this.onKey(e));
      on(this.editor, 'keydown', (e) => this.onEditorKey(e));
      for (const type of ['keyup', 'keypress']) on(this.editor, type, (e) => e.stopPropagation());
      on(this.canvas, 'pointerdown', (e) => this.pressHandle(e));
      on(this.canvas, 'pointerdown', (e) => this.pressCell(e));
      on(this.canvas, 'pointermove', (e) => this.overCell(e));
      on(this.canvas, 'dblclick', (e) => {
        const n = e.target.closest && e.target.closest('.sheet-cell');
        if (n && n._c != null) this.beginEdit(n._c, n._r);
      });
      const headPress = (e, isCol) => {
        const cls = isCol ? '.sheet-colcell' : '.sheet-rowcell';
        const n = e.target.closest && e.target.closest(cls);
        if (!n) return;
        const rect = this.screenRect(n);
        const z = this.zoom || 1;
        const dist = isCol ? (rect.right - e.clientX) / z : (rect.bottom - e.clientY) / z;
        if (dist <= GRAB) this.startResize(e, n, isCol);
        else this.pressHead(e, n, isCol);
      };
      on(this.colHead, 'pointerdown', (e) => headPress(e, true));
      on(this.rowHead, 'pointerdown', (e) => headPress(e, false));
      const headDouble = (e, isCol) => {
        const n = e.target.closest && e.target.closest(isCol ? '.sheet-colcell' : '.sheet-rowcell');
        if (!n) return;
        const i = this.headIndex(isCol ? this.headCols : this.headRows, n);
        if (i == null) return;
        if (isCol) { if (!this.fitColumn(i)) this.setTrack(true, i, null); }
        else { this.setTrack(false, i, null); this.fitRow(i); }
        if (this.onLayout) this.onLayout();
      };
      on(this.colHead, 'dblclick', (e) => headDouble(e, true));
      on(this.rowHead, 'dblclick', (e) => headDouble(e, false));
      this.headEvents = { press: headPress, double: headDouble }; // the frozen header layers take them too
      on(this.corner, 'pointerdown', (e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        this.focusHost();
        this.selectWhole('all');
      });
      on(d, 'pointermove', (e) => this.docMove(e));
      on(d, 'pointerup', () => this.endDrag());
      on(d, 'pointermove', (e) => this.moveFill(e));
      on(d, 'pointerup', (e) => this.endFill(e));
      on(d, 'keydown', (e) => this.undoKey(e));
      on(d, 'copy', (e) => this.onClipboard(e, false));
      on(d, 'cut', (e) => this.onClipboard(e, true));
      on(d, 'paste', (e) => this.onPasteEvent(e));
      if (root.addEventListener) on(root, 'resize', () => { this.reflow(); this.paint(); });
    }

    destroy() {
      this.stopEdge();
      for (const f of this.unbind || []) f();
      this.unbind = [];
    }

    focusHost() {
      if (root.document.activeElement !== this.host) this.host.focus({ preventScroll: true });
    }

    // ---- extent and layout ----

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
      const out = { cols: this.colSizes.toJSON(), rows: this.rowSizes.toJSON() };
      if (this.frozen.rows > 0 || this.frozen.cols > 0) out.frozen = { rows: this.frozen.rows, cols: this.frozen.cols };
      return out;
    }

    setLayout(obj) {
      obj = obj || {};
      this.colSizes.load(obj.cols);
      this.rowSizes.load(obj.rows);
      const f = obj.frozen || {};
      const n = (v) => (isNum(v) && v > 0 ? Math.floor(v) : 0);
      this.frozen = { rows: n(f.rows), cols: n(f.cols) };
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
      sizes.hidden = list instanceof Set ? list : new Set(list ? Array.from(list) : []);
      this.applyGeometry();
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
      if (!this.measures()) return false;
      const cols = this.cells.used().cols;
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

    // ---- painting ----

    paint() {
      if (!this.geom) return;
      // The offsets are read once, before anything is written, so a paint
      // forces no layout of its own.
      this.paintedTop = this.port.scrollTop;
      this.paintedLeft = this.port.scrollLeft;
      const top = this.paintedTop * this.spanY.k, left = this.paintedLeft * this.spanX.k;
      const w = this.window(top, left);
      if (this.shiftCanvas(left, top)) {
        this.win = null;
        this.dropHeads(this.headCols, this.freeHeadCols);
        this.dropHeads(this.headRows, this.freeHeadRows);
        if (this.editing) this.placeEditor();
      }
      if (!sameRect(w, this.win)) {
        const old = this.win;
        if (old) {
          eachOutside(old, w, (c, r) => {
            const k = c + ':' + r;
            if (!this.extraMounts.has(k)) this.release(k);
          });
        } else {
          for (const k of Array.from(this.mounted.keys())) this.release(k);
          this.extraMounts.clear();
        }
        eachOutside(w, old, (c, r) => this.mount(c, r));
        this.win = w;
        if (this.merges.length || this.extraMounts.size) this.mountCorners(w);
      }
      this.paints++;
      this.paintHeaders(w, top, left);
      this.placeSelection();
    }

    mountCorners(w) {
      const need = new Set();
      const rc = { c0: w.c1, r0: w.r1, c1: w.c2, r1: w.r2 };
      for (const m of this.mergeIndex.within(rc)) {
        if (m[0] < w.c1 || m[1] < w.r1) need.add(m[0] + ':' + m[1]);
      }
      for (const k of this.extraMounts) {
        if (need.has(k)) continue;
        const i = k.indexOf(':'), c = +k.slice(0, i), r = +k.slice(i + 1);
        if (c < w.c1 || c > w.c2 || r < w.r1 || r > w.r2) this.release(k);
      }
      this.extraMounts = need;
      for (const k of need) {
        if (this.mounted.has(k)) continue;
        const i = k.indexOf(':');
        this.mount(+k.slice(0, i), +k.slice(i + 1));
      }
    }

    release(key) {
      const n = this.mounted.get(key);
      if (!n) return;
      n.hidden = true;
      this.free.push(n);
      this.mounted.delete(key);
    }

    mount(c, r) {
      const k = c + ':' + r;
      if (this.mounted.has(k)) return;
      let n = this.free.pop();
      if (!n) {
        n = div(CLASS.plain);
        n.setAttribute('role', 'gridcell');
        n._cls = CLASS.plain;
        n._css = '';
        n._txt = '';
        const after = this.lastCell && this.lastCell.parentNode === this.canvas ? this.lastCell : this.editor;
        after.after(n);
        this.lastCell = n;
      }
      n.hidden = false;
      n._c = c;
      n._r = r;
      const m = this.merges.length ? this.mergeIndex.at(c, r) : null;
      const cs = this.colSizes, rs = this.rowSizes;
      let w, h, z;
      if (m && m[0] === c && m[1] === r) {
        w = cs.start(m[2] + 1) - cs.start(m[0]);
        h = rs.start(m[3] + 1) - rs.start(m[1]);
        z = '1';
      } else {
        w = cs.sizeOf(c);
        h = rs.sizeOf(r);
        z = '';
      }
      const st = n.style;
      if (n._w !== w) { st.width = w + 'px'; n._w = w; }
      if (n._h !== h) { st.height = h + 'px'; n._h = h; }
      if (n._z !== z) { st.zIndex = z; n._z = z; }
      n._vis = undefined;
      n._tf = 'translate(' + (cs.start(c) - this.baseX) + 'px,' + (rs.start(r) - this.baseY) + 'px)';
      st.transform = n._tf;
      this.mounted.set(k, n);
      this.draw(n, c, r);
    }

    draw(node, c, r) {
      const m = this.merges.length ? this.mergeIndex.at(c, r) : null;
      const covered = !!m && (m[0] !== c || m[1] !== r);
      const hidden = covered || this.colSizes.sizeOf(c) === 0 || this.rowSizes.sizeOf(r) === 0;
      if (node._vis !== hidden) { node.style.visibility = hidden ? 'hidden' : ''; node._vis = hidden; }
      if (covered) {
        if (node._txt !== '') { node.textContent = ''; node._txt = ''; node._vk = null; }
        if (node._css !== '') this.writeStyle(node, '');
        return;
      }
      const look = this.look(c, r);
      const v = this.cells.value(c, r);
      const V = values();
      const text = look ? V.formatStyled(v, look) : V.format(v);
      let cls = CLASS.plain;
      if (v && v.type === 'number') cls = CLASS.num;
      else if (v && v.type === 'boolean') cls = CLASS.bool;
      else if (v && v.type === 'error' && !v.pending) cls = CLASS.err;
      const rot = look ? rotation(look.rot) : null;
      const turn = rot && (rot.mode === 'angle' || rot.mode === 'up') ? rot : null;
      const tkey = turn ? turn.mode + (turn.deg || 0) + '|' + text : text;
      if (node._txt !== tkey) {
        if (turn) {
          const span = root.document.createElement('span');
          span.className = 'sheet-turn';
          span.textContent = text;
          span.style.display = 'inline-block';
          span.style.transformOrigin = 'bottom left';
          span.style.transform = turn.mode === 'angle' ? 'rotate(' + -turn.deg + 'deg)' : 'rotate(180deg)';
          node.replaceChildren(span);
        } else {
          node.textContent = text;
        }
        node._txt = tkey;
        node._vk = 'text';
      }
      if (node._cls !== cls) { node.className = cls; node._cls = cls; }
      const pin = typeof this.cells.pinState === 'function' ? this.cells.pinState(c, r) : null;
      const note = look && look.note ? look.note : null;
      const tip = (pin || '') + '|' + (note ? (note.author || '') + '\u0000' + (note.text || '') : '');
      if (node._tip !== tip) {
        if (pin) node.setAttribute('data-pin', pin); else node.removeAttribute('data-pin');
        const parts = [];
        if (pin && PIN_TEXT[pin]) parts.push(PIN_TEXT[pin]);
        if (note) parts.push((note.author ? note.author + ': ' : 'Note: ') + (note.text || ''));
        if (parts.length) node.title = parts.join('\n\n'); else node.removeAttribute('title');
        node._tip = tip;
      }
      let css = styleCss(look, cls);
      if (css && look.indent) css += '|' + cls;
      if (node._css !== css) this.writeStyle(node, css);
    }

    // A new look rewrites the whole inline style, so the placement goes back in.
    writeStyle(node, css) {
      const bar = css.indexOf('|');
      node.style.cssText = (bar < 0 ? css : css.slice(0, bar)) +
        'width:' + node._w + 'px;height:' + node._h + 'px;transform:' + node._tf + ';' +
        (node._z ? 'z-index:' + node._z + ';' : '') + (node._vis ? 'visibility:hidden;' : '');
      node._css = css;
    }

    repaint(keys) {
      for (const k of keys) {
        const n = this.mounted.get(k);
        if (n) this.draw(n, n._c, n._r);
      }
      this.contentStamp++;
      this.paintFrozen();
    }

    repaintAll() {
      for (const n of this.mounted.values()) this.draw(n, n._c, n._r);
      this.contentStamp++;
      this.paintFrozen();
    }

    setMerges(list) {
      const M = root.SheetMerges;
      this.merges = M.clean(list);
      this.mergeIndex = M.index(this.merges);
      this.extraMounts = new Set();
      this.win = null;
      for (const k of Array.from(this.mounted.keys())) this.release(k);
      this.paint();
      this.contentStamp++;
      this.placeSelection();
    }

    mergeAt(c, r) { return this.merges.length ? this.mergeIndex.at(c, r) : null; }

    keep(create) { return typeof this.o.keepOf === 'function' ? this.o.keepOf(!!create) : null; }
    colStyle(c) { const k = this.keep(false); return (k && root.SheetLooks.at(k.colStyles, c)) || null; }
    rowStyle(r) { const k = this.keep(false); return (k && root.SheetLooks.at(k.rowStyles, r)) || null; }
    look(c, r) { return this.cells.style(c, r) || this.rowStyle(r) || this.colStyle(c); }

    paintHeaders(w, top, left) {
      if (top == null) top = this.scrollTopPx();
      if (left == null) left = this.scrollLeftPx();
      this.colInner.style.transform = 'translateX(' + (this.baseX - left) + 'px)';
      this.rowInner.style.transform = 'translateY(' + (this.baseY - top) + 'px)';
      this.paintAxis(true, w.c1, w.c2);
      this.paintAxis(false, w.r1, w.r2);
    }

    paintAxis(isCol, lo, hi) {
      const map = isCol ? this.headCols : this.headRows;
      const pool = isCol ? this.freeHeadCols : this.freeHeadRows;
      const sizes = isCol ? this.colSizes : this.rowSizes;
      for (const [i, n] of map) {
        if (i < lo || i > hi) { n.hidden = true; pool.push(n); map.delete(i); }
      }
      for (let i = lo; i <= hi; i++) {
        if (map.has(i)) continue;
        let n = pool.pop();
        if (!n) {
          n = div(isCol ? 'sheet-colcell' : 'sheet-rowcell');
          (isCol ? this.colInner : this.rowInner).appendChild(n);
        }
        const size = sizes.sizeOf(i);
        n.hidden = size === 0;
        if (isCol) {
          n.style.transform = 'translateX(' + (sizes.start(i) - this.baseX) + 'px)';
          n.style.width = size + 'px';
          n.textContent = columnName(i);
        } else {
          n.style.transform = 'translateY(' + (sizes.start(i) - this.baseY) + 'px)';
          n.style.height = size + 'px';
          n.textContent = String(i + 1);
        }
        n._i = i;
        n.classList.toggle('is-selected', this.headSelected(isCol, i));
        map.set(i, n);
      }
    }

    dropHeads(map, pool) {
      for (const n of map.values()) { n.hidden = true; pool.push(n); }
      map.clear();
    }

    // ---- selection ----

    select(c, r, keepAnchor) {
      if (this.editing && !this.commitEdit()) return;
      c = clamp(Math.floor(c) || 0, 0, MAX_COLS - 1);
      r = clamp(Math.floor(r) || 0, 0, MAX_ROWS - 1);
      const m = this.mergeAt(c, r);
      this.sel = m ? { c: m[0], r: m[1] } : { c: c, r: r };
      this.mark = null;
      this.whole = null;
      this.kept = null;
      if (!keepAnchor) this.anchorCol = this.sel.c;
      if (!this.reflow()) this.placeSelection();
      this.reveal();
      if (this.onSelect) this.onSelect(this.sel.c, this.sel.r);
    }

    extendTo(c, r) {
      if (this.editing && !this.commitEdit()) return;
      this.whole = null;
      if (this.kept) { this.mark = { c: this.sel.c, r: this.sel.r }; this.kept = null; }
      if (!this.mark) this.mark = { c: this.sel.c, r: this.sel.r };
      this.sel = { c: clamp(Math.floor(c) || 0, 0, MAX_COLS - 1), r: clamp(Math.floor(r) || 0, 0, MAX_ROWS - 1) };
      this.anchorCol = this.sel.c;
      if (!this.reflow()) this.placeSelection();
      if (!this.dragEdge) this.reveal();
      if (this.onSelect) this.onSelect(this.sel.c, this.sel.r);
    }

    selectWhole(kind, from, to) {
      if (this.editing && !this.commitEdit()) return;
      const n = (v) => (isNum(v) && v > 0 ? Math.floor(v) : 0);
      from = n(from);
      to = to == null ? from : n(to);
      if (kind === 'col') {
        const m = this.mergeAt(from, this.sel.r);
        this.sel = m ? { c: m[0], r: m[1] } : { c: from, r: this.sel.r };
        this.mark = { c: to, r: this.sel.r };
      } else if (kind === 'row') {
        const m = this.mergeAt(this.sel.c, from);
        this.sel = m ? { c: m[0], r: m[1] } : { c: this.sel.c, r: from };
        this.mark = { c: this.sel.c, r: to };
      } else {
        kind = 'all';
        this.mark = null;
      }
      this.whole = kind;
      this.kept = null;
      this.anchorCol = this.sel.c;
      if (!this.reflow()) this.placeSelection();
      if (this.onSelect) this.onSelect(this.sel.c, this.sel.r);
    }

    extendWhole(dc, dr) {
      if (this.whole === 'col' && dc) this.selectWhole('col', this.sel.c, Math.max(0, this.mark.c + dc));
      else if (this.whole === 'row' && dr) this.selectWhole('row', this.sel.r, Math.max(0, this.mark.r + dr));
    }

    grow(rc) { return this.merges.length ? root.SheetMerges.expand(this.merges, rc) : rc; }

    plainRange() {
      if (this.kept) return this.kept;
      const a = this.sel, b = this.mark || this.sel;
      return this.grow({ c0: Math.min(a.c, b.c), r0: Math.min(a.r, b.r), c1: Math.max(a.c, b.c), r1: Math.max(a.r, b.r) });
    }

    wholeRange(screen) {
      if (!this.whole) return null;
      let cols, rows;
      if (screen) {
        cols = Math.max(1, this.geom.cols);
        rows = Math.max(1, this.geom.rows);
      } else {
        const u = this.cells.used();
        const s = typeof this.cells.styledExtent === 'function' ? this.cells.styledExtent() : { cols: 0, rows: 0 };
        cols = Math.max(1, u.cols, s.cols);
        rows = Math.max(1, u.rows, s.rows);
      }
      let rc;
      if (this.whole === 'col') rc = { c0: Math.min(this.sel.c, this.mark.c), r0: 0, c1: Math.max(this.sel.c, this.mark.c), r1: rows - 1 };
      else if (this.whole === 'row') rc = { c0: 0, r0: Math.min(this.sel.r, this.mark.r), c1: cols - 1, r1: Math.max(this.sel.r, this.mark.r) };
      else rc = { c0: 0, r0: 0, c1: cols - 1, r1: rows - 1 };
      return this.grow(rc);
    }

    range() { return this.wholeRange(false) || this.plainRange(); }
    formatRange() { return this.wholeRange(true) || this.plainRange(); }

    headSelected(isCol, i) {
      if (!this.whole) return false;
      if (this.whole === 'all') return true;
      if (this.whole === 'col') return isCol && i >= Math.min(this.sel.c, this.mark.c) && i <= Math.max(this.sel.c, this.mark.c);
      return !isCol && i >= Math.min(this.sel.r, this.mark.r) && i <= Math.max(this.sel.r, this.mark.r);
    }

    markHeads() {
      for (const [i, n] of this.headCols) n.classList.toggle('is-selected', this.headSelected(true, i));
      for (const [i, n] of this.headRows) n.classList.toggle('is-selected', this.headSelected(false, i));
      this.corner.classList.toggle('is-selected', this.whole === 'all');
    }

    layer(name, before) {
      const key = '_' + name;
      if (!this[key] || this[key].parentNode !== this.canvas) {
        this[key] = div(name);
        if (before && before.parentNode === this.canvas) this.canvas.insertBefore(this[key], before);
        else this.canvas.appendChild(this[key]);
      }
      return this[key];
    }

    box(node, rc) {
      const cs = this.colSizes, rs = this.rowSizes;
      const x = cs.start(rc.c0), y = rs.start(rc.r0);
      node.style.transform = 'translate(' + (x - this.baseX) + 'px,' + (y - this.baseY) + 'px)';
      node.style.width = cs.start(rc.c1 + 1) - x + 'px';
      node.style.height = rs.start(rc.r1 + 1) - y + 'px';
    }

    placeSelection() {
      if (!this.geom) return;
      const outline = this.layer('sheet-selection');
      const wash = this.layer('sheet-range', outline);
      const handle = this.layer('sheet-fill-handle');
      const m = this.mergeAt(this.sel.c, this.sel.r);
      this.box(outline, m ? { c0: m[0], r0: m[1], c1: m[2], r1: m[3] } : { c0: this.sel.c, r0: this.sel.r, c1: this.sel.c, r1: this.sel.r });
      if (this.whole) {
        handle.hidden = true;
      } else {
        const rc = this.range();
        handle.hidden = false;
        handle.style.transform = 'translate(' + (this.colSizes.start(rc.c1 + 1) - 4 - this.baseX) + 'px,' +
          (this.rowSizes.start(rc.r1 + 1) - 4 - this.baseY) + 'px)';
      }
      this.markHeads();
      if (!this.whole && !this.kept && (!this.mark || (this.mark.c === this.sel.c && this.mark.r === this.sel.r))) {
        wash.hidden = true;
      } else {
        wash.hidden = false;
        this.box(wash, this.formatRange());
      }
      this.paintFrozen();
      if (this.onPlace) this.onPlace();
    }

    reveal() {
      const cs = this.colSizes, rs = this.rowSizes;
      const { c, r } = this.sel;
      const x = cs.start(c), y = rs.start(r), w = cs.sizeOf(c), h = rs.sizeOf(r);
      const W = this.port.clientWidth, H = this.port.clientHeight;
      if (!W || !H) return;
      const fr = this.frozen.rows, fc = this.frozen.cols;
      const fh = fr > 0 && r >= fr ? rs.start(fr) : 0;
      const fw = fc > 0 && c >= fc ? cs.start(fc) : 0;
      const top0 = this.scrollTopPx(), left0 = this.scrollLeftPx();
      let top = top0, left = left0;
      if (!(fr > 0 && r < fr)) {
        if (y < top + fh) top = y - fh;
        else if (y + h > top + H) top = y + h - H;
      }
      if (!(fc > 0 && c < fc)) {
        if (x < left + fw) left = x - fw;
        else if (x + w > left + W) left = x + w - W;
      }
      top = Math.max(0, top);
      left = Math.max(0, left);
      if (top === top0 && left === left0) return;
      this.scrollToPx(left !== left0 ? left : null, top !== top0 ? top : null);
      this.paint();
    }

    filled(c, r) { return this.cells.src(c, r) !== ''; }

    runEnd(dc, dr) {
      const cols = this.geom.cols, rows = this.geom.rows;
      let c = this.sel.c, r = this.sel.r;
      const inside = (cc, rr) => cc >= 0 && rr >= 0 && cc < cols && rr < rows;
      if (!inside(c + dc, r + dr)) return { c: c, r: r };
      if (this.filled(c + dc, r + dr)) {
        while (inside(c + dc, r + dr) && this.filled(c + dc, r + dr)) { c += dc; r += dr; }
        return { c: c, r: r };
      }
      c += dc; r += dr;
      while (!this.filled(c, r) && inside(c + dc, r + dr)) { c += dc; r += dr; }
      return { c: c, r: r };
    }

    arrow(dc, dr, e) {
      e = e || {};
      const saved = this.sel;
      const m = this.mergeAt(this.sel.c, this.sel.r);
      let sc = this.sel.c, sr = this.sel.r;
      if (m) {
        if (dc > 0) sc = m[2]; else if (dc < 0) sc = m[0];
        if (dr > 0) sr = m[3]; else if (dr < 0) sr = m[1];
      }
      let t;
      if (e.ctrlKey || e.metaKey) {
        this.sel = { c: sc, r: sr };
        t = this.runEnd(dc, dr);
        this.sel = saved;
      } else {
        t = { c: sc + dc, r: sr + dr };
      }
      const last = { c: this.geom.cols - 1, r: this.geom.rows - 1 };
      while (dr && t.r >= 0 && t.r < last.r && this.rowSizes.hidden.has(t.r)) t.r += dr;
      while (dc && t.c >= 0 && t.c < last.c && this.colSizes.hidden.has(t.c)) t.c += dc;
      if (e.shiftKey && this.whole) this.extendWhole(dc, dr);
      else if (e.shiftKey) this.extendTo(Math.max(0, t.c), Math.max(0, t.r));
      else this.select(t.c, t.r);
    }

    pageBy(dir, e) {
      const rs = this.rowSizes;
      const H = this.port.clientHeight || 600;
      const r = this.sel.r;
      let t = Math.max(0, rs.at(Math.max(0, rs.start(r) + dir * H)));
      if (t === r) t = Math.max(0, r + dir);
      if (e && e.shiftKey) this.extendTo(this.sel.c, t);
      else this.select(this.sel.c, t);
    }

    // The block of filled cells around the active one, touching corners included.
    currentRegion() {
      if (root.SheetOps && typeof root.SheetOps.currentRegion === 'function') {
        return root.SheetOps.currentRegion(this.cells, this.sel.c, this.sel.r);
      }
      const rc = { c0: this.sel.c, r0: this.sel.r, c1: this.sel.c, r1: this.sel.r };
      const any = (c0, r0, c1, r1) => {
        let hit = false;
        this.cells.scan(c0, r0, c1, r1, (i, c, r) => { if (this.filled(c, r)) { hit = true; return false; } return undefined; });
        return hit;
      };
      for (let grew = true; grew;) {
        grew = false;
        const top = Math.max(0, rc.r0 - 1), bot = rc.r1 + 1, left = Math.max(0, rc.c0 - 1), right = rc.c1 + 1;
        if (rc.r0 > 0 && any(left, top, right, top)) { rc.r0--; grew = true; }
        if (any(left, bot, right, bot)) { rc.r1++; grew = true; }
        if (rc.c0 > 0 && any(left, top, left, bot)) { rc.c0--; grew = true; }
        if (any(right, top, right, bot)) { rc.c1++; grew = true; }
      }
      return rc;
    }

    selectAll() {
      if (this.whole === 'all') return;
      const rc = this.currentRegion();
      const now = this.plainRange();
      const one = rc.c0 === rc.c1 && rc.r0 === rc.r1;
      const same = !this.whole && rc.c0 === now.c0 && rc.r0 === now.r0 && rc.c1 === now.c1 && rc.r1 === now.r1;
      if (one || same) { this.selectWhole('all'); return; }
      this.select(rc.c0, rc.r0);
      this.extendTo(rc.c1, rc.r1);
      this.sel = { c: rc.c0, r: rc.r0 };
      this.mark = { c: rc.c1, r: rc.r1 };
      this.anchorCol = rc.c0;
      this.placeSelection();
    }

    onKey(e) {
      if (this.editing || e.target === this.editor) return;
      const ctrl = e.ctrlKey || e.metaKey;
      const key = e.keyCode === 9 ? 'Tab' : e.key;
      let done = true;
      switch (key) {
        case 'Enter': this.commitAndMove('enter', e.shiftKey); break;
        case 'Tab': this.commitAndMove('tab', e.shiftKey); break;
        case 'ArrowUp': this.arrow(0, -1, e); break;
        case 'ArrowDown': this.arrow(0, 1, e); break;
        case 'ArrowLeft': this.arrow(-1, 0, e); break;
        case 'ArrowRight': this.arrow(1, 0, e); break;
        case 'Home': if (ctrl) this.select(0, 0); else this.select(0, this.sel.r); break;
        case 'End': {
          if (ctrl) { const end = root.SheetExtent.endOfSheet(this.cells.used()); this.select(end.c, end.r); }
          else this.select(this.sel.c, this.sel.r);
          break;
        }
        case 'PageDown': this.pageBy(1, e); break;
        case 'PageUp': this.pageBy(-1, e); break;
        case 'F2': this.beginEdit(this.sel.c, this.sel.r); break;
        case 'Delete': case 'Backspace': this.clear(this.range()); break;
        case ' ':
          if (ctrl && e.shiftKey) this.selectWhole('all');
          else if (ctrl) { if (this.whole !== 'col') { const rc = this.plainRange(); this.selectWhole('col', rc.c0, rc.c1); } }
          else if (e.shiftKey) { if (this.whole !== 'row') { const rc = this.plainRange(); this.selectWhole('row', rc.r0, rc.r1); } }
          else done = this.typeChar(e);
          break;
        default:
          if (ctrl && !e.altKey && (key === 'a' || key === 'A')) this.selectAll();
          // Taken here so the browser never bookmarks (Ctrl+D) or reloads (Ctrl+R).
          else if (ctrl && !e.altKey && (key === 'd' || key === 'D')) this.fillDirection('down');
          else if (ctrl && !e.altKey && (key === 'r' || key === 'R')) this.fillDirection('right');
          else done = this.typeChar(e);
      }
      if (done) e.preventDefault();
    }

    typeChar(e) {
      if (e.ctrlKey || e.metaKey || e.altKey || typeof e.key !== 'string' || [...e.key].length !== 1) return false;
      this.beginEdit(this.sel.c, this.sel.r, e.key);
      return true;
    }

    // ---- mouse ----

    pressCell(e) {
      const n = e.target.closest && e.target.closest('.sheet-cell');
      if (!n || n._c == null) return;
      if (e.button === 0 && this.pickInto(e, n._c, n._r)) return;
      if (e.button !== 0) return;
      e.preventDefault();
      this.focusHost();
      if (e.shiftKey) this.extendTo(n._c, n._r); else this.select(n._c, n._r);
      this.dragging = true;
      this.pointer = { x: e.clientX, y: e.clientY };
    }

    overCell(e) {
      if (!(e.buttons & 1)) return;
      const n = e.target.closest && e.target.closest('.sheet-cell');
      if (!n || n._c == null) return;
      if (this.pickFrom) { this.pickDrag(n._c, n._r); return; }
      if (this.dragging && (n._c !== this.sel.c || n._r !== this.sel.r)) this.extendTo(n._c, n._r);
    }

    pressHead(e, node, isCol) {
      if (e.button !== 0) return;
      const i = this.headIndex(isCol ? this.headCols : this.headRows, node);
      if (i == null) return;
      e.preventDefault();
      this.focusHost();
      const from = e.shiftKey ? (isCol ? this.sel.c : this.sel.r) : i;
      this.selectWhole(isCol ? 'col' : 'row', from, i);
      this.headSel = { isCol: isCol, from: from, last: i };
      this.pointer = { x: e.clientX, y: e.clientY };
    }

    docMove(e) {
      if (this.drag) {
        const d = this.drag;
        const px = ((d.isCol ? e.clientX : e.clientY) - d.from) / (this.zoom || 1);
        this.setTrack(d.isCol, d.i, d.size + px);
        return;
      }
      if (this.pickFrom || (!this.dragging && !this.headSel)) return;
      if (!(e.buttons & 1)) { this.endDrag(); return; }
      this.pointer = { x: e.clientX, y: e.clientY };
      const push = this.edgePush();
      // Over the cells a cell drag follows the cells' own events.
      if (this.headSel || push) this.dragExtend();
      if (push) this.startEdge(); else this.stopEdge();
    }

    endDrag() {
      if (this.drag) {
        const d = this.drag;
        this.drag = null;
        this.host.classList.remove(d.isCol ? 'is-sizing-col' : 'is-sizing-row');
        if (this.onLayout) this.onLayout();
      }
      this.dragging = false;
      this.headSel = null;
      this.pickFrom = null;
      this.stopEdge();
    }

    edgePush() {
      if (!this.pointer || (!this.dragging && !this.headSel)) return null;
      const rect = this.screenRect(this.port);
      const p = this.pointer;
      let dx = p.x < rect.left ? p.x - rect.left : p.x > rect.right ? p.x - rect.right : 0;
      let dy = p.y < rect.top ? p.y - rect.top : p.y > rect.bottom ? p.y - rect.bottom : 0;
      if (this.headSel && this.headSel.isCol) dy = 0;
      if (this.headSel && !this.headSel.isCol) dx = 0;
      return dx || dy ? { dx: dx, dy: dy } : null;
    }

    dragPoint() {
      const rect = this.screenRect(this.port);
      const x = clamp(this.pointer.x, rect.left + 1, rect.right - 1);
      const y = clamp(this.pointer.y, rect.top + 1, rect.bottom - 1);
      return this.cellAt(x, y);
    }

    dragExtend() {
      const at = this.dragPoint();
      if (!at) return;
      const h = this.headSel;
      if (h) {
        const i = h.isCol ? at.c : at.r;
        if (i !== h.last) { h.last = i; this.selectWhole(h.isCol ? 'col' : 'row', h.from, i); }
        return;
      }
      this.dragEdge = true;
      try { this.extendTo(at.c, at.r); } finally { this.dragEdge = false; }
    }

    edgeTick() {
      const p = this.edgePush();
      if (!p) { this.stopEdge(); return; }
      const z = this.zoom || 1;
      const step = (d) => (d ? (Math.sign(d) * Math.min(90, 4 + Math.abs(d) / 4)) / z : 0);
      this.scrollToPx(p.dx ? this.scrollLeftPx() + step(p.dx) : null, p.dy ? this.scrollTopPx() + step(p.dy) : null);
      this.paint();
      this.dragExtend();
    }

    startEdge() { if (!this.edgeTimer) this.edgeTimer = root.setInterval(() => this.edgeTick(), EDGE_MS); }
    stopEdge() { if (this.edgeTimer) { root.clearInterval(this.edgeTimer); this.edgeTimer = null; } }

    // ---- editing ----

    isTextFormat(c, r) { return isTextNf(this.look(c, r)); }

    beginEdit(c, r, seed) {
      this.pick = null;
      const m = this.mergeAt(c, r);
      if (m) { c = m[0]; r = m[1]; }
      if (this.blocked([{ c: c, r: r }])) return;
      this.editing = { c: c, r: r };
      const ed = this.editor;
      this.placeEditor();
      ed.hidden = false;
      ed.value = seed != null ? String(seed) : this.cells.src(c, r);
      ed.focus({ preventScroll: true });
      const end = ed.value.length;
      ed.setSelectionRange(end, end);
    }

    placeEditor() {
      const { c, r } = this.editing;
      const m = this.mergeAt(c, r);
      const rc = m ? { c0: m[0], r0: m[1], c1: m[2], r1: m[3] } : { c0: c, r0: r, c1: c, r1: r };
      if (!this.placeFrozenEditor(rc)) this.box(this.editor, rc);
    }

    onEditorKey(e) {
      e.stopPropagation();
      const key = e.keyCode === 9 ? 'Tab' : e.key;
      if (key === 'Enter') { e.preventDefault(); this.commitAndMove('enter', e.shiftKey); return; }
      if (key === 'Tab') { e.preventDefault(); this.commitAndMove('tab', e.shiftKey); return; }
      if (key === 'Escape') { e.preventDefault(); this.cancelEdit(); return; }
      if (key === 'Backspace' || key === 'Delete' || (typeof key === 'string' && [...key].length === 1)) this.pick = null;
    }

    commitEdit(force) {
      if (!this.editing) return true;
      const { c, r } = this.editing;
      const typed = this.editor.value;
      const text = this.isTextFormat(c, r);
      const F = root.SheetFormula;
      const entry = !text && F && typeof F.closeBrackets === 'function' ? F.closeBrackets(typed) : typed;
      if (!force && this.vet) {
        const finding = this.vet(c, r, entry);
        if (finding) {
          if (this.onInvalid) this.onInvalid(finding, { c: c, r: r }, entry);
          return false;
        }
      }
      this.editing = null;
      this.editor.hidden = true;
      this.pick = null;
      const out = text && typed !== '' && typed[0] !== "'" ? "'" + typed : entry;
      this.write(c, r, out);
      this.focusHost();
      return true;
    }

    commitAndMove(where, shifted) {
      if (!this.commitEdit()) { this.resume = { where: where, shifted: !!shifted }; return; }
      this.resume = null;
      if (this.moveInside(where, shifted)) { this.focusHost(); return; }
      const m = this.mergeAt(this.sel.c, this.sel.r);
      const c0 = m ? m[0] : this.sel.c, c1 = m ? m[2] : this.sel.c;
      const r0 = m ? m[1] : this.sel.r, r1 = m ? m[3] : this.sel.r;
      if (where === 'tab') this.select(shifted ? Math.max(0, c0 - 1) : c1 + 1, this.sel.r, true);
      else this.select(this.anchorCol, shifted ? Math.max(0, r0 - 1) : r1 + 1, true);
      this.focusHost();
    }

    // With a range selected, Enter and Tab walk its cells as a desktop
    // spreadsheet does (down then across, or across then down, wrapping), and
    // the range stays selected.
    moveInside(where, shifted) {
      if (this.whole || !this.mark || (this.mark.c === this.sel.c && this.mark.r === this.sel.r && !this.kept)) return false;
      const rc = this.plainRange();
      const w = rc.c1 - rc.c0 + 1, h = rc.r1 - rc.r0 + 1;
      if (w * h < 2) return false;
      const n = w * h, step = shifted ? -1 : 1, down = where !== 'tab';
      const indexOf = (c, r) => (down ? (c - rc.c0) * h + (r - rc.r0) : (r - rc.r0) * w + (c - rc.c0));
      const cellOf = (i) => (down ? { c: rc.c0 + Math.floor(i / h), r: rc.r0 + (i % h) } : { c: rc.c0 + (i % w), r: rc.r0 + Math.floor(i / w) });
      const here = this.mergeAt(this.sel.c, this.sel.r);
      let i = indexOf(this.sel.c, this.sel.r);
      for (let k = 0; k < n; k++) {
        i = (i + step + n) % n;
        const t = cellOf(i);
        const m = this.mergeAt(t.c, t.r);
        if (m && (m === here || m[0] !== t.c || m[1] !== t.r)) continue;
        if (this.colSizes.sizeOf(t.c) === 0 || this.rowSizes.sizeOf(t.r) === 0) continue;
        this.kept = rc;
        this.sel = t;
        if (!this.reflow()) this.placeSelection();
        this.reveal();
        if (this.onSelect) this.onSelect(t.c, t.r);
        return true;
      }
      return false;
    }

    acceptInvalid() {
      const move = this.resume;
      this.resume = null;
      this.commitEdit(true);
      if (!move) return;
      if (typeof move.after === 'function') move.after();
      else if (move.where) this.commitAndMove(move.where, move.shifted);
    }

    cancelEdit() {
      this.resume = null;
      this.editing = null;
      this.pick = null;
      this.editor.hidden = true;
      this.focusHost();
    }

    pickTarget() {
      const ink = root.FormulaInk;
      if (!ink || typeof ink.canInsertAt !== 'function') return null;
      const input = this.editing ? this.editor : (this.externalFormula ? this.externalFormula() : null);
      if (!input) return null;
      const caret = input.selectionStart == null ? input.value.length : input.selectionStart;
      if (ink.canInsertAt(input.value, caret)) return input;
      const p = this.pick;
      if (p && caret === p.end && input.value.slice(p.start, p.end) === p.text) return input;
      return null;
    }

    pickInto(e, c, r) {
      const input = this.pickTarget();
      if (!input) return false;
      e.preventDefault();
      this.pickFrom = { c: c, r: r, input: input };
      this.pick = root.FormulaInk.insertPick(input, columnName(c) + (r + 1), this.pick);
      return true;
    }

    pickDrag(c, r) {
      const f = this.pickFrom;
      const a = columnName(Math.min(f.c, c)) + (Math.min(f.r, r) + 1);
      const b = columnName(Math.max(f.c, c)) + (Math.max(f.r, r) + 1);
      const text = a === b ? a : a + ':' + b;
      if (this.pick && this.pick.text === text) return;
      this.pick = root.FormulaInk.insertPick(f.input, text, this.pick);
    }

    blocked(items) {
      if (!this.guard) return false;
      for (const it of items) {
        const why = this.guard(it.c, it.r);
        if (why) { if (this.onRefused) this.onRefused(why); return true; }
      }
      return false;
    }

    refused(texts) {
      if (!this.accept) return false;
      for (const t of texts) {
        const why = this.accept(t);
        if (why) { if (this.onRefused) this.onRefused(why); return true; }
      }
      return false;
    }

    // ---- frozen panes ----

    setFrozen(rows, cols) {
      const n = (v) => { v = Math.floor(+v); return isFinite(v) && v > 0 ? v : 0; };
      this.frozen = { rows: n(rows), cols: n(cols) };
      this.frozenKey = null;
      this.paint();
      if (this.editing) this.placeEditor();
      this.reveal();
      if (this.onTracks) this.onTracks();
    }

    frozenLayers() {
      if (this.fz) return this.fz;
      if (root.getComputedStyle && root.getComputedStyle(this.host).position === 'static') this.host.style.position = 'relative';
      const on = (el, type, fn, opt) => { el.addEventListener(type, fn, opt); this.unbind.push(() => el.removeEventListener(type, fn, opt)); };
      const make = (kind) => {
        const layer = div('sheet-frozen is-' + kind);
        layer.hidden = true;
        layer.appendChild(div('sheet-frozen-inner'));
        this.host.appendChild(layer);
        return layer;
      };
      this.fz = { top: make('top'), left: make('left'), corner: make('corner'), rowHead: make('rowhead'), colHead: make('colhead') };
      // The copies carry `_c` and `_r` as mounted cells do, so the cells' own
      // handlers serve them.
      for (const name of ['top', 'left', 'corner']) {
        const layer = this.fz[name];
        on(layer, 'pointerdown', (e) => this.pressCell(e));
        on(layer, 'pointermove', (e) => this.overCell(e));
        on(layer, 'dblclick', (e) => {
          const n = e.target.closest && e.target.closest('.sheet-cell');
          if (n && n._c != null) this.beginEdit(n._c, n._r);
        });
        // The layers lie over the port but are not inside it, so a wheel
        // over them would scroll nothing. Ctrl with the wheel is a zoom.
        on(layer, 'wheel', (e) => {
          if (e.ctrlKey || e.metaKey) return;
          const k = e.deltaMode === 1 ? 40 : e.deltaMode === 2 ? this.port.clientHeight : 1;
          let dx = e.deltaX * k, dy = e.deltaY * k;
          if (e.shiftKey && !dx) { dx = dy; dy = 0; }
          e.preventDefault();
          this.port.scrollBy(dx, dy);
        }, { passive: false });
      }
      for (const [name, isCol] of [['rowHead', false], ['colHead', true]]) {
        on(this.fz[name], 'pointerdown', (e) => this.headEvents.press(e, isCol));
        on(this.fz[name], 'dblclick', (e) => this.headEvents.double(e, isCol));
      }
      return this.fz;
    }

    paintFrozen(win) {
      const fr = this.frozen.rows, fc = this.frozen.cols;
      if (!fr && !fc) {
        if (this.fz) for (const k of Object.keys(this.fz)) this.fz[k].hidden = true;
        if (this.fzHandle) this.fzHandle.hidden = true;
        return;
      }
      win = win || this.win;
      if (!win) return;
      const z = this.frozenLayers();
      const cs = this.colSizes, rs = this.rowSizes;
      const fh = rs.start(fr), fw = cs.start(fc);
      const W = this.port.clientWidth, H = this.port.clientHeight;
      const sl = this.scrollLeftPx(), st = this.scrollTopPx();
      const px = this.port.offsetLeft, py = this.port.offsetTop;
      // Hidden headings (a sheet option) leave the headers no box, and no layer.
      const headW = this.rowHead.offsetWidth, headH = this.colHead.offsetHeight;
      // A resize or a hidden track rebuilds the offsets and moves the copies
      // without changing the key, so new offsets force a rebuild as well.
      // Far down a capped sheet a transform loses its precision, so the
      // scrolling axis is placed from the canvas's origin near the view; a new
      // origin also rebuilds.
      const was = this.fzOffsets || {};
      const moved = cs.offsets !== was.cols || rs.offsets !== was.rows || this.baseX !== was.x || this.baseY !== was.y ||
        W !== was.w || H !== was.h;
      this.fzOffsets = { cols: cs.offsets, rows: rs.offsets, x: this.baseX, y: this.baseY, w: W, h: H };
      const key = [win.c1, win.c2, win.r1, win.r2, fr, fc, this.sel.c, this.sel.r, this.contentStamp].join(',');
      const rebuild = moved || key !== this.frozenKey;
      this.frozenKey = key;
      // The numbers and letters depend only on the counts and the tracks; a
      // press that selects must not replace the element under the pointer.
      const heads = moved || fr + ',' + fc !== this.fzHeadKey;
      this.fzHeadKey = fr + ',' + fc;
      const place = (layer, x, y, w, h) => {
        layer.hidden = false;
        layer.style.left = x + 'px'; layer.style.top = y + 'px';
        layer.style.width = w + 'px'; layer.style.height = h + 'px';
      };
      const lastR = Math.min(this.geom.rows, Math.max(fr, win.r2 + 1)) - 1;
      const lastC = Math.min(this.geom.cols, Math.max(fc, win.c2 + 1)) - 1;
      // Frozen tracks past the port's far edge never show, so a pane frozen
      // beyond the view copies only what the port can hold.
      const bandR = Math.min(fr, rs.at(H) + 1) - 1, bandC = Math.min(fc, cs.at(W) + 1) - 1;
      const bandH = Math.min(fh, H), bandW = Math.min(fw, W);
      if (fr) {
        place(z.top, px, py, W, bandH);
        if (rebuild) this.fillFrozen(z.top, 0, bandR, Math.max(win.c1, fc), lastC, this.baseX, 0);
        z.top.firstChild.style.transform = 'translateX(' + (this.baseX - sl) + 'px)';
        if (headW) {
          const fresh = heads || z.rowHead.hidden; // hidden headings were not filled
          place(z.rowHead, this.rowHead.offsetLeft, py, headW, bandH);
          if (fresh) this.fillHeads(z.rowHead, false, 0, bandR);
          else this.markFrozenHeads(z.rowHead, false);
        } else z.rowHead.hidden = true;
      } else { z.top.hidden = true; z.rowHead.hidden = true; }
      if (fc) {
        place(z.left, px, py, bandW, H);
        if (rebuild) this.fillFrozen(z.left, Math.max(win.r1, fr), lastR, 0, bandC, 0, this.baseY);
        z.left.firstChild.style.transform = 'translateY(' + (this.baseY - st) + 'px)';
        if (headH) {
          const fresh = heads || z.colHead.hidden;
          place(z.colHead, px, this.colHead.offsetTop, bandW, headH);
          if (fresh) this.fillHeads(z.colHead, true, 0, bandC);
          else this.markFrozenHeads(z.colHead, true);
        } else z.colHead.hidden = true;
      } else { z.left.hidden = true; z.colHead.hidden = true; }
      if (fr && fc) {
        place(z.corner, px, py, bandW, bandH);
        if (rebuild) this.fillFrozen(z.corner, 0, bandR, 0, bandC, 0, 0);
      } else z.corner.hidden = true;
      this.markFrozenRange(rebuild);
      this.placeFrozenHandle(fw, fh, W, H, sl, st, px, py);
    }

    // A selection whose corner lies in a frozen band shows its handle over
    // that band's layer, where the canvas's own would lie hidden. It sits in
    // the host, not in the layer: the corner is on the layer's clipped edge,
    // which would cut the handle in half. It follows the layer's scroll and
    // hides where the layer no longer shows the corner; the canvas's handle
    // hides wherever a layer covers its corner.
    placeFrozenHandle(fw, fh, W, H, sl, st, px, py) {
      const fr = this.frozen.rows, fc = this.frozen.cols;
      const handle = this['_sheet-fill-handle'];
      let fzh = this.fzHandle;
      if (!fzh) {
        fzh = this.fzHandle = div('sheet-fill-handle is-frozen-handle');
        fzh.addEventListener('pointerdown', (e) => this.pressHandle(e));
        this.unbind.push(() => fzh.remove());
      }
      if (fzh.parentNode !== this.host) this.host.appendChild(fzh);
      fzh.hidden = true;
      if (!handle || this.whole) return;
      const rc = this.range();
      const inRows = rc.r1 < fr, inCols = rc.c1 < fc;
      // The corner on the port's face, in the host's px.
      const x = this.colSizes.start(rc.c1 + 1) - (inCols ? 0 : sl);
      const y = this.rowSizes.start(rc.r1 + 1) - (inRows ? 0 : st);
      const seen = x >= (inCols ? 0 : fw) && x <= W && y >= (inRows ? 0 : fh) && y <= H;
      if (!inRows && !inCols) {
        // Scrolled under a layer: the corner is hidden, and so is the handle.
        if (x < fw || y < fh) handle.hidden = true;
        return;
      }
      handle.hidden = true;
      if (!seen) return;
      fzh.hidden = false;
      fzh.style.transform = 'translate(' + (px + x - 4) + 'px,' + (py + y - 4) + 'px)';
    }

    // The selected range's wash on the copies, as the canvas lays one under
    // its cells; toggled, since the key holds only the active cell.
    markFrozenRange(rebuild) {
      const one = !this.whole && !this.kept && (!this.mark || (this.mark.c === this.sel.c && this.mark.r === this.sel.r));
      const rc = one ? null : this.formatRange();
      const key = rc ? rc.c0 + ',' + rc.r0 + ',' + rc.c1 + ',' + rc.r1 : '';
      if (!rebuild && key === this.fzRangeKey) return;
      this.fzRangeKey = key;
      for (const name of ['top', 'left', 'corner']) {
        for (const n of this.fz[name].firstChild.children) {
          if (n._c == null) continue; // the cell editor
          n.classList.toggle('is-frozen-range', !!rc && n._c >= rc.c0 && n._c <= rc.c1 && n._r >= rc.r0 && n._r <= rc.r1);
        }
      }
    }

    // The editor of a frozen cell goes into the layer that shows the cell:
    // in the canvas it would sit under the layer, or scrolled out of view.
    // Answers whether it did.
    placeFrozenEditor(rc) {
      const ed = this.editor;
      const inRows = rc.r0 < this.frozen.rows, inCols = rc.c0 < this.frozen.cols;
      if (!inRows && !inCols) {
        if (ed.parentNode !== this.canvas) this.canvas.prepend(ed);
        return false;
      }
      const z = this.frozenLayers();
      const inner = (inRows && inCols ? z.corner : inRows ? z.top : z.left).firstChild;
      if (ed.parentNode !== inner) inner.appendChild(ed);
      // The layer's own origin (see paintFrozen): the canvas's along its scrolling axis.
      const ox = inRows && !inCols ? this.baseX : 0, oy = inCols && !inRows ? this.baseY : 0;
      const cs = this.colSizes, rs = this.rowSizes;
      const x = cs.start(rc.c0), y = rs.start(rc.r0);
      ed.style.transform = 'translate(' + (x - ox) + 'px,' + (y - oy) + 'px)';
      ed.style.width = cs.start(rc.c1 + 1) - x + 'px';
      ed.style.height = rs.start(rc.r1 + 1) - y + 'px';
      return true;
    }

    fillHeads(layer, isCol, a, b) {
      const inner = layer.firstChild;
      inner.replaceChildren();
      const sizes = isCol ? this.colSizes : this.rowSizes;
      for (let i = a; i <= b; i++) {
        const size = sizes.sizeOf(i);
        if (!size) continue;
        const n = div((isCol ? 'sheet-colcell' : 'sheet-rowcell') + (this.headSelected(isCol, i) ? ' is-selected' : ''));
        n._i = i;
        n.textContent = isCol ? columnName(i) : String(i + 1);
        n.style.cssText = 'position:absolute;' + (isCol ? 'left:' + sizes.start(i) + 'px;top:0;width:' + size + 'px;height:100%' : 'top:' + sizes.start(i) + 'px;left:0;height:' + size + 'px;width:100%');
        inner.appendChild(n);
      }
    }

    markFrozenHeads(layer, isCol) {
      for (const n of layer.firstChild.children) n.classList.toggle('is-selected', this.headSelected(isCol, n._i));
    }

    fillFrozen(layer, r1, r2, c1, c2, originX, originY) {
      const inner = layer.firstChild;
      // Taking the cell editor out, even to put it back, would blur it.
      if (this.editor.parentNode === inner) {
        for (const n of Array.from(inner.children)) if (n !== this.editor) n.remove();
      } else inner.replaceChildren();
      const cs = this.colSizes, rs = this.rowSizes;
      for (let r = r1; r <= r2; r++) {
        if (rs.sizeOf(r) === 0) continue;
        for (let c = c1; c <= c2; c++) {
          const node = div('sheet-cell');
          node._c = c; node._r = r;
          const m = this.merges.length ? this.mergeIndex.at(c, r) : null;
          const top = !!m && m[0] === c && m[1] === r;
          node._w = top ? cs.start(m[2] + 1) - cs.start(c) : cs.sizeOf(c);
          node._h = top ? rs.start(m[3] + 1) - rs.start(r) : rs.sizeOf(r);
          node._tf = 'translate(' + (cs.start(c) - originX) + 'px,' + (rs.start(r) - originY) + 'px)';
          node._z = top ? 1 : 0;
          this.draw(node, c, r);
          this.writeStyle(node, node._css || '');
          if (c === this.sel.c && r === this.sel.r) node.classList.add('is-frozen-active');
          inner.appendChild(node);
        }
      }
    }

    // ---- fill ----

    // A press on the handle starts a fill instead of a selection.
    pressHandle(e) {
      if (e.button !== 0 || !root.SheetFill || this.whole || this.editing) return;
      const canvasHandle = this['_sheet-fill-handle'];
      const handle = e.target === canvasHandle ? canvasHandle : e.target === this.fzHandle ? this.fzHandle : null;
      if (!handle || handle.hidden) return;
      e.preventDefault();
      e.stopPropagation();
      this.focusHost();
      this.filling = { from: this.range() };
      this.host.classList.add('is-filling');
      // The release still arrives when it happens outside the window.
      try { handle.setPointerCapture(e.pointerId); } catch (err) { /* a synthetic press has no pointer to capture */ }
    }

    // The cell under a point inside the port, or null.
    fillPoint(e) {
      const rect = this.screenRect(this.port);
      if (e.clientX < rect.left || e.clientX >= rect.right || e.clientY < rect.top || e.clientY >= rect.bottom) return null;
      return this.cellAt(e.clientX, e.clientY);
    }

    moveFill(e) {
      if (!this.filling) return;
      // A release that never arrived ends the fill without writing.
      if (!(e.buttons & 1)) { this.stopFill(); return; }
      e.preventDefault();
      this.previewFill(this.fillPoint(e));
    }

    endFill(e) {
      if (!this.filling) return;
      const from = this.filling.from;
      const at = this.fillPoint(e);
      this.stopFill();
      if (at) this.applyFill(from, at, { ctrl: !!(e.ctrlKey || e.metaKey) });
    }

    stopFill() {
      this.filling = null;
      this.host.classList.remove('is-filling');
      this.previewFill(null);
    }

    previewFill(at) {
      const plan = this.filling ? this.fillTarget(this.filling.from, at) : null;
      let node = this.fillPreview;
      if (!plan) { if (node) node.hidden = true; this.previewFrozen(null); return; }
      if (!node || node.parentNode !== this.canvas) {
        node = this.fillPreview = div('sheet-fill-preview');
        this.canvas.appendChild(node);
      }
      const rc = plan.mode === 'clear' ? plan.rc : this.fillRect(this.filling.from, plan);
      node.classList.toggle('is-clearing', plan.mode === 'clear');
      this.box(node, rc);
      node.hidden = false;
      this.previewFrozen(rc, plan.mode === 'clear');
    }

    // Cells landing in frozen rows or columns lie under the layers, so each
    // layer shows its own part of the preview; the layer clips the rest.
    previewFrozen(rc, clearing) {
      if (!this.fz) return;
      this.fzPreview = this.fzPreview || {};
      const origin = { top: [this.baseX, 0], left: [0, this.baseY], corner: [0, 0] };
      const cs = this.colSizes, rs = this.rowSizes;
      for (const name of ['top', 'left', 'corner']) {
        let node = this.fzPreview[name];
        const layer = this.fz[name];
        if (!rc || layer.hidden) { if (node) node.hidden = true; continue; }
        if (!node) node = this.fzPreview[name] = div('sheet-fill-preview');
        if (node.parentNode !== layer.firstChild) layer.firstChild.appendChild(node);
        const [ox, oy] = origin[name];
        const x = cs.start(rc.c0), y = rs.start(rc.r0);
        node.style.transform = 'translate(' + (x - ox) + 'px,' + (y - oy) + 'px)';
        node.style.width = cs.start(rc.c1 + 1) - x + 'px';
        node.style.height = rs.start(rc.r1 + 1) - y + 'px';
        node.classList.toggle('is-clearing', !!clearing);
        node.hidden = false;
      }
    }

    fillTarget(from, at) {
      if (!at) return null;
      if (at.c >= from.c0 && at.c <= from.c1 && at.r >= from.r0 && at.r <= from.r1) {
        if (at.r < from.r1) return { mode: 'clear', rc: { c0: from.c0, r0: Math.max(from.r0 + 1, at.r + 1), c1: from.c1, r1: from.r1 } };
        if (at.c < from.c1) return { mode: 'clear', rc: { c0: Math.max(from.c0 + 1, at.c + 1), r0: from.r0, c1: from.c1, r1: from.r1 } };
        return null;
      }
      const down = at.r - from.r1, up = from.r0 - at.r, right = at.c - from.c1, left = from.c0 - at.c;
      const v = Math.max(down, up), h = Math.max(right, left);
      if (v <= 0 && h <= 0) return null;
      if (v >= h) return down > 0 ? { mode: 'down', count: down } : { mode: 'up', count: up };
      return right > 0 ? { mode: 'right', count: right } : { mode: 'left', count: left };
    }

    fillRect(from, plan) {
      const n = plan.count;
      if (plan.mode === 'down') return { c0: from.c0, r0: from.r1 + 1, c1: from.c1, r1: from.r1 + n };
      if (plan.mode === 'up') return { c0: from.c0, r0: from.r0 - n, c1: from.c1, r1: from.r0 - 1 };
      if (plan.mode === 'right') return { c0: from.c1 + 1, r0: from.r0, c1: from.c1 + n, r1: from.r1 };
      return { c0: from.c0 - n, r0: from.r0, c1: from.c0 - 1, r1: from.r1 };
    }

    fillSource(c, r) {
      const style = this.cells.style(c, r);
      const F = root.SheetFill;
      const kind = F && typeof F.kindOfStyle === 'function' ? F.kindOfStyle(style) : undefined;
      const item = { src: this.cells.src(c, r), value: this.cells.value(c, r), c: c, r: r, style: style, styled: !!(style && (style.fmt || style.nf)) };
      if (kind) item.kind = kind;
      return item;
    }

    fillWrite(plans) {
      const shift = root.SheetFormula && root.SheetFormula.shift;
      const writes = [], looks = [];
      for (const p of plans) {
        const n = Math.min(p.produced.length, p.targets.length);
        for (let i = 0; i < n; i++) {
          const item = p.produced[i], at = p.targets[i];
          let text;
          if (item.text != null) text = String(item.text);
          else {
            const s = p.source[item.copy] || p.source[0];
            text = s ? s.src : '';
            if (text.charAt(0) === '=' && typeof shift === 'function') {
              try { const moved = shift(text, at.c - s.c, at.r - s.r); if (typeof moved === 'string') text = moved; } catch (e) { /* written as it came */ }
            }
          }
          writes.push({ c: at.c, r: at.r, text: text });
          const fromItem = p.source[item.from != null ? item.from : item.copy != null ? item.copy : 0];
          looks.push({ c: at.c, r: at.r, style: fromItem ? fromItem.style : null });
        }
      }
      if (!writes.length) return false;
      this.stampScope();
      let wrote = false;
      this.history.group(() => {
        wrote = this.writeMany(writes, false);
        if (wrote) this.putStyles(looks, true);
      });
      return wrote;
    }

    applyFill(from, at, options) {
      options = options || {};
      const F = root.SheetFill;
      const plan = this.fillTarget(from, at);
      if (!plan || !F) return false;
      if (plan.mode === 'clear') { this.clear(plan.rc); return true; }
      const vertical = plan.mode === 'down' || plan.mode === 'up';
      const back = plan.mode === 'up' || plan.mode === 'left';
      const plans = [];
      const lines = vertical ? from.c1 - from.c0 + 1 : from.r1 - from.r0 + 1;
      for (let i = 0; i < lines; i++) {
        const source = [], targets = [];
        const len = vertical ? from.r1 - from.r0 + 1 : from.c1 - from.c0 + 1;
        for (let j = 0; j < len; j++) {
          const k = back ? len - 1 - j : j;
          source.push(vertical ? this.fillSource(from.c0 + i, from.r0 + k) : this.fillSource(from.c0 + k, from.r0 + i));
        }
        for (let j = 1; j <= plan.count; j++) {
          if (vertical) targets.push({ c: from.c0 + i, r: back ? from.r0 - j : from.r1 + j });
          else targets.push({ c: back ? from.c0 - j : from.c1 + j, r: from.r0 + i });
        }
        plans.push({ source: source, targets: targets, produced: F.series(source, plan.count, { ctrl: !!options.ctrl, mode: options.mode }) || [] });
      }
      if (!this.fillWrite(plans)) return false;
      if (!options.stay) {
        const rc = this.fillRect(from, plan);
        const lo = { c: Math.max(0, Math.min(from.c0, rc.c0)), r: Math.max(0, Math.min(from.r0, rc.r0)) };
        const hi = { c: Math.max(from.c1, rc.c1), r: Math.max(from.r1, rc.r1) };
        if (back) { this.select(hi.c, hi.r); this.extendTo(lo.c, lo.r); }
        else { this.select(lo.c, lo.r); this.extendTo(hi.c, hi.r); }
      }
      return true;
    }

    fillDirection(dir) {
      if (!root.SheetFill || this.whole) return false;
      const rc = this.range();
      const several = dir === 'down' || dir === 'up' ? rc.r1 > rc.r0 : rc.c1 > rc.c0;
      let from, at;
      if (dir === 'down') {
        if (several) from = { c0: rc.c0, r0: rc.r0, c1: rc.c1, r1: rc.r0 };
        else if (rc.r0 > 0) from = { c0: rc.c0, r0: rc.r0 - 1, c1: rc.c1, r1: rc.r0 - 1 };
        at = { c: rc.c1, r: rc.r1 };
      } else if (dir === 'up') {
        if (several) from = { c0: rc.c0, r0: rc.r1, c1: rc.c1, r1: rc.r1 };
        else if (rc.r1 + 1 < this.geom.rows) from = { c0: rc.c0, r0: rc.r1 + 1, c1: rc.c1, r1: rc.r1 + 1 };
        at = { c: rc.c0, r: rc.r0 };
      } else if (dir === 'right') {
        if (several) from = { c0: rc.c0, r0: rc.r0, c1: rc.c0, r1: rc.r1 };
        else if (rc.c0 > 0) from = { c0: rc.c0 - 1, r0: rc.r0, c1: rc.c0 - 1, r1: rc.r1 };
        at = { c: rc.c1, r: rc.r0 };
      } else if (dir === 'left') {
        if (several) from = { c0: rc.c1, r0: rc.r0, c1: rc.c1, r1: rc.r1 };
        else if (rc.c1 + 1 < this.geom.cols) from = { c0: rc.c1 + 1, r0: rc.r0, c1: rc.c1 + 1, r1: rc.r1 };
        at = { c: rc.c0, r: rc.r0 };
      } else return false;
      if (!from) return false;
      const plan = this.fillTarget(from, at);
      if (!plan || plan.mode === 'clear') return false;
      this.applyFill(from, at, { mode: 'copy', stay: true });
      return true;
    }

    applySeries(options) {
      options = options || {};
      const F = root.SheetFill;
      if (!F) return 'Fill is not available';
      if (this.whole) return 'Select the cells to fill, not whole rows or columns';
      const rc = this.range();
      const byRows = options.by === 'rows';
      const type = options.type || 'linear';
      const stop = typeof options.stop === 'number' && isFinite(options.stop) ? options.stop : null;
      const lines = byRows ? rc.r1 - rc.r0 + 1 : rc.c1 - rc.c0 + 1;
      let length = byRows ? rc.c1 - rc.c0 : rc.r1 - rc.r0;
      if (length === 0) {
        if (stop == null || type === 'autofill') return 'Select the cells to fill, or give a stop value';
        length = SERIES_MAX;
      }
      const cellOf = (i, j) => (byRows ? { c: rc.c0 + j, r: rc.r0 + i } : { c: rc.c0 + i, r: rc.r0 + j });
      const inside = (p) => p.c < MAX_COLS && p.r < MAX_ROWS;
      const plans = [];
      let numeric = false;
      for (let i = 0; i < lines; i++) {
        if (type === 'autofill') {
          const source = [];
          for (let j = 0; j < length; j++) {
            const p = cellOf(i, j);
            if (this.cells.src(p.c, p.r) === '') break;
            source.push(this.fillSource(p.c, p.r));
          }
          if (!source.length) continue;
          const targets = [];
          for (let j = source.length; j <= length; j++) targets.push(cellOf(i, j));
          plans.push({ source: source, targets: targets, produced: F.series(source, targets.length) || [] });
        } else {
          const p0 = cellOf(i, 0);
          const first = this.fillSource(p0.c, p0.r);
          if (first.value && first.value.type === 'number') numeric = true;
          const produced = F.seriesBy(first, length, { type: type, step: options.step, stop: stop, unit: options.unit }) || [];
          if (!produced.length) continue;
          const targets = [];
          for (let j = 1; j <= produced.length; j++) { const p = cellOf(i, j); if (inside(p)) targets.push(p); }
          plans.push({ source: [first], targets: targets, produced: produced });
        }
      }
      if (!plans.length) {
        if (type === 'autofill') return 'There is nothing to continue in the first cells';
        return numeric ? 'Nothing to fill: the first step already passes the stop value, or the step does not move' : 'The first cell has to be a number or a date';
      }
      if (!this.fillWrite(plans)) return 'Nothing was filled';
      return plans.reduce((n, p) => n + Math.min(p.produced.length, p.targets.length), 0);
    }

    // ---- writes, looks and undo steps ----

    stampScope() { this.history.scope = this.o.sheetId != null ? this.o.sheetId : null; }

    // Many writes recalculate once: the engine defers every edit in the
    // batch to one pass at its end.
    batch(fn) {
      const e = this.cells.engine;
      if (e && typeof e.batch === 'function') e.batch(fn);
      else fn();
    }

    // Keeps the cells inside the sheet; the rest are dropped with a note.
    inSheet(items) {
      const ok = (it) => it && Number.isInteger(it.c) && Number.isInteger(it.r) &&
        it.c >= 0 && it.r >= 0 && it.c < MAX_COLS && it.r < MAX_ROWS;
      if (items.every(ok)) return items;
      const kept = items.filter(ok);
      if (kept.length < items.length && this.onRefused) {
        const n = items.length - kept.length;
        this.onRefused(n + (n === 1 ? ' cell lies' : ' cells lie') + ' past the edge of the sheet (column XFD, row 1048576) and ' + (n === 1 ? 'was' : 'were') + ' left out');
      }
      return kept;
    }

    // Repaints the written keys and whatever the store says moved, unless
    // the extent changed (which paints afresh).
    settle(keys, c, r) {
      if (!this.reflow()) this.repaint(keys);
      if (this.onChange) this.onChange(c, r);
    }

    write(c, r, text) {
      text = text == null ? '' : String(text);
      if (this.blocked([{ c: c, r: r }]) || this.refused([text])) return false;
      const before = this.cells.src(c, r);
      if (before === text) return true;
      this.stampScope();
      this.history.record(c + ':' + r, before, text);
      this.cells.set(c, r, text);
      const keys = new Set(this.cells.lastChanged());
      keys.add(c + ':' + r);
      this.settle(keys, c, r);
      return true;
    }

    writeMany(items, trusted) {
      items = this.inSheet(Array.isArray(items) ? items : Array.from(items || []));
      if (!items.length) return false;
      const n = items.length;
      const cols = new Int32Array(n), rows = new Int32Array(n), texts = new Array(n);
      for (let j = 0; j < n; j++) {
        const it = items[j];
        cols[j] = it.c;
        rows[j] = it.r;
        texts[j] = it.text == null ? '' : String(it.text);
      }
      return this.writeCells(cols, rows, texts, trusted);
    }

    // writeMany over parallel lists of columns, rows and texts (inside the
    // sheet). Many distinct cells go to the store in one pass and into the
    // history as one compact run; a few, or a list naming a cell twice, are
    // written one by one.
    writeCells(cols, rows, texts, trusted) {
      const n = texts.length;
      if (!n) return false;
      if (!trusted && this.blockedCells(cols, rows)) return false;
      if (this.accept && this.refused(texts)) return false;
      this.stampScope();
      if (n >= 64 && this.distinctCells(cols, rows)) return this.writeRun(cols, rows, texts);
      const keys = new Set();
      this.history.group(() => {
        this.batch(() => {
          for (let j = 0; j < n; j++) {
            const c = cols[j], r = rows[j], text = texts[j];
            const before = this.cells.src(c, r);
            keys.add(c + ':' + r);
            if (before === text) continue;
            this.history.record(c + ':' + r, before, text);
            this.cells.set(c, r, text);
          }
        });
      });
      // After the batch the store's changed set holds what the one
      // recalculation moved.
      for (const k of this.cells.lastChanged()) keys.add(k);
      this.settle(keys, cols[0], rows[0]);
      return true;
    }

    blockedCells(cols, rows) {
      if (!this.guard) return false;
      for (let j = 0; j < cols.length; j++) {
        const why = this.guard(cols[j], rows[j]);
        if (why) { if (this.onRefused) this.onRefused(why); return true; }
      }
      return false;
    }

    // True when no cell appears twice.
    distinctCells(cols, rows) {
      const n = cols.length;
      let c0 = Infinity, r0 = Infinity, c1 = -1, r1 = -1;
      for (let j = 0; j < n; j++) {
        const c = cols[j], r = rows[j];
        if (c < c0) c0 = c; if (c > c1) c1 = c;
        if (r < r0) r0 = r; if (r > r1) r1 = r;
      }
      const w = c1 - c0 + 1, area = w * (r1 - r0 + 1);
      if (area <= 8 * n) {
        const seen = new Uint8Array(area);
        for (let j = 0; j < n; j++) {
          const at = (rows[j] - r0) * w + (cols[j] - c0);
          if (seen[at]) return false;
          seen[at] = 1;
        }
        return true;
      }
      const seen = new Set();
      for (let j = 0; j < n; j++) {
        const at = rows[j] * MAX_COLS + cols[j];
        if (seen.has(at)) return false;
        seen.add(at);
      }
      return true;
    }

    // The store tells each cell's source before the write and leaves alone
    // those that already hold their text, which the run then leaves out.
    writeRun(cols, rows, texts) {
      const n = texts.length, was = new Array(n);
      this.history.group(() => {
        this.batch(() => this.cells.setCells(cols, rows, texts, was));
        let m = 0;
        for (let j = 0; j < n; j++) if (was[j] !== texts[j]) m++;
        if (m === n) { this.history.recordRun(cols, rows, was, texts); return; }
        const cs = new Int32Array(m), rs = new Int32Array(m), before = new Array(m), after = new Array(m);
        for (let j = 0, k = 0; j < n; j++) {
          if (was[j] === texts[j]) continue;
          cs[k] = cols[j]; rs[k] = rows[j]; before[k] = was[j]; after[k++] = texts[j];
        }
        this.history.recordRun(cs, rs, before, after);
      });
      let keys = this.cells.lastChanged();
      if (n <= 2048) {
        keys = new Set(keys);
        for (let j = 0; j < n; j++) keys.add(cols[j] + ':' + rows[j]);
      }
      this.settleMany(n, keys, cols[0], rows[0]);
      return true;
    }

    // After a large write every mounted cell is redrawn, which is fewer
    // than the cells written; a small one redraws what it names.
    settleMany(count, keys, c, r) {
      if (count > 2048) {
        if (!this.reflow()) this.repaintAll();
        if (this.onChange) this.onChange(c, r);
      } else this.settle(keys, c, r);
    }

    clear(rc) {
      // Spilled values hold no source of their own and stay with their formula.
      const cols = [], rows = [];
      const cells = this.cells;
      const c1 = Math.min(rc.c1, MAX_COLS - 1), r1 = Math.min(rc.r1, MAX_ROWS - 1);
      if (typeof cells.scan === 'function') cells.scan(rc.c0, rc.r0, c1, r1, (i, c, r) => { if (cells.srcAt(i) !== '') { cols.push(c); rows.push(r); } });
      else cells.inRect(rc.c0, rc.r0, c1, r1, (rec, c, r) => { if (rec.src !== '') { cols.push(c); rows.push(r); } });
      if (!cols.length) return false;
      return this.writeCells(Int32Array.from(cols), Int32Array.from(rows), new Array(cols.length).fill(''), false);
    }

    cut(rc) {
      this.stampScope();
      let done = false;
      this.history.group(() => {
        done = this.clear(rc) || done;
        const styled = this.cells.styleEntries().filter((e) => e.c >= rc.c0 && e.c <= rc.c1 && e.r >= rc.r0 && e.r <= rc.r1);
        if (styled.length) done = this.putStyles(styled.map((e) => ({ c: e.c, r: e.r, style: null })), false) || done;
      });
      return done;
    }

    formatRefused(rc) {
      if (!this.formatGuard) return false;
      const why = this.formatGuard(rc);
      if (why) { if (this.onRefused) this.onRefused(why); return true; }
      return false;
    }

    putStyles(items, trusted) {
      items = this.inSheet(Array.isArray(items) ? items : Array.from(items || []));
      if (!items.length) return false;
      if (!trusted) {
        let c0 = Infinity, r0 = Infinity, c1 = -1, r1 = -1;
        for (const it of items) {
          if (it.c < c0) c0 = it.c; if (it.c > c1) c1 = it.c;
          if (it.r < r0) r0 = it.r; if (it.r > r1) r1 = it.r;
        }
        if (this.formatRefused({ c0: c0, r0: r0, c1: c1, r1: r1 })) return false;
      }
      const clean = root.SheetCells.cleanStyle;
      const keys = [];
      // Outside the styled extent no cell has a style: a paste of a million
      // cells that carry none asks the store nothing.
      let ext = this.cells.styledExtent();
      this.stampScope();
      this.history.group(() => {
        for (const it of items) {
          const next = clean(it.style);
          const now = it.c < ext.cols && it.r < ext.rows ? this.cells.style(it.c, it.r) : null;
          if (next === null && now === null) continue;
          if (JSON.stringify(now) === JSON.stringify(next)) continue;
          this.history.record('s:' + it.c + ':' + it.r, now, next);
          this.cells.setStyle(it.c, it.r, next);
          ext = this.cells.styledExtent();
          keys.push(it.c + ':' + it.r);
        }
      });
      if (keys.length) this.repaint(keys);
      return keys.length > 0;
    }

    styleRange(patch, rc, options) {
      options = options || {};
      const L = root.SheetLooks;
      const given = !!rc;
      const kind = !given && this.whole && this.keep(true) ? this.whole : null;
      rc = rc || this.formatRange();
      if (!kind && (rc.c1 - rc.c0 + 1) * (rc.r1 - rc.r0 + 1) > STYLE_CAP) return false;
      if (this.formatRefused(rc)) return false;
      const lay = (style) => L.patched(style, patch);
      const keeps = [];
      const sheetId = this.o.sheetId != null ? this.o.sheetId : null;
      if (kind) {
        const k = this.keep(true);
        const change = (key, a, b, every) => {
          const before = Array.isArray(k[key]) ? k[key] : [];
          let after = L.apply(before, a, b, lay);
          if (every) for (const run of before) after = L.apply(after, run[0], run[1], lay);
          if (JSON.stringify(before) === JSON.stringify(after)) return;
          keeps.push({ sheetId: sheetId, key: key, before: JSON.parse(JSON.stringify(before)), after: JSON.parse(JSON.stringify(after)) });
          k[key] = JSON.parse(JSON.stringify(after));
        };
        if (kind === 'col') change('colStyles', rc.c0, rc.c1);
        else if (kind === 'row') change('rowStyles', rc.r0, rc.r1);
        else { change('colStyles', 0, MAX_COLS - 1); if (Array.isArray(k.rowStyles) && k.rowStyles.length) change('rowStyles', 1, 0, true); }
      }
      const cells = [];
      if (kind) {
        for (const e of this.cells.styleEntries()) {
          const inside = kind === 'col' ? e.c >= rc.c0 && e.c <= rc.c1 : kind === 'row' ? e.r >= rc.r0 && e.r <= rc.r1 : true;
          if (inside) cells.push(e);
        }
      } else {
        for (let r = rc.r0; r <= rc.r1; r++) for (let c = rc.c0; c <= rc.c1; c++) cells.push({ c: c, r: r, style: this.cells.style(c, r) });
      }
      const meta = keeps.length ? { keeps: keeps } : null;
      const items = [];
      for (const e of cells) {
        const base = e.style || (kind ? null : this.rowStyle(e.r) || this.colStyle(e.c));
        let next = lay(base);
        if (!next && options.plain && !kind && (this.rowStyle(e.r) || this.colStyle(e.c))) next = { pl: true };
        if (JSON.stringify(next) !== JSON.stringify(e.style || null)) items.push({ c: e.c, r: e.r, style: next });
      }
      this.stampScope();
      let changed = false;
      this.history.group(() => { if (items.length) changed = this.putStyles(items, true); }, meta);
      if (meta) this.repaintAll();
      if ((changed || meta) && this.onChange) this.onChange(rc.c0, rc.r0);
      return true;
    }

    itemsOf(entry) { return entry.cells || (entry.key != null ? [entry] : []); }

    // Calls visit(c, r, text) for every cell an entry writes on one side.
    eachCellOf(entry, which, visit) {
      for (const it of this.itemsOf(entry)) {
        if (it.cols !== undefined) {
          const texts = which === 'before' ? it.before : it.after;
          for (let j = 0; j < texts.length; j++) if (visit(it.cols[j], it.rows[j], texts[j]) === false) return;
          continue;
        }
        const k = String(it.key);
        if (k.startsWith('s:')) continue;
        const p = k.split(':');
        const t = which === 'before' ? it.before : it.after;
        if (visit(+p[0], +p[1], t == null ? '' : String(t)) === false) return;
      }
    }

    // An undo either puts a whole step back or nothing: a refused cell
    // would leave the history out of step with the sheet.
    applyRefused(entry, which) {
      const say = (why) => { if (why) { if (this.onRefused) this.onRefused(why); return true; } return false; };
      let no = false;
      if (this.guard) this.eachCellOf(entry, which, (c, r) => !(no = say(this.guard(c, r))));
      if (!no && this.accept) this.eachCellOf(entry, which, (c, r, t) => !(no = say(this.accept(t))));
      return no;
    }

    applyHistory(entry, which) {
      const list = this.itemsOf(entry);
      if (!list.length) return true;
      if (this.applyRefused(entry, which)) return false;
      const after = which === 'after';
      const order = after ? list : list.slice().reverse();
      const keys = new Set();
      // Single cell records are gathered and written with the runs, in the
      // order of the step, through the store's bulk path.
      const cols = [], rows = [], texts = [];
      const flush = () => {
        if (!texts.length) return;
        this.cells.setCells(cols, rows, texts);
        cols.length = 0; rows.length = 0; texts.length = 0;
      };
      let count = 0;
      this.history.silently(() => {
        this.batch(() => {
          for (const it of order) {
            if (it.cols !== undefined) {
              flush();
              this.cells.setCells(it.cols, it.rows, after ? it.after : it.before);
              count += it.cols.length;
              if (count <= 2048) for (let j = 0; j < it.cols.length; j++) keys.add(it.cols[j] + ':' + it.rows[j]);
              continue;
            }
            const k = String(it.key);
            const text = after ? it.after : it.before;
            count++;
            if (k.startsWith('s:')) {
              flush();
              const p = k.slice(2).split(':');
              this.cells.setStyle(+p[0], +p[1], text || null);
              keys.add(p[0] + ':' + p[1]);
            } else {
              const p = k.split(':');
              cols.push(+p[0]);
              rows.push(+p[1]);
              texts.push(text == null ? '' : String(text));
              keys.add(k);
            }
          }
          flush();
        });
      });
      if (count <= 2048) for (const k of this.cells.lastChanged()) keys.add(k);
      // Select the box the step changed when it changed every cell of it,
      // else its first cell, so Delete never empties cells it did not touch.
      const box = this.boxOf(list, count);
      const first = list[0];
      let fc, fr;
      if (first.cols !== undefined) { fc = first.cols[0]; fr = first.rows[0]; } else {
        const fk = String(first.key).replace(/^s:/, '').split(':');
        fc = +fk[0]; fr = +fk[1];
      }
      this.settleMany(count, keys, fc, fr);
      if (box.full) { this.select(box.c0, box.r0); this.extendTo(box.c1, box.r1); }
      else this.select(fc, fr);
      return true;
    }

    // The box around the cells a step names, and whether it names every
    // cell of it (more than one).
    boxOf(list, count) {
      let c0 = Infinity, r0 = Infinity, c1 = -1, r1 = -1;
      const each = (visit) => {
        for (const it of list) {
          if (it.cols !== undefined) { for (let j = 0; j < it.cols.length; j++) visit(it.cols[j], it.rows[j]); continue; }
          const p = String(it.key).replace(/^s:/, '').split(':');
          visit(+p[0], +p[1]);
        }
      };
      each((c, r) => { if (c < c0) c0 = c; if (r < r0) r0 = r; if (c > c1) c1 = c; if (r > r1) r1 = r; });
      const w = c1 - c0 + 1, area = w * (r1 - r0 + 1);
      let full = false;
      if (area > 1 && area <= count) {
        const seen = new Uint8Array(area);
        let distinct = 0;
        each((c, r) => { const at = (r - r0) * w + (c - c0); if (!seen[at]) { seen[at] = 1; distinct++; } });
        full = distinct === area;
      }
      return { c0: c0, r0: r0, c1: c1, r1: r1, full: full };
    }

    step(which, routed) {
      const h = this.history;
      const next = which === 'redo' ? h.peekRedo() : h.peekUndo();
      if (!next) return false;
      if (next.book) return this.onBook ? !!this.onBook(which, next) : false;
      const mine = this.o.sheetId != null ? this.o.sheetId : null;
      if (next.scope != null && next.scope !== mine) {
        if (routed || !this.onElsewhere) return false;
        return !!this.onElsewhere(next.scope, which);
      }
      const side = which === 'redo' ? 'after' : 'before';
      if (this.applyRefused(next, side)) return false;
      const s = which === 'redo' ? h.redo() : h.undo();
      this.applyHistory(s, side);
      if (s.meta != null && this.onMeta) this.onMeta(s.meta, which);
      return true;
    }

    undo() { return this.step('undo', false); }
    redo() { return this.step('redo', false); }

    // ---- clipboard ----

    ownsClipboard() {
      const a = root.document.activeElement;
      return !a || a === root.document.body || a === this.host || this.host.contains(a);
    }

    takesClipboard(e) {
      return !!(root.SheetClipboard && e.clipboardData && !this.editing && this.ownsClipboard());
    }

    onClipboard(e, isCut) {
      if (!this.takesClipboard(e)) return;
      const C = root.SheetClipboard;
      const rc = this.range();
      const g = C.grab(this.cells, rc, (v) => root.SheetValues.format(v), this.merges, (c, r) => this.look(c, r));
      C.write(e.clipboardData, g);
      e.preventDefault();
      if (isCut) this.cut(rc);
    }

    onPasteEvent(e) {
      if (!this.takesClipboard(e)) return;
      const parse = (html) => (typeof root.DOMParser === 'function' ? new root.DOMParser().parseFromString(html, 'text/html') : null);
      const paste = root.SheetClipboard.read(e.clipboardData, parse);
      if (!paste || !paste.rows.length) return;
      e.preventDefault();
      const at = this.whole ? (() => { const rc = this.range(); return { c: rc.c0, r: rc.r0 }; })() : { c: this.sel.c, r: this.sel.r };
      this.pasteAt(paste, at);
    }

    pasteAt(paste, at) {
      const C = root.SheetClipboard, M = root.SheetMerges;
      const shift = root.SheetFormula && root.SheetFormula.shift;
      let wide = 1;
      for (const row of paste.rows) if (row.length > wide) wide = row.length;
      // What lands past the sheet's edge is left out, with a note.
      const limit = { c1: Math.min(at.c + wide - 1, MAX_COLS - 1), r1: Math.min(at.r + paste.rows.length - 1, MAX_ROWS - 1) };
      let run = C.planRun(paste, at, shift);
      const outside = this.keepRun(run, (c, r) => c <= limit.c1 && r <= limit.r1);
      if (outside && this.onRefused) {
        const n = outside;
        this.onRefused(n + (n === 1 ? ' cell lies' : ' cells lie') + ' past the edge of the sheet (column XFD, row 1048576) and ' + (n === 1 ? 'was' : 'were') + ' left out');
      }
      let looks = C.planStyles(paste, at).filter((s) => s.c <= limit.c1 && s.r <= limit.r1);
      const area = { c0: at.c, r0: at.r, c1: limit.c1, r1: limit.r1 };
      const placed = C.planMerges(paste, at).filter((m) => m[2] <= limit.c1 && m[3] <= limit.r1);
      const before = this.merges.map((m) => m.slice());
      let after = before;
      if (placed.length) {
        const over = (m) => !(m[2] < area.c0 || m[0] > area.c1 || m[3] < area.r0 || m[1] > area.r1);
        after = M.clean(before.filter((m) => !over(m)).concat(placed));
      }
      if (after.length) {
        const idx = M.index(after);
        const coveredBy = (c, r) => { const m = idx.at(c, r); return !!m && (m[0] !== c || m[1] !== r); };
        this.keepRun(run, (c, r) => !coveredBy(c, r));
        looks = looks.filter((w) => !coveredBy(w.c, w.r));
      }
      const changes = JSON.stringify(before) !== JSON.stringify(after);
      const n = run.texts.length;
      if (!n || this.blockedCells(run.cols, run.rows) || (this.accept && this.refused(run.texts))) return false;
      const sheetId = this.o.sheetId != null ? this.o.sheetId : null;
      const meta = changes ? { merges: { sheetId: sheetId, before: before, after: after.map((m) => m.slice()) } } : null;
      this.stampScope();
      let wrote = false;
      this.history.group(() => {
        wrote = this.writeCells(run.cols, run.rows, run.texts, true);
        if (wrote && looks.length) this.putStyles(looks, false);
      }, meta);
      if (changes) {
        this.setMerges(after);
        if (this.onMergesChange) this.onMergesChange(this.merges);
      }
      if (wrote && (wide > 1 || paste.rows.length > 1)) { this.select(at.c, at.r); this.extendTo(limit.c1, limit.r1); }
      return wrote;
    }

    // Keeps the cells of a planned run that `keep` accepts, in place;
    // answers how many went.
    keepRun(run, keep) {
      const n = run.texts.length;
      let k = 0;
      for (let j = 0; j < n; j++) {
        if (!keep(run.cols[j], run.rows[j])) continue;
        if (k !== j) { run.cols[k] = run.cols[j]; run.rows[k] = run.rows[j]; run.texts[k] = run.texts[j]; }
        k++;
      }
      if (k === n) return 0;
      run.cols = run.cols.slice(0, k);
      run.rows = run.rows.slice(0, k);
      run.texts.length = k;
      return n - k;
    }

    undoKey(e) {
      if (!(e.ctrlKey || e.metaKey) || e.altKey || this.editing) return;
      const k = String(e.key || '').toLowerCase();
      if (k === 'z' && !e.shiftKey) { e.preventDefault(); this.undo(); }
      else if ((k === 'z' && e.shiftKey) || k === 'y') { e.preventDefault(); this.redo(); }
    }
  }

  const SheetGrid = {
    DEFAULTS: DEFAULTS,
    MIN_TRACK: MIN_TRACK,
    GRAB: GRAB,
    FIT_MAX: FIT_MAX,
    FIT_MAX_ROW: FIT_MAX_ROW,
    MAX_COLS: MAX_COLS,
    MAX_ROWS: MAX_ROWS,
    SCROLL_CAP: SCROLL_CAP,
    BORDER_LOOK: BORDER_LOOK,
    Grid: Grid,
    Sizes: Sizes,
    span: span,
    columnName: columnName,
    formatValue: formatValue,
    fontFamilyCss: fontFamilyCss,
    fontSizeCss: fontSizeCss,
    borderCss: borderCss,
    gradientCss: gradientCss,
    styleCss: styleCss,
    rotation: rotation,
  };

  root.SheetGrid = SheetGrid;
  if (typeof module === 'object' && module.exports) module.exports = SheetGrid;
})(typeof globalThis !== 'undefined' ? globalThis : this);
