'use strict';
// Workbooks whose few long texts stand in many cells, opened in the real
// program over a workbook already on screen: each import stops at the
// window's reply limit with its sentence, the window stays and the
// previous workbook is still open, unchanged.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { start, ROOT } = require('./harness.js');
const { until, answerDialog } = require('./page-wait.js');

const ARITHMETIC = path.join(ROOT, '..', 'shared', 'corpus', 'excel-calc', 'arithmetic.xlsx');
const MAKE = path.join(ROOT, 'tests', 'fixtures', 'amplified', 'make_amplified.py');
const CELLS = 'const s = SHEET_APP.doc.book.active().cells; return [s.src(2, 0), s.src(0, 1)];';
const NOTE = 'return document.getElementById("s-note").textContent';

test('amplified workbooks stop at the reply limit and leave the open workbook on screen', { skip: !fs.existsSync(ARITHMETIC) && 'the corpus is not beside the project' }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-amplified-'));
  const app = await start({ document: ARITHMETIC });
  t.after(async () => { await app.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  await until(app, 'return SHEET_APP.doc.path', 60000);
  const before = await app.evalInPage(CELLS);

  for (const kind of ['xlsx', 'ods', 'xls']) {
    const file = path.join(dir, 'Long.' + kind);
    execFileSync('python3', [MAKE, kind, file]);
    await app.evalInPage('document.getElementById("s-note").textContent = ""; return 1');
    await answerDialog(app, 'btn-open', 'Open', 'ctrl+l', file);
    const note = await until(app, NOTE, 60000);
    assert.match(note, /^this workbook is too large for the window to open: reading it gives about \d+ MB of cells and formatting, and the window can take 450 MB\. It was not opened and the file is unchanged\.$/, kind);
    assert.equal(await app.evalInPage('return document.getElementById("opening-dialog").open'), false);
    assert.deepEqual(await app.evalInPage('return {path: SHEET_APP.doc.path, dirty: SHEET_APP.doc.dirty}'), { path: ARITHMETIC, dirty: false }, kind);
    assert.deepEqual(await app.evalInPage(CELLS), before, kind);
  }
});
