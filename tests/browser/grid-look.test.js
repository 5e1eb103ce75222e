'use strict';
// A small styled sheet drawn by the grid against the committed reference.
// UPDATE_GRID_REFERENCE=1 writes a new reference.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { openGridPage, decodePng, pixelDiff } = require('./grid-page.js');

const REFERENCE = path.join(__dirname, '..', 'fixtures', 'grid', 'styled-sheet-640x360.png');
const TOLERANCE = 0.005; // share of pixels allowed to differ (font hinting, antialiasing)

const SHEET = {
  cells: [
    [0, 0, 'Region'], [1, 0, 'Units'], [2, 0, 'Price'], [3, 0, 'OK'],
    [0, 1, 'North'], [1, 1, '1200'], [2, 1, '3.5'], [3, 1, 'TRUE'],
    [0, 2, 'South'], [1, 2, '-40'], [2, 2, '=1/0'], [3, 2, 'FALSE'],
    [0, 3, 'A merged note across three columns'], [0, 5, 'Turned'], [1, 5, 'Wrapped text in a tall row'],
    [4, 1, 'right'], [4, 2, 'indent'],
  ],
  styles: [
    [0, 0, { b: true, fill: '#1f4e79', color: '#ffffff', borders: { b: 'medium:#000000' } }],
    [1, 0, { b: true, fill: '#1f4e79', color: '#ffffff', align: 'center', borders: { b: 'medium:#000000' } }],
    [2, 0, { b: true, fill: '#1f4e79', color: '#ffffff', align: 'center', borders: { b: 'medium:#000000' } }],
    [3, 0, { i: true, u: true, borders: { b: 'double:#FF0000' } }],
    [1, 1, { nf: '#,##0', color: '#006100', fill: '#c6efce' }],
    [2, 1, { nf: '0.00', size: 14 }],
    [0, 3, { align: 'center', valign: 'middle', fill: '#fff2cc', borders: { t: 'thin', r: 'thin', b: 'thin', l: 'thin' } }],
    [0, 5, { rot: 45 }],
    [1, 5, { wrap: true, valign: 'top' }],
    [4, 1, { align: 'right', s: true }],
    [4, 2, { indent: 2, fill: '#eeeeee' }],
  ],
  merges: [[0, 3, 2, 4]],
  layout: { cols: { 0: 90, 4: 80 }, rows: { 5: 48 } },
};

test('a small styled sheet looks as it did', async () => {
  const opened = await openGridPage({ width: 640, height: 360 });
  try {
    const { page, errors } = opened;
    await page.evaluate((sheet) => {
      const g = gridPage.mountGrid(sheet);
      g.select(1, 1);
      g.extendTo(2, 2);
    }, SHEET);
    await page.evaluate(() => document.fonts.ready);
    const shot = await page.screenshot();
    if (process.env.UPDATE_GRID_REFERENCE === '1') {
      fs.mkdirSync(path.dirname(REFERENCE), { recursive: true });
      fs.writeFileSync(REFERENCE, shot);
    }
    const diff = pixelDiff(decodePng(shot), decodePng(fs.readFileSync(REFERENCE)), 48);
    if (diff > TOLERANCE) {
      const out = path.join(__dirname, '..', 'out');
      fs.mkdirSync(out, { recursive: true });
      fs.writeFileSync(path.join(out, 'grid-styled-sheet.png'), shot);
    }
    assert.ok(diff <= TOLERANCE, 'differs in ' + (diff * 100).toFixed(2) + '% of pixels (tests/out/grid-styled-sheet.png)');
    assert.deepEqual(errors, []);
  } finally {
    await opened.close();
  }
});
