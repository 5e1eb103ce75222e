'use strict';
// The names-in-documents switch over a fake host: what it shows for each
// answer of the host, what it sends when the box changes, and that a late
// answer never covers a newer line.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

const { 'shell/name-in-documents': NID } = loadPage('shell/name-in-documents');

const ON_LINE = (name) => 'Documents you save record ' + name + ' as the last person to save them.';
const OFF_LINE = 'Documents you save record no name. The author you set in a document stays.';
const NO_NAME = 'There is no name to record on this computer, so documents you save record none.';

function fakeDocument() {
  const d = {};
  class Node {
    constructor(tag) {
      this.tagName = tag;
      this.children = [];
      this.attrs = {};
      this.listeners = {};
      this.className = '';
      this.ownerDocument = d;
      this._text = '';
    }
    get textContent() { return this._text + this.children.map((c) => c.textContent).join(''); }
    set textContent(t) { this._text = String(t); this.children = []; }
    appendChild(c) { this.children.push(c); return c; }
    setAttribute(k, v) { this.attrs[k] = String(v); }
    getAttribute(k) { return k in this.attrs ? this.attrs[k] : null; }
    hasAttribute(k) { return k in this.attrs; }
    addEventListener(type, fn) { (this.listeners[type] = this.listeners[type] || []).push(fn); }
    async change(checked) {
      this.checked = checked;
      await Promise.all((this.listeners.change || []).map((fn) => fn({ type: 'change' })));
    }
  }
  d.createElement = (tag) => new Node(tag);
  d.createTextNode = (t) => { const n = new Node('#text'); n._text = t; return n; };
  d.places = [];
  d.querySelectorAll = (sel) => (sel === '[data-name-in-documents]' ? d.places : []);
  return d;
}

// A host whose answers the test sets; `calls` records what the page sent.
function fakeHost(answers) {
  const calls = [];
  const invoke = (cmd, args) => {
    calls.push([cmd, args]);
    const a = answers[cmd];
    if (typeof a === 'function') return a(args);
    if (a instanceof Error || (a && a.reject)) return Promise.reject(a.reject || a);
    return Promise.resolve(a);
  };
  return { invoke, calls };
}

const lineOf = (into) => into.children[1].textContent;

test('the switch and its line follow the host\'s answers', async () => {
  const cases = [
    { name: 'on with a name', get: true, preview: 'Ada Lovelace', checked: true, line: ON_LINE('Ada Lovelace') },
    { name: 'on without a name', get: true, preview: null, checked: true, line: NO_NAME },
    { name: 'on with an empty name', get: true, preview: '', checked: true, line: NO_NAME },
    { name: 'on, preview failing', get: true, preview: { reject: 'gone' }, checked: true, line: '' },
    { name: 'off: no preview asked', get: false, preview: 'Ada', checked: false, line: OFF_LINE },
    { name: 'an answer that is not true counts as off', get: 'true', preview: 'Ada', checked: false, line: OFF_LINE },
  ];
  for (const c of cases) {
    const d = fakeDocument();
    const into = d.createElement('div');
    const host = fakeHost({ name_in_documents_get: c.get, name_in_documents_preview: c.preview });
    const m = await NID.mount({ into, invoke: host.invoke });
    assert.ok(m, c.name);
    const label = into.children[0];
    assert.equal(label.tagName, 'label', c.name);
    assert.equal(label.className, 'name-in-documents', c.name);
    assert.equal(label.textContent, ' Put my name in documents I save', c.name);
    assert.equal(m.input, label.children[0], c.name);
    assert.equal(m.input.type, 'checkbox', c.name);
    assert.equal(m.input.checked, c.checked, c.name);
    assert.equal(into.children.length, 2, c.name + ': no scope line');
    assert.equal(into.children[1].className, 'backstage-note', c.name);
    assert.equal(lineOf(into), c.line, c.name);
    assert.equal(host.calls.some(([cmd]) => cmd === 'name_in_documents_preview'), c.checked, c.name);
  }
});

test('without the host\'s commands nothing is added', async () => {
  const d = fakeDocument();
  const into = d.createElement('div');
  const host = fakeHost({ name_in_documents_get: { reject: 'name_in_documents_get is not available in this build' } });
  assert.equal(await NID.mount({ into, invoke: host.invoke }), null);
  assert.equal(into.children.length, 0);
});

