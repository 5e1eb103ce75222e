'use strict';
// SUBTOTAL and AGGREGATE: the values LibreOffice computes over a workbook
// with rows hidden by hand, a filtered range and nested subtotals
// (tests/fixtures/functions/subtotal-cases.json, made by
// make-subtotal-cases.py beside it), here with the same rows hidden through
// the store; each refusal with its words; the recalculation hiding a row
// starts; and whole columns, whose empty rows are never visited.
const test = require('node:test');
const assert = require('node:assert/strict');
const { cpuMs } = require('./helpers/cpu-clock.js');
const { Book } = require('../fixtures/engine/book.js');
require(require('./helpers/page.js').pageFile('functions'));
const fixture = require('../fixtures/functions/subtotal-cases.json');

const F = globalThis.SheetFunctions;
const SF = globalThis.SheetFormula;

function close(a, b) { return a === b || (typeof a === 'number' && typeof b === 'number' && Math.abs(a - b) <= 1e-12 * Math.max(1, Math.abs(b))); }

// Why a row differs from the peer on purpose.
const OURS = {
  '=AGGREGATE(13,6,B2:B11)': ['#N/A', 'Excel gives #N/A when no value repeats; the peer #VALUE!'],
};

// The fixture's sheet, with its hidden rows set through the store as the
// page's filter will set them, and the formulas that call SUBTOTAL or
// AGGREGATE recalculated.
function fixtureBook() {
  const b = new Book();
  for (const [at, src] of Object.entries(fixture.cells)) b.set(at, String(src));
  fixture.rows.forEach((row, i) => b.set(fixture.at + (i + 1), row.f));
  const store = b.store(b.sheets[0].id);
  assert.equal(store.setHiding(fixture.hand.map((r) => r - 1), fixture.filtered.map((r) => r - 1)), true);
  b.engine.recalcMatching(F.SUBTOTAL_CALLS);
  return b;
}

test('SUBTOTAL and AGGREGATE over hidden, filtered and nested rows agree with the peer', () => {
  const b = fixtureBook();
  const failures = [];
  fixture.rows.forEach((row, i) => {
    const got = b.v(fixture.at + (i + 1));
    const want = OURS[row.f] ? OURS[row.f][0] : row.peer;
    if (!close(got, want)) failures.push(row.f + ': got ' + JSON.stringify(got) + ', want ' + JSON.stringify(want));
  });
  assert.deepEqual(failures, []);
});

function check(b, rows) {
  const got = rows.map(([f], i) => {
    const at = 'H' + (i + 1);
    b.set(at, f);
    const v = b.value(at);
    return [f, v.type === 'error' ? [v.code, v.message] : b.v(at)];
  });
  assert.deepEqual(got, rows);
}

test('refusals: the error and its words', () => {
  const b = new Book();
  for (let r = 1; r <= 5; r++) b.set('A' + r, String(r));
  b.set('B1', 'x');
  check(b, [
    ['=SUBTOTAL(12,A1:A3)', ['#VALUE!', 'SUBTOTAL wants a function number from 1 to 11 or 101 to 111']],
    ['=SUBTOTAL(0,A1:A3)', ['#VALUE!', 'SUBTOTAL wants a function number from 1 to 11 or 101 to 111']],
    ['=SUBTOTAL(100,A1:A3)', ['#VALUE!', 'SUBTOTAL wants a function number from 1 to 11 or 101 to 111']],
    ['=SUBTOTAL(B1,A1:A3)', ['#VALUE!', 'that is not a number']],
    ['=SUBTOTAL(1/0,A1:A3)', ['#DIV/0!', 'division by zero']],
    ['=SUBTOTAL(9,5)', ['#VALUE!', 'SUBTOTAL adds up references, not values']],
    ['=SUBTOTAL(9,A1:A3,"x")', ['#VALUE!', 'SUBTOTAL adds up references, not values']],
    ['=SUBTOTAL(1,B1)', ['#DIV/0!', 'AVERAGE of nothing']],
    ['=AGGREGATE(20,0,A1:A3)', ['#VALUE!', 'AGGREGATE wants a function number from 1 to 19']],
    ['=AGGREGATE(9,8,A1:A3)', ['#VALUE!', 'AGGREGATE wants an option from 0 to 7']],
    ['=AGGREGATE(1/0,8,A1:A3)', ['#DIV/0!', 'division by zero']],
    ['=AGGREGATE(14,6,A1:A5)', ['#VALUE!', 'AGGREGATE with a function number of 14 or more wants an array and a number']],
    ['=AGGREGATE(14,6,A1:A5,1,2)', ['#VALUE!', 'AGGREGATE with a function number of 14 or more wants an array and a number']],
    ['=AGGREGATE(14,6,5,1)', ['#VALUE!', 'AGGREGATE wants a range']],
    ['=AGGREGATE(9,6,A1:A3,5)', ['#VALUE!', 'AGGREGATE adds up references, not values']],
  ]);
});

