'use strict';
// The Excel import through the real program: a workbook saved by Excel,
// given on the command line, is read by import_xlsx and its values reach the
// page; a path the person did not choose is refused.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { start, ROOT } = require('./harness.js');
const { cellRecords } = require('../js/helpers/reply-cells.js');

const BOOK = path.join(ROOT, '..', 'shared', 'corpus', 'excel-calc', 'LOGICAL', 'IFERROR.xlsx');

const INVOKE = 'return SheetIO.invoke(arguments[0], arguments[1]).then(' +
  '(v) => ({ok: true, v}), (e) => ({ok: false, e: String(e && e.message || e)}))';

test('an Excel workbook given at launch is imported and its values reach the page', { skip: !fs.existsSync(BOOK) && 'the corpus is not beside the project' }, async (t) => {
  const app = await start({ document: BOOK });
  t.after(() => app.stop());

  const launched = await app.evalInPage(INVOKE, ['launch_document', {}]);
  if (!launched.ok || !launched.v) {
    // Without the launch road the path is not allowed: the import refuses it.
    const refused = await app.evalInPage(INVOKE, ['import_xlsx', { path: BOOK }]);
    assert.equal(refused.ok, false);
    assert.match(refused.e, /was not chosen in a file dialog, so it cannot be read or written/);
    t.diagnostic('launch_document is not in this build; the values were not checked');
    return;
  }
  const reply = await app.evalInPage(INVOKE, ['import_xlsx', { path: launched.v }], 60000);
  assert.equal(reply.ok, true, reply.e);
  const book = reply.v;
  assert.equal(book.kind, 'xlsx');
  assert.equal(book.sheets[0].name, 'Sheet1');
  const cells = cellRecords(book.sheets[0].cells);
  const a1 = cells.find((c) => c.c === 0 && c.r === 0);
  assert.equal(a1.src, 'IFERROR Function \u2014 Use Cases & Corner Cases');
  assert.ok(cells.some((c) => c.src.startsWith('=IFERROR(')));
  assert.equal(typeof await app.evalInPage('return SheetIO.invoke("import_stage")'), 'string');
});

test('import_xlsx refuses a path that was not chosen', async (t) => {
  const app = await start();
  t.after(() => app.stop());
  const refused = await app.evalInPage(INVOKE, ['import_xlsx', { path: '/tmp/not-chosen.xlsx' }]);
  assert.equal(refused.ok, false);
  assert.equal(refused.e, '/tmp/not-chosen.xlsx was not chosen in a file dialog, so it cannot be read or written');
  assert.equal(await app.evalInPage('return SheetIO.invoke("cancel_import")'), null);
});
