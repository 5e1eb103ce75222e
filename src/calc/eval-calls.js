'use strict';
// Calls in the calculation engine: the arguments of a function row as the
// row asks for them (lazy, lists, places), LET and LAMBDA with their frames,
// references a function is given (OFFSET, INDEX, the range operator,
// INDIRECT) and the context every function's run(args, ctx) receives.
// Reads the globals SheetEvalValues, SheetFormula, SheetFunctions.
(function (root) {
  const X = root.SheetEvalValues || (typeof require === 'function' ? require('./eval-values.js') : null);
  const { ArrayValue, LAST_COL, LAST_ROW, MAX_DEPTH, MSG, OMITTED, RANGE_CAP, RangeValue, SPILL_CAP,
    TICK_MASK, V, blankValue, cellOf, errorOf, finite, gridOf, isErr, isMulti, isRangeLike, lazyForm,
    nameSheet } = X;

  // Methods of the engine, put on its prototype by `install`.
  const E = {};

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
    if (entry.criteria !== undefined) {
      const at = this.liftedCriteria(entry.criteria, args);
      if (at !== null) {
        return this.broadcast(at.map((i) => args[i]), function (vals) {
          const own = args.slice();
          for (let k = 0; k < at.length; k++) own[at[k]] = vals[k];
          return finite(entry.run(own, ctx));
        });
      }
    }
    if (entry.each && args.some(isMulti)) {
      const seesErrors = !!entry.seesErrors;
      return this.broadcast(args, function (vals) {
        if (!seesErrors) for (let i = 0; i < vals.length; i++) if (isErr(vals[i])) return vals[i];
        return finite(entry.run(vals, ctx));
      });
    }
    const table = root.SheetFunctions;
    if (!table || typeof table.calling !== 'function') return finite(entry.run(args, ctx));
    const was = table.calling(this);
    try {
      return finite(entry.run(args, ctx));
    } finally {
      table.calling(was);
    }
  };

  // The criteria arguments of a conditional count or sum that hold blocks,
  // answered one criterion at a time: `which` lists their places, or says
  // 'odd' or 'even' for every other one. In an ordinary formula read from a
  // file a range is one criterion (the cell in line), a constant block still
  // many, as in Excel. Null when there is none to spread.
  E.liftedCriteria = function (which, args) {
    const at = [];
    if (Array.isArray(which)) { for (const i of which) if (i < args.length) at.push(i); }
    else for (let i = which === 'odd' ? 1 : 2; i < args.length; i += 2) at.push(i);
    const legacy = this.isLegacy();
    const lifted = at.filter((i) => isMulti(args[i]) && (!legacy || args[i].isArray));
    return lifted.length ? lifted : null;
  };

  // The cell of a block in line with the formula being calculated, where
  // that formula is an ordinary one read from a file; null for any other.
  E.inLine = function (v) {
    return this.isLegacy() ? this.single(v) : null;
  };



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

  const SheetEvalCalls = { install: function (proto) { Object.assign(proto, E); } };
  root.SheetEvalCalls = SheetEvalCalls;
  if (typeof module === 'object' && module.exports) module.exports = SheetEvalCalls;
})(typeof globalThis !== 'undefined' ? globalThis : this);
