'use strict';
// The grid of the sheet on screen: a virtual grid of page elements that
// mounts only the cells in the window. This file builds the grid's elements
// and binds its events; the grid's methods come from its parts, one concept
// each (geometry, paint, selection, pointer, editor, frozen panes, fill
// handle, writes, undo, clipboard), loaded before it.
// Reads: SheetGridTracks, SheetGridStyle, the parts' SheetGrid* globals, SheetMerges, SheetHistory.
(function (root) {
  // Outside the page nothing loads the parts, so this file does, in the page's order.
  const PARTS = [
    ['grid-geometry', 'SheetGridGeometry'],
    ['grid-paint', 'SheetGridPaint'],
    ['grid-selection', 'SheetGridSelection'],
    ['grid-pointer', 'SheetGridPointer'],
    ['grid-editor', 'SheetGridEditor'],
    ['grid-frozen', 'SheetGridFrozen'],
    ['grid-fill-handle', 'SheetGridFillHandle'],
    ['grid-writes', 'SheetGridWrites'],
    ['grid-undo', 'SheetGridUndo'],
    ['grid-clipboard', 'SheetGridClipboard'],
  ];
  if (typeof module === 'object' && module.exports && typeof require === 'function') {
    const path = require('path');
    for (const [file, name] of [['grid-tracks', 'SheetGridTracks'], ['grid-style', 'SheetGridStyle'], ['grid-fit', 'SheetGridFit']].concat(PARTS)) {
      if (!root[name]) require(path.join(__dirname, file + '.js'));
    }
  }

  const T = root.SheetGridTracks, S = root.SheetGridStyle;
  const { DEFAULTS, GRAB, Sizes, div } = T;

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
      // The workbook's own font and size for cells without one of their own.
      const fam = S.fontFamilyCss(this.o.font), size = S.fontSizeCss(this.o.fontSize);
      if (fam) h.style.setProperty('--sheet-font', fam); else h.style.removeProperty('--sheet-font');
      if (size) h.style.setProperty('--sheet-size', size); else h.style.removeProperty('--sheet-size');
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
      // A text area: an input would drop the line breaks of the text it edits.
      this.editor = root.document.createElement('textarea');
      this.editor.rows = 1;
      this.editor.wrap = 'off';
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
      on(this.canvas, 'click', (e) => this.tapCell(e));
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
      on(d, 'pointercancel', () => this.cancelPointer());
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
  }

  // Each part's methods join the grid's; a name two parts define is a fault
  // of the cut, not something to settle by load order.
  for (const [, name] of PARTS) {
    const part = root[name];
    if (!part) throw new Error('the grid needs ' + name + ', loaded before grid.js');
    for (const key of Object.getOwnPropertyNames(part.prototype)) {
      if (key === 'constructor') continue;
      if (Object.prototype.hasOwnProperty.call(Grid.prototype, key)) throw new Error('two grid parts define ' + key);
      Object.defineProperty(Grid.prototype, key, Object.getOwnPropertyDescriptor(part.prototype, key));
    }
  }

  const SheetGrid = {
    DEFAULTS: DEFAULTS,
    MIN_TRACK: T.MIN_TRACK,
    GRAB: GRAB,
    FIT_MAX: T.FIT_MAX,
    FIT_MAX_ROW: T.FIT_MAX_ROW,
    MAX_COLS: T.MAX_COLS,
    MAX_ROWS: T.MAX_ROWS,
    SCROLL_CAP: T.SCROLL_CAP,
    BORDER_LOOK: S.BORDER_LOOK,
    Grid: Grid,
    heldLayout: root.SheetGridGeometry.heldLayout,
    Sizes: Sizes,
    span: T.span,
    columnName: T.columnName,
    formatValue: S.formatValue,
    fontFamilyCss: S.fontFamilyCss,
    fontSizeCss: S.fontSizeCss,
    borderCss: S.borderCss,
    gradientCss: S.gradientCss,
    styleCss: S.styleCss,
    rotation: S.rotation,
    canSpill: S.canSpill,
    spillRoom: S.spillRoom,
  };

  root.SheetGrid = SheetGrid;
  if (typeof module === 'object' && module.exports) module.exports = SheetGrid;
})(typeof globalThis !== 'undefined' ? globalThis : this);
