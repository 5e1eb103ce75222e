'use strict';
// The changed-file bar on the start page in Chromium, over a stand-in host
// that records every command: where the bar sits, its buttons and keys, that
// it leaves the focus in the grid, and the question before a save over a file
// another program changed.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage } = require('./harness.js');

const BOOK = '/books/Book.wbkq';
let opened;
const run = (fn, arg) => opened.page.evaluate(fn, arg);

// The host's answers: the save dialog picks BOOK, a save writes it, an open
// reads nothing; everything else answers null.
function standInHost() {
  window.__calls = [];
  const answer = (m) => {
    if (m.cmd === 'pick_save') return '/books/Book.wbkq';
    if (m.cmd === 'now_iso') return '2026-01-02T03:04:05Z';
    if (m.cmd === 'save_document') return m.args.path;
    return null;
  };
  window.webkit = { messageHandlers: { host: { postMessage(text) {
    const m = JSON.parse(text);
    window.__calls.push([m.cmd, m.args.id !== undefined ? m.args.id : m.args.path]);
    return Promise.resolve('j' + JSON.stringify(answer(m)));
  } } } };
}

// Save as through its keys; the stand-in's save dialog answers BOOK.
async function saveAs() {
  await run(() => SHEET_APP.grid().host.focus());
  await opened.page.keyboard.press('Control+Shift+S');
}

// A fresh start page, saved once as BOOK so the bar watches it.
async function fresh() {
  const { page, origin } = opened;
  opened.errors.length = 0;
  await page.goto(origin + '/index.html', { waitUntil: 'load' });
  await page.waitForFunction(() => document.body.classList.contains('is-ready') && window.SHEET_APP);
  await saveAs();
  await page.waitForFunction((p) => SHEET_APP.doc.path === p && !SHEET_APP.doc.dirty, BOOK);
  await run(() => {
    window.__resizes = 0;
    window.addEventListener('resize', () => { window.__resizes++; });
    window.__calls.length = 0;
    SHEET_APP.grid().select(0, 0);
    SHEET_APP.grid().host.focus();
  });
}

const outside = (detail) => run((d) => window.dispatchEvent(new CustomEvent('file-changed', d === undefined ? {} : { detail: d })), detail);
const bar = () => run(() => {
  const b = document.querySelector('.qo-file-bar');
  const r = b.getBoundingClientRect();
  const ribbon = document.querySelector('.ribbon').getBoundingClientRect();
  return {
    hidden: b.hidden,
    id: b.getAttribute('data-id'),
    change: b.getAttribute('data-change'),
    text: b.querySelector('.qo-file-bar-text').textContent,
    buttons: Array.from(b.querySelectorAll('.qo-file-bar-actions button')).map((x) => [x.getAttribute('data-action'), x.textContent]),
    afterRibbon: b.previousElementSibling && b.previousElementSibling.classList.contains('ribbon'),
    below: r.height > 0 ? Math.round(r.top - ribbon.bottom) : null,
    role: b.getAttribute('role'),
  };
});
const calls = () => run(() => window.__calls.slice());
const inGrid = () => run(() => document.activeElement === SHEET_APP.grid().host);

test.before(async () => {
  opened = await openPage({ path: '/blank-for-file-bar' });
  await opened.page.addInitScript(standInHost);
});
test.after(async () => { if (opened) await opened.close(); });

test('the watch follows the saved path, and focus or visibility coming back asks the host to look', async () => {
  await opened.page.goto(opened.origin + '/index.html', { waitUntil: 'load' });
  await opened.page.waitForFunction(() => document.body.classList.contains('is-ready') && window.SHEET_APP);
  await saveAs();
  await opened.page.waitForFunction((p) => SHEET_APP.doc.path === p, BOOK);
  assert.deepEqual((await calls()).filter(([c]) => c.startsWith('file_')), [['file_watch', BOOK]]);
  await run(() => { window.__calls.length = 0; window.dispatchEvent(new Event('focus')); document.dispatchEvent(new Event('visibilitychange')); });
  assert.deepEqual(await calls(), [['file_check', BOOK], ['file_check', BOOK]]);
  assert.deepEqual(opened.errors, []);
});

test('a change shows the bar under the ribbon, leaves the focus in the grid, and Keep marks the workbook unsaved', async () => {
  await fresh();
  assert.equal((await bar()).hidden, true);
  await outside({ id: BOOK, change: 'changed' });
  const shown = await bar();
  assert.deepEqual(shown, {
    hidden: false, id: BOOK, change: 'changed', text: '“Book.wbkq” was changed by another program.',
    buttons: [['reload', 'Reload'], ['keep', 'Keep this version']], afterRibbon: true, below: 0, role: 'status',
  });
  assert.equal(await run(() => window.__resizes), 1);
  assert.equal(await inGrid(), true);
  // Typing goes on into the sheet while the bar is up.
  await opened.page.keyboard.type('7');
  await opened.page.keyboard.press('Enter');
  assert.equal(await run(() => SHEET_APP.doc.book.sheets[0].cells.src(0, 0)), '7');
  // A second change redraws the one bar in place, now with the unsaved edit.
  await outside({ id: BOOK, change: 'changed' });
  assert.equal((await bar()).text, '“Book.wbkq” was changed by another program. Reload discards your unsaved changes.');
  assert.equal(await run(() => document.querySelectorAll('.qo-file-bar').length), 1);
  // A click answers without taking the focus; the bar goes and the grid measures again.
  await opened.page.click('.qo-file-bar button[data-action="keep"]');
  await opened.page.waitForFunction(() => document.querySelector('.qo-file-bar').hidden);
  assert.equal(await inGrid(), true);
  assert.equal(await run(() => window.__resizes), 2);
  assert.deepEqual(await calls(), [['file_keep', BOOK]]);
  assert.equal(await run(() => SHEET_APP.doc.dirty), true);
  assert.equal((await bar()).id, null);
  assert.deepEqual(opened.errors, []);
});

