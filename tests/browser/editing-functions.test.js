'use strict';
// The Formulas tab's function commands on the start page in Chromium: the
// Insert function dialog and its search, starting a function in the editor
// or on a cell, the quick functions through AutoSum, the library menus, the
// Recent slots and their storage, Recalculate and Function help.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage } = require('./harness.js');

let opened;
test.before(async () => {
  opened = await openPage();
  await opened.page.waitForFunction(() => window.SHEET_APP && QiroSheet.app.grid);
});
test.after(async () => { if (opened) await opened.close(); });

// Runs fn in the page on a fresh blank sheet; fn gets the app and a few helpers.
function run(fn, arg) {
  return opened.page.evaluate(([body, a]) => {
    const app = QiroSheet.app;
    const $ = (id) => document.getElementById(id);
    for (const dlg of document.querySelectorAll('dialog[open]')) dlg.close();
    if (app.grid.editing) app.grid.cancelEdit();
    const s = app.sheet();
    for (const e of s.cells.entries()) s.cells.set(e.c, e.r, '');
    app.history.done.length = 0; app.history.undone.length = 0;
    app.mount();
    $('s-note').textContent = '';
    const h = {
      $, note: () => $('s-note').textContent, steps: () => app.history.done.length,
      fill: (rows, c0 = 0, r0 = 0) => rows.forEach((row, r) => row.forEach((t, c) => { if (t !== '') app.grid.cells.set(c0 + c, r0 + r, String(t)); })),
      editor: () => (app.grid.editing ? { value: app.grid.editor.value, caret: app.grid.editor.selectionStart, at: app.grid.editing } : null),
      slots: () => [0, 1, 2].map((i) => { const b = $('btn-f-recent-' + i); return { label: b.textContent.trim(), title: b.title, fn: b.dataset.fn }; }),
      shown: (c, r) => { const n = app.grid.mounted.get(c + ':' + r); return n ? n.textContent : null; },
    };
    // eslint-disable-next-line no-new-func
    return new Function('app', 'h', 'a', 'return (' + body + ')(app, h, a)')(app, h, a);
  }, [fn.toString(), arg]);
}

test('Insert function lists every function, filters as typed and starts the choice', async () => {
  const got = await run((app, h) => {
    const out = {};
    h.$('function-search').value = 'left over';
    h.$('btn-insert-function').click();
    const dlg = h.$('function-dialog');
    const names = () => Array.from(h.$('function-list').children, (b) => b.textContent);
    out.open = { modal: dlg.open && dlg.matches(':modal'), focus: document.activeElement.id, search: h.$('function-search').value };
    out.all = names();
    const native = Object.keys(SheetFunctions.NATIVE)[0];
    const look = (name) => { const b = h.$('function-list').querySelector('[data-fn="' + name + '"]'); return [b.className, b.title]; };
    out.looks = { excel: look('VLOOKUP'), native: look(native) };
    const search = h.$('function-search');
    search.value = '  vlook ';
    search.dispatchEvent(new Event('input'));
    out.filtered = names();
    search.value = 'nothing-like-this';
    search.dispatchEvent(new Event('input'));
    out.none = names();
    dlg.querySelector('button[value="cancel"]').click();
    out.cancelled = { open: dlg.open, editor: h.editor() };
    app.grid.select(2, 3);
    h.$('btn-f-all').click();
    search.value = 'vlookup';
    search.dispatchEvent(new Event('input'));
    h.$('function-list').querySelector('[data-fn="VLOOKUP"]').click();
    out.chosen = { open: dlg.open, editor: h.editor(), focus: document.activeElement === app.grid.editor };
    return out;
  });
  assert.deepEqual(got.open, { modal: true, focus: 'function-search', search: '' });
  assert.equal(got.all.length, Object.keys(await opened.page.evaluate(() => SheetFunctions.FUNCTIONS)).length);
  assert.deepEqual(got.all, got.all.slice().sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)));
  assert.deepEqual(got.looks.excel, ['function-choice fx-excel', 'Also in Excel']);
  assert.deepEqual(got.looks.native, ['function-choice fx-native', 'QiroSheet function, not in Excel']);
  assert.deepEqual(got.filtered, ['VLOOKUP']);
  assert.deepEqual(got.none, []);
  assert.deepEqual(got.cancelled, { open: false, editor: null });
  assert.deepEqual(got.chosen, { open: false, editor: { value: '=VLOOKUP(', caret: 9, at: { c: 2, r: 3 } }, focus: true });
});

