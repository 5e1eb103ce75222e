'use strict';
// The sample statistics: the peers' values for the case table
// (tests/fixtures/functions/statistics-cases.json, made by
// make-maths-cases.js beside it), each refusal with its words, the second
// names as the very entries they stand for, and the sorted copy a column of
// RANK or PERCENTILE formulas shares within one recalculation.
const test = require('node:test');
const assert = require('node:assert/strict');
const { differences } = require('../fixtures/functions/peer-rows.js');
const { Book } = require('../fixtures/engine/book.js');
const fixture = require('../fixtures/functions/statistics-cases.json');

const F = globalThis.SheetFunctions;

function check(cells, rows) {
  const b = new Book();
  for (const [at, src] of Object.entries(cells)) b.set(at, src);
  const got = rows.map(([f], i) => {
    const at = 'H' + (i + 1);
    b.set(at, f);
    const v = b.value(at);
    return [f, v.type === 'error' ? [v.code, v.message] : b.v(at)];
  });
  assert.deepEqual(got, rows);
}

test('sample statistics agree with the peers, or differ where the fixture says why', () => {
  assert.deepEqual(differences(fixture), []);
});

test('the second names are the entries they stand for, and name them', () => {
  for (const [two, one] of [['STDEV.S', 'STDEV'], ['STDEV.P', 'STDEVP'], ['VAR.S', 'VAR'], ['VAR.P', 'VARP'],
    ['PERCENTILE.INC', 'PERCENTILE'], ['QUARTILE.INC', 'QUARTILE'], ['RANK', 'RANK.EQ'], ['PEARSON', 'CORREL'],
    ['FORECAST', 'FORECAST.LINEAR'], ['COVAR', 'COVARIANCE.P'], ['MODE', 'MODE.SNGL']]) {
    assert.equal(F.lookup(two), F.lookup(one), two);
  }
  check({ A1: '1' }, [
    ['=STDEV.S(A1)', ['#DIV/0!', 'STDEV needs more numbers']],
    ['=VAR.S(A1)', ['#DIV/0!', 'VAR needs more numbers']],
    ['=PERCENTILE.INC(A1,2)', ['#NUM!', 'PERCENTILE is out of range']],
  ]);
});

test('refusals: the error and its words', () => {
  check({ A1: '1', A2: '2', A3: '3', A4: '4', B1: '7', B2: '5', B3: '5', B4: '1', C1: 'x', C2: '=1/0', D1: '2', D2: '2' }, [
    ['=STDEV(A1)', ['#DIV/0!', 'STDEV needs more numbers']],
    ['=VAR(C1)', ['#DIV/0!', 'VAR needs more numbers']],
    ['=STDEVP(C1)', ['#DIV/0!', 'STDEVP needs more numbers']],
    ['=VARP(C1)', ['#DIV/0!', 'VARP needs more numbers']],
    ['=GEOMEAN(C1)', ['#NUM!', 'GEOMEAN wants numbers above 0']],
    ['=GEOMEAN(A1:A4,0)', ['#NUM!', 'GEOMEAN wants numbers above 0']],
    ['=DEVSQ(C1)', ['#NUM!', 'no numbers']],
    ['=PERCENTILE(A1:A4,-0.1)', ['#NUM!', 'PERCENTILE is out of range']],
    ['=PERCENTILE(C1,0.5)', ['#NUM!', 'PERCENTILE is out of range']],
    ['=PERCENTILE.EXC(A1:A4,0.1)', ['#NUM!', 'PERCENTILE.EXC is out of range']],
    ['=PERCENTILE.EXC(A1:A4,1)', ['#NUM!', 'PERCENTILE.EXC is out of range']],
    ['=QUARTILE(A1:A4,4.5)', ['#NUM!', 'QUARTILE wants 0 to 4']],
    ['=QUARTILE(C1,1)', ['#NUM!', 'QUARTILE wants 0 to 4']],
    ['=QUARTILE.EXC(A1:A4,0)', ['#NUM!', 'QUARTILE.EXC wants 1 to 3']],
    ['=QUARTILE.EXC(A1:A2,1)', ['#NUM!', 'too few numbers']],
    ['=RANK.EQ(6,B1:B4)', ['#N/A', 'the number is not in the range']],
    ['=RANK.AVG(6,B1:B4)', ['#N/A', 'the number is not in the range']],
    ['=RANK.EQ(5,5)', ['#VALUE!', 'RANK wants a range']],
    ['=RANK.EQ(C1,B1:B4)', ['#VALUE!', 'that is not a number']],
    ['=RANK.EQ(1,C1:C2)', ['#DIV/0!', 'division by zero']],
    ['=CORREL(A1:A4,5)', ['#VALUE!', 'a range was wanted']],
    ['=CORREL(A1:A3,B1:B4)', ['#N/A', 'the ranges are not the same size']],
    ['=CORREL(A1:A2,C1:C2)', ['#DIV/0!', 'division by zero']],
    ['=CORREL(A1,B1)', ['#DIV/0!', 'too few pairs']],
    ['=CORREL(A1:A2,D1:D2)', ['#DIV/0!', 'no spread']],
    ['=SLOPE(A1:A2,D1:D2)', ['#DIV/0!', 'no spread in x']],
    ['=INTERCEPT(A1,B1)', ['#DIV/0!', 'too few pairs']],
    ['=RSQ(D1:D2,A1:A2)', ['#DIV/0!', 'no spread']],
    ['=FORECAST(C1,A1:A4,B1:B4)', ['#VALUE!', 'that is not a number']],
    ['=FORECAST(1,A1:A2,D1:D2)', ['#DIV/0!', 'no spread in x']],
    ['=COVARIANCE.P(C1,A1)', ['#DIV/0!', 'no pairs']],
    ['=COVARIANCE.S(A1,B1)', ['#DIV/0!', 'too few pairs']],
    ['=MODE(A1:A4)', ['#N/A', 'no value repeats']],
    ['=STDEV(A1:A4,C2)', ['#DIV/0!', 'division by zero']],
  ]);
});

