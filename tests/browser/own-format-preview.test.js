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
