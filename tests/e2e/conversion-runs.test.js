'use strict';
// Conversions in the real program, started as the converter starts it (the
// job and result files as its four arguments): each route's output, its
// result file, and the codes of refused and failed jobs.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync, execFileSync } = require('node:child_process');
const { start, PROGRAM, ROOT } = require('./harness.js');
const { until } = require('./page-wait.js');

const CALC = path.join(ROOT, '..', 'shared', 'corpus', 'excel-calc', 'MATH_AND_TRIGONOMETRY', 'ROUND.xlsx');
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-conversions-'));
// The web processes of a finished run may still be writing their caches for
// a moment: the folder goes with a few retries, and a leftover fails nothing.
test.after(() => {
  try { fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }); } catch (_) { /* a temporary folder */ }
});

function convert(name, job, env = {}) {
  const jobFile = path.join(dir, name + '.job.json');
  const result = path.join(dir, name + '.result.json');
  fs.writeFileSync(jobFile, JSON.stringify(Object.assign({ version: 1, overwrite: false, hidden_window: true }, job)));
  const home = path.join(dir, name + '-home');
  const r = spawnSync(PROGRAM, ['--convert', jobFile, '--result', result], {
    env: { ...process.env, XDG_STATE_HOME: path.join(home, 'state'), XDG_CONFIG_HOME: path.join(home, 'config'),
      XDG_CACHE_HOME: path.join(home, 'cache'), ...env },
    timeout: 150000,
  });
  const outcome = fs.existsSync(result) ? JSON.parse(fs.readFileSync(result, 'utf8')) : null;
  return { status: r.status, outcome, stderr: String(r.stderr) };
}

// A workbook written by openpyxl: sheets of rows, the rows numbered in
// `hidden` hidden on each.
function workbook(file, sheets, hidden = []) {
  const script = `import json, sys, openpyxl
wb = openpyxl.Workbook()
wb.remove(wb.active)
for name, rows in json.loads(sys.argv[2]):
    ws = wb.create_sheet(name)
    for row in rows: ws.append(row)
    for r in json.loads(sys.argv[3]): ws.row_dimensions[r].hidden = True
wb.save(sys.argv[1])`;
  execFileSync('/usr/bin/python3', ['-c', script, file, JSON.stringify(sheets), JSON.stringify(hidden)]);
  return file;
}

const rowsOf = (csv) => csv.replace(/\r?\n$/, '').split(/\r?\n/).map((l) => l.split(','));
const same = (a, b) => {
  const x = Number(a), y = Number(b);
  if (a !== '' && b !== '' && isFinite(x) && isFinite(y)) return Math.abs(x - y) <= 1e-9 * Math.max(1, Math.abs(y));
  return a === b;
};

test('an Excel workbook to CSV agrees with LibreOffice by value', (t) => {
  const out = path.join(dir, 'round.csv');
  const r = convert('round', { input: CALC, output: out, from: 'xlsx', to: 'csv' });
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual([r.outcome.ok, r.outcome.pages, r.outcome.outputs], [true, 1, [out]]);
  const peer = path.join(dir, 'peer');
  try {
    execFileSync('soffice', ['--headless', '--convert-to', 'csv', '--outdir', peer, CALC], { stdio: 'ignore', timeout: 120000 });
  } catch (_) { return t.skip('LibreOffice could not convert'); }
  const ours = rowsOf(fs.readFileSync(out, 'utf8'));
  const theirs = rowsOf(fs.readFileSync(path.join(peer, 'ROUND.csv'), 'utf8'));
  let cells = 0, differ = [];
  for (let r0 = 0; r0 < Math.max(ours.length, theirs.length); r0++) {
    const a = ours[r0] || [], b = theirs[r0] || [];
    for (let c = 0; c < Math.max(a.length, b.length); c++) {
      cells++;
      if (!same(a[c] || '', b[c] || '')) differ.push([r0 + 1, c + 1, a[c], b[c]]);
    }
  }
  assert.ok(cells > 100);
  // Both write what the cell shows: only numbers LibreOffice shows with
  // other decimals may differ, and then by their value alone.
  assert.ok(differ.length <= cells * 0.02, 'cells that differ: ' + JSON.stringify(differ.slice(0, 10)));
});

test('CSV to the own format, reopened in the program', async (t) => {
  const input = path.join(dir, 'table.csv');
  fs.writeFileSync(input, 'name,amount\nalpha,12.5\nbeta,-3\n');
  const out = path.join(dir, 'table.wbkq');
  const r = convert('table', { input, output: out, from: 'csv', to: 'wbkq' });
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual([r.outcome.ok, r.outcome.pages], [true, 1]);
  const app = await start({ document: out });
  t.after(() => app.stop());
  await until(app, 'return SHEET_APP.doc.path === arguments[0]', 30000, [out]);
  const got = await app.evalInPage('const s = SHEET_APP.doc.book.active().cells; return [[0,0],[1,1],[1,2]].map(([c, r]) => s.src(c, r))');
  assert.deepEqual(got, ['name', '12.5', '-3']);
});

