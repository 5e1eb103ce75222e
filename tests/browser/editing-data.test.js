'use strict';
// The Data commands, entries checked against validation, and the automatic
// filter on the start page in Chromium: each change one undo step, what a
// protected sheet refuses, and the edge cases of sort, AutoSum, Series,
// Find, the question on a refused entry and the filter's menu.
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
    app.doc.book.sheets.slice(1).forEach((s) => app.doc.book.remove(s.id));
    const s = app.sheet();
    for (const e of s.cells.entries()) s.cells.set(e.c, e.r, '');
    for (const e of s.cells.styleEntries()) s.cells.setStyle(e.c, e.r, null);
    s.keep = { merges: [], page: null };
    s.cells.setHiding([], []);
    app.history.done.length = 0; app.history.undone.length = 0;
    if (app.tabs) app.tabs.render();
    app.mount();
    $('s-note').textContent = '';
    $('find-query').value = '';
    const h = {
      $, note: () => $('s-note').textContent, steps: () => app.history.done.length,
      // The grid's active cell is the moving end of a selection: the first one named here.
      pick: (c0, r0, c1, r1) => { app.grid.select(c1, r1); app.grid.extendTo(c0, r0); },
      fill: (rows, c0 = 0, r0 = 0) => rows.forEach((row, r) => row.forEach((t, c) => { if (t !== '') app.grid.cells.set(c0 + c, r0 + r, String(t)); })),
      col: (c, r0, r1) => { const out = []; for (let r = r0; r <= r1; r++) out.push(app.grid.cells.src(c, r)); return out; },
      hidden: () => [...app.grid.hiddenRows()].sort((x, y) => x - y),
    };
    // eslint-disable-next-line no-new-func
    return new Function('app', 'h', 'a', 'return (' + body + ')(app, h, a)')(app, h, a);
  }, [fn.toString(), arg]);
}

test('sort keeps a header row, moves formulas with their rows and undoes in one step', async () => {
  const got = await run((app, h) => {
    h.fill([['Name', 'Score', 'Double'], ['b', '3', '=B2*2'], ['a', '1', '=B3*2'], ['c', '2', '=B4*2']]);
    app.mount();
    app.grid.select(1, 2);
    h.$('btn-data-sort-asc').click();
    const sorted = { names: h.col(0, 0, 3), doubles: h.col(2, 1, 3), note: h.note(), steps: h.steps() };
    h.$('btn-sort-desc').click();
    const desc = h.col(1, 1, 3);
    app.undo(); app.undo();
    return { sorted, desc, back: h.col(0, 0, 3) };
  });
  assert.deepEqual(got.sorted.names, ['Name', 'a', 'c', 'b']);
  assert.deepEqual(got.sorted.doubles, ['=B2*2', '=B3*2', '=B4*2']);
  assert.equal(got.sorted.note, 'sorted rows 2 to 4 by column B, the header row stays');
  assert.equal(got.sorted.steps, 1);
  assert.deepEqual(got.desc, ['3', '2', '1']);
  assert.deepEqual(got.back, ['Name', 'b', 'a', 'c']);
});

test('sort refusals: nothing to sort, merged cells, a protected sheet, locked cells', async () => {
  const got = await run((app, h) => {
    const out = {};
    app.grid.select(4, 4);
    h.$('btn-sort-asc').click();
    out.nothing = h.note();
    h.fill([['3', 'x'], ['1', 'y'], ['2', 'z']]);
    app.sheet().keep.merges = [[0, 1, 1, 1]];
    app.mount();
    app.grid.select(0, 0);
    h.$('btn-sort-asc').click();
    out.merged = h.note();
    app.sheet().keep.merges = [];
    app.sheet().keep.protect = { sheet: true, sort: false };
    app.mount();
    app.grid.select(0, 0);
    h.$('btn-sort-asc').click();
    out.protectedSheet = h.note();
    app.sheet().keep.protect = { sheet: true, sort: true };
    app.mount();
    app.grid.select(0, 0);
    h.$('btn-sort-asc').click();
    out.locked = h.note();
    out.steps = h.steps();
    out.order = h.col(0, 0, 2);
    return out;
  });
  assert.equal(got.nothing, 'nothing to sort: select a cell in the table, or the rows to put in order');
  assert.equal(got.merged, 'sorting does not work across merged cells; unmerge them first');
  const locked = 'This sheet is protected, so you cannot sort a range that has locked cells. Right-click its tab and choose Unprotect sheet to change it.';
  assert.equal(got.protectedSheet, locked);
  assert.equal(got.locked, locked);
  assert.equal(got.steps, 0);
  assert.deepEqual(got.order, ['3', '1', '2']);
});

