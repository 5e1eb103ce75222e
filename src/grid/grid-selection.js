'use strict';
// The selection and its keys: the active cell, the range and whole rows or
// columns, their placement on the canvas, scrolling the active cell into
// view, and the keyboard moves of a desktop spreadsheet.
// Reads: SheetGridTracks, SheetExtent, SheetMerges, SheetOps.
(function (root) {
  const { MAX_COLS, MAX_ROWS, isNum, clamp, div } = root.SheetGridTracks;

  // Methods the grid takes on (grid.js).
  class Selection {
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
      return root.SheetOps.currentRegion(this.cells, this.sel.c, this.sel.r);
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
  }

  root.SheetGridSelection = Selection;
  if (typeof module === 'object' && module.exports) module.exports = Selection;
})(typeof globalThis !== 'undefined' ? globalThis : this);
