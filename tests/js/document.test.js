'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'cells', 'looks', 'workbook', 'keepjson', 'sheetio',
  'xlsx-rules', 'xlsx-import', 'document');
const D = globalThis.SheetDocument;
const S = globalThis.SheetIO;

// A wiring without a page: a document with the counted dirty flag, a host
// that answers from a table, and the notes it was given.
function fakeApp(host) {
  let dirty = false;
  let revision = 0;
  let format = 'wbkq';
  const notes = [];
  const calls = [];
  const doc = {
    path: null, manifest: S.defaultManifest('Untitled', ''), book: globalThis.SheetWorkbook.blank(),
    get dirty() { return dirty; },
    set dirty(v) { dirty = !!v; revision += 1; },
    get revision() { return revision; },
    get format() { return format; },
    lost: [], keptRev: 0,
  };
  const app = {
    doc, hooks: {}, notes, calls,
    note: (t) => notes.push(t),
    invoke: (name, args) => {
      calls.push(name);
      const answer = host[name];
      if (answer === undefined) return Promise.reject(new Error(name + ' is not available'));
      return Promise.resolve().then(() => (typeof answer === 'function' ? answer(args) : answer));
    },
    hasBackend: () => true,
    startFormat: (id) => { format = id === 'xlsx' ? 'xlsx' : 'wbkq'; },
    history: { clear() {} },
    mount() {}, mountTabs() {}, status() {},
    sheet: () => doc.book.active(),
    grid: null,
    backstageOpen: () => false,
    showBackstage() {},
  };
  return { app, road: D.install(app) };
}

// The own-format writer speaks to the host through its own bridge; here it
// goes to the fake host's save_document, as the real one ends.
let saveHost = null;
S.save = (doc, path) => saveHost('save_document', { path, mime: S.MIME });

const xlsxRecord = {
  title: '', author: 'Ann', created: '2020-01-02T03:04:05Z',
  sheets: [{ name: 'Data', cells: [{ c: 0, r: 0, src: '7', value: 7 }, { c: 0, r: 1, src: '=A1*2', value: 14 }] }],
  problems: [],
};

test('an imported file: where it is written back, its format and whether it counts as unsaved', async () => {
  const cases = [
    // shown name, working format, keeps its path, dirty
    ['/b/Budget.xlsx', 'xlsx', true, false],
    ['/b/Macro.XLSM', 'xlsx', true, false],
    ['/b/Old.xls', 'xlsx', false, true],
    ['/b/Calc.ods', 'wbkq', false, true],
  ];
  for (const [path, format, kept, dirty] of cases) {
    const { app, road } = fakeApp({ import_xlsx: xlsxRecord, read_recovery: null });
    assert.equal(await road.importExcel(path), true, path);
    assert.equal(app.doc.format, format, path);
    assert.equal(app.doc.path, kept ? path : null, path);
    assert.equal(app.doc.dirty, dirty, path);
    assert.equal(app.doc.book.sheets[0].name, 'Data');
    assert.equal(app.doc.manifest.author.name, 'Ann');
    assert.equal(app.doc.manifest.title, path.split('/').pop().replace(/\.[^.]*$/, ''));
    assert.equal(road.implicitTitle, app.doc.manifest.title);
    const last = app.notes[app.notes.length - 1];
    assert.match(last, format === 'xlsx' ? /^opened .* as an Excel workbook$/ : /as an QiroSheet workbook \(Save asks for a name\)$/);
  }
});

test('a failed or cancelled import leaves the workbook on screen alone', async () => {
  for (const [failure, message] of [
    [new Error('cancelled'), 'opening Budget.xlsx was cancelled'],
    [new Error('Budget.xlsx is damaged: the zip directory cannot be read'), null],
  ]) {
    const { app, road } = fakeApp({ import_xlsx: () => { throw failure; } });
    const before = app.doc.book;
    app.doc.dirty = true;
    const answer = await app.hooks.importExcel('/b/Budget.xlsx');
    assert.equal(answer, false);
    assert.equal(app.doc.book, before);
    assert.equal(app.doc.dirty, true);
    assert.equal(app.notes[app.notes.length - 1], message || failure.message);
    assert.equal(road.generation, 0);
  }
});