test('sorting the filter\'s rows makes the filter remember it; Undo restores rows and filter', async () => {
  const got = await run((app, h) => {
    h.fill([['Fruit', 'Qty'], ['pear', '2'], ['apple', '5'], ['fig', '1']]);
    app.sheet().keep.autofilter = { range: [0, 0, 1, 3], columns: [] };
    app.mount();
    app.grid.select(1, 1);
    h.$('btn-data-sort-desc').click();
    const sorted = { qty: h.col(1, 1, 3), sort: JSON.parse(JSON.stringify(app.sheet().keep.autofilter.sort || null)), steps: h.steps() };
    app.undo();
    return { sorted, qty: h.col(1, 1, 3), sort: app.sheet().keep.autofilter.sort || null };
  });
  assert.deepEqual(got.sorted.qty, ['5', '2', '1']);
  assert.deepEqual(got.sorted.sort.conditions, [{ col: 1, descending: true }]);
  assert.deepEqual(got.sorted.sort.range, [0, 1, 1, 3]);
  assert.equal(got.sorted.steps, 1);
  assert.deepEqual(got.qty, ['2', '5', '1']);
  assert.equal(got.sort, null);
});

test('AutoSum sums the run above a gap, else the row, else opens the editor with =SUM(', async () => {
  const got = await run((app, h) => {
    h.fill([['1', '', ''], ['2', '', ''], ['4', '', ''], ['', '', ''], ['', '', ''], ['7', '8', '']]);
    app.mount();
    const out = {};
    app.grid.select(0, 5 - 0);
    app.grid.select(0, 4);
    h.$('btn-ins-autosum').click();
    out.gap = app.grid.cells.src(0, 4);
    out.value = app.grid.cells.value(0, 4).n;
    app.grid.select(2, 5);
    h.$('btn-ins-autosum').click();
    out.row = app.grid.cells.src(2, 5);
    app.grid.select(5, 3);
    h.$('btn-ins-autosum').click();
    out.editing = !!app.grid.editing;
    out.seed = app.grid.editor.value;
    app.grid.cancelEdit();
    out.steps = h.steps();
    return out;
  });
  assert.equal(got.gap, '=SUM(A1:A3)');
  assert.equal(got.value, 7);
  assert.equal(got.row, '=SUM(A6:B6)');
  assert.equal(got.editing, true);
  assert.equal(got.seed, '=SUM(');
  assert.equal(got.steps, 2);
});

test('Alt+= on the grid is AutoSum; Clear contents empties the selection in one step', async () => {
  await run((app, h) => {
    h.fill([['5'], ['6']]);
    app.mount();
    app.grid.select(0, 2);
    app.grid.focusHost();
  });
  await opened.page.keyboard.press('Alt+=');
  const sum = await opened.page.evaluate(() => QiroSheet.app.grid.cells.src(0, 2));
  assert.equal(sum, '=SUM(A1:A2)');
  const got = await run((app, h) => {
    h.fill([['1', '2'], ['3', '4']]);
    app.mount();
    h.pick(0, 0, 1, 0);
    h.$('btn-clear-contents').click();
    const cleared = [app.grid.cells.src(0, 0), app.grid.cells.src(1, 0), app.grid.cells.src(0, 1)];
    const steps = h.steps();
    app.undo();
    return { cleared, steps, back: app.grid.cells.src(1, 0) };
  });
  assert.deepEqual(got.cleared, ['', '', '3']);
  assert.equal(got.steps, 1);
  assert.equal(got.back, '2');
});

test('the Series dialog presets its direction, enables its boxes by type and checks its numbers', async () => {
  const got = await run((app, h) => {
    const checked = (name) => document.querySelector('#series-dialog input[name="' + name + '"]:checked').value;
    const choose = (name, value) => {
      const el = document.querySelector('#series-dialog input[name="' + name + '"][value="' + value + '"]');
      el.checked = true; el.dispatchEvent(new Event('change', { bubbles: true }));
    };
    const out = {};
    h.fill([['1']]);
    app.mount();
    h.pick(0, 0, 4, 0);
    h.$('btn-fill-series').click();
    out.wide = checked('series-by');
    choose('series-type', 'date');
    out.dateBoxes = [h.$('series-unit-box').disabled, h.$('series-step').disabled];
    choose('series-type', 'autofill');
    out.autofillBoxes = [h.$('series-unit-box').disabled, h.$('series-step').disabled, h.$('series-stop').disabled];
    choose('series-type', 'linear');
    h.$('series-cancel').click();
    h.pick(0, 0, 0, 4);
    h.$('btn-fill-series').click();
    out.tall = checked('series-by');
    app.grid.select(0, 0);
    h.$('series-stop').value = '';
    h.$('series-ok').click();
    out.oneCell = [h.$('series-note').textContent, h.$('series-dialog').open];
    h.$('series-dialog').close();
    return out;
  });
  assert.equal(got.wide, 'rows');
  assert.deepEqual(got.dateBoxes, [false, false]);
  assert.deepEqual(got.autofillBoxes, [true, true, true]);
  assert.equal(got.tall, 'columns');
  assert.deepEqual(got.oneCell, ['Select the cells to fill, or give a stop value', true]);
});

