'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'cells', 'looks');
const L = globalThis.SheetLooks;

const B = { b: true }, I = { i: true }, BI = { b: true, i: true };

// The plain reading of cleaning: lay each entry over the list in turn, one
// number at a time.
function slowClean(list, max) {
  const at = new Map();
  for (const e of list) {
    if (!Array.isArray(e) || e.length < 3 || !Number.isInteger(e[0]) || !Number.isInteger(e[1])) continue;
    if (e[0] < 0 || e[1] < e[0] || e[0] > max) continue;
    const style = globalThis.SheetCells.cleanStyle(e[2]);
    if (!style) continue;
    for (let i = e[0]; i <= Math.min(e[1], max); i++) at.set(i, style);
  }
  const out = [];
  for (const i of [...at.keys()].sort((a, b) => a - b)) {
    const last = out[out.length - 1];
    if (last && last[1] + 1 === i && JSON.stringify(last[2]) === JSON.stringify(at.get(i))) last[1] = i;
    else out.push([i, i, at.get(i)]);
  }
  return out;
}

test('cleaning skips bad entries and lets the later entry win where they overlap', () => {
  const cases = [
    [[[5, 3, B], [0, 10, I], [2, 4, B]], [[0, 1, I], [2, 4, B], [5, 10, I]]],
    [[[0, 2, B], [3, 5, B]], [[0, 5, B]]],
    [[[0, 9, B], [3, 5, I], [4, 4, B]], [[0, 2, B], [3, 3, I], [4, 4, B], [5, 5, I], [6, 9, B]]],
    [[[0, 5, { valign: 'bottom' }], [1, 1.5, B], ['0', 3, B], [-1, 3, B], [2, 1, B], [0, 3], null, 'x'], []],
    [[[1048570, 2000000, B]], [[1048570, 1048575, B]]],
    [[[1048576, 1048577, B]], []],
    ['not a list', []],
    [[[0, 3, { b: true, junk: 1 }]], [[0, 3, B]]],
  ];
  for (const [list, want] of cases) assert.deepEqual(L.clean(list), want, JSON.stringify(list));
  assert.deepEqual(L.clean([[16380, 20000, B]], L.COL_MAX), [[16380, 16383, B]]);
});

test('cleaning agrees with laying the entries one by one', () => {
  let seed = 11;
  const rand = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
  const styles = [B, I, BI, { u: true }, { valign: 'bottom' }];
  for (let round = 0; round < 200; round++) {
    const list = [];
    for (let k = 0; k < 1 + rand(12); k++) {
      const a = rand(60) - 3;
      list.push([a, a + rand(20) - 2, styles[rand(styles.length)]]);
    }
    assert.deepEqual(L.clean(list, 50), slowClean(list, 50), JSON.stringify(list));
  }
});

test('a style over a range joins its neighbours; apply changes the stretches it covers', () => {
  assert.deepEqual(L.apply([[0, 2, B]], 3, 5, () => B), [[0, 5, B]]);
  const addI = (old) => L.patched(old, { i: true });
  assert.deepEqual(L.apply([[0, 4, B]], 2, 8, addI), [[0, 1, B], [2, 4, BI], [5, 8, I]]);
  assert.deepEqual(L.apply([[0, 9, B]], 3, 5, () => null), [[0, 2, B], [6, 9, B]]);
  assert.deepEqual(L.apply([[0, 1, B], [4, 5, B], [8, 9, I]], 1, 8, () => I), [[0, 0, B], [1, 9, I]]);
  assert.deepEqual(L.apply([[2, 3, B]], 5, 6, (old) => (old ? null : I)), [[2, 3, B], [5, 6, I]]);
  assert.deepEqual(L.apply([[2, 3, B]], 6, 5, () => I), [[2, 3, B]], 'an inverted range changes nothing');
  const before = [[0, 4, B]];
  L.apply(before, 0, 1, () => I);
  assert.deepEqual(before, [[0, 4, B]], 'the list given is not changed');
});

test('patched lays a patch over a style and takes out what it clears', () => {
  assert.deepEqual(L.patched({ b: true, fill: '#fff' }, { fill: null, i: true }), { b: true, i: true });
  assert.deepEqual(L.patched(null, { b: true }), B);
  assert.equal(L.patched({ b: true }, { b: false }), null);
  assert.deepEqual(L.patched({ pl: true }, { b: true }), B);
});

test('inserting and deleting rows or columns moves the runs', () => {
  const s = { fill: '#111111' }, t = { fill: '#222222' };
  const cases = [
    [[[0, 5, s]], 3, 2, undefined, [[0, 7, s]]],
    [[[0, 5, s]], 0, 2, undefined, [[2, 7, s]]],
    [[[16380, 16383, s]], 16380, 10, L.COL_MAX, []],
    [[[16370, 16383, s]], 16380, 10, L.COL_MAX, [[16370, 16383, s]]],
    [[[0, 3, s], [6, 9, t]], 2, -3, undefined, [[0, 1, s], [3, 6, t]]],
    [[[2, 4, s]], 0, -10, undefined, []],
    [[[0, 1, s], [5, 6, s]], 2, -3, undefined, [[0, 3, s]]],
    [[[3, 8, s]], 4, -2, undefined, [[3, 6, s]]],
    [[[0, 5, s]], 3, 0, undefined, [[0, 5, s]]],
  ];
  for (const [runs, at, count, max, want] of cases) {
    assert.deepEqual(L.shift(runs, at, count, max), want, JSON.stringify([runs, at, count]));
  }
});

test('looking up a number and counting what is covered', () => {
  const runs = [[0, 1048575, B]];
  assert.equal(L.at(runs, 0), B);
  assert.equal(L.at(runs, 1048575), B);
  const many = Array.from({ length: 1000 }, (_, i) => [i * 3, i * 3 + 1, i % 2 ? B : I]);
  assert.equal(L.at(many, 2997), B);
  assert.equal(L.at(many, 2), null);
  assert.equal(L.at(many, 5000), null);
  assert.equal(L.at(null, 1), null);
  assert.equal(L.covered(many), 2000);
  assert.equal(L.covered(undefined), 0);
});
