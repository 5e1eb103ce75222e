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

const PY = '/usr/bin/python3';
const havePython = (() => { try { execFileSync(PY, ['-c', 'import openpyxl'], { stdio: 'ignore' }); return true; } catch (_) { return false; } })();

// For each pair of files, openpyxl's cached value of every formula of the
// first that the second does not hold alike (data_only); a file openpyxl
// cannot read is named with its error.
const CACHED = `
import sys, json, warnings, openpyxl
warnings.simplefilter('ignore')
out = {}
for name, a, b in json.load(open(sys.argv[1])):
    try:
        fa = openpyxl.load_workbook(a)
        va = openpyxl.load_workbook(a, data_only=True)
        vb = openpyxl.load_workbook(b, data_only=True)
    except Exception as e:
        out[name] = 'not read: ' + type(e).__name__
        continue
    for ws in fa.worksheets:
        if ws.title not in vb.sheetnames:
            out[name] = 'no sheet ' + ws.title
            break
        wa, wb = va[ws.title], vb[ws.title]
        for row in ws.iter_rows():
            for c in row:
                if c.data_type != 'f':
                    continue
                x, y = wa[c.coordinate].value, wb[c.coordinate].value
                same = x == y or (isinstance(x, float) and isinstance(y, float) and abs(x - y) <= 1e-12 * max(1, abs(x)))
                if not same:
                    out[name] = ws.title + '!' + c.coordinate + ': ' + repr(x) + ' then ' + repr(y)
                    break
            if name in out:
                break
        if name in out:
            break
print(json.dumps(out))
`;

// The export writes the values the page holds; these files differ from what
// Excel saved for the reasons named. ENGINE entries are formulas the engine
// computes otherwise than Excel; they are not yet matched to engine fixtures.
const STYLE = 'the original cell has a time or date format the import does not read yet, so openpyxl reads the export as a number';
const TODAY = 'TODAY or NOW is calculated again on the day of the test';
const ENGINE = 'the engine computes this formula otherwise than Excel did';
const NONE = 'the page holds no result for this formula (a function it does not calculate), so the export leaves it for Excel to calculate';
const CONTROL = 'a cached text with a control character is written escaped and reads back empty';
const UNCACHED = 'the original holds no cached value; the export writes the one the page computed';
const MACROSHEET = 'an Excel 4 macro sheet is not read';
const OPENPYXL = 'openpyxl cannot read the original';
const CACHED_LISTED = {
  'excel-calc/DATE_AND_TIME/DATE_TIME.xlsx': STYLE,
  'excel-calc/MATH_AND_TRIGONOMETRY/MMULT.xlsx': STYLE,
  'excel-calc/MATH_AND_TRIGONOMETRY/MROUND_TRUNC_INT.xlsx': STYLE,
  'poi/61652.xlsx': STYLE,
  'poi/56574.xlsx': TODAY,
  'poi/56688_4.xlsx': TODAY,
  'excel-calc/FINANCIAL/TBILLs.xlsx': ENGINE,
  'excel-calc/INFORMATION/FORMULATEXT.xlsx': NONE,
  'excel-calc/LOGICAL/IFERROR.xlsx': NONE,
  'excel-calc/LOOKUP_AND_REFERENCE/SORT.xlsx': NONE,
  'excel-calc/MATH_AND_TRIGONOMETRY/FLOOR_CEILING.xlsx': NONE,
  'excel-calc/STATISTICAL/BETADIST_BETAINV.xlsx': NONE,
  'excel-calc/TEXT/UPPER_LOWER.xlsx': NONE,
  'poi/testNames.xlsm': NONE,
  'excel-calc/TEXT/CHAR.xlsx': CONTROL,
  'poi/52575_main.xlsx': UNCACHED,
  'poi/64420.xlsm': MACROSHEET,
  'poi/style-alternate-content.xlsx': OPENPYXL,
  'excel-calc/DATE_AND_TIME/DATE.xlsx': ENGINE,
  'excel-calc/INFORMATION/IS_INFORMATION.xlsx': ENGINE,
  'excel-calc/LOGICAL/AND_OR_XOR.xlsx': ENGINE,
  'excel-calc/LOGICAL/IF_ARRAY.xlsx': ENGINE,
  'excel-calc/LOOKUP_AND_REFERENCE/CHOOSE.xlsx': ENGINE,
  'excel-calc/LOOKUP_AND_REFERENCE/HVLOOKUP.xlsx': ENGINE,
  'excel-calc/LOOKUP_AND_REFERENCE/INDEX.xlsx': ENGINE,
  'excel-calc/LOOKUP_AND_REFERENCE/MATCH_LOOKUP_arrays.xlsx': ENGINE,
  'excel-calc/LOOKUP_AND_REFERENCE/ROW_COLUM.xlsx': ENGINE,
  'excel-calc/MATH_AND_TRIGONOMETRY/PRODUCT_SUM.xlsx': ENGINE,
  'excel-calc/MATH_AND_TRIGONOMETRY/ROUND.xlsx': ENGINE,
  'excel-calc/MATH_AND_TRIGONOMETRY/SUMIF_AVERAGE_IF.xlsx': ENGINE,
  'excel-calc/LOOKUP_AND_REFERENCE/TRIMRANGE.xlsx': ENGINE,
  'excel-calc/MATH_AND_TRIGONOMETRY/SUMIF_array.xlsx': ENGINE,
  'excel-calc/STATISTICAL/MIN_MAX.xlsx': ENGINE,
  'excel-calc/TEXT/FIND_SEARCH.xlsx': ENGINE,
  'excel-calc/TEXT/STRING_HANDLING.xlsx': ENGINE,
  'poi/66365.xlsx': ENGINE,
  'poi/bug67784.xlsx': ENGINE,
  'poi/link-external-workbook-b.xlsx': ENGINE,
  'excel-calc/INFORMATION/N.xlsx': 'N of a date gives the day count from 1970 here, from 1900 in Excel',
  'excel-calc/LOOKUP_AND_REFERENCE/XMATCH.xlsx': 'XMATCH does not take regular expressions (match mode 3) yet',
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
    const pairs = [];
    const cached = {};
    try {
      for (const file of corpusFiles()) {
        const name = path.relative(CORPUS, file);
        let first;
        try { first = model(dump(file)); } catch (e) { refused.push(name); continue; }
        const bookFile = path.join(dir, 'book.json');
        const out = path.join(dir, pairs.length + (path.extname(file).toLowerCase() === '.xlsm' ? '.xlsm' : '.xlsx'));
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
        pairs.push([name, file, out]);
      }
      if (havePython) {
        const list = path.join(dir, 'pairs.json');
        fs.writeFileSync(list, JSON.stringify(pairs));
        Object.assign(cached, JSON.parse(execFileSync(PY, ['-c', CACHED, list], { encoding: 'utf8', maxBuffer: 1 << 26 })));
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
    const unlisted = Object.keys(found).filter((k) => !(k in LISTED)).map((k) => k + ' ' + found[k]);
    assert.deepEqual(unlisted, []);
    const cachedUnlisted = Object.keys(cached).filter((k) => !(k in CACHED_LISTED)).map((k) => k + ' ' + cached[k]);
    assert.deepEqual(cachedUnlisted, [], 'cached values openpyxl reads otherwise');
    // A file the import refuses is no round trip; they are few and named here.
    assert.ok(refused.length < 10, 'refused by the import: ' + refused.join(', '));
  });
