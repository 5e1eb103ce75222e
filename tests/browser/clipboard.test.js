'use strict';
// Writes, undo steps and the clipboard in Chromium: one batch of writes is
// one step, undo puts a whole step back or nothing, and copy and paste go
// through the system clipboard between the grid and a plain HTML table.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openGridPage } = require('./grid-page.js');

let opened;
test.before(async () => {
  opened = await openGridPage({ width: 1280, height: 800 });
  await opened.page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: opened.origin });
});
test.after(async () => { if (opened) await opened.close(); });

const run = (fn, arg) => opened.page.evaluate(fn, arg);

async function mount(sheet) {
  await run((sheet) => {
    const g = gridPage.mountGrid(sheet);
    window.notes = [];
    g.onRefused = (why) => notes.push(why);
  }, sheet || {});
}

const src = (list) => run((list) => list.map(([c, r]) => gridPage.cells.src(c, r)), list);
const shown = (c, r) => run(([c, r]) => { const n = gridPage.grid.mounted.get(c + ':' + r); return n ? n.textContent : null; }, [c, r]);

test('a write repaints the cells that read it, at once', async () => {
  await mount({ cells: [[1, 0, '=A1*2']] });
  await run(() => gridPage.grid.write(0, 0, '10'));
  assert.equal(await shown(1, 0), '20');
});

test('many writes are one step, recalculated once, undone and redone whole', async () => {
  await mount({ cells: [[3, 0, '=A1+A200']] });
  const r = await run(() => {
    const g = gridPage.grid, e = gridPage.cells.engine;
    let passes = 0;
    const recalc = e.recalcFrom;
    e.recalcFrom = function (seeds) { passes++; return recalc.call(this, seeds); };
    const items = [];
    for (let r = 0; r < 200; r++) items.push({ c: 0, r: r, text: String(r + 1) });
    g.writeMany(items);
    e.recalcFrom = recalc;
    const total = gridPage.cells.src(0, 199);
    g.undo();
    const after = gridPage.cells.src(0, 5);
    const sel = [g.mark && [g.mark.c, g.mark.r], [g.sel.c, g.sel.r]];
    g.redo();
    return { passes, total, after, sel, sum: SheetValues.format(gridPage.cells.value(3, 0)) };
  });
  assert.equal(r.passes, 1);
  assert.equal(r.total, '200');
  assert.equal(r.after, '');
  assert.deepEqual(r.sel, [[0, 0], [0, 199]], 'the changed box is selected');
  assert.equal(r.sum, '201');
});

test('clearing visits only the cells there are', async () => {
  const cells = [];
  for (let r = 0; r < 12; r++) cells.push([0, r * 1000, 'x']);
  await mount({ cells });
  const r = await run(() => {
    const g = gridPage.grid;
    g.clear({ c0: 0, r0: 0, c1: 0, r1: 99999 });
    const step = g.history.peekUndo();
    const nothing = g.clear({ c0: 5, r0: 0, c1: 9, r1: 99999 });
    return { n: step.cells.length, nothing, same: g.history.peekUndo() === step };
  });
  assert.deepEqual(r, { n: 12, nothing: false, same: true });
});

test('bold over A1:D1 and its undo select the box; a scattered step selects its first cell', async () => {
  await mount({});
  const r = await run(() => {
    const g = gridPage.grid;
    g.select(0, 0); g.extendTo(3, 0);
    g.styleRange({ b: true });
    g.select(7, 7);
    g.undo();
    const undone = [[g.mark.c, g.mark.r], [g.sel.c, g.sel.r], gridPage.cells.style(2, 0)];
    g.redo();
    const redone = [gridPage.cells.style(2, 0), g.mark && [g.mark.c, g.mark.r]];
    g.writeMany([{ c: 0, r: 0, text: 'a' }, { c: 2, r: 2, text: 'b' }]);
    g.undo();
    return { undone, redone, scattered: [g.mark, [g.sel.c, g.sel.r]] };
  });
  assert.deepEqual(r.undone, [[0, 0], [3, 0], null]);
  assert.deepEqual(r.redone, [{ b: true }, [0, 0]]);
  assert.deepEqual(r.scattered, [null, [0, 0]]);
});

