'use strict';
// A folder of 20 workbooks to CSV and 10 to PDF: `qirooffice convert` with the
// machine's default number of workers, beside one `soffice --headless
// --convert-to` over the same files, in the same run. Prints both times and
// LibreOffice's share of ours (goal: CSV ratio at most 1.0, PDF at most 1.5),
// then checks every output against LibreOffice's: the numbers of each CSV, the
// page count of each PDF. Last, one conversion's start shared out by step.
//   xvfb-run -a node bench/converter/run.js [CORPUS_FOLDER]
// (QIROOFFICE_APP_DIR=FOLDER measures the qirosheet in FOLDER instead;
// QIROOFFICE_BEFORE_DIR=FOLDER measures the qirosheet there too, beside the
// same soffice runs and interleaved, for a before and after in one run)
// from the project root, after a build; default ../shared/corpus/excel-calc.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const ROOT = path.join(__dirname, '..', '..');
const QIROOFFICE = path.join(ROOT, 'build', 'qirooffice');
// The converter finds the program in QIROOFFICE_APP_DIR first: so do the starts below.
const APP_DIR = process.env.QIROOFFICE_APP_DIR || path.join(ROOT, 'build');
// The builds measured: this one, and the earlier one when asked for.
const builds = [{ name: 'qirooffice', dir: APP_DIR }];
if (process.env.QIROOFFICE_BEFORE_DIR) builds.push({ name: 'before', dir: process.env.QIROOFFICE_BEFORE_DIR });
const corpus = process.argv[2] || path.join(ROOT, '..', 'shared', 'corpus', 'excel-calc');

function workbooks(folder) {
  const found = [];
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.name.endsWith('.xlsx')) found.push(p);
    }
  };
  walk(folder);
  return found;
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bench-converter-'));
// From root the PDF stage's browser runs as a user of its own, who must reach
// the temporary folder below.
fs.chmodSync(dir, 0o755);
const home = path.join(dir, 'home');
// Our programs' own temporary folder, to see that nothing is left in it.
const tmp = path.join(dir, 'tmp');
fs.mkdirSync(tmp);
fs.chmodSync(tmp, 0o1777);
const env = {
  ...process.env, TMPDIR: tmp,
  XDG_STATE_HOME: path.join(home, 'state'), XDG_CONFIG_HOME: path.join(home, 'config'),
  XDG_CACHE_HOME: path.join(home, 'cache'),
};
const profile = '-env:UserInstallation=file://' + path.join(dir, 'lo-profile');

function timed(command, args, options = {}) {
  const t0 = process.hrtime.bigint();
  const r = spawnSync(command, args, { env, timeout: 600000, maxBuffer: 64 << 20, ...options });
  return { s: Number(process.hrtime.bigint() - t0) / 1e9, r };
}

// Numbered copies, so that two workbooks of one name stay two.
function folderOf(name, books) {
  const d = path.join(dir, name);
  fs.mkdirSync(d);
  books.forEach((b, i) => fs.copyFileSync(b, path.join(d, `${1000 + i}-${path.basename(b)}`)));
  return d;
}

function outputs(d, ext) {
  return fs.existsSync(d) ? fs.readdirSync(d).filter((n) => n.endsWith(ext)).sort() : [];
}

// Cells of a CSV as rows of fields (quotes as both programs write them).
function parseCsv(text) {
  const rows = [];
  let row = [], field = '', quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { field += '"'; i++; } else if (c === '"') quoted = false; else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') { row.push(field); field = ''; } else if (c === '\n' || c === '\r') {
      if (c === '\r' && text[i + 1] === '\n') i++;
      row.push(field); rows.push(row); row = []; field = '';
    } else field += c;
  }
  if (field !== '' || row.length) { row.push(field); rows.push(row); }
  return rows;
}

