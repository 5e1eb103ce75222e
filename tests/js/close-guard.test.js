'use strict';
// The close guard over a fake shell window: the host's "close-request" event
// on the page's window, and the messages the page sends back to the shell.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

// A little of the document the question needs: elements with children,
// classes, attributes, listeners and focus.
function fakeDocument() {
  const d = { activeElement: null };
  class El {
    constructor(tag) {
      this.tagName = tag.toUpperCase();
      this.children = [];
      this.parent = null;
      this.attrs = {};
      this.listeners = {};
      this.textContent = '';
      this.className = '';
      this.id = '';
      this.open = false;
    }
    setAttribute(k, v) { this.attrs[k] = String(v); }
    getAttribute(k) { return k in this.attrs ? this.attrs[k] : null; }
    appendChild(c) { c.parent = this; this.children.push(c); return c; }
    append(...cs) { for (const c of cs) this.appendChild(c); }
    remove() { if (this.parent) this.parent.children = this.parent.children.filter((c) => c !== this); this.parent = null; }
    addEventListener(type, fn) { (this.listeners[type] = this.listeners[type] || []).push(fn); }
    dispatch(type, extra) {
      const ev = Object.assign({ type, defaultPrevented: false, preventDefault() { this.defaultPrevented = true; } }, extra);
      for (const fn of this.listeners[type] || []) fn(ev);
      return ev;
    }
    click() { this.dispatch('click'); }
    focus() { d.activeElement = this; }
    showModal() { this.open = true; }
    close() { this.open = false; }
    all() { return [this].concat(...this.children.map((c) => c.all())); }
    find(cls) { return this.all().find((e) => e.className.split(' ').includes(cls)) || null; }
  }
  d.body = new El('body');
  d.createElement = (tag) => new El(tag);
  d.dialog = () => d.body.find('qo-close-guard');
  return d;
}

// The page's window: an event target the host's event arrives on, and the
// shell's window handler that records what the page sends.
function fakeShell() {
  const target = new EventTarget();
  const sent = [];
  globalThis.addEventListener = target.addEventListener.bind(target);
  globalThis.dispatchEvent = target.dispatchEvent.bind(target);
  globalThis.webkit = { messageHandlers: { window: { postMessage: (m) => sent.push(JSON.parse(m).op) } } };
  globalThis.document = fakeDocument();
  return {
    sent,
    close: () => target.dispatchEvent(new Event('close-request')),
    destroyed: () => sent.filter((op) => op === 'destroy').length,
  };
}

function unhook() {
  delete globalThis.addEventListener;
  delete globalThis.dispatchEvent;
  delete globalThis.webkit;
  delete globalThis.document;
}

loadPage('shell/shell-window', 'shell/close-guard');
const G = globalThis.QiroCloseGuard;
const settle = () => new Promise((r) => setImmediate(r));

test('each answer to the question: what is saved, discarded and whether the window goes', async (t) => {
  t.after(unhook);
  const cases = [
    // answer, what save answers, destroyed, saved, discarded
    ['save', true, 1, 1, 0],
    ['save', false, 0, 1, 0],
    ['save', 'throws', 0, 1, 0],
    ['save', 'yes', 0, 1, 0],       // only a plain true counts as written
    ['discard', null, 1, 0, 1],
    ['cancel', null, 0, 0, 0],
  ];
  for (const [answer, saveAnswer, destroyed, saves, discards] of cases) {
    const shell = fakeShell();
    let saved = 0;
    let discarded = 0;
    let asked = null;
    G.install({
      what: 'workbook',
      isDirty: () => true,
      save: () => { saved += 1; if (saveAnswer === 'throws') throw new Error('disk full'); return Promise.resolve(saveAnswer); },
      discard: () => { discarded += 1; return Promise.resolve(); },
      ask: (what) => { asked = what; return answer; },
    });
    assert.deepEqual(shell.sent, ['listen-close']);
    shell.close();
    await settle();
    const label = answer + ' ' + saveAnswer;
    assert.equal(asked, 'workbook', label);
    assert.equal(shell.destroyed(), destroyed, label);
    assert.equal(saved, saves, label);
    assert.equal(discarded, discards, label);
  }
});

