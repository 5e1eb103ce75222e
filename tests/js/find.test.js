'use strict';
// Find over the cell stores of a workbook, in both "look in" modes.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'numfmt', 'cells', 'find');
const Find = globalThis.SheetFind;

// A store without an evaluator: what is measured is the search.
function store(cells, styles) {
  const warn = console.warn;
  console.warn = () => {};
  let s;
  try { s = new globalThis.SheetCells.Cells(); } finally { console.warn = warn; }
  for (const [c, r, text] of cells) s.set(c, r, text);
  for (const [c, r, style] of styles || []) s.setStyle(c, r, style);
  return s;
}

test('column letters', () => {
  const rows = [[0, 'A'], [25, 'Z'], [26, 'AA'], [51, 'AZ'], [52, 'BA'], [701, 'ZZ'], [702, 'AAA'], [16383, 'XFD']];
  for (const [c, letters] of rows) assert.equal(Find.column(c), letters, String(c));
});

test('matcher: containing or whole, with and without case', () => {
  const rows = [
    // [query, opts, text, matches]
    ['ab', {}, 'xABy', true],
    ['ab', { matchCase: true }, 'xABy', false],
    ['AB', { matchCase: true }, 'xABy', true],
    ['ab', { entireCell: true }, 'AB', true],
    ['ab', { entireCell: true }, 'abc', false],
    ['Ab', { entireCell: true, matchCase: true }, 'ab', false],
    ['ß', {}, 'STRASSE', false],
    ['İ', {}, 'i̇', true],
  ];
  for (const [q, opts, text, hit] of rows) assert.equal(Find.matcher(q, opts)(text), hit, JSON.stringify([q, opts, text]));
  assert.equal(Find.matcher('', {}), null);
  assert.equal(Find.matcher(null, {}), null);
});

test('values: what the cell shows, in its look; formulas: what was typed', () => {
  const cells = store([
    [0, 0, '10'], [0, 1, '1.5'], [0, 2, '1'], [0, 3, '0.5'], [0, 4, '2'], [1, 0, '=A2*A5'], [1, 1, 'one'],
  ], [[0, 3, { nf: '0%' }], [5, 5, { b: true }]]);
  const sheets = [{ id: 's1', name: 'Data', cells: cells }];
  const addresses = (q, opts) => Find.find(sheets, q, opts, 's1').rows.map((h) => h.address + '=' + h.text);
  assert.deepEqual(addresses('1', { lookIn: 'values' }), ['A1=10', 'A2=1.5', 'A3=1']);
  assert.deepEqual(addresses('1', { lookIn: 'values', entireCell: true }), ['A3=1']);
  assert.deepEqual(addresses('50%', { lookIn: 'values' }), ['A4=50%']);
  assert.deepEqual(addresses('a2', { lookIn: 'formulas' }), ['B1==A2*A5']);
  assert.deepEqual(addresses('ONE', { matchCase: true }), []);
  // a styled empty cell is never a hit
  assert.deepEqual(Find.find(sheets, 'b', { lookIn: 'values' }, 's1').total, 0);
});

test('the workbook from the active sheet round; the list stops at the limit, the count does not', () => {
  const sheet = (id, n) => ({ id: id, name: 'S' + id, cells: store(Array.from({ length: n }, (_, i) => [i % 3, Math.floor(i / 3), 'hit ' + i])) });
  const sheets = [sheet(1, 1), sheet(2, 1), sheet(3, 2), sheet(4, 1)];
  const found = Find.find(sheets, 'hit', { scope: 'workbook' }, 3);
  assert.deepEqual(found.rows.map((h) => h.sheet + '!' + h.address), ['S3!A1', 'S3!B1', 'S4!A1', 'S1!A1', 'S2!A1']);
  assert.equal(found.rows[0].sheetId, 3);
  assert.equal(Find.find(sheets, 'hit', { scope: 'sheet' }, 3).total, 2);

  const big = [sheet(1, 600)];
  const many = Find.find(big, 'HIT', {}, 1);
  assert.equal(many.total, 600);
  assert.equal(many.rows.length, 500);
  assert.deepEqual(many.rows.slice(0, 4).map((h) => h.address), ['A1', 'B1', 'C1', 'A2']);
  assert.equal(Find.find(big, 'hit', {}, 1, 10).rows.length, 10);
  assert.deepEqual(Find.find(big, '', {}, 1), { rows: [], total: 0 });
});
