'use strict';
// build/qirooffice converting through the real build/qirosheet, and what it
// writes checked from outside: CSV beside LibreOffice's CSV of the same
// workbooks, PDF through qpdf, pdfinfo and pdftotext, the own format reopened
// in the program, and its Excel export loaded by openpyxl.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync, execFileSync } = require('node:child_process');
const { start, ROOT } = require('./harness.js');
const { until } = require('./page-wait.js');
const { compare, libreOfficeCsv } = require('./csv-compare.js');

const OFFICE = path.join(ROOT, 'build', 'qirooffice');
const CALC = path.join(ROOT, '..', 'shared', 'corpus', 'excel-calc');
const BOOKS = ['LOOKUP_AND_REFERENCE/XMATCH.xlsx', 'LOOKUP_AND_REFERENCE/TRANSPOSE.xlsx', 'LOOKUP_AND_REFERENCE/ROW_COLUM.xlsx']
  .map((b) => path.join(CALC, b));
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-office-runs-'));
test.after(() => {
  try { fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }); } catch (_) { /* a temporary folder */ }
});

// One run of the converter with a private state folder for the program.
function office(args, env = {}) {
  const home = path.join(dir, 'home');
  const r = spawnSync(OFFICE, ['convert', ...args], {
    env: { ...process.env, XDG_STATE_HOME: path.join(home, 'state'), XDG_CONFIG_HOME: path.join(home, 'config'),
      XDG_CACHE_HOME: path.join(home, 'cache'), ...env },
    timeout: 600000,
  });
  const out = String(r.stdout);
  return { status: r.status, stderr: String(r.stderr), lines: out.split('\n').filter(Boolean).map((l) => JSON.parse(l)) };
}

// Generous limits: on a loaded machine one PDF takes a minute.
const LIMIT = ['--timeout', '600'];

const byInput = (lines) => Object.fromEntries(lines.map((l) => [path.basename(l.in), l]));

function folderOf(name, files) {
  const d = path.join(dir, name);
  fs.mkdirSync(d, { recursive: true });
  for (const f of files) fs.copyFileSync(f, path.join(d, path.basename(f)));
  return d;
}

const python = (script, ...args) => JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, ...args]).toString());

test('a folder to CSV agrees with LibreOffice, and a damaged workbook is a failure', (t) => {
  const input = folderOf('in-csv', BOOKS);
  fs.writeFileSync(path.join(input, 'damaged.xlsx'), 'PK\u0003\u0004 not really a workbook');
  const out = path.join(dir, 'csv');
  // Without --jobs: as many workers as the machine fits.
  const r = office([...LIMIT, '--to', 'csv', '--out-dir', out, input]);
  assert.equal(r.status, 1, r.stderr);
  assert.equal(r.stderr, 'qirooffice: 3 converted, 1 failed, 0 skipped\n');
  const lines = byInput(r.lines);
  const damaged = lines['damaged.xlsx'];
  assert.deepEqual([damaged.status, damaged.code, damaged.outputs, fs.existsSync(path.join(out, 'damaged.csv'))],
    ['failed', 'unreadable', undefined, false]);
  assert.match(damaged.error, /^QiroSheet could not open /);

  const peer = path.join(dir, 'peer-csv');
  try {
    libreOfficeCsv(BOOKS, peer, path.join(dir, 'lo-profile'));
  } catch (_) { return t.skip('LibreOffice could not convert'); }
  for (const book of BOOKS) {
    const name = path.basename(book, '.xlsx') + '.csv';
    const line = lines[path.basename(book)];
    assert.deepEqual([line.status, line.outputs], ['ok', [path.join(out, name)]], JSON.stringify(line));
    const c = compare(fs.readFileSync(path.join(out, name), 'utf8'), fs.readFileSync(path.join(peer, name), 'utf8'));
    assert.ok(c.cells > 20, name);
    // Only what LibreOffice cannot calculate may differ.
    assert.deepEqual(c.differ.value, [], name);
    assert.deepEqual(c.differ.error, [], name);
  }
});

test('to CSV a number in General keeps 15 significant digits and a cell with a look is written as it shows', (t) => {
  // [what openpyxl writes in A(n), its number format, the field, as LibreOffice writes it too]
  const rows = [
    ['=5/3', 'General', '1.66666666666667'],
    ['=-2/3', 'General', '-0.666666666666667'],
    ['=2^70', 'General', '1.18059162071741E+21'],
    ['=1/7*1E-3', 'General', '0.000142857142857143'],
    [0.125, '0.00', '0.13'],
    [0.15, '0%', '15%'],
    [1234.5678, 'General', '1234.5678'],
  ];
  const input = path.join(dir, 'digits');
  fs.mkdirSync(input, { recursive: true });
  const book = path.join(input, 'digits.xlsx');
  execFileSync('/usr/bin/python3', ['-c', `
import json, sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
for i, (v, code, _) in enumerate(json.loads(sys.argv[2]), start=1):
    ws.cell(i, 1, v).number_format = code
wb.save(sys.argv[1])`, book, JSON.stringify(rows)]);
  const out = path.join(dir, 'digits-csv');
  const r = office([...LIMIT, '--to', 'csv', '--out-dir', out, book]);
  assert.equal(r.status, 0, r.stderr);
  const fields = fs.readFileSync(path.join(out, 'digits.csv'), 'utf8').split('\r\n').slice(0, rows.length);
  assert.deepEqual(fields, rows.map((x) => x[2]));
  const peer = path.join(dir, 'digits-peer');
  try {
    libreOfficeCsv([book], peer, path.join(dir, 'lo-profile'));
  } catch (_) { return t.skip('LibreOffice could not convert'); }
  // The same texts, but for the exponent's width (LibreOffice writes E+021): the same numbers.
  const theirs = fs.readFileSync(path.join(peer, 'digits.csv'), 'utf8').split(/\r?\n/).slice(0, rows.length);
  const alike = (x) => (/E/.test(x) ? Number(x) : x);
  assert.deepEqual(fields.map(alike), theirs.map(alike));
});

