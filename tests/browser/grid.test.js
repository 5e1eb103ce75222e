'use strict';
// The grid in Chromium: extent, keyboard navigation, editing and its hooks,
// the mounted window as the port scrolls, looks, and the far edge of an
// Excel-sized sheet at zoom 1 and 2.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openGridPage } = require('./grid-page.js');

let opened;
test.before(async () => { opened = await openGridPage({ width: 1280, height: 800 }); });
test.after(async () => { if (opened) await opened.close(); });

// Mounts a grid in a box whose port is w x h (the headers add 52 x 24).
async function mount(sheet, port) {
  const { page } = opened;
  await page.evaluate(({ sheet, port }) => {
    const box = document.getElementById('box');
    box.style.cssText = port ? 'position:absolute;left:0;top:0;width:' + (port[0] + 52) + 'px;height:' + (port[1] + 24) + 'px' : '';
    const g = gridPage.mountGrid(sheet);
    if (sheet.hiddenRows) g.setHiddenRows(sheet.hiddenRows);
    if (sheet.at) g.select(sheet.at[0], sheet.at[1]);
  }, { sheet: sheet || {}, port: port || null });
}

const state = () => opened.page.evaluate(() => {
  const g = gridPage.grid;
  const rc = g.plainRange();
  return { sel: [g.sel.c, g.sel.r], mark: g.mark && [g.mark.c, g.mark.r], whole: g.whole, editing: !!g.editing, range: [rc.c0, rc.r0, rc.c1, rc.r1] };
});

const NAMED = /^((Shift|Control|Alt)\+.+|Enter|Tab|Escape|Delete|Backspace|F2|Home|End|PageUp|PageDown|Arrow\w+)$/;

async function keys(list) {
  for (const k of list) {
    if (NAMED.test(k)) await opened.page.keyboard.press(k);
    else await opened.page.keyboard.type(k);
  }
}

test('a fresh sheet in a 900 x 600 port allocates 25 columns and 50 rows', async () => {
  await mount({}, [900, 600]);
  const g = await opened.page.evaluate(() => gridPage.grid.geom);
  assert.deepEqual(g, { cols: 25, rows: 50 });
  assert.deepEqual(opened.errors, []);
});

