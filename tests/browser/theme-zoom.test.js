'use strict';
// The theme and the wheel zoom on the start page in Chromium: the palette
// following the desktop and the person's choice across a reload, and
// Ctrl+wheel zooming the grid with the cell under the pointer held.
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

const look = () => opened.page.evaluate(() => {
  const css = getComputedStyle(document.documentElement);
  const sel = document.getElementById('ui-theme');
  return {
    theme: document.documentElement.dataset.theme,
    bg: css.getPropertyValue('--qo-ui-bg').trim(),
    accent: css.getPropertyValue('--qo-ui-accent').trim(),
    alias: getComputedStyle(document.body).getPropertyValue('--qd-ui-surface').trim(),
    scheme: css.colorScheme,
    ribbon: getComputedStyle(document.querySelector('.ribbon')).backgroundColor,
    choice: sel.value,
    stored: localStorage.getItem('qirosheet.theme'),
  };
});

// Turns the desktop's scheme and waits until the page has been told.
async function desktop(scheme) {
  const { page } = opened;
  const told = page.evaluate((dark) => new Promise((resolve) => {
    const q = matchMedia('(prefers-color-scheme: dark)');
    if (q.matches === dark) { resolve(); return; }
    q.addEventListener('change', () => setTimeout(resolve, 0), { once: true });
  }), scheme === 'dark');
  await page.emulateMedia({ colorScheme: scheme });
  await told;
}

const choose = (value) => opened.page.evaluate((v) => {
  const sel = document.getElementById('ui-theme');
  sel.value = v;
  sel.dispatchEvent(new Event('change'));
}, value);

test('System follows the desktop at once; a choice holds against it and lasts across a reload', async () => {
  const { page } = opened;
  await page.evaluate(() => {
    window.__themes = [];
    window.addEventListener('qirooffice-theme', (e) => window.__themes.push(e.detail));
  });
  await desktop('light');
  const light = await look();
  await desktop('dark');
  const dark = await look();
  assert.deepEqual([light.theme, light.bg, light.accent, light.scheme, light.choice], ['light', '#f4f6fa', '#067c5c', 'light', 'system']);
  assert.deepEqual([dark.theme, dark.bg, dark.accent, dark.scheme], ['dark', '#0f0c29', '#21ba7f', 'dark']);
  assert.deepEqual([light.alias, dark.alias], ['#ffffff', '#16213e']);
  assert.notEqual(light.ribbon, dark.ribbon);

  await choose('light');
  const held = await look();
  await desktop('light');
  await desktop('dark');
  assert.deepEqual([held.theme, held.stored, (await look()).theme], ['light', 'light', 'light']);
  assert.deepEqual(await page.evaluate(() => window.__themes), ['dark', 'light']);

  await choose('dark');
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.SHEET_APP && QiroSheet.app.grid);
  await desktop('light');
  const kept = await look();
  assert.deepEqual([kept.theme, kept.choice, kept.stored], ['dark', 'dark', 'dark']);

  await page.evaluate(() => localStorage.setItem('qirosheet.theme', 'magenta'));
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.SHEET_APP && QiroSheet.app.grid);
  const foreign = await look();
  assert.deepEqual([foreign.theme, foreign.choice], ['light', 'system']);
  await choose('system');
});

// The sheet point (in sheet px) under the pointer and the grid's zoom after
// `notches` Ctrl+wheel steps of `deltaY` at the viewport's point (fx, fy) in
// fractions, from the offsets 2000 across and 3000 down.
async function zoomAt(fx, fy, deltaY, notches, start = 1) {
  const { page } = opened;
  const under = (x, y) => {
    const g = QiroSheet.app.grid;
    const r = g.screenRect(g.port);
    return [g.scrollLeftPx() + (x - r.left) / g.zoom, g.scrollTopPx() + (y - r.top) / g.zoom];
  };
  const at = await page.evaluate(([fx, fy, start]) => {
    const g = QiroSheet.app.grid;
    QiroSheet.app.setZoom(start);
    g.scrollToPx(2000, 3000);
    const r = g.screenRect(g.port);
    return { x: Math.round(r.left + r.width * fx), y: Math.round(r.top + r.height * fy) };
  }, [fx, fy, start]);
  const before = await page.evaluate(`(${under})(${at.x}, ${at.y})`);
  await page.mouse.move(at.x, at.y);
  await page.keyboard.down('Control');
  for (let i = 0; i < notches; i++) {
    await page.mouse.wheel(0, deltaY);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
  }
  await page.keyboard.up('Control');
  const point = await page.evaluate(`(${under})(${at.x}, ${at.y})`);
  const after = await page.evaluate(() => ({
    zoom: QiroSheet.app.grid.zoom,
    list: document.getElementById('zoom-level').selectedOptions[0].textContent,
    page: [window.visualViewport.scale, window.devicePixelRatio],
  }));
  return { moved: Math.max(Math.abs(point[0] - before[0]), Math.abs(point[1] - before[1])), ...after };
}

test('Ctrl+wheel zooms the grid by notches within its bounds, holding the cell under the pointer', async () => {
  const cases = [
    // where, deltaY, notches, start, [zoom, zoom list]
    [[0.5, 0.5], -100, 1, 1, [1.1, '110%']],
    [[0.2, 0.7], -100, 2, 1, [1.21, '121%']],
    [[0.8, 0.3], 100, 1, 1, [0.909, '91%']],
    [[0.3, 0.3], -100, 12, 1, [2, '200%']],
    [[0.6, 0.6], 100, 12, 1, [0.5, '50%']],
  ];
  // A far cell, so that the view has room to scroll every way at every zoom.
  await opened.page.evaluate(() => QiroSheet.app.grid.writeMany([{ c: 150, r: 800, text: 'far' }], false));
  for (const [[fx, fy], deltaY, notches, start, want] of cases) {
    const got = await zoomAt(fx, fy, deltaY, notches, start);
    const label = `${notches} x ${deltaY} at ${fx},${fy}`;
    assert.deepEqual([got.zoom, got.list], want, label);
    assert.ok(got.moved < 2, label + ': the point under the pointer moved ' + got.moved + ' px');
    assert.deepEqual(got.page, [1, 1], label + ': the page itself is not zoomed');
  }
  await opened.page.evaluate(() => {
    QiroSheet.app.grid.writeMany([{ c: 150, r: 800, text: '' }], false);
    QiroSheet.app.setZoom(1);
  });
});

test('a plain wheel scrolls, and with a dialog open Ctrl+wheel leaves the zoom alone', async () => {
  const { page } = opened;
  const box = await page.evaluate(() => {
    const app = QiroSheet.app;
    app.setZoom(1);
    app.grid.port.scrollTop = 0;
    const r = app.grid.screenRect(app.grid.port);
    return { x: r.left + 200, y: r.top + 200 };
  });
  await page.mouse.move(box.x, box.y);
  await page.mouse.wheel(0, 300);
  await page.waitForFunction(() => QiroSheet.app.grid.port.scrollTop > 0);
  const plain = await page.evaluate(() => QiroSheet.app.grid.zoom);
  await page.evaluate(() => {
    const d = document.createElement('dialog');
    d.id = 'probe-dialog';
    d.textContent = 'open';
    document.body.appendChild(d);
    d.show();
  });
  await page.keyboard.down('Control');
  await page.mouse.wheel(0, -100);
  await page.keyboard.up('Control');
  const blocked = await page.evaluate(() => {
    const z = QiroSheet.app.grid.zoom;
    document.getElementById('probe-dialog').remove();
    return [z, window.visualViewport.scale];
  });
  assert.deepEqual([plain, blocked], [1, [1, 1]]);
});
