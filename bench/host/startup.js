'use strict';
// Start-up of the real program under Xvfb: from asking the driver for a new
// session (which starts the program) to the page's first paint. Run by hand:
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/host/startup.js [runs]
const path = require('node:path');
process.env.QIROSHEET_BIN = process.env.QIROSHEET_BIN ||
  path.join(__dirname, '..', '..', process.env.BUILD_DIR || 'build', 'qirosheet');
const { start } = require('../../tests/e2e/harness.js');

const runs = Number(process.argv[2]) || 5;

(async () => {
  const figures = [];
  for (let i = 0; i < runs; i++) {
    const app = await start();
    try {
      const t = await app.evalInPage(`
        const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint') ||
          performance.getEntriesByType('paint')[0];
        const nav = performance.getEntriesByType('navigation')[0];
        return {origin: performance.timeOrigin, paint: paint ? paint.startTime : null,
          load: nav ? nav.loadEventEnd : null};`);
      const paintAt = t.origin + (t.paint !== null ? t.paint : t.load);
      figures.push({ start: paintAt - app.sessionStartedAt, page: t.paint !== null ? t.paint : t.load, kind: t.paint !== null ? 'first paint' : 'load end' });
    } finally {
      await app.stop();
    }
  }
  figures.sort((a, b) => a.start - b.start);
  for (const f of figures) console.log(`start to ${f.kind}: ${f.start.toFixed(0)} ms (navigation to ${f.kind}: ${f.page.toFixed(0)} ms)`);
  console.log(`median start to ${figures[0].kind}: ${figures[Math.floor(figures.length / 2)].start.toFixed(0)} ms over ${runs} runs`);
})().catch((e) => { console.error(e); process.exit(1); });
