'use strict';
// Track geometry, the scroll mapping past the browser's box limit, column
// names and the style functions the grid and printing share.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'numfmt', 'grid', 'autofilter');
const G = globalThis.SheetGrid;
const A = globalThis.SheetAutofilter;

function rows(count, setup) {
  const s = new G.Sizes(24);
  if (setup) setup(s);
  s.rebuild(count);
  return s;
}

test('a track size is whole, at least 8 px, and the default is no custom size', () => {
  const cols = new G.Sizes(104);
  for (const [given, stored] of [[104, undefined], [3.4, 8], [130.6, 131], [104.2, undefined], [null, undefined], [Number.NaN, undefined]]) {
    cols.set(5, 200);
    cols.set(5, given);
    assert.equal(cols.custom.get(5), stored, String(given));
  }
  assert.deepEqual(new G.Sizes(104).toJSON(), {});
});

test('offsets, starts and the pixel-to-track search', () => {
  const s = rows(50);
  for (const [px, track] of [[-5, 0], [0, 0], [23.9, 0], [24, 1], [1199, 49], [1200, 50], [1223, 50], [1224, 51]]) {
    assert.equal(s.at(px), track, 'at ' + px);
  }
  assert.equal(s.start(60), 60 * 24, 'past the built tracks every track is the default');
  assert.equal(s.total(), 1200);

  const hid = rows(3, (x) => x.hidden.add(1));
  assert.equal(hid.at(30), 2, 'a hidden track is passed over');
  assert.equal(hid.start(2), 24);
  assert.equal(hid.sizeOf(1), 0);

  const custom = rows(10, (x) => { x.set(2, 100); x.set(3, 8); });
  assert.equal(custom.start(3), 148);
  assert.equal(custom.start(4), 156);
  assert.equal(custom.at(147), 2);
  assert.equal(custom.at(148), 3);
  assert.equal(custom.at(156), 4);
});

test('the far edge of an Excel sheet', () => {
  const r = rows(G.MAX_ROWS);
  assert.equal(r.total(), 1048576 * 24);
  assert.equal(r.at(r.total() - 1), 1048575);
  assert.equal(r.start(1048575), 1048575 * 24);
  const c = new G.Sizes(104);
  c.rebuild(G.MAX_COLS);
  assert.equal(c.at(c.total() - 1), 16383);
  assert.equal(G.columnName(c.at(c.total() - 1)), 'XFD');
  // Resized rows near the end still meet.
  const big = rows(G.MAX_ROWS, (x) => { x.set(1048575, 409); x.set(0, 100); });
  assert.equal(big.total(), 1048574 * 24 + 409 + 100);
  assert.equal(big.at(big.total() - 1), 1048575);
  assert.equal(big.at(big.start(1048575)), 1048575);
});

test('offsets reach only as far as the last resized or hidden track', () => {
  const plain = rows(G.MAX_ROWS);
  assert.equal(plain.offsets.length, 1, 'a sheet nobody resized builds no offsets');
  assert.equal(plain.start(1048575), 1048575 * 24);
  const some = rows(G.MAX_ROWS, (x) => { x.set(3, 50); x.hidden.add(7); x.set(2000000, 90); });
  assert.equal(some.offsets.length, 9, 'tracks past the allocated count are not built');
  assert.equal(some.start(8), 7 * 24 + 26);
  assert.equal(some.start(9), 8 * 24 + 26);
  assert.equal(some.at(some.start(9) + 1), 9);
  assert.equal(some.at(some.start(7)), 8, 'the hidden track is passed over');
});

