'use strict';
// The fill handle, Fill Down and Right, and the Series dialog: the grid's
// side of a fill, which reads the sources, asks the fill rules for the
// entries and writes them as one undo step.
// Reads: SheetGridTracks, SheetFill, SheetFormula.
(function (root) {
  const { MAX_COLS, MAX_ROWS, SERIES_MAX, div } = root.SheetGridTracks;

  // Methods the grid takes on (grid.js).
  class FillHandle {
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
  }

  root.SheetGridFillHandle = FillHandle;
  if (typeof module === 'object' && module.exports) module.exports = FillHandle;
})(typeof globalThis !== 'undefined' ? globalThis : this);
