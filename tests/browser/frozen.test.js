'use strict';
// Frozen panes under scrolling and zoom in Chromium: the five layers, what
// moves when the port scrolls, edits showing in a layer at once, presses,
// drags and double clicks on a layer's cells and on the frozen header
// layers, and the zoom factor and the cell under a pointer.
const test = require('node:test');
const assert = require('node:assert/strict');
const os = require('node:os');
const path = require('node:path');
const fs = require('node:fs');
const { openGridPage, decodePng } = require('./grid-page.js');

let opened;
test.before(async () => { opened = await openGridPage({ width: 1280, height: 800 }); });
test.after(async () => { if (opened) await opened.close(); });

const run = (fn, arg) => opened.page.evaluate(fn, arg);

async function mount(sheet) {
  await run((sheet) => {
    const box = document.getElementById('box');
    box.style.cssText = 'position:absolute;left:0;top:0;width:952px;height:624px';
    gridPage.mountGrid(sheet);
  }, sheet || {});
}

const layers = () => run(() => {
  const out = {};
  for (const el of document.querySelectorAll('.sheet-frozen')) {
    const kind = Array.from(el.classList).find((c) => c.startsWith('is-')).slice(3);
    out[kind] = { shown: !el.hidden, move: el.firstChild.style.transform, cells: Array.from(el.querySelectorAll('.sheet-cell'), (n) => n.textContent).slice(0, 3), heads: Array.from(el.querySelectorAll('.sheet-colcell,.sheet-rowcell'), (n) => n.textContent) };
  }
  return out;
});

test('freezing one row and column shows five layers; a scroll moves only its axis', async () => {
  const cells = [];
  for (let c = 0; c < 40; c++) cells.push([c, 0, 'h' + c]);
  for (let r = 1; r < 200; r++) cells.push([0, r, 'k' + r]);
  await mount({ cells });
  await run(() => gridPage.grid.setFrozen(1, 1));
  let z = await layers();
  assert.deepEqual(Object.keys(z).filter((k) => z[k].shown).sort(), ['colhead', 'corner', 'left', 'rowhead', 'top']);
  assert.deepEqual(z.corner.cells, ['h0']);
  assert.deepEqual(z.top.cells.slice(0, 2), ['h1', 'h2']);
  assert.deepEqual(z.colhead.heads, ['A']);
  assert.deepEqual(z.rowhead.heads, ['1']);
  await run(() => { gridPage.grid.port.scrollLeft = 300; gridPage.grid.paint(); });
  z = await layers();
  assert.equal(z.top.move, 'translateX(-300px)');
  assert.equal(z.left.move, 'translateY(0px)');
  await run(() => { gridPage.grid.port.scrollTop = 240; gridPage.grid.paint(); });
  z = await layers();
  assert.equal(z.left.move, 'translateY(-240px)');
  assert.equal(z.top.move, 'translateX(-300px)');
  assert.deepEqual(opened.errors, []);
});

test('counts are whole and at least 0; 0 and 0 hides every layer', async () => {
  await mount({});
  const r = await run(() => {
    const g = gridPage.grid;
    g.setFrozen(2.7, -1);
    const panes = g.frozenPanes();
    const top = !g.fz.top.hidden, left = !g.fz.left.hidden;
    g.setFrozen(0, 0);
    return { panes, top, left, shown: Object.values(g.fz).filter((l) => !l.hidden).length, layout: g.layout().frozen || null };
  });
  assert.deepEqual(r, { panes: { rows: 2, cols: 0 }, top: true, left: false, shown: 0, layout: null });
});

test('an edit in a frozen row shows in its layer at once; a press on the corner selects', async () => {
  await mount({ cells: [[0, 0, 'old'], [1, 0, 'x']] });
  await run(() => { gridPage.grid.setFrozen(1, 1); gridPage.grid.write(0, 0, 'new'); });
  assert.deepEqual((await layers()).corner.cells, ['new']);
  await run(() => gridPage.grid.select(3, 3));
  const cell = await opened.page.locator('.sheet-frozen.is-corner .sheet-cell').first().boundingBox();
  await opened.page.mouse.click(cell.x + 5, cell.y + 5);
  const r = await run(() => ({ sel: [gridPage.grid.sel.c, gridPage.grid.sel.r], active: document.querySelectorAll('.sheet-frozen.is-corner .is-frozen-active').length }));
  assert.deepEqual(r, { sel: [0, 0], active: 1 });
});

