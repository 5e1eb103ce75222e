'use strict';
// The calculation engine of a workbook: keeps the parsed formula of every
// formula cell and one dependency graph, recalculates what an edit dirties in
// order, evaluates syntax trees into typed values, runs calls, LET and LAMBDA,
// resolves defined names, spills block results into the stores and settles
// OFFSET and INDIRECT in passes. It owns no cell data: sources come from the
// cell stores and results go back through them.
// The engine is cut by concept: this file keeps the engine object, wiring,
// edits, recalculation and its order, circular references and defined names;
// the evaluator, calls, spills and the OFFSET and INDIRECT passes are the
// parts it puts on the engine's prototype.
// Reads the globals SheetEvalCalls, SheetEvalNodes, SheetEvalPasses,
// SheetEvalSpills, SheetEvalValues, SheetFormula, SheetFunctions, SheetGraph,
// SheetValues.
(function (root) {
  // Outside the page the parts are loaded here, in the page's order.
  const part = (global, file) => root[global] || (typeof require === 'function' ? require('./' + file) : null);
  const X = part('SheetEvalValues', 'eval-values.js');
  const PARTS = [part('SheetEvalNodes', 'eval-nodes.js'), part('SheetEvalCalls', 'eval-calls.js'),
    part('SheetEvalSpills', 'eval-spills.js'), part('SheetEvalPasses', 'eval-passes.js')];
  const { ArrayValue, BOOK, CYCLE_HIT, CYCLE_PROBE_MAX, DYNAMIC_CALLS, Dirty, ELEMENTWISE, FOLLOW_DEPTH,
    Halt, KEPT_LAMBDA_RE, LAZY, MAX_DEPTH, MAX_PASSES, MSG, NEEDS_ARRAYS, OMITTED, RANGE_CAP, RangeValue,
    SPILL_CAP, V, cacheDropStore, cacheWrote, eachChild, errorOf, idOf, idSheet, key, keyOf, live, mentions,
    parseKey, parseTextKey, sameRects, textKey, wrapStore } = X;

  // ---------------------------------------------------------------- engine

  const DEEPER = { deeper: true };
  const PROBE_DEPTH = 200;

  function Engine(source, opts) {
    opts = opts || {};
    this.book = source && source.isWorkbook ? source : wrapStore(source);
    this.graph = new root.SheetGraph.Graph({ ids: true });
    // a parse knows its cell, so the map lists no ids of its own
    this.parsed = new root.SheetGraph.IdMap((p) => key(p.sheet, p.col, p.row));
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
    this.lastNode = null; // the root of the formula being evaluated, whose last sum settles to 0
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
    this.parses = 0; // grows whenever a parse is made or forgotten
    this.ordersParses = -1;
    this.MAX_PASSES = MAX_PASSES;
    this.SPILL_CAP = SPILL_CAP;
    if (opts.textNames) this.setTextNames(opts.textNames);
  }

  const E = Engine.prototype;

  E.now = function () { return this.o.now(); };

  E.storeOf = function (sheet) { return this.book.store(sheet) || null; };

  // ------------------------------------------------------- parsing, wiring

  // The parse of one formula cell. The entry carries the key split once
  // (`sheet`, `col`, `row`) for the evaluations to come, so it also serves
  // as the cell's place (`cur`). A formula of a known shape (a fill, a
  // paste, a column of =A1+1) keeps only the shape: its tree is made from it
  // when first asked for, and the evaluator may work the shape out directly.
  function Parsed(ast, error, sheet, col, row, shape) {
    this.tree = ast;
    this.error = error;
    this.sheet = sheet;
    // kept as small integers whatever arithmetic gave them: one place kept
    // as a float would widen the field, and every parse would be migrated
    // the next time it is read
    this.col = col === (col | 0) ? col | 0 : col;
    this.row = row === (row | 0) ? row | 0 : row;
    this.shape = shape;
  }
  Object.defineProperty(Parsed.prototype, 'ast', {
    get: function () {
      if (this.tree === null && this.shape !== null) this.tree = root.SheetFormula.placeShape(this.shape, this.col, this.row);
      return this.tree;
    },
  });

  // `known`, from a walk of the store that keeps the shapes itself: null,
  // or the shape the store holds src to be the writing of at the cell.
  E.parseInto = function (k, src, sheet, col, row, known) {
    if (col === undefined) { const at = parseKey(k); sheet = at.sheet; col = at.col; row = at.row; }
    let ast = null, error = null, shape = null;
    try {
      // Formulas of one shape (a fill, a paste) share one parse.
      const SF = root.SheetFormula;
      if (known) shape = known;
      else if (typeof SF.shapeAt === 'function' && typeof col === 'number' && typeof row === 'number') {
        shape = SF.shapeAt(src, col, row);
        if (shape === null) ast = SF.parse(src);
      } else ast = SF.parse(src);
    } catch (e) {
      error = e && e.message ? e.message : String(e);
    }
    const entry = new Parsed(ast, error, sheet, col, row, shape);
    this.parsed.set(k, entry);
    if (shape !== null && known === undefined) {
      // the store may keep the shape for the text
      const store = this.storeOf(sheet);
      if (store !== null && typeof store.keepShape === 'function') store.keepShape(col, row, src, shape);
    }
    this.parses++;
    if (shape !== null || ast) {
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
    if (this.parsed.delete(k)) this.parses++;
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
    if (live.cache !== null) live.cache.clear();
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
    if (live.cache !== null) live.cache.clear();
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
    if (live.cache !== null) live.cache.clear();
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
        if (idSheet(pk) !== id) continue;
        if (typeof readers === 'number') { if (idSheet(readers) !== id) out.add(readers); } else for (const d of readers) if (idSheet(d) !== id) out.add(d);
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
      dirty.found = found;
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
    if (one === undefined) return this.dirtyOf(this.withPlaceReaders(list, rects));
    if (this.ordersAt !== g.version || this.ordersPlaces !== pl.version || this.ordersParses !== this.parses) {
      this.orders.clear();
      this.ordersAt = g.version;
      this.ordersPlaces = pl.version;
      this.ordersParses = this.parses;
    }
    const kept = this.orders.get(one);
    if (kept !== undefined) return kept;
    const found = this.dirtyOf(this.withPlaceReaders(list, rects));
    // working out the order changes neither graph
    if (this.orders.size >= KEPT_ORDERS) this.orders.clear();
    found.seed = one;
    this.orders.set(one, found);
    return found;
  };

  // The dirty subgraph by runs where the graph can order it so, else cell
  // by cell.
  E.dirtyOf = function (seeds) {
    const g = this.graph;
    return (g._runs.size !== 0 && g.dirtyRuns(seeds)) || g.dirtyFrom(seeds);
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
      live.cache = new Map();
    }
    try {
      const dirty = order();
      this.stats.lastDirty = dirty.size;
      let found = null;
      if (this.dynamic.size && dirty.ids.some((k) => this.dynamic.has(k))) {
        found = this.evaluateDynamic(dirty);
      } else {
        const list = dirty.ids;
        // A kept order keeps the parses of its cells too, looked up once.
        const found = dirty.found;
        if (found !== undefined && found.runs !== undefined && found.runs.length !== 0) {
          // the spans of runs worked out whole, the other cells one by one
          const runs = found.runs;
          let j = 0;
          for (let i = 0; i < list.length;) {
            if (j < runs.length && runs[j].at === i) {
              const span = runs[j++];
              this.evaluateRun(span, list, i);
              i += span.hi - span.lo + 1;
            } else this.evaluateCell(list[i++]);
          }
        } else if (found !== undefined && found.seed !== undefined && this.orders.get(found.seed) === found) {
          if (found.entries === undefined) found.entries = list.map((k) => this.parsed.get(k) || null);
          const entries = found.entries;
          for (let i = 0; i < list.length; i++) this.evaluateCell(list[i], entries[i]);
        } else {
          for (let i = 0; i < list.length; i++) this.evaluateCell(list[i]);
        }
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
        live.cache = null;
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
    // formula id -> node id
    const fid = new root.SheetGraph.IdIndex();
    const keys = []; // node id -> formula key, or null for a range node
    const literals = [];
    for (const k of seeds) {
      const p = parsed.get(k);
      if (p && (p.tree !== null || p.shape !== null)) { if (!fid.has(k)) { fid.set(k, keys.length); keys.push(k); } } else literals.push(k);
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
      const refs = g.refsOf(k);
      if (typeof refs === 'number') {
        const w = fid.get(refs);
        if (w !== undefined) out = [w];
      } else if (refs !== undefined) {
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
      const at = parsed.get(keys[i]);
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
    if (set.size > CYCLE_PROBE_MAX || live.probe !== null) { for (const k of set) this.markCycle(k); return; }
    const members = [];
    for (const k of set) { const p = this.parsed.get(k); if (p) members.push(p); }
    const waiting = new Set(set), busy = new Set(), circle = new Set();
    // A cell read past PROBE_DEPTH cells deep is settled first, on its
    // own, and the reading tried again: a long chain under a circle would
    // otherwise run out of stack.
    let deeper = null;
    const run = (k) => {
      waiting.delete(k);
      busy.add(k);
      const saved = [this.home, this.homeStore, this.cur, this.trace, this.cellDeadline, this.lastClock, this.env, this.depth, this.lastNode];
      try {
        this.evaluateCell(k);
      } catch (e) {
        if (e === DEEPER) { waiting.add(k); throw e; }
        if (e !== CYCLE_HIT) throw e;
        this.markCycle(k);
        circle.add(k);
        // every formula on the way to the circle reads it
        if (busy.size > 1) throw e;
      } finally {
        busy.delete(k);
        [this.home, this.homeStore, this.cur, this.trace, this.cellDeadline, this.lastClock, this.env, this.depth, this.lastNode] = saved;
      }
    };
    const meet = (k) => {
      // reading a cell on the circle puts the reader on it too
      if (busy.has(k) || circle.has(k)) throw CYCLE_HIT;
      if (!waiting.has(k)) return;
      if (busy.size >= PROBE_DEPTH) { deeper = k; throw DEEPER; }
      run(k);
    };
    const settle = (k) => {
      const stack = [k];
      while (stack.length) {
        const top = stack[stack.length - 1];
        if (!waiting.has(top)) { stack.pop(); continue; }
        try {
          run(top);
          stack.pop();
        } catch (e) {
          if (e !== DEEPER) throw e;
          const at = stack.indexOf(deeper);
          if (at < 0) { stack.push(deeper); continue; }
          // reading came round to a cell already waiting on this one: a circle
          for (const m of stack.splice(at)) { waiting.delete(m); this.markCycle(m); circle.add(m); }
        }
      }
    };
    live.probe = (store, c1, r1, c2, r2) => {
      const sheet = store && store.sheet !== undefined ? store.sheet : 0;
      if (c1 === c2 && r1 === r2) { meet(key(sheet, c1, r1)); return; }
      for (const p of members) {
        if (p.sheet === sheet && p.col >= c1 && p.col <= c2 && p.row >= r1 && p.row <= r2) meet(key(p.sheet, p.col, p.row));
      }
    };
    try {
      for (const k of set) if (waiting.has(k)) settle(k);
    } finally {
      live.probe = null;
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
    // the engine was detached, known by the parses the walk did not make
    // again. Opening a file starts with none.
    // Only formulas are walked: a plain value has nothing to calculate, so
    // opening a sheet of a million values and a few formulas costs the
    // formulas. A cell that was a formula and is not now is forgotten and
    // still visited, so a block it spilled is cleared.
    const before = this.parsed.size ? this.parsed.valueList() : null;
    for (const sh of this.book.stores()) {
      const store = sh.cells;
      const id = sh.id;
      const visit = (c, r, src, known) => {
        if (typeof src !== 'string' || src.charAt(0) !== '=') return null;
        const k = key(id, c, r);
        const entry = this.parseInto(k, src, id, c, r, walked ? known || null : undefined);
        seeds.push(k);
        return entry.shape;
      };
      // the walk keeps each shape in its cell, found as it walks
      const walked = typeof store.eachFormula === 'function' && typeof store.keepShape === 'function';
      if (typeof store.eachFormula === 'function') { store.eachFormula(visit, (n) => this.parsed.reserve(n), walked); continue; }
      const list = typeof store.formulaCells === 'function' ? store.formulaCells() : store.entries();
      for (const cell of list) visit(cell.c, cell.r, cell.src);
    }
    if (before) {
      for (const p of before) {
        const k = key(p.sheet, p.col, p.row);
        if (this.parsed.get(k) === p) { this.forget(k); seeds.push(k); }
      }
    }
    return this.runRecalc(() => {
      // Mostly runs: the walk by runs orders them as a few nodes. Many
      // formulas alone are ordered by pulling, since pushing each to its
      // readers may meet every range over it.
      const g = this.graph;
      const found = g.members * 8 >= seeds.length * 7 ? g.dirtyRuns(seeds) : null;
      if (found === null) return this.orderAll(seeds);
      const dirty = new Dirty(found.order, found.cycle, found.size);
      dirty.found = found;
      return dirty;
    });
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

  // `entry`, when given, is the cell's parse as `parsed` holds it.
  E.evaluateCell = function (k, entry) {
    const p = entry !== undefined ? entry || undefined : this.parsed.get(k);
    const at = p ? p : parseKey(k);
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
          value = p.shape !== null && live.probe === null ? this.runShape(p, store) : undefined;
          if (value === undefined) {
            const ast = p.ast;
            this.lastNode = ast;
            value = this.evalNode(ast);
          }
        } catch (e) {
          if (e === CYCLE_HIT || e === DEEPER) throw e;
          value = this.failure(e, true);
          this.env = null;
          this.depth = 0;
        }
        if (this.running && this.lastClock - this.recalcStarted > this.budget.totalMs) this.stopped = true;
        if (traced && !sameRects(this.graph.dynRects.get(k), this.trace)) this.graph.setDynamic(k, this.trace);
        this.trace = null;
        if (value && value.type === 'lambda') value = errorOf('#CALC!', MSG.lambdaResult);
        value = this.settle(k, at, store, value);
        // A formula never holds an empty result: one that comes to an empty
        // cell holds 0, as in Excel, so ISBLANK and COUNT see a number.
        if (value.type === 'blank') value = V().num(0);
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
      if ((entry.tree === null && entry.shape === null) || (!all && idSheet(k) !== scope)) continue;
      // a shape without bare words mentions no name
      if (entry.shape !== null && !entry.shape.names) continue;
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

  for (const p of PARTS) p.install(E);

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
