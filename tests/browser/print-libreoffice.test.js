'use strict';
// The page setups of Excel files cut as LibreOffice cuts them: each case is
// written as xlsx by openpyxl, converted to PDF by LibreOffice headless and
// its page count and paper size compared with what the layout gives for the
// same sheet. Skipped where LibreOffice or openpyxl is missing. Where the two
// cut differently, the case and the reason are in
// tests/fixtures/print/differences.md.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');

const P = require('../../src/print/sheet-print.js');

const MAKER = path.join(__dirname, '..', 'fixtures', 'print', 'make_cases.py');
const haveOffice = fs.existsSync('/usr/bin/soffice');

// [name, cols, rows, page, compare]: compare "count" checks the pages and the
// paper, "paper" the paper alone (the cut depends on the peer's own sizes).
const CASES = [
  ['letter', 3, 5, { paper_size: 1 }, 'count'],
  ['a4-landscape', 3, 5, { paper_size: 9, landscape: true }, 'count'],
  ['legal', 3, 5, { paper_size: 5 }, 'count'],
  ['a3', 3, 5, { paper_size: 8 }, 'count'],
  ['fit-one-page', 30, 200, { fit_to_page: true, fit_width: 1, fit_height: 1 }, 'count'],
  ['fit-one-wide', 30, 60, { fit_to_page: true, fit_width: 1, fit_height: 0 }, 'count'],
  ['fit-one-wide-tall', 12, 400, { fit_to_page: true, fit_width: 1, fit_height: 0 }, 'paper'],
  ['print-area', 20, 300, { print_area: [0, 0, 2, 9] }, 'count'],
  ['breaks', 3, 30, { row_breaks: [10, 20] }, 'count'],
  ['wide', 14, 5, {}, 'count'],
  ['repeated-rows', 3, 100, { repeat_rows: [0, 0] }, 'paper'],
  ['footer', 3, 100, { footer: 'Page &P of &N' }, 'paper'],
];

function sheetOf(cols, rows, page) {
  const setup = P.setupOf(page, null);
  return { name: 'Sheet1', setup, region: P.regionOf(setup, cols, rows), colPx: () => 96, rowPx: () => 20,
    cell: (c, r) => ({ text: 'r' + (r + 1) + 'c' + (c + 1), kind: 'text', style: null }), merges: [], objects: [] };
}

test('LibreOffice cuts the fitting, break, area and paper cases into the same pages', { skip: !haveOffice && 'soffice is not installed' }, (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-print-lo-'));
  try {
    const list = path.join(dir, 'cases.json');
    fs.writeFileSync(list, JSON.stringify(CASES.map(([name, cols, rows, page]) => ({ name, cols, rows, page }))));
    const made = spawnSync('/usr/bin/python3', [MAKER, list, dir]);
    if (made.status === 77) { t.skip('openpyxl is not installed'); return; }
    assert.equal(made.status, 0, String(made.stderr));
    execFileSync('/usr/bin/soffice', ['-env:UserInstallation=file://' + path.join(dir, 'profile'), '--headless',
      '--convert-to', 'pdf', '--outdir', dir, ...CASES.map((c) => path.join(dir, c[0] + '.xlsx'))], { stdio: 'ignore', timeout: 180000 });
    const differ = [];
    for (const [name, cols, rows, page, compare] of CASES) {
      const info = execFileSync('pdfinfo', [path.join(dir, name + '.pdf')], { encoding: 'utf8' });
      const count = Number(/^Pages:\s+(\d+)/m.exec(info)[1]);
      const size = /^Page size:\s+([\d.]+) x ([\d.]+) pts/m.exec(info).slice(1).map((v) => Math.round(Number(v)));
      const out = P.layout([sheetOf(cols, rows, page)], {});
      const box = P.pageBox(P.setupOf(page, null));
      const ours = [Math.round(box.w * 0.75), Math.round(box.h * 0.75)];
      assert.deepEqual(size, ours, name + ' paper');
      if (compare === 'count') assert.equal(count, out.pages, name + ' pages');
      else if (count !== out.pages) differ.push(name + ': LibreOffice ' + count + ', QiroSheet ' + out.pages);
    }
    t.diagnostic('cut differently: ' + (differ.join('; ') || 'none'));
  } finally { fs.rmSync(dir, { recursive: true, force: true }); }
});
