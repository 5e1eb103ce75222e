'use strict';
// Save as Excel in the real program, step by step, with LibreOffice in the
// same run: a workbook of ROWS x 20 cells (a fifth of them formulas, a bold
// header, a date and a currency column) opened, edited, then saved to a new
// .xlsx through the Save As dialog. Prints the seconds from the dialog's
// answer until the file is on disk and until the page says it is saved;
// then the steps timed apart in the same window (the page's export build,
// the call's text, the export call through the bridge) and on the host
// (build/xlsx_write --steps on the same book: reading the book, writing the
// package), the hand-over being the call less the host's part; the host's
// and the web process's peak memory over the save against the file's
// uncompressed size. Then the own format's save of the same workbook through
// the same dialog. The peer: LibreOffice through UNO opening the same file
// and storing it as xlsx, each timed alone, and as ODS. A screenshot of the
// window after the save goes to tests/out/road-save.png. Run by hand:
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/xlsx-page/road.js [ROWS]   (default 50000, 1,000,000 cells)
// With BOOK_IN_MESSAGE=1 the book goes in the call's message, as it did
// before it was sent ahead.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const ROOT = path.join(__dirname, '..', '..');
process.env.QIROSHEET_BIN = process.env.QIROSHEET_BIN || path.join(ROOT, process.env.BUILD_DIR || 'build', 'qirosheet_bench');
const { start } = require(path.join(ROOT, 'tests', 'e2e', 'harness.js'));
const { until, answerDialog, sleep } = require(path.join(ROOT, 'tests', 'e2e', 'page-wait.js'));
const WRITE = path.join(ROOT, process.env.BUILD_DIR || 'build', 'xlsx_write');

const ROWS = Number(process.argv[2]) || 50000;
const COLS = 20;
const N = ROWS * COLS;
const mb = (kb) => (kb / 1024).toFixed(0);
const col = (c) => String.fromCharCode(65 + c);

// The book of the sheet as the page sends it: a bold header, then numbers,
// texts, dates, money and every fifth cell a formula over its row; a cell
// without a look as the array of its column, row, text and value.
function bookText(rows) {
  const parts = [];
  for (let r = 0; r < rows; r++) {
    for (let c = 0; c < COLS; c++) {
      let cell;
      if (r === 0) cell = { c, r, src: 'Head' + c, style: { b: true } };
      else if (c % 5 === 4) cell = [c, r, '=' + col(c - 4) + (r + 1) + '+' + col(c - 2) + (r + 1) + '*2', 0];
      else if (c === 1) cell = { c, r, src: String(19000 + (r % 3000)), style: { fmt: 'date' } };
      else if (c === 2) cell = [c, r, 'text ' + (r % 1000)];
      else if (c === 3) cell = { c, r, src: String((r * 7) % 10000 / 100), style: { fmt: 'currency' } };
      else cell = [c, r, String(r * COLS + c)];
      parts.push(JSON.stringify(cell));
    }
  }
  return '{"sheets":[{"name":"Data","cells":[' + parts.join(',') + '],"widths":{"0":80},"frozen":{"rows":1,"cols":0}}]}';
}

