'use strict';
// Row looks and merged ranges at file scale:
//   - cleaning a million styled rows (a row with a style is a run of one),
//     in file order and shuffled, beside the plain sort of the same entries;
//   - 50,000 tall merges: building the lookup index (heap bytes per merge),
//     looking up cells, cleaning the list and growing selections, beside a
//     scan of the list for the same lookups.
// Usage: node --expose-gc bench/model/looks-merges.js [rows] [merges]
const path = require('node:path');
const { pageFile } = require(path.join(__dirname, '..', '..', 'tests', 'js', 'helpers', 'page.js'));
const SRC = path.join(__dirname, '..', '..', 'src');
for (const name of ['values', 'cells', 'looks', 'merges']) require(pageFile(name));
const L = globalThis.SheetLooks;
const M = globalThis.SheetMerges;

const ROWS = Number(process.argv[2]) || 1000000;
const MERGES = Number(process.argv[3]) || 50000;
const gc = typeof global.gc === 'function' ? global.gc : null;

function ms(fn) {
  const t0 = process.hrtime.bigint();
  const out = fn();
  return [Number(process.hrtime.bigint() - t0) / 1e6, out];
}

function heap() {
  if (!gc) return NaN;
  gc();
  gc();
  return process.memoryUsage().heapUsed;
}

let seed = 1;
const rand = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };

// Rows as a file gives them: a few shared style objects, every third row plain.
const styles = [{ b: true }, { fill: '#eeeeee' }, { fmt: 'currency', dp: 2 }];
const rows = [];
for (let r = 0; r < ROWS; r++) if (r % 3) rows.push([r, r, styles[(r >> 4) % styles.length]]);
const shuffled = rows.slice();
for (let i = shuffled.length - 1; i > 0; i--) { const j = rand(i + 1); [shuffled[i], shuffled[j]] = [shuffled[j], shuffled[i]]; }

const [inOrder, runs] = ms(() => L.clean(rows));
const [mixed, runs2] = ms(() => L.clean(shuffled));
const [sortMs] = ms(() => shuffled.slice().sort((a, b) => a[0] - b[0]));
if (JSON.stringify(runs) !== JSON.stringify(runs2)) throw new Error('shuffled rows cleaned differently');
console.log(`clean ${rows.length} styled rows: in order ${inOrder.toFixed(0)} ms, shuffled ${mixed.toFixed(0)} ms ` +
  `(plain sort ${sortMs.toFixed(0)} ms, ratio ${(mixed / sortMs).toFixed(2)}), ${runs.length} runs`);

// Tall merges: columns of stacked merges 2001 to 6000 rows tall.
const merges = [];
for (let c = 0; merges.length < MERGES; c += 2) {
  for (let r = 0; merges.length < MERGES && r < 1048575 - 6000; r += 6001) merges.push([c, r, c + 1, r + 2000 + rand(4000)]);
}
const h0 = heap();
const [buildMs, index] = ms(() => M.index(merges));
const perMerge = (heap() - h0) / merges.length;
const probes = Array.from({ length: 100000 }, () => [rand(merges[merges.length - 1][2] + 2), rand(1048576)]);
const [atMs, found] = ms(() => probes.reduce((n, [c, r]) => n + (index.at(c, r) ? 1 : 0), 0));
const scanProbes = probes.slice(0, 200);
const [scanMs] = ms(() => scanProbes.forEach(([c, r]) => M.find(merges, c, r)));
const perAt = (atMs * 1000) / probes.length, perScan = (scanMs * 1000) / scanProbes.length;
console.log(`index of ${merges.length} tall merges: built in ${buildMs.toFixed(0)} ms, ` +
  `${Number.isNaN(perMerge) ? '(run with --expose-gc for bytes)' : perMerge.toFixed(0) + ' heap bytes a merge'}, ` +
  `lookup ${perAt.toFixed(2)} us (list scan ${perScan.toFixed(1)} us, ratio ${(perAt / perScan).toFixed(4)}), ${found} hits`);

const [cleanMs, kept] = ms(() => M.clean(merges.concat(merges.slice(0, 1000))));
console.log(`clean ${merges.length + 1000} merges with 1000 repeats: ${cleanMs.toFixed(0)} ms, ${kept.length} kept`);

// A staircase: every merge overlaps the next, so growing A1 reaches all of them.
const stair = Array.from({ length: 20000 }, (_, i) => [i, i * 2, i + 1, i * 2 + 2]);
const [expandMs, area] = ms(() => M.expand(stair, { c0: 0, r0: 0, c1: 0, r1: 0 }));
console.log(`expand across a staircase of ${stair.length} merges: ${expandMs.toFixed(0)} ms to ${area.c1 + 1} x ${area.r1 + 1}`);