test('a frozen row hidden by a filter is left out of the top layer', async () => {
  // With the active cell elsewhere the hide moves no selection, so only the
  // new track offsets can rebuild the layer.
  for (const active of [[0, 0], [3, 8]]) {
    await mount({ cells: [[1, 0, 'a'], [1, 1, 'b'], [1, 2, 'c']] });
    const r = await run((active) => {
      const g = gridPage.grid;
      g.select(active[0], active[1]);
      g.setFrozen(2, 0);
      g.setHiddenRows([0]);
      const top = { cells: Array.from(g.fz.top.querySelectorAll('.sheet-cell'), (n) => n.textContent).filter(Boolean), height: g.fz.top.style.height };
      const heads = Array.from(g.fz.rowHead.querySelectorAll('.sheet-rowcell'), (n) => n.textContent);
      g.setHiddenRows([]);
      return { top, heads, back: Array.from(g.fz.top.querySelectorAll('.sheet-cell'), (n) => n.textContent).filter(Boolean) };
    }, active);
    assert.deepEqual(r, { top: { cells: ['b'], height: '24px' }, heads: ['2'], back: ['a', 'b'] }, 'active cell ' + active);
  }
});

test('a pane frozen past the view copies only what the port holds', async () => {
  await mount({ cells: [[0, 0, 'a'], [0, 999, 'z']] });
  const r = await run(() => {
    const g = gridPage.grid;
    g.setFrozen(1000, 50);
    const H = g.port.clientHeight, W = g.port.clientWidth;
    const count = (l) => l.querySelectorAll('.sheet-cell, .sheet-rowcell, .sheet-colcell').length;
    const out = {
      heights: [g.fz.top.style.height, g.fz.corner.style.height, g.fz.rowHead.style.height].map((h) => h === H + 'px'),
      widths: [g.fz.left.style.width, g.fz.corner.style.width, g.fz.colHead.style.width].map((w) => w === W + 'px'),
      rows: count(g.fz.rowHead), cols: count(g.fz.colHead), corner: count(g.fz.corner),
      want: { rows: Math.ceil((H + 1) / 24), cols: Math.ceil((W + 1) / 104) },
    };
    g.setFrozen(0, 0);
    return out;
  });
  assert.deepEqual(r.heights, [true, true, true]);
  assert.deepEqual(r.widths, [true, true, true]);
  assert.deepEqual({ rows: r.rows, cols: r.cols, corner: r.corner }, { rows: r.want.rows, cols: r.want.cols, corner: r.want.rows * r.want.cols });
});

test('a selected range is washed on the copies it covers, and no longer once it is one cell', async () => {
  const cells = [];
  for (let c = 0; c < 30; c++) for (let r = 0; r < 60; r++) cells.push([c, r, c + ':' + r]);
  await mount({ cells });
  const washed = (how) => run((how) => {
    const g = gridPage.grid;
    if (how === 'range') { g.select(0, 0); g.extendTo(2, 1); }
    else if (how === 'row') g.selectWhole('row', 1);
    else g.select(2, 1);
    return Array.from(document.querySelectorAll('.sheet-frozen .is-frozen-range'), (n) => n.textContent).sort();
  }, how);
  await run(() => { const g = gridPage.grid; g.setFrozen(2, 1); g.port.scrollTop = 240; g.paint(); });
  assert.deepEqual(await washed('range'), ['0:0', '0:1', '1:0', '1:1', '2:0', '2:1']);
  const row = await washed('row');
  assert.ok(row.length > 5 && row.every((t) => t.endsWith(':1')), row.join(' '));
  assert.deepEqual(await washed('one'), []);
});