// The bytes of a package's members once inflated.
function unzippedBytes(file) {
  const out = execFileSync('/usr/bin/python3', ['-c',
    'import sys, zipfile; print(sum(i.file_size for i in zipfile.ZipFile(sys.argv[1]).infolist()))', file]);
  return Number(String(out).trim());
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
    fs.writeFileSync(book, bookText(ROWS));
    const source = path.join(dir, 'Source.xlsx');
    execFileSync(WRITE, [book, source]);
    // The host's own part, alone: reading the book and writing the package.
    const hostOut = path.join(dir, 'Host.xlsx');
    const steps = spawnSync(WRITE, [book, hostOut, '--steps'], { encoding: 'utf8' });
    const hs = /file ([\d.e-]+) read ([\d.e-]+) write ([\d.e-]+)/.exec(steps.stderr || '');
    if (!hs) throw new Error('xlsx_write gave no steps: ' + steps.stderr);
    const host = { read: Number(hs[2]), write: Number(hs[3]) };
    const hp = /peak_text ([\d.]+) peak_read ([\d.]+) peak ([\d.]+)/.exec(steps.stderr || '');
    // The same with every cell through the xlsx writer, as before.
    const old = spawnSync(WRITE, [book, hostOut, '--steps', '--writer-cells'], { encoding: 'utf8' });
    const os_ = /file ([\d.e-]+) read ([\d.e-]+) write ([\d.e-]+)/.exec(old.stderr || '');
    const hostBefore = os_ ? { read: Number(os_[2]), write: Number(os_[3]) } : null;
    // The peer: LibreOffice opening the same file and storing it as xlsx.
    const lo = JSON.parse(execFileSync('/usr/bin/python3', [path.join(__dirname, 'save-libreoffice.py'), source,
      path.join(dir, 'LibreOffice.xlsx')], { encoding: 'utf8', timeout: 900000 }).trim().split('\n').pop());

    const app = await start({ document: source, timeoutMs: 600000 });
    try {
      await until(app, 'return SHEET_APP.doc.path && SHEET_APP.doc.book.sheets[0].cells.size() > 0', 600000);
      const hostPid = findBelow(process.pid, (x) => x.endsWith('qirosheet_bench'), 6);
      const web = hostPid && findBelow(hostPid, (x) => /WebKitWebProcess$/.test(x), 2);
      if (!hostPid || !web) throw new Error('the program or its web process was not found');
      await app.evalInPage('const g = SHEET_APP.grid(); g.select(0, 1); g.host.focus(); return 1');
      await app.sendKeys('7\uE007');
      // The recovery copy the edit starts is let finish first, so that the
      // save is timed alone.
      const copy = source + '.recover';
      await onDisk(copy, 600000);
      for (let last = ''; ;) {
        await sleep(300);
        const st = fs.statSync(copy);
        const now = st.size + ':' + st.mtimeMs;
        if (now === last) break;
        last = now;
      }
      const before = { host: rssKb(hostPid), web: rssKb(web) };
      resetPeak(hostPid);
      resetPeak(web);
      // The book in the call's message, as before it went ahead, for the
      // figure to compare: BOOK_IN_MESSAGE=1.
      if (process.env.BOOK_IN_MESSAGE === '1') await app.evalInPage('SheetBridge.uploadsAvailable = () => false; return 1');
      // The save's own steps as the page meets them, on the wall clock.
      await app.evalInPage(`window.__steps = {};
        const at = () => performance.timeOrigin + performance.now();
        const X = SheetXlsxExport, build = X.build;
        X.build = function () { window.__steps.buildFrom = at(); try { return build.apply(this, arguments); } finally { window.__steps.buildTo = at(); } };
        const fetch = window.fetch;
        window.fetch = function (url) {
          // Blocks of cells go to /.upload/cells, the rest to /.upload/.
          if (!String(url).startsWith('/.upload/')) return fetch.apply(this, arguments);
          const s = window.__steps;
          if (!s.upFrom) s.upFrom = at();
          s.ups = (s.ups || 0) + 1;
          return fetch.apply(this, arguments).finally(() => { s.upTo = at(); });
        };
        const invoke = SheetIO.invoke;
        SheetIO.invoke = function (name, args) {
          const from = at();
          return invoke.call(this, name, args).finally(() => { window.__steps[name] = { from, to: at() }; });
        };
        return 1`);
      const target = path.join(dir, 'Saved.xlsx');
      await answerDialog(app, 'btn-save-as', 'Save As', 'ctrl+a', target);
      const t1 = Date.now();
      await onDisk(target, 600000);
      const road = (Date.now() - t1) / 1000;
      await until(app, 'return /^saved /.test(document.getElementById("s-note").textContent)', 600000);
      const noted = (Date.now() - t1) / 1000;
      const peak = { host: peakKb(hostPid), web: peakKb(web) };
      const st = await app.evalInPage('return window.__steps');
      const rel = (ms) => ((ms - t1) / 1000).toFixed(2);
      const road1 = st.export_xlsx && st.pick_save ? 'in the save itself (s after the dialog\'s answer was seen): pick_save answered ' +
        rel(st.pick_save.to) + ', export build ' + rel(st.buildFrom) + ' to ' + rel(st.buildTo) + ', export call ' +
        rel(st.export_xlsx.from) + ' to ' + rel(st.export_xlsx.to) +
        (st.ups ? ' (the book sent ahead in ' + st.ups + ' parts from ' + rel(st.upFrom) + ' to ' + rel(st.upTo) +
          ', then the host read and wrote it)' : ' (the book in the message)') : 'the save\'s steps were not seen: ' + JSON.stringify(Object.keys(st));
      // The page's part alone, in the same window: the book and its call text.
      const again = path.join(dir, 'Again.xlsx');
      const page = await app.evalInPage(`
        const t0 = performance.now();
        const book = SheetXlsxExport.build(SHEET_APP.doc.book, {}, SHEET_APP.doc.calc, SHEET_APP.doc.defaults);
        const t1 = performance.now();
        const text = SheetIO.messageText('export_xlsx', { path: 'x.xlsx', book: book, remember: true });
        const t2 = performance.now();
        await SheetIO.invoke('export_xlsx', { path: arguments[0], book: book, remember: false });
        return { build: (t1 - t0) / 1000, splice: (t2 - t1) / 1000, call: (performance.now() - t2) / 1000, chars: text.length };`, [target], 600000);
      // The window after the big save, to be looked at.
      fs.mkdirSync(path.join(ROOT, 'tests', 'out'), { recursive: true });
      await app.screenshot(path.join(ROOT, 'tests', 'out', 'road-save.png'));
      // The own format's save of the same workbook, through the same dialog.
      await app.evalInPage('const g = SHEET_APP.grid(); g.select(0, 2); g.host.focus(); return 1');
      await app.sendKeys('8\uE007');
      const ownTarget = path.join(dir, 'Saved.wbkq');
      await answerDialog(app, 'btn-save-as', 'Save As', 'ctrl+a', ownTarget);
      const t2 = Date.now();
      await onDisk(ownTarget, 600000);
      const ownRoad = (Date.now() - t2) / 1000;
      await until(app, 'return /^saved .*wbkq/.test(document.getElementById("s-note").textContent)', 600000);
      const ownNoted = (Date.now() - t2) / 1000;
      const ownSize = fs.statSync(ownTarget).size;
      const size = fs.statSync(target).size;
      const inflated = unzippedBytes(target);
      const handOver = page.call - host.read - host.write;
      console.log('save as Excel of ' + N + ' cells (' + ROWS + ' rows x ' + COLS + ' columns, ' + (N / 5) + ' formulas)');
      console.log('QiroSheet: ' + road.toFixed(2) + ' s from the dialog\'s answer to the file (' + (size / 1048576).toFixed(1) +
        ' MB, ' + (inflated / 1048576).toFixed(1) + ' MB inflated), ' + noted.toFixed(2) + ' s to the note "saved"');
      console.log('LibreOffice (UNO, same file): open ' + lo.open.toFixed(2) + ' s, store as xlsx ' + lo.save.toFixed(2) +
        ' s (' + lo.saves.map((x) => x.toFixed(2)).join(', ') + '), peak ' + lo.peak_mb + ' MB');
      console.log('ratio save QiroSheet / LibreOffice: ' + (road / lo.save).toFixed(2) + ' (goal at most 0.5)');
      console.log('own format (.wbkq, ' + (ownSize / 1048576).toFixed(1) + ' MB): ' + ownRoad.toFixed(2) + ' s from the dialog\'s answer to the file, ' +
        ownNoted.toFixed(2) + ' s to the note "saved"; LibreOffice storing its own format (ODS) ' + lo.ods.toFixed(2) + ' s; ratio ' +
        (ownRoad / lo.ods).toFixed(2));
      console.log('steps: page export build ' + page.build.toFixed(2) + ' s, call text ' + page.splice.toFixed(2) + ' s (' +
        (page.chars / 1048576).toFixed(1) + ' M chars); the export call ' + page.call.toFixed(2) + ' s = host reading the book ' +
        host.read.toFixed(2) + ' s + writing and zip ' + host.write.toFixed(2) + ' s + hand-over ' + handOver.toFixed(2) + ' s');
      if (hostBefore) console.log('the host alone (xlsx_write): reading the book ' + host.read.toFixed(2) + ' s, writing and zip ' +
        host.write.toFixed(2) + ' s; with every cell through the xlsx writer, as before: reading ' + hostBefore.read.toFixed(2) +
        ' s, writing and zip ' + hostBefore.write.toFixed(2) + ' s');
      if (hp) console.log('the host alone (xlsx_write), peak memory: ' + Number(hp[1]).toFixed(0) + ' MB with the book text read, ' +
        Number(hp[2]).toFixed(0) + ' MB once the book is read, ' + Number(hp[3]).toFixed(0) + ' MB over the writing');
      console.log(road1);
      console.log('peak memory over the save: host ' + mb(peak.host) + ' MB (' + mb(before.host) + ' MB before, rise ' +
        mb(peak.host - before.host) + ' MB = ' + ((peak.host - before.host) * 1024 / inflated).toFixed(2) +
        'x the file inflated; goal under 1.5x), web process ' + mb(peak.web) + ' MB (' + mb(before.web) + ' MB before); book text ' +
        (fs.statSync(book).size / 1048576).toFixed(1) + ' MB');
    } finally {
      await app.stop();
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch((e) => { console.error(e); process.exit(1); });