test('a step that is not a number is refused in the Series dialog', async () => {
  await run((app, h) => {
    h.fill([['1']]);
    app.mount();
    h.pick(0, 0, 0, 3);
    h.$('btn-fill-series').click();
    h.$('series-step').value = '';
    h.$('series-step').focus();
  });
  await opened.page.keyboard.type('--');
  const note = await opened.page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    $('series-ok').click();
    const out = [$('series-note').textContent, $('series-dialog').open, QiroSheet.app.grid.cells.src(0, 1)];
    $('series-dialog').close();
    return out;
  });
  assert.deepEqual(note, ['The step and the stop value have to be numbers.', true, '']);
});

test('Find lists 500 of 600, wraps with Find next, and draws hits as text', async () => {
  const got = await run((app, h) => {
    const items = [];
    for (let r = 0; r < 600; r++) items.push({ c: 0, r, text: 'hit ' + r });
    items.push({ c: 1, r: 0, text: '<b>bold</b>' });
    app.grid.writeMany(items, true);
    app.grid.select(3, 3);
    h.$('btn-find').click();
    const q = h.$('find-query');
    q.value = 'hit';
    q.dispatchEvent(new Event('input'));
    const out = { listed: h.$('find-results').children.length, status: h.$('find-status').textContent };
    q.value = '<b>';
    q.dispatchEvent(new Event('input'));
    out.markup = [h.$('find-results').querySelector('b') === null, h.$('find-results').textContent];
    q.value = 'hit 59';
    q.dispatchEvent(new Event('input'));
    out.small = h.$('find-status').textContent;
    const seen = [];
    for (let i = 0; i < 12; i++) { h.$('find-next').click(); seen.push(app.grid.sel.r); }
    out.seen = seen;
    out.current = h.$('find-results').querySelectorAll('.current').length;
    q.value = 'nothing like it';
    q.dispatchEvent(new Event('input'));
    out.none = [h.$('find-status').textContent, h.$('find-next').disabled];
    q.value = '';
    q.dispatchEvent(new Event('input'));
    out.empty = h.$('find-status').textContent;
    h.$('find-close').click();
    out.open = h.$('find-dialog').open;
    return out;
  });
  assert.equal(got.listed, 500);
  assert.equal(got.status, '600 cells, the first 500 are listed');
  assert.deepEqual(got.markup, [true, 'B1<b>bold</b>']);
  assert.equal(got.small, '11 cells');
  assert.deepEqual(got.seen, [59, 590, 591, 592, 593, 594, 595, 596, 597, 598, 599, 59]);
  assert.equal(got.current, 1);
  assert.deepEqual(got.none, ['Nothing found.', true]);
  assert.equal(got.empty, '');
  assert.equal(got.open, false);
});

test('Find over the workbook covers a hidden sheet and shows it when its hit is gone to', async () => {
  const got = await run((app, h) => {
    const book = app.doc.book;
    const second = book.add('Hidden one');
    second.cells.set(2, 4, 'needle');
    second.keep = { merges: [], page: null, hidden: true };
    app.sheet().cells.set(0, 0, 'the needle here');
    app.grid.select(5, 5);
    app.grid.cells.set(5, 5, 'needle');
    h.$('btn-find').click();
    const q = h.$('find-query');
    const seeded = q.value;
    h.$('find-scope').value = 'workbook';
    h.$('find-scope').dispatchEvent(new Event('change'));
    const places = [...h.$('find-results').children].map((b) => b.querySelector('.find-where').textContent);
    h.$('find-next').click(); h.$('find-next').click(); h.$('find-next').click();
    const out = { seeded, places, active: app.sheet().name, sel: [app.grid.sel.c, app.grid.sel.r], hidden: !!second.keep.hidden };
    h.$('find-scope').value = 'sheet';
    h.$('find-close').click();
    book.activate(book.sheets[0].id);
    return out;
  });
  assert.equal(got.seeded, 'needle');
  assert.deepEqual(got.places, ['Sheet1!A1', 'Sheet1!F6', 'Hidden one!C5']);
  assert.equal(got.active, 'Hidden one');
  assert.deepEqual(got.sel, [2, 4]);
  assert.equal(got.hidden, true);
});

// A rule over A1:A5 offering a list; each test sets its style.
const RULE = {
  kind: 'list', formula1: '"red,green,blue"', ranges: [[0, 0, 0, 4]], show_error: true,
  error_style: 'stop', error_title: 'Colour', error_message: 'Pick a colour <b>from</b> the list.',
};

