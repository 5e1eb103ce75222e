'use strict';
// The ribbon fitting while the window narrows from 1360 to 720 px in 8 px
// steps and widens back: per step the work done in animation frames (where
// the fitting runs) and the longest frame, beside the same sweep without the
// fitting (the floor: the panel only scrolls). In Chromium the floor page is
// served without shell/ribbon-fit.js; in the real program (under Xvfb,
// `--program`) the floor is the same page with no control marked to shed.
//   node bench/chrome/ribbon-fit.js
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/chrome/ribbon-fit.js --program
const path = require('node:path');

const WIDTHS = [];
for (let w = 1360; w >= 720; w -= 8) WIDTHS.push(w);
const SWEEP = WIDTHS.concat(WIDTHS.slice(1).reverse());

// In the page: the work done in animation-frame callbacks (where the
// fitting runs) is summed, and the longest gap between two frames is kept.
const WRAP = `
  if (!window.__rafWork) {
    window.__rafWork = 0;
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (cb) => raf((t) => {
      const t0 = performance.now();
      try { cb(t); } finally { window.__rafWork += performance.now() - t0; }
    });
  }
  return 1;`;
// After the size has changed: the next four frames.
const STEP = `
  const before = window.__rafWork;
  return new Promise((resolve) => {
    let last = performance.now();
    let longest = 0;
    let n = 0;
    const tick = (t) => {
      longest = Math.max(longest, t - last);
      last = t;
      if (++n < 4) requestAnimationFrame(tick); else resolve({ own: window.__rafWork - before, longest });
    };
    requestAnimationFrame(tick);
  });`;

function summary(label, steps) {
  const own = steps.map((s) => s.own).sort((a, b) => a - b);
  const frames = steps.map((s) => s.longest).sort((a, b) => a - b);
  const at = (xs, q) => xs[Math.min(xs.length - 1, Math.floor(q * xs.length))];
  return { label, ownMedian: at(own, 0.5), ownMax: own[own.length - 1], frameMedian: at(frames, 0.5), frameMax: frames[frames.length - 1], over16: frames.filter((f) => f > 16.7).length };
}

function print(fit, floor) {
  for (const s of [fit, floor]) {
    console.log(`${s.label}: work in frames median ${s.ownMedian.toFixed(2)} ms, max ${s.ownMax.toFixed(2)} ms; longest frame median ${s.frameMedian.toFixed(1)} ms, max ${s.frameMax.toFixed(1)} ms; frames over 16.7 ms: ${s.over16} of ${SWEEP.length}`);
  }
  console.log(`longest frame, fitting / floor: ${(fit.frameMax / floor.frameMax).toFixed(2)}x (median ${(fit.frameMedian / floor.frameMedian).toFixed(2)}x)`);
}

async function chromium() {
  const { openPage } = require('../../tests/browser/harness.js');
  const run = async (withFit) => {
    const opened = await openPage({ viewport: { width: 1360, height: 860 } });
    try {
      const { page, origin } = opened;
      if (!withFit) {
        await page.route(origin + '/shell/ribbon-fit.js', (route) => route.fulfill({ status: 200, contentType: 'text/javascript', body: '' }));
        await page.reload({ waitUntil: 'load' });
      }
      await page.waitForFunction(() => window.SHEET_APP);
      // eslint-disable-next-line no-new-func
      await page.evaluate((body) => new Function(body)(), WRAP);
      const steps = [];
      for (const w of SWEEP) {
        await page.setViewportSize({ width: w, height: 860 });
        // eslint-disable-next-line no-new-func
        steps.push(await page.evaluate((body) => new Function(body)(), STEP));
      }
      return summary(withFit ? 'Chromium, fitting' : 'Chromium, floor', steps);
    } finally {
      await opened.close();
    }
  };
  print(await run(true), await run(false));
}

async function program() {
  process.env.QIROSHEET_BIN = process.env.QIROSHEET_BIN || path.join(__dirname, '..', '..', process.env.BUILD_DIR || 'build', 'qirosheet');
  const { start } = require('../../tests/e2e/harness.js');
  const run = async (withFit) => {
    const app = await start();
    try {
      await app.evalInPage('return new Promise((r) => { const t = () => (window.SHEET_APP ? r(1) : setTimeout(t, 50)); t(); })');
      if (!withFit) {
        await app.evalInPage(`for (const el of document.querySelectorAll('[data-shed]')) el.removeAttribute('data-shed');
          window.RibbonFit.layout(); return 1;`);
      }
      await app.evalInPage(WRAP);
      const steps = [];
      for (const w of SWEEP) {
        await app.command('POST', '/window/rect', { width: w, height: 860 });
        steps.push(await app.evalInPage(STEP));
      }
      return summary(withFit ? 'program, fitting' : 'program, floor (nothing marked to shed)', steps);
    } finally {
      await app.stop();
    }
  };
  print(await run(true), await run(false));
}

(process.argv.includes('--program') ? program() : chromium()).catch((e) => { console.error(e); process.exit(1); });
