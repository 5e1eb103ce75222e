'use strict';
// The switch "Put my name in documents I save": whether saved documents
// record the name of the person saving them, a choice shared by the suite's
// applications on this computer and kept by the host. The line under it says
// which name the next save would record. It mounts itself where the page
// marks a place with data-name-in-documents, once the page has loaded and
// only inside the desktop program.
// Reads the globals SheetIO.
(function (root) {
  const LABEL = 'Put my name in documents I save';
  const OFF_LINE = 'Documents you save record no name. The author you set in a document stays.';
  const NO_NAME_LINE = 'There is no name to record on this computer, so documents you save record none.';

  const messageOf = (e) => (e && typeof e === 'object' && 'message' in e ? String(e.message) : String(e));

  // Adds the switch into options.into; resolves {input, refresh}, or null
  // when the host has no such commands (nothing is added then).
  async function mount(options) {
    const into = options.into;
    const invoke = options.invoke;
    const d = into.ownerDocument || root.document;
    let on;
    try {
      on = await invoke('name_in_documents_get', {});
    } catch (_) {
      return null;
    }
    const label = d.createElement('label');
    label.className = 'name-in-documents';
    const input = d.createElement('input');
    input.type = 'checkbox';
    input.checked = on === true;
    label.appendChild(input);
    label.appendChild(d.createTextNode(' ' + LABEL));
    const line = d.createElement('p');
    line.className = 'backstage-note';
    into.appendChild(label);
    into.appendChild(line);
    if (options.scope) {
      const scope = d.createElement('p');
      scope.className = 'backstage-note';
      scope.textContent = options.scope;
      into.appendChild(scope);
    }

    // Only the latest turn writes the line, so a slow answer never covers a
    // newer one.
    let turn = 0;
    async function refresh() {
      const mine = ++turn;
      let text;
      if (!input.checked) {
        text = OFF_LINE;
      } else {
        try {
          const name = await invoke('name_in_documents_preview', {});
          text = typeof name === 'string' && name !== ''
            ? 'Documents you save record ' + name + ' as the last person to save them.'
            : NO_NAME_LINE;
        } catch (_) {
          text = '';
        }
      }
      if (mine === turn) line.textContent = text;
    }

    input.addEventListener('change', async () => {
      const wanted = input.checked;
      try {
        await invoke('name_in_documents_set', { on: wanted });
      } catch (e) {
        input.checked = !wanted;
        turn++;
        line.textContent = 'The setting was not saved: ' + messageOf(e);
        return;
      }
      await refresh();
    });

    await refresh();
    return { input, refresh };
  }

  // The first place not mounted yet gets the switch, refreshed whenever it
  // comes into view so that a changed sign-in shows on the next visit.
  async function mountMarked(d, invoke) {
    const places = d.querySelectorAll('[data-name-in-documents]');
    const place = Array.prototype.find.call(places, (el) => !el.hasAttribute('data-mounted'));
    if (!place) return null;
    place.setAttribute('data-mounted', '1');
    const mounted = await mount({ into: place, invoke, scope: place.getAttribute('data-name-in-documents') });
    if (mounted && typeof root.IntersectionObserver === 'function') {
      const watch = new root.IntersectionObserver((entries) => {
        if (entries.some((e) => e.isIntersecting)) mounted.refresh();
      });
      watch.observe(place);
    }
    return mounted;
  }

  function hostBridge() {
    const w = root.webkit;
    return !!(w && w.messageHandlers && w.messageHandlers.host);
  }

  function start() {
    const io = root.SheetIO;
    if (!hostBridge() || !io || typeof io.invoke !== 'function') return;
    mountMarked(root.document, io.invoke);
  }

  if (root.document && typeof root.addEventListener === 'function') {
    if (root.document.readyState === 'complete') start();
    else root.addEventListener('load', start, { once: true });
  }

  const QiroNameInDocuments = { mount, mountMarked, LABEL };
  root.QiroNameInDocuments = QiroNameInDocuments;
  if (typeof module === 'object' && module.exports) module.exports = QiroNameInDocuments;
})(typeof globalThis !== 'undefined' ? globalThis : this);
