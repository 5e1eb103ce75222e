'use strict';
// The start page's chrome at 1360 x 860 against the committed reference. Only
// the ribbon and the formula bar are compared: the grid and the tab strip below
// them draw themselves. UPDATE_PAGE_REFERENCE=1 writes a new reference.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { openPage } = require('./harness.js');
const { decodePng, compare } = require('./png.js');

const REFERENCE = path.join(__dirname, '..', 'fixtures', 'page', 'start-page-1360x860.png');
const FULL = path.join(__dirname, '..', 'fixtures', 'page', 'start-page-1360x860-full.png');

test('the start page looks as it did', async (t) => {
  const { page, errors, close } = await openPage({ viewport: { width: 1360, height: 860 } });
  t.after(close);
  await page.waitForFunction(() => !!window.SHEET_APP);
  await page.evaluate(() => document.fonts.ready.then(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))));
  const bar = await page.evaluate(() => document.querySelector('.formulabar').getBoundingClientRect().bottom);
  const clip = { x: 0, y: 0, width: 1360, height: Math.round(bar) };
  const shot = await page.screenshot({ clip });
  if (process.env.UPDATE_PAGE_REFERENCE === '1' || !fs.existsSync(REFERENCE)) {
    fs.mkdirSync(path.dirname(REFERENCE), { recursive: true });
    fs.writeFileSync(REFERENCE, shot);
    fs.writeFileSync(FULL, await page.screenshot());
    t.diagnostic('reference written: ' + path.relative(process.cwd(), REFERENCE));
  }
  const diff = compare(decodePng(shot), decodePng(fs.readFileSync(REFERENCE)));
  assert.ok(diff.share < 0.0005 && diff.mean < 0.5,
    `the ribbon differs from the reference: ${(diff.share * 100).toFixed(2)}% of pixels, mean ${diff.mean.toFixed(2)}`);
  assert.deepEqual(errors, []);
});
