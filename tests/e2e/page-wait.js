'use strict';
// Waiting on the page and answering GTK's own dialogs, for the tests in the
// real program.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync, spawn } = require('node:child_process');
const { ROOT } = require('./harness.js');

const SHOTS = path.join(ROOT, 'build', 'e2e-shots');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const xdo = (...a) => execFileSync('xdotool', a, { env: process.env }).toString().trim();

// Waits in the page until `cond` (a function body) gives something truthy.
// A limit only ends a wait for what never comes, so none is below 30 s: a
// loaded machine may take that long for what a quiet one does at once.
async function until(app, cond, ms = 40000, args = []) {
  const deadline = Date.now() + Math.max(ms, 30000);
  for (;;) {
    const v = await app.evalInPage(cond, args);
    if (v) return v;
    if (Date.now() > deadline) {
      const seen = await app.evalInPage('return document.getElementById("s-note").textContent');
      throw new Error('timed out waiting for: ' + cond + ' (the note reads: ' + seen + ')');
    }
    await sleep(200);
  }
}

// Reads `script` in the page until `ok` holds for what it gave (at most
// 30 s), and answers the last reading, so an assertion on it shows what was
// there: for what the page shows a frame or a task after an input.
async function settle(app, script, ok, args = [], ms = 30000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const v = await app.evalInPage(script, args);
    if (ok(v) || Date.now() > deadline) return v;
    await sleep(100);
  }
}

// Whether a running openbox manages the screen: the root window names a
// check window that still exists and carries its name.
function managed() {
  try {
    const root = execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: process.env, stdio: ['ignore', 'pipe', 'ignore'] }).toString();
    const id = /window id # (0x[0-9a-f]+)/i.exec(root);
    return !!id && /"Openbox"/.test(execFileSync('xprop', ['-id', id[1], '_NET_WM_NAME'], { env: process.env, stdio: ['ignore', 'pipe', 'ignore'] }).toString());
  } catch (_) { return false; }
}

// Starts a window manager for the test and answers once it manages the
// screen; after the test it is ended and waited for, so that the next test
// can start its own.
async function withWindowManager(t) {
  const wm = spawn('openbox', ['--sm-disable'], { env: process.env, stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  wm.stderr.on('data', (d) => { said += d; });
  const exited = new Promise((r) => wm.once('exit', r));
  t.after(async () => {
    try { wm.kill('SIGTERM'); } catch (_) { /* gone */ }
    await Promise.race([exited, sleep(30000)]);
  });
  for (const deadline = Date.now() + 60000; !managed();) {
    if (wm.exitCode !== null || wm.signalCode !== null || Date.now() > deadline) throw new Error('openbox did not start: ' + said);
    await sleep(100);
  }
  return wm;
}

// Finds GTK's own dialog named `title`, presses `keysBefore`, types `typed`
// and Return; answers the dialog's window.
async function typeInto(title, keysBefore, typed, searchFlags) {
  let win = '';
  const deadline = Date.now() + 60000;
  while (!win && Date.now() < deadline) {
    try { win = xdo('search', ...searchFlags, '--name', '^' + title + '$').split('\n')[0]; } catch (_) { /* not yet */ }
    if (!win) await sleep(100);
  }
  assert.ok(win, 'the dialog ' + title + ' appeared');
  await sleep(300);
  xdo('windowfocus', '--sync', win);
  xdo('key', '--window', win, keysBefore);
  await sleep(200);
  xdo('type', '--window', win, '--delay', '5', typed);
  await sleep(200);
  xdo('key', '--window', win, 'Return');
  return win;
}

// Clicks the page control `id`, then answers GTK's own dialog named `title`:
// `keysBefore` (ctrl+l opens the location box of Open, ctrl+a selects the
// name of Save As), the typed path, Return.
async function answerDialog(app, id, title, keysBefore, typed) {
  await app.evalInPage('document.getElementById(arguments[0]).click(); return 1', [id]);
  const win = await typeInto(title, keysBefore, typed, ['--onlyvisible']);
  for (const deadline = Date.now() + 60000; Date.now() < deadline;) {
    let open = false;
    try { open = xdo('search', '--onlyvisible', '--name', '^' + title + '$').split('\n').includes(win); } catch (_) { open = false; }
    if (!open) return;
    await sleep(100);
  }
  fs.mkdirSync(SHOTS, { recursive: true });
  try { execFileSync('import', ['-window', 'root', path.join(SHOTS, 'dialog-stuck.png')]); } catch (_) { /* only for looking at */ }
  assert.fail('the dialog ' + title + ' did not take ' + typed);
}

// Starts a dialog command in the page, types `typed` into GTK's own dialog
// window named `title`, and answers what the command gave the page.
async function answerInvoked(app, command, args, title, keysBefore, typed) {
  await app.evalInPage(`
    window.__picked = undefined;
    SheetIO.invoke(arguments[0], arguments[1])
      .then(v => { window.__picked = {v}; }, e => { window.__picked = {e: String(e && e.message || e)}; });
    return 1;`, [command, args]);
  await typeInto(title, keysBefore, typed, []);
  for (const deadline = Date.now() + 60000; Date.now() < deadline;) {
    const picked = await app.evalInPage('return window.__picked === undefined ? null : window.__picked');
    if (picked) return picked;
    await sleep(100);
  }
  return null;
}

module.exports = { until, settle, withWindowManager, answerDialog, answerInvoked, sleep, xdo, SHOTS };
