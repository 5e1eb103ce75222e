'use strict';
// "Open containing folder" at the top of the File page: shows the open
// document in the system's file manager. The button stays dimmed, with its
// reason written under it, until the document is a file on disk.
// Reads no other module's global.
(function (root) {
  const LABEL = 'Open containing folder';
  const WHY = 'Needs a saved file';
  const TIP_ON = 'Show this file in the file manager';
  const TIP_OFF = 'Save the document first. It is not a file on disk yet.';
  const FAILED = 'The folder could not be opened.';

  function failureText(e) {
    if (typeof e === 'string') return e;
    if (e && typeof e === 'object' && typeof e.message === 'string') return e.message;
    return FAILED;
  }

  function onAndroid() {
    const nav = root.navigator;
    return !!(nav && /android/i.test(String(nav.userAgent || '')));
  }

  // options {nav, panel, enabled, reveal, say, document}; answers
  // {button, refresh}, or null on Android, where there is no file manager.
  function mount(options) {
    if (onAndroid()) return null;
    const d = options.document || (options.nav && options.nav.ownerDocument) || root.document;
    const button = d.createElement('button');
    button.type = 'button';
    button.className = 'reveal-item';
    button.textContent = LABEL;
    button.disabled = true;
    button.title = TIP_OFF;
    button.setAttribute('aria-describedby', 'reveal-why');
    const why = d.createElement('p');
    why.className = 'reveal-why';
    why.id = 'reveal-why';
    why.textContent = WHY;
    const nav = options.nav;
    nav.insertBefore(why, nav.firstChild);
    nav.insertBefore(button, why);

    // Only the latest turn sets the button, so a slow answer never covers a
    // newer one.
    let turn = 0;
    async function refresh() {
      const mine = ++turn;
      let on = false;
      try {
        on = (await options.enabled()) === true;
      } catch (_) {
        on = false;
      }
      if (mine !== turn) return !button.disabled;
      button.disabled = !on;
      why.hidden = on;
      button.title = on ? TIP_ON : TIP_OFF;
      return on;
    }

    button.addEventListener('click', async () => {
      // A document saved a moment ago is not turned away.
      if (!(await refresh())) return;
      try {
        await options.reveal();
      } catch (e) {
        if (typeof options.say === 'function') options.say(failureText(e));
      }
    });

    if (options.panel && typeof root.MutationObserver === 'function') {
      new root.MutationObserver(() => { refresh(); }).observe(options.panel, { attributes: true, attributeFilter: ['class'] });
    }
    refresh();
    return { button, refresh };
  }

  const QiroReveal = { mount, LABEL };
  root.QiroReveal = QiroReveal;
  if (typeof module === 'object' && module.exports) module.exports = QiroReveal;
})(typeof globalThis !== 'undefined' ? globalThis : this);
