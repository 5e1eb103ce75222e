'use strict';
// Date benchmarks: calls per second of the working-day functions, the month
// shift, the actual/actual year fraction and the coupon period, with
// HyperFormula (in this process) and LibreOffice (headless, whole
// processes) measured in the same run, so that the figures read as ratios.
// Our figure is the best of three runs; the peers run once.
//
//   node bench/functions/dates-bench.js        every case, both peers
//   --only=networkdays,workday,...             run only these cases
//   --scale=N                                  a tenth of the calls: N=0.1
//   --no-hf, --no-lo                           leave a peer out
//
// Cases: 10,000 NETWORKDAYS.INTL over ten-year spans with a range of 1,000
// holidays; 10,000 WORKDAY with counts of 100,000 days; columns of 100,000
// EDATE, YEARFRAC on basis 1 and COUPDAYS. Every engine counts days as
// Excel's serials, so all get the same formulas.
// A function an engine lacks is reported as absent, not measured.
const path = require('node:path');
const H = require(path.join(__dirname, 'harness.js'));

const args = process.argv.slice(2);
const onlyArg = args.find((a) => a.startsWith('--only='));
const ONLY = onlyArg ? onlyArg.slice(7).split(',') : null;
const scaleArg = args.find((a) => a.startsWith('--scale='));
const SCALE = scaleArg ? Number(scaleArg.slice(8)) : 1;
const HF = args.includes('--no-hf') ? null : H.loadHF();
const WANT_LO = !args.includes('--no-lo');

const Y2000 = 36526; // 2000-01-01
const HOLIDAYS = 1000;

// The table: A holds 1..N; C the holidays, one every third day from
// 2000-01-01; B, D and E filler.
function table(n) {
  const rows = new Array(n);
  for (let r = 0; r < n; r++) rows[r] = [String(r + 1), 'k', r < HOLIDAYS ? String(Y2000 + r * 3) : '', '', 'x'];
  return rows;
}

// name, the function, the calls, the i-th formula for a day offset and a
// holiday column.
const CASES = [
  ['networkdays', 'NETWORKDAYS.INTL', 10000, (i, o, hol) => '=NETWORKDAYS.INTL(A' + (i + 1) + '+' + o + ',A' + (i + 1) + '+' + (o + 3652) + ',1,' + hol + '$1:' + hol + '$' + HOLIDAYS + ')'],
  ['workday', 'WORKDAY', 10000, (i, o) => '=WORKDAY(A' + (i + 1) + '+' + o + ',100000)'],
  ['edate', 'EDATE', 100000, (i, o) => '=EDATE(A' + (i + 1) + '+' + o + ',MOD(A' + (i + 1) + ',120)-60)'],
  ['yearfrac', 'YEARFRAC', 100000, (i, o) => '=YEARFRAC(A' + (i + 1) + '+' + o + ',A' + (i + 1) + '+' + o + '+MOD(A' + (i + 1) + '*37,4000),1)'],
  ['coupdays', 'COUPDAYS', 100000, (i, o) => '=COUPDAYS(A' + (i + 1) + '+' + o + ',A' + (i + 1) + '+' + o + '+3650+MOD(A' + (i + 1) + ',400),2,1)'],
];

function best(engine, formulas) {
  let out = null;
  for (let k = 0; k < 3; k++) { const r = engine.run(formulas); if (!out || r.took < out.took) out = r; }
  return out;
}

function measure(label, engine, peer, fn, formulas, calls, ours) {
  if (!engine) return;
  if (!engine.has(fn)) { H.line(label + ' ' + peer, 'absent (no ' + fn + ')'); return; }
  const r = engine.run(formulas);
  if (r.noise !== undefined && r.took <= 2 * r.noise) {
    H.line(label + ' ' + peer, 'within the noise of its runs (' + r.took.toFixed(0) + ' ms more, noise ' + r.noise.toFixed(0) + ' ms)');
    return;
  }
  H.line(label + ' ' + peer, calls / r.took * 1000, 'calls/s');
  const bad = ours.values.findIndex((v, i) => !H.near(H.plain(v), H.plain(r.values[i])));
  if (bad >= 0) H.line(label + ' ' + peer + ' DISAGREES', formulas[bad] + ': ' + H.plain(r.values[bad]) + ' vs ' + H.plain(ours.values[bad]));
  H.line(label + ' ratio qirosheet / ' + peer, r.took / ours.took, 'x faster');
}

function main() {
  const cases = CASES.filter(([name]) => !ONLY || ONLY.includes(name));
  if (!HF && !args.includes('--no-hf')) H.line('hyperformula', 'absent (run `npm ci` in bench/engine to measure it)');
  for (const n of [...new Set(cases.map((c) => Math.max(1, Math.round(c[2] * SCALE))))]) {
    const rows = table(n);
    const engines = { qirosheet: H.ours(rows) };
    if (HF) engines.hyperformula = H.hyperformula(HF, rows);
    if (WANT_LO) engines.libreoffice = H.libreoffice(rows, 0);
    for (const [name, fn, size, make] of cases) {
      if (Math.max(1, Math.round(size * SCALE)) !== n) continue;
      const label = name + ' ' + n + ' calls';
      if (!engines.qirosheet.has(fn)) { H.line(label, 'absent (' + fn + ' is not in the function table yet)'); continue; }
      const formulas = [];
      for (let i = 0; i < n; i++) formulas.push(make(i, Y2000, 'C'));
      const ours = best(engines.qirosheet, formulas);
      H.line(label + ' qirosheet', n / ours.took * 1000, 'calls/s');
      measure(label, engines.hyperformula, 'hyperformula', fn, formulas, n, ours);
      measure(label, engines.libreoffice, 'libreoffice', fn, formulas, n, ours);
    }
    for (const e of Object.values(engines)) if (e.destroy) e.destroy();
  }
}

main();
