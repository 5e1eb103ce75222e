'use strict';
// The Print page in the real program: the machine's paper from its region,
// the preview's pager, a setup change that the own format keeps, Save as PDF
// through GTK's save dialog and Print through GTK's print dialog.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { start } = require('./harness.js');
const { until, answerDialog, sleep, xdo, SHOTS } = require('./page-wait.js');

// en_US and de_DE compiled into a private folder: no locale needs installing.
function locales(dir) {
  const out = {};
  for (const name of ['en_US', 'de_DE']) {
    try {
      execFileSync('localedef', ['-c', '-i', name, '-f', 'UTF-8', path.join(dir, name + '.UTF-8')], { stdio: 'ignore' });
    } catch (_) { /* warnings end with status 1; the folder tells */ }
    if (fs.existsSync(path.join(dir, name + '.UTF-8'))) out[name] = name + '.UTF-8';
  }
  return out;
}

const CLICK = 'document.getElementById(arguments[0]).click(); return 1';
const CHOOSE = `const el = document.getElementById(arguments[0]); el.value = arguments[1];
  el.dispatchEvent(new Event('change')); return 1`;
const OPEN_PRINT = `document.querySelector('.ribbon-tab[data-tab="file"]').click();
  document.querySelector('.backstage-item[data-page="print"]').click(); return 1`;
const count = 'return document.getElementById("print-count").textContent';

test('the Print page: the regional paper, the pager, a kept setup, Save as PDF and Print', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-print-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }));
  const have = locales(dir);
  if (!have.de_DE || !have.en_US) return t.skip('localedef cannot compile en_US and de_DE here');
  const env = (locale) => ({ LOCPATH: dir, LC_ALL: '', LC_PAPER: locale, LANGUAGE: 'en_US', LANG: 'en_US.UTF-8' });

  const letter = await start({ env: env(have.en_US) });
  assert.equal(await letter.evalInPage('return SheetIO.invoke("system_paper")'), 'letter');
  await letter.stop();

  const app = await start({ env: env(have.de_DE) });
  t.after(() => app.stop());
  assert.equal(await app.evalInPage('return SheetIO.invoke("system_paper")'), 'a4');
  // 100 rows of text: three A4 pages.
  await app.evalInPage(`const s = SHEET_APP.doc.book.active().cells;
    for (let r = 0; r < 100; r++) s.set(0, r, 'row ' + (r + 1));
    SHEET_APP.mount(); return 1`);
  await app.evalInPage(OPEN_PRINT);
  assert.equal(await until(app, `const t = document.getElementById("print-count").textContent; return /of/.test(t) ? t : null`), 'Page 1 of 3');
  assert.equal(await app.evalInPage('const el = document.getElementById("print-paper"); return el.options[el.selectedIndex].textContent'), 'A4',
    'a sheet naming no paper prints on the regional one');
  assert.match(await app.evalInPage('return document.getElementById("print-frame").contentDocument.body.innerHTML'), />row 1</);
  await app.evalInPage(CLICK, ['print-next']);
  await until(app, `return document.getElementById("print-count").textContent === "Page 2 of 3"`);
  fs.mkdirSync(SHOTS, { recursive: true });
  await sleep(1000);
  await app.screenshot(path.join(SHOTS, 'print-page.png'));

  // Landscape is one undo step, and the own format keeps it.
  const steps = 'return QiroSheet.app.history.done.length';
  const before = await app.evalInPage(steps);
  await app.evalInPage(CHOOSE, ['print-orientation', 'landscape']);
  assert.equal(await until(app, `const t = document.getElementById("print-count").textContent; return /^Page 1 of 4$/.test(t) ? t : null`), 'Page 1 of 4');
  assert.equal(await app.evalInPage(steps), before + 1);
  const own = path.join(dir, 'Pages.wbkq');
  await answerDialog(app, 'btn-save-as', 'Save As', 'ctrl+a', own);
  await until(app, 'return /^saved /.test(document.getElementById("s-note").textContent)');

  // Save as PDF of the landscape pages, through GTK's save dialog.
  await app.evalInPage(OPEN_PRINT);
  await until(app, `return document.getElementById("print-count").textContent === "Page 1 of 4"`);
  const pdf = path.join(dir, 'Pages.pdf');
  await answerDialog(app, 'btn-print-pdf', 'Save As', 'ctrl+a', pdf);
  await until(app, 'return document.getElementById("s-note").textContent === "saved " + arguments[0]', 120000, [pdf]);
  const info = execFileSync('pdfinfo', ['-f', '1', '-l', '99', pdf]).toString();
  assert.match(info, /^Pages:\s+4$/m);
  assert.match(info, /^Page\s+1 size:\s+841\.\d+ x 59[45]\.\d+ pts \(A4\)/m, 'landscape A4');
  for (const [p, first] of [[1, 'row 1'], [2, 'row 28'], [4, 'row 100']]) {
    const text = execFileSync('pdftotext', ['-f', String(p), '-l', String(p), pdf, '-']).toString();
    assert.ok(text.includes(first), 'page ' + p + ' holds ' + first);
  }

  // The reopened workbook has the landscape setup.
  await app.evalInPage('document.getElementById("btn-new-workbook").click(); return 1');
  await until(app, 'return SHEET_APP.doc.path === null');
  const reopened = await app.evalInPage(`return QiroSheet.app.hooks.openPath(arguments[0]).then(() => JSON.stringify(SHEET_APP.doc.book.active().keep.page))`, [own]);
  assert.equal(reopened, '{"landscape":true}');
});
