'use strict';
// Frozen panes: the layers over the port that hold copies of the frozen
// rows and columns with their headers, the editor and the fill handle of a
// frozen cell.
// Reads: SheetGridTracks.
(function (root) {
  const { div, columnName } = root.SheetGridTracks;

  // Methods the grid takes on (grid.js).
  class Frozen {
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
  }

  root.SheetGridFrozen = Frozen;
  if (typeof module === 'object' && module.exports) module.exports = Frozen;
})(typeof globalThis !== 'undefined' ? globalThis : this);
