'use strict';
// Nothing typed is lost when the program is killed: a never-saved workbook's
// copy is written, the program dies by SIGKILL, and the next start with the
// same state folder offers the copy and Recover gives the cells back. Then a
// kill while a large copy is being written: the next offer gives either the
// copy before it or the one in flight, never a mix. The offer is saved as a
// picture to look at.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { start } = require('./harness.js');
const { until, sleep, SHOTS } = require('./page-wait.js');
const { bigWorkbook } = require('./books.js');

const BULK = 200000;

async function clickCell(app, c, r) {
  const at = await app.evalInPage(`const g = SHEET_APP.grid(), n = g.port.getBoundingClientRect();
    return { x: n.left + g.colSizes.start(arguments[0]) + 20, y: n.top + g.rowSizes.start(arguments[1]) + 10 };`, [c, r]);
  await app.command('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
    { type: 'pointerMove', x: Math.round(at.x), y: Math.round(at.y) }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }] });
  await app.command('DELETE', '/actions');
}

// What the first sheet holds, in a form two states can be told apart by.
const STATE = `const s = SHEET_APP.doc.book.sheets[0].cells;
  return { size: s.size(), a1: s.src(0, 0), a2: s.src(0, 1), b1: s.value(1, 0).n, first: s.src(3, 0), last: s.src(3, ${BULK - 1}) };`;

function killed(app) {
  process.kill(app.programPid, 'SIGKILL');
}

async function offered(state, shot) {
  const app = await start({ env: { XDG_STATE_HOME: state } });
  await until(app, 'return document.getElementById("recover-dialog").open', 20000);
  const text = await app.evalInPage('return document.getElementById("recover-text").textContent');
  if (shot) await app.screenshot(path.join(SHOTS, shot));
  await app.evalInPage('document.getElementById("recover-open").click(); return 1');
  await until(app, 'return SHEET_APP.doc.dirty && document.getElementById("s-note").textContent.startsWith("recovered")');
  return { app, text };
}

test('a copy outlives a killed program and Recover gives the work back', { timeout: 240000 }, async (t) => {
  const state = fs.mkdtempSync(path.join(os.tmpdir(), 'qirosheet-recover-'));
  t.after(() => fs.rmSync(state, { recursive: true, force: true }));

  // Typed keys, then the copy written; the program dies.
  const first = await start({ env: { XDG_STATE_HOME: state } });
  t.after(() => first.stop());
  await until(first, 'return !!window.SHEET_APP && document.body.classList.contains("is-ready")');
  await clickCell(first, 0, 0);
  await first.sendKeys('travel\uE007plan\uE007');
  await clickCell(first, 1, 0);
  await first.sendKeys('=6*7\uE007');
  const typed = await first.evalInPage(STATE);
  assert.deepEqual([typed.a1, typed.a2, typed.b1], ['travel', 'plan', 42]);
  assert.equal(await first.evalInPage('return QiroSheet.flushRecovery()'), true);
  killed(first);
  await first.stop();

  // The next start offers it; Recover puts it back, unsaved.
  const second = await offered(state, 'recovery-offer.png');
  t.after(() => second.app.stop());
  assert.match(second.text, /^QiroSheet has a copy of a workbook from .+ that was never saved\. Recover it, or discard it/);
  assert.deepEqual(await second.app.evalInPage(STATE), typed);
  assert.equal(await second.app.evalInPage('return document.getElementById("s-state").textContent'), 'Unsaved changes');
  assert.equal(await second.app.evalInPage('return document.title'), 'QiroSheet \u2014 Untitled *');
  await second.app.screenshot(path.join(SHOTS, 'recovery-recovered.png'));

  // One more copy answered, then bulk writes and a kill while their copy is written.
  await second.app.evalInPage('SHEET_APP.doc.book.sheets[0].cells.set(0, 2, "more"); SHEET_APP.doc.dirty = true; return 1');
  assert.equal(await second.app.evalInPage('return QiroSheet.flushRecovery()'), true);
  const answered = await second.app.evalInPage(STATE);
  const bulk = await second.app.evalInPage(`const n = arguments[0]; const s = SHEET_APP.doc.book.sheets[0].cells;
    const cols = new Int32Array(n).fill(3), rows = new Int32Array(n), texts = new Array(n);
    for (let i = 0; i < n; i++) { rows[i] = i; texts[i] = 'row ' + i; }
    s.setCells(cols, rows, texts); SHEET_APP.doc.dirty = true;
    ${STATE.replace(/^const s = [^;]*;/, '')}`, [BULK]);
  assert.equal(bulk.size, answered.size + BULK);
  await second.app.evalInPage('QiroSheet.flushRecovery(); return 1');
  await sleep(Math.floor(Math.random() * 400));
  killed(second.app);
  await second.app.stop();

  const third = await offered(state, null);
  t.after(() => third.app.stop());
  const back = await third.app.evalInPage(STATE);
  assert.ok([JSON.stringify(answered), JSON.stringify(bulk)].includes(JSON.stringify(back)),
    'the copy before the kill or the one in flight: ' + JSON.stringify(back));
});

// ---- The kill schedule: a workbook grows over rounds, each ended by SIGKILL
// at a random moment while its copies are written. ----

