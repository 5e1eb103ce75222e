'use strict';
// The geometry of objects over the grid: anchors to rectangles and back,
// moving, resizing, following inserted and deleted lines, ids and pastes.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('grid-tracks', 'objects');
const O = globalThis.SheetObjects;
const { Sizes } = globalThis.SheetGridTracks;

// Columns 100 px but column 2 is 50; rows 20 px but row 3 is 40.
function geometry() {
  const cols = new Sizes(100), rows = new Sizes(20);
  cols.set(2, 50);
  rows.set(3, 40);
  cols.rebuild(1000);
  rows.rebuild(100000);
  return O.geometryOf(cols, rows);
}
const g = geometry();
const A = (from, to) => ({ from, to });

test('anchors become rectangles with offsets cut to their cells, and back', () => {
  const cases = [
    ['inside one cell', A([0, 0, 10, 5], [0, 0, 90, 15]), { x: 10, y: 5, w: 80, h: 10 }],
    ['across a narrow column and a tall row', A([1, 2, 50, 10], [3, 4, 0, 0]), { x: 150, y: 50, w: 100, h: 50 }],
    ['an offset past a narrowed column ends at its far edge', A([2, 0, 80, 0], [3, 1, 0, 0]), { x: 250, y: 0, w: 0, h: 20 }],
    ['a corner before the other gives no negative size', A([3, 3, 0, 0], [1, 1, 0, 0]), { x: 250, y: 60, w: 0, h: 0 }],
    ['negative offsets count as zero', A([1, 1, -5, -5], [2, 2, 0, 0]), { x: 100, y: 20, w: 100, h: 20 }],
  ];
  for (const [what, anchor, rect] of cases) assert.deepEqual(O.rectOf(anchor, g), rect, what);
  assert.deepEqual(O.anchorOf({ x: 160.4, y: 65.6, w: 100, h: 20 }, g), A([1, 3, 60, 6], [3, 3, 10, 26]));
  assert.deepEqual(O.anchorOf({ x: -20, y: -3, w: 30, h: 10 }, g), A([0, 0, 0, 0], [0, 0, 10, 7]), 'corners left of the sheet start at 0');
  // Far down a tall sheet.
  const far = A([5, 90000, 0, 0], [6, 90010, 0, 0]);
  assert.deepEqual(O.anchorOf(O.rectOf(far, g), g), far);
});

test('moving keeps the size, stops at the sheet edge and snaps to the nearest edges', () => {
  const start = A([1, 1, 10, 5], [1, 1, 60, 15]); // x 110, y 25, 50 by 10
  const size = (a) => { const r = O.rectOf(a, g); return [r.w, r.h]; };
  const cases = [
    ['right and down', 30, 10, false, { x: 140, y: 35 }],
    ['past the top-left corner', -500, -500, false, { x: 0, y: 0 }],
    ['snap to the nearer edges', 25, 5, true, { x: 100, y: 20 }], // 135 -> 100, 30 -> 20 (tie goes to the earlier edge)
    ['snap forward', 75, 9, true, { x: 200, y: 40 }], // 185 -> 200, 34 -> 40
  ];
  for (const [what, dx, dy, snap, at] of cases) {
    const moved = O.moveBy(start, dx, dy, g, snap);
    const r = O.rectOf(moved, g);
    assert.deepEqual({ x: r.x, y: r.y }, at, what);
    assert.deepEqual(size(moved), [50, 10], what + ': the size stays');
  }
});

test('resizing from each handle, with proportions kept and edges snapped', () => {
  const box = A([0, 0, 20, 0], [1, 4, 20, 0]); // x 20, y 0, w 100, h 100 (rows 20+20+20+40)
  assert.deepEqual(O.rectOf(box, g), { x: 20, y: 0, w: 100, h: 100 });
  const cases = [
    ['east grows', 'e', 30, 0, {}, { x: 20, y: 0, w: 130, h: 100 }],
    ['west passing the east edge stops 8 short of it', 'w', 500, 0, {}, { x: 112, y: 0, w: 8, h: 100 }],
    ['north cannot go above the sheet', 'n', 0, -50, {}, { x: 20, y: 0, w: 100, h: 100 }],
    ['south shrinks to the smallest size', 's', 0, -300, {}, { x: 20, y: 0, w: 100, h: 8 }],
    ['west past the sheet edge stops at 0', 'w', -60, 0, {}, { x: 0, y: 0, w: 120, h: 100 }],
    ['corner without keep', 'se', 50, 10, {}, { x: 20, y: 0, w: 150, h: 110 }],
    ['corner with keep: width decides', 'se', 50, 10, { keep: true }, { x: 20, y: 0, w: 150, h: 150 }],
    ['corner with keep: height decides', 'se', 10, 60, { keep: true }, { x: 20, y: 0, w: 160, h: 160 }],
    ['north-west with keep at the sheet top: the top edge stays at 0', 'nw', -10, 0, { keep: true }, { x: 10, y: 0, w: 110, h: 100 }],
    ['a side handle ignores keep', 'e', 50, 0, { keep: true }, { x: 20, y: 0, w: 150, h: 100 }],
    ['snap puts moved edges on the nearest cell edges', 'se', 38, 6, { snap: true }, { x: 20, y: 0, w: 180, h: 100 }],
  ];
  for (const [what, handle, dx, dy, opts, rect] of cases) {
    assert.deepEqual(O.rectOf(O.resizeBy(box, handle, dx, dy, g, opts), g), rect, what);
  }
  const low = A([1, 5, 0, 0], [2, 10, 0, 0]); // x 100, y 120, 100 by 100
  assert.deepEqual(O.rectOf(O.resizeBy(low, 'nw', -10, 0, g, { keep: true }), g), { x: 90, y: 110, w: 110, h: 110 }, 'north-west with keep moves the north edge');
  assert.deepEqual(O.rectOf(O.resizeBy(low, 'sw', 0, 50, g, { keep: true }), g), { x: 50, y: 120, w: 150, h: 150 }, 'south-west with keep moves the west edge');
  const flat = A([0, 0, 0, 0], [0, 0, 0, 0]);
  assert.deepEqual(O.rectOf(O.resizeBy(flat, 'se', 1, 1, g, { keep: true }), g), { x: 0, y: 0, w: 8, h: 8 }, 'a box of no size keeps no ratio');
});

