'use strict';
// Frozen panes under scrolling and zoom in Chromium: the five layers, what
// moves when the port scrolls, edits showing in a layer at once, presses on
// a layer's cells, and the zoom factor and the cell under a pointer.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openGridPage } = require('./grid-page.js');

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
  await mount({ cells: [[1, 0, 'a'], [1, 1, 'b'], [1, 2, 'c']] });
  const r = await run(() => {
    const g = gridPage.grid;
    g.setFrozen(2, 0);
    g.setHiddenRows([0]);
    return { cells: Array.from(g.fz.top.querySelectorAll('.sheet-cell'), (n) => n.textContent).filter(Boolean), height: g.fz.top.style.height };
  });
  assert.deepEqual(r, { cells: ['b'], height: '24px' });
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
