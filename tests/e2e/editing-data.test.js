'use strict';
// Sort, AutoSum, Find, validation on entry and the automatic filter in the
// real program, by real clicks and keys: a table sorted by the Data tab's
// button and restored by one Ctrl+Z; Alt+= under a column of numbers;
// Ctrl+F, typing and Find next round the list onto another sheet; a list
// rule refusing an entry typed in the cell and in the formula bar, and Save
// with refused text in the bar saving nothing; a value unticked in a
// column's filter menu hiding its rows, and Undo showing them. The Find
// dialog, the question and the filter menu are saved as pictures to look
// at. The driver types lower-case ASCII only.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { start } = require('./harness.js');
const { until, sleep, SHOTS } = require('./page-wait.js');
const { pointer, middle, click, chord } = require('./clicks.js');

const NOTE = 'return document.getElementById("s-note").textContent';
const ALT = '\uE00A';

// A modifier held down over a key.
async function held(app, mod, key) {
  await app.command('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [
      { type: 'keyDown', value: mod }, { type: 'keyDown', value: key },
      { type: 'keyUp', value: key }, { type: 'keyUp', value: mod }] }],
  });
  await app.command('DELETE', '/actions');
}

async function clickCell(app, c, r) {
  const at = await app.evalInPage(`const g = SHEET_APP.grid(), n = g.port.getBoundingClientRect();
    return { x: n.left + g.colSizes.start(arguments[0]) + 20, y: n.top + g.rowSizes.start(arguments[1]) + 10 };`, [c, r]);
  await pointer(app, at.x, at.y);
}

async function ribbonTab(app, name) {
  await pointer(app, ...Object.values(await middle(app, `.ribbon-tab[data-tab="${name}"]`)));
}

const column = (c, r0, r1) => `const g = SHEET_APP.grid(); const out = [];
  for (let r = ${r0}; r <= ${r1}; r++) out.push(g.cells.src(${c}, r)); return out;`;

