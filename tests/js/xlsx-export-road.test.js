'use strict';
// The export road over the outside workbooks: each xlsx and xlsm of the
// corpus imported by build/xlsx_dump, built by the page, written by
// build/xlsx_write, then read by openpyxl beside the original (every
// formula text and constant comes back as Excel wrote it) and opened by
// LibreOffice headless (every written file converts).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { loadPage } = require('./helpers/page.js');
const { written, libreOfficeCsv, corpusFiles } = require('./helpers/export-cache.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'cells', 'looks', 'workbook', 'sheet-charts', 'xlsx-rules', 'xlsx-import', 'xlsx-export', 'sheetio');
const E = globalThis.SheetXlsxExport;
const IO = globalThis.SheetIO;
const I = globalThis.SheetXlsxImport;
const { load } = globalThis.SheetWorkbook;
const { Cells } = globalThis.SheetCells;
const FN = globalThis.SheetFunctions;

const ROOT = path.join(__dirname, '..', '..');
const DUMP = path.join(ROOT, 'build', 'xlsx_dump');
const WRITE = path.join(ROOT, 'build', 'xlsx_write');
const CORPUS = path.join(ROOT, '..', 'shared', 'corpus');
const FOLDERS = ['excel-calc', 'poi', 'readers'];
const PY = '/usr/bin/python3';
const TEXTS = path.join(ROOT, 'tests', 'openpyxl', 'formula_texts.py');
const SOFFICE = '/usr/bin/soffice';

const havePython = (() => { try { execFileSync(PY, ['-c', 'import openpyxl'], { stdio: 'ignore' }); return true; } catch (_) { return false; } })();

// Files whose written cells differ from the original's, with the reason.
const OPENPYXL = 'openpyxl cannot read the original';
const LISTED = {
  'poi/64420.xlsm': 'an Excel 4 macro sheet is not read by the import',
  'poi/sample-beta.xlsx': 'openpyxl reads the original\'s cells as empty (rows of a beta writer), where Excel, LibreOffice and the import read the values the export writes',
  'poi/style-alternate-content.xlsx': OPENPYXL,
  'readers/empty_s_attribute.xlsx': OPENPYXL,
  'readers/minimal_package.xlsx': OPENPYXL,
  'poi/testNames.xlsm': 'a function of the macro project called in a formula is written upper-cased, as every called function is; Excel reads function names without regard to case',
  'readers/errors.xlsx': 'a reference to another workbook whose link the file does not keep reads as #REF!',
};

function bookText(file) {
  const reply = JSON.parse(execFileSync(DUMP, [file], { encoding: 'utf8', maxBuffer: 1 << 28, stdio: ['ignore', 'pipe', 'pipe'] }));
  const built = I.build(reply, () => new Cells(), FN.originOf);
  const book = E.build(load(built), {}, built.calc, built.defaults);
  const call = IO.messageText('export_xlsx', { book });
  return call.slice(call.indexOf('"args":{"book":') + 15, -2);
}

test('every outside workbook comes back from the export with its formula texts and constants',
  { skip: !(fs.existsSync(DUMP) && fs.existsSync(WRITE)) ? 'build/xlsx_dump and build/xlsx_write are not built' : !havePython && 'openpyxl is not installed' },
  async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-export-road-'));
    try {
      const pairs = [];
      const found = {};
      for (const file of corpusFiles(CORPUS, FOLDERS)) {
        const name = path.relative(CORPUS, file);
        let text;
        try { text = bookText(file); } catch (_) { continue; } // a file the import refuses has no road out
        let out;
        try {
          out = written(text, path.extname(file).toLowerCase());
        } catch (e) {
          found[name] = 'not written: ' + String(e.stderr || e.message).trim();
          continue;
        }
        pairs.push([name, file, out]);
      }
      assert.ok(pairs.length > 50, 'the corpus is there: ' + pairs.length + ' files written');
      const list = path.join(dir, 'pairs.json');
      fs.writeFileSync(list, JSON.stringify(pairs));
      Object.assign(found, JSON.parse(execFileSync(PY, [TEXTS, list], { encoding: 'utf8', maxBuffer: 1 << 26 })));
      if (process.env.QIRO_KEEP_ROAD) fs.writeFileSync(process.env.QIRO_KEEP_ROAD, JSON.stringify(found, null, 1));
      const unlisted = Object.keys(found).filter((k) => !(k in LISTED)).map((k) => k + ' ' + found[k]);
      assert.deepEqual(unlisted, []);
      const stale = Object.keys(LISTED).filter((k) => pairs.some((p) => p[0] === k) && !(k in found));
      assert.deepEqual(stale, [], 'listed but coming back whole now');

      // LibreOffice opens every written file: each converts to CSV.
      if (fs.existsSync(SOFFICE)) {
        const folders = await libreOfficeCsv(pairs.map((p) => p[2]), dir);
        const unopened = pairs.filter((p, i) => !fs.readdirSync(folders[i]).some((f) => f.endsWith('.csv'))).map((p) => p[0]);
        assert.deepEqual(unopened, [], 'LibreOffice could not open these written files');
      }
    } finally {
      if (!process.env.QIRO_KEEP_ROAD) fs.rmSync(dir, { recursive: true, force: true });
    }
  });

