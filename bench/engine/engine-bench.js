'use strict';
// Calculation benchmarks: one figure per line, with the peers measured in the
// same run so that the figures read as ratios.
//
//   node bench/engine/engine-bench.js          short run (under a minute),
//       HyperFormula only
//   node bench/engine/engine-bench.js --lo     short run with LibreOffice too
//   node bench/engine/engine-bench.js --full   the sizes of record, with both
//       peers: a chain of 1,000,000 formulas, 100,000 SUMs over 1,000-cell
//       ranges, a 1,000 x 1,000 grid (several minutes)
//   --no-lo / --no-hf                          leave a peer out
//   --only=chain,sums,grid,offsets             run only these cases
//   run with node --expose-gc for the memory figures
//
// The fourth case, offsets, is a column of OFFSET formulas each reading the
// cell above through OFFSET: it shows that the passes for OFFSET and
// INDIRECT stay linear in the number of such formulas.
//
// Peers: LibreOffice headless (load and recalculate the same workbook as a
// CSV with formulas, as a whole process) and HyperFormula in this process
// (installed with `npm ci` in this folder, for the benchmark only).
const path = require('node:path');
const { pageFile } = require(path.join(__dirname, '..', '..', 'tests', 'js', 'helpers', 'page.js'));
const fs = require('node:fs');
const os = require('node:os');
const { execFileSync } = require('node:child_process');

const SRC = path.join(__dirname, '..', '..', 'src');
for (const name of ['values', 'numfmt', 'formula', 'graph', 'eval-values', 'eval-nodes', 'eval-calls', 'eval-spills', 'eval-passes', 'evaluate', 'cells']) {
  const file = pageFile(name);
  if (fs.existsSync(file)) require(file);
}
const { Cells } = globalThis.SheetCells;
if (!globalThis.SheetFunctions) {
  // Until the function table is part of the page, SUM is registered here by
  // the table's contract: enough for these workbooks.
  console.log('function table: absent, SUM and OFFSET registered by the benchmark');
  const SV = globalThis.SheetValues;
  const FUNCTIONS = {
    SUM: { min: 1, max: 255, run(a) {
      let s = 0, e = null;
      for (const x of a) {
        if (x.kind === 'range') x.each((v) => { if (v.type === 'number') s += v.n; else if (!e && v.type === 'error') e = v; });
        else s += SV.toNumber(x);
      }
      return e || SV.num(s);
    } },
    // OFFSET(reference, rows, cols): the one-cell form these workbooks use.
    OFFSET: { min: 3, max: 3, refs: true, run(a, ctx) {
      const base = ctx.locate(0);
      if (base.type === 'error') return base;
      const c = base.c1 + SV.toNumber(a[2]), r = base.r1 + SV.toNumber(a[1]);
      if (c < 0 || r < 0) return SV.err('#REF!', 'OFFSET went off the sheet');
      ctx.reach({ sheet: base.sheet, c1: c, r1: r, c2: c, r2: r });
      return ctx.range(base.store, c, r, c, r);
    } },
  };
  globalThis.SheetFunctions = { FUNCTIONS, lookup: (n) => FUNCTIONS[n] || null };
}
const SF = globalThis.SheetFormula;

const args = process.argv.slice(2);
const FULL = args.includes('--full');
const SIZE = FULL
  ? { chain: 1000000, sums: 100000, span: 1000, grid: 1000, offsets: 100000 }
  : { chain: 50000, sums: 3000, span: 1000, grid: 200, offsets: 10000 };
const onlyArg = args.find((a) => a.startsWith('--only='));
const ONLY = onlyArg ? onlyArg.slice(7).split(',') : null;

let HyperFormula = null;
if (!args.includes('--no-hf')) {
  try { HyperFormula = require(path.join(__dirname, 'node_modules', 'hyperformula')).HyperFormula; } catch (e) { HyperFormula = null; }
}
const WANT_LO = (FULL || args.includes('--lo')) && !args.includes('--no-lo');
const SOFFICE = WANT_LO ? findSoffice() : null;