// Every cell of every sheet, folded into one line: two states that differ in
// any cell give different lines.
const DIGEST = `const out = [];
  for (const s of SHEET_APP.doc.book.sheets) {
    let h = 2166136261;
    for (const e of s.cells.entries()) {
      const t = e.c + ',' + e.r + ',' + e.src + ';';
      for (let i = 0; i < t.length; i++) { h ^= t.charCodeAt(i); h = Math.imul(h, 16777619); }
    }
    out.push(s.name + ':' + s.cells.size() + ':' + (h >>> 0));
  }
  return out.join(' | ');`;

// Writes `n` cells down column `col` in one go, as a paste or a fill does.
const BULK_WRITE = `const [col, n, tag] = arguments; const s = SHEET_APP.doc.book.sheets[0].cells;
  const cols = new Int32Array(n).fill(col), rows = new Int32Array(n), texts = new Array(n);
  for (let i = 0; i < n; i++) { rows[i] = i; texts[i] = i % 3 ? String(i * 0.25) : tag + ' ' + i; }
  s.setCells(cols, rows, texts); SHEET_APP.doc.dirty = true; return 1`;

// One round's growth: keys typed into a cell, or a bulk write.
async function grow(app, step, round, half) {
  if (step.keys) {
    await clickCell(app, round, half);
    await app.sendKeys(step.keys + half + '\uE007');
  } else {
    await app.evalInPage(BULK_WRITE, [2 * round + half, half ? step.bulk : Math.min(step.bulk, 5000), 'r' + round]);
  }
}

// A round: a copy written and answered, more growth, its copy forced, and
// SIGKILL at a random moment while that copy is on its way.
async function round(app, step, r, t) {
  await grow(app, step, r, 0);
  assert.equal(await app.evalInPage('return QiroSheet.flushRecovery()', [], 120000), true, 'round ' + r + ': a copy answered');
  const answered = await app.evalInPage(DIGEST);
  await grow(app, step, r, 1);
  const inFlight = await app.evalInPage(DIGEST);
  assert.notEqual(inFlight, answered);
  await app.evalInPage('QiroSheet.flushRecovery(); return 1');
  const wait = Math.floor(Math.random() * (step.keys ? 300 : 1500));
  t.diagnostic('round ' + r + ': killed ' + wait + ' ms into the copy');
  await sleep(wait);
  killed(app);
  await app.stop();
  return [answered, inFlight];
}

async function recovered(options, expect, what, t) {
  const app = await start(options);
  await until(app, 'return document.getElementById("recover-dialog").open', 30000);
  await app.evalInPage('document.getElementById("recover-open").click(); return 1');
  await until(app, 'return SHEET_APP.doc.dirty && document.getElementById("s-note").textContent.startsWith("recovered")', 60000);
  const back = await app.evalInPage(DIGEST);
  assert.ok(expect.includes(back), what + ': the copy answered or the one in flight, not ' + back + ' of ' + JSON.stringify(expect));
  t.diagnostic(what + ': recovered the ' + (back === expect[1] ? 'copy in flight' : 'copy answered before it'));
  return app;
}

test('eight rounds of growth and kills, then two with a saved document: every restart recovers a whole copy', { timeout: 900000 }, async (t) => {
  const steps = [
    { keys: 'first' }, { keys: '=2*21' }, { keys: 'third' },
    { bulk: 10000 }, { bulk: 40000 }, { bulk: 80000 }, { bulk: 140000 }, { bulk: 200000 },
  ];
  const state = fs.mkdtempSync(path.join(os.tmpdir(), 'qirosheet-rounds-'));
  t.after(() => fs.rmSync(state, { recursive: true, force: true }));
  let expect = null;
  for (let r = 0; r < steps.length; r++) {
    const app = expect ? await recovered({ env: { XDG_STATE_HOME: state } }, expect, 'round ' + r, t)
      : await start({ env: { XDG_STATE_HOME: state } });
    t.after(() => app.stop());
    if (!expect) await until(app, 'return !!window.SHEET_APP && document.body.classList.contains("is-ready")');
    expect = await round(app, steps[r], r, t);
  }
  const last = await recovered({ env: { XDG_STATE_HOME: state } }, expect, 'after the last round', t);
  t.after(() => last.stop());
  assert.equal(await last.evalInPage('return document.title'), 'QiroSheet \u2014 Untitled *');
  await last.stop();

  // A saved workbook: its copy lies beside it and is offered when it is opened again.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qirosheet-saved-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const file = path.join(dir, 'Rounds.xlsx');
  bigWorkbook(file, 1, 2000);
  const savedState = path.join(dir, 'state');
  const opened = { document: file, env: { XDG_STATE_HOME: savedState } };
  let app = await start(opened);
  t.after(() => app.stop());
  await until(app, 'return SHEET_APP.doc.path', 60000);
  expect = await round(app, { bulk: 60000 }, 8, t);
  app = await recovered(opened, expect, 'the saved workbook', t);
  assert.equal(await app.evalInPage('return SHEET_APP.doc.path'), file, 'recovered under its own path');
  expect = await round(app, { bulk: 120000 }, 9, t);
  app = await recovered(opened, expect, 'the saved workbook again', t);
  assert.ok(fs.existsSync(file + '.recover'), 'the copy lies beside the workbook');
  await app.stop();
});
