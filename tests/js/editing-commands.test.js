'use strict';
// The editing commands' own rules, as tables: the patches of the number
// format choices, decimals and sizes, the merges a command makes or the note
// it refuses with, and the note a text makes.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('merges'); // publishes SheetMerges, which the merge rules read
const { 'home-commands': H, 'sheet-commands': S } = loadPage('home-commands', 'sheet-commands');

test('number formats, decimals and sizes as patches', () => {
  const cases = [
    [H.numberFormatPatch(''), { fmt: null, dp: null, cur: null, acctfmt: null, nf: null }],
    [H.numberFormatPatch('accounting'), { fmt: 'accounting', dp: null, cur: '$', acctfmt: null, nf: null }],
    [H.numberFormatPatch('text'), { fmt: null, dp: null, cur: null, acctfmt: null, nf: 'builtin:49' }],
    [H.numberStylePatch('number'), { fmt: 'number', dp: 2, cur: null, acctfmt: null, nf: null }],
    [H.numberStylePatch('currency'), { fmt: 'currency', dp: null, cur: null, acctfmt: null, nf: null }],
    // No format: Number with two places, so one more is three.
    [H.decimalsPatch(null, 1), { fmt: 'number', dp: 3, acctfmt: null, nf: null }],
    [H.decimalsPatch({ fmt: 'percent' }, -1), { fmt: 'percent', dp: 0, acctfmt: null, nf: null }],
    [H.decimalsPatch({ fmt: 'date' }, 1), { fmt: 'date', dp: 1, acctfmt: null, nf: null }],
    [H.decimalsPatch({ fmt: 'currency', dp: 10 }, 1), { fmt: 'currency', dp: 10, acctfmt: null, nf: null }],
    [H.sizePatch('11'), { size: null }],
    [H.sizePatch('14'), { size: 14 }],
    [H.lineSpec('medium', '#c23049'), 'medium:#c23049'],
    [H.lineSpec('dashed', null), 'dashed'],
  ];
  for (const [got, want] of cases) assert.deepEqual(got, want);
});

test('merges made, and the notes of merges not made', () => {
  const rc = (c0, r0, c1, r1) => ({ c0, r0, c1, r1 });
  assert.deepEqual(H.mergesFor([], rc(0, 0, 0, 0), 'cells'), { refusal: 'select more than one cell to merge' });
  assert.deepEqual(H.mergesFor([], rc(1, 0, 1, 5), 'across'), { refusal: 'select more than one column to merge across' });
  assert.deepEqual(H.mergesFor([], rc(0, 0, 2, 1), 'centre').ranges, [[0, 0, 2, 1]]);
  assert.deepEqual(H.mergesFor([], rc(0, 0, 2, 1), 'across').ranges, [[0, 0, 2, 0], [0, 1, 2, 1]]);
  // A merge the new one overlaps is dropped.
  assert.deepEqual(H.mergesFor([[1, 1, 3, 1]], rc(0, 0, 3, 2), 'cells').list, [[0, 0, 3, 2]]);
});

test('the note a text makes', () => {
  const long = 'x'.repeat(40000);
  const cases = [
    ['one\r\ntwo\rthree', null, 'Ada', { text: 'one\ntwo\nthree', author: 'Ada' }],
    ['  kept as typed  ', null, '', { text: '  kept as typed  ' }],
    [' \n\t ', null, 'Ada', null],
    ['edited', { text: 'old' }, 'Ada', { text: 'edited' }],
    ['edited', { text: 'old', author: 'Bob' }, 'Ada', { text: 'edited', author: 'Bob' }],
    [long, null, 'y'.repeat(300), { text: long.slice(0, 32767), author: 'y'.repeat(255) }],
  ];
  for (const [text, old, author, want] of cases) assert.deepEqual(S.noteFor(text, old, author), want, JSON.stringify(text).slice(0, 30));
});
