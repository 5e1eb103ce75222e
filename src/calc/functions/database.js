'use strict';
// Database functions: DSUM, DCOUNT, DGET and their kin over a table
// with a header row and a criteria block.
// Publishes no global of its own: the rows join SheetFunctions.FUNCTIONS.
// Reads the globals SheetEvalValues, SheetFunctions, SheetValues.
(function (root) {
  const SF = root.SheetFunctions;
  const SV = root.SheetValues;
  const H = SF.helpers;
  const R = SF.read;
  const add = SF.add;
  const { err, num, row } = SF.make;

  // ================================================ database

  // The section's own names stay inside it.
  {
    const DB_MSG = {
      noNumbers: 'no numbers',
      tooFew: 'too few numbers',
      noRecord: 'no record matches',
      manyRecords: 'more than one record matches',
      columnOutside: 'that column is not in the database',
      noColumnNamed: 'no column has that name',
      notColumn: 'that is not a column',
      criteriaColumn: 'a criteria column has no matching column in the database',
      noRecords: 'the database has no records below its names',
    };

    function isBlankValue(v) { return !v || v.type === 'blank'; }
    // A criteria text without an operator picks the texts that begin with it,
    // as Excel's criteria ranges do ("East" picks "Eastern" too); one that
    // reads as a number, a boolean or a date is that value.
    function criterion(c) {
      if (c.type !== 'string' || /^\s*[<>=]/.test(c.s) || SV.literal(c.s).type !== 'string') return c;
      return SV.str(c.s + '*');
    }
    function lowerText(v) { return R.textOf(v).toLowerCase(); }

    // The rows of a block worth reading: a range stops at its sheet's last
    // used row, and the records past it, all empty, are counted, not read.
    function readRows(v, grid) {
      if (!H.isRange(v) || v.isArray || !v.store || typeof v.store.used !== 'function') return grid.rows;
      return Math.max(0, Math.min(grid.rows, v.store.used().rows - v.r1));
    }

    // The kept columns of a running recalculation, beside the engine's
    // column cache of the store (so they go when it goes); null outside one,
    // while circular references settle, and while OFFSET and INDIRECT are
    // worked out in passes that may read a block before it is done.
    function keptColumns(store, ctx) {
      const X = root.SheetEvalValues;
      const e = ctx && ctx.engine;
      if (!X || !X.live || X.live.cache === null || X.live.probe !== null || !e || !e.dynamic || e.dynamic.size > 0) return null;
      let sc = X.live.cache.get(store);
      if (sc === undefined) { sc = { cols: new Map(), reads: new Map() }; X.live.cache.set(store, sc); }
      if (sc.records === undefined) sc.records = new Map();
      return sc.records;
    }

    // The cells of a database column by record, for the columns a call reads:
    // a range's column is read once, through the engine's column cache, not
    // looked up cell by cell for every record, and a column of DSUM formulas
    // over one database shares it within a recalculation.
    function columnsOf(v, grid, last, ctx) {
      const made = new Map();
      const onSheet = H.isRange(v) && !v.isArray && v.store && typeof v.column === 'function';
      const kept = onSheet ? keptColumns(v.store, ctx) : null;
      return function (j) {
        let col = made.get(j);
        if (col !== undefined) return col;
        const k = kept === null ? null : (v.c1 + j) + ':' + v.r1 + ':' + last;
        if (k !== null) col = kept.get(k);
        if (col === undefined) {
          col = new Array(last).fill(null);
          if (onSheet) v.column(j + 1).each(function (x, i) { if (i < last) col[i] = x; });
          else for (let i = 0; i < last; i++) col[i] = grid.get(i, j);
          if (k !== null) kept.set(k, col);
        }
        made.set(j, col);
        return col;
      };
    }

    // The chosen records' values of the field: {values, tail, tailValue} where
    // `tail` more records, empty ones past the used rows, were chosen too and
    // each gives `tailValue`; or {error}.
    function choose(args, ctx) {
      const db = R.gridArg(args[0], ctx), crit = R.gridArg(args[2], ctx);
      if (db.error) return { error: db.error };
      if (db.rows < 2) return { error: R.bad(DB_MSG.noRecords) };
      const names = [];
      for (let j = 0; j < db.cols; j++) names.push(lowerText(db.get(0, j)));
      // The field: a column, or none when left out.
      let field = -1;
      if (!R.given(args, 1)) {
        field = null;
      } else {
        const f = R.one(args[1]);
        if (f.type === 'error') return { error: f };
        if (f.type === 'number') {
          const k = Math.trunc(f.n);
          if (!(k >= 1 && k <= db.cols)) return { error: R.bad(DB_MSG.columnOutside) };
          field = k - 1;
        } else if (f.type === 'string') {
          field = names.indexOf(f.s.toLowerCase());
          if (field < 0) return { error: R.bad(DB_MSG.noColumnNamed) };
        } else {
          return { error: R.bad(DB_MSG.notColumn) };
        }
      }
      // The criteria rows: each a list of [column, test]. A criteria cell
      // that holds a number, a boolean or a date is compared as that value,
      // so no digits are lost to a text of it.
      const critRows = Math.min(crit.rows, readRows(args[2], crit));
      const groups = [];
      let open = crit.rows > critRows && crit.rows > 1;
      for (let i = 1; i < critRows; i++) {
        const tests = [];
        // A condition under an empty name, as in Excel, chooses no record.
        let never = false;
        for (let j = 0; j < crit.cols; j++) {
          ctx.tick();
          const c = crit.get(i, j);
          if (isBlankValue(c) || (c.type === 'string' && c.s === '')) continue;
          const head = crit.get(0, j);
          if (isBlankValue(head) || (head.type === 'string' && head.s === '')) { never = true; continue; }
          const col = names.indexOf(lowerText(head));
          if (col < 0) return { error: R.bad(DB_MSG.criteriaColumn) };
          const test = H.condition(criterion(c));
          if (test.error) return { error: test.error };
          tests.push([col, test]);
        }
        if (never) continue;
        if (tests.length === 0) open = true;
        groups.push(tests);
      }
      const all = crit.rows <= 1 || open;
      const last = readRows(args[0], db);
      const column = columnsOf(args[0], db, last, ctx);
      const cols = groups.map((tests) => tests.map((t) => column(t[0])));
      const fns = groups.map((tests) => tests.map((t) => t[1]));
      const chosenRow = function (i) {
        if (all) return true;
        for (let g = 0; g < cols.length; g++) {
          const cg = cols[g], fg = fns[g];
          let ok = true;
          for (let t = 0; t < cg.length; t++) {
            const v = cg[t][i];
            if (isBlankValue(v) || !fg[t](v)) { ok = false; break; }
          }
          if (ok) return true;
        }
        return false;
      };
      const one1 = num(1), blankV = R.one(null);
      const fieldCol = field === null ? null : column(field);
      const values = [];
      for (let i = 1; i < last; i++) {
        ctx.tick();
        if (!chosenRow(i)) continue;
        values.push(fieldCol === null ? one1 : fieldCol[i] || blankV);
      }
      // Records past the used rows are empty: only a criteria row without
      // conditions chooses them.
      const tail = all ? Math.max(0, db.rows - Math.max(last, 1)) : 0;
      return { values: values, tail: tail, tailValue: field === null ? one1 : blankV };
    }

    // A database function: `fn` of the chosen values and their numbers.
    function database(fn) {
      return row(3, 3, function (args, ctx) {
        const c = choose(args, ctx);
        if (c.error) return c.error;
        const ones = c.tail > 0 && c.tailValue.type === 'number' ? c.tail : 0;
        const nums = new Float64Array(c.values.length + ones);
        let n = 0, filled = 0;
        for (const v of c.values) {
          if (v.type === 'error') return v;
          if (v.type === 'number') nums[n++] = v.n;
          if (v.type !== 'blank') filled++;
        }
        for (let i = 0; i < ones; i++) { ctx.tick(); nums[n++] = 1; }
        filled += ones;
        return fn(nums.subarray(0, n), { values: c.values, filled: filled, records: c.values.length + c.tail });
      });
    }
    function dbSpread(sample, root2) {
      return database(function (xs) {
        if (xs.length < (sample ? 2 : 1)) return err('#DIV/0!', sample ? DB_MSG.tooFew : DB_MSG.noNumbers);
        let s = 0;
        for (const x of xs) s += x;
        const m = s / xs.length;
        let d = 0;
        for (const x of xs) d += (x - m) * (x - m);
        const v = d / (sample ? xs.length - 1 : xs.length);
        return num(root2 ? Math.sqrt(v) : v);
      });
    }

    add({
      // DSUM(database, field, criteria)
      DSUM: database(function (xs) { let s = 0; for (const x of xs) s += x; return num(s); }),
      // DAVERAGE(database, field, criteria)
      DAVERAGE: database(function (xs) {
        if (!xs.length) return err('#DIV/0!', DB_MSG.noNumbers);
        let s = 0;
        for (const x of xs) s += x;
        return num(s / xs.length);
      }),
      // DCOUNT(database, [field], criteria)
      DCOUNT: database(function (xs) { return num(xs.length); }),
      // DCOUNTA(database, [field], criteria)
      DCOUNTA: database(function (xs, c) { return num(c.filled); }),
      // DMAX(database, field, criteria)
      DMAX: database(function (xs) { let m = -Infinity; for (const x of xs) if (x > m) m = x; return num(xs.length ? m : 0); }),
      // DMIN(database, field, criteria)
      DMIN: database(function (xs) { let m = Infinity; for (const x of xs) if (x < m) m = x; return num(xs.length ? m : 0); }),
      // DPRODUCT(database, field, criteria)
      DPRODUCT: database(function (xs) { let p = 1; for (const x of xs) p *= x; return num(xs.length ? p : 0); }),
      // DSTDEV(database, field, criteria)
      DSTDEV: dbSpread(true, true),
      // DSTDEVP(database, field, criteria)
      DSTDEVP: dbSpread(false, true),
      // DVAR(database, field, criteria)
      DVAR: dbSpread(true, false),
      // DVARP(database, field, criteria)
      DVARP: dbSpread(false, false),
      // DGET(database, field, criteria)
      DGET: database(function (xs, c) {
        if (c.records === 0) return err('#VALUE!', DB_MSG.noRecord);
        if (c.records > 1) return R.numErr(DB_MSG.manyRecords);
        return c.values[0];
      }),
    });
  }

})(typeof globalThis !== 'undefined' ? globalThis : this);
