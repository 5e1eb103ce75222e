'use strict';
// The recovery copy: a workbook taken as a copy comes back whole through the
// host's record shape; a copy this version cannot read is refused.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'eval-restructure', 'functions', 'cells', 'looks', 'workbook', 'keepjson',
  'sheet-images', 'sheetio', 'recovery');
const R = globalThis.SheetRecovery;
const IO = globalThis.SheetIO;
const W = globalThis.SheetWorkbook;
const V = globalThis.SheetValues;
const Images = globalThis.SheetImages;
const { Cells } = globalThis.SheetCells;

const quiet = () => { const w = console.warn; console.warn = () => {}; try { return new Cells(); } finally { console.warn = w; } };
const PNG = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10, 1, 2, 3]).toString('base64');
const GIF = Buffer.from('GIF89a-xyz').toString('base64');

const OPAQUE = {
  macro_enabled: true,
  parts: [
    { path: 'xl/vbaProject.bin', ct: 'application/vnd.ms-office.vbaProject', data: 'AAEC' },
    { path: 'xl/richData/rdrichvalue.json', ct: '', data: 'e30=' },
  ],
  items: [
    { kind: 'shape', sheet: 'Data', part: 'xl/drawings/drawing1.xml', xml: '<xdr:sp/>' },
    { kind: 'macro', part: 'xl/vbaProject.bin' },
  ],
};

// Two sheets with values, formulas, looks, names, a merge, pins, kept
// settings, a chart and the same picture on both.
function fixture(path) {
  Images.clear();
  const pic = Images.put('image/png', PNG);
  const wb = W.blank();
  const data = wb.active();
  wb.rename(data.id, 'Data');
  const c = data.cells;
  [['Item', '12', '=B1*2', 'TRUE'], ['line\nbreak', '=SUM(B1:C1)', '=SUM(Total)+1', '=Local']]
    .forEach((row, r) => row.forEach((src, col) => c.set(col, r, src)));
  c.setStyle(0, 0, { b: true, fill: '#ffeeaa' });
  c.setStyle(5, 5, { i: true });
  c.pin(6, 0, '=XLFN()', V.num(4.5));
  data.layout = { cols: { 0: 140 }, rows: { 1: 40 }, frozen: { rows: 1, cols: 0 } };
  data.keep = { merges: [[0, 4, 1, 4]], page: null, tabColor: 'FF00AA', settings: { 'sheetView@zoomScale': '120' } };
  data.objects = [
    { id: 'c1', kind: 'chart', type: 'bar', anchor: { from: [3, 1, 0, 0], to: [8, 12, 0, 0] }, series: [{ values: 'Data!B1:B2' }] },
    { id: 'p1', kind: 'picture', image: pic, anchor: { from: [1, 6, 0, 0], to: [3, 9, 0, 0] } },
  ];
  const second = wb.add('Sheet2');
  second.cells.set(0, 0, '5');
  second.layout = { cols: {}, rows: {} };
  second.keep = null;
  second.objects = [{ id: 'p2', kind: 'picture', image: pic, anchor: { from: [0, 2, 0, 0], to: [1, 3, 0, 0] } }];
  const gone = wb.add('Gone');
  wb.engine.defineName(null, 'Total', { c1: 1, r1: 0, c2: 2, r2: 0 });
  wb.engine.defineName(data.id, 'Local', { c1: 1, r1: 1 });
  wb.remove(gone.id);
  wb.activate(second.id);
  wb.recalcAll();
  return {
    path: path === undefined ? null : path,
    manifest: Object.assign(IO.defaultManifest('Budget', '2026-01-01T00:00:00Z'), { tags: ['q1'] }),
    book: wb,
    format: 'xlsx',
    lost: [{ what: 'pivot tables', kept: false }],
    lostAccepted: true,
    uncalculated: ['WEBSERVICE'],
    calc: { mode: 'manual', iterate: true, xnames: [], opaque: JSON.parse(JSON.stringify(OPAQUE)) },
    defaults: { font_name: 'Calibri', font_size: 11 },
    extras: { parts: { 'notes/readme.txt': 'newer\n' }, assets: {}, manifestParts: [] },
    newerFormat: false,
    keptRev: 3,
  };
}

// What the host hands back for a copy written with this snapshot.
function written(snap, withKept) {
  const furniture = Object.assign({}, snap.furniture);
  if (withKept !== false) furniture.kept = snap.kept();
  return JSON.parse(JSON.stringify({ id: '', manifest: snap.manifest, html: snap.html, furniture, at: '2026-03-04T05:06:07Z' }));
}

