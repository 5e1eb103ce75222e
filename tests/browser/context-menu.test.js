'use strict';
// The shared right-click menu in Chromium: where it sits, what it shows, the
// keys, the closing events and the text menu on fields with the system
// clipboard.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { openPage, CSP } = require('./harness.js');

const PAGE = path.join(__dirname, 'pages', 'context-menu.html');
let opened;
const run = (fn, arg) => opened.page.evaluate(fn, arg);

async function fresh(viewport) {
  const { page, origin } = opened;
  await page.setViewportSize(viewport || { width: 1200, height: 800 });
  opened.errors.length = 0;
  await page.goto(origin + '/pages/context-menu.html', { waitUntil: 'load' });
  await page.waitForFunction(() => window.ContextMenu);
}

test.before(async () => {
  opened = await openPage({ path: '/blank-for-menu', viewport: { width: 1200, height: 800 } });
  const { page, origin } = opened;
  await page.route(origin + '/pages/**', (route) => route.fulfill({
    status: 200,
    headers: { 'Content-Type': 'text/html; charset=utf-8', 'Content-Security-Policy': CSP },
    body: fs.readFileSync(PAGE),
  }));
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
});
test.after(async () => { if (opened) await opened.close(); });

// The open menus as text: each menu's entries, separators as "|".
const menus = () => run(() => Array.from(document.querySelectorAll('.context-menu')).map((m) => {
  const r = m.getBoundingClientRect();
  return {
    label: m.getAttribute('aria-label'),
    items: Array.from(m.children).map((e) => (e.getAttribute('role') === 'separator' ? '|' : e.querySelector('.context-menu-label').textContent)),
    left: r.left, top: r.top, width: r.width, height: r.height,
    scrolls: m.scrollHeight > m.clientHeight,
  };
}));
const focused = () => run(() => {
  const a = document.activeElement;
  return a && a.classList.contains('context-menu-item') ? a.querySelector('.context-menu-label').textContent : a && a.id;
});
// A right-click on an element's middle, by event, so a field's selection stays.
const rightClick = (sel) => run((sel) => {
  const el = document.querySelector(sel);
  const r = el.getBoundingClientRect();
  el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 10, clientY: r.top + 5 }));
}, sel);
const itemState = () => run(() => Array.from(document.querySelectorAll('.context-menu [role^="menuitem"]')).map((b) => [
  b.querySelector('.context-menu-label').textContent, b.getAttribute('aria-disabled') === 'true' ? b.title || true : false,
]));

test('the pure rules', async () => {
  await fresh();
  const got = await run(() => {
    const { place, step, firstUsable, shortcut } = ContextMenu;
    const S = { separator: true };
    const A = { label: 'A' };
    const D = { label: 'D', disabled: 'why' };
    return {
      place: [
        place(1000, 700, 220, 300, 1200, 800),
        place(50, 50, 220, 900, 1200, 800),
        place(0, 0, 220, 300, 1200, 800, { left: 1000, right: 1190, top: 300 }),
        place(100, 100, 220, 300, 1200, 800, { left: 10, right: 200, top: 100 }),
        place(10.6, 20.4, 100, 100, 1200, 800),
        place(0, 0, 1500, 900, 1200, 800),
      ],
      step: [step([A, S, A], 0, 1), step([A, S, A], 2, 1), step([A, S, A], 0, -1), step([A, A], -1, 1), step([A, A], -1, -1), step([S, S], 0, 1)],
      first: [firstUsable([S, D, A]), firstUsable([S, D, D]), firstUsable([S])],
      keys: [shortcut('Mod+Shift+Delete', true), shortcut('Mod+Shift+Delete', false), shortcut('Alt+Ctrl+K', true), shortcut('', false), shortcut('Model+Mod', false)],
    };
  });
  assert.deepEqual(got.place, [
    { left: 780, top: 400 }, { left: 50, top: 4 }, { left: 782, top: 296 }, { left: 198, top: 96 },
    { left: 11, top: 20 }, { left: 4, top: 4 },
  ]);
  assert.deepEqual(got.step, [2, 0, 2, 0, 1, -1]);
  assert.deepEqual(got.first, [2, 1, -1]);
  assert.deepEqual(got.keys, ['⌘⇧⌫', 'Ctrl+Shift+Delete', '⌥⌃K', '', 'Model+Ctrl']);
});

