'use strict';
// Every xlsx and xlsm of the outside corpus through the host's import
// (build/xlsx_dump), the page's builds and the host's export
// (build/xlsx_write), then imported again: the page holds the same model
// both times, apart from the differences listed with their reasons.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'cells', 'looks', 'workbook', 'xlsx-rules', 'xlsx-import', 'xlsx-export');
const E = globalThis.SheetXlsxExport;
const I = globalThis.SheetXlsxImport;
const { load } = globalThis.SheetWorkbook;
const { Cells } = globalThis.SheetCells;
const FN = globalThis.SheetFunctions;

const ROOT = path.join(__dirname, '..', '..');
const DUMP = path.join(ROOT, 'build', 'xlsx_dump');
const WRITE = path.join(ROOT, 'build', 'xlsx_write');
const CORPUS = path.join(ROOT, '..', 'shared', 'corpus');
const FOLDERS = ['excel-calc', 'poi'];

// Files whose second import differs from the first, with the reason.
const DEFAULT_ROW = 'a default row height of 20 px is Excel\'s own (15 pt), which the written file leaves unstated, so it reads back as no default';
const CALLED_NAME = 'a LAMBDA kept in a name and called as a function is written upper-cased, as every called function is; Excel reads names without regard to case';
const LISTED = {
  'excel-calc/DATABASE/DMIN_DMAX_DAVERAGE_DSUM.xlsx': DEFAULT_ROW,
  'excel-calc/array_in_scalar_repro.xlsx': DEFAULT_ROW,
  'poi/51585.xlsx': DEFAULT_ROW,
  'excel-calc/LOGICAL/LAMBDA.xlsx': CALLED_NAME,
  'poi/testNames.xlsm': CALLED_NAME,
  // Open: the first model gives =DATE over ranges a date look from the value
  // the engine computes, while the file keeps Excel's #VALUE!; read again,
  // the cell comes without it.
  'excel-calc/DATE_AND_TIME/DATE.xlsx': 'the date look of =DATE(A2:A6,1,1), not yet explained',
  // Open: =CHAR(1) gives U+0001, which XML cannot hold as it is; the written
  // result reads back as an empty text.
  'excel-calc/TEXT/CHAR.xlsx': 'a cached text with a control character reads back empty',
};

function corpusFiles() {
  const out = [];
  const walk = (dir) => {
    if (!fs.existsSync(dir)) return;
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, e.name);
      if (e.isDirectory()) walk(full);
      else if (/\.xls[xm]$/i.test(e.name)) out.push(full);
    }
  };
  for (const f of FOLDERS) walk(path.join(CORPUS, f));
  return out.sort();
}

function dump(file) {
  return JSON.parse(execFileSync(DUMP, [file], { encoding: 'utf8', maxBuffer: 1 << 28, stdio: ['ignore', 'pipe', 'pipe'] }));
}

// The model as the page would send it; host-filled and kept-part fields aside.
function model(reply) {
  const built = I.build(reply, () => new Cells(), FN.originOf);
  const book = E.build(load(built), {}, built.calc, built.defaults);
  return { book, sheets: book.sheets, names: book.names, defaults: book.defaults };
}

// The first field where two values part, as a path.
function firstDifference(a, b, at = '') {
  if (Object.is(a, b)) return null;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null || Array.isArray(a) !== Array.isArray(b)) {
    return at + ': ' + JSON.stringify(a) + ' then ' + JSON.stringify(b);
  }
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const k of keys) {
    const d = firstDifference(a[k], b[k], at + '.' + k);
    if (d) return d;
  }
  return null;
}

test('every corpus workbook round-trips through the export with only listed differences',
  { skip: !(fs.existsSync(DUMP) && fs.existsSync(WRITE)) && 'build/xlsx_dump and build/xlsx_write are not built' }, () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-roundtrip-'));
    const found = {};
    const refused = [];
    try {
      for (const file of corpusFiles()) {
        const name = path.relative(CORPUS, file);
        let first;
        try { first = model(dump(file)); } catch (e) { refused.push(name); continue; }
        const bookFile = path.join(dir, 'book.json');
        const out = path.join(dir, path.extname(file).toLowerCase() === '.xlsm' ? 'out.xlsm' : 'out.xlsx');
        fs.writeFileSync(bookFile, JSON.stringify(first.book));
        try {
          execFileSync(WRITE, [bookFile, out], { stdio: ['ignore', 'ignore', 'pipe'] });
        } catch (e) {
          found[name] = 'not written: ' + String(e.stderr || e.message).trim();
          continue;
        }
        const second = model(dump(out));
        const d = firstDifference({ sheets: first.sheets, names: first.names, defaults: first.defaults },
          { sheets: second.sheets, names: second.names, defaults: second.defaults });
        if (d) found[name] = d;
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
    const unlisted = Object.keys(found).filter((k) => !(k in LISTED)).map((k) => k + ' ' + found[k]);
    assert.deepEqual(unlisted, []);
    // A file the import refuses is no round trip; they are few and named here.
    assert.ok(refused.length < 10, 'refused by the import: ' + refused.join(', '));
  });
