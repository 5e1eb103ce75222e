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
