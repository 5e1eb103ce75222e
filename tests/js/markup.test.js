'use strict';
// The start page as text: the control contract other modules rely on.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPage, SRC } = require('./helpers/page.js');

const { SheetPhoneCommands: REG } = { SheetPhoneCommands: loadPage('phone-commands')['phone-commands'] };
const HTML = fs.readFileSync(path.join(SRC, 'index.html'), 'utf8');

// Start tags with their attributes, in document order, comments left out.
function tags(html) {
  const out = [];
  const text = html.replace(/<!--[\s\S]*?-->/g, '');
  const re = /<([a-zA-Z][\w-]*)((?:\s+[^\s=>\/]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+))?)*)\s*\/?>/g;
  for (let m; (m = re.exec(text));) {
    const attrs = {};
    const are = /([^\s=>\/]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))?/g;
    for (let a; (a = are.exec(m[2]));) attrs[a[1].toLowerCase()] = a[2] ?? a[3] ?? a[4] ?? '';
    out.push({ name: m[1].toLowerCase(), attrs, at: m.index });
  }
  return out;
}

const TAGS = tags(HTML);
const ids = TAGS.filter((t) => 'id' in t.attrs).map((t) => t.attrs.id);
const idSet = new Set(ids);
const byId = new Map(TAGS.filter((t) => t.attrs.id).map((t) => [t.attrs.id, t]));

test('every id occurs once', () => {
  const seen = new Set();
  const twice = ids.filter((id) => (seen.has(id) ? true : (seen.add(id), false)));
  assert.deepEqual(twice, []);
  assert.ok(!ids.includes(''), 'an empty id');
});

test('no script or handler in the markup, every button a plain button', () => {
  const handlers = TAGS.flatMap((t) => Object.keys(t.attrs).filter((a) => a.startsWith('on')).map((a) => t.name + ' ' + a));
  assert.deepEqual(handlers, []);
  const inline = TAGS.filter((t) => t.name === 'script' && !t.attrs.src);
  assert.deepEqual(inline, []);
  assert.doesNotMatch(HTML, /javascript:/i);
  const notPlain = TAGS.filter((t) => t.name === 'button' && t.attrs.type !== 'button').map((t) => t.attrs.id || t.at);
  assert.deepEqual(notPlain, []);
});

test('text fields take no autocomplete; the typing fields no spelling check', () => {
  const textual = TAGS.filter((t) => (t.name === 'input' && ['text', 'search', 'number', 'password', undefined].includes(t.attrs.type)) || t.name === 'textarea');
  assert.deepEqual(textual.filter((t) => t.attrs.autocomplete !== 'off').map((t) => t.attrs.id), []);
  for (const id of ['formula', 'cp-range', 'find-query', 'af-search']) {
    assert.equal(byId.get(id).attrs.spellcheck, 'false', id);
  }
});

test('every button and select with an id is a command or declared not to be one', () => {
  const controls = new Set(REG.COMMANDS.map((c) => c.control));
  const not = new Set(REG.NOT_COMMANDS);
  const loose = TAGS.filter((t) => (t.name === 'button' || t.name === 'select') && t.attrs.id)
    .map((t) => t.attrs.id).filter((id) => !controls.has(id) && !not.has(id));
  assert.deepEqual(loose, []);
  const missing = [...controls, ...not].filter((id) => !idSet.has(id));
  assert.deepEqual(missing, []);
  const both = [...not].filter((id) => controls.has(id));
  assert.deepEqual(both, []);
});

test('every id the wiring and the command modules name exists', () => {
  const main = fs.readFileSync(path.join(SRC, 'main.js'), 'utf8');
  const named = new Set();
  for (const m of main.matchAll(/\$\('([\w-]+)'\)/g)) named.add(m[1]);
  for (const m of main.matchAll(/\['([\w-]+)', '[\w]+'\]/g)) named.add(m[1]);
  assert.ok(named.size > 20, 'the wiring names its controls as $(id)');
  assert.deepEqual([...named].filter((id) => !idSet.has(id)), []);
  // The command modules name their controls as $(id), on(id, ...) and as
  // the keys of their tables of buttons, and any quoted button id; the border
  // buttons by their presets.
  for (const file of ['commands/sheet-commands.js', 'commands/home-commands.js', 'commands/function-commands.js', 'commands/chart-commands.js']) {
    const text = fs.readFileSync(path.join(SRC, file), 'utf8');
    const own = new Set();
    for (const m of text.matchAll(/(?:\$|\bon)\('([\w-]+[\w])'/g)) own.add(m[1]);
    for (const m of text.matchAll(/'((?:btn|tm)-[\w-]+)':/g)) own.add(m[1]);
    for (const m of text.matchAll(/'(btn-[\w-]*\w)'/g)) own.add(m[1]);
    assert.ok(own.size > 10, file + ' names its controls');
    assert.deepEqual([...own].filter((id) => !idSet.has(id)), [], file);
  }
  const { SheetHomeCommands: home } = { SheetHomeCommands: loadPage('home-commands')['home-commands'] };
  assert.deepEqual(home.BORDERS.map((p) => 'btn-border-' + p).filter((id) => !idSet.has(id)), []);
});

test('the ribbon: tabs, panels, groups and their Mores', () => {
  const tabNames = TAGS.filter((t) => /\bribbon-tab\b/.test(t.attrs.class || '')).map((t) => t.attrs['data-tab']);
  assert.deepEqual(tabNames, ['file', 'home', 'insert', 'formulas', 'data', 'view', 'chart']);
  const panels = TAGS.filter((t) => /\bribbon-panel\b/.test(t.attrs.class || '')).map((t) => t.attrs['data-tab']);
  assert.deepEqual(panels, ['home', 'insert', 'formulas', 'data', 'view', 'chart']);

  // Split the text at each group, so a group's More is the one inside it.
  const groups = HTML.split(/<div class="ribbon-group(?=[ "])/).slice(1).map((chunk) => {
    const label = /class="ribbon-group-label">([^<]*)</.exec(chunk)[1];
    return { label, more: /class="group-more"[^>]*>\s*<summary title="More">\s*<\/summary>\s*<div class="group-more-menu" data-more-menu>/.test(chunk.split('ribbon-group-label')[0]) };
  });
  const without = groups.filter((g) => !g.more).map((g) => g.label);
  assert.deepEqual(without, ['Validation', 'Zoom', 'Appearance']);
});

