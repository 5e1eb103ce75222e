'use strict';
// The cell editor: typing into a cell, committing or cancelling, Enter and
// Tab walking a range, references picked into a formula with the pointer,
// and the page's guards that refuse an edit.
// Reads: SheetGridTracks, SheetGridStyle, FormulaInk, SheetFormula.
(function (root) {
  const { columnName } = root.SheetGridTracks;
  const { isTextNf } = root.SheetGridStyle;

  // Methods the grid takes on (grid.js).
  class Editor {
    isTextFormat(c, r) { return isTextNf(this.look(c, r)); }

    beginEdit(c, r, seed) {
      this.pick = null;
      const m = this.mergeAt(c, r);
      if (m) { c = m[0]; r = m[1]; }
      if (this.blocked([{ c: c, r: r }])) return;
      this.editing = { c: c, r: r };
      const ed = this.editor;
      this.placeEditor();
      ed.hidden = false;
      ed.value = seed != null ? String(seed) : this.cells.src(c, r);
      ed.focus({ preventScroll: true });
      const end = ed.value.length;
      ed.setSelectionRange(end, end);
      // A text area does not scroll to its caret as an input does.
      ed.scrollLeft = ed.scrollWidth;
      ed.scrollTop = ed.scrollHeight;
    }

    placeEditor() {
      const { c, r } = this.editing;
      const m = this.mergeAt(c, r);
      const rc = m ? { c0: m[0], r0: m[1], c1: m[2], r1: m[3] } : { c0: c, r0: r, c1: c, r1: r };
      if (!this.placeFrozenEditor(rc)) this.box(this.editor, rc);
    }

    onEditorKey(e) {
      e.stopPropagation();
      const key = e.keyCode === 9 ? 'Tab' : e.key;
      if (key === 'Enter' && e.altKey) { e.preventDefault(); Editor.lineBreak(this.editor); return; }
      if (key === 'Enter') { e.preventDefault(); this.commitAndMove('enter', e.shiftKey); return; }
      if (key === 'Tab') { e.preventDefault(); this.commitAndMove('tab', e.shiftKey); return; }
      if (key === 'Escape') { e.preventDefault(); this.cancelEdit(); return; }
      if (key === 'Backspace' || key === 'Delete' || (typeof key === 'string' && [...key].length === 1)) this.pick = null;
    }

    commitEdit(force) {
      if (!this.editing) return true;
      const { c, r } = this.editing;
      const typed = this.editor.value;
      const text = this.isTextFormat(c, r);
      const F = root.SheetFormula;
      const entry = !text && F && typeof F.closeBrackets === 'function' ? F.closeBrackets(typed) : typed;
      if (!force && this.vet) {
        const finding = this.vet(c, r, entry);
        if (finding) {
          if (this.onInvalid) this.onInvalid(finding, { c: c, r: r }, entry);
          return false;
        }
      }
      this.editing = null;
      this.editor.hidden = true;
      this.pick = null;
      const out = text && typed !== '' && typed[0] !== "'" ? "'" + typed : entry;
      this.write(c, r, out);
      this.focusHost();
      return true;
    }

    commitAndMove(where, shifted) {
      if (!this.commitEdit()) { this.resume = { where: where, shifted: !!shifted }; return; }
      this.resume = null;
      if (this.moveInside(where, shifted)) { this.focusHost(); return; }
      const m = this.mergeAt(this.sel.c, this.sel.r);
      const c0 = m ? m[0] : this.sel.c, c1 = m ? m[2] : this.sel.c;
      const r0 = m ? m[1] : this.sel.r, r1 = m ? m[3] : this.sel.r;
      if (where === 'tab') this.select(shifted ? Math.max(0, c0 - 1) : c1 + 1, this.sel.r, true);
      else this.select(this.anchorCol, shifted ? Math.max(0, r0 - 1) : r1 + 1, true);
      this.focusHost();
    }

    // With a range selected, Enter and Tab walk its cells as a desktop
    // spreadsheet does (down then across, or across then down, wrapping), and
    // the range stays selected.
    moveInside(where, shifted) {
      if (this.whole || !this.mark || (this.mark.c === this.sel.c && this.mark.r === this.sel.r && !this.kept)) return false;
      const rc = this.plainRange();
      const w = rc.c1 - rc.c0 + 1, h = rc.r1 - rc.r0 + 1;
      if (w * h < 2) return false;
      const n = w * h, step = shifted ? -1 : 1, down = where !== 'tab';
      const indexOf = (c, r) => (down ? (c - rc.c0) * h + (r - rc.r0) : (r - rc.r0) * w + (c - rc.c0));
      const cellOf = (i) => (down ? { c: rc.c0 + Math.floor(i / h), r: rc.r0 + (i % h) } : { c: rc.c0 + (i % w), r: rc.r0 + Math.floor(i / w) });
      const here = this.mergeAt(this.sel.c, this.sel.r);
      let i = indexOf(this.sel.c, this.sel.r);
      for (let k = 0; k < n; k++) {
        i = (i + step + n) % n;
        const t = cellOf(i);
        const m = this.mergeAt(t.c, t.r);
        if (m && (m === here || m[0] !== t.c || m[1] !== t.r)) continue;
        if (this.colSizes.sizeOf(t.c) === 0 || this.rowSizes.sizeOf(t.r) === 0) continue;
        this.kept = rc;
        this.sel = t;
        if (!this.reflow()) this.placeSelection();
        this.reveal();
        if (this.onSelect) this.onSelect(t.c, t.r);
        return true;
      }
      return false;
    }

    acceptInvalid() {
      const move = this.resume;
      this.resume = null;
      this.commitEdit(true);
      if (!move) return;
      if (typeof move.after === 'function') move.after();
      else if (move.where) this.commitAndMove(move.where, move.shifted);
    }

    cancelEdit() {
      this.resume = null;
      this.editing = null;
      this.pick = null;
      this.editor.hidden = true;
      this.focusHost();
    }

    pickTarget() {
      const ink = root.FormulaInk;
      if (!ink || typeof ink.canInsertAt !== 'function') return null;
      const input = this.editing ? this.editor : (this.externalFormula ? this.externalFormula() : null);
      if (!input) return null;
      const caret = input.selectionStart == null ? input.value.length : input.selectionStart;
      if (ink.canInsertAt(input.value, caret)) return input;
      const p = this.pick;
      if (p && caret === p.end && input.value.slice(p.start, p.end) === p.text) return input;
      return null;
    }

    pickInto(e, c, r) {
      const input = this.pickTarget();
      if (!input) return false;
      e.preventDefault();
      this.pickFrom = { c: c, r: r, input: input };
      this.pick = root.FormulaInk.insertPick(input, columnName(c) + (r + 1), this.pick);
      return true;
    }

    pickDrag(c, r) {
      const f = this.pickFrom;
      const a = columnName(Math.min(f.c, c)) + (Math.min(f.r, r) + 1);
      const b = columnName(Math.max(f.c, c)) + (Math.max(f.r, r) + 1);
      const text = a === b ? a : a + ':' + b;
      if (this.pick && this.pick.text === text) return;
      this.pick = root.FormulaInk.insertPick(f.input, text, this.pick);
    }

    blocked(items) {
      if (!this.guard) return false;
      for (const it of items) {
        const why = this.guard(it.c, it.r);
        if (why) { if (this.onRefused) this.onRefused(why); return true; }
      }
      return false;
    }

    refused(texts) {
      if (!this.accept) return false;
      for (const t of texts) {
        const why = this.accept(t);
        if (why) { if (this.onRefused) this.onRefused(why); return true; }
      }
      return false;
    }
  }

  // Alt+Enter: a line break at the caret, as Excel types one; the input event
  // tells the formula's colouring and the bar's edited flag.
  Editor.lineBreak = (el) => {
    el.setRangeText('\n', el.selectionStart, el.selectionEnd, 'end');
    el.dispatchEvent(new Event('input', { bubbles: true }));
  };

  root.SheetGridEditor = Editor;
  if (typeof module === 'object' && module.exports) module.exports = Editor;
})(typeof globalThis !== 'undefined' ? globalThis : this);
