'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'cells', 'looks', 'workbook', 'keepjson', 'sheetio',
  'sheet-charts', 'xlsx-rules', 'xlsx-import', 'xlsx-export', 'csv', 'excel-functions', 'document');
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
  const added = [];
  const doc = {
    path: null, manifest: S.defaultManifest('Untitled', ''), book: globalThis.SheetWorkbook.blank(),
    get dirty() { return dirty; },
    set dirty(v) { dirty = !!v; revision += 1; },
    get revision() { return revision; },
    get format() { return format; },
    lost: [], keptRev: 0,
  };
  const app = {
    doc, hooks: {}, notes, calls, added,
    recordAdd: (entry) => added.push(entry),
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
    ['/b/Binary.XLSB', 'xlsx', false, true],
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
    assert.match(last, format === 'xlsx' ? /^opened .* as an Excel workbook$/ : /as a QiroSheet workbook \(Save asks for a name\)$/);
  }
});

test('the open note counts the kinds of content the loss bar lists, not the host\'s raw groups', () => {
  require('../../src/shell/loss-notice.js');
  // One raw group of sheet content names two kinds; the extension is a third.
  const lost = [
    { what: 'other sheet content', count: 4, kept: false,
      detail: 'phoneticPr in Flags, phoneticPr in Tests, sheetCalcPr in Flags, sheetCalcPr in Tests' },
    { what: 'sheet extensions (newer features)', count: 2, kept: false,
      detail: 'http://schemas.microsoft.com/office/mac/excel/2008/main in Flags' },
  ];
  const X = globalThis.SheetXlsxImport;
  const listed = X.lostSentences(globalThis.LossNotice.readable(lost));
  assert.equal(listed.length, 3);
  const note = D.importNote('/b/Tests.xlsx', true, { lost }, X);
  assert.match(note, /^opened \/b\/Tests\.xlsx as an Excel workbook\. 3 kinds of content in it are not kept \(Save lists them\)/);
});

test('an imported workbook opens on the sheet it saved as active, passing over hidden sheets', async () => {
  const sheet = (name, hidden) => ({ name, hidden: !!hidden, cells: [{ c: 0, r: 0, src: name, value: name }] });
  const cases = [
    // sheets (lower case: hidden), the saved active index or none, the sheet shown
    ['ABC', undefined, 'A'],
    ['ABC', 2, 'C'],
    ['aBC', undefined, 'B'],
    ['aBC', 2, 'C'],
    ['aBC', 0, 'B'],
    ['abcdE', 4, 'E'],
    ['abcdE', undefined, 'E'],
    ['AbC', 1, 'A'],
    ['AB', 7, 'A'],
  ];
  for (const [names, active, want] of cases) {
    const record = { sheets: [...names].map((n) => sheet(n.toUpperCase(), n !== n.toUpperCase())), problems: [] };
    if (active !== undefined) record.calc = { active };
    const { app, road } = fakeApp({ import_xlsx: record, read_recovery: null });
    assert.equal(await road.importExcel('/b/Tabs.xlsx'), true);
    const shown = app.doc.book.active();
    assert.equal(shown.name, want, names + ' ' + active);
    assert.ok(!(shown.keep && shown.keep.hidden));
    assert.equal(shown.cells.src(0, 0), want);
  }
});

test('the open road by name: each kind of file goes to its reader, and one no reader takes ends in a note', async () => {
  const cases = [
    // path, the host command that reads it
    ['/b/Plan.wbkq', 'open_document'],
    ['/b/Handle', 'open_document'],
    ['/b/Bin.xlsb', 'import_xlsx'],
    ['/b/Old.XLS', 'import_xlsx'],
    ['/b/Calc.ods', 'import_xlsx'],
    ['/b/list.csv', 'read_text'],
    ['/b/list.tsv', 'read_text'],
    ['/b/Report.pdf', 'import_xlsx'],
  ];
  const fail = (what) => () => { throw new Error(what + ' could not be read'); };
  const ownOpen = S.open;
  for (const [path, reader] of cases) {
    const { app, road } = fakeApp({ open_document: fail('open'), import_xlsx: fail('import'), read_text: fail('read'), read_recovery: null });
    // The own-format reader has its own bridge; here it goes to the fake host.
    S.open = (p) => app.invoke('open_document', { path: p });
    const before = app.doc.book;
    await road.openPath(path).catch((e) => app.note(e.message));
    assert.ok(app.calls.includes(reader), path + ' ' + app.calls);
    assert.equal(app.calls.filter((c) => ['open_document', 'import_xlsx', 'read_text'].includes(c)).length, 1, path);
    assert.equal(app.doc.book, before, path);
    assert.match(app.notes[app.notes.length - 1], /could not be read$/, path);
  }
  S.open = ownOpen;
  // The import's own sentence for a file it cannot read reaches the person as it stands.
  const why = '/b/Report.pdf could not be read as a workbook: Cannot detect file format';
  const { app } = fakeApp({ import_xlsx: () => { throw new Error(why); } });
  assert.equal(await app.hooks.importExcel('/b/Report.pdf'), false);
  assert.equal(app.notes[app.notes.length - 1], why);
});

