'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');
const { formula: F } = loadPage('formula');

test('shift moves the relative parts of every reference', () => {
  const rows = [
    // [text, dc, dr, result]
    ['=A1+$B$2+B$3+$C4', 1, 1, '=B2+$B$2+C$3+$C5'],
    ['=A1', -1, 0, '=#REF!'],
    ['=Data!A1', -1, 0, '=#REF!'],
    ['=SUM(A1:B2)', 0, -1, '=SUM(#REF!)'],
    ['=SUM(Data!A2:B5)', 0, -1, '=SUM(Data!A1:B4)'],
    ["=SUM('My data'!B2:A5)", 1, 0, "=SUM('My data'!C2:B5)"],
    ['=SUM($A1:A$2)', 3, 3, '=SUM($A4:D$2)'],
    ['=SUM($A$1:$B$2)', -5, -5, '=SUM($A$1:$B$2)'],
    ['=$A1+A$1', -1, -1, '=#REF!+#REF!'],
    ['="A1"&A1', 0, 1, '="A1"&A2'],
    ['=LOG10(A1)', 0, 1, '=LOG10(A2)'],
    ['=A1#', 2, 0, '=C1#'],
    ['=SUM(A1#)+Data!A1 #', -1, 0, '=SUM(#REF!)+#REF!'],
    ['=A1:B2#', 0, -1, '=#REF!'],
    ['=sum( a1 : b2 )*2', 1, 0, '=sum( B1 : C2 )*2'],
    ['=A1 + A1', 0, 0, '=A1 + A1'],
    ['=a1', 0, 0, '=a1'],
    ['=XFD1', 1, 0, '=#REF!'],
    ['=A1048576+SUM(A1048575:B1048576)', 0, 1, '=#REF!+SUM(#REF!)'],
    ['=SUM(XFC1:XFD1)', 1, 0, '=SUM(#REF!)'],
    ['=Data! A1', -1, 0, '=#REF!'],
    ['B2*2', 1, 1, 'C3*2'],
    ['=#REF!+1', 1, 1, '=#REF!+1'],
    ['=SUM(A1:A2:B3)', 0, 1, '=SUM(A2:A3:B4)'],
  ];
  for (const [src, dc, dr, want] of rows) assert.equal(F.shift(src, dc, dr), want, src + ' by ' + dc + ',' + dr);
});

test('shift raises the tokenizer error for text that does not tokenize', () => {
  assert.throws(() => F.shift('="abc&A1', 0, 1), { message: 'unterminated string' });
  assert.throws(() => F.shift("='Data!A1", 0, 1), { message: 'unterminated sheet name' });
  assert.throws(() => F.shift("='Data'A1", 0, 1), { message: 'a quoted sheet name needs a ! after it' });
  assert.throws(() => F.shift('=A1~', 0, 1), { message: 'unexpected character "~" at 3' });
});

