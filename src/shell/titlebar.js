'use strict';
// The window's caption drawn by the page: Minimise, Maximise and Close, the
// document's name and the drag surface, inside a row the application already
// draws (here the ribbon's tab strip). The mode is the person's stored
// choice, else the host's default; any failure leaves the system caption.
// Starts itself when the document has loaded. Reads the global
// QiroShellWindow then.
(function (root) {
  const MODES = ['system', 'integrated'];
  const START = Object.freeze({ platform: 'windows', style: 'system', layout: ':minimize,maximize,close', icons: {} });
  const CONTROLS = 'button, a[href], input, select, textarea, label, summary, details, [role=button], [role=textbox], ' +
    '[role=tab], [role=checkbox], [role=menuitem], [contenteditable], [data-qo-no-drag], .qo-caption-buttons';
  const BUTTONS = [
    ['minimise', 'qo-caption-min', 'Minimise', 'minimize'],
    ['maximise', 'qo-caption-max', 'Maximise', 'maximize'],
    ['close', 'qo-caption-close', 'Close', 'close'],
  ];
  const STRIPS = [['n', 'North'], ['nw', 'NorthWest'], ['ne', 'NorthEast']];
  const LINUX_STRIPS = [['s', 'South'], ['w', 'West'], ['e', 'East'], ['sw', 'SouthWest'], ['se', 'SouthEast']];
  const PNG_URL = /^data:image\/png;base64,[A-Za-z0-9+/]+={0,2}$/;
  const GLYPHS = { minimise: '\uE921', maximise: '\uE922', restore: '\uE923', close: '\uE8BB' };
  const BREEZE = {
    minimise: 'M2 4l6 6 6-6', maximise: 'M2 10l6-6 6 6', restore: 'M2.5 5.5h8v8h-8zM5.5 5.5v-3h8v8h-3',
    close: 'M3 3l10 10M13 3L3 13',
  };
  const SVG = 'http://www.w3.org/2000/svg';
  const POLL_MS = 32;

  let mode = 'system';
  let appearance = START;
  let installed = false;
  let hoverTimer = null;
  let suppressed = false;
  let row = null;

  const doc = () => root.document;
  const html = () => doc().documentElement;
  const setAttr = (name, value) => html().setAttribute(name, String(value));
  const setProp = (name, value) => html().style.setProperty(name, value);

  // ---- host calls ----

  function bridge() {
    const w = root.webkit;
    return w && w.messageHandlers && w.messageHandlers.host ? w.messageHandlers.host : null;
  }

  // One command; rejects with the host's sentence, or at once without a host.
  function invoke(name, args) {
    const host = bridge();
    if (!host || typeof host.postMessage !== 'function') return Promise.reject(new Error('no backend: ' + name));
    return Promise.resolve(host.postMessage(JSON.stringify({ cmd: name, args: args || {} }))).then((reply) => {
      if (typeof reply !== 'string' || !reply) throw new Error('the host sent an answer the page cannot read');
      if (reply[0] === 'j') return JSON.parse(reply.slice(1));
      if (reply[0] === 'e') throw new Error(reply.slice(1));
      throw new Error('the host sent an answer the page cannot read');
    });
  }

  // A failure is logged and answers the fallback.
  function tolerant(name, args, fallback) {
    return invoke(name, args).catch((e) => {
      if (root.console) root.console.warn('[titlebar] ' + name + ' failed:', e && e.message ? e.message : e);
      return fallback;
    });
  }

  // The host's default, asked once however many want it.
  let defaultAsked = null;
  function hostDefault() {
    if (!defaultAsked) defaultAsked = tolerant('titlebar_default', {}, false);
    return defaultAsked;
  }

  function shellWindow() {
    const w = root.QiroShellWindow;
    try { return w && typeof w.current === 'function' ? w.current() : null; } catch (_) { return null; }
  }

  // ---- the appearance ----

  function readAppearance(a) {
    if (!a || typeof a !== 'object') return START;
    const text = (v, d) => (typeof v === 'string' ? v : d);
    return {
      platform: text(a.platform, START.platform),
      style: text(a.style, START.style),
      layout: text(a.layout, START.layout),
      icons: a.icons && typeof a.icons === 'object' ? a.icons : {},
      cornerRadius: a.cornerRadius,
    };
  }

  const linux = () => appearance.platform === 'linux';

  function windowRadius(a) {
    const r = a.cornerRadius;
    if (typeof r === 'number' && Number.isFinite(r)) return Math.min(16, Math.max(0, r));
    return a.style === 'adwaita' ? 12 : 8;
  }

  function segoePresent() {
    if (appearance.platform !== 'windows') return false;
    const fonts = doc().fonts;
    if (!fonts || typeof fonts.check !== 'function') return false;
    try { return fonts.check('10px "Segoe Fluent Icons"') || fonts.check('10px "Segoe MDL2 Assets"'); } catch (_) { return false; }
  }

  function svg(size, stroke, build) {
    const s = doc().createElementNS(SVG, 'svg');
    s.setAttribute('viewBox', '0 0 ' + size + ' ' + size);
    s.setAttribute('width', String(size));
    s.setAttribute('height', String(size));
    s.setAttribute('aria-hidden', 'true');
    s.setAttribute('fill', 'none');
    s.setAttribute('stroke', 'currentColor');
    s.setAttribute('stroke-width', String(stroke));
    for (const [tag, attrs] of build) {
      const el = doc().createElementNS(SVG, tag);
      for (const k of Object.keys(attrs)) el.setAttribute(k, attrs[k]);
      s.appendChild(el);
    }
    return s;
  }

  const square = (x, y, side) => ['rect', { x: String(x), y: String(y), width: String(side), height: String(side) }];
  const pathOf = (d) => ['path', { d }];
  const PLAIN = {
    minimise: [pathOf('M0 5h10')],
    maximise: [square(0.5, 0.5, 9)],
    restore: [square(0.5, 2.5, 7), pathOf('M2.5 2.5V0.5h7v7h-2')],
    close: [pathOf('M0 0l10 10M10 0L0 10')],
  };

  function paint(button, name) {
    while (button.firstChild) button.removeChild(button.firstChild);
    button.textContent = '';
    const icon = appearance.icons[name];
    if (typeof icon === 'string' && PNG_URL.test(icon)) {
      const span = doc().createElement('span');
      span.className = 'qo-caption-theme-icon';
      span.setAttribute('aria-hidden', 'true');
      span.style.setProperty('--caption-icon', 'url("' + icon + '")');
      button.appendChild(span);
    } else if (appearance.style === 'breeze') {
      button.appendChild(svg(16, 1.5, [pathOf(BREEZE[name])]));
    } else if (segoePresent()) {
      button.textContent = GLYPHS[name];
    } else {
      button.appendChild(svg(10, 1, PLAIN[name]));
    }
  }

  // ---- the bar ----

  function findRow() {
    const d = doc();
    const host = d.querySelector('[data-qo-caption-host]');
    if (host) { setAttr('data-titlebar-mount', 'host'); return host; }
    let bar = d.querySelector('.qo-titlebar');
    if (!bar) {
      bar = d.createElement('div');
      bar.className = 'qo-titlebar';
      const title = d.createElement('span');
      title.className = 'qo-titlebar-title';
      title.textContent = d.title || '';
      bar.appendChild(title);
      d.body.insertBefore(bar, d.body.firstChild);
    }
    setAttr('data-titlebar-mount', 'standalone');
    if (!bar.querySelector('.qo-titlebar-drag')) {
      const drag = d.createElement('div');
      drag.className = 'qo-titlebar-drag';
      const title = bar.querySelector('.qo-titlebar-title');
      if (title) drag.appendChild(title);
      bar.appendChild(drag);
    }
    return bar;
  }

  function makeButton(name, cls, label) {
    const b = doc().createElement('button');
    b.type = 'button';
    b.className = 'qo-caption-btn ' + cls;
    b.setAttribute('aria-label', label);
    b.title = label;
    b.tabIndex = linux() ? 0 : -1;
    paint(b, name);
    return b;
  }

  // Splits "left:right" into the names on each side.
  function sides(layout) {
    const text = typeof layout === 'string' ? layout : '';
    const at = text.indexOf(':');
    const list = (s) => s.split(',').map((n) => n.trim()).filter(Boolean);
    return at < 0 ? [list(text), []] : [list(text.slice(0, at)), list(text.slice(at + 1))];
  }

  function orderForLinux(group) {
    const byName = {};
    for (const [, cls, , name] of BUTTONS) byName[name] = group.querySelector('.' + cls);
    const leading = doc().createElement('div');
    leading.className = 'qo-caption-buttons qo-caption-leading';
    const [left, right] = sides(appearance.layout);
    const placed = new Set();
    const place = (names, into) => {
      for (const n of names) {
        if (!byName[n] || placed.has(n)) continue;
        placed.add(n);
        into.appendChild(byName[n]);
      }
    };
    place(left, leading);
    place(right, group);
    for (const n of Object.keys(byName)) if (byName[n] && !placed.has(n)) byName[n].remove();
    if (leading.firstChild) row.insertBefore(leading, row.firstChild);
  }

  function buildBar() {
    row = findRow();
    if (row.querySelector('.qo-caption-buttons')) return;
    const group = doc().createElement('div');
    group.className = 'qo-caption-buttons';
    for (const [name, cls, label] of BUTTONS) group.appendChild(makeButton(name, cls, label));
    row.appendChild(group);
    if (linux()) orderForLinux(group);
  }

  // ---- wiring ----

  const maxButton = () => (row ? row.querySelector('.qo-caption-max') : null);

  function insetFor(maximized) {
    if (!maximized || appearance.platform !== 'windows') return '0px';
    const ratio = root.devicePixelRatio || 1;
    return Math.round(8 * ratio) / ratio + 'px';
  }

  function repaintMax(win) {
    const read = Promise.resolve().then(() => win.isMaximized()).then((m) => m === true, () => false);
    return read.then((maximized) => {
      const b = maxButton();
      if (b) {
        paint(b, maximized ? 'restore' : 'maximise');
        const label = maximized ? 'Restore' : 'Maximise';
        b.setAttribute('aria-label', label);
        b.title = label;
      }
      setAttr('data-window-maximized', maximized ? 'true' : 'false');
      setProp('--qo-caption-inset', insetFor(maximized));
    });
  }

  function reportMax() {
    if (!row) return;
    const h = row.getBoundingClientRect().height;
    if (h > 0) setProp('--qo-caption-height', h + 'px');
    const b = maxButton();
    if (!b || appearance.platform !== 'windows') return;
    let rect = { x: 0, y: 0, width: 0, height: 0 };
    if (!suppressed && mode === 'integrated') {
      const r = b.getBoundingClientRect();
      rect = { x: r.left, y: r.top, width: r.width, height: r.height };
    }
    tolerant('titlebar_set_max_button', rect, null);
  }

  function stopHover() {
    if (hoverTimer !== null) { root.clearInterval(hoverTimer); hoverTimer = null; }
    const b = maxButton();
    if (b) b.classList.remove('is-hovered');
  }

  function startHover() {
    if (hoverTimer !== null || appearance.platform !== 'windows' || !maxButton()) return;
    hoverTimer = root.setInterval(() => {
      tolerant('titlebar_max_hovered', {}, false).then((on) => {
        const b = maxButton();
        if (b) b.classList.toggle('is-hovered', on === true);
      });
    }, POLL_MS);
  }

  function clearSelection() {
    const sel = typeof root.getSelection === 'function' ? root.getSelection() : null;
    if (sel && typeof sel.removeAllRanges === 'function') sel.removeAllRanges();
  }

  function addStrips(win) {
    const d = doc();
    if (d.querySelector('.qo-resize-edge')) return;
    const strips = linux() ? STRIPS.concat(LINUX_STRIPS) : STRIPS;
    for (const [cls, direction] of strips) {
      const el = d.createElement('div');
      el.className = 'qo-resize-edge qo-resize-' + cls;
      el.setAttribute('aria-hidden', 'true');
      el.addEventListener('mousedown', (ev) => {
        if (ev.button !== 0) return;
        ev.preventDefault();
        ev.stopPropagation();
        clearSelection();
        // On Linux the host has taken the press at the window's edge.
        if (!linux()) win.startResizeDragging(direction);
      });
      d.body.appendChild(el);
    }
  }

  function wire() {
    const win = shellWindow();
    if (!win) return;
    const d = doc();
    const onPress = (ev) => {
      if (ev.button !== 0) return;
      const target = ev.target && typeof ev.target.closest === 'function' ? ev.target : null;
      if (target && target.closest(CONTROLS)) return;
      if (ev.detail === 2) win.toggleMaximize();
      else win.startDragging();
    };
    const surfaces = new Set([row, ...d.querySelectorAll('[data-qo-caption-drag]')]);
    for (const s of surfaces) s.addEventListener('mousedown', onPress);
    addStrips(win);

    const on = (cls, fn) => { const b = row.querySelector('.' + cls); if (b) b.addEventListener('click', fn); };
    on('qo-caption-min', () => win.minimize());
    on('qo-caption-max', () => win.toggleMaximize());
    on('qo-caption-close', () => win.close());

    repaintMax(win);
    win.onResized(() => { repaintMax(win); reportMax(); });
    win.onFocusChanged((active) => {
      setAttr('data-window-active', active ? 'true' : 'false');
      if (!active) stopHover();
    });
    reportMax();
    root.addEventListener('resize', reportMax);
    if (appearance.platform === 'windows') {
      row.addEventListener('mouseenter', startHover);
      row.addEventListener('mouseleave', stopHover);
    }
  }

  // ---- start-up ----

  function adoptSwitch() {
    const select = doc().getElementById('titlebar-mode');
    if (!select) return Promise.resolve();
    return available().then((yes) => {
      select.hidden = !yes;
      if (!yes) return;
      select.value = mode;
      select.addEventListener('change', () => setMode(select.value));
    });
  }

  function fallBack(e) {
    mode = 'system';
    setAttr('data-titlebar', mode);
    if (row) for (const g of row.querySelectorAll('.qo-caption-buttons')) g.remove();
    if (root.console) root.console.warn('Could not install integrated window controls', e && e.message ? e.message : e);
  }

  async function start() {
    if (installed) return;
    installed = true;
    // The stored choice and the default are asked together: the caption
    // waits for one answer less on the way to the window.
    const storedAsked = tolerant('get_setting', { key: 'titlebar' }, null);
    hostDefault();
    const stored = await storedAsked;
    if (MODES.includes(stored)) mode = stored;
    else mode = (await hostDefault()) === true ? 'integrated' : 'system';
    setAttr('data-titlebar', mode);
    await adoptSwitch();
    if (mode === 'system') return;
    appearance = readAppearance(await tolerant('titlebar_appearance', {}, START));
    setAttr('data-caption-platform', appearance.platform);
    setAttr('data-caption-style', appearance.style);
    if (linux()) setProp('--qo-window-radius', windowRadius(appearance) + 'px');
    try {
      buildBar();
      wire();
      await invoke('titlebar_install', {});
    } catch (e) {
      fallBack(e);
      return;
    }
    root.addEventListener('qo-titlebar-layout', () => root.dispatchEvent(new root.Event('resize')));
  }

  // ---- the module ----

  function setTitle(text) {
    const el = doc().querySelector('.qo-titlebar-title');
    if (el) el.textContent = text ? String(text) : '';
  }

  function suppress(hide) {
    suppressed = !!hide;
    setAttr('data-caption-suppressed', suppressed ? 'true' : 'false');
    root.dispatchEvent(new root.Event('qo-titlebar-layout'));
  }

  function setMode(next) {
    if (!MODES.includes(next)) return;
    mode = next;
    tolerant('set_setting', { key: 'titlebar', value: next }, null);
  }

  function available() {
    return hostDefault().then((v) => v === true);
  }

  const QiroTitlebar = { mode: () => mode, setTitle, suppress, setMode, available };
  root.QiroTitlebar = QiroTitlebar;
  if (root.document && typeof root.addEventListener === 'function') {
    if (root.document.readyState === 'loading') root.document.addEventListener('DOMContentLoaded', () => { start(); });
    else start();
  }
  if (typeof module === 'object' && module.exports) module.exports = QiroTitlebar;
})(typeof globalThis !== 'undefined' ? globalThis : this);
