'use strict';
// The grid's decorations in Chromium: filter buttons over the visible
// columns, the list arrow and its list with placement and keys, the input
// message, and texts that stay text.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openGridPage } = require('./grid-page.js');

let opened;
test.before(async () => {
  opened = await openGridPage({ width: 1280, height: 800 });
  await opened.page.addScriptTag({ url: '/objects/adorn.js' });
});
test.after(async () => { if (opened) await opened.close(); });

const run = (fn, arg) => opened.page.evaluate(fn, arg);
const HOSTILE = '<img src=x onerror=alert(1)>';

// Mounts a grid with decorations whose callbacks read window.deco and write window.events.
async function mount(deco, size) {
  await run(({ deco, size }) => {
    const box = document.getElementById('box');
    box.style.cssText = 'position:absolute;left:0;top:0;width:' + size.w + 'px;height:' + size.h + 'px';
    const grid = gridPage.mountGrid({ cells: deco.cells || [] });
    window.deco = deco;
    window.events = [];
    const key = (c, r) => c + ',' + r;
    window.adorn = SheetAdorn.attach(grid, {
      listAt: (c, r) => (deco.lists || {})[key(c, r)] || null,
      messageAt: (c, r) => (deco.messages || {})[key(c, r)] || null,
      filter: () => deco.filter || null,
      describe: (c) => (deco.words || {})[c] || '',
      choose: (text) => window.events.push(['choose', text]),
      openFilter: (c) => window.events.push(['filter', c]),
    });
    grid.onPlace = () => window.adorn.refresh();
    grid.placeSelection();
  }, { deco, size: size || { w: 952, h: 624 } });
}

const buttons = () => run(() => Array.from(document.querySelectorAll('.sheet-filter-btn')).filter((b) => !b.hidden).map((b) => b._col));

test('filter buttons exist only for visible columns of the filter, at most 150', async () => {
  await mount({ filter: { range: [0, 0, 25, 50] }, words: { 3: HOSTILE }, cells: [[60, 0, 'x']] });
  // Eight columns of 104 px showing: C to J once scrolled past two.
  await run(() => {
    const g = gridPage.grid;
    const box = document.getElementById('box');
    box.style.width = (952 + 8 * 104 - g.port.clientWidth) + 'px';
    g.reflow();
    g.port.scrollLeft = 208;
    g.paint();
  });
  assert.deepEqual(await buttons(), [2, 3, 4, 5, 6, 7, 8, 9]);
  const d = await run(() => {
    const b = Array.from(document.querySelectorAll('.sheet-filter-btn')).find((b) => b._col === 3 && !b.hidden);
    const plain = Array.from(document.querySelectorAll('.sheet-filter-btn')).find((b) => b._col === 4);
    return [b.textContent, b.classList.contains('on'), b.title, b.getAttribute('aria-label'), b.children.length, plain.textContent, plain.title];
  });
  assert.deepEqual(d, ['\u25BC', true, 'Filter: ' + HOSTILE, 'Filter: ' + HOSTILE, 0, '\u25BE', 'Filter options']);
  await run(() => { gridPage.grid.port.scrollLeft = 208 + 104 * 20; gridPage.grid.paint(); });
  assert.deepEqual(await buttons(), [22, 23, 24, 25], 'scrolling right re-places them');
  // A press does not reach the grid; a click opens that column's filter.
  await run(() => gridPage.grid.select(23, 5));
  const b = await run(() => { const r = Array.from(document.querySelectorAll('.sheet-filter-btn')).find((b) => b._col === 24).getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2, r.width, r.height]; });
  assert.deepEqual(b.slice(2), [18, 20]);
  await opened.page.mouse.click(b[0], b[1]);
  assert.deepEqual(await run(() => [window.events, gridPage.grid.sel.c, gridPage.grid.sel.r]), [[['filter', 24]], 23, 5]);

  await mount({ filter: { range: [0, 0, 399, 10] }, cells: [[399, 0, 'x']] }, { w: 952, h: 624 });
  await run(() => { const g = gridPage.grid; g.setZoom(0.5); g.colSizes.def = 8; for (let c = 0; c < 400; c++) g.colSizes.set(c, 8); g.applyGeometry(); });
  const many = await buttons();
  assert.deepEqual([many.length, many[0], many[149]], [150, 0, 149]);
  await run(() => gridPage.grid.setZoom(1));
  await mount({}, { w: 952, h: 624 });
  assert.deepEqual(await buttons(), [], 'without a filter every button is hidden');
});