test('keyboard navigation', async () => {
  const column = [[0, 0, '1'], [0, 1, '2'], [0, 2, '3'], [0, 3, '4'], [0, 4, '5'], [0, 8, '9']];
  const block = [];
  for (let r = 0; r < 10; r++) for (let c = 0; c < 3; c++) block.push([c, r, 'x']);
  const cases = [
    // [what, sheet, keys, expected state]
    ['Ctrl+Down runs to the end of the data, then the next data, then the allocated edge',
      { cells: column }, ['Control+ArrowDown'], { sel: [0, 4] }],
    ['', { cells: column }, ['Control+ArrowDown', 'Control+ArrowDown'], { sel: [0, 8] }],
    ['', { cells: column }, ['Control+ArrowDown', 'Control+ArrowDown', 'Control+ArrowDown'], { sel: [0, 49] }],
    ['Right leaves a merge past its far edge', { merges: [[1, 1, 3, 4]], at: [1, 1] }, ['ArrowRight'], { sel: [4, 1] }],
    ['Down leaves a merge past its far edge', { merges: [[1, 1, 3, 4]], at: [1, 1] }, ['ArrowDown'], { sel: [1, 5] }],
    ['a move into a merge lands on its corner', { merges: [[1, 1, 3, 4]], at: [4, 3] }, ['ArrowLeft'], { sel: [1, 1] }],
    ['hidden rows are passed over', { hiddenRows: [3, 4, 5], at: [0, 2] }, ['ArrowDown'], { sel: [0, 6] }],
    ['Shift extends from the anchor', { at: [1, 1] }, ['Shift+ArrowDown', 'Shift+ArrowRight'], { sel: [2, 2], mark: [1, 1] }],
    ['a plain move drops the range', { at: [1, 1] }, ['Shift+ArrowDown', 'ArrowLeft'], { sel: [0, 2], mark: null }],
    ['PageDown moves a screenful of rows', { at: [0, 0] }, ['PageDown'], { sel: [0, 25] }],
    ['PageUp comes back', { at: [0, 0] }, ['PageDown', 'PageUp'], { sel: [0, 0] }],
    ['PageDown on a row taller than the view moves one row', { layout: { rows: { 0: 700 } } }, ['PageDown'], { sel: [0, 1] }],
    ['Home goes to column A', { at: [3, 5] }, ['Home'], { sel: [0, 5] }],
    ['Ctrl+Home goes to A1', { at: [3, 5] }, ['Control+Home'], { sel: [0, 0] }],
    ['Ctrl+End goes to the last used cell', { cells: [[4, 2, 'a'], [1, 7, 'b']] }, ['Control+End'], { sel: [4, 7] }],
    ['End collapses a range', { at: [1, 1] }, ['Shift+ArrowDown', 'End'], { sel: [1, 2], mark: null }],
    ['Ctrl+A selects the current region', { cells: block, at: [1, 4] }, ['Control+a'], { sel: [0, 0], mark: [2, 9], whole: null }],
    ['a second Ctrl+A selects the sheet', { cells: block, at: [1, 4] }, ['Control+a', 'Control+a'], { whole: 'all' }],
    ['a third Ctrl+A does nothing', { cells: block, at: [1, 4] }, ['Control+a', 'Control+a', 'Control+a'], { whole: 'all' }],
    ['Ctrl+A on a lone cell selects the sheet', { at: [5, 5] }, ['Control+a'], { whole: 'all' }],
    ['Ctrl+Space selects whole columns of the range', { at: [1, 1] }, ['Shift+ArrowDown', 'Shift+ArrowRight', 'Control+Space'],
      { sel: [1, 2], mark: [2, 2], whole: 'col' }],
    ['Shift+Space selects whole rows', { at: [1, 1] }, ['Shift+ArrowDown', 'Shift+Space'], { whole: 'row', sel: [1, 1], mark: [1, 2] }],
    ['Shift+Right grows whole columns', { at: [1, 1] }, ['Control+Space', 'Shift+ArrowRight'], { whole: 'col', sel: [1, 1], mark: [2, 1] }],
    ['Ctrl+Shift+Space selects the sheet', {}, ['Control+Shift+Space'], { whole: 'all' }],
    ['Tab, Tab, Enter comes back to the anchor column', { at: [1, 3] }, ['Tab', 'Tab', 'Enter'], { sel: [1, 4] }],
    ['Shift+Tab at column A stays', {}, ['Shift+Tab'], { sel: [0, 0] }],
    ['Shift+Enter on row 1 stays', {}, ['Shift+Enter'], { sel: [0, 0] }],
    ['Enter walks the selected range down then across, wrapping', {}, ['Shift+ArrowDown', 'Shift+ArrowRight', 'Enter'],
      { sel: [0, 0], range: [0, 0, 1, 1] }],
    ['', {}, ['Shift+ArrowDown', 'Shift+ArrowRight', 'Enter', 'Enter', 'Enter'], { sel: [1, 0], range: [0, 0, 1, 1] }],
    ['Tab walks it across then down', {}, ['Shift+ArrowDown', 'Shift+ArrowRight', 'Enter', 'Tab'], { sel: [1, 0], range: [0, 0, 1, 1] }],
    ['Shift+Enter walks it backwards', {}, ['Shift+ArrowDown', 'Shift+ArrowRight', 'Shift+Enter'], { sel: [1, 0], range: [0, 0, 1, 1] }],
    ['typing in the range writes and walks on', {}, ['Shift+ArrowDown', 'Enter', 'x', 'Enter'], { sel: [0, 1], range: [0, 0, 0, 1] }],
    ['a plain move leaves the walked range', {}, ['Shift+ArrowDown', 'Enter', 'ArrowRight'], { sel: [1, 0], range: [1, 0, 1, 0], mark: null }],
    ['Enter in a merge goes below it, Tab beside it', { merges: [[1, 1, 3, 4]], at: [1, 1] }, ['Enter'], { sel: [1, 5] }],
    ['', { merges: [[1, 1, 3, 4]], at: [1, 1] }, ['Tab'], { sel: [4, 1] }],
  ];
  for (const [what, sheet, list, want] of cases) {
    await mount(sheet, [900, 600]);
    await keys(list);
    const got = await state();
    for (const k of Object.keys(want)) assert.deepEqual(got[k], want[k], (what || list.join(' ')) + ': ' + k);
  }
  assert.deepEqual(opened.errors, []);
});

