'use strict';
// Spilled results and the passes for OFFSET and INDIRECT.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book } = require('../fixtures/engine/book.js');

function col(b, letter, n) {
  const out = [];
  for (let r = 1; r <= n; r++) out.push(b.v(letter + r));
  return out;
}

test('a block spills, is blocked, and spills again', () => {
  const b = new Book();
  b.set('A1', '=SEQUENCE(3)');
  assert.deepEqual(col(b, 'A', 3), [1, 2, 3]);
  b.set('A2', 'x');
  assert.equal(b.v('A1'), '#SPILL!');
  assert.equal(b.value('A1').message, 'the cell A2 is in the way');
  assert.equal(b.v('A3'), '');
  b.set('A2', '');
  assert.deepEqual(col(b, 'A', 3), [1, 2, 3]);
});

test('ranges as results, legacy formulas and the size cap', () => {
  const b = new Book();
  b.set('A1', '1'); b.set('A3', '3');
  b.set('C1', '=A1:A3');
  assert.deepEqual(col(b, 'C', 3), [1, 0, 3]);
  b.set('D1', '=A1:A1');
  assert.equal(b.v('D1'), 1);
  b.set('D2', '=A2:A2');
  assert.equal(b.v('D2'), 0);
  b.set('E1', '={5}');
  assert.equal(b.v('E1'), 5);
  assert.deepEqual(b.engine.graph.spillRect.get(globalThis.SheetEvaluate.idOf('1:4:0')), { sheet: 1, c1: 4, r1: 0, c2: 4, r2: 0 });
  b.set('A5', '=B1:AA1048576');
  assert.equal(b.value('A5').message, 'the result is larger than 1,000,000 cells');
  b.set('XFD1', '={1,2}');
  assert.equal(b.value('XFD1').message, 'the result runs past the edge of the sheet');

  const s = b.store(1);
  s.set(6, 0, '=A1:A3');
  s.markLegacy(6, 0);
  b.engine.recalcFrom(['1:6:0']);
  assert.equal(b.value('G1').type, 'number', 'a legacy formula shows the cell in line with it');
  s.set(6, 5, '=A1:A3');
  s.markLegacy(6, 5);
  b.engine.recalcFrom(['1:6:5']);
  assert.equal(b.value('G6').message, 'the range is not in line with this cell');
});

test('a block over a table is refused', () => {
  const b = new Book();
  b.store(1).tablesOf = () => [{ range: [0, 5, 2, 8] }];
  b.set('B4', '=SEQUENCE(3)');
  assert.equal(b.value('B4').message, 'a table is in the way: a formula that spills cannot be inside one or cover part of one');
});

test('a block that goes away takes its cells and recalculates their readers', () => {
  const b = new Book();
  b.set('A1', '=SEQUENCE(3)');
  b.set('C1', '=A3*10');
  assert.equal(b.v('C1'), 30);
  b.set('A1', '=1+');
  assert.equal(b.v('A1'), '#ERROR!');
  assert.equal(b.v('A3'), '');
  assert.equal(b.v('C1'), 0);
  b.set('A1', '=SEQUENCE(3)');
  assert.equal(b.v('C1'), 30);
  b.set('A1', '=7');
  assert.equal(b.v('A2'), '');
  assert.equal(b.v('C1'), 0);
  b.set('A1', '=SEQUENCE(3)');
  b.set('A1', 'plain');
  assert.equal(b.v('A3'), '');
  assert.equal(b.v('C1'), 0);
});

test('readers of a growing block are recalculated after it', () => {
  const b = new Book();
  b.set('A1', '=SEQUENCE(2)');
  b.set('D1', '=SUM(A2:A3)');
  assert.equal(b.v('D1'), 2);
  b.set('A1', '=SEQUENCE(3)');
  assert.equal(b.v('D1'), 5);
  b.set('E1', '=SUM(A1#)');
  assert.equal(b.v('E1'), 6);
  b.set('A1', '=SEQUENCE(4)');
  assert.equal(b.v('E1'), 10);
  b.set('F1', '=1+1');
  b.set('F2', '=F1#');
  assert.equal(b.v('F2'), 2);
});

