'use strict';
// Start-up of the real program under Xvfb: from asking the driver for a new
// session (which starts the program) to the page's first paint. Run by hand:
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/host/startup.js [runs]
// With --titlebar the runs alternate between the integrated caption (the
// default) and the system caption (stored in the settings file), and the
// figure is their ratio.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
process.env.QIROSHEET_BIN = process.env.QIROSHEET_BIN ||
  path.join(__dirname, '..', '..', process.env.BUILD_DIR || 'build', 'qirosheet');
const { start } = require('../../tests/e2e/harness.js');

const args = process.argv.slice(2);
const titlebar = args.includes('--titlebar');
const runs = Number(args.find((a) => /^\d+$/.test(a))) || 5;

async function once(env, waitCaption) {
  const app = await start({ env });
  try {
    if (waitCaption) {
      // The caption is part of the start: wait until the page has settled its mode.
      for (let i = 0; i < 200; i++) {
        const done = await app.evalInPage(`const m = document.documentElement.getAttribute('data-titlebar');
          return m === 'system' || (m === 'integrated' && !!document.querySelector('.qo-caption-btn'));`);
        if (done) break;
        await new Promise((r) => setTimeout(r, 10));
      }
    }
    const t = await app.evalInPage(`
      const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint') ||
        performance.getEntriesByType('paint')[0];
      const nav = performance.getEntriesByType('navigation')[0];
      return {origin: performance.timeOrigin, paint: paint ? paint.startTime : null,
        load: nav ? nav.loadEventEnd : null};`);
    const paintAt = t.origin + (t.paint !== null ? t.paint : t.load);
    return { start: paintAt - app.sessionStartedAt, page: t.paint !== null ? t.paint : t.load, kind: t.paint !== null ? 'first paint' : 'load end' };
  } finally {
    await app.stop();
  }
}

const median = (list) => {
  const s = list.map((f) => f.start).sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};

(async () => {
  if (!titlebar) {
    const figures = [];
    for (let i = 0; i < runs; i++) figures.push(await once({}, false));
    figures.sort((a, b) => a.start - b.start);
    for (const f of figures) console.log(`start to ${f.kind}: ${f.start.toFixed(0)} ms (navigation to ${f.kind}: ${f.page.toFixed(0)} ms)`);
    console.log(`median start to ${figures[0].kind}: ${median(figures).toFixed(0)} ms over ${runs} runs`);
    return;
  }
  const config = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-bench-titlebar-'));
  fs.mkdirSync(path.join(config, 'org.qirooffice.sheet'));
  fs.writeFileSync(path.join(config, 'org.qirooffice.sheet', 'settings.json'), JSON.stringify({ titlebar: 'system' }));
  const integrated = [];
  const system = [];
  try {
    for (let i = 0; i < runs; i++) {
      // Alternating, so a change in the machine's load falls on both.
      integrated.push(await once({}, true));
      system.push(await once({ XDG_CONFIG_HOME: config }, true));
    }
  } finally {
    fs.rmSync(config, { recursive: true, force: true });
  }
  const a = median(integrated);
  const b = median(system);
  console.log(`integrated caption: median start to ${integrated[0].kind} ${a.toFixed(0)} ms over ${runs} runs`);
  console.log(`system caption:     median start to ${system[0].kind} ${b.toFixed(0)} ms over ${runs} runs`);
  console.log(`ratio integrated / system: ${(a / b).toFixed(3)}x`);
})().catch((e) => { console.error(e); process.exit(1); });
