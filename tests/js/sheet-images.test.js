'use strict';
// The window's picture store, and the pictures and named cell styles of an
// imported book on their way back out through the page's export build.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'sheet-images', 'cells', 'looks', 'workbook',
  'sheet-charts', 'xlsx-rules', 'xlsx-import', 'xlsx-export');
const Images = globalThis.SheetImages;
const I = globalThis.SheetXlsxImport;
const E = globalThis.SheetXlsxExport;
const { load } = globalThis.SheetWorkbook;
const { Cells } = globalThis.SheetCells;
const FN = globalThis.SheetFunctions;

test('the store keys pictures by type and content', () => {
  const a = Images.put('image/png', 'iVBORw0KGgo=');
  assert.equal(Images.put('image/png', 'iVBORw0KGgo='), a, 'the same picture twice is one entry');
  assert.match(a, /^png-12-[0-9a-f]+$/);
  const b = Images.put('image/jpeg', 'iVBORw0KGgo=');
  assert.notEqual(b, a);
  assert.deepEqual(Images.get(b), { mime: 'image/jpeg', data: 'iVBORw0KGgo=' });
  assert.equal(Images.url(a), 'data:image/png;base64,iVBORw0KGgo=');
  assert.equal(Images.get('png-1-0'), null);
  assert.equal(Images.url('png-1-0'), null);
  // FNV-1a and the second hash over the UTF-16 units of "QUJD".
  assert.equal(Images.put('image/gif', 'QUJD'), 'gif-4-' + fnv('QUJD') + second('QUJD'));
});

function fnv(s) {
  let a = 0x811c9dc5;
  for (const ch of s) a = Number((BigInt(a ^ ch.charCodeAt(0)) * 16777619n) & 0xffffffffn);
  return a.toString(16);
}
function second(s) {
  let b = 0xdeadbeef;
  for (const ch of s) b = Number((BigInt((b + ch.charCodeAt(0)) >>> 0) * 2246822519n) & 0xffffffffn);
  return b.toString(16);
}

test('pictures and named styles of an import go back out', () => {
  const reply = {
    sheets: [{
      name: 'Pics',
      cells: [{ c: 0, r: 0, src: 'x', style: { cs: 'Good', b: true } }],
      pictures_in: [
        { name: 'Logo', descr: 'the logo', mime: 'image/png', data: 'iVBORw0KGgo=', from: [1, 1, 32, 0], to: [3, 2, 0, 10] },
        { name: 'Untyped', descr: '', data: 'AAAA', from: [0, 0, 0, 0], to: [1, 1, 0, 0] },
      ],
    }],
    calc: { styles: [{ name: 'Good', builtin: 26, look: { fill: '#c6efce' } }] },
  };
  const built = I.build(reply, () => new Cells(), FN.originOf);
  const objects = built.sheets[0].objects;
  assert.equal(objects.length, 1, 'a picture without a type is skipped');
  assert.equal(objects[0].title, 'the logo');
  const book = E.plain(E.build(load(built), {}, built.calc, built.defaults));
  const pics = book.sheets[0].pictures;
  assert.equal(pics.length, 1);
  assert.equal(pics[0].data, 'iVBORw0KGgo=');
  assert.equal(pics[0].descr, 'the logo');
  assert.deepEqual(pics[0].from.slice(0, 2), [1, 1]);
  assert.deepEqual(pics[0].to.slice(0, 2), [3, 2]);
  assert.equal(book.sheets[0].cells[0].style.cs, 'Good');
  assert.deepEqual(book.calc.styles.map((s) => s.name), ['Good']);
});

test('the store empties, prunes to the keys still used and counts its entries', () => {
  Images.clear();
  assert.equal(Images.size(), 0);
  const a = Images.put('image/png', 'AAAA');
  const b = Images.put('image/png', 'BBBB');
  const c = Images.put('image/gif', 'CCCC');
  assert.equal(Images.size(), 3);
  const sheets = [
    { objects: [{ kind: 'picture', image: a }, { kind: 'chart', image: b }] },
    { objects: [{ kind: 'picture', image: c }, { kind: 'picture', image: 'png-9-0' }] },
    {},
  ];
  const keys = Images.keysOf(sheets);
  assert.deepEqual([...keys].sort(), [a, c, 'png-9-0'].sort(), 'only pictures name keys');
  Images.prune(keys);
  assert.equal(Images.size(), 2);
  assert.equal(Images.get(b), null, 'a key no picture names is dropped');
  assert.notEqual(Images.get(a), null);
  Images.prune([c]);
  assert.deepEqual([Images.get(a), Images.size()], [null, 1], 'a list of keys serves as the set');
  Images.prune(null);
  assert.equal(Images.size(), 0, 'nothing to keep empties the store');
});

test('the store takes only the four picture types with standard base64', () => {
  const cases = [
    ['image/png', 'iVBORw0KGgo=', true],
    ['image/jpeg', '/9j/4AAQ', true],
    ['image/gif', 'R0lGODlh', true],
    ['image/bmp', 'Qk0=', true],
    ['image/svg+xml', 'PHN2Zz4=', false],
    ['image/png"', 'AAAA', false],
    ['IMAGE/PNG', 'AAAA', false],
    ['image/png', 'AA A', false],
    ['image/png', 'AAA', false],
    ['image/png', 'AA-_', false],
    ['image/png', '', false],
    ['image/png', 'AAAA"><b>', false],
    [null, 'AAAA', false],
    ['image/png', 42, false],
  ];
  for (const [mime, data, ok] of cases) {
    const key = Images.put(mime, data);
    assert.equal(key !== null, ok, String(mime) + ' ' + String(data));
    if (ok) assert.equal(Images.url(key), 'data:' + mime + ';base64,' + data);
  }
});
