'use strict';
// The integrated caption on the start page in Chromium, over a stand-in host
// that answers the title-bar commands and records the window operations the
// page sends. What needs a real window is tested in tests/e2e/titlebar.test.js.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { openPage } = require('./harness.js');

const SHOTS = path.join(__dirname, '..', '..', 'build', 'browser-shots');

// Runs in the page before its scripts. cfg.answers: command (or
// "get_setting:KEY") to {value} or {fail}; anything else fails as without a
// host. The window handler records ops and answers "listen-window" with
// cfg.state.
function fakeHost(cfg) {
  window.__ops = [];
  window.__calls = [];
  const answer = (cmd, args) => {
    const key = cmd === 'get_setting' ? cmd + ':' + args.key : cmd;
    const a = cfg.answers[key];
    if (!a) return 'eno backend: ' + cmd;
    return a.fail ? 'e' + a.fail : 'j' + JSON.stringify(a.value);
  };
  window.webkit = {
    messageHandlers: {
      host: {
        postMessage(m) {
          const { cmd, args } = JSON.parse(m);
          window.__calls.push(cmd);
          return Promise.resolve(answer(cmd, args));
        },
      },
      window: {
        postMessage(m) {
          const { op } = JSON.parse(m);
          window.__ops.push(op);
          if (op === 'listen-window') {
            setTimeout(() => window.dispatchEvent(new CustomEvent('window-state', { detail: cfg.state })), 0);
          }
        },
      },
    },
  };
}

const LINUX = { platform: 'linux', style: 'adwaita', layout: ':minimize,maximize,close', icons: {}, cornerRadius: 0 };

function host(appearance, more = {}) {
  return {
    answers: {
      'get_setting:titlebar': { value: null },
      titlebar_default: { value: true },
      titlebar_appearance: { value: appearance },
      titlebar_install: { value: null },
      ...more,
    },
    state: { maximized: false, active: true },
  };
}

async function open(t, cfg, options = {}) {
  const opened = await openPage({ viewport: { width: 1360, height: 860 }, ...(cfg ? { init: fakeHost, initArg: cfg } : {}), ...options });
  t.after(opened.close);
  await opened.page.waitForFunction(() => !!window.SHEET_APP);
  return opened;
}

// The caption as the page shows it: mode, mount, the groups in row order
// with their buttons' labels, and the radius.
const CAPTION = () => {
  const el = document.documentElement;
  const row = document.querySelector('[data-qo-caption-host]');
  return {
    mode: el.getAttribute('data-titlebar'),
    mount: el.getAttribute('data-titlebar-mount'),
    groups: [...row.children].map((c, i) => (c.classList.contains('qo-caption-buttons')
      ? [i === 0 ? 'first' : i === row.children.length - 1 ? 'last' : 'inside', c.classList.contains('qo-caption-leading'),
        [...c.querySelectorAll('button')].map((b) => b.getAttribute('aria-label'))] : null)).filter(Boolean),
    radius: el.style.getPropertyValue('--qo-window-radius'),
    buttons: document.querySelectorAll('.qo-caption-btn').length,
  };
};

const settled = (page) => page.waitForFunction(() => document.documentElement.hasAttribute('data-titlebar') &&
  (document.documentElement.getAttribute('data-titlebar') === 'system' || window.__calls.includes('titlebar_install')));

test('the layout orders the buttons; the corner radius is clamped or follows the style', async (t) => {
  const cases = [
    // layout, style, cornerRadius, groups, radius
    [':minimize,maximize,close', 'adwaita', 0, [['last', false, ['Minimise', 'Maximise', 'Close']]], '0px'],
    ['close:minimize,maximize', 'adwaita', 40, [['first', true, ['Close']], ['last', false, ['Minimise', 'Maximise']]], '16px'],
    ['close,close:', 'breeze', -3, [['first', true, ['Close']], ['last', false, []]], '0px'],
    ['minimize,maximize,close', 'adwaita', undefined, [['first', true, ['Minimise', 'Maximise', 'Close']], ['last', false, []]], '12px'],
    [':close', 'breeze', undefined, [['last', false, ['Close']]], '8px'],
    [':maximize', 'system', 'wide', [['last', false, ['Maximise']]], '8px'],
  ];
  for (const [layout, style, cornerRadius, groups, radius] of cases) {
    const appearance = { ...LINUX, layout, style };
    if (cornerRadius === undefined) delete appearance.cornerRadius; else appearance.cornerRadius = cornerRadius;
    await t.test(layout + ' ' + style + ' ' + cornerRadius, async (tt) => {
      const { page, errors } = await open(tt, host(appearance));
      await settled(page);
      const seen = await page.evaluate(CAPTION);
      assert.deepEqual([seen.mode, seen.mount, seen.groups, seen.radius], ['integrated', 'host', groups, radius]);
      assert.deepEqual(errors, []);
    });
  }
});