test('starting a function in the open editor, on an empty cell, a number and a formula', async () => {
  const got = await run((app, h) => {
    const out = {};
    let inputs = 0;
    app.grid.editor.addEventListener('input', () => { inputs++; });
    app.grid.beginEdit(0, 0, '=A2+');
    app.beginFunction('if');
    out.plus = h.editor();
    app.grid.editor.value = '';
    app.beginFunction('SUM');
    out.empty = h.editor();
    out.inputs = inputs;
    app.grid.cancelEdit();
    h.fill([['5', '=B2*2']], 1, 0);
    for (const [c, name] of [[1, 'MAX'], [2, 'ROUND'], [3, 'MIN']]) {
      app.grid.select(c, 0);
      app.beginFunction(name);
      out['cell' + c] = h.editor().value;
      app.grid.cancelEdit();
    }
    out.kept = [app.grid.cells.src(1, 0), app.grid.cells.src(2, 0)];
    return out;
  });
  assert.deepEqual(got.plus, { value: '=A2+IF(', caret: 7, at: { c: 0, r: 0 } });
  assert.deepEqual(got.empty, { value: '=SUM(', caret: 5, at: { c: 0, r: 0 } });
  assert.equal(got.inputs, 2);
  assert.equal(got.cell1, '=MAX(');
  assert.equal(got.cell2, '=B2*2ROUND(');
  assert.equal(got.cell3, '=MIN(');
  assert.deepEqual(got.kept, ['5', '=B2*2']);
});

test('quick functions write the run above or to the left, else open the editor', async () => {
  const got = await run((app, h) => {
    const out = {};
    h.fill([['4'], ['6'], ['8']]);
    app.grid.select(0, 3);
    h.$('btn-f-average').click();
    out.average = { src: app.grid.cells.src(0, 3), value: app.grid.cells.value(0, 3).n, steps: h.steps(), shown: h.shown(0, 3) };
    h.fill([['1', '2', '', '3']], 2, 6);
    app.grid.select(6, 6);
    h.$('btn-f-count').click();
    out.left = app.grid.cells.src(6, 6);
    for (const [id, name] of [['btn-f-max', 'MAX'], ['btn-f-min', 'MIN'], ['btn-f-autosum', 'SUM']]) {
      app.grid.select(0, 3 + ['MAX', 'MIN', 'SUM'].indexOf(name) + 1);
      h.$(id).click();
      out[name] = app.grid.cells.src(0, app.grid.sel.r);
    }
    app.grid.select(9, 20);
    h.$('btn-f-average').click();
    out.nothing = { editor: h.editor(), steps: h.steps() };
    app.grid.cancelEdit();
    app.undo();
    out.undone = app.grid.cells.src(0, 6);
    out.recent = app.recentFunctions();
    return out;
  });
  assert.deepEqual(got.average, { src: '=AVERAGE(A1:A3)', value: 6, steps: 1, shown: '6' });
  assert.equal(got.left, '=COUNT(F7:F7)');
  assert.equal(got.MAX, '=MAX(A1:A4)');
  assert.equal(got.MIN, '=MIN(A1:A5)');
  assert.equal(got.SUM, '=SUM(A1:A6)');
  assert.deepEqual(got.nothing, { editor: { value: '=AVERAGE(', caret: 9, at: { c: 9, r: 20 } }, steps: 5 });
  assert.equal(got.undone, '');
  assert.deepEqual(got.recent, ['AVERAGE', 'SUM', 'MIN']);
});

