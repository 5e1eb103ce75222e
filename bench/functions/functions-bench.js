'use strict';
// Lookup and conditional-aggregate benchmarks: calls per second of each
// function over a table of N rows, with HyperFormula (in this process) and
// LibreOffice (headless, whole processes) measured in the same run, so that
// the figures read as ratios. Our figure is the best of three runs; the
// peers, much slower, run once.
//
//   node bench/functions/functions-bench.js          every case at its sizes,
//                                                    both peers (several minutes)
//   --rows=N                                         every case over N rows
//   --only=sumifs,xlookup-exact,...                  run only these cases
//   --calls=N                                        formulas per case (10)
//   --no-hf, --no-lo                                 leave a peer out
//
// The table is bench/functions/harness.js's. Each case is a column of
// formulas with looked-up values spread over the table; the figure is the
// writing of that column in one batch into a workbook that already holds the
// table and has calculated it. The conditional aggregates run over the
// filled rows (C1:C100000) and over whole columns (C:C); the whole-column
// form is also given as a ratio to the filled-rows form. A function an
// engine lacks is reported as absent, not measured.
const path = require('node:path');
const H = require(path.join(__dirname, 'harness.js'));

const args = process.argv.slice(2);
const rowsArg = args.find((a) => a.startsWith('--rows='));
const callsArg = args.find((a) => a.startsWith('--calls='));
const CALLS = callsArg ? Number(callsArg.slice(8)) : 10;
const onlyArg = args.find((a) => a.startsWith('--only='));
const ONLY = onlyArg ? onlyArg.slice(7).split(',') : null;
const HF = args.includes('--no-hf') ? null : H.loadHF();
const WANT_LO = !args.includes('--no-lo');

// Looked-up keys spread evenly over the rows, the same in every run.
function key(i, n) { return 1 + Math.floor(((i * 7919) % CALLS + 0.5) * n / CALLS); }

// The columns a case reads: the filled rows, or whole columns.
const col = (c, n, whole) => (whole ? c + ':' + c : c + '1:' + c + n);

const BOTH = [100000, 1000000];
const BIG = [1000000];
// name, the function it needs, the sizes, whether it has a whole-column form, the formula of the i-th call.
const CASES = [
  ['sumif', 'SUMIF', [20000], false, (i, n) => '=SUMIF(C1:C' + n + ',' + (i % 100) + ',D1:D' + n + ')'],
  ['countif', 'COUNTIF', [20000], false, (i, n) => '=COUNTIF(C1:C' + n + ',">' + (i % 100) + '")'],
  ['sumifs', 'SUMIFS', BOTH, true, (i, n, w) => '=SUMIFS(' + col('D', n, w) + ',' + col('C', n, w) + ',' + (i % 100) + ',' + col('A', n, w) + ',">' + (n >> 1) + '")'],
  ['countifs', 'COUNTIFS', BOTH, true, (i, n, w) => '=COUNTIFS(' + col('C', n, w) + ',' + (i % 100) + ',' + col('A', n, w) + ',">' + (n >> 1) + '")'],
  ['countifs-not', 'COUNTIFS', BOTH, true, (i, n, w) => '=COUNTIFS(' + col('E', n, w) + ',"<>x",' + col('C', n, w) + ',"<>' + (i % 100) + '")'],
  ['averageifs', 'AVERAGEIFS', BOTH, true, (i, n, w) => '=AVERAGEIFS(' + col('D', n, w) + ',' + col('C', n, w) + ',' + (i % 100) + ')'],
  ['maxifs', 'MAXIFS', BOTH, true, (i, n, w) => '=MAXIFS(' + col('D', n, w) + ',' + col('C', n, w) + ',' + (i % 100) + ',' + col('E', n, w) + ',"x")'],
  ['vlookup-exact', 'VLOOKUP', [20000], false, (i, n) => '=VLOOKUP(' + key(i, n) + ',A1:D' + n + ',4,0)'],
  ['match-approx', 'MATCH', [20000], false, (i, n) => '=MATCH(' + (key(i, n) + 0.5) + ',A1:A' + n + ',1)'],
  ['xlookup-exact', 'XLOOKUP', BIG, false, (i, n) => '=XLOOKUP(' + key(i, n) + ',A1:A' + n + ',D1:D' + n + ')'],
  ['xlookup-below', 'XLOOKUP', BIG, false, (i, n) => '=XLOOKUP(' + (key(i, n) + 0.5) + ',A1:A' + n + ',D1:D' + n + ',,-1)'],
  ['xlookup-mode2', 'XLOOKUP', BIG, false, (i, n) => '=XLOOKUP(' + key(i, n) + ',A1:A' + n + ',D1:D' + n + ',,0,2)'],
  ['xmatch', 'XMATCH', BIG, false, (i, n) => '=XMATCH(' + key(i, n) + ',A1:A' + n + ')'],
  ['sumproduct', 'SUMPRODUCT', BIG, false, (i, n) => '=SUMPRODUCT(A1:A' + n + ',D1:D' + n + ')+' + i],
];