function model(wb) {
  const names = (scope) => [...wb.engine.namesOn(scope).values()].map((n) => [n.name, n.c1, n.r1, n.c2, n.r2]).sort();
  return {
    active: wb.activeId,
    nextId: wb.nextId,
    names: names(null),
    sheets: wb.sheets.map((s) => ({
      id: s.id,
      name: s.name,
      cells: s.cells.entries().map((e) => [e.c, e.r, e.src, V.format(s.cells.value(e.c, e.r))]),
      styles: s.cells.styleEntries().map((e) => [e.c, e.r, e.style]),
      names: names(s.id),
      pins: s.cells.pinsToJson(),
      layout: s.layout,
      keep: s.keep,
      objects: s.objects,
    })),
  };
}

test('a copy restores the sheets, cells, looks, names, pins, kept settings, objects, pictures and the document', async () => {
  const doc = fixture('/books/Budget.xlsm');
  const before = model(doc.book);
  const snap = await R.snapshot(doc, 'Budget');
  assert.equal(snap.manifest.workingFormat, 'xlsx');
  assert.equal(snap.manifest.active, doc.book.activeId);
  assert.equal(doc.manifest.workingFormat, undefined, 'the document\'s own manifest is not touched');
  const extras = JSON.parse(snap.furniture.extras);
  assert.deepEqual(Object.keys(extras), ['v', 'sheets', 'images', 'lost', 'lostAccepted', 'uncalculated', 'calc', 'defaults', 'newerFormat', 'implicitTitle']);
  assert.equal(Object.keys(extras.images).length, 1, 'a picture on two sheets is carried once');
  assert.equal(extras.calc.opaque, undefined, 'the kept parts travel only in the kept text');

  const record = written(snap);
  Images.clear();
  const opened = R.restore(record, quiet);
  assert.ok(opened);
  assert.equal(Images.size(), 1, 'the picture is back in the store');
  assert.ok(Images.url(before.sheets[0].objects[1].image), 'under the key its objects name');
  const wb = W.load(opened, { textNames: opened.calc.xnames });
  assert.deepEqual(model(wb), before);
  assert.equal(opened.path, null);
  assert.equal(opened.format, 'xlsx');
  assert.equal(opened.manifest.workingFormat, undefined);
  assert.deepEqual(opened.manifest.tags, ['q1']);
  assert.equal(opened.manifest.title, 'Budget');
  assert.deepEqual(opened.lost, doc.lost);
  assert.deepEqual(opened.uncalculated, ['WEBSERVICE']);
  assert.equal(opened.lostAccepted, true);
  assert.equal(opened.newerFormat, false);
  assert.deepEqual(opened.defaults, doc.defaults);
  assert.deepEqual(opened.calc, Object.assign({}, doc.calc));
  assert.deepEqual(opened.extras, doc.extras);
  assert.equal(opened.macroLeftOut, false, 'a macro-enabled file keeps its macro project');
  assert.equal(opened.implicitTitle, 'Budget');
});

test('the macro project stays in a copy only for a macro-enabled file', async () => {
  for (const [path, kept] of [['/books/Budget.xlsx', false], ['/books/BUDGET.XLSM', true], [null, false]]) {
    const doc = fixture(path);
    const text = (await R.snapshot(doc, '')).kept();
    const k = JSON.parse(text);
    assert.equal(k.v, 1);
    assert.equal(k.macroLeftOut, !kept, String(path));
    assert.equal(k.opaque.parts.some((p) => p.path === 'xl/vbaProject.bin'), kept, String(path));
    assert.equal(k.opaque.items.some((i) => i.kind === 'macro'), kept, String(path));
    assert.equal(k.opaque.parts.length, kept ? 2 : 1, 'the other parts stay');
    const opened = R.restore(written(await R.snapshot(doc, '')), quiet);
    assert.equal(opened.macroLeftOut, !kept);
    assert.equal(opened.calc.opaque.macro_enabled, kept, 'a copy without its macro project does not claim one');
  }
});

