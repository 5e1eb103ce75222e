'use strict';
// The Excel exchange on the page at file scale: the import reply of an
// N-cell workbook built into stores, and the workbook built into the text of
// the export call. Prints seconds and heap for each build. The peer, measured
// in the same run, is the floor each build stands on: writing the same cells
// into fresh stores (import), and JSON.stringify of the finished cells as
// plain objects (export), so the ratios show what the builds add. The export
// runs in Node and in Chromium; beside it the store's record-free walk alone.
// Usage: node --expose-gc bench/xlsx-page/build.js [N]   (default 1000000)
const path = require('node:path');
const { pageFile } = require(path.join(__dirname, '..', '..', 'tests', 'js', 'helpers', 'page.js'));
for (const m of ['values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'cells', 'looks', 'workbook', 'sheet-charts', 'xlsx-rules', 'xlsx-import', 'xlsx-export', 'sheetio']) {
  require(pageFile(m));
}
const { Cells } = globalThis.SheetCells;
const { Workbook } = globalThis.SheetWorkbook;
const I = globalThis.SheetXlsxImport;
const FN = globalThis.SheetFunctions;

const N = Number(process.argv[2]) || 1000000;
if (typeof global.gc !== 'function') {
  console.error('run with node --expose-gc');
  process.exit(2);
}

// A sheet of n cells: numbers, texts, dates, a styled header row and one
// formula in every hundred cells, as the host's reply carries them: in
// columns, each look listed once. Runs in the page too, so it takes nothing
// from this file's scope.
function reply(n) {
  const COLS = 10;
  const cols = { rows: [], c: [], src: [], styles: [{ b: true }, { fmt: 'date' }], style: [], value_at: [], value: [], flag_at: [], flag: [], array_at: [], array_ref: [] };
  for (let i = 0; i < n; i++) {
    const c = i % COLS, r = Math.floor(i / COLS);
    let src, style = 0, value = null;
    if (r === 0) { src = 'Head' + c; style = 1; }
    else if (i % 100 === 7) { src = '=SUM(A' + r + ':B' + r + ')'; value = r; }
    else if (i % 100 === 9) { src = '=VLOOKUP(A' + r + ',A1:B9,2)'; value = 1; }
    else if (c === 3) { src = String(19000 + (r % 3000)); style = 2; }
    else if (c === 5) { src = 'text ' + (r % 1000); }
    else { src = String(r * COLS + c); }
    if (c === 0) cols.rows.push(r, Math.min(COLS, n - i));
    cols.c.push(c);
    cols.src.push(src);
    cols.style.push(style);
    if (value !== null) { cols.value_at.push(i); cols.value.push(value); }
  }
  return { sheets: [{ name: 'Data', cells: cols, widths: { 0: 80 }, heights: {}, frozen: { rows: 1, cols: 0 }, merges: [] }], names: [], lost: [], calc: null, defaults: null };
}

// The export figures of one engine: the workbook is built from the reply
// without calculating, then the call text is built from it. Takes its
// collaborators from the global scope, so it runs in Node and in the page.
function exportFigures(n, makeReply, gc) {
  const g = globalThis;
  const quiet = () => {
    const warn = console.warn;
    console.warn = () => {};
    try { return new g.SheetCells.Cells(); } finally { console.warn = warn; }
  };
  const clock = () => (typeof performance !== 'undefined' ? performance.now() : Date.now());
  const best = (fn, runs) => {
    let s = Infinity, out = null;
    for (let k = 0; k < runs; k++) {
      if (gc) gc();
      out = null;
      const t0 = clock();
      out = fn();
      s = Math.min(s, (clock() - t0) / 1000);
    }
    return { s, out };
  };
  const built = g.SheetXlsxImport.build(makeReply(n), quiet, g.SheetFunctions.originOf);
  const wb = new g.SheetWorkbook.Workbook();
  for (const s of built.sheets) wb.adopt(s);
  const store = wb.sheets[0].cells;
  const E = g.SheetXlsxExport;
  const IO = g.SheetIO;
  const call = best(() => IO.messageText('export_xlsx', { path: '/b.xlsx', book: E.build(wb, { title: 'Bench' }, null, null), remember: true }), 3);
  const chars = call.out.length;
  call.out = null;
  const walk = best(() => { let x = 0; store.walk((c, r, kind) => { x += kind; }); return x; }, 3);
  // The floor: the same cells, already objects, written by JSON.stringify.
  const cells = E.plain(E.build(wb, { title: 'Bench' }, null, null)).sheets[0].cells;
  const floor = best(() => JSON.stringify(cells).length, 3);
  return { call: call.s, walk: walk.s, floor: floor.s, chars };
}

const mb = (b) => (b / 1048576).toFixed(1);

function timed(fn) {
  global.gc();
  const heap0 = process.memoryUsage().heapUsed;
  const t0 = process.hrtime.bigint();
  const out = fn();
  const s = Number(process.hrtime.bigint() - t0) / 1e9;
  const heap = process.memoryUsage().heapUsed - heap0;
  return { out, s, heap };
}

const quietStore = () => {
  const warn = console.warn;
  console.warn = () => {};
  try { return new Cells(); } finally { console.warn = warn; }
};

function report(where, f) {
  console.log(where + ' export build ' + N + ' cells into the call text (' + mb(f.chars) + ' M chars): ' + f.call.toFixed(3) +
    ' s; record-free walk alone ' + f.walk.toFixed(3) + ' s; JSON.stringify of the cells as objects (floor) ' +
    f.floor.toFixed(3) + ' s; ratio ' + (f.call / f.floor).toFixed(2));
}

async function chromium() {
  const { openPage } = require(path.join(__dirname, '..', '..', 'tests', 'browser', 'harness.js'));
  const { page, close, errors } = await openPage({ timeoutMs: 600000 });
  try {
    await page.waitForFunction(() => !!window.SheetXlsxExport && !!window.SheetIO);
    const f = await page.evaluate(({ n, mk, run }) => {
      const makeReply = new Function('return ' + mk)();
      const figures = new Function('return ' + run)();
      return figures(n, makeReply, typeof gc === 'function' ? gc : null);
    }, { n: N, mk: reply.toString(), run: exportFigures.toString() });
    if (errors.length) console.error('page errors: ' + errors.join(' | '));
    return f;
  } finally { await close(); }
}

async function main() {
  // Import: the floor is writing the same texts into a store with no engine.
  const payload = reply(N);
  const floorIn = timed(() => {
    const st = quietStore();
    const e = st.engine; st.engine = null;
    const x = payload.sheets[0].cells;
    for (let k = 0, i = 0; k < x.rows.length; k += 2) {
      for (let m = 0; m < x.rows[k + 1]; m++, i++) {
        if (x.src[i]) st.set(x.c[i], x.rows[k], x.src[i]);
        if (x.style[i]) st.setStyle(x.c[i], x.rows[k], x.styles[x.style[i] - 1]);
      }
    }
    st.engine = e;
    return st;
  });
  floorIn.out = null;
  const imp = timed(() => I.build(payload, quietStore, FN.originOf));
  console.log('import build ' + N + ' cells: ' + imp.s.toFixed(3) + ' s, heap +' + mb(imp.heap) + ' MB; store writes alone ' +
    floorIn.s.toFixed(3) + ' s; ratio ' + (imp.s / floorIn.s).toFixed(2));
  imp.out = null;

  report('node', exportFigures(N, reply, global.gc));
  console.log('node peak rss ' + mb(process.resourceUsage().maxRSS * 1024) + ' MB');
  try {
    report('chromium', await chromium());
  } catch (e) {
    console.log('chromium: not measured (' + String(e && e.message || e).split('\n')[0] + ')');
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
