'use strict';
// The calculation engine of a workbook: keeps the parsed formula of every
// formula cell and one dependency graph, recalculates what an edit dirties in
// order, evaluates syntax trees into typed values, runs calls, LET and LAMBDA,
// resolves defined names, spills block results into the stores and settles
// OFFSET and INDIRECT in passes. It owns no cell data: sources come from the
// cell stores and results go back through them.
// Reads the globals SheetFormula, SheetFunctions, SheetGraph, SheetValues.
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
  let activeCache = null; // store -> {cols: Map col -> entry, reads: Map col -> rows read}
  // While the cells of a circular reference are settled: called with each
  // block a formula reads (see settleCycles).
  let cycleProbe = null;
  const CYCLE_HIT = { cycle: true };
  // Most cells of circular references settled one by one; more are all marked.
  const CYCLE_PROBE_MAX = 2000;

  function cachedColumn(store, c, rows) {
    if (activeCache === null) return null;
    let sc = activeCache.get(store);
    if (sc === undefined) { sc = { cols: new Map(), reads: new Map() }; activeCache.set(store, sc); }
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
    if (activeCache === null) return;
    const sc = activeCache.get(store);
    if (sc === undefined) return;
    const entry = sc.cols.get(c);
    if (entry === undefined) return;
    const i = lowerBound(entry.rows, r);
    if (i < entry.rows.length && entry.rows[i] === r) entry.vals[i] = store.value(c, r);
    else sc.cols.delete(c);
  }

  // Cells came or went (a block placed or cleared): the store's copy goes.
  function cacheDropStore(store) {
    if (activeCache !== null) activeCache.delete(store);
  }

  // A shape over a store's rectangle; holds no copy of the cells.
  function RangeValue(store, c1, r1, c2, r2) {
    if (cycleProbe !== null) cycleProbe(store, c1, r1, c2, r2);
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
    if (cols === 1 && activeCache !== null && this.rows > 1) {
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

  // ---------------------------------------------------------------- engine

  function Engine(source, opts) {
    opts = opts || {};
    this.book = source && source.isWorkbook ? source : wrapStore(source);
    this.graph = new root.SheetGraph.Graph({ ids: true });
    this.parsed = new Map();
    this.names = new Map();
    this.textNames = new Map();
    this.keptCalls = 0;
    this.dynamic = new Set();
    // Place-only reads (the reference arguments of `places` rows): they
    // dirty the formula but are no edges of the cycle test.
    this.places = new root.SheetGraph.Graph({ ids: true });
    this.o = Object.assign({}, opts);
    if (typeof this.o.now !== 'function') this.o.now = Date.now;
    this.budget = Object.assign({ cellMs: 5000, totalMs: 60000 }, opts.budget || {});
    this.stats = { evaluations: 0, lastDirty: 0, stopped: false };
    this.home = 0;
    this.cur = null;
    this.homeStore = null; // the store of `home` while a cell is evaluated
    this.env = null;
    this.depth = 0;
    this.ticks = 0;
    this.blocks = false; // inside the arguments of an `arrays` row
    this.cellDeadline = Infinity;
    this.recalcStarted = 0;
    this.running = false;
    this.stopped = false;
    this.trace = null;
    this.spillFollow = new Set();
    this.followDepth = 0;
    this.onRecalc = null;
    this.pendingFor = opts.pendingFor;
    this.userEditing = null;
    this.batchDepth = 0;
    this.batchSeeds = null;
    this.batchRects = null;
    this.orders = new Map(); // cell id -> its ordered dirty subgraph
    this.ordersAt = -1; // the graph's version those orders were worked out at
    this.ordersPlaces = -1;
    this.MAX_PASSES = MAX_PASSES;
    this.SPILL_CAP = SPILL_CAP;
    if (opts.textNames) this.setTextNames(opts.textNames);
  }

  const E = Engine.prototype;

  E.now = function () { return this.o.now(); };

  E.storeOf = function (sheet) { return this.book.store(sheet) || null; };

  // ------------------------------------------------------- parsing, wiring

  // The entry carries the key split once (`sheet`, `col`, `row`) for the
  // evaluations to come, so it also serves as the cell's place.
  E.parseInto = function (k, src, sheet, col, row) {
    if (col === undefined) { const at = parseKey(k); sheet = at.sheet; col = at.col; row = at.row; }
    let ast = null, error = null, shape = null;
    try {
      // Formulas of one shape (a fill, a paste) share one parse.
      const SF = root.SheetFormula;
      if (typeof SF.parseAt === 'function' && typeof col === 'number' && typeof row === 'number') {
        const got = SF.parseAt(src, col, row);
        ast = got.tree;
        shape = got.shape;
      } else ast = SF.parse(src);
    } catch (e) {
      error = e && e.message ? e.message : String(e);
    }
    const entry = { ast: ast, error: error, sheet: sheet, col: col, row: row, run: 0, node: 0 };
    entry.at = entry;
    this.parsed.set(k, entry);
    if (entry.ast) {
      if (shape !== null && shape.calls && shape.places === undefined) shape.places = this.callsPlaces(entry.ast);
      if (shape !== null && !shape.names && !shape.dynamic && !shape.places && (!shape.calls || this.keptCalls === 0)) this.wireShaped(k, shape, sheet, col, row);
      else this.wire(k, entry.ast, sheet);
    }
    else {
      this.unwire(k);
      if (this.dynamic.delete(k)) this.graph.clearDynamic(k);
    }
    return entry;
  };

  E.unwire = function (k) {
    this.graph.clear(k);
    this.places.clear(k);
  };

  E.forget = function (k) {
    this.parsed.delete(k);
    this.graph.clear(k);
    this.places.clear(k);
    this.graph.clearDynamic(k);
    if (this.dynamic.size) this.dynamic.delete(k);
  };

  E.resolveSheets = function (node) {
    const idFor = typeof this.book.idFor === 'function' ? this.book.idFor.bind(this.book) : null;
    const stack = [node];
    while (stack.length) {
      const n = stack.pop();
      if (!n) continue;
      if (n.k === 'ref' || n.k === 'range') {
        if (n.sheetName !== undefined && n.sheetName !== null) {
          const id = idFor ? idFor(n.sheetName) : null;
          n.sheet = id === undefined ? null : id;
        }
        continue;
      }
      if (n.k === 'spill') { stack.push(n.e); continue; }
      eachChild(n, function (c) { stack.push(c); });
    }
  };

  E.wire = function (k, ast, home) {
    if (home === undefined) home = idSheet(k);
    const refs = [], ranges = [], placeRefs = [], placeRanges = [];
    let dyn = false, placed = false;
    try {
      // One walk resolves the sheet names, finds the defined names, the kept
      // LAMBDAs and the calls of OFFSET and INDIRECT; then the parser's walk
      // collects the references with their sheets set.
      const idFor = typeof this.book.idFor === 'function' ? this.book.idFor : null;
      const kept = this.textNames.size > 0;
      let seen = null;
      const stack = [ast];
      while (stack.length) {
        const n = stack.pop();
        switch (n.k) {
          case 'ref': case 'range':
            if (n.sheetName !== undefined && n.sheetName !== null) {
              const id = idFor ? idFor.call(this.book, n.sheetName) : null;
              n.sheet = id === undefined ? null : id;
            }
            break;
          case 'spill':
            if (n.e.k === 'ref' || n.e.k === 'range') stack.push(n.e);
            break;
          case 'name':
            if (seen === null) seen = new Set();
            if (this.nameReads(String(n.v).toUpperCase(), home, seen, refs, ranges)) dyn = true;
            break;
          case 'call':
            if (n.name === 'OFFSET' || n.name === 'INDIRECT') dyn = true;
            if (!placed && this.placesRow(n.name)) placed = true;
            if (kept) {
              if (seen === null) seen = new Set();
              if (this.nameReads(n.name, home, seen, refs, ranges)) dyn = true;
            }
            for (let i = n.args.length - 1; i >= 0; i--) stack.push(n.args[i]);
            break;
          case 'apply':
            for (let i = n.args.length - 1; i >= 0; i--) stack.push(n.args[i]);
            stack.push(n.fn);
            break;
          case 'bin':
            // a range whose corner a call gives reads what it covers, known when it runs
            if (n.op === ':') dyn = true;
            stack.push(n.r, n.l);
            break;
          case 'un': case 'pct': stack.push(n.e); break;
          default: break;
        }
      }
      if (placed) this.placedPrecedents(ast, refs, ranges, placeRefs, placeRanges);
      else root.SheetFormula.precedents(ast, refs, ranges);
    } catch (e) {
      // A tree too deep to walk is wired with what was collected; its
      // evaluation gives the nesting error.
      if (!(e instanceof RangeError)) throw e;
    }
    this.graph.setPrecedents(k, refs, ranges, home);
    if (placeRefs.length || placeRanges.length) this.places.setPrecedents(k, placeRefs, placeRanges, home);
    else this.places.clear(k);
    if (dyn) this.dynamic.add(k);
    else if (this.dynamic.has(k)) { this.dynamic.delete(k); this.graph.clearDynamic(k); }
  };

  // A formula placed from a shape with no names, no sheets and no OFFSET or
  // INDIRECT reads what the shape reads, moved to its cell: no walk.
  E.wireShaped = function (k, shape, home, col, row) {
    this.graph.setPrecedents(k, shape.refs, shape.ranges, home, col, row);
    this.places.clear(k);
    if (this.dynamic.size && this.dynamic.has(k)) { this.dynamic.delete(k); this.graph.clearDynamic(k); }
  };

  E.placesRow = function (name) {
    const entry = this.lookupFunction(name);
    return !!(entry && entry.places);
  };

  E.callsPlaces = function (ast) {
    const stack = [ast];
    while (stack.length) {
      const n = stack.pop();
      if (!n) continue;
      if (n.k === 'call' && this.placesRow(n.name)) return true;
      eachChild(n, function (c) { stack.push(c); });
    }
    return false;
  };

  // The parser's precedents, with the references written directly as
  // arguments of `places` rows listed apart.
  E.placedPrecedents = function (ast, refs, ranges, placeRefs, placeRanges) {
    const pushRef = (n, into) => { const r = { col: n.col, row: n.row }; if ('sheet' in n) r.sheet = n.sheet; into.push(r); };
    const pushRange = (n, into) => { const r = { c1: n.c1, r1: n.r1, c2: n.c2, r2: n.r2 }; if ('sheet' in n) r.sheet = n.sheet; into.push(r); };
    const stack = [ast];
    while (stack.length) {
      const n = stack.pop();
      if (n.k === 'call' && this.placesRow(n.name)) {
        for (const a of n.args) {
          if (a.k === 'ref') pushRef(a, placeRefs);
          else if (a.k === 'range') pushRange(a, placeRanges);
          else root.SheetFormula.precedents(a, refs, ranges);
        }
        continue;
      }
      switch (n.k) {
        case 'ref': pushRef(n, refs); break;
        case 'range': pushRange(n, ranges); break;
        case 'bin': stack.push(n.r, n.l); break;
        case 'un': case 'pct': case 'spill': stack.push(n.e); break;
        case 'call': for (let i = n.args.length - 1; i >= 0; i--) stack.push(n.args[i]); break;
        case 'apply': for (let i = n.args.length - 1; i >= 0; i--) stack.push(n.args[i]); stack.push(n.fn); break;
        default: break;
      }
    }
  };

  // What a name reads, added once per formula: a name for cells reads its
  // rectangle (on its own sheet, or the formula's); a name kept as a formula
  // reads what its formula reads, names inside it included. True when that
  // formula calls OFFSET or INDIRECT.
  E.nameReads = function (upper, home, seen, refs, ranges) {
    if (seen.has(upper)) return false;
    seen.add(upper);
    const entry = this.lookupName(upper, home);
    if (entry) {
      ranges.push({ sheet: entry.target, c1: entry.c1, r1: entry.r1, c2: entry.c2, r2: entry.r2 });
      return false;
    }
    const kept = this.textNameFor(upper, home);
    if (!kept) return false;
    const ast = this.keptTree(kept);
    if (!kept.reads) {
      const reads = { refs: [], ranges: [], words: [], dyn: false };
      if (ast.k !== 'err') {
        root.SheetFormula.precedents(ast, reads.refs, reads.ranges);
        const stack = [ast];
        while (stack.length) {
          const n = stack.pop();
          if (n.k === 'name') reads.words.push(String(n.v).toUpperCase());
          else if (n.k === 'bin' && n.op === ':') reads.dyn = true;
          else if (n.k === 'call') {
            if (DYNAMIC_CALLS.has(n.name)) reads.dyn = true;
            reads.words.push(n.name);
          }
          eachChild(n, function (c) { stack.push(c); });
        }
      }
      kept.reads = reads;
    }
    for (const r of kept.reads.refs) refs.push(r);
    for (const r of kept.reads.ranges) ranges.push(r);
    let dyn = kept.reads.dyn;
    for (const w of kept.reads.words) if (this.nameReads(w, home, seen, refs, ranges)) dyn = true;
    return dyn;
  };

  E.keptTree = function (entry) {
    if (entry.ast) return entry.ast;
    try {
      entry.ast = root.SheetFormula.parse('=' + entry.src);
      this.resolveSheets(entry.ast);
    } catch (e) {
      entry.ast = { k: 'err', code: '#NAME?' };
    }
    return entry.ast;
  };

  // ------------------------------------------------------------- edits

  E.changed = function (s, c, r) {
    const store = this.storeOf(s);
    if (!store) return null;
    if (activeCache !== null) activeCache.clear();
    const k = key(s, c, r);
    this.reparse(s, c, r, store.src(c, r));
    if (this.batchDepth > 0) { this.batchSeeds.push(k); return undefined; }
    this.recalcFrom([k]);
    return undefined;
  };

  // Many cells changed at once (a paste, a fill, an undo, a load): each is
  // reparsed and rewired, then one recalculation covers them all.
  E.changedMany = function (cells) {
    const seeds = [];
    if (activeCache !== null) activeCache.clear();
    for (const cell of cells) {
      const s = cell.sheet !== undefined ? cell.sheet : cell[0];
      const c = cell.c !== undefined ? cell.c : cell[1];
      const r = cell.r !== undefined ? cell.r : cell[2];
      const store = this.storeOf(s);
      if (!store) continue;
      this.reparse(s, c, r, store.src(c, r));
      seeds.push(key(s, c, r));
    }
    if (!seeds.length) return null;
    if (this.batchDepth > 0) { for (const k of seeds) this.batchSeeds.push(k); return null; }
    return this.recalcFrom(seeds);
  };

  // A rectangle of cells changed at once (a paste, its undo, a fill, a
  // load): `formulas` lists, as c, r pairs, the cells of it whose old or new
  // source is a formula. Only those are reparsed; the recalculation is seeded
  // with them and with the formulas that read into the rectangle, so the
  // plain values in it cost no key each. The dirty record carries the
  // rectangle in `rects`, since its plain cells are not in `order`.
  E.changedRect = function (s, rect, formulas) {
    const store = this.storeOf(s);
    if (!store) return null;
    if (activeCache !== null) activeCache.clear();
    const seeds = [];
    const list = formulas || [];
    const m = list.length >> 1;
    const keys = new Array(m), srcs = new Array(m);
    // The old formulas' reads go first, so the readers of the rectangle are
    // looked up while neither they nor the new formulas (all of them seeds
    // already) are among them.
    for (let i = 0; i < m; i++) {
      const c = list[2 * i], r = list[2 * i + 1];
      const k = key(s, c, r), src = store.src(c, r);
      keys[i] = k;
      srcs[i] = src;
      if (src.charCodeAt(0) === 61) this.graph.clear(k);
      else this.forget(k);
    }
    const rg = { sheet: s, c1: rect.c1, r1: rect.r1, c2: rect.c2, r2: rect.r2 };
    this.graph.readersOfRect(s, rg, seeds);
    for (let i = 0; i < m; i++) {
      const src = srcs[i];
      if (src.charCodeAt(0) === 61) this.parseInto(keys[i], src, s, list[2 * i], list[2 * i + 1]);
      seeds.push(keys[i]);
    }
    if (this.batchDepth > 0) {
      for (const k of seeds) this.batchSeeds.push(k);
      this.batchRects.push(rg);
      return null;
    }
    return this.recalcFrom(seeds, [rg]);
  };

  // Runs fn with every `changed` inside it deferred to one recalculation at
  // the end of the outermost batch, which also runs when fn fails part way
  // (what it wrote stays written). Returns that recalculation's dirty
  // record, or null when nothing changed.
  E.batch = function (fn) {
    if (this.batchDepth === 0) { this.batchSeeds = []; this.batchRects = []; }
    this.batchDepth++;
    let dirty = null;
    try {
      fn();
    } finally {
      this.batchDepth--;
      if (this.batchDepth === 0) {
        const seeds = this.batchSeeds, rects = this.batchRects;
        this.batchSeeds = null;
        this.batchRects = null;
        if (seeds.length || rects.length) dirty = this.recalcFrom(seeds, rects.length ? rects : null);
      }
    }
    return dirty;
  };

  E.reparse = function (sheet, c, r, src) {
    const k = key(sheet, c, r);
    if (typeof src === 'string' && src.charAt(0) === '=') this.parseInto(k, src);
    else this.forget(k);
  };

  E.readersOf = function (id) {
    const out = new Set();
    for (const g of [this.graph, this.places]) {
      for (const [pk, readers] of g.dependents) {
        if (idSheet(pk) === id) for (const d of readers) if (idSheet(d) !== id) out.add(d);
      }
      for (const entry of g.ranges.values()) {
        if (entry.rg.sheet === id) for (const d of entry.cells) if (idSheet(d) !== id) out.add(d);
      }
    }
    return Array.from(out, keyOf);
  };

  E.forgetSheet = function (id) {
    const readers = this.readersOf(id);
    const scope = String(id) + '\u0000';
    for (const nk of Array.from(this.names.keys())) if (nk.startsWith(scope)) this.names.delete(nk);
    for (const k of Array.from(this.parsed.keys())) {
      if (idSheet(k) === id) { this.forget(k); this.graph.dropSpill(k); }
    }
    return readers;
  };

  // -------------------------------------------------------- recalculation

  // Seeds are cell ids, or text keys from outside the engine.
  E.recalcFrom = function (seeds, rects) {
    let list = seeds;
    for (let i = 0; i < seeds.length; i++) {
      if (typeof seeds[i] !== 'number') { list = Array.from(seeds, idOf); break; }
    }
    return this.runRecalc(() => {
      const found = this.orderFrom(list, rects);
      const dirty = new Dirty(found.order, found.cycle, found.size);
      if (rects) dirty.rects = rects;
      return dirty;
    });
  };

  // The ordered dirty subgraph of the seeds. The order from one cell is
  // kept while neither graph changes, so editing the same cell again (a
  // number typed over a number) costs the cells it dirties, not a new sort.
  const KEPT_ORDERS = 4;

  E.orderFrom = function (list, rects) {
    const g = this.graph, pl = this.places;
    const one = list.length === 1 && !rects ? list[0] : undefined;
    if (one === undefined) return g.dirtyFrom(this.withPlaceReaders(list, rects));
    if (this.ordersAt !== g.version || this.ordersPlaces !== pl.version) {
      this.orders.clear();
      this.ordersAt = g.version;
      this.ordersPlaces = pl.version;
    }
    const kept = this.orders.get(one);
    if (kept !== undefined) return kept;
    const found = g.dirtyFrom(this.withPlaceReaders(list, rects));
    // working out the order changes neither graph
    if (this.orders.size >= KEPT_ORDERS) this.orders.clear();
    this.orders.set(one, found);
    return found;
  };

  // The seeds and the formulas that read one of them, or the rectangles, as
  // a place only.
  E.withPlaceReaders = function (seeds, rects) {
    if (this.places.dependents.size === 0 && this.places.ranges.size === 0) return seeds;
    const found = new Set();
    for (const k of seeds) {
      const at = parseKey(k);
      this.places.dependentsOf(at.sheet, at.col, at.row, found);
    }
    if (rects) for (const rg of rects) for (const k of this.places.readersOfRect(rg.sheet, rg, [])) found.add(k);
    if (!found.size) return seeds;
    const seen = new Set(seeds);
    const out = seeds.slice();
    for (const k of found) if (!seen.has(k)) { seen.add(k); out.push(k); }
    return out;
  };

  // Steps shared by every recalculation: `order` makes the dirty record.
  E.runRecalc = function (order) {
    const outer = !this.running;
    if (outer) {
      this.running = true;
      this.recalcStarted = this.now();
      this.stopped = false;
      activeCache = new Map();
    }
    try {
      const dirty = order();
      this.stats.lastDirty = dirty.size;
      let found = null;
      if (this.dynamic.size && dirty.ids.some((k) => this.dynamic.has(k))) {
        found = this.evaluateDynamic(dirty);
      } else {
        const list = dirty.ids;
        for (let i = 0; i < list.length; i++) this.evaluateCell(list[i]);
      }
      this.settleCycles(dirty.cycleIds);
      if (found) for (const k of found) this.markCycle(k);
      if (this.spillFollow.size) {
        const keys = Array.from(this.spillFollow);
        this.spillFollow.clear();
        if (this.followDepth < FOLLOW_DEPTH) {
          this.followDepth++;
          try { this.recalcFrom(keys); } finally { this.followDepth--; }
        }
      }
      if (this.onRecalc) this.onRecalc(dirty);
      return dirty;
    } finally {
      if (outer) {
        this.running = false;
        this.recalcStarted = 0;
        this.stats.stopped = this.stopped;
        activeCache = null;
      }
    }
  };

  // The dirty record of a whole recalculation, made by pulling each
  // formula's precedent formulas instead of pushing every cell to its
  // readers: a sheet of 100,000 SUMs over sliding 1,000-cell ranges has 10^8
  // cell-to-reader edges but no formula-to-formula edge at all. Literals come
  // first; formulas follow in an order that puts every formula after the
  // formulas it reads (Tarjan's strongly connected components, iterative),
  // and the cells on a circular reference, with every formula that reads
  // one, form `cycle`. Distinct ranges are nodes of their own, so formulas
  // sharing a range share its lookup.
  E.orderAll = function (seeds) {
    const parsed = this.parsed, g = this.graph;
    // A formula's node id rides on its parsed entry, stamped with this run.
    const run = this.orderRuns = (this.orderRuns || 0) + 1;
    const fid = {
      get(k) { const p = parsed.get(k); return p !== undefined && p.run === run ? p.node : undefined; },
    };
    const keys = []; // node id -> formula key, or null for a range node
    const literals = [];
    for (const k of seeds) {
      const p = parsed.get(k);
      if (p && p.ast) { if (p.run !== run) { p.run = run; p.node = keys.length; keys.push(k); } } else literals.push(k);
    }
    const formulas = keys.length;
    const columns = formulaColumns(keys, parsed);
    const spills = g.spillRect.size && g.spillRect.size <= 4096 ? Array.from(g.spillRect) : [];
    const rid = new Map(); // range key -> node id, -1 when it holds no formula
    const succ = new Array(formulas + g.ranges.size + 1);
    const rangeNode = (rk, rg) => {
      let id = rid.get(rk);
      if (id !== undefined) return id;
      const list = formulasIn(columns, fid, rg);
      for (const [anchor, rect] of spills) {
        if (rect.sheet === rg.sheet && rect.c1 <= rg.c2 && rect.c2 >= rg.c1 && rect.r1 <= rg.r2 && rect.r2 >= rg.r1) {
          const a = fid.get(anchor);
          if (a !== undefined) list.push(a);
        }
      }
      if (!list.length) { rid.set(rk, -1); return -1; }
      id = keys.length;
      keys.push(null);
      succ[id] = list;
      rid.set(rk, id);
      return id;
    };
    const NONE = [];
    const addRanges = (held, out) => {
      for (const rk of held) {
        const entry = g.ranges.get(rk);
        if (!entry) continue;
        const w = rangeNode(rk, entry.rg);
        if (w >= 0) out.push(w);
      }
    };
    const precedents = (id) => {
      const k = keys[id];
      let out = NONE;
      const refs = g.cellRefs.get(k);
      if (refs) {
        for (let i = 0; i < refs.length; i++) {
          const w = fid.get(refs[i]);
          if (w !== undefined) { if (out === NONE) out = []; out.push(w); }
        }
      }
      const held = g.cellRanges.get(k), dyn = g.dynHeld.get(k);
      if (held || dyn) {
        if (out === NONE) out = [];
        if (held) addRanges(held, out);
        if (dyn) addRanges(dyn, out);
      }
      return out;
    };

    const order = literals.slice();
    const cycle = new Set();
    // Range nodes are at most the graph's range entries.
    const cap = formulas + g.ranges.size + 1;
    const idx = new Int32Array(cap).fill(-1), low = new Int32Array(cap), pos = new Int32Array(cap);
    const on = new Uint8Array(cap), cyc = new Uint8Array(cap);
    const stack = [], work = [];
    let counter = 0;
    const visit = (v) => {
      idx[v] = low[v] = counter++;
      pos[v] = 0;
      on[v] = 1;
      stack.push(v);
      work.push(v);
      if (succ[v] === undefined) succ[v] = precedents(v);
    };
    for (let s = 0; s < formulas; s++) {
      if (idx[s] !== -1) continue;
      visit(s);
      while (work.length) {
        const v = work[work.length - 1];
        const list = succ[v];
        if (pos[v] < list.length) {
          const w = list[pos[v]++];
          if (idx[w] === -1) visit(w);
          else if (on[w] === 1 && idx[w] < low[v]) low[v] = idx[w];
          if (w === v) cyc[v] = 1;
          continue;
        }
        work.pop();
        if (work.length) { const u = work[work.length - 1]; if (low[v] < low[u]) low[u] = low[v]; }
        if (low[v] !== idx[v]) continue;
        // v roots a component; its precedents outside it are already placed.
        let members;
        if (stack[stack.length - 1] === v) { stack.pop(); members = [v]; } else members = stack.splice(stack.lastIndexOf(v));
        let cyclic = members.length > 1 || cyc[v] === 1;
        for (let i = 0; i < members.length && !cyclic; i++) {
          const ps = succ[members[i]];
          for (let j = 0; j < ps.length; j++) if (cyc[ps[j]] === 1) { cyclic = true; break; }
        }
        for (const m of members) {
          on[m] = 0;
          cyc[m] = cyclic ? 1 : 0;
          const k = keys[m];
          if (k === null) continue;
          if (cyclic) cycle.add(k); else order.push(k);
        }
      }
    }
    return new Dirty(order, cycle, literals.length + formulas);
  };

  // Sheet -> column -> sorted rows of the formula cells among `keys`.
  function formulaColumns(keys, parsed) {
    const sheets = new Map();
    for (let i = 0; i < keys.length; i++) {
      const at = parsed.get(keys[i]).at;
      let cols = sheets.get(at.sheet);
      if (!cols) { cols = new Map(); sheets.set(at.sheet, cols); }
      let rows = cols.get(at.col);
      if (!rows) { rows = []; cols.set(at.col, rows); }
      rows.push(at.row);
    }
    for (const cols of sheets.values()) {
      for (const [c, rows] of cols) cols.set(c, Int32Array.from(rows).sort());
    }
    return sheets;
  }

  // Node ids of the formulas inside a rectangle.
  function formulasIn(columns, fid, rg) {
    const out = [];
    const cols = columns.get(rg.sheet);
    if (!cols) return out;
    const take = (c, rows) => {
      let lo = 0, hi = rows.length;
      while (lo < hi) { const mid = (lo + hi) >> 1; if (rows[mid] < rg.r1) lo = mid + 1; else hi = mid; }
      for (let i = lo; i < rows.length && rows[i] <= rg.r2; i++) out.push(fid.get(key(rg.sheet, c, rows[i])));
    };
    if (rg.c2 - rg.c1 + 1 <= cols.size) {
      for (let c = rg.c1; c <= rg.c2; c++) { const rows = cols.get(c); if (rows) take(c, rows); }
    } else {
      for (const [c, rows] of cols) if (c >= rg.c1 && c <= rg.c2) take(c, rows);
    }
    return out;
  }

  // The cells the graph finds on a circular reference, with their readers,
  // are evaluated one by one, each cell a formula reads among them first: a
  // formula whose reading comes back to itself is the circular reference;
  // one that never reads its way round (CHOOSE(2, B40, "x") in B40 reads
  // only "x") has its value.
  E.settleCycles = function (set) {
    if (!set || set.size === 0) return;
    if (set.size > CYCLE_PROBE_MAX || cycleProbe !== null) { for (const k of set) this.markCycle(k); return; }
    const members = [];
    for (const k of set) { const p = this.parsed.get(k); if (p) members.push(p); }
    const waiting = new Set(set), busy = new Set(), circle = new Set();
    const run = (k) => {
      waiting.delete(k);
      busy.add(k);
      const saved = [this.home, this.homeStore, this.cur, this.trace, this.cellDeadline, this.lastClock, this.env, this.depth];
      try {
        this.evaluateCell(k);
      } catch (e) {
        if (e !== CYCLE_HIT) throw e;
        this.markCycle(k);
        circle.add(k);
        // every formula on the way to the circle reads it
        if (busy.size > 1) throw e;
      } finally {
        busy.delete(k);
        [this.home, this.homeStore, this.cur, this.trace, this.cellDeadline, this.lastClock, this.env, this.depth] = saved;
      }
    };
    const meet = (k) => {
      // reading a cell on the circle puts the reader on it too
      if (busy.has(k) || circle.has(k)) throw CYCLE_HIT;
      if (waiting.has(k)) run(k);
    };
    cycleProbe = (store, c1, r1, c2, r2) => {
      const sheet = store && store.sheet !== undefined ? store.sheet : 0;
      if (c1 === c2 && r1 === r2) { meet(key(sheet, c1, r1)); return; }
      for (const p of members) {
        if (p.sheet === sheet && p.col >= c1 && p.col <= c2 && p.row >= r1 && p.row <= r2) meet(key(p.sheet, p.col, p.row));
      }
    };
    try {
      for (const k of set) if (waiting.has(k)) run(k);
    } finally {
      cycleProbe = null;
    }
  };

  E.markCycle = function (k) {
    const at = parseKey(k);
    const store = this.storeOf(at.sheet);
    if (!store || !this.parsed.has(k)) return;
    // one value in the cell: a block it spilled before goes
    this.clearOldBlock(k, at, store);
    const v = errorOf('#CYCLE!', MSG.cycle);
    v.at = keyOf(k);
    store.putValue(at.col, at.row, v);
    cacheWrote(store, at.col, at.row);
  };

  E.recalcAll = function () {
    const seeds = [];
    // Formulas seen before, less those still there: cells that went while
    // the engine was detached. Opening a file starts with none.
    // Only formulas are walked: a plain value has nothing to calculate, so
    // opening a sheet of a million values and a few formulas costs the
    // formulas. A cell that was a formula and is not now is forgotten and
    // still visited, so a block it spilled is cleared.
    const stale = this.parsed.size ? new Set(this.parsed.keys()) : null;
    for (const sh of this.book.stores()) {
      const store = sh.cells;
      const id = sh.id;
      const list = typeof store.formulaCells === 'function' ? store.formulaCells() : store.entries();
      for (const cell of list) {
        const src = cell.src;
        if (typeof src !== 'string' || src.charAt(0) !== '=') continue;
        const k = key(id, cell.c, cell.r);
        if (stale) stale.delete(k);
        this.parseInto(k, src, id, cell.c, cell.r);
        seeds.push(k);
      }
    }
    if (stale) for (const k of stale) { this.forget(k); seeds.push(k); }
    return this.runRecalc(() => this.orderAll(seeds));
  };

  E.recalcSheet = function (id) {
    const store = this.storeOf(id);
    if (!store) return null;
    const seeds = [];
    for (const cell of store.entries()) seeds.push(key(id, cell.c, cell.r));
    if (!seeds.length) return null;
    return this.recalcFrom(seeds);
  };

  E.recalcMatching = function (pattern) {
    const seeds = [];
    for (const sh of this.book.stores()) {
      for (const cell of sh.cells.entries()) {
        const src = cell.src;
        if (typeof src !== 'string' || src.charAt(0) !== '=') continue;
        pattern.lastIndex = 0;
        if (pattern.test(src)) seeds.push(key(sh.id, cell.c, cell.r));
      }
    }
    if (!seeds.length) return null;
    return this.recalcFrom(seeds);
  };

  E.clearOldBlock = function (k, at, store) {
    const g = this.graph;
    // a store without spills answers no without a key
    const mayHold = store.spillRect && (!store.spills || store.spills.size !== 0);
    if ((mayHold && store.spillRect(at.col, at.row)) || (g.spillRect.size !== 0 && g.spillRect.has(k)) || (g.spillWatch.size !== 0 && g.spillWatch.has(k))) {
      cacheDropStore(store);
      this.followSpill(k, store.clearSpill(at.col, at.row), true);
    }
  };

  E.evaluateCell = function (k) {
    const p = this.parsed.get(k);
    const at = p ? p.at : parseKey(k);
    const store = this.storeOf(at.sheet);
    if (!p || !store) {
      if (this.dynamic.size) this.dynamic.delete(k);
      this.graph.clearDynamic(k);
      if (store) this.clearOldBlock(k, at, store);
      return;
    }
    this.stats.evaluations++;
    let value;
    if (p.error !== null) {
      value = errorOf('#ERROR!', p.error);
      this.clearOldBlock(k, at, store);
    } else {
      const t0 = this.now();
      if (this.running && t0 - this.recalcStarted > this.budget.totalMs) this.stopped = true;
      if (this.stopped) {
        value = errorOf('#CALC!', MSG.stopped);
      } else {
        this.home = at.sheet;
        this.homeStore = store;
        this.cur = at;
        const traced = this.dynamic.size !== 0 && this.dynamic.has(k);
        this.trace = traced ? [] : null;
        this.cellDeadline = t0 + this.budget.cellMs;
        this.lastClock = t0;
        try {
          value = this.evalNode(p.ast);
        } catch (e) {
          if (e === CYCLE_HIT) throw e;
          value = this.failure(e, true);
          this.env = null;
          this.depth = 0;
        }
        if (this.running && this.lastClock - this.recalcStarted > this.budget.totalMs) this.stopped = true;
        if (traced && !sameRects(this.graph.dynRects.get(k), this.trace)) this.graph.setDynamic(k, this.trace);
        this.trace = null;
        if (value && value.type === 'lambda') value = errorOf('#CALC!', MSG.lambdaResult);
        value = this.settle(k, at, store, value);
      }
    }
    store.putValue(at.col, at.row, this.blame(value, k));
    cacheWrote(store, at.col, at.row);
  };

  // The error a failure raised inside an evaluation becomes.
  E.failure = function (e, withLimit) {
    if (e instanceof Halt) {
      if (e.kind === 'time') {
        if (!withLimit) return errorOf('#CALC!', 'took too long to calculate');
        const ms = this.budget.cellMs;
        const span = ms < 1000 ? ms + ' milliseconds' : Math.round(ms / 1000) + ' seconds';
        return errorOf('#CALC!', 'took too long to calculate (more than ' + span + ')');
      }
      return errorOf('#CALC!', MSG.deep);
    }
    if (e instanceof RangeError && /call stack/i.test(e.message)) return errorOf('#CALC!', MSG.deep);
    return errorOf('#ERROR!', e && e.message ? e.message : String(e));
  };

  E.blame = function (value, k) {
    if (value && value.type === 'error' && !value.at) {
      const out = Object.assign({}, value);
      out.at = keyOf(k);
      return out;
    }
    return value;
  };

  // --------------------------------------------------------------- spills

  E.settle = function (k, at, store, value) {
    const g = this.graph;
    const c = at.col, r = at.row;
    const isBlock = isRangeLike(value) && (value.isArray || value.length > 1);
    if (!isBlock) {
      if (isRangeLike(value)) value = value.at(0) || blankValue();
      // Most sheets spill nothing: skip the lookups then.
      const storeSpills = !store.spills || store.spills.size !== 0;
      if (storeSpills && store.spillRect && store.spillRect(c, r)) {
        cacheDropStore(store);
        this.followSpill(k, store.clearSpill(c, r), true);
      }
      else if (g.spillRect.size !== 0 || g.spillWatch.size !== 0) g.dropSpill(k);
      return value;
    }
    if (store.isLegacy && store.isLegacy(c, r)) {
      // A legacy formula shows one value: the cell in line with it, or the
      // first value of a computed block, as Excel shows them.
      if (!value.isArray) return intersect(value, c, r);
      const first = value.cells[0];
      return first == null ? blankValue() : first;
    }
    if (typeof store.putSpill !== 'function') return errorOf('#VALUE!', MSG.notValue);
    const sheet = at.sheet;
    cacheDropStore(store);
    if (!value.isArray && value.length > SPILL_CAP) {
      const gone = store.spillRect(c, r) ? store.clearSpill(c, r) : null;
      g.watchSpill(k, { sheet: sheet, c1: c, r1: r, c2: c + value.cols - 1, r2: r + value.rows - 1 });
      this.followSpill(k, gone, false);
      return errorOf('#SPILL!', MSG.tooBigSpill);
    }
    let cells;
    if (value.isArray) cells = value.cells;
    else cells = materialize(value).cells;
    const res = store.putSpill(c, r, value.rows, value.cols, cells, SPILL_CAP);
    if (res.error) {
      const w = res.want;
      g.watchSpill(k, { sheet: sheet, c1: w.c1, r1: w.r1, c2: w.c2, r2: w.r2 });
      this.followSpill(k, res.changed, false);
      return errorOf('#SPILL!', res.error);
    }
    const rc = res.rect;
    g.setSpill(k, { sheet: sheet, c1: rc.c1, r1: rc.r1, c2: rc.c2, r2: rc.r2 });
    this.followSpill(k, res.changed, false);
    const first = cells[0];
    return !first || first.type === 'blank' ? V().num(0) : first;
  };

  E.followSpill = function (k, keys, gone) {
    if (gone) this.graph.dropSpill(k);
    if (!keys) return;
    const sheet = idSheet(k);
    const g = this.graph;
    for (const sk of keys) {
      const i = sk.indexOf(':');
      const c = Number(sk.slice(0, i)), r = Number(sk.slice(i + 1));
      const readers = g.dependentsOf(sheet, c, r);
      for (const d of readers) if (d !== k) this.spillFollow.add(d);
    }
  };

  // ------------------------------------------------ OFFSET and INDIRECT passes

  E.evaluateDynamic = function (dirty) {
    const pending = new Set(dirty.ids);
    const found = new Set();
    let order = dirty.ids;
    for (let pass = 1; pass <= MAX_PASSES && order.length; pass++) {
      const last = pass === MAX_PASSES;
      const aside = new Set();
      const index = { tiles: null, spills: null };
      for (let i = 0; i < order.length; i++) {
        const k = order[i];
        if (!pending.has(k) || aside.has(k)) continue;
        this.evaluateCell(k);
        if (!last && this.dynamic.has(k) && this.waitsFor(k, pending, index)) this.setAside(k, aside);
        else pending.delete(k);
      }
      if (!aside.size) break;
      const left = this.graph.dirtyFrom(Array.from(pending));
      for (const k of left.cycle) { found.add(k); pending.delete(k); }
      order = left.order;
    }
    return found;
  };

  // Sets aside k and everything downstream of it, walking each key once per
  // pass however many waiting formulas share it.
  E.setAside = function (k, aside) {
    if (aside.has(k)) return;
    aside.add(k);
    const stack = [k];
    const g = this.graph;
    while (stack.length) {
      const at = parseKey(stack.pop());
      for (const d of g.dependentsOf(at.sheet, at.col, at.row)) {
        if (!aside.has(d)) { aside.add(d); stack.push(d); }
      }
    }
  };

  E.cellInside = function (k, rect) {
    const at = parseKey(k);
    return at.sheet === rect.sheet && at.col >= rect.c1 && at.col <= rect.c2 && at.row >= rect.r1 && at.row <= rect.r2;
  };

  E.waitsFor = function (k, pending, index) {
    const rects = this.graph.dynRects.get(k);
    if (!rects || !rects.length) return false;
    for (const rect of rects) {
      if (this.cellInside(k, rect)) return true;
      // A small block is walked cell by cell; a larger one asks the tile
      // index of the pending formulas, which answers in the time of the
      // block's tiles however many formulas read such blocks.
      const cells = (rect.c2 - rect.c1 + 1) * (rect.r2 - rect.r1 + 1);
      if (cells <= pending.size && cells <= 64) {
        const store = this.storeOf(rect.sheet);
        for (let r = rect.r1; r <= rect.r2; r++) {
          for (let c = rect.c1; c <= rect.c2; c++) {
            const ck = key(rect.sheet, c, r);
            if (pending.has(ck) && this.parsed.has(ck)) return true;
            const owner = store && store.spillOwner ? store.spillOwner(c, r) : null;
            if (owner && pending.has(key(rect.sheet, owner.c, owner.r))) return true;
          }
        }
      } else if (this.pendingHits(rect, pending, index || {})) {
        return true;
      }
    }
    return false;
  };

  // The pending formulas inside a block, or whose filled block overlaps it,
  // found through a tile index of the pending keys built once per pass.
  E.pendingHits = function (rect, pending, index) {
    if (!index.tiles) {
      index.tiles = new Map();
      index.spills = [];
      for (const pk of pending) {
        if (!this.parsed.has(pk)) continue;
        const at = parseKey(pk);
        const tk = tileKey(at.sheet, at.col, at.row);
        let list = index.tiles.get(tk);
        if (!list) { list = []; index.tiles.set(tk, list); }
        list.push(pk);
        if (this.graph.spillRect.has(pk)) index.spills.push(pk);
      }
    }
    const s = rect.sheet;
    const inside = (pk) => {
      if (!pending.has(pk)) return false;
      const at = parseKey(pk);
      return at.sheet === s && at.col >= rect.c1 && at.col <= rect.c2 && at.row >= rect.r1 && at.row <= rect.r2;
    };
    const bc1 = Math.floor(rect.c1 / TILE_C), bc2 = Math.floor(rect.c2 / TILE_C);
    const br1 = Math.floor(rect.r1 / TILE_R), br2 = Math.floor(rect.r2 / TILE_R);
    if ((bc2 - bc1 + 1) * (br2 - br1 + 1) <= index.tiles.size) {
      for (let bc = bc1; bc <= bc2; bc++) {
        for (let br = br1; br <= br2; br++) {
          const list = index.tiles.get(s * TILE_SPAN + bc * 16384 + br);
          if (list) for (const pk of list) if (inside(pk)) return true;
        }
      }
    } else {
      for (const list of index.tiles.values()) for (const pk of list) if (inside(pk)) return true;
    }
    for (const pk of index.spills) {
      if (!pending.has(pk)) continue;
      const sr = this.graph.spillRect.get(pk);
      if (sr && sr.sheet === s && sr.c1 <= rect.c2 && sr.c2 >= rect.c1 && sr.r1 <= rect.r2 && sr.r2 >= rect.r1) return true;
    }
    return false;
  };

  // ---------------------------------------------------------------- names

  function nameKey(sheet, upper) {
    return (sheet === null || sheet === undefined ? BOOK : String(sheet)) + '\u0000' + upper;
  }

  E.defineName = function (sheet, name, rect) {
    if (sheet === undefined) sheet = null;
    const upper = String(name).toUpperCase();
    const c2 = rect.c2 === undefined || rect.c2 === null ? rect.c1 : rect.c2;
    const r2 = rect.r2 === undefined || rect.r2 === null ? rect.r1 : rect.r2;
    const entry = {
      sheet: sheet, name: String(name),
      c1: Math.min(rect.c1, c2), r1: Math.min(rect.r1, r2), c2: Math.max(rect.c1, c2), r2: Math.max(rect.r1, r2),
    };
    // A name Excel gave a sheet of its own reads that sheet from every sheet.
    if (rect.sheet !== undefined && rect.sheet !== null) entry.target = rect.sheet;
    this.names.set(nameKey(sheet, upper), entry);
    return this.recalcNamed(sheet, upper);
  };

  E.clearName = function (sheet, name) {
    if (sheet === undefined) sheet = null;
    const upper = String(name).toUpperCase();
    if (!this.names.delete(nameKey(sheet, upper))) return null;
    return this.recalcNamed(sheet, upper);
  };

  E.lookupName = function (name, sheet) {
    if (sheet === undefined) sheet = this.home;
    const upper = String(name).toUpperCase();
    const own = this.names.get(nameKey(sheet, upper));
    if (own) return own;
    // The sheet's own name kept as a formula shadows the workbook's.
    if (this.textNames.size && this.textNameFor(upper, sheet, true)) return null;
    return this.names.get(nameKey(null, upper)) || null;
  };

  // The sheet a name's cells lie on, seen from the formula's sheet.
  function nameSheet(entry, home) {
    return entry.target === undefined ? home : entry.target;
  }

  E.namesOn = function (sheet) {
    const prefix = (sheet === null || sheet === undefined ? BOOK : String(sheet)) + '\u0000';
    const out = new Map();
    for (const [nk, entry] of this.names) if (nk.startsWith(prefix)) out.set(nk.slice(prefix.length), entry);
    return out;
  };

  E.recalcNamed = function (scope, upper) {
    const seeds = [];
    const all = scope === null || scope === undefined;
    for (const [k, entry] of this.parsed) {
      if (!entry.ast || (!all && idSheet(k) !== scope)) continue;
      if (!mentions(entry.ast, upper)) continue;
      this.wire(k, entry.ast);
      seeds.push(k);
    }
    if (!seeds.length) return null;
    return this.recalcFrom(seeds);
  };

  // ------------------------------------------------ names kept as formulas

  // The names an Excel file defines by a formula or a constant, LAMBDAs
  // among them, as the file's texts {name, sheet (the scope's sheet name,
  // or none for the workbook), text}. Each is evaluated where it is used.
  E.setTextNames = function (list) {
    this.textNames = new Map();
    this.keptCalls = 0;
    const touched = [];
    for (const item of list || []) {
      if (!item || item.name === undefined || item.text === undefined) continue;
      const src = String(item.text).replace(/^=+/, '').trim();
      if (!src) continue;
      const upper = String(item.name).toUpperCase();
      const scope = item.sheet === undefined || item.sheet === null ? null : String(item.sheet);
      let all = this.textNames.get(upper);
      if (!all) { all = []; this.textNames.set(upper, all); touched.push(upper); }
      if (all.some((e) => e.scope === scope)) continue;
      const lambda = KEPT_LAMBDA_RE.test(src);
      if (lambda) this.keptCalls++;
      all.push({ name: String(item.name), scope: scope, scopeId: scope === null ? null : undefined, src: src, ast: null, lambda: lambda, busy: false });
    }
    // Formulas read before the names came are wired again.
    if (this.parsed.size) for (const upper of touched) this.recalcNamed(null, upper);
  };

  // The kept names as the file's texts, in the order they came.
  E.textNamesList = function () {
    const out = [];
    for (const all of this.textNames.values()) for (const e of all) out.push({ name: e.name, sheet: e.scope, text: e.src });
    return out;
  };

  // A sheet renamed: the kept texts and scopes say the new name. The trees
  // already hold the sheet's id.
  E.renameTextNames = function (from, to) {
    const F = root.SheetFormula;
    const low = String(from).toLowerCase();
    for (const all of this.textNames.values()) {
      for (const e of all) {
        if (e.scope !== null && e.scope.toLowerCase() === low) e.scope = to;
        if (F && typeof F.renameSheet === 'function') e.src = F.renameSheet('=' + e.src, from, to).slice(1);
      }
    }
  };

  // The kept entry of a name seen from `home`: the sheet's own, else the
  // workbook's (`own`: only the sheet's).
  E.textNameFor = function (upper, home, own) {
    const all = this.textNames.get(upper);
    if (!all) return null;
    let book = null;
    for (const e of all) {
      if (e.scope === null) { book = e; continue; }
      if (e.scopeId === undefined) {
        const id = typeof this.book.idFor === 'function' ? this.book.idFor(e.scope) : null;
        // a sheet not there yet is looked for again next time
        if (id === null || id === undefined) continue;
        e.scopeId = id;
      }
      if (e.scopeId === home) return e;
    }
    return own ? null : book;
  };

  E.textNameValue = function (name) {
    const entry = this.textNameFor(String(name).toUpperCase(), this.home);
    if (!entry) return undefined;
    if (entry.busy) return errorOf('#CYCLE!', MSG.cycle);
    const ast = this.keptTree(entry);
    const saved = this.env;
    this.env = null;
    entry.busy = true;
    try { return this.evalNode(ast); } finally { this.env = saved; entry.busy = false; }
  };

  // ------------------------------------------------------------ evaluation

  E.checkTime = function () {
    const t = this.now();
    this.lastClock = t;
    if (t > this.cellDeadline) throw OUT_OF_TIME;
  };

  E.evalNode = function (node) {
    if ((++this.ticks & TICK_MASK) === 0) this.checkTime();
    switch (node.k) {
      // Literal values are made once per tree and shared; values are never mutated.
      case 'num': return node.value || (node.value = V().num(node.v));
      case 'str': return node.value || (node.value = V().str(node.v));
      case 'bool': return node.value || (node.value = V().bool(node.v));
      case 'const': return node.v;
      case 'err': return errorOf(node.code, node.code);
      case 'ref': return this.valueAt(node.col, node.row, node.sheet);
      case 'range': return this.rangeValue(node);
      case 'name': return this.evalName(node);
      case 'pct': case 'un': return this.evalUnary(node);
      case 'arrlit': return this.evalArray(node);
      case 'spill': return this.evalSpill(node);
      case 'omit': return OMITTED;
      case 'bin': return this.evalBinary(node);
      case 'call': return this.evalCall(node);
      case 'apply': return this.evalApply(node);
      default: return errorOf('#ERROR!', 'cannot evaluate ' + node.k);
    }
  };

  E.missingSheet = function (sheet) {
    return errorOf('#REF!', sheet === null ? MSG.noSheet : MSG.sheetGone);
  };

  E.valueAt = function (c, r, sheet) {
    const s = sheet === undefined ? this.home : sheet;
    const store = s === null ? null : this.storeOf(s);
    if (!store) return this.missingSheet(s);
    if (cycleProbe !== null) cycleProbe(store, c, r, c, r);
    return store.value(c, r);
  };

  E.rangeValue = function (node) {
    const cols = node.c2 - node.c1 + 1, rows = node.r2 - node.r1 + 1;
    if (cols * rows > RANGE_CAP) {
      return errorOf('#VALUE!', 'the range is too large to evaluate: ' + cols + ' by ' + rows + ' cells');
    }
    const s = node.sheet === undefined ? this.home : node.sheet;
    const store = s === null ? null : this.storeOf(s);
    if (!store) return this.missingSheet(s);
    return new RangeValue(store, node.c1, node.r1, node.c2, node.r2);
  };

  E.evalName = function (node) {
    const word = String(node.v);
    const bound = this.lookupVar(word);
    if (bound !== undefined) return bound;
    const entry = this.lookupName(word, this.home);
    if (entry) {
      const s = nameSheet(entry, this.home);
      if (entry.c1 === entry.c2 && entry.r1 === entry.r2) return this.valueAt(entry.c1, entry.r1, s);
      return this.rangeValue({ c1: entry.c1, r1: entry.r1, c2: entry.c2, r2: entry.r2, sheet: s });
    }
    const upper = word.toUpperCase();
    const fn = this.lookupFunction(upper);
    if (fn && !fn.special && !this.textNames.has(upper)) return { type: 'lambda', native: upper, params: null };
    // A name the file keeps as a formula gives that formula's value; a
    // LAMBDA kept so is passed as a function value.
    const kept = this.textNameValue(upper);
    if (kept !== undefined) return kept;
    return errorOf('#NAME?', 'unknown name ' + word);
  };

  E.lookupFunction = function (upper) {
    const table = root.SheetFunctions;
    if (!table) return null;
    if (typeof table.lookup === 'function') return table.lookup(upper) || null;
    return (table.FUNCTIONS && table.FUNCTIONS[upper]) || null;
  };

  E.isLegacy = function () {
    if (!this.cur || this.blocks) return false;
    const store = this.storeOf(this.home);
    return !!(store && store.isLegacy && store.isLegacy(this.cur.col, this.cur.row));
  };

  E.evalArray = function (node) {
    const rows = node.rows.length, cols = rows ? node.rows[0].length : 0;
    const cells = new Array(rows * cols);
    for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) cells[i * cols + j] = this.evalNode(node.rows[i][j]);
    return new ArrayValue(rows, cols, cells);
  };

  E.evalUnary = function (node) {
    let v = this.evalNode(node.e);
    if (isErr(v)) return v;
    v = cellOf(v);
    const op = node.k === 'pct' ? '%' : node.op;
    if (isMulti(v) && this.isLegacy()) v = this.single(v);
    if (isMulti(v)) return this.broadcast([v], (vals) => unaryScalar(op, vals[0]));
    return unaryScalar(op, v);
  };

  // A block of cells where a legacy formula wants one value gives the cell
  // in line with the formula, as in Excel: in its own row of a one-column
  // block, in its own column of a one-row block; #VALUE! when the formula
  // lies outside. Computed blocks (array constants) stay blocks.
  E.single = function (v) {
    if (!isMulti(v) || v.isArray || !this.cur) return v;
    return intersect(v, this.cur.col, this.cur.row);
  };

  // SINGLE(x), the form Excel files give @x: one value of x, the cell in
  // line with the formula or the first value of a computed block.
  E.implicit = function (v) {
    if (!isMulti(v)) return cellOf(v);
    if (!v.isArray) return this.cur ? intersect(v, this.cur.col, this.cur.row) : errorOf('#VALUE!', MSG.notInLine);
    const first = v.cells[0];
    return first == null ? blankValue() : first;
  };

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

  function unaryScalar(op, v) {
    if (isErr(v)) return v;
    const n = V().toNumber(v);
    if (Number.isNaN(n) || (v && v.type === 'lambda')) return errorOf('#VALUE!', op === '%' ? MSG.pctNaN : MSG.signNaN);
    if (op === '%') return V().num(n / 100);
    if (op === '-') return V().num(-n);
    return V().num(n);
  }

  E.evalBinary = function (node) {
    if (node.op === ':') return this.rangeOp(node);
    // Arithmetic on two cells of this sheet that hold plain numbers (what a
    // filled column of =A1+B1 reads) makes no value for either operand.
    // So does a cell and a number written in the formula (=A1+1 down a column).
    const nl = node.l, nr = node.r;
    const lref = nl.k === 'ref' && nl.sheet === undefined, rref = nr.k === 'ref' && nr.sheet === undefined;
    if ((lref || rref) && (lref || nl.k === 'num') && (rref || nr.k === 'num') && ARITH[node.op] === 1 && cycleProbe === null) {
      const store = this.homeStore !== null ? this.homeStore : this.storeOf(this.home);
      if (store !== null && typeof store.numberAt === 'function') {
        const a = lref ? store.numberAt(nl.col, nl.row) : nl.v;
        const b = a === undefined ? undefined : rref ? store.numberAt(nr.col, nr.row) : nr.v;
        if (b !== undefined) {
          // the two reference nodes count as evaluated for the clock
          if (((this.ticks += 2) & TICK_MASK) < 2) this.checkTime();
          return arithmetic(node.op, a, b);
        }
      }
    }
    let l = this.evalNode(node.l);
    if (isErr(l)) return l;
    let r = this.evalNode(node.r);
    if (isErr(r)) return r;
    if ((isMulti(l) || isMulti(r)) && this.isLegacy()) {
      l = this.single(l);
      if (isErr(l)) return l;
      r = this.single(r);
      if (isErr(r)) return r;
    }
    if (isMulti(l) || isMulti(r)) {
      const op = node.op;
      return this.broadcast([l, r], function (vals) {
        if (isErr(vals[0])) return vals[0];
        if (isErr(vals[1])) return vals[1];
        return binaryScalar(op, vals[0], vals[1]);
      });
    }
    return binaryScalar(node.op, cellOf(l), cellOf(r));
  };

  function dateKind(v) {
    if (!v || v.type !== 'number' || !v.format) return null;
    const kind = v.format.kind;
    return kind === 'date' || kind === 'datetime' ? kind : null;
  }

  const ARITH = { '+': 1, '-': 1, '*': 1, '/': 1, '^': 1 };

  // binaryScalar of two plain numbers, which carry no date to pass on.
  function arithmetic(op, a, b) {
    const SV = V();
    switch (op) {
      case '+': return finite(SV.num(a + b));
      case '-': return finite(SV.num(a - b));
      case '*': return finite(SV.num(a * b));
      case '/': return b === 0 ? errorOf('#DIV/0!', MSG.div0) : finite(SV.num(a / b));
      default: return power(a, b);
    }
  }

  function binaryScalar(op, l, r) {
    const SV = V();
    if (op === '&') return SV.str(SV.toText(l) + SV.toText(r));
    switch (op) {
      case '=': return SV.bool(SV.compare(l, r) === 0);
      case '<>': return SV.bool(SV.compare(l, r) !== 0);
      case '<': return SV.bool(SV.compare(l, r) < 0);
      case '>': return SV.bool(SV.compare(l, r) > 0);
      case '<=': return SV.bool(SV.compare(l, r) <= 0);
      case '>=': return SV.bool(SV.compare(l, r) >= 0);
      default: break;
    }
    const a = numberOf(l), b = numberOf(r);
    if (Number.isNaN(a) || Number.isNaN(b)) return errorOf('#VALUE!', MSG.arithNaN);
    let n;
    switch (op) {
      case '+': n = a + b; break;
      case '-': n = a - b; break;
      case '*': return finite(SV.num(a * b));
      case '/': return b === 0 ? errorOf('#DIV/0!', MSG.div0) : finite(SV.num(a / b));
      case '^': return power(a, b);
      default: return errorOf('#ERROR!', 'cannot evaluate the operator ' + op);
    }
    if (!isFinite(n)) return errorOf('#NUM!', MSG.notFinite);
    const dl = dateKind(l), dr = dateKind(r);
    const dated = op === '+' ? (dl !== null) !== (dr !== null) : (dl !== null && dr === null);
    if (!dated) return SV.num(n);
    const timed = dl === 'datetime' || dr === 'datetime' || Math.floor(n) !== n;
    return { type: 'number', n: n, format: { kind: timed ? 'datetime' : 'date' } };
  }

  // 0^0 is #NUM! and 0 to a negative power #DIV/0!, as in Excel.
  function power(a, b) {
    if (a === 0 && b === 0) return errorOf('#NUM!', MSG.powerZero);
    if (a === 0 && b < 0) return errorOf('#DIV/0!', MSG.div0);
    return finite(V().num(Math.pow(a, b)));
  }

  function numberOf(v) {
    if (!v || v.type === 'lambda' || v.kind === 'range') return NaN;
    return V().toNumber(v);
  }

  // Spreads fn over the positions of the block arguments.
  E.broadcast = function (args, fn) {
    let rows = 1, cols = 1;
    const grids = new Array(args.length);
    for (let a = 0; a < args.length; a++) {
      const v = args[a];
      if (isMulti(v)) {
        grids[a] = gridOf(v);
        if (v.rows > rows) rows = v.rows;
        if (v.cols > cols) cols = v.cols;
      } else {
        grids[a] = null;
        args[a] = cellOf(v);
      }
    }
    if (rows * cols > SPILL_CAP) return errorOf('#VALUE!', MSG.tooBigBlock);
    const cells = new Array(rows * cols);
    const vals = new Array(args.length);
    for (let i = 0; i < rows; i++) {
      for (let j = 0; j < cols; j++) {
        if ((++this.ticks & TICK_MASK) === 0) this.checkTime();
        let missing = false;
        for (let a = 0; a < args.length; a++) {
          const g = grids[a];
          if (!g) { vals[a] = args[a]; continue; }
          const gi = g.rows === 1 ? 0 : i, gj = g.cols === 1 ? 0 : j;
          if (gi >= g.rows || gj >= g.cols) { missing = true; break; }
          vals[a] = g.get(gi, gj);
        }
        cells[i * cols + j] = missing ? errorOf('#N/A', MSG.notSameSize) : fn(vals.slice());
      }
    }
    return new ArrayValue(rows, cols, cells);
  };

  E.evalSpill = function (node) {
    const e = node.e;
    if (!e || e.k !== 'ref') return errorOf('#REF!', MSG.spillNotRef);
    const s = e.sheet === undefined ? this.home : e.sheet;
    const store = s === null ? null : this.storeOf(s);
    if (!store) return errorOf('#REF!', MSG.spillNoSheet);
    // While a circle is settled the anchor is settled first: its block may
    // still be the one it had before this recalculation.
    if (cycleProbe !== null) cycleProbe(store, e.col, e.row, e.col, e.row);
    const rect = store.spillRect ? store.spillRect(e.col, e.row) : null;
    if (rect) return new RangeValue(store, rect.c1, rect.r1, rect.c2, rect.r2);
    const src = store.src(e.col, e.row);
    if (typeof src === 'string' && src.charAt(0) === '=') return store.value(e.col, e.row);
    return errorOf('#REF!', MSG.spillNoFormula);
  };

  E.evaluateExpression = function (src, sheetId) {
    let ast;
    try {
      ast = root.SheetFormula.parse(src);
    } catch (e) {
      return errorOf('#ERROR!', e && e.message ? e.message : String(e));
    }
    const savedHome = this.home, savedTrace = this.trace, savedDeadline = this.cellDeadline, savedStore = this.homeStore;
    try {
      this.resolveSheets(ast);
      this.home = sheetId;
      this.homeStore = null;
      this.trace = null;
      this.cellDeadline = this.now() + this.budget.cellMs;
      return this.evalNode(ast);
    } catch (e) {
      this.env = null;
      this.depth = 0;
      return this.failure(e, false);
    } finally {
      this.home = savedHome;
      this.homeStore = savedStore;
      this.trace = savedTrace;
      this.cellDeadline = savedDeadline;
    }
  };

  // ------------------------------------------------------------------ calls

  function wantsText(entry) {
    const min = entry.min || 0, max = entry.max === undefined ? Infinity : entry.max;
    if (max === Infinity || max === null) return min + ' or more arguments';
    if (min === max) return min + ' arguments';
    return min + ' to ' + max + ' arguments';
  }

  E.evalArg = function (node) {
    return node.k === 'omit' ? OMITTED : this.evalNode(node);
  };

  // An argument of a function that reads lists of cells: a reference is the
  // one-cell range it names.
  E.listArg = function (node) {
    if (node.k === 'ref') return this.rangeValue({ c1: node.col, r1: node.row, c2: node.col, r2: node.row, sheet: node.sheet });
    return this.evalArg(node);
  };

  // An argument of a `places` row: what an OFFSET or INDIRECT written there
  // reaches is a place the row reads, not a value the formula waits for.
  E.placeArg = function (node, lists) {
    if (node.k !== 'call' || this.trace === null) return lists ? this.listArg(node) : this.evalArg(node);
    const saved = this.trace;
    this.trace = null;
    try { return this.evalArg(node); } finally { this.trace = saved; }
  };

  E.evalCall = function (node) {
    const name = node.name;
    const entry = this.lookupFunction(name);
    if (!entry || entry.special) {
      if (!entry && name === 'SINGLE' && node.args.length === 1) return this.implicit(this.evalArg(node.args[0]));
      if (entry && name === 'LET') return this.evalLet(node);
      if (entry && name === 'LAMBDA') return this.evalLambda(node);
      let f = this.lookupVar(name);
      if (f === undefined) f = this.textNameValue(name);
      if (f === undefined) return errorOf('#NAME?', 'no function called ' + name);
      if (isErr(f)) return f;
      if (f && f.type === 'lambda') {
        if (f.native) return this.evalCall({ k: 'call', name: f.native, args: node.args });
        return this.applyLambda(f, node.args.map((a) => this.evalArg(a)));
      }
      return errorOf('#VALUE!', name + ' is not a LAMBDA, so it cannot be called');
    }
    const nodes = node.args;
    // Arguments of an `arrays` row are blocks in any formula.
    const savedBlocks = this.blocks;
    if (entry.arrays) this.blocks = true;
    let args;
    try {
      args = entry.lazy && lazyForm(name, nodes.length) ? this.lazyArgs(node)
        : entry.places ? nodes.map((a) => this.placeArg(a, !!entry.lists))
          : entry.lists ? nodes.map((a) => this.listArg(a)) : nodes.map((a) => this.evalArg(a));
    } finally {
      this.blocks = savedBlocks;
    }
    const min = entry.min || 0, max = entry.max === undefined || entry.max === null ? Infinity : entry.max;
    if (args.length < min || args.length > max) return errorOf('#VALUE!', name + ' wants ' + wantsText(entry));
    const ctx = new Ctx(this, nodes, !!entry.refs);
    if (entry.each && this.isLegacy()) {
      for (let i = 0; i < args.length; i++) if (isMulti(args[i])) args[i] = this.single(args[i]);
    }
    if (entry.each && args.some(isMulti)) {
      const seesErrors = !!entry.seesErrors;
      return this.broadcast(args, function (vals) {
        if (!seesErrors) for (let i = 0; i < vals.length; i++) if (isErr(vals[i])) return vals[i];
        return finite(entry.run(vals, ctx));
      });
    }
    return finite(entry.run(args, ctx));
  };

  // No number that is not finite leaves a call or an operator: it is #NUM!,
  // as in Excel, so IFERROR and ISERROR see it as the error it shows as.
  function finite(v) {
    return v && v.type === 'number' && !isFinite(v.n) ? errorOf('#NUM!', MSG.notFinite) : v;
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

  function sameKind(a, b) {
    return a.type === b.type || a.type === 'blank' || b.type === 'blank';
  }

  // Evaluates only the arguments the function returns; the others stay blank.
  E.lazyArgs = function (node) {
    const nodes = node.args, n = nodes.length, name = node.name;
    const args = new Array(n).fill(blankValue());
    const all = () => { for (let i = 1; i < n; i++) args[i] = this.evalArg(nodes[i]); return args; };
    const first = this.evalArg(nodes[0]);
    args[0] = first;
    if (isMulti(first)) return all();
    const head = cellOf(first);
    switch (name) {
      case 'IF':
        if (isErr(head)) return args;
        if (V().toBool(head)) args[1] = this.evalArg(nodes[1]);
        else if (n === 3) args[2] = this.evalArg(nodes[2]);
        return args;
      case 'IFERROR':
        if (isErr(head)) args[1] = this.evalArg(nodes[1]);
        return args;
      case 'IFNA':
        if (isErr(head) && head.code === '#N/A') args[1] = this.evalArg(nodes[1]);
        return args;
      case 'CHOOSE': {
        if (isErr(head)) return args;
        const pick = Math.trunc(V().toNumber(head));
        if (pick >= 1 && pick <= n - 1) args[pick] = this.evalArg(nodes[pick]);
        return args;
      }
      case 'IFS':
        for (let i = 0; i < n; i += 2) {
          const cond = i === 0 ? first : (args[i] = this.evalArg(nodes[i]));
          if (isMulti(cond)) { for (let j = i + 1; j < n; j++) args[j] = this.evalArg(nodes[j]); return args; }
          const cv = cellOf(cond);
          if (isErr(cv)) return args;
          if (V().toBool(cv)) { args[i + 1] = this.evalArg(nodes[i + 1]); return args; }
        }
        return args;
      case 'SWITCH': {
        if (isErr(head)) return args;
        let i = 1;
        for (; i + 1 < n; i += 2) {
          const cv = args[i] = this.evalArg(nodes[i]);
          if (isMulti(cv)) { for (let j = i + 1; j < n; j++) args[j] = this.evalArg(nodes[j]); return args; }
          const c = cellOf(cv);
          if (isErr(c)) return args;
          if (V().compare(head, c) === 0 && sameKind(head, c)) { args[i + 1] = this.evalArg(nodes[i + 1]); return args; }
        }
        if ((n - 1) % 2 === 1) args[n - 1] = this.evalArg(nodes[n - 1]);
        return args;
      }
      default:
        return all();
    }
  };

  E.lookupVar = function (name) {
    const lower = String(name).toLowerCase();
    for (let f = this.env; f; f = f.up) if (f.vars.has(lower)) return f.vars.get(lower);
    return undefined;
  };

  E.withFrame = function (vars, up, body) {
    const saved = this.env;
    this.env = { vars: vars, up: up };
    try { return body(); } finally { this.env = saved; }
  };

  E.evalLet = function (node) {
    const args = node.args;
    if (args.length < 3 || args.length % 2 === 0) return errorOf('#VALUE!', MSG.letPairs);
    const saved = this.env;
    try {
      for (let i = 0; i + 1 < args.length; i += 2) {
        const nameNode = args[i];
        if (nameNode.k !== 'name') return errorOf('#VALUE!', MSG.letNames);
        const value = this.evalArg(args[i + 1]);
        this.env = { vars: new Map([[String(nameNode.v).toLowerCase(), value]]), up: this.env };
      }
      return this.evalArg(args[args.length - 1]);
    } finally {
      this.env = saved;
    }
  };

  E.evalLambda = function (node) {
    const args = node.args;
    if (!args.length) return errorOf('#VALUE!', MSG.lambdaCalc);
    const params = [];
    for (let i = 0; i < args.length - 1; i++) {
      if (args[i].k !== 'name') return errorOf('#VALUE!', MSG.lambdaNames);
      params.push(String(args[i].v).toLowerCase());
    }
    return { type: 'lambda', params: params, body: args[args.length - 1], env: this.env };
  };

  E.applyLambda = function (f, values) {
    if (f.native) {
      return this.evalCall({ k: 'call', name: f.native, args: values.map((v) => ({ k: 'const', v: v })) });
    }
    const n = f.params.length;
    if (values.length !== n) {
      return errorOf('#VALUE!', 'this LAMBDA wants ' + n + (n === 1 ? ' value' : ' values') + ', not ' + values.length);
    }
    const vars = new Map();
    for (let i = 0; i < n; i++) vars.set(f.params[i], values[i]);
    const savedEnv = this.env, savedDepth = this.depth;
    this.env = { vars: vars, up: f.env };
    this.depth++;
    try {
      if (this.depth > MAX_DEPTH) return errorOf('#CALC!', MSG.deep);
      return this.evalArg(f.body);
    } finally {
      this.env = savedEnv;
      this.depth = savedDepth;
    }
  };

  E.evalApply = function (node) {
    const f = this.evalNode(node.fn);
    if (isErr(f)) return f;
    if (!f || f.type !== 'lambda') return errorOf('#VALUE!', MSG.notLambda);
    if (f.native) return this.evalCall({ k: 'call', name: f.native, args: node.args });
    return this.applyLambda(f, node.args.map((a) => this.evalArg(a)));
  };

  E.locate = function (node) {
    if (!node || node.k === 'omit') return errorOf('#VALUE!', MSG.refWanted);
    if (node.k === 'ref') {
      const s = node.sheet === undefined ? this.home : node.sheet;
      const store = s === null ? null : this.storeOf(s);
      if (!store) return this.missingSheet(s);
      return new RangeValue(store, node.col, node.row, node.col, node.row);
    }
    if (node.k === 'range') return this.rangeValue(node);
    if (node.k === 'name' && this.lookupVar(node.v) === undefined) {
      const entry = this.lookupName(node.v, this.home);
      if (entry) return this.rangeValue({ c1: entry.c1, r1: entry.r1, c2: entry.c2, r2: entry.r2, sheet: nameSheet(entry, this.home) });
      if (!this.textNameFor(String(node.v).toUpperCase(), this.home)) return errorOf('#NAME?', 'unknown name ' + node.v);
    }
    // CHOOSE and IF give the reference they pick, not its value.
    if (node.k === 'call' && (node.name === 'CHOOSE' || node.name === 'IF') && lazyForm(node.name, node.args.length)) {
      const head = cellOf(this.evalArg(node.args[0]));
      if (isErr(head)) return head;
      if (!isMulti(head)) {
        const i = node.name === 'IF' ? (V().toBool(head) ? 1 : 2) : Math.trunc(V().toNumber(head));
        if (i >= 1 && i < node.args.length && node.args[i].k !== 'omit') return this.locate(node.args[i]);
      }
    }
    // INDEX over cells gives the cell it picks.
    if (node.k === 'call' && node.name === 'INDEX' && (node.args.length === 2 || node.args.length === 3)) {
      const cell = this.indexCell(node);
      if (cell !== null) return cell;
    }
    const v = this.evalNode(node);
    if (isRangeLike(v) && !v.isArray) return v;
    if (isErr(v)) return v;
    return errorOf('#VALUE!', MSG.refWanted);
  };

  // The one cell INDEX(cells, row, [column]) picks with positions inside
  // the cells; null for anything else, which INDEX itself answers.
  E.indexCell = function (node) {
    const args = node.args;
    if (args[0].k !== 'ref' && args[0].k !== 'range' && args[0].k !== 'name' && args[0].k !== 'call') return null;
    const base = this.locate(args[0]);
    if (isErr(base) || !isRangeLike(base) || base.isArray) return null;
    const at = (n) => {
      const v = n.k === 'omit' ? null : cellOf(this.evalArg(n));
      return v === null || isErr(v) ? NaN : Math.trunc(V().toNumber(v));
    };
    const i = at(args[1]);
    let r, c;
    if (args.length === 3) { r = i; c = at(args[2]); }
    else if (base.cols === 1) { r = i; c = 1; }
    else if (base.rows === 1) { r = 1; c = i; }
    else return null;
    if (!(r >= 1 && r <= base.rows && c >= 1 && c <= base.cols)) return null;
    return new RangeValue(base.store, base.c1 + c - 1, base.r1 + r - 1, base.c1 + c - 1, base.r1 + r - 1);
  };

  // The range operator: the rectangle that holds both references, which
  // lie on one sheet. What it covers is recorded as read.
  E.rangeOp = function (node) {
    const a = this.locate(node.l);
    if (isErr(a)) return a;
    const b = this.locate(node.r);
    if (isErr(b)) return b;
    if (a.store !== b.store) return errorOf('#VALUE!', MSG.rangeSheets);
    const c1 = Math.min(a.c1, b.c1), r1 = Math.min(a.r1, b.r1), c2 = Math.max(a.c2, b.c2), r2 = Math.max(a.r2, b.r2);
    if ((c2 - c1 + 1) * (r2 - r1 + 1) > RANGE_CAP) {
      return errorOf('#VALUE!', 'the range is too large to evaluate: ' + (c2 - c1 + 1) + ' by ' + (r2 - r1 + 1) + ' cells');
    }
    if (this.trace) this.trace.push({ sheet: a.sheet, c1: c1, r1: r1, c2: c2, r2: r2 });
    return new RangeValue(a.store, c1, r1, c2, r2);
  };

  E.refTo = function (node) {
    if (!node || node.k === 'omit') {
      return this.cur ? { c1: this.cur.col, r1: this.cur.row, c2: this.cur.col, r2: this.cur.row } : null;
    }
    if (node.k === 'ref') return { c1: node.col, r1: node.row, c2: node.col, r2: node.row };
    if (node.k === 'range') return { c1: node.c1, r1: node.r1, c2: node.c2, r2: node.r2 };
    if (node.k === 'name') {
      const entry = this.lookupName(node.v, this.home);
      return entry ? { c1: entry.c1, r1: entry.r1, c2: entry.c2, r2: entry.r2 } : null;
    }
    return null;
  };

  const R1C1_PART = /^[Rr](\[-?\d+\]|\d+)?[Cc](\[-?\d+\]|\d+)?$/;

  function r1c1Position(part, own) {
    if (part === undefined) return own;
    if (part.charAt(0) === '[') return own + Number(part.slice(1, -1));
    return Number(part) - 1;
  }

  E.indirectRef = function (text, a1) {
    let t = String(text === undefined || text === null ? '' : text).trim();
    if (!t) return errorOf('#REF!', MSG.indirectEmpty);
    if (a1 === false) {
      const bang = t.lastIndexOf('!');
      const sheetPart = bang >= 0 ? t.slice(0, bang + 1) : '';
      const parts = t.slice(bang + 1).split(':');
      if (parts.length > 2) return errorOf('#REF!', MSG.indirectR1C1);
      const ownCol = this.cur ? this.cur.col : 0, ownRow = this.cur ? this.cur.row : 0;
      const out = [];
      for (const part of parts) {
        const m = R1C1_PART.exec(part);
        if (!m) return errorOf('#REF!', MSG.indirectR1C1);
        const row = r1c1Position(m[1], ownRow), col = r1c1Position(m[2], ownCol);
        if (row < 0 || col < 0 || row > LAST_ROW || col > LAST_COL) return errorOf('#REF!', MSG.indirectR1C1);
        out.push(root.SheetFormula.a1(col, row));
      }
      t = sheetPart + out.join(':');
    }
    let ast;
    try {
      ast = root.SheetFormula.parse('=' + t);
    } catch (e) {
      return errorOf('#REF!', MSG.indirectNone);
    }
    if (ast.k !== 'ref' && ast.k !== 'range' && ast.k !== 'name') return errorOf('#REF!', MSG.indirectNone);
    this.resolveSheets(ast);
    if (ast.k === 'name' && !this.lookupName(ast.v, this.home)) return errorOf('#REF!', MSG.indirectNone);
    return this.locate(ast);
  };

  // The call context every function's run(args, ctx) receives.
  function Ctx(engine, nodes, refs) {
    this.engine = engine;
    this.nodes = nodes;
    this.cap = SPILL_CAP;
    this.here = engine.cur ? { col: engine.cur.col, row: engine.cur.row } : null;
    this.home = engine.home;
    if (refs) {
      this.locate = (i) => engine.locate(nodes[i]);
      this.refTo = (i) => engine.refTo(nodes[i]);
    }
  }
  Ctx.prototype.now = function () { return this.engine.now(); };
  // The engine's clock test, for a function's own loops over its arguments.
  Ctx.prototype.tick = function () {
    const e = this.engine;
    if ((++e.ticks & TICK_MASK) === 0) e.checkTime();
  };
  Ctx.prototype.apply = function (f, values) { return this.engine.applyLambda(f, values); };
  Ctx.prototype.grid = function (v) { return gridOf(v); };
  Ctx.prototype.array = function (rows, cols, cells) { return new ArrayValue(rows, cols, cells); };
  Ctx.prototype.reach = function (rect) { if (this.engine.trace) this.engine.trace.push(rect); };
  Ctx.prototype.range = function (store, c1, r1, c2, r2) { return new RangeValue(store, c1, r1, c2, r2); };
  Ctx.prototype.indirect = function (text, a1) { return this.engine.indirectRef(text, a1); };
  Ctx.prototype.sheets = function () { return this.engine.book.stores().map((s) => s.id); };
  Ctx.prototype.sheetId = function (name) {
    const book = this.engine.book;
    if (typeof book.idFor !== 'function') return null;
    const id = book.idFor(name);
    return id === undefined ? null : id;
  };

  const SheetEvaluate = {
    Engine: Engine,
    key: textKey,
    parseKey: parseTextKey,
    id: key,
    idOf: idOf,
    keyOf: keyOf,
    RangeValue: RangeValue,
    ArrayValue: ArrayValue,
    OMITTED: OMITTED,
    SPILL_CAP: SPILL_CAP,
    RANGE_CAP: RANGE_CAP,
    MAX_PASSES: MAX_PASSES,
    MAX_DEPTH: MAX_DEPTH,
    NEEDS_ARRAYS: NEEDS_ARRAYS,
    LAZY: LAZY,
    ELEMENTWISE: ELEMENTWISE,
  };
  root.SheetEvaluate = SheetEvaluate;
  if (typeof module === 'object' && module.exports) module.exports = SheetEvaluate;
})(typeof globalThis !== 'undefined' ? globalThis : this);