test('the question shows the buttons of the rule\'s style, and an answer runs once', async () => {
  const got = await run((app, h, rule) => {
    const shown = () => ['invalid-yes', 'invalid-no', 'invalid-cancel'].filter((id) => !h.$(id).hidden).map((id) => h.$(id).textContent);
    const out = {};
    for (const style of ['stop', 'warning', 'information']) {
      app.sheet().keep.validations = [Object.assign({}, rule, { error_style: style })];
      app.mount();
      app.grid.beginEdit(0, 0, 'purple');
      app.grid.commitAndMove('enter', false);
      out[style] = { buttons: shown(), focus: document.activeElement.id, title: h.$('invalid-title').textContent, text: h.$('invalid-text').textContent };
      h.$('invalid-cancel').click();
      h.$('invalid-cancel').click();
      out[style].after = [app.grid.editing, app.grid.cells.src(0, 0), h.$('invalid-dialog').open];
    }
    return out;
  }, RULE);
  assert.deepEqual(got.stop.buttons, ['Retry', 'Cancel']);
  assert.deepEqual(got.warning.buttons, ['Yes', 'No', 'Cancel']);
  assert.deepEqual(got.information.buttons, ['OK', 'Cancel']);
  assert.equal(got.stop.focus, 'invalid-no');
  assert.equal(got.information.focus, 'invalid-yes');
  assert.equal(got.stop.title, 'Colour');
  assert.equal(got.stop.text, 'Pick a colour <b>from</b> the list.');
  for (const style of ['stop', 'warning', 'information']) assert.deepEqual(got[style].after, [null, '', false]);
});

test('a warning in the cell editor: No keeps editing, Yes writes and moves; no rule and an empty entry ask nothing', async () => {
  const got = await run((app, h, rule) => {
    app.sheet().keep.validations = [Object.assign({}, rule, { error_style: 'warning' })];
    app.mount();
    const out = {};
    app.grid.select(0, 0);
    app.grid.beginEdit(0, 0, 'purple');
    app.grid.commitAndMove('enter', false);
    h.$('invalid-no').click();
    out.no = [app.grid.editing && app.grid.editor.value, document.activeElement === app.grid.editor, app.grid.cells.src(0, 0)];
    app.grid.commitAndMove('enter', false);
    h.$('invalid-yes').click();
    out.yes = [app.grid.cells.src(0, 0), app.grid.sel.r, app.grid.editing];
    app.grid.select(0, 1);
    app.grid.beginEdit(0, 1, '');
    app.grid.commitAndMove('enter', false);
    app.grid.select(3, 0);
    app.grid.beginEdit(3, 0, 'purple');
    app.grid.commitAndMove('enter', false);
    out.quiet = [h.$('invalid-dialog').open, app.grid.cells.src(3, 0)];
    app.grid.select(0, 2);
    app.grid.beginEdit(0, 2, 'green');
    app.grid.commitAndMove('enter', false);
    out.listed = [h.$('invalid-dialog').open, app.grid.cells.src(0, 2)];
    return out;
  }, RULE);
  assert.deepEqual(got.no, ['purple', true, '']);
  assert.deepEqual(got.yes, ['purple', 1, null]);
  assert.deepEqual(got.quiet, [false, 'purple']);
  assert.deepEqual(got.listed, [false, 'green']);
});

test('Escape on the question answers Cancel', async () => {
  await run((app, h, rule) => {
    app.sheet().keep.validations = [rule];
    app.mount();
    app.grid.beginEdit(0, 0, 'purple');
    app.grid.commitAndMove('enter', false);
  }, RULE);
  await opened.page.keyboard.press('Escape');
  const got = await opened.page.evaluate(() => {
    const g = QiroSheet.app.grid;
    return [document.getElementById('invalid-dialog').open, g.editing, g.cells.src(0, 0)];
  });
  assert.deepEqual(got, [false, null, '']);
});

test('the formula bar: a refused entry asks; Retry keeps the text, Cancel restores the cell, Yes writes and moves', async () => {
  const got = await run((app, h, rule) => {
    app.sheet().keep.validations = [Object.assign({}, rule, { error_style: 'warning' })];
    app.grid.cells.set(0, 0, 'red');
    app.mount();
    app.grid.select(0, 0);
    const bar = h.$('formula');
    const type = (t) => { bar.focus(); bar.value = t; bar.dispatchEvent(new Event('input')); };
    const enter = (key, shift) => bar.dispatchEvent(new KeyboardEvent('keydown', { key, shiftKey: !!shift, bubbles: true, cancelable: true }));
    const out = {};
    type('purple'); enter('Enter');
    out.asked = h.$('invalid-dialog').open;
    h.$('invalid-no').click();
    out.retry = [bar.value, document.activeElement === bar, app.barEdited, app.grid.cells.src(0, 0)];
    enter('Enter');
    h.$('invalid-cancel').click();
    out.cancel = [bar.value, app.barEdited, app.grid.cells.src(0, 0)];
    type('=1+'); enter('Tab');
    h.$('invalid-yes').click();
    out.yes = [app.grid.cells.src(0, 0), app.grid.sel.c, app.grid.sel.r, h.steps()];
    app.grid.select(0, 1);
    type('blue'); enter('Enter', true);
    out.plain = [app.grid.cells.src(0, 1), app.grid.sel.r, h.$('invalid-dialog').open];
    return out;
  }, RULE);
  assert.equal(got.asked, true);
  assert.deepEqual(got.retry, ['purple', true, true, 'red']);
  assert.deepEqual(got.cancel, ['red', false, 'red']);
  // Written as typed, no bracket closed.
  assert.deepEqual(got.yes, ['=1+', 1, 0, 1]);
  assert.deepEqual(got.plain, ['blue', 0, false]);
});

