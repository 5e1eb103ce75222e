'use strict';
// The scroll bars take their own room beside the cells, so after Ctrl+End
// and Page Down the active cell lies wholly inside what the port shows.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { start, ROOT } = require('./harness.js');
const { until } = require('./page-wait.js');

// Held keys: WebDriver's Control is \uE009.
async function chord(app, keys) {
  const actions = [];
  for (const k of keys) actions.push({ type: 'keyDown', value: k });
  for (const k of keys.slice().reverse()) actions.push({ type: 'keyUp', value: k });
  await app.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await app.command('DELETE', '/actions');
}

const PLACE = `const g = SHEET_APP.grid(), port = g.port;
  const box = port.getBoundingClientRect(), cell = g['_sheet-selection'].getBoundingClientRect();
  return { sel: [g.sel.c, g.sel.r], barW: port.offsetWidth - port.clientWidth, barH: port.offsetHeight - port.clientHeight,
    inside: cell.left >= box.left && cell.top >= box.top && cell.right <= box.left + port.clientWidth + 1 && cell.bottom <= box.top + port.clientHeight + 1 };`;

test('after Ctrl+End and Page Down the active cell is wholly in view, beside the scroll bars', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-bars-'));
  const file = path.join(dir, 'wide.csv');
  const rows = [];
  for (let r = 0; r < 400; r++) rows.push(Array.from({ length: 40 }, (_, c) => r * 40 + c).join(','));
  fs.writeFileSync(file, rows.join('\n') + '\n');
  const app = await start({ document: file });
  t.after(async () => { await app.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  await until(app, 'return SHEET_APP.doc.book.active().cells.used().rows === 400', 60000);
  await app.evalInPage('SHEET_APP.grid().host.focus(); return 1');
  await chord(app, ['\uE009', '\uE010']); // Ctrl+End
  const end = await until(app, PLACE.replace(/return \{/, 'if (g.sel.r !== 399) return null; return {'));
  assert.deepEqual(end.sel, [39, 399]);
  assert.ok(end.barW >= 8 && end.barH >= 8, 'the scroll bars take room of their own: ' + end.barW + ' x ' + end.barH);
  assert.ok(end.inside, 'the last cell is wholly in view');
  await app.screenshot(path.join(ROOT, 'tests', 'out', 'scroll-bars-end.png'));
  await chord(app, ['\uE009', '\uE011']); // Ctrl+Home
  await until(app, 'return SHEET_APP.grid().sel.r === 0');
  for (let i = 0; i < 3; i++) await chord(app, ['\uE00F']); // Page Down
  const down = await app.evalInPage(PLACE);
  assert.ok(down.sel[1] > 40, 'three screens down: row ' + down.sel[1]);
  assert.ok(down.inside, 'the active cell after Page Down is wholly in view');
});
