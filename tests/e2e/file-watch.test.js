'use strict';
// The changed-file bar in the real program: a workbook it saved is rewritten
// and then deleted by another process; the bar offers Reload and Keep, a save
// over the unanswered change asks first, and a deleted file leaves the
// workbook unsaved so that closing asks. Where the host does not watch files
// yet, the host's "file-changed" event is raised in the page as the host
// raises it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { start } = require('./harness.js');
const { until, answerDialog, sleep, xdo, SHOTS, withWindowManager } = require('./page-wait.js');

// The number in A1 of the workbook on screen, or null.
const A1 = '(function () { const v = SHEET_APP.doc.book.sheets[0].cells.value(0, 0); return v && v.type === "number" ? v.n : null; })()';
const BAR = `const b = document.querySelector('.qo-file-bar');
  return b && !b.hidden && {change: b.getAttribute('data-change'), text: b.querySelector('.qo-file-bar-text').textContent,
    buttons: Array.from(b.querySelectorAll('button')).map((x) => x.textContent)}`;

function programWindow(pid) {
  for (const id of xdo('search', '--onlyvisible', '--pid', String(pid)).split('\n')) {
    let name = '';
    try { name = execFileSync('xdotool', ['getwindowname', id], { stdio: ['ignore', 'pipe', 'ignore'] }).toString(); } catch (_) { continue; }
    if (/^QiroSheet/.test(name)) return id;
  }
  return null;
}

// Another program's save: the new contents written beside the file and renamed over it.
function renameOver(from, to) {
  const temp = to + '.other';
  fs.copyFileSync(from, temp);
  fs.renameSync(temp, to);
}

test('another program rewrites and deletes the open workbook: Reload, Keep, the save question and the close question', { skip: !fs.existsSync('/usr/bin/openbox') }, async (t) => {
  await withWindowManager(t);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-watch-'));
  const book = path.join(dir, 'Book.wbkq');
  const other = path.join(dir, 'Other.wbkq');
  const first = path.join(dir, 'First.wbkq');
  const app = await start();
  t.after(async () => { await app.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  fs.mkdirSync(SHOTS, { recursive: true });

  // Two workbooks the program saved: Other (A1 99), then Book (A1 12), which stays open.
  const type = async (keys) => {
    await app.evalInPage('SHEET_APP.grid().select(0, 0); SHEET_APP.grid().host.focus(); return 1');
    await app.sendKeys(keys);
  };
  await type('99\uE007');
  await answerDialog(app, 'btn-save-as', 'Save As', 'ctrl+a', other);
  await until(app, 'return SHEET_APP.doc.path === arguments[0] && !SHEET_APP.doc.dirty', 20000, [other]);
  await type('12\uE007');
  await answerDialog(app, 'btn-save-as', 'Save As', 'ctrl+a', book);
  await until(app, 'return SHEET_APP.doc.path === arguments[0] && !SHEET_APP.doc.dirty', 20000, [book]);
  fs.copyFileSync(book, first);

  // With the host's watcher the change reaches the page by itself; without it
  // the page is told as the host would tell it.
  const watched = await app.evalInPage('return SheetIO.invoke("file_keep", {id: arguments[0]}).then(() => true, () => false)', [book]);
  const told = async (change) => {
    if (watched) return;
    await app.evalInPage('window.dispatchEvent(new CustomEvent("file-changed", {detail: {id: arguments[0], change: arguments[1]}})); return 1', [book, change]);
  };
  // The program's own save raised nothing.
  await sleep(watched ? 1500 : 100);
  assert.equal(await app.evalInPage(BAR), false);

  renameOver(other, book);
  await told('changed');
  const shown = await until(app, BAR, 15000);
  assert.deepEqual(shown, { change: 'changed', text: '“Book.wbkq” was changed by another program.', buttons: ['Reload', 'Keep this version'] });
  const barShot = path.join(SHOTS, 'file-bar.png');
  await app.screenshot(barShot);

  // Reload reads the other program's version and the bar goes.
  await app.evalInPage('document.querySelector(".qo-file-bar button[data-action=reload]").click(); return 1');
  await until(app, 'return ' + A1 + ' === 99', 20000);
  assert.equal(await app.evalInPage(BAR), false);
  assert.equal(await app.evalInPage('return SHEET_APP.doc.dirty'), false);

  // A second change, kept: the workbook is unsaved and the next save writes over the file without asking.
  renameOver(first, book);
  await told('changed');
  await until(app, BAR, 15000);
  await app.evalInPage('document.querySelector(".qo-file-bar button[data-action=keep]").click(); return 1');
  await until(app, 'return SHEET_APP.doc.dirty && document.querySelector(".qo-file-bar").hidden');
  await app.evalInPage('document.getElementById("btn-save").click(); return 1');
  await until(app, 'return !SHEET_APP.doc.dirty', 20000);
  assert.equal(await app.evalInPage('return document.querySelector("dialog.qo-file-confirm")'), null);
  assert.ok(!fs.readFileSync(book).equals(fs.readFileSync(first)), 'the kept version was written over the file');

  // A third change, not answered: Save asks first, and Save over it writes the program's version.
  renameOver(first, book);
  await told('changed');
  await until(app, BAR, 15000);
  await type('77\uE007');
  await app.evalInPage('document.getElementById("btn-save").click(); return 1');
  const question = await until(app, 'const d = document.querySelector("dialog.qo-file-confirm"); return d && d.open && {title: d.querySelector("h2").textContent, focused: document.activeElement.textContent}', 10000);
  assert.deepEqual(question, { title: 'Changed by another program', focused: 'Cancel' });
  await app.screenshot(path.join(SHOTS, 'file-bar-question.png'));
  await app.evalInPage('document.querySelector(".qo-file-confirm-save").click(); return 1');
  await until(app, 'return /^saved /.test(document.getElementById("s-note").textContent) && !SHEET_APP.doc.dirty', 20000);
  assert.ok(!fs.readFileSync(book).equals(fs.readFileSync(first)), 'Save over it wrote the file');

  // The file holds the program's version: a second window reads 77 from it.
  const again = await start({ document: book });
  try {
    assert.equal(await until(again, 'return SHEET_APP.doc.path && ' + A1, 30000), 77);
  } finally {
    await again.stop();
  }

  // Deleted: the notice, OK closes it, the workbook is unsaved and closing asks.
  fs.rmSync(book);
  await told('removed');
  const gone = await until(app, BAR, 15000);
  assert.deepEqual(gone, { change: 'removed', text: '“Book.wbkq” was deleted or moved. Your version is still open; Save writes it back.', buttons: ['OK'] });
  await app.screenshot(path.join(SHOTS, 'file-bar-removed.png'));
  await app.evalInPage('document.querySelector(".qo-file-bar button[data-action=dismiss]").click(); return 1');
  assert.equal(await app.evalInPage(BAR), false);
  assert.equal(await app.evalInPage('return SHEET_APP.doc.dirty'), true);
  let win = null;
  for (let i = 0; i < 300 && !win; i++) { win = programWindow(app.programPid); if (!win) await sleep(100); }
  assert.ok(win, 'the program window');
  xdo('windowactivate', '--sync', win);
  xdo('key', '--clearmodifiers', 'alt+F4');
  const guard = 'const d = document.querySelector("dialog.qo-close-guard:not(.qo-file-confirm)"); return d && d.open && d.querySelector("h2").textContent';
  assert.equal(await until(app, guard, 10000), 'Unsaved changes');
  await app.evalInPage('document.querySelector(".qo-close-guard-cancel").click(); return 1');
});
