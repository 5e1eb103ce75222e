'use strict';
// A number read as text by a formula (&, LEN, CONCAT, a text argument) is
// written as Excel writes it: up to 15 significant digits whatever the cell
// shows, and a power of ten from 1E+15 up and below 1E-6.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book } = require('../fixtures/engine/book.js');
require(require('./helpers/page.js').pageFile('functions'));
const SV = globalThis.SheetValues;

test('the text of a number', () => {
  const rows = [
    [0, '0'], [-0, '0'], [1, '1'], [-2.5, '-2.5'], [1 / 3, '0.333333333333333'], [2 / 3, '0.666666666666667'],
    [0.1 + 0.2, '0.3'], [1e10, '10000000000'], [123456789012, '123456789012'], [999999999999999, '999999999999999'],
    [1e15, '1E+15'], [123456789012345678, '1.23456789012346E+17'], [1.5e20, '1.5E+20'], [0.000001, '0.000001'],
    [0.0000015, '0.0000015'], [1e-7, '1E-07'], [-1e-10, '-1E-10'], [1.23e-100, '1.23E-100'], [1e308, '1E+308'],
  ];
  assert.deepEqual(rows.map(([n]) => [n, SV.toText(SV.num(n))]), rows);
  // What the cell shows does not change the text.
  assert.equal(SV.toText({ type: 'number', n: 1.5, format: { kind: 'number', group: false, places: 2 } }), '1.5');
  assert.equal(SV.toText({ type: 'number', n: 0.5, format: { kind: 'percent', places: 0 } }), '0.5');
});

test('formulas read numbers as that text', () => {
  const b = new Book();
  b.set('A1', '1E+10'); b.set('A2', '1.50'); b.set('A3', '=1/3');
  const cases = [['="<"&A1&">"', '<10000000000>'], ['=LEN(A1)', 11], ['=CONCAT(A2,"x")', '1.5x'], ['=LEN(A3)', 17],
    ['=LEFT(A1,3)', '100'], ['=SUBSTITUTE(A3,"3","9")', '0.999999999999999'], ['=A3&""', '0.333333333333333']];
  const got = cases.map(([f], i) => { b.set('C' + (i + 1), f); return [f, b.v('C' + (i + 1))]; });
  assert.deepEqual(got, cases);
});