// Each cell's value and number format as openpyxl reads the first sheet.
const LOOKS = `
import sys, json, warnings, openpyxl
warnings.simplefilter('ignore')
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
out = []
for row in ws.iter_rows(min_col=1, max_col=1):
    c = row[0]
    v = c.value
    out.append([v.isoformat() if hasattr(v, 'isoformat') else v, c.number_format])
print(json.dumps(out))
`;

test('typed entries reach the xlsx file with the number format Excel shows for them, and come back with their look',
  { skip: !(fs.existsSync(DUMP) && fs.existsSync(WRITE)) ? 'build/xlsx_dump and build/xlsx_write are not built' : !havePython && 'openpyxl is not installed' },
  () => {
    // [typed, value openpyxl reads, its number format, the text the cell shows after reading the file back]
    const rows = [
      ['15%', 0.15, '0%', '15%'],
      ['12.5%', 0.125, '0.0%', '12.5%'],
      ['1.50', 1.5, '0.00', '1.50'],
      ['1,234.5', 1234.5, '#,##0.0', '1,234.5'],
      ['1,234', 1234, '#,##0', '1,234'],
      ['2024-01-15', '2024-01-15T00:00:00', 'yyyy-mm-dd', '2024-01-15'],
      ['-3', -3, 'General', '-3'],
      ['12.5', 12.5, 'General', '12.5'],
      ['TRUE', true, 'General', 'TRUE'],
    ];
    const { Workbook } = globalThis.SheetWorkbook;
    const wb = new Workbook();
    const entry = wb.add('Typed');
    Object.assign(entry, { layout: {}, keep: null, objects: [] });
    rows.forEach(([src], r) => entry.cells.set(0, r, src));
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-typed-'));
    try {
      const call = IO.messageText('export_xlsx', { book: E.build(wb, {}, null, null) });
      const bookFile = path.join(dir, 'book.json');
      const out = path.join(dir, 'typed.xlsx');
      fs.writeFileSync(bookFile, call.slice(call.indexOf('"args":{"book":') + 15, -2));
      execFileSync(WRITE, [bookFile, out], { stdio: ['ignore', 'ignore', 'pipe'] });
      const read = JSON.parse(execFileSync(PY, ['-c', LOOKS, out], { encoding: 'utf8' }));
      rows.forEach(([src, value, code], r) => assert.deepEqual(read[r], [value, code], src));
      // Read back by the import, each cell shows as it was typed.
      const reply = JSON.parse(execFileSync(DUMP, [out], { encoding: 'utf8', maxBuffer: 1 << 26 }));
      const back = load(I.build(reply, () => new Cells(), FN.originOf)).sheets[0].cells;
      const V = globalThis.SheetValues;
      rows.forEach(([src, , , shown], r) => {
        const v = back.value(0, r);
        const st = back.style(0, r);
        assert.equal(st ? V.formatStyled(v, st) : V.format(v), shown, src);
      });
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
