'use strict';
// The descriptive statistics and hypothesis tests of the statistics module:
// LibreOffice's and Gnumeric's values for the same formulas over one sheet
// of inputs (tests/fixtures/functions/descriptive-cases.json), the
// p-values against mpmath, the refusals with their words and the edge
// cases where the two readers of values differ.
const test = require('node:test');
const assert = require('node:assert/strict');
const { offPeers, book, near, plain } = require('./helpers/peer-table.js');
const F = globalThis.SheetFunctions;
const fixture = require('../fixtures/functions/descriptive-cases.json');
const mpmath = require('../fixtures/functions/descriptive-mpmath.json');

const MATRICES = /^=(INDEX\()?(MDETERM|MINVERSE|MUNIT|LINEST|LOGEST|TREND|GROWTH)\(/;

// Each formula in a cell of its own, over the fixture's inputs plus `cells`;
// a value as a plain number, text or boolean, an error as "CODE message".
function calc(formulas, cells) {
  const b = book(fixture.inputs);
  for (const [at, src] of Object.entries(cells || {})) b.set(at, src);
  return formulas.map((f, i) => {
    b.set('Z' + (i + 1), f);
    const v = b.value('Z' + (i + 1));
    return v.type === 'error' ? v.code + ' ' + v.message : plain(v);
  });
}
function table(rows, cells) {
  const got = calc(rows.map((r) => r[0]), cells);
  const off = [];
  rows.forEach(([f, want], i) => { if (!near(got[i], want)) off.push(f + ' = ' + JSON.stringify(got[i]) + ', want ' + JSON.stringify(want)); });
  assert.deepEqual(off, []);
}

test('the descriptive statistics and tests agree with LibreOffice and Gnumeric to 1e-9', () => {
  const LO_PAIRS = 'Excel pairs two blocks of the same count position by position in row-major order; LibreOffice wants the same shape';
  const LO_ROUNDS = 'Excel cuts the rank to its digits; LibreOffice rounds it';
  const LO_LAST_BIN = 'equal bins: Excel counts a number once, in the first of them; LibreOffice in the last';
  const GN_SORTS = 'Excel counts at each bin\'s own position; Gnumeric gives the counts in sorted order';
  const differs = {
    '=SUMXMY2(E1:F2,A1:A4)': { peer: 'peer', ours: 4354, why: LO_PAIRS },
    '=PERCENTRANK(A1:A10,5.5)': { peer: 'peer', ours: 0.388, why: LO_ROUNDS },
    '=PERCENTRANK(A1:A10,7)': { peer: 'peer', ours: 0.555, why: LO_ROUNDS },
    '=AVERAGEA(A1:A3,TRUE,"4")': { peer: 'both', ours: 4.4, why: 'Excel counts a number typed as text among the arguments; both peers count it 0' },
    '=PERCENTRANK.INC(C1:C10,9.1)': { peer: 'peer', ours: 0.777, why: LO_ROUNDS },
    '=INDEX(FREQUENCY(A1:A10,{4;8;6}),2,1)': { peer: 'peer2', ours: 3, why: GN_SORTS },
    '=INDEX(FREQUENCY(A1:A10,{4;8;6}),3,1)': { peer: 'peer2', ours: 2, why: GN_SORTS },
    '=INDEX(FREQUENCY(C1:C10,{5;5;10}),1,1)': { peer: 'peer', ours: 4, why: LO_LAST_BIN },
    '=INDEX(FREQUENCY(C1:C10,{5;5;10}),2,1)': { peer: 'peer', ours: 0, why: LO_LAST_BIN },
  };
  assert.deepEqual(offPeers(fixture, (f) => !MATRICES.test(f), differs), []);
});

test('the p-values agree with mpmath to 1e-12', () => {
  const got = calc(mpmath.rows.map((r) => r[0]));
  const off = [];
  mpmath.rows.forEach(([f, want], i) => {
    if (!(typeof got[i] === 'number' && Math.abs(got[i] - want) <= 1e-12 * Math.abs(want))) off.push(f + ' = ' + got[i] + ', mpmath ' + want);
  });
  assert.deepEqual(off, []);
});

test('the A-functions count text and booleans in a block, and refuse text typed as an argument', () => {
  const cells = { 'L1': '2', 'L2': 'x', 'L3': 'TRUE', 'M1': 'x', 'M2': 'y' };
  table([
    ['=AVERAGEA(L1:L3)', 1], ['=MAXA(M1:M2)', 0], ['=MAXA(N1:N5)', 0], ['=MINA(N1:N5)', 0],
    // A reference is a one-cell range, as Excel reads it: an empty cell is not visited.
    ['=AVERAGEA(N1)', '#DIV/0! no values'], ['=AVERAGEA(N1:N1)', '#DIV/0! no values'],
    ['=AVERAGEA(L2)', 0], ['=AVERAGEA(L3,L1)', 1.5],
    // Typed values are direct: a blank left out is skipped, text must be a number.
    ['=AVERAGEA(2,TRUE,"4")', 7 / 3], ['=AVERAGEA(2,,4)', 3], ['=MINA(1,"Hola")', '#VALUE! that is not a number'],
    ['=VARA(5)', '#DIV/0! too few values'], ['=STDEVA(L2)', '#DIV/0! too few values'],
    ['=VARPA(N1:N3)', '#DIV/0! no values'], ['=STDEVPA(N1:N3)', '#DIV/0! no values'], ['=VARPA(L1:L3)', 2 / 3],
    ['=AVERAGEA(L1:L3,1/0)', calc(['=1/0'])[0]], ['=MAXA(L1:L3,NA())', calc(['=NA()'])[0]],
  ], cells);
});

test('shape measures, means and sums of pairs: results and refusals', () => {
  table([
    ['=SUMXMY2({1,2},L1:L2)', '#N/A not available'],
    ['=KURT(1,2,3)', '#DIV/0! KURT needs 4 numbers'], ['=KURT(2,2,2,2)', '#DIV/0! no spread'],
    ['=SKEW(1,2)', '#DIV/0! SKEW needs 3 numbers'], ['=SKEW(5,5,5,5,5)', '#DIV/0! no spread'],
    ['=SKEW.P(N1:N3)', '#DIV/0! no numbers'], ['=SKEW.P(4,4)', '#DIV/0! no spread'], ['=SKEW.P(1,2,6)', 18 / 3 / Math.pow(14 / 3, 1.5)],
    ['=AVEDEV(N1:N3)', '#NUM! no numbers'], ['=HARMEAN(N1:N3)', '#NUM! no numbers'],
    ['=HARMEAN(2,0,4)', '#NUM! HARMEAN wants numbers above 0'], ['=HARMEAN(1,-2)', '#NUM! HARMEAN wants numbers above 0'],
    // Ten numbers: a share of 0.2 drops one at each end, 0.1 none.
    ['=TRIMMEAN({1,2,3,4,5,6,7,8,9,100},0.2)', 5.5], ['=TRIMMEAN({1,2,3,4,5,6,7,8,9,100},0.1)', 14.5],
    ['=TRIMMEAN(A1:A10,1)', '#NUM! the share to trim is 0 up to 1'], ['=TRIMMEAN(A1:A10,-0.1)', '#NUM! the share to trim is 0 up to 1'],
    ['=TRIMMEAN(N1:N3,0.2)', '#NUM! the share to trim is 0 up to 1'], ['=TRIMMEAN(A1:A10,"x")', '#VALUE! that is not a number'],
    // Pairs: row-major in each block's own shape; only positions where both hold numbers.
    ['=SUMXMY2({1,2;3,4},{1;1;1;1})', 14], ['=SUMXMY2({1,2;3,4},{1;2;3})', '#N/A the blocks are not the same size'],
    ['=SUMX2PY2({1,"a",3},{2,2,TRUE})', 5], ['=SUMX2MY2({3,2},{1,1})', 11],
    ['=STEYX({1,2},{3,4})', '#DIV/0! STEYX needs 3 pairs'], ['=STEYX({1,2,3},{5,5,5})', '#DIV/0! no spread in x'],
    ['=STEYX({2,4,6},{1,2,3})', 0],
    ['=SERIESSUM(2,1,1,{1,2,3})', 2 + 8 + 24], ['=SERIESSUM(2,1,1,N1:N2)', '#VALUE! the coefficients are numbers'],
    ['=SERIESSUM(2,1,1,{1,"x"})', '#VALUE! the coefficients are numbers'],
    ['=PROB({1,2},{0.5,0.4},1)', '#NUM! the probabilities must be above 0 and add up to 1'],
    ['=PROB({1,2},{0,1},1)', '#NUM! the probabilities must be above 0 and add up to 1'],
    ['=PROB({1,2,3},{0.5,0.25,0.25},2,5)', 0.5], ['=PROB({1,2},{0.5,0.5,0.5},2)', '#N/A the blocks are not the same size'],
  ], { L1: '=NA()', L2: '1' });
});

test('percent ranks, frequency counts and modes', () => {
  table([
    ['=PERCENTRANK.INC({1,2,3,4},2.5)', 0.5], ['=PERCENTRANK.EXC({1,2,3,4},2.5)', 0.5],
    ['=PERCENTRANK.INC({1,2,3,4},3)', 0.666],
    // Equal numbers take the rank of the first of them: a largest number
    // given twice ranks below 1, as Excel documents.
    ['=PERCENTRANK.INC({1,2,2,3},2)', 0.333], ['=PERCENTRANK.INC({1,2,3,3},3)', 0.666], ['=PERCENTRANK.EXC({1,2,3,3},3)', 0.6],
    ['=PERCENTRANK.INC({1,2,3,4},3,1)', 0.6], ['=PERCENTRANK.INC({1,2,3,4},3,2.9)', 0.66],
    // One number at itself: 1, as Excel and both peers give, where j/(n - 1) is 0/0.
    ['=PERCENTRANK({5},5)', 1], ['=PERCENTRANK.INC({5},5)', 1], ['=PERCENTRANK.EXC({5},5)', 0.5],
    ['=PERCENTRANK({1,2},3)', '#N/A x is outside the data'], ['=PERCENTRANK({1,2},0.5)', '#N/A x is outside the data'],
    ['=PERCENTRANK(N1:N3,1)', '#N/A no numbers'], ['=PERCENTRANK({1,2},1,0.5)', '#NUM! the number of digits is at least 1'],
    ['=PERCENTRANK({1,2},"x")', '#VALUE! that is not a number'],
    ['=INDEX(FREQUENCY({1,2,3,4},{3,1,3}),1,1)', 2], ['=INDEX(FREQUENCY({1,2,3,4},{3,1,3}),2,1)', 1],
    ['=INDEX(FREQUENCY({1,2,3,4},{3,1,3}),3,1)', 0], ['=INDEX(FREQUENCY({1,2,3,4},{3,1,3}),4,1)', 1],
    ['=ROWS(FREQUENCY({1,2,3,4},{3,1,3}))', 4], ['=INDEX(FREQUENCY({1,2,3},N1:N3),1,1)', 3],
    ['=INDEX(MODE.MULT(1,2,2,3,3),1,1)', 2], ['=INDEX(MODE.MULT(1,2,2,3,3),2,1)', 3], ['=ROWS(MODE.MULT(3,3,1,1,2))', 2],
    ['=INDEX(MODE.MULT(3,3,1,1,2),1,1)', 3], ['=MODE.MULT(1,2,3)', '#N/A no value repeats'],
  ]);
});

test('the tests: degrees of freedom, types, and their refusals', () => {
  table([
    ['=CHISQ.TEST({1},{1})', '#N/A too few cells'], ['=CHISQ.TEST({1,2},{1;2})', '#N/A the blocks are not the same size'],
    // A 1×4 pair has 3 degrees of freedom whatever positions count.
    // (mpmath: the upper chi-square tail of 20 and of 19 at 3 degrees of freedom)
    ['=CHISQ.TEST({10,20,30,40},{25,25,25,25})', 0.00016974243555282643],
    ['=CHISQ.TEST({10,20,"x",40},{25,25,25,25})', 0.00027339888749080079],
    ['=CHISQ.TEST({1,2},{0,2})', '#DIV/0! an expected value is 0'],
    ['=T.TEST(A1:A10,C1:C10,1.5,1)', calc(['=T.TEST(A1:A10,C1:C10,1,1)'])[0]],
    ['=T.TEST(A1:A10,C1:C10,2,2.7)', calc(['=T.TEST(A1:A10,C1:C10,2,2)'])[0]],
    ['=T.TEST(A1:A10,C1:C10,2.2,3.3)', calc(['=T.TEST(A1:A10,C1:C10,2,3)'])[0]],
    ['=T.TEST(A1:A10,C1:C10,0.6,1)', '#NUM! the tails are 1 or 2 and the type 1 to 3'],
    ['=T.TEST(A1:A10,C1:C10,3,1)', '#NUM! the tails are 1 or 2 and the type 1 to 3'],
    ['=T.TEST(A1:A10,C1:C10,1,4)', '#NUM! the tails are 1 or 2 and the type 1 to 3'],
    ['=T.TEST({1},{2},1,1)', '#DIV/0! too few pairs'], ['=T.TEST({1,2},{0,1},1,1)', '#DIV/0! no spread'],
    ['=T.TEST({1,2},{1,2,3},1,1)', '#N/A the blocks are not the same size'],
    ['=T.TEST({1},{1,2,3},1,2)', '#DIV/0! too few numbers'], ['=T.TEST({1,1},{2,2},1,2)', '#DIV/0! no spread'],
    ['=T.TEST({1,1},{2,2},1,3)', '#DIV/0! no spread'],
    ['=F.TEST({1},{1,2})', '#DIV/0! too few numbers'], ['=F.TEST({1,1},{1,2})', '#DIV/0! no spread'],
    ['=Z.TEST({3},1)', '#DIV/0! no spread'], ['=Z.TEST({3},1,2)', 1 - 0.8413447460685429],
    ['=Z.TEST(N1:N3,1)', '#N/A no numbers'], ['=Z.TEST({1,2},1,0)', '#DIV/0! no spread'],
    ['=Z.TEST({1,2},"x")', '#VALUE! that is not a number'],
  ]);
});

test('the second names are the same entries', () => {
  for (const [second, first] of [['TTEST', 'T.TEST'], ['FTEST', 'F.TEST'], ['ZTEST', 'Z.TEST'], ['CHITEST', 'CHISQ.TEST']]) {
    assert.equal(F.lookup(second), F.lookup(first), second);
  }
  assert.notEqual(F.lookup('PERCENTRANK'), F.lookup('PERCENTRANK.INC'));
  for (const name of ['AVEDEV', 'FREQUENCY', 'MODE.MULT', 'T.TEST', 'LINEST', 'MINVERSE']) {
    const e = F.lookup(name);
    assert.ok(!e.impure && !e.refs && !e.special && !e.each, name + ' carries no flag of the engine\'s calling');
  }
});
