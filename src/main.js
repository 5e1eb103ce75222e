'use strict';
// The wiring module: the application. At load it builds the blank workbook and
// the document state, binds the start page's controls, mounts the grid and the
// tab strip (a page started for a hidden conversion binds no control and mounts
// its grid when its input opens), then starts the document (a conversion job,
// the launch document or the recovery offer). It publishes QiroSheet and,
// last, SHEET_APP.
// Reads the globals Icons, QiroCloseGuard, QiroFormats, SheetCells,
// SheetDocument, SheetFunctions, SheetGrid, SheetHistory, SheetIO, SheetMenu,
// SheetPhoneCommands, SheetPrintPage, SheetStartCheck, SheetTabs, SheetWorkbook, SheetXlsxImport,
// SheetXlsxRules, ContextMenu, QiroTitlebar, QiroPhoneClipboard, SheetCommands,
// SheetPlans, SheetHomeCommands, SheetLineCommands, SheetViewCommands,
// SheetDataCommands, SheetEntryCommands, SheetFunctionCommands, SheetChartCommands.
(function (root) {
  const APP = 'qirosheet';
  const NOTE_MS = 8000;
  const RECOVERY_MS = 2000;
  const NOT_HERE = 'This is not available here.';

  // A shell piece's global, or null while it is not part of the page.
  function mod(name) {
    return root[name] || null;
  }

  function nowIso() {
    return new Date().toISOString().replace(/\.\d{3}Z$/, 'Z');
  }

  function start() {
    if (root.performance && typeof root.performance.mark === 'function') root.performance.mark('qirosheet-wiring');
    const d = root.document;
    const $ = (id) => d.getElementById(id);
    const io = root.SheetIO || null;

    // Without the model, the grid or the tabs there is no workbook to show:
    // the page says which part failed to load and starts nothing.
    const check = root.SheetStartCheck;
    const lacking = check ? check.missing(root) : ['start-check.js'];
    if (lacking.length) {
      if (check) check.show(d, lacking);
      else if (root.console) root.console.error('QiroSheet could not start: start-check.js did not load');
      return;
    }

    function hasBackend() {
      if (io && typeof io.hasBackend === 'function') return !!io.hasBackend();
      if (io && typeof io.hasBackend === 'boolean') return io.hasBackend;
      const w = root.webkit;
      return !!(w && w.messageHandlers && w.messageHandlers.host);
    }

    function invoke(name, args) {
      if (!io || typeof io.invoke !== 'function') return Promise.reject(new Error('no backend: ' + name));
      return io.invoke(name, args || {});
    }

    const failText = (e) => (e && e.message ? e.message : String(e));

    // A page started for a conversion nobody sees binds none of the editor's
    // chrome. The start's questions are asked at once, while the document is
    // wired: the job, and for any other page the launch document too, whose
    // answer goes unused should a job come (both only read the command line).
    const converting = !!check.CONVERTING;
    const jobAsked = hasBackend() && root.SheetConvert ? invoke('convert_job', {}) : null;
    if (jobAsked) jobAsked.catch(() => {});
    let launchAsked = !converting && hasBackend() ? invoke('launch_document', {}) : null;
    if (launchAsked) launchAsked.catch(() => {});

    // ---- Step 1: the blank workbook and the document state.

    const Workbook = root.SheetWorkbook;

    function defaultManifest() {
      if (io && typeof io.defaultManifest === 'function') return io.defaultManifest('Untitled', nowIso());
      const at = nowIso();
      return {
        format: 'qirooffice/sheet', version: '1.0.0', title: 'Untitled',
        author: { name: '', email: '', url: '' }, created: at, modified: at, tags: [], sheets: [], parts: [],
      };
    }

    function titleFor(manifest, path) {
      if (io && typeof io.titleFor === 'function') return io.titleFor(manifest, path);
      const t = manifest && typeof manifest.title === 'string' ? manifest.title.trim() : '';
      if (t && t.toLowerCase() !== 'untitled') return t;
      if (path) {
        const file = String(path).split(/[\\/]/).pop();
        const dot = file.lastIndexOf('.');
        const stem = dot > 0 ? file.slice(0, dot) : file;
        if (stem) return stem;
      }
      return 'Untitled';
    }

    let dirty = false;
    let revision = 0;
    let format = 'wbkq';
    let recoveryTimer = null;

    const doc = {
      path: null,
      manifest: defaultManifest(),
      // The book options of every workbook the document road builds (Excel-only calls shown as not calculated).
      book: Workbook.blank({ pendingFor: (text) => !!(root.SheetDocument && root.SheetDocument.pendingFor(format, text)) }),
      get dirty() { return dirty; },
      set dirty(v) {
        dirty = !!v;
        revision += 1;
        showSaveState();
        if (dirty) scheduleRecovery(); else cancelRecovery();
      },
      get revision() { return revision; },
      get sheets() { return doc.book.sheets; },
      get format() { return format; },
      lost: [], lostAccepted: false, uncalculated: [], calc: null, defaults: null, extras: null, newerFormat: null,
      keptRev: 0, stalePivots: 0,
    };

    const sheet = () => (typeof doc.book.active === 'function' ? doc.book.active() : doc.book.active);

    // ---- The status note: news, not state; the next replaces it, and it goes by itself.

    let noteTimer = null;
    let notes = 0;
    function note(text) {
      notes++;
      const el = $('s-note');
      if (el) el.textContent = text || '';
      if (noteTimer) clearTimeout(noteTimer);
      noteTimer = null;
      if (text) noteTimer = setTimeout(() => { noteTimer = null; if (el) el.textContent = ''; }, NOTE_MS);
    }

    // ---- Save state, window title and the recovery copy's timer.

    function showSaveState() {
      const state = $('s-state');
      if (state) {
        state.textContent = dirty ? 'Unsaved changes' : doc.path ? 'Saved' : 'Not saved yet';
        state.classList.toggle('dirty', dirty);
      }
      showTitle();
    }

    // The page's title is the window's: the shell follows it.
    let shownTitle = null;
    function showTitle() {
      let name = '';
      try { name = titleFor(doc.manifest, doc.path); } catch (e) { name = ''; }
      const text = (name || 'Untitled') + (dirty ? ' *' : '');
      if (text === shownTitle) return;
      shownTitle = text;
      d.title = 'QiroSheet \u2014 ' + text;
      const tb = root.QiroTitlebar;
      if (tb && typeof tb.setTitle === 'function') {
        try { tb.setTitle(text); } catch (e) { /* the caption is only a mirror of the title */ }
      }
    }

    // The document id and kept-parts signature of the last copy that carried
    // the kept parts: they can be tens of megabytes, so they go only when new
    // to the host.
    let lastKept = null;
    // Moved by each drop: a write that answers after a drop removed its kept
    // file must not count its kept parts as held by the host.
    let keptDrops = 0;

    // A copy that cannot be written says so only in the save state's tooltip.
    function showRecoveryFailure(text) {
      const state = $('s-state');
      if (state) state.title = text ? 'A recovery copy could not be written: ' + text : '';
    }

    // The copy being taken, with the revision it is of: asking again before
    // it is done gets the same one.
    let taking = null;

    // The copy's call. Inside the host its long texts (the cells, the kept
    // parts) go ahead as request bodies and the call names them, so neither
    // the page nor the host's main loop handles them as one message, and the
    // cells text is never joined whole. A drop while they travel wins: the
    // copy is then not written (false).
    function sendRecovery(id, snap, furniture, drops) {
      const texts = Object.assign({ html: snap.htmlPieces || snap.html }, furniture);
      const ahead = io && typeof io.sendAhead === 'function' ? io.sendAhead(texts) : null;
      if (!ahead) return invoke('write_recovery', { id, manifest: snap.manifest, html: snap.html, furniture }).then(() => true);
      return ahead.then((uploads) => {
        if (drops !== keptDrops) return false;
        const call = { id, manifest: snap.manifest, furniture: {}, uploads };
        if (!('html' in uploads)) call.html = snap.html;
        for (const k of Object.keys(furniture)) if (!(k in uploads)) call.furniture[k] = furniture[k];
        return invoke('write_recovery', call).then(() => true);
      });
    }

    function writeRecovery() {
      cancelRecovery();
      const rec = root.SheetRecovery;
      if (!dirty || !hasBackend() || !rec) return Promise.resolve(false);
      if (taking && taking.revision === revision) return taking.done;
      let made;
      try {
        made = rec.snapshot(doc, lifecycle ? lifecycle.implicitTitle : '');
      } catch (e) {
        made = Promise.reject(e);
      }
      const done = Promise.resolve(made).then((snap) => {
        // Overtaken by an edit, which has started the timer of its own copy.
        if (!snap) return false;
        const id = doc.path || '';
        const drops = keptDrops;
        const furniture = Object.assign({}, snap.furniture);
        const sendKept = !lastKept || lastKept.id !== id || lastKept.sig !== snap.keptSig;
        if (sendKept) furniture.kept = snap.kept();
        return sendRecovery(id, snap, furniture, drops).then((written) => {
          if (!written) return false;
          if (sendKept && drops === keptDrops) lastKept = { id, sig: snap.keptSig };
          showRecoveryFailure('');
          return true;
        }, (e) => {
          lastKept = null;
          showRecoveryFailure(failText(e));
          return false;
        });
      }, (e) => {
        showRecoveryFailure(failText(e));
        return false;
      });
      const mine = { revision, done };
      taking = mine;
      done.then(() => { if (taking === mine) taking = null; });
      return done;
    }
    const flushRecovery = writeRecovery;

    function scheduleRecovery() {
      cancelRecovery();
      recoveryTimer = setTimeout(() => { recoveryTimer = null; flushRecovery(); }, RECOVERY_MS);
    }

    function cancelRecovery() {
      if (recoveryTimer) clearTimeout(recoveryTimer);
      recoveryTimer = null;
    }

    // ---- Step 2: the document's format.

    let formatTracker = null;
    let unbindFormatLabel = null;

    function formatLabel(id) {
      const f = root.QiroFormats;
      const info = f && typeof f.formatInfo === 'function' ? f.formatInfo(APP, id) : null;
      if (info) return info.short || info.label;
      return id === 'xlsx' ? 'Excel' : 'QiroSheet';
    }

    function startFormat(id) {
      format = id === 'xlsx' ? 'xlsx' : 'wbkq';
      const f = root.QiroFormats;
      if (unbindFormatLabel) { unbindFormatLabel(); unbindFormatLabel = null; }
      formatTracker = null;
      if (f && typeof f.formatInfo === 'function' && f.formatInfo(APP, format)) {
        formatTracker = f.track(APP, format, { onChange: (next) => { format = next; applyFormat(); } });
        if ($('s-format') && typeof f.bindLabel === 'function') unbindFormatLabel = f.bindLabel($('s-format'), APP, formatTracker);
      } else if ($('s-format')) {
        $('s-format').textContent = formatLabel(format);
      }
      applyFormat();
    }

    // The working format after a Save as into the other one: through the
    // tracker, which tells the label, or directly without one.
    function convertFormat(id) {
      const next = id === 'xlsx' ? 'xlsx' : 'wbkq';
      if (formatTracker) {
        try { formatTracker.convert(next, 'save-as'); } catch (e) { startFormat(next); return; }
      }
      if (format !== next) { format = next; applyFormat(); }
    }

    function applyFormat() {
      const rules = root.SheetXlsxRules;
      const reg = root.QiroFormats;
      const fns = root.SheetFunctions;
      if (grid) {
        grid.accept = rules && reg ? (text) => rules.entryRefusal(reg, format, text, fns ? fns.originOf : undefined) : null;
        grid.onRefused = note;
      }
      if (tabs) {
        tabs.refuseName = rules && reg ? (name) => rules.sheetNameRefusal(reg, format, name) : null;
        tabs.onRefused = note;
      }
      if (reg && typeof reg.apply === 'function') reg.apply(d, APP, format, { onBlocked: note });
    }

    if (root.QiroFormats && typeof root.QiroFormats.onBlocked === 'function') root.QiroFormats.onBlocked(note);

    // ---- Step 3: the elements, the chart index.

    const gridHost = $('grid');
    const addr = $('addr');
    const bar = $('formula');
    const tabsHost = $('tabs');
    const Charts = root.SheetCharts;
    const chartIndex = Charts && typeof Charts.Index === 'function' ? new Charts.Index() : null;

    // ---- Step 5: the one undo history of the document.

    const HistoryModule = root.SheetHistory;
    const history = new HistoryModule.History();

    let grid = null;
    let objects = null;
    let adorn = null;
    let tabs = null;
    let formulaInk = null;
    let barEdited = false;
    let barQueued = false;

    const GridModule = root.SheetGrid;
    const TabsModule = root.SheetTabs;
    const columnName = (c) => GridModule.columnName(c);

    function keepOf(entry) {
      return (create) => {
        if (!entry.keep && create) entry.keep = { merges: [], page: null };
        return entry.keep;
      };
    }

    // ---- Mounting the sheet on screen.

    // A hidden conversion to CSV or PDF lays out no grid: nobody sees it, and
    // a sheet's CSV text and its print come from its records, not from what
    // the grid drew. What a mount does to those records is still done: the
    // view's hidden lines and filters, which the counting formulas (SUBTOTAL,
    // AGGREGATE) follow, and the sheet's sizes as its grid holds them, which
    // the print reads.
    let gridless = false;

    function mountRecords() {
      const entry = sheet();
      entry.layout = GridModule.heldLayout(entry.layout);
      if (typeof hooks.applyView === 'function') hooks.applyView(null);
      else if (typeof hooks.applyFilters === 'function') hooks.applyFilters(null);
    }

    function mount() {
      if (objects && typeof objects.destroy === 'function') objects.destroy();
      objects = null;
      if (grid && typeof grid.destroy === 'function') grid.destroy();
      grid = null;
      adorn = null;
      gridHost.replaceChildren();
      if (gridless) return mountRecords();

      const entry = sheet();
      grid = new GridModule.Grid(gridHost, entry.cells, {
        history, sheetId: entry.id, keepOf: keepOf(entry),
        font: doc.defaults && doc.defaults.font_name, fontSize: doc.defaults && doc.defaults.font_size,
      });
      grid.onElsewhere = elsewhere;
      grid.onBook = applyBook;
      grid.onSelect = showCell;
      grid.onGeometry = status;
      grid.onChange = changed;
      grid.onMergesChange = (list) => {
        const keep = keepOf(entry)(true);
        keep.merges = (list || []).map((m) => m.slice());
        doc.dirty = true;
      };
      for (const hook of ['guard', 'formatGuard', 'actionGuard', 'vet', 'onInvalid', 'onMeta']) {
        if (typeof hooks[hook] === 'function') grid[hook] = hooks[hook];
      }
      for (const hook of 'guard formatGuard actionGuard'.split(' ')) {
        const own = grid[hook];
        grid[hook] = (...a) => openingRefusal() || (typeof own === 'function' ? own(...a) : null);
      }
      if (root.SheetAdorn && typeof root.SheetAdorn.attach === 'function') {
        adorn = root.SheetAdorn.attach(grid, hooks.adornOptions || {});
        grid.onPlace = () => adorn.refresh();
      }
      applyFormat();
      grid.externalFormula = () => (d.activeElement === bar ? bar : null);
      if (root.FormulaInk && grid.editor && root.SheetFunctions) {
        grid.ink = root.FormulaInk.attach(grid.editor, root.SheetFunctions.originOf);
      }
      // A new grid already has the default sizes and no merges; each setting lays the sheet out again.
      if (entry.layout && typeof grid.setLayout === 'function') grid.setLayout(entry.layout);
      const merges = entry.keep && entry.keep.merges ? entry.keep.merges : [];
      if (merges.length && typeof grid.setMerges === 'function') grid.setMerges(merges);
      // The view lays out the hidden lines too.
      if (typeof hooks.applyView === 'function') hooks.applyView(grid);
      else if (typeof hooks.applyFilters === 'function') hooks.applyFilters(grid);
      grid.onLayout = () => { entry.layout = grid.layout(); doc.dirty = true; status(); };
      if (grid.port) {
        grid.port.addEventListener('scroll', () => root.requestAnimationFrame(writeMounted), { passive: true });
      }
      mountObjects(entry);
      if (doc.book.engine) doc.book.engine.onRecalc = redrawCharts;
      showCell(0, 0);
      status();
    }

    function mountObjects(entry) {
      const layer = root.SheetObjects;
      if (!layer || typeof layer.Layer !== 'function') return;
      objects = new layer.Layer(grid, {
        objects: entry.objects || [],
        commit: (before, after) => commitObjects(entry, before, after),
        draw: (obj, body) => {
          if (obj.kind === 'chart' && Charts) Charts.draw(obj, body, readCell);
          else if (obj.kind === 'picture') drawPicture(obj, body);
        },
      });
      if (typeof hooks.onObjectSelect === 'function') {
        objects.onSelect = hooks.onObjectSelect;
        hooks.onObjectSelect(null);
      }
      grid.onTracks = () => objects && objects.layout();
      indexCharts();
    }

    function changed(c, r) {
      doc.dirty = true;
      if (!barQueued) {
        barQueued = true;
        Promise.resolve().then(() => {
          barQueued = false;
          if (grid && d.activeElement !== bar && !grid.editing) showCell(grid.sel.c, grid.sel.r);
        });
      }
      if (r != null && typeof grid.fitRow === 'function' && grid.fitRow(r)) sheet().layout = grid.layout();
      status();
    }

    function writeMounted() {
      const el = $('s-mounted');
      if (el && grid) el.textContent = String(mountedCount());
    }

    function mountedCount() {
      if (!grid) return 0;
      if (grid.mounted && typeof grid.mounted.size === 'number') return grid.mounted.size;
      if (typeof grid.mounted === 'function') return grid.mounted();
      if (typeof grid.mounted === 'number') return grid.mounted;
      return gridHost.querySelectorAll('.sheet-cell:not(.hidden)').length;
    }

    // ---- The tab strip.

    function keepActiveShown() {
      const act = sheet();
      if (act && act.keep && act.keep.hidden) {
        const shown = doc.book.sheets.find((s) => !(s.keep && s.keep.hidden));
        if (shown) doc.book.activate(shown.id);
      }
    }

    function mountTabs() {
      if (tabs && typeof tabs.destroy === 'function') tabs.destroy();
      keepActiveShown();
      tabs = new TabsModule.Tabs(tabsHost, doc.book, (reason, entry) => {
        if (reason === 'add' && entry) recordAdd(entry);
        if (reason === 'remove') keepActiveShown();
        if (reason === 'activate' || reason === 'add' || reason === 'remove') mount();
        if (reason === 'rename' && objects) { objects.set(sheet().objects || []); indexCharts(); }
        if (reason !== 'activate') doc.dirty = true;
        status();
      });
      tabs.onContext = openTabMenu;
      applyFormat();
    }

    // ---- One undo history across sheets.

    const liveSheet = (id) => !!doc.book.get(id);

    function elsewhere(sheetId, which) {
      const peek = () => (which === 'redo' ? history.peekRedo() : history.peekUndo());
      let step = peek();
      // A deleted sheet's steps mean nothing now and would block every step behind them.
      while (step && step.scope != null && !liveSheet(step.scope)) {
        history.drop(which);
        step = peek();
      }
      if (!step) return false;
      if (step.scope != null && step.scope !== sheet().id) {
        doc.book.activate(step.scope);
        if (tabs) tabs.render();
        mount();
      }
      return grid.step(which, true);
    }

    function applyBook(which) {
      const step = which === 'redo' ? history.redo() : history.undo();
      if (!step) return false;
      const book = step.book;
      // A step this cannot apply goes back where it came from, so the stacks
      // stay in step with the screen.
      const putBack = () => (which === 'redo' ? history.undo() : history.redo());
      // The only whole-workbook step is an added sheet: undoing it removes the
      // sheet, redoing it puts the same sheet back.
      if (!book || book.op !== 'add' || !book.entry) {
        putBack();
        return false;
      }
      if (which !== 'redo' && !liveSheet(book.entry.id)) {
        // The added sheet was deleted since: its step means nothing now and,
        // left in place, would block every step behind it.
        history.drop('redo');
        return grid ? grid.step('undo', false) : false;
      }
      if (which !== 'redo') {
        const gone = doc.book.remove(book.entry.id);
        if (!gone) {
          putBack();
          return false;
        }
        book.entry = gone;
      } else {
        const back = doc.book.adopt(book.entry, book.at);
        doc.book.activate(back.id);
        doc.book.recalcAll();
      }
      keepActiveShown();
      if (tabs) tabs.render();
      mount();
      doc.dirty = true;
      status();
      return true;
    }

    function recordAdd(entry) {
      history.recordBook({ op: 'add', entry, at: doc.book.sheets.indexOf(entry) });
    }

    function commitObjects(entry, before, after) {
      const copy = (list) => (root.SheetObjects && root.SheetObjects.copyOf ? root.SheetObjects.copyOf(list) : JSON.parse(JSON.stringify(list || [])));
      const record = () => {};
      history.group(record, { objects: [{ sheetId: entry.id, before: copy(before), after: copy(after) }] });
      entry.objects = copy(after);
      if (entry === sheet() && objects) { objects.set(entry.objects); indexCharts(); }
      doc.dirty = true;
      status();
    }

    // A step refused keeps the note that says why.
    function undo() {
      const was = notes;
      if ((!grid || !grid.undo()) && notes === was) note('nothing to undo');
    }

    function redo() {
      const was = notes;
      if ((!grid || !grid.redo()) && notes === was) note('nothing to redo');
    }

    // ---- Charts and pictures over the sheet.

    function indexCharts() {
      if (!chartIndex || !Charts) return;
      chartIndex.clear();
      const entry = sheet();
      for (const obj of entry.objects || []) {
        if (obj.kind === 'chart') chartIndex.set(entry.id, obj, Charts.rangesOf(obj, (n) => doc.book.idFor(n)));
      }
    }

    function redrawCharts(dirtySet) {
      if (!objects || !chartIndex || !chartIndex.keys().length) return;
      const touched = [].concat(dirtySet.order || [], Array.from(dirtySet.cycle || []));
      const prefix = 'chart:' + sheet().id + ':';
      const ids = [];
      // A bulk write reports rectangles instead of its plain cells: redraw every chart of the sheet.
      const keys = dirtySet.rects && dirtySet.rects.length ? chartIndex.keys() : chartIndex.affected(touched);
      for (const key of keys) if (key.startsWith(prefix)) ids.push(key.slice(prefix.length));
      if (ids.length) objects.redraw(ids);
    }

    function readCell(name, c, r) {
      const id = doc.book.idFor(name);
      const store = id == null ? null : doc.book.store(id);
      if (!store) return null;
      const cell = store.get(c, r);
      return cell ? cell.value : null;
    }
    // The used size of a sheet, so a chart reads no cell past it; null for no such sheet.
    readCell.used = (name) => {
      const id = doc.book.idFor(name);
      const store = id == null ? null : doc.book.store(id);
      return store && typeof store.used === 'function' ? store.used() : null;
    };

    function drawPicture(obj, body) {
      body.className = 'sheet-object-body is-picture';
      const url = root.SheetImages ? root.SheetImages.url(obj.image) : null;
      let img = body.firstChild;
      if (!img || img.tagName !== 'IMG') {
        body.replaceChildren();
        img = d.createElement('img');
        body.appendChild(img);
      }
      img.alt = obj.title || 'Picture';
      img.draggable = false;
      if (url && img.getAttribute('src') !== url) img.src = url;
    }

    // ---- The address box, the formula bar and the status bar.

    function showCell(c, r) {
      if (!grid) return;
      const cellName = (cc, rr) => columnName(cc) + (rr + 1);
      let text = cellName(c, r);
      const rc = typeof grid.plainRange === 'function' ? grid.plainRange() : null;
      if (grid.whole === 'col' && rc) text = columnName(rc.c0) + ':' + columnName(rc.c1);
      else if (grid.whole === 'row' && rc) text = (rc.r0 + 1) + ':' + (rc.r1 + 1);
      else if (grid.whole === 'all' && rc) text = columnName(rc.c0) + ':' + columnName(rc.c1);
      else if (grid.mark && rc && (grid.mark.c !== c || grid.mark.r !== r)) {
        text = cellName(rc.c0, rc.r0) + ':' + cellName(rc.c1, rc.r1);
      }
      addr.textContent = text;
      const store = sheet().cells;
      const style = store && typeof store.style === 'function' ? store.style(c, r) : null;
      const keep = sheet().keep;
      const hidden = !!(keep && keep.protect && style && style.hideformula);
      bar.value = hidden || !store ? '' : store.src(c, r);
      barEdited = false;
      if (formulaInk && typeof formulaInk.sync === 'function') formulaInk.sync();
      if (typeof hooks.syncFormatControls === 'function') hooks.syncFormatControls(c, r);
      if (typeof hooks.syncNoteButtons === 'function') hooks.syncNoteButtons();
    }

    function extentText(x) {
      return x ? x.cols + ' x ' + x.rows : '0 x 0';
    }

    function status() {
      const entry = sheet();
      const set = (id, text) => { const el = $(id); if (el && el.textContent !== text) el.textContent = text; };
      set('s-sheet', entry.name);
      const store = entry.cells;
      const used = store ? (typeof store.used === 'function' ? store.used() : store.used) : null;
      set('s-used', extentText(used));
      const alloc = grid ? grid.geom || grid.allocated || grid.alloc || null : null;
      set('s-alloc', extentText(alloc));
      const rowH = (GridModule.DEFAULTS && GridModule.DEFAULTS.cellH) || 24;
      set('s-extent', String(alloc ? alloc.rows * rowH : 0));
      set('s-mounted', String(mountedCount()));
      set('doc-path', doc.path || 'not saved yet');
      showSaveState();
      const title = $('doc-title');
      if (title && d.activeElement !== title) {
        const t = typeof doc.manifest.title === 'string' ? doc.manifest.title.trim() : '';
        title.value = t.toLowerCase() === 'untitled' ? '' : t;
        title.placeholder = titleFor(doc.manifest, doc.path);
      }
    }

    // Hooks the editing commands fill in (protection, validation, undo meta,
    // formatting controls, view state, chart tab); absent ones are skipped.
    const hooks = {};

    // ---- Step 6: the formula bar.

    function enterFromBar(where, shifted) {
      if (!grid) return;
      const { c, r } = grid.sel;
      if (typeof hooks.enterFromBar === 'function') { hooks.enterFromBar(grid, bar.value, where, shifted); return; }
      if (typeof grid.write === 'function') grid.write(c, r, bar.value);
      else if (sheet().cells && typeof sheet().cells.set === 'function') { sheet().cells.set(c, r, bar.value); changed(c, r); }
      barEdited = false;
      const dc = where === 'tab' ? (shifted ? -1 : 1) : 0;
      const dr = where === 'enter' ? (shifted ? -1 : 1) : 0;
      grid.select(Math.max(0, c + dc), Math.max(0, r + dr));
      if (grid.host && typeof grid.host.focus === 'function') grid.host.focus();
    }

    function bindFormulaBar() {
      if (root.FormulaInk && root.SheetFunctions) formulaInk = root.FormulaInk.attach(bar, root.SheetFunctions.originOf);
      bar.addEventListener('input', () => { barEdited = true; });
      bar.addEventListener('keydown', (ev) => {
        if (ev.key.length === 1 || ev.key === 'Backspace' || ev.key === 'Delete') {
          if (grid) grid.pick = null;
        }
        const tab = ev.key === 'Tab' || ev.keyCode === 9;
        if (ev.key === 'Enter' && ev.altKey && root.SheetGridEditor) {
          ev.preventDefault();
          root.SheetGridEditor.lineBreak(bar);
        } else if (ev.key === 'Enter' || tab) {
          ev.preventDefault();
          enterFromBar(tab ? 'tab' : 'enter', ev.shiftKey);
        } else if (ev.key === 'Escape') {
          ev.preventDefault();
          if (grid) bar.value = sheet().cells ? sheet().cells.src(grid.sel.c, grid.sel.r) : '';
          barEdited = false;
          if (grid && grid.host) grid.host.focus();
        }
      });
    }

    // ---- The ribbon: tabs, the File page, drop-downs, icons.

    let rememberedTab = null;
    let printPage = null;
    const backstage = $('backstage');

    function highlightTab(name) {
      for (const el of d.querySelectorAll('.ribbon-tab, .ribbon-panel')) {
        el.classList.toggle('active', el.dataset.tab === name);
      }
      for (const el of d.querySelectorAll('.ribbon-tab')) el.setAttribute('aria-selected', String(el.dataset.tab === name));
      relayoutRibbon();
    }

    function openTabName() {
      const t = d.querySelector('.ribbon-tab.active');
      return t ? t.dataset.tab : null;
    }

    function backstageOpen() {
      return !!backstage && !backstage.classList.contains('hidden');
    }

    function showBackstage(show) {
      if (!backstage) return;
      if (show) {
        if (!backstageOpen()) rememberedTab = openTabName();
        backstage.classList.remove('hidden');
        highlightTab(null);
        const active = backstage.querySelector('.backstage-item.active') || $('backstage-back');
        if (active) active.focus();
        if (backstage.querySelector('.backstage-page.active[data-page="about"]')) fillAbout();
        if (backstage.querySelector('.backstage-page.active[data-page="open"]')) drawRecent();
        if (backstage.querySelector('.backstage-page.active[data-page="print"]')) openPrint();
      } else {
        backstage.classList.add('hidden');
        if (rememberedTab) highlightTab(rememberedTab);
        rememberedTab = null;
        if (grid && grid.host) grid.host.focus();
      }
    }

    function showBackstagePage(name) {
      for (const el of backstage.querySelectorAll('.backstage-item, .backstage-page')) {
        el.classList.toggle('active', el.dataset.page === name);
      }
      if (name === 'about') fillAbout();
      if (name === 'open') drawRecent();
      if (name === 'print') openPrint();
    }

    function openPrint() {
      if (printPage) printPage.open();
    }

    // The recent list is read afresh each time the Open page is shown.
    function drawRecent() {
      if (typeof hooks.drawRecent === 'function') hooks.drawRecent();
    }

    // Asked again on every visit.
    function fillAbout() {
      const body = $('about-body');
      if (body && root.QiroAbout && typeof root.QiroAbout.fill === 'function') root.QiroAbout.fill(body);
    }

    function bindRibbonTabs() {
      for (const tab of d.querySelectorAll('.ribbon-tab')) {
        tab.addEventListener('click', () => {
          if (tab.dataset.tab === 'file') { showBackstage(true); return; }
          rememberedTab = null;
          if (backstageOpen()) showBackstage(false);
          highlightTab(tab.dataset.tab);
        });
      }
      for (const item of backstage.querySelectorAll('.backstage-item')) {
        item.addEventListener('click', () => showBackstagePage(item.dataset.page));
      }
      $('backstage-back').addEventListener('click', () => showBackstage(false));
      backstage.addEventListener('keydown', (ev) => {
        if (ev.key === 'Escape' && !d.querySelector('dialog[open]')) { ev.preventDefault(); showBackstage(false); }
      });
      const collapse = root.QiroRibbonCollapse;
      if (collapse && typeof collapse.init === 'function') collapse.init('qirosheet.ribbonCollapsed');
    }

    function relayoutRibbon() {
      const fit = mod('RibbonFit');
      if (fit && typeof fit.relayout === 'function') fit.relayout();
    }

    function placeMenu(details) {
      const summary = details.querySelector('summary');
      const menu = details.querySelector('.insert-menu');
      if (!summary || !menu) return;
      const s = summary.getBoundingClientRect();
      const w = menu.offsetWidth;
      const h = menu.offsetHeight;
      const left = Math.max(8, Math.min(s.left, root.innerWidth - w - 8));
      const top = Math.max(8, Math.min(s.bottom + 4, root.innerHeight - h - 8));
      menu.style.left = left + 'px';
      menu.style.top = top + 'px';
    }

    function closeDropdowns(except) {
      for (const dd of d.querySelectorAll('.ribbon details.insert-dropdown[open]')) if (dd !== except) dd.open = false;
    }

    function bindDropdowns() {
      for (const dd of d.querySelectorAll('.ribbon details.insert-dropdown')) {
        dd.addEventListener('toggle', () => {
          if (!dd.open) return;
          closeDropdowns(dd);
          placeMenu(dd);
        });
        const menu = dd.querySelector('.insert-menu');
        if (menu) {
          menu.addEventListener('click', (ev) => {
            const b = ev.target.closest('button');
            if (b && !b.disabled && b.getAttribute('aria-disabled') !== 'true') dd.open = false;
          });
        }
      }
      for (const menu of d.querySelectorAll('[data-more-menu]')) {
        menu.addEventListener('click', (ev) => {
          const b = ev.target.closest('button');
          if (!b || b.disabled || b.closest('.insert-dropdown > summary')) return;
          const more = menu.closest('details.group-more');
          if (more) more.open = false;
        });
      }
      d.addEventListener('mousedown', (ev) => {
        for (const dd of d.querySelectorAll('.ribbon details[open]')) if (!dd.contains(ev.target)) dd.open = false;
      });
      d.addEventListener('keydown', (ev) => {
        if (ev.key !== 'Escape') return;
        for (const dd of d.querySelectorAll('.ribbon details.insert-dropdown[open]')) {
          dd.open = false;
          const s = dd.querySelector('summary');
          if (s) s.focus();
        }
      });
      root.addEventListener('resize', () => closeDropdowns(null));
    }

    const ICONS_LABELLED_FIRST = [
      ['btn-f-insert', 'fx'], ['btn-f-autosum', 'sum'], ['btn-f-average', 'average'], ['btn-f-count', 'countHash'],
      ['btn-f-min', 'minimum'], ['btn-f-max', 'maximum'], ['btn-f-all', 'fx'], ['btn-f-recalc-sheet', 'recalcSheet'],
      ['btn-f-recalc-book', 'recalcBook'], ['btn-f-help', 'help'], ['btn-f-recent-0', 'fx'], ['btn-f-recent-1', 'fx'],
      ['btn-f-recent-2', 'fx'],
    ];
    const ICONS_ONLY = [
      ['btn-paste', 'paste'], ['btn-cut', 'cut'], ['btn-copy', 'copy'], ['btn-undo', 'undo'], ['btn-redo', 'redo'],
      ['btn-bold', 'bold'], ['btn-italic', 'italic'], ['btn-underline', 'underline'], ['btn-strike', 'strike'],
      ['btn-clear-format', 'clear'], ['btn-align-left', 'alignLeft'], ['btn-align-center', 'alignCenter'],
      ['btn-align-right', 'alignRight'], ['btn-currency', 'currency'], ['btn-percent', 'percent'],
      ['btn-comma', 'commaStyle'], ['btn-decimal-more', 'decimalMore'], ['btn-decimal-less', 'decimalLess'],
    ];
    const ICONS_LABELLED = [
      ['btn-find', 'find'], ['btn-wrap', 'wrapText'], ['btn-end', 'goToEnd'], ['btn-new-sheet', 'sheetAdd'],
      ['btn-ins-row-above', 'rowAbove'], ['btn-row-above', 'rowAbove'], ['btn-ins-row-below', 'rowBelow'],
      ['btn-row-below', 'rowBelow'], ['btn-ins-col-left', 'columnLeft'], ['btn-col-left', 'columnLeft'],
      ['btn-ins-col-right', 'columnRight'], ['btn-col-right', 'columnRight'], ['btn-insert-function', 'fx'],
      ['btn-ins-autosum', 'sum'], ['btn-insert-chart', 'chart'], ['btn-import-csv', 'fileImport'],
      ['btn-export-csv', 'csvExport'], ['btn-file-export-csv', 'csvExport'], ['btn-export-xlsx', 'xlsxExport'],
      ['btn-file-export-xlsx', 'xlsxExport'], ['btn-data-sort-asc', 'sortAsc'], ['btn-sort-asc', 'sortAsc'],
      ['btn-data-sort-desc', 'sortDesc'], ['btn-sort-desc', 'sortDesc'], ['btn-filter', 'filter'],
      ['btn-filter-clear', 'filterClear'], ['btn-filter-menu', 'filterOptions'], ['btn-list-open', 'dropdownList'],
      ['btn-open', 'open'], ['btn-save', 'save'], ['btn-save-as', 'save'], ['btn-delete-rows', 'deleteRow'],
      ['btn-delete-cols', 'deleteColumn'], ['btn-clear-contents', 'clear'], ['btn-clear-formats', 'clear'],
      ['btn-clear', 'trash'],
    ];

    function putIcons() {
      const icons = root.Icons;
      if (!icons || typeof icons.apply !== 'function') return;
      for (const [id, name] of ICONS_LABELLED_FIRST) icons.apply(id, name, { keepText: true });
      for (const el of d.querySelectorAll('.tile-icon[data-icon]')) {
        if (el.id) icons.apply(el.id, el.dataset.icon, {});
      }
      if (typeof hooks.drawRecent === 'function') hooks.drawRecent();
      for (const [id, name] of ICONS_ONLY) icons.apply(id, name, {});
      for (const [id, name] of ICONS_LABELLED) icons.apply(id, name, { keepText: true });
      const parsed = new Map();
      const drawing = (name) => {
        if (!parsed.has(name)) {
          const t = d.createElement('template');
          t.innerHTML = icons.ICONS[name];
          parsed.set(name, t);
        }
        return parsed.get(name).content.cloneNode(true);
      };
      for (const el of d.querySelectorAll('.ribbon [data-icon]')) {
        const name = el.dataset.icon;
        if (!icons.ICONS[name] || el.querySelector(':scope > .ribbon-icon')) continue;
        const span = d.createElement('span');
        span.className = 'ribbon-icon';
        span.setAttribute('aria-hidden', 'true');
        span.appendChild(drawing(name));
        if (el.tagName === 'SUMMARY' || el.classList.contains('insert-option')) el.insertBefore(span, el.firstChild);
        else el.replaceChildren(span);
      }
      const back = $('backstage-back');
      if (back && icons.ICONS.back) back.replaceChildren(drawing('back'));
      for (const more of d.querySelectorAll('details.group-more > summary')) {
        if (icons.ICONS.chevronDown && !more.firstChild) more.appendChild(drawing('chevronDown'));
      }
    }

    // ---- View tab: what the grid shows now (not saved, not a change).

    function bindViewToggles() {
      const toggle = (id, fn) => { const el = $(id); if (el) el.addEventListener('change', () => fn(el.checked)); };
      toggle('chk-gridlines', (on) => gridHost.classList.toggle('no-gridlines', !on));
      toggle('chk-headings', (on) => { gridHost.classList.toggle('no-headings', !on); if (grid && grid.reflow) grid.reflow(); });
      toggle('chk-formula-bar', (on) => {
        const fb = d.querySelector('.formulabar');
        if (fb) fb.classList.toggle('hidden', !on);
        if (grid && grid.reflow) grid.reflow();
      });
      const theme = root.QiroThemePref;
      if (theme && typeof theme.init === 'function' && $('ui-theme')) theme.init('qirosheet.theme', $('ui-theme'));
    }

    // ---- Undo and Redo on the ribbon; dialogs close by their value buttons.

    function bindUndo() {
      $('btn-undo').addEventListener('click', undo);
      $('btn-redo').addEventListener('click', redo);
      const on = (id, fn) => { const el = $(id); if (el) el.addEventListener('click', fn); };
      on('btn-end', goToEnd);
      on('btn-clear', clearSheet);
      // The buttons raise the document's own clipboard events, which the grid
      // answers as it answers the keys.
      for (const kind of ['cut', 'copy', 'paste']) on('btn-' + kind, () => clip(kind));
    }

    function goToEnd() {
      if (!grid) return;
      const used = grid.cells.used();
      grid.select(Math.max(0, used.cols - 1), Math.max(0, used.rows - 1));
      grid.focusHost();
    }

    function clearSheet() {
      if (!grid) return;
      // Every cell the store holds, not the used rectangle.
      const items = grid.cells.entries().map((e) => ({ c: e.c, r: e.r, text: '' }));
      if (!items.length) { note('the sheet is already empty'); return; }
      if (!grid.writeMany(items, false)) return;
      doc.dirty = true;
      status();
      grid.focusHost();
      note('cleared ' + items.length + ' cells, and Ctrl+Z puts them back');
    }

    const PASTE_REFUSED = 'paste with Ctrl+V: the clipboard is only readable from a keystroke';

    function clip(kind) {
      if (!grid) return;
      grid.focusHost();
      const phone = root.QiroPhoneClipboard;
      if (kind === 'paste' && phone && typeof phone.active === 'function' && phone.active()) {
        Promise.resolve(phone.paste(d)).then((pasted) => {
          if (!pasted) note('There is nothing on the clipboard to paste');
          status();
        }, () => { note('There is nothing on the clipboard to paste'); status(); });
        return;
      }
      let done = false;
      try { done = d.execCommand(kind); } catch (e) { done = false; }
      // A plain web view answers false for a paste from a button: only a key may read the clipboard.
      if (kind === 'paste' && !done) note(PASTE_REFUSED);
      status();
    }

    // The closing steps of every editing command.
    function after() {
      doc.dirty = true;
      status();
      if (!grid) return;
      showCell(grid.sel.c, grid.sel.r);
      grid.focusHost();
    }

    function bindDialogs() {
      for (const b of d.querySelectorAll('dialog form[method="dialog"] button[value]')) {
        b.addEventListener('click', () => { const dlg = b.closest('dialog'); if (dlg && dlg.open) dlg.close(b.value); });
      }
    }

    // ---- The Fill menu and the Series dialog; the grid makes each fill one undo step.

    function bindFill() {
      const FROM = { down: 'top', up: 'bottom', right: 'left', left: 'right' };
      for (const dir of Object.keys(FROM)) {
        const b = $('btn-fill-m-' + dir);
        if (!b) continue;
        b.addEventListener('click', () => {
          if (!grid) return;
          if (!grid.fillDirection(dir)) note('Select the cells to fill, with the cells to copy at the ' + FROM[dir]);
          grid.focusHost();
          status();
        });
      }
      const dlg = $('series-dialog');
      if (!dlg || !$('btn-fill-series')) return;
      const picked = (name) => { const el = dlg.querySelector('input[name="' + name + '"]:checked'); return el ? el.value : undefined; };
      const numberIn = (id) => { const t = $(id).value.trim(); const n = t === '' ? NaN : Number(t); return isFinite(n) ? n : null; };
      $('btn-fill-series').addEventListener('click', () => {
        if (!grid) return;
        $('series-note').textContent = '';
        dlg.showModal();
      });
      $('series-cancel').addEventListener('click', () => dlg.close());
      $('series-ok').addEventListener('click', () => {
        if (!grid) return;
        const step = numberIn('series-step'), stop = numberIn('series-stop');
        const answer = grid.applySeries({
          by: picked('series-by'), type: picked('series-type'), unit: picked('series-unit'),
          step: step == null ? 1 : step, stop: stop == null ? undefined : stop,
        });
        if (typeof answer === 'string') { $('series-note').textContent = answer; return; }
        dlg.close();
        grid.focusHost();
        note('filled ' + answer + (answer === 1 ? ' cell' : ' cells'));
        status();
      });
    }
    bindFill();

    // ---- Context menus: the cells and headers, and the sheet tabs.

    const Registry = root.SheetPhoneCommands;

    function controlOf(id) {
      const cmd = Registry ? Registry.COMMANDS.find((c) => c.id === id) : null;
      return cmd ? $(cmd.control) : null;
    }

    function runCommand(id) {
      const el = controlOf(id);
      if (el) el.click();
    }

    function outOfReach(el) {
      return !el || el.disabled || el.getAttribute('aria-disabled') === 'true' || el.classList.contains('qo-format-blocked');
    }

    const cellActions = {
      run: runCommand,
      blocked: (id) => (outOfReach(controlOf(id)) ? NOT_HERE : false),
      active: (id) => {
        const el = controlOf(id);
        return !!el && (el.classList.contains('active') || el.getAttribute('aria-pressed') === 'true');
      },
      cut: () => runCommand('cut'),
      copy: () => runCommand('copy'),
      paste: () => runCommand('paste'),
    };

    // A right-click on a header outside the whole-line selection selects that line, as a click would.
    function selectHeader(head, ev) {
      const isCol = head.classList.contains('sheet-colcell');
      if (!grid.port || typeof grid.cellAt !== 'function' || typeof grid.selectWhole !== 'function') return;
      const port = typeof grid.screenRect === 'function' ? grid.screenRect(grid.port) : grid.port.getBoundingClientRect();
      const at = isCol ? grid.cellAt(ev.clientX, port.top + 1) : grid.cellAt(port.left + 1, ev.clientY);
      if (!at) return;
      const i = isCol ? at.c : at.r;
      const inside = grid.whole === (isCol ? 'col' : 'row') && typeof grid.headSelected === 'function' && grid.headSelected(isCol, i);
      if (!inside) grid.selectWhole(isCol ? 'col' : 'row', i, i);
    }

    function cellFacts(target, ev) {
      const head = target.closest('.sheet-colcell, .sheet-rowcell');
      if (head && ev && ev.clientX != null) selectHeader(head, ev);
      let context;
      if (head && grid.whole === 'col' && head.classList.contains('sheet-colcell')) context = 'column';
      else if (head && grid.whole === 'row' && head.classList.contains('sheet-rowcell')) context = 'row';
      else {
        const at = !head && typeof grid.cellAt === 'function' ? grid.cellAt(ev.clientX, ev.clientY) : null;
        const rc = grid.range();
        const inside = at && at.c >= rc.c0 && at.c <= rc.c1 && at.r >= rc.r0 && at.r <= rc.r1;
        if (at && !inside) grid.select(at.c, at.r);
        const now = grid.range();
        const one = now.c0 === now.c1 && now.r0 === now.r1 && !grid.whole;
        context = one ? 'cell' : 'range';
      }
      const { c, r } = grid.sel;
      const entry = sheet();
      const store = entry.cells;
      const style = store && typeof store.style === 'function' ? store.style(c, r) : null;
      const keep = entry.keep || null;
      const v = root.SheetValidation;
      const rule = v && keep ? v.ruleAt(keep, c, r) : null;
      const filter = keep && keep.autofilter;
      const range = filter && (filter.range || filter.ref);
      return {
        context,
        hasNote: !!(style && style.note),
        hasList: !!(rule && v.hasDropdown(rule)),
        inFilter: !!(Array.isArray(range) && c >= range[0] && c <= range[2]),
      };
    }

    function provideMenu(ev, target) {
      const menu = root.SheetMenu;
      if (!menu || !Registry || !grid || !target || !target.closest) return null;
      if (!gridHost.contains(target) || target.closest('input, textarea')) return null;
      if (target.closest('.sheet-object')) return null;
      // An open edit is committed first; a commit the entry's check refused gives no menu.
      if (grid.editing && typeof grid.commitEdit === 'function' && !grid.commitEdit()) return null;
      return menu.build(Registry.COMMANDS, cellFacts(target, ev), cellActions);
    }

    let menuSheet = null;

    function openTabMenu(id, x, y) {
      const menu = root.SheetMenu;
      const cm = mod('ContextMenu');
      const entry = doc.book.get(id);
      if (!menu || !Registry || !cm || !entry) return;
      menuSheet = id;
      const all = doc.book.sheets;
      const hidden = (s) => !!(s.keep && s.keep.hidden);
      const facts = {
        context: 'sheet-tab',
        canDelete: all.length > 1,
        canHide: all.filter((s) => !hidden(s)).length > 1 && !hidden(entry),
        hasHidden: all.some(hidden),
        protected: !!(entry.keep && entry.keep.protect),
      };
      const act = { run: runCommand, blocked: () => false, active: () => false };
      cm.open(menu.build(Registry.COMMANDS, facts, act), { x, y, label: 'Sheet ' + entry.name, returnFocus: d.activeElement });
    }

    function bindContextMenus() {
      const cm = mod('ContextMenu');
      if (cm && typeof cm.install === 'function') cm.install('QiroSheet', provideMenu);
    }

    // ---- The document title on the File page.

    function bindTitle() {
      const title = $('doc-title');
      if (!title) return;
      title.addEventListener('input', () => {
        const t = title.value.trim();
        doc.manifest.title = t || 'Untitled';
        doc.dirty = true;
        status();
      });
    }

    function bindNewSheet() {
      $('btn-new-sheet').addEventListener('click', () => { if (tabs) tabs.add(); });
    }

    // ---- The close guard and the changed-file bar.

    function installGuards() {
      const guard = root.QiroCloseGuard;
      if (guard && typeof guard.install === 'function') {
        guard.install({
          what: 'workbook',
          isDirty: () => doc.dirty,
          save: () => (typeof hooks.save === 'function' ? hooks.save() : Promise.resolve(false)),
          discard: () => (lifecycle ? lifecycle.dropRecovery(doc.path || '') : Promise.resolve()),
        });
      }
      const watch = root.QiroFileWatch;
      if (!watch || typeof watch.install !== 'function' || !hasBackend()) return;
      const known = (path) => path != null && path === doc.path;
      app.fileWatch = watch.install({
        invoke,
        after: d.querySelector('.ribbon'),
        doc: (path) => (!known(path) ? null : {
          name: String(path).split(/[\\/]/).pop(),
          dirty: () => doc.dirty,
          reload: () => {
            const read = /\.(xlsx|xlsm)$/i.test(path)
              ? (typeof hooks.importExcel === 'function' ? hooks.importExcel(path) : Promise.resolve(false))
              : (lifecycle ? lifecycle.openWorkbook(path).then((opened) => !!opened) : Promise.resolve(false));
            return Promise.resolve(read).then((ok) => !!ok, (e) => { note(failText(e)); return false; });
          },
          markDirty: () => { doc.dirty = true; status(); },
        }),
      });
      if (app.fileWatch && typeof app.fileWatch.track === 'function') app.fileWatch.track(doc.path || null);
    }

    // "Open containing folder" at the top of the File page, on while the workbook is a file.
    function mountReveal() {
      const reveal = root.QiroReveal;
      const nav = backstage ? backstage.querySelector('.backstage-nav') : null;
      if (!reveal || typeof reveal.mount !== 'function' || !nav) return;
      app.reveal = reveal.mount({
        nav,
        panel: backstage,
        enabled: () => !!doc.path,
        reveal: () => invoke('reveal_in_folder', { path: doc.path }),
        say: note,
      });
    }

    // ---- Starting the document.

    function offerRecovery(path) {
      const rec = root.SheetRecovery;
      // Without the restoring module no copy could be taken back, so none is asked for.
      if (!hasBackend() || !rec || !lifecycle) return Promise.resolve(false);
      const id = path || '';
      // A copy that cannot be read counts as no copy.
      return invoke('read_recovery', { id }).catch(() => null).then((record) => {
        if (!record) return false;
        const opened = rec.restore(record, lifecycle.makeStore);
        // A copy this version cannot read is never offered again.
        if (!opened) return lifecycle.dropRecovery(id).then(() => false);
        const text = $('recover-text');
        if (text) text.textContent = rec.offerText(record);
        return askRecovery().then((answer) => {
          if (answer === 'discard') return lifecycle.dropRecovery(id).then(() => false);
          if (answer !== 'recover') return false;
          opened.path = path || null;
          lifecycle.implicitTitle = opened.implicitTitle;
          lifecycle.adoptOpened(opened, true);
          doc.lostAccepted = !!opened.lostAccepted;
          doc.dirty = true;
          status();
          note('recovered unsaved changes' +
            (opened.macroLeftOut ? '. The macro project is not kept in a recovery copy; open the file again to get it back' : ''));
          return true;
        });
      }).catch((e) => { note(failText(e)); return false; });
    }

    // Recover, Discard, or Escape to keep the copy for the next offer.
    function askRecovery() {
      const dlg = $('recover-dialog');
      return new Promise((resolve) => {
        const done = (answer) => {
          $('recover-open').removeEventListener('click', onOpen);
          $('recover-discard').removeEventListener('click', onDiscard);
          dlg.removeEventListener('cancel', onCancel);
          if (dlg.open) dlg.close();
          resolve(answer);
        };
        const onOpen = () => done('recover');
        const onDiscard = () => done('discard');
        const onCancel = (ev) => { ev.preventDefault(); done('keep'); };
        $('recover-open').addEventListener('click', onOpen);
        $('recover-discard').addEventListener('click', onDiscard);
        dlg.addEventListener('cancel', onCancel);
        dlg.showModal();
      });
    }

    function importExcel(path, name, asked) {
      const imp = root.SheetXlsxImport;
      if (!imp || typeof hooks.importExcel !== 'function') {
        note((name || path) + ' was not opened: this window cannot read Excel files yet');
        return Promise.resolve(false);
      }
      return hooks.importExcel(path, name, asked);
    }

    // While the launch document is read, the blank workbook on screen is a
    // placeholder: what it took would vanish when the file arrives, so its
    // grid refuses edits, each with a note, until the file is on screen.
    let opening = null;
    const openingRefusal = () => (opening ? opening + ' is opening: edits wait until it is on screen' : null);

    function openLaunchDocument() {
      if (!hasBackend()) { showPage(); return Promise.resolve(); }
      const launch = launchAsked || invoke('launch_document', {});
      launchAsked = null;
      return launch.then((answer) => {
        // A phone host answers its handle and the file's name; the desktop a path.
        const handle = answer && typeof answer === 'object';
        const path = handle ? answer.id : answer;
        if (!path) { showPage(); return offerRecovery(''); }
        const shown = handle && typeof answer.name === 'string' && answer.name ? answer.name : String(path);
        const name = shown.split(/[\\/]/).pop();
        opening = name;
        note('opening ' + name);
        showPage();
        const lower = name.toLowerCase();
        // The answer travels while the page with its Opening state is painted;
        // the file takes the page only after that frame.
        let asked = null;
        if (lower.endsWith('.xlsx') && root.SheetXlsxImport && typeof hooks.importExcel === 'function') {
          asked = invoke('import_xlsx', { path, large: false });
          asked.catch(() => {}); // reported where the import takes it
        }
        return painted().then(() => {
          if (lower.endsWith('.xlsx')) return importExcel(path, name, asked);
          if (typeof hooks.openPath === 'function') return hooks.openPath(path, name);
          note(name + ' was not opened: this window cannot open workbooks yet');
          return null;
        }).finally(() => { opening = null; });
      }).catch((e) => note(failText(e))).finally(showPage);
    }

    // The page is hidden until it is wired and knows what it opens, so the
    // first paint shows the whole page (a window's first frames show only
    // its background); a start that takes long shows it anyway.
    let pageShown = false;
    function showPage() {
      if (pageShown) return;
      pageShown = true;
      d.body.classList.add('is-ready');
    }
    root.setTimeout(showPage, 3000);

    // After the next frame, or a moment where no frame comes (a window not shown).
    function painted() {
      return new Promise((resolve) => {
        const t = root.setTimeout(resolve, 200);
        if (typeof root.requestAnimationFrame === 'function') {
          root.requestAnimationFrame(() => root.setTimeout(() => { root.clearTimeout(t); resolve(); }, 0));
        }
      });
    }

    function startOrConvert() {
      const conv = root.SheetConvert;
      // Without a job after all, the page starts as an ordinary one, on the blank workbook.
      const ordinary = () => {
        if (!grid) { mount(); mountTabs(); }
        return openLaunchDocument();
      };
      if (!hasBackend() || !conv) return ordinary();
      return (jobAsked || invoke('convert_job', {})).then(
        (job) => {
          if (job == null) return ordinary();
          gridless = converting && (job.to === 'csv' || job.to === 'pdf');
          showPage();
          return conv.run(job, conversionApi());
        },
        ordinary,
      );
    }

    // The conversion surface: what a conversion job may do with the document,
    // through the document's own steps and the Print page's layout.
    function conversionApi() {
      const steps = lifecycle.conversionSurface();
      return {
        systemPaperReady: () => printPage.systemPaperReady(), invoke,
        open: steps.open, sheets: steps.sheets, writeXlsx: steps.writeXlsx, writeWbkq: steps.writeWbkq,
        printLayout: (options) => printPage.printLayout(options), csvOf: steps.csvOf,
      };
    }

    // ---- Wiring, in the order the controls depend on each other.

    if (!converting) {
      bindFormulaBar();
      bindRibbonTabs();
      bindUndo();
      bindContextMenus();
      bindDropdowns();
      putIcons();
      bindTitle();
      bindNewSheet();
      bindViewToggles();
      bindDialogs();
    }

    const app = {
      // A page started for a conversion nobody sees: the commands build none of their chrome.
      converting,
      doc, history, note, status, mount, mountTabs, showCell, sheet, invoke, hasBackend,
      startFormat, convertFormat, applyFormat, highlightTab, showBackstage, backstageOpen, openTabMenu,
      readCell, indexCharts, commitObjects, recordAdd, elsewhere, applyBook, drawPicture,
      undo, redo, hooks, cancelRecovery, scheduleRecovery, writeRecovery, after, clip,
      forgetKept: () => { lastKept = null; keptDrops += 1; },
      recoveryPending: () => recoveryTimer != null,
      fileWatch: null,
      get grid() { return grid; },
      get tabs() { return tabs; },
      get objects() { return objects; },
      get menuSheet() { return menuSheet; },
      set menuSheet(v) { menuSheet = v; },
      get barEdited() { return barEdited; },
      set barEdited(v) { barEdited = !!v; },
    };

    // The document's road (Open, Save, New) plugs into the hooks.
    const lifecycle = root.SheetDocument && typeof root.SheetDocument.install === 'function'
      ? root.SheetDocument.install(app) : null;

    // The editing commands plug into the hooks before the grid is mounted, which reads them.
    for (const name of ['SheetCommands', 'SheetPlans', 'SheetHomeCommands', 'SheetLineCommands', 'SheetViewCommands',
      'SheetDataCommands', 'SheetEntryCommands', 'SheetFunctionCommands', 'SheetChartCommands']) {
      const m = root[name];
      if (m && typeof m.install === 'function') m.install(app);
    }

    // The Print page, and the paper and layout a conversion prints with.
    printPage = root.SheetPrintPage && typeof root.SheetPrintPage.install === 'function' ? root.SheetPrintPage.install(app) : null;
    if (printPage) Object.assign(app, { systemPaperReady: printPage.systemPaperReady, printSheets: printPage.printSheets, printLayout: printPage.printLayout });

    // A conversion closes itself, watches no file and has no File page.
    if (!converting) {
      installGuards();
      mountReveal();
      const phoneClip = root.QiroPhoneClipboard;
      if (phoneClip && typeof phoneClip.active === 'function' && phoneClip.active()) phoneClip.watch(d);
    }

    // Before and after an update's download: nothing to do when clean, else
    // the ordinary Save, which must have written.
    function saveBeforeUpdate() {
      if (!doc.dirty) return Promise.resolve();
      const saving = typeof hooks.save === 'function' ? hooks.save() : false;
      return Promise.resolve(saving).then((written) => {
        if (written !== true) throw new Error('the workbook was not saved');
      });
    }

    root.QiroSheet = {
      // The format of the next New; the workbook on screen keeps its own.
      chooseFormat: (id) => { if (typeof hooks.chooseFormat === 'function') hooks.chooseFormat(id); },
      newWorkbook: (id) => (typeof hooks.newWorkbook === 'function' ? hooks.newWorkbook(id) : undefined),
      saveBeforeUpdate,
      toast: note,
      flushRecovery,
      get objects() { return objects; },
      app,
    };

    startFormat('wbkq');
    let nextFormat = 'wbkq';
    const formats = root.QiroFormats;
    if (!converting && formats && typeof formats.mountPicker === 'function' && $('format-picker')) {
      const rules = root.SheetXlsxRules;
      formats.mountPicker($('format-picker'), {
        app: rules && rules.APP ? rules.APP : APP,
        selected: nextFormat,
        onChoose: (id) => { nextFormat = id; if (lifecycle) lifecycle.chooseFormat(id); },
      });
    }
    // A conversion's grid is mounted by the opening of its input.
    if (!converting) {
      mount();
      mountTabs();
    }
    // The document starts after the start-up has returned, so SHEET_APP is there first.
    Promise.resolve().then(startOrConvert);
    if (!hasBackend()) note('no backend: opening and saving need the desktop app');

    root.SHEET_APP = {
      note,
      setNoteAuthor: (name) => { if (typeof hooks.setNoteAuthor === 'function') hooks.setNoteAuthor(name); },
      openLaunchDocument,
      doc,
      grid: () => grid,
      mount,
      recoveryPending: () => recoveryTimer != null,
      offerRecovery,
      importExcel,
      openFilterMenu: (c) => (typeof hooks.openFilterMenu === 'function' ? hooks.openFilterMenu(c) : undefined),
      adorn: () => adorn,
    };
    // For anybody measuring: the page is wired and answers from here on.
    if (root.performance && typeof root.performance.mark === 'function') root.performance.mark('qirosheet-ready');
  }

  if (root.document) start();
  if (typeof module === 'object' && module.exports) module.exports = { start };
})(typeof globalThis !== 'undefined' ? globalThis : this);
