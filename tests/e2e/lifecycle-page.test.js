'use strict';
// The document's road in the real program: an Excel file nobody here wrote
// opened from the command line, a damaged one refused with the program still
// working, and a typed workbook saved through the system's save dialog and
// opened again from the command line.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { start, ROOT } = require('./harness.js');

const CORPUS = path.join(ROOT, '..', 'shared', 'corpus');
const ARITHMETIC = path.join(CORPUS, 'excel-calc', 'arithmetic.xlsx');
const { until, answerDialog } = require('./page-wait.js');

const CELLS = `const s = SHEET_APP.doc.book.sheets[0].cells;
  const show = (v) => v == null ? null : v.type === 'number' ? v.n : v.type === 'string' ? v.s : v.type;
  return arguments[0].map(([c, r]) => [s.src(c, r), show(s.value(c, r))]);`;

test('an Excel file from elsewhere opens from the command line and shows its values', { skip: !fs.existsSync(ARITHMETIC) }, async (t) => {
  const app = await start({ document: ARITHMETIC });
  t.after(() => app.stop());
  await until(app, 'return SHEET_APP.doc.path', 60000);
  const state = await app.evalInPage(`return {format: SHEET_APP.doc.format, path: SHEET_APP.doc.path, dirty: SHEET_APP.doc.dirty,
    title: document.title, saved: document.getElementById('s-state').textContent}`);
  assert.equal(state.format, 'xlsx');
  assert.equal(state.path, ARITHMETIC);
  assert.equal(state.dirty, false);
  assert.equal(state.title, 'QiroSheet — arithmetic');
  assert.equal(state.saved, 'Saved');
  assert.match(await app.evalInPage('return document.getElementById("s-note").textContent'), /^(opened .*arithmetic\.xlsx as an Excel workbook|)$/);
  assert.deepEqual(await app.evalInPage(CELLS, [[[2, 0], [0, 1]]]), [['Value1', 'Value1'], ['1', 1]]);
  const shot = path.join(ROOT, 'tests', 'out', 'lifecycle-xlsx.png');
  await app.screenshot(shot);
  assert.ok(fs.statSync(shot).size > 10000);
});

test('a damaged Excel file is refused with a note and the blank workbook stays usable', { skip: !fs.existsSync(ARITHMETIC) }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-life-'));
  const broken = path.join(dir, 'Broken.xlsx');
  const whole = fs.readFileSync(ARITHMETIC);
  fs.writeFileSync(broken, whole.subarray(0, whole.length >> 1));
  const app = await start({ document: broken });
  t.after(() => { app.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  // Past the Opening state's note, the answer about the file.
  const message = await until(app, 'const t = document.getElementById("s-note").textContent; return !/^opening /.test(t) && t');
  assert.doesNotMatch(message, /^opened/);
  assert.match(message, /Broken\.xlsx|zip|damaged|read/i);
  const after = await app.evalInPage('return {path: SHEET_APP.doc.path, dirty: SHEET_APP.doc.dirty, sheets: SHEET_APP.doc.book.sheets.length}');
  assert.deepEqual(after, { path: null, dirty: false, sheets: 1 });
  // Still working: typing goes into the grid.
  await app.evalInPage('SHEET_APP.grid().select(0, 0); SHEET_APP.grid().host.focus(); return 1');
  await app.sendKeys('42\uE007');
  assert.deepEqual(await app.evalInPage(CELLS, [[[0, 0]]]), [['42', 42]]);
});

test('typed values and formulas saved as a workbook come back from the command line', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-life-'));
  const file = path.join(dir, 'Typed.wbkq');
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));

  const first = await start();
  try {
    await first.evalInPage('SHEET_APP.grid().select(0, 0); SHEET_APP.grid().host.focus(); return 1');
    await first.sendKeys('12\uE007' + '30\uE007' + '=A1+A2\uE007' + 'hello\uE007');
    assert.deepEqual(await first.evalInPage(CELLS, [[[0, 2], [0, 3]]]), [['=A1+A2', 42], ['hello', 'hello']]);
    assert.equal(await first.evalInPage('return document.getElementById("s-state").textContent'), 'Unsaved changes');
    // Save as opens the system's save dialog; its name box takes a whole path.
    await answerDialog(first, 'btn-save-as', 'Save As', 'ctrl+a', file);
    await until(first, 'return /^saved /.test(document.getElementById("s-note").textContent)');
    const saved = await first.evalInPage('return {dirty: SHEET_APP.doc.dirty, path: SHEET_APP.doc.path, state: document.getElementById("s-state").textContent, title: document.title}');
    assert.deepEqual(saved, { dirty: false, path: file, state: 'Saved', title: 'QiroSheet — Typed' });
  } finally {
    await first.stop();
  }
  assert.ok(fs.statSync(file).size > 0);

  const second = await start({ document: file });
  t.after(() => second.stop());
  await until(second, 'return SHEET_APP.doc.path', 60000);
  assert.deepEqual(await second.evalInPage(CELLS, [[[0, 0], [0, 1], [0, 2], [0, 3]]]),
    [['12', 12], ['30', 30], ['=A1+A2', 42], ['hello', 'hello']]);
  assert.deepEqual(await second.evalInPage('return {path: SHEET_APP.doc.path, dirty: SHEET_APP.doc.dirty, format: SHEET_APP.doc.format}'),
    { path: file, dirty: false, format: 'wbkq' });
});
