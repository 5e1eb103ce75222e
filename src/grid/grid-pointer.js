'use strict';
// The pointer on the grid: pressing and dragging over cells and headers,
// resizing a track, and scrolling while a drag is held past the port's edge.
// Reads: SheetGridTracks.
(function (root) {
  const { EDGE_MS, clamp } = root.SheetGridTracks;

  // Methods the grid takes on (grid.js).
  class Pointer {
    pressCell(e) {
      const n = e.target.closest && e.target.closest('.sheet-cell');
      if (!n || n._c == null) return;
      // Under the phone layout a touch may turn into a pan: it selects on its click, and drags nothing.
      if (this.touchPan && e.pointerType === 'touch') { this.touchPress = { c: n._c, r: n._r }; return; }
      if (e.button === 0 && this.pickInto(e, n._c, n._r)) return;
      if (e.button !== 0) return;
      e.preventDefault();
      this.focusHost();
      if (e.shiftKey) this.extendTo(n._c, n._r); else this.select(n._c, n._r);
      this.dragging = true;
      this.pointer = { x: e.clientX, y: e.clientY };
    }

    tapCell(e) {
      const t = this.touchPress;
      this.touchPress = null;
      if (!t || !this.touchPan || this.editing) return;
      const n = e.target.closest && e.target.closest('.sheet-cell');
      if (!n || n._c !== t.c || n._r !== t.r) return;
      this.focusHost();
      this.select(t.c, t.r);
    }

    cancelPointer() {
      if (!this.touchPan) return;
      this.touchPress = null;
      this.endDrag();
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
  }

  root.SheetGridPointer = Pointer;
  if (typeof module === 'object' && module.exports) module.exports = Pointer;
})(typeof globalThis !== 'undefined' ? globalThis : this);
