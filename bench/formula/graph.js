'use strict';
// Dependency graph build cost: time and heap for
//   - N cells that each read the 100-row range above them (N distinct ranges),
//   - M cells that each read A1:A1000000 (one shared overflow range),
// at a tenth of the size too, so the ratio shows whether cost grows with the
// number of references (ratio near 10) or with the cells they cover.
// Then the dirty walk after a change at the top of the first column.
// Usage: node bench/formula/graph.js [N] [M]   (defaults 1000000 100000)
const path = require('node:path');
const { pageFile } = require(path.join(__dirname, '..', '..', 'tests', 'js', 'helpers', 'page.js'));
const v8 = require('node:v8');
const vm = require('node:vm');
v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');
const { Graph, key } = require(pageFile('graph'));

const N = Number(process.argv[2]) || 1000000;
const M = Number(process.argv[3]) || 100000;

function heap() {
  gc();
  return process.memoryUsage().heapUsed;
}

function measure(label, n, wire) {
  const h0 = heap();
  const t0 = process.hrtime.bigint();
  const g = new Graph();
  for (let i = 0; i < n; i++) wire(g, i);
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  const bytes = heap() - h0;
  const st = g.stats();
  console.log(label + ' x ' + n + ': build ' + ms.toFixed(0) + ' ms, heap ' + (bytes / 1048576).toFixed(1) +
    ' MB (' + Math.round(bytes / n) + ' bytes a reference), ' + st.distinctRanges + ' ranges, ' + st.tiles + ' tiles, ' +
    st.overflowRanges + ' overflow');
  return { g, ms, bytes };
}

// Column B row r reads A(r-100):A(r-1), clipped at the top.
const window100 = (g, i) => {
  const r = i + 1;
  g.setPrecedents(key(1, 1, r), [], [{ c1: 0, r1: Math.max(0, r - 100), c2: 0, r2: r - 1 }]);
};
// Column C row i reads A1:A1000000.
const wholeColumn = (g, i) => {
  g.setPrecedents(key(1, 2, i), [], [{ c1: 0, r1: 0, c2: 0, r2: 999999 }]);
};

const small = measure('100-row window', Math.round(N / 10), window100);
small.g = null;
const big = measure('100-row window', N, window100);
console.log('window: time ratio ' + (big.ms / small.ms).toFixed(1) + ', heap ratio ' + (big.bytes / small.bytes).toFixed(1) + ' for 10x the references');

let t0 = process.hrtime.bigint();
let d = big.g.dirtyFrom([key(1, 0, 500)]);
let ms = Number(process.hrtime.bigint() - t0) / 1e6;
console.log('window: dirty walk from A501: ' + d.size + ' keys in ' + ms.toFixed(1) + ' ms');
big.g = null;

const smallCol = measure('A1:A1000000', Math.round(M / 10), wholeColumn);
smallCol.g = null;
const bigCol = measure('A1:A1000000', M, wholeColumn);
console.log('whole column: time ratio ' + (bigCol.ms / smallCol.ms).toFixed(1) + ', heap ratio ' + (bigCol.bytes / smallCol.bytes).toFixed(1) + ' for 10x the references');
t0 = process.hrtime.bigint();
d = bigCol.g.dirtyFrom([key(1, 0, 777777)]);
ms = Number(process.hrtime.bigint() - t0) / 1e6;
console.log('whole column: dirty walk from A777778: ' + d.size + ' keys in ' + ms.toFixed(1) + ' ms');
bigCol.g = null;

// A chain: each cell of column D reads the one above. The dirty walk from the
// top reaches every cell, so its time per key shows whether it stays linear.
for (const n of [Math.round(N / 100), Math.round(N / 10)]) {
  const g = new Graph();
  for (let r = 1; r < n; r++) g.setPrecedents(key(1, 3, r), [{ col: 3, row: r - 1 }], []);
  t0 = process.hrtime.bigint();
  d = g.dirtyFrom([key(1, 3, 0)]);
  ms = Number(process.hrtime.bigint() - t0) / 1e6;
  console.log('chain of ' + n + ': dirty walk ' + ms.toFixed(0) + ' ms, ' + (ms * 1e6 / d.size).toFixed(0) + ' ns a key, ' + d.cycle.size + ' in cycle');
}

// Running totals: column E row r reads A1:Ar, so every range past row 4096
// overflows. A change at A1 dirties them all; the walk must not scan every
// long range at each of them.
{
  const n = Math.round(N / 10);
  const g = new Graph();
  t0 = process.hrtime.bigint();
  for (let r = 0; r < n; r++) g.setPrecedents(key(1, 4, r), [], [{ c1: 0, r1: 0, c2: 0, r2: r }]);
  const build = Number(process.hrtime.bigint() - t0) / 1e6;
  t0 = process.hrtime.bigint();
  d = g.dirtyFrom([key(1, 0, 0)]);
  ms = Number(process.hrtime.bigint() - t0) / 1e6;
  console.log('running totals x ' + n + ': build ' + build.toFixed(0) + ' ms, ' + g.stats().overflowRanges + ' overflow, dirty walk from A1 ' + d.size + ' keys in ' + ms.toFixed(0) + ' ms');
}
