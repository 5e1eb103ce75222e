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

test('a name whose cells lie on a sheet of its own reads that sheet from every sheet', () => {
  const b = new Book(['One', 'Two', 'Three']);
  b.set('Two!B10', '7'); b.set('Two!C1', '1'); b.set('Two!C2', '2');
  b.set('B10', '1000');
  b.engine.defineName(null, 'Total', { c1: 1, r1: 9, sheet: 2 });
  b.engine.defineName(null, 'Col', { c1: 2, r1: 0, c2: 2, r2: 1048575, sheet: 2 });
  b.set('A1', '=Total*2');
  b.set('Three!A1', '=Total+SUM(Col)');
  b.set('Three!A2', '=OFFSET(Total,0,0)');
  assert.deepEqual([b.v('A1'), b.v('Three!A1'), b.v('Three!A2')], [14, 10, 7]);
  // wired as a reference to the other sheet: an edit there recalculates
  b.set('Two!B10', '8');
  b.set('Two!C5', '10');
  assert.deepEqual([b.v('A1'), b.v('Three!A1'), b.v('Three!A2')], [16, 21, 8]);
  // a sheet's own name may read another sheet too, and is seen only from its sheet
  b.set('Three!D4', '5');
  b.engine.defineName(2, 'There', { c1: 3, r1: 3, sheet: 3 });
  b.set('Two!A1', '=There');
  b.set('A2', '=There');
  assert.deepEqual([b.v('Two!A1'), b.value('A2').message], [5, 'unknown name There']);
  assert.equal(b.engine.lookupName('there', 2).target, 3);
  b.deleteSheet(3);
  assert.equal(b.value('Two!A1').code, '#REF!');
});

test('names kept as formulas and constants are calculated where they are used', () => {
  const kept = [
    { name: 'Rate', text: '0.25' },
    { name: 'Gross', text: '=Net*(1+Rate)' },
    { name: 'Net', text: 'Two!$A$1+Two!$A$2' },
    { name: 'Label', sheet: 'One', text: '"first"' },
    { name: 'Label', text: '"book"' },
    { name: 'Loop', text: 'Loop+1' },
    { name: 'Nowhere', text: 'NOSUCHFN(1)' },
  ];
  const b = new Book(['One', 'Two'], { textNames: kept });
  b.set('Two!A1', '100'); b.set('Two!A2', '20');
  b.set('A1', '=Gross');
  b.set('A2', '=Rate*4');
  b.set('A3', '=Label');
  b.set('Two!B1', '=Label');
  b.set('A4', '=Loop');
  b.set('A5', '=Nowhere');
  assert.deepEqual([b.v('A1'), b.v('A2'), b.v('A3'), b.v('Two!B1')], [150, 1, 'first', 'book']);
  assert.equal(b.value('A4').code, '#CYCLE!');
  assert.deepEqual([b.value('A5').code, b.value('A5').message], ['#NAME?', 'no function called NOSUCHFN']);
  // what a kept formula reads, names inside it included, is wired to the cell
  b.set('Two!A2', '60');
  assert.equal(b.v('A1'), 200);
  // a sheet's own name for cells shadows the workbook's kept formula, and the
  // sheet's kept formula shadows the workbook's name for cells
  b.set('C1', '9');
  b.engine.defineName(1, 'Rate', { c1: 2, r1: 0 });
  assert.equal(b.v('A2'), 36);
  b.set('Two!C1', '3');
  b.engine.defineName(null, 'Label', { c1: 2, r1: 0 });
  assert.deepEqual([b.v('A3'), b.v('Two!B1')], ['first', 3]);
});
