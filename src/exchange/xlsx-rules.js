'use strict';
// The rules of working on a workbook in the Excel format: what may be typed
// and named there, what a write would leave out, what an opened file lost,
// and how a lookup keeps its meaning across the file boundary. Pure: the
// registry, the workbook and the function-origin lookup come as arguments.
// Reads the globals SheetFormula.
(function (root) {
  const APP = 'qirosheet';
  const OWN_FORMAT = 'wbkq';
  // Lookups whose left-out last argument means another match on each side:
  // name -> [arguments when it is left out, Excel's default, ours].
  const LOOKUP_DEFAULTS = Object.freeze({
    VLOOKUP: Object.freeze([3, 'TRUE', 'FALSE']),
    HLOOKUP: Object.freeze([3, 'TRUE', 'FALSE']),
    MATCH: Object.freeze([2, '1', '0']),
  });
  const NAME_MAX = 31; // UTF-16 units, as Excel counts them
  const FORBIDDEN = /[\[\]:*?\/\\]/g;
  const FORBIDDEN_ONE = /[\[\]:*?\/\\]/;
  const RESERVED = 'history'; // Excel keeps a sheet of this name for change tracking
  const MISSING_LIST = /^This control is not in the .* feature list yet\.$/;
  const SHEET_NAME_REASON = 'Excel sheet names are at most 31 characters, cannot repeat when compared without regard to case, and cannot contain : \\ / ? * [ ].';
  const APOSTROPHE_REASON = 'Excel sheet names cannot begin or end with an apostrophe.';
  const RESERVED_REASON = 'Excel keeps the sheet name History for itself.';
  const IMPORT_REASON = 'QiroSheet has no place for it yet';
  const PICTURE_REASON = 'The QiroSheet format has no place for it yet.';

  const GROUPS = [
    ['Calculation settings', ['calculation', 'precision', 'reference style', 'iterative']],
    ['Sheet view and window', ['gridline', 'headings', 'zero values', 'right-to-left sheet', 'formulas shown', 'zoom',
      'page layout', 'outline symbols', 'ruler', 'frozen', 'split panes', 'window settings', 'text direction']],
    ['Printing', ['print', 'header and footer']],
    ['Cell formatting', ['border', 'wrapped', 'vertical alignment', 'indented', 'alignments', 'pattern fills', 'palette',
      'rotation', 'shrink', 'unlocked', 'hidden formulas', 'superscript', 'formatting inside', 'number formats']],
    ['Rows and columns', ['hidden rows', 'hidden columns', 'grouped', 'row display', 'column display', 'row height',
      'column width', 'rows hidden', 'thick', 'outline settings', 'differs between sheets']],
    ['Sheets and workbook', ['hidden sheets', 'very hidden', 'protection', 'workbook options', 'workbook hides', 'macro code',
      'other workbook', 'other sheet', 'tab colours', 'extensions', 'link update', 'defined names']],
    ['Data and objects', ['merged', 'filter ranges', 'validation', 'conditional', 'hyperlink', 'filters', 'table', 'charts',
      'pictures', 'shapes', 'comments', 'pivot', 'links to other', 'macros', 'embedded', 'slicers', 'array formulas',
      'rich-data', 'what-if', 'sparklines', 'custom document', 'connections', 'other content', 'data tables']],
    ['Values', ['error values', 'times of day']],
  ];

  const isFn = (f) => typeof f === 'function';

  // ---- Calls in a formula ------------------------------------------------

  function callsIn(text) {
    if (typeof text !== 'string' || text[0] !== '=') return [];
    const bare = text.replace(/"(?:[^"]|"")*"?/g, '""');
    const out = [];
    const re = /[A-Za-z_][A-Za-z0-9_.]*(?=\s*\()/g;
    let m;
    while ((m = re.exec(bare)) !== null) out.push(m[0].toUpperCase());
    return out;
  }

  function nativeCalls(text, originOf) {
    if (!isFn(originOf)) return [];
    const out = [];
    for (const name of callsIn(text)) if (out.indexOf(name) < 0 && originOf(name) === 'native') out.push(name);
    return out;
  }

  // ---- Failing closed ----------------------------------------------------

  function carries(registry, format, feature) {
    if (format === OWN_FORMAT) return true;
    if (!registry || !isFn(registry.formatInfo) || !isFn(registry.state)) return false;
    const info = registry.formatInfo(APP, format);
    if (!info) return false;
    if (info.own) return true;
    if (!info.capabilities) return false;
    return registry.state(APP, format, feature) === 'carried';
  }

  function reasonFor(registry, format, feature, fallback) {
    const r = registry && isFn(registry.blockedReason) ? registry.blockedReason(APP, format, feature) : false;
    return typeof r === 'string' && r && !MISSING_LIST.test(r) ? r : fallback;
  }

  function entryRefusal(registry, format, text, originOf) {
    const names = nativeCalls(text, originOf);
    if (!names.length || carries(registry, format, 'native-functions')) return null;
    return names.join(', ') + (names.length === 1 ? ' is not an Excel function' : ' are not Excel functions') +
      ', so Excel would show #NAME? for this formula. ' +
      'Use Save as to switch this workbook to the QiroSheet format to keep it.';
  }

  // ---- Sheet names -------------------------------------------------------

  const apostropheEnds = (name) => name[0] === '\'' || name[name.length - 1] === '\'';

  function badSheetName(name) {
    if (typeof name !== 'string' || name.trim() === '') return true;
    return name.length > NAME_MAX || FORBIDDEN_ONE.test(name) || apostropheEnds(name) ||
      name.toLowerCase() === RESERVED;
  }

  function sheetNameRefusal(registry, format, name) {
    if (!badSheetName(name) || carries(registry, format, 'sheet-names')) return null;
    const n = typeof name === 'string' ? name : '';
    if (n.trim() !== '' && n.length <= NAME_MAX && !FORBIDDEN_ONE.test(n)) {
      if (apostropheEnds(n)) return APOSTROPHE_REASON;
      if (n.toLowerCase() === RESERVED) return RESERVED_REASON;
    }
    return reasonFor(registry, format, 'sheet-names', SHEET_NAME_REASON);
  }

  // The first `units` UTF-16 units, never half of a surrogate pair.
  function cut(s, units) {
    if (s.length <= units) return s;
    let end = units;
    const last = s.charCodeAt(end - 1);
    if (last >= 0xd800 && last <= 0xdbff) end--;
    return s.slice(0, end);
  }

  const trimApostrophes = (s) => s.replace(/^'+|'+$/g, '');

  function excelSheetName(name, taken) {
    const used = new Set((Array.isArray(taken) ? taken : []).map((t) => String(t).toLowerCase()));
    used.add(RESERVED);
    let base = trimApostrophes(cut(trimApostrophes(String(name == null ? '' : name).replace(FORBIDDEN, '')), NAME_MAX));
    if (base.trim() === '') base = 'Sheet';
    if (!used.has(base.toLowerCase())) return base;
    for (let k = 2; ; k++) {
      const suffix = ' (' + k + ')';
      const candidate = cut(base, NAME_MAX - suffix.length) + suffix;
      if (!used.has(candidate.toLowerCase())) return candidate;
    }
  }

  function sheetRenames(sheets) {
    const taken = [];
    const lowered = new Set();
    const out = [];
    for (const s of Array.isArray(sheets) ? sheets : []) {
      if (!s) continue;
      const from = typeof s.name === 'string' ? s.name : '';
      let to = from;
      if (badSheetName(from) || lowered.has(from.toLowerCase())) {
        to = excelSheetName(from, taken);
        out.push({ id: s.id, from: from, to: to });
      }
      taken.push(to);
      lowered.add(to.toLowerCase());
    }
    return out;
  }

  // ---- Lookup defaults ---------------------------------------------------

  // Index just past quoted text opening at i (a doubled quote stands for one).
  function pastQuote(s, i) {
    const q = s[i];
    let j = i + 1;
    while (j < s.length) {
      if (s[j] === q) {
        if (s[j + 1] === q) { j += 2; continue; }
        return j + 1;
      }
      j++;
    }
    return s.length;
  }

  // Index just past the bracketed part opening at i. Inside a structured
  // reference an apostrophe escapes the next character.
  function pastBracket(s, i) {
    let depth = 0;
    for (let j = i; j < s.length; j++) {
      const ch = s[j];
      if (ch === '\'') { j++; continue; }
      if (ch === '[') depth++;
      else if (ch === ']' && --depth === 0) return j + 1;
    }
    return s.length;
  }

  // Index of the ")" that closes the "(" at i, or -1.
  function closing(s, i) {
    let depth = 0;
    for (let j = i; j < s.length; j++) {
      const ch = s[j];
      if (ch === '"' || ch === '\'') { j = pastQuote(s, j) - 1; continue; }
      if (ch === '[') { j = pastBracket(s, j) - 1; continue; }
      if (ch === '(') depth++;
      else if (ch === ')' && --depth === 0) return j;
    }
    return -1;
  }

  // Arguments split at the commas outside (), {}, [] and quoted text.
  function splitArgs(s) {
    const out = [];
    let depth = 0, from = 0;
    for (let j = 0; j < s.length; j++) {
      const ch = s[j];
      if (ch === '"' || ch === '\'') { j = pastQuote(s, j) - 1; continue; }
      if (ch === '[') { j = pastBracket(s, j) - 1; continue; }
      if (ch === '(' || ch === '{') depth++;
      else if (ch === ')' || ch === '}') depth--;
      else if (ch === ',' && depth === 0) { out.push(s.slice(from, j)); from = j + 1; }
    }
    out.push(s.slice(from));
    return out;
  }

  const wordStart = (c) => (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || c === 95;
  const wordPart = (c) => wordStart(c) || (c >= 48 && c <= 57) || c === 46;

  function rewrite(s, reading) {
    let out = '';
    let i = 0;
    while (i < s.length) {
      const ch = s[i];
      if (ch === '"' || ch === '\'') { const j = pastQuote(s, i); out += s.slice(i, j); i = j; continue; }
      if (ch === '[') { const j = pastBracket(s, i); out += s.slice(i, j); i = j; continue; }
      if (!wordStart(s.charCodeAt(i))) { out += ch; i++; continue; }
      let j = i + 1;
      while (j < s.length && wordPart(s.charCodeAt(j))) j++;
      const word = s.slice(i, j);
      let k = j;
      while (k < s.length && (s[k] === ' ' || s[k] === '\t' || s[k] === '\n' || s[k] === '\r')) k++;
      const close = s[k] === '(' ? closing(s, k) : -1;
      if (close < 0) { out += word; i = j; continue; }
      const args = splitArgs(s.slice(k + 1, close)).map((a) => rewrite(a, reading));
      const rule = LOOKUP_DEFAULTS[word.toUpperCase()];
      if (rule && args.length === rule[0] && args.every((a) => a.trim() !== '')) args.push(reading ? rule[1] : rule[2]);
      out += word + s.slice(j, k) + '(' + args.join(',') + ')';
      i = close + 1;
    }
    return out;
  }

  function lookupDefaults(text, reading) {
    // a text without a bracket calls nothing, and is read as it stands
    if (typeof text !== 'string' || text[0] !== '=' || text.indexOf('(') < 0 || !/LOOKUP|MATCH/i.test(text)) return text;
    return '=' + rewrite(text.slice(1), !!reading);
  }

  // ---- What a workbook has -----------------------------------------------

  function sizeOf(x) {
    if (!x) return 0;
    if (typeof x.size === 'number') return x.size;
    if (Array.isArray(x)) return x.length;
    return typeof x === 'object' ? Object.keys(x).length : 0;
  }

  function sheetsOf(workbook) { return workbook && Array.isArray(workbook.sheets) ? workbook.sheets : []; }

  function formulaCellsOf(store) {
    if (!store) return [];
    if (isFn(store.formulaCells)) return store.formulaCells();
    return isFn(store.entries) ? store.entries().filter((e) => typeof e.src === 'string' && e.src[0] === '=') : [];
  }

  function namesAt(workbook, sheetId) {
    const e = workbook && workbook.engine;
    return e && isFn(e.namesOn) ? sizeOf(e.namesOn(sheetId)) : 0;
  }

  function inventory(workbook, originOf) {
    const inv = {};
    const add = (id, n, detail) => {
      if (!n) return;
      const e = inv[id] || (inv[id] = { count: 0, detail: [] });
      e.count += n;
      if (typeof detail === 'string' && detail && e.detail.indexOf(detail) < 0) e.detail.push(detail);
    };
    for (const s of sheetsOf(workbook)) {
      const layout = s.layout || {};
      add('row-heights', sizeOf(layout.rows), s.name);
      const fr = layout.frozen;
      add('frozen-panes', fr && ((fr.rows | 0) > 0 || (fr.cols | 0) > 0) ? 1 : 0, s.name);
      add('defined-names', namesAt(workbook, s.id), s.name);
      let native = 0;
      if (isFn(originOf)) for (const cell of formulaCellsOf(s.cells)) if (nativeCalls(cell.src, originOf).length) native++;
      add('native-functions', native);
    }
    add('defined-names', namesAt(workbook, null));
    for (const r of sheetRenames(sheetsOf(workbook))) add('sheet-names', 1, r.from);
    return inv;
  }

  function nativeNamesInUse(workbook, originOf) {
    const seen = new Set();
    for (const s of sheetsOf(workbook)) {
      for (const cell of formulaCellsOf(s.cells)) for (const n of nativeCalls(cell.src, originOf)) seen.add(n);
    }
    return [...seen].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  }

  function modelLosses(registry, format, workbook, originOf, propsSet) {
    if (!registry || !isFn(registry.formatInfo)) throw new Error('the format registry is needed to tell what a save would leave out');
    const inv = inventory(workbook, originOf);
    if (propsSet) inv['document-properties'] = { count: 1, detail: [] };
    const info = registry.formatInfo(APP, format);
    if (!info || info.own || !info.capabilities || !Array.isArray(info.capabilities.features)) return [];
    const out = [];
    for (const row of info.capabilities.features) {
      const have = inv[row.id];
      if (row.state === 'carried' || !have) continue;
      let reason = row.reason;
      if (row.id === 'native-functions') {
        const names = nativeNamesInUse(workbook, originOf);
        reason = names.join(', ') + (names.length === 1 ? ' is' : ' are') + ' not in Excel, so ' +
          (have.count === 1 ? 'this formula shows' : 'these formulas show') + ' #NAME? there.';
      } else if (row.id === 'sheet-names') {
        reason = 'These sheet names are renamed to fit Excel (31 characters, none of : \\ / ? * [ ]): ' + have.detail.join(', ') + '.';
      }
      out.push({ id: row.id, label: row.label, count: have.count, reason: reason, state: row.state });
    }
    return out;
  }

  // ---- What an opened file lost ------------------------------------------

  function groupOf(text) {
    const t = String(text == null ? '' : text);
    for (const [heading, patterns] of GROUPS) if (patterns.some((p) => t.indexOf(p) >= 0)) return heading;
    return 'Other';
  }

  function itemText(item) {
    let s = String(item.what == null ? '' : item.what);
    if (item.count > 1) s += ' (' + item.count + ')';
    const d = typeof item.detail === 'string' ? item.detail : '';
    if (d) s += (d.indexOf('in ') === 0 ? ' ' : ', ') + d;
    return s;
  }

  function importLossSentences(items) {
    const groups = new Map();
    for (const item of Array.isArray(items) ? items : []) {
      if (!item || item.kept) continue;
      const g = groupOf(item.what);
      if (!groups.has(g)) groups.set(g, []);
      groups.get(g).push(itemText(item));
    }
    return [...groups].map(([heading, list]) => heading + ': ' + list.join('; ') + '.');
  }

  function importLosses(items) {
    return (Array.isArray(items) ? items : []).filter((item) => item && !item.kept).map((item) => ({
      id: 'import', label: item.what, count: item.count, reason: IMPORT_REASON, state: 'writer-gap',
    }));
  }

  function excelOnlyLosses(workbook) {
    let n = 0;
    for (const s of sheetsOf(workbook)) {
      for (const o of Array.isArray(s.objects) ? s.objects : []) if (o && o.kind === 'picture') n++;
    }
    return n ? [{ id: 'pictures', label: 'Pictures', count: n, reason: PICTURE_REASON, state: 'format-limit' }] : [];
  }

  const SheetXlsxRules = {
    APP: APP,
    OWN_FORMAT: OWN_FORMAT,
    LOOKUP_DEFAULTS: LOOKUP_DEFAULTS,
    callsIn: callsIn,
    nativeCalls: nativeCalls,
    carries: carries,
    entryRefusal: entryRefusal,
    sheetNameRefusal: sheetNameRefusal,
    lookupDefaults: lookupDefaults,
    badSheetName: badSheetName,
    excelSheetName: excelSheetName,
    sheetRenames: sheetRenames,
    inventory: inventory,
    nativeNamesInUse: nativeNamesInUse,
    modelLosses: modelLosses,
    groupOf: groupOf,
    importLossSentences: importLossSentences,
    importLosses: importLosses,
    excelOnlyLosses: excelOnlyLosses,
  };

  root.SheetXlsxRules = SheetXlsxRules;
  if (typeof module === 'object' && module.exports) module.exports = SheetXlsxRules;
})(typeof globalThis !== 'undefined' ? globalThis : this);
