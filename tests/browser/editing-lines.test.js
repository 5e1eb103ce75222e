'use strict';
// Inserting, deleting, hiding and showing rows and columns on the start page
// in Chromium: what moves with the lines across the workbook, what one Undo
// puts back, the refusals, and hidden lines laid on the grid.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage } = require('./harness.js');

let opened;
test.before(async () => {
  opened = await openPage();
  await opened.page.waitForFunction(() => window.SHEET_APP && QiroSheet.app.grid);
});
test.after(async () => {
  if (!opened) return;
  assert.deepEqual(opened.errors, []);
  await opened.close();
});

// Runs fn in the page on a fresh workbook of Sheet1 and an empty Sheet2.
function run(fn, arg) {
  return opened.page.evaluate(([body, a]) => {
    const app = QiroSheet.app;
    const $ = (id) => document.getElementById(id);
    const book = app.doc.book;
    while (book.sheets.length > 1) book.remove(book.sheets[book.sheets.length - 1].id);
    const s = app.sheet();
    for (const e of s.cells.entries()) s.cells.set(e.c, e.r, '');
    for (const e of s.cells.styleEntries()) s.cells.setStyle(e.c, e.r, null);
    for (const [name] of book.engine.namesOn(s.id)) book.engine.clearName(s.id, name);
    for (const [name] of book.engine.namesOn(null)) book.engine.clearName(null, name);
    s.keep = { merges: [], page: null };
    s.layout = null;
    s.objects = [];
    const other = book.add('Sheet2');
    book.activate(s.id);
    app.history.done.length = 0; app.history.undone.length = 0;
    app.mount();
    app.tabs.render();
    const h = {
      $, other, note: () => $('s-note').textContent, steps: () => app.history.done.length,
      pick: (c0, r0, c1, r1) => { app.grid.select(c1, r1); app.grid.extendTo(c0, r0); },
      undo: () => app.undo(), redo: () => app.redo(),
    };
    // eslint-disable-next-line no-new-func
    return new Function('app', 'h', 'a', 'return (' + body + ')(app, h, a)')(app, h, a);
  }, [fn.toString(), arg]);
}

test('an insert moves the workbook with it and one Undo puts every part back', async () => {
  const got = await run((app, h) => {
    const s = app.sheet();
    const book = app.doc.book;
    for (let r = 0; r < 8; r++) app.grid.write(0, r, String((r + 1) * 10));
    app.grid.write(1, 0, '=SUM(A1:A8)');
    app.grid.write(2, 0, '=SUM(Rate)');
    book.engine.defineName(s.id, 'Rate', { c1: 0, r1: 4, c2: 0, r2: 5 });
    h.other.cells.set(0, 0, '=Sheet1!A5');
    h.other.cells.set(1, 0, "='Sheet1'!A2*2");
    book.engine.defineName(null, 'Wide', { c1: 0, r1: 4, c2: 0, r2: 7, sheet: s.id });
    h.other.cells.set(2, 0, '=SUM(Wide)');
    s.cells.setStyle(0, 6, { note: { text: 'seventy' }, b: true });
    s.keep.merges = [[3, 5, 4, 6]];
    s.keep.hiddenRows = [7];
    s.keep.validations = [{ ranges: [[0, 4, 0, 4]], type: 'whole', operator: 'between', formula1: 'A1', formula2: '100' }];
    s.layout = { cols: { 0: 150 }, rows: { 4: 40 } };
    app.mount();
    const g = app.grid;
    const snap = () => ({
      a5: s.cells.src(0, 4), a6: s.cells.src(0, 5), b1: s.cells.src(1, 0), sum: s.cells.value(1, 0).n,
      rate: s.cells.value(2, 0).n, other: [h.other.cells.src(0, 0), h.other.cells.src(1, 0)],
      otherValue: h.other.cells.value(0, 0).n, wide: h.other.cells.value(2, 0).n,
      note: [s.cells.style(0, 6), s.cells.style(0, 7)].map((x) => x && x.note ? x.note.text : null),
      merges: JSON.stringify(s.keep.merges), hidden: JSON.stringify(s.keep.hiddenRows),
      gridHidden: [...g.hiddenRows()].sort((a, b) => a - b).join(','),
      rule: JSON.stringify(s.keep.validations[0].ranges), rows: JSON.stringify(s.layout.rows),
      gridRow: [g.rowSizes.sizeOf(4), g.rowSizes.sizeOf(5)],
    });
    const before = snap();
    const steps0 = h.steps();
    g.selectWhole('row', 4, 4);
    h.$('btn-row-above').click();
    const inserted = snap();
    const note = h.note();
    const steps = h.steps() - steps0;
    h.undo();
    const undone = snap();
    h.redo();
    const redone = snap();
    return { before, inserted, note, steps, undone, redone };
  });
  assert.equal(got.note, 'inserted 1 row');
  assert.equal(got.steps, 1);
  assert.deepEqual(got.inserted, {
    a5: '', a6: '50', b1: '=SUM(A1:A9)', sum: 360, rate: 110, other: ['=Sheet1!A6', "='Sheet1'!A2*2"], otherValue: 50, wide: 260,
    note: [null, 'seventy'], merges: '[[3,6,4,7]]', hidden: '[8]', gridHidden: '8',
    rule: '[[0,5,0,5]]', rows: '{"5":40}', gridRow: [24, 40],
  });
  assert.equal(got.before.note[0], 'seventy');
  assert.deepEqual(got.undone, got.before);
  assert.deepEqual(got.redone, got.inserted);
});