test('editing: typing, moving, brackets, the Text format and the hooks', async () => {
  const { page } = opened;
  const src = (c, r) => page.evaluate(([c, r]) => gridPage.cells.src(c, r), [c, r]);

  await mount({ at: [2, 2] });
  await page.keyboard.type('x');
  assert.deepEqual(await page.evaluate(() => {
    const g = gridPage.grid;
    return [g.editing, g.editor.value, g.editor.selectionStart, document.activeElement === g.editor];
  }), [{ c: 2, r: 2 }, 'x', 1, true]);
  await page.keyboard.press('Enter');
  assert.equal(await src(2, 2), 'x');
  assert.deepEqual((await state()).sel, [2, 3]);
  assert.match(await page.evaluate(() => gridPage.grid.mounted.get('2:2').textContent), /^x$/);

  await mount({});
  await keys(['a', 'Tab', 'b', 'Tab', 'c', 'Enter']);
  assert.deepEqual([await src(0, 0), await src(1, 0), await src(2, 0)], ['a', 'b', 'c']);
  assert.deepEqual((await state()).sel, [0, 1]);

  await mount({});
  await keys(['=SUM(A1:A3', 'Enter', '=1)', 'Enter', '=1+', 'Escape']);
  assert.equal(await src(0, 0), '=SUM(A1:A3)');
  assert.equal(await src(0, 1), '=1)');
  assert.equal(await src(0, 2), '', 'Escape writes nothing');
  assert.equal((await state()).editing, false);

  await mount({ styles: [[0, 0, { nf: '@' }], [0, 1, { nf: '@' }], [0, 2, { nf: 'builtin:49' }]] });
  await keys(['007', 'Enter', "'007", 'Enter', '=1+1', 'Enter']);
  assert.deepEqual([await src(0, 0), await src(0, 1), await src(0, 2)], ["'007", "'007", "'=1+1"]);

  // F2 opens the cell's own text with the caret at its end.
  await mount({ cells: [[1, 1, '=2*3']], at: [1, 1] });
  await keys(['F2']);
  assert.deepEqual(await page.evaluate(() => [gridPage.grid.editor.value, gridPage.grid.editor.selectionStart]), ['=2*3', 4]);
  await keys(['Escape']);

  // vet keeps the editor open; acceptInvalid writes and finishes the move.
  await mount({});
  await page.evaluate(() => {
    const g = gridPage.grid;
    window.found = [];
    g.vet = (c, r, entry) => (entry === 'bad' ? 'not allowed' : null);
    g.onInvalid = (finding, cell, entry) => window.found.push([finding, cell, entry]);
  });
  await keys(['bad', 'Enter']);
  assert.deepEqual(await state(), { sel: [0, 0], mark: null, whole: null, editing: true, range: [0, 0, 0, 0] });
  assert.deepEqual(await page.evaluate(() => window.found), [['not allowed', { c: 0, r: 0 }, 'bad']]);
  await page.evaluate(() => gridPage.grid.acceptInvalid());
  assert.equal(await src(0, 0), 'bad');
  assert.deepEqual(await state(), { sel: [0, 1], mark: null, whole: null, editing: false, range: [0, 1, 0, 1] });

  // guard: F2 opens nothing and the reason goes to onRefused; accept refuses a write.
  await mount({ cells: [[0, 0, 'kept']] });
  await page.evaluate(() => {
    const g = gridPage.grid;
    window.refusals = [];
    g.guard = (c, r) => (c === 0 && r === 0 ? 'The cell is locked.' : null);
    g.accept = (text) => (text.length > 5 ? 'Too long for this file.' : null);
    g.onRefused = (why) => window.refusals.push(why);
  });
  await keys(['F2', 'Delete']);
  assert.equal((await state()).editing, false);
  assert.equal(await src(0, 0), 'kept');
  await keys(['ArrowDown', 'toolong', 'Enter']);
  assert.equal(await src(0, 1), '');
  assert.deepEqual(await page.evaluate(() => window.refusals), ['The cell is locked.', 'The cell is locked.', 'Too long for this file.']);

  // Delete clears the range as one undo step.
  await mount({ cells: [[0, 0, '1'], [1, 0, '2'], [0, 1, '3']] });
  await keys(['Shift+ArrowRight', 'Shift+ArrowDown', 'Delete']);
  assert.deepEqual([await src(0, 0), await src(1, 0), await src(0, 1)], ['', '', '']);
  assert.equal(await page.evaluate(() => gridPage.grid.undo()), true);
  assert.deepEqual([await src(0, 0), await src(1, 0), await src(0, 1)], ['1', '2', '3']);
  assert.deepEqual(opened.errors, []);
});

