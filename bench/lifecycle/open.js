'use strict';
// Opening an Excel file through the whole road (the launch document, so no
// dialog) to the first painted grid: seconds and peak memory of the program
// and its web process, against LibreOffice opening the same file headless
// and converting it to CSV, in the same run, and where the time went: the
// page's own timings of the answer (host import, transfer, parse) and of the
// import build, then the store load and first calculation timed apart by
// building and loading the same answer again in the open page. Needs a
// display (xvfb-run).
//
//   QIROSHEET_BIN=build/qirosheet xvfb-run -a node bench/lifecycle/open.js [CELLS]   (default 200000, short; 1000000 for the full figure)
//
// Each program takes ROUNDS turns (from the environment, default 3), one
// after the other, and the quickest of each is compared, so a busy moment
// weighs on both alike. LibreOffice's profile is made by an untimed first
// conversion, as a person's LibreOffice has one.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { start, ROOT } = require('../../tests/e2e/harness.js');

const cells = Number(process.argv[2] || 200000);
const rounds = Math.max(1, Number(process.env.ROUNDS || 3));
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

// The page's own timings of the open (user timing measures named "qiro:").
const TIMINGS = `const out = {};
  for (const e of performance.getEntriesByType('measure')) {
    if (!e.name.startsWith('qiro:')) continue;
    out[e.name.slice(5)] = e.duration;
    out[e.name.slice(5) + ' end'] = e.startTime + e.duration;
  }
  return out;`;

// Store load and first calculation apart: the same answer built and loaded
// again in the open page, with the calculation timed on its own.
const SPLIT = `const W = SheetWorkbook.Workbook.prototype;
  const recalcAll = W.recalcAll;
  let calc = 0;
  W.recalcAll = function () { const t = performance.now(); recalcAll.call(this); calc += performance.now() - t; };
  try {
    const record = await SheetIO.invoke('import_xlsx', { path: arguments[0], large: false });
    const t0 = performance.now();
    const built = SheetXlsxImport.build(record, () => new SheetCells.Cells(), SheetFunctions.originOf);
    const t1 = performance.now();
    SheetWorkbook.load({ sheets: built.sheets, names: built.names, activeId: 1, nextId: 2 }, { textNames: [] });
    const t2 = performance.now();
    return { build: t1 - t0, load: t2 - t1 - calc, calc };
  } finally { W.recalcAll = recalcAll; }`;

async function ours() {
  const app = await start({ document: book, timeoutMs: 120000 });
  // From the moment the driver starts the program to the page's own clock at
  // the painted frame: neither the driver's start nor a reply's way back counts.
  const t0 = app.sessionStartedAt;
  try {
    let painted;
    for (;;) {
      painted = await app.evalInPage(`const n = document.getElementById('s-note').textContent;
        if (!/^opened|not|could/.test(n)) return null;
        return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r([performance.now(), performance.timeOrigin]))));`, [], 600000);
      if (painted) break;
      await new Promise((r) => setTimeout(r, 50));
    }
    const secs = (painted[0] + painted[1] - t0) / 1000;
    painted = painted[0];
    const mem = peaks(app.programPid);
    const used = await app.evalInPage('return SHEET_APP.doc.book.sheets[0].cells.size()');
    const marks = await app.evalInPage(TIMINGS);
    marks.painted = painted;
    const split = await app.evalInPage(SPLIT, [book], 600000);
    return { secs, mem, used, marks, split };
  } finally {
    await app.stop();
  }
}

// Where the time of the open went, in seconds.
function printSplit(q) {
  const m = q.marks, split = q.split;
  const s = (ms) => (ms / 1000).toFixed(2) + ' s';
  const asked = m['answer-host end'] - m['answer-host'];
  const rows = [
    ['program start and page load to the import asked', q.secs * 1000 - (m.painted - asked)],
    // The launch document's import begins with the program, so this is only
    // what is left of it when the page asks; an answer that comes whole in
    // the reply has no transfer of its own.
    [m['answer-transfer'] == null ? 'host import still to go when asked, and the reply' : 'host import still to go when asked', m['answer-host']],
    ['transfer', m['answer-transfer']],
    ['JSON parse', m['answer-parse']],
    ['import build', m['import-build']],
  ];
  for (const [name, ms] of rows) if (ms != null && !isNaN(ms)) console.log('  ' + name + ': ' + s(ms));
  if (m['import-build'] != null) console.log('  store load, first calculation, first paint (after the build): ' + s(m.painted - m['import-build end']));
  console.log('  again in the open page: build ' + s(split.build) + ', store load ' + s(split.load) + ', first calculation ' + s(split.calc));
}

function libreoffice(file) {
  const t0 = Date.now();
  const r = spawnSync('/usr/bin/time', ['-f', '%M', 'soffice', '--headless', '--convert-to', 'csv', '--outdir', work, file || book],
    { encoding: 'utf8', env: Object.assign({}, process.env, { HOME: work }) });
  const secs = (Date.now() - t0) / 1000;
  const kb = Number((r.stderr.trim().split('\n').pop() || '0'));
  return { secs, mb: Math.round(kb / 1024) };
}

(async () => {
  try {
    console.log('cells: ' + cells + ', rounds: ' + rounds);
    const office = fs.existsSync('/usr/bin/soffice');
    if (office) {
      const small = path.join(work, 'small.xlsx');
      execFileSync('python3', [path.join(ROOT, 'bench', 'xlsx_import', 'make_book.py'), small, '10']);
      libreoffice(small);
    }
    let q = null, lo = null;
    const times = [], loTimes = [];
    for (let i = 0; i < rounds; i++) {
      const mine = await ours();
      times.push(mine.secs);
      if (!q || mine.secs < q.secs) q = mine;
      if (office) {
        const theirs = libreoffice();
        loTimes.push(theirs.secs);
        if (!lo || theirs.secs < lo.secs) lo = theirs;
      }
    }
    const list = (xs) => xs.map((x) => x.toFixed(2)).join(', ');
    console.log('qirosheet launch to painted grid: ' + q.secs.toFixed(2) + ' s, quickest of ' + list(times) + ' (cells read: ' + q.used + ')');
    for (const [name, mb] of Object.entries(q.mem)) console.log('  peak ' + name + ': ' + mb + ' MB');
    printSplit(q);
    if (lo) {
      console.log('libreoffice headless to csv: ' + lo.secs.toFixed(2) + ' s, quickest of ' + list(loTimes) + ', peak ' + lo.mb + ' MB');
      console.log('ratio (ours / libreoffice): ' + (q.secs / lo.secs).toFixed(2));
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
})();
