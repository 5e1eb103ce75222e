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
const { execFile, execFileSync } = require('node:child_process');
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
const FOLDERS = ['excel-calc', 'poi'];

// Files whose second import differs from the first, with the reason.
const DEFAULT_ROW = 'a default row height of 20 px is Excel\'s own (15 pt), which the written file leaves unstated, so it reads back as no default';
const CALLED_NAME = 'a function of the macro project called in a formula is written upper-cased, as every called function is; Excel reads function names without regard to case';
const CHART_LEGEND = 'a chart of one series that is not a pie or a donut is written without a legend';
const CHART_CORNER = 'a chart corner is placed on whole pixels of the file\'s cell, so its share of the cell moves a little on the way back';
// The import now brings each cell's look; the export does not yet write
// every part of it.
const NAMED_STYLE = 'a named cell style ("cs") is not written by the export yet; the cell keeps its look';
const QUOTE_PREFIX = 'the quote prefix ("qp") marks a text typed with an apostrophe and is written only on a text that is no formula, truth word or number; a formula or a number whose format had it reads back without it';
const DEFAULT_COL = 'a default column width of 64 px is Excel\'s own, which the written file leaves unstated, so it reads back as no default';
const ZERO_WIDTH = 'a column width of 0 px is written as 1 px, the least width the export writes (the column stays hidden)';
const TEXT_FORMAT = 'the text format "@" given as a code of its own is written by the xlsx writer as Excel\'s built-in format 49, the same format, which the import names "builtin:49"';
const CALCULATED_DATE = 'a date look the calculation gives a formula of a cell without a format of its own is written as the cell\'s number format, which reads back as the cell\'s own';
const COVERED = 'an empty covered cell of a merged range, absent from the first import, is written with the corner\'s look, so that Excel draws the merged block\'s borders whole';
const LISTED = {
  'excel-calc/MATH_AND_TRIGONOMETRY/MMULT.xlsx': 'the page spills another block than Excel where it answers otherwise, and the export writes the block the page spilled',
  'poi/60509.xlsx': CHART_LEGEND,
  'poi/chartTitle_noTitle.xlsx': CHART_CORNER,
  'excel-calc/DATE_AND_TIME/DATE_TIME.xlsx': CALCULATED_DATE,
  'poi/clone_sheet.xlsx': CHART_CORNER,
  'poi/StructuredReferences.xlsx': 'a table named with a leading backslash (\\_Prime.1) is refused by the xlsx writer, so the table is not written',
  'poi/ExcelWithAttachments.xlsm': NAMED_STYLE,
  'poi/GeneralFormatTests.xlsx': TEXT_FORMAT,
  'poi/WidthsAndHeights.xlsx': ZERO_WIDTH,
  'poi/table-sample.xlsx': NAMED_STYLE,
  'excel-calc/ENGINEERING/COMPLEXs.xlsx': QUOTE_PREFIX,
  'excel-calc/ENGINEERING/NUMBER_SYSTEMS.xlsx': QUOTE_PREFIX,
  'excel-calc/LOGICAL/AND_OR_XOR.xlsx': QUOTE_PREFIX,
  'excel-calc/LOOKUP_AND_REFERENCE/CHOOSE.xlsx': QUOTE_PREFIX,
  'excel-calc/LOOKUP_AND_REFERENCE/SORT.xlsx': QUOTE_PREFIX,
  'excel-calc/STATISTICAL/BETADIST_BETAINV.xlsx': NAMED_STYLE,
  'excel-calc/arithmetic.xlsx': QUOTE_PREFIX,
  'poi/0-www-crossref-org.lib.rivier.edu_education-files_suffix-generator.xlsm': QUOTE_PREFIX,
  'poi/123233_charts.xlsx': COVERED,
  'poi/47089.xlsm': DEFAULT_COL + '; ' + ZERO_WIDTH,
  'poi/54288-ref.xlsx': DEFAULT_COL,
  'excel-calc/DATABASE/DMIN_DMAX_DAVERAGE_DSUM.xlsx': QUOTE_PREFIX + '; ' + DEFAULT_ROW,
  'excel-calc/array_in_scalar_repro.xlsx': DEFAULT_ROW,
  'poi/51585.xlsx': ZERO_WIDTH + '; ' + DEFAULT_ROW,
  'poi/testNames.xlsm': CALLED_NAME,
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
const UNCACHED = 'the original holds no cached value; the export writes the one the page computed';
const MACROSHEET = 'an Excel 4 macro sheet is not read';
const DISTRIBUTION = 'the page computes these distributions or roundings otherwise than Excel: a block where one value is wanted is refused, a date cell counts days from 1970, an argument left empty is no 0, and some results differ in their last digits';
const OPENPYXL = 'openpyxl cannot read the original';
const DAY_COUNT = 'a date cell read as a number counts days from 1970 here, from 1900 in Excel';
const COUPON_DATE = 'the page gives the coupon dates (COUPNCD, COUPPCD) a date look, which the export writes as a date format, where Excel\'s cell shows the day number';
const FINANCE = 'the page computes these finance functions otherwise than Excel in places: ACCRINT divides each period\'s days by that period\'s own length, a period past the loan or a negative cost is refused, a TRUE in a cell reads as 1, XIRR stops at a tighter tolerance, and some results differ in their last digits';
const FINANCE_DIGITS = 'the page\'s finance results differ from Excel\'s saved ones in their last digit';
const CACHED_LISTED = {
  'excel-calc/LOOKUP_AND_REFERENCE/FILTER_ERRORS.xlsx': 'Excel saves the #CALC! of an empty FILTER as #VALUE!; the page spills its own block there',
  'excel-calc/ENGINEERING/BESSEL.xlsx': 'the page computes the Bessel functions to about 1e-14, where Excel\'s own values are off by up to 1e-5',
  'excel-calc/ENGINEERING/COMPLEXs.xlsx': 'the square root of a negative number has a real part of exactly 0 here, 2e-16 from Excel\'s polar form, and a part below 1E-6 is written with an exponent where Excel writes some with all their zeros',
  'excel-calc/DATE_AND_TIME/DATE_TIME.xlsx': STYLE,
  'poi/56574.xlsx': TODAY,
  'poi/56688_4.xlsx': TODAY,
  'excel-calc/LOGICAL/IFERROR.xlsx': NONE,
  'excel-calc/LOOKUP_AND_REFERENCE/SORT.xlsx': NONE,
  'excel-calc/STATISTICAL/BETADIST_BETAINV.xlsx': DISTRIBUTION,
  'excel-calc/STATISTICAL/GAMMA.xlsx': DISTRIBUTION,
  'excel-calc/STATISTICAL/GAMMALN_GAMMALNPRECISE.xlsx': DISTRIBUTION,
  'excel-calc/STATISTICAL/NORM_DIST.xlsx': DISTRIBUTION,
  'excel-calc/STATISTICAL/T_DIST.xlsx': DISTRIBUTION,
  'poi/testNames.xlsm': NONE,
  'poi/52575_main.xlsx': UNCACHED,
  'poi/64420.xlsm': MACROSHEET,
  'poi/style-alternate-content.xlsx': OPENPYXL,
  'poi/bug67784.xlsx': ENGINE,
  'poi/link-external-workbook-b.xlsx': ENGINE,
  'excel-calc/FINANCIAL/COUPDAYS.xlsx': COUPON_DATE,
  // =HELLO calls no function
  'excel-calc/MATH_AND_TRIGONOMETRY/FLOOR_CEILING.xlsx': NONE,
  'excel-calc/MATH_AND_TRIGONOMETRY/MMULT.xlsx': NONE,
  'excel-calc/FINANCIAL/FV.xlsx': FINANCE,
  'excel-calc/FINANCIAL/XNPV.xlsx': FINANCE,
};

// The two files converted to CSV as their cells show, by LibreOffice and by
// Gnumeric's ssconvert; numbers that are the same double count as alike.
// Where the export shows otherwise, the first difference has its reason.
const DATE_LOOK = 'a date in Excel\'s built-in short date format arrives as the program\'s own date look, which the export writes as yyyy-mm-dd';
const TIME_LOOK = 'a time or date-and-time format of the original does not reach the export, which shows the number or the date alone';
const PERCENT_LOOK = 'a percent format of the original does not reach the export';
const BOOLEAN_LOOK = 'the original gives a TRUE cell a number format, so LibreOffice shows it as 1; the import does not keep the format';
const RECALC = 'the written file asks for a full calculation on opening, so LibreOffice shows its own results for the export and Excel\'s saved ones for the original';
const LAST_DIGITS = 'the page computes this result otherwise than Excel in its last digits';
const DIGITS = 'the original saved this result with 15 significant digits; the export writes the full double the page computed';
const NOT_READ = 'Gnumeric does not read the original\'s cells (rows without numbers, inline strings, strict XML), which the export writes plainly';
const SHEET_KIND = 'a chart sheet or an Excel 4 macro sheet of the original is not read by the import';
const CSV_LISTED = {
  libreoffice: {
    'excel-calc/DATABASE/DMIN_DMAX_DAVERAGE_DSUM.xlsx': BOOLEAN_LOOK,
    'excel-calc/STATISTICAL/BETADIST_BETAINV.xlsx': BOOLEAN_LOOK,
    'excel-calc/DATE_AND_TIME/DATE.xlsx': DATE_LOOK,
    'excel-calc/DATE_AND_TIME/YEARFRAC.xlsx': DATE_LOOK,
    'excel-calc/FINANCIAL/ACCRINT_ACCRINTM.xlsx': DATE_LOOK,
    'excel-calc/FINANCIAL/COUPDAYS.xlsx': DATE_LOOK,
    'excel-calc/FINANCIAL/INTRATE.xlsx': DATE_LOOK,
    'excel-calc/FINANCIAL/XNPV.xlsx': DATE_LOOK,
    'excel-calc/FINANCIAL/accrint_cases.xlsx': DATE_LOOK,
    'excel-calc/INFORMATION/N.xlsx': DATE_LOOK,
    'poi/123233_charts.xlsx': DATE_LOOK,
    'poi/45540_classic_Header.xlsx': DATE_LOOK,
    'poi/48923.xlsx': DATE_LOOK,
    'poi/48962.xlsx': DATE_LOOK,
    'excel-calc/DATE_AND_TIME/DATE_TIME.xlsx': TIME_LOOK,
    'excel-calc/STATISTICAL/COVARIANCE.xlsx': TIME_LOOK,
    'excel-calc/INFORMATION/ISREF_ISFORMULA_ISODD_ISEVEN.xlsx': PERCENT_LOOK,
    'excel-calc/INFORMATION/IS_INFORMATION.xlsx': PERCENT_LOOK,
    'excel-calc/FINANCIAL/NPER.xlsx': PERCENT_LOOK,
    'excel-calc/MATH_AND_TRIGONOMETRY/MROUND_TRUNC_INT.xlsx': DAY_COUNT,
  },
  ssconvert: {
    'excel-calc/FINANCIAL/COUPDAYS.xlsx': COUPON_DATE,
    'excel-calc/DATABASE/DMIN_DMAX_DAVERAGE_DSUM.xlsx': 'a database of only its names row gives 0 here; Excel answers #VALUE!',
    'excel-calc/MATH_AND_TRIGONOMETRY/LOG_LOG10_LN.xlsx': LAST_DIGITS,
    'excel-calc/STATISTICAL/CORREL_SLOPE_INTERCEPT_RSQ_STEYX.xlsx': LAST_DIGITS,
    'excel-calc/STATISTICAL/STDEV.xlsx': LAST_DIGITS,
    'excel-calc/STATISTICAL/VARIANCE.xlsx': LAST_DIGITS,
    'excel-calc/MATH_AND_TRIGONOMETRY/MROUND_TRUNC_INT.xlsx': DAY_COUNT,
    'excel-calc/MATH_AND_TRIGONOMETRY/trigonometric_functions.xlsx': LAST_DIGITS,
    'excel-calc/STATISTICAL/BETADIST_BETAINV.xlsx': LAST_DIGITS,
    'excel-calc/STATISTICAL/CHISQ.xlsx': LAST_DIGITS,
    'excel-calc/STATISTICAL/FISHER_FISHERINV.xlsx': LAST_DIGITS,
    'excel-calc/STATISTICAL/F_DIST.xlsx': LAST_DIGITS,
    'excel-calc/STATISTICAL/GAMMA.xlsx': LAST_DIGITS,
    'excel-calc/STATISTICAL/GAMMALN_GAMMALNPRECISE.xlsx': LAST_DIGITS,
    'excel-calc/STATISTICAL/GAUSS.xlsx': LAST_DIGITS,
    'excel-calc/STATISTICAL/HYPERGEOM_DIST.xlsx': LAST_DIGITS,
    'excel-calc/STATISTICAL/NORM_DIST.xlsx': LAST_DIGITS,
    'excel-calc/STATISTICAL/POISSON.xlsx': LAST_DIGITS,
    'excel-calc/STATISTICAL/T_DIST.xlsx': LAST_DIGITS,
    'excel-calc/MATH_AND_TRIGONOMETRY/MUNIT_MDETERM_MINVERSE.xlsx': LAST_DIGITS,
    'excel-calc/STATISTICAL/CHISQ_TEST.xlsx': LAST_DIGITS,
    'excel-calc/STATISTICAL/STDEV.xlsx': LAST_DIGITS,
    'excel-calc/STATISTICAL/T_TEST.xlsx': LAST_DIGITS,
    'excel-calc/STATISTICAL/VARIANCE.xlsx': LAST_DIGITS,
    'excel-calc/STATISTICAL/Z_TEST.xlsx': LAST_DIGITS,
    'poi/56688_4.xlsx': 'EDATE gives its result a date look, which the export writes as a date format, where Excel\'s cell shows the day number',
    'poi/61652.xlsx': 'the engine computes this formula otherwise than Excel did (=Model!A5)',
    'excel-calc/DATE_AND_TIME/DATE_TIME.xlsx': TIME_LOOK,
    'poi/123233_charts.xlsx': TIME_LOOK,
    'poi/DataValidationEvaluations.xlsx': TIME_LOOK,
    'poi/clone_sheet.xlsx': DIGITS,
    'poi/59746_NoRowNums.xlsx': NOT_READ,
    'poi/InlineString.xlsx': NOT_READ,
    'poi/SampleSS.strict.xlsx': NOT_READ,
    'poi/60825.xlsx': SHEET_KIND,
    'poi/64420.xlsm': SHEET_KIND,
    'poi/WithChartSheet.xlsx': SHEET_KIND,
  },
};
for (const name of ['excel-calc/ENGINEERING/BESSEL.xlsx', 'excel-calc/ENGINEERING/COMPLEXs.xlsx', 'excel-calc/ENGINEERING/ERFs.xlsx',
  'excel-calc/ENGINEERING/NUMBER_SYSTEMS.xlsx', 'excel-calc/FINANCIAL/FV.xlsx', 'excel-calc/FINANCIAL/IPMT_PPMT.xlsx',
  'excel-calc/FINANCIAL/TBILLs.xlsx', 'excel-calc/INFORMATION/TYPE.xlsx', 'excel-calc/LOOKUP_AND_REFERENCE/ADDRESS.xlsx',
  'excel-calc/LOOKUP_AND_REFERENCE/INDEX.xlsx', 'excel-calc/LOOKUP_AND_REFERENCE/MATCH_LOOKUP_arrays.xlsx',
  'excel-calc/LOOKUP_AND_REFERENCE/SORT.xlsx', 'excel-calc/LOOKUP_AND_REFERENCE/TRIMRANGE.xlsx',
  'excel-calc/LOOKUP_AND_REFERENCE/XMATCH.xlsx',
  'excel-calc/MATH_AND_TRIGONOMETRY/FLOOR_CEILING.xlsx', 'excel-calc/MATH_AND_TRIGONOMETRY/PRODUCT_SUM.xlsx',
  'excel-calc/MATH_AND_TRIGONOMETRY/SUMIF_AVERAGE_IF.xlsx', 'excel-calc/MATH_AND_TRIGONOMETRY/trigonometric_functions.xlsx',
  'excel-calc/STATISTICAL/CHISQ.xlsx', 'excel-calc/STATISTICAL/F_DIST.xlsx', 'excel-calc/STATISTICAL/HYPERGEOM_DIST.xlsx',
  'excel-calc/STATISTICAL/FISHER_FISHERINV.xlsx', 'excel-calc/STATISTICAL/GAMMA.xlsx', 'excel-calc/STATISTICAL/GAMMALN_GAMMALNPRECISE.xlsx',
  'excel-calc/STATISTICAL/GAUSS.xlsx', 'excel-calc/STATISTICAL/NORM_DIST.xlsx', 'excel-calc/STATISTICAL/POISSON.xlsx',
  'excel-calc/STATISTICAL/T_DIST.xlsx', 'excel-calc/STATISTICAL/T_TEST.xlsx', 'excel-calc/STATISTICAL/CHISQ_TEST.xlsx',
  'excel-calc/STATISTICAL/Z_TEST.xlsx', 'excel-calc/TEXT/CHAR.xlsx', 'excel-calc/TEXT/FIND_SEARCH.xlsx',
  'excel-calc/TEXT/REGEX.xlsx', 'excel-calc/TEXT/TEXTJOIN.xlsx', 'excel-calc/TEXT/UNICODE.xlsx']) CSV_LISTED.libreoffice[name] = RECALC;
// Gnumeric shows the saved results: where the page's differ, the reason is
// the one the cached values give.
for (const name of ['excel-calc/DATE_AND_TIME/DATE.xlsx', 'excel-calc/FINANCIAL/TBILLs.xlsx', 'excel-calc/INFORMATION/FORMULATEXT.xlsx',
  'excel-calc/LOGICAL/IFERROR.xlsx', 'excel-calc/LOGICAL/IF_ARRAY.xlsx', 'excel-calc/LOOKUP_AND_REFERENCE/HVLOOKUP.xlsx',
  'excel-calc/LOOKUP_AND_REFERENCE/INDEX.xlsx', 'excel-calc/LOOKUP_AND_REFERENCE/MATCH_LOOKUP_arrays.xlsx',
  'excel-calc/LOOKUP_AND_REFERENCE/SORT.xlsx', 'excel-calc/LOOKUP_AND_REFERENCE/TRIMRANGE.xlsx',
  'excel-calc/MATH_AND_TRIGONOMETRY/FLOOR_CEILING.xlsx', 'excel-calc/MATH_AND_TRIGONOMETRY/ROUND.xlsx',
  'excel-calc/MATH_AND_TRIGONOMETRY/SUMIF_array.xlsx', 'excel-calc/TEXT/FIND_SEARCH.xlsx', 'excel-calc/TEXT/UPPER_LOWER.xlsx',
  'poi/bug67784.xlsx', 'poi/link-external-workbook-b.xlsx', 'excel-calc/INFORMATION/N.xlsx',
  'excel-calc/LOOKUP_AND_REFERENCE/XMATCH.xlsx', 'poi/testNames.xlsm', 'excel-calc/FINANCIAL/ACCRINT.xlsx',
  'excel-calc/FINANCIAL/ACCRINT_ACCRINTM.xlsx', 'excel-calc/FINANCIAL/FV.xlsx', 'excel-calc/FINANCIAL/IPMT_PPMT.xlsx',
  'excel-calc/FINANCIAL/SLN_SYD.xlsx', 'excel-calc/FINANCIAL/XNPV.xlsx', 'excel-calc/FINANCIAL/accrint_cases.xlsx',
  'excel-calc/TEXT/DOLLARs.xlsx', 'excel-calc/ENGINEERING/BESSEL.xlsx',
  'excel-calc/ENGINEERING/COMPLEXs.xlsx', 'excel-calc/ENGINEERING/ERFs.xlsx', 'excel-calc/ENGINEERING/NUMBER_SYSTEMS.xlsx']) CSV_LISTED.ssconvert[name] = CACHED_LISTED[name] || ENGINE;
for (const name of ['excel-calc/FINANCIAL/INTRATE.xlsx', 'excel-calc/FINANCIAL/ISPMT.xlsx', 'excel-calc/FINANCIAL/NPER.xlsx']) {
  CSV_LISTED.ssconvert[name] = FINANCE_DIGITS;
}
// LibreOffice had stopped partway through the list of one run, so these were
// not compared before; each is what LibreOffice shows of the export.
Object.assign(CSV_LISTED.libreoffice, {
  'poi/56688_4.xlsx': CSV_LISTED.ssconvert['poi/56688_4.xlsx'],
  'poi/60825.xlsx': SHEET_KIND,
  'poi/64420.xlsm': SHEET_KIND,
  'poi/WithChartSheet.xlsx': SHEET_KIND,
  'poi/DateFormatTests.xlsx': RECALC + ' (LibreOffice\'s TEXT reads the format "d-m-y" otherwise than Excel)',
  'poi/GeneralFormatTests.xlsx': RECALC + ' (LibreOffice\'s TEXT in the General format keeps more digits than Excel)',
  'poi/NumberFormatApproxTests.xlsx': RECALC + ' (LibreOffice\'s TEXT refuses formats such as "#,e-#" with Err:502)',
  'poi/dataValidationTableRange.xlsx': RECALC + ' (LibreOffice does not read the table references with [#This Row] and answers Err:507)',
  'poi/link-external-workbook-b.xlsx': RECALC + ' (LibreOffice cannot reach the other workbook the formula reads and answers #REF!)',
  'poi/testNames.xlsm': RECALC + ' (the formulas call functions of the macro project, which LibreOffice answers with #VALUE!)',
  'poi/sample-beta.xlsx': 'LibreOffice converts only the first sheet of the original, a beta writer\'s file whose two other sheets are empty, and every sheet of the export',
});
// ACCRINT given Excel's serial numbers as dates: far-off days here.
CSV_LISTED.libreoffice['excel-calc/FINANCIAL/ACCRINT.xlsx'] = DAY_COUNT;

// The page's own dynamic-array blocks, written where Excel's differ.
for (const tool of ['libreoffice', 'ssconvert']) {
  CSV_LISTED[tool]['excel-calc/LOOKUP_AND_REFERENCE/FILTER_ERRORS.xlsx'] = LISTED['excel-calc/LOOKUP_AND_REFERENCE/FILTER_ERRORS.xlsx'];
  CSV_LISTED[tool]['excel-calc/MATH_AND_TRIGONOMETRY/MMULT.xlsx'] = LISTED['excel-calc/MATH_AND_TRIGONOMETRY/MMULT.xlsx'];
}

function dump(file) {
  return JSON.parse(execFileSync(DUMP, [file], { encoding: 'utf8', maxBuffer: 1 << 28, stdio: ['ignore', 'pipe', 'pipe'] }));
}

// The model as the page would send it; host-filled and kept-part fields aside.
// `text` is the book as it goes into the export call, cells spliced in.
function model(reply) {
  const built = I.build(reply, () => new Cells(), FN.originOf);
  const book = E.build(load(built), {}, built.calc, built.defaults);
  const call = IO.messageText('export_xlsx', { book });
  const text = call.slice(call.indexOf('"args":{"book":') + 15, -2);
  const plain = E.plain(book);
  return { text, sheets: plain.sheets, names: plain.names, defaults: plain.defaults };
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

// Each pair of files converted to CSV by LibreOffice and by Gnumeric's
// ssconvert, every sheet, as the cells show; the first line where the
// export's CSV parts from the original's, per pair. LibreOffice's CSVs come
// from the shared cache (a written file the export-road test converted is
// not converted again), ssconvert writes a sheet to NAME.N.csv.
const SOFFICE = '/usr/bin/soffice';
const SSCONVERT = '/usr/bin/ssconvert';

// A CSV line's fields, with the empty ones at its end dropped: a used area
// that runs past the last value (styled empty cells) is no content.
function fields(line) {
  const out = [];
  let at = 0;
  while (at <= line.length) {
    let f = '';
    if (line[at] === '"') {
      at++;
      for (;;) {
        const q = line.indexOf('"', at);
        if (q < 0) { f += line.slice(at); at = line.length; break; }
        f += line.slice(at, q);
        at = q + 1;
        if (line[at] === '"') { f += '"'; at++; } else break;
      }
    }
    const comma = line.indexOf(',', at);
    const end = comma < 0 ? line.length : comma;
    f += line.slice(at, end);
    out.push(f);
    at = end + 1;
  }
  while (out.length && out[out.length - 1] === '') out.pop();
  return out;
}

// Two fields alike: the same text, or two numbers that are the same double
// (Excel writes 17 digits where the export writes the shortest text, and
// Gnumeric reads each in extended precision).
const NUMBER = /^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/;
const sameField = (x, y) => x === y || (NUMBER.test(x) && NUMBER.test(y) && Number(x) === Number(y));

// The first difference of two files' CSVs: `da`/`db` hold them, a sheet's
// CSV named STEM + the sheet's own part.
function csvDifference(da, a, db, b) {
  const of = (dir, stem) => fs.readdirSync(dir).filter((f) => f.startsWith(stem) && f.endsWith('.csv')).map((f) => f.slice(stem.length)).sort();
  const sa = of(da, a), sb = of(db, b);
  if (sa.join('|') !== sb.join('|')) return 'sheets ' + JSON.stringify(sa) + ' then ' + JSON.stringify(sb);
  const lines = (dir, f) => {
    const out = fs.readFileSync(path.join(dir, f), 'utf8').split('\n').map(fields);
    while (out.length && !out[out.length - 1].length) out.pop();
    return out;
  };
  for (const s of sa) {
    const la = lines(da, a + s), lb = lines(db, b + s);
    for (let i = 0; i < Math.max(la.length, lb.length); i++) {
      const x = la[i] || [], y = lb[i] || [];
      if (x.length === y.length && x.every((f, k) => sameField(f, y[k]))) continue;
      return s + ' line ' + (i + 1) + ': ' + JSON.stringify(x.join(',')) + ' then ' + JSON.stringify(y.join(','));
    }
  }
  return null;
}

async function csvDifferences(dir, pairs) {
  const work = path.join(dir, 'csv');
  fs.mkdirSync(work);
  const inputs = [];
  pairs.forEach(([, file, out], i) => {
    const ext = path.extname(out);
    fs.copyFileSync(file, path.join(work, i + '-a' + ext));
    fs.copyFileSync(out, path.join(work, i + '-b' + ext));
    inputs.push(i + '-a' + ext, i + '-b' + ext);
  });
  const found = { libreoffice: {}, ssconvert: {} };
  const run = (cmd, args) => new Promise((resolve) => execFile(cmd, args, { cwd: work, timeout: 600000, maxBuffer: 1 << 26 }, () => resolve()));
  const jobs = [];
  if (fs.existsSync(SOFFICE)) {
    jobs.push(libreOfficeCsv(pairs.flatMap(([, file, out]) => [file, out]), dir).then((folders) => pairs.forEach(([name], i) => {
      // a pair LibreOffice converted no sheet of is no comparison
      const none = [0, 1].filter((k) => !fs.readdirSync(folders[2 * i + k]).length).map((k) => k ? 'the export' : 'the original');
      const d = none.length ? 'LibreOffice converted no sheet of ' + none.join(' and ') : csvDifference(folders[2 * i], 'f-', folders[2 * i + 1], 'f-');
      if (d) found.libreoffice[name] = d;
    })));
  } else found.libreoffice = null;
  if (fs.existsSync(SSCONVERT)) {
    fs.mkdirSync(path.join(work, 'gn'));
    const queue = inputs.slice();
    const worker = async () => {
      while (queue.length) {
        const f = queue.shift();
        await run(SSCONVERT, ['-S', f, path.join('gn', f.replace(/\.xls[xm]$/, '') + '.%n.csv')]);
      }
    };
    jobs.push(Promise.all([worker(), worker()]).then(() => pairs.forEach(([name], i) => {
      const d = csvDifference(path.join(work, 'gn'), i + '-a.', path.join(work, 'gn'), i + '-b.');
      if (d) found.ssconvert[name] = d;
    })));
  } else found.ssconvert = null;
  await Promise.all(jobs);
  return found;
}

test('every corpus workbook round-trips through the export with only listed differences',
  { skip: !(fs.existsSync(DUMP) && fs.existsSync(WRITE)) && 'build/xlsx_dump and build/xlsx_write are not built' }, async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-roundtrip-'));
    const found = {};
    const refused = [];
    const pairs = [];
    const cached = {};
    let csv = null;
    try {
      for (const file of corpusFiles(CORPUS, FOLDERS)) {
        const name = path.relative(CORPUS, file);
        let first;
        try { first = model(dump(file)); } catch (e) { refused.push(name); continue; }
        let out;
        try {
          out = written(first.text, path.extname(file).toLowerCase() === '.xlsm' ? '.xlsm' : '.xlsx');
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
      csv = await csvDifferences(dir, pairs);
    } finally {
      if (process.env.QIRO_KEEP_ROUNDTRIP) console.log('kept ' + dir);
      else fs.rmSync(dir, { recursive: true, force: true });
    }
    if (process.env.QIRO_KEEP_ROUNDTRIP) fs.writeFileSync(path.join(dir, 'found.json'), JSON.stringify({ found, cached, csv }, null, 1));
    const unlisted = Object.keys(found).filter((k) => !(k in LISTED)).map((k) => k + ' ' + found[k]);
    assert.deepEqual(unlisted, []);
    // A listed file that now round-trips comes off the list, so the list
    // says what still differs.
    const seen = new Set(pairs.map((p) => p[0]).concat(Object.keys(found)));
    const stale = Object.keys(LISTED).filter((k) => seen.has(k) && !(k in found));
    assert.deepEqual(stale, [], 'listed but round-tripping alike now');
    const cachedUnlisted = Object.keys(cached).filter((k) => !(k in CACHED_LISTED)).map((k) => k + ' ' + cached[k]);
    assert.deepEqual(cachedUnlisted, [], 'cached values openpyxl reads otherwise');
    if (havePython) {
      const cachedStale = Object.keys(CACHED_LISTED).filter((k) => seen.has(k) && !(k in cached));
      assert.deepEqual(cachedStale, [], 'listed but with the cached values Excel saved now');
    }
    for (const tool of ['libreoffice', 'ssconvert']) {
      if (!csv[tool]) continue;
      const listed = CSV_LISTED[tool];
      const csvUnlisted = Object.keys(csv[tool]).filter((k) => !(k in listed)).map((k) => k + ' ' + csv[tool][k]);
      assert.deepEqual(csvUnlisted, [], 'CSV of ' + tool + ' otherwise');
    }
    // A file the import refuses is no round trip; they are few and named here.
    assert.ok(refused.length < 10, 'refused by the import: ' + refused.join(', '));
  });
