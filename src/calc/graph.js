'use strict';
// The dependency graph of a workbook: who reads which cell, in what order the
// dirty cells must be recomputed, and which of them sit on a circular
// reference. It holds no values.
//
// Ranges are indexed as ranges, never expanded into edges: identical ranges
// share one entry holding the keys that read it, and entries are filed under
// the 16 x 64 tiles they cover, so the readers of one cell are found with one
// tile lookup and a containment test per range filed there. A range touching
// more than TILE_CAP tiles sits in a short overflow list instead.
//
// A graph made with { ids: true } (the engine's) knows cells by number: the
// sheet, row and column packed into one integer (`id`), and files its tiles
// and columns by number too, so wiring and dirtying make no text. Without,
// cells are the text keys "sheet:col:row" and any other key is a text.
// Reads no other module's global.
(function (root) {
  const TILE_C = 16;
  const TILE_R = 64;
  // Most tiles one range entry is filed under; wider ranges overflow.
  const TILE_CAP = 64;

  function key(s, c, r) {
    return s + ':' + c + ':' + r;
  }

  function parseKey(k) {
    const a = k.indexOf(':');
    const b = k.indexOf(':', a + 1);
    const s = k.slice(0, a);
    return { sheet: s === 'null' ? null : Number(s), col: Number(k.slice(a + 1, b)), row: Number(k.slice(b + 1)) };
  }

  // Sheet ids are whole numbers from 0; a cell of the null sheet (a name
  // that matches no sheet) is a negative id, which no edit ever dirties.
  const ROW_SPAN = 16384; // 2^14 columns
  const SHEET_SPAN = 16384 * 1048576; // 2^34 cells a sheet
  const TILE_SPAN = 1024 * 16384; // tiles a sheet: 1024 column bands of 16384 row bands

  function id(s, c, r) {
    return typeof s === 'number' && s >= 0 ? s * SHEET_SPAN + r * ROW_SPAN + c : -1 - (r * ROW_SPAN + c);
  }
  function idSheet(n) { return n < 0 ? null : Math.floor(n / SHEET_SPAN); }
  function idCol(n) { return (n < 0 ? -1 - n : n % SHEET_SPAN) % ROW_SPAN; }
  function idRow(n) { return Math.floor((n < 0 ? -1 - n : n % SHEET_SPAN) / ROW_SPAN); }
  // The text key of an id, made only where a key leaves the engine.
  function keyOf(n) { return typeof n === 'number' ? idSheet(n) + ':' + idCol(n) + ':' + idRow(n) : n; }
  function idOf(k) {
    if (typeof k === 'number') return k;
    const p = parseKey(k);
    return id(p.sheet, p.col, p.row);
  }

  const TEXT_KEYS = {
    cell: key,
    tile: (s, bc, br) => s + ':' + bc + ':' + br,
    column: (s, c) => s + ':' + c,
    sheetOf: (k) => parseKey(k).sheet,
    at: parseKey,
  };
  const ID_KEYS = {
    cell: id,
    tile: (s, bc, br) => (typeof s === 'number' && s >= 0 ? s * TILE_SPAN + bc * 16384 + br : -1 - (bc * 16384 + br)),
    column: (s, c) => (typeof s === 'number' && s >= 0 ? s * ROW_SPAN + c : -1 - c),
    sheetOf: idSheet,
    at: (n) => ({ sheet: idSheet(n), col: idCol(n), row: idRow(n) }),
  };

  function rangeKey(rg) {
    return rg.sheet + ':' + rg.c1 + ':' + rg.r1 + ':' + rg.c2 + ':' + rg.r2;
  }


  // A rectangle of a null sheet covers nothing: the sheet test is strict
  // equality with a numeric sheet.
  function covers(rg, s, c, r) {
    return rg.sheet === s && typeof s === 'number' && c >= rg.c1 && c <= rg.c2 && r >= rg.r1 && r <= rg.r2;
  }

  const EMPTY = Object.freeze([]);

  // Gathers readers in the order listed, repeats and all, where a Set would
  // cost one allocation per cell of a dirty walk.
  class Collector {
    constructor() {
      this.list = [];
      // set by the walk by runs, which takes a foot's readers itself
      this.feet = undefined;
    }

    add(k) {
      this.list.push(k);
    }
  }

  // The keys reading one cell or holding one range: a set that keeps its
  // first key inline and makes a real Set only for a second one. Most cells
  // have one reader and most ranges one holder, and an empty Set alone costs
  // some 300 bytes. It answers size, has, add, delete and iteration as a Set.
  class Keys {
    constructor(k) {
      this.one = k;
      this.many = null;
    }

    get size() {
      return this.many !== null ? this.many.size : this.one === undefined ? 0 : 1;
    }

    has(k) {
      return this.many !== null ? this.many.has(k) : k !== undefined && this.one === k;
    }

    add(k) {
      if (this.many !== null) this.many.add(k);
      else if (this.one === undefined) this.one = k;
      else if (this.one !== k) {
        this.many = new Set();
        this.many.add(this.one);
        this.many.add(k);
        this.one = undefined;
      }
      return this;
    }

    delete(k) {
      if (this.many !== null) return this.many.delete(k);
      if (k === undefined || this.one !== k) return false;
      this.one = undefined;
      return true;
    }

    values() {
      return this[Symbol.iterator]();
    }

    keys() {
      return this[Symbol.iterator]();
    }

    forEach(visit) {
      for (const k of this) visit(k, k, this);
    }

    *[Symbol.iterator]() {
      if (this.many !== null) yield* this.many;
      else if (this.one !== undefined) yield this.one;
    }
  }

  function addAll(into, keys, skip) {
    if (typeof keys === 'number') {
      if (keys !== skip) into.add(keys);
      return;
    }
    if (keys.many === null) {
      if (keys.one !== undefined && keys.one !== skip) into.add(keys.one);
      return;
    }
    for (const k of keys.many) if (k !== skip) into.add(k);
  }

  // Cell ids to small numbers, in typed arrays: a Map keyed by ids past the
  // small-integer range would box every key it holds, and a dirty walk
  // meets a million of them.
  class IdIndex {
    // made with room for about `expect` ids, so a walk from a hundred
    // thousand seeds does not grow the table step by step
    constructor(expect) {
      let cap = 1024;
      while (expect > 0 && expect * 2 > cap) cap *= 2;
      this.cap = cap;
      this.keys = new Float64Array(this.cap);
      this.vals = new Int32Array(this.cap).fill(-1);
      this.n = 0;
    }

    slot(k) {
      const lo = k >>> 0, hi = Math.floor(k / 4294967296) | 0;
      let h = Math.imul(lo ^ Math.imul(hi, 0x9e3779b1), 0x85ebca77);
      h ^= h >>> 15;
      const mask = this.cap - 1;
      let i = h & mask;
      while (this.vals[i] !== -1 && this.keys[i] !== k) i = (i + 1) & mask;
      return i;
    }

    get(k) {
      const v = this.vals[this.slot(k)];
      return v === -1 ? undefined : v;
    }

    has(k) { return this.vals[this.slot(k)] !== -1; }

    set(k, v) {
      if ((this.n + 1) * 2 > this.cap) this.grow();
      const i = this.slot(k);
      if (this.vals[i] === -1) this.n++;
      this.keys[i] = k;
      this.vals[i] = v;
    }

    grow() {
      const keys = this.keys, vals = this.vals, cap = this.cap;
      this.cap = cap * 2;
      this.keys = new Float64Array(this.cap);
      this.vals = new Int32Array(this.cap).fill(-1);
      for (let j = 0; j < cap; j++) {
        if (vals[j] === -1) continue;
        const i = this.slot(keys[j]);
        this.keys[i] = keys[j];
        this.vals[i] = vals[j];
      }
    }
  }

  // A Map from cell ids to values kept in the order set, for the engine's
  // million parses: ids past the small-integer range would each be boxed
  // as a Map's key. Each value knows its id (`keyOf`, and is never
  // undefined); the table holds each id unboxed beside the place of its
  // value, so a lookup reads no value. Answers get, set, has, delete, size,
  // clear and iteration as a Map does.
  class IdMap {
    constructor(keyOf) {
      this.keyOf = keyOf;
      this.clear();
    }

    clear() {
      this.cap = 1024;
      this.slots = new Int32Array(this.cap); // place in vs + 1, 0 when free
      this.ids = new Float64Array(this.cap); // the id in each slot
      this.vs = []; // values in the order set, undefined where deleted
      this.size = 0;
    }

    _home(k) {
      const lo = k >>> 0, hi = Math.floor(k / 4294967296) | 0;
      let h = Math.imul(lo ^ Math.imul(hi, 0x9e3779b1), 0x85ebca77);
      h ^= h >>> 15;
      return h & (this.cap - 1);
    }

    // The slot holding k, or -(free slot + 1).
    _find(k) {
      const slots = this.slots, ids = this.ids, mask = this.cap - 1;
      let i = this._home(k);
      for (;;) {
        if (slots[i] === 0) return -(i + 1);
        if (ids[i] === k) return i;
        i = (i + 1) & mask;
      }
    }

    get(k) {
      const i = this._find(k);
      return i < 0 ? undefined : this.vs[this.slots[i] - 1];
    }

    has(k) { return this._find(k) >= 0; }

    set(k, v) {
      let i = this._find(k);
      if (i >= 0) { this.vs[this.slots[i] - 1] = v; return this; }
      if ((this.size + 1) * 2 > this.cap) {
        this._rebuild(this.cap * 2);
        i = this._find(k);
      }
      this.slots[-i - 1] = this.vs.length + 1;
      this.ids[-i - 1] = k;
      this.vs.push(v);
      this.size++;
      return this;
    }

    // Room for n entries in all, made in one step.
    reserve(n) {
      let cap = this.cap;
      while (n * 2 > cap) cap *= 2;
      if (cap !== this.cap) this._rebuild(cap);
    }

    delete(k) {
      let i = this._find(k);
      if (i < 0) return false;
      const slots = this.slots, ids = this.ids, mask = this.cap - 1;
      this.vs[slots[i] - 1] = undefined;
      slots[i] = 0;
      this.size--;
      // linear probing: the entries after the freed slot that would no
      // longer be found move back
      for (let j = (i + 1) & mask; slots[j] !== 0; j = (j + 1) & mask) {
        const h = this._home(ids[j]);
        if (i <= j ? i < h && h <= j : i < h || h <= j) continue;
        slots[i] = slots[j];
        ids[i] = ids[j];
        slots[j] = 0;
        i = j;
      }
      // the list is closed up once it is mostly holes
      if (this.vs.length > 64 && this.size * 2 < this.vs.length) this._rebuild(this.cap);
      return true;
    }

    // Finds every value again after their ids moved (their cells did):
    // each id worked out once, the probes comparing ids kept by slot.
    // The table and the list are reused, the list closed up in place: a
    // move of a hundred thousand formulas leaves nothing to collect.
    rekey() {
      const vs = this.vs, mask = this.cap - 1, slots = this.slots, ids = this.ids;
      slots.fill(0);
      let n = 0;
      for (let j = 0; j < vs.length; j++) {
        const v = vs[j];
        if (v === undefined) continue;
        const k = this.keyOf(v);
        let i = this._home(k);
        while (slots[i] !== 0 && ids[i] !== k) i = (i + 1) & mask;
        ids[i] = k;
        vs[n] = v;
        slots[i] = ++n;
      }
      vs.length = n;
    }

    // A table of `cap` slots, the list closed up: each value's new place
    // is counted first, so no id is asked of a value.
    _rebuild(cap) {
      if (cap === this.cap) {
        // Closing up the list moves no id: the slots are renumbered in
        // place, and nothing is made but the list of new places.
        const vs = this.vs, slots = this.slots;
        const place = new Int32Array(vs.length);
        let n = 0;
        for (let j = 0; j < vs.length; j++) {
          if (vs[j] === undefined) continue;
          vs[n] = vs[j];
          place[j] = ++n;
        }
        vs.length = n;
        for (let i = 0; i < cap; i++) { const x = slots[i]; if (x !== 0) slots[i] = place[x - 1]; }
        return;
      }
      const old = this.vs, oldSlots = this.slots, oldIds = this.ids, oldCap = this.cap;
      const place = new Int32Array(old.length);
      const vs = [];
      for (let j = 0; j < old.length; j++) {
        if (old[j] === undefined) continue;
        vs.push(old[j]);
        place[j] = vs.length;
      }
      this.cap = cap;
      this.slots = new Int32Array(cap);
      this.ids = new Float64Array(cap);
      this.vs = vs;
      const slots = this.slots, ids = this.ids, mask = cap - 1;
      for (let s = 0; s < oldCap; s++) {
        const x = oldSlots[s];
        if (x === 0) continue;
        const k = oldIds[s];
        let i = this._home(k);
        while (slots[i] !== 0) i = (i + 1) & mask;
        slots[i] = place[x - 1];
        ids[i] = k;
      }
    }

    *entries() {
      const vs = this.vs;
      for (let i = 0; i < vs.length; i++) if (vs[i] !== undefined) yield [this.keyOf(vs[i]), vs[i]];
    }

    // Visits each value held, in the order set.
    eachValue(visit) {
      const vs = this.vs;
      for (let i = 0; i < vs.length; i++) if (vs[i] !== undefined) visit(vs[i]);
    }

    // The values held now, in the order set, as a list of their own.
    valueList() { return this.vs.filter((v) => v !== undefined); }

    *keys() { for (const e of this.entries()) yield e[0]; }
    *values() { for (const e of this.entries()) yield e[1]; }
    [Symbol.iterator]() { return this.entries(); }
    forEach(visit) { for (const [k, v] of this.entries()) visit(v, k, this); }
  }

  // Up to this many keys a list is searched; past it a Set is made, so a
  // formula holding thousands of ranges is not wired in quadratic time.
  const FEW = 16;

  // The keys of `list` (which may be missing) less those of `other`.
  function without(list, other) {
    if (other === undefined) return list;
    if (other.length > FEW) {
      const set = new Set(other);
      return list.filter((x) => !set.has(x));
    }
    return list.filter((x) => !other.includes(x));
  }

  class Graph {
    constructor(opts) {
      this.ids = !!(opts && opts.ids);
      this.K = this.ids ? ID_KEYS : TEXT_KEYS;
      // precedent cell key -> Keys of its readers; in the engine's graph a
      // lone reader is kept as its number, which most precedents have
      this.dependents = new Map();
      this.ranges = new Map(); // range key -> {rg, cells, tiles, big}
      this.rangeTiles = new Map(); // tile key -> Set of range keys
      this.bigRanges = new Map(); // range key -> entry, ranges over TILE_CAP tiles
      this.cellRefs = new Map(); // dependent key -> precedent cell keys, repeats kept (one id alone)
      this.cellRanges = new Map(); // dependent key -> range keys of its formula, each once
      this.spillRect = new Map(); // anchor key -> rectangle its result fills
      this.spillWatch = new Map(); // anchor key -> rectangle that must stay clear
      this.dynHeld = new Map(); // cell key -> range keys its OFFSET and INDIRECT reads hold
      this.dynRects = new Map(); // cell key -> those reads as rectangles
      this._bigCols = new Map(); // "sheet:col" -> Set of overflow range keys over that column
      this._bigWide = new Set(); // overflow range keys over more than TILE_CAP columns
      // Spill watches filed by tile like ranges, so a lookup does not scan
      // every watch of the workbook.
      this._watchTiles = new Map(); // tile key -> Set of anchor keys
      this._bigWatches = new Set(); // anchors watching more than TILE_CAP tiles
      // Grows on every change to what reads what, so an order worked out
      // before can be known still good.
      this.version = 0;
      // Runs: formulas of one shape down one column (a fill, a paste, a
      // shared formula), kept as one entry in the engine's graph instead of
      // an entry per cell and per precedent. Each reference of the shape
      // is a foot: the rectangle the run reads through it, filed by tile
      // like a range, whose reader of one cell is the member in line.
      this._runs = new Map(); // column number -> runs of that column, by first row
      this._unfiled = []; // runs whose feet are to be filed again
      this._feetTiles = new Map(); // tile key -> feet filed there
      this._feetCols = new Map(); // column number -> feet too tall to tile
      this._feet = 0; // feet filed
      this.members = 0; // cells held by runs
    }

    // With a cell (atCol, atRow), refs and ranges are a formula shape's:
    // their relative parts are offsets from that cell (a ref says which of
    // its parts are absolute; a range is relative throughout).
    setPrecedents(k, refs, ranges, home, atCol, atRow) {
      this.clear(k);
      this.version++;
      const h = home === undefined ? this.K.sheetOf(k) : home;
      const cell = this.K.cell;
      const moved = atCol !== undefined;
      // A shape of references alone (the list shared by every formula of
      // the shape) joins or starts a run.
      if (moved && this.ids && refs && refs.length > 0 && (!ranges || ranges.length === 0) &&
          typeof h === 'number' && h >= 0 && this._joinRun(h, atCol, atRow, refs)) return;
      if (refs && refs.length > 0) {
        // made at its final length, as the list is kept
        const list = new Array(refs.length);
        for (let i = 0; i < refs.length; i++) {
          const ref = refs[i];
          const pk = moved
            ? cell(h, ref.absCol ? ref.col : ref.col + atCol, ref.absRow ? ref.row : ref.row + atRow)
            : cell(ref.sheet === undefined ? h : ref.sheet, ref.col, ref.row);
          this._read(pk, k);
          list[i] = pk;
        }
        // the engine's graph keeps a lone precedent as its number, no list
        this.cellRefs.set(k, this.ids && list.length === 1 ? list[0] : list);
      }
      if (ranges && ranges.length > 0) {
        const held = [];
        const seen = ranges.length > FEW ? new Set() : null;
        for (let i = 0; i < ranges.length; i++) {
          const g = ranges[i];
          const rg = moved
            ? { sheet: h, c1: g.c1 + atCol, r1: g.r1 + atRow, c2: g.c2 + atCol, r2: g.r2 + atRow }
            : { sheet: g.sheet === undefined ? h : g.sheet, c1: g.c1, r1: g.r1, c2: g.c2, r2: g.r2 };
          const rk = rangeKey(rg);
          if (seen !== null) {
            if (seen.has(rk)) continue;
            seen.add(rk);
          } else if (held.length > 0 && held.includes(rk)) continue;
          const entry = this.ranges.get(rk);
          if (entry !== undefined) entry.cells.add(k);
          else this._file(rk, rg, k);
          held.push(rk);
        }
        this.cellRanges.set(k, held.length === 1 ? [held[0]] : held.slice());
      }
    }

    clear(k) {
      // an empty map is not asked: asking boxes an id past the small integers
      if (this._runs.size !== 0 && typeof k === 'number' && k >= 0 && (this.cellRefs.size === 0 || !this.cellRefs.has(k))) this._leaveRun(k);
      const refs = this.cellRefs.size !== 0 ? this.cellRefs.get(k) : undefined;
      if (refs !== undefined) {
        this.version++;
        if (typeof refs === 'number') {
          this._drop(refs, k);
        } else {
          for (const pk of refs) {
            this._drop(pk, k);
          }
        }
        this.cellRefs.delete(k);
      }
      const held = this.cellRanges.size !== 0 ? this.cellRanges.get(k) : undefined;
      if (held !== undefined) {
        this.version++;
        // a range the dynamic reads also hold stays held
        for (const rk of without(held, this.dynHeld.get(k))) this.releaseRange(rk, k);
        this.cellRanges.delete(k);
      }
    }

    // Key k no longer reads precedent pk.
    _drop(pk, k) {
      const set = this.dependents.get(pk);
      if (set === undefined) return;
      if (typeof set === 'number') { if (set === k) this.dependents.delete(pk); }
      else if (set.delete(k) && set.size === 0) this.dependents.delete(pk);
    }

    // Each key of ks, which reads single cells only, reads move(pk) for
    // each precedent pk now: the cells it read moved, its formula did not
    // change otherwise. `move` must keep distinct cells distinct. Every old
    // precedent is let go before any new one is read, so a cell one key
    // leaves and another takes keeps a single reader rather than a set
    // made for the moment both share it. Returns a flag for each key, 0
    // (nothing changed) where it reads a range or is not filed.
    moveRefs(ks, move) {
      const done = new Uint8Array(ks.length), to = new Array(ks.length);
      for (let j = 0; j < ks.length; j++) {
        const k = ks[j];
        if (this.cellRanges.size !== 0 && this.cellRanges.has(k)) continue;
        const refs = this.cellRefs.size !== 0 ? this.cellRefs.get(k) : undefined;
        if (refs === undefined) continue;
        done[j] = 1;
        if (typeof refs === 'number') {
          const m = move(refs);
          if (m !== refs) this._drop(refs, k);
          to[j] = m;
          continue;
        }
        const ms = new Array(refs.length);
        for (let i = 0; i < refs.length; i++) { ms[i] = move(refs[i]); if (ms[i] !== refs[i]) this._drop(refs[i], k); }
        to[j] = ms;
      }
      for (let j = 0; j < ks.length; j++) {
        if (done[j] === 0) continue;
        const k = ks[j], refs = this.cellRefs.get(k), m = to[j];
        this.version++;
        if (typeof refs === 'number') {
          if (m !== refs) { this._read(m, k); this.cellRefs.set(k, m); }
          continue;
        }
        // a repeat is one reader of its cell
        for (let i = 0; i < refs.length; i++) { if (m[i] !== refs[i]) this._read(m[i], k); refs[i] = m[i]; }
      }
      return done;
    }

    // Key k reads precedent pk.
    _read(pk, k) {
      const set = this.dependents.get(pk);
      if (set === undefined) this.dependents.set(pk, this.ids ? k : new Keys(k));
      else if (typeof set === 'number') { if (set !== k) this.dependents.set(pk, new Keys(set).add(k)); }
      else set.add(k);
    }

    claimRange(rg, k) {
      this.version++;
      const rk = rangeKey(rg);
      const entry = this.ranges.get(rk);
      if (entry !== undefined) entry.cells.add(k);
      else this._file(rk, { sheet: rg.sheet, c1: rg.c1, r1: rg.r1, c2: rg.c2, r2: rg.r2 }, k);
      return rk;
    }

    // A new entry for a rectangle the graph may keep as it is. Arrays are
    // made at their final length: a million entries would otherwise each
    // carry the spare room a growing array keeps.
    _file(rk, rg, k) {
      const entry = { rg, cells: new Keys(k), tiles: EMPTY, big: false };
      this.ranges.set(rk, entry);
      const bc1 = Math.floor(rg.c1 / TILE_C);
      const bc2 = Math.floor(rg.c2 / TILE_C);
      const br1 = Math.floor(rg.r1 / TILE_R);
      const br2 = Math.floor(rg.r2 / TILE_R);
      const count = (bc2 - bc1 + 1) * (br2 - br1 + 1);
      if (count > TILE_CAP) {
        entry.big = true;
        this.bigRanges.set(rk, entry);
        this._bigIndex(rk, rg, true);
        return;
      }
      const tiles = new Array(count);
      let n = 0;
      for (let bc = bc1; bc <= bc2; bc++) {
        for (let br = br1; br <= br2; br++) {
          const tk = this.K.tile(rg.sheet, bc, br);
          let set = this.rangeTiles.get(tk);
          if (set === undefined) {
            set = new Set();
            // the tile's own copy of its key, shared by every entry filed there
            set.tile = tk;
            this.rangeTiles.set(tk, set);
          }
          set.add(rk);
          tiles[n++] = set.tile;
        }
      }
      entry.tiles = tiles;
    }

    // Overflow entries are also filed by column when they span at most
    // TILE_CAP columns, so a lookup scans only the long ranges over its own
    // column: a column of running totals (A1:A1, A1:A2, ... A1:A100000)
    // would otherwise make every lookup elsewhere scan all of them.
    _bigIndex(rk, rg, add) {
      if (rg.c2 - rg.c1 + 1 > TILE_CAP) {
        if (add) this._bigWide.add(rk);
        else this._bigWide.delete(rk);
        return;
      }
      for (let c = rg.c1; c <= rg.c2; c++) {
        const ck = this.K.column(rg.sheet, c);
        let set = this._bigCols.get(ck);
        if (add) {
          if (set === undefined) {
            set = new Set();
            this._bigCols.set(ck, set);
          }
          set.add(rk);
        } else if (set !== undefined && set.delete(rk) && set.size === 0) this._bigCols.delete(ck);
      }
    }

    releaseRange(rk, k) {
      const entry = this.ranges.get(rk);
      if (entry === undefined) return;
      this.version++;
      entry.cells.delete(k);
      if (entry.cells.size > 0) return;
      this.ranges.delete(rk);
      if (entry.big) {
        this.bigRanges.delete(rk);
        this._bigIndex(rk, entry.rg, false);
        return;
      }
      for (const tk of entry.tiles) {
        const set = this.rangeTiles.get(tk);
        if (set !== undefined && set.delete(rk) && set.size === 0) this.rangeTiles.delete(tk);
      }
    }

    setDynamic(k, rects) {
      this.clearDynamic(k);
      if (!rects || rects.length === 0) return;
      this.dynRects.set(k, rects);
      let home;
      const held = [];
      const seen = new Set();
      for (const rect of rects) {
        let s = rect.sheet;
        if (s === undefined) s = home === undefined ? (home = this.K.sheetOf(k)) : home;
        const rg = { sheet: s, c1: rect.c1, r1: rect.r1, c2: rect.c2, r2: rect.r2 };
        const rk = rangeKey(rg);
        if (seen.has(rk)) continue;
        seen.add(rk);
        this.claimRange(rg, k);
        held.push(rk);
      }
      this.dynHeld.set(k, held);
    }

    clearDynamic(k) {
      if (this.dynHeld.size === 0 && this.dynRects.size === 0) return;
      const held = this.dynHeld.get(k);
      if (held !== undefined) {
        this.version++;
        for (const rk of without(held, this.cellRanges.get(k))) this.releaseRange(rk, k);
        this.dynHeld.delete(k);
      }
      this.dynRects.delete(k);
    }

    setSpill(anchor, rect) {
      const rg = this.withSheet(anchor, rect);
      this.spillRect.set(anchor, rg);
      this.version++;
      this._watch(anchor, rg);
    }

    watchSpill(anchor, rect) {
      if (this.spillRect.delete(anchor)) this.version++;
      if (rect) this._watch(anchor, this.withSheet(anchor, rect));
      else this._unwatch(anchor);
    }

    dropSpill(anchor) {
      if (this.spillRect.delete(anchor)) this.version++;
      this._unwatch(anchor);
    }

    _watch(anchor, rg) {
      this._unwatch(anchor);
      this.version++;
      this.spillWatch.set(anchor, rg);
      const tiles = this.tilesOf(rg);
      if (tiles === null) {
        this._bigWatches.add(anchor);
        return;
      }
      for (const tk of tiles) {
        let set = this._watchTiles.get(tk);
        if (set === undefined) {
          set = new Set();
          this._watchTiles.set(tk, set);
        }
        set.add(anchor);
      }
    }

    _unwatch(anchor) {
      const rg = this.spillWatch.get(anchor);
      if (rg === undefined) return;
      this.version++;
      this.spillWatch.delete(anchor);
      if (this._bigWatches.delete(anchor)) return;
      for (const tk of this.tilesOf(rg)) {
        const set = this._watchTiles.get(tk);
        if (set !== undefined && set.delete(anchor) && set.size === 0) this._watchTiles.delete(tk);
      }
    }

    // ---- runs

    // The place in `list` (a column's runs) of the run holding row r, or -1.
    _runIndex(list, r) {
      let lo = 0, hi = list.length - 1;
      while (lo <= hi) {
        const mid = (lo + hi) >> 1, run = list[mid];
        if (r < run.r1) hi = mid - 1;
        else if (r > run.r2) lo = mid + 1;
        else return mid;
      }
      return -1;
    }

    // The run of shape `refs` a formula at (s, c, r) joins, grown or new;
    // false when it is better wired alone.
    _joinRun(s, c, r, refs) {
      const ck = s * ROW_SPAN + c;
      let list = this._runs.get(ck);
      if (list === undefined) {
        list = [];
        this._runs.set(ck, list);
      }
      // the place of the first run starting past r
      let at = list.length;
      if (at > 0 && list[at - 1].r1 > r) {
        let lo = 0, hi = at;
        while (lo < hi) { const mid = (lo + hi) >> 1; if (list[mid].r1 > r) hi = mid; else lo = mid + 1; }
        at = lo;
      }
      const before = at > 0 ? list[at - 1] : null, after = at < list.length ? list[at] : null;
      this.members++;
      if (before !== null && before.r2 === r - 1 && before.refs === refs) {
        before.r2 = r;
        if (after !== null && after.r1 === r + 1 && after.refs === refs) {
          before.r2 = after.r2;
          list.splice(at, 1);
          after.dead = true;
          this._refile(after);
        }
        this._refile(before);
        return true;
      }
      if (after !== null && after.r1 === r + 1 && after.refs === refs) {
        after.r1 = r;
        this._refile(after);
        return true;
      }
      // Runs are put in their place in the list; a long list written out of
      // order would make that quadratic, so such a formula is wired alone.
      if (at < list.length && list.length > 64) { this.members--; return false; }
      const run = new Run(s, c, r, r, refs);
      list.splice(at, 0, run);
      this._refile(run);
      return true;
    }

    _leaveRun(k) {
      const s = idSheet(k), c = idCol(k), r = idRow(k);
      const ck = s * ROW_SPAN + c;
      const list = this._runs.get(ck);
      if (list === undefined) return;
      const i = this._runIndex(list, r);
      if (i < 0) return;
      const run = list[i];
      this.members--;
      if (run.r1 === run.r2) {
        list.splice(i, 1);
        if (list.length === 0) this._runs.delete(ck);
        run.dead = true;
      } else if (r === run.r1) run.r1++;
      else if (r === run.r2) run.r2--;
      else {
        // an edit inside a run splits it
        const rest = new Run(s, c, r + 1, run.r2, run.refs);
        run.r2 = r - 1;
        list.splice(i + 1, 0, rest);
        this._refile(rest);
      }
      this._refile(run);
    }

    _refile(run) {
      this.version++;
      if (!run.queued) {
        run.queued = true;
        this._unfiled.push(run);
      }
    }

    // Files the feet of the runs changed since they were last filed. Every
    // lookup of readers starts here, so a run grown a cell at a time (a
    // load, a fill) is filed once.
    _settle() {
      const list = this._unfiled;
      if (list.length === 0) return;
      this._unfiled = [];
      for (const run of list) {
        run.queued = false;
        for (const f of run.feet) this._unfile(f);
        run.feet = EMPTY;
        if (run.dead) continue;
        const feet = new Array(run.refs.length);
        for (let i = 0; i < feet.length; i++) feet[i] = this._fileFoot(run, run.refs[i]);
        run.feet = feet;
      }
    }

    _fileFoot(run, ref) {
      const s = run.sheet;
      const cc = ref.absCol ? ref.col : run.col + ref.col;
      const r1 = ref.absRow ? ref.row : run.r1 + ref.row, r2 = ref.absRow ? ref.row : run.r2 + ref.row;
      const f = { run, dr: ref.row, absRow: !!ref.absRow, rg: { sheet: s, c1: cc, r1, c2: cc, r2 }, at: null };
      this._feet++;
      const bc = Math.floor(cc / TILE_C), br1 = Math.floor(r1 / TILE_R), br2 = Math.floor(r2 / TILE_R);
      if (br2 - br1 + 1 > TILE_CAP) {
        const ck = s * ROW_SPAN + cc;
        let l = this._feetCols.get(ck);
        if (l === undefined) { l = []; this._feetCols.set(ck, l); }
        l.push(f);
        return f;
      }
      const at = new Array(br2 - br1 + 1);
      for (let br = br1; br <= br2; br++) {
        const tk = this.K.tile(s, bc, br);
        let l = this._feetTiles.get(tk);
        if (l === undefined) { l = []; this._feetTiles.set(tk, l); }
        l.push(f);
        at[br - br1] = tk;
      }
      f.at = at;
      return f;
    }

    _unfile(f) {
      this._feet--;
      const drop = (map, key) => {
        const l = map.get(key);
        if (l === undefined) return;
        const i = l.lastIndexOf(f);
        if (i >= 0) { l[i] = l[l.length - 1]; l.pop(); }
        if (l.length === 0) map.delete(key);
      };
      if (f.at === null) drop(this._feetCols, f.rg.sheet * ROW_SPAN + f.rg.c1);
      else for (const tk of f.at) drop(this._feetTiles, tk);
    }

    // The members of a foot's run reading cell (s, c, r), less `skip`.
    _footReaders(f, s, c, r, into, skip) {
      const g = f.rg;
      if (g.sheet !== s || c !== g.c1 || r < g.r1 || r > g.r2) return;
      if (into.feet !== undefined) { into.feet(f, r); return; }
      const run = f.run, base = s * SHEET_SPAN + run.col;
      if (f.absRow) {
        for (let rr = run.r1; rr <= run.r2; rr++) { const k = base + rr * ROW_SPAN; if (k !== skip) into.add(k); }
        return;
      }
      const k = base + (r - f.dr) * ROW_SPAN;
      if (k !== skip) into.add(k);
    }

    // The members of runs reading some cell of rectangle rg on sheet s.
    _runReadersOfRect(s, rg, out) {
      for (const list of this._runs.values()) {
        for (const run of list) {
          if (run.sheet !== s) continue;
          const base = s * SHEET_SPAN + run.col;
          for (const ref of run.refs) {
            const cc = ref.absCol ? ref.col : run.col + ref.col;
            if (cc < rg.c1 || cc > rg.c2) continue;
            let a = run.r1, b = run.r2;
            if (ref.absRow) { if (ref.row < rg.r1 || ref.row > rg.r2) continue; } else {
              a = Math.max(a, rg.r1 - ref.row);
              b = Math.min(b, rg.r2 - ref.row);
            }
            for (let rr = a; rr <= b; rr++) out.push(base + rr * ROW_SPAN);
          }
        }
      }
    }

    // Rows inserted (n > 0) before row `at` of sheet s, or -n rows deleted
    // from `at` on: the runs below move by n, one crossing `at` splits, and
    // their feet are filed again at the next lookup. Every member must move
    // with its shape unchanged; the others (the deleted ones among them)
    // have left their runs first.
    shiftRuns(s, at, n) {
      this.version++;
      for (const [ck, list] of this._runs) {
        if (Math.floor(ck / ROW_SPAN) !== s) continue;
        let i = list.length;
        while (i > 0 && list[i - 1].r2 >= at) i--;
        if (i === list.length) continue;
        const out = list.slice(0, i);
        for (; i < list.length; i++) {
          const run = list[i];
          if (run.r1 < at) {
            const rest = new Run(s, run.col, at + n, run.r2 + n, run.refs);
            run.r2 = at - 1;
            this._refile(run);
            this._refile(rest);
            out.push(run, rest);
            continue;
          }
          run.r1 += n;
          run.r2 += n;
          this._refile(run);
          // a delete may bring two runs of one shape together
          const last = out.length > 0 ? out[out.length - 1] : null;
          if (last !== null && last.r2 + 1 === run.r1 && last.refs === run.refs) {
            last.r2 = run.r2;
            run.dead = true;
            this._refile(last);
            continue;
          }
          out.push(run);
        }
        this._runs.set(ck, out);
      }
    }

    // Columns inserted (n > 0) before column `at` of sheet s, or -n
    // columns deleted from `at` on: the runs right of them move by n, and
    // their feet are filed again at the next lookup. As for rows, every
    // member must move with its shape unchanged and the others (those of
    // the deleted columns among them) have left their runs first.
    shiftRunCols(s, at, n) {
      this.version++;
      const moved = [];
      for (const [ck, list] of this._runs) {
        if (Math.floor(ck / ROW_SPAN) !== s) continue;
        if (list.length === 0 || list[0].col < at) continue;
        moved.push(ck, list);
      }
      for (let j = 0; j < moved.length; j += 2) this._runs.delete(moved[j]);
      for (let j = 0; j < moved.length; j += 2) {
        const list = moved[j + 1], col = list[0].col + n;
        for (const run of list) {
          run.col = col;
          this._refile(run);
        }
        this._runs.set(s * ROW_SPAN + col, list);
      }
    }

    // A whole run whose members all took one new shape (a delete took the
    // same reference from each): it reads through `refs` now. With no
    // reference left it stays a run reading nothing, so its members are
    // still walked and worked out as one.
    reshapeRun(run, refs) {
      if (run.dead) return;
      run.refs = refs;
      this._refile(run);
    }

    // What cell k's formula reads directly: an id, a list of ids, or
    // undefined.
    refsOf(k) {
      const own = this.cellRefs.get(k);
      if (own !== undefined) return own;
      const run = this.runOf(k);
      if (run === null) return undefined;
      const s = run.sheet, c = run.col, r = idRow(k), refs = run.refs;
      const at = (ref) => s * SHEET_SPAN + (ref.absRow ? ref.row : r + ref.row) * ROW_SPAN + (ref.absCol ? ref.col : c + ref.col);
      if (refs.length === 1) return at(refs[0]);
      const out = new Array(refs.length);
      for (let j = 0; j < refs.length; j++) out[j] = at(refs[j]);
      return out;
    }

    // The run holding cell (c, r) of sheet s, or null: runOf without
    // taking an id apart.
    runAt(s, c, r) {
      if (this._runs.size === 0) return null;
      const list = this._runs.get(s * ROW_SPAN + c);
      if (list === undefined) return null;
      const i = this._runIndex(list, r);
      return i < 0 ? null : list[i];
    }

    // The run holding cell k, or null.
    runOf(k) {
      if (this._runs.size === 0 || typeof k !== 'number' || k < 0) return null;
      const list = this._runs.get(idSheet(k) * ROW_SPAN + idCol(k));
      if (list === undefined) return null;
      const i = this._runIndex(list, idRow(k));
      return i < 0 ? null : list[i];
    }

    dependentsOf(s, c, r, into) {
      this._settle();
      const out = into || new Set();
      this._collect(this.K.cell(s, c, r), s, c, r, out, null, null);
      return out;
    }

    // The readers of one cell, less `skip`; `seen` holds the anchors whose
    // blocks are being followed, so blocks that overlap cannot loop.
    _collect(k, s, c, r, into, skip, seen) {
      const direct = this.dependents.get(k);
      if (direct !== undefined) addAll(into, direct, skip);
      // a run's members read their cells directly too
      if (this._feet !== 0 && typeof s === 'number' && s >= 0) {
        const tile = this._feetTiles.get(this.K.tile(s, Math.floor(c / TILE_C), Math.floor(r / TILE_R)));
        if (tile !== undefined) for (let i = 0; i < tile.length; i++) this._footReaders(tile[i], s, c, r, into, skip);
        const col = this._feetCols.get(s * ROW_SPAN + c);
        if (col !== undefined) for (let i = 0; i < col.length; i++) this._footReaders(col[i], s, c, r, into, skip);
      }
      if (this.rangeTiles.size > 0) {
        const tile = this.rangeTiles.get(this.K.tile(s, Math.floor(c / TILE_C), Math.floor(r / TILE_R)));
        if (tile !== undefined) {
          for (const rk of tile) {
            const entry = this.ranges.get(rk);
            if (covers(entry.rg, s, c, r)) addAll(into, entry.cells, skip);
          }
        }
      }
      if (this.bigRanges.size > 0) {
        const col = this._bigCols.get(this.K.column(s, c));
        if (col !== undefined) {
          for (const rk of col) {
            const entry = this.ranges.get(rk);
            if (covers(entry.rg, s, c, r)) addAll(into, entry.cells, skip);
          }
        }
        for (const rk of this._bigWide) {
          const entry = this.ranges.get(rk);
          if (covers(entry.rg, s, c, r)) addAll(into, entry.cells, skip);
        }
      }
      if (this.spillWatch.size > 0) {
        const tile = this._watchTiles.get(this.K.tile(s, Math.floor(c / TILE_C), Math.floor(r / TILE_R)));
        if (tile !== undefined) {
          for (const anchor of tile) {
            if (anchor !== k && anchor !== skip && covers(this.spillWatch.get(anchor), s, c, r)) into.add(anchor);
          }
        }
        for (const anchor of this._bigWatches) {
          if (anchor !== k && anchor !== skip && covers(this.spillWatch.get(anchor), s, c, r)) into.add(anchor);
        }
      }
      if (this.spillRect.size > 0) {
        const block = this.spillRect.get(k);
        if (block !== undefined && (block.c2 > block.c1 || block.r2 > block.r1)) {
          const followed = seen || new Set();
          if (followed.has(k)) return;
          followed.add(k);
          for (let rr = block.r1; rr <= block.r2; rr++) {
            for (let cc = block.c1; cc <= block.c2; cc++) {
              if (cc === c && rr === r) continue;
              this._collect(this.K.cell(s, cc, rr), s, cc, rr, into, k, followed);
            }
          }
        }
      }
    }

    // The readers of every cell of a rectangle on sheet s, pushed onto
    // `into` (repeats allowed): direct readers, range holders and the spill
    // anchors whose block the rectangle lies in. Each index is walked by
    // whichever is smaller, the rectangle or the index, so a block of a
    // million plain values costs no key per cell.
    readersOfRect(s, rg, into) {
      const out = into || [];
      if (this._runs.size !== 0) this._runReadersOfRect(s, rg, out);
      const push = (keys) => {
        if (typeof keys === 'number') out.push(keys);
        else if (keys.many === null) { if (keys.one !== undefined) out.push(keys.one); } else for (const k of keys.many) out.push(k);
      };
      const area = (rg.c2 - rg.c1 + 1) * (rg.r2 - rg.r1 + 1);
      if (this.dependents.size > 0) {
        if (area <= this.dependents.size) {
          for (let r = rg.r1; r <= rg.r2; r++) {
            for (let c = rg.c1; c <= rg.c2; c++) {
              const set = this.dependents.get(this.K.cell(s, c, r));
              if (set !== undefined) push(set);
            }
          }
        } else if (this.ids) {
          for (const [pk, set] of this.dependents) {
            if (pk < 0 || idSheet(pk) !== s) continue;
            const c = idCol(pk), r = idRow(pk);
            if (c >= rg.c1 && c <= rg.c2 && r >= rg.r1 && r <= rg.r2) push(set);
          }
        } else {
          // The digits are read in place: slicing each key would make two
          // strings per precedent of the workbook.
          const prefix = s + ':', from = prefix.length;
          for (const [pk, set] of this.dependents) {
            if (!pk.startsWith(prefix)) continue;
            const end = pk.length;
            let j = from, c = 0, r = 0, ch;
            while (j < end && (ch = pk.charCodeAt(j++)) !== 58) c = c * 10 + ch - 48;
            if (c < rg.c1 || c > rg.c2) continue;
            while (j < end) r = r * 10 + pk.charCodeAt(j++) - 48;
            if (r >= rg.r1 && r <= rg.r2) push(set);
          }
        }
      }
      const meets = (g) => g.sheet === s && g.c1 <= rg.c2 && g.c2 >= rg.c1 && g.r1 <= rg.r2 && g.r2 >= rg.r1;
      for (const entry of this.ranges.values()) if (meets(entry.rg)) push(entry.cells);
      for (const [anchor, g] of this.spillWatch) if (meets(g)) out.push(anchor);
      return out;
    }

    dirtyFrom(seeds) {
      this._settle();
      const ids = this.ids ? new IdIndex(seeds.length) : new Map(); // dirty key -> its place in the dirty set
      const keys = [];
      const stack = [];
      // Targets of each dirty key, distinct and in the order first listed,
      // in one flat list: node i's are edges[first[i]] onwards, count[i] of
      // them. lastFrom[id] is the source that last listed id, which makes
      // the deduplication one array read per edge.
      const first = [], count = [], lastFrom = [];
      const edges = [];
      const join = (k) => {
        const id = keys.length;
        ids.set(k, id);
        keys.push(k);
        stack.push(id);
        first.push(0);
        count.push(0);
        lastFrom.push(-1);
        return id;
      };
      for (let q = 0; q < seeds.length; q++) if (!ids.has(seeds[q])) join(seeds[q]);
      // Cells are split into sheet, column and row only when some lookup
      // past the direct readers needs them.
      const coords = this.rangeTiles.size > 0 || this.bigRanges.size > 0 || this.spillWatch.size > 0 || this.spillRect.size > 0 || this._feet !== 0;
      const found = coords ? new Collector() : null;
      const link = (from, rd) => {
        let id = ids.get(rd);
        if (id === undefined) id = join(rd);
        else if (lastFrom[id] === from) return;
        lastFrom[id] = from;
        edges.push(id);
      };
      while (stack.length > 0) {
        const from = stack.pop();
        const k = keys[from];
        first[from] = edges.length;
        if (coords) {
          found.list.length = 0;
          if (this.ids) this._collect(k, idSheet(k), idCol(k), idRow(k), found, null, null);
          else {
            const p = parseKey(k);
            this._collect(k, p.sheet, p.col, p.row, found, null, null);
          }
          const readers = found.list;
          for (let i = 0; i < readers.length; i++) link(from, readers[i]);
        } else {
          const direct = this.dependents.get(k);
          if (direct === undefined) continue;
          if (typeof direct === 'number') link(from, direct);
          else if (direct.many === null) { if (direct.one !== undefined) link(from, direct.one); } else for (const rd of direct.many) link(from, rd);
        }
        count[from] = edges.length - first[from];
      }
      const n = keys.length;
      const inCount = new Int32Array(n);
      for (let j = 0; j < edges.length; j++) inCount[edges[j]]++;
      const queue = new Int32Array(n);
      let tail = 0;
      for (let i = 0; i < n; i++) if (inCount[i] === 0) queue[tail++] = i;
      const order = [];
      for (let head = 0; head < tail; head++) {
        const i = queue[head];
        order.push(keys[i]);
        for (let j = first[i], end = first[i] + count[i]; j < end; j++) if (--inCount[edges[j]] === 0) queue[tail++] = edges[j];
      }
      const cycle = new Set();
      if (order.length < n) for (let i = 0; i < n; i++) if (inCount[i] !== 0) cycle.add(keys[i]);
      return { order, cycle, size: n };
    }
    // The ordered dirty subgraph of the seeds with each run taken as one
    // node: the rows of a run made dirty are widened to one span, walked and
    // ordered once (top down when the run reads the rows above it, bottom up
    // for the rows below), so a chain or a grid filled from one formula
    // costs a few nodes, not a node per cell. The record also lists the
    // spans (`runs`: {run, lo, hi, dir, at} with `at` the place in `order`
    // of the span's first cell). Null when only a cell-by-cell walk can
    // order it: a circle between nodes, a run reading its own cell or its
    // own rows both ways.
    dirtyRuns(seeds) {
      this._settle();
      if (!this.ids || this._runs.size === 0) return null;
      const stamp = this._walks = (this._walks || 0) + 1;
      const ids = new IdIndex(seeds.length); // plain cell -> node
      const nodes = []; // node -> cell id, or its run
      const out = []; // node -> targets, repeats allowed (each counts)
      const work = []; // node, first row, last row (rows unused for a cell)
      let bail = false;
      const edge = (from, to) => {
        if (from < 0) return;
        const list = out[from];
        if (list.length === 0 || list[list.length - 1] !== to) list.push(to);
      };
      const cellNode = (k, from) => {
        // a spill anchor may be a run's member
        const run = this.spillRect.size !== 0 || this.spillWatch.size !== 0 ? this.runOf(k) : null;
        if (run !== null) { extend(run, idRow(k), idRow(k), from); return; }
        let n = ids.get(k);
        if (n === undefined) {
          n = nodes.length;
          ids.set(k, n);
          nodes.push(k);
          out.push([]);
          work.push(n, 0, 0);
        }
        edge(from, n);
      };
      const extend = (run, a, b, from) => {
        if (a < run.r1) a = run.r1;
        if (b > run.r2) b = run.r2;
        if (a > b) return;
        if (run.walk !== stamp) {
          run.walk = stamp;
          run.node = nodes.length;
          run.lo = a;
          run.hi = b;
          run.dir = 0;
          nodes.push(run);
          out.push([]);
          work.push(run.node, a, b);
        } else {
          if (a < run.lo) { work.push(run.node, a, run.lo - 1); run.lo = a; }
          if (b > run.hi) { work.push(run.node, run.hi + 1, b); run.hi = b; }
        }
        if (from !== run.node) edge(from, run.node);
      };
      // Members of foot f's run reading rows a to b of its column.
      const viaFoot = (f, a, b, from, self) => {
        const g = f.rg;
        if (a < g.r1) a = g.r1;
        if (b > g.r2) b = g.r2;
        if (a > b) return;
        const run = f.run;
        if (run === self) {
          // a run reading its own rows is ordered inside: one way only
          const dir = f.absRow || f.dr === 0 ? 0 : f.dr < 0 ? 1 : -1;
          if (dir === 0 || run.dir === -dir) { bail = true; return; }
          run.dir = dir;
          if (dir === 1) extend(run, a - f.dr, run.r2, from);
          else extend(run, run.r1, b - f.dr, from);
          return;
        }
        if (f.absRow) extend(run, run.r1, run.r2, from);
        else extend(run, a - f.dr, b - f.dr, from);
      };
      const found = new Collector();
      let from = -1;
      found.feet = (f, r) => viaFoot(f, r, r, from, null);
      // marks entries and feet met by one span's lookup; it never restarts
      let call = this._calls || 0;
      // The seeds of a run widen its span first; the span is walked once.
      const seeded = [];
      // seeds come mostly in reading order: the last run found is tried first
      let last = null, lastBase = 0;
      // by place, not by iterator: a million seeds would each make a step
      for (let q = 0; q < seeds.length; q++) {
        const k = seeds[q];
        let run = null, r = 0;
        if (last !== null) {
          const d = k - lastBase;
          if (d >= 0 && d % ROW_SPAN === 0) { r = d / ROW_SPAN; if (r >= last.r1 && r <= last.r2) run = last; }
        }
        if (run === null) {
          run = this.runOf(k);
          if (run === null) { cellNode(k, -1); continue; }
          last = run;
          lastBase = run.sheet * SHEET_SPAN + run.col;
          r = idRow(k);
        }
        if (run.walk !== stamp) {
          run.walk = stamp;
          run.node = nodes.length;
          run.lo = run.hi = r;
          run.dir = 0;
          nodes.push(run);
          out.push([]);
          seeded.push(run);
        } else if (r < run.lo) run.lo = r;
        else if (r > run.hi) run.hi = r;
      }
      for (const run of seeded) work.push(run.node, run.lo, run.hi);
      while (work.length > 0 && !bail) {
        const b = work.pop(), a = work.pop();
        from = work.pop();
        const node = nodes[from];
        if (typeof node === 'number') {
          found.list.length = 0;
          this._collect(node, idSheet(node), idCol(node), idRow(node), found, null, null);
          const list = found.list;
          for (let i = 0; i < list.length; i++) cellNode(list[i], from);
          continue;
        }
        // the readers of rows a to b of a run's column
        const s = node.sheet, c = node.col;
        call++;
        if (this.dependents.size !== 0) {
          const base = s * SHEET_SPAN + c;
          for (let r = a; r <= b; r++) {
            const set = this.dependents.get(base + r * ROW_SPAN);
            if (set === undefined) continue;
            if (typeof set === 'number') cellNode(set, from);
            else for (const rd of set) cellNode(rd, from);
          }
        }
        const bc = Math.floor(c / TILE_C), br1 = Math.floor(a / TILE_R), br2 = Math.floor(b / TILE_R);
        const meets = (g) => g.sheet === s && g.c1 <= c && g.c2 >= c && g.r1 <= b && g.r2 >= a;
        const holders = (entry) => {
          if (entry.seen === call || !meets(entry.rg)) return;
          entry.seen = call;
          for (const rd of entry.cells) cellNode(rd, from);
        };
        const foot = (f) => {
          // a tile holds the feet of sixteen columns
          if (f.seen === call || f.rg.c1 !== c || f.rg.sheet !== s) return;
          f.seen = call;
          viaFoot(f, a, b, from, node);
        };
        for (let br = br1; br <= br2 && !bail; br++) {
          const tk = this.K.tile(s, bc, br);
          if (this.rangeTiles.size !== 0) {
            const tile = this.rangeTiles.get(tk);
            if (tile !== undefined) for (const rk of tile) holders(this.ranges.get(rk));
          }
          const feet = this._feetTiles.get(tk);
          if (feet !== undefined) for (let i = 0; i < feet.length; i++) foot(feet[i]);
        }
        if (this.bigRanges.size !== 0) {
          const col = this._bigCols.get(s * ROW_SPAN + c);
          if (col !== undefined) for (const rk of col) holders(this.ranges.get(rk));
          for (const rk of this._bigWide) holders(this.ranges.get(rk));
        }
        const tall = this._feetCols.get(s * ROW_SPAN + c);
        if (tall !== undefined) for (let i = 0; i < tall.length; i++) foot(tall[i]);
        if (this.spillWatch.size !== 0) {
          // anchors whose block must stay clear, less the members themselves
          const watch = (anchor) => {
            const g = this.spillWatch.get(anchor);
            if (meets(g) && !(idSheet(anchor) === s && idCol(anchor) === c && idRow(anchor) >= a && idRow(anchor) <= b)) cellNode(anchor, from);
          };
          for (let br = br1; br <= br2; br++) {
            const tile = this._watchTiles.get(this.K.tile(s, bc, br));
            if (tile !== undefined) for (const anchor of tile) watch(anchor);
          }
          for (const anchor of this._bigWatches) watch(anchor);
        }
        if (this.spillRect.size !== 0) {
          // members that spilled: whatever reads their blocks reads them
          const base = s * SHEET_SPAN + c;
          for (let r = a; r <= b; r++) {
            const k = base + r * ROW_SPAN, block = this.spillRect.get(k);
            if (block === undefined || (block.c2 === block.c1 && block.r2 === block.r1)) continue;
            found.list.length = 0;
            const followed = new Set([k]);
            for (let rr = block.r1; rr <= block.r2; rr++) {
              for (let cc = block.c1; cc <= block.c2; cc++) {
                if (cc !== c || rr !== r) this._collect(this.K.cell(s, cc, rr), s, cc, rr, found, k, followed);
              }
            }
            const list = found.list;
            for (let i = 0; i < list.length; i++) cellNode(list[i], from);
          }
        }
      }
      this._calls = call;
      if (bail) return null;
      const n = nodes.length;
      const inCount = new Int32Array(n);
      for (let i = 0; i < n; i++) { const l = out[i]; for (let j = 0; j < l.length; j++) inCount[l[j]]++; }
      const queue = new Int32Array(n);
      let tail = 0;
      for (let i = 0; i < n; i++) if (inCount[i] === 0) queue[tail++] = i;
      const order = [], runs = [];
      for (let head = 0; head < tail; head++) {
        const i = queue[head], node = nodes[i];
        if (typeof node === 'number') order.push(node);
        else {
          runs.push({ run: node, lo: node.lo, hi: node.hi, dir: node.dir, at: order.length });
          const base = node.sheet * SHEET_SPAN + node.col;
          if (node.dir >= 0) for (let r = node.lo; r <= node.hi; r++) order.push(base + r * ROW_SPAN);
          else for (let r = node.hi; r >= node.lo; r--) order.push(base + r * ROW_SPAN);
        }
        const l = out[i];
        for (let j = 0; j < l.length; j++) if (--inCount[l[j]] === 0) queue[tail++] = l[j];
      }
      // a circle: the cell-by-cell walk finds its cells
      if (tail < n) return null;
      return { order, cycle: new Set(), size: order.length, runs };
    }

    stats() {
      return {
        precedents: this.dependents.size,
        distinctRanges: this.ranges.size,
        tiles: this.rangeTiles.size,
        overflowRanges: this.bigRanges.size,
      };
    }
  }

  // Cells sheet, col, rows r1 to r2 holding formulas of one shape, whose
  // references `refs` are the shape's (offsets where relative).
  function Run(sheet, col, r1, r2, refs) {
    this.sheet = sheet;
    this.col = col;
    this.r1 = r1;
    this.r2 = r2;
    this.refs = refs;
    this.feet = EMPTY;
    this.queued = false;
    this.dead = false;
  }

  // The tile keys a rectangle is filed under, or null when it touches more
  // than TILE_CAP tiles.
  Graph.prototype.tilesOf = function (rg) {
    const bc1 = Math.floor(rg.c1 / TILE_C);
    const bc2 = Math.floor(rg.c2 / TILE_C);
    const br1 = Math.floor(rg.r1 / TILE_R);
    const br2 = Math.floor(rg.r2 / TILE_R);
    if ((bc2 - bc1 + 1) * (br2 - br1 + 1) > TILE_CAP) return null;
    const out = [];
    for (let bc = bc1; bc <= bc2; bc++) for (let br = br1; br <= br2; br++) out.push(this.K.tile(rg.sheet, bc, br));
    return out;
  };

  // A spill rectangle carries its anchor's sheet, so the cover test can see it.
  Graph.prototype.withSheet = function (anchor, rect) {
    if (rect.sheet !== undefined) return rect;
    return { sheet: this.K.sheetOf(anchor), c1: rect.c1, r1: rect.r1, c2: rect.c2, r2: rect.r2 };
  };

  const SheetGraph = { Graph, IdIndex, IdMap, key, parseKey, rangeKey, TILE_C, TILE_R, id, idOf, keyOf, idSheet, idCol, idRow };
  root.SheetGraph = SheetGraph;
  if (typeof module === 'object' && module.exports) module.exports = SheetGraph;
})(typeof globalThis !== 'undefined' ? globalThis : this);