test('a press selects on a layer cell, Shift extends, a drag spans, a double click edits', async () => {
  const cells = [];
  for (let c = 0; c < 30; c++) for (let r = 0; r < 60; r++) cells.push([c, r, c + ':' + r]);
  await mount({ cells });
  await run(() => {
    const g = gridPage.grid;
    g.setFrozen(2, 1);
    g.select(6, 30);
    g.port.scrollLeft = 400; g.port.scrollTop = 500; g.paint();
  });
  const copy = (layer, text) => opened.page.locator('.sheet-frozen.is-' + layer + ' .sheet-cell', { hasText: new RegExp('^' + text + '$') }).boundingBox();
  const state = () => run(() => { const g = gridPage.grid; return { sel: [g.sel.c, g.sel.r], mark: g.mark && [g.mark.c, g.mark.r], editing: g.editing && [g.editing.c, g.editing.r] }; });
  // The outline of the active cell's copy, in whichever layer holds it.
  const outlined = () => run(() => Array.from(document.querySelectorAll('.sheet-frozen .is-frozen-active'), (n) => n.parentNode.parentNode.className + ' ' + n.textContent));
  assert.deepEqual(await outlined(), []);
  let b = await copy('top', '5:1');
  await opened.page.mouse.click(b.x + 5, b.y + 5);
  assert.deepEqual(await state(), { sel: [5, 1], mark: null, editing: null });
  assert.deepEqual(await outlined(), ['sheet-frozen is-top 5:1']);
  b = await copy('left', '0:25');
  await opened.page.keyboard.down('Shift');
  await opened.page.mouse.click(b.x + 5, b.y + 5);
  await opened.page.keyboard.up('Shift');
  assert.deepEqual(await state(), { sel: [0, 25], mark: [5, 1], editing: null }, 'Shift extends from the active cell');
  assert.deepEqual(await outlined(), ['sheet-frozen is-left 0:25']);
  // A drag from the corner into the top layer, both frozen rows.
  const from = await copy('corner', '0:0'), to = await copy('top', '6:1');
  await opened.page.mouse.move(from.x + 5, from.y + 5);
  await opened.page.mouse.down();
  await opened.page.mouse.move(to.x + 5, to.y + 5, { steps: 5 });
  await opened.page.mouse.up();
  assert.deepEqual(await state(), { sel: [6, 1], mark: [0, 0], editing: null });
  // The first click of the double click moves the active cell, which
  // rebuilds the layer under the pointer between the two clicks.
  b = await copy('left', '0:27');
  await opened.page.mouse.dblclick(b.x + 5, b.y + 5);
  assert.deepEqual(await state(), { sel: [0, 27], mark: null, editing: [0, 27] });
  await run(() => gridPage.grid.cancelEdit());
  assert.deepEqual(opened.errors, []);
});

test('with the headings hidden the header layers are too, and come back filled', async () => {
  await mount({});
  const r = await run(() => {
    const g = gridPage.grid;
    const seen = () => ({ rowhead: !g.fz.rowHead.hidden, colhead: !g.fz.colHead.hidden, top: [g.fz.top.style.left, g.fz.top.style.top], heads: Array.from(g.host.querySelectorAll('.sheet-frozen .sheet-rowcell, .sheet-frozen .sheet-colcell'), (n) => n.textContent) });
    g.host.classList.add('no-headings');
    g.reflow();
    g.setFrozen(2, 1);
    const hidden = seen();
    g.host.classList.remove('no-headings');
    g.reflow(); g.paint();
    g.select(1, 1);
    return { hidden, shown: seen() };
  });
  assert.deepEqual(r, {
    hidden: { rowhead: false, colhead: false, top: ['0px', '0px'], heads: [] },
    shown: { rowhead: true, colhead: true, top: ['52px', '24px'], heads: ['1', '2', 'A'] },
  });
});