test('the kept signature moves with what the kept text holds', async () => {
  const sig = async (change) => { const doc = fixture('/b/x.xlsx'); change(doc); return (await R.snapshot(doc, '')).keptSig; };
  const base = await sig(() => {});
  assert.equal(base, '3|-|2/2|1');
  const cases = [
    ['another kept revision', (d) => { d.keptRev = 4; }],
    ['a macro-enabled path', (d) => { d.path = '/b/x.XLSM'; }],
    ['a part fewer', (d) => { d.calc.opaque.parts.pop(); }],
    ['no newer-version parts', (d) => { d.extras = null; }],
  ];
  for (const [what, change] of cases) assert.notEqual(await sig(change), base, what);
  const none = fixture(null);
  none.calc = { mode: 'auto' };
  none.extras = null;
  const snap = await R.snapshot(none, '');
  assert.equal(snap.keptSig, '');
  assert.equal(snap.kept(), '', 'nothing kept: the empty text removes a kept file left from before');
});

test('what restore refuses, and what it leaves out', async () => {
  const good = async () => written(await R.snapshot(fixture(), ''));
  const deep = '['.repeat(200000) + ']'.repeat(200000);
  const refused = [
    ['no record', () => null],
    ['html not a text', () => Object.assign(good(), { html: 5 })],
    ['no manifest', () => Object.assign(good(), { manifest: null })],
    ['extras not JSON', (r) => { r.furniture.extras = '{"v":1,'; return r; }],
    ['extras of another version', (r) => { r.furniture.extras = JSON.stringify(Object.assign(JSON.parse(r.furniture.extras), { v: 2 })); return r; }],
    ['html not JSON', (r) => { r.html = '{"sheets": ['; return r; }],
    ['html nested past the parser', (r) => { r.html = deep; return r; }],
    ['a sheet list that is not a list', (r) => { r.html = '{"sheets": 3}'; return r; }],
  ];
  for (const [what, make] of refused) assert.equal(R.restore(make(await good()), quiet), null, what);

  // A kept text that cannot be read: the workbook without its kept parts.
  for (const kept of ['not json', JSON.stringify({ v: 2, opaque: OPAQUE, unknownParts: { parts: {} } })]) {
    const r = await good();
    r.furniture.kept = kept;
    const opened = R.restore(r, quiet);
    assert.ok(opened);
    assert.equal(opened.calc.opaque, undefined);
    assert.equal(opened.extras, null);
    assert.equal(opened.calc.mode, 'manual');
  }

  // No furniture at all.
  const bare = await good();
  delete bare.furniture;
  const opened = R.restore(bare, quiet);
  assert.deepEqual([opened.lost, opened.calc, opened.extras, opened.macroLeftOut], [[], null, null, false]);
  assert.equal(opened.sheets.length, 2);

  // Pieces left out: a sheet entry naming no sheet, broken pictures, malformed pins.
  const r = await good();
  Images.clear();
  const extras = JSON.parse(r.furniture.extras);
  const first = Object.keys(extras.sheets)[0];
  extras.sheets['99'] = { keep: { tabColor: '000000' }, objects: [{ kind: 'chart' }] };
  extras.sheets[first].pins = { text: 'x', place: [null, { at: 'nowhere', src: 3 }] };
  extras.sheets[first].objects = 'not a list';
  extras.images = { a: { mime: 'image/png' }, b: { data: PNG }, c: { mime: 'image/gif', data: GIF }, d: null };
  r.furniture.extras = JSON.stringify(extras);
  const back = R.restore(r, quiet);
  assert.deepEqual(back.sheets.map((s) => s.id), [1, 2]);
  assert.deepEqual(back.sheets[0].objects, []);
  assert.equal(back.sheets[0].cells.pinsToJson(), null);
  assert.equal(Images.size(), 1, 'only the picture with a type and bytes is put back');
});

test('the active sheet and the next sheet id of a copy', async () => {
  const cases = [
    // manifest active, nextSheetId -> activeId, nextId
    [2, 3, 2, 3],
    ['2', '9', 2, 9],
    [7, 3, 1, 3],
    [null, 'x', 1, 3],
  ];
  for (const [active, next, wantActive, wantNext] of cases) {
    const r = written(await R.snapshot(fixture(), ''));
    r.manifest.active = active;
    r.manifest.nextSheetId = next;
    const opened = R.restore(r, quiet);
    assert.deepEqual([opened.activeId, opened.nextId], [wantActive, wantNext], JSON.stringify([active, next]));
  }
  const r = written(await R.snapshot(fixture(), ''));
  r.html = r.html.replace('"id": 2', '"id": 7');
  r.manifest.nextSheetId = 3;
  assert.equal(R.restore(r, quiet).nextId, 8, 'past the highest sheet id');
  const empty = written(await R.snapshot(fixture(), ''));
  empty.html = '{"version": 1, "sheets": []}';
  assert.deepEqual([R.restore(empty, quiet).activeId, R.restore(empty, quiet).nextId], [null, 4]);
});

