'use strict';
// The page's layers and the filter button's look on the start page in
// Chromium, with both style sheets applied as the program loads them: what
// lies over what, the filter button of a filtering column, its larger touch
// area on a phone, and the width of the input message.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { openPage } = require('./harness.js');

const OUT = path.join(__dirname, '..', 'out');

let opened;
test.before(async () => {
  opened = await openPage({ viewport: { width: 1100, height: 700 } });
  await opened.page.waitForFunction(() => window.SHEET_APP && QiroSheet.app.grid);
});
test.after(async () => { if (opened) await opened.close(); });

const run = (fn, arg) => opened.page.evaluate(fn, arg);

// A table with a filter over A1:B7 whose first column hides the pears.
async function filtered() {
  await run(() => {
    const app = QiroSheet.app;
    const rows = [['Fruit', 'Qty'], ['apple', '1'], ['pear', '2'], ['apple', '3'], ['fig', '5'], ['pear', '6'], ['kiwi', '7']];
    rows.forEach((row, r) => row.forEach((t, c) => app.grid.cells.set(c, r, t)));
    app.sheet().keep = { merges: [], page: null, autofilter: { range: [0, 0, 1, 6], columns: [] } };
    app.mount();
    SHEET_APP.openFilterMenu(0);
    const pear = [...document.querySelectorAll('#af-values .af-line')].find((l) => l.querySelector('.af-text').textContent === 'pear');
    pear.querySelector('input').click();
    document.getElementById('af-ok').click();
  });
  await run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// The computed colour a theme token gives.
const tokenColour = (name) => run((n) => {
  const probe = document.createElement('span');
  probe.style.color = 'var(' + n + ')';
  document.body.appendChild(probe);
  const c = getComputedStyle(probe).color;
  probe.remove();
  return c;
}, name);

test('the filter button of a filtering column is marked on in the accent; the others are plain', async () => {
  await filtered();
  const buttons = await run(() => Array.from(document.querySelectorAll('.sheet-filter-btn')).filter((b) => !b.hidden).map((b) => {
    const s = getComputedStyle(b);
    return { col: b._col, on: b.classList.contains('on'), colour: s.color, border: s.borderTopColor, z: s.zIndex };
  }));
  const accent = await tokenColour('--qo-ui-accent');
  const secondary = await tokenColour('--qo-ui-text-secondary');
  const strong = await tokenColour('--qo-ui-border-strong');
  assert.deepEqual(buttons, [
    { col: 0, on: true, colour: accent, border: accent, z: '3' },
    { col: 1, on: false, colour: secondary, border: strong, z: '3' },
  ]);
  const box = await run(() => {
    const r = document.querySelector('.sheet-filter-btn.on').getBoundingClientRect();
    return { x: Math.max(0, r.left - 150), y: Math.max(0, r.top - 40), width: 300, height: 120 };
  });
  fs.mkdirSync(OUT, { recursive: true });
  await opened.page.screenshot({ path: path.join(OUT, 'filter-button-on.png'), clip: box });
  assert.deepEqual(opened.errors, []);
});

test('on a phone a filter button and a list arrow take a larger touch area without looking larger', async () => {
  await filtered();
  const areas = await run(() => {
    const html = document.documentElement;
    const read = () => ['.sheet-filter-btn', '.sheet-listbtn'].map((sel) => {
      const b = document.querySelector(sel);
      const after = getComputedStyle(b, '::after');
      return { content: after.content, inset: after.top + ' ' + after.left, width: getComputedStyle(b).width };
    });
    const desk = read();
    html.classList.add('phone-ribbon');
    const phone = read();
    html.classList.remove('phone-ribbon');
    return { desk, phone };
  });
  assert.deepEqual(areas.desk.map((a) => a.content), ['none', 'none']);
  assert.deepEqual(areas.phone.map((a) => [a.content, a.inset]), [['""', '-8px -8px'], ['""', '-8px -8px']]);
  assert.deepEqual(areas.phone.map((a) => a.width), areas.desk.map((a) => a.width));
});

test('the layers from the cells up to the File page', async () => {
  const layers = await run(() => {
    const z = (el) => getComputedStyle(el).zIndex;
    const grid = QiroSheet.app.grid;
    const canvas = grid.canvas;
    const of = (sel) => canvas.querySelector(sel) || document.querySelector(sel);
    const list = document.createElement('div');
    list.className = 'sheet-listpop';
    document.body.appendChild(list);
    const tip = of('.sheet-tip');
    const out = {
      objects: z(canvas.querySelector('.sheet-objects:not(.is-pinned)')),
      pinned: z(document.querySelector('.sheet-objects.is-pinned')),
      editor: z(grid.editor),
      selection: z(of('.sheet-selection')),
      listArrow: z(of('.sheet-listbtn')),
      tip: z(tip),
      tipWidth: getComputedStyle(tip).maxWidth,
      list: z(list),
      listFixed: getComputedStyle(list).position,
      filePage: z(document.getElementById('backstage')),
    };
    list.remove();
    return out;
  });
  assert.deepEqual(layers, {
    objects: '2', pinned: '5', editor: '3', selection: '3', listArrow: '3', tip: '4', tipWidth: '260px',
    list: '60', listFixed: 'fixed', filePage: '120',
  });

  // An open list never covers the File page.
  const top = await run(() => {
    const list = document.createElement('div');
    list.className = 'sheet-listpop';
    list.style.cssText = 'left:300px;top:200px;width:200px;height:120px';
    document.body.appendChild(list);
    document.querySelector('.ribbon-tab[data-tab=file]').click();
    const hit = document.elementFromPoint(400, 260);
    const seen = { list: list.contains(hit), filePage: document.getElementById('backstage').contains(hit) };
    document.getElementById('backstage-back').click();
    list.remove();
    return seen;
  });
  assert.deepEqual(top, { list: false, filePage: true });
});

test('the open list: the current entry bold, the marked one washed with the accent, a larger touch padding on a narrow window', async () => {
  const wash = await tokenColour('--qo-ui-accent-wash');
  const entries = async () => run(() => {
    const list = document.createElement('div');
    list.className = 'sheet-listpop';
    for (const cls of ['current', 'active', '', 'empty']) {
      const e = document.createElement('div');
      e.className = ('sheet-listitem ' + cls).trim();
      e.textContent = cls || 'plain';
      list.appendChild(e);
    }
    document.body.appendChild(list);
    const out = [...list.children].map((e) => {
      const s = getComputedStyle(e);
      return { weight: s.fontWeight, background: s.backgroundColor, padding: s.padding };
    });
    list.remove();
    return out;
  });
  const wide = await entries();
  assert.deepEqual(wide.map((e) => e.weight), ['700', '400', '400', '400']);
  assert.deepEqual(wide.map((e) => e.background === wash), [false, true, false, false]);
  assert.deepEqual([...new Set(wide.map((e) => e.padding))], ['4px 10px']);
  await opened.page.setViewportSize({ width: 560, height: 700 });
  try {
    assert.deepEqual([...new Set((await entries()).map((e) => e.padding))], ['10px 14px']);
  } finally {
    await opened.page.setViewportSize({ width: 1100, height: 700 });
  }
});

test('the filter dialog: 420 px on a wide window, the window less 16 px on a narrow one', async () => {
  await filtered();
  const width = () => run(() => {
    SHEET_APP.openFilterMenu(0);
    const dlg = document.getElementById('autofilter-dialog');
    const w = Math.round(dlg.getBoundingClientRect().width);
    document.getElementById('af-cancel').click();
    return w;
  });
  assert.equal(await width(), 420);
  await opened.page.setViewportSize({ width: 560, height: 700 });
  try {
    assert.equal(await width(), 560 - 16);
  } finally {
    await opened.page.setViewportSize({ width: 1100, height: 700 });
  }
});
