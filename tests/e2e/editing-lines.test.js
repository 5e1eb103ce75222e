'use strict';
// Rows and columns in the real program, by real clicks and keys: a row
// inserted above row 5 from its header and the Insert menu, with formulas on
// two sheets, a merge, a note and set sizes following and one Ctrl+Z putting
// everything back; columns deleted; rows hidden and shown again by selecting
// around them; inserting on a protected sheet that allows it and one that
// does not; the top row frozen, saved through the Save As dialog and still
// frozen when the file is opened again; 150% kept across sheets. The grid
// after the insert is saved as a picture to look at.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { start } = require('./harness.js');
const { until, sleep, answerDialog, SHOTS } = require('./page-wait.js');
const { pointer, click, chord } = require('./clicks.js');

const NOTE = 'return document.getElementById("s-note").textContent';

// The middle of row r's number in the row header.
const rowHead = (r) => `const g = SHEET_APP.grid();
  const n = Array.from(document.querySelectorAll('.sheet-rowcell')).find((x) => x.textContent === '${r + 1}' && !x.closest('.sheet-frozen'));
  const b = g.screenRect(n); return { x: b.left + b.width / 2, y: b.top + b.height / 2 };`;

const STATE = `const book = SHEET_APP.doc.book, s = book.sheets[0], o = book.sheets[1];
  const noteAt = []; for (const e of s.cells.styleEntries()) if (e.style.note) noteAt.push([e.c, e.r, e.style.note.text]);
  return {
    a: [s.cells.src(0, 4), s.cells.src(0, 5)], sum: [s.cells.src(1, 0), s.cells.value(1, 0).n],
    other: [o.cells.src(0, 0), o.cells.value(0, 0).n], merges: s.keep.merges, noteAt,
    rows: s.layout && s.layout.rows, cols: s.layout && s.layout.cols,
  };`;

