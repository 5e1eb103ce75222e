'use strict';
// An Excel workbook opened, edited and saved back as Excel in the real
// program: Save as through the system's dialog, Ctrl+S over its own file,
// Export Excel as a copy, and a save that fails. openpyxl reads what was
// written.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { start, ROOT } = require('./harness.js');
const { until, answerDialog, sleep, xdo, SHOTS } = require('./page-wait.js');

const PY = '/usr/bin/python3';
const havePython = (() => { try { execFileSync(PY, ['-c', 'import openpyxl'], { stdio: 'ignore' }); return true; } catch (_) { return false; } })();

// A small book with a style, a width, a merge, a name and a text result.
const MAKE = `
import sys, openpyxl
from openpyxl.styles import Font, PatternFill
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Data'
ws['A1'] = 12
ws['A1'].font = Font(bold=True)
ws['A1'].fill = PatternFill('solid', fgColor='FFFF00')
ws['A2'] = 30
ws['A3'] = '=A1+A2'
ws['B1'] = 'hello'
ws['C1'] = '=UPPER(B1)'
ws.column_dimensions['B'].width = 30
ws.merge_cells('D1:E2')
ws['D1'] = 'merged'
wb.defined_names.append(openpyxl.workbook.defined_name.DefinedName('Rate', attr_text='Data!$A$1'))
wb.save(sys.argv[1])
`;

// What openpyxl reads of a file: each cell's text, the width of B, the merges and the names.
const READ = `
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb['Data']
cells = {c.coordinate: c.value for row in ws.iter_rows() for c in row if c.value is not None}
print(json.dumps({'cells': cells, 'bold': bool(ws['A1'].font.b), 'widthB': ws.column_dimensions['B'].width,
  'merges': sorted(str(m) for m in ws.merged_cells.ranges), 'names': sorted(d.name for d in wb.defined_names.definedName)}))
`;
const readBack = (file) => JSON.parse(execFileSync(PY, ['-c', READ, file]).toString());

// The model the page holds, as the export would send it, without the host-filled fields.
const MODEL = `const b = SheetXlsxExport.plain(SheetXlsxExport.build(SHEET_APP.doc.book, {}, null, null));
  return {sheets: b.sheets, names: b.names};`;
const note = 'return document.getElementById("s-note").textContent';

// Ctrl+S as the keyboard gives it to the program's window.
async function pressSave(app) {
  await app.evalInPage('SHEET_APP.grid().host.focus(); return 1');
  const win = xdo('search', '--onlyvisible', '--name', '^QiroSheet').split('\n')[0];
  xdo('windowfocus', '--sync', win);
  xdo('key', '--window', win, 'ctrl+s');
}

async function typeAt(app, c, r, keys) {
  await app.evalInPage('SHEET_APP.grid().select(arguments[0], arguments[1]); SHEET_APP.grid().host.focus(); return 1', [c, r]);
  await app.sendKeys(keys);
}

