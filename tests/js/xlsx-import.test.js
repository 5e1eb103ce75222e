'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'cells', 'looks', 'workbook', 'sheet-charts', 'xlsx-rules', 'xlsx-import');
const I = globalThis.SheetXlsxImport;
const { Cells } = globalThis.SheetCells;

const ORIGIN = { SUM: 'excel', VLOOKUP: 'excel', SEQUENCE: 'excel', MATCH: 'excel', CLAMP: 'native' };
const originOf = (name) => ORIGIN[String(name).toUpperCase()] || null;
const makeStore = () => new Cells();

// A reply sheet with only what a case needs; the rest as the host leaves it empty.
const sheet = (extra) => Object.assign({ name: 'Sheet1', cells: [], widths: {}, heights: {}, frozen: null, merges: [] }, extra);
const cell = (c, r, src, extra) => Object.assign({ c, r, src, value: null, array: false, array_ref: null, link: false, style: null }, extra);
const build = (sheets, more) => I.build(Object.assign({ sheets }, more || {}), makeStore, originOf);

test('cells: lookup defaults, styles without text, pins and their kinds', () => {
  const out = build([sheet({
    cells: [
      cell(0, 0, '=VLOOKUP(A2,B:C,2)', { value: 7 }),
      cell(1, 0, '', { style: { b: true } }),
      cell(2, 0, '=SUM(A5)', { value: null }),
      cell(3, 0, '=A1*2', { value: 3, link: true }),
      cell(4, 0, '=Rate*2', { value: 4 }),
      cell(5, 0, '=FOO(1)+FOO(2)', { value: 5 }),
      cell(5, 1, '=FOO(1)&BAR()', { value: 'x' }),
      cell(6, 0, '=Outside+1', { value: 6 }),
      cell(6, 1, '=Broken+1', { value: 7 }),
    ],
  })], { calc: { xnames: [{ name: 'Rate', text: '0.25' }, { name: 'Twice', text: '=LAMBDA(x,x*2)' },
    { name: 'Outside', text: '[1]Prices!$A$1' }, { name: 'Broken', text: 'SUM(' }] } });
  const s = out.sheets[0].cells;
  assert.equal(s.src(0, 0), '=VLOOKUP(A2,B:C,2,TRUE)');
  assert.equal(s.pinFor(0, 0, '=VLOOKUP(A2,B:C,2,TRUE)').value.n, 7);
  assert.equal(s.src(1, 0), '');
  assert.deepEqual(s.style(1, 0), { b: true });
  assert.equal(s.pinFor(2, 0, '=SUM(A5)').value, null);
  assert.ok(s.forced.has('3:0'), 'a linked formula keeps the value Excel saved');
  assert.ok(!s.forced.has('4:0'), 'a name kept as a formula is calculated here');
  assert.ok(s.forced.has('6:0') && s.forced.has('6:1'), 'a name reading another workbook, or one that does not read, is Excel\'s to calculate');
  assert.ok(!s.forced.has('0:0'));
  assert.ok(s.isLegacy(0, 0));
  assert.deepEqual(out.uncalculated, [{ name: 'FOO', cells: 2, sheets: ['Sheet1'] }, { name: 'BAR', cells: 1, sheets: ['Sheet1'] }]);
});

test('dynamic arrays: calculated ones drop their saved block, others keep it and are forced', () => {
  const dyn = (src) => ({ array: true, array_ref: { range: [0, 0, 0, 2], dynamic: true }, src });
  const block = (src) => [cell(0, 0, src, Object.assign(dyn(src), { value: 1 })), cell(0, 1, '2'), cell(0, 2, '3')];
  const known = build([sheet({ cells: block('=SEQUENCE(3)') })]).sheets[0].cells;
  assert.equal(known.has(0, 1), false);
  assert.equal(known.forced.has('0:0'), false);
  assert.deepEqual(known.style(0, 0).arr, { ref: [0, 0, 0, 2], dyn: true, f: '=SEQUENCE(3)' });
  const unknown = build([sheet({ cells: block('=NOPE(3)') })]).sheets[0].cells;
  assert.equal(unknown.src(0, 1), '2');
  assert.ok(unknown.forced.has('0:0'));
});

