'use strict';
// Objects over the grid in Chromium: where they sit in the scrolling canvas
// and on the pinned layer over frozen panes, under scroll and at zoom 1.5;
// drags, keys, the clipboard and what reaches the page as text.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openGridPage } = require('./grid-page.js');

let opened;
test.before(async () => {
  opened = await openGridPage({ width: 1280, height: 800 });
  await opened.page.addScriptTag({ url: '/objects/objects.js' });
  await opened.page.addScriptTag({ url: '/ops/autofilter.js' });
});
test.after(async () => { if (opened) await opened.close(); });

const run = (fn, arg) => opened.page.evaluate(fn, arg);

// Mounts a grid with a layer whose commits land in window.commits and come back through set.
async function mount(objects, setup) {
  await run(({ objects, setup }) => {
    const box = document.getElementById('box');
    box.style.cssText = 'position:absolute;left:0;top:0;width:952px;height:624px';
    if (window.layer) window.layer.destroy();
    const grid = gridPage.mountGrid(setup || {});
    window.commits = [];
    window.selected = [];
    window.layer = new SheetObjects.Layer(grid, {
      objects,
      commit: (before, after) => { window.commits.push({ before, after }); window.layer.set(after); },
      draw: (obj, body) => { body.textContent = obj.title || ''; body.dataset.drawn = String((+body.dataset.drawn || 0) + 1); },
    });
    window.layer.onSelect = (o) => window.selected.push(o && o.id);
    grid.onTracks = () => window.layer.layout();
  }, { objects, setup });
}

// Each object's host, screen box relative to the port, and whether it shows.
const where = () => run(() => {
  const port = gridPage.grid.port.getBoundingClientRect();
  const out = {};
  for (const n of document.querySelectorAll('.sheet-object')) {
    const r = n.getBoundingClientRect();
    out[n.dataset.object] = {
      pinned: n.parentNode.classList.contains('is-pinned'), shown: !n.hidden,
      x: Math.round(r.left - port.left), y: Math.round(r.top - port.top), w: Math.round(r.width), h: Math.round(r.height),
    };
  }
  return out;
});
const scroll = (x, y) => run(([x, y]) => { const g = gridPage.grid; g.port.scrollLeft = x; g.port.scrollTop = y; g.port.dispatchEvent(new Event('scroll')); }, [x, y]);

const pic = (id, from, to, extra) => Object.assign({ id, kind: 'picture', anchor: { from, to } }, extra || {});

test('objects sit at their anchors, pinned over frozen panes, and follow the scroll', async () => {
  await mount([
    pic('a', [1, 1, 10, 4], [3, 5, 0, 0]), // scrolls: from B2
    pic('top', [4, 0, 0, 6], [6, 2, 0, 0]), // from a frozen row
    pic('left', [0, 8, 0, 0], [1, 10, 52, 0]), // from a frozen column
    pic('flat', [5, 5, 0, 0], [5, 9, 0, 0]), // zero width
  ]);
  let w = await where();
  assert.deepEqual(w.a, { pinned: false, shown: true, x: 114, y: 28, w: 198, h: 92 });
  assert.equal(w.flat.shown, false, 'an object of zero width is hidden');
  assert.ok(await run(() => !!document.querySelector('[data-object="flat"]')), 'and not removed');
  await run(() => gridPage.grid.setFrozen(1, 1));
  w = await where();
  assert.deepEqual([w.a.pinned, w.top.pinned, w.left.pinned], [false, true, true]);
  assert.deepEqual([w.top.x, w.top.y, w.left.x, w.left.y], [416, 6, 0, 192]);
  await scroll(300, 240);
  w = await where();
  assert.deepEqual([w.a.x, w.a.y], [114 - 300, 28 - 240], 'a scrolling object moves with the cells');
  assert.deepEqual([w.top.x, w.top.y], [416 - 300, 6], 'a frozen row keeps its object still vertically');
  assert.deepEqual([w.left.x, w.left.y], [0, 192 - 240], 'a frozen column keeps its object still horizontally');
  // The pinned layer lies over the frozen layers; the scrolling one under them.
  await scroll(0, 24);
  const z = await run(() => {
    const port = gridPage.grid.port.getBoundingClientRect();
    const at = (x, y) => { const n = document.elementFromPoint(port.left + x, port.top + y).closest('.sheet-object'); return n && n.dataset.object; };
    return { pinnedOnTop: at(420, 10), under: at(200, 10), below: at(200, 50) };
  });
  assert.deepEqual(z, { pinnedOnTop: 'top', under: null, below: 'a' });
});

