'use strict';
// The grid's side of filling in Chromium: which way a drag of the handle
// fills, what it writes and selects, and Fill Down and Right. The series
// rules are their own module's; here a stand-in repeats the source, so what
// is checked is where cells land, how formulas move and which looks follow.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openGridPage } = require('./grid-page.js');

let opened;
test.before(async () => { opened = await openGridPage({ width: 1280, height: 800 }); });
test.after(async () => { if (opened) await opened.close(); });

const run = (fn, arg) => opened.page.evaluate(fn, arg);

async function mount(sheet, withFill) {
  await run(({ sheet, withFill }) => {
    if (withFill) {
      window.SheetFill = { series: (source, count) => Array.from({ length: count }, (_, i) => ({ copy: i % source.length, from: i % source.length })) };
    } else delete window.SheetFill;
    gridPage.mountGrid(sheet);
  }, { sheet: sheet || {}, withFill: withFill !== false });
}

test('the plan of a drag: one axis, a tie goes vertical, back into the source empties', async () => {
  await mount({});
  const plans = await run(() => {
    const g = gridPage.grid;
    const a1a4 = { c0: 0, r0: 0, c1: 0, r1: 3 };
    const b2 = { c0: 1, r0: 1, c1: 1, r1: 1 };
    return [
      g.fillTarget(a1a4, { c: 0, r: 1 }), g.fillTarget(a1a4, { c: 0, r: 0 }), g.fillTarget(a1a4, { c: 0, r: 3 }),
      g.fillTarget(b2, { c: 4, r: 4 }), g.fillTarget(b2, { c: 1, r: 0 }), g.fillTarget(b2, { c: 5, r: 2 }),
      g.fillRect(b2, { mode: 'left', count: 1 }),
    ];
  });
  assert.deepEqual(plans, [
    { mode: 'clear', rc: { c0: 0, r0: 2, c1: 0, r1: 3 } },
    { mode: 'clear', rc: { c0: 0, r0: 1, c1: 0, r1: 3 } },
    null,
    { mode: 'down', count: 3 },
    { mode: 'up', count: 1 },
    { mode: 'right', count: 4 },
    { c0: 0, r0: 1, c1: 0, r1: 1 },
  ]);
});

test('a fill writes one step, moves formulas, takes the sources\' looks and selects', async () => {
  await mount({ cells: [[0, 0, '1'], [0, 1, '2'], [1, 0, '=A1']], styles: [[0, 0, { b: true }]] });
  const r = await run(() => {
    const g = gridPage.grid;
    g.applyFill({ c0: 0, r0: 0, c1: 0, r1: 1 }, { c: 0, r: 4 });
    const col = [2, 3, 4].map((r) => gridPage.cells.src(0, r));
    const looks = [2, 3].map((r) => gridPage.cells.style(0, r));
    const sel = [[g.mark.c, g.mark.r], [g.sel.c, g.sel.r]];
    g.undo();
    const undone = gridPage.cells.src(0, 4);
    g.applyFill({ c0: 1, r0: 0, c1: 1, r1: 0 }, { c: 1, r: 2 });
    const moved = [1, 2].map((r) => gridPage.cells.src(1, r));
    g.applyFill({ c0: 1, r0: 2, c1: 1, r1: 2 }, { c: 1, r: 1 });
    return { col, looks, sel, undone, moved, back: [[g.mark.c, g.mark.r], [g.sel.c, g.sel.r]] };
  });
  assert.deepEqual(r.col, ['1', '2', '1']);
  assert.deepEqual(r.looks, [{ b: true }, null]);
  assert.deepEqual(r.sel, [[0, 0], [0, 4]]);
  assert.equal(r.undone, '');
  assert.deepEqual(r.moved, ['=A2', '=A3']);
  assert.deepEqual(r.back, [[1, 2], [1, 1]], 'a backward fill ends on the far cell');
});

test('Fill Down copies the first row, or the row above a single row; row 1 has nothing above', async () => {
  await mount({ cells: [[0, 1, 'a'], [1, 1, 'b'], [0, 3, 'q']] });
  const r = await run(() => {
    const g = gridPage.grid;
    g.select(0, 1); g.extendTo(1, 4);
    const down = g.fillDirection('down');
    const block = [2, 3, 4].map((r) => gridPage.cells.src(1, r));
    g.select(0, 5); g.extendTo(1, 5);
    const single = g.fillDirection('down');
    const row6 = [gridPage.cells.src(0, 5), gridPage.cells.src(1, 5)];
    g.select(0, 0);
    const top = g.fillDirection('down');
    const sideways = g.fillDirection('diagonal');
    return { down, block, single, row6, top, sideways, sel: [g.sel.c, g.sel.r] };
  });
  assert.deepEqual(r, { down: true, block: ['b', 'b', 'b'], single: true, row6: ['a', 'b'], top: false, sideways: false, sel: [0, 0] });
});

test('without the fill module nothing fills', async () => {
  await mount({ cells: [[0, 0, '1']] }, false);
  const r = await run(() => {
    const g = gridPage.grid;
    return { drag: g.applyFill({ c0: 0, r0: 0, c1: 0, r1: 0 }, { c: 0, r: 3 }), down: g.fillDirection('down'), a2: gridPage.cells.src(0, 1) };
  });
  assert.deepEqual(r, { drag: false, down: false, a2: '' });
});

test('Series: its refusals, and the count it answers', async () => {
  await mount({ cells: [[0, 0, '5'], [2, 0, 'text']] });
  const r = await run(() => {
    const g = gridPage.grid;
    // A linear stand-in: steps from the first number up to the stop.
    SheetFill.seriesBy = (first, count, o) => {
      if (!first.value || first.value.type !== 'number') return [];
      const out = [];
      for (let v = first.value.n + o.step; out.length < count && (o.stop == null || v <= o.stop); v += o.step) out.push({ text: String(v) });
      return out;
    };
    g.select(0, 0);
    const lone = g.applySeries({ step: 2 });
    const done = g.applySeries({ step: 2, stop: 11 });
    const col = [1, 2, 3, 4].map((r) => gridPage.cells.src(0, r));
    const passes = g.applySeries({ step: 2, stop: 4 });
    g.select(2, 0); g.extendTo(2, 3);
    const text = g.applySeries({ step: 1 });
    g.selectWhole('col', 0, 0);
    const whole = g.applySeries({});
    delete window.SheetFill;
    g.select(0, 0);
    return { lone, done, col, passes, text, whole, none: g.applySeries({ stop: 3 }) };
  });
  assert.deepEqual(r, {
    lone: 'Select the cells to fill, or give a stop value', done: 3, col: ['7', '9', '11', ''],
    passes: 'Nothing to fill: the first step already passes the stop value, or the step does not move',
    text: 'The first cell has to be a number or a date', whole: 'Select the cells to fill, not whole rows or columns',
    none: 'Fill is not available',
  });
});
