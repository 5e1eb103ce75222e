'use strict';
// Border plans: each side written on both cells that share the edge.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('borders');
const B = globalThis.SheetBorders;

const rc = (c0, r0, c1, r1) => ({ c0: c0, r0: r0, c1: c1, r1: r1 });
const A1 = (c, r) => String.fromCharCode(65 + c) + (r + 1);

// The plan as "B2 t=thin b=thin" lines, in the plan's order.
function lines(plan) {
  return plan.map((ch) => A1(ch.c, ch.r) + ' ' + (ch.borders ? Object.keys(ch.borders).sort().map((k) => k + '=' + ch.borders[k]).join(' ') : 'null'));
}

function getter(present) { return (c, r) => present[A1(c, r)] || null; }

test('the presets on B2:C3', () => {
  const rows = [
    // [preset, spec, plan]
    ['bottom', 'thin', ['B3 b=thin', 'C3 b=thin', 'B4 t=thin', 'C4 t=thin']],
    ['top', 'thin', ['B1 b=thin', 'C1 b=thin', 'B2 t=thin', 'C2 t=thin']],
    ['left', 'dashed', ['A2 r=dashed', 'B2 l=dashed', 'A3 r=dashed', 'B3 l=dashed']],
    ['right', 'dotted', ['C2 r=dotted', 'D2 l=dotted', 'C3 r=dotted', 'D3 l=dotted']],
    ['top-bottom', 'double', ['B1 b=double', 'C1 b=double', 'B2 t=double', 'C2 t=double', 'B3 b=double', 'C3 b=double', 'B4 t=double', 'C4 t=double']],
    ['outside', 'thin', ['B1 b=thin', 'C1 b=thin', 'A2 r=thin', 'B2 l=thin t=thin', 'C2 r=thin t=thin', 'D2 l=thin',
      'A3 r=thin', 'B3 b=thin l=thin', 'C3 b=thin r=thin', 'D3 l=thin', 'B4 t=thin', 'C4 t=thin']],
    ['thick-outside', 'dashed:#ff0000', ['B1 b=thick:#ff0000', 'C1 b=thick:#ff0000', 'A2 r=thick:#ff0000',
      'B2 l=thick:#ff0000 t=thick:#ff0000', 'C2 r=thick:#ff0000 t=thick:#ff0000', 'D2 l=thick:#ff0000',
      'A3 r=thick:#ff0000', 'B3 b=thick:#ff0000 l=thick:#ff0000', 'C3 b=thick:#ff0000 r=thick:#ff0000',
      'D3 l=thick:#ff0000', 'B4 t=thick:#ff0000', 'C4 t=thick:#ff0000']],
    ['all', 'medium', ['B1 b=medium', 'C1 b=medium', 'A2 r=medium', 'B2 b=medium l=medium r=medium t=medium',
      'C2 b=medium l=medium r=medium t=medium', 'D2 l=medium', 'A3 r=medium', 'B3 b=medium l=medium r=medium t=medium',
      'C3 b=medium l=medium r=medium t=medium', 'D3 l=medium', 'B4 t=medium', 'C4 t=medium']],
    ['none', 'thin', []],
    ['diagonal', 'thin', []],
  ];
  for (const [preset, spec, want] of rows) assert.deepEqual(lines(B.plan(rc(1, 1, 2, 2), preset, spec, () => null)), want, preset);
});

test('present borders: kept, cleared on both cells, left out when unchanged', () => {
  const rows = [
    // [range, preset, spec, present, plan]
    [rc(1, 1, 1, 1), 'none', 'thin', { A2: { r: 'thin', t: 'thin' } }, ['A2 t=thin']],
    [rc(1, 1, 1, 1), 'none', 'thin', { B2: { t: 'thin', l: 'thin' }, B1: { b: 'thin' } }, ['B1 null', 'B2 null']],
    [rc(1, 1, 1, 1), 'none', 'thin', { B2: { d: 'thin', dir: 'u', t: 'thin' } }, ['B2 d=thin dir=u']],
    [rc(1, 1, 1, 1), 'bottom', 'thin', { B2: { b: 'thin' }, B3: { t: 'thin' } }, []],
    [rc(1, 1, 1, 1), 'bottom', 'thick', { B2: { b: 'thin', l: 'thin' } }, ['B2 b=thick l=thin', 'B3 t=thick']],
    [rc(1, 1, 1, 1), 'bottom', 'thin', { B2: { b: 'thin' } }, ['B3 t=thin']],
  ];
  for (const [range, preset, spec, present, want] of rows) {
    assert.deepEqual(lines(B.plan(range, preset, spec, getter(present))), want, JSON.stringify([preset, present]));
  }
});

