'use strict';
// The open workbook turned into the book the Excel export writes: every
// sheet's cells with the look they have on screen, its keep records, charts
// and pictures, and the workbook's names, properties, calculation record and
// defaults. Save, Save as, Export a copy and conversions all come through
// here. Reads the workbook and changes nothing in it.
// Reads the globals SheetCells, SheetFormula, SheetLooks, SheetValues, SheetXlsxRules, SheetCharts.
(function (root) {
  const GRID_W = 104; // a column nobody resized, as the grid draws it
  const GRID_H = 24;
  const DATETIME_CODE = 'yyyy-mm-dd hh:mm:ss';
  const LET_OR_LAMBDA = /(^|[^A-Za-z0-9_]|_xlfn\.)(LET|LAMBDA)\s*\(/i;
  const NUMBERLIKE = /^\s*[+-]?[0-9.]/;

  const list = (v) => (Array.isArray(v) ? v : []);
  const isText = (v) => typeof v === 'string';
  const COL_MAX = 16383;
  const ROW_MAX = 1048575;
  const num = (v) => (typeof v === 'number' && isFinite(v) ? v : null);
  const values = () => root.SheetValues;

  const parseRef = (text) => root.SheetCharts.parseRef(text);
  const lookOf = (chart) => root.SheetCharts.lookOf(chart);

  // ---- Formula texts ----

  // LET and LAMBDA parameters as a file spells them: "_xlpm." on each
  // declaration and on each use inside its scope, never on an outside name
  // that shares a parameter's name. One pass over the tokens with a frame
  // per open bracket; a LET name is seen from the argument after its value
  // on, a LAMBDA parameter in the arguments after it (its body).
  function paramPrefixes(src) {
    if (!LET_OR_LAMBDA.test(src)) return src;
    const F = root.SheetFormula;
    if (!F || typeof F.tokenize !== 'function') return src;
    const body = src.slice(1);
    let tokens;
    // A text that cannot be read here is fine only when it is Excel's already.
    try { tokens = F.tokenize(body); } catch (e) { return /_xlpm\./i.test(body) ? src : null; }
    const frames = [];
    const at = [];
    const bound = (name) => {
      for (let i = frames.length - 1; i >= 0; i--) {
        const f = frames[i];
        const from = f.names ? f.names.get(name) : undefined;
        if (from !== undefined && f.arg >= from) return true;
      }
      return false;
    };
    for (let i = 0; i < tokens.length; i++) {
      const t = tokens[i];
      const prev = tokens[i - 1];
      if (t.t === '(' || t.t === '{') {
        const kind = t.t === '(' && prev && prev.t === 'name' ? String(prev.v).toUpperCase() : '';
        frames.push({ kind: kind === 'LET' || kind === 'LAMBDA' ? kind : '', arg: 0, names: null });
        continue;
      }
      if (t.t === ')' || t.t === '}') { frames.pop(); continue; }
      const top = frames[frames.length - 1];
      if (t.t === ',') { if (top) top.arg++; continue; }
      if (t.t !== 'name' || (prev && prev.t === 'sheet')) continue;
      const name = String(t.v).toUpperCase();
      const next = tokens[i + 1];
      const whole = (!prev || prev.t === '(' || prev.t === ',') && next && next.t === ',';
      const declares = top && top.kind && whole && (top.kind === 'LAMBDA' || top.arg % 2 === 0);
      if (declares || bound(name)) at.push(t);
      // A LET name's own value still sees the outside name.
      if (declares) (top.names || (top.names = new Map())).set(name, top.arg + (top.kind === 'LET' ? 2 : 1));
    }
    if (!at.length) return src;
    let out = body;
    for (let i = at.length - 1; i >= 0; i--) {
      const t = at[i];
      if (/^_xlpm\./i.test(t.raw || '')) continue;
      out = out.slice(0, t.at) + '_xlpm.' + out.slice(t.at);
    }
    return '=' + out;
  }

  // A formula as the file had it while the cell still holds what the import
  // made of it; otherwise the page's text with Excel's spellings.
  function outgoingFormula(src, asRead) {
    if (asRead && Object.prototype.hasOwnProperty.call(asRead, src)) return asRead[src];
    if (!namesRewritten(src)) return src;
    const R = root.SheetXlsxRules;
    const text = R && typeof R.lookupDefaults === 'function' ? R.lookupDefaults(src, false) : src;
    const out = paramPrefixes(text);
    // Parameters that cannot be found go unprefixed, which Excel cannot read.
    if (out === null) { if (unreadable) unreadable.push(src); return text; }
    return out;
  }
  // Whether a formula may hold LOOKUP, MATCH, LET or LAMBDA, which have
  // their own spellings in a file: without an L or an M it holds none, and
  // most formulas are read so with no pattern tried.
  function namesRewritten(src) {
    for (let i = 1; i < src.length; i++) {
      const u = src.charCodeAt(i) | 32;
      if (u === 108 || u === 109) return true;
    }
    return false;
  }
  // The cells of the build under way whose formula Excel cannot read as written.
  let unreadable = null;

  // ---- Looks ----

  function dateLook(look, v) {
    if (!v || v.type !== 'number' || !v.format) return look;
    const kind = v.format.kind;
    if (kind !== 'date' && kind !== 'datetime') return look;
    if (look && (look.fmt || look.nf)) return look;
    const out = Object.assign({}, look || {});
    out.fmt = 'date';
    if (kind === 'datetime') out.datefmt = DATETIME_CODE;
    return out;
  }

  // The number format Excel shows for a look that typing gave: "15%" is
  // 0%, "1.50" is 0.00, "1,234" is #,##0. Dates go by dateLook.
  const MOST_PLACES = 30; // Excel's most decimals in a format
  const zeros = (p) => {
    const n = Math.min(MOST_PLACES, Math.max(0, Math.floor(p) || 0));
    return n ? '.' + '0'.repeat(n) : '';
  };
  // Places that Excel's General shows alike ("12.5" typed) need no format:
  // only typed trailing zeros do, or every decimal read from a file would
  // leave with one.
  const placesCode = (n, places, fixed) => (String(n) === (fixed === undefined ? n.toFixed(places) : fixed) ? null : '0' + zeros(places));
  function typedCode(n, format) {
    if (!format) return null;
    if (format.kind === 'percent') return '0' + zeros(format.places) + '%';
    if (format.kind === 'number') return format.group ? '#,##0' + zeros(format.places) : placesCode(n, Math.min(MOST_PLACES, format.places | 0));
    return null;
  }

  // Dates leave as 1900 serials whatever system the file came in: the import
  // converts 1904 serials and the host never writes the 1904 flag back.
  function typedOut(v) {
    if (v && v.type === 'number') return isFinite(v.n) ? v.n : null;
    return values().toTyped(v);
  }

  // ---- One sheet ----

  function quoteLiteral(text) {
    const t = text.trim().toLowerCase();
    return NUMBERLIKE.test(text) || t === 'true' || t === 'false' || text[0] === '=' || text[0] === '\'';
  }

  // ---- Cells as JSON text ----

  // A piece of JSON text that goes into the host call as it stands: SheetIO
  // splices it in, so the cells of a large sheet are never made objects.
  const JSON_TEXT = Symbol.for('qiro.json-text');
  const jsonText = (text) => ({ [JSON_TEXT]: text });
  const NEEDS_ESCAPE = /["\\\u0000-\u001f\ud800-\udfff]/;
  const quote = (s) => (NEEDS_ESCAPE.test(s) ? JSON.stringify(s) : '"' + s + '"');
  const numText = (n) => (isFinite(n) ? String(n) : 'null');
  const LOOK_CACHE = 4096;
  const SHAPED_ROOM = 128; // a cell's opening and most formulas kept as shapes

  // Whether a shape's text between its references is plain ASCII that JSON
  // writes as it stands and names nothing Excel spells its own way (no L or
  // M, which outgoingFormula looks for): a reference's letters, always
  // followed by its row, spell no function, and need no escape.
  const plainShapes = new WeakMap();
  const plainChunk = (s) => {
    for (let i = 0; i < s.length; i++) {
      const u = s.charCodeAt(i);
      if (u < 32 || u === 34 || u === 92 || u >= 0x80 || (u | 32) === 108 || (u | 32) === 109) return false;
    }
    return true;
  };
  function plainShape(shape) {
    let plain = plainShapes.get(shape);
    if (plain === undefined) plainShapes.set(shape, (plain = shape.parts.chunks.every(plainChunk)));
    return plain;
  }

  // The cells' JSON text written straight as its UTF-8 bytes, in blocks of
  // about a MiB that the call sends as they stand: a million cells made as
  // strings and joined cost the page more than the bytes themselves. A text
  // is never cut between blocks, so each block is whole UTF-8.
  const BLOCK = 1 << 20;
  // A block ends between two cells once this near full, so that it holds
  // whole cells and the host can read them as they come.
  const CELL_ROOM = 1024;
  const encoder = typeof TextEncoder === 'function' ? new TextEncoder() : null;
  // `finished`, when given, has each full block as soon as it is full, for
  // a caller that sends it on while the rest is made; the last block, which
  // may be short, is only in the list.
  class JsonBytes {
    constructor(finished) { this.blocks = []; this.b = new Uint8Array(BLOCK); this.at = 0; this.first = true; this.finished = finished || null; }
    next(n) {
      const block = this.b.subarray(0, this.at);
      this.blocks.push(block);
      if (this.finished) this.finished(block);
      this.b = new Uint8Array(Math.max(BLOCK, n));
      this.at = 0;
    }
    // The comma before every member but the first.
    member() {
      if (this.first) { this.first = false; return; }
      if (this.at === this.b.length) this.next(1);
      this.b[this.at++] = 44;
    }
    // Between two cells: a block near full ends here.
    cut() { if (this.at > this.b.length - CELL_ROOM) this.next(0); }
    byte(x) {
      if (this.at === this.b.length) this.next(1);
      this.b[this.at++] = x;
    }
    text(s) {
      const n = s.length;
      if (this.at + 3 * n > this.b.length) this.next(3 * n);
      const b = this.b;
      let at = this.at;
      for (let i = 0; i < n; i++) {
        const u = s.charCodeAt(i);
        if (u >= 0x80) { this.at = at + encoder.encodeInto(s.slice(i), b.subarray(at)).written; return; }
        b[at++] = u;
      }
      this.at = at;
    }
    // A text as JSON writes it. Plain ASCII, nearly every text of a big
    // sheet, is copied and checked in the same pass; anything else is
    // written again from its opening quote the long way.
    quoted(s) {
      const n = s.length;
      if (this.at + n + 2 > this.b.length) this.next(3 * n + 2);
      const b = this.b, from = this.at;
      let at = from;
      b[at++] = 34;
      for (let i = 0; i < n; i++) {
        const u = s.charCodeAt(i);
        if (u < 32 || u === 34 || u === 92 || u >= 0x80) { this.at = from; this.quotedSlow(s); return; }
        b[at++] = u;
      }
      b[at++] = 34;
      this.at = at;
    }
    quotedSlow(s) {
      if (NEEDS_ESCAPE.test(s)) { this.text(JSON.stringify(s)); return; }
      this.byte(34);
      this.text(s);
      this.byte(34);
    }
    // A number as String(n) writes it; a whole one of up to nine digits by
    // its digits, with no string made.
    num(n) {
      if (n !== (n | 0) || n < -999999999 || n > 999999999) { this.text(numText(n)); return; }
      if (this.at + 11 > this.b.length) this.next(11);
      const b = this.b;
      let v = n | 0;
      if (v < 0) { b[this.at++] = 45; v = -v; }
      const d = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : v < 100000 ? 5 : v < 1000000 ? 6 : v < 10000000 ? 7 : v < 100000000 ? 8 : 9;
      const end = this.at + d;
      for (let at = end - 1; at >= this.at; at--) { const q = (v / 10) | 0; b[at] = 48 + v - q * 10; v = q; }
      this.at = end;
    }
    // Room for n bytes in the block under way.
    room(n) { if (this.at + n > this.b.length) this.next(n); }
    // A formula kept as its shape, quoted, written at its cell with no text
    // made and within the block under way; false where the shape is not
    // plain or its text does not fit: those go the long way.
    shaped(shape, c, r) {
      if (!plainShape(shape)) return false;
      const b = this.b, from = this.at;
      b[from] = 34;
      const end = root.SheetCells.shapedBytes(shape, c, r, b, from + 1, b.length - 1);
      if (end < 0) return false;
      b[end] = 34;
      this.at = end + 1;
      return true;
    }
    done() {
      this.blocks.push(this.b.subarray(0, this.at));
      this.b = null;
      return this.blocks;
    }
  }

  // The typed value a cell leaves with, as JSON text (typedOut's value).
  function valueText(v) {
    if (!v) return 'null';
    switch (v.type) {
      case 'number': return numText(v.n);
      case 'string': return quote(v.s);
      case 'boolean': return v.b ? 'true' : 'false';
      case 'error': if (!v.pending && typeof v.code === 'string') return '{"error":' + quote(v.code) + '}';
      // falls through
      default: return JSON.stringify(typedOut(v));
    }
  }

  // Looks as JSON text, each distinct look written once: cells share their
  // style objects, and a dated number's look is its own look plus the date.
  function lookTexts() {
    const plain = new Map(), dated = new Map(), timed = new Map(), typed = new Map();
    const cached = (m, look, make) => {
      let t = m.get(look);
      if (t === undefined) {
        if (m.size >= LOOK_CACHE) m.clear();
        t = make();
        m.set(look, t);
      }
      return t;
    };
    // A typed look shows only where the cell's own look sets no format.
    const withCode = (look, code) => {
      let m = typed.get(code);
      if (!m) { m = new Map(); typed.set(code, m); }
      return cached(m, look, () => JSON.stringify(Object.assign({}, look || {}, { nf: code })));
    };
    return (look, v, src, formula, code) => {
      const kind = v && v.type === 'number' && v.format ? v.format.kind : null;
      // Only a typed entry: a formula's result keeps the look of its cell.
      if (code === undefined && !formula && kind && kind !== 'date' && kind !== 'datetime') code = typedCode(v.n, v.format);
      if (code && !(look && (look.fmt || look.nf))) {
        if (!(look && look.rich)) return withCode(look, code);
        look = Object.assign({}, look, { nf: code });
      }
      const rich = look && look.rich;
      if (kind === 'date' || kind === 'datetime') {
        if (!rich) return cached(kind === 'date' ? dated : timed, look, () => JSON.stringify(dateLook(look, v)));
        look = dateLook(look, v);
      }
      if (rich) {
        const joined = Array.isArray(look.rich) ? look.rich.map((x) => (x && x.t) || '').join('') : '';
        if (formula || joined !== src) { look = Object.assign({}, look); delete look.rich; }
        return JSON.stringify(look);
      }
      return look ? cached(plain, look, () => JSON.stringify(look)) : 'null';
    };
  }

  // A spilled value as the text of its cell.
  function ghostSrc(v) {
    const text = values().toText(v);
    return v.type === 'string' && quoteLiteral(text) ? '\'' + text : text;
  }

  // The cells of a sheet as the JSON text of the book's cell list: one walk
  // over the store, each cell written straight to text.
  function sheetCells(sheet, finished) {
    const store = sheet.cells;
    const V = values();
    const L = root.SheetLooks;
    const C = root.SheetCells;
    const keep = sheet.keep || {};
    const asRead = keep.fileTexts && typeof keep.fileTexts === 'object' ? keep.fileTexts : null;
    const rowRuns = Array.isArray(keep.rowStyles) && keep.rowStyles.length ? keep.rowStyles : null;
    const colRuns = Array.isArray(keep.colStyles) && keep.colStyles.length ? keep.colStyles : null;
    const at = L && typeof L.at === 'function' ? L.at : () => null;
    const runLook = (c, r) => (rowRuns && at(rowRuns, r)) || (colRuns && at(colRuns, c)) || null;
    const lookText = lookTexts();
    // One walk gives every cell with its own style; the styled places
    // without a cell are the styled empty cells.
    const unpaired = [];
    const out = new JsonBytes(finished);
    out.byte(91);
    const put = (text) => { out.member(); out.text(text); };
    // A cell's opening, up to its text: the column's part made once per
    // column, the row's once per row (the walk goes row by row).
    const colHeads = [];
    let headRow = -1, rowPart = '', rowPartQ = '';
    const head = (c, r) => {
      if (r !== headRow) { headRow = r; rowPart = r + ',"src":'; rowPartQ = rowPart + '"'; }
      return (colHeads[c] || (colHeads[c] = '{"c":' + c + ',"r":')) + rowPart;
    };
    // The same with the opening quote of a number's text.
    const headQ = (c, r) => {
      if (r !== headRow) head(c, r);
      return (colHeads[c] || (colHeads[c] = '{"c":' + c + ',"r":')) + rowPartQ;
    };
    // A cell without a look goes as the array of its first members (column,
    // row, text, value), which the host reads as the record: a third of the
    // text of a big sheet less to build, send and read.
    const openArray = (c, r) => {
      out.byte(91);
      out.num(c);
      out.byte(44);
      out.num(r);
      out.byte(44);
    };
    const NUMBER = C.WALK_NUMBER, TEXT = C.WALK_TEXT, RECORD = C.WALK_RECORD, PLACES = C.WALK_PLACES, STYLE = C.WALK_STYLE;
    const FORMULA_NUMBER = C.WALK_FORMULA_NUMBER, FORMULA_ERROR = C.WALK_FORMULA_ERROR;
    // An error result's JSON by its code; null for one the file must hold
    // as not yet calculated, which takes its record.
    const errorTexts = new Map();
    const errorText = (code) => {
      let t = errorTexts.get(code);
      if (t === undefined) errorTexts.set(code, (t = V.uncalculable({ type: 'error', code: code }) ? null : '{"error":' + quote(code) + '}'));
      return t;
    };
    // A formula kept as its shape and going out as the store writes it is
    // written at its cell, the text never made; the rest is made its text.
    const asWritten = !asRead || Object.keys(asRead).length === 0;
    store.walkStyled((c, r, kind, num, o, own) => {
      if (kind === STYLE) { unpaired.push({ c: c, r: r, style: own }); return; }
      out.cut();
      let look = own;
      if (!look && (rowRuns || colRuns)) look = runLook(c, r);
      // A plain number or text is all in its text, which the host reads
      // alike: it goes without its value, and without a look it has none.
      if (kind === NUMBER) {
        if (!look) {
          out.member();
          openArray(c, r);
          out.byte(34);
          out.num(num);
          out.byte(34);
          out.byte(93);
          return;
        }
        const src = String(num);
        put(headQ(c, r));
        out.text(src);
        out.text('","style":');
        out.text(lookText(look, null, src, false));
        out.byte(125);
        return;
      }
      if (kind === TEXT) {
        if (look) { put(head(c, r) + quote(o) + ',"style":' + lookText(look, null, o, false) + '}'); return; }
        out.member();
        openArray(c, r);
        out.quoted(o);
        out.byte(93);
        return;
      }
      if (kind >= PLACES) {
        const places = kind - PLACES;
        const src = num.toFixed(places);
        put(head(c, r));
        out.byte(34);
        out.text(src);
        out.text('","style":');
        out.text(lookText(look, null, src, false, places <= MOST_PLACES ? placesCode(num, places, src) : null));
        out.text(',"value":');
        out.text(numText(num));
        out.byte(125);
        return;
      }
      const error = kind === FORMULA_ERROR ? errorText(C.errorCode(num)) : null;
      if ((kind === FORMULA_NUMBER || error !== null) &&
          typeof o !== 'string' && look === null && asWritten && store.spillRect(c, r) === null) {
        // The opening and the formula in one block, so that a refusal is taken back.
        out.room(SHAPED_ROOM);
        const from = out.at, first = out.first;
        out.member();
        openArray(c, r);
        if (out.shaped(o, c, r)) {
          out.byte(44);
          if (error === null) out.num(num); else out.text(error);
          out.byte(93);
          return;
        }
        out.at = from;
        out.first = first;
      }
      if (kind === FORMULA_ERROR) { o = store.get(c, r); kind = RECORD; }
      // A formula not yet calculated, or whose result is a plain number,
      // comes as its text or its shape: its text and value are made here.
      const src = kind === RECORD ? o.src : typeof o === 'string' ? o : C.shapedText(o, c, r);
      const plainResult = kind === FORMULA_NUMBER;
      const v = kind === RECORD ? o.value : plainResult ? null : { type: 'formula', src: src };
      const formula = src.charCodeAt(0) === 61;
      const style = lookText(look, v, src, formula);
      if (!formula) {
        put(head(c, r) + quote(src) + ',"style":' + style + ',"value":' + valueText(v) + '}');
        return;
      }
      const before = unreadable ? unreadable.length : 0;
      const outgoing = outgoingFormula(src, asRead);
      if (unreadable && unreadable.length > before) unreadable[before] = { sheet: sheet.name, c: c, r: r };
      // Only a full record carries a pin.
      const pending = kind === RECORD ? store.pinState(c, r) === 'pending' || V.uncalculable(v) : false;
      let arrayRef = '';
      const spill = store.spillRect(c, r);
      if (spill && (spill.c2 > spill.c1 || spill.r2 > spill.r1)) {
        arrayRef = ',"array_ref":{"range":[' + spill.c1 + ',' + spill.r1 + ',' + spill.c2 + ',' + spill.r2 + '],"dynamic":true}';
      } else {
        const arr = look && look.arr;
        if (arr && Array.isArray(arr.ref) && arr.ref[0] === c && arr.ref[1] === r && arr.f === src &&
            !(v && v.type === 'error' && v.code === '#SPILL!')) {
          arrayRef = ',"array_ref":' + JSON.stringify({ range: arr.ref.slice(), dynamic: !!arr.dyn });
        }
      }
      if (style === 'null' && !pending && !arrayRef) {
        out.member();
        openArray(c, r);
        out.quoted(outgoing);
        out.byte(44);
        if (plainResult) out.num(num); else out.text(valueText(v));
        out.byte(93);
        return;
      }
      put(head(c, r) + quote(outgoing) + ',"style":' + style + (pending ? ',"pending":true' : ',"value":' + (plainResult ? numText(num) : valueText(v))) + arrayRef + '}');
    }, true);
    const lookAt = (c, r) => store.style(c, r) || runLook(c, r);
    for (const rec of store.ghosts()) {
      const v = rec.value;
      if (!v || v.type === 'blank') continue;
      const look = dateLook(lookAt(rec.c, rec.r), v);
      put(JSON.stringify({ c: rec.c, r: rec.r, src: ghostSrc(v), style: look, value: typedOut(v) }));
    }
    for (const e of unpaired) {
      if (store.isGhost(e.c, e.r)) {
        const gv = store.value(e.c, e.r);
        if (gv && gv.type !== 'blank') continue;
      }
      put(JSON.stringify({ c: e.c, r: e.r, src: '', style: e.style }));
    }
    out.byte(93);
    return out.done();
  }

  // The text a cell leaves with, for the names of a table's columns.
  function srcAt(store, c, r) {
    if (!store.has(c, r)) return null;
    if (!store.isGhost(c, r)) return store.src(c, r);
    const v = store.value(c, r);
    return v && v.type !== 'blank' ? ghostSrc(v) : null;
  }

  function filterHidden(sheet) {
    const af = sheet.keep && sheet.keep.autofilter;
    const A = root.SheetAutofilter;
    if (!af || !A || typeof A.isActive !== 'function' || typeof A.hiddenRows !== 'function') return [];
    if (!list(af.columns).some((col) => A.isActive(col))) return [];
    const store = sheet.cells;
    const V = values();
    const valueAt = (c, r) => store.value(c, r);
    const display = (v, c, r) => {
      const st = c != null && r != null ? store.style(c, r) : null;
      return st ? V.formatStyled(v, st) : V.format(v);
    };
    const rows = A.hiddenRows(af, valueAt, display, store.used().rows);
    return [...(rows || [])].filter((x) => Number.isInteger(x)).sort((a, b) => a - b);
  }

  function tablesOut(sheet, cellAt) {
    return list(sheet.keep && sheet.keep.tables).map((t) => {
      if (!t || typeof t !== 'object') return t;
      const g = Array.isArray(t.range) ? t.range : [0, 0, 0, 0];
      const used = new Set();
      const columns = list(t.columns).map((col, i) => {
        let name = '';
        if (t.header) {
          const cell = cellAt(g[0] + i, g[1]);
          const text = cell ? cell.src : '';
          if (text && text[0] !== '=') name = text[0] === '\'' ? text.slice(1) : text;
        }
        if (!name) name = col && isText(col.name) && col.name ? col.name : 'Column' + (i + 1);
        let free = name;
        for (let k = 2; used.has(free.toLowerCase()); k++) free = name + k;
        used.add(free.toLowerCase());
        return Object.assign({}, col, { name: free });
      });
      return Object.assign({}, t, { columns: columns });
    });
  }

  function cornerOut(k, layout) {
    const g = list(k);
    const c = num(g[0]) || 0, r = num(g[1]) || 0;
    const w = num(layout.cols && layout.cols[String(c)]) || GRID_W;
    const h = num(layout.rows && layout.rows[String(r)]) || GRID_H;
    const share = (d, size) => Math.min(1, Math.max(0, (num(d) || 0) / size));
    return [c, r, share(g[2], w), share(g[3], h)];
  }

  function keptLook(o) {
    const k = o.kept;
    return !!k && typeof k.id === 'number' && isText(k.look) && lookOf(o) === k.look;
  }

  function axisOut(a) {
    const x = a && typeof a === 'object' ? a : {};
    return {
      title: isText(x.title) && x.title ? x.title : null,
      min: num(x.min), max: num(x.max), grid: x.grid === false ? false : null,
    };
  }

  function chartOut(o, layout) {
    const series = [];
    for (const s of list(o.series)) {
      if (!s) continue;
      const values = parseRef(s.values);
      if (!values) continue;
      const nameRef = isText(s.name) ? parseRef(s.name) : null;
      series.push({
        values: values,
        categories: s.categories ? parseRef(s.categories) : null,
        name_ref: nameRef,
        name: !nameRef && isText(s.name) && s.name ? s.name : null,
        colour: s.colour || null,
        kind: s.type && s.type !== o.type ? s.type : null,
        secondary: s.axis === 'secondary',
      });
    }
    if (!series.length) return null;
    const axes = o.axes || {};
    return {
      type: o.type, stacked: o.stacked || null, title: isText(o.title) && o.title ? o.title : null,
      legend: o.legend || 'right', series: series, x: axisOut(axes.x), y: axisOut(axes.y), y2: axisOut(axes.y2),
      from: cornerOut(o.anchor.from, layout), to: cornerOut(o.anchor.to, layout),
      kept: keptLook(o) ? o.kept.id : null,
    };
  }

  function sheetOut(sheet, finished) {
    const layout = sheet.layout || {};
    const keep = sheet.keep || {};
    const cells = sheetCells(sheet, finished);
    const cellAt = (c, r) => {
      const src = srcAt(sheet.cells, c, r);
      return src === null ? null : { src: src };
    };
    const fr = layout.frozen;
    const rows = fr ? Math.max(0, Math.floor(num(fr.rows) || 0)) : 0;
    const cols = fr ? Math.max(0, Math.floor(num(fr.cols) || 0)) : 0;
    const charts = [];
    const pictures = [];
    const Images = root.SheetImages;
    for (const o of list(sheet.objects)) {
      if (!o || !o.anchor) continue;
      if (o.kind === 'chart') {
        const ch = chartOut(o, layout);
        if (ch) charts.push(ch);
      } else if (o.kind === 'picture') {
        const bytes = Images && typeof Images.get === 'function' ? Images.get(o.image) : null;
        if (!bytes) continue;
        pictures.push({
          name: isText(o.name) ? o.name : '', descr: isText(o.title) ? o.title : '', data: bytes.data,
          from: cornerOut(o.anchor.from, layout), to: cornerOut(o.anchor.to, layout),
        });
      }
    }
    return {
      name: sheet.name,
      cells: jsonText(cells),
      widths: Object.assign({}, layout.cols || {}),
      heights: Object.assign({}, layout.rows || {}),
      frozen: rows || cols ? { rows: rows, cols: cols } : null,
      col_styles: list(keep.colStyles),
      row_styles: list(keep.rowStyles),
      merges: list(keep.merges),
      page: keep.page || null,
      hidden: !!keep.hidden,
      very_hidden: !!keep.veryHidden,
      settings: keep.settings || {},
      tab_color: keep.tabColor != null ? keep.tabColor : null,
      default_col_px: keep.defaultColPx != null ? keep.defaultColPx : null,
      default_row_px: keep.defaultRowPx != null ? keep.defaultRowPx : null,
      hidden_rows: list(keep.hiddenRows),
      hidden_cols: list(keep.hiddenCols),
      row_levels: keep.rowLevels || {},
      col_levels: keep.colLevels || {},
      protect: keep.protect || null,
      validations: list(keep.validations),
      autofilter: keep.autofilter || null,
      filter_hidden: filterHidden(sheet),
      conditional: list(keep.conditional),
      tables: tablesOut(sheet, cellAt),
      charts: charts,
      pictures: pictures,
    };
  }

  // A name's cells as Excel writes a reference name: "Data!$A$1:$B$2",
  // whole columns and rows as "$A:$B" and "$1:$2".
  function targetText(sheetName, n) {
    const F = root.SheetFormula;
    const col = (c) => '$' + F.lettersFromCol(c);
    let body;
    if (n.r1 === 0 && n.r2 === ROW_MAX && !(n.c1 === 0 && n.c2 === COL_MAX)) body = col(n.c1) + ':' + col(n.c2);
    else if (n.c1 === 0 && n.c2 === COL_MAX) body = '$' + (n.r1 + 1) + ':$' + (n.r2 + 1);
    else {
      body = col(n.c1) + '$' + (n.r1 + 1);
      if (n.c1 !== n.c2 || n.r1 !== n.r2) body += ':' + col(n.c2) + '$' + (n.r2 + 1);
    }
    return F.quoteSheet(sheetName) + '!' + body;
  }

  // Names for cells: those on the formula's sheet as ranges (`names`), those
  // whose cells lie on a sheet of their own as the reference texts Excel
  // keeps (`texts`); a name whose sheet is gone is not written.
  function namesOut(workbook) {
    const e = workbook.engine;
    const out = { names: [], texts: [] };
    if (!e || typeof e.namesOn !== 'function') return out;
    const of = (m) => (m instanceof Map ? [...m.values()] : m && typeof m === 'object' ? Object.values(m) : []);
    const put = (n, scope) => {
      if (n.target === undefined || n.target === null) {
        out.names.push({ name: n.name, sheet: scope, c1: n.c1, r1: n.r1, c2: n.c2, r2: n.r2 });
        return;
      }
      const on = typeof workbook.nameFor === 'function' ? workbook.nameFor(n.target) : null;
      if (isText(on) && on) out.texts.push({ name: n.name, sheet: scope, text: targetText(on, n) });
    };
    for (const n of of(e.namesOn(null))) put(n, null);
    for (const s of workbook.sheets) for (const n of of(e.namesOn(s.id))) put(n, s.name);
    return out;
  }

  // The calculation record with the names kept as formulas as the workbook
  // holds them now, then the reference names in `texts`.
  function calcOut(calc, workbook, texts) {
    const now = workbook && typeof workbook.textNames === 'function' ? workbook.textNames() : null;
    if (!texts.length && !(Array.isArray(now) && now.length)) return calc || null;
    const base = calc && typeof calc === 'object' ? calc : {};
    return Object.assign({}, base, { xnames: (Array.isArray(now) ? now : list(base.xnames)).concat(texts) });
  }

  // The calculation record naming the sheet on screen as the one to open
  // (by its place among the sheets; none for the first).
  function withActive(calc, workbook) {
    const sheets = list(workbook && workbook.sheets);
    const at = sheets.findIndex((s) => s && s.id === workbook.activeId);
    if (at > 0) return Object.assign({}, calc || {}, { active: at });
    if (!calc || calc.active == null) return calc;
    const out = Object.assign({}, calc);
    delete out.active;
    return out;
  }

  // `report`, when given, gets `unreadable`: the cells ({sheet, c, r}) whose
  // formula goes out in a form Excel cannot read. `finished`, when given, is
  // handed each full block of the cells' bytes once it is made, while the
  // build goes on (the block stays in the book as well).
  function build(workbook, manifest, calc, defaults, report, finished) {
    unreadable = report && typeof report === 'object' ? [] : null;
    try {
      const book = buildBook(workbook, manifest, calc, defaults, typeof finished === 'function' ? finished : null);
      if (unreadable) report.unreadable = unreadable;
      return book;
    } finally {
      unreadable = null;
    }
  }

  function buildBook(workbook, manifest, calc, defaults, finished) {
    const m = manifest && typeof manifest === 'object' ? manifest : {};
    const title = isText(m.title) ? m.title.trim() : '';
    const author = m.author && typeof m.author === 'object' && isText(m.author.name) ? m.author.name.trim() : '';
    const names = workbook ? namesOut(workbook) : { names: [], texts: [] };
    return {
      sheets: list(workbook && workbook.sheets).map((s) => sheetOut(s, finished)),
      names: names.names,
      title: title && title.toLowerCase() !== 'untitled' ? title : null,
      author: author || null,
      created: isText(m.created) && m.created ? m.created : null,
      calc: withActive(calcOut(calc, workbook, names.texts), workbook),
      defaults: defaults || null,
    };
  }

  function pinnedCounts(workbook) {
    const out = { excel: 0, stale: 0, pending: 0 };
    for (const s of list(workbook && workbook.sheets)) {
      if (!s.cells || typeof s.cells.pinned !== 'function') continue;
      for (const p of s.cells.pinned()) if (p.state in out) out[p.state]++;
    }
    return out;
  }

  function chartLooksLost(workbook) {
    let n = 0;
    for (const s of list(workbook && workbook.sheets)) {
      for (const o of list(s.objects)) {
        if (o && o.kind === 'chart' && o.anchor && o.kept && typeof o.kept === 'object' && !keptLook(o)) n++;
      }
    }
    return n;
  }

  // A cell sent as an array, as the record the host reads from it.
  function cellRecord(x) {
    if (!Array.isArray(x)) return x;
    const o = { c: x[0], r: x[1], src: x[2] };
    if (x.length > 3) { o.style = null; o.value = x[3]; }
    return o;
  }

  // Ready JSON text as one string, whether given so or as blocks of bytes.
  function jsonString(raw) {
    if (!Array.isArray(raw)) return raw;
    const d = new TextDecoder();
    let text = '';
    for (const b of raw) text += d.decode(b, { stream: true });
    return text + d.decode();
  }

  // The book with each sheet's cells as plain records, as the host reads them.
  function plain(book) {
    const sheets = list(book && book.sheets).map((s) => {
      const text = s && s.cells ? jsonString(s.cells[JSON_TEXT]) : null;
      return typeof text === 'string' ? Object.assign({}, s, { cells: JSON.parse(text).map(cellRecord) }) : s;
    });
    return Object.assign({}, book, { sheets: sheets });
  }

  const SheetXlsxExport = {
    build: build,
    plain: plain,
    pinnedCounts: pinnedCounts,
    chartLooksLost: chartLooksLost,
  };

  root.SheetXlsxExport = SheetXlsxExport;
  if (typeof module === 'object' && module.exports) module.exports = SheetXlsxExport;
})(typeof globalThis !== 'undefined' ? globalThis : this);
