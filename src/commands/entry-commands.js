'use strict';
// Entries checked against the data validation a workbook keeps for a cell:
// the check the cell editor asks before it writes, the question a refused
// entry opens with the answers its rule's style offers, Enter and Tab in the
// formula bar, entering what is still typed before a save, and the lists and
// input messages the decorations over the grid show. install(app) sets the
// grid's vet and onInvalid hooks and publishes the rest on the app.
// Reads the globals SheetValidation, SheetValues, SheetAutofilter.
(function (root) {
  const NO_LIST = 'The active cell has no drop-down list.';

  // The answers a style offers: [yes text or null, no text or null].
  const BUTTONS = {
    stop: [null, 'Retry'],
    warning: ['Yes', 'No'],
    information: ['OK', null],
  };

  function install(app) {
    const d = root.document;
    const $ = (id) => (d ? d.getElementById(id) : null);
    const hooks = app.hooks;
    const note = app.note;
    const V = () => root.SheetValidation;
    const grid = () => app.grid;
    const setEdited = (on) => { if ('barEdited' in app) app.barEdited = !!on; };

    function display(v) {
      if (v == null) return '';
      const SV = root.SheetValues;
      return SV ? SV.format(v) : String(v);
    }

    function context() {
      return V().context(app.sheet(), app.doc.book, display);
    }

    function ruleAt(c, r) {
      const entry = app.sheet();
      return V() && entry ? V().ruleAt(entry.keep, c, r) : null;
    }

    function vetEntry(c, r, text) {
      const rule = ruleAt(c, r);
      if (!rule) return null;
      return V().check(rule, text, c, r, context()) || null;
    }

    // ---- The question.

    let dropAnswers = null;

    function editorAnswers() {
      const g = grid();
      return {
        retry: () => { if (g && g.editing && g.editor) g.editor.focus({ preventScroll: true }); },
        accept: () => { if (g) { g.acceptInvalid(); app.after(); } },
        cancel: () => { if (g) g.cancelEdit(); },
      };
    }

    function askInvalid(finding, how) {
      const dlg = $('invalid-dialog');
      const answers = how || editorAnswers();
      if (!dlg || !finding) { answers.cancel(); return; }
      if (dropAnswers) dropAnswers();
      const yes = $('invalid-yes'), no = $('invalid-no'), cancel = $('invalid-cancel');
      $('invalid-title').textContent = finding.title || '';
      $('invalid-text').textContent = finding.message || '';
      const [yesText, noText] = BUTTONS[finding.style] || BUTTONS.stop;
      yes.hidden = yesText == null;
      no.hidden = noText == null;
      if (yesText) yes.textContent = yesText;
      if (noText) no.textContent = noText;
      cancel.textContent = 'Cancel';
      const answer = (fn) => () => {
        drop();
        if (dlg.open) dlg.close();
        fn();
      };
      const onYes = answer(answers.accept);
      const onNo = answer(answers.retry);
      const onCancel = answer(answers.cancel);
      const onEscape = (ev) => { ev.preventDefault(); onCancel(); };
      function drop() {
        yes.removeEventListener('click', onYes);
        no.removeEventListener('click', onNo);
        cancel.removeEventListener('click', onCancel);
        dlg.removeEventListener('cancel', onEscape);
        if (dropAnswers === drop) dropAnswers = null;
      }
      yes.addEventListener('click', onYes);
      no.addEventListener('click', onNo);
      cancel.addEventListener('click', onCancel);
      dlg.addEventListener('cancel', onEscape);
      dropAnswers = drop;
      if (!dlg.open) dlg.showModal();
      (finding.style === 'information' ? yes : no).focus();
    }

    // ---- The formula bar.

    const bar = () => $('formula');

    function writeBar(c, r, text) {
      const g = grid();
      setEdited(false);
      g.write(c, r, text);
      app.after();
    }

    function barAnswers(c, r, text, then) {
      const g = grid();
      return {
        retry: () => { setEdited(true); const b = bar(); if (b) b.focus(); },
        accept: () => { writeBar(c, r, text); if (then) then(); },
        cancel: () => {
          setEdited(false);
          const b = bar();
          if (b && g) b.value = g.cells.src(c, r);
          if (g) g.focusHost();
        },
      };
    }

    function enterFromBar(key, shifted) {
      const g = grid();
      const b = bar();
      if (!g || !b) return;
      const { c, r } = g.sel;
      const text = b.value;
      setEdited(false);
      const where = key === 'Tab' ? 'tab' : 'enter';
      // Written as typed: no brackets closed, no apostrophe added.
      const move = () => g.commitAndMove(where, shifted);
      const finding = vetEntry(c, r, text);
      if (!finding) { writeBar(c, r, text); move(); return; }
      askInvalid(finding, barAnswers(c, r, text, move));
    }

    function commitPending() {
      const g = grid();
      if (!g) return true;
      if (g.editing) return g.commitEdit() !== false;
      if (!app.barEdited) return true;
      const b = bar();
      const text = b ? b.value : '';
      const { c, r } = g.sel;
      const finding = vetEntry(c, r, text);
      if (!finding) { writeBar(c, r, text); return true; }
      askInvalid(finding, barAnswers(c, r, text, null));
      return false;
    }

    // ---- Lists, messages and the decorations' options.

    function listItemsAt(c, r) {
      const rule = ruleAt(c, r);
      if (!rule || !V().hasDropdown(rule)) return null;
      return V().listItems(rule, c, r, context()) || [];
    }

    function shownText(v, c, r) {
      if (v == null) return '';
      const SV = root.SheetValues;
      const g = grid();
      if (g && c >= 0 && typeof g.look === 'function') return SV.formatStyled(v, g.look(c, r));
      const cells = app.sheet().cells;
      const style = cells && c >= 0 && r >= 0 ? cells.style(c, r) : null;
      return style ? SV.formatStyled(v, style) : SV.format(v);
    }

    const autofilterOf = () => {
      const keep = app.sheet().keep;
      return (keep && keep.autofilter) || null;
    };

    function adornOptions() {
      return {
        listAt: listItemsAt,
        messageAt: (c, r) => { const rule = ruleAt(c, r); return rule ? V().inputMessage(rule) : null; },
        filter: autofilterOf,
        describe: (c) => {
          const A = root.SheetAutofilter;
          const f = autofilterOf();
          return A && f ? A.describe(A.columnOf(f, c)) : '';
        },
        choose: (text) => {
          const g = grid();
          if (!g) return;
          g.write(g.sel.c, g.sel.r, text);
          app.after();
        },
        openFilter: (c) => (typeof hooks.openFilterMenu === 'function' ? hooks.openFilterMenu(c) : false),
      };
    }

    function openList() {
      const g = grid();
      if (!g) return;
      const shown = root.SHEET_APP && typeof root.SHEET_APP.adorn === 'function' ? root.SHEET_APP.adorn() : null;
      const items = listItemsAt(g.sel.c, g.sel.r);
      if (!items || !shown || typeof shown.openList !== 'function' || shown.openList() === false) note(NO_LIST);
    }

    hooks.vet = vetEntry;
    hooks.onInvalid = (finding) => askInvalid(finding);
    hooks.enterFromBar = (g, text, where, shifted) => enterFromBar(where === 'tab' ? 'Tab' : 'Enter', shifted);
    hooks.commitPending = commitPending;
    hooks.adornOptions = adornOptions();
    const btn = $('btn-list-open');
    if (btn) btn.addEventListener('click', openList);

    const api = { vetEntry, askInvalid, enterFromBar, commitPending, listItemsAt, shownText, adornOptions, openList };
    Object.assign(app, api);
    return api;
  }

  const SheetEntryCommands = { install, NO_LIST };
  root.SheetEntryCommands = SheetEntryCommands;
  if (typeof module === 'object' && module.exports) module.exports = SheetEntryCommands;
})(typeof globalThis !== 'undefined' ? globalThis : this);
