'use strict';
// The Excel exchange on the page at file scale: the import reply of an
// N-cell workbook built into stores, and the workbook built into the export
// book. Prints seconds and heap for each build. The peer, measured in the same
// run, is the floor each build stands on: writing the same cells into fresh
// stores (import) and walking the stores' entries (export), so the ratios
// show what the builds add.
// Usage: node --expose-gc bench/xlsx-page/build.js [N]   (default 1000000)
const path = require('node:path');
const { pageFile } = require(path.join(__dirname, '..', '..', 'tests', 'js', 'helpers', 'page.js'));
const SRC = path.join(__dirname, '..', '..', 'src');
for (const m of ['values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'cells', 'looks', 'workbook', 'xlsx-rules', 'xlsx-import', 'xlsx-export']) {
  require(pageFile(m));
}
const { Cells } = globalThis.SheetCells;
const { Workbook } = globalThis.SheetWorkbook;
const I = globalThis.SheetXlsxImport;
const E = globalThis.SheetXlsxExport;
const FN = globalThis.SheetFunctions;

const N = Number(process.argv[2]) || 1000000;
if (typeof global.gc !== 'function') {
  console.error('run with node --expose-gc');
  process.exit(2);
}
const COLS = 10;

// A sheet of N cells: numbers, texts, dates, a styled header row and one
// formula in every hundred cells, as a reply carries them.
function reply() {
  const cells = [];
  const bold = { b: true };
  const date = { fmt: 'date' };
  for (let i = 0; i < N; i++) {
    const c = i % COLS, r = Math.floor(i / COLS);
    let src, style = null, value = null;
    if (r === 0) { src = 'Head' + c; style = bold; }
    else if (i % 100 === 7) { src = '=SUM(A' + r + ':B' + r + ')'; value = r; }
    else if (i % 100 === 9) { src = '=VLOOKUP(A' + r + ',A1:B9,2)'; value = 1; }
    else if (c === 3) { src = String(19000 + (r % 3000)); style = date; }
    else if (c === 5) { src = 'text ' + (r % 1000); }
    else { src = String(r * COLS + c); }
    cells.push({ c, r, src, value, pending: false, array: false, array_ref: null, link: false, style });
  }
  return { sheets: [{ name: 'Data', cells, widths: { 0: 80 }, heights: {}, frozen: { rows: 1, cols: 0 }, merges: [] }], names: [], lost: [], calc: null, defaults: null };
}

const quietStore = () => {
  const warn = console.warn;
  console.warn = () => {};
  try { return new Cells(); } finally { console.warn = warn; }
};

function timed(fn) {
  global.gc();
  const heap0 = process.memoryUsage().heapUsed;
  const t0 = process.hrtime.bigint();
  const out = fn();
  const s = Number(process.hrtime.bigint() - t0) / 1e9;
  const heap = process.memoryUsage().heapUsed - heap0;
  return { out, s, heap };
}

const mb = (b) => (b / 1048576).toFixed(1);
const payload = reply();

// Import: the floor is writing the same texts into a store with no engine.
const floorIn = timed(() => {
  const st = quietStore();
  const e = st.engine; st.engine = null;
  for (const x of payload.sheets[0].cells) { if (x.src) st.set(x.c, x.r, x.src); if (x.style) st.setStyle(x.c, x.r, x.style); }
  st.engine = e;
  return st;
});
floorIn.out = null;
const imp = timed(() => I.build(payload, quietStore, FN.originOf));
console.log('import build ' + N + ' cells: ' + imp.s.toFixed(3) + ' s, heap +' + mb(imp.heap) + ' MB; store writes alone ' +
  floorIn.s.toFixed(3) + ' s; ratio ' + (imp.s / floorIn.s).toFixed(2));

// The workbook adopts the stores without calculating: what is measured is the book.
const wb = new Workbook();
for (const s of imp.out.sheets) wb.adopt(s);
const floorOut = timed(() => { let n = 0; for (const s of wb.sheets) for (const x of s.cells.entries()) n += x.c; return n; });
const exp = timed(() => E.build(wb, { title: 'Bench' }, null, null));
console.log('export build ' + N + ' cells: ' + exp.s.toFixed(3) + ' s, heap +' + mb(exp.heap) + ' MB; entries walk alone ' +
  floorOut.s.toFixed(3) + ' s; ratio ' + (exp.s / floorOut.s).toFixed(2));
console.log('peak rss ' + mb(process.resourceUsage().maxRSS * 1024) + ' MB');
