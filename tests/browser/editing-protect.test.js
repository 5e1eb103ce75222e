'use strict';
// Protection, hidden sheets, the tab menu's commands and notes on the start
// page in Chromium, and plans applied as one undo step whose meta Undo and
// Redo put back.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { openPage } = require('./harness.js');

let opened;
test.before(async () => {
  opened = await openPage();
  await opened.page.waitForFunction(() => window.SHEET_APP && QiroSheet.app.grid);
});
test.after(async () => { if (opened) await opened.close(); });

function run(fn, arg) {
  return opened.page.evaluate(async ([body, a]) => {
    const app = QiroSheet.app;
    const $ = (id) => document.getElementById(id);
    const book = app.doc.book;
    for (const s of book.sheets.slice(1)) book.remove(s.id);
    const s = app.sheet();
    for (const e of s.cells.entries()) s.cells.set(e.c, e.r, '');
    for (const e of s.cells.styleEntries()) s.cells.setStyle(e.c, e.r, null);
    s.keep = { merges: [], page: null };
    s.objects = [];
    app.history.done.length = 0; app.history.undone.length = 0;
    app.mountTabs();
    app.mount();
    const h = {
      $, note: () => $('s-note').textContent,
      tab: (id, entry) => { app.menuSheet = (entry || app.sheet()).id; $(id).click(); },
      wait: (ms) => new Promise((r) => setTimeout(r, ms)),
    };
    return new Function('app', 'h', 'a', 'return (' + body + ')(app, h, a)')(app, h, a);
  }, [fn.toString(), arg]);
}

test('a protected sheet refuses typing into locked cells, formatting and merging, each with its sentence', async () => {
  const got = await run((app, h) => {
    const g = app.grid;
    g.cells.setStyle(1, 1, { unlocked: true });
    g.write(3, 3, 'locked');
    h.tab('tm-protect');
    const out = { protect: h.note(), tab: document.querySelector('.sheet-tab').title };
    out.locked = [g.write(0, 0, 'x'), h.note()];
    out.unlocked = [g.write(1, 1, 'y'), g.cells.src(1, 1)];
    g.select(0, 0);
    h.$('btn-bold').click(); out.bold = [h.note(), g.cells.style(0, 0)];
    h.$('btn-border-all').click(); out.border = g.cells.style(0, 0);
    g.select(0, 0); g.extendTo(1, 1);
    h.$('btn-merge-centre').click(); out.merge = [h.note(), g.merges.length];
    g.select(2, 2); h.$('btn-note').click(); h.$('note-text').value = 'n'; h.$('note-save').click();
    out.note = [h.note(), g.cells.style(2, 2)];
    out.clear = (() => { h.$('btn-clear').click(); return [h.note(), g.cells.src(1, 1)]; })();
    out.steps = app.history.done.length;
    h.tab('tm-unprotect');
    out.dropped = [h.note(), app.sheet().keep.protect, document.querySelector('.sheet-tab').title];
    return out;
  });
  const LOCKED = 'This cell is locked and the sheet is protected. Right-click the sheet\'s tab and choose Unprotect sheet to change it.';
  const FORMAT = 'This sheet is protected, so you cannot format cells. Right-click its tab and choose Unprotect sheet to change it.';
  assert.equal(got.protect, 'protected Sheet1 with no password; every cell is locked until it is unprotected');
  assert.equal(got.tab, 'Sheet1 (protected; right-click for Unprotect)');
  assert.deepEqual(got.locked, [false, LOCKED]);
  assert.deepEqual(got.unlocked, [true, 'y']);
  assert.deepEqual(got.bold, [FORMAT, null]);
  assert.equal(got.border, null);
  assert.deepEqual(got.merge, ['This sheet is protected, so you cannot merge cells. Right-click its tab and choose Unprotect sheet to change it.', 0]);
  assert.deepEqual(got.note, [FORMAT, null]);
  assert.deepEqual(got.clear, [LOCKED, 'y']);
  assert.equal(got.steps, 2, 'the entry before protecting, and the unlocked cell\'s');
  assert.deepEqual(got.dropped, ['unprotected Sheet1', null, 'Sheet1']);
});

function salted(alg, name, spins, password) {
  const salt = crypto.randomBytes(16);
  let hash = crypto.createHash(alg).update(Buffer.concat([salt, Buffer.from(password, 'utf16le')])).digest();
  for (let i = 0; i < spins; i++) {
    const n = Buffer.alloc(4);
    n.writeUInt32LE(i);
    hash = crypto.createHash(alg).update(Buffer.concat([hash, n])).digest();
  }
  return { algorithmName: name, saltValue: salt.toString('base64'), spinCount: String(spins), hashValue: hash.toString('base64') };
}

