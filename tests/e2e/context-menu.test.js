'use strict';
// Right-clicks in the real program: the page's own menu on a cell and never
// the engine's, and the text menu's Copy and Paste crossing the system
// clipboard between the formula bar and the cell editor.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { start } = require('./harness.js');
const { until, sleep, SHOTS } = require('./page-wait.js');

// A real right-click at a point of the page, through the driver's pointer.
async function rightClick(app, x, y) {
  await app.command('POST', '/actions', {
    actions: [{
      type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', x: Math.round(x), y: Math.round(y), duration: 0 },
        { type: 'pointerDown', button: 2 }, { type: 'pointerUp', button: 2 },
      ],
    }],
  });
  await app.command('DELETE', '/actions');
}

// The shown windows of the display: an engine's menu would be one more.
const shownWindows = () => {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '.*'], { env: process.env }).toString().trim().split('\n').length;
  } catch (_) {
    return 0;
  }
};

const MENU = `const m = document.querySelector('.context-menu');
  return m && Array.from(m.querySelectorAll('.context-menu-label')).map((l) => l.textContent);`;

const centre = (sel) => `const r = document.querySelector(${JSON.stringify(sel)}).getBoundingClientRect();
  return { x: r.left + Math.min(20, r.width / 2), y: r.top + r.height / 2 };`;

test('a right-click shows the program\'s menu, and the text menu crosses the clipboard', async (t) => {
  const app = await start();
  t.after(() => app.stop());
  await until(app, 'return !!(window.SHEET_APP && SHEET_APP.grid() && window.ContextMenu)', 60000);
  const windows = shownWindows();

  // A cell: the page's menu, the cell's commands.
  const cell = await app.evalInPage(`const g = SHEET_APP.grid(), b = g.port.getBoundingClientRect();
    return { x: b.left + 104 * 2 + 30, y: b.top + 24 * 3 + 10 };`);
  await rightClick(app, cell.x, cell.y);
  const items = await until(app, MENU);
  assert.deepEqual(items.slice(0, 4), ['Cut', 'Copy', 'Paste', 'Clear contents']);
  await sleep(300);
  assert.equal(shownWindows(), windows, 'no menu of the engine\'s');
  fs.mkdirSync(SHOTS, { recursive: true });
  // For looking at: the page with its menu, and the whole display, where an
  // engine's menu would be a window of its own.
  await app.screenshot(path.join(SHOTS, 'context-menu-cell.png'));
  try { execFileSync('import', ['-window', 'root', path.join(SHOTS, 'context-menu-display.png')]); } catch (_) { /* only for looking at */ }
  await app.sendKeys('\uE00C'); // Escape
  await until(app, 'return !ContextMenu.isOpen()');

  // A page whose handlers never run still shows no engine menu.
  await app.evalInPage(`window.__quiet = (e) => e.stopImmediatePropagation();
    window.addEventListener('contextmenu', window.__quiet, true); return 1`);
  await rightClick(app, cell.x, cell.y);
  await sleep(500);
  assert.equal(shownWindows(), windows, 'the engine\'s menu never shows');
  try { execFileSync('import', ['-window', 'root', path.join(SHOTS, 'context-menu-quiet.png')]); } catch (_) { /* only for looking at */ }
  await app.evalInPage('window.removeEventListener("contextmenu", window.__quiet, true); return 1');

  // Copy from the formula bar through the text menu; the right-click lands
  // inside the selection, so the selection stays.
  await app.evalInPage(`const f = document.getElementById('formula');
    f.value = 'alpha beta'; f.focus(); f.select(); return 1`);
  const bar = await app.evalInPage(centre('#formula'));
  await rightClick(app, bar.x, bar.y);
  assert.deepEqual(await until(app, MENU), ['Cut', 'Copy', 'Paste', 'Select All']);
  assert.deepEqual(await app.evalInPage(`return Array.from(document.querySelectorAll('.context-menu-item'))
    .map((b) => b.getAttribute('aria-disabled') === 'true')`), [false, false, false, false]);
  await app.evalInPage(`Array.from(document.querySelectorAll('.context-menu-item'))
    .find((b) => b.textContent.includes('Copy')).click(); return 1`);
  await until(app, 'return !ContextMenu.isOpen()');
  await app.evalInPage(`const f = document.getElementById('formula'); f.value = ''; f.blur(); return 1`);

  // Paste into the cell editor through the same menu.
  await app.evalInPage('const g = SHEET_APP.grid(); g.beginEdit(1, 1, "x "); return 1');
  const ed = await app.evalInPage(`const r = SHEET_APP.grid().editor.getBoundingClientRect();
    return { x: r.right - 6, y: r.top + r.height / 2 };`); // past the text: the caret goes to its end
  await rightClick(app, ed.x, ed.y);
  assert.deepEqual(await until(app, MENU), ['Cut', 'Copy', 'Paste', 'Select All']);
  await app.evalInPage(`Array.from(document.querySelectorAll('.context-menu-item'))
    .find((b) => b.textContent.includes('Paste')).click(); return 1`);
  const pasted = await until(app, 'const v = SHEET_APP.grid().editor.value; return v !== "x " && v');
  assert.equal(pasted, 'x alpha beta');
  assert.equal(await app.evalInPage('return document.getElementById("context-menu-live") ? document.getElementById("context-menu-live").textContent : ""'), '');
});
