'use strict';
// MAP, REDUCE, SCAN, BYROW, BYCOL and MAKEARRAY: Excel's documented
// examples, the edge cases of element values and results, a LAMBDA that
// calls itself without end, and a loop that runs past the time budget.
const test = require('node:test');
const assert = require('node:assert/strict');
const { workClock } = require('./helpers/cpu-clock.js');
const { Book } = require('../fixtures/engine/book.js');
const { loadPage } = require('./helpers/page.js');
const { spilled } = require('./helpers/spilled.js');
loadPage('functions');

function table(b, cases) {
  const got = cases.map(([f], i) => [f, spilled(b, 'AA' + (1 + 20 * i), f)]);
  assert.deepEqual(got, cases);
}
// A1:C2 holds 1 to 6, E1:E3 holds 1, empty, 3.
function book() {
  const b = new Book();
  [['A1', 1], ['B1', 2], ['C1', 3], ['A2', 4], ['B2', 5], ['C2', 6], ['E1', 1], ['E3', 3]].forEach(([k, v]) => b.set(k, String(v)));
  b.set('G1', 'a'); b.set('H1', 'b'); b.set('I1', 'c');
  return b;
}

test('Excel\'s examples for the functions that call a LAMBDA', () => {
  table(book(), [
    // MAP: squares of the values above 4
    ['=MAP(A1:C2,LAMBDA(a,IF(a>4,a*a,a)))', [[1, 2, 3], [4, 25, 36]]],
    // REDUCE: the sum of the squares
    ['=REDUCE(,A1:C2,LAMBDA(a,b,a+b^2))', [[91]]],
    // SCAN: running products, and running joins of text
    ['=SCAN(1,A1:C2,LAMBDA(a,b,a*b))', [[1, 2, 6], [24, 120, 720]]],
    ['=SCAN("",G1:I1,LAMBDA(t,c,t&c))', [['a', 'ab', 'abc']]],
    // BYROW and BYCOL: the largest value of each row and column
    ['=BYROW(A1:C2,LAMBDA(r,MAX(r)))', [[3], [6]]],
    ['=BYCOL(A1:C2,LAMBDA(c,MAX(c)))', [[4, 5, 6]]],
    // MAKEARRAY: a multiplication table
    ['=MAKEARRAY(3,3,LAMBDA(r,c,r*c))', [[1, 2, 3], [2, 4, 6], [3, 6, 9]]],
  ]);
});