test('the unprotect box: right and wrong passwords, a hash it cannot check, a broken verifier', async () => {
  const cases = [
    ['legacy', null],
    ['sha512', salted('sha512', 'SHA-512', 100000, 'geheim')],
    ['sha256', salted('sha256', 'SHA-256', 1000, 'geheim')],
    ['md5', { algorithmName: 'MD5', hashValue: 'AAAA', saltValue: 'AAAA', spinCount: '10' }],
    ['broken', { algorithmName: 'SHA-512', hashValue: 'AAAA', saltValue: '%%%', spinCount: '10' }],
  ];
  const got = await run(async (app, h, cases) => {
    const out = {};
    const settle = async () => { for (let i = 0; i < 400 && h.$('unprotect-msg').textContent === 'Checking\u2026'; i++) await h.wait(25); };
    for (const [name, p] of cases) {
      app.sheet().keep.protect = p || { password: SheetProtect.legacyHash('geheim') };
      h.tab('tm-unprotect');
      const open = [!h.$('unprotect-box').hidden, h.$('unprotect-name').textContent, document.activeElement.id];
      h.$('unprotect-pw').value = 'falsch';
      h.$('unprotect-ok').click();
      const checking = h.$('unprotect-msg').textContent;
      await settle();
      const wrong = [h.$('unprotect-msg').textContent, !h.$('unprotect-box').hidden];
      h.$('unprotect-pw').value = 'geheim';
      h.$('unprotect-pw').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      await settle();
      out[name] = { open, checking, wrong, right: [h.$('unprotect-box').hidden, !!app.sheet().keep.protect] };
      h.$('unprotect-cancel').click();
    }
    return out;
  }, cases);
  for (const name of ['legacy', 'sha512', 'sha256']) {
    assert.deepEqual(got[name].open, [true, 'Sheet1', 'unprotect-pw'], name);
    assert.equal(got[name].checking, 'Checking\u2026');
    assert.deepEqual(got[name].wrong, ['That is not the password.', true], name);
    assert.deepEqual(got[name].right, [true, false], name);
  }
  const CANNOT = 'This file protects the sheet in a way QiroSheet cannot check. Unprotect it in Excel.';
  for (const name of ['md5', 'broken']) {
    assert.deepEqual(got[name].wrong, [CANNOT, true], name);
    assert.deepEqual(got[name].right, [false, true], name);
  }
});

test('hiding and showing sheets through the tab menu', async () => {
  const got = await run((app, h) => {
    const out = {};
    const book = app.doc.book;
    h.tab('tm-hide'); out.alone = [h.note(), !!app.sheet().keep.hidden];
    app.tabs.add(); app.tabs.add(); app.tabs.add();
    h.tab('tm-hide'); out.active = [h.note(), app.sheet().name];
    h.tab('tm-hide', book.sheets[1]);
    h.tab('tm-hide', book.sheets[2]);
    out.strip = Array.from(document.querySelectorAll('.sheet-tab'), (t) => t.getAttribute('data-id'));
    h.tab('tm-hide'); out.last = [app.sheet().name, document.querySelectorAll('.sheet-tab').length];
    h.tab('tm-unhide'); out.shown = [h.note(), document.querySelectorAll('.sheet-tab').length];
    out.steps = app.history.done.filter((s) => !s.book).length;
    return out;
  });
  assert.deepEqual(got.alone, ['', false]);
  assert.deepEqual(got.active, ['hid Sheet4. It is still in the workbook, and stays hidden when saved as .xlsx; right-click a tab and choose Unhide sheet to show it', 'Sheet1']);
  assert.deepEqual(got.last, ['Sheet1', 1]);
  assert.deepEqual(got.shown, ['showed Sheet2, Sheet3, Sheet4', 4]);
  assert.equal(got.steps, 0, 'hiding is no step of Undo');
});

test('notes: line breaks, blank text removes, authors kept, moved by undo', async () => {
  const got = await run((app, h) => {
    const g = app.grid;
    const out = {};
    const write = (text) => { h.$('btn-note').click(); h.$('note-text').value = text; h.$('note-save').click(); };
    g.select(1, 2);
    write('one\r\ntwo\rthree');
    out.first = [g.cells.style(1, 2), h.$('btn-note').textContent];
    SHEET_APP.setNoteAuthor('  Ada  ');
    g.select(2, 2); write('by Ada');
    out.authored = g.cells.style(2, 2);
    SHEET_APP.setNoteAuthor('Bob');
    h.$('btn-note').click();
    out.dialog = [h.$('note-title').textContent, h.$('note-where').textContent, h.$('note-text').value];
    h.$('note-text').value = 'edited'; h.$('note-save').click();
    out.edited = g.cells.style(2, 2);
    write(' \n  '); out.blank = g.cells.style(2, 2);
    app.undo(); out.back = g.cells.style(2, 2);
    h.$('btn-note-delete').click(); out.deleted = g.cells.style(2, 2);
    app.undo(); out.undeleted = g.cells.style(2, 2);
    g.select(5, 5); h.$('btn-note-delete').click(); out.none = h.note();
    write('x'.repeat(40000)); out.cut = g.cells.style(5, 5).note.text.length;
    return out;
  });
  assert.deepEqual(got.first, [{ note: { text: 'one\ntwo\nthree' } }, 'Edit note']);
  assert.deepEqual(got.authored, { note: { text: 'by Ada', author: 'Ada' } });
  assert.deepEqual(got.dialog, ['Edit note', 'Cell C3, by Ada', 'by Ada']);
  assert.deepEqual(got.edited, { note: { text: 'edited', author: 'Ada' } });
  assert.equal(got.blank, null);
  assert.deepEqual(got.back, got.edited);
  assert.equal(got.deleted, null);
  assert.deepEqual(got.undeleted, got.edited);
  assert.equal(got.none, 'this cell has no note to delete');
  assert.equal(got.cut, 32767);
});