test('a menu sits inside the window and a tall one scrolls', async () => {
  await fresh();
  const sized = await run(() => {
    const el = ContextMenu.open([{ label: 'One' }, { label: 'Two' }], { x: 1000, y: 700, label: 'Menu' });
    const r = el.getBoundingClientRect();
    const want = ContextMenu.place(1000, 700, el.offsetWidth, el.offsetHeight, 1200, 800);
    return [Math.round(r.left), Math.round(r.top), want.left, want.top, el.getAttribute('aria-label'), el.getAttribute('role')];
  });
  assert.equal(sized[0], sized[2]);
  assert.equal(sized[1], sized[3]);
  assert.ok(sized[0] < 1000 && sized[1] === 700, 'opened to the left of the point');
  assert.deepEqual(sized.slice(4), ['Menu', 'menu']);
  await run(() => ContextMenu.open(Array.from({ length: 40 }, (_, i) => ({ label: 'Item ' + i })), { x: 50, y: 50 }));
  const [tall] = await menus();
  assert.equal(tall.top, 4);
  assert.ok(tall.scrolls && tall.height <= 792, JSON.stringify(tall));
  // A submenu from an item at the right edge opens to its left.
  await run(() => ContextMenu.open([{ label: 'More', submenu: [{ label: 'Inner' }] }], { x: 1150, y: 300 }));
  await opened.page.keyboard.press('ArrowRight');
  const [top, sub] = await menus();
  assert.deepEqual(sub.items, ['Inner']);
  assert.ok(sub.left < top.left && sub.left + sub.width <= top.left + 8, JSON.stringify([top, sub]));
  assert.equal(await focused(), 'Inner');
});

test('separators, disabled items, and labels as text', async () => {
  await fresh();
  const S = { separator: true };
  const got = await run((S) => {
    const out = [];
    window.ran = [];
    out.push(ContextMenu.open([S, S], {}) === null && !ContextMenu.isOpen());
    out.push(ContextMenu.open([], {}) === null);
    ContextMenu.open([S, { label: 'A' }, S, S, { label: '<b>B</b>', icon: 'nope' }, S], {});
    const m = document.querySelector('.context-menu');
    out.push(Array.from(m.children).map((e) => e.className));
    out.push(m.querySelector('b') === null && m.textContent.includes('<b>B</b>'));
    ContextMenu.open([{ label: 'X', disabled: 'Not now.', action: () => ran.push('x') }, { label: 'Y', disabled: true, danger: true }], {});
    return out;
  }, S);
  assert.deepEqual(got.slice(0, 2), [true, true]);
  assert.deepEqual(got[2], ['context-menu-item', 'context-menu-separator', 'context-menu-item']);
  assert.equal(got[3], true, 'markup in a label shows as text');
  assert.equal(await focused(), 'X', 'with all disabled the first still gets focus');
  await opened.page.keyboard.press('Enter');
  assert.deepEqual(await run(() => [ran, ContextMenu.isOpen()]), [[], true]);
  assert.deepEqual(await itemState(), [['X', 'Not now.'], ['Y', true]]);
  assert.equal(await run(() => document.querySelector('.context-menu-item').getAttribute('aria-description')), 'Not now.');
});