test('tracks hidden as a list made once lay out as the same tracks hidden one by one', () => {
  // a filter's rows come as a set made from an ascending list; after a change it is a plain set
  const cases = [
    { label: 'every other row', hidden: Array.from({ length: 500 }, (_, i) => 2 * i + 1), count: 2000 },
    { label: 'the first row and runs', hidden: [0, 1, 2, 10, 11, 40], count: 100 },
    { label: 'rows past the count', hidden: [5, 99, 100, 5000], count: 100 },
    { label: 'all past the count', hidden: [200, 300], count: 100 },
    { label: 'with resized rows', hidden: [3, 4, 9, 60], count: 80, sizes: [[2, 100], [4, 50], [70, 9], [500, 40]] },
    { label: 'resized past the last hidden', hidden: [1], count: G.MAX_ROWS, sizes: [[1048575, 409]] },
    { label: 'none', hidden: [], count: 100 },
  ];
  for (const c of cases) {
    const make = (set) => rows(c.count, (x) => { x.hidden = set; for (const [i, px] of c.sizes || []) x.set(i, px); });
    const plain = make(new Set(c.hidden)), listed = make(new A.RowSet(Int32Array.from(c.hidden)));
    const same = (label) => {
      assert.equal(listed.total(), plain.total(), label + ' total');
      for (let i = -2; i < Math.min(c.count + 30, 3000); i++) assert.equal(listed.start(i), plain.start(i), label + ' start ' + i);
      const pxs = [plain.total() - 1, plain.total(), plain.total() + 30, 1e9];
      for (let px = -3; px < Math.min(plain.total(), 4000); px += 5) pxs.push(px, plain.start(Math.floor(px / 24)));
      for (const px of pxs) assert.equal(listed.at(px), plain.at(px), label + ' at ' + px);
      for (const i of c.hidden.concat([0, c.count - 1, c.count + 5])) {
        assert.equal(listed.sizeOf(i), plain.sizeOf(i), label + ' size ' + i);
        assert.equal(listed.start(i), plain.start(i), label + ' start ' + i);
      }
    };
    same(c.label);
    // asked again unchanged, the offsets stand; changed in place, they follow
    const was = listed.offsets;
    listed.rebuild(c.count);
    assert.equal(listed.offsets, was, c.label + ' unchanged');
    for (const [how, r] of [['add', 7], ['delete', c.hidden[0]], ['add', 0]]) {
      listed.hidden[how](r); plain.hidden[how](r);
      listed.rebuild(c.count); plain.rebuild(c.count);
      same(c.label + ' after ' + how + ' ' + r);
    }
  }
});

test('layout maps load only index keys with finite sizes', () => {
  const s = new G.Sizes(24);
  s.set(9, 50);
  s.load({ 0: 30, 2: '40', x: 50, 3: Infinity, '-1': 30, 4: 24, 5: 2 });
  assert.deepEqual(s.toJSON(), { 0: 30, 5: 8 });
  s.load(null);
  assert.deepEqual(s.toJSON(), {});
});

test('the scroll span: the sheet itself up to the cap, a mapped box past it', () => {
  assert.deepEqual(G.span(25165824, 800, G.SCROLL_CAP), { size: 25165824, k: 1 }, 'a full sheet at zoom 1 fits');
  const z2 = G.span(25165824, 800, Math.floor(G.SCROLL_CAP / 2));
  assert.equal(z2.size, 16000000);
  // Both ends meet: the last scroll offset shows the last screen of the sheet.
  assert.ok(Math.abs((z2.size - 800) * z2.k - (25165824 - 800)) < 1e-6);
  assert.equal(0 * z2.k, 0);
  // A box under the browser's limit whatever the zoom.
  for (const z of [0.5, 1, 1.5, 2]) {
    const s = G.span(1048576 * 409, 800, Math.floor(G.SCROLL_CAP / z));
    assert.ok(s.size * z <= 33554428, 'zoom ' + z);
  }
});

test('column names', () => {
  for (const [c, name] of [[0, 'A'], [25, 'Z'], [26, 'AA'], [27, 'AB'], [701, 'ZZ'], [702, 'AAA'], [16383, 'XFD']]) {
    assert.equal(G.columnName(c), name);
  }
});

test('style functions', () => {
  const cases = [
    ['fontFamilyCss', 'Arial Narrow', '"Arial Narrow", "Liberation Sans Narrow", system-ui, sans-serif'],
    ['fontFamilyCss', 'Yu Gothic UI', '"Yu Gothic UI", system-ui, sans-serif'],
    ['fontFamilyCss', 'Evil"; color: red', ''],
    ['fontFamilyCss', 'a;b', ''],
    ['fontFamilyCss', '', ''],
    ['fontFamilyCss', 'x'.repeat(65), ''],
    // The faces of the same widths follow the fonts workbooks use most.
    ['fontFamilyCss', 'Calibri', '"Calibri", "Carlito", system-ui, sans-serif'],
    ['fontFamilyCss', 'Aptos Narrow', '"Aptos Narrow", "Carlito", system-ui, sans-serif'],
    ['fontFamilyCss', 'cambria', '"cambria", "Caladea", system-ui, sans-serif'],
    ['fontFamilyCss', 'Arial', '"Arial", "Liberation Sans", system-ui, sans-serif'],
    ['fontFamilyCss', 'Times New Roman', '"Times New Roman", "Liberation Serif", system-ui, sans-serif'],
    ['fontFamilyCss', 'Courier New', '"Courier New", "Liberation Mono", system-ui, sans-serif'],
    ['fontFamilyCss', '__proto__', '"__proto__", system-ui, sans-serif'],
    ['fontFamilyCss', 'constructor', '"constructor", system-ui, sans-serif'],
    ['fontSizeCss', 11, '1em'],
    ['fontSizeCss', 14, '1.273em'],
    ['fontSizeCss', 410, ''],
    ['fontSizeCss', 0, ''],
    ['borderCss', 'thin', '1px solid var(--qo-ui-text)'],
    ['borderCss', 'double:#FF0000', '3px double #FF0000'],
    ['borderCss', 'hair', ''],
    ['borderCss', 'thin:red', '1px solid var(--qo-ui-text)'],
    ['borderCss', 'medium:#00ff00', '2px solid #00ff00'],
    ['borderCss', undefined, ''],
  ];
  for (const [fn, arg, want] of cases) assert.equal(G[fn](arg), want, fn + ' ' + arg);
});