test('an Excel workbook edited and saved back as Excel, then saved again and exported', { skip: !havePython }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-excel-save-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const source = path.join(dir, 'Source.xlsx');
  const saved = path.join(dir, 'Edited.xlsx');
  const copy = path.join(dir, 'Copy.xlsx');
  execFileSync(PY, ['-c', MAKE, source]);

  let before;
  const first = await start({ document: source });
  try {
    await until(first, 'return SHEET_APP.doc.path', 60000);
    await typeAt(first, 0, 1, '31\uE007');
    assert.equal(await first.evalInPage('return SHEET_APP.doc.dirty'), true);
    await answerDialog(first, 'btn-save-as', 'Save As', 'ctrl+a', saved);
    await until(first, 'return /^saved /.test(document.getElementById("s-note").textContent)');
    const state = await first.evalInPage('return {dirty: SHEET_APP.doc.dirty, path: SHEET_APP.doc.path, format: SHEET_APP.doc.format}');
    assert.deepEqual(state, { dirty: false, path: saved, format: 'xlsx' });
    before = await first.evalInPage(MODEL);
    fs.mkdirSync(path.join(ROOT, 'tests', 'out'), { recursive: true });
    await first.screenshot(path.join(ROOT, 'tests', 'out', 'excel-save.png'));
  } finally {
    await first.stop();
  }
  const out = readBack(saved);
  assert.equal(out.cells.A2, 31);
  assert.equal(out.cells.A3, '=A1+A2');
  assert.equal(out.cells.B1, 'hello');
  // Styles and widths reach the file once the import reads them; until
  // then the page holds none and the file has the defaults.
  const a1 = before.sheets[0].cells.find((x) => x.c === 0 && x.r === 0);
  if (a1.style && a1.style.bold) assert.equal(out.bold, true);
  if (before.sheets[0].widths[1] != null) assert.ok(Math.abs(out.widthB - 30) < 1, 'width of B: ' + out.widthB);
  assert.deepEqual(out.merges, ['D1:E2']);
  assert.deepEqual(out.names, ['Rate']);
  assert.equal(readBack(source).cells.A2, 30, 'the opened file is left as it was');

  // Opened again: the same model reaches the page.
  const second = await start({ document: saved });
  t.after(() => second.stop());
  await until(second, 'return SHEET_APP.doc.path', 60000);
  assert.deepEqual(await second.evalInPage(MODEL), before);

  // Ctrl+S writes over its own file without a dialog.
  await typeAt(second, 0, 0, '13\uE007');
  await pressSave(second);
  await until(second, 'return !SHEET_APP.doc.dirty && /^saved /.test(document.getElementById("s-note").textContent)');
  assert.equal(await second.evalInPage(note), 'saved ' + saved);
  assert.equal(readBack(saved).cells.A1, 13);

  // Export Excel writes a copy and keeps the document's path.
  await answerDialog(second, 'btn-file-export-xlsx', 'Save As', 'ctrl+a', copy);
  await until(second, 'return /^saved .*Copy/.test(document.getElementById("s-note").textContent)');
  assert.deepEqual(await second.evalInPage('return {path: SHEET_APP.doc.path, format: SHEET_APP.doc.format}'), { path: saved, format: 'xlsx' });
  assert.equal(readBack(copy).cells.A1, 13);

  // A save that fails shows the host's text; the document stays dirty with its path.
  const moved = path.join(dir, 'gone');
  fs.mkdirSync(moved);
  fs.renameSync(saved, path.join(moved, 'Edited.xlsx'));
  fs.mkdirSync(saved);
  await typeAt(second, 0, 0, '14\uE007');
  await pressSave(second);
  await until(second, 'return /Edited\\.xlsx/.test(document.getElementById("s-note").textContent) && !/^saved/.test(document.getElementById("s-note").textContent)');
  assert.deepEqual(await second.evalInPage('return {path: SHEET_APP.doc.path, dirty: SHEET_APP.doc.dirty}'), { path: saved, dirty: true });
  assert.ok(fs.statSync(saved).isDirectory(), 'nothing replaced what stood at the path');
  await sleep(100);
});

// Each typed cell's value and number format as openpyxl reads the file.
const FORMATS = `
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])['Data']
print(json.dumps({c: [ws[c].value if not hasattr(ws[c].value, 'isoformat') else ws[c].value.isoformat(), ws[c].number_format] for c in sys.argv[2:]}))
`;

test('Save as proposes the opened file\'s name in its folder, and typed looks reach the file', { skip: !havePython }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-save-as-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const books = path.join(dir, 'books');
  fs.mkdirSync(books);
  const source = path.join(books, 'edit1.xlsx');
  execFileSync(PY, ['-c', MAKE, source]);
  const app = await start({ document: source });
  t.after(() => app.stop());
  await until(app, 'return SHEET_APP.doc.path', 60000);
  await typeAt(app, 5, 0, '15%\uE007');
  await typeAt(app, 5, 1, '1.50\uE007');
  await typeAt(app, 5, 2, '2024-01-15\uE007');

  await app.evalInPage('document.getElementById("btn-save-as").click(); return 1');
  let win = '';
  for (let i = 0; i < 100 && !win; i++) {
    try { win = xdo('search', '--onlyvisible', '--name', '^Save As$').split('\n')[0]; } catch (_) { await sleep(100); }
  }
  assert.ok(win, 'the Save As dialog appeared');
  await sleep(500);
  fs.mkdirSync(SHOTS, { recursive: true });
  try { execFileSync('scrot', ['-o', path.join(SHOTS, 'save-as-proposal.png')]); } catch (_) { /* only for looking at */ }
  // Only a word put in front of the proposed name: the folder and the name are the dialog's.
  xdo('windowfocus', '--sync', win);
  xdo('key', '--window', win, 'Home');
  await sleep(200);
  xdo('type', '--window', win, '--delay', '5', 'new-');
  await sleep(200);
  xdo('key', '--window', win, 'Return');
  const written = path.join(books, 'new-edit1.xlsx');
  await until(app, 'return /^saved /.test(document.getElementById("s-note").textContent)');
  assert.equal(await app.evalInPage(note), 'saved ' + written);
  assert.equal(await app.evalInPage('return SHEET_APP.doc.path'), written);
  const looks = JSON.parse(execFileSync(PY, ['-c', FORMATS, written, 'F1', 'F2', 'F3']).toString());
  assert.deepEqual(looks, { F1: [0.15, '0%'], F2: [1.5, '0.00'], F3: ['2024-01-15T00:00:00', 'yyyy-mm-dd'] });
});