test('anchors follow inserted and deleted rows and columns', () => {
  const obj = (from, to) => ({ id: 'x', kind: 'picture', anchor: A(from, to) });
  const cases = [
    ['insert at the from row moves it down', obj([1, 6, 3, 4], [2, 8, 5, 6]), 'row', 6, 2, A([1, 8, 3, 4], [2, 10, 5, 6])],
    ['insert between the corners makes it taller', obj([1, 6, 3, 4], [2, 8, 5, 6]), 'row', 7, 2, A([1, 6, 3, 4], [2, 10, 5, 6])],
    ['insert below leaves it', obj([1, 6, 3, 4], [2, 8, 5, 6]), 'row', 9, 2, A([1, 6, 3, 4], [2, 8, 5, 6])],
    ['columns shift on the column index', obj([1, 6, 3, 4], [2, 8, 5, 6]), 'col', 0, 3, A([4, 6, 3, 4], [5, 8, 5, 6])],
    ['delete inside the band removes it', obj([0, 6, 0, 0], [1, 8, 0, 0]), 'row', 5, -5, null],
    ['ending at the row after the band with offset 0 removes it', obj([0, 6, 0, 0], [1, 10, 0, 0]), 'row', 5, -5, null],
    ['ending below the band cuts it to start at the band', obj([0, 6, 7, 7], [1, 12, 3, 3]), 'row', 5, -5, A([0, 5, 7, 0], [1, 7, 3, 3])],
    ['ending at the row after the band with an offset keeps it', obj([0, 6, 0, 0], [1, 10, 0, 4]), 'row', 5, -5, A([0, 5, 0, 0], [1, 5, 0, 4])],
    ['starting above, ending in the band', obj([0, 2, 0, 3], [1, 7, 0, 9]), 'row', 5, -5, A([0, 2, 0, 3], [1, 5, 0, 0])],
    ['wholly below moves up', obj([0, 20, 1, 1], [1, 22, 2, 2]), 'row', 5, -5, A([0, 15, 1, 1], [1, 17, 2, 2])],
    ['wholly above stays', obj([0, 0, 1, 1], [1, 4, 2, 2]), 'row', 5, -5, A([0, 0, 1, 1], [1, 4, 2, 2])],
  ];
  for (const [what, o, axis, at, count, want] of cases) {
    assert.deepEqual(O.shiftAnchor(o.anchor, axis, at, count), want, what);
    const out = O.shiftObjects([o], axis, at, count);
    assert.deepEqual([out.objects.map((x) => x.anchor), out.removed], want ? [[want], 0] : [[], 1], what);
  }
  const list = [obj([0, 6, 0, 0], [1, 8, 0, 0]), { id: 'bad', kind: 'chart' }];
  const out = O.shiftObjects(list, 'row', 5, -5);
  assert.deepEqual([out.objects.map((x) => x.id), out.removed], [['bad'], 1], 'an object without an anchor passes through');
  assert.deepEqual(list[0].anchor.from, [0, 6, 0, 0], 'the list given is not changed');
});

test('ids, copies and what a paste may carry', () => {
  assert.equal(O.nextId([]), 'o1');
  assert.equal(O.nextId([{ id: 'o1' }, { id: 'p2' }, { id: 'o3' }]), 'o2');
  const list = [{ id: 'o1', anchor: A([0, 0, 0, 0], [1, 1, 0, 0]) }];
  const c = O.copyOf(list);
  c[0].anchor.from[0] = 9;
  assert.equal(list[0].anchor.from[0], 0, 'a copy is deep');
  const good = { kind: 'picture', title: '<img src=x onerror=alert(1)>', anchor: A([0, 0, 0, 0], [1, 1, 0, 0]) };
  assert.deepEqual(O.pastedObject(JSON.stringify(good)), good);
  for (const bad of ['not json', '[]', 'null', '42', '{"kind":"chart"}', '{"anchor":{"from":[0,0,0],"to":[1,1,0,0]}}',
    '{"anchor":{"from":[0,0,0,"1"],"to":[1,1,0,0]}}', '{"anchor":{"from":[0,0,0,0],"to":[1,1,0,1e999]}}']) {
    assert.equal(O.pastedObject(bad), null, bad);
  }
});
