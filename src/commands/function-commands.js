'use strict';
// The Formulas tab: starting a worksheet function in the active cell from the
// Insert function dialog, the library menus and the three Recent slots; the
// quick functions (AutoSum, Average, Count, Minimum, Maximum); Recalculate
// sheet and workbook; and Function help. Every start goes through
// beginFunction, so the recent list, kept in the web view's storage, sees
// every use. install(app) binds the controls, builds the library menus once,
// reads the stored recent list and publishes beginFunction,
// useRecentFunction, quickFunction, openFunctions, openFunctionHelp,
// recalculate and recentFunctions on the app.
// Reads the globals SheetFunctionLibrary, SheetFunctions, SheetOps, Icons.
(function (root) {
  const RECENT_KEY = 'qirosheet.recentFunctions';
  const NO_FUNCTION = 'Pick a function to see what it takes.';
  const ORIGIN_TIPS = { native: 'QiroSheet function, not in Excel', excel: 'Also in Excel' };
  const QUICK = [
    ['btn-f-autosum', 'SUM'], ['btn-f-average', 'AVERAGE'], ['btn-f-count', 'COUNT'],
    ['btn-f-min', 'MIN'], ['btn-f-max', 'MAX'],
  ];
  const OWN_DRAWINGS = { SUM: 'sum', AVERAGE: 'average', COUNT: 'countHash', MIN: 'minimum', MAX: 'maximum' };
  const HEADING_DRAWINGS = {
    math: 'fnMath', financial: 'currency', logical: 'fnLogical', text: 'fnText', date: 'fnDate', lookup: 'find',
  };
  const SLOTS = ['btn-f-recent-0', 'btn-f-recent-1', 'btn-f-recent-2'];

  const upper = (name) => String(name == null ? '' : name).toUpperCase();
  const byCode = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

  // The icon a recent slot shows for a function.
  function slotDrawing(name, lib) {
    const n = upper(name);
    if (OWN_DRAWINGS[n]) return OWN_DRAWINGS[n];
    const heading = lib && typeof lib.categoryOf === 'function' ? lib.categoryOf(n) : null;
    return (heading && HEADING_DRAWINGS[heading]) || 'fx';
  }

  // The stored recent list made safe; a storage that throws or text that is
  // not JSON counts as nothing stored.
  function readRecent(storage, lib, isKnown) {
    let stored = null;
    try {
      const text = storage ? storage.getItem(RECENT_KEY) : null;
      stored = text == null ? null : JSON.parse(text);
    } catch (e) {
      stored = null;
    }
    return lib.cleanRecent(stored, isKnown);
  }

  function writeRecent(storage, list) {
    try {
      if (storage) storage.setItem(RECENT_KEY, JSON.stringify(list));
    } catch (e) { /* the list lives on for this run */ }
  }

  // The editor's text with the name and "(" in place of its selection, and
  // the caret after the bracket; an empty editor becomes a formula.
  function inserted(value, start, end, name) {
    const text = String(value == null ? '' : value);
    const a = typeof start === 'number' ? Math.max(0, Math.min(start, text.length)) : text.length;
    const b = typeof end === 'number' ? Math.max(a, Math.min(end, text.length)) : a;
    const call = (text === '' ? '=' : '') + upper(name) + '(';
    return { value: text.slice(0, a) + call + text.slice(b), caret: a + call.length };
  }

  // What the editor opens with on a cell: its formula with the call after
  // it, else a new formula (a plain value is replaced).
  function seedFor(src, name) {
    const text = String(src == null ? '' : src);
    return (text.charAt(0) === '=' ? text : '=') + upper(name) + '(';
  }

  function storageOf() {
    try { return root.localStorage || null; } catch (e) { return null; }
  }

  function install(app) {
    const d = root.document;
    const $ = (id) => (d ? d.getElementById(id) : null);
    const lib = root.SheetFunctionLibrary;
    const fns = () => root.SheetFunctions;
    const grid = () => app.grid;
    const known = (name) => { const f = fns(); return !!f && f.lookup(upper(name)) != null; };
    const originOf = (name) => { const f = fns(); return (f && f.originOf(name)) || 'excel'; };
    // A page started for a conversion shows no Formulas tab: its menus are
    // not built, and the recent list is not read from the page's storage,
    // whose first read waits for the storage to load.
    const chrome = !!d && !app.converting;
    const storage = chrome ? storageOf() : null;
    let recent = lib ? readRecent(storage, lib, known) : ['SUM', 'IF', 'AVERAGE'];

    function marked(el, name) {
      const origin = originOf(name);
      el.classList.add(origin === 'native' ? 'fx-native' : 'fx-excel');
      el.title = ORIGIN_TIPS[origin] || ORIGIN_TIPS.excel;
      return el;
    }

    function choiceButton(name, classes) {
      const b = d.createElement('button');
      b.type = 'button';
      b.className = classes;
      b.dataset.fn = name;
      b.textContent = name;
      return marked(b, name);
    }

    // ---- The recent list and its slots.

    function drawSlots() {
      const icons = root.Icons;
      SLOTS.forEach((id, i) => {
        const el = $(id);
        const name = recent[i];
        if (!el || !name) return;
        el.dataset.fn = name;
        el.title = 'Start ' + name + '(';
        const label = el.querySelector(':scope > .ribbon-label');
        if (label) label.textContent = name;
        else el.textContent = name;
        const drawing = slotDrawing(name, lib);
        if (icons && typeof icons.apply === 'function' && icons.ICONS && icons.ICONS[drawing] &&
          el.querySelector(':scope > .ribbon-icon')) {
          icons.apply(id, drawing, { keepText: true });
        }
      });
    }

    function useRecentFunction(name) {
      recent = lib ? lib.useRecent(recent, name) : [upper(name)].concat(recent.filter((n) => n !== upper(name))).slice(0, 3);
      writeRecent(storage, recent);
      drawSlots();
      return recent.slice();
    }

    // ---- Starting a function in the active cell.

    function beginFunction(name) {
      const fn = upper(name);
      if (!fn) return false;
      useRecentFunction(fn);
      const g = grid();
      if (!g) return false;
      const ed = g.editor;
      if (g.editing && ed) {
        const next = inserted(ed.value, ed.selectionStart, ed.selectionEnd, fn);
        ed.value = next.value;
        ed.focus({ preventScroll: true });
        ed.setSelectionRange(next.caret, next.caret);
        ed.dispatchEvent(new root.Event('input', { bubbles: true }));
        return true;
      }
      let { c, r } = g.sel;
      const m = typeof g.mergeAt === 'function' ? g.mergeAt(c, r) : null;
      if (m) { c = m[0]; r = m[1]; }
      g.beginEdit(c, r, seedFor(g.cells.src(c, r), fn));
      if (g.editing && ed) ed.dispatchEvent(new root.Event('input', { bubbles: true }));
      return !!g.editing;
    }

    function quickFunction(name) {
      const fn = upper(name);
      useRecentFunction(fn);
      const g = grid();
      if (!g) return false;
      if (g.editing && !g.commitEdit()) return false;
      const { c, r } = g.sel;
      const Ops = root.SheetOps;
      const f = Ops ? Ops.autoSum(g.cells, c, r, fn) : null;
      if (!f) { g.beginEdit(c, r, '=' + fn + '('); return false; }
      g.write(c, r, f);
      app.after();
      return true;
    }

    // ---- The searchable list of every function.

    let allNames = null;
    function everyName() {
      if (!allNames) {
        const f = fns();
        allNames = f ? Object.keys(f.FUNCTIONS).sort(byCode) : [];
      }
      return allNames;
    }

    function drawList(list, query) {
      if (!list) return;
      const want = upper(String(query == null ? '' : query).trim());
      const frag = d.createDocumentFragment();
      for (const name of everyName()) {
        if (want && name.indexOf(want) < 0) continue;
        frag.appendChild(choiceButton(name, 'function-choice'));
      }
      list.replaceChildren(frag);
    }

    function openFunctions() {
      const dlg = $('function-dialog');
      if (!dlg) return false;
      const search = $('function-search');
      search.value = '';
      drawList($('function-list'), '');
      if (!dlg.open) dlg.showModal();
      search.focus();
      return true;
    }

    function chooseFunction(name) {
      const dlg = $('function-dialog');
      if (dlg && dlg.open) dlg.close();
      return beginFunction(name);
    }

    // ---- The library menus, built once.

    function buildMenus() {
      if (!lib) return;
      for (const heading of lib.CATEGORIES) {
        const menu = $('lib-' + heading.id + '-menu');
        if (!menu) continue;
        const frag = d.createDocumentFragment();
        for (const name of lib.members(heading.id)) {
          if (known(name)) frag.appendChild(choiceButton(name, 'ribbon-btn insert-option'));
        }
        menu.replaceChildren(frag);
      }
    }

    // ---- Recalculate.

    function recalculate(whole) {
      const g = grid();
      if (g && g.editing && !g.commitEdit()) return false;
      const entry = app.sheet();
      if (whole) app.doc.book.recalcAll();
      else app.doc.book.recalcSheet(entry.id);
      if (g && typeof g.repaintAll === 'function') g.repaintAll();
      app.note(whole ? 'recalculated the workbook' : 'recalculated ' + entry.name);
      app.after();
      return true;
    }

    // ---- Function help.

    function helpSentence(name) {
      const f = fns();
      const entry = name && f ? f.lookup(upper(name)) : null;
      return entry && lib ? lib.describe(name, entry) : NO_FUNCTION;
    }

    function askedAbout() {
      const g = grid();
      if (!g || !lib) return null;
      if (g.editing && g.editor) return lib.functionAt(g.editor.value, g.editor.selectionStart, known);
      return lib.functionAt(g.cells.src(g.sel.c, g.sel.r), undefined, known);
    }

    function openFunctionHelp() {
      const dlg = $('function-help-dialog');
      if (!dlg) return false;
      $('function-help-text').textContent = helpSentence(askedAbout());
      const search = $('function-help-search');
      search.value = '';
      drawList($('function-help-list'), '');
      if (!dlg.open) dlg.showModal();
      search.focus();
      return true;
    }

    // ---- Binding.

    function bind() {
      const on = (id, ev, fn) => { const el = $(id); if (el) el.addEventListener(ev, fn); };
      for (const id of ['btn-insert-function', 'btn-f-insert', 'btn-f-all']) on(id, 'click', () => openFunctions());
      for (const [id, name] of QUICK) on(id, 'click', () => quickFunction(name));
      SLOTS.forEach((id, i) => on(id, 'click', () => { if (recent[i]) beginFunction(recent[i]); }));
      on('btn-f-recalc-sheet', 'click', () => recalculate(false));
      on('btn-f-recalc-book', 'click', () => recalculate(true));
      on('btn-f-help', 'click', () => openFunctionHelp());
      on('function-search', 'input', () => drawList($('function-list'), $('function-search').value));
      on('function-help-search', 'input', () => drawList($('function-help-list'), $('function-help-search').value));
      const pick = (ev) => { const b = ev.target.closest('[data-fn]'); return b ? b.dataset.fn : null; };
      on('function-list', 'click', (ev) => { const name = pick(ev); if (name) chooseFunction(name); });
      on('function-help-list', 'click', (ev) => {
        const name = pick(ev);
        if (name) $('function-help-text').textContent = helpSentence(name);
      });
      if (lib) {
        for (const heading of lib.CATEGORIES) {
          on('lib-' + heading.id + '-menu', 'click', (ev) => { const name = pick(ev); if (name) beginFunction(name); });
        }
      }
    }

    if (chrome) {
      buildMenus();
      bind();
      drawSlots();
    }
    const api = {
      beginFunction, useRecentFunction, quickFunction, openFunctions, openFunctionHelp, recalculate,
      recentFunctions: () => recent.slice(),
    };
    Object.assign(app, api);
    return api;
  }

  const SheetFunctionCommands = { install, slotDrawing, readRecent, inserted, seedFor, RECENT_KEY, NO_FUNCTION, ORIGIN_TIPS };
  root.SheetFunctionCommands = SheetFunctionCommands;
  if (typeof module === 'object' && module.exports) module.exports = SheetFunctionCommands;
})(typeof globalThis !== 'undefined' ? globalThis : this);