test('restructure follows inserted and deleted lines', () => {
  const all = () => true;
  const home = (name) => name === null || name.toLowerCase() === 'data';
  const rows = [
    // [text, axis, at, count, affects, result]
    ['=SUM(A2:A10)', 'row', 4, 2, all, '=SUM(A2:A12)'],
    ['=SUM(A2:A10)', 'row', 1, 2, all, '=SUM(A4:A12)'],
    ['=SUM(A2:A10)', 'row', 10, 2, all, '=SUM(A2:A10)'],
    ['=SUM(A2:A10)', 'row', 9, 2, all, '=SUM(A2:A12)'],
    ['=SUM(A2:A10)', 'row', 4, -2, all, '=SUM(A2:A8)'],
    ['=A5', 'row', 4, -1, all, '=#REF!'],
    ['=Data!A5', 'row', 4, -1, all, '=#REF!'],
    ['=A5#*2', 'row', 4, -1, all, '=#REF!*2'],
    ['=A5', 'row', 3, -1, all, '=A4'],
    ['=A5', 'row', 5, -1, all, '=A5'],
    ['=SUM(A5:A6)', 'row', 4, -2, all, '=SUM(#REF!)'],
    ['=SUM(A4:A8)', 'row', 2, -3, all, '=SUM(A3:A5)'],
    ['=SUM(A3:A6)', 'row', 3, -2, all, '=SUM(A3:A4)'],
    ['=SUM(A8:A4)', 'row', 2, -3, all, '=SUM(A5:A3)'],
    ['=$A$10', 'row', 0, 1, all, '=$A$11'],
    ['=SUM(A10:A2)', 'row', 4, 2, all, '=SUM(A12:A2)'],
    ['=SUM(A1:D1)', 'col', 1, 2, all, '=SUM(A1:F1)'],
    ['=SUM(A1:D1)', 'col', 0, -1, all, '=SUM(A1:C1)'],
    ['=$C$3+C3', 'col', 2, -1, all, '=#REF!+#REF!'],
    ['=B2*C$7', 'col', 0, 1, all, '=C2*D$7'],
    ['=B2*C$7', 'row', 0, 1, all, '=B3*C$8'],
    ['=Other!A5', 'row', 0, 1, home, '=Other!A5'],
    ["='Other'!A5:A9+Data!A5+A5", 'row', 0, 1, home, "='Other'!A5:A9+Data!A6+A6"],
    ['="A5"&A5', 'row', 0, 1, all, '="A5"&A6'],
    ['=A5', 'row', 0, 0, all, '=A5'],
    ['A5', 'row', 0, 1, all, 'A5'],
    ['="open', 'row', 0, 1, all, '="open'],
    // lines pushed off the far edge
    ['=A1048576', 'row', 4, 1, all, '=#REF!'],
    ['=SUM(A5:A1048576)', 'row', 4, 2, all, '=SUM(A7:A1048576)'],
    ['=SUM(A1048575:A1048576)', 'row', 4, 2, all, '=SUM(#REF!)'],
    ['=SUM(A1048576:A5)', 'row', 0, 1, all, '=SUM(A1048576:A6)'],
    ['=XFD1+SUM(A1:XFD1)', 'col', 0, 1, all, '=#REF!+SUM(B1:XFD1)'],
    ['=SUM(5:1048576)', 'row', 0, 3, all, '=SUM(8:1048576)'],
    ['=SUM(1048575:1048576)', 'row', 0, 3, all, '=SUM(#REF!)'],
  ];
  for (const [src, axis, at, count, affects, want] of rows) {
    assert.equal(F.restructure(src, axis, at, count, affects), want, [src, axis, at, count].join(' '));
  }
  // affects is asked with the name as meant, or null for no qualifier
  const asked = [];
  F.restructure("=A1+'It''s'!B2+Q1!C3:D4", 'row', 0, 1, (n) => asked.push(n));
  assert.deepEqual(asked, [null, "It's", 'Q1']);
});

test('renameSheet and quoteSheet', () => {
  const rows = [
    ['=Data!A1+\'data\'!B1&"Data!C1"', 'Data', 'Q3 figures', '=\'Q3 figures\'!A1+\'Q3 figures\'!B1&"Data!C1"'],
    ['=Data!A1', 'Data', 'Figures', '=Figures!A1'],
    ["='Q3 figures'!A1:B2", 'q3 FIGURES', "It's", "='It''s'!A1:B2"],
    ['=Database!A1', 'Data', 'X', '=Database!A1'],
    ['=SUM( Data!A1 )', 'Data', '2024', "=SUM( '2024'!A1 )"],
    ['Data!A1', 'Data', 'X', 'Data!A1'],
    ['="Data!A1', 'Data', 'X', '="Data!A1'],
  ];
  for (const [src, from, to, want] of rows) assert.equal(F.renameSheet(src, from, to), want, src);

  const names = [['Q1', 'Q1'], ['Sheet 1', "'Sheet 1'"], ["It's", "'It''s'"], ['2024', "'2024'"], ['_x.1', '_x.1'], ['Données', 'Données'], ['a-b', "'a-b'"], ['', "''"]];
  for (const [name, want] of names) {
    assert.equal(F.quoteSheet(name), want, name);
    // what quoteSheet writes reads back as the same sheet
    assert.equal(F.parse('=' + want + '!A1').sheetName, name, name);
  }
});

