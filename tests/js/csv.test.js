'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'cells', 'workbook', 'csv');
const C = globalThis.SheetCsv;
const { Cells } = globalThis.SheetCells;

test('parse: quotes, separators and line ends', () => {
  const cases = [
    ['', ',', []],
    ['a,b\r\nc,d\r\n', ',', [['a', 'b'], ['c', 'd']]],
    ['a,"b,c",d', ',', [['a', 'b,c', 'd']]],
    ['"say ""hi""",x', ',', [['say "hi"', 'x']]],
    ['ab"c,d', ',', [['ab"c', 'd']]],
    ['"two\nlines",z\nnext', ',', [['two\nlines', 'z'], ['next']]],
    ['a,\n', ',', [['a', '']]],
    ['a\rb\nc', ',', [['a'], ['b'], ['c']]],
    ['"open to the end\n,x', ',', [['open to the end\n,x']]],
    ['a\tb,c\n', '\t', [['a', 'b,c']]],
    ['"q"tail,x', ',', [['qtail', 'x']]],
  ];
  for (const [text, sep, want] of cases) assert.deepEqual(C.parse(text, { sep }), want, JSON.stringify(text));
  assert.equal(C.sepFor('notes.TSV'), '\t');
  assert.equal(C.sepFor('a.tab'), '\t');
  assert.equal(C.sepFor('a.txt'), ',');
});

test('toSource keeps identifiers and formula text as text; plan skips empty fields', () => {
  const cases = [['', ''], ['007', "'007"], ['-01', "'-01"], ['+05', "'+05"], ['0', '0'], ['0.5', '0.5'],
    ['=SUM(A1)', "'=SUM(A1)"], ["'abc", "''abc"], ['12', '12'], ['text', 'text']];
  for (const [field, src] of cases) assert.equal(C.toSource(field), src, field);
  const rows = Array.from({ length: 5000 }, (_, r) => (r % 1000 === 0 ? ['', 'x', ''] : ['', '', '']));
  assert.deepEqual(C.plan(rows), [0, 1000, 2000, 3000, 4000].map((r) => ({ c: 1, r, src: 'x' })));
  assert.deepEqual(C.shape([['a'], ['a', 'b', 'c'], []]), { rows: 3, width: 3 });
});

test('toCsv: the used rectangle, quoted where needed, CR LF after every row', () => {
  const cells = new Cells();
  assert.equal(C.toCsv(cells), '');
  cells.set(1, 1, 'a,b');
  cells.set(2, 1, 'say "x"');
  cells.set(1, 2, '12');
  cells.set(2, 3, 'two\nlines');
  assert.equal(C.toCsv(cells), '"a,b","say ""x"""\r\n12,\r\n,"two\nlines"\r\n');
});

test('toCsv: each field is the text the grid shows for the cell\'s look', () => {
  const V = globalThis.SheetValues;
  const cases = [
    // [source, look]
    ['0.6041666666666666', { nf: 'builtin:18' }],
    ['44348', { fmt: 'date', datefmt: 'builtin:14' }],
    ['-3800', { fmt: 'accounting', acctfmt: 'builtin:44', cur: '$', dp: 2 }],
    ['0.25', { nf: '0.0%' }],
    ['13.4164078649987', { font: 'Arial' }],
  ];
  const cells = new Cells();
  cases.forEach(([src, look], i) => { cells.set(0, i, src); cells.setStyle(0, i, look); });
  const fields = C.toCsv(cells).split('\r\n').slice(0, cases.length);
  const expected = cases.map(([, look], i) => V.formatStyled(cells.value(0, i), look));
  assert.deepEqual(fields.map((f) => f.replace(/^"|"$/g, '')), expected);
  assert.deepEqual(expected.slice(0, 4), ['2:30 PM', '2021-06-01', '($3,800.00)', '25.0%']);
});

test('a table read back and written out again keeps its fields', () => {
  const text = '\uFEFFid,name,note\r\n007,Ann,"line one\nline two"\r\n' +
    Array.from({ length: 100000 }, (_, i) => i + ',n' + i + ',x').join('\r\n') + '\r\n';
  const rows = C.parse(text.replace(/^\uFEFF/, ''));
  assert.equal(rows.length, 100002);
  assert.deepEqual(rows[1], ['007', 'Ann', 'line one\nline two']);
  const cells = new Cells();
  for (const w of C.plan(rows)) cells.set(w.c, w.r, w.src);
  const out = C.toCsv(cells);
  assert.equal(out, text.replace(/^\uFEFF/, ''));
});

test('toCsv: a General number keeps 15 significant digits, a cell with a look is written as it shows', () => {
  // [source, look, field]
  const cases = [
    ['=5/3', null, '1.66666666666667'],
    ['=-1/7', null, '-0.142857142857143'],
    ['=0.1+0.2', null, '0.3'],
    ['=1/3*1E12', null, '333333333333.333'],
    ['=2^70', null, '1.18059162071741E+21'],
    ['=PI()/1E9', null, '3.14159265358979E-9'],
    ['123456789012345', null, '123456789012345'],
    ['=5/3', { b: true }, '1.66666666666667'],
    ['=5/3', { nf: 'General' }, '1.66666666666667'],
    ['0.125', { nf: '0.00' }, '0.13'],
    ['0.125', { fmt: 'percent', dp: 1 }, '12.5%'],
    ['15%', null, '15%'],
    ['1.50', null, '1.50'],
    ['TRUE', null, 'TRUE'],
  ];
  const cells = new Cells();
  cases.forEach(([src, look], i) => { cells.set(0, i, src); if (look) cells.setStyle(0, i, look); });
  const rows = C.parse(C.toCsv(cells));
  cases.forEach(([src, look, field], i) => assert.equal(rows[i][0], field, src + ' ' + JSON.stringify(look)));
  // Read back, a General field is the number to 15 digits.
  cases.forEach(([src, look], i) => {
    const v = cells.value(0, i);
    if (look || v.type !== 'number' || v.format) return;
    assert.equal(Number(rows[i][0]), Number(v.n.toPrecision(15)), src);
  });
});
