'use strict';
// The workbook file (wbkq) as the page builds and reads it: the manifest,
// data/cells.json (the data, one record to a line), data/charts.json, a
// standalone HTML preview per sheet, and the kept parts of an Excel package
// under xlsx/.
// Host calls go through SheetBridge; SheetIO hands its calls on for the
// modules that reach the host through it.
// Reads the globals SheetBridge, SheetKeepJson, SheetLooks, SheetMerges, SheetNumFmt,
// SheetFormula.
(function (root) {
  if (!root.SheetBridge && typeof require === 'function') require('./host-bridge.js');
  const Bridge = root.SheetBridge;
  const invoke = Bridge.invoke;
  const MIME = 'application/vnd.qirooffice.sheet';
  const FORMAT = 'qirooffice/sheet';
  const CELLS = 'data/cells.json';
  const CHARTS = 'data/charts.json';
  const XLSX_INDEX = 'xlsx/index.json';
  // Version 2 counts dates as Excel's 1900 serials; version 1 counted days
  // from 1970-01-01.
  const CELLS_VERSION = 2;
  const INDEX_VERSION = 1;
  const OWN_ROLES = new Set(['sheet', 'cells', 'charts', 'xlsx']);

  const COL_MAX = 16383;
  const ROW_MAX = 1048575;

  const MIB = 1048576;
  const GIB = 1073741824;
  const DEFAULT_LIMITS = Object.freeze({ open: 512 * MIB, part: GIB, package: 8 * GIB });
  const MEMORY_PER_BYTE = 54; // measured: 480 MB of cells.json peaked at 25.8 GB in the window
  const SMALL_BOUND = 8 * MIB; // above this many characters a bound is tried before counting bytes

  const PREVIEW_CELLS = 250000;
  const PREVIEW_MOST = 500000;
  const PREVIEW_COLS = 256;
  const HEAD_W = 52;
  const HEAD_H = 24;
  const CELL_W = 104;
  const CELL_H = 24;

  const KEPT_PARTS_MAX = 400;
  const KEPT_ITEMS_MAX = 1000;
  const THREADS_MAX = 5000;
  const COMMENTS_MAX = 500;
  const LINKS_MAX = 1000;

  const OTHER_APPS = {
    'qirooffice/page': 'a VadoRedo document',
    'qirooffice/daza': 'a ViriDade presentation',
    'qirooffice/base': 'a VizoZire project',
  };

  const isText = (v) => typeof v === 'string';
  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const whole = (v) => Number.isInteger(v) && v >= 0;
  const list = (v) => (Array.isArray(v) ? v : []);
  const keepJson = () => root.SheetKeepJson;

  // ---- Sizes ----

  // UTF-8 size without copying the text: a cells part can be hundreds of MB.
  function utf8Bytes(text) {
    let n = 0;
    const len = text.length;
    for (let i = 0; i < len; i++) {
      const u = text.charCodeAt(i);
      if (u < 128) n += 1;
      else if (u < 2048) n += 2;
      else if (u >= 0xd800 && u <= 0xdbff && i + 1 < len) {
        const next = text.charCodeAt(i + 1);
        if (next >= 0xdc00 && next <= 0xdfff) { n += 4; i++; } else n += 3;
      } else n += 3;
    }
    return n;
  }

  function sizeText(bytes) {
    if (bytes >= GIB) return (bytes / GIB).toFixed(1) + ' GB';
    if (bytes >= MIB) return Math.ceil(bytes / MIB) + ' MB';
    return Math.ceil(bytes / 1024) + ' KB';
  }

  function memoryText(bytes) {
    const g = bytes * MEMORY_PER_BYTE / GIB;
    return (g >= 10 ? String(Math.round(g)) : g.toFixed(1)) + ' GB';
  }

  function sizeCheck(manifest, parts) {
    const limits = SheetIO.limits;
    const manifestText = JSON.stringify(manifest == null ? {} : manifest, null, 2);
    const names = Object.keys(parts || {});
    let chars = manifestText.length;
    for (const name of names) chars += parts[name].length;
    if (chars > SMALL_BOUND && 3 * chars + MIME.length <= limits.open) {
      return { level: 'ok', total: 3 * chars + MIME.length, biggest: { name: '', bytes: 0 }, text: '', approximate: true };
    }
    let total = utf8Bytes(manifestText) + MIME.length;
    let biggest = { name: '', bytes: 0 };
    for (const name of names) {
      const bytes = utf8Bytes(parts[name]);
      total += bytes;
      if (bytes > biggest.bytes || biggest.name === '') biggest = { name: name, bytes: bytes };
    }
    const verdict = (level, text) => ({ level: level, total: total, biggest: biggest, text: text });
    if (biggest.bytes > limits.part) {
      return verdict('refuse', 'The part ' + biggest.name + ' would be ' + sizeText(biggest.bytes) +
        ' when unpacked, and a part can be at most ' + sizeText(limits.part) + '.');
    }
    if (total > limits.package) {
      return verdict('refuse', 'The workbook would be ' + sizeText(total) +
        ' when unpacked, and the most QiroSheet can open is ' + sizeText(limits.package) + '.');
    }
    if (total > limits.open) {
      return verdict('ask', 'The workbook would be ' + sizeText(total) + ' when unpacked. A file up to ' +
        sizeText(limits.open) + ' opens straight away; a larger one asks "Open anyway" first and is slow to open. ' +
        'Opening it needs about ' + memoryText(total) + ' of memory in the window.');
    }
    return verdict('ok', '');
  }

  // ---- The manifest ----

  function part(id) { return 'content/sheet-' + id + '.html'; }

  // The filename is the default and never the value, so a copy saved under
  // another name does not rename the workbook inside it.
  function titleFor(manifest, path) {
    const own = manifest && isText(manifest.title) ? manifest.title.trim() : '';
    if (own && own.toLowerCase() !== 'untitled') return own;
    const p = isText(path) ? path.trim() : '';
    if (!p) return 'Untitled';
    const last = p.split(/[/\\]/).pop();
    if (!last) return 'Untitled';
    const dot = last.lastIndexOf('.');
    const stem = dot > 0 ? last.slice(0, dot) : last;
    return stem || 'Untitled';
  }

  function defaultManifest(title, now) {
    return {
      format: FORMAT,
      version: '1.0.0',
      title: isText(title) && title ? title : 'Untitled',
      author: { name: '', email: '', url: '' },
      created: now,
      modified: now,
      tags: [],
      sheets: [],
      parts: [],
    };
  }

  // What a stated format other than this one is, for the refusal.
  function otherFormat(manifest) {
    if (!isObject(manifest) || !isText(manifest.format)) return null;
    const f = manifest.format.trim().toLowerCase();
    if (!f || f === FORMAT) return null;
    return OTHER_APPS[f] || 'a ' + f + ' document';
  }

  // ---- A1 texts and names ----

  function letters(c) {
    let s = '';
    for (let n = c + 1; n > 0; n = Math.floor((n - 1) / 26)) s = String.fromCharCode(65 + ((n - 1) % 26)) + s;
    return s;
  }

  const A1 = /^\$?([A-Za-z]{1,3})\$?([0-9]{1,7})$/;

  function cellFromText(text) {
    const m = A1.exec(text.trim());
    if (!m) return null;
    let c = 0;
    const l = m[1].toUpperCase();
    for (let i = 0; i < l.length; i++) c = c * 26 + (l.charCodeAt(i) - 64);
    c -= 1;
    const r = Number(m[2]) - 1;
    if (c > COL_MAX || r < 0 || r > ROW_MAX) return null;
    return { c: c, r: r };
  }

  function rangeText(rect) {
    const c1 = rect.c1, r1 = rect.r1;
    const c2 = rect.c2 == null ? c1 : rect.c2, r2 = rect.r2 == null ? r1 : rect.r2;
    const first = letters(c1) + (r1 + 1);
    return c1 === c2 && r1 === r2 ? first : first + ':' + letters(c2) + (r2 + 1);
  }

  // A sheet name as a formula writes it before "!": quoted unless a plain word.
  function sheetPrefix(name) {
    const F = root.SheetFormula;
    const q = F && typeof F.quoteSheet === 'function' ? F.quoteSheet(name) : "'" + name.replace(/'/g, "''") + "'";
    return q + '!';
  }

  // A name's A1 text; one whose cells lie on a sheet of their own begins
  // with that sheet's name and "!".
  function nameText(n, sheetName) {
    if (n.target === undefined || n.target === null) return rangeText(n);
    const on = typeof sheetName === 'function' ? sheetName(n.target) : null;
    return isText(on) && on ? sheetPrefix(on) + rangeText(n) : null;
  }

  // "Data!A1:B2" or "'Q1 Sales'!C3": the sheet name and the A1 text after it.
  function splitSheet(text) {
    const bang = text.lastIndexOf('!');
    if (bang < 0) return { sheet: null, a1: text };
    let name = text.slice(0, bang).trim();
    if (name.length >= 2 && name[0] === "'" && name[name.length - 1] === "'") name = name.slice(1, -1).replace(/''/g, "'");
    return name ? { sheet: name, a1: text.slice(bang + 1) } : null;
  }

  function rangeFromText(text) {
    if (!isText(text)) return null;
    const pieces = text.split(':');
    const a = cellFromText(pieces[0]);
    if (!a) return null;
    const b = pieces.length > 1 ? cellFromText(pieces[1]) : a;
    if (!b) return null;
    return { c1: Math.min(a.c, b.c), r1: Math.min(a.r, b.r), c2: Math.max(a.c, b.c), r2: Math.max(a.r, b.r) };
  }

  function nameEntries(names) {
    if (!names) return [];
    const all = names instanceof Map ? [...names.values()] : isObject(names) ? Object.values(names) : [];
    return all.filter((n) => n && isText(n.name) && n.name && Number.isFinite(n.c1) && Number.isFinite(n.r1));
  }

  // One names line, or null when there are none. `sheetName(id)` names the
  // sheet a name's cells lie on, when the name has one of its own.
  function namesToJson(names, sheetName) {
    const entries = nameEntries(names).sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    const texts = [];
    for (const n of entries) {
      const t = nameText(n, sheetName);
      if (t !== null) texts.push(JSON.stringify(n.name) + ': ' + JSON.stringify(t));
    }
    if (!texts.length) return null;
    return '{ ' + texts.join(', ') + ' }';
  }

  // Each entry {name, rect}, with `target`, the sheet name, for a name whose
  // cells lie on a sheet of their own.
  function namesFromJson(object) {
    const out = [];
    const names = isObject(object) ? object.names : null;
    if (!isObject(names)) return out;
    for (const name of Object.keys(names)) {
      const split = isText(names[name]) ? splitSheet(names[name]) : null;
      const rect = split ? rangeFromText(split.a1) : null;
      if (!name || !rect) continue;
      const entry = { name: name, rect: rect };
      if (split.sheet !== null) entry.target = split.sheet;
      out.push(entry);
    }
    return out;
  }

  function workbookNamesFromJson(text) {
    const parsed = isText(text) ? JSON.parse(text) : text;
    return namesFromJson(parsed);
  }

  // ---- Layout ----

  function pixelsLine(map) {
    const keys = Object.keys(map || {}).map(Number).filter((i) => whole(i) && map[i] > 0).sort((a, b) => a - b);
    if (!keys.length) return null;
    return '{ ' + keys.map((i) => JSON.stringify(String(i)) + ': ' + JSON.stringify(map[i])).join(', ') + ' }';
  }

  function layoutToJson(layout) {
    if (!isObject(layout)) return null;
    const cols = pixelsLine(layout.cols), rows = pixelsLine(layout.rows);
    const f = isObject(layout.frozen) ? layout.frozen : {};
    const count = (v) => (Number.isFinite(v) && v > 0 ? Math.floor(v) : 0);
    const fr = count(f.rows), fc = count(f.cols);
    if (!cols && !rows && !fr && !fc) return null;
    let line = '{ "cols": ' + (cols || '{  }') + ', "rows": ' + (rows || '{  }');
    if (fr || fc) line += ', "frozen": { "rows": ' + fr + ', "cols": ' + fc + ' }';
    return line + ' }';
  }

  // A zero or nonsensical width is dropped rather than applied: a column zero
  // pixels wide cannot be dragged back.
  function layoutFromJson(block) {
    const out = { cols: {}, rows: {} };
    const g = isObject(block) && isObject(block.layout) ? block.layout : null;
    if (!g) return out;
    for (const side of ['cols', 'rows']) {
      const m = g[side];
      if (!isObject(m)) continue;
      for (const k of Object.keys(m)) {
        const i = Number(k), v = m[k];
        if (k.trim() !== '' && whole(i) && typeof v === 'number' && isFinite(v) && v > 0) out[side][i] = v;
      }
    }
    if (isObject(g.frozen)) {
      const clamp = (v) => (typeof v === 'number' && isFinite(v) ? Math.max(0, Math.min(1000, Math.floor(v))) : 0);
      const rows = clamp(g.frozen.rows), cols = clamp(g.frozen.cols);
      if (rows || cols) out.frozen = { rows: rows, cols: cols };
    }
    return out;
  }

  // ---- The automatic filter ----

  const quad = (g) => Array.isArray(g) && g.length === 4 && g.every(whole) && g[2] >= g[0] && g[3] >= g[1];

  // One cleaning rule for writing and reading, so a misshapen filter costs
  // the filter and not the sheet.
  function cleanFilter(filter) {
    if (!isObject(filter) || !quad(filter.range)) return null;
    const g = filter.range;
    const out = { range: g.slice(), columns: [] };
    for (const e of list(filter.columns)) {
      if (!isObject(e) || !Number.isInteger(e.col) || e.col < g[0] || e.col > g[2]) continue;
      const custom = [];
      for (const p of list(e.custom)) {
        if (custom.length === 2) break;
        if (Array.isArray(p) && p.length === 2 && isText(p[0])) custom.push([p[0], String(p[1])]);
      }
      out.columns.push({
        col: e.col,
        list: Array.isArray(e.list) ? e.list.map((x) => String(x)) : [],
        blanks: e.blanks === true,
        custom: custom,
        or: e.or === true && custom.length === 2,
      });
    }
    const s = filter.sort;
    if (isObject(s) && quad(s.range) && s.range[0] >= g[0] && s.range[2] <= g[2] && s.range[1] >= g[1] && s.range[3] <= g[3]) {
      const conditions = [];
      for (const c of list(s.conditions)) {
        if (conditions.length === 64) break;
        if (isObject(c) && Number.isInteger(c.col) && c.col >= s.range[0] && c.col <= s.range[2]) {
          conditions.push({ col: c.col, descending: c.descending === true });
        }
      }
      if (conditions.length) out.sort = { range: s.range.slice(), conditions: conditions, case_sensitive: s.case_sensitive === true };
    }
    return out;
  }

  function cleanMerges(m) {
    const M = root.SheetMerges;
    if (M && typeof M.clean === 'function') return M.clean(m);
    return list(m).filter(quad).filter((g) => g[0] !== g[2] || g[1] !== g[3]);
  }

  function cleanRuns(runs, max) {
    const L = root.SheetLooks;
    if (L && typeof L.clean === 'function') return L.clean(runs, max);
    return list(runs).filter((e) => Array.isArray(e) && e.length >= 3 && whole(e[0]) && whole(e[1]) && e[1] >= e[0] && e[0] <= max && isObject(e[2]))
      .map((e) => [e[0], Math.min(e[1], max), e[2]]);
  }

  // ---- data/cells.json ----

  const ENTRY_GAP = ',\n        ';

  function listLines(lines, key, entries, last) { joinedLines(lines, key, entries.join(ENTRY_GAP), last); }

  // A list whose entries are joined already; the empty text is no entry.
  function joinedLines(lines, key, joined, last) {
    if (!joined) { lines.push('      ' + JSON.stringify(key) + ': []' + (last ? '' : ',')); return; }
    lines.push('      ' + JSON.stringify(key) + ': [');
    lines.push('        ' + joined);
    lines.push('      ]' + (last ? '' : ','));
  }

  // Most cell texts need no escaping; quoting them by hand is several times
  // faster than the serializer on a million short texts.
  const NEEDS_JSON_ESC = /["\\\u0000-\u001f\ud800-\udfff]/;
  const quote = (s) => (NEEDS_JSON_ESC.test(s) ? JSON.stringify(s) : '"' + s + '"');

  function sheetNames(store) {
    const e = store && store.engine;
    return e && typeof e.namesOn === 'function' ? e.namesOn(store.sheet) : null;
  }

  const cellLine = (c, r, src) => '[' + c + ', ' + r + ', ' + quote(src) + ']';

  function cellEntries(store) {
    const out = [];
    if (!store || typeof store.entries !== 'function') return out;
    const used = store.used();
    const n = typeof store.size === 'function' ? store.size() : Infinity;
    // A filled sheet is walked by address: asking for each cell's text makes
    // no record per cell, and a million records cost more in collection than
    // the walk. Only real cells have a text; spilled values have none.
    if (used.cols * used.rows <= 2 * n && typeof store.src === 'function') {
      for (let r = 0; r < used.rows; r++) {
        for (let c = 0; c < used.cols; c++) {
          const src = store.src(c, r);
          if (src !== '') out.push(cellLine(c, r, src));
        }
      }
      return out;
    }
    const all = store.entries();
    for (let i = 0; i < all.length; i++) {
      const e = all[i];
      if (e.ghost) continue;
      out.push(cellLine(e.c, e.r, e.src));
    }
    return out;
  }

  function styleEntries(store) {
    const out = [];
    if (!store || typeof store.styleEntries !== 'function') return out;
    // Styles are often shared by many cells; each object is written once.
    const seen = new Map();
    for (const e of store.styleEntries()) {
      let text = seen.get(e.style);
      if (text === undefined) { text = JSON.stringify(e.style); seen.set(e.style, text); }
      out.push('[' + e.c + ', ' + e.r + ', ' + text + ']');
    }
    return out;
  }

  // A sheet's block up to its styles and cells.
  function blockHead(lines, sheet, sheetName) {
    const store = sheet.cells;
    const used = store && typeof store.used === 'function' ? store.used() : { cols: 0, rows: 0 };
    const pad = '      ';
    lines.push(pad + '"id": ' + JSON.stringify(sheet.id) + ',');
    lines.push(pad + '"name": ' + JSON.stringify(isText(sheet.name) ? sheet.name : 'Sheet') + ',');
    lines.push(pad + '"used": { "cols": ' + used.cols + ', "rows": ' + used.rows + ' },');
    const layout = layoutToJson(sheet.layout);
    if (layout) lines.push(pad + '"layout": ' + layout + ',');
    const keep = isObject(sheet.keep) ? sheet.keep : null;
    const K = keepJson();
    if (keep && K) for (const line of K.sheetToLines(keep, pad)) lines.push(line);
    if (keep) {
      const merges = cleanMerges(keep.merges);
      if (merges.length) lines.push(pad + '"merges": ' + JSON.stringify(merges) + ',');
      const filter = cleanFilter(keep.autofilter);
      if (filter) lines.push(pad + '"autofilter": ' + JSON.stringify(filter) + ',');
      for (const [key, max] of [['colStyles', COL_MAX], ['rowStyles', ROW_MAX]]) {
        const runs = cleanRuns(keep[key], max);
        if (runs.length) listLines(lines, key, runs.map((x) => JSON.stringify(x)), false);
      }
    }
    const names = namesToJson(sheetNames(store), sheetName);
    if (names) lines.push(pad + '"names": ' + names + ',');
  }

  function blockLines(lines, sheet, sheetName) {
    blockHead(lines, sheet, sheetName);
    const store = sheet.cells;
    const styles = styleEntries(store);
    if (styles.length) listLines(lines, 'styles', styles, false);
    listLines(lines, 'cells', cellEntries(store), true);
  }

  function cellsHead(sheets, bookNames, book) {
    const lines = ['{', '  "version": ' + CELLS_VERSION + ','];
    const byId = new Map();
    for (const sheet of list(sheets)) if (sheet && !byId.has(sheet.id)) byId.set(sheet.id, sheet.name);
    const sheetName = (id) => (byId.has(id) ? byId.get(id) : null);
    const names = namesToJson(bookNames, sheetName);
    if (names) lines.push('  "names": ' + names + ',');
    const K = keepJson();
    if (book && K) for (const line of K.bookToLines(book.calc, book.defaults, '  ')) lines.push(line);
    lines.push('  "sheets": [');
    return { lines: lines, sheetName: sheetName };
  }

  function cellsToJson(sheets, bookNames, book) {
    const { lines, sheetName } = cellsHead(sheets, bookNames, book);
    const all = list(sheets);
    all.forEach((sheet, i) => {
      lines.push('    {');
      blockLines(lines, sheet, sheetName);
      lines.push('    }' + (i < all.length - 1 ? ',' : ''));
    });
    lines.push('  ]', '}');
    return lines.join('\n') + '\n';
  }

  // ---- The same text in small steps ----

  // Units of work between two yields of the steps below.
  const STEP_SLOTS = 8192;
  const STEP_ENTRIES = 256;

  // cellsToJson's text made in small steps: a generator that yields between
  // them and returns the text as a list of pieces to be joined, for a caller
  // that lets other work in between. Each block of rows' entries stands as
  // its own piece, so a caller that sends the text on in parts never holds
  // it as one string. `reuse` (a WeakMap the caller keeps) holds each
  // store's texts by block of rows with the store's write counts, so blocks
  // nobody wrote to since come back as they were. A store written to while
  // its text is made gives a text to throw away: the caller compares its
  // `writes` before and after.
  function* cellsToJsonPieces(sheets, bookNames, reuse, book) {
    const { lines, sheetName } = cellsHead(sheets, bookNames, book);
    const pieces = [];
    // The lines so far as one piece, then the indentation of a list's line.
    const listPieces = (key, entries, last) => {
      if (!entries.length) { joinedLines(lines, key, '', last); return; }
      lines.push('      ' + JSON.stringify(key) + ': [');
      pieces.push(lines.join('\n') + '\n        ');
      for (let j = 0; j < entries.length; j++) pieces.push(j ? ENTRY_GAP + entries[j] : entries[j]);
      // The next lines begin with the list line's end.
      lines.length = 0;
      lines.push('', '      ]' + (last ? '' : ','));
    };
    const all = list(sheets);
    for (let i = 0; i < all.length; i++) {
      const sheet = all[i];
      lines.push('    {');
      blockHead(lines, sheet, sheetName);
      yield;
      const texts = yield* storeTexts(sheet.cells, reuse);
      if (texts.styles.length) listPieces('styles', texts.styles, false);
      listPieces('cells', texts.cells, true);
      lines.push('    }' + (i < all.length - 1 ? ',' : ''));
    }
    lines.push('  ]', '}');
    pieces.push(lines.join('\n') + '\n');
    return pieces;
  }

  // A store's cells and styles entries as lists of joined runs (each block
  // of rows' entries, none empty), to be joined with ENTRY_GAP.
  function* storeTexts(store, reuse) {
    if (!store || typeof store.slotCells !== 'function' || !store.blockWrites) {
      const run = (entries) => (entries.length ? [entries.join(ENTRY_GAP)] : []);
      return { styles: run(styleEntries(store)), cells: run(cellEntries(store)) };
    }
    const writes = store.writes;
    // A write that builds the store's table or styles anew moves its cells
    // wholesale: nothing made before it is kept.
    const found = reuse ? reuse.get(store) : null;
    const kept = found && found.table === store.t && found.styleMap === store.styles ? found : null;
    if (kept && kept.writes === writes) return kept;
    const counts = store.blockWrites.slice();
    const per = Math.ceil((ROW_MAX + 1) / counts.length);
    const used = store.used();
    const styled = typeof store.styledExtent === 'function' ? store.styledExtent() : { rows: 0 };
    const blocks = Math.ceil(Math.max(used.rows, styled.rows) / per);
    const before = kept ? kept.blocks : [];
    const now = new Array(blocks);
    // Blocks are kept as they are made: a text given up half way (the person
    // typed on) leaves its finished blocks for the next one.
    const out = { writes: NaN, blocks: now, cells: [], styles: [], table: store.t, styleMap: store.styles };
    if (reuse) reuse.set(store, out);
    // Keys row * 16384 + column, gathered for the blocks to make again.
    const cellKeys = new Map(), styleKeys = new Map();
    for (let b = 0; b < blocks; b++) {
      const old = before[b];
      if (old && old.w === counts[b]) { now[b] = old; continue; }
      cellKeys.set(b, []);
      styleKeys.set(b, []);
    }
    if (cellKeys.size) {
      // Counted first, then gathered into arrays of their size: growing
      // lists of a million keys costs more in collection than a second pass.
      const count = new Int32Array(blocks + 1);
      const tally = (c, r) => { count[Math.floor(r / per)]++; };
      for (let at = 0; at >= 0;) { at = store.slotCells(at, at + STEP_SLOTS, tally); yield; }
      const fill = new Int32Array(blocks + 1);
      for (const b of cellKeys.keys()) cellKeys.set(b, new Float64Array(count[b]));
      const gather = (c, r) => {
        const b = Math.floor(r / per), into = cellKeys.get(b);
        if (into && fill[b] < into.length) into[fill[b]++] = r * 16384 + c;
      };
      for (let at = 0; at >= 0;) { at = store.slotCells(at, at + STEP_SLOTS, gather); yield; }
      const styles = store.styles instanceof Map ? store.styles : new Map();
      let n = 0;
      for (const k of styles.keys()) {
        const colon = k.indexOf(':');
        const c = +k.slice(0, colon), r = +k.slice(colon + 1);
        const into = styleKeys.get(Math.floor(r / per));
        if (into) into.push(r * 16384 + c);
        if (++n % STEP_SLOTS === 0) yield;
      }
      const seen = new Map();
      for (const b of cellKeys.keys()) {
        const cells = cellKeys.get(b).sort();
        // Entries are joined a step at a time: a short-lived entry costs the
        // collector little, a million waiting for one join cost a long pause.
        const cellOut = [];
        let step = [];
        for (let j = 0; j < cells.length; j++) {
          const r = Math.floor(cells[j] / 16384), c = cells[j] - r * 16384;
          const src = store.src(c, r);
          if (src !== '') step.push(cellLine(c, r, src));
          if (j % STEP_ENTRIES === STEP_ENTRIES - 1) {
            if (step.length) cellOut.push(step.join(ENTRY_GAP));
            step = [];
            yield;
          }
        }
        if (step.length) cellOut.push(step.join(ENTRY_GAP));
        const keys = Float64Array.from(styleKeys.get(b)).sort();
        const styleOut = [];
        for (let j = 0; j < keys.length; j++) {
          const r = Math.floor(keys[j] / 16384), c = keys[j] - r * 16384;
          const style = store.style(c, r);
          let text = seen.get(style);
          if (text === undefined) { text = JSON.stringify(style); seen.set(style, text); }
          styleOut.push('[' + c + ', ' + r + ', ' + text + ']');
          if (j % STEP_ENTRIES === STEP_ENTRIES - 1) yield;
        }
        now[b] = { w: counts[b], cells: cellOut.join(ENTRY_GAP), styles: styleOut.join(ENTRY_GAP) };
        yield;
      }
    }
    const runs = (key) => now.map((x) => x[key]).filter((t) => t !== '');
    out.cells = runs('cells');
    out.styles = runs('styles');
    out.writes = writes;
    return out;
  }

  // An address from a file: a number, or a text of one (files written by
  // other tools); anything else is damage.
  function address(v) {
    if (typeof v === 'number') return v;
    if (isText(v) && v.trim() !== '') return Number(v);
    return NaN;
  }

  // ---- Dates of files that counted from 1970 ----

  // 1970-01-01 as a serial, and the first day past Excel's 1900-02-29 in the
  // old count (1900-03-01).
  const UNIX_SERIAL = 25569;
  const OLD_MARCH_1900 = -25508;
  const PLAIN_NUMBER = /^\s*[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?\s*$/;

  function dateStyled(style) {
    if (!isObject(style)) return false;
    const F = root.SheetNumFmt;
    if (isText(style.nf) && F) {
      const code = F.codeOf(style.nf);
      if (code != null) return F.showsDate(code);
    }
    return style.fmt === 'date';
  }

  // A style found by cell, then by row run, then by column run.
  function styleFinder(block) {
    const cells = new Map();
    for (const e of list(block.styles)) {
      if (Array.isArray(e) && whole(e[0]) && whole(e[1])) cells.set(e[1] * 16384 + e[0], e[2]);
    }
    const rows = cleanRuns(block.rowStyles, ROW_MAX), cols = cleanRuns(block.colStyles, COL_MAX);
    const inRuns = (runs, i) => { for (const x of runs) if (i >= x[0] && i <= x[1]) return x[2]; return null; };
    return (c, r) => {
      const own = cells.get(r * 16384 + c);
      if (own !== undefined) return own;
      return inRuns(rows, r) || inRuns(cols, c);
    };
  }

  // A plain number shown as a date, in a file of the old count, as the
  // same day's serial; the rest as it stands.
  function olderDate(src, c, r, styleAt) {
    const n = typeof src === 'number' ? src : isText(src) && PLAIN_NUMBER.test(src) ? Number(src) : NaN;
    if (!isFinite(n) || !dateStyled(styleAt(c, r))) return src;
    return String(n + (Math.floor(n) < OLD_MARCH_1900 ? UNIX_SERIAL - 1 : UNIX_SERIAL));
  }

  function readBlock(block, store, idOf, older) {
    const outside = { count: 0, first: null, seen: new Set() };
    const place = (e) => {
      const c = address(e[0]), r = address(e[1]);
      if (!whole(c) || !whole(r)) return null;
      if (c > COL_MAX || r > ROW_MAX) {
        const k = c + ':' + r;
        if (!outside.seen.has(k)) {
          outside.seen.add(k);
          outside.count++;
          if (outside.first === null) outside.first = letters(c) + (r + 1);
        }
        return null;
      }
      return { c: c, r: r };
    };
    // Cells go in with the engine away; the workbook calculates once when it
    // adopts the sheets.
    const engine = store.engine;
    store.engine = null;
    const styleAt = older ? styleFinder(block) : null;
    try {
      for (const e of list(block.cells)) {
        if (!Array.isArray(e)) continue;
        const at = place(e);
        if (!at) continue;
        const src = e[2];
        if (src == null) continue;
        if (!isText(src) && !(typeof src === 'number' && isFinite(src))) continue;
        store.set(at.c, at.r, styleAt ? olderDate(src, at.c, at.r, styleAt) : src);
      }
      if (typeof store.setStyle === 'function') {
        for (const e of list(block.styles)) {
          if (!Array.isArray(e)) continue;
          const at = place(e);
          if (at) store.setStyle(at.c, at.r, e[2]);
        }
      }
    } finally {
      store.engine = engine;
    }
    if (engine && typeof engine.defineName === 'function') {
      for (const n of namesFromJson(block)) {
        if (n.target === undefined) { engine.defineName(store.sheet, n.name, n.rect); continue; }
        const id = idOf(n.target);
        if (id !== null) engine.defineName(store.sheet, n.name, Object.assign({ sheet: id }, n.rect));
      }
    }
    return outside;
  }

  function keepOf(block) {
    const K = keepJson();
    const kept = K ? K.sheetFromJson(block) : { keep: {}, dropped: 0 };
    const merges = cleanMerges(block.merges);
    const filter = cleanFilter(block.autofilter);
    const colStyles = cleanRuns(block.colStyles, COL_MAX);
    const rowStyles = cleanRuns(block.rowStyles, ROW_MAX);
    const none = !merges.length && !filter && !colStyles.length && !rowStyles.length && !Object.keys(kept.keep).length;
    if (none) return { keep: null, dropped: kept.dropped };
    const keep = Object.assign({ merges: merges, page: null }, kept.keep);
    if (filter) keep.autofilter = filter;
    if (colStyles.length) keep.colStyles = colStyles;
    if (rowStyles.length) keep.rowStyles = rowStyles;
    return { keep: keep, dropped: kept.dropped };
  }

  function cellsFromJson(text, makeStore) {
    const parsed = isText(text) ? JSON.parse(text) : text;
    const top = isObject(parsed) ? parsed : {};
    if (top.sheets !== undefined && !Array.isArray(top.sheets)) throw new Error("this file's sheet list is not a list");
    const out = [];
    // A file of version 1 counted dates from 1970.
    const older = typeof top.version === 'number' && top.version < 2;
    // A name's sheet is found among the blocks by name, as the workbook finds sheets.
    const ids = new Map();
    for (const raw of list(top.sheets)) {
      if (!isObject(raw) || !isText(raw.name)) continue;
      const low = raw.name.trim().toLowerCase();
      if (!ids.has(low)) ids.set(low, Number(raw.id));
    }
    const idOf = (name) => {
      const id = ids.get(String(name).trim().toLowerCase());
      return id === undefined || !Number.isFinite(id) ? null : id;
    };
    for (const raw of list(top.sheets)) {
      const block = isObject(raw) ? raw : {};
      const store = makeStore();
      const outside = readBlock(block, store, idOf, older);
      const kept = keepOf(block);
      const entry = {
        id: Number(block.id),
        name: isText(block.name) && block.name ? block.name : 'Sheet',
        cells: store,
        layout: layoutFromJson(block),
        keep: kept.keep,
      };
      if (kept.dropped) entry.keepDropped = kept.dropped;
      if (outside.count) entry.outside = { count: outside.count, first: outside.first };
      out.push(entry);
    }
    return out;
  }

  function outsideSentence(sheets) {
    const hit = list(sheets).filter((s) => s && s.outside && s.outside.count > 0);
    if (!hit.length) return '';
    const n = hit.reduce((sum, s) => sum + s.outside.count, 0);
    const one = n === 1;
    const places = hit.slice(0, 3).map((s) => s.name + ' from ' + s.outside.first +
      (s.outside.count > 1 ? ' (' + s.outside.count + ' cells)' : ''));
    let where = places.join(', ');
    const more = hit.length - 3;
    if (more > 0) where += ', ' + more + ' more ' + (more === 1 ? 'sheet' : 'sheets');
    return n + (one ? ' cell was' : ' cells were') + ' past the last cell Excel has (XFD1048576) and ' +
      (one ? 'was' : 'were') + ' not opened: ' + where + '. Saving leaves ' + (one ? 'it' : 'them') +
      ' out of the file, so keep the original if you need ' + (one ? 'it' : 'them') + '.';
  }

  // ---- data/charts.json ----

  // Members sorted by name, so the same chart always writes the same line.
  function canonical(v) {
    if (v === undefined || typeof v === 'function') return 'null';
    if (Array.isArray(v)) return '[' + v.map(canonical).join(', ') + ']';
    if (v !== null && typeof v === 'object') {
      const keys = Object.keys(v).sort();
      return '{' + keys.map((k) => JSON.stringify(k) + ': ' + canonical(v[k])).join(', ') + '}';
    }
    return JSON.stringify(v);
  }

  const chartsOf = (sheet) => list(sheet && sheet.objects).filter((o) => isObject(o) && o.kind === 'chart');

  function chartsToJson(sheets) {
    const blocks = [];
    for (const sheet of list(sheets)) {
      const charts = chartsOf(sheet);
      if (!charts.length) continue;
      blocks.push('    { "sheet": ' + JSON.stringify(sheet.id) + ', "charts": [\n      ' +
        charts.map(canonical).join(',\n      ') + '\n    ] }');
    }
    if (!blocks.length) return null;
    return '{\n  "version": 1,\n  "sheets": [\n' + blocks.join(',\n') + '\n  ]\n}\n';
  }

  const corner = (v) => Array.isArray(v) && v.length === 4 && v.every((x) => typeof x === 'number' && isFinite(x) && x >= 0);

  function isChart(o) {
    return isObject(o) && o.kind === 'chart' && isObject(o.anchor) && corner(o.anchor.from) && corner(o.anchor.to) &&
      Array.isArray(o.series) && o.series.every(isObject) && isText(o.id);
  }

  function chartsFromJson(text) {
    const bySheet = new Map();
    let parsed;
    try { parsed = isText(text) ? JSON.parse(text) : text; } catch (e) { return { bySheet: bySheet, dropped: -1 }; }
    if (!isObject(parsed)) return { bySheet: bySheet, dropped: -1 };
    let dropped = 0;
    for (const block of list(parsed.sheets)) {
      if (!isObject(block) || !Array.isArray(block.charts)) continue;
      const keep = [];
      for (const chart of block.charts) { if (isChart(chart)) keep.push(chart); else dropped++; }
      bySheet.set(block.sheet, keep);
    }
    return { bySheet: bySheet, dropped: dropped };
  }

  // ---- Kept Excel parts ----

  const B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  const B64_VALUE = new Uint8Array(128);
  for (let i = 0; i < 64; i++) B64_VALUE[B64.charCodeAt(i)] = i;

  function base64OfText(text) {
    const bytes = new TextEncoder().encode(text);
    let out = '';
    const n = bytes.length;
    let i = 0;
    const chunk = [];
    for (; i + 2 < n; i += 3) {
      const x = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
      chunk.push(B64[x >> 18] + B64[(x >> 12) & 63] + B64[(x >> 6) & 63] + B64[x & 63]);
      if (chunk.length === 4096) { out += chunk.join(''); chunk.length = 0; }
    }
    out += chunk.join('');
    if (i < n) {
      const x = (bytes[i] << 16) | (i + 1 < n ? bytes[i + 1] << 8 : 0);
      out += B64[x >> 18] + B64[(x >> 12) & 63] + (i + 1 < n ? B64[(x >> 6) & 63] : '=') + '=';
    }
    return out;
  }

  // The names the container hands back as text rather than as bytes.
  const TEXT_EXT = /\.(js|htm|html|css|txt|svg|json)$/i;
  const comesBackAsText = (name) => TEXT_EXT.test(name) && !name.startsWith('assets/');

  function bytesOfBase64(data) {
    const clean = data.replace(/[^A-Za-z0-9+/]/g, '');
    const out = new Uint8Array(Math.floor(clean.length * 3 / 4));
    let n = 0, acc = 0, bits = 0;
    for (let i = 0; i < clean.length; i++) {
      acc = ((acc << 6) | B64_VALUE[clean.charCodeAt(i)]) & 0xffffff;
      bits += 6;
      if (bits >= 8) { bits -= 8; out[n++] = (acc >> bits) & 255; }
    }
    return out.subarray(0, n);
  }

  function isUtf8(data) {
    try { new TextDecoder('utf-8', { fatal: true }).decode(bytesOfBase64(data)); return true; } catch (e) { return false; }
  }

  function opaqueToParts(opaque, parts, assets) {
    if (!isObject(opaque)) return false;
    const kept = list(opaque.parts), items = list(opaque.items);
    if (!kept.length && !items.length) return false;
    const index = [];
    for (const p of kept) {
      if (!isObject(p) || !isText(p.path) || !isText(p.data)) continue;
      const entry = { path: p.path, ct: isText(p.ct) ? p.ct : '' };
      let name = 'xlsx/' + p.path;
      // A part the container would hand back as text comes back with its
      // bytes only when they are UTF-8; any other goes under a name it
      // hands back as bytes, which the index records.
      if (comesBackAsText(name) && !isUtf8(p.data)) {
        name += '.bin';
        entry.asset = name;
      }
      assets[name] = 'data:application/octet-stream;base64,' + p.data;
      index.push(entry);
    }
    parts[XLSX_INDEX] = JSON.stringify({
      version: INDEX_VERSION,
      macro_enabled: opaque.macro_enabled === true,
      items: items,
      parts: index,
    }, null, 2);
    return true;
  }

  // The bytes of a kept part: its asset, or, for a name the container hands
  // back as text (svg, json and the like), that text in UTF-8.
  function keptData(reply, name) {
    const asset = reply.assets && reply.assets[name];
    if (isText(asset)) {
      const at = asset.indexOf(';base64,');
      return at < 0 ? null : asset.slice(at + 8);
    }
    const text = reply.parts && reply.parts[name];
    return isText(text) ? base64OfText(text) : null;
  }

  function threadOf(t) {
    if (!isObject(t) || !Number.isInteger(t.c) || t.c < 0 || t.c > COL_MAX || !Number.isInteger(t.r) || t.r < 0 || t.r > ROW_MAX) return null;
    if (!isText(t.id) || !isText(t.text)) return null;
    const comments = [];
    for (const m of list(t.comments).slice(0, COMMENTS_MAX)) {
      if (isObject(m) && isText(m.id) && isText(m.text) && (m.who === undefined || isText(m.who))) {
        comments.push({ id: m.id, who: isText(m.who) ? m.who : '', text: m.text });
      }
    }
    return { c: t.c, r: t.r, id: t.id, text: t.text, comments: comments };
  }

  // Hyperlinks of kept shapes: without them the shapes' link placeholders
  // would have no targets after an open.
  function linkOf(l) {
    if (!isObject(l) || !isText(l.token) || !isText(l.target)) return null;
    return { token: l.token, target: l.target, external: l.external === true };
  }

  function itemOf(e) {
    if (!isObject(e) || !isText(e.kind)) return null;
    const item = { kind: e.kind };
    for (const k of ['sheet', 'part', 'xml']) if (isText(e[k])) item[k] = e[k];
    if (whole(e.id)) item.id = e.id;
    if (Array.isArray(e.threads)) item.threads = e.threads.slice(0, THREADS_MAX).map(threadOf).filter(Boolean);
    if (Array.isArray(e.links)) item.links = e.links.slice(0, LINKS_MAX).map(linkOf).filter(Boolean);
    return item;
  }

  function opaqueFromDoc(reply) {
    const text = reply && reply.parts ? reply.parts[XLSX_INDEX] : undefined;
    if (!isText(text)) return null;
    let index;
    try { index = JSON.parse(text); } catch (e) { return { damaged: true }; }
    if (!isObject(index)) return { damaged: true };
    const out = { parts: [], items: [], macro_enabled: index.macro_enabled === true };
    if (typeof index.version === 'number' && index.version > INDEX_VERSION) out.newer = true;
    for (const p of list(index.parts).slice(0, KEPT_PARTS_MAX)) {
      if (!isObject(p) || !isText(p.path) || !(p.ct === undefined || isText(p.ct))) continue;
      const stored = isText(p.asset) && p.asset.startsWith('xlsx/') ? p.asset : 'xlsx/' + p.path;
      const data = keptData(reply, stored);
      if (data === null) continue;
      out.parts.push({ path: p.path, ct: isText(p.ct) ? p.ct : '', data: data });
    }
    for (const e of list(index.items).slice(0, KEPT_ITEMS_MAX)) {
      const item = itemOf(e);
      if (item) out.items.push(item);
    }
    return out;
  }

  // ---- The sheet preview ----

  const ESC = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', '\'': '&#39;' };
  const NEEDS_ESC = /[&<>"']/;
  // Every text and attribute of the preview goes through here: a cell holding
  // markup shows as text wherever the part is opened.
  function esc(s) {
    s = String(s);
    return NEEDS_ESC.test(s) ? s.replace(/[&<>"']/g, (ch) => ESC[ch]) : s;
  }

  function previewSize(used, filled) {
    const cols = used.cols, rows = used.rows;
    if (cols * rows <= PREVIEW_CELLS) return { cols: cols, rows: rows, cut: false };
    const budget = Math.max(PREVIEW_CELLS, Math.min(PREVIEW_MOST, 2 * filled));
    if (cols * rows <= budget) return { cols: cols, rows: rows, cut: false };
    const c = Math.min(cols, PREVIEW_COLS);
    return { cols: c, rows: Math.min(rows, Math.floor(budget / c)), cut: true };
  }

  // Starts and sizes of tracks with a few set sizes over a default.
  function tracks(sizes, fallback) {
    const own = [];
    for (const k of Object.keys(isObject(sizes) ? sizes : {})) {
      const i = Number(k), v = sizes[k];
      if (whole(i) && typeof v === 'number' && isFinite(v)) own.push([i, v]);
    }
    own.sort((a, b) => a[0] - b[0]);
    const size = (i) => { const v = sizes && sizes[i]; return typeof v === 'number' && isFinite(v) ? v : fallback; };
    const start = (i) => {
      let x = i * fallback;
      for (const [j, v] of own) { if (j >= i) break; x += v - fallback; }
      return x;
    };
    return { size: size, start: start };
  }

  function chartLayer(sheet, read, tableCols) {
    const charts = chartsOf(sheet);
    const O = root.SheetObjects, C = root.SheetCharts;
    if (!charts.length || typeof read !== 'function' || !O || typeof O.rectOf !== 'function' || !C || typeof C.svgOf !== 'function') return null;
    const layout = isObject(sheet.layout) ? sheet.layout : {};
    const colT = tracks(layout.cols, CELL_W), rowT = tracks(layout.rows, CELL_H);
    const geometry = { colStart: colT.start, rowStart: rowT.start, colSize: colT.size, rowSize: rowT.size };
    let cols = tableCols;
    for (const ch of charts) {
      const to = ch.anchor && ch.anchor.to;
      if (Array.isArray(to) && whole(to[0])) cols = Math.max(cols, to[0] + 1);
    }
    const boxes = [];
    for (const ch of charts) {
      const g = O.rectOf(ch.anchor, geometry);
      if (!g || !(g.w > 0) || !(g.h > 0)) continue;
      boxes.push('<div class="qirosheet-chart" data-chart="' + esc(ch.id) + '" style="left:' + (HEAD_W + g.x) + 'px;top:' +
        (HEAD_H + g.y) + 'px;width:' + g.w + 'px;height:' + g.h + 'px">' + C.svgOf(ch, read, g.w, g.h) + '</div>');
    }
    return { cols: cols, colT: colT, rowT: rowT, boxes: boxes };
  }

  const PREVIEW_STYLE = 'body.qirosheet-part { margin: 0; } .qirosheet-sheet { position: relative; } ' +
    'table.qirosheet { table-layout: fixed; border-collapse: collapse; } ' +
    'table.qirosheet th, table.qirosheet td { padding: 0 4px; overflow: hidden; white-space: nowrap; box-sizing: border-box; } ' +
    '.qirosheet-chart { position: absolute; background: #ffffff; border: 1px solid #d8dde6; }';

  function sheetHtml(sheet, columnName, formatValue, read) {
    const store = sheet.cells;
    const used = store.used();
    const filled = typeof store.size === 'function' ? store.size() : 0;
    const size = previewSize(used, filled);
    const name = columnName || letters;
    const show = formatValue || ((v) => (v && v.type === 'string' ? v.s : v && v.type === 'number' ? String(v.n) : ''));
    const layer = chartLayer(sheet, read, size.cols);
    const cols = layer ? layer.cols : size.cols;
    const out = [];
    out.push('<html><head><meta charset="utf-8"><title>' + esc(isText(sheet.name) ? sheet.name : '') + '</title>');
    if (layer) out.push('<style>' + PREVIEW_STYLE + '</style>');
    out.push('</head><body class="qirosheet-part">');
    if (layer) {
      const width = HEAD_W + layer.colT.start(cols);
      out.push('<div class="qirosheet-sheet"><table class="qirosheet" style="width:' + width + 'px"><colgroup><col style="width:' + HEAD_W + 'px">');
      for (let c = 0; c < cols; c++) out.push('<col style="width:' + layer.colT.size(c) + 'px">');
      out.push('</colgroup><tr style="height:' + HEAD_H + 'px">');
    } else {
      out.push('<table class="qirosheet"><tr>');
    }
    out.push('<th></th>');
    for (let c = 0; c < cols; c++) out.push('<th>' + esc(name(c)) + '</th>');
    out.push('</tr>');
    // Cells come in reading order; the gaps between them are empty cells.
    let r = 0, c = 0;
    const rowOpen = (y) => '<tr' + (layer ? ' style="height:' + layer.rowT.size(y) + 'px"' : '') + '><th>' + (y + 1) + '</th>';
    const cell = (rec) => {
      const v = rec.value;
      const src = rec.src;
      let td = '<td';
      if (v && v.type === 'number') td += ' class="num"';
      if (isText(src) && src[0] === '=') td += ' data-formula="' + esc(src) + '"';
      return td + '>' + esc(show(v)) + '</td>';
    };
    if (size.rows > 0) {
      out.push(rowOpen(0));
      store.inRect(0, 0, cols - 1, size.rows - 1, (rec, x, y) => {
        while (r < y) {
          for (; c < cols; c++) out.push('<td></td>');
          out.push('</tr>');
          r++;
          c = 0;
          out.push(rowOpen(r));
        }
        for (; c < x; c++) out.push('<td></td>');
        out.push(cell(rec));
        c = x + 1;
      });
      while (r < size.rows) {
        for (; c < cols; c++) out.push('<td></td>');
        out.push('</tr>');
        r++;
        c = 0;
        if (r < size.rows) out.push(rowOpen(r));
      }
    }
    out.push('</table>');
    if (layer) out.push(layer.boxes.join('') + '</div>');
    if (size.cut) {
      out.push('<p>This preview shows the first ' + size.rows + ' rows and ' + size.cols + ' columns of ' + used.rows +
        ' rows and ' + used.cols + ' columns. The workbook holds the rest.</p>');
    }
    out.push('</body></html>');
    return '<!DOCTYPE html>\n' + out.join('') + '\n';
  }

  // ---- Saving ----

  function tooLarge(text) {
    const e = new Error('not saved: ' + text + ' A workbook this large could not be opened again, so nothing was written ' +
      'and the file on disk is unchanged. Split the workbook into several, or remove data from it, and save again.');
    e.tooLarge = true;
    return e;
  }

  function reader(sheets) {
    return (sheetName, c, r) => {
      if (!isText(sheetName)) return null;
      const want = sheetName.trim().toLowerCase();
      for (const s of sheets) {
        if (isText(s.name) && s.name.toLowerCase() === want && s.cells) return s.cells.value(c, r);
      }
      return null;
    };
  }

  // Builds the manifest, parts and assets of a save: everything but the call.
  // The calculation record with the names kept as formulas as the workbook
  // holds them now (a sheet rename has changed their texts).
  function withTextNames(calc, texts) {
    if (!Array.isArray(texts)) return calc;
    if (!isObject(calc) && !texts.length) return calc;
    return Object.assign({}, isObject(calc) ? calc : {}, { xnames: texts });
  }

  function buildPackage(doc, path, now, columnName, formatValue) {
    doc = doc || {};
    const account = doc.book && typeof doc.book.toDocument === 'function' ? doc.book.toDocument() : doc;
    const sheets = list(account.sheets);
    const manifest = Object.assign({}, isObject(doc.manifest) ? doc.manifest : {});
    manifest.format = FORMAT;
    manifest.modified = now;
    manifest.title = titleFor(doc.manifest, path);
    manifest.sheets = sheets.map((s) => ({ id: s.id, name: s.name, used: s.cells.used() }));
    const ids = sheets.map((s) => s.id).filter((id) => typeof id === 'number' && isFinite(id));
    manifest.active = account.activeId != null ? account.activeId : sheets.length ? sheets[0].id : null;
    manifest.nextSheetId = account.nextId != null ? account.nextId : (ids.length ? Math.max.apply(null, ids) : 0) + 1;
    const entries = [];
    const parts = {}, assets = {};
    parts[CELLS] = cellsToJson(sheets, account.names, { calc: withTextNames(doc.calc, account.textNames), defaults: doc.defaults });
    const read = reader(sheets);
    for (const s of sheets) {
      parts[part(s.id)] = sheetHtml(s, columnName, formatValue, read);
      entries.push({ file: part(s.id), role: 'sheet', id: s.id });
    }
    entries.push({ file: CELLS, role: 'cells' });
    const extras = isObject(doc.extras) ? doc.extras : null;
    if (extras) {
      for (const [k, v] of Object.entries(isObject(extras.assets) ? extras.assets : {})) if (isText(v)) assets[k] = v;
      for (const [k, v] of Object.entries(isObject(extras.parts) ? extras.parts : {})) if (isText(v) && !(k in parts)) parts[k] = v;
      for (const e of list(extras.manifestParts)) {
        if (!isObject(e) || !isText(e.file) || OWN_ROLES.has(e.role) || entries.some((x) => x.file === e.file)) continue;
        entries.push(e);
      }
    }
    if (opaqueToParts(doc.calc && doc.calc.opaque, parts, assets)) entries.push({ file: XLSX_INDEX, role: 'xlsx' });
    const charts = chartsToJson(sheets);
    if (charts) {
      parts[CHARTS] = charts;
      entries.push({ file: CHARTS, role: 'charts' });
    }
    manifest.parts = entries;
    return { manifest: manifest, parts: parts, assets: assets };
  }

  async function save(doc, path, now, columnName, formatValue, confirmBig) {
    const pkg = buildPackage(doc, path, now, columnName, formatValue);
    const size = sizeCheck(pkg.manifest, pkg.parts);
    if (size.level === 'refuse') throw tooLarge(size.text);
    if (size.level === 'ask' && typeof confirmBig === 'function' && !(await confirmBig(size))) return null;
    return invoke('save_document', { path: path, mime: MIME, manifest: pkg.manifest, parts: pkg.parts, assets: pkg.assets });
  }

  // ---- Opening ----

  const SHEET_PART = /^content\/sheet-[^/]*\.html$/;

  function extrasOf(reply, manifest) {
    const parts = {}, assets = {};
    let any = false;
    for (const [k, v] of Object.entries(isObject(reply.parts) ? reply.parts : {})) {
      if (k === CELLS || k === CHARTS || k === XLSX_INDEX || k === 'manifest.json' || SHEET_PART.test(k)) continue;
      // The xlsx/ folder belongs to the kept Excel parts, text or not.
      if (k.startsWith('xlsx/')) continue;
      parts[k] = v;
      any = true;
    }
    for (const [k, v] of Object.entries(isObject(reply.assets) ? reply.assets : {})) {
      if (k.startsWith('xlsx/')) continue;
      assets[k] = v;
      any = true;
    }
    if (!any) return null;
    const manifestParts = list(manifest && manifest.parts)
      .filter((e) => isObject(e) && isText(e.file) && Object.prototype.hasOwnProperty.call(parts, e.file) && !OWN_ROLES.has(e.role));
    return { parts: parts, assets: assets, manifestParts: manifestParts };
  }

  async function open(path, makeStore, large) {
    const reply = await invoke('open_document', { path: path, large: large === true });
    const raw = isObject(reply && reply.manifest) ? reply.manifest : {};
    const other = otherFormat(raw);
    if (other) throw new Error(other + ', not a workbook, so QiroSheet has not opened it and has changed nothing');
    const manifest = isText(raw.format) && raw.format.trim() ? raw : defaultManifest('Untitled', '');
    const replyParts = isObject(reply.parts) ? reply.parts : {};
    const text = replyParts[CELLS];
    let parsed = null, sheets, names = [], calc = null, defaults = null, bookDropped = 0;
    if (isText(text) && text !== '') {
      parsed = JSON.parse(text);
      sheets = cellsFromJson(parsed, makeStore);
      names = namesFromJson(parsed);
      const K = keepJson();
      const book = K ? K.bookFromJson(parsed) : { calc: null, defaults: null, dropped: 0 };
      calc = book.calc;
      defaults = book.defaults;
      bookDropped = book.dropped;
    } else {
      sheets = [{ id: 1, name: 'Sheet 1', cells: makeStore(), layout: { cols: {}, rows: {} }, keep: null }];
    }
    const opaque = opaqueFromDoc(reply);
    if (opaque && !opaque.damaged) {
      const kept = { parts: opaque.parts, items: opaque.items, macro_enabled: opaque.macro_enabled };
      calc = Object.assign({}, calc || {}, { opaque: kept });
    }
    let chartsDropped = 0;
    if (isText(replyParts[CHARTS])) {
      const charts = chartsFromJson(replyParts[CHARTS]);
      chartsDropped = charts.dropped;
      for (const s of sheets) {
        const mine = charts.bySheet.has(s.id) ? charts.bySheet.get(s.id) : charts.bySheet.get(String(s.id));
        s.objects = mine || [];
      }
    }
    const ids = sheets.map((s) => s.id).filter((id) => typeof id === 'number' && isFinite(id));
    const activeId = sheets.some((s) => s.id === manifest.active) ? manifest.active : sheets.length ? sheets[0].id : null;
    const fromManifest = typeof manifest.nextSheetId === 'number' && isFinite(manifest.nextSheetId) ? manifest.nextSheetId : 0;
    const nextId = Math.max(fromManifest, (ids.length ? Math.max.apply(null, ids) : 0) + 1);
    const newer = (parsed && typeof parsed.version === 'number' && parsed.version > CELLS_VERSION) || !!(opaque && opaque.newer);
    const keepDropped = sheets.reduce((n, s) => n + (s.keepDropped || 0), bookDropped);
    return {
      path: isText(reply.path) ? reply.path : path,
      manifest: manifest,
      sheets: sheets,
      names: names,
      activeId: activeId,
      nextId: nextId,
      manifestError: isText(reply.manifest_error) ? reply.manifest_error : null,
      calc: calc,
      defaults: defaults,
      newerFormat: newer,
      extras: extrasOf(reply, raw),
      keepDropped: keepDropped,
      chartsDropped: chartsDropped,
    };
  }

  const SheetIO = {
    MIME: MIME,
    FORMAT: FORMAT,
    CELLS: CELLS,
    CHARTS: CHARTS,
    XLSX_INDEX: XLSX_INDEX,
    DEFAULT_LIMITS: DEFAULT_LIMITS,
    limits: Object.assign({}, DEFAULT_LIMITS),
    MEMORY_PER_BYTE: MEMORY_PER_BYTE,
    PREVIEW_CELLS: PREVIEW_CELLS,
    PREVIEW_MOST: PREVIEW_MOST,
    PREVIEW_COLS: PREVIEW_COLS,
    invoke: invoke,
    messageText: Bridge.messageText,
    uploadsAvailable: Bridge.uploadsAvailable,
    upload: Bridge.upload,
    sendAhead: Bridge.sendAhead,
    sendEarly: Bridge.sendEarly,
    nextTurn: Bridge.nextTurn,
    UPLOAD_MIN: Bridge.UPLOAD_MIN,
    UPLOAD_PART: Bridge.UPLOAD_PART,
    UPLOAD_BYTES: Bridge.UPLOAD_BYTES,
    // Whether the page runs inside the host, so that host commands can be called.
    get hasBackend() { return Bridge.hasBackend; },
    part: part,
    save: save,
    open: open,
    sizeCheck: sizeCheck,
    utf8Bytes: utf8Bytes,
    sizeText: sizeText,
    memoryText: memoryText,
    titleFor: titleFor,
    defaultManifest: defaultManifest,
    cellsToJson: cellsToJson,
    cellsToJsonPieces: cellsToJsonPieces,
    cellsFromJson: cellsFromJson,
    namesFromJson: namesFromJson,
    namesToJson: namesToJson,
    rangeText: rangeText,
    rangeFromText: rangeFromText,
    layoutToJson: layoutToJson,
    layoutFromJson: layoutFromJson,
    workbookNamesFromJson: workbookNamesFromJson,
    outsideSentence: outsideSentence,
    cleanFilter: cleanFilter,
    chartsToJson: chartsToJson,
    chartsFromJson: chartsFromJson,
    opaqueToParts: opaqueToParts,
    opaqueFromDoc: opaqueFromDoc,
    previewSize: previewSize,
    sheetHtml: sheetHtml,
  };
  root.SheetIO = SheetIO;
  if (typeof module === 'object' && module.exports) module.exports = SheetIO;
})(typeof globalThis !== 'undefined' ? globalThis : this);
