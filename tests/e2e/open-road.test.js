'use strict';
// Opening workbooks in the real program, as a person meets them: the sheet
// on screen is the one its tab marks whichever sheets are hidden, every kind
// of file opens from the dialog, a file no reader takes ends in a sentence
// and leaves the workbook on screen alone, and the heights and widths a file
// was saved with are shown and written back.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { start, ROOT } = require('./harness.js');
const { until, answerDialog } = require('./page-wait.js');
const { pointer } = require('./clicks.js');
const { packageBook, namedSheet } = require('./books.js');

const READERS = path.join(ROOT, '..', 'shared', 'corpus', 'readers');
const SHOTS = path.join(ROOT, 'tests', 'out');
const opened = 'const t = document.getElementById("s-note").textContent; return /^opened |is open as a new workbook|could not|was not opened|not a document|too large|protected/.test(t) && t';

async function clickCell(app, c, r) {
  const at = await app.evalInPage(`const g = SHEET_APP.grid(), n = g.port.getBoundingClientRect();
    return { x: n.left + g.colSizes.start(arguments[0]) + 20, y: n.top + g.rowSizes.start(arguments[1]) + 10 };`, [c, r]);
  await pointer(app, at.x, at.y);
}

// What the window shows: the marked tab, the workbook's active sheet and the
// first cell of the grid on screen (each sheet's A1 holds its own name).
const shown = `const tab = document.querySelector('.sheet-tab.is-active');
  return { tab: tab && SHEET_APP.doc.book.nameFor(+tab.dataset.id), active: SHEET_APP.doc.book.active().name, grid: SHEET_APP.grid().cells.src(0, 0) };`;

const tmp = (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-road-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
};

// Sheets as names, a lower-case one hidden (a leading ~ very hidden); the
// saved active tab (or none); the sheet that must be on screen.
const BOOKS = [
  [['jan', 'Feb', 'Mar'], 2, 'Mar'],
  [['jan', 'Feb', 'Mar'], null, 'Feb'],
  [['jan', 'feb', 'Mar'], 0, 'Mar'],
  [['Jan', '~feb', 'Mar'], 1, 'Jan'],
  [['Jan', 'Feb'], 1, 'Feb'],
];
const bookFile = (dir, [names, active], i) => packageBook(path.join(dir, 'tabs' + i + '.xlsx'), {
  activeTab: active,
  sheets: names.map((n) => {
    const very = n.startsWith('~');
    const name = very ? n.slice(1) : n;
    const cap = name[0].toUpperCase() + name.slice(1);
    return namedSheet(cap, very ? 'veryHidden' : name === cap ? null : 'hidden');
  }),
});

test('launched, a workbook shows the sheet its tab marks, and typing goes into that sheet', async (t) => {
  const dir = tmp(t);
  for (const [i, row] of BOOKS.entries()) {
    const want = row[2];
    const file = bookFile(dir, row, i);
    const app = await start({ document: file });
    try {
      assert.match(await until(app, opened, 60000), /^opened /, file);
      assert.deepEqual(await app.evalInPage(shown), { tab: want, active: want, grid: want }, JSON.stringify(row));
      if (i === 0) await app.screenshot(path.join(SHOTS, 'open-road-hidden-first.png'));
      await clickCell(app, 1, 1);
      await app.sendKeys('typed\uE007');
      const typed = await until(app, `const b = SHEET_APP.doc.book;
        return b.sheets.some((s) => s.cells.src(1, 1)) && b.sheets.map((s) => [s.name, s.cells.src(1, 1)]);`, 20000);
      assert.deepEqual(typed.filter(([, v]) => v).map(([n]) => n), [want], JSON.stringify(typed));
    } finally {
      await app.stop();
    }
  }
});

test('opened from the dialog, one after another, each workbook shows the sheet its tab marks', async (t) => {
  const dir = tmp(t);
  const app = await start();
  t.after(() => app.stop());
  for (const [i, row] of BOOKS.entries()) {
    const file = bookFile(dir, row, i);
    await app.evalInPage('document.getElementById("s-note").textContent = ""; return 1');
    await answerDialog(app, 'btn-open', 'Open', 'ctrl+l', file);
    assert.match(await until(app, opened, 60000), /^opened /, file);
    assert.deepEqual(await app.evalInPage(shown), { tab: row[2], active: row[2], grid: row[2] }, JSON.stringify(row));
  }
});

