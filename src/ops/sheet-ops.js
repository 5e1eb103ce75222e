'use strict';
// Inserting and deleting whole rows or columns, as plans: the cells and looks
// of the edited sheet, the formulas of every sheet that read it, merged
// ranges, sizes, the kept Excel records (validation and conditional rules,
// tables, the automatic filter, hidden and grouped lines, whole-row and
// whole-column looks) and the Excel XML kept as it came (drawing anchors,
// sparklines, threaded comments, pivot tables and their caches). Nothing here
// touches the grid or the history; the editing command applies the plans.
// Also the commands that read a block of data as a table: which rows a sort
// takes and in what order, the block of filled cells around a cell (current
// region), AutoSum's formula, and the one text order that sorting and the
// automatic filter share.
//
// An operation is `axis` ("row" or "col"), `at` (the first line affected)
// and `count` (above 0 inserts that many lines before `at`, below 0 deletes
// -count lines from `at`). Answers name the sheets they concern by name
// (`sheet` of a follow, of an `elsewhere` entry and of a keep step).
// Reads the globals SheetFormula (reference rewriting, parsing, shifting),
// SheetLooks (whole-line look runs), SheetValues (typed values, display).
(function (root) {
  const COL_MAX = 16383; // column XFD
  const ROW_MAX = 1048575; // row 1048576
  const SPAN = 16384; // row stride of a cell's number key

  function formula() { return root.SheetFormula; }

  function whole(v) { return typeof v === 'number' && Number.isInteger(v); }
  function isObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
  function validOp(axis, at, count) {
    return (axis === 'row' || axis === 'col') && whole(at) && at >= 0 && whole(count) && count !== 0;
  }
  function maxOf(axis) { return axis === 'row' ? ROW_MAX : COL_MAX; }
  function nameOf(sheet) {
    if (typeof sheet === 'string') return sheet;
    return sheet && typeof sheet.name === 'string' ? sheet.name : '';
  }
  function sameSheet(a, b) { return a === b || nameOf(a).toLowerCase() === nameOf(b).toLowerCase(); }

  // ---- Moving indexes and rectangles ----

  // The index after the operation, -1 when its line is deleted.
  function moveIndex(i, at, count) {
    if (count > 0) return i >= at ? i + count : i;
    const del = -count;
    if (i < at) return i;
    return i < at + del ? -1 : i - del;
  }

  // The low and high edges after the operation, clipped at the sheet's last
  // line, or null when nothing is left.
  function moveEdges(lo, hi, at, count, max) {
    let a, b;
    if (count > 0) {
      a = lo >= at ? lo + count : lo;
      b = hi >= at ? hi + count : hi;
      // A rule on whole columns reaches the last row; an insert keeps it there.
      if (b > max) b = max;
      if (a > max) return null;
    } else {
      const del = -count, end = at + del; // end: the first line after the deleted ones
      a = lo < at ? lo : lo < end ? at : lo - del;
      b = hi < at ? hi : hi < end ? at - 1 : hi - del;
    }
    return b < a ? null : [a, b];
  }

  function isRect(x) {
    return Array.isArray(x) && x.length === 4 && x.every((v) => whole(v) && v >= 0) && x[0] <= x[2] && x[1] <= x[3];
  }

  // A rectangle [c0, r0, c1, r1] after the operation, null when taken whole;
  // one that cannot be read comes back as it was.
  function moveRect(rect, axis, at, count) {
    if (!isRect(rect)) return rect;
    const rows = axis === 'row';
    const e = moveEdges(rows ? rect[1] : rect[0], rows ? rect[3] : rect[2], at, count, maxOf(axis));
    if (!e) return null;
    return rows ? [rect[0], e[0], rect[2], e[1]] : [e[0], rect[1], e[1], rect[3]];
  }

  function sameRect(a, b) { return a[0] === b[0] && a[1] === b[1] && a[2] === b[2] && a[3] === b[3]; }

  function shiftRects(rects, axis, at, count) {
    const list = Array.isArray(rects) ? rects : [];
    if (!validOp(axis, at, count)) return { rects: list.slice(), dropped: 0 };
    const out = [];
    let dropped = 0;
    for (const r of list) {
      const m = moveRect(r, axis, at, count);
      if (m === null) dropped++; else out.push(m);
    }
    return { rects: out, dropped: dropped };
  }

  function shiftMerges(merges, axis, at, count) {
    const list = Array.isArray(merges) ? merges : [];
    if (!validOp(axis, at, count)) return { merges: list.slice(), dropped: 0 };
    const out = [];
    let dropped = 0;
    for (const m of list) {
      const n = moveRect(m, axis, at, count);
      // a merge of one cell merges nothing
      if (n === null || (isRect(n) && n[0] === n[2] && n[1] === n[3])) dropped++;
      else out.push(n);
    }
    return { merges: out, dropped: dropped };
  }

  function restructureSizes(sizes, at, count) {
    const out = {};
    if (!isObject(sizes)) return out;
    const ok = whole(at) && at >= 0 && whole(count) && count !== 0;
    for (const k of Object.keys(sizes)) {
      const i = Number(k);
      if (!ok || !whole(i) || i < 0 || String(i) !== k) { out[k] = sizes[k]; continue; }
      const n = moveIndex(i, at, count);
      if (n >= 0) out[String(n)] = sizes[k];
    }
    return out;
  }

  // ---- Range shapes: whether a rewrite left Excel's saved value good ----

  function rangeShapes(src) {
    let tree;
    try {
      tree = formula().parse(String(src));
    } catch (e) {
      return null;
    }
    const out = [];
    const stack = [tree];
    while (stack.length) {
      const n = stack.pop();
      if (!n || typeof n !== 'object') continue;
      if (Array.isArray(n)) { for (let i = n.length - 1; i >= 0; i--) stack.push(n[i]); continue; }
      if (n.k === 'range') { out.push((n.c2 - n.c1) + 'x' + (n.r2 - n.r1)); continue; }
      const keys = Object.keys(n);
      for (let i = keys.length - 1; i >= 0; i--) {
        const v = n[keys[i]];
        if (v && typeof v === 'object') stack.push(v);
      }
    }
    return out;
  }

  function shapeChanged(from, to) {
    if (String(to).toUpperCase().includes('#REF!')) return true;
    const a = rangeShapes(from), b = rangeShapes(to);
    if (!a || !b || a.length !== b.length) return true;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return true;
    return false;
  }

  function parses(src) {
    try {
      formula().parse(src);
      return true;
    } catch (e) {
      return false;
    }
  }

  // shapeChanged for a text and its own rewrite, which only replaces
  // references: without a range in the old text both lists are empty, and
  // the new text parses exactly when the old one does.
  function staleAfter(from, to) {
    if (from.indexOf(':') >= 0 || to.indexOf('#') >= 0) return shapeChanged(from, to);
    return !parses(from);
  }

  // ---- Cells and formulas ----

  // Whether a formula of another sheet may name the target: its text holds
  // the name as written bare or quoted.
  function mentioner(name) {
    const low = name.toLowerCase(), quoted = low.replace(/'/g, "''");
    return (src) => {
      const t = src.toLowerCase();
      return t.includes(low) || (quoted !== low && t.includes(quoted));
    };
  }

  function restructure(sheets, target, axis, at, count) {
    const here = { writes: [], styles: [] };
    const elsewhere = [];
    const follows = [];
    const cells = target && target.cells;
    if (!validOp(axis, at, count) || !cells) return { here: here, elsewhere: elsewhere, follows: follows };
    const SF = formula();
    const name = nameOf(target), low = name.toLowerCase();
    const ownRefs = (s) => s === null || s.toLowerCase() === low;
    const rows = axis === 'row', max = maxOf(axis);

    // Two streams in key order: what each surviving cell writes at its new
    // place, and the old places of the cells that move or go. Both come out
    // sorted, because the move keeps reading order.
    const total = cells.size();
    const setK = new Float64Array(total), setV = new Array(total), clrK = new Float64Array(total), clrV = new Array(total);
    let sets = 0, clears = 0;
    cells.scan(0, 0, COL_MAX, ROW_MAX, (i, c, r) => {
      if (cells.ghostAt(i) !== null) return;
      const src = cells.srcAt(i);
      const v = rows ? r : c;
      const n = moveIndex(v, at, count);
      if (n !== v) { clrK[clears] = r * SPAN + c; clrV[clears++] = src; }
      if (n < 0 || n > max) return;
      let next = src;
      if (src.charCodeAt(0) === 61) {
        next = SF.restructure(src, axis, at, count, ownRefs);
        if (next !== src) follows.push({ sheet: null, from: src, to: next, stale: staleAfter(src, next) });
      }
      if (n !== v || next !== src) { setK[sets] = rows ? n * SPAN + c : r * SPAN + n; setV[sets++] = next; }
    });
    // (mergeStreams, written out for the text writes of a whole sheet)
    const out = here.writes;
    let i = 0, j = 0;
    while (i < sets || j < clears) {
      const a = i < sets ? setK[i] : Infinity;
      const b = j < clears ? clrK[j] : Infinity;
      if (a === b) {
        if (setV[i] !== clrV[j]) { const r = Math.floor(a / SPAN); out.push({ c: a - r * SPAN, r: r, text: setV[i] }); }
        i++; j++;
      } else if (a < b) {
        const r = Math.floor(a / SPAN);
        out.push({ c: a - r * SPAN, r: r, text: setV[i] });
        i++;
      } else {
        const r = Math.floor(b / SPAN);
        out.push({ c: b - r * SPAN, r: r, text: '' });
        j++;
      }
    }

    const sK = [], sV = [], cK = [], cV = [];
    for (const e of cells.styleEntries()) {
      const v = rows ? e.r : e.c;
      const n = moveIndex(v, at, count);
      if (n === v) continue;
      cK.push(e.r * SPAN + e.c); cV.push(e.style);
      if (n >= 0 && n <= max) { sK.push(rows ? n * SPAN + e.c : e.r * SPAN + n); sV.push(e.style); }
    }
    mergeStreams(sK, sV, sK.length, cK, cV, cK.length, null, (a, b) => JSON.stringify(a) === JSON.stringify(b), (k, style) => {
      here.styles.push({ c: k % SPAN, r: Math.floor(k / SPAN), style: style });
    });

    const mentions = mentioner(name);
    const theirRefs = (s) => s !== null && s.toLowerCase() === low;
    for (const sheet of Array.isArray(sheets) ? sheets : []) {
      if (!sheet || sheet === target || sameSheet(sheet, target) || !sheet.cells) continue;
      const writes = [];
      for (const cell of sheet.cells.formulaCells()) {
        const src = cell.src;
        if (!mentions(src)) continue;
        const next = SF.restructure(src, axis, at, count, theirRefs);
        if (next === src) continue;
        writes.push({ c: cell.c, r: cell.r, text: next });
        follows.push({ sheet: sheet.name, from: src, to: next, stale: staleAfter(src, next) });
      }
      if (writes.length) elsewhere.push({ sheet: sheet.name, writes: writes });
    }
    return { here: here, elsewhere: elsewhere, follows: follows };
  }

  // Walks the planned writes and the cleared places in key order. A place
  // both written and cleared takes the write, and is left out when the write
  // puts back what is there; a place only written held nothing of its own
  // (moved cells land beyond every cell that stays, on the moved axis).
  function mergeStreams(setK, setV, sets, clrK, clrV, clears, empty, same, emit) {
    let i = 0, j = 0;
    while (i < sets || j < clears) {
      const a = i < sets ? setK[i] : Infinity;
      const b = j < clears ? clrK[j] : Infinity;
      if (a === b) {
        if (!same(setV[i], clrV[j])) emit(a, setV[i]);
        i++; j++;
      } else if (a < b) {
        emit(a, setV[i]);
        i++;
      } else {
        emit(b, empty);
        j++;
      }
    }
  }

  function pushedOff(target, axis, at, count) {
    const cells = target && target.cells;
    if (!cells || !validOp(axis, at, count) || count < 0) return 0;
    const rows = axis === 'row';
    const from = Math.max(at, maxOf(axis) - count + 1); // the first line an insert pushes off
    const seen = new Set();
    const c0 = rows ? 0 : from, r0 = rows ? from : 0;
    cells.scan(c0, r0, COL_MAX, ROW_MAX, (i, c, r) => {
      if (cells.ghostAt(i) === null) seen.add(r * SPAN + c);
    });
    let n = seen.size;
    const extent = cells.styledExtent();
    if ((rows ? extent.rows : extent.cols) > from) {
      for (const e of cells.styleEntries()) {
        if ((rows ? e.r : e.c) >= from && !seen.has(e.r * SPAN + e.c)) n++;
      }
    }
    return n;
  }

  // ---- Keep lists ----

  // A rule formula (kept without its equals sign) rewritten as a cell
  // formula of that sheet would be.
  function ruleRewriter(axis, at, count, isTarget, low, mentions) {
    const SF = formula();
    const refs = isTarget ? (s) => s === null || s.toLowerCase() === low : (s) => s !== null && s.toLowerCase() === low;
    return (f) => {
      if (typeof f !== 'string' || f === '') return f;
      if (!isTarget && !mentions(f)) return f;
      const out = SF.restructure('=' + f, axis, at, count, refs);
      return out.charCodeAt(0) === 61 ? out.slice(1) : f;
    };
  }

  function hasRef(list) {
    for (const t of list) if (typeof t === 'string' && t.toUpperCase().includes('#REF!')) return true;
    return false;
  }

  function moveRanges(ranges, axis, at, count) {
    if (!Array.isArray(ranges)) return ranges;
    const out = [];
    for (const r of ranges) { const m = moveRect(r, axis, at, count); if (m !== null) out.push(m); }
    return out;
  }

  function shiftFilter(af, axis, at, count) {
    const range = moveRect(af.range, axis, at, count);
    if (range === null) return null;
    const col = (c) => (axis === 'col' && whole(c) ? moveIndex(c, at, count) : c);
    const columns = [];
    for (const fc of Array.isArray(af.columns) ? af.columns : []) {
      if (!isObject(fc)) continue;
      const c = col(fc.col);
      if (c >= 0 || !whole(c)) columns.push(c === fc.col ? fc : Object.assign({}, fc, { col: c }));
    }
    const out = { range: range, columns: columns };
    const sort = af.sort;
    if (isObject(sort)) {
      const sr = moveRect(sort.range, axis, at, count);
      const conditions = [];
      for (const k of Array.isArray(sort.conditions) ? sort.conditions : []) {
        if (!isObject(k)) continue;
        const c = col(k.col);
        if (c >= 0 || !whole(c)) conditions.push(c === k.col ? k : Object.assign({}, k, { col: c }));
      }
      if (sr !== null && conditions.length) out.sort = Object.assign({}, sort, { range: sr, conditions: conditions });
    }
    return out;
  }

  function shiftLines(list, at, count, max) {
    const out = [];
    for (const i of list) {
      if (!whole(i)) { out.push(i); continue; }
      const n = moveIndex(i, at, count);
      if (n >= 0 && n <= max) out.push(n);
    }
    return out;
  }

  function shiftLevels(levels, at, count, max) {
    const out = {};
    for (const k of Object.keys(levels)) {
      const i = Number(k);
      if (!whole(i) || String(i) !== k) { out[k] = levels[k]; continue; }
      const n = moveIndex(i, at, count);
      if (n >= 0 && n <= max) out[String(n)] = levels[k];
    }
    return out;
  }

  const EMPTY_COLUMN = () => ({ name: '', total: null, total_label: null, total_formula: null, formula: null });

  // A table after the operation, or null when it goes.
  function shiftTable(t, axis, at, count) {
    if (!isRect(t.range)) return t;
    const range = moveRect(t.range, axis, at, count);
    if (range === null) return null;
    const [c1, r1, c2, r2] = t.range;
    if (axis === 'row') {
      if (count < 0) {
        const end = at - count;
        if (t.header && r1 >= at && r1 < end) return null;
        if (t.totals && r2 >= at && r2 < end) return null;
      }
      if (range[3] - range[1] + 1 < (t.header ? 1 : 0) + (t.totals ? 1 : 0) + 1) return null;
      return sameRect(range, t.range) ? t : Object.assign({}, t, { range: range });
    }
    let columns = Array.isArray(t.columns) ? t.columns : null;
    const fitted = columns && columns.length === c2 - c1 + 1;
    if (columns) {
      if (count > 0 && c1 < at && at <= c2) {
        const add = [];
        for (let i = 0; i < count; i++) add.push(EMPTY_COLUMN());
        columns = columns.slice(0, at - c1).concat(add, columns.slice(at - c1));
      } else if (count < 0) {
        const lo = Math.max(at, c1) - c1, hi = Math.min(at - count - 1, c2) - c1;
        if (lo <= hi) columns = columns.slice(0, lo).concat(columns.slice(hi + 1));
      }
      if (fitted && columns.length !== range[2] - range[0] + 1) return null;
    }
    if (sameRect(range, t.range) && columns === t.columns) return t;
    const out = Object.assign({}, t, { range: range });
    if (columns) out.columns = columns;
    return out;
  }

  function shiftRule(rule, axis, at, count, isTarget, rewrite) {
    const ranges = isTarget ? moveRanges(rule.ranges, axis, at, count) : rule.ranges;
    if (Array.isArray(ranges) && ranges.length === 0) return null;
    const out = Object.assign({}, rule, { ranges: ranges });
    let before = false, after = false;
    if (Array.isArray(rule.formulas)) {
      before = hasRef(rule.formulas);
      out.formulas = rule.formulas.map(rewrite);
      after = hasRef(out.formulas);
    }
    if (Array.isArray(rule.points)) {
      const vals = (list) => list.filter((p) => Array.isArray(p) && p[0] === 'formula').map((p) => p[1]);
      before = before || hasRef(vals(rule.points));
      out.points = rule.points.map((p) => (Array.isArray(p) && p[0] === 'formula' ? [p[0], rewrite(p[1])].concat(p.slice(2)) : p));
      after = after || hasRef(vals(out.points));
    }
    // A formula that lost what it read formats nothing any more.
    if (after && !before) return null;
    return out;
  }

  function restructureKeeps(sheets, target, axis, at, count) {
    const steps = [];
    if (!validOp(axis, at, count)) return steps;
    const name = nameOf(target), low = name.toLowerCase();
    const mentions = mentioner(name);
    const rows = axis === 'row';
    const step = (sheet, key, before, after) => {
      if (JSON.stringify(before) !== JSON.stringify(after)) steps.push({ sheet: sheet.name, key: key, before: before, after: after });
    };
    for (const sheet of Array.isArray(sheets) ? sheets : []) {
      const keep = sheet && sheet.keep;
      if (!isObject(keep)) continue;
      const isTarget = sheet === target || sameSheet(sheet, target);
      const rewrite = ruleRewriter(axis, at, count, isTarget, low, mentions);
      if (isTarget) {
        const af = keep.autofilter;
        if (isObject(af) && isRect(af.range)) step(sheet, 'autofilter', af, shiftFilter(af, axis, at, count));
        const looks = rows ? 'rowStyles' : 'colStyles';
        if (Array.isArray(keep[looks]) && root.SheetLooks) {
          step(sheet, looks, keep[looks], root.SheetLooks.shift(keep[looks], at, count, maxOf(axis)));
        }
        const hidden = rows ? 'hiddenRows' : 'hiddenCols';
        if (Array.isArray(keep[hidden])) step(sheet, hidden, keep[hidden], shiftLines(keep[hidden], at, count, maxOf(axis)));
        const levels = rows ? 'rowLevels' : 'colLevels';
        if (isObject(keep[levels])) step(sheet, levels, keep[levels], shiftLevels(keep[levels], at, count, maxOf(axis)));
      }
      if (Array.isArray(keep.validations)) {
        const out = [];
        for (const v of keep.validations) {
          if (!isObject(v)) { out.push(v); continue; }
          const ranges = isTarget ? moveRanges(v.ranges, axis, at, count) : v.ranges;
          if (Array.isArray(ranges) && ranges.length === 0) continue;
          const n = Object.assign({}, v, { ranges: ranges });
          if ('formula1' in v) n.formula1 = rewrite(v.formula1);
          if ('formula2' in v) n.formula2 = rewrite(v.formula2);
          out.push(n);
        }
        step(sheet, 'validations', keep.validations, out);
      }
      if (isTarget && Array.isArray(keep.tables)) {
        const out = [];
        for (const t of keep.tables) {
          const n = isObject(t) ? shiftTable(t, axis, at, count) : t;
          if (n !== null) out.push(n);
        }
        step(sheet, 'tables', keep.tables, out);
      }
      if (Array.isArray(keep.conditional)) {
        const out = [];
        for (const rule of keep.conditional) {
          const n = isObject(rule) ? shiftRule(rule, axis, at, count, isTarget, rewrite) : rule;
          if (n !== null) out.push(n);
        }
        step(sheet, 'conditional', keep.conditional, out);
      }
    }
    return steps;
  }

  // ---- Kept Excel XML ----

  const NAME_CHAR = /[A-Za-z0-9_.\-]/;

  // The next start tag of `tag` (any prefix) at or after `from`:
  // {at, prefix, end (index after ">"), empty (self-closed)}, or null.
  function startTag(text, tag, from) {
    let i = from;
    for (;;) {
      const hit = text.indexOf(tag, i);
      if (hit < 0) return null;
      i = hit + 1;
      const after = text.charAt(hit + tag.length);
      if (after !== '>' && after !== '/' && !/\s/.test(after)) continue;
      // walk back over a prefix to the "<"
      let p = hit;
      if (text.charAt(p - 1) === ':') {
        p -= 1;
        while (p > 0 && NAME_CHAR.test(text.charAt(p - 1))) p--;
        if (p === hit - 1) continue;
      }
      if (text.charAt(p - 1) !== '<') continue;
      const at = p - 1;
      const prefix = p === hit ? '' : text.slice(p, hit - 1);
      // the start tag ends at the first ">" outside quotes
      let j = hit + tag.length, quote = '';
      for (; j < text.length; j++) {
        const ch = text.charAt(j);
        if (quote) { if (ch === quote) quote = ''; } else if (ch === '"' || ch === "'") quote = ch; else if (ch === '>') break;
      }
      if (j >= text.length) return null;
      return { at: at, prefix: prefix, end: j + 1, empty: text.charAt(j - 1) === '/' };
    }
  }

  // The first end tag of `tag` (any prefix) at or after `from`: {at, end}.
  function endTag(text, tag, from) {
    let i = from;
    for (;;) {
      const hit = text.indexOf('</', i);
      if (hit < 0) return null;
      i = hit + 2;
      let j = hit + 2;
      while (j < text.length && NAME_CHAR.test(text.charAt(j))) j++;
      let name = text.slice(hit + 2, j);
      if (text.charAt(j) === ':') {
        let k = j + 1;
        while (k < text.length && NAME_CHAR.test(text.charAt(k))) k++;
        name = text.slice(j + 1, k);
        j = k;
      }
      if (name !== tag) continue;
      while (j < text.length && /\s/.test(text.charAt(j))) j++;
      if (text.charAt(j) !== '>') continue;
      return { at: hit, end: j + 1 };
    }
  }

  // Only the first start tag of the name counts; its end is the first end tag
  // after it. `at` is where the element starts in `text`.
  function firstElement(text, tag) {
    if (typeof text !== 'string') return null;
    const s = startTag(text, tag, 0);
    if (!s) return null;
    const start = text.slice(s.at, s.end);
    if (s.empty) return { whole: start, start: start, inner: '', end: '', at: s.at, prefix: s.prefix };
    const e = endTag(text, tag, s.end);
    if (!e) return null;
    return { whole: text.slice(s.at, e.end), start: start, inner: text.slice(s.end, e.at), end: text.slice(e.at, e.end), at: s.at, prefix: s.prefix };
  }

  function replaceSparklines(xml, fn) {
    if (typeof xml !== 'string') return xml;
    let out = '', from = 0, i = 0;
    for (;;) {
      const s = startTag(xml, 'sparkline', i);
      if (!s) break;
      let stop;
      let inner;
      if (s.empty) { stop = s.end; inner = ''; } else {
        const e = endTag(xml, 'sparkline', s.end);
        // no end tag after this start tag, so none after any later one either
        if (!e) break;
        stop = e.end;
        inner = xml.slice(s.end, e.at);
      }
      out += xml.slice(from, s.at) + fn(xml.slice(s.at, stop), s.prefix, inner);
      from = i = stop;
    }
    return out + xml.slice(from);
  }

  function attr(startText, name) {
    const m = new RegExp('\\s' + name + '\\s*=\\s*(?:"([^"]*)"|\'([^\']*)\')').exec(startText);
    if (!m) return null;
    const value = m[1] !== undefined ? m[1] : m[2];
    const at = m.index + m[0].length - value.length - 1;
    return { value: value, at: at, end: at + value.length };
  }

  function unescapeXml(s) {
    return s.replace(/&(?:#x([0-9a-fA-F]+)|#([0-9]+)|(amp|lt|gt|quot|apos));/g, (m, hex, dec, named) => {
      if (named) return { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" }[named];
      const cp = hex ? parseInt(hex, 16) : parseInt(dec, 10);
      return cp <= 0x10ffff ? String.fromCodePoint(cp) : m;
    });
  }

  function escapeText(s) { return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;'); }

  // ---- Range texts ----

  const CELL = '(\\$?)([A-Za-z]{1,3})(\\$?)([0-9]{1,7})';
  const RANGE_TEXT = new RegExp("^((?:'((?:[^']|'')+)'|([^'!:\\s]+))!)?" + CELL + '(?::' + CELL + ')?$');

  function letters(s) {
    let n = 0;
    for (const ch of s.toUpperCase()) n = n * 26 + (ch.charCodeAt(0) - 64);
    return n - 1;
  }

  function colText(c) {
    let n = c + 1, out = '';
    while (n > 0) { const m = (n - 1) % 26; out = String.fromCharCode(65 + m) + out; n = Math.floor((n - 1) / 26); }
    return out;
  }

  // A plain range text ("A1", "$B$2:C9", "'My sheet'!A1:A4") after the
  // operation: {text} (unchanged when it is not a range of the target or
  // cannot be read) or {gone: true}.
  function moveRangeText(text, ownSheet, targetName, axis, at, count) {
    const m = RANGE_TEXT.exec(text);
    if (!m) return { text: text };
    const sheet = m[2] !== undefined ? m[2].replace(/''/g, "'") : m[3] !== undefined ? m[3] : ownSheet;
    if (String(sheet).toLowerCase() !== String(targetName).toLowerCase()) return { text: text };
    const cell = (d1, l, d2, digits) => ({ d1: d1, d2: d2, c: letters(l), r: Number(digits) - 1 });
    const a = cell(m[4], m[5], m[6], m[7]);
    const b = m[8] !== undefined ? cell(m[8], m[9], m[10], m[11]) : null;
    const ok = (p) => p.c <= COL_MAX && p.r >= 0 && p.r <= ROW_MAX;
    if (!ok(a) || (b && !ok(b))) return { text: text };
    const rect = b ? [Math.min(a.c, b.c), Math.min(a.r, b.r), Math.max(a.c, b.c), Math.max(a.r, b.r)] : [a.c, a.r, a.c, a.r];
    const moved = moveRect(rect, axis, at, count);
    if (moved === null) return { gone: true };
    const write = (p, c, r) => p.d1 + colText(c) + p.d2 + (r + 1);
    const prefix = m[1] || '';
    if (!b) return { text: prefix + write(a, moved[0], moved[1]) };
    // each end keeps its own dollar signs, written low end first as it was
    const aLow = a.c <= b.c && a.r <= b.r;
    const lowP = aLow ? a : b, highP = aLow ? b : a;
    const first = write(lowP, moved[0], moved[1]), second = write(highP, moved[2], moved[3]);
    return { text: prefix + (aLow ? first + ':' + second : second + ':' + first) };
  }

  // ---- Anchors ----

  function shiftAnchorXml(xml, axis, at, count) {
    if (typeof xml !== 'string' || !validOp(axis, at, count)) return xml;
    const open = /<([A-Za-z_][\w.\-]*:)?([A-Za-z_][\w.\-]*)/.exec(xml);
    if (!open || open[2] === 'absoluteAnchor') return xml;
    const head = startTag(xml, open[2], open.index);
    const editAs = head ? attr(xml.slice(head.at, head.end), 'editAs') : null;
    const mode = editAs ? editAs.value : 'twoCell';
    if (mode === 'absolute') return xml;
    const rows = axis === 'row';
    const idxTag = rows ? 'row' : 'col', offTag = rows ? 'rowOff' : 'colOff';
    // An index and offset inside one corner, with where their texts sit.
    const corner = (tag) => {
      const el = firstElement(xml, tag);
      if (!el || el.end === '') return null;
      const base = el.at + el.start.length;
      const idx = firstElement(el.inner, idxTag), off = firstElement(el.inner, offTag);
      if (!idx || !off || idx.end === '' || off.end === '') return null;
      const i = Number(idx.inner.trim()), o = Number(off.inner.trim());
      if (!whole(i) || i < 0 || !Number.isFinite(o)) return null;
      return {
        i: i, o: o,
        idxAt: base + idx.at + idx.start.length, idxEnd: base + idx.at + idx.start.length + idx.inner.length,
        offAt: base + off.at + off.start.length, offEnd: base + off.at + off.start.length + off.inner.length,
      };
    };
    const from = corner('from');
    if (!from) return xml;
    const to = corner('to');
    const max = maxOf(axis);
    const del = count < 0 ? -count : 0, end = at + del;
    const inside = (i) => count < 0 && i >= at && i < end;
    // one corner by the coordinate rule: [index, offset]
    const move = (i, o) => {
      if (count > 0) return [i >= at ? Math.min(i + count, max) : i, o];
      if (i < at) return [i, o];
      if (i < end) return [at, 0];
      return [i - del, o];
    };
    if (count < 0 && inside(from.i) && to && (inside(to.i) || (to.i === end && to.o === 0))) return null;
    const nf = move(from.i, from.o);
    let nt = null;
    if (to) {
      if (mode === 'oneCell' && !inside(from.i)) nt = [Math.min(Math.max(to.i + (nf[0] - from.i), 0), max), to.o];
      else if (count > 0 && to.i === at && to.o === 0 && from.i < at) nt = [to.i, to.o];
      else nt = move(to.i, to.o);
    }
    const edits = [];
    const put = (c, n) => {
      if (n[0] !== c.i) edits.push([c.idxAt, c.idxEnd, String(n[0])]);
      if (n[1] !== c.o) edits.push([c.offAt, c.offEnd, String(n[1])]);
    };
    put(from, nf);
    if (to) put(to, nt);
    edits.sort((x, y) => x[0] - y[0]);
    let out = '', pos = 0;
    for (const [a, b, t] of edits) { out += xml.slice(pos, a) + t; pos = b; }
    return out + xml.slice(pos);
  }

  // ---- Sparklines ----

  function shiftSparklineXml(xml, ownSheet, targetName, axis, at, count) {
    if (typeof xml !== 'string' || !validOp(axis, at, count)) return { xml: xml, removed: 0 };
    const own = String(ownSheet).toLowerCase() === String(targetName).toLowerCase();
    let removed = 0, left = 0;
    const out = replaceSparklines(xml, (element, prefix, inner) => {
      const innerAt = startTag(element, 'sparkline', 0).end;
      const text = inner;
      const f = firstElement(inner, 'f');
      let fEdit = null;
      if (f && f.end !== '') {
        const moved = moveRangeText(unescapeXml(f.inner), ownSheet, targetName, axis, at, count);
        if (moved.gone) { removed++; return ''; }
        if (moved.text !== unescapeXml(f.inner)) fEdit = [f.at + f.start.length, f.at + f.start.length + f.inner.length, escapeText(moved.text)];
      }
      let qEdit = null;
      if (own) {
        const q = firstElement(inner, 'sqref');
        if (q && q.end !== '') {
          const moved = moveRangeText(unescapeXml(q.inner.trim()), ownSheet, targetName, axis, at, count);
          if (moved.gone) { removed++; return ''; }
          if (moved.text !== unescapeXml(q.inner.trim())) qEdit = [q.at + q.start.length, q.at + q.start.length + q.inner.length, escapeText(moved.text)];
        }
      }
      left++;
      const edits = [fEdit, qEdit].filter(Boolean).sort((x, y) => x[0] - y[0]);
      if (!edits.length) return element;
      let pos = 0, body = '';
      for (const [a, b, t] of edits) { body += text.slice(pos, a) + t; pos = b; }
      body += text.slice(pos);
      return element.slice(0, innerAt) + body + element.slice(innerAt + inner.length);
    });
    return { xml: removed > 0 && left === 0 ? null : out, removed: removed };
  }

  // ---- Kept parts: base64 of UTF-8 text ----

  function decodePart(data) {
    if (typeof data !== 'string' || !/^[A-Za-z0-9+/]*={0,2}$/.test(data) || data.length % 4 !== 0) return null;
    try {
      const bin = root.atob(data);
      const bytes = new Uint8Array(bin.length);
      for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
      // a part that is not UTF-8 is left as it was
      return new root.TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch (e) {
      return null;
    }
  }

  function encodePart(text) {
    const bytes = new root.TextEncoder().encode(text);
    let bin = '';
    for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return root.btoa(bin);
  }

  // The text with the value of attribute `name` in the element's start tag replaced.
  function withAttr(text, el, name, value) {
    const a = attr(el.start, name);
    const at = el.at + a.at;
    return text.slice(0, at) + value + text.slice(at + a.value.length);
  }

  function shiftOpaque(opaque, target, axis, at, count) {
    if (!isObject(opaque) || !Array.isArray(opaque.items) || opaque.items.length === 0) return null;
    if (!validOp(axis, at, count)) return null;
    const name = nameOf(target), low = name.toLowerCase();
    const onTarget = (it) => typeof it.sheet === 'string' && it.sheet.toLowerCase() === low;
    const parts = new Map();
    for (const p of Array.isArray(opaque.parts) ? opaque.parts : []) {
      if (isObject(p) && typeof p.path === 'string' && !parts.has(p.path)) parts.set(p.path, p);
    }
    const news = { threads: 0, anchors: 0, anchorsRemoved: 0, sparklines: 0, sparklinesRemoved: 0, pivotsMoved: 0, pivotsStayed: 0 };
    const before = {}, after = {};
    const rewritePart = (path, text) => {
      if (!(path in before)) before[path] = parts.get(path).data;
      after[path] = encodePart(text);
    };
    const partText = (path) => {
      if (typeof path !== 'string' || !parts.has(path)) return null;
      return decodePart(path in after ? after[path] : parts.get(path).data);
    };
    const rows = axis === 'row';
    const items = [];
    let changed = false;
    for (const it of opaque.items) {
      if (!isObject(it)) { items.push(it); continue; }
      if (it.kind === 'anchor' && onTarget(it) && typeof it.xml === 'string') {
        const xml = shiftAnchorXml(it.xml, axis, at, count);
        if (xml === null) { news.anchorsRemoved++; changed = true; continue; }
        if (xml !== it.xml) { news.anchors++; changed = true; items.push(Object.assign({}, it, { xml: xml })); continue; }
      } else if (it.kind === 'sparklines' && typeof it.xml === 'string' && typeof it.sheet === 'string') {
        const r = shiftSparklineXml(it.xml, it.sheet, name, axis, at, count);
        news.sparklinesRemoved += r.removed;
        if (r.xml === null) { news.sparklines++; changed = true; continue; }
        if (r.xml !== it.xml) { news.sparklines++; changed = true; items.push(Object.assign({}, it, { xml: r.xml })); continue; }
      } else if (it.kind === 'threads' && onTarget(it) && Array.isArray(it.threads)) {
        const threads = [];
        let moved = false;
        for (const t of it.threads) {
          if (!isObject(t) || !whole(t.c) || !whole(t.r)) { threads.push(t); continue; }
          const m = moveRect([t.c, t.r, t.c, t.r], axis, at, count);
          if (m === null) { moved = true; continue; }
          if (m[0] !== t.c || m[1] !== t.r) { moved = true; threads.push(Object.assign({}, t, { c: m[0], r: m[1] })); } else threads.push(t);
        }
        if (moved) { news.threads++; changed = true; items.push(Object.assign({}, it, { threads: threads })); continue; }
      } else if (it.kind === 'pivot' && onTarget(it)) {
        const text = partText(it.part);
        const loc = text === null ? null : firstElement(text, 'location');
        const ref = loc ? attr(loc.start, 'ref') : null;
        const m = ref ? RANGE_TEXT.exec(ref.value) : null;
        if (m && !m[1]) {
          const c1 = letters(m[5]), r1 = Number(m[7]) - 1;
          const c2 = m[8] !== undefined ? letters(m[9]) : c1, r2 = m[8] !== undefined ? Number(m[11]) - 1 : r1;
          const lo = Math.min(rows ? r1 : c1, rows ? r2 : c2), hi = Math.max(rows ? r1 : c1, rows ? r2 : c2);
          const touches = count > 0 ? lo < at && at <= hi : lo <= at - count - 1 && at <= hi;
          if (touches) news.pivotsStayed++;
          else if (lo >= at) {
            const moved = moveRangeText(ref.value, name, name, axis, at, count);
            if (!moved.gone && moved.text !== ref.value) {
              rewritePart(it.part, withAttr(text, loc, 'ref', moved.text));
              news.pivotsMoved++;
              changed = true;
            }
          }
        }
      } else if (it.kind === 'pivotCache') {
        const text = partText(it.part);
        const src = text === null ? null : firstElement(text, 'worksheetSource');
        const sheetAttr = src ? attr(src.start, 'sheet') : null;
        const ref = src ? attr(src.start, 'ref') : null;
        if (sheetAttr && ref && unescapeXml(sheetAttr.value).toLowerCase() === low) {
          const moved = moveRangeText(unescapeXml(ref.value), name, name, axis, at, count);
          // a source taken whole is left as it was
          if (!moved.gone && moved.text !== unescapeXml(ref.value)) {
            rewritePart(it.part, withAttr(text, src, 'ref', escapeText(moved.text)));
            changed = true;
          }
        }
      }
      items.push(it);
    }
    if (!changed && news.pivotsStayed === 0) return null;
    const result = Object.assign({}, news, { before: null, after: null });
    if (changed) {
      result.before = { items: opaque.items, parts: before };
      result.after = { items: items, parts: after };
    }
    return result;
  }

  // ---- The text order ----
  // One order for sorting and for the filter's comparisons and menu: case
  // and accents ignored, runs of digits by value, the locale's letters.
  // A collator call costs about a microsecond, so a text of printable ASCII
  // becomes a key string whose plain order is the collator's (each letter its
  // weight, read once from the collator; a run of digits its length and
  // digits, leading zeros dropped); other texts go to the collator itself.

  let collator = null;
  let weights; // Uint8Array by character code (0: ignorable), or null when the fast path is off
  const DIGIT_RUN_MAX = 200;

  function textCollator() {
    if (!collator) collator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });
    return collator;
  }

  function collate(a, b) {
    const d = textCollator().compare(a, b);
    return d < 0 ? -1 : d > 0 ? 1 : 0;
  }

  function isDigit(k) { return k >= 48 && k <= 57; }

  // Printable ASCII sorted by the collator; all digits share one weight (a
  // digit run), which must therefore sit between the same neighbours.
  function buildWeights() {
    const col = textCollator();
    const chars = [];
    for (let k = 32; k < 127; k++) chars.push(String.fromCharCode(k));
    chars.sort((a, b) => col.compare(a, b));
    const w = new Uint8Array(128);
    let rank = 0, prev = null, digits = 0, lastDigit = -2;
    for (let j = 0; j < chars.length; j++) {
      const ch = chars[j], k = ch.charCodeAt(0);
      if (col.compare(ch, '') === 0) continue; // ignorable
      const digit = isDigit(k);
      if (digit) {
        if (digits > 0 && lastDigit !== j - 1) return null; // something sorts between digits
        digits++;
        lastDigit = j;
      }
      const same = prev !== null && (digit ? isDigit(prev.charCodeAt(0)) : col.compare(prev, ch) === 0);
      if (!same) rank++;
      w[k] = rank;
      prev = ch;
    }
    weights = w;
    // Contractions of the locale would break the per-letter order: check a
    // sample of short texts and keep the fast path only when they agree.
    const probe = [];
    const letters = 'aAbcCdghlLnostyz0 -_\'.';
    for (const x of letters) for (const y of letters) probe.push(x + y);
    for (let j = 0; j + 1 < probe.length; j++) {
      const ka = asciiKey(probe[j]), kb = asciiKey(probe[j + 1]);
      if (Math.sign(ka < kb ? -1 : ka > kb ? 1 : 0) !== Math.sign(col.compare(probe[j], probe[j + 1]))) return null;
    }
    return w;
  }

  // The key of a text of printable ASCII, or null for any other text.
  function asciiKey(s) {
    if (weights === undefined) weights = buildWeights();
    const w = weights;
    if (w === null) return null;
    const n = s.length;
    const out = [];
    for (let i = 0; i < n; i++) {
      const k = s.charCodeAt(i);
      if (k < 32 || k > 126) return null;
      if (isDigit(k)) {
        let j = i + 1;
        while (j < n && isDigit(s.charCodeAt(j))) j++;
        let z = i;
        while (z < j - 1 && s.charCodeAt(z) === 48) z++;
        if (j - z > DIGIT_RUN_MAX) return null;
        out.push(String.fromCharCode(33 + w[48], 33 + j - z), s.slice(z, j));
        i = j - 1;
        continue;
      }
      if (w[k] !== 0) out.push(String.fromCharCode(33 + w[k]));
    }
    return out.join('');
  }

  function keyOrder(ka, kb) { return ka < kb ? -1 : ka > kb ? 1 : 0; }

  // The shared order of two texts: -1, 0 or 1.
  function compareText(a, b) {
    a = String(a);
    b = String(b);
    const ka = asciiKey(a);
    if (ka !== null) {
      const kb = asciiKey(b);
      if (kb !== null) return keyOrder(ka, kb);
    }
    return collate(a, b);
  }

  // A text's key for compareKeyed: the ASCII key when there is one.
  function textKey(s) { s = String(s); const k = asciiKey(s); return { text: s, key: k }; }
  function compareKeyed(a, b) {
    return a.key !== null && b.key !== null ? keyOrder(a.key, b.key) : collate(a.text, b.text);
  }

  // ---- Sorting, current region and AutoSum ----

  function values() { return root.SheetValues; }

  function isBlock(b) {
    return isObject(b) && [b.c0, b.r0, b.c1, b.r1].every((v) => whole(v) && v >= 0) &&
      b.c0 <= b.c1 && b.r0 <= b.r1 && b.c1 <= COL_MAX && b.r1 <= ROW_MAX;
  }
  function block(c0, r0, c1, r1) { return { c0: c0, r0: r0, c1: c1, r1: r1 }; }
  function isBlankValue(v) { return !v || v.type === 'blank' || (v.type === 'string' && v.s === ''); }
  function isNumberValue(v) { return !!v && v.type === 'number'; }

  // A text that reads in full as a finite number, as that number; else null.
  const PLAIN_NUMBER = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;
  function finiteNumber(text) {
    const t = String(text).trim();
    if (t === '' || t.length > 400 || !PLAIN_NUMBER.test(t)) return null;
    const n = Number(t);
    return isFinite(n) ? n : null;
  }

  function filled(cells, c, r) { return cells.src(c, r) !== ''; }

  // Whether any cell of the rectangle has a source text: every cell of the
  // store but a ghost has one.
  function anyFilled(cells, c0, r0, c1, r1) {
    let hit = false;
    cells.scan(c0, r0, c1, r1, (i) => {
      if (cells.ghostAt(i) === null) { hit = true; return false; }
      return undefined;
    });
    return hit;
  }

  function currentRegion(cells, c, r) {
    const rc = block(c, r, c, r);
    if (!cells || !whole(c) || !whole(r)) return rc;
    const used = cells.used();
    const lastC = used.cols - 1, lastR = used.rows - 1;
    for (let grew = true; grew;) {
      grew = false;
      const left = Math.max(0, rc.c0 - 1), right = Math.min(lastC, rc.c1 + 1);
      while (rc.r0 > 0 && rc.r0 - 1 <= lastR && anyFilled(cells, left, rc.r0 - 1, right, rc.r0 - 1)) { rc.r0--; grew = true; }
      while (rc.r1 < lastR && anyFilled(cells, left, rc.r1 + 1, right, rc.r1 + 1)) { rc.r1++; grew = true; }
      const top = Math.max(0, rc.r0 - 1), bottom = Math.min(lastR, rc.r1 + 1);
      while (rc.c0 > 0 && rc.c0 - 1 <= lastC && anyFilled(cells, rc.c0 - 1, top, rc.c0 - 1, bottom)) { rc.c0--; grew = true; }
      while (rc.c1 < lastC && anyFilled(cells, rc.c1 + 1, top, rc.c1 + 1, bottom)) { rc.c1++; grew = true; }
    }
    return rc;
  }

  // Looks compared as whole values, whatever the order of their keys.
  function sameLook(a, b) {
    if (a === b) return true;
    if (!a || !b || typeof a !== 'object' || typeof b !== 'object' || Array.isArray(a) !== Array.isArray(b)) return false;
    const ka = Object.keys(a), kb = Object.keys(b);
    if (ka.length !== kb.length) return false;
    for (const k of ka) if (!Object.prototype.hasOwnProperty.call(b, k) || !sameLook(a[k], b[k])) return false;
    return true;
  }

  function hasHeader(cells, rc) {
    if (!cells || !isBlock(rc) || rc.r0 === rc.r1) return false;
    let any = false, numberBelow = false, lookDiffers = false;
    for (let c = rc.c0; c <= rc.c1; c++) {
      const v = cells.value(c, rc.r0);
      if (isNumberValue(v)) return false;
      if (!isBlankValue(v)) any = true;
      if (isNumberValue(cells.value(c, rc.r0 + 1))) numberBelow = true;
      if (!sameLook(cells.style(c, rc.r0), cells.style(c, rc.r0 + 1))) lookDiffers = true;
    }
    return any && (numberBelow || lookDiffers);
  }

  function filterRect(filter) {
    const g = filter && filter.range;
    return isRect(g) ? g : null;
  }

  function sortTarget(cells, sel, filter) {
    if (!cells || !isBlock(sel)) return null;
    const one = sel.c0 === sel.c1 && sel.r0 === sel.r1;
    const f = filterRect(filter);
    let rc, header = false;
    if (f && sel.c0 >= f[0] && sel.c1 <= f[2] && sel.r1 >= f[1] && sel.r0 <= f[3]) {
      const top = f[1] + 1;
      rc = one ? block(f[0], top, f[2], f[3]) : block(f[0], Math.max(top, sel.r0), f[2], Math.min(f[3], sel.r1));
      header = true;
    } else {
      if (one) rc = currentRegion(cells, sel.c0, sel.r0);
      else if (sel.c0 === sel.c1) {
        const around = currentRegion(cells, sel.c0, sel.r0);
        rc = around.c1 > around.c0 ? block(around.c0, sel.r0, around.c1, sel.r1) : block(sel.c0, sel.r0, sel.c1, sel.r1);
      } else rc = block(sel.c0, sel.r0, sel.c1, sel.r1);
      if (hasHeader(cells, rc)) { rc.r0++; header = true; }
    }
    if (rc.r1 - rc.r0 < 1) return null;
    return { rc: rc, header: header };
  }

  function shiftSafe(src, dr) {
    try {
      const out = formula().shift(src, 0, dr);
      return typeof out === 'string' ? out : src;
    } catch (e) {
      return src;
    }
  }

  // Indices sorted by a 64-bit key given as two unsigned halves, least
  // significant digit first: stable, so equal keys keep their order.
  function radixOrder(idx, hi, lo) {
    const m = idx.length;
    let a = idx, b = new Int32Array(m);
    let ah = hi, al = lo, bh = new Uint32Array(m), bl = new Uint32Array(m);
    const count = new Int32Array(65536);
    for (let pass = 0; pass < 4; pass++) {
      const word = pass < 2 ? al : ah, shift = (pass & 1) * 16;
      count.fill(0);
      for (let i = 0; i < m; i++) count[(word[i] >>> shift) & 0xffff]++;
      // a digit all keys share moves nothing
      if (count[(word[0] >>> shift) & 0xffff] === m) continue;
      for (let d = 0, sum = 0; d < 65536; d++) { const k = count[d]; count[d] = sum; sum += k; }
      for (let i = 0; i < m; i++) {
        const j = count[(word[i] >>> shift) & 0xffff]++;
        b[j] = a[i]; bh[j] = ah[i]; bl[j] = al[i];
      }
      let t = a; a = b; b = t;
      t = ah; ah = bh; bh = t;
      t = al; al = bl; bl = t;
    }
    return a;
  }

  // Rows of the number rank by value (descending reverses it), ties in order.
  function numberOrder(rows, num, descending) {
    const m = rows.length;
    const hi = new Uint32Array(m), lo = new Uint32Array(m);
    const f = new Float64Array(1), u = new Uint32Array(f.buffer);
    for (let i = 0; i < m; i++) {
      f[0] = num[rows[i]] + 0; // -0 sorts as 0
      let h = u[1], l = u[0];
      // the bits of a double, made to sort as unsigned integers
      if (h & 0x80000000) { h = ~h; l = ~l; } else h |= 0x80000000;
      if (descending) { h = ~h; l = ~l; }
      hi[i] = h >>> 0; lo[i] = l >>> 0;
    }
    return radixOrder(rows, hi, lo);
  }

  // Rows of the text rank: each distinct text is keyed and ordered once,
  // texts comparing equal share a place, and the rows follow their text's
  // place with ties in order.
  function textOrder(rows, txt, descending) {
    const m = rows.length;
    const ids = new Map(), distinct = [];
    const gid = new Int32Array(m);
    for (let i = 0; i < m; i++) {
      const s = txt[rows[i]];
      let g = ids.get(s);
      if (g === undefined) { g = distinct.length; ids.set(s, g); distinct.push(textKey(s)); }
      gid[i] = g;
    }
    const d = distinct.length;
    const byText = new Int32Array(d);
    for (let g = 0; g < d; g++) byText[g] = g;
    byText.sort((a, b) => compareKeyed(distinct[a], distinct[b]));
    const place = new Int32Array(d);
    let at = 0;
    for (let j = 0; j < d; j++) {
      if (j > 0 && compareKeyed(distinct[byText[j - 1]], distinct[byText[j]]) !== 0) at++;
      place[byText[j]] = at;
    }
    const places = at + 1;
    const start = new Int32Array(places + 1);
    for (let i = 0; i < m; i++) {
      const p = descending ? places - 1 - place[gid[i]] : place[gid[i]];
      gid[i] = p;
      start[p + 1]++;
    }
    for (let p = 0; p < places; p++) start[p + 1] += start[p];
    const out = new Int32Array(m);
    for (let i = 0; i < m; i++) out[start[gid[i]]++] = rows[i];
    return out;
  }

  // The block of a sort cut to what can hold anything, and the new order of
  // its rows: order[i] is the block row that goes to place i. Null when
  // there is nothing to order.
  function sortOrder(cells, rc, byCol, descending) {
    if (!cells || !isBlock(rc) || !whole(byCol) || byCol < rc.c0 || byCol > rc.c1) return null;
    const V = values();
    // Rows past the used ones are blank and stay where they are; columns
    // past the used and styled ones hold nothing to move.
    const used = cells.used(), styled = typeof cells.styledExtent === 'function' ? cells.styledExtent() : used;
    const r1 = Math.min(rc.r1, used.rows - 1), c1 = Math.min(rc.c1, Math.max(used.cols, styled.cols) - 1);
    if (r1 <= rc.r0 || c1 < rc.c0) return null;
    rc = block(rc.c0, rc.r0, c1, r1);
    const height = rc.r1 - rc.r0 + 1;
    // The key column's values go straight into three ranks: numbers, other
    // values by the text they show, blanks (which keep their order) last,
    // whatever the direction.
    const rank = new Uint8Array(height).fill(2);
    const num = new Float64Array(height), txt = new Array(height);
    let nn = 0, nt = 0;
    cells.scan(byCol, rc.r0, byCol, rc.r1, (i, c, r) => {
      const y = r - rc.r0;
      const v = cells.valueAt(i);
      if (isNumberValue(v)) { rank[y] = 0; num[y] = v.n; nn++; } else if (!isBlankValue(v)) { rank[y] = 1; txt[y] = String(V.format(v)); nt++; }
    });
    const nums = new Int32Array(nn), texts = new Int32Array(nt), order = new Int32Array(height);
    let b = nn + nt;
    for (let i = 0, a = 0, t = 0; i < height; i++) {
      const k = rank[i];
      if (k === 0) nums[a++] = i; else if (k === 1) texts[t++] = i; else order[b++] = i;
    }
    order.set(numberOrder(nums, num, descending), 0);
    order.set(textOrder(texts, txt, descending), nn);
    return { rc: rc, order: order };
  }

  function sortRange(cells, rc, byCol, descending) {
    const plan = { writes: [], styles: [], follows: [] };
    const sorted = sortOrder(cells, rc, byCol, descending);
    if (!sorted) return plan;
    rc = sorted.rc;
    const order = sorted.order;
    const width = rc.c1 - rc.c0 + 1, height = rc.r1 - rc.r0 + 1;
    const srcs = [];
    for (let j = 0; j < width; j++) srcs.push(new Array(height).fill(''));
    cells.scan(rc.c0, rc.r0, rc.c1, rc.r1, (i, c, r) => {
      if (cells.ghostAt(i) === null) srcs[c - rc.c0][r - rc.r0] = cells.srcAt(i);
    });
    let looks = null;
    for (const e of cells.styleEntries()) {
      if (e.c < rc.c0 || e.c > rc.c1 || e.r < rc.r0 || e.r > rc.r1) continue;
      if (!looks) { looks = []; for (let j = 0; j < width; j++) looks.push(new Array(height).fill(null)); }
      looks[e.c - rc.c0][e.r - rc.r0] = e.style;
    }

    for (let i = 0; i < height; i++) {
      const p = order[i], dr = i - p, r = rc.r0 + i;
      for (let j = 0; j < width; j++) {
        const c = rc.c0 + j;
        let src = srcs[j][p];
        if (dr !== 0 && src.charCodeAt(0) === 61) {
          const moved = shiftSafe(src, dr);
          if (moved !== src) plan.follows.push({ sheet: null, from: src, to: moved, stale: true });
          src = moved;
        }
        if (src !== srcs[j][i]) plan.writes.push({ c: c, r: r, text: src });
        if (looks && dr !== 0 && !sameLook(looks[j][p], looks[j][i])) plan.styles.push({ c: c, r: r, style: looks[j][p] });
      }
    }
    return plan;
  }

  function sortedFilter(filter, rc, by, descending) {
    const f = filterRect(filter);
    if (!f || !isBlock(rc)) return filter;
    const top = f[1] + 1;
    const overlaps = rc.c0 <= f[2] && rc.c1 >= f[0] && rc.r0 <= f[3] && rc.r1 >= top;
    if (!overlaps) return filter;
    const whole = rc.c0 === f[0] && rc.c1 === f[2] && rc.r0 === top && rc.r1 === f[3];
    if (!whole && filter.sort == null) return filter;
    const out = Object.assign({}, filter);
    delete out.sort;
    if (whole) {
      out.sort = { range: [f[0], top, f[2], f[3]], conditions: [{ col: by, descending: !!descending }], case_sensitive: false };
    }
    return out;
  }

  function autoSum(cells, c, r, name) {
    if (!cells || !whole(c) || !whole(r)) return null;
    const fn = typeof name === 'string' && name ? name : 'SUM';
    const used = cells.used();
    const isNum = (cc, rr) => isNumberValue(cells.value(cc, rr));
    const answer = (c0, r0, c1, r1) => '=' + fn + '(' + formula().a1(c0, r0) + ':' + formula().a1(c1, r1) + ')';
    // upwards
    let y = Math.min(r - 1, used.rows - 1);
    while (y >= 0 && !filled(cells, c, y)) y--;
    if (y >= 0 && isNum(c, y)) {
      let top = y;
      while (top > 0 && isNum(c, top - 1)) top--;
      return answer(c, top, c, y);
    }
    // leftwards
    let x = Math.min(c - 1, used.cols - 1);
    while (x >= 0 && !filled(cells, x, r)) x--;
    if (x >= 0 && isNum(x, r)) {
      let left = x;
      while (left > 0 && isNum(left - 1, r)) left--;
      return answer(left, r, x, r);
    }
    return null;
  }

  const FILTERS = ['equals', 'notEquals', 'contains', 'begins', 'greater', 'less', 'empty', 'notEmpty'];

  function filterRows(cells, rc, col, op, value) {
    const out = new Set();
    if (!cells || !isBlock(rc) || !whole(col) || FILTERS.indexOf(op) < 0) return out;
    const V = values();
    const want = String(value == null ? '' : value).trim();
    const wantNum = finiteNumber(want);
    const wantLow = want.toLowerCase();
    const wantKey = textKey(want);
    const last = Math.min(rc.r1, cells.used().rows - 1);
    const fails = (text, n) => {
      switch (op) {
        case 'equals': return wantNum !== null && n !== null ? n !== wantNum : text.toLowerCase() !== wantLow;
        case 'notEquals': return wantNum !== null && n !== null ? n === wantNum : text.toLowerCase() === wantLow;
        case 'contains': return text.toLowerCase().indexOf(wantLow) < 0;
        case 'begins': return !text.toLowerCase().startsWith(wantLow);
        case 'greater':
        case 'less': {
          let d;
          if (wantNum !== null && n !== null) d = n < wantNum ? -1 : n > wantNum ? 1 : 0;
          else if (text === '') return true;
          else d = compareKeyed(textKey(text), wantKey);
          return op === 'greater' ? d <= 0 : d >= 0;
        }
        case 'empty': return text !== '';
        default: return text === ''; // notEmpty
      }
    };
    // Rows past the used extent are blank: one answer for all of them.
    const blankFails = fails('', null);
    for (let r = rc.r0 + 1; r <= rc.r1; r++) {
      if (r > last) { if (blankFails) out.add(r); continue; }
      const v = cells.value(col, r);
      const text = isBlankValue(v) ? '' : V.formatStyled(v, cells.style(col, r));
      const n = isNumberValue(v) ? v.n : text === '' ? null : finiteNumber(text);
      if (fails(text, n)) out.add(r);
    }
    return out;
  }

  const SheetOps = {
    COL_MAX: COL_MAX,
    ROW_MAX: ROW_MAX,
    restructure: restructure,
    pushedOff: pushedOff,
    shiftMerges: shiftMerges,
    shiftRects: shiftRects,
    restructureKeeps: restructureKeeps,
    restructureSizes: restructureSizes,
    shiftOpaque: shiftOpaque,
    shiftAnchorXml: shiftAnchorXml,
    shiftSparklineXml: shiftSparklineXml,
    replaceSparklines: replaceSparklines,
    firstElement: firstElement,
    shapeChanged: shapeChanged,
    rangeShapes: rangeShapes,
    sortTarget: sortTarget,
    hasHeader: hasHeader,
    currentRegion: currentRegion,
    sortRange: sortRange,
    sortOrder: sortOrder,
    sortedFilter: sortedFilter,
    autoSum: autoSum,
    filterRows: filterRows,
    FILTERS: FILTERS,
    compareText: compareText,
    textKey: textKey,
    compareKeyed: compareKeyed,
    finiteNumber: finiteNumber,
  };

  root.SheetOps = SheetOps;
  if (typeof module === 'object' && module.exports) module.exports = SheetOps;
})(typeof globalThis !== 'undefined' ? globalThis : this);