test('Save with refused text in the bar saves nothing; accepted text is entered first', async () => {
  const got = await run((app, h, rule) => {
    app.sheet().keep.validations = [rule];
    app.mount();
    app.grid.select(0, 0);
    const bar = h.$('formula');
    const type = (t) => { bar.focus(); bar.value = t; bar.dispatchEvent(new Event('input')); };
    const saves = [];
    const io = window.SheetIO;
    const invoke = io.invoke;
    io.invoke = (name, args) => { saves.push(name); return Promise.reject(new Error('no backend: ' + name)); };
    const out = {};
    type('purple');
    h.$('btn-save').click();
    out.refused = [h.$('invalid-dialog').open, saves.length, app.grid.cells.src(0, 0), app.commitPending()];
    h.$('invalid-cancel').click();
    h.$('invalid-cancel').click();
    type('green');
    out.pending = app.commitPending();
    out.written = app.grid.cells.src(0, 0);
    io.invoke = invoke;
    return out;
  }, RULE);
  assert.deepEqual(got.refused, [true, 0, '', false]);
  assert.equal(got.pending, true);
  assert.equal(got.written, 'green');
});

test('drop-down lists: the items of a list rule, none when the arrow is hidden, and the note', async () => {
  const got = await run((app, h, rule) => {
    app.sheet().keep.validations = [rule, Object.assign({}, rule, { ranges: [[1, 0, 1, 0]], hide_dropdown: true })];
    app.mount();
    const out = { items: app.listItemsAt(0, 3), hiddenArrow: app.listItemsAt(1, 0), none: app.listItemsAt(2, 0) };
    app.grid.select(2, 0);
    h.$('btn-list-open').click();
    out.note = h.note();
    app.grid.select(0, 1);
    app.hooks.adornOptions.choose('purple');
    out.chosen = [app.grid.cells.src(0, 1), h.$('invalid-dialog').open];
    out.shown = app.shownText({ type: 'number', n: 0.5 }, 5, 5);
    return out;
  }, RULE);
  assert.deepEqual(got.items, ['red', 'green', 'blue']);
  assert.equal(got.hiddenArrow, null);
  assert.equal(got.none, null);
  assert.equal(got.note, 'The active cell has no drop-down list.');
  assert.deepEqual(got.chosen, ['purple', false]);
  assert.equal(got.shown, '0.5');
});

// A small table: a header, a column of fruit with a blank, a column of numbers.
const TABLE = [['Fruit', 'Qty', 'Total'], ['apple', '1', ''], ['pear', '2', ''], ['apple', '3', ''], ['', '4', ''],
  ['fig', '5', ''], ['pear', '6', ''], ['', '', ''], ['', '', '=SUBTOTAL(9,B2:B7)'], ['', '', '=SUM(B2:B7)']];

test('Filter adds buttons over the block in use, removes them, and says when no rows are under the header', async () => {
  const got = await run((app, h, table) => {
    const out = {};
    h.$('btn-filter').click();
    out.empty = [h.note(), app.sheet().keep.autofilter || null];
    h.fill(table.slice(0, 7));
    app.mount();
    app.grid.select(1, 2);
    h.$('btn-home-filter').click();
    out.added = [h.note(), app.sheet().keep.autofilter.range];
    h.$('btn-filter-clear').click();
    out.noCondition = h.note();
    h.$('btn-filter').click();
    out.removed = [h.note(), app.sheet().keep.autofilter, h.steps()];
    app.undo();
    out.back = app.sheet().keep.autofilter && app.sheet().keep.autofilter.range;
    return out;
  }, TABLE);
  assert.deepEqual(got.empty, ['A filter needs a header row and at least one row under it.', null]);
  assert.deepEqual(got.added, ['added filter buttons to row 1; press one to choose what its column shows', [0, 0, 2, 6]]);
  assert.equal(got.noCondition, 'No filter is on in this sheet.');
  assert.deepEqual(got.removed, ['removed the filter; every row shows', null, 2]);
  assert.deepEqual(got.back, [0, 0, 2, 6]);
});

