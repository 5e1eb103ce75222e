'use strict';
// Saving over a workbook that only its owner may read, in the real program:
// a second process watching the folder while the save writes never sees a
// temporary file that others could read, and the file keeps its mode.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { start } = require('./harness.js');
const { bigWorkbook } = require('./books.js');
const { until, answerDialog } = require('./page-wait.js');

// Polls DIR for temporary files until STOP exists; prints the modes seen.
const WATCH = `const fs = require('fs'), path = require('path');
const [dir, stop] = process.argv.slice(1);
const seen = {};
while (!fs.existsSync(stop)) {
  for (const n of fs.readdirSync(dir)) {
    if (!n.endsWith('.tmp')) continue;
    try { seen[(fs.lstatSync(path.join(dir, n)).mode & 0o777).toString(8)] = true; } catch (_) { /* renamed */ }
  }
}
process.stdout.write(JSON.stringify(Object.keys(seen)));`;

test('Save over a 0600 workbook keeps it unreadable to others throughout', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-private-'));
  const source = path.join(dir, 'Big.xlsx');
  const file = path.join(dir, 'Private.wbkq');
  bigWorkbook(source, 2, 50000);
  const app = await start({ document: source });
  t.after(async () => { await app.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  await until(app, 'return SHEET_APP.doc.path', 120000);
  await answerDialog(app, 'btn-save-as', 'Save As', 'ctrl+a', file);
  await until(app, 'return /^saved /.test(document.getElementById("s-note").textContent)', 120000);
  fs.chmodSync(file, 0o600);

  await app.evalInPage('document.getElementById("s-note").textContent = ""; const s = SHEET_APP.doc.book.active().cells; SHEET_APP.grid().select(0, 0); SHEET_APP.grid().host.focus(); return 1');
  await app.sendKeys('changed\uE007');
  const stop = path.join(dir, 'stop');
  const watcher = spawn(process.execPath, ['-e', WATCH, dir, stop]);
  let out = '';
  watcher.stdout.on('data', (d) => { out += d; });
  const ended = new Promise((r) => watcher.on('close', r));
  await app.evalInPage('document.getElementById("btn-save").click(); return 1');
  await until(app, 'return /^saved /.test(document.getElementById("s-note").textContent)', 120000);
  fs.writeFileSync(stop, '');
  await ended;
  const modes = JSON.parse(out);
  assert.ok(modes.length > 0, 'the save was watched while it wrote');
  for (const m of modes) assert.equal(parseInt(m, 8) & 0o077, 0, 'a temporary of mode ' + m);
  assert.equal(fs.statSync(file).mode & 0o777, 0o600);
  // The recovery copy beside the workbook may be on its way as the save
  // ends; nothing may stay behind once it has landed.
  const left = () => fs.readdirSync(dir).filter((n) => n.endsWith('.tmp'));
  for (let i = 0; i < 600 && left().length; i++) await new Promise((r) => setTimeout(r, 100));
  assert.deepEqual(left(), []);
  for (const n of fs.readdirSync(dir).filter((x) => x.includes('.recover'))) {
    assert.equal(fs.statSync(path.join(dir, n)).mode & 0o077, 0, n + ' is the owner\'s alone');
  }
});