test('the mounted window follows the scroll', async () => {
  const { page } = opened;
  // 590 px: the last pixel of the port stays in row 25 for a 5 px scroll.
  await mount({ cells: [[0, 500, 'x']] }, [900, 590]);
  const r = await page.evaluate(async () => {
    const g = gridPage.grid;
    const keys = () => new Set(g.mounted.keys());
    const diff = (a, b) => [...a].filter((k) => !b.has(k)).length;
    const out = {};
    const k0 = keys(), p0 = g.paints;
    g.port.dispatchEvent(new Event('scroll'));
    out.sameOffsets = [g.paints - p0, diff(k0, keys())];
    g.port.scrollTop = 5;
    g.port.dispatchEvent(new Event('scroll'));
    const k1 = keys();
    out.lessThanRow = [diff(k0, k1), diff(k1, k0)];
    g.port.scrollTop = 24;
    g.port.dispatchEvent(new Event('scroll'));
    const k2 = keys();
    out.oneRow = [diff(k1, k2), diff(k2, k1), g.win.r1];
    out.count = [g.mounted.size, (g.win.r2 - g.win.r1 + 1) * (g.win.c2 - g.win.c1 + 1)];
    return out;
  });
  assert.deepEqual(r.sameOffsets, [0, 0], 'a scroll event at the painted offsets paints nothing');
  assert.deepEqual(r.lessThanRow, [0, 0]);
  assert.deepEqual(r.oneRow, [9, 9, 1], 'one row of nine columns out, one in');
  assert.equal(r.count[0], r.count[1]);
  assert.deepEqual(opened.errors, []);
});

