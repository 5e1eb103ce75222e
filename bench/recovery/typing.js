'use strict';
// Typing in the real program while the recovery copy of a 1,000,000-cell
// workbook is taken. xdotool types a key every 25 ms for 15 s (digits, and
// Enter after every third, so each Enter is an edit), pausing 2.1 s once so
// that a copy starts, and types on through it. Figures: the longest delay
// from a key sent to its keydown in the page, the page's longest task (the
// longest gap of a 4 ms heartbeat) and the host main loop's longest gap (a
// 2 ms heartbeat in the bench program). The floor, in the same run, is the
// same typing with recovery copies switched off. Then, with copies on, the
// person stops: the copy is taken and written while nobody types, and the
// same gaps are measured for it.
// Run by hand (it builds its workbook in a temporary folder):
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/recovery/typing.js [cells] [pause ms]
// (on a loaded machine keys arrive late and unevenly, and a pause of 2.1 s as
// sent can reach the page shorter than the 2 s after which a copy starts)
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, execFileSync } = require('node:child_process');

const ROOT = path.join(__dirname, '..', '..');
process.env.QIROSHEET_BIN = process.env.QIROSHEET_BIN || path.join(ROOT, process.env.BUILD_DIR || 'build', 'qirosheet_bench');
const { start } = require('../../tests/e2e/harness.js');
const { bigWorkbook } = require('../../tests/e2e/books.js');

const CELLS = Number(process.argv[2]) || 1000000;
const EVERY_MS = 25;
const TYPING_MS = 15000;
const PAUSE_AT_MS = 5000;
const PAUSE_MS = Number(process.argv[3]) || 2100;
const KEYS = ['1', '2', '3', 'Return'];
// How long the floor's idle figures are gathered: about as long as a copy
// of a million cells takes to be taken and written.
const IDLE_FLOOR_MS = 8000;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const clock = () => performance.timeOrigin + performance.now();

async function until(app, cond, ms) {
  const deadline = Date.now() + ms;
  for (;;) {
    if (await app.evalInPage(cond, [], 60000)) return;
    if (Date.now() > deadline) throw new Error('timed out waiting for ' + cond);
    await sleep(250);
  }
}

// The page's side: keydown times, a 4 ms heartbeat, and the copies taken.
const WATCH = `
  window.__keys = [];
  window.addEventListener('keydown', (e) => { window.__keys.push(performance.timeOrigin + performance.now()); }, true);
  window.__beat = { last: performance.now(), longest: 0 };
  setInterval(() => { const b = window.__beat, t = performance.now(); if (t - b.last > b.longest) { b.longest = t - b.last; b.at = t; } b.last = t; }, 4);
  window.__copies = [];
  // The longest time between two edits as the page saw them.
  window.__edits = { rev: SHEET_APP.doc.revision, at: 0, longest: 0 };
  setInterval(() => { const e = window.__edits, t = performance.now(), r = SHEET_APP.doc.revision;
    if (r !== e.rev) { if (e.at) e.longest = Math.max(e.longest, t - e.at); e.rev = r; e.at = t; } }, 20);
  const R = window.SheetRecovery;
  if (R) {
    const snapshot = R.snapshot;
    R.snapshot = function () {
      const entry = { from: performance.now(), to: null, taken: null };
      window.__copies.push(entry);
      return snapshot.apply(this, arguments).then((s) => { entry.to = performance.now(); entry.taken = !!s; return s; });
    };
    const invoke = SheetIO.invoke;
    SheetIO.invoke = function (name) {
      const p = invoke.apply(this, arguments);
      if (name === 'write_recovery') { const e = window.__copies[window.__copies.length - 1]; e.sent = performance.now(); p.then(() => { e.written = performance.now(); }, () => {}); }
      return p;
    };
  }
  return 1;`;

const RESET = `window.__keys = []; window.__beat.longest = 0; window.__beat.last = performance.now();
  return SheetIO.invoke('bench_heartbeat', { reset: true }).then(() => 1);`;
const READ = `return SheetIO.invoke('bench_heartbeat', {}).then((h) => ({ keys: window.__keys, page: window.__beat.longest, pageAt: window.__beat.at,
  host: h.longest_ms, copies: window.__copies, editGap: window.__edits.longest }));`;

function xdo(...args) { return execFileSync('xdotool', args, { env: process.env }).toString().trim(); }

async function typeFor(sent) {
  const t0 = clock();
  let i = 0;
  for (;;) {
    let at = i * EVERY_MS;
    if (at >= PAUSE_AT_MS) at += PAUSE_MS;
    if (at >= TYPING_MS + PAUSE_MS) break;
    const wait = t0 + at - clock();
    if (wait > 0) await sleep(wait);
    sent.push(clock());
    spawn('xdotool', ['key', '--delay', '0', KEYS[i % KEYS.length]], { stdio: 'ignore' });
    i++;
  }
}

const pct = (list, p) => { const s = list.slice().sort((a, b) => a - b); return s.length ? s[Math.min(s.length - 1, Math.floor(p * s.length))] : NaN; };

