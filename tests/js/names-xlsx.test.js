'use strict';
// A workbook of several sheets whose defined names Excel files keep as text
// (names for cells on another sheet, a whole column, a sheet's own name
// reading another sheet, a constant, a formula), saved as xlsx by
// LibreOffice with its results, through the road File > Open takes: every
// formula matches the saved value and none keeps it for want of its names.
// tests/fixtures/names/names.xlsx is made from names.fods beside it:
//   soffice --headless --convert-to xlsx names.fods
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { loadPage } = require('./helpers/page.js');

const ROOT = path.join(__dirname, '..', '..');
const DUMP = path.join(ROOT, 'build', 'xlsx_dump');
const WRITE = path.join(ROOT, 'build', 'xlsx_write');
const BOOK = path.join(ROOT, 'tests', 'fixtures', 'names', 'names.xlsx');

test('defined names of a workbook of several sheets calculate as the file saved them', { skip: !fs.existsSync(DUMP) && 'build/xlsx_dump is not built' }, () => {
  const { checkWorkbook } = require('../calc/corpus-check.js');
  const records = checkWorkbook(BOOK, DUMP);
  assert.equal(records.length, 7);
  assert.deepEqual(records.filter((r) => r.state !== 'match').map((r) => r.at + ' ' + r.src + ' ' + r.state), []);
});

test('the names are written back by the Excel export and calculate the same when read again',
  { skip: !(fs.existsSync(DUMP) && fs.existsSync(WRITE)) && 'build/xlsx_dump and build/xlsx_write are not built' }, () => {
    const { checkWorkbook } = require('../calc/corpus-check.js');
    loadPage('xlsx-export');
    const I = globalThis.SheetXlsxImport, E = globalThis.SheetXlsxExport;
    const reply = JSON.parse(execFileSync(DUMP, [BOOK], { encoding: 'utf8' }));
    const built = I.build(reply, () => new globalThis.SheetCells.Cells(), globalThis.SheetFunctions.originOf);
    const wb = globalThis.SheetWorkbook.load({ sheets: built.sheets, names: built.names, activeId: 1, nextId: 4 },
      { textNames: built.calc ? built.calc.xnames : [] });
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-names-'));
    try {
      const bookFile = path.join(dir, 'book.json'), out = path.join(dir, 'out.xlsx');
      fs.writeFileSync(bookFile, JSON.stringify(E.plain(E.build(wb, {}, built.calc, built.defaults))));
      execFileSync(WRITE, [bookFile, out], { stdio: ['ignore', 'ignore', 'pipe'] });
      const again = JSON.parse(execFileSync(DUMP, [out], { encoding: 'utf8' }));
      const names = (r) => [...(r.names || []).map((n) => n.name + '@' + n.sheet), ...((r.calc && r.calc.xnames) || []).map((n) => n.name + '@' + n.sheet + '=' + n.text)].sort();
      assert.deepEqual(names(again), names(reply));
      const records = checkWorkbook(out, DUMP);
      assert.deepEqual(records.filter((r) => r.state !== 'match').map((r) => r.at + ' ' + r.src + ' ' + r.state), []);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
