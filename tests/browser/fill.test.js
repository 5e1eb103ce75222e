'use strict';
// The grid's side of filling in Chromium: which way a drag of the handle
// fills, what it writes and selects, the handle under the mouse, Fill Down
// and Right from the keys, and the page's Fill menu and Series dialog. The
// series rules are the fill module's own and are tested beside it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openGridPage } = require('./grid-page.js');
const { openPage } = require('./harness.js');

let opened;
test.before(async () => {
  opened = await openGridPage({ width: 1280, height: 800 });
  // The grid test page leaves the fill module out; it joins here as the
  // start page loads it, before the grid is built.
  await opened.page.addScriptTag({ url: '/grid/fill.js' });
  await opened.page.evaluate(() => { window.realFill = window.SheetFill; });
});
test.after(async () => { if (opened) await opened.close(); });

const run = (fn, arg) => opened.page.evaluate(fn, arg);

async function mount(sheet, withFill) {
  await run(({ sheet, withFill }) => {
    if (withFill) window.SheetFill = window.realFill;
    else delete window.SheetFill;
    gridPage.mountGrid(sheet);
  }, { sheet: sheet || {}, withFill: withFill !== false });
}

// The centre of a cell on screen, zero-based; the handle's centre.
const cellPoint = (c, r) => run(([c, r]) => {
  const n = [...document.querySelectorAll('#host .sheet-cell')].find((x) => x._c === c && x._r === r);
  const b = n.getBoundingClientRect();
  return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
}, [c, r]);
const handlePoint = () => run(() => {
  const b = document.querySelector('#host .sheet-fill-handle').getBoundingClientRect();
  return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
});
const column = (c, r0, r1) => run(([c, r0, r1]) => {
  const out = [];
  for (let r = r0; r <= r1; r++) out.push(gridPage.cells.src(c, r));
  return out;
}, [c, r0, r1]);

async function dragHandle(to, keys) {
  const { page } = opened;
  const h = await handlePoint();
  const p = await cellPoint(to.c, to.r);
  await page.mouse.move(h.x, h.y);
  await page.mouse.down();
  await page.mouse.move((h.x + p.x) / 2, (h.y + p.y) / 2);
  await page.mouse.move(p.x, p.y, { steps: 3 });
  const during = await run(() => {
    const g = gridPage.grid;
    const n = document.querySelector('#host .sheet-fill-preview');
    const box = n && !n.hidden ? n.getBoundingClientRect() : null;
    return { filling: g.host.classList.contains('is-filling'), box: box && { w: Math.round(box.width), h: Math.round(box.height) } };
  });
  for (const k of keys || []) await page.keyboard.down(k);
  await page.mouse.up();
  for (const k of keys || []) await page.keyboard.up(k);
  const after = await run(() => {
    const g = gridPage.grid;
    const n = document.querySelector('#host .sheet-fill-preview');
    return { filling: g.host.classList.contains('is-filling'), shown: !!n && !n.hidden, sel: [[g.mark ? g.mark.c : g.sel.c, g.mark ? g.mark.r : g.sel.r], [g.sel.c, g.sel.r]] };
  });
  return { during, after };
}

test('the plan of a drag: one axis, a tie goes vertical, back into the source empties', async () => {
  await mount({});
  const plans = await run(() => {
    const g = gridPage.grid;
    const a1a4 = { c0: 0, r0: 0, c1: 0, r1: 3 };
    const b2 = { c0: 1, r0: 1, c1: 1, r1: 1 };
    return [
      g.fillTarget(a1a4, { c: 0, r: 1 }), g.fillTarget(a1a4, { c: 0, r: 0 }), g.fillTarget(a1a4, { c: 0, r: 3 }),
      g.fillTarget(b2, { c: 4, r: 4 }), g.fillTarget(b2, { c: 1, r: 0 }), g.fillTarget(b2, { c: 5, r: 2 }),
      g.fillRect(b2, { mode: 'left', count: 1 }),
    ];
  });
  assert.deepEqual(plans, [
    { mode: 'clear', rc: { c0: 0, r0: 2, c1: 0, r1: 3 } },
    { mode: 'clear', rc: { c0: 0, r0: 1, c1: 0, r1: 3 } },
    null,
    { mode: 'down', count: 3 },
    { mode: 'up', count: 1 },
    { mode: 'right', count: 4 },
    { c0: 0, r0: 1, c1: 0, r1: 1 },
  ]);
});