test('sort, AutoSum, Find, validation on entry and the filter in the real program', async (t) => {
  const app = await start();
  t.after(() => app.stop());
  await until(app, 'return !!(window.SHEET_APP && SHEET_APP.grid() && QiroSheet.app.sortBy)', 60000);

  // A table with a header, sorted by the Data tab's button, back with one Ctrl+Z.
  await app.evalInPage(`const g = SHEET_APP.grid();
    [['Fruit', 'Qty'], ['pear', '2'], ['apple', '5'], ['fig', '1'], ['apple', '3']]
      .forEach((row, r) => row.forEach((t, c) => g.write(c, r, t))); return 1`);
  await clickCell(app, 1, 2);
  await ribbonTab(app, 'data');
  await click(app, 'btn-data-sort-asc');
  assert.equal(await until(app, NOTE), 'sorted rows 2 to 5 by column B, the header row stays');
  assert.deepEqual(await app.evalInPage(column(1, 0, 4)), ['Qty', '1', '2', '3', '5']);
  assert.deepEqual(await app.evalInPage(column(0, 1, 4)), ['fig', 'pear', 'apple', 'apple']);
  await app.screenshot(path.join(SHOTS, 'editing-data-sorted.png'));
  await clickCell(app, 3, 3);
  await chord(app, 'z');
  assert.deepEqual(await until(app, `const a = (function () { ${column(0, 1, 4)} })(); return a[0] === 'pear' && a`),
    ['pear', 'apple', 'fig', 'apple']);

  // Alt+= under the numbers.
  await clickCell(app, 1, 6);
  await held(app, ALT, '=');
  assert.equal(await until(app, 'return SHEET_APP.grid().cells.src(1, 6)'), '=SUM(B2:B5)');
  assert.equal(await app.evalInPage('return SHEET_APP.grid().cells.value(1, 6).n'), 11);

  // Ctrl+F over the workbook: the list, Find next round it and onto another sheet.
  await app.evalInPage(`const book = SHEET_APP.doc.book; const s = book.add('Store');
    s.cells.set(3, 7, 'apple crate'); QiroSheet.app.tabs.render(); return 1`);
  await clickCell(app, 4, 0);
  await chord(app, 'f');
  await until(app, 'return document.getElementById("find-dialog").open && document.activeElement.id === "find-query"', 5000);
  await app.evalInPage(`const s = document.getElementById('find-scope'); s.value = 'workbook';
    s.dispatchEvent(new Event('change')); document.getElementById('find-query').focus(); return 1`);
  await app.sendKeys('apple');
  assert.equal(await until(app, 'return document.getElementById("find-status").textContent'), '3 cells');
  assert.deepEqual(await app.evalInPage('return Array.from(document.querySelectorAll("#find-results .find-where"), (n) => n.textContent)'),
    ['Sheet1!A3', 'Sheet1!A5', 'Store!D8']);
  await sleep(200);
  await app.screenshot(path.join(SHOTS, 'editing-data-find.png'));
  // Each press is counted after the dialog's own handler has run, and the
  // selection is read once the count shows the press.
  await app.evalInPage('window.__nexts = 0; document.getElementById("find-next").addEventListener("click", () => { window.__nexts++; }); return 1');
  const seen = [];
  for (let i = 0; i < 4; i++) {
    await click(app, 'find-next');
    await until(app, 'return window.__nexts === arguments[0]', 30000, [i + 1]);
    seen.push(await app.evalInPage('const g = SHEET_APP.grid(); return SHEET_APP.doc.book.active().name + "!" + g.sel.c + "," + g.sel.r'));
  }
  assert.deepEqual(seen, ['Sheet1!0,2', 'Sheet1!0,4', 'Store!3,7', 'Sheet1!0,2']);
  await click(app, 'find-close');
  assert.equal(await until(app, 'return !document.getElementById("find-dialog").open'), true);

  // A list rule on C1:C10: typed in the cell and in the bar, the question with Retry and Cancel.
  await app.evalInPage(`const app = QiroSheet.app; const s = app.sheet();
    s.keep = s.keep || { merges: [], page: null };
    s.keep.validations = [{ kind: 'list', formula1: '"red,green"', ranges: [[2, 0, 2, 9]], show_error: true,
      error_style: 'stop', error_title: 'Colour', error_message: 'Choose red or green.' }];
    app.mount(); return 1`);
  await clickCell(app, 2, 1);
  await app.sendKeys('blue\uE007');
  await until(app, 'return document.getElementById("invalid-dialog").open', 5000);
  assert.deepEqual(await app.evalInPage(`const v = (id) => document.getElementById(id);
    return [v('invalid-title').textContent, v('invalid-text').textContent,
      ['invalid-yes', 'invalid-no', 'invalid-cancel'].filter((id) => !v(id).hidden).map((id) => v(id).textContent)]`),
  ['Colour', 'Choose red or green.', ['Retry', 'Cancel']]);
  await sleep(200);
  await app.screenshot(path.join(SHOTS, 'editing-data-question.png'));
  await click(app, 'invalid-no');
  assert.equal(await until(app, 'const g = SHEET_APP.grid(); return !!g.editing && document.activeElement === g.editor && g.editor.value'), 'blue');
  await app.sendKeys('\uE00C');
  await app.sendKeys('\uE00C');
  assert.equal(await until(app, 'return !SHEET_APP.grid().editing'), true);
  await app.sendKeys('green\uE007');
  assert.equal(await until(app, 'return SHEET_APP.grid().cells.src(2, 1)'), 'green');

  await clickCell(app, 2, 3);
  const bar = await middle(app, '#formula');
  await pointer(app, bar.x, bar.y);
  await app.sendKeys('blue\uE007');
  await until(app, 'return document.getElementById("invalid-dialog").open', 5000);
  await click(app, 'invalid-no');
  assert.equal(await until(app, 'return document.activeElement.id === "formula" && document.getElementById("formula").value'), 'blue');
  // Save with the refused text still in the bar: the question again, nothing
  // saved (a recovery copy taken in the pause is no save).
  await app.evalInPage(`window.__asked = []; const io = window.SheetIO; const was = io.invoke;
    io.invoke = (name, args) => { window.__asked.push(name); return was.call(io, name, args); }; return 1`);
  await chord(app, 's');
  await until(app, 'return document.getElementById("invalid-dialog").open', 5000);
  await click(app, 'invalid-cancel');
  await sleep(300);
  assert.deepEqual(await app.evalInPage(`return [window.__asked.filter((n) => /save|write/.test(n) && n !== 'write_recovery'), SHEET_APP.grid().cells.src(2, 3),
    document.getElementById("formula").value, SHEET_APP.doc.path]`), [[], '', '', null]);

  // The filter: buttons over the table, a column's menu, one value unticked, OK, Undo.
  await app.evalInPage('const s = QiroSheet.app.sheet(); s.keep.validations = []; return 1');
  await clickCell(app, 0, 0);
  await ribbonTab(app, 'data');
  await click(app, 'btn-filter');
  assert.equal(await until(app, NOTE), 'added filter buttons to row 1; press one to choose what its column shows');
  await clickCell(app, 0, 0);
  await click(app, 'btn-filter-menu');
  await until(app, 'return document.getElementById("autofilter-dialog").open && document.activeElement.id === "af-search"', 5000);
  assert.equal(await app.evalInPage('return document.getElementById("af-title").textContent'), 'Filter: Fruit');
  const pear = await app.evalInPage(`const l = Array.from(document.querySelectorAll('#af-values .af-line'))
    .find((x) => x.querySelector('.af-text').textContent === 'apple'); l.querySelector('input').id = 'af-tick-apple'; return 1`);
  assert.equal(pear, 1);
  await click(app, 'af-tick-apple');
  await sleep(200);
  await app.screenshot(path.join(SHOTS, 'editing-data-filter-menu.png'));
  await click(app, 'af-ok');
  assert.deepEqual(await until(app, 'const h = Array.from(SHEET_APP.grid().hiddenRows()).sort(); return h.length && h'), [2, 4]);
  assert.equal(await app.evalInPage('const f = document.getElementById("s-filter"); return !f.hidden && f.textContent'),
    'Filtered: 4 of 6 rows showing');
  await sleep(200);
  await app.screenshot(path.join(SHOTS, 'editing-data-filtered.png'));
  await clickCell(app, 3, 3);
  await chord(app, 'z');
  assert.equal(await until(app, 'return SHEET_APP.grid().hiddenRows().size === 0 && document.getElementById("s-filter").hidden'), true);
  await sleep(200);
  await app.screenshot(path.join(SHOTS, 'editing-data-after-undo.png'));
});

