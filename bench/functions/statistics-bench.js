'use strict';
// Benchmarks of the descriptive statistics, the least squares, the matrix
// inverse and the smoothing forecast: the time of one formula over a large
// block, with HyperFormula (in this process) and LibreOffice (headless,
// whole processes) measured in the same run, so that the figures read as
// ratios. A function an engine lacks is reported as absent. LibreOffice
// has no FORECAST.ETS; its own additive smoothing, FORECAST.ETS.ADD, is
// timed in its place (a different model, so its value is not compared).
//
//   node bench/functions/statistics-bench.js       every case at its size
//   --only=kurt,linest,...                          run only these cases
//   --no-hf, --no-lo                                leave a peer out
//
// Our figure is the best of three runs (one when a run takes over five
// seconds): the writing of the formula into a sheet that holds the data
// and has calculated it. LibreOffice's is the time a load and conversion
// of the sheet with the formula, repeated REPEAT times, takes beyond the
// same sheet without it, per formula.
const path = require('node:path');
const fs = require('node:fs');
const os = require('node:os');
const { execFileSync } = require('node:child_process');
const H = require(path.join(__dirname, 'harness.js'));
const { Cells } = globalThis.SheetCells;
const FN = globalThis.SheetFunctions;

const args = process.argv.slice(2);
const onlyArg = args.find((a) => a.startsWith('--only='));
const ONLY = onlyArg ? onlyArg.slice(7).split(',') : null;
const HF = args.includes('--no-hf') ? null : H.loadHF();
const WANT_LO = !args.includes('--no-lo');

function colName(c) { let s = ''; for (c += 1; c > 0; c = Math.floor((c - 1) / 26)) s = String.fromCharCode(65 + (c - 1) % 26) + s; return s; }

// The sheets, as rows of numbers.
function million() {
  const rows = new Array(1000000);
  for (let r = 0; r < rows.length; r++) rows[r] = r < 1000 ? [((r * 7919) % 100003) / 7, r * 15] : [((r * 7919) % 100003) / 7];
  return rows;
}
function regression() {
  const rows = new Array(100000);
  for (let r = 0; r < rows.length; r++) {
    const x = [1, 2, 3, 4, 5].map((k) => ((r * (7919 + 104 * k) + k * 31) % 1009) / 100);
    rows[r] = [3 + x[0] - 2 * x[1] + 0.5 * x[2] + 4 * x[3] - x[4] + ((r * 31) % 17) / 17, ...x];
  }
  return rows;
}
function matrix() {
  const rows = [];
  for (let i = 0; i < 200; i++) { const row = []; for (let j = 0; j < 200; j++) row.push(i === j ? 50 : ((i * 31 + j * 17) % 23) / 23); rows.push(row); }
  return rows;
}
function series() {
  const rows = [];
  for (let t = 0; t < 10000; t++) rows.push([t + 1, 200 + 0.05 * t + 12 * Math.sin(2 * Math.PI * t / 12) + ((t * 7919) % 11) / 11]);
  return rows;
}

// name, sheet, column of the formula, our formula, LibreOffice's (when it
// differs), repetitions for LibreOffice.
const CASES = [
  // The engine's own cost of reading the block, beside which the others read.
  ['sum', million, 3, '=SUM(A1:A1000000)', null, 20],
  ['kurt', million, 3, '=KURT(A1:A1000000)', null, 20],
  ['skew', million, 3, '=SKEW(A1:A1000000)', null, 20],
  ['trimmean', million, 3, '=TRIMMEAN(A1:A1000000,0.2)', null, 5],
  ['percentrank-inc', million, 3, '=PERCENTRANK.INC(A1:A1000000,5000)', null, 5],
  ['frequency', million, 3, '=INDEX(FREQUENCY(A1:A1000000,B1:B1000),500,1)', null, 5],
  ['linest', regression, 7, '=INDEX(LINEST(A1:A100000,B1:F100000,TRUE,TRUE),3,1)', null, 5],
  ['minverse', matrix, 201, '=INDEX(MINVERSE(A1:GR200),1,1)', null, 5],
  ['forecast-ets', series, 3, '=FORECAST.ETS(10010,B1:B10000,A1:A10000)', '=FORECAST.ETS.ADD(10010,B1:B10000,A1:A10000)', 3],
];

