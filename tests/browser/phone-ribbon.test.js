'use strict';
// The phone ribbon and the loss notice inside the stand-in phone host, at a
// phone's 390 x 844 with touch. The bar, the open sheet and the loss sheet are
// compared with committed references; UPDATE_PAGE_REFERENCE=1 writes new ones.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { openPage } = require('./harness.js');
const { decodePng, compare } = require('./png.js');
const { phoneHost, PHONE, PHONE_VIEW, real, frames } = require('./phone-host.js');

const REFS = path.join(__dirname, '..', 'fixtures', 'page');
async function open(t, host = {}, viewport = PHONE_VIEW) {
  const opened = await openPage({ viewport, context: PHONE, scripts: [phoneHost(host)] });
  t.after(opened.close);
  await ready(opened.page);
  return opened;
}

async function ready(page) {
  await page.waitForFunction(() => !!window.SHEET_APP && document.body.classList.contains('is-ready'));
  await page.evaluate(() => document.fonts.ready);
  await frames(page);
}

async function looksAsBefore(t, page, name, clip) {
  await frames(page);
  const shot = await page.screenshot({ clip, scale: 'css', animations: 'disabled' });
  const file = path.join(REFS, name);
  if (process.env.UPDATE_PAGE_REFERENCE === '1' || !fs.existsSync(file)) {
    fs.mkdirSync(REFS, { recursive: true });
    fs.writeFileSync(file, shot);
    t.diagnostic('reference written: ' + path.relative(process.cwd(), file));
  }
  const diff = compare(decodePng(shot), decodePng(fs.readFileSync(file)));
  assert.ok(diff.share < 0.002 && diff.mean < 1,
    `${name} differs from its reference: ${(diff.share * 100).toFixed(2)}% of pixels, mean ${diff.mean.toFixed(2)}`);
}

const state = (page) => page.evaluate(() => {
  const box = (sel) => { const el = document.querySelector(sel); if (!el) return null; const r = el.getBoundingClientRect(); return { top: r.top, bottom: r.bottom, height: r.height }; };
  return {
    root: document.documentElement.className.split(/\s+/).filter(Boolean).sort(),
    ribbon: getComputedStyle(document.querySelector('.ribbon')).display,
    top: box('.phone-top'), bar: box('.phone-bar'),
    context: document.querySelector('.phone-bar') && document.querySelector('.phone-bar').dataset.context,
    slots: [...document.querySelectorAll('.phone-slots .phone-btn')].map((b) => b.dataset.cmd),
    controller: QiroMobile.ribbon ? QiroMobile.ribbon.slots() : null,
  };
});

const select = (page, c0, r0, c1, r1) => page.evaluate(([c0, r0, c1, r1]) => {
  const g = SHEET_APP.grid();
  g.select(c0, r0);
  if (c1 !== c0 || r1 !== r0) g.extendTo(c1, r1);
  dispatchEvent(new Event('qiro-phone-selection'));
}, [c0, r0, c1, r1]);

const center = (page, sel) => page.evaluate((s) => {
  const r = document.querySelector(s).getBoundingClientRect();
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
}, sel);

test('the phone layout: bars in place, slots by context, a tap runs the desktop control and is remembered', async (t) => {
  const { page, errors } = await open(t);
  let s = await state(page);
  assert.deepEqual(s.root, ['phone-ribbon']);
  assert.equal(s.ribbon, 'none');
  assert.deepEqual([s.top.top, s.top.height], [0, 48]);
  assert.deepEqual([s.bar.bottom, s.bar.height], [844, 60]);
  assert.equal(s.context, 'cell');
  assert.deepEqual(s.slots, ['paste', 'cut', 'copy', 'bold', 'italic']);
  assert.deepEqual(s.slots, s.controller);
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.phone-top .phone-btn')].map((b) => b.getAttribute('aria-label'))),
    ['Undo', 'Redo', 'Save']);
  await looksAsBefore(t, page, 'phone-bar-390.png', { x: 0, y: 784, width: 390, height: 60 });

  await select(page, 1, 1, 2, 2);
  await frames(page);
  s = await state(page);
  assert.equal(s.context, 'range');
  assert.equal(await page.evaluate(() => QiroMobile.ribbon.context()), 'range');

  await select(page, 1, 1, 1, 1);
  await frames(page);
  const bold = await center(page, '.phone-slots [data-cmd="bold"]');
  await page.touchscreen.tap(bold.x, bold.y);
  await frames(page);
  const after = await page.evaluate(() => ({
    bold: !!(SHEET_APP.grid().look(1, 1) || {}).b,
    on: document.querySelector('.phone-slots [data-cmd="bold"]').classList.contains('on'),
    pressed: document.querySelector('.phone-slots [data-cmd="bold"]').getAttribute('aria-pressed'),
    focus: document.activeElement && document.activeElement.classList.contains('phone-btn'),
    recents: QiroMobile.ribbon.recents(),
    stored: localStorage.getItem('qiro-sheet-phone-recent'),
  }));
  assert.deepEqual(after, { bold: true, on: true, pressed: 'true', focus: false, recents: ['bold'], stored: '["bold"]' });

  await page.reload();
  await ready(page);
  s = await state(page);
  assert.deepEqual(s.slots, ['bold', 'paste', 'cut', 'copy', 'italic']);
  assert.deepEqual(real(errors), []);
});

