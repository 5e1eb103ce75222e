'use strict';
// Lookup and reference functions beside the engine's own MATCH, INDEX and
// VLOOKUP: XLOOKUP, XMATCH, HLOOKUP, LOOKUP, ROWS, COLUMNS, ROW, COLUMN,
// ADDRESS, OFFSET, INDIRECT.
// Publishes no global of its own: the rows join SheetFunctions.FUNCTIONS.
// Reads the globals SheetFunctions, SheetRegex, SheetValues.
(function (root) {
  const SF = root.SheetFunctions;
  const SV = root.SheetValues;
  const H = SF.helpers;
  const R = SF.read;
  const { one, numArg, given, bad, isErrVal } = R;
  const isRange = H.isRange;
  const cellFor = H.cellFor;
  const add = SF.add;
  const { err, num, row, isBlank, visit } = SF.make;

  // ================================================ lookup and reference

  const LOOK_MSG = {
    xlookupLook: 'XLOOKUP wants one row or one column to look in',
    xlookupReturn: 'XLOOKUP wants a range to return from',
    xlookupLength: 'XLOOKUP: the ranges are not the same length',
    xmatchLook: 'XMATCH wants one row or one column to look in',
    noMatch: 'no match',
    hlookupRange: 'HLOOKUP wants a range to look in',
    matchMode: 'the match mode is one of -1, 0, 1, 2 and 3',
    searchMode: 'the search mode is one of -2, -1, 1 and 2',
    hlookupRow: 'HLOOKUP wants a row from 1',
    lookupLook: 'LOOKUP wants one row or one column to look in',
    lookupReturn: 'LOOKUP wants one row or one column to return from',
    lookupShorter: 'the result range is shorter',
    rowRef: 'ROW wants a cell or a range',
    columnRef: 'COLUMN wants a cell or a range',
    addressRange: 'ADDRESS is out of range',
    offsetEmpty: 'OFFSET gave a block with no cells',
    offsetOff: 'OFFSET went off the sheet',
  };
  const LAST_ROW = 1048575;
  const LAST_COL = 16383;

  // A number or boolean given where a range is wanted is a block of one cell.
  function asBlock(v, ctx) {
    if (isRange(v) || isErrVal(v)) return v;
    if (v && (v.type === 'number' || v.type === 'boolean')) return ctx.array(1, 1, [v]);
    return null;
  }
  function isVector(v) { return v.rows === 1 || v.cols === 1; }

  // The position (from 1) of a needle in a vector, or 0. Only the cells that
  // hold something are visited; an empty position matters only to a blank
  // needle, found from the gaps between them.
  function seek(vec, needle, mode, backwards, ctx) {
    if (mode === 3) return seekPattern(vec, needle, backwards, ctx);
    if (mode === 2 && needle.type === 'string' && /[*?~]/.test(needle.s)) {
      const test = H.condition(SV.str('=' + needle.s));
      let at = 0;
      visit(vec, function (v, i) {
        ctx.tick();
        if (!test(v)) return false;
        at = i + 1;
        return !backwards;
      });
      return at;
    }
    if (isBlank(needle)) return seekBlank(vec, backwards, ctx);
    const t = needle.type;
    const low = t === 'string' ? needle.s.toLowerCase() : null;
    const approx = mode !== 0 && mode !== 2;
    const below = mode === -1;
    let at = 0, best = 0, bestV = null;
    visit(vec, function (v, i) {
      ctx.tick();
      if (v.type !== t) return false;
      const c = t === 'number' ? (SV.nearlyEqual(v.n, needle.n) ? 0 : v.n < needle.n ? -1 : 1)
        : t === 'string' ? (v.s === needle.s ? 0 : SV.compare(v, needle)) : SV.compare(v, needle);
      if (c === 0 && (t !== 'string' || v.s.toLowerCase() === low || v.s === needle.s)) {
        at = i + 1;
        return !backwards;
      }
      if (!approx || (below ? c > 0 : c < 0)) return false;
      // the nearest on the wanted side; on equal values the first in search order stays
      const d = bestV === null ? 1 : SV.compare(v, bestV);
      if (bestV === null || (below ? d > 0 : d < 0) || (backwards && d === 0)) { best = i + 1; bestV = v; }
      return false;
    });
    return at || (approx ? best : 0);
  }

  // Match mode 3: the first (or last) text the needle, read as a regular
  // expression, matches somewhere in; an error value for a pattern refused.
  function seekPattern(vec, needle, backwards, ctx) {
    const made = root.SheetRegex.compileSheet(SV.toText(needle), false);
    if (made.reason) return bad('that pattern cannot be used: ' + made.reason);
    const most = root.SheetRegex.SHEET.textMost;
    const tick = () => ctx.tick();
    let at = 0;
    visit(vec, function (v, i) {
      ctx.tick();
      if (v.type !== 'string' || v.s.length > most || made.program.exec(v.s, 0, tick) === null) return false;
      at = i + 1;
      return !backwards;
    });
    return at;
  }

  // A blank needle: the first (or last) position that is empty or holds a
  // value equal to a blank (0, empty text, FALSE).
  function seekBlank(vec, backwards, ctx) {
    const blankish = (v) => v.type === 'blank' || (v.type !== 'error' && SV.compare(v, SV.BLANK) === 0);
    let prev = -1, at = 0;
    visit(vec, function (v, i) {
      ctx.tick();
      if (i > prev + 1) { at = backwards ? i : prev + 2; if (!backwards) return true; }
      prev = i;
      if (blankish(v)) { at = i + 1; if (!backwards) return true; }
      return false;
    });
    if (!backwards && at) return at;
    if (prev < vec.length - 1) return backwards ? vec.length : prev + 2;
    return at;
  }

  // Match and search modes of XLOOKUP and XMATCH.
  function modes(args, m, s) {
    const mode = given(args, m) ? numArg(args[m]) : 0;
    if (typeof mode !== 'number') return { error: mode };
    const search = given(args, s) ? numArg(args[s]) : 1;
    if (typeof search !== 'number') return { error: search };
    // Only the modes Excel lists: match -1, 0, 1, 2 and 3; search -2, -1, 1 and 2.
    const mm = Math.trunc(mode), d = Math.trunc(search);
    if (!(mm >= -1 && mm <= 3)) return { error: bad(LOOK_MSG.matchMode) };
    if (!(d === -2 || d === -1 || d === 1 || d === 2)) return { error: bad(LOOK_MSG.searchMode) };
    return { mode: mm, backwards: d < 0 };
  }

  function xlookup(args, ctx) {
    const needle = one(args[0]);
    if (isErrVal(needle)) return needle;
    const look = asBlock(args[1], ctx);
    if (isErrVal(look)) return look;
    if (!look || !isVector(look)) return bad(LOOK_MSG.xlookupLook);
    const back = asBlock(args[2], ctx);
    if (isErrVal(back)) return back;
    if (!back) return bad(LOOK_MSG.xlookupReturn);
    const across = look.rows === 1 && look.cols > 1;
    if (across ? back.cols !== look.cols : back.rows !== look.rows) return bad(LOOK_MSG.xlookupLength);
    const m = modes(args, 4, 5);
    if (m.error) return m.error;
    const at = seek(look, needle, m.mode, m.backwards, ctx);
    if (isErrVal(at)) return at;
    if (!at) {
      if (given(args, 3) && !isBlank(args[3])) return args[3];
      return err('#N/A', LOOK_MSG.noMatch);
    }
    if (back.rows === 1 && back.cols === 1) return cellFor(back, 0);
    const grid = ctx.grid(back);
    // A block to return from gives the matching row or column of it.
    if (across) return back.rows === 1 ? cellFor(back, at - 1) : R.part(ctx, grid, 0, back.rows, at - 1, at);
    return back.cols === 1 ? cellFor(back, at - 1) : R.part(ctx, grid, at - 1, at, 0, back.cols);
  }

  function xmatch(args, ctx) {
    const needle = one(args[0]);
    if (isErrVal(needle)) return needle;
    const look = asBlock(args[1], ctx);
    if (isErrVal(look)) return look;
    if (!look || !isVector(look)) return bad(LOOK_MSG.xmatchLook);
    const m = modes(args, 2, 3);
    if (m.error) return m.error;
    const at = seek(look, needle, m.mode, m.backwards, ctx);
    if (isErrVal(at)) return at;
    return at ? num(at) : err('#N/A', LOOK_MSG.noMatch);
  }

  // The first row of a block, as a block of its own.
  function firstRow(table, ctx) {
    if (!table.isArray) return new table.constructor(table.store, table.c1, table.r1, table.c2, table.r1);
    const cells = new Array(table.cols);
    for (let j = 0; j < table.cols; j++) cells[j] = cellFor(table, j);
    return ctx.array(1, table.cols, cells);
  }

  function hlookup(args, ctx) {
    const needle = one(args[0]);
    if (isErrVal(needle)) return needle;
    const table = asBlock(args[1], ctx);
    if (isErrVal(table)) return table;
    if (!table) return bad(LOOK_MSG.hlookupRange);
    const n = numArg(args[2]);
    if (typeof n !== 'number') return n;
    if (n < 1) return bad(LOOK_MSG.hlookupRow);
    if (n > table.rows) return err('#REF!', 'there is no row ' + SV.numberText(n) + ' in that range');
    // Left out, the match is approximate; written but empty, it is exact.
    const how = args.length > 3 ? one(args[3]) : null;
    if (isErrVal(how)) return how;
    // An empty lookup value finds nothing, as in VLOOKUP.
    if (isBlank(needle)) return err('#N/A', LOOK_MSG.noMatch);
    const approx = how === null || SV.toBool(how);
    const head = firstRow(table, ctx);
    const at = H.findIn(head, needle, approx);
    if (!at) return err('#N/A', LOOK_MSG.noMatch);
    // An approximate match is of the needle's kind, as in Excel: a text is
    // not found among numbers below it.
    if (approx && !isBlank(needle) && cellFor(head, at - 1).type !== needle.type) return err('#N/A', LOOK_MSG.noMatch);
    const r = Math.min(table.rows, Math.max(1, Math.round(n)));
    return H.cellAt(table, r, at);
  }

  // An approximate match is of the needle's kind, as in Excel: a text is
  // not found among numbers below it (an empty needle finds what it finds).
  function sameKind(v, needle) { return isBlank(needle) || v.type === needle.type; }

  function lookup(args, ctx) {
    const needle = one(args[0]);
    if (isErrVal(needle)) return needle;
    const look = asBlock(args[1], ctx);
    if (isErrVal(look)) return look;
    if (!look) return bad(LOOK_MSG.lookupLook);
    // The array form: a block wider than tall is searched along its first
    // row and answers from its last row; any other, down its first column
    // and from its last column.
    if (!isVector(look) && args.length === 2) {
      const wide = look.cols > look.rows;
      const grid = ctx.grid(look);
      const line = R.part(ctx, grid, 0, wide ? 1 : look.rows, 0, wide ? look.cols : 1);
      if (isErrVal(line)) return line;
      const k = H.findIn(line, needle, true);
      if (!k || !sameKind(cellFor(line, k - 1), needle)) return err('#N/A', LOOK_MSG.noMatch);
      return wide ? grid.get(look.rows - 1, k - 1) : grid.get(k - 1, look.cols - 1);
    }
    if (!isVector(look)) return bad(LOOK_MSG.lookupLook);
    const at = H.findIn(look, needle, true);
    if (!at || !sameKind(cellFor(look, at - 1), needle)) return err('#N/A', LOOK_MSG.noMatch);
    const back = args.length > 2 ? asBlock(args[2], ctx) : look;
    if (isErrVal(back)) return back;
    if (!back || !isVector(back)) return bad(LOOK_MSG.lookupReturn);
    if (back.length < at) return err('#N/A', LOOK_MSG.lookupShorter);
    return cellFor(back, at - 1);
  }

  function shape(pick) {
    return row(1, 1, function (args) {
      const v = args[0];
      if (isErrVal(v)) return v;
      return num(isRange(v) ? pick(v) : 1);
    }, { lists: true, places: true });
  }

  // The rectangle an argument stands for: as written, or else the range an
  // expression (OFFSET, INDIRECT, INDEX) gives.
  function rectOf(args, ctx) {
    const r = ctx.refTo(0);
    if (r) return r;
    const v = args[0];
    if (isErrVal(v)) return v;
    if (isRange(v) && !v.isArray) return { c1: v.c1, r1: v.r1, c2: v.c2, r2: v.r2 };
    // a defined name that does not exist, and the like
    const place = ctx.locate(0);
    return isErrVal(place) && place.code !== '#VALUE!' ? place : null;
  }
  function position(message, pick) {
    return row(0, 1, function (args, ctx) {
      const r = rectOf(args, ctx);
      if (r === null) return bad(message);
      if (isErrVal(r)) return r;
      return num(pick(r) + 1);
    }, { refs: true, places: true });
  }

  // Column letters: bijective base 26 (1 is A, 27 AA, 16384 XFD).
  function letters(col) {
    let s = '';
    for (let n = col; n > 0; n = Math.floor((n - 1) / 26)) s = String.fromCharCode(65 + ((n - 1) % 26)) + s;
    return s;
  }

  function address(args) {
    const kindGiven = given(args, 2);
    const got = R.nums(args, 0, kindGiven ? 3 : 2);
    if (!Array.isArray(got)) return got;
    const r = Math.trunc(got[0]), c = Math.trunc(got[1]);
    // A kind left out between commas is the default, as in Excel.
    const kind = kindGiven ? Math.trunc(got[2]) : 1;
    if (!(r >= 1 && r <= LAST_ROW + 1 && c >= 1 && c <= LAST_COL + 1 && kind >= 1 && kind <= 4)) return bad(LOOK_MSG.addressRange);
    let a1 = true;
    if (args.length > 3) {
      const style = one(args[3]);
      if (isErrVal(style)) return style;
      a1 = SV.toBool(style);
    }
    let text;
    if (a1) {
      text = (kind === 1 || kind === 3 ? '$' : '') + letters(c) + (kind === 1 || kind === 2 ? '$' : '') + r;
    } else {
      text = 'R' + (kind <= 2 ? r : '[' + r + ']') + 'C' + (kind === 1 || kind === 3 ? c : '[' + c + ']');
    }
    if (given(args, 4)) {
      const sheet = one(args[4]);
      if (isErrVal(sheet)) return sheet;
      const name = SV.toText(sheet);
      text = (/^[A-Za-z0-9_]*$/.test(name) ? name : "'" + name.replace(/'/g, "''") + "'") + '!' + text;
    }
    return SV.str(text);
  }

  // A height or width, cut to a whole number; a part of one cell is one
  // cell, as Excel reads OFFSET(A1,0,0,3,0.9).
  function size(v) {
    const n = numArg(v);
    if (typeof n !== 'number') return n;
    const t = Math.trunc(n);
    return t === 0 && n !== 0 ? Math.sign(n) : t;
  }

  function offset(args, ctx) {
    const base = ctx.locate(0);
    if (isErrVal(base)) return base;
    const dr = R.intArg(args[1]);
    if (typeof dr !== 'number') return dr;
    const dc = R.intArg(args[2]);
    if (typeof dc !== 'number') return dc;
    const h = given(args, 3) ? size(args[3]) : base.rows;
    if (typeof h !== 'number') return h;
    const w = given(args, 4) ? size(args[4]) : base.cols;
    if (typeof w !== 'number') return w;
    if (h === 0 || w === 0) return err('#REF!', LOOK_MSG.offsetEmpty);
    // A negative height or width reaches up or left from the moved corner,
    // as in Excel. The edges are tested as numbers before any rectangle exists.
    const top = base.r1 + dr, left = base.c1 + dc;
    const r1 = h > 0 ? top : top + h + 1, r2 = h > 0 ? top + h - 1 : top;
    const c1 = w > 0 ? left : left + w + 1, c2 = w > 0 ? left + w - 1 : left;
    if (!(r1 >= 0 && c1 >= 0 && r2 <= LAST_ROW && c2 <= LAST_COL)) return err('#REF!', LOOK_MSG.offsetOff);
    const sheet = base.store && base.store.sheet !== undefined ? base.store.sheet : base.sheet;
    ctx.reach({ sheet: sheet, c1: c1, r1: r1, c2: c2, r2: r2 });
    return ctx.range(base.store, c1, r1, c2, r2);
  }

  function indirect(args, ctx) {
    const t = one(args[0]);
    if (isErrVal(t)) return t;
    const a1 = !(given(args, 1) && !R.truthy(args[1]));
    const place = ctx.indirect(SV.toText(t), a1);
    if (isErrVal(place)) return place;
    const sheet = place.store && place.store.sheet !== undefined ? place.store.sheet : place.sheet;
    ctx.reach({ sheet: sheet, c1: place.c1, r1: place.r1, c2: place.c2, r2: place.r2 });
    return place;
  }

  add({
    // XLOOKUP(lookup_value, lookup_array, return_array, [if_not_found], [match_mode], [search_mode])
    XLOOKUP: row(3, 6, xlookup, { lists: true }),
    // XMATCH(lookup_value, lookup_array, [match_mode], [search_mode])
    XMATCH: row(2, 4, xmatch, { lists: true }),
    // HLOOKUP(lookup_value, table_array, row_index_num, [range_lookup])
    HLOOKUP: row(3, 4, hlookup, { lists: true }),
    // LOOKUP(lookup_value, lookup_vector, [result_vector])
    LOOKUP: row(2, 3, lookup, { lists: true }),
    // ROWS(array)
    ROWS: shape((v) => v.rows),
    // COLUMNS(array)
    COLUMNS: shape((v) => v.cols),
    // ROW([reference])
    ROW: position(LOOK_MSG.rowRef, (r) => r.r1),
    // COLUMN([reference])
    COLUMN: position(LOOK_MSG.columnRef, (r) => r.c1),
    // ADDRESS(row_num, column_num, [abs_num], [a1], [sheet_text])
    ADDRESS: row(2, 5, address),
    // OFFSET(reference, rows, cols, [height], [width])
    OFFSET: row(3, 5, offset, { refs: true }),
    // INDIRECT(ref_text, [a1])
    INDIRECT: row(1, 2, indirect),
  });

})(typeof globalThis !== 'undefined' ? globalThis : this);
