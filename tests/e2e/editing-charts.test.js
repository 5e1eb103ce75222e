'use strict';
// The chart commands in the real program, by real clicks and keys: a block
// of months with two columns of numbers charted from one selected cell of
// it, the Chart tab open, the title typed in the panel, Undo taking the
// title back, and Delete then Undo bringing the chart back; titled again,
// the chart is exported (build/xlsx_write) and read back by openpyxl with
// its type, title and series references. The chart with its panel is saved
// as a picture to look at. The driver types lower-case ASCII only.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { start, ROOT } = require('./harness.js');
const { until } = require('./page-wait.js');
const { pointer, middle, click, chord } = require('./clicks.js');

const SHOTS = path.join(ROOT, 'tests', 'out');
const CHART = 'const c = QiroSheet.app.selectedChart(); return c && JSON.parse(JSON.stringify(c))';
const TAB = 'return document.querySelector(".ribbon-tab.active").dataset.tab';
const WRITE = path.join(ROOT, 'build', 'xlsx_write');
const PY = '/usr/bin/python3';
const haveOpenpyxl = (() => { try { execFileSync(PY, ['-c', 'import openpyxl'], { stdio: 'ignore' }); return true; } catch (_) { return false; } })();

// The charts of an Excel file as openpyxl reads them.
const READ_CHARTS = `
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
def text(t):
    if t is None or t.tx is None or t.tx.rich is None: return None
    return ''.join(r.t for p in t.tx.rich.p for r in (p.r or []))
def ref(x):
    if x is None: return None
    for k in ('numRef', 'strRef'):
        if getattr(x, k, None) is not None: return getattr(x, k).f
    return None
out = []
for ch in ws._charts:
    out.append({'kind': type(ch).__name__, 'dir': getattr(ch, 'type', None), 'title': text(ch.title),
                'series': [[ref(s.tx), ref(s.cat), ref(s.val)] for s in ch.series]})
print(json.dumps(out))
`;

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

  // Titled again, exported, and read back by openpyxl.
  if (!fs.existsSync(WRITE) || !haveOpenpyxl) { t.diagnostic('no build/xlsx_write or openpyxl: the export is not read back'); return; }
  await app.evalInPage('const o = QiroSheet.app.objects; o.select(o.list[0].id); return 1');
  await until(app, 'return !document.getElementById("chart-panel").hidden', 5000);
  await pointer(app, ...Object.values(await middle(app, '#cp-title')));
  await app.sendKeys('sales by month\uE004');
  await until(app, `const c = QiroSheet.app.selectedChart(); return c && c.title === 'sales by month'`, 5000);
  const book = await app.evalInPage(`const a = QiroSheet.app, d = a.doc;
    const call = SheetIO.messageText('export_xlsx', { book: SheetXlsxExport.build(d.book, d.manifest, d.calc, d.defaults) });
    return call.slice(call.indexOf('"args":{"book":') + 15, -2);`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qirosheet-chart-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.writeFileSync(path.join(dir, 'book.json'), book);
  execFileSync(WRITE, [path.join(dir, 'book.json'), path.join(dir, 'out.xlsx')]);
  const read = JSON.parse(execFileSync(PY, ['-c', READ_CHARTS, path.join(dir, 'out.xlsx')], { encoding: 'utf8' }));
  const plain = (f) => (f == null ? null : f.replace(/\$/g, ''));
  assert.deepEqual(read.map((c) => ({ ...c, series: c.series.map((s) => s.map(plain)) })), [{
    kind: 'BarChart', dir: 'col', title: 'sales by month',
    series: [['Sheet1!B1', 'Sheet1!A2:A5', 'Sheet1!B2:B5'], ['Sheet1!C1', 'Sheet1!A2:A5', 'Sheet1!C2:C5']],
  }]);
});
