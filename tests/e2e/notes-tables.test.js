'use strict';
// An Excel workbook with a table and a cell comment, opened at launch: the
// table reaches the sheet's keep record and the comment shows as the cell's
// note in the grid.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { start, ROOT } = require('./harness.js');
const { until } = require('./page-wait.js');

const BOOK = path.join(ROOT, '..', 'shared', 'corpus', 'poi', 'DataValidationEvaluations.xlsx');

test('a table and a comment of an Excel workbook reach the page and the grid', { skip: !fs.existsSync(BOOK) && 'the corpus is not beside the project' }, async (t) => {
  const app = await start({ document: BOOK });
  t.after(() => app.stop());
  await until(app, 'return SHEET_APP.doc.path', 60000);
  const sheet = await app.evalInPage('const s = SHEET_APP.doc.book.active(); ' +
    'return { note: s.cells.style(4, 0).note, tables: s.keep.tables.map((x) => [x.name, x.range, x.columns.length]) };');
  assert.deepEqual(sheet.note, { text: 'Blank for Formulas', author: 'Greg Woolsey' });
  assert.equal(sheet.tables.length, 1);
  assert.equal(sheet.tables[0][0], 'Table1');
  const titles = await until(app, 'const found = [...document.querySelectorAll("[title]")].map((n) => n.title).filter((x) => x.includes("Blank for Formulas")); return found.length && found', 20000);
  // The cell's tip names the author and says the note.
  assert.deepEqual([...new Set(titles)], ['Greg Woolsey: Blank for Formulas']);
});
