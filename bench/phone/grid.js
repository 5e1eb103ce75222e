'use strict';
// The phone grid's touch steps in Chromium at a phone's 390 x 844 with the CPU
// slowed four times, on a sheet of 1,000,000 rows with some rows resized: one
// pinch step (the zoom and the relayout it makes) and one handle-drag step
// (select, extend, place), beside an empty touch-move handler in the same run.
// Zoom steps are applied once an animation frame; they are timed apart.
// Each step is timed from the event's capture on the window to its bubbling
// back there, with the layout it leaves. Goal: under 16 ms a step. Prints one
// figure per line.
//
//   node bench/phone/grid.js            (about 40 s)
//   STEPS=300 node bench/phone/grid.js
const { openPage } = require('../../tests/browser/harness.js');
const { phoneHost, PHONE, PHONE_VIEW } = require('../../tests/browser/phone-host.js');

const STEPS = Number(process.env.STEPS) || 120;

async function run() {
  const opened = await openPage({ viewport: PHONE_VIEW, context: PHONE, scripts: [phoneHost()] });
  const { page } = opened;
  try {
    await page.waitForFunction(() => !!window.SHEET_APP && document.body.classList.contains('is-ready')
      && window.SheetPhoneGrid && SheetPhoneGrid.grid() === SHEET_APP.grid());
    const rows = await page.evaluate(() => {
      const g = SHEET_APP.grid();
      g.select(0, 999999); g.beginEdit(0, 999999); g.editor.value = 'last'; g.commitEdit();
      for (let r = 3; r < 999999; r += 9973) g.setTrack(false, r, 40 + (r % 50));
      g.select(1, 1); g.extendTo(2, 2);
      // Each step's time: from the window's capture to the window's bubbling, with its layout.
      window.__steps = [];
      for (const type of ['touchmove', 'pointermove']) {
        window.addEventListener(type, (e) => { e.__t0 = performance.now(); }, { capture: true, passive: false });
        window.addEventListener(type, (e) => {
          if (e.__t0 == null) return;
          void document.body.offsetHeight;
          window.__steps.push({ type, ms: performance.now() - e.__t0 });
        }, { passive: false });
      }
      document.getElementById('formula').addEventListener('touchmove', () => {}, { passive: false });
      // Zoom steps are applied once a frame: each one is timed with its layout.
      const own = g.setZoom;
      g.setZoom = function (z) {
        const t0 = performance.now();
        own.call(this, z);
        void document.body.offsetHeight;
        window.__steps.push({ type: 'zoom', ms: performance.now() - t0 });
      };
      return g.geom ? g.geom.rows : null;
    });
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {
      type, touchPoints: points.map(([x, y], id) => ({ x, y, id })),
    });
    const take = async (type) => page.evaluate((type) => {
      const got = window.__steps.filter((s) => s.type === type).map((s) => s.ms).sort((a, b) => a - b);
      window.__steps = [];
      return { median: got[got.length >> 1], p95: got[Math.floor(got.length * 0.95)], n: got.length };
    }, type);

    // The peer: two fingers moving over the formula bar, whose touch-move handler is empty.
    const bar = await page.evaluate(() => { const b = document.getElementById('formula').getBoundingClientRect(); return { x: b.left + 40, y: b.top + b.height / 2 }; });
    await page.evaluate(() => { window.__steps = []; });
    await touch('touchStart', [[bar.x, bar.y], [bar.x + 100, bar.y]]);
    for (let i = 0; i < STEPS; i++) await touch('touchMove', [[bar.x, bar.y], [bar.x + 100 + (i % 40), bar.y]]);
    await touch('touchEnd', []);
    const empty = await take('touchmove');

    // Pinch steps over the cells, zooming between 1 and 2.
    const y = 500;
    await touch('touchStart', [[120, y], [220, y]]);
    for (let i = 0; i < STEPS; i++) { const d = 100 + (i % 50) * 2; await touch('touchMove', [[170 - d / 2, y], [170 + d / 2, y]]); }
    await touch('touchEnd', []);
    const moves = await take('touchmove');
    await page.evaluate(() => { window.__steps = []; });
    await touch('touchStart', [[120, y], [220, y]]);
    for (let i = 0; i < STEPS; i++) { const d = 100 + (i % 50) * 2; await touch('touchMove', [[170 - d / 2, y], [170 + d / 2, y]]); }
    await touch('touchEnd', []);
    const pinch = await take('zoom');
    await page.evaluate(() => SHEET_APP.grid().setZoom(1));

    // Handle-drag steps: the end handle of B2:C3 over the cells.
    const h = await page.evaluate(() => { SHEET_APP.grid().select(1, 1); SHEET_APP.grid().extendTo(2, 2); SheetPhoneGrid.place(); const b = document.querySelector('.phone-handle-end').getBoundingClientRect(); return { x: b.left + 13, y: b.top + 13 }; });
    await page.evaluate(() => { window.__steps = []; });
    await touch('touchStart', [[h.x, h.y]]);
    for (let i = 0; i < STEPS; i++) await touch('touchMove', [[h.x + (i % 3) * 60, h.y + 60 + (i % 20) * 24]]);
    await touch('touchEnd', []);
    const handle = await take('pointermove');

    const f = (x) => x.toFixed(2);
    const times = (x) => (empty.median > 0 ? ` (x${(x.median / empty.median).toFixed(1)})` : '');
    console.log(`sheet of ${rows} rows, some resized; CPU slowed 4x; ${STEPS} steps each`);
    console.log(`empty touch-move handler: median ${f(empty.median)} ms, p95 ${f(empty.p95)} ms`);
    console.log(`pinch touch move (zoom asked for the frame): median ${f(moves.median)} ms, p95 ${f(moves.p95)} ms${times(moves)}`);
    console.log(`pinch zoom step (setZoom, relayout; ${pinch.n} for ${STEPS} moves): median ${f(pinch.median)} ms, p95 ${f(pinch.p95)} ms${times(pinch)}`);
    console.log(`handle-drag step (select, extend, place): median ${f(handle.median)} ms, p95 ${f(handle.p95)} ms${times(handle)}`);
    console.log(`goal under 16 ms a step: ${pinch.median < 16 && handle.median < 16 ? 'met' : 'missed'}`);
  } finally {
    await opened.close();
  }
}

run().catch((e) => { console.error(e); process.exit(1); });
