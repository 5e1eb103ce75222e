'use strict';
// The grid's touch parts inside the stand-in phone host at 390 x 844: taps,
// second taps, swipes, pinches and handle drags through the browser's touch
// input, and fill and track sizes as commands.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage } = require('./harness.js');
const { phoneHost, PHONE, PHONE_VIEW, real, frames } = require('./phone-host.js');

async function open(t, host = {}) {
  const opened = await openPage({ viewport: PHONE_VIEW, context: PHONE, scripts: [phoneHost(host)] });
  t.after(opened.close);
  const { page } = opened;
  await page.waitForFunction(() => !!window.SHEET_APP && document.body.classList.contains('is-ready')
    && window.SheetPhoneGrid && SheetPhoneGrid.grid() === SHEET_APP.grid());
  const cdp = await page.context().newCDPSession(page);
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: points.map(([x, y], id) => ({ x, y, id })),
  });
  return { ...opened, touch };
}

// The centre of a cell on screen.
const cell = (page, c, r) => page.evaluate(([c, r]) => {
  const n = [...document.querySelectorAll('.sheet-cell')].find((x) => x._c === c && x._r === r);
  const b = n.getBoundingClientRect();
  return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
}, [c, r]);

const selection = (page) => page.evaluate(() => {
  const g = SHEET_APP.grid();
  const rc = g.range();
  return { rc: [rc.c0, rc.r0, rc.c1, rc.r1], editing: !!g.editing };
});

test('a tap selects, a second tap on the one selected cell edits, a tap in a range only selects', async (t) => {
  const { page, errors } = await open(t);
  const b2 = await cell(page, 1, 1);
  await page.touchscreen.tap(b2.x, b2.y);
  assert.deepEqual(await selection(page), { rc: [1, 1, 1, 1], editing: false });
  await page.waitForTimeout(400);
  await page.touchscreen.tap(b2.x, b2.y);
  assert.deepEqual(await selection(page), { rc: [1, 1, 1, 1], editing: true });
  await page.evaluate(() => SHEET_APP.grid().cancelEdit());
  await page.evaluate(() => { const g = SHEET_APP.grid(); g.select(1, 1); g.extendTo(2, 2); });
  const c3 = await cell(page, 2, 2);
  await page.touchscreen.tap(c3.x, c3.y);
  assert.deepEqual(await selection(page), { rc: [2, 2, 2, 2], editing: false });
  assert.deepEqual(real(errors), []);
});

test('a swipe over the cells scrolls and leaves the selection alone', async (t) => {
  const { page, errors, touch } = await open(t);
  await page.evaluate(() => SHEET_APP.grid().select(0, 0));
  const from = await cell(page, 1, 8);
  await touch('touchStart', [[from.x, from.y]]);
  for (let i = 1; i <= 10; i++) await touch('touchMove', [[from.x, from.y - i * 25]]);
  await touch('touchEnd', []);
  await page.waitForTimeout(300);
  const after = await page.evaluate(() => ({ top: SHEET_APP.grid().port.scrollTop }));
  assert.deepEqual(await selection(page), { rc: [0, 0, 0, 0], editing: false });
  assert.ok(after.top > 0, 'scrolled: ' + after.top);
  assert.deepEqual(real(errors), []);
});

test('two fingers zoom: 100 px to 150 px gives 1.5, to 300 px gives 2; other touch counts change nothing', async (t) => {
  const { page, errors, touch } = await open(t);
  const y = 400;
  const zoom = async () => { await frames(page); return page.evaluate(() => SHEET_APP.grid().zoom); };
  await touch('touchStart', [[100, y], [200, y]]);
  await touch('touchMove', [[75, y], [225, y]]);
  assert.equal(await zoom(), 1.5);
  await touch('touchMove', [[50, y], [350, y]]);
  assert.equal(await zoom(), 2);
  // A third finger ends the pinch.
  await touch('touchMove', [[50, y], [350, y], [200, 500]]);
  await touch('touchMove', [[150, y], [250, y]]);
  assert.equal(await zoom(), 2);
  await touch('touchEnd', []);
  assert.deepEqual(real(errors), []);
});

