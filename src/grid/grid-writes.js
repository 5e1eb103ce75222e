'use strict';
// Writes into the sheet: one cell, many cells through the store's bulk
// path, clearing, cutting and looks, each recorded for undo.
// Reads: SheetGridTracks, SheetCells, SheetLooks.
(function (root) {
  const { MAX_COLS, MAX_ROWS, STYLE_CAP } = root.SheetGridTracks;

  // Whether two looks are the same (as their texts are), each look's text
  // made once per call: many cells share one look object.
  function sameLooks() {
    const texts = new Map();
    const text = (o) => {
      let t = texts.get(o);
      if (t === undefined) { t = JSON.stringify(o); texts.set(o, t); }
      return t;
    };
    return (a, b) => a === b || (a !== null && b !== null && text(a) === text(b));
  }

  // Methods the grid takes on (grid.js).
  class Writes {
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
      const cells = this.cells;
      const keys = [];
      // A look given to many cells is cleaned once, and the cells share the
      // cleaned one (nobody changes a stored look in place).
      const cleaned = new Map();
      // looksRoad "plain": every look cleaned and recorded on its own (tests)
      const plainRoad = this.looksRoad === 'plain';
      const share = !plainRoad && typeof cells.putLook === 'function';
      const same = sameLooks();
      // Outside the styled extent as it was no cell has a style, unless this
      // call gave it one: a paste of a million cells that carry none asks
      // the store nothing.
      const ext = cells.styledExtent();
      const given = new Set();
      // many looks go into the history as one run of records
      const many = !plainRoad && items.length >= 64 && typeof this.history.recordLooks === 'function';
      const cs = many ? new Int32Array(items.length) : null, rs = many ? new Int32Array(items.length) : null;
      const before = [], after = [];
      // the keys are kept for a repaint of a few cells only
      let changed = 0;
      this.stampScope();
      this.history.group(() => {
        for (const it of items) {
          let next = cleaned.get(it.style);
          if (next === undefined) { next = clean(it.style); cleaned.set(it.style, next); }
          const c = it.c, r = it.r;
          const inside = c < ext.cols && r < ext.rows;
          const now = inside || (given.size && given.has(r * 16384 + c)) ? cells.style(c, r) : null;
          if (same(now, next)) continue;
          if (many) { cs[changed] = c; rs[changed] = r; before.push(now); after.push(next); } else this.history.record('s:' + c + ':' + r, now, next);
          if (share) cells.putLook(c, r, next); else cells.setStyle(c, r, next);
          if (!inside) given.add(r * 16384 + c);
          if (++changed <= 2048) keys.push(c + ':' + r);
        }
        if (many && changed) this.history.recordLooks(cs.slice(0, changed), rs.slice(0, changed), before, after);
      });
      // many looks: every mounted cell is fewer than the keys
      if (changed > 2048) this.repaintAll(); else if (changed) this.repaint(keys);
      return changed > 0;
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
      }
      const meta = keeps.length ? { keeps: keeps } : null;
      const items = [];
      // Cells sharing a look (or none) share its patched look, made once.
      const laid = new Map(), same = sameLooks();
      const rowLooks = new Map(), colLooks = new Map();
      const lineLook = (c, r) => {
        let rs = rowLooks.get(r);
        if (rs === undefined) { rs = this.rowStyle(r); rowLooks.set(r, rs); }
        if (rs) return rs;
        let cs = colLooks.get(c);
        if (cs === undefined) { cs = this.colStyle(c); colLooks.set(c, cs); }
        return cs;
      };
      const plain = { pl: true };
      const visit = (c, r, own) => {
        const base = own || (kind ? null : lineLook(c, r));
        let next = laid.get(base);
        if (next === undefined) { next = lay(base); laid.set(base, next); }
        if (!next && options.plain && !kind && lineLook(c, r)) next = plain;
        if (!same(next, own || null)) items.push({ c: c, r: r, style: next });
      };
      if (kind) for (const e of cells) visit(e.c, e.r, e.style);
      else {
        // the block is read as it is patched: no list of its cells is made
        const ext = this.cells.styledExtent();
        for (let r = rc.r0; r <= rc.r1; r++) {
          for (let c = rc.c0; c <= rc.c1; c++) visit(c, r, c < ext.cols && r < ext.rows ? this.cells.style(c, r) : null);
        }
      }
      this.stampScope();
      let changed = false;
      this.history.group(() => { if (items.length) changed = this.putStyles(items, true); }, meta);
      if (meta) this.repaintAll();
      if ((changed || meta) && this.onChange) this.onChange(rc.c0, rc.r0);
      return true;
    }
  }

  root.SheetGridWrites = Writes;
  if (typeof module === 'object' && module.exports) module.exports = Writes;
})(typeof globalThis !== 'undefined' ? globalThis : this);
