'use strict';
// Bold and "All borders" over 250,000 cells (500 x 500, the most a plain
// selection formats at once) on the start page in Chromium, each through its
// Home-tab button, and their undo: each timed from the click to the next
// painted frame. Beside them, in the same run, the store's own setStyle over
// the same cells (the peer: no history, no grid, no comparison), so each
// figure reads as a ratio.
//
//   node bench/editing/format.js            (about 30 s)
//   SIDE=200 node bench/editing/format.js
const { openPage } = require('../../tests/browser/harness.js');

const SIDE = Number(process.env.SIDE) || 500;

async function run() {
  const opened = await openPage({ timeoutMs: 600000 });
  const { page } = opened;
  try {
    await page.waitForFunction(() => window.SHEET_APP && QiroSheet.app.grid);
    const r = await page.evaluate(async (SIDE) => {
      const frame = () => new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
      const app = QiroSheet.app;
      const $ = (id) => document.getElementById(id);
      const out = {};
      const pick = () => { app.grid.select(SIDE - 1, SIDE - 1); app.grid.extendTo(0, 0); };
      const timed = async (fn) => { const t = performance.now(); fn(); await frame(); return performance.now() - t; };

      const store = app.sheet().cells;
      let t = performance.now();
      for (let r = 0; r < SIDE; r++) for (let c = 0; c < SIDE; c++) store.setStyle(c, r, { b: true });
      out.peer = performance.now() - t;
      for (let r = 0; r < SIDE; r++) for (let c = 0; c < SIDE; c++) store.setStyle(c, r, null);
      app.mount();

      pick();
      out.bold = await timed(() => $('btn-bold').click());
      out.boldCheck = JSON.stringify(app.grid.cells.style(SIDE - 1, SIDE - 1));
      out.boldUndo = await timed(() => app.undo());
      out.boldGone = app.grid.cells.style(SIDE - 1, SIDE - 1);

      pick();
      out.borders = await timed(() => $('btn-border-all').click());
      out.bordersCheck = JSON.stringify(app.grid.cells.style(SIDE - 1, SIDE - 1));
      out.bordersUndo = await timed(() => app.undo());
      out.bordersGone = app.grid.cells.style(SIDE - 1, SIDE - 1);
      return out;
    }, SIDE);
    const ms = (x) => x.toFixed(0) + ' ms';
    const of = (x) => '(' + (x / r.peer).toFixed(2) + 'x the store\'s setStyle)';
    console.log('cells                      ' + SIDE * SIDE);
    console.log('store setStyle, bold       ' + ms(r.peer) + '  (peer)');
    console.log('bold to painted grid       ' + ms(r.bold) + '  ' + of(r.bold) + ', last cell ' + r.boldCheck);
    console.log('its undo                   ' + ms(r.boldUndo) + '  ' + of(r.boldUndo) + ', last cell ' + JSON.stringify(r.boldGone));
    console.log('all borders to painted     ' + ms(r.borders) + '  ' + of(r.borders) + ', last cell ' + r.bordersCheck);
    console.log('its undo                   ' + ms(r.bordersUndo) + '  ' + of(r.bordersUndo) + ', last cell ' + JSON.stringify(r.bordersGone));
  } finally {
    await opened.close();
  }
}

run().catch((e) => { console.error(e); process.exit(1); });