function findSoffice() {
  for (const dir of (process.env.PATH || '').split(':')) {
    const f = path.join(dir, 'soffice');
    if (dir && fs.existsSync(f)) return f;
  }
  return null;
}

function near(a, b) { return a === b || (typeof a === 'number' && typeof b === 'number' && Math.abs(a - b) <= 1e-9 * Math.abs(b)); }
function ms(t0) { return Number(process.hrtime.bigint() - t0) / 1e6; }
function now() { return process.hrtime.bigint(); }
function line(name, value, unit) { console.log(name + ': ' + (typeof value === 'number' ? value.toFixed(unit === 'x' ? 2 : 1) : value) + (unit ? ' ' + unit : '')); }

// ---------------------------------------------------------------- workbooks
// Each case is a list of rows of cell texts (formulas in A1 style), the cell
// whose value proves the calculation ran, the expected value there, and the
// edit of the incremental run.

function chainCase(n) {
  const rows = new Array(n);
  rows[0] = ['1'];
  for (let r = 1; r < n; r++) rows[r] = ['=A' + r + '+1'];
  return { name: 'chain', rows, probe: [0, n - 1], want: n, edit: [0, 0, '2'], wantAfter: n + 1 };
}

function sumsCase(count, span) {
  const n = count + span - 1;
  const rows = new Array(n);
  for (let r = 0; r < n; r++) {
    rows[r] = [String(r % 10)];
    if (r < count) rows[r].push('=SUM(A' + (r + 1) + ':A' + (r + span) + ')');
  }
  let want = 0;
  for (let r = 0; r < span; r++) want += r % 10;
  const mid = Math.floor(count / 2);
  // Changing A(mid) by +100 moves every SUM whose range covers it.
  return { name: 'sums', rows, probe: [1, 0], want, edit: [0, mid, String(mid % 10 + 100)], probeAfter: [1, mid], wantAfter: null };
}

function offsetsCase(n) {
  const rows = new Array(n);
  rows[0] = ['1'];
  for (let r = 1; r < n; r++) rows[r] = ['=OFFSET(A' + r + ',0,0)+1'];
  return { name: 'offsets', rows, probe: [0, n - 1], want: n, edit: [0, 0, '2'], wantAfter: n + 1 };
}

function gridCase(n) {
  const rows = new Array(n);
  for (let r = 0; r < n; r++) {
    const row = new Array(n);
    for (let c = 0; c < n; c++) {
      if (r === 0 || c === 0) row[c] = '1';
      else row[c] = '=(' + SF.a1(c - 1, r) + '+' + SF.a1(c, r - 1) + ')/2';
    }
    rows[r] = row;
  }
  return { name: 'grid', rows, probe: [n - 1, n - 1], want: null, edit: [1, 0, '2'], wantAfter: null };
}

// ---------------------------------------------------------------- QiroSheet

// Live memory of this process after a collection (heap and outside it), so
// the difference across a build is what the build keeps.
function live() {
  if (global.gc) global.gc();
  const m = process.memoryUsage();
  return m.heapUsed + m.external;
}

function runOurs(cs) {
  const base = live();
  const t0 = now();
  const store = new Cells({ sheet: 0 });
  const engine = store.engine;
  store.engine = null;
  for (let r = 0; r < cs.rows.length; r++) {
    const row = cs.rows[r];
    for (let c = 0; c < row.length; c++) if (row[c] !== undefined) store.set(c, r, row[c]);
  }
  store.engine = engine;
  const loaded = ms(t0);
  const t1 = now();
  engine.recalcAll();
  const full = ms(t1);
  const memory = live() - base;
  const v = store.value(cs.probe[0], cs.probe[1]);
  const t2 = now();
  store.set(cs.edit[0], cs.edit[1], cs.edit[2]);
  const change = ms(t2);
  const dirty = engine.stats.lastDirty;
  const after = store.value(cs.probeAfter ? cs.probeAfter[0] : cs.probe[0], cs.probeAfter ? cs.probeAfter[1] : cs.probe[1]);
  // The same cell typed again: the order worked out for it is kept.
  const t3 = now();
  store.set(cs.edit[0], cs.edit[1], String(Number(cs.edit[2]) + 1));
  const again = ms(t3);
  // A cell far from every case, which nothing reads: the quickest of 5.
  let lonely = Infinity;
  for (let i = 0; i < 5; i++) {
    const t4 = now();
    store.set(16000, 5, String(i));
    lonely = Math.min(lonely, ms(t4));
  }
  return { loaded, full, change, again, lonely, memory, value: v.n, after: after.n, dirty };
}

