'use strict';
// Print page speed: the preview drawn again after one setup change on a
// 100,000-row sheet (the change, the workbook read as print sheets, and one
// layout that counts the pages and draws the shown one) beside the floor,
// the page layout of the shown page alone over print sheets already made, in
// the same run (goal: within 1.5x). Both alternate portrait and landscape and
// take turns, and each time is the best of the runs.
//
//   node bench/print-page/run.js
const { loadPage } = require('../../tests/js/helpers/page.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'sheet-images', 'cells', 'looks',
  'grid-style', 'sheet-print', 'print-page');
const PP = globalThis.SheetPrintPage;
const P = globalThis.SheetPrint;
const G = globalThis.SheetGridStyle;
const { Cells } = globalThis.SheetCells;
const CSS = { fontFamilyCss: G.fontFamilyCss, borderCss: G.borderCss, gradientCss: G.gradientCss };

const ROWS = 100000;
const COLS = 6;
const cells = new Cells();
const cols = [], rows = [], texts = [];
for (let r = 0; r < ROWS; r++) {
  for (let c = 0; c < COLS; c++) { cols.push(c); rows.push(r); texts.push(c === 0 ? 'item ' + (r + 1) : String((r + 1) * (c + 1) * 1.25)); }
}
cells.setCells(cols, rows, texts);
for (let r = 0; r < ROWS; r += 10) cells.setStyle(1, r, { fill: '#fff2cc', nf: '0.00' });
const entry = { id: 1, name: 'Sheet1', cells, layout: { cols: { 0: 160 }, rows: {} }, keep: { merges: [], page: null }, objects: [] };
const book = { sheets: [entry] };
const opts = (only) => ({ css: CSS, only, title: 'Bench', file: 'bench.wbkq', path: '', date: '2026-12-16', time: '12:00' });

const RUNS = 21;
const times = { redraw: Infinity, floor: Infinity };
const made = {};
let pages = 0;
const clock = (key, fn) => {
  const t0 = process.hrtime.bigint();
  const out = fn();
  times[key] = Math.min(times[key], Number(process.hrtime.bigint() - t0) / 1e6);
  return out;
};
for (let i = 0; i < RUNS; i++) {
  const way = i % 2 ? 'landscape' : 'portrait';
  // What the page does after a change: the record, then the preview from page 1.
  pages = clock('redraw', () => {
    entry.keep.page = PP.changed(entry.keep.page, 'print-orientation', way, { c0: 0, r0: 0, c1: 0, r1: 0 });
    const list = PP.printSheets(book, [1], null, {});
    return P.layout(list, opts(1)).pages;
  });
  made[way] = made[way] || PP.printSheets(book, [1], null, {});
  clock('floor', () => P.layout(made[way], opts(1)).html.length);
}
const redraw = { ms: times.redraw, out: { pages } };
const floor = { ms: times.floor };

console.log('preview redraw after a setup change, ' + ROWS + ' rows (' + redraw.out.pages + ' pages): ' + redraw.ms.toFixed(1) + ' ms');
console.log('floor, the shown page laid out alone: ' + floor.ms.toFixed(1) + ' ms');
console.log('ratio: ' + (redraw.ms / floor.ms).toFixed(2) + 'x (goal 1.5x)');
