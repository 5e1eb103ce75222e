'use strict';
// The texts a number takes when its own does not fit: decimals rounded as
// Excel rounds them, Excel's scientific form, and the choice between them.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'numfmt', 'grid');
const F = globalThis.SheetGridFit;
const chars = (n) => (t) => t.length * n; // every glyph n px wide

test('decimals rounded half away from zero over fifteen digits, trailing zeros left off', () => {
  for (const [n, places, text] of [[1.005, 2, '1.01'], [9.999, 2, '10'], [-0.004, 2, '0'], [-0.005, 2, '-0.01'],
    [2533764868.209957, 2, '2533764868.21'], [1.2e-16, 17, '0.00000000000000012'], [0.5, 0, '1'], [123.4, 0, '123'], [1.5, 3, '1.5']]) {
    assert.equal(F.decimalText(n, places), text, n + ' at ' + places);
  }
  assert.equal(F.scientificText(2533764868.2, 3), '2.534E+09');
  assert.equal(F.scientificText(-1.2e-16, 4), '-1.2E-16');
  assert.equal(F.scientificText(1e100, 0), '1E+100');
});

test('what a number shows in a given room', () => {
  const w = chars(7);
  for (const [text, n, general, room, want] of [
    ['3.96652156862745', 3.96652156862745, true, 91, '3.96652156863'],
    ['0.00000000000000012', 1.2e-16, true, 91, '1.2E-16'],
    ['123456789012345', 123456789012345, true, 91, '1.2345679E+14'],
    ['1234567', 1234567, true, 42, '1E+06'],
    ['-0.0001234', -0.0001234, true, 40, '#####'], // rounds to 0 and no scientific form fits
    ['12', 12, true, 91, '12'],
    ['12', 12, true, 10, '#'],
    ['2024-05-01', 45413, false, 50, '#######'],
    ['#NUM!', -1, false, 91, '#############'], // a date before serial 0 fills the cell, as in Excel
    ['#NUM!', NaN, false, 91, '#NUM!'],
    ['$1,234.00', 1234, false, 91, '$1,234.00'],
  ]) assert.equal(F.fit(text, n, general, room, w), want, text + ' in ' + room);
});

test('General is no format of its own beyond typed decimals', () => {
  const V = globalThis.SheetValues;
  const lit = (s) => V.literal(s);
  assert.equal(F.isGeneral(lit('3.25'), null), true);
  assert.equal(F.isGeneral(lit('12'), { b: true }), true);
  assert.equal(F.isGeneral(lit('1,234.5'), null), false);
  assert.equal(F.isGeneral(lit('12%'), null), false);
  assert.equal(F.isGeneral(lit('2024-05-01'), null), false);
  assert.equal(F.isGeneral(lit('3'), { fmt: 'currency' }), false);
  assert.equal(F.isGeneral(lit('3'), { nf: '0.00' }), false);
  assert.equal(F.isGeneral(lit('3'), { nf: 'General' }), true);
});
