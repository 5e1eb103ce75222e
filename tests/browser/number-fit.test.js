'use strict';
// A number never shows a cut text: a table of values and column widths, each
// shown whole in its cell, never the tail of its digits; General rounds to
// the width, then takes the scientific form; a format of its own, a date or
// a number too wide for any form fills the cell with "#". Recomputed on a
// resize, on zoom and for a result that a calculation brings.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { openGridPage } = require('./grid-page.js');

let opened;
test.before(async () => { opened = await openGridPage({ width: 1280, height: 800 }); });
test.after(async () => { if (opened) await opened.close(); });

// What each cell of row 0 shows, whether its text is wholly inside the cell,
// for the sources given one to a column at the widths given.
async function shown(srcs, widths, extra) {
  return opened.page.evaluate(({ srcs, widths, extra }) => {
    const cols = {};
    widths.forEach((w, c) => { cols[c] = w; });
    const g = gridPage.mountGrid({ cells: srcs.map((s, c) => [c, 0, s]), layout: { cols }, styles: extra && extra.styles });
    if (extra && extra.zoom) g.setZoom(extra.zoom);
    return srcs.map((s, c) => {
      const n = g.mounted.get(c + ':0');
      return { text: n.textContent, whole: n.scrollWidth <= n.clientWidth };
    });
  }, { srcs, widths, extra: extra || null });
}

// The digits of a decimal text, for the cut check: the shown text must not
// be the tail of the value's own digits.
const digits = (t) => t.replace(/[^0-9]/g, '');

// A shown General text is the value, rounded to what it shows.
function near(text, value) {
  const n = Number(text);
  assert.ok(Number.isFinite(n), text + ' is a number');
  const m = /^-?\d+(?:\.(\d+))?(?:[eE]([+-]\d+))?$/.exec(text);
  assert.ok(m, text + ' is a plain or a scientific number');
  const step = Math.pow(10, -(m[1] ? m[1].length : 0) + (m[2] ? Number(m[2]) : 0));
  assert.ok(Math.abs(n - value) <= step / 2 * (1 + 1e-9) + Math.abs(value) * 1e-15, text + ' is ' + value + ' rounded');
}

test('a General number keeps as many decimals as fit, then the scientific form, never a cut text', async () => {
  const values = ['3.96652156862745', '2533764868.209957', '0.00000000000000012', '-123456789012345', '1.2e-16', '99999.99999', '12'];
  for (const w of [104, 64, 40]) {
    const got = await shown(values, values.map(() => w));
    got.forEach((cell, i) => {
      const src = values[i];
      assert.ok(cell.whole, src + ' at ' + w + ' px shows ' + cell.text + ' clipped');
      if (/^#+$/.test(cell.text)) return;
      near(cell.text, Number(src));
      const own = digits(src), mine = digits(cell.text);
      assert.ok(!(mine.length < own.length && own.endsWith(mine) && !own.startsWith(mine)), src + ' shows the tail ' + cell.text);
    });
  }
  const wide = await shown(values, values.map(() => 200));
  assert.deepEqual(wide.map((c) => c.text), ['3.96652156862745', '2533764868.209957', '0.00000000000000012', '-1.2346e+14', '1.2000e-16', '99999.99999', '12'],
    'a number that fits shows its own text');
  const narrow = await shown(['0.00000000000000012', '3.96652156862745', '2533764868.209957'], [104, 56, 104]);
  assert.match(narrow[0].text, /^1\.2E-16$/);
  assert.match(narrow[1].text, /^3\.\d+$/);
  assert.match(narrow[2].text, /^2533764868(\.\d+)?$|^2\.5\d*E\+09$/);
  assert.deepEqual(opened.errors, []);
});

test('a format of its own, a date and a number too wide for any form fill the cell with "#"; text is clipped', async () => {
  const srcs = ['1,234,567.89', '2024-05-01', '12.5%', '123456789', 'a long text that runs out of its cell', '7'];
  const got = await shown(srcs, [40, 40, 24, 14, 40, 40]);
  for (const i of [0, 1, 2, 3]) assert.match(got[i].text, /^#+$/, srcs[i] + ' shows ' + got[i].text);
  assert.equal(got[4].text, srcs[4], 'a text keeps its clipping');
  assert.equal(got[5].text, '7');
  // An Excel format code from a look, and the currency format, do the same.
  const styled = await shown(['1234.5678', '1234.5678', '1234.5678'], [40, 40, 64],
    { styles: [[0, 0, { nf: '0.000' }], [1, 0, { fmt: 'currency' }], [2, 0, { nf: 'General' }]] });
  assert.match(styled[0].text, /^#+$/);
  assert.match(styled[1].text, /^#+$/);
  near(styled[2].text, 1234.5678);
});

test('the fitted text follows a resize, the zoom and a new result', async () => {
  const { page } = opened;
  const r = await page.evaluate(() => {
    const g = gridPage.mountGrid({ cells: [[0, 0, '3.96652156862745'], [1, 0, '1'], [2, 0, '=B1/7']], layout: { cols: { 0: 56, 2: 64 } } });
    const text = (c) => g.mounted.get(c + ':0').textContent;
    const out = { narrow: text(0) };
    g.setTrack(true, 0, 200);
    out.wide = text(0);
    g.setTrack(true, 0, 56);
    g.setZoom(2);
    out.zoomed = text(0);
    out.whole = g.mounted.get('0:0').scrollWidth <= g.mounted.get('0:0').clientWidth;
    g.setZoom(1);
    out.result = text(2);
    g.write(1, 0, '1000000');
    out.after = text(2);
    out.afterWhole = g.mounted.get('2:0').scrollWidth <= g.mounted.get('2:0').clientWidth;
    return out;
  });
  assert.match(r.narrow, /^3\.\d+$/);
  assert.equal(r.wide, '3.96652156862745');
  assert.equal(r.zoomed, r.narrow, 'the zoom enlarges the cell and its text alike');
  assert.ok(r.whole);
  near(r.result, 1 / 7);
  near(r.after, 1000000 / 7);
  assert.ok(r.afterWhole, 'a result that grew is fitted again: ' + r.after);
  assert.deepEqual(opened.errors, []);
});

test('screenshot of fitted numbers', async () => {
  const { page } = opened;
  await page.evaluate(() => {
    const box = document.getElementById('box');
    box.style.cssText = 'position:absolute;left:0;top:0;width:640px;height:200px';
    gridPage.mountGrid({
      cells: [[0, 0, '3.96652156862745'], [1, 0, '2533764868.209957'], [2, 0, '0.00000000000000012'], [3, 0, '1,234,567.89'], [4, 0, '2024-05-01'], [5, 0, 'text that is clipped']],
      layout: { cols: { 0: 64, 1: 90, 2: 80, 3: 50, 4: 50, 5: 60 } },
    });
  });
  const out = path.join(__dirname, '..', 'out', 'number-fit.png');
  fs.mkdirSync(path.dirname(out), { recursive: true });
  await page.screenshot({ path: out, clip: { x: 0, y: 0, width: 640, height: 120 } });
  assert.ok(fs.statSync(out).size > 0);
});