test('a fill writes one step, moves formulas, takes the sources\' looks and selects', async () => {
  await mount({ cells: [[0, 0, '1'], [0, 1, '2'], [1, 0, '=A1']], styles: [[0, 0, { b: true }]] });
  const r = await run(() => {
    const g = gridPage.grid;
    g.applyFill({ c0: 0, r0: 0, c1: 0, r1: 1 }, { c: 0, r: 4 });
    const col = [2, 3, 4].map((r) => gridPage.cells.src(0, r));
    const looks = [2, 3].map((r) => gridPage.cells.style(0, r));
    const sel = [[g.mark.c, g.mark.r], [g.sel.c, g.sel.r]];
    g.undo();
    const undone = gridPage.cells.src(0, 4);
    g.applyFill({ c0: 1, r0: 0, c1: 1, r1: 0 }, { c: 1, r: 2 });
    const moved = [1, 2].map((r) => gridPage.cells.src(1, r));
    g.applyFill({ c0: 1, r0: 2, c1: 1, r1: 2 }, { c: 1, r: 1 });
    return { col, looks, sel, undone, moved, back: [[g.mark.c, g.mark.r], [g.sel.c, g.sel.r]] };
  });
  assert.deepEqual(r.col, ['3', '4', '5']);
  assert.deepEqual(r.looks, [{ b: true }, null]);
  assert.deepEqual(r.sel, [[0, 0], [0, 4]]);
  assert.equal(r.undone, '');
  assert.deepEqual(r.moved, ['=A2', '=A3']);
  assert.deepEqual(r.back, [[1, 2], [1, 1]], 'a backward fill ends on the far cell');
});

test('Fill Down copies the first row, or the row above a single row; row 1 has nothing above', async () => {
  await mount({ cells: [[0, 1, 'a'], [1, 1, 'b'], [0, 3, 'q']] });
  const r = await run(() => {
    const g = gridPage.grid;
    g.select(0, 1); g.extendTo(1, 4);
    const down = g.fillDirection('down');
    const block = [2, 3, 4].map((r) => gridPage.cells.src(1, r));
    g.select(0, 5); g.extendTo(1, 5);
    const single = g.fillDirection('down');
    const row6 = [gridPage.cells.src(0, 5), gridPage.cells.src(1, 5)];
    g.select(0, 0);
    const top = g.fillDirection('down');
    const sideways = g.fillDirection('diagonal');
    return { down, block, single, row6, top, sideways, sel: [g.sel.c, g.sel.r] };
  });
  assert.deepEqual(r, { down: true, block: ['b', 'b', 'b'], single: true, row6: ['a', 'b'], top: false, sideways: false, sel: [0, 0] });
});

test('without the fill module nothing fills', async () => {
  await mount({ cells: [[0, 0, '1']] }, false);
  const r = await run(() => {
    const g = gridPage.grid;
    return { drag: g.applyFill({ c0: 0, r0: 0, c1: 0, r1: 0 }, { c: 0, r: 3 }), down: g.fillDirection('down'), a2: gridPage.cells.src(0, 1) };
  });
  assert.deepEqual(r, { drag: false, down: false, a2: '' });
});

test('Series: its refusals, and the count it answers', async () => {
  await mount({ cells: [[0, 0, '5'], [2, 0, 'text']] });
  const r = await run(() => {
    const g = gridPage.grid;
    g.select(0, 0);
    const lone = g.applySeries({ step: 2 });
    const done = g.applySeries({ step: 2, stop: 11 });
    const col = [1, 2, 3, 4].map((r) => gridPage.cells.src(0, r));
    const passes = g.applySeries({ step: 2, stop: 4 });
    g.select(2, 0); g.extendTo(2, 3);
    const text = g.applySeries({ step: 1 });
    g.selectWhole('col', 0, 0);
    const whole = g.applySeries({});
    delete window.SheetFill;
    g.select(0, 0);
    return { lone, done, col, passes, text, whole, none: g.applySeries({ stop: 3 }) };
  });
  assert.deepEqual(r, {
    lone: 'Select the cells to fill, or give a stop value', done: 3, col: ['7', '9', '11', ''],
    passes: 'Nothing to fill: the first step already passes the stop value, or the step does not move',
    text: 'The first cell has to be a number or a date', whole: 'Select the cells to fill, not whole rows or columns',
    none: 'Fill is not available',
  });
});

