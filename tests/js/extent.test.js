'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('extent');
const { plan, differs, endOfSheet, DEFAULTS } = globalThis.SheetExtent;

test('the allocated extent is the claim plus headroom, in blocks', () => {
  const cases = [
    [{ cols: 0, rows: 0 }, {}, { cols: 25, rows: 50 }],
    [{ cols: 100, rows: 1000 }, {}, { cols: 110, rows: 1020 }],
    [{ cols: 0, rows: 0 }, { reach: { c: 29, r: 0 } }, { cols: 40, rows: 50 }],
    [{ cols: 0, rows: 0 }, { reach: { c: 0, r: 0 } }, { cols: 25, rows: 50 }],
    [{ cols: 0, rows: 0 }, { view: { cols: 0, rows: 30 } }, { cols: 25, rows: 50 }],
    [{ cols: 0, rows: 0 }, { view: { cols: 0, rows: 40 } }, { cols: 25, rows: 60 }],
    [{ cols: 16384, rows: 1048576 }, {}, { cols: 16395, rows: 1048600 }],
    [{ cols: 3, rows: 3 }, { headroomCols: 0, blockCols: 1, floorCols: 0 }, { cols: 3, rows: 50 }],
    [null, { reach: null, view: null }, { cols: 25, rows: 50 }],
    [{ cols: 'x', rows: NaN }, { floorRows: -5, blockRows: 'big' }, { cols: 25, rows: 50 }],
  ];
  for (const [used, opts, want] of cases) assert.deepEqual(plan(used, opts), want, JSON.stringify([used, opts]));
  assert.equal(DEFAULTS.headroomCols, 10);
});

test('differs and the end of the sheet', () => {
  assert.equal(differs({ cols: 5, rows: 6 }, { cols: 5, rows: 6 }), false);
  assert.equal(differs({ cols: 5, rows: 6 }, null), true);
  assert.equal(differs(undefined, { cols: 5, rows: 6 }), true);
  assert.equal(differs({ cols: 5, rows: 6 }, { cols: 5, rows: 7 }), true);
  assert.deepEqual(endOfSheet({ cols: 0, rows: 0 }), { c: 0, r: 0 });
  assert.deepEqual(endOfSheet({ cols: 4, rows: 9 }), { c: 3, r: 8 });
});