test('More opens the sheet on its tabs; off-context commands are dimmed and still work', async (t) => {
  const { page, errors } = await open(t);
  const more = await center(page, '.phone-more');
  await page.touchscreen.tap(more.x, more.y);
  await frames(page);
  const sheet = await page.evaluate(() => ({
    open: document.documentElement.classList.contains('phone-sheet-open'),
    expanded: document.querySelector('.phone-more').getAttribute('aria-expanded'),
    hidden: document.querySelector('.phone-sheet').hidden,
    tabs: [...document.querySelectorAll('.phone-tab')].map((b) => b.textContent + (b.getAttribute('aria-selected') === 'true' ? '*' : '')),
    dimmed: [...document.querySelectorAll('.phone-cell.off-context')].map((b) => b.dataset.cmd),
    bottom: document.querySelector('.phone-sheet').getBoundingClientRect().bottom,
  }));
  assert.deepEqual(sheet, {
    open: true, expanded: 'true', hidden: false,
    tabs: ['Home*', 'Insert', 'Formulas', 'Data', 'Sheet'],
    dimmed: ['merge-centre', 'merge-cells', 'unmerge', 'fill-down', 'fill-right'],
    bottom: 784,
  });
  const shot = await page.evaluate(() => document.querySelector('.phone-sheet').getBoundingClientRect().top);
  await looksAsBefore(t, page, 'phone-sheet-390.png', { x: 0, y: Math.floor(shot), width: 390, height: 844 - Math.floor(shot) });

  // Data: a range command, dimmed for one cell, still clicks its control.
  const data = await center(page, '.phone-tab:nth-child(4)');
  await page.touchscreen.tap(data.x, data.y);
  await page.evaluate(() => {
    window.__clicked = [];
    document.getElementById('btn-sort-asc').addEventListener('click', () => window.__clicked.push('sort-asc'));
  });
  const sort = await center(page, '.phone-cell[data-cmd="sort-asc"]');
  assert.equal(await page.evaluate(() => document.querySelector('.phone-cell[data-cmd="sort-asc"]').classList.contains('off-context')), true);
  await page.touchscreen.tap(sort.x, sort.y);
  assert.deepEqual(await page.evaluate(() => [window.__clicked, document.querySelector('.phone-tab[aria-selected="true"]').textContent]),
    [['sort-asc'], 'Data']);
  // The chosen tab holds while the context stays.
  await page.evaluate(() => { QiroMobile.ribbon.closeSheet(); QiroMobile.ribbon.openSheet(); });
  assert.equal(await page.evaluate(() => document.querySelector('.phone-tab[aria-selected="true"]').textContent), 'Data');
  await page.evaluate(() => QiroMobile.ribbon.closeSheet());
  assert.deepEqual(await page.evaluate(() => [document.querySelector('.phone-sheet').hidden, document.documentElement.classList.contains('phone-sheet-open')]),
    [true, false]);
  assert.deepEqual(real(errors), []);
});

test('with the host drawing its bar: no top bar, the bar state once per change, the host presses', async (t) => {
  const { page, errors } = await open(t, { hostBar: true });
  const bars = () => page.evaluate(() => __phoneHost.calls.filter((c) => c.cmd === 'bar_state').map((c) => c.args));
  const s = await state(page);
  assert.deepEqual(s.root, ['phone-hostbar', 'phone-ribbon']);
  assert.equal(s.top, null);
  const first = await bars();
  assert.equal(first.length, 1);
  assert.deepEqual(Object.keys(first[0]), ['undo', 'redo', 'save']);
  const undoWas = first[0].undo;

  await page.evaluate((v) => { document.getElementById('btn-undo').disabled = v; }, undoWas);
  await frames(page);
  await select(page, 3, 3, 3, 3);
  await frames(page);
  await page.evaluate((v) => { document.getElementById('btn-undo').disabled = v; }, undoWas);
  await frames(page);
  const later = await bars();
  assert.equal(later.length, 2);
  assert.deepEqual(later[1], { ...first[0], undo: !undoWas });

  // A refused bar state is ignored.
  await page.evaluate(() => { __phoneHost.refuse.bar_state = 'no bar'; document.getElementById('btn-undo').disabled = !document.getElementById('btn-undo').disabled; });
  await frames(page);
  assert.equal((await bars()).length, 3);

  const pressed = await page.evaluate(() => {
    const got = [];
    for (const id of ['btn-save', 'btn-bold']) document.getElementById(id).addEventListener('click', () => got.push(id));
    window.__qiroPress('bold');
    window.__qiroPress('save');
    return got;
  });
  assert.deepEqual(pressed, ['btn-save']);
  assert.equal(await page.evaluate(() => typeof window.__qiroFlushRecovery().then), 'function');
  assert.deepEqual(real(errors), []);
});

