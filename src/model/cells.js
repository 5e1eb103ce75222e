'use strict';
// The cell store of one sheet: what its cells hold, the exact used range,
// spilled blocks and their ghost cells, the values Excel saved for formulas
// (pins), hidden rows and, kept apart from the cells, each cell's style.
//
// Inside, cells live in one open-addressing table of typed arrays keyed by
// column and row, so a million plain numbers cost a few dozen bytes each.
// A plain number or text is not kept as an object at all: its record is made
// when somebody asks for it. So is a formula not yet calculated or whose
// result is a plain number: its text in the object column, the number beside
// it, so a recalculation writes results without making a value. Cells that
// carry more (other results, ghosts with text values, dates, pinned values)
// keep a full record. Every interface still speaks the cell key "c:r".
// Reads the globals SheetCellStyles, SheetEvaluate, SheetValues.
(function (root) {
  // The cleaning of looks lives beside the store, loaded before it.
  const ST = root.SheetCellStyles || (typeof require === 'function' ? require('./cell-styles.js') : null);
  const COL_MAX = 16383;
  const ROW_MAX = 1048575;
  const ROW_SPAN = 16384; // row stride of the numeric sort key
  // Rows per block of the write counts, so a reader can keep the text of
  // blocks nobody wrote to since it last looked.
  const BLOCK_ROWS = 4096;

  const NO_ENGINE_WARNING =
    'QiroSheet: no evaluation engine on this page, so formulas will show as text. ' +
    'src/evaluate and what it needs are not loaded.';

  // ---- What a slot holds ---------------------------------------------------

  const K_EMPTY = 0; // free slot
  const K_NUM = 1; // a plain number whose text is String(n)
  const K_STR = 2; // a text cell whose value is its own text
  const K_REC = 3; // a full record in obj[]
  const K_GNUM = 4; // a ghost holding a plain number; obj[] is its owner's key
  const K_GONE = 5; // emptied by a bulk write that has not yet rebuilt the table
  const K_STYLE = 6; // not a slot's kind: a styled place without a cell, as walkStyled gives it
  const K_FORM = 7; // a formula not yet calculated; obj[] is its text
  const K_FNUM = 8; // a formula whose result is a plain number; obj[] is its text
  const K_FERR = 9; // a formula whose result is a plain error; obj[] is its text, num[] its error's place (errorPlace)
  const K_PLACES = 16; // K_PLACES + p: a number typed with p decimals, text n.toFixed(p)
  const MAX_PLACES = 100;

  function values() { return root.SheetValues; }

  function key(c, r) { return c + ':' + r; }

  // The number key of a checked cell, for the per-formula sets and maps that
  // an import fills by the hundred thousand: no string to build or hash.
  function spot(c, r) { return r * ROW_SPAN + c; }

  function spotKey(n) { const r = Math.floor(n / ROW_SPAN); return (n - r * ROW_SPAN) + ':' + r; }

  function spotOf(k) { const p = parseKey(k); return p ? spot(p.c, p.r) : -1; }

  function parseKey(k) {
    if (typeof k !== 'string') return null;
    const at = k.indexOf(':');
    if (at <= 0 || at === k.length - 1) return null;
    const c = +k.slice(0, at), r = +k.slice(at + 1);
    if (!isCol(c) || !isRow(r)) return null;
    return { c: c, r: r };
  }

  function isCol(c) { return Number.isInteger(c) && c >= 0 && c <= COL_MAX; }
  function isRow(r) { return Number.isInteger(r) && r >= 0 && r <= ROW_MAX; }
  function allRows(set) { for (const r of set) if (!isRow(r)) return false; return true; }

  function checkCell(c, r) {
    if (!isCol(c)) throw new RangeError('a cell column must be a whole number from 0 to 16383, not ' + c);
    if (!isRow(r)) throw new RangeError('a cell row must be a whole number from 0 to 1048575, not ' + r);
  }

  // The text a plain number of an opened file was typed as.
  function numberText(v, places) {
    return !Number.isInteger(v) && Number.isInteger(places) && places > 0 && places <= 100 ? v.toFixed(places) : cellText(v);
  }

  // A whole number of up to 15 digits, kept as the number its text reads as.
  function plainWhole(v) {
    return Number.isInteger(v) && v > -1e15 && v < 1e15 && !Object.is(v, -0);
  }

  function cellText(src) {
    if (src == null) return '';
    if (typeof src === 'string') return src;
    if (typeof src === 'number' && isFinite(src)) return String(src);
    throw new TypeError('a cell text must be a text, not ' + (typeof src));
  }

  // What a bulk write covers: how many cells it writes and empties, and
  // their bounds, every cell and text checked before anything changes.
  function writeExtent(cols, rows, texts) {
    const n = texts.length;
    let count = 0, empties = 0, c0 = Infinity, r0 = Infinity, c1 = -1, r1 = -1;
    for (let j = 0; j < n; j++) {
      const src = texts[j];
      if (src == null) continue;
      // a finite number passes as it is: its text is made only if written
      if (typeof src !== 'string') { if (typeof src !== 'number' || !isFinite(src)) cellText(src); } else if (src === '') empties++;
      const c = cols[j], r = rows[j];
      checkCell(c, r);
      count++;
      if (c < c0) c0 = c;
      if (c > c1) c1 = c;
      if (r < r0) r0 = r;
      if (r > r1) r1 = r;
    }
    return { count, empties, c0, r0, c1, r1 };
  }

  const VALUE_TYPES = { blank: 1, number: 1, string: 1, boolean: 1, error: 1, formula: 1 };

  // A typed value as the value module makes them, or null for none; anything
  // else is a caller's mistake, refused before the store changes.
  function typedValue(v) {
    if (v == null) return null;
    if (typeof v === 'object' && VALUE_TYPES[v.type] === 1) return v;
    throw new TypeError('a cell value must be a typed value such as { type: "number", n: 1 }, not ' + JSON.stringify(v));
  }

  function colName(c) {
    let s = '';
    for (let n = c + 1; n > 0; n = Math.floor((n - 1) / 26)) s = String.fromCharCode(65 + ((n - 1) % 26)) + s;
    return s;
  }

  function grouped(n) {
    const s = String(Math.trunc(Math.abs(n)));
    let out = '';
    for (let i = 0; i < s.length; i++) {
      if (i > 0 && (s.length - i) % 3 === 0) out += ',';
      out += s[i];
    }
    return (n < 0 ? '-' : '') + out;
  }

  // Eight neighbouring cells of a column share one home group of eight
  // slots, so walking down a column (a run of formulas, a range of one
  // column, a tall sheet written or read row after row) touches one cache
  // line of keys per eight cells.
  function hash(c, r) {
    let h = Math.imul(r >>> 3, 0x9e3779b1) ^ Math.imul(c + 0x632be5ab, 0x85ebca77);
    h ^= h >>> 15;
    h = Math.imul(h, 0x2c1b3c6d);
    h ^= h >>> 12;
    return (h << 3) | (r & 7);
  }

  // ---- Per-line counts -----------------------------------------------------

  // Count of cells per column (or row) number, with the highest used number.
  // Read like a Map: get(n) is the count or undefined.
  class LineCounts {
    constructor() { this.a = new Int32Array(16); this.n = 0; this.max = -1; }
    add(i) {
      if (i >= this.a.length) this.reach(i);
      if (this.a[i]++ === 0) this.n++;
      if (i > this.max) this.max = i;
    }
    // Room for line i, so a caller can count lines up to it in place.
    reach(i) {
      if (i < this.a.length) return;
      let len = this.a.length;
      while (len <= i) len *= 2;
      const b = new Int32Array(len);
      b.set(this.a);
      this.a = b;
    }
    drop(i) {
      if (--this.a[i] !== 0) return;
      this.n--;
      if (i !== this.max) return;
      let j = i - 1;
      while (j >= 0 && this.a[j] === 0) j--;
      this.max = j;
    }
    // Owns up to `k` lines whose counts a caller took to 0 in place.
    emptied(k) {
      if (k === 0) return;
      this.n -= k;
      let j = this.max;
      while (j >= 0 && this.a[j] === 0) j--;
      this.max = j;
    }
    // The counts with n empty lines put before line `at`, or with n < 0 the
    // -n lines from `at` on taken out (their cells must be dropped first),
    // and lines past `last` let go.
    shift(at, n, last) {
      const a = this.a;
      const len = Math.max(16, Math.min(last + 1, this.max + 1 + Math.max(n, 0)));
      // the lines that left are counted, not the million that stay
      const lo = n > 0 ? Math.max(at, last + 1 - n) : at, hi = n > 0 ? a.length : Math.min(a.length, at - n);
      for (let i = lo; i < hi; i++) if (a[i] !== 0) this.n--;
      const from = n > 0 ? at : at - n, to = n > 0 ? at + n : at;
      // moved within its own buffer where it fits: a million rows' counts
      // made afresh on every move cost more than the move
      const b = len <= a.length ? a : new Int32Array(len);
      if (b !== a) b.set(a.subarray(0, Math.min(at, a.length)));
      const count = Math.min(a.length - from, len - to);
      if (count > 0) { if (b === a) b.copyWithin(to, from, from + count); else b.set(a.subarray(from, from + count), to); }
      if (b === a) {
        // the lines put in, and every line past the new end, are empty
        if (n > 0) b.fill(0, Math.min(at, b.length), Math.min(to, b.length));
        b.fill(0, Math.max(to + Math.max(count, 0), Math.min(at, len)), b.length);
      }
      this.a = b;
      let j = Math.min(len, b.length) - 1;
      while (j >= 0 && b[j] === 0) j--;
      this.max = j;
    }
    get(i) { const v = i >= 0 && i < this.a.length ? this.a[i] : 0; return v || undefined; }
    has(i) { return this.get(i) !== undefined; }
    get size() { return this.n; }
    reset() { this.a = new Int32Array(16); this.n = 0; this.max = -1; }
  }

  // ---- The slot table ------------------------------------------------------

  // Linear probing with backward-shift deletion, so there are no tombstones
  // and a table that shrinks stays fast.
  //
  // Once rows have been inserted or deleted, a slot is keyed by its stored
  // row, found through a line map (row -> stored row, `lmap`, and back,
  // `pmap`: both a permutation of every row of the sheet), so moving rows
  // is a splice of the map rather than a rehash of every slot. Null while
  // each row is stored under its own number. Columns likewise (`cmap`, `qmap`).
  class Table {
    constructor() { this.alloc(16); this.n = 0; this.fresh = false; this.lmap = null; this.pmap = null; this.cmap = null; this.qmap = null; }
    alloc(cap) {
      this.cap = cap;
      this.mask = cap - 1;
      this.kk = new Float64Array(cap); // row * ROW_SPAN + column + 1, 0 when free
      this.kind = new Uint8Array(cap);
      // Made on first use: a sheet of numbers needs no object column, a sheet
      // of texts no number column. The object column is left holey, since
      // filling millions of slots costs more than reading holes.
      this.num = null;
      this.obj = null;
    }
    putNum(i, v) { (this.num || (this.num = new Float64Array(this.cap)))[i] = v; }
    putObj(i, o) { (this.obj || (this.obj = new Array(this.cap)))[i] = o; }
    dropObj(i) { const o = this.obj; if (o !== null && o[i] !== undefined) o[i] = undefined; }
    find(c, r) {
      if (this.lmap !== null) r = this.lmap[r]; if (this.cmap !== null) c = this.cmap[c];
      const kk = this.kk, mask = this.mask, want = r * ROW_SPAN + c + 1;
      let i = hash(c, r) & mask;
      for (;;) {
        const x = kk[i];
        if (x === want) return i;
        if (x === 0) return -1;
        i = (i + 1) & mask;
      }
    }
    // The slot of (c, r), or when there is none -(slot + 1) for the free
    // slot a new cell would take, good until the table next changes.
    locate(c, r) {
      if (this.lmap !== null) r = this.lmap[r]; if (this.cmap !== null) c = this.cmap[c];
      const kk = this.kk, mask = this.mask, want = r * ROW_SPAN + c + 1;
      let i = hash(c, r) & mask;
      for (;;) {
        const x = kk[i];
        if (x === want) return i;
        if (x === 0) return -(i + 1);
        i = (i + 1) & mask;
      }
    }
    // Writes texts[j] from j on, while each is a plain whole number whose
    // place (cols[j], rows[j]) is empty, as kind K_NUM, counting each place
    // in the line counts; answers the first j it left (texts.length when
    // none). The caller checked the places and made room for every one.
    putNumbers(cols, rows, texts, j, colCount, rowCount) {
      const n = texts.length, kk = this.kk, kind = this.kind, mask = this.mask;
      const lmap = this.lmap, cmap = this.cmap;
      const num = this.num || (this.num = new Float64Array(this.cap));
      // the counts are kept in place (room made for every line written)
      const ca = colCount.a, ra = rowCount.a;
      let cn = colCount.n, cmax = colCount.max, rn = rowCount.n, rmax = rowCount.max;
      for (; j < n; j++) {
        const v = texts[j];
        if (typeof v !== 'number' || !plainWhole(v)) break;
        const c = cols[j], r = rows[j];
        const q = cmap === null ? c : cmap[c], p = lmap === null ? r : lmap[r];
        const want = p * ROW_SPAN + q + 1;
        let i = hash(q, p) & mask, x = kk[i];
        while (x !== 0 && x !== want) { i = (i + 1) & mask; x = kk[i]; }
        if (x === want) break;
        // a free slot holds no object
        kk[i] = want;
        kind[i] = K_NUM;
        num[i] = v;
        this.n++;
        if (ca[c]++ === 0) cn++;
        if (c > cmax) cmax = c;
        if (ra[r]++ === 0) rn++;
        if (r > rmax) rmax = r;
      }
      colCount.n = cn; colCount.max = cmax; rowCount.n = rn; rowCount.max = rmax;
      return j;
    }
    // Takes the free slot locate named; the caller made room beforehand.
    claimAt(i, c, r) {
      if (this.lmap !== null) r = this.lmap[r]; if (this.cmap !== null) c = this.cmap[c];
      this.kk[i] = r * ROW_SPAN + c + 1;
      this.n++;
      return i;
    }
    // The slot of a new cell; the caller fills kind, num and obj.
    claim(c, r) {
      if ((this.n + 1) * 4 > this.cap * 3) this.grow();
      if (this.lmap !== null) r = this.lmap[r]; if (this.cmap !== null) c = this.cmap[c];
      const kk = this.kk, mask = this.mask;
      let i = hash(c, r) & mask;
      while (kk[i] !== 0) i = (i + 1) & mask;
      kk[i] = r * ROW_SPAN + c + 1;
      this.n++;
      return i;
    }
    // The slot of (c, r), claimed when there is none; `fresh` tells which.
    place(c, r) {
      if ((this.n + 1) * 4 > this.cap * 3) this.grow();
      if (this.lmap !== null) r = this.lmap[r]; if (this.cmap !== null) c = this.cmap[c];
      const kk = this.kk, mask = this.mask, want = r * ROW_SPAN + c + 1;
      let i = hash(c, r) & mask;
      for (;;) {
        const x = kk[i];
        if (x === want) { this.fresh = false; return i; }
        if (x === 0) break;
        i = (i + 1) & mask;
      }
      kk[i] = want;
      this.n++;
      this.fresh = true;
      return i;
    }
    // as small integers: a line number worked out in floating point would
    // widen every field it is kept in (the engine's parses among them)
    col(i) { const q = ((this.kk[i] - 1) % ROW_SPAN) | 0; return this.qmap === null ? q : this.qmap[q]; }
    row(i) { const p = Math.floor((this.kk[i] - 1) / ROW_SPAN) | 0; return this.pmap === null ? p : this.pmap[p]; }
    // The row-major sort key (row * ROW_SPAN + column) of slot i's cell.
    sortKey(i) {
      const x = this.kk[i] - 1;
      if (this.pmap === null && this.qmap === null) return x;
      const p = Math.floor(x / ROW_SPAN), q = x - p * ROW_SPAN;
      return (this.pmap === null ? p : this.pmap[p]) * ROW_SPAN + (this.qmap === null ? q : this.qmap[q]);
    }
    home(i) { const x = this.kk[i] - 1, r = Math.floor(x / ROW_SPAN); return hash(x - r * ROW_SPAN, r) & this.mask; }
    grow(to) {
      const { kk, kind, num, obj, cap } = this;
      this.alloc(to > cap ? to : cap * 2);
      this.n = 0;
      if (num) this.num = new Float64Array(this.cap);
      if (obj) this.obj = new Array(this.cap);
      const mask = this.mask, nk = this.kk, nkind = this.kind, nnum = this.num, nobj = this.obj;
      for (let j = 0; j < cap; j++) {
        const x = kk[j];
        if (x === 0 || kind[j] === K_GONE) continue;
        this.n++;
        const r = Math.floor((x - 1) / ROW_SPAN);
        let i = hash(x - 1 - r * ROW_SPAN, r) & mask;
        while (nk[i] !== 0) i = (i + 1) & mask;
        nk[i] = x;
        nkind[i] = kind[j];
        if (num) nnum[i] = num[j];
        if (obj) { const o = obj[j]; if (o != null) nobj[i] = o; }
      }
    }
    free(i) {
      const kk = this.kk, mask = this.mask;
      let j = i;
      for (;;) {
        j = (j + 1) & mask;
        if (kk[j] === 0) break;
        const home = this.home(j);
        const stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (stays) continue;
        kk[i] = kk[j];
        this.kind[i] = this.kind[j];
        if (this.num) this.num[i] = this.num[j];
        if (this.obj) this.obj[i] = this.obj[j];
        i = j;
      }
      kk[i] = 0;
      this.kind[i] = K_EMPTY;
      this.dropObj(i);
      this.n--;
    }
    // Drops the slots a bulk write emptied, in one pass: freeing a long
    // run of cells one by one would shift each cluster again per cell.
    // Given `slots`, its first m entries are, in order, every slot that may
    // still be live, found by the caller's own pass (the others hold no
    // object): only those are read.
    sweep(slots, m) {
      const kk = this.kk, kind = this.kind;
      const some = slots !== undefined, end = some ? m : this.cap;
      let live = 0;
      for (let j = 0; j < end; j++) { const i = some ? slots[j] : j; if (kk[i] !== 0 && kind[i] !== K_GONE) live++; }
      // The live cells are set aside and put back into the wiped slots: the
      // table keeps its size and its buffers, so writing the swept cells
      // back (an undo) finds its room made and nothing is left to collect.
      const num = this.num, obj = this.obj;
      const xs = new Float64Array(live), ks = new Uint8Array(live);
      const ns = num ? new Float64Array(live) : null, os = obj ? new Array(live) : null;
      let j = 0;
      for (let at = 0; at < end; at++) {
        const i = some ? slots[at] : at, x = kk[i];
        if (x === 0) continue;
        if (kind[i] === K_GONE) { if (obj !== null && obj[i] !== undefined) obj[i] = undefined; continue; }
        xs[j] = x; ks[j] = kind[i];
        if (ns !== null) ns[j] = num[i];
        // only the live slots hold objects: filling millions of holes with
        // undefined costs far more than clearing these
        if (os !== null) { const o = obj[i]; os[j] = o; if (o !== undefined) obj[i] = undefined; }
        j++;
      }
      kk.fill(0);
      kind.fill(0);
      this.n = live;
      const mask = this.mask;
      for (j = 0; j < live; j++) {
        const x = xs[j], r = Math.floor((x - 1) / ROW_SPAN);
        let i = hash(x - 1 - r * ROW_SPAN, r) & mask;
        while (kk[i] !== 0) i = (i + 1) & mask;
        kk[i] = x;
        kind[i] = ks[j];
        if (ns !== null) num[i] = ns[j];
        if (os !== null && os[j] !== undefined) obj[i] = os[j];
      }
    }
    // Room for `more` cells beyond those held, made in one growth.
    reserve(more) {
      let cap = this.cap;
      while ((this.n + more) * 4 > cap * 3) cap *= 2;
      if (cap !== this.cap) this.grow(cap);
    }
    clear() { this.alloc(16); this.n = 0; this.lmap = null; this.pmap = null; this.cmap = null; this.qmap = null; }
    bytes() { return this.cap * (8 + 1 + (this.num ? 8 : 0) + (this.obj ? 8 : 0)) + (this.lmap !== null ? this.lmap.length * 8 : 0) + (this.cmap !== null ? this.cmap.length * 8 : 0); }
  }

  // Places 0..m-1, each with a row (-1: left out) and a column, in reading
  // order: counted by row, then by column within each row (a short row by
  // insertion, a long one by a sort of its columns packed with their
  // places). Answers the n places in order and where each row's run starts.
  function readingOrder(rowOf, colOf, m, n, rows) {
    const start = new Int32Array(rows + 1);
    for (let i = 0; i < m; i++) if (rowOf[i] >= 0) start[rowOf[i] + 1]++;
    for (let r = 1; r <= rows; r++) start[r] += start[r - 1];
    const order = new Int32Array(n), fill = start.slice(0, rows);
    for (let i = 0; i < m; i++) if (rowOf[i] >= 0) order[fill[rowOf[i]]++] = i;
    let wide = null;
    for (let r = 0; r < rows; r++) {
      const a = start[r], b = start[r + 1];
      if (b - a < 2) continue;
      if (b - a <= 32) {
        for (let j = a + 1; j < b; j++) {
          const x = order[j], c = colOf[x];
          let k = j - 1;
          while (k >= a && colOf[order[k]] > c) { order[k + 1] = order[k]; k--; }
          order[k + 1] = x;
        }
        continue;
      }
      if (!wide || wide.length < b - a) wide = new Float64Array(b - a);
      const w = wide.subarray(0, b - a);
      for (let j = a; j < b; j++) w[j - a] = colOf[order[j]] * m + order[j];
      w.sort();
      for (let j = a; j < b; j++) order[j] = w[j - a] % m;
    }
    return { order: order, start: start };
  }

  function numberValue(n) { return { type: 'number', n: n }; }
  function placesValue(n, p) { return { type: 'number', n: n, format: { kind: 'number', group: false, places: p } }; }

  // The compact kind for a literal, or K_REC when it needs a record.
  function compactKind(src, v) {
    if (v.type === 'number') {
      if (v.format == null) return String(v.n) === src ? K_NUM : K_REC;
      const f = v.format;
      if (f.kind === 'number' && !f.group && f.places > 0 && f.places <= MAX_PLACES &&
          Object.keys(f).length === 3 && v.n.toFixed(f.places) === src) return K_PLACES + f.places;
      return K_REC;
    }
    if (v.type === 'string' && v.s === src) return K_STR;
    if (v.type === 'formula' && v.src === src) return K_FORM;
    return K_REC;
  }

  function isFormulaKind(k) { return k === K_FORM || k === K_FNUM || k === K_FERR; }

  // The plain errors formulas gave (a code and a message, and where it
  // arose when that is the cell itself), their codes and messages kept
  // once each: a deleted column turns a filled column's results into one
  // #REF! a hundred thousand times. A cell's error is its pair's place
  // times two, plus one when it arose in sheet s's cell (c, r), named
  // "s:c:r" as the evaluator names it. -1 for any other error, which takes
  // a record, as every error does past ERRORS_CAP pairs.
  const ERRORS = [];
  const errorAt = new Map();
  const ERRORS_CAP = 4096;
  function errorPlace(v, s, c, r) {
    if (typeof v.code !== 'string' || typeof v.message !== 'string') return -1;
    let n = 0;
    for (const f in v) { n++; if (f !== 'type' && f !== 'code' && f !== 'message' && f !== 'at') return -1; }
    const here = v.at !== undefined;
    if (n !== (here ? 4 : 3) || (here && !namesCell(v.at, s, c, r))) return -1;
    const k = v.code + '\n' + v.message;
    let at = errorAt.get(k);
    if (at === undefined) {
      if (ERRORS.length >= ERRORS_CAP) return -1;
      at = ERRORS.length;
      ERRORS.push([v.code, v.message]);
      errorAt.set(k, at);
    }
    return at * 2 + (here ? 1 : 0);
  }
  // Whether text a is "s:c:r", read in place.
  function namesCell(a, s, c, r) {
    if (typeof a !== 'string') return false;
    let i = 0;
    for (let part = 0; part < 3; part++) {
      const want = part === 0 ? s : part === 1 ? c : r;
      let x = 0, d = 0;
      for (; i < a.length; i++, d++) { const ch = a.charCodeAt(i); if (ch < 48 || ch > 57) break; x = x * 10 + (ch - 48); }
      if (d === 0 || x !== want) return false;
      if (part < 2) { if (a.charCodeAt(i) !== 58) return false; i++; }
    }
    return i === a.length;
  }
  // The code of the error at place x.
  function codeAt(x) { return ERRORS[x >> 1][0]; }

  // The error of place x in sheet s's cell (c, r), made anew for each read
  // as a number's value is.
  function placedError(x, s, c, r) {
    const e = ERRORS[x >> 1];
    const v = { type: 'error', code: e[0], message: e[1] };
    if ((x & 1) === 1) v.at = s + ':' + c + ':' + r;
    return v;
  }

  // A formula of a filled column moved with what it reads is kept as the
  // formula reader's shape ({parts: {chunks, refs}}) rather than its text:
  // the text is the shape written at the cell, so a move that takes its
  // references along writes nothing. The object column of K_FORM and
  // K_FNUM holds a text or such a shape.
  const letterOf = [];
  function colLetters(c) {
    let s = letterOf[c];
    if (s !== undefined) return s;
    s = '';
    for (let n = c + 1; n > 0; n = Math.floor((n - 1) / 26)) s = String.fromCharCode(65 + ((n - 1) % 26)) + s;
    letterOf[c] = s;
    return s;
  }
  function shapedText(shape, col, row) {
    const chunks = shape.parts.chunks, refs = shape.parts.refs;
    let s = '=' + chunks[0];
    for (let i = 0; i < refs.length; i++) {
      const f = refs[i];
      s += (f.absCol ? '$' + colLetters(f.col) : colLetters(f.col + col)) +
        (f.absRow ? '$' + (f.row + 1) : f.row + row + 1) + chunks[i + 1];
    }
    return s;
  }
  // shapedText(shape, col, row) written as its bytes into b from `at`, with
  // no string made; answers the end, or -1 where the text holds a character
  // past ASCII or does not fit before `end`.
  function shapedBytes(shape, col, row, b, at, end) {
    const chunks = shape.parts.chunks, refs = shape.parts.refs;
    if (at >= end) return -1;
    b[at++] = 61;
    for (let i = 0; ; i++) {
      const s = chunks[i];
      if (at + s.length > end) return -1;
      for (let j = 0; j < s.length; j++) {
        const u = s.charCodeAt(j);
        if (u >= 0x80) return -1;
        b[at++] = u;
      }
      if (i === refs.length) return at;
      const f = refs[i];
      const letters = f.absCol ? colLetters(f.col) : colLetters(f.col + col);
      // a dollar, three letters, a dollar and seven digits at most
      if (at + 12 > end) return -1;
      if (f.absCol) b[at++] = 36;
      for (let j = 0; j < letters.length; j++) b[at++] = letters.charCodeAt(j);
      if (f.absRow) b[at++] = 36;
      let v = (f.absRow ? f.row : f.row + row) + 1;
      if (!(v > 0 && v <= ROW_MAX + 1)) return -1;
      const d = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : v < 100000 ? 5 : v < 1000000 ? 6 : 7;
      for (let j = at + d - 1; j >= at; j--) { const q = (v / 10) | 0; b[j] = 48 + v - q * 10; v = q; }
      at += d;
    }
  }
  // Whether src is shapedText(shape, col, row), read in place.
  function isShapedText(shape, src, col, row) {
    const chunks = shape.parts.chunks, refs = shape.parts.refs;
    if (src.charCodeAt(0) !== 61 || !src.startsWith(chunks[0], 1)) return false;
    let at = 1 + chunks[0].length;
    for (let i = 0; i < refs.length; i++) {
      const f = refs[i];
      const c = f.absCol ? f.col : f.col + col;
      let v = (f.absRow ? f.row : f.row + row) + 1;
      if (c < 0 || c > COL_MAX || v <= 0 || v > ROW_MAX + 1) return false;
      if (f.absCol) { if (src.charCodeAt(at) !== 36) return false; at++; }
      const letters = colLetters(c);
      if (!src.startsWith(letters, at)) return false;
      at += letters.length;
      if (f.absRow) { if (src.charCodeAt(at) !== 36) return false; at++; }
      const d = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : v < 100000 ? 5 : v < 1000000 ? 6 : 7;
      for (let j = d - 1; j >= 0; j--) {
        if (src.charCodeAt(at + j) !== 48 + (v % 10)) return false;
        v = Math.floor(v / 10);
      }
      at += d;
      const chunk = chunks[i + 1];
      if (!src.startsWith(chunk, at)) return false;
      at += chunk.length;
    }
    return at === src.length;
  }
  // Columns whose last kept shape a walk of the formulas remembers.
  const SHAPE_HINTS = 64;

  // The text of the formula in slot i of a formula kind.
  function formText(t, i) {
    const o = t.obj[i];
    return typeof o === 'string' ? o : shapedText(o, t.col(i), t.row(i));
  }

  // The changed cells of the last write as their numbers, repeats allowed, in
  // one typed list: a Set of numbers past the small-integer range would box
  // each, and a recalculation can move a million values.
  class Spots {
    constructor() { this.a = new Float64Array(16); this.n = 0; }
    add(x) {
      if (this.n === this.a.length) { const b = new Float64Array(this.n * 2); b.set(this.a); this.a = b; }
      this.a[this.n++] = x;
      return this;
    }
    *[Symbol.iterator]() { for (let i = 0; i < this.n; i++) yield this.a[i]; }
  }

  // ---- The store -----------------------------------------------------------

  class Cells {
    constructor(opts) {
      opts = opts || {};
      this.t = new Table();
      this.sheet = opts.sheet != null ? opts.sheet : 0;
      this.changedSet = new Spots();
      this.changedC = -1;
      this.changedR = -1;
      this.colCount = new LineCounts();
      this.rowCount = new LineCounts();
      this.spills = new Map();
      // Excel's values and legacy marks of an import, kept as they came
      // until first used (see pinLater); the three below are filled from them.
      this.later = null;
      this.laterAt = 0;
      this.legacyMarks = new Set();
      this.textPins = new Map();
      this.placePins = new Map();
      this.forced = new Set();
      this.hiding = { hand: new Set(), filtered: new Set() };
      this.styles = new ST.LookTable();
      this.styleCols = new LineCounts();
      this.styleRows = new LineCounts();
      this.tablesOf = null;
      // Raised by every write of a cell's text or style; blockWrites per
      // block of BLOCK_ROWS rows.
      this.writes = 0;
      this.blockWrites = new Uint32Array(Math.ceil((ROW_MAX + 1) / BLOCK_ROWS));
      this.map = new CellMap(this);
      this.engine = null;
      this.engineMissing = false;
      if (opts.engine) {
        this.engine = opts.engine;
      } else {
        const mod = root.SheetEvaluate;
        if (mod && typeof mod.Engine === 'function') {
          try { this.engine = new mod.Engine(this, opts); } catch (e) { this.engine = null; }
        }
        if (!this.engine) {
          this.engineMissing = true;
          if (typeof console !== 'undefined') console.warn(NO_ENGINE_WARNING);
        }
      }
    }

    // Marks of formulas written before dynamic arrays (spots).
    get legacy() { if (this.later) this.settle(); return this.legacyMarks; }
    set legacy(v) { if (this.later) this.settle(); this.legacyMarks = v; }
    // Excel's value of a formula text, and of a place where that text's own is not the one.
    get pins() { if (this.later) this.settle(); return this.textPins; }
    set pins(v) { if (this.later) this.settle(); this.textPins = v; }
    get posPins() { if (this.later) this.settle(); return this.placePins; }
    set posPins(v) { if (this.later) this.settle(); this.placePins = v; }

    get maxCol() { return this.colCount.max; }
    get maxRow() { return this.rowCount.max; }

    // ---- records ----

    record(i) {
      const t = this.t;
      const kind = t.kind[i];
      if (kind === K_REC) return t.obj[i];
      const c = t.col(i), r = t.row(i);
      if (kind === K_NUM) { const n = t.num[i]; return { c: c, r: r, src: String(n), value: numberValue(n) }; }
      if (kind === K_STR) { const s = t.obj[i]; return { c: c, r: r, src: s, value: { type: 'string', s: s } }; }
      if (kind === K_GNUM) return { c: c, r: r, src: '', value: numberValue(t.num[i]), ghost: t.obj[i] };
      if (kind === K_FNUM) return { c: c, r: r, src: formText(t, i), value: numberValue(t.num[i]) };
      if (kind === K_FERR) return { c: c, r: r, src: formText(t, i), value: placedError(t.num[i], this.sheet, c, r) };
      if (kind === K_FORM) { const s = formText(t, i); return { c: c, r: r, src: s, value: { type: 'formula', src: s } }; }
      const p = kind - K_PLACES, n = t.num[i];
      return { c: c, r: r, src: n.toFixed(p), value: placesValue(n, p) };
    }

    // The slot's full record, made and kept when the slot was compact.
    own(i) {
      const t = this.t;
      if (t.kind[i] !== K_REC) { t.putObj(i, this.record(i)); t.kind[i] = K_REC; }
      return t.obj[i];
    }

    valueAt(i) {
      const t = this.t;
      const kind = t.kind[i];
      if (kind === K_REC) return t.obj[i].value;
      if (kind === K_NUM || kind === K_GNUM || kind === K_FNUM) return numberValue(t.num[i]);
      if (kind === K_STR) return { type: 'string', s: t.obj[i] };
      if (kind === K_FORM) return { type: 'formula', src: formText(t, i) };
      if (kind === K_FERR) return placedError(t.num[i], this.sheet, t.col(i), t.row(i));
      return placesValue(t.num[i], kind - K_PLACES);
    }

    srcAt(i) {
      const t = this.t;
      const kind = t.kind[i];
      if (kind === K_REC) return t.obj[i].src;
      if (kind === K_NUM) return String(t.num[i]);
      if (kind === K_STR) return t.obj[i];
      if (isFormulaKind(kind)) return formText(t, i);
      if (kind === K_GNUM) return '';
      return t.num[i].toFixed(kind - K_PLACES);
    }

    ghostAt(i) {
      const t = this.t;
      if (t.kind[i] === K_GNUM) return t.obj[i];
      if (t.kind[i] === K_REC) return t.obj[i].ghost || null;
      return null;
    }

    // Writes a literal (or a formula's pending value) into a slot.
    fill(i, c, r, src, v) {
      const t = this.t;
      const kind = compactKind(src, v);
      if (kind === K_REC) {
        const old = t.kind[i] === K_REC ? t.obj[i] : null;
        if (old && !old.ghost && !old.pinned) { old.src = src; old.value = v; return; }
        t.putObj(i, { c: c, r: r, src: src, value: v });
        t.kind[i] = K_REC;
        return;
      }
      t.kind[i] = kind;
      if (kind === K_STR || kind === K_FORM) t.putObj(i, src); else { t.dropObj(i); t.putNum(i, v.n); }
    }

    claimCell(c, r) {
      const i = this.t.claim(c, r);
      this.colCount.add(c);
      this.rowCount.add(r);
      return i;
    }

    freeCell(i) {
      const t = this.t;
      this.colCount.drop(t.col(i));
      this.rowCount.drop(t.row(i));
      t.free(i);
    }

    // ---- reading ----

    get(c, r) { const i = this.t.find(c, r); return i < 0 ? null : this.record(i); }
    src(c, r) { const i = this.t.find(c, r); return i < 0 ? '' : this.srcAt(i); }
    value(c, r) { const i = this.t.find(c, r); return i < 0 ? values().BLANK : this.valueAt(i); }
    has(c, r) { return this.t.find(c, r) >= 0; }
    // The number a cell holding a plain number (typed with decimals or not,
    // spilled there, or a formula's result with no format) reads as;
    // undefined for any other cell.
    numberAt(c, r) {
      const t = this.t, i = t.find(c, r);
      if (i < 0) return undefined;
      const kind = t.kind[i];
      if (kind === K_REC) {
        const v = t.obj[i].value;
        return v != null && v.type === 'number' && v.format == null ? v.n : undefined;
      }
      return kind === K_NUM || kind === K_GNUM || kind === K_FNUM || kind >= K_PLACES ? t.num[i] : undefined;
    }
    used() { return { cols: this.colCount.max + 1, rows: this.rowCount.max + 1 }; }
    size() { return this.t.n; }
    // The cells whose value the last write moved, as "c:r" keys made now:
    // inside, the set holds the cells' numbers, so a recalculation moving a
    // million values makes no text.
    lastChanged() {
      const out = new Set();
      for (const n of this.changed) out.add(spotKey(n));
      return out;
    }

    // Calls `each` (slot, c, r) for every cell of the rectangle in row-major
    // order, picking between walking addresses and sieving the table. The
    // sieve collects positions first, so `each` may write to the store.
    scan(c1, r1, c2, r2, each) {
      c1 = Math.max(0, Math.ceil(+c1));
      r1 = Math.max(0, Math.ceil(+r1));
      c2 = Math.min(Math.floor(+c2), this.colCount.max);
      r2 = Math.min(Math.floor(+r2), this.rowCount.max);
      if (!(c1 <= c2 && r1 <= r2)) return;
      const t = this.t;
      const area = (c2 - c1 + 1) * (r2 - r1 + 1);
      if (area <= t.n) {
        for (let r = r1; r <= r2; r++) {
          for (let c = c1; c <= c2; c++) {
            const i = t.find(c, r);
            if (i >= 0 && each(i, c, r) === false) return;
          }
        }
        return;
      }
      const hits = this.sieve(c1, r1, c2, r2);
      for (let j = 0; j < hits.length; j++) {
        const r = Math.floor(hits[j] / ROW_SPAN), c = hits[j] - r * ROW_SPAN;
        const i = t.find(c, r);
        if (i >= 0 && each(i, c, r) === false) return;
      }
    }

    // Row-major sort keys of the cells in a rectangle (everything when no
    // rectangle is given), optionally filtered by slot.
    sieve(c1, r1, c2, r2, keep) {
      const t = this.t, kk = t.kk;
      const all = c1 === undefined;
      let out = new Float64Array(Math.min(t.n, 1024) || 1), n = 0;
      for (let i = 0; i < t.cap; i++) {
        if (kk[i] === 0) continue;
        const x = t.pmap === null && t.qmap === null ? kk[i] - 1 : t.sortKey(i);
        if (!all) {
          const r = Math.floor(x / ROW_SPAN), c = x - r * ROW_SPAN;
          if (c < c1 || c > c2 || r < r1 || r > r2) continue;
        }
        if (keep && !keep(i)) continue;
        if (n === out.length) { const b = new Float64Array(Math.min(out.length * 2, t.n)); b.set(out); out = b; }
        out[n++] = x;
      }
      return out.subarray(0, n).sort();
    }

    inRect(c1, r1, c2, r2, visit) {
      this.scan(c1, r1, c2, r2, (i, c, r) => { visit(this.record(i), c, r); });
    }

    countIn(c1, r1, c2, r2) {
      let n = 0;
      this.scan(c1, r1, c2, r2, () => { n++; });
      return n;
    }

    listSorted(keep) {
      const keys = this.sieve(undefined, 0, 0, 0, keep);
      const out = new Array(keys.length);
      for (let j = 0; j < keys.length; j++) {
        const r = Math.floor(keys[j] / ROW_SPAN), c = keys[j] - r * ROW_SPAN;
        out[j] = this.record(this.t.find(c, r));
      }
      return out;
    }

    entries() { return this.listSorted((i) => this.ghostAt(i) === null); }

    // Calls each(c, r, kind, n, o) for every cell that is not a ghost, in
    // reading order, with no record or value made: kind WALK_NUMBER has the
    // number n (its text String(n)); WALK_TEXT the text o (its value that
    // text); WALK_PLACES + p the number n typed with p decimals (its text
    // n.toFixed(p)); WALK_RECORD the cell's full record o, not to be changed.
    // `each` must not write to the store.
    walk(each) {
      const t = this.t;
      const kind = t.kind;
      const keys = this.sieve(undefined, 0, 0, 0,
        (i) => kind[i] !== K_GNUM && kind[i] !== K_GONE && (kind[i] !== K_REC || !t.obj[i].ghost));
      const num = t.num, obj = t.obj;
      for (let j = 0; j < keys.length; j++) {
        const r = Math.floor(keys[j] / ROW_SPAN), c = keys[j] - r * ROW_SPAN;
        const i = t.find(c, r);
        const k = kind[i];
        if (k === K_NUM || k >= K_PLACES) each(c, r, k, num[i], null);
        else if (isFormulaKind(k)) each(c, r, K_REC, 0, this.record(i));
        else each(c, r, k, 0, obj[i]);
      }
    }
    // Hands each(c, r) every cell that is not a ghost among slots [from, to)
    // of the table, in slot order, and answers the next slot, or -1 past the
    // last: a long reader takes the table in steps between other work, and
    // tells by `writes` whether it moved meanwhile.
    slotCells(from, to, each) {
      const t = this.t, kk = t.kk, kind = t.kind, end = Math.min(to, t.cap);
      for (let i = Math.max(0, from); i < end; i++) {
        if (kk[i] === 0) continue;
        const k = kind[i];
        if (k === K_GNUM || k === K_GONE || (k === K_REC && t.obj[i].ghost)) continue;
        const x = t.sortKey(i), r = Math.floor(x / ROW_SPAN);
        each(x - r * ROW_SPAN, r);
      }
      return end >= t.cap ? -1 : end;
    }

    // Every cell that is not a ghost and every place with a style of its
    // own, in reading order, with no record made: each(c, r, kind, n, o,
    // style) has a cell's kind, n and o as walk gives them and its own style
    // (or null), except that a formula comes as WALK_FORMULA with its text o,
    // or as WALK_FORMULA_NUMBER with its text o and its result the plain
    // number n; a styled place with no cell, or with a ghost, comes with
    // kind WALK_STYLE. With `shapes`, such a formula kept as its shape comes
    // as that shape in o, for a writer that writes it at its cell with
    // shapedBytes and makes no text, and a formula whose result is a plain
    // error comes as WALK_FORMULA_ERROR with its text or shape o and n the
    // error's place (errorCode gives its code), not as its record. `each`
    // must not write to the store.
    walkStyled(each, shapes) {
      const t = this.t, kk = t.kk, kind = t.kind, obj = t.obj;
      const shown = (i) => kk[i] !== 0 && kind[i] !== K_GNUM && kind[i] !== K_GONE && (kind[i] !== K_REC || !obj[i].ghost);
      const looks = this.styles.size ? this.looks() : null;
      let cols = this.colCount.max + 1, rows = this.rowCount.max + 1;
      if (looks) looks.each((c, r) => { if (c >= cols) cols = c + 1; if (r >= rows) rows = r + 1; });
      // A sheet that fills most of its rectangle is read place by place, row
      // by row: eight rows of a column share their slots' cache line, so the
      // table is read nearly in order, with nothing to sort or gather.
      const text = shapes === true ? (i) => obj[i] : (i) => formText(t, i);
      if (rows * cols <= 2 * (t.n + (looks ? looks.size : 0))) this.walkDense(each, shown, looks, cols, rows, text, shapes === true);
      else this.walkSparse(each, shown, looks, text, shapes === true);
    }

    walkDense(each, shown, looks, cols, rows, text, shapes) {
      const t = this.t, kind = t.kind, num = t.num, obj = t.obj;
      const lookRows = looks ? looks.rows : null;
      for (let r = 0; r < rows; r++) {
        const styled = lookRows !== null ? lookRows[r] : undefined;
        for (let c = 0; c < cols; c++) {
          const i = t.find(c, r);
          const own = styled !== undefined ? styled[c] || null : null;
          if (i < 0 || !shown(i)) {
            if (own !== null) each(c, r, K_STYLE, 0, null, own);
            continue;
          }
          const k = kind[i];
          if (k === K_NUM || k >= K_PLACES) each(c, r, k, num[i], null, own);
          else if (k === K_FNUM) each(c, r, k, num[i], text(i), own);
          else if (k === K_FORM) each(c, r, k, 0, text(i), own);
          else if (k === K_FERR) { if (shapes) each(c, r, k, num[i], text(i), own); else each(c, r, K_REC, 0, this.record(i), own); }
          else each(c, r, k, 0, obj[i], own);
        }
      }
    }

    // The cells ordered by counting rows, not by a sort of the whole sheet.
    walkSparse(each, shown, looks, text, shapes) {
      const t = this.t, kind = t.kind, num = t.num, obj = t.obj, cap = t.cap;
      // Slots in reading order; each cell's key, kind, number and object are
      // then gathered into arrays in that order in one tight pass, so the
      // calls read them in sequence.
      const rowOf = new Int32Array(cap), colOf = new Int32Array(cap);
      let rows = 0, n = 0;
      for (let i = 0; i < cap; i++) {
        if (!shown(i)) { rowOf[i] = -1; continue; }
        const r = t.row(i);
        rowOf[i] = r;
        colOf[i] = t.col(i); // stored lines may differ from the sheet's
        if (r >= rows) rows = r + 1;
        n++;
      }
      const { order, start } = readingOrder(rowOf, colOf, cap, n, rows);
      const col = new Int32Array(n);
      const kinds = new Uint8Array(n);
      const nums = num ? new Float64Array(n) : null;
      const objs = obj ? new Array(n).fill(null) : null;
      const posOf = rowOf; // no longer needed by row: now each shown slot's place in the order
      for (let j = 0; j < n; j++) {
        const i = order[j], k = kind[i];
        kinds[j] = k === K_FERR && !shapes ? K_REC : k;
        col[j] = colOf[i];
        posOf[i] = j;
        if (k === K_NUM || k >= K_PLACES || k === K_FNUM || k === K_FERR) nums[j] = num[i];
        if (k === K_FERR && !shapes) objs[j] = this.record(i);
        else if (isFormulaKind(k)) objs[j] = text(i);
        else if (k < K_PLACES && k !== K_NUM) objs[j] = obj[i];
      }
      // Own styles by place in the order; the places without a shown cell
      // wait apart.
      const own = looks ? new Array(n).fill(null) : null;
      const alone = [];
      if (own) {
        looks.each((c, r, style) => {
          const i = t.find(c, r);
          if (i >= 0 && shown(i)) own[posOf[i]] = style; else alone.push(r * ROW_SPAN + c, style);
        });
      }
      // Styled places without a cell, in reading order, merged in.
      let pending = null, p = 0;
      if (alone.length) {
        const keys = new Float64Array(alone.length / 2);
        for (let j = 0; j < keys.length; j++) keys[j] = alone[2 * j];
        const at = new Map();
        for (let j = 0; j < keys.length; j++) at.set(alone[2 * j], alone[2 * j + 1]);
        keys.sort();
        pending = { keys: keys, at: at };
      }
      const flush = (until) => {
        while (p < pending.keys.length && pending.keys[p] < until) {
          const x = pending.keys[p++], r = Math.floor(x / ROW_SPAN);
          each(x - r * ROW_SPAN, r, K_STYLE, 0, null, pending.at.get(x));
        }
      };
      for (let r = 0, j = 0; r < rows; r++) {
        const b = r + 1 < rows ? start[r + 1] : n;
        for (; j < b; j++) {
          const c = col[j];
          if (pending) flush(r * ROW_SPAN + c);
          const k = kinds[j];
          const style = own ? own[j] : null;
          if (k === K_NUM || k >= K_PLACES || k === K_FNUM || k === K_FERR) each(c, r, k, nums[j], objs ? objs[j] : null, style);
          else each(c, r, k, 0, objs[j], style);
        }
      }
      if (pending) flush(Infinity);
    }

    // The cells holding a formula, in reading order (a rename rewrites them).
    formulaCells() {
      const t = this.t;
      return this.listSorted((i) => isFormulaKind(t.kind[i]) || (t.kind[i] === K_REC && !t.obj[i].ghost && t.obj[i].src[0] === '='));
    }
    ghosts() { return this.listSorted((i) => this.ghostAt(i) !== null); }

    // Calls each(c, r, src) for every formula cell in reading order with no
    // record made: the table is read once in slot order, then the cells are
    // put in reading order. `each` must not
    // write to the store. `count(n)`, when given, hears how many come first.
    // With `keeps`, each answers the formula's shape (or null), which is
    // kept for its text as keepShape keeps it, with no cell to look up; a
    // text that is the writing of the shape kept last in its column comes
    // with that shape as a fourth argument, and keeps it.
    eachFormula(each, count, keeps) {
      const t = this.t, kind = t.kind, obj = t.obj, cap = t.cap;
      if (obj === null) return;
      const colOf = new Int32Array(t.n), rowOf = new Int32Array(t.n), srcs = [];
      const slotOf = keeps ? new Int32Array(t.n) : null;
      let n = 0, rows = 0;
      for (let i = 0; i < cap; i++) {
        const k = kind[i];
        if (!isFormulaKind(k) && (k !== K_REC || obj[i].ghost || obj[i].src.charCodeAt(0) !== 61)) continue;
        const r = t.row(i);
        if (slotOf !== null) slotOf[n] = k === K_REC ? -1 : i;
        colOf[n] = t.col(i);
        rowOf[n++] = r;
        srcs.push(k === K_REC ? obj[i].src : formText(t, i));
        if (r >= rows) rows = r + 1;
      }
      if (count) count(n);
      const { order } = readingOrder(rowOf, colOf, n, n, rows);
      if (slotOf === null) {
        for (let j = 0; j < n; j++) { const x = order[j]; each(colOf[x], rowOf[x], srcs[x]); }
        return;
      }
      // a filled column's formulas are the writing of one shape, checked once each
      const lastCol = new Int32Array(SHAPE_HINTS).fill(-1), lastShape = new Array(SHAPE_HINTS).fill(null);
      for (let j = 0; j < n; j++) {
        const x = order[j], c = colOf[x], r = rowOf[x], src = srcs[x], i = slotOf[x], h = c & (SHAPE_HINTS - 1);
        const held = i >= 0 && t.obj[i] === src;
        if (held && lastCol[h] === c && isShapedText(lastShape[h], src, c, r)) {
          t.obj[i] = lastShape[h];
          each(c, r, src, lastShape[h]);
          continue;
        }
        const shape = each(c, r, src, null);
        if (!held || shape == null || !shape.parts || !isShapedText(shape, src, c, r)) continue;
        t.obj[i] = shape;
        lastCol[h] = c;
        lastShape[h] = shape;
      }
    }

    isGhost(c, r) { const i = this.t.find(c, r); return i >= 0 && this.ghostAt(i) !== null; }
    spillRect(c, r) { return this.spills.size ? this.spills.get(key(c, r)) || null : null; }
    spillOwner(c, r) {
      const i = this.t.find(c, r);
      const g = i < 0 ? null : this.ghostAt(i);
      return g ? parseKey(g) : null;
    }
    isLegacy(c, r) { return this.legacy.size !== 0 && isCol(c) && isRow(r) && this.legacy.has(spot(c, r)); }

    hiddenKind(r) {
      if (this.hiding.filtered.has(r)) return 2;
      return this.hiding.hand.has(r) ? 1 : 0;
    }

    // ---- writing ----

    set(c, r, src) {
      src = cellText(src);
      checkCell(c, r);
      this.wrote(r);
      // The written cell opens the changed set; the set itself is made only
      // when somebody reads or adds to it, which keeps bulk writes cheap.
      this.changedSet = null;
      this.changedC = c;
      this.changedR = r;
      let cleared = null;
      if (this.legacy.size || this.spills.size) {
        this.legacy.delete(spot(c, r));
        const k = this.spills.size ? key(c, r) : '';
        if (k && this.spills.has(k) && (src === '' || src[0] !== '=')) {
          cleared = this.clearSpill(c, r);
          if (cleared) for (const x of cleared) this.changed.add(spotOf(x));
        }
      }
      if (src === '') {
        const i = this.t.find(c, r);
        if (i < 0) { if (cleared) this.edited(c, r); return; }
        this.freeCell(i);
        this.edited(c, r);
        return;
      }
      const i = this.t.place(c, r);
      if (this.t.fresh) {
        this.colCount.add(c);
        this.rowCount.add(r);
        this.t.kind[i] = K_EMPTY;
      }
      if (!this.fillFast(i, src)) this.fill(i, c, r, src, values().literal(src));
      this.edited(c, r);
    }

    // A bulk write's bookkeeping: the changed set starts afresh, and the
    // write counts for the store and for each block of rows r0..r1 it
    // touches. False when it writes no cell.
    bulkWrite(count, r0, r1) {
      this.changedSet = new Spots();
      this.changedC = -1;
      if (!count) return false;
      this.writes++;
      for (let b = Math.floor(r0 / BLOCK_ROWS); b <= Math.floor(r1 / BLOCK_ROWS); b++) this.blockWrites[b]++;
      return true;
    }

    // Many cells at once: cell (cols[j], rows[j]) gets the source texts[j]
    // ("" empties it; null or undefined leaves it alone). One pass over the
    // table, with room made once, and the evaluator hears of the written
    // cells together: as one rectangle, naming only the cells whose old or
    // new source is a formula, when they fill the rectangle around them,
    // else cell by cell. The changed set then holds what the one
    // recalculation moved. Every cell and text is checked before anything
    // changes. With `was`, was[j] gets the cell's source before the write,
    // and a cell that already holds its text is left alone.
    setCells(cols, rows, texts, was) {
      const n = texts.length;
      if (cols.length < n || rows.length < n) throw new RangeError('setCells needs a column and a row for every text');
      const { count, empties, c0, r0, c1, r1 } = writeExtent(cols, rows, texts);
      if (!this.bulkWrite(count, r0, r1)) return;
      const t = this.t;
      // Emptying many cells marks their slots and sweeps the table once.
      const sweep = empties > 1024 && empties * 8 > t.n;
      if (count > empties) t.reserve(count - empties);
      const watch = this.legacy.size > 0 || this.spills.size > 0;
      const formulas = [];
      // Plain whole numbers into empty places (an undo writing a deleted
      // column back) go by a loop of their own: the room for them is made.
      const quick = !was && (t.n + count - empties) * 4 <= t.cap * 3;
      if (quick) { this.colCount.reach(c1); this.rowCount.reach(r1); }
      for (let j = 0; j < n; j++) {
        if (quick && typeof texts[j] === 'number') { j = t.putNumbers(cols, rows, texts, j, this.colCount, this.rowCount); if (j === n) break; }
        let src = texts[j];
        if (src == null) continue;
        // a whole number of up to 15 digits is written as the number its text reads as
        const whole = !was && typeof src === 'number' && plainWhole(src);
        if (typeof src !== 'string' && !whole) src = cellText(src);
        const c = cols[j], r = rows[j];
        let i = t.locate(c, r), free = -1;
        if (i < 0) { free = -i - 1; i = -1; }
        if (was) {
          const old = i < 0 || t.kind[i] === K_GONE ? '' : this.srcAt(i);
          was[j] = old;
          if (old === src) continue;
        }
        let formula = false;
        if (i >= 0 && t.kind[i] === K_GONE) {
          // emptied earlier in this write: the slot is taken again
          if (src !== '') { this.colCount.add(c); this.rowCount.add(r); t.kind[i] = K_EMPTY; t.dropObj(i); } else i = -1;
        } else if (i >= 0 && (t.kind[i] === K_REC || isFormulaKind(t.kind[i]))) {
          const o = t.obj[i];
          formula = t.kind[i] !== K_REC || (!o.ghost && o.src.charCodeAt(0) === 61);
          // Legacy marks and spilled blocks belong to formula cells.
          if (watch) {
            this.legacy.delete(spot(c, r));
            const k = this.spills.size ? key(c, r) : '';
            if (k && this.spills.has(k) && (whole || src.charCodeAt(0) !== 61)) {
              const cleared = this.clearSpill(c, r);
              if (cleared) for (const x of cleared) this.changedSet.add(spotOf(x));
              i = t.find(c, r);
              free = -1;
            }
          }
        }
        if (src === '') {
          if (i >= 0 && t.kind[i] !== K_EMPTY) {
            if (sweep) {
              this.colCount.drop(c);
              this.rowCount.drop(r);
              t.kind[i] = K_GONE;
              t.dropObj(i);
            } else this.freeCell(i);
          }
        } else {
          if (i < 0) {
            // the slot located is still free unless a cleared block moved slots
            i = free >= 0 && t.kk[free] === 0 && (t.n + 1) * 4 <= t.cap * 3 ? t.claimAt(free, c, r) : t.claim(c, r);
            this.colCount.add(c);
            this.rowCount.add(r);
            t.kind[i] = K_EMPTY;
          }
          if (whole && t.kind[i] !== K_REC) { t.kind[i] = K_NUM; t.putNum(i, src); t.dropObj(i); } else if (whole) src = String(src);
          if (typeof src === 'string' && !this.fillFast(i, src)) this.fill(i, c, r, src, values().literal(src));
        }
        if (formula || (!whole && src.charCodeAt(0) === 61)) formulas.push(c, r);
      }
      if (sweep) t.sweep();
      const e = this.engine;
      if (!e) return;
      if (typeof e.changedRect === 'function' && (c1 - c0 + 1) * (r1 - r0 + 1) <= count) {
        e.changedRect(this.sheet, { c1: c0, r1: r0, c2: c1, r2: r1 }, formulas);
      } else if (typeof e.changedMany === 'function') {
        const list = [];
        for (let j = 0; j < n; j++) if (texts[j] != null && !(was && was[j] === texts[j])) list.push([this.sheet, cols[j], rows[j]]);
        e.changedMany(list);
      } else if (typeof e.changed === 'function') {
        for (let j = 0; j < n; j++) if (texts[j] != null && !(was && was[j] === texts[j])) e.changed(this.sheet, cols[j], rows[j]);
      }
    }

    // A rectangle of w columns from (c, r): texts row by row, as setCells.
    setBlock(c, r, w, texts) {
      const n = texts.length;
      const cols = new Int32Array(n), rows = new Int32Array(n);
      for (let j = 0; j < n; j++) { cols[j] = c + (j % w); rows[j] = r + Math.floor(j / w); }
      this.setCells(cols, rows, texts);
    }

    // The cells of an opened file, as setCells writes them, where a text may
    // come as the plain number it reads as: a whole one as typed, any other
    // with places[j] decimals. Into a store that holds nothing yet and has no
    // evaluator, each cell takes its slot in one pass with nothing to look up
    // or tell, and a number is stored without a text being made or read; any
    // other store gets the numbers' texts through setCells.
    loadCells(cols, rows, texts, places) {
      const n = texts.length;
      const t = this.t;
      if (t.n !== 0 || t.lmap !== null || t.cmap !== null || this.engine || this.later || this.legacyMarks.size || this.spills.size) {
        const as = new Array(n);
        for (let j = 0; j < n; j++) as[j] = typeof texts[j] === 'number' ? numberText(texts[j], places ? places[j] : 0) : texts[j];
        this.setCells(cols, rows, as);
        return;
      }
      if (cols.length < n || rows.length < n) throw new RangeError('loadCells needs a column and a row for every text');
      let count = 0, r0 = Infinity, r1 = -1;
      for (let j = 0; j < n; j++) {
        const src = texts[j];
        if (src == null || src === '') continue;
        // a finite number passes as it is: checking it by its text makes one
        if (typeof src !== 'string' && !(typeof src === 'number' && isFinite(src))) cellText(src);
        const r = rows[j];
        checkCell(cols[j], r);
        count++;
        if (r < r0) r0 = r;
        if (r > r1) r1 = r;
      }
      if (!this.bulkWrite(count, r0, r1)) return;
      t.reserve(count);
      for (let j = 0; j < n; j++) {
        let src = texts[j];
        if (src == null || src === '') continue;
        const c = cols[j], r = rows[j];
        const i = t.place(c, r);
        // a place given twice keeps its later text
        if (t.fresh) { this.colCount.add(c); this.rowCount.add(r); } else t.dropObj(i);
        t.kind[i] = K_EMPTY;
        if (typeof src === 'number') {
          const p = places ? places[j] : 0;
          if (plainWhole(src)) {
            t.kind[i] = K_NUM;
            t.putNum(i, src);
            continue;
          }
          if (Number.isInteger(p) && p > 0 && p <= 15 && !Number.isInteger(src)) {
            t.kind[i] = K_PLACES + p;
            t.putNum(i, src);
            continue;
          }
          src = numberText(src, p);
        }
        if (!this.fillFast(i, src)) this.fill(i, c, r, src, values().literal(src));
      }
    }

    wrote(r) {
      this.writes++;
      this.blockWrites[Math.floor(r / BLOCK_ROWS)]++;
    }

    // Room for `more` cells, so a known bulk load grows the table once.
    reserve(more) { if (more > 0) this.t.reserve(Math.floor(more)); }

    // Formulas, plain whole numbers, plain decimals and texts that begin with
    // a letter are stored without asking the value reader; what they read as
    // must agree with SheetValues.literal (the tests hold the two side by
    // side).
    fillFast(i, src) {
      const t = this.t;
      const first = src.charCodeAt(0);
      if (first === 61) {
        t.kind[i] = K_FORM;
        t.putObj(i, src);
        return true;
      }
      if (t.kind[i] === K_REC) return false;
      const n = src.length;
      if ((first >= 65 && first <= 90) || (first >= 97 && first <= 122)) {
        if (first === 84 || first === 70) { const w = src.trim(); if (w === 'TRUE' || w === 'FALSE') return false; }
        t.kind[i] = K_STR;
        t.putObj(i, src);
        return true;
      }
      if (n > 16) return false;
      let j = first === 45 ? 1 : 0;
      if (j >= n) return false; // a lone "-" is text, not a number
      const lead = src.charCodeAt(j);
      if (lead < 48 || lead > 57 || (lead === 48 && j + 1 < n && src.charCodeAt(j + 1) !== 46)) return false;
      let dot = -1;
      for (; j < n; j++) {
        const ch = src.charCodeAt(j);
        if (ch === 46 && dot < 0) { dot = j; continue; }
        if (ch < 48 || ch > 57) return false;
      }
      if (dot === n - 1) return false;
      const digits = n - (first === 45 ? 1 : 0) - (dot < 0 ? 0 : 1);
      let v;
      if (dot < 0 && digits <= 15) {
        // a whole number of up to 15 digits is exact as read digit by digit
        v = 0;
        for (let k = first === 45 ? 1 : 0; k < n; k++) v = v * 10 + (src.charCodeAt(k) - 48);
        if (first === 45) v = -v;
      } else v = +src;
      if (v === 0 && first === 45) return false; // "-0" and "-0.0" keep their sign only in a record
      // Up to 15 digits the text is what String or toFixed give back; longer
      // ones are checked.
      if (dot < 0) {
        if (digits > 15 && String(v) !== src) return false;
        t.kind[i] = K_NUM;
      } else {
        const p = n - dot - 1;
        if (digits > 15 && v.toFixed(p) !== src) return false;
        t.kind[i] = K_PLACES + p;
      }
      t.putNum(i, v);
      t.dropObj(i);
      return true;
    }

    get changed() {
      if (!this.changedSet) {
        this.changedSet = new Spots();
        if (this.changedC >= 0) this.changedSet.add(spot(this.changedC, this.changedR));
      }
      return this.changedSet;
    }

    set changed(v) { this.changedSet = v; this.changedC = -1; }

    // Tells the evaluator of an edit, naming the edited cell while it runs.
    edited(c, r) {
      const e = this.engine;
      if (!e || typeof e.changed !== 'function') return;
      const before = e.userEditing;
      e.userEditing = this.sheet + ':' + c + ':' + r;
      try {
        e.changed(this.sheet, c, r);
      } finally {
        e.userEditing = before;
      }
    }

    putValue(c, r, value) {
      const given = typedValue(value);
      if (given !== null && given.type === 'number' && given.format == null) this.putNumber(c, r, given.n);
      else if (given === null || given.type !== 'error' || !this.putError(c, r, given)) this.putBoxed(c, r, given);
    }

    // A formula's result that is a plain error, kept beside the formula's
    // text as its place among the errors met, with no record made. False
    // where it takes a record: an error the file's value stands for, a
    // pinned or forced cell, an error with more to it than code and message.
    putError(c, r, v) {
      if (this.forced.size !== 0 || values().uncalculable(v)) return false;
      const t = this.t, i = t.find(c, r);
      if (i < 0) return false;
      const kind = t.kind[i];
      // what the cell showed: an error kept so shows as its code does
      let was;
      if (kind === K_FERR) was = codeAt(t.num[i]);
      else if (kind === K_FNUM || kind === K_FORM) was = null;
      else if (kind === K_REC && !t.obj[i].ghost && !t.obj[i].pinned && t.obj[i].src.charCodeAt(0) === 61) was = t.obj[i].value;
      else return false;
      const at = errorPlace(v, this.sheet, c, r);
      if (at < 0) return false;
      if (typeof was === 'string' ? was !== v.code : !values().same(was, v)) this.changed.add(spot(c, r));
      if (kind === K_REC) t.obj[i] = t.obj[i].src;
      t.kind[i] = K_FERR;
      t.putNum(i, at);
      return true;
    }

    // The mark putErrorHere keeps for the plain error v (blamed on no cell)
    // arising in each cell it is put in, or -1 where v takes putValue.
    errorHere(v) {
      if (this.forced.size !== 0 || !v || v.type !== 'error' || v.at !== undefined) return -1;
      for (const f in v) if (f !== 'type' && f !== 'code' && f !== 'message' && f !== 'at') return -1;
      const bare = { type: 'error', code: v.code, message: v.message };
      if (values().uncalculable(bare)) return -1;
      const x = errorPlace(bare, this.sheet, 0, 0);
      return x < 0 ? -1 : x + 1;
    }

    // Formula (c, r)'s result is the error marked x by errorHere, arisen in
    // the cell: as putValue with that error blamed on the cell, no value
    // made (a run a delete broke alike gets one error a hundred thousand
    // times). False, with nothing written, where the cell keeps its result
    // otherwise.
    putErrorHere(c, r, x) {
      const t = this.t, i = t.find(c, r);
      if (i < 0) return false;
      const kind = t.kind[i];
      if (kind === K_FERR) { if (t.num[i] === x) return true; if (codeAt(t.num[i]) !== codeAt(x)) this.changed.add(spot(c, r)); }
      else if (kind === K_FNUM || kind === K_FORM) this.changed.add(spot(c, r));
      else return false;
      t.kind[i] = K_FERR;
      t.putNum(i, x);
      return true;
    }

    // A result kept as a value in the cell's record.
    putBoxed(c, r, given) {
      const i = this.t.find(c, r);
      if (i < 0) return;
      const S = values();
      const rec = this.own(i);
      if (rec.pinned) delete rec.pinned;
      let v = given || S.BLANK;
      const forced = this.forced.size !== 0 && this.forced.has(key(c, r));
      const lost = S.uncalculable(v);
      if (forced || lost) {
        const pin = this.pinFor(c, r, rec.src);
        const e = this.engine;
        if (pin) {
          const editing = e ? e.userEditing : null;
          if (editing != null && editing !== this.sheet + ':' + c + ':' + r) pin.stale = true;
          v = pin.value != null ? pin.value : S.pending();
          rec.pinned = true;
        } else if (lost && (forced || (e && typeof e.pendingFor === 'function' && e.pendingFor(rec.src)))) {
          // A forced cell that the file gave no value has nothing better to
          // show than "Excel calculates this"; a value the program did
          // calculate stands.
          v = S.pending();
          rec.pinned = true;
        }
      }
      if (!S.same(rec.value, v)) this.changed.add(spot(c, r));
      rec.value = v;
    }

    // A formula's result that is a plain number: as putValue(c, r, {type:
    // 'number', n}), with the number kept beside the formula's text and no
    // value made.
    putNumber(c, r, n) {
      const t = this.t, i = t.find(c, r);
      if (i < 0) return;
      const kind = t.kind[i];
      if (kind === K_FNUM && this.forced.size === 0) {
        if (t.num[i] !== n) { this.changed.add(spot(c, r)); t.num[i] = n; }
        return;
      }
      let src;
      if (kind === K_FORM || kind === K_FERR) src = t.obj[i];
      else if (kind === K_REC && !t.obj[i].ghost && t.obj[i].src.charCodeAt(0) === 61) src = t.obj[i].src;
      if (src === undefined || this.forced.size !== 0) { this.putBoxed(c, r, numberValue(n)); return; }
      const v = kind === K_REC ? t.obj[i].value : null;
      if (!(v != null && v.type === 'number' && v.n === n && v.format == null)) this.changed.add(spot(c, r));
      t.kind[i] = K_FNUM;
      if (kind === K_REC) t.obj[i] = src;
      t.putNum(i, n);
    }

    // The evaluator found the formula text src of cell (c, r) to be of
    // `shape`: where it is the shape's own writing there, the cell keeps
    // the shape instead of the text (a line move then writes nothing).
    keepShape(c, r, src, shape) {
      const t = this.t, i = t.find(c, r);
      if (i < 0 || !isFormulaKind(t.kind[i]) || t.obj[i] !== src || !shape || !shape.parts) return;
      if (isShapedText(shape, src, c, r)) t.obj[i] = shape;
    }

    // Formula cells given back the shapes they were kept as, not yet
    // calculated (an undo of a move that broke them): as setCells writing
    // each shape's text, with no text made. Tells the evaluator nothing.
    // False, with nothing written, where a cell holds no formula of the
    // compact kinds or the sheet has spilled blocks or legacy marks.
    putShapes(cols, rows, shapes) {
      const t = this.t, n = shapes.length, at = new Int32Array(n);
      if (this.spills.size !== 0 || this.legacy.size !== 0) return false;
      let r0 = Infinity, r1 = -1;
      for (let j = 0; j < n; j++) {
        const i = t.find(cols[j], rows[j]);
        if (i < 0 || !isFormulaKind(t.kind[i]) || !shapes[j] || !shapes[j].parts) return false;
        at[j] = i;
        if (rows[j] < r0) r0 = rows[j];
        if (rows[j] > r1) r1 = rows[j];
      }
      if (!this.bulkWrite(n, r0, r1)) return false;
      for (let j = 0; j < n; j++) { const i = at[j]; t.kind[i] = K_FORM; t.obj[i] = shapes[j]; }
      return true;
    }

    putSrc(c, r, src) {
      const i = this.t.find(c, r);
      if (i < 0) return false;
      src = cellText(src);
      if (this.srcAt(i) === src) return true;
      this.wrote(r);
      if (isFormulaKind(this.t.kind[i]) && src.charCodeAt(0) === 61) this.t.obj[i] = src;
      else this.own(i).src = src;
      return true;
    }

    tables() {
      if (typeof this.tablesOf !== 'function') return [];
      const list = this.tablesOf();
      return Array.isArray(list) ? list : [];
    }

    // Removes the ghosts of formula `owner` inside `rect` that `keep` does not
    // keep; their keys join `into`.
    dropGhosts(owner, rect, keep, into) {
      const slots = [];
      this.scan(rect.c1, rect.r1, rect.c2, rect.r2, (i, c, r) => {
        if (this.ghostAt(i) === owner && !(keep && c >= keep.c1 && c <= keep.c2 && r >= keep.r1 && r <= keep.r2)) {
          slots.push(c, r);
        }
      });
      for (let j = 0; j < slots.length; j += 2) {
        const i = this.t.find(slots[j], slots[j + 1]);
        if (i >= 0) this.freeCell(i);
        const k = key(slots[j], slots[j + 1]);
        into.add(k);
        this.changed.add(spot(slots[j], slots[j + 1]));
      }
    }

    spillRefusal(c, r, rows, cols, cap, want) {
      if (rows * cols > cap) return 'the result is larger than ' + grouped(cap) + ' cells';
      if (want.c2 > COL_MAX || want.r2 > ROW_MAX) return 'the result runs past the edge of the sheet';
      for (const table of this.tables()) {
        const g = table && table.range;
        if (!Array.isArray(g) || g.length !== 4 || !g.every((x) => typeof x === 'number' && isFinite(x))) continue;
        if (g[0] <= want.c2 && want.c1 <= g[2] && g[1] <= want.r2 && want.r1 <= g[3]) {
          return 'a table is in the way: a formula that spills cannot be inside one or cover part of one';
        }
      }
      const owner = key(c, r);
      let blocker = null;
      this.scan(want.c1, want.r1, want.c2, want.r2, (i, x, y) => {
        if ((x === c && y === r) || this.ghostAt(i) === owner) return true;
        blocker = 'the cell ' + colName(x) + (y + 1) + ' is in the way';
        return false;
      });
      return blocker;
    }

    putSpill(c, r, rows, cols, cells, cap) {
      checkCell(c, r);
      const S = values();
      const k = key(c, r);
      rows = Math.max(1, Math.floor(rows) || 1);
      cols = Math.max(1, Math.floor(cols) || 1);
      if (!(cap > 0)) cap = Infinity;
      const want = { c1: c, r1: r, c2: c + cols - 1, r2: r + rows - 1 };
      if (cells != null && rows * cols <= cap) {
        if (typeof cells.length !== 'number') throw new TypeError('a spilled block needs a list of values');
        for (let j = 0; j < cells.length && j < rows * cols; j++) typedValue(cells[j]);
      }
      const old = this.spills.get(k) || null;
      const changed = new Set();
      const refusal = this.spillRefusal(c, r, rows, cols, cap, want);
      if (refusal) {
        if (old) this.dropGhosts(k, old, null, changed);
        this.spills.delete(k);
        return { error: refusal, want: want, changed: changed };
      }
      if (old) this.dropGhosts(k, old, want, changed);
      const t = this.t;
      for (let y = want.r1; y <= want.r2; y++) {
        for (let x = want.c1; x <= want.c2; x++) {
          if (x === c && y === r) continue;
          let v = cells ? cells[(y - r) * cols + (x - c)] : null;
          if (v == null || v.type === 'blank') v = numberValue(0);
          let i = t.find(x, y);
          let moved = true;
          if (i < 0) {
            i = this.claimCell(x, y);
          } else {
            moved = !S.same(this.valueAt(i), v);
          }
          if (v.type === 'number' && v.format == null) {
            t.kind[i] = K_GNUM;
            t.putNum(i, v.n);
            t.putObj(i, k);
          } else {
            t.kind[i] = K_REC;
            t.putObj(i, { c: x, r: y, src: '', value: v, ghost: k });
          }
          if (moved) { changed.add(key(x, y)); this.changed.add(spot(x, y)); }
        }
      }
      this.spills.set(k, want);
      return { rect: want, changed: changed, old: old };
    }

    clearSpill(c, r) {
      const k = key(c, r);
      const block = this.spills.get(k);
      if (!block) return null;
      const cleared = new Set();
      this.dropGhosts(k, block, null, cleared);
      this.spills.delete(k);
      return cleared;
    }

    markLegacy(c, r) { checkCell(c, r); this.legacy.add(spot(c, r)); }

    setHiding(hand, filtered) {
      // A set of rows is kept as it is (nobody changes a hiding set in place).
      const rows = (list) => {
        if (list instanceof Set && allRows(list)) return list;
        const out = new Set();
        if (list == null || typeof list[Symbol.iterator] !== 'function' || typeof list === 'string') return out;
        for (const x of list) if (isRow(x)) out.add(x);
        return out;
      };
      const a = rows(hand), b = rows(filtered);
      const differ = (x, y) => { if (x.size !== y.size) return true; for (const n of x) if (!y.has(n)) return true; return false; };
      const moved = differ(a, this.hiding.hand) || differ(b, this.hiding.filtered);
      this.hiding = { hand: a, filtered: b };
      return moved;
    }

    recalcAll() { if (this.engine && typeof this.engine.recalcAll === 'function') this.engine.recalcAll(); }

    // Every block counts as written: for changes that move or drop cells
    // anywhere on the sheet.
    wroteAll() {
      this.writes++;
      for (let b = 0; b < this.blockWrites.length; b++) this.blockWrites[b]++;
    }

    clear() {
      this.wroteAll();
      this.t.clear();
      this.colCount.reset();
      this.rowCount.reset();
    }

    // ---- styles ----

    // The looks by place; a line move may leave a plain map of "c:r" keys,
    // read back into a table the first time it is asked.
    looks() {
      const t = this.styles;
      return t instanceof ST.LookTable ? t : (this.styles = ST.LookTable.from(t));
    }

    style(c, r) { return this.looks().at(c, r) || null; }

    styledExtent() { return { cols: this.styleCols.max + 1, rows: this.styleRows.max + 1 }; }

    styleEntries() {
      const out = [];
      this.looks().each((c, r, style) => { out.push({ c: c, r: r, style: style }); });
      return out;
    }

    setStyle(c, r, style) {
      checkCell(c, r);
      const t = this.looks();
      const clean = ST.cleanStyle(style);
      const old = t.at(c, r) || null;
      if (clean || old) this.wrote(r);
      if (clean) {
        if (t.put(c, r, clean)) { this.styleCols.add(c); this.styleRows.add(r); }
      } else if (old) {
        t.drop(c, r);
        this.styleCols.drop(c);
        this.styleRows.drop(r);
      }
      return old;
    }

    // A look cleaned already (cleanStyle), held as it is: the cells of one
    // look in a file share one object, which nobody changes in place.
    putLook(c, r, clean) {
      checkCell(c, r);
      const t = this.looks();
      if (!clean) {
        if (t.drop(c, r)) { this.styleCols.drop(c); this.styleRows.drop(r); this.wrote(r); }
        return;
      }
      if (t.put(c, r, clean)) { this.styleCols.add(c); this.styleRows.add(r); }
      this.writes++;
      this.blockWrites[Math.floor(r / BLOCK_ROWS)]++;
    }

    // ---- Excel values ----

    pin(c, r, src, value) {
      checkCell(c, r);
      if (this.later) this.settle();
      this.pinNow(c, r, cellText(src), value);
    }

    // pin on the maps themselves, whatever is still kept for later.
    pinNow(c, r, src, value) {
      const S = values();
      const v = typedValue(value);
      const mine = { value: v, stale: false, ambiguous: false };
      const text = this.textPins.get(src);
      // A place whose pin is its text's pin holds that pin alone (its text is
      // the one that maps to it); any other place holds { src, pin }.
      if (!text) {
        this.textPins.set(src, mine);
        this.placePins.set(spot(c, r), mine);
        return;
      }
      this.placePins.set(spot(c, r), { src: src, pin: mine });
      if (!S.same(text.value || S.BLANK, v || S.BLANK)) text.ambiguous = true;
    }

    // As pin and then markLegacy when `legacy`, for the many formulas of an
    // import: kept in a list and sorted into the pins on first use of any of
    // them, in the order given, so a large file is on screen sooner.
    pinLater(c, r, src, value, legacy) {
      checkCell(c, r);
      if (!this.later) { this.later = []; this.laterAt = 0; }
      this.later.push(c, r, src, value, legacy ? 1 : 0);
    }

    // Sorts what was kept for later into the pins: all of it, or with `most`
    // that many in order, answering whether any are left (so the rest can
    // follow in later turns).
    settle(most) {
      const l = this.later;
      if (!l) return false;
      const end = most === undefined ? l.length : Math.min(l.length, this.laterAt + most * 5);
      let i = this.laterAt;
      for (; i < end; i += 5) {
        this.pinNow(l[i], l[i + 1], cellText(l[i + 2]), l[i + 3]);
        if (l[i + 4]) this.legacyMarks.add(spot(l[i], l[i + 1]));
      }
      if (i < l.length) { this.laterAt = i; return true; }
      this.later = null;
      this.laterAt = 0;
      return false;
    }

    pinFor(c, r, src) {
      const own = isCol(c) && isRow(r) ? this.posPins.get(spot(c, r)) : undefined;
      const text = this.pins.get(src);
      if (own) {
        if (own.pin) { if (own.src === src) return own.pin; } else if (own === text) return own;
      }
      return text && !text.ambiguous ? text : null;
    }

    pinForce(c, r) { checkCell(c, r); this.forced.add(key(c, r)); }

    pinFollow(from, to, stale) {
      if (from === to || this.pins.size === 0) return;
      const pin = this.pins.get(from);
      if (!pin || pin.ambiguous || this.pins.has(to)) return;
      this.pins.set(to, { value: pin.value, stale: pin.stale || !!stale, ambiguous: false });
    }

    stateOf(i) {
      const rec = this.t.kind[i] === K_REC ? this.t.obj[i] : null;
      if (!rec || !rec.pinned) return null;
      const pin = this.pinFor(rec.c, rec.r, rec.src);
      if (!pin || pin.value == null) return 'pending';
      return pin.stale ? 'stale' : 'excel';
    }

    pinState(c, r) { const i = this.t.find(c, r); return i < 0 ? null : this.stateOf(i); }

    pinned() {
      const out = [];
      const keys = this.sieve(undefined, 0, 0, 0, (i) => this.stateOf(i) !== null);
      for (let j = 0; j < keys.length; j++) {
        const r = Math.floor(keys[j] / ROW_SPAN), c = keys[j] - r * ROW_SPAN;
        out.push({ c: c, r: r, state: this.pinState(c, r) });
      }
      return out;
    }

    pinsToJson() {
      if (!this.pins.size && !this.posPins.size && !this.forced.size && !this.legacy.size) return null;
      const S = values();
      const typed = (pin) => ({
        v: pin.value == null ? null : S.toTyped(pin.value),
        stale: !!pin.stale,
        amb: !!pin.ambiguous,
        none: pin.value == null,
      });
      const text = [];
      for (const [src, pin] of this.pins) text.push(Object.assign({ src: src }, typed(pin)));
      const place = [];
      let textOf = null;
      for (const [at, p] of this.posPins) {
        if (p.pin) { place.push(Object.assign({ at: spotKey(at), src: p.src }, typed(p.pin))); continue; }
        if (!textOf) { textOf = new Map(); for (const [src, pin] of this.pins) textOf.set(pin, src); }
        place.push(Object.assign({ at: spotKey(at), src: textOf.get(p) }, typed(p)));
      }
      const legacy = new Array(this.legacy.size);
      let n = 0;
      for (const k of this.legacy) legacy[n++] = spotKey(k);
      return { text: text, place: place, forced: [...this.forced], legacy: legacy };
    }

    pinsFromJson(data) {
      if (!data || typeof data !== 'object') return;
      const S = values();
      const pinOf = (e) => ({
        value: e.none ? null : S.fromTyped(e.v),
        stale: !!e.stale,
        ambiguous: !!e.amb,
      });
      const pins = new Map(), posPins = new Map();
      for (const e of Array.isArray(data.text) ? data.text : []) {
        if (e && typeof e.src === 'string') pins.set(e.src, pinOf(e));
      }
      for (const e of Array.isArray(data.place) ? data.place : []) {
        const at = e && typeof e.src === 'string' ? spotOf(e.at) : -1;
        if (at < 0) continue;
        const pin = pinOf(e);
        const text = pins.get(e.src);
        if (text && text.stale === pin.stale && text.ambiguous === pin.ambiguous &&
            S.same(text.value || S.BLANK, pin.value || S.BLANK) && (text.value == null) === (pin.value == null)) {
          posPins.set(at, text);
        } else {
          posPins.set(at, { src: e.src, pin: pin });
        }
      }
      this.pins = pins;
      this.posPins = posPins;
      const keys = (list) => (Array.isArray(list) ? list.filter((k) => parseKey(k) !== null) : []);
      const forced = keys(data.forced), legacy = keys(data.legacy);
      if (forced.length) this.forced = new Set(forced);
      if (legacy.length) this.legacy = new Set(legacy.map(spotOf));
    }

    // Approximate bytes held, for budgets that must not walk the store.
    byteSize() {
      let n = this.t.bytes() + this.colCount.a.byteLength + this.rowCount.a.byteLength;
      const t = this.t;
      for (let i = 0; t.obj && i < t.cap; i++) {
        const o = t.obj[i];
        if (o == null) continue;
        if (typeof o === 'string') n += 16 + o.length * 2;
        else if (o.parts !== undefined) n += 8; // a shared shape
        else n += 96 + (typeof o.src === 'string' ? o.src.length * 2 : 0);
      }
      return n + this.styles.size * 160;
    }
  }

  // A read-only Map-like view of the cells by key "c:r".
  class CellMap {
    constructor(store) { this.store = store; }
    get(k) { const p = parseKey(k); return (p && this.store.get(p.c, p.r)) || undefined; }
    has(k) { const p = parseKey(k); return !!p && this.store.has(p.c, p.r); }
    get size() { return this.store.t.n; }
    *entries() {
      const t = this.store.t;
      for (let i = 0; i < t.cap; i++) if (t.kk[i] !== 0) yield [key(t.col(i), t.row(i)), this.store.record(i)];
    }
    *keys() { for (const e of this.entries()) yield e[0]; }
    *values() { for (const e of this.entries()) yield e[1]; }
    forEach(fn) { for (const [k, v] of this.entries()) fn(v, k, this); }
    [Symbol.iterator]() { return this.entries(); }
  }

  const SheetCells = {
    Cells: Cells,
    key: key,
    parseKey: parseKey,
    literal: (src) => values().literal(src),
    get BLANK() { return values().BLANK; },
    cleanStyle: ST.cleanStyle,
    cleanBorders: ST.cleanBorders,
    STYLE_KEYS: ST.STYLE_KEYS,
    BORDER_STYLES: ST.BORDER_STYLES,
    BORDER_LINES: ST.BORDER_LINES,
    BORDER_SIDES: ST.BORDER_SIDES,
    COL_MAX: COL_MAX,
    ROW_MAX: ROW_MAX,
    BLOCK_ROWS: BLOCK_ROWS,
    WALK_NUMBER: K_NUM,
    WALK_TEXT: K_STR,
    WALK_RECORD: K_REC,
    WALK_PLACES: K_PLACES,
    WALK_STYLE: K_STYLE,
    WALK_FORMULA: K_FORM,
    WALK_FORMULA_NUMBER: K_FNUM,
    WALK_FORMULA_ERROR: K_FERR,
    // The code of the error at place x, as walkStyled gives it.
    errorCode: codeAt,
    shapedText: shapedText,
    shapedBytes: shapedBytes,
  };

  // The table's parts, for the line operations kept in their own file.
  SheetCells.lineParts = { Table, Spots, LineCounts, hash, spot, ROW_SPAN, K_REC, K_NUM, K_GNUM, K_GONE, isFormulaKind, isCol, isRow, shapedText };

  root.SheetCells = SheetCells;
  if (typeof module === 'object' && module.exports) {
    module.exports = SheetCells;
    require('./cells-lines.js');
  }
})(typeof globalThis !== 'undefined' ? globalThis : this);