test('a workbook read for its values shows the sheet it was saved on and leaves its hidden sheets out of the tabs',
  { skip: !fs.existsSync(READERS) }, async () => {
    const cases = [
      // file, the sheet on screen, the tabs shown
      [path.join(READERS, 'any_sheets.xlsb'), 'Visible', ['Visible']],
      [path.join(READERS, 'any_sheets.xls'), 'Visible', ['Visible']],
      [path.join(READERS, 'issues.xlsb'), 'Sheet1', ['datatypes', 'issue2', 'Sheet1', 'issue5', 'issue6', 'spc_chrs']],
      [path.join(READERS, 'any_sheets.ods'), 'Visible', ['Visible', 'Chart']],
    ];
    for (const [file, want, tabs] of cases) {
      const app = await start({ document: file });
      try {
        assert.match(await until(app, opened, 60000), /^opened /, file);
        const got = await app.evalInPage(`const b = SHEET_APP.doc.book, tab = document.querySelector('.sheet-tab.is-active');
          return { tab: tab && b.nameFor(+tab.dataset.id), active: b.active().name, same: SHEET_APP.grid().cells === b.active().cells,
            tabs: Array.from(document.querySelectorAll('.sheet-tab'), (t) => b.nameFor(+t.dataset.id)) };`);
        assert.deepEqual(got, { tab: want, active: want, same: true, tabs }, file);
      } finally {
        await app.stop();
      }
    }
  });

// Every kind the dialog offers, with one cell each shows.
function everyKind(dir) {
  const xlsx = packageBook(path.join(dir, 'Plain.xlsx'), { sheets: [namedSheet('Plain')] });
  const xlsm = packageBook(path.join(dir, 'Macro.xlsm'), { sheets: [namedSheet('Macro')] });
  const csv = path.join(dir, 'List.csv');
  fs.writeFileSync(csv, 'name,count\npears,3\n');
  return [
    // file, cell, its text, the working format, whether the path is kept
    [xlsx, 0, 0, 'Plain', 'xlsx', true],
    [xlsm, 0, 0, 'Macro', 'xlsx', true],
    [path.join(READERS, 'xls_formula.xls'), 0, 0, '10', 'xlsx', false],
    [path.join(READERS, 'issue_419.xlsb'), 0, 0, 'Hello', 'xlsx', false],
    [path.join(READERS, 'covered.ods'), 0, 0, 'a1', 'wbkq', false],
    [csv, 0, 1, 'pears', 'wbkq', false],
  ];
}

test('every kind of workbook opens from the dialog with its cells', { skip: !fs.existsSync(READERS) }, async (t) => {
  const dir = tmp(t);
  const app = await start();
  t.after(() => app.stop());
  for (const [file, c, r, text, format, kept] of everyKind(dir)) {
    // A workbook opened without a path counts as unsaved; none of these is worth asking about.
    await app.evalInPage('SHEET_APP.doc.dirty = false; document.getElementById("s-note").textContent = ""; return 1');
    await answerDialog(app, 'btn-open', 'Open', 'ctrl+l', file);
    assert.match(await until(app, opened, 60000), /^opened |is open as a new workbook/, file);
    const got = await app.evalInPage(`const d = SHEET_APP.doc;
      return { text: d.book.sheets[0].cells.src(arguments[0], arguments[1]), format: d.format, path: d.path };`, [c, r]);
    assert.deepEqual(got, { text, format, path: kept ? file : null }, file);
    if (/\.xlsb$/.test(file)) await app.screenshot(path.join(SHOTS, 'open-road-xlsb.png'));
  }
});

test('every kind of workbook opens when the program starts with it', { skip: !fs.existsSync(READERS) }, async (t) => {
  const dir = tmp(t);
  for (const [file, c, r, text] of everyKind(dir)) {
    const app = await start({ document: file });
    try {
      assert.match(await until(app, opened, 60000), /^opened |is open as a new workbook/, file);
      assert.equal(await app.evalInPage('return SHEET_APP.doc.book.sheets[0].cells.src(arguments[0], arguments[1])', [c, r]), text, file);
    } finally {
      await app.stop();
    }
  }
});