test('Series AutoFill continues the leading cells of each line', async () => {
  await mount({ cells: [[0, 0, '1'], [0, 1, '2'], [1, 0, '1'], [1, 1, '2'], [1, 2, '9'], [3, 0, 'Mon']] });
  const r = await run(() => {
    const g = gridPage.grid;
    const col = (c) => [0, 1, 2, 3, 4].map((r) => gridPage.cells.src(c, r));
    g.select(0, 0); g.extendTo(0, 4);
    const open = g.applySeries({ type: 'autofill' });
    g.select(1, 0); g.extendTo(1, 2);
    const full = g.applySeries({ type: 'autofill' });
    g.select(2, 0); g.extendTo(3, 2);
    const mixed = g.applySeries({ type: 'autofill' });
    g.select(4, 0); g.extendTo(4, 2);
    const empty = g.applySeries({ type: 'autofill' });
    return { open, full, mixed, empty, a: col(0), b: col(1), c: col(2), d: col(3) };
  });
  assert.deepEqual(r, {
    open: 3, full: 1, mixed: 2, empty: 'There is nothing to continue in the first cells',
    a: ['1', '2', '3', '4', '5'], b: ['1', '2', '3', '', ''], c: ['', '', '', '', ''], d: ['Mon', 'Tue', 'Wed', '', ''],
  });
});

test('dragging the handle with the mouse fills, previews, and empties when dragged back', async () => {
  await mount({ cells: [[0, 0, '1'], [0, 1, '2']], styles: [[0, 0, { b: true }]] });
  await run(() => { gridPage.grid.select(0, 0); gridPage.grid.extendTo(0, 1); });
  const size = await run(() => ({ w: gridPage.grid.colSizes.sizeOf(0), h: gridPage.grid.rowSizes.sizeOf(0) }));
  const down = await dragHandle({ c: 0, r: 4 });
  assert.deepEqual(down.during, { filling: true, box: { w: size.w, h: size.h * 3 } }, 'the preview covers A3:A5 while dragging');
  assert.deepEqual(down.after, { filling: false, shown: false, sel: [[0, 0], [0, 4]] });
  assert.deepEqual(await column(0, 0, 5), ['1', '2', '3', '4', '5', '']);
  assert.deepEqual(await run(() => [2, 3].map((r) => gridPage.cells.style(0, r))), [{ b: true }, null]);

  const back = await dragHandle({ c: 0, r: 2 });
  assert.equal(back.during.box.h, size.h * 2, 'the preview shows the cells to empty');
  assert.deepEqual(await column(0, 0, 5), ['1', '2', '3', '', '', '']);
  assert.equal(await run(() => { gridPage.grid.undo(); return gridPage.cells.src(0, 4); }), '5', 'emptying is one undo step');

  // Ctrl held at the release counts a single number up.
  await run(() => { gridPage.grid.select(2, 0); });
  await run(() => gridPage.cells.set(2, 0, '7'));
  await dragHandle({ c: 2, r: 2 }, ['Control']);
  assert.deepEqual(await column(2, 0, 3), ['7', '8', '9', '']);
});

test('without the fill module the handle does not start', async () => {
  await mount({ cells: [[0, 0, '1']] }, false);
  const r = await dragHandle({ c: 0, r: 3 });
  assert.equal(r.during.filling, false);
  assert.deepEqual(await column(0, 0, 3), ['1', '', '', '']);
});

