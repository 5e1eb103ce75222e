'use strict';
// The automatic filter over a million rows: hiddenRows for a list of ten
// values, a number comparison and a wildcard, and menuValues of a column of
// 100,000 distinct values. Beside each, measured in the same run: a plain
// loop testing the same condition over an array of the values (a set for
// the list, a regular expression for the wildcard; for the menu, grouping
// the texts in a map and sorting them in the same text order). The cells are
// read from a cell store, as the page reads them. Times are the best of
// three runs.
// Usage: node bench/sheet-ops/filter.js [ROWS]   (default 1000000)
const path = require('node:path');
const { pageFile } = require(path.join(__dirname, '..', '..', 'tests', 'js', 'helpers', 'page.js'));
for (const m of ['values', 'formula', 'cells', 'looks', 'sheet-ops', 'autofilter']) require(pageFile(m));
const A = globalThis.SheetAutofilter;
const Ops = globalThis.SheetOps;
const V = globalThis.SheetValues;

const ROWS = Number(process.argv[2]) || 1000000;
const DISTINCT = Math.min(100000, ROWS - 1);

function quietStore() {
  const warn = console.warn;
  console.warn = () => {};
  try { return new globalThis.SheetCells.Cells(); } finally { console.warn = warn; }
}

let seed = 99;
function rand() { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed / 0x7fffffff; }

// A: "name 0" to "name 999"; B: numbers below 1000; C: distinct texts in
// the first DISTINCT data rows.
const cells = quietStore();
cells.set(0, 0, 'Name'); cells.set(1, 0, 'Qty'); cells.set(2, 0, 'Code');
const names = new Array(ROWS), qty = new Float64Array(ROWS), codes = [];
for (let r = 1; r < ROWS; r++) {
  names[r] = 'name ' + Math.floor(rand() * 1000);
  qty[r] = Math.floor(rand() * 100000) / 100;
  cells.set(0, r, names[r]);
  cells.set(1, r, String(qty[r]));
  if (r <= DISTINCT) { const code = 'code ' + (r * 7919 % 1000003); codes.push(code); cells.set(2, r, code); }
}
const valueAt = (c, r) => cells.value(c, r);
const display = (v) => V.format(v);

function time(fn) {
  const runs = [];
  for (let i = 0; i < 3; i++) {
    const t0 = process.hrtime.bigint();
    fn();
    runs.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  return Math.min(...runs);
}

const ten = [];
for (let i = 0; i < 10; i++) ten.push('name ' + i * 37);
const cases = [
  ['list of ten values', { col: 0, list: ten }, () => {
    const set = new Set(ten);
    let n = 0;
    for (let r = 1; r < ROWS; r++) if (!set.has(names[r].toLowerCase())) n++;
    return n;
  }],
  ['number comparison', { col: 1, custom: [['greaterThan', '500']] }, () => {
    let n = 0;
    for (let r = 1; r < ROWS; r++) if (!(qty[r] > 500)) n++;
    return n;
  }],
  ['wildcard', { col: 0, custom: [['equal', 'name 1*']] }, () => {
    const re = /^name 1.*$/;
    let n = 0;
    for (let r = 1; r < ROWS; r++) if (!re.test(names[r].toLowerCase())) n++;
    return n;
  }],
];

console.log(`${ROWS} rows, best of three runs`);
for (const [label, cond, loop] of cases) {
  const filter = { range: [0, 0, 2, ROWS - 1], columns: [cond] };
  let hidden = 0, peerHidden = 0;
  const ms = time(() => { hidden = A.hiddenRows(filter, valueAt, display, cells.used().rows).size; });
  const peer = time(() => { peerHidden = loop(); });
  console.log(`${('hiddenRows, ' + label).padEnd(34)} ${ms.toFixed(0).padStart(6)} ms (${hidden} hidden)  loop ${peer.toFixed(0).padStart(5)} ms (${peerHidden})  ${(ms / peer).toFixed(1)}x (goal: under 300 ms, within 3x)`);
}

const menuFilter = { range: [0, 0, 2, DISTINCT], columns: [] };
let items = 0;
const ms = time(() => { items = A.menuValues(menuFilter, 2, valueAt, display, cells.used().rows).items.length; });
const peer = time(() => {
  const groups = new Map();
  for (const t of codes) { const k = t.toLowerCase(); const g = groups.get(k); if (g) g.n++; else groups.set(k, { t: Ops.textKey(t), n: 1 }); }
  return [...groups.values()].sort((a, b) => Ops.compareKeyed(a.t, b.t)).length;
});
console.log(`${'menuValues, 100,000 distinct'.padEnd(34)} ${ms.toFixed(0).padStart(6)} ms (${items} items)  loop ${peer.toFixed(0).padStart(5)} ms  ${(ms / peer).toFixed(1)}x (goal: under 300 ms, within 3x)`);
