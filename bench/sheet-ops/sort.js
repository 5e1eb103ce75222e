'use strict';
// Sorting a million rows of three columns (numbers, texts with runs of
// digits, texts with accents) by each column both ways. Beside each sort,
// measured in the same run: the floor, Array.prototype.sort of the same keys
// (made beforehand) on an index array with the same comparator, and the
// collator alone comparing the texts; and once, the cost of the plan's
// records alone (as many {c, r, text} write records as a sort of random rows
// makes). Times are the best of three runs.
// Usage: node bench/sheet-ops/sort.js [ROWS]   (default 1000000)
const path = require('node:path');
const { pageFile } = require(path.join(__dirname, '..', '..', 'tests', 'js', 'helpers', 'page.js'));
for (const m of ['values', 'formula', 'cells', 'looks', 'sheet-ops']) require(pageFile(m));
const Ops = globalThis.SheetOps;
const V = globalThis.SheetValues;

const ROWS = Number(process.argv[2]) || 1000000;

function quietStore() {
  const warn = console.warn;
  console.warn = () => {};
  try { return new globalThis.SheetCells.Cells(); } finally { console.warn = warn; }
}

let seed = 12345;
function rand() { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed / 0x7fffffff; }
const WORDS = ['élan', 'Eland', 'café', 'cafe', 'Zèbre', 'zebra', 'Ölfass', 'offen', 'mañana', 'naïve', 'Straße', 'résumé'];

const cells = quietStore();
const cols = [[], [], []];
for (let r = 0; r < ROWS; r++) {
  const t = [String(Math.floor(rand() * 1e6) / 100), 'item ' + Math.floor(rand() * 100000),
    WORDS[Math.floor(rand() * WORDS.length)] + ' ' + Math.floor(rand() * 1000)];
  for (let c = 0; c < 3; c++) { cells.set(c, r, t[c]); cols[c].push(t[c]); }
}
const rc = { c0: 0, r0: 0, c1: 2, r1: ROWS - 1 };

function time(fn) {
  const runs = [];
  for (let i = 0; i < 3; i++) {
    const t0 = process.hrtime.bigint();
    fn();
    runs.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  return Math.min(...runs);
}

// The floor's keys: rank, number, keyed text, as sortRange reads them.
function keysOf(c) {
  const rank = new Uint8Array(ROWS), num = new Float64Array(ROWS), txt = new Array(ROWS);
  for (let r = 0; r < ROWS; r++) {
    const v = V.literal(cols[c][r]);
    if (v.type === 'number') { num[r] = v.n; } else { rank[r] = 1; txt[r] = Ops.textKey(V.format(v)); }
  }
  return { rank, num, txt };
}

const collator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });
console.log(`${ROWS} rows of 3 columns, best of three runs`);
const records = time(() => {
  const out = [];
  for (let r = 0; r < ROWS; r++) for (let c = 0; c < 3; c++) out.push({ c: c, r: r, text: cols[c][(r * 7919) % ROWS] });
  return out.length;
});
console.log(`${'plan records alone'.padEnd(24)} ${records.toFixed(0).padStart(6)} ms (${3 * ROWS} write records)`);
for (let c = 0; c < 3; c++) {
  const k = keysOf(c);
  for (const descending of [false, true]) {
    const sign = descending ? -1 : 1;
    const cmp = (a, b) => {
      if (k.rank[a] !== k.rank[b]) return k.rank[a] - k.rank[b];
      const d = k.rank[a] === 0 ? (k.num[a] < k.num[b] ? -1 : k.num[a] > k.num[b] ? 1 : 0) : Ops.compareKeyed(k.txt[a], k.txt[b]);
      return sign * d || a - b;
    };
    const floor = time(() => { const idx = Array.from({ length: ROWS }, (_, i) => i); idx.sort(cmp); });
    let writes = 0;
    const ms = time(() => { writes = Ops.sortRange(cells, rc, c, descending).writes.length; });
    const label = `column ${'ABC'[c]} ${descending ? 'descending' : 'ascending'}`;
    let line = `${label.padEnd(24)} sortRange ${ms.toFixed(0).padStart(6)} ms (${writes} writes)  floor ${floor.toFixed(0).padStart(6)} ms  ${(ms / floor).toFixed(2)}x (goal: within 1.5x)`;
    if (c > 0 && !descending) {
      const texts = cols[c];
      const alone = time(() => { const idx = Array.from({ length: ROWS }, (_, i) => i); idx.sort((a, b) => collator.compare(texts[a], texts[b]) || a - b); });
      line += `  collator alone ${alone.toFixed(0)} ms`;
    }
    console.log(line);
  }
}