test('keys: letters step through, Escape closes by depth and gives focus back without scrolling', async () => {
  await fresh();
  await run(async () => {
    window.ran = [];
    window.scrollTo(0, 600);
    document.getElementById('before').focus({ preventScroll: true });
    // The scroll's event comes first: it would close the menu.
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    ContextMenu.open([
      { label: 'Sort ascending', action: () => ran.push('asc') }, { label: 'Sort descending' }, { separator: true },
      { label: 'Select All' }, { label: 'Group', submenu: [{ label: 'Inside', checked: true }, { label: 'Also', checked: false }] },
    ], { x: 40, y: 40 });
  });
  const { keyboard } = opened.page;
  assert.equal(await focused(), 'Sort ascending');
  const seen = [];
  for (let i = 0; i < 4; i++) {
    await keyboard.press('s');
    seen.push(await focused());
  }
  assert.deepEqual(seen, ['Sort descending', 'Select All', 'Sort ascending', 'Sort descending']);
  await keyboard.press('End');
  assert.equal(await focused(), 'Group');
  await keyboard.press('ArrowDown');
  assert.equal(await focused(), 'Sort ascending', 'wraps');
  await keyboard.press('ArrowUp');
  await keyboard.press('ArrowRight');
  assert.equal(await focused(), 'Inside');
  assert.deepEqual(await run(() => Array.from(document.querySelectorAll('.context-menu[data-depth="1"] [role]')).map((b) => [b.getAttribute('role'), b.getAttribute('aria-checked')])),
    [['menuitemcheckbox', 'true'], ['menuitemcheckbox', 'false']]);
  await keyboard.press('Escape');
  assert.equal((await menus()).length, 1, 'Escape in a submenu closes only it');
  assert.equal(await focused(), 'Group');
  assert.equal(await run(() => document.querySelector('[aria-haspopup]').getAttribute('aria-expanded')), 'false');
  await keyboard.press('Escape');
  assert.deepEqual(await run(() => [ContextMenu.isOpen(), document.activeElement.id, window.scrollY]), [false, 'before', 600]);
  // Enter chooses; Tab closes with focus back.
  await run(() => ContextMenu.open([{ label: 'Sort ascending', action: () => ran.push('asc') }], {}));
  await keyboard.press('Enter');
  await run(() => ContextMenu.open([{ label: 'One' }], {}));
  await keyboard.press('Tab');
  assert.deepEqual(await run(() => [ran, ContextMenu.isOpen(), document.activeElement.id]), [['asc'], false, 'before']);
});

test('a focus target that left the page is not focused', async () => {
  await fresh();
  const got = await run(() => {
    const gone = document.createElement('button');
    document.body.appendChild(gone);
    ContextMenu.open([{ label: 'One' }], { returnFocus: gone });
    gone.remove();
    ContextMenu.close(true);
    return [ContextMenu.isOpen(), document.activeElement === gone];
  });
  assert.deepEqual(got, [false, false]);
});

test('the Mac writes its shortcuts as symbols', async () => {
  await fresh();
  const got = await run(() => {
    const nav = Object.getPrototypeOf(navigator);
    Object.defineProperty(navigator, 'platform', { get: () => 'MacIntel', configurable: true });
    Object.defineProperty(navigator, 'userAgentData', { get: () => ({ platform: 'macOS' }), configurable: true });
    const el = ContextMenu.open([{ label: 'Delete', shortcut: 'Mod+Shift+Delete' }], {});
    const b = el.querySelector('.context-menu-item');
    const out = [b.querySelector('.context-menu-shortcut').textContent, b.getAttribute('aria-keyshortcuts')];
    delete navigator.platform;
    delete navigator.userAgentData;
    void nav;
    const el2 = ContextMenu.open([{ label: 'Delete', shortcut: 'Mod+Shift+Delete' }], {});
    const b2 = el2.querySelector('.context-menu-item');
    out.push(b2.querySelector('.context-menu-shortcut').textContent, b2.getAttribute('aria-keyshortcuts'));
    return out;
  });
  assert.deepEqual(got, ['⌘⇧⌫', 'Meta+Shift+Delete', 'Ctrl+Shift+Delete', 'Control+Shift+Delete']);
});