test('the attribute contract', () => {
  const features = new Set(['fonts', 'text-style', 'colours', 'alignment', 'borders', 'vertical-alignment', 'wrap-text',
    'merged-cells', 'number-formats', 'charts', 'comments', 'frozen-panes', 'document-properties']);
  const used = TAGS.filter((t) => 'data-feature' in t.attrs).map((t) => t.attrs['data-feature']);
  assert.deepEqual([...new Set(used)].filter((f) => !features.has(f)), []);
  assert.deepEqual([...features].filter((f) => !used.includes(f)), []);

  // A shed mark sits on the drawn control, never on an input inside a label.
  const shedInputs = TAGS.filter((t) => t.name === 'input' && 'data-shed' in t.attrs).map((t) => t.attrs.id);
  assert.deepEqual(shedInputs, []);
  const badShed = TAGS.filter((t) => 'data-shed' in t.attrs && !Number.isFinite(Number(t.attrs['data-shed'])));
  assert.deepEqual(badShed, []);

  for (const t of TAGS.filter((x) => /\binsert-dropdown\b/.test(x.attrs.class || ''))) {
    assert.ok(t.attrs.id && idSet.has(t.attrs.id + '-menu'), 'the menu of ' + t.attrs.id);
  }
  assert.ok('data-qo-caption-host' in TAGS.find((t) => /\bribbon-tabs\b/.test(t.attrs.class || '')).attrs);
  assert.ok('data-qo-below-caption' in byId.get('backstage').attrs);
  assert.ok('data-destination' in TAGS.find((t) => t.attrs['data-tab'] === 'file').attrs);
  assert.equal(byId.get('btn-wrap').attrs['aria-pressed'], 'false');
  // The print preview runs no script of its own.
  assert.equal(byId.get('print-frame').attrs.sandbox, 'allow-same-origin');
  assert.equal(TAGS.filter((t) => 'data-name-in-documents' in t.attrs).length, 1);
});

test('style sheets in order and scripts in load order, each present', () => {
  const sheets = TAGS.filter((t) => t.name === 'link' && t.attrs.rel === 'stylesheet').map((t) => t.attrs.href);
  // The shell's sheets first and the application's after them; a module's own
  // sheet (the grid's) may follow the application's.
  const eight = ['shell/theme.css', 'shell/ribbon.css', 'shell/chrome.css', 'shell/ribbon-collapse.css',
    'shell/ribbon-mobile.css', 'shell/titlebar.css', 'sheet.css', 'grid/phone.css'];
  assert.deepEqual(sheets.filter((s) => eight.includes(s)), eight);
  assert.ok(sheets.indexOf('sheet.css') < sheets.indexOf('grid/grid.css') || !sheets.includes('grid/grid.css'));
  for (const s of sheets) assert.ok(fs.existsSync(path.join(SRC, s)), s);

  const order = /Load order\.[\s\S]*?-->/.exec(HTML)[0].split('\n').map((l) => l.trim())
    .filter((l) => /^[\w/-]+$/.test(l));
  assert.equal(order[order.length - 1], 'main');
  // A query may mark a module only the editor uses, and marks nothing else.
  const queries = TAGS.filter((t) => t.name === 'script' && t.attrs.src.includes('?')).map((t) => t.attrs.src.split('?')[1]);
  assert.deepEqual([...new Set(queries)], ['editor']);
  const scripts = TAGS.filter((t) => t.name === 'script').map((t) => t.attrs.src.replace(/\?editor$/, '').replace(/\.js$/, ''));
  for (const s of scripts) assert.ok(fs.existsSync(path.join(SRC, s + '.js')), 'missing module ' + s);
  // Every module present is loaded, in the listed order; nothing unlisted.
  const present = order.filter((m) => fs.existsSync(path.join(SRC, m + '.js')));
  assert.deepEqual(scripts, present, 'index.html loads every module present in src/, in the listed load order: add a script tag for a new module');
});