test('to PDF with a pages option, and tables of a two-sheet workbook', (t) => {
  const rows = Array.from({ length: 200 }, (_, i) => ['line ' + (i + 1), i * 2]);
  const book = workbook(path.join(dir, 'two.xlsx'), [['First', rows], ['Q1 & Sales', [['q1 only', 7]]]]);
  const pdf = path.join(dir, 'two.pdf');
  const p = convert('pdf', { input: book, output: pdf, from: 'xlsx', to: 'pdf', options: { pages: '2-3' } });
  if (p.outcome && p.outcome.code === 'no-browser') return t.skip('no Chromium-family browser');
  assert.equal(p.status, 0, p.stderr + JSON.stringify(p.outcome));
  assert.equal(p.outcome.pages, 2);
  assert.match(execFileSync('pdfinfo', [pdf]).toString(), /^Pages:\s+2$/m);
  const text = execFileSync('pdftotext', [pdf, '-']).toString();
  assert.ok(text.includes('line 60') && !text.includes('line 1\n'), 'pages 2 and 3 only');

  const all = path.join(dir, 'tables.csv');
  const a = convert('all', { input: book, output: all, from: 'xlsx', to: 'csv', options: { sheet: 'all' } });
  assert.equal(a.status, 0, a.stderr);
  const files = [path.join(dir, 'tables-First.csv'), path.join(dir, 'tables-Q1 _ Sales.csv')];
  assert.deepEqual([a.outcome.pages, a.outcome.outputs], [2, files]);
  assert.equal(fs.readFileSync(files[1], 'utf8').trim(), 'q1 only,7');
  const second = path.join(dir, 'second.csv');
  const s = convert('second', { input: book, output: second, from: 'xlsx', to: 'csv', options: { sheet: '2' } });
  assert.equal(s.status, 0, s.stderr);
  assert.equal(fs.readFileSync(second, 'utf8').trim(), 'q1 only,7');
});

// A conversion lays out no grid, yet the sheet's hidden rows are left out of
// SUBTOTAL(109, ...) and AGGREGATE(9, 5, ...) as in the opened workbook (and
// Excel); SUBTOTAL(9, ...) counts them. The PDF leaves the row out too.
test('a conversion counts hidden rows as the opened workbook does', (t) => {
  const book = workbook(path.join(dir, 'hidden.xlsx'), [['Sheet', [
    [1, '=SUBTOTAL(109,A1:A5)'], [2, '=SUBTOTAL(9,A1:A5)'], [3, '=AGGREGATE(9,5,A1:A5)'], [4], [5]]]], [3]);
  const cases = [
    ['csv', (file) => rowsOf(fs.readFileSync(file, 'utf8')).map((row) => row.join(' ')), ['1 12', '2 15', '3 12', '4 ', '5 ']],
    ['pdf', (file) => execFileSync('pdftotext', ['-layout', file, '-']).toString().split('\n')
      .map((l) => l.trim().replace(/\s+/g, ' ')).filter(Boolean), ['1 12', '2 15', '4', '5']],
  ];
  for (const [to, read, expected] of cases) {
    const out = path.join(dir, 'hidden.' + to);
    const r = convert('hidden-' + to, { input: book, output: out, from: 'xlsx', to });
    if (r.outcome && r.outcome.code === 'no-browser') { t.diagnostic('no Chromium-family browser: ' + to + ' not run'); continue; }
    assert.equal(r.status, 0, r.stderr + JSON.stringify(r.outcome));
    assert.deepEqual(read(out), expected, to);
  }
});

