'use strict';
// Taking and reading back the recovery copy of an N-cell workbook in Node:
// seconds for the snapshot (the cells text and the furniture, made in slices
// with the thread given back between them; the longest gap of a 1 ms
// heartbeat meanwhile is its longest slice), the same again after one edit
// (the untouched blocks of rows reused), for the text of the write_recovery
// call the page sends (one turn), and for the restore. The peer, measured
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
const [callT, call] = time(() => IO.messageText('write_recovery',
  { id: '', manifest: snap.manifest, html: snap.html, furniture: Object.assign({ kept: snap.kept() }, snap.furniture) }));
const record = JSON.parse(call).args;
// Inside the host the long texts go ahead of the call as request bodies, in
// parts, each made into bytes in its own turn: the longest part's turn (its
// slice and UTF-8 bytes, as fetch makes them) and the call text left.
const encoder = new TextEncoder();
let partLongest = 0, partsAll = 0, partCount = 0;
for (let at = 0; at < snap.html.length; at += IO.UPLOAD_PART) {
  const [t] = time(() => encoder.encode(snap.html.slice(at, at + IO.UPLOAD_PART)).length);
  partLongest = Math.max(partLongest, t); partsAll += t; partCount++;
}
const [aheadT, aheadCall] = time(() => IO.messageText('write_recovery',
  { id: '', manifest: snap.manifest, uploads: { html: new Array(partCount).fill('0'.repeat(32)) }, furniture: snap.furniture }));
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
console.log('  sent ahead         ' + partCount + ' parts of ' + IO.UPLOAD_PART + ' characters, ' + f(partsAll) + ' in all, the longest part ' + (partLongest * 1000).toFixed(1)
  + ' ms; the call text left ' + (aheadCall.length / 1024).toFixed(1) + ' KB in ' + (aheadT * 1000).toFixed(1) + ' ms');
console.log('  restore            ' + f(restoreT) + '   peer JSON.parse     ' + f(peerIn) + '   ratio ' + (restoreT / peerIn).toFixed(2));
})().catch((e) => { console.error(e); process.exit(1); });