test('far down a very tall sheet at zoom 1.5, objects stay on their cells', async () => {
  await mount([pic('far', [2, 900000, 0, 0], [4, 900004, 0, 0])], { cells: [[0, 900020, 'end']] });
  const got = await run(() => {
    const g = gridPage.grid;
    g.setZoom(1.5);
    g.scrollToPx(0, g.rowSizes.start(899990));
    g.port.dispatchEvent(new Event('scroll'));
    g.paint();
    g.port.dispatchEvent(new Event('scroll'));
    const node = document.querySelector('[data-object="far"]');
    const cell = Array.from(document.querySelectorAll('.sheet-canvas .sheet-cell')).find((n) => n._c === 2 && n._r === 900000);
    const a = node.getBoundingClientRect(), b = cell.getBoundingClientRect();
    return { base: g.baseY > 0, dx: Math.round(a.left - b.left), dy: Math.round(a.top - b.top), drawn: node.querySelector('.sheet-object-body').dataset.drawn };
  });
  assert.deepEqual(got, { base: true, dx: 0, dy: 0, drawn: '1' });
  await run(() => gridPage.grid.setZoom(1));
});

test('drags move and resize in sheet pixels at zoom 1.5, each one step', async () => {
  await mount([pic('a', [1, 1, 0, 0], [3, 5, 0, 0], { title: '<img src=x onerror=alert(1)>' })]);
  await run(() => gridPage.grid.setZoom(1.5));
  const page = opened.page;
  const boxOf = (sel) => run((sel) => { const r = document.querySelector(sel).getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; }, sel);
  let b = await boxOf('[data-object="a"]');
  await page.mouse.move(b.x + 20, b.y + 20);
  await page.mouse.down();
  await page.mouse.move(b.x + 20 + 1, b.y + 20 + 1); // under 2 sheet px: no drag
  await page.mouse.move(b.x + 20 + 30, b.y + 20 + 15, { steps: 3 });
  await page.mouse.up();
  let st = await run(() => ({ commits: window.commits.length, anchor: layer.find('a').anchor, sel: layer.selected(), focus: document.activeElement.dataset.object }));
  assert.deepEqual(st, { commits: 1, anchor: { from: [1, 1, 20, 10], to: [3, 5, 20, 10] }, sel: 'a', focus: 'a' });
  // Shift on the south-east handle keeps the proportions (208 by 96).
  b = await boxOf('[data-object="a"] .sheet-object-handle.is-se');
  await page.keyboard.down('Shift');
  await page.mouse.move(b.x + 4, b.y + 4);
  await page.mouse.down();
  await page.mouse.move(b.x + 4 + 156, b.y + 4, { steps: 3 });
  await page.mouse.up();
  await page.keyboard.up('Shift');
  const r = await run(() => SheetObjects.rectOf(layer.find('a').anchor, SheetObjects.geometryOf(gridPage.grid.colSizes, gridPage.grid.rowSizes)));
  assert.deepEqual([r.w, r.h, await run(() => window.commits.length)], [312, 144, 2]);
  // A press on a cell gives the selection back to the cells.
  await page.mouse.click(5, 400);
  st = await run(() => ({ sel: layer.selected(), last: window.selected[window.selected.length - 1], focus: document.activeElement === gridPage.grid.host }));
  assert.deepEqual(st, { sel: null, last: null, focus: true });
  const label = await run(() => { const n = document.querySelector('[data-object="a"]'); return [n.getAttribute('aria-label'), n.querySelectorAll('img').length, n.textContent]; });
  assert.deepEqual(label, ['<img src=x onerror=alert(1)>', 0, '<img src=x onerror=alert(1)>'], 'a title is text');
  await run(() => gridPage.grid.setZoom(1));
});

