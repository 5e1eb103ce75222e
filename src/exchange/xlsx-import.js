'use strict';
// The answer of the Excel import turned into what the open workbook adopts:
// one cell store per sheet with its layout and keep record, the charts and
// pictures over each sheet, the defined names, the functions the file uses
// that are not calculated here, and the list of what the file lost. Pure
// but for the answer's cell lists, emptied as their sheets are built; the
// store is made by the caller's function.
// Reads the globals SheetCells, SheetLooks, SheetValues, SheetXlsxRules, SheetFormula, SheetCharts.
(function (root) {
  const GRID_W = 104; // a column nobody resized, as the grid draws it
  const GRID_H = 24;
  const EXCEL_W = 64; // as Excel draws it, when the file gives no default
  const EXCEL_H = 20;
  const COL_MAX = 16383;
  const ROW_MAX = 1048575;
  const LEGENDS = { r: 'right', tr: 'right', l: 'left', t: 'top', b: 'bottom' };
  const MIXING = ['column', 'line', 'area', 'scatter'];
  const STACKABLE = ['column', 'bar', 'area'];
  const CHART_TYPES = ['column', 'bar', 'line', 'area', 'pie', 'donut', 'scatter'];
  const LOST_SERIES = 'chart series reading another workbook, a list of ranges or a whole column';
  const LOST_CHARTS = 'charts whose every series reads another workbook, a list of ranges or a whole column';
  const LOST_STACKING = 'the stacking of stacked line charts (drawn unstacked)';
  const LAMBDA_TEXT = /^\s*=?\s*(?:_xlfn\.)?LAMBDA\s*\(/i;
  // Calls the engine answers itself: SINGLE(x) is the file form of @x.
  const ENGINE_CALLS = new Set(['SINGLE']);

  const list = (v) => (Array.isArray(v) ? v : []);
  const isText = (v) => typeof v === 'string';
  const num = (v) => (typeof v === 'number' && isFinite(v) ? v : null);
  const isFormula = (s) => isText(s) && s[0] === '=';
  const hasKeys = (o) => !!o && typeof o === 'object' && Object.keys(o).length > 0;
  const nonEmpty = (v) => (Array.isArray(v) ? v.length > 0 : hasKeys(v));
  const rules = () => root.SheetXlsxRules;
  const values = () => root.SheetValues;

  const charts = () => root.SheetCharts;
  const parseRef = (text) => charts().parseRef(text);
  const formatRef = (sheet, c1, r1, c2, r2) => charts().formatRef(sheet, c1, r1, c2, r2);
  const lookOf = (chart) => charts().lookOf(chart);

  // ---- Names the file defines by a formula or a constant ----

  function escapeRe(s) { return s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'); }

  const bare = (text) => (isText(text) ? text.replace(/^=+/, '').trim() : '');

  // Whether a name's text holds a reference without "$" on both parts. Excel
  // moves such a reference with the cell that uses the name, which is not
  // done here, so the name is not calculated.
  function relative(text) {
    const F = root.SheetFormula;
    let toks;
    try { toks = F.tokenize(text); } catch (_) { return false; }
    for (const t of toks) {
      if (t.t === 'ref' && !/^\$[A-Za-z]+\$[0-9]+$/.test(t.v)) return true;
      if (t.t === 'band' && !(t.a.abs && t.b.abs)) return true;
    }
    return false;
  }

  // A name's text read as one rectangle on a named sheet ("Data!$A$1:$B$9",
  // "'Q1 Sales'!$C:$C"): {sheet, c1, r1, c2, r2}, else null.
  function sheetRange(text) {
    const F = root.SheetFormula;
    if (!F || !isText(text)) return null;
    let ast;
    try { ast = F.parse('=' + bare(text)); } catch (_) { return null; }
    if (!ast || !isText(ast.sheetName) || !ast.sheetName || relative(bare(text))) return null;
    if (ast.k === 'ref') return { sheet: ast.sheetName, c1: ast.col, r1: ast.row, c2: ast.col, r2: ast.row };
    if (ast.k === 'range') return { sheet: ast.sheetName, c1: ast.c1, r1: ast.r1, c2: ast.c2, r2: ast.r2 };
    return null;
  }

  // Whether the engine calculates a name kept as a formula: its text reads
  // and holds no reference to another workbook and none that moves.
  function evaluable(text) {
    const F = root.SheetFormula;
    if (!F || !isText(text) || text.indexOf('[') >= 0) return false;
    try { F.parse('=' + bare(text)); } catch (_) { return false; }
    return !relative(bare(text));
  }

  // The file's names kept as text: those that name cells on a sheet become
  // names for cells (`ranges`, by sheet name), the rest stay text for the
  // engine (`texts`); `pattern` finds the names a formula cannot be
  // calculated with, so its cell keeps Excel's value.
  function fileNames(calc, findSheet) {
    const lambdas = new Set();
    const ranges = [];
    const texts = [];
    const opaque = [];
    for (const n of list(calc && calc.xnames)) {
      if (!n || !isText(n.name) || !n.name) continue;
      if (isText(n.text) && LAMBDA_TEXT.test(n.text)) { lambdas.add(n.name.toUpperCase()); texts.push(n); continue; }
      const g = sheetRange(n.text);
      const target = g ? findSheet(g.sheet) : null;
      const scope = n.sheet == null ? null : findSheet(n.sheet);
      if (target && (n.sheet == null || scope)) {
        ranges.push({ name: n.name, scope: scope, target: target, rect: { c1: g.c1, r1: g.r1, c2: g.c2, r2: g.r2 } });
        continue;
      }
      texts.push(n);
      if (!evaluable(n.text)) opaque.push(n.name);
    }
    const pattern = opaque.length
      ? new RegExp('(?:^|[^A-Za-z0-9_.\\\\])(?:' + opaque.map(escapeRe).join('|') + ')(?![A-Za-z0-9_.(!])', 'i')
      : null;
    return { lambdas: lambdas, pattern: pattern, ranges: ranges, texts: texts };
  }

  const rangeOf = (ref) => {
    const g = ref && ref.range;
    return Array.isArray(g) && g.length === 4 && g.every((x) => Number.isInteger(x) && x >= 0) ? g : null;
  };

  function layoutOf(s) {
    const pixels = (map) => {
      const out = {};
      if (map && typeof map === 'object') {
        for (const k of Object.keys(map)) {
          const i = Number(k), v = num(map[k]);
          if (Number.isInteger(i) && i >= 0 && v !== null) out[String(i)] = v;
        }
      }
      return out;
    };
    const layout = { cols: pixels(s.widths), rows: pixels(s.heights) };
    const f = s.frozen;
    const rows = f && Number.isInteger(f.rows) && f.rows > 0 ? f.rows : 0;
    const cols = f && Number.isInteger(f.cols) && f.cols > 0 ? f.cols : 0;
    if (rows || cols) layout.frozen = { rows: rows, cols: cols };
    return layout;
  }

  // Places without a kind of look ("0.00" in the file) come as `dp` alone,
  // which the page shows as General: they are kept as the code that shows
  // them, and leave as the same code.
  function placesLook(look) {
    if (!look || typeof look !== 'object' || typeof look.dp !== 'number' || look.fmt || look.nf != null) return look;
    const n = Math.max(0, Math.min(30, Math.floor(look.dp)));
    const out = Object.assign({}, look, { nf: n ? '0.' + '0'.repeat(n) : '0' });
    delete out.dp;
    return out;
  }
  const placesRuns = (runs) => list(runs).map((run) => (Array.isArray(run) && run.length > 2 ? run.slice(0, 2).concat([placesLook(run[2])], run.slice(3)) : run));

  function keepOf(s) {
    const L = root.SheetLooks;
    const clean = (runs, max) => (L && typeof L.clean === 'function' ? L.clean(list(runs), max) : list(runs));
    const colStyles = clean(placesRuns(s.col_styles), COL_MAX);
    const rowStyles = clean(placesRuns(s.row_styles), ROW_MAX);
    const some = nonEmpty(s.merges) || !!s.page || !!s.hidden || !!s.protect || nonEmpty(s.validations) ||
      !!s.autofilter || nonEmpty(s.conditional) || nonEmpty(s.tables) || colStyles.length > 0 || rowStyles.length > 0 ||
      hasKeys(s.settings) || s.tab_color != null || s.default_col_px != null || s.default_row_px != null ||
      nonEmpty(s.hidden_rows) || nonEmpty(s.hidden_cols) || nonEmpty(s.row_levels) || nonEmpty(s.col_levels);
    if (!some) return null;
    const keep = {
      merges: list(s.merges), page: s.page || null, hidden: !!s.hidden, protect: s.protect || null,
      validations: list(s.validations), autofilter: s.autofilter || null, conditional: list(s.conditional), tables: list(s.tables),
    };
    if (s.very_hidden) keep.veryHidden = true;
    if (hasKeys(s.settings)) keep.settings = s.settings;
    if (s.tab_color != null) keep.tabColor = s.tab_color;
    if (s.default_col_px != null) keep.defaultColPx = s.default_col_px;
    if (s.default_row_px != null) keep.defaultRowPx = s.default_row_px;
    if (nonEmpty(s.hidden_rows)) keep.hiddenRows = s.hidden_rows;
    if (nonEmpty(s.hidden_cols)) keep.hiddenCols = s.hidden_cols;
    if (nonEmpty(s.row_levels)) keep.rowLevels = s.row_levels;
    if (nonEmpty(s.col_levels)) keep.colLevels = s.col_levels;
    if (colStyles.length) keep.colStyles = colStyles;
    if (rowStyles.length) keep.rowStyles = rowStyles;
    return keep;
  }

  // ---- One sheet's cells ----

  // A sheet's cells as columns. The host sends them so: `runs` as triples
  // [row, first column, how many cells side by side], `src` per cell, `style`
  // per cell as a place in `styles` plus one (0 none; empty when no cell
  // has a style), a plain number's text in `src` as the number itself, with
  // `places` listing the decimals of each one that is not whole, in order, and the rarer members as lists of the cells that have
  // them (`value_at`/`value`, `flag_at`/`flag` with 1 pending, 2 array
  // anchor, 4 link, `array_at`/`array_ref`). A list of cell records, or
  // `rows` as pairs [row, how many cells] with `c` per cell (an older reply,
  // a test), is turned into the same columns.
  const FLAG_ARRAY = 2, FLAG_LINK = 4;
  function columnsOf(cells) {
    if (Array.isArray(cells)) {
      const n = cells.length;
      const out = { n: n, c: new Array(n), r: new Array(n), src: new Array(n), places: [], place: new Array(n), styles: [], value: new Array(n), flag: new Uint8Array(n), arrays: new Map() };
      for (let i = 0; i < n; i++) {
        const x = cells[i] && typeof cells[i] === 'object' ? cells[i] : {};
        out.c[i] = x.c; out.r[i] = x.r; out.src[i] = x.src; out.value[i] = x.value;
        if (x.style && typeof x.style === 'object') { out.styles.push(x.style); out.place[i] = out.styles.length; } else out.place[i] = 0;
        out.flag[i] = (x.array ? FLAG_ARRAY : 0) | (x.link ? FLAG_LINK : 0);
        if (x.array_ref) out.arrays.set(i, x.array_ref);
      }
      return out;
    }
    const cols = cells && typeof cells === 'object' ? cells : {};
    let c, r, n;
    if (Array.isArray(cols.runs)) {
      // [row, first column, count] side by side; a broken run places none
      const runs = cols.runs;
      n = list(cols.src).length;
      c = new Int32Array(n).fill(-1);
      r = new Int32Array(n).fill(-1);
      for (let k = 0, i = 0; k + 2 < runs.length && i < n; k += 3) {
        const row = runs[k], first = runs[k + 1], m = runs[k + 2];
        if (!Number.isInteger(m) || m < 0) continue;
        const ok = validAt(first, row) && validAt(first + m - 1, row);
        for (let j = 0; j < m && i < n; j++, i++) if (ok) { c[i] = first + j; r[i] = row; }
      }
    } else {
      c = list(cols.c);
      n = c.length;
      r = new Array(n).fill(-1);
      const runs = list(cols.rows);
      for (let k = 0, i = 0; k + 1 < runs.length && i < n; k += 2) {
        for (let m = runs[k + 1]; m > 0 && i < n; m--) r[i++] = runs[k];
      }
    }
    const place = list(cols.style);
    const value = new Array(n);
    const at = list(cols.value_at), vals = list(cols.value);
    for (let k = 0; k < at.length; k++) if (at[k] >= 0 && at[k] < n) value[at[k]] = vals[k];
    const flag = new Uint8Array(n);
    const fat = list(cols.flag_at), flags = list(cols.flag);
    for (let k = 0; k < fat.length; k++) if (fat[k] >= 0 && fat[k] < n) flag[fat[k]] = flags[k] | 0;
    const arrays = new Map();
    const aat = list(cols.array_at), refs = list(cols.array_ref);
    for (let k = 0; k < aat.length; k++) if (aat[k] >= 0 && aat[k] < n && refs[k]) arrays.set(aat[k], refs[k]);
    return { n: n, c: c, r: r, src: list(cols.src), places: list(cols.places), place: place.length === n ? place : null, styles: list(cols.styles), value: value, flag: flag, arrays: arrays };
  }

  // The text a plain number of the reply was typed as: a whole number as
  // it reads, any other with its listed decimals.
  const numberText = (v, p) => (!Number.isInteger(v) && Number.isInteger(p) && p > 0 && p <= 100 ? v.toFixed(p) : String(v));

  const validAt = (c, r) => Number.isInteger(c) && c >= 0 && c <= COL_MAX && Number.isInteger(r) && r >= 0 && r <= ROW_MAX;

  function buildCells(s, store, names, originOf, uncalc, sheetName) {
    const R = rules();
    const V = values();
    const X = columnsOf(s.cells);
    const n = X.n, cs = X.c, rs = X.r, srcs = X.src, arrays = X.arrays;
    const known = (name) => names.lambdas.has(name) || ENGINE_CALLS.has(name) || (originOf(name) === 'native' || originOf(name) === 'excel');
    // Dynamic arrays calculated here: their saved block is theirs to write.
    const spillers = new Set();
    const blocks = [];
    if (typeof originOf === 'function') {
      for (const [i, ref] of arrays) {
        const src = srcs[i];
        if (!validAt(cs[i], rs[i]) || !ref || ref.dynamic !== true || !isFormula(src)) continue;
        const g = rangeOf(ref);
        if (!g || (names.pattern && names.pattern.test(src)) || !R.callsIn(src).every(known)) continue;
        spillers.add(i);
        blocks.push(g, cs[i], rs[i]);
      }
    }
    const leftOut = (c, r) => {
      for (let j = 0; j < blocks.length; j += 3) {
        const g = blocks[j];
        if (c >= g[0] && c <= g[2] && r >= g[1] && r <= g[3] && !(c === blocks[j + 1] && r === blocks[j + 2])) return true;
      }
      return false;
    };
    // Each listed look is cleaned once and shared by the cells that have it
    // (a store that cannot share one gets each cell's look to clean).
    const looks = X.styles.map(placesLook);
    const shares = typeof store.putLook === 'function' && !!root.SheetCells;
    const cleaned = new Array(looks.length);
    const lookAt = (i) => {
      const k = X.place ? X.place[i] : 0;
      if (!(k > 0 && k <= looks.length)) return null;
      const look = looks[k - 1];
      if (!shares) return look && typeof look === 'object' ? look : null;
      if (cleaned[k - 1] === undefined) cleaned[k - 1] = look && typeof look === 'object' ? root.SheetCells.cleanStyle(look) : null;
      return cleaned[k - 1];
    };
    const written = [];
    const engine = store.engine;
    store.engine = null;
    // One growth of the cell table for the whole sheet, not one per doubling.
    if (typeof store.reserve === 'function') store.reserve(n);
    // The texts go in with one bulk write (a cell left out has none); a
    // plain number goes as itself, with its decimals beside it. Loaded, the
    // answer's own list is the texts, a cell left out made null in it;
    // else they are pushed one by one, so the list stays dense, which a
    // list made at its length is not.
    const load = typeof store.loadCells === 'function';
    const own = load && srcs.length === n;
    const texts = own ? srcs : [];
    const numbers = X.places;
    let dp = null, k = 0;
    let asRead = null;
    const bulk = load || typeof store.setCells === 'function';
    // Without looks or arrays the bulk write is all: the formulas are known here.
    const plain = bulk && !X.place && arrays.size === 0;
    for (let i = 0; i < n; i++) {
      const c = cs[i], r = rs[i];
      const given = srcs[i];
      if (typeof given === 'number') {
        const p = Number.isInteger(given) ? 0 : numbers[k++];
        if (!validAt(c, r) || (blocks.length && leftOut(c, r)) || !isFinite(given)) { if (own) texts[i] = null; else texts.push(null); continue; }
        if (load) {
          if (!own) texts.push(given);
          if (p) (dp || (dp = new Uint8Array(n)))[i] = p;
        } else texts.push(numberText(given, p));
        continue;
      }
      if (!validAt(c, r) || (blocks.length && leftOut(c, r))) { if (own) texts[i] = null; else texts.push(null); continue; }
      let src = isText(given) ? given : '';
      if (src[0] === '=') {
        const read = R.lookupDefaults(src, true);
        // The file's own text goes back out while the cell holds the same formula.
        if (read !== src) (asRead || (asRead = {}))[read] = src;
        src = read;
        srcs[i] = src;
      }
      if (!own) texts.push(src === '' ? null : src);
      else if (src === '' && given !== '') texts[i] = null;
      if (plain && src[0] === '=') written.push(i);
    }
    try {
      if (load) store.loadCells(cs, rs, texts, dp);
      else if (bulk) store.setCells(cs, rs, texts);
      for (let i = 0; i < (plain ? 0 : n); i++) {
        const c = cs[i], r = rs[i];
        if (texts[i] === null) {
          if (!validAt(c, r) || (blocks.length && leftOut(c, r))) continue;
        } else if (!bulk) store.set(c, r, texts[i]);
        const src = texts[i] === null || typeof texts[i] === 'number' ? '' : texts[i];
        const g = src[0] === '=' && arrays.size ? rangeOf(arrays.get(i)) : null;
        if (g) {
          const k = X.place ? X.place[i] : 0;
          const own = k > 0 && looks[k - 1] && typeof looks[k - 1] === 'object' ? looks[k - 1] : {};
          const style = Object.assign({}, own);
          style.arr = { ref: g.slice(), dyn: arrays.get(i).dynamic === true, f: src };
          store.setStyle(c, r, style);
        } else {
          const look = lookAt(i);
          if (look) { if (shares) store.putLook(c, r, look); else store.setStyle(c, r, look); }
        }
        if (src[0] === '=') written.push(i);
      }
    } finally {
      store.engine = engine;
    }
    // Pins go in after every cell: a pin made earlier is marked stale by the building.
    const later = typeof store.pinLater === 'function';
    for (let j = 0; j < written.length; j++) {
      const i = written[j];
      const c = cs[i], r = rs[i], src = srcs[i], f = X.flag[i];
      if (later) store.pinLater(c, r, src, V.fromTyped(X.value[i]), !arrays.has(i));
      else {
        store.pin(c, r, src, V.fromTyped(X.value[i]));
        if (!arrays.has(i)) store.markLegacy(c, r);
      }
      if (((f & FLAG_ARRAY) && !spillers.has(i)) || (f & FLAG_LINK) || (names.pattern && names.pattern.test(src))) store.pinForce(c, r);
      // Calls need an opening bracket; most formulas of a big sheet have none.
      if (typeof originOf !== 'function' || src.indexOf('(') < 0) continue;
      const seen = new Set();
      for (const name of R.callsIn(src)) {
        if (seen.has(name) || originOf(name) || names.lambdas.has(name) || ENGINE_CALLS.has(name)) continue;
        seen.add(name);
        let e = uncalc.get(name);
        if (!e) { e = { name: name, cells: 0, sheets: [] }; uncalc.set(name, e); }
        e.cells++;
        if (e.sheets.indexOf(sheetName) < 0) e.sheets.push(sheetName);
      }
    }
    return asRead;
  }

  // ---- Objects over a sheet ----

  function cornerOf(k, s, layout, defaults) {
    const at = (i) => num(list(k)[i]);
    const c = Math.max(0, Math.round(at(0) || 0));
    const r = Math.max(0, Math.round(at(1) || 0));
    const share = (d, excel, grid) => Math.round(Math.min(1, Math.max(0, (d || 0) / excel)) * grid);
    const excelW = num(s.widths && s.widths[c]) || num(s.default_col_px) || num(defaults && defaults.col_width_px) || EXCEL_W;
    const excelH = num(s.heights && s.heights[r]) || num(s.default_row_px) || num(defaults && defaults.row_height_px) || EXCEL_H;
    const gridW = num(layout.cols[String(c)]) || GRID_W;
    const gridH = num(layout.rows[String(r)]) || GRID_H;
    return [c, r, share(at(2), excelW, gridW), share(at(3), excelH, gridH)];
  }

  function chartOf(ch, n, place, findSheet, tally, sheetName) {
    const type = CHART_TYPES.indexOf(ch.type) >= 0 ? ch.type : 'column';
    const ref = (text) => {
      const g = parseRef(text);
      const name = g ? findSheet(g.sheet) : null;
      return name ? formatRef(name, g.c1, g.r1, g.c2, g.r2) : null;
    };
    const mixes = MIXING.indexOf(type) >= 0;
    const series = [];
    let dropped = 0;
    let secondary = false;
    for (const sr of list(ch.series)) {
      const values = sr ? ref(sr.val_ref) : null;
      if (!values) { dropped++; continue; }
      const nameRef = sr.name_ref ? ref(sr.name_ref) : null;
      const out = { name: nameRef || (isText(sr.name) ? sr.name : ''), values: values, categories: sr.cat_ref ? ref(sr.cat_ref) : null, colour: sr.colour || null };
      if (mixes && sr.kind !== type && MIXING.indexOf(sr.kind) >= 0) out.type = sr.kind;
      if (sr.secondary) { out.axis = 'secondary'; secondary = true; }
      series.push(out);
    }
    if (!series.length) { tally('charts', sheetName); return null; }
    if (dropped) tally('series', sheetName, dropped);
    let stacked = isText(ch.stacked) ? ch.stacked : null;
    if (stacked && STACKABLE.indexOf(type) < 0) {
      if (type === 'line') tally('stacking', sheetName);
      stacked = null;
    }
    const all = list(ch.series);
    const title = isText(ch.title) && ch.title ? ch.title
      : !ch.title_deleted && all.length === 1 ? (all[0] && isText(all[0].name) ? all[0].name : '') : '';
    const first = parseRef(series[0].values);
    const bar = type === 'bar';
    const str = (v) => (isText(v) ? v : '');
    const chart = {
      id: 'o' + n, kind: 'chart', anchor: place, type: type, stacked: stacked, title: title, range: null,
      seriesIn: first && first.c1 === first.c2 ? 'columns' : 'rows', series: series,
      legend: ch.legend == null ? 'none' : LEGENDS[ch.legend] || 'right',
      axes: {
        x: { title: str(bar ? ch.y_title : ch.x_title), min: type === 'scatter' ? num(ch.x_min) : null, max: type === 'scatter' ? num(ch.x_max) : null },
        y: { title: str(bar ? ch.x_title : ch.y_title), min: num(ch.y_min), max: num(ch.y_max), grid: ch.y_grid !== false },
      },
    };
    if (secondary) chart.axes.y2 = { title: str(ch.y2_title), min: num(ch.y2_min), max: num(ch.y2_max) };
    if (ch.kept != null && !dropped && !ch.kept_refused) chart.kept = { id: ch.kept, look: lookOf(chart) };
    else if (ch.kept != null || ch.kept_refused) chart.kept = { id: null };
    return chart;
  }

  // ---- The whole reply ----

  // Timings of the build, read by the open benchmark.
  const clock = () => (root.performance ? root.performance.now() : Date.now());
  function measure(name, start) {
    const P = root.performance;
    if (P && typeof P.measure === 'function') {
      try { P.measure('qiro:' + name, { start: start, end: clock() }); } catch (_) { /* no user timing */ }
    }
  }

  function build(payload, makeStore, originOf) {
    const started = clock();
    const p = payload && typeof payload === 'object' ? payload : {};
    const fn = typeof originOf === 'function' ? originOf : null;
    const uncalc = new Map();
    const sheets = [];
    const byName = new Map();
    const input = list(p.sheets);
    const sheetNames = input.map((s, i) => (s && isText(s.name) && s.name ? s.name : 'Sheet' + (i + 1)));
    const names = fileNames(p.calc, (want) => {
      if (!isText(want)) return null;
      if (sheetNames.indexOf(want) >= 0) return want;
      const low = want.toLowerCase();
      return sheetNames.find((n) => n.toLowerCase() === low) || null;
    });
    input.forEach((s, i) => {
      s = s && typeof s === 'object' ? s : {};
      const id = i + 1;
      const name = isText(s.name) && s.name ? s.name : 'Sheet' + id;
      const store = makeStore();
      const asRead = buildCells(s, store, names, fn, uncalc, name);
      // The answer's cells are let go once built: a million of them would
      // otherwise live on through the workbook's first calculation.
      if (s.cells && typeof s.cells === 'object') s.cells = [];
      const sheet = { id: id, name: name, cells: store, layout: layoutOf(s), keep: keepOf(s) };
      if (asRead) sheet.keep = Object.assign(sheet.keep || { merges: [], page: null }, { fileTexts: asRead });
      sheets.push(sheet);
      if (!byName.has(name)) byName.set(name, { sheet: sheet, raw: s });
    });

    const findSheet = (want) => {
      if (!isText(want)) return null;
      if (byName.has(want)) return want;
      const low = want.toLowerCase();
      for (const n of byName.keys()) if (n.toLowerCase() === low) return n;
      return null;
    };
    const counts = { series: [0, []], charts: [0, []], stacking: [0, []] };
    const tally = (what, sheetName, n) => {
      const t = counts[what];
      t[0] += n || 1;
      if (t[1].indexOf(sheetName) < 0) t[1].push(sheetName);
    };
    const Images = root.SheetImages;
    sheets.forEach((sheet, i) => {
      const s = input[i] && typeof input[i] === 'object' ? input[i] : {};
      const place = (o) => ({ from: cornerOf(o.from, s, sheet.layout, p.defaults), to: cornerOf(o.to, s, sheet.layout, p.defaults) });
      const objects = [];
      let n = 0;
      for (const ch of list(s.charts_in)) {
        if (!ch || typeof ch !== 'object') continue;
        const chart = chartOf(ch, n + 1, place(ch), findSheet, tally, sheet.name);
        if (chart) { objects.push(chart); n++; }
      }
      let k = 0;
      for (const pic of list(s.pictures_in)) {
        if (!pic || !isText(pic.data) || !pic.data || !isText(pic.mime)) continue;
        if (!Images || typeof Images.put !== 'function') continue;
        const key = Images.put(pic.mime, pic.data);
        if (!key) continue;
        const nm = isText(pic.name) ? pic.name : '';
        objects.push({
          id: 'p' + ++k, kind: 'picture', anchor: place(pic), name: nm,
          title: isText(pic.descr) && pic.descr ? pic.descr : nm || 'Picture', image: key,
        });
      }
      if (objects.length) sheet.objects = objects;
    });

    const bookNames = names.ranges.slice();
    for (const nm of list(p.names)) {
      if (!nm || !isText(nm.name) || !nm.name) continue;
      const rect = { c1: nm.c1, r1: nm.r1, c2: nm.c2, r2: nm.r2 };
      if (nm.sheet == null) { bookNames.push({ name: nm.name, rect: rect }); continue; }
      const hit = byName.get(nm.sheet);
      const store = hit && hit.sheet.cells;
      if (store && store.engine && typeof store.engine.defineName === 'function') store.engine.defineName(store.sheet, nm.name, rect);
    }

    const lost = list(p.lost).filter((x) => x && typeof x === 'object').map((x) => ({
      what: x.what, count: x.count, detail: isText(x.detail) ? x.detail : '', kept: !!x.kept,
    }));
    for (const [what, text] of [['series', LOST_SERIES], ['charts', LOST_CHARTS], ['stacking', LOST_STACKING]]) {
      const t = counts[what];
      if (t[0] > 0) lost.push({ what: text, count: t[0], detail: 'in ' + t[1].join(', '), kept: false });
    }

    measure('import-build', started);
    const uncalculated = [...uncalc.values()].sort((a, b) => b.cells - a.cells || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    const text = (v) => (isText(v) ? v : '');
    return {
      sheets: sheets,
      names: bookNames,
      uncalculated: uncalculated,
      title: text(p.title),
      author: text(p.author),
      created: text(p.created),
      calc: calcOf(p.calc, names),
      defaults: p.defaults && typeof p.defaults === 'object' ? p.defaults : null,
      lost: lost,
    };
  }

  // The calculation record with the names that became names for cells taken
  // out of its texts: the engine holds them now and saving writes them back.
  function calcOf(calc, names) {
    if (!calc || typeof calc !== 'object') return null;
    if (!names.ranges.length) return calc;
    return Object.assign({}, calc, { xnames: names.texts });
  }

  // ---- Sentences ----

  function itemText(item) {
    let s = String(item.what == null ? '' : item.what);
    if (item.count > 1) s += ' (' + item.count + ')';
    const d = isText(item.detail) ? item.detail : '';
    if (d) s += (d.indexOf('in ') === 0 ? ' ' : ', ') + d;
    return s;
  }

  function lostSentences(items) {
    return list(items).filter(Boolean).map((item) =>
      (item.kept ? 'Kept in the file, not applied here: ' : 'Not kept: ') + itemText(item) + '.');
  }

  function uncalculatedSentence(entries) {
    const all = list(entries).filter(Boolean);
    if (!all.length) return '';
    const total = all.reduce((n, e) => n + (e.cells || 0), 0);
    let body = all.slice(0, 8).map((e) => e.name + ' (' + e.cells + (list(e.sheets).length ? ', ' + e.sheets.join(', ') : '') + ')').join('; ');
    if (all.length > 8) body += ', and ' + (all.length - 8) + ' more';
    return 'QiroSheet does not calculate these functions yet, so ' + total + (total === 1 ? ' cell keeps' : ' cells keep') +
      ' the value Excel saved: ' + body + '.';
  }

  const SheetXlsxImport = {
    build: build,
    lostSentences: lostSentences,
    uncalculatedSentence: uncalculatedSentence,
  };

  root.SheetXlsxImport = SheetXlsxImport;
  if (typeof module === 'object' && module.exports) module.exports = SheetXlsxImport;
})(typeof globalThis !== 'undefined' ? globalThis : this);
