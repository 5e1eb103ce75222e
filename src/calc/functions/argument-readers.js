'use strict';
// The argument readers every function family is written with, so that a
// family reads its arguments and words its errors the same as the others:
// one value of an argument, numbers, truth, text, grids and result blocks.
// Publishes no global of its own: it sets SheetFunctions.read, and
// SheetFunctions.make with the values and table rows every family makes.
// Reads the globals SheetFunctions, SheetValues.
(function (root) {
  const SF = root.SheetFunctions;
  const MSG = SF.MSG;
  const numbers = SF.numbers;

  let values = null;
  function V() { return values || (values = root.SheetValues); }
  function err(code, message) { return { type: 'error', code: code, message: message }; }
  function bad(message) { return err('#VALUE!', message); }
  function str(s) { return { type: 'string', s: s }; }
  function isErr(v) { return !!v && v.type === 'error'; }
  function isRange(v) { return !!v && v.kind === 'range'; }
  function blank() { return V().BLANK; }
  function given(args, i) { return i < args.length && !(args[i] && args[i].omitted); }
  function dated(n) { return { type: 'number', n: n, format: { kind: 'date' } }; }

  // The small argument readers every family module is written with, so that
  // a module loaded alone reads its arguments and words its errors the same.
  function numErr(message) { return err('#NUM!', message); }
  function NA() { return err('#N/A', MSG.noValue); }

  // The one value an argument stands for. A block of cells given to a
  // formula read from a file as an ordinary formula (not an array formula)
  // stands for its cell in line with the formula, as in Excel.
  function one(v) {
    if (isRange(v)) {
      if (v.length !== 1) {
        const caller = SF.caller();
        const x = caller !== null && !v.isArray ? caller.inLine(v) : null;
        return x === null ? bad(MSG.oneValue) : x;
      }
      const x = v.at(0);
      return x == null ? blank() : x;
    }
    return v == null ? blank() : v;
  }
  // A plain number, or an error value.
  function numArg(v) {
    const x = one(v);
    if (isErr(x)) return x;
    const n = V().toNumber(x);
    return Number.isNaN(n) || (x && x.type === 'lambda') ? bad(MSG.valueNotNumber) : n;
  }
  function intArg(v) {
    const n = numArg(v);
    return typeof n === 'number' ? Math.trunc(n) : n;
  }
  // The numbers of args[from..end), or the first error.
  function nums(args, from, end) {
    const out = [];
    const stop = end === undefined ? args.length : Math.min(end, args.length);
    for (let i = from || 0; i < stop; i++) {
      const n = numArg(args[i]);
      if (typeof n !== 'number') return n;
      out.push(n);
    }
    return out;
  }
  // The numbers as SUM reads them, or the first error.
  function pool(args) {
    const r = numbers(args);
    return r.error ? r.error : r.nums;
  }
  function dateNum(n) { return dated(n); }
  // A blank or absent value is false; anything else but a boolean only when
  // it reads as a number other than 0, so the text TRUE is false.
  function truthy(v) {
    const x = one(v);
    if (!x || x.type === 'blank') return false;
    if (x.type === 'boolean') return x.b;
    if (x.type === 'error') return false;
    const n = V().toNumber(x);
    return !Number.isNaN(n) && n !== 0;
  }
  function textArg(v) {
    const x = one(v);
    return isErr(x) ? x : str(V().toText(x));
  }
  function gridArg(v, ctx) {
    if (isRange(v)) return ctx.grid(v);
    const x = v == null ? blank() : v;
    return { rows: 1, cols: 1, get: function () { return x; } };
  }
  // en-US digits with thousands separators.
  function grouped(n) { return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ','); }
  function spillIfOver(ctx, count) {
    return count > ctx.cap ? err('#SPILL!', MSG.spillPrefix + grouped(ctx.cap) + MSG.spillSuffix) : null;
  }
  function block(ctx, rows, cols, cells) {
    if (!(rows >= 1) || !(cols >= 1)) return err('#CALC!', MSG.noCells);
    const over = spillIfOver(ctx, rows * cols);
    return over || ctx.array(rows, cols, cells);
  }
  function part(ctx, grid, r1, r2, c1, c2) {
    const h = Math.max(0, r2 - r1), w = Math.max(0, c2 - c1);
    const over = spillIfOver(ctx, h * w);
    if (over) return over;
    const cells = new Array(h * w);
    for (let i = 0; i < h; i++) for (let j = 0; j < w; j++) {
      const v = grid.get(r1 + i, c1 + j);
      cells[i * w + j] = v == null ? blank() : v;
    }
    return block(ctx, h, w, cells);
  }
  function cellsOf(grid) {
    const out = new Array(grid.rows * grid.cols);
    for (let i = 0; i < grid.rows; i++) for (let j = 0; j < grid.cols; j++) {
      const v = grid.get(i, j);
      out[i * grid.cols + j] = v == null ? blank() : v;
    }
    return out;
  }

  // The numbers as SUM reads them (from ranges their number cells, the
  // first error cell the result), gathered into doubles: a million of them
  // are one buffer, not a million boxed array elements.
  function pooled(args) {
    let buf = new Float64Array(64), n = 0;
    const hit = SF.eachNumber(args, function (x) {
      if (n === buf.length) { const b = new Float64Array(n * 2); b.set(buf); buf = b; }
      buf[n++] = x;
    });
    return hit || buf.subarray(0, n);
  }
  function isList(xs) { return xs instanceof Float64Array; }

  const read = {
    bad: bad,
    numErr: numErr,
    NA: NA,
    isErrVal: isErr,
    one: one,
    numArg: numArg,
    intArg: intArg,
    nums: nums,
    pool: pool,
    dateNum: dateNum,
    given: given,
    truthy: truthy,
    textOf: function (v) { return V().toText(v == null ? blank() : v); },
    textArg: textArg,
    gridArg: gridArg,
    block: block,
    spillIfOver: spillIfOver,
    part: part,
    cellsOf: cellsOf,
    pooled: pooled,
    isList: isList,
  };

  SF.read = read;

  const SV = root.SheetValues;
  SF.make = Object.freeze({
    err: function (code, message) { return SV.err(code, message); },
    num: function (n) { return SV.num(n); },
    str: function (s) { return SV.str(s); },
    bool: function (b) { return SV.bool(b); },
    numErr: function (message) { return SV.err('#NUM!', message); },
    isErr: isErr,
    isBlank: function (v) { return !v || v.type === 'blank'; },
    // A table row: the argument counts, the function and its flags.
    row: function (min, max, run, flags) {
      const e = { min: min, max: max, run: run };
      if (flags) for (const k of Object.keys(flags)) e[k] = flags[k];
      return e;
    },
    // Calls fn on the cells of a block that hold something, until it answers true.
    visit: SF.helpers.visit,
  });
})(typeof globalThis !== 'undefined' ? globalThis : this);
