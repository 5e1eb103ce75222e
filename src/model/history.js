'use strict';
// One undo and redo history for a whole workbook. It records steps and hands
// them back; it never applies one. Every step carries the scope (the sheet
// id) it was recorded on, so undo never writes one sheet's cells into another.
//
// Besides the step limit the history keeps a byte budget: a step that holds a
// whole sheet is large, and two hundred of them must not exhaust the page.
// Sizes are estimates made once per step; the oldest steps go first.
// Reads no other module's global.
(function (root) {
  const COALESCE_MS = 600; // edits of one cell closer than this are one step
  const LIMIT = 200; // steps kept in the undo stack by default
  const BUDGET = 128 * 1024 * 1024; // bytes kept across both stacks by default

  // Rough heap bytes of a step's payload. Shared objects count once; an object
  // that can tell its own size (a cell store) is asked instead of walked, and
  // the walk stops as soon as it passes `cap`.
  function sizeOf(root0, cap) {
    let total = 0;
    const seen = new Set();
    const stack = [root0];
    while (stack.length && total <= cap) {
      const x = stack.pop();
      switch (typeof x) {
        case 'string': total += 16 + 2 * x.length; continue;
        case 'number': case 'boolean': case 'bigint': total += 8; continue;
        case 'object': break;
        default: continue;
      }
      if (x === null || seen.has(x)) continue;
      seen.add(x);
      if (typeof x.byteSize === 'function') { const n = +x.byteSize(); total += isFinite(n) ? n : 0; continue; }
      if (ArrayBuffer.isView(x)) { total += 64 + x.byteLength; continue; }
      if (x instanceof ArrayBuffer) { total += 64 + x.byteLength; continue; }
      if (x instanceof Map) {
        total += 64;
        for (const [k, v] of x) { total += 32; stack.push(k, v); }
        continue;
      }
      if (x instanceof Set) {
        total += 64;
        for (const v of x) { total += 24; stack.push(v); }
        continue;
      }
      if (Array.isArray(x)) {
        total += 32 + 8 * x.length;
        for (let i = 0; i < x.length; i++) stack.push(x[i]);
        continue;
      }
      total += 32;
      for (const k in x) {
        if (!Object.prototype.hasOwnProperty.call(x, k)) continue;
        total += 16;
        stack.push(x[k]);
      }
    }
    return total;
  }

  // Many cell records in one: cell (cols[j], rows[j]) went from before[j]
  // to after[j]. A paste of a million cells is one of these instead of a
  // million record objects; its size is counted once, without a walk.
  class CellRun {
    constructor(cols, rows, before, after) {
      this.key = 'run';
      this.cols = cols;
      this.rows = rows;
      this.before = before;
      this.after = after;
      this.bytes = 0;
    }

    get length() { return this.before.length; }

    byteSize() {
      if (this.bytes) return this.bytes;
      let n = 96 + this.cols.byteLength + this.rows.byteLength + 16 * (this.before.length + this.after.length);
      for (const list of [this.before, this.after]) for (let j = 0; j < list.length; j++) n += 2 * list[j].length;
      this.bytes = n;
      return n;
    }
  }

  // Runs of one value in a list: the values and where each run ends.
  function runsOf(list) {
    const n = list.length;
    let m = 0;
    for (let j = 0; j < n; j++) if (j === 0 || list[j] !== list[j - 1]) m++;
    const looks = new Array(m), ends = new Int32Array(m);
    for (let j = 0, k = -1; j < n; j++) {
      if (j === 0 || list[j] !== list[j - 1]) looks[++k] = list[j];
      ends[k] = j + 1;
    }
    return { looks: looks, ends: ends };
  }

  // The corner and width of the block that (cs[j], rs[j]) fill in reading
  // order, else null.
  function blockOf(cs, rs, n) {
    if (!n) return null;
    const c0 = cs[0], r0 = rs[0];
    let w = 1;
    while (w < n && rs[w] === r0 && cs[w] === c0 + w) w++;
    if (n % w !== 0) return null;
    for (let j = 0; j < n; j++) if (cs[j] !== c0 + j % w || rs[j] !== r0 + Math.floor(j / w)) return null;
    return { c0: c0, r0: r0, w: w };
  }

  // Many look records in one: cell (cs[j], rs[j]) went from the look
  // before[j] to after[j] (cleaned looks, which many cells may share).
  // Kept compact: a block formatted whole is its corner and width, and each
  // side its runs of one look. Keyed like a look record, so a reader of cell
  // texts passes it by.
  class LookRun {
    constructor(cs, rs, before, after) {
      this.key = 's:run';
      this.n = before.length;
      this.block = blockOf(cs, rs, this.n);
      this.cs = this.block ? null : cs;
      this.rs = this.block ? null : rs;
      this.was = runsOf(before);
      this.now = runsOf(after);
    }

    get length() { return this.n; }

    col(j) { return this.block ? this.block.c0 + j % this.block.w : this.cs[j]; }
    row(j) { return this.block ? this.block.r0 + Math.floor(j / this.block.w) : this.rs[j]; }

    // visit(c, r, look) for every cell, in order, with its look on one side.
    each(after, visit) {
      const side = after ? this.now : this.was, b = this.block;
      for (let k = 0, j = 0; k < side.looks.length; k++) {
        const look = side.looks[k], end = side.ends[k];
        if (b) for (; j < end; j++) visit(b.c0 + j % b.w, b.r0 + (j - j % b.w) / b.w, look);
        else for (; j < end; j++) visit(this.cs[j], this.rs[j], look);
      }
    }

    // the looks themselves are shared with the store and counted there
    byteSize() {
      const side = (x) => x.ends.byteLength + 8 * x.looks.length;
      return 96 + (this.block ? 0 : this.cs.byteLength + this.rs.byteLength) + side(this.was) + side(this.now);
    }
  }

  class History {
    constructor(limit, budget) {
      this.done = [];
      this.undone = [];
      this.limit = Number.isInteger(limit) && limit > 0 ? limit : LIMIT;
      this.budget = typeof budget === 'number' && budget > 0 ? budget : BUDGET;
      this.bytes = 0;
      this.sizes = new WeakMap();
      this.lastAt = 0;
      this.lastKey = null;
      this.suspended = false;
      this.pending = null;
      this.scope = null;
    }

    measure(step) {
      const n = sizeOf(step, this.budget);
      const old = this.sizes.get(step) || 0;
      this.sizes.set(step, n);
      this.bytes += n - old;
    }

    forget(step) {
      this.bytes -= this.sizes.get(step) || 0;
      this.sizes.delete(step);
    }

    // Pushes a new step, ends the redo future and trims the oldest steps, by
    // count and then by bytes; the newest step always stays.
    push(step) {
      for (const s of this.undone) this.forget(s);
      this.undone = [];
      this.done.push(step);
      this.measure(step);
      while (this.done.length > this.limit) this.forget(this.done.shift());
      if (this.bytes > this.budget) {
        let cut = 0;
        let bytes = this.bytes;
        while (bytes > this.budget && cut < this.done.length - 1) bytes -= this.sizes.get(this.done[cut++]) || 0;
        for (const s of this.done.splice(0, cut)) this.forget(s);
      }
    }

    record(key, before, after, now) {
      if (this.suspended) return;
      if (this.pending) { this.pending.push({ key: key, before: before, after: after }); return; }
      const at = typeof now === 'number' && isFinite(now) ? now : Date.now();
      const last = this.done[this.done.length - 1];
      if (last && this.lastKey !== null && this.lastKey === key && last.key === key &&
          last.scope === this.scope && at - this.lastAt < COALESCE_MS) {
        last.after = after;
        this.measure(last);
        for (const s of this.undone) this.forget(s);
        this.undone = [];
      } else {
        this.push({ key: key, before: before, after: after, scope: this.scope });
      }
      this.lastAt = at;
      this.lastKey = key;
    }

    // Records a CellRun: inside a group it joins the group's records,
    // outside one it is a step of its own.
    recordRun(cols, rows, before, after) {
      if (this.suspended || !before.length) return;
      const run = new CellRun(cols, rows, before, after);
      if (this.pending) { this.pending.push(run); return; }
      this.push({ cells: [run], scope: this.scope, meta: null });
      this.lastKey = null;
    }

    // Records a LookRun, as recordRun does a CellRun.
    recordLooks(cs, rs, before, after) {
      if (this.suspended || !before.length) return;
      const run = new LookRun(cs, rs, before, after);
      if (this.pending) { this.pending.push(run); return; }
      this.push({ cells: [run], scope: this.scope, meta: null });
      this.lastKey = null;
    }

    breakRun() { this.lastKey = null; }

    group(fn, meta) {
      if (this.suspended) return fn();
      const outer = this.pending;
      const list = [];
      this.pending = list;
      try {
        return fn();
      } finally {
        this.pending = outer;
        if (outer) {
          for (let i = 0; i < list.length; i++) outer.push(list[i]);
        } else if (list.length || meta != null) {
          this.push({ cells: list, scope: this.scope, meta: meta == null ? null : meta });
          this.lastKey = null;
        }
      }
    }

    recordBook(payload) {
      if (this.suspended) return null;
      const step = { book: payload, scope: null };
      this.push(step);
      this.lastKey = null;
      return step;
    }

    peekUndo() { return this.done.length ? this.done[this.done.length - 1] : null; }
    peekRedo() { return this.undone.length ? this.undone[this.undone.length - 1] : null; }

    undo() {
      this.lastKey = null;
      const step = this.done.pop();
      if (!step) return null;
      this.undone.push(step);
      return step;
    }

    redo() {
      this.lastKey = null;
      const step = this.undone.pop();
      if (!step) return null;
      this.done.push(step);
      return step;
    }

    drop(which) {
      this.lastKey = null;
      const step = (which === 'redo' ? this.undone : this.done).pop();
      if (!step) return null;
      this.forget(step);
      return step;
    }

    canUndo() { return this.done.length > 0; }
    canRedo() { return this.undone.length > 0; }

    silently(fn) {
      const before = this.suspended;
      this.suspended = true;
      try {
        return fn();
      } finally {
        this.suspended = before;
      }
    }

    clear() {
      this.done = [];
      this.undone = [];
      this.sizes = new WeakMap();
      this.bytes = 0;
      this.lastKey = null;
    }
  }

  const SheetHistory = { History: History, CellRun: CellRun, LookRun: LookRun, COALESCE_MS: COALESCE_MS, LIMIT: LIMIT, BUDGET: BUDGET, sizeOf: sizeOf };

  root.SheetHistory = SheetHistory;
  if (typeof module === 'object' && module.exports) module.exports = SheetHistory;
})(typeof globalThis !== 'undefined' ? globalThis : this);
