'use strict';
// A fixed sample of the differential check: formulas over awkward values,
// each family's grid evaluated here against what LibreOffice and Gnumeric
// computed for it (tests/fixtures/functions/differential-cases.json). A case
// where both peers agree and this program does not, or where the peers
// disagree and it agrees with neither, is a fault unless Excel's own rule
// decides it (the reasons in differential.js). The whole check runs in
// bench/functions/differential-bench.js.
const test = require('node:test');
const assert = require('node:assert/strict');
const D = require('../fixtures/functions/differential.js');
const { FAMILIES } = require('../fixtures/functions/differential-grid.js');
const fixture = require('../fixtures/functions/differential-cases.json');

test('the stored peer answers are those of the grids as they stand', () => {
  const stale = [];
  for (const [family, formulas] of Object.entries(FAMILIES)) {
    const stored = (fixture.families[family] || []).map((c) => c[0]);
    if (stored.join('\n') !== formulas.join('\n')) stale.push(family);
  }
  assert.deepEqual(stale, [], 'run node tests/fixtures/functions/make-differential-cases.js');
});

test('every family of the sample agrees with the peers, or Excel\'s rule says why not', () => {
  // Every seventh case of each family, and each family's first.
  const cases = D.run(fixture, (family, i) => i % 7 === 0);
  const faults = cases.filter((c) => c.standing === 'fault')
    .map((c) => c.f + ' = ' + JSON.stringify(c.got) + ', LibreOffice ' + JSON.stringify(c.peer) + ', Gnumeric ' + JSON.stringify(c.peer2));
  assert.deepEqual(faults, []);
  const counts = D.counts(cases);
  assert.deepEqual(Object.keys(counts), Object.keys(FAMILIES));
  // Most of every family agrees with both peers: a grid that stopped
  // reaching the functions (every case an error) would not.
  for (const [family, c] of Object.entries(counts)) assert.ok(c.both * 3 > c.cases, family + ' ' + JSON.stringify(c));
});

test('a reason of Excel\'s decides only cases the peers do not settle', () => {
  const cases = D.run(fixture, (family, i) => i % 7 === 0);
  for (const c of cases) if (c.reason) assert.equal(c.standing, 'none', c.f);
  // Criteria cases the peers agree on, fixed at the root of condition().
  const want = {
    '=COUNTIF(D1:D12,1)': 2, '=COUNTIF(D1:D12,"1.5")': 1, '=COUNTIF(D1:D12,"=")': 1, '=COUNTIF(D1:D12,"<>")': 11,
    '=COUNTIF(D1:D12,">=")': 7, '=COUNTIF(D1:D12," 1")': 2, '=COUNTIF(C1:C8,"TRUE")': 1, '=SUMIF(D1:D12,"1")': 1,
  };
  const picked = D.run(fixture, (family, i) => family === 'criteria' && Object.hasOwn(want, fixture.families.criteria[i][0]));
  assert.deepEqual(Object.fromEntries(picked.map((c) => [c.f, c.got])), want);
});
