'use strict';
// The whole differential check: every formula of the argument grids in
// tests/fixtures/functions/differential-grid.js evaluated here against the
// answers LibreOffice and Gnumeric gave (stored in differential-cases.json,
// or computed again with --live where soffice and ssconvert are installed).
// Prints per family the cases, those agreeing with both peers, with one (the
// peers differ), with none (Excel's rule decides, with its reason) and the
// faults, with the time the evaluation took; exits 1 on a fault.
//
//   node bench/functions/differential-bench.js            the stored answers
//   --live                                                 ask the peers again
//   --reasons                                              list every case Excel's rule decides
const path = require('node:path');
const FIX = path.join(__dirname, '..', '..', 'tests', 'fixtures');
const D = require(path.join(FIX, 'functions', 'differential.js'));

const args = process.argv.slice(2);
let fixture = require(path.join(FIX, 'functions', 'differential-cases.json'));
if (args.includes('--live')) {
  const { computeInPeer, computeInGnumeric } = require(path.join(FIX, 'peer-office.js'));
  const { INPUTS, FAMILIES } = require(path.join(FIX, 'functions', 'differential-grid.js'));
  const all = Object.entries(FAMILIES).flatMap(([family, fs]) => fs.map((f) => [family, f]));
  const t = Date.now();
  const lo = computeInPeer(INPUTS, all.map(([, f]) => f), INPUTS[0].length, 'differential');
  const gn = computeInGnumeric(INPUTS, all.map(([, f]) => f), INPUTS[0].length, 'differential');
  console.log('peers: ' + lo.version + ', ' + gn.version + ' in ' + (Date.now() - t) + ' ms');
  const families = {};
  all.forEach(([family, f], i) => { (families[family] = families[family] || []).push([f, lo.values[i], gn.values[i]]); });
  fixture = { families };
}

const t0 = process.hrtime.bigint();
const cases = D.run(fixture);
const ms = Number(process.hrtime.bigint() - t0) / 1e6;
const counts = D.counts(cases);
const pad = (x, n) => String(x).padStart(n);
console.log('family          cases   both    one   none  fault');
const total = { cases: 0, both: 0, one: 0, none: 0, fault: 0 };
for (const [family, c] of Object.entries(counts)) {
  console.log(family.padEnd(14) + pad(c.cases, 7) + pad(c.both, 7) + pad(c.one, 7) + pad(c.none, 7) + pad(c.fault, 7));
  for (const k of Object.keys(total)) total[k] += c[k];
}
console.log('all'.padEnd(14) + pad(total.cases, 7) + pad(total.both, 7) + pad(total.one, 7) + pad(total.none, 7) + pad(total.fault, 7));
console.log('evaluated in ' + ms.toFixed(0) + ' ms');
const why = new Map();
for (const c of cases) if (c.reason) why.set(c.reason, (why.get(c.reason) || 0) + 1);
console.log('\nnone, by Excel\'s rule:');
for (const [reason, n] of why) console.log(pad(n, 5) + '  ' + reason);
if (args.includes('--reasons')) for (const c of cases) if (c.reason) console.log(c.f + ' = ' + JSON.stringify(c.got) + ' | ' + JSON.stringify(c.peer) + ' | ' + JSON.stringify(c.peer2));
const faults = cases.filter((c) => c.standing === 'fault');
for (const c of faults) console.log('FAULT ' + c.family + ' ' + c.f + ' = ' + JSON.stringify(c.got) + ', LibreOffice ' + JSON.stringify(c.peer) + ', Gnumeric ' + JSON.stringify(c.peer2));
process.exitCode = faults.length ? 1 : 0;