test('the closing events, and a touch menu through the on-screen keyboard', async () => {
  await fresh();
  const { page } = opened;
  await run(() => ContextMenu.open([{ label: 'One' }], { x: 20, y: 20 }));
  await page.mouse.click(700, 700);
  assert.equal(await run(() => ContextMenu.isOpen()), false, 'a press outside closes');
  await run(() => ContextMenu.open([{ label: 'One' }], { x: 20, y: 20 }));
  await run(() => window.scrollTo(0, 300));
  await page.waitForFunction(() => !ContextMenu.isOpen());
  await run(() => { window.scrollTo(0, 0); ContextMenu.open([{ label: 'One' }], { x: 20, y: 20, touch: true }); });
  await run(() => window.scrollTo(0, 300));
  await page.setViewportSize({ width: 1200, height: 500 });
  await page.waitForTimeout(100);
  assert.equal(await run(() => ContextMenu.isOpen()), true, 'a touch menu survives a scroll and a height change');
  await page.setViewportSize({ width: 800, height: 500 });
  await page.waitForFunction(() => !ContextMenu.isOpen());
  await run(() => ContextMenu.open([{ label: 'One' }], { x: 20, y: 20 }));
  await page.setViewportSize({ width: 800, height: 400 });
  await page.waitForFunction(() => !ContextMenu.isOpen());
});

test('installing: providers, slow answers, and the text menu on fields', async () => {
  await fresh();
  await run(() => {
    window.answers = [];
    window.stop = ContextMenu.install({
      label: 'Test',
      provide: (ev, target) => {
        if (target.id === 'pad') return new Promise((resolve) => answers.push(resolve));
        if (target.id === 'area') throw new Error('broken provider');
        if (target.id === 'editable') return Promise.reject(new Error('no'));
        return null;
      },
    });
  });
  // Two quick right-clicks: the first answer arrives last and is not shown.
  await rightClick('#pad');
  await rightClick('#pad');
  await run(() => { answers[1]([{ label: 'Second' }]); });
  await opened.page.waitForFunction(() => ContextMenu.isOpen());
  await run(() => { answers[0]([{ label: 'First' }]); });
  await new Promise((r) => setTimeout(r, 50));
  assert.deepEqual((await menus()).map((m) => m.items), [['Second']]);
  assert.equal((await menus())[0].label, 'Test');
  await opened.page.keyboard.press('Escape');

  const cases = [
    // [field, selection, expected items]
    ['#secret', [0, 3], [['Cut', 'A password is not copied out of its field.'], ['Copy', 'A password is not copied out of its field.'], ['Paste', false], ['Select All', false]]],
    ['#fixed', [0, 4], [['Cut', 'This field cannot be edited.'], ['Copy', false], ['Paste', 'This field cannot be edited.'], ['Select All', false]]],
    ['#fixed', [2, 2], [['Cut', 'This field cannot be edited.'], ['Copy', 'Select some text to copy it.'], ['Paste', 'This field cannot be edited.'], ['Select All', false]]],
    ['#plain', [0, 0], [['Cut', 'Select some text to cut it.'], ['Copy', 'Select some text to copy it.'], ['Paste', false], ['Select All', false]]],
    ['#area', [0, 4], [['Cut', false], ['Copy', false], ['Paste', false], ['Select All', false]]], // the provider threw
  ];
  for (const [sel, [s, e], want] of cases) {
    await run(([sel, s, e]) => { const el = document.querySelector(sel); el.focus(); el.setSelectionRange(s, e); }, [sel, s, e]);
    await rightClick(sel);
    assert.deepEqual(await itemState(), want, sel);
    await opened.page.keyboard.press('Escape');
  }
  // A rejected promise in an editable area: the text menu there, nothing on a checkbox or the body.
  await rightClick('#editable');
  await opened.page.waitForFunction(() => ContextMenu.isOpen());
  assert.deepEqual((await menus())[0].items, ['Cut', 'Copy', 'Paste', '|', 'Select All']);
  await opened.page.keyboard.press('Escape');
  for (const sel of ['#check', '#before']) {
    const prevented = await run((sel) => {
      const ev = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      document.querySelector(sel).dispatchEvent(ev);
      return ev.defaultPrevented;
    }, sel);
    assert.deepEqual([prevented, await run(() => ContextMenu.isOpen())], [true, false], sel);
  }
  // A right-click another handler has taken is left alone; uninstalling stops offers.
  const left = await run(() => {
    const pad = document.getElementById('pad');
    const take = (ev) => ev.preventDefault();
    pad.addEventListener('contextmenu', take);
    pad.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    pad.removeEventListener('contextmenu', take);
    const n = answers.length;
    stop();
    const ev = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.getElementById('plain').dispatchEvent(ev);
    return [answers.length - n, ev.defaultPrevented, ContextMenu.isOpen()];
  });
  assert.deepEqual(left, [0, false, false]);
});

