'use strict';
// The chart commands on the start page in Chromium: inserting from a block
// and where the chart lands, the Chart tab and the remembered tab, every
// field of the panel one undo step, Switch rows and columns, the data range
// typed in the panel (refused, on the active sheet, cut to the used cells),
// the panel's wish, and Delete with Undo.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage } = require('./harness.js');

let opened;
test.before(async () => {
  opened = await openPage();
  await opened.page.waitForFunction(() => window.SHEET_APP && QiroSheet.app.grid);
});
test.after(async () => { if (opened) await opened.close(); });

// Runs fn in the page on a fresh blank sheet with no objects; fn gets the app and a few helpers.
function run(fn, arg) {
  return opened.page.evaluate(([body, a]) => {
    const app = QiroSheet.app;
    const $ = (id) => document.getElementById(id);
    for (const dlg of document.querySelectorAll('dialog[open]')) dlg.close();
    app.doc.book.sheets.slice(1).forEach((s) => app.doc.book.remove(s.id));
    const s = app.sheet();
    for (const e of s.cells.entries()) s.cells.set(e.c, e.r, '');
    s.objects = [];
    s.layout = null;
    app.history.done.length = 0; app.history.undone.length = 0;
    if (app.tabs) app.tabs.render();
    app.mount();
    app.highlightTab('home');
    $('chart-panel-close').click();
    $('s-note').textContent = '';
    const h = {
      $, note: () => $('s-note').textContent, steps: () => app.history.done.length,
      fill: (rows, c0 = 0, r0 = 0) => rows.forEach((row, r) => row.forEach((t, c) => { if (t !== '') app.grid.cells.set(c0 + c, r0 + r, String(t)); })),
      months: () => h.fill([['Month', 'North', 'South'], ['Jan', '12', '7'], ['Feb', '18', '9'], ['Mar', '9', '14']]),
      chart: () => { const c = app.selectedChart(); return c && JSON.parse(JSON.stringify(c)); },
      tab: () => document.querySelector('.ribbon-tab.active').dataset.tab,
      chartTab: () => !document.querySelector('.ribbon-tab[data-tab="chart"]').classList.contains('hidden'),
      change: (el, value) => {
        if (el.type === 'checkbox') el.checked = value; else el.value = value;
        el.dispatchEvent(new Event('change', { bubbles: true }));
      },
      series: (i, label) => $('cp-series').querySelector('[aria-label="' + label + ' of series ' + (i + 1) + '"]'),
    };
    // eslint-disable-next-line no-new-func
    return new Function('app', 'h', 'a', 'return (' + body + ')(app, h, a)')(app, h, a);
  }, [fn.toString(), arg]);
}

test('inserting: nothing on an empty cell, the whole table from one cell of it, placed beside it', async () => {
  const got = await run((app, h) => {
    const out = {};
    app.grid.select(4, 4);
    h.$('btn-insert-chart').click();
    out.empty = { note: h.note(), steps: h.steps(), objects: app.sheet().objects.length };
    h.months();
    app.grid.colSizes.set(2, 150);
    app.grid.reflow();
    app.highlightTab('data');
    app.grid.select(1, 2);
    h.$('btn-insert-chart').click();
    const c = h.chart();
    const geo = app.objects.geometry();
    out.made = {
      note: h.note(), steps: h.steps(), type: c.type, legend: c.legend, range: c.range,
      names: SheetCharts.resolve(c, app.readCell).series.map((s) => s.name),
      tab: h.tab(), chartTab: h.chartTab(), selected: app.objects.selected() === c.id,
      box: SheetObjects.rectOf(c.anchor, geo), right: geo.colStart(3), top: geo.rowStart(0),
    };
    h.fill([['a', 'b'], ['c', 'd']], 6, 10);
    app.grid.select(6, 10);
    h.$('btn-insert-chart').click();
    out.words = { note: h.note(), steps: h.steps() };
    return out;
  });
  assert.deepEqual(got.empty, { note: 'select the cells to chart first', steps: 0, objects: 0 });
  const m = got.made;
  assert.equal(m.note, 'inserted a column chart of Sheet1!A1:C4');
  assert.deepEqual([m.steps, m.type, m.legend, m.range], [1, 'column', 'right', 'Sheet1!A1:C4']);
  assert.deepEqual(m.names, ['North', 'South']);
  assert.deepEqual([m.tab, m.chartTab, m.selected], ['chart', true, true]);
  assert.deepEqual(m.box, { x: m.right + 16, y: m.top + 8, w: 480, h: 288 });
  assert.deepEqual(got.words, { note: 'there are no numbers in Sheet1!G11:H12 to chart', steps: 1 });
});