test('neighbours off the sheet are skipped on every edge', () => {
  const first = B.plan(rc(0, 0, 0, 0), 'outside', 'thin', () => null);
  assert.deepEqual(first.map((ch) => [ch.c, ch.r]), [[0, 0], [1, 0], [0, 1]]);
  const last = B.plan(rc(16383, 1048575, 16383, 1048575), 'all', 'thin', () => null);
  assert.deepEqual(last.map((ch) => [ch.c, ch.r]), [[16383, 1048574], [16382, 1048575], [16383, 1048575]]);
  assert.ok(last.every((ch) => ch.c <= 16383 && ch.r <= 1048575));
});

test('a reversed range is the same range', () => {
  assert.deepEqual(B.plan(rc(2, 2, 1, 1), 'outside', 'thin', () => null), B.plan(rc(1, 1, 2, 2), 'outside', 'thin', () => null));
});

// "All" and "none" take one pass over the range; over seeded random ranges
// (against the sheet's edges too) and borders already there they must plan
// what drawing each side on both cells of its edge plans: the same cells
// with the same borders, in the same order.
test('all and none plan what drawing every side on both cells of its edge plans', () => {
  let seed = 29;
  const rnd = (n) => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return Math.floor(seed / 0x80000000 * n); };
  const FACE = { t: ['b', 0, -1], b: ['t', 0, 1], l: ['r', -1, 0], r: ['l', 1, 0] };
  const specs = ['thin', 'medium:#c23049', 'double'];
  const reference = (box, preset, spec, get) => {
    const now = new Map();
    const cell = (c, r) => {
      const k = r * 16384 + c;
      if (!now.has(k)) now.set(k, { c, r, old: get(c, r), b: Object.assign({}, get(c, r) || {}) });
      return now.get(k).b;
    };
    for (let r = box.r0; r <= box.r1; r++) {
      for (let c = box.c0; c <= box.c1; c++) {
        for (const s of ['t', 'b', 'l', 'r']) {
          const [face, dc, dr] = FACE[s];
          for (const [x, y, side] of [[c, r, s], [c + dc, r + dr, face]]) {
            if (x < 0 || y < 0 || x > 16383 || y > 1048575) continue;
            const b = cell(x, y);
            if (preset === 'all') b[side] = spec; else delete b[side];
          }
        }
      }
    }
    return [...now.values()].filter((e) => JSON.stringify(Object.entries(e.b).sort()) !== JSON.stringify(Object.entries(e.old || {}).sort()))
      .sort((a, b) => a.r - b.r || a.c - b.c).map((e) => ({ c: e.c, r: e.r, borders: Object.keys(e.b).length ? e.b : null }));
  };
  for (let round = 0; round < 60; round++) {
    const atEdge = rnd(3) === 0;
    const c0 = atEdge ? [0, 16380][rnd(2)] : rnd(6), r0 = atEdge ? [0, 1048572][rnd(2)] : rnd(6);
    const box = { c0, r0, c1: Math.min(16383, c0 + rnd(4)), r1: Math.min(1048575, r0 + rnd(4)) };
    const present = new Map();
    for (let j = 0; j < 12; j++) {
      const c = Math.max(0, box.c0 - 1 + rnd(7)), r = Math.max(0, box.r0 - 1 + rnd(7));
      const b = {};
      for (const s of ['t', 'b', 'l', 'r']) if (rnd(2)) b[s] = specs[rnd(3)];
      if (rnd(4) === 0) { b.d = 'thin'; b.dir = 'u'; }
      present.set(r * 16384 + c, Object.keys(b).length ? b : null);
    }
    const get = (c, r) => present.get(r * 16384 + c) || null;
    for (const preset of ['all', 'none']) {
      const spec = specs[rnd(3)];
      assert.deepEqual(B.plan(box, preset, spec, get), reference(box, preset, spec, get), 'round ' + round + ' ' + preset + ' ' + JSON.stringify(box));
    }
  }
});