test('the edge cases: hidden rows, nested cells, error cells, arrays', () => {
  const b = new Book();
  for (let r = 1; r <= 10; r++) b.set('A' + r, String(r));
  b.set('A5', '=subtotal(9,A1:A4)');
  b.set('A7', '=2+SUBTOTAL (9,A6)');
  b.set('B1', '1'); b.set('B2', '=1/0'); b.set('B3', '3');
  const store = b.store(b.sheets[0].id);
  store.setHiding([2], [8]);
  b.engine.recalcMatching(F.SUBTOTAL_CALLS);
  check(b, [
    // Row 3 hidden by hand: counted by 9, left out by 109; row 9 filtered: left out by both.
    ['=SUBTOTAL(9,A1:A4)', 10], ['=SUBTOTAL(109,A1:A4)', 7], ['=SUBTOTAL(9,A8:A10)', 18], ['=SUBTOTAL(109,A8:A10)', 18],
    // A5 and A7 call SUBTOTAL, in any case and as part of a sum: both left out whole.
    ['=SUBTOTAL(9,A1:A10)', 1 + 2 + 3 + 4 + 6 + 8 + 10], ['=SUBTOTAL(109.7,A1:A10)', 1 + 2 + 4 + 6 + 8 + 10],
    ['=SUBTOTAL(9,B1:B3)', ['#DIV/0!', 'division by zero']], ['=AGGREGATE(9,6,B1:B3)', 4],
    ['=AGGREGATE(14,6,B1:B3,2)', 1], ['=AGGREGATE(14,6,B1:B3)', ['#VALUE!', 'AGGREGATE with a function number of 14 or more wants an array and a number']],
    // 4 keeps everything: the hidden, filtered and nested cells; 5 leaves the hidden rows out only.
    ['=AGGREGATE(9,4,A1:A10)', 61], ['=AGGREGATE(9,5,A1:A10)', 49], ['=AGGREGATE(9,1,A1:A10)', 31],
    ['=AGGREGATE(16,0,{1,2,3,4},0.25)', 1.75], ['=AGGREGATE(9,6,{1,2;3,4})', 10], ['=SUBTOTAL(9,{1,2,3})', 6],
    ['=AGGREGATE(15,6,{5,#DIV/0!,2},1)', 2], ['=AGGREGATE(15,4,{5,#DIV/0!,2},1)', ['#DIV/0!', '#DIV/0!']],
    ['=SUBTOTAL(3,A1:A10,B1:B3)', 10], ['=SUBTOTAL(9,A1)', 1],
  ]);
});

test('hiding a row recalculates SUBTOTAL(109, ...) and leaves SUBTOTAL(9, ...) as it is', () => {
  const b = new Book();
  for (let r = 1; r <= 6; r++) b.set('A' + r, String(r * 10));
  b.set('C1', '=SUBTOTAL(9,A1:A6)');
  b.set('C2', '=SUBTOTAL(109,A1:A6)');
  b.set('C3', '=C2*2');
  b.set('C4', '=SUM(A1:A6)');
  const store = b.store(b.sheets[0].id);
  assert.deepEqual([b.v('C1'), b.v('C2'), b.v('C3')], [210, 210, 420]);
  assert.equal(store.setHiding([1, 3], []), true);
  b.engine.recalcMatching(F.SUBTOTAL_CALLS);
  assert.deepEqual([b.v('C1'), b.v('C2'), b.v('C3'), b.v('C4')], [210, 150, 300, 210]);
  assert.equal(store.setHiding([1], [5]), true);
  b.engine.recalcMatching(F.SUBTOTAL_CALLS);
  assert.deepEqual([b.v('C1'), b.v('C2'), b.v('C3')], [150, 130, 260]);
  assert.equal(store.setHiding([], []), true);
  b.engine.recalcMatching(F.SUBTOTAL_CALLS);
  assert.deepEqual([b.v('C1'), b.v('C2')], [210, 210]);
  // The pattern is the one the page calls the recalculation with.
  for (const [src, hit] of [['=SUBTOTAL(9,A1)', true], ['=1+aggregate (1,0,A1)', true], ['=_xlfn.AGGREGATE(1,0,A1)', true],
    ['=MYSUBTOTAL(1)', false], ['=SUBTOTALS(1)', false], ['=SUM(A1)', false]]) {
    assert.equal(F.SUBTOTAL_CALLS.test(src), hit, src);
  }
});

test('whole columns: only the filled cells and the used rows are visited', () => {
  const b = new Book();
  const store = b.store(b.sheets[0].id);
  for (let r = 1; r <= 1000; r++) b.set('A' + r, String(r));
  const hidden = [];
  for (let r = 9; r < 1000; r += 10) hidden.push(r);
  store.setHiding(hidden, []);
  const t0 = cpuMs();
  check(b, [
    ['=SUBTOTAL(109,A:A)', 500500 - hidden.reduce((s, r) => s + r + 1, 0)], ['=SUBTOTAL(9,A:A)', 500500],
    ['=SUBTOTAL(103,A:A)', 900], ['=AGGREGATE(14,7,A:A,1)', 999], ['=SUBTOTAL(9,A:B)', 500500],
  ]);
  assert.ok(cpuMs() - t0 < 5000);
  assert.equal(SF.parse('=SUBTOTAL(9,A:A)').k, 'call');
});
