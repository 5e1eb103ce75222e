'use strict';
// The classes made to agree with Excel's saved results, case by case beside
// LibreOffice's and Gnumeric's values for the same sheet
// (tests/fixtures/fidelity/peer.json, made by the script beside it). A case
// where this program gives another value than LibreOffice carries the value
// it must give and the reason.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book, plain } = require('../fixtures/engine/book.js');
require(require('./helpers/page.js').pageFile('functions'));
const fixture = require('../fixtures/fidelity/peer.json');

const truth = (v) => (typeof v === 'boolean' ? (v ? 1 : 0) : v);

test('each class agrees with the peers, or differs where the fixture says why', () => {
  const b = new Book();
  fixture.inputs.forEach((row, r) => row.forEach((x, c) => { if (x !== '') b.set(String.fromCharCode(65 + c) + (r + 1), x); }));
  const failures = [];
  fixture.rows.forEach((row, i) => {
    const at = fixture.at + (i + 1);
    b.set(at, row.f);
    const got = truth(plain(b.value(at)));
    const want = truth(row.note ? row.ours : row.libreoffice);
    const ok = typeof want === 'number' && typeof got === 'number' ? Math.abs(got - want) <= 1e-12 * Math.max(1, Math.abs(want)) : got === want;
    if (!ok) failures.push(row.f + ': got ' + JSON.stringify(got) + ', want ' + JSON.stringify(want));
  });
  assert.deepEqual(failures, []);
});