test('drawing: merges, looks, hidden rows and tooltips', async () => {
  const { page } = opened;
  await mount({
    cells: [[1, 1, 'merged'], [0, 0, '12'], [1, 0, 'TRUE'], [2, 0, '=1/0'], [3, 0, 'wide'], [0, 9, 'gone']],
    styles: [[3, 0, { b: true }], [4, 0, { note: { text: 'check', author: 'Ann' } }], [5, 0, { note: { text: 'plain' } }],
      // Excel opens a note's text with its author's name.
      [7, 0, { note: { text: 'Ann:\nfirst cell', author: 'Ann' } }], [8, 0, { note: { text: 'Annex: see', author: 'Ann' } }]],
    keep: { colStyles: [[3, 3, { fill: '#ffff00' }], [6, 6, { fill: '#00ff00' }]] },
    merges: [[1, 1, 3, 4]],
    hiddenRows: [9],
  }, [900, 600]);
  const r = await page.evaluate(() => {
    const g = gridPage.grid;
    const at = (c, r) => g.mounted.get(c + ':' + r);
    const shown = (n) => getComputedStyle(n).visibility !== 'hidden';
    const out = {};
    out.cls = [at(0, 0).className, at(1, 0).className, at(2, 0).className];
    const corner = at(1, 1);
    out.corner = [corner.style.width, corner.style.height, corner.textContent];
    out.covered = [shown(at(2, 2)), at(2, 2).textContent];
    out.ownWins = [getComputedStyle(at(3, 0)).fontWeight, getComputedStyle(at(3, 0)).backgroundColor];
    out.column = getComputedStyle(at(6, 3)).backgroundColor;
    out.tips = [at(4, 0).title, at(5, 0).title, at(7, 0).title, at(8, 0).title];
    out.hidden = [shown(at(0, 9)), !!at(0, 9)];
    // Scrolled past the corner, the merge still draws from it.
    g.port.scrollTop = 48;
    g.port.dispatchEvent(new Event('scroll'));
    out.after = [g.win.r1, !!at(1, 1), at(1, 1) && at(1, 1).style.height, g.extraMounts.has('1:1')];
    return out;
  });
  assert.deepEqual(r.cls, ['sheet-cell is-num', 'sheet-cell is-bool', 'sheet-cell is-error']);
  assert.deepEqual(r.corner, ['312px', '96px', 'merged']);
  assert.deepEqual(r.covered, [false, '']);
  assert.deepEqual(r.ownWins, ['700', 'rgba(0, 0, 0, 0)'], "a cell's own look wins whole over its column's");
  assert.equal(r.column, 'rgb(0, 255, 0)');
  assert.deepEqual(r.tips, ['Ann: check', 'Note: plain', 'Ann:\nfirst cell', 'Ann: Annex: see']);
  assert.deepEqual(r.hidden, [false, true], 'a hidden row keeps its cells mounted, drawn hidden');
  assert.deepEqual(r.after, [2, true, '96px', true]);
  assert.deepEqual(opened.errors, []);
});

test('resizing, fitting and the layout record', async () => {
  const { page } = opened;
  await mount({ cells: [[1, 0, 'x'.repeat(200)], [2, 0, 'short']] }, [900, 600]);
  const r = await page.evaluate(() => {
    const g = gridPage.grid;
    const out = {};
    out.fresh = g.layout();
    g.setTrack(true, 0, 150);
    g.fitColumn(1);
    g.fitColumn(2);
    g.fitColumn(3);
    out.layout = g.layout();
    out.headA = g.headCols.get(1).style.transform;
    out.cellB = g.mounted.get('1:0').style.transform;
    g.setLayout({ cols: { 4: 60 }, rows: { 2: 50 }, frozen: { rows: 1.7, cols: -2 } });
    out.loaded = g.layout();
    out.rowStart = g.mounted.get('0:3').style.transform;
    return out;
  });
  assert.deepEqual(r.fresh, { cols: {}, rows: {} });
  assert.equal(r.layout.cols[0], 150);
  assert.equal(r.layout.cols[1], 520, 'a very long value stops at the widest fit');
  assert.ok(r.layout.cols[2] > 20 && r.layout.cols[2] < 104, 'a short value fits narrow');
  assert.equal(r.layout.cols[3], undefined, 'an empty column goes back to the default');
  assert.equal(r.headA, 'translateX(150px)');
  assert.equal(r.cellB, 'translate(150px, 0px)');
  assert.deepEqual(r.loaded, { cols: { 4: 60 }, rows: { 2: 50 }, frozen: { rows: 1, cols: 0 } });
  assert.equal(r.rowStart, 'translate(0px, 98px)');
  assert.deepEqual(opened.errors, []);
});

