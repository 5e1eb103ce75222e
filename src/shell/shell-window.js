'use strict';
// The shell's window as the page uses it, over the host's "window" message
// handler: the close request and destroying the window (the close guard),
// minimise, maximise, close, moving, and the window's state and size (the
// title bar). Null without a host.
// Reads no other module's global.
(function (root) {
  // The last state the host told: {maximized, active}; null until then.
  let state = null;
  let listening = false;
  const stateWaits = [];
  const stateFns = [];
  const sizeFns = [];

  function handler() {
    const wk = root.webkit;
    const h = wk && wk.messageHandlers ? wk.messageHandlers.window : null;
    return h && typeof h.postMessage === 'function' ? h : null;
  }

  const each = (fns, arg) => {
    for (const fn of fns.slice()) {
      try { fn(arg); } catch (_) { /* one listener that breaks does not stop the others */ }
    }
  };

  // The host answers "listen-window" with the state at once, and then tells
  // every change of it ("window-state") and of the view's size ("window-resized").
  function listen(send) {
    if (listening) return;
    listening = true;
    root.addEventListener('window-state', (ev) => {
      const d = ev && ev.detail ? ev.detail : {};
      const next = { maximized: d.maximized === true, active: d.active !== false };
      const before = state;
      state = next;
      for (const w of stateWaits.splice(0)) w(next);
      each(stateFns, { state: next, before });
    });
    root.addEventListener('window-resized', (ev) => each(sizeFns, ev && ev.detail ? ev.detail : {}));
    send('listen-window');
  }

  function current() {
    const h = handler();
    if (!h || typeof root.addEventListener !== 'function') return null;
    const send = (op) => h.postMessage(JSON.stringify({ op }));
    return {
      // The close request: an event whose default, the close, the handler
      // may prevent. The host sends it as the window event "close-request"
      // once the page has said it listens.
      onCloseRequested(fn) {
        root.addEventListener('close-request', () => {
          let prevented = false;
          const ev = { preventDefault() { prevented = true; }, get defaultPrevented() { return prevented; } };
          // A handler that breaks must not keep the window open for ever.
          try { fn(ev); } catch (e) { prevented = false; }
          if (!prevented) send('destroy');
        });
        send('listen-close');
      },
      destroy() { send('destroy'); },
      minimize() { send('minimize'); },
      toggleMaximize() { send('toggle-maximize'); },
      // Asks for the close, which the close request then decides.
      close() { send('close'); },
      // Moves the window with the press that is going on.
      startDragging() { send('start-drag'); },
      // The host resizes at its own edge strips when they are pressed.
      startResizeDragging() {},
      isMaximized() {
        listen(send);
        if (state) return Promise.resolve(state.maximized);
        return new Promise((resolve) => {
          let done = false;
          const finish = (s) => { if (!done) { done = true; resolve(!!(s && s.maximized)); } };
          stateWaits.push(finish);
          root.setTimeout(() => finish(null), 1000);
        });
      },
      // After every change of size, and of maximised, which changes the size.
      onResized(fn) {
        listen(send);
        sizeFns.push(() => fn());
        stateFns.push(({ state: s, before }) => { if (!before || before.maximized !== s.maximized) fn(); });
      },
      onFocusChanged(fn) {
        listen(send);
        stateFns.push(({ state: s, before }) => { if (!before || before.active !== s.active) fn(s.active); });
      },
    };
  }

  const QiroShellWindow = { current };
  root.QiroShellWindow = QiroShellWindow;
  if (typeof module === 'object' && module.exports) module.exports = QiroShellWindow;
})(typeof globalThis !== 'undefined' ? globalThis : this);