// The web view's processes start with WebKit's libraries named first to the
// loader; whatever the conversion starts later, the PDF browser among them,
// gets the environment's own LD_PRELOAD, or none.
test('the PDF browser gets the environment\'s own LD_PRELOAD, not the web view\'s', (t) => {
  const browser = ['/usr/bin/chromium', '/usr/bin/google-chrome', '/usr/bin/microsoft-edge'].find((b) => fs.existsSync(b));
  if (!browser) return t.skip('no Chromium-family browser');
  // From root the browser runs as a user of its own: the wrapper and its
  // record lie where that user reaches them.
  const open = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-preload-'));
  fs.chmodSync(open, 0o777);
  t.after(() => fs.rmSync(open, { recursive: true, force: true }));
  const wrapper = path.join(open, 'browser.sh');
  const seen = path.join(open, 'seen');
  fs.writeFileSync(wrapper, `#!/bin/sh\nprintf '%s' "\${LD_PRELOAD-unset}" > ${seen}\nexec ${browser} "$@"\n`);
  fs.chmodSync(wrapper, 0o755);
  const book = workbook(path.join(dir, 'preload.xlsx'), [['Sheet1', [['a', 1]]]]);
  const libz = ['/lib/x86_64-linux-gnu/libz.so.1', '/usr/lib/libz.so.1'].find((f) => fs.existsSync(f));
  const cases = [[{}, 'unset'], ...(libz ? [[{ LD_PRELOAD: libz }, libz]] : [])];
  for (const [env, expected] of cases) {
    fs.rmSync(seen, { force: true });
    const out = path.join(dir, 'preload' + expected.length + '.pdf');
    const r = convert('preload' + expected.length, { input: book, output: out, from: 'xlsx', to: 'pdf' },
      { RIZEVADI_VURUZIV: wrapper, LD_PRELOAD: undefined, ...env });
    assert.equal(r.status, 0, r.stderr + JSON.stringify(r.outcome));
    assert.equal(fs.readFileSync(seen, 'utf8'), expected);
  }
});

test('failed and refused conversions carry their codes', () => {
  const broken = path.join(dir, 'broken.xlsx');
  fs.writeFileSync(broken, 'PK\u0003\u0004 not really a workbook');
  const u = convert('broken', { input: broken, output: path.join(dir, 'broken.csv'), from: 'xlsx', to: 'csv' });
  assert.equal(u.status, 1);
  assert.equal(u.outcome.code, 'unreadable');
  assert.match(u.outcome.error, /^QiroSheet could not open .*broken\.xlsx: /);

  // Refused at start, before any window: no display is needed.
  const none = { DISPLAY: '', WAYLAND_DISPLAY: '' };
  const cases = [
    [{ input: broken, output: path.join(dir, 'x.pdf'), from: 'docx', to: 'pdf' }, {}, 'job', 'QiroSheet does not convert docx to pdf'],
    [{ input: broken, output: path.join(dir, 'x.csv'), from: 'csv', to: 'csv' }, {}, 'job', 'QiroSheet does not convert csv to csv'],
    [{ input: broken, output: path.join(dir, 'x.pdf'), from: 'xlsx', to: 'pdf' }, { RIZEVADI_VURUZIV: path.join(dir, 'no-such-browser') }, 'no-browser', null],
    [{ input: broken, output: path.join(dir, 'x.wbkq'), from: 'xlsx', to: 'wbkq', version: 2 }, {}, 'job', 'the job is version 2; this app reads up to 1'],
  ];
  for (const [job, env, code, error] of cases) {
    const r = convert('refused-' + code, job, { ...none, ...env });
    assert.equal(r.status, 1, JSON.stringify(job) + r.stderr);
    assert.deepEqual([r.outcome.ok, r.outcome.code, r.outcome.outputs], [false, code, []]);
    if (error) assert.equal(r.outcome.error, error);
  }
});

test('eight hidden conversions at once share the state folder without tripping', async () => {
  const { spawn } = require('node:child_process');
  const home = path.join(dir, 'shared-home');
  const env = { ...process.env, XDG_STATE_HOME: path.join(home, 'state'), XDG_CONFIG_HOME: path.join(home, 'config'), XDG_CACHE_HOME: path.join(home, 'cache') };
  const runs = Array.from({ length: 8 }, (_, i) => {
    const input = path.join(dir, 'eight' + i + '.csv');
    fs.writeFileSync(input, 'sheet ' + i + ',' + i + '\n');
    const job = path.join(dir, 'eight' + i + '.job.json');
    const result = path.join(dir, 'eight' + i + '.result.json');
    fs.writeFileSync(job, JSON.stringify({ version: 1, input, output: path.join(dir, 'eight' + i + '.wbkq'), from: 'csv', to: 'wbkq', overwrite: true, hidden_window: true }));
    return new Promise((resolve) => {
      const p = spawn(PROGRAM, ['--convert', job, '--result', result], { env, stdio: 'ignore' });
      const timer = setTimeout(() => p.kill('SIGKILL'), 240000);
      p.on('exit', (status) => { clearTimeout(timer); resolve({ status, outcome: fs.existsSync(result) ? JSON.parse(fs.readFileSync(result, 'utf8')) : null }); });
    });
  });
  const done = await Promise.all(runs);
  assert.deepEqual(done.map((d) => [d.status, d.outcome && d.outcome.ok]), Array(8).fill([0, true]));
});