test('an own-format read that found neither a manifest nor cells is refused with a sentence; a saved empty workbook opens', async () => {
  const ownOpen = S.open;
  const stored = (manifest, cells) => ({
    path: '/b/Plan.wbkq', manifest, names: [], activeId: 1, nextId: 2, manifestError: null,
    sheets: [{ id: 1, name: 'Sheet 1', cells: cells || new globalThis.SheetCells.Cells(), layout: { cols: {}, rows: {} }, keep: null }],
  });
  const withCell = new globalThis.SheetCells.Cells();
  withCell.set(0, 0, 'x');
  const cases = [
    // what the reader gave, whether it opens
    [stored(S.defaultManifest('Untitled', '')), false],
    [stored(S.defaultManifest('Untitled', ''), withCell), true],
    [stored(S.defaultManifest('Untitled', '2026-01-01T00:00:00Z')), true],
    [Object.assign(stored(S.defaultManifest('Untitled', '')), { manifestError: 'manifest.json is damaged: x' }), true],
  ];
  for (const [read, opens] of cases) {
    const { app, road } = fakeApp({ read_recovery: null });
    S.open = () => Promise.resolve(read);
    const before = app.doc.book;
    const got = await road.openPath('/b/Plan.wbkq').catch((e) => { app.note(e.message); return null; });
    assert.equal(!!got, opens, JSON.stringify(read.manifest));
    assert.equal(app.doc.book === before, !opens);
    if (!opens) {
      assert.equal(app.notes[app.notes.length - 1],
        'Plan.wbkq is not a QiroSheet workbook: it holds neither a manifest nor cells, so QiroSheet has not opened it and has changed nothing');
    }
  }
  S.open = ownOpen;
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

test('New: the format it is given, else the one chosen for it, and its note', async () => {
  const cases = [
    // chosen on the New page, given to New, working format after, note
    [null, undefined, 'wbkq', 'new workbook'],
    ['xlsx', undefined, 'xlsx', 'new Excel workbook'],
    ['xlsx', 'wbkq', 'wbkq', 'new workbook'],
    ['wbkq', 'xlsx', 'xlsx', 'new Excel workbook'],
    ['xls', 'csv', 'wbkq', 'new workbook'],
  ];
  for (const [chosen, given, format, said] of cases) {
    const { app, road } = fakeApp({ now_iso: 'now' });
    if (chosen) app.hooks.chooseFormat(chosen);
    app.startFormat(format === 'xlsx' ? 'wbkq' : 'xlsx');   // the workbook on screen is in the other one
    assert.equal(await app.hooks.newWorkbook(given), true);
    assert.equal(app.doc.format, format, JSON.stringify([chosen, given]));
    assert.deepEqual(app.notes, [said]);
    // Choosing the next New's format leaves the workbook on screen as it is.
    road.chooseFormat(format === 'xlsx' ? 'wbkq' : 'xlsx');
    assert.equal(app.doc.format, format);
  }
});

test('a formula calling functions only Excel has is not calculated in an Excel workbook, and an error in our own', async () => {
  const cases = [
    // working format, formula, shown as not calculated
    ['xlsx', '=STOCKHISTORY("MSFT",1)', true],
    ['xlsx', '=webservice("http://x")&SUM(1)', true],
    ['xlsx', '=WEBSERVICE("a")&TRANSLATE("b")', true],
    ['xlsx', '=NOSUCHFUNCTION(1)', false],
    ['xlsx', '=STOCKHISTORY("a")+NOSUCHFUNCTION(1)', false],
    ['xlsx', '="STOCKHISTORY(1)"&NOSUCHFUNCTION(1)', false],
    ['wbkq', '=STOCKHISTORY("MSFT",1)', false],
  ];
  for (const [format, formula, pending] of cases) {
    assert.equal(D.pendingFor(format, formula), pending, format + ' ' + formula);
    const { app } = fakeApp({ now_iso: 'now' });
    app.hooks.chooseFormat(format);
    await app.hooks.newWorkbook();
    const cells = app.doc.book.sheets[0].cells;
    cells.set(0, 0, formula);
    const v = cells.value(0, 0);
    assert.equal(v.type, 'error', formula);
    assert.equal(!!v.pending, pending, format + ' ' + formula + ' in the workbook');
  }
});

test('a launched table: named after its file without the extension, with no note about a path', async () => {
  const cases = [
    // path, sheet and title, note
    ['/d/notes.tsv', 'notes', 'notes is open as a new workbook; save it to keep it'],
    ['C:\\Data\\Q1.sales.csv', 'Q1.sales', 'Q1.sales is open as a new workbook; save it to keep it'],
  ];
  for (const [path, name, said] of cases) {
    const { app, road } = fakeApp({ read_text: 'a\tb\n1\t2\n' });
    assert.equal(await road.openTable(path), true);
    assert.deepEqual(app.notes, [said], path);
    assert.equal(app.doc.book.sheets[0].name, name);
    assert.equal(app.doc.manifest.title, name);
    assert.equal(app.doc.path, null);
    assert.equal(app.doc.dirty, true);
  }
});

// A page of the dialogs only: each shown dialog is answered at once by
// `answer` (a button id, or 'escape'), and the texts set are kept.
function dialogPage(answer) {
  const els = new Map();
  const make = (id) => ({
    id, textContent: '', open: false, on: new Map(),
    addEventListener(type, fn) { this.on.set(type, (this.on.get(type) || []).concat([fn])); },
    removeEventListener(type, fn) { this.on.set(type, (this.on.get(type) || []).filter((f) => f !== fn)); },
    fire(type) { for (const fn of this.on.get(type) || []) fn({ preventDefault() {} }); },
    showModal() {
      this.open = true;
      this.shown = (this.shown || 0) + 1;
      queueMicrotask(() => (answer === 'escape' ? this.fire('cancel') : get(answer).fire('click')));
    },
    close() { this.open = false; },
  });
  const get = (id) => { if (!els.has(id)) els.set(id, make(id)); return els.get(id); };
  return { getElementById: get, addEventListener() {}, get };
}

test('a workbook too large to open again without asking: Save anyway writes, Cancel and Escape leave the file', async (t) => {
  const real = S.save;
  t.after(() => { S.save = real; delete globalThis.document; });
  const size = { level: 'ask', text: 'The workbook would be 600 MB when unpacked.' };
  // The writer's contract: it asks, and resolves null without writing when told no.
  S.save = async (doc, path, now, columnName, formatValue, askBig) => {
    if (!(await askBig(size))) return null;
    return saveHost('save_document', { path, mime: S.MIME });
  };
  const cases = [
    // answer, saved, note
    ['bigsave-go', true, 'saved /b/Big.wbkq'],
    ['bigsave-cancel', false, 'not saved: Big.wbkq was left as it was'],
    ['escape', false, 'not saved: Big.wbkq was left as it was'],
  ];
  for (const [answer, saved, said] of cases) {
    const page = dialogPage(answer);
    globalThis.document = page;
    const written = [];
    const { app, road } = fakeApp({ now_iso: 'now', save_document: (a) => { written.push(a.path); return a.path; }, clear_recovery: null });
    saveHost = app.invoke;
    app.doc.path = '/b/Big.wbkq';
    app.doc.dirty = true;
    assert.equal(await road.saveFile(false), saved, answer);
    assert.equal(page.get('bigsave-dialog').shown, 1);
    assert.equal(page.get('bigsave-text').textContent, 'The workbook would be 600 MB when unpacked. Save it anyway?');
    assert.deepEqual(written, saved ? ['/b/Big.wbkq'] : []);
    assert.equal(app.doc.dirty, !saved);
    assert.equal(app.notes.pop(), said);
  }
});

test('Export CSV keeps the mark of the web of the file it copies', async () => {
  const cases = [
    // the document's path, the marks copied
    ['/dl/Budget.wbkq', [{ from: '/dl/Budget.wbkq', to: '/c/Sheet1.csv' }]],
    [null, []],
  ];
  for (const [own, marks] of cases) {
    const copied = [];
    const { app, road } = fakeApp({
      pick_save: (a) => { assert.deepEqual(a, { extensions: ['csv'], suggested: 'Sheet1.csv', label: 'CSV' }); return '/c/Sheet1.csv'; },
      write_text: null,
      copy_web_mark: (a) => { copied.push(a); return null; },
    });
    app.doc.path = own;
    assert.equal(await road.exportCsv(), true);
    assert.deepEqual(copied, marks);
    assert.equal(app.doc.path, own, 'an export leaves the path');
    assert.equal(app.notes.pop(), 'saved Sheet1 as /c/Sheet1.csv');
  }
});

test('the Import CSV preview: its head, the rows shown, the fields kept as text and the line under it', () => {
  const thirty = Array.from({ length: 30 }, (_, i) => i + ',x').join('\n') + '\n';
  const cases = [
    // path, text, head, line under the table
    ['/d/data.csv', thirty, 'data: 30 rows and 2 columns', 'separated by commas, first 12 rows shown'],
    ['/d/data.tab', 'a\tb\tc\n', 'data: 1 row and 3 columns', 'separated by tabs'],
    ['/d/data.TSV', 'a,b\tc\n', 'data: 1 row and 2 columns', 'separated by tabs'],
    ['/d/data.txt', 'a\tb,c\n', 'data: 1 row and 2 columns', 'separated by commas'],
    ['/d/.csv', 'a\n', '.csv: 1 row and 1 column', 'separated by commas'],
    ['/d/', '', 'Imported: 0 rows and 0 columns', 'separated by commas'],
    ['C:\\d\\Codes.v2.csv', '007,=SUM(A1),\'x,0.5,-01\n', 'Codes.v2: 1 row and 5 columns', 'separated by commas, 4 field(s) kept as text'],
  ];
  for (const [path, text, head, foot] of cases) {
    const view = D.csvPreview(path, text);
    assert.equal(view.head, head, path);
    assert.equal(view.foot, foot, path);
  }
  const view = D.csvPreview('/d/data.csv', thirty);
  assert.equal(view.shown.length, D.PREVIEW_ROWS);
  assert.equal(view.rows.length, 30, 'Import takes every row, not the shown ones');

  // A short row shows empty cells; the marks are on the fields toSource changes.
  const codes = D.csvPreview('/d/codes.csv', '\uFEFFid,code\n1,007\n2\n');
  assert.deepEqual(codes.shown.map((row) => row.map((c) => (c.asText ? '[' + c.text + ']' : c.text))),
    [['id', 'code'], ['1', '[007]'], ['2', '']]);
  assert.equal(codes.foot, 'separated by commas, 1 field(s) kept as text');
  // More rows than shown, and marked fields only counted among those shown.
  const late = D.csvPreview('/d/late.csv', 'a\n'.repeat(13) + '007\n');
  assert.equal(late.foot, 'separated by commas, first 12 rows shown');
});

test('Import CSV: the previewed table goes into a new last sheet, made active, recorded as one added sheet', async () => {
  const reads = [];
  const { app, road } = fakeApp({
    pick_file: (a) => { assert.deepEqual(a, { extensions: ['csv', 'tsv', 'txt'], label: 'Text and CSV' }); return '/d/Sheet1.csv'; },
    read_text: (a) => { reads.push(a.path); return 'name,code\n"Ann, B",007\n"two\nlines",=1+1\n'; },
  });
  assert.equal(await road.importCsv(), true);
  assert.deepEqual(road.pendingImport.rows[1], ['Ann, B', '007']);
  const before = app.doc.revision;
  const entry = road.importPending();
  const book = app.doc.book;
  assert.equal(book.sheets.length, 2);
  assert.equal(book.sheets[1], entry, 'added last');
  assert.equal(entry.name, 'Sheet1 (2)', 'named after the file, made unique');
  assert.equal(book.active(), entry);
  const src = (c, r) => entry.cells.src(c, r);
  assert.deepEqual([src(0, 1), src(1, 1), src(0, 2), src(1, 2)], ['Ann, B', "'007", 'two\nlines', "'=1+1"]);
  assert.deepEqual(app.added, [entry], 'only the adding of the sheet is recorded');
  assert.equal(app.doc.dirty, true);
  assert.ok(app.doc.revision > before);
  assert.deepEqual(reads, ['/d/Sheet1.csv'], 'the file is read once, for the preview');
  assert.equal(road.pendingImport, null);
  assert.equal(road.importPending(), null, 'nothing pending, nothing written');

  // Cancel forgets the pending table; a name a sheet cannot carry gives the usual new name.
  const again = fakeApp({ pick_file: '/d/a[1].csv', read_text: 'x\n' });
  await again.road.importCsv();
  again.road.hidePreview();
  assert.equal(again.road.importPending(), null);
  await again.road.importCsv();
  assert.match(again.road.importPending().name, /^Sheet\d+$/);

  // A refused read is a note and nothing is pending.
  const refused = fakeApp({ pick_file: '/d/big.csv', read_text: () => { throw new Error('/d/big.csv is not UTF-8 text'); } });
  assert.equal(await refused.road.importCsv(), false);
  assert.deepEqual(refused.app.notes, ['/d/big.csv is not UTF-8 text']);
  assert.equal(refused.road.pendingImport, null);
});

test('a Recent row: chosen first, then opened by its extension; a refusal is a note', async () => {
  const { app, road } = fakeApp({ choose_recent: null, import_xlsx: xlsxRecord, read_recovery: null });
  assert.equal(await road.openRecent('/b/Report.XLSX'), true);
  assert.deepEqual(app.calls.slice(0, 2), ['choose_recent', 'import_xlsx']);
  assert.equal(app.doc.path, '/b/Report.XLSX');

  const refused = fakeApp({ choose_recent: () => { throw new Error('/b/Gone.wbkq was not chosen in a file dialog, so it cannot be read or written'); } });
  assert.equal(await refused.road.openRecent('/b/Gone.wbkq'), false);
  assert.deepEqual(refused.app.notes, ['/b/Gone.wbkq was not chosen in a file dialog, so it cannot be read or written']);
  assert.deepEqual(refused.app.calls, ['choose_recent']);

  // Without a host the list stays empty and no note is shown.
  const none = fakeApp({});
  await none.road.drawRecent();
  assert.deepEqual(none.app.notes, []);
});

// A format registry that knows no losses of the model and answers its
// notice from `answers`, recording each request.
function fakeRegistry(answers) {
  const asked = [];
  globalThis.QiroFormats = {
    formatInfo: () => null,
    confirmLoss: (req) => { asked.push(req); return Promise.resolve(answers.shift() || 'go'); },
  };
  return asked;
}

function excelApp(host) {
  const made = fakeApp(Object.assign({ clear_recovery: null, copy_web_mark: null }, host));
  made.app.startFormat('xlsx');
  made.app.doc.path = '/b/Budget.xlsx';
  made.app.doc.manifest.title = 'Budget';
  return made;
}

test('an Excel workbook: Save writes to its own path, Save as picks the format by the extension', async (t) => {
  t.after(() => { delete globalThis.QiroFormats; });
  fakeRegistry([]);
  const exports = [];
  const { app, road } = excelApp({
    export_xlsx: (a) => { exports.push(a); return null; }, pick_save: '/b/Other.wbkq', now_iso: 'now', save_document: (a) => a.path,
  });
  saveHost = app.invoke;
  app.doc.dirty = true;
  assert.equal(await road.saveFile(false), true);
  assert.equal(app.calls.includes('pick_save'), false);
  assert.equal(exports.length, 1);
  assert.equal(exports[0].path, '/b/Budget.xlsx');
  assert.equal(exports[0].remember, true);
  assert.equal(exports[0].book.sheets[0].name, 'Sheet1');
  assert.equal(app.notes.pop(), 'saved /b/Budget.xlsx');
  assert.equal(app.doc.lostAccepted, true);

  // Save as a .wbkq: the own format, and the working format follows.
  app.doc.dirty = true;
  assert.equal(await road.saveFile(true), true);
  assert.equal(exports.length, 1);
  assert.equal(app.doc.format, 'wbkq');
  assert.equal(app.doc.path, '/b/Other.wbkq');
});

test('Save as proposes the file\'s own name in its folder, a new workbook its title', async (t) => {
  t.after(() => { delete globalThis.QiroFormats; });
  fakeRegistry([]);
  // [format, path, title, what the dialog is asked]
  const cases = [
    ['wbkq', null, 'Untitled', { extensions: ['wbkq', 'xlsx'], suggested: 'Untitled.wbkq', label: 'Workbooks' }],
    ['xlsx', null, 'Plan', { extensions: ['xlsx', 'wbkq'], suggested: 'Plan.xlsx', label: 'Workbooks' }],
    ['xlsx', '/b/Budget.xlsx', 'Budget', { extensions: ['xlsx', 'wbkq'], suggested: 'Budget.xlsx', label: 'Workbooks', folder: '/b' }],
    // Saved under a name of its own: that name, not the title.
    ['xlsx', '/home/ann/edit1.xlsx', 'Untitled', { extensions: ['xlsx', 'wbkq'], suggested: 'edit1.xlsx', label: 'Workbooks', folder: '/home/ann' }],
    ['wbkq', '/d/q/Plan.v2.wbkq', 'Quarter', { extensions: ['wbkq', 'xlsx'], suggested: 'Plan.v2.wbkq', label: 'Workbooks', folder: '/d/q' }],
    ['wbkq', '/Root.wbkq', 'Root', { extensions: ['wbkq', 'xlsx'], suggested: 'Root.wbkq', label: 'Workbooks', folder: '/' }],
  ];
  for (const [format, path, title, want] of cases) {
    let asked = null;
    const { app, road } = fakeApp({ pick_save: (a) => { asked = a; return null; } });
    app.startFormat(format);
    app.doc.path = path;
    app.doc.manifest.title = title;
    assert.equal(await road.saveFile(true), false);
    assert.deepEqual(asked, want, path || title);
  }
});

test('what the opened Excel file lost is asked about only when that file is replaced', async (t) => {
  t.after(() => { delete globalThis.QiroFormats; });
  // [path chosen, asked]
  const cases = [['/b/Budget.xlsx', true], ['/b/Budget copy.xlsx', false], ['/c/New.xlsx', false]];
  for (const [chosen, replaces] of cases) {
    const asked = fakeRegistry(['go']);
    const exports = [];
    const { app, road } = excelApp({ pick_save: chosen, export_xlsx: (a) => { exports.push(a); return null; } });
    app.doc.lost = [{ id: 'pivot-tables', count: 1 }];
    app.doc.dirty = true;
    assert.equal(await road.saveFile(true), true, chosen);
    assert.equal(asked.length, replaces ? 1 : 0, chosen);
    if (replaces) assert.equal(asked[0].intent, 'save');
    assert.deepEqual(exports.map((x) => x.path), [chosen]);
  }
});

test('the save\'s note names the formulas Excel cannot read as written', async (t) => {
  t.after(() => { delete globalThis.QiroFormats; });
  fakeRegistry([]);
  const { app, road } = excelApp({ export_xlsx: null });
  app.doc.book.sheets[0].cells.set(1, 2, '=LET(x,1,x+T[a])');
  app.doc.dirty = true;
  assert.equal(await road.saveFile(false), true);
  assert.equal(app.notes.pop(), 'saved /b/Budget.xlsx. Excel cannot read the formula in Sheet1!B3 as written: the QiroSheet format keeps it');
  app.doc.book.sheets[0].cells.set(1, 2, '=LET(x,1,x)');
  app.doc.dirty = true;
  assert.equal(await road.saveFile(false), true);
  assert.equal(app.notes.pop(), 'saved /b/Budget.xlsx');
});

test('the macro question comes before an .xlsx save, and Cancel writes nothing', async (t) => {
  t.after(() => { delete globalThis.QiroFormats; });
  const cases = [
    // answer, written
    ['cancel', false],
    ['go', true],
  ];
  for (const [answer, written] of cases) {
    const asked = fakeRegistry([answer]);
    const exports = [];
    const { app, road } = excelApp({ export_xlsx: (a) => { exports.push(a); return null; } });
    // A kept record as the import hands it over, with a macro project.
    app.doc.calc = { opaque: { macro_enabled: true, parts: [], items: [{ kind: 'macro', path: 'xl/vbaProject.bin' }] } };
    app.doc.dirty = true;
    assert.equal(await road.saveFile(false), written, answer);
    assert.equal(asked.length, 1);
    assert.equal(asked[0].intent, 'save');
    assert.equal(asked[0].fileLabel, 'Excel file');
    assert.equal(asked[0].offerCopy, true);
    assert.deepEqual(asked[0].losses.map((l) => l.id), ['macros']);
    assert.deepEqual(asked[0].sentences, ['The macro project is written only to a macro-enabled .xlsm file.']);
    assert.equal(exports.length, written ? 1 : 0);
    assert.equal(app.doc.dirty, !written);
  }
  // To an .xlsm nothing is asked.
  const asked = fakeRegistry([]);
  const { app, road } = excelApp({ export_xlsx: null });
  app.doc.path = '/b/Budget.xlsm';
  app.doc.calc = { opaque: { items: [{ kind: 'macro' }] } };
  assert.equal(await road.saveFile(false), true);
  assert.equal(asked.length, 0);
});

test('saves run one after the other; an edit during an Excel save keeps the document dirty', async (t) => {
  t.after(() => { delete globalThis.QiroFormats; });
  fakeRegistry([]);
  const releases = [];
  let running = 0, most = 0;
  const { app, road } = excelApp({
    export_xlsx: () => { running++; most = Math.max(most, running); return new Promise((r) => releases.push(() => { running--; r(null); })); },
  });
  app.doc.dirty = true;
  const one = road.saveFile(false);
  const two = road.saveFile(false);
  await new Promise((r) => setImmediate(r));
  assert.equal(releases.length, 1, 'the second waits for the first');
  app.doc.dirty = true;                 // typed while the first writes
  releases.shift()();
  assert.equal(await one, false);
  assert.equal(app.notes.pop(), "saved /b/Budget.xlsx, but not what you changed while it was saving. Save again to include it");
  assert.equal(app.doc.dirty, true);
  await new Promise((r) => setImmediate(r));
  releases.shift()();
  assert.equal(await two, true);
  assert.equal(most, 1);
  assert.equal(app.doc.dirty, false);
  assert.equal(road.saveTail, null);
});

test('Export Excel writes a copy without a recent entry; a failure keeps the document as it was', async (t) => {
  t.after(() => { delete globalThis.QiroFormats; });
  fakeRegistry([]);
  const exports = [];
  const { app, road } = excelApp({ pick_save: '/c/Copy.xlsx', export_xlsx: (a) => { exports.push(a); return null; } });
  app.doc.dirty = true;
  assert.equal(await road.exportExcel(), true);
  assert.equal(exports[0].path, '/c/Copy.xlsx');
  assert.equal(exports[0].remember, undefined);
  assert.equal(app.doc.path, '/b/Budget.xlsx');
  assert.equal(app.doc.dirty, true);
  assert.equal(app.notes.pop(), 'saved /c/Copy.xlsx');
  assert.ok(app.calls.includes('copy_web_mark'), 'the copy keeps the mark of the web');

  const failing = excelApp({ pick_save: '/ro/Copy.xlsx', export_xlsx: () => { throw new Error('/ro/Copy.xlsx could not be written: permission denied'); } });
  failing.app.doc.dirty = true;
  assert.equal(await failing.road.exportExcel(), false);
  assert.equal(failing.app.notes.pop(), 'could not export: /ro/Copy.xlsx could not be written: permission denied');
  assert.equal(failing.app.doc.path, '/b/Budget.xlsx');
  assert.equal(failing.app.doc.dirty, true);
});

test('what the Excel export left out of the kept parts joins the saved note', async (t) => {
  t.after(() => { delete globalThis.QiroFormats; });
  fakeRegistry([]);
  const cases = [
    // answer of export_xlsx, note
    [null, 'saved /b/Budget.xlsx'],
    [[], 'saved /b/Budget.xlsx'],
    [['pivot tables with an outside data source (2)', 'sparklines on a sheet that is no longer there'],
      'saved /b/Budget.xlsx. Left out of the file: pivot tables with an outside data source (2); sparklines on a sheet that is no longer there'],
  ];
  for (const [answer, saved] of cases) {
    const { app, road } = excelApp({ export_xlsx: answer, pick_save: '/c/Copy.xlsx' });
    app.doc.dirty = true;
    assert.equal(await road.saveFile(false), true);
    assert.equal(app.notes.pop(), saved);
    assert.equal(await road.exportExcel(), true);
    assert.equal(app.notes.pop(), saved.replace('/b/Budget.xlsx', '/c/Copy.xlsx'));
  }
});

test('the pinned note after an Excel save', () => {
  const { app, road } = excelApp({});
  const X = globalThis.SheetXlsxExport;
  const real = { pinnedCounts: X.pinnedCounts, chartLooksLost: X.chartLooksLost };
  const cases = [
    [{ excel: 0, stale: 0, pending: 0 }, 0, 0, ''],
    [{ excel: 1, stale: 0, pending: 1 }, 0, 0, '1 formula keeps the value Excel saved; 1 has no value yet, so Excel calculates it on opening'],
    [{ excel: 2, stale: 1, pending: 3 }, 2, 1, "2 charts that came from Excel were saved with QiroSheet's look, so Excel formatting such as data labels is not in them; " +
      '1 pivot table was not moved when rows or columns were inserted or deleted inside it, so refresh it in Excel; ' +
      '3 formulas keep the value Excel saved (1 read cells edited since); 3 have no value yet, so Excel calculates them on opening'],
  ];
  try {
    for (const [counts, charts, pivots, want] of cases) {
      X.pinnedCounts = () => counts;
      X.chartLooksLost = () => charts;
      app.doc.stalePivots = pivots;
      assert.equal(road.pinnedNote(), want);
    }
  } finally {
    Object.assign(X, real);
  }
});

test('a finished save drops or moves the recovery copies', async () => {
  const cases = [
    // previous path, new path, current, what the copies see in order
    [null, '/b/Book.wbkq', true, ['clear /b/Book.wbkq', 'clear ']],
    ['/b/Old.wbkq', '/b/Book.wbkq', true, ['clear /b/Book.wbkq', 'clear /b/Old.wbkq', 'clear ']],
    [null, '/b/Book.wbkq', false, ['write /b/Book.wbkq', 'clear ']],
    ['/b/Book.wbkq', '/b/Book.wbkq', false, ['write /b/Book.wbkq']],
  ];
  for (const [previous, path, current, want] of cases) {
    const seen = [];
    const { app, road } = fakeApp({ clear_recovery: (a) => { seen.push('clear ' + a.id); return null; } });
    app.writeRecovery = () => { seen.push('write ' + app.doc.path); return Promise.resolve(true); };
    app.doc.path = previous;
    app.doc.dirty = true;
    const at = { generation: road.generation, revision: current ? app.doc.revision : -1 };
    assert.equal(road.finishSave(path, 'wbkq', 'wbkq', at, null), current);
    for (let i = 0; i < 5; i++) await new Promise((r) => setImmediate(r));
    assert.deepEqual(seen, want, JSON.stringify([previous, path, current]));
    assert.equal(app.doc.dirty, !current);
  }

  // Edits made while the moved copy was written still get their copy after the old one is dropped.
  let pending = false;
  let scheduled = 0;
  const { app, road } = fakeApp({ clear_recovery: null });
  Object.assign(app, {
    writeRecovery: () => { pending = true; return Promise.resolve(true); },
    cancelRecovery: () => { pending = false; },
    recoveryPending: () => pending,
    scheduleRecovery: () => { scheduled += 1; pending = true; },
  });
  app.doc.dirty = true;
  road.finishSave('/b/New.wbkq', 'wbkq', 'wbkq', { generation: road.generation, revision: -1 }, null);
  for (let i = 0; i < 5; i++) await new Promise((r) => setImmediate(r));
  assert.deepEqual([scheduled, pending], [1, true]);
});
