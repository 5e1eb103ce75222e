'use strict';
// The calculation check against Excel's own results. Each Excel-saved
// workbook of a folder goes the road File > Open takes: the host's import
// reply (made by the built xlsx_dump), SheetXlsxImport.build,
// SheetWorkbook.load with its first calculation. Then every formula cell is
// compared with the value Excel saved in the file, and the cells that kept
// Excel's value instead of being calculated are listed.
//
//   node tests/calc/corpus-check.js [--dump build/xlsx_dump] [--floor FILE]
//        [--all] [--quiet] FOLDER_OR_FILE...
//
// The figure counts the formulas that call only functions of the table
// (the base set): matched, differing, frozen at Excel's value. With --floor the
// run fails when fewer formulas match, or more are frozen, than the file
// says; --all lists the formulas outside the base set too.
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { cellRecords } = require('../js/helpers/reply-cells.js');
const { loadPage } = require('../js/helpers/page.js');
const { workClock } = require('../js/helpers/cpu-clock.js');

loadPage('values', 'formula', 'graph', 'regex', 'functions', 'numfmt', 'function-library',
  'eval-values', 'eval-nodes', 'eval-calls', 'eval-spills', 'eval-passes', 'evaluate',
  'cells', 'looks', 'workbook', 'excel-functions', 'sheet-charts', 'xlsx-rules', 'xlsx-import');
const V = globalThis.SheetValues;
const F = globalThis.SheetFormula;
const FN = globalThis.SheetFunctions;
const R = globalThis.SheetXlsxRules;
const X = globalThis.SheetXlsxImport;
const { Cells } = globalThis.SheetCells;

const REL = 1e-9;
const ABS = 1e-12;
// Functions whose values in Excel's files carry the error of Excel's own
// approximations, compared at a looser tolerance: relative, and absolute
// near a zero. A formula takes the loosest of the functions it calls.
const TOLERANCE = {
  // Excel's Bessel values are off by up to about 1e-5 relative for BESSELJ
  // (BESSELJ(0, 0) is saved as 1 + 2.8e-9) and 2e-7 for the others, while
  // the page's values are good to about 1e-14.
  BESSELJ: { rel: 2e-5, abs: 1e-9 },
  BESSELI: { rel: 2e-5, abs: 1e-9 },
  BESSELK: { rel: 2e-5, abs: 1e-9 },
  BESSELY: { rel: 2e-5, abs: 1e-9 },
  // Excel's XIRR stops iterating once the rate is good to about 1e-8 (it
  // says 0.000001 percent), so its saved rates sit up to about 2e-8 relative
  // from the root, where the page's residual is at rounding level.
  XIRR: { rel: 2e-8, abs: 1e-12 },
};
const STRICT = { rel: REL, abs: ABS };
function toleranceOf(calls) {
  let t = STRICT;
  for (const n of calls) {
    const x = TOLERANCE[n];
    if (x && x.rel >= t.rel && x.abs >= t.abs) t = x;
  }
  return t;
}
function xlsxFiles(args) {
  const out = [];
  const walk = (p) => {
    const st = fs.statSync(p);
    if (st.isDirectory()) {
      for (const e of fs.readdirSync(p).sort()) walk(path.join(p, e));
    } else if (/\.xlsx$/i.test(p)) {
      out.push(p);
    }
  };
  for (const a of args) walk(a);
  return out;
}

function dumpReply(dump, file) {
  const text = execFileSync(dump, [file], { encoding: 'utf8', maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'pipe'] });
  return JSON.parse(text);
}

const dated = (v) => !!v && v.type === 'number' && !!v.format && (v.format.kind === 'date' || v.format.kind === 'datetime');

// Excel's saved value and ours, as one line of text each.
function showExcel(t) {
  if (t == null) return '(none)';
  if (typeof t === 'object') return t.error;
  return JSON.stringify(t);
}
function showOurs(v) {
  if (!v || v.type === 'blank') return '(blank)';
  switch (v.type) {
    case 'number': return String(v.n) + (dated(v) ? ' (date)' : '');
    case 'string': return JSON.stringify(v.s);
    case 'boolean': return v.b ? 'true' : 'false';
    case 'error': return v.code + (v.message && v.message !== v.code ? ' "' + v.message + '"' : '');
    default: return v.type;
  }
}

