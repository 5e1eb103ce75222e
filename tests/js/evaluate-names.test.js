'use strict';
// Defined names: two scopes, rewiring on define and clear, and sheet deletion.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book } = require('../fixtures/engine/book.js');

test('a sheet name wins over the workbook name and each sheet reads its own cells', () => {
  const b = new Book(['One', 'Two']);
  b.set('B1', '2'); b.set('Two!C1', '5');
  b.engine.defineName(1, 'Rate', { c1: 1, r1: 0 });
  b.engine.defineName(2, 'Rate', { c1: 2, r1: 0 });
  b.set('A1', '=Rate*2');
  b.set('Two!A1', '=Rate*2');
  assert.deepEqual([b.v('A1'), b.v('Two!A1')], [4, 10]);

  b.set('D1', '3'); b.set('E1', '4');
  b.engine.defineName(null, 'Tax', { c1: 3, r1: 0 });
  b.set('A2', '=Tax');
  assert.equal(b.v('A2'), 3);
  b.engine.defineName(1, 'Tax', { c1: 4, r1: 0 });
  assert.equal(b.v('A2'), 4);
  b.set('E1', '40');
  assert.equal(b.v('A2'), 40);
  b.engine.clearName(1, 'tax');
  assert.equal(b.v('A2'), 3);
  b.set('D1', '30');
  assert.equal(b.v('A2'), 30);
});

test('a name defined later recalculates the formulas that waited for it', () => {
  const b = new Book();
  b.set('A1', '=Rate');
  assert.equal(b.value('A1').message, 'unknown name Rate');
  b.set('B1', '9');
  const d = b.engine.defineName(null, 'rate', { c1: 1, r1: 0 });
  assert.deepEqual(d.order, ['1:0:0']);
  assert.equal(b.v('A1'), 9);
  b.engine.defineName(null, 'RATE', { c1: 1, r1: 0 });
  assert.equal(b.engine.names.size, 1);
  assert.equal(b.engine.namesOn(null).get('RATE').name, 'RATE');
  assert.equal(b.engine.defineName(null, 'Unused', { c1: 0, r1: 0 }), null);
  assert.equal(b.engine.clearName(null, 'NoSuch'), null);
});

test('a rectangle name reads as a range and is wired as one', () => {
  const b = new Book(['One', 'Two']);
  b.set('B1', '1'); b.set('B2', '2'); b.set('B3', '3');
  b.engine.defineName(null, 'Sales', { c1: 1, r1: 0, c2: 1, r2: 2 });
  b.set('A1', '=SUM(Sales)');
  assert.equal(b.v('A1'), 6);
  b.set('B2', '20');
  assert.equal(b.v('A1'), 24);
  b.set('Two!B1', '100');
  b.set('Two!A1', '=SUM(Sales)');
  assert.equal(b.v('Two!A1'), 100);
  b.set('A2', '=ROW(Sales)');
  assert.equal(b.v('A2'), 1);
});

test('names listed by scope and dropped with their sheet', () => {
  const b = new Book(['One', 'Two']);
  b.engine.defineName(1, 'A', { c1: 0, r1: 0 });
  b.engine.defineName(2, 'B', { c1: 0, r1: 0 });
  b.engine.defineName(null, 'C', { c1: 0, r1: 0 });
  assert.deepEqual(Array.from(b.engine.namesOn(1).keys()), ['A']);
  assert.deepEqual(Array.from(b.engine.namesOn().keys()), ['C']);
  b.deleteSheet(2);
  assert.deepEqual(Array.from(b.engine.names.values()).map((e) => e.name).sort(), ['A', 'C']);
  assert.equal(b.engine.lookupName('b', 2), null);
  assert.equal(b.engine.lookupName('c', 2).name, 'C');
});