test('closeBrackets closes what a person left open', () => {
  const rows = [
    ['=SUM(B4:D5', '=SUM(B4:D5)'],
    ['=IF(A1,SUM(B1', '=IF(A1,SUM(B1))'],
    ['=A1)', '=A1)'],
    ['=(A1))+(', '=(A1))+('],
    ['="("', '="("'],
    ['=SUM("x', '=SUM("x'],
    ['=SUM(A1)', '=SUM(A1)'],
    ['SUM(A1', 'SUM(A1'],
    ["=SUM('Q (1)'!A1", "=SUM('Q (1)'!A1)"],
  ];
  for (const [src, want] of rows) assert.equal(F.closeBrackets(src), want, src);
});

test('rewriters never raise on hostile text, except shift as told', () => {
  const texts = ['=' + '('.repeat(100000), '=' + 'A1+'.repeat(200000) + 'A1', '="' + 'x'.repeat(1 << 20), '=\u0000\uffff'];
  for (const t of texts) {
    assert.equal(typeof F.restructure(t, 'row', 0, 1, () => true), 'string');
    assert.equal(typeof F.renameSheet(t, 'A', 'B'), 'string');
    assert.equal(typeof F.closeBrackets(t), 'string');
  }
  assert.equal(F.closeBrackets('=' + '('.repeat(3)), '=((()))');
  assert.equal(F.shift('=' + 'A1+'.repeat(200000) + 'A1', 0, 1), '=' + 'A2+'.repeat(200000) + 'A2');
});

test('formulas Excel saved survive rewriting', () => {
  const fs = require('node:fs');
  const path = require('node:path');
  const file = path.join(__dirname, '..', 'fixtures', 'formulas', 'excel-calc.tsv');
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    if (!line) continue;
    const src = '=' + line.split('\t')[1];
    let parsed = true;
    try {
      F.parse(src);
    } catch (e) {
      parsed = false;
    }
    if (!parsed) continue;
    // a move and its inverse give the text back; the moved text still parses
    const moved = F.shift(src, 2, 3);
    F.parse(moved);
    assert.equal(F.shift(moved, -2, -3), src, src);
    // inserting lines and deleting them again gives the text back
    const grown = F.restructure(src, 'row', 0, 5, () => true);
    F.parse(grown);
    assert.equal(F.restructure(grown, 'row', 0, -5, () => true), src, src);
    assert.equal(F.renameSheet(src, 'No such sheet', 'X'), src, src);
    assert.equal(F.closeBrackets(src), src, src);
  }
});

test('whole columns and rows: read to the sheet edge, written back in their form, moved by fills and line edits', () => {
  const range = (src) => F.parse(src);
  assert.deepEqual(range('=A:A'), { k: 'range', c1: 0, r1: 0, c2: 0, r2: 1048575, band: 'cols' });
  assert.deepEqual(range('=$D:$B'), { k: 'range', c1: 1, r1: 0, c2: 3, r2: 1048575, band: 'cols' });
  assert.deepEqual(range('=3:3'), { k: 'range', c1: 0, r1: 2, c2: 16383, r2: 2, band: 'rows' });
  assert.deepEqual(range("='Q 1'!$47:$47"), { k: 'range', c1: 0, r1: 46, c2: 16383, r2: 46, band: 'rows', sheetName: 'Q 1' });
  for (const src of ['=XFE:XFE', '=0:0', '=1:1048577', '=A:A1', '=A:A.x']) assert.throws(() => F.parse(src), src);
  const refs = [], ranges = [];
  F.precedents(F.parse('=SUM(F:F)'), refs, ranges);
  assert.deepEqual(ranges, [{ c1: 5, r1: 0, c2: 5, r2: 1048575 }]);

  const rows = [
    [F.shift('=SUM(A:A)+$B:$B+3:$4', 2, 1), '=SUM(C:C)+$B:$B+4:$4'],
    [F.shift('=SUM(B:B)', -2, 0), '=SUM(#REF!)'],
    [F.shift('=Data!A:B', 1, 5), '=Data!B:C'],
    [F.restructure('=SUM(C:E)+3:4', 'col', 1, 2, () => true), '=SUM(E:G)+3:4'],
    [F.restructure('=SUM(C:E)+3:4', 'row', 0, -1, () => true), '=SUM(C:E)+2:3'],
    [F.restructure('=SUM(C:E)', 'col', 3, -1, () => true), '=SUM(C:D)'],
    [F.restructure('=SUM(C:E)', 'col', 2, -3, () => true), '=SUM(#REF!)'],
    [F.renameSheet("=SUM(Old!A:A)", 'Old', 'New one'), "=SUM('New one'!A:A)"],
  ];
  for (const [got, want] of rows) assert.equal(got, want);
});

