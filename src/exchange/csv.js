'use strict';
// Comma- and tab-separated text: parse turns characters into a table of
// strings and knows nothing of cells; toSource decides what a field becomes,
// keeping identifiers such as 007 and formula-looking text as text.
// Reads the globals SheetValues, SheetNumFmt.
(function (root) {
  function parse(text, opts) {
    const sep = opts && typeof opts.sep === 'string' && opts.sep ? opts.sep : ',';
    const s = String(text == null ? '' : text);
    const rows = [];
    let row = [];
    let field = '';
    let quoted = false;
    let atStart = true;
    const endField = () => { row.push(field); field = ''; atStart = true; };
    const endRow = () => { endField(); rows.push(row); row = []; };
    for (let i = 0; i < s.length; i++) {
      const ch = s[i];
      if (quoted) {
        if (ch === '"') {
          if (s[i + 1] === '"') { field += '"'; i++; } else quoted = false;
        } else field += ch;
        continue;
      }
      if (ch === '"' && atStart) { quoted = true; atStart = false; continue; }
      if (ch === sep) { endField(); continue; }
      if (ch === '\r' || ch === '\n') {
        if (ch === '\r' && s[i + 1] === '\n') i++;
        endRow();
        continue;
      }
      field += ch;
      atStart = false;
    }
    // A trailing line break makes no empty row; a trailing separator keeps its empty field.
    if (field !== '' || row.length || !atStart) endRow();
    return rows;
  }

  function toSource(field) {
    const f = String(field == null ? '' : field);
    if (f === '') return '';
    if (f[0] === "'") return "'" + f;
    if (f[0] === '=') return "'" + f;
    if (/^[+-]?0\d/.test(f)) return "'" + f;
    return f;
  }

  function plan(rows) {
    const out = [];
    (rows || []).forEach((row, r) => {
      (row || []).forEach((field, c) => {
        const src = toSource(field);
        if (src !== '') out.push({ c, r, src });
      });
    });
    return out;
  }

  function shape(rows) {
    let width = 0;
    for (const row of rows || []) if (row && row.length > width) width = row.length;
    return { rows: (rows || []).length, width };
  }

  function quote(text) {
    return /[",\r\n]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
  }

  // A number in General as a file keeps it: up to 15 significant digits,
  // as LibreOffice writes them (5/3 is 1.66666666666667), so reading the
  // file back gives the number; the grid's six places are a screen's choice.
  const GENERAL = /^\s*general\s*$/i;
  function generalText(n) {
    if (!isFinite(n)) return '#NUM!';
    // A whole number of up to 15 digits is its own shortest text.
    if (Number.isInteger(n) && n < 1e15 && n > -1e15) return String(n);
    const t = String(Number(n.toPrecision(15)));
    return t.indexOf('e') < 0 ? t : t.replace('e', 'E');
  }

  // Whether a look sets how a number shows; one that sets only a font or a
  // fill leaves it in General.
  function numberLook(look) {
    if (!look) return false;
    if (look.fmt) return true;
    if (typeof look.nf !== 'string') return false;
    const nf = root.SheetNumFmt;
    const code = nf ? nf.codeOf(look.nf) : look.nf;
    return code != null && !GENERAL.test(code);
  }

  // The text a cell shows: a number with a look as the grid paints it (a
  // numbered format such as "builtin:18", a date look or a look that typing
  // gave included), a number in General with its digits, any other value
  // through its own number format when it has one.
  function shown(cells, c, r, formatValue) {
    const v = cells.value(c, r);
    if (!v || v.type === 'blank') return '';
    const look = typeof cells.style === 'function' ? cells.style(c, r) : null;
    if (v.type === 'number' && !v.format && !numberLook(look)) return generalText(v.n);
    const V = root.SheetValues;
    if (look && v.type === 'number' && V && typeof V.formatStyled === 'function') return String(V.formatStyled(v, look));
    const nf = root.SheetNumFmt;
    const code = look && typeof look.nf === 'string' && nf ? nf.codeOf(look.nf) : null;
    if (code != null && typeof nf.format === 'function') {
      const t = nf.format(v, code);
      if (typeof t === 'string') return t;
    }
    if (typeof formatValue === 'function') return String(formatValue(v));
    if (v.type === 'number') return V && typeof V.format === 'function' ? V.format(v) : String(v.n);
    if (v.type === 'string') return v.s;
    if (v.type === 'boolean') return v.b ? 'TRUE' : 'FALSE';
    return v.e != null ? String(v.e) : '';
  }

  function toCsv(cells, formatValue) {
    let c0 = Infinity, r0 = Infinity, c1 = -1, r1 = -1;
    cells.scan(0, 0, Infinity, Infinity, (i, c, r) => {
      const v = cells.value(c, r);
      if (!v || v.type === 'blank') return;
      if (c < c0) c0 = c;
      if (c > c1) c1 = c;
      if (r < r0) r0 = r;
      if (r > r1) r1 = r;
    });
    if (c1 < 0) return '';
    const lines = [];
    for (let r = r0; r <= r1; r++) {
      const fields = [];
      for (let c = c0; c <= c1; c++) fields.push(quote(shown(cells, c, r, formatValue)));
      lines.push(fields.join(',') + '\r\n');
    }
    return lines.join('');
  }

  // The separator comes from the name, never from the contents.
  const sepFor = (name) => (/\.(tsv|tab)$/i.test(String(name)) ? '\t' : ',');

  const SheetCsv = { parse, toSource, plan, shape, toCsv, sepFor, generalText };
  root.SheetCsv = SheetCsv;
  if (typeof module === 'object' && module.exports) module.exports = SheetCsv;
})(typeof globalThis !== 'undefined' ? globalThis : this);
