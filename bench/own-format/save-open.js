'use strict';
// Saving and opening an N-cell workbook in the own format on the page, through
// the host stand-in (which keeps the package in memory): seconds and heap for
// the save (the parts, the preview and the size check) and for the open (the
// cells part read into stores and the workbook calculated once). The peer,
// measured in the same run, is JSON.stringify and JSON.parse of the same
// cells as one plain list, so the ratios show what the format adds.
// Usage: node --expose-gc bench/own-format/save-open.js [N]   (default 1000000)
//        node bench/own-format/save-open.js --browser [N]     (the same in Chromium)
const path = require('node:path');
const { pageFile } = require(path.join(__dirname, '..', '..', 'tests', 'js', 'helpers', 'page.js'));
const SRC = path.join(__dirname, '..', '..', 'src');
const MODULES = ['values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'cells', 'looks', 'merges', 'workbook', 'grid', 'keepjson', 'sheetio'];

const browser = process.argv.includes('--browser');
const N = Number(process.argv.filter((a) => !a.startsWith('--'))[2]) || 1000000;

// Runs in Node or in the page: builds the workbook, saves, opens, measures.
async function run(n, heap) {
  const IO = globalThis.SheetIO, W = globalThis.SheetWorkbook, G = globalThis.SheetGrid;
  const { Cells } = globalThis.SheetCells;
  const COLS = 10;
  const files = new Map();
  globalThis.webkit = { messageHandlers: { host: { postMessage: async (text) => {
    const call = JSON.parse(text);
    if (call.cmd === 'save_document') { files.set(call.args.path, call.args); return 'j' + JSON.stringify(call.args.path); }
    const f = files.get(call.args.path);
    return 'j' + JSON.stringify({ path: call.args.path, manifest: f.manifest, parts: f.parts, assets: f.assets, manifest_error: null });
  } } } };
  const warn = console.warn;
  console.warn = () => {};
  const wb = W.blank();
  const cells = wb.active().cells;
  const bold = { b: true };
  for (let i = 0; i < n; i++) {
    const c = i % COLS, r = Math.floor(i / COLS);
    if (r === 0) { cells.set(c, r, 'Head' + c); cells.setStyle(c, r, bold); } else if (i % 100 === 7) cells.set(c, r, '=A' + (r + 1) + '*2');
    else if (c === 5) cells.set(c, r, 'text ' + (r % 1000));
    else cells.set(c, r, String(r * COLS + c));
  }
  wb.recalcAll();
  const out = {};
  let t = Date.now();
  const base = heap();
  await IO.save({ book: wb, manifest: IO.defaultManifest('Bench', 'now') }, '/bench.wbkq', 'now', G.columnName, G.formatValue, async () => true);
  out.save_s = (Date.now() - t) / 1000;
  out.save_heap_mb = Math.round((heap() - base) / 1048576);
  const saved = files.get('/bench.wbkq');
  out.cells_json_mb = Math.round(saved.parts['data/cells.json'].length / 1048576);
  out.preview_mb = Math.round(saved.parts['content/sheet-1.html'].length / 1048576);
  t = Date.now();
  const opened = await IO.open('/bench.wbkq', () => new Cells(), true);
  const back = W.load(opened);
  out.open_s = (Date.now() - t) / 1000;
  out.open_heap_mb = Math.round((heap() - base) / 1048576);
  out.cells_back = back.active().cells.size();
  // The peer: the same cells as one plain list through the JSON serializer.
  const plain = cells.entries().map((e) => [e.c, e.r, e.src]);
  t = Date.now();
  const text = JSON.stringify(plain);
  out.peer_stringify_s = (Date.now() - t) / 1000;
  t = Date.now();
  JSON.parse(text);
  out.peer_parse_s = (Date.now() - t) / 1000;
  console.warn = warn;
  delete globalThis.webkit;
  return out;
}

function print(out) {
  console.log('cells ' + N);
  for (const [k, v] of Object.entries(out)) console.log(k + ' ' + v);
  console.log('save_vs_stringify ' + (out.save_s / Math.max(out.peer_stringify_s, 0.001)).toFixed(1));
  console.log('open_vs_parse ' + (out.open_s / Math.max(out.peer_parse_s, 0.001)).toFixed(1));
}

async function inNode() {
  for (const m of MODULES) require(pageFile(m));
  const gc = typeof global.gc === 'function' ? global.gc : () => {};
  let peak = 0;
  const heap = () => { gc(); const h = process.memoryUsage().heapUsed; peak = Math.max(peak, h); return h; };
  const out = await run(N, heap);
  out.peak_heap_mb = Math.round(peak / 1048576); // at the measuring points, after a collection
  out.peak_rss_mb = Math.round(process.resourceUsage().maxRSS / 1024); // the whole process, the cells' typed arrays included
  print(out);
}

async function inBrowser() {
  const { openPage } = require(path.join(__dirname, '..', '..', 'tests', 'browser', 'harness.js'));
  const { page, origin, close } = await openPage({ timeoutMs: 300000 });
  try {
    const scripts = MODULES.map((m) => '<script src="/' + path.relative(SRC, pageFile(m)) + '"></script>').join('');
    await page.route('**/bench-own-format.html', (r) => r.fulfill({ status: 200, contentType: 'text/html', body: '<!DOCTYPE html><html><body>' + scripts + '</body></html>' }));
    await page.goto(origin + '/bench-own-format.html', { waitUntil: 'load' });
    // The page cannot force a collection, so its heap figures would be noise.
    const out = await page.evaluate('(' + run.toString() + ')(' + N + ', () => 0)');
    delete out.save_heap_mb;
    delete out.open_heap_mb;
    print(out);
  } finally {
    await close();
  }
}

(browser ? inBrowser() : inNode()).catch((e) => { console.error(e); process.exit(1); });
