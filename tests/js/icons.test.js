'use strict';
// Every icon the program names is in the set, and every drawing is made on
// the set's common frame.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPage, SRC } = require('./helpers/page.js');

const Icons = loadPage('shell/icons')['shell/icons'];
const REG = loadPage('phone-commands')['phone-commands'];
const read = (file) => fs.readFileSync(path.join(SRC, file), 'utf8');
const all = (text, re) => Array.from(text.matchAll(re), (m) => m[1]);

test('every icon named by the markup, the wiring, the menus and the command registry is drawn', () => {
  const main = read('main.js');
  const menus = read('commands/sheet-menu.js') + read('shell/context-menu.js');
  const named = {
    'index.html': all(read('index.html'), /data-icon="([^"]+)"/g),
    'main.js': [...all(main, /\['btn-[\w-]+', '(\w+)'\]/g), ...all(main, /drawing\('(\w+)'\)/g)],
    menus: [...all(menus, /icon: '(\w+)'/g), ...all(menus, /group\('[^']+', '(\w+)'/g)],
    registry: REG.COMMANDS.map((c) => c.icon).filter(Boolean),
  };
  for (const [where, names] of Object.entries(named)) {
    assert.ok(names.length > 0, where + ' names no icon: the pattern no longer finds them');
    const missing = names.filter((n) => !Object.prototype.hasOwnProperty.call(Icons.ICONS, n));
    assert.deepEqual(missing, [], where);
  }
  assert.equal(globalThis.ShellIcons, globalThis.Icons);
});

test('every drawing is one svg on the 24-unit frame, stroked in the text colour, of plain shapes', () => {
  const FRAME = { viewBox: '0 0 24 24', width: '16', height: '16', fill: 'none', stroke: 'currentColor',
    'stroke-width': '2', 'stroke-linecap': 'round', 'stroke-linejoin': 'round' };
  const SHAPES = new Set(['path', 'circle', 'rect', 'ellipse']);
  const WIDTHS = new Set(['1', '1.4', '1.5', '1.6', '3', '3.5']);
  const attrs = (tag) => Object.fromEntries(all(tag, /([\w-]+)="/g).map((k, i) => [k, all(tag, /="([^"]*)"/g)[i]]));
  for (const [name, markup] of Object.entries(Icons.ICONS)) {
    const m = /^<svg ([^>]*)>(.*)<\/svg>$/.exec(markup);
    assert.ok(m, name + ': one svg element');
    const frame = attrs(m[1]);
    for (const [k, v] of Object.entries(FRAME)) assert.equal(frame[k], v, name + ' ' + k);
    // Inside: self-closing shapes only, each with well-formed attributes.
    const rest = m[2].replace(/<(\w+)((?: [\w-]+="[^"<>]*")*)\/>/g, (all, tag, body) => {
      assert.ok(SHAPES.has(tag), name + ': a ' + tag);
      const a = attrs(body);
      if (a['stroke-width']) assert.ok(WIDTHS.has(a['stroke-width']), name + ': stroke width ' + a['stroke-width']);
      if (a.fill) assert.equal(a.fill, 'currentColor', name + ': fill');
      return '';
    });
    assert.equal(rest, '', name + ': nothing but shapes');
  }
  assert.match(Icons.ICONS.chevronDown, /<path d="m6 9 6 6 6-6"\/>/);
  assert.equal((Icons.ICONS.more.match(/<circle [^>]*r="1.6" fill="currentColor"/g) || []).length, 3);
});
