'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('merges');
const M = globalThis.SheetMerges;

const rc = (c0, r0, c1, r1) => ({ c0: c0, r0: r0, c1: c1, r1: r1 });

// The plain reading: widen by every touching merge until nothing widens.
function slowExpand(list, g) {
  const out = Object.assign({}, g);
  for (let grew = true; grew;) {
    grew = false;
    for (const m of list) {
      if (!M.overlaps(m, out)) continue;
      const next = rc(Math.min(out.c0, m[0]), Math.min(out.r0, m[1]), Math.max(out.c1, m[2]), Math.max(out.r1, m[3]));
      if (next.c0 !== out.c0 || next.r0 !== out.r0 || next.c1 !== out.c1 || next.r1 !== out.r1) grew = true;
      Object.assign(out, next);
    }
  }
  return out;
}

function slowClean(list) {
  const kept = [];
  for (const e of list) {
    if (!Array.isArray(e) || e.length !== 4 || !e.every((x) => Number.isInteger(x) && x >= 0)) continue;
    if (e[2] < e[0] || e[3] < e[1] || (e[0] === e[2] && e[1] === e[3])) continue;
    if (kept.some((k) => M.overlaps(k, rc(e[0], e[1], e[2], e[3])))) continue;
    kept.push(e);
  }
  return kept.sort((x, y) => x[1] - y[1] || x[0] - y[0]);
}

function randomMerges(rand, n, span) {
  const out = [];
  for (let i = 0; i < n; i++) {
    const c = rand(span), r = rand(span);
    out.push([c, r, c + rand(4), r + rand(4)]);
  }
  return out;
}

function lcg(seed) {
  return (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
}

test('growing a rectangle to whole merges', () => {
  assert.deepEqual(M.expand([[0, 0, 1, 1], [1, 1, 2, 2]], rc(0, 0, 0, 0)), rc(0, 0, 2, 2));
  assert.deepEqual(M.expand([[0, 0, 1, 1], [5, 5, 6, 6]], rc(3, 3, 3, 3)), rc(3, 3, 3, 3));
  // A chain reached only by widening, listed far end first so one pass is not enough.
  const chain = Array.from({ length: 50 }, (_, i) => [49 - i, 49 - i, 50 - i, 50 - i]);
  assert.deepEqual(M.expand(chain, rc(0, 0, 0, 0)), rc(0, 0, 50, 50));
  const rand = lcg(5);
  for (let round = 0; round < 100; round++) {
    const list = randomMerges(rand, 30, 40);
    const g = rc(rand(40), rand(40), 0, 0);
    g.c1 = g.c0 + rand(3);
    g.r1 = g.r0 + rand(3);
    assert.deepEqual(M.expand(list, g), slowExpand(list, g), JSON.stringify([list, g]));
  }
});

test('cleaning keeps the first of overlapping merges and drops bad entries', () => {
  const list = [[0, 0, 1, 1], [1, 1, 2, 2], [3, 3, 3, 3], [5, 5, 4, 4], [4, 0, 5, 0], [0, 5, 2], 'x', [0, 9, 1.5, 9], [-1, 0, 1, 1],
    ['6', '6', '7', '7'], [4, 0, 5, 0]];
  assert.deepEqual(M.clean(list), [[0, 0, 1, 1], [4, 0, 5, 0], [6, 6, 7, 7]]);
  assert.deepEqual(M.clean(null), []);
  const rand = lcg(9);
  for (let round = 0; round < 100; round++) {
    const l = randomMerges(rand, 40, 30);
    assert.deepEqual(M.clean(l), slowClean(l), JSON.stringify(l));
  }
});

test('merging across rows or over the whole range, and unmerging', () => {
  let out = M.merge([], rc(0, 0, 2, 2), 'across');
  assert.deepEqual(out.ranges, [[0, 0, 2, 0], [0, 1, 2, 1], [0, 2, 2, 2]]);
  assert.deepEqual(out.list, out.ranges);
  assert.deepEqual(M.merge([], rc(0, 0, 0, 4), 'across').ranges, []);
  assert.deepEqual(M.merge([], rc(1, 1, 1, 1), 'all').ranges, []);
  out = M.merge([[2, 2, 3, 3], [8, 8, 9, 9]], rc(0, 0, 2, 2), 'all');
  assert.deepEqual(out.area, rc(0, 0, 3, 3));
  assert.deepEqual(out.list, [[0, 0, 3, 3], [8, 8, 9, 9]]);
  assert.deepEqual(M.unmerge(out.list, rc(1, 1, 1, 1)), { list: [[8, 8, 9, 9]], removed: 1 });
  assert.deepEqual(M.unmerge(out.list, rc(20, 20, 30, 30)).removed, 0);
  assert.deepEqual(M.touching(out.list, rc(9, 0, 9, 8)), [[8, 8, 9, 9]]);
});

test('finding, covering and anchoring cells', () => {
  const list = [[0, 0, 2, 2], [5, 0, 6, 0]];
  assert.deepEqual(M.anchor(list, 1, 1), { c: 0, r: 0 });
  assert.deepEqual(M.anchor(list, 4, 4), { c: 4, r: 4 });
  assert.equal(M.covered(list, 0, 0), false);
  assert.equal(M.covered(list, 1, 1), true);
  assert.equal(M.covered(list, 3, 3), false);
  assert.deepEqual(M.find(list, 6, 0), [5, 0, 6, 0]);
  assert.equal(M.find(list, 7, 0), null);
});

test('the index answers like a scan of the list, tall merges included', () => {
  const tall = [[3, 0, 3, 4999], [0, 10, 1, 11], [5, 0, 9, 1048575]];
  const ix = M.index(tall);
  assert.deepEqual(ix.at(3, 4000), [3, 0, 3, 4999]);
  assert.deepEqual(ix.at(7, 1048575), [5, 0, 9, 1048575]);
  assert.equal(ix.at(3, 5000), null);
  assert.deepEqual(ix.within(rc(0, 11, 3, 11)), [[3, 0, 3, 4999], [0, 10, 1, 11]]);
  assert.equal(M.TALL, 2000);
  assert.equal(M.index([]).at(0, 0), null);
  const rand = lcg(3);
  const list = M.clean(randomMerges(rand, 3000, 400));
  const index = M.index(list);
  for (let q = 0; q < 500; q++) {
    const c = rand(410), r = rand(410);
    assert.deepEqual(index.at(c, r), M.find(list, c, r), c + ',' + r);
    const g = rc(c, r, c + rand(30), r + rand(30));
    assert.deepEqual(index.within(g), M.touching(list, g));
  }
});

test('copying merges relative to a rectangle and placing them again', () => {
  const list = [[1, 1, 2, 2], [3, 1, 5, 1], [0, 8, 1, 9]];
  const rel = M.relative(list, rc(1, 1, 4, 4));
  assert.deepEqual(rel, [[0, 0, 1, 1]]);
  assert.deepEqual(M.place(rel, { c: 10, r: 20 }), [[10, 20, 11, 21]]);
  assert.deepEqual(M.place([[0, 0, 1, 1], [1, 1, 2, 2]], { c: 0, r: 0 }), [[0, 0, 1, 1]]);
});
