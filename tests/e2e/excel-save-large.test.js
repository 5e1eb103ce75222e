'use strict';
// A workbook too large for one message saved as Excel in the real program:
// its book goes to the host ahead of the call as request bodies, and what
// openpyxl reads back is every cell the page held. A save over a path that
// cannot be written leaves what stands there and says why.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { start, ROOT } = require('./harness.js');
const { until, answerDialog, xdo } = require('./page-wait.js');

const PY = '/usr/bin/python3';
const havePython = (() => { try { execFileSync(PY, ['-c', 'import openpyxl'], { stdio: 'ignore' }); return true; } catch (_) { return false; } })();
const ROWS = 12000;

// Numbers, texts beyond ASCII (one outside the BMP, so a cut between parts
// may fall near a pair) and a formula in each row.
const MAKE = `
import sys, openpyxl
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet('Data')
for r in range(1, ${ROWS} + 1):
    ws.append([r * 3, 'caf\\u00e9 \\U0001F600 %d' % r, r / 8, '=A%d*2' % r])
wb.save(sys.argv[1])
`;
const READ = `
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
ws = wb['Data']
print(json.dumps([[c.value for c in row] for row in ws.iter_rows()]))
`;
const readBack = (file) => JSON.parse(execFileSync(PY, ['-c', READ, file], { maxBuffer: 1 << 28 }).toString());

test('a large workbook saved as Excel goes ahead of its call and arrives whole', { skip: !havePython }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-excel-large-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const source = path.join(dir, 'Source.xlsx');
  const saved = path.join(dir, 'Saved.xlsx');
  execFileSync(PY, ['-c', MAKE, source]);

  const app = await start({ document: source, timeoutMs: 120000 });
  t.after(() => app.stop());
  await until(app, 'return SHEET_APP.doc.path && SHEET_APP.doc.book.sheets[0].cells.size() >= ' + (ROWS * 4), 120000);
  // The page's requests to the host's scheme, counted from here on.
  await app.evalInPage(`window.__uploads = 0;
    const plain = window.fetch;
    window.fetch = function (url, init) { if (String(url) === '/.upload/') window.__uploads++; return plain.apply(this, arguments); };
    const g = SHEET_APP.grid(); g.select(0, 0); g.host.focus(); return 1`);
  await app.sendKeys('7\uE007');
  await answerDialog(app, 'btn-save-as', 'Save As', 'ctrl+a', saved);
  await until(app, 'return /^saved /.test(document.getElementById("s-note").textContent)', 120000);
  assert.ok(await app.evalInPage('return window.__uploads') > 1, 'the book went ahead in parts');
  fs.mkdirSync(path.join(ROOT, 'tests', 'out'), { recursive: true });
  await app.screenshot(path.join(ROOT, 'tests', 'out', 'excel-save-large.png'));

  const rows = readBack(saved);
  assert.equal(rows.length, ROWS);
  assert.deepEqual(rows[0], [7, 'caf\u00e9 \u{1F600} 1', 0.125, '=A1*2']);
  for (let r = 2; r <= ROWS; r++) {
    assert.deepEqual(rows[r - 1], [r * 3, 'caf\u00e9 \u{1F600} ' + r, r / 8, '=A' + r + '*2'], 'row ' + r);
  }

  // Ctrl+S over a path where a folder now stands: nothing replaces it, the
  // note names the file, the document keeps its changes, and the file
  // written before is as it was.
  const moved = path.join(dir, 'Moved.xlsx');
  fs.renameSync(saved, moved);
  fs.mkdirSync(saved);
  await app.evalInPage('const g = SHEET_APP.grid(); g.select(1, 0); g.host.focus(); return 1');
  await app.sendKeys('x\uE007');
  await app.evalInPage('SHEET_APP.grid().host.focus(); return 1');
  const win = xdo('search', '--onlyvisible', '--name', '^QiroSheet').split('\n')[0];
  xdo('windowfocus', '--sync', win);
  xdo('key', '--window', win, 'ctrl+s');
  await until(app, 'return /Saved\\.xlsx/.test(document.getElementById("s-note").textContent) && !/^saved/.test(document.getElementById("s-note").textContent)', 120000);
  assert.ok(fs.statSync(saved).isDirectory(), 'nothing replaced what stood at the path');
  assert.equal(await app.evalInPage('return SHEET_APP.doc.dirty'), true);
  assert.deepEqual(readBack(moved)[0], [7, 'caf\u00e9 \u{1F600} 1', 0.125, '=A1*2']);
});
