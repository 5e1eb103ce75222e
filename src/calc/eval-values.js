'use strict';
// What every part of the calculation engine shares: its limits and the texts
// it gives formula cells, cell ids and the dirty record, the values of
// ranges and computed blocks (with the column cache of a running
// recalculation), and the small helpers on values and syntax trees. The
// parts of the engine (`SheetEvalNodes`, `SheetEvalCalls`, `SheetEvalSpills`,
// `SheetEvalPasses`) and `SheetEvaluate` itself read it; it holds the one
// piece of state they share, `live`: the column cache of the running
// recalculation and the probe set while a circular reference is settled.
// Reads the globals SheetFunctions, SheetValues.
(function (root) {
  const MAX_PASSES = 64; // ordering passes for OFFSET and INDIRECT
  const SPILL_CAP = 1000000; // most cells one result may fill
  const RANGE_CAP = 16384 * 1048576; // a whole sheet
  const MAX_DEPTH = 256; // LAMBDA applications in progress at once
  const FOLLOW_DEPTH = 8; // nested follow-ups for blocks that moved
  const TICK_MASK = 1023; // the clock is read on every 1024th node
  const BOOK = '*'; // scope of a workbook-level name
  const TILE_C = 16;
  const TILE_R = 64;
  const LAST_COL = 16383;
  const LAST_ROW = 1048575;

  const NEEDS_ARRAYS = 'this works on a block of cells at once, which QiroSheet cannot calculate yet';

  // The texts a formula cell can be given by the engine itself.
  const MSG = {
    cycle: 'circular reference',
    stopped: 'the recalculation was stopped because it was taking too long',
    deep: 'calls nested too deep',
    lambdaResult: 'a LAMBDA gives no result until it is called with values',
    notValue: 'a range is not a value',
    notInLine: 'the range is not in line with this cell',
    tooBigSpill: 'the result is larger than 1,000,000 cells',
    tooBigBlock: 'the result is larger than 1000000 cells',
    noSheet: 'there is no sheet of that name',
    sheetGone: 'the sheet is gone',
    spillNotRef: '# follows the cell that holds the formula',
    spillNoSheet: 'no such sheet',
    spillNoFormula: 'that cell does not hold a formula that spills',
    notSameSize: 'the blocks are not the same size',
    pctNaN: 'percent of something that is not a number',
    signNaN: 'a sign needs a number',
    arithNaN: 'arithmetic on something that is not a number',
    notFinite: 'the result is too large or not a number',
    powerZero: 'zero to the power of zero',
    div0: 'division by zero',
    letPairs: 'LET wants pairs of a name and a value, then a calculation',
    letNames: 'LET names must be words, not cell references',
    lambdaCalc: 'LAMBDA wants a calculation',
    lambdaNames: 'LAMBDA names must be words, not cell references',
    notLambda: 'that is not a LAMBDA, so it cannot be called',
    refWanted: 'a reference was wanted',
    indirectEmpty: 'INDIRECT was given no reference',
    indirectR1C1: 'that is not a reference in R1C1 style',
    indirectNone: 'that text names no cells',
    rangeSheets: 'the two ends of a range are on different sheets',
  };

  // The names whose row carries a flag, read from the function table when
  // asked: the rows themselves say how the engine calls them.
  function flagged(flag) {
    const table = () => (root.SheetFunctions && root.SheetFunctions.FUNCTIONS) || {};
    return {
      has: function (name) { const e = table()[name]; return !!(e && e[flag]); },
      [Symbol.iterator]: function () {
        const t = table();
        return Object.keys(t).filter((n) => t[n] && t[n][flag])[Symbol.iterator]();
      },
    };
  }
  const LAZY = flagged('lazy');
  const ELEMENTWISE = flagged('each');
  const DYNAMIC_CALLS = new Set(['OFFSET', 'INDIRECT']);
  const KEPT_LAMBDA_RE = /^(?:_xlfn\.)?LAMBDA\s*\(/i;

  // Raised inside an evaluation and turned into the cell's error.
  function Halt(kind) { this.kind = kind; }
  const OUT_OF_TIME = new Halt('time');

  // The typed values module, found at first use (it loads before this one in
  // the page, but this file must load on its own too).
  let values = null;
  function V() { return values || (values = root.SheetValues); }

  // Inside the engine a cell is one number: sheet, row and column packed as
  // the graph packs them (a cell of the null sheet is negative). The text
  // key "sheet:col:row" is made only where a key leaves the engine: the
  // dirty record's lists, the readers of a sheet, the origin of an error.
  const ROW_SPAN = 16384;
  const SHEET_SPAN = 16384 * 1048576;
  const TILE_SPAN = 1024 * 16384;

  function key(s, c, r) {
    return typeof s === 'number' && s >= 0 ? s * SHEET_SPAN + r * ROW_SPAN + c : -1 - (r * ROW_SPAN + c);
  }
  function idSheet(n) { return n < 0 ? null : Math.floor(n / SHEET_SPAN); }
  function idCol(n) { return (n < 0 ? -1 - n : n % SHEET_SPAN) % ROW_SPAN; }
  function idRow(n) { return Math.floor((n < 0 ? -1 - n : n % SHEET_SPAN) / ROW_SPAN); }

  function textKey(s, c, r) { return s + ':' + c + ':' + r; }

  function parseTextKey(k) {
    const a = k.indexOf(':');
    const b = k.indexOf(':', a + 1);
    const s = k.slice(0, a);
    return { sheet: s === 'null' ? null : Number(s), col: Number(k.slice(a + 1, b)), row: Number(k.slice(b + 1)) };
  }

  // The place of a cell id (or of a text key given from outside).
  function parseKey(k) {
    if (typeof k !== 'number') return parseTextKey(k);
    return { sheet: idSheet(k), col: idCol(k), row: idRow(k) };
  }

  function keyOf(n) { return typeof n === 'number' ? idSheet(n) + ':' + idCol(n) + ':' + idRow(n) : n; }

  function idOf(k) {
    if (typeof k === 'number') return k;
    const p = parseTextKey(String(k));
    return key(p.sheet, p.col, p.row);
  }

  // The record of one recalculation: `ids` in the order evaluated and
  // `cycleIds`, as cell ids; `order` and `cycle` give them as text keys,
  // made when first asked.
  function Dirty(ids, cycleIds, size) {
    this.ids = ids;
    this.cycleIds = cycleIds;
    this.size = size;
    this._order = null;
    this._cycle = null;
  }
  Object.defineProperty(Dirty.prototype, 'order', {
    get: function () { return this._order || (this._order = this.ids.map(keyOf)); },
  });
  Object.defineProperty(Dirty.prototype, 'cycle', {
    get: function () { return this._cycle || (this._cycle = new Set(Array.from(this.cycleIds, keyOf))); },
  });

  function blankValue() { return V().BLANK; }
  function errorOf(code, message) { return { type: 'error', code: code, message: message }; }
  function isErr(v) { return !!v && v.type === 'error'; }
  function isRangeLike(v) { return !!v && v.kind === 'range'; }
  function isMulti(v) { return !!v && v.kind === 'range' && v.length !== 1; }
  function cellOf(v) {
    if (v && v.kind === 'range' && v.length === 1) return v.isArray ? (v.cells[0] || blankValue()) : v.at(0);
    return v;
  }

  // ---------------------------------------------------------------- values

  // Column cache of a running recalculation. A recalculation that reads the
  // same column through many ranges (100,000 SUMs over sliding windows of one
  // column) would look every cell up again for each range; instead, once the
  // rows read from a column add up to half its used height, the column's
  // cells are read once into sorted rows and their values, and later ranges
  // over it are a binary search and a slice. The engine keeps the copy in
  // step with its own writes (a formula's value is updated in place, a block
  // placed or cleared drops the store's columns) and drops it all at the end
  // of the recalculation and on any edit made while one runs.
  // store -> {cols: Map col -> entry, reads: Map col -> rows read}
  // While the cells of a circular reference are settled: called with each
  // block a formula reads (see settleCycles).
  const CYCLE_HIT = { cycle: true };
  // Most cells of circular references settled one by one; more are all marked.
  const CYCLE_PROBE_MAX = 2000;

  function cachedColumn(store, c, rows) {
    if (live.cache === null) return null;
    let sc = live.cache.get(store);
    if (sc === undefined) { sc = { cols: new Map(), reads: new Map() }; live.cache.set(store, sc); }
    const have = sc.cols.get(c);
    if (have !== undefined) return have;
    const height = typeof store.maxRow === 'number' ? store.maxRow + 1 : -1;
    if (height <= 0) return null;
    const read = (sc.reads.get(c) || 0) + rows;
    sc.reads.set(c, read);
    if (read * 2 < height) return null;
    // Made at the column's height and cut to what it holds: no growing.
    const rs = new Int32Array(height), vals = new Array(height);
    let n = 0;
    eachValue(store, c, 0, c, height - 1, function (v, cc, r) { rs[n] = r; vals[n++] = v; });
    vals.length = n;
    const entry = { rows: rs.subarray(0, n), vals: vals };
    sc.cols.set(c, entry);
    return entry;
  }

  // The values of a store's rectangle in row-major order, without making a
  // record (with its source text) of each cell.
  function eachValue(store, c1, r1, c2, r2, fn) {
    if (typeof store.scan === 'function' && typeof store.valueAt === 'function') {
      store.scan(c1, r1, c2, r2, function (i, c, r) { fn(store.valueAt(i), c, r); });
    } else {
      store.inRect(c1, r1, c2, r2, function (cell, c, r) { fn(cell.value, c, r); });
    }
  }

  function lowerBound(rows, r) {
    let lo = 0, hi = rows.length;
    while (lo < hi) { const mid = (lo + hi) >> 1; if (rows[mid] < r) lo = mid + 1; else hi = mid; }
    return lo;
  }

  // The engine wrote a value into an existing cell: the copy follows it.
  function cacheWrote(store, c, r) {
    if (live.cache === null) return;
    const sc = live.cache.get(store);
    if (sc === undefined) return;
    const entry = sc.cols.get(c);
    if (entry === undefined) return;
    const i = lowerBound(entry.rows, r);
    if (i < entry.rows.length && entry.rows[i] === r) entry.vals[i] = store.value(c, r);
    else sc.cols.delete(c);
  }

  // Cells came or went (a block placed or cleared): the store's copy goes.
  function cacheDropStore(store) {
    if (live.cache !== null) live.cache.delete(store);
  }

  // A shape over a store's rectangle; holds no copy of the cells.
  function RangeValue(store, c1, r1, c2, r2) {
    if (live.probe !== null) live.probe(store, c1, r1, c2, r2);
    this.kind = 'range';
    this.store = store;
    this.sheet = store && store.sheet !== undefined ? store.sheet : 0;
    this.c1 = c1; this.r1 = r1; this.c2 = c2; this.r2 = r2;
    this.rows = r2 - r1 + 1;
    this.cols = c2 - c1 + 1;
    this.length = this.rows * this.cols;
    this._count = -1;
  }
  RangeValue.prototype.each = function (fn) {
    const c1 = this.c1, r1 = this.r1, cols = this.cols;
    if (cols === 1 && live.cache !== null && this.rows > 1) {
      const col = cachedColumn(this.store, c1, this.rows);
      if (col !== null) {
        const rows = col.rows, vals = col.vals, r2 = this.r2;
        for (let i = lowerBound(rows, r1); i < rows.length && rows[i] <= r2; i++) fn(vals[i], rows[i] - r1);
        return;
      }
    }
    eachValue(this.store, this.c1, this.r1, this.c2, this.r2, function (v, c, r) {
      fn(v, (r - r1) * cols + (c - c1));
    });
  };
  RangeValue.prototype.at = function (i) {
    if (!(i >= 0 && i < this.length) || Math.floor(i) !== i) return null;
    return this.store.value(this.c1 + (i % this.cols), this.r1 + Math.floor(i / this.cols));
  };
  RangeValue.prototype.column = function (n) {
    const c = this.c1 + n - 1;
    return new RangeValue(this.store, c, this.r1, c, this.r2);
  };
  RangeValue.prototype.row = function (n) {
    const r = this.r1 + n - 1;
    return new RangeValue(this.store, this.c1, r, this.c2, r);
  };
  RangeValue.prototype.count = function () {
    if (this._count < 0) this._count = this.store.countIn(this.c1, this.r1, this.c2, this.r2);
    return this._count;
  };
  RangeValue.prototype.blanks = function () { return this.length - this.count(); };

  // A computed block: a result, not a place.
  function ArrayValue(rows, cols, cells) {
    this.kind = 'range';
    this.isArray = true;
    this.rows = rows;
    this.cols = cols;
    this.length = rows * cols;
    this.cells = cells;
    this._count = -1;
  }
  ArrayValue.prototype.each = function (fn) {
    const cells = this.cells;
    for (let i = 0; i < this.length; i++) {
      const v = cells[i];
      if (v && v.type !== 'blank') fn(v, i);
    }
  };
  ArrayValue.prototype.at = function (i) {
    if (!(i >= 0 && i < this.length) || Math.floor(i) !== i) return null;
    return this.cells[i] || blankValue();
  };
  ArrayValue.prototype.column = function (n) {
    const out = new Array(this.rows);
    for (let i = 0; i < this.rows; i++) out[i] = this.cells[i * this.cols + n - 1] || blankValue();
    return new ArrayValue(this.rows, 1, out);
  };
  ArrayValue.prototype.row = function (n) {
    const at = (n - 1) * this.cols;
    const out = new Array(this.cols);
    for (let j = 0; j < this.cols; j++) out[j] = this.cells[at + j] || blankValue();
    return new ArrayValue(1, this.cols, out);
  };
  ArrayValue.prototype.count = function () {
    if (this._count < 0) {
      let n = 0;
      for (let i = 0; i < this.length; i++) { const v = this.cells[i]; if (v && v.type !== 'blank') n++; }
      this._count = n;
    }
    return this._count;
  };
  ArrayValue.prototype.blanks = function () { return this.length - this.count(); };

  const OMITTED = Object.freeze({ type: 'blank', omitted: true });

  function gridOf(v) {
    if (v.isArray) {
      const cells = v.cells, cols = v.cols;
      return { rows: v.rows, cols: v.cols, get: function (i, j) { return cells[i * cols + j] || blankValue(); } };
    }
    const store = v.store, c1 = v.c1, r1 = v.r1;
    return { rows: v.rows, cols: v.cols, get: function (i, j) { return store.value(c1 + j, r1 + i); } };
  }

  function materialize(v) {
    const g = gridOf(v);
    const out = new Array(g.rows * g.cols);
    for (let i = 0; i < g.rows; i++) for (let j = 0; j < g.cols; j++) out[i * g.cols + j] = g.get(i, j);
    return new ArrayValue(g.rows, g.cols, out);
  }

  // ---------------------------------------------------------------- sources

  // A lone store is a workbook of one sheet, without sheet names.
  function wrapStore(store) {
    return {
      isWorkbook: true,
      store: function (id) { return id === (store.sheet || 0) ? store : null; },
      stores: function () { return [{ id: store.sheet || 0, cells: store }]; },
    };
  }

  // Children of a node that the engine's own walks look into.
  function eachChild(n, fn) {
    switch (n.k) {
      case 'bin': fn(n.l); fn(n.r); break;
      case 'un': case 'pct': fn(n.e); break;
      case 'call': for (let i = 0; i < n.args.length; i++) fn(n.args[i]); break;
      case 'apply': fn(n.fn); for (let i = 0; i < n.args.length; i++) fn(n.args[i]); break;
      default: break;
    }
  }

  // Whether a tree mentions the bare word `upper` (not inside spills or constants).
  function mentions(ast, upper) {
    const stack = [ast];
    while (stack.length) {
      const n = stack.pop();
      if (n.k === 'name') { if (String(n.v).toUpperCase() === upper) return true; continue; }
      eachChild(n, function (c) { stack.push(c); });
    }
    return false;
  }

  // Whether a formula read the same blocks as last time, so its recorded
  // reads can stay as they are.
  function sameRects(a, b) {
    const n = a ? a.length : 0;
    if (n !== b.length) return false;
    for (let i = 0; i < n; i++) {
      const x = a[i], y = b[i];
      if (x.sheet !== y.sheet || x.c1 !== y.c1 || x.r1 !== y.r1 || x.c2 !== y.c2 || x.r2 !== y.r2) return false;
    }
    return true;
  }

  function tileKey(s, c, r) {
    const bc = Math.floor(c / TILE_C), br = Math.floor(r / TILE_R);
    return typeof s === 'number' && s >= 0 ? s * TILE_SPAN + bc * 16384 + br : -1 - (bc * 16384 + br);
  }


  function intersect(v, col, row) {
    const inCols = col >= v.c1 && col <= v.c2, inRows = row >= v.r1 && row <= v.r2;
    let c, r;
    if (v.c1 === v.c2 && inRows) { c = v.c1; r = row; }
    else if (v.r1 === v.r2 && inCols) { c = col; r = v.r1; }
    else if (inCols && inRows) { c = col; r = row; }
    else return errorOf('#VALUE!', MSG.notInLine);
    const x = v.at((r - v.r1) * v.cols + (c - v.c1));
    return x == null ? blankValue() : x;
  }

  // No number that is not finite leaves a call or an operator: it is #NUM!,
  // as in Excel, so IFERROR and ISERROR see it as the error it shows as.
  function finite(v) {
    return v && v.type === 'number' && !isFinite(v.n) ? errorOf('#NUM!', MSG.notFinite) : v;
  }

  // The sheet a name's cells lie on, seen from the formula's sheet.
  function nameSheet(entry, home) {
    return entry.target === undefined ? home : entry.target;
  }

  function lazyForm(name, n) {
    switch (name) {
      case 'IF': return n === 2 || n === 3;
      case 'IFERROR': case 'IFNA': return n === 2;
      case 'IFS': return n >= 2 && n % 2 === 0;
      case 'SWITCH': return n >= 3;
      case 'CHOOSE': return n >= 2;
      default: return false;
    }
  }

  // The engine's state shared by its parts: `cache` the column cache of a
  // running recalculation (store -> columns), `probe` the function called
  // with each block read while circular references are settled.
  const live = { cache: null, probe: null };

  const SheetEvalValues = { ArrayValue, BOOK, CYCLE_HIT, CYCLE_PROBE_MAX, DYNAMIC_CALLS, Dirty, ELEMENTWISE,
    FOLLOW_DEPTH, Halt, KEPT_LAMBDA_RE, LAST_COL, LAST_ROW, LAZY, MAX_DEPTH, MAX_PASSES, MSG, NEEDS_ARRAYS,
    OMITTED, OUT_OF_TIME, RANGE_CAP, ROW_SPAN, RangeValue, SHEET_SPAN, SPILL_CAP, TICK_MASK, TILE_C, TILE_R,
    TILE_SPAN, V, blankValue, cacheDropStore, cacheWrote, cachedColumn, cellOf, eachChild, eachValue,
    errorOf, finite, flagged, gridOf, idCol, idOf, idRow, idSheet, intersect, isErr, isMulti, isRangeLike,
    key, keyOf, lazyForm, lowerBound, materialize, mentions, nameSheet, parseKey, parseTextKey, sameRects,
    textKey, tileKey, wrapStore, live };
  root.SheetEvalValues = SheetEvalValues;
  if (typeof module === 'object' && module.exports) module.exports = SheetEvalValues;
})(typeof globalThis !== 'undefined' ? globalThis : this);
