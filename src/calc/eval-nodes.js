'use strict';
// The evaluator of the calculation engine: a syntax tree of a formula into
// a typed value, in the cell being worked out. References, ranges and names
// read the stores; operators work on single values and spread over blocks.
// Reads the globals SheetEvalValues, SheetFormula, SheetFunctions.
(function (root) {
  const X = root.SheetEvalValues || (typeof require === 'function' ? require('./eval-values.js') : null);
  const { ArrayValue, MSG, OMITTED, OUT_OF_TIME, RANGE_CAP, RangeValue, SPILL_CAP, TICK_MASK, V, blankValue,
    cacheWrote, cellOf, errorOf, finite, gridOf, intersect, isErr, isMulti, keyOf, live, nameSheet } = X;

  // Methods of the engine, put on its prototype by `install`.
  const E = {};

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
    if (live.probe !== null) live.probe(store, c, r, c, r);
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


  function unaryScalar(op, v) {
    if (isErr(v)) return v;
    const n = V().toNumber(v);
    if (Number.isNaN(n) || (v && v.type === 'lambda')) return errorOf('#VALUE!', op === '%' ? MSG.pctNaN : MSG.signNaN);
    if (op === '%') return V().num(n / 100);
    if (op === '-') return V().num(-n);
    return V().num(n);
  }

  // A shape that is arithmetic on cells of its own sheet and written
  // numbers is compiled once into a function of the formula's cell giving
  // the plain number the tree would give, or undefined whenever any step
  // would not be a finite plain number (a cell holding anything else, a
  // division by zero, an overflow): the tree walk then works it out.
  function compile(n, last) {
    switch (n.k) {
      case 'fixed': return compile(n.n, last);
      case 'num': {
        const v = n.v;
        return typeof v === 'number' && isFinite(v) ? function () { return v; } : null;
      }
      case 'ref': {
        if (n.sheet !== undefined || n.sheetName != null) return null;
        const dc = n.col, dr = n.row, ac = !!n.absCol, ar = !!n.absRow;
        return function (st, c, r) { return st.numberAt(ac ? dc : c + dc, ar ? dr : r + dr); };
      }
      case 'un': {
        const f = compile(n.e);
        if (f === null) return null;
        if (n.op === '-') return function (st, c, r) { const a = f(st, c, r); return a === undefined ? undefined : -a; };
        return n.op === '+' ? f : null;
      }
      case 'pct': {
        const f = compile(n.e);
        return f === null ? null : function (st, c, r) { const a = f(st, c, r); return a === undefined ? undefined : a / 100; };
      }
      case 'bin': {
        if (ARITH[n.op] !== 1) return null;
        const f = compile(n.l), g = compile(n.r);
        if (f === null || g === null) return null;
        switch (n.op) {
          case '+': case '-': {
            const op = n.op;
            if (last) {
              return function (st, c, r) {
                const a = f(st, c, r); if (a === undefined) return undefined;
                const b = g(st, c, r); if (b === undefined) return undefined;
                const x = settledSum(op, a, b); return isFinite(x) ? x : undefined;
              };
            }
            if (op === '+') {
              return function (st, c, r) {
                const a = f(st, c, r); if (a === undefined) return undefined;
                const b = g(st, c, r); if (b === undefined) return undefined;
                const x = a + b; return isFinite(x) ? x : undefined;
              };
            }
            return function (st, c, r) {
              const a = f(st, c, r); if (a === undefined) return undefined;
              const b = g(st, c, r); if (b === undefined) return undefined;
              const x = a - b; return isFinite(x) ? x : undefined;
            };
          }
          case '*': return function (st, c, r) {
            const a = f(st, c, r); if (a === undefined) return undefined;
            const b = g(st, c, r); if (b === undefined) return undefined;
            const x = a * b; return isFinite(x) ? x : undefined;
          };
          case '/': return function (st, c, r) {
            const a = f(st, c, r); if (a === undefined) return undefined;
            const b = g(st, c, r); if (b === undefined || b === 0) return undefined;
            const x = a / b; return isFinite(x) ? x : undefined;
          };
          default: return function (st, c, r) {
            const a = f(st, c, r); if (a === undefined) return undefined;
            const b = g(st, c, r); if (b === undefined || (a === 0 && b <= 0)) return undefined;
            const x = Math.pow(a, b); return isFinite(x) ? x : undefined;
          };
        }
      }
      default: return null;
    }
  }

  function countNodes(n) {
    switch (n.k) {
      case 'fixed': return countNodes(n.n);
      case 'un': case 'pct': return 1 + countNodes(n.e);
      case 'bin': return 1 + countNodes(n.l) + countNodes(n.r);
      default: return 1;
    }
  }

  // The value of a shaped formula from its compiled form, or undefined when
  // it has none or the tree must work it out.
  function fastOf(shape) {
    let fast = shape.fast;
    if (fast === undefined) {
      fast = shape.calls || shape.names || shape.dynamic ? null : compile(shape.tree, true);
      shape.fast = fast;
      shape.fastNodes = fast === null ? 0 : countNodes(shape.tree);
    }
    return fast;
  }

  E.runShape = function (p, store) {
    const shape = p.shape;
    const fast = fastOf(shape);
    if (fast === null || typeof store.numberAt !== 'function') return undefined;
    const n = fast(store, p.col, p.row);
    if (n === undefined) return undefined;
    // the nodes count as evaluated for the clock
    const nodes = shape.fastNodes;
    if (((this.ticks += nodes) & TICK_MASK) < nodes) this.checkTime();
    return V().num(n);
  };

  // A span of a run (`span` from the graph's walk by runs), whose cells
  // are list[at] onwards in order: worked out from the shape's compiled
  // form while each step is a plain number, each other cell by the tree.
  E.evaluateRun = function (span, list, at) {
    const run = span.run, count = span.hi - span.lo + 1;
    const store = this.storeOf(run.sheet);
    const p = store ? this.parsed.get(list[at]) : undefined;
    const shape = p !== undefined && p.error === null ? p.shape : null;
    const same = shape !== null && shape.refs === run.refs;
    const fast = same ? fastOf(shape) : null;
    const fixed = fast === null && same && fixedShape(shape);
    if ((fast === null && !fixed) || live.probe !== null || typeof store.numberAt !== 'function' || typeof store.putNumber !== 'function') {
      for (let i = at; i < at + count; i++) this.evaluateCell(list[i]);
      return;
    }
    // a cell with a block of its own, or one watched, is settled by the tree
    const g = this.graph, blocks = g.spillRect.size !== 0 || g.spillWatch.size !== 0 || (store.spills !== undefined && store.spills.size !== 0);
    const c = run.col, step = span.dir >= 0 ? 1 : -1;
    const stats = this.stats, total = this.budget.totalMs;
    let r = step === 1 ? span.lo : span.hi;
    if (fixed) { this.evaluateFixed(list, at, count, store, c, r, step, blocks); return; }
    for (let i = at; i < at + count; i++, r += step) {
      if (((i - at) & 1023) === 0 && this.running && this.now() - this.recalcStarted > total) this.stopped = true;
      if (blocks && ownBlock(g, store, list[i], c, r)) { this.evaluateCell(list[i]); continue; }
      const n = this.stopped ? undefined : fast(store, c, r);
      if (n === undefined) { this.evaluateCell(list[i]); continue; }
      stats.evaluations++;
      store.putNumber(c, r, n);
      if (live.cache !== null && live.cache.size !== 0) cacheWrote(store, c, r);
    }
  };

  // Whether cell k (column c, row r) of a run has a block of its own or is
  // watched: the tree settles such a cell.
  const ownBlock = (g, store, k, c, r) => g.spillRect.has(k) || g.spillWatch.has(k) || !!(store.spillRect && store.spillRect(c, r));

  // Whether a shape reads nothing and calls nothing (what a delete leaves of
  // a run whose every reference it took): its value is the same in every cell.
  const fixedShape = (shape) => shape.refs.length === 0 && shape.ranges.length === 0 && !shape.calls && !shape.names && !shape.dynamic;

  // The members of a span of a run of a fixed shape, from list[at] on, the
  // first in row r: the first worked out by the tree, the others given its
  // error blamed on each (any other value is worked out cell by cell),
  // while nothing stops the pass.
  E.evaluateFixed = function (list, at, count, store, c, r, step, blocks) {
    const g = this.graph, stats = this.stats, total = this.budget.totalMs;
    let value = null;
    // the first cell's error as the store keeps it blamed on each, or -1
    let mark = -1;
    for (let i = at; i < at + count; i++, r += step) {
      if (((i - at) & 1023) === 0 && this.running && this.now() - this.recalcStarted > total) this.stopped = true;
      const k = list[i];
      if (value === null || this.stopped || (blocks && ownBlock(g, store, k, c, r))) {
        this.evaluateCell(k);
        if (value === null && !this.stopped) {
          // an error is the first cell's, blamed on it
          const v = store.value(c, r);
          value = v && v.type === 'error' && v.at === keyOf(k) ? Object.assign({}, v, { at: undefined }) : false;
          if (value !== false && typeof store.errorHere === 'function') mark = store.errorHere(value);
        }
        continue;
      }
      if (value === false) { this.evaluateCell(k); continue; }
      stats.evaluations++;
      if (mark < 0 || !store.putErrorHere(c, r, mark)) store.putValue(c, r, this.blame(value, k));
      if (live.cache !== null && live.cache.size !== 0) cacheWrote(store, c, r);
    }
  };

  E.evalBinary = function (node) {
    if (node.op === ':') return this.rangeOp(node);
    // Arithmetic on two cells of this sheet that hold plain numbers (what a
    // filled column of =A1+B1 reads) makes no value for either operand.
    // So does a cell and a number written in the formula (=A1+1 down a column).
    const nl = node.l, nr = node.r;
    const lref = nl.k === 'ref' && nl.sheet === undefined, rref = nr.k === 'ref' && nr.sheet === undefined;
    if ((lref || rref) && (lref || nl.k === 'num') && (rref || nr.k === 'num') && ARITH[node.op] === 1 && live.probe === null) {
      const store = this.homeStore !== null ? this.homeStore : this.storeOf(this.home);
      if (store !== null && typeof store.numberAt === 'function') {
        const a = lref ? store.numberAt(nl.col, nl.row) : nl.v;
        const b = a === undefined ? undefined : rref ? store.numberAt(nr.col, nr.row) : nr.v;
        if (b !== undefined) {
          // the two reference nodes count as evaluated for the clock
          if (((this.ticks += 2) & TICK_MASK) < 2) this.checkTime();
          return arithmetic(node.op, a, b, node === this.lastNode);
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
    const last = node === this.lastNode;
    if (isMulti(l) || isMulti(r)) {
      const op = node.op;
      return this.broadcast([l, r], function (vals) {
        if (isErr(vals[0])) return vals[0];
        if (isErr(vals[1])) return vals[1];
        return binaryScalar(op, vals[0], vals[1], last);
      });
    }
    return binaryScalar(node.op, cellOf(l), cellOf(r), last);
  };

  // The last step of a formula, a sum or a difference that comes to within
  // the last bits of zero (0.1+0.2-0.3), gives 0: what is left is the error of
  // writing the operands in binary, as Excel and the other spreadsheets take it.
  function settledSum(op, a, b) {
    const x = op === '+' ? a + b : a - b;
    return x !== 0 && V().nearlyEqual(a, op === '+' ? -b : b) ? 0 : x;
  }

  function dateKind(v) {
    if (!v || v.type !== 'number' || !v.format) return null;
    const kind = v.format.kind;
    return kind === 'date' || kind === 'datetime' ? kind : null;
  }

  const ARITH = { '+': 1, '-': 1, '*': 1, '/': 1, '^': 1 };

  // binaryScalar of two plain numbers, which carry no date to pass on.
  function arithmetic(op, a, b, last) {
    const SV = V();
    switch (op) {
      case '+': return finite(SV.num(last ? settledSum(op, a, b) : a + b));
      case '-': return finite(SV.num(last ? settledSum(op, a, b) : a - b));
      case '*': return finite(SV.num(a * b));
      case '/': return b === 0 ? errorOf('#DIV/0!', MSG.div0) : finite(SV.num(a / b));
      default: return power(a, b);
    }
  }

  function binaryScalar(op, l, r, last) {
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
      case '+': n = last ? settledSum(op, a, b) : a + b; break;
      case '-': n = last ? settledSum(op, a, b) : a - b; break;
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
    if (live.probe !== null) live.probe(store, e.col, e.row, e.col, e.row);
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

  const SheetEvalNodes = { install: function (proto) { Object.assign(proto, E); } };
  root.SheetEvalNodes = SheetEvalNodes;
  if (typeof module === 'object' && module.exports) module.exports = SheetEvalNodes;
})(typeof globalThis !== 'undefined' ? globalThis : this);
