'use strict';
// A workbook kept in the 1904 date system, through the host's real import
// (build/xlsx_dump) and the page's export build: every date leaves as the
// 1900 serial of the same day, none moved by the four years between the two
// systems; written (build/xlsx_write) and read again, the same days come
// back, and Gnumeric shows the same dates in both files.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { execFileSync } = require('node:child_process');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'cells', 'looks', 'workbook', 'sheet-charts', 'xlsx-rules', 'xlsx-import', 'xlsx-export', 'sheetio');
const E = globalThis.SheetXlsxExport;
const I = globalThis.SheetXlsxImport;
const { load } = globalThis.SheetWorkbook;
const { Cells } = globalThis.SheetCells;
const FN = globalThis.SheetFunctions;

const ROOT = path.join(__dirname, '..', '..');
const DUMP = path.join(ROOT, 'build', 'xlsx_dump');
const WRITE = path.join(ROOT, 'build', 'xlsx_write');
const SSCONVERT = '/usr/bin/ssconvert';
const BOOK = path.join(ROOT, '..', 'shared', 'corpus', 'poi', 'DateFormatTests.xlsx');
const DAYS_1904_TO_1900 = 1462;
// The number a cell leaves with: a plain number goes as its text alone.
const numberOf = (cell) => (cell.value !== undefined ? cell.value : Number(cell.src));

// One member of a zip file, by name.
function member(buf, wanted) {
  let eocd = buf.length - 22;
  while (buf.readUInt32LE(eocd) !== 0x06054b50) eocd--;
  let at = buf.readUInt32LE(eocd + 16);
  for (let k = buf.readUInt16LE(eocd + 10); k > 0; k--) {
    const nameLen = buf.readUInt16LE(at + 28);
    const name = buf.toString('utf8', at + 46, at + 46 + nameLen);
    if (name === wanted) {
      const local = buf.readUInt32LE(at + 42);
      const start = local + 30 + buf.readUInt16LE(local + 26) + buf.readUInt16LE(local + 28);
      const data = buf.subarray(start, start + buf.readUInt32LE(at + 20));
      return (buf.readUInt16LE(at + 10) === 8 ? zlib.inflateRawSync(data) : data).toString('utf8');
    }
    at += 46 + nameLen + buf.readUInt16LE(at + 30) + buf.readUInt16LE(at + 32);
  }
  return null;
}

test('a 1904 workbook: dates come back as the same days', { skip: !fs.existsSync(DUMP) && 'build/xlsx_dump is not built' }, () => {
  const file = fs.readFileSync(BOOK);
  assert.match(member(file, 'xl/workbook.xml'), /date1904="1"/);
  const reply = JSON.parse(execFileSync(DUMP, [BOOK], { encoding: 'utf8', maxBuffer: 1 << 26 }));
  assert.equal((reply.calc.settings || {})['workbookPr@date1904'], undefined, 'the date system is a flag, never a setting');

  // The serials the file holds in the sheet of tests, by cell.
  const serials = new Map();
  const sheet = member(file, 'xl/worksheets/sheet2.xml');
  for (const m of sheet.matchAll(/<c r="([A-Z]+)(\d+)"(?: s="\d+")?><v>([^<]+)<\/v><\/c>/g)) {
    const col = m[1].split('').reduce((n, ch) => n * 26 + ch.charCodeAt(0) - 64, 0) - 1;
    serials.set(col + ',' + (Number(m[2]) - 1), Number(m[3]));
  }

  const imported = I.build(JSON.parse(JSON.stringify(reply)), () => new Cells(), FN.originOf);
  const book = E.plain(E.build(load(imported), {}, imported.calc, imported.defaults));
  const tests = book.sheets.find((s) => s.name === 'Tests');
  let dates = 0;
  for (const cell of tests.cells) {
    if (!cell.style || cell.style.fmt !== 'date') continue;
    const serial = serials.get(cell.c + ',' + cell.r);
    assert.equal(typeof serial, 'number', 'a date cell read from the file at ' + cell.c + ',' + cell.r);
    const n = numberOf(cell);
    assert.ok(Math.abs(n - (serial + DAYS_1904_TO_1900)) < 1e-6,
      `cell ${cell.c},${cell.r}: ${n} leaves, the file's ${serial} is ${serial + DAYS_1904_TO_1900} in 1900`);
    dates++;
  }
  assert.ok(dates >= 40, 'the sheet of tests holds its dates (' + dates + ')');
});

// The import's model of a file, and the book text the page would send.
function exported(file) {
  const reply = JSON.parse(execFileSync(DUMP, [file], { encoding: 'utf8', maxBuffer: 1 << 26 }));
  const imported = I.build(reply, () => new Cells(), FN.originOf);
  const book = E.build(load(imported), {}, imported.calc, imported.defaults);
  const call = globalThis.SheetIO.messageText('export_xlsx', { book });
  return { text: call.slice(call.indexOf('"args":{"book":') + 15, -2), book: E.plain(book) };
}

test('a 1904 workbook written and read again shows the same dates',
  { skip: !(fs.existsSync(DUMP) && fs.existsSync(WRITE)) && 'build/xlsx_dump and build/xlsx_write are not built' }, () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-1904-'));
    try {
      const first = exported(BOOK);
      fs.writeFileSync(path.join(dir, 'book.json'), first.text);
      const out = path.join(dir, 'again.xlsx');
      execFileSync(WRITE, [path.join(dir, 'book.json'), out]);
      assert.doesNotMatch(member(fs.readFileSync(out), 'xl/workbook.xml'), /date1904/, 'the written file counts in 1900');
      const second = exported(out);
      const dates = (book) => {
        const tests = book.sheets.find((s) => s.name === 'Tests');
        return tests.cells.filter((x) => x.style && x.style.fmt === 'date').map((x) => [x.c, x.r, numberOf(x)]);
      };
      assert.ok(dates(first.book).length >= 40);
      assert.deepEqual(dates(second.book), dates(first.book));
      if (!fs.existsSync(SSCONVERT)) return;
      // Gnumeric reads each file in its own date system.
      const csv = (file, stem) => {
        execFileSync(SSCONVERT, ['-S', file, path.join(dir, stem + '.%s.csv')], { stdio: 'ignore' });
        return fs.readFileSync(path.join(dir, stem + '.Tests.csv'), 'utf8');
      };
      const a = csv(BOOK, 'a'), b = csv(out, 'b');
      assert.match(a, /\d{4}\/\d\d\/\d\d/, 'the original shows dates');
      assert.equal(b, a);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
