'use strict';
// The page's clipboard and sheet commands on the start page: Copy on the
// ribbon writes the system clipboard, Clear sheet is one step of Undo, and
// Go to end selects the last used cell.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage } = require('./harness.js');

test('Copy, Clear sheet, Undo and Go to end from the ribbon', async (t) => {
  const opened = await openPage();
  t.after(opened.close);
  const { page } = opened;
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: opened.origin });
  await page.waitForFunction(() => !!window.SHEET_APP);
  const press = (id) => page.evaluate((i) => document.getElementById(i).click(), id);
  const note = () => page.evaluate(() => document.body.textContent);

  await press('btn-clear');
  assert.match(await note(), /the sheet is already empty/);

  await page.evaluate(() => {
    const g = SHEET_APP.grid();
    g.writeMany([{ c: 0, r: 0, text: '7' }, { c: 2, r: 40, text: 'far' }]);
    g.select(0, 0);
  });
  await page.click('#btn-copy');
  const copied = await page.evaluate(async () => (await navigator.clipboard.readText()));
  assert.equal(copied, '7');

  await press('btn-end');
  assert.deepEqual(await page.evaluate(() => [SHEET_APP.grid().sel.c, SHEET_APP.grid().sel.r]), [2, 40]);

  await press('btn-clear');
  assert.match(await note(), /cleared 2 cells, and Ctrl\+Z puts them back/);
  assert.deepEqual(await page.evaluate(() => SHEET_APP.grid().cells.size()), 0);
  await press('btn-undo');
  assert.deepEqual(await page.evaluate(() => [SHEET_APP.grid().cells.src(0, 0), SHEET_APP.grid().cells.src(2, 40)]), ['7', 'far']);
  assert.deepEqual(opened.errors, []);
});
