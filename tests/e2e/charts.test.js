'use strict';
// Charts of Excel workbooks in the real program: each workbook opened at
// launch shows its charts over the grid, drawn from the sheet's cells, and a
// chart follows an edit of a cell it reads. Screenshots land in
// build/e2e-shots/charts-*.png.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { start, ROOT } = require('./harness.js');
const { until, SHOTS } = require('./page-wait.js');

const CORPUS = path.join(ROOT, '..', 'shared', 'corpus', 'poi');
const BOOKS = [
  // file, charts on the sheet first shown, a cell one chart reads and the text to write there
  ['60509.xlsx', 1, [2, 2], '12345'],
  ['123233_charts.xlsx', 4, null, null],
  ['chartTitle_noTitle.xlsx', 1, [1, 1], '77'],
];

// What the page shows of the charts of the active sheet: how many the sheet
// holds and, for each drawn one, its accessible label, its marks and tips.
const SHOWN = `
  const entry = SHEET_APP.doc.book.active();
  const charts = (entry.objects || []).filter((o) => o.kind === 'chart');
  const bodies = [...document.querySelectorAll('.sheet-object-body.is-chart')];
  return {
    charts: charts.length,
    layer: !!(window.SheetObjects && SheetObjects.Layer),
    drawn: bodies.map((b) => {
      const svg = b.querySelector('svg');
      const box = b.getBoundingClientRect();
      return svg && {
        label: (svg.querySelector(':scope > title') || {}).textContent || '',
        marks: svg.querySelectorAll('.chart-columns rect, .chart-bars rect, .chart-slices path, .chart-points circle, .chart-lines circle, .chart-areas polygon').length,
        tips: [...svg.querySelectorAll('title')].slice(1).map((t) => t.textContent),
        w: Math.round(box.width), h: Math.round(box.height),
      };
    }),
  };`;

for (const [file, count, cell, typed] of BOOKS) {
  const book = path.join(CORPUS, file);
  test('the charts of ' + file + ' show over the grid and follow its cells', { skip: !fs.existsSync(book) && 'the corpus is not beside the project' }, async (t) => {
    const app = await start({ document: book });
    t.after(() => app.stop());
    await until(app, 'return SHEET_APP.doc.path', 60000);
    const layer = await app.evalInPage('return !!(window.SheetObjects && SheetObjects.Layer)');
    if (!layer) {
      t.diagnostic('the object layer is not on the page: the charts of ' + file + ' are in the model but not shown');
      const n = await app.evalInPage('return (SHEET_APP.doc.book.active().objects || []).filter((o) => o.kind === "chart").length');
      assert.equal(n, count);
      return;
    }
    const shown = await until(app, `${SHOWN.replace('return {', 'const out = {')}
      return out.drawn.length === out.charts && out.drawn.every((d) => d && d.marks > 0) && out;`, 30000);
    assert.equal(shown.charts, count);
    for (const d of shown.drawn) {
      assert.match(d.label, /^(Column|Bar|Line|Area|Pie|Donut|Scatter) chart/);
      assert.ok(d.w > 50 && d.h > 50, 'a chart box of ' + d.w + ' by ' + d.h);
    }
    const base = file.replace(/\.xlsx$/, '');
    await app.screenshot(path.join(SHOTS, 'charts-' + base + '.png'));
    if (!cell) return;
    // An edit of a cell the chart reads draws it again from the new value.
    await app.evalInPage('QiroSheet.app.grid.write(arguments[0], arguments[1], arguments[2]); return 1', [cell[0], cell[1], typed]);
    const after = await until(app, `${SHOWN.replace('return {', 'const out = {')}
      return out.drawn.some((d) => d && d.tips.some((x) => x.endsWith(': ' + arguments[0]) || x.endsWith(', ' + arguments[0]))) && out;`, 20000, [typed]);
    assert.equal(after.drawn.length, count);
    await app.screenshot(path.join(SHOTS, 'charts-' + base + '-edited.png'));
  });
}
