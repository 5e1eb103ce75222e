'use strict';
// Ctrl+wheel zoom: the factor of one event, and one event handled against a
// stand-in application zoom and scroller.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

const { 'shell/wheel-zoom': Wheel } = loadPage('shell/wheel-zoom');

const LINES = 1, PAGES = 2;

test('the factor of one event', () => {
  const cases = [
    // deltaY, deltaMode, notch, factor
    [-100, 0, undefined, 1.1],
    [100, 0, undefined, 1 / 1.1],
    [500, 0, undefined, Math.pow(1.1, -3)],
    [-1e9, 0, undefined, Math.pow(1.1, 3)],
    [3, LINES, undefined, Math.pow(1.1, -0.48)],
    [1, PAGES, undefined, Math.pow(1.1, -3)],
    [4, 0, undefined, Math.exp(-0.04)],
    [-4, 0, undefined, Math.exp(0.04)],
    [50, 0, undefined, Math.pow(1.1, -0.5)],
    [-100, 0, 1.25, 1.25],
    [-100, 0, 0.8, 1.1],
    [0, 0, undefined, 1],
    [undefined, 0, undefined, 1],
    [NaN, 0, undefined, 1],
    [Infinity, 0, undefined, 1],
    [-100, 7, undefined, 1],
  ];
  for (const [deltaY, deltaMode, notch, want] of cases) {
    const got = Wheel.factorFor({ deltaY, deltaMode }, notch);
    assert.ok(Math.abs(got - want) < 1e-12, `deltaY ${deltaY} mode ${deltaMode}: ${got} for ${want}`);
  }
});

test('the zoom key: Ctrl everywhere, Cmd only on macOS', () => {
  const cases = [
    [{ ctrlKey: true }, false, true], [{ metaKey: true }, false, false],
    [{ metaKey: true }, true, true], [{ ctrlKey: true }, true, true], [{}, true, false], [null, false, false],
  ];
  for (const [e, mac, want] of cases) assert.equal(Wheel.wants(e, mac), want, JSON.stringify([e, mac]));
});

function target() {
  const hooks = [];
  return {
    hooks,
    addEventListener: (type, fn, opts) => hooks.push({ type, fn, opts }),
    removeEventListener: (type, fn) => { const i = hooks.findIndex((h) => h.fn === fn); if (i >= 0) hooks.splice(i, 1); },
    fire(e) { for (const h of hooks.slice()) h.fn(e); },
  };
}

function wheel(init) {
  const e = { ctrlKey: true, deltaMode: 0, clientX: 250, clientY: 140, cancelable: true, prevented: false, stopped: false, ...init };
  e.preventDefault = () => { e.prevented = true; };
  e.stopPropagation = () => { e.stopped = true; };
  return e;
}

// An application whose zoom rounds to three decimals, with a viewport 50 px
// in from the left and 40 down.
function app(start = 1, extra = {}) {
  const state = { zoom: start, sets: [] };
  const scroller = { scrollLeft: 300, scrollTop: 100, getBoundingClientRect: () => ({ left: 50, top: 40 }) };
  const doc = target();
  const zoom = Wheel.attach({
    target: doc, isMac: false, min: 0.5, max: 2, scroller: () => scroller,
    get: () => state.zoom,
    set: (z, point) => { state.sets.push([z, point]); state.zoom = Math.round(z * 1000) / 1000; },
    ...extra,
  });
  return { state, scroller, doc, zoom };
}

test('notches in a row, the point under the pointer held, and the bounds', () => {
  const a = app();
  const up = wheel({ deltaY: -100 });
  a.doc.fire(up);
  assert.deepEqual([a.state.zoom, up.prevented, up.stopped], [1.1, true, true]);
  assert.deepEqual(a.state.sets[0][1], { clientX: 250, clientY: 140 });
  // 200 px into the viewport at offset 300, ratio 1.1: (300 + 200) * 1.1 - 200.
  assert.ok(Math.abs(a.scroller.scrollLeft - 350) < 1e-9, String(a.scroller.scrollLeft));
  assert.ok(Math.abs(a.scroller.scrollTop - 120) < 1e-9, String(a.scroller.scrollTop));
  a.doc.fire(wheel({ deltaY: -100 }));
  assert.equal(a.state.zoom, 1.21);

  // A viewport that moves right by 5 px as its headers grow: the pointer is
  // then 195 px into it, and the offset is (300 + 200) * 1.1 - 195.
  const beside = app();
  let shift = 0;
  beside.scroller.getBoundingClientRect = () => ({ left: 50 + shift, top: 40 });
  const set = beside.state.sets;
  const plainSet = (z) => { set.push([z]); beside.state.zoom = z; shift = 5; };
  beside.zoom.detach();
  const moving = Wheel.attach({ target: beside.doc, isMac: false, get: () => beside.state.zoom, set: plainSet, scroller: () => beside.scroller });
  beside.doc.fire(wheel({ deltaY: -100 }));
  assert.ok(Math.abs(beside.scroller.scrollLeft - 355) < 1e-9, String(beside.scroller.scrollLeft));
  moving.detach();

  const top = app(2);
  const more = wheel({ deltaY: -100 });
  top.doc.fire(more);
  assert.deepEqual([top.state.zoom, top.state.sets.length, more.prevented, top.scroller.scrollLeft], [2, 0, true, 300]);
  const low = app(0.52);
  low.doc.fire(wheel({ deltaY: 500 }));
  assert.equal(low.state.zoom, 0.5);
});

test('what is left alone: no Ctrl, a dialog open, a factor of 1, an unset zoom', () => {
  const a = app(1, { enabled: () => false });
  const blocked = wheel({ deltaY: -100 });
  a.doc.fire(blocked);
  assert.deepEqual([a.state.sets.length, blocked.prevented, blocked.stopped], [0, true, false]);

  const b = app();
  const plain = wheel({ ctrlKey: false, deltaY: -100 });
  b.doc.fire(plain);
  const nothing = wheel({ deltaY: NaN });
  b.doc.fire(nothing);
  assert.deepEqual([b.state.sets.length, plain.prevented, nothing.prevented, nothing.stopped], [0, false, true, false]);

  const c = app(0);
  c.doc.fire(wheel({ deltaY: -100 }));
  assert.equal(c.state.sets.length, 0);
});

test('an application zoom that takes a factor, frames, and unhooking', () => {
  const calls = [];
  const a = app(1, { zoomBy: (f, p) => calls.push([f, p]) });
  a.doc.fire(wheel({ deltaY: 100 }));
  assert.equal(a.state.sets.length, 0);
  assert.ok(Math.abs(calls[0][0] - 1 / 1.1) < 1e-12);

  const b = app();
  const frame = target();
  b.zoom.add(frame, (e) => ({ clientX: e.clientX + 10, clientY: e.clientY + 20 }));
  b.zoom.add(frame);
  b.zoom.add(null);
  assert.equal(frame.hooks.length, 1);
  assert.deepEqual(frame.hooks[0].opts, { capture: true, passive: false });
  frame.fire(wheel({ deltaY: -100 }));
  assert.deepEqual(b.state.sets[0][1], { clientX: 260, clientY: 160 });
  b.zoom.handle(wheel({ deltaY: -100 }), () => ({ clientX: 0, clientY: 0 }));
  assert.equal(b.state.zoom, 1.21);
  b.zoom.remove(frame);
  assert.equal(frame.hooks.length, 0);
  b.zoom.detach();
  assert.equal(b.doc.hooks.length, 0);
  b.doc.fire(wheel({ deltaY: -100 }));
  assert.equal(b.state.sets.length, 2);
});