test('a file no reader takes ends in a sentence that names it, and the workbook on screen stays as it was', async (t) => {
  const dir = tmp(t);
  const put = (name, bytes) => { const f = path.join(dir, name); fs.writeFileSync(f, bytes); return f; };
  const noise = Buffer.from(Array.from({ length: 600 }, (_, i) => (i * 37 + 11) % 256));
  const cases = [
    // file, what the note must say
    [put('Broken.xlsb', noise), /Broken\.xlsb/],
    [put('Broken.xlsx', noise), /Broken\.xlsx/],
    [put('Empty.ods', ''), /Empty\.ods/],
    [put('Report.pdf', '%PDF-1.4 not a workbook'), /Report\.pdf/],
    [put('Plan.wbkq', noise), /not a document/],
    [put('Other.wbkq', fs.readFileSync(packageBook(path.join(dir, 'other.xlsx'), { sheets: [namedSheet('Other')] }))),
      /^Other\.wbkq is not a QiroSheet workbook/],
  ];
  const app = await start();
  t.after(() => app.stop());
  await clickCell(app, 0, 0);
  await app.sendKeys('kept\uE007');
  await until(app, 'return SHEET_APP.doc.book.sheets[0].cells.src(0, 0) === "kept"');
  await app.evalInPage('window.__book = SHEET_APP.doc.book; SHEET_APP.doc.dirty = false; return 1');
  for (const [file, says] of cases) {
    await app.evalInPage('document.getElementById("s-note").textContent = ""; return 1');
    await answerDialog(app, 'btn-open', 'Open', 'ctrl+l', file);
    const note = await until(app, 'return document.getElementById("s-note").textContent', 60000);
    assert.match(note, says, file);
    if (process.env.QIRO_SHOW_NOTES) console.log(note);
    assert.doesNotMatch(note, /^opened /, file);
    assert.deepEqual(await app.evalInPage(`const d = SHEET_APP.doc;
      return [d.book === window.__book, d.book.sheets[0].cells.src(0, 0), d.path, d.dirty];`), [true, 'kept', null, false], file);
  }
  await app.screenshot(path.join(SHOTS, 'open-road-unreadable.png'));

  // Started with one: the sentence, not a blank workbook that says nothing.
  const launched = await start({ document: cases[0][0] });
  try {
    const note = await until(launched, 'const t = document.getElementById("s-note").textContent; return t && !/^opening /.test(t) && t', 60000);
    assert.match(note, /Broken\.xlsb/);
    assert.doesNotMatch(note, /^opened /);
  } finally {
    await launched.stop();
  }
});

// A sheet as Excel and other writers save it: a row Excel fitted to wrapped
// text (ht without customHeight), one at the default, a custom one, one far
// taller than Excel allows; a column saved without customWidth and a custom
// one; a row of bold cells written without r.
function sizedBook(file) {
  const text = (s) => '<is><t>' + s + '</t></is>';
  return packageBook(file, {
    sheets: [{
      name: 'Sizes',
      cols: '<col min="2" max="2" width="30"/><col min="3" max="3" width="12" customWidth="1"/>',
      data: '<row r="1" ht="45"><c r="A1" s="2" t="inlineStr">' +
        text('A paragraph long enough to wrap over three lines of this narrow column') + '</c></row>' +
        '<row r="2" ht="15"><c r="A2" t="inlineStr">' + text('default') + '</c></row>' +
        '<row r="3" ht="30" customHeight="1"><c r="A3" t="inlineStr">' + text('custom') + '</c></row>' +
        '<row r="4" ht="5000"><c r="A4" t="inlineStr">' + text('too tall') + '</c></row>' +
        '<row r="5"><c s="1" t="inlineStr">' + text('Head') + '</c><c s="1" t="inlineStr">' + text('Two') + '</c></row>',
    }],
  });
}

test('heights and widths the file was saved with are shown and written back; cells without r keep their looks',
  { skip: !fs.existsSync('/usr/bin/python3') }, async (t) => {
    const dir = tmp(t);
    const file = sizedBook(path.join(dir, 'Sizes.xlsx'));
    const app = await start({ document: file });
    t.after(() => app.stop());
    assert.match(await until(app, opened, 60000), /^opened /);
    const screen = await app.evalInPage(`const g = SHEET_APP.grid(), c = g.cells;
      return { rows: [0, 1, 2, 3, 4].map((r) => g.rowSizes.sizeOf(r)), cols: [0, 1, 2].map((i) => g.colSizes.sizeOf(i)),
        head: [c.src(0, 4), c.src(1, 4)], bold: [c.style(0, 4), c.style(1, 4)].map((s) => !!(s && s.b)) };`);
    assert.deepEqual(screen, { rows: [60, 24, 40, 545, 24], cols: [104, 210, 84], head: ['Head', 'Two'], bold: [true, true] });
    await app.screenshot(path.join(SHOTS, 'open-road-sizes.png'));

    const out = path.join(dir, 'Back.xlsx');
    await answerDialog(app, 'btn-file-export-xlsx', 'Save As', 'ctrl+a', out);
    await until(app, 'return /^saved /.test(document.getElementById("s-note").textContent)', 60000);
    const read = JSON.parse(execFileSync('/usr/bin/python3', ['-c', `
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps({
  "rows": [ws.row_dimensions[r].height for r in range(1, 6)],
  "cols": [round(ws.column_dimensions[k].width or 0, 1) for k in "BC"],
  "bold": [bool(ws[a].font.b) for a in ("A5", "B5", "A2")],
  "text": [ws[a].value for a in ("A5", "B5")],
}))`, out]).toString());
    assert.deepEqual(read, { rows: [45, null, 30, 408.75, null], cols: [30, 12], bold: [true, true, false], text: ['Head', 'Two'] });
  });