test('to PDF: each file passes qpdf, has the pages its line says and shows its first cells', (t) => {
  const books = BOOKS.slice(0, 2);
  const out = path.join(dir, 'pdf');
  // A temporary folder whose path is much longer than /tmp's, reachable by
  // the user the browser prints as from root; nothing is left in it.
  const tmp = path.join(dir, 'a-temporary-folder-of-a-longer-name');
  fs.mkdirSync(tmp);
  fs.chmodSync(dir, 0o755);
  fs.chmodSync(tmp, 0o1777);
  const r = office([...LIMIT, '--to', 'pdf', '--jobs', '2', '--out-dir', out, ...books], { TMPDIR: tmp });
  if (r.lines.some((l) => l.code === 'no-browser')) return t.skip('no Chromium-family browser');
  assert.equal(r.status, 0, r.stderr + JSON.stringify(r.lines));
  assert.equal(r.stderr, 'qirooffice: 2 converted, 0 failed, 0 skipped\n');
  assert.deepEqual(fs.readdirSync(tmp), []);
  const lines = byInput(r.lines);
  for (const book of books) {
    const pdf = path.join(out, path.basename(book, '.xlsx') + '.pdf');
    const line = lines[path.basename(book)];
    assert.equal(line.status, 'ok');
    execFileSync('qpdf', ['--check', pdf], { stdio: 'ignore' });
    const pages = Number(/^Pages:\s+(\d+)$/m.exec(execFileSync('pdfinfo', [pdf]).toString())[1]);
    assert.equal(pages, line.pages, pdf);
    const text = execFileSync('pdftotext', ['-f', '1', '-l', '1', pdf, '-']).toString().replace(/\s+/g, ' ');
    const first = python(`import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps([c.value for c in next(ws.iter_rows(max_row=1)) if isinstance(c.value, str) and not c.value.startswith('=')][:3]))`, book);
    assert.ok(first.length > 0, book);
    for (const cell of first) assert.ok(text.includes(cell.replace(/\s+/g, ' ')), cell + ' on the first page of ' + pdf);
  }
});

test('to the own format reopened in the program, and from it to Excel read by openpyxl', async (t) => {
  const table = path.join(dir, 'table.csv');
  fs.writeFileSync(table, 'name,amount\nalpha,12.5\nbeta,-3\n');
  const own = path.join(dir, 'own');
  const r = office([...LIMIT, '--to', 'wbkq', '--jobs', '2', '--out-dir', own, table, BOOKS[0]]);
  assert.equal(r.status, 0, r.stderr + JSON.stringify(r.lines));
  assert.deepEqual(r.lines.map((l) => l.status), ['ok', 'ok']);

  const excel = path.join(dir, 'excel');
  const x = office([...LIMIT, '--to', 'xlsx', '--out-dir', excel, own]);
  assert.equal(x.status, 0, x.stderr + JSON.stringify(x.lines));
  const cells = python(`import json, sys, openpyxl
out = {}
for f in sys.argv[1:]:
    ws = openpyxl.load_workbook(f).worksheets[0]
    out[f.rsplit('/', 1)[-1]] = [[c.value for c in row] for row in ws.iter_rows(max_row=3, max_col=2)]
print(json.dumps(out))`, path.join(excel, 'table.xlsx'), path.join(excel, 'XMATCH.xlsx'));
  assert.deepEqual(cells['table.xlsx'], [['name', 'amount'], ['alpha', 12.5], ['beta', -3]]);
  const original = python(`import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps([[c.value for c in row] for row in ws.iter_rows(max_row=3, max_col=2)]))`, BOOKS[0]);
  assert.deepEqual(cells['XMATCH.xlsx'], original);

  const app = await start({ document: path.join(own, 'table.wbkq') });
  t.after(() => app.stop());
  await until(app, 'return SHEET_APP.doc.path === arguments[0]', 30000, [path.join(own, 'table.wbkq')]);
  const got = await app.evalInPage('const s = SHEET_APP.doc.book.active().cells; return [[0,0],[1,1],[1,2]].map(([c, r]) => s.src(c, r))');
  assert.deepEqual(got, ['name', '12.5', '-3']);
});

test('a file past its time limit is stopped and reported as failed, with nothing written', () => {
  // Large enough that no start of the program converts it within the second:
  // a two-line table can now be written just before the stop.
  const table = path.join(dir, 'slow.csv');
  fs.writeFileSync(table, 'a,b,c,d,e\n' + '1,2.5,three,4,=A2+B2\n'.repeat(400000));
  const out = path.join(dir, 'slow.wbkq');
  // Nothing of the stopped run is left in the temporary folder.
  const tmp = path.join(dir, 'slow-tmp');
  fs.mkdirSync(tmp);
  const r = office(['--timeout', '0', table, out], { TMPDIR: tmp });
  assert.equal(r.status, 1, r.stderr);
  assert.equal(r.stderr, 'qirooffice: 0 converted, 1 failed, 0 skipped\n');
  assert.deepEqual([r.lines.length, r.lines[0].status, r.lines[0].code], [1, 'failed', 'timeout']);
  assert.equal(r.lines[0].error, 'qirosheet did not finish in 1 seconds and was stopped');
  assert.ok(r.lines[0].ms >= 1000);
  assert.equal(fs.existsSync(out), false);
  assert.deepEqual(fs.readdirSync(tmp), []);
});
