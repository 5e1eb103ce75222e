'use strict';
// The phone ribbon's redraw in Chromium at a phone's 390 x 844 with touch and
// the CPU slowed four times: the measure and redraw after a selection change
// with the sheet open (the slots, the bars and the sheet's commands mirrored
// and dimmed again), beside an empty animation-frame callback in the same run.
// Each callback is timed with the layout it leaves to do; the empty callback
// follows the same selection changes, so it pays for what the grid leaves.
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
      async function rounds(kind) {
        times = [];
        scripts = [];
        for (let i = 0; i < ROUNDS; i++) {
          // The grid draws its new selection in a frame of its own first.
          const c = 1 + (i % 7);
          g.select(c, 1);
          if (kind !== 'same' && i % 2) g.extendTo(c + 1, 3);
          await frame();
          // Alternately one cell and a range: the context changes each time.
          if (kind === 'empty') timing(() => window.requestAnimationFrame(() => {}));
          else timing(() => dispatchEvent(new Event('qiro-phone-selection')));
          await frame();
        }
        const got = times;
        times = null;
        return { median: median(got), p95: p95(got), script: median(scripts), n: got.length };
      }
      return (async () => ({
        empty: await rounds('empty'),
        same: await rounds('same'),
        context: await rounds('context'),
        cells: document.querySelectorAll('.phone-cell').length,
      }))();
    }, ROUNDS);
    const f = (x) => x.toFixed(3);
    console.log(`sheet open, ${figures.cells} commands shown, CPU slowed 4x, ${ROUNDS} rounds each`);
    console.log(`empty animation-frame callback: median ${f(figures.empty.median)} ms, p95 ${f(figures.empty.p95)} ms`);
    for (const [name, x] of [['redraw, same context:   ', figures.same], ['redraw, context changed:', figures.context]]) {
      console.log(`${name}        median ${f(x.median)} ms (script ${f(x.script)} ms), p95 ${f(x.p95)} ms (x${(x.median / figures.empty.median).toFixed(1)} the empty callback)`);
    }
    console.log(`goal under 2 ms a redraw: ${figures.context.median < 2 && figures.same.median < 2 ? 'met' : 'missed'}`);
  } finally {
    await opened.close();
  }
}

run().catch((e) => { console.error(e); process.exit(1); });
