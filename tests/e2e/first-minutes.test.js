'use strict';
// The first moments in the real program: the window's first frames show the
// page's background or the whole styled page, never the markup before its
// wiring; and while a slow launch workbook is read, the placeholder grid
// refuses what is typed, with a note, so nothing typed vanishes when the
// file arrives.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { start, ROOT } = require('./harness.js');
const { bigWorkbook } = require('./books.js');
const { until } = require('./page-wait.js');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const NOTE = 'return document.getElementById("s-note").textContent';

// The window's pixels through xwd: {width, height, at(x, y) -> 0xRRGGBB}.
function grab(id) {
  const b = execFileSync('xwd', ['-silent', '-id', String(id)], { env: process.env, maxBuffer: 64 << 20 });
  const u = (o) => b.readUInt32BE(o);
  const headerSize = u(0), width = u(16), height = u(20), bpp = u(44), line = u(48), ncolors = u(76);
  assert.equal(bpp, 32);
  const base = headerSize + ncolors * 12;
  return { width, height, at: (x, y) => b.readUInt32LE(base + y * line + x * 4) & 0xffffff };
}

// The share of the band's pixels that differ from `other`'s, or from the
// band's commonest colour when there is no other.
function differs(img, other, top, height) {
  const count = new Map();
  let bad = 0, all = 0;
  for (let y = top; y < top + height && y < img.height; y += 2) {
    for (let x = 0; x < img.width; x += 2) {
      const p = img.at(x, y);
      all++;
      if (other) { if (Math.abs((p & 0xff) - (other.at(x, y) & 0xff)) > 40) bad++; } else count.set(p, (count.get(p) || 0) + 1);
    }
  }
  if (other) return bad / all;
  return 1 - Math.max(...count.values()) / all;
}

test('from the moment the window maps it shows its background or the styled page', async (t) => {
  const app = await start();
  t.after(() => app.stop());
  // The program maps its window while the page still loads: find it at once.
  let id = '';
  for (let i = 0; i < 1200 && !id; i++) {
    try { id = execFileSync('xdotool', ['search', '--onlyvisible', '--name', 'QiroSheet'], { env: process.env }).toString().trim().split('\n')[0]; } catch (_) { await sleep(50); }
  }
  assert.ok(id, 'the window maps');
  await sleep(300);
  const early = [grab(id)];
  for (let i = 0; i < 4; i++) { await sleep(150); early.push(grab(id)); }
  await until(app, 'return document.body.classList.contains("is-ready") && !!SHEET_APP.grid()');
  // A loaded machine can take a while to paint the ready page.
  let final = null;
  for (let i = 0; i < 240; i++) {
    await sleep(250);
    final = grab(id);
    if (differs(final, null, 30, 110) > 0.02) break;
  }
  assert.ok(differs(final, null, 30, 110) > 0.02, 'the final ribbon is drawn');
  // The ribbon band of each early frame is either one colour (the
  // background) or the finished ribbon: never labels without their icons.
  early.forEach((img, i) => {
    const blank = differs(img, null, 30, 110) < 0.01, same = differs(img, final, 30, 110) < 0.03;
    assert.ok(blank || same, 'frame ' + i + ' after the map shows neither the background nor the styled page');
  });
});

test('typing while a slow launch workbook is read is refused with a note, never dropped', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-first-'));
  const file = path.join(dir, 'Slow.xlsx');
  bigWorkbook(file, 6, 60000);
  const app = await start({ document: file });
  t.after(async () => { await app.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  // The Opening state is on screen before the file is.
  const first = await until(app, 'const n = document.getElementById("s-note").textContent; return n && n');
  if (!(await app.evalInPage('return SHEET_APP.doc.path'))) {
    assert.equal(first, 'opening Slow.xlsx');
    await app.evalInPage('SHEET_APP.grid().host.focus(); return 1');
    await app.sendKeys('42\uE007');
    const refused = await app.evalInPage(NOTE);
    // The file may come on screen between two questions, so the book and
    // whether it is still the placeholder are read at once.
    const [opened, typed] = await app.evalInPage('return [SHEET_APP.doc.path, SHEET_APP.doc.book.active().cells.src(0, 0)]');
    if (!opened) {
      assert.equal(refused, 'Slow.xlsx is opening: edits wait until it is on screen');
      assert.equal(typed, '', 'the placeholder took nothing');
      t.diagnostic('typed while the file was read: refused');
    }
  }
  await until(app, 'return SHEET_APP.doc.path', 120000);
  // Once the file is on screen, typing goes in.
  await app.evalInPage('SHEET_APP.grid().select(0, 0); SHEET_APP.grid().host.focus(); return 1');
  await app.sendKeys('42\uE007');
  await until(app, 'return SHEET_APP.doc.book.active().cells.src(0, 0) === "42"');
  await app.screenshot(path.join(ROOT, 'tests', 'out', 'first-minutes-opened.png'));
});
