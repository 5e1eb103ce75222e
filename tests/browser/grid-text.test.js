'use strict';
// The text of cells in Chromium: text running over its empty neighbours on
// screen as on the printed page, rich runs, spaces as typed, and names and
// runs from a file that try to be markup or style.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openGridPage } = require('./grid-page.js');

let opened;
test.before(async () => {
  opened = await openGridPage({ width: 1280, height: 800 });
  await opened.page.addScriptTag({ url: '/print/sheet-print.js' });
});
test.after(async () => { if (opened) await opened.close(); });

const LONG = 'This is a very long title that runs over';

// Each row of the sheet is one case: [what, cells of the row as [column,
// source, look], what the screen must show of the text at column `at`].
const ROWS = [
  ['left text runs right over empty cells', 0, [[0, LONG]], 'whole'],
  ['right-aligned text runs left', 3, [[3, 'Member Contribution?', { align: 'right' }]], 'whole'],
  ['centred text runs both ways', 2, [[2, 'Centred text running both ways', { align: 'center' }]], 'whole'],
  ['a filled neighbour stops it', 0, [[0, LONG], [1, 'x']], 'cut'],
  ['the second neighbour stops it further on', 0, [[0, LONG], [2, 'x']], 'cut'],
  ['a number never runs over', 0, [[0, '12345678901234567890123'], [1, '']], 'own'],
  ['wrapped text stays in its cell', 0, [[0, LONG, { wrap: true }]], 'own'],
  ['text that fits runs nowhere', 0, [[0, 'short']], 'own'],
  ['a merge stops it', 0, [[0, LONG]], 'cut'], // merged B..C in this row below
  ['bold and large text runs as far as it needs', 0, [[0, LONG, { b: true, size: 16 }]], 'whole'],
  ['an indented right text keeps its indent', 4, [[4, 'Indented right label', { align: 'right', indent: 2 }]], 'whole'],
];
const MERGED_ROW = 8;