// Our figure is the best of three runs, on a machine shared with other work.
function best(engine, formulas) {
  let out = null;
  for (let k = 0; k < 3; k++) { const r = engine.run(formulas); if (!out || r.took < out.took) out = r; }
  return out;
}

function measure(label, engines, fn, formulas, oursTook) {
  const e = engines[fn.peer];
  if (!e) return;
  if (!e.has(fn.name)) { H.line(label + ' ' + fn.peer, 'absent (no ' + fn.name + ')'); return; }
  const r = e.run(formulas);
  // A whole-process peer whose extra time is within the noise of its loads has no figure.
  if (r.noise !== undefined && r.took <= 2 * r.noise) {
    H.line(label + ' ' + fn.peer, 'within the noise of its runs (' + r.took.toFixed(0) + ' ms more, noise ' + r.noise.toFixed(0) + ' ms)');
    return;
  }
  H.line(label + ' ' + fn.peer, CALLS / r.took * 1000, 'calls/s');
  if (fn.values) {
    const bad = fn.values.findIndex((v, i) => !H.near(H.plain(v), H.plain(r.values[i])));
    if (bad >= 0) H.line(label + ' ' + fn.peer + ' DISAGREES', formulas[bad] + ': ' + H.plain(r.values[bad]) + ' vs ' + H.plain(fn.values[bad]));
  }
  H.line(label + ' ratio qirosheet / ' + fn.peer, r.took / oursTook, 'x faster');
}

function main() {
  H.line('calls per case', CALLS);
  if (!HF && !args.includes('--no-hf')) H.line('hyperformula', 'absent (run `npm ci` in bench/engine to measure it)');
  const sizes = rowsArg ? [Number(rowsArg.slice(7))] : [...new Set(CASES.flatMap((c) => c[2]))].sort((a, b) => a - b);
  for (const n of sizes) {
    const cases = CASES.filter(([name, , at]) => (!ONLY || ONLY.includes(name)) && (rowsArg || at.includes(n)));
    if (!cases.length) continue;
    const rows = H.table(n);
    const engines = { qirosheet: H.ours(rows) };
    if (HF) engines.hyperformula = H.hyperformula(HF, rows);
    // LibreOffice calculates at least 60 formulas per case, and a million rows half as many.
    if (WANT_LO) engines.libreoffice = H.libreoffice(rows, n >= 1000000 ? 30 : 60);
    for (const [name, fn, , hasWhole, make] of cases) {
      for (const whole of hasWhole ? [false, true] : [false]) {
        const label = name + (whole ? ' whole columns' : '') + ' ' + n + ' rows';
        if (!engines.qirosheet.has(fn)) { H.line(label, 'absent (' + fn + ' is not in the function table yet)'); continue; }
        const formulas = [];
        for (let i = 0; i < CALLS; i++) formulas.push(make(i, n, whole));
        const ours = best(engines.qirosheet, formulas);
        H.line(label + ' qirosheet', CALLS / ours.took * 1000, 'calls/s');
        if (whole) {
          const filled = best(engines.qirosheet, formulas.map((f, i) => make(i, n, false)));
          H.line(label + ' qirosheet whole columns / filled rows', ours.took / filled.took, 'x the time');
        }
        measure(label, engines, { peer: 'hyperformula', name: fn, values: ours.values }, formulas, ours.took);
        measure(label, engines, { peer: 'libreoffice', name: fn, values: ours.values }, formulas, ours.took);
      }
    }
    for (const e of Object.values(engines)) if (e.destroy) e.destroy();
  }
}

main();
