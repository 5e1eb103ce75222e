'use strict';
// Lookup and conditional-aggregate benchmarks: calls per second of each
// function over a table of N rows, with the peers measured in the same run
// so that the figures read as ratios.
//
//   node bench/functions/functions-bench.js         20,000 rows, HyperFormula
//   node bench/functions/functions-bench.js --lo    the same with LibreOffice
//   --rows=N                                       a table of N rows
//   node bench/functions/functions-bench.js --full  100,000 and 1,000,000 rows,
//       both peers (several minutes)
//   --only=vlookup-exact,match-approx,...          run only these cases
//   --calls=N                                      formulas per case
//
// The table: A holds 1..N (sorted), B the text "k" and the row, C a category
// 0..99, D a number. Each case is a column of formulas with looked-up values
// spread over the table; our figure is the writing of that column in one
// batch into a workbook that already holds the data and has calculated it, HyperFormula's the writing of the same column
// into a workbook that already holds the data, LibreOffice's the difference
// between loading the table with and without the column, as whole processes.
// HyperFormula comes from bench/engine (`npm ci` there). A function the
// table does not have yet is reported as absent, not measured.
const path = require('node:path');
const { pageFile } = require(path.join(__dirname, '..', '..', 'tests', 'js', 'helpers', 'page.js'));
const fs = require('node:fs');
const os = require('node:os');
const { execFileSync } = require('node:child_process');

const SRC = path.join(__dirname, '..', '..', 'src');
for (const name of ['values', 'formula', 'graph', 'functions', 'numfmt', 'evaluate', 'cells']) {
  const file = pageFile(name);
  if (fs.existsSync(file)) require(file);
}
const { Cells } = globalThis.SheetCells;
const FN = globalThis.SheetFunctions;

const args = process.argv.slice(2);
const FULL = args.includes('--full');
const rowsArg = args.find((a) => a.startsWith('--rows='));
const SIZES = rowsArg ? [Number(rowsArg.slice(7))] : FULL ? [100000, 1000000] : [20000];
const callsArg = args.find((a) => a.startsWith('--calls='));
const CALLS = callsArg ? Number(callsArg.slice(8)) : FULL ? 200 : 10;
const onlyArg = args.find((a) => a.startsWith('--only='));
const ONLY = onlyArg ? onlyArg.slice(7).split(',') : null;

let HyperFormula = null;
if (!args.includes('--no-hf')) {
  try { HyperFormula = require(path.join(__dirname, '..', 'engine', 'node_modules', 'hyperformula')).HyperFormula; } catch (e) { HyperFormula = null; }
}
const WANT_LO = (FULL || args.includes('--lo')) && !args.includes('--no-lo');

function ms(t0) { return Number(process.hrtime.bigint() - t0) / 1e6; }
function now() { return process.hrtime.bigint(); }
function line(name, value, unit) { console.log(name + ': ' + (typeof value === 'number' ? value.toFixed(1) : value) + (unit ? ' ' + unit : '')); }

// Looked-up keys spread evenly over the rows, the same in every run.
function key(i, n) { return 1 + Math.floor(((i * 7919) % CALLS + 0.5) * n / CALLS); }

// name, the function it needs, the formula of the i-th call over n rows.
const CASES = [
  ['sumif', 'SUMIF', (i, n) => '=SUMIF(C1:C' + n + ',' + (i % 100) + ',D1:D' + n + ')'],
  ['countif', 'COUNTIF', (i, n) => '=COUNTIF(C1:C' + n + ',">' + (i % 100) + '")'],
  ['sumifs', 'SUMIFS', (i, n) => '=SUMIFS(D1:D' + n + ',C1:C' + n + ',' + (i % 100) + ',A1:A' + n + ',">' + (n >> 1) + '")'],
  ['countifs', 'COUNTIFS', (i, n) => '=COUNTIFS(C1:C' + n + ',' + (i % 100) + ',A1:A' + n + ',">' + (n >> 1) + '")'],
  ['vlookup-exact', 'VLOOKUP', (i, n) => '=VLOOKUP(' + key(i, n) + ',A1:D' + n + ',4,0)'],
  ['vlookup-approx', 'VLOOKUP', (i, n) => '=VLOOKUP(' + (key(i, n) + 0.5) + ',A1:D' + n + ',4,1)'],
  ['match-exact', 'MATCH', (i, n) => '=MATCH(' + key(i, n) + ',A1:A' + n + ',0)'],
  ['match-approx', 'MATCH', (i, n) => '=MATCH(' + (key(i, n) + 0.5) + ',A1:A' + n + ',1)'],
  ['match-text', 'MATCH', (i, n) => '=MATCH("k' + key(i, n) + '",B1:B' + n + ',0)'],
  ['xlookup-exact', 'XLOOKUP', (i, n) => '=XLOOKUP(' + key(i, n) + ',A1:A' + n + ',D1:D' + n + ')'],
  ['xlookup-approx', 'XLOOKUP', (i, n) => '=XLOOKUP(' + (key(i, n) + 0.5) + ',A1:A' + n + ',D1:D' + n + ',,-1)'],
];