test('the span: a selection of three rows, a whole column, columns right of a block, a merge grows the span', async () => {
  const got = await run((app, h) => {
    const g = app.grid;
    const s = app.sheet();
    const out = {};
    const mark = () => { for (let r = 0; r < 12; r++) g.write(0, r, 'r' + r); };
    mark();
    h.pick(1, 2, 1, 4); h.$('btn-ins-row-above').click();
    out.three = [h.note(), s.cells.src(0, 2), s.cells.src(0, 5)];
    mark();
    g.selectWhole('col', 2, 2); g.select(2, 6); g.selectWhole('col', 2, 2);
    h.$('btn-row-below').click();
    out.column = [h.note(), s.cells.src(0, 6), s.cells.src(0, 7), s.cells.src(0, 8)];
    g.write(0, 0, 'x'); g.write(3, 0, 'y');
    h.pick(0, 0, 1, 0); h.$('btn-ins-col-right').click();
    out.right = [h.note(), s.cells.src(0, 0), s.cells.src(3, 0), s.cells.src(5, 0)];
    s.keep.merges = [[0, 20, 0, 22]]; app.mount();
    app.grid.select(0, 21); h.$('btn-delete-rows').click();
    out.merged = [h.note(), JSON.stringify(s.keep.merges)];
    return out;
  });
  assert.deepEqual(got.three, ['inserted 3 rows', '', 'r2']);
  assert.deepEqual(got.column, ['inserted 1 row', 'r6', '', 'r7']);
  assert.deepEqual(got.right, ['inserted 2 columns', 'x', '', 'y']);
  assert.deepEqual(got.merged, ['deleted 3 rows; 1 merged range no longer merged', '[]']);
});

test('deletes: a merge inside the lines is dropped, one the active cell cuts shrinks; references into the lines go to #REF!', async () => {
  const got = await run((app, h) => {
    const s = app.sheet();
    s.keep.merges = [[0, 2, 1, 3], [3, 8, 3, 10]];
    app.mount();
    const g = app.grid;
    g.write(5, 0, '=A3'); g.write(5, 1, '=SUM(D2:D7)');
    h.other.cells.set(0, 0, '=Sheet1!A4+1');
    g.selectWhole('row', 2, 3);
    h.$('btn-delete-rows').click();
    const out = { note: h.note(), merges: JSON.stringify(s.keep.merges), f: [s.cells.src(5, 0), s.cells.src(5, 1)], other: h.other.cells.src(0, 0) };
    h.undo();
    out.back = [JSON.stringify(s.keep.merges), s.cells.src(5, 0), h.other.cells.src(0, 0)];
    // A whole column used for rows counts as its active cell alone: the merge's first row goes.
    g.selectWhole('col', 3, 3); g.select(3, 8); g.selectWhole('col', 3, 3);
    h.$('btn-delete-rows').click();
    out.cut = [h.note(), JSON.stringify(s.keep.merges)];
    g.selectWhole('col', 1, 1);
    h.$('btn-delete-cols').click();
    out.cols = [h.note(), JSON.stringify(s.keep.merges), s.cells.src(4, 0)];
    return out;
  });
  assert.equal(got.note, 'deleted 2 rows; 1 merged range no longer merged');
  assert.equal(got.merges, '[[3,6,3,8]]');
  assert.deepEqual(got.f, ['=#REF!', '=SUM(D2:D5)']);
  assert.equal(got.other, '=#REF!+1');
  assert.deepEqual(got.back, ['[[0,2,1,3],[3,8,3,10]]', '=A3', '=Sheet1!A4+1']);
  assert.deepEqual(got.cut, ['deleted 1 row', '[[0,2,1,3],[3,8,3,9]]']);
  // The whole column reaches the used rows only, so the merge below them is cut, not taken.
  assert.deepEqual(got.cols, ['deleted 1 column', '[[0,2,0,3],[2,8,2,9]]', '=A3']);
});