test('a frozen cell is edited over its copy, scrolled or not, and keeps the focus through a rebuild', async () => {
  const cells = [];
  for (let c = 0; c < 30; c++) for (let r = 0; r < 60; r++) cells.push([c, r, c + ':' + r]);
  const page = opened.page;
  // [layer, copy, scroll left, scroll top]
  for (const [layer, text, sx, sy] of [['top', '3:0', 0, 0], ['top', '3:0', 200, 300], ['left', '0:20', 200, 300], ['corner', '0:0', 200, 300]]) {
    const where = layer + ' ' + text + ' at ' + sx + ',' + sy;
    await mount({ cells });
    await run(([sx, sy]) => { const g = gridPage.grid; g.setFrozen(1, 1); g.port.scrollLeft = sx; g.port.scrollTop = sy; g.paint(); }, [sx, sy]);
    const b = await page.locator('.sheet-frozen.is-' + layer + ' .sheet-cell', { hasText: new RegExp('^' + text + '$') }).boundingBox();
    await page.mouse.dblclick(b.x + 5, b.y + 5);
    const seen = await run(([x, y]) => document.elementFromPoint(x, y) === gridPage.grid.editor, [b.x + b.width / 2, b.y + b.height / 2]);
    assert.ok(seen, where + ': the editor is what shows over the copy');
    // A scroll along the layer rebuilds it while the editor sits inside.
    await run(() => { const g = gridPage.grid; g.port.scrollLeft += 520; g.port.scrollTop += 480; g.paint(); });
    const kept = await run(() => document.activeElement === gridPage.grid.editor);
    assert.ok(kept, where + ': still focused after the scroll');
    await page.keyboard.type('typed');
    await page.keyboard.press('Enter');
    const c = text.split(':').map(Number);
    const r = await run((c) => ({ src: gridPage.cells.src(c[0], c[1]), copies: Array.from(document.querySelectorAll('.sheet-frozen .sheet-cell'), (n) => n.textContent).filter((t) => t.startsWith(String(c[0]) + ':' + c[1] + 'typed')).length }), c);
    assert.deepEqual(r, { src: text + 'typed', copies: 1 }, where);
  }
  // An unfrozen cell is edited in the canvas again.
  await run(() => gridPage.grid.beginEdit(5, 30));
  assert.equal(await run(() => gridPage.grid.editor.parentNode === gridPage.grid.canvas), true);
  await run(() => gridPage.grid.cancelEdit());
  assert.deepEqual(opened.errors, []);
});

