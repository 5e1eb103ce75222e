'use strict';
// Large writes in the grid go through the store's bulk path and one compact
// history run: a paste, its undo and redo must give back exactly what the
// cell-by-cell path gives, and a refused step must change nothing.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openGridPage } = require('./grid-page.js');

let opened;
test.before(async () => { opened = await openGridPage({ width: 1280, height: 800 }); });
test.after(async () => { if (opened) await opened.close(); });

// What a sheet holds: every cell's source and shown value, row by row.
const SNAP = `(cells) => {
  const out = [];
  for (const e of cells.entries().concat(cells.ghosts())) out.push([e.c, e.r, e.src, JSON.stringify(cells.value(e.c, e.r))]);
  return out.sort((a, b) => a[1] - b[1] || a[0] - b[0]);
}`;

test('a large paste, its undo and redo give what cell-by-cell writes give', async () => {
  const r = await opened.page.evaluate((SNAP) => {
    const snap = eval(SNAP);
    const before = [[0, 0, '5'], [3, 1, 'old'], [6, 0, '=A1:A4'], [8, 0, '=A50+D99'], [8, 1, '=D2&"!"'], [8, 2, '=G1']];
    // 100 rows of A:D: numbers, texts and blanks, and a formula reading its
    // row and a cell outside the block.
    const rows = [];
    for (let r = 0; r < 100; r++) rows.push([String(r), r % 7 ? 't' + r : '', String(r * 0.5), '=A' + (r + 1) + '*2+$I$3']);
    const paste = { rows: rows, origin: { c: 0, r: 0 }, from: 'model', merges: [], styles: null };
    // 40 rows over G2:H41 land on the spilled range and block it.
    const tall = [];
    for (let r = 0; r < 40; r++) tall.push(['g' + r, r === 3 ? '' : String(r)]);
    const oneByOne = (withTall) => {
      gridPage.mountGrid({ cells: before });
      const cells = gridPage.cells;
      cells.engine.batch(() => { rows.forEach((row, r) => row.forEach((t, c) => cells.set(c, r, t))); });
      if (withTall) cells.engine.batch(() => { tall.forEach((row, r) => row.forEach((t, c) => cells.set(6 + c, 1 + r, t))); });
      return snap(cells);
    };
    const g = gridPage.mountGrid({ cells: before });
    const start = snap(gridPage.cells);
    g.pasteAt(paste, { c: 0, r: 0 });
    const steps = g.history.done.length;
    const run = g.history.peekUndo().cells;
    const first = snap(gridPage.cells);
    g.pasteAt({ rows: tall, origin: null, from: 'text' }, { c: 6, r: 1 });
    const box = [[g.mark.c, g.mark.r], [g.sel.c, g.sel.r]];
    const both = snap(gridPage.cells);
    g.undo();
    const undoOne = snap(gridPage.cells);
    g.undo();
    const undone = snap(gridPage.cells);
    const undoBox = [g.mark && [g.mark.c, g.mark.r], [g.sel.c, g.sel.r]];
    g.redo();
    g.redo();
    const redone = snap(gridPage.cells);
    return {
      start, first, both, box, steps, runs: [run.length, run[0].key], undoOne, undone, undoBox, redone,
      wantFirst: oneByOne(false), wantBoth: oneByOne(true),
    };
  }, SNAP);
  assert.equal(r.steps, 1);
  assert.deepEqual(r.runs, [1, 'run']);
  assert.deepEqual(r.first, r.wantFirst);
  assert.deepEqual(r.both, r.wantBoth);
  assert.ok(r.both.some((x) => x[0] === 6 && x[1] === 0 && /#SPILL!/.test(x[3])));
  assert.deepEqual(r.box, [[6, 1], [7, 40]]);
  assert.deepEqual(r.undoOne, r.wantFirst);
  assert.deepEqual(r.undone, r.start);
  // Blanks pasted over blanks are not recorded, so the box is not whole.
  assert.deepEqual(r.undoBox, [null, [0, 0]]);
  assert.deepEqual(r.redone, r.wantBoth);
});

test('a large paste over one guarded cell, and an undo over one, change nothing', async () => {
  const r = await opened.page.evaluate((SNAP) => {
    const snap = eval(SNAP);
    const g = gridPage.mountGrid({ cells: [[1, 50, 'locked'], [5, 0, '=A1:B3']] });
    const notes = [];
    g.onRefused = (why) => notes.push(why);
    g.guard = (c, r) => (c === 1 && r === 50 ? 'B51 is locked' : null);
    const rows = [];
    for (let r = 0; r < 200; r++) rows.push([String(r), '=A' + (r + 1)]);
    const start = snap(gridPage.cells);
    const wrote = g.pasteAt({ rows: rows, origin: null, from: 'text' }, { c: 0, r: 0 });
    const afterRefusal = { wrote, cells: snap(gridPage.cells), notes: notes.slice(), steps: g.history.done.length };
    g.guard = null;
    g.pasteAt({ rows: rows, origin: null, from: 'text' }, { c: 0, r: 0 });
    const pasted = snap(gridPage.cells);
    g.guard = (c, r) => (c === 0 && r === 120 ? 'A121 is locked' : null);
    const undid = g.undo();
    return { start, afterRefusal, pasted, undid, afterUndo: snap(gridPage.cells), steps: g.history.done.length, notes };
  }, SNAP);
  assert.deepEqual(r.afterRefusal, { wrote: false, cells: r.start, notes: ['B51 is locked'], steps: 0 });
  assert.equal(r.pasted.length, 406);
  assert.equal(r.undid, false);
  assert.deepEqual(r.afterUndo, r.pasted);
  assert.equal(r.steps, 1);
  assert.deepEqual(r.notes, ['B51 is locked', 'A121 is locked']);
});

test('clearing and cutting a large block are one step each, undone exactly', async () => {
  const r = await opened.page.evaluate((SNAP) => {
    const snap = eval(SNAP);
    const cells = [];
    for (let r = 0; r < 300; r++) { cells.push([0, r, String(r)]); if (r % 3 === 0) cells.push([1, r, '=A' + (r + 1) + '+1']); }
    cells.push([4, 0, '=A1:A2']);
    const g = gridPage.mountGrid({ cells: cells, styles: [[0, 5, { b: true }]] });
    const start = snap(gridPage.cells);
    g.clear({ c0: 0, r0: 0, c1: 1, r1: 299 });
    const cleared = { cells: snap(gridPage.cells), steps: g.history.done.length };
    g.undo();
    const back = snap(gridPage.cells);
    g.cut({ c0: 0, r0: 0, c1: 1, r1: 299 });
    const cut = { size: gridPage.cells.size(), style: gridPage.cells.style(0, 5), steps: g.history.done.length };
    g.undo();
    return { start, cleared, back, cut, afterCut: snap(gridPage.cells), style: gridPage.cells.style(0, 5) };
  }, SNAP);
  assert.deepEqual(r.cleared.cells, [[4, 0, '=A1:A2', JSON.stringify({ type: 'number', n: 0 })], [4, 1, '', JSON.stringify({ type: 'number', n: 0 })]]);
  assert.equal(r.cleared.steps, 1);
  assert.deepEqual(r.back, r.start);
  assert.deepEqual(r.cut, { size: 2, style: null, steps: 1 });
  assert.deepEqual(r.afterCut, r.start);
  assert.deepEqual(r.style, { b: true });
});

test('a paste of some dozens of cells, its undo and redo repaint the cells on screen', async () => {
  const r = await opened.page.evaluate(async () => {
    const frame = () => new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
    const g = gridPage.mountGrid({ cells: [[9, 0, '=A1+A2']] });
    await frame();
    const shown = (c, r) => { const n = g.mounted.get(c + ':' + r); return n ? n.textContent : null; };
    // 8 x 10 cells: a run, and all of it on screen.
    const rows = [];
    for (let r = 0; r < 10; r++) rows.push(['' + (r + 1), 'w' + r, 'x', 'x', 'x', 'x', 'x', 'x']);
    g.pasteAt({ rows: rows, origin: null, from: 'text' }, { c: 0, r: 0 });
    const out = [[shown(0, 0), shown(1, 3), shown(9, 0)]];
    g.undo();
    out.push([shown(0, 0), shown(1, 3), shown(9, 0)]);
    g.redo();
    out.push([shown(0, 0), shown(1, 3), shown(9, 0)]);
    return out;
  });
  assert.deepEqual(r, [['1', 'w3', '3'], ['', '', '0'], ['1', 'w3', '3']]);
});
