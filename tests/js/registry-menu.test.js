'use strict';
// Menus made from a command registry: which commands show, how they read and
// where the separators go.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

const RegistryMenu = loadPage('shell/registry-menu')['shell/registry-menu'];

const REG = [
  { id: 'paste', label: 'Paste', icon: 'paste', contexts: ['any'] },
  { id: 'bold', label: 'Bold', icon: 'bold', contexts: ['text', 'table'] },
  { id: 'table-row', label: 'Insert row', icon: 'tableAdd', contexts: ['table'] },
  { id: 'note', label: 'New note', icon: 'note', contexts: ['text'] },
  { id: 'desk', label: 'Desktop only', icon: 'gear', phone: false, contexts: ['text'] },
  { id: 'bare', label: 'No contexts', icon: 'gear' },
];

// The menu as text: labels, submenus in brackets, separators as "|".
const shape = (items) => items.map((it) => (it.separator ? '|'
  : it.submenu ? it.label + '[' + shape(it.submenu).join(',') + ']' : it.label));

test('what a menu offers for its context', () => {
  const cases = [
    // [context, spec, all, expected]
    ['text', [['table-row', 'paste']], false, ['Paste']],
    ['table', [['table-row', 'paste']], false, ['Insert row', 'Paste']],
    ['elsewhere', [['paste', 'bold']], false, ['Paste']],
    ['text', [['desk', 'paste']], false, ['Paste']],
    ['text', [['desk', 'paste']], true, ['Desktop only', 'Paste']],
    ['text', [['bare', 'missing', 'paste']], true, ['Paste']],
    ['text', [['paste'], ['table-row'], [null], ['bold']], false, ['Paste', '|', 'Bold']],
    ['text', [[], ['paste', null], [], []], false, ['Paste']],
    ['text', [[{ group: 'Table', icon: 'table', commands: ['table-row'] }], ['bold']], false, ['Bold']],
    ['table', [[{ group: 'Table', icon: 'table', commands: ['table-row', 'note', 'paste'] }]], false, ['Table[Insert row,Paste]']],
    ['text', [[{ item: { label: 'Own' } }, 'note']], false, ['Own', 'New note']],
    ['text', [], false, []],
  ];
  for (const [context, spec, all, want] of cases) {
    const got = shape(RegistryMenu.build({ registry: REG, context, spec, act: {}, all }));
    assert.deepEqual(got, want, JSON.stringify([context, spec, all]));
    // The positional form makes the same menu.
    assert.deepEqual(shape(RegistryMenu.build(REG, context, spec, {}, all)), want);
  }
});

test('items carry the registry, the acting object and the entry\'s own fields', () => {
  const ran = [];
  const act = {
    run: (id) => ran.push(id),
    blocked: (id) => (id === 'bold' ? 'Bold is not available in a note.' : false),
    active: (id) => id === 'note',
  };
  const own = { label: 'Own', action() {} };
  const items = RegistryMenu.build({
    registry: REG, context: 'text', act,
    spec: [['bold', { command: 'note', label: 'Edit note' }, { item: own }]],
  });
  const [bold, note, mine] = items;
  assert.deepEqual([bold.label, bold.icon, bold.disabled, 'checked' in bold], ['Bold', 'bold', 'Bold is not available in a note.', false]);
  assert.deepEqual([note.label, note.icon, note.disabled, note.checked, 'command' in note], ['Edit note', 'note', false, true, false]);
  assert.equal(mine, own, 'an own item passes through unchanged');
  note.action();
  bold.action();
  assert.deepEqual(ran, ['note', 'bold'], 'an override keeps the command it runs');
  // Without an acting object nothing is blocked, nothing ticked, and choosing does nothing.
  const [plain] = RegistryMenu.build({ registry: REG, context: 'text', spec: [['bold']] });
  assert.deepEqual([plain.disabled, 'checked' in plain], [false, false]);
  plain.action();
});

test('serves reads the command\'s contexts', () => {
  const cases = [
    [{ contexts: ['any'] }, 'cell', true],
    [{ contexts: ['table'] }, 'table', true],
    [{ contexts: ['table'] }, 'text', false],
    [{}, 'text', false],
    [null, 'text', false],
  ];
  for (const [cmd, context, want] of cases) assert.equal(RegistryMenu.serves(cmd, context), want, JSON.stringify([cmd, context]));
});