test('layout, keep record and names', () => {
  const out = build([
    sheet({ widths: { '02': 70, 10: 64.5 }, frozen: { rows: 0, cols: 0 } }),
    sheet({ name: 'Two', frozen: { rows: 1, cols: 2 }, merges: [[0, 0, 1, 0]], very_hidden: true, hidden: true, settings: { 'sheetView@zoomScale': '80' }, tab_color: 'FF0000' }),
    sheet({ name: 'Three', very_hidden: true }),
    { cells: [] },
  ], { names: [{ name: 'Book', sheet: null, c1: 0, r1: 0, c2: 1, r2: 1 }, { name: 'Local', sheet: 'Two', c1: 2, r1: 2, c2: 2, r2: 2 }, { name: 'Lost', sheet: 'Nope', c1: 0, r1: 0, c2: 0, r2: 0 }] });
  assert.deepEqual(out.sheets[0].layout, { cols: { 2: 70, 10: 64.5 }, rows: {} });
  assert.equal(out.sheets[0].keep, null);
  assert.deepEqual(out.sheets[1].layout.frozen, { rows: 1, cols: 2 });
  assert.deepEqual(Object.keys(out.sheets[1].keep), ['merges', 'page', 'hidden', 'protect', 'validations', 'autofilter', 'conditional', 'tables', 'veryHidden', 'settings', 'tabColor']);
  assert.equal(out.sheets[2].keep, null, 'very hidden alone makes no keep record');
  assert.deepEqual(out.sheets.map((s) => [s.id, s.name]), [[1, 'Sheet1'], [2, 'Two'], [3, 'Three'], [4, 'Sheet4']]);
  assert.deepEqual(out.names, [{ name: 'Book', rect: { c1: 0, r1: 0, c2: 1, r2: 1 } }]);
  const local = out.sheets[1].cells.engine.namesOn(out.sheets[1].cells.sheet);
  assert.deepEqual([...local.values()].map((n) => n.name), ['Local']);
  assert.deepEqual([out.title, out.author, out.created, out.calc, out.defaults], ['', '', '', null, null]);
});

test('charts: references, dropped series and charts, stacking, axes, anchors and the kept part', () => {
  const series = (val, extra) => Object.assign({ name: 'S', name_ref: null, cat_ref: null, val_ref: val, colour: null, kind: 'column', secondary: false }, extra);
  const chart = (extra) => Object.assign({
    type: 'column', stacked: null, title: null, title_deleted: false, legend: 'b', x_title: 'X', y_title: 'Y',
    x_min: 1, x_max: 9, y_min: null, y_max: 10, y_grid: false, series: [series('sheet1!$B$1:$B$3')],
    from: [1, 1, 32, 10], to: [3, 4, 200, 0], kept: 5, kept_refused: false,
  }, extra);
  const out = build([sheet({
    widths: { 3: 80 },
    charts_in: [
      chart(),
      chart({ series: [series('[1]Other!A1:A3'), series('Sheet1!C:C')] }),
      chart({ type: 'line', stacked: 'stacked', series: [series('Sheet1!B1:B3'), series('[1]x!A1'), series('Sheet1!C1:C3', { kind: 'line', secondary: true })] }),
      chart({ type: 'bar', stacked: 'stacked', kept: null }),
      chart({ type: 'pie', stacked: 'stacked', title_deleted: true, kept: null, legend: null }),
    ],
  })]);
  const objs = out.sheets[0].objects;
  assert.deepEqual(objs.map((o) => [o.id, o.type, o.stacked]), [['o1', 'column', null], ['o2', 'line', null], ['o3', 'bar', 'stacked'], ['o4', 'pie', null]]);
  const [first, line, bar, pie] = objs;
  assert.deepEqual(first.series, [{ name: 'S', values: 'Sheet1!B1:B3', categories: null, colour: null }]);
  assert.equal(first.title, 'S', 'a one-series chart is titled by its series');
  assert.equal(pie.title, '');
  assert.equal(first.seriesIn, 'columns');
  assert.equal(first.legend, 'bottom');
  assert.equal(pie.legend, 'none');
  assert.deepEqual(first.anchor, { from: [1, 1, 52, 12], to: [3, 4, 80, 0] });
  assert.deepEqual(first.axes, { x: { title: 'X', min: null, max: null }, y: { title: 'Y', min: null, max: 10, grid: false } });
  assert.deepEqual([bar.axes.x.title, bar.axes.y.title], ['Y', 'X']);
  assert.equal(first.kept.id, 5);
  assert.equal(typeof first.kept.look, 'string');
  assert.deepEqual(line.kept, { id: null });
  assert.deepEqual(line.series[1], { name: 'S', values: 'Sheet1!C1:C3', categories: null, colour: null, axis: 'secondary' });
  assert.ok(line.axes.y2);
  assert.deepEqual(out.lost, [
    { what: 'chart series reading another workbook, a list of ranges or a whole column', count: 1, detail: 'in Sheet1', kept: false },
    { what: 'charts whose every series reads another workbook, a list of ranges or a whole column', count: 1, detail: 'in Sheet1', kept: false },
    { what: 'the stacking of stacked line charts (drawn unstacked)', count: 1, detail: 'in Sheet1', kept: false },
  ]);
});

