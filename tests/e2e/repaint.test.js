'use strict';
// What a closed window leaves behind: under a plain window manager (no
// compositing), a cell's tooltip that shows over the grid and goes away
// leaves the cells as they were, not a grey box until the next click.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { spawn, execFileSync } = require('node:child_process');
const { start } = require('./harness.js');
const { until, sleep, xdo } = require('./page-wait.js');

// A region of the screen's pixels through xwd, as 0xRRGGBB values.
function grab(x, y, w, h) {
  const b = execFileSync('xwd', ['-silent', '-root'], { env: process.env, maxBuffer: 64 << 20 });
  const u = (o) => b.readUInt32BE(o);
  const headerSize = u(0), bpp = u(44), line = u(48), ncolors = u(76);
  assert.ok(bpp === 32 || bpp === 24, 'pixels of 24 or 32 bits');
  const step = bpp / 8, base = headerSize + ncolors * 12;
  const out = new Uint32Array(w * h);
  for (let j = 0; j < h; j++) {
    for (let i = 0; i < w; i++) {
      const o = base + (y + j) * line + (x + i) * step;
      out[j * w + i] = b[o] | (b[o + 1] << 8) | (b[o + 2] << 16);
    }
  }
  return out;
}

// The share of pixels that differ by more than a little in any channel.
function apart(a, b) {
  let bad = 0;
  for (let i = 0; i < a.length; i++) {
    const p = a[i], q = b[i];
    if (Math.abs((p & 0xff) - (q & 0xff)) > 24 || Math.abs(((p >> 8) & 0xff) - ((q >> 8) & 0xff)) > 24 || Math.abs((p >> 16) - (q >> 16)) > 24) bad++;
  }
  return bad / a.length;
}

async function poll(fn, what, ms = 20000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const v = fn();
    if (v) return v;
    if (Date.now() > deadline) assert.fail('timed out waiting for ' + what);
    await sleep(150);
  }
}

test('a tooltip that closes over the cells leaves them drawn', async (t) => {
  if (fs.existsSync('/usr/bin/openbox')) {
    const wm = spawn('openbox', ['--sm-disable'], { env: process.env, stdio: 'ignore' });
    t.after(() => { try { wm.kill('SIGTERM'); } catch (_) { /* gone */ } });
    await poll(() => { try { return /window id/.test(execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: process.env }).toString()); } catch (_) { return false; } }, 'the window manager');
  }
  const app = await start();
  t.after(() => app.stop());
  await until(app, 'return !!(window.SHEET_APP && SHEET_APP.grid() && SHEET_APP.grid().mounted.get("1:3"))');
  // A note makes the cell's tooltip; the cells around it hold text to be seen again.
  const cell = await app.evalInPage(`const g = SHEET_APP.grid();
    for (let r = 0; r < 14; r++) for (let c = 0; c < 6; c++) g.cells.set(c, r, 'cell ' + c + ':' + r);
    g.cells.setStyle(1, 3, { note: { text: 'A note long enough to give its tooltip some room over the cells', author: 'Ann' } });
    g.repaint(Array.from(g.mounted.keys()));
    const b = g.mounted.get('1:3').getBoundingClientRect();
    return { x: Math.round(b.left + b.width / 2), y: Math.round(b.top + b.height / 2) };`);
  const win = await poll(() => { try { return xdo('search', '--onlyvisible', '--pid', String(app.programPid)).split('\n').filter(Boolean).pop(); } catch (_) { return ''; } }, 'the window');
  const geo = {};
  for (const line of xdo('getwindowgeometry', '--shell', win).split('\n')) { const [k, v] = line.split('='); geo[k] = Number(v); }
  const x = geo.X + cell.x, y = geo.Y + cell.y;
  const region = () => grab(x - 20, y + 8, 360, 140); // where the tooltip opens, below the pointer
  xdo('mousemove', '--sync', String(x + 500), String(y + 300));
  const before = await poll(() => { const a = region(); const b = region(); return apart(a, b) === 0 && a; }, 'a still screen');
  xdo('mousemove', '--sync', String(x), String(y));
  await poll(() => apart(region(), before) > 0.02, 'the tooltip to show');
  xdo('mousemove', '--sync', String(x + 500), String(y + 300));
  // The tooltip goes within a moment; what was under it must come back
  // without anything else happening on the page.
  await poll(() => apart(region(), before) < 0.002, 'the cells under the tooltip to be drawn again');
  assert.equal(await app.evalInPage('return SHEET_APP.grid().mounted.get("1:3").title'), 'Ann: A note long enough to give its tooltip some room over the cells');
});