// The frozen rows' numbers and the frozen columns' letters, pressed at
// zoom 1 and 2 with the port scrolled both ways.
test('the header layers select, resize at the edge and fit like the headers', async () => {
  for (const zoom of [1, 2]) {
    const cells = [];
    for (let r = 0; r < 200; r++) cells.push([0, r, 'k' + r], [1, r, r === 4 ? 'a much longer text than the column' : 'b']);
    await mount({ cells });
    await run((zoom) => {
      const g = gridPage.grid;
      g.setZoom(zoom);
      g.setFrozen(3, 2);
      g.select(5, 40);
      g.port.scrollLeft = 300; g.port.scrollTop = 600; g.paint();
    }, zoom);
    const head = (layer, text) => opened.page.locator('.sheet-frozen.is-' + layer + ' > .sheet-frozen-inner > *', { hasText: new RegExp('^' + text + '$') }).boundingBox();
    const state = () => run(() => {
      const g = gridPage.grid;
      const marked = (l) => Array.from(l.querySelectorAll('.is-selected'), (n) => n.textContent);
      return { whole: g.whole, from: g.whole === 'col' ? [g.sel.c, g.mark.c] : g.whole === 'row' ? [g.sel.r, g.mark.r] : null, rows: marked(g.fz.rowHead), cols: marked(g.fz.colHead) };
    });
    const where = 'zoom ' + zoom;

    let b = await head('rowhead', '2');
    await opened.page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
    assert.deepEqual(await state(), { whole: 'row', from: [1, 1], rows: ['2'], cols: [] }, where);
    b = await head('colhead', 'B');
    await opened.page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
    assert.deepEqual(await state(), { whole: 'col', from: [1, 1], rows: [], cols: ['B'] }, where);
    b = await head('colhead', 'A');
    await opened.page.keyboard.down('Shift');
    await opened.page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
    await opened.page.keyboard.up('Shift');
    assert.deepEqual(await state(), { whole: 'col', from: [1, 0], rows: [], cols: ['A', 'B'] }, where + ': Shift extends');
    // A drag down the numbers, from the frozen rows into the scrolled ones.
    const r1 = await head('rowhead', '1');
    const port = await opened.page.locator('.sheet-port').boundingBox();
    await opened.page.mouse.move(r1.x + r1.width / 2, r1.y + r1.height / 2);
    await opened.page.mouse.down();
    await opened.page.mouse.move(r1.x + r1.width / 2, (await head('rowhead', '3')).y + 4, { steps: 4 });
    assert.deepEqual(await state(), { whole: 'row', from: [0, 2], rows: ['1', '2', '3'], cols: [] }, where + ': drag');
    // Just under the frozen band the rows are the scrolled ones.
    await opened.page.mouse.move(r1.x + r1.width / 2, port.y + (72 + 12) * zoom, { steps: 2 });
    await opened.page.mouse.up();
    const under = await run(() => gridPage.grid.rowSizes.at(gridPage.grid.scrollTopPx() + 72 + 12));
    assert.deepEqual((await state()).from, [0, under], where + ': drag past the band');

    // Dragging the bottom edge of row 2 by 20 sheet px; the layers follow.
    b = await head('rowhead', '2');
    await opened.page.mouse.move(b.x + b.width / 2, b.y + b.height - 1);
    await opened.page.mouse.down();
    await opened.page.mouse.move(b.x + b.width / 2, b.y + b.height - 1 + 20 * zoom, { steps: 4 });
    await opened.page.mouse.up();
    const sized = await run(() => {
      const g = gridPage.grid;
      const row3 = Array.from(g.fz.rowHead.querySelectorAll('.sheet-rowcell')).find((n) => n.textContent === '3');
      const copy = Array.from(g.fz.corner.querySelectorAll('.sheet-cell')).find((n) => n.textContent === 'k1');
      return { size: g.rowSizes.sizeOf(1), top: g.fz.top.style.height, head: g.fz.rowHead.style.height, row3: row3.style.top, copy: copy.style.height, layout: g.layout().rows };
    });
    assert.deepEqual(sized, { size: 44, top: '92px', head: '92px', row3: '68px', copy: '44px', layout: { 1: 44 } }, where + ': resize');

    // A double click on the right edge of B's letter fits B to its longest text.
    b = await head('colhead', 'B');
    await opened.page.mouse.dblclick(b.x + b.width - 1, b.y + b.height / 2);
    const fit = await run(() => {
      const g = gridPage.grid;
      const letter = Array.from(g.fz.colHead.querySelectorAll('.sheet-colcell')).find((n) => n.textContent === 'B');
      return { width: g.colSizes.sizeOf(1), letter: letter.style.width, layer: g.fz.colHead.style.width, left: g.fz.left.style.width };
    });
    assert.ok(fit.width > 150 && fit.width < 520, where + ': fitted to ' + fit.width);
    assert.deepEqual([fit.letter, fit.layer, fit.left], [fit.width + 'px', 104 + fit.width + 'px', 104 + fit.width + 'px'], where);
  }
  await run(() => gridPage.grid.setZoom(1));
  assert.deepEqual(opened.errors, []);
});

test('bringing the active cell into view stops at the frozen band and keeps a frozen axis still', async () => {
  await mount({});
  // Two frozen rows (48 px) and one frozen column (104 px), scrolled to
  // left 520 and top 480; each row is [cell, scroll after selecting it].
  const cases = [
    [[6, 21], [520, 456]], // under the top layer: brought just below it
    [[5, 30], [416, 480]], // behind the left layer: brought just right of it
    [[0, 30], [520, 480]], // a frozen column keeps the left offset
    [[7, 1], [520, 480]], // a frozen row keeps the top offset
    [[0, 0], [520, 480]], // the corner cell moves neither
    [[7, 60], [520, 'bottom']], // below the port: its bottom edge at the port's
  ];
  for (const [cell, want] of cases) {
    const r = await run((cell) => {
      const g = gridPage.grid;
      g.setFrozen(2, 1);
      g.select(7, 25);
      g.port.scrollLeft = 520; g.port.scrollTop = 480; g.paint();
      g.select(cell[0], cell[1]);
      return [g.scrollLeftPx(), g.scrollTopPx(), g.port.clientHeight];
    }, cell);
    if (want[1] === 'bottom') want[1] = (cell[1] + 1) * 24 - r[2];
    assert.deepEqual(r.slice(0, 2), want, 'cell ' + cell);
  }
});