test('the menu: unticking a value hides its rows, SUBTOTAL follows and SUM does not, Undo shows them', async () => {
  const got = await run((app, h, table) => {
    h.fill(table);
    app.sheet().keep.autofilter = { range: [0, 0, 1, 6], columns: [] };
    app.mount();
    const out = {};
    app.openFilterMenu(0);
    const lines = () => [...h.$('af-values').querySelectorAll('.af-line')].map((l) => [l.querySelector('.af-text').textContent, l.querySelector('.af-count').textContent, l.querySelector('input').checked]);
    out.title = h.$('af-title').textContent;
    out.lines = lines();
    const box = [...h.$('af-values').querySelectorAll('.af-line')].find((l) => l.querySelector('.af-text').textContent === 'pear').querySelector('input');
    box.click();
    out.afterTick = lines()[0];
    h.$('af-ok').click();
    out.hidden = h.hidden();
    out.status = [h.$('s-filter').textContent, h.$('s-filter').hidden];
    out.sums = [app.grid.cells.value(2, 8).n, app.grid.cells.value(2, 9).n];
    out.cond = app.sheet().keep.autofilter.columns;
    out.steps = h.steps();
    app.undo();
    out.undone = [h.hidden(), h.$('s-filter').hidden, app.grid.cells.value(2, 8).n];
    return out;
  }, TABLE);
  assert.equal(got.title, 'Filter: Fruit');
  assert.deepEqual(got.lines, [['(Select all)', '', true], ['apple', '2', true], ['fig', '1', true], ['pear', '2', true], ['(Blanks)', '1', true]]);
  assert.deepEqual(got.afterTick, ['(Select all)', '', false]);
  assert.deepEqual(got.hidden, [2, 6]);
  assert.deepEqual(got.status, ['Filtered: 4 of 6 rows showing', false]);
  assert.deepEqual(got.sums, [13, 21]);
  assert.deepEqual(got.cond, [{ list: ['apple', 'fig'], blanks: true, custom: [], or: false, col: 0 }]);
  assert.equal(got.steps, 1);
  assert.deepEqual(got.undone, [[], true, 21]);
});

test('the menu lists what the other columns let through; search, Select all of the results, blanks', async () => {
  const got = await run((app, h, table) => {
    h.fill(table.slice(0, 7));
    app.sheet().keep.autofilter = { range: [0, 0, 1, 6], columns: [{ col: 1, list: [], blanks: false, custom: [['greaterThan', '2']], or: false }] };
    app.mount();
    const texts = () => [...h.$('af-values').querySelectorAll('.af-text')].map((t) => t.textContent);
    const out = {};
    app.openFilterMenu(0);
    out.through = texts();
    const search = h.$('af-search');
    search.value = 'bla'; search.dispatchEvent(new Event('input'));
    out.bla = texts();
    search.value = 'p'; search.dispatchEvent(new Event('input'));
    out.p = texts();
    h.$('af-values').querySelector('input').click();
    search.value = ''; search.dispatchEvent(new Event('input'));
    out.ticks = [...h.$('af-values').querySelectorAll('.af-line')].map((l) => l.querySelector('input').checked);
    search.value = 'zzz'; search.dispatchEvent(new Event('input'));
    out.none = h.$('af-values').textContent;
    h.$('af-cancel').click();
    app.openFilterMenu(1);
    out.compare = [h.$('af-op1').value, h.$('af-val1').value, h.$('af-op2').value, h.$('af-and').checked,
      [...h.$('af-values').querySelectorAll('input')].some((b) => b.checked)];
    h.$('af-op1').value = 'equal'; h.$('af-val1').value = '';
    h.$('af-op2').value = '';
    h.$('af-ok').click();
    out.allTicked = app.sheet().keep.autofilter.columns;
    app.openFilterMenu(0);
    h.$('af-op1').value = 'equal'; h.$('af-val1').value = 'ap*';
    h.$('af-val1').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    out.star = [h.hidden(), h.$('autofilter-dialog').open];
    app.openFilterMenu(0);
    h.$('af-clear').click();
    out.cleared = [h.hidden(), app.sheet().keep.autofilter.columns];
    out.outside = app.openFilterMenu(4);
    out.outsideNote = h.note();
    return out;
  }, TABLE);
  assert.deepEqual(got.through, ['(Select all)', 'apple', 'fig', 'pear', '(Blanks)']);
  assert.deepEqual(got.bla, ['(Select all search results)', '(Blanks)']);
  assert.deepEqual(got.p, ['(Select all search results)', 'apple', 'pear']);
  // Unticking the search results leaves fig and the blanks as they were.
  assert.deepEqual(got.ticks, [false, false, true, false, true]);
  assert.equal(got.none, 'No values match.');
  // A column with comparisons opens with them in the rows and no value ticked.
  assert.deepEqual(got.compare, ['greaterThan', '2', '', true, false]);
  // An operator with no text counts for nothing, and every value ticked stores no condition.
  assert.deepEqual(got.allTicked, []);
  assert.deepEqual(got.star, [[2, 4, 5, 6], false]);
  assert.deepEqual(got.cleared, [[], []]);
  assert.equal(got.outside, false);
  assert.equal(got.outsideNote, 'Column E is outside the filter, which covers columns A to B.');
});