test('the library menus hold their heading\'s functions and start one', async () => {
  const got = await run((app, h) => {
    const out = {};
    for (const heading of SheetFunctionLibrary.CATEGORIES) {
      const buttons = Array.from(h.$('lib-' + heading.id + '-menu').children);
      out[heading.id] = {
        names: buttons.map((b) => b.textContent),
        want: SheetFunctionLibrary.members(heading.id).filter((n) => SheetFunctions.lookup(n)),
        classes: [...new Set(buttons.map((b) => b.className.replace(/fx-(native|excel)/, 'ORIGIN')))],
        tips: [...new Set(buttons.map((b) => b.title))].sort(),
      };
    }
    const dd = h.$('lib-text');
    dd.open = true;
    app.grid.select(1, 1);
    h.$('lib-text-menu').querySelector('[data-fn="LEFT"]').click();
    out.started = { editor: h.editor().value, open: dd.open, first: app.recentFunctions()[0] };
    return out;
  });
  for (const id of ['math', 'financial', 'logical', 'text', 'date', 'lookup']) {
    assert.ok(got[id].names.length > 10, id);
    assert.deepEqual(got[id].names, got[id].want, id);
    assert.deepEqual(got[id].classes, ['ribbon-btn insert-option ORIGIN'], id);
  }
  assert.deepEqual(got.math.tips, ['Also in Excel', 'QiroSheet function, not in Excel']);
  assert.deepEqual(got.started, { editor: '=LEFT(', open: false, first: 'LEFT' });
});

test('the Recent slots follow each use, are stored, and start their function', async () => {
  const got = await run((app, h) => {
    const out = {};
    localStorage.removeItem('qirosheet.recentFunctions');
    ['AVERAGE', 'IF', 'SUM'].forEach((n) => app.useRecentFunction(n));
    out.start = h.slots();
    app.useRecentFunction('if');
    out.afterIf = { slots: h.slots(), stored: localStorage.getItem('qirosheet.recentFunctions') };
    const icon = (i) => h.$('btn-f-recent-' + i).querySelector('.ribbon-icon').innerHTML;
    out.icons = [icon(0), icon(1)];
    const drawn = (name) => { const t = document.createElement('template'); t.innerHTML = Icons.ICONS[name]; return t.innerHTML; };
    out.want = [drawn('fnLogical'), drawn('sum')];
    app.grid.beginEdit(0, 0, '=A2+');
    h.$('btn-f-recent-1').click();
    out.slotInEditor = h.editor();
    out.afterSlot = h.slots().map((s) => s.fn);
    return out;
  });
  assert.deepEqual(got.start.map((s) => s.fn), ['SUM', 'IF', 'AVERAGE']);
  assert.deepEqual(got.afterIf.slots, [
    { label: 'IF', title: 'Start IF(', fn: 'IF' },
    { label: 'SUM', title: 'Start SUM(', fn: 'SUM' },
    { label: 'AVERAGE', title: 'Start AVERAGE(', fn: 'AVERAGE' },
  ]);
  assert.equal(got.afterIf.stored, '["IF","SUM","AVERAGE"]');
  assert.deepEqual(got.icons, got.want);
  assert.deepEqual(got.slotInEditor, { value: '=A2+SUM(', caret: 8, at: { c: 0, r: 0 } });
  assert.deepEqual(got.afterSlot, ['SUM', 'IF', 'AVERAGE']);
});