function near(a, b, tol) {
  if (a === b) return true;
  const t = tol || STRICT;
  const d = Math.abs(a - b);
  return d <= t.abs || d <= t.rel * Math.max(Math.abs(a), Math.abs(b));
}

// Whether our value is Excel's.
function agrees(ours, excel, tol) {
  const v = ours || V.BLANK;
  if (excel == null) return v.type === 'blank' || (v.type === 'string' && v.s === '');
  if (typeof excel === 'object') return v.type === 'error' && v.code === excel.error;
  if (typeof excel === 'number') {
    return v.type === 'number' && near(v.n, excel, tol);
  }
  if (typeof excel === 'string') return v.type === 'string' && v.s === excel;
  if (typeof excel === 'boolean') return v.type === 'boolean' && v.b === excel;
  return false;
}

// The functions a formula calls, and whether every one is in the table.
function callsOf(src) {
  const names = [...new Set(R.callsIn(src))];
  const base = names.every((n) => FN.originOf(n) !== null);
  return { names: names, base: base };
}

function checkWorkbook(file, dump) {
  const reply = dumpReply(dump, file);
  const formulas = [];
  (reply.sheets || []).forEach((s, i) => {
    for (const c of cellRecords(s.cells)) {
      if (typeof c.src === 'string' && c.src[0] === '=') {
        formulas.push({ sheet: i, sheetName: s.name, c: c.c, r: c.r, src: c.src, excel: c.value === undefined ? null : c.value });
      }
    }
  });
  // What the engine wrote into each cell, before a pin puts Excel's value in its place.
  const raw = new Map();
  const makeStore = () => {
    const st = new Cells();
    const put = st.putValue;
    st.putValue = function (c, r, value) {
      raw.set(this.sheet + ':' + c + ':' + r, value);
      return put.call(this, c, r, value);
    };
    return st;
  };
  const built = X.build(reply, makeStore, FN.originOf);
  const book = globalThis.SheetWorkbook.load({
    sheets: built.sheets, names: built.names, activeId: 1, nextId: built.sheets.length + 1,
  }, { textNames: built.calc && Array.isArray(built.calc.xnames) ? built.calc.xnames : [], now: workClock() });
  const out = [];
  for (const f of formulas) {
    const entry = book.sheets[f.sheet];
    const store = entry.cells;
    const frozen = store.pinState(f.c, f.r);
    const key = entry.id + ':' + f.c + ':' + f.r;
    const ours = raw.has(key) ? raw.get(key) : store.value(f.c, f.r);
    const calls = callsOf(f.src);
    const rec = {
      file: file, at: f.sheetName + '!' + F.a1(f.c, f.r), src: f.src, calls: calls.names, base: calls.base,
      excel: f.excel, ours: ours, frozen: frozen,
    };
    // A cell that keeps Excel's value only because the engine also gave
    // the error Excel saved (an unknown name is #NAME? in both) follows edits.
    if (agrees(ours, f.excel, toleranceOf(calls.names))) rec.state = 'match';
    else if (frozen) rec.state = 'frozen';
    else rec.state = 'differs';
    out.push(rec);
  }
  return out;
}

function tally(records) {
  const t = { match: 0, differs: 0, frozen: 0 };
  for (const r of records) t[r.state]++;
  t.total = t.match + t.differs + t.frozen;
  t.share = t.total ? t.match / t.total : 1;
  return t;
}

const pct = (x) => (100 * x).toFixed(2) + '%';

