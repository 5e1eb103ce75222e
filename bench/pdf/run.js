'use strict';
// Save as PDF speed. A 20-page and a 500-page workbook: our print runs made
// into a PDF by build/print_pdf (the export_pdf road: the installed browser,
// the join) beside LibreOffice headless converting the same workbook, saved
// as xlsx, to PDF, in the same run (goal: no slower). Then joining three
// printed runs of 300 pages (the 20 printed pages repeated) beside qpdf joining them (goal: within 1.5x).
// Prints one figure per line.
//
//   node bench/pdf/run.js   (needs build/print_pdf, chromium, soffice, qpdf, python3-openpyxl)
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const P = require('../../src/print/sheet-print.js');

const ROOT = path.join(__dirname, '..', '..');
const TOOL = path.join(ROOT, 'build', 'print_pdf');
const COLS = 6;
const ROWS_PER_PAGE = 48; // A4 at 20 px rows with the usual margins
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bench-pdf-'));
const text = (c, r) => (c === 0 ? 'item ' + (r + 1) : String((r + 1) * (c + 1) * 1.25));

function timed(fn) {
  const t0 = process.hrtime.bigint();
  fn();
  return Number(process.hrtime.bigint() - t0) / 1e9;
}
const pages = (file) => Number(/^Pages:\s+(\d+)/m.exec(execFileSync('pdfinfo', [file]).toString())[1]);

function runsFor(rows, paper) {
  const setup = P.setupOf({ paper_size: paper }, null);
  const sheet = {
    name: 'Bench', setup, region: P.regionOf(setup, COLS, rows), colPx: () => 100, rowPx: () => 20,
    cell: (c, r) => ({ text: text(c, r), kind: c ? 'num' : 'text', style: null }), merges: [], objects: [],
  };
  return P.layout([sheet], { title: 'Bench' }).runs;
}

function xlsxFor(rows, file) {
  const script = 'import sys\nfrom openpyxl import Workbook\nwb = Workbook(); ws = wb.active\n' +
    'for r in range(int(sys.argv[1])):\n' +
    '    ws.append(["item %d" % (r + 1)] + [(r + 1) * (c + 1) * 1.25 for c in range(1, ' + COLS + ')])\n' +
    'wb.save(sys.argv[2])\n';
  execFileSync('/usr/bin/python3', ['-c', script, String(rows), file]);
}

function compare(label, rows) {
  const runs = runsFor(rows, 9);
  const runsFile = path.join(dir, label + '.json');
  fs.writeFileSync(runsFile, JSON.stringify(runs));
  const ours = path.join(dir, label + '.pdf');
  let t;
  try {
    t = timed(() => execFileSync(TOOL, [runsFile, ours], { stdio: ['ignore', 'ignore', 'pipe'] }));
  } catch (e) {
    console.log(label + ': ours failed: ' + String(e.stderr || e.message).trim());
    return null;
  }
  const xlsx = path.join(dir, label + '.xlsx');
  xlsxFor(rows, xlsx);
  const out = path.join(dir, 'lo');
  const profile = 'file://' + path.join(dir, 'lo-profile');
  const lo = timed(() => execFileSync('soffice', ['-env:UserInstallation=' + profile, '--headless', '--convert-to', 'pdf', '--outdir', out, xlsx], { stdio: 'ignore' }));
  const loPages = pages(path.join(out, label + '.pdf'));
  console.log(label + ': ours ' + t.toFixed(2) + ' s (' + pages(ours) + ' pages, ' + (runs[0].length / 1e6).toFixed(1) +
    ' MB of markup), LibreOffice ' + lo.toFixed(2) + ' s (' + loPages + ' pages): ' + (t / lo).toFixed(2) + 'x');
  return ours;
}

try {
  // LibreOffice's first start makes its profile; not part of any figure.
  execFileSync('soffice', ['-env:UserInstallation=file://' + path.join(dir, 'lo-profile'), '--headless', '--terminate_after_init'], { stdio: 'ignore' });
  const run20 = compare('pages-20', 20 * ROWS_PER_PAGE);
  compare('pages-500', 500 * ROWS_PER_PAGE);
  if (!run20) throw new Error('no printed run to join');
  // A run of 300 printed pages: the 20 pages fifteen times over.
  const run300 = path.join(dir, 'run300.pdf');
  execFileSync('qpdf', ['--empty', '--pages', ...Array(15).fill(run20), '--', run300]);
  const parts = ['a', 'b', 'c'].map((n) => { const p = path.join(dir, n + '.pdf'); fs.copyFileSync(run300, p); return p; });
  const best = (fn) => Math.min(...[0, 1, 2].map(() => timed(fn)));
  const ours = best(() => execFileSync(TOOL, ['--join', path.join(dir, 'joined.pdf'), ...parts]));
  const qpdf = best(() => execFileSync('qpdf', ['--empty', '--pages', ...parts, '--', path.join(dir, 'qpdf.pdf')]));
  console.log('join of three 300-page runs: ours ' + ours.toFixed(2) + ' s (' + pages(path.join(dir, 'joined.pdf')) +
    ' pages), qpdf ' + qpdf.toFixed(2) + ' s: ' + (ours / qpdf).toFixed(2) + 'x');
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