test('two blocks that would overlap: the first evaluated wins', () => {
  const b = new Book();
  b.engine.batch(() => {
    b.set('A2', '=SEQUENCE(1, 3)');
    b.set('B1', '=SEQUENCE(3, 1)');
  });
  assert.deepEqual([b.v('A2'), b.v('B2'), b.v('C2')], [1, 2, 3]);
  assert.equal(b.value('B1').message, 'the cell B2 is in the way');
  b.set('A2', '');
  assert.deepEqual(col(b, 'B', 3), [1, 2, 3]);
});

test('OFFSET reads are recorded and follow the cells they name', () => {
  const b = new Book();
  b.set('A1', '1'); b.set('A2', '2'); b.set('A3', '3'); b.set('A6', '6');
  b.set('B1', '=SUM(OFFSET(A1,0,0,3,1))');
  assert.equal(b.v('B1'), 6);
  b.set('A2', '20');
  assert.equal(b.v('B1'), 24);
  b.set('A2', '=A6*10');
  assert.equal(b.v('B1'), 64);
  b.set('A6', '7');
  assert.equal(b.v('B1'), 74);

  b.set('C1', '1');
  b.set('D1', '=OFFSET(A1, C1, 0)');
  assert.equal(b.v('D1'), 70);
  b.set('C1', '5');
  assert.equal(b.v('D1'), 7);
  const evals = b.engine.stats.evaluations;
  b.set('A3', '30');
  assert.equal(b.engine.stats.evaluations - evals, 1); // B1 reads A3, D1 no longer does
  b.set('A6', '8');
  assert.equal(b.v('D1'), 8);

  b.set('E1', '=OFFSET(A1, -1, 0)');
  assert.equal(b.v('E1'), '#REF!');
  assert.equal(b.engine.graph.dynRects.has(globalThis.SheetEvaluate.idOf('1:4:0')), false);
});

test('OFFSET and INDIRECT cycles and ordering found in passes', () => {
  const b = new Book();
  b.set('B1', '=SUM(OFFSET(B1,0,0))');
  assert.equal(b.v('B1'), '#CYCLE!');
  assert.equal(b.value('B1').message, 'circular reference');
  b.engine.batch(() => {
    b.set('C1', '=INDIRECT("D1")+1');
    b.set('D1', '=INDIRECT("C1")+1');
  });
  assert.deepEqual([b.v('C1'), b.v('D1')], ['#CYCLE!', '#CYCLE!']);

  // On a whole recalculation nothing recorded orders them; the passes do.
  const w = new Book();
  const s = w.store(1);
  const engine = s.engine;
  s.engine = null;
  s.set(1, 0, '=INDIRECT("A" & C1)');
  s.set(2, 0, '5');
  s.set(0, 4, '=A6*2');
  s.set(0, 5, '21');
  // A block too large to walk cell by cell is checked through the tiles.
  s.set(9, 0, '=SUM(OFFSET(K1,0,0,100,1))');
  s.set(10, 49, '=K51*2');
  s.set(10, 50, '4');
  s.engine = engine;
  w.engine.recalcAll();
  assert.equal(w.v('B1'), 42);
  assert.equal(w.v('J1'), 12);
  // A chain of dynamic formulas each reading the one above settles too.
  s.engine = null;
  s.set(7, 0, '1');
  for (let r = 1; r < 200; r++) s.set(7, r, '=OFFSET(H' + r + ',0,0)+1');
  s.engine = engine;
  w.engine.recalcAll();
  assert.equal(w.v('H200'), 200);
  w.set('H1', '101');
  assert.equal(w.v('H200'), 300);
});
