'use strict';
// Finance benchmarks: calls per second of the dated internal rate of
// return, bond prices and yields, the internal rate of return over a long
// column, the everyday loan functions and the long-life declining balance
// and loan sums, with HyperFormula (in this process) and LibreOffice
// (headless, whole processes) measured in the same run, so that the
// figures read as ratios. Our figure is the best of three runs; the peers
// run once.
//
//   node bench/functions/finance-bench.js      every case, both peers
//   --only=xirr,price,...                      run only these cases
//   --scale=N                                  a tenth of the calls: N=0.1
//   --no-hf, --no-lo                           leave a peer out
//
// Cases: 10,000 XIRR over 100 dated flows; columns of 100,000 PRICE and
// YIELD; 100 IRR over 10,000 flows; columns of 100,000 PMT, IPMT and NPV
// (NPV over ten values written in the formula);
// 1,000 VDB, CUMIPMT and CUMPRINC over lives of 1,000,000 periods. Every
// engine counts days as Excel's serials, so all get the same formulas. A
// function an engine lacks is reported as absent, not measured.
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
const FLOWS = 10000;

// The table: A holds 1..N; C the flows, one cost and then gains, on its
// first 10,000 rows; D a date every 30 days; B and E filler.
function table(n) {
  const rows = new Array(n);
  for (let r = 0; r < n; r++) {
    const flow = r === 0 ? '-1000' : r < FLOWS ? String(30 + (r % 7)) : '';
    rows[r] = [String(r + 1), 'k', flow, r < FLOWS ? String(36526 + 30 * r) : '', 'x'];
  }
  return rows;
}

// name, the function, the calls, the i-th formula for a day offset, and
// how many times LibreOffice runs the column over (a whole process varies
// by a second or two, more than a short column takes).
const A = (i) => 'A' + (i + 1);
const CASES = [
  ['xirr', 'XIRR', 10000, (i) => '=XIRR(C$1:C$100,D$1:D$100,0.05+MOD(' + A(i) + ',10)/100)', 10],
  ['price', 'PRICE', 100000, (i, o) => '=PRICE(' + o + '+MOD(' + A(i) + ',3000),' + o + '+MOD(' + A(i) + ',3000)+3650+MOD(' + A(i) + ',700),0.05,0.04+MOD(' + A(i) + ',7)/1000,100,2,MOD(' + A(i) + ',5))'],
  ['yield', 'YIELD', 100000, (i, o) => '=YIELD(' + o + '+MOD(' + A(i) + ',3000),' + o + '+MOD(' + A(i) + ',3000)+3650+MOD(' + A(i) + ',700),0.05,95+MOD(' + A(i) + ',9),100,2,MOD(' + A(i) + ',5))'],
  ['irr', 'IRR', 100, (i) => '=IRR(C$1:C$' + FLOWS + ',0.01+MOD(' + A(i) + ',5)/1000)', 20],
  ['pmt', 'PMT', 100000, (i) => '=PMT(0.05/12,360,100000+' + A(i) + ')'],
  ['ipmt', 'IPMT', 100000, (i) => '=IPMT(0.05/12,MOD(' + A(i) + ',360)+1,360,100000)'],
  ['npv', 'NPV', 100000, (i) => '=NPV(0.05+' + A(i) + '/10000000,-1000,30,31,32,33,34,35,36,30,31)'],
  ['vdb', 'VDB', 1000, (i) => '=VDB(1000000,1000,1000000,0,500000+' + A(i) + ')'],
  ['cumipmt', 'CUMIPMT', 1000, (i) => '=CUMIPMT(0.000001,1000000,100000,1,500000+' + A(i) + ',0)'],
  ['cumprinc', 'CUMPRINC', 1000, (i) => '=CUMPRINC(0.000001,1000000,100000,1,500000+' + A(i) + ',0)'],
];

function best(engine, formulas) {
  let out = null;
  for (let k = 0; k < 3; k++) { const r = engine.run(formulas); if (!out || r.took < out.took) out = r; }
  return out;
}

function measure(label, engine, peer, fn, formulas, calls, ours, repeat) {
  if (!engine) return;
  if (!engine.has(fn)) { H.line(label + ' ' + peer, 'absent (no ' + fn + ')'); return; }
  const times = repeat || 1;
  const column = [];
  for (let k = 0; k < times; k++) for (const f of formulas) column.push(f);
  const r = engine.run(column);
  r.took /= times;
  if (r.noise !== undefined) r.noise /= times;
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
  // One table serves every case: the flows need 10,000 rows, the columns of
  // formulas their own count (LibreOffice's repeated ones included).
  const most = Math.max(FLOWS, ...cases.map((c) => Math.max(1, Math.round(c[2] * SCALE)) * (WANT_LO && c[4] ? c[4] : 1)));
  const rows = table(most);
  const engines = { qirosheet: H.ours(rows) };
  if (HF) engines.hyperformula = H.hyperformula(HF, rows);
  if (WANT_LO) engines.libreoffice = H.libreoffice(rows, 0);
  for (const [name, fn, size, make, repeat] of cases) {
    const n = Math.max(1, Math.round(size * SCALE));
    const label = name + ' ' + n + ' calls';
    if (!engines.qirosheet.has(fn)) { H.line(label, 'absent (' + fn + ' is not in the function table yet)'); continue; }
    const formulas = [];
    for (let i = 0; i < n; i++) formulas.push(make(i, Y2000));
    const ours = best(engines.qirosheet, formulas);
    H.line(label + ' qirosheet', n / ours.took * 1000, 'calls/s');
    measure(label, engines.hyperformula, 'hyperformula', fn, formulas, n, ours);
    measure(label, engines.libreoffice, 'libreoffice', fn, formulas, n, ours, repeat);
  }
  for (const e of Object.values(engines)) if (e.destroy) e.destroy();
}

main();
