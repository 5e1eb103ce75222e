'use strict';
// The document's road: Open (own format and Excel, behind the Opening
// dialog), the launch document, Save and Save as, New, and the questions
// asked before unsaved work is lost. install(app) plugs these into the
// wiring's hooks and binds the File page's buttons.
// Reads the globals SheetCells, SheetCsv, SheetExcelFunctions, SheetFormula, SheetFunctions, SheetGrid, SheetIO,
// SheetWorkbook, SheetXlsxExport, SheetXlsxImport, SheetXlsxRules, QiroFormats.
(function (root) {
  const OPEN_DIALOG_MS = 1500;
  const STAGE_POLL_MS = 400;
  const TOO_LARGE = 'too large: ';
  const EXCEL = ['xlsx', 'xlsm', 'xls', 'xlsb', 'ods'];
  const OWN = 'wbkq';
  const PREVIEW_ROWS = 12;

  const lastPart = (p) => String(p == null ? '' : p).split(/[\\/]/).pop();
  const stemOf = (p) => {
    const file = lastPart(p);
    const dot = file.lastIndexOf('.');
    return dot > 0 ? file.slice(0, dot) : file;
  };
  // A path's folder: everything before its last separator ("/" for a file at the root).
  const folderOf = (p) => {
    const t = String(p == null ? '' : p);
    const at = Math.max(t.lastIndexOf('/'), t.lastIndexOf('\\'));
    return at < 0 ? '' : at === 0 ? t.slice(0, 1) : t.slice(0, at);
  };
  const failText = (e) => (e && e.message ? e.message : String(e));
  // What only the own-format reader reads: a .wbkq, or a name without an
  // extension (a handle a phone host gives).
  const isOwnPath = (p) => /\.wbkq$/i.test(String(p)) || !/\.[^.\\/]+$/.test(lastPart(p));

  // A file's name without its folder and its last extension; "Imported" when nothing is left.
  const baseName = (p) => stemOf(p) || 'Imported';

  // What the Import CSV preview shows of a file, and the table Import writes.
  function csvPreview(path, text) {
    const C = root.SheetCsv;
    const sep = C.sepFor(path);
    const rows = C.parse(String(text == null ? '' : text).replace(/^\uFEFF/, ''), { sep });
    const size = C.shape(rows);
    const name = baseName(path);
    const plural = (n, word) => n + ' ' + word + (n === 1 ? '' : 's');
    let kept = 0;
    const shown = rows.slice(0, PREVIEW_ROWS).map((row) => {
      const cells = [];
      for (let c = 0; c < size.width; c++) {
        const field = c < row.length ? row[c] : '';
        // A field that would not arrive as it reads in the file is held as text.
        const asText = field !== '' && C.toSource(field) !== field;
        if (asText) kept += 1;
        cells.push({ text: field, asText });
      }
      return cells;
    });
    const foot = 'separated by ' + (sep === '\t' ? 'tabs' : 'commas') +
      (size.rows > PREVIEW_ROWS ? ', first ' + PREVIEW_ROWS + ' rows shown' : '') +
      (kept ? ', ' + kept + ' field(s) kept as text' : '');
    return {
      name, rows, shown, foot,
      head: name + ': ' + plural(size.rows, 'row') + ' and ' + plural(size.width, 'column'),
    };
  }

  // A name a sheet can carry: 1 to 31 characters, none of \ / ? * [ ] :,
  // not starting or ending with an apostrophe.
  const validSheetName = (n) => /^[^\\/?*[\]:]{1,31}$/.test(n) && !/^'|'$/.test(n);

  // The memory estimate of a size refusal: only an own-format reason says
  // what the file unpacks to.
  function largeText(reason, native, memoryText) {
    let text = reason;
    const m = native ? /unpacks to (\d+(?:\.\d+)?) (KB|MB|GB)/.exec(reason) : null;
    if (m && typeof memoryText === 'function') {
      const bytes = Number(m[1]) * Math.pow(1024, { KB: 1, MB: 2, GB: 3 }[m[2]]);
      text += ' Opening it anyway needs about ' + memoryText(bytes) + ' of memory and may be slow.';
    } else {
      text += ' Opening it anyway may be slow and use a lot of memory.';
    }
    text += ' A part over 1 GB is still refused.';
    if (!native) text += ' The limits on cells and on compression still apply.';
    return text;
  }

  // The Opening dialog's text for a stage, the seconds so far and whether Cancel was pressed.
  function openingText(stage, seconds, cancelling) {
    const sheetStage = /^Reading sheet/.test(stage);
    if (cancelling) {
      return sheetStage
        ? 'Cancelling. A sheet cannot be stopped partway, so this one is being finished and then the file is closed. ' +
          'A large sheet can take about a minute. (' + stage + ')'
        : 'Cancelling.';
    }
    return stage + ' (' + Math.round(seconds) + ' s)' + (sheetStage ? ' Cancel takes effect when this sheet is done.' : '');
  }

  // What is not kept, as the loss bar lists it, so the note counts the same kinds.
  function notKept(lost) {
    const items = (lost || []).filter((x) => x && !x.kept);
    const L = root.LossNotice;
    return L && typeof L.readable === 'function' ? L.readable(items) : items;
  }

  // The note after an Excel import.
  function importNote(path, excel, built, X) {
    const parts = [excel ? 'opened ' + path + ' as an Excel workbook'
      : 'opened ' + path + ' as a QiroSheet workbook (Save asks for a name)'];
    const lost = notKept(built.lost);
    if (lost.length === 1) parts.push('1 kind of content in it is not kept (Save lists them)');
    else if (lost.length > 1) parts.push(lost.length + ' kinds of content in it are not kept (Save lists them)');
    const kept = (built.lost || []).filter((x) => x && x.kept);
    if (kept.length) {
      const what = kept.map((x) => { const w = String(x.what || ''); const i = w.indexOf(' ('); return i >= 0 ? w.slice(0, i) : w; });
      parts.push('it calculates by ' + what.join(', ') + ': kept in the file, but QiroSheet calculates automatically at full precision, ' +
        "so results here can differ from Excel's");
    }
    const pending = X && typeof X.uncalculatedSentence === 'function' ? X.uncalculatedSentence(built.uncalculated) : '';
    if (pending) parts.push(pending);
    const problems = Array.isArray(built.problems) ? built.problems : [];
    if (problems.length) parts.push('not read: ' + problems.join('; '));
    return parts.join('. ');
  }

  // In an Excel workbook a formula that calls functions only Excel has is
  // Excel's to calculate: it shows as not calculated rather than as an error.
  // It must call at least one function this program lacks, all of them Excel's.
  function pendingFor(format, text) {
    if (format !== 'xlsx') return false;
    const E = root.SheetExcelFunctions, R = root.SheetXlsxRules, F = root.SheetFunctions;
    if (!E || typeof E.has !== 'function' || !R || typeof R.callsIn !== 'function') return false;
    const have = F && typeof F.originOf === 'function' ? (n) => !!F.originOf(n) : () => false;
    const lacking = R.callsIn(text).filter((n) => !have(n));
    return lacking.length > 0 && lacking.every((n) => E.has(n));
  }

  // A zip package with neither a manifest nor cells (another program's file
  // under a workbook's name) reads as the reader's stand-in: a manifest
  // made afresh, never stamped by a save, and one empty sheet.
  function foreignPackage(opened, S) {
    if (opened.manifestError || !S || typeof S.defaultManifest !== 'function') return false;
    const fresh = JSON.stringify(S.defaultManifest('Untitled', ''));
    const sheets = Array.isArray(opened.sheets) ? opened.sheets : [];
    const blank = sheets.length === 1 && sheets[0].cells && typeof sheets[0].cells.used === 'function' &&
      sheets[0].cells.used().rows === 0 && !sheets[0].keep;
    return blank && JSON.stringify(opened.manifest) === fresh;
  }

  // The sheet an imported workbook opens on: the one the file saved as
  // active (an index among its sheets), else the first; the workbook then
  // passes over a hidden one.
  function savedActive(built) {
    const at = built && built.calc ? built.calc.active : null;
    const sheets = built && Array.isArray(built.sheets) ? built.sheets : [];
    return Number.isInteger(at) && at >= 0 && at < sheets.length ? sheets[at].id : 1;
  }

  // Writes a table's cell plan in one pass and one recalculation.
  function writePlan(book, store, writes) {
    if (typeof store.setCells === 'function') {
      const n = writes.length;
      const cols = new Int32Array(n), rows = new Int32Array(n), texts = new Array(n);
      for (let i = 0; i < n; i++) { cols[i] = writes[i].c; rows[i] = writes[i].r; texts[i] = writes[i].src; }
      const engine = book.engine;
      if (engine && typeof engine.batch === 'function') { engine.batch(() => store.setCells(cols, rows, texts)); return; }
      store.setCells(cols, rows, texts);
    } else {
      for (const w of writes) store.set(w.c, w.r, w.src);
    }
    if (typeof book.recalcAll === 'function') book.recalcAll();
  }

  function install(app) {
    const root_ = root;
    const d = root_.document;
    const $ = (id) => (d ? d.getElementById(id) : null);
    const doc = app.doc;
    const note = app.note;
    const invoke = app.invoke;
    const io = () => root_.SheetIO;
    const makeStore = () => new root_.SheetCells.Cells();
    const originOf = () => (root_.SheetFunctions ? root_.SheetFunctions.originOf : undefined);
    let generation = 0;
    let pendingDiscard = null;
    let lastDrop = Promise.resolve();
    let implicitTitle = '';
    let lastImport = [];

    function bookOptions() {
      const names = doc.calc && Array.isArray(doc.calc.xnames) ? doc.calc.xnames : [];
      return { textNames: names, pendingFor: (text) => pendingFor(doc.format, text) };
    }

    // ---- Dialogs: each resolves the first answer; Escape is the given one.

    function ask(id, buttons, escape) {
      const dlg = $(id);
      if (!dlg || typeof dlg.showModal !== 'function') return Promise.resolve(escape);
      return new Promise((resolve) => {
        const offs = [];
        const done = (answer) => {
          for (const off of offs) off();
          if (dlg.open) dlg.close();
          resolve(answer);
        };
        const on = (el, ev, fn) => { el.addEventListener(ev, fn); offs.push(() => el.removeEventListener(ev, fn)); };
        for (const [bid, answer] of buttons) { const b = $(bid); if (b) on(b, 'click', () => done(answer)); }
        on(dlg, 'cancel', (ev) => { ev.preventDefault(); done(escape); });
        dlg.showModal();
      });
    }

    // The size check's verdict on a workbook too big to open again without
    // "Open anyway": true to write it all the same.
    function askBigSave(size) {
      const text = $('bigsave-text');
      if (text) text.textContent = (size && size.text ? size.text : '') + ' Save it anyway?';
      return ask('bigsave-dialog', [['bigsave-go', true], ['bigsave-cancel', false]], false);
    }

    function askLarge(path, reason, native) {
      const text = $('large-text');
      const S = io();
      if (text) text.textContent = largeText(reason, native, S && S.memoryText);
      return ask('large-dialog', [['large-go', true], ['large-cancel', false]], false);
    }

    function unsavedGuard(what) {
      pendingDiscard = null;
      if (!doc.dirty) return Promise.resolve(true);
      const text = $('discard-text');
      if (text) text.textContent = 'This workbook has changes that are not saved. Save them before ' + what + '?';
      return ask('discard-dialog', [['discard-save', 'save'], ['discard-go', 'discard'], ['discard-cancel', 'cancel']], 'cancel')
        .then((answer) => {
          if (answer === 'save') return save().then((ok) => !!ok && !doc.dirty, () => false);
          if (answer === 'discard') { pendingDiscard = doc.path || ''; return true; }
          return false;
        });
    }

    function dropRecovery(...ids) {
      // The timer goes first, so no copy is written after the drop it was scheduled before.
      if (typeof app.cancelRecovery === 'function') app.cancelRecovery();
      if (typeof app.forgetKept === 'function') app.forgetKept();
      const distinct = [...new Set(ids.filter((x) => typeof x === 'string'))];
      if (!app.hasBackend()) return Promise.resolve();
      return Promise.all(distinct.map((id) => invoke('clear_recovery', { id }).catch(() => null))).then(() => undefined);
    }

    function settleDiscard() {
      if (pendingDiscard == null) return;
      const id = pendingDiscard;
      pendingDiscard = null;
      lastDrop = dropRecovery(id);
    }

    // The changed-file bar, when there is one, watches the file on screen.
    function trackFile() {
      const watch = app.fileWatch;
      if (watch && typeof watch.track === 'function') watch.track(doc.path || null);
    }

    // "Open containing folder" follows whether the workbook is a file.
    function refreshReveal() {
      if (app.reveal && typeof app.reveal.refresh === 'function') app.reveal.refresh();
    }

    // ---- The Opening dialog around an import.

    function whileOpening(path, work) {
      const dlg = $('opening-dialog');
      const title = $('opening-title');
      const text = $('opening-text');
      const cancelBtn = $('opening-cancel');
      const started = Date.now();
      let stage = 'Reading the file';
      let cancelling = false;
      let shown = false;
      let poll = null;
      const redraw = () => { if (shown && text) text.textContent = openingText(stage, (Date.now() - started) / 1000, cancelling); };
      const onCancel = () => {
        if (cancelling) return;
        cancelling = true;
        if (cancelBtn) cancelBtn.disabled = true;
        redraw();
        invoke('cancel_import', {}).catch(() => null);
      };
      const onEscape = (ev) => { ev.preventDefault(); onCancel(); };
      const askStage = () => invoke('import_stage', {}).then((s) => {
        if (typeof s === 'string' && s) stage = s;
        redraw();
      }, () => null);
      const timer = setTimeout(() => {
        if (!dlg || typeof dlg.showModal !== 'function') return;
        if (title) title.textContent = 'Opening ' + lastPart(path);
        shown = true;
        if (text) text.textContent = 'Reading the file';
        if (cancelBtn) cancelBtn.addEventListener('click', onCancel);
        dlg.addEventListener('cancel', onEscape);
        dlg.showModal();
        askStage();
        poll = setInterval(askStage, STAGE_POLL_MS);
      }, OPEN_DIALOG_MS);
      const end = () => {
        clearTimeout(timer);
        if (poll) clearInterval(poll);
        shown = false;
        if (cancelBtn) { cancelBtn.disabled = false; cancelBtn.removeEventListener('click', onCancel); }
        if (dlg) { dlg.removeEventListener('cancel', onEscape); if (dlg.open) dlg.close(); }
      };
      return Promise.resolve().then(work).then(
        (v) => { end(); return v; },
        (e) => { end(); if (failText(e) === 'cancelled') return null; throw e; });
    }

    // ---- Making a document the one on screen.

    function showLossBar(lost) {
      const X = root_.SheetXlsxImport, L = root_.LossNotice;
      const bar = $('loss-bar');
      const items = notKept(lost);
      const sentences = X && typeof X.lostSentences === 'function' ? X.lostSentences(items) : [];
      if (!bar || !sentences.length) return;
      $('loss-text').textContent = 'This workbook has content QiroSheet will not keep when it is saved. ' +
        sentences.join(' ') + ' Save asks first and can save a copy instead.';
      // Two lines on a desktop; Details shows the whole text. A phone has its own.
      const phone = root_.document.documentElement.classList.contains('phone-ribbon');
      if (L && typeof L.details === 'function' && !phone) L.details(bar, $('loss-text'), 'Not kept when saved');
      bar.hidden = false;
      root_.dispatchEvent(new Event('resize'));
    }

    function hideLossBar() {
      const bar = $('loss-bar');
      if (bar && !bar.hidden) { bar.hidden = true; root_.dispatchEvent(new Event('resize')); }
    }

    function adoptOpened(opened, recovered) {
      settleDiscard();
      hideLossBar();
      app.startFormat(opened.format || 'wbkq');
      doc.lost = opened.lost || [];
      doc.lostAccepted = false;
      doc.uncalculated = opened.uncalculated || [];
      doc.calc = opened.calc || null;
      doc.defaults = opened.defaults || null;
      doc.extras = opened.extras || null;
      doc.newerFormat = !!opened.newerFormat;
      doc.keptRev += 1;
      doc.stalePivots = 0;
      doc.path = opened.path || null;
      doc.manifest = opened.manifest;
      doc.book = root_.SheetWorkbook.load(opened, bookOptions());
      // The pictures of the workbook left behind go with it.
      const Images = root_.SheetImages;
      if (Images) Images.prune(Images.keysOf(doc.book.sheets));
      trackFile();
      refreshReveal();
      generation += 1;
      doc.dirty = false;
      app.history.clear();
      app.mount();
      app.mountTabs();
      app.status();
      let text = opened.manifestError || 'opened ' + opened.path;
      if (!opened.manifestError) {
        const c = opened.chartsDropped || 0;
        if (c === -1) text += '; its charts could not be read';
        else if (c === 1) text += '; 1 chart could not be read and was left out';
        else if (c > 1) text += '; ' + c + ' charts could not be read and were left out';
        const k = opened.keepDropped || 0;
        if (k === 1) text += '; 1 stored setting (validation, formats, page setup) could not be read and was left out';
        else if (k > 1) text += '; ' + k + ' stored settings (validation, formats, page setup) could not be read and were left out';
      }
      const S = io();
      const outside = S && typeof S.outsideSentence === 'function' ? S.outsideSentence(opened.sheets) : '';
      if (outside) text += '. ' + outside;
      if (opened.newerFormat) text += '. It was made by a newer version of QiroSheet, so it is open read-only: Save as writes a copy';
      const opaque = doc.calc && doc.calc.opaque;
      if (opaque && opaque.macro_enabled) text += '. It has a macro project, which QiroSheet keeps for Excel and never runs';
      // A document without a file is named by the note of whoever made it.
      if (opened.path || opened.manifestError) note(text);
      // The recovery offer waits for the recovery record to be there.
      if (!recovered && !converting && doc.path && root_.SheetRecovery && root_.SHEET_APP && typeof root_.SHEET_APP.offerRecovery === 'function') {
        lastDrop.then(() => root_.SHEET_APP.offerRecovery(doc.path));
      }
      return opened;
    }

    // ---- Own format.

    function readWorkbook(path, conv) {
      const S = io();
      const read = (large) => S.open(path, makeStore, large);
      const got = conv ? read(true) : read(false).catch((e) => {
        const t = failText(e);
        if (!t.startsWith(TOO_LARGE)) throw e;
        return askLarge(path, t.slice(TOO_LARGE.length), true).then((go) => (go ? read(true) : null));
      });
      return got.then((opened) => {
        if (!opened) note('opening ' + lastPart(path) + ' was cancelled');
        if (opened && foreignPackage(opened, S)) {
          throw new Error(lastPart(path) + ' is not a QiroSheet workbook: it holds neither a manifest nor cells, ' +
            'so QiroSheet has not opened it and has changed nothing');
        }
        return opened;
      });
    }

    function openWorkbook(path, conv) {
      return readWorkbook(path, conv).then((opened) => (opened ? adoptOpened(Object.assign({ format: 'wbkq' }, opened)) : null));
    }

    // ---- Excel and other spreadsheet files.

    // `asked`, when given, is the answer to the first read (not `large`), already on its way.
    function importExcel(path, name, conv, asked) {
      const shown = name || path;
      const low = String(shown).toLowerCase();
      const excel = /\.(xlsx|xlsm|xls|xlsb)$/.test(low);
      const inPlace = /\.(xlsx|xlsm)$/.test(low);
      const read = (large) => {
        if (!large && asked && !conv) { const a = asked; asked = null; return a; }
        return invoke('import_xlsx', { path, large });
      };
      const got = conv ? read(true) : whileOpening(shown, () => read(false)).then((v) => v, (e) => {
        const t = failText(e);
        if (!t.startsWith(TOO_LARGE)) throw e;
        return askLarge(path, t.slice(TOO_LARGE.length), false).then((go) => (go ? whileOpening(shown, () => read(true)) : null));
      });
      return got.then((record) => {
        if (!record) { note('opening ' + lastPart(shown) + ' was cancelled'); return false; }
        const X = root_.SheetXlsxImport;
        const built = X.build(record, makeStore, originOf());
        built.problems = Array.isArray(record.problems) ? record.problems.slice() : [];
        lastImport = built.problems.slice();
        const stem = stemOf(shown);
        const S = io();
        const manifest = S.defaultManifest(built.title || stem, '');
        implicitTitle = built.title ? '' : stem;
        if (built.author) manifest.author = Object.assign({}, manifest.author, { name: built.author });
        if (built.created) manifest.created = built.created;
        adoptOpened({
          path: inPlace ? path : null,
          manifest,
          sheets: built.sheets,
          names: built.names,
          activeId: savedActive(built),
          nextId: built.sheets.length + 1,
          format: excel ? 'xlsx' : 'wbkq',
          lost: built.lost,
          uncalculated: built.uncalculated,
          calc: built.calc,
          defaults: built.defaults,
        });
        doc.dirty = !inPlace;
        app.status();
        showLossBar(built.lost);
        note(importNote(path, excel, built, X));
        settleAfterPaint(built.sheets);
        return true;
      });
    }

    // Excel's saved values wait until the opened sheet is painted, then are
    // sorted out a slice at a time between other work; any earlier use sorts
    // them at once.
    function settleAfterPaint(sheets) {
      const clock = () => (root_.performance ? root_.performance.now() : Date.now());
      const later = (fn) => {
        const S = io();
        if (S && typeof S.nextTurn === 'function') S.nextTurn().then(fn);
        else setTimeout(fn, 0);
      };
      const step = () => {
        const t0 = clock();
        for (const s of sheets) {
          const c = s.cells;
          if (!c || typeof c.settle !== 'function') continue;
          while (c.settle(4096)) if (clock() - t0 > 8) { later(step); return; }
        }
      };
      if (typeof root_.requestAnimationFrame === 'function') root_.requestAnimationFrame(() => later(step));
      else later(step);
    }

    // Opens a path by its extension: the launch document, Recent and Open.
    // Any other kind goes to the import, which tells the readable kinds
    // apart by their content and names the file it cannot read.
    function openPath(path, name) {
      if (/\.(csv|tsv|tab|txt)$/i.test(String(name || path))) return openTable(path, name);
      return isOwnPath(name || path) ? openWorkbook(path) : importExcel(path, name);
    }

    // A table handed to the program becomes the first sheet of a new, unsaved workbook.
    function openTable(path, name) {
      const C = root_.SheetCsv;
      const shown = name || path;
      return invoke('read_text', { path }).then((text) => {
        const body = String(text || '').replace(/^\uFEFF/, '');
        const rows = C.parse(body, { sep: C.sepFor(shown) });
        const stem = baseName(shown);
        const cells = makeStore();
        const S = io();
        const sheetName = validSheetName(stem) ? stem : 'Sheet1';
        adoptOpened({
          path: null, manifest: S.defaultManifest(stem, ''), sheets: [{ id: 1, name: sheetName, cells, layout: { cols: {}, rows: {} }, keep: null }],
          names: [], activeId: 1, nextId: 2, format: 'wbkq',
        });
        const writes = C.plan(rows);
        const book = doc.book;
        const store = book.sheets[0].cells;
        writePlan(book, store, writes);
        app.mount();
        doc.dirty = true;
        app.status();
        note(stem + ' is open as a new workbook; save it to keep it');
        return true;
      });
    }

    // Export CSV: the sheet on screen, as the grid shows its values.
    function exportCsv() {
      if (!enterPending()) return Promise.resolve(false);
      const C = root_.SheetCsv;
      const entry = app.sheet();
      const sheetName = (entry && entry.name) || 'Sheet';
      return invoke('pick_save', { extensions: ['csv'], suggested: sheetName + '.csv', label: 'CSV' }).then((path) => {
        if (!path) return false;
        const G = root_.SheetGrid;
        const text = C.toCsv(entry.cells, G && G.formatValue);
        return invoke('write_text', { path, text }).then(() => markCopy(path)).then(() => {
          note('saved ' + sheetName + ' as ' + path);
          return true;
        });
      }).catch((e) => { note('could not export: ' + failText(e)); return false; });
    }

    function openFile() {
      return invoke('pick_file', { extensions: [OWN].concat(EXCEL), label: 'Workbooks' }).then((path) => {
        if (!path) return false;
        return unsavedGuard('opening another workbook').then((ok) => (ok ? openPath(path) : false));
      }).catch((e) => { note(failText(e)); return false; }).finally(() => { pendingDiscard = null; });
    }

    // ---- Recent workbooks on the Open page.

    let recentTicket = 0;
    function drawRecent() {
      const list = $('recent-list');
      if (!list || !d) return Promise.resolve();
      // Only the latest drawing fills the list, however the answers arrive.
      const ticket = ++recentTicket;
      return invoke('recent_workbooks', {}).then((rows) => {
        if (ticket !== recentTicket) return;
        list.replaceChildren();
        const items = Array.isArray(rows) ? rows.filter((r) => r && typeof r.path === 'string') : [];
        if (!items.length) {
          const empty = d.createElement('p');
          empty.className = 'bs-note recent-empty';
          empty.textContent = 'Workbooks you open or save appear here.';
          list.appendChild(empty);
          return;
        }
        for (const row of items) {
          const b = d.createElement('button');
          b.type = 'button';
          b.className = 'recent-item';
          const name = d.createElement('span');
          name.className = 'recent-name';
          name.textContent = String(row.name == null ? '' : row.name);
          const where = d.createElement('span');
          where.className = 'recent-path';
          where.textContent = row.path;
          b.append(name, where);
          b.addEventListener('click', () => { openRecent(row.path); });
          list.appendChild(b);
        }
      }, () => { if (ticket === recentTicket) list.replaceChildren(); });
    }

    function closeFilePage() {
      if (app.backstageOpen()) app.showBackstage(false);
    }

    function openRecent(path) {
      return unsavedGuard('opening another workbook').then((ok) => {
        if (!ok) return false;
        return invoke('choose_recent', { path }).then(() => {
          // An ended import closes the File page, a cancelled one too.
          if (!isOwnPath(path)) return importExcel(path).then((done) => { closeFilePage(); return done; });
          return openWorkbook(path).then((opened) => { if (opened) closeFilePage(); return !!opened; });
        });
      }).catch((e) => { note(failText(e)); return false; }).finally(() => { pendingDiscard = null; });
    }

    // ---- Import CSV: a preview, then a new sheet.

    let pendingImport = null;

    function importCsv() {
      return invoke('pick_file', { extensions: ['csv', 'tsv', 'txt'], label: 'Text and CSV' }).then((path) => {
        if (!path) return false;
        return invoke('read_text', { path }).then((text) => { showPreview(csvPreview(path, text)); return true; });
      }).catch((e) => { note(failText(e)); return false; });
    }

    function showPreview(view) {
      pendingImport = { rows: view.rows, name: view.name };
      const box = $('import-preview');
      if (!box || !d) return view;
      $('import-what').textContent = view.head;
      $('import-note').textContent = view.foot;
      // The file's fields are data: text nodes only.
      const table = $('import-table');
      table.replaceChildren();
      const body = d.createElement('tbody');
      for (const row of view.shown) {
        const tr = d.createElement('tr');
        for (const cell of row) {
          const td = d.createElement('td');
          td.textContent = cell.text;
          if (cell.asText) { td.className = 'is-text'; td.title = 'kept as text'; }
          tr.appendChild(td);
        }
        body.appendChild(tr);
      }
      table.appendChild(body);
      box.hidden = false;
      const go = $('btn-import-go');
      if (go) go.focus();
      return view;
    }

    function hidePreview() {
      pendingImport = null;
      const box = $('import-preview');
      if (box) box.hidden = true;
    }

    // Writes the previewed table into a new last sheet; only the adding of the
    // sheet is recorded, so one undo takes the whole import away.
    function importPending() {
      const pending = pendingImport;
      if (!pending) return null;
      hidePreview();
      const C = root_.SheetCsv;
      const book = doc.book;
      const entry = book.add(validSheetName(pending.name) ? pending.name : undefined);
      const store = entry.cells;
      writePlan(book, store, C.plan(pending.rows));
      book.activate(entry.id);
      app.recordAdd(entry);
      if (app.tabs && typeof app.tabs.render === 'function') app.tabs.render();
      app.mount();
      doc.dirty = true;
      app.status();
      return entry;
    }

    // ---- Saving: Save and Save as in either format, Export Excel.

    const EXCEL_TARGET = /\.(xlsx|xlsm)$/i;
    const MACRO_SENTENCE = 'The macro project is written only to a macro-enabled .xlsm file.';
    const macroEntry = () => ({ id: 'macros', label: 'Macro project', count: 1, reason: MACRO_SENTENCE, state: 'format-limit' });
    const rules = () => root_.SheetXlsxRules;
    const registry = () => root_.QiroFormats;
    const exporter = () => root_.SheetXlsxExport;
    let saveTail = null;

    function hasMacros() {
      const opaque = doc.calc && doc.calc.opaque;
      return !!opaque && Array.isArray(opaque.items) && opaque.items.some((i) => i && i.kind === 'macro');
    }
    const macroLost = (path) => hasMacros() && !/\.xlsm$/i.test(String(path));

    // The grid's column widths and row heights go into the sheet on screen.
    function storeLayout() {
      const grid = app.grid;
      const entry = app.sheet();
      if (grid && entry && typeof grid.layout === 'function') entry.layout = grid.layout();
    }

    // Renames sheets Excel cannot name, through the workbook so formulas follow.
    function fitSheetNames() {
      const R = rules();
      const book = doc.book;
      const renames = R && typeof R.sheetRenames === 'function' ? R.sheetRenames(book.sheets) : [];
      if (!renames.length) return renames;
      for (const r of renames) book.rename(r.id, r.to);
      if (app.tabs && typeof app.tabs.render === 'function') app.tabs.render();
      app.mount();
      doc.dirty = true;
      return renames;
    }

    // The cells of the last Excel build whose formula Excel cannot read as written.
    let unreadable = [];
    function excelPayload() {
      storeLayout();
      const manifest = Object.assign({}, doc.manifest);
      if (implicitTitle && manifest.title === implicitTitle) manifest.title = 'Untitled';
      const report = {};
      // The full blocks of a large sheet's cells go to the host as they are
      // made, so that its taking them overlaps the rest of the build.
      const S = io();
      const early = S && typeof S.sendEarly === 'function' ? S.sendEarly : null;
      const book = exporter().build(doc.book, manifest, doc.calc, doc.defaults, report, early);
      unreadable = Array.isArray(report.unreadable) ? report.unreadable : [];
      return book;
    }

    // "Excel cannot read the formula in Data!B2 as written; ..." for the last build, or "".
    function unreadableNote() {
      const F = root_.SheetFormula;
      if (!unreadable.length || !F) return '';
      const shown = unreadable.slice(0, 5).map((x) => F.quoteSheet(x.sheet) + '!' + F.lettersFromCol(x.c) + (x.r + 1));
      const more = unreadable.length > shown.length ? ' and ' + (unreadable.length - shown.length) + ' more' : '';
      return 'Excel cannot read the ' + (unreadable.length === 1 ? 'formula in ' : 'formulas in ') + shown.join(', ') + more +
        ' as written: the QiroSheet format keeps ' + (unreadable.length === 1 ? 'it' : 'them');
    }

    function modelLossesForExcel() {
      const author = doc.manifest && doc.manifest.author && typeof doc.manifest.author.name === 'string' && doc.manifest.author.name.trim();
      return rules().modelLosses(registry(), 'xlsx', doc.book, originOf(), !!author);
    }

    function confirmLoss(request) {
      if (!request || !request.losses || !request.losses.length) return Promise.resolve('go');
      const reg = registry();
      if (!reg || typeof reg.confirmLoss !== 'function') return Promise.resolve('cancel');
      return reg.confirmLoss(request);
    }

    function pinnedNote() {
      const X = exporter();
      if (!X) return '';
      const counts = X.pinnedCounts(doc.book);
      const charts = X.chartLooksLost(doc.book);
      const pivots = doc.stalePivots || 0;
      const parts = [];
      if (charts === 1) parts.push('1 chart that came from Excel was saved with QiroSheet\'s look, so Excel formatting such as data labels is not in it');
      else if (charts > 1) parts.push(charts + ' charts that came from Excel were saved with QiroSheet\'s look, so Excel formatting such as data labels is not in them');
      if (pivots === 1) parts.push('1 pivot table was not moved when rows or columns were inserted or deleted inside it, so refresh it in Excel');
      else if (pivots > 1) parts.push(pivots + ' pivot tables were not moved when rows or columns were inserted or deleted inside them, so refresh them in Excel');
      const kept = counts.excel + counts.stale;
      if (kept) {
        parts.push((kept === 1 ? '1 formula keeps the value Excel saved' : kept + ' formulas keep the value Excel saved') +
          (counts.stale ? ' (' + counts.stale + ' read cells edited since)' : ''));
      }
      if (counts.pending === 1) parts.push('1 has no value yet, so Excel calculates it on opening');
      else if (counts.pending > 1) parts.push(counts.pending + ' have no value yet, so Excel calculates them on opening');
      return parts.join('; ');
    }

    // A copy of a downloaded workbook stays marked as downloaded.
    function markCopy(path) {
      if (!doc.path || path === doc.path || !app.hasBackend()) return Promise.resolve();
      return invoke('copy_web_mark', { from: doc.path, to: path }).then(() => undefined, () => undefined);
    }

    function saveOrder() {
      const order = doc.format === 'xlsx' ? ['xlsx', OWN] : [OWN, 'xlsx'];
      if (hasMacros() && /\.xlsm$/i.test(String(doc.path || ''))) order.unshift('xlsm');
      return order;
    }

    function lossRequest(target, start, asked, replaces) {
      const R = rules();
      if (target === 'xlsx' && start !== 'xlsx') {
        return { intent: 'change', losses: modelLossesForExcel(), targetLabel: 'an Excel workbook', offerCopy: false };
      }
      if (target === OWN && start !== OWN) {
        return { intent: 'change', losses: R.excelOnlyLosses(doc.book), targetLabel: 'the QiroSheet format', offerCopy: false };
      }
      const lost = (doc.lost || []).filter((x) => x && !x.kept);
      if (target === 'xlsx' && lost.length && !doc.lostAccepted && replaces !== false) {
        const sentences = R.importLossSentences(lost);
        const X = root_.SheetXlsxImport;
        const pending = X && typeof X.uncalculatedSentence === 'function' ? X.uncalculatedSentence(doc.uncalculated) : '';
        if (pending) sentences.push(pending);
        return { intent: 'save', losses: R.importLosses(lost), fileLabel: 'Excel file', sentences, offerCopy: !asked };
      }
      return null;
    }

    function writeWorkbook(askPath) {
      const start = doc.format === 'xlsx' ? 'xlsx' : OWN;
      const order = saveOrder();
      const needPath = !doc.path || askPath;
      const title = doc.manifest && doc.manifest.title ? doc.manifest.title : 'Untitled';
      let pick;
      if (needPath) {
        // A workbook with a file proposes that file's name in its folder; a
        // new one its title in the folder the dialog remembers.
        const ask = { extensions: order, suggested: (doc.path ? stemOf(doc.path) || title : title) + '.' + order[0], label: 'Workbooks' };
        if (doc.path && folderOf(doc.path)) ask.folder = folderOf(doc.path);
        pick = invoke('pick_save', ask);
      } else {
        const watch = app.fileWatch;
        pick = watch && typeof watch.beforeSave === 'function'
          ? Promise.resolve(watch.beforeSave(doc.path)).then((go) => (go === true ? doc.path : null))
          : Promise.resolve(doc.path);
      }
      return pick.then((path) => {
        if (!path) return false;
        const target = EXCEL_TARGET.test(path) ? 'xlsx' : /\.wbkq$/i.test(path) ? OWN : start;
        // What the opened file lost is said only when that file is replaced.
        let request = lossRequest(target, start, needPath, path === doc.path);
        if (target === OWN && doc.newerFormat && path === doc.path) {
          note(lastPart(path) + ' was made by a newer version of QiroSheet and is open read-only: Save as writes a copy, ' +
            'without any setting only the newer version reads');
          return false;
        }
        if (target === 'xlsx' && macroLost(path) && path !== doc.path) {
          // The file with the macros stays as it is; the new one goes without them.
          note('the macro project is written only to a macro-enabled .xlsm file, so it is not in ' + lastPart(path));
        } else if (target === 'xlsx' && macroLost(path)) {
          if (request) {
            request.losses = request.losses.concat([macroEntry()]);
            if (request.sentences) request.sentences = request.sentences.concat([MACRO_SENTENCE]);
          } else {
            request = { intent: 'save', losses: [macroEntry()], fileLabel: 'Excel file', sentences: [MACRO_SENTENCE], offerCopy: !needPath };
          }
        }
        const answer = request && request.losses.length ? confirmLoss(request) : Promise.resolve('go');
        return answer.then((choice) => {
          if (choice === 'cancel') return false;
          if (choice === 'copy') return writeWorkbook(true);
          if (target === 'xlsx') {
            if (start !== 'xlsx') fitSheetNames();
            const at = { revision: doc.revision, generation };
            return invoke('export_xlsx', { path, book: excelPayload(), remember: true })
              .then((left) => markCopy(path).then(() => finishSave(path, target, start, at, left)));
          }
          return writeOwn(path, start);
        });
      });
    }

    function writeOwn(path, start) {
      const S = io();
      storeLayout();
      const wasNewer = !!doc.newerFormat;
      return invoke('now_iso', {}).then((now) => {
        const at = { revision: doc.revision, generation };
        const G = root_.SheetGrid;
        return S.save(doc, path, now, G ? G.columnName : undefined, G ? G.formatValue : undefined, askBigSave).then((written) => {
          if (written === null) { note('not saved: ' + lastPart(path) + ' was left as it was'); return false; }
          const where = typeof written === 'string' && written ? written : (written && written.path) || path;
          return markCopy(where).then(() => {
            const done = finishSave(where, OWN, start, at);
            if (wasNewer && at.generation === generation) {
              note('saved a copy at ' + where + '. The original was made by a newer version of QiroSheet; ' +
                'a setting only that version reads may not be in the copy');
            }
            return done;
          });
        });
      });
    }

    // What is still typed in the cell or the formula bar goes in first; a
    // refused entry opens its question and the command does not run.
    function enterPending() {
      const h = app.hooks;
      if (h && typeof h.commitPending === 'function') return h.commitPending() !== false;
      const grid = app.grid;
      return !(grid && typeof grid.commitEdit === 'function' && grid.commitEdit() === false);
    }

    // Saves run one at a time: each starts when the one before has settled.
    function saveFile(askPath) {
      if (!enterPending()) return Promise.resolve(false);
      const run = () => writeWorkbook(!!askPath).catch((e) => { note(failText(e)); return false; });
      const mine = saveTail ? saveTail.then(run, run) : run();
      saveTail = mine;
      mine.then(() => { if (saveTail === mine) saveTail = null; });
      return mine;
    }
    const save = saveFile;

    // What the Excel export could not put back of the parts kept from the
    // file: null, or one sentence each.
    function leftOutNote(left) {
      return Array.isArray(left) && left.length ? 'Left out of the file: ' + left.join('; ') : '';
    }

    function finishSave(path, target, before, at, left) {
      if (at.generation !== generation) { note('saved ' + path); return !doc.dirty; }
      const previous = doc.path;
      const current = at.revision === doc.revision;
      doc.path = path;
      if (previous !== path) trackFile();
      refreshReveal();
      if (current) {
        doc.dirty = false;
        dropRecovery(path, previous || '', '');
      } else {
        doc.dirty = true;
        if (typeof app.writeRecovery === 'function') {
          Promise.resolve(app.writeRecovery()).then(() => {
            if (previous === path) return;
            // Edits made while the copy was written wait for their own copy: the drop must not stop it.
            const pending = typeof app.recoveryPending === 'function' && app.recoveryPending();
            dropRecovery(previous || '');
            if (pending && typeof app.scheduleRecovery === 'function') app.scheduleRecovery();
          });
        } else if (previous !== path) {
          dropRecovery(previous || '');
        }
      }
      if (target !== before) {
        // A Save as into the other format is the tracker's conversion; a new tracker is for a new document.
        if (typeof app.convertFormat === 'function') app.convertFormat(target); else app.startFormat(target);
        doc.lost = [];
      }
      if (target === OWN) { doc.newerFormat = false; implicitTitle = ''; }
      if (target === 'xlsx') doc.lostAccepted = true;
      if (target !== before && typeof doc.book.recalcAll === 'function') { doc.book.recalcAll(); app.mount(); }
      app.status();
      const pinned = target === 'xlsx' ? pinnedNote() : '';
      const dropped = leftOutNote(left);
      const unread = target === 'xlsx' ? unreadableNote() : '';
      note('saved ' + path + (current ? '' : ', but not what you changed while it was saving') +
        (pinned ? '. ' + pinned : '') + (dropped ? '. ' + dropped : '') + (unread ? '. ' + unread : '') +
        (current ? '' : '. Save again to include it'));
      if (current && app.backstageOpen()) app.showBackstage(false);
      // Edits made while it was writing are not in the file: not saved as it now stands.
      return current;
    }

    // Export Excel: a copy; the document's path, format and losses stay.
    function exportExcel() {
      if (!enterPending()) return Promise.resolve(false);
      return Promise.resolve().then(() => {
        const losses = modelLossesForExcel();
        return losses.length ? confirmLoss({ intent: 'change', losses, targetLabel: 'an Excel workbook', offerCopy: false }) : 'go';
      }).then((choice) => {
        if (choice !== 'go') return false;
        const macroFirst = hasMacros() && /\.xlsm$/i.test(String(doc.path || ''));
        const extensions = hasMacros() ? (macroFirst ? ['xlsm', 'xlsx'] : ['xlsx', 'xlsm']) : ['xlsx'];
        const title = (doc.manifest && doc.manifest.title) || 'Workbook';
        return invoke('pick_save', { extensions, suggested: title + (macroFirst ? '.xlsm' : '.xlsx'), label: 'Excel workbook' }).then((path) => {
          if (!path) return false;
          if (macroLost(path)) note('the macro project is written only to a macro-enabled .xlsm file, so it is not in ' + lastPart(path));
          fitSheetNames();
          return invoke('export_xlsx', { path, book: excelPayload() }).then((left) => markCopy(path).then(() => {
            const pinned = pinnedNote();
            const dropped = leftOutNote(left);
            const unread = unreadableNote();
            note('saved ' + path + (pinned ? '. ' + pinned : '') + (dropped ? '. ' + dropped : '') + (unread ? '. ' + unread : ''));
            return true;
          }));
        });
      }).catch((e) => { note('could not export: ' + failText(e)); return false; });
    }

    // ---- New.

    let newFormat = OWN;
    // `formatId` "xlsx" or "wbkq" names the format; anything else takes the one chosen on the New page.
    function newWorkbook(formatId) {
      const format = formatId === 'xlsx' || formatId === OWN ? formatId : newFormat;
      return unsavedGuard('starting a new workbook').then((ok) => {
        if (!ok) return false;
        settleDiscard();
        hideLossBar();
        app.startFormat(format);
        const S = io();
        return invoke('now_iso', {}).catch(() => new Date().toISOString()).then((now) => {
          doc.path = null;
          trackFile();
          refreshReveal();
          doc.manifest = S.defaultManifest('Untitled', now);
          doc.lost = []; doc.lostAccepted = false; doc.uncalculated = []; doc.calc = null; doc.defaults = null;
          doc.extras = null; doc.newerFormat = false; doc.keptRev += 1; doc.stalePivots = 0;
          implicitTitle = '';
          doc.book = root_.SheetWorkbook.blank(bookOptions());
          generation += 1;
          doc.dirty = false;
          app.history.clear();
          app.mount();
          app.mountTabs();
          app.status();
          if (app.backstageOpen()) app.showBackstage(false);
          note(format === 'xlsx' ? 'new Excel workbook' : 'new workbook');
          return true;
        });
      }).catch((e) => { note(failText(e)); return false; });
    }

    // ---- A converter's job: the same steps as the person's commands, asking
    // nobody and showing nothing.

    let converting = false;
    function conversionSurface() {
      converting = true;
      const R = rules();
      const lossText = (l) => l.label + ': ' + l.reason;
      return {
        open(path, kind) {
          if (kind === 'xlsx') {
            lastImport = [];
            return importExcel(path, path, true).then(() => {
              const notes = R.importLossSentences(doc.lost).map((what) => ({ kind: 'lost', what }));
              for (const l of doc.lost || []) {
                if (l && l.kept) notes.push({ kind: 'kept', what: l.what + (l.count > 1 ? ' (' + l.count + ')' : '') });
              }
              const X = root_.SheetXlsxImport;
              const pending = X && typeof X.uncalculatedSentence === 'function' ? X.uncalculatedSentence(doc.uncalculated) : '';
              if (pending) notes.push({ kind: 'kept', what: pending });
              for (const p of lastImport) notes.push({ kind: 'lost', what: 'not read: ' + p });
              return notes;
            });
          }
          if (kind === 'csv') return openTable(path).then(() => []);
          return openWorkbook(path, true).then((opened) => {
            if (!opened) throw new Error('the workbook could not be read');
            return doc.newerFormat
              ? [{ kind: 'changed', what: 'the workbook was made by a newer version of QiroSheet; a setting only that version reads is not in the copy' }]
              : [];
          });
        },
        sheets: () => doc.book.sheets.map((s) => ({ id: s.id, name: s.name })),
        writeXlsx(path) {
          const notes = modelLossesForExcel().map((l) => ({ kind: 'lost', what: lossText(l) }));
          if (macroLost(path)) notes.push({ kind: 'lost', what: lossText(macroEntry()) });
          fitSheetNames();
          return invoke('export_xlsx', { path, book: excelPayload() }).then((left) => {
            for (const what of Array.isArray(left) ? left : []) notes.push({ kind: 'lost', what });
            const unread = unreadableNote();
            if (unread) notes.push({ kind: 'lost', what: unread });
            const pinned = pinnedNote();
            if (pinned) notes.push({ kind: 'kept', what: pinned });
            return notes;
          });
        },
        writeWbkq(path) {
          const notes = R.excelOnlyLosses(doc.book).map((l) => ({ kind: 'lost', what: lossText(l) }));
          storeLayout();
          const S = io();
          const columnName = root_.SheetGrid ? root_.SheetGrid.columnName : undefined;
          return invoke('now_iso', {}).then((now) => S.save(doc, path, now, columnName, undefined, () => Promise.resolve(true)))
            .then((written) => {
              if (written === null || written === false) throw new Error('the workbook was not saved');
              return notes;
            });
        },
        csvOf(id) {
          const entry = doc.book.get(id);
          if (!entry) throw new Error('there is no such sheet');
          const G = root_.SheetGrid;
          return root_.SheetCsv.toCsv(entry.cells, G && G.formatValue);
        },
      };
    }

    // ---- Buttons and keys.

    const click = (id, fn) => { const el = $(id); if (el) el.addEventListener('click', () => { fn(); }); };
    click('btn-open', openFile);
    click('btn-save', () => saveFile(false));
    click('btn-save-as', () => saveFile(true));
    click('btn-export-xlsx', exportExcel);
    click('btn-file-export-xlsx', exportExcel);
    click('btn-new-workbook', () => newWorkbook());
    click('loss-dismiss', hideLossBar);
    click('btn-export-csv', exportCsv);
    click('btn-file-export-csv', exportCsv);
    click('btn-import-csv', importCsv);
    click('btn-import-go', importPending);
    click('btn-import-cancel', hidePreview);
    const preview = $('import-preview');
    if (preview) {
      preview.addEventListener('keydown', (ev) => {
        if (ev.key === 'Escape' && !preview.hidden) { ev.preventDefault(); hidePreview(); }
      });
    }
    if (d) {
      d.addEventListener('keydown', (ev) => {
        if (!(ev.ctrlKey || ev.metaKey) || ev.altKey) return;
        const k = ev.key.toLowerCase();
        if (k === 'o') { ev.preventDefault(); openFile(); }
        else if (k === 's') { ev.preventDefault(); saveFile(ev.shiftKey); }
      });
    }

    const hooks = app.hooks;
    hooks.openPath = openPath;
    hooks.importExcel = (path, name, asked) => importExcel(path, name, false, asked).catch((e) => { note(failText(e)); return false; });
    hooks.save = () => saveFile(false);
    hooks.newWorkbook = newWorkbook;
    hooks.chooseFormat = (id) => { newFormat = id === 'xlsx' ? 'xlsx' : OWN; };
    hooks.drawRecent = drawRecent;

    return {
      openFile, openPath, openWorkbook, readWorkbook, importExcel, adoptOpened, unsavedGuard, whileOpening, askLarge,
      save, saveFile, writeWorkbook, finishSave, exportExcel, fitSheetNames, excelPayload, modelLossesForExcel,
      confirmLoss, pinnedNote, markCopy, hasMacros, newWorkbook, settleDiscard, openTable, exportCsv, dropRecovery, drawRecent, openRecent,
      importCsv, showPreview, hidePreview, importPending, conversionSurface,
      get pendingImport() { return pendingImport; },
      chooseFormat: hooks.chooseFormat,
      get newFormat() { return newFormat; },
      get generation() { return generation; },
      get saveTail() { return saveTail; },
      get implicitTitle() { return implicitTitle; },
      set implicitTitle(v) { implicitTitle = typeof v === 'string' ? v : ''; },
      makeStore,
      get lastImport() { return lastImport.slice(); },
    };
  }

  const SheetDocument = {
    install, pendingFor, largeText, openingText, importNote, csvPreview, baseName, savedActive, OPEN_DIALOG_MS, STAGE_POLL_MS,
    TOO_LARGE, PREVIEW_ROWS,
  };
  root.SheetDocument = SheetDocument;
  if (typeof module === 'object' && module.exports) module.exports = SheetDocument;
})(typeof globalThis !== 'undefined' ? globalThis : this);
