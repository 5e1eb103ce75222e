'use strict';
// The cell store at a million cells: time to fill it, time to walk the used
// range and heap bytes per cell, for numbers and for short texts, in two
// shapes (1000 x 1000 and one column of a million rows). The peer, measured
// in the same run, is the obvious store: a Map from "c:r" to a record
// {c, r, src, value}, filled through the same value reader.
// Usage: node --expose-gc bench/model/cells.js [N]   (default 1000000)
const path = require('node:path');
const { pageFile } = require(path.join(__dirname, '..', '..', 'tests', 'js', 'helpers', 'page.js'));
const SRC = path.join(__dirname, '..', '..', 'src');
require(pageFile('values'));
const { Cells } = require(pageFile('cells'));
const V = globalThis.SheetValues;

const N = Number(process.argv[2]) || 1000000;
if (typeof global.gc !== 'function') {
  console.error('run with node --expose-gc');
  process.exit(2);
}

// The evaluator is not what is measured here: a store detached from it is
// how a file is loaded.
function quietStore() {
  const warn = console.warn;
  console.warn = () => {};
  try { return new Cells(); } finally { console.warn = warn; }
}

class MapStore {
  constructor() { this.map = new Map(); }
  set(c, r, src) { this.map.set(c + ':' + r, { c: c, r: r, src: src, value: V.literal(src) }); }
  inRect(c1, r1, c2, r2, visit) {
    for (let r = r1; r <= r2; r++) {
      for (let c = c1; c <= c2; c++) {
        const cell = this.map.get(c + ':' + r);
        if (cell) visit(cell, c, r);
      }
    }
  }
}

function heap() {
  global.gc();
  global.gc();
  return process.memoryUsage().heapUsed + process.memoryUsage().arrayBuffers;
}

function measure(make, cols, rows, text) {
  const before = heap();
  let texts = new Array(cols * rows);
  for (let i = 0; i < texts.length; i++) texts[i] = text(i);
  const store = make();
  const t0 = process.hrtime.bigint();
  let i = 0;
  for (let r = 0; r < rows; r++) for (let c = 0; c < cols; c++) store.set(c, r, texts[i++]);
  const fill = Number(process.hrtime.bigint() - t0) / 1e6;
  texts = null;
  const bytes = (heap() - before) / (cols * rows);
  const t1 = process.hrtime.bigint();
  let seen = 0, sum = 0;
  store.inRect(0, 0, cols - 1, rows - 1, (cell) => { seen++; if (cell.value.type === 'number') sum += cell.value.n; });
  const walk = Number(process.hrtime.bigint() - t1) / 1e6;
  if (seen !== cols * rows || !(sum >= 0)) throw new Error('walk saw ' + seen + ' cells');
  return { fill: fill, walk: walk, bytes: bytes };
}

const numbers = (i) => String(i * 3);
const decimals = (i) => (i / 4).toFixed(2);
const shortTexts = (i) => 'item ' + i;

// One round first, so the figures are of compiled code and a heap that has
// already grown once to this size.
measure(quietStore, Math.round(Math.sqrt(N)), Math.round(Math.sqrt(N)), numbers);
measure(() => new MapStore(), 100, 100, numbers);

const shapes = [['1000 x 1000', Math.round(Math.sqrt(N)), Math.round(Math.sqrt(N))], ['1 x ' + N, 1, N]];
const kinds = [['numbers', numbers], ['decimals', decimals], ['short texts', shortTexts]];

for (const [shape, cols, rows] of shapes) {
  for (const [kind, text] of kinds) {
    if (cols === 1 && kind === 'decimals') continue; // keeps the default run under a minute
    const mine = measure(quietStore, cols, rows, text);
    const peer = measure(() => new MapStore(), cols, rows, text);
    console.log(`${kind}, ${shape}: fill ${mine.fill.toFixed(0)} ms (map ${peer.fill.toFixed(0)} ms, ratio ${(mine.fill / peer.fill).toFixed(2)}), ` +
      `walk ${mine.walk.toFixed(0)} ms (map ${peer.walk.toFixed(0)} ms, ratio ${(mine.walk / peer.walk).toFixed(2)}), ` +
      `${mine.bytes.toFixed(0)} bytes a cell (map ${peer.bytes.toFixed(0)}, ratio ${(mine.bytes / peer.bytes).toFixed(2)})`);
  }
}
