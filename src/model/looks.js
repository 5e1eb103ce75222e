'use strict';
// Styles of whole columns and whole rows, kept as runs [first, last, style]
// sorted by first and never overlapping. Every function returns a new list,
// so an undo step can keep the list before and after.
// Reads the globals SheetCells.
(function (root) {
  const COL_MAX = 16383; // last column of an Excel sheet
  const ROW_MAX = 1048575; // last row of an Excel sheet

  function cleanStyle(style) { return root.SheetCells.cleanStyle(style); }

  // Styles are the same when equal key for key in the same order.
  function sameStyle(a, b) {
    if (a === b) return true;
    if (!a || !b || typeof a !== 'object' || typeof b !== 'object') return false;
    if (Array.isArray(a) !== Array.isArray(b)) return false;
    const ka = Object.keys(a), kb = Object.keys(b);
    if (ka.length !== kb.length) return false;
    for (let i = 0; i < ka.length; i++) {
      if (ka[i] !== kb[i]) return false;
      const x = a[ka[i]], y = b[kb[i]];
      if (x !== y && !(typeof x === 'object' && typeof y === 'object' && sameStyle(x, y))) return false;
    }
    return true;
  }

  // Appends [a, b, style] to `out`, joining it to the last run when they touch
  // and look the same.
  function put(out, a, b, style) {
    const last = out[out.length - 1];
    if (last && last[1] + 1 === a && sameStyle(last[2], style)) { last[1] = b; return; }
    out.push([a, b, style]);
  }

  function join(runs) {
    const out = [];
    for (const run of runs) put(out, run[0], run[1], run[2]);
    return out;
  }

  function whole(v) { return typeof v === 'number' && Number.isInteger(v); }

  function clean(list, max) {
    if (!Array.isArray(list)) return [];
    const top = whole(max) && max >= 0 ? max : ROW_MAX;
    // A style object shared by many entries (as a file's reader gives) is
    // cleaned once.
    const cleaned = new Map();
    let lastRaw = null, lastClean = null;
    const styleOf = (raw) => {
      if (raw === lastRaw) return lastClean;
      if (!raw || typeof raw !== 'object') return null;
      let st = cleaned.get(raw);
      if (st === undefined) { st = cleanStyle(raw); cleaned.set(raw, st); }
      lastRaw = raw;
      lastClean = st;
      return st;
    };
    // Entries that come sorted and apart, as files write them, are joined in
    // the same pass; the first one out of order sends the list to the sweep.
    const out = [];
    let ordered = true;
    const A = [], B = [], S = [];
    for (let k = 0; k < list.length; k++) {
      const e = list[k];
      if (!Array.isArray(e) || e.length < 3) continue;
      const a = e[0], b = e[1];
      if (!whole(a) || !whole(b) || a < 0 || b < a || a > top) continue;
      const style = styleOf(e[2]);
      if (!style) continue;
      const last = b > top ? top : b;
      if (ordered) {
        const prev = out[out.length - 1];
        if (!prev || a > prev[1]) { put(out, a, last, style); continue; }
        ordered = false;
        for (const run of out) { A.push(run[0]); B.push(run[1]); S.push(run[2]); }
      }
      A.push(a);
      B.push(last);
      S.push(style);
    }
    if (ordered) return out;
    out.length = 0;
    const n = A.length;
    // Sweep in order of first with a heap of the entries covering the
    // position, the latest entry on top: where entries overlap the later wins.
    const keys = new Float64Array(n);
    for (let k = 0; k < n; k++) keys[k] = A[k] * 4294967296 + k;
    keys.sort();
    const order = new Int32Array(n);
    for (let k = 0; k < n; k++) order[k] = keys[k] % 4294967296;
    const heap = new Int32Array(n);
    let size = 0;
    const push = (k) => {
      let i = size++;
      while (i > 0) {
        const p = (i - 1) >> 1;
        if (heap[p] >= k) break;
        heap[i] = heap[p];
        i = p;
      }
      heap[i] = k;
    };
    const pop = () => {
      const last = heap[--size];
      let i = 0;
      for (;;) {
        let child = 2 * i + 1;
        if (child >= size) break;
        if (child + 1 < size && heap[child + 1] > heap[child]) child++;
        if (heap[child] <= last) break;
        heap[i] = heap[child];
        i = child;
      }
      heap[i] = last;
    };
    let next = 0, pos = 0;
    while (next < n || size > 0) {
      if (size === 0) pos = Math.max(pos, A[order[next]]);
      while (next < n && A[order[next]] <= pos) push(order[next++]);
      while (size > 0 && B[heap[0]] < pos) pop();
      if (size === 0) continue;
      const k = heap[0];
      let end = B[k];
      if (next < n && A[order[next]] - 1 < end) end = A[order[next]] - 1;
      put(out, pos, end, S[k]);
      pos = end + 1;
    }
    return out;
  }

  // The index of the run holding i, or -1.
  function find(runs, i) {
    let lo = 0, hi = runs.length - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      const run = runs[mid];
      if (i < run[0]) hi = mid - 1;
      else if (i > run[1]) lo = mid + 1;
      else return mid;
    }
    return -1;
  }

  function at(runs, i) {
    if (!Array.isArray(runs)) return null;
    const k = find(runs, i);
    return k < 0 ? null : runs[k][2];
  }

  // The first run that ends at or after i.
  function firstFrom(runs, i) {
    let lo = 0, hi = runs.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (runs[mid][1] < i) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  function apply(runs, a, b, change) {
    runs = Array.isArray(runs) ? runs : [];
    if (!whole(a) || !whole(b) || b < a || typeof change !== 'function') return runs.map((x) => x.slice());
    a = Math.max(0, a);
    const out = [];
    let k = 0;
    const start = firstFrom(runs, a);
    for (; k < start; k++) put(out, runs[k][0], runs[k][1], runs[k][2]);
    const lay = (x, y, old) => {
      const style = cleanStyle(change(old));
      if (style) put(out, x, y, style);
    };
    let pos = a;
    for (; k < runs.length && runs[k][0] <= b; k++) {
      const run = runs[k];
      if (run[0] < a) put(out, run[0], a - 1, run[2]);
      if (run[0] > pos) lay(pos, run[0] - 1, null);
      const y = Math.min(run[1], b);
      lay(Math.max(run[0], pos), y, run[2]);
      pos = y + 1;
      if (run[1] > b) put(out, b + 1, run[1], run[2]);
    }
    if (pos <= b) lay(pos, b, null);
    for (; k < runs.length; k++) put(out, runs[k][0], runs[k][1], runs[k][2]);
    return out;
  }

  function patched(style, patch) {
    const out = Object.assign({}, style && typeof style === 'object' ? style : {});
    if (patch && typeof patch === 'object') {
      for (const k of Object.keys(patch)) {
        if (patch[k] === null || patch[k] === false) delete out[k];
        else out[k] = patch[k];
      }
    }
    return cleanStyle(out);
  }

  function shift(runs, at0, count, max) {
    runs = Array.isArray(runs) ? runs : [];
    const top = whole(max) && max >= 0 ? max : ROW_MAX;
    if (!whole(count) || count === 0 || !whole(at0)) return runs.map((x) => x.slice());
    const out = [];
    if (count > 0) {
      for (const [a, b, style] of runs) {
        const na = a >= at0 ? a + count : a;
        if (na > top) continue;
        put(out, na, Math.min(b >= at0 ? b + count : b, top), style);
      }
      return out;
    }
    const del = -count, end = at0 + del;
    for (const [a, b, style] of runs) {
      if (b < at0) { put(out, a, b, style); continue; }
      if (a >= end) { put(out, a - del, b - del, style); continue; }
      const na = a < at0 ? a : at0;
      const nb = b >= end ? b - del : at0 - 1;
      if (nb >= na) put(out, na, nb, style);
    }
    return out;
  }

  function covered(runs) {
    let n = 0;
    if (Array.isArray(runs)) for (const run of runs) n += run[1] - run[0] + 1;
    return n;
  }

  const SheetLooks = {
    clean: clean,
    at: at,
    apply: apply,
    patched: patched,
    shift: shift,
    covered: covered,
    sameStyle: sameStyle,
    join: join,
    COL_MAX: COL_MAX,
    ROW_MAX: ROW_MAX,
  };

  root.SheetLooks = SheetLooks;
  if (typeof module === 'object' && module.exports) module.exports = SheetLooks;
})(typeof globalThis !== 'undefined' ? globalThis : this);