test('a snapshot of a document that cannot be read fails and builds nothing', async () => {
  await assert.rejects(R.snapshot({ manifest: {}, book: null }, ''));
});

test('the sentence of the offer', () => {
  const at = '2026-03-04T05:06:07Z';
  const when = ' from ' + new Date(at).toLocaleString();
  const tail = ' that was never saved. Recover it, or discard it and open the file as it is on disk.';
  const cases = [
    [{ title: 'Budget' }, at, 'Budget' + when],
    [{ title: 'Untitled' }, at, 'a workbook' + when],
    [{ title: '  ' }, at, 'a workbook' + when],
    [{}, 'yesterday', 'a workbook'],
    [{ title: '<b>Q1</b>' }, undefined, '<b>Q1</b>'],
  ];
  for (const [manifest, time, middle] of cases) {
    assert.equal(R.offerText({ manifest, at: time }), 'QiroSheet has a copy of ' + middle + tail);
  }
});

const DUMP = path.join(__dirname, '..', '..', 'build', 'xlsx_dump');
const MACRO_BOOK = path.join(__dirname, '..', '..', '..', 'shared', 'corpus', 'poi', 'SimpleMacro.xlsm');

test('the kept parts of an Excel file with a macro project come back from a copy',
  { skip: !(fs.existsSync(DUMP) && fs.existsSync(MACRO_BOOK)) && 'build/xlsx_dump or the corpus is missing' }, async () => {
    const reply = JSON.parse(execFileSync(DUMP, [MACRO_BOOK], { maxBuffer: 1 << 28 }).toString('utf8'));
    const opaque = reply.calc.opaque;
    assert.ok(opaque.items.some((i) => i.kind === 'macro') && opaque.parts.some((p) => p.path === 'xl/vbaProject.bin'));
    for (const [file, macros] of [['/books/SimpleMacro.xlsm', true], ['/books/SimpleMacro.xlsx', false]]) {
      const doc = fixture(file);
      doc.calc = { mode: 'auto', opaque };
      const opened = R.restore(written(await R.snapshot(doc, '')), quiet);
      assert.equal(opened.macroLeftOut, !macros, file);
      if (macros) { assert.deepEqual(opened.calc.opaque, opaque); continue; }
      assert.deepEqual(opened.calc.opaque.parts, opaque.parts.filter((p) => p.path !== 'xl/vbaProject.bin'));
      assert.deepEqual(opened.calc.opaque.items, opaque.items.filter((i) => i.kind !== 'macro'));
    }
  });

// ---- The cells text in steps, and the text of unwritten blocks kept ----

// A sheet with cells in three blocks of rows, styles, a spilled formula and
// a formula naming the other sheet.
function steppedBook() {
  const wb = W.blank();
  const s = wb.active();
  wb.rename(s.id, 'Data');
  const c = s.cells;
  const n = 3 * 4096 + 10;
  const cols = new Int32Array(n), rows = new Int32Array(n), texts = new Array(n);
  for (let i = 0; i < n; i++) { cols[i] = i % 3; rows[i] = i * 3; texts[i] = i % 2 ? String(i / 4) : 'row "' + i + '"'; }
  c.setCells(cols, rows, texts);
  c.set(5, 0, '=SEQUENCE(3)');
  c.set(6, 20000, '=Other!A1*2');
  c.setStyle(1, 9000, { b: true });
  c.setStyle(0, 0, { fill: '#ffeeaa' });
  wb.add('Other').cells.set(0, 0, '4');
  wb.recalcAll();
  return wb;
}

const stepped = (wb, reuse) => {
  const steps = IO.cellsToJsonPieces(wb.sheets, null, reuse);
  let r, yields = 0;
  while (!(r = steps.next()).done) yields++;
  return { text: r.value.join(''), yields };
};

