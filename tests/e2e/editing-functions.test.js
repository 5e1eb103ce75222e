'use strict';
// The function commands in the real program, by real clicks and keys: the
// Insert function dialog filtered by typing and a choice opening the editor
// after the bracket; Average under a run of numbers; the Recent slots after
// those uses, and again after the program is started anew with the same
// state folder (the web view keeps its storage there). The dialog is saved
// as a picture to look at. The driver types lower-case ASCII only.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { start, ROOT } = require('./harness.js');
const { until, sleep } = require('./page-wait.js');
const { pointer, middle, click } = require('./clicks.js');

const SHOTS = path.join(ROOT, 'tests', 'out');
const READY = 'return !!(window.SHEET_APP && SHEET_APP.grid() && QiroSheet.app.beginFunction)';
const SLOTS = 'return [0, 1, 2].map((i) => document.getElementById("btn-f-recent-" + i).textContent.trim())';

async function clickCell(app, c, r) {
  const at = await app.evalInPage(`const g = SHEET_APP.grid(), n = g.port.getBoundingClientRect();
    return { x: n.left + g.colSizes.start(arguments[0]) + 20, y: n.top + g.rowSizes.start(arguments[1]) + 10 };`, [c, r]);
  await pointer(app, at.x, at.y);
}

async function ribbonTab(app, name) {
  await pointer(app, ...Object.values(await middle(app, `.ribbon-tab[data-tab="${name}"]`)));
}

test('Insert function, Average and the Recent slots across a restart in the real program', async (t) => {
  const state = fs.mkdtempSync(path.join(os.tmpdir(), 'qirosheet-functions-'));
  t.after(() => fs.rmSync(state, { recursive: true, force: true }));
  const env = { XDG_STATE_HOME: state };
  let app = await start({ env });
  t.after(() => app.stop());
  await until(app, READY, 60000);
  assert.deepEqual(await app.evalInPage(SLOTS), ['SUM', 'IF', 'AVERAGE']);

  // The dialog filtered by typing; the choice opens the editor after the bracket.
  await clickCell(app, 1, 1);
  await ribbonTab(app, 'formulas');
  await click(app, 'btn-f-insert');
  await until(app, 'return document.getElementById("function-dialog").open && document.activeElement.id === "function-search"', 5000);
  await app.sendKeys('vloo');
  assert.deepEqual(await until(app, `const l = Array.from(document.querySelectorAll('#function-list .function-choice'), (b) => b.textContent);
    return l.length === 1 && l`, 5000), ['VLOOKUP']);
  await app.screenshot(path.join(SHOTS, 'editing-functions-dialog.png'));
  await pointer(app, ...Object.values(await middle(app, '#function-list [data-fn="VLOOKUP"]')));
  const editor = await until(app, `const g = SHEET_APP.grid();
    return g.editing && !document.getElementById('function-dialog').open && document.activeElement === g.editor &&
      { value: g.editor.value, caret: g.editor.selectionStart, at: g.editing };`, 5000);
  assert.deepEqual(editor, { value: '=VLOOKUP(', caret: 9, at: { c: 1, r: 1 } });
  await app.sendKeys('\uE00C');
  await until(app, 'return !SHEET_APP.grid().editing', 5000);

  // Average under a run of numbers.
  await app.evalInPage(`const g = SHEET_APP.grid(); ['4', '6', '8'].forEach((t, r) => g.write(3, r, t)); return 1`);
  await clickCell(app, 3, 3);
  await click(app, 'btn-f-average');
  assert.equal(await until(app, 'return SHEET_APP.grid().cells.src(3, 3)', 5000), '=AVERAGE(D1:D3)');
  assert.equal(await app.evalInPage('return SHEET_APP.grid().cells.value(3, 3).n'), 6);
  assert.equal(await app.evalInPage('return SHEET_APP.grid().mounted.get("3:3").textContent'), '6');
  assert.deepEqual(await app.evalInPage(SLOTS), ['AVERAGE', 'VLOOKUP', 'SUM']);
  await app.screenshot(path.join(SHOTS, 'editing-functions-average.png'));

  // The same slots after a new start over the same state folder. The web
  // view writes its storage to disk a moment after a change, and stop()
  // kills the program, so the test waits for the list to be on disk.
  const stored = Buffer.from('["AVERAGE","VLOOKUP","SUM"]', 'utf16le');
  const onDisk = () => {
    const files = [];
    const walk = (dir) => {
      for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
        const full = path.join(dir, e.name);
        if (e.isDirectory()) walk(full); else if (/\.localstorage/.test(e.name)) files.push(full);
      }
    };
    walk(state);
    return files.some((f) => fs.readFileSync(f).includes(stored));
  };
  for (let i = 0; i < 600 && !onDisk(); i++) await sleep(100);
  assert.ok(onDisk(), 'the recent list reached the web view\'s storage');
  await app.stop();
  app = await start({ env });
  await until(app, READY, 60000);
  assert.deepEqual(await until(app, `const s = (function () { ${SLOTS} })(); return s[0] === 'AVERAGE' && s`, 10000),
    ['AVERAGE', 'VLOOKUP', 'SUM']);
  assert.equal(await app.evalInPage('return document.getElementById("btn-f-recent-1").title'), 'Start VLOOKUP(');
});
