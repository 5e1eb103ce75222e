'use strict';
// "Open containing folder" in the real program on a session bus of its own
// (dbus-run-session), whose file manager is a stand-in that records what it
// is asked to show: dimmed with its reason for a new workbook, and after
// Save As the saved file shown by its URI.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { start, ROOT } = require('./harness.js');
const { until, answerDialog, sleep } = require('./page-wait.js');
const { pointer, middle } = require('./clicks.js');

const STANDIN = path.join(ROOT, 'build', 'file_manager_standin');

// The stand-in file manager alone on a private session bus; answers its
// process and the bus's address once the name is owned.
function privateFileManager(record) {
  return new Promise((resolve, reject) => {
    const child = spawn('dbus-run-session', ['--', STANDIN, record], { detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /^ready (\S+)/m.exec(out);
      if (m) resolve({ child, address: m[1] });
    });
    child.stderr.on('data', (d) => { err += d; });
    child.on('exit', (code) => reject(new Error('the stand-in file manager ended (' + code + '): ' + err)));
  });
}

test('the File page reveals the saved workbook through the file manager', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-reveal-'));
  const record = path.join(dir, 'shown.txt');
  const manager = await privateFileManager(record);
  // The file manager is ended even when the program fails to start: its
  // pipes would keep this file running.
  let app = null;
  t.after(async () => {
    if (app) await app.stop();
    try { process.kill(-manager.child.pid, 'SIGTERM'); } catch (_) { /* gone */ }
    fs.rmSync(dir, { recursive: true, force: true });
  });
  app = await start({ env: { DBUS_SESSION_BUS_ADDRESS: manager.address } });
  const shots = path.join(ROOT, 'tests', 'out');
  fs.mkdirSync(shots, { recursive: true });

  const state = `const b = document.querySelector('.backstage-nav .reveal-item'); const why = document.getElementById('reveal-why');
    return { first: b === document.querySelector('.backstage-nav').firstElementChild, text: b.textContent, disabled: b.disabled,
      title: b.title, opacity: getComputedStyle(b).opacity, why: why.textContent, whyShown: why.getBoundingClientRect().height > 0 };`;
  await until(app, 'return document.querySelector(".ribbon-tab[data-tab=file]")');
  await app.evalInPage('document.querySelector(".ribbon-tab[data-tab=file]").click(); return 1');
  await until(app, 'return !document.getElementById("backstage").classList.contains("hidden")');
  assert.deepEqual(await app.evalInPage(state), {
    first: true, text: 'Open containing folder', disabled: true, title: 'Save the document first. It is not a file on disk yet.',
    opacity: '0.45', why: 'Needs a saved file', whyShown: true,
  });
  await app.screenshot(path.join(shots, 'reveal-new.png'));
  // A real click on the dimmed button asks nothing.
  const at = await middle(app, '.reveal-item');
  await pointer(app, at.x, at.y);
  await sleep(500);
  assert.equal(fs.existsSync(record), false);

  const book = path.join(dir, "Q1 plan's.wbkq");
  await app.evalInPage('document.getElementById("backstage-back").click(); return 1');
  await answerDialog(app, 'btn-save-as', 'Save As', 'ctrl+a', book);
  await until(app, 'return /^saved /.test(document.getElementById("s-note").textContent)', 60000);

  await app.evalInPage('document.getElementById("s-note").textContent = ""; document.querySelector(".ribbon-tab[data-tab=file]").click(); return 1');
  await until(app, 'return !document.querySelector(".reveal-item").disabled');
  const on = await app.evalInPage(state);
  assert.deepEqual([on.disabled, on.title, on.opacity, on.whyShown], [false, 'Show this file in the file manager', '1', false]);
  await app.screenshot(path.join(shots, 'reveal-saved.png'));
  const again = await middle(app, '.reveal-item');
  await pointer(app, again.x, again.y);
  for (let i = 0; i < 600 && !fs.existsSync(record); i++) await sleep(100);
  const uri = 'file://' + dir.split('/').map(encodeURIComponent).join('/') + '/Q1%20plan%27s.wbkq';
  assert.equal(fs.readFileSync(record, 'utf8'), "(['" + uri + "'], '')\n");
  // Nothing went wrong, so the File page says nothing.
  assert.equal(await app.evalInPage('return document.getElementById("s-note").textContent'), '');
});
