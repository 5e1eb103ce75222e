'use strict';
// The automatic filter: which data rows a filter hides, what a column's menu
// lists, what a choice in the menu stores, and a short account of a
// condition. A filter is the `AutoFilter` record of a sheet's keep; cells
// are read through valueAt(c, r) (the typed value) and display(value, c, r)
// (the text it shows), and nothing given is changed.
// Reads the globals SheetValues (wildcards), SheetOps (the text order,
// number reading).
(function (root) {
  const OPERATORS = Object.freeze({
    equal: 'equals',
    notEqual: 'does not equal',
    greaterThan: 'is greater than',
    greaterThanOrEqual: 'is greater than or equal to',
    lessThan: 'is less than',
    lessThanOrEqual: 'is less than or equal to',
  });

  function values() { return root.SheetValues; }
  function ops() { return root.SheetOps; }
  function list(v) { return Array.isArray(v) ? v : []; }
  function isOp(op) { return typeof op === 'string' && Object.prototype.hasOwnProperty.call(OPERATORS, op); }
  function isRect(x) {
    return Array.isArray(x) && x.length === 4 && x.every((v) => Number.isInteger(v) && v >= 0) && x[0] <= x[2] && x[1] <= x[3];
  }

  function rawText(v) {
    if (!v) return '';
    switch (v.type) {
      case 'number': return isFinite(v.n) ? String(v.n) : '';
      case 'string': return v.s;
      case 'boolean': return v.b ? 'TRUE' : 'FALSE';
      case 'error': return typeof v.code === 'string' ? v.code : '';
      default: return '';
    }
  }

  function isBlank(v) { return !v || v.type === 'blank' || (v.type === 'string' && v.s === ''); }

  function create(range) { return { range: isRect(range) ? range.slice() : range, columns: [] }; }

  function columnOf(filter, c) {
    for (const col of list(filter && filter.columns)) if (col && col.col === c) return col;
    return null;
  }

  function comparisons(cond) { return list(cond && cond.custom).filter((p) => Array.isArray(p)); }

  function isActive(cond) {
    if (!cond || typeof cond !== 'object') return false;
    return list(cond.list).length > 0 || cond.blanks === true || comparisons(cond).length > 0;
  }

  // One comparison made ready for many values.
  function comparer(op, want) {
    const text = want == null ? '' : String(want);
    const n = ops().finiteNumber(text);
    const low = text.toLowerCase();
    const wild = (op === 'equal' || op === 'notEqual') && /[*?]/.test(low);
    const pattern = wild ? wildcard(low) : null;
    const key = isOp(op) && !wild ? ops().textKey(low) : null;
    return (v) => {
      if (isBlank(v)) return op === 'equal' ? text === '' : op === 'notEqual' ? text !== '' : false;
      if (!isOp(op)) return true;
      if (v.type === 'number' && n !== null) {
        const x = v.n;
        switch (op) {
          case 'equal': return x === n;
          case 'notEqual': return x !== n;
          case 'greaterThan': return x > n;
          case 'greaterThanOrEqual': return x >= n;
          case 'lessThan': return x < n;
          default: return x <= n;
        }
      }
      const raw = rawText(v).toLowerCase();
      if (op === 'equal') return pattern ? pattern.test(raw) : raw === low;
      if (op === 'notEqual') return pattern ? !pattern.test(raw) : raw !== low;
      const d = ops().compareKeyed(ops().textKey(raw), key);
      switch (op) {
        case 'greaterThan': return d > 0;
        case 'greaterThanOrEqual': return d >= 0;
        case 'lessThan': return d < 0;
        default: return d <= 0;
      }
    };
  }

  function compare(op, v, want) { return comparer(op, want)(v); }

  function hasLineBreak(s) { return /[\n\r\u2028\u2029]/.test(s); }

  // A pattern of "*" (any run) and "?" (any one character) matched against a
  // whole text, both already in lower case. A text without line breaks is
  // matched piece by piece: the pieces between stars are placed leftmost in
  // turn (pieces without "?" through indexOf), so a long pattern costs no
  // backtracking; a text with line breaks, which neither wildcard crosses,
  // goes to the shared wildcard matcher.
  function wildcard(pattern) {
    const V = values();
    const tokens = [];
    for (const ch of pattern) tokens.push(ch === '*' ? V.GLOB_STAR : ch === '?' ? V.GLOB_ANY : ch);
    const slow = V.glob(tokens, false);
    const pieces = pattern.split('*');
    const starred = pieces.length > 1;
    const first = pieces[0], last = pieces[pieces.length - 1];
    const middle = pieces.slice(1, -1).filter((x) => x !== '');
    const fits = (text, at, piece) => {
      if (at + piece.length > text.length) return false;
      for (let i = 0; i < piece.length; i++) {
        const k = piece.charCodeAt(i);
        if (k !== 63 && k !== text.charCodeAt(at + i)) return false;
      }
      return true;
    };
    const find = (text, from, to, piece) => {
      if (piece.indexOf('?') < 0) {
        const at = text.indexOf(piece, from);
        return at >= 0 && at + piece.length <= to ? at : -1;
      }
      for (let at = from; at + piece.length <= to; at++) if (fits(text, at, piece)) return at;
      return -1;
    };
    return {
      test(text) {
        if (hasLineBreak(text)) return slow.test(text);
        if (!starred) return text.length === pattern.length && fits(text, 0, pattern);
        if (first.length + last.length > text.length || !fits(text, 0, first) || !fits(text, text.length - last.length, last)) return false;
        let at = first.length;
        const end = text.length - last.length;
        for (const piece of middle) {
          const hit = find(text, at, end, piece);
          if (hit < 0) return false;
          at = hit + piece.length;
        }
        return true;
      },
    };
  }

  // A condition made ready: test(v, shownOf) with shownOf() giving the text
  // the value shows, asked only when a list needs it.
  function tester(cond) {
    if (!isActive(cond)) return () => true;
    const pairs = comparisons(cond);
    if (pairs.length) {
      const tests = pairs.map((p) => comparer(p[0], p[1]));
      const any = cond.or === true && tests.length > 1;
      return (v) => {
        for (const t of tests) { if (t(v) === any) return any; }
        return !any;
      };
    }
    // a list of any length is looked up in a set; the folded form of each
    // text met is kept, as a column repeats its texts
    const wanted = new Set(list(cond.list).map((s) => String(s).trim().toLowerCase()));
    const blanks = cond.blanks === true;
    let folded = new Map();
    const fold = (s) => {
      let f = folded.get(s);
      if (f === undefined) {
        if (folded.size >= 65536) folded = new Map();
        f = s.trim().toLowerCase();
        folded.set(s, f);
      }
      return f;
    };
    return (v, shownOf) => {
      if (isBlank(v)) return blanks;
      const raw = rawText(v);
      if (wanted.has(fold(raw))) return true;
      const shown = String(shownOf());
      return shown !== raw && wanted.has(fold(shown));
    };
  }

  function passes(cond, v, shown) { return tester(cond)(v, () => (shown == null ? '' : shown)); }

  function actives(filter, except) {
    const out = [];
    for (const col of list(filter && filter.columns)) {
      if (col && Number.isInteger(col.col) && col.col !== except && isActive(col)) out.push({ col: col.col, test: tester(col) });
    }
    return out;
  }

  // Whether row r fails any of the tests. Rows at or past `used` are blank
  // and not read; blankFails answers for them. `plain(c)` (optional) tells
  // that column c shows every value the same on every row (no look): there
  // a text, or a number with no format of its own, is tested once.
  function failer(tests, valueAt, display, plain) {
    const texts = tests.map((t) => (plain && plain(t.col) ? new Map() : null));
    const numbers = texts.map((m) => (m ? new Map() : null));
    return (r) => {
      for (let j = 0; j < tests.length; j++) {
        const t = tests[j];
        const v = valueAt(t.col, r);
        const memo = texts[j] === null ? null : v && v.type === 'string' ? texts[j] : v && v.type === 'number' && v.format == null ? numbers[j] : null;
        if (memo === null) {
          if (!t.test(v, () => display(v, t.col, r))) return true;
          continue;
        }
        const k = v.type === 'string' ? v.s : v.n;
        let ok = memo.get(k);
        if (ok === undefined) {
          ok = t.test(v, () => display(v, t.col, r));
          if (memo.size < 65536) memo.set(k, ok);
        }
        if (!ok) return true;
      }
      return false;
    };
  }

  // `used` (optional): the number of rows in use; rows from it on are blank.
  // `walk(c, r0, r1, visit)` (optional) hands visit(r, value) every stored
  // cell of column c in rows r0..r1, in any order: the rows are then judged
  // a column at a time, and a row no cell of a column names is blank there.
  function hiddenRows(filter, valueAt, display, used, plain, walk) {
    const out = new Set();
    const g = filter && filter.range;
    if (!isRect(g)) return out;
    const tests = actives(filter, null).filter((t) => t.col >= g[0] && t.col <= g[2]);
    if (!tests.length) return out;
    const end = Number.isInteger(used) && used >= 0 ? Math.min(g[3], used - 1) : g[3];
    const from = Math.max(end + 1, g[1] + 1);
    const V = values();
    const tail = from <= g[3] && tests.some((t) => !t.test(V.BLANK, () => '')) ? g[3] - from + 1 : 0;
    if (typeof walk === 'function' && end > g[1]) {
      const r0 = g[1] + 1, hide = walked(tests, r0, end, walk, display, plain);
      let n = tail;
      for (let j = 0; j < hide.length; j++) n += hide[j];
      const list = new Int32Array(n);
      let k = 0;
      for (let j = 0; j < hide.length; j++) if (hide[j]) list[k++] = r0 + j;
      for (let j = 0; j < tail; j++) list[k++] = from + j;
      return new RowSet(list);
    }
    const fails = failer(tests, valueAt, display, plain);
    for (let r = g[1] + 1; r <= end; r++) if (fails(r)) out.add(r);
    for (let j = 0; j < tail; j++) out.add(from + j);
    return out;
  }

  // Which of rows r0..r1 fail a test (a mask from r0), each test's column
  // walked once; a row an earlier column hid is not tested again.
  function walked(tests, r0, r1, walk, display, plain) {
    const n = r1 - r0 + 1;
    const hide = new Uint8Array(n);
    const BLANK = values().BLANK;
    for (const t of tests) {
      const seen = new Uint8Array(n);
      const c = t.col;
      const memo = plain && plain(c);
      const texts = memo ? new Map() : null, numbers = memo ? new Map() : null;
      walk(c, r0, r1, (r, v) => {
        const j = r - r0;
        seen[j] = 1;
        if (hide[j]) return;
        const m = !memo || !v ? null : v.type === 'string' ? texts : v.type === 'number' && v.format == null ? numbers : null;
        let ok;
        if (m === null) ok = t.test(v, () => display(v, c, r));
        else {
          const k = v.type === 'string' ? v.s : v.n;
          ok = m.get(k);
          if (ok === undefined) {
            ok = t.test(v, () => display(v, c, r));
            if (m.size < 65536) m.set(k, ok);
          }
        }
        if (!ok) hide[j] = 1;
      });
      if (!t.test(BLANK, () => '')) for (let j = 0; j < n; j++) if (!seen[j]) hide[j] = 1;
    }
    return hide;
  }

  // A set of rows made once from a list in order, as a Set answers it: the
  // list is walked and a mask answers has(); a first change makes it a
  // plain set. Half a million rows are made in a few milliseconds, where
  // adding them one by one costs tens.
  class RowSet extends Set {
    constructor(list) {
      super();
      this.list = list;
      this.mask = null;
      this.asked = 0;
    }

    get size() { return this.list === null ? super.size : this.list.length; }

    // A few questions (the rows a paint shows) are searched for; many
    // make the mask. A search costs about twenty steps, the mask one per
    // row, so a long list answers a few thousand questions by search.
    has(r) {
      if (this.list === null) return super.has(r);
      const list = this.list, n = list.length;
      if (!n || typeof r !== 'number' || !(r >= list[0] && r <= list[n - 1])) return false;
      if (this.mask === null && ++this.asked > 256 + (n >> 4)) {
        const m = new Uint8Array(list[n - 1] + 1);
        for (let j = 0; j < n; j++) m[list[j]] = 1;
        this.mask = m;
      }
      if (this.mask !== null) return this.mask[r] === 1;
      let a = 0, b = n;
      while (a < b) { const m = (a + b) >> 1; if (list[m] < r) a = m + 1; else b = m; }
      return list[a] === r;
    }

    // How many rows from lo to hi are in the set.
    countIn(lo, hi) {
      if (this.list === null) { let n = 0; for (const r of super.values()) if (r >= lo && r <= hi) n++; return n; }
      const first = (x) => {
        let a = 0, b = this.list.length;
        while (a < b) { const m = (a + b) >> 1; if (this.list[m] < x) a = m + 1; else b = m; }
        return a;
      };
      return hi < lo ? 0 : first(hi + 1) - first(lo);
    }

    values() { return this.list === null ? super.values() : this.list.values(); }
    keys() { return this.values(); }
    * entries() { for (const r of this.values()) yield [r, r]; }
    [Symbol.iterator]() { return this.values(); }
    forEach(fn, self) { for (const r of this.values()) fn.call(self, r, r, this); }

    own() {
      if (this.list === null) return;
      const list = this.list;
      this.list = null;
      this.mask = null;
      for (let j = 0; j < list.length; j++) super.add(list[j]);
    }

    add(r) { this.own(); return super.add(r); }
    delete(r) { this.own(); return super.delete(r); }
    clear() { this.own(); super.clear(); }
  }

  function menuValues(filter, c, valueAt, display, used) {
    const out = { items: [], blanks: 0, blanksChecked: true };
    const g = filter && filter.range;
    if (!isRect(g)) return out;
    const fails = failer(actives(filter, c).filter((t) => t.col >= g[0] && t.col <= g[2]), valueAt, display);
    const end = Number.isInteger(used) && used >= 0 ? Math.min(g[3], used - 1) : g[3];
    const groups = new Map();
    for (let r = g[1] + 1; r <= end; r++) {
      if (fails(r)) continue;
      const v = valueAt(c, r);
      if (isBlank(v)) { out.blanks++; continue; }
      const raw = rawText(v);
      const low = raw.toLowerCase();
      const had = groups.get(low);
      if (had) { had.count++; continue; }
      const text = String(display(v, c, r));
      groups.set(low, { raw: raw, text: text, count: 1, checked: true, n: v.type === 'number' ? v.n : null, key: ops().textKey(text) });
    }
    const first = Math.max(end + 1, g[1] + 1);
    if (first <= g[3] && !fails(first)) out.blanks += g[3] - first + 1;
    const items = [...groups.values()];
    items.sort((a, b) => {
      if (a.n !== null || b.n !== null) {
        if (a.n === null) return 1;
        if (b.n === null) return -1;
        return a.n - b.n;
      }
      return ops().compareKeyed(a.key, b.key);
    });
    const cond = columnOf(filter, c);
    let isChecked = () => true;
    if (isActive(cond)) {
      if (comparisons(cond).length) { isChecked = () => false; out.blanksChecked = false; } else {
        const wanted = new Set(list(cond.list).map((s) => String(s).trim().toLowerCase()));
        isChecked = (it) => wanted.has(it.raw.trim().toLowerCase()) || wanted.has(it.text.trim().toLowerCase());
        out.blanksChecked = cond.blanks === true;
      }
    }
    out.items = items.map((it) => ({ raw: it.raw, text: it.text, count: it.count, checked: isChecked(it) }));
    return out;
  }

  function withColumn(filter, c, cond) {
    const out = Object.assign({}, filter);
    const columns = list(filter && filter.columns).filter((col) => !col || col.col !== c);
    if (isActive(cond)) columns.push(Object.assign({}, cond, { col: c }));
    columns.sort((a, b) => (a && b ? a.col - b.col : 0));
    out.columns = columns;
    return out;
  }

  function fromValues(menu, ticked, blanksTicked) {
    const chosen = ticked instanceof Set ? [...ticked] : list(ticked);
    const set = new Set(chosen);
    const items = list(menu && menu.items);
    const blanks = menu && menu.blanks > 0;
    if (items.every((it) => set.has(it.raw)) && (!blanks || blanksTicked)) return null;
    return { list: chosen.map(String), blanks: !!blanksTicked, custom: [], or: false };
  }

  function fromComparisons(pairs, useOr) {
    const kept = [];
    for (const p of list(pairs)) {
      if (kept.length === 2) break;
      if (Array.isArray(p) && isOp(p[0]) && typeof p[1] === 'string' && p[1].trim() !== '') kept.push([p[0], p[1]]);
    }
    if (!kept.length) return null;
    return { list: [], blanks: false, custom: kept, or: kept.length === 2 && !!useOr };
  }

  function describe(cond) {
    if (!isActive(cond)) return '';
    const pairs = comparisons(cond);
    if (pairs.length) {
      const words = pairs.map((p) => (isOp(p[0]) ? OPERATORS[p[0]] : String(p[0])) + ' ' + String(p[1] == null ? '' : p[1]));
      return words.join(cond.or === true ? ' or ' : ' and ');
    }
    const vals = list(cond.list);
    const blanks = cond.blanks === true;
    if (vals.length === 1 && !blanks) return 'equals ' + vals[0];
    if (vals.length === 0 && blanks) return 'is blank';
    return (vals.length + (blanks ? 1 : 0)) + ' values';
  }

  const SheetAutofilter = {
    OPERATORS: OPERATORS,
    create: create,
    columnOf: columnOf,
    isActive: isActive,
    passes: passes,
    compare: compare,
    hiddenRows: hiddenRows,
    menuValues: menuValues,
    withColumn: withColumn,
    fromValues: fromValues,
    fromComparisons: fromComparisons,
    describe: describe,
    rawText: rawText,
    RowSet: RowSet,
  };

  root.SheetAutofilter = SheetAutofilter;
  if (typeof module === 'object' && module.exports) module.exports = SheetAutofilter;
})(typeof globalThis !== 'undefined' ? globalThis : this);
