'use strict';
// More of the document's road in the real program: the Recent list of the
// File page, Import CSV through the system's open dialog and Export CSV back,
// the window title and the close guard on a real window close, and the
// Opening dialog's Cancel on a slow Excel file.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { start, ROOT } = require('./harness.js');
const { bigWorkbook } = require('./books.js');
const { until, settle, answerDialog, sleep, xdo, SHOTS, withWindowManager } = require('./page-wait.js');

const CORPUS = path.join(ROOT, '..', 'shared', 'corpus');
const ARITHMETIC = path.join(CORPUS, 'excel-calc', 'arithmetic.xlsx');
const CELLS = `const s = SHEET_APP.doc.book.active().cells;
  return arguments[0].map(([c, r]) => s.src(c, r));`;

test('Recent on the Open page: empty at first, then the saved workbook, and a click opens it', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-recent-'));
  const file = path.join(dir, 'Ledger.wbkq');
  const app = await start();
  t.after(async () => { await app.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  const openPage = `document.querySelector('.ribbon-tab[data-tab="file"]').click();
    document.querySelector('.backstage-item[data-page="open"]').click(); return 1`;
  const rows = `return [...document.querySelectorAll('#recent-list > *')].map((el) => el.classList.contains('recent-item')
    ? [el.querySelector('.recent-name').textContent, el.querySelector('.recent-path').textContent] : el.textContent)`;
  await app.evalInPage(openPage);
  assert.deepEqual(await until(app, `const r = (() => { ${rows} })(); return r.length ? r : null`), ['Workbooks you open or save appear here.']);
  await app.evalInPage('document.getElementById("backstage-back").click(); return 1');

  await app.evalInPage('SHEET_APP.grid().select(0, 0); SHEET_APP.grid().host.focus(); return 1');
  await app.sendKeys('41\uE007');
  await answerDialog(app, 'btn-save-as', 'Save As', 'ctrl+a', file);
  await until(app, 'return /^saved /.test(document.getElementById("s-note").textContent)');
  await app.evalInPage('document.getElementById("btn-new-workbook").click(); return 1');
  await until(app, 'return SHEET_APP.doc.path === null && SHEET_APP.doc.book.active().cells.src(0, 0) === ""');

  await app.evalInPage(openPage);
  const listed = await until(app, `const r = (() => { ${rows} })(); return r.length && Array.isArray(r[0]) ? r : null`);
  assert.deepEqual(listed, [['Ledger', file]]);
  await app.evalInPage('document.querySelector("#recent-list .recent-item").click(); return 1');
  await until(app, 'return SHEET_APP.doc.path === arguments[0]', 20000, [file]);
  assert.deepEqual(await app.evalInPage(CELLS, [[[0, 0]]]), ['41']);
  assert.equal(await app.evalInPage('return document.getElementById("backstage").classList.contains("hidden")'), true);

  // A file deleted since is no longer listed, and can no longer be chosen.
  fs.rmSync(file);
  await app.evalInPage(openPage);
  assert.deepEqual(await until(app, `const r = (() => { ${rows} })(); return r.length && !Array.isArray(r[0]) ? r : null`),
    ['Workbooks you open or save appear here.']);
  assert.equal(await app.evalInPage('return SheetIO.invoke("choose_recent", {path: arguments[0]}).then(() => "chosen", (e) => String(e && e.message || e))', [file]),
    file + ' was not chosen in a file dialog, so it cannot be read or written');
});

test('Import CSV of a large file with a BOM, quoted line breaks and leading zeros, then Export CSV back', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-csv-'));
  const source = path.join(dir, 'Orders.csv');
  const back = path.join(dir, 'Back.csv');
  const rows = [['id', 'code', 'note'], ['1', '007', 'two\nlines'], ['2', '-01', 'say "hi", then go'], ['3', '0.5', '=SUM(A1)']];
  for (let i = 4; i < 100004; i++) rows.push([String(i), 'c' + i, 'n']);
  const field = (f) => (/[",\r\n]/.test(f) ? '"' + f.replace(/"/g, '""') + '"' : f);
  const lines = rows.map((r) => r.map(field).join(','));
  fs.writeFileSync(source, '\uFEFF' + lines.join('\n') + '\n');
  const app = await start();
  t.after(async () => { await app.stop(); fs.rmSync(dir, { recursive: true, force: true }); });

  await answerDialog(app, 'btn-import-csv', 'Open', 'ctrl+l', source);
  await until(app, 'return !document.getElementById("import-preview").hidden');
  const preview = await app.evalInPage(`return {
    head: document.getElementById('import-what').textContent,
    foot: document.getElementById('import-note').textContent,
    cells: [...document.querySelectorAll('#import-table tr')].slice(0, 4).map((tr) => [...tr.cells].map((td) =>
      td.classList.contains('is-text') ? '[' + td.textContent + ']' + td.title : td.textContent)),
    shown: document.querySelectorAll('#import-table tr').length }`);
  assert.equal(preview.head, 'Orders: 100004 rows and 3 columns');
  assert.equal(preview.foot, 'separated by commas, first 12 rows shown, 3 field(s) kept as text');
  assert.equal(preview.shown, 12);
  assert.deepEqual(preview.cells, [
    ['id', 'code', 'note'], ['1', '[007]kept as text', 'two\nlines'], ['2', '[-01]kept as text', 'say "hi", then go'],
    ['3', '0.5', '[=SUM(A1)]kept as text']]);
  fs.mkdirSync(SHOTS, { recursive: true });
  await app.screenshot(path.join(SHOTS, 'csv-preview.png'));

  await app.evalInPage('document.getElementById("btn-import-go").click(); return 1');
  await until(app, 'return SHEET_APP.doc.book.sheets.length === 2 && document.getElementById("import-preview").hidden');
  const after = await app.evalInPage(`return {names: SHEET_APP.doc.book.sheets.map((s) => s.name), active: SHEET_APP.doc.book.active().name,
    dirty: SHEET_APP.doc.dirty, title: document.title}`);
  assert.deepEqual(after, { names: ['Sheet1', 'Orders'], active: 'Orders', dirty: true, title: 'QiroSheet — Untitled *' });
  assert.deepEqual(await app.evalInPage(CELLS, [[[0, 0], [1, 1], [2, 1], [1, 2], [1, 3], [2, 3], [1, 100003]]]),
    ['id', "'007", 'two\nlines', "'-01", '0.5', "'=SUM(A1)", 'c100003']);

  await answerDialog(app, 'btn-export-csv', 'Save As', 'ctrl+a', back);
  await until(app, 'return document.getElementById("s-note").textContent === arguments[0]', 60000, ['saved Orders as ' + back]);
  const written = fs.readFileSync(back, 'utf8');
  assert.equal(written.charCodeAt(0), 'i'.charCodeAt(0), 'no BOM');
  assert.equal(written, lines.join('\r\n') + '\r\n', 'every field as read, CR LF after every row');

  // One undo takes the whole import away.
  await app.evalInPage('QiroSheet.app.undo(); return 1');
  await until(app, 'return SHEET_APP.doc.book.sheets.length === 1');
  assert.equal(await app.evalInPage('return SHEET_APP.doc.book.active().name'), 'Sheet1');
});


function programWindow(pid) {
  for (const id of xdo('search', '--onlyvisible', '--pid', String(pid)).split('\n')) {
    let name = '';
    try { name = execFileSync('xdotool', ['getwindowname', id], { stdio: ['ignore', 'pipe', 'ignore'] }).toString(); } catch (_) { continue; }
    if (/^QiroSheet/.test(name)) return id;
  }
  return null;
}

function alive(pid) {
  try { process.kill(pid, 0); return true; } catch (_) { return false; }
}

test('the window title follows the workbook; closing with unsaved work asks, Cancel keeps it, Don\'t save closes', { skip: !fs.existsSync('/usr/bin/openbox') }, async (t) => {
  await withWindowManager(t);
  const app = await start();
  t.after(() => app.stop());
  assert.ok(app.programPid, 'the program was found');
  let win = null;
  for (let i = 0; i < 300 && !win; i++) { win = programWindow(app.programPid); if (!win) await sleep(100); }
  assert.ok(win, 'the program window');
  const name = async (want) => {
    for (let i = 0; i < 300; i++) { if (xdo('getwindowname', win) === want) return want; await sleep(100); }
    return xdo('getwindowname', win);
  };
  assert.equal(await name('QiroSheet — Untitled'), 'QiroSheet — Untitled');

  await app.evalInPage('SHEET_APP.grid().select(0, 0); SHEET_APP.grid().host.focus(); return 1');
  await app.sendKeys('5\uE007');
  assert.equal(await name('QiroSheet — Untitled *'), 'QiroSheet — Untitled *');

  const close = async () => {
    xdo('windowactivate', '--sync', win);
    xdo('key', '--clearmodifiers', 'alt+F4');
  };
  const guard = 'const d = document.querySelector("dialog.qo-close-guard"); return d && d.open ? d.querySelector("p").textContent : null';
  await close();
  assert.equal(await until(app, guard, 10000), 'This workbook has changes that are not saved. Save them before closing?');
  assert.equal(await app.evalInPage('return document.activeElement.textContent'), 'Save');
  fs.mkdirSync(SHOTS, { recursive: true });
  await app.screenshot(path.join(SHOTS, 'close-guard.png'));
  await app.evalInPage('document.querySelector(".qo-close-guard-cancel").click(); return 1');
  assert.equal(await settle(app, 'return document.querySelector("dialog.qo-close-guard")', (d) => d === null), null);
  assert.ok(alive(app.programPid), 'Cancel keeps the window');
  assert.equal(await app.evalInPage('return SHEET_APP.doc.dirty'), true);

  await close();
  await until(app, guard, 10000);
  await app.evalInPage('document.querySelector(".qo-close-guard-discard").click(); return 1');
  let gone = false;
  for (let i = 0; i < 600 && !gone; i++) { gone = !alive(app.programPid); if (!gone) await sleep(100); }
  assert.ok(gone, "Don't save closes the window and ends the program");
});

test('a clean window closes at once without a question', { skip: !fs.existsSync('/usr/bin/openbox') }, async (t) => {
  await withWindowManager(t);
  const app = await start();
  t.after(() => app.stop());
  let win = null;
  for (let i = 0; i < 300 && !win; i++) { win = programWindow(app.programPid); if (!win) await sleep(100); }
  // On a loaded machine the window manager may take its keys a little after
  // it names itself, so a lost Alt+F4 is pressed again; a clean window asks
  // nothing, so a second press cannot answer a question.
  let gone = false;
  for (let i = 0; i < 600 && !gone; i++) {
    if (i % 50 === 0) {
      try {
        xdo('windowactivate', '--sync', win);
        xdo('key', '--clearmodifiers', 'alt+F4');
      } catch (_) { /* the window went between the check and the key */ }
    }
    gone = !alive(app.programPid);
    if (!gone) await sleep(100);
  }
  assert.ok(gone);
});

test('the Opening dialog comes up for a slow Excel file and Cancel leaves the workbook on screen', { skip: !fs.existsSync(ARITHMETIC) }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-slow-'));
  const big = path.join(dir, 'Big.xlsx');
  bigWorkbook(big, 6, 100000);
  const app = await start({ document: ARITHMETIC });
  t.after(async () => { await app.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  await until(app, 'return SHEET_APP.doc.path', 60000);
  const before = await app.evalInPage(CELLS, [[[2, 0], [0, 1]]]);

  await answerDialog(app, 'btn-open', 'Open', 'ctrl+l', big);
  const title = await until(app, 'const d = document.getElementById("opening-dialog"); return d.open && document.getElementById("opening-title").textContent', 30000);
  assert.equal(title, 'Opening Big.xlsx');
  await app.evalInPage('document.getElementById("opening-cancel").click(); return 1');
  assert.match(await app.evalInPage('return document.getElementById("opening-text").textContent'), /^Cancelling/);
  await until(app, 'return document.getElementById("s-note").textContent === "opening Big.xlsx was cancelled"', 120000);
  assert.equal(await app.evalInPage('return document.getElementById("opening-dialog").open'), false);
  assert.deepEqual(await app.evalInPage('return {path: SHEET_APP.doc.path, dirty: SHEET_APP.doc.dirty}'), { path: ARITHMETIC, dirty: false });
  assert.deepEqual(await app.evalInPage(CELLS, [[[2, 0], [0, 1]]]), before);
});