test('how far a text runs over its neighbours', () => {
  // Neighbours as the row holds them around the cell at index 3: a width, or
  // null for a cell that stops the text.
  const row = (cells) => (dir, n) => {
    const w = cells[3 + dir * n];
    return w === undefined || w === null ? -1 : w;
  };
  const open = [50, 50, 50, 'x', 50, 50, 50];
  const cases = [
    ['left', open, Infinity, [0, 150]],
    ['left', open, 60, [0, 100]], // walked only until it holds what is wanted
    ['right', open, Infinity, [150, 0]],
    ['right', [50, null, 50, 'x', 50], Infinity, [50, 0]],
    ['center', open, Infinity, [150, 150]],
    ['center', [50, 50, 50, 'x', 50, null], Infinity, [50, 50]], // stays centred
    ['center', [50, 50, null, 'x', 50], Infinity, [0, 0]],
    ['center', open, 80, [50, 50]],
    ['left', [50, 50, 50, 'x', null, 50], Infinity, [0, 0]],
    ['left', [50, 50, 50, 'x', 0, 0, 50], Infinity, [0, 50]], // hidden columns hold nothing
  ];
  for (const [align, cells, want, room] of cases) {
    assert.deepEqual(G.spillRoom(align, row(cells), want), room, align + ' ' + JSON.stringify(cells) + ' ' + want);
  }
  const S = globalThis.SheetGridStyle;
  const spills = [
    ['text', null, true], ['bool', null, true], ['num', null, false],
    ['text', { wrap: true }, false], ['text', { rot: 45 }, false], ['text', { rot: 255 }, false], ['text', { shrink: true }, false],
    ['text', { halign: 'fill' }, false], ['text', { halign: 'justify' }, false], ['text', { halign: 'centerContinuous' }, true],
    ['text', { b: true, align: 'right' }, true],
  ];
  for (const [kind, look, want] of spills) assert.equal(S.canSpill(kind, look), want, kind + ' ' + JSON.stringify(look));
});

test('gradients are drawn only while the fill is still their base colour', () => {
  const grad = { base: '#4472C4', degree: 90, stops: [[0, '#4472C4'], [1, '#FFFFFF']] };
  assert.equal(G.gradientCss({ fill: '#4472c4', grad }), 'linear-gradient(180deg, #4472C4 0%, #FFFFFF 100%)');
  assert.equal(G.gradientCss({ fill: '#ff0000', grad }), '');
  assert.equal(G.gradientCss({ fill: '#4472c4', grad: { ...grad, stops: [[0, '#4472C4']] } }), '');
  assert.equal(G.gradientCss({ fill: '#4472c4', grad: { ...grad, kind: 'path', box: [0, 0, 1, 1] } }),
    'radial-gradient(circle at 0% 100%, #4472C4 0%, #FFFFFF 100%)');
  assert.equal(G.gradientCss({ fill: '#4472c4', grad: { ...grad, degree: 300 } }), 'linear-gradient(30deg, #4472C4 0%, #FFFFFF 100%)');
});

test('text rotation and the look style key', () => {
  assert.deepEqual(G.rotation(45), { mode: 'angle', deg: 45 });
  assert.deepEqual(G.rotation(135), { mode: 'angle', deg: -45 });
  assert.deepEqual(G.rotation(255), { mode: 'stacked' });
  assert.deepEqual(G.rotation(90), { mode: 'up' });
  assert.equal(G.rotation(0), null);
  assert.equal(G.rotation(200), null);
  const a = G.styleCss({ b: true, fill: '#ffff00', align: 'center' }, 'sheet-cell');
  const b = G.styleCss({ align: 'center', fill: '#ffff00', b: true }, 'sheet-cell');
  assert.equal(a, b, 'equal looks give equal keys whatever their key order');
  assert.match(G.styleCss({ fill: 'red;x' }, 'sheet-cell'), /^$/, 'only hexadecimal colours reach the style');
  assert.match(G.styleCss({ indent: 2 }, 'sheet-cell is-num'), /padding-right:24px/);
  assert.match(G.styleCss({ indent: 2 }, 'sheet-cell'), /padding-left:24px/);
  assert.match(G.styleCss({ indent: 1, align: 'left' }, 'sheet-cell is-num'), /padding-left:15px/);
});