test('"Of type" inserts that type and reads "Of type" again; a selected block is taken as it is', async () => {
  const got = await run((app, h) => {
    const out = [];
    h.months();
    for (const [type, c0, r0, c1, r1] of [['line', 1, 1, 1, 1], ['area', 0, 0, 1, 3], ['pie', 1, 3, 0, 0]]) {
      app.grid.select(c0, r0);
      app.grid.extendTo(c1, r1);
      h.change(h.$('chart-insert-type'), type);
      const c = h.chart();
      out.push({ type: c.type, range: c.range, note: h.note(), box: h.$('chart-insert-type').value });
    }
    return out;
  });
  assert.deepEqual(got, [
    { type: 'line', range: 'Sheet1!A1:C4', note: 'inserted a line chart of Sheet1!A1:C4', box: '' },
    { type: 'area', range: 'Sheet1!A1:B4', note: 'inserted an area chart of Sheet1!A1:B4', box: '' },
    { type: 'pie', range: 'Sheet1!A1:B4', note: 'inserted a pie chart of Sheet1!A1:B4', box: '' },
  ]);
});

test('the Chart tab opens with a chart and gives back the tab open before', async () => {
  const got = await run((app, h) => {
    const out = {};
    h.months();
    app.grid.select(0, 0);
    app.highlightTab('formulas');
    app.insertChart();
    const id = h.chart().id;
    out.selected = { tab: h.tab(), shown: h.chartTab() };
    app.objects.select(null);
    out.cell = { tab: h.tab(), shown: h.chartTab() };
    app.highlightTab('data');
    app.objects.select(id);
    app.highlightTab('view');
    app.objects.select(null);
    out.moved = { tab: h.tab(), shown: h.chartTab() };
    return out;
  });
  assert.deepEqual(got.selected, { tab: 'chart', shown: true });
  assert.deepEqual(got.cell, { tab: 'formulas', shown: false });
  assert.deepEqual(got.moved, { tab: 'view', shown: false });
});