test('a wheel over a cell layer scrolls the port as it does over the port', async () => {
  await mount({ cells: [[0, 300, 'x'], [60, 0, 'y']] });
  await run(() => gridPage.grid.setFrozen(1, 1));
  const page = opened.page;
  const seen = {};
  for (const over of ['.sheet-port', '.sheet-frozen.is-left', '.sheet-frozen.is-top', '.sheet-frozen.is-corner']) {
    await run(() => { gridPage.grid.port.scrollTop = 0; gridPage.grid.port.scrollLeft = 0; });
    const b = await page.locator(over).boundingBox();
    await page.mouse.move(b.x + 20, b.y + 10);
    await page.mouse.wheel(100, 200);
    await page.waitForFunction(() => gridPage.grid.port.scrollTop > 0, null, { timeout: 30000 }).catch(() => {});
    seen[over] = await run(() => [gridPage.grid.port.scrollLeft, gridPage.grid.port.scrollTop]);
  }
  for (const over of Object.keys(seen)) assert.deepEqual(seen[over], seen['.sheet-port'], over);
  assert.ok(seen['.sheet-port'][1] > 0);
});

test('over a frozen band the cell under a point is the frozen one', async () => {
  await mount({});
  const r = await run(() => {
    const g = gridPage.grid;
    g.setFrozen(2, 1);
    g.port.scrollLeft = 520; g.port.scrollTop = 480; g.paint();
    const p = g.port.getBoundingClientRect();
    return [[10, 10], [10, 60], [120, 10], [120, 60]].map(([x, y]) => g.cellAt(p.left + x, p.top + y));
  });
  // 520 px is five default columns, 480 px twenty rows.
  assert.deepEqual(r, [{ c: 0, r: 0 }, { c: 0, r: 22 }, { c: 6, r: 0 }, { c: 6, r: 22 }]);
});

test('far down a capped sheet at zoom 2 the left layer keeps its copies in their rows', async () => {
  await mount({ cells: [[0, 1048570, 'deep'], [1, 1048570, 'x']] });
  const r = await run(() => {
    const g = gridPage.grid;
    g.setZoom(2);
    g.setFrozen(0, 1);
    g.select(1, 1048570);
    const find = (el, text) => Array.from(el.querySelectorAll('.sheet-cell')).find((n) => n.textContent === text).getBoundingClientRect().top;
    const out = { capped: g.spanY.k > 1, copy: find(g.fz.left, 'deep'), cell: find(g.canvas, 'x') };
    g.setZoom(1);
    return out;
  });
  assert.ok(r.capped);
  assert.ok(Math.abs(r.copy - r.cell) < 2, 'copy at ' + r.copy + ', its row at ' + r.cell);
});