test('a cell with a note carries a corner mark, empty or not, and loses it with the note', async () => {
  const got = await run(async (app, h) => {
    const g = app.grid;
    const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const marks = () => [...document.querySelectorAll('.sheet-cell[data-note]')].map((n) =>
      [n.title, getComputedStyle(n, '::after').borderRightWidth]);
    const write = (text) => { h.$('btn-note').click(); h.$('note-text').value = text; h.$('note-save').click(); };
    SHEET_APP.setNoteAuthor('Eve');
    g.write(0, 0, 'filled');
    g.select(0, 0); write('on text');
    g.select(3, 4); write('on nothing');
    await frame();
    const out = { both: marks().sort() };
    g.select(0, 0); h.$('btn-note-delete').click();
    await frame();
    out.one = marks();
    return out;
  });
  assert.deepEqual(got.both, [['Eve: on nothing', '6px'], ['Eve: on text', '6px']]);
  assert.deepEqual(got.one, [['Eve: on nothing', '6px']]);
});

test('a plan is one undo step; its undo asks the protection action, not every cell', async () => {
  const got = await run((app, h) => {
    const g = app.grid;
    const out = {};
    const entry = app.sheet();
    g.write(0, 0, 'top'); g.write(0, 1, '=A1');
    entry.cells.pinFollow && entry.cells.pinFollow('x', 'x');
    // Rows may be inserted, every cell stays locked.
    entry.keep.protect = { insertRows: '0' };
    const plan = { writes: [{ c: 0, r: 1, text: 'top' }, { c: 0, r: 2, text: '=A2' }, { c: 0, r: 0, text: '' }], styles: [{ c: 0, r: 1, style: { b: true } }], follows: [] };
    const before = [{ kind: 'chart', id: 'c1' }];
    entry.objects = before;
    const meta = {
      objects: [{ sheetId: entry.id, before, after: [] }],
      keeps: [{ sheetId: entry.id, key: 'rowStyles', before: [], after: [[1, 1, { i: true }]] }],
      merges: { sheetId: entry.id, before: [], after: [[0, 5, 1, 5]] },
      opaque: { before: { items: [{ kind: 'a' }], parts: { 'xl/x.bin': 'QQ==' } }, after: { items: [{ kind: 'b' }], parts: { 'xl/x.bin': 'Qg==' } } },
    };
    app.doc.calc = { opaque: { items: [{ kind: 'a' }], parts: [{ path: 'xl/x.bin', data: 'QQ==' }] } };
    const rev = app.doc.keptRev;
    app.putMeta(meta, 'redo');
    out.applied = app.applyPlan(plan, meta, { action: 'insertRows', what: 'insert rows' });
    out.after = [g.cells.src(0, 0), g.cells.src(0, 1), g.cells.style(0, 1), app.history.done.length];
    out.undo = app.grid.undo();
    out.undone = [g.cells.src(0, 0), g.cells.src(0, 1), g.cells.style(0, 1), entry.objects, entry.keep.rowStyles,
      entry.keep.merges, g.merges, JSON.parse(JSON.stringify(app.doc.calc.opaque)), app.doc.keptRev - rev];
    out.redo = app.grid.redo();
    out.redone = [g.cells.src(0, 1), entry.keep.rowStyles, g.merges, app.doc.calc.opaque.parts[0].data];
    // Once inserting rows is refused, its undo is refused with the action's sentence.
    entry.keep.protect = {};
    out.refused = [app.grid.undo(), h.note(), g.cells.src(0, 1)];
    entry.keep.protect = null;
    out.nothing = app.applyPlan({ writes: [{ c: 0, r: 1, text: 'top' }], styles: [], follows: [] }, null, { action: 'insertRows', what: 'insert rows' });
    out.empty = app.applyPlan({ writes: [], styles: [], follows: [] }, null);
    out.steps = app.history.done.length;
    return out;
  });
  assert.equal(got.applied, true);
  assert.deepEqual(got.after, ['', 'top', { b: true }, 3]);
  assert.equal(got.undo, true);
  assert.deepEqual(got.undone, ['top', '=A1', null, [{ kind: 'chart', id: 'c1' }], [], [], [],
    { items: [{ kind: 'a' }], parts: [{ path: 'xl/x.bin', data: 'QQ==' }] }, 2]);
  assert.equal(got.redo, true);
  assert.deepEqual(got.redone, ['top', [[1, 1, { i: true }]], [[0, 5, 1, 5]], 'Qg==']);
  assert.deepEqual(got.refused, [false, 'This sheet is protected, so you cannot insert rows. Right-click its tab and choose Unprotect sheet to change it.', 'top']);
  assert.deepEqual([got.nothing, got.empty, got.steps], [false, false, 3]);
  assert.deepEqual(opened.errors, []);
});
