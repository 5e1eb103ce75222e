'use strict';
// Round trip of one command through the real shell with a 1 KB, a 10 MB and a
// 200 MB JSON answer: page call to parsed answer, and how far the host's peak
// memory rose over the answer's size; sizes up to 50 MB are also sent whole
// through the message reply, the peer the pieces are measured against. Run by hand:
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/host/bridge.js [MB ...]
const path = require('node:path');
process.env.QIROSHEET_BIN = process.env.QIROSHEET_BIN ||
  path.join(__dirname, '..', '..', process.env.BUILD_DIR || 'build', 'qirosheet_bench');
const { start } = require('../../tests/e2e/harness.js');

const sizes = process.argv.slice(2).map(Number).filter((n) => n > 0).map((mb) => mb * 1e6);
if (!sizes.length) sizes.push(1e3, 10e6, 200e6);

(async () => {
  const app = await start({ timeoutMs: 120000 });
  try {
    for (const bytes of sizes) for (const whole of bytes <= 50e6 ? [false, true] : [false]) {
      await app.evalInPage('return SheetIO.invoke("bench_memory", {reset: true})');
      const before = await app.evalInPage('return SheetIO.invoke("bench_memory")');
      const runs = bytes < 1e6 ? 20 : 1;
      const r = await app.evalInPage(`
        const t0 = performance.now();
        let rows = 0;
        for (let i = 0; i < ${runs}; i++) rows = (await SheetIO.invoke('bench_answer', {bytes: ${bytes}, whole: ${whole}})).length;
        return {ms: (performance.now() - t0) / ${runs}, rows};`, [], 600000);
      const after = await app.evalInPage('return SheetIO.invoke("bench_memory")');
      const mb = bytes / 1e6;
      const rise = (after.peak_kb - before.rss_kb) * 1024 / 1e6;
      console.log(`answer ${mb} MB ${whole ? 'whole reply' : 'as sent  '}: ${r.ms.toFixed(1)} ms, ${(mb / (r.ms / 1000)).toFixed(1)} MB/s, ` +
        `${r.rows} rows, host peak +${rise.toFixed(1)} MB (${(rise / mb).toFixed(2)}x the answer)`);
    }
  } finally {
    await app.stop();
  }
})().catch((e) => { console.error(e); process.exit(1); });
