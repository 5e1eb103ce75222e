'use strict';
// The icon set on the start page in Chromium: every drawing parses as SVG,
// `apply` gives tooltips, accessible names and words as the button had them,
// and the drawings take the theme's ink.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage } = require('./harness.js');

let opened;
test.before(async () => {
  opened = await openPage();
  await opened.page.waitForFunction(() => window.SHEET_APP && QiroSheet.app.grid);
});
test.after(async () => {
  if (!opened) return;
  assert.deepEqual(opened.errors, []);
  await opened.close();
});

test('every drawing parses as SVG in the SVG namespace', async () => {
  const bad = await opened.page.evaluate(() => Object.entries(Icons.ICONS).filter(([, markup]) => {
    const doc = new DOMParser().parseFromString(markup, 'image/svg+xml');
    const svg = doc.documentElement;
    return doc.getElementsByTagName('parsererror').length > 0 || svg.namespaceURI !== 'http://www.w3.org/2000/svg' ||
      svg.localName !== 'svg' || svg.children.length === 0;
  }).map(([name]) => name));
  assert.deepEqual(bad, []);
});

test('apply: tooltip and accessible name, the words kept, and names or ids that are not there', async () => {
  const got = await opened.page.evaluate(() => {
    const box = document.createElement('div');
    box.innerHTML = '<button id="t-bold" title="Bold (Ctrl+B)">Bold</button>' +
      '<button id="t-plain">Sort</button><button id="t-why">Find <span class="why">needs a sheet</span></button>' +
      '<button id="t-bare" title="Only a tip"></button><button id="t-none">Keep</button>';
    document.body.appendChild(box);
    Icons.apply('t-bold', 'bold', { keepText: true });
    Icons.apply('t-plain', 'sortAsc', {});
    Icons.apply('t-why', 'find', { keepText: true });
    Icons.apply('t-bare', 'save', { keepText: true });
    Icons.apply('t-none', 'noSuchIcon', { keepText: true });
    Icons.apply('t-missing', 'bold', {});
    const seen = (id) => {
      const b = document.getElementById(id);
      return [b.title, b.getAttribute('aria-label'), b.querySelectorAll(':scope > .ribbon-icon svg').length,
        Array.from(b.querySelectorAll(':scope > span:not(.ribbon-icon)'), (s) => s.textContent).join('|'), b.className];
    };
    const out = ['t-bold', 't-plain', 't-why', 't-bare', 't-none'].map(seen);
    box.remove();
    return out;
  });
  assert.deepEqual(got, [
    ['Bold (Ctrl+B)', 'Bold (Ctrl+B)', 1, 'Bold', 'ribbon-icon-btn with-label'],
    ['Sort', 'Sort', 1, '', 'ribbon-icon-btn'],
    ['Find', 'Find', 1, 'Find|needs a sheet', 'ribbon-icon-btn with-label'],
    ['Only a tip', 'Only a tip', 1, 'Only a tip', 'ribbon-icon-btn with-label'],
    ['', null, 0, '', ''],
  ]);
});

test('the ribbon icons follow the theme with the text around them', async () => {
  const { page } = opened;
  // The ribbon's buttons ease their colour over 0.15 s: read it once settled.
  const ink = () => page.evaluate(() => {
    const b = document.getElementById('btn-bold');
    for (const a of b.getAnimations({ subtree: true })) a.finish();
    const svg = b.querySelector('svg');
    return [getComputedStyle(b).color, getComputedStyle(svg).stroke, svg.getBoundingClientRect().width > 0];
  });
  await page.evaluate(() => QiroThemePref.init('qirosheet.theme').set('light', { save: false }));
  const light = await ink();
  await page.evaluate(() => QiroThemePref.init('qirosheet.theme').set('dark', { save: false }));
  const dark = await ink();
  await page.evaluate(() => QiroThemePref.init('qirosheet.theme').set('system', { save: false }));
  assert.equal(light[1], light[0]);
  assert.equal(dark[1], dark[0]);
  assert.notEqual(light[0], dark[0]);
  assert.deepEqual([light[2], dark[2]], [true, true]);
});
