'use strict';
// Planning a row insert and a row delete at the top of a large sheet: a
// million numbers in A, 100,000 formulas in B reading A, and a second sheet
// of 10,000 formulas reading the first. Prints the plan's time and the heap
// it holds beside the floor measured in the same run: one pass over the
// cells through scan/srcAt plus the reference rewrite of the 110,000
// formulas, which every plan has to do.
// Times are the best of three runs.
// Usage: node --expose-gc bench/sheet-ops/lines.js [ROWS]   (default 1000000)
const path = require('node:path');
const { pageFile } = require(path.join(__dirname, '..', '..', 'tests', 'js', 'helpers', 'page.js'));
for (const m of ['values', 'formula', 'cells', 'looks', 'sheet-ops']) require(pageFile(m));
const F = globalThis.SheetFormula;
const Ops = globalThis.SheetOps;

const ROWS = Number(process.argv[2]) || 1000000;
const FORMULAS = Math.min(100000, ROWS);
const OTHER = 10000;
if (typeof global.gc !== 'function') {
  console.error('run with node --expose-gc');
  process.exit(2);
}

// The evaluator is not what is measured: a store detached from it is how a
// file is loaded.
function quietStore() {
  const warn = console.warn;
  console.warn = () => {};
  try { return new globalThis.SheetCells.Cells(); } finally { console.warn = warn; }
}

function heap() {
  global.gc();
  global.gc();
  return process.memoryUsage().heapUsed + process.memoryUsage().arrayBuffers;
}

const data = quietStore();
for (let r = 0; r < ROWS; r++) data.set(0, r, String(r * 3 + 1));
for (let r = 0; r < FORMULAS; r++) data.set(1, r, '=A' + (r + 1) + '*2');
const report = quietStore();
for (let r = 0; r < OTHER; r++) report.set(0, r, '=Data!A' + (r * 7 + 1) + '+1');
const sheets = [{ name: 'Data', cells: data }, { name: 'Report', cells: report }];

// The floor: what any plan must read and rewrite, keeping only a count.
function floor(count) {
  const own = (s) => s === null || s === 'data' || s.toLowerCase() === 'data';
  const theirs = (s) => s !== null && s.toLowerCase() === 'data';
  let n = 0;
  data.scan(0, 0, Ops.COL_MAX, Ops.ROW_MAX, (i) => {
    const src = data.srcAt(i);
    if (src.charCodeAt(0) === 61) { if (F.restructure(src, 'row', 0, count, own) !== src) n++; } else n += src.length & 1;
  });
  for (const cell of report.formulaCells()) if (F.restructure(cell.src, 'row', 0, count, theirs) !== cell.src) n++;
  return n;
}

// Best of three for the time (the machine is shared), heap held by the last.
function measure(label, fn) {
  let best = Infinity, mb = 0, size = 0;
  for (let run = 0; run < 3; run++) {
    const before = heap();
    const t0 = process.hrtime.bigint();
    let kept = fn();
    best = Math.min(best, Number(process.hrtime.bigint() - t0) / 1e6);
    mb = (heap() - before) / 1048576;
    size = typeof kept === 'number' ? kept : kept.here.writes.length + kept.follows.length;
    kept = null;
  }
  return { label: label, ms: best, mb: mb, size: size };
}

function print(x) {
  console.log(`${x.label.padEnd(34)} ${x.ms.toFixed(0).padStart(6)} ms ${x.mb.toFixed(1).padStart(7)} MB held (${x.size} entries)`);
}

console.log(`${ROWS} numbers, ${FORMULAS} formulas on the sheet, ${OTHER} reading it from another`);
for (const [name, count] of [['insert 1 row at the top', 1], ['delete the top row', -1]]) {
  const f = measure('floor: ' + name, () => floor(count));
  const p = measure('plan: ' + name, () => Ops.restructure(sheets, sheets[0], 'row', 0, count));
  print(f);
  print(p);
  console.log(`${'ratio'.padEnd(34)} ${(p.ms / f.ms).toFixed(2).padStart(6)} x   (goal: within 2x)`);
}
