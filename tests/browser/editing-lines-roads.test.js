'use strict';
// The two ways an insert or delete of rows and columns can reach the cells,
// held to each other on the start page in Chromium: the plan road (every
// moved cell written, its texts kept for Undo) and the structural road (the
// store re-keyed in one pass, the engine filing the moved formulas again,
// the undo step holding the operation). Over a table of workbooks and
// operations, both must leave the same sources, values, looks, Excel
// values, merges, names and other sheets' formulas, after the operation,
// after Undo and after Redo.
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
];

// Builds the case, runs it on one road, then Undo and Redo; answers the
// workbook's state at each point.
function play(c, road) {
  return opened.page.evaluate(([c, road]) => {
    const app = QiroSheet.app;
    const book = app.doc.book;
    while (book.sheets.length > 1) book.remove(book.sheets[book.sheets.length - 1].id);
    const s = app.sheet();
    for (const e of s.cells.entries()) s.cells.set(e.c, e.r, '');
    for (const e of s.cells.styleEntries()) s.cells.setStyle(e.c, e.r, null);
    for (const [name] of book.engine.namesOn(s.id)) book.engine.clearName(s.id, name);
    s.keep = { merges: c.merges.map((m) => m.slice()), page: null };
    s.layout = null;
    s.objects = [];
    const other = book.add('Sheet2');
    const at = (a1) => { const m = /^([A-Z]+)(\d+)$/.exec(a1); let col = 0; for (const ch of m[1]) col = col * 26 + ch.charCodeAt(0) - 64; return [col - 1, +m[2] - 1]; };
    for (const [p, pin] of (c.pins || []).map((x) => [at(x[0]), x])) {
      s.cells.pin(p[0], p[1], pin[1], { type: 'number', n: pin[2] });
      s.cells.pinForce(p[0], p[1]);
    }
    for (const [a1, text] of Object.entries(c.sheet1)) { const [x, y] = at(a1); s.cells.set(x, y, text); }
    for (const [a1, text] of Object.entries(c.sheet2)) { const [x, y] = at(a1); other.cells.set(x, y, text); }
    for (const [a1, look] of Object.entries(c.looks)) { const [x, y] = at(a1); s.cells.setStyle(x, y, look); }
    for (const [name, c1, r1, c2, r2] of c.names) book.engine.defineName(s.id, name, { c1, r1, c2, r2 });
    book.activate(s.id);
    app.history.done.length = 0; app.history.undone.length = 0;
    app.mount();
    app.tabs.render();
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
    });
    app.linesRoad = road;
    const g = app.grid;
    const [axis, first, last] = c.select;
    g.selectWhole(axis, first, last);
    document.getElementById(c.button).click();
    const out = { done: snap(), note: document.getElementById('s-note').textContent };
    app.undo();
    out.undone = snap();
    app.redo();
    out.redone = snap();
    app.linesRoad = undefined;
    return out;
  }, [c, road]);
}

test('the structural road leaves the workbook as the plan road does, through Undo and Redo', async () => {
  for (const c of CASES) {
    const plan = await play(c, 'plan');
    const moved = await play(c, 'structural');
    for (const when of ['done', 'undone', 'redone']) {
      assert.deepEqual(moved[when], plan[when], c.name + ', ' + when);
    }
    assert.equal(moved.note, plan.note, c.name);
    assert.notDeepEqual(plan.done.sheet1, plan.undone.sheet1, c.name + ' moved something');
  }
});
