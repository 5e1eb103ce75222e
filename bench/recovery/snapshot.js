'use strict';
// Taking and reading back the recovery copy of an N-cell workbook in Node:
// seconds for the snapshot (the cells text and the furniture), for the text of
// the write_recovery call the page sends, and for the restore. All of the
// snapshot and the call's text run in one turn of the page's thread, so their
// sum is the stall a copy causes while the person types. The peer, measured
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

const [saveT] = time(() => IO.cellsToJson(wb.sheets, null));
const [snapT, snap] = time(() => R.snapshot(doc, ''));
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
console.log('  snapshot           ' + f(snapT) + '   floor: the cells text alone, as a save writes it, ' + f(saveT));
console.log('  call text          ' + f(callT));
console.log('  one-turn stall     ' + f(snapT + callT) + '   peer JSON.stringify ' + f(peerOut) + '   ratio ' + ((snapT + callT) / peerOut).toFixed(2));
console.log('  restore            ' + f(restoreT) + '   peer JSON.parse     ' + f(peerIn) + '   ratio ' + (restoreT / peerIn).toFixed(2));