async function run(file, copies) {
  const state = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-typing-state-'));
  const app = await start({ document: file, env: { XDG_STATE_HOME: state }, timeoutMs: 180000 });
  try {
    await until(app, 'return !!(window.SHEET_APP && SHEET_APP.doc.path && document.body.classList.contains("is-ready"))', 180000);
    const size = await app.evalInPage('return SHEET_APP.doc.book.sheets[0].cells.size()');
    if (!copies) await app.evalInPage('window.SheetRecovery = undefined; return 1');
    await app.evalInPage(WATCH);
    await app.evalInPage('SHEET_APP.grid().select(6, 0); SHEET_APP.grid().host.focus(); return 1');
    const win = xdo('search', '--onlyvisible', '--name', '^QiroSheet').split('\n')[0];
    xdo('windowfocus', '--sync', win);
    await sleep(500);
    await app.evalInPage(RESET);
    const sent = [];
    await typeFor(sent);
    await sleep(1000);
    const got = await app.evalInPage(READ);
    const n = Math.min(sent.length, got.keys.length);
    const delays = [];
    for (let j = 0; j < n; j++) delays.push(got.keys[j] - sent[j]);
    const out = {
      size, sent: sent.length, seen: got.keys.length,
      keyMax: Math.max(...delays), keyMedian: pct(delays, 0.5), keyP99: pct(delays, 0.99),
      page: got.page, host: got.host, editGap: got.editGap,
      keyGap: Math.max(...got.keys.slice(1).map((k, j) => k - got.keys[j])),
      copies: got.copies.map((c) => ({ ms: c.to === null ? null : c.to - c.from, taken: c.taken, written: c.written ? c.written - c.to : null })),
      // Where the page's longest task fell: while a copy was taken, sent or written, or outside them.
      pageWhen: (() => {
        const c = got.copies.find((x) => x.from <= got.pageAt && got.pageAt <= (x.written || x.to || Infinity) + 4);
        if (!c) return 'outside any copy';
        return got.pageAt <= (c.to || Infinity) + 4 ? 'while a copy was taken' : 'while a copy was sent and written';
      })(),
    };
    if (copies) {
      // Nobody types: the copy is taken whole and written.
      // A copy started after the typing's (which may have been written while they typed).
      const before = got.copies.length;
      await app.evalInPage(RESET);
      await until(app, 'return window.__copies.some((c, i) => i >= ' + before + ' && c.written)', 120000);
      const idle = await app.evalInPage(READ);
      const done = idle.copies.find((c, i) => i >= before && c.written);
      out.idle = { page: idle.page, host: idle.host, take: done.to - done.from, write: done.written - done.to };
    } else {
      // The floor of that: as long with nobody typing and no copy.
      await app.evalInPage(RESET);
      await sleep(IDLE_FLOOR_MS);
      const idle = await app.evalInPage(READ);
      out.idle = { page: idle.page, host: idle.host };
    }
    return out;
  } finally {
    await app.stop();
    fs.rmSync(state, { recursive: true, force: true });
  }
}

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-typing-'));
  const file = path.join(dir, 'Typing.xlsx');
  bigWorkbook(file, 1, Math.ceil(CELLS / 4));
  try {
    const floor = await run(file, false);
    const copies = await run(file, true);
    const ms = (v) => (v == null || !isFinite(v) ? '-' : v.toFixed(1) + ' ms');
    console.log('typing into a workbook of ' + copies.size + ' cells, a key every ' + EVERY_MS + ' ms for ' + TYPING_MS / 1000 +
      ' s with one pause of ' + PAUSE_MS + ' ms; load: ' + os.loadavg().map((x) => x.toFixed(1)).join(' '));
    for (const [what, r] of [['floor (no copies)', floor], ['with copies', copies]]) {
      console.log('  ' + what.padEnd(18) + ' keys ' + r.seen + '/' + r.sent + '   key to keydown max ' + ms(r.keyMax) +
        ' (median ' + ms(r.keyMedian) + ', p99 ' + ms(r.keyP99) + ')   page longest task ' + ms(r.page) + '   host main loop longest gap ' + ms(r.host));
    }
    const ratio = (a, b) => (a / b).toFixed(2) + 'x';
    console.log('  ratios with copies / floor: key ' + ratio(copies.keyMax, floor.keyMax) + ', page ' + ratio(copies.page, floor.page) +
      ', host ' + ratio(copies.host, floor.host));
    console.log('  the longest time between two keys in the page: ' + ms(copies.keyGap) + ', between two edits: ' + ms(copies.editGap) + '; copies started while typing: ' + copies.copies.length + ' (' +
      copies.copies.map((c) => (c.taken ? 'taken in ' : 'dropped after ') + ms(c.ms) + (c.written != null ? ' and written in ' + ms(c.written) : '')).join(', ') + ')');
    console.log('  the page\'s longest task while typing: floor ' + floor.pageWhen + ', with copies ' + copies.pageWhen);
    if (copies.idle) {
      console.log('  a copy taken and written while nobody types: taken in ' + ms(copies.idle.take) + ', written in ' + ms(copies.idle.write) +
        '; page longest task ' + ms(copies.idle.page) + ', host main loop longest gap ' + ms(copies.idle.host));
      console.log('  the same while nobody types and no copy (floor, ' + IDLE_FLOOR_MS / 1000 + ' s): page longest task ' + ms(floor.idle.page) +
        ', host main loop longest gap ' + ms(floor.idle.host) + '; ratios page ' + ratio(copies.idle.page, floor.idle.page) +
        ', host ' + ratio(copies.idle.host, floor.idle.host));
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch((e) => { console.error(e); process.exit(1); });
