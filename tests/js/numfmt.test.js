'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPage } = require('./helpers/page.js');
loadPage('values', 'numfmt');
const F = globalThis.SheetNumFmt;

const FIXTURE = path.join(__dirname, '..', 'fixtures', 'numfmt');

const num = (n) => ({ type: 'number', n: n });
const str = (s) => ({ type: 'string', s: s });
const bool = (b) => ({ type: 'boolean', b: b });

function rowsOf(file) {
  return fs.readFileSync(path.join(FIXTURE, file), 'utf8').split('\n')
    .filter((l) => l !== '' && l[0] !== '#').map((l) => l.split('\t'));
}

// LibreOffice's texts for a code it cannot read either.
const REFUSED = /^(Err:\d+|#FMT)$/;

test('codes show what LibreOffice shows, except the rows chosen otherwise', () => {
  const chosen = new Map(rowsOf('choices.tsv').map(([value, code, shown]) =>
    [value + '\t' + code, shown === '(refused)' ? null : shown]));
  const wrong = [];
  let used = 0;
  for (const [kind, value, code, libreoffice] of rowsOf('expected.tsv')) {
    const v = kind === 's' ? str(value) : num(Number(value));
    const key = value + '\t' + code;
    if (chosen.has(key)) used++;
    const want = chosen.has(key) ? chosen.get(key) : REFUSED.test(libreoffice) ? null : libreoffice;
    const got = F.format(v, code);
    if (got !== want) wrong.push({ code, value, want, got });
  }
  assert.deepEqual(wrong, []);
  assert.equal(used, chosen.size, 'every chosen row names a row of the table');
});

// ---- Excel's own texts: TEXT() results cached in workbooks Excel saved ----

const zlib = require('node:zlib');
const CORPUS = path.join(__dirname, '..', '..', '..', 'shared', 'corpus', 'poi');
const EXCEL_BOOKS = ['GeneralFormatTests.xlsx', 'DateFormatTests.xlsx', 'NumberFormatApproxTests.xlsx'];

// The members of a zip file by name (stored or deflated).
function unzip(buf) {
  let eocd = buf.length - 22;
  while (eocd >= 0 && buf.readUInt32LE(eocd) !== 0x06054b50) eocd--;
  const files = new Map();
  let at = buf.readUInt32LE(eocd + 16);
  for (let k = buf.readUInt16LE(eocd + 10); k > 0; k--) {
    const method = buf.readUInt16LE(at + 10), size = buf.readUInt32LE(at + 20);
    const nameLen = buf.readUInt16LE(at + 28), skip = nameLen + buf.readUInt16LE(at + 30) + buf.readUInt16LE(at + 32);
    const name = buf.toString('utf8', at + 46, at + 46 + nameLen);
    const local = buf.readUInt32LE(at + 42);
    const start = local + 30 + buf.readUInt16LE(local + 26) + buf.readUInt16LE(local + 28);
    const data = buf.subarray(start, start + size);
    files.set(name, (method === 8 ? zlib.inflateRawSync(data) : data).toString('utf8'));
    at += 46 + skip;
  }
  return files;
}

function xmlText(s) {
  return s.replace(/&(lt|gt|amp|quot|apos|#x[0-9a-f]+|#\d+);/gi, (m, e) => {
    const named = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" }[e.toLowerCase()];
    if (named) return named;
    return String.fromCodePoint(e[1] === 'x' || e[1] === 'X' ? parseInt(e.slice(2), 16) : Number(e.slice(1)));
  });
}

// Rows of the test sheet: {row, cells: {column: {v, t}}} and the date system.
function excelRows(file) {
  const zip = unzip(fs.readFileSync(file));
  const strings = [...(zip.get('xl/sharedStrings.xml') || '').matchAll(/<si>([\s\S]*?)<\/si>/g)]
    .map((m) => [...m[1].matchAll(/<t[^>]*>([\s\S]*?)<\/t>/g)].map((t) => xmlText(t[1])).join(''));
  const date1904 = /<workbookPr[^>]*date1904="(1|true)"/.test(zip.get('xl/workbook.xml'));
  const rows = new Map();
  for (const m of zip.get('xl/worksheets/sheet2.xml').matchAll(/<c r="([A-Z]+)(\d+)"([^>]*?)(?:\/>|>([\s\S]*?)<\/c>)/g)) {
    const type = (/ t="(\w+)"/.exec(m[3]) || [])[1];
    const v = /<v>([\s\S]*?)<\/v>/.exec(m[4] || '');
    if (!v) continue;
    if (!rows.has(m[2])) rows.set(m[2], {});
    rows.get(m[2])[m[1]] = { v: type === 's' ? strings[Number(v[1])] : xmlText(v[1]), t: type };
  }
  return { rows, date1904 };
}

test('codes show what Excel showed for them', (t) => {
  if (!fs.existsSync(CORPUS)) { t.skip('the outside test files are not here'); return; }
  const wrong = [];
  let count = 0;
  for (const book of EXCEL_BOOKS) {
    const { rows, date1904 } = excelRows(path.join(CORPUS, book));
    for (const [row, c] of rows) {
      // Columns: the text Excel showed, the code, the value, its category.
      if (row === '1' || !c.A || !c.B || !c.C) continue;
      const dated = /Date|Time/.test(c.D ? c.D.v : '');
      const value = c.C.t === 's' || c.C.t === 'str' ? str(c.C.v)
        : c.C.t === 'b' ? bool(c.C.v === '1')
          : num(Number(c.C.v) + (dated && date1904 ? 1462 : 0));
      const got = F.format(value, c.B.v);
      count++;
      if (got !== c.A.v) wrong.push({ book, row, code: c.B.v, want: c.A.v, got });
    }
  }
  assert.ok(count > 300, 'the workbooks were read');
  assert.deepEqual(wrong, []);
});

test('the cases every caller relies on', () => {
  // [value, code, shown]
  const rows = [
    [num(1234.567), '#,##0.00', '1,234.57'],
    [num(2.675), '0.00', '2.68'],
    [num(1234567), '#,##0,', '1,235'],
    [num(-1234.5), '$#,##0.00_);($#,##0.00)', '($1,234.50)'],
    [num(1234.5), '$#,##0.00_);($#,##0.00)', '$1,234.50 '],
    [num(-0.001), '0.00', '0.00'],
    [num(5), '0.##', '5.'],
    [num(-3), '0;;0', ''],
    [num(0.75), 'h:mm:ss AM/PM', '6:00:00 PM'],
    [num(1.5), '[h]:mm:ss', '36:00:00'],
    [num(50), '[>100]0;0.00', '50.00'],
    [num(150), '[>100]0;0.00', '150'],
    [str('abc'), '0;0;0;"Name: "@', 'Name: abc'],
    [str('abc'), '0.00', 'abc'],
    [str('abc'), '@@', 'abcabc'],
    [num(5), '', ''],
    [num(5), '   ', ''],
    [num(1e11), 'general', '1E+11'],
    [bool(true), '0.00', 'TRUE'],
    [bool(false), 'General', 'FALSE'],
    [str('x'), 'GENERAL', 'x'],
    [{ type: 'blank' }, 'General', ''],
    [num(Infinity), '0.00', '#NUM!'],
    // Serials as Excel shows them: 0 is 1900-01-00, 60 the 1900-02-29 it
    // counts, 1 a Sunday; below 0 and past 9999-12-31 there is no date.
    [num(21916), 'yyyy-mm-dd', '1960-01-01'],
    [num(0), 'yyyy-mm-dd', '1900-01-00'],
    [num(1), 'yyyy-mm-dd dddd', '1900-01-01 Sunday'],
    [num(59), 'yyyy-mm-dd', '1900-02-28'],
    [num(60), 'yyyy-mm-dd ddd', '1900-02-29 Wed'],
    [num(61), 'yyyy-mm-dd ddd', '1900-03-01 Thu'],
    [num(45306), 'dddd d mmmm yyyy', 'Monday 15 January 2024'],
    [num(-1), 'yyyy-mm-dd', '#NUM!'],
    [num(2958465), 'yyyy-mm-dd', '9999-12-31'],
    [num(2958466), 'yyyy-mm-dd', '#NUM!'],
    // A negative elapsed time keeps its sign; a clock time shows the time
    // of day, a calendar part nothing.
    [num(-0.25), 'h:mm', '18:00'],
    [num(-0.25), '[h]:mm', '-6:00'],
    [num(-0.25), '0.00;h:mm', '18:00'],
    [num(1e300), '[h]:mm', '#NUM!'],
    [num(-1.5e8), 'mm', '#NUM!'],
    [num(-1.5e8), '[ss]y', '#NUM!'],
    [num(-0.25), '0.00;yyyy', '#NUM!'],
    [num(-5), 'General;-General', '-5'],
    [num(0.5), '"Half: "General', 'Half: 0.5'],
    [num(12), '0 "kg"', '12 kg'],
  ];
  for (const [v, code, shown] of rows) assert.equal(F.format(v, code), shown, JSON.stringify([v, code]));
  assert.equal(F.format(num(3.14159265), F.codeOf('builtin:13')), '3 14/99');
  assert.equal(F.format(num(46096.5), F.codeOf('builtin:22')), '3/15/26 12:00');
});

test('a code the reader cannot read is refused, never shown wrongly', () => {
  // [code, why it is refused]
  const rows = [
    ['0.00"', 'quote'],
    ['0\\', 'backslash'],
    ['0_', '"_" or "*"'],
    ['0*', '"_" or "*"'],
    ['[Red0', '"[" that is never closed'],
    ['[DBNum1]0', 'bracketed part'],
    ['[NatNum3]0', 'bracketed part'],
    ['[Purple]0', 'bracketed part'],
    ['[hm]', 'bracketed part'],
    ['[$-1070000]yyyy', 'calendar'],
    ['[$-2010409]0', 'calendar'],
    ['[$-zz]0', 'bracketed part'],
    ['B2yyyy', 'calendar'],
    ['[$-411]ggge"年"m"月"d"日"', 'era'],
    ['yyyy b', 'Buddhist'],
    ['0 E', 'without a sign'],
    ['[>abc]0', 'condition'],
    ['0;0;0;@;0', 'four sections'],
    ['0'.repeat(256), '255 characters'],
    ['# ?/?E+0', 'fraction'],
    ['0E+0E+0', 'two exponents'],
    ['[>1][<9]0', 'two conditions'],
    ['0[Red]', 'after the start'],
    ['0;[>1]0', 'after one without a condition'],
    ['[>1]0;0;[=0]0', 'third or fourth section'],
    ['"a"[>1]0', 'after the start'],
    ['0 /4', 'fraction bar'],
    ['0/', 'fraction bar'],
  ];
  for (const [code, why] of rows) {
    assert.equal(F.format(num(1.5), code), null, code);
    assert.ok(F.refusal(code).includes(why), code + ': ' + F.refusal(code));
  }
  for (const code of ['0.00', '[Red]0', '[Color12]0', '[$€-407]0', '[$-409]0', '[$-F800]dddd', 'B1yyyy', '', 'General']) {
    assert.equal(F.refusal(code), '', code);
  }
  assert.equal(F.format(num(1), null), null);
  assert.equal(F.format(num(1), 5), null);
  assert.equal(F.format(null, '0'), null);
  assert.equal(F.format({ type: 'error', code: '#N/A' }, '0'), null);
});

test('fill repeats its character to a width when one is given', () => {
  const rows = [
    [num(5), '*-0', undefined, '5'],
    [num(5), '*-0', 6, '-----5'],
    [num(5), '0*-', 4, '5---'],
    [num(-5), '0*.;(0)', 4, '(5)'],
    [num(1234.5), '$* #,##0.00', 12, '$   1,234.50'],
    [str('ab'), '@*.', 5, 'ab...'],
    [num(123456), '*-0', 3, '123456'],
  ];
  for (const [v, code, width, shown] of rows) {
    assert.equal(F.format(v, code, width === undefined ? undefined : { width }), shown, code);
  }
});

test('rnd rounds half away from zero on 15 significant digits', () => {
  const rows = [
    [2.675, 2, 2.68], [-2.675, 2, -2.68], [1.005, 2, 1.01], [0.5, 0, 1], [-0.5, 0, -1],
    [1234.5, -2, 1200], [1250, -2, 1300], [0.1 + 0.2, 15, 0.3], [1e21, 2, 1e21],
    [1.5e-7, 7, 2e-7], [123.456, 1, 123.5], [NaN, 2, NaN], [Infinity, 2, Infinity], [49, -2, 0],
    [9.995, 2, 10],
  ];
  for (const [x, d, want] of rows) assert.equal(F.rnd(x, d), want, `rnd(${x}, ${d})`);
});

test('general writes numbers as the General format does', () => {
  const rows = [
    [0, '0'], [0.3, '0.3'], [123456.789, '123456.789'], [1234567890123, '1.23457E+12'],
    [1e11, '1E+11'], [5e-10, '5E-10'], [1.5e-7, '0.00000015'], [-2.5, '-2.5'],
    [99999999999, '1E+11'], [9999999999, '9999999999'], [1 / 3, '0.3333333333'], [NaN, '#NUM!'], [-1e15, '-1E+15'],
  ];
  for (const [n, t] of rows) assert.equal(F.general(n), t, String(n));
});

test('codeOf resolves the built-in formats a style keeps by number', () => {
  assert.equal(F.codeOf('builtin:12'), '# ?/?');
  assert.equal(F.codeOf('builtin:5'), '"$"#,##0_);("$"#,##0)');
  assert.equal(F.codeOf('builtin:46'), '[h]:mm:ss');
  assert.equal(F.codeOf('builtin:99'), null);
  assert.equal(F.codeOf('builtin:constructor'), 'builtin:constructor');
  assert.equal(F.codeOf('0.00'), '0.00');
  assert.equal(F.codeOf(null), null);
});

test('date codes an import keeps as "nf" show the serial\'s day', () => {
  // These codes reach the page as "nf" text with the serial as Excel wrote
  // it (libs/xlsx_import's date design test holds the same list).
  const excel = 45000.75;  // 2023-03-15 18:00
  const rows = [
    ['m/d/yyyy h:mm', '3/15/2023 18:00'],
    ['h:mm:ss', '18:00:00'],
    ['mmm', 'Mar'],
    ['hh:mm AM/PM', '06:00 PM'],
    ['mmmm yyyy h:mm', 'March 2023 18:00'],
    ['yyyy-mm-dd hh:mm:ss', '2023-03-15 18:00:00'],
  ];
  for (const [code, shown] of rows) assert.equal(F.format(num(excel), code), shown, code);
});
