'use strict';
// Pictures of Excel workbooks in the real program: shown at their anchors
// over the grid (a frozen row pinning one, zoom and scroll moving the rest),
// moved by a drag, resized keeping proportions with Shift, deleted and put
// back with Ctrl+Z.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { start, ROOT } = require('./harness.js');
const { until, settle } = require('./page-wait.js');

const CORPUS = path.join(ROOT, '..', 'shared', 'corpus');
const POI = path.join(CORPUS, 'poi', '53568.xlsx');
const READERS = path.join(CORPUS, 'readers', 'pictures_in_cell_and_over_cell.xlsx');
const SHOTS = path.join(ROOT, 'tests', 'out');

// The same workbook with its first two rows frozen on the first sheet.
const FREEZE = `
import sys, zipfile
src, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(src) as a, zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as b:
  for item in a.infolist():
    data = a.read(item.filename)
    if item.filename == 'xl/worksheets/sheet1.xml':
      data = data.replace(b'<sheetView workbookViewId="0">',
        b'<sheetView workbookViewId="0"><pane ySplit="2" topLeftCell="A3" activePane="bottomLeft" state="frozen"/>', 1)
    # The file was saved on its fourth sheet; the test wants it to open on the first, whose pane is frozen here.
    if item.filename == 'xl/workbook.xml':
      data = data.replace(b' activeTab="3"', b'', 1)
    b.writestr(item, data)
`;

const opened = (app) => until(app, 'const t = document.getElementById("s-note").textContent; return /^opened |was not opened|could not/.test(t) && t', 60000);

// Each picture node: its id, host, screen box, and whether its image decoded.
const PICTURES = `const out = {};
  for (const n of document.querySelectorAll('.sheet-object')) {
    const r = n.getBoundingClientRect(), img = n.querySelector('img');
    out[n.dataset.object] = { pinned: n.parentNode.classList.contains('is-pinned'), x: Math.round(r.left), y: Math.round(r.top),
      w: Math.round(r.width), h: Math.round(r.height), loaded: !!(img && img.complete && img.naturalWidth > 0 && /^data:image\\//.test(img.src)), alt: img && img.alt };
  }
  return out;`;

async function pointer(app, list) {
  await app.command('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: list }] });
  await app.command('DELETE', '/actions');
}
const to = (x, y) => ({ type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport', duration: 60 });
const down = { type: 'pointerDown', button: 0 }, up = { type: 'pointerUp', button: 0 };
async function keys(app, list) {
  await app.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: list }] });
  await app.command('DELETE', '/actions');
}
const SHIFT = '\uE008', CTRL = '\uE009', DELETE = '\uE017';

