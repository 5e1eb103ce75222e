'use strict';
// "Open containing folder" over a fake page: dimmed with its reason until the
// document is a file, a click reading the state again, the host's refusals
// shown as they come, and a slow answer never covering a newer one.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

const { 'shell/reveal': Reveal } = loadPage('shell/reveal');

const TIP_OFF = 'Save the document first. It is not a file on disk yet.';
const TIP_ON = 'Show this file in the file manager';

function fakeDocument() {
  const d = {};
  class Node {
    constructor(tag) {
      Object.assign(this, { tagName: tag, children: [], attrs: {}, listeners: {}, ownerDocument: d, textContent: '' });
    }
    get firstChild() { return this.children[0] || null; }
    insertBefore(c, ref) {
      const i = ref ? this.children.indexOf(ref) : -1;
      this.children.splice(i < 0 ? this.children.length : i, 0, c);
      return c;
    }
    setAttribute(k, v) { this.attrs[k] = String(v); }
    getAttribute(k) { return k in this.attrs ? this.attrs[k] : null; }
    addEventListener(type, fn) { (this.listeners[type] = this.listeners[type] || []).push(fn); }
    async click() { await Promise.all((this.listeners.click || []).map((fn) => fn({ type: 'click' }))); }
  }
  d.createElement = (tag) => new Node(tag);
  return d;
}

// Mounts on a nav that already holds one item; `enabled` answers from the
// list given, one answer a call.
function mounted(answers, reveal) {
  const d = fakeDocument();
  const nav = d.createElement('nav');
  nav.insertBefore(d.createElement('button'), null);
  const said = [];
  const revealed = [];
  let asked = 0;
  const m = Reveal.mount({
    nav,
    document: d,
    enabled: () => { const a = answers[Math.min(asked, answers.length - 1)]; asked++; return typeof a === 'function' ? a() : a; },
    reveal: () => { revealed.push(1); return reveal ? reveal() : Promise.resolve(null); },
    say: (t) => said.push(t),
  });
  return { m, nav, said, revealed, asked: () => asked };
}

const settle = () => new Promise((r) => setImmediate(r));

test('the button goes first, dimmed with its reason, and follows the answer', async () => {
  const cases = [
    { answer: false, on: false },
    { answer: true, on: true },
    { answer: Promise.resolve(true), on: true },
    { answer: 'yes', on: false },
    { answer: 1, on: false },
    { answer: () => { throw new Error('no'); }, on: false },
    { answer: () => Promise.reject(new Error('no')), on: false },
  ];
  for (const c of cases) {
    const { m, nav } = mounted([c.answer]);
    const [button, why] = nav.children;
    assert.equal(button, m.button);
    assert.equal(button.className, 'reveal-item');
    assert.equal(button.textContent, 'Open containing folder');
    assert.equal(button.getAttribute('aria-describedby'), 'reveal-why');
    assert.deepEqual([why.className, why.id, why.textContent], ['reveal-why', 'reveal-why', 'Needs a saved file']);
    assert.equal(nav.children.length, 3);
    await settle();
    assert.deepEqual({ disabled: button.disabled, title: button.title, hidden: !!why.hidden },
      { disabled: !c.on, title: c.on ? TIP_ON : TIP_OFF, hidden: c.on }, String(c.answer));
  }
  assert.equal(Reveal.LABEL, 'Open containing folder');
});

test('a click reads the state again first', async () => {
  // Saved a moment ago: dimmed at mount, on by the click.
  const saved = mounted([false, true]);
  await settle();
  assert.equal(saved.m.button.disabled, true);
  await saved.m.button.click();
  assert.equal(saved.revealed.length, 1);
  assert.equal(saved.m.button.disabled, false);
  // A new workbook since: the click asks nothing.
  const renewed = mounted([true, false]);
  await settle();
  await renewed.m.button.click();
  assert.equal(renewed.revealed.length, 0);
  assert.equal(renewed.m.button.disabled, true);
  assert.deepEqual(renewed.said, []);
});

test('refusals reach the status note as text', async () => {
  const refusal = 'QiroSheet did not open or choose that file in this window, so it will not show it.';
  const cases = [
    [() => Promise.reject(refusal), refusal],
    [() => Promise.reject(new Error('The file is no longer there.')), 'The file is no longer there.'],
    [() => { throw new Error('thrown at once'); }, 'thrown at once'],
    [() => Promise.reject({ message: 7 }), 'The folder could not be opened.'],
    [() => Promise.reject(null), 'The folder could not be opened.'],
    [() => Promise.reject(42), 'The folder could not be opened.'],
    [() => Promise.resolve(null), null],
  ];
  for (const [reveal, want] of cases) {
    const r = mounted([true], reveal);
    await settle();
    await r.m.button.click();
    assert.deepEqual(r.said, want === null ? [] : [want]);
  }
});

test('a slow answer arriving after a newer one is dropped', async () => {
  let slow;
  const r = mounted([() => new Promise((res) => { slow = res; }), true]);
  const newer = r.m.refresh();
  assert.equal(await newer, true);
  slow(false);
  await settle();
  assert.equal(r.m.button.disabled, false);
  assert.equal(r.m.button.title, TIP_ON);
});

test('the File page opening or closing reads the state again', async () => {
  const observers = [];
  const saved = globalThis.MutationObserver;
  globalThis.MutationObserver = class { constructor(fn) { this.fn = fn; observers.push(this); } observe(el, o) { this.el = el; this.o = o; } };
  try {
    const d = fakeDocument();
    const nav = d.createElement('nav');
    const panel = d.createElement('div');
    let path = null;
    const m = Reveal.mount({ nav, panel, document: d, enabled: () => !!path, reveal: () => null, say: () => {} });
    assert.equal(observers.length, 1);
    assert.equal(observers[0].el, panel);
    assert.deepEqual(observers[0].o, { attributes: true, attributeFilter: ['class'] });
    await settle();
    assert.equal(m.button.disabled, true);
    path = '/home/user/Q1 plan.xlsx';
    observers[0].fn([]);
    await settle();
    assert.equal(m.button.disabled, false);
  } finally {
    globalThis.MutationObserver = saved;
  }
});

test('on Android there is no button', () => {
  const saved = Object.getOwnPropertyDescriptor(globalThis, 'navigator');
  Object.defineProperty(globalThis, 'navigator', { value: { userAgent: 'Mozilla/5.0 (Linux; ANDROID 14) AppleWebKit/537.36' }, configurable: true });
  try {
    const d = fakeDocument();
    const nav = d.createElement('nav');
    assert.equal(Reveal.mount({ nav, document: d, enabled: () => true, reveal: () => null, say: () => {} }), null);
    assert.equal(nav.children.length, 0);
  } finally {
    if (saved) Object.defineProperty(globalThis, 'navigator', saved);
    else delete globalThis.navigator;
  }
});
