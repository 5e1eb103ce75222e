'use strict';
// The sheet tab strip over a real workbook: choosing, adding, deleting
// asked in the tab, renaming in place, dragging to reorder, hidden and
// protected sheets, and names set as text.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openGridPage } = require('./grid-page.js');

let opened;
test.before(async () => {
  opened = await openGridPage({ width: 1280, height: 800 });
  await opened.page.addScriptTag({ url: '/model/workbook.js' });
  await opened.page.addScriptTag({ url: '/grid/tabs.js' });
});
test.after(async () => { if (opened) await opened.close(); });

const run = (fn, arg) => opened.page.evaluate(fn, arg);

async function strip(names) {
  await run((names) => {
    if (window.tabStrip) window.tabStrip.destroy();
    const old = document.getElementById('strip');
    if (old) old.remove();
    const host = document.createElement('div');
    host.id = 'strip';
    host.style.cssText = 'position:absolute;left:0;top:700px;display:flex';
    document.body.appendChild(host);
    const book = new SheetWorkbook.Workbook();
    for (const n of names) book.add(n);
    window.book = book;
    window.reasons = [];
    window.tabStrip = new SheetTabs.Tabs(host, book, (reason) => reasons.push(reason));
  }, names);
}

const view = () => run(() => ({
  tabs: Array.from(document.querySelectorAll('#strip .sheet-tab'), (t) => [t.querySelector('.sheet-tab-name') ? t.querySelector('.sheet-tab-name').textContent : t.textContent, t.className.replace('sheet-tab', '').trim()]),
  closes: Array.from(document.querySelectorAll('#strip .sheet-tab-close'), (x) => x.textContent),
  order: book.sheets.map((s) => s.name),
  active: book.active().name,
  reasons: reasons.slice(),
}));

test('pressing chooses, + adds after the others, one tab has no close mark', async () => {
  await strip(['One']);
  let v = await view();
  assert.deepEqual(v.closes, []);
  await opened.page.click('#strip .sheet-tab-add');
  v = await view();
  assert.deepEqual(v.order, ['One', 'Sheet2']);
  assert.equal(v.active, 'Sheet2');
  assert.deepEqual(v.closes, ['\u00d7', '\u00d7']);
  await opened.page.click('#strip .sheet-tab >> nth=0');
  v = await view();
  assert.equal(v.active, 'One');
  assert.deepEqual(v.reasons, ['add', 'activate']);
  assert.equal(await run(() => document.querySelector('.sheet-tab-add').title), 'New sheet');
});

test('deleting is asked in the tab; a second click answers yes, Escape no', async () => {
  await strip(['A', 'B']);
  await run(() => { book.get(1).cells.set(0, 0, 'x'); });
  await opened.page.click('#strip .sheet-tab >> nth=0 >> .sheet-tab-close');
  let v = await view();
  assert.deepEqual(v.tabs[0], ['Delete A?', 'is-active is-confirming']);
  assert.deepEqual(v.closes, ['\u2713', '\u00d7']);
  assert.equal(await run(() => document.querySelector('.sheet-tab').title), 'Delete A: it has cells in it');
  await opened.page.keyboard.press('Escape');
  v = await view();
  assert.deepEqual(v.tabs[0], ['A', 'is-active']);
  await opened.page.click('#strip .sheet-tab >> nth=0 >> .sheet-tab-close');
  await opened.page.click('#strip .sheet-tab >> nth=0 >> .sheet-tab-close');
  v = await view();
  assert.deepEqual(v.order, ['B']);
  assert.deepEqual(v.reasons, ['remove']);
});

test('the reasons a delete costs, in order', async () => {
  await strip(['S']);
  const r = await run(() => {
    const e = book.get(1);
    const say = (costs) => { tabStrip.costs = costs; return tabStrip.why(e); };
    return [say(null), say({ hasContent: false, readers: 0 }), say({ hasContent: true, readers: 1 }), say({ hasContent: false, readers: 3 })];
  });
  assert.deepEqual(r, ['Delete S', 'Delete S', 'Delete S: it has cells in it, 1 formula refers to it', 'Delete S: 3 formulas refer to it']);
});

test('renaming in place: Enter commits, Escape abandons, a refused name stays old', async () => {
  await strip(['A', 'B']);
  const { page } = opened;
  await page.dblclick('#strip .sheet-tab >> nth=1');
  await page.keyboard.type('Costs');
  await page.keyboard.press('Enter');
  let v = await view();
  assert.deepEqual(v.order, ['A', 'Costs']);
  await page.dblclick('#strip .sheet-tab >> nth=0');
  await page.keyboard.type('Nope');
  await page.keyboard.press('Escape');
  v = await view();
  assert.deepEqual(v.order, ['A', 'Costs']);
  await run(() => { window.refusals = []; tabStrip.refuseName = (n) => (n.length > 3 ? 'Too long' : null); tabStrip.onRefused = (w) => refusals.push(w); });
  await page.dblclick('#strip .sheet-tab >> nth=0');
  await page.keyboard.type('Longer');
  await page.keyboard.press('Enter');
  v = await view();
  assert.deepEqual(v.order, ['A', 'Costs']);
  assert.deepEqual(await run(() => refusals), ['Too long']);
  assert.deepEqual(v.reasons.filter((x) => x === 'rename'), ['rename']);
});

test('dragging a tab past the middle of another reorders; a small move does not', async () => {
  await strip(['A', 'B', 'C']);
  const { page } = opened;
  const box = async (i) => page.locator('#strip .sheet-tab').nth(i).boundingBox();
  const a = await box(0), c = await box(2);
  await page.mouse.move(a.x + 5, a.y + 5);
  await page.mouse.down();
  await page.mouse.move(a.x + 7, a.y + 5);
  assert.deepEqual((await view()).order, ['A', 'B', 'C']);
  await page.mouse.move(c.x + c.width - 2, c.y + 5, { steps: 5 });
  await page.mouse.up();
  const v = await view();
  assert.deepEqual(v.order, ['B', 'C', 'A']);
  assert.ok(v.reasons.includes('reorder'));
});

test('hidden sheets are left out, protected ones marked, names are text', async () => {
  await strip(['<b>x</b>', 'Hidden', 'Locked']);
  await run(() => { book.get(2).keep = { hidden: true }; book.get(3).keep = { protect: {} }; tabStrip.render(); });
  const v = await view();
  assert.deepEqual(v.tabs.map((t) => t[0]), ['<b>x</b>', 'Locked']);
  assert.equal(v.tabs[1][1], 'is-protected');
  assert.equal(await run(() => document.querySelectorAll('#strip b').length), 0);
  assert.equal(await run(() => document.querySelectorAll('#strip .sheet-tab')[1].title), 'Locked (protected; right-click for Unprotect)');
  assert.equal(await run(() => tabStrip.tabAt(99999)), 2, 'the workbook position, not the place in the strip');
});