const fs = require('node:fs');
const ROOT = path.join(__dirname, '..', '..');
const BOOK = path.join(ROOT, '..', 'shared', 'corpus', 'poi', 'DataValidationEvaluations.xlsx');
const EVALUATIONS = require('../fixtures/validation/evaluations.json');
// Rows where the rules decide otherwise than the workbook's label (the
// reasons are in tests/js/validation.test.js).
const DIFFERENT = new Set([4, 19, 29, 32]);
// The list of rows 10 to 16 is the name ValueTable, which stands for the
// table column Table1[List Values]; the calculation does not read table
// columns yet, so the list is empty and its valid entries are refused too.
const TABLE_LIST = new Set([10, 13, 14]);

test('an Excel workbook\'s validation refuses its invalid rows when they are typed again', { skip: !fs.existsSync(BOOK) && 'the corpus is not beside the project' }, async (t) => {
  const app = await start({ document: BOOK });
  t.after(() => app.stop());
  await until(app, 'return SHEET_APP.doc.path && QiroSheet.app.sheet().keep && QiroSheet.app.sheet().keep.validations', 60000);
  const rows = EVALUATIONS.rows.filter((row) => !DIFFERENT.has(row.row));
  const refused = await app.evalInPage(`return arguments[0].map((row) => !!QiroSheet.app.vetEntry(1, row.row - 1, row.entry))`, [rows]);
  const byRow = (list) => Object.fromEntries(rows.map((row, i) => [row.row, list[i]]));
  assert.deepEqual(byRow(refused), byRow(rows.map((row) => !row.valid || TABLE_LIST.has(row.row))));
  // Typed by hand into B11 (a list rule): the question opens and Cancel keeps the cell.
  const before = await app.evalInPage('return SHEET_APP.grid().cells.src(1, 10)');
  await clickCell(app, 1, 10);
  await app.sendKeys('nothing listed\uE007');
  await until(app, 'return document.getElementById("invalid-dialog").open', 5000);
  await click(app, 'invalid-cancel');
  assert.equal(await until(app, 'return !document.getElementById("invalid-dialog").open && SHEET_APP.grid().cells.src(1, 10)'), before);
});
