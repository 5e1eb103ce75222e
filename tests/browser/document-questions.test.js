'use strict';
// The document road's questions and notes on the start page in Chromium with
// a stand-in host: the question before saving a workbook too large to open
// again without "Open anyway", New's format and note, a formula only Excel
// calculates in an Excel workbook, and a page whose model did not load.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { openPage } = require('./harness.js');

const OUT = path.join(__dirname, '..', 'out');

// Answers the commands named in initArg ({value} or {error}); every other one
// is not available. window.__calls keeps each command's name and path.
function standInHost(answers) {
  window.__calls = [];
  window.webkit = { messageHandlers: { host: { postMessage(text) {
    const { cmd, args } = JSON.parse(text);
    window.__calls.push([cmd, args && args.path]);
    const a = answers[cmd];
    if (!a) return Promise.resolve('e' + cmd + ' is not available');
    return Promise.resolve(a.error ? 'e' + a.error : 'j' + JSON.stringify(a.value));
  } } } };
}

const note = (page) => page.evaluate(() => document.getElementById('s-note').textContent);
const saves = (page) => page.evaluate(() => window.__calls.filter((c) => c[0] === 'save_document').map((c) => c[1]));

test('the big-save question: its text, Cancel and Escape leave the file, Save anyway writes it', async (t) => {
  const where = '/home/u/Big.wbkq';
  const answers = { pick_save: { value: where }, now_iso: { value: '2026-01-01T00:00:00Z' }, save_document: { value: where } };
  const { page, errors, close } = await openPage({ init: standInHost, initArg: answers });
  t.after(close);
  await page.waitForFunction(() => window.SHEET_APP && QiroSheet.app.grid);
  // A limit this low makes a small workbook one that would need "Open anyway".
  await page.evaluate(() => {
    SheetIO.limits.open = 4000;
    const cells = QiroSheet.app.grid.cells;
    for (let r = 0; r < 40; r++) cells.set(0, r, 'row ' + r + ' of a workbook too large to open straight away');
    QiroSheet.app.doc.dirty = true;
  });
  const ask = async () => {
    await page.evaluate(() => { document.getElementById('s-note').textContent = ''; });
    await page.keyboard.press('Control+s');
    await page.waitForSelector('#bigsave-dialog[open]');
  };
  const cases = [
    // how it is answered, written
    ['#bigsave-cancel', false],
    ['Escape', false],
    ['#bigsave-go', true],
  ];
  for (const [answer, written] of cases) {
    await ask();
    const shown = await page.evaluate(() => ({
      title: document.getElementById('bigsave-title').textContent,
      text: document.getElementById('bigsave-text').textContent,
      buttons: Array.from(document.querySelectorAll('#bigsave-dialog button')).map((b) => b.textContent),
    }));
    assert.equal(shown.title, 'This workbook is large');
    assert.match(shown.text, /^The workbook would be \d+ KB when unpacked\. A file up to 4 KB opens straight away; .* Save it anyway\?$/);
    assert.deepEqual(shown.buttons, ['Save anyway', 'Cancel']);
    if (answer === '#bigsave-cancel') {
      fs.mkdirSync(OUT, { recursive: true });
      await page.screenshot({ path: path.join(OUT, 'bigsave-question.png') });
    }
    if (answer === 'Escape') await page.keyboard.press('Escape'); else await page.click(answer);
    const said = written ? 'saved ' + where : 'not saved: Big.wbkq was left as it was';
    await page.waitForFunction((s) => document.getElementById('s-note').textContent === s, said);
    assert.equal(await page.evaluate(() => document.getElementById('bigsave-dialog').open), false);
    assert.deepEqual(await saves(page), written ? [where] : [], answer);
    assert.equal(await page.evaluate(() => QiroSheet.app.doc.dirty), !written, answer);
  }
  assert.deepEqual(errors, []);
});

