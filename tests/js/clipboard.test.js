'use strict';
// The clipboard's three forms: what a copy grabs and writes, how a paste is
// read back from the program's own model and from plain text, and the cell
// writes, looks and merges a paste plans.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'formula', 'graph', 'numfmt', 'evaluate', 'cells', 'merges', 'clipboard');
const C = globalThis.SheetClipboard;
const V = globalThis.SheetValues;

function store(list) {
  const cells = new globalThis.SheetCells.Cells();
  for (const [c, r, src] of list) cells.set(c, r, src);
  return cells;
}

// A stand-in for the page's inert parser: enough of a document to hand the
// model attribute of its one table back.
function modelDoc(attr) {
  return () => ({ querySelector: () => ({ getAttribute: (n) => (n === C.MODEL_ATTR ? attr : null), querySelectorAll: () => [] }) });
}

test('a copy of 1 and =A1+1 in its two flavours', () => {
  const cells = store([[0, 0, '1'], [1, 0, '=A1+1']]);
  const g = C.grab(cells, C.rect({ c: 0, r: 0 }, { c: 1, r: 0 }), V.format, [], () => null);
  assert.equal(C.toText(g), '1\t2');
  assert.equal(C.toHtml(g), '<table data-qirosheet="{&quot;v&quot;:1,&quot;origin&quot;:{&quot;c&quot;:0,&quot;r&quot;:0},&quot;src&quot;:[[&quot;1&quot;,&quot;=A1+1&quot;]],&quot;merges&quot;:[],&quot;styles&quot;:[]}"><tbody><tr><td>1</td><td>2</td></tr></tbody></table>');
  const set = {};
  C.write({ setData: (t, v) => { set[t] = v; } }, g);
  assert.deepEqual(Object.keys(set).sort(), ['text/html', 'text/plain']);
});

test('merges: the covered cells carry nothing and the top-left spans', () => {
  const cells = store([[0, 0, 'head'], [1, 0, 'hidden'], [0, 1, 'a'], [1, 1, 'b']]);
  const g = C.grab(cells, C.rect({ c: 0, r: 0 }, { c: 1, r: 1 }), V.format, [[0, 0, 1, 0]]);
  assert.deepEqual(g.src, [['head', ''], ['a', 'b']]);
  assert.deepEqual(g.merges, [[0, 0, 1, 0]]);
  assert.equal(g.styles, null);
  assert.match(C.toHtml(g), /<tbody><tr><td colspan="2">head<\/td><\/tr><tr><td>a<\/td><td>b<\/td><\/tr>/);
  assert.ok(!/styles/.test(C.toHtml(g)), 'no looks read, no styles key');
});

test('shown texts are escaped as data', () => {
  const cells = store([[0, 0, '<b>&"x"</b>']]);
  const html = C.toHtml(C.grab(cells, C.rect({ c: 0, r: 0 }), V.format, []));
  assert.match(html, /<td>&lt;b&gt;&amp;&quot;x&quot;&lt;\/b&gt;<\/td>/);
});

test('a spilled value leaves as the literal that reads back as it', () => {
  const cases = [
    [V.num(1e21), '1e+21'], [V.num(1.5e-7), '1.5e-7'], [V.num(0.000001), '0.000001'], [V.num(-2.5), '-2.5'],
    [V.bool(true), 'TRUE'], [V.err('#N/A'), '#N/A'], [V.str('=x'), "'=x"], [V.str('  12'), "'  12"],
    [V.str('true'), "'true"], [V.str("'q"), "''q"], [V.str('plain'), 'plain'], [V.BLANK, ''],
  ];
  for (const [v, text] of cases) assert.equal(C.literalOf(v), text, JSON.stringify(v));
});

test('plain text: line ends, the last line feed and tabs', () => {
  const p = C.fromText('a\tb\r\nc\r\n');
  assert.deepEqual(p.rows, [['a', 'b'], ['c']]);
  assert.equal(p.from, 'text');
  assert.deepEqual(C.fromText('x\ry').rows, [['x'], ['y']]);
  assert.equal(C.fromText(''), null);
  assert.deepEqual(C.plan(p, { c: 1, r: 1 }), [{ c: 1, r: 1, text: 'a' }, { c: 2, r: 1, text: 'b' }, { c: 1, r: 2, text: 'c' }]);
});

test('the model comes back with its formulas moved to where it lands', () => {
  const cells = store([[0, 0, '1'], [1, 0, '=A1+1'], [2, 0, '="open']]);
  const g = C.grab(cells, C.rect({ c: 0, r: 0 }, { c: 2, r: 0 }), V.format, [], (c, r) => (c === 0 ? { b: true } : null));
  const attr = JSON.parse(C.toHtml(g).match(/data-qirosheet="([^"]*)"/)[1].replace(/&quot;/g, '"').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&'));
  const paste = C.fromHtml('<table>', modelDoc(JSON.stringify(attr)));
  assert.equal(paste.from, 'model');
  assert.deepEqual(paste.origin, { c: 0, r: 0 });
  const writes = C.plan(paste, { c: 2, r: 4 }, globalThis.SheetFormula.shift);
  assert.deepEqual(writes.map((w) => w.text), ['1', '=C5+1', '="open'], 'a formula that does not read is written as it came');
  assert.deepEqual(C.planStyles(paste, { c: 2, r: 4 }), [{ c: 2, r: 4, style: { b: true } }, { c: 3, r: 4, style: null }, { c: 4, r: 4, style: null }]);
});

test('a model attribute that is not JSON, or has no src, is not a model', () => {
  for (const attr of ['{nope', '{"v":1}']) {
    const p = C.fromHtml('<table>', modelDoc(attr));
    assert.equal(p, null, 'the stand-in table shows no cells');
  }
  assert.equal(C.fromHtml('', modelDoc('{}')), null);
  assert.equal(C.fromHtml('<table>', null), null);
  assert.equal(C.fromHtml('<table>', () => { throw new Error('x'); }), null);
});

test('read prefers HTML, counts a flavour that throws as empty', () => {
  const transfer = { getData: (t) => { if (t === 'text/html') throw new Error('denied'); return 'p\tq'; } };
  assert.deepEqual(C.read(transfer, modelDoc('{}')).rows, [['p', 'q']]);
  assert.equal(C.read(null), null);
});
