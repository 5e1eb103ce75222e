'use strict';
// The Home tab's formatting on the start page in Chromium: each command one
// undo step, the edge cases of toggles, number formats, borders, merges and
// wrap, and what Undo puts back besides cells.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage } = require('./harness.js');

let opened;
test.before(async () => {
  opened = await openPage();
  await opened.page.waitForFunction(() => window.SHEET_APP && QiroSheet.app.grid);
});
test.after(async () => { if (opened) await opened.close(); });

// Runs fn in the page on a fresh blank sheet; fn gets the app and a few helpers.
function run(fn, arg) {
  return opened.page.evaluate(([body, a]) => {
    const app = QiroSheet.app;
    const $ = (id) => document.getElementById(id);
    while (app.history.canUndo()) app.history.undo();
    app.doc.book.sheets.slice(1).forEach((s) => app.doc.book.remove(s.id));
    const s = app.sheet();
    s.cells.clear && s.cells.clear();
    for (const e of s.cells.entries()) s.cells.set(e.c, e.r, '');
    for (const e of s.cells.styleEntries()) s.cells.setStyle(e.c, e.r, null);
    s.keep = { merges: [], page: null };
    app.history.done.length = 0; app.history.undone.length = 0;
    app.mount();
    const h = {
      $, note: () => $('s-note').textContent, steps: () => app.history.done.length,
      // The grid's active cell is the moving end of a selection: the first one named here.
      pick: (c0, r0, c1, r1) => { app.grid.select(c1, r1); app.grid.extendTo(c0, r0); },
    };
    // eslint-disable-next-line no-new-func
    return new Function('app', 'h', 'a', 'return (' + body + ')(app, h, a)')(app, h, a);
  }, [fn.toString(), arg]);
}

test('toggles follow the active cell, and a whole column takes the look', async () => {
  const got = await run((app, h) => {
    const g = app.grid;
    g.write(0, 0, '1'); g.write(0, 1, '2');
    h.pick(0, 0, 0, 0); h.$('btn-bold').click();
    h.pick(0, 0, 0, 1); h.$('btn-bold').click();
    const off = [g.cells.style(0, 0), g.cells.style(0, 1)];
    const pressed = h.$('btn-bold').getAttribute('aria-pressed');
    g.selectWhole('col', 2, 2); h.$('btn-italic').click();
    g.select(2, 5); g.write(2, 5, 'typed later');
    const later = g.look(2, 5);
    h.$('btn-clear-format').click();
    const plain = g.cells.style(2, 5);
    return { off, pressed, later, plain, steps: h.steps() };
  });
  assert.deepEqual(got.off, [null, null]);
  assert.equal(got.pressed, 'false');
  assert.deepEqual(got.later, { i: true });
  assert.deepEqual(got.plain, { pl: true });
});

test('number formats, decimals, fonts and sizes as patches', async () => {
  const got = await run((app, h) => {
    const g = app.grid;
    const look = () => g.cells.style(0, 0);
    const out = [];
    g.select(0, 0);
    h.$('btn-decimal-more').click(); out.push(look());
    h.$('btn-percent').click(); h.$('btn-decimal-less').click(); out.push(look());
    const nf = h.$('number-format');
    nf.value = 'accounting'; nf.dispatchEvent(new Event('change')); out.push(look());
    nf.value = 'text'; nf.dispatchEvent(new Event('change')); out.push(look());
    const size = h.$('font-size');
    size.value = '14'; size.dispatchEvent(new Event('change')); out.push(look().size);
    size.value = '11'; size.dispatchEvent(new Event('change')); out.push(look().size);
    const font = h.$('font-name');
    font.value = 'Georgia'; font.dispatchEvent(new Event('change')); out.push(look().font);
    font.value = ''; font.dispatchEvent(new Event('change')); out.push(look().font);
    // A font and a size the lists lack show as added options.
    g.cells.setStyle(1, 1, { font: 'Comic <b>Sans</b>', size: 13 });
    g.select(1, 1);
    out.push([font.value, size.value, font.options[font.options.length - 1].textContent]);
    return { out, steps: h.steps() };
  });
  assert.deepEqual(got.out, [
    { fmt: 'number', dp: 3 },
    { fmt: 'percent', dp: 0 },
    { fmt: 'accounting', cur: '$' },
    { nf: 'builtin:49' },
    14, undefined, 'Georgia', undefined,
    ['Comic <b>Sans</b>', '13', 'Comic <b>Sans</b>'],
  ]);
  assert.equal(got.steps, 9, 'each command one step');
});

