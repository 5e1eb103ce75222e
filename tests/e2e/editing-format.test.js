'use strict';
// The Home tab's formatting in the real program, by real clicks and keys:
// Ctrl+B, a border preset, Merge & centre over filled cells with one Ctrl+Z
// bringing the values and the unmerged state back, Wrap text growing a row,
// and Currency. The formatted block is saved as a picture to look at.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { start } = require('./harness.js');
const { until, sleep, SHOTS } = require('./page-wait.js');
const { pointer, click, chord } = require('./clicks.js');

const cellAt = (c, r) => `const g = SHEET_APP.grid(), n = g.port.getBoundingClientRect();
  return { x: n.left + g.colSizes.start(${c}) + 20 - g.port.scrollLeft, y: n.top + g.rowSizes.start(${r}) + 10 - g.port.scrollTop };`;

test('Ctrl+B, borders, Merge & centre with its undo, Wrap text and Currency in the real program', async (t) => {
  const app = await start();
  t.after(() => app.stop());
  await until(app, 'return !!(window.SHEET_APP && SHEET_APP.grid())', 60000);
  await app.evalInPage(`const g = SHEET_APP.grid();
    [['Region', 'Sales', 'Costs'], ['North', '1200', '800'], ['South', '950.5', '610']]
      .forEach((row, r) => row.forEach((t, c) => g.write(c, r, t)));
    return 1`);

  // Ctrl+B on the header row, selected by a click and the keys.
  const a1 = await app.evalInPage(cellAt(0, 0));
  await pointer(app, a1.x, a1.y);
  await app.evalInPage('SHEET_APP.grid().extendTo(2, 0); return 1');
  await chord(app, 'b');
  assert.deepEqual(await until(app, 'const g = SHEET_APP.grid(); return g.cells.style(2, 0) && [g.cells.style(0, 0), g.cells.style(2, 0)]'),
    [{ b: true }, { b: true }]);
  assert.equal(await app.evalInPage('return document.getElementById("btn-bold").getAttribute("aria-pressed")'), 'true');

  // All borders on the block.
  await app.evalInPage('const g = SHEET_APP.grid(); g.select(2, 2); g.extendTo(0, 0); return 1');
  await click(app, 'btn-border-all');
  assert.deepEqual(await until(app, 'return SHEET_APP.grid().cells.style(1, 1)'), { borders: { t: 'thin', r: 'thin', b: 'thin', l: 'thin' } });

  // Currency on the numbers.
  await app.evalInPage('const g = SHEET_APP.grid(); g.select(2, 2); g.extendTo(1, 1); return 1');
  await click(app, 'btn-currency');
  const money = await until(app, 'const g = SHEET_APP.grid(); return g.cells.style(1, 2).fmt && [g.cells.style(1, 2).fmt, g.port.querySelector(\'[data-key="1:2"]\') ? 1 : 0]');
  assert.equal(money[0], 'currency');

  // Wrap text grows the row of a long text.
  await app.evalInPage(`const g = SHEET_APP.grid(); g.write(0, 4, 'A text long enough to wrap over three or four lines of its narrow column');
    g.select(0, 4); window.__h = g.rowSizes.sizeOf(4); return 1`);
  await click(app, 'btn-wrap');
  const grown = await until(app, 'const g = SHEET_APP.grid(); return g.rowSizes.sizeOf(4) > window.__h && [window.__h, g.rowSizes.sizeOf(4)]');
  assert.ok(grown[1] > grown[0]);

  await sleep(300);
  await app.screenshot(path.join(SHOTS, 'editing-format-block.png'));

  // Merge & centre over filled cells, then one Ctrl+Z.
  await app.evalInPage('const g = SHEET_APP.grid(); g.write(0, 7, "Top"); g.write(1, 7, "lost"); g.write(1, 8, "too"); g.select(1, 8); g.extendTo(0, 7); return 1');
  await click(app, 'btn-merge-centre');
  const merged = await until(app, 'const g = SHEET_APP.grid(); return g.merges.length && [g.merges, g.cells.src(1, 7), g.cells.style(0, 7), document.getElementById("s-note").textContent]');
  assert.deepEqual(merged, [[[0, 7, 1, 8]], '', { align: 'center' },
    'merged 1 range; only the top left value of each is kept, and Undo brings the rest back']);
  await sleep(200);
  await app.screenshot(path.join(SHOTS, 'editing-format-merged.png'));
  await chord(app, 'z');
  const back = await until(app, 'const g = SHEET_APP.grid(); return !g.merges.length && [g.cells.src(1, 7), g.cells.src(1, 8), g.cells.style(0, 7), SHEET_APP.doc.book.active().keep.merges]');
  assert.deepEqual(back, ['lost', 'too', null, []]);
});

test('bold and all borders on a block of 250,000 numbers, each taken back by one Ctrl+Z, in the real program', async (t) => {
  const app = await start();
  t.after(() => app.stop());
  await until(app, 'return !!(window.SHEET_APP && SHEET_APP.grid())', 60000);
  await app.evalInPage(`const g = SHEET_APP.grid(), n = 500 * 500;
    const cols = new Int32Array(n), rows = new Int32Array(n), texts = new Array(n);
    for (let r = 0, k = 0; r < 500; r++) for (let c = 0; c < 500; c++, k++) { cols[k] = c; rows[k] = r; texts[k] = String((r * 500 + c) % 997 / 10); }
    g.writeCells(cols, rows, texts, true);
    g.select(499, 499); g.extendTo(0, 0); return 1`);
  const look = (c, r) => `return JSON.stringify(SHEET_APP.grid().cells.style(${c}, ${r}))`;
  await click(app, 'btn-bold');
  await until(app, 'const s = SHEET_APP.grid().cells.style(499, 499); return !!(s && s.b)', 60000);
  await click(app, 'btn-border-all');
  await until(app, 'const s = SHEET_APP.grid().cells.style(499, 499); return !!(s && s.borders)', 60000);
  assert.deepEqual(JSON.parse(await app.evalInPage(look(0, 0))), { b: true, borders: { t: 'thin', r: 'thin', b: 'thin', l: 'thin' } });
  assert.deepEqual(JSON.parse(await app.evalInPage(look(0, 500))), { borders: { t: 'thin' } }, 'the cell below the block gets the facing side');
  // the painted cells of the block carry the look
  const painted = await until(app, `const els = [...SHEET_APP.grid().mounted.values()].filter((el) => !el.hidden && el._c < 500 && el._r < 500);
    return els.length > 20 && els.every((el) => +getComputedStyle(el).fontWeight >= 600 && getComputedStyle(el).borderBottomStyle !== 'none') &&
      els.map((el) => [el.textContent, String((el._r * 500 + el._c) % 997 / 10)])`);
  for (const [shown, want] of painted) assert.equal(shown, want);
  await sleep(300);
  await app.screenshot(path.join(SHOTS, 'editing-format-big-block.png'));
  await chord(app, 'z');
  await until(app, 'const s = SHEET_APP.grid().cells.style(499, 499); return !!(s && s.b && !s.borders)', 60000);
  assert.equal(await app.evalInPage(look(0, 500)), 'null');
  await chord(app, 'z');
  await until(app, 'return SHEET_APP.grid().cells.style(250, 250) === null && SHEET_APP.grid().cells.styledExtent().rows === 0', 60000);
  assert.equal(await app.evalInPage('return SHEET_APP.grid().cells.src(499, 499)'), String((499 * 500 + 499) % 997 / 10));
});
