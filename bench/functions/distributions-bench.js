'use strict';
// Distribution benchmarks: calls per second of a column of formulas, one
// per row of the shared table, each reading its own row's number (D, 0 to
// 999) as the point or probability (a flag written 1, which every engine
// reads), with HyperFormula (in this process) and
// LibreOffice (headless, whole processes) measured in the same run, so that
// the figures read as ratios. A function an engine lacks is reported as
// absent; where a peer's values differ from ours beyond 1e-9 the first such
// row is printed. The first case, SQRT, is the engine's own cost of a
// formula that does next to nothing.
//
//   node bench/functions/distributions-bench.js     every case over 100,000 rows
//   --rows=N                                         every case over N rows
//   --only=norm-dist,binom-inv,...                   run only these cases
//   --no-hf, --no-lo                                 leave a peer out
const path = require('node:path');
const H = require(path.join(__dirname, 'harness.js'));

const args = process.argv.slice(2);
const rowsArg = args.find((a) => a.startsWith('--rows='));
const ROWS = rowsArg ? Number(rowsArg.slice(7)) : 100000;
const onlyArg = args.find((a) => a.startsWith('--only='));
const ONLY = onlyArg ? onlyArg.slice(7).split(',') : null;
const HF = args.includes('--no-hf') ? null : H.loadHF();
const WANT_LO = !args.includes('--no-lo');

// A probability strictly inside (0, 1) from row r's number.
const P = (r) => '(D' + (r + 1) + '+0.5)/1000';
// name, the function it needs, the formula of row r.
const CASES = [
  // The engine's own cost of one formula, beside which the others read.
  ['sqrt', 'SQRT', (r) => '=SQRT(D' + (r + 1) + '+1)'],
  ['norm-dist', 'NORM.DIST', (r) => '=NORM.DIST(D' + (r + 1) + '/100,5,2,1)'],
  ['t-dist-2t', 'T.DIST.2T', (r) => '=T.DIST.2T(D' + (r + 1) + '/200,7)'],
  ['beta-dist', 'BETA.DIST', (r) => '=BETA.DIST(' + P(r) + ',2.5,4,1)'],
  ['norm-inv', 'NORM.INV', (r) => '=NORM.INV(' + P(r) + ',3,2)'],
  ['t-inv', 'T.INV', (r) => '=T.INV(' + P(r) + ',7)'],
  ['beta-inv', 'BETA.INV', (r) => '=BETA.INV(' + P(r) + ',2.5,4)'],
  ['gamma-inv', 'GAMMA.INV', (r) => '=GAMMA.INV(' + P(r) + ',3,2)'],
  ['chisq-inv-rt', 'CHISQ.INV.RT', (r) => '=CHISQ.INV.RT(' + P(r) + ',9)'],
  ['f-inv', 'F.INV', (r) => '=F.INV(' + P(r) + ',5,11)'],
  ['binom-dist', 'BINOM.DIST', (r) => '=BINOM.DIST(499000+2*D' + (r + 1) + ',1000000,0.5,1)'],
  ['binom-inv', 'BINOM.INV', (r) => '=BINOM.INV(1000000,0.5,' + P(r) + ')'],
];

function main() {
  const rows = H.table(ROWS);
  const engines = { ours: H.ours(rows) };
  if (HF) engines.hyperformula = H.hyperformula(HF, rows);
  else if (!args.includes('--no-hf')) H.line('hyperformula', 'not installed (npm ci in bench/engine)');
  if (WANT_LO) {
    try { engines.libreoffice = H.libreoffice(rows, 0); } catch (e) { H.line('libreoffice', 'not available (' + e.message + ')'); }
  }
  H.line('rows', ROWS);
  for (const [name, fn, make] of CASES) {
    if (ONLY && !ONLY.includes(name)) continue;
    const formulas = new Array(ROWS);
    for (let r = 0; r < ROWS; r++) formulas[r] = make(r);
    // Our figure is the best of three runs, on a machine shared with other work.
    let mine = null;
    for (let k = 0; k < 3; k++) { const r = engines.ours.run(formulas); if (!mine || r.took < mine.took) mine = r; }
    const errors = mine.values.filter((v) => v.type === 'error').length;
    H.line(name + ' ours', ROWS / mine.took * 1000, 'calls/s' + (errors ? ' (' + errors + ' errors)' : ''));
    for (const peer of ['hyperformula', 'libreoffice']) {
      const e = engines[peer];
      if (!e) continue;
      if (!e.has(fn)) { H.line(name + ' ' + peer, 'absent (no ' + fn + ')'); continue; }
      let r;
      try { r = e.run(formulas); } catch (err) { H.line(name + ' ' + peer, 'failed (' + String(err.message).split('\n')[0].slice(0, 60) + ')'); continue; }
      if (r.noise !== undefined && r.took <= 2 * r.noise) {
        H.line(name + ' ' + peer, 'within the noise of its runs (' + r.took.toFixed(0) + ' ms more, noise ' + r.noise.toFixed(0) + ' ms)');
      } else {
        H.line(name + ' ' + peer, ROWS / r.took * 1000, 'calls/s');
        H.line(name + ' ours / ' + peer, r.took / mine.took, 'times as fast');
      }
      const bad = mine.values.findIndex((v, i) => !H.near(H.plain(v), H.plain(r.values[i])));
      if (bad >= 0) H.line(name + ' ' + peer + ' differs', formulas[bad] + ': ' + H.plain(r.values[bad]) + ' vs ours ' + H.plain(mine.values[bad]));
    }
  }
  for (const e of Object.values(engines)) if (e.destroy) e.destroy();
}

main();