test('the text menu edits with the system clipboard', async () => {
  await fresh();
  const { page } = opened;
  await run(() => { window.stop = ContextMenu.install('Test', () => null); });
  await run(() => { const el = document.getElementById('plain'); el.focus(); el.setSelectionRange(6, 11); });
  await rightClick('#plain');
  await page.click('.context-menu-item:has-text("Copy")');
  await run(() => {
    window.inputs = [];
    const el = document.getElementById('other');
    el.addEventListener('input', (ev) => inputs.push([ev.inputType, ev.data]));
    el.focus();
  });
  await rightClick('#other');
  await page.click('.context-menu-item:has-text("Paste")');
  await page.waitForFunction(() => document.getElementById('other').value !== '');
  assert.deepEqual(await run(() => [document.getElementById('other').value, document.activeElement.id, inputs]),
    ['world', 'other', [['insertFromPaste', 'world']]]);
  // Cut takes the selection out of its field.
  await run(() => { const el = document.getElementById('plain'); el.focus(); el.setSelectionRange(0, 6); });
  await rightClick('#plain');
  await page.click('.context-menu-item:has-text("Cut")');
  assert.equal(await run(() => document.getElementById('plain').value), 'world');
  // Select All, by the keyboard menu key.
  await run(() => document.getElementById('area').focus());
  await page.keyboard.press('Shift+F10');
  await page.click('.context-menu-item:has-text("Select All")');
  assert.deepEqual(await run(() => { const a = document.getElementById('area'); return [a.selectionStart, a.selectionEnd]; }), [0, 9]);
  // A clipboard that refuses leaves the field as it was and says how to paste.
  const refused = await run(async () => {
    const el = document.getElementById('other');
    el.value = 'kept';
    Object.defineProperty(navigator, 'clipboard', { value: { readText: () => Promise.reject(new Error('denied')) }, configurable: true });
    document.execCommand = () => false;
    el.focus();
    el.setSelectionRange(0, 4);
    const r = el.getBoundingClientRect();
    el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 5, clientY: r.top + 5 }));
    Array.from(document.querySelectorAll('.context-menu-item')).find((b) => b.textContent.includes('Paste')).click();
    await new Promise((res) => setTimeout(res, 50));
    const live = document.getElementById('context-menu-live');
    return [el.value, live.textContent, live.getAttribute('role'), live.getAttribute('aria-live')];
  });
  assert.deepEqual(refused, ['kept', 'This window cannot read the clipboard. Paste with Ctrl+V.', 'status', 'polite']);
  assert.deepEqual(opened.errors, []);
});

test('a frame\'s right-click opens in the top window at the converted point', async () => {
  await fresh();
  const got = await run(async () => {
    const frame = document.createElement('iframe');
    frame.style.cssText = 'position:absolute; left:100px; top:50px; width:200px; height:100px; border:0; transform-origin:0 0; transform:scale(2)';
    document.body.appendChild(frame);
    await new Promise((r) => requestAnimationFrame(r));
    const fdoc = frame.contentDocument;
    fdoc.body.innerHTML = '<p>inside</p>';
    const stop = ContextMenu.install({ doc: fdoc, frame, label: 'Framed', provide: () => [{ label: 'F' }] });
    fdoc.body.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 10, clientY: 5 }));
    const m = document.querySelector('.context-menu');
    const r = m && m.getBoundingClientRect();
    const out = [m && m.ownerDocument === document, r && Math.round(r.left), r && Math.round(r.top)];
    fdoc.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    out.push(ContextMenu.isOpen());
    stop();
    return out;
  });
  assert.deepEqual(got, [true, 120, 60, false]);
});
