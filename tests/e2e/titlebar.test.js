'use strict';
// The integrated caption in the real program under a window manager: the
// buttons at the end of the tab strip maximise, restore and minimise the
// window as the window manager sees it (xprop), the empty tab strip moves it,
// the bottom-right corner resizes it, Close asks through the close guard; and
// with "titlebar": "system" stored the window manager draws the frame.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { start } = require('./harness.js');
const { until, sleep, xdo, SHOTS, withWindowManager } = require('./page-wait.js');

const HAVE_WM = fs.existsSync('/usr/bin/openbox') && fs.existsSync('/usr/bin/xprop');


async function programWindow(pid) {
  for (let i = 0; i < 50; i++) {
    let ids = [];
    try { ids = xdo('search', '--onlyvisible', '--pid', String(pid)).split('\n').filter(Boolean); } catch (_) { ids = []; }
    for (const id of ids) {
      let name = '';
      try { name = xdo('getwindowname', id); } catch (_) { continue; }
      if (/^QiroSheet/.test(name)) return id;
    }
    await sleep(100);
  }
  assert.fail('the program window');
}

const xprop = (win, ...names) => execFileSync('xprop', ['-id', win, ...names], { env: process.env }).toString();
const maximizedState = (win) => {
  const s = xprop(win, '_NET_WM_STATE');
  return ['_NET_WM_STATE_MAXIMIZED_VERT', '_NET_WM_STATE_MAXIMIZED_HORZ'].filter((n) => s.includes(n));
};

function geometry(win) {
  const out = {};
  for (const line of xdo('getwindowgeometry', '--shell', win).split('\n')) {
    const [k, v] = line.split('=');
    if (v !== undefined) out[k] = Number(v);
  }
  return { x: out.X, y: out.Y, w: out.WIDTH, h: out.HEIGHT };
}

async function waitFor(fn, what, ms = 60000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const v = fn();
    if (v) return v;
    if (Date.now() > deadline) assert.fail('timed out waiting for ' + what);
    await sleep(100);
  }
}

// An element's middle on the screen: the web view fills the window.
async function onScreen(app, win, sel) {
  const r = await app.evalInPage(`const r = document.querySelector(arguments[0]).getBoundingClientRect();
    return {x: r.left + r.width / 2, y: r.top + r.height / 2}`, [sel]);
  const g = geometry(win);
  return { x: Math.round(g.x + r.x), y: Math.round(g.y + r.y) };
}

// A press the page has seen: a listener of the test counts presses after the
// page's own handlers, which hand the drag to the window manager. A press in
// the window's edge strips never reaches the page (the host starts the
// resize itself), so it is not waited for.
async function press(app, x, y, toPage = true) {
  const seen = await app.evalInPage(`if (window.__presses === undefined) {
      window.__presses = 0; window.addEventListener('mousedown', () => { window.__presses++; });
    } return window.__presses`);
  xdo('mousemove', '--sync', String(x), String(y));
  xdo('mousedown', '1');
  if (toPage) await until(app, 'return window.__presses > arguments[0]', 30000, [seen]);
}
async function dragTo(x, y) {
  // The window manager takes the pointer once the page has asked it to.
  await sleep(300);
  xdo('mousemove', '--sync', String(x), String(y));
  await sleep(150);
  xdo('mouseup', '1');
}
// The window's geometry once `ok` holds for it (at most 30 s), else the last read.
async function geometryWhen(win, ok) {
  let g = geometry(win);
  for (const deadline = Date.now() + 30000; !ok(g) && Date.now() < deadline; g = geometry(win)) await sleep(100);
  return g;
}
function click(x, y, repeat = 1) {
  xdo('mousemove', '--sync', String(x), String(y));
  xdo('click', '--repeat', String(repeat), '--delay', '80', '1');
}

