'use strict';
// Painting the grid: mounting the cells of the window from a pool of
// elements, drawing a cell's value and look, merged cells and the headers.
// Reads: SheetGridTracks, SheetGridStyle, SheetGridFit, SheetValues, SheetLooks, SheetMerges.
(function (root) {
  const { div, columnName } = root.SheetGridTracks;
  const { rotation, styleCss, fontFamilyCss, fontSizeCss, canSpill, spillRoom } = root.SheetGridStyle;
  const HEX_COLOR = /^#[0-9a-fA-F]{3,8}$/;
  const LINE_BREAK = /\r\n?|\n/g;

  function values() { return root.SheetValues; }

  const SPILL_REACH = 64; // cells a text may run over beyond the window's edge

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
  // The same with the text running over the cell's neighbours.
  const SPILL = {
    [CLASS.plain]: 'sheet-cell is-spill',
    [CLASS.bool]: 'sheet-cell is-bool is-spill',
    [CLASS.err]: 'sheet-cell is-error is-spill',
  };

  // The inline style of one rich-text run; sizes are points, as a look's,
  // written against the sheet's size and not the cell's.
  function runCss(run, basePx) {
    let s = '';
    if (run.b) s += 'font-weight:700;';
    if (run.i) s += 'font-style:italic;';
    if (run.u || run.s) s += 'text-decoration:' + (run.u ? 'underline' : '') + (run.u && run.s ? ' ' : '') + (run.s ? 'line-through' : '') + ';';
    if (typeof run.color === 'string' && HEX_COLOR.test(run.color)) s += 'color:' + run.color + ';';
    const fam = fontFamilyCss(run.font);
    if (fam) s += 'font-family:' + fam + ';';
    if (fontSizeCss(run.size)) s += 'font-size:' + Math.round(basePx * run.size / 11 * 1000) / 1000 + 'px;';
    return s;
  }

  // One 2D context measures for every grid the page makes (one per sheet shown).
  const measured = { ctx: undefined, font: '' };
  function measureContext() {
    if (measured.ctx === undefined) {
      const d = root.document;
      const cv = d && typeof d.createElement === 'function' ? d.createElement('canvas') : null;
      measured.ctx = cv && typeof cv.getContext === 'function' ? cv.getContext('2d') : null;
    }
    return measured.ctx;
  }

  // A note's tooltip: its author once. Excel opens a note's own text with
  // the author's name and a colon, so that text then stands alone.
  function noteTip(note) {
    const text = typeof note.text === 'string' ? note.text : '';
    const who = typeof note.author === 'string' ? note.author.trim() : '';
    if (!who) return 'Note: ' + text;
    if (text.trimStart().startsWith(who + ':')) return text.trimStart();
    return who + ': ' + text;
  }

  // A cell's runs when they still spell its text, else null.
  function runsOf(look, v, text) {
    const runs = look && look.rich;
    if (!Array.isArray(runs) || !runs.length || !v || v.type !== 'string') return null;
    let joined = '';
    for (const run of runs) joined += run && typeof run.t === 'string' ? run.t : '';
    return joined === text ? runs : null;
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
        this.mountCorners(w);
      }
      this.paints++;
      this.paintHeaders(w, top, left);
      this.placeSelection();
    }

    // Cells outside the window drawn for what they show inside it: the
    // corners of merges, and texts that run over empty cells into it.
    mountCorners(w) {
      const need = new Set();
      if (this.merges.length) {
        const rc = { c0: w.c1, r0: w.r1, c1: w.c2, r1: w.r2 };
        for (const m of this.mergeIndex.within(rc)) {
          if (m[0] < w.c1 || m[1] < w.r1) need.add(m[0] + ':' + m[1]);
        }
      }
      this.spillSources(w, need);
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

    // For each row on screen, the first cell holding something past each
    // side of the window, when only empty cells lie between: its text may
    // run into view. A text runs over at most SPILL_REACH cells.
    spillSources(w, need) {
      const cells = this.cells, cols = this.geom ? this.geom.cols : 0;
      const lo = Math.max(0, w.c1 - SPILL_REACH), hi = Math.min(cols - 1, w.c2 + SPILL_REACH);
      if (w.c1 === 0 && w.c2 >= cols - 1) return;
      const holds = (c, r) => {
        if (!cells.has(c, r)) return false;
        const v = cells.value(c, r);
        return !!v && v.type !== 'blank' && !(v.type === 'string' && v.s === '');
      };
      for (let r = w.r1; r <= w.r2; r++) {
        if (this.rowSizes.sizeOf(r) === 0) continue;
        // A cell holding something at the window's edge stops what comes from beyond it.
        if (w.c1 > 0 && !holds(w.c1, r)) {
          for (let c = w.c1 - 1; c >= lo; c--) {
            if (holds(c, r)) { if (this.mayRun(c, r, 1)) need.add(c + ':' + r); break; }
          }
        }
        if (w.c2 < cols - 1 && !holds(w.c2, r)) {
          for (let c = w.c2 + 1; c <= hi; c++) {
            if (holds(c, r)) { if (this.mayRun(c, r, -1)) need.add(c + ':' + r); break; }
          }
        }
      }
    }

    // Whether the text at (c, r) could run towards dir (1 right, -1 left).
    mayRun(c, r, dir) {
      if (this.merges.length && this.mergeIndex.at(c, r)) return false;
      const v = this.cells.value(c, r);
      if (!v || v.type === 'number') return false;
      const look = this.look(c, r);
      if (!canSpill(v.type === 'boolean' ? 'bool' : 'text', look)) return false;
      const al = look && look.align;
      if (al === 'center') return true;
      if (dir > 0) return al !== 'right' && v.type !== 'boolean';
      return al === 'right' || v.type === 'boolean';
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
      const wrap = !!(look && look.wrap);
      const turn = rot && (rot.mode === 'angle' || rot.mode === 'up') ? rot : null;
      const runs = turn ? null : runsOf(look, v, text);
      // Off a wrapped cell a line break shows as a space: the text is one line.
      if (!wrap && text.indexOf('\n') >= 0) text = text.replace(LINE_BREAK, ' ');
      const anchor = !!m;
      const spill = text && !turn && !anchor && cls !== CLASS.num && canSpill(cls === CLASS.bool ? 'bool' : 'text', look)
        ? this.spillOf(node, c, r, text, runs, look, cls) : null;
      const skey = spill ? spill.l + ',' + spill.r + ',' + spill.bg : '';
      const tkey = turn ? turn.mode + (turn.deg || 0) + '|' + text : text;
      if (node._txt !== tkey || node._runs !== runs || node._sk !== skey) {
        if (turn) {
          const span = root.document.createElement('span');
          span.className = 'sheet-turn';
          span.textContent = text;
          span.style.display = 'inline-block';
          span.style.transformOrigin = 'bottom left';
          span.style.transform = turn.mode === 'angle' ? 'rotate(' + -turn.deg + 'deg)' : 'rotate(180deg)';
          node.replaceChildren(span);
        } else if (spill) {
          // A recycled element keeps its span: only its place and text change.
          let box = node.firstChild;
          if (!box || box !== node.lastChild || box.className !== 'sheet-spill') {
            box = root.document.createElement('span');
            box.className = 'sheet-spill';
            node.replaceChildren(box);
          }
          box.style.cssText = 'left:' + -spill.l + 'px;right:' + -spill.r + 'px;' + (spill.bg ? 'background-image:' + spill.bg + ';' : '');
          this.fillText(box, text, runs, wrap);
        } else if (runs) {
          this.fillText(node, text, runs, wrap);
        } else {
          node.textContent = text;
        }
        node._txt = tkey;
        node._runs = runs;
        node._sk = skey;
        node._vk = 'text';
      }
      if (spill) cls = SPILL[cls];
      const z = anchor && m[0] === c && m[1] === r ? '1' : spill ? '1' : '';
      if (node._z !== z) { node.style.zIndex = z; node._z = z; }
      if (node._cls !== cls) { node.className = cls; node._cls = cls; }
      const pin = typeof this.cells.pinState === 'function' ? this.cells.pinState(c, r) : null;
      const note = look && look.note ? look.note : null;
      const tip = (pin || '') + '|' + (note ? (note.author || '') + '\u0000' + (note.text || '') : '');
      if (node._tip !== tip) {
        if (pin) node.setAttribute('data-pin', pin); else node.removeAttribute('data-pin');
        // The corner mark: without it a note is found only by hovering over every cell.
        if (note) node.setAttribute('data-note', ''); else node.removeAttribute('data-note');
        const parts = [];
        if (pin && PIN_TEXT[pin]) parts.push(PIN_TEXT[pin]);
        if (note) parts.push(noteTip(note));
        if (parts.length) node.title = parts.join('\n\n'); else node.removeAttribute('title');
        node._tip = tip;
      }
      let css = styleCss(look, cls);
      if (css && look.indent) css += '|' + cls;
      if (node._css !== css) this.writeStyle(node, css);
    }

    // A cell's text into an element, as runs when it has them.
    fillText(el, text, runs, wrap) {
      if (!runs) { el.textContent = text; return; }
      const d = root.document, base = this.fontBase().px;
      const parts = runs.map((run) => {
        const span = d.createElement('span');
        const css = runCss(run, base);
        if (css) span.style.cssText = css;
        if (run.script === 'sub' || run.script === 'super') span.className = 'sheet-run-' + run.script;
        span.textContent = wrap ? run.t : run.t.replace(LINE_BREAK, ' ');
        return span;
      });
      el.replaceChildren(...parts);
    }

    // How far a text cell's text runs over its neighbours: null when it fits
    // its cell or a neighbour holds it in, else the px on each side {l, r}
    // and, when the cells it crosses show nothing of their own, the sheet's
    // own ground over their gridlines (the cell's own box stays clear).
    spillOf(node, c, r, text, runs, look, cls) {
      const align = look && (look.align === 'left' || look.align === 'right' || look.align === 'center') ? look.align
        : cls === CLASS.bool ? 'center' : 'left';
      const free = (col) => {
        if (col < 0 || !this.geom || col >= this.geom.cols) return false;
        if (this.merges.length && this.mergeIndex.at(col, r)) return false;
        const v = this.cells.value(col, r);
        return !v || v.type === 'blank' || (v.type === 'string' && v.s === '');
      };
      // Most text cells have a filled neighbour: nothing to measure.
      if (align !== 'left' && !free(c - 1)) return null;
      if (align !== 'right' && !free(c + 1)) return null;
      const key = text + '|' + (look ? (look.font || '') + '|' + (look.size || '') + (look.b ? 'b' : '') + (look.i ? 'i' : '') : '');
      if (node._mk !== key || node._mr !== runs) {
        node._mw = this.textWidth(text, runs, look);
        node._mk = key;
        node._mr = runs;
      }
      const tw = node._mw;
      if (!(tw > 0)) return null;
      const w = node._w;
      const indent = look && Number.isInteger(look.indent) && look.indent >= 1 ? 9 * Math.min(250, look.indent) : 0;
      const inside = w - 13 - indent - (look && look.borders ? 2 : 0); // padding and the right border
      const want = Math.ceil(tw - inside) + 1;
      if (want <= 1) return null;
      const cs = this.colSizes;
      const [L, R] = spillRoom(align, (dir, n) => (free(c + dir * n) ? cs.sizeOf(c + dir * n) : -1), want);
      const half = align === 'center' ? Math.ceil(want / 2) : want;
      const l = Math.min(L, half), rr = Math.min(R, half);
      if (l <= 0 && rr <= 0) return null;
      let bg = '';
      let plain = true;
      const drawsBox = (cc) => { const k = this.look(cc, r); return !!k && !!(k.fill || k.grad || k.borders || k.pattern); };
      for (let x = 0, n = 1; plain && x < l; n++) { x += cs.sizeOf(c - n); plain = !drawsBox(c - n); }
      for (let x = 0, n = 1; plain && x < rr; n++) { x += cs.sizeOf(c + n); plain = !drawsBox(c + n); }
      if (plain) {
        const g = 'var(--qo-ui-surface)';
        bg = 'linear-gradient(to right,' + g + ' ' + l + 'px,transparent ' + l + 'px,transparent ' + (l + w - 1) + 'px,' + g + ' ' + (l + w - 1) + 'px)';
      }
      return { l: l, r: rr, bg: bg };
    }

    // The sheet's own font: its size in px and its family, read once.
    fontBase() {
      if (this.baseFont) return this.baseFont;
      let px = 13, family = 'sans-serif';
      const cs = root.getComputedStyle && this.canvas ? root.getComputedStyle(this.canvas) : null;
      if (cs) {
        const n = parseFloat(cs.fontSize);
        if (n > 0) px = n;
        if (cs.fontFamily) family = cs.fontFamily;
      }
      // A cell without a size of its own takes the workbook's.
      const own = fontSizeCss(this.o && this.o.fontSize) ? this.o.fontSize / 11 : 1;
      this.baseFont = { px: px, cell: px * own, family: family };
      return this.baseFont;
    }

    // The width in sheet px of a cell's text (or its runs) in its look's
    // font, measured on a 2D context, which lays nothing out; -1 when
    // nothing measures here.
    textWidth(text, runs, look) {
      const ctx = measureContext();
      if (!ctx || typeof ctx.measureText !== 'function') return -1;
      const base = this.fontBase();
      const lookPx = look && fontSizeCss(look.size) ? base.px * look.size / 11 : base.cell;
      const lookFam = (look && fontFamilyCss(look.font)) || base.family;
      const one = (t, b, i, px, fam) => {
        const f = (i ? 'italic ' : '') + (b ? '700 ' : '') + px + 'px ' + fam;
        if (measured.font !== f) { ctx.font = f; measured.font = f; }
        return ctx.measureText(t).width;
      };
      if (!runs) return one(text, look && look.b, look && look.i, lookPx, lookFam);
      let sum = 0;
      for (const run of runs) {
        const px = fontSizeCss(run.size) ? base.px * run.size / 11 : lookPx;
        const small = run.script === 'sub' || run.script === 'super' ? 0.75 : 1;
        sum += one(run.t.replace(LINE_BREAK, ' '), run.b || (look && look.b), run.i || (look && look.i), px * small, fontFamilyCss(run.font) || lookFam);
      }
      return sum;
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
      let rows = null;
      for (const k of keys) {
        const n = this.mounted.get(k);
        if (!n) continue;
        this.draw(n, n._c, n._r);
        (rows || (rows = new Set())).add(n._r);
      }
      // A text runs over its empty neighbours, so what a neighbour holds
      // changes how far: the rows drawn are drawn whole.
      const w = this.win;
      if (rows && w) {
        for (const r of rows) {
          for (let c = w.c1; c <= w.c2; c++) {
            const n = this.mounted.get(c + ':' + r);
            if (n && n._sk !== undefined) this.draw(n, c, r);
          }
        }
        // What runs in from outside may have changed: the outside cells are found again.
        this.mountCorners(w);
        for (const k of this.extraMounts) {
          const n = this.mounted.get(k);
          if (n && rows.has(n._r)) this.draw(n, n._c, n._r);
        }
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
