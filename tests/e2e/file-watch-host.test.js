'use strict';
// The file watcher in the real program: the window watches its own workbook;
// its own Save raises no "file-changed", another process's rewrite raises one.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { start, ROOT } = require('./harness.js');
const { until, answerDialog, sleep } = require('./page-wait.js');

const saved = 'return /^saved /.test(document.getElementById("s-note").textContent)';

test('a watched workbook: its own save is not a change, another program\'s rewrite is', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-watch-'));
  const source = path.join(dir, 'Source.xlsx');
  fs.copyFileSync(path.join(ROOT, 'tests', 'fixtures', 'names', 'names.xlsx'), source);
  const file = path.join(dir, 'Watched.wbkq');
  const app = await start({ document: source });
  t.after(async () => { await app.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  await until(app, 'return SHEET_APP.doc.path', 60000);
  await answerDialog(app, 'btn-save-as', 'Save As', 'ctrl+a', file);
  await until(app, saved);

  await app.evalInPage(`window.seenChanges = [];
    window.addEventListener('file-changed', (e) => window.seenChanges.push(e.detail));
    return SheetIO.invoke('file_watch', {id: arguments[0]})`, [file]);

  await app.evalInPage('document.getElementById("s-note").textContent = ""; SHEET_APP.grid().select(0, 0); SHEET_APP.grid().host.focus(); return 1');
  await app.sendKeys('changed\uE007');
  await app.evalInPage('document.getElementById("btn-save").click(); return 1');
  await until(app, saved);
  // The quiet period and the settling pause pass, and then some.
  await sleep(1500);
  assert.deepEqual(await app.evalInPage('return window.seenChanges'), []);

  // Another process writes over the workbook.
  execFileSync('/bin/sh', ['-c', 'cp "$0" "$1.new" && printf x >> "$1.new" && mv "$1.new" "$1"', source, file]);
  await until(app, 'return window.seenChanges.length > 0', 15000);
  await sleep(1000);
  assert.deepEqual(await app.evalInPage('return window.seenChanges'), [{ id: file, change: 'changed' }]);
});
