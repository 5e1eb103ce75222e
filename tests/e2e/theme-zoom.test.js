'use strict';
// The theme and the wheel zoom in the real program: a desktop that prefers
// dark (GTK's own setting, as the settings portal would set it) gives the dark
// palette with System chosen and a choice overrides it; Ctrl with the real
// wheel buttons over a cell zooms the grid a notch at a time and keeps the
// cell under the pointer. Screenshots of both palettes land in build/e2e-shots.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { start } = require('./harness.js');
const { until, SHOTS } = require('./page-wait.js');

const xdo = (...a) => execFileSync('xdotool', a, { env: process.env }).toString().trim();

let app, config;
test.before(async () => {
  config = fs.mkdtempSync(path.join(os.tmpdir(), 'qirosheet-theme-'));
  fs.mkdirSync(path.join(config, 'gtk-3.0'));
  fs.writeFileSync(path.join(config, 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-application-prefer-dark-theme=1\n');
  app = await start({ env: { XDG_CONFIG_HOME: config } });
  await until(app, 'return document.body.classList.contains("is-ready") && !!SHEET_APP.grid()');
  fs.mkdirSync(SHOTS, { recursive: true });
});
test.after(async () => {
  if (app) await app.stop();
  if (config) fs.rmSync(config, { recursive: true, force: true });
});

const seen = () => app.evalInPage(`const css = getComputedStyle(document.documentElement);
  return [document.documentElement.dataset.theme, document.getElementById('ui-theme').value,
    css.getPropertyValue('--qo-ui-bg').trim(), matchMedia('(prefers-color-scheme: dark)').matches];`);

test('a desktop that prefers dark gives the dark palette under System, and a choice overrides it', async () => {
  assert.deepEqual(await seen(), ['dark', 'system', '#0f0c29', true]);
  await app.evalInPage(`const g = SHEET_APP.grid();
    const rows = [['Item', 'Qty', 'Price'], ['Pens', '12', '1.5'], ['Paper', '3', '4.25'], ['Total', '=B2+B3', '=B2*C2+B3*C3']];
    rows.forEach((row, r) => row.forEach((text, c) => g.cells.set(c, r, text)));
    g.repaintAll();`);
  await app.screenshot(path.join(SHOTS, 'theme-dark.png'));
  // A dialog over the dark page.
  await app.evalInPage(`document.getElementById('btn-find').click();`);
  await until(app, 'return !!document.querySelector("dialog[open]")');
  await app.screenshot(path.join(SHOTS, 'theme-dark-dialog.png'));
  await app.evalInPage(`document.querySelector('dialog[open]').close();`);

  await app.evalInPage(`const s = document.getElementById('ui-theme'); s.value = 'light'; s.dispatchEvent(new Event('change'));`);
  assert.deepEqual(await seen(), ['light', 'light', '#f4f6fa', true]);
  assert.equal(await app.evalInPage('return localStorage.getItem("qirosheet.theme")'), 'light');
  await app.screenshot(path.join(SHOTS, 'theme-light.png'));
  await app.evalInPage(`const s = document.getElementById('ui-theme'); s.value = 'system'; s.dispatchEvent(new Event('change'));`);
  assert.deepEqual((await seen())[0], 'dark');
});

test('Ctrl with the wheel buttons zooms the grid by 1.1 per 100 px of travel and keeps the cell under the pointer', async () => {
  const win = xdo('search', '--onlyvisible', '--name', 'QiroSheet').split('\n')[0];
  const geo = Object.fromEntries(xdo('getwindowgeometry', '--shell', win).split('\n').map((l) => l.split('=')));
  // A cell well inside the view, scrolled away from the sheet's corner.
  const at = await app.evalInPage(`const g = SHEET_APP.grid();
    g.cells.set(120, 600, 'far'); g.reflow(); g.repaintAll();
    g.scrollToPx(1500, 2400);
    const r = g.screenRect(g.port);
    const x = Math.round(r.left + r.width * 0.4), y = Math.round(r.top + r.height * 0.6);
    return { x, y, cell: g.cellAt(x, y), zoom: g.zoom };`);
  xdo('mousemove', '--sync', String(Number(geo.X) + at.x), String(Number(geo.Y) + at.y));
  const under = () => app.evalInPage(`const g = SHEET_APP.grid(); const r = g.screenRect(g.port);
    return { zoom: g.zoom, cell: g.cellAt(arguments[0], arguments[1]),
      y: g.scrollTopPx() + (arguments[1] - r.top) / g.zoom, x: g.scrollLeftPx() + (arguments[0] - r.left) / g.zoom,
      page: window.devicePixelRatio };`, [at.x, at.y]);
  const start0 = await under();
  // The wheel's travel as the web view reports one click (WebKitGTK: 90 px,
  // where a browser's notch is 100), from which the notch's factor follows.
  await app.evalInPage('window.__wheel = []; window.addEventListener("wheel", (e) => window.__wheel.push(e.deltaY), true);');
  const steps = [];
  let zoom = 1;
  for (const button of ['4', '4', '5', '5']) {
    xdo('keydown', 'ctrl', 'click', button, 'keyup', 'ctrl');
    const travel = await until(app, 'return window.__wheel.length && window.__wheel.splice(0)', 10000);
    assert.equal(travel.length, 1, 'one event a click');
    zoom = Math.round(zoom * Math.pow(1.1, -travel[0] / 100) * 1000) / 1000;
    await until(app, `return Math.abs(SHEET_APP.grid().zoom - ${zoom}) < 1e-9`, 10000);
    steps.push({ travel: travel[0], ...(await under()) });
  }
  assert.deepEqual(steps.map((s) => Math.sign(s.travel)), [-1, -1, 1, 1], 'buttons 4 and 5 are up and down');
  assert.ok(steps[1].zoom > 1.15 && steps[3].zoom > 0.99 && steps[3].zoom < 1.01, JSON.stringify(steps.map((s) => s.zoom)));
  // The web view scrolls by whole px: each step may round by one.
  for (const [i, s] of steps.entries()) {
    assert.deepEqual(s.cell, at.cell, 'the cell under the pointer at zoom ' + s.zoom);
    assert.ok(Math.abs(s.x - start0.x) <= i + 1 && Math.abs(s.y - start0.y) <= i + 1, 'the point under the pointer at zoom ' + s.zoom + ': ' + JSON.stringify([s, start0]));
    assert.equal(s.page, 1, 'the web view itself is not zoomed');
  }
  xdo('keydown', 'ctrl', 'click', '4', 'keyup', 'ctrl');
  await until(app, 'return SHEET_APP.grid().zoom > 1.05', 10000);
  await app.screenshot(path.join(SHOTS, 'theme-zoomed.png'));
  await app.evalInPage('QiroSheet.app.setZoom(1)');
});