test('rows hidden by hand stay hidden when the filter goes; a protected sheet refuses the filter', async () => {
  const got = await run((app, h, table) => {
    h.fill(table.slice(0, 7));
    app.sheet().keep.hiddenRows = [5];
    app.sheet().keep.autofilter = { range: [0, 0, 1, 6], columns: [{ col: 0, list: ['apple'], blanks: false, custom: [], or: false }] };
    app.mount();
    const out = { filtered: h.hidden() };
    h.$('btn-filter').click();
    out.removed = h.hidden();
    app.sheet().keep.protect = { sheet: true, autoFilter: false };
    app.mount();
    h.$('btn-filter').click();
    out.refused = [h.note(), app.sheet().keep.autofilter];
    app.sheet().keep.autofilter = { range: [0, 0, 1, 6], columns: [] };
    out.menu = app.openFilterMenu(0);
    out.menuNote = h.note();
    app.sheet().keep.protect = null;
    app.openFilterMenu(1);
    out.empty = h.$('af-title').textContent;
    h.$('af-cancel').click();
    return out;
  }, [['Fruit', ''], ...TABLE.slice(1)]);
  assert.deepEqual(got.filtered, [2, 4, 5, 6]);
  assert.deepEqual(got.removed, [5]);
  const refusal = 'This sheet is protected, so you cannot change the filter. Right-click its tab and choose Unprotect sheet to change it.';
  assert.deepEqual(got.refused, [refusal, null]);
  assert.deepEqual([got.menu, got.menuNote], [false, refusal]);
  assert.equal(got.empty, 'Filter: column B');
});

test('a column of 200,000 distinct values draws only the lines in view', async () => {
  const got = await run((app, h) => {
    const items = [{ c: 0, r: 0, text: 'Code' }];
    for (let r = 1; r <= 200000; r++) items.push({ c: 0, r, text: 'v' + r });
    app.grid.writeMany(items, true);
    app.sheet().keep.autofilter = { range: [0, 0, 0, 200000], columns: [] };
    app.mount();
    app.openFilterMenu(0);
    const host = h.$('af-values');
    const out = { elements: host.querySelectorAll('.af-line').length };
    host.scrollTop = host.scrollHeight;
    host.dispatchEvent(new Event('scroll'));
    const texts = [...host.querySelectorAll('.af-text')].map((t) => t.textContent);
    out.last = texts[texts.length - 1];
    h.$('af-cancel').click();
    return out;
  });
  assert.ok(got.elements < 40, String(got.elements));
  assert.equal(got.last, 'v200000');
});

test('Alt+Down on a header cell of the filter opens that column\'s menu', async () => {
  await run((app, h) => {
    h.fill([['Fruit', 'Qty'], ['pear', '1'], ['fig', '2']]);
    app.sheet().keep.autofilter = { range: [0, 0, 1, 2], columns: [] };
    app.mount();
    app.grid.select(1, 0);
    app.grid.focusHost();
  });
  await opened.page.keyboard.press('Alt+ArrowDown');
  const got = await opened.page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const out = [$('autofilter-dialog').open, $('af-title').textContent, QiroSheet.app.grid.sel.r];
    $('af-cancel').click();
    return out;
  });
  assert.deepEqual(got, [true, 'Filter: Qty', 0]);
});

// Sorts of random tables on both roads: the plan road writes every moved
// cell, the rows road trades the rows' places in the store and records the
// order. Both must leave the same sheet, painted grid, readers and filter,
// through Undo and Redo. Seeded, so a failure can be replayed.
const SORT_CASES = [
  { seed: 1, rows: 40, by: 0, desc: false },
  { seed: 2, rows: 40, by: 1, desc: true },
  { seed: 3, rows: 60, by: 2, desc: false, looks: true },
  { seed: 4, rows: 60, by: 1, desc: false, looks: true, hidden: true },
  { seed: 5, rows: 30, by: 0, desc: true, filter: true },
  { seed: 6, rows: 30, by: 2, desc: true, looks: true, filter: true },
  // a formula inside, or a cell beside the block in its rows: the rows road steps aside
  { seed: 7, rows: 30, by: 0, desc: false, formula: true },
  { seed: 8, rows: 30, by: 1, desc: false, beside: true },
  { seed: 9, rows: 300, by: 0, desc: false, looks: true },
  { seed: 10, rows: 300, by: 1, desc: true },
];