test('anchors follow the file\'s default column width', () => {
  const c = { type: 'column', series: [{ val_ref: 'Sheet1!A1:A2' }], from: [0, 0, 40, 0], to: [1, 1, 500, 0] };
  const out = build([sheet({ charts_in: [c] })], { defaults: { col_width_px: 80, row_height_px: null } });
  assert.deepEqual(out.sheets[0].objects[0].anchor, { from: [0, 0, 52, 0], to: [1, 1, 104, 0] });
});

test('charts as the host\'s chart reader writes them: legend words, bar titles, one-series titles, mixed series', () => {
  // The same records libs/exchange/tests/reply_test.cpp checks against the reader.
  const file = path.join(__dirname, '..', 'fixtures', 'charts', 'reply', 'charts_in.json');
  const read = JSON.parse(fs.readFileSync(file, 'utf8'));
  const at = (c) => Object.assign({}, c, { from: [1, 1, 0, 0], to: [6, 12, 0, 0] });
  const out = build([
    sheet({ name: 'Data', charts_in: ['bar-titles', 'line-two', 'pie-deleted', 'combo-scatter'].map((k) => at(read[k])) }),
    sheet({ name: 'Other data' }),
  ]);
  const [bar, line, pie, combo] = out.sheets[0].objects;
  assert.deepEqual([bar.type, line.type, pie.type, combo.type], ['bar', 'line', 'pie', 'scatter']);
  assert.deepEqual([bar.legend, line.legend, pie.legend, combo.legend], ['right', 'left', 'none', 'top']);
  assert.equal(bar.title, 'North', 'an untitled one-series chart takes its series\' name');
  assert.equal(line.title, '', 'two series and a deleted title give none');
  assert.equal(pie.title, '', 'a deleted title stays deleted');
  assert.equal(combo.title, 'Growth & share');
  assert.deepEqual(bar.axes, { x: { title: 'Revenue', min: null, max: null }, y: { title: 'Region', min: 0, max: 250, grid: false } });
  assert.equal(bar.series[0].colour, '#1f77b4');
  assert.equal(bar.series[0].values, 'Data!B2:B4');
  assert.equal(line.stacked, null);
  assert.equal(line.axes.y.grid, true);
  assert.deepEqual(line.series.map((s) => s.name), ['Costs', 'Series 2']);
  assert.equal(pie.axes.y.grid, true, 'no value axis shows the gridlines');
  assert.equal(pie.seriesIn, 'rows');
  assert.equal(pie.series[0].values, "'Other data'!B2:F2");
  assert.deepEqual(combo.axes.x, { title: '', min: 1, max: 5 });
  assert.deepEqual(combo.axes.y2, { title: 'Rate', min: null, max: 0.5 });
  assert.deepEqual(combo.series.map((s) => [s.type, s.axis]), [[undefined, undefined], ['line', 'secondary']]);
  assert.deepEqual(out.lost, [{ what: 'the stacking of stacked line charts (drawn unstacked)', count: 1, detail: 'in Data', kept: false }]);
});

test('chart corners keep their share of their cell', () => {
  const rows = [
    // [corner in the file, corner on the page]
    [[3, 4, 40, 10], [3, 4, 40, 10]],
    [[3, 4, 500, 99], [3, 4, 80, 40]],
    [[0, 0, 40, 10], [0, 0, 52, 12]],
    [[0, 0, 90, 30], [0, 0, 104, 24]],
    [[1.6, -2.4, -5, 3], [2, 0, 0, 4]],
    [[null, null, null, null], [0, 0, 0, 0]],
  ];
  for (const [from, want] of rows) {
    const c = { type: 'column', series: [{ val_ref: 'Sheet1!A1:A2' }], from: from, to: [9, 9, 0, 0] };
    const s = sheet({ widths: { 3: 80 }, heights: { 4: 40 }, default_col_px: 80, charts_in: [c] });
    const got = build([s]).sheets[0].objects[0].anchor.from;
    assert.deepEqual(got, want, JSON.stringify(from));
  }
});

