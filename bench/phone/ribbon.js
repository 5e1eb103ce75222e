'use strict';
// The phone ribbon's redraw in Chromium at a phone's 390 x 844 with touch and
// the CPU slowed four times: the measure and redraw after a selection change
// with the sheet open (the slots, the bars and the sheet's commands mirrored
// and dimmed again), beside an empty animation-frame callback in the same run
// after the same selection changes (the ribbon then not told of them). Each
// callback is timed with the layout it leaves to do, so the empty one pays for
// what the rest of the page leaves after a selection change.
// Goal: under 2 ms a redraw. Prints one figure per line.
//
//   node bench/phone/ribbon.js            (about 30 s)
//   ROUNDS=400 node bench/phone/ribbon.js
const { openPage } = require('../../tests/browser/harness.js');
const { phoneHost, PHONE, PHONE_VIEW } = require('../../tests/browser/phone-host.js');

const ROUNDS = Number(process.env.ROUNDS) || 200;

async function run() {
  const opened = await openPage({ viewport: PHONE_VIEW, context: PHONE, scripts: [phoneHost()] });
  const { page } = opened;
  try {
    await page.waitForFunction(() => !!window.SHEET_APP && document.body.classList.contains('is-ready') && !!QiroMobile.ribbon);
    await page.evaluate(() => QiroMobile.ribbon.openSheet());
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    const figures = await page.evaluate((ROUNDS) => {
      const raf = window.requestAnimationFrame.bind(window);
      let times = null;
      let scripts = [];
      // The callbacks asked for while `timing` are timed with the layout they leave.
      const timed = (cb) => raf((ts) => {
        const t0 = performance.now();
        cb(ts);
        const t1 = performance.now();
        void document.body.offsetHeight;
        if (times) { times.push(performance.now() - t0); scripts.push(t1 - t0); }
      });
      const timing = (f) => {
        window.requestAnimationFrame = timed;
        try { f(); } finally { window.requestAnimationFrame = raf; }
      };
      const frame = () => new Promise((r) => raf(() => raf(r)));
      const g = SHEET_APP.grid();
      const median = (a) => { const s = a.slice().sort((x, y) => x - y); return s[s.length >> 1]; };
      const p95 = (a) => { const s = a.slice().sort((x, y) => x - y); return s[Math.floor(s.length * 0.95)]; };
      // For the empty callback the ribbon does not hear of the selection.
      let deaf = false;
      window.addEventListener('qiro-phone-selection', (e) => { if (deaf) e.stopImmediatePropagation(); }, true);
      async function rounds(kind, ranges) {
        deaf = kind === 'empty';
        times = [];
        scripts = [];
        for (let i = 0; i < ROUNDS; i++) {
          // The selection changes as a tap makes it: the phone grid raises
          // the event on which the ribbon asks for its measure. The grid's own
          // drawing is laid out before the frame, so the measure pays only
          // for itself; the empty callback follows the same changes.
          const c = 1 + (i % 7);
          const change = () => {
            g.select(c, 1);
            if (ranges && i % 2) g.extendTo(c + 1, 3);
            void document.body.offsetHeight;
          };
          if (kind === 'empty') { change(); timing(() => window.requestAnimationFrame(() => {})); } else timing(change);
          await frame();
        }
        const got = times;
        times = null;
        deaf = false;
        return { median: median(got), p95: p95(got), script: median(scripts), n: got.length };
      }
      return (async () => ({
        emptySame: await rounds('empty', false),
        same: await rounds('ribbon', false),
        emptyContext: await rounds('empty', true),
        context: await rounds('ribbon', true),
        cells: document.querySelectorAll('.phone-cell').length,
      }))();
    }, ROUNDS);
    const f = (x) => x.toFixed(3);
    console.log(`sheet open, ${figures.cells} commands shown, CPU slowed 4x, ${ROUNDS} rounds each`);
    const rows = [
      ['one cell after another (same context)', figures.emptySame, figures.same],
      ['a cell, then a range (context changed)', figures.emptyContext, figures.context],
    ];
    let met = true;
    for (const [name, empty, x] of rows) {
      const own = x.median - empty.median;
      if (own >= 2) met = false;
      console.log(`${name}:`);
      console.log(`  empty animation-frame callback: median ${f(empty.median)} ms, p95 ${f(empty.p95)} ms`);
      console.log(`  measure and redraw:             median ${f(x.median)} ms (script ${f(x.script)} ms), p95 ${f(x.p95)} ms; ${f(own)} ms more than the empty callback`);
    }
    console.log(`goal under 2 ms a redraw beyond the empty callback: ${met ? 'met' : 'missed'}`);
  } finally {
    await opened.close();
  }
}

run().catch((e) => { console.error(e); process.exit(1); });
