'use strict';
// A workbook file whose cells were saved when the page counted dates from
// 1970-01-01 (tests/fixtures/own-format/dates-1970, with what that page
// showed), written by the real host and opened in the real program: the grid
// shows the same dates, and the cells hold Excel's serials for them. The
// grid is saved as a picture to look at, with a date before serial 0 in it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { start, ROOT } = require('./harness.js');
const { until, answerDialog, SHOTS } = require('./page-wait.js');

const FIXTURE = path.join(ROOT, 'tests', 'fixtures', 'own-format', 'dates-1970');
const read = (name) => fs.readFileSync(path.join(FIXTURE, name), 'utf8');

test('a file saved when dates counted from 1970 opens in the real program with the same dates shown', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-old-dates-'));
  const file = path.join(dir, 'Dates.wbkq');
  let app = await start();
  t.after(async () => { await app.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  await until(app, 'return !!(window.SHEET_APP && SHEET_APP.grid())', 60000);
  // Chosen in the Save As dialog, then the host writes the old parts there as they are.
  await answerDialog(app, 'btn-save-as', 'Save As', 'ctrl+a', file);
  await until(app, 'return /^saved /.test(document.getElementById("s-note").textContent)');
  const written = await app.evalInPage('return SheetIO.invoke("save_document", arguments[0]).then((v) => JSON.stringify(v), (e) => "refused: " + e)', [{
    path: file, mime: 'application/vnd.qirooffice.sheet', manifest: JSON.parse(read('manifest.json')),
    parts: { 'data/cells.json': read('data/cells.json'), 'content/sheet-1.html': read('content/sheet-1.html') }, assets: {},
  }]);
  assert.equal(written, JSON.stringify(file));
  await app.stop();

  app = await start({ document: file });
  await until(app, 'return SHEET_APP.doc.path && SHEET_APP.doc.book.sheets[0].name === "Dates"', 60000);
  // Wide columns, so that no date is cut to "#####".
  await app.evalInPage('const s = SHEET_APP.doc.book.sheets[0]; s.layout = Object.assign({}, s.layout, { cols: { 0: 160, 1: 200, 2: 160 } }); QiroSheet.app.mount(); return 1');
  const then = JSON.parse(read('shown.json'));
  const now = await until(app, `const texts = [...document.querySelectorAll('.sheet-canvas .sheet-cell')].map((n) => n.textContent);
    const want = arguments[0];
    return want.every((w) => texts.includes(w)) && texts;`, 30000, [then.map((x) => x[2])]);
  assert.ok(now.includes('2024-01-15') && now.includes('2024-02-14'));
  const cells = await app.evalInPage(`const s = SHEET_APP.doc.book.sheets[0].cells;
    return [s.src(1, 1), s.value(1, 1).n, s.value(1, 8).n, s.value(1, 10).n, s.src(1, 7)];`);
  assert.deepEqual(cells, ['45306', 45306, 45306, 2024, '19737']);
  // A date before serial 0 fills its cell with #, as Excel shows it.
  await app.evalInPage('const s = SHEET_APP.doc.book.sheets[0].cells; s.set(1, 15, "-1"); s.setStyle(1, 15, { fmt: "date" }); QiroSheet.app.mount(); return 1');
  const hashes = await until(app, `const n = [...document.querySelectorAll('.sheet-canvas .sheet-cell')].find((x) => x._c === 1 && x._r === 15);
    return n && n.textContent !== '' && n.textContent;`, 30000);
  assert.match(hashes, /^#{10,}$/);
  await app.screenshot(path.join(SHOTS, 'old-dates.png'));
});