test('sentences', () => {
  assert.deepEqual(I.lostSentences([
    { what: 'sparklines', count: 2, detail: 'in Data', kept: true },
    { what: 'shapes', count: 1, detail: 'Plan', kept: false },
  ]), ['Kept in the file, not applied here: sparklines (2) in Data.', 'Not kept: shapes, Plan.']);
  assert.equal(I.uncalculatedSentence([]), '');
  assert.equal(I.uncalculatedSentence([{ name: 'FOO', cells: 1, sheets: ['S'] }]),
    'QiroSheet does not calculate these functions yet, so 1 cell keeps the value Excel saved: FOO (1, S).');
  const nine = Array.from({ length: 9 }, (_, i) => ({ name: 'F' + i, cells: 1, sheets: [] }));
  assert.match(I.uncalculatedSentence(nine), /^QiroSheet does not calculate these functions yet, so 9 cells keep the value Excel saved: F0 \(1\); .*F7 \(1\), and 1 more\.$/);
});

test('cells with their default members left out build as the full records do', () => {
  const full = [
    cell(0, 0, 'text'),
    cell(1, 0, '=A1*2', { value: 4 }),
    cell(2, 0, '=SUM(A5)'),
    cell(3, 0, '', { style: { b: true } }),
    cell(4, 0, '=A1', { value: 1, link: true }),
    cell(5, 0, '=SEQUENCE(2)', { value: 1, array: true, array_ref: { range: [5, 0, 5, 1], dynamic: true } }),
  ];
  // As the host writes them: only members that differ from their default.
  const lean = full.map((c) => {
    const out = { c: c.c, r: c.r, src: c.src };
    for (const k of ['value', 'array', 'array_ref', 'link', 'style']) if (c[k] !== null && c[k] !== false) out[k] = c[k];
    return out;
  });
  const seen = (cells) => {
    const payload = { sheets: [sheet({ cells })] };
    const store = I.build(payload, makeStore, originOf).sheets[0].cells;
    assert.deepEqual(payload.sheets[0].cells, [], 'the answer\'s cells are let go');
    return { entries: store.entries(), pinned: store.pinned(), styles: store.styleEntries() };
  };
  assert.deepEqual(seen(lean), seen(full.map((c) => Object.assign({}, c))));

  // As columns, the form the host sends: the same stores, the looks shared.
  const bold = { b: true };
  const rows = [
    cell(0, 0, 'text', { style: bold }),
    cell(1, 0, '=A1*2', { value: 4, style: { i: true } }),
    cell(2, 0, '=SUM(A5)'),
    cell(3, 0, '', { style: bold }),
    cell(4, 0, '=A1', { value: 1, link: true }),
    cell(5, 0, '=SEQUENCE(2)', { value: 1, array: true, array_ref: { range: [5, 0, 5, 1], dynamic: true }, style: bold }),
    // inside the block the dynamic array writes: left out in both forms
    cell(5, 1, '2', { value: 2 }),
    cell(0, 2, '=B9', { value: { error: '#N/A' }, pending: true }),
    cell(1, 2, '=SUM(', { style: bold }),
    cell(2, 2, 'kept'),
    // plain numbers, which the host sends as numbers with the decimals apart
    cell(3, 2, '12', { style: bold }),
    cell(4, 2, '1.50'),
    cell(5, 2, '-0.25'),
    cell(6, 2, '2.0'),
    cell(7, 2, '-0'),
    cell(8, 2, '123456789012345'),
    // out of the grid: left out in both forms
    cell(16384, 2, 'far'),
  ];
  const numbers = { 12: 12, '1.50': 1.5, '-0.25': -0.25, 123456789012345: 123456789012345 };
  const src = rows.map((x) => (x.src in numbers ? numbers[x.src] : x.src));
  const columns = {
    runs: [0, 0, 6, 1, 5, 1, 2, 0, 9, 2, 16384, 1], src: src, places: [2, 2],
    styles: [bold, { i: true }], style: [1, 2, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0],
    value_at: [1, 4, 5, 6, 7], value: [4, 1, 1, 2, { error: '#N/A' }],
    flag_at: [4, 5, 7], flag: [4, 2, 1],
    array_at: [5], array_ref: [{ range: [5, 0, 5, 1], dynamic: true }],
  };
  const records = seen(rows.map((c) => Object.assign({}, c)));
  const flat = seen(columns);
  assert.deepEqual(flat, records);
  assert.equal(flat.entries.length, 14);
  assert.equal(flat.styles.find((e) => e.c === 3 && e.r === 0).style.b, true);
  assert.deepEqual(['D3', 'E3', 'F3', 'G3', 'H3', 'I3'].map((a) => flat.entries.find((e) => e.c === a.charCodeAt(0) - 65 && e.r === 2).src),
    ['12', '1.50', '-0.25', '2.0', '-0', '123456789012345']);
  // an older reply's rows with a column per cell
  const older = Object.assign({}, columns, { runs: undefined, rows: [0, 6, 1, 1, 2, 10], c: rows.map((x) => x.c) });
  assert.deepEqual(seen(older), records);
  // into a store that holds cells already, the numbers go in as their texts
  const held = new Cells();
  held.set(4, 2, 'old');
  held.loadCells([4, 5, 6], [2, 2, 2], [1.5, 7, -0.25], [2, 0, 2]);
  const fresh = new Cells();
  const engine = fresh.engine;
  fresh.engine = null;
  fresh.loadCells([4, 5, 6, 6], [2, 2, 2, 3], [1.5, 7, -0.25, 0.5], [2, 0, 2, 0]);
  fresh.engine = engine;
  assert.deepEqual(fresh.entries().pop().src, '0.5', 'a number not whole without its decimals reads as its shortest text');
  fresh.set(6, 3, '');
  assert.deepEqual(held.entries(), fresh.entries());
  assert.deepEqual(fresh.entries().map((e) => [e.src, e.value.n]), [['1.50', 1.5], ['7', 7], ['-0.25', -0.25]]);
  // a short or broken column leaves what it cannot place out, never throws
  const broken = seen({ rows: [0, 2], c: [0], src: ['a', 'b'], style: [1], styles: [] });
  assert.deepEqual(broken.entries.map((e) => e.src), ['a']);
  const run = seen({ runs: [0, 0, 2, 1, 16383, 2, 2, 'x', 1, 3], src: ['a', 'b', 'c', 'd', 'e', 'f'], style: [], styles: [] });
  assert.deepEqual(run.entries.map((e) => e.src), ['a', 'b']);
  // and leaves out a cell whose text is neither a text nor a number
  const odd = seen({ runs: [0, 0, 6], src: ['a', null, true, '', {}, 2], style: [], styles: [] });
  assert.deepEqual(odd.entries.map((e) => e.src), ['a', '2']);
});

