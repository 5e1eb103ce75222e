'use strict';
// The grid's side of the clipboard: copy, cut and paste events, and a
// paste planned into writes, looks and merges.
// Reads: SheetGridTracks, SheetClipboard, SheetFormula, SheetMerges, SheetValues.
(function (root) {
  const { MAX_COLS, MAX_ROWS } = root.SheetGridTracks;

  // Methods the grid takes on (grid.js).
  class Clipboard {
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
  }

  root.SheetGridClipboard = Clipboard;
  if (typeof module === 'object' && module.exports) module.exports = Clipboard;
})(typeof globalThis !== 'undefined' ? globalThis : this);
