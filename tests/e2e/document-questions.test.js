'use strict';
// The document road's questions and notes in the real program: a table
// handed over at launch, a filter button that filters, and the question
// before saving a workbook too large to open again without "Open anyway".
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { start, ROOT } = require('./harness.js');
const { until, answerDialog } = require('./page-wait.js');

const SHOTS = path.join(ROOT, 'tests', 'out');
const NOTE = 'return document.getElementById("s-note").textContent';

test('a launched table is a new workbook named after the file, and its filter button shows when it filters', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-questions-'));
  const table = path.join(dir, 'notes.tsv');
  fs.writeFileSync(table, 'Fruit\tQty\napple\t1\npear\t2\napple\t3\nfig\t5\npear\t6\n');
  const app = await start({ document: table });
  t.after(() => { app.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  // Every note the page shows while it opens, so a passing one is seen too.
  await app.evalInPage(`const el = document.getElementById('s-note'); window.__notes = [el.textContent];
    new MutationObserver(() => window.__notes.push(el.textContent)).observe(el, { childList: true, characterData: true, subtree: true });
    return 1`);
  await until(app, 'return SHEET_APP.doc.book.sheets[0].name === "notes"');
  await until(app, NOTE.replace('return ', 'return /is open as a new workbook/.test(') + ')');
  const seen = await app.evalInPage(`return { note: document.getElementById('s-note').textContent, notes: window.__notes,
    title: SHEET_APP.doc.manifest.title, path: SHEET_APP.doc.path, dirty: SHEET_APP.doc.dirty, tab: document.querySelector('.sheet-tab.is-active').textContent }`);
  assert.equal(seen.note, 'notes is open as a new workbook; save it to keep it');
  assert.deepEqual(seen.notes.filter((n) => /opened|null/.test(n)), []);
  assert.deepEqual([seen.title, seen.path, seen.dirty, seen.tab], ['notes', null, true, 'notes']);

  // Filter buttons over the table; the first column leaves the pears out.
  await app.evalInPage(`const app = QiroSheet.app;
    app.sheet().keep = Object.assign({ merges: [], page: null }, app.sheet().keep, { autofilter: { range: [0, 0, 1, 5], columns: [] } });
    app.mount();
    SHEET_APP.openFilterMenu(0);
    const pear = [...document.querySelectorAll('#af-values .af-line')].find((l) => l.querySelector('.af-text').textContent === 'pear');
    pear.querySelector('input').click();
    document.getElementById('af-ok').click();
    return 1`);
  const buttons = await until(app, `const b = [...document.querySelectorAll('.sheet-filter-btn')].filter((x) => !x.hidden);
    return b.length === 2 && b.map((x) => [x._col, x.classList.contains('on'), getComputedStyle(x).color])`);
  const accent = await app.evalInPage(`const p = document.createElement('span'); p.style.color = 'var(--qo-ui-accent)';
    document.body.appendChild(p); const c = getComputedStyle(p).color; p.remove(); return c`);
  assert.deepEqual(buttons.map((b) => b.slice(0, 2)), [[0, true], [1, false]]);
  assert.equal(buttons[0][2], accent);
  assert.notEqual(buttons[1][2], accent);
  fs.mkdirSync(SHOTS, { recursive: true });
  await app.screenshot(path.join(SHOTS, 'e2e-filter-button.png'));
});

test('the big-save question: Save anyway writes the workbook, Cancel leaves the file as it was', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-questions-'));
  const file = path.join(dir, 'Big.wbkq');
  const app = await start();
  t.after(() => { app.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  // A limit this low makes a small workbook one that would need "Open anyway".
  await app.evalInPage(`SheetIO.limits.open = 4000;
    for (let r = 0; r < 40; r++) SHEET_APP.grid().cells.set(0, r, 'row ' + r + ' of a workbook too large to open straight away');
    SHEET_APP.mount(); SHEET_APP.doc.dirty = true; return 1`);
  await answerDialog(app, 'btn-save-as', 'Save As', 'ctrl+a', file);
  await until(app, 'return document.getElementById("bigsave-dialog").open');
  const text = await app.evalInPage('return document.getElementById("bigsave-text").textContent');
  assert.match(text, /^The workbook would be \d+ KB when unpacked\. .* Save it anyway\?$/);
  await app.screenshot(path.join(SHOTS, 'e2e-bigsave-question.png'));
  await app.evalInPage('document.getElementById("bigsave-go").click(); return 1');
  await until(app, 'return document.getElementById("s-note").textContent === arguments[0]', 40000, ['saved ' + file]);
  const written = fs.readFileSync(file);
  assert.equal(await app.evalInPage('return SHEET_APP.doc.dirty'), false);

  // Saved again after an edit, to its own path: Cancel writes nothing.
  await app.evalInPage('SHEET_APP.grid().cells.set(1, 0, "later"); SHEET_APP.doc.dirty = true; document.getElementById("btn-save").click(); return 1');
  await until(app, 'return document.getElementById("bigsave-dialog").open');
  await app.evalInPage('document.getElementById("bigsave-cancel").click(); return 1');
  await until(app, NOTE.replace('return ', 'return "not saved: Big.wbkq was left as it was" === '));
  assert.deepEqual(fs.readFileSync(file), written);
  assert.equal(await app.evalInPage('return SHEET_APP.doc.dirty'), true);
});
