'use strict';
// Whole rows or columns inserted into or deleted from one cell store
// (shiftLines), and what an undo puts back beside the texts (putLines).
// Rows and columns move through the table's line maps: the cells keep their
// slots, so an insert on a million rows or beside a million filled rows
// touches only the formulas and what the deleted lines held.
// Installs itself on the store of SheetCells; reads the global SheetCells.
(function (root) {
  const SC = root.SheetCells || (typeof require === 'function' ? require('./cells.js') : null);
  const { Table, Spots, LineCounts, hash, spot, ROW_SPAN, K_REC, K_NUM, K_GNUM, K_GONE, isFormulaKind, isCol, isRow, shapedText } = SC.lineParts;
  const { key, parseKey, ROW_MAX, COL_MAX } = SC;

  // A moved formula kept as its shape, reported without its texts: both
  // are the shape written at the cell's old and new places, made only when
  // somebody reads them.
  class Shifted {
    constructor(c, r, nc, nr, shape) { this.c = c; this.r = r; this.nc = nc; this.nr = nr; this.shape = shape; }
    get before() { return shapedText(this.shape, this.c, this.r); }
    get after() { return shapedText(this.shape, this.nc, this.nr); }
  }
  // the texts are the shape's at both places: the same when the cell stays
  Shifted.prototype.lazy = true;

  // A formula kept as its shape that a delete broke (some references
  // taken, the others moving with it), now kept as the shape it took,
  // reported with its texts made only when somebody reads them.
  class Broken {
    constructor(c, r, nc, nr, from, shape) { this.c = c; this.r = r; this.nc = nc; this.nr = nr; this.from = from; this.shape = shape; }
    get before() { return shapedText(this.from, this.c, this.r); }
    get after() { return shapedText(this.shape, this.nc, this.nr); }
  }
  Broken.prototype.broke = true;

  // The formulas kept as their shape that a move took along, as typed
  // lists (old and new places) and their shapes: a filled column of a
  // hundred thousand makes no record each.
  class ShiftedList {
    constructor() {
      this.n = 0;
      this.c = new Int32Array(64); this.r = new Int32Array(64); this.nc = new Int32Array(64); this.nr = new Int32Array(64);
      this.shapes = [];
    }
    add(c, r, nc, nr, shape) {
      const j = this.n;
      if (j === this.c.length) {
        const grow = (a) => { const b = new Int32Array(a.length * 2); b.set(a); return b; };
        this.c = grow(this.c); this.r = grow(this.r); this.nc = grow(this.nc); this.nr = grow(this.nr);
      }
      this.c[j] = c; this.r[j] = r; this.nc[j] = nc; this.nr[j] = nr;
      this.shapes.push(shape);
      this.n = j + 1;
    }
    // the j-th as a record of formulas' kind, its texts made when read
    report(j) { return new Shifted(this.c[j], this.r[j], this.nc[j], this.nr[j], this.shapes[j]); }
  }

  // The kinds a move visits: records, ghosts and formulas.
  const MOVING = new Uint8Array(256);
  for (let k = 0; k < 256; k++) MOVING[k] = k === K_REC || k === K_GNUM || isFormulaKind(k) ? 1 : 0;

  // The first slot from i on of a kind a move visits, or cap: a loop of
  // its own is compiled at once, where the caller's would run slowly until
  // it is, and the first move after a load sweeps millions of slots.
  function nextMoving(kind, i, cap) {
    while (i < cap && MOVING[kind[i]] === 0) i++;
    return i;
  }

  // Moves the formula of slot i (a formula kind) from (c, r) to (nc, nr):
  // a formula kept as its shape whose references move with it writes
  // nothing; one whose new text is its shape's writing is kept as that
  // shape; any other takes its rewritten text.
  function moveFormula(obj, i, c, r, nc, nr, rewrite, out) {
    const o = obj[i];
    if (!rewrite) {
      // the text stays as it was written at the old place
      const src = typeof o === 'string' ? o : shapedText(o, c, r);
      out.formulas.push({ c: c, r: r, nc: nc, nr: nr, before: src, after: src, shape: null });
      obj[i] = src;
      return;
    }
    if (typeof o !== 'string') {
      if (typeof rewrite.moves === 'function' && rewrite.moves(o, c, r, nc, nr)) { out.shifted.add(c, r, nc, nr, o); return; }
      const to = typeof rewrite.breaks === 'function' ? rewrite.breaks(o, c, r, nc, nr) : null;
      if (to !== null) { obj[i] = to; out.formulas.push(new Broken(c, r, nc, nr, o, to)); return; }
      const src = shapedText(o, c, r);
      const after = rewrite(src, c, r, nc, nr);
      out.formulas.push({ c: c, r: r, nc: nc, nr: nr, before: src, after: after, shape: rewrite.shape || null });
      obj[i] = after;
      return;
    }
    if (typeof rewrite.judge === 'function') {
      const after = rewrite.judge(o, c, r, nc, nr);
      // the old text is the shape's writing at the old place too
      if (after === null) { obj[i] = rewrite.shape; out.shifted.add(c, r, nc, nr, rewrite.shape); return; }
      out.formulas.push({ c: c, r: r, nc: nc, nr: nr, before: o, after: after, shape: rewrite.shape || null });
      obj[i] = after;
      return;
    }
    const after = rewrite(o, c, r, nc, nr);
    out.formulas.push({ c: c, r: r, nc: nc, nr: nr, before: o, after: after, shape: rewrite.shape || null });
    obj[i] = after;
  }

  // Rows: every slot stays; the cells on deleted rows (or rows pushed past
  // the sheet's edge) are freed and the line map spliced. Only the slots
  // holding records (formulas, ghosts, dates) are visited among the rest.
  function shiftRows(store, at, n, move, movedKey, rewrite, out) {
    const t = store.t;
    const rows = ROW_MAX + 1;
    if (t.lmap === null) { t.lmap = identity(rows); t.pmap = t.lmap.slice(); }
    const lmap = t.lmap, pmap = t.pmap, qmap = t.qmap, kk = t.kk, kind = t.kind, obj = t.obj;
    const gone = out.gone, freed = [];
    // The lines that leave: deleted, or pushed past the edge.
    const lo = n > 0 ? Math.max(at, rows - n) : at, hi = n > 0 ? rows : Math.min(rows, at - n);
    let leaving = 0;
    for (let r = lo; r < hi; r++) leaving += store.rowCount.get(r) || 0;
    const drop = dropper(t, leaving, freed);
    const keep = keeper(store, gone, leaving, out);
    const leave = (i, c, r) => {
      store.colCount.drop(c);
      keep(i, c, r);
      drop(i);
    };
    if (leaving > 0) {
      const cols = store.colCount.max + 1;
      // a few rows are read cell by cell; many wide ones by one pass
      if ((hi - lo) * cols <= t.cap / 4) {
        for (let r = lo; r < hi; r++) {
          if (!store.rowCount.get(r)) continue;
          for (let c = 0; c < cols; c++) { const i = t.find(c, r); if (i >= 0 && kind[i] !== K_GONE) leave(i, c, r); }
        }
      } else {
        for (let i = 0; i < t.cap; i++) {
          const x = kk[i];
          if (x === 0 || kind[i] === K_GONE) continue;
          const p = Math.floor((x - 1) / ROW_SPAN), r = pmap[p];
          if (r >= lo && r < hi) leave(i, t.col(i), r);
        }
      }
    }
    for (let i = nextMoving(kind, 0, t.cap); i < t.cap; i = nextMoving(kind, i + 1, t.cap)) {
      const k = kind[i];
      const x = kk[i] - 1;
      const p = Math.floor(x / ROW_SPAN), r = pmap[p];
      const v = move(r);
      if (v < 0) continue;
      const q = x - p * ROW_SPAN, c = qmap === null ? q : qmap[q];
      const rec = k === K_REC ? obj[i] : null;
      const ghost = k === K_GNUM ? obj[i] : rec ? rec.ghost || null : null;
      if (ghost) {
        // a ghost whose owner went goes with it
        const owner = movedKey(ghost);
        if (owner === null) {
          out.emptied.push([c, v]);
          store.colCount.drop(c);
          store.rowCount.drop(r);
          drop(i);
          continue;
        }
        if (k === K_GNUM) obj[i] = owner; else rec.ghost = owner;
      }
      if (rec) {
        rec.r = v;
        if (!rec.ghost && rec.src.charCodeAt(0) === 61) {
          const after = rewrite ? rewrite(rec.src, c, r, c, v) : rec.src;
          const f = { c: c, r: r, nc: c, nr: v, before: rec.src, after: after, shape: (rewrite && rewrite.shape) || null };
          out.formulas.push(f);
          rec.src = after;
        }
      } else if (isFormulaKind(k)) {
        // a formula kept as its text or shape, its result beside it
        moveFormula(obj, i, c, r, c, v, rewrite, out);
      }
    }
    keep.done();
    freeKeys(t, freed, drop.bulk);
    splice(lmap, pmap, at, n);
  }

  // A permutation of every line of an axis, made on the first move: the
  // line map (line -> stored line) and its inverse.
  function identity(n) {
    const a = new Int32Array(n);
    for (let i = 0; i < n; i++) a[i] = i;
    return a;
  }

  // The stored lines of those that leave serve those that come in: the map
  // spliced for an insert (n > 0) or delete before line `at`, its inverse
  // made again from `at` on.
  function splice(map, inv, at, n) {
    const lines = map.length;
    if (n > 0) {
      const ins = Math.min(n, lines - at);
      const spare = map.slice(lines - ins);
      map.copyWithin(at + ins, at, lines - ins);
      map.set(spare, at);
    } else {
      const del = Math.min(-n, lines - at);
      const spare = map.slice(at, at + del);
      map.copyWithin(at, at + del);
      map.set(spare, lines - del);
    }
    for (let i = at; i < lines; i++) inv[map[i]] = i;
  }

  // Columns, as rows: every slot stays; the cells of the columns that leave
  // are freed and the column map spliced, and only the slots holding
  // records are visited among the rest.
  function shiftCols(store, at, n, move, movedKey, rewrite, out) {
    const t = store.t;
    const cols = COL_MAX + 1;
    if (t.cmap === null) { t.cmap = identity(cols); t.qmap = t.cmap.slice(); }
    const kk = t.kk, kind = t.kind, obj = t.obj, qmap = t.qmap, pmap = t.pmap;
    const gone = out.gone, freed = [];
    const lo = n > 0 ? Math.max(at, cols - n) : at, hi = n > 0 ? cols : Math.min(cols, at - n);
    let leaving = 0;
    for (let c = lo; c < hi; c++) leaving += store.colCount.get(c) || 0;
    const drop = dropper(t, leaving, freed);
    const keep = keeper(store, gone, leaving, out);
    // the slots a pass over the table found staying, for the sweep
    let stays = null, staying = 0;
    const leave = (i, c, r) => {
      store.rowCount.drop(r);
      keep(i, c, r);
      drop(i);
    };
    if (leaving > 0) {
      const rows = store.rowCount.max + 1;
      // a few columns are read cell by cell; many long ones by one pass
      if ((hi - lo) * rows <= t.cap / 4) {
        for (let c = lo; c < hi; c++) {
          if (!store.colCount.get(c)) continue;
          for (let r = 0; r < rows; r++) { const i = t.find(c, r); if (i >= 0 && kind[i] !== K_GONE) leave(i, c, r); }
        }
      } else {
        // a plain number, most of a long column, is kept and marked in place
        // under its stored row; the rows and their counts are told after,
        // each in a loop of its own, where the reads of one do not wait on
        // another's
        const num = t.num, counts = store.rowCount, bulk = drop.bulk, ca = counts.a;
        const gc = gone.cols, gr = gone.rows, gt = gone.texts;
        // the places of those kept otherwise, whose rows are told already
        const told = [];
        // the slots that stay, for the sweep
        if (bulk) stays = new Int32Array(Math.max(16, t.n - leaving));
        let emptied = 0, j = keep.j;
        const start = j;
        for (let i = 0; i < t.cap; i++) {
          const x0 = kk[i];
          if (x0 === 0) continue;
          const k = kind[i];
          if (k === K_GONE) continue;
          const x = x0 - 1, p = Math.floor(x / ROW_SPAN);
          const c = qmap[x - p * ROW_SPAN];
          if (c < lo || c >= hi) {
            if (stays !== null) {
              if (staying === stays.length) { const b = new Int32Array(staying * 2); b.set(stays); stays = b; }
              stays[staying++] = i;
            }
            continue;
          }
          if (bulk && k === K_NUM) {
            gc[j] = c; gr[j] = p; gt[j] = num[i];
            j++;
            // a number's slot holds no object
            kind[i] = K_GONE;
          } else { keep.j = j; leave(i, c, pmap === null ? p : pmap[p]); for (; j < keep.j; j++) told.push(j); }
        }
        told.push(j);
        // the numbers kept here, as the history measures a text that is none
        gone.textBytes += 8 * (j - told.length + 1 - start);
        if (pmap !== null) for (let m = 0, at = 0, next = told[0]; m < j; m++) { if (m === next) next = told[++at]; else gr[m] = pmap[gr[m]]; }
        for (let m = 0, at = 0, next = told[0]; m < j; m++) { if (m === next) next = told[++at]; else if (--ca[gr[m]] === 0) emptied++; }
        keep.j = j;
        counts.emptied(emptied);
      }
    }
    // after a pass, only the slots it found staying can move
    const swept = stays !== null ? staying : t.cap;
    for (let at = 0; at < swept; at++) {
      const i = stays !== null ? stays[at] : (at = nextMoving(kind, at, t.cap));
      if (i >= t.cap) break;
      const k = kind[i];
      if (MOVING[k] === 0) continue;
      const x = kk[i] - 1, p = Math.floor(x / ROW_SPAN);
      const c = qmap[x - p * ROW_SPAN], v = move(c);
      if (v < 0) continue;
      const r = pmap === null ? p : pmap[p];
      const rec = k === K_REC ? obj[i] : null;
      const ghost = k === K_GNUM ? obj[i] : rec ? rec.ghost || null : null;
      if (ghost) {
        const owner = movedKey(ghost);
        if (owner === null) {
          out.emptied.push([v, r]);
          store.rowCount.drop(r);
          store.colCount.drop(c);
          drop(i);
          continue;
        }
        if (k === K_GNUM) obj[i] = owner; else rec.ghost = owner;
      }
      if (rec) {
        rec.c = v;
        if (!rec.ghost && rec.src.charCodeAt(0) === 61) {
          const after = rewrite ? rewrite(rec.src, c, r, v, r) : rec.src;
          out.formulas.push({ c: c, r: r, nc: v, nr: r, before: rec.src, after: after, shape: (rewrite && rewrite.shape) || null });
          rec.src = after;
        }
      } else if (isFormulaKind(k)) {
        moveFormula(obj, i, c, r, v, r, rewrite, out);
      }
    }
    keep.done();
    if (stays !== null) t.sweep(stays, staying); else freeKeys(t, freed, drop.bulk);
    splice(t.cmap, t.qmap, at, n);
  }

  // What the cells that leave held, for an undo: their places in typed
  // lists made once for as many as leave, and their texts, a plain number
  // kept as itself (its text is what String gives, as a write reads it),
  // so a million deleted numbers make no million strings.
  function keeper(store, gone, leaving, out) {
    const t = store.t, kind = t.kind, obj = t.obj;
    if (leaving > 0) { gone.cols = new Int32Array(leaving); gone.rows = new Int32Array(leaving); gone.texts = new Array(leaving); }
    const cols = gone.cols, rows = gone.rows, texts = gone.texts;
    const keep = (i, c, r) => {
      const k = kind[i];
      if (k === K_GNUM || (k === K_REC && obj[i].ghost)) return;
      const src = k === K_NUM ? t.num[i] : store.srcAt(i);
      const j = keep.j;
      cols[j] = c; rows[j] = r; texts[j] = src; keep.j = j + 1;
      gone.textBytes += typeof src === 'string' ? 16 + 2 * src.length : 8;
      if ((k === K_REC || isFormulaKind(k)) && src.charCodeAt(0) === 61) out.formulas.push({ c: c, r: r, nc: -1, nr: -1, before: src, after: '' });
    };
    // how many are kept; a caller keeping plain numbers itself writes
    // their places and numbers into the lists from here on
    keep.j = 0;
    keep.done = () => {
      const j = keep.j;
      if (leaving === 0 || j === leaving) return;
      gone.cols = cols.slice(0, j); gone.rows = rows.slice(0, j); texts.length = j;
    };
    return keep;
  }

  // How the cells that leave give their slots back: a few by their keys
  // after the passes (each free may shift later slots of its cluster, so a
  // slot's number would not last), many marked gone now and swept from the
  // table in one pass at the end.
  function dropper(t, leaving, freed) {
    const bulk = leaving > 1024 && leaving * 8 > t.n;
    const drop = bulk ? (i) => { t.kind[i] = K_GONE; t.dropObj(i); } : (i) => { freed.push(t.kk[i]); };
    drop.bulk = bulk;
    return drop;
  }

  function freeKeys(t, freed, bulk) {
    if (bulk) { t.sweep(); return; }
    const kk = t.kk;
    for (const x of freed) {
      const p = Math.floor((x - 1) / ROW_SPAN);
      let i = hash(x - 1 - p * ROW_SPAN, p) & t.mask;
      while (kk[i] !== x) i = (i + 1) & t.mask;
      t.free(i);
    }
  }

  const L = {};

  // Inserts n empty lines before line `at` of the axis ("row" or "col"),
  // or with n < 0 deletes -n lines from `at` on: cells, their line counts,
  // styles, pins, spilled blocks, legacy marks and hidden rows all move.
  // `rewrite(src, c, r, nc, nr)` gives the new text of a formula moved from
  // (c, r) to (nc, nr), or staying; on row moves, the shape both texts
  // share when it leaves one in `rewrite.shape`. Tells the evaluator
  // nothing. Returns what the evaluator and an undo need:
  //   formulas: every formula cell as {c, r, nc, nr, before, after, shape}
  //             (nc = nr = -1 when deleted), but for
  //   shifted:  the formulas kept as their shape that moved with what they
  //             read, or stayed, when `rewrite.moves(shape, c, r, nc, nr)`
  //             (or `rewrite.judge`, which answers null for such a text)
  //             says so: {n, c, r, nc, nr, shapes}, the texts being the
  //             shape's writing at either place;
  //   gone:     the deleted cells {cols, rows, texts} (a plain number's
  //             text kept as the number), their styles
  //             [{c, r, style}] and place pins [[c, r, pin]], and textBytes,
  //             the texts' size as the history counts it;
  //   spills:   the owners [c, r] (new places) of blocks at or after `at`;
  //   emptied:  the new places [c, r] of ghosts whose owner was deleted.
  // A line pushed past the sheet's edge is deleted with its cells.
  L.shiftLines = function (axis, at, n, rewrite) {
    const rows = axis === 'row';
    const max = rows ? ROW_MAX : COL_MAX;
    const del = n < 0 ? -n : 0, end = at + del;
    const move = (v) => (v < at ? v : n > 0 ? (v + n > max ? -1 : v + n) : v < end ? -1 : v - del);
    const out = {
      formulas: [],
      shifted: new ShiftedList(),
      gone: { cols: [], rows: [], texts: [], styles: [], pins: [], textBytes: 0 },
      spills: [],
      emptied: [],
    };
    if (!Number.isInteger(at) || at < 0 || at > max || !Number.isInteger(n) || n === 0) return out;
    this.wroteAll();
    const movedKey = (k) => {
      const p = parseKey(k);
      if (!p) return null;
      const v = move(rows ? p.r : p.c);
      if (v < 0) return null;
      return rows ? key(p.c, v) : key(v, p.r);
    };
    if (rows) shiftRows(this, at, n, move, movedKey, rewrite, out);
    else shiftCols(this, at, n, move, movedKey, rewrite, out);
    // Counts along the axis move with their lines; a cell that went left
    // its count across it, and along it when its line stays.
    (rows ? this.rowCount : this.colCount).shift(at, n, max);
    this.changedSet = new Spots();
    this.changedC = -1;
    const gone = out.gone;

    if (this.spills.size) {
      const spills = new Map();
      for (const [k, rect] of this.spills) {
        const owner = movedKey(k);
        if (owner === null) continue;
        const lo = rows ? rect.r1 : rect.c1, hi = rows ? rect.r2 : rect.c2;
        let a, b;
        if (n > 0) { a = move(lo); b = hi >= at ? Math.min(hi + n, max) : hi; } else {
          a = lo < at ? lo : lo < end ? at : lo - del;
          b = hi < at ? hi : hi < end ? at - 1 : hi - del;
        }
        const moved = rows ? { c1: rect.c1, r1: a, c2: rect.c2, r2: b } : { c1: a, r1: rect.r1, c2: b, r2: rect.r2 };
        spills.set(owner, moved);
        if (hi >= at) { const p = parseKey(owner); out.spills.push([p.c, p.r]); }
      }
      this.spills = spills;
    }

    const spotMoved = (s) => {
      const r = Math.floor(s / ROW_SPAN), c = s - r * ROW_SPAN;
      const v = move(rows ? r : c);
      return v < 0 ? -1 : rows ? spot(c, v) : spot(v, r);
    };
    if (this.legacy.size) {
      const legacy = new Set();
      for (const s of this.legacy) { const m = spotMoved(s); if (m >= 0) legacy.add(m); }
      this.legacy = legacy;
    }
    if (this.posPins.size) {
      const pins = new Map();
      for (const [s, pin] of this.posPins) {
        const m = spotMoved(s);
        if (m >= 0) pins.set(m, pin);
        else { const r = Math.floor(s / ROW_SPAN); gone.pins.push([s - r * ROW_SPAN, r, pin]); }
      }
      this.posPins = pins;
    }
    if (this.forced.size) {
      const forced = new Set();
      for (const k of this.forced) { const m = movedKey(k); if (m !== null) forced.add(m); }
      this.forced = forced;
    }
    if (this.styles.size) {
      const styles = new Map(), sc = new LineCounts(), sr = new LineCounts();
      for (const [k, style] of this.styles) {
        const at2 = k.indexOf(':');
        const c = +k.slice(0, at2), r = +k.slice(at2 + 1);
        const v = move(rows ? r : c);
        if (v < 0) { gone.styles.push({ c: c, r: r, style: style }); continue; }
        const nc = rows ? c : v, nr = rows ? v : r;
        styles.set(key(nc, nr), style);
        sc.add(nc);
        sr.add(nr);
      }
      this.styles = styles;
      this.styleCols = sc;
      this.styleRows = sr;
    }
    if (rows && (this.hiding.hand.size || this.hiding.filtered.size)) {
      const shift = (set) => { const o2 = new Set(); for (const x of set) { const m = move(x); if (m >= 0) o2.add(m); } return o2; };
      this.hiding = { hand: shift(this.hiding.hand), filtered: shift(this.hiding.filtered) };
    }
    return out;
  };

  // Puts back the styles and place pins shiftLines reported gone (the
  // texts go back through setCells, which tells the evaluator).
  L.putLines = function (gone) {
    if (!gone) return;
    this.wroteAll();
    for (const s of Array.isArray(gone.styles) ? gone.styles : []) this.setStyle(s.c, s.r, s.style);
    for (const p of Array.isArray(gone.pins) ? gone.pins : []) if (isCol(p[0]) && isRow(p[1])) this.posPins.set(spot(p[0], p[1]), p[2]);
  };

  // Whether rows r0..r1 can trade places whole through the line map (a
  // sort of columns c0..c1): nothing in them outside those columns, and no
  // formula, ghost, spilled block, pin or mark, whose texts or places would
  // have to follow.
  L.rowsMovable = function (r0, r1, c0, c1) {
    const inRows = (s) => { const r = Math.floor(s / ROW_SPAN); return r >= r0 && r <= r1; };
    for (const s of this.legacy) if (inRows(s)) return false;
    for (const s of this.posPins.keys()) if (inRows(s)) return false;
    for (const k of this.forced) { const p = parseKey(k); if (p && p.r >= r0 && p.r <= r1) return false; }
    for (const rect of this.spills.values()) if (rect.r2 >= r0 && rect.r1 <= r1) return false;
    const t = this.t, kk = t.kk, kind = t.kind, obj = t.obj, pmap = t.pmap;
    for (let i = 0; i < t.cap; i++) {
      const x = kk[i];
      if (x === 0) continue;
      const k = kind[i];
      if (k === K_GONE) continue;
      const p = Math.floor((x - 1) / ROW_SPAN), r = pmap === null ? p : pmap[p];
      if (r < r0 || r > r1) continue;
      const c = t.col(i);
      if (c < c0 || c > c1 || k === K_GNUM || isFormulaKind(k)) return false;
      if (k === K_REC) {
        const rec = obj[i];
        if (rec.ghost || rec.pinned || rec.src.charCodeAt(0) === 61) return false;
      }
    }
    return true;
  };

  // Rows r0..r1 put in a new order: row r0 + i gets what row r0 + order[i]
  // held, its looks in columns c0..c1 with it. Only for rows rowsMovable
  // allows; the slots stay, the line map is permuted. Tells the evaluator
  // nothing.
  L.permuteRows = function (r0, r1, c0, c1, order) {
    const h = r1 - r0 + 1;
    if (!(h > 1) || order.length !== h) return;
    this.wroteAll();
    const t = this.t, rows = ROW_MAX + 1;
    if (t.lmap === null) { t.lmap = identity(rows); t.pmap = t.lmap.slice(); }
    const lmap = t.lmap, pmap = t.pmap;
    const was = lmap.slice(r0, r1 + 1);
    for (let i = 0; i < h; i++) { const p = was[order[i]]; lmap[r0 + i] = p; pmap[p] = r0 + i; }
    // Counts per row trade places with their rows.
    const rc = this.rowCount, a = rc.a;
    if (a.length > r0) {
      const counts = new Int32Array(h);
      for (let i = 0; i < h; i++) counts[i] = r0 + order[i] < a.length ? a[r0 + order[i]] : 0;
      for (let i = 0; i < h && r0 + i < a.length; i++) a[r0 + i] = counts[i];
      let j = a.length - 1;
      while (j >= 0 && a[j] === 0) j--;
      rc.max = j;
    }
    const kk = t.kk, kind = t.kind, obj = t.obj;
    for (let i = 0; i < t.cap; i++) {
      if (kk[i] === 0 || kind[i] !== K_REC) continue;
      const rec = obj[i];
      if (rec.r >= r0 && rec.r <= r1) rec.r = pmap[Math.floor((kk[i] - 1) / ROW_SPAN)];
    }
    if (this.styles.size) {
      const place = new Int32Array(h);
      for (let i = 0; i < h; i++) place[order[i]] = i;
      const styles = new Map(), sr = new LineCounts();
      for (const [k, style] of this.styles) {
        const at = k.indexOf(':');
        const c = +k.slice(0, at);
        let r = +k.slice(at + 1);
        if (c >= c0 && c <= c1 && r >= r0 && r <= r1) r = r0 + place[r - r0];
        styles.set(key(c, r), style);
        sr.add(r);
      }
      this.styles = styles;
      this.styleRows = sr;
    }
    this.changedSet = new Spots();
    this.changedC = -1;
  };

  Object.assign(SC.Cells.prototype, L);
  const SheetCellsLines = { shiftLines: L.shiftLines, putLines: L.putLines, rowsMovable: L.rowsMovable, permuteRows: L.permuteRows };
  root.SheetCellsLines = SheetCellsLines;
  if (typeof module === 'object' && module.exports) module.exports = SheetCellsLines;
})(typeof globalThis !== 'undefined' ? globalThis : this);
