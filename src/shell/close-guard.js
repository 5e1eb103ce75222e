'use strict';
// A window with unsaved work does not close without asking. The application
// says what counts as unsaved, how to save and what to do when the work is
// thrown away; the guard stops the window's close request, asks Save, Don't
// save or Cancel in the page's own dialog and carries the answer out. The
// host closes the window only when the page destroys it.
// Reads the global QiroShellWindow.
(function (root) {
  const TITLE_ID = 'qo-close-guard-title';

  // The shell's window (shell-window.js), null without a host.
  function currentWindow() {
    const w = root.QiroShellWindow;
    return w && typeof w.current === 'function' ? w.current() : null;
  }

  // A modal question in the page's own dialog, shared by the shell's
  // questions: opts {className, titleId, title, body (nodes after the
  // heading), buttons [[text, class, answer]], focus (index of the button
  // that takes the focus)}. Resolves the answer of the button pressed, or
  // "cancel" for Escape; the dialog is removed once answered.
  function question(d, opts) {
    return new Promise((resolve) => {
      const dlg = d.createElement('dialog');
      dlg.className = opts.className;
      dlg.setAttribute('aria-labelledby', opts.titleId);
      const h = d.createElement('h2');
      h.id = opts.titleId;
      h.textContent = opts.title;
      const row = d.createElement('div');
      row.className = 'qo-close-guard-actions';
      let settled = false;
      const answer = (a) => {
        if (settled) return;
        settled = true;
        if (dlg.open && typeof dlg.close === 'function') dlg.close();
        dlg.remove();
        resolve(a);
      };
      const buttons = opts.buttons.map(([text, cls, a]) => {
        const b = d.createElement('button');
        b.type = 'button';
        b.className = cls;
        b.textContent = text;
        b.addEventListener('click', () => answer(a));
        row.appendChild(b);
        return b;
      });
      dlg.addEventListener('cancel', (ev) => { ev.preventDefault(); answer('cancel'); });
      dlg.addEventListener('keydown', (ev) => { if (ev.key === 'Escape') { ev.preventDefault(); answer('cancel'); } });
      dlg.append(h, ...(opts.body || []), row);
      d.body.appendChild(dlg);
      if (typeof dlg.showModal === 'function') dlg.showModal(); else dlg.setAttribute('open', '');
      const first = buttons[opts.focus || 0];
      if (first && typeof first.focus === 'function') first.focus();
    });
  }

  // The question: resolves "save", "discard" or "cancel".
  function ask(what, action) {
    const d = root.document;
    if (!d || !d.body) return Promise.resolve('cancel');
    const p = d.createElement('p');
    p.textContent = 'This ' + (what || 'document') + ' has changes that are not saved. Save them before ' + (action || 'closing') + '?';
    return question(d, {
      className: 'qo-close-guard',
      titleId: TITLE_ID,
      title: 'Unsaved changes',
      body: [p],
      buttons: [['Save', 'qo-close-guard-save', 'save'], ["Don't save", 'qo-close-guard-discard', 'discard'],
        ['Cancel', 'qo-close-guard-cancel', 'cancel']],
    });
  }

  // options: what, isDirty (synchronous), save (resolves true when written),
  // discard (optional), ask (optional replacement for the question).
  function install(options) {
    const o = options || {};
    const win = currentWindow();
    if (!win) return;
    const what = o.what || 'document';
    const question = typeof o.ask === 'function' ? o.ask : ask;
    // Set just before the window goes, so the close the destruction causes is not asked about.
    let leaving = false;
    let asking = false;
    win.onCloseRequested((ev) => {
      if (leaving) return;
      let dirty = false;
      try { dirty = !!(typeof o.isDirty === 'function' && o.isDirty()); } catch (e) { dirty = false; }
      if (!dirty) return;
      ev.preventDefault();
      // A second close while the question is open is answered by that question.
      if (asking) return;
      asking = true;
      Promise.resolve()
        .then(() => question(what))
        .then((answer) => {
          if (answer === 'save') {
            return Promise.resolve().then(() => o.save()).then((ok) => ok === true, () => false);
          }
          if (answer === 'discard') {
            if (typeof o.discard !== 'function') return true;
            return Promise.resolve().then(() => o.discard()).then(() => true, () => true);
          }
          return false;
        })
        .catch(() => false)
        .then((go) => {
          asking = false;
          if (!go) return;
          leaving = true;
          win.destroy();
        });
    });
  }

  const QiroCloseGuard = { install, ask, question };
  root.QiroCloseGuard = QiroCloseGuard;
  if (typeof module === 'object' && module.exports) module.exports = QiroCloseGuard;
})(typeof globalThis !== 'undefined' ? globalThis : this);