test('refusals change nothing: cells pushed off the sheet, a protected sheet', async () => {
  const got = await run((app, h) => {
    const g = app.grid;
    const s = app.sheet();
    const out = {};
    g.write(0, 0, 'keep');
    s.cells.set(2, 1048575, 'last');
    s.cells.setStyle(3, 1048575, { b: true });
    g.select(0, 0); h.$('btn-row-above').click();
    out.pushed = [h.note(), s.cells.src(0, 0), h.steps()];
    s.cells.set(2, 1048575, '');
    g.select(0, 0); h.$('btn-row-above').click();
    out.one = h.note();
    s.cells.setStyle(3, 1048575, null);
    s.cells.set(16383, 3, 'edge');
    h.$('btn-col-left').click();
    out.col = h.note();
    s.cells.set(16383, 3, '');
    s.keep.protect = {};
    h.$('btn-ins-row-above').click();
    out.locked = [h.note(), s.cells.src(0, 0)];
    h.$('btn-delete-cols').click();
    out.lockedCols = h.note();
    s.keep.protect = { insertRows: '0' };
    h.$('btn-ins-row-above').click();
    out.allowed = [h.note(), s.cells.src(0, 1)];
    h.undo();
    out.undone = s.cells.src(0, 0);
    h.redo();
    s.keep.protect = {};
    h.undo();
    out.refusedUndo = [h.note(), s.cells.src(0, 1)];
    s.keep.protect = null;
    return out;
  });
  assert.deepEqual(got.pushed, ['Nothing was inserted. 2 cells would move past row 1048576, the last one. Clear or move them, then insert again.', 'keep', 1]);
  assert.equal(got.one, 'Nothing was inserted. 1 cell would move past row 1048576, the last one. Clear or move it, then insert again.');
  assert.equal(got.col, 'Nothing was inserted. 1 cell would move past column XFD, the last one. Clear or move it, then insert again.');
  assert.deepEqual(got.locked, ['This sheet is protected, so you cannot insert rows. Right-click its tab and choose Unprotect sheet to change it.', 'keep']);
  assert.equal(got.lockedCols, 'This sheet is protected, so you cannot delete cols. Right-click its tab and choose Unprotect sheet to change it.');
  assert.deepEqual(got.allowed, ['inserted 1 row', 'keep']);
  assert.equal(got.undone, 'keep');
  assert.deepEqual(got.refusedUndo, ['This sheet is protected, so you cannot insert rows. Right-click its tab and choose Unprotect sheet to change it.', 'keep']);
});

test('an empty sheet moves only its sizes and records no step; a name taken whole goes and comes back', async () => {
  const got = await run((app, h) => {
    const s = app.sheet();
    const e = app.doc.book.engine;
    s.layout = { cols: { 3: 200 }, rows: {} };
    app.mount();
    app.grid.select(1, 0);
    h.$('btn-col-left').click();
    const empty = [h.note(), h.steps(), JSON.stringify(s.layout.cols)];
    e.defineName(s.id, 'Gone', { c1: 0, r1: 2, c2: 3, r2: 2 });
    app.grid.write(5, 5, '=ROWS(Gone)');
    app.grid.selectWhole('row', 2, 2);
    h.$('btn-delete-rows').click();
    const deleted = [e.namesOn(s.id).has('GONE'), s.cells.value(5, 4).type];
    h.undo();
    const n = e.namesOn(s.id).get('GONE');
    const back = [n && [n.c1, n.r1, n.c2, n.r2], s.cells.value(5, 5).n];
    return { empty, deleted, back };
  });
  assert.deepEqual(got.empty, ['inserted 1 column', 0, '{"4":200}']);
  assert.deepEqual(got.deleted, [false, 'error']);
  assert.deepEqual(got.back, [[0, 2, 3, 2], 1]);
});