test('a clean window closes at once; a failing dirty check counts as clean; a failing discard still closes', async (t) => {
  t.after(unhook);
  let shell = fakeShell();
  let asked = 0;
  G.install({ isDirty: () => false, save: () => true, ask: () => { asked += 1; return 'cancel'; } });
  shell.close();
  assert.equal(shell.destroyed(), 1);
  assert.equal(asked, 0);

  shell = fakeShell();
  G.install({ isDirty: () => { throw new Error('broken'); }, save: () => true, ask: () => { asked += 1; return 'cancel'; } });
  shell.close();
  assert.equal(shell.destroyed(), 1);
  assert.equal(asked, 0);

  shell = fakeShell();
  G.install({ isDirty: () => true, save: () => true, discard: () => Promise.reject(new Error('no')), ask: () => 'discard' });
  shell.close();
  await settle();
  assert.equal(shell.destroyed(), 1);
});

test('once leaving, the close the destruction causes is not asked again; a close while asking asks once', async (t) => {
  t.after(unhook);
  const shell = fakeShell();
  let asked = 0;
  let answer;
  G.install({ isDirty: () => true, save: () => true, ask: () => { asked += 1; return new Promise((r) => { answer = r; }); } });
  shell.close();
  shell.close();
  await settle();
  assert.equal(asked, 1);
  assert.equal(shell.destroyed(), 0);
  answer('discard');
  await settle();
  assert.equal(shell.destroyed(), 1);
  shell.close();
  await settle();
  assert.equal(asked, 1);
  assert.equal(shell.destroyed(), 2);
});

test('without a shell window the guard does nothing', (t) => {
  t.after(unhook);
  globalThis.document = fakeDocument();
  let asked = 0;
  assert.equal(G.install({ isDirty: () => { asked += 1; return true; }, save: () => true }), undefined);
  assert.equal(asked, 0);
});

test('the question: its texts, its buttons in order, focus on Save, Escape stays', async (t) => {
  t.after(unhook);
  const sentences = [
    [['workbook'], 'This workbook has changes that are not saved. Save them before closing?'],
    [['workbook', 'opening another workbook'], 'This workbook has changes that are not saved. Save them before opening another workbook?'],
    [[], 'This document has changes that are not saved. Save them before closing?'],
  ];
  for (const [args, want] of sentences) {
    const d = fakeShell() && globalThis.document;
    const answer = G.ask(...args);
    const dlg = d.dialog();
    assert.ok(dlg && dlg.open);
    assert.equal(dlg.getAttribute('aria-labelledby'), 'qo-close-guard-title');
    const heading = dlg.children[0];
    assert.deepEqual([heading.id, heading.textContent], ['qo-close-guard-title', 'Unsaved changes']);
    assert.equal(dlg.children[1].textContent, want);
    const buttons = dlg.find('qo-close-guard-actions').children;
    assert.deepEqual(buttons.map((b) => [b.textContent, b.className]),
      [['Save', 'qo-close-guard-save'], ["Don't save", 'qo-close-guard-discard'], ['Cancel', 'qo-close-guard-cancel']]);
    assert.equal(d.activeElement, buttons[0]);
    dlg.dispatch('cancel');
    assert.equal(await answer, 'cancel');
    assert.equal(d.dialog(), null, 'the dialog is removed when answered');
  }
  for (const [cls, want] of [['qo-close-guard-save', 'save'], ['qo-close-guard-discard', 'discard'], ['qo-close-guard-cancel', 'cancel']]) {
    const d = fakeShell() && globalThis.document;
    const answer = G.ask('workbook');
    d.dialog().find(cls).click();
    assert.equal(await answer, want);
    assert.equal(d.dialog(), null);
  }
});

test('the built-in question carries the close: Escape keeps the window, Don\'t save closes it', async (t) => {
  t.after(unhook);
  const shell = fakeShell();
  let discarded = 0;
  G.install({ what: 'workbook', isDirty: () => true, save: () => true, discard: () => { discarded += 1; } });
  shell.close();
  await settle();
  const d = globalThis.document;
  d.dialog().dispatch('keydown', { key: 'Escape' });
  await settle();
  assert.equal(shell.destroyed(), 0);
  assert.equal(discarded, 0);
  shell.close();
  await settle();
  d.dialog().find('qo-close-guard-discard').click();
  await settle();
  assert.equal(discarded, 1);
  assert.equal(shell.destroyed(), 1);
});