// A field as a number with the decimals it shows: grouping, currency and
// percent signs dropped, an ISO date as its day number, TRUE and FALSE as 1
// and 0 (LibreOffice writes the values, we write what a cell shows).
function numberOf(t) {
  if (t === undefined) return null;
  let s = t.trim();
  if (s === 'TRUE') return { v: 1, places: 0 };
  if (s === 'FALSE') return { v: 0, places: 0 };
  const iso = /^(\d{4})-(\d{2})-(\d{2})(?: (\d{2}):(\d{2}):(\d{2}))?$/.exec(s);
  const us = /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(s);
  if (iso || us) {
    const [y, m, d] = iso ? [+iso[1], +iso[2], +iso[3]] : [+us[3], +us[1], +us[2]];
    const time = iso && iso[4] !== undefined ? (+iso[4] * 3600 + +iso[5] * 60 + +iso[6]) / 86400 : 0;
    const days = (Date.UTC(y, m - 1, d) - Date.UTC(1899, 11, 30)) / 86400000;
    return { v: (days < 61 ? days - 1 : days) + time, places: time ? 5 : 0, date: true };
  }
  const percent = s.endsWith('%');
  s = s.replace(/[\s\u00a0€$£%]/g, '').replace(/,(?=\d{3}(\D|$))/g, '');
  if (s === '' || !/^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(s)) return null;
  const exp = /[eE]/.test(s);
  const places = exp ? null : (s.split('.')[1] || '').length + (percent ? 2 : 0);
  return { v: Number(s) / (percent ? 100 : 1), places };
}

// Places where one file holds a number and the other another number or none;
// a number of ours agrees when LibreOffice's rounds to it.
function numberDifferences(ours, theirs) {
  const a = parseCsv(ours), b = parseCsv(theirs);
  const diffs = [];
  for (let r = 0; r < Math.max(a.length, b.length); r++) {
    const ra = a[r] || [], rb = b[r] || [];
    for (let c = 0; c < Math.max(ra.length, rb.length); c++) {
      const x = numberOf(ra[c]), y = numberOf(rb[c]);
      if (x === null && y === null) continue;
      let same = x !== null && y !== null;
      if (same && x.date && y.date) same = Math.abs(x.v - y.v) < 1e-6;
      else if (same) {
        const tol = x.places === null ? 1e-9 * Math.max(1, Math.abs(y.v)) : 0.5 * 10 ** -x.places + 1e-12 * Math.abs(y.v);
        same = Math.abs(x.v - y.v) <= tol;
      }
      if (!same) diffs.push(`R${r + 1}C${c + 1} ${ra[c] ?? '(none)'} / ${rb[c] ?? '(none)'}`);
    }
  }
  return diffs;
}

function pageCount(file) {
  const r = spawnSync('pdfinfo', [file], { encoding: 'utf8' });
  const m = /Pages:\s+(\d+)/.exec(r.stdout || '');
  return m ? Number(m[1]) : null;
}

const books = workbooks(corpus);
if (books.length < 20) {
  console.error(`fewer than 20 workbooks in ${corpus}`);
  process.exit(1);
}
console.log(`machine: ${os.cpus().length} processors, load ${os.loadavg()[0].toFixed(1)}`);

// Both programs once before timing, so neither pays for making its profile.
const warm = folderOf('warm', books.slice(0, 1));
timed(QIROOFFICE, ['convert', '--to', 'csv', '--out-dir', path.join(dir, 'warm-qo'), warm]);
timed('soffice', [profile, '--headless', '--convert-to', 'csv', '--outdir', path.join(dir, 'warm-lo'),
  path.join(warm, fs.readdirSync(warm)[0])], { env: process.env });

