'use strict';
// The Home tab's looks and notes reach an Excel file: cells formatted by the
// commands in the real program, exported as Excel, read back by openpyxl.
// And a sheet openpyxl protected with a password opens protected and is
// unprotected by that password in the program's box.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { start } = require('./harness.js');
const { until, answerDialog } = require('./page-wait.js');

const PY = '/usr/bin/python3';
const havePython = (() => { try { execFileSync(PY, ['-c', 'import openpyxl'], { stdio: 'ignore' }); return true; } catch (_) { return false; } })();

const READ = `
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
def look(a):
  c = ws[a]
  return {'b': bool(c.font.b), 'i': bool(c.font.i), 'font': c.font.name, 'size': c.font.sz,
    'fill': c.fill.fgColor.rgb if c.fill and c.fill.fill_type == 'solid' else None,
    'border': [c.border.top.style, c.border.right.style, c.border.bottom.style, c.border.left.style],
    'fmt': c.number_format, 'align': c.alignment.horizontal,
    'note': c.comment.text if c.comment else None}
print(json.dumps({'A1': look('A1'), 'B2': look('B2'), 'C3': look('C3'), 'merges': sorted(str(m) for m in ws.merged_cells.ranges)}))
`;

const PROTECT = `
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws['A1'] = 'locked'
ws.protection.sheet = True
ws.protection.password = 'open sesame'
wb.save(sys.argv[1])
`;

test('formatted cells and notes exported as Excel read back in openpyxl; a password from openpyxl unprotects', { skip: !havePython && 'python3-openpyxl is not installed' }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-editing-excel-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const out = path.join(dir, 'Looks.xlsx');
  const app = await start();
  t.after(() => app.stop());
  await until(app, 'return !!(window.SHEET_APP && SHEET_APP.grid())', 60000);
  await app.evalInPage(`const app = QiroSheet.app, g = app.grid, $ = (id) => document.getElementById(id);
    const set = (id, v) => { const el = $(id); el.value = v; el.dispatchEvent(new Event('change')); };
    g.write(0, 0, 'Head'); g.write(1, 1, '1234.5'); g.write(2, 2, 'x'); g.write(3, 2, 'y');
    g.select(0, 0); $('btn-bold').click(); set('font-name', 'Georgia'); set('font-size', '14'); set('fill-colour', '#fff3b0');
    g.select(1, 1); $('btn-currency').click(); $('btn-border-all').click(); $('btn-italic').click();
    g.select(3, 2); g.extendTo(2, 2); $('btn-merge-centre').click();
    g.select(0, 0); app.setNote('check this');
    return 1`);
  await answerDialog(app, 'btn-file-export-xlsx', 'Save As', 'ctrl+a', out);
  await until(app, 'return /^saved /.test(document.getElementById("s-note").textContent)', 30000);
  const back = JSON.parse(execFileSync(PY, ['-c', READ, out]).toString());
  assert.equal(back.A1.b, true);
  assert.equal(back.A1.font, 'Georgia');
  assert.equal(back.A1.size, 14);
  assert.match(String(back.A1.fill), /FFF3B0$/i);
  assert.equal(back.A1.note.startsWith('check this'), true, back.A1.note);
  assert.deepEqual(back.B2.border, ['thin', 'thin', 'thin', 'thin']);
  assert.equal(back.B2.i, true);
  assert.match(back.B2.fmt, /\$/);
  assert.equal(back.C3.align, 'center');
  assert.deepEqual(back.merges, ['C3:D3']);
  await app.stop();

  const locked = path.join(dir, 'Locked.xlsx');
  execFileSync(PY, ['-c', PROTECT, locked]);
  const second = await start({ document: locked });
  t.after(() => second.stop());
  await until(second, 'return SHEET_APP.doc.path', 60000);
  assert.equal(await second.evalInPage('return !!SHEET_APP.doc.book.active().keep.protect'), true);
  await second.evalInPage('QiroSheet.app.menuSheet = SHEET_APP.doc.book.active().id; document.getElementById("tm-unprotect").click(); return 1');
  await until(second, 'return document.activeElement.id === "unprotect-pw"', 5000);
  await second.sendKeys('open sesame\uE007');
  assert.equal(await until(second, 'return document.getElementById("unprotect-box").hidden && document.getElementById("s-note").textContent', 20000), 'unprotected Sheet');
});
