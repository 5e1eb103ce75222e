'use strict';
// The theme preference over stand-ins for the root element, web storage and
// the desktop's colour-scheme query.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

const { 'shell/theme-pref': Pref } = loadPage('shell/theme-pref');

function desktop(dark) {
  const listeners = [];
  return {
    query: { matches: dark, addEventListener: (type, fn) => listeners.push(fn) },
    turn(next) { this.query.matches = next; for (const fn of listeners) fn({ matches: next }); },
  };
}

function env({ stored, dark = false, storage = 'map', media = true } = {}) {
  const attrs = {};
  const document = { documentElement: { getAttribute: (k) => (k in attrs ? attrs[k] : null), setAttribute: (k, v) => { attrs[k] = v; } } };
  const kept = new Map(stored === undefined ? [] : [['qirosheet.theme', stored]]);
  const stores = {
    map: { getItem: (k) => (kept.has(k) ? kept.get(k) : null), setItem: (k, v) => kept.set(k, v) },
    throws: { getItem() { throw new Error('denied'); }, setItem() { throw new Error('denied'); } },
    none: null,
  };
  const desk = desktop(dark);
  const told = [];
  const pref = Pref.create({
    document, key: 'qirosheet.theme', storage: stores[storage],
    matchMedia: media ? () => desk.query : null,
    notify: (t) => told.push(t),
  });
  return { pref, theme: () => attrs['data-theme'], kept, desk, told };
}

test('what the page shows from the stored choice and the desktop, and after the desktop turns', () => {
  const cases = [
    // stored, desktop dark, then turned to, [theme at start, after the turn]
    [undefined, false, true, ['light', 'dark']],
    [undefined, true, false, ['dark', 'light']],
    ['system', true, false, ['dark', 'light']],
    ['light', true, false, ['light', 'light']],
    ['light', false, true, ['light', 'light']],
    ['dark', false, true, ['dark', 'dark']],
    ['dark', true, false, ['dark', 'dark']],
    ['teal', true, false, ['dark', 'light']],
    ['', false, true, ['light', 'dark']],
  ];
  for (const [stored, dark, turned, want] of cases) {
    const e = env({ stored, dark });
    const start = e.theme();
    e.desk.turn(turned);
    assert.deepEqual([start, e.theme()], want, 'stored ' + stored + ', desktop dark ' + dark);
    assert.equal(e.pref.get(), ['light', 'dark'].includes(stored) ? stored : 'system');
  }
});

test('choosing: stored, normalised, applied at once, and the desktop followed only under System', () => {
  const e = env({ dark: true });
  e.pref.set('light');
  assert.deepEqual([e.theme(), e.kept.get('qirosheet.theme')], ['light', 'light']);
  e.desk.turn(false); e.desk.turn(true);
  assert.equal(e.theme(), 'light');
  e.pref.set('dark', { save: false });
  assert.deepEqual([e.theme(), e.kept.get('qirosheet.theme')], ['dark', 'light']);
  e.pref.set('purple');
  assert.deepEqual([e.pref.get(), e.theme(), e.kept.get('qirosheet.theme')], ['system', 'dark', 'system']);
  e.desk.turn(false);
  assert.equal(e.theme(), 'light');
  assert.deepEqual(e.pref.choices, ['system', 'light', 'dark']);
  e.pref.choices.push('sepia');
  assert.deepEqual(Pref.CHOICES, ['system', 'light', 'dark']);
});

test('missing or failing storage and no media query never stop the theme', () => {
  const throwing = env({ storage: 'throws', dark: true });
  assert.equal(throwing.theme(), 'dark');
  throwing.pref.set('light');
  assert.deepEqual([throwing.pref.get(), throwing.theme()], ['light', 'light']);
  throwing.pref.set('dark');
  assert.equal(throwing.theme(), 'dark');

  const bare = env({ storage: 'none', media: false });
  assert.equal(bare.theme(), 'light');
  bare.pref.set('dark');
  assert.equal(bare.theme(), 'dark');
  bare.pref.set('system');
  assert.equal(bare.theme(), 'light');

  const badQuery = Pref.create({
    document: { documentElement: { getAttribute: () => null, setAttribute() {} } },
    key: 'k', matchMedia: () => { throw new Error('no media'); },
    notify: () => { throw new Error('no events'); },
  });
  assert.equal(badQuery.resolved(), 'light');
});

test('announcements: the first application, then only changes of the resolved theme', () => {
  const e = env({ stored: 'dark', dark: false });
  e.pref.set('system');
  e.pref.set('system');
  e.pref.set('light');
  e.desk.turn(true);
  e.pref.set('system');
  e.desk.turn(true);
  assert.deepEqual(e.told, ['dark', 'light', 'dark']);
});

test('a bound select shows the choice and sets it when changed', () => {
  const e = env({ stored: 'dark' });
  const handlers = [];
  const select = { value: 'system', addEventListener: (type, fn) => handlers.push([type, fn]) };
  e.pref.bind(select);
  assert.equal(select.value, 'dark');
  select.value = 'light';
  for (const [type, fn] of handlers) if (type === 'change') fn();
  assert.deepEqual([e.theme(), e.kept.get('qirosheet.theme')], ['light', 'light']);
  e.pref.set('system');
  assert.equal(select.value, 'system');
});