test('pictures of an Excel workbook show at their anchors over a frozen row, move, resize, delete and come back', { skip: !fs.existsSync(POI) && 'the corpus is not beside the project' }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-pictures-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 }));
  const book = path.join(dir, 'frozen-pictures.xlsx');
  execFileSync('/usr/bin/python3', ['-c', FREEZE, POI, book]);
  const app = await start({ document: book, timeoutMs: 120000 });
  t.after(() => app.stop());
  assert.match(await opened(app), /^opened /);
  await until(app, 'return document.querySelectorAll(".sheet-object img").length > 0');
  const shown = (q) => Object.keys(q).length >= 2 && Object.values(q).every((x) => x.loaded);
  let pics = await settle(app, PICTURES, shown);
  const ids = Object.keys(pics);
  assert.ok(ids.length >= 2, 'the first sheet shows its pictures: ' + ids);
  assert.ok(ids.every((id) => pics[id].loaded), 'every picture decoded: ' + JSON.stringify(pics));
  // Picture 1 sits from B2 (a frozen row) and is pinned; the others scroll.
  const anchors = await app.evalInPage('return QiroSheet.objects.list.map((o) => [o.id, o.anchor.from, o.title])');
  const first = anchors.find((a) => a[1][1] < 2), later = anchors.find((a) => a[1][1] >= 2);
  assert.ok(first && later, JSON.stringify(anchors));
  assert.equal(pics[first[0]].pinned, true);
  assert.equal(pics[later[0]].pinned, false);
  // Each picture's box starts where its anchor cell's copy starts, plus the offset.
  const placed = await app.evalInPage(`const g = SHEET_APP.grid(), port = g.screenRect(g.port);
    return QiroSheet.objects.list.map((o) => { const r = SheetObjects.rectOf(o.anchor, SheetObjects.geometryOf(g.colSizes, g.rowSizes));
      const n = document.querySelector('[data-object="' + o.id + '"]').getBoundingClientRect();
      return [o.id, Math.round(n.left - port.left - r.x), Math.round(n.top - port.top - r.y)]; });`);
  for (const [id, dx, dy] of placed) assert.deepEqual([dx, dy], [0, 0], id);
  await app.screenshot(path.join(SHOTS, 'pictures-frozen.png'));

  // Scrolled down: the pinned picture stays, the other moves up with its cells.
  await app.evalInPage('const g = SHEET_APP.grid(); g.port.scrollTop = 48; g.paint(); return 1');
  const scrolled = await settle(app, PICTURES, (q) => q[later[0]] && q[later[0]].y === pics[later[0]].y - 48);
  assert.equal(scrolled[first[0]].y, pics[first[0]].y);
  assert.equal(scrolled[later[0]].y, pics[later[0]].y - 48);
  await app.evalInPage('const g = SHEET_APP.grid(); g.port.scrollTop = 0; g.paint(); return 1');

  // A drag moves the scrolling picture by what the pointer moved.
  const id = later[0];
  pics = await settle(app, PICTURES, (q) => q[id] && q[id].y === pics[id].y);
  const p = pics[id];
  await pointer(app, [to(p.x + p.w / 2, p.y + p.h / 2), down, to(p.x + p.w / 2 + 40, p.y + p.h / 2 + 30), to(p.x + p.w / 2 + 80, p.y + p.h / 2 + 60), up]);
  pics = await settle(app, PICTURES, (q) => q[id] && q[id].x - p.x === 80 && q[id].y - p.y === 60);
  assert.deepEqual([pics[id].x - p.x, pics[id].y - p.y, pics[id].w, pics[id].h], [80, 60, p.w, p.h]);
  assert.equal(await app.evalInPage('return QiroSheet.objects.selected()'), id);
  // Shift on the south-east handle keeps its proportions.
  const m = pics[id];
  const hx = m.x + m.w, hy = m.y + m.h;
  // Shift held through the pointer's ticks: the two sources run side by side.
  const moves = [to(hx - 1, hy - 1), down, to(hx + 20, hy), to(hx + m.w - 1, hy - 1), up];
  const pause = { type: 'pause', duration: 0 };
  await app.command('POST', '/actions', { actions: [
    { type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: SHIFT }, ...moves.map(() => pause), { type: 'keyUp', value: SHIFT }] },
    { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [pause, ...moves, pause] },
  ] });
  await app.command('DELETE', '/actions');
  pics = await settle(app, PICTURES, (q) => q[id] && Math.abs(q[id].w - 2 * m.w) <= 2);
  const big = pics[id];
  assert.ok(Math.abs(big.w - 2 * m.w) <= 2, 'twice as wide: ' + JSON.stringify([m, big]));
  assert.ok(Math.abs(big.w / big.h - m.w / m.h) < 0.05, 'the same proportions: ' + JSON.stringify([m, big]));
  await app.screenshot(path.join(SHOTS, 'pictures-moved.png'));

  // Delete removes it, Ctrl+Z puts it back (twice: before the resize, before the move).
  await keys(app, [{ type: 'keyDown', value: DELETE }, { type: 'keyUp', value: DELETE }]);
  assert.equal((await settle(app, PICTURES, (q) => !q[id]))[id], undefined, 'deleted');
  const undo = [{ type: 'keyDown', value: CTRL }, { type: 'keyDown', value: 'z' }, { type: 'keyUp', value: 'z' }, { type: 'keyUp', value: CTRL }];
  await keys(app, undo);
  pics = await settle(app, PICTURES, (q) => q[id] && q[id].loaded && q[id].w === big.w);
  assert.deepEqual(pics[id] && [pics[id].x, pics[id].y, pics[id].w, pics[id].h, pics[id].loaded], [big.x, big.y, big.w, big.h, true], 'back after Ctrl+Z');
  await keys(app, undo);
  await keys(app, undo);
  pics = await settle(app, PICTURES, (q) => q[id] && q[id].x === p.x && q[id].y === p.y && q[id].w === p.w);
  assert.deepEqual([pics[id].x, pics[id].y, pics[id].w, pics[id].h], [p.x, p.y, p.w, p.h], 'where it was after two more');
  assert.equal(await app.evalInPage('return SHEET_APP.doc.dirty'), true);

  // At zoom 1.5 the picture still starts at its cell.
  const zoomed = await app.evalInPage(`const g = SHEET_APP.grid(); g.setZoom(1.5);
    const o = QiroSheet.objects.find(arguments[0]); const port = g.screenRect(g.port);
    const r = SheetObjects.rectOf(o.anchor, SheetObjects.geometryOf(g.colSizes, g.rowSizes));
    const n = g.screenRect(document.querySelector('[data-object="' + o.id + '"]'));
    return [Math.round(n.left - port.left - r.x * 1.5), Math.round(n.top - port.top - r.y * 1.5), Math.round(n.width - r.w * 1.5)];`, [id]);
  for (const v of zoomed) assert.ok(Math.abs(v) <= 1, 'at zoom 1.5: ' + zoomed);
  await app.screenshot(path.join(SHOTS, 'pictures-zoom.png'));
});

test('a workbook with pictures over and in cells shows the ones over cells', { skip: !fs.existsSync(READERS) && 'the corpus is not beside the project' }, async (t) => {
  const app = await start({ document: READERS, timeoutMs: 120000 });
  t.after(() => app.stop());
  assert.match(await opened(app), /^opened /);
  await until(app, 'return document.querySelectorAll(".sheet-object img").length > 0');
  const pics = await settle(app, PICTURES, (q) => Object.values(q).length >= 1 && Object.values(q).every((x) => x.loaded && x.w > 0 && x.h > 0));
  assert.ok(Object.values(pics).length >= 1 && Object.values(pics).every((p) => p.loaded && p.w > 0 && p.h > 0), JSON.stringify(pics));
  await app.screenshot(path.join(SHOTS, 'pictures-over-cells.png'));
});