const results = [];
for (const [to, count, goal] of [['csv', 20, 1.0], ['pdf', 10, 1.5]]) {
  const input = folderOf('in-' + to, books.slice(0, count));
  const files = fs.readdirSync(input).sort().map((n) => path.join(input, n));
  const loOut = path.join(dir, 'lo-' + to);
  const lo = timed('soffice', [profile, '--headless', '--convert-to', to, '--outdir', loOut, ...files], { env: process.env });
  // Each build right after the soffice run it is set beside.
  const runs = builds.map((b) => {
    const out = path.join(dir, `${b.name}-${to}`);
    const r = timed(QIROOFFICE, ['convert', '--to', to, '--out-dir', out, input],
      { encoding: 'utf8', env: { ...env, QIROOFFICE_APP_DIR: b.dir } });
    return { ...b, out, r };
  });
  console.log(`${to}: ${count} workbooks; soffice ${lo.s.toFixed(2)} s (${outputs(loOut, '.' + to).length} files)`);
  for (const run of runs) {
    const failed = (run.r.r.stdout || '').split('\n').filter((l) => l && !l.includes('"status":"ok"'));
    const ratio = run.r.s / lo.s;
    console.log(`  ${run.name} ${run.r.s.toFixed(2)} s (${outputs(run.out, '.' + to).length} files` +
      `${failed.length ? `, ${failed.length} not ok` : ''}); ${run.name}/soffice ${ratio.toFixed(2)} (goal at most ${goal})`);
    for (const f of failed) console.log('    not ok: ' + f.slice(0, 200));
    run.ratio = ratio;
  }
  const qoOut = runs[0].out;

  // Every output against LibreOffice's of the same file.
  let alike = 0;
  for (const name of outputs(loOut, '.' + to)) {
    const ourFile = path.join(qoOut, name);
    if (!fs.existsSync(ourFile)) { console.log(`  ${name}: no output of ours`); continue; }
    if (to === 'csv') {
      const d = numberDifferences(fs.readFileSync(ourFile, 'utf8'), fs.readFileSync(path.join(loOut, name), 'utf8'));
      if (d.length) console.log(`  ${name}: ${d.length} numbers differ: ${d.slice(0, 4).join('; ')}`);
      else alike++;
    } else {
      const a = pageCount(ourFile), b = pageCount(path.join(loOut, name));
      if (a !== b) console.log(`  ${name}: ${a} pages, LibreOffice ${b}`);
      else alike++;
    }
  }
  console.log(`  ${alike} of ${outputs(loOut, '.' + to).length} outputs agree with LibreOffice's ` +
    `(${to === 'csv' ? 'every number' : 'page count'})`);
  results.push(runs.map((r) => r.ratio));
}

// One conversion's start, step by step: the program prints its steps' wall
// clock when asked, measured from just before the spawn; "end" is the rest
// of the conversion, from the first import to the process's end.
const steps = ['main', 'toolkit', 'web-view', 'page-request', 'page-scripts', 'page-ready', 'import', 'end'];
const shares = builds.map(() => Object.fromEntries(steps.map((s) => [s, []])));
for (let i = 0; i < 5; i++) {
  builds.forEach((b, k) => {
    const job = path.join(dir, 'job.json');
    const output = path.join(dir, `start${i}.csv`);
    fs.writeFileSync(job, JSON.stringify({ version: 1, input: books[0], output, from: 'xlsx', to: 'csv', overwrite: true, hidden_window: true }));
    const t0 = Date.now() * 1000;
    const r = spawnSync(path.join(b.dir, 'qirosheet'), ['--convert', job, '--result', path.join(dir, 'result.json')],
      { env: { ...env, QIROSHEET_START_STEPS: '1' }, encoding: 'utf8', timeout: 120000 });
    const at = { end: Date.now() * 1000 };
    for (const m of (r.stderr || '').matchAll(/^start-step (\S+) (\d+)$/gm)) at[m[1]] ??= Number(m[2]);
    let last = t0;
    for (const s of steps) {
      if (at[s] === undefined) continue;
      shares[k][s].push((at[s] - last) / 1000);
      last = at[s];
    }
  });
}
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
builds.forEach((b, k) => {
  let total = 0;
  const line = steps.filter((s) => shares[k][s].length).map((s) => {
    const ms = median(shares[k][s]);
    if (s !== 'end') total += ms;
    return [s, ms];
  });
  console.log(`${b.name}: start to the first import, median of 5: ${total.toFixed(0)} ms (goal under 500 ms on a quiet machine)`);
  for (const [s, ms] of line) {
    const share = s === 'end' ? '(after the start)' : `${(100 * ms / total).toFixed(0)}%`;
    console.log(`  ${s.padEnd(13)} ${ms.toFixed(0).padStart(5)} ms  ${share}`);
  }
});