test('over frozen panes the handle shows and fills where the corner is seen', async () => {
  const cells = [[0, 0, 'Mon']];
  for (let r = 1; r < 120; r++) cells.push([1, r, 'k' + r]);
  await mount({ cells });
  await run(() => { const g = gridPage.grid; g.setFrozen(1, 0); g.select(0, 0); });
  // The one handle shown, the corner of A1 as its layer shows it, and what
  // lies at the handle's centre.
  const seen = () => run(() => {
    const shown = [...document.querySelectorAll('#host .sheet-fill-handle')].filter((n) => !n.hidden);
    const a1 = [...document.querySelectorAll('#host .sheet-frozen.is-top .sheet-cell')].find((x) => x._c === 0 && x._r === 0);
    const corner = a1 && a1.getBoundingClientRect();
    if (shown.length !== 1) return { count: shown.length };
    const b = shown[0].getBoundingClientRect();
    const x = b.left + b.width / 2, y = b.top + b.height / 2;
    return {
      count: 1, frozen: shown[0].classList.contains('is-frozen-handle'), hit: document.elementFromPoint(x, y) === shown[0],
      at: corner ? [Math.round(x - corner.right), Math.round(y - corner.bottom)] : null, centre: { x, y },
    };
  });
  const before = await seen();
  assert.deepEqual({ ...before, centre: null }, { count: 1, frozen: true, hit: true, at: [0, 0], centre: null });

  const { page } = opened;
  const to = await cellPoint(0, 3);
  await page.mouse.move(before.centre.x, before.centre.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 4 });
  const box = await run(() => {
    const n = document.querySelector('#host .sheet-fill-preview');
    const b = n && !n.hidden ? n.getBoundingClientRect() : null;
    return b && { w: Math.round(b.width), h: Math.round(b.height) };
  });
  await page.mouse.up();
  const size = await run(() => ({ w: gridPage.grid.colSizes.sizeOf(0), h: gridPage.grid.rowSizes.sizeOf(1) }));
  assert.deepEqual(box, { w: size.w, h: size.h * 3 }, 'the preview covers A2:A4');
  assert.deepEqual(await column(0, 0, 4), ['Mon', 'Tue', 'Wed', 'Thu', '']);

  // Scrolled down, the handle stays with the frozen row; scrolled across,
  // it goes with the layer and hides once A1 has left the view.
  await run(() => { const g = gridPage.grid; g.select(0, 0); g.port.scrollTop = 500; g.paint(); });
  const down = await seen();
  assert.deepEqual({ ...down, centre: null }, { ...before, centre: null });
  assert.deepEqual(down.centre, before.centre);
  await run(() => { const g = gridPage.grid; g.port.scrollLeft = 50; g.paint(); });
  const across = await seen();
  assert.deepEqual([across.at, across.hit, Math.round(before.centre.x - across.centre.x)], [[0, 0], true, 50]);
  await run(() => { const g = gridPage.grid; g.port.scrollLeft = 300; g.paint(); });
  assert.equal((await seen()).count, 0);

  // A corner in the scrolling rows, scrolled up under the layer: no handle.
  const under = await run(() => {
    const g = gridPage.grid;
    g.port.scrollLeft = 0; g.select(1, 2); g.port.scrollTop = 0; g.paint();
    const shown = () => [...document.querySelectorAll('#host .sheet-fill-handle')].filter((n) => !n.hidden).length;
    const at0 = shown();
    g.port.scrollTop = 60; g.paint();
    return [at0, shown()];
  });
  assert.deepEqual(under, [1, 0]);

  // A frozen column, zoomed and scrolled both ways: the handle at A5's
  // corner in the left layer, and under the pointer.
  const left = await run(() => {
    const g = gridPage.grid;
    g.setFrozen(0, 1); g.setZoom(1.5); g.select(0, 4);
    g.port.scrollTop = 30; g.port.scrollLeft = 200; g.paint();
    const shown = [...document.querySelectorAll('#host .sheet-fill-handle')].filter((n) => !n.hidden);
    const b = shown[0].getBoundingClientRect(), x = b.left + b.width / 2, y = b.top + b.height / 2;
    const a5 = [...document.querySelectorAll('#host .sheet-frozen.is-left .sheet-cell')].find((n) => n._c === 0 && n._r === 4).getBoundingClientRect();
    const out = { count: shown.length, hit: document.elementFromPoint(x, y) === shown[0], at: [Math.round(x - a5.right), Math.round(y - a5.bottom)] };
    g.setZoom(1);
    return out;
  });
  assert.deepEqual(left, { count: 1, hit: true, at: [0, 0] });
  assert.deepEqual(opened.errors, []);
});

test('a drag into frozen rows previews over the layer, and fills there', async () => {
  await mount({ cells: [[1, 0, '5']] });
  await run(() => { const g = gridPage.grid; g.setFrozen(3, 1); g.select(1, 0); g.port.scrollTop = 400; g.paint(); });
  const { page } = opened;
  const h = await run(() => {
    const b = [...document.querySelectorAll('#host .sheet-fill-handle')].find((n) => !n.hidden).getBoundingClientRect();
    return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
  });
  const to = await run(() => {
    const b = [...document.querySelectorAll('#host .sheet-frozen.is-top .sheet-cell')].find((n) => n._c === 1 && n._r === 2).getBoundingClientRect();
    return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
  });
  await page.mouse.move(h.x, h.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 4 });
  const shown = await run(() => {
    const n = document.querySelector('#host .sheet-frozen.is-top .sheet-fill-preview');
    const b = n && !n.hidden ? n.getBoundingClientRect() : null;
    const b2 = [...document.querySelectorAll('#host .sheet-frozen.is-top .sheet-cell')].find((x) => x._c === 1 && x._r === 1).getBoundingClientRect();
    return b && { h: Math.round(b.height), at: [Math.round(b.left - b2.left), Math.round(b.top - b2.top)] };
  });
  await page.mouse.up();
  const size = await run(() => gridPage.grid.rowSizes.sizeOf(1));
  assert.deepEqual(shown, { h: size * 2, at: [0, 0] }, 'the layer shows B2:B3 to be filled');
  assert.deepEqual(await column(1, 0, 3), ['5', '5', '5', '']);
  assert.equal(await run(() => [...document.querySelectorAll('#host .sheet-fill-preview')].filter((n) => !n.hidden).length), 0);
});