test('the list arrow, the list near the bottom, its keys and type-ahead', async () => {
  const items = ['Apple', 'avocado', 'Banana', 'apricot', HOSTILE, 'Cherry'];
  await mount({ lists: { '1,28': items, '1,2': [] }, cells: [[1, 28, ' banana ']] }, { w: 952, h: 800 });
  const page = opened.page;
  await run(() => gridPage.grid.select(1, 28));
  const arrow = () => run(() => { const a = document.querySelector('.sheet-listbtn'); const r = a.getBoundingClientRect(); return { shown: !a.hidden, w: r.width, h: r.height, x: r.right, y: r.top }; });
  let a = await arrow();
  const cell = await run(() => { const n = Array.from(document.querySelectorAll('.sheet-canvas .sheet-cell')).find((n) => n._c === 1 && n._r === 28); const r = n.getBoundingClientRect(); return { right: r.right, top: r.top, bottom: r.bottom }; });
  assert.deepEqual([a.shown, a.w, a.h, a.x, a.y], [true, 18, 20, cell.right - 2, cell.top + 2]);
  await run(() => gridPage.grid.beginEdit(1, 28));
  await run(() => window.adorn.refresh());
  assert.equal((await arrow()).shown, false, 'no arrow while the cell is edited');
  await run(() => { gridPage.grid.cancelEdit(); window.adorn.refresh(); });
  // Alt+Down opens the list; near the bottom it opens above the cell.
  await run(() => gridPage.grid.host.focus());
  await page.keyboard.press('Alt+ArrowDown');
  let list = await run(() => {
    const el = document.querySelector('.sheet-listpop');
    const r = el.getBoundingClientRect();
    const items = Array.from(el.children);
    return {
      open: !!el, focused: document.activeElement === el,
      current: items.filter((n) => n.classList.contains('current')).map((n) => n.textContent),
      active: items.findIndex((n) => n.classList.contains('active')),
      texts: items.map((n) => n.textContent), markup: el.querySelectorAll('img').length, top: r.top,
    };
  });
  assert.equal(list.open, true);
  assert.ok(list.top < cell.top, 'opens above the cell near the bottom');
  assert.deepEqual([list.focused, list.current, list.active, list.markup], [true, ['Banana'], 2, 0]);
  assert.deepEqual(list.texts, items);
  const active = () => run(() => Array.from(document.querySelectorAll('.sheet-listitem')).findIndex((n) => n.classList.contains('active')));
  const cases = [['a', 3], ['a', 0], ['a', 1], ['End', 5], ['ArrowDown', 0], ['ArrowUp', 5], ['Home', 0], ['ArrowUp', 5], ['c', 5], ['z', 5]];
  for (const [key, want] of cases) {
    await page.keyboard.press(key);
    assert.equal(await active(), want, key);
  }
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  assert.deepEqual(await run(() => [window.events, !!document.querySelector('.sheet-listpop'), document.activeElement === gridPage.grid.host]), [[['choose', 'Apple']], false, true]);
  // A click on the arrow opens it, an item click chooses, Escape and an outside press close.
  a = await arrow();
  await page.mouse.click(a.x - 9, a.y + 10);
  assert.equal(await run(() => !!document.querySelector('.sheet-listpop')), true);
  await page.keyboard.press('Escape');
  assert.equal(await run(() => !!document.querySelector('.sheet-listpop')), false);
  await run(() => window.adorn.openList());
  const item = await run(() => { const r = document.querySelectorAll('.sheet-listitem')[2].getBoundingClientRect(); return [r.left + 5, r.top + 5]; });
  await page.mouse.click(item[0], item[1]);
  assert.deepEqual(await run(() => window.events[1]), ['choose', 'Banana']);
  await run(() => window.adorn.openList());
  await page.mouse.click(600, 100);
  assert.equal(await run(() => !!document.querySelector('.sheet-listpop')), false, 'an outside press closes it');
  await run(() => { window.adorn.openList(); window.dispatchEvent(new Event('resize')); });
  assert.equal(await run(() => !!document.querySelector('.sheet-listpop')), false, 'a resize closes it');
  // Near the top it opens below; an empty list says so.
  await run(() => gridPage.grid.select(1, 2));
  await run(() => window.adorn.openList());
  list = await run(() => { const el = document.querySelector('.sheet-listpop'); return { top: el.getBoundingClientRect().top, text: el.textContent, empty: !!el.querySelector('.sheet-listitem.empty') }; });
  const below = await run(() => { const n = Array.from(document.querySelectorAll('.sheet-canvas .sheet-cell')).find((n) => n._c === 1 && n._r === 2); return n.getBoundingClientRect().bottom; });
  assert.deepEqual(list, { top: below + 2, text: 'The list is empty', empty: true });
  await run(() => window.adorn.closeList());
  assert.equal(await run(() => window.adorn.openList === undefined || (gridPage.grid.select(5, 5), window.adorn.openList())), false, 'a cell without a list');
});

test('Alt+Down on a filter header opens its filter; the input message shows its parts as text', async () => {
  await mount({ filter: { range: [2, 3, 6, 20] }, messages: { '1,1': { title: HOSTILE, message: 'Whole numbers only' }, '2,1': { title: 'Only a title', message: '' } } });
  const page = opened.page;
  await run(() => { gridPage.grid.select(4, 3); gridPage.grid.host.focus(); });
  await page.keyboard.press('Alt+ArrowDown');
  await run(() => gridPage.grid.select(4, 4));
  await page.keyboard.press('Alt+ArrowDown');
  assert.deepEqual(await run(() => window.events), [['filter', 4]], 'only on the header row');
  const tip = () => run(() => {
    const t = document.querySelector('.sheet-tip');
    return { shown: !t.hidden, title: (t.querySelector('.sheet-tip-title') || {}).textContent || null, text: (t.querySelector('.sheet-tip-text') || {}).textContent || null, markup: t.querySelectorAll('img').length, bold: t.querySelector('.sheet-tip-title') ? getComputedStyle(t.querySelector('.sheet-tip-title')).fontWeight : null };
  });
  await run(() => gridPage.grid.select(1, 1));
  assert.deepEqual(await tip(), { shown: true, title: HOSTILE, text: 'Whole numbers only', markup: 0, bold: '700' });
  const place = await run(() => {
    const t = document.querySelector('.sheet-tip').getBoundingClientRect();
    const n = Array.from(document.querySelectorAll('.sheet-canvas .sheet-cell')).find((n) => n._c === 1 && n._r === 1).getBoundingClientRect();
    return [Math.round(t.left - n.left), Math.round(t.top - n.bottom)];
  });
  assert.deepEqual(place, [0, 6]);
  await run(() => gridPage.grid.select(2, 1));
  assert.deepEqual(await tip(), { shown: true, title: 'Only a title', text: null, markup: 0, bold: '700' });
  await run(() => gridPage.grid.select(3, 1));
  assert.equal((await tip()).shown, false);
  assert.deepEqual(opened.errors, []);
});
