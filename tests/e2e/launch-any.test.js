'use strict';
// Every file File > Open reads opens when the program is started with it:
// an .xls, an .xlsm and an .ods from elsewhere, each shown with its cells.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { start, ROOT } = require('./harness.js');
const { until } = require('./page-wait.js');

const READERS = path.join(ROOT, '..', 'shared', 'corpus', 'readers');
// Each with the text of one cell of its first sheet.
const BOOKS = [['xls_formula.xls', 0, 0, '10'], ['issue221.xlsm', 0, 0, 'Cell_A1'], ['covered.ods', 0, 0, 'a1']];

for (const [name, c, r, text] of BOOKS) {
  const file = path.join(READERS, name);
  test('started with ' + path.basename(file) + ', the program opens it', { skip: !fs.existsSync(file) }, async (t) => {
    const app = await start({ document: file });
    t.after(() => app.stop());
    const note = await until(app, 'const t = document.getElementById("s-note").textContent; return /^opened |was not opened|could not/.test(t) && t', 60000);
    assert.match(note, new RegExp('^opened ' + file.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + ' as an? (Excel|QiroSheet) workbook'));
    const shot = path.join(ROOT, 'tests', 'out', 'launch-' + path.basename(file) + '.png');
    await app.screenshot(shot);
    assert.equal(await app.evalInPage('return SHEET_APP.doc.book.sheets[0].cells.src(arguments[0], arguments[1])', [c, r]), text);
  });
}
