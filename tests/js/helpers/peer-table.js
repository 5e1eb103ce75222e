'use strict';
// Runs rows of descriptive-cases.json (LibreOffice's and Gnumeric's values
// for the same formulas) in a workbook holding the fixture's inputs and
// lists every row that is not within 1e-9 of each peer, unless the row is
// named among `differs` with the peer it leaves and why.
const { Book, plain } = require('../../fixtures/engine/book.js');
require('./page.js').loadPage('functions');

const REL = 1e-9;
function near(got, want) {
  if (typeof want === 'number') return typeof got === 'number' && Math.abs(got - want) <= REL * Math.max(1e-3, Math.abs(want));
  return got === want;
}

function book(inputs) {
  const b = new Book();
  inputs.forEach((row, r) => row.forEach((x, c) => { if (x !== '') b.set(String.fromCharCode(65 + c) + (r + 1), x); }));
  return b;
}

// `differs`: formula -> { peer: 'peer', 'peer2' or 'both', ours, why }.
function offPeers(fixture, keep, differs) {
  const b = book(fixture.inputs);
  const off = [];
  const rows = fixture.rows.filter((r) => keep(r.f));
  rows.forEach((row, i) => {
    const at = 'Z' + (i + 1);
    b.set(at, row.f);
    const v = b.value(at);
    const got = v.type === 'number' && !isFinite(v.n) ? '#NUM!' : plain(v);
    const d = differs[row.f];
    for (const peer of ['peer', 'peer2']) {
      const want = d && (d.peer === peer || d.peer === 'both') ? d.ours : row[peer];
      if (!near(got, want)) off.push(row.f + ' = ' + JSON.stringify(got) + ', ' + peer + ' ' + JSON.stringify(row[peer]));
    }
  });
  for (const f of Object.keys(differs)) if (!rows.some((r) => r.f === f) && keep(f)) off.push(f + ' is not in the fixture');
  return off;
}

module.exports = { offPeers, book, near, plain };
