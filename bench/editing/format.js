'use strict';
// Formatting over 250,000 cells (500 x 500 numbers, the most a plain
// selection formats at once) on the start page in Chromium, each through its
// Home-tab control, and its undo, each timed from the click to the next
// painted frame: bold, a fill colour, the percent format, "All borders",
// then bold on 500 whole columns and a fill on 500 whole rows (the
// whole-line looks). Beside them, in the same run, LibreOffice through
// python3-uno on the same numbers (format-libreoffice.py: the same property
// set on the same range, and the undo manager), and the store's own
// setStyle over the cells (no history, no grid), so each figure reads as a
// ratio.
//
//   node bench/editing/format.js            (about a minute)
//   SIDE=200 node bench/editing/format.js
//   PEER=0 node bench/editing/format.js     (without LibreOffice)
const { openPage } = require('../../tests/browser/harness.js');
const { runPeer, ms, ratio } = require('./peer.js');

const SIDE = Number(process.env.SIDE) || 500;
const STEPS = [
  ['bold', 'bold'],
  ['fill', 'fill colour'],
  ['percent', 'percent format'],
  ['borders', 'all borders'],
  ['colsBold', 'bold, ' + SIDE + ' whole columns'],
  ['rowsFill', 'fill, ' + SIDE + ' whole rows'],
];

async function page() {
  const opened = await openPage({ timeoutMs: 600000 });
  const { page } = opened;
  try {
    await page.waitForFunction(() => window.SHEET_APP && QiroSheet.app.grid);
    return await page.evaluate(async ([SIDE, STEPS]) => {
      const frame = () => new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
      const app = QiroSheet.app;
      const $ = (id) => document.getElementById(id);
      const out = { steps: {} };
      const timed = async (fn) => { const t = performance.now(); fn(); await frame(); return performance.now() - t; };
      const change = (id, value) => { const el = $(id); el.value = value; el.dispatchEvent(new Event('change')); };

      const store = app.sheet().cells;
      let t = performance.now();
      for (let r = 0; r < SIDE; r++) for (let c = 0; c < SIDE; c++) store.setStyle(c, r, { b: true });
      out.peer = performance.now() - t;
      for (let r = 0; r < SIDE; r++) for (let c = 0; c < SIDE; c++) store.setStyle(c, r, null);

      const n = SIDE * SIDE, cols = new Int32Array(n), rows = new Int32Array(n), texts = new Array(n);
      for (let r = 0, k = 0; r < SIDE; r++) for (let c = 0; c < SIDE; c++, k++) { cols[k] = c; rows[k] = r; texts[k] = String((r * SIDE + c) % 997 / 10); }
      app.grid.writeCells(cols, rows, texts, true);
      app.history.done.length = 0;
      app.mount();

      const block = () => { app.grid.select(SIDE - 1, SIDE - 1); app.grid.extendTo(0, 0); };
      const does = {
        bold: () => $('btn-bold').click(),
        fill: () => change('fill-colour', '#ffee88'),
        percent: () => $('btn-percent').click(),
        borders: () => $('btn-border-all').click(),
        colsBold: () => $('btn-bold').click(),
        rowsFill: () => change('fill-colour', '#88eeff'),
      };
      const picks = { colsBold: () => app.grid.selectWhole('col', 0, SIDE - 1), rowsFill: () => app.grid.selectWhole('row', 0, SIDE - 1) };
      for (const [name] of STEPS) {
        (picks[name] || block)();
        await frame();
        const ms = await timed(does[name]);
        const look = JSON.stringify(app.grid.look(SIDE - 1, SIDE - 1));
        const undo = await timed(() => app.undo());
        out.steps[name] = { ms, undo, look, back: JSON.stringify(app.grid.look(SIDE - 1, SIDE - 1)), text: app.grid.cells.src(SIDE - 1, SIDE - 1) };
      }
      return out;
    }, [SIDE, STEPS]);
  } finally {
    await opened.close();
  }
}

async function run() {
  const lo = runPeer('format-libreoffice.py', [SIDE], 1800000);
  const r = await page();
  console.log('cells                         ' + SIDE * SIDE);
  if (lo && lo.error) console.log('LibreOffice                   not measured: ' + lo.error);
  console.log('store setStyle, bold'.padEnd(30) + ms(r.peer) + '  (the store alone)');
  for (const [name, label] of STEPS) {
    const s = r.steps[name], p = lo && lo.steps ? lo.steps[name] : null;
    console.log(label.padEnd(30) + ms(s.ms) + ' vs ' + ms(p && p.ms) + ratio(s.ms, p && p.ms) + ', last cell ' + s.look);
    const kept = p && JSON.stringify(p.back) === JSON.stringify(p.look) ? ' (LibreOffice\'s undo left its look)' : '';
    console.log('  its undo'.padEnd(30) + ms(s.undo) + ' vs ' + ms(p && p.undo) + ratio(s.undo, p && p.undo) + ', last cell ' + s.back + kept);
  }
}

run().catch((e) => { console.error(e); process.exit(1); });
