'use strict';
// The command registry obeys the shell's registry rules.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPage, SRC } = require('./helpers/page.js');

const REG = loadPage('phone-commands')['phone-commands'];
const Icons = loadPage('shell/icons')['shell/icons'];
const SHARED = ['text', 'list', 'table', 'image', 'cell', 'range', 'any'];
const TAB_IDS = REG.TABS.map((t) => t.id);

test('ids are unique and every command has a label, a control and a phone flag', () => {
  const ids = REG.COMMANDS.map((c) => c.id);
  assert.equal(new Set(ids).size, ids.length);
  for (const c of REG.COMMANDS) {
    assert.ok(c.label && typeof c.label === 'string', c.id);
    assert.ok(c.control && typeof c.control === 'string', c.id);
    assert.equal(typeof c.phone, 'boolean', c.id);
  }
});

test('the three kinds are made alike', () => {
  const bar = REG.COMMANDS.filter((c) => c.bar);
  assert.deepEqual(bar.map((c) => c.id), ['undo', 'redo', 'save']);
  for (const c of bar) {
    assert.equal(c.phone, true);
    assert.deepEqual(c.contexts, ['any']);
  }
  for (const c of REG.COMMANDS.filter((x) => x.phone && !x.bar)) {
    assert.ok(TAB_IDS.includes(c.tab), c.id + ' tab');
    assert.ok(c.contexts.length > 0, c.id + ' contexts');
    const odd = c.contexts.filter((x) => !SHARED.includes(x) && !REG.CONTEXTS.includes(x));
    assert.deepEqual(odd, [], c.id);
  }
  for (const c of REG.COMMANDS.filter((x) => !x.phone)) {
    assert.equal(c.tab, undefined, c.id);
    assert.equal(c.contexts, undefined, c.id);
    assert.equal(c.icon, undefined, c.id);
  }
});

test('every icon the registry names is in the icon set', () => {
  const missing = REG.COMMANDS.filter((c) => c.icon && !Icons.ICONS[c.icon]).map((c) => c.id + ':' + c.icon);
  assert.deepEqual(missing, []);
});

test('every control is on the page and not also a not-command', () => {
  const html = fs.readFileSync(path.join(SRC, 'index.html'), 'utf8');
  const ids = new Set([...html.matchAll(/\bid="([^"]+)"/g)].map((m) => m[1]));
  assert.deepEqual(REG.COMMANDS.filter((c) => !ids.has(c.control)).map((c) => c.id), []);
  assert.deepEqual(REG.NOT_COMMANDS.filter((id) => !ids.has(id)), []);
  const controls = new Set(REG.COMMANDS.map((c) => c.control));
  assert.deepEqual(REG.NOT_COMMANDS.filter((id) => controls.has(id)), []);
});

test('the shell check answers no problem when it is loaded', (t) => {
  if (!fs.existsSync(path.join(SRC, 'shell', 'ribbon-slots.js'))) { t.skip('no shell registry check in this tree'); return; }
  const slots = loadPage('shell/ribbon-slots')['shell/ribbon-slots'];
  const html = fs.readFileSync(path.join(SRC, 'index.html'), 'utf8');
  const controls = [...html.matchAll(/\bid="([^"]+)"/g)].map((m) => m[1]);
  const problems = slots.validate(REG.COMMANDS, {
    controls, tabs: TAB_IDS, icons: Object.keys(Icons.ICONS), contexts: REG.CONTEXTS,
  });
  assert.deepEqual(problems, []);
});

test('the registry cannot be changed by a caller', () => {
  assert.throws(() => { 'use strict'; REG.COMMANDS.push({}); });
  assert.throws(() => { 'use strict'; REG.COMMANDS[0].control = 'x'; });
});
