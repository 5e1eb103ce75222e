'use strict';
// The right-click menus by context, built from the registry.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

const mods = ['shell/registry-menu', 'phone-commands', 'sheet-menu'];
const loaded = loadPage(...mods);
const REG = loaded['phone-commands'];
const SheetMenu = loaded['sheet-menu'];

const act = (over) => Object.assign({
  run() {}, blocked: () => false, active: () => false, cut() {}, copy() {}, paste() {},
}, over || {});

// The menu as text: items by label, submenus in brackets, separators as "|".
function shape(items) {
  return items.map((it) => (it.separator ? '|' : it.submenu ? it.label + '[' + shape(it.submenu).join(',') + ']' : it.label));
}

const menu = (facts, a) => shape(SheetMenu.build(REG.COMMANDS, facts, act(a)));

test('menus by context', () => {
  const cases = [
    [{ context: 'cell' }, ['Cut', 'Copy', 'Paste', '|', 'Clear contents', '|',
      'Insert[Row above,Row below,Column left,Column right]', 'Delete[Delete rows,Delete columns]',
      'Hide[Hide rows,Unhide rows,Hide columns,Unhide columns]', '|',
      'Format[Bold,Italic,Underline,Wrap text]', 'Number[Currency,Percent,Comma style,More decimals,Fewer decimals]', '|',
      'New note']],
    [{}, null], // no context reads as a cell
    [{ context: 'range' }, ['Cut', 'Copy', 'Paste', '|', 'Clear contents', '|',
      'Insert[Row above,Row below,Column left,Column right]', 'Delete[Delete rows,Delete columns]',
      'Hide[Hide rows,Unhide rows,Hide columns,Unhide columns]', '|',
      'Format[Bold,Italic,Underline,Wrap text,Merge cells,Unmerge cells]',
      'Number[Currency,Percent,Comma style,More decimals,Fewer decimals]', '|',
      'Sort[Sort A to Z,Sort Z to A]', 'Filter', '|', 'New note']],
    [{ context: 'column' }, ['Cut', 'Copy', 'Paste', '|', 'Clear contents', '|',
      'Insert[Column left,Column right]', 'Delete columns', '|', 'Hide columns', 'Unhide columns']],
    [{ context: 'row' }, ['Cut', 'Copy', 'Paste', '|', 'Clear contents', '|',
      'Insert[Row above,Row below]', 'Delete rows', '|', 'Hide rows', 'Unhide rows']],
  ];
  const cellMenu = cases[0][1];
  for (const [facts, want] of cases) assert.deepEqual(menu(facts), want || cellMenu, JSON.stringify(facts));
});

test('what the active cell has adds its commands', () => {
  const cell = menu({ context: 'cell', hasList: true, inFilter: true, hasNote: true });
  assert.deepEqual(cell.slice(cell.lastIndexOf('|', cell.length - 4) + 1),
    ['Drop-down list', 'Filter options', '|', 'Delete note', 'Edit note']);
  assert.ok(!menu({ context: 'cell' }).includes('Drop-down list'));
  assert.ok(!menu({ context: 'cell' }).includes('Filter options'));
  // A header menu offers only its line's commands, whatever the cell has.
  assert.deepEqual(menu({ context: 'column', inFilter: true, hasNote: true, hasList: true }), menu({ context: 'column' }));
});

test('the sheet-tab menu follows the workbook', () => {
  const tab = (f) => menu(Object.assign({ context: 'sheet-tab' }, f));
  assert.deepEqual(tab({ canDelete: true, canHide: true, hasHidden: true }),
    ['New sheet', '|', 'Rename', 'Delete', '|', 'Hide', 'Unhide', '|', 'Protect']);
  assert.deepEqual(tab({}), ['New sheet', '|', 'Rename', '|', 'Protect']);
  assert.deepEqual(tab({ canDelete: true, protected: true }), ['New sheet', '|', 'Rename', 'Delete', '|', 'Unprotect']);
});

test('desktop commands never reach a right-click menu', () => {
  const all = ['cell', 'range', 'row', 'column', 'sheet-tab']
    .flatMap((context) => SheetMenu.build(REG.COMMANDS, { context, hasList: true, inFilter: true, hasNote: true, canDelete: true, canHide: true, hasHidden: true }, act()))
    .flatMap((it) => (it.submenu ? it.submenu : [it]));
  const desktop = new Set(REG.COMMANDS.filter((c) => !c.phone).map((c) => c.id));
  assert.deepEqual(all.filter((it) => desktop.has(it.id)).map((it) => it.id), []);
});

test('blocked commands are disabled with their reason, pressed ones ticked, choices run the command', () => {
  const ran = [];
  const items = SheetMenu.build(REG.COMMANDS, { context: 'range' }, act({
    blocked: (id) => (id === 'bold' ? 'This is not available here.' : false),
    active: (id) => id === 'italic',
    run: (id) => ran.push(id),
  }));
  const format = items.find((it) => it.label === 'Format').submenu;
  const bold = format.find((it) => it.label === 'Bold');
  const italic = format.find((it) => it.label === 'Italic');
  assert.equal(bold.disabled, 'This is not available here.');
  assert.equal(italic.disabled, false);
  assert.equal(italic.checked, true);
  assert.equal('checked' in bold, false, 'a command that is not on is no check item');
  italic.action();
  items.find((it) => it.label === 'Clear contents').action();
  assert.deepEqual(ran, ['italic', 'clear-contents']);
});

test('the clipboard items are the page\'s own actions', () => {
  const done = [];
  const items = SheetMenu.build(REG.COMMANDS, { context: 'cell' }, act({ cut: () => done.push('cut'), copy: () => done.push('copy'), paste: () => done.push('paste') }));
  const clip = items.slice(0, 3);
  assert.deepEqual(clip.map((it) => [it.label, it.icon, it.shortcut]), [['Cut', 'cut', 'Mod+X'], ['Copy', 'copy', 'Mod+C'], ['Paste', 'paste', 'Mod+V']]);
  for (const it of clip) it.action();
  assert.deepEqual(done, ['cut', 'copy', 'paste']);
});