test('Ctrl+D and Ctrl+R fill from the keys and never reach the browser', async () => {
  await mount({ cells: [[0, 1, 'a'], [1, 1, '=A2'], [2, 1, '3'], [0, 9, 'x'], [0, 10, '1']] });
  const { page } = opened;
  await run(() => {
    window.keysTaken = [];
    window.addEventListener('keydown', (e) => { if (e.key !== 'Control') window.keysTaken.push(e.defaultPrevented); });
    const g = gridPage.grid;
    g.select(0, 1); g.extendTo(2, 4); g.focusHost();
  });
  await page.keyboard.press('Control+d');
  assert.deepEqual(await run(() => [2, 3, 4].map((r) => [0, 1, 2].map((c) => gridPage.cells.src(c, r)))),
    [['a', '=A3', '3'], ['a', '=A4', '3'], ['a', '=A5', '3']], 'A2:C2 copied over A3:C5, the formula moved');
  assert.deepEqual(await run(() => [[gridPage.grid.mark.c, gridPage.grid.mark.r], [gridPage.grid.sel.c, gridPage.grid.sel.r]]),
    [[0, 1], [2, 4]], 'the selection stays');
  await run(() => { const g = gridPage.grid; g.select(0, 9); g.extendTo(2, 10); g.focusHost(); });
  await page.keyboard.press('Control+r');
  assert.deepEqual(await run(() => [9, 10].map((r) => [1, 2].map((c) => gridPage.cells.src(c, r)))), [['x', 'x'], ['1', '1']]);
  assert.deepEqual(await run(() => window.keysTaken), [true, true]);
});

test('the page: the Fill menu copies down and the Series dialog writes its steps', async (t) => {
  const real = await openPage({ viewport: { width: 1360, height: 860 } });
  t.after(real.close);
  const { page } = real;
  await page.waitForFunction(() => !!window.SHEET_APP);
  const src = (c, r) => page.evaluate(([c, r]) => SHEET_APP.grid().cells.src(c, r), [c, r]);
  const note = () => page.evaluate(() => document.getElementById('s-note').textContent);
  const fillMenu = async (id) => {
    await page.click('#edit-fill > summary');
    await page.click('#' + id);
  };
  await page.evaluate(() => {
    const g = SHEET_APP.grid();
    g.write(0, 0, 'x'); g.write(0, 4, '5');
    g.select(0, 0); g.extendTo(0, 2);
  });
  await fillMenu('btn-fill-m-down');
  assert.deepEqual([await src(0, 1), await src(0, 2), await src(0, 3)], ['x', 'x', '']);
  await page.evaluate(() => SHEET_APP.grid().select(0, 0));
  await fillMenu('btn-fill-m-down');
  assert.equal(await note(), 'Select the cells to fill, with the cells to copy at the top');
  await page.evaluate(() => SHEET_APP.grid().selectWhole('col', 3, 3));
  await fillMenu('btn-fill-m-left');
  assert.equal(await note(), 'Select the cells to fill, with the cells to copy at the right');

  await page.evaluate(() => SHEET_APP.grid().select(0, 4));
  await fillMenu('btn-fill-series');
  await page.fill('#series-step', '2');
  await page.fill('#series-stop', '4');
  await page.click('#series-ok');
  assert.equal(await page.evaluate(() => document.getElementById('series-dialog').open), true, 'a refusal keeps the dialog');
  assert.equal(await page.evaluate(() => document.getElementById('series-note').textContent),
    'Nothing to fill: the first step already passes the stop value, or the step does not move');
  await page.fill('#series-stop', '11');
  await page.click('#series-ok');
  assert.equal(await page.evaluate(() => document.getElementById('series-dialog').open), false);
  assert.deepEqual([await src(0, 5), await src(0, 6), await src(0, 7), await src(0, 8)], ['7', '9', '11', '']);
  assert.equal(await note(), 'filled 3 cells');
  await page.evaluate(() => document.getElementById('btn-undo').click());
  assert.equal(await src(0, 5), '', 'the series is one undo step');
  assert.equal(await src(0, 1), 'x');
  assert.deepEqual(real.errors, []);
});
