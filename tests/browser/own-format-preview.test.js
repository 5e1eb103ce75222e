'use strict';
// The sheet preview part of a hostile sheet opened in Chromium as a plain
// page, with no content security policy to save it: nothing in the cells,
// the formulas or the sheet name may run, and every text shows as typed.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage } = require('./harness.js');
const { loadPage } = require('../js/helpers/page.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'cells', 'workbook', 'grid', 'sheetio');
const IO = globalThis.SheetIO;
const G = globalThis.SheetGrid;
const W = globalThis.SheetWorkbook;

const HOSTILE = [
  '<script>window.__ran = "script"</script>',
  '"><img src=x onerror="window.__ran = \'img\'">',
  "x'><svg onload=\"window.__ran = 'svg'\"></svg>",
  '</td></tr></table><iframe srcdoc="<script>parent.__ran = 1</script>"></iframe>',
  '<a href="javascript:window.__ran=1" id="link">x</a>',
  '&lt;script&gt;',
];
const FORMULA = '="<img src=x onerror=window.__ran=9>"&"\'"';
const NAME = '</title><script>window.__ran = "title"</script>';

function hostileSheet() {
  const wb = W.blank();
  const s = wb.active();
  wb.rename(s.id, NAME);
  HOSTILE.forEach((text, i) => s.cells.set(i, 0, text));
  s.cells.set(0, 1, FORMULA);
  wb.recalcAll();
  return s;
}

test('a preview of a hostile sheet runs nothing and shows its texts', async (t) => {
  const sheet = hostileSheet();
  const html = IO.sheetHtml(sheet, G.columnName, G.formatValue, null);
  const { page, origin, close } = await openPage();
  t.after(close);
  const dialogs = [];
  page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss().catch(() => {}); });
  await page.route('**/preview-part.html', (route) => route.fulfill({
    status: 200, contentType: 'text/html; charset=utf-8', body: html,
  }));
  await page.goto(origin + '/preview-part.html', { waitUntil: 'load' });
  await page.waitForTimeout(300);
  const seen = await page.evaluate(() => ({
    ran: window.__ran === undefined ? null : String(window.__ran),
    title: document.title,
    tags: [...document.body.querySelectorAll('*')].map((e) => e.tagName.toLowerCase()).filter((n) => !['table', 'tbody', 'tr', 'th', 'td'].includes(n)),
    handlers: [...document.querySelectorAll('*')].flatMap((e) => [...e.attributes].map((a) => a.name)).filter((n) => n.startsWith('on')),
    first: [...document.querySelectorAll('table.qirosheet tr:nth-child(2) td')].map((td) => td.textContent),
    formula: document.querySelector('table.qirosheet tr:nth-child(3) td').getAttribute('data-formula'),
    shown: document.querySelector('table.qirosheet tr:nth-child(3) td').textContent,
    rows: document.querySelectorAll('table.qirosheet tr').length,
  }));
  assert.deepEqual(dialogs, []);
  assert.equal(seen.ran, null);
  assert.deepEqual(seen.tags, []);
  assert.deepEqual(seen.handlers, []);
  assert.equal(seen.title, NAME);
  assert.deepEqual(seen.first, HOSTILE);
  assert.equal(seen.formula, FORMULA);
  assert.equal(seen.shown, '<img src=x onerror=window.__ran=9>\'');
  assert.equal(seen.rows, 3);
});

test('a chart in the preview runs nothing and shows its title, names and labels as typed', async (t) => {
  const { page, origin, close } = await openPage();
  t.after(close);
  const html = await page.evaluate((hostile) => {
    // The object layer's geometry, or the least of it while the layer is not on the page.
    const O = window.SheetObjects && SheetObjects.rectOf ? SheetObjects : null;
    if (!O) {
      window.SheetObjects = {
        rectOf: (a, g) => {
          const x = g.colStart(a.from[0]) + a.from[2], y = g.rowStart(a.from[1]) + a.from[3];
          return { x, y, w: Math.max(0, g.colStart(a.to[0]) + a.to[2] - x), h: Math.max(0, g.rowStart(a.to[1]) + a.to[3] - y) };
        },
      };
    }
    const wb = SheetWorkbook.blank();
    const s = wb.active();
    s.cells.set(0, 0, 'Month');
    s.cells.set(1, 0, hostile[0]);
    s.cells.set(0, 1, hostile[1]);
    s.cells.set(1, 1, '5');
    s.cells.set(0, 2, hostile[2]);
    s.cells.set(1, 2, '7');
    wb.recalcAll();
    const name = s.name;
    s.objects = [{
      id: 'o1', kind: 'chart', type: 'column', title: hostile[3], legend: 'right', stacked: null, range: null, seriesIn: 'columns',
      anchor: { from: [3, 1, 0, 0], to: [8, 14, 0, 0] },
      series: [
        { name: SheetCharts.formatRef(name, 1, 0, 1, 0), values: SheetCharts.formatRef(name, 1, 1, 1, 2), categories: SheetCharts.formatRef(name, 0, 1, 0, 2) },
        { name: hostile[4], values: SheetCharts.formatRef(name, 1, 1, 1, 2), categories: null },
      ],
      axes: { x: { title: hostile[5] }, y: { title: '' } },
    }];
    const read = (n, c, r) => (n === name ? s.cells.value(c, r) : null);
    return SheetIO.sheetHtml(s, SheetGrid.columnName, SheetGrid.formatValue, read);
  }, HOSTILE);
  assert.ok(html.includes('qirosheet-chart'), 'the chart is in the preview');
  const dialogs = [];
  page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss().catch(() => {}); });
  await page.route('**/preview-chart.html', (route) => route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: html }));
  await page.goto(origin + '/preview-chart.html', { waitUntil: 'load' });
  await page.waitForTimeout(300);
  const seen = await page.evaluate(() => ({
    ran: window.__ran === undefined ? null : String(window.__ran),
    tags: [...new Set([...document.body.querySelectorAll('*')].map((e) => e.tagName.toLowerCase()))]
      .filter((n) => !['table', 'tbody', 'tr', 'th', 'td', 'div', 'colgroup', 'col'].includes(n)),
    handlers: [...document.querySelectorAll('*')].flatMap((e) => [...e.attributes].map((a) => a.name)).filter((n) => n.startsWith('on')),
    texts: [...document.querySelectorAll('.qirosheet-chart svg text, .qirosheet-chart svg title')].map((e) => e.textContent),
  }));
  assert.deepEqual(dialogs, []);
  assert.equal(seen.ran, null);
  assert.deepEqual(seen.tags.filter((n) => !['svg', 'title', 'g', 'text', 'rect', 'line', 'polyline', 'polygon', 'circle', 'path'].includes(n)), []);
  assert.deepEqual(seen.handlers, []);
  // Titles, names and axis titles are texts; each category label at least in its marks' tips.
  for (const text of [HOSTILE[0], HOSTILE[3], HOSTILE[4], HOSTILE[5]]) assert.ok(seen.texts.includes(text), text);
  for (const text of [HOSTILE[1], HOSTILE[2]]) assert.ok(seen.texts.some((x) => x.includes(', ' + text + ': ')), text);
});