function fnOf(f) { return /^=(?:INDEX\()?([A-Z.]+)\(/.exec(f)[1]; }

function ours(rows, out, formula) {
  const store = new Cells({ sheet: 0 });
  const engine = store.engine;
  store.engine = null;
  for (let r = 0; r < rows.length; r++) for (let c = 0; c < rows[r].length; c++) store.set(c, r, String(rows[r][c]));
  store.engine = engine;
  engine.recalcAll();
  let best = null;
  for (let k = 0; k < 3; k++) {
    const t = H.now();
    store.set(out, 0, formula);
    const took = H.ms(t);
    const value = store.value(out, 0);
    store.set(out, 0, '');
    if (!best || took < best.took) best = { took, value };
    if (took > 5000) break;
  }
  return best;
}

function hyperformula(rows, out, formula) {
  const hf = HF.buildFromArray(rows, { licenseKey: 'gpl-v3', maxRows: 1048576 });
  try {
    const t = H.now();
    hf.setCellContents({ sheet: 0, col: out, row: 0 }, [[formula]]);
    const took = H.ms(t);
    return { took, value: hf.getCellValue({ sheet: 0, col: out, row: 0 }) };
  } finally { hf.destroy(); }
}

function libreoffice(rows, out, formula, repeat) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-stat-bench-'));
  try {
    const once = (name, withFormula) => {
      const lines = rows.map((row, r) => {
        if (!withFormula || r >= repeat) return row.join(',');
        return row.join(',') + ','.repeat(out - row.length + 1) + '"' + formula.replace(/"/g, '""') + '"';
      });
      const file = path.join(dir, name + '.csv');
      fs.writeFileSync(file, lines.join('\n') + '\n');
      const t = H.now();
      execFileSync('soffice', ['--headless', '-env:UserInstallation=file://' + path.join(dir, 'profile'),
        '--infilter=CSV:44,34,76,1,,1033,false,true,false,false,false,-1,true',
        '--convert-to', 'csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,false,false,false',
        '--outdir', path.join(dir, 'out'), file], { stdio: 'ignore' });
      const took = H.ms(t);
      const first = fs.readFileSync(path.join(dir, 'out', name + '.csv'), 'utf8').split('\n', 1)[0];
      fs.rmSync(path.join(dir, 'out'), { recursive: true, force: true });
      return { took, value: (first.split(',')[out] || '').replace(/^"|"$/g, '') };
    };
    once('warm', false);
    const b1 = once('base', false).took, b2 = once('base', false).took;
    const full = once('full', true);
    return { took: (full.took - (b1 + b2) / 2) / repeat, noise: Math.abs(b1 - b2) / repeat, value: full.value };
  } finally { fs.rmSync(dir, { recursive: true, force: true }); }
}

function main() {
  const sheets = new Map();
  for (const [name, make, out, formula, loFormula, repeat] of CASES) {
    if (ONLY && !ONLY.includes(name)) continue;
    if (!sheets.has(make)) { sheets.clear(); sheets.set(make, make()); }
    const rows = sheets.get(make);
    const fn = fnOf(formula);
    const mine = ours(rows, out, formula);
    const shown = mine.value.type === 'error' ? ' (' + mine.value.code + ' ' + mine.value.message + ')' : '';
    H.line(name + ' ours', mine.took, 'ms' + shown);
    if (HF) {
      if (!FN.lookup(fn) || !new Set(HF.getRegisteredFunctionNames('enGB')).has(fn)) H.line(name + ' hyperformula', 'absent (no ' + fn + ')');
      else {
        let r;
        try { r = hyperformula(rows, out, formula); } catch (e) { r = { failed: String(e.message).split('\n')[0].slice(0, 60) }; }
        if (r.failed) H.line(name + ' hyperformula', 'failed (' + r.failed + ')');
        else {
          H.line(name + ' hyperformula', r.took, 'ms');
          H.line(name + ' ours / hyperformula', r.took / mine.took, 'times as fast');
          if (!H.near(H.plain(mine.value), H.plain(r.value))) H.line(name + ' hyperformula differs', H.plain(r.value) + ' vs ours ' + H.plain(mine.value));
        }
      }
    }
    if (WANT_LO) {
      let r;
      try { r = libreoffice(rows, out, loFormula || formula, repeat); } catch (e) { H.line(name + ' libreoffice', 'failed (' + String(e.message).split('\n')[0].slice(0, 60) + ')'); continue; }
      if (r.took <= 2 * r.noise) H.line(name + ' libreoffice', 'within the noise of its runs (' + r.took.toFixed(0) + ' ms more, noise ' + r.noise.toFixed(0) + ' ms)');
      else {
        H.line(name + ' libreoffice', r.took, 'ms');
        H.line(name + ' ours / libreoffice', r.took / mine.took, 'times as fast');
      }
      const peer = H.plain(r.value);
      if (!loFormula && !(typeof peer === 'number' && Math.abs(peer - H.plain(mine.value)) <= 1e-6 * Math.max(1, Math.abs(peer)))) {
        H.line(name + ' libreoffice differs', r.value + ' vs ours ' + H.plain(mine.value));
      }
    }
  }
}

main();