test('the mode: a stored choice over the default, an odd one ignored, no host at all, a failed install', async (t) => {
  const cases = [
    // what, host config (null: no host), mode, buttons
    ['stored integrated over default false', host(LINUX, { 'get_setting:titlebar': { value: 'integrated' }, titlebar_default: { value: false } }), 'integrated', 3],
    ['stored system over default true', host(LINUX, { 'get_setting:titlebar': { value: 'system' } }), 'system', 0],
    ['an odd stored value leaves the default', host(LINUX, { 'get_setting:titlebar': { value: 'Integrated' }, titlebar_default: { value: false } }), 'system', 0],
    ['a failing get_setting falls to the default', host(LINUX, { 'get_setting:titlebar': { fail: 'disk gone' } }), 'integrated', 3],
    ['a failing titlebar_default is the system caption', host(LINUX, { titlebar_default: { fail: 'no' } }), 'system', 0],
    ['no host', null, 'system', 0],
    ['a failed install', host(LINUX, { titlebar_install: { fail: 'this window was made with the system title bar' } }), 'system', 0],
  ];
  for (const [what, cfg, mode, buttons] of cases) {
    await t.test(what, async (tt) => {
      const { page } = await open(tt, cfg);
      if (cfg) await settled(page);
      else await page.waitForFunction(() => document.documentElement.getAttribute('data-titlebar') === 'system');
      // Give a failed install its turn.
      await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
      const seen = await page.evaluate(CAPTION);
      assert.deepEqual([seen.mode, seen.buttons], [mode, buttons]);
      assert.equal(await page.evaluate(() => QiroTitlebar.mode()), mode);
      const visible = await page.evaluate(() => getComputedStyle(document.querySelector('.qo-titlebar-title')).display !== 'none');
      assert.equal(visible, mode === 'integrated', 'the in-page title shows only with the integrated caption');
    });
  }
});

test('icons: only a PNG data URL is used; anything else falls back to a drawing', async (t) => {
  const png = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
  const icons = {
    minimise: png,
    maximise: 'data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=',
    close: png + '");background:red;("',
    restore: png,
  };
  const { page } = await open(t, host({ ...LINUX, icons }));
  await settled(page);
  const painted = await page.evaluate(() => [...document.querySelectorAll('.qo-caption-btn')].map((b) => {
    const icon = b.querySelector('.qo-caption-theme-icon');
    return [b.getAttribute('aria-label'), icon ? icon.style.getPropertyValue('--caption-icon').slice(0, 27) : b.querySelector('svg') ? 'svg' : b.textContent];
  }));
  assert.deepEqual(painted, [['Minimise', 'url("data:image/png;base64,'], ['Maximise', 'svg'], ['Close', 'svg']]);
});