test('every ribbon and panel field is one undo step, and Undo takes each back', async () => {
  const got = await run((app, h) => {
    h.months();
    app.grid.select(0, 0);
    app.insertChart('column');
    h.$('btn-chart-properties').click();
    const first = h.chart();
    const steps = [];
    // Each field, the value given, and the steps it makes: none when the chart stays as it is.
    const cases = [
      [() => h.$('cp-title'), '  Sales by month  ', 1],
      [() => h.$('chart-stack'), 'stacked', 1],
      [() => h.$('chart-type'), 'line', 1],
      [() => h.$('chart-legend'), 'bottom', 1],
      [() => h.$('chk-chart-grid'), false, 1],
      [() => h.$('cp-x-title'), ' Month ', 1],
      [() => h.$('cp-y-title'), 'Units', 1],
      [() => h.$('cp-y-min'), '5', 1],
      [() => h.$('cp-y-max'), '30', 1],
      [() => h.$('cp-y-max'), 'x', 1],
      [() => h.$('cp-y-max'), '', 0],
      [() => h.series(0, 'Name'), 'Up north', 1],
      [() => h.series(1, 'Colour'), '#112233', 1],
      [() => h.series(1, 'Drawn as'), 'column', 1],
      [() => h.series(0, 'Drawn as'), 'line', 0],
      [() => h.series(0, 'Drawn as'), 'area', 1],
      [() => h.series(0, 'Drawn as'), 'line', 1],
      [() => h.series(1, 'Axis'), 'secondary', 1],
      [() => h.$('cp-y2-title'), 'Right', 1],
      [() => h.$('cp-y2-max'), '40', 1],
    ];
    const want = cases.map((k) => k[2]).concat([1]);
    const charts = [first];
    for (const [el, value, n] of cases) {
      const before = h.steps();
      h.change(el(), value);
      if (n) charts.push(h.chart());
      steps.push(h.steps() - before);
    }
    const before = h.steps();
    h.series(1, 'Colour').closest('.series-line').querySelector('button').click();
    steps.push(h.steps() - before);
    charts.push(h.chart());
    const last = h.chart();
    const panel = {
      y2: !h.$('cp-y2').hidden, auto: h.series(1, 'Colour').closest('.series-line').querySelector('button').disabled,
      name: h.series(0, 'Name').value, drawn: [h.series(0, 'Drawn as').value, h.series(1, 'Drawn as').value],
    };
    const undone = [];
    for (let i = charts.length - 2; i >= 0; i--) { app.undo(); undone.push(JSON.stringify(h.chart()) === JSON.stringify(charts[i])); }
    return { steps, want, last, panel, undone, title: h.$('cp-title').value };
  });
  assert.deepEqual(got.steps, got.want);
  const c = got.last;
  assert.equal(c.title, 'Sales by month');
  assert.deepEqual([c.type, c.stacked, c.legend], ['line', null, 'bottom']);
  assert.deepEqual(c.axes.x.title, 'Month');
  assert.deepEqual([c.axes.y.title, c.axes.y.min, c.axes.y.max, c.axes.y.grid], ['Units', 5, null, false]);
  assert.deepEqual([c.axes.y2.title, c.axes.y2.max], ['Right', 40]);
  assert.deepEqual(c.series.map((s) => [s.name, s.colour, s.type, s.axis]), [
    ['Up north', null, undefined, undefined],
    ['Sheet1!C1', null, 'column', 'secondary'],
  ]);
  assert.deepEqual(got.panel, { y2: true, auto: true, name: 'Up north', drawn: ['', 'column'] });
  assert.ok(got.undone.every(Boolean), JSON.stringify(got.undone));
  assert.equal(got.title, '');
});

test('switching rows and columns keeps colours by position; series in and the typed range read the block again', async () => {
  const got = await run((app, h) => {
    const out = {};
    h.months();
    app.grid.select(0, 0);
    app.insertChart('column');
    h.change(h.series(0, 'Colour'), '#aa0000');
    h.$('btn-chart-switch').click();
    let c = h.chart();
    out.rows = { seriesIn: c.seriesIn, count: c.series.length, colours: c.series.map((s) => s.colour), steps: h.steps(), box: h.$('cp-series-in').value };
    h.change(h.$('cp-series-in'), 'columns');
    c = h.chart();
    out.columns = { seriesIn: c.seriesIn, count: c.series.length, colours: c.series.map((s) => s.colour) };
    h.change(h.$('cp-range'), ' A1:B4 ');
    out.plain = { range: h.chart().range, box: h.$('cp-range').value, count: h.chart().series.length };
    const steps = h.steps();
    h.change(h.$('cp-range'), 'Nowhere!A1:B4');
    out.refused = { note: h.note(), box: h.$('cp-range').value, steps: h.steps() - steps, range: h.chart().range };
    h.change(h.$('cp-range'), 'not a range');
    out.words = h.note();
    h.change(h.$('cp-range'), 'A1:XFD1048576');
    out.whole = { range: h.chart().range, names: SheetCharts.resolve(h.chart(), app.readCell).series.map((s) => s.name) };
    const other = app.doc.book.add('Other sheet');
    other.cells.set(0, 0, 'x'); other.cells.set(0, 1, '3'); other.cells.set(0, 2, '4');
    h.change(h.$('cp-range'), "'other SHEET'!A1:A3");
    out.elsewhere = h.chart().range;
    return out;
  });
  assert.deepEqual(got.rows, { seriesIn: 'rows', count: 3, colours: ['#aa0000', null, null], steps: 3, box: 'rows' });
  assert.deepEqual(got.columns, { seriesIn: 'columns', count: 2, colours: ['#aa0000', null] });
  assert.deepEqual(got.plain, { range: 'Sheet1!A1:B4', box: 'Sheet1!A1:B4', count: 1 });
  assert.deepEqual(got.refused, {
    note: '\u201CNowhere!A1:B4\u201D is not a range of cells; the chart keeps Sheet1!A1:B4',
    box: 'Sheet1!A1:B4', steps: 0, range: 'Sheet1!A1:B4',
  });
  assert.equal(got.words, '\u201Cnot a range\u201D is not a range of cells; the chart keeps Sheet1!A1:B4');
  assert.deepEqual(got.whole, { range: 'Sheet1!A1:C4', names: ['North', 'South'] });
  assert.equal(got.elsewhere, "'Other sheet'!A1:A3");
});

