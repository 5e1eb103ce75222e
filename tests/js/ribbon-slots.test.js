'use strict';
// The phone ribbon's rules: contexts, slots, the recent list, layouts, the
// sheet's tabs and the registry checks.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

const S = loadPage('shell/ribbon-slots')['shell/ribbon-slots'];

const cmd = (id, contexts, extra) => ({ id, label: id, control: 'btn-' + id, phone: true, tab: 'home', contexts, ...extra });
const ALL = ['text', 'table', 'list', 'cell', 'range'];

test('the context of a selection', () => {
  const cases = [
    [undefined, 'text'],
    [{}, 'text'],
    [{ list: true }, 'list'],
    [{ list: true, table: true }, 'table'],
    [{ list: true, table: true, image: true }, 'image'],
    [{ context: 'range', table: true }, 'range'],
    [{ context: '', list: true }, 'list'],
    [{ text: false }, 'text'],
  ];
  for (const [facts, want] of cases) assert.equal(S.contextOf(facts), want, JSON.stringify(facts));
});

test('slots: pinned first, then recents serving the context, then the registry', () => {
  const reg = [
    cmd('undo', ['any'], { bar: true, tab: undefined }),
    cmd('bold', ALL), cmd('italic', ALL), cmd('underline', ALL), cmd('find', ['any']),
    cmd('row', ['table'], { pin: { table: 1 } }), cmd('col', ['table'], { pin: { table: 2 } }),
    cmd('comment', ['text'], { pin: { text: 1 } }), cmd('link', ['text'], { pin: { text: 2 } }),
    cmd('picture', ['image']), cmd('hidden', ALL, { phone: false }), cmd('size', ['text']),
  ];
  const cases = [
    [{ context: 'table', recents: ['bold', 'italic', 'underline', 'find'] }, ['row', 'col', 'bold', 'italic', 'underline']],
    [{ context: 'text', recents: ['underline', 'bold'] }, ['comment', 'link', 'underline', 'bold', 'italic']],
    // a recent that does not serve the context is skipped, one listed twice is chosen once
    [{ context: 'image', recents: ['bold', 'find', 'find'] }, ['find', 'picture']],
    [{ context: 'text', recents: ['hidden', 'undo'], pinned: 1, slots: 3 }, ['comment', 'bold', 'italic']],
    [{ context: 'table', slots: 1 }, ['row']],
    [{}, ['comment', 'link', 'bold', 'italic', 'underline']],
  ];
  for (const [options, want] of cases) assert.deepEqual(S.chooseSlots(reg, options), want, JSON.stringify(options));
  // bar commands and commands a phone does not get are nowhere
  const everywhere = S.CONTEXTS.flatMap((context) => S.chooseSlots(reg, { context, slots: 99, recents: ['undo', 'hidden'] }));
  assert.ok(!everywhere.includes('undo') && !everywhere.includes('hidden'));
  assert.deepEqual(S.sheetTabs(reg).flatMap((t) => t.commands).filter((id) => id === 'undo' || id === 'hidden'), []);
});

test('the recent list', () => {
  let r = [];
  for (const id of ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'c']) r = S.recordUse(r, id);
  assert.deepEqual(r, ['c', 'g', 'f', 'e', 'd', 'b']);
  assert.deepEqual(S.recordUse(['x', 'y'], 'y', 2), ['y', 'x']);
  assert.deepEqual(S.recordUse('junk', 'a'), ['a']);
});

test('phone below 600 dp, tablet from it', () => {
  assert.equal(S.layoutFor(599), 'phone');
  assert.equal(S.layoutFor(599.9), 'phone');
  assert.equal(S.layoutFor(600), 'tablet');
  assert.equal(S.layoutFor(1200), 'tablet');
});

test('the sheet tabs follow the given order and leave out empty tabs', () => {
  const reg = [
    cmd('a', ['any'], { tab: 'insert' }), cmd('b', ['any']), cmd('c', ['any'], { tab: 'insert' }),
    cmd('d', ['any'], { tab: 'data', phone: false }),
  ];
  assert.deepEqual(S.sheetTabs(reg), [{ tab: 'insert', commands: ['a', 'c'] }, { tab: 'home', commands: ['b'] }]);
  assert.deepEqual(S.sheetTabs(reg, [{ id: 'home' }, { id: 'data' }, { id: 'insert' }]),
    [{ tab: 'home', commands: ['b'] }, { tab: 'insert', commands: ['a', 'c'] }]);
});

test('registry problems, in order', () => {
  const reg = [
    { label: 'x' },
    { id: 7, label: 'seven' },
    cmd('ok', ['cell']),
    cmd('ok', ['cell']),
    { id: 'nolabel', control: 'btn-ok', phone: false },
    { id: 'both', label: 'b', control: 'btn-ok', run: 'go', phone: false },
    { id: 'neither', label: 'n', phone: 'yes' },
    cmd('notab', ['cell'], { tab: '' }),
    cmd('badtab', ['cell'], { tab: 'nowhere' }),
    cmd('nocontexts', []),
    cmd('badcontext', ['moon']),
    cmd('badpin', ['cell'], { pin: { range: 1 } }),
    cmd('badcontrol', ['cell'], { control: 'btn-none' }),
    cmd('badicon', ['cell'], { icon: 'nope' }),
    { id: 'badrun', label: 'r', run: 'fly', phone: true, tab: 'home', contexts: ['row'] },
    { id: 'bar', label: 'Undo', control: 'btn-ok', phone: true, bar: true, contexts: ['any'] },
  ];
  const options = { controls: ['btn-ok', 'btn-notab', 'btn-badtab', 'btn-nocontexts', 'btn-badcontext', 'btn-badpin', 'btn-badicon'],
    actions: ['walk'], tabs: ['home'], icons: ['bold'], contexts: ['row'] };
  assert.deepEqual(S.validate(reg, options), [
    'a command has no id: {"label":"x"}',
    'a command has no id: 7',
    'ok is listed twice',
    'nolabel has no label',
    'both needs a control or a run (one of them)',
    'neither needs a control or a run (one of them)',
    'neither does not say whether a phone gets it',
    'notab has no tab',
    'badtab is under the tab nowhere, which does not exist',
    'nocontexts has no contexts',
    'badcontext names the context moon, which does not exist',
    'badpin is pinned in range but does not serve it',
    'badcontrol points at the control btn-none, which the desktop ribbon does not have',
    'badicon names the icon nope, which shell/icons does not have',
    'badrun runs fly, which is not a phone action',
  ]);
  // the checks against known names run only when the names are given
  assert.deepEqual(S.validate([cmd('x', ['cell'], { tab: 'any', icon: 'q', control: 'btn-q' })]), []);
});
