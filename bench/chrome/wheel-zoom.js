'use strict';
// Ctrl+wheel zoom on the start page in Chromium at 1360 x 860 over a sheet of
// 1,000,000 filled cells (100,000 rows of A to J): twenty zoom notches, in and
// out by turns, the longest frame after each, beside twenty plain wheel
// scrolls of the same travel (the floor) in the same run. Prints one figure
// per line and the ratio of the longest frames.
//
//   node bench/chrome/wheel-zoom.js        (about 30 s)
const { openPage } = require('../../tests/browser/harness.js');

const ROWS = 100000, COLS = 10, STEPS = 20, SETTLE = 6;

async function run() {
  const opened = await openPage({ viewport: { width: 1360, height: 860 }, timeoutMs: 120000 });
  const { page } = opened;
  try {
    await page.waitForFunction(() => window.SHEET_APP && QiroSheet.app.grid);
    const loaded = await page.evaluate(({ ROWS, COLS }) => {
      const t0 = performance.now();
      const items = [];
      for (let r = 0; r < ROWS; r++) for (let c = 0; c < COLS; c++) items.push({ c, r, text: String(r * COLS + c) });
      QiroSheet.app.grid.writeMany(items, true);
      const g = QiroSheet.app.grid;
      g.scrollToPx(0, 24 * 50000);
      return { ms: performance.now() - t0, used: g.cells.used() };
    }, { ROWS, COLS });
    const port = await page.evaluate(() => {
      const g = QiroSheet.app.grid;
      const r = g.screenRect(g.port);
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    await page.mouse.move(port.x, port.y);
    // Frame lengths from now on, read per step.
    await page.evaluate(() => {
      window.__frames = [];
      let last = 0;
      const tick = (ts) => { if (last) window.__frames.push(ts - last); last = ts; requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
    });
    const settle = () => page.evaluate((n) => new Promise((resolve) => {
      let k = 0;
      const f = () => (++k >= n ? resolve() : requestAnimationFrame(f));
      requestAnimationFrame(f);
    }), SETTLE);
    const steps = async (ctrl) => {
      const longest = [];
      if (ctrl) await page.keyboard.down('Control');
      for (let i = 0; i < STEPS; i++) {
        await settle();
        await page.evaluate(() => { window.__frames.length = 0; });
        await page.mouse.wheel(0, i % 2 ? 100 : -100);
        await settle();
        longest.push(await page.evaluate(() => Math.max(0, ...window.__frames)));
      }
      if (ctrl) await page.keyboard.up('Control');
      return longest;
    };
    const floor = await steps(false);
    const zoom = await steps(true);
    const zoomNow = await page.evaluate(() => QiroSheet.app.grid.zoom);
    const worst = (a) => Math.max(...a);
    const median = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];
    console.log(`cells loaded: ${loaded.used.cols * loaded.used.rows} in ${loaded.ms.toFixed(0)} ms`);
    console.log(`plain wheel scroll (floor): longest frame ${worst(floor).toFixed(1)} ms, median of the longest ${median(floor).toFixed(1)} ms`);
    console.log(`ctrl+wheel zoom:            longest frame ${worst(zoom).toFixed(1)} ms, median of the longest ${median(zoom).toFixed(1)} ms (zoom ends at ${zoomNow})`);
    console.log(`ratio of the longest frames, zoom / floor: ${(worst(zoom) / worst(floor)).toFixed(2)} (goal at most 1.5)`);
    console.log(`ratio of the medians, zoom / floor: ${(median(zoom) / median(floor)).toFixed(2)}`);
    if (opened.errors.length) console.log('page errors: ' + opened.errors.join('; '));
  } finally {
    await opened.close();
  }
}

run().catch((e) => { console.error(e); process.exit(1); });
