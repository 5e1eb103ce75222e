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
    constructor() {
      this.cap = 1024;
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
      if (refs && refs.length > 0) {
        // made at its final length, as the list is kept
        const list = new Array(refs.length);
        for (let i = 0; i < refs.length; i++) {
          const ref = refs[i];
          const pk = moved
            ? cell(h, ref.absCol ? ref.col : ref.col + atCol, ref.absRow ? ref.row : ref.row + atRow)
            : cell(ref.sheet === undefined ? h : ref.sheet, ref.col, ref.row);
          const set = this.dependents.get(pk);
          if (set === undefined) this.dependents.set(pk, this.ids ? k : new Keys(k));
          else if (typeof set === 'number') { if (set !== k) this.dependents.set(pk, new Keys(set).add(k)); }
          else set.add(k);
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
      const refs = this.cellRefs.get(k);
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
      const held = this.cellRanges.get(k);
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

    dependentsOf(s, c, r, into) {
      const out = into || new Set();
      this._collect(this.K.cell(s, c, r), s, c, r, out, null, null);
      return out;
    }

    // The readers of one cell, less `skip`; `seen` holds the anchors whose
    // blocks are being followed, so blocks that overlap cannot loop.
    _collect(k, s, c, r, into, skip, seen) {
      const direct = this.dependents.get(k);
      if (direct !== undefined) addAll(into, direct, skip);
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
      const ids = this.ids ? new IdIndex() : new Map(); // dirty key -> its place in the dirty set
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
      for (const k of seeds) if (!ids.has(k)) join(k);
      // Cells are split into sheet, column and row only when some lookup
      // past the direct readers needs them.
      const coords = this.rangeTiles.size > 0 || this.bigRanges.size > 0 || this.spillWatch.size > 0 || this.spillRect.size > 0;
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
    stats() {
      return {
        precedents: this.dependents.size,
        distinctRanges: this.ranges.size,
        tiles: this.rangeTiles.size,
        overflowRanges: this.bigRanges.size,
      };
    }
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

  const SheetGraph = { Graph, key, parseKey, rangeKey, TILE_C, TILE_R, id, idOf, keyOf, idSheet, idCol, idRow };
  root.SheetGraph = SheetGraph;
  if (typeof module === 'object' && module.exports) module.exports = SheetGraph;
})(typeof globalThis !== 'undefined' ? globalThis : this);
