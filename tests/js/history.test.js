'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('history');
const { History, COALESCE_MS, sizeOf } = globalThis.SheetHistory;

test('edits of one cell within 600 ms are one step', () => {
  const h = new History();
  assert.equal(COALESCE_MS, 600);
  h.scope = 1;
  h.record('0:0', '', 'a', 0);
  h.record('0:0', 'a', 'ab', 300);
  h.record('0:0', 'ab', 'abc', 850);
  assert.equal(h.done.length, 1);
  assert.deepEqual(h.peekUndo(), { key: '0:0', before: '', after: 'abc', scope: 1 });
  h.record('0:0', 'abc', 'abcd', 1500);
  assert.equal(h.done.length, 2);
  assert.deepEqual(h.peekUndo(), { key: '0:0', before: 'abc', after: 'abcd', scope: 1 });
});

test('a run breaks on another key, another sheet, a group, an undo or breakRun', () => {
  const breakers = [
    ['another key', (h) => h.record('1:0', 'x', 'y', 10)],
    ['another sheet', (h) => { h.scope = 2; }],
    ['a group', (h) => h.group(() => h.record('5:5', '', 'z'))],
    ['a structural step', (h) => h.recordBook({ added: 3 })],
    ['breakRun', (h) => h.breakRun()],
    ['undo and redo', (h) => { h.undo(); h.redo(); }],
  ];
  for (const [name, brk] of breakers) {
    const h = new History();
    h.scope = 1;
    h.record('0:0', '', 'a', 0);
    brk(h);
    const before = h.done.length;
    h.record('0:0', 'a', 'b', 100);
    assert.equal(h.done.length, before + 1, name);
  }
});

test('the oldest steps go when the limit is passed', () => {
  const h = new History();
  for (let i = 0; i < 201; i++) h.record('k' + i, i, i + 1, i * 1000);
  assert.equal(h.done.length, 200);
  assert.equal(h.done[0].key, 'k1');
  const small = new History(3);
  for (let i = 0; i < 5; i++) small.recordBook({ i: i });
  assert.deepEqual(small.done.map((s) => s.book.i), [2, 3, 4]);
  assert.equal(new History(0).limit, 200);
});

test('the byte budget drops the oldest steps first and always keeps the newest', () => {
  const sheet = () => ({ texts: Array.from({ length: 1000 }, (_, i) => 'cell text ' + i) });
  const one = sizeOf({ book: sheet(), scope: null }, Infinity);
  const h = new History(200, one * 10.5);
  for (let i = 0; i < 200; i++) h.recordBook(Object.assign(sheet(), { i: i }));
  assert.equal(h.done.length, 10);
  assert.deepEqual(h.done.map((s) => s.book.i), Array.from({ length: 10 }, (_, i) => 190 + i));
  assert.ok(h.bytes <= h.budget);
  const tiny = new History(200, 10);
  tiny.recordBook(sheet());
  tiny.recordBook(sheet());
  assert.equal(tiny.done.length, 1, 'a step larger than the budget still stays while it is the newest');
  // Undone steps count until a new edit ends them.
  h.undo();
  h.undo();
  assert.equal(h.undone.length, 2);
  const held = h.bytes;
  h.record('0:0', '', 'x', 0);
  assert.ok(h.bytes < held);
  h.clear();
  assert.equal(h.bytes, 0);
});

test('a step that can tell its own size is not walked', () => {
  let asked = 0;
  const store = { byteSize() { asked++; return 5000000; }, big: new Array(1e6).fill('x') };
  assert.equal(sizeOf({ cells: store }, Infinity) > 5000000, true);
  assert.equal(asked, 1);
  const shared = { s: 'x'.repeat(1000) };
  assert.ok(sizeOf([shared, shared], Infinity) < 2 * 2000, 'shared parts count once');
  assert.ok(sizeOf({ a: new Float64Array(1000) }, Infinity) >= 8000);
  assert.ok(sizeOf(new Map([['k', 'v'.repeat(100)]]), Infinity) >= 200);
  const cyclic = { name: 'a' };
  cyclic.self = cyclic;
  assert.ok(sizeOf(cyclic, Infinity) > 0);
});

test('undo, redo and drop move steps between the stacks', () => {
  const h = new History();
  assert.equal(h.undo(), null);
  assert.equal(h.redo(), null);
  assert.equal(h.drop(), null);
  h.record('a', 1, 2, 0);
  h.record('b', 1, 2, 0);
  assert.equal(h.undo().key, 'b');
  assert.equal(h.canRedo(), true);
  assert.equal(h.peekRedo().key, 'b');
  assert.equal(h.redo().key, 'b');
  h.undo();
  h.record('c', 1, 2, 5000);
  assert.equal(h.canRedo(), false, 'a new edit ends the redo future');
  h.undo();
  assert.equal(h.drop('redo').key, 'c');
  assert.equal(h.drop().key, 'a');
  assert.equal(h.canUndo(), false);
});