// A conversion nobody sees mounts no grid and prints the sizes the grid
// would hold: rounded, at least the smallest track, the default dropped, bad
// keys and sizes left out, frozen panes whole.
test('a stored layout reads the same with a grid and without one', async () => {
  await mount({}, [900, 600]);
  const stored = [
    undefined, {}, { cols: { 0: 150, 2: 104, 3: 3.6, x: 50, 4: 'wide' }, rows: { 1: 24.4, 5: 60.5, '-1': 30 } },
    { cols: {}, rows: {}, frozen: { rows: 1.7, cols: -2 } }, { rows: { 7: 0 }, frozen: { cols: 3 } }, { cols: null, frozen: 'x' },
  ];
  const r = await opened.page.evaluate((list) => list.map((obj) => {
    gridPage.grid.setLayout(obj === null ? undefined : obj);
    return [gridPage.grid.layout(), SheetGrid.heldLayout(obj === null ? undefined : obj)];
  }), stored.map((o) => (o === undefined ? null : o)));
  for (const [i, [withGrid, without]] of r.entries()) assert.deepEqual(without, withGrid, JSON.stringify(stored[i]));
  assert.deepEqual(r[2][1], { cols: { 0: 150, 3: 8 }, rows: { 5: 61 } });
  assert.deepEqual(opened.errors, []);
});

test('row 1,048,576 and column XFD at zoom 1 and 2', async () => {
  const { page } = opened;
  for (const zoom of [1, 2]) {
    await mount({ cells: [[16383, 1048575, 'far'], [0, 0, 'near']] });
    const r = await page.evaluate((zoom) => {
      const g = gridPage.grid;
      g.setZoom(zoom);
      g.select(16383, 1048575);
      const port = g.port.getBoundingClientRect();
      const cell = g.mounted.get('16383:1048575');
      const box = cell.getBoundingClientRect();
      const outline = g.host.querySelector('.sheet-selection').getBoundingClientRect();
      const lastHead = (map) => { const n = map.get(Math.max(...map.keys())); const b = n.getBoundingClientRect(); return [n.textContent, Math.round(b.right), Math.round(b.bottom)]; };
      return {
        geom: g.geom,
        cell: [cell.textContent, Math.round(box.right), Math.round(box.bottom), Math.round(box.height)],
        outline: [Math.round(outline.right), Math.round(outline.bottom)],
        port: [Math.round(port.right), Math.round(port.bottom)],
        heads: [lastHead(g.headCols), lastHead(g.headRows)],
        under: g.cellAt(box.left + 2, box.top + 2),
        box: g.spanY.size * zoom <= 32000000 && g.port.scrollTop * zoom < 32000000,
      };
    }, zoom);
    const [right, bottom] = r.port;
    assert.deepEqual(r.geom, { cols: 16384, rows: 1048576 }, 'zoom ' + zoom);
    assert.deepEqual(r.cell, ['far', right, bottom, 24 * zoom], 'zoom ' + zoom + ': the last cell ends at the port corner');
    assert.deepEqual(r.outline, [right, bottom]);
    assert.deepEqual(r.heads, [['XFD', right, 24 * zoom], ['1048576', 52 * zoom, bottom]]);
    assert.deepEqual(r.under, { c: 16383, r: 1048575 });
    assert.ok(r.box, 'the scrolled box stays under the browser limit');
    // Going home again from the far corner.
    await page.keyboard.press('Control+Home');
    const home = await page.evaluate(() => [gridPage.grid.port.scrollTop, gridPage.grid.mounted.get('0:0').textContent]);
    assert.deepEqual(home, [0, 'near']);
  }
  assert.deepEqual(opened.errors, []);
});

