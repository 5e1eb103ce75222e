'use strict';
// Page layout speed: every page of a 100,000-row by 10-column styled sheet
// beside the floor of formatting the same cells and joining their texts into
// one string (goal: within 3x), and one preview page of a 1,000,000-row sheet
// beside cutting it into pages alone (goal: within 1.5x). Prints one figure
// per line; each time is the best of a few runs.
//
//   node bench/print/layout.js
const P = require('../../src/print/sheet-print.js');
require('../../src/model/values.js');
const G = require('../../src/grid/grid-style.js');

const CSS = { fontFamilyCss: G.fontFamilyCss, borderCss: G.borderCss, gradientCss: G.gradientCss };
const COLS = 10;
const STYLES = [
  { font: 'Arial', size: 11, borders: { b: 'thin' }, fill: '#eeeeee' },
  { b: true, color: '#333333', align: 'right' },
  null,
];
const value = (c, r) => (c % 3 === 0 ? 'item ' + r : r * 1.25 + c);

function sheetOf(rows) {
  const setup = P.setupOf({ print_gridlines: true, repeat_rows: [0, 0] }, null);
  return {
    name: 'Bench', setup, region: [0, 0, COLS - 1, rows - 1],
    colPx: () => 80, rowPx: () => 20,
    cell: (c, r) => {
      const v = value(c, r);
      return { text: G.formatValue(v), kind: typeof v === 'number' ? 'num' : 'text', style: STYLES[(c + r) % 3] };
    },
    merges: [], objects: [],
  };
}

function best(f, n) {
  let t = Infinity, out;
  for (let i = 0; i < n; i++) {
    const t0 = process.hrtime.bigint();
    out = f();
    t = Math.min(t, Number(process.hrtime.bigint() - t0) / 1e6);
  }
  return { ms: t, out };
}

const ROWS = 100000;
const sheet = sheetOf(ROWS);
// Taken in turns, so that a busy machine slows both alike.
let floor = { ms: Infinity }, all = { ms: Infinity };
for (let i = 0; i < 3; i++) {
  const f = best(() => {
    const parts = [];
    for (let r = 0; r < ROWS; r++) for (let c = 0; c < COLS; c++) parts.push(G.formatValue(value(c, r)));
    return parts.join('').length;
  }, 1);
  const a = best(() => P.layout([sheet], { css: CSS }), 1);
  if (f.ms < floor.ms) floor = f;
  if (a.ms < all.ms) all = a;
}
console.log('layout of every page, ' + ROWS + ' x ' + COLS + ' styled: ' + all.ms.toFixed(0) + ' ms (' + all.out.pages + ' pages, ' +
  (all.out.runs.reduce((s, h) => s + h.length, 0) / 1048576).toFixed(1) + ' MiB of markup)');
console.log('floor, formatting and joining the same cells: ' + floor.ms.toFixed(0) + ' ms');
console.log('ratio to the floor: ' + (all.ms / floor.ms).toFixed(2) + ' (goal 3)');

const BIG = 1000000;
const big = sheetOf(BIG);
let cut = { ms: Infinity }, preview = { ms: Infinity };
for (let i = 0; i < 10; i++) {
  const a = best(() => P.paginate(big, P.pageBox(big.setup)), 1), b = best(() => P.layout([big], { css: CSS, only: 1 }), 1);
  if (a.ms < cut.ms) cut = a;
  if (b.ms < preview.ms) preview = b;
}
console.log('one preview page of ' + BIG + ' rows: ' + preview.ms.toFixed(1) + ' ms (' + preview.out.pages + ' pages counted)');
console.log('paginate alone: ' + cut.ms.toFixed(1) + ' ms');
console.log('ratio to paginate: ' + (preview.ms / cut.ms).toFixed(2) + ' (goal 1.5)');
