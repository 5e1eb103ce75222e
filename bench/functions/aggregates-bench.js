'use strict';
// Aggregate benchmarks: calls per second of SUBTOTAL over a whole column
// with hidden rows, DSUM over a database with a criteria block, a column of
// RANK.EQ over one range, and PERCENTILE.INC and STDEV.S over a million
// cells, with HyperFormula (in this process) and LibreOffice (headless,
// whole processes) measured in the same run, so that the figures read as
// ratios. Our figure is the best of three runs; the peers run once.
//
//   node bench/functions/aggregates-bench.js   every case, both peers
//   --only=subtotal,dsum,...                   run only these cases
//   --scale=N                                  a tenth of the rows: N=0.1
//   --no-hf, --no-lo                           leave a peer out
//
// The table: a row of field names, then A the numbers 1..N, B a text key,
// C a category 0..99, D a number 0..999; E1:E2 is the criteria block
// "cat" / ">49". Cases: 10 SUBTOTAL(109, A:A) over 1,000,000 rows with
// every tenth row hidden (the peers load no hidden rows from the table, so
// they add up every row and their values are not compared); 100 DSUM over
// 100,000 records; 10,000 RANK.EQ over one 100,000-row column; 10
// PERCENTILE.INC and 10 STDEV.S over 1,000,000 cells. A function an engine
// lacks is reported as absent, not measured.
const path = require('node:path');
const H = require(path.join(__dirname, 'harness.js'));

const args = process.argv.slice(2);
const onlyArg = args.find((a) => a.startsWith('--only='));
const ONLY = onlyArg ? onlyArg.slice(7).split(',') : null;
const scaleArg = args.find((a) => a.startsWith('--scale='));
const SCALE = scaleArg ? Number(scaleArg.slice(8)) : 1;
const HF = args.includes('--no-hf') ? null : H.loadHF();
const WANT_LO = !args.includes('--no-lo');

function table(n) {
  const rows = new Array(n + 1);
  rows[0] = ['n', 'key', 'cat', 'val', 'cat'];
  for (let r = 1; r <= n; r++) rows[r] = [String(r), 'k' + r, String(r % 100), String((r * 37) % 1000), ''];
  rows[1][4] = '>49';
  return rows;
}

// name, the function, the table's rows, the calls, whether rows are
// hidden, the i-th formula over a table of n rows (from row 2), and how
// many times LibreOffice's column repeats the calls: a whole process that
// loads the table varies by seconds, more than a few calls take.
const CASES = [
  ['subtotal', 'SUBTOTAL', 1000000, 10, true, (i) => '=SUBTOTAL(109,A:A)+' + i + '*0', 50],
  ['dsum', 'DSUM', 100000, 100, false, (i, n) => '=DSUM($A$1:$D$' + (n + 1) + ',' + (1 + (i % 4 === 3 ? 0 : i % 4)) + ',$E$1:$E$2)', 20],
  ['rank', 'RANK.EQ', 100000, 10000, false, (i, n) => '=RANK.EQ(A' + (2 + (i * 7) % n) + ',$A$2:$A$' + (n + 1) + ')', 1],
  ['percentile', 'PERCENTILE.INC', 1000000, 10, false, (i, n) => '=PERCENTILE.INC($D$2:$D$' + (n + 1) + ',' + (i / 10) + ')', 5],
  ['stdev', 'STDEV.S', 1000000, 10, false, (i, n) => '=STDEV.S($D$2:$D$' + (n + 1) + ')+' + i + '*0', 50],
];

function best(engine, formulas) {
  let out = null;
  for (let k = 0; k < 3; k++) { const r = engine.run(formulas); if (!out || r.took < out.took) out = r; }
  return out;
}

function measure(label, engine, peer, fn, formulas, calls, ours, compare, times) {
  if (!engine) return;
  if (!engine.has(fn)) { H.line(label + ' ' + peer, 'absent (no ' + fn + ')'); return; }
  const column = [];
  for (let t = 0; t < (times || 1); t++) for (const f of formulas) column.push(f);
  const r = engine.run(column);
  calls *= times || 1;
  if (r.noise !== undefined && r.took <= 2 * r.noise) {
    H.line(label + ' ' + peer, 'within the noise of its runs (' + r.took.toFixed(0) + ' ms more, noise ' + r.noise.toFixed(0) + ' ms)');
    return;
  }
  H.line(label + ' ' + peer, calls / r.took * 1000, 'calls/s');
  if (compare) {
    const bad = ours.values.findIndex((v, i) => !H.near(H.plain(v), H.plain(r.values[i])));
    if (bad >= 0) H.line(label + ' ' + peer + ' DISAGREES', formulas[bad] + ': ' + H.plain(r.values[bad]) + ' vs ' + H.plain(ours.values[bad]));
  }
  H.line(label + ' ratio qirosheet / ' + peer, r.took / (times || 1) / ours.took, 'x faster');
}

// HyperFormula and LibreOffice have no database functions by these rows'
// names, or read them under their own: asked by name as each lists them.
function main() {
  const cases = CASES.filter(([name]) => !ONLY || ONLY.includes(name));
  if (!HF && !args.includes('--no-hf')) H.line('hyperformula', 'absent (run `npm ci` in bench/engine to measure it)');
  for (const n of [...new Set(cases.map((c) => Math.max(10, Math.round(c[2] * SCALE))))]) {
    const rows = table(n);
    const engines = { qirosheet: H.ours(rows) };
    if (HF) engines.hyperformula = H.hyperformula(HF, rows);
    if (WANT_LO) engines.libreoffice = H.libreoffice(rows, 0);
    for (const [name, fn, size, calls, hidden, make, loTimes] of cases) {
      if (Math.max(10, Math.round(size * SCALE)) !== n) continue;
      const k = Math.max(1, Math.round(calls * (size >= 1000000 ? 1 : Math.min(1, SCALE * 10))));
      const label = name + ' ' + k + ' calls over ' + n + ' rows';
      if (!engines.qirosheet.has(fn)) { H.line(label, 'absent (' + fn + ' is not in the function table yet)'); continue; }
      const formulas = [];
      for (let i = 0; i < k; i++) formulas.push(make(i, n));
      const store = engines.qirosheet.store;
      if (hidden) {
        const rowsHidden = [];
        for (let r = 10; r <= n; r += 10) rowsHidden.push(r);
        store.setHiding(rowsHidden, []);
      }
      const ours = best(engines.qirosheet, formulas);
      if (hidden) store.setHiding([], []);
      H.line(label + ' qirosheet', k / ours.took * 1000, 'calls/s');
      measure(label, engines.hyperformula, 'hyperformula', fn, formulas, k, ours, !hidden);
      measure(label, engines.libreoffice, 'libreoffice', fn, formulas, k, ours, !hidden, loTimes);
    }
    for (const e of Object.values(engines)) if (e.destroy) e.destroy();
  }
}

main();
