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
const path = require('node:path');

const ROOT = path.join(__dirname, '..', '..');
const DUMP = path.join(ROOT, 'build', 'xlsx_dump');
const BOOK = path.join(ROOT, 'tests', 'fixtures', 'names', 'names.xlsx');

test('defined names of a workbook of several sheets calculate as the file saved them', { skip: !fs.existsSync(DUMP) && 'build/xlsx_dump is not built' }, () => {
  const { checkWorkbook } = require('../calc/corpus-check.js');
  const records = checkWorkbook(BOOK, DUMP);
  assert.equal(records.length, 7);
  assert.deepEqual(records.filter((r) => r.state !== 'match').map((r) => r.at + ' ' + r.src + ' ' + r.state), []);
});
