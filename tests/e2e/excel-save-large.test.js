'use strict';
// A workbook too large for one message saved as Excel in the real program:
// its book goes to the host ahead of the call as request bodies, and what
// openpyxl reads back is every cell the page held. The window answers other
// calls while a large book is written. A save over a path that cannot be
// written leaves what stands there and says why.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { start, ROOT } = require('./harness.js');
const { until, answerDialog, xdo } = require('./page-wait.js');

const PY = '/usr/bin/python3';
const havePython = (() => { try { execFileSync(PY, ['-c', 'import openpyxl'], { stdio: 'ignore' }); return true; } catch (_) { return false; } })();
const ROWS = 30000;

// Numbers, texts beyond ASCII (one outside the BMP, so a cut between parts
// may fall near a pair) and a formula in each row.
const MAKE = `
import sys, openpyxl
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet('Data')
for r in range(1, ${ROWS} + 1):
    ws.append([r * 3, 'caf\\u00e9 \\U0001F600 %d' % r, r / 8, '=A%d*2' % r])
wb.save(sys.argv[1])
`;
const READ = `
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
ws = wb['Data']
print(json.dumps([[c.value for c in row] for row in ws.iter_rows()]))
`;
const readBack = (file) => JSON.parse(execFileSync(PY, ['-c', READ, file], { maxBuffer: 1 << 28 }).toString());