// Moving a filled column writes each moved formula's text from its shape;
// it must be the text the token rewriter gives, whether every reference
// moves with the cell or not (then the rewriter itself answers).
test('a moved formula written from its shape reads as the token rewriter writes it', () => {
  const { values: V } = loadPage('values');
  globalThis.SheetValues = globalThis.SheetValues || V;
  globalThis.SheetFormula = globalThis.SheetFormula || F;
  loadPage('graph', 'evaluate');
  const { 'eval-restructure': R } = loadPage('eval-restructure');
  const texts = ['=A{r}*2', '=$A{r}+B{s}', '=SUM(A{r},B{s})', '=A$3+a{r}', '=A{r}:B{s}', '=A0{r}+1', '=  B{r} * $C$7',
    '=A{r}+Sheet2!A{r}', '=A{r}&"B{r}"', '=$B${r}-C{s}', '=ROW(A{r})+D{s}', '=IFERROR(A{r},#N/A)*B{s}', '=#REF!+C{r}', '=A{r}+'];
  const own = (q) => q === null;
  let seed = 7;
  const rnd = (n) => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed % n; };
  for (let i = 0; i < 400; i++) {
    // one operation over a few filled columns and stray formulas, as a
    // sheet's formulas meet the rewriter
    const at = rnd(20), n = [1, 2, 3, -1, -2, -5][rnd(6)], axis = rnd(3) ? 'row' : 'col';
    const rw = R.rewriter(axis, at, n, own);
    for (let j = 0; j < 24; j++) {
      const c = rnd(4), r = rnd(20), text = texts[rnd(texts.length)];
      const fill = rnd(2) === 0, dr = rnd(5) - 2;
      for (let k = 0; k < (fill ? 4 : 1); k++) {
        const rr = Math.max(0, r + k);
        const src = fill ? text.replace(/\{r\}/g, String(Math.max(1, rr + 1 + dr))).replace('{s}', String(rr + 1))
          : text.replace(/\{r\}/g, String(1 + rnd(20))).replace('{s}', String(1 + rnd(20)));
        const v = axis === 'row' ? rr : c;
        const to = v < at ? v : n > 0 ? v + n : v < at - n ? -1 : v + n;
        if (to < 0) continue;
        const [nc, nr] = axis === 'row' ? [c, to] : [to, rr];
        const out = rw(src, c, rr, nc, nr), what = [src, c, rr, axis, at, n].join(' ');
        assert.equal(out, F.restructure(src, axis, at, n, own), what);
        // the shape it reports is the new text's in its new cell
        if (rw.shape !== null) assert.deepEqual(rw.shape.parts, F.shapeAt(out, nc, nr).parts, what);
      }
    }
  }
  // one shape broken two ways by two deletes takes a shape for each
  for (const [at, nc, want] of [[0, 0, '=#REF!+B1'], [2, 1, '=A1+#REF!'], [0, 0, '=#REF!+B1']]) {
    const rw = R.rewriter('col', at, -1, own);
    assert.equal(rw('=A1+C1', 1, 0, nc, 0), want);
    assert.deepEqual(rw.shape.parts, F.shapeAt(want, nc, 0).parts, want);
  }
  // near the sheet's edge a reference pushed off is lost
  const last = 1048575;
  assert.equal(R.rewriter('row', 3, 2, own)('=A' + last + '*2', 1, last - 2, 1, last), '=#REF!*2');
});