function playSort(kase, road) {
  return run((app, h, [k, road]) => {
    let seed = k.seed;
    const rand = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
    const pick = (list) => list[Math.floor(rand() * list.length)];
    const words = ['item2', 'Item10', 'ITEM1', 'a', 'A', 'b', 'Émile', 'emile', 'zz9', 'x 07', 'TRUE', '#N/A', ''];
    const s = app.sheet();
    const other = app.doc.book.add('Two');
    app.doc.book.activate(s.id);
    s.cells.set(0, 0, 'Key'); s.cells.set(1, 0, 'Code'); s.cells.set(2, 0, 'Day'); s.cells.set(3, 0, 'Id');
    for (let r = 1; r <= k.rows; r++) {
      const num = () => pick(['', String(Math.floor(rand() * 20) - 5), String(Math.round(rand() * 1000) / 8), '-0', '1e3']);
      s.cells.set(0, r, rand() < 0.7 ? num() : pick(words));
      s.cells.set(1, r, rand() < 0.7 ? pick(words) + (rand() < 0.5 ? String(Math.floor(rand() * 12)) : '') : num());
      s.cells.set(2, r, rand() < 0.8 ? '20' + (10 + Math.floor(rand() * 5)) + '-0' + (1 + Math.floor(rand() * 9)) + '-1' + Math.floor(rand() * 9) : pick(['', 'x', '3']));
      s.cells.set(3, r, 'r' + r);
      if (k.looks && rand() < 0.3) s.cells.setStyle(Math.floor(rand() * 4), r, pick([{ b: true }, { fill: '#ff0000' }, { fmt: 'currency' }]));
    }
    if (k.formula) s.cells.set(3, 5, '=A6*2');
    if (k.beside) s.cells.set(5, 7, 'beside');
    s.cells.set(7, k.rows + 5, '=A2&"|"&B3');
    s.cells.set(7, k.rows + 6, '=SUMPRODUCT(A2:A' + (k.rows + 1) + ',ROW(A2:A' + (k.rows + 1) + '))');
    other.cells.set(0, 0, '=Sheet1!C4');
    if (k.hidden) s.keep.hiddenRows = [3, 4, 9];
    if (k.filter) s.keep.autofilter = { range: [0, 0, 3, k.rows], columns: [{ col: 3, list: ['r2', 'r3', 'r5', 'r8', 'r13'], blanks: false, custom: [], or: false }] };
    app.mount();
    app.sortRoad = road;
    const plain = (v) => (v.type === 'number' ? v.n : v.type === 'string' ? v.s : v.type === 'error' ? v.code : v.type === 'boolean' ? v.b : '');
    // The painted cells are read from the top; where each road leaves the
    // selection after Undo differs (the block, or the changed cells' box).
    const snap = () => (app.grid.select(0, 0), {
      cells: s.cells.entries().map((e) => [e.c, e.r, e.src, plain(e.value), plain(s.cells.value(e.c, e.r))]),
      looks: s.cells.styleEntries().map((e) => [e.c, e.r, JSON.stringify(e.style)]),
      used: s.cells.used(),
      styled: s.cells.styledExtent(),
      other: plain(other.cells.value(0, 0)),
      shown: [1, 2, 3, 4].map((r) => [0, 1, 2, 3].map((c) => { const n = app.grid.mounted.get(c + ':' + r); return n ? n.textContent : null; })),
      hidden: h.hidden(),
      filter: JSON.stringify(s.keep.autofilter || null),
      steps: h.steps(),
    });
    app.grid.select(k.by, 1);
    app.grid.extendTo(k.by, k.rows);
    h.$(k.desc ? 'btn-data-sort-desc' : 'btn-data-sort-asc').click();
    const top = app.history.peekUndo();
    const out = { done: snap(), note: h.note(), rowsRoad: !!(top && top.meta && top.meta.sortRows) };
    app.undo();
    out.undone = snap();
    app.redo();
    out.redone = snap();
    app.sortRoad = undefined;
    return out;
  }, [kase, road]);
}

test('a sort on the rows road leaves the sheet as the plan road does, through Undo and Redo', async () => {
  for (const k of SORT_CASES) {
    const plan = await playSort(k, 'plan');
    const rows = await playSort(k, 'rows');
    const name = 'seed ' + k.seed;
    assert.equal(plan.rowsRoad, false, name);
    assert.equal(rows.rowsRoad, !k.formula && !k.beside, name + ': the road taken');
    for (const when of ['done', 'undone', 'redone']) assert.deepEqual(rows[when], plan[when], name + ', ' + when);
    assert.equal(rows.note, plan.note, name);
    assert.notDeepEqual(plan.done.cells, plan.undone.cells, name + ' moved something');
    assert.equal(plan.done.steps, 1, name);
  }
});