test('a stored list is cleaned at start, and a storage that throws is ignored', async () => {
  const page = opened.page;
  await page.evaluate(() => localStorage.setItem('qirosheet.recentFunctions', '["nosuchfn","max","MAX","if"]'));
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.SHEET_APP && QiroSheet.app.grid);
  const cleaned = await page.evaluate(() => [0, 1, 2].map((i) => document.getElementById('btn-f-recent-' + i).dataset.fn));
  assert.deepEqual(cleaned, ['MAX', 'IF', 'SUM']);
  await page.evaluate(() => localStorage.setItem('qirosheet.recentFunctions', '{not json'));
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.SHEET_APP && QiroSheet.app.grid);
  const broken = await page.evaluate(() => {
    Storage.prototype.setItem = () => { throw new Error('quota'); };
    const app = QiroSheet.app;
    app.useRecentFunction('LEN');
    return { slots: [0, 1, 2].map((i) => document.getElementById('btn-f-recent-' + i).dataset.fn), stored: localStorage.getItem('qirosheet.recentFunctions') };
  });
  assert.deepEqual(broken, { slots: ['LEN', 'SUM', 'IF'], stored: '{not json' });
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.SHEET_APP && QiroSheet.app.grid);
  assert.deepEqual(opened.errors, []);
});

test('Recalculate sheet and workbook draw the new values', async () => {
  const got = await run((app, h) => {
    const out = {};
    const other = app.doc.book.add('Other');
    other.cells.set(0, 0, '=RAND()');
    h.fill([['=RAND()']]);
    app.mount();
    const before = { here: app.grid.cells.value(0, 0).n, there: other.cells.value(0, 0).n, shown: h.shown(0, 0) };
    h.$('btn-f-recalc-sheet').click();
    out.sheet = { note: h.note(), moved: app.grid.cells.value(0, 0).n !== before.here, redrawn: h.shown(0, 0) !== before.shown, there: other.cells.value(0, 0).n === before.there };
    h.$('btn-f-recalc-book').click();
    out.book = { note: h.note(), there: other.cells.value(0, 0).n !== before.there, steps: h.steps() };
    app.doc.book.remove(other.id);
    return out;
  });
  assert.deepEqual(got.sheet, { note: 'recalculated Sheet1', moved: true, redrawn: true, there: true });
  assert.deepEqual(got.book, { note: 'recalculated the workbook', there: true, steps: 0 });
});

test('Function help tells of the function at the caret, of the cell, or asks for one', async () => {
  const got = await run((app, h) => {
    const out = {};
    const text = () => h.$('function-help-text').textContent;
    h.fill([['5', '=ROUND(SUM(A1),1)']]);
    app.grid.select(0, 0);
    h.$('btn-f-help').click();
    out.plain = { text: text(), modal: h.$('function-help-dialog').matches(':modal'), focus: document.activeElement.id };
    h.$('function-help-dialog').querySelector('button[value="close"]').click();
    app.grid.select(1, 0);
    h.$('btn-f-help').click();
    out.cell = text();
    h.$('function-help-dialog').close();
    app.grid.beginEdit(2, 0, '=IF(A1>1,LEFT("ab",1),0)');
    app.grid.editor.setSelectionRange(12, 12);
    h.$('btn-f-help').click();
    out.caret = text();
    const search = h.$('function-help-search');
    search.value = 'pmt';
    search.dispatchEvent(new Event('input'));
    out.found = Array.from(h.$('function-help-list').children, (b) => b.textContent);
    h.$('function-help-list').querySelector('[data-fn="PMT"]').click();
    out.picked = { text: text(), open: h.$('function-help-dialog').open, editor: app.grid.editor.value };
    h.$('function-help-dialog').close();
    app.grid.cancelEdit();
    const describe = (n) => SheetFunctionLibrary.describe(n, SheetFunctions.lookup(n));
    out.want = { round: describe('ROUND'), left: describe('LEFT'), pmt: describe('PMT') };
    return out;
  });
  assert.deepEqual(got.plain, { text: 'Pick a function to see what it takes.', modal: true, focus: 'function-help-search' });
  assert.equal(got.cell, got.want.round);
  assert.match(got.want.round, /^ROUND takes exactly 2 arguments\. It is also in Excel\./);
  assert.equal(got.caret, got.want.left);
  assert.deepEqual(got.found, ['CUMIPMT', 'IPMT', 'ISPMT', 'PMT', 'PPMT']);
  assert.deepEqual(got.picked, { text: got.want.pmt, open: true, editor: '=IF(A1>1,LEFT("ab",1),0)' });
});