function table(n) {
  const rows = new Array(n);
  for (let r = 0; r < n; r++) rows[r] = [String(r + 1), 'k' + (r + 1), String(r % 100), String((r * 37) % 1000)];
  return rows;
}

// ---------------------------------------------------------------- ours

function runOurs(rows, formulas) {
  const store = new Cells({ sheet: 0 });
  const engine = store.engine;
  store.engine = null;
  for (let r = 0; r < rows.length; r++) for (let c = 0; c < 4; c++) store.set(c, r, rows[r][c]);
  store.engine = engine;
  engine.recalcAll();
  // One batch: the column is parsed, wired and calculated in one pass.
  const t = now();
  engine.batch(() => { for (let i = 0; i < formulas.length; i++) store.set(5, i, formulas[i]); });
  const took = ms(t);
  const out = [];
  for (let i = 0; i < formulas.length; i++) out.push(store.value(5, i));
  return { took, values: out };
}

// -------------------------------------------------------------- HyperFormula

function runHF(rows, formulas) {
  const data = rows.map((row) => [Number(row[0]), row[1], Number(row[2]), Number(row[3])]);
  const hf = HyperFormula.buildFromArray(data, { licenseKey: 'gpl-v3', maxRows: 2000000 });
  const t = now();
  hf.setCellContents({ sheet: 0, col: 5, row: 0 }, formulas.map((f) => [f]));
  const took = ms(t);
  const out = formulas.map((f, i) => hf.getCellValue({ sheet: 0, col: 5, row: i }));
  hf.destroy();
  return { took, values: out };
}

// ------------------------------------------------------------ LibreOffice

function runLO(rows, formulas, dir) {
  const run = (name, withFormulas) => {
    const lines = rows.map((row, r) => row.join(',') + (withFormulas && r < formulas.length ? ',,"' + formulas[r].replace(/"/g, '""') + '"' : ''));
    const file = path.join(dir, name + '.csv');
    fs.writeFileSync(file, lines.join('\n') + '\n');
    const t = now();
    execFileSync('soffice', ['--headless', '-env:UserInstallation=file://' + path.join(dir, 'profile'),
      '--infilter=CSV:44,34,76,1,,1033,false,true,false,false,false,-1,true',
      '--convert-to', 'csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,false,false,false',
      '--outdir', path.join(dir, 'out'), file], { stdio: 'ignore' });
    return ms(t);
  };
  run('warm', false);
  const base = run('base', false);
  const full = run('full', true);
  return { took: Math.max(full - base, 0.001) };
}

function plain(v) {
  if (v && typeof v === 'object' && 'type' in v) return v.type === 'number' ? v.n : v.type === 'string' ? v.s : v.type === 'error' ? v.code : v.b;
  if (v && typeof v === 'object' && 'value' in v) return v.value;
  return v;
}

function main() {
  line('calls per case', CALLS);
  if (!HyperFormula) line('hyperformula', 'absent (run `npm ci` in bench/engine to measure it)');
  const dir = WANT_LO ? fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-fn-bench-')) : null;
  for (const n of SIZES) {
    const rows = table(n);
    for (const [name, fn, make] of CASES) {
      if (ONLY && !ONLY.includes(name)) continue;
      const label = name + ' ' + n + ' rows';
      if (!FN || !FN.lookup(fn)) { line(label, 'absent (' + fn + ' is not in the function table yet)'); continue; }
      const formulas = [];
      for (let i = 0; i < CALLS; i++) formulas.push(make(i, n));
      const ours = runOurs(rows, formulas);
      line(label + ' qirosheet', CALLS / ours.took * 1000, 'calls/s');
      if (HyperFormula) {
        const hf = runHF(rows, formulas);
        line(label + ' hyperformula', CALLS / hf.took * 1000, 'calls/s');
        const bad = ours.values.findIndex((v, i) => plain(v) !== plain(hf.values[i]));
        if (bad >= 0) line(label + ' hyperformula DISAGREES', formulas[bad] + ': ' + plain(hf.values[bad]) + ' vs ' + plain(ours.values[bad]));
        line(label + ' ratio qirosheet / hyperformula', hf.took / ours.took, 'x faster');
      }
      if (dir) {
        const lo = runLO(rows, formulas, dir);
        line(label + ' libreoffice', CALLS / lo.took * 1000, 'calls/s');
        line(label + ' ratio qirosheet / libreoffice', lo.took / ours.took, 'x faster');
      }
    }
  }
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
}

main();