test('results of the edge cases', () => {
  check({ A1: '1', A2: '2', A3: '3', A4: '4', B1: '7', B2: '5', B3: '5', B4: '1', C1: '3', D1: '1', E1: '5', F1: '4',
    C3: '2', D3: 'x', E3: '6', G1: '6', G2: '2', G3: '9' }, [
    ['=STDEVP(A1)', 0], ['=PERCENTILE(A1:A4,0.25)', 1.75], ['=PERCENTILE.EXC(A1:A4,0.2)', 1],
    ['=QUARTILE(A1:A4,1.9)', 1.75], ['=QUARTILE(A1:A4,0)', 1], ['=QUARTILE.EXC(A1:A4,3)', 3.75],
    ['=RANK.EQ(5,B1:B4)', 2], ['=RANK.AVG(5,B1:B4)', 2.5], ['=RANK.EQ(5,B1:B4,1)', 2], ['=RANK.AVG(5,B1:B4,1)', 2.5],
    ['=RANK.EQ(1,B1:B4,"x")', 4], ['=RANK(B1,B1:B4)', 1],
    // A column of 3 and a row of 3 pair by position; a text cell drops its pair.
    ['=CORREL(A1:A3,C1:E1)', 0.5], ['=COVARIANCE.P(A1:A3,C3:E3)', 2], ['=SLOPE(G1:G3,A1:A3)', 1.5],
    ['=INTERCEPT(G1:G3,A1:A3)', 17 / 3 - 3], ['=FORECAST(4,G1:G3,A1:A3)', 17 / 3 + 3],
    ['=MODE(1,2,2,1)', 2], ['=MODE(A1:A4,3,3,4)', 3], ['=MODE.SNGL(0,-0,1)', 0],
    ['=GEOMEAN(2,8)', 4], ['=DEVSQ(A1:A4)', 5], ['=VAR.P(A1:A4)', 1.25], ['=STDEV(A1:A4)', Math.sqrt(5 / 3)],
  ]);
});

test('a column of RANK and PERCENTILE formulas over one range: right after every kind of change', () => {
  const b = new Book();
  const n = 200;
  const cells = [];
  for (let r = 1; r <= n; r++) cells.push(['A' + r, String((r * 37) % 101)]);
  for (const [at, x] of cells) b.set(at, x);
  const ranks = () => {
    for (let r = 1; r <= n; r++) b.set('B' + r, '=RANK.EQ(A' + r + ',$A$1:$A$' + n + ')+PERCENTILE($A$1:$A$' + n + ',0.5)*0');
  };
  const want = () => {
    const xs = [];
    for (let r = 1; r <= n; r++) { const v = b.value('A' + r); if (v.type === 'number') xs.push(v.n); }
    const out = [];
    for (let r = 1; r <= n; r++) {
      const v = b.value('A' + r);
      out.push(v.type === 'number' ? 1 + xs.filter((x) => x > v.n).length : '#VALUE!');
    }
    return out;
  };
  const got = () => { const out = []; for (let r = 1; r <= n; r++) out.push(b.v('B' + r)); return out; };
  ranks();
  assert.deepEqual(got(), want());
  // An edit inside the range, a formula there that the ranks wait for, and a text.
  b.set('A7', '1000');
  assert.deepEqual(got(), want());
  b.set('A9', '=A7+1');
  assert.deepEqual(got(), want());
  b.set('A7', '-5');
  assert.deepEqual(got(), want());
  b.set('A11', 'text');
  assert.deepEqual(got(), want());
});

test('ranks over a range whose formulas are worked out in passes (OFFSET) follow them', () => {
  const b = new Book();
  for (let r = 1; r <= 5; r++) { b.set('B' + r, String(r)); b.set('A' + r, '=B' + r + '*10'); }
  b.set('C1', '=RANK.EQ(50,OFFSET(A1,0,0,5,1))');
  b.set('C2', '=RANK.EQ(50,A1:A5)');
  b.set('C3', '=PERCENTILE(OFFSET(A1,0,0,5,1),1)');
  assert.deepEqual([b.v('C1'), b.v('C2'), b.v('C3')], [1, 1, 50]);
  b.set('B1', '9');
  assert.deepEqual([b.v('C1'), b.v('C2'), b.v('C3')], [2, 2, 90]);
  b.set('B1', '1');
  assert.deepEqual([b.v('C1'), b.v('C2'), b.v('C3')], [1, 1, 50]);
});
