'use strict';
// The charts of the corpus's Excel workbooks, imported in Chromium (the
// page's build fed with build/xlsx_dump's reply) and each drawn as
// standalone SVG at its anchor's size over the sheet it stands on: every
// chart draws marks, and a picture of each sheet with charts is saved in
// tests/out/corpus-charts/ to hold beside LibreOffice's drawing of the same
// file (tests/fixtures/charts/by-eye.md).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { openPage } = require('./harness.js');

const ROOT = path.join(__dirname, '..', '..');
const DUMP = path.join(ROOT, 'build', 'xlsx_dump');
const CORPUS = path.join(ROOT, '..', 'shared', 'corpus');
const OUT = path.join(ROOT, 'tests', 'out', 'corpus-charts');
// File, and the charts its import keeps: charts on chart sheets are not read,
// and a chart whose every series reads a defined name goes.
const FILES = [
  ['poi/60509.xlsx', 1], ['poi/123233_charts.xlsx', 4], ['poi/chartTitle_noTitle.xlsx', 1], ['poi/clone_sheet.xlsx', 2],
  ['poi/45540_classic_Header.xlsx', 2], ['poi/WithChartSheet.xlsx', 0], ['readers/any_sheets.xlsx', 0], ['readers/issue438.xlsx', 0],
  ['poi/dataValidationTableRange.xlsx', 0],
];

test('the corpus charts draw from their imported cells', { skip: !(fs.existsSync(DUMP) && fs.existsSync(CORPUS)) && 'build/xlsx_dump or the corpus is missing' }, async (t) => {
  const { page, errors, close } = await openPage({ viewport: { width: 1400, height: 1000 } });
  t.after(close);
  fs.mkdirSync(OUT, { recursive: true });
  for (const [file, count] of FILES) {
    const reply = JSON.parse(execFileSync(DUMP, [path.join(CORPUS, file)], { encoding: 'utf8', maxBuffer: 1 << 28 }));
    const seen = await page.evaluate((reply) => {
      // The object layer's geometry, or the least of it while the layer is not on the page.
      const rectOf = window.SheetObjects && SheetObjects.rectOf ? SheetObjects.rectOf : (a, g) => {
        const x = g.colStart(a.from[0]) + a.from[2], y = g.rowStart(a.from[1]) + a.from[3];
        return { x, y, w: Math.max(0, g.colStart(a.to[0]) + a.to[2] - x), h: Math.max(0, g.rowStart(a.to[1]) + a.to[3] - y) };
      };
      const built = SheetXlsxImport.build(reply, () => new SheetCells.Cells(), SheetFunctions.originOf);
      const wb = SheetWorkbook.load({ sheets: built.sheets, names: built.names, activeId: 1, nextId: built.sheets.length + 1 });
      wb.recalcAll();
      const read = (name, c, r) => { const id = wb.idFor(name); const s = id == null ? null : wb.store(id); return s ? s.value(c, r) : null; };
      read.used = (name) => { const id = wb.idFor(name); const s = id == null ? null : wb.store(id); return s ? s.used() : null; };
      document.body.replaceChildren();
      document.body.style.cssText = 'margin:0;background:#fff';
      const out = [];
      for (const sheet of wb.sheets) {
        const charts = (sheet.objects || []).filter((o) => o.kind === 'chart');
        if (!charts.length) continue;
        const size = (sizes, fallback) => (i) => (sizes && typeof sizes[i] === 'number' ? sizes[i] : fallback);
        const cw = size(sheet.layout && sheet.layout.cols, 104), rh = size(sheet.layout && sheet.layout.rows, 24);
        const start = (sz) => (i) => { let x = 0; for (let k = 0; k < i; k++) x += sz(k); return x; };
        const g = { colStart: start(cw), rowStart: start(rh), colSize: cw, rowSize: rh };
        const wall = document.createElement('div');
        wall.className = 'corpus-sheet';
        wall.style.cssText = 'position:relative;background:#fff';
        document.body.appendChild(wall);
        let right = 0, bottom = 0;
        for (const ch of charts) {
          const r = rectOf(ch.anchor, g);
          const box = document.createElement('div');
          box.style.cssText = 'position:absolute;border:1px solid #d8dde6;left:' + r.x + 'px;top:' + r.y + 'px;width:' + r.w + 'px;height:' + r.h + 'px';
          const markup = SheetCharts.svgOf(ch, read, r.w, r.h);
          const svg = new DOMParser().parseFromString(markup, 'image/svg+xml').documentElement;
          box.appendChild(document.importNode(svg, true));
          wall.appendChild(box);
          right = Math.max(right, r.x + r.w + 2);
          bottom = Math.max(bottom, r.y + r.h + 2);
          const data = SheetCharts.resolve(ch, read);
          out.push({
            sheet: sheet.name, type: ch.type, title: ch.title, legend: ch.legend, series: data.series.map((s) => s.name),
            labels: data.labels.slice(0, 8), marks: box.querySelectorAll('.chart-columns rect, .chart-bars rect, .chart-slices path, .chart-points circle, .chart-lines circle, .chart-areas polygon').length,
          });
        }
        wall.style.width = right + 'px';
        wall.style.height = bottom + 'px';
      }
      return out;
    }, reply);
    assert.equal(seen.length, count, file);
    for (const s of seen) assert.ok(s.marks > 0, file + ' ' + s.sheet + ': ' + JSON.stringify(s));
    const walls = page.locator('.corpus-sheet');
    for (let i = 0; i < await walls.count(); i++) {
      await walls.nth(i).screenshot({ path: path.join(OUT, path.basename(file, '.xlsx') + '-' + (i + 1) + '.png') });
    }
    t.diagnostic(file + ': ' + JSON.stringify(seen));
  }
  assert.deepEqual(errors, []);
});
