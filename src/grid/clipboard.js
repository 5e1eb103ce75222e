'use strict';
// Copy and paste of cells in three forms: tab-separated shown values as plain
// text, an HTML table of shown values, and inside that table (one attribute)
// the sheet's own model, so a copy pasted back keeps formulas and looks. Pure:
// it reads and writes a clipboard data transfer and plans writes; the grid
// applies them. Pasted HTML is parsed into a detached document and only read.
// Reads the globals SheetMerges.
(function (root) {
  const MODEL_ATTR = 'data-qirosheet';
  const MODEL_VERSION = 1;
  const SPAN_MAX = 1000;
  const MAX_COLS = 16384;
  const MAX_ROWS = 1048576;

  function merges() { return root.SheetMerges; }

  function rect(a, b) {
    b = b || a;
    return { c0: Math.min(a.c, b.c), r0: Math.min(a.r, b.r), c1: Math.max(a.c, b.c), r1: Math.max(a.r, b.r) };
  }
  function width(rc) { return rc.c1 - rc.c0 + 1; }
  function height(rc) { return rc.r1 - rc.r0 + 1; }

  function escape(s) {
    return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  }

  // A spilled value leaves as the literal that reads back as it; the
  // language's own number text is the shortest that does, with exponents
  // below 1e-6 and from 1e21.
  function numberText(n) { return n === 0 ? '0' : String(n); }

  function literalOf(v) {
    if (!v || typeof v !== 'object') return '';
    switch (v.type) {
      case 'number': return numberText(v.n);
      case 'boolean': return v.b ? 'TRUE' : 'FALSE';
      case 'error': return String(v.code);
      case 'string': return stringLiteral(v.s);
      default: return '';
    }
  }

  function stringLiteral(s) {
    const t = s.replace(/^\s+/, '');
    if (/^[-+=.0-9']/.test(t) || /^(true|false)$/i.test(s.trim())) return "'" + s;
    return s;
  }

  function grab(cells, rc, format, mergeList, styleOf) {
    const M = merges();
    const list = Array.isArray(mergeList) ? mergeList : [];
    const covered = new Map();
    for (const m of list) {
      for (let r = m[1]; r <= m[3]; r++) {
        if (r < rc.r0 || r > rc.r1) continue;
        for (let c = m[0]; c <= m[2]; c++) if ((c !== m[0] || r !== m[1]) && c >= rc.c0 && c <= rc.c1) covered.set(c + ':' + r, true);
      }
    }
    const src = [], shown = [];
    const styles = styleOf ? [] : null;
    for (let r = rc.r0; r <= rc.r1; r++) {
      const s = [], w = [];
      for (let c = rc.c0; c <= rc.c1; c++) {
        if (covered.has(c + ':' + r)) { s.push(''); w.push(''); continue; }
        const ghost = typeof cells.isGhost === 'function' && cells.isGhost(c, r);
        const v = cells.value(c, r);
        s.push(ghost ? literalOf(v) : cells.src(c, r));
        w.push(format ? String(format(v)) : String(cells.src(c, r)));
        if (styles) {
          const look = styleOf(c, r);
          if (look) styles.push([r - rc.r0, c - rc.c0, look]);
        }
      }
      src.push(s);
      shown.push(w);
    }
    return {
      origin: { c: rc.c0, r: rc.r0 },
      src: src,
      shown: shown,
      merges: M ? M.relative(list, rc) : [],
      styles: styles,
    };
  }

  function toText(g) { return g.shown.map((row) => row.join('\t')).join('\n'); }

  function toHtml(g) {
    const model = { v: MODEL_VERSION, origin: { c: g.origin.c, r: g.origin.r }, src: g.src, merges: g.merges || [] };
    if (g.styles) model.styles = g.styles;
    const tops = new Map();
    const covered = new Set();
    for (const m of g.merges || []) {
      tops.set(m[0] + ':' + m[1], m);
      for (let r = m[1]; r <= m[3]; r++) for (let c = m[0]; c <= m[2]; c++) if (c !== m[0] || r !== m[1]) covered.add(c + ':' + r);
    }
    let out = '<table ' + MODEL_ATTR + '="' + escape(JSON.stringify(model)) + '"><tbody>';
    for (let r = 0; r < g.shown.length; r++) {
      out += '<tr>';
      for (let c = 0; c < g.shown[r].length; c++) {
        const k = c + ':' + r;
        if (covered.has(k)) continue;
        const m = tops.get(k);
        let attrs = '';
        if (m && m[2] > m[0]) attrs += ' colspan="' + (m[2] - m[0] + 1) + '"';
        if (m && m[3] > m[1]) attrs += ' rowspan="' + (m[3] - m[1] + 1) + '"';
        out += '<td' + attrs + '>' + escape(g.shown[r][c]) + '</td>';
      }
      out += '</tr>';
    }
    return out + '</tbody></table>';
  }

  function write(transfer, g) {
    transfer.setData('text/plain', toText(g));
    transfer.setData('text/html', toHtml(g));
  }

  function flavour(transfer, type) {
    try { return transfer.getData(type) || ''; } catch (e) { return ''; }
  }

  function read(transfer, parseDoc) {
    if (!transfer) return null;
    return fromHtml(flavour(transfer, 'text/html'), parseDoc) || fromText(flavour(transfer, 'text/plain'));
  }

  function spanOf(node, name) {
    const n = parseInt(node.getAttribute(name), 10);
    return isFinite(n) ? Math.min(SPAN_MAX, Math.max(1, n)) : 1;
  }

  function fromHtml(html, parseDoc) {
    if (!html || typeof parseDoc !== 'function') return null;
    let doc = null;
    try { doc = parseDoc(html); } catch (e) { doc = null; }
    if (!doc) return null;
    const table = doc.querySelector ? doc.querySelector('table') : null;
    if (!table) return null;
    const M = merges();
    const attr = table.getAttribute(MODEL_ATTR);
    if (attr != null) {
      let model = null;
      try { model = JSON.parse(attr); } catch (e) { model = null; }
      if (model && Array.isArray(model.src)) {
        const rows = model.src.filter(Array.isArray).map((row) => row.map((t) => (t == null ? '' : String(t))));
        const o = model.origin;
        return {
          rows: rows,
          origin: o && Number.isInteger(o.c) && Number.isInteger(o.r) ? { c: o.c, r: o.r } : null,
          from: 'model',
          merges: M ? M.clean(Array.isArray(model.merges) ? model.merges : []) : [],
          styles: Array.isArray(model.styles) ? model.styles : null,
        };
      }
    }
    // A foreign table laid out as a browser lays it out; spans and the area
    // are held to the sheet's size.
    const grid = [];
    const made = [];
    const trs = Array.from(table.querySelectorAll('tr'));
    for (let r = 0; r < trs.length && r < MAX_ROWS; r++) {
      const row = grid[r] || (grid[r] = []);
      let c = 0;
      for (const td of Array.from(trs[r].children)) {
        const tag = String(td.tagName || '').toLowerCase();
        if (tag !== 'td' && tag !== 'th') continue;
        while (row[c] !== undefined) c++;
        if (c >= MAX_COLS) break;
        const cs = Math.min(spanOf(td, 'colspan'), MAX_COLS - c);
        const rs = Math.min(spanOf(td, 'rowspan'), MAX_ROWS - r);
        const text = String(td.textContent || '').replace(/\s+/g, ' ').trim();
        for (let y = r; y < r + rs; y++) {
          const line = grid[y] || (grid[y] = []);
          for (let x = c; x < c + cs; x++) line[x] = x === c && y === r ? text : '';
        }
        if (cs > 1 || rs > 1) made.push([c, r, c + cs - 1, r + rs - 1]);
        c += cs;
      }
    }
    const rows = [];
    const moveBy = [];
    let dropped = 0;
    for (let r = 0; r < grid.length; r++) {
      const row = grid[r] || [];
      const filled = row.some((x) => x !== undefined);
      moveBy[r] = dropped;
      if (!filled) { dropped++; continue; }
      rows.push(Array.from(row, (x) => (x === undefined ? '' : x)));
    }
    if (!rows.length) return null;
    const wide = Math.max.apply(null, rows.map((x) => x.length));
    for (const row of rows) while (row.length < wide) row.push('');
    const moved = made.map((m) => [m[0], m[1] - moveBy[m[1]], m[2], m[3] - moveBy[m[1]]]);
    return { rows: rows, origin: null, from: 'html', merges: M ? M.clean(moved) : moved, styles: null };
  }

  function fromText(text) {
    if (!text) return null;
    let t = String(text).replace(/\r\n?/g, '\n');
    if (t.endsWith('\n')) t = t.slice(0, -1);
    const rows = t.split('\n').map((line) => line.split('\t'));
    return { rows: rows, origin: null, from: 'text', styles: null };
  }

  function plan(paste, at, shift) {
    const run = planRun(paste, at, shift);
    const out = new Array(run.texts.length);
    for (let j = 0; j < out.length; j++) out[j] = { c: run.cols[j], r: run.rows[j], text: run.texts[j] };
    return out;
  }

  // The writes of plan as three parallel lists (columns, rows, texts), so a
  // paste of a million cells makes no object per cell.
  function planRun(paste, at, shift) {
    const dc = paste.origin ? at.c - paste.origin.c : 0;
    const dr = paste.origin ? at.r - paste.origin.r : 0;
    const moves = paste.from === 'model' && typeof shift === 'function' && (dc || dr);
    let n = 0;
    for (const row of paste.rows) n += row.length;
    const cols = new Int32Array(n), rows = new Int32Array(n), texts = new Array(n);
    let j = 0;
    const lines = paste.rows;
    for (let r = 0; r < lines.length; r++) {
      const row = lines[r];
      for (let c = 0; c < row.length; c++) {
        const text = row[c];
        // a hole of a sparse row is no cell
        if (text === undefined && !(c in row)) continue;
        let t = typeof text === 'string' ? text : text == null ? '' : String(text);
        if (moves && t.charCodeAt(0) === 61) {
          try { t = shift(t, dc, dr); } catch (e) { t = String(text); }
          if (typeof t !== 'string') t = String(text);
        }
        cols[j] = at.c + c;
        rows[j] = at.r + r;
        texts[j++] = t;
      }
    }
    if (j < n) return { cols: cols.slice(0, j), rows: rows.slice(0, j), texts: texts.slice(0, j) };
    return { cols: cols, rows: rows, texts: texts };
  }

  function planStyles(paste, at) {
    if (!Array.isArray(paste.styles)) return [];
    const carried = new Map();
    for (const e of paste.styles) {
      if (Array.isArray(e) && e[2] && typeof e[2] === 'object') carried.set(e[0] + ':' + e[1], e[2]);
    }
    const out = [];
    paste.rows.forEach((row, r) => {
      row.forEach((_, c) => { out.push({ c: at.c + c, r: at.r + r, style: carried.get(r + ':' + c) || null }); });
    });
    return out;
  }

  function planMerges(paste, at) {
    const M = merges();
    if (!paste.merges || !paste.merges.length || !M) return [];
    return M.place(paste.merges, at);
  }

  const SheetClipboard = {
    MODEL_ATTR: MODEL_ATTR,
    MODEL_VERSION: MODEL_VERSION,
    rect: rect,
    width: width,
    height: height,
    grab: grab,
    literalOf: literalOf,
    toText: toText,
    toHtml: toHtml,
    write: write,
    read: read,
    fromHtml: fromHtml,
    fromText: fromText,
    plan: plan,
    planRun: planRun,
    planStyles: planStyles,
    planMerges: planMerges,
  };

  root.SheetClipboard = SheetClipboard;
  if (typeof module === 'object' && module.exports) module.exports = SheetClipboard;
})(typeof globalThis !== 'undefined' ? globalThis : this);