// Through the host's real import (build/xlsx_dump): the notes of legacy and
// threaded comments reach the cells' looks, the tables the sheets' keep records.
const DUMP = path.join(__dirname, '..', '..', 'build', 'xlsx_dump');
const CORPUS = path.join(__dirname, '..', '..', '..', 'shared', 'corpus');
const dumped = (file) => JSON.parse(require('node:child_process').execFileSync(DUMP, [path.join(CORPUS, file)], { encoding: 'utf8', maxBuffer: 1 << 26 }));

test('imported notes and tables reach the page', { skip: !fs.existsSync(DUMP) && 'build/xlsx_dump is not built' }, () => {
  const threads = I.build(dumped('poi/64759.xlsx'), makeStore, originOf).sheets[0].cells;
  assert.deepEqual(threads.style(2, 1).note, { text: 'Pankaj Chaudhary: testing\n', author: 'Pankaj Chaudhary' });
  assert.deepEqual(threads.style(1, 2).note, { text: 'Microsoft Office User:\nSample Notes\n', author: 'Microsoft Office User' });

  const legacy = I.build(dumped('poi/comments.xlsx'), makeStore, originOf).sheets[0].cells;
  assert.deepEqual(legacy.style(0, 0).note, { text: 'comment top row1 (index0)\n', author: 'Sven Nissel' });

  const tables = I.build(dumped('readers/table-multiple.xlsx'), makeStore, originOf).sheets;
  assert.deepEqual(tables.map((s) => s.keep.tables.map((t) => [t.name, t.range])),
    [[['Inventory', [0, 0, 2, 4]]], [['Pricing', [0, 0, 1, 4]]], [['Sales_Bob', [0, 6, 1, 10]], ['Sales_Alice', [0, 0, 1, 4]]]]);
  assert.deepEqual(tables[0].keep.tables[0].columns.map((c) => c.name), ['Item', 'Type', 'Quantity']);
});
