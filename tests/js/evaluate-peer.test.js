'use strict';
// The engine's base semantics against values LibreOffice Calc computed for
// the same formulas (tests/fixtures/engine/peer-values.json, made by the
// script beside it). Rows where this program differs on purpose carry the
// value it must give and the reason.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book, plain } = require('../fixtures/engine/book.js');
const fixture = require('../fixtures/engine/peer-values.json');

function close(a, b) { return a === b || Math.abs(a - b) <= 1e-12 * Math.max(1, Math.abs(b)); }

test('formulas agree with the peer, or differ where the fixture says why', () => {
  const failures = [];
  fixture.rows.forEach((row, i) => {
    const b = new Book();
    fixture.inputs.forEach(([a, bb], r) => { b.set('A' + (r + 1), a); b.set('B' + (r + 1), bb); });
    const at = fixture.at + (i + 1);
    b.set(at, row.f.replace('{self}', at));
    let got = plain(b.value(at));
    const want = row.note ? row.ours : row.peer;
    // The peer has no boolean type: its TRUE is 1 and its FALSE 0.
    if (!row.note && typeof got === 'boolean' && typeof want === 'number') got = got ? 1 : 0;
    const ok = typeof want === 'number' && typeof got === 'number' ? close(got, want) : got === want;
    if (!ok) failures.push(row.f + ': got ' + JSON.stringify(got) + ', want ' + JSON.stringify(want));
  });
  assert.deepEqual(failures, []);
});