test('the cells text made in steps is the save\'s text, and stays so after each kind of write', () => {
  const warn = console.warn;
  console.warn = () => {};
  try {
    const writes = [
      ['a typed cell', (wb) => wb.sheets[0].cells.set(1, 3, 'new')],
      ['a cell emptied', (wb) => wb.sheets[0].cells.set(0, 0, '')],
      ['many cells in a far block', (wb) => wb.sheets[0].cells.setBlock(0, 30000, 2, ['a', 'b', 'c', 'd'])],
      ['a style', (wb) => wb.sheets[0].cells.setStyle(2, 13000, { i: true })],
      ['a style taken off', (wb) => wb.sheets[0].cells.setStyle(1, 9000, null)],
      ['a rename rewriting formulas', (wb) => wb.rename(wb.sheets[1].id, 'Renamed')],
      ['the sheet cleared', (wb) => wb.sheets[1].cells.clear()],
      ['a spill grown', (wb) => { wb.sheets[0].cells.set(5, 0, '=SEQUENCE(5)'); wb.recalcAll(); }],
      ['rows inserted at the top', (wb) => wb.engine.restructure(wb.sheets[0].id, 'row', 0, 2)],
      ['rows deleted in a far block', (wb) => wb.engine.restructure(wb.sheets[0].id, 'row', 30000, -5)],
    ];
    for (const [what, write] of writes) {
      const wb = steppedBook();
      const reuse = new WeakMap();
      const first = stepped(wb, reuse);
      assert.equal(first.text, IO.cellsToJson(wb.sheets, null), 'the first text');
      assert.ok(first.yields > 20, 'made in many steps');
      assert.equal(stepped(wb, reuse).yields < 10, true, 'nothing written: the texts are kept');
      write(wb);
      assert.equal(stepped(wb, reuse).text, IO.cellsToJson(wb.sheets, null), what);
    }
    // Given up most of the way: the blocks made so far serve the next text.
    const wb = steppedBook();
    const full = stepped(wb, new WeakMap()).yields;
    const reuse = new WeakMap();
    const steps = IO.cellsToJsonPieces(wb.sheets, null, reuse);
    for (let i = 0; i < full * 0.8; i++) steps.next();
    steps.return();
    const again = stepped(wb, reuse);
    assert.equal(again.text, IO.cellsToJson(wb.sheets, null));
    assert.ok(again.yields < full * 0.6, again.yields + ' steps after ' + full);
  } finally {
    console.warn = warn;
  }
});

test('a snapshot gives the thread back while it works, and one overtaken by a change is dropped', async () => {
  const warn = console.warn;
  console.warn = () => {};
  const wb = steppedBook();
  const n = 60000;
  const cols = new Int32Array(n), rows = new Int32Array(n), texts = new Array(n);
  for (let i = 0; i < n; i++) { cols[i] = 8 + (i % 4); rows[i] = Math.floor(i / 4); texts[i] = 'text ' + i; }
  wb.sheets[0].cells.setCells(cols, rows, texts);
  console.warn = warn;
  let revision = 1;
  const doc = Object.assign(fixture(), { book: wb, calc: null, extras: null });
  Object.defineProperty(doc, 'revision', { get: () => revision });

  let turns = 0;
  let ticking = true;
  const tick = () => { turns++; if (ticking) setImmediate(tick); };
  setImmediate(tick);
  const snap = await R.snapshot(doc, '');
  ticking = false;
  assert.ok(turns > 2, 'other work ran while the copy was taken: ' + turns);
  assert.ok(snap.htmlPieces.length > 2, 'the cells text comes as a piece per block of rows and the lines between');
  assert.equal(snap.htmlPieces.join(''), IO.cellsToJson(wb.sheets, null));
  assert.equal(snap.html, IO.cellsToJson(wb.sheets, null), 'joined when asked for whole');

  const overtaken = [
    ['an edit moved the revision', () => { revision++; }],
    ['a store written without one', () => { wb.sheets[0].cells.set(0, 1, 'x'); }],
  ];
  for (const [what, change] of overtaken) {
    // Every block written again, so that the copy takes several turns.
    wb.sheets[0].cells.setCells(cols, rows, texts.map((t) => t + what));
    const taking = R.snapshot(doc, '');
    // The copy gives the thread back through messages: one more comes
    // between two of its slices.
    await new Promise((done) => { const ch = new MessageChannel(); ch.port1.onmessage = () => { ch.port1.close(); done(); }; ch.port2.postMessage(0); });
    change();
    assert.equal(await taking, null, what);
    assert.ok(await R.snapshot(doc, ''), 'the next one is taken: ' + what);
  }
});