test('hide and show: runs next to the selection, notes for nothing to do, filtered rows stay hidden', async () => {
  const got = await run((app, h) => {
    const g = app.grid;
    const s = app.sheet();
    const out = {};
    const shown = () => [...g.hiddenRows()].sort((a, b) => a - b).join(',');
    h.pick(0, 2, 0, 4); h.$('btn-hide-rows').click();
    out.hid = [h.note(), JSON.stringify(s.keep.hiddenRows), shown(), h.steps()];
    h.pick(0, 2, 0, 3); h.$('btn-hide-rows').click();
    out.again = [h.note(), h.steps()];
    h.pick(0, 1, 0, 1); h.$('btn-unhide-rows').click();
    out.showed = [h.note(), JSON.stringify(s.keep.hiddenRows), shown()];
    h.$('btn-unhide-rows').click();
    out.nothing = h.note();
    h.undo();
    out.undone = [JSON.stringify(s.keep.hiddenRows), shown()];
    h.redo();
    // Rows a filter hides are not the person's: Unhide leaves them.
    const realFilter = app.hooks.autofilterHiddenFor;
    app.hooks.autofilterHiddenFor = (entry) => new Set(entry === s ? [6, 7] : []);
    s.keep.hiddenRows = [5];
    app.applyFilters();
    h.pick(0, 4, 0, 4); h.$('btn-unhide-rows').click();
    out.filtered = [JSON.stringify(s.keep.hiddenRows), shown()];
    g.selectWhole('col', 1, 2); h.$('btn-hide-cols').click();
    out.cols = [h.note(), JSON.stringify(s.keep.hiddenCols), [...g.hiddenCols()].join(',')];
    app.hooks.autofilterHiddenFor = realFilter;
    return out;
  });
  assert.deepEqual(got.hid, ['hid rows; Unhide shows them again', '[2,3,4]', '2,3,4', 1]);
  assert.deepEqual(got.again, ['those rows are already hidden', 1]);
  assert.deepEqual(got.showed, ['showed rows', '[]', '']);
  assert.equal(got.nothing, 'no hidden rows next to the selection');
  assert.deepEqual(got.undone, ['[2,3,4]', '2,3,4']);
  assert.deepEqual(got.filtered, ['[]', '6,7']);
  assert.deepEqual(got.cols, ['hid columns; Unhide shows them again', '[1,2]', '1,2']);
});

test('hidden lines from a file are cleaned, shown hidden, and counted out of SUBTOTAL', async () => {
  const got = await run((app, h) => {
    const s = app.sheet();
    for (let r = 0; r < 6; r++) s.cells.set(0, r, String(r + 1));
    s.cells.set(1, 0, '=SUBTOTAL(109,A1:A6)');
    s.keep.hiddenRows = [4, 1, 1, -2, 2000000, 2.5, 'x'];
    s.keep.hiddenCols = [20000, 3];
    h.other.keep = { merges: [], page: null, hiddenRows: [0] };
    h.other.cells.set(0, 0, '5'); h.other.cells.set(1, 1, '=SUBTOTAL(109,A1:A2)');
    app.mount();
    const g = app.grid;
    return {
      rows: JSON.stringify(s.keep.hiddenRows), cols: JSON.stringify(s.keep.hiddenCols),
      grid: [[...g.hiddenRows()].sort((a, b) => a - b).join(','), [...g.hiddenCols()].join(',')],
      sum: s.cells.value(1, 0).n, otherSum: h.other.cells.value(1, 1).n,
    };
  });
  assert.deepEqual(got, { rows: '[1,4]', cols: '[3]', grid: ['1,4', '3'], sum: 14, otherSum: 0 });
});