test('Escape in the bar keeps a changed file and closes a removal notice; a removal marks the workbook unsaved', async () => {
  const cases = [
    // change, host calls after Escape
    ['changed', [['file_keep', BOOK]]],
    ['removed', []],
  ];
  for (const [change, sent] of cases) {
    await fresh();
    await outside({ id: BOOK, change });
    if (change === 'removed') {
      assert.equal((await bar()).text, '“Book.wbkq” was deleted or moved. Your version is still open; Save writes it back.');
      assert.equal(await run(() => SHEET_APP.doc.dirty), true);
    }
    await opened.page.focus('.qo-file-bar button');
    await opened.page.keyboard.press('Escape');
    assert.equal((await bar()).hidden, true, change);
    await run(() => new Promise((r) => setTimeout(r, 20)));
    assert.deepEqual(await calls(), sent, change);
    assert.equal(await run(() => SHEET_APP.doc.dirty), true, change);
  }
  assert.deepEqual(opened.errors, []);
});

test('events for another file, of another kind or without detail are ignored; a name is shown as text', async () => {
  await fresh();
  for (const detail of [undefined, null, 'changed', { id: '/books/Other.wbkq', change: 'changed' }, { id: BOOK, change: 'renamed' }, { change: 'changed' }]) {
    await outside(detail);
  }
  assert.equal((await bar()).hidden, true);
  // A path whose name looks like markup stays text.
  const odd = '/books/<img src=x onerror=alert(1)>.wbkq';
  await run((p) => { SHEET_APP.doc.path = p; }, odd);
  await outside({ id: odd, change: 'removed' });
  const shown = await bar();
  assert.match(shown.text, /^“<img src=x onerror=alert\(1\)>\.wbkq” was deleted/);
  assert.equal(await run(() => document.querySelectorAll('.qo-file-bar img').length), 0);
  assert.deepEqual(opened.errors, []);
});

test('a reload that reads nothing brings the question back', async () => {
  await fresh();
  await outside({ id: BOOK, change: 'changed' });
  await opened.page.click('.qo-file-bar button[data-action="reload"]');
  await opened.page.waitForFunction(() => window.__calls.some(([c]) => c === 'open_document'));
  await opened.page.waitForFunction(() => !document.querySelector('.qo-file-bar').hidden);
  assert.deepEqual((await calls()).slice(0, 2), [['file_keep', BOOK], ['open_document', BOOK]]);
  assert.equal((await bar()).change, 'changed');
});

test('a save over an unanswered change asks first: Cancel and Escape write nothing, Save over it writes', async () => {
  await fresh();
  await outside({ id: BOOK, change: 'changed' });
  const question = () => run(() => {
    const dlg = document.querySelector('dialog.qo-file-confirm');
    return dlg && {
      classes: dlg.className,
      open: dlg.open,
      title: dlg.querySelector('h2').textContent,
      text: dlg.querySelector('p').textContent,
      buttons: Array.from(dlg.querySelectorAll('button')).map((b) => b.textContent),
      focused: document.activeElement && document.activeElement.textContent,
    };
  });
  for (const how of ['cancel', 'escape']) {
    await opened.page.keyboard.press('Control+s');
    await opened.page.waitForSelector('dialog.qo-file-confirm');
    assert.deepEqual(await question(), {
      classes: 'qo-close-guard qo-file-confirm',
      open: true,
      title: 'Changed by another program',
      text: '“Book.wbkq” was changed by another program after you opened it. Saving replaces that version with yours.',
      buttons: ['Save over it', 'Cancel'],
      focused: 'Cancel',
    });
    if (how === 'cancel') await opened.page.click('dialog.qo-file-confirm button:nth-child(2)');
    else await opened.page.keyboard.press('Escape');
    assert.equal(await question(), null, how);
    await run(() => new Promise((r) => setTimeout(r, 50)));
    assert.deepEqual(await calls(), [], how);
    assert.equal((await bar()).hidden, false, how);
  }
  await opened.page.keyboard.press('Control+s');
  await opened.page.waitForSelector('dialog.qo-file-confirm');
  await opened.page.click('text=Save over it');
  await opened.page.waitForFunction(() => window.__calls.some(([c]) => c === 'save_document'));
  assert.deepEqual((await calls()).filter(([c]) => c.startsWith('file_') || c === 'save_document'), [['file_keep', BOOK], ['save_document', BOOK]]);
  assert.equal((await bar()).hidden, true);
  // The change answered, the next save goes straight ahead.
  await run(() => { window.__calls.length = 0; });
  await opened.page.keyboard.press('Control+s');
  await opened.page.waitForFunction(() => window.__calls.some(([c]) => c === 'save_document'));
  assert.equal(await question(), null);
  assert.deepEqual(opened.errors, []);
});
