'use strict';
// The Print page in Chromium without the host: the preview and its pager,
// setup changes as undo steps on the sheet's page record, the controls'
// edge cases, and Print of a workbook on two papers.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage } = require('./harness.js');

async function fresh(t) {
  const opened = await openPage();
  t.after(opened.close);
  await opened.page.waitForFunction(() => !!window.SHEET_APP);
  return opened;
}

const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);
const steps = (page) => page.evaluate(() => QiroSheet.app.history.done.length);
const pageRecord = (page) => page.evaluate(() => JSON.stringify((QiroSheet.app.sheet().keep || {}).page || null));

// Rows of text in column A of the sheet on screen, then the Print page.
async function printPageOf(page, rows) {
  await page.evaluate((n) => {
    const store = QiroSheet.app.sheet().cells;
    for (let r = 0; r < n; r++) store.set(0, r, 'row ' + (r + 1));
    QiroSheet.app.mount();
  }, rows);
  await page.click('.ribbon-tab[data-tab="file"]');
  await page.click('.backstage-item[data-page="print"]');
}

const framed = (page) => page.evaluate(() => {
  const f = document.getElementById('print-frame');
  return { width: f.style.width, height: f.style.height, doc: f.contentDocument.documentElement.outerHTML };
});

test('the preview pages through the sheet, and each setup change is one step', async (t) => {
  const { page, errors } = await fresh(t);
  await printPageOf(page, 100);
  await page.waitForFunction(() => /^Page 1 of \d+$/.test(document.getElementById('print-count').textContent));
  assert.equal(await text(page, 'print-count'), 'Page 1 of 3');
  const first = await framed(page);
  assert.equal(first.width, '560px');
  // The browser's language chose the paper: the frame is as tall as it at the zoom.
  const box = await page.evaluate(() => SheetPrint.pageBox(SheetPrint.setupOf(null, null)));
  assert.equal(first.height, Math.round(box.h * 560 / box.w) + 'px');
  assert.ok(first.doc.includes('<style>body{zoom:' + (560 / box.w) + '}html{overflow:hidden}</style></head>'));
  assert.match(first.doc, />row 1</);
  assert.doesNotMatch(first.doc, />row 100</, 'only the shown page is drawn');
  assert.deepEqual(await page.evaluate(() => ['print-prev', 'print-next'].map((id) => document.getElementById(id).disabled)), [true, false]);
  await page.click('#print-next');
  await page.waitForFunction(() => document.getElementById('print-count').textContent === 'Page 2 of 3');
  assert.match((await framed(page)).doc, />row 50</);
  assert.equal(await text(page, 'print-state'), 'The whole sheet prints.');

  const before = await steps(page);
  await page.selectOption('#print-orientation', 'landscape');
  await page.waitForFunction(() => /^Page 1 of /.test(document.getElementById('print-count').textContent));
  assert.equal(await steps(page), before + 1, 'Landscape is one undo step');
  assert.equal(await pageRecord(page), '{"landscape":true}');
  assert.equal(await text(page, 'print-count'), 'Page 1 of 4', 'a landscape page holds fewer rows');
  const step = await page.evaluate(() => QiroSheet.app.history.done[QiroSheet.app.history.done.length - 1].meta);
  assert.deepEqual(step, { keeps: [{ sheetId: 1, key: 'page', before: null, after: { landscape: true } }] });
  assert.equal(await page.evaluate(() => QiroSheet.app.doc.dirty), true);
  // Undo puts the record back, redo the change.
  await page.evaluate(() => QiroSheet.app.undo());
  assert.equal(await pageRecord(page), 'null');
  await page.evaluate(() => QiroSheet.app.redo());
  assert.equal(await pageRecord(page), '{"landscape":true}');

  // The same header twice is one step.
  for (let i = 0; i < 2; i++) {
    await page.fill('#print-header', '&CTitle');
    await page.dispatchEvent('#print-header', 'change');
  }
  assert.equal(await steps(page), before + 2);
  assert.match(await pageRecord(page), /"header":"&CTitle"/);

  // Custom percentage at 100 % stays chosen.
  await page.selectOption('#print-scaling', 'custom');
  assert.deepEqual(await page.evaluate(() => [document.getElementById('print-scaling').value, document.getElementById('print-percent').disabled]), ['custom', false]);
  await page.fill('#print-percent', '50');
  await page.dispatchEvent('#print-percent', 'change');
  assert.match(await pageRecord(page), /"scale":50/);

  // A break at A1 adds nothing; one at B3 does.
  await page.evaluate(() => QiroSheet.app.grid.select(0, 0));
  await page.click('#print-break-set');
  assert.match(await pageRecord(page), /"row_breaks":\[\],"col_breaks":\[\]/);
  await page.evaluate(() => QiroSheet.app.grid.select(1, 2));
  await page.click('#print-break-set');
  assert.match(await pageRecord(page), /"row_breaks":\[2\],"col_breaks":\[1\]/);
  assert.equal(await text(page, 'print-state'), '1 row and 1 column page breaks.');
  assert.deepEqual(errors, []);
});