function report(results, opts, write) {
  const base = [];
  const outside = [];
  for (const { file, records } of results) {
    for (const r of records) (r.base ? base : outside).push(r);
  }
  const show = (r) => {
    if (r.state === 'frozen') return '  ' + r.at + '  ' + r.src + '  frozen (' + showOurs(r.ours) + '), Excel: ' + showExcel(r.excel);
    return '  ' + r.at + '  ' + r.src + '  ours: ' + showOurs(r.ours) + '  Excel: ' + showExcel(r.excel);
  };
  const rel = (file) => path.relative(opts.root || process.cwd(), file);
  if (!opts.quiet) {
    for (const { file, records, failure } of results) {
      if (failure) { write(rel(file) + ': not imported: ' + failure); continue; }
      const mine = records.filter((r) => r.base || opts.all);
      const t = tally(records.filter((r) => r.base));
      write(rel(file) + ': ' + records.length + ' formulas, ' + t.total + ' in the base set: ' + t.match + ' match, ' +
        t.differs + ' differ, ' + t.frozen + ' frozen');
      for (const r of mine) if (r.state === 'differs' || r.state === 'frozen') write(show(r));
    }
    // Per function: every base-set formula counts under each function it calls.
    const per = new Map();
    for (const r of base) {
      for (const n of r.calls.length ? r.calls : ['(no call)']) {
        let e = per.get(n);
        if (!e) per.set(n, e = { match: 0, differs: 0, frozen: 0 });
        e[r.state]++;
      }
    }
    write('');
    write('per function (base set): match / differ / frozen');
    for (const [n, e] of [...per].sort((a, b) => (b[1].differs + b[1].frozen) - (a[1].differs + a[1].frozen) || (a[0] < b[0] ? -1 : 1))) {
      write('  ' + n.padEnd(14) + String(e.match).padStart(6) + String(e.differs).padStart(6) + String(e.frozen).padStart(6));
    }
  }
  const t = tally(base);
  const o = tally(outside);
  if (!opts.quiet) write('');
  write('base set: ' + t.total + ' formulas, ' + t.match + ' match (' + pct(t.share) + '), ' + t.differs + ' differ, ' +
    t.frozen + ' frozen');
  write('outside the base set: ' + o.total + ' formulas, ' + o.match + ' match, ' + o.differs + ' differ, ' + o.frozen + ' frozen');
  return t;
}

function main(argv) {
  const opts = { dump: path.join(__dirname, '..', '..', 'build', 'xlsx_dump'), floor: null, all: false, quiet: false, paths: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--dump') opts.dump = argv[++i];
    else if (a === '--floor') opts.floor = argv[++i];
    else if (a === '--all') opts.all = true;
    else if (a === '--quiet') opts.quiet = true;
    else opts.paths.push(a);
  }
  if (!opts.paths.length) {
    process.stderr.write('usage: corpus-check.js [--dump XLSX_DUMP] [--floor FILE] [--all] [--quiet] FOLDER_OR_FILE...\n');
    return 2;
  }
  if (!fs.existsSync(opts.dump)) {
    process.stderr.write('no import tool at ' + opts.dump + ': build it with cmake --build build --target xlsx_dump\n');
    return 2;
  }
  const started = Date.now();
  const results = [];
  for (const file of xlsxFiles(opts.paths)) {
    try {
      results.push({ file: file, records: checkWorkbook(file, opts.dump) });
    } catch (e) {
      results.push({ file: file, records: [], failure: String(e && e.message ? e.message : e).split('\n')[0] });
    }
  }
  const write = (line) => process.stdout.write(line + '\n');
  const t = report(results, opts, write);
  write('checked ' + results.length + ' workbooks in ' + ((Date.now() - started) / 1000).toFixed(1) + ' s');
  const failed = results.filter((r) => r.failure);
  let status = failed.length ? 1 : 0;
  if (failed.length) write(failed.length + ' workbooks could not be imported');
  if (opts.floor) {
    const floor = JSON.parse(fs.readFileSync(opts.floor, 'utf8'));
    if (t.match < floor.match) { write('FAILED: ' + t.match + ' base-set formulas match Excel, fewer than the floor of ' + floor.match); status = 1; }
    if (t.frozen > floor.frozen) { write('FAILED: ' + t.frozen + ' base-set formulas are frozen at Excel\'s value, more than the ceiling of ' + floor.frozen); status = 1; }
    if (status && opts.quiet) write('run it without --quiet for every formula that differs');
    if (status === 0 && (t.match > floor.match || t.frozen < floor.frozen)) write('better than the floor file: raise it to ' + JSON.stringify({ match: t.match, frozen: t.frozen }));
  }
  return status;
}

module.exports = { checkWorkbook, agrees, tally, toleranceOf };

if (require.main === module) process.exitCode = main(process.argv.slice(2));