// -------------------------------------------------------------- HyperFormula

function runHF(cs) {
  const base = live();
  const t0 = now();
  const hf = HyperFormula.buildFromArray(cs.rows.map((row) => row.map((x) => (/^-?\d+(\.\d+)?$/.test(x) ? Number(x) : x))),
    { licenseKey: 'gpl-v3', maxRows: 2000000 });
  const full = ms(t0);
  const memory = live() - base;
  const v = hf.getCellValue({ sheet: 0, col: cs.probe[0], row: cs.probe[1] });
  const t1 = now();
  hf.setCellContents({ sheet: 0, col: cs.edit[0], row: cs.edit[1] }, [[Number(cs.edit[2])]]);
  const change = ms(t1);
  const pa = cs.probeAfter || cs.probe;
  const after = hf.getCellValue({ sheet: 0, col: pa[0], row: pa[1] });
  const t2 = now();
  hf.setCellContents({ sheet: 0, col: cs.edit[0], row: cs.edit[1] }, [[Number(cs.edit[2]) + 1]]);
  const again = ms(t2);
  hf.destroy();
  return { full, change, again, memory, value: v, after };
}

// ---------------------------------------------------------------- LibreOffice

function csvOf(rows) {
  const out = new Array(rows.length);
  for (let r = 0; r < rows.length; r++) out[r] = rows[r].map((x) => (x.indexOf(',') >= 0 ? '"' + x.replace(/"/g, '""') + '"' : x)).join(',');
  return out.join('\n') + '\n';
}

function runLO(cs, dir) {
  const inFile = path.join(dir, cs.name + '.csv');
  fs.writeFileSync(inFile, csvOf(cs.rows));
  const outDir = path.join(dir, 'out');
  const t0 = now();
  convert(inFile, outDir);
  const whole = ms(t0);
  const text = fs.readFileSync(path.join(outDir, cs.name + '.csv'), 'utf8');
  const lines = text.split('\n');
  const cell = (lines[cs.probe[1]] || '').split(',')[cs.probe[0]];
  return { whole, value: cell === undefined ? null : Number(String(cell).replace(/"/g, '')) };
}

function convert(inFile, outDir) {
  // Field separator, quote, UTF-8, from line 1, standard cells, en-US,
  // ..., evaluate formulas.
  execFileSync(SOFFICE, ['--headless', '-env:UserInstallation=file://' + path.join(os.tmpdir(), 'qiro-engine-bench-lo'),
    '--infilter=CSV:44,34,76,1,,1033,false,false,false,false,false,-1,true',
    '--convert-to', 'csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,false,false,false',
    '--outdir', outDir, inFile], { stdio: 'ignore', timeout: 1800000 });
}

// ---------------------------------------------------------------- run

function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-engine-bench-'));
  console.log('sizes: chain ' + SIZE.chain + ', sums ' + SIZE.sums + ' x ' + SIZE.span + ', grid ' + SIZE.grid + ' x ' + SIZE.grid + ', offsets ' + SIZE.offsets);
  if (args.includes('--no-hf')) console.log('hyperformula: left out (--no-hf)');
  else if (!HyperFormula) console.log('hyperformula: absent (run `npm ci` in bench/engine to measure it)');
  if (!WANT_LO) console.log('libreoffice: left out (--lo or --full measures it)');
  else if (!SOFFICE) console.log('libreoffice: absent (install libreoffice-calc to measure it)');
  let loStart = null;
  if (SOFFICE) {
    const empty = path.join(dir, 'empty.csv');
    fs.writeFileSync(empty, '1\n');
    convert(empty, path.join(dir, 'out')); // first start sets up the profile
    // The quickest of two starts: a busy machine only ever adds time.
    for (let i = 0; i < 2; i++) {
      const t0 = now();
      convert(empty, path.join(dir, 'out'));
      const t = ms(t0);
      if (loStart === null || t < loStart) loStart = t;
    }
    line('libreoffice start and stop with a one-cell file (quickest of 2)', loStart, 'ms');
  }
  const makers = { chain: () => chainCase(SIZE.chain), sums: () => sumsCase(SIZE.sums, SIZE.span), grid: () => gridCase(SIZE.grid), offsets: () => offsetsCase(SIZE.offsets) };
  for (const name of Object.keys(makers)) {
    if (ONLY && !ONLY.includes(name)) continue;
    const cs = makers[name]();
    const ours = runOurs(cs);
    line(cs.name + ' qirosheet write cells, engine detached', ours.loaded, 'ms');
    line(cs.name + ' qirosheet full calculation (parse, wire, evaluate)', ours.full, 'ms');
    line(cs.name + ' qirosheet change and incremental recalculation', ours.change, 'ms');
    line(cs.name + ' qirosheet cells recalculated by the change', String(ours.dirty));
    line(cs.name + ' qirosheet the same cell changed again', ours.again, 'ms');
    line(cs.name + ' qirosheet change of a cell nothing reads (quickest of 5)', ours.lonely.toFixed(3), 'ms');
    line(cs.name + ' qirosheet memory kept by the workbook (heap and outside it)', ours.memory / 1048576, 'MB');
    if (cs.want !== null && ours.value !== cs.want) line(cs.name + ' qirosheet WRONG VALUE', ours.value + ' (want ' + cs.want + ')');
    if (global.gc) global.gc();
    if (HyperFormula) {
      const hf = runHF(cs);
      line(cs.name + ' hyperformula build and full calculation', hf.full, 'ms');
      line(cs.name + ' hyperformula change and recalculation', hf.change, 'ms');
      line(cs.name + ' hyperformula the same cell changed again', hf.again, 'ms');
      line(cs.name + ' hyperformula memory kept by the engine (heap and outside it)', hf.memory / 1048576, 'MB');
      if (!near(hf.value, ours.value) || !near(hf.after, ours.after)) line(cs.name + ' hyperformula DISAGREES', hf.value + ' / ' + hf.after + ' vs ' + ours.value + ' / ' + ours.after);
      line(cs.name + ' ratio full, qirosheet (write + full) / hyperformula', (ours.loaded + ours.full) / hf.full, 'x');
      line(cs.name + ' ratio change, qirosheet / hyperformula', ours.change / hf.change, 'x');
      line(cs.name + ' ratio same cell again, qirosheet / hyperformula', ours.again / hf.again, 'x');
      line(cs.name + ' ratio memory, qirosheet / hyperformula', ours.memory / hf.memory, 'x');
    }
    if (SOFFICE) {
      const lo = runLO(cs, dir);
      line(cs.name + ' libreoffice load, calculate and save, whole process', lo.whole, 'ms');
      line(cs.name + ' libreoffice less its start with a one-cell file', lo.whole - loStart, 'ms');
      if (!near(lo.value, ours.value)) line(cs.name + ' libreoffice DISAGREES', lo.value + ' vs ' + ours.value);
      line(cs.name + ' ratio full, qirosheet (write + full) / libreoffice (whole process)', (ours.loaded + ours.full) / lo.whole, 'x');
      if (lo.whole > loStart) line(cs.name + ' ratio full, qirosheet (write + full) / libreoffice (less start)', (ours.loaded + ours.full) / (lo.whole - loStart), 'x');
    }
    if (global.gc) global.gc();
  }
  fs.rmSync(dir, { recursive: true, force: true });
}

main();