test('the size question: its text for each kind of file, and Cancel ends the open', async () => {
  const cases = [
    ['The workbook unpacks to 531 MB.', true, ' Opening it anyway needs about ' + S.memoryText(531 * 1024 * 1024) + ' of memory and may be slow. A part over 1 GB is still refused.'],
    ['The workbook is big.', true, ' Opening it anyway may be slow and use a lot of memory. A part over 1 GB is still refused.'],
    ['It unpacks to 2 GB.', false, ' Opening it anyway may be slow and use a lot of memory. A part over 1 GB is still refused. The limits on cells and on compression still apply.'],
  ];
  for (const [reason, native, rest] of cases) assert.equal(D.largeText(reason, native, S.memoryText), reason + rest);
  assert.match(S.memoryText(531 * 1024 * 1024), /28/);

  // No page, so the question answers as Escape does: Cancel.
  const { app, road } = fakeApp({ import_xlsx: (a) => { if (!a.large) throw new Error('too large: 9 million cells'); return xlsxRecord; } });
  assert.equal(await road.importExcel('/b/Huge.xlsx'), false);
  assert.equal(app.notes.pop(), 'opening Huge.xlsx was cancelled');
});

test('the Opening dialog text follows the stage and Cancel', () => {
  const cases = [
    ['Reading the file', 2.4, false, 'Reading the file (2 s)'],
    ['Reading sheet 2 of 5: Data', 3.6, false, 'Reading sheet 2 of 5: Data (4 s) Cancel takes effect when this sheet is done.'],
    ['Reading sheet 2 of 5: Data', 9, true, 'Cancelling. A sheet cannot be stopped partway, so this one is being finished and then the file is closed. A large sheet can take about a minute. (Reading sheet 2 of 5: Data)'],
    ['Reading the styles', 9, true, 'Cancelling.'],
  ];
  for (const [stage, s, cancelling, want] of cases) assert.equal(D.openingText(stage, s, cancelling), want);
});

test('save: the path asked for, the document clean only when nothing changed while it wrote', async () => {
  let release;
  const written = [];
  const { app, road } = fakeApp({
    pick_save: '/b/Book.wbkq',
    now_iso: '2026-01-01T00:00:00Z',
    save_document: (a) => { written.push(a); return new Promise((r) => { release = () => r(a.path); }); },
    clear_recovery: null,
  });
  saveHost = app.invoke;
  app.doc.dirty = true;
  const saving = road.save(false);
  await new Promise((r) => setImmediate(r));
  app.doc.dirty = true;                       // an edit while the file is written
  release();
  // Written, but not as it now stands: the close guard must not take that for saved.
  assert.equal(await saving, false);
  assert.equal(app.doc.path, '/b/Book.wbkq');
  assert.equal(app.doc.dirty, true);
  assert.equal(app.notes.pop(), "saved /b/Book.wbkq, but not what you changed while it was saving. Save again to include it");
  assert.equal(written[0].mime, S.MIME);

  // Saved again: it goes to its own path without asking, and is clean.
  app.calls.length = 0;
  const again = road.save(false);
  await new Promise((r) => setImmediate(r));
  release();
  assert.equal(await again, true);
  assert.equal(app.calls.includes('pick_save'), false);
  assert.equal(app.doc.dirty, false);
  assert.equal(app.notes.pop(), 'saved /b/Book.wbkq');
});

test('save: no path chosen writes nothing; a host failure keeps the document dirty', async () => {
  const none = fakeApp({ pick_save: null });
  none.app.doc.dirty = true;
  assert.equal(await none.road.save(false), false);
  assert.equal(none.app.calls.includes('save_document'), false);

  const failing = fakeApp({ pick_save: '/b/X.wbkq', now_iso: 'now', save_document: () => { throw new Error('the disk is full'); } });
  saveHost = failing.app.invoke;
  failing.app.doc.dirty = true;
  assert.equal(await failing.road.save(false), false);
  assert.equal(failing.app.doc.dirty, true);
  assert.equal(failing.app.doc.path, null);
  assert.equal(failing.app.notes.pop(), 'the disk is full');
});

test('New on a clean workbook: a blank book, a new generation, the format chosen', async () => {
  const { app, road } = fakeApp({ now_iso: '2026-01-01T00:00:00Z' });
  app.doc.path = '/b/Old.wbkq';
  road.chooseFormat('xlsx');
  assert.equal(await road.newWorkbook(), true);
  assert.equal(app.doc.path, null);
  assert.equal(app.doc.format, 'xlsx');
  assert.equal(app.doc.manifest.title, 'Untitled');
  assert.equal(app.doc.manifest.created, '2026-01-01T00:00:00Z');
  assert.equal(app.doc.dirty, false);
  assert.equal(road.generation, 1);
});