test('a large workbook saved as Excel goes ahead of its call and arrives whole', { skip: !havePython }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-excel-large-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const source = path.join(dir, 'Source.xlsx');
  const saved = path.join(dir, 'Saved.xlsx');
  execFileSync(PY, ['-c', MAKE, source]);

  const app = await start({ document: source, timeoutMs: 120000 });
  t.after(() => app.stop());
  await until(app, 'return SHEET_APP.doc.path && SHEET_APP.doc.book.sheets[0].cells.size() >= ' + (ROWS * 4), 120000);
  // The page's requests to the host's scheme, counted from here on.
  await app.evalInPage(`window.__uploads = 0;
    const plain = window.fetch;
    // Blocks of cells go to /.upload/cells, the rest to /.upload/.
    window.fetch = function (url, init) { if (String(url).startsWith('/.upload/')) window.__uploads++; return plain.apply(this, arguments); };
    // And those already made when the build of the book ends.
    const X = SheetXlsxExport, build = X.build;
    X.build = function () { try { return build.apply(this, arguments); } finally { window.__built = window.__uploads; } };
    const g = SHEET_APP.grid(); g.select(0, 0); g.host.focus(); return 1`);
  await app.sendKeys('7\uE007');
  await answerDialog(app, 'btn-save-as', 'Save As', 'ctrl+a', saved);
  await until(app, 'return /^saved /.test(document.getElementById("s-note").textContent)', 120000);
  const parts = await app.evalInPage('return [window.__built, window.__uploads]');
  assert.ok(parts[1] > 1, 'the book went ahead in parts');
  assert.ok(parts[0] > 0 && parts[0] < parts[1], 'blocks of the cells went while the rest was built: ' + parts);
  fs.mkdirSync(path.join(ROOT, 'tests', 'out'), { recursive: true });
  await app.screenshot(path.join(ROOT, 'tests', 'out', 'excel-save-large.png'));

  const rows = readBack(saved);
  assert.equal(rows.length, ROWS);
  assert.deepEqual(rows[0], [7, 'caf\u00e9 \u{1F600} 1', 0.125, '=A1*2']);
  for (let r = 2; r <= ROWS; r++) {
    assert.deepEqual(rows[r - 1], [r * 3, 'caf\u00e9 \u{1F600} ' + r, r / 8, '=A' + r + '*2'], 'row ' + r);
  }

  // While the host writes a large book the window's loop goes on answering:
  // other calls made after the book went ahead are answered before the
  // export is, in the later half of its writing too.
  const seen = await app.evalInPage(`
    const cells = [];
    for (let r = 0; r < 30000; r++) for (let c = 0; c < 10; c++)
      cells.push(c === 9 ? '{"c":9,"r":' + r + ',"src":"=A' + (r + 1) + '*2","value":' + (r * 20) + '}'
                         : '{"c":' + c + ',"r":' + r + ',"src":"' + (r * 10 + c) + '"}');
    const book = { sheets: [{ name: 'Big', cells: { [Symbol.for('qiro.json-text')]: '[' + cells.join(',') + ']' } }] };
    let sent = 0, answered = 0, failure = null;
    const plain = window.fetch;
    window.fetch = function (url) {
      const p = plain.apply(this, arguments);
      if (String(url).startsWith('/.upload/')) p.finally(() => { sent = performance.now(); });
      return p;
    };
    const others = [];
    const saving = SheetIO.invoke('export_xlsx', { path: arguments[0], book: book, remember: false })
      .then(() => { answered = performance.now(); }, (e) => { failure = String(e && e.message || e); });
    while (!answered && !failure) {
      await SheetIO.invoke('now_iso', {});
      others.push(performance.now());
    }
    await saving;
    window.fetch = plain;
    return { sent, answered, failure, others };`, [saved], 120000);
  assert.equal(seen.failure, null);
  assert.ok(seen.sent > 0 && seen.answered > seen.sent, JSON.stringify({ sent: seen.sent, answered: seen.answered }));
  const half = seen.sent + (seen.answered - seen.sent) / 2;
  const late = seen.others.filter((t) => t > half && t < seen.answered).length;
  assert.ok(late > 0, 'calls answered while the export was written: ' + late + ' of ' + seen.others.length);
  const bigRows = JSON.parse(execFileSync(PY, ['-c', READ.replace("wb['Data']", "wb['Big']"), saved], { maxBuffer: 1 << 28 }).toString());
  assert.equal(bigRows.length, 30000);
  for (const r of [0, 1, 16, 29999]) {
    assert.deepEqual(bigRows[r], [...Array(9).keys()].map((c) => r * 10 + c).concat(['=A' + (r + 1) + '*2']), 'row ' + (r + 1));
  }

  // A call may name a part the page named before the part has come: the
  // host waits for it, and a part that never comes fails the call with its
  // sentence once the wait is over, the file left as it was.
  const waited = await app.evalInPage(`
    const name = () => 'p' + Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');
    const text = JSON.stringify({ book: { sheets: [{ name: 'Late', cells: [{ c: 0, r: 0, src: '42' }] }] } });
    const out = [];
    for (const post of [true, false]) {
      const n = name();
      const call = SheetIO.invoke('export_xlsx', { path: arguments[0], uploads: { book: [n] } });
      if (post) await fetch('/.upload/' + n, { method: 'POST', body: text });
      out.push(await call.then(() => 'written', (e) => String(e)));
    }
    return out;`, [saved], 120000);
  assert.deepEqual(waited, ['written', 'the text sent ahead for this command is unknown or has expired; nothing was written']);
  const lateRows = JSON.parse(execFileSync(PY, ['-c', READ.replace("wb['Data']", "wb['Late']"), saved]).toString());
  assert.deepEqual(lateRows, [[42]]);

  // note names the file, the document keeps its changes, and the file
  // written before is as it was.
  const moved = path.join(dir, 'Moved.xlsx');
  const before = fs.readFileSync(saved);
  fs.renameSync(saved, moved);
  fs.mkdirSync(saved);
  await app.evalInPage('const g = SHEET_APP.grid(); g.select(1, 0); g.host.focus(); return 1');
  await app.sendKeys('x\uE007');
  await app.evalInPage('SHEET_APP.grid().host.focus(); return 1');
  const win = xdo('search', '--onlyvisible', '--name', '^QiroSheet').split('\n')[0];
  xdo('windowfocus', '--sync', win);
  xdo('key', '--window', win, 'ctrl+s');
  await until(app, 'return /Saved\\.xlsx/.test(document.getElementById("s-note").textContent) && !/^saved/.test(document.getElementById("s-note").textContent)', 120000);
  assert.ok(fs.statSync(saved).isDirectory(), 'nothing replaced what stood at the path');
  assert.equal(await app.evalInPage('return SHEET_APP.doc.dirty'), true);
  assert.ok(fs.readFileSync(moved).equals(before), 'the file written before is as it was');
});
