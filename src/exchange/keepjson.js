'use strict';
// The Excel settings a workbook carries but the program does not edit (page
// setup, validations, conditional formats, tables, protection, view settings,
// calculation settings, named styles), as they are written into and read from
// the cells part of the own format.
//
// A file may have been written by anything, and the Excel writer refuses a
// record it cannot read for the whole export, so every value is checked
// against a description of its shape both when it is read and when it is
// written. What does not fit is dropped and counted; a damaged entry costs
// that entry, never the workbook.
// Reads no other module's global.
(function (root) {
  const MAX_TEXT = 40000; // the longest text a member may hold: a formula or a message
  const MAX_ITEMS = 100000; // the longest list of anything
  const INT_MAX = 4294967295;
  const FORBIDDEN = new Set(['__proto__', 'constructor', 'prototype']);

  // ---- Shapes ----

  const int = { t: 'int' };
  const num = { t: 'num' };
  const bool = { t: 'bool' };
  const str = { t: 'str' };
  const any = { t: 'any' };
  const pat = (re) => ({ t: 'pat', re: re });
  const opt = (inner) => ({ t: 'opt', inner: inner });
  const tuple = (items) => ({ t: 'tuple', items: items });
  const list = (inner, max, min) => ({ t: 'list', inner: inner, max: max == null ? MAX_ITEMS : max, min: min || 0 });
  const map = (inner, key) => ({ t: 'map', inner: inner, key: key || null });
  const obj = (members, required) => ({ t: 'obj', members: members, required: new Set(required || []) });

  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const drop = (counter) => { if (counter) counter.dropped = (counter.dropped || 0) + 1; };

  // The value made to fit the shape, or undefined when it cannot be used.
  function clean(shape, value, counter) {
    switch (shape.t) {
      case 'int': return Number.isInteger(value) && value >= 0 && value <= INT_MAX ? value : undefined;
      case 'num': return typeof value === 'number' && isFinite(value) ? value : undefined;
      case 'bool': return value === true || value === false ? value : undefined;
      case 'str': return typeof value === 'string' && value.length <= MAX_TEXT ? value : undefined;
      case 'pat': return typeof value === 'string' && shape.re.test(value) ? value : undefined;
      case 'any': return value === undefined ? undefined : value;
      case 'opt': return value == null ? null : clean(shape.inner, value, counter);
      case 'tuple': {
        if (!Array.isArray(value) || value.length !== shape.items.length) return undefined;
        const out = new Array(value.length);
        for (let i = 0; i < value.length; i++) {
          const v = clean(shape.items[i], value[i], counter);
          if (v === undefined) return undefined;
          out[i] = v;
        }
        return out;
      }
      case 'list': {
        if (!Array.isArray(value) || value.length > shape.max) return undefined;
        const out = [];
        for (const x of value) {
          const v = clean(shape.inner, x, counter);
          if (v === undefined) drop(counter); else out.push(v);
        }
        return out.length < shape.min ? undefined : out;
      }
      case 'map': {
        if (!isObject(value)) return undefined;
        const out = {};
        for (const k of Object.keys(value)) {
          if (FORBIDDEN.has(k) || (shape.key && !shape.key.test(k))) { drop(counter); continue; }
          const v = clean(shape.inner, value[k], counter);
          if (v === undefined) { drop(counter); continue; }
          out[k] = v;
        }
        return out;
      }
      case 'obj': {
        if (!isObject(value)) return undefined;
        const out = {};
        for (const name of Object.keys(shape.members)) {
          const need = shape.required.has(name);
          if (!Object.prototype.hasOwnProperty.call(value, name) || value[name] === undefined) {
            if (need) return undefined;
            continue;
          }
          const v = clean(shape.members[name], value[name], counter);
          if (v === undefined) {
            if (need) return undefined;
            drop(counter);
            continue;
          }
          out[name] = v;
        }
        return out;
      }
      default: throw new Error('unknown shape ' + shape.t);
    }
  }

  // ---- The records ----

  const rect = tuple([int, int, int, int]);
  const style = map(any);

  const validation = obj({
    ranges: list(rect, MAX_ITEMS, 1), kind: str, operator: opt(str), formula1: str, formula2: opt(str),
    allow_blank: bool, show_input: bool, show_error: bool, error_style: opt(str), input_title: opt(str),
    input_message: opt(str), error_title: opt(str), error_message: opt(str), hide_dropdown: bool,
  }, ['ranges', 'kind', 'formula1']);

  const rule = obj({
    ranges: list(rect, MAX_ITEMS, 1), kind: str, operator: opt(str), formulas: list(str), text: opt(str),
    rank: int, percent: bool, bottom: bool, below: bool, equal_average: bool, std_dev: int, stop: bool,
    look: opt(style), points: list(tuple([str, str])), colors: list(str), hide_value: bool, reverse: bool,
    strict: list(bool),
  }, ['ranges', 'kind']);

  const tableColumn = obj({
    name: str, total: opt(str), total_label: opt(str), total_formula: opt(str), formula: opt(str),
  }, ['name']);

  const table = obj({
    name: str, range: rect, header: bool, totals: bool, style: opt(str), first_col: bool, last_col: bool,
    row_stripes: bool, col_stripes: bool, autofilter: bool, columns: list(tableColumn),
  }, ['name', 'range']);

  const page = obj({
    paper_size: opt(int), landscape: bool, scale: opt(int), fit_to_page: bool, fit_width: opt(int),
    fit_height: opt(int), margins: opt(tuple([num, num, num, num, num, num])), print_gridlines: bool,
    print_headings: bool, center_h: bool, center_v: bool, header: opt(str), footer: opt(str),
    print_area: opt(rect), repeat_rows: opt(tuple([int, int])), repeat_cols: opt(tuple([int, int])),
    row_breaks: list(int), col_breaks: list(int),
  });

  const protect = map(str);
  // Names are element@attribute of the Excel package; attribute names may hold
  // digits (workbookPr@date1904), and dropping that one would move every date
  // of a 1904 workbook by four years on the way back to Excel.
  const settings = map(pat(/^[A-Za-z0-9 .,\-_+/:#]{1,64}$/), /^[A-Za-z][A-Za-z0-9]{0,39}@[A-Za-z][A-Za-z0-9]{0,39}$/);
  // Workbook protection as the import keeps it: flags, base64 hashes and
  // salts, and the algorithm's name ("SHA-512"), without which a kept hash
  // could never be unlocked.
  const lock = map(pat(/^[A-Za-z0-9+/=-]{1,256}$/), /^[A-Za-z]{1,40}$/);
  const levels = map(int, /^[0-9]{1,7}$/);

  const calc = obj({
    mode: opt(str), iterate: opt(bool), iterate_count: opt(int), iterate_delta: opt(num),
    full_precision: opt(bool), settings: settings, active: opt(int), protect: opt(lock),
    xnames: list(obj({ name: str, sheet: opt(str), text: str }, ['name', 'text'])),
    custom: list(tuple([str, str, str])),
    styles: list(obj({ name: str, builtin: opt(int), hidden: bool, custom_builtin: bool, look: style }, ['name'])),
  });

  const defaults = obj({ font_name: opt(str), font_size: opt(num), col_width_px: opt(int), row_height_px: opt(int) });

  // The per-sheet members, in the order they are written and read. `scalar`
  // members are written as a plain value, `line` members as one line of
  // compact JSON, the others one entry to a line.
  const SHEET_KEYS = Object.freeze([
    { key: 'page', keep: 'page', shape: page, line: true },
    { key: 'protect', keep: 'protect', shape: protect, line: true },
    { key: 'validations', keep: 'validations', shape: list(validation) },
    { key: 'conditional', keep: 'conditional', shape: list(rule) },
    { key: 'tables', keep: 'tables', shape: list(table) },
    { key: 'settings', keep: 'settings', shape: settings, line: true },
    { key: 'default_col_px', keep: 'defaultColPx', shape: int, scalar: true },
    { key: 'default_row_px', keep: 'defaultRowPx', shape: int, scalar: true },
    { key: 'tab_color', keep: 'tabColor', shape: pat(/^[0-9A-Fa-f]{6}([0-9A-Fa-f]{2})?$/), scalar: true },
    { key: 'hidden_rows', keep: 'hiddenRows', shape: list(int), line: true },
    { key: 'hidden_cols', keep: 'hiddenCols', shape: list(int), line: true },
    { key: 'row_levels', keep: 'rowLevels', shape: levels, line: true },
    { key: 'col_levels', keep: 'colLevels', shape: levels, line: true },
  ]);

  const LEVELS = { row_levels: 1, col_levels: 1 };

  function outlineOnly(m) {
    const out = {};
    for (const k of Object.keys(m)) if (m[k] >= 1 && m[k] <= 7) out[k] = m[k];
    return out;
  }

  function worthKeeping(v) {
    if (typeof v === 'number') return v > 0;
    if (typeof v === 'string') return v !== '';
    if (Array.isArray(v)) return v.length > 0;
    return isObject(v) && Object.keys(v).length > 0;
  }

  // ---- Reading ----

  function sheetFromJson(block) {
    const keep = {};
    const counter = { dropped: 0 };
    if (!isObject(block)) return { keep: keep, dropped: 0 };
    for (const entry of SHEET_KEYS) {
      const raw = block[entry.key];
      if (raw == null) continue;
      let v = clean(entry.shape, raw, counter);
      if (v === undefined) { counter.dropped++; continue; }
      if (LEVELS[entry.key]) v = outlineOnly(v);
      if (worthKeeping(v)) keep[entry.keep] = v;
    }
    if (block.state === 'hidden') keep.hidden = true;
    else if (block.state === 'veryHidden') { keep.hidden = true; keep.veryHidden = true; }
    return { keep: keep, dropped: counter.dropped };
  }

  function bookFromJson(parsed) {
    let dropped = 0;
    const read = (shape, raw) => {
      if (raw == null) return null;
      const v = clean(shape, raw, null);
      if (v === undefined) { dropped++; return null; }
      return v;
    };
    const p = isObject(parsed) ? parsed : {};
    return { calc: read(calc, p.calc), defaults: read(defaults, p.defaults), dropped: dropped };
  }

  // ---- Writing ----

  const isSet = (v) => v != null && v !== 0 && v !== '' && v !== false;

  function sheetToLines(keep, indent) {
    const lines = [];
    if (!isObject(keep)) return lines;
    const pad = indent == null ? '' : indent;
    const head = (key) => pad + JSON.stringify(key) + ': ';
    if (keep.hidden) lines.push(head('state') + JSON.stringify(keep.veryHidden ? 'veryHidden' : 'hidden') + ',');
    for (const entry of SHEET_KEYS) {
      const raw = keep[entry.keep];
      if (!isSet(raw)) continue;
      if (entry.shape.t === 'list' && !entry.line) {
        const rows = [];
        for (const x of Array.isArray(raw) ? raw : []) {
          const v = clean(entry.shape.inner, x, null);
          if (v !== undefined) rows.push(JSON.stringify(v));
        }
        if (!rows.length) continue;
        lines.push(head(entry.key) + '[');
        for (let i = 0; i < rows.length; i++) lines.push(pad + '  ' + rows[i] + (i < rows.length - 1 ? ',' : ''));
        lines.push(pad + '],');
        continue;
      }
      let v = clean(entry.shape, raw, null);
      if (v === undefined) continue;
      if (LEVELS[entry.key]) v = outlineOnly(v);
      if (!worthKeeping(v)) continue;
      lines.push(head(entry.key) + JSON.stringify(v) + ',');
    }
    return lines;
  }

  function bookToLines(calcRecord, defaultsRecord, indent) {
    const lines = [];
    const pad = indent == null ? '' : indent;
    const add = (key, shape, raw) => {
      if (raw == null) return;
      const v = clean(shape, raw, null);
      if (v === undefined || !Object.keys(v).length) return;
      lines.push(pad + JSON.stringify(key) + ': ' + JSON.stringify(v) + ',');
    };
    add('calc', calc, calcRecord);
    add('defaults', defaults, defaultsRecord);
    return lines;
  }

  const SheetKeepJson = {
    MAX_TEXT: MAX_TEXT,
    MAX_ITEMS: MAX_ITEMS,
    SHEET_KEYS: SHEET_KEYS,
    shapes: Object.freeze({
      int, num, bool, str, any, pat, opt, tuple, list, map, obj,
      rect, style, validation, rule, table, tableColumn, page, protect, settings, lock, calc, defaults,
    }),
    clean: clean,
    sheetFromJson: sheetFromJson,
    bookFromJson: bookFromJson,
    sheetToLines: sheetToLines,
    bookToLines: bookToLines,
  };

  root.SheetKeepJson = SheetKeepJson;
  if (typeof module === 'object' && module.exports) module.exports = SheetKeepJson;
})(typeof globalThis !== 'undefined' ? globalThis : this);
