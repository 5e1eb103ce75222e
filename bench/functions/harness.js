'use strict';
// What the function benchmarks share: the data table, and one runner per
// engine (ours, HyperFormula in this process, LibreOffice headless as whole
// processes), each timing the writing of one column of formulas into a
// workbook that already holds the table. HyperFormula comes from
// bench/engine (`npm ci` there); LibreOffice from the system (soffice).
const path = require('node:path');
const fs = require('node:fs');
const os = require('node:os');
const { execFileSync } = require('node:child_process');
const { pageFile } = require(path.join(__dirname, '..', '..', 'tests', 'js', 'helpers', 'page.js'));

for (const name of ['values', 'formula', 'graph', 'regex', 'functions', 'numfmt', 'evaluate', 'cells']) require(pageFile(name));
const { Cells } = globalThis.SheetCells;
const FN = globalThis.SheetFunctions;

function now() { return process.hrtime.bigint(); }
function ms(t0) { return Number(process.hrtime.bigint() - t0) / 1e6; }
function line(name, value, unit) { console.log(name + ': ' + (typeof value === 'number' ? value.toFixed(1) : value) + (unit ? ' ' + unit : '')); }

// The table: A holds 1..N (sorted), B the text "k" and the row, C a category
// 0..99, D a number 0..999, E the text x on every third row and y elsewhere.
const WIDTH = 5;
function table(n) {
  const rows = new Array(n);
  for (let r = 0; r < n; r++) rows[r] = [String(r + 1), 'k' + (r + 1), String(r % 100), String((r * 37) % 1000), r % 3 === 0 ? 'x' : 'y'];
  return rows;
}
// The formulas go in column H, clear of every column the table fills.
const OUT_COL = 7;

function loadHF() {
  try { return require(path.join(__dirname, '..', 'engine', 'node_modules', 'hyperformula')).HyperFormula; } catch (e) { return null; }
}

// -------------------------------------------------------------- ours

// A sheet holding the table, calculated once; run() times one batch.
function ours(rows) {
  const store = new Cells({ sheet: 0 });
  const engine = store.engine;
  store.engine = null;
  for (let r = 0; r < rows.length; r++) for (let c = 0; c < WIDTH; c++) store.set(c, r, rows[r][c]);
  store.engine = engine;
  engine.recalcAll();
  return {
    store, // for a case that sets the sheet's state (hidden rows) before it runs
    has: (name) => !!FN.lookup(name),
    run(formulas) {
      const t = now();
      engine.batch(() => { for (let i = 0; i < formulas.length; i++) store.set(OUT_COL, i, formulas[i]); });
      const took = ms(t);
      const values = formulas.map((f, i) => store.value(OUT_COL, i));
      engine.batch(() => { for (let i = 0; i < formulas.length; i++) store.set(OUT_COL, i, ''); });
      return { took, values };
    },
  };
}

// -------------------------------------------------------------- HyperFormula

function hyperformula(HF, rows) {
  const data = rows.map((row) => [Number(row[0]), row[1], Number(row[2]), Number(row[3]), row[4]]);
  const hf = HF.buildFromArray(data, { licenseKey: 'gpl-v3', maxRows: 1048576 });
  const names = new Set(HF.getRegisteredFunctionNames('enGB'));
  return {
    has: (name) => names.has(name),
    run(formulas) {
      const t = now();
      hf.setCellContents({ sheet: 0, col: OUT_COL, row: 0 }, formulas.map((f) => [f]));
      const took = ms(t);
      const values = formulas.map((f, i) => hf.getCellValue({ sheet: 0, col: OUT_COL, row: i }));
      hf.setCellContents({ sheet: 0, col: OUT_COL, row: 0 }, formulas.map(() => [null]));
      return { took, values };
    },
    destroy: () => hf.destroy(),
  };
}

// ------------------------------------------------------------ LibreOffice

// The table is loaded and converted once without formulas; each case's
// figure is the difference a run with its column makes. A whole process
// varies by seconds, so the column repeats the formulas until it holds at
// least `least` of them, and the time is given back per formula.
function libreoffice(rows, least) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-fn-bench-'));
  const once = (name, formulas) => {
    const pad = ','.repeat(OUT_COL - WIDTH);
    // A column longer than the table runs on below it, in rows of empty cells.
    const empty = new Array(WIDTH).fill('').join(',');
    const count = Math.max(rows.length, formulas ? formulas.length : 0);
    const lines = new Array(count);
    for (let r = 0; r < count; r++) {
      lines[r] = (r < rows.length ? rows[r].join(',') : empty) + (formulas && r < formulas.length ? pad + ',"' + formulas[r].replace(/"/g, '""') + '"' : '');
    }
    const file = path.join(dir, name + '.csv');
    fs.writeFileSync(file, lines.join('\n') + '\n');
    const t = now();
    execFileSync('soffice', ['--headless', '-env:UserInstallation=file://' + path.join(dir, 'profile'),
      '--infilter=CSV:44,34,76,1,,1033,false,true,false,false,false,-1,true',
      '--convert-to', 'csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,false,false,false',
      '--outdir', path.join(dir, 'out'), file], { stdio: 'ignore' });
    const took = ms(t);
    const out = fs.readFileSync(path.join(dir, 'out', name + '.csv'), 'utf8').split('\n');
    fs.rmSync(path.join(dir, 'out'), { recursive: true, force: true });
    return { took, out };
  };
  once('warm', null);
  // Two loads without formulas: their mean is the base, their difference the noise.
  const b1 = once('base', null).took, b2 = once('base', null).took;
  const base = (b1 + b2) / 2, noise = Math.abs(b1 - b2);
  // LibreOffice 7.4 has no XLOOKUP or XMATCH.
  const missing = new Set(['XLOOKUP', 'XMATCH']);
  return {
    has: (name) => !missing.has(name),
    run(formulas) {
      const times = Math.max(1, Math.ceil((least || 0) / formulas.length));
      const column = [];
      for (let k = 0; k < times; k++) for (const f of formulas) column.push(f);
      const r = once('full', column);
      const values = formulas.map((f, i) => { const cells = (r.out[i] || '').split(','); return (cells[OUT_COL] || '').replace(/^"|"$/g, ''); });
      return { took: (r.took - base) / times, noise: noise / times, values };
    },
    destroy: () => fs.rmSync(dir, { recursive: true, force: true }),
  };
}

function plain(v) {
  if (v && typeof v === 'object' && 'type' in v) return v.type === 'number' ? v.n : v.type === 'string' ? v.s : v.type === 'error' ? v.code : v.type === 'blank' ? 0 : v.b;
  if (v && typeof v === 'object' && 'value' in v) return v.value;
  if (typeof v === 'string' && /^-?\d+(\.\d+)?(E[+-]?\d+)?$/i.test(v)) return Number(v);
  return v;
}
function near(a, b) { return a === b || (typeof a === 'number' && typeof b === 'number' && Math.abs(a - b) <= 1e-9 * Math.max(1, Math.abs(a))); }

module.exports = { table, ours, hyperformula, libreoffice, loadHF, line, plain, near, now, ms, OUT_COL };
