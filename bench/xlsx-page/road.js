'use strict';
// Save as Excel in the real program: a workbook of N cells opened, then saved
// to a new .xlsx through the Save As dialog. Prints the seconds from the
// dialog's answer until the file is on disk, with the host's and the web
// process's peak memory over the save. The peer, measured in the same run,
// is the host's own export of the same book (build/xlsx_write reading the
// book's text and writing the file), so the ratio shows what the page build
// and the bridge add. Run by hand:
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/xlsx-page/road.js [N]   (default 1000000)
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const ROOT = path.join(__dirname, '..', '..');
process.env.QIROSHEET_BIN = process.env.QIROSHEET_BIN || path.join(ROOT, process.env.BUILD_DIR || 'build', 'qirosheet_bench');
const { start } = require(path.join(ROOT, 'tests', 'e2e', 'harness.js'));
const { until, answerDialog, sleep } = require(path.join(ROOT, 'tests', 'e2e', 'page-wait.js'));
const WRITE = path.join(ROOT, process.env.BUILD_DIR || 'build', 'xlsx_write');

const N = Number(process.argv[2]) || 1000000;
const mb = (kb) => (kb / 1024).toFixed(0);

// The book of an N-cell sheet as the page sends it: numbers, texts, dates, a
// bold header row and a formula in every hundred cells.
function bookText(n) {
  const COLS = 10;
  const parts = [];
  for (let i = 0; i < n; i++) {
    const c = i % COLS, r = Math.floor(i / COLS);
    let cell;
    if (r === 0) cell = { c, r, src: 'Head' + c, style: { b: true } };
    else if (i % 100 === 7) cell = { c, r, src: '=SUM(A' + r + ':B' + r + ')', value: 0 };
    else if (c === 3) cell = { c, r, src: String(19000 + (r % 3000)), style: { fmt: 'date' } };
    else if (c === 5) cell = { c, r, src: 'text ' + (r % 1000) };
    else cell = { c, r, src: String(r * COLS + c) };
    parts.push(JSON.stringify(cell));
  }
  return '{"sheets":[{"name":"Data","cells":[' + parts.join(',') + '],"widths":{"0":80},"frozen":{"rows":1,"cols":0}}]}';
}

function children(pid) {
  const out = [];
  for (const e of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(e)) continue;
    try {
      const stat = fs.readFileSync('/proc/' + e + '/stat', 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) out.push(Number(e));
    } catch (_) { /* gone */ }
  }
  return out;
}
const exe = (pid) => { try { return fs.readlinkSync('/proc/' + pid + '/exe'); } catch (_) { return ''; } };
function findBelow(pid, test, depth = 4) {
  for (const c of children(pid)) {
    if (test(exe(c))) return c;
    if (depth > 0) { const d = findBelow(c, test, depth - 1); if (d) return d; }
  }
  return null;
}
function peakKb(pid) {
  const m = /VmHWM:\s+(\d+)/.exec(fs.readFileSync('/proc/' + pid + '/status', 'utf8'));
  return m ? Number(m[1]) : NaN;
}
function rssKb(pid) {
  const m = /VmRSS:\s+(\d+)/.exec(fs.readFileSync('/proc/' + pid + '/status', 'utf8'));
  return m ? Number(m[1]) : NaN;
}
// Our own processes' peak starts again from now.
const resetPeak = (pid) => fs.writeFileSync('/proc/' + pid + '/clear_refs', '5');

async function onDisk(file, ms) {
  const t0 = Date.now();
  for (;;) {
    if (fs.existsSync(file)) return;
    if (Date.now() - t0 > ms) throw new Error(file + ' was not written');
    await sleep(5);
  }
}

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-road-'));
  try {
    const book = path.join(dir, 'book.json');
    fs.writeFileSync(book, bookText(N));
    const source = path.join(dir, 'Source.xlsx');
    execFileSync(WRITE, [book, source]);
    // The peer: the host's own export of the same book.
    const peerOut = path.join(dir, 'Peer.xlsx');
    const t0 = process.hrtime.bigint();
    execFileSync(WRITE, [book, peerOut]);
    const peer = Number(process.hrtime.bigint() - t0) / 1e9;

    const app = await start({ document: source, timeoutMs: 600000 });
    try {
      await until(app, 'return SHEET_APP.doc.path && SHEET_APP.doc.book.sheets[0].cells.size() > 0', 600000);
      const host = findBelow(process.pid, (x) => x.endsWith('qirosheet_bench'), 6);
      const web = host && findBelow(host, (x) => /WebKitWebProcess$/.test(x), 2);
      if (!host || !web) throw new Error('the program or its web process was not found');
      await app.evalInPage('const g = SHEET_APP.grid(); g.select(0, 1); g.host.focus(); return 1');
      await app.sendKeys('7\uE007');
      const before = { host: rssKb(host), web: rssKb(web) };
      resetPeak(host);
      resetPeak(web);
      const target = path.join(dir, 'Saved.xlsx');
      await answerDialog(app, 'btn-save-as', 'Save As', 'ctrl+a', target);
      const t1 = Date.now();
      await onDisk(target, 600000);
      const road = (Date.now() - t1) / 1000;
      await until(app, 'return /^saved /.test(document.getElementById("s-note").textContent)', 600000);
      const peak = { host: peakKb(host), web: peakKb(web) };
      // The page's part alone, in the same window: the book and its call text.
      const page = await app.evalInPage(`
        const t0 = performance.now();
        const book = SheetXlsxExport.build(SHEET_APP.doc.book, {}, SHEET_APP.doc.calc, SHEET_APP.doc.defaults);
        const t1 = performance.now();
        const text = SheetIO.messageText('export_xlsx', { path: 'x.xlsx', book: book, remember: true });
        const t2 = performance.now();
        await SheetIO.invoke('export_xlsx', { path: arguments[0], book: book, remember: false });
        return { build: (t1 - t0) / 1000, splice: (t2 - t1) / 1000, call: (performance.now() - t2) / 1000, chars: text.length };`, [target], 600000);
      const size = fs.statSync(target).size;
      console.log('save as Excel of ' + N + ' cells in the program: ' + road.toFixed(2) + ' s from the dialog\'s answer to the file (' +
        (size / 1048576).toFixed(1) + ' MB); host export of the same book alone ' + peer.toFixed(2) + ' s; ratio ' + (road / peer).toFixed(2));
      console.log('of which the page: export build ' + page.build.toFixed(2) + ' s, call text ' + page.splice.toFixed(2) + ' s (' +
        (page.chars / 1048576).toFixed(1) + ' M chars); the export call through the bridge ' + page.call.toFixed(2) + ' s');
      console.log('peak memory over the save: host ' + mb(peak.host) + ' MB (' + mb(before.host) + ' MB before), web process ' +
        mb(peak.web) + ' MB (' + mb(before.web) + ' MB before); book text ' + (fs.statSync(book).size / 1048576).toFixed(1) + ' MB');
    } finally {
      await app.stop();
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch((e) => { console.error(e); process.exit(1); });