test('keys while an object is selected: arrows, Ctrl+arrows, Tab, Escape and Delete', async () => {
  await mount([pic('a', [1, 1, 10, 0], [2, 2, 0, 0]), pic('b', [4, 4, 0, 0], [5, 5, 0, 0]), pic('c', [6, 6, 0, 0], [7, 7, 0, 0])]);
  const page = opened.page;
  await run(() => layer.select('a'));
  const anchorOf = (id) => run((id) => layer.find(id).anchor.from, id);
  await page.keyboard.press('ArrowRight');
  assert.deepEqual(await anchorOf('a'), [1, 1, 11, 0]);
  await page.keyboard.press('Control+ArrowRight');
  assert.deepEqual(await anchorOf('a'), [2, 1, 0, 0], 'to the next column edge');
  await page.keyboard.press('Control+ArrowLeft');
  assert.deepEqual(await anchorOf('a'), [1, 1, 0, 0]);
  await page.keyboard.press('ArrowUp');
  assert.deepEqual(await anchorOf('a'), [1, 0, 0, 23]);
  const sel = () => run(() => [layer.selected(), document.activeElement.dataset.object || null, gridPage.grid.sel.c, gridPage.grid.sel.r]);
  await page.keyboard.press('Tab');
  assert.deepEqual(await sel(), ['b', 'b', 0, 0]);
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  assert.deepEqual(await sel(), ['c', 'c', 0, 0], 'Shift+Tab wraps to the last');
  await page.keyboard.press('Tab');
  assert.deepEqual(await sel(), ['a', 'a', 0, 0], 'Tab wraps to the first');
  await page.keyboard.press('x');
  assert.equal(await run(() => gridPage.grid.editing), null, 'typing does not edit the cell under it');
  await page.keyboard.press('Escape');
  assert.deepEqual(await sel(), [null, null, 0, 0]);
  assert.equal(await run(() => document.activeElement === gridPage.grid.host), true);
  await run(() => layer.select('b'));
  const before = await run(() => window.commits.length);
  await page.keyboard.press('Delete');
  assert.deepEqual(await run(() => [layer.list.map((o) => o.id), layer.selected(), window.commits.length]), [['a', 'c'], null, before + 1]);
});

test('copy, cut and paste under the object type; bad pastes are ignored', async () => {
  await mount([pic('o1', [1, 1, 0, 0], [3, 4, 0, 0], { title: 'Logo' })]);
  const clip = (type, data) => run(([type, data]) => {
    const dt = new DataTransfer();
    for (const [k, v] of Object.entries(data || {})) dt.setData(k, v);
    const e = new ClipboardEvent(type, { clipboardData: dt, bubbles: true, cancelable: true });
    document.activeElement.dispatchEvent(e);
    return { prevented: e.defaultPrevented, data: Object.fromEntries(dt.types.map((t) => [t, dt.getData(t)])) };
  }, [type, data]);
  await run(() => layer.select('o1'));
  const copied = await clip('copy');
  assert.equal(copied.prevented, true);
  assert.equal(copied.data['text/plain'], 'Logo');
  const obj = JSON.parse(copied.data[SheetObjectsType()]);
  assert.equal(obj.id, 'o1');
  // Pasting with the object selected: 16 px right of and below it, same size.
  assert.equal((await clip('paste', { [SheetObjectsType()]: JSON.stringify(obj) })).prevented, true);
  const geo = () => run(() => layer.list.map((o) => [o.id, SheetObjects.rectOf(o.anchor, SheetObjects.geometryOf(gridPage.grid.colSizes, gridPage.grid.rowSizes))]));
  assert.deepEqual(await geo(), [['o1', { x: 104, y: 24, w: 208, h: 72 }], ['o2', { x: 120, y: 40, w: 208, h: 72 }]]);
  assert.equal(await run(() => layer.selected()), 'o2');
  // Nothing selected: at the selected cell's corner.
  await run(() => { layer.select(null); gridPage.grid.select(4, 10); });
  await clip('paste', { [SheetObjectsType()]: JSON.stringify(obj) });
  assert.deepEqual((await geo())[2], ['o3', { x: 416, y: 240, w: 208, h: 72 }]);
  const n = await run(() => layer.list.length);
  for (const bad of ['[1,2]', '{"anchor":{"from":[0,0,0],"to":[1,1,0,0]}}', '{"anchor":{"from":[0,0,0,0],"to":[1,1,"a",0]}}', 'nonsense']) {
    await run(() => layer.select(null));
    await clip('paste', { [SheetObjectsType()]: bad });
    assert.equal(await run(() => layer.list.length), n, 'a bad paste adds no object: ' + bad);
  }
  await run(() => layer.select('o1'));
  await clip('cut');
  assert.deepEqual(await run(() => layer.list.map((o) => o.id)), ['o2', 'o3']);
});