test('QiroSheet.chooseFormat sets the next New, which says which workbook it made; a formula only Excel has waits for Excel', async (t) => {
  const { page, errors, close } = await openPage();
  t.after(close);
  await page.waitForFunction(() => window.SHEET_APP && QiroSheet.app.grid);
  const state = () => page.evaluate(() => ({ format: QiroSheet.app.doc.format, note: document.getElementById('s-note').textContent }));
  // What a formula calling STOCKHISTORY shows in A1.
  const shown = () => page.evaluate(() => {
    QiroSheet.app.grid.cells.set(0, 0, '=STOCKHISTORY("MSFT",1)');
    QiroSheet.app.mount();
    const n = Array.from(document.querySelectorAll('.sheet-canvas .sheet-cell')).find((x) => x._c === 0 && x._r === 0);
    return { text: n.textContent, error: n.classList.contains('is-error'), pin: n.getAttribute('data-pin') };
  });
  await page.evaluate(() => QiroSheet.chooseFormat('xlsx'));
  assert.equal((await state()).format, 'wbkq', 'the workbook on screen keeps its format');
  assert.deepEqual(await shown(), { text: '#NAME?', error: true, pin: null });

  const steps = [
    // how New is asked for, working format, note
    [() => QiroSheet.newWorkbook(), 'xlsx', 'new Excel workbook'],
    [() => QiroSheet.newWorkbook('wbkq'), 'wbkq', 'new workbook'],
    [() => { document.querySelector('.ribbon-tab[data-tab=file]').click(); document.getElementById('btn-new-workbook').click(); }, 'xlsx', 'new Excel workbook'],
  ];
  for (const [how, format, said] of steps) {
    await page.evaluate(how);
    await page.waitForFunction((s) => document.getElementById('s-note').textContent === s, said);
    assert.deepEqual(await state(), { format, note: said });
  }
  assert.equal(await page.evaluate(() => document.getElementById('backstage').classList.contains('hidden')), true);
  assert.deepEqual(await shown(), { text: '\u2026', error: false, pin: 'pending' });
  assert.deepEqual(errors.filter((e) => !/no backend/.test(e)), []);
});

test('a page whose model did not load says so and shows no workbook', async (t) => {
  const { page, close } = await openPage({ init: () => {
    // cells.js fails as it loads, as a broken install would make it.
    Object.defineProperty(window, 'SheetCells', { configurable: true, get: () => undefined, set: () => { throw new Error('broken'); } });
  } });
  t.after(close);
  await page.waitForFunction(() => !document.getElementById('start-failure').hidden);
  const seen = await page.evaluate(() => ({
    text: document.getElementById('start-failure-text').textContent,
    app: !!window.SHEET_APP,
    cells: document.querySelectorAll('.sheet-cell, .sheet-colcell').length,
    // Nothing of the page below the message is drawn.
    shown: Array.from(document.querySelectorAll('#editor *')).filter((e) => e.getClientRects().length && getComputedStyle(e).visibility === 'visible').length,
  }));
  assert.deepEqual(seen, {
    text: 'QiroSheet could not start: a part of its page did not load (model/cells.js). Installing QiroSheet again should mend it.',
    app: false, cells: 0, shown: 0,
  });
});

test('a phone host launches a table by its handle and name: read by the handle, named by the name', async (t) => {
  const answers = {
    launch_document: { value: { id: 'content://media/77', name: 'Q3 notes.tsv' } },
    read_text: { value: 'Fruit\tQty\napple\t1\n' },
  };
  const { page, errors, close } = await openPage({ init: standInHost, initArg: answers });
  t.after(close);
  await page.waitForFunction(() => /is open as a new workbook/.test(document.getElementById('s-note').textContent));
  const seen = await page.evaluate(() => ({
    note: document.getElementById('s-note').textContent,
    read: window.__calls.filter((c) => c[0] === 'read_text').map((c) => c[1]),
    sheet: SHEET_APP.doc.book.sheets[0].name, title: SHEET_APP.doc.manifest.title, path: SHEET_APP.doc.path,
    a2: SHEET_APP.doc.book.sheets[0].cells.src(0, 1),
  }));
  assert.deepEqual(seen, {
    note: 'Q3 notes is open as a new workbook; save it to keep it', read: ['content://media/77'],
    sheet: 'Q3 notes', title: 'Q3 notes', path: null, a2: 'apple',
  });
  assert.deepEqual(errors, []);
});
