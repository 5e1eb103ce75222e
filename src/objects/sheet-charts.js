'use strict';
// The spreadsheet's chart model: a chart is an object over the cells whose
// series are references to ranges. Parses and writes those references, moves
// them when rows, columns or sheets change, reads the numbers a chart draws,
// makes a chart from a block of cells, keeps the index of which charts read
// which cells, and draws through the suite's renderer on screen or as SVG
// markup. References stay plain text so they read naturally in the saved file
// and move by the formula rewriter's rules. Pure apart from drawing.
// Reads the globals SheetFormula, SheetGraph, SheetValues, Charts.
(function (root) {
  const TYPES = Object.freeze(['column', 'bar', 'line', 'area', 'pie', 'donut', 'scatter']);
  const TYPE_LABELS = { column: 'Column', bar: 'Bar', line: 'Line', area: 'Area', pie: 'Pie', donut: 'Donut', scatter: 'Scatter' };
  const PALETTE = 8;
  const PRINT_PALETTE = Object.freeze(['#2a78d6', '#eb6834', '#1baf7a', '#eda100', '#e87ba4', '#008300', '#6250d6', '#e34948']);
  const SCREEN_INK = Object.freeze({ text: 'var(--qo-ui-text)', muted: 'var(--qo-ui-text-muted)', border: 'var(--qo-ui-border)' });
  const PRINT_INK = Object.freeze({ text: '#1f2430', muted: '#5b6275', border: '#d8dde6' });
  // A series reads at most a whole column: a chart over a whole sheet would
  // otherwise read seventeen billion cells at open.
  const MAX_POINTS = 1048576;
  const BODY_CLASS = 'sheet-object-body is-chart';

  const list = (v) => (Array.isArray(v) ? v : []);
  const isText = (v) => typeof v === 'string';
  const finite = (v) => typeof v === 'number' && isFinite(v);
  const F = () => root.SheetFormula;

  // ---- References ----

  // "Sheet!A1" or "'My sheet'!B2:A9" as {sheet, c1, r1, c2, r2}, corners ordered.
  function parseRef(text) {
    if (!isText(text) || text.indexOf('!') < 0) return null;
    let toks;
    try { toks = F().tokenize(text.trim()); } catch (_) { return null; }
    if (toks.length < 3 || toks[0].t !== 'sheet' || toks[1].t !== 'ref') return null;
    const a = F().parseA1(toks[1].v);
    let b = a;
    if (toks[2].t === ':') {
      if (toks.length !== 5 || toks[3].t !== 'ref' || toks[4].t !== 'end') return null;
      b = F().parseA1(toks[3].v);
    } else if (toks.length !== 3 || toks[2].t !== 'end') return null;
    if (!a || !b) return null;
    return { sheet: toks[0].v, c1: Math.min(a.col, b.col), r1: Math.min(a.row, b.row), c2: Math.max(a.col, b.col), r2: Math.max(a.row, b.row) };
  }

  function formatRef(sheet, c1, r1, c2, r2) {
    const f = F();
    const one = f.a1(c1, r1);
    return f.quoteSheet(String(sheet)) + '!' + (c1 === c2 && r1 === r2 ? one : one + ':' + f.a1(c2, r2));
  }

  const copyOf = (v) => JSON.parse(JSON.stringify(v));
  const isRefText = (v) => isText(v) && v.indexOf('!') >= 0;

  function mapRefs(chart, fn) {
    const out = copyOf(chart);
    if (isRefText(out.range)) out.range = fn(out.range);
    for (const s of list(out.series)) {
      if (!s || typeof s !== 'object') continue;
      for (const k of ['name', 'values', 'categories']) if (isRefText(s[k])) s[k] = fn(s[k]);
    }
    return out;
  }

  // The chart itself when fn changes none of its references, else a changed copy.
  function remap(chart, fn) {
    if (!chart || chart.kind !== 'chart') return chart;
    let changed = false;
    const out = mapRefs(chart, (t) => {
      const u = fn(t);
      if (u !== t) changed = true;
      return u;
    });
    return changed ? out : chart;
  }

  const throughFormula = (text, rewrite) => {
    const out = rewrite('=' + text);
    return isText(out) && out[0] === '=' ? out.slice(1) : text;
  };

  function restructure(chart, sheetName, axis, at, count) {
    const want = String(sheetName).toLowerCase();
    const affects = (name) => name != null && String(name).toLowerCase() === want;
    return remap(chart, (t) => throughFormula(t, (src) => F().restructure(src, axis, at, count, affects)));
  }

  function rename(chart, from, to) {
    return remap(chart, (t) => throughFormula(t, (src) => F().renameSheet(src, from, to)));
  }

  // A new list when some chart changed, else the very same list.
  function mapAll(objects, fn) {
    const all = list(objects);
    let changed = false;
    const out = all.map((o) => {
      const next = o && o.kind === 'chart' ? fn(o) : o;
      if (next !== o) changed = true;
      return next;
    });
    return changed ? out : objects;
  }

  function restructureAll(objects, sheetName, axis, at, count) {
    return mapAll(objects, (o) => restructure(o, sheetName, axis, at, count));
  }

  function renameAll(objects, from, to) {
    return mapAll(objects, (o) => rename(o, from, to));
  }

  // The rectangles the series read, on sheets idOf can name.
  function rangesOf(chart, idOf) {
    const out = [];
    for (const s of list(chart && chart.series)) {
      if (!s) continue;
      for (const k of ['values', 'categories', 'name']) {
        const g = parseRef(s[k]);
        if (!g) continue;
        const id = idOf(g.sheet);
        if (id == null) continue;
        out.push({ sheet: id, c1: g.c1, r1: g.r1, c2: g.c2, r2: g.r2 });
      }
    }
    return out;
  }

  // ---- Data ----

  function numberOf(v) {
    if (finite(v)) return v;
    return v && typeof v === 'object' && v.type === 'number' && finite(v.n) ? v.n : null;
  }

  function shownText(v) {
    if (v == null) return '';
    const V = root.SheetValues;
    if (V && typeof V.format === 'function') return V.format(v);
    if (typeof v !== 'object') return String(v);
    return v.type === 'string' ? v.s : v.type === 'number' ? String(v.n) : v.type === 'boolean' ? (v.b ? 'TRUE' : 'FALSE') : v.code || '';
  }

  // The cells of a reference in reading order, at most MAX_POINTS of them,
  // each through `each`. Cells past the sheet's used extent are blanks
  // without a read; a sheet the reader does not know gives nothing.
  function cellsOf(text, read, each) {
    const g = parseRef(text);
    if (!g) return false;
    let cols = Infinity, rows = Infinity;
    if (typeof read.used === 'function') {
      const u = read.used(g.sheet);
      if (!u) return false;
      cols = u.cols; rows = u.rows;
    }
    let left = MAX_POINTS;
    for (let r = g.r1; r <= g.r2 && left > 0; r++) {
      for (let c = g.c1; c <= g.c2 && left > 0; c++, left--) each(c < cols && r < rows ? read(g.sheet, c, r) : null);
    }
    return true;
  }

  function resolve(chart, read) {
    const type = chart && chart.type;
    const out = { labels: [], series: [], x: undefined, gaps: 0 };
    let labels = null, chartX = null, longest = 0;
    list(chart && chart.series).forEach((s, i) => {
      s = s && typeof s === 'object' ? s : {};
      const values = [];
      cellsOf(s.values, read, (v) => {
        const n = numberOf(v);
        if (n === null) out.gaps++;
        values.push(n);
      });
      let name = '';
      const nameRef = parseRef(s.name);
      if (nameRef) {
        const u = typeof read.used === 'function' ? read.used(nameRef.sheet) : null;
        const known = typeof read.used !== 'function' || (u && nameRef.c1 < u.cols && nameRef.r1 < u.rows);
        name = known ? shownText(read(nameRef.sheet, nameRef.c1, nameRef.r1)) : '';
      } else if (isText(s.name)) name = s.name;
      if (!name) name = 'Series ' + (i + 1);
      const rec = { name: name, values: values };
      if (s.axis === 'secondary') rec.axis = 'secondary';
      if (TYPES.indexOf(s.type) >= 0 && s.type !== type) rec.kind = s.type;
      if (s.categories) {
        const shown = [], nums = [];
        const any = cellsOf(s.categories, read, (v) => { shown.push(shownText(v)); nums.push(numberOf(v)); });
        if (any) {
          if (type === 'scatter' || s.type === 'scatter') rec.x = nums;
          if (!labels) { labels = shown; if (type === 'scatter') chartX = nums; }
        }
      }
      longest = Math.max(longest, values.length);
      out.series.push(rec);
    });
    const ls = labels || [];
    for (let i = ls.length; i < longest; i++) ls.push(String(i + 1));
    out.labels = ls;
    if (chartX) out.x = chartX;
    return out;
  }

  // ---- Making a chart from a block ----

  const blockOf = (ref) => (isText(ref) ? parseRef(ref) : ref && typeof ref === 'object' && isText(ref.sheet) ? ref : null);
  const isWord = (v) => !!v && (v.type === 'string' || v.type === 'boolean');
  const isDate = (v) => !!v && v.type === 'number' && !!v.format && (v.format.kind === 'date' || v.format.kind === 'datetime');

  function seriesFrom(ref, read, seriesIn, type) {
    const g = blockOf(ref);
    if (!g) return { series: [], seriesIn: seriesIn === 'rows' ? 'rows' : 'columns', dates: false };
    const inRows = seriesIn === 'rows' || seriesIn === 'columns' ? seriesIn === 'rows' : g.c2 - g.c1 > g.r2 - g.r1;
    const lines = inRows ? g.r2 - g.r1 + 1 : g.c2 - g.c1 + 1;
    const items = inRows ? g.c2 - g.c1 + 1 : g.r2 - g.r1 + 1;
    const at = (line, item) => (inRows ? [g.c1 + item, g.r1 + line] : [g.c1 + line, g.r1 + item]);
    const get = (line, item) => { const p = at(line, item); return read(g.sheet, p[0], p[1]); };
    const ref1 = (line, from, to) => { const a = at(line, from), b = at(line, to); return formatRef(g.sheet, a[0], a[1], b[0], b[1]); };
    const lineHas = (line, from, test) => { for (let k = from; k < items; k++) if (test(get(line, k))) return true; return false; };
    const isNum = (v) => numberOf(v) !== null;

    let named = false;
    if (items > 1) for (let l = 0; l < lines && !named; l++) named = isWord(get(l, 0)) && lineHas(l, 1, isNum);
    const first = named ? 1 : 0;
    let cats = false, dates = false;
    if (lines > 1 && first < items) {
      dates = lineHas(0, first, isDate);
      cats = dates || lineHas(0, first, isWord) || (type === 'scatter' && lineHas(0, first, isNum));
    }
    const series = [];
    if (first < items) {
      for (let l = cats ? 1 : 0; l < lines; l++) {
        // A line without a number is no series.
        if (!lineHas(l, first, isNum)) continue;
        const p = at(l, 0);
        series.push({
          name: named ? formatRef(g.sheet, p[0], p[1], p[0], p[1]) : 'Series ' + (series.length + 1),
          values: ref1(l, first, items - 1),
          categories: cats ? ref1(0, first, items - 1) : null,
          colour: null,
        });
      }
    }
    return { series: series, seriesIn: inRows ? 'rows' : 'columns', dates: dates };
  }

  function guessType(built, read) {
    if (built && built.dates) return 'line';
    const series = list(built && built.series);
    if (series.length === 1) {
      const nums = [];
      cellsOf(series[0].values, read, (v) => { const n = numberOf(v); if (n !== null) nums.push(n); });
      const total = nums.reduce((a, b) => a + b, 0);
      if (nums.length >= 2 && nums.length <= 8 && nums.every((n) => n >= 0) && (Math.abs(total - 100) <= 0.5 || Math.abs(total - 1) <= 0.005)) return 'pie';
    }
    return 'column';
  }

  function fromRange(ref, read, options) {
    const o = options || {};
    const g = blockOf(ref);
    const given = TYPES.indexOf(o.type) >= 0 ? o.type : null;
    const built = seriesFrom(g, read, o.seriesIn, given);
    const type = given || guessType(built, read);
    const chart = {
      kind: 'chart',
      anchor: o.anchor,
      type: type,
      stacked: null,
      title: isText(o.title) ? o.title : '',
      range: g ? formatRef(g.sheet, g.c1, g.r1, g.c2, g.r2) : null,
      seriesIn: built.seriesIn,
      series: built.series,
      legend: built.series.length > 1 || type === 'pie' || type === 'donut' ? 'right' : 'none',
      axes: { x: { title: '', min: null, max: null }, y: { title: '', min: null, max: null, grid: true } },
    };
    if (chart.anchor === undefined) delete chart.anchor;
    return chart;
  }

  function rebuild(chart, read, change) {
    const c = change || {};
    const range = c.range != null ? c.range : chart.range;
    const g = blockOf(range);
    if (!g) return chart;
    const seriesIn = c.seriesIn || chart.seriesIn;
    const built = seriesFrom(g, read, seriesIn, chart.type);
    const old = list(chart.series);
    const out = copyOf(chart);
    out.range = formatRef(g.sheet, g.c1, g.r1, g.c2, g.r2);
    out.seriesIn = built.seriesIn;
    out.series = built.series.map((s, i) => Object.assign(s, { colour: old[i] && old[i].colour ? old[i].colour : null }));
    return out;
  }

  // ---- Drawing ----

  function themeFor(chart, standalone) {
    const round = chart && (chart.type === 'pie' || chart.type === 'donut');
    const series = list(chart && chart.series);
    const colours = [];
    for (let i = 0; i < PALETTE; i++) {
      const own = !round && series[i] && isText(series[i].colour) && series[i].colour ? series[i].colour : null;
      colours.push(own || (standalone ? PRINT_PALETTE[i] : 'var(--qo-chart-' + (i + 1) + ')'));
    }
    const ink = standalone ? PRINT_INK : SCREEN_INK;
    return { series: colours, text: ink.text, muted: ink.muted, border: ink.border };
  }

  function describe(chart, data) {
    const label = TYPE_LABELS[chart && chart.type] || 'Column';
    const title = chart && isText(chart.title) ? chart.title.trim() : '';
    const named = list(data && data.series);
    const parts = list(chart && chart.series).map((s, i) => {
      s = s || {};
      const name = named[i] ? named[i].name : 'Series ' + (i + 1);
      return name + (s.axis === 'secondary' ? ' (right axis)' : '') + ' from ' + (isText(s.values) && s.values ? s.values : 'no range');
    });
    return label + ' chart' + (title ? ', ' + title : '') + ': ' + parts.join('; ');
  }

  function configFor(chart, data, standalone) {
    const c = chart || {};
    return {
      type: TYPES.indexOf(c.type) >= 0 ? c.type : 'column',
      title: isText(c.title) ? c.title : '',
      stacked: c.stacked || null,
      legend: c.legend || 'right',
      axes: c.axes || {},
      theme: themeFor(c, standalone),
      fontSize: 11,
      tooltips: true,
      label: describe(c, data),
    };
  }

  const drawn = typeof WeakMap === 'function' ? new WeakMap() : null;
  const drawData = (data) => ({ labels: data.labels, series: data.series, x: data.x });

  function sameList(a, b) {
    if (a === b) return true;
    if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }

  function sameData(a, b) {
    if (!sameList(a.labels, b.labels) || !sameList(a.x, b.x) || a.series.length !== b.series.length) return false;
    for (let i = 0; i < a.series.length; i++) {
      const p = a.series[i], q = b.series[i];
      if (p.name !== q.name || p.axis !== q.axis || p.kind !== q.kind || !sameList(p.values, q.values) || !sameList(p.x, q.x)) return false;
    }
    return true;
  }

  function draw(chart, body, read) {
    const R = root.Charts;
    if (!R || typeof R.render !== 'function' || !body) return false;
    const data = resolve(chart, read);
    const cfg = configFor(chart, data, false);
    // The class first: its border changes the size the stamp holds.
    if (body.className !== BODY_CLASS) body.className = BODY_CLASS;
    // The settings as text, the data compared value by value: text of a
    // hundred thousand points would cost more than comparing them.
    const stamp = { look: JSON.stringify(cfg) + '|' + body.clientWidth + 'x' + body.clientHeight, data: data };
    const last = drawn ? drawn.get(body) : null;
    if (last && last.look === stamp.look && sameData(last.data, data)) return false;
    if (drawn) drawn.set(body, stamp);
    R.render(body, drawData(data), cfg);
    return true;
  }

  function svgOf(chart, read, width, height) {
    const R = root.Charts;
    const doc = root.document;
    if (!R || typeof R.render !== 'function' || !doc || typeof root.XMLSerializer !== 'function') return '';
    const data = resolve(chart, read);
    const cfg = Object.assign(configFor(chart, data, true), { width: width, height: height });
    const host = doc.createElement('div');
    R.render(host, drawData(data), cfg);
    return host.firstChild ? new root.XMLSerializer().serializeToString(host.firstChild) : '';
  }

  // Sorted keys, empty fields left out: equal looks give equal texts.
  function canonical(v) {
    if (Array.isArray(v)) return '[' + v.map((x) => (x === undefined ? 'null' : canonical(x))).join(',') + ']';
    if (v && typeof v === 'object') {
      const keys = Object.keys(v).filter((k) => v[k] !== undefined && v[k] !== null && v[k] !== '').sort();
      return '{' + keys.map((k) => JSON.stringify(k) + ':' + canonical(v[k])).join(',') + '}';
    }
    return JSON.stringify(v);
  }

  function lookOf(chart) {
    const rest = Object.assign({}, chart);
    delete rest.id; delete rest.anchor; delete rest.kept;
    return canonical(rest);
  }

  // ---- The index of which charts read which cells ----

  class Index {
    constructor() {
      this.graph = new root.SheetGraph.Graph();
      this.filed = new Set();
    }

    set(sheetId, chart, ranges) {
      const key = 'chart:' + sheetId + ':' + (chart && chart.id);
      this.graph.setPrecedents(key, null, list(ranges), sheetId);
      this.filed.add(key);
      return key;
    }

    remove(key) {
      this.graph.clear(key);
      this.filed.delete(key);
    }

    clear() {
      for (const key of this.filed) this.graph.clear(key);
      this.filed.clear();
    }

    // Chart keys whose rectangles cover any of the "sheet:col:row" keys.
    affected(cellKeys) {
      const out = new Set();
      if (!this.filed.size) return out;
      for (const k of cellKeys || []) {
        const parts = String(k).split(':');
        if (parts.length !== 3) continue;
        const c = Number(parts[1]), r = Number(parts[2]);
        if (!Number.isInteger(c) || !Number.isInteger(r)) continue;
        const s = /^\d+$/.test(parts[0]) ? Number(parts[0]) : parts[0];
        this.graph.dependentsOf(s, c, r, out);
      }
      return out;
    }

    keys() {
      return Array.from(this.filed);
    }
  }

  const SheetCharts = {
    TYPES: TYPES,
    PALETTE: PALETTE,
    PRINT_PALETTE: PRINT_PALETTE,
    MAX_POINTS: MAX_POINTS,
    parseRef: parseRef,
    formatRef: formatRef,
    mapRefs: mapRefs,
    restructure: restructure,
    restructureAll: restructureAll,
    rename: rename,
    renameAll: renameAll,
    rangesOf: rangesOf,
    numberOf: numberOf,
    resolve: resolve,
    seriesFrom: seriesFrom,
    guessType: guessType,
    fromRange: fromRange,
    rebuild: rebuild,
    themeFor: themeFor,
    describe: describe,
    configFor: configFor,
    draw: draw,
    svgOf: svgOf,
    lookOf: lookOf,
    Index: Index,
  };

  root.SheetCharts = SheetCharts;
  if (typeof module === 'object' && module.exports) module.exports = SheetCharts;
})(typeof globalThis !== 'undefined' ? globalThis : this);
