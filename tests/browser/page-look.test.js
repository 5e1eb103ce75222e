'use strict';
// The start page's chrome at 1360 x 860 against the committed reference. Only
// the ribbon and the formula bar are compared: the grid and the tab strip below
// them draw themselves. UPDATE_PAGE_REFERENCE=1 writes a new reference.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { openPage } = require('./harness.js');

const REFERENCE = path.join(__dirname, '..', 'fixtures', 'page', 'start-page-1360x860.png');
const FULL = path.join(__dirname, '..', 'fixtures', 'page', 'start-page-1360x860-full.png');

// 8-bit RGB or RGBA, not interlaced: what Chromium writes.
function decodePng(buf) {
  assert.equal(buf.readUInt32BE(0), 0x89504e47, 'a PNG');
  let at = 8;
  let width = 0; let height = 0; let channels = 0;
  const idat = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at);
    const type = buf.toString('latin1', at + 4, at + 8);
    const data = buf.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      assert.equal(data[8], 8, '8-bit');
      assert.equal(data[12], 0, 'not interlaced');
      channels = { 2: 3, 6: 4 }[data[9]];
      assert.ok(channels, 'RGB or RGBA');
    } else if (type === 'IDAT') idat.push(data);
    else if (type === 'IEND') break;
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 4);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = prev[i];
      const c = i >= channels ? prev[i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a); const pb = Math.abs(p - b); const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = v & 255;
    }
    for (let x = 0; x < width; x++) {
      for (let k = 0; k < 4; k++) out[(y * width + x) * 4 + k] = k < channels ? line[x * channels + k] : 255;
    }
    prev = line;
  }
  return { width, height, data: out };
}

// The share of pixels that differ clearly, and the mean difference per channel.
function compare(a, b) {
  assert.deepEqual([a.width, a.height], [b.width, b.height], 'the same size');
  let off = 0; let sum = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    let worst = 0;
    for (let k = 0; k < 3; k++) {
      const d = Math.abs(a.data[i + k] - b.data[i + k]);
      sum += d;
      worst = Math.max(worst, d);
    }
    if (worst > 48) off += 1;
  }
  const pixels = a.width * a.height;
  return { share: off / pixels, mean: sum / (pixels * 3) };
}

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
