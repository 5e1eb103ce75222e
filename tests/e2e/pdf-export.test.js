'use strict';
// Save as PDF's host half in the real program: the page's print runs go to
// the host, which refuses a path no dialog gave and otherwise prints them
// with the installed browser into one PDF, the window painting meanwhile.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { start } = require('./harness.js');
const { answerInvoked } = require('./page-wait.js');

test('the page prints its runs to a chosen PDF, and nowhere else', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qirosheet-pdf-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const app = await start();
  t.after(() => app.stop());
  if (!await app.evalInPage('return SheetIO.invoke("pdf_available")')) return t.skip('no Chromium-family browser');

  // Two sheets on A4 and one on Letter between: three runs, in page order.
  const makeRuns = `
    const P = SheetPrint;
    const sheet = (name, paper, rows) => {
      const setup = P.setupOf({ paper_size: paper }, null);
      return { name, setup, region: P.regionOf(setup, 1, rows), colPx: () => 120, rowPx: () => 20,
        cell: (c, r) => ({ text: name + ' row ' + (r + 1), kind: 'text', style: null }), merges: [], objects: [] };
    };
    return P.layout([sheet('First', 9, 60), sheet('Second', 1, 60), sheet('Third', 9, 5)], { title: 'Quarterly' }).runs;`;
  const runs = await app.evalInPage(makeRuns);
  assert.equal(runs.length, 3);

  const unchosen = path.join(dir, 'unchosen.pdf');
  const refused = await app.evalInPage('return SheetIO.invoke("export_pdf", {runs: arguments[0], path: arguments[1]}).then(() => "answered", e => String(e))', [runs, unchosen]);
  assert.equal(refused, unchosen + ' was not chosen in a file dialog, so it cannot be read or written');
  assert.equal(fs.existsSync(unchosen), false);

  const picked = await answerInvoked(app, 'pick_save', { extensions: ['pdf'], suggested: 'Quarterly.pdf', label: 'PDF' },
    'Save As', 'ctrl+a', path.join(dir, 'Quarterly'));
  const target = path.join(dir, 'Quarterly.pdf');
  assert.deepEqual(picked, { v: target });
  // The page keeps running while the browser prints: a timer ticks meanwhile.
  const seen = await app.evalInPage(`
    let ticks = 0;
    const timer = setInterval(() => { ticks++; }, 50);
    return SheetIO.invoke("export_pdf", {runs: arguments[0], path: arguments[1]})
      .then(v => ({ v, ticks }), e => ({ e: String(e), ticks }))
      .finally(() => clearInterval(timer));`, [runs, target]);
  assert.equal(seen.e, undefined);
  assert.equal(seen.v, null);
  assert.ok(seen.ticks > 5, 'the page ran while the PDF was made (' + seen.ticks + ' ticks)');

  execFileSync('qpdf', ['--check', target]);
  const info = execFileSync('pdfinfo', ['-f', '1', '-l', '999', target]).toString();
  assert.match(info, /^Title:\s+Quarterly$/m);
  const sizes = [...info.matchAll(/^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+)/mg)].map((m) => Math.round(m[1]) + 'x' + Math.round(m[2]));
  const a4 = '595x842', letter = '612x792';
  assert.equal(sizes[0], a4);
  assert.ok(sizes.includes(letter));
  assert.equal(sizes[sizes.length - 1], a4);
  assert.deepEqual([...new Set(sizes)].length, 2);
  const text = execFileSync('pdftotext', [target, '-']).toString();
  const order = ['First row 1', 'Second row 1', 'Third row 1'].map((s) => text.indexOf(s));
  assert.ok(order.every((i) => i >= 0) && order[0] < order[1] && order[1] < order[2], 'sheets in order');
  assert.equal(fs.readdirSync(dir).sort().join(','), 'Quarterly.pdf');
});
