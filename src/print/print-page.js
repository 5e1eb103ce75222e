'use strict';
// The Print page of the File page: the open workbook as the sheets the page
// layout reads, the setup controls of the sheet on screen (each change one
// undo step on the sheet's kept page record), a one-page preview, Print and
// Save as PDF, and the machine's paper asked once per window.
// The pure half (sheets, controls, changes, summary) takes the book and its
// setups as arguments; `install` wires it to the page.
// Reads the globals SheetGridStyle, SheetImages, SheetLooks, SheetPrint, SheetValues.
(function (root) {
  const CELL_W = 104, CELL_H = 24;
  const PREVIEW_W = 560;
  const PRINT_FRAME_LIFE = 120000;
  const MARGINS = Object.freeze({
    normal: Object.freeze([0.7, 0.7, 0.75, 0.75, 0.3, 0.3]),
    wide: Object.freeze([1, 1, 1, 1, 0.5, 0.5]),
    narrow: Object.freeze([0.25, 0.25, 0.75, 0.75, 0.3, 0.3]),
  });
  const MARGIN_ORDER = ['normal', 'wide', 'narrow'];
  const CHECKS = Object.freeze({
    'print-gridlines': 'print_gridlines', 'print-headings': 'print_headings',
    'print-center-h': 'center_h', 'print-center-v': 'center_v',
  });
  const PDF_HINT = 'Save the pages as a PDF file';
  const NO_BROWSER_HINT = 'Needs Chromium, Google Chrome or Microsoft Edge, which turns the pages into a PDF';
  const NOTHING = 'there is nothing to print';
  const MANY_PAPERS = 'this workbook is on more than one paper; Print sends the first part, and Save as PDF has all of it';

  const isWhole = (v) => Number.isInteger(v);
  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const copy = (v) => (v === undefined ? null : JSON.parse(JSON.stringify(v)));

  // ---- The workbook as print sheets.

  function sizeOf(sizes, hidden, fallback) {
    const own = isObject(sizes) ? sizes : {};
    return (i) => {
      if (hidden && hidden.has(i)) return 0;
      const v = own[i];
      return typeof v === 'number' && isFinite(v) && v >= 0 ? v : fallback;
    };
  }

  function listSet(v) {
    const out = new Set();
    for (const x of v instanceof Set || Array.isArray(v) ? v : []) if (isWhole(x)) out.add(x);
    return out;
  }

  function drawsBox(style) {
    if (!style) return false;
    if (typeof style.fill === 'string' && style.fill) return true;
    if (style.grad) return true;
    const b = style.borders;
    return !!(b && (b.t || b.r || b.b || b.l));
  }

  // The last track an object reaches: a corner with no offset ends in the
  // track before it, never before the starting one.
  function lastTrack(from, to, offset) {
    const end = to > from && !(offset > 0) ? to - 1 : to;
    return Math.max(from, end);
  }

  function objectHtml(o, rect, readCell) {
    if (o.kind === 'picture') {
      const Images = root.SheetImages;
      const url = Images && typeof Images.url === 'function' ? Images.url(o.image) : null;
      if (!url) return '';
      return '<img alt="" src="' + root.SheetPrint.escapeHtml(url) + '">';
    }
    if (o.kind === 'chart') {
      const C = root.SheetCharts;
      if (!C || typeof C.svgOf !== 'function') return '';
      return String(C.svgOf(o, readCell, rect.w, rect.h) || '');
    }
    return '';
  }

  // env: { readCell(name, c, r), filterHidden(entry) -> rows }.
  function printSheet(entry, paper, env) {
    const P = root.SheetPrint;
    const V = root.SheetValues;
    const L = root.SheetLooks;
    const keep = entry.keep || {};
    const layout = isObject(entry.layout) ? entry.layout : {};
    const setup = P.setupOf(keep.page, paper);
    const hiddenCols = listSet(keep.hiddenCols);
    const hiddenRows = listSet(keep.hiddenRows);
    const filtered = env && typeof env.filterHidden === 'function' ? env.filterHidden(entry) : null;
    for (const r of listSet(filtered)) hiddenRows.add(r);
    const colPx = sizeOf(layout.cols, hiddenCols, CELL_W);
    const rowPx = sizeOf(layout.rows, hiddenRows, CELL_H);
    const store = entry.cells;
    const rowRuns = Array.isArray(keep.rowStyles) && keep.rowStyles.length ? keep.rowStyles : null;
    const colRuns = Array.isArray(keep.colStyles) && keep.colStyles.length ? keep.colStyles : null;
    const lookAt = (c, r) => store.style(c, r) || (rowRuns && L.at(rowRuns, r)) || (colRuns && L.at(colRuns, c)) || null;

    // Excel prints filled and bordered empty cells too.
    const used = store.used();
    let cols = used.cols, rows = used.rows;
    // Styles inside the used size cannot grow it: no need to look at each.
    const styled = store.styledExtent();
    const inside = styled.cols <= cols && styled.rows <= rows;
    for (const e of inside ? [] : store.styleEntries()) {
      if (!drawsBox(e.style)) continue;
      if (e.c + 1 > cols) cols = e.c + 1;
      if (e.r + 1 > rows) rows = e.r + 1;
    }

    const objects = [];
    const readCell = env && env.readCell;
    const colStart = P.startsOf(colPx), rowStart = P.startsOf(rowPx);
    for (const o of Array.isArray(entry.objects) ? entry.objects : []) {
      const a = o && o.anchor;
      if (!a || !Array.isArray(a.from) || !Array.isArray(a.to) || !isWhole(a.from[0]) || !isWhole(a.from[1]) ||
        !isWhole(a.to[0]) || !isWhole(a.to[1])) continue;
      const rect = P.objectRect(a, colStart, rowStart, colPx, rowPx);
      if (!(rect.w > 0) || !(rect.h > 0)) continue;
      const html = objectHtml(o, rect, readCell);
      if (!html) continue;
      objects.push({ anchor: a, html: html });
      cols = Math.max(cols, lastTrack(a.from[0], a.to[0], a.to[2]) + 1);
      rows = Math.max(rows, lastTrack(a.from[1], a.to[1], a.to[3]) + 1);
    }

    const cell = (c, r) => {
      const v = store.value(c, r);
      const look = lookAt(c, r);
      const blank = !v || v.type === 'blank';
      if (blank && !look) return null;
      const text = blank ? '' : look ? V.formatStyled(v, look) : V.format(v);
      const kind = v.type === 'number' ? 'num' : v.type === 'boolean' ? 'bool' : v.type === 'error' ? 'error' : 'text';
      return { text: text, kind: kind, style: look };
    };
    // Whether a rectangle holds anything a page draws: a value, or a cell
    // whose look draws a box. A look over whole rows or columns that draws a
    // box fills every page.
    const runBoxes = (runs) => !!runs && runs.some((run) => Array.isArray(run) && drawsBox(run[2]));
    const boxedLines = runBoxes(rowRuns) || runBoxes(colRuns);
    // Visits each cell of a rectangle that a page draws: one with a value,
    // or one whose look draws a box. Answers false, visiting nothing, when a
    // look over whole rows or columns draws a box on every page.
    const filled = (c1, r1, c2, r2, visit) => {
      if (boxedLines) return false;
      store.inRect(c1, r1, c2, r2, (rec, c, r) => {
        const v = store.value(c, r);
        if (v && v.type !== 'blank') visit(c, r);
      });
      for (const e of store.styleEntries()) {
        if (e.c >= c1 && e.c <= c2 && e.r >= r1 && e.r <= r2 && drawsBox(e.style)) visit(e.c, e.r);
      }
      return true;
    };
    return {
      id: entry.id, name: entry.name, setup: setup, region: P.regionOf(setup, cols, rows),
      colPx: colPx, rowPx: rowPx, cell: cell, filled: filled,
      merges: Array.isArray(keep.merges) ? keep.merges : [], objects: objects,
    };
  }

  function isHidden(entry) { return !!(entry.keep && (entry.keep.hidden || entry.keep.veryHidden)); }

  function printSheets(book, only, paper, env) {
    const ids = Array.isArray(only) && only.length ? new Set(only) : null;
    const out = [];
    for (const entry of book.sheets) {
      if (ids ? !ids.has(entry.id) : isHidden(entry)) continue;
      out.push(printSheet(entry, paper, env));
    }
    return out;
  }

  function fileParts(path, title) {
    const p = typeof path === 'string' ? path : '';
    const name = p.split(/[/\\]/).pop();
    if (p && name) return { file: name, folder: p.slice(0, p.length - name.length) };
    const t = typeof title === 'string' && title ? title : 'Workbook';
    return { file: t.split(/[/\\]/).pop() || 'Workbook', folder: '' };
  }

  const two = (n) => (n < 10 ? '0' : '') + n;
  function stamp(now) {
    return {
      date: now.getFullYear() + '-' + two(now.getMonth() + 1) + '-' + two(now.getDate()),
      time: two(now.getHours()) + ':' + two(now.getMinutes()),
    };
  }

  // ---- The controls and the page record.

  function marginsOf(setup) {
    const m = setup.margins;
    const six = [m.left, m.right, m.top, m.bottom, m.header, m.footer];
    for (const name of MARGIN_ORDER) {
      if (MARGINS[name].every((v, i) => Math.abs(v - six[i]) <= 1e-9)) return name;
    }
    return 'normal';
  }

  function scalingOf(setup, custom) {
    if (setup.fit) {
      if (setup.fitWidth && setup.fitHeight) return 'page';
      if (setup.fitWidth) return 'width';
      if (setup.fitHeight) return 'height';
      return 'none';
    }
    return setup.scale !== 100 || custom ? 'custom' : 'none';
  }

  // What each control shows for a setup.
  function controlsOf(setup, custom) {
    const scaling = scalingOf(setup, custom);
    return {
      'print-paper': String(setup.paper),
      'print-orientation': setup.landscape ? 'landscape' : 'portrait',
      'print-scaling': scaling,
      'print-percent': String(setup.scale),
      percentEnabled: scaling === 'custom',
      'print-margins': marginsOf(setup),
      'print-gridlines': setup.gridlines, 'print-headings': setup.headings,
      'print-center-h': setup.centerH, 'print-center-v': setup.centerV,
      'print-header': setup.header, 'print-footer': setup.footer,
    };
  }

  function summaryOf(setup) {
    const P = root.SheetPrint;
    const ref = (c, r) => P.columnName(c) + (r + 1);
    const parts = [];
    const a = setup.area;
    if (a) parts.push('Print area ' + ref(Math.min(a[0], a[2]), Math.min(a[1], a[3])) + ':' + ref(Math.max(a[0], a[2]), Math.max(a[1], a[3])));
    if (setup.repeatRows) parts.push('rows ' + (setup.repeatRows[0] + 1) + ' to ' + (setup.repeatRows[1] + 1) + ' repeat');
    if (setup.repeatCols) parts.push('columns ' + P.columnName(setup.repeatCols[0]) + ' to ' + P.columnName(setup.repeatCols[1]) + ' repeat');
    if (setup.rowBreaks.length || setup.colBreaks.length) {
      parts.push(setup.rowBreaks.length + ' row and ' + setup.colBreaks.length + ' column page breaks');
    }
    return parts.length ? parts.join('; ') + '.' : 'The whole sheet prints.';
  }

  function percentOf(value) {
    const n = Math.round(Number(value));
    if (!isFinite(n) || n === 0) return 100;
    return Math.min(400, Math.max(10, n));
  }

  function addBreak(list, at) {
    const out = Array.isArray(list) ? list.filter(isWhole) : [];
    if (at > 0 && !out.includes(at)) out.push(at);
    return out.sort((x, y) => x - y);
  }

  // The page record after one control's change; fields set to null go.
  // sel is the selection {c0, r0, c1, r1}.
  function changed(page, control, value, sel) {
    const p = Object.assign({}, isObject(page) ? copy(page) : {});
    const set = (k, v) => { p[k] = v; };
    switch (control) {
      case 'print-paper': set('paper_size', Number(value)); break;
      case 'print-orientation': set('landscape', value === 'landscape'); break;
      case 'print-scaling':
        if (value === 'none') Object.assign(p, { fit_to_page: false, scale: null, fit_width: null, fit_height: null });
        else if (value === 'custom') return changed(page, 'print-percent', sel && sel.percent, sel);
        else if (value === 'page' || value === 'width' || value === 'height') {
          Object.assign(p, { fit_to_page: true, scale: null, fit_width: value === 'height' ? 0 : 1, fit_height: value === 'width' ? 0 : 1 });
        }
        break;
      case 'print-percent': Object.assign(p, { fit_to_page: false, scale: percentOf(value), fit_width: null, fit_height: null }); break;
      case 'print-margins': set('margins', value === 'wide' || value === 'narrow' ? MARGINS[value].slice() : null); break;
      case 'print-header': set('header', value ? String(value) : null); break;
      case 'print-footer': set('footer', value ? String(value) : null); break;
      case 'print-area-set': set('print_area', [sel.c0, sel.r0, sel.c1, sel.r1]); break;
      case 'print-area-clear': set('print_area', null); break;
      case 'print-rows-set': set('repeat_rows', [sel.r0, sel.r1]); break;
      case 'print-cols-set': set('repeat_cols', [sel.c0, sel.c1]); break;
      case 'print-titles-clear': Object.assign(p, { repeat_rows: null, repeat_cols: null }); break;
      case 'print-break-set': Object.assign(p, { row_breaks: addBreak(p.row_breaks, sel.r0), col_breaks: addBreak(p.col_breaks, sel.c0) }); break;
      case 'print-breaks-clear': Object.assign(p, { row_breaks: [], col_breaks: [] }); break;
      default:
        if (Object.prototype.hasOwnProperty.call(CHECKS, control)) set(CHECKS[control], !!value);
        else return isObject(page) ? copy(page) : {};
    }
    for (const k of Object.keys(p)) if (p[k] === null || p[k] === undefined) delete p[k];
    return p;
  }

  // ---- The page.

  // A frame's document written in place: WebKitGTK leaves a srcdoc frame of
  // this page blank. The written document keeps the page's origin, and with it
  // the content security policy that keeps scripts out.
  function putDocument(frame, html) {
    const doc = frame.contentDocument;
    if (!doc) { frame.srcdoc = html; return; }
    doc.open();
    doc.write(html);
    doc.close();
  }

  function install(app) {
    const d = root.document;
    const $ = (id) => d.getElementById(id);
    const P = root.SheetPrint;
    const state = { page: 1, total: 1, filling: false, custom: false };
    let paperReady = null;

    function systemPaperReady() {
      if (paperReady) return paperReady;
      const lang = () => (root.navigator && typeof root.navigator.language === 'string' ? root.navigator.language : '');
      const asked = app.hasBackend() ? app.invoke('system_paper').then((v) => (typeof v === 'string' ? v : ''), () => '') : Promise.resolve('');
      paperReady = asked.then((answer) => P.setSystemPaper(answer || lang() || ''));
      return paperReady;
    }

    function env() {
      const hooks = app.hooks || {};
      return {
        readCell: app.readCell,
        filterHidden: typeof hooks.autofilterHiddenFor === 'function' ? hooks.autofilterHiddenFor : null,
      };
    }

    function storeSizes() {
      const grid = app.grid, entry = app.sheet();
      if (grid && entry && typeof grid.layout === 'function') entry.layout = grid.layout();
    }

    function sheets(only, paper) {
      storeSizes();
      return printSheets(app.doc.book, only, paper, env());
    }

    function layoutOf(list, options) {
      const o = options || {};
      const doc = app.doc;
      const title = doc.manifest && typeof doc.manifest.title === 'string' ? doc.manifest.title : '';
      const where = fileParts(doc.path, title);
      const S = root.SheetGridStyle || {};
      const when = stamp(new Date());
      return P.layout(list, {
        css: {
          fontFamilyCss: S.fontFamilyCss, borderCss: S.borderCss, gradientCss: S.gradientCss,
          canSpill: S.canSpill, spillRoom: S.spillRoom,
        },
        fills: o.fills !== false,
        only: isWhole(o.page) ? o.page : 0,
        title: title || where.file, file: where.file, path: where.folder, date: when.date, time: when.time,
      });
    }

    function printLayout(options) {
      const o = options || {};
      return layoutOf(sheets(o.sheets, o.paper), o);
    }

    const chosen = () => {
      const what = $('print-what');
      const entry = app.sheet();
      return what && what.value === 'book' ? [] : entry ? [entry.id] : [];
    };
    const shownOn = () => !!(app.backstageOpen && app.backstageOpen()) &&
      !!d.querySelector('.backstage-page.active[data-page="print"]');

    function setupOnScreen() {
      const entry = app.sheet();
      return P.setupOf(entry && entry.keep ? entry.keep.page : null, null);
    }

    function fill() {
      const setup = setupOnScreen();
      const shows = controlsOf(setup, state.custom);
      state.filling = true;
      try {
        const paper = $('print-paper');
        if (paper && !Array.from(paper.options).some((op) => op.value === shows['print-paper'])) {
          const op = d.createElement('option');
          op.value = shows['print-paper'];
          op.textContent = P.PAPER_NAMES[setup.paper] || 'Paper ' + setup.paper;
          paper.appendChild(op);
        }
        for (const id of Object.keys(shows)) {
          const el = $(id);
          if (!el) continue;
          if (el.type === 'checkbox') el.checked = !!shows[id];
          else el.value = shows[id];
        }
        const pct = $('print-percent');
        if (pct) pct.disabled = !shows.percentEnabled;
        const summary = $('print-state');
        if (summary) summary.textContent = summaryOf(setup);
      } finally {
        state.filling = false;
      }
    }

    function draw() {
      if (!shownOn()) return Promise.resolve(false);
      return systemPaperReady().then(() => {
        if (!shownOn()) return false;
        fill();
        const only = chosen();
        const frame = $('print-frame');
        const count = $('print-count');
        // One layout cuts every page and draws the shown one; a page past the
        // end is drawn again at the last.
        const list = sheets(only, null);
        let one = layoutOf(list, { page: Math.max(1, state.page) });
        const pages = one.pages;
        if (pages && state.page > pages) { state.page = pages; one = layoutOf(list, { page: pages }); }
        state.total = Math.max(1, pages);
        state.page = Math.min(Math.max(1, state.page), state.total);
        if (count) count.textContent = pages ? 'Page ' + state.page + ' of ' + pages : 'Nothing to print on this sheet';
        const able = (id, on) => { const el = $(id); if (el) el.disabled = !on; };
        able('print-prev', state.page > 1);
        able('print-next', state.page < pages);
        able('btn-print-pdf', pages > 0);
        able('btn-print-now', pages > 0);
        if (!pages) {
          if (frame) putDocument(frame, '');
          return true;
        }
        if (!frame || !one.shown || !one.html) return true;
        const zoom = PREVIEW_W / one.shown.w;
        frame.style.width = PREVIEW_W + 'px';
        frame.style.height = Math.round(one.shown.h * zoom) + 'px';
        const at = one.html.lastIndexOf('</head>');
        const rule = '<style>body{zoom:' + zoom + '}html{overflow:hidden}</style>';
        putDocument(frame, at < 0 ? one.html : one.html.slice(0, at) + rule + one.html.slice(at));
        return true;
      });
    }

    function selection() {
      const grid = app.grid;
      const rc = grid && typeof grid.range === 'function' ? grid.range() : null;
      return rc || { c0: 0, r0: 0, c1: 0, r1: 0 };
    }

    function change(control, value) {
      if (state.filling) return;
      const entry = app.sheet();
      if (!entry) return;
      if (!entry.keep) entry.keep = { merges: [], page: null };
      const keep = entry.keep;
      const sel = Object.assign({}, selection(), { percent: ($('print-percent') || {}).value });
      const before = isObject(keep.page) ? keep.page : null;
      const after = changed(before, control, value, sel);
      if (JSON.stringify(before || {}) === JSON.stringify(after)) return;
      const grid = app.grid;
      if (grid && typeof grid.stampScope === 'function') grid.stampScope();
      app.history.group(() => {}, { keeps: [{ sheetId: entry.id, key: 'page', before: copy(before), after: copy(after) }] });
      keep.page = after;
      app.doc.dirty = true;
      app.status();
      state.page = 1;
      draw();
    }

    function savePdf() {
      const grid = app.grid;
      const pending = app.hooks && typeof app.hooks.commitPending === 'function' ? app.hooks.commitPending() : true;
      if (pending === false || (grid && typeof grid.commitEdit === 'function' && grid.commitEdit() === false)) return Promise.resolve(false);
      const fail = (e) => { app.note('could not make the PDF: ' + failText(e)); return false; };
      return systemPaperReady().then(() => {
        const out = printLayout({ sheets: chosen() });
        if (!out.pages) { app.note(NOTHING); return false; }
        if (out.refused) return fail(out.refused);
        const doc = app.doc;
        const title = doc.manifest && doc.manifest.title ? doc.manifest.title : 'Workbook';
        return app.invoke('pick_save', { extensions: ['pdf'], suggested: title + '.pdf', label: 'PDF' }).then((path) => {
          if (!path) return false;
          app.note('making the PDF ...');
          return app.invoke('export_pdf', { runs: out.runs, path: path }).then(() => { app.note('saved ' + path); return true; });
        });
      }).catch(fail);
    }

    function printNow() {
      const fail = (e) => { app.note('could not print: ' + failText(e)); return false; };
      return systemPaperReady().then(() => {
        const out = printLayout({ sheets: chosen() });
        if (!out.pages) { app.note(NOTHING); return false; }
        if (out.refused) return fail(out.refused);
        const frame = d.createElement('iframe');
        frame.setAttribute('aria-hidden', 'true');
        frame.style.cssText = 'position:fixed;left:-10000px;top:0;width:1px;height:1px;border:0';
        d.body.appendChild(frame);
        putDocument(frame, out.runs[0]);
        const win = frame.contentWindow;
        const go = () => {
          try {
            win.focus();
            win.print();
          } catch (e) { fail(e); }
        };
        // Pictures are data addresses; the dialog waits until they are in.
        if (frame.contentDocument && frame.contentDocument.readyState === 'complete') root.setTimeout(go, 0);
        else win.addEventListener('load', go, { once: true });
        root.setTimeout(() => frame.remove(), PRINT_FRAME_LIFE);
        if (out.runs.length > 1) app.note(MANY_PAPERS);
        return true;
      }).catch(fail);
    }

    function askBrowser() {
      if (!app.hasBackend()) return;
      app.invoke('pdf_available').then((yes) => {
        const btn = $('btn-print-pdf');
        if (!btn) return;
        if (yes) { btn.title = PDF_HINT; delete btn.dataset.noBrowser; } else { btn.title = NO_BROWSER_HINT; btn.dataset.noBrowser = '1'; }
      }, () => {});
    }

    function open() {
      state.page = 1;
      state.custom = false;
      askBrowser();
      return draw();
    }

    function bind() {
      const on = (id, type, fn) => { const el = $(id); if (el) el.addEventListener(type, fn); };
      for (const id of ['print-paper', 'print-orientation', 'print-margins']) on(id, 'change', (e) => change(id, e.target.value));
      on('print-scaling', 'change', (e) => {
        if (state.filling) return;
        state.custom = e.target.value === 'custom';
        change('print-scaling', e.target.value);
        fill();
      });
      on('print-percent', 'change', (e) => change('print-percent', e.target.value));
      for (const id of Object.keys(CHECKS)) on(id, 'change', (e) => change(id, e.target.checked));
      for (const id of ['print-header', 'print-footer']) on(id, 'change', (e) => change(id, e.target.value));
      for (const id of ['print-area-set', 'print-area-clear', 'print-rows-set', 'print-cols-set', 'print-titles-clear',
        'print-break-set', 'print-breaks-clear']) on(id, 'click', () => change(id, null));
      on('print-what', 'change', () => { state.page = 1; draw(); });
      on('print-prev', 'click', () => { state.page = Math.max(1, state.page - 1); draw(); });
      on('print-next', 'click', () => { state.page = Math.min(state.total, state.page + 1); draw(); });
      on('btn-print-pdf', 'click', () => savePdf());
      on('btn-print-now', 'click', () => printNow());
      // A phone has no browser to make a PDF with.
      if (root.QiroMobile && root.QiroMobile.phone) {
        const item = d.querySelector('.backstage-item[data-page="print"]');
        if (item) item.hidden = true;
      }
    }

    if (d) bind();
    systemPaperReady();
    return { open, draw, systemPaperReady, printSheets: sheets, printLayout, savePdf, printNow, state };
  }

  function failText(e) {
    if (e && typeof e.message === 'string') return e.message;
    return String(e);
  }

  const SheetPrintPage = {
    MARGINS, CELL_W, CELL_H, PREVIEW_W,
    printSheet, printSheets, fileParts, stamp,
    controlsOf, scalingOf, marginsOf, summaryOf, changed,
    install,
  };
  root.SheetPrintPage = SheetPrintPage;
  if (typeof module === 'object' && module.exports) module.exports = SheetPrintPage;
})(typeof globalThis !== 'undefined' ? globalThis : this);
