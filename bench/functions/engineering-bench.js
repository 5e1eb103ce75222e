'use strict';
// Engineering benchmarks: calls per second of a column of formulas, one per
// row of the shared table, each reading its own row's numbers (D, 0 to 999,
// and C, 0 to 99), with HyperFormula (in this process) and LibreOffice
// (headless, whole processes) measured in the same run, so that the figures
// read as ratios. A function an engine lacks is reported as absent; where a
// peer's values differ from ours beyond 1e-9 the first such row is printed.
// The first case, SQRT, is the engine's own cost of a formula that does
// next to nothing.
//
//   node bench/functions/engineering-bench.js     every case over 100,000 rows
//   --rows=N                                      every case over N rows
//   --only=besselj,convert,...                    run only these cases
//   --lo-least=N                                  LibreOffice's column holds at
//                                                 least N formulas (default
//                                                 500,000: the rows repeated)
//   --no-hf, --no-lo                              leave a peer out
const path = require('node:path');
const H = require(path.join(__dirname, 'harness.js'));

const args = process.argv.slice(2);
const rowsArg = args.find((a) => a.startsWith('--rows='));
const ROWS = rowsArg ? Number(rowsArg.slice(7)) : 100000;
const onlyArg = args.find((a) => a.startsWith('--only='));
const ONLY = onlyArg ? onlyArg.slice(7).split(',') : null;
const HF = args.includes('--no-hf') ? null : H.loadHF();
const WANT_LO = !args.includes('--no-lo');
// A whole LibreOffice process varies by seconds: its column repeats the
// rows until its cost stands out of that noise.
const leastArg = args.find((a) => a.startsWith('--lo-least='));
const LO_LEAST = leastArg ? Number(leastArg.slice(11)) : 500000;

// x from 1 to 1,000 and an order from 0 to 50, both from the row.
const X = (r) => '(D' + (r + 1) + '+1)';
const N = (r) => 'MOD(C' + (r + 1) + ',51)';
// A complex number as text, different on every row.
const Z = (r) => '"' + ((r % 97) + 1) + ((r % 2) ? '-' : '+') + ((r % 13) + 1) + 'i"';
// Prefixed units of one category each.
const UNIT_PAIRS = [['km', 'mi'], ['kg', 'lbm'], ['mW', 'HP'], ['kibyte', 'bit'], ['cm3', 'l'], ['MPa', 'atm'], ['ns', 'hr'], ['mK', 'F']];
const unitPair = (r) => UNIT_PAIRS[r % UNIT_PAIRS.length];
// name, the function it needs, the formula of row r.
const CASES = [
  ['sqrt', 'SQRT', (r) => '=SQRT(D' + (r + 1) + '+1)'],
  ['besselj', 'BESSELJ', (r) => '=BESSELJ(' + X(r) + ',' + N(r) + ')'],
  ['besselk', 'BESSELK', (r) => '=BESSELK(' + X(r) + '/10,' + N(r) + ')'],
  ['bessely', 'BESSELY', (r) => '=BESSELY(' + X(r) + ',' + N(r) + ')'],
  ['improduct', 'IMPRODUCT', (r) => '=IMPRODUCT(' + Z(r) + ',"2-3i")'],
  ['impower', 'IMPOWER', (r) => '=IMPOWER(' + Z(r) + ',3)'],
  ['imsqrt', 'IMSQRT', (r) => '=IMSQRT(' + Z(r) + ')'],
  ['convert', 'CONVERT', (r) => '=CONVERT(D' + (r + 1) + ',"' + unitPair(r)[0] + '","' + unitPair(r)[1] + '")'],
  ['dec2hex', 'DEC2HEX', (r) => '=DEC2HEX(D' + (r + 1) + '*1000+C' + (r + 1) + ')'],
  ['hex2dec', 'HEX2DEC', (r) => '=HEX2DEC("' + ((r * 7919) % 16777216).toString(16).toUpperCase() + '")'],
];

// A complex text read as its two parts, so that peers writing more or fewer
// digits still compare.
function parts(v) {
  const t = typeof v === 'string' ? v : v && typeof v === 'object' && 'type' in v && v.type === 'string' ? v.s : null;
  if (t === null) return null;
  const m = /^([+-]?[0-9.]+(?:E[+-]?\d+)?)?(?:([+-][0-9.]*(?:E[+-]?\d+)?)i)?$/i.exec(t);
  if (!m) return null;
  const im = m[2] === undefined ? 0 : m[2] === '+' || m[2] === '-' ? Number(m[2] + '1') : Number(m[2]);
  return [m[1] === undefined ? 0 : Number(m[1]), im];
}
// A number written as text counts as that number.
function norm(v) {
  const p = H.plain(v);
  return typeof p === 'string' && /^-?\d+(\.\d+)?(E[+-]?\d+)?$/i.test(p) ? Number(p) : p;
}
function agree(a, b) {
  const ta = norm(a), tb = norm(b);
  if (typeof ta === 'string' && typeof tb === 'string' && /i$/.test(ta) && /i$/.test(tb)) {
    const pa = parts(ta), pb = parts(tb);
    if (pa && pb) return H.near(pa[0], pb[0]) && H.near(pa[1], pb[1]);
  }
  return H.near(ta, tb);
}

function main() {
  const rows = H.table(ROWS);
  const engines = { ours: H.ours(rows) };
  if (HF) engines.hyperformula = H.hyperformula(HF, rows);
  else if (!args.includes('--no-hf')) H.line('hyperformula', 'not installed (npm ci in bench/engine)');
  if (WANT_LO) {
    try { engines.libreoffice = H.libreoffice(rows, LO_LEAST); } catch (e) { H.line('libreoffice', 'not available (' + e.message + ')'); }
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
      const bad = mine.values.findIndex((v, i) => !agree(v, r.values[i]));
      if (bad >= 0) H.line(name + ' ' + peer + ' differs', formulas[bad] + ': ' + H.plain(r.values[bad]) + ' vs ours ' + H.plain(mine.values[bad]));
    }
  }
  for (const e of Object.values(engines)) if (e.destroy) e.destroy();
}

main();
