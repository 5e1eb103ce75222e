'use strict';
// Kept Excel settings in the own format: every value is checked against its
// shape on the way in and out, and a damaged entry costs only itself.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

const { keepjson: K } = loadPage('keepjson');
const S = K.shapes;

test('shapes: what each accepts and what it counts', () => {
  const cases = [
    // [shape, value, cleaned (undefined: fails), dropped inside]
    [S.int, 4294967295, 4294967295, 0],
    [S.int, 4294967296, undefined, 0],
    [S.int, -1, undefined, 0],
    [S.int, 1.5, undefined, 0],
    [S.num, -0.25, -0.25, 0],
    [S.num, Infinity, undefined, 0],
    [S.bool, 0, undefined, 0],
    [S.str, 'x'.repeat(40000), 'x'.repeat(40000), 0],
    [S.str, 'x'.repeat(40001), undefined, 0],
    [S.pat(/^a+$/), 'aab', undefined, 0],
    [S.opt(S.int), null, null, 0],
    [S.opt(S.int), undefined, null, 0],
    [S.opt(S.int), 'x', undefined, 0],
    [S.tuple([S.int, S.str]), [1, 'a'], [1, 'a'], 0],
    [S.tuple([S.int, S.str]), [1, 'a', 2], undefined, 0],
    [S.tuple([S.int, S.str]), [1, 2], undefined, 0],
    [S.list(S.int), [1, 'x', 2, -3], [1, 2], 2],
    [S.list(S.int, 2), [1, 2, 3], undefined, 0],
    [S.list(S.int, 10, 2), [1, 'x'], undefined, 1],
    [S.map(S.int, /^[0-9]+$/), { 1: 2, a: 3, 4: 'x' }, { 1: 2 }, 2],
    [S.map(S.any), [1], undefined, 0],
    [S.obj({ a: S.int, b: S.str }, ['a']), { b: 'x', a: 1, c: 9 }, { a: 1, b: 'x' }, 0],
    [S.obj({ a: S.int, b: S.str }, ['a']), { a: 1, b: 2 }, { a: 1 }, 1],
    [S.obj({ a: S.int, b: S.str }, ['a']), { b: 'x' }, undefined, 0],
    [S.obj({ a: S.int }, ['a']), { a: 'x' }, undefined, 0],
  ];
  for (const [shape, value, want, dropped] of cases) {
    const counter = { dropped: 0 };
    assert.deepEqual(K.clean(shape, value, counter), want, JSON.stringify(value));
    assert.equal(counter.dropped, dropped, 'dropped for ' + JSON.stringify(value));
  }
  // A cleaned object lists its members in its shape's order.
  assert.deepEqual(Object.keys(K.clean(S.obj({ a: S.int, b: S.int }), { b: 1, a: 2 })), ['a', 'b']);
});

test('a sheet block: damaged entries cost themselves', () => {
  const block = JSON.parse(JSON.stringify({
    state: 'veryHidden',
    validations: [
      { ranges: [[0, 0, 0, 0]], kind: 'list' }, // no formula1: dropped, one
      { ranges: [[0, 0, 0, 0]], kind: 'list', formula1: '1', error_style: 5, show_error: true }, // one
      { ranges: [], kind: 'list', formula1: '1' }, // no range: dropped, one
    ],
    tab_color: '12345',
    row_levels: { 4: 9, 5: 2, x: 1 }, // the bad name counts, the level out of range does not
    settings: { 'sheetView@zoomScale': '90', 'bad name': '1' },
    default_col_px: 0,
    hidden_rows: 'no',
    page: null,
  }));
  block.protect = JSON.parse('{"__proto__": "x", "sheet": "1"}');
  const { keep, dropped } = K.sheetFromJson(block);
  assert.deepEqual(keep, {
    protect: { sheet: '1' },
    validations: [{ ranges: [[0, 0, 0, 0]], kind: 'list', formula1: '1', show_error: true }],
    settings: { 'sheetView@zoomScale': '90' },
    rowLevels: { 5: 2 },
    hidden: true,
    veryHidden: true,
  });
  assert.equal(dropped, 8);
  for (const [colour, kept] of [['12345', false], ['A1b2C3', true], ['A1B2C3D4', true], ['GGGGGG', false]]) {
    assert.equal(K.sheetFromJson({ tab_color: colour }).keep.tabColor, kept ? colour : undefined, colour);
  }
  assert.deepEqual(K.sheetFromJson({ state: 'hidden' }).keep, { hidden: true });
});

