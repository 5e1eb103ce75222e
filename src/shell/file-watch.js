'use strict';
// When another program changes or deletes a file this window has open, a bar
// under the ribbon says so and offers to read the file again or keep the
// version on screen; a save over a change nobody answered asks first. The
// host remembers which version the person accepted (file_keep) and watches
// the file the window shows (file_watch, file_unwatch, file_check); the
// application says what only it knows through its `doc` callback: the name,
// whether there are unsaved edits, how to read the file again and how to mark
// it unsaved. One question is on screen at a time; the others wait in the
// order their files first changed.
// Reads the globals SheetIO, QiroCloseGuard.
(function (root) {
  const CHANGES = new Set(['changed', 'removed']);

  const quoted = (name) => '“' + name + '”';

  function dirtyOf(doc) {
    try {
      return typeof doc.dirty === 'function' ? !!doc.dirty() : !!doc.dirty;
    } catch (e) {
      return false;
    }
  }

  // change ("changed" or "removed") and a document handle → {text, actions}.
  function describe(change, doc) {
    const h = doc || {};
    const name = quoted(h.name == null ? '' : String(h.name));
    if (change === 'removed') {
      const rest = h.cannotSave
        ? ' was deleted or moved. This window shows what it has already read.'
        : ' was deleted or moved. Your version is still open; Save writes it back.';
      return { text: name + rest, actions: [{ action: 'dismiss', label: 'OK' }] };
    }
    const dirty = dirtyOf(h);
    const actions = [{ action: 'reload', label: 'Reload' }, { action: 'keep', label: 'Keep this version' }];
    if (dirty && typeof h.saveCopy === 'function') actions.push({ action: 'copy', label: 'Save a copy…' });
    const text = name + ' was changed by another program.' + (dirty ? ' Reload discards your unsaved changes.' : '');
    return { text, actions };
  }

  // The question before a save over a changed file: true to write over it.
  function confirmSave(name) {
    const d = root.document;
    const G = root.QiroCloseGuard;
    // Without a way to ask, nothing is written over the other program's version.
    if (!d || !d.body || !G || typeof G.question !== 'function') return Promise.resolve(false);
    const p = d.createElement('p');
    p.textContent = quoted(name == null ? '' : String(name)) +
      ' was changed by another program after you opened it. Saving replaces that version with yours.';
    return G.question(d, {
      className: 'qo-close-guard qo-file-confirm',
      titleId: 'qo-file-confirm-title',
      title: 'Changed by another program',
      body: [p],
      buttons: [['Save over it', 'qo-file-confirm-save', true], ['Cancel', 'qo-file-confirm-cancel', false]],
      focus: 1,
    }).then((a) => a === true);
  }

  // options: invoke (host command function), doc (id → handle or null), ids
  // (optional: the ids this window has open), changed (optional: told each
  // accepted change), confirm (optional: the save question), draw (optional:
  // given the bar state {id, change, text, actions}, or null to hide it).
  function controller(options) {
    const o = options || {};
    const pending = new Map();
    let current = null;
    let tracked = null;

    // Host calls never change what the person sees: a failure only means the
    // host may report the same change again.
    function call(name, id) {
      try {
        return Promise.resolve(o.invoke(name, { id })).then(() => true, () => false);
      } catch (e) {
        return Promise.resolve(false);
      }
    }

    function handle(id) {
      if (typeof o.doc !== 'function') return null;
      try {
        return o.doc(id) || null;
      } catch (e) {
        return null;
      }
    }

    function draw(state) {
      if (typeof o.draw !== 'function') return;
      try { o.draw(state); } catch (e) { /* the bar's drawing does not stop the controller */ }
    }

    function next() {
      current = null;
      for (const [id, change] of pending) {
        const h = handle(id);
        if (!h) { pending.delete(id); continue; }
        current = { id, change };
        draw(Object.assign({ id, change }, describe(change, h)));
        return;
      }
      draw(null);
    }

    function changed(id, change) {
      if (!CHANGES.has(change)) return;
      const h = handle(id);
      if (!h) return;
      // A deleted file is unsaved work from now on, whatever the answer.
      if (change === 'removed' && typeof h.markDirty === 'function') {
        try { h.markDirty(); } catch (e) { /* ignored */ }
      }
      pending.set(id, change);
      if (typeof o.changed === 'function') {
        try { o.changed(id, change); } catch (e) { /* ignored */ }
      }
      if (!current || current.id === id) next();
    }

    async function answer(action) {
      if (!current) return;
      const { id, change } = current;
      pending.delete(id);
      current = null;
      draw(null);
      const h = handle(id);
      if (h) {
        if (action === 'reload') {
          await call('file_keep', id);
          let read = false;
          try {
            read = (await h.reload()) !== false;
          } catch (e) {
            read = false;
          }
          // Nothing read: the question comes back, so a save still asks first.
          if (!read && handle(id) && !pending.has(id)) pending.set(id, change);
        } else if (action === 'keep') {
          await call('file_keep', id);
          if (typeof h.markDirty === 'function') {
            try { h.markDirty(); } catch (e) { /* ignored */ }
          }
        } else if (action === 'copy' && typeof h.saveCopy === 'function') {
          try { await h.saveCopy(); } catch (e) { /* the application reports its own failure */ }
        }
      }
      if (!current) next();
    }

    function checkAll() {
      let ids = [];
      if (typeof o.ids === 'function') {
        try { ids = Array.from(o.ids() || []); } catch (e) { ids = []; }
      } else if (tracked != null) {
        ids = [tracked];
      }
      for (const id of ids) call('file_check', id);
    }

    async function beforeSave(id) {
      // A removed file is simply written back.
      if (pending.get(id) !== 'changed') return true;
      const h = handle(id);
      const ask = typeof o.confirm === 'function' ? o.confirm : confirmSave;
      let yes = false;
      try {
        yes = (await ask(h && h.name != null ? String(h.name) : '')) === true;
      } catch (e) {
        yes = false;
      }
      if (!yes) return false;
      await call('file_keep', id);
      pending.delete(id);
      if (current && current.id === id) next();
      return true;
    }

    function forget(id) {
      const shown = current && current.id === id;
      pending.delete(id);
      if (shown) next();
    }

    // A one-document window watches only the file it shows.
    function track(id) {
      const now = id == null ? null : id;
      if (now === tracked) return;
      const previous = tracked;
      tracked = now;
      if (previous != null) {
        forget(previous);
        call('file_unwatch', previous);
      }
      if (now != null) call('file_watch', now);
    }

    return {
      changed,
      answer,
      checkAll,
      beforeSave,
      forget,
      track,
      get pending() { return new Map(pending); },
      get current() { return current ? Object.assign({}, current) : null; },
    };
  }

  function defaultInvoke() {
    const io = root.SheetIO;
    return io && typeof io.invoke === 'function' ? io.invoke.bind(io) : null;
  }

  // options: those of `controller` (without draw) and after (the element the
  // bar follows; without it the bar goes first in the body), listen
  // (optional: subscribes a handler of the host's payloads). Answers the
  // controller with its bar as `element`, or null without a host.
  function install(options) {
    const o = Object.assign({}, options || {});
    const invoke = typeof o.invoke === 'function' ? o.invoke : defaultInvoke();
    const d = root.document;
    if (!invoke || !d || !d.body) return null;

    const bar = d.createElement('div');
    bar.className = 'qo-file-bar';
    bar.setAttribute('role', 'status');
    bar.hidden = true;
    const text = d.createElement('div');
    text.className = 'qo-file-bar-text';
    const actions = d.createElement('div');
    actions.className = 'qo-file-bar-actions';
    bar.append(text, actions);
    const after = o.after;
    if (after && after.parentNode) after.parentNode.insertBefore(bar, after.nextSibling);
    else d.body.insertBefore(bar, d.body.firstChild);

    let ctl = null;
    // The grid measures its room again whenever the bar comes or goes.
    const resized = () => {
      if (typeof root.dispatchEvent === 'function' && typeof root.Event === 'function') root.dispatchEvent(new root.Event('resize'));
    };

    function draw(state) {
      const was = bar.hidden;
      actions.replaceChildren();
      if (!state) {
        bar.hidden = true;
        bar.removeAttribute('data-id');
        bar.removeAttribute('data-change');
        text.textContent = '';
      } else {
        bar.setAttribute('data-id', String(state.id));
        bar.setAttribute('data-change', state.change);
        text.textContent = state.text;
        for (const a of state.actions) {
          const b = d.createElement('button');
          b.type = 'button';
          b.setAttribute('data-action', a.action);
          b.textContent = a.label;
          // A click answers without moving the focus off the sheet.
          b.addEventListener('mousedown', (ev) => ev.preventDefault());
          b.addEventListener('click', () => ctl.answer(a.action));
          actions.appendChild(b);
        }
        bar.hidden = false;
      }
      if (was !== bar.hidden) resized();
    }

    ctl = controller(Object.assign({}, o, { invoke, draw, confirm: typeof o.confirm === 'function' ? o.confirm : confirmSave }));

    bar.addEventListener('keydown', (ev) => {
      const shown = ctl.current;
      if (ev.key !== 'Escape' || !shown) return;
      ev.preventDefault();
      ev.stopPropagation();
      ctl.answer(shown.change === 'removed' ? 'dismiss' : 'keep');
    });

    const take = (payload) => {
      if (!payload || typeof payload !== 'object') return;
      ctl.changed(payload.id, payload.change);
    };
    if (typeof o.listen === 'function') o.listen(take);
    else if (typeof root.addEventListener === 'function') root.addEventListener('file-changed', (ev) => take(ev && ev.detail));

    // Some shares and editors change files without any notification.
    if (typeof root.addEventListener === 'function') root.addEventListener('focus', () => ctl.checkAll());
    if (typeof d.addEventListener === 'function') {
      d.addEventListener('visibilitychange', () => { if (d.visibilityState !== 'hidden') ctl.checkAll(); });
    }

    ctl.element = bar;
    return ctl;
  }

  const QiroFileWatch = { install, controller, describe };
  root.QiroFileWatch = QiroFileWatch;
  if (typeof module === 'object' && module.exports) module.exports = QiroFileWatch;
})(typeof globalThis !== 'undefined' ? globalThis : this);
