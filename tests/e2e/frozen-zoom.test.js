'use strict';
// Frozen panes at zoom 2 in the real program's web view, driven by real
// pointer input. WebKit answers element boxes inside the zoomed grid in the
// grid's own px, not in the screen px of a pointer, so this is where the two
// meet as the program really runs: the cell under a click, a header edge,
// a fitted width, and the frozen layers' presses.
const test = require('node:test');
const assert = require('node:assert/strict');
const { start } = require('./harness.js');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test('at zoom 2 clicks, header edges and fitting land where they are drawn, frozen layers included', async (t) => {
  const app = await start({});
  t.after(() => app.stop());
  for (let i = 0; !(await app.evalInPage('return !!(window.SHEET_APP && SHEET_APP.grid())')); i++) {
    if (i > 100) throw new Error('no grid');
    await sleep(200);
  }
  const pointer = async (list) => {
    await app.command('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: list }] });
    await app.command('DELETE', '/actions');
  };
  const to = (x, y) => ({ type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport', duration: 40 });
  const down = { type: 'pointerDown', button: 0 }, up = { type: 'pointerUp', button: 0 };
  // The screen box of the first element matching `sel` whose text is `text`.
  const box = (sel, text) => app.evalInPage(`const g = SHEET_APP.grid();
    const n = Array.from(document.querySelectorAll(arguments[0])).find((n) => n.textContent === arguments[1]);
    const r = g.screenRect(n); return { x: r.left, y: r.top, w: r.width, h: r.height };`, [sel, text]);
  const state = () => app.evalInPage(`const g = SHEET_APP.grid();
    return { whole: g.whole, sel: [g.sel.c, g.sel.r], mark: g.mark && [g.mark.c, g.mark.r], downs: window.__downs.splice(0) };`);

  const measured = await app.evalInPage(`const g = SHEET_APP.grid();
    for (let c = 0; c < 12; c++) for (let r = 0; r < 80; r++) g.cells.set(c, r, c === 1 && r === 4 ? 'a much longer text than the column' : 'c' + c + 'r' + r);
    g.repaintAll();
    const plain = g.measure('MMMMMMMMMM');
    g.setZoom(2);
    g.setFrozen(3, 2);
    g.select(6, 40);
    g.port.scrollLeft = 300; g.port.scrollTop = 600; g.paint();
    window.__downs = [];
    document.addEventListener('pointerdown', (e) => window.__downs.push(g.cellAt(e.clientX, e.clientY)), true);
    return [plain, g.measure('MMMMMMMMMM')];`);
  assert.ok(Math.abs(measured[0] - measured[1]) < 2, 'a text measures the same in sheet px at zoom 2: ' + measured);

  // A click on a scrolled cell and on a copy in the left layer.
  for (const [sel, text, cell] of [['.sheet-canvas .sheet-cell', 'c6r30', [6, 30]], ['.sheet-frozen.is-left .sheet-cell', 'c1r31', [1, 31]]]) {
    const b = await box(sel, text);
    await pointer([to(b.x + b.w / 2, b.y + b.h / 2), down, up]);
    assert.deepEqual(await state(), { whole: null, sel: cell, mark: null, downs: [{ c: cell[0], r: cell[1] }] }, text);
  }

  // A press on a frozen row number, then a drag of its bottom edge.
  let b = await box('.sheet-frozen.is-rowhead .sheet-rowcell', '2');
  await pointer([to(b.x + b.w / 2, b.y + b.h / 2), down, up]);
  assert.deepEqual((await state()).whole, 'row');
  assert.deepEqual(await app.evalInPage('const g = SHEET_APP.grid(); return [g.sel.r, g.mark.r]'), [1, 1]);
  await pointer([to(b.x + b.w / 2, b.y + b.h - 1), down, to(b.x + b.w / 2, b.y + b.h - 1 + 40), up]);
  assert.deepEqual(await app.evalInPage('const g = SHEET_APP.grid(); return [g.rowSizes.sizeOf(1), g.fz.top.style.height]'), [44, '92px']);

  // A double click on the right edge of a frozen column's letter fits it.
  b = await box('.sheet-frozen.is-colhead .sheet-colcell', 'B');
  await pointer([to(b.x + b.w - 1, b.y + b.h / 2), down, up, down, up]);
  const width = await app.evalInPage('return SHEET_APP.grid().colSizes.sizeOf(1)');
  assert.ok(width > 150 && width < 400, 'B fitted to ' + width);
});