test('insert, delete, hide and show rows and columns, frozen panes and zoom in the real program', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-lines-'));
  const file = path.join(dir, 'Frozen.wbkq');
  let app = await start();
  t.after(async () => { await app.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  await until(app, 'return !!(window.SHEET_APP && SHEET_APP.grid() && QiroSheet.app.tabs)', 60000);
  await app.evalInPage(`const app = QiroSheet.app, book = app.doc.book, s = app.sheet();
    for (let r = 0; r < 8; r++) s.cells.set(0, r, String((r + 1) * 10));
    s.cells.set(1, 0, '=SUM(A1:A8)');
    s.cells.setStyle(0, 6, { note: { text: 'seventy' } });
    s.keep = { merges: [[2, 5, 3, 6]], page: null };
    s.layout = { cols: { 0: 140 }, rows: { 4: 40, 6: 30 } };
    const o = book.add('Other'); o.cells.set(0, 0, '=Sheet1!A5*2');
    app.tabs.render(); app.mount(); app.doc.dirty = false; return 1`);
  const before = await app.evalInPage(STATE);
  assert.deepEqual(before.other, ['=Sheet1!A5*2', 100]);

  // A real click on row 5's number, then Home > Insert > Rows above.
  const head = await app.evalInPage(rowHead(4));
  await pointer(app, head.x, head.y);
  assert.equal(await until(app, 'const g = SHEET_APP.grid(); return g.whole === "row" && g.sel.r'), 4);
  await click(app, 'btn-row-above');
  assert.equal(await until(app, `const t = document.getElementById("s-note").textContent; return t.startsWith("inserted") && t`), 'inserted 1 row');
  const inserted = await app.evalInPage(STATE);
  assert.deepEqual(inserted, {
    a: ['', '50'], sum: ['=SUM(A1:A9)', 360], other: ['=Sheet1!A6*2', 100], merges: [[2, 6, 3, 7]],
    noteAt: [[0, 7, 'seventy']], rows: { 5: 40, 7: 30 }, cols: { 0: 140 },
  });
  assert.deepEqual(await app.evalInPage('const g = SHEET_APP.grid(); return [g.rowSizes.sizeOf(4), g.rowSizes.sizeOf(5)]'), [24, 40]);
  await sleep(300);
  fs.mkdirSync(SHOTS, { recursive: true });
  await app.screenshot(path.join(SHOTS, 'editing-lines-inserted.png'));
  await chord(app, 'z');
  assert.deepEqual(await until(app, `const s = SHEET_APP.doc.book.sheets[0]; return s.cells.src(0, 4) === '50' && (() => { ${STATE} })()`), before);

  // Columns B and C chosen: the merge over C and D widens the span, and the
  // formula and the merge go with the three columns.
  await app.evalInPage('const g = SHEET_APP.grid(); g.selectWhole("col", 1, 2); return 1');
  await click(app, 'btn-delete-cols');
  assert.equal(await until(app, `const t = document.getElementById("s-note").textContent; return t.startsWith("deleted") && t`),
    'deleted 3 columns; 1 merged range no longer merged');
  assert.deepEqual(await app.evalInPage('const s = SHEET_APP.doc.book.sheets[0]; return [s.cells.src(1, 0), s.keep.merges]'), ['', []]);
  await chord(app, 'z');
  await until(app, 'return SHEET_APP.doc.book.sheets[0].cells.src(1, 0) === "=SUM(A1:A8)"');

  // A filled column of one formula moved whole by a column inserted left of
  // A: each moved cell reads its row's number, edited after the move too.
  await app.evalInPage(`const s = SHEET_APP.doc.book.sheets[0];
    s.cells.setCells(new Int32Array(8).fill(2), Int32Array.from({ length: 8 }, (_, r) => r), Array.from({ length: 8 }, (_, r) => '=A' + (r + 1) + '*3'));
    SHEET_APP.grid().selectWhole("col", 0, 0); return 1`);
  await click(app, 'btn-col-left');
  await until(app, 'return document.getElementById("s-note").textContent === "inserted 1 column"');
  const moved = `const s = SHEET_APP.doc.book.sheets[0];
    return [0, 1, 3].map((c) => [s.cells.src(c, 4), s.cells.value(c, 4).n]).concat([s.cells.src(2, 0), SHEET_APP.doc.book.sheets[1].cells.src(0, 0)])`;
  assert.deepEqual(await app.evalInPage(moved), [['', null], ['50', 50], ['=B5*3', 150], '=SUM(B1:B8)', '=Sheet1!B5*2']);
  await app.screenshot(path.join(SHOTS, 'editing-lines-column.png'));
  await app.evalInPage('SHEET_APP.doc.book.sheets[0].cells.set(1, 4, "7"); return 1');
  assert.equal(await until(app, 'const v = SHEET_APP.doc.book.sheets[0].cells.value(3, 4).n; return v === 21 && v'), 21);
  await app.evalInPage('SHEET_APP.doc.book.sheets[0].cells.set(1, 4, "50"); return 1');
  await chord(app, 'z');
  assert.deepEqual(await until(app, `const s = SHEET_APP.doc.book.sheets[0];
    return s.cells.src(2, 4) === '=A5*3' && s.cells.value(2, 4).n === 150 && [s.cells.src(0, 4), s.cells.src(2, 7), s.cells.value(2, 7).n]`),
  ['50', '=A8*3', 240]);
  // Column A deleted under the filled column reading it: each of its
  // formulas, and the other sheet's reader, shows #REF!; one Ctrl+Z brings
  // the column and every text back.
  await app.evalInPage('SHEET_APP.grid().selectWhole("col", 0, 0); return 1');
  await click(app, 'btn-delete-cols');
  await until(app, 'return document.getElementById("s-note").textContent.startsWith("deleted 1 column")');
  assert.deepEqual(await until(app, `const s = SHEET_APP.doc.book.sheets[0], v = s.cells.value(1, 4);
    return v && v.type === 'error' && [s.cells.src(1, 4), v.code, s.cells.src(1, 7), s.cells.value(1, 7).code, SHEET_APP.doc.book.sheets[1].cells.src(0, 0)]`),
  ['=#REF!*3', '#REF!', '=#REF!*3', '#REF!', '=#REF!*2']);
  await sleep(300);
  await app.screenshot(path.join(SHOTS, 'editing-lines-column-deleted.png'));
  await chord(app, 'z');
  assert.deepEqual(await until(app, `const s = SHEET_APP.doc.book.sheets[0];
    return s.cells.src(2, 4) === '=A5*3' && s.cells.value(2, 4).n === 150 && [s.cells.src(0, 4), s.cells.value(2, 7).n, SHEET_APP.doc.book.sheets[1].cells.src(0, 0)]`),
  ['50', 240, '=Sheet1!A5*2']);
  await app.evalInPage('const s = SHEET_APP.doc.book.sheets[0]; s.cells.setCells(new Int32Array(8).fill(2), Int32Array.from({ length: 8 }, (_, r) => r), new Array(8).fill("")); return 1');

  // Rows 3 and 4 hidden, then shown again by selecting rows 2 to 5.
  await app.evalInPage('const g = SHEET_APP.grid(); g.selectWhole("row", 2, 3); return 1');
  await click(app, 'btn-hide-rows');
  assert.equal(await until(app, 'return SHEET_APP.grid().rowSizes.sizeOf(2) === 0 && document.getElementById("s-note").textContent'),
    'hid rows; Unhide shows them again');
  const two = await app.evalInPage(rowHead(1));
  const five = await app.evalInPage(rowHead(4));
  await pointer(app, two.x, two.y);
  await app.evalInPage('const g = SHEET_APP.grid(); g.selectWhole("row", 1, 4); return 1');
  assert.ok(five.y > two.y);
  await click(app, 'btn-unhide-rows');
  assert.equal(await until(app, 'return SHEET_APP.grid().rowSizes.sizeOf(2) > 0 && document.getElementById("s-note").textContent'), 'showed rows');

  // A protected sheet that allows inserting rows, then one that does not.
  await app.evalInPage('SHEET_APP.doc.book.sheets[0].keep.protect = { insertRows: "0" }; SHEET_APP.grid().select(0, 0); return 1');
  await click(app, 'btn-row-above');
  await until(app, 'return SHEET_APP.doc.book.sheets[0].cells.src(0, 1) === "10"');
  await chord(app, 'z');
  await until(app, 'return SHEET_APP.doc.book.sheets[0].cells.src(0, 0) === "10"');
  await app.evalInPage('SHEET_APP.doc.book.sheets[0].keep.protect = {}; return 1');
  await click(app, 'btn-row-above');
  assert.equal(await until(app, `const t = document.getElementById("s-note").textContent; return t.startsWith("This sheet") && t`),
    'This sheet is protected, so you cannot insert rows. Right-click its tab and choose Unprotect sheet to change it.');
  assert.equal(await app.evalInPage('return SHEET_APP.doc.book.sheets[0].cells.src(0, 0)'), '10');
  await app.evalInPage('SHEET_APP.doc.book.sheets[0].keep.protect = null; return 1');

  // 150% on one sheet stays on the other.
  await app.evalInPage('const z = document.getElementById("zoom-level"); z.value = "1.5"; z.dispatchEvent(new Event("change")); return 1');
  const tab = await app.evalInPage(`const r = Array.from(document.querySelectorAll('.sheet-tab')).find((n) => n.textContent.includes('Other')).getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`);
  await pointer(app, tab.x, tab.y);
  assert.deepEqual(await until(app, 'return SHEET_APP.doc.book.active().name === "Other" && [SHEET_APP.grid().zoom, document.getElementById("zoom-level").value]'), [1.5, '1.5']);

  // The top row frozen, saved, and frozen again when the file is opened.
  await app.evalInPage('QiroSheet.app.doc.book.activate(QiroSheet.app.doc.book.sheets[0].id); QiroSheet.app.tabs.render(); QiroSheet.app.mount(); return 1');
  await app.evalInPage('document.querySelector(\'.ribbon-tab[data-tab="view"]\').click(); return 1');
  await click(app, 'chk-freeze-row');
  assert.deepEqual(await until(app, 'return SHEET_APP.doc.dirty && SHEET_APP.grid().frozenPanes()'), { rows: 1, cols: 0 });
  await answerDialog(app, 'btn-save-as', 'Save As', 'ctrl+a', file);
  await until(app, 'return /^saved /.test(document.getElementById("s-note").textContent)', 30000);
  await app.stop();
  app = await start({ document: file });
  await until(app, 'return SHEET_APP.doc.path === arguments[0]', 60000, [file]);
  assert.deepEqual(await until(app, 'const g = SHEET_APP.grid(); return g && g.frozenPanes().rows === 1 && [g.frozenPanes(), document.getElementById("chk-freeze-row").checked]'),
    [{ rows: 1, cols: 0 }, true]);
  await sleep(300);
  await app.screenshot(path.join(SHOTS, 'editing-lines-frozen.png'));
});
