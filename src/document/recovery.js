'use strict';
// The recovery record: the workbook on screen as the content of a recovery
// copy ({manifest, html, furniture}), and a copy read back as an opened
// workbook. It touches no element: cell stores come from the caller and
// pictures from the picture store, so it works outside a window too.
// Reads the globals SheetIO, SheetImages.
(function (root) {
  const VERSION = 1;
  const MACRO_PART = 'xl/vbaProject.bin';
  // The cells text is made in slices of about this many ms, so that typing
  // goes on while a large workbook's copy is taken.
  const SLICE_MS = 6;
  // Each store's texts by block of rows, kept from copy to copy.
  const reuse = new WeakMap();

  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const isText = (v) => typeof v === 'string';
  const list = (v) => (Array.isArray(v) ? v : []);
  const macroFile = (path) => /\.xlsm$/i.test(isText(path) ? path : '');

  function sheetIO() {
    const S = root.SheetIO;
    if (!S) throw new Error('the workbook reader is missing');
    return S;
  }

  // The macro project stays in a copy only for a workbook that is a
  // macro-enabled file already.
  function keptText(doc) {
    const opaque = doc.calc && isObject(doc.calc.opaque) ? doc.calc.opaque : null;
    const extras = doc.extras || null;
    if (!opaque && !extras) return '';
    let left = false;
    let block = null;
    if (opaque) {
      let parts = list(opaque.parts);
      let items = list(opaque.items);
      if (!macroFile(doc.path)) {
        const p = parts.filter((x) => !(x && x.path === MACRO_PART));
        const i = items.filter((x) => !(x && x.kind === 'macro'));
        left = p.length !== parts.length || i.length !== items.length;
        parts = p;
        items = i;
      }
      block = Object.assign({}, opaque, { parts: parts, items: items });
      if (left) block.macro_enabled = false;
    }
    return JSON.stringify({ v: VERSION, opaque: block, unknownParts: extras, macroLeftOut: left });
  }

  function keptSig(doc) {
    const opaque = doc.calc && isObject(doc.calc.opaque) ? doc.calc.opaque : null;
    const extras = doc.extras || null;
    if (!opaque && !extras) return '';
    const counts = opaque ? list(opaque.parts).length + '/' + list(opaque.items).length : '0';
    const unknown = extras && isObject(extras.parts) ? Object.keys(extras.parts).length : 0;
    return [doc.keptRev || 0, macroFile(doc.path) ? 'm' : '-', counts, unknown].join('|');
  }

  const clock = () => (root.performance && typeof root.performance.now === 'function' ? root.performance.now() : Date.now());

  // Runs the steps of a generator in slices, giving the thread back between
  // them; answers its value, or null once `good` says the work is stale.
  async function inSlices(steps, good) {
    for (;;) {
      const start = clock();
      for (;;) {
        const r = steps.next();
        if (r.done) return r.value;
        if (clock() - start >= SLICE_MS) break;
      }
      await sheetIO().nextTurn();
      if (!good()) { steps.return(); return null; }
    }
  }

  // Answers a promise of the snapshot, or of null when the workbook changed
  // while the cells text was made: the change brings its own copy.
  function snapshot(doc, implicitTitle) {
    try {
      return made(doc, implicitTitle);
    } catch (e) {
      return Promise.reject(e);
    }
  }

  function made(doc, implicitTitle) {
    const S = sheetIO();
    const account = doc.book.toDocument();
    const sheets = list(account.sheets);
    const manifest = Object.assign({}, doc.manifest, {
      workingFormat: doc.format === 'xlsx' ? 'xlsx' : 'wbkq',
      active: account.activeId,
      nextSheetId: account.nextId,
    });
    const Images = root.SheetImages;
    const bySheet = {};
    const images = {};
    for (const s of sheets) {
      const objects = list(s.objects);
      const entry = { keep: s.keep != null ? s.keep : null, objects: objects };
      for (const o of objects) {
        if (!o || o.kind !== 'picture' || !isText(o.image) || images[o.image] || !Images) continue;
        const hit = Images.get(o.image);
        if (hit) images[o.image] = { mime: hit.mime, data: hit.data };
      }
      const pins = s.cells && typeof s.cells.pinsToJson === 'function' ? s.cells.pinsToJson() : null;
      if (pins) entry.pins = pins;
      bySheet[s.id] = entry;
    }
    // The names kept as formulas travel as the workbook holds them now: a
    // sheet rename since the open has rewritten them.
    let calc = null;
    if (isObject(doc.calc)) {
      calc = Object.assign({}, doc.calc);
      delete calc.opaque;
    }
    if (Array.isArray(account.textNames)) calc = Object.assign(calc || {}, { xnames: account.textNames });
    const extras = JSON.stringify({
      v: VERSION,
      sheets: bySheet,
      images: images,
      lost: list(doc.lost),
      lostAccepted: !!doc.lostAccepted,
      uncalculated: list(doc.uncalculated),
      calc: calc,
      defaults: doc.defaults != null ? doc.defaults : null,
      newerFormat: !!doc.newerFormat,
      implicitTitle: isText(implicitTitle) ? implicitTitle : '',
    });
    const revision = doc.revision;
    const stores = sheets.map((s) => s.cells || null);
    const writes = stores.map((s) => (s ? s.writes : undefined));
    const good = () => doc.revision === revision && stores.every((s, i) => !s || s.writes === writes[i]);
    return inSlices(S.cellsToJsonPieces(sheets, account.names, reuse), good).then((pieces) => {
      if (pieces === null || !good()) return null;
      let html = null;
      return {
        manifest: manifest,
        // The cells text as pieces, for a caller that sends it on in parts;
        // joined only when asked for whole.
        htmlPieces: pieces,
        get html() {
          if (html === null) html = pieces.join('');
          return html;
        },
        furniture: { extras: extras },
        keptSig: keptSig(doc),
        kept: () => keptText(doc),
      };
    });
  }

  // JSON of an object, or undefined for anything else (a refused nesting included).
  function parseObject(text) {
    try {
      const v = JSON.parse(text);
      return isObject(v) ? v : undefined;
    } catch (e) {
      return undefined;
    }
  }

  // A sheet id read as a number where it reads as one.
  function idNumber(v) {
    if (typeof v === 'number') return v;
    if (isText(v) && v.trim() !== '') return Number(v);
    return NaN;
  }

  function restore(record, makeStore) {
    if (!isObject(record) || !isText(record.html) || !isObject(record.manifest)) return null;
    const furniture = isObject(record.furniture) ? record.furniture : {};
    const extrasText = furniture.extras;
    const extras = extrasText == null || extrasText === '' ? {} : isText(extrasText) ? parseObject(extrasText) : undefined;
    if (!extras) return null;
    if (extras.v !== undefined && extras.v !== VERSION) return null;
    const top = parseObject(record.html);
    if (!top) return null;
    const S = sheetIO();
    let sheets, names;
    try {
      sheets = S.cellsFromJson(top, makeStore);
      names = S.namesFromJson(top);
    } catch (e) {
      return null;
    }

    const manifest = Object.assign({}, record.manifest);
    const format = manifest.workingFormat === 'xlsx' ? 'xlsx' : 'wbkq';
    delete manifest.workingFormat;

    const Images = root.SheetImages;
    if (Images && isObject(extras.images)) {
      for (const e of Object.values(extras.images)) {
        if (isObject(e) && isText(e.mime) && isText(e.data)) Images.put(e.mime, e.data);
      }
    }

    let kept = null;
    if (isText(furniture.kept) && furniture.kept !== '') {
      kept = parseObject(furniture.kept) || null;
      if (kept && kept.v !== VERSION) kept = null;
    }
    const keptOpaque = kept && isObject(kept.opaque) ? kept.opaque : null;
    let calc = null;
    if (isObject(extras.calc)) {
      calc = Object.assign({}, extras.calc);
      delete calc.opaque;
      if (keptOpaque) calc.opaque = keptOpaque;
    } else if (keptOpaque) {
      calc = { opaque: keptOpaque };
    }

    const entries = isObject(extras.sheets) ? extras.sheets : {};
    for (const s of sheets) {
      const entry = Object.prototype.hasOwnProperty.call(entries, String(s.id)) ? entries[String(s.id)] : null;
      if (!isObject(entry)) continue;
      if (entry.keep != null) s.keep = entry.keep;
      s.objects = list(entry.objects);
      if (isObject(entry.pins) && s.cells && typeof s.cells.pinsFromJson === 'function') {
        try { s.cells.pinsFromJson(entry.pins); } catch (e) { /* malformed pins are left out */ }
      }
    }

    const ids = sheets.map((s) => s.id).filter((id) => typeof id === 'number' && isFinite(id));
    const active = idNumber(manifest.active);
    const activeId = sheets.some((s) => s.id === active) ? active : sheets.length ? sheets[0].id : null;
    const fromManifest = idNumber(manifest.nextSheetId);
    const nextId = Math.max(isFinite(fromManifest) ? fromManifest : 0, (ids.length ? Math.max.apply(null, ids) : 0) + 1);

    return {
      path: null,
      manifest: manifest,
      sheets: sheets,
      names: names,
      activeId: activeId,
      nextId: nextId,
      format: format,
      lost: list(extras.lost),
      uncalculated: list(extras.uncalculated),
      lostAccepted: extras.lostAccepted === true,
      newerFormat: extras.newerFormat === true,
      calc: calc,
      defaults: extras.defaults != null ? extras.defaults : null,
      extras: kept && kept.unknownParts != null ? kept.unknownParts : null,
      macroLeftOut: !!(kept && kept.macroLeftOut === true),
      implicitTitle: isText(extras.implicitTitle) ? extras.implicitTitle : '',
    };
  }

  function offerText(record) {
    const manifest = isObject(record) && isObject(record.manifest) ? record.manifest : {};
    const title = isText(manifest.title) && manifest.title.trim() !== '' && manifest.title !== 'Untitled' ? manifest.title : 'a workbook';
    let when = '';
    const at = isObject(record) ? record.at : undefined;
    if (at != null && at !== '') {
      const t = new Date(at);
      if (!isNaN(t.getTime())) when = ' from ' + t.toLocaleString();
    }
    return 'QiroSheet has a copy of ' + title + when +
      ' that was never saved. Recover it, or discard it and open the file as it is on disk.';
  }

  const SheetRecovery = { VERSION: VERSION, snapshot: snapshot, restore: restore, offerText: offerText };
  root.SheetRecovery = SheetRecovery;
  if (typeof module === 'object' && module.exports) module.exports = SheetRecovery;
})(typeof globalThis !== 'undefined' ? globalThis : this);
