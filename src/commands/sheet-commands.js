'use strict';
// What a protected sheet refuses and the words it refuses with; protecting
// and unprotecting sheets, with the password check of a sheet protected in
// Excel; hiding and showing sheets; the commands of the sheet-tab menu; and
// cell notes. install(app) sets the grid's guards, publishes lockedAction and
// the note commands on the app and binds the controls.
// Reads the globals SheetProtect, SheetGrid, Account.
(function (root) {
  const LOCKED_CELL = 'This cell is locked and the sheet is protected. Right-click the sheet\'s tab and choose Unprotect sheet to change it.';
  const NO_FORMAT = 'This sheet is protected, so you cannot format cells. Right-click its tab and choose Unprotect sheet to change it.';
  const NOT_CHECKABLE = 'This file protects the sheet in a way QiroSheet cannot check. Unprotect it in Excel.';
  const WRONG = 'That is not the password.';
  const NOTE_MAX = 32767;
  const AUTHOR_MAX = 255;

  function lockedText(what) {
    return 'This sheet is protected, so you cannot ' + what + '. Right-click its tab and choose Unprotect sheet to change it.';
  }

  const protectionOf = (entry) => (entry && entry.keep && entry.keep.protect) || null;
  const isHidden = (entry) => !!(entry && entry.keep && entry.keep.hidden);

  function allows(protect, action) {
    const P = root.SheetProtect;
    return !protect || (P ? P.allows(protect, action) : false);
  }

  // A note's text as it is stored: one kind of line break, at most the cell's limit.
  function noteText(text) {
    return String(text == null ? '' : text).replace(/\r\n?/g, '\n').slice(0, NOTE_MAX);
  }

  // The note a text makes, keeping the author of the note it replaces; null removes it.
  function noteFor(text, old, author) {
    const t = noteText(text);
    if (!t.trim()) return null;
    const who = old ? old.author : author;
    const out = { text: t };
    if (typeof who === 'string' && who) out.author = who.slice(0, AUTHOR_MAX);
    return out;
  }

  function install(app) {
    const d = root.document;
    const $ = (id) => (d ? d.getElementById(id) : null);
    const doc = app.doc;
    const hooks = app.hooks;
    const note = app.note;
    let noteAuthor = '';

    const keepOf = (entry) => {
      if (!entry.keep) entry.keep = { merges: [], page: null };
      return entry.keep;
    };

    // ---- The protection questions.

    function cellGuard(c, r) {
      const entry = app.sheet();
      const protect = protectionOf(entry);
      if (!protect || !entry.cells) return null;
      const P = root.SheetProtect;
      const style = entry.cells.style(c, r);
      const locked = P ? P.locked(protect, style) : !(style && style.unlocked);
      return locked ? LOCKED_CELL : null;
    }

    function formatGuard() {
      return allows(protectionOf(app.sheet()), 'formatCells') ? null : NO_FORMAT;
    }

    function actionRefusal(action, what) {
      return allows(protectionOf(app.sheet()), action) ? null : lockedText(what);
    }

    function lockedAction(action, what) {
      const why = actionRefusal(action, what);
      if (why) note(why);
      return !!why;
    }

    hooks.guard = cellGuard;
    hooks.formatGuard = formatGuard;
    hooks.actionGuard = (lock) => actionRefusal(lock.action, lock.what);

    // ---- Hidden sheets.

    function keepActiveShown() {
      if (!isHidden(app.sheet())) return false;
      const shown = doc.book.sheets.find((s) => !isHidden(s));
      if (!shown) return false;
      doc.book.activate(shown.id);
      return true;
    }

    function redrawTabs() {
      if (app.tabs) app.tabs.render();
    }

    function hideSheet(id) {
      const entry = doc.book.get(id);
      if (!entry || doc.book.sheets.filter((s) => !isHidden(s)).length < 2 || isHidden(entry)) return;
      keepOf(entry).hidden = true;
      doc.dirty = true;
      const moved = keepActiveShown();
      redrawTabs();
      if (moved) app.mount();
      note('hid ' + entry.name + '. It is still in the workbook, and stays hidden when saved as .xlsx; right-click a tab and choose Unhide sheet to show it');
      app.status();
    }

    function unhideSheets() {
      const shown = [];
      for (const s of doc.book.sheets) {
        if (!isHidden(s)) continue;
        s.keep.hidden = false;
        shown.push(s.name);
      }
      if (!shown.length) return;
      doc.dirty = true;
      redrawTabs();
      app.status();
      note('showed ' + shown.join(', '));
    }

    // ---- Protecting and unprotecting.

    function protectSheet(id) {
      const entry = doc.book.get(id);
      if (!entry) return;
      keepOf(entry).protect = {};
      doc.dirty = true;
      redrawTabs();
      app.status();
      note('protected ' + entry.name + ' with no password; every cell is locked until it is unprotected');
    }

    function dropProtection(entry) {
      keepOf(entry).protect = null;
      doc.dirty = true;
      redrawTabs();
      app.status();
      note('unprotected ' + entry.name);
    }

    const box = $('unprotect-box');
    let boxSheet = null;
    let checking = null;

    function hideBox() {
      if (checking) checking.abort();
      checking = null;
      boxSheet = null;
      if (box) box.hidden = true;
    }

    function placeBox(id) {
      const tab = app.tabs && app.tabs.host
        ? Array.from(app.tabs.host.querySelectorAll('.sheet-tab')).find((n) => n.getAttribute('data-id') === String(id)) : null;
      const at = tab ? tab.getBoundingClientRect() : { left: 8, top: root.innerHeight - 120 };
      // The style sheet centres the box at the bottom; over its tab it is
      // placed by its left and bottom edges, so a message line grows it upwards.
      box.style.transform = 'none';
      box.style.top = 'auto';
      const width = box.offsetWidth;
      box.style.left = Math.max(0, Math.min(at.left, root.innerWidth - width - 4)) + 'px';
      box.style.bottom = Math.max(0, root.innerHeight - Math.max(0, at.top - 6)) + 'px';
    }

    function unprotectSheet(id) {
      const entry = doc.book.get(id);
      const protect = protectionOf(entry);
      if (!protect) return;
      const P = root.SheetProtect;
      if (!P || !P.hasPassword(protect)) { dropProtection(entry); return; }
      if (!box) return;
      hideBox();
      boxSheet = id;
      $('unprotect-name').textContent = entry.name;
      $('unprotect-msg').textContent = '';
      $('unprotect-pw').value = '';
      box.hidden = false;
      placeBox(id);
      $('unprotect-pw').focus();
    }

    function checkPassword() {
      const entry = boxSheet == null ? null : doc.book.get(boxSheet);
      const protect = protectionOf(entry);
      if (!protect) { hideBox(); return Promise.resolve(); }
      const msg = $('unprotect-msg');
      const pw = $('unprotect-pw');
      if (checking) checking.abort();
      const ctl = typeof AbortController === 'function' ? new AbortController() : { signal: null, abort() {} };
      checking = ctl;
      msg.textContent = 'Checking\u2026';
      return Promise.resolve()
        .then(() => root.SheetProtect.check(protect, pw.value, { signal: ctl.signal }))
        .catch(() => 'unknown')
        .then((answer) => {
          if (checking !== ctl || answer == null) return;
          checking = null;
          if (answer === true) {
            hideBox();
            pw.value = '';
            dropProtection(entry);
          } else if (answer === false) {
            msg.textContent = WRONG;
            pw.select();
          } else {
            msg.textContent = NOT_CHECKABLE;
          }
        });
    }

    // ---- The tab menu's commands: each reads the sheet the menu was opened on, then forgets it.

    function menuTarget() {
      const id = app.menuSheet != null ? app.menuSheet : app.sheet().id;
      app.menuSheet = null;
      return id;
    }

    const TAB_COMMANDS = {
      'tm-rename': (id) => { if (app.tabs) app.tabs.beginRename(id); },
      'tm-delete': (id) => { if (app.tabs && doc.book.sheets.length > 1) app.tabs.confirmRemove(id); },
      'tm-hide': hideSheet,
      'tm-unhide': () => unhideSheets(),
      'tm-protect': protectSheet,
      'tm-unprotect': unprotectSheet,
    };

    // ---- Notes.

    function activeNote() {
      const grid = app.grid;
      if (!grid) return null;
      const style = app.sheet().cells.style(grid.sel.c, grid.sel.r);
      return style && style.note ? style.note : null;
    }

    function syncNoteButtons() {
      const b = $('btn-note');
      if (!b) return;
      const label = b.querySelector('.ribbon-label') || b;
      const want = activeNote() ? 'Edit note' : 'Note';
      if (label.textContent !== want) label.textContent = want;
    }

    function setNote(text) {
      const grid = app.grid;
      if (!grid) return false;
      const { c, r } = grid.sel;
      const next = noteFor(text, activeNote(), noteAuthor);
      const done = grid.styleRange({ note: next }, { c0: c, r0: r, c1: c, r1: r });
      if (done) doc.dirty = true;
      app.status();
      syncNoteButtons();
      return done;
    }

    function openNote() {
      const grid = app.grid;
      const dlg = $('note-dialog');
      if (!grid || !dlg) return;
      const now = activeNote();
      const { c, r } = grid.sel;
      $('note-title').textContent = now ? 'Edit note' : 'New note';
      const name = root.SheetGrid ? root.SheetGrid.columnName(c) + (r + 1) : '';
      $('note-where').textContent = 'Cell ' + name + (now && now.author ? ', by ' + now.author : '');
      $('note-text').value = now ? now.text : '';
      dlg.showModal();
      $('note-text').focus();
    }

    function closeNote(save) {
      const dlg = $('note-dialog');
      if (dlg && dlg.open) dlg.close();
      if (save) setNote($('note-text').value);
      if (app.grid) app.grid.focusHost();
    }

    function deleteNote() {
      if (!app.grid) return;
      if (!activeNote()) { note('this cell has no note to delete'); return; }
      setNote('');
      app.grid.focusHost();
    }

    // The name new notes are written under: the signed-in account's, else
    // the system's name of the user; found once, and none on any failure.
    function findNoteAuthor() {
      const acct = root.Account;
      const fromAccount = acct && typeof acct.signedInAccount === 'function'
        ? Promise.resolve().then(() => acct.signedInAccount()).then((a) => (a && a.signedIn ? acct.displayName(a) : null), () => null)
        : Promise.resolve(null);
      return fromAccount.then((name) => {
        if (name) return name;
        if (!app.hasBackend()) return '';
        return app.invoke('system_user_name', {}).then((n) => n, () => '');
      }).then((name) => {
        const t = typeof name === 'string' ? name.trim() : '';
        if (t && !noteAuthor) noteAuthor = t;
      }, () => {});
    }

    hooks.setNoteAuthor = (name) => { noteAuthor = typeof name === 'string' ? name.trim() : ''; };
    hooks.syncNoteButtons = syncNoteButtons;

    // ---- Binding.

    function bind() {
      const on = (id, ev, fn) => { const el = $(id); if (el) el.addEventListener(ev, fn); };
      for (const id of Object.keys(TAB_COMMANDS)) on(id, 'click', () => TAB_COMMANDS[id](menuTarget()));
      on('unprotect-ok', 'click', checkPassword);
      on('unprotect-cancel', 'click', hideBox);
      on('unprotect-pw', 'keydown', (ev) => { if (ev.key === 'Enter') { ev.preventDefault(); checkPassword(); } });
      on('btn-note', 'click', openNote);
      on('btn-note-delete', 'click', deleteNote);
      on('note-save', 'click', () => closeNote(true));
      on('note-cancel', 'click', () => closeNote(false));
      const dlg = $('note-dialog');
      if (dlg) dlg.addEventListener('cancel', () => { if (app.grid) setTimeout(() => app.grid.focusHost(), 0); });
      d.addEventListener('keydown', (ev) => {
        if (ev.key !== 'Escape') return;
        app.menuSheet = null;
        if (box && !box.hidden) hideBox();
      });
    }

    const api = {
      cellGuard, formatGuard, lockedAction, protectionOf, isHidden, keepActiveShown,
      setNote, activeNote, syncNoteButtons, hideSheet, unhideSheets, protectSheet, unprotectSheet,
      checkPassword, noteAuthor: () => noteAuthor,
    };
    Object.assign(app, { lockedAction, protectionOf, isHidden, setNote, activeNote, syncNoteButtons });
    if (d) {
      bind();
      findNoteAuthor();
    }
    return api;
  }

  const SheetCommands = { install, noteFor, noteText, lockedText, LOCKED_CELL, NO_FORMAT, NOTE_MAX, AUTHOR_MAX };
  root.SheetCommands = SheetCommands;
  if (typeof module === 'object' && module.exports) module.exports = SheetCommands;
})(typeof globalThis !== 'undefined' ? globalThis : this);
