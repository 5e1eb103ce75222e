'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'cells');
const V = globalThis.SheetValues;
const { Cells } = globalThis.SheetCells;

const quiet = () => {
  const warn = console.warn;
  console.warn = () => {};
  try { return new Cells(); } finally { console.warn = warn; }
};

// Excel's values, forced cells and legacy marks of a small sheet, reaching
// the last cell of the grid, a place pinned twice and a text made ambiguous.
function fixture() {
  const s = quiet();
  s.pin(3, 7, '=A()', V.num(1.5));
  s.pin(16383, 1048575, '=A()', V.num(2));
  s.pin(0, 0, '=B()', V.str('x'));
  s.pin(0, 0, '=C()', V.bool(true));
  s.pin(2, 9, '=B()', V.str('x'));
  s.pin(1, 1, '=D()', null);
  s.pin(4, 4, '=E()', V.err('#DIV/0!'));
  s.pinFollow('=B()', '=F()', true);
  s.pinForce(16383, 1048575);
  s.pinForce(1, 1);
  s.markLegacy(2, 9);
  s.markLegacy(16383, 1048575);
  s.markLegacy(0, 0);
  s.markLegacy(2, 9);
  s.pinFor(0, 0, '=C()').stale = true;
  return s;
}

// The saved text of fixture(), as stores have always written it.
const SAVED = '{"text":[' +
  '{"src":"=A()","v":1.5,"stale":false,"amb":true,"none":false},' +
  '{"src":"=B()","v":"x","stale":false,"amb":false,"none":false},' +
  '{"src":"=C()","v":true,"stale":true,"amb":false,"none":false},' +
  '{"src":"=D()","v":null,"stale":false,"amb":false,"none":true},' +
  '{"src":"=E()","v":{"error":"#DIV/0!"},"stale":false,"amb":false,"none":false},' +
  '{"src":"=F()","v":"x","stale":true,"amb":false,"none":false}],' +
  '"place":[' +
  '{"at":"3:7","src":"=A()","v":1.5,"stale":false,"amb":true,"none":false},' +
  '{"at":"16383:1048575","src":"=A()","v":2,"stale":false,"amb":false,"none":false},' +
  '{"at":"0:0","src":"=C()","v":true,"stale":true,"amb":false,"none":false},' +
  '{"at":"2:9","src":"=B()","v":"x","stale":false,"amb":false,"none":false},' +
  '{"at":"1:1","src":"=D()","v":null,"stale":false,"amb":false,"none":true},' +
  '{"at":"4:4","src":"=E()","v":{"error":"#DIV/0!"},"stale":false,"amb":false,"none":false}],' +
  '"forced":["16383:1048575","1:1"],"legacy":["2:9","16383:1048575","0:0"]}';

test('pins, forced cells and legacy marks save in the same text and reopen to it', () => {
  assert.equal(JSON.stringify(fixture().pinsToJson()), SAVED);
  const back = quiet();
  back.pinsFromJson(JSON.parse(SAVED));
  assert.equal(JSON.stringify(back.pinsToJson()), SAVED);
  const again = quiet();
  again.pinsFromJson(JSON.parse(JSON.stringify(back.pinsToJson())));
  assert.equal(JSON.stringify(again.pinsToJson()), SAVED);
});

test('a reopened store answers for its pins and marks as the saved one did', () => {
  const saved = fixture();
  const back = quiet();
  back.pinsFromJson(JSON.parse(SAVED));
  const asks = [
    [3, 7, '=A()'], [16383, 1048575, '=A()'], [9, 9, '=A()'], [0, 0, '=C()'], [0, 0, '=B()'],
    [2, 9, '=B()'], [5, 5, '=B()'], [1, 1, '=D()'], [4, 4, '=E()'], [8, 8, '=F()'], [3, 7, '=Z()'],
  ];
  const answer = (s, [c, r, src]) => {
    const p = s.pinFor(c, r, src);
    return p && { value: p.value && V.toTyped(p.value), stale: p.stale, ambiguous: p.ambiguous };
  };
  for (const ask of asks) assert.deepEqual(answer(back, ask), answer(saved, ask), ask.join(' '));
  for (const [c, r, want] of [[2, 9, true], [16383, 1048575, true], [0, 0, true], [0, 1, false], [1, 0, false], [16384, 0, false], [-1, 1, false], [8194, 8.5, false]]) {
    assert.equal(back.isLegacy(c, r), want, c + ':' + r);
  }
  // A write ends the mark, and the saved text drops it.
  back.set(0, 0, '=C()');
  assert.equal(back.isLegacy(0, 0), false);
  assert.deepEqual(back.pinsToJson().legacy, ['2:9', '16383:1048575']);
});

// An import's values kept for later: whatever first touches the pins or the
// marks finds them as if each had been made at once, in the same order.
test('values kept for later answer as values pinned at once, whatever uses them first', () => {
  const given = [
    [3, 7, '=A()', V.num(1.5), false], [16383, 1048575, '=A()', V.num(2), true], [0, 0, '=B()', V.str('x'), true],
    [2, 9, '=B()', V.str('y'), true], [1, 1, '=D()', null, false], [4, 4, '=E()', V.err('#DIV/0!'), false],
  ];
  const eager = () => {
    const s = quiet();
    for (const [c, r, src, v, legacy] of given) { s.pin(c, r, src, v); if (legacy) s.markLegacy(c, r); }
    return s;
  };
  const later = () => {
    const s = quiet();
    for (const [c, r, src, v, legacy] of given) s.pinLater(c, r, src, v, legacy);
    return s;
  };
  const pinOf = (s, c, r, src) => { const p = s.pinFor(c, r, src); return p && { value: p.value && V.toTyped(p.value), stale: p.stale, ambiguous: p.ambiguous }; };
  const firstUses = [
    ['the saved text', (s) => JSON.stringify(s.pinsToJson())],
    ['a place pin', (s) => pinOf(s, 2, 9, '=B()')],
    ['a text pin', (s) => pinOf(s, 8, 8, '=A()')],
    ['a legacy mark', (s) => [s.isLegacy(0, 0), s.isLegacy(3, 7)]],
    ['a text followed', (s) => { s.pinFollow('=D()', '=G()', true); return pinOf(s, 5, 5, '=G()'); }],
    ['a write over a marked cell', (s) => { s.set(0, 0, '=B()'); return s.isLegacy(0, 0); }],
    ['saved text put back', (s) => { s.pinsFromJson({ text: [], place: [], forced: [], legacy: ['5:5'] }); return s.isLegacy(5, 5); }],
    ['settled twice', (s) => { s.settle(); s.settle(); return s.pins.size; }],
    ['settled in slices', (s) => { while (s.settle(2)); return [...s.posPins.keys()]; }],
    ['a slice, then a text pin', (s) => { s.settle(2); return pinOf(s, 8, 8, '=A()'); }],
    ['a slice, then a pin made', (s) => { s.settle(1); s.pin(9, 9, '=B()', V.str('z')); return [pinOf(s, 9, 9, '=B()'), pinOf(s, 2, 9, '=B()')]; }],
    ['a slice, then a mark made', (s) => { s.settle(4); s.markLegacy(3, 7); return [s.isLegacy(3, 7), s.legacy.size]; }],
  ];
  for (const [name, use] of firstUses) {
    const a = eager(), b = later();
    assert.deepEqual(use(b), use(a), name);
    assert.equal(JSON.stringify(b.pinsToJson()), JSON.stringify(a.pinsToJson()), name + ', then saved');
  }
  assert.throws(() => quiet().pinLater(16384, 0, '=A()', V.num(1), false));
});