test('an unknown paper gets its own entry, and an empty sheet has nothing to print', async (t) => {
  const { page, errors } = await fresh(t);
  await page.evaluate(() => { QiroSheet.app.sheet().keep = { merges: [], page: { paper_size: 66 } }; });
  await printPageOf(page, 1);
  await page.waitForFunction(() => document.getElementById('print-count').textContent === 'Page 1 of 1');
  const paper = await page.evaluate(() => {
    const el = document.getElementById('print-paper');
    return { value: el.value, text: el.options[el.selectedIndex].textContent };
  });
  assert.deepEqual(paper, { value: '66', text: 'A2' });
  assert.equal(await pageRecord(page), '{"paper_size":66}', 'showing the paper changes no setup');
  // A sheet with nothing in it.
  await page.evaluate(() => { const app = QiroSheet.app; app.doc.book.add('Empty'); app.doc.book.activate(app.doc.book.sheets[1].id); app.mount(); app.mountTabs(); });
  await page.selectOption('#print-what', 'book');
  await page.waitForFunction(() => document.getElementById('print-count').textContent === 'Page 1 of 1');
  await page.selectOption('#print-what', 'sheet');
  await page.waitForFunction(() => document.getElementById('print-count').textContent === 'Nothing to print on this sheet');
  assert.deepEqual(await page.evaluate(() => ['btn-print-pdf', 'btn-print-now'].map((id) => document.getElementById(id).disabled)), [true, true]);
  assert.equal((await framed(page)).doc, '<html><head></head><body></body></html>');
  assert.deepEqual(errors, []);
});

test('Print sends the first paper, and Save as PDF says why it cannot', async (t) => {
  const { page, errors } = await fresh(t);
  await page.evaluate(() => {
    const app = QiroSheet.app;
    const book = app.doc.book;
    book.sheets[0].cells.set(0, 0, 'on A4');
    book.sheets[0].keep = { merges: [], page: { paper_size: 9 } };
    const second = book.add('Letters');
    second.cells.set(0, 0, 'on Letter');
    second.keep = { merges: [], page: { paper_size: 1 } };
    app.mountTabs();
  });
  await printPageOf(page, 0);
  await page.selectOption('#print-what', 'book');
  await page.waitForFunction(() => document.getElementById('print-count').textContent === 'Page 1 of 2');
  await page.click('#btn-print-now');
  await page.waitForFunction(() => /more than one paper/.test(document.getElementById('s-note').textContent));
  assert.equal(await text(page, 's-note'), 'this workbook is on more than one paper; Print sends the first part, and Save as PDF has all of it');
  const hidden = await page.evaluate(() => {
    const f = Array.from(document.querySelectorAll('iframe[aria-hidden="true"]')).pop();
    return f ? { left: f.style.left, doc: f.contentDocument.documentElement.outerHTML } : null;
  });
  assert.equal(hidden.left, '-10000px');
  assert.match(hidden.doc, /on A4/);
  assert.doesNotMatch(hidden.doc, /on Letter/);
  await page.click('#btn-print-pdf');
  await page.waitForFunction(() => /^could not make the PDF: /.test(document.getElementById('s-note').textContent));
  assert.match(await text(page, 's-note'), /^could not make the PDF: no backend/);
  assert.deepEqual(errors, []);
});

test('a layout too large to make is refused with its reason, and hostile texts stay text', async (t) => {
  const { page, errors } = await fresh(t);
  await page.evaluate(() => {
    const app = QiroSheet.app;
    app.sheet().cells.set(0, 0, 'x');
    // Every row of the sheet, filled: far more pages than a print may have.
    app.sheet().keep = { merges: [], colStyles: [[0, 0, { fill: '#ffff00' }]], page: { print_area: [0, 0, 0, 1048575] } };
  });
  await printPageOf(page, 0);
  await page.click('#btn-print-pdf');
  await page.waitForFunction(() => /^could not make the PDF: /.test(document.getElementById('s-note').textContent));
  assert.match(await text(page, 's-note'), /^could not make the PDF: .*pages/);
  await page.click('#btn-print-now');
  await page.waitForFunction(() => /^could not print: /.test(document.getElementById('s-note').textContent));
  assert.equal(await page.evaluate(() => document.querySelectorAll('iframe[aria-hidden="true"]').length), 0, 'nothing is half made');

  const html = await page.evaluate(() => {
    const app = QiroSheet.app;
    app.doc.manifest.title = '</title><script>alert(1)</script>';
    app.doc.book.rename(app.sheet().id, '<b>Sheet');
    app.sheet().keep.page = { header: '&C<img src=x onerror=alert(1)>&A', footer: '&L&F' };
    return app.printLayout({}).runs.join('');
  });
  assert.doesNotMatch(html, /<script|<img src=x|<b>Sheet/);
  assert.match(html, /&lt;img src=x onerror=alert\(1\)&gt;&lt;b&gt;Sheet/);
  assert.deepEqual(errors, []);
});
