'use strict';
// Painting the grid: mounting the cells of the window from a pool of
// elements, drawing a cell's value and look, merged cells and the headers.
// Reads: SheetGridTracks, SheetGridStyle, SheetGridFit, SheetValues, SheetLooks, SheetMerges.
(function (root) {
  const { div, columnName } = root.SheetGridTracks;
  const { rotation, styleCss, fontFamilyCss, fontSizeCss } = root.SheetGridStyle;

  function values() { return root.SheetValues; }

  // The glyphs of number texts, measured for each font up front.
  const GLYPHS = '0123456789.,-+E%$#()e ';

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

  // Methods the grid takes on (grid.js).
  class Paint {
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
      let text = look ? V.formatStyled(v, look) : V.format(v);
      let cls = CLASS.plain;
      if (v && v.type === 'number') cls = CLASS.num;
      else if (v && v.type === 'boolean') cls = CLASS.bool;
      else if (v && v.type === 'error' && !v.pending) cls = CLASS.err;
      const rot = look ? rotation(look.rot) : null;
      if (cls === CLASS.num && !rot && text) text = this.fitNumber(text, v, look, node._w);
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

    // The text of a number that fits a cell `w` px wide (grid-fit.js): the
    // width of a text is the sum of its glyphs' widths, measured once for
    // each font, so fitting costs a paint no layout.
    fitNumber(text, v, look, w) {
      const g = this.glyphs(look);
      if (!g) return text; // nothing measures here: the text as it is
      let room = w - 13; // a cell's padding and its right border
      if (look && Number.isInteger(look.indent) && look.indent >= 1) room -= 9 * Math.min(250, look.indent);
      if (look && look.borders) room -= 2;
      if (text.length * g.widest <= room && text !== '#NUM!') return text;
      return root.SheetGridFit.fit(text, v.n, root.SheetGridFit.isGeneral(v, look), room, g.width);
    }

    glyphs(look) {
      const key = look ? fontFamilyCss(look.font) + '|' + fontSizeCss(look.size) + '|' + (look.b ? 'b' : '') + (look.i ? 'i' : '') : '';
      if (!this.glyphCache) this.glyphCache = new Map();
      let g = this.glyphCache.get(key);
      if (g === undefined) {
        g = this.measureGlyphs(look);
        this.glyphCache.set(key, g);
      }
      return g;
    }

    // Widths in sheet px of the glyphs numbers are written with, in the font
    // of a look, with the figures of a number cell; null when nothing can be
    // measured. A glyph met later is measured when it first comes.
    measureGlyphs(look) {
      const fam = look ? fontFamilyCss(look.font) : '', size = look ? fontSizeCss(look.size) : '';
      const css = 'font-variant-numeric:tabular-nums;padding:0;border:0;' + (fam ? 'font-family:' + fam + ';' : '') +
        (size ? 'font-size:' + size + ';' : '') + (look && look.b ? 'font-weight:700;' : '') + (look && look.i ? 'font-style:italic;' : '');
      const z = this.zoom || 1;
      const probe = (chars) => {
        const r = div('sheet-ruler');
        r.style.cssText = css;
        const spans = chars.map((ch) => {
          const s = root.document.createElement('span');
          s.textContent = ch.repeat(10);
          r.appendChild(s);
          return s;
        });
        this.canvas.appendChild(r);
        const out = spans.map((s) => this.screenRect(s).width / z / 10);
        r.remove();
        return out;
      };
      const known = new Map();
      const first = [...GLYPHS];
      probe(first).forEach((w, i) => known.set(first[i], w));
      if (!(known.get('0') > 0)) return null;
      let widest = 0;
      for (const w of known.values()) widest = Math.max(widest, w);
      const width = (text) => {
        let sum = 0;
        for (const ch of text) {
          let w = known.get(ch);
          if (w === undefined) { w = probe([ch])[0]; known.set(ch, w); }
          sum += w;
        }
        return sum;
      };
      return { width: width, widest: widest };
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
  }

  root.SheetGridPaint = Paint;
  if (typeof module === 'object' && module.exports) module.exports = Paint;
})(typeof globalThis !== 'undefined' ? globalThis : this);