test('the end handle of B2:C3 dragged to C6 gives B2:C6, the start handle to A1 gives A1:C6; the handles sit on the corners', async (t) => {
  const { page, errors, touch } = await open(t);
  await page.evaluate(() => { const g = SHEET_APP.grid(); g.select(1, 1); g.extendTo(2, 2); });
  await frames(page);
  const placed = await page.evaluate(() => {
    const box = (sel) => { const b = document.querySelector(sel).getBoundingClientRect(); return { x: b.left + b.width / 2, y: b.top + b.height / 2, w: b.width }; };
    return { start: box('.phone-handle-start'), end: box('.phone-handle-end') };
  });
  const b2 = await cell(page, 1, 1);
  const c3 = await cell(page, 2, 2);
  // Cells here are 24 px tall and 104 px wide at zoom 1.
  Object.assign(placed, { b2: { x: b2.x - 52, y: b2.y - 12 }, c3: { x: c3.x + 52, y: c3.y + 12 } });
  assert.equal(placed.end.w, 26);
  assert.ok(Math.abs(placed.start.x - placed.b2.x) <= 1.5 && Math.abs(placed.start.y - placed.b2.y) <= 1.5, JSON.stringify(placed));
  assert.ok(Math.abs(placed.end.x - placed.c3.x) <= 1.5 && Math.abs(placed.end.y - placed.c3.y) <= 1.5, JSON.stringify(placed));
  // The cell looked at is 30 px above the finger and 8 px inside the handle.
  const c6 = await cell(page, 2, 5);
  await touch('touchStart', [[placed.end.x, placed.end.y]]);
  await touch('touchMove', [[placed.end.x, placed.end.y + 40]]);
  await touch('touchMove', [[c6.x + 8, c6.y + 30]]);
  await touch('touchEnd', []);
  assert.deepEqual(await selection(page), { rc: [1, 1, 2, 5], editing: false });
  await frames(page);
  const start = await page.evaluate(() => { const b = document.querySelector('.phone-handle-start').getBoundingClientRect(); return { x: b.left + 13, y: b.top + 13 }; });
  const a1 = await cell(page, 0, 0);
  await touch('touchStart', [[start.x, start.y]]);
  await touch('touchMove', [[a1.x - 8, a1.y + 30]]);
  await touch('touchEnd', []);
  assert.deepEqual(await selection(page), { rc: [0, 0, 2, 5], editing: false });
  // A second finger ends nothing badly: the selection stays.
  await touch('touchStart', [[start.x, start.y], [200, 600]]);
  await touch('touchEnd', []);
  assert.deepEqual((await selection(page)).rc, [0, 0, 2, 5]);
  assert.deepEqual(real(errors), []);
});

test('fill down and right through the commands, and the size dialog', async (t) => {
  const { page, errors } = await open(t);
  const run = (cells, sel, button) => page.evaluate(([cells, sel, button]) => {
    const g = SHEET_APP.grid();
    for (const [c, r, v] of cells) { g.select(c, r); g.beginEdit(c, r); g.editor.value = v; g.commitEdit(); }
    g.select(sel[0], sel[1]);
    g.extendTo(sel[2], sel[3]);
    document.getElementById(button).click();
    const out = [];
    for (let r = sel[1]; r <= sel[3]; r++) for (let c = sel[0]; c <= sel[2]; c++) out.push(g.cells.src(c, r));
    return out;
  }, [cells, sel, button]);
  // 1 and 2 above empty cells continue as a series; a filled last cell makes the first the source.
  assert.deepEqual(await run([[0, 0, '1'], [0, 1, '2']], [0, 0, 0, 4], 'btn-fill-down'), ['1', '2', '3', '4', '5']);
  assert.deepEqual(await run([[1, 0, '1'], [1, 1, '2'], [1, 4, 'x']], [1, 0, 1, 4], 'btn-fill-down'), ['1', '1', '1', '1', '1']);
  assert.deepEqual(await run([[0, 7, '5']], [0, 7, 2, 7], 'btn-fill-right'), ['5', '5', '5']);
  const notes = await page.evaluate(() => {
    const got = [];
    const app = SHEET_APP;
    const was = app.note;
    app.note = (x) => got.push(x);
    const g = app.grid();
    g.select(3, 3); g.extendTo(5, 3);
    document.getElementById('btn-fill-down').click();
    g.select(3, 3); g.extendTo(3, 5);
    document.getElementById('btn-fill-right').click();
    app.note = was;
    return got;
  });
  assert.deepEqual(notes, ['Select the cells to fill, with the one to copy at the top', 'Select the cells to fill, with the one to copy on the left']);

  const size = (button, value) => page.evaluate(([button, value]) => {
    const g = SHEET_APP.grid();
    g.select(1, 2); g.extendTo(2, 3);
    document.getElementById(button).click();
    const shown = { open: document.getElementById('size-dialog').open, title: document.getElementById('size-title').textContent, value: document.getElementById('size-value').value };
    document.getElementById('size-value').value = value;
    document.getElementById('size-ok').click();
    const isCol = button === 'btn-col-size';
    const s = isCol ? g.colSizes : g.rowSizes;
    return { ...shown, sizes: isCol ? [s.sizeOf(1), s.sizeOf(2), s.sizeOf(3)] : [s.sizeOf(2), s.sizeOf(3), s.sizeOf(4)], closed: !document.getElementById('size-dialog').open };
  }, [button, value]);
  const rows = await size('btn-row-size', '0');
  assert.equal(rows.title, 'Row height');
  assert.equal(rows.open, true);
  assert.equal(rows.closed, true);
  const h = Number(rows.value);
  assert.deepEqual(rows.sizes, [h, h, h]);
  for (const bad of ['-5', 'abc', '']) assert.deepEqual((await size('btn-row-size', bad)).sizes, [h, h, h], bad);
  assert.deepEqual((await size('btn-row-size', '40')).sizes, [40, 40, h]);
  assert.deepEqual((await size('btn-row-size', '1e12')).sizes, [2000, 2000, h]);
  const cols = await size('btn-col-size', '120');
  assert.equal(cols.title, 'Column width');
  assert.deepEqual(cols.sizes.slice(0, 2), [120, 120]);
  assert.deepEqual(real(errors), []);
});