test('a huge plain format is refused; whole columns go into one run', async () => {
  await mount({ keep: {}, styles: [[1, 3, { i: true }]] });
  const r = await run(() => {
    const g = gridPage.grid;
    const big = g.styleRange({ b: true }, { c0: 0, r0: 0, c1: 25, r1: 9999 });
    const steps = g.history.canUndo();
    g.selectWhole('col', 0, 25);
    g.styleRange({ b: true });
    return { big, steps, runs: gridPage.keep.colStyles, own: gridPage.cells.style(1, 3), meta: g.history.peekUndo().meta };
  });
  assert.equal(r.big, false);
  assert.equal(r.steps, false);
  assert.deepEqual(r.runs, [[0, 25, { b: true }]]);
  assert.deepEqual(r.own, { i: true, b: true });
  assert.equal(r.meta.keeps[0].key, 'colStyles');
});

test('clear formats with plain in a filled column, and an equal style records nothing', async () => {
  await mount({ keep: { colStyles: [[1, 1, { fill: '#ff0000' }]] } });
  const r = await run(() => {
    const g = gridPage.grid;
    g.styleRange({ fill: null }, { c0: 1, r0: 1, c1: 1, r1: 1 }, { plain: true });
    const pl = gridPage.cells.style(1, 1);
    const before = g.history.peekUndo();
    g.putStyles([{ c: 1, r: 1, style: { pl: true } }]);
    return { pl, same: g.history.peekUndo() === before };
  });
  assert.deepEqual(r, { pl: { pl: true }, same: true });
});

test('steps of another sheet and of the workbook are handed back, never applied here', async () => {
  await mount({});
  const r = await run(() => {
    const g = gridPage.grid, h = g.history;
    h.scope = 's2'; h.record('0:0', '', 'other');
    const alone = g.undo();
    const calls = [];
    g.onElsewhere = (scope, which) => { calls.push([scope, which]); return true; };
    const routed = g.undo();
    const kept = h.peekUndo().scope;
    h.clear(); h.recordBook({ add: 1 });
    const book = g.undo();
    return { alone, routed, calls, kept, book, left: h.canUndo(), a1: gridPage.cells.src(0, 0) };
  });
  assert.deepEqual(r, { alone: false, routed: true, calls: [['s2', 'undo']], kept: 's2', book: false, left: true, a1: '' });
});

test('an undo over a guarded cell puts nothing back and keeps the step', async () => {
  await mount({});
  const r = await run(() => {
    const g = gridPage.grid;
    g.writeMany([{ c: 1, r: 0, text: '1' }, { c: 1, r: 1, text: '2' }, { c: 1, r: 2, text: '3' }]);
    g.guard = (c, r) => (c === 1 && r === 1 ? 'The cell is locked' : null);
    const undone = g.undo();
    const pasted = g.pasteAt(SheetClipboard.fromText('x\ny\nz'), { c: 1, r: 0 });
    return { undone, pasted, cells: [0, 1, 2].map((r) => gridPage.cells.src(1, r)), steps: g.history.done.length, notes };
  });
  assert.deepEqual(r, { undone: false, pasted: false, cells: ['1', '2', '3'], steps: 1, notes: ['The cell is locked', 'The cell is locked'] });
});

test('writes past the sheet edge are left out with a note', async () => {
  await mount({});
  const r = await run(() => {
    const g = gridPage.grid;
    const ok = g.writeMany([{ c: 16383, r: 0, text: 'last' }, { c: 16384, r: 0, text: 'past' }]);
    return { ok, last: gridPage.cells.src(16383, 0), notes };
  });
  assert.equal(r.ok, true);
  assert.equal(r.last, 'last');
  assert.match(r.notes[0], /^1 cell lies past the edge of the sheet/);
});

