'use strict';
// The theme preference: System, Light or Dark, kept in web storage, with
// System following the desktop's colour scheme while the page runs. The
// resolved theme is written as the root's data-theme, which switches the
// palette of the theme sheet, and announced as the window event
// "qirooffice-theme" whenever it changes.
// Reads no other module's global.
(function (root) {
  const CHOICES = Object.freeze(['system', 'light', 'dark']);
  const DARK_QUERY = '(prefers-color-scheme: dark)';

  const normal = (choice) => (CHOICES.includes(choice) ? choice : 'system');

  // env: { document, key, storage?, matchMedia?, notify? }. Storage and the
  // media query may be missing or throw; neither ever stops the theme.
  function create(env) {
    const e = env || {};
    const doc = e.document;
    const storage = e.storage || null;
    const notify = typeof e.notify === 'function' ? e.notify : null;
    let query = null;
    try { query = typeof e.matchMedia === 'function' ? e.matchMedia(DARK_QUERY) : null; } catch (_) { query = null; }

    let choice = 'system';
    try { choice = normal(storage ? storage.getItem(e.key) : null); } catch (_) { choice = 'system'; }
    let select = null;
    let announced = null;

    const desktopDark = () => { try { return !!(query && query.matches); } catch (_) { return false; } };
    const resolved = () => (choice === 'system' ? (desktopDark() ? 'dark' : 'light') : choice);

    function apply() {
      const theme = resolved();
      const el = doc && doc.documentElement;
      if (el && el.getAttribute('data-theme') !== theme) el.setAttribute('data-theme', theme);
      if (select && select.value !== choice) select.value = choice;
      if (theme !== announced) {
        announced = theme;
        if (notify) { try { notify(theme); } catch (_) { /* an announcement that fails changes nothing */ } }
      }
    }

    function set(next, options) {
      choice = normal(next);
      if (!options || options.save !== false) {
        try { if (storage) storage.setItem(e.key, choice); } catch (_) { /* applies now, just not kept */ }
      }
      apply();
    }

    function bind(el) {
      if (!el) return;
      select = el;
      el.addEventListener('change', () => set(el.value));
      apply();
    }

    // Light and Dark ignore the desktop; only System follows it.
    const follow = () => { if (choice === 'system') apply(); };
    if (query) {
      try {
        if (typeof query.addEventListener === 'function') query.addEventListener('change', follow);
        else if (typeof query.addListener === 'function') query.addListener(follow);
      } catch (_) { /* no live updates; the theme still applies */ }
    }
    apply();

    return { get: () => choice, resolved, set, bind, choices: CHOICES.slice() };
  }

  // init({ key, select, window? }), or init(key, select) as the wiring module
  // calls it.
  function init(options, maybeSelect) {
    const o = typeof options === 'string' ? { key: options, select: maybeSelect } : (options || {});
    const win = o.window || root;
    let storage = null;
    try { storage = win.localStorage || null; } catch (_) { storage = null; }
    const pref = create({
      document: win.document,
      key: o.key,
      storage,
      matchMedia: typeof win.matchMedia === 'function' ? (q) => win.matchMedia(q) : null,
      notify: (theme) => {
        try { win.dispatchEvent(new win.CustomEvent('qirooffice-theme', { detail: theme })); } catch (_) { /* ignored */ }
      },
    });
    if (o.select) pref.bind(o.select);
    return pref;
  }

  const QiroThemePref = { CHOICES, create, init };
  root.QiroThemePref = QiroThemePref;
  if (typeof module === 'object' && module.exports) module.exports = QiroThemePref;
})(typeof globalThis !== 'undefined' ? globalThis : this);
