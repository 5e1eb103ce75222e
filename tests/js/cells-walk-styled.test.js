'use strict';
// The store's bulk read for the Excel export: every shown cell and every
// styled place in reading order, each with its own style, as the cell walk
// and the style list give them one by one.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'cells');
const C = globalThis.SheetCells;

const quiet = () => {
  const warn = console.warn;
  console.warn = () => {};
  try { return new C.Cells(); } finally { console.warn = warn; }
};

// What walkStyled must give: the walk's cells and the styled places, merged
// by position, a place without a shown cell as WALK_STYLE.
function expected(store) {
  const out = new Map();
  store.walk((c, r, kind, n, o) => { out.set(r * 16384 + c, [c, r, kind, n, o, null]); });
  for (const e of store.styleEntries()) {
    const at = out.get(e.r * 16384 + e.c);
    if (at) at[5] = e.style; else out.set(e.r * 16384 + e.c, [e.c, e.r, C.WALK_STYLE, 0, null, e.style]);
  }
  return [...out.keys()].sort((a, b) => a - b).map((k) => out.get(k));
}

// A formula comes from walkStyled as its text (and a plain number result),
// read here as the record the walk gives for it.
function seen(store) {
  const out = [];
  store.walkStyled((c, r, kind, n, o, style) => {
    if (kind === C.WALK_FORMULA) out.push([c, r, C.WALK_RECORD, 0, { c: c, r: r, src: o, value: { type: 'formula', src: o } }, style]);
    else if (kind === C.WALK_FORMULA_NUMBER) out.push([c, r, C.WALK_RECORD, 0, { c: c, r: r, src: o, value: { type: 'number', n: n } }, style]);
    else out.push([c, r, kind, n, o, style]);
  });
  return out;
}

test('cells and styled places come in reading order with their own styles', () => {
  const s = quiet();
  s.engine = null;
  // a long row written backwards, short rows out of order, every kind of slot
  for (let c = 200; c >= 0; c -= 3) s.set(c, 5, String(c));
  for (const [c, r, src] of [[3, 9, 'text'], [1, 9, '2.50'], [0, 9, '=A1'], [7, 0, 'x'], [16383, 1048575, 'end'], [2, 2, 'TRUE'], [6, 9, '=B2*2']]) s.set(c, r, src);
  // a formula whose result is a plain number, and one with another result
  s.putNumber(6, 9, 5);
  s.set(8, 9, '=C3');
  s.putValue(8, 9, { type: 'string', s: 'w' });
  // one whose result is a plain error, and one whose error has more to it
  s.set(9, 9, '=C4');
  s.putValue(9, 9, { type: 'error', code: '#REF!', message: '#REF!' });
  s.set(10, 9, '=C5');
  s.putValue(10, 9, { type: 'error', code: '#N/A', message: 'not found', pending: true });
  // errors that arose in their own cell and in another
  s.set(11, 9, '=C6');
  s.putValue(11, 9, { type: 'error', code: '#REF!', message: '#REF!', at: '0:11:9' });
  s.set(12, 9, '=C7');
  s.putValue(12, 9, { type: 'error', code: '#REF!', message: '#REF!', at: '0:2:6' });
  assert.deepEqual([11, 12].map((c) => s.value(c, 9).at), ['0:11:9', '0:2:6']);
  const bold = { b: true };
  for (const [c, r] of [[3, 9], [4, 9], [0, 0], [199, 5], [198, 5], [16383, 1048575], [5, 1048575]]) s.setStyle(c, r, bold);
  // a ghost of a spilled block with a style: a styled place, not a cell
  s.set(20, 20, '=SEQ()');
  s.putSpill(20, 20, 2, 1, [{ type: 'number', n: 1 }, { type: 'number', n: 2 }]);
  s.setStyle(20, 21, { i: true });
  const got = seen(s);
  assert.deepEqual(got, expected(s));
  assert.ok(got.some((x) => x[0] === 20 && x[1] === 21 && x[2] === C.WALK_STYLE), 'the styled ghost comes as a styled place');
  assert.equal(got.filter((x) => x[1] === 5 && x[2] !== C.WALK_STYLE).length, 67);
});

test('random sheets agree with the walk and the style list', () => {
  let seed = 7;
  const rnd = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
  for (let round = 0; round < 20; round++) {
    const s = quiet();
    s.engine = null;
    const looks = [{ b: true }, { i: true }, { fmt: 'date' }];
    for (let k = 0; k < 400; k++) {
      const c = rnd(round % 2 ? 60 : 5), r = rnd(round % 3 ? 30 : 3000);
      if (rnd(4) === 0) s.setStyle(c, r, looks[rnd(3)]);
      else if (rnd(6) === 0) {
        s.set(c, r, '=A1+' + k);
        if (rnd(2)) s.putNumber(c, r, k); else if (k % 3 === 0) s.putValue(c, r, { type: 'error', code: '#DIV/0!', message: '#DIV/0!' });
      }
      else s.set(c, r, rnd(5) === 0 ? '' : rnd(2) ? String(rnd(1000)) : 'w' + k);
    }
    assert.deepEqual(seen(s), expected(s), 'round ' + round);
  }
  assert.deepEqual(seen(quiet()), []);
});