test('a tablet keeps the desktop ribbon; the layout follows the width; one resize is raised after load', async (t) => {
  const count = () => {
    window.__raised = 0;
    addEventListener('resize', (e) => { if (!e.isTrusted) window.__raised += 1; });
  };
  const { page, errors, close } = await openPage({ viewport: { width: 820, height: 1180 }, context: PHONE, scripts: [phoneHost(), count] });
  t.after(close);
  await ready(page);
  const desk = await state(page);
  assert.deepEqual(desk.root, []);
  assert.notEqual(desk.ribbon, 'none');
  assert.equal(await page.evaluate(() => document.querySelectorAll('.phone-top, .phone-bar, .phone-sheet').length), 0);

  for (const [width, root] of [[390, ['phone-ribbon']], [820, []], [599, ['phone-ribbon']], [600, []]]) {
    await page.setViewportSize({ width, height: 844 });
    await page.waitForFunction((phone) => document.documentElement.classList.contains('phone-ribbon') === phone
      && document.querySelectorAll('.phone-top, .phone-bar, .phone-sheet').length === (phone ? 3 : 0), root.length > 0).catch(() => {});
    const s = await state(page);
    assert.deepEqual(s.root, root, String(width));
    assert.equal(await page.evaluate(() => document.querySelectorAll('.phone-top, .phone-bar, .phone-sheet').length), root.length ? 3 : 0);
  }
  // The web view's width at load differs from its final one: one resize is raised, and no more.
  await page.waitForFunction(() => window.__raised >= 1).catch(() => {});
  assert.equal(await page.evaluate(() => window.__raised), 1);
  assert.deepEqual(real(errors), []);
});

test('bad input: a stored list of junk, a width that throws, a missing control', async (t) => {
  const cases = [
    ['{"a":1}', []],
    ['[1, "bold", null, "italic", {}]', ['bold', 'italic']],
    ['not json', []],
  ];
  for (const [stored, recents] of cases) {
    const { page, errors, close } = await openPage({
      viewport: PHONE_VIEW, context: PHONE,
      scripts: [[(v) => localStorage.setItem('qiro-sheet-phone-recent', v), stored], phoneHost({ width: 'throws' })],
    });
    try {
      await ready(page);
      // Without the host's width the window's own decides, and Chromium may
      // settle its width (and raise resize) a while after load.
      await page.waitForFunction(() => document.documentElement.classList.contains('phone-ribbon'), null, { timeout: 30000 }).catch(() => {});
      await frames(page);
      const s = await state(page);
      assert.deepEqual(s.root, ['phone-ribbon'], stored);
      assert.deepEqual(await page.evaluate(() => QiroMobile.ribbon.recents()), recents, stored);
      // Paste's control gone: its slot shows disabled and does nothing.
      const paste = await page.evaluate(() => {
        document.getElementById('btn-paste').remove();
        QiroMobile.ribbon.refresh();
        return new Promise((r) => requestAnimationFrame(() => {
          const b = document.querySelector('.phone-slots [data-cmd="paste"]');
          r(b ? b.disabled : 'absent');
        }));
      });
      assert.equal(paste, true, stored);
      assert.deepEqual(real(errors), [], stored);
    } finally { await close(); }
  }
});