test('the buttons on the workbook LibreOffice moved give its formulas, merges and hidden rows', async () => {
  const book = JSON.parse(require('node:fs').readFileSync(require('node:path').join(__dirname, '..', 'fixtures', 'sheet-ops', 'lines.json'), 'utf8'));
  const got = await run((app, h, input) => {
    const F = SheetFormula;
    const cellOf = (ref) => { const p = F.parseA1(ref); return [p.col, p.row]; };
    const rectOf = (t) => { const [a, b] = t.split(':'); return [...cellOf(a), ...cellOf(b || a)]; };
    const textOf = (m) => { const a = F.a1(m[0], m[1]), b = F.a1(m[2], m[3]); return a === b ? a : a + ':' + b; };
    const formulas = (store) => {
      const out = {};
      for (const e of store.entries()) if (e.src[0] === '=') out[F.a1(e.c, e.r)] = e.src.replace(/'([A-Za-z_][A-Za-z0-9_]*)'!/g, '$1!');
      return out;
    };
    const out = [];
    for (const op of input.operations) {
      while (app.doc.book.sheets.length > 1) app.doc.book.remove(app.doc.book.sheets[1].id);
      const data = app.sheet();
      for (const e of data.cells.entries()) data.cells.set(e.c, e.r, '');
      app.doc.book.rename(data.id, 'Data');
      for (const [ref, text] of Object.entries(input.input.Data)) data.cells.set(...cellOf(ref), text);
      const report = app.doc.book.add('Report');
      for (const [ref, text] of Object.entries(input.input.Report)) report.cells.set(...cellOf(ref), text);
      data.keep = { merges: input.input.merges.map(rectOf), page: null, hiddenRows: input.input.hiddenRows.map((r) => r - 1) };
      app.doc.book.activate(data.id);
      app.mount();
      const n = Math.abs(op.count);
      // A plain selection on a line no merge crosses, so it spans the lines asked for.
      if (op.axis === 'row') h.pick(0, op.at, 0, op.at + n - 1); else h.pick(op.at, 19, op.at + n - 1, 19);
      h.$(op.count < 0 ? (op.axis === 'row' ? 'btn-delete-rows' : 'btn-delete-cols') : (op.axis === 'row' ? 'btn-row-above' : 'btn-col-left')).click();
      out.push({
        op: op.axis + ' ' + op.at + ' ' + op.count, Data: formulas(data.cells), Report: formulas(report.cells),
        merges: data.keep.merges.map(textOf).sort(), hiddenRows: data.keep.hiddenRows.map((r) => r + 1),
      });
    }
    app.doc.book.rename(app.sheet().id, 'Sheet1');
    return out;
  }, book);
  const plain = (m) => Object.fromEntries(Object.entries(m).map(([k, v]) => [k, v.replace(/'([A-Za-z_][A-Za-z0-9_]*)'!/g, '$1!')]));
  book.operations.forEach((op, i) => {
    const name = op.axis + ' ' + op.at + ' ' + op.count;
    assert.deepEqual(got[i], { op: name, Data: plain(op.got.Data), Report: plain(op.got.Report), merges: [...op.got.merges].sort(), hiddenRows: op.got.hiddenRows }, name);
  });
});