test('the buttons, the drag surface and the window state reach the shell window', async (t) => {
  const { page, errors } = await open(t, host(LINUX));
  await settled(page);
  await page.waitForFunction(() => window.__ops.includes('listen-window'));
  const ops = async (act) => {
    await page.evaluate(() => { window.__ops.length = 0; });
    await act();
    return page.evaluate(() => window.__ops.slice());
  };
  const box = async (sel) => page.evaluate((s) => { const r = document.querySelector(s).getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; }, sel);
  const at = async (sel) => { const b = await box(sel); return b; };
  let p = await at('.qo-caption-min');
  assert.deepEqual(await ops(() => page.mouse.click(p.x, p.y)), ['minimize']);
  p = await at('.qo-caption-max');
  assert.deepEqual(await ops(() => page.mouse.click(p.x, p.y)), ['toggle-maximize']);
  p = await at('.qo-caption-close');
  assert.deepEqual(await ops(() => page.mouse.click(p.x, p.y)), ['close']);
  // The empty end of the tab strip drags; a double press there toggles maximise.
  p = await at('.qo-titlebar-drag');
  assert.deepEqual(await ops(() => page.mouse.click(p.x, p.y)), ['start-drag']);
  assert.deepEqual(await ops(() => page.mouse.dblclick(p.x, p.y)), ['start-drag', 'toggle-maximize']);
  // A tab is a control: its press never drags.
  p = await at('.ribbon-tab[data-tab="insert"]');
  assert.deepEqual(await ops(() => page.mouse.click(p.x, p.y)), []);
  assert.equal(await page.evaluate(() => document.querySelector('.ribbon-tab.active').dataset.tab), 'insert');

  // The host tells the window maximised and inactive: Restore, no edge strips, muted.
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('window-state', { detail: { maximized: true, active: false } })));
  await page.waitForFunction(() => document.documentElement.getAttribute('data-window-maximized') === 'true');
  const after = await page.evaluate(() => ({
    label: document.querySelector('.qo-caption-max').getAttribute('aria-label'),
    active: document.documentElement.getAttribute('data-window-active'),
    strips: [...document.querySelectorAll('.qo-resize-edge')].filter((e) => getComputedStyle(e).display !== 'none').length,
  }));
  assert.deepEqual(after, { label: 'Restore', active: 'false', strips: 0 });
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('window-state', { detail: { maximized: false, active: true } })));
  await page.waitForFunction(() => document.documentElement.getAttribute('data-window-maximized') === 'false');
  const strips = await page.evaluate(() => [...document.querySelectorAll('.qo-resize-edge')].map((e) => e.className.split(' ')[1]));
  assert.deepEqual(strips, ['qo-resize-n', 'qo-resize-nw', 'qo-resize-ne', 'qo-resize-s', 'qo-resize-w', 'qo-resize-e', 'qo-resize-sw', 'qo-resize-se']);
  assert.equal(await page.evaluate(() => document.querySelector('.qo-caption-max').getAttribute('aria-label')), 'Maximise');

  // The File page starts below the caption, so the buttons stay in reach.
  await page.evaluate(() => document.querySelector('.ribbon-tab[data-tab="file"]').click());
  const below = await page.evaluate(() => [document.getElementById('backstage').getBoundingClientRect().top,
    document.querySelector('[data-qo-caption-host]').getBoundingClientRect().bottom]);
  assert.equal(below[0], below[1]);
  assert.deepEqual(errors, []);
});

test('the caption in light and dark, wide and at 720 px', async (t) => {
  const { page, errors } = await open(t, host(LINUX));
  await settled(page);
  for (const theme of ['light', 'dark']) {
    await page.evaluate((th) => document.documentElement.setAttribute('data-theme', th), theme);
    for (const width of [1360, 720]) {
      await page.setViewportSize({ width, height: 860 });
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      // Every tab and the three buttons within the row, none over another.
      const fit = await page.evaluate(() => {
        const row = document.querySelector('[data-qo-caption-host]').getBoundingClientRect();
        const parts = [...document.querySelectorAll('[data-qo-caption-host] > .ribbon-tab:not(.hidden), .qo-caption-btn')]
          .map((e) => e.getBoundingClientRect());
        const inside = parts.every((r) => r.left >= row.left && r.right <= row.right + 0.5 && r.top >= row.top && r.bottom <= row.bottom);
        const apart = parts.every((a, i) => parts.every((b, j) => i === j || a.right <= b.left + 0.5 || b.right <= a.left + 0.5));
        return { inside, apart };
      });
      assert.deepEqual(fit, { inside: true, apart: true }, theme + ' at ' + width);
      await page.screenshot({ path: path.join(SHOTS, `titlebar-${theme}-${width}.png`), clip: { x: 0, y: 0, width, height: 130 } });
    }
  }
  assert.deepEqual(errors, []);
});
