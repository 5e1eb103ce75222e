'use strict';
// One conversion of a small workbook, start to exit: the program run as the
// converter runs it, to CSV and to PDF, beside Gnumeric's ssconvert and
// LibreOffice's soffice --headless --convert-to of the same file in the same
// run (goal: faster than LibreOffice's single-file run). Each figure is the
// best of three runs; needs a display (xvfb-run -a node bench/convert-one/run.js).
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync, execFileSync } = require('node:child_process');

const ROOT = path.join(__dirname, '..', '..');
const PROGRAM = path.join(ROOT, 'build', 'qirosheet');
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bench-convert-one-'));
const input = path.join(dir, 'small.xlsx');
execFileSync('/usr/bin/python3', ['-c', `import openpyxl
wb = openpyxl.Workbook(); ws = wb.active
for r in range(1, 201): ws.append(['item %d' % r, r * 1.5, '=B%d*2' % r])
wb.save('${input}')`]);

function best(fn) {
  let min = Infinity;
  for (let i = 0; i < 3; i++) {
    const t0 = process.hrtime.bigint();
    const ok = fn(i);
    const s = Number(process.hrtime.bigint() - t0) / 1e9;
    if (ok) min = Math.min(min, s);
  }
  return min;
}

function ours(to) {
  return best((i) => {
    const out = path.join(dir, 'ours' + i + '.' + to);
    const job = path.join(dir, 'job.json');
    const result = path.join(dir, 'result.json');
    fs.writeFileSync(job, JSON.stringify({ version: 1, input, output: out, from: 'xlsx', to, overwrite: true, hidden_window: true }));
    const home = path.join(dir, 'home');
    const r = spawnSync(PROGRAM, ['--convert', job, '--result', result], {
      env: { ...process.env, XDG_STATE_HOME: path.join(home, 'state'), XDG_CONFIG_HOME: path.join(home, 'config'), XDG_CACHE_HOME: path.join(home, 'cache') },
      timeout: 120000,
    });
    return r.status === 0 && fs.existsSync(out);
  });
}

function soffice(to) {
  return best((i) => {
    const out = path.join(dir, 'lo' + i);
    const profile = 'file://' + path.join(dir, 'lo-profile');
    const r = spawnSync('soffice', ['-env:UserInstallation=' + profile, '--headless', '--convert-to', to, '--outdir', out, input], { timeout: 120000, stdio: 'ignore' });
    return r.status === 0;
  });
}

function ssconvert(to) {
  return best((i) => {
    const out = path.join(dir, 'gn' + i + '.' + to);
    const r = spawnSync('ssconvert', [input, out], { timeout: 120000, stdio: 'ignore' });
    return r.status === 0 && fs.existsSync(out);
  });
}

for (const to of ['csv', 'pdf']) {
  const q = ours(to), lo = soffice(to), gn = ssconvert(to);
  console.log(`to ${to}: QiroSheet ${q.toFixed(2)} s, LibreOffice ${lo.toFixed(2)} s, ssconvert ${gn.toFixed(2)} s; ` +
    `LibreOffice / QiroSheet ${(lo / q).toFixed(2)}x (goal above 1)`);
}
fs.rmSync(dir, { recursive: true, force: true });