// Each case: a workbook (Sheet1 and Sheet2 as texts "A1" -> text, looks,
// names, merges, Excel values), the lines to select and the button.
const CASES = [
  {
    name: 'rows inserted above a block read from both sheets',
    sheet1: { A1: '1', A2: '2', A3: '3', A4: '4', A5: '5', A6: '6', B1: '=A1*2', B2: '=A2+A3', B3: '=SUM(A1:A6)',
      B4: '=$A$5', B5: '=SUM(Rate)', B6: '=ROW()', C1: '=INDIRECT("A5")', C2: '=SUM(A:A)', C3: '=INDEX(A:A,4)', C4: 'text' },
    sheet2: { A1: '=Sheet1!A3', A2: '=SUM(Sheet1!A2:A4)', A3: "='Sheet1'!B6+1", A4: '=A1+1' },
    looks: { A3: { b: true }, B4: { note: { text: 'four' } } },
    names: [['Rate', 0, 3, 0, 4]],
    merges: [[2, 2, 3, 3]],
    hidden: [1, 4, 9],
    select: ['row', 2, 3], button: 'btn-row-above',
  },
  {
    name: 'rows deleted under references, ranges and a name',
    sheet1: { A1: '1', A2: '2', A3: '3', A4: '4', A5: '5', B1: '=A3', B2: '=SUM(A2:A5)', B3: '=SUM(A3:A4)', B6: '=A5*10',
      B7: '=SUM(Gone)', B8: '=ROWS(A1:A5)', D3: 'gone', D4: '=1/0' },
    sheet2: { A1: '=Sheet1!A4+1', B1: '=Sheet1!B6', C1: '=SUM(Sheet1!A1:A5)' },
    looks: { D3: { fill: '#ff0000' }, A5: { i: true } },
    names: [['Gone', 0, 2, 1, 3], ['Keeps', 0, 0, 0, 4]],
    merges: [[3, 1, 4, 4], [5, 2, 6, 3]],
    hidden: [3, 6],
    select: ['row', 2, 3], button: 'btn-delete-rows',
  },
  {
    name: 'columns inserted right of a block',
    sheet1: { A1: '1', B1: '2', C1: '3', D1: '=A1+C1', E1: '=SUM(A1:C1)', A2: '=COLUMN()', C2: '=C1*2', F2: '=SUM(1:1)' },
    sheet2: { A1: '=Sheet1!C1', B1: '=SUM(Sheet1!A1:D1)' },
    looks: { C1: { u: true } },
    names: [],
    merges: [[1, 3, 2, 4]],
    select: ['col', 1, 1], button: 'btn-col-right',
  },
  {
    name: 'a column deleted under a spilled block and its reader',
    sheet1: { A1: '5', B1: '=SEQUENCE(3,2)', E1: '=SUM(B1#)', F1: '=C2', G1: '=A1' },
    sheet2: { A1: '=Sheet1!E1', B1: '=Sheet1!G1' },
    looks: {},
    names: [],
    merges: [],
    select: ['col', 2, 2], button: 'btn-delete-cols',
  },
  {
    name: 'rows inserted through a spilled block, an Excel value kept',
    sheet1: { A1: '=SEQUENCE(4)', B1: '=SUM(A1:A4)', B2: '=A3', C5: '=NOSUCHFUNCTION(A1)', D1: 'x' },
    sheet2: { A1: '=Sheet1!A2' },
    looks: { D1: { b: true }, D2: { b: true } },
    pins: [['C5', '=NOSUCHFUNCTION(A1)', 42]],
    names: [],
    merges: [],
    select: ['row', 1, 1], button: 'btn-row-above',
  },
  {
    name: 'the spilling formula deleted with its row',
    sheet1: { A1: '7', A2: '=SEQUENCE(3)', B1: '=SUM(A2:A4)', B5: '=A3' },
    sheet2: {},
    looks: {},
    names: [],
    merges: [],
    select: ['row', 1, 1], button: 'btn-delete-rows',
  },
  // Filled columns of one formula each (the engine's runs) moved whole, and
  // a deleted column of numbers of every writing put back by the undo.
  ...[['col', 0, 0, 'btn-col-left'], ['col', 1, 1, 'btn-col-left'], ['col', 0, 0, 'btn-delete-cols'], ['col', 1, 1, 'btn-delete-cols'],
    ['col', 2, 3, 'btn-delete-cols']].map((select) => {
    const sheet1 = { E1: '=SUM(C1:C6)', F1: '=$A2*B3' };
    ['12', '-3', '1.5', '007', 'x', '0.1'].forEach((t, r) => { sheet1['A' + (r + 1)] = t; });
    for (let r = 1; r <= 6; r++) { sheet1['B' + r] = '=A' + r + '*2'; sheet1['C' + r] = '=B' + r + '+$A$1'; sheet1['D' + r] = '=$A' + r + '-C' + r; }
    return {
      name: 'runs of filled columns, ' + select[3] + ' on column ' + (select[1] + 1),
      sheet1, sheet2: { A1: '=Sheet1!C3', B1: '=SUM(Sheet1!B1:B6)' },
      looks: { A2: { b: true } }, names: [], merges: [],
      select: select.slice(0, 3), button: select[3],
    };
  }),
];

