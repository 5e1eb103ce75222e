'use strict';
// Page load to interactive: from navigation start until the wiring module has
// bound every control and published SHEET_APP, in Debian's Chromium and, when
// it is built and a display is there, in the real program (a fresh program per
// run). Also the script bytes the page parsed. The median of the runs; Chromium
// reloads the page in one browser, from the browser tests' local server.
//   node bench/page/load.js [runs]
const path = require('node:path');
const fs = require('node:fs');

const RUNS = Number(process.argv[2]) || 7;
const ROOT = path.join(__dirname, '..', '..');

const MEASURE = `
  const nav = performance.getEntriesByType('navigation')[0];
  const ready = performance.getEntriesByName('qirosheet-ready')[0];
  const wiring = performance.getEntriesByName('qirosheet-wiring')[0];
  const scripts = performance.getEntriesByType('resource').filter((e) => e.initiatorType === 'script');
  return {
    ready: ready ? ready.startTime : null,
    wiring: ready && wiring ? ready.startTime - wiring.startTime : null,
    fetched: scripts.length ? Math.max(...scripts.map((e) => e.responseEnd)) : null,
    dom: nav ? nav.domContentLoadedEventEnd : null,
    load: nav ? nav.loadEventEnd : null,
  };`;

const median = (xs) => {
  const s = xs.filter((x) => x != null).sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};

// One browser; the first load is cold, the reloads after it warm.
async function chromium() {
  const { openPage } = require(path.join(ROOT, 'tests', 'browser', 'harness.js'));
  const runs = [];
  const { page, close, errors } = await openPage();
  try {
    for (let i = 0; i <= RUNS; i++) {
      if (i) await page.reload();
      await page.waitForFunction(() => !!window.SHEET_APP);
      runs.push(await page.evaluate(new Function(MEASURE)));
    }
    if (errors.length) console.error('page errors: ' + errors.join(' | '));
  } finally { await close(); }
  return runs.slice(1);
}

async function program() {
  const { start, PROGRAM } = require(path.join(ROOT, 'tests', 'e2e', 'harness.js'));
  if (!fs.existsSync(PROGRAM)) return { skipped: PROGRAM + ' is not built' };
  if (!process.env.DISPLAY && !process.env.WAYLAND_DISPLAY) return { skipped: 'no display (run under xvfb-run -a)' };
  const runs = [];
  for (let i = 0; i < RUNS; i++) {
    const app = await start();
    try {
      for (let t = 0; t < 100; t++) {
        if (await app.evalInPage('return !!window.SHEET_APP')) break;
        await new Promise((r) => setTimeout(r, 50));
      }
      runs.push(await app.evalInPage(MEASURE));
    } finally { await app.stop(); }
  }
  return runs;
}

// The scripts the start page loads, as files: what either web view parses.
function scriptBytes() {
  const src = path.join(ROOT, 'src');
  const html = fs.readFileSync(path.join(src, 'index.html'), 'utf8');
  const files = [...html.matchAll(/<script src="([^"]+)"/g)].map((m) => path.join(src, m[1]));
  return { files: files.length, bytes: files.reduce((n, f) => n + fs.statSync(f).size, 0) };
}

function report(where, runs) {
  if (!Array.isArray(runs)) { console.log(`${where}: skipped, ${runs.skipped}`); return; }
  const ready = runs.map((r) => r.ready).filter((x) => x != null);
  console.log(`${where} ready_ms ${median(ready).toFixed(1)} (min ${Math.min(...ready).toFixed(1)}, max ${Math.max(...ready).toFixed(1)}, ${ready.length} runs)`);
  console.log(`${where} wiring_ms ${median(runs.map((r) => r.wiring)).toFixed(1)} (the wiring module's own start-up)`);
  const fetched = median(runs.map((r) => r.fetched));
  // A web view that keeps no resource timings for its own scheme has no figure here.
  if (!Number.isNaN(fetched)) console.log(`${where} scripts_fetched_ms ${fetched.toFixed(1)} (the last script received)`);
  console.log(`${where} dom_content_loaded_ms ${median(runs.map((r) => r.dom)).toFixed(1)}`);
  console.log(`${where} load_ms ${median(runs.map((r) => r.load)).toFixed(1)}`);
}

(async () => {
  const scripts = scriptBytes();
  console.log(`script_files ${scripts.files}`);
  console.log(`script_bytes ${scripts.bytes}`);
  report('chromium', await chromium());
  report('program', await program().catch((e) => ({ skipped: e.message.split('\n')[0] })));
})().catch((e) => { console.error(e); process.exit(1); });