test('the mouse: cells, merges, headers, resizing and the edge of the port', async () => {
  const { page } = opened;
  // The centre of a mounted cell, or a point relative to its box.
  const point = (c, r, fx = 0.5, fy = 0.5) => page.evaluate(([c, r, fx, fy]) => {
    const b = gridPage.grid.mounted.get(c + ':' + r).getBoundingClientRect();
    return [b.left + b.width * fx, b.top + b.height * fy];
  }, [c, r, fx, fy]);
  const head = (isCol, i, fromEnd) => page.evaluate(([isCol, i, fromEnd]) => {
    const g = gridPage.grid;
    const b = (isCol ? g.headCols : g.headRows).get(i).getBoundingClientRect();
    if (fromEnd == null) return [b.left + b.width / 2, b.top + b.height / 2];
    return isCol ? [b.right - fromEnd, b.top + b.height / 2] : [b.left + b.width / 2, b.bottom - fromEnd];
  }, [isCol, i, fromEnd]);
  const click = async (xy, mods) => {
    for (const m of mods || []) await page.keyboard.down(m);
    await page.mouse.click(xy[0], xy[1]);
    for (const m of mods || []) await page.keyboard.up(m);
  };

  await mount({ merges: [[1, 1, 3, 4]] }, [900, 600]);
  await click(await point(5, 7));
  assert.deepEqual((await state()).sel, [5, 7]);
  await click(await point(2, 3));
  assert.deepEqual(await state(), { sel: [1, 1], mark: null, whole: null, editing: false, range: [1, 1, 3, 4] }, 'a press on a covered cell selects the merge');
  await click(await point(4, 6), ['Shift']);
  assert.deepEqual(await state(), { sel: [4, 6], mark: [1, 1], whole: null, editing: false, range: [1, 1, 4, 6] });

  await mount({}, [900, 600]);
  const from = await point(1, 1), to = await point(3, 4);
  await page.mouse.move(from[0], from[1]);
  await page.mouse.down();
  await page.mouse.move(to[0], to[1], { steps: 4 });
  await page.mouse.up();
  assert.deepEqual(await state(), { sel: [3, 4], mark: [1, 1], whole: null, editing: false, range: [1, 1, 3, 4] }, 'a drag selects a range');

  await click(await head(true, 2));
  assert.deepEqual(await state(), { sel: [2, 4], mark: [2, 4], whole: 'col', editing: false, range: [2, 4, 2, 4] });
  await click(await head(true, 4), ['Shift']);
  assert.deepEqual((await state()).mark, [4, 4]);
  await click(await head(false, 6));
  assert.equal((await state()).whole, 'row');
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.sheet-rowcell.is-selected')].map((n) => n.textContent)), ['7']);
  await page.mouse.click(20, 10);
  assert.equal((await state()).whole, 'all', 'the corner selects the sheet');

  // Dragging a header edge resizes; the release reports the layout.
  await mount({}, [900, 600]);
  await page.evaluate(() => { window.layouts = 0; gridPage.grid.onLayout = () => window.layouts++; });
  const edge = await head(true, 1, 2);
  await page.mouse.move(edge[0], edge[1]);
  await page.mouse.down();
  await page.mouse.move(edge[0] + 50, edge[1] + 30, { steps: 3 });
  await page.mouse.up();
  assert.deepEqual(await page.evaluate(() => [gridPage.grid.layout().cols, window.layouts, gridPage.grid.whole]), [{ 1: 154 }, 1, null]);
  const rowEdge = await head(false, 2, 1);
  await page.mouse.move(rowEdge[0], rowEdge[1]);
  await page.mouse.down();
  await page.mouse.move(rowEdge[0], rowEdge[1] - 40, { steps: 2 });
  await page.mouse.up();
  assert.deepEqual(await page.evaluate(() => gridPage.grid.layout().rows), { 2: 8 }, 'a row never shrinks below 8 px');
  await page.mouse.dblclick(...(await head(true, 3)));
  assert.equal(await page.evaluate(() => gridPage.grid.layout().cols[3]), undefined, 'an empty column fits back to the default');

  // A double click edits the cell.
  await page.mouse.dblclick(...(await point(2, 2)));
  assert.deepEqual(await page.evaluate(() => gridPage.grid.editing), { c: 2, r: 2 });
  await page.keyboard.press('Escape');

  // Held below the port, a drag scrolls and keeps extending.
  await mount({}, [900, 600]);
  const start = await point(0, 20);
  await page.mouse.move(start[0], start[1]);
  await page.mouse.down();
  await page.mouse.move(start[0], 24 + 600 + 40, { steps: 3 });
  // The held pointer scrolls on a timer: wait for it to have gone some way.
  await page.waitForFunction(() => gridPage.grid.port.scrollTop > 50 && gridPage.grid.sel.r > 24).catch(() => {});
  const held = await page.evaluate(() => [gridPage.grid.port.scrollTop, gridPage.grid.sel.r, !!gridPage.grid.edgeTimer]);
  await page.mouse.up();
  assert.ok(held[0] > 50, 'scrolled ' + held[0]);
  assert.ok(held[1] > 24, 'extended to row ' + held[1]);
  assert.equal(held[2], true);
  assert.equal(await page.evaluate(() => gridPage.grid.edgeTimer), null, 'the release stops the timer');
  assert.deepEqual(opened.errors, []);
});