test('a scope sentence goes under the line', async () => {
  const d = fakeDocument();
  const into = d.createElement('div');
  const host = fakeHost({ name_in_documents_get: true, name_in_documents_preview: 'Ada' });
  await NID.mount({ into, invoke: host.invoke, scope: 'For every QiroOffice application.' });
  assert.equal(into.children.length, 3);
  assert.equal(into.children[2].className, 'backstage-note');
  assert.equal(into.children[2].textContent, 'For every QiroOffice application.');
});

test('changing the box saves it, or puts it back with the reason', async () => {
  const cases = [
    { name: 'turned off', from: true, to: false, set: null, checked: false, line: OFF_LINE },
    { name: 'turned on', from: false, to: true, set: null, checked: true, line: ON_LINE('Ada') },
    { name: 'an error with a message', from: true, to: false, set: { reject: new Error('No space left on device') },
      checked: true, line: 'The setting was not saved: No space left on device' },
    { name: 'a refusal as text', from: false, to: true,
      set: { reject: 'QiroOffice has no state directory for its preferences' }, checked: false,
      line: 'The setting was not saved: QiroOffice has no state directory for its preferences' },
  ];
  for (const c of cases) {
    const d = fakeDocument();
    const into = d.createElement('div');
    const host = fakeHost({ name_in_documents_get: c.from, name_in_documents_preview: 'Ada', name_in_documents_set: c.set });
    const m = await NID.mount({ into, invoke: host.invoke });
    await m.input.change(c.to);
    assert.deepEqual(host.calls.filter(([cmd]) => cmd === 'name_in_documents_set'),
      [['name_in_documents_set', { on: c.to }]], c.name);
    assert.equal(m.input.checked, c.checked, c.name);
    assert.equal(lineOf(into), c.line, c.name);
  }
});

test('a slow preview does not cover the line of a later refresh', async () => {
  const d = fakeDocument();
  const into = d.createElement('div');
  const pending = [];
  const host = fakeHost({
    name_in_documents_get: true,
    name_in_documents_preview: () => new Promise((resolve) => pending.push(resolve)),
    name_in_documents_set: null,
  });
  const mounting = NID.mount({ into, invoke: host.invoke });
  await new Promise((r) => setImmediate(r));
  // The first preview is still out; a second refresh answers first.
  const first = pending.shift();
  first('Old Name');
  const m = await mounting;
  assert.equal(lineOf(into), ON_LINE('Old Name'));
  const slow = m.refresh();
  await new Promise((r) => setImmediate(r));
  const slowAnswer = pending.shift();
  await m.input.change(false);
  assert.equal(lineOf(into), OFF_LINE);
  slowAnswer('Stale Name');
  await slow;
  assert.equal(lineOf(into), OFF_LINE);
});

test('the marked place is mounted once and refreshed when it comes into view', async () => {
  const d = fakeDocument();
  const done = d.createElement('div');
  done.setAttribute('data-name-in-documents', '');
  done.setAttribute('data-mounted', '1');
  const place = d.createElement('div');
  place.setAttribute('data-name-in-documents', '');
  d.places.push(done, place);
  const observers = [];
  globalThis.IntersectionObserver = class {
    constructor(fn) { this.fn = fn; this.seen = []; observers.push(this); }
    observe(el) { this.seen.push(el); }
  };
  try {
    let name = 'Ada';
    const host = fakeHost({ name_in_documents_get: true, name_in_documents_preview: () => Promise.resolve(name) });
    const m = await NID.mountMarked(d, host.invoke);
    assert.ok(m);
    assert.equal(done.children.length, 0);
    assert.equal(place.getAttribute('data-mounted'), '1');
    assert.equal(place.children.length, 2, 'an empty attribute adds no scope line');
    assert.equal(lineOf(place), ON_LINE('Ada'));
    assert.equal(observers.length, 1);
    assert.deepEqual(observers[0].seen, [place]);
    name = 'Grace Hopper';
    observers[0].fn([{ isIntersecting: false }]);
    await new Promise((r) => setImmediate(r));
    assert.equal(lineOf(place), ON_LINE('Ada'));
    observers[0].fn([{ isIntersecting: true }]);
    await new Promise((r) => setImmediate(r));
    assert.equal(lineOf(place), ON_LINE('Grace Hopper'));
    // Every place taken: nothing more.
    assert.equal(await NID.mountMarked(d, host.invoke), null);
  } finally {
    delete globalThis.IntersectionObserver;
  }
});