test('the bar above the keyboard moves between cells, keeps a refused entry, finishes and cancels', async (t) => {
  const { page, errors } = await open(t);
  const press = (key) => page.evaluate((k) => document.querySelector('.phone-edit-bar [data-key="' + k + '"]').click(), key);
  const now = () => page.evaluate(() => {
    const g = SHEET_APP.grid();
    return { at: [g.sel.c, g.sel.r], editing: g.editing ? [g.editing.c, g.editing.r] : null,
      typing: document.documentElement.classList.contains('phone-typing'),
      bar: getComputedStyle(document.querySelector('.phone-edit-bar')).display,
      handles: document.querySelector('.phone-handle-end').hidden };
  });
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.phone-edit-bar button')].map((b) => b.dataset.key + ':' + b.getAttribute('aria-label'))),
    ['left:Previous cell', 'right:Next cell', 'up:Cell above', 'down:Cell below', 'fx:Insert function', 'cancel:Cancel', 'done:Done']);
  assert.equal((await now()).bar, 'none');
  const b2 = await cell(page, 1, 1);
  await page.touchscreen.tap(b2.x, b2.y);
  await page.waitForTimeout(350);
  await page.touchscreen.tap(b2.x, b2.y);
  await page.waitForTimeout(50);
  await page.keyboard.type('5');
  assert.deepEqual(await now(), { at: [1, 1], editing: [1, 1], typing: true, bar: 'flex', handles: true });
  await page.screenshot({ path: require('node:path').join(__dirname, '..', 'out', 'phone-edit-bar.png'), scale: 'css' });
  await press('right');
  assert.deepEqual((await now()).editing, [2, 1]);
  assert.equal(await page.evaluate(() => SHEET_APP.grid().cells.src(1, 1)), '5');
  // A refused entry keeps the editor; keeping it opens the cell below.
  await page.evaluate(() => {
    const g = SHEET_APP.grid();
    g.__vet = g.vet;
    g.vet = () => 'refused';
    g.__invalid = g.onInvalid;
    g.onInvalid = () => {};
    g.editor.value = 'x';
  });
  await press('down');
  assert.deepEqual((await now()).editing, [2, 1]);
  await page.evaluate(() => { const g = SHEET_APP.grid(); g.vet = g.__vet; g.onInvalid = g.__invalid; g.acceptInvalid(); });
  assert.deepEqual(await page.evaluate(() => { const g = SHEET_APP.grid(); return [g.cells.src(2, 1), g.editing && [g.editing.c, g.editing.r]]; }), ['x', [2, 2]]);
  await press('up');
  await press('left');
  assert.deepEqual((await now()).editing, [1, 1]);
  await press('left');
  await press('left');
  assert.deepEqual((await now()).editing, [0, 1]);
  await press('cancel');
  await page.waitForTimeout(50);
  let s = await now();
  assert.deepEqual([s.editing, s.typing, s.bar], [null, false, 'none']);
  await page.evaluate(() => { const g = SHEET_APP.grid(); g.select(0, 3); g.beginEdit(0, 3); g.editor.value = '9'; });
  await press('done');
  await page.waitForTimeout(50);
  s = await now();
  assert.deepEqual([s.editing, s.typing, s.at], [null, false, [0, 4]]);
  assert.equal(await page.evaluate(() => SHEET_APP.grid().cells.src(0, 3)), '9');
  assert.deepEqual(real(errors), []);
});

test('a desktop page has no handles and no phone grid', async (t) => {
  const { page, errors, close } = await openPage({ viewport: PHONE_VIEW });
  t.after(close);
  await page.waitForFunction(() => !!window.SHEET_APP && document.body.classList.contains('is-ready'));
  await page.waitForTimeout(400);
  assert.deepEqual(await page.evaluate(() => [document.querySelectorAll('.phone-handle').length, SheetPhoneGrid.grid(), SHEET_APP.grid().touchPan]),
    [0, null, undefined]);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.phone-edit-bar').length), 0);
  assert.deepEqual(real(errors), []);
});