function SheetObjectsType() { return 'application/x-qirosheet-object'; }

test('far objects are drawn again only when a scroll brings them near', async () => {
  await mount([pic('near', [1, 1, 0, 0], [2, 2, 0, 0]), pic('far', [1, 400, 0, 0], [2, 402, 0, 0])]);
  const drawn = () => run(() => Object.fromEntries(Array.from(document.querySelectorAll('.sheet-object'), (n) => [n.dataset.object, +n.firstChild.dataset.drawn])));
  assert.deepEqual(await drawn(), { near: 1, far: 1 }, 'every object is drawn when first laid out');
  await run(() => layer.set(layer.list.map((o) => Object.assign({}, o, { title: 'new' }))));
  assert.deepEqual(await drawn(), { near: 2, far: 1 }, 'the far one waits');
  await run(() => layer.redraw(['near', 'far']));
  assert.deepEqual(await drawn(), { near: 3, far: 1 });
  await scroll(0, 24 * 390);
  assert.deepEqual(await drawn(), { near: 3, far: 2 }, 'drawn once it comes near');
  await run(() => layer.layout());
  assert.deepEqual(await drawn(), { near: 3, far: 2 }, 'an unchanged object is not drawn again');
  assert.deepEqual(opened.errors, []);
});

test('objects laid over rows hidden as a list, from an empty layer, follow the rows as they hide and show', async () => {
  await mount([], { cells: [[0, 300, 'end']] }); // the tracks reach past the hidden rows
  await run(() => { window.hideRows = (list) => gridPage.grid.setHiddenRows(new SheetAutofilter.RowSet(Int32Array.from(list))); });
  const odd = Array.from({ length: 50 }, (_, i) => 2 * i + 1); // rows 1, 3, .. 99
  const steps = [
    // [what is done, the objects' boxes after it]
    ['odd rows hidden with no object', () => run((odd) => window.hideRows(odd), odd), {}],
    ['objects put over them', () => run(() => window.layer.set([
      { id: 'below', kind: 'picture', anchor: { from: [1, 100, 0, 0], to: [2, 102, 0, 0] } },
      { id: 'on', kind: 'picture', anchor: { from: [1, 3, 0, 0], to: [2, 3, 0, 20] } },
      { id: 'over', kind: 'picture', anchor: { from: [1, 2, 0, 0], to: [2, 5, 0, 0] } },
    ])), {
      below: { pinned: false, shown: true, x: 104, y: 50 * 24, w: 104, h: 48 },
      on: { pinned: false, shown: false, x: 0, y: 0, w: 0, h: 0 },
      over: { pinned: false, shown: true, x: 104, y: 24, w: 104, h: 48 },
    }],
    ['every row shown again', () => run(() => gridPage.grid.setHiddenRows(new Set())), {
      below: { pinned: false, shown: true, x: 104, y: 100 * 24, w: 104, h: 48 },
      on: { pinned: false, shown: true, x: 104, y: 3 * 24, w: 104, h: 20 },
      over: { pinned: false, shown: true, x: 104, y: 2 * 24, w: 104, h: 72 },
    }],
    ['hidden again under a frozen row', () => run((odd) => { gridPage.grid.setFrozen(1, 0); window.hideRows(odd); }, odd), {
      below: { pinned: false, shown: true, x: 104, y: 50 * 24, w: 104, h: 48 },
      on: { pinned: false, shown: false, x: 0, y: 0, w: 0, h: 0 },
      over: { pinned: false, shown: true, x: 104, y: 24, w: 104, h: 48 },
    }],
    ['every object taken away', () => run(() => window.layer.set([])), {}],
  ];
  for (const [label, act, boxes] of steps) {
    await act();
    const w = await where();
    // a hidden node keeps whatever box it had: only whether it shows counts
    for (const id of Object.keys(w)) if (!w[id].shown) w[id] = { pinned: w[id].pinned, shown: false, x: 0, y: 0, w: 0, h: 0 };
    assert.deepEqual(w, boxes, label + " " + JSON.stringify(w));
  }
  await run(() => gridPage.grid.setFrozen(0, 0));
});
