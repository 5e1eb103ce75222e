'use strict';
// Undo and redo: putting a recorded step back into the sheet whole, or
// handing a step of another sheet or of the workbook to the page.
// Reads: SheetGridTracks.
(function (root) {

  // Methods the grid takes on (grid.js).
  class Undo {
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
    // A step whose writes were trusted carries the protection action its
    // command asked; that question is asked again instead of every cell's,
    // which its own moved locked cells would fail.
    applyRefused(entry, which) {
      const say = (why) => { if (why) { if (this.onRefused) this.onRefused(why); return true; } return false; };
      let no = false;
      const lock = entry.meta && entry.meta.lock;
      if (lock && this.actionGuard) no = say(this.actionGuard(lock));
      else if (this.guard) this.eachCellOf(entry, which, (c, r) => !(no = say(this.guard(c, r))));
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
            if (typeof it.each === 'function') {
              // a run of looks, each cleaned when it was stored
              flush();
              const few = count + it.length <= 2048;
              const share = typeof this.cells.putLook === 'function';
              it.each(after, (c, r, look) => {
                if (share) this.cells.putLook(c, r, look || null); else this.cells.setStyle(c, r, look || null);
                if (few) keys.add(c + ':' + r);
              });
              count += it.length;
              continue;
            }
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
              const at = k.indexOf(':', 2), c = +k.slice(2, at), r = +k.slice(at + 1);
              // the looks a step recorded were cleaned when they were stored
              if (typeof this.cells.putLook === 'function') this.cells.putLook(c, r, text || null);
              else this.cells.setStyle(c, r, text || null);
              if (count <= 2048) keys.add(c + ':' + r);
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
      if (first.cols !== undefined) { fc = first.cols[0]; fr = first.rows[0]; } else if (typeof first.each === 'function') { fc = first.col(0); fr = first.row(0); } else {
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
          if (typeof it.each === 'function') { for (let j = 0; j < it.length; j++) visit(it.col(j), it.row(j)); continue; }
          const k = String(it.key), from = k.startsWith('s:') ? 2 : 0, at = k.indexOf(':', from);
          visit(+k.slice(from, at), +k.slice(at + 1));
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

    undoKey(e) {
      if (!(e.ctrlKey || e.metaKey) || e.altKey || this.editing) return;
      const k = String(e.key || '').toLowerCase();
      if (k === 'z' && !e.shiftKey) { e.preventDefault(); this.undo(); }
      else if ((k === 'z' && e.shiftKey) || k === 'y') { e.preventDefault(); this.redo(); }
    }
  }

  root.SheetGridUndo = Undo;
  if (typeof module === 'object' && module.exports) module.exports = Undo;
})(typeof globalThis !== 'undefined' ? globalThis : this);
