'use strict';
// The base worksheet functions against values LibreOffice Calc computed for
// the same cases (tests/fixtures/functions/cases.json, made by the script
// beside it). Cases where this program differs on purpose carry the value
// it must give and the reason.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book, plain } = require('../fixtures/engine/book.js');
// The real table replaces the engine fixture's small one.
require(require('./helpers/page.js').pageFile('functions'));
const fixture = require('../fixtures/functions/cases.json');

function close(a, b) { return a === b || Math.abs(a - b) <= 1e-12 * Math.max(1, Math.abs(b)); }

test('base functions agree with the peer, or differ where the fixture says why', () => {
  const b = new Book();
  fixture.inputs.forEach((row, r) => row.forEach((x, c) => b.set(String.fromCharCode(65 + c) + (r + 1), x)));
  const failures = [];
  fixture.rows.forEach((row, i) => {
    const at = fixture.at + (i + 1);
    b.set(at, row.f);
    const v = b.value(at);
    // A number that is not finite shows as #NUM!.
    let got = v.type === 'number' && !isFinite(v.n) ? '#NUM!' : plain(v);
    const want = row.note ? row.ours : row.peer;
    // The peer writes some booleans as 1 and 0.
    if (!row.note && typeof got === 'boolean' && typeof want === 'number') got = got ? 1 : 0;
    const ok = typeof want === 'number' && typeof got === 'number' ? close(got, want) : got === want;
    if (!ok) failures.push(row.f + ': got ' + JSON.stringify(got) + ', want ' + JSON.stringify(want));
  });
  assert.deepEqual(failures, []);
});
