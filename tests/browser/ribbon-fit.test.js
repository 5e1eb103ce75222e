'use strict';
// Ribbon fitting and collapse in Chromium: the real start page swept from
// wide to narrow and back, a small page of groups whose widths add up, and
// the collapsed ribbon's overlay with its keys and clicks.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { openPage, CSP } = require('./harness.js');

const FIXTURE = fs.readFileSync(path.join(__dirname, 'pages', 'ribbon-fit.html'));

// The order the fixture's controls leave in: floors first (the first group
// keeps two, the others one), round after round, then through the floors.
const SEQUENCE = ['a1', 'b3', 'c1', 'a2', 'b2', 'a3', 'a4', 'b1', 'c2', 'a5'];

// Markup with each element's attributes in a fixed order: a mark taken off
// and put back again comes last in the element's own list.
function canonScript() {
  window.canon = function canon(n) {
    if (n.nodeType === 3) return n.data;
    if (n.nodeType !== 1) return '';
    const attrs = Array.from(n.attributes).map((a) => a.name + '=' + JSON.stringify(a.value)).sort().join(' ');
    return '<' + n.localName + ' ' + attrs + '>' + Array.from(n.childNodes).map(canon).join('') + '</' + n.localName + '>';
  };
}

test('the start page fits every width from 720 px, keeps one of each control and comes back as it was', async () => {
  const { page, errors, close } = await openPage({ viewport: { width: 1360, height: 860 } });
  try {
    await page.waitForFunction(() => window.SHEET_APP && window.RibbonFit);
    await page.evaluate(canonScript);
    const snapshot = () => page.evaluate(() => {
      RibbonFit.layout();
      const ids = Array.from(document.querySelectorAll('.ribbon [id]')).map((el) => el.id);
      const twice = ids.filter((id, i) => ids.indexOf(id) !== i);
      const panels = Array.from(document.querySelectorAll('.ribbon-panel')).map((p) => ({
        tab: p.dataset.tab, overflowing: p.classList.contains('ribbon-overflowing'), fits: p.scrollWidth <= p.clientWidth,
      }));
      return { count: ids.length, twice, panels, markup: canon(document.querySelector('.ribbon-content')) };
    });
    const wide = await snapshot();
    assert.deepEqual(wide.twice, []);
    const widths = [];
    for (let w = 1360; w >= 720; w -= 40) widths.push(w);
    for (const w of widths.concat(widths.slice().reverse())) {
      await page.setViewportSize({ width: w, height: 860 });
      const got = await snapshot();
      assert.equal(got.count, wide.count, 'controls at ' + w);
      assert.deepEqual(got.twice, [], 'one of each at ' + w);
      for (const p of got.panels) {
        assert.equal(p.overflowing, !p.fits, p.tab + ' marked as it fits at ' + w);
        if (p.tab === 'home') assert.ok(p.fits, 'Home fits at ' + w);
      }
    }
    // Each tab's panel fits once shown at the narrowest width.
    await page.setViewportSize({ width: 720, height: 860 });
    for (const tab of ['insert', 'formulas', 'data', 'view', 'home']) {
      await page.click('.ribbon-tab[data-tab="' + tab + '"]');
      const fit = await page.evaluate(() => { const p = document.querySelector('.ribbon-panel.active'); return [p.dataset.tab, p.scrollWidth <= p.clientWidth, p.classList.contains('ribbon-overflowing')]; });
      assert.deepEqual(fit, [tab, true, false]);
    }
    await page.setViewportSize({ width: 1360, height: 860 });
    const back = await snapshot();
    assert.equal(back.markup, wide.markup);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('at start the hidden panels are fitted too, once the first frame is painted, without a layout asked for', async () => {
  const { page, errors, close } = await openPage({ viewport: { width: 720, height: 860 } });
  try {
    await page.waitForFunction(() => window.SHEET_APP && window.RibbonFit);
    const fitted = () => page.evaluate(() => Array.from(document.querySelectorAll('.ribbon-panel'))
      .filter((p) => p.dataset.tab !== 'chart').map((p) => [p.dataset.tab, p.scrollWidth <= p.clientWidth]));
    await page.waitForFunction(() => Array.from(document.querySelectorAll('.ribbon-panel'))
      .every((p) => p.dataset.tab === 'chart' || p.scrollWidth <= p.clientWidth), null, { timeout: 10000 }).catch(() => {});
    assert.deepEqual(await fitted(), ['home', 'insert', 'formulas', 'data', 'view'].map((tab) => [tab, true]));
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

let opened;
async function fixture() {
  const { page, origin } = opened;
  opened.errors.length = 0;
  await page.goto(origin + '/pages/ribbon-fit.html', { waitUntil: 'load' });
  await page.waitForFunction(() => window.RibbonFit);
  await page.evaluate(canonScript);
}
// Lays the fixture out at a content width and tells what moved where.
const at = (width) => opened.page.evaluate((w) => {
  document.querySelector('.ribbon-content').style.width = w + 'px';
  RibbonFit.layout();
  const panel = document.querySelector('.ribbon-panel');
  const more = (id) => {
    const m = document.getElementById(id);
    const name = m.querySelector('.more-name');
    return { hidden: m.hidden, collapsed: m.classList.contains('collapsed'), name: name ? name.textContent : null, title: m.querySelector('summary').getAttribute('title') };
  };
  return {
    shed: Array.from(document.querySelectorAll('[data-more-menu] .more-shed > [id]')).map((el) => el.id),
    fits: panel.scrollWidth <= panel.clientWidth,
    overflowing: panel.classList.contains('ribbon-overflowing'),
    m1: more('m1'), m2: more('m2'), m3: more('m3'),
    labels: Array.from(document.querySelectorAll('.ribbon-group-label')).map((l) => l.hidden),
    markup: canon(panel),
  };
}, width);

test.describe('fitting a panel of groups', () => {
  test.before(async () => {
    opened = await openPage({ path: '/blank-for-ribbon', viewport: { width: 1200, height: 700 } });
    await opened.page.route(opened.origin + '/pages/**', (route) => route.fulfill({
      status: 200, headers: { 'Content-Type': 'text/html; charset=utf-8', 'Content-Security-Policy': CSP }, body: FIXTURE,
    }));
  });
  test.after(async () => { if (opened) await opened.close(); });

  test('a panel that fits sheds nothing; only a permanent More shows', async () => {
    await fixture();
    const got = await at(1100);
    assert.deepEqual(got.shed, []);
    assert.equal(got.fits, true);
    assert.deepEqual([got.m1.hidden, got.m2.hidden, got.m3.hidden], [true, true, false]);
  });

  test('controls leave round by round, floors first, stopping as soon as the panel fits', async () => {
    await fixture();
    const wide = await at(1100);
    const seen = new Set();
    let last = 0;
    for (let w = 1100; w >= 150; w -= 4) {
      const got = await at(w);
      const k = got.shed.length;
      // Every state is a prefix of the one order of moves, growing as the panel narrows.
      assert.deepEqual(got.shed.slice().sort(), SEQUENCE.slice(0, k).sort(), 'shed at ' + w);
      assert.ok(k >= last, 'never fewer shed when narrower, at ' + w);
      assert.equal(got.overflowing, !got.fits, 'overflow mark at ' + w);
      if (k < SEQUENCE.length) assert.ok(got.fits, 'fits at ' + w);
      last = k;
      seen.add(k);
    }
    // Stops in the middle of a round: after the first group alone in the
    // first round and in the second.
    assert.ok(seen.has(1) && seen.has(4), [...seen].join(','));
    assert.equal(last, SEQUENCE.length);
    // Neither the text order nor the hidden control nor the group without a More moves.
    const narrow = await at(150);
    assert.ok(!narrow.shed.includes('c3') && !narrow.shed.includes('c4') && !narrow.shed.includes('d1'));
    assert.equal(narrow.overflowing, true);
    // Emptied groups become their name; the third still holds the control it never sheds.
    assert.deepEqual(narrow.m1, { hidden: false, collapsed: true, name: 'First', title: 'First' });
    assert.deepEqual(narrow.m2, { hidden: false, collapsed: true, name: 'Second', title: 'Second' });
    assert.equal(narrow.m3.collapsed, true);
    assert.deepEqual(narrow.labels, [true, true, true, false]);
    // The second group shed right to left; widening puts everything back as it stood.
    const again = await at(1100);
    assert.deepEqual(again.shed, []);
    assert.equal(again.markup, wide.markup);
    assert.deepEqual(again.labels, [false, false, false, false]);
    assert.deepEqual(opened.errors, []);
  });

  test('a row emptied by shedding is hidden and shown again', async () => {
    await fixture();
    const rowHidden = () => opened.page.evaluate(() => document.getElementById('m2').parentElement.hidden);
    const rows = async (w) => { await at(w); return opened.page.evaluate(() => Array.from(document.querySelectorAll('#g2 .ribbon-row')).map((r) => r.hidden)); };
    assert.deepEqual(await rows(1100), [false, false]);
    assert.deepEqual(await rows(150), [true, false]);
    assert.equal(await rowHidden(), false);
    assert.deepEqual(await rows(1100), [false, false]);
  });

  test('an open More stays open through a relayout and its panel stays inside the window', async () => {
    await fixture();
    await at(300);
    const got = await opened.page.evaluate(() => {
      const m = document.getElementById('m1');
      m.open = true;
      return new Promise((resolve) => requestAnimationFrame(() => {
        document.querySelector('.ribbon-content').style.width = '290px';
        RibbonFit.layout();
        const r = m.querySelector('.group-more-menu').getBoundingClientRect();
        resolve({ open: m.open, left: r.left, right: r.right, width: innerWidth });
      }));
    });
    assert.equal(got.open, true);
    assert.ok(got.left >= 8 && got.right <= got.width - 8 + 0.5, JSON.stringify(got));
  });

  test('Mores act as one set: one open at a time, an outside click, Escape one level at a time', async () => {
    await fixture();
    await at(150);
    const page = opened.page;
    await page.click('#m1 > summary');
    await page.click('#m2 > summary');
    assert.deepEqual(await page.evaluate(() => [m1.open, m2.open]), [false, true]);
    // The click outside closes it and still reaches its target.
    await page.evaluate(() => { window.clicked = 0; outside.addEventListener('click', () => { window.clicked++; }); });
    await page.click('#outside');
    assert.deepEqual(await page.evaluate(() => [m2.open, window.clicked]), [false, 1]);
    await page.click('#m1 > summary');
    await page.click('#inner-s');
    await page.keyboard.press('Escape');
    assert.deepEqual(await page.evaluate(() => [m1.open, inner.open]), [true, false]);
    await page.keyboard.press('Escape');
    assert.deepEqual(await page.evaluate(() => [m1.open, document.activeElement === m1.querySelector('summary')]), [false, true]);
  });

  test('a control added after load rebuilds its group with every shed control back first', async () => {
    await fixture();
    await at(150);
    const got = await opened.page.evaluate(() => {
      const b = document.createElement('button');
      b.type = 'button'; b.id = 'b4'; b.className = 'ribbon-btn fx'; b.dataset.shed = '0.5'; b.textContent = 'b4';
      document.querySelector('#g2 .ribbon-row').appendChild(b);
      document.querySelector('.ribbon-content').style.width = '1100px';
      RibbonFit.layout();
      const order = Array.from(document.querySelectorAll('#g2 .ribbon-btn')).map((el) => el.id);
      document.querySelector('.ribbon-content').style.width = '150px';
      RibbonFit.layout();
      return { order, shed: Array.from(document.querySelectorAll('#m2 .more-shed > *')).map((el) => el.id) };
    });
    assert.deepEqual(got.order, ['b1', 'b2', 'b4', 'b3']);
    assert.deepEqual(got.shed, ['b4', 'b3', 'b2', 'b1']);
  });
});

test.describe('the collapsed ribbon', () => {
  let page;
  let shut;
  async function start(stored) {
    await page.evaluate((v) => { if (v === null) localStorage.removeItem('qirosheet.ribbonCollapsed'); else localStorage.setItem('qirosheet.ribbonCollapsed', v); }, stored);
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => window.SHEET_APP && window.RibbonFit && document.querySelector('.ribbon-collapse-btn'));
  }
  const state = () => page.evaluate(() => {
    const r = document.querySelector('.ribbon');
    const c = document.querySelector('.ribbon-content');
    const f = document.activeElement;
    return {
      collapsed: r.classList.contains('is-collapsed'), open: r.classList.contains('is-open'),
      hidden: c.getAttribute('aria-hidden'), inert: c.inert,
      focus: f ? (f.id || (f.dataset && f.dataset.tab) || f.className) : null,
      stored: localStorage.getItem('qirosheet.ribbonCollapsed'),
    };
  });
  test.before(async () => {
    const o = await openPage({ viewport: { width: 1360, height: 860 } });
    page = o.page;
    shut = o;
    await page.waitForFunction(() => window.SHEET_APP);
  });
  test.after(async () => {
    if (!shut) return;
    assert.deepEqual(shut.errors, []);
    await shut.close();
  });

  test('the stored state: "1" collapsed, "0" and anything else expanded', async () => {
    for (const [stored, collapsed] of [['1', true], ['0', false], ['yes', false], [null, false]]) {
      await start(stored);
      assert.equal((await state()).collapsed, collapsed, String(stored));
    }
    const btn = await page.evaluate(() => { const b = document.querySelector('.ribbon-collapse-btn'); return [b.title, b.getAttribute('aria-expanded'), b.getAttribute('aria-label')]; });
    assert.deepEqual(btn, ['Collapse the ribbon (Ctrl+F1)', 'true', 'Collapse the ribbon']);
  });

  test('Ctrl+F1 toggles from anywhere, a field too; Ctrl+Shift+F1 does nothing', async () => {
    await start('0');
    await page.focus('#formula-input').catch(() => page.focus('input'));
    await page.keyboard.press('Control+F1');
    assert.deepEqual(await state().then((s) => [s.collapsed, s.hidden, s.inert, s.stored]), [true, 'true', true, '1']);
    await page.keyboard.press('Control+Shift+F1');
    assert.equal((await state()).collapsed, true);
    await page.keyboard.press('Control+F1');
    assert.deepEqual(await state().then((s) => [s.collapsed, s.hidden, s.inert, s.stored]), [false, 'false', false, '0']);
  });

  test('a tab opens the overlay; a command closes it with focus back; the active tab closes it', async () => {
    await start('1');
    await page.click('.ribbon-tab[data-tab="home"]');
    let s = await state();
    assert.deepEqual([s.collapsed, s.open, s.hidden], [true, true, 'false']);
    await page.evaluate(() => { window.bolds = 0; document.getElementById('btn-bold').addEventListener('click', () => { window.bolds++; }); });
    await page.click('#btn-bold');
    await page.waitForFunction(() => !document.querySelector('.ribbon').classList.contains('is-open'));
    assert.equal(await page.evaluate(() => window.bolds), 1);
    // Focus is never left inside the panel that went away.
    assert.equal(await page.evaluate(() => document.querySelector('.ribbon-content').contains(document.activeElement)), false);
    // Another tab keeps it open with that panel; the active one closes it.
    await page.click('.ribbon-tab[data-tab="home"]');
    await page.click('.ribbon-tab[data-tab="data"]');
    assert.equal((await state()).open, true);
    await page.click('.ribbon-tab[data-tab="data"]');
    assert.equal((await state()).open, false);
  });

  test('a select keeps the overlay until a value is chosen; Escape closes a menu first', async () => {
    await start('1');
    await page.click('.ribbon-tab[data-tab="home"]');
    const select = await page.evaluate(() => { const s = document.querySelector('.ribbon-panel.active select'); return s.id; });
    await page.click('#' + select);
    await page.keyboard.press('Escape');
    await page.waitForTimeout(50);
    assert.equal((await state()).open, true, 'a chooser keeps it open');
    await page.evaluate((id) => { const s = document.getElementById(id); s.selectedIndex = (s.selectedIndex + 1) % s.options.length; s.dispatchEvent(new Event('change', { bubbles: true })); }, select);
    await page.waitForFunction(() => !document.querySelector('.ribbon').classList.contains('is-open'));
    await page.click('.ribbon-tab[data-tab="home"]');
    await page.evaluate(() => { const m = document.getElementById('cell-borders'); if (m.closest('details.group-more')) m.closest('details.group-more').open = true; m.open = true; });
    await page.keyboard.press('Escape');
    assert.deepEqual(await page.evaluate(() => [document.getElementById('cell-borders').open, document.querySelector('.ribbon').classList.contains('is-open')]), [false, true]);
    await page.evaluate(() => { for (const m of document.querySelectorAll('.ribbon details[open]')) m.open = false; });
    await page.keyboard.press('Escape');
    assert.equal((await state()).open, false);
  });

  test('File never opens the overlay and closes an open one; a double click on a tab toggles, on File nothing', async () => {
    await start('1');
    await page.click('.ribbon-tab[data-tab="home"]');
    await page.click('.ribbon-tab[data-tab="file"]');
    assert.deepEqual(await state().then((s) => [s.collapsed, s.open]), [true, false]);
    await page.evaluate(() => document.getElementById('backstage-back').click());
    await page.dblclick('.ribbon-tab[data-tab="file"]');
    assert.equal((await state()).collapsed, true);
    await page.evaluate(() => document.getElementById('backstage-back').click());
    await page.dblclick('.ribbon-tab[data-tab="insert"]');
    assert.deepEqual(await state().then((s) => [s.collapsed, s.open]), [false, false]);
  });

  test('Enter on a tab focuses the first control of its panel; collapsing from the toggle focuses the active tab', async () => {
    await start('1');
    await page.focus('.ribbon-tab[data-tab="home"]');
    await page.keyboard.press('Enter');
    const first = await page.evaluate(() => {
      const panel = document.querySelector('.ribbon-panel.active');
      return [document.querySelector('.ribbon').classList.contains('is-open'), panel.contains(document.activeElement)];
    });
    assert.deepEqual(first, [true, true]);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Control+F1');
    await page.focus('.ribbon-collapse-btn');
    await page.keyboard.press('Enter');
    const s = await state();
    assert.deepEqual([s.collapsed, s.focus], [true, 'home']);
  });
});
