'use strict';
// Dynamic arrays: SEQUENCE, SORT, FILTER, UNIQUE and their kin; the
// functions that call a LAMBDA (MAP, REDUCE, SCAN, BYROW, BYCOL,
// MAKEARRAY); block shaping (TAKE, DROP, VSTACK, TOCOL, WRAPROWS...);
// GROUPBY and PIVOTBY.
// Publishes no global of its own: the rows join SheetFunctions.FUNCTIONS.
// Reads the globals SheetFunctions, SheetValues.
(function (root) {
  const SF = root.SheetFunctions;
  const SV = root.SheetValues;
  const H = SF.helpers;
  const R = SF.read;
  const { one, numArg, bad, isErrVal } = R;
  const isRange = H.isRange;
  const add = SF.add;
  const { err, num, row, isBlank } = SF.make;

  // ================================================ dynamic arrays

  const ARR_MSG = {
    sequenceSize: 'SEQUENCE wants at least one row and one column',
    randSize: 'RANDARRAY wants at least one row and one column',
    randOrder: 'RANDARRAY: the minimum is above the maximum',
    randWhole: 'RANDARRAY: no whole number between the minimum and the maximum',
    mmultShape: 'MMULT wants as many columns in the first block as rows in the second',
    mmultNumbers: 'MMULT works on numbers',
    mmultRange: 'the result is too large or not a number',
    blockPrefix: 'the block is larger than ',
    uniqueNothing: 'UNIQUE found nothing',
    sortArgs: 'SORT wants a number, or a row or column of numbers, for the column to sort by and the order',
    sortKey: 'SORT wants a column inside the block and an order of 1 or -1',
    sortbyPairs: 'SORTBY wants each list to sort by followed by its order',
    sortbyLine: 'SORTBY sorts by a column or a row',
    sortbyLength: 'SORTBY lists must be as long as the block',
    sortbyBoth: 'SORTBY cannot sort by both a column and a row',
    sortbyOrder: 'SORTBY wants an order of 1 or -1',
    filterShape: 'FILTER wants a column of conditions as tall as the block, or a row as wide',
    filterText: 'FILTER wants conditions that are numbers or TRUE and FALSE, not text',
    filterNothing: 'FILTER found nothing',
    notLambda: 'the last value must be a LAMBDA',
    oneResult: 'a LAMBDA called for each element must give one value',
    mapSize: 'MAP wants blocks of the same size',
    reduceNothing: 'REDUCE has nothing to reduce',
    makearraySize: 'MAKEARRAY wants at least one row and one column',
  };
  const gridArg = R.gridArg, spillIfOver = R.spillIfOver, block = R.block;

  function isLambda(v) { return !!v && v.type === 'lambda'; }

  // What a LAMBDA gave for one element, made one value.
  function oneResult(v) {
    if (!isRange(v)) return v == null ? SV.BLANK : v;
    if (v.length !== 1) return err('#CALC!', ARR_MSG.oneResult);
    const x = v.at(0);
    return x == null ? SV.BLANK : x;
  }
  // An element handed to a LAMBDA: an empty cell reads as 0, as a formula
  // reading that cell sees it.
  function element(v) { return isBlank(v) ? num(0) : v; }

  // Sort keys: a class per value (numbers, text, booleans, then errors and
  // blanks, which stay last in either direction) and what orders inside it,
  // worked out once per line instead of once per comparison.
  // Errors sort above every value and among themselves by Excel's error
  // numbers (#N/A above #NAME? above #DIV/0!), so a descending sort puts
  // them first, as Excel does; this program's own codes come last.
  const ERROR_RANK = { '#NULL!': 1, '#DIV/0!': 2, '#VALUE!': 3, '#REF!': 4, '#NAME?': 5, '#NUM!': 6, '#N/A': 7,
    '#SPILL!': 9, '#CALC!': 14, '#CYCLE!': 15, '#ERROR!': 16 };
  function sortKey(values, dir) {
    const n = values.length;
    const cls = new Uint8Array(n), nv = new Float64Array(n), sv = new Array(n);
    for (let i = 0; i < n; i++) {
      const v = values[i];
      if (isBlank(v)) cls[i] = 4;
      else if (v.type === 'error') { cls[i] = 3; nv[i] = ERROR_RANK[v.code] || 17; }
      else if (v.type === 'string') { cls[i] = 1; sv[i] = v.s.toLowerCase(); }
      else if (v.type === 'boolean') { cls[i] = 2; nv[i] = v.b ? 1 : 0; }
      else if (v.type === 'number') nv[i] = v.n;
      else { cls[i] = 1; sv[i] = SV.toText(v).toLowerCase(); }
    }
    return { cls: cls, nv: nv, sv: sv, dir: dir };
  }
  // The stable order of n lines by the keys in turn.
  function sortedLines(n, keys) {
    const order = new Array(n);
    for (let i = 0; i < n; i++) order[i] = i;
    order.sort(function (a, b) {
      for (let k = 0; k < keys.length; k++) {
        const key = keys[k], ca = key.cls[a], cb = key.cls[b];
        // a blank is last whatever the direction
        if (ca === 4 || cb === 4) {
          if (ca === cb) continue;
          return ca < cb ? -1 : 1;
        }
        if (ca !== cb) return (ca < cb ? -1 : 1) * key.dir;
        let c;
        if (ca === 1) { const x = key.sv[a], y = key.sv[b]; c = x < y ? -1 : x > y ? 1 : 0; }
        else { const x = key.nv[a], y = key.nv[b]; c = x < y ? -1 : x > y ? 1 : 0; }
        if (c !== 0) return c * key.dir;
      }
      return a - b;
    });
    return order;
  }
  // The block with its lines (rows, or columns with byCol) in a new order.
  function reordered(ctx, g, order, byCol) {
    const rows = g.rows, cols = g.cols, cells = new Array(rows * cols);
    for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) {
      const v = byCol ? g.get(i, order[j]) : g.get(order[i], j);
      cells[i * cols + j] = v == null ? SV.BLANK : v;
    }
    return block(ctx, rows, cols, cells);
  }
  // The values of line `at` of the block, across the other direction.
  function lineValues(g, at, byCol) {
    const n = byCol ? g.rows : g.cols;
    const out = new Array(n);
    for (let i = 0; i < n; i++) out[i] = byCol ? g.get(i, at) : g.get(at, i);
    return out;
  }
  // The values across each line at position `at` (a key column of the lines).
  function keyValues(g, at, byCol) {
    const n = byCol ? g.cols : g.rows;
    const out = new Array(n);
    for (let i = 0; i < n; i++) out[i] = byCol ? g.get(at, i) : g.get(i, at);
    return out;
  }
  // A number or a single row or column of them, as values; null for a
  // block of more than one row and one column.
  function listOf(v) {
    if (!isRange(v)) return [v];
    if (v.rows > 1 && v.cols > 1) return null;
    const out = [];
    for (let i = 0; i < v.length; i++) { const x = v.at(i); out.push(x == null ? SV.BLANK : x); }
    return out;
  }
  // An order of 1 or -1, as a number (TRUE is 1); 0 for anything else.
  function orderOf(v) {
    if (!v || v.type === 'error' || v.type === 'string' || isBlank(v)) return 0;
    const n = SV.toNumber(v);
    return n === 1 || n === -1 ? n : 0;
  }
  // The key UNIQUE groups a line's value by, and GROUPBY its fields: case
  // folded, 0 and -0 one.
  function keyPart(v) {
    if (isBlank(v)) return 'e';
    switch (v.type) {
      case 'number': return 'n' + (v.n === 0 ? 0 : v.n);
      case 'boolean': return v.b ? 'b1' : 'b0';
      case 'string': return 's' + v.s.toLowerCase();
      case 'error': return 'x' + v.code;
      default: return 's' + SV.toText(v).toLowerCase();
    }
  }
  H.valueKey = keyPart;

  function sequence(args, ctx) {
    const got = R.nums(args);
    if (!Array.isArray(got)) return got;
    const rows = Math.trunc(got[0]);
    const cols = args.length > 1 ? Math.trunc(got[1]) : 1;
    const start = args.length > 2 ? got[2] : 1, step = args.length > 3 ? got[3] : 1;
    if (!(rows >= 1) || !(cols >= 1)) return err('#CALC!', ARR_MSG.sequenceSize);
    const over = spillIfOver(ctx, rows * cols);
    if (over) return over;
    const cells = new Array(rows * cols);
    for (let i = 0; i < cells.length; i++) cells[i] = num(start + i * step);
    return block(ctx, rows, cols, cells);
  }

  function randArray(args, ctx) {
    const defaults = [1, 1, 0, 1];
    const got = [];
    for (let i = 0; i < 4; i++) {
      if (args.length <= i) { got.push(defaults[i]); continue; }
      const n = numArg(args[i]);
      if (typeof n !== 'number') return n;
      got.push(n);
    }
    const whole = args.length > 4 && R.truthy(args[4]);
    const rows = Math.trunc(got[0]), cols = Math.trunc(got[1]), lo = got[2], hi = got[3];
    if (!(rows >= 1) || !(cols >= 1)) return err('#CALC!', ARR_MSG.randSize);
    if (lo > hi) return bad(ARR_MSG.randOrder);
    const over = spillIfOver(ctx, rows * cols);
    if (over) return over;
    const wlo = Math.ceil(lo), whi = Math.floor(hi);
    if (whole && wlo > whi) return bad(ARR_MSG.randWhole);
    const cells = new Array(rows * cols);
    for (let i = 0; i < cells.length; i++) {
      const u = Math.random();
      cells[i] = num(whole ? wlo + Math.floor(u * (whi - wlo + 1)) : lo + u * (hi - lo));
    }
    return block(ctx, rows, cols, cells);
  }

  function transpose(args, ctx) {
    const g = gridArg(args[0], ctx);
    const over = spillIfOver(ctx, g.rows * g.cols);
    if (over) return over;
    const rows = g.cols, cols = g.rows, cells = new Array(rows * cols);
    for (let i = 0; i < g.rows; i++) for (let j = 0; j < g.cols; j++) {
      const v = g.get(i, j);
      cells[j * cols + i] = v == null ? SV.BLANK : v;
    }
    return block(ctx, rows, cols, cells);
  }

  // The numbers of a block, NaN where a cell holds anything else.
  function numbersOf(g, ctx) {
    const out = new Float64Array(g.rows * g.cols);
    for (let i = 0; i < g.rows; i++) {
      ctx.tick();
      for (let j = 0; j < g.cols; j++) {
        const v = g.get(i, j);
        out[i * g.cols + j] = v && v.type === 'number' ? v.n : NaN;
      }
    }
    return out;
  }
  function mmult(args, ctx) {
    const a = gridArg(args[0], ctx), b = gridArg(args[1], ctx);
    if (a.cols !== b.rows) return bad(ARR_MSG.mmultShape);
    const over = spillIfOver(ctx, a.rows * b.cols);
    if (over) return over;
    const x = numbersOf(a, ctx), y = numbersOf(b, ctx);
    const n = a.cols, rows = a.rows, cols = b.cols, cells = new Array(rows * cols);
    const notNumber = function (g, i, j) {
      const v = g.get(i, j);
      return v && v.type === 'error' ? v : bad(ARR_MSG.mmultNumbers);
    };
    for (let i = 0; i < rows; i++) {
      ctx.tick();
      for (let j = 0; j < cols; j++) {
        let s = 0;
        for (let k = 0; k < n; k++) {
          const p = x[i * n + k];
          if (p !== p) return notNumber(a, i, k);
          const q = y[k * cols + j];
          if (q !== q) return notNumber(b, k, j);
          s += p * q;
        }
        // A product past the largest number is an error, not an infinity.
        cells[i * cols + j] = isFinite(s) ? num(s) : err('#NUM!', ARR_MSG.mmultRange);
      }
    }
    return block(ctx, rows, cols, cells);
  }

  function unique(args, ctx) {
    const byCol = args.length > 1 && R.truthy(args[1]);
    const once = args.length > 2 && R.truthy(args[2]);
    const g = gridArg(args[0], ctx);
    if (g.rows * g.cols > ctx.cap) {
      return err('#SPILL!', ARR_MSG.blockPrefix + String(ctx.cap).replace(/\B(?=(\d{3})+(?!\d))/g, ',') + ' cells');
    }
    const lines = byCol ? g.cols : g.rows, width = byCol ? g.rows : g.cols;
    const seen = new Map(), firsts = [];
    for (let l = 0; l < lines; l++) {
      if ((l & 1023) === 0) ctx.tick();
      let key;
      if (width === 1) {
        // One value per line: a number is its own key (the map takes 0 and
        // -0 for one), every other kind a text that starts with a letter.
        const v = byCol ? g.get(0, l) : g.get(l, 0);
        key = v && v.type === 'number' ? v.n : keyPart(v);
      }
      else {
        const parts = new Array(width);
        for (let i = 0; i < width; i++) parts[i] = keyPart(byCol ? g.get(i, l) : g.get(l, i));
        key = parts.join('\u0001');
      }
      const at = seen.get(key);
      if (at === undefined) { seen.set(key, firsts.length); firsts.push({ line: l, count: 1 }); }
      else firsts[at].count++;
    }
    const kept = [];
    for (const f of firsts) if (!once || f.count === 1) kept.push(f.line);
    if (!kept.length) return err('#CALC!', ARR_MSG.uniqueNothing);
    const rows = byCol ? g.rows : kept.length, cols = byCol ? kept.length : g.cols;
    const cells = new Array(rows * cols);
    for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) {
      const v = byCol ? g.get(i, kept[j]) : g.get(kept[i], j);
      cells[i * cols + j] = v == null ? SV.BLANK : v;
    }
    return block(ctx, rows, cols, cells);
  }

  function sort(args, ctx) {
    const byCol = args.length > 3 && R.truthy(args[3]);
    const indexes = args.length > 1 ? listOf(args[1]) : [num(1)];
    const orders = args.length > 2 ? listOf(args[2]) : [num(1)];
    if (!indexes || !orders) return bad(ARR_MSG.sortArgs);
    for (const v of indexes.concat(orders)) if (isErrVal(v)) return v;
    const g = gridArg(args[0], ctx);
    // The size is known before a cell is read: SORT(A:XFD) stops here.
    const over = spillIfOver(ctx, g.rows * g.cols);
    if (over) return over;
    const width = byCol ? g.rows : g.cols;
    const picked = [];
    for (let k = 0; k < indexes.length; k++) {
      const at = Math.trunc(SV.toNumber(indexes[k]));
      const dir = orderOf(orders[Math.min(k, orders.length - 1)]);
      if (!(at >= 1 && at <= width) || dir === 0) return bad(ARR_MSG.sortKey);
      picked.push([at - 1, dir]);
    }
    const keys = picked.map(function (p) { return sortKey(keyValues(g, p[0], byCol), p[1]); });
    return reordered(ctx, g, sortedLines(byCol ? g.cols : g.rows, keys), byCol);
  }

  function sortBy(args, ctx) {
    if (args.length > 3 && args.length % 2 === 0) return bad(ARR_MSG.sortbyPairs);
    const g = gridArg(args[0], ctx);
    const over = spillIfOver(ctx, g.rows * g.cols);
    if (over) return over;
    let byCol = null;
    const keys = [];
    for (let i = 1; i < args.length; i += 2) {
      if (isErrVal(args[i])) return args[i];
      const list = gridArg(args[i], ctx);
      if (list.rows > 1 && list.cols > 1) return bad(ARR_MSG.sortbyLine);
      let cols;
      if (list.rows === 1 && list.cols === 1) cols = g.cols === 1 && g.rows > 1;
      else cols = list.rows === 1;
      const len = cols ? list.cols : list.rows;
      if (len !== (cols ? g.cols : g.rows)) return bad(ARR_MSG.sortbyLength);
      if (byCol !== null && byCol !== cols) return bad(ARR_MSG.sortbyBoth);
      byCol = cols;
      let dir = 1;
      if (i + 1 < args.length) {
        const o = one(args[i + 1]);
        if (isErrVal(o)) return o;
        dir = orderOf(o);
        if (dir === 0) return bad(ARR_MSG.sortbyOrder);
      }
      const values = new Array(len);
      for (let k = 0; k < len; k++) values[k] = cols ? list.get(0, k) : list.get(k, 0);
      keys.push(sortKey(values, dir));
    }
    return reordered(ctx, g, sortedLines(byCol ? g.cols : g.rows, keys), byCol);
  }

  function filter(args, ctx) {
    const g = gridArg(args[0], ctx), inc = gridArg(args[1], ctx);
    let byCol;
    if (inc.cols === 1 && inc.rows === g.rows) byCol = false;
    else if (inc.rows === 1 && inc.cols === g.cols) byCol = true;
    else return bad(ARR_MSG.filterShape);
    const n = byCol ? inc.cols : inc.rows;
    const keep = [];
    let text = false;
    for (let i = 0; i < n; i++) {
      if ((i & 1023) === 0) ctx.tick();
      const v = byCol ? inc.get(0, i) : inc.get(i, 0);
      if (v && v.type === 'error') return v;
      if (v && v.type === 'string') text = true;
      else if (R.truthy(v)) keep.push(i);
    }
    // A condition that is text is no condition, as in Excel.
    if (text) return bad(ARR_MSG.filterText);
    if (!keep.length) {
      if (args.length < 3) return err('#CALC!', ARR_MSG.filterNothing);
      const e = args[2];
      return isRange(e) ? ctx.array(1, 1, [one(e)]) : e;
    }
    const rows = byCol ? g.rows : keep.length, cols = byCol ? keep.length : g.cols;
    // What is kept is counted before any of it is copied.
    const over = spillIfOver(ctx, rows * cols);
    if (over) return over;
    const cells = new Array(rows * cols);
    for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) {
      const v = byCol ? g.get(i, keep[j]) : g.get(keep[i], j);
      cells[i * cols + j] = v == null ? SV.BLANK : v;
    }
    return block(ctx, rows, cols, cells);
  }

  // -------- functions that call a LAMBDA

  function map(args, ctx) {
    const f = args[args.length - 1];
    if (!isLambda(f)) return bad(ARR_MSG.notLambda);
    const grids = [];
    for (let i = 0; i < args.length - 1; i++) grids.push(gridArg(args[i], ctx));
    const rows = grids[0].rows, cols = grids[0].cols;
    for (const g of grids) if (g.rows !== rows || g.cols !== cols) return bad(ARR_MSG.mapSize);
    if (f.params && f.params.length !== grids.length) {
      return bad('this LAMBDA wants ' + f.params.length + ' values, MAP gives it ' + grids.length);
    }
    const over = spillIfOver(ctx, rows * cols);
    if (over) return over;
    const cells = new Array(rows * cols);
    for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) {
      const vals = new Array(grids.length);
      for (let k = 0; k < grids.length; k++) vals[k] = element(grids[k].get(i, j));
      cells[i * cols + j] = oneResult(ctx.apply(f, vals));
    }
    return block(ctx, rows, cols, cells);
  }

  // REDUCE and SCAN: (initial, block, LAMBDA) or (block, LAMBDA). The block
  // is walked position by position, never copied.
  function folder(keepAll) {
    return function (args, ctx) {
      const f = args[args.length - 1];
      if (!isLambda(f)) return bad(ARR_MSG.notLambda);
      const g = gridArg(args[args.length - 2], ctx);
      const rows = g.rows, cols = g.cols, n = rows * cols;
      if (keepAll) {
        const over = spillIfOver(ctx, n);
        if (over) return over;
      }
      let acc, from = 0;
      if (args.length === 3) acc = isRange(args[0]) ? one(args[0]) : args[0];
      else {
        if (n === 0) return err('#CALC!', ARR_MSG.reduceNothing);
        acc = element(g.get(0, 0));
        from = 1;
      }
      const cells = keepAll ? new Array(n) : null;
      if (keepAll && from === 1) cells[0] = acc;
      for (let p = from; p < n; p++) {
        const i = Math.floor(p / cols), j = p - i * cols;
        acc = oneResult(ctx.apply(f, [acc, element(g.get(i, j))]));
        if (keepAll) cells[p] = acc;
        else if (acc.type === 'error') return acc;
      }
      return keepAll ? block(ctx, rows, cols, cells) : acc;
    };
  }

  // BYROW and BYCOL: one result per line, each line handed over whole.
  function byLine(cols) {
    return function (args, ctx) {
      const f = args[1];
      if (!isLambda(f)) return bad(ARR_MSG.notLambda);
      const g = gridArg(args[0], ctx);
      const lines = cols ? g.cols : g.rows, width = cols ? g.rows : g.cols;
      const over = spillIfOver(ctx, lines);
      if (over) return over;
      const out = new Array(lines);
      for (let l = 0; l < lines; l++) {
        const line = lineValues(g, l, cols);
        for (let k = 0; k < width; k++) if (line[k] == null) line[k] = SV.BLANK;
        out[l] = oneResult(ctx.apply(f, [cols ? ctx.array(width, 1, line) : ctx.array(1, width, line)]));
      }
      return cols ? block(ctx, 1, lines, out) : block(ctx, lines, 1, out);
    };
  }

  function makeArray(args, ctx) {
    const f = args[2];
    if (!isLambda(f)) return bad(ARR_MSG.notLambda);
    const got = R.nums(args, 0, 2);
    if (!Array.isArray(got)) return got;
    const rows = Math.trunc(got[0]), cols = Math.trunc(got[1]);
    if (!(rows >= 1) || !(cols >= 1)) return err('#CALC!', ARR_MSG.makearraySize);
    const over = spillIfOver(ctx, rows * cols);
    if (over) return over;
    const cells = new Array(rows * cols);
    for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) {
      cells[i * cols + j] = oneResult(ctx.apply(f, [num(i + 1), num(j + 1)]));
    }
    return block(ctx, rows, cols, cells);
  }

  add({
    // SEQUENCE(rows, [columns], [start], [step])
    SEQUENCE: row(1, 4, sequence),
    // RANDARRAY([rows], [columns], [min], [max], [whole_number])
    RANDARRAY: row(0, 5, randArray, { impure: true }),
    // TRANSPOSE(array)
    TRANSPOSE: row(1, 1, transpose),
    // MMULT(array1, array2)
    MMULT: row(2, 2, mmult),
    // UNIQUE(array, [by_col], [exactly_once])
    UNIQUE: row(1, 3, unique),
    // SORT(array, [sort_index], [sort_order], [by_col])
    SORT: row(1, 4, sort),
    // SORTBY(array, by_array1, [sort_order1], ...)
    SORTBY: row(2, Infinity, sortBy),
    // FILTER(array, include, [if_empty])
    FILTER: row(2, 3, filter),
    // MAP(array1, ..., lambda)
    MAP: row(2, Infinity, map),
    // REDUCE([initial_value], array, lambda)
    REDUCE: row(2, 3, folder(false)),
    // SCAN([initial_value], array, lambda)
    SCAN: row(2, 3, folder(true)),
    // BYROW(array, lambda)
    BYROW: row(2, 2, byLine(false)),
    // BYCOL(array, lambda)
    BYCOL: row(2, 2, byLine(true)),
    // MAKEARRAY(rows, columns, lambda)
    MAKEARRAY: row(3, 3, makeArray),
  });

  // ================================================ block shaping and functions that call a lambda

  const SHAPE_MSG = {
    takeNothing: 'TAKE of nothing',
    noCells: 'the result has no cells',
    ignoreCode: 'the second value is 0 to 3',
    nothingLeft: 'nothing is left',
    vector: 'a row or a column was wanted',
    lineLength: 'the length of a line must be at least 1',
    notInBlock: 'that line is not in the block',
    expandSmaller: 'EXPAND cannot make the block smaller',
    trimModes: 'the trim modes are 0 to 3',
  };
  function blankish(v) { return !v || v.type === 'blank'; }
  function emptyish(v) { return blankish(v) || (v.type === 'string' && v.s === ''); }
  function cellOr(v) { return v == null ? SV.BLANK : v; }
  // The pad of WRAPROWS, WRAPCOLS and EXPAND: one value, or the filler.
  function padOf(args, i) {
    if (!R.given(args, i)) return R.NA();
    return R.one(args[i]);
  }
  // A count argument given at i, or `fallback`; a number or an error.
  function countAt(args, i, fallback) {
    return R.given(args, i) ? R.intArg(args[i]) : fallback;
  }

  function take(args, ctx) {
    const g = R.gridArg(args[0], ctx);
    const spans = [];
    for (const [i, size] of [[1, g.rows], [2, g.cols]]) {
      const n = countAt(args, i, size);
      if (typeof n !== 'number') return n;
      if (n === 0) return err('#CALC!', SHAPE_MSG.takeNothing);
      spans.push(n > 0 ? [0, Math.min(n, size)] : [size - Math.min(-n, size), size]);
    }
    return R.part(ctx, g, spans[0][0], spans[0][1], spans[1][0], spans[1][1]);
  }

  function drop(args, ctx) {
    const g = R.gridArg(args[0], ctx);
    const spans = [];
    for (const [i, size] of [[1, g.rows], [2, g.cols]]) {
      const n = countAt(args, i, 0);
      if (typeof n !== 'number') return n;
      spans.push(n >= 0 ? [Math.min(n, size), size] : [0, size - Math.min(-n, size)]);
    }
    return R.part(ctx, g, spans[0][0], spans[0][1], spans[1][0], spans[1][1]);
  }

  // VSTACK and HSTACK: the blocks one after another, short lines padded.
  function stack(across) {
    return function (args, ctx) {
      const grids = args.map(function (a) { return R.gridArg(a, ctx); });
      let along = 0, wide = 0;
      for (const g of grids) {
        along += across ? g.cols : g.rows;
        wide = Math.max(wide, across ? g.rows : g.cols);
      }
      const rows = across ? wide : along, cols = across ? along : wide;
      const over = R.spillIfOver(ctx, rows * cols);
      if (over) return over;
      const cells = new Array(rows * cols);
      const filler = R.NA();
      let at = 0;
      for (const g of grids) {
        for (let i = 0; i < g.rows; i++) for (let j = 0; j < g.cols; j++) {
          const r = across ? i : at + i, c = across ? at + j : j;
          cells[r * cols + c] = cellOr(g.get(i, j));
        }
        at += across ? g.cols : g.rows;
      }
      for (let i = 0; i < cells.length; i++) if (cells[i] === undefined) cells[i] = filler;
      return R.block(ctx, rows, cols, cells);
    };
  }

  // TOCOL and TOROW. Leaving blanks out of a range visits only the cells
  // that hold something, so TOCOL(A:A, 1) reads what the column holds.
  function flatten(asRow) {
    return function (args, ctx) {
      const ignore = countAt(args, 1, 0);
      if (typeof ignore !== 'number') return ignore;
      if (!(ignore >= 0 && ignore <= 3)) return R.bad(SHAPE_MSG.ignoreCode);
      const byCol = args.length > 2 && R.truthy(args[2]);
      const dropBlank = (ignore & 1) !== 0, dropError = (ignore & 2) !== 0;
      const src = args[0];
      const out = [];
      if (dropBlank && H.isRange(src)) {
        const found = [];
        src.each(function (v, i) {
          if (blankish(v) || (dropError && v.type === 'error')) return;
          found.push(i, v);
        });
        const count = found.length / 2;
        const over = R.spillIfOver(ctx, count);
        if (over) return over;
        const cols = src.cols, rows = src.rows;
        const order = [];
        for (let k = 0; k < count; k++) order.push(k);
        if (byCol) {
          const place = function (k) { const i = found[2 * k]; return (i % cols) * rows + Math.floor(i / cols); };
          order.sort(function (a, b) { return place(a) - place(b); });
        }
        for (const k of order) out.push(found[2 * k + 1]);
      } else {
        const g = R.gridArg(src, ctx);
        // Without leaving blanks out, the blanks alone may be too many.
        const least = !dropError ? g.rows * g.cols : H.isRange(src) && typeof src.blanks === 'function' ? src.blanks() : 0;
        const over = R.spillIfOver(ctx, least);
        if (over) return over;
        const outer = byCol ? g.cols : g.rows, inner = byCol ? g.rows : g.cols;
        for (let a = 0; a < outer; a++) {
          for (let b = 0; b < inner; b++) {
            const v = cellOr(byCol ? g.get(b, a) : g.get(a, b));
            if ((dropBlank && blankish(v)) || (dropError && v.type === 'error')) continue;
            out.push(v);
          }
          if (out.length > ctx.cap) return R.spillIfOver(ctx, out.length);
        }
      }
      if (!out.length) return err('#CALC!', SHAPE_MSG.nothingLeft);
      return asRow ? R.block(ctx, 1, out.length, out) : R.block(ctx, out.length, 1, out);
    };
  }

  // WRAPROWS and WRAPCOLS: a row or column cut into lines of `count`.
  function wrap(byCol) {
    return function (args, ctx) {
      const g = R.gridArg(args[0], ctx);
      if (g.rows > 1 && g.cols > 1) return R.bad(SHAPE_MSG.vector);
      const count = R.intArg(args[1]);
      if (typeof count !== 'number') return count;
      if (!(count >= 1)) return R.bad(SHAPE_MSG.lineLength);
      const pad = padOf(args, 2);
      if (H.isRange(args[2]) && R.isErrVal(pad)) return pad;
      const len = g.rows * g.cols, lines = Math.ceil(len / count);
      const over = R.spillIfOver(ctx, lines * count);
      if (over) return over;
      const rows = byCol ? count : lines, cols = byCol ? lines : count;
      const cells = new Array(rows * cols);
      for (let p = 0; p < rows * cols; p++) {
        const line = Math.floor(p / count), at = p - line * count;
        const v = p < len ? cellOr(g.rows === 1 ? g.get(0, p) : g.get(p, 0)) : pad;
        cells[byCol ? at * cols + line : p] = v;
      }
      return R.block(ctx, rows, cols, cells);
    };
  }

  // CHOOSECOLS and CHOOSEROWS: the lines named, in order, repeats kept.
  function choose(cols) {
    return function (args, ctx) {
      const g = R.gridArg(args[0], ctx);
      const size = cols ? g.cols : g.rows;
      // The first error among all the numbers comes before any test of them.
      const given = [];
      for (let i = 1; i < args.length; i++) {
        const a = args[i];
        for (const v of H.isRange(a) ? R.cellsOf(R.gridArg(a, ctx)) : [a]) {
          if (R.isErrVal(v)) return v;
          given.push(v);
        }
      }
      const picked = [];
      for (const v of given) {
        const n = Math.trunc(SV.toNumber(v));
        if (!(n !== 0 && Math.abs(n) <= size)) return R.bad(SHAPE_MSG.notInBlock);
        picked.push(n > 0 ? n - 1 : size + n);
      }
      const rows = cols ? g.rows : picked.length, width = cols ? picked.length : g.cols;
      const over = R.spillIfOver(ctx, rows * width);
      if (over) return over;
      const cells = new Array(rows * width);
      for (let i = 0; i < rows; i++) for (let j = 0; j < width; j++) {
        cells[i * width + j] = cellOr(cols ? g.get(i, picked[j]) : g.get(picked[i], j));
      }
      return R.block(ctx, rows, width, cells);
    };
  }

  function expand(args, ctx) {
    const g = R.gridArg(args[0], ctx);
    const rows = countAt(args, 1, g.rows);
    if (typeof rows !== 'number') return rows;
    const cols = countAt(args, 2, g.cols);
    if (typeof cols !== 'number') return cols;
    if (rows < g.rows || cols < g.cols) return R.bad(SHAPE_MSG.expandSmaller);
    const over = R.spillIfOver(ctx, rows * cols);
    if (over) return over;
    const pad = padOf(args, 3);
    if (H.isRange(args[3]) && R.isErrVal(pad)) return pad;
    const cells = new Array(rows * cols);
    for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) {
      cells[i * cols + j] = i < g.rows && j < g.cols ? cellOr(g.get(i, j)) : pad;
    }
    return R.block(ctx, rows, cols, cells);
  }

  // TRIMRANGE: the bounds of what is not empty are found from the cells
  // that hold something, so a whole column costs what it holds.
  function trimRange(args, ctx) {
    const modes = [];
    for (const i of [1, 2]) {
      const m = countAt(args, i, 3);
      if (typeof m !== 'number') return m;
      if (!(m >= 0 && m <= 3)) return R.bad(SHAPE_MSG.trimModes);
      modes.push(m);
    }
    const src = args[0];
    let r1 = Infinity, r2 = -1, c1 = Infinity, c2 = -1;
    const note = function (r, c) {
      if (r < r1) r1 = r;
      if (r > r2) r2 = r;
      if (c < c1) c1 = c;
      if (c > c2) c2 = c;
    };
    let rows = 1, cols = 1;
    if (H.isRange(src)) {
      rows = src.rows; cols = src.cols;
      src.each(function (v, i) { if (!emptyish(v)) note(Math.floor(i / cols), i % cols); });
    } else if (!emptyish(src)) note(0, 0);
    if (r2 < 0) return err('#CALC!', SHAPE_MSG.noCells);
    const g = R.gridArg(src, ctx);
    return R.part(ctx, g, modes[0] & 1 ? r1 : 0, modes[0] & 2 ? r2 + 1 : rows,
      modes[1] & 1 ? c1 : 0, modes[1] & 2 ? c2 + 1 : cols);
  }

  // -------- GROUPBY, PIVOTBY and PERCENTOF

  const GROUP_MSG = {
    notFunction: 'the function must be a LAMBDA or the name of a function',
    oneValue: 'the function must give one value for a group',
    fieldHeaders: 'field_headers is 0 to 3',
    rowsDiffer: 'the fields and the values must have the same number of rows',
    filterLength: 'the filter must have one value for each row',
    sortNumbers: 'sort_order is numbers',
    groupNothing: 'GROUPBY has nothing to group',
    sortColumn: 'sort_order is a column of the result',
    pivotOneColumn: 'PIVOTBY takes one column of values',
    pivotSortNumbers: 'the sort orders are numbers',
    relativeRange: 'relative_to is 0 to 4',
    relativeParent: 'relative_to 3 and 4 (the parent total) are not calculated',
    pivotNothing: 'PIVOTBY has nothing to group',
    rowSort: 'row_sort_order is a column of the result',
    colSort: 'col_sort_order is a row of the result',
    totalZero: 'the total is 0',
  };
  // The header words of a function given by name.
  const AGG_NAMES = {
    SUM: 'Sum', AVERAGE: 'Average', COUNT: 'Count', COUNTA: 'Count', MAX: 'Max', MIN: 'Min',
    PRODUCT: 'Product', MEDIAN: 'Median', PERCENTOF: 'Percent of',
  };

  // A field's key, as UNIQUE keys a value (read at call time: the first
  // family module publishes it).
  const groupKey = (v) => H.valueKey(v);

  // The rows of an argument that can hold data: a range stops at its
  // sheet's last used row.
  function usedHeight(v) {
    if (!H.isRange(v)) return 1;
    if (v.isArray || !v.store || typeof v.store.used !== 'function') return v.rows;
    return Math.max(0, Math.min(v.rows, v.store.used().rows - v.r1));
  }

  // The summary of a group's cells, measured against `whole`.
  function takesTwo(f) { return f.native === 'PERCENTOF' || (Array.isArray(f.params) && f.params.length === 2); }
  function summary(ctx, f, cells, whole) {
    const vals = [ctx.array(cells.length, 1, cells)];
    if (takesTwo(f)) vals.push(ctx.array(whole.length, 1, whole));
    const v = ctx.apply(f, vals);
    if (!H.isRange(v)) return v == null ? SV.BLANK : v;
    if (v.length !== 1) return err('#CALC!', GROUP_MSG.oneValue);
    return cellOr(v.at(0));
  }

  // A sort order argument: its numbers, truncated, blanks skipped; null
  // when one is not a number.
  function sortNumbers(v, ctx) {
    const out = [];
    for (const x of R.cellsOf(R.gridArg(v, ctx))) {
      if (blankish(x)) continue;
      if (x.type !== 'number' && x.type !== 'boolean') return null;
      out.push(Math.trunc(SV.toNumber(x)));
    }
    return out;
  }

  // Column j of an argument to row n, blanks where nothing is.
  function columnOf(g, j, n) {
    const col = new Array(n);
    for (let r = 0; r < n; r++) col[r] = cellOr(g.get(r, j));
    return col;
  }

  // The common reading of GROUPBY and PIVOTBY: the data rows, the fields'
  // key values and the header mode.
  function readGroups(ctx, fieldArgs, valueArg, headerArg, filterArg) {
    const vg = R.gridArg(valueArg, ctx);
    const fgs = fieldArgs.map(function (a) { return R.gridArg(a, ctx); });
    for (const g of fgs) if (g.rows !== vg.rows) return { error: R.bad(GROUP_MSG.rowsDiffer) };
    let n = vg.rows;
    let used = usedHeight(valueArg);
    for (const a of fieldArgs) used = Math.max(used, usedHeight(a));
    used = Math.max(used, 1);
    if (used < n) n = used;
    let fieldCols = 0;
    for (const g of fgs) fieldCols += g.cols;
    const over = R.spillIfOver(ctx, n * (vg.cols + fieldCols));
    if (over) return { error: over };
    let mode;
    if (headerArg === undefined) {
      let texts = n > 1;
      for (let j = 0; texts && j < vg.cols; j++) {
        const v = vg.get(0, j);
        texts = !!v && v.type === 'string' && v.s !== '';
      }
      mode = texts ? 3 : 0;
    } else {
      const m = R.intArg(headerArg);
      if (typeof m !== 'number') return { error: m };
      if (!(m >= 0 && m <= 3)) return { error: R.bad(GROUP_MSG.fieldHeaders) };
      mode = m;
    }
    const header = mode >= 2;
    let keep = null;
    if (filterArg !== undefined) {
      const fg = R.gridArg(filterArg, ctx);
      if (fg.rows * fg.cols !== vg.rows) return { error: R.bad(GROUP_MSG.filterLength) };
      keep = function (r) { return R.truthy(fg.rows === 1 ? fg.get(0, r) : fg.get(r, 0)); };
    }
    const rows = [];
    for (let r = header ? 1 : 0; r < n; r++) {
      if ((r & 1023) === 0) ctx.tick();
      if (!keep || keep(r)) rows.push(r);
    }
    // Every field and value column is read once, to row n; the groups
    // pick from these.
    const fields = [];
    for (const g of fgs) for (let j = 0; j < g.cols; j++) fields.push(columnOf(g, j, n));
    const vcols = [];
    for (let j = 0; j < vg.cols; j++) vcols.push(columnOf(vg, j, n));
    return { vg: vg, vcols: vcols, fields: fields, rows: rows, header: header, shown: mode === 3 };
  }

  // The group tree of the data rows by the fields in turn.
  function groupTree(ctx, input, fields) {
    const root = { value: null, level: 0, rows: input.rows, children: [] };
    const k = fields.length;
    const index = new Map();
    for (const r of input.rows) {
      if ((r & 1023) === 0) ctx.tick();
      let node = root, path = '';
      for (let l = 0; l < k; l++) {
        const v = fields[l][r];
        path += '\u0001' + groupKey(v);
        let child = index.get(path);
        if (child === undefined) {
          child = { value: v, level: l + 1, rows: [], children: [], sums: null };
          index.set(path, child);
          node.children.push(child);
        }
        child.rows.push(r);
        node = child;
      }
    }
    return root;
  }

  // Sorts the children of every node, stably, by the keys in turn.
  function sortTree(node, keys, k, summaryOf) {
    if (!node.children.length) return;
    const level = node.level + 1;
    const used = keys.filter(function (s) { const c = Math.abs(s); return c > k || c === level; });
    if (used.length) {
      node.children.sort(function (a, b) {
        for (const s of used) {
          const c = Math.abs(s);
          const x = c > k ? summaryOf(a, c - k - 1) : a.value, y = c > k ? summaryOf(b, c - k - 1) : b.value;
          const d = SV.compare(x, y);
          if (d !== 0) return s < 0 ? -d : d;
        }
        return 0;
      });
    }
    for (const ch of node.children) sortTree(ch, keys, k, summaryOf);
  }

  // The result lines of a sorted tree: {labels, rows} with totals placed as
  // the total depth says.
  function flattenTree(root, k, depth) {
    const out = [];
    const before = depth < 0, d = Math.abs(depth);
    const empties = function (n) { const a = []; for (let i = 0; i < n; i++) a.push(SV.str('')); return a; };
    const walk = function (node, path) {
      for (const ch of node.children) {
        const labels = path.concat([ch.value]);
        if (ch.level === k) { out.push({ labels: labels, rows: ch.rows, node: ch }); continue; }
        const total = ch.level <= d - 1
          ? { labels: path.concat([SV.str(SV.toText(ch.value) + ' Total')], empties(k - ch.level)), rows: ch.rows, node: ch }
          : null;
        if (total && before) out.push(total);
        walk(ch, labels);
        if (total && !before) out.push(total);
      }
    };
    const grand = d >= 1 ? { labels: [SV.str('Total')].concat(empties(k - 1)), rows: root.rows, node: root } : null;
    if (grand && before) out.push(grand);
    walk(root, []);
    if (grand && !before) out.push(grand);
    return out;
  }

  // The cells of one read value column at the given rows.
  function columnCells(col, rows) {
    const out = new Array(rows.length);
    for (let i = 0; i < rows.length; i++) out[i] = col[rows[i]];
    return out;
  }
  function headerText(v) { return blankish(v) ? '' : SV.toText(v); }
  function valueHeader(f, text) {
    const word = f.native ? AGG_NAMES[f.native] : undefined;
    if (word === undefined) return SV.str(text);
    return SV.str(f.native === 'PERCENTOF' ? word + ' ' + text : word + ' of ' + text);
  }

  function groupBy(args, ctx) {
    const f = args[2];
    if (!f || f.type !== 'lambda') return R.bad(GROUP_MSG.notFunction);
    const at = function (i) { return R.given(args, i) ? args[i] : undefined; };
    const input = readGroups(ctx, [args[0]], args[1], at(3), at(6));
    if (input.error) return input.error;
    const depth = countAt(args, 4, 1);
    if (typeof depth !== 'number') return depth;
    let keys = null;
    if (R.given(args, 5)) {
      keys = sortNumbers(args[5], ctx);
      if (!keys) return R.bad(GROUP_MSG.sortNumbers);
    }
    if (R.given(args, 7)) {
      const rel = R.intArg(args[7]);
      if (typeof rel !== 'number') return rel;
    }
    if (!input.rows.length) return err('#CALC!', GROUP_MSG.groupNothing);
    const k = input.fields.length, m = input.vg.cols;
    if (!keys) { keys = []; for (let i = 1; i <= k; i++) keys.push(i); }
    for (const s of keys) if (s === 0 || Math.abs(s) > k + m) return R.bad(GROUP_MSG.sortColumn);
    const whole = [];
    for (let j = 0; j < m; j++) whole.push(takesTwo(f) ? columnCells(input.vcols[j], input.rows) : null);
    // A node's summary of a value column, worked out once for sorting.
    const summaryOf = function (node, j) {
      if (!node.sums) node.sums = new Array(m);
      if (node.sums[j] === undefined) node.sums[j] = summary(ctx, f, columnCells(input.vcols[j], node.rows), whole[j]);
      return node.sums[j];
    };
    const root = groupTree(ctx, input, input.fields);
    sortTree(root, keys, k, summaryOf);
    const lines = flattenTree(root, k, depth);
    const cols = k + m, height = lines.length + (input.shown ? 1 : 0);
    const over = R.spillIfOver(ctx, height * cols);
    if (over) return over;
    const cells = [];
    if (input.shown) {
      for (const fd of input.fields) cells.push(SV.str(headerText(fd[0])));
      for (let j = 0; j < m; j++) cells.push(valueHeader(f, headerText(input.vcols[j][0])));
    }
    for (const line of lines) {
      ctx.tick();
      for (const v of line.labels) cells.push(v);
      for (let j = 0; j < m; j++) {
        const kept = line.node.sums && line.node.sums[j];
        cells.push(kept !== undefined && kept !== null ? kept
          : summary(ctx, f, columnCells(input.vcols[j], line.rows), whole[j]));
      }
    }
    return R.block(ctx, height, cols, cells);
  }

  function pivotBy(args, ctx) {
    const f = args[3];
    if (!f || f.type !== 'lambda') return R.bad(GROUP_MSG.notFunction);
    const at = function (i) { return R.given(args, i) ? args[i] : undefined; };
    const input = readGroups(ctx, [args[0], args[1]], args[2], at(4), at(9));
    if (input.error) return input.error;
    if (input.vg.cols > 1) return err('#CALC!', GROUP_MSG.pivotOneColumn);
    const kr = R.gridArg(args[0], ctx).cols, kc = input.fields.length - kr;
    const rowFields = input.fields.slice(0, kr), colFields = input.fields.slice(kr);
    const rowDepth = countAt(args, 5, 1);
    if (typeof rowDepth !== 'number') return rowDepth;
    const colDepth = countAt(args, 7, 1);
    if (typeof colDepth !== 'number') return colDepth;
    let rowKeys = null, colKeys = null;
    if (R.given(args, 6)) { rowKeys = sortNumbers(args[6], ctx); if (!rowKeys) return R.bad(GROUP_MSG.pivotSortNumbers); }
    if (R.given(args, 8)) { colKeys = sortNumbers(args[8], ctx); if (!colKeys) return R.bad(GROUP_MSG.pivotSortNumbers); }
    const rel = countAt(args, 10, 0);
    if (typeof rel !== 'number') return rel;
    if (!(rel >= 0 && rel <= 4)) return R.bad(GROUP_MSG.relativeRange);
    if (rel >= 3) return err('#CALC!', GROUP_MSG.relativeParent);
    if (!input.rows.length) return err('#CALC!', GROUP_MSG.pivotNothing);
    const natural = function (n) { const a = []; for (let i = 1; i <= n; i++) a.push(i); return a; };
    rowKeys = rowKeys || natural(kr);
    colKeys = colKeys || natural(kc);
    for (const s of rowKeys) if (s === 0 || Math.abs(s) > kr + 1) return R.bad(GROUP_MSG.rowSort);
    for (const s of colKeys) if (s === 0 || Math.abs(s) > kc + 1) return R.bad(GROUP_MSG.colSort);
    const vg = input.vg, vcols0 = input.vcols[0];
    const whole = takesTwo(f) ? columnCells(vcols0, input.rows) : null;
    const overall = function (node) {
      if (!node.sums) node.sums = [summary(ctx, f, columnCells(vcols0, node.rows), whole)];
      return node.sums[0];
    };
    const rowRoot = groupTree(ctx, input, rowFields), colRoot = groupTree(ctx, input, colFields);
    sortTree(rowRoot, rowKeys, kr, overall);
    sortTree(colRoot, colKeys, kc, overall);
    const rowLines = flattenTree(rowRoot, kr, rowDepth), colLines = flattenTree(colRoot, kc, colDepth);
    const rows = kc + rowLines.length, cols = kr + colLines.length;
    const over = R.spillIfOver(ctx, rows * cols);
    if (over) return over;
    const cells = new Array(rows * cols);
    for (let i = 0; i < cells.length; i++) cells[i] = SV.str('');
    colLines.forEach(function (line, c) {
      for (let l = 0; l < kc; l++) cells[l * cols + kr + c] = line.labels[l];
    });
    if (input.shown && kc >= 1) {
      for (let l = 0; l < kr; l++) {
        cells[(kc - 1) * cols + l] = SV.str(headerText(rowFields[l][0]));
      }
    }
    const marks = new Uint8Array(vg.rows);
    colLines.forEach(function (cline, c) {
      for (const r of cline.rows) marks[r] = 1;
      const colCells = columnCells(vcols0, cline.rows);
      rowLines.forEach(function (rline, i) {
        ctx.tick();
        if (c === 0) for (let l = 0; l < kr; l++) cells[(kc + i) * cols + l] = rline.labels[l];
        const common = [];
        for (const r of rline.rows) if (marks[r]) common.push(r);
        if (!common.length) return;
        const against = rel === 0 ? colCells : rel === 1 ? columnCells(vcols0, rline.rows) : whole;
        cells[(kc + i) * cols + kr + c] = summary(ctx, f, columnCells(vcols0, common), against);
      });
      for (const r of cline.rows) marks[r] = 0;
    });
    return R.block(ctx, rows, cols, cells);
  }

  // PERCENTOF's sum of one argument: a block's number cells, or one value
  // read as a number (0 when it does not read as one); or an error.
  function shareSum(v) {
    if (H.isRange(v)) {
      let s = 0, e = null;
      v.each(function (x) {
        if (e) return;
        if (x.type === 'error') e = x;
        else if (x.type === 'number') s += x.n;
      });
      return e || s;
    }
    const x = R.one(v);
    if (R.isErrVal(x)) return x;
    const n = SV.toNumber(x);
    return Number.isNaN(n) ? 0 : n;
  }
  function percentOf(args) {
    const part = shareSum(args[0]);
    if (typeof part !== 'number') return part;
    const total = shareSum(args[1]);
    if (typeof total !== 'number') return total;
    if (total === 0) return err('#DIV/0!', GROUP_MSG.totalZero);
    return num(part / total);
  }

  add({
    // TAKE(array, rows, [columns])
    TAKE: row(2, 3, take),
    // DROP(array, rows, [columns])
    DROP: row(2, 3, drop),
    // VSTACK(array1, ...)
    VSTACK: row(1, Infinity, stack(false)),
    // HSTACK(array1, ...)
    HSTACK: row(1, Infinity, stack(true)),
    // TOCOL(array, [ignore], [scan_by_column])
    TOCOL: row(1, 3, flatten(false)),
    // TOROW(array, [ignore], [scan_by_column])
    TOROW: row(1, 3, flatten(true)),
    // WRAPROWS(vector, wrap_count, [pad_with])
    WRAPROWS: row(2, 3, wrap(false)),
    // WRAPCOLS(vector, wrap_count, [pad_with])
    WRAPCOLS: row(2, 3, wrap(true)),
    // CHOOSECOLS(array, col_num1, ...)
    CHOOSECOLS: row(2, Infinity, choose(true)),
    // CHOOSEROWS(array, row_num1, ...)
    CHOOSEROWS: row(2, Infinity, choose(false)),
    // EXPAND(array, rows, [columns], [pad_with])
    EXPAND: row(2, 4, expand),
    // TRIMRANGE(range, [trim_rows], [trim_cols])
    TRIMRANGE: row(1, 3, trimRange),
    // GROUPBY(row_fields, values, function, [field_headers], [total_depth], [sort_order], [filter_array], [field_relationship])
    GROUPBY: row(3, 8, groupBy),
    // PIVOTBY(row_fields, col_fields, values, function, [field_headers], [row_total_depth], [row_sort_order], [col_total_depth], [col_sort_order], [filter_array], [relative_to])
    PIVOTBY: row(4, 11, pivotBy),
    // PERCENTOF(data_subset, data_all)
    PERCENTOF: row(2, 2, percentOf),
  });

})(typeof globalThis !== 'undefined' ? globalThis : this);