test('text runs over its empty neighbours on screen as on the printed page', async () => {
  const { page } = opened;
  const got = await page.evaluate(({ ROWS, MERGED_ROW }) => {
    const cells = [], styles = [];
    ROWS.forEach(([, , row], r) => {
      for (const [c, src, look] of row) { cells.push([c, r, src]); if (look) styles.push([c, r, look]); }
    });
    const g = gridPage.mountGrid({ cells, styles, merges: [[1, MERGED_ROW, 2, MERGED_ROW]], layout: { cols: { 0: 70, 2: 90, 3: 80, 4: 60 } } });
    // The printed page of the same cells, through the grid's own style functions.
    const V = SheetValues, S = SheetGridStyle, P = SheetPrint;
    const sheet = {
      setup: P.setupOf({ margins: [0, 0, 0, 0, 0, 0] }), region: [0, 0, 11, ROWS.length - 1],
      colPx: (c) => g.colSizes.sizeOf(c), rowPx: (r) => g.rowSizes.sizeOf(r), merges: g.merges,
      cell: (c, r) => {
        const v = g.cells.value(c, r), look = g.look(c, r);
        if ((!v || v.type === 'blank') && !look) return null;
        const text = !v || v.type === 'blank' ? '' : look ? V.formatStyled(v, look) : V.format(v);
        return { text, kind: v.type === 'number' ? 'num' : 'text', style: look };
      },
    };
    const html = P.layout([sheet], { css: { fontFamilyCss: S.fontFamilyCss, borderCss: S.borderCss, gradientCss: S.gradientCss, canSpill: S.canSpill, spillRoom: S.spillRoom } }).html;
    const printed = document.createElement('div');
    printed.innerHTML = html.slice(html.indexOf('<body>') + 6, html.lastIndexOf('</body>'));
    const boxes = [...printed.querySelectorAll('.t')].map((t) => ({
      text: t.textContent, x0: parseFloat(t.style.left), x1: parseFloat(t.style.left) + parseFloat(t.style.width), y: parseFloat(t.style.top),
    }));
    const canvas = g.canvas.getBoundingClientRect();
    return ROWS.map(([what, at], r) => {
      const n = g.mounted.get(at + ':' + r);
      const own = n.getBoundingClientRect();
      const box = n.querySelector('.sheet-spill');
      const shown = (box || n).getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(box || n);
      const ink = range.getBoundingClientRect();
      const y = g.rowSizes.start(r);
      const p = boxes.find((b) => b.y === y && b.x0 <= g.colSizes.start(at) && b.x1 >= g.colSizes.start(at + 1));
      return {
        what, spills: !!box, text: n.textContent,
        // Left and right edges in the sheet's px: what the screen paints, the text's ink, the page's box.
        shown: [shown.left - canvas.left, shown.right - canvas.left], own: [own.left - canvas.left, own.right - canvas.left],
        ink: [ink.left - canvas.left, ink.right - canvas.left], page: p ? [p.x0, p.x1] : null,
      };
    });
  }, { ROWS, MERGED_ROW });
  ROWS.forEach(([what, , row, want], i) => {
    const r = got[i];
    assert.equal(r.what, what);
    assert.ok(r.page, what + ': the page draws the text');
    const pageRuns = r.page[0] < r.own[0] - 0.5 || r.page[1] > r.own[1] + 0.5;
    // The screen runs over where the page does, and never past the page's box.
    assert.equal(r.spills, pageRuns && want !== 'own', what + ': runs over ' + JSON.stringify(r));
    assert.ok(r.shown[0] >= r.page[0] - 0.5 && r.shown[1] <= r.page[1] + 0.5, what + ': inside the page\'s box ' + JSON.stringify(r));
    if (i !== 5) assert.equal(r.text, row[0][1], what);
    if (want === 'whole') {
      assert.ok(r.ink[0] >= r.shown[0] - 0.5 && r.ink[1] <= r.shown[1] + 0.5, what + ': the whole text shows ' + JSON.stringify(r));
      assert.ok(r.spills, what + ': runs over');
    }
    if (want === 'cut') assert.ok(r.ink[1] > r.shown[1], what + ': cut where the neighbour starts ' + JSON.stringify(r));
  });
  // The number shows its fitted text, never a cut one.
  assert.match(got[5].text, /^(\d\.\d+E\+\d\d|#+)$/);
  assert.deepEqual(opened.errors, []);
});

test('a neighbour written or cleared changes how far the text runs', async () => {
  const { page } = opened;
  const r = await page.evaluate((LONG) => {
    const g = gridPage.mountGrid({ cells: [[0, 0, LONG]], layout: { cols: { 0: 70 } } });
    const width = () => { const b = g.mounted.get('0:0').querySelector('.sheet-spill'); return b ? Math.round(b.getBoundingClientRect().width) : 0; };
    const out = [width()];
    g.cells.set(2, 0, 'x'); g.repaint(['2:0']); out.push(width());
    g.cells.set(1, 0, 'y'); g.repaint(['1:0']); out.push(width());
    g.cells.set(1, 0, ''); g.cells.set(2, 0, ''); g.repaint(['1:0', '2:0']); out.push(width());
    g.setTrack(true, 0, 400); out.push(width());
    return out;
  }, LONG);
  assert.ok(r[0] > 170, 'runs over two columns and more: ' + r);
  assert.equal(r[1], 70 - 1 + 104, 'stops at the written cell: ' + r);
  assert.equal(r[2], 0, 'a filled next cell holds it in: ' + r);
  assert.equal(r[3], r[0], 'cleared, it runs as far again: ' + r);
  assert.equal(r[4], 0, 'a column wide enough holds it: ' + r);
  assert.deepEqual(opened.errors, []);
});

test('rich runs, spaces as typed, and hostile fonts and runs', async () => {
  const { page } = opened;
  const r = await page.evaluate(() => {
    const rich = [
      { t: 'Total ' }, { t: 'bold', b: true }, { t: ' and ' }, { t: 'red', color: '#ff0000', i: true, size: 22 },
      { t: ' x', font: 'Cambria' }, { t: '2', script: 'super' },
    ];
    const hostile = [
      { t: '<img src=x onerror="window.hit=1">', font: 'Evil"; color: red' }, { t: 'end', color: 'red;background:url(x)', b: true },
    ];
    const g = gridPage.mountGrid({
      cells: [[0, 0, 'Total bold and red x2'], [0, 1, 'a    b'], [1, 1, 'a b'], [0, 2, '<img src=x onerror="window.hit=1">end'], [0, 3, 'changed text']],
      styles: [[0, 0, { rich }], [0, 2, { rich: hostile, font: 'x"; color:red' }], [0, 3, { rich }]],
      layout: { cols: { 0: 300, 1: 300 } },
    });
    const at = (c, r) => g.mounted.get(c + ':' + r);
    const spans = [...at(0, 0).querySelectorAll('span')].filter((s) => !s.classList.contains('sheet-spill'));
    const cs = (s) => getComputedStyle(s);
    const inkWidth = (n) => { const range = document.createRange(); range.selectNodeContents(n); return range.getBoundingClientRect().width; };
    return {
      runs: spans.map((s) => [s.textContent, cs(s).fontWeight, cs(s).fontStyle, cs(s).color, cs(s).fontSize, cs(s).verticalAlign]),
      cambria: cs(spans[4]).fontFamily,
      spaced: inkWidth(at(0, 1)) - inkWidth(at(1, 1)),
      hostile: [at(0, 2).querySelectorAll('img').length, at(0, 2).textContent, at(0, 2).querySelector('span').style.fontFamily, window.hit || 0,
        at(0, 2).style.fontFamily, cs(at(0, 2).querySelectorAll('span')[1]).color],
      plainWhenChanged: [at(0, 3).querySelectorAll('span').length, at(0, 3).textContent],
    };
  });
  const black = r.runs[0][3];
  assert.deepEqual(r.runs.slice(0, 4), [
    ['Total ', '400', 'normal', black, '13px', 'baseline'],
    ['bold', '700', 'normal', black, '13px', 'baseline'],
    [' and ', '400', 'normal', black, '13px', 'baseline'],
    ['red', '400', 'italic', 'rgb(255, 0, 0)', '26px', 'baseline'],
  ]);
  assert.equal(r.runs[5][5], 'super');
  assert.match(r.cambria, /^"?Cambria"?, "?Caladea"?/);
  assert.ok(r.spaced > 8, 'four spaces are wider than one: ' + r.spaced);
  assert.deepEqual(r.hostile, [0, '<img src=x onerror="window.hit=1">end', '', 0, '', black]);
  assert.deepEqual(r.plainWhenChanged, [0, 'changed text'], 'runs that no longer spell the text are not drawn');
  assert.deepEqual(opened.errors, []);
});

test('a text scrolled out of view still runs into it', async () => {
  const { page } = opened;
  const r = await page.evaluate((LONG) => {
    const box = document.getElementById('box');
    box.style.cssText = 'position:absolute;left:0;top:0;width:552px;height:324px';
    const g = gridPage.mountGrid({
      cells: [[0, 0, LONG + ' and further still, much further'], [6, 1, 'A right-aligned label far out, and out'], [5, 2, 'x'], [3, 2, 'x']],
      styles: [[6, 1, { align: 'right' }]],
      layout: { cols: { 0: 60 } },
    });
    const seen = () => {
      const port = g.port.getBoundingClientRect();
      const inView = (k) => {
        const n = g.mounted.get(k);
        const b = n && n.querySelector('.sheet-spill');
        if (!b) return 0;
        const rc = b.getBoundingClientRect();
        return Math.max(0, Math.min(rc.right, port.right) - Math.max(rc.left, port.left));
      };
      return [g.win.c1, g.win.c2, inView('0:0'), inView('6:1'), g.extraMounts.size];
    };
    const out = [seen()];
    g.port.scrollLeft = 100; g.port.dispatchEvent(new Event('scroll')); out.push(seen());
    g.port.scrollLeft = 0; g.port.dispatchEvent(new Event('scroll')); out.push(seen());
    box.style.cssText = '';
    return out;
  }, LONG);
  const [start, scrolled, back] = r;
  assert.ok(start[0] === 0 && start[2] > 200, 'the title runs over in view: ' + r);
  assert.ok(scrolled[0] > 0 && scrolled[2] > 100, 'scrolled past its cell, the title still shows: ' + r);
  assert.ok(start[1] < 6 && start[3] > 10, 'a right-aligned text right of the window runs into it: ' + r);
  assert.deepEqual(back.slice(0, 4), start.slice(0, 4), 'and back again as it was: ' + r);
  assert.deepEqual(opened.errors, []);
});

test("cells without a font or size of their own take the workbook's", async () => {
  const { page } = opened;
  const r = await page.evaluate(() => {
    const host = document.getElementById('host');
    const look = (g, c, r) => { const s = getComputedStyle(g.mounted.get(c + ':' + r)); return [s.fontFamily.split(',').slice(0, 2).map((x) => x.trim().replace(/"/g, '')).join(', '), s.fontSize]; };
    const make = (opts) => {
      const cells = new SheetCells.Cells();
      cells.set(0, 0, 'plain'); cells.set(1, 0, 'sized'); cells.setStyle(1, 0, { size: 12 });
      cells.set(2, 0, 'own font'); cells.setStyle(2, 0, { font: 'Cambria' });
      if (gridPage.grid) gridPage.grid.destroy();
      const g = new SheetGrid.Grid(host, cells, Object.assign({ sheetId: 's1' }, opts));
      gridPage.grid = g;
      return [look(g, 0, 0), look(g, 1, 0), look(g, 2, 0)];
    };
    const out = { book: make({ font: 'Arial', fontSize: 10 }), plain: make({}), hostile: make({ font: 'x"; color:red', fontSize: 'big' }) };
    gridPage.mountGrid();
    return out;
  });
  assert.deepEqual(r.book, [['Arial, Liberation Sans', '11.817px'], ['Arial, Liberation Sans', '14.183px'], ['Cambria, Caladea', '11.817px']]);
  assert.deepEqual(r.plain, [['Calibri, Carlito', '13px'], ['Calibri, Carlito', '14.183px'], ['Cambria, Caladea', '13px']]);
  assert.deepEqual(r.hostile, r.plain, 'a font or size that is not one changes nothing');
  assert.deepEqual(opened.errors, []);
});