test('workbook settings: what is left out inside is not counted', () => {
  const calc = { mode: 'auto', settings: { nothing: 'x', 'workbookPr@date1904': '1' }, protect: { lockStructure: '1' }, xnames: [{ name: 'N' }] };
  assert.deepEqual(K.bookFromJson({ calc, defaults: { font_size: 'big' } }), {
    calc: { mode: 'auto', settings: { 'workbookPr@date1904': '1' }, protect: { lockStructure: '1' }, xnames: [] },
    defaults: {},
    dropped: 0,
  });
  assert.deepEqual(K.bookFromJson({ calc: [1], defaults: 'x' }), { calc: null, defaults: null, dropped: 2 });
  assert.deepEqual(K.bookFromJson({}), { calc: null, defaults: null, dropped: 0 });
});

test('workbook protection keeps its algorithm through a save and an open', () => {
  const protect = {
    workbookAlgorithmName: 'SHA-512', workbookHashValue: 'ab+/cd==', workbookSaltValue: 'c2FsdA==',
    workbookSpinCount: '100000', lockStructure: '1',
  };
  const lines = K.bookToLines({ protect }, null, '');
  const back = K.bookFromJson(JSON.parse('{' + lines.join('').replace(/,$/, '') + '}'));
  assert.equal(back.dropped, 0);
  assert.deepEqual(back.calc.protect, protect);
  // Other characters still cost their entry only.
  assert.deepEqual(K.bookFromJson({ calc: { protect: { lockStructure: '1', workbookHashValue: 'a b' } } }).calc.protect,
    { lockStructure: '1' });
});

test('lines written for a sheet and for the workbook', () => {
  const keep = {
    hidden: true,
    merges: [[0, 0, 1, 1]], // written by the cells part, not here
    page: { landscape: true, bogus: 1 },
    protect: {},
    validations: [{ ranges: [[0, 0, 0, 0]], kind: 'whole', formula1: '1' }, { kind: 'broken' }],
    conditional: [{ kind: 'broken' }],
    defaultColPx: 0,
    defaultRowPx: 30,
    tabColor: 'ff0000',
    hiddenRows: [1, 2],
    rowLevels: { 1: 8, 2: 3 },
    colLevels: { 1: 9 },
  };
  assert.deepEqual(K.sheetToLines(keep, '  '), [
    '  "state": "hidden",',
    '  "page": {"landscape":true},',
    '  "validations": [',
    '    {"ranges":[[0,0,0,0]],"kind":"whole","formula1":"1"}',
    '  ],',
    '  "default_row_px": 30,',
    '  "tab_color": "ff0000",',
    '  "hidden_rows": [1,2],',
    '  "row_levels": {"2":3},',
  ]);
  assert.deepEqual(K.sheetToLines(null, ''), []);
  const calc = { mode: 'manual', opaque: { parts: [1] }, settings: {} };
  assert.deepEqual(K.bookToLines(calc, { font_name: 'Arial' }, '  '), [
    '  "calc": {"mode":"manual","settings":{}},',
    '  "defaults": {"font_name":"Arial"},',
  ]);
  assert.deepEqual(K.bookToLines({ opaque: {} }, null, ''), []);
  // What was written reads back as it was.
  const block = JSON.parse('{' + K.sheetToLines(keep, '').join('').replace(/,$/, '') + '}');
  const back = K.sheetFromJson(block);
  assert.equal(back.dropped, 0);
  assert.deepEqual(back.keep.validations, [keep.validations[0]]);
});
