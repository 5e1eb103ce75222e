'use strict';
// The book the page would send to `export_xlsx` for an Excel file: the
// host's import (build/xlsx_dump), the page's import and export builds.
//   node tests/js/helpers/page-book.js IN.xlsx BOOK.json
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { loadPage } = require('./page.js');

const ROOT = path.join(__dirname, '..', '..', '..');
loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'sheet-images', 'cells', 'looks',
  'workbook', 'sheet-charts', 'xlsx-rules', 'xlsx-import', 'xlsx-export', 'sheetio');

function bookText(file) {
  const reply = JSON.parse(execFileSync(path.join(ROOT, 'build', 'xlsx_dump'), [file], { encoding: 'utf8', maxBuffer: 1 << 28 }));
  const I = globalThis.SheetXlsxImport;
  const built = I.build(reply, () => new globalThis.SheetCells.Cells(), globalThis.SheetFunctions.originOf);
  const book = globalThis.SheetXlsxExport.build(globalThis.SheetWorkbook.load(built), {}, built.calc, built.defaults);
  const call = globalThis.SheetIO.messageText('export_xlsx', { book });
  return call.slice(call.indexOf('"args":{"book":') + 15, -2);
}

if (require.main === module) fs.writeFileSync(process.argv[3], bookText(process.argv[2]));
module.exports = { bookText };
