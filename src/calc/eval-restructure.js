'use strict';
// Rows or columns inserted or deleted across the workbook without writing
// the moved cells: the sheet's store moves its lines in one pass, and the
// engine files every moved formula again under its new place and text,
// except the members of runs that keep their shape, whose runs move. Only
// what may now read differently is recalculated: formulas whose references
// became #REF! or whose ranges changed shape, formulas reading whole columns
// (or rows) across the moved lines, blocks that spill at or past them, the
// readers of positions (ROW, COLUMN, OFFSET, INDIRECT, CELL, ADDRESS ...)
// and the volatile functions; the recalculation follows their readers.
// Puts `restructure` on the engine's prototype once the engine is loaded.
// Reads the globals SheetEvalValues, SheetEvaluate, SheetFormula.
(function (root) {
  const need = (global, file) => root[global] || (typeof require === 'function' ? require('./' + file) : null);
  const X = need('SheetEvalValues', 'eval-values.js');
  const { cacheDropStore, live, idSheet, idCol, idRow } = X;
  const id = X.key !== undefined ? X.key : null;
  const keyOf = (s, c, r) => (id ? id(s, c, r) : root.SheetEvaluate.id(s, c, r));

  // Calls whose answer depends on where the formula or its references
  // stand, and calls that answer anew on every recalculation.
  const PLACED = /\b(ROW|ROWS|COLUMN|COLUMNS|OFFSET|INDIRECT|CELL|ADDRESS|INDEX|FORMULATEXT|ISFORMULA|SHEET|NOW|TODAY|RAND|RANDBETWEEN|RANDARRAY|INFO)\s*\(/i;

  // The sizes of a formula's ranges in order, or null when it does not parse.
  function shapes(src) {
    const SF = root.SheetFormula;
    let ast;
    try { ast = SF.parse(src); } catch (e) { return null; }
    const refs = [], ranges = [];
    try { SF.precedents(ast, refs, ranges); } catch (e) { return null; }
    return ranges.map((g) => (g.c2 - g.c1) + 'x' + (g.r2 - g.r1));
  }

  // Whether a formula rewritten by the operation may now read something
  // else than the same cells moved: a reference lost, or a range that grew
  // or shrank. `broken` tells that the old text did not parse.
  function reshaped(from, to, broken) {
    if (from === to) return false;
    if (from.indexOf(':') < 0 && to.indexOf('#') < 0) return !!broken;
    if (to.toUpperCase().indexOf('#REF!') >= 0) return true;
    const a = shapes(from), b = shapes(to);
    if (!a || !b || a.length !== b.length) return true;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return true;
    return false;
  }

  // Whether a formula reads whole lines along the moved axis (A:A for rows,
  // 1:1 for columns), whose cells move inside a text that stays.
  const BAND_COLS = /(^|[^A-Za-z0-9_.$])\$?[A-Za-z]{1,3}:\$?[A-Za-z]{1,3}(?![A-Za-z0-9_(!])/;
  const BAND_ROWS = /(^|[^A-Za-z0-9_.$])\$?[0-9]{1,7}:\$?[0-9]{1,7}(?![0-9.])/;

  // Whether a rewrite took a reference the text held: no rewrite turns a
  // #REF! back into one.
  const took = (from, to) => to.indexOf('#REF!') >= 0 && from.indexOf('#REF!') < 0;

  const placed = (src) => src.indexOf('(') >= 0 && PLACED.test(src);

  // mayNotReturn for a formula reported as its shape, from the shape's
  // facts and where its references land: a reference's row number or
  // column letters hold the sheet's last only when they are the last.
  function shapeMayNotReturn(shape, nc, nr, facts, n, rows) {
    if (facts.hash) return true;
    if (n < 0) return facts.colon;
    if (facts.edge) return true;
    const refs = shape.parts.refs;
    for (let i = 0; i < refs.length; i++) {
      const x = refs[i];
      if (rows ? (x.absRow ? x.row : x.row + nr) === ROW_LAST : (x.absCol ? x.col : x.col + nc) === COL_LAST) return true;
    }
    return false;
  }

  // Whether an old text writes a reference otherwise than the rewriter
  // does (in lower case, or with a leading zero), which the opposite
  // operation would not give back.
  const UNWRITTEN = /(^|[^A-Za-z0-9_.])\$?(?:(?=[A-Za-z]{0,2}[a-z])[A-Za-z]{1,3}\$?[0-9]|[A-Za-z]{1,3}\$?0[0-9])/;

  // Whether the opposite operation may not give a rewritten text back: an
  // insert undone by a delete gives back every reference but those it
  // pushed to or past the sheet's edge; a delete undone by an insert gives
  // back single references that were not lost, not always ranges.
  function mayNotReturn(after, n, rows) {
    if (after.indexOf('#') >= 0) return true;
    if (n < 0) return after.indexOf(':') >= 0;
    if (rows) return after.indexOf('1048576') >= 0;
    return (after.indexOf('X') >= 0 || after.indexOf('x') >= 0) && /XFD/i.test(after);
  }

  const ROW_LAST = 1048575, COL_LAST = 16383;
  const letters = [];
  const lettersOf = (c) => letters[c] || (letters[c] = root.SheetFormula.lettersFromCol(c));

  // The text of a shape's formula in cell (col, row).
  function shapeText(parts, col, row) { return lostText(parts, col, row, null); }

  // Whether src is the text of a shape's formula in cell (col, row), as
  // shapeText would write it, read in place without writing it.
  function isText(parts, src, col, row) {
    const chunks = parts.chunks, refs = parts.refs;
    if (src.charCodeAt(0) !== 61) return false;
    let at = 1;
    for (let i = 0; i < refs.length; i++) {
      const chunk = chunks[i];
      if (!src.startsWith(chunk, at)) return false;
      at += chunk.length;
      const f = refs[i];
      const cc = f.absCol ? f.col : f.col + col;
      let v = (f.absRow ? f.row : f.row + row) + 1;
      if (cc < 0 || v <= 0) return shapeText(parts, col, row) === src;
      if (f.absCol) { if (src.charCodeAt(at) !== 36) return false; at++; }
      const letters = lettersOf(cc);
      if (!src.startsWith(letters, at)) return false;
      at += letters.length;
      if (f.absRow) { if (src.charCodeAt(at) !== 36) return false; at++; }
      const d = digits(v);
      for (let j = d - 1; j >= 0; j--) {
        if (src.charCodeAt(at + j) !== 48 + (v % 10)) return false;
        v = Math.floor(v / 10);
      }
      at += d;
    }
    const tail = chunks[refs.length];
    return at + tail.length === src.length && src.startsWith(tail, at);
  }

  const digits = (v) => (v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : v < 100000 ? 5 : v < 1000000 ? 6 : 7);
  const LOWER = /[a-z]/;

  // Whether src (of the shape, in cell (col, row)) is the shape's own
  // writing there: it already matches the shape piece by piece, so only a
  // reference typed in lower case or with leading zeros can differ, and
  // those show in the length or a lower-case letter.
  function written(parts, src, col, row) {
    const chunks = parts.chunks, refs = parts.refs;
    let n = 1 + chunks[0].length;
    for (let i = 0; i < refs.length; i++) {
      const f = refs[i];
      const cc = f.absCol ? f.col : f.col + col, rr = (f.absRow ? f.row : f.row + row) + 1;
      n += (f.absCol ? 1 : 0) + (f.absRow ? 1 : 0) + (cc < 26 ? 1 : cc < 702 ? 2 : 3) + digits(rr) + chunks[i + 1].length;
    }
    return n === src.length && (!LOWER.test(src) || shapeText(parts, col, row) === src);
  }

  // Whether every reference of a shape stands alone (none ends a range),
  // so a deleted one becomes #REF! in place.
  function lone(parts) {
    if (parts.lone === undefined) parts.lone = !parts.chunks.some((x) => x.indexOf(':') >= 0);
    return parts.lone;
  }

  // The text of a shape's formula in cell (col, row) with the references
  // marked in `lost` (when given) written as #REF!.
  function lostText(parts, col, row, lost) {
    const chunks = parts.chunks, refs = parts.refs;
    let s = '=' + chunks[0];
    for (let i = 0; i < refs.length; i++) {
      const f = refs[i];
      s += (lost !== null && lost[i] ? '#REF!' : (f.absCol ? '$' + lettersOf(f.col) : lettersOf(f.col + col)) +
        (f.absRow ? '$' + (f.row + 1) : f.row + row + 1)) + chunks[i + 1];
    }
    return s;
  }

  // The rewriter of the moved formulas' texts. A formula of a shape (a
  // filled column) whose references all move as far as it does keeps its
  // shape: its text is the shape's written at the new cell, as the token
  // rewriter would give it when the old text is the shape's own writing.
  // A formula whose new place is in `restore` (ids of sheet s) keeps its
  // text: an undo writes it over straight after.
  function rewriter(axis, at, n, own, s, restore) {
    const SF = root.SheetFormula;
    const rows = axis === 'row', edge = rows ? ROW_LAST : COL_LAST;
    const del = n < 0 ? -n : 0;
    if (restore === undefined) restore = null;
    const move = (v) => (v < at ? v : n > 0 ? (v + n > edge ? -1 : v + n) : v < at + del ? -1 : v - del);
    const slow = (src) => SF.restructure(src, axis, at, n, own);
    if (typeof SF.shapeAt !== 'function') return slow;
    // The shape met last: a filled column meets one shape many times over,
    // and a text that is that shape's writing at its cell is of it.
    let last = null;
    // The shape a text of shape `parts` takes with the references marked in
    // `lost` gone: the same for every formula of the shape so broken, since
    // the references left move as the cell does.
    const lostShape = (parts, lost, text, nc, nr) => {
      let i = 0, key = '';
      for (; i < parts.refs.length; i++) key += lost[i] ? '1' : '0';
      const memo = parts.lostShapes || (parts.lostShapes = new Map());
      let shape = memo.get(key);
      if (shape === undefined) {
        try { shape = SF.shapeAt(text, nc, nr); } catch (e) { shape = null; }
        memo.set(key, shape);
      }
      return shape;
    };
    // The references of a shape that a move from (c, r) to (nc, nr) takes,
    // marked in a list (null when none), or false when one neither moves as
    // far as the cell does nor stands alone on a deleted line.
    const lostNow = (parts, c, r, nc, nr) => {
      const d = rows ? nr - r : nc - c, here = rows ? r : c;
      let lost = null;
      for (let i = 0; i < parts.refs.length; i++) {
        const f = parts.refs[i];
        const abs = rows ? f.absRow : f.absCol, v = rows ? f.row : f.col;
        const t = abs ? v : here + v, m = move(t);
        if (m < 0 && del > 0 && lone(parts)) { (lost || (lost = []))[i] = true; continue; }
        if (m < 0 || m - t !== (abs ? 0 : d)) return false;
      }
      return lost;
    };
    // (the store asks moves, then breaks, of the same cell, and the members
    // of a filled column one after another: what is lost hangs on the
    // lines along the moved axis alone)
    let loParts = null, loAt = -1, loTo = -1, loLost = null;
    const lostOf = (parts, c, r, nc, nr) => {
      const here = rows ? r : c, to = rows ? nr : nc;
      if (parts !== loParts || here !== loAt || to !== loTo) {
        loLost = lostNow(parts, c, r, nc, nr);
        loParts = parts; loAt = here; loTo = to;
      }
      return loLost;
    };
    // The new text of src moved from (c, r) to (nc, nr), or null when it is
    // the shape's (rw.shape) writing at the new cell, not written out.
    const judge = (src, c, r, nc, nr) => {
      rw.shape = null;
      if (restore !== null && restore.has(keyOf(s, nc, nr))) return src;
      let shape = last, known = last !== null && isText(last.parts, src, c, r);
      // a text that does not parse is the token rewriter's
      if (!known) { try { shape = SF.shapeAt(src, c, r); } catch (e) { shape = null; } }
      const parts = shape !== null ? shape.parts : null;
      if (!parts) return slow(src);
      last = shape;
      const lost = lostOf(parts, c, r, nc, nr);
      if (lost === false) return slow(src);
      if (lost === null && (rows ? nr === r : nc === c)) { rw.shape = shape; return src; }
      if (!known && !written(parts, src, c, r)) return slow(src);
      if (lost !== null) {
        const text = lostText(parts, nc, nr, lost);
        rw.shape = lostShape(parts, lost, text, nc, nr);
        return text;
      }
      rw.shape = shape;
      return null;
    };
    const rw = (src, c, r, nc, nr) => {
      const text = judge(src, c, r, nc, nr);
      return text === null ? shapeText(rw.shape.parts, nc, nr) : text;
    };
    rw.judge = judge;
    // breaks' last answer: the members of a filled column come one after
    // another, broken alike
    let brParts = null, brMask = -1, brTo = null;
    // The shape a formula kept as `shape` takes when moved from (c, r) to
    // (nc, nr) by a delete that takes some of its references, every other
    // moving as far as the cell does: its text is the new shape's writing
    // at the new cell (checked once for each shape and references lost).
    // Null for any other move. Sets rw.shape likewise.
    rw.breaks = (shape, c, r, nc, nr) => {
      rw.shape = null;
      const parts = shape.parts;
      if (del === 0 || !lone(parts)) return null;
      const lost = lostOf(parts, c, r, nc, nr);
      if (!lost) return null;
      let mask = parts.refs.length <= 30 ? 0 : -1;
      for (let i = 0; mask >= 0 && i < parts.refs.length; i++) if (lost[i]) mask |= 1 << i;
      if (mask >= 0 && parts === brParts && mask === brMask) { rw.shape = brTo; return brTo; }
      let key = '';
      for (let i = 0; i < parts.refs.length; i++) key += lost[i] ? '1' : '0';
      const seen = parts.lostWritten || (parts.lostWritten = new Map());
      let to = seen.get(key);
      if (to === undefined) {
        const text = lostText(parts, nc, nr, lost);
        to = lostShape(parts, lost, text, nc, nr);
        if (to === null || !to.parts || shapeText(to.parts, nc, nr) !== text) to = null;
        seen.set(key, to);
      }
      if (mask >= 0) { brParts = parts; brMask = mask; brTo = to; }
      rw.shape = to;
      return to;
    };
    // Whether a formula kept as `shape` moved from (c, r) to (nc, nr) keeps
    // it: every reference moves as far as the cell does (rw.shape is then
    // the shape).
    rw.moves = (shape, c, r, nc, nr) => {
      rw.shape = null;
      if (lostOf(shape.parts, c, r, nc, nr) !== null) return false;
      last = shape;
      rw.shape = shape;
      return true;
    };
    // the shape the last text kept, or null
    rw.shape = null;
    return rw;
  }

  // The tree of a formula of another sheet with its references to sheet s
  // on the moved lines moved, as parsing the rewritten text gives it, its
  // other parts shared; null where a reference would be lost or pushed off
  // (the rewritten text holds #REF! there) or where the text holds a range,
  // whose ends the parse answers. `move` gives a line's new number or -1.
  // `target(name)` tells whether a sheet name is sheet s's now, as the text
  // rewriter asks it, whatever the name meant when the tree was wired
  // (wiring it again resolves the names afresh).
  function movedTree(n, s, rows, move, target) {
    switch (n.k) {
      case 'ref': {
        if (n.sheetName === undefined || n.sheetName === null || !target(n.sheetName)) return n;
        const v = rows ? n.row : n.col, m = move(v);
        if (m < 0) return null;
        if (m === v) return n;
        const o = Object.assign({}, n);
        if (rows) o.row = m; else o.col = m;
        return o;
      }
      case 'num': case 'str': case 'bool': case 'err': case 'omit': case 'name': case 'arrlit':
        return n;
      case 'bin': {
        if (n.op === ':') return null;
        const l = movedTree(n.l, s, rows, move, target), r = l === null ? null : movedTree(n.r, s, rows, move, target);
        if (r === null) return null;
        return l === n.l && r === n.r ? n : { k: 'bin', op: n.op, l: l, r: r };
      }
      case 'un': case 'pct': case 'spill': {
        const e = movedTree(n.e, s, rows, move, target);
        if (e === null) return null;
        if (e === n.e) return n;
        const o = Object.assign({}, n);
        o.e = e;
        return o;
      }
      case 'call': {
        let args = null;
        for (let i = 0; i < n.args.length; i++) {
          const a = movedTree(n.args[i], s, rows, move, target);
          if (a === null) return null;
          if (a !== n.args[i] && args === null) args = n.args.slice(0, i);
          if (args !== null) args.push(a);
        }
        return args === null ? n : { k: 'call', name: n.name, args: args };
      }
      default:
        return null;
    }
  }

  // Texts whose tree movedTree may move: no range, no quoted or external
  // sheet.
  const TREE_MOVES = /^[^:'[]*$/;

  // The plain texts movedText reads: printable ASCII with no string,
  // quoted or external sheet, range, error, spill or array.
  const PLAIN = /^=[ -~]*$/;
  const UNPLAIN = /["':#[{}]/;
  // What may stand right before a sheet's name or right after a reference
  // for either to be a token of its own: operators, brackets, separators
  // and space.
  const APART = new Uint8Array(128);
  for (const ch of '=+-*/^&(),<>% ;') APART[ch.charCodeAt(0)] = 1;
  const wordChar = (c) => (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || (c >= 48 && c <= 57) || c === 95 || c === 46;

  // The text of a formula of another sheet with its sheet-qualified cell
  // references to sheet s moved, read straight off the text as the token
  // rewriter would write it, for the plain texts most readers are (each
  // reference upper case, no leading zero), a lost one written #REF!; null
  // for any other text. `move` gives a line's new number or -1.
  function movedText(src, rows, move, target) {
    let bang = src.indexOf('!');
    if (bang < 0 || !PLAIN.test(src) || UNPLAIN.test(src)) return null;
    let out = '', from = 0;
    for (; bang >= 0; bang = src.indexOf('!', bang + 1)) {
      let i = bang;
      while (i > 1 && wordChar(src.charCodeAt(i - 1))) i--;
      const c0 = src.charCodeAt(i);
      if (i === bang || !APART[src.charCodeAt(i - 1)] || !((c0 >= 65 && c0 <= 90) || (c0 >= 97 && c0 <= 122) || c0 === 95)) return null;
      let j = bang + 1;
      const absCol = src.charCodeAt(j) === 36;
      if (absCol) j++;
      const l0 = j;
      let col = 0;
      for (let c = src.charCodeAt(j); c >= 65 && c <= 90 && j - l0 < 3; c = src.charCodeAt(++j)) col = col * 26 + c - 64;
      if (j === l0) return null;
      const absRow = src.charCodeAt(j) === 36;
      if (absRow) j++;
      const d0 = j;
      let row = 0;
      for (let c = src.charCodeAt(j); c >= 48 && c <= 57 && j - d0 < 7; c = src.charCodeAt(++j)) row = row * 10 + c - 48;
      col -= 1;
      row -= 1;
      if (j === d0 || src.charCodeAt(d0) === 48 || col > COL_LAST || row > ROW_LAST || (j < src.length && !APART[src.charCodeAt(j)])) return null;
      if (!target(src.slice(i, bang))) continue;
      const v = rows ? row : col, m = move(v);
      // a lost reference goes whole, its sheet's name with it
      if (m < 0) { out += src.slice(from, i) + '#REF!'; from = j; continue; }
      if (m === v) continue;
      out += src.slice(from, bang + 1) + (absCol ? '$' : '') + lettersOf(rows ? col : m) + (absRow ? '$' : '') + ((rows ? m : row) + 1);
      from = j;
    }
    return from === 0 ? src : out + src.slice(from);
  }

  // Whether a tree reads single cells alone, each where its wiring put it:
  // no name, call or spill that wiring would read more through, and every
  // reference to sheet s wired to it. Its filing then moves with its cells.
  function readsCells(n, s, target) {
    switch (n.k) {
      case 'ref': return n.sheetName === undefined || n.sheetName === null || !target(n.sheetName) || n.sheet === s;
      case 'num': case 'str': case 'bool': case 'err': case 'omit': return true;
      case 'bin': return readsCells(n.l, s, target) && readsCells(n.r, s, target);
      case 'un': case 'pct': return readsCells(n.e, s, target);
      default: return false;
    }
  }

  // Places Kept.order numbers in one key beside a column (14 bits) and a
  // row (20 bits), within the 53 bits a number holds exactly.
  const PLACES = 524288;

  // The formulas an undo writes back as they were, in typed lists: a
  // column delete that breaks a filled column keeps a hundred thousand, and
  // the history holds and measures them without a record each. A text the
  // formula's old shape writes at its cell is kept as that shape, written
  // only when the undo asks.
  class Kept {
    constructor() {
      this.n = 0;
      this.sheets = [];
      this.cols = new Int32Array(16);
      this.rows = new Int32Array(16);
      this.texts = [];
    }
    get length() { return this.n; }
    add(sheet, c, r, text) {
      const j = this.n;
      if (j === this.cols.length) {
        const grow = (a) => { const b = new Int32Array(a.length * 2); b.set(a); return b; };
        this.cols = grow(this.cols); this.rows = grow(this.rows);
      }
      this.sheets.push(sheet); this.cols[j] = c; this.rows[j] = r; this.texts.push(text);
      this.n = j + 1;
    }
    push(k) { this.add(k.sheet, k.c, k.r, k.text); }
    text(j) { const x = this.texts[j]; return typeof x === 'string' ? x : shapeText(x.parts, this.cols[j], this.rows[j]); }
    *[Symbol.iterator]() { for (let j = 0; j < this.n; j++) yield { sheet: this.sheets[j], c: this.cols[j], r: this.rows[j], text: this.text(j) }; }
    // sheet id -> {cols, rows, texts}, as setCells takes them, down each
    // column in turn: the store reports its cells in no order, and
    // formulas of one shape written top down join one run where written
    // in any order they would be wired one by one. Those marked in `put`
    // (an undo's move gave them back already) are left out.
    bySheet(put) {
      const out = new Map(), filled = new Map(), order = this.order(put);
      for (let i = 0; i < order.length; i++) { const id = this.sheets[order[i]]; filled.set(id, (filled.get(id) || 0) + 1); }
      for (const [id, n] of filled) { out.set(id, { cols: new Int32Array(n), rows: new Int32Array(n), texts: new Array(n) }); filled.set(id, 0); }
      for (let i = 0; i < order.length; i++) {
        const j = order[i], id = this.sheets[j], x = out.get(id), at = filled.get(id);
        filled.set(id, at + 1);
        x.cols[at] = this.cols[j]; x.rows[at] = this.rows[j]; x.texts[at] = this.text(j);
      }
      return out;
    }
    // The places in the lists by column, then row, less those marked in
    // `put`.
    order(put) {
      const n = this.n, cols = this.cols, rows = this.rows;
      let m = n;
      if (put !== undefined && put !== null) { m = 0; for (let j = 0; j < n; j++) if (put[j] !== 1) m++; }
      const at = new Uint32Array(m);
      let sorted = true;
      for (let j = 0, i = 0; j < n; j++) {
        if (m !== n && put[j] === 1) continue;
        if (i > 0) { const p = at[i - 1]; if (cols[j] < cols[p] || (cols[j] === cols[p] && rows[j] < rows[p])) sorted = false; }
        at[i++] = j;
      }
      if (sorted) return at;
      if (n > PLACES) return at.sort((a, b) => cols[a] - cols[b] || rows[a] - rows[b] || a - b);
      // column, row and place in one exact number, sorted without a comparator
      const keys = new Float64Array(m);
      for (let i = 0; i < m; i++) { const j = at[i]; keys[i] = (cols[j] * 1048576 + rows[j]) * PLACES + j; }
      keys.sort();
      for (let i = 0; i < m; i++) at[i] = keys[i] % PLACES;
      return at;
    }
    byteSize() {
      if (this.n === 0) return 32;
      let n = 96 + 8 * this.cols.length + 16 * this.n;
      const shapes = new Set();
      for (let j = 0; j < this.n; j++) {
        const x = this.texts[j];
        if (typeof x === 'string') n += 16 + 2 * x.length;
        else if (!shapes.has(x)) { shapes.add(x); n += 256; }
      }
      return n;
    }
  }

  // The cells of sheet s an undo writes back right after the move (the
  // formulas a step kept), asked by id with has(); null when there are
  // none. The ids are filed on the first question: an undo whose runs are
  // put back whole asks of no member.
  function restoring(kept, s) {
    const Index = root.SheetGraph && root.SheetGraph.IdIndex;
    if (typeof Index !== 'function' || !kept.length) return null;
    const typed = kept instanceof Kept;
    let any = false;
    if (typed) { for (let j = 0; j < kept.n && !any; j++) any = kept.sheets[j] === s; } else for (const k of kept) if (k.sheet === s) { any = true; break; }
    if (!any) return null;
    let set = null;
    const file = () => {
      set = new Index(kept.length);
      if (typed) {
        for (let j = 0; j < kept.n; j++) if (kept.sheets[j] === s) set.set(keyOf(s, kept.cols[j], kept.rows[j]), 1);
      } else for (const k of kept) if (k.sheet === s) set.set(keyOf(s, k.c, k.r), 1);
    };
    return { has(k) { if (set === null) file(); return set.has(k); } };
  }

  // The runs of sheet s whose every member an undo writes back as one
  // shape it was kept as (a delete broke them alike) take that shape again
  // whole, as the delete gave them the new one: the store's slots hold it,
  // the parses are of it and the run reads through it, no text written or
  // parsed. Their cells join `seeds`. Returns the entries of `kept` so put
  // back (1 in a list as long as kept), or null when none were.
  function restoreRuns(engine, store, s, kept, seeds) {
    const g = engine.graph;
    if (typeof store.putShapes !== 'function' || typeof g.runAt !== 'function' || typeof g.reshapeRun !== 'function' ||
        !(store.pins instanceof Map) || store.pins.size !== 0) return null;
    const spilling = g.spillRect.size !== 0 || g.spillWatch.size !== 0;
    // run -> {shape, js}, or false once its members differ
    const runs = new Map();
    let last = null, lastCol = -1;
    for (let j = 0; j < kept.n; j++) {
      const x = kept.texts[j];
      if (kept.sheets[j] !== s || typeof x === 'string' || !x || !x.parts) continue;
      const c = kept.cols[j], r = kept.rows[j];
      const run = last !== null && c === lastCol && r >= last.r1 && r <= last.r2 ? last : g.runAt(s, c, r);
      if (run === null) continue;
      last = run; lastCol = c;
      const seen = runs.get(run);
      if (seen === undefined) runs.set(run, { shape: x, js: [j] });
      else if (seen !== false) { if (seen.shape === x) seen.js.push(j); else runs.set(run, false); }
    }
    const take = [], parses = [];
    for (const [run, seen] of runs) {
      if (seen === false || seen.js.length !== run.r2 - run.r1 + 1) continue;
      const shape = seen.shape;
      // what the run's filing reads through its refs alone
      if (shape.names || shape.dynamic || shape.calls || !shape.ranges || shape.ranges.length !== 0 || !shape.refs || shape.refs.length === 0) continue;
      const from = parses.length;
      let ok = true;
      for (let m = 0; m < seen.js.length && ok; m++) {
        const j = seen.js[m], k = keyOf(s, kept.cols[j], kept.rows[j]);
        const p = engine.parsed.get(k);
        ok = !!p && p.shape !== null && p.error == null && !(engine.dynamic.size !== 0 && engine.dynamic.has(k)) &&
          !(spilling && (g.spillRect.has(k) || g.spillWatch.has(k)));
        parses.push(p);
      }
      if (!ok) { parses.length = from; continue; }
      take.push(run, seen);
    }
    if (take.length === 0) return null;
    const n = parses.length, cols = new Int32Array(n), rows = new Int32Array(n), shapes = new Array(n);
    let at = 0;
    for (let t = 0; t < take.length; t += 2) {
      for (const j of take[t + 1].js) { cols[at] = kept.cols[j]; rows[at] = kept.rows[j]; shapes[at] = take[t + 1].shape; at++; }
    }
    if (!store.putShapes(cols, rows, shapes)) return null;
    const put = new Uint8Array(kept.n);
    for (let m = 0; m < n; m++) { parses[m].shape = shapes[m]; parses[m].tree = null; seeds.push(keyOf(s, cols[m], rows[m])); }
    for (let t = 0; t < take.length; t += 2) {
      g.reshapeRun(take[t], take[t + 1].shape.refs);
      for (const j of take[t + 1].js) put[j] = 1;
    }
    engine.parses++;
    return put;
  }

  const E = {};

  // Inserts n lines before line `at` of `axis` ("row" or "col") on sheet s,
  // or with n < 0 deletes -n lines from `at` on, for every store of the
  // book. With opts.keep, also lists the formulas the opposite operation
  // would not write back as they were ({sheet, c, r, text}, places as
  // before this operation; a list of them in typed arrays, iterable as
  // such records), so an undo can put them right. opts.restore is such a
  // list an undo writes back right after this call, in the same batch:
  // those cells are not parsed here, and whole runs of it are put back
  // here (`restored` marks them; the undo writes the rest).
  // Returns { formulas, elsewhere, gone, kept, moved, restored }: this
  // sheet's formula cells, the other sheets' rewritten formulas ({sheet, c,
  // r, before, after}), what the deleted lines held, whether anything
  // moved, and the entries of opts.restore put back (or null).
  E.restructure = function (s, axis, at, n, opts) {
    const SF = root.SheetFormula;
    const store = this.storeOf(s);
    const out = { formulas: [], elsewhere: [], gone: null, kept: new Kept(), moved: false, restored: null };
    if (!store || typeof store.shiftLines !== 'function' || !n) return out;
    const keep = !!(opts && opts.keep);
    const restore = opts && opts.restore ? restoring(opts.restore, s) : null;
    const book = this.book;
    const idFor = typeof book.idFor === 'function' ? (q) => book.idFor(q) : () => null;
    const named = new Map();
    // (the name asked last is most often asked next: readers name one sheet)
    let lastName = null, lastIs = false;
    const isTarget = (q) => {
      if (q === lastName) return lastIs;
      let v = named.get(q);
      if (v === undefined) { v = idFor(q) === s; named.set(q, v); }
      lastName = q;
      lastIs = v;
      return v;
    };
    const own = (q) => q === null || isTarget(q);
    const theirs = (q) => q !== null && isTarget(q);
    const rows = axis === 'row';
    const band = rows ? BAND_COLS : BAND_ROWS;
    const lineMax = rows ? store.maxRow : store.maxCol;
    const styled = store.styledExtent();
    out.moved = lineMax >= at || (rows ? styled.rows : styled.cols) > at;

    // a text written over is not rewritten, where no saved value follows texts
    const over = restore !== null && store.pins instanceof Map && store.pins.size === 0 ? restore : null;
    const done = store.shiftLines(axis, at, n, rewriter(axis, at, n, own, s, over));
    out.formulas = done.formulas;
    out.gone = done.gone;
    if (live.cache !== null) live.cache.clear();
    cacheDropStore(store);

    const edge = rows ? ROW_LAST : COL_LAST, del = n < 0 ? -n : 0;
    const moveLine = (v) => (v < at ? v : n > 0 ? (v + n > edge ? -1 : v + n) : v < at + del ? -1 : v - del);
    const seeds = [];
    const follow = typeof store.pinFollow === 'function';
    // pinFollow does nothing while the store holds no pin
    const pinning = follow && !(store.pins instanceof Map && store.pins.size === 0);
    // What the text of a formula reported as its shape tells, the same for
    // every formula of the shape: whether it is recalculated after the move
    // (a call reading places, a band of whole lines) and the marks the
    // opposite operation looks for.
    const facts = new Map();
    // (asked once a member, and a filled column's members share one shape)
    let factsShape = null, factsLast = null;
    const factsOf = (shape, c, r) => {
      if (shape === factsShape) return factsLast;
      let x = facts.get(shape);
      if (x === undefined) {
        const text = shapeText(shape.parts, c, r), chunks = shape.parts.chunks.join(' ');
        x = {
          seeds: placed(text) || (text.indexOf(':') >= 0 && band.test(text)),
          hash: chunks.indexOf('#') >= 0, colon: chunks.indexOf(':') >= 0,
          edge: rows ? chunks.indexOf('1048576') >= 0 : /XFD/i.test(chunks),
        };
        facts.set(shape, x);
      }
      factsShape = shape;
      factsLast = x;
      return x;
    };
    const g = this.graph;
    const spilling = g.spillRect.size !== 0 || g.spillWatch.size !== 0;
    const shaped = typeof (rows ? g.shiftRuns : g.shiftRunCols) === 'function' && typeof g.runAt === 'function' && typeof this.parsed.rekey === 'function' &&
      typeof this.parsed.eachValue === 'function';
    // Every moved or rewritten formula of the sheet leaves its old place
    // first, since a moved one may land where another stood; one that
    // stays as it was keeps its filing. A member of a run (a filled
    // column) that keeps its shape is not filed again: its run moves. A
    // run whose every member a delete broke alike (the same reference
    // taken from each) takes the new shape whole.
    const STAYS = 2, SHIFTS = 3, RESHAPES = 4;
    // A member of a run whose refs are its shape's was filed with that
    // shape, so its parse is not looked up.
    let shifting = 0;
    // The formulas the store reported as their shape, in its typed lists:
    // one that stays, or a run member moving with its run, needs nothing of
    // its own; any other joins the records, its texts made when read.
    const sh = done.shifted && done.shifted.n > 0 ? done.shifted : null;
    const state = sh !== null ? new Uint8Array(sh.n) : null;
    const watched = this.dynamic.size !== 0 || spilling;
    // the run met last: the members of a filled column come one after another
    let lastRun = null, lastCol = -1;
    for (let j = 0; sh !== null && j < sh.n; j++) {
      const c = sh.c[j], r = sh.r[j];
      if (sh.nc[j] === c && sh.nr[j] === r) { state[j] = STAYS; continue; }
      if (shaped) {
        const k = watched ? keyOf(s, c, r) : 0;
        if (!watched || !((this.dynamic.size !== 0 && this.dynamic.has(k)) || (spilling && (g.spillRect.has(k) || g.spillWatch.has(k))))) {
          const run = lastRun !== null && c === lastCol && r >= lastRun.r1 && r <= lastRun.r2 ? lastRun : g.runAt(s, c, r);
          if (run !== null) { lastRun = run; lastCol = c; }
          if (run !== null && run.refs === sh.shapes[j].refs) { state[j] = SHIFTS; shifting++; continue; }
        }
      }
      done.formulas.push(sh.report(j));
    }
    const broken = new Uint8Array(done.formulas.length);
    const parses = new Array(done.formulas.length);
    let runOf = null; // the run of each member taking a new shape
    let reshaping = null; // run -> {shape, count}, or false when its members differ
    let wasShape = null; // the shape each member taking a new shape had
    for (let i = 0; i < done.formulas.length; i++) {
      const f = done.formulas[i];
      const still = f.nc === f.c && f.nr === f.r;
      // a formula reported as its shape reads as it did where it stays
      if (still && (f.lazy === true || f.after === f.before)) { broken[i] = STAYS; continue; }
      if (!shaped || f.nr < 0 || f.nc < 0 || f.shape === null) continue;
      const k = keyOf(s, f.c, f.r);
      if ((this.dynamic.size !== 0 && this.dynamic.has(k)) || (spilling && (g.spillRect.has(k) || g.spillWatch.has(k)))) continue;
      const run = lastRun !== null && f.c === lastCol && f.r >= lastRun.r1 && f.r <= lastRun.r2 ? lastRun : g.runAt(s, f.c, f.r);
      if (run === null) continue;
      lastRun = run; lastCol = f.c;
      if (run.refs === f.shape.refs) {
        if (!still) { broken[i] = SHIFTS; shifting++; }
        continue;
      }
      const p = this.parsed.get(k);
      if (!p || p.shape === null || p.error != null) continue;
      const to = f.shape;
      if (to.names || to.dynamic || to.ranges.length !== 0 || (to.calls && !(this.keptCalls === 0 && p.shape.places === false))) continue;
      if (reshaping === null) { reshaping = new Map(); runOf = new Array(done.formulas.length); wasShape = new Array(done.formulas.length); }
      parses[i] = p;
      runOf[i] = run;
      const seen = reshaping.get(run);
      if (seen === undefined) reshaping.set(run, { shape: to, count: 1 });
      else if (seen !== false) { if (seen.shape === to) seen.count++; else reshaping.set(run, false); }
      broken[i] = RESHAPES;
    }
    if (reshaping !== null) {
      for (const [run, seen] of reshaping) if (seen !== false && seen.count !== run.r2 - run.r1 + 1) reshaping.set(run, false);
    }
    // (a run's answer, asked of each member in turn)
    let askedRun = null, whole = false;
    for (let i = 0; i < done.formulas.length; i++) {
      const f = done.formulas[i];
      const b = broken[i];
      if (b === SHIFTS || b === STAYS) continue;
      if (b === RESHAPES) {
        if (runOf[i] !== askedRun) { askedRun = runOf[i]; whole = reshaping.get(askedRun) !== false; }
        if (whole) {
          const p = parses[i];
          // the old text may be kept as the shape it was of
          if (keep) wasShape[i] = p.shape;
          p.shape = f.shape;
          p.tree = null;
          if (f.nc !== f.c || f.nr !== f.r) shifting++;
          continue;
        }
        broken[i] = 0;
      }
      const k = keyOf(s, f.c, f.r);
      const p = this.parsed.get(k);
      if (p && p.error != null) broken[i] = 1;
      this.forget(k);
      if (f.nc !== f.c || f.nr !== f.r) g.dropSpill(k);
    }
    if (reshaping !== null) for (const [run, seen] of reshaping) if (seen !== false) g.reshapeRun(run, seen.shape.refs);
    if (shifting > 0) {
      // Every parse of the sheet left on a moved line is of a member kept:
      // the others have been forgotten. Read in the order they were made,
      // they are gathered, then moved; a count that differs means a parse
      // of a cell the store did not report, and each is then found by its
      // cell instead.
      const parsed = this.parsed;
      const hit = [];
      if (rows) parsed.eachValue((p) => { if (p.sheet === s && moveLine(p.row) !== p.row) hit.push(p); });
      else parsed.eachValue((p) => { if (p.sheet === s && moveLine(p.col) !== p.col) hit.push(p); });
      if (hit.length === shifting) {
        if (rows) for (const p of hit) { p.row = moveLine(p.row); if (p.shape !== null) p.tree = null; }
        else for (const p of hit) { p.col = moveLine(p.col); if (p.shape !== null) p.tree = null; }
      } else {
        const moving = [];
        for (let i = 0; i < done.formulas.length; i++) {
          const f = done.formulas[i];
          if ((broken[i] === SHIFTS || broken[i] === RESHAPES) && (f.nc !== f.c || f.nr !== f.r)) moving.push(parsed.get(keyOf(s, f.c, f.r)), rows ? f.nr : f.nc);
        }
        for (let j = 0; sh !== null && j < sh.n; j++) if (state[j] === SHIFTS) moving.push(parsed.get(keyOf(s, sh.c[j], sh.r[j])), rows ? sh.nr[j] : sh.nc[j]);
        for (let j = 0; j < moving.length; j += 2) { const p = moving[j]; if (rows) p.row = moving[j + 1]; else p.col = moving[j + 1]; p.tree = null; }
      }
      parsed.rekey();
      this.parses++;
      if (rows) g.shiftRuns(s, at, n); else g.shiftRunCols(s, at, n);
    }
    for (let i = 0; i < done.formulas.length; i++) {
      const f = done.formulas[i];
      if (f.nc < 0) continue;
      const k = keyOf(s, f.nc, f.nr);
      if (broken[i] === RESHAPES) {
        // a reference taken: the value changes, and no insert gives it back
        seeds.push(k);
        // a formula the store broke as its shape has its texts written
        // only where they are asked
        const lazy = f.broke === true;
        if (follow && (pinning || !lazy)) store.pinFollow(f.before, f.after, true);
        if (keep) {
          const was = lazy ? f.from : wasShape[i];
          out.kept.add(s, f.c, f.r, lazy || (was && was.parts && isText(was.parts, f.before, f.c, f.r)) ? was : f.before);
        }
        continue;
      }
      if (broken[i] === STAYS || broken[i] === SHIFTS) {
        if (f.lazy === true) {
          // a formula reported as its shape: what its text tells is the
          // shape's, so its texts are written only where they are asked
          const facts = factsOf(f.shape, f.nc, f.nr);
          if (facts.seeds) seeds.push(k);
          if (broken[i] === SHIFTS) {
            if (pinning) store.pinFollow(f.before, f.after, false);
            if (keep && shapeMayNotReturn(f.shape, f.nc, f.nr, facts, n, rows) && SF.restructure(f.after, axis, at, -n, own) !== f.before) {
              out.kept.add(s, f.c, f.r, f.before);
            }
          }
          continue;
        }
        if (placed(f.after) || (f.after.indexOf(':') >= 0 && band.test(f.after))) seeds.push(k);
        if (broken[i] === SHIFTS) {
          if (follow) store.pinFollow(f.before, f.after, false);
          if (keep && (mayNotReturn(f.after, n, rows) || UNWRITTEN.test(f.before)) && SF.restructure(f.after, axis, at, -n, own) !== f.before) {
            out.kept.add(s, f.c, f.r, f.before);
          }
        }
        continue;
      }
      // a formula about to be written back as it was is parsed then
      if (restore === null || !restore.has(k)) this.parseInto(k, f.after, s, f.nc, f.nr);
      const stale = reshaped(f.before, f.after, broken[i]);
      if (f.after !== f.before && follow) store.pinFollow(f.before, f.after, stale);
      if (stale || placed(f.after) || (f.after.indexOf(':') >= 0 && band.test(f.after))) seeds.push(k);
      if (keep && f.after !== f.before && (took(f.before, f.after) || ((mayNotReturn(f.after, n, rows) || UNWRITTEN.test(f.before)) && SF.restructure(f.after, axis, at, -n, own) !== f.before))) {
        out.kept.add(s, f.c, f.r, f.before);
      }
    }
    // The typed ones, by what their shape's text tells.
    for (let j = 0; sh !== null && j < sh.n; j++) {
      const b = state[j];
      if (b !== STAYS && b !== SHIFTS) continue;
      const shape = sh.shapes[j], nc = sh.nc[j], nr = sh.nr[j];
      const facts = factsOf(shape, nc, nr);
      if (facts.seeds) seeds.push(keyOf(s, nc, nr));
      if (b !== SHIFTS) continue;
      if (pinning) { const f = sh.report(j); store.pinFollow(f.before, f.after, false); }
      if (keep && shapeMayNotReturn(shape, nc, nr, facts, n, rows)) {
        const f = sh.report(j);
        if (SF.restructure(f.after, axis, at, -n, own) !== f.before) out.kept.add(s, f.c, f.r, f.before);
      }
    }
    // runs an undo writes back whole take their old shape here
    if (restore !== null && opts.restore instanceof Kept) out.restored = restoreRuns(this, store, s, opts.restore, seeds);
    for (const [c, r] of done.spills) seeds.push(keyOf(s, c, r));
    // the readers of a block whose formula went
    for (const [c, r] of done.emptied) seeds.push(keyOf(s, c, r));

    // A cell of sheet s at its new place (the cells of other sheets stay).
    const moveId = (pk) => {
      if (idSheet(pk) !== s) return pk;
      const c = idCol(pk), r = idRow(pk);
      return rows ? keyOf(s, c, moveLine(r)) : keyOf(s, moveLine(c), r);
    };
    // The other sheets' formulas that name this sheet.
    for (const sh of book.stores()) {
      if (sh.id === s || !sh.cells || typeof sh.cells.formulaCells !== 'function') continue;
      const cells = sh.cells;
      // the formula cells' places and texts, gathered before any is written
      // (no record made for each where the store can say them plainly)
      const cs = [], rs = [], srcs = [];
      if (typeof cells.eachFormula === 'function') cells.eachFormula((c, r, src) => { cs.push(c); rs.push(r); srcs.push(src); });
      else for (const f of cells.formulaCells()) { cs.push(f.c); rs.push(f.r); srcs.push(f.src); }
      // the readers of single cells whose filings move, all in one step
      const moving = [], trees = [];
      for (let j = 0; j < srcs.length; j++) {
        const cc = cs[j], cr = rs[j];
        const src = srcs[j];
        const plain = movedText(src, rows, moveLine, isTarget);
        const next = plain !== null ? plain : SF.restructure(src, axis, at, n, theirs);
        const k = keyOf(sh.id, cc, cr);
        if (next === src) {
          if (placed(src) && /\b(NOW|TODAY|RAND|RANDBETWEEN|RANDARRAY|INFO|INDIRECT|OFFSET)\s*\(/i.test(src)) seeds.push(k);
          else if (src.indexOf(':') >= 0 && band.test(src) && src.indexOf('!') >= 0) seeds.push(k);
          continue;
        }
        const p = this.parsed.get(k);
        const stale = reshaped(src, next, p && p.error != null);
        cells.putSrc(cc, cr, next);
        // a reader of plain references moves them in its tree: no parse
        const tree = p && p.shape === null && p.error == null && p.tree && next.indexOf('#') < 0 && TREE_MOVES.test(src)
          ? movedTree(p.tree, s, rows, moveLine, isTarget) : null;
        if (tree !== null) {
          const cellsOnly = this.textNames.size === 0 && !(this.dynamic.size !== 0 && this.dynamic.has(k)) && readsCells(p.tree, s, isTarget);
          p.tree = tree;
          this.parses++;
          if (cellsOnly) { moving.push(k); trees.push(tree); } else this.wire(k, tree, sh.id);
        } else this.parseInto(k, next, sh.id, cc, cr);
        if (typeof cells.pinFollow === 'function') cells.pinFollow(src, next, stale);
        if (stale || placed(next) || (next.indexOf(':') >= 0 && band.test(next))) seeds.push(k);
        out.elsewhere.push({ sheet: sh.id, c: cc, r: cr, before: src, after: next });
        if (keep && (took(src, next) || ((mayNotReturn(next, n, rows) || UNWRITTEN.test(src)) && SF.restructure(next, axis, at, -n, theirs) !== src))) out.kept.add(sh.id, cc, cr, src);
      }
      if (moving.length !== 0) {
        const filed = g.moveRefs(moving, moveId);
        for (let j = 0; j < moving.length; j++) if (filed[j] === 0) this.wire(moving[j], trees[j], sh.id);
      }
    }
    // OFFSET and INDIRECT anywhere may read the moved lines by text.
    for (const k of this.dynamic) seeds.push(k);
    if (done.gone.cols.length || done.gone.styles.length || out.elsewhere.length) out.moved = true;
    else if (!out.moved) out.moved = done.formulas.some((f) => f.nc !== f.c || f.nr !== f.r || f.after !== f.before) || (state !== null && state.includes(SHIFTS));

    if (this.batchDepth > 0) { for (const k of seeds) this.batchSeeds.push(k); }
    else if (seeds.length) this.recalcFrom(seeds);
    return out;
  };

  function install(proto) { Object.assign(proto, E); }

  const SheetEvalRestructure = { install: install, reshaped: reshaped, rewriter: rewriter };
  const Ev = root.SheetEvaluate || (typeof require === 'function' ? require('./evaluate.js') : null);
  if (Ev && Ev.Engine) install(Ev.Engine.prototype);
  root.SheetEvalRestructure = SheetEvalRestructure;
  if (typeof module === 'object' && module.exports) module.exports = SheetEvalRestructure;
})(typeof globalThis !== 'undefined' ? globalThis : this);