test('a press on a cell while a formula is typed writes its reference', async () => {
  const { page } = opened;
  await mount({}, [900, 600]);
  // The formula colouring module, as far as picking uses it.
  await page.evaluate(() => {
    window.FormulaInk = {
      canInsertAt: (text, caret) => text[0] === '=' && /[=+\-*/^&<>(,:;]$/.test(text.slice(0, caret).trimEnd()),
      insertPick(input, text, pick) {
        const v = input.value;
        const replace = pick && input.selectionStart === pick.end && v.slice(pick.start, pick.end) === pick.text;
        const at = replace ? pick.start : input.selectionStart;
        const end = replace ? pick.end : input.selectionEnd;
        input.value = v.slice(0, at) + text + v.slice(end);
        input.setSelectionRange(at + text.length, at + text.length);
        return { start: at, end: at + text.length, text };
      },
    };
  });
  const point = (c, r) => page.evaluate(([c, r]) => {
    const b = gridPage.grid.mounted.get(c + ':' + r).getBoundingClientRect();
    return [b.left + b.width / 2, b.top + b.height / 2];
  }, [c, r]);
  const value = () => page.evaluate(() => gridPage.grid.editor.value);
  await page.keyboard.type('=A1+');
  await page.mouse.click(...(await point(3, 3)));
  assert.equal(await value(), '=A1+D4');
  await page.mouse.click(...(await point(4, 4)));
  assert.equal(await value(), '=A1+E5', 'a second press replaces the pick');
  await page.keyboard.type('+');
  await page.mouse.click(...(await point(5, 5)));
  assert.equal(await value(), '=A1+E5+F6');
  await page.keyboard.type('*');
  const a = await point(1, 1), b = await point(3, 4);
  await page.mouse.move(...a);
  await page.mouse.down();
  await page.mouse.move(...b, { steps: 4 });
  await page.mouse.up();
  assert.equal(await value(), '=A1+E5+F6*B2:D5');
  assert.deepEqual((await state()).sel, [0, 0], 'the selection stays while picking');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => gridPage.cells.src(0, 0)), '=A1+E5+F6*B2:D5');
  await page.evaluate(() => { delete window.FormulaInk; });
  assert.deepEqual(opened.errors.filter((e) => !/circular|cycle/i.test(e)), []);
});
