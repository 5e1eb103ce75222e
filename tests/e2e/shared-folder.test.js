'use strict';
// A workbook in a folder every user may write (sticky, as /tmp is), and a
// second user of the machine (nobody) planting files beside it, against the
// real programs: a recovery copy they put there is never offered, the
// user's own copy goes to the private state folder and is offered from
// there, and a link they put at a conversion's output is not written
// through. Only root can act as a second user; elsewhere the tests skip.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync, execFileSync } = require('node:child_process');
const { start, ROOT } = require('./harness.js');
const { until, SHOTS } = require('./page-wait.js');
const { bigWorkbook } = require('./books.js');

const NOBODY = 65534;
const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
const skip = asRoot ? false : 'acting as a second user needs root, and these tests run as uid ' + process.getuid();

// Runs a shell command as the second user.
function asNobody(script, input) {
  execFileSync('setpriv', ['--reuid=' + NOBODY, '--regid=' + NOBODY, '--clear-groups', 'sh', '-c', script], { input });
}

async function clickCell(app, c, r) {
  const at = await app.evalInPage(`const g = SHEET_APP.grid(), n = g.port.getBoundingClientRect();
    return { x: n.left + g.colSizes.start(arguments[0]) + 20, y: n.top + g.rowSizes.start(arguments[1]) + 10 };`, [c, r]);
  await app.command('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
    { type: 'pointerMove', x: Math.round(at.x), y: Math.round(at.y) }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }] });
  await app.command('DELETE', '/actions');
}

async function typeAndKeep(app, text) {
  await until(app, 'return SHEET_APP.doc.path && document.body.classList.contains("is-ready")', 60000);
  await clickCell(app, 0, 0);
  await app.sendKeys(text + '\uE007');
  assert.equal(await app.evalInPage('return QiroSheet.flushRecovery()'), true);
}

// Whether the page offers a copy for its workbook: the page's own question,
// raced against the offer's dialog opening.
const OFFERED = `return Promise.race([
  SHEET_APP.offerRecovery(SHEET_APP.doc.path).then(() => false),
  new Promise((r) => { const t = setInterval(() => { if (document.getElementById('recover-dialog').open) { clearInterval(t); r(true); } }, 50); }),
]);`;

test('a copy another user planted beside a workbook is not offered, and the user\'s own is kept away and offered', { skip, timeout: 240000 }, async (t) => {
  const shared = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-shared-'));
  fs.chmodSync(shared, 0o1777);
  const state = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-shared-state-'));
  t.after(() => { fs.rmSync(shared, { recursive: true, force: true }); fs.rmSync(state, { recursive: true, force: true }); });
  const book = path.join(shared, 'book.xlsx');
  bigWorkbook(book, 1, 20);
  const opened = { document: book, env: { XDG_STATE_HOME: state } };

  // A copy as the program writes one, for the other user to plant: the same
  // bytes, their file, dated in the future.
  let app = await start(opened);
  t.after(() => app.stop());
  await typeAndKeep(app, 'the other user\'s text');
  await app.stop();
  const copy = book + '.recover';
  const bytes = fs.readFileSync(copy);
  for (const f of [copy, copy + '.kept']) fs.rmSync(f, { force: true });
  asNobody(`cat > '${copy}' && touch -d '2099-01-01' '${copy}'`, bytes);

  app = await start(opened);
  await until(app, 'return SHEET_APP.doc.path && document.body.classList.contains("is-ready")', 60000);
  assert.equal(await app.evalInPage(OFFERED, [], 60000), false, 'the planted copy is not offered');
  assert.notEqual(await app.evalInPage('return SHEET_APP.doc.book.sheets[0].cells.src(0, 0)'), 'the other user\'s text');

  // The user's own copy goes to the private state folder, theirs stays as it was.
  await typeAndKeep(app, 'my own text');
  const kept = path.join(state, 'QiroOffice', 'org.qirooffice.sheet');
  const away = fs.readdirSync(kept).filter((n) => /^saved-[0-9a-f]{16}\.recover$/.test(n));
  assert.equal(away.length, 1, fs.readdirSync(kept).join(', '));
  assert.equal(fs.statSync(path.join(kept, away[0])).mode & 0o777, 0o600);
  assert.equal(fs.statSync(kept).mode & 0o777, 0o700);
  assert.deepEqual(fs.readFileSync(copy), bytes);
  assert.equal(fs.statSync(copy).uid, NOBODY);
  process.kill(app.programPid, 'SIGKILL');
  await app.stop();

  app = await start(opened);
  await until(app, 'return document.getElementById("recover-dialog").open', 60000);
  await app.screenshot(path.join(SHOTS, 'shared-folder-offer.png'));
  await app.evalInPage('document.getElementById("recover-open").click(); return 1');
  await until(app, 'return document.getElementById("s-note").textContent.startsWith("recovered")', 60000);
  assert.equal(await app.evalInPage('return SHEET_APP.doc.book.sheets[0].cells.src(0, 0)'), 'my own text');
  assert.equal(await app.evalInPage('return SHEET_APP.doc.path'), book);
  await app.stop();
});

test('qirooffice convert --force does not write through another user\'s link at its output', { skip, timeout: 240000 }, (t) => {
  const shared = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-shared-out-'));
  fs.chmodSync(shared, 0o1777);
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-shared-home-'));
  t.after(() => { fs.rmSync(shared, { recursive: true, force: true }); fs.rmSync(home, { recursive: true, force: true }); });
  const input = path.join(home, 'table.xlsx');
  bigWorkbook(input, 1, 5);
  const victim = path.join(home, 'precious.txt');
  fs.writeFileSync(victim, 'the user\'s own file');
  fs.chmodSync(home, 0o755);
  const out = path.join(shared, 'table.csv');
  asNobody(`ln -s '${victim}' '${out}'`);
  const r = spawnSync(path.join(ROOT, 'build', 'qirooffice'), ['convert', '--timeout', '300', '--force', '--to', 'csv', '--out-dir', shared, input], {
    env: { ...process.env, XDG_STATE_HOME: path.join(home, 'state'), XDG_CONFIG_HOME: path.join(home, 'config'), XDG_CACHE_HOME: path.join(home, 'cache') },
    timeout: 300000,
  });
  const lines = String(r.stdout).split('\n').filter(Boolean).map((l) => JSON.parse(l));
  assert.equal(r.status, 1, String(r.stderr));
  assert.equal(lines.length, 1);
  assert.equal(lines[0].status, 'failed', JSON.stringify(lines[0]));
  assert.match(lines[0].error, /it is a link another user made in a folder others can write, so it is not followed/);
  assert.equal(fs.readFileSync(victim, 'utf8'), 'the user\'s own file');
  assert.ok(fs.lstatSync(out).isSymbolicLink());
});