test('the loss notice on a phone: one line and Details, the sheet with the bar\'s current text', async (t) => {
  const record = {
    title: '', sheets: [{ name: 'Data', cells: [{ c: 0, r: 0, src: '7', value: 7 }] }], problems: [],
    lost: [{ what: 'pivot tables', count: 2, detail: 'in <b>Sales</b>', kept: false }],
  };
  const { page, errors } = await open(t, { answers: { import_xlsx: record } });
  assert.equal(await page.evaluate(() => SHEET_APP.importExcel('/b/Lost.xlsx')), true);
  await frames(page);
  const bar = await page.evaluate(() => {
    const b = document.getElementById('loss-bar');
    const r = b.getBoundingClientRect();
    const shown = (sel) => getComputedStyle(b.querySelector(sel)).display !== 'none';
    return {
      hidden: b.hidden, height: r.height,
      summary: b.querySelector('.loss-summary').textContent, full: shown('#loss-text'),
      details: shown('.loss-details'), dismiss: shown('#loss-dismiss'),
      order: [...b.children].map((c) => c.id || c.className),
    };
  });
  assert.deepEqual(bar, {
    hidden: false, height: bar.height, summary: 'Some Excel features will not be kept', full: false, details: true, dismiss: true,
    order: ['loss-text', 'loss-summary', 'loss-details btn-secondary', 'loss-dismiss'],
  });
  assert.ok(bar.height <= 48, 'one line: ' + bar.height);

  const details = await center(page, '.loss-details');
  await page.touchscreen.tap(details.x, details.y);
  const sheet = await page.evaluate(() => {
    const s = document.querySelector('dialog.loss-sheet');
    const r = s.getBoundingClientRect();
    return {
      open: s.open, bottom: r.bottom, width: r.width,
      title: s.querySelector('.loss-sheet-title').textContent,
      text: [...s.querySelectorAll('.loss-sheet-text')].map((p) => p.textContent),
      bold: s.querySelectorAll('b').length,
      same: s.querySelector('.loss-sheet-text').textContent === document.getElementById('loss-text').textContent,
    };
  });
  assert.equal(sheet.open, true);
  assert.deepEqual([sheet.bottom, sheet.width, sheet.title, sheet.bold, sheet.same], [844, 390, 'Not kept when saved', 0, true]);
  assert.match(sheet.text[0], /<b>Sales<\/b>/);
  const top = await page.evaluate(() => document.querySelector('dialog.loss-sheet').getBoundingClientRect().top);
  await looksAsBefore(t, page, 'phone-loss-sheet-390.png', { x: 0, y: Math.floor(top), width: 390, height: 844 - Math.floor(top) });

  // A click on the backdrop closes it; opened again it shows the text afresh; Close closes it.
  await page.touchscreen.tap(195, 20);
  assert.equal(await page.evaluate(() => document.querySelector('dialog.loss-sheet').open), false);
  await page.evaluate(() => { document.getElementById('loss-text').textContent = 'Now only this.'; });
  await page.touchscreen.tap(details.x, details.y);
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.loss-sheet-text')].map((p) => p.textContent)), ['Now only this.']);
  const close = await center(page, '.loss-sheet-close');
  await page.touchscreen.tap(close.x, close.y);
  assert.equal(await page.evaluate(() => document.querySelector('dialog.loss-sheet').open), false);

  // Enhancing again leaves one summary and one Details; show and hide serve a page without a bar.
  const more = await page.evaluate(() => {
    LossNotice.enhance({ bar: document.getElementById('loss-bar'), text: document.getElementById('loss-text'), summary: 'Again' });
    LossNotice.show({ summary: 'One', sentences: ['a'] });
    LossNotice.show({ summary: 'Two', sentences: ['b', 'c'] });
    const made = document.querySelectorAll('.loss-notice');
    const first = document.body.firstElementChild === made[0];
    document.querySelector('.loss-notice .loss-details').click();
    const paragraphs = [...document.querySelectorAll('.loss-sheet-text')].map((p) => p.textContent);
    document.querySelector('.loss-sheet-close').click();
    document.querySelector('.loss-notice .loss-dismiss').click();
    LossNotice.hide();
    return {
      summaries: document.querySelectorAll('#loss-bar .loss-summary').length,
      details: document.querySelectorAll('#loss-bar .loss-details').length,
      made: made.length, first, paragraphs, left: document.querySelectorAll('.loss-notice').length,
    };
  });
  assert.deepEqual(more, { summaries: 1, details: 1, made: 1, first: true, paragraphs: ['b', 'c'], left: 0 });
  assert.deepEqual(real(errors), []);
});

test('a desktop page shows nothing of the phone', async (t) => {
  const { page, errors, close } = await openPage({ viewport: PHONE_VIEW });
  t.after(close);
  await ready(page);
  const s = await page.evaluate(() => {
    const b = document.getElementById('loss-bar');
    b.hidden = false;
    document.getElementById('loss-text').textContent = 'Lost things.';
    const shown = (sel) => getComputedStyle(b.querySelector(sel)).display !== 'none';
    return {
      root: document.documentElement.className,
      phone: document.querySelectorAll('.phone-top, .phone-bar, .phone-sheet').length,
      press: typeof window.__qiroPress,
      summary: shown('.loss-summary'), details: shown('.loss-details'), full: shown('#loss-text'),
    };
  });
  assert.deepEqual(s, { root: '', phone: 0, press: 'undefined', summary: false, details: false, full: true });
  assert.deepEqual(real(errors), []);
});