test('the edge cases: element values, one value per call, counts and refusals', () => {
  table(book(), [
    ['=MAP({1,2;3,4},LAMBDA(x,x*2))', [[2, 4], [6, 8]]],
    ['=MAP(E1:E3,LAMBDA(x,x*2))', [[2], [0], [6]]],
    ['=MAP(E1:E3,LAMBDA(x,ISBLANK(x)))', [[false], [false], [false]]],
    ['=MAP(A1:C1,A2:C2,LAMBDA(x,y,x+y))', [[5, 7, 9]]],
    ['=MAP(A1:A2,E1:E3,LAMBDA(x,y,x+y))', ['#VALUE!', 'MAP wants blocks of the same size']],
    ['=MAP(E1:E3,LAMBDA(x,y,x))', ['#VALUE!', 'this LAMBDA wants 2 values, MAP gives it 1']],
    ['=MAP({-1,2},ABS)', [[1, 2]]],
    ['=MAP({1,2},LAMBDA(x,{1,2}))', [['#CALC!', '#CALC!']]],
    ['=MAP({1,2},LAMBDA(x,IF(x=2,{1,2},x)))', [[1, '#CALC!']]],
    ['=MAP({1,2},LAMBDA(x,{7}))', [[7, 7]]],
    ['=MAP({1,2},5)', ['#VALUE!', 'the last value must be a LAMBDA']],
    ['=REDUCE(0,E1:E3,LAMBDA(a,b,a+b))', [[4]]],
    ['=REDUCE(E1:E3,LAMBDA(a,b,a+b))', [[4]]],
    ['=REDUCE(0,A1:C2,LAMBDA(a,b,IF(b=3,1/0,a+b)))', ['#DIV/0!', 'division by zero']],
    ['=REDUCE(10,A1:A1,LAMBDA(a,b,a-b))', [[9]]],
    ['=REDUCE(A1,LAMBDA(a,b,a+b))', [[1]]],
    ['=REDUCE({1;2},{3},LAMBDA(a,b,a+b))', ['#VALUE!', 'a single value was wanted, not a range']],
    ['=REDUCE(0,{1,2},SUM)', [[3]]],
    ['=REDUCE(0,{1,2},1)', ['#VALUE!', 'the last value must be a LAMBDA']],
    ['=SCAN(0,{1;2;3},LAMBDA(a,b,a+b))', [[1], [3], [6]]],
    ['=SCAN({1;2;3},LAMBDA(a,b,a+b))', [[1], [3], [6]]],
    // an error passes on to the next calls instead of ending the loop
    ['=SCAN(0,{1,2,3},LAMBDA(a,b,IF(b=2,1/0,IFERROR(a,0)+b)))', [[1, '#DIV/0!', 3]]],
    ['=BYROW(A1:C2,SUM)', [[6], [15]]],
    ['=BYCOL(A1:C2,SUM)', [[5, 7, 9]]],
    ['=BYROW(E1:E3,LAMBDA(r,COUNTA(r)))', [[1], [0], [1]]],
    ['=BYROW(A1:C2,LAMBDA(r,r*2))', [['#CALC!'], ['#CALC!']]],
    ['=BYROW(A1:C2,5)', ['#VALUE!', 'the last value must be a LAMBDA']],
    ['=BYCOL(A1:C2,LAMBDA(a,b,a))', [['#VALUE!', '#VALUE!', '#VALUE!']]],
    ['=MAKEARRAY(2,3,LAMBDA(r,c,r*c))', [[1, 2, 3], [2, 4, 6]]],
    ['=MAKEARRAY(1.9,2.9,LAMBDA(r,c,r+c))', [[2, 3]]],
    ['=MAKEARRAY(0,3,LAMBDA(r,c,r))', ['#CALC!', 'MAKEARRAY wants at least one row and one column']],
    ['=MAKEARRAY("x",3,LAMBDA(r,c,r))', ['#VALUE!', 'that is not a number']],
    ['=MAKEARRAY(1e6,1e6,LAMBDA(r,c,r))', ['#SPILL!', 'the result is larger than 1,000,000 cells']],
    ['=MAKEARRAY(2,2,7)', ['#VALUE!', 'the last value must be a LAMBDA']],
  ]);
  const b = book();
  // each element's error says why
  b.set('Z1', '=MAP({1,2},LAMBDA(x,{1,2}))');
  b.set('Z5', '=BYROW(A1:C2,LAMBDA(r,r*2))');
  b.set('Z9', '=BYCOL(A1:C2,LAMBDA(a,b,a))');
  assert.deepEqual(['Z1', 'Z5', 'Z9'].map((at) => b.value(at).message), ['a LAMBDA called for each element must give one value',
    'a LAMBDA called for each element must give one value', 'this LAMBDA wants 2 values, not 1']);
});

test('a LAMBDA that calls itself ends at 256 levels; a long REDUCE ends with the budget', () => {
  // The limit counts processor time, so a loaded machine cannot turn the
  // depth error into a time error.
  const b = new Book(['Sheet1'], { now: workClock(), budget: { cellMs: 200 } });
  b.set('A1', '=LET(f,LAMBDA(g,n,g(g,n+1)),f(f,1))');
  assert.deepEqual([b.value('A1').code, b.value('A1').message], ['#CALC!', 'calls nested too deep']);
  b.set('B1', '=REDUCE(0,SEQUENCE(1000000),LAMBDA(a,x,a+SUM(SEQUENCE(100))))');
  const v = b.value('B1');
  assert.equal(v.code, '#CALC!');
  assert.match(v.message, /^took too long to calculate \(more than /);
});
