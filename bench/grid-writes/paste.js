'use strict';
// Paste of a 100,000 x 10 block (every tenth column a formula reading its
// row) into the grid in Chromium, then its undo and redo: each timed from the
// call to the next painted frame. Beside them, in the same run, the block
// written straight into a store inside one engine batch, two ways: cell by
// cell through `set` (the peer: what every write cost before the bulk path)
// and in one `setCells` (the floor: no history, no grid), so each figure
// reads as a ratio.
//
//   node bench/grid-writes/paste.js          (about 20 s)
//   ROWS=20000 node bench/grid-writes/paste.js
const { openGridPage } = require('../../tests/browser/grid-page.js');

const ROWS = Number(process.env.ROWS) || 100000;

async function run() {
  const opened = await openGridPage({ width: 1280, height: 800 });
  const { page } = opened;
  try {
    const r = await page.evaluate(async (ROWS) => {
      const frame = () => new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
      const lines = [];
      for (let r = 0; r < ROWS; r++) {
        const row = [];
        for (let c = 0; c < 9; c++) row.push(String(r * 10 + c));
        row.push('=A' + (r + 1) + '+B' + (r + 1));
        lines.push(row);
      }
      const n = ROWS * 10;
      const cols = new Int32Array(n), rows = new Int32Array(n), texts = new Array(n);
      for (let r = 0, j = 0; r < ROWS; r++) for (let c = 0; c < 10; c++, j++) { cols[j] = c; rows[j] = r; texts[j] = lines[r][c]; }
      const paste = { rows: lines, origin: { c: 0, r: 0 }, from: 'model', merges: [], styles: null };
      const out = {};

      gridPage.mountGrid();
      let t = performance.now();
      let cells = gridPage.cells;
      cells.engine.batch(() => { for (let r = 0; r < ROWS; r++) for (let c = 0; c < 10; c++) cells.set(c, r, lines[r][c]); });
      out.peer = performance.now() - t;

      gridPage.mountGrid();
      t = performance.now();
      cells = gridPage.cells;
      cells.engine.batch(() => cells.setCells(cols, rows, texts));
      out.floor = performance.now() - t;

      gridPage.mountGrid();
      const g = gridPage.grid;
      t = performance.now();
      g.pasteAt(paste, { c: 0, r: 0 });
      await frame();
      out.paste = performance.now() - t;
      out.check = gridPage.cells.value(9, ROWS - 1).n;

      t = performance.now();
      g.undo();
      await frame();
      out.undo = performance.now() - t;
      out.empty = gridPage.cells.size();

      t = performance.now();
      g.redo();
      await frame();
      out.redo = performance.now() - t;
      out.again = gridPage.cells.value(9, ROWS - 1).n;
      return out;
    }, ROWS);
    const ms = (x) => x.toFixed(0) + ' ms';
    const of = (x) => '(' + (x / r.peer).toFixed(2) + 'x the per-cell store, ' + (x / r.floor).toFixed(2) + 'x the floor)';
    console.log('cells                      ' + ROWS * 10);
    console.log('store cell by cell, batch  ' + ms(r.peer) + '  (peer)');
    console.log('store setCells, batch      ' + ms(r.floor) + '  (floor)');
    console.log('paste to painted grid      ' + ms(r.paste) + '  ' + of(r.paste));
    console.log('undo to painted grid       ' + ms(r.undo) + '  ' + of(r.undo) + ', cells left: ' + r.empty);
    console.log('redo to painted grid       ' + ms(r.redo) + '  ' + of(r.redo));
    console.log('last formula reads         ' + r.check + ' after paste, ' + r.again + ' after redo');
  } finally {
    await opened.close();
  }
}

run().catch((e) => { console.error(e); process.exit(1); });
