'use strict';
// Print in the real program reaches GTK's print dialog, and printing to a
// file through it gives the pages of the first run, not the window. A page
// a driver controls never opens print dialogs, so the controls are measured
// in the driven program and then clicked in the program running alone.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, execFileSync } = require('node:child_process');
const { start, PROGRAM } = require('./harness.js');
const { until, sleep, xdo, SHOTS } = require('./page-wait.js');

const SIZE = ['1600', '1000'];

async function windowNamed(pattern, ms = 60000) {
  const deadline = Date.now() + ms;
  for (;;) {
    try { return xdo('search', '--onlyvisible', '--name', pattern).split('\n')[0]; } catch (_) { /* not yet */ }
    if (Date.now() > deadline) throw new Error('no window ' + pattern);
    await sleep(200);
  }
}

const centre = (app, selector) => app.evalInPage(`const r = document.querySelector(arguments[0]).getBoundingClientRect();
  return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]`, [selector]);

test('Print opens GTK\'s print dialog, which prints the first run to a file', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-print-dialog-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }));
  const csv = path.join(dir, 'rows.csv');
  fs.writeFileSync(csv, Array.from({ length: 100 }, (_, i) => 'row ' + (i + 1)).join('\n') + '\n');

  const driven = await start({ document: csv });
  let points;
  try {
    xdo('windowsize', '--sync', await windowNamed('^QiroSheet — rows'), ...SIZE);
    await sleep(500);
    const file = await centre(driven, '.ribbon-tab[data-tab="file"]');
    await driven.evalInPage('document.querySelector(".ribbon-tab[data-tab=\\"file\\"]").click(); return 1');
    const item = await centre(driven, '.backstage-item[data-page="print"]');
    await driven.evalInPage('document.querySelector(".backstage-item[data-page=\\"print\\"]").click(); return 1');
    await until(driven, 'return document.getElementById("print-count").textContent === "Page 1 of 3"');
    points = { file, item, print: await centre(driven, '#btn-print-now') };
  } finally {
    await driven.stop();
  }

  const home = path.join(dir, 'home');
  fs.mkdirSync(home);
  const env = { ...process.env, HOME: home, XDG_STATE_HOME: path.join(home, 'state'), XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_CACHE_HOME: path.join(home, 'cache') };
  const alone = spawn(PROGRAM, [csv], { cwd: dir, env, stdio: 'ignore', detached: true });
  t.after(() => { try { process.kill(-alone.pid, 'SIGKILL'); } catch (_) { /* gone */ } });
  const win = await windowNamed('^QiroSheet — rows');
  xdo('windowsize', '--sync', win, ...SIZE);
  await sleep(1000);
  const click = ([x, y]) => xdo('mousemove', '--sync', String(x), String(y), 'click', '1');
  click(points.file);
  await sleep(500);
  click(points.item);
  await sleep(2000);
  click(points.print);
  const dialog = await windowNamed('^Print$', 60000);
  await sleep(1000);
  fs.mkdirSync(SHOTS, { recursive: true });
  try { execFileSync('import', ['-window', 'root', path.join(SHOTS, 'print-dialog.png')]); } catch (_) { /* only for looking at */ }
  // GTK's dialog on this machine: "Print to File" is the first printer; its
  // file is output.pdf in the program's folder.
  const geo = Object.fromEntries(xdo('getwindowgeometry', '--shell', dialog).split('\n').map((l) => l.split('=')));
  const [x, y, w, h] = [geo.X, geo.Y, geo.WIDTH, geo.HEIGHT].map(Number);
  click([x + 83, y + 86]);
  await sleep(800);
  click([x + w - 55, y + h - 30]);
  const out = path.join(dir, 'output.pdf');
  for (let i = 0; i < 600 && !(fs.existsSync(out) && fs.statSync(out).size > 0); i++) await sleep(200);
  // The file grows while GTK writes it; it is whole once pdfinfo reads it.
  for (let i = 0; i < 300; i++) {
    try { execFileSync('pdfinfo', [out], { stdio: 'ignore' }); break; } catch (_) { await sleep(200); }
  }
  assert.ok(fs.existsSync(out), 'the print dialog wrote output.pdf');
  const info = execFileSync('pdfinfo', [out]).toString();
  assert.match(info, /^Pages:\s+3$/m, 'the three pages of the sheet');
  const first = execFileSync('pdftotext', ['-f', '1', '-l', '1', out, '-']).toString();
  assert.ok(first.includes('row 1') && first.includes('row 37') && !first.includes('row 50'), 'page 1 holds the first rows');
  assert.ok(!first.includes('Formulas') && !first.includes('Save as PDF'), 'the pages, not the window');
  const last = execFileSync('pdftotext', ['-f', '3', '-l', '3', out, '-']).toString();
  assert.ok(last.includes('row 100'));
});
