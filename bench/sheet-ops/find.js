'use strict';
// Find over a million cells (1000 columns by 1000 rows of short texts and
// numbers), in both "look in" modes, for a query with 600 hits and one with
// none. The peer, measured in the same run, is String.prototype.includes
// over an array of the same texts already in lower case: the least a search
// without case can do.
// Usage: node bench/sheet-ops/find.js [SIDE]   (default 1000)
const path = require('node:path');
const { pageFile } = require(path.join(__dirname, '..', '..', 'tests', 'js', 'helpers', 'page.js'));
for (const m of ['values', 'numfmt', 'cells', 'find']) require(pageFile(m));
const Find = globalThis.SheetFind;

const SIDE = Number(process.argv[2]) || 1000;

function quietStore() {
  const warn = console.warn;
  console.warn = () => {};
  try { return new globalThis.SheetCells.Cells(); } finally { console.warn = warn; }
}

// Texts "item 123" and numbers; 600 cells hold "Needle".
const N = SIDE * SIDE;
const every = Math.floor(N / 600);
const cells = quietStore();
const texts = new Array(N);
let k = 0;
for (let r = 0; r < SIDE; r++) {
  for (let c = 0; c < SIDE; c++, k++) {
    const text = k % every === 0 && k / every < 600 ? 'a Needle ' + k : k % 2 ? 'item ' + k : String(k * 7);
    cells.set(c, r, text);
    texts[k] = text.toLowerCase();
  }
}
const sheets = [{ id: 1, name: 'Data', cells: cells }];

function time(fn) {
  fn();
  const runs = [];
  for (let i = 0; i < 3; i++) {
    const t0 = process.hrtime.bigint();
    fn();
    runs.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  return Math.min(...runs);
}

function peer(q) {
  let n = 0;
  for (let i = 0; i < texts.length; i++) if (texts[i].includes(q)) n++;
  return n;
}

console.log(`${N} cells, best of three runs`);
for (const [label, q] of [['600 hits', 'needle'], ['no hit', 'haystack']]) {
  const p = time(() => peer(q));
  console.log(`${('includes, ' + label).padEnd(30)} ${p.toFixed(0).padStart(6)} ms (${peer(q)} hits)`);
  for (const lookIn of ['formulas', 'values']) {
    const opts = { lookIn: lookIn };
    const ms = time(() => Find.find(sheets, q, opts, 1));
    const got = Find.find(sheets, q, opts, 1);
    console.log(`${('find ' + lookIn + ', ' + label).padEnd(30)} ${ms.toFixed(0).padStart(6)} ms (${got.total} hits, ${got.rows.length} listed)  ${(ms / p).toFixed(1)}x   (goal: within 3x, under 1000 ms)`);
  }
}
