'use strict';
// The chart commands in the real program, by real clicks and keys: a block
// of months with two columns of numbers charted from one selected cell of
// it, the Chart tab open, the title typed in the panel, Undo taking the
// title back, and Delete then Undo bringing the chart back. The chart with
// its panel is saved as a picture to look at. The driver types lower-case
// ASCII only.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { start, ROOT } = require('./harness.js');
const { until } = require('./page-wait.js');
const { pointer, middle, click, chord } = require('./clicks.js');

const SHOTS = path.join(ROOT, 'tests', 'out');
const CHART = 'const c = QiroSheet.app.selectedChart(); return c && JSON.parse(JSON.stringify(c))';
const TAB = 'return document.querySelector(".ribbon-tab.active").dataset.tab';

async function clickCell(app, c, r) {
  const at = await app.evalInPage(`const g = SHEET_APP.grid(), n = g.port.getBoundingClientRect();
    return { x: n.left + g.colSizes.start(arguments[0]) + 20, y: n.top + g.rowSizes.start(arguments[1]) + 10 };`, [c, r]);
  await pointer(app, at.x, at.y);
}

async function ribbonTab(app, name) {
  await pointer(app, ...Object.values(await middle(app, `.ribbon-tab[data-tab="${name}"]`)));
}

test('a chart inserted from one cell, titled in its panel, undone, deleted and brought back', async (t) => {
  const app = await start();
  t.after(() => app.stop());
  await until(app, 'return !!(window.SHEET_APP && SHEET_APP.grid() && QiroSheet.app.insertChart)', 60000);

  await app.evalInPage(`const g = SHEET_APP.grid();
    [['Month', 'North', 'South'], ['Jan', '12', '7'], ['Feb', '18', '9'], ['Mar', '9', '14'], ['Apr', '22', '11']]
      .forEach((row, r) => row.forEach((t, c) => g.write(c, r, t))); return 1`);
  await clickCell(app, 1, 2);
  await ribbonTab(app, 'insert');
  await click(app, 'btn-insert-chart');
  const chart = await until(app, CHART, 5000);
  assert.equal(chart.type, 'column');
  assert.equal(chart.range, 'Sheet1!A1:C5');
  assert.deepEqual(await app.evalInPage(`const c = QiroSheet.app.selectedChart();
    return SheetCharts.resolve(c, QiroSheet.app.readCell).series.map((s) => s.name)`), ['North', 'South']);
  assert.equal(await app.evalInPage(TAB), 'chart');
  assert.equal(await app.evalInPage('return document.getElementById("s-note").textContent'), 'inserted a column chart of Sheet1!A1:C5');

  // The title typed in the panel, one step that Undo takes back.
  await click(app, 'btn-chart-properties');
  await until(app, 'return !document.getElementById("chart-panel").hidden', 5000);
  await pointer(app, ...Object.values(await middle(app, '#cp-title')));
  await app.sendKeys('sales by month\uE004');
  assert.equal(await until(app, `const c = QiroSheet.app.selectedChart(); return c && c.title`, 5000), 'sales by month');
  await until(app, 'return document.querySelector(".sheet-object.is-selected svg") !== null', 5000);
  await app.screenshot(path.join(SHOTS, 'editing-charts-panel.png'));
  await ribbonTab(app, 'home');
  await click(app, 'btn-undo');
  assert.equal(await until(app, `const c = QiroSheet.app.selectedChart(); return c && c.title === '' && 'untitled'`, 5000), 'untitled');
  assert.equal(await app.evalInPage('return document.getElementById("cp-title").value'), '');

  // Delete, then Ctrl+Z on the grid brings the chart back.
  await ribbonTab(app, 'chart');
  await click(app, 'btn-chart-delete');
  await until(app, 'return SHEET_APP.grid() && QiroSheet.app.sheet().objects.length === 0', 5000);
  assert.equal(await app.evalInPage('return document.querySelector(".ribbon-tab[data-tab=chart]").classList.contains("hidden")'), true);
  assert.equal(await app.evalInPage(TAB), 'insert');
  await chord(app, 'z');
  assert.equal(await until(app, 'return QiroSheet.app.sheet().objects.length === 1 && document.querySelectorAll(".sheet-object svg").length', 5000), 1);
  assert.equal(await app.evalInPage('return QiroSheet.app.sheet().objects[0].range'), 'Sheet1!A1:C5');
  await app.screenshot(path.join(SHOTS, 'editing-charts-back.png'));
});