test('borders draw the facing sides outside the range, in one step, and undo whole', async () => {
  const got = await run((app, h) => {
    const g = app.grid;
    h.pick(1, 1, 2, 2);
    h.$('btn-border-all').click();
    const all = { out: g.cells.style(0, 1), inside: g.cells.style(1, 1), steps: h.steps() };
    const w = h.$('border-colour'); w.value = '#c23049'; w.dispatchEvent(new Event('input'));
    h.$('btn-border-thick-outside').click();
    const thick = g.cells.style(2, 2).borders;
    h.$('btn-border-none').click();
    const none = [g.cells.style(0, 1), g.cells.style(1, 1)];
    app.undo(); app.undo();
    const back = g.cells.style(1, 1);
    h.$('btn-border-auto').click();
    return { all, thick, none, back, well: w.value };
  });
  assert.deepEqual(got.all.out, { borders: { r: 'thin' } });
  assert.deepEqual(got.all.inside, { borders: { t: 'thin', r: 'thin', b: 'thin', l: 'thin' } });
  assert.equal(got.all.steps, 1);
  assert.deepEqual(got.thick, { t: 'thin', r: 'thick:#c23049', b: 'thick:#c23049', l: 'thin' });
  assert.deepEqual(got.none, [null, null]);
  assert.deepEqual(got.back, got.all.inside);
  assert.equal(got.well, '#000000');
});

test('merges: the refusals, merge and unmerge, and one undo bringing values and the unmerged state back', async () => {
  const got = await run((app, h) => {
    const g = app.grid;
    const out = {};
    g.select(0, 0); h.$('btn-merge-cells').click(); out.one = h.note();
    h.pick(0, 0, 0, 3); h.$('btn-merge-across').click(); out.across = h.note();
    g.write(0, 0, 'keep'); g.write(1, 0, 'gone'); g.write(1, 1, '=1+1');
    h.pick(0, 0, 2, 1); h.$('btn-merge-centre').click();
    out.merged = [h.note(), g.merges, g.cells.src(1, 0), g.cells.style(0, 0), app.sheet().keep.merges];
    h.$('btn-merge-centre').click();
    out.again = [h.note(), g.merges.length];
    app.undo();
    out.undoUnmerge = g.merges;
    app.undo();
    out.undoMerge = [g.merges, g.cells.src(1, 0), g.cells.src(1, 1), g.cells.style(0, 0), app.sheet().keep.merges];
    h.pick(0, 0, 2, 1); h.$('btn-unmerge').click(); out.none = h.note();
    h.pick(0, 4, 2, 6); h.$('btn-merge-across').click(); out.rows = [h.note(), g.merges.length];
    return out;
  });
  assert.equal(got.one, 'select more than one cell to merge');
  assert.equal(got.across, 'select more than one column to merge across');
  assert.deepEqual(got.merged, ['merged 1 range; only the top left value of each is kept, and Undo brings the rest back',
    [[0, 0, 2, 1]], '', { align: 'center' }, [[0, 0, 2, 1]]]);
  assert.deepEqual(got.again, ['unmerged 1 range', 0]);
  assert.deepEqual(got.undoUnmerge, [[0, 0, 2, 1]]);
  assert.deepEqual(got.undoMerge, [[], 'gone', '=1+1', null, []]);
  assert.equal(got.none, 'there are no merged cells in the selection');
  assert.deepEqual(got.rows, ['merged 3 ranges', 3]);
});

test('wrap text grows rows, at most a thousand at once; too large a selection says so', async () => {
  const got = await run((app, h) => {
    const g = app.grid;
    const long = 'a long text that wraps over several lines in a narrow column';
    g.write(0, 0, long); g.write(0, 1500, long);
    const before = g.rowSizes.sizeOf(0);
    g.selectWhole('col', 0, 0);
    h.$('btn-wrap').click();
    const sizes = [g.rowSizes.sizeOf(0), g.rowSizes.sizeOf(1500)];
    const stored = !!app.sheet().layout;
    h.pick(0, 0, 600, 600);
    h.$('btn-italic').click();
    const big = [h.note(), g.cells.style(3, 3)];
    const fill = h.$('fill-colour');
    fill.value = '#112233'; fill.dispatchEvent(new Event('change'));
    return { before, sizes, stored, big, fill: h.note() };
  });
  assert.ok(got.sizes[0] > got.before, JSON.stringify(got));
  assert.equal(got.sizes[1], got.before, 'row 1501 lies past the first thousand');
  assert.ok(got.stored);
  assert.deepEqual(got.big, ['that selection is too large to format at once', null]);
  assert.equal(got.fill, 'that selection is too large to format at once');
});

