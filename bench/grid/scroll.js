'use strict';
// Grid speed in Chromium at 1280 x 800: scrolling a sheet of 1,000,000 filled
// rows beside the same scroll of an empty sheet of the same extent (the floor),
// the time from a loaded store to the first painted grid, and the heap with a
// 1,000,000-cell sheet loaded (a number in every row of A; the scroll then adds
// a text in every row of B), and the same scroll over 1,000,000 long
// decimals fitted to their cells beside the same decimals shown unfitted,
// and 1,000,000 labels too long for their column running over the empty
// cells beside them beside the same labels cut at their cell's edge.
// Prints one figure per line.
//
//   node bench/grid/scroll.js            (about 45 s)
//   FRAMES=1200 node bench/grid/scroll.js
const { openGridPage } = require('../../tests/browser/grid-page.js');

const ROWS = 1000000;
const FRAMES = Number(process.env.FRAMES) || 300;

async function run() {
  const opened = await openGridPage({ width: 1280, height: 800 });
  const { page } = opened;
  const cdp = await page.context().newCDPSession(page);
  const heap = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    const u = await cdp.send('Runtime.getHeapUsage');
    // JS objects, the page's own nodes and the typed arrays' backing stores.
    return u.usedSize + (u.embedderHeapUsedSize || 0) + (u.backingStorageSize || 0);
  };
  try {
    const out = [];
    for (const kind of ['empty', 'filled', 'decimals-unfitted', 'decimals', 'labels-cut', 'labels']) {
      const base = await page.evaluate(() => { gridPage.grid.destroy(); gridPage.grid = null; return true; }) && await heap();
      // A store with one value per row in A and B (or only the last row, for the floor).
      const load = await page.evaluate(({ kind, ROWS }) => {
        const cells = new SheetCells.Cells();
        const t0 = performance.now();
        if (kind === 'filled') {
          for (let r = 0; r < ROWS; r++) cells.set(0, r, String(r * 1.5));
        } else if (kind.startsWith('decimals')) {
          // Too long for the column: every painted cell is fitted, or, for
          // the peer, shown cut as it was before fitting.
          for (let r = 0; r < ROWS; r++) cells.set(0, r, (r / 7 + 1000).toFixed(12));
          const P = SheetGrid.Grid.prototype;
          if (!window.fitNumber) window.fitNumber = P.fitNumber;
          P.fitNumber = kind === 'decimals' ? window.fitNumber : (text) => text;
        } else if (kind.startsWith('labels')) {
          // Every label runs over two empty columns, or, for the peer, is cut.
          for (let r = 0; r < ROWS; r++) { cells.set(0, r, String(r)); cells.set(1, r, 'Label of row ' + r + ' that runs over the cells beside it'); }
          const P = SheetGrid.Grid.prototype;
          if (!window.spillOf) window.spillOf = P.spillOf;
          P.spillOf = kind === 'labels' ? window.spillOf : () => null;
        } else {
          cells.set(0, ROWS - 1, 'last');
        }
        window.benchCells = cells;
        return { ms: performance.now() - t0, n: cells.map.size };
      }, { kind, ROWS });
      // First paint: from the loaded store to a grid laid out and on screen.
      const first = await page.evaluate(() => new Promise((resolve) => {
        const host = document.getElementById('host');
        const t0 = performance.now();
        const g = new SheetGrid.Grid(host, window.benchCells, { sheetId: 's1' });
        gridPage.grid = g;
        void g.port.offsetHeight;
        const built = performance.now() - t0;
        requestAnimationFrame(() => { const framed = performance.now() - t0; resolve({ built, framed, mounted: g.mounted.size }); });
      }));
      const used = (await heap()) - base;
      if (kind === 'filled') {
        await page.evaluate((ROWS) => { for (let r = 0; r < ROWS; r++) window.benchCells.set(1, r, 'row ' + r); }, ROWS);
        await heap();
      }
      const scroll = async (mode) => page.evaluate(({ FRAMES, mode }) => new Promise((resolve) => {
        const g = gridPage.grid;
        const port = g.port;
        g.port.scrollTop = 0;
        const far = port.scrollHeight - port.clientHeight;
        const step = mode === 'sweep' ? far / FRAMES : 120;
        const work = [], frames = [];
        let i = 0, last = 0;
        const frame = (ts) => {
          if (last) frames.push(ts - last);
          last = ts;
          if (i++ >= FRAMES) {
            const sum = (a) => a.reduce((x, y) => x + y, 0);
            resolve({
              fps: 1000 / (sum(frames) / frames.length),
              longestFrame: Math.max(...frames),
              workMean: sum(work) / work.length,
              workMax: Math.max(...work),
              row: g.win.r1,
              paints: g.paints,
            });
            return;
          }
          const t0 = performance.now();
          port.scrollTop = Math.min(far, i * step);
          g.paint(); // what the scroll handler runs, timed here
          void port.offsetHeight; // and the layout it causes
          work.push(performance.now() - t0);
          requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      }), { FRAMES, mode });
      const wheel = await scroll('wheel');
      const sweep = await scroll('sweep');
      out.push([kind, load, first, used, wheel, sweep]);
    }
    const f = (x, d = 1) => x.toFixed(d);
    for (const [kind, load, first, used, wheel, sweep] of out) {
      console.log(`${kind}: cells ${load.n} (store filled in ${f(load.ms, 0)} ms)`);
      console.log(`${kind}: first paint ${f(first.built)} ms to a laid-out grid, ${f(first.framed)} ms to the next frame, ${first.mounted} cells mounted`);
      console.log(`${kind}: heap with the sheet and its grid ${f(used / 1e6)} MB`);
      console.log(`${kind}: wheel scroll 120 px/frame x ${FRAMES}: ${f(wheel.fps)} fps, longest frame ${f(wheel.longestFrame)} ms, paint+layout mean ${f(wheel.workMean, 2)} ms max ${f(wheel.workMax, 2)} ms`);
      console.log(`${kind}: sweep over ${ROWS} rows in ${FRAMES} frames (row ${sweep.row} reached): ${f(sweep.fps)} fps, longest frame ${f(sweep.longestFrame)} ms, paint+layout mean ${f(sweep.workMean, 2)} ms max ${f(sweep.workMax, 2)} ms`);
    }
  } finally {
    await opened.close();
  }
}

run().catch((e) => { console.error(e); process.exit(1); });