test('the integrated caption moves, maximises, minimises, resizes and closes the real window', { skip: !HAVE_WM }, async (t) => {
  await withWindowManager(t);
  const app = await start();
  t.after(() => app.stop());
  const win = await programWindow(app.programPid);
  await until(app, 'return document.documentElement.getAttribute("data-titlebar") === "integrated" && document.querySelectorAll(".qo-caption-btn").length === 3', 10000);
  await until(app, 'return document.documentElement.getAttribute("data-window-maximized") === "false"', 10000);

  // The buttons sit at the end of the tab strip, in the order the desktop gives.
  const caption = await app.evalInPage(`const row = document.querySelector('[data-qo-caption-host]');
    const group = row.lastElementChild;
    return {last: group.classList.contains('qo-caption-buttons'),
      labels: [...group.querySelectorAll('button')].map((b) => b.getAttribute('aria-label')),
      right: Math.round(innerWidth - group.getBoundingClientRect().right), width: innerWidth,
      platform: document.documentElement.getAttribute('data-caption-platform'),
      icons: group.querySelectorAll('.qo-caption-theme-icon').length}`);
  assert.deepEqual(caption, { last: true, labels: ['Minimise', 'Maximise', 'Close'], right: 0, width: 1360, platform: 'linux', icons: 3 });
  // The window manager draws no frame around it.
  assert.equal(geometry(win).w, 1360);
  fs.mkdirSync(SHOTS, { recursive: true });
  await app.screenshot(path.join(SHOTS, 'titlebar-integrated.png'));

  // Maximise, and the button becomes Restore; Restore clears the state.
  let at = await onScreen(app, win, '.qo-caption-max');
  click(at.x, at.y);
  await waitFor(() => maximizedState(win).length === 2, 'maximised');
  await until(app, 'return document.querySelector(".qo-caption-max").getAttribute("aria-label") === "Restore"', 5000);
  await until(app, 'return innerWidth === 1600', 5000);
  at = await onScreen(app, win, '.qo-caption-max');
  click(at.x, at.y);
  await waitFor(() => maximizedState(win).length === 0, 'restored');
  await until(app, 'return document.querySelector(".qo-caption-max").getAttribute("aria-label") === "Maximise" && innerWidth === 1360', 5000);

  // A drag on the empty end of the tab strip moves the window; one on a tab does not.
  await sleep(300);
  const before = geometry(win);
  at = await onScreen(app, win, '.qo-titlebar-drag');
  at.x -= 200;
  await press(app, at.x, at.y);
  await dragTo(at.x + 120, at.y + 70);
  const moved = await geometryWhen(win, (g) => g.x - before.x === 120 && g.y - before.y === 70);
  assert.deepEqual([moved.x - before.x, moved.y - before.y, moved.w, moved.h], [120, 70, before.w, before.h]);
  at = await onScreen(app, win, '.ribbon-tab[data-tab="insert"]');
  await press(app, at.x, at.y);
  await dragTo(at.x + 120, at.y + 70);
  await sleep(300);  // a move, were there one, would have begun
  const still = geometry(win);
  assert.deepEqual([still.x, still.y], [moved.x, moved.y]);

  // A double click there maximises.
  at = await onScreen(app, win, '.qo-titlebar-drag');
  click(at.x - 200, at.y, 2);
  await waitFor(() => maximizedState(win).length === 2, 'maximised by a double click');
  await until(app, 'return document.documentElement.getAttribute("data-window-maximized") === "true"', 5000);
  at = await onScreen(app, win, '.qo-caption-max');
  click(at.x, at.y);
  await waitFor(() => maximizedState(win).length === 0, 'restored');
  await until(app, 'return innerWidth === 1360', 5000);

  // The bottom-right corner makes the window larger (with room on the screen for the pointer).
  xdo('windowmove', '--sync', win, '40', '40');
  await waitFor(() => geometry(win).x === 40, 'moved for room');
  await sleep(300);
  const small = geometry(win);
  await press(app, small.x + small.w - 3, small.y + small.h - 3, false);
  await dragTo(small.x + small.w - 3 + 60, small.y + small.h - 3 + 30);
  const large = await geometryWhen(win, (g) => g.w - small.w === 60 && g.h - small.h === 30);
  assert.deepEqual([large.x, large.y, large.w - small.w, large.h - small.h], [small.x, small.y, 60, 30]);
  await until(app, 'return innerWidth === arguments[0]', 5000, [large.w]);

  // Minimise: the window manager holds it iconic.
  at = await onScreen(app, win, '.qo-caption-min');
  click(at.x, at.y);
  await waitFor(() => /window state: Iconic/.test(xprop(win, 'WM_STATE')), 'iconic');
  xdo('windowactivate', '--sync', win);
  await waitFor(() => /window state: Normal/.test(xprop(win, 'WM_STATE')), 'shown again');

  // Close with unsaved work asks first; Cancel keeps the window.
  await app.evalInPage('SHEET_APP.grid().select(0, 0); SHEET_APP.grid().host.focus(); return 1');
  await app.sendKeys('7\uE007');
  await until(app, 'return SHEET_APP.doc.dirty === true', 5000);
  at = await onScreen(app, win, '.qo-caption-close');
  click(at.x, at.y);
  const question = 'const d = document.querySelector("dialog.qo-close-guard"); return d && d.open ? d.querySelector("p").textContent : null';
  assert.equal(await until(app, question, 10000), 'This workbook has changes that are not saved. Save them before closing?');
  await app.screenshot(path.join(SHOTS, 'titlebar-close-guard.png'));
  await app.evalInPage('document.querySelector(".qo-close-guard-cancel").click(); return 1');
  await sleep(300);
  assert.equal(await app.evalInPage('return SHEET_APP.doc.dirty'), true);
});

test('with "titlebar": "system" stored the window manager draws the frame and there are no caption buttons', { skip: !HAVE_WM }, async (t) => {
  await withWindowManager(t);
  const config = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-titlebar-'));
  t.after(() => fs.rmSync(config, { recursive: true, force: true }));
  fs.mkdirSync(path.join(config, 'org.qirooffice.sheet'));
  fs.writeFileSync(path.join(config, 'org.qirooffice.sheet', 'settings.json'), JSON.stringify({ titlebar: 'system' }));
  const app = await start({ env: { XDG_CONFIG_HOME: config } });
  t.after(() => app.stop());
  const win = await programWindow(app.programPid);
  await until(app, 'return document.documentElement.getAttribute("data-titlebar") === "system"', 10000);
  await sleep(300);
  assert.equal(await app.evalInPage('return document.querySelectorAll(".qo-caption-btn, .qo-caption-buttons").length'), 0);
  // The frame is the window manager's: its extents are not zero.
  const extents = await waitFor(() => {
    const m = /_NET_FRAME_EXTENTS\(CARDINAL\) = (\d+), (\d+), (\d+), (\d+)/.exec(xprop(win, '_NET_FRAME_EXTENTS'));
    return m ? m.slice(1).map(Number) : null;
  }, 'the frame extents');
  assert.ok(extents[2] > 0, 'a caption above the window: ' + extents);
  assert.equal(await app.evalInPage('return getComputedStyle(document.querySelector(".qo-titlebar-title")).display'), 'none');
});