test('Ctrl+B on the grid toggles bold; in the cell editor it does not', async () => {
  const { page } = opened;
  await run((app) => { app.grid.select(4, 4); app.grid.focusHost(); });
  await page.keyboard.press('Control+b');
  const on = await page.evaluate(() => QiroSheet.app.grid.cells.style(4, 4));
  await page.keyboard.press('Control+b');
  const off = await page.evaluate(() => QiroSheet.app.grid.cells.style(4, 4));
  await page.evaluate(() => QiroSheet.app.grid.beginEdit(4, 4));
  await page.keyboard.press('Control+b');
  const editing = await page.evaluate(() => [QiroSheet.app.grid.cells.style(4, 4), !!QiroSheet.app.grid.editing]);
  assert.deepEqual([on, off, editing], [{ b: true }, null, [null, true]]);
  assert.deepEqual(opened.errors, []);
});

test('the grid\'s menu commits an open edit first; a button paste the page may not read says to use the key', async () => {
  const { page } = opened;
  const at = await run((app) => {
    const g = app.grid;
    g.select(0, 0);
    g.beginEdit(0, 0, 'typed');
    const n = g.port.getBoundingClientRect();
    return { x: n.left + g.colSizes.start(2) + 20, y: n.top + g.rowSizes.start(3) + 10 };
  });
  await page.mouse.click(at.x, at.y, { button: 'right' });
  await page.waitForSelector('.context-menu');
  const committed = await page.evaluate(() => [QiroSheet.app.grid.cells.src(0, 0), !!QiroSheet.app.grid.editing]);
  await page.keyboard.press('Escape');
  assert.deepEqual(committed, ['typed', false]);
  const pasted = await run((app, h) => { h.$('btn-paste').click(); return h.note(); });
  assert.equal(pasted, 'paste with Ctrl+V: the clipboard is only readable from a keystroke');
  assert.deepEqual(opened.errors, []);
});

// Big selections share their cleaned looks and go into the history as one
// run of looks; the plain road cleans and records each cell's look on its
// own. Seeded random runs of formatting commands over a block with looks
// of its own and of whole rows and columns must leave the same looks and
// the same painted cells on both roads, after each command and through
// every Undo and Redo.
test('formatting a big selection leaves what the plain road leaves, through Undo and Redo', async () => {
  const play = (road, seed0) => run((app, h, [road, seed0]) => {
    let seed = seed0;
    const rnd = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return Math.floor(seed / 2147483648 * n); };
    const s = app.sheet();
    for (let j = 0; j < 60; j++) s.cells.setStyle(rnd(14), rnd(14), [{ b: true }, { fill: '#00ff00' }, { borders: { t: 'thin', l: 'dashed:#ff0000' } }, { fmt: 'percent' }][rnd(4)]);
    for (let j = 0; j < 30; j++) s.cells.set(rnd(14), rnd(14), String(rnd(100) / 4));
    s.keep.colStyles = [[3, 4, { i: true }]];
    s.keep.rowStyles = [[6, 6, { color: '#112233' }]];
    app.mount();
    const g = app.grid;
    g.looksRoad = road;
    const snap = () => ({
      looks: s.cells.styleEntries().map((e) => [e.c, e.r, JSON.stringify(e.style)]),
      shown: [...g.mounted.values()].filter((n) => n._c < 16 && n._r < 16).map((n) => [n._c, n._r, n._css || '', n.textContent]).sort((a, b) => a[1] - b[1] || a[0] - b[0]),
      steps: h.steps(),
    });
    const commands = [
      () => h.$('btn-bold').click(), () => h.$('btn-italic').click(), () => h.$('btn-clear-format').click(),
      () => { const f = h.$('fill-colour'); f.value = '#abcdef'; f.dispatchEvent(new Event('change')); },
      () => { const f = h.$('number-format'); f.value = 'currency'; f.dispatchEvent(new Event('change')); },
      () => h.$('btn-border-all').click(), () => h.$('btn-border-none').click(), () => h.$('btn-border-outside').click(),
      () => h.$('btn-align-center').click(), () => h.$('btn-decimal-more').click(),
    ];
    const out = [];
    for (let step = 0; step < 14; step++) {
      const c0 = rnd(4), r0 = rnd(4);
      h.pick(c0, r0, c0 + 7 + rnd(5), r0 + 7 + rnd(5));
      commands[rnd(commands.length)]();
      out.push(snap());
    }
    while (app.history.canUndo()) { app.undo(); out.push(snap()); }
    while (app.history.canRedo()) { app.redo(); out.push(snap()); }
    g.looksRoad = undefined;
    return out;
  }, [road, seed0]);
  for (const seed of [3, 8, 21]) {
    const plain = await play('plain', seed);
    const shared = await play(undefined, seed);
    assert.equal(shared.length, plain.length, 'seed ' + seed);
    plain.forEach((want, i) => assert.deepEqual(shared[i], want, 'seed ' + seed + ', state ' + i));
    assert.ok(plain.some((x) => x.looks.length > 100), 'seed ' + seed + ': big selections were formatted');
  }
});