// One PDF conversion of this build, step by step: the start's steps as
// above, then opening and laying out to the browser's start, the browser,
// and the rest (page count, result, exit). The browser is the one the build
// would take, run through a wrapper that notes when it starts and ends.
const browserFound = ['chromium-headless-shell', 'chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable',
  'microsoft-edge'].flatMap((n) => (process.env.PATH || '').split(':').filter(Boolean).map((d) => path.join(d, n)))
  .find((p) => { try { fs.accessSync(p, fs.constants.X_OK); return fs.statSync(p).isFile(); } catch { return false; } });
if (browserFound && !process.env.RIZEVADI_VURUZIV) {
  // Written by the printing user too, when run from root.
  const marks = path.join(dir, 'browser-marks');
  fs.mkdirSync(marks);
  fs.chmodSync(marks, 0o1777);
  const wrapper = path.join(dir, 'browser-wrapper');
  fs.writeFileSync(wrapper, `#!/bin/sh\nt0=$(date +%s%N)\n"${browserFound}" "$@"\nrc=$?\n` +
    `echo "$t0 $(date +%s%N)" > "${marks}/$$"\nexit $rc\n`);
  fs.chmodSync(wrapper, 0o755);
  const pdfSteps = ['main', 'toolkit', 'web-view', 'page-request', 'page-scripts', 'page-ready', 'import',
    'open+layout', 'browser', 'finish'];
  const got = Object.fromEntries(pdfSteps.map((s) => [s, []]));
  for (let i = 0; i < 5; i++) {
    for (const f of fs.readdirSync(marks)) fs.rmSync(path.join(marks, f));
    const job = path.join(dir, 'job.json');
    const output = path.join(dir, `road${i}.pdf`);
    fs.writeFileSync(job, JSON.stringify({ version: 1, input: books[0], output, from: 'xlsx', to: 'pdf', overwrite: true, hidden_window: true }));
    const t0 = Date.now() * 1000;
    const r = spawnSync(path.join(APP_DIR, 'qirosheet'), ['--convert', job, '--result', path.join(dir, 'result.json')],
      { env: { ...env, QIROSHEET_START_STEPS: '1', RIZEVADI_VURUZIV: wrapper }, encoding: 'utf8', timeout: 120000 });
    const end = Date.now() * 1000;
    const runs = fs.readdirSync(marks).map((f) => fs.readFileSync(path.join(marks, f), 'utf8').trim().split(' ').map((v) => Number(v) / 1000));
    if (!runs.length) continue;
    const at = {};
    for (const m of (r.stderr || '').matchAll(/^start-step (\S+) (\d+)$/gm)) at[m[1]] ??= Number(m[2]);
    at['open+layout'] = Math.min(...runs.map((x) => x[0]));
    at.browser = Math.max(...runs.map((x) => x[1]));
    at.finish = end;
    let last = t0;
    for (const s of pdfSteps) {
      if (at[s] === undefined) continue;
      got[s].push((at[s] - last) / 1000);
      last = at[s];
    }
  }
  const line = pdfSteps.filter((s) => got[s].length).map((s) => [s, median(got[s])]);
  const total = line.reduce((t, [, ms]) => t + ms, 0);
  console.log(`${builds[0].name}: one PDF conversion, median of 5 per step: ${total.toFixed(0)} ms (browser ${path.basename(browserFound)})`);
  for (const [s, ms] of line) console.log(`  ${s.padEnd(13)} ${ms.toFixed(0).padStart(5)} ms  ${(100 * ms / total).toFixed(0)}%`);
}

const left = fs.readdirSync(tmp);
console.log(left.length ? `left in the temporary folder: ${left.join(', ')}` : 'nothing left in the temporary folder');
fs.rmSync(dir, { recursive: true, force: true });
builds.forEach((b, k) => console.log(`${b.name} ratios: csv ${results[0][k].toFixed(2)}, pdf ${results[1][k].toFixed(2)}`));
