'use strict';
// Charts bound to ranges: references, moving them, reading the numbers,
// making a chart from a block, colours, the look signature, the index of
// which charts read which cells, and drawing only when something changed.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');
const { hostOf, svgDocument } = require('./helpers/svg-dom.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'shell/charts', 'sheet-charts');
const C = globalThis.SheetCharts;
const V = globalThis.SheetValues;

// A reader over sheets given as rows of plain JS values: numbers, texts,
// booleans, '#N/A' for an error, a Date for a dated number, null for blank.
function reader(sheets) {
  const reads = { n: 0 };
  const typed = (x) => {
    if (x == null) return V.BLANK;
    if (typeof x === 'number') return V.num(x);
    if (typeof x === 'boolean') return V.bool(x);
    if (x instanceof Date) return { type: 'number', n: x.getTime() / V.DAY_MS, format: { kind: 'date' } };
    if (typeof x === 'string' && x[0] === '#') return V.err(x);
    return V.str(x);
  };
  const sheetOf = (name) => Object.keys(sheets).find((k) => k.toLowerCase() === String(name).toLowerCase());
  const read = (name, c, r) => {
    reads.n++;
    const k = sheetOf(name);
    if (!k) return null;
    const row = sheets[k][r];
    return typed(row ? row[c] : null);
  };
  read.used = (name) => {
    const k = sheetOf(name);
    if (!k) return null;
    const rows = sheets[k];
    return { rows: rows.length, cols: rows.reduce((m, r) => Math.max(m, r.length), 0) };
  };
  read.reads = reads;
  return read;
}

test('parseRef reads one qualified cell or range, ordered, and nothing else', () => {
  const cases = [
    ['Sheet1!B2', { sheet: 'Sheet1', c1: 1, r1: 1, c2: 1, r2: 1 }],
    ['Data!C9:A2', { sheet: 'Data', c1: 0, r1: 1, c2: 2, r2: 8 }],
    ["  'My sheet'!$A$1  ", { sheet: 'My sheet', c1: 0, r1: 0, c2: 0, r2: 0 }],
    ["'It''s'!A1:B2", { sheet: "It's", c1: 0, r1: 0, c2: 1, r2: 1 }],
    ['Лист1!A1', { sheet: 'Лист1', c1: 0, r1: 0, c2: 0, r2: 0 }],
    ['A1:B2', null],
    ['plain text', null],
    ['Sheet1!A:A', null],
    ['Sheet1!1:3', null],
    ['Sheet1!#REF!', null],
    ['#REF!', null],
    ['Sheet1!A1,Sheet1!B1', null],
    ['Sheet1!A1:Sheet1!A5', null],
    ['Sheet1!A1+1', null],
    ["'open!A1", null],
    [null, null],
  ];
  for (const [text, want] of cases) assert.deepEqual(C.parseRef(text), want, String(text));
});

test('formatRef quotes the sheet as formulas do and writes one cell once', () => {
  const cases = [
    [['Sheet1', 0, 0, 1, 4], 'Sheet1!A1:B5'],
    [['Sheet1', 2, 2, 2, 2], 'Sheet1!C3'],
    [['My sheet', 0, 0, 0, 1], "'My sheet'!A1:A2"],
    [["It's", 27, 9, 27, 9], "'It''s'!AB10"],
  ];
  for (const [args, want] of cases) {
    assert.equal(C.formatRef(...args), want);
    assert.deepEqual(C.parseRef(want), { sheet: args[0], c1: args[1], r1: args[2], c2: args[3], r2: args[4] });
  }
});

const chartOn = (sheet) => ({
  id: 'o1', kind: 'chart', type: 'column', range: sheet + '!A1:C5', seriesIn: 'columns',
  series: [{ name: sheet + '!B1', values: sheet + '!B2:B5', categories: sheet + '!A2:A5', colour: null }, { name: 'Plain', values: 'Other!C2:C5', categories: null }],
});

test('references move with inserted and deleted rows and columns of their sheet only', () => {
  const chart = chartOn('Data');
  const cases = [
    [['data', 'row', 2, 3], 'Data!A1:C8', 'Data!B2:B8', 'Data!B1'],
    [['Data', 'row', 0, 1], 'Data!A2:C6', 'Data!B3:B6', 'Data!B2'],
    [['Data', 'col', 1, 1], 'Data!A1:D5', 'Data!C2:C5', 'Data!C1'],
    [['Data', 'row', 1, -4], 'Data!A1:C1', '#REF!', 'Data!B1'],
    [['Data', 'col', 1, -1], 'Data!A1:B5', '#REF!', '#REF!'],
  ];
  for (const [args, range, values, name] of cases) {
    const out = C.restructure(chart, ...args);
    assert.deepEqual([out.range, out.series[0].values, out.series[0].name], [range, values, name], JSON.stringify(args));
    assert.equal(out.series[1].values, 'Other!C2:C5');
    assert.equal(out.series[1].name, 'Plain');
  }
  assert.equal(chart.range, 'Data!A1:C5', 'the chart given is not changed');
  const picture = { id: 'p1', kind: 'picture', anchor: {} };
  const objects = [chart, picture];
  const moved = C.restructureAll(objects, 'Data', 'row', 0, 2);
  assert.notEqual(moved, objects);
  assert.equal(moved[1], picture);
  assert.equal(moved[0].series[0].values, 'Data!B4:B7');
  assert.equal(C.restructureAll(objects, 'Elsewhere', 'row', 0, 2), objects);
});

test('a sheet rename rewrites the charts that read it, and no other list', () => {
  const objects = [chartOn('Data'), { id: 'p1', kind: 'picture' }];
  assert.equal(C.renameAll(objects, 'Nobody', 'Else'), objects);
  const out = C.renameAll(objects, 'DATA', 'Q4 figures');
  assert.notEqual(out, objects);
  assert.equal(out[0].series[0].values, "'Q4 figures'!B2:B5");
  assert.equal(out[0].range, "'Q4 figures'!A1:C5");
  assert.equal(out[0].series[1].values, 'Other!C2:C5');
  assert.equal(out[1], objects[1]);
  assert.equal(C.mapRefs(objects[0], (t) => t.toLowerCase()).series[1].name, 'Plain');
});

test('rangesOf gives the rectangles on sheets that exist', () => {
  const ids = { data: 1, other: 2 };
  const idOf = (n) => ids[n.toLowerCase()] ?? null;
  assert.deepEqual(C.rangesOf(chartOn('Data'), idOf), [
    { sheet: 1, c1: 1, r1: 1, c2: 1, r2: 4 }, { sheet: 1, c1: 0, r1: 1, c2: 0, r2: 4 }, { sheet: 1, c1: 1, r1: 0, c2: 1, r2: 0 },
    { sheet: 2, c1: 2, r1: 1, c2: 2, r2: 4 },
  ]);
  assert.deepEqual(C.rangesOf(chartOn('Gone'), idOf), [{ sheet: 2, c1: 2, r1: 1, c2: 2, r2: 4 }]);
});

test('numberOf: only finite numbers count; blanks, text, booleans and errors are gaps', () => {
  const cases = [[V.num(3), 3], [V.num(0), 0], [V.num(NaN), null], [V.num(Infinity), null], [V.str('3'), null], [V.bool(true), null],
    [V.err('#N/A'), null], [V.BLANK, null], [null, null], [undefined, null]];
  for (const [v, want] of cases) assert.equal(C.numberOf(v), want, JSON.stringify(v));
});

test('resolve reads names, values, categories and gaps the way the chart draws them', () => {
  const read = reader({
    Data: [
      [null, 'North', null],
      ['Jan', 10, 'x'],
      ['Feb', 'n/a', 2],
      ['Mar', 30, '#N/A'],
    ],
  });
  const chart = {
    type: 'column',
    series: [
      { name: 'Data!B1', values: 'Data!B2:B4', categories: 'Data!A2:A4' },
      { name: 'Data!C1', values: 'Data!C2:C4', categories: null, axis: 'secondary', type: 'line' },
      { name: '', values: 'Data!B2:C4', categories: null, type: 'column' },
      { name: 'Lost', values: 'Gone!A1:A3', categories: null },
    ],
  };
  const out = C.resolve(chart, read);
  assert.deepEqual(out.labels, ['Jan', 'Feb', 'Mar', '4', '5', '6']);
  assert.deepEqual(out.series.map((s) => s.name), ['North', 'Series 2', 'Series 3', 'Lost']);
  assert.deepEqual(out.series[0].values, [10, null, 30]);
  assert.deepEqual(out.series[1], { name: 'Series 2', values: [null, 2, null], axis: 'secondary', kind: 'line' });
  assert.deepEqual(out.series[2].values, [10, null, null, 2, 30, null]);
  assert.equal(out.series[2].kind, undefined);
  assert.deepEqual(out.series[3].values, []);
  assert.equal(out.gaps, 1 + 2 + 3);
  assert.equal(out.x, undefined);

  const scatter = C.resolve({ type: 'scatter', series: [{ name: 'S', values: 'Data!B2:B4', categories: 'Data!C2:C4' }] }, read);
  assert.deepEqual(scatter.x, [null, 2, null]);
  assert.deepEqual(scatter.series[0].x, [null, 2, null]);
  assert.deepEqual(scatter.labels, ['x', '2', '#N/A']);
});

test('resolve reads no more than a whole column per series and nothing past the used cells', () => {
  const read = reader({ Big: [[1, 2], [3, 4]] });
  const out = C.resolve({ type: 'line', series: [{ name: 'S', values: 'Big!A1:XFD1048576', categories: null }] }, read);
  const values = out.series[0].values;
  assert.equal(values.length, C.MAX_POINTS);
  assert.deepEqual(values.slice(0, 3), [1, 2, null]);
  assert.deepEqual(values.slice(16384, 16386), [3, 4]);
  assert.ok(read.reads.n <= 4, 'read ' + read.reads.n + ' cells');
});

test('seriesFrom: orientation, names and categories as Excel reads a block', () => {
  const grid = (rows, cols, at) => Array.from({ length: rows }, (_, r) => Array.from({ length: cols }, (_, c) => at(c, r)));
  const cases = [
    ['3 rows by 10 columns', grid(3, 10, (c, r) => c + r), 'rows', 3],
    ['10 rows by 3 columns', grid(10, 3, (c, r) => c + r), 'columns', 3],
    ['3 by 3', grid(3, 3, (c, r) => c + r), 'columns', 3],
  ];
  for (const [what, rows, seriesIn, count] of cases) {
    const read = reader({ S: rows });
    const ref = C.formatRef('S', 0, 0, rows[0].length - 1, rows.length - 1);
    const built = C.seriesFrom(ref, read);
    assert.equal(built.seriesIn, seriesIn, what);
    assert.equal(built.series.length, count, what);
    assert.equal(built.series[0].name, 'Series 1', what);
  }
  const table = reader({
    Sales: [
      ['Month', 'North', 'South'],
      ['Jan', 1, 2],
      ['Feb', 3, 4],
    ],
  });
  assert.deepEqual(C.seriesFrom('Sales!A1:C3', table), {
    seriesIn: 'columns', dates: false,
    series: [
      { name: 'Sales!B1', values: 'Sales!B2:B3', categories: 'Sales!A2:A3', colour: null },
      { name: 'Sales!C1', values: 'Sales!C2:C3', categories: 'Sales!A2:A3', colour: null },
    ],
  });
  const turned = C.seriesFrom('Sales!A1:C3', table, 'rows');
  assert.equal(turned.seriesIn, 'rows');
  assert.deepEqual(turned.series.map((s) => [s.name, s.values, s.categories]), [
    ['Sales!A2', 'Sales!B2:C2', 'Sales!B1:C1'], ['Sales!A3', 'Sales!B3:C3', 'Sales!B1:C1'],
  ]);
  // Numbers across make categories only for a scatter chart.
  const xy = reader({ P: [[1, 2], [2, 4], [3, 9]] });
  assert.equal(C.seriesFrom('P!A1:B3', xy).series.length, 2);
  assert.deepEqual(C.seriesFrom('P!A1:B3', xy, null, 'scatter').series.map((s) => [s.values, s.categories]), [['P!B1:B3', 'P!A1:A3']]);
});

test('guessType: dates make a line, shares of a whole a pie, anything else a column chart', () => {
  const one = (values) => reader({ S: values.map((v) => [v]) });
  const cases = [
    [[30, 30, 40], 'pie'],
    [[30, 30, 41], 'column'],
    [[0.25, 0.75], 'pie'],
    [[100], 'column'],
    [[50, 50.4], 'pie'],
    [[-10, 110], 'column'],
    [[11, 11, 11, 11, 11, 11, 11, 11, 12], 'column'],
    [[20, 'x', 80], 'pie'],
  ];
  for (const [values, want] of cases) {
    const read = one(values);
    const built = C.seriesFrom(C.formatRef('S', 0, 0, 0, values.length - 1), read);
    assert.equal(C.guessType(built, read), want, JSON.stringify(values));
  }
  const dated = reader({ D: [[new Date(Date.UTC(2024, 0, 1)), 3], [new Date(Date.UTC(2024, 1, 1)), 4]] });
  const built = C.seriesFrom('D!A1:B2', dated, 'rows');
  assert.equal(built.dates, true);
  assert.equal(C.guessType(built, dated), 'line');
});

test('fromRange and rebuild: a new chart from a block, read again with its colours by position', () => {
  const read = reader({ Sales: [['Month', 'North', 'South'], ['Jan', 1, 2], ['Feb', 3, 4]] });
  const anchor = { from: [4, 1, 0, 0], to: [9, 13, 0, 0] };
  const chart = C.fromRange('Sales!A1:C3', read, { title: 'Q1', anchor });
  assert.deepEqual([chart.kind, chart.type, chart.stacked, chart.title, chart.range, chart.legend], ['chart', 'column', null, 'Q1', 'Sales!A1:C3', 'right']);
  assert.deepEqual(chart.axes, { x: { title: '', min: null, max: null }, y: { title: '', min: null, max: null, grid: true } });
  assert.equal(chart.anchor, anchor);
  const single = C.fromRange({ sheet: 'Sales', c1: 1, r1: 0, c2: 1, r2: 2 }, read, { type: 'nonsense' });
  assert.deepEqual([single.type, single.legend, single.series.length], ['column', 'none', 1]);
  assert.equal(C.fromRange('Sales!B1:B3', read, { type: 'pie' }).legend, 'right');

  chart.series[0].colour = '#123456';
  chart.title = 'kept';
  const turned = C.rebuild(chart, read, { seriesIn: 'rows' });
  assert.deepEqual(turned.series.map((s) => [s.name, s.colour]), [['Sales!A2', '#123456'], ['Sales!A3', null]]);
  assert.equal(turned.title, 'kept');
  const moved = C.rebuild(chart, read, { range: 'Sales!A1:B3' });
  assert.deepEqual([moved.range, moved.series.length], ['Sales!A1:B3', 1]);
  const fromFile = Object.assign({}, chart, { range: null });
  assert.equal(C.rebuild(fromFile, read, {}), fromFile);
  assert.equal(C.rebuild(chart, read, { range: 'not a range' }), chart);
});

test('themeFor: own colours for eight series, the palette for pies and the ninth series on', () => {
  const series = Array.from({ length: 10 }, (_, i) => ({ colour: i % 2 ? '#00000' + i : null }));
  const screen = C.themeFor({ type: 'column', series });
  assert.equal(screen.series.length, 8);
  assert.deepEqual(screen.series.slice(0, 4), ['var(--qo-chart-1)', '#000001', 'var(--qo-chart-3)', '#000003']);
  assert.deepEqual([screen.text, screen.muted, screen.border], ['var(--qo-ui-text)', 'var(--qo-ui-text-muted)', 'var(--qo-ui-border)']);
  const pie = C.themeFor({ type: 'pie', series: [{ colour: '#ff0000' }] }, true);
  assert.deepEqual(pie.series, C.PRINT_PALETTE);
  assert.deepEqual([pie.text, pie.muted, pie.border], ['#1f2430', '#5b6275', '#d8dde6']);
});

test('describe and configFor: the accessible text and the renderer settings', () => {
  const chart = { type: 'area', title: 'Q1', series: [{ values: 'S!A1:A3' }, { values: '', axis: 'secondary' }] };
  const data = { series: [{ name: 'North' }, { name: 'Series 2' }] };
  assert.equal(C.describe(chart, data), 'Area chart, Q1: North from S!A1:A3; Series 2 (right axis) from no range');
  assert.equal(C.describe({ type: 'odd', series: [] }, { series: [] }), 'Column chart: ');
  const cfg = C.configFor({ type: 'odd', stacked: 'percent', series: [] }, { series: [] }, false);
  assert.deepEqual([cfg.type, cfg.legend, cfg.stacked, cfg.fontSize, cfg.tooltips], ['column', 'right', 'percent', 11, true]);
});

test('lookOf: the chart without id, anchor and kept, keys sorted, empty fields left out', () => {
  const chart = {
    id: 'o3', kind: 'chart', anchor: { from: [0, 0, 0, 0], to: [1, 1, 0, 0] }, kept: { id: 4, look: 'x' },
    type: 'line', title: '', stacked: null, legend: 'right', range: null,
    series: [{ values: 'S!A1:A3', name: 'n', categories: null, colour: null, axis: undefined }],
    axes: { y: { min: null, grid: true, title: '' }, x: { title: 'T' } },
  };
  assert.equal(C.lookOf(chart), '{"axes":{"x":{"title":"T"},"y":{"grid":true}},"kind":"chart","legend":"right","series":[{"name":"n","values":"S!A1:A3"}],"type":"line"}');
  const moved = Object.assign({}, chart, { id: 'o9', anchor: null, kept: null });
  assert.equal(C.lookOf(moved), C.lookOf(chart));
  assert.notEqual(C.lookOf(Object.assign({}, chart, { legend: 'left' })), C.lookOf(chart));
});

test('the index answers the charts whose rectangles hold a touched cell', () => {
  const index = new C.Index();
  index.set(1, { id: 'o1' }, [{ sheet: 1, c1: 1, r1: 1, c2: 1, r2: 4 }]);
  index.set(1, { id: 'o2' }, [{ sheet: 1, c1: 0, r1: 0, c2: 20, r2: 0 }, { sheet: 2, c1: 0, r1: 0, c2: 0, r2: 0 }]);
  index.set(2, { id: 'o3' }, [{ sheet: 2, c1: 5, r1: 5, c2: 6, r2: 6 }]);
  const cases = [
    [['1:1:2'], ['chart:1:o1']],
    [['1:3:0', '2:0:0'], ['chart:1:o2']],
    [['2:6:6', '1:1:4'], ['chart:1:o1', 'chart:2:o3']],
    [['1:9:9', 'junk', '1:2', '1:1:2:3'], []],
  ];
  for (const [cells, want] of cases) assert.deepEqual([...index.affected(cells)].sort(), want, cells.join(' '));
  assert.deepEqual(index.keys().sort(), ['chart:1:o1', 'chart:1:o2', 'chart:2:o3']);
  index.remove('chart:1:o1');
  assert.deepEqual([...index.affected(['1:1:2'])], []);
  index.clear();
  assert.deepEqual(index.keys(), []);
  assert.deepEqual([...index.affected(['1:3:0'])], []);
});

test('draw redraws only when the data, the settings or the size changed', () => {
  const values = [[1, 'a'], [2, 'b']];
  const read = reader({ S: values });
  const chart = { id: 'o1', kind: 'chart', type: 'pie', title: 'T', series: [{ name: 'S', values: 'S!A1:A2', categories: 'S!B1:B2', colour: '#f00' }], legend: 'right' };
  const body = hostOf(300, 200);
  assert.equal(C.draw(chart, body, read), true);
  assert.equal(body.className, 'sheet-object-body is-chart');
  // A pie's own series colour is not used: the slices take the palette.
  assert.deepEqual(body.firstChild.find('path').map((p) => p.getAttribute('fill')), ['var(--qo-chart-1)', 'var(--qo-chart-2)']);
  assert.equal(C.draw(chart, body, read), false);
  values[1][0] = 5;
  assert.equal(C.draw(chart, body, read), true);
  assert.equal(C.draw(chart, body, read), false);
  values[1][1] = 'c';
  assert.equal(C.draw(chart, body, read), true);
  body.clientWidth = 310;
  assert.equal(C.draw(chart, body, read), true);
  assert.equal(C.draw(Object.assign({}, chart, { title: 'U' }), body, read), true);
  assert.equal(C.draw(Object.assign({}, chart, { title: 'U' }), body, read), false);
});

test('svgOf is empty without a document and draws in the print colours with one', (t) => {
  const chart = { type: 'column', series: [{ name: 'S', values: 'S!A1:A2' }], legend: 'none' };
  const read = reader({ S: [[1], [2]] });
  assert.equal(C.svgOf(chart, read, 300, 200), '');
  const doc = svgDocument();
  globalThis.document = doc;
  let seen = null;
  globalThis.XMLSerializer = class { serializeToString(n) { seen = n; return '<svg/>'; } };
  t.after(() => { delete globalThis.document; delete globalThis.XMLSerializer; });
  assert.equal(C.svgOf(chart, read, 300, 200), '<svg/>');
  assert.equal(seen.getAttribute('viewBox'), '0 0 300 200');
  assert.deepEqual(seen.find('rect', 'chart-columns').map((r) => r.getAttribute('fill')), ['#2a78d6', '#2a78d6']);
});