test('a chart with no block cannot switch, and its refused range keeps "its data"', async () => {
  const got = await run((app, h) => {
    h.months();
    const chart = {
      id: 'k1', kind: 'chart', type: 'column', stacked: null, title: '', range: null, seriesIn: 'columns', legend: 'right',
      series: [{ name: 'Kept', values: 'Sheet1!B2:B4', categories: null, colour: 'red' }], axes: { x: { title: '' }, y: { title: '', grid: true } },
      anchor: { from: [4, 1, 0, 0], to: [8, 12, 0, 0] },
    };
    app.objects.add(chart);
    const out = { disabled: h.$('btn-chart-switch').disabled, colour: h.series(0, 'Colour').value, auto: h.series(0, 'Colour').nextSibling.disabled };
    h.$('btn-chart-switch').click();
    h.change(h.$('cp-range'), 'Nope!A1');
    out.note = h.note();
    out.steps = h.steps();
    document.documentElement.style.setProperty('--qo-chart-1', '#123456');
    h.change(h.series(0, 'Name'), '<img src=x onerror="window.__ran=1">');
    h.series(0, 'Colour').nextSibling.click();
    out.theme = h.series(0, 'Colour').value;
    document.documentElement.style.setProperty('--qo-chart-1', 'rgb(1, 2, 3)');
    app.showChartTab();
    out.fallback = h.series(0, 'Colour').value;
    document.documentElement.style.removeProperty('--qo-chart-1');
    out.name = h.series(0, 'Name').value;
    out.markup = document.querySelectorAll('#chart-panel img, .sheet-object img').length + (window.__ran ? 1 : 0);
    return out;
  });
  assert.deepEqual(got, {
    disabled: true, colour: '#2a78d6', auto: false,
    note: '\u201CNope!A1\u201D is not a range of cells; the chart keeps its data', steps: 1,
    theme: '#123456', fallback: '#2a78d6', name: '<img src=x onerror="window.__ran=1">', markup: 0,
  });
});

test('the panel shows only while a chart is selected and wanted; Delete and Undo', async () => {
  const got = await run((app, h) => {
    const out = {};
    const shown = () => !h.$('chart-panel').hidden;
    h.months();
    app.grid.select(0, 0);
    app.insertChart();
    const id = h.chart().id;
    out.start = shown();
    h.$('btn-chart-properties').click();
    out.wanted = shown();
    app.objects.select(null);
    out.deselected = shown();
    app.objects.select(id);
    out.again = shown();
    h.$('btn-chart-properties').click();
    out.pressedAgain = shown();
    h.$('btn-chart-properties').click();
    h.$('chart-panel-close').click();
    app.objects.select(null);
    app.objects.select(id);
    out.closed = shown();
    const steps = h.steps();
    h.$('btn-chart-delete').click();
    out.deleted = { objects: app.sheet().objects.length, tab: h.chartTab(), steps: h.steps() - steps, focus: document.activeElement === app.grid.host || app.grid.host.contains(document.activeElement) };
    app.undo();
    out.back = { objects: app.sheet().objects.map((o) => o.id), drawn: document.querySelectorAll('.sheet-object').length };
    return out;
  });
  assert.deepEqual(got, {
    start: false, wanted: true, deselected: false, again: true, pressedAgain: false, closed: false,
    deleted: { objects: 0, tab: false, steps: 1, focus: true },
    back: { objects: ['o1'], drawn: 1 },
  });
  assert.deepEqual(opened.errors, []);
});
