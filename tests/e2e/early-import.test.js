'use strict';
// The launch workbook's import begins as the program starts: the page's open
// of it takes that import (its Opening dialog shows the import's stages and
// Cancel stops it), and the page's later imports of the same file, or of it
// under the wider limits, run their own.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { start, ROOT } = require('./harness.js');
const { bigWorkbook } = require('./books.js');
const { until: waitFor } = require('./page-wait.js');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const INVOKE = 'return SheetIO.invoke(arguments[0], arguments[1]).then(' +
  '(v) => ({ok: true, v}), (e) => ({ok: false, e: String(e && e.message || e)}))';
const NOTE = 'return document.getElementById("s-note").textContent';

const until = (app, cond, ms = 60000) => waitFor(app, cond, ms);

function book(dir, name, cells) {
  const file = path.join(dir, name);
  execFileSync('python3', [path.join(ROOT, 'bench', 'xlsx_import', 'make_book.py'), file, String(cells)]);
  return file;
}

test('the launch workbook opens from the early import, and later imports of it run their own', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-early-'));
  const file = book(dir, 'Small.xlsx', 2000);
  const app = await start({ document: file });
  t.after(async () => { await app.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  await until(app, 'return SHEET_APP.doc.path');
  const cells = await app.evalInPage('const s = SHEET_APP.doc.book.active().cells; return [s.src(0, 0), s.src(4, 0), s.src(9, 199)];');
  assert.deepEqual(cells, ['item 7', '=B1*2', '=B200*2']);

  // The early reply was used once: the same call again and the wider one read the file anew.
  for (const large of [false, true]) {
    const again = await app.evalInPage(INVOKE, ['import_xlsx', { path: file, large }], 60000);
    assert.equal(again.ok, true, again.e);
    assert.equal(again.v.sheets[0].cells.src.length, 2000);
  }
});

test('Cancel in the Opening dialog stops the early import of a slow launch workbook', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-early-'));
  const file = path.join(dir, 'Slow.xlsx');
  bigWorkbook(file, 10, 100000);
  const app = await start({ document: file });
  t.after(async () => { await app.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  const title = await until(app, 'const d = document.getElementById("opening-dialog"); return d.open && document.getElementById("opening-title").textContent', 30000);
  assert.equal(title, 'Opening Slow.xlsx');
  await app.evalInPage('document.getElementById("opening-cancel").click(); return 1');
  await until(app, 'return document.getElementById("s-note").textContent === "opening Slow.xlsx was cancelled"', 120000);
  assert.equal(await app.evalInPage('return SHEET_APP.doc.path'), null);
  // The import state is free again: a new import of the file runs and can be cancelled too.
  const [stopped] = await app.evalInPage(`const got = SheetIO.invoke('import_xlsx', {path: arguments[0], large: false}).then(() => 'answered', (e) => String(e && e.message || e));
    return new Promise((r) => setTimeout(r, 300)).then(() => SheetIO.invoke('cancel_import')).then(() => Promise.all([got]));`, [file], 120000);
  assert.equal(stopped, 'cancelled');
});