test('groups make one step; nested groups join the outer one', () => {
  const h = new History();
  h.scope = 7;
  assert.equal(h.group(() => 42), 42);
  assert.equal(h.done.length, 0, 'an empty group without meta leaves no step');
  h.group(() => {}, { merges: { before: [], after: [[0, 0, 1, 1]] } });
  assert.deepEqual(h.peekUndo(), { cells: [], scope: 7, meta: { merges: { before: [], after: [[0, 0, 1, 1]] } } });
  h.group(() => {
    h.record('0:0', '', 'a');
    h.group(() => h.record('s:0:0', null, { b: true }), { ignored: true });
    h.record('1:0', '', 'b');
  }, null);
  assert.equal(h.done.length, 2);
  assert.deepEqual(h.peekUndo(), {
    cells: [
      { key: '0:0', before: '', after: 'a' },
      { key: 's:0:0', before: null, after: { b: true } },
      { key: '1:0', before: '', after: 'b' },
    ],
    scope: 7,
    meta: null,
  });
  // A group whose body fails keeps what it recorded and lets the error out.
  assert.throws(() => h.group(() => { h.record('2:0', '', 'c'); throw new Error('boom'); }), /boom/);
  assert.deepEqual(h.peekUndo().cells, [{ key: '2:0', before: '', after: 'c' }]);
  assert.equal(h.pending, null);
  // Structural steps never join an open group.
  h.group(() => { h.recordBook({ added: 9 }); });
  assert.deepEqual(h.peekUndo(), { book: { added: 9 }, scope: null });
});

test('nothing is recorded while silently runs, even when it fails', () => {
  const h = new History();
  h.silently(() => {
    h.record('a', 1, 2);
    assert.equal(h.group(() => { h.record('b', 1, 2); return 'ran'; }), 'ran');
    assert.equal(h.recordBook({}), null);
  });
  assert.equal(h.done.length, 0);
  assert.throws(() => h.silently(() => { throw new Error('x'); }));
  assert.equal(h.suspended, false);
  h.silently(() => h.silently(() => {}));
  assert.equal(h.suspended, false);
});

test('a run of looks hands back every cell and look it was given, block or scattered', () => {
  const { LookRun } = globalThis.SheetHistory;
  const B = { b: true }, I = { i: true }, F = { fill: '#eeeeee' };
  let seed = 3;
  const rnd = (n) => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return Math.floor(seed / 0x80000000 * n); };
  const block = (c0, r0, w, h) => {
    const cs = [], rs = [];
    for (let r = r0; r < r0 + h; r++) for (let c = c0; c < c0 + w; c++) { cs.push(c); rs.push(r); }
    return [cs, rs];
  };
  const places = [
    ['a block', block(2, 5, 7, 9), true],
    ['one row', block(0, 3, 12, 1), true],
    ['one column', block(16383, 0, 1, 70), true],
    ['a block with a cell left out', (() => { const [cs, rs] = block(1, 1, 8, 8); cs.splice(20, 1); rs.splice(20, 1); return [cs, rs]; })(), false],
    ['a block out of order', (() => { const [cs, rs] = block(1, 1, 8, 8); [cs[3], cs[4]] = [cs[4], cs[3]]; return [cs, rs]; })(), false],
    ['rows of two widths', [[0, 1, 2, 0, 1], [0, 0, 0, 1, 1]], false],
    ['scattered', [Array.from({ length: 90 }, () => rnd(100)), Array.from({ length: 90 }, () => rnd(100000))], false],
  ];
  for (const [label, [cs, rs], isBlock] of places) {
    const n = cs.length;
    // long runs of one look, short ones and none
    const sides = [() => B, () => [B, I, F, null][rnd(4)], () => (rnd(5) ? B : null)];
    for (const pick of sides) {
      const before = Array.from({ length: n }, pick), after = Array.from({ length: n }, pick);
      const run = new LookRun(Int32Array.from(cs), Int32Array.from(rs), before, after);
      assert.equal(run.length, n, label);
      assert.equal(run.block !== null, isBlock, label + ' kept as a block');
      for (const [side, want] of [[false, before], [true, after]]) {
        const got = [];
        run.each(side, (c, r, look) => got.push([c, r, look]));
        assert.deepEqual(got, cs.map((c, j) => [c, rs[j], want[j]]), label);
        for (let j = 0; j < got.length; j++) assert.equal(got[j][2], want[j], label + ' the very look');
      }
      assert.deepEqual(Array.from({ length: n }, (_, j) => [run.col(j), run.row(j)]), cs.map((c, j) => [c, rs[j]]), label);
    }
  }
  // 250,000 cells of one look over none: a few hundred bytes, not megabytes
  const [cs, rs] = block(0, 0, 500, 500);
  const big = new LookRun(Int32Array.from(cs), Int32Array.from(rs), new Array(cs.length).fill(null), new Array(cs.length).fill(B));
  assert.ok(big.byteSize() < 1024, String(big.byteSize()));
});
