'use strict';
// Taking and reading back the recovery copy of an N-cell workbook in Node:
// seconds for the snapshot (the cells text and the furniture, made in slices
// with the thread given back between them; the longest gap of a 1 ms
// heartbeat meanwhile is its longest slice), the same again after one edit
// (the untouched blocks of rows reused), for sending the cells text ahead of
// the call in parts as the page does inside the host, for the text of the
// write_recovery call with the cells in it (one turn: stand-in hosts), and
// for the restore. The peer, measured
// in the same run, is JSON.stringify and JSON.parse of the same cells as one
// plain list; the floor is the cells text alone, which a save writes too.
// Usage: node bench/recovery/snapshot.js [N]   (default 1000000)
const path = require('node:path');
const { loadPage } = require(path.join(__dirname, '..', '..', 'tests', 'js', 'helpers', 'page.js'));

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'cells', 'looks', 'workbook', 'keepjson',
  'sheet-images', 'sheetio', 'recovery');
const N = Number(process.argv[2]) || 1000000;
const IO = globalThis.SheetIO, W = globalThis.SheetWorkbook, R = globalThis.SheetRecovery;
const { Cells } = globalThis.SheetCells;
const COLS = 10;

const warn = console.warn;
console.warn = () => {};
const wb = W.blank();
const store = wb.active().cells;
const rows = Math.ceil(N / COLS);
const cols = new Int32Array(N), rws = new Int32Array(N), texts = new Array(N);
for (let i = 0; i < N; i++) {
  cols[i] = i % COLS; rws[i] = Math.floor(i / COLS);
  texts[i] = i % COLS === 0 ? 'item ' + rws[i] : i % COLS === 9 ? '=B' + (rws[i] + 1) + '*2' : String((i * 7919) % 100000 / 100);
}
wb.engine.batch(() => store.setCells(cols, rws, texts));
wb.recalcAll();
console.warn = warn;

const doc = {
  path: null, book: wb, format: 'wbkq', manifest: IO.defaultManifest('Bench', '2026-01-01T00:00:00Z'),
  lost: [], lostAccepted: false, uncalculated: [], calc: null, defaults: null, extras: null, keptRev: 1,
};
const secs = (t0) => (Number(process.hrtime.bigint() - t0) / 1e9);
const time = (fn) => { const t0 = process.hrtime.bigint(); const v = fn(); return [secs(t0), v]; };

(async () => {
const [saveT] = time(() => IO.cellsToJson(wb.sheets, null));
async function sliced() {
  let last = performance.now(), longest = 0;
  const beat = setInterval(() => { const t = performance.now(); longest = Math.max(longest, t - last); last = t; }, 1);
  const t0 = process.hrtime.bigint();
  const snap = await R.snapshot(doc, '');
  const took = secs(t0);
  clearInterval(beat);
  return [took, snap, longest];
}
const [snapT, snap, snapGap] = await sliced();
store.set(2, 17, 'typed');
const [againT, , againGap] = await sliced();
// Inside the host the long texts go ahead of the call as request bodies:
// the cells text's pieces put together into parts, each made into bytes (as
// fetch does) in its own turn. A stand-in scheme takes them here; the figures
// are the longest turn meanwhile (a 1 ms heartbeat) and the call text left.
globalThis.location = { protocol: 'qiro:' };
globalThis.webkit = { messageHandlers: { host: { postMessage: async () => 'jnull' } } };
const encoder = new TextEncoder();
let partCount = 0, partLongest = 0;
globalThis.fetch = async (url, init) => {
  const [t] = time(() => encoder.encode(init.body).length);
  partLongest = Math.max(partLongest, t); partCount++;
  return new Response(partCount.toString(16).padStart(32, '0'));
};
const [aheadT, ahead, aheadGap] = await (async () => {
  let last = performance.now(), longest = 0;
  const beat = setInterval(() => { const t = performance.now(); longest = Math.max(longest, t - last); last = t; }, 1);
  const t0 = process.hrtime.bigint();
  const uploads = await IO.sendAhead({ html: snap.htmlPieces });
  const took = secs(t0);
  clearInterval(beat);
  return [took, uploads, longest];
})();
const [leftT, leftCall] = time(() => IO.messageText('write_recovery',
  { id: '', manifest: snap.manifest, uploads: ahead, furniture: snap.furniture }));
delete globalThis.location; delete globalThis.webkit; delete globalThis.fetch;
const [callT, call] = time(() => IO.messageText('write_recovery',
  { id: '', manifest: snap.manifest, html: snap.html, furniture: Object.assign({ kept: snap.kept() }, snap.furniture) }));
const record = JSON.parse(call).args;
const [restoreT, opened] = time(() => R.restore(record, () => new Cells()));
if (!opened || opened.sheets[0].cells.size() !== store.size()) throw new Error('the copy did not come back whole');

const plain = [];
for (const e of store.entries()) plain.push([e.c, e.r, e.src]);
const [peerOut, peerText] = time(() => JSON.stringify(plain));
const [peerIn] = time(() => JSON.parse(peerText));

const f = (x) => x.toFixed(3) + ' s';
console.log('recovery copy of ' + store.size() + ' cells (' + rows + ' rows x ' + COLS + ' columns), '
  + (call.length / 1048576).toFixed(1) + ' MB of call text');
console.log('  snapshot           ' + f(snapT) + ' in slices, the longest ' + snapGap.toFixed(1) + ' ms   floor: the cells text alone in one turn, as a save writes it, ' + f(saveT));
console.log('  after one edit     ' + f(againT) + ' in slices, the longest ' + againGap.toFixed(1) + ' ms');
console.log('  call text          ' + f(callT) + ' in one turn   peer JSON.stringify ' + f(peerOut) + '   ratio ' + (callT / peerOut).toFixed(2));
console.log('  sent ahead         ' + partCount + ' parts of at most ' + IO.UPLOAD_PART + ' characters from ' + snap.htmlPieces.length + ' pieces, ' + f(aheadT)
  + ' in all, the longest turn ' + aheadGap.toFixed(1) + ' ms (the longest part\'s bytes ' + (partLongest * 1000).toFixed(1) + ' ms); the call text left '
  + (leftCall.length / 1024).toFixed(1) + ' KB in ' + (leftT * 1000).toFixed(1) + ' ms');
console.log('  restore            ' + f(restoreT) + '   peer JSON.parse     ' + f(peerIn) + '   ratio ' + (restoreT / peerIn).toFixed(2));
})().catch((e) => { console.error(e); process.exit(1); });
