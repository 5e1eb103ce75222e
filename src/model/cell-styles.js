'use strict';
// What a cell's own style may hold: the keys a look carries, border lines,
// and the cleaning of a look that comes from outside (a file, a paste, the
// page), so a store keeps only what it can show and write back.
(function (root) {
  const COL_MAX = 16383; // the sheet's last column and row
  const ROW_MAX = 1048575;

  const STYLE_KEYS = Object.freeze([
    'b', 'i', 'u', 's', 'color', 'fill', 'align', 'valign', 'wrap', 'borders', 'fmt', 'dp',
    'font', 'size', 'datefmt', 'cur', 'acctfmt', 'link', 'unlocked', 'hideformula', 'note',
    'halign', 'indent', 'shrink', 'rot', 'rtl', 'script', 'pattern', 'fillbg', 'nf', 'qp',
    'cs', 'pl', 'arr', 'rich', 'grad',
  ]);
  const BORDER_STYLES = Object.freeze(['thin', 'medium', 'thick', 'dashed', 'dotted', 'double']);
  const BORDER_LINES = Object.freeze(BORDER_STYLES.concat([
    'hair', 'mediumDashed', 'dashDot', 'mediumDashDot', 'dashDotDot', 'mediumDashDotDot', 'slantDashDot',
  ]));
  const BORDER_SIDES = Object.freeze(['t', 'r', 'b', 'l']);
  const PATTERNS = [
    'solid', 'mediumGray', 'darkGray', 'lightGray', 'darkHorizontal', 'darkVertical', 'darkDown',
    'darkUp', 'darkGrid', 'darkTrellis', 'lightHorizontal', 'lightVertical', 'lightDown', 'lightUp',
    'lightGrid', 'lightTrellis', 'gray125', 'gray0625',
  ];
  const HEX = /^#[0-9a-fA-F]{6}$/;
  const CONTROL = /[\u0000-\u001f\u007f]/;
  const BORDER_RE = /^([A-Za-z]+)(?::(#[0-9a-fA-F]{6}))?$/;

  const isText = (v) => typeof v === 'string';
  const isNum = (v) => typeof v === 'number' && isFinite(v);
  const oneOf = (list) => (v) => (list.indexOf(v) >= 0 ? v : undefined);
  const textUpTo = (min, max) => (v) => (isText(v) && v.length >= min && v.length <= max ? v : undefined);
  const wholeIn = (lo, hi) => (v) => (Number.isInteger(v) && v >= lo && v <= hi ? v : undefined);
  const colour = (v) => (isText(v) && HEX.test(v) ? v.toLowerCase() : undefined);

  function borderLine(v) {
    if (!isText(v)) return undefined;
    const m = BORDER_RE.exec(v);
    if (!m || BORDER_LINES.indexOf(m[1]) < 0) return undefined;
    return m[2] ? m[1] + ':' + m[2].toLowerCase() : m[1];
  }

  function cleanBorders(b) {
    if (!b || typeof b !== 'object' || Array.isArray(b)) return null;
    const out = {};
    let any = false;
    for (const side of BORDER_SIDES) {
      const line = borderLine(b[side]);
      if (line) { out[side] = line; any = true; }
    }
    const d = borderLine(b.d);
    if (d) {
      out.d = d;
      out.dir = b.dir === 'u' || b.dir === 'd' ? b.dir : 'ud';
      any = true;
    }
    return any ? out : null;
  }

  function cleanLink(v) {
    if (!v || typeof v !== 'object') return undefined;
    const out = {};
    if (isText(v.url) && v.url !== '') out.url = v.url;
    else if (isText(v.loc) && v.loc !== '') out.loc = v.loc;
    else return undefined;
    if (isText(v.tip) && v.tip !== '') out.tip = v.tip;
    return out;
  }

  function cleanNote(v) {
    if (!v || typeof v !== 'object' || !isText(v.text) || v.text.length < 1 || v.text.length > 32767) return undefined;
    const out = { text: v.text };
    if (isText(v.author) && v.author.length >= 1 && v.author.length <= 255) out.author = v.author;
    return out;
  }

  function cleanRuns(v) {
    if (!Array.isArray(v) || v.length < 1 || v.length > 200) return undefined;
    const out = [];
    let total = 0;
    for (const run of v) {
      if (!run || typeof run !== 'object' || !isText(run.t) || run.t === '') continue;
      const o = { t: run.t };
      for (const flag of ['b', 'i', 'u', 's']) if (run[flag] === true) o[flag] = true;
      const col = colour(run.color);
      if (col) o.color = col;
      if (isNum(run.size) && run.size > 0 && run.size <= 409) o.size = run.size;
      if (isText(run.font) && run.font.length >= 1 && run.font.length <= 64) o.font = run.font;
      if (run.script === 'super' || run.script === 'sub') o.script = run.script;
      total += run.t.length;
      out.push(o);
    }
    if (!out.length || total > 32767) return undefined;
    return out;
  }

  function cleanGradient(v) {
    if (!v || typeof v !== 'object') return undefined;
    if (v.kind !== 'linear' && v.kind !== 'path') return undefined;
    if (!Array.isArray(v.stops) || v.stops.length < 2 || v.stops.length > 16) return undefined;
    const stops = [];
    for (const s of v.stops) {
      if (!Array.isArray(s) || s.length !== 2 || !isNum(s[0]) || s[0] < 0 || s[0] > 1) return undefined;
      const col = colour(s[1]);
      if (!col) return undefined;
      stops.push([s[0], col]);
    }
    const base = colour(v.base);
    if (!base) return undefined;
    const out = { kind: v.kind };
    if (v.kind === 'linear') {
      if (!isNum(v.degree) || v.degree < 0 || v.degree > 360) return undefined;
      out.degree = v.degree;
    } else {
      if (!Array.isArray(v.box) || v.box.length !== 4 || !v.box.every((x) => isNum(x) && x >= 0 && x <= 1)) return undefined;
      out.box = v.box.slice();
    }
    out.stops = stops;
    out.base = base;
    return out;
  }

  function cleanArray(v) {
    if (!v || typeof v !== 'object' || !Array.isArray(v.ref) || v.ref.length !== 4) return undefined;
    const g = v.ref;
    if (!g.every((x) => Number.isInteger(x) && x >= 0 && x <= ROW_MAX)) return undefined;
    if (g[2] > COL_MAX || g[2] < g[0] || g[3] < g[1]) return undefined;
    if (!isText(v.f) || v.f.length < 1 || v.f.length > 8192) return undefined;
    const out = { ref: g.slice(), f: v.f };
    if (v.dyn === true) out.dyn = true;
    return out;
  }

  // What each key keeps; undefined drops the key.
  const asGiven = (v) => v;
  const onlyTrue = (v) => (v === true ? true : undefined);
  const textGiven = (v) => (isText(v) ? v : undefined);
  const CLEAN = {
    b: asGiven, i: asGiven, u: asGiven, s: asGiven,
    color: textGiven, fill: textGiven,
    align: oneOf(['left', 'center', 'right']),
    valign: oneOf(['top', 'middle', 'justify', 'distributed']),
    wrap: onlyTrue,
    borders: (v) => cleanBorders(v) || undefined,
    fmt: textGiven,
    dp: (v) => (isNum(v) ? v : undefined),
    font: textGiven,
    size: (v) => (isNum(v) || isText(v) ? v : undefined),
    datefmt: textGiven, cur: textGiven, acctfmt: textGiven,
    link: cleanLink,
    unlocked: asGiven, hideformula: asGiven,
    note: cleanNote,
    halign: oneOf(['fill', 'justify', 'distributed', 'centerContinuous']),
    indent: wholeIn(1, 250),
    shrink: onlyTrue,
    rot: (v) => (Number.isInteger(v) && ((v >= 1 && v <= 180) || v === 255) ? v : undefined),
    rtl: (v) => (v === 1 || v === 2 ? v : undefined),
    script: oneOf(['super', 'sub']),
    pattern: oneOf(PATTERNS),
    fillbg: (v) => (isText(v) && HEX.test(v) ? v : undefined),
    nf: textUpTo(1, 255),
    qp: onlyTrue,
    cs: (v) => (isText(v) && v.length >= 1 && v.length <= 255 && !CONTROL.test(v) ? v : undefined),
    pl: onlyTrue,
    arr: cleanArray,
    rich: cleanRuns,
    grad: cleanGradient,
  };
  const PLAIN_COMPANIONS = { pl: 1, note: 1, rich: 1, arr: 1 };

  function cleanStyle(style) {
    if (!style || typeof style !== 'object' || Array.isArray(style)) return null;
    const out = {};
    let any = false, look = false;
    for (const k of STYLE_KEYS) {
      const v = style[k];
      if (v === undefined || v === null || v === false || v === '') continue;
      const kept = CLEAN[k](v);
      if (kept === undefined) continue;
      out[k] = kept;
      any = true;
      if (!PLAIN_COMPANIONS[k]) look = true;
    }
    if (out.pl && look) delete out.pl;
    return any && Object.keys(out).length ? out : null;
  }

  // The looks of a store's cells by place, read and written by column and
  // row without a key text: an array per row, indexed by column. It also
  // answers as a map from "c:r" keys, for the code that walks the looks that
  // way (which may hand back a plain map in its place; from() takes one).
  class LookTable extends Map {
    constructor() {
      super();
      this.rows = [];
      this.counts = [];
      this.n = 0;
    }

    static from(map) {
      if (map instanceof LookTable) return map;
      const t = new LookTable();
      if (map) for (const [k, v] of map) t.set(k, v);
      return t;
    }

    at(c, r) {
      const row = this.rows[r];
      return row === undefined ? undefined : row[c];
    }

    // True when the place held no look before.
    put(c, r, look) {
      let row = this.rows[r];
      if (row === undefined) { row = this.rows[r] = []; this.counts[r] = 0; }
      const had = row[c] !== undefined;
      row[c] = look;
      if (had) return false;
      this.counts[r]++;
      this.n++;
      return true;
    }

    drop(c, r) {
      const row = this.rows[r];
      if (row === undefined || row[c] === undefined) return false;
      this.n--;
      if (--this.counts[r] === 0) { this.rows[r] = undefined; this.counts[r] = undefined; } else row[c] = undefined;
      return true;
    }

    // visit(c, r, look) for every place, row by row, each row left to right.
    each(visit) {
      if (!this.n) return;
      const rows = this.rows;
      const walk = (r) => {
        const row = rows[r];
        if (row === undefined) return;
        // a row with a few far columns is read through its indices
        if (row.length > 4 * this.counts[r] + 16) {
          for (const s of Object.keys(row)) { const v = row[s]; if (v !== undefined) visit(+s, r, v); }
        } else {
          for (let c = 0; c < row.length; c++) { const v = row[c]; if (v !== undefined) visit(c, r, v); }
        }
      };
      if (rows.length > 4 * this.n + 16) for (const s of Object.keys(rows)) walk(+s);
      else for (let r = 0; r < rows.length; r++) walk(r);
    }

    get size() { return this.n; }
    clear() { this.blocks = []; this.n = 0; }

    get(k) { const p = place(k); return p ? this.at(p.c, p.r) : undefined; }
    has(k) { return this.get(k) !== undefined; }
    set(k, v) { const p = place(k); if (p) this.put(p.c, p.r, v); return this; }
    delete(k) { const p = place(k); return p ? this.drop(p.c, p.r) : false; }

    * entries() {
      const out = [];
      this.each((c, r, v) => { out.push([c + ':' + r, v]); });
      yield* out;
    }

    * keys() { for (const e of this.entries()) yield e[0]; }
    * values() { for (const e of this.entries()) yield e[1]; }
    [Symbol.iterator]() { return this.entries(); }
    forEach(fn, self) { for (const [k, v] of this.entries()) fn.call(self, v, k, this); }
  }

  // "c:r" read as a place on the sheet, else null.
  function place(k) {
    if (typeof k !== 'string') return null;
    const at = k.indexOf(':');
    if (at <= 0) return null;
    const c = +k.slice(0, at), r = +k.slice(at + 1);
    if (!Number.isInteger(c) || !Number.isInteger(r) || c < 0 || r < 0 || c > COL_MAX || r > ROW_MAX) return null;
    return { c: c, r: r };
  }

  const SheetCellStyles = {
    cleanStyle: cleanStyle,
    LookTable: LookTable,
    cleanBorders: cleanBorders,
    STYLE_KEYS: STYLE_KEYS,
    BORDER_STYLES: BORDER_STYLES,
    BORDER_LINES: BORDER_LINES,
    BORDER_SIDES: BORDER_SIDES,
  };

  root.SheetCellStyles = SheetCellStyles;
  if (typeof module === 'object' && module.exports) module.exports = SheetCellStyles;
})(typeof globalThis !== 'undefined' ? globalThis : this);