test('copy from the grid lands in a plain page as a table; its table pastes back into the grid', async () => {
  await mount({ cells: [[0, 0, '1'], [1, 0, '=A1+1']] });
  const { page } = opened;
  await run(() => { const g = gridPage.grid; g.select(0, 0); g.extendTo(1, 0); g.host.focus(); });
  await page.keyboard.press('Control+C');
  const got = await run(async () => {
    const items = await navigator.clipboard.read();
    const html = await (await items[0].getType('text/html')).text();
    const text = await (await items[0].getType('text/plain')).text();
    // A plain page shows the table as data: parse it apart from the grid.
    const doc = new DOMParser().parseFromString(html, 'text/html');
    return { text, cells: Array.from(doc.querySelectorAll('td'), (td) => td.textContent) };
  });
  assert.equal(got.text, '1\t2');
  assert.deepEqual(got.cells, ['1', '2']);

  await run(() => { const g = gridPage.grid; g.select(2, 4); g.host.focus(); });
  await page.keyboard.press('Control+V');
  assert.deepEqual(await src([[2, 4], [3, 4]]), ['1', '=C5+1']);
  const sel = await run(() => [gridPage.grid.mark && [gridPage.grid.mark.c, gridPage.grid.mark.r], [gridPage.grid.sel.c, gridPage.grid.sel.r]]);
  assert.deepEqual(sel, [[2, 4], [3, 4]]);

  // Another program's table, with a header spanning two columns and a script
  // that must never run.
  await run(async () => {
    const html = '<meta charset="utf-8"><table><tr><th colspan="2">head</th></tr><tr><td>a</td><td>  b \n and  c </td></tr>' +
      '<tr><td><img src="x" onerror="window.ran=1">z</td><td colspan="99999">wide</td></tr></table>';
    await navigator.clipboard.write([new ClipboardItem({ 'text/html': new Blob([html], { type: 'text/html' }), 'text/plain': new Blob(['head'], { type: 'text/plain' }) })]);
    const g = gridPage.grid; g.select(0, 10); g.host.focus();
  });
  await page.keyboard.press('Control+V');
  const foreign = await run(() => ({
    rows: [10, 11, 12].map((r) => [0, 1].map((c) => gridPage.cells.src(c, r))),
    merges: gridPage.grid.merges, ran: !!window.ran, wide: SheetClipboard.fromHtml('<table><tr><td colspan="99999">w</td></tr></table>', (h) => new DOMParser().parseFromString(h, 'text/html')).rows[0].length,
  }));
  assert.deepEqual(foreign.rows, [['head', ''], ['a', 'b and c'], ['z', 'wide']]);
  assert.deepEqual(foreign.merges, [[0, 10, 1, 10], [1, 12, 1000, 12]]);
  assert.equal(foreign.ran, false);
  assert.equal(foreign.wide, 1000, 'a span is held to 1000');
  // The page's policy reports the handler attribute it blocked; nothing else.
  assert.deepEqual(opened.errors.filter((e) => !/inline event handler|script-src-attr/.test(e)), []);
});

test('a copy while another field has the focus is the browser\'s own', async () => {
  await mount({ cells: [[0, 0, 'cell']] });
  const r = await run(() => {
    const input = document.createElement('input');
    input.value = 'field';
    document.body.appendChild(input);
    input.focus();
    const dt = new DataTransfer();
    document.dispatchEvent(new ClipboardEvent('copy', { clipboardData: dt, cancelable: true, bubbles: true }));
    input.remove();
    return dt.getData('text/plain');
  });
  assert.equal(r, '');
});

test('cut empties the cells and their looks as one step', async () => {
  await mount({ cells: [[0, 0, 'x']], styles: [[0, 0, { b: true }], [1, 0, { i: true }]] });
  const r = await run(() => {
    const g = gridPage.grid;
    g.select(0, 0); g.extendTo(1, 0); g.host.focus();
    const dt = new DataTransfer();
    document.dispatchEvent(new ClipboardEvent('cut', { clipboardData: dt, cancelable: true, bubbles: true }));
    const after = [gridPage.cells.src(0, 0), gridPage.cells.style(0, 0), gridPage.cells.style(1, 0)];
    g.undo();
    return { after, back: [gridPage.cells.src(0, 0), gridPage.cells.style(0, 0), gridPage.cells.style(1, 0)], html: dt.getData('text/html').includes('styles') };
  });
  assert.deepEqual(r.after, ['', null, null]);
  assert.deepEqual(r.back, ['x', { b: true }, { i: true }]);
  assert.equal(r.html, true);
});
