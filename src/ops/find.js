'use strict';
// Find: the cells of one sheet or of the whole workbook whose text holds (or
// is) the query, for the Find dialog. A plan only; the dialog selects hits.
// "formulas" looks at what was typed, "values" at what the cell shows.
// Reads the globals SheetValues (what a value shows in its look).
(function (root) {
  const COL_MAX = 16383;
  const ROW_MAX = 1048575;
  const LIMIT = 500; // hits listed unless the caller asks for another number

  function column(c) {
    let n = Math.floor(c) + 1, out = '';
    while (n > 0) {
      const m = (n - 1) % 26;
      out = String.fromCharCode(65 + m) + out;
      n = Math.floor((n - 1) / 26);
    }
    return out;
  }

  function options(opts) {
    const o = opts || {};
    return { matchCase: !!o.matchCase, entireCell: !!o.entireCell, lookIn: o.lookIn === 'values' ? 'values' : 'formulas', scope: o.scope === 'workbook' ? 'workbook' : 'sheet' };
  }

  function matcher(query, opts) {
    if (query == null || query === '') return null;
    const o = options(opts);
    const q = o.matchCase ? String(query) : String(query).toLowerCase();
    if (o.entireCell) return o.matchCase ? (t) => t === q : (t) => t.length === q.length && t.toLowerCase() === q;
    return o.matchCase ? (t) => t.includes(q) : (t) => t.length >= q.length && t.toLowerCase().includes(q);
  }

  // The sheets to search, active first and wrapping round for the workbook.
  function order(sheets, activeId, scope) {
    const list = Array.isArray(sheets) ? sheets : [];
    let at = list.findIndex((s) => s && s.id === activeId);
    if (at < 0) at = 0;
    if (scope === 'sheet') return list[at] ? [list[at]] : [];
    return list.slice(at).concat(list.slice(0, at));
  }

  function find(sheets, query, opts, activeId, limit) {
    const test = matcher(query, opts);
    const rows = [];
    let total = 0;
    if (!test) return { rows: rows, total: 0 };
    const o = options(opts);
    const most = Number.isInteger(limit) && limit >= 0 ? limit : LIMIT;
    const V = root.SheetValues;
    for (const sheet of order(sheets, activeId, o.scope)) {
      const cells = sheet && sheet.cells;
      if (!cells || typeof cells.scan !== 'function') continue;
      // Numbers take their look into account; without looks there is no lookup.
      const styled = o.lookIn === 'values' && cells.styledExtent().rows > 0;
      cells.scan(0, 0, COL_MAX, ROW_MAX, (i, c, r) => {
        if (cells.ghostAt(i) !== null) return;
        let text;
        if (o.lookIn === 'values') {
          const v = cells.valueAt(i);
          text = styled && v.type === 'number' ? V.formatStyled(v, cells.style(c, r)) : V.format(v);
        } else text = cells.srcAt(i);
        if (!test(text)) return;
        total++;
        if (rows.length < most) {
          rows.push({ sheetId: sheet.id, sheet: sheet.name, c: c, r: r, address: column(c) + (r + 1), text: text });
        }
      });
    }
    return { rows: rows, total: total };
  }

  const SheetFind = {
    LIMIT: LIMIT,
    find: find,
    matcher: matcher,
    column: column,
  };

  root.SheetFind = SheetFind;
  if (typeof module === 'object' && module.exports) module.exports = SheetFind;
})(typeof globalThis !== 'undefined' ? globalThis : this);