// Builds the case, runs it on one road, then Undo and Redo; answers the
// workbook's state at each point.
function play(c, road) {
  return run((app, h, [c, road]) => {
    const book = app.doc.book;
    const s = app.sheet();
    const other = h.other;
    s.keep.merges = c.merges.map((m) => m.slice());
    if (c.hidden) s.keep.hiddenRows = c.hidden.slice();
    // Excel values of the last case (and of the other road) gone.
    s.cells.pins = new Map(); s.cells.posPins = new Map(); s.cells.forced = new Set();
    const at = (a1) => { const m = /^([A-Z]+)(\d+)$/.exec(a1); let col = 0; for (const ch of m[1]) col = col * 26 + ch.charCodeAt(0) - 64; return [col - 1, +m[2] - 1]; };
    for (const [p, pin] of (c.pins || []).map((x) => [at(x[0]), x])) {
      s.cells.pin(p[0], p[1], pin[1], { type: 'number', n: pin[2] });
      s.cells.pinForce(p[0], p[1]);
    }
    for (const [a1, text] of Object.entries(c.sheet1)) { const [x, y] = at(a1); s.cells.set(x, y, text); }
    for (const [a1, text] of Object.entries(c.sheet2)) { const [x, y] = at(a1); other.cells.set(x, y, text); }
    for (const [a1, look] of Object.entries(c.looks)) { const [x, y] = at(a1); s.cells.setStyle(x, y, look); }
    for (const [name, c1, r1, c2, r2] of c.names) book.engine.defineName(s.id, name, { c1, r1, c2, r2 });
    app.mount();
    const plain = (v) => (v.type === 'number' ? v.n : v.type === 'string' ? v.s : v.type === 'error' ? v.code : v.type === 'boolean' ? v.b : '');
    const cellsOf = (cells) => cells.entries().map((e) => [e.c, e.r, e.src, plain(e.value)]);
    const snap = () => ({
      sheet1: cellsOf(s.cells),
      ghosts: s.cells.ghosts().map((e) => [e.c, e.r, plain(e.value)]),
      sheet2: cellsOf(other.cells),
      looks: s.cells.styleEntries().map((e) => [e.c, e.r, JSON.stringify(e.style)]),
      pins: s.cells.pinned(),
      merges: JSON.stringify(s.keep.merges),
      names: [...book.engine.namesOn(s.id)].map(([n, e]) => [n, e.c1, e.r1, e.c2, e.r2]),
      used: s.cells.used(),
      hidden: [JSON.stringify(s.keep.hiddenRows || null), [...s.cells.hiding.hand].sort((a, b) => a - b).join(','),
        [...app.grid.hiddenRows()].sort((a, b) => a - b).join(',')],
      subtotal: s.cells.value(7, 0).n,
    });
    s.cells.set(7, 0, '=SUBTOTAL(109,A1:A12)');
    app.linesRoad = road;
    const [axis, first, last] = c.select;
    app.grid.selectWhole(axis, first, last);
    h.$(c.button).click();
    const out = { done: snap(), note: h.note() };
    h.undo();
    out.undone = snap();
    h.redo();
    out.redone = snap();
    app.linesRoad = undefined;
    return out;
  }, [c, road]);
}

// The plan road writes every moved cell; the structural road re-keys the
// store in one pass, files the moved formulas again and records the
// operation. Both must leave the same workbook.
test('the structural road leaves the workbook as the plan road does, through Undo and Redo', async () => {
  for (const c of CASES) {
    const plan = await play(c, 'plan');
    const moved = await play(c, 'structural');
    for (const when of ['done', 'undone', 'redone']) {
      assert.deepEqual(moved[when], plan[when], c.name + ', ' + when);
    }
    assert.equal(moved.note, plan.note, c.name);
    assert.notDeepEqual(plan.done.sheet1, plan.undone.sheet1, c.name + ' moved something');
    if (c.pins) assert.deepEqual(moved.done.pins.map((p) => p.state), ['excel'], c.name + ': the Excel value followed');
  }
});

test('an insert below every cell records no step on either road', async () => {
  const got = await run((app, h) => {
    const out = [];
    for (const road of ['plan', 'structural']) {
      app.grid.write(0, 0, '5'); app.grid.write(1, 0, '=A1*2');
      app.history.done.length = 0;
      app.linesRoad = road;
      app.grid.select(0, 4);
      h.$('btn-row-above').click();
      out.push([road, h.steps(), h.note(), app.sheet().cells.value(1, 0).n]);
    }
    app.linesRoad = undefined;
    return out;
  });
  assert.deepEqual(got, [['plan', 0, 'inserted 1 row', 10], ['structural', 0, 'inserted 1 row', 10]]);
});
