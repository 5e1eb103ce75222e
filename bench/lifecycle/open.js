'use strict';
// Opening an Excel file through the whole road (the launch document, so no
// dialog) to the first painted grid: seconds and peak memory of the program
// and its web process, against LibreOffice opening the same file headless
// and converting it to CSV, in the same run. Needs a display (xvfb-run).
//
//   QIROSHEET_BIN=build/qirosheet xvfb-run -a node bench/lifecycle/open.js [CELLS]   (default 200000, short; 1000000 for the full figure)
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { start, ROOT } = require('../../tests/e2e/harness.js');

const cells = Number(process.argv[2] || 200000);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-open-bench-'));
const book = path.join(work, 'book.xlsx');
execFileSync('python3', [path.join(ROOT, 'bench', 'xlsx_import', 'make_book.py'), book, String(cells)]);

// The peak resident size (MB) of a process and of every process under it.
function peaks(pid) {
  const out = {};
  const kids = new Map();
  for (const e of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(e)) continue;
    try {
      const stat = fs.readFileSync('/proc/' + e + '/stat', 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!kids.has(ppid)) kids.set(ppid, []);
      kids.get(ppid).push(Number(e));
    } catch (_) { /* gone */ }
  }
  const walk = (p) => {
    try {
      const s = fs.readFileSync('/proc/' + p + '/status', 'utf8');
      const name = /Name:\s*(\S+)/.exec(s)[1];
      const hwm = /VmHWM:\s*(\d+)/.exec(s);
      if (hwm) out[name] = Math.max(out[name] || 0, Math.round(Number(hwm[1]) / 1024));
    } catch (_) { /* gone */ }
    for (const k of kids.get(p) || []) walk(k);
  };
  walk(pid);
  return out;
}

async function ours() {
  const t0 = Date.now();
  const app = await start({ document: book });
  try {
    for (;;) {
      const done = await app.evalInPage(`const n = document.getElementById('s-note').textContent;
        if (!/^opened|not|could/.test(n)) return null;
        return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(n))));`, [], 600000);
      if (done) break;
      await new Promise((r) => setTimeout(r, 50));
    }
    const secs = (Date.now() - t0) / 1000;
    const mem = peaks(app.programPid);
    const used = await app.evalInPage('return SHEET_APP.doc.book.sheets[0].cells.size()');
    return { secs, mem, used };
  } finally {
    await app.stop();
  }
}

function libreoffice() {
  const t0 = Date.now();
  const r = spawnSync('/usr/bin/time', ['-f', '%M', 'soffice', '--headless', '--convert-to', 'csv', '--outdir', work, book],
    { encoding: 'utf8', env: Object.assign({}, process.env, { HOME: work }) });
  const secs = (Date.now() - t0) / 1000;
  const kb = Number((r.stderr.trim().split('\n').pop() || '0'));
  return { secs, mb: Math.round(kb / 1024) };
}

(async () => {
  try {
    console.log('cells: ' + cells);
    const q = await ours();
    console.log('qirosheet launch to painted grid: ' + q.secs.toFixed(2) + ' s (cells read: ' + q.used + ')');
    for (const [name, mb] of Object.entries(q.mem)) console.log('  peak ' + name + ': ' + mb + ' MB');
    if (fs.existsSync('/usr/bin/soffice')) {
      const lo = libreoffice();
      console.log('libreoffice headless to csv: ' + lo.secs.toFixed(2) + ' s, peak ' + lo.mb + ' MB');
      console.log('ratio (ours / libreoffice): ' + (q.secs / lo.secs).toFixed(2));
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
})();