test('a sheet frozen at one row and column, zoomed and scrolled both ways, draws each layer once in place', async () => {
  const cells = [];
  for (let c = 0; c < 30; c++) for (let r = 0; r < 60; r++) cells.push([c, r, r === 0 ? 'Head' + c : c === 0 ? 'Row' + r : String(c * 100 + r)]);
  await mount({ cells });
  await run(() => {
    const g = gridPage.grid;
    g.setZoom(1.5);
    g.setFrozen(1, 1);
    g.select(5, 10);
    g.port.scrollLeft = 250; g.port.scrollTop = 200; g.paint();
  });
  const page = opened.page;
  const shot = await page.screenshot({ path: path.join(os.tmpdir(), 'frozen-zoom-1.5.png') });
  const box = async (sel) => page.locator(sel).boundingBox();
  const port = await box('.sheet-port'), colHead = await box('.sheet-colhead'), rowHead = await box('.sheet-rowhead');
  const top = await box('.sheet-frozen.is-top'), left = await box('.sheet-frozen.is-left'), corner = await box('.sheet-frozen.is-corner');
  const rh = await box('.sheet-frozen.is-rowhead'), ch = await box('.sheet-frozen.is-colhead');
  const near = (a, b, what) => assert.ok(Math.abs(a - b) < 1, what + ': ' + a + ' against ' + b);
  near(top.x, port.x, 'top layer left'); near(top.y, port.y, 'top layer top'); near(top.height, 24 * 1.5, 'top layer height');
  near(left.x, port.x, 'left layer left'); near(left.width, 104 * 1.5, 'left layer width');
  near(corner.width, left.width, 'corner width'); near(corner.height, top.height, 'corner height');
  near(rh.x, rowHead.x, 'number layer left'); near(rh.y, port.y, 'number layer top'); near(rh.height, top.height, 'number layer height');
  near(ch.y, colHead.y, 'letter layer top'); near(ch.x, port.x, 'letter layer left'); near(ch.width, left.width, 'letter layer width');
  const texts = await run(() => {
    const t = (el) => Array.from(el.querySelectorAll('.sheet-cell, .sheet-colcell, .sheet-rowcell'), (n) => n.textContent).slice(0, 2);
    const z = gridPage.grid.fz;
    return { corner: t(z.corner), rowHead: t(z.rowHead), colHead: t(z.colHead), top: t(z.top)[0], left: t(z.left)[0] };
  });
  assert.deepEqual(texts, { corner: ['Head0'], rowHead: ['1'], colHead: ['A'], top: 'Head2', left: 'Row8' });
  // The strong line under the top layer and right of the left one is one
  // line, not a border and a shadow side by side.
  const png = decodePng(shot);
  // As dark as the theme's strong border, or darker.
  const line = await run(() => {
    const probe = document.createElement('div');
    probe.style.color = 'var(--qo-ui-border-strong)';
    document.body.appendChild(probe);
    const rgb = getComputedStyle(probe).color.match(/\d+/g).slice(0, 3).map(Number);
    probe.remove();
    return rgb[0] + rgb[1] + rgb[2];
  });
  const strong = (x, y) => { const i = (Math.round(y) * png.width + Math.round(x)) * 4; return png.data[i] + png.data[i + 1] + png.data[i + 2] <= line + 6; };
  const count = (pts) => pts.filter(([x, y]) => strong(x, y)).length;
  const across = (n, f) => Array.from({ length: n }, (_, k) => f(k - n / 2));
  const e = await box('.sheet-frozen.is-top .sheet-cell >> nth=2');
  assert.equal(count(across(16, (d) => [e.x + 3, top.y + top.height + d])), 1, 'one line under the top layer');
  const row = await box('.sheet-frozen.is-left .sheet-cell >> nth=4');
  assert.equal(count(across(16, (d) => [left.x + left.width + d, row.y + 4])), 1, 'one line right of the left layer');
  await run(() => gridPage.grid.setZoom(1));
  assert.deepEqual(opened.errors, []);
});

test('the zoom factor is clamped, and the cell under a pointer divides by it', async () => {
  await mount({});
  const r = await run(() => {
    const g = gridPage.grid;
    const seen = [3, 0.1, 'x', 0, '1.5'].map((z) => { g.setZoom(z); return g.zoom; });
    g.setZoom(2);
    g.port.scrollLeft = 0; g.port.scrollTop = 0; g.paint();
    const rect = g.port.getBoundingClientRect();
    const at = g.cellAt(rect.left + 150, rect.top + 10);
    const zoom = g.host.style.zoom;
    g.setZoom(1);
    const r1 = g.port.getBoundingClientRect();
    const plain = g.cellAt(r1.left + 150, r1.top + 10);
    return { seen, at, plain, zoom, cleared: g.host.style.zoom };
  });
  assert.deepEqual(r.seen, [2, 0.5, 1, 1, 1.5]);
  assert.equal(r.zoom, '2');
  assert.equal(r.cleared, '');
  assert.equal(r.at.c, 0, '150 screen px at zoom 2 is sheet x 75, column A');
  assert.equal(r.plain.c, 1, 'at zoom 1 the same point is column B');
});
