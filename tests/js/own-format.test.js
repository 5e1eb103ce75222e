'use strict';
// The workbook file on the page: a whole workbook saved through the host
// stand-in and opened again, and the rules of the manifest, the cells and
// charts parts and the open.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');
const standIn = require('../fixtures/own-format/host.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'cells', 'looks', 'merges', 'extent', 'workbook', 'keepjson', 'sheetio');
const IO = globalThis.SheetIO;
const W = globalThis.SheetWorkbook;
const { Cells } = globalThis.SheetCells;

const quiet = () => { const w = console.warn; console.warn = () => {}; try { return new Cells(); } finally { console.warn = w; } };

const CHART = {
  id: 'c1', kind: 'chart', type: 'bar', title: 'Sales <b>',
  anchor: { from: [3, 1, 0, 0], to: [8, 12, 0.5, 0] },
  series: [{ name: 'Q', values: 'Data!B1:B3', categories: 'Data!A1:A3' }],
};

const THREAD = { c: 1, r: 2, id: '{T1}', text: 'look', comments: [{ id: '{C1}', who: 'Ann', text: 'reply' }] };
const SVG = '<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="http://www.w3.org/2000/svg"><text>é ✓</text></svg>\n';
const b64 = (s) => Buffer.from(s, 'utf8').toString('base64');
const OPAQUE = {
  macro_enabled: true,
  parts: [
    { path: 'xl/vbaProject.bin', ct: 'application/vnd.ms-office.vbaProject', data: Buffer.from([0, 1, 2, 250, 255]).toString('base64') },
    { path: 'xl/media/image1.svg', ct: 'image/svg+xml', data: b64(SVG) },
    { path: 'xl/richData/rdrichvalue.json', ct: '', data: b64('{"a": [1, 2]}\r\n') },
    { path: 'xl/pivotTables/pivotTable1.xml', ct: 'application/xml', data: b64('<pivotTableDefinition name="P&amp;1"/>') },
    { path: 'xl/pivotTables/_rels/pivotTable1.xml.rels', ct: '', data: b64('<Relationships/>') },
    // Text names whose bytes are not UTF-8: the container would decode them.
    { path: 'xl/media/image2.svg', ct: 'image/svg+xml', data: Buffer.from('\ufeff<svg/>', 'utf16le').toString('base64') },
    { path: 'customXml/item1.JSON', ct: '', data: Buffer.from([0x7b, 0x22, 0xe9, 0x22, 0x7d]).toString('base64') },
  ],
  items: [
    { kind: 'threads', sheet: 'Data', threads: [THREAD] },
    { kind: 'shape', sheet: 'Data', part: 'xl/drawings/drawing1.xml', xml: '<xdr:sp/>', id: 3,
      links: [{ token: '\u0001L1', target: 'https://example.org/a?b=1&c=2', external: true }, { token: '\u0001L2', target: 'Sheet2!A1', external: false }] },
    { kind: 'macro', part: 'xl/vbaProject.bin' },
  ],
};

// A workbook with every kind of cell, style, merge, chart, kept setting,
// kept part and name.
function richDoc() {
  const wb = W.blank();
  const data = wb.active();
  wb.rename(data.id, 'Data');
  const c = data.cells;
  const rows = [
    ['Name', '12', '1.50', '-3e2', '2024-02-29', '15%', '1,234', 'TRUE', "'007", '=B1*2'],
    ['Ünïcødé "quoted" \\ back', '=SUM(B1:B2)', '=1/0', '=SEQUENCE(2)', '=Total', '=Local+1', '=Sheet2!A1', '0.1', '-0', '=A1&"x"'],
  ];
  rows.forEach((row, r) => row.forEach((src, col) => c.set(col, r, src)));
  c.set(2, 5, 'line\nbreak\ttab');
  c.setStyle(0, 0, { b: true, fill: '#ffeeaa', borders: { t: 'thin', b: 'double:#112233' } });
  c.setStyle(1, 0, { nf: '0.00', align: 'right' });
  c.setStyle(4, 4, { i: true }); // styled and empty
  c.setStyle(0, 1, { link: { url: 'https://example.org', tip: 'go' }, note: { text: 'a note', author: 'Bo' } });
  data.layout = { cols: { 0: 140, 3: 60 }, rows: { 1: 40 }, frozen: { rows: 1, cols: 2 } };
  data.objects = [CHART];
  data.keep = {
    merges: [[0, 6, 2, 7], [4, 6, 5, 6]],
    page: { paper_size: 9, landscape: true, scale: null, fit_to_page: false, margins: [0.7, 0.7, 0.75, 0.75, 0.3, 0.3], header: '&CPage', print_area: [0, 0, 9, 1], row_breaks: [10] },
    protect: { password: 'CC1A', sheet: '1' },
    validations: [{ ranges: [[0, 0, 0, 9]], kind: 'list', operator: null, formula1: '"a,b"', allow_blank: true, show_input: true, show_error: true, hide_dropdown: false }],
    conditional: [{ ranges: [[1, 0, 1, 9]], kind: 'cellIs', operator: 'greaterThan', formulas: ['5'], look: { b: true }, points: [['min', ''], ['max', '']], colors: ['FF0000'], strict: [true] }],
    tables: [{ name: 'T1', range: [0, 10, 2, 12], header: true, totals: false, style: 'TableStyleMedium2', columns: [{ name: 'A', total: null }, { name: 'B', formula: '[@A]*2' }] }],
    settings: { 'sheetView@zoomScale': '120', 'sheetPr@codeName': 'Sheet1' },
    tabColor: 'FF00AA',
    defaultColPx: 70,
    defaultRowPx: 22,
    hiddenRows: [3, 4],
    hiddenCols: [7],
    rowLevels: { 3: 1, 4: 2 },
    colLevels: { 7: 1 },
    colStyles: [[5, 6, { fill: '#cccccc' }]],
    rowStyles: [[8, 8, { b: true }], [20, 1048575, { i: true }]],
    autofilter: { range: [0, 0, 9, 5], columns: [{ col: 1, list: ['12', '1'], blanks: true, custom: [], or: false }], sort: { range: [0, 1, 9, 5], conditions: [{ col: 1, descending: true }], case_sensitive: false } },
  };
  const second = wb.add('Sheet2');
  second.cells.set(0, 0, '5');
  second.keep = null;
  // The first sheet hidden and the second active, as a workbook opens only
  // when the active sheet shows.
  Object.assign(data.keep, { hidden: true, veryHidden: true });
  const empty = wb.add('Empty');
  wb.engine.defineName(null, 'Total', { c1: 1, r1: 0, c2: 1, r2: 1 });
  wb.engine.defineName(data.id, 'Local', { c1: 0, r1: 2 });
  wb.remove(empty.id); // its id must not come back
  wb.activate(second.id);
  wb.recalcAll();
  return {
    book: wb,
    manifest: Object.assign(IO.defaultManifest('Budget', '2026-01-01T00:00:00Z'), { tags: ['q1'], custom: { kept: true } }),
    calc: {
      mode: 'manual', iterate: true, iterate_count: 50, iterate_delta: 0.001, full_precision: true,
      settings: { 'workbookPr@date1904': '0', 'bookViews@tabRatio': '600' }, active: 1,
      protect: { workbookPassword: 'AB12', workbookAlgorithmName: 'SHA-512', workbookHashValue: 'aGFzaA==', workbookSpinCount: '100000' },
      xnames: [{ name: 'Rate', sheet: null, text: '0.05' }], custom: [['Owner', 'text', 'Ann']],
      styles: [{ name: 'Good', builtin: 26, hidden: false, custom_builtin: false, look: { fill: '#c6efce' } }],
      opaque: OPAQUE,
    },
    defaults: { font_name: 'Calibri', font_size: 11, col_width_px: 64, row_height_px: 20 },
    extras: {
      parts: { 'notes/readme.txt': 'kept by a newer version\n' },
      assets: { 'assets/logo.png': 'data:image/png;base64,' + Buffer.from([137, 80, 78, 71]).toString('base64') },
      manifestParts: [{ file: 'notes/readme.txt', role: 'notes' }],
    },
  };
}

const isEmpty = (v) => v == null || v === false || v === '' || (Array.isArray(v) && !v.length) ||
  (typeof v === 'object' && !Array.isArray(v) && !Object.keys(v).length);

// What a value means, without the members that say nothing.
function meaning(v) {
  if (Array.isArray(v)) return v.map(meaning);
  if (v && typeof v === 'object') {
    const out = {};
    for (const k of Object.keys(v).sort()) { const m = meaning(v[k]); if (!isEmpty(m)) out[k] = m; }
    return out;
  }
  return v;
}

function model(wb, doc) {
  const S = globalThis.SheetValues;
  const names = (scope) => [...wb.engine.namesOn(scope).values()].map((n) => [n.name, n.c1, n.r1, n.c2, n.r2]).sort();
  return {
    active: wb.activeId,
    nextId: wb.nextId,
    names: names(null),
    sheets: wb.sheets.map((s) => ({
      id: s.id,
      name: s.name,
      cells: s.cells.entries().map((e) => [e.c, e.r, e.src, S.format(s.cells.value(e.c, e.r))]),
      styles: s.cells.styleEntries().map((e) => [e.c, e.r, e.style]),
      names: names(s.id),
      layout: meaning(s.layout || {}),
      keep: meaning(s.keep),
      objects: meaning(s.objects || []),
    })),
    calc: meaning(doc.calc),
    defaults: meaning(doc.defaults),
  };
}

async function saveAndOpen(doc, path) {
  await IO.save(doc, path, '2026-03-04T05:06:07Z', null, null, null);
  const opened = await IO.open(path, quiet, false);
  const wb = W.load(opened);
  return { opened, wb };
}

test('a workbook of every kind saved and opened again is the same model', async (t) => {
  const host = standIn.install();
  t.after(host.done);
  const doc = richDoc();
  const before = model(doc.book, doc);
  const { opened, wb } = await saveAndOpen(doc, '/books/budget.wbkq');
  assert.deepEqual(model(wb, opened), before);
  assert.equal(opened.keepDropped, 0);
  assert.equal(opened.chartsDropped, 0);
  assert.equal(opened.newerFormat, false);
  assert.equal(opened.manifestError, null);
  // Kept shape links come back with the rest of the kept record.
  assert.deepEqual(opened.calc.opaque, OPAQUE);
  assert.equal(opened.manifest.title, 'Budget');
  assert.deepEqual(opened.manifest.custom, { kept: true });
  assert.equal(opened.extras.parts['notes/readme.txt'], 'kept by a newer version\n');

  // And once more from what was opened: the second file is the first, byte for byte.
  const again = Object.assign({}, opened, { book: wb });
  await IO.save(again, '/books/copy.wbkq', '2026-03-04T05:06:07Z', null, null, null);
  const a = host.files.get('/books/budget.wbkq'), b = host.files.get('/books/copy.wbkq');
  assert.deepEqual([...b.entries.keys()].sort(), [...a.entries.keys()].sort());
  for (const [name, bytes] of a.entries) assert.ok(bytes.equals(b.entries.get(name)), name + ' differs after a second round');
  assert.deepEqual(b.manifest, a.manifest);
});

test('kept parts with text names come back with their exact bytes', async (t) => {
  const host = standIn.install();
  t.after(host.done);
  const doc = richDoc();
  await IO.save(doc, '/k.wbkq', 'now', null, null, null);
  const saved = host.files.get('/k.wbkq');
  const index = JSON.parse(saved.entries.get('xlsx/index.json').toString('utf8'));
  for (const p of OPAQUE.parts) {
    const entry = index.parts.find((x) => x.path === p.path);
    assert.ok(saved.entries.get(entry.asset || 'xlsx/' + p.path).equals(Buffer.from(p.data, 'base64')), p.path);
  }
  assert.deepEqual(index.parts.filter((x) => x.asset).map((x) => x.asset), ['xlsx/xl/media/image2.svg.bin', 'xlsx/customXml/item1.JSON.bin']);
  const opened = await IO.open('/k.wbkq', quiet);
  for (const p of OPAQUE.parts) {
    const back = opened.calc.opaque.parts.find((x) => x.path === p.path);
    assert.ok(back, p.path + ' was left out');
    assert.ok(Buffer.from(back.data, 'base64').equals(Buffer.from(p.data, 'base64')), p.path + ' changed');
  }
  // They belong to the kept record, not to what a newer version wrote.
  assert.ok(!Object.keys(opened.extras.parts).some((k) => k.startsWith('xlsx/')));
});

test('the package: parts list, manifest members and what the host is sent', async (t) => {
  const host = standIn.install();
  t.after(host.done);
  const doc = richDoc();
  await IO.save(doc, '/p.wbkq', '2026-03-04T05:06:07Z', null, null, null);
  const call = host.calls.find((c) => c.cmd === 'save_document').args;
  assert.equal(call.mime, 'application/vnd.qirooffice.sheet');
  const m = call.manifest;
  assert.deepEqual(m.parts, [
    { file: 'content/sheet-1.html', role: 'sheet', id: 1 },
    { file: 'content/sheet-2.html', role: 'sheet', id: 2 },
    { file: 'data/cells.json', role: 'cells' },
    { file: 'notes/readme.txt', role: 'notes' },
    { file: 'xlsx/index.json', role: 'xlsx' },
    { file: 'data/charts.json', role: 'charts' },
  ]);
  assert.deepEqual(m.sheets.map((s) => [s.id, s.name, s.used]), [[1, 'Data', { cols: 10, rows: 6 }], [2, 'Sheet2', { cols: 1, rows: 1 }]]);
  assert.equal(m.active, 2);
  assert.equal(m.nextSheetId, 4);
  assert.equal(m.modified, '2026-03-04T05:06:07Z');
  assert.equal(m.created, '2026-01-01T00:00:00Z');
  assert.equal(m.format, 'qirooffice/sheet');
  assert.ok(call.assets['assets/logo.png'].startsWith('data:image/png;base64,'));
  assert.equal(call.assets['xlsx/xl/vbaProject.bin'], 'data:application/octet-stream;base64,' + OPAQUE.parts[0].data);
  const index = JSON.parse(call.parts['xlsx/index.json']);
  assert.equal(index.version, 1);
  assert.equal(index.macro_enabled, true);
  assert.deepEqual(index.parts[0], { path: 'xl/vbaProject.bin', ct: 'application/vnd.ms-office.vbaProject' });
  assert.equal(call.parts['xlsx/index.json'], JSON.stringify(index, null, 2));
  // The kept parts travel in the kept record, never as a calc member of cells.json.
  assert.ok(!call.parts['data/cells.json'].includes('vbaProject'));
});

test('cells.json is written one record to a line', () => {
  const wb = W.blank();
  const s = wb.active();
  s.cells.set(1, 0, 'x');
  s.cells.set(0, 2, '=B1');
  s.cells.setStyle(1, 0, { b: true });
  wb.engine.defineName(s.id, 'Here', { c1: 0, r1: 0, c2: 2, r2: 3 });
  wb.engine.defineName(null, 'b', { c1: 0, r1: 0 });
  wb.engine.defineName(null, 'A', { c1: 1, r1: 1 });
  s.layout = { cols: { 2: 30, 0: 0 }, rows: {}, frozen: { rows: 0, cols: 0 } };
  const empty = wb.add('Blank');
  const doc = wb.toDocument();
  assert.equal(IO.cellsToJson(doc.sheets, doc.names), [
    '{',
    '  "version": 2,',
    '  "names": { "A": "B2", "b": "A1" },',
    '  "sheets": [',
    '    {',
    '      "id": 1,',
    '      "name": "Sheet1",',
    '      "used": { "cols": 2, "rows": 3 },',
    '      "layout": { "cols": { "2": 30 }, "rows": {  } },',
    '      "names": { "Here": "A1:C4" },',
    '      "styles": [',
    '        [1, 0, {"b":true}]',
    '      ],',
    '      "cells": [',
    '        [1, 0, "x"],',
    '        [0, 2, "=B1"]',
    '      ]',
    '    },',
    '    {',
    '      "id": ' + empty.id + ',',
    '      "name": "Blank",',
    '      "used": { "cols": 0, "rows": 0 },',
    '      "cells": []',
    '    }',
    '  ]',
    '}',
    '',
  ].join('\n'));
});

test('reading cells.json: addresses, layouts, outside cells and damage', () => {
  const text = JSON.stringify({
    version: 1,
    sheets: [
      {
        id: '4', name: 'Data',
        layout: { cols: { 0: 0, 1: 'wide', 2: 90, x: 5 }, rows: { 3: -1, 4: 30 }, frozen: { rows: 5000, cols: 2.7 } },
        cells: [['3', '4', 'moved'], [16384, 1048576, 'far'], [16384, 0, 'past'], [-1, 0, 'neg'], [1.5, 0, 'frac'], ['a', 0, 'text'],
          [0, 0], [1, 0, null], [2, 0, 7], [3, 0, { no: 1 }], 'junk'],
        styles: [[16384, 0, { b: true }], [16385, 0, { b: true }], [0, 1, { b: true, zz: 1 }]],
        names: { Good: 'B2:A1', Bad: 'nope', Far: 'XFE1' },
        merges: [[0, 0, 0, 0], [0, 5, 1, 6], [1, 6, 2, 7]],
        colStyles: [[0, 20000, { b: true }]],
      },
      { name: '' },
    ],
  });
  const sheets = IO.cellsFromJson(text, quiet);
  const [a, b] = sheets;
  assert.equal(a.id, 4);
  assert.equal(a.cells.src(3, 4), 'moved');
  assert.equal(a.cells.src(2, 0), '7');
  assert.equal(a.cells.size(), 2);
  assert.deepEqual(a.cells.styleEntries(), [{ c: 0, r: 1, style: { b: true } }]);
  assert.deepEqual(a.layout, { cols: { 2: 90 }, rows: { 4: 30 }, frozen: { rows: 1000, cols: 2 } });
  assert.deepEqual(a.outside, { count: 3, first: 'XFE1048577' });
  assert.deepEqual([...a.cells.engine.namesOn(a.cells.sheet).values()].map((n) => [n.name, n.c1, n.r1, n.c2, n.r2]), [['Good', 0, 0, 1, 1]]);
  assert.deepEqual(a.keep.merges, [[0, 5, 1, 6]]);
  assert.deepEqual(a.keep.colStyles, [[0, 16383, { b: true }]]);
  assert.equal(b.name, 'Sheet');
  assert.equal(b.keep, null);
  assert.deepEqual(b.layout, { cols: {}, rows: {} });
  assert.throws(() => IO.cellsFromJson('{"sheets": {}}', quiet), /this file's sheet list is not a list/);
  assert.throws(() => IO.cellsFromJson('{"sheets": [', quiet), SyntaxError);
});

test('the sentence about cells past the last cell Excel has', () => {
  const sheets = IO.cellsFromJson({ sheets: [{ name: 'Data', cells: [[16383, 1048576, 'a'], [16384, 0, 'b']] }] }, quiet);
  assert.equal(IO.outsideSentence(sheets), '2 cells were past the last cell Excel has (XFD1048576) and were not opened: ' +
    'Data from XFD1048577 (2 cells). Saving leaves them out of the file, so keep the original if you need them.');
  const one = (name) => ({ name, outside: { count: 1, first: 'XFE1' } });
  assert.equal(IO.outsideSentence([one('A')]), '1 cell was past the last cell Excel has (XFD1048576) and was not opened: ' +
    'A from XFE1. Saving leaves it out of the file, so keep the original if you need it.');
  assert.match(IO.outsideSentence([one('A'), one('B'), one('C'), one('D'), one('E')]), /: A from XFE1, B from XFE1, C from XFE1, 2 more sheets\. /);
  assert.match(IO.outsideSentence([one('A'), one('B'), one('C'), one('D')]), /, 1 more sheet\. /);
  assert.equal(IO.outsideSentence([{ name: 'A' }]), '');
});

test('the automatic filter is cleaned the same way in both directions', () => {
  const cases = [
    [{ range: [2, 0, 1, 5] }, null],
    [{ range: [0, 0, 3, 5.5] }, null],
    [{ range: [0, 0, 3, 9], columns: [{ col: 9 }, 'x', { col: 1, list: [1, true], custom: [['>', 5], ['<', 'z'], ['=', 1]], or: true }],
      sort: { range: [0, 1, 3, 9], conditions: [{ col: 7 }, { col: 2, descending: 1 }] } },
    { range: [0, 0, 3, 9], columns: [{ col: 1, list: ['1', 'true'], blanks: false, custom: [['>', '5'], ['<', 'z']], or: true }],
      sort: { range: [0, 1, 3, 9], conditions: [{ col: 2, descending: false }], case_sensitive: false } }],
    [{ range: [0, 0, 3, 9], sort: { range: [0, 0, 4, 9], conditions: [{ col: 1 }] } }, { range: [0, 0, 3, 9], columns: [] }],
    [{ range: [0, 0, 3, 9], columns: [{ col: 0, custom: [['=', 1]], or: true }] },
      { range: [0, 0, 3, 9], columns: [{ col: 0, list: [], blanks: false, custom: [['=', '1']], or: false }] }],
  ];
  for (const [given, want] of cases) assert.deepEqual(IO.cleanFilter(given), want, JSON.stringify(given));
});

test('names and A1 texts', () => {
  const cases = [['A1', { c1: 0, r1: 0, c2: 0, r2: 0 }], ['$B$2:A1', { c1: 0, r1: 0, c2: 1, r2: 1 }], ['XFD1048576', { c1: 16383, r1: 1048575, c2: 16383, r2: 1048575 }],
    ['A0', null], ['XFE1', null], ['A1:', null], ['', null], [3, null], ['C3:D4:Z9', { c1: 2, r1: 2, c2: 3, r2: 3 }]];
  for (const [text, want] of cases) assert.deepEqual(IO.rangeFromText(text), want, String(text));
  assert.equal(IO.rangeText({ c1: 27, r1: 9, c2: 27, r2: 9 }), 'AB10');
  assert.equal(IO.rangeText({ c1: 0, r1: 0, c2: 2, r2: 3 }), 'A1:C4');
  assert.equal(IO.namesToJson(new Map()), null);
  assert.deepEqual(IO.workbookNamesFromJson('{"names": {"N": "B3"}}'), [{ name: 'N', rect: { c1: 1, r1: 2, c2: 1, r2: 2 } }]);
});

test('charts.json: canonical lines, shapes and damage', () => {
  const chart = (id) => ({ series: [{ b: 1, a: undefined }], kind: 'chart', id, anchor: { to: [2, 2, 0, 0], from: [0, 0, 0, 0] } });
  const text = IO.chartsToJson([{ id: 1, objects: [chart('x'), { kind: 'picture' }] }, { id: 2, objects: [] }, { id: 3, objects: [chart('y'), chart('z')] }]);
  assert.equal(text, [
    '{',
    '  "version": 1,',
    '  "sheets": [',
    '    { "sheet": 1, "charts": [',
    '      {"anchor": {"from": [0, 0, 0, 0], "to": [2, 2, 0, 0]}, "id": "x", "kind": "chart", "series": [{"a": null, "b": 1}]}',
    '    ] },',
    '    { "sheet": 3, "charts": [',
    '      {"anchor": {"from": [0, 0, 0, 0], "to": [2, 2, 0, 0]}, "id": "y", "kind": "chart", "series": [{"a": null, "b": 1}]},',
    '      {"anchor": {"from": [0, 0, 0, 0], "to": [2, 2, 0, 0]}, "id": "z", "kind": "chart", "series": [{"a": null, "b": 1}]}',
    '    ] }',
    '  ]',
    '}',
    '',
  ].join('\n'));
  assert.equal(IO.chartsToJson([{ id: 1, objects: [] }]), null);
  const bad = (o) => Object.assign(chart('q'), o);
  const read = IO.chartsFromJson(JSON.stringify({ sheets: [
    { sheet: 1, charts: [chart('ok'), bad({ id: undefined }), bad({ anchor: { from: [0, 0, 0], to: [1, 1, 1, 1] } }), bad({ series: [1] }), bad({ kind: 'picture' })] },
    { sheet: 2 },
    { sheet: 3, charts: [chart('old')] },
    { sheet: 3, charts: [bad({ anchor: { from: [0, -1, 0, 0], to: [1, 1, 1, 1] } })] },
  ] }));
  assert.equal(read.dropped, 5);
  assert.deepEqual(read.bySheet.get(1).map((c) => c.id), ['ok']);
  assert.deepEqual(read.bySheet.get(3), []);
  assert.equal(read.bySheet.has(2), false);
  assert.equal(IO.chartsFromJson('{"sheets": [').dropped, -1);
});

test('opening: refusals, missing parts, active sheet, next id, newer versions', async (t) => {
  const host = standIn.install();
  t.after(host.done);
  const put = (path, manifest, parts) => host.files.set(path, {
    manifest, entries: new Map(Object.entries(parts).map(([k, v]) => [k, Buffer.from(v)])),
  });
  const cells = (sheets, extra) => JSON.stringify(Object.assign({ version: 1, sheets }, extra));
  put('/page.wbkq', { format: 'qirooffice/page', title: 'Letter' }, {});
  await assert.rejects(IO.open('/page.wbkq', quiet), { message: 'a VadoRedo document, not a workbook, so QiroSheet has not opened it and has changed nothing' });
  put('/other.wbkq', { format: ' Acme/Thing ' }, {});
  await assert.rejects(IO.open('/other.wbkq', quiet), { message: 'a acme/thing document, not a workbook, so QiroSheet has not opened it and has changed nothing' });
  put('/caps.wbkq', { format: 'QIROOFFICE/SHEET ', title: 'Caps' }, { 'data/cells.json': cells([{ id: 1, name: 'A' }]) });
  assert.equal((await IO.open('/caps.wbkq', quiet)).manifest.title, 'Caps');

  put('/bare.wbkq', {}, {});
  const bare = await IO.open('/bare.wbkq', quiet);
  assert.deepEqual(bare.sheets.map((s) => [s.id, s.name, s.cells.size()]), [[1, 'Sheet 1', 0]]);
  assert.equal(bare.manifest.title, 'Untitled');
  assert.equal(bare.manifest.created, '');
  assert.deepEqual([bare.activeId, bare.nextId, bare.extras, bare.calc, bare.chartsDropped], [1, 2, null, null, 0]);

  put('/ids.wbkq', { format: 'qirooffice/sheet', active: 5, nextSheetId: 3 },
    { 'data/cells.json': cells([{ id: 1, name: 'A' }, { id: 7, name: 'B' }], { version: 3 }), 'data/charts.json': '{"sheets": [' });
  const ids = await IO.open('/ids.wbkq', quiet);
  assert.deepEqual([ids.activeId, ids.nextId, ids.newerFormat, ids.chartsDropped], [1, 8, true, -1]);
  assert.deepEqual(ids.sheets.map((s) => s.objects), [[], []]);

  put('/broken.wbkq', { format: 'qirooffice/sheet' }, { 'data/cells.json': '{"sheets": [' });
  await assert.rejects(IO.open('/broken.wbkq', quiet), SyntaxError);
  await assert.rejects(IO.open('/missing.wbkq', quiet), (e) => e === '/missing.wbkq could not be read: No such file or directory');

  put('/damaged-index.wbkq', { format: 'qirooffice/sheet' }, { 'data/cells.json': cells([]), 'xlsx/index.json': '[1]' });
  assert.equal((await IO.open('/damaged-index.wbkq', quiet)).calc, null);
  put('/newer-index.wbkq', { format: 'qirooffice/sheet' }, { 'data/cells.json': cells([]), 'xlsx/index.json': '{"version": 2, "macro_enabled": "yes"}' });
  const newer = await IO.open('/newer-index.wbkq', quiet);
  assert.equal(newer.newerFormat, true);
  assert.deepEqual(newer.calc, { opaque: { parts: [], items: [], macro_enabled: false } });

  assert.deepEqual(host.calls.filter((c) => c.cmd === 'open_document')[0].args, { path: '/page.wbkq', large: false });
  host.files.get('/caps.wbkq').manifestError = 'manifest.json is damaged: expected value at line 1';
  await IO.open('/caps.wbkq', quiet, true);
  assert.deepEqual(host.calls.at(-1).args, { path: '/caps.wbkq', large: true });
});

test('parts of a newer version are carried, with their manifest entries only under roles of their own', async (t) => {
  const host = standIn.install();
  t.after(host.done);
  host.files.set('/n.wbkq', {
    manifest: { format: 'qirooffice/sheet', parts: [{ file: 'extra/a.json', role: 'timeline' }, { file: 'extra/b.json', role: 'sheet' }, { file: 'gone.txt', role: 'x' }] },
    entries: new Map([
      ['data/cells.json', Buffer.from(JSON.stringify({ version: 1, sheets: [{ id: 1, name: 'A' }] }))],
      ['content/sheet-9.html', Buffer.from('<p>old</p>')],
      ['extra/a.json', Buffer.from('{"a":1}')],
      ['extra/b.json', Buffer.from('{"b":1}')],
      ['assets/pic.svg', Buffer.from('<svg/>')],
    ]),
  });
  const opened = await IO.open('/n.wbkq', quiet);
  assert.deepEqual(Object.keys(opened.extras.parts).sort(), ['extra/a.json', 'extra/b.json']);
  assert.ok(opened.extras.assets['assets/pic.svg'].startsWith('data:image/svg+xml;base64,'));
  assert.deepEqual(opened.extras.manifestParts, [{ file: 'extra/a.json', role: 'timeline' }]);
  const wb = W.load(opened);
  await IO.save(Object.assign({}, opened, { book: wb }), '/n2.wbkq', 'now', null, null, null);
  const saved = host.files.get('/n2.wbkq');
  assert.ok(saved.entries.has('extra/b.json'));
  assert.ok(!saved.entries.has('content/sheet-9.html'));
  assert.deepEqual(saved.manifest.parts.filter((e) => e.file.startsWith('extra/')), [{ file: 'extra/a.json', role: 'timeline' }]);
});

test('titles and new manifests', () => {
  const cases = [
    [{ title: '  untitled ' }, 'C:\\Books\\budget.final.wbkq', 'budget.final'],
    [{ title: '' }, '.profile', '.profile'],
    [{ title: 'Q3' }, '/x/other.wbkq', 'Q3'],
    [{ title: 'Untitled' }, '', 'Untitled'],
    [null, '/dir/', 'Untitled'],
    [{}, '  /a/b.c.wbkq  ', 'b.c'],
  ];
  for (const [m, p, want] of cases) assert.equal(IO.titleFor(m, p), want, p);
  assert.deepEqual(IO.defaultManifest('', 'T'), {
    format: 'qirooffice/sheet', version: '1.0.0', title: 'Untitled', author: { name: '', email: '', url: '' },
    created: 'T', modified: 'T', tags: [], sheets: [], parts: [],
  });
});

test('sizes: byte counts, texts and the verdict of a save', async (t) => {
  assert.deepEqual(['a', 'é', '✓', '😀', '\ud800x', ''].map(IO.utf8Bytes), [1, 2, 3, 4, 4, 0]);
  assert.deepEqual([0, 1, 1024, 1025, 536870912, 536870913, 1610612736].map(IO.sizeText), ['0 KB', '1 KB', '1 KB', '2 KB', '512 MB', '513 MB', '1.5 GB']);
  assert.deepEqual([536870912, 100000000].map(IO.memoryText), ['27 GB', '5.0 GB']);
  const manifest = { a: 1 };
  const mLen = JSON.stringify(manifest, null, 2).length;
  const small = IO.sizeCheck(manifest, { big: 'x'.repeat(100000000 - mLen) });
  assert.deepEqual(small, { level: 'ok', total: 300000032, biggest: { name: '', bytes: 0 }, text: '', approximate: true });
  const ask = IO.sizeCheck(manifest, { a: 'x'.repeat(300000000), b: 'y'.repeat(300000000) });
  assert.equal(ask.level, 'ask');
  assert.equal(ask.total, 600000000 + mLen + 32);
  assert.deepEqual(ask.biggest, { name: 'a', bytes: 300000000 });
  assert.equal(ask.text, 'The workbook would be 573 MB when unpacked. A file up to 512 MB opens straight away; a larger one asks ' +
    '"Open anyway" first and is slow to open. Opening it needs about 30 GB of memory in the window.');

  t.after(() => { IO.limits = Object.assign({}, IO.DEFAULT_LIMITS); });
  IO.limits = { open: 100, part: 1000, package: 3000 };
  assert.equal(IO.sizeCheck({}, { 'p.json': 'é'.repeat(600) }).text,
    'The part p.json would be 2 KB when unpacked, and a part can be at most 1 KB.');
  assert.equal(IO.sizeCheck({}, { a: 'x'.repeat(900), b: 'x'.repeat(900), c: 'x'.repeat(900), d: 'x'.repeat(900) }).level, 'refuse');
  assert.equal(IO.sizeCheck({}, { a: 'x' }).level, 'ok');

  // A refused save reaches no host; a declined one writes nothing.
  const host = standIn.install();
  t.after(host.done);
  const doc = { book: W.blank(), manifest: IO.defaultManifest('', 'T') };
  doc.book.active().cells.set(0, 0, 'x'.repeat(1200));
  await assert.rejects(IO.save(doc, '/big.wbkq', 'T'), (e) => e.tooLarge === true && /^not saved: The part /.test(e.message) &&
    e.message.endsWith(' A workbook this large could not be opened again, so nothing was written and the file on disk is unchanged. Split the workbook into several, or remove data from it, and save again.'));
  IO.limits = { open: 100, part: 1e9, package: 1e9 };
  const asked = [];
  assert.equal(await IO.save(doc, '/big.wbkq', 'T', null, null, async (v) => { asked.push(v.level); return false; }), null);
  assert.equal(await IO.save(doc, '/big.wbkq', 'T', null, null, async () => true), '/big.wbkq');
  assert.deepEqual(asked, ['ask']);
  assert.deepEqual(host.calls.map((c) => c.cmd), ['save_document']);
});

test('cells that only show part of a spilled result are not written, on full and on sparse sheets', () => {
  const V = globalThis.SheetValues;
  for (const [c, r] of [[0, 0], [200, 5000]]) {
    const store = quiet();
    store.set(c, r, '=ROWS(A1:A3)');
    if (c === 0) store.set(1, 0, 'x');
    store.putSpill(c, r, 3, 1, [V.num(1), V.num(2), V.num(3)]);
    assert.ok(store.isGhost(c, r + 1));
    const text = IO.cellsToJson([{ id: 1, name: 'S', cells: store }]);
    const cells = JSON.parse(text).sheets[0].cells;
    assert.deepEqual(cells, [[c, r, '=ROWS(A1:A3)']].concat(c === 0 ? [[1, 0, 'x']] : []).sort((a, b) => a[1] - b[1] || a[0] - b[0]));
  }
});

test('a file saved when dates counted from 1970 opens with the same dates shown, and saves as serials', async (t) => {
  // Saved by the page before dates were Excel serials: every cell next to
  // what that page showed for it.
  const fs = require('node:fs');
  const path = require('node:path');
  const V = globalThis.SheetValues;
  const dir = path.join(__dirname, '..', 'fixtures', 'own-format', 'dates-1970');
  const host = standIn.install();
  t.after(host.done);
  const entries = new Map();
  for (const name of ['data/cells.json', 'content/sheet-1.html']) entries.set(name, fs.readFileSync(path.join(dir, name)));
  host.files.set('/old.wbkq', { manifest: JSON.parse(fs.readFileSync(path.join(dir, 'manifest.json'), 'utf8')), entries });
  const shownThen = JSON.parse(fs.readFileSync(path.join(dir, 'shown.json'), 'utf8'));
  const shownNow = (wb) => {
    const s = wb.sheets[0];
    const colRuns = (s.keep && s.keep.colStyles) || [];
    const styleAt = (c, r) => s.cells.style(c, r) || (colRuns.find((x) => c >= x[0] && c <= x[1]) || [])[2] || null;
    return shownThen.map(([c, r]) => [c, r, V.formatStyled(s.cells.value(c, r), styleAt(c, r))]);
  };
  const opened = await IO.open('/old.wbkq', quiet, false);
  assert.equal(opened.newerFormat, false);
  const wb = W.load(opened);
  assert.deepEqual(shownNow(wb), shownThen);
  // The day counts are now the serials Excel has for the same days; what
  // is no date (a plain number, a time, a duration, a text) is unchanged.
  const s = wb.sheets[0].cells;
  assert.deepEqual([[1, 1], [1, 2], [1, 4], [1, 5], [2, 11], [1, 7], [1, 6], [1, 12], [1, 13]].map(([c, r]) => s.src(c, r)),
    ['45306', '45306.75', '16', '61', '45369', '19737', '0.75', '1.5', "'19737"]);
  assert.equal(s.value(1, 8).n, 45306);

  // Saved again it is a file of the new count, which opens as it is.
  await IO.save(Object.assign({}, opened, { book: wb }), '/new.wbkq', '2026-03-04T05:06:07Z', null, null, null);
  const text = host.files.get('/new.wbkq').entries.get('data/cells.json').toString('utf8');
  assert.equal(JSON.parse(text).version, 2);
  assert.deepEqual(shownNow(W.load(await IO.open('/new.wbkq', quiet, false))), shownThen);
});
