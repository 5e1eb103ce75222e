'use strict';
// The View tab's frozen panes and zoom, and what a newly mounted sheet takes
// of the view: the freeze boxes follow its panes, the window's zoom applies,
// and its hidden lines are laid on the grid. Frozen panes are part of the
// sheet (saved, a change); the zoom is the window's (kept across sheets,
// never saved). install(app) sets the applyView hook and binds the controls.
// Reads the globals QiroWheelZoom.
(function (root) {
  const NEAR = 0.0005;

  // A zoom as the list can take it: an unreadable value counts as 1.
  function readZoom(v) {
    const z = Number(v);
    return typeof v !== 'boolean' && v !== '' && v != null && isFinite(z) && z !== 0 ? z : 1;
  }

  // Shows `zoom` in the list: a listed level within NEAR of it, else a level
  // added for it in order among the listed ones (dropping any added before).
  function showZoom(select, zoom) {
    if (!select) return;
    for (const o of Array.from(select.options)) if (o.dataset.added) o.remove();
    const listed = Array.from(select.options);
    const near = listed.find((o) => Math.abs(Number(o.value) - zoom) < NEAR);
    if (near) { select.value = near.value; return; }
    const d = select.ownerDocument;
    const o = d.createElement('option');
    o.value = String(zoom);
    o.textContent = Math.round(zoom * 100) + '%';
    o.dataset.added = '1';
    const larger = listed.find((x) => Number(x.value) > zoom);
    select.insertBefore(o, larger || null);
    select.value = o.value;
  }

  function install(app) {
    const d = root.document;
    const $ = (id) => (d ? d.getElementById(id) : null);
    const doc = app.doc;
    const hooks = app.hooks;
    let zoom = 1;

    function setZoom(value) {
      const g = app.grid;
      const want = readZoom(value);
      if (g && typeof g.setZoom === 'function') {
        g.setZoom(want);
        zoom = typeof g.zoom === 'number' ? g.zoom : want;
      } else {
        zoom = Math.max(0.5, Math.min(2, want));
      }
      showZoom($('zoom-level'), zoom);
      return zoom;
    }

    function showFrozen(g) {
      const f = g && typeof g.frozenPanes === 'function' ? g.frozenPanes() : { rows: 0, cols: 0 };
      if ($('chk-freeze-row')) $('chk-freeze-row').checked = f.rows > 0;
      if ($('chk-freeze-col')) $('chk-freeze-col').checked = f.cols > 0;
    }

    function freeze() {
      const g = app.grid;
      if (!g || typeof g.setFrozen !== 'function') return;
      const row = $('chk-freeze-row'), col = $('chk-freeze-col');
      g.setFrozen(row && row.checked ? 1 : 0, col && col.checked ? 1 : 0);
      app.sheet().layout = g.layout();
      doc.dirty = true;
      app.status();
    }

    function applyView(g) {
      showFrozen(g);
      if (zoom !== 1 && g && typeof g.setZoom === 'function') g.setZoom(zoom);
      if (typeof hooks.applyFilters === 'function') hooks.applyFilters(g);
    }

    hooks.applyView = applyView;
    Object.assign(app, { applyView, setZoom, zoom: () => zoom });

    for (const id of ['chk-freeze-row', 'chk-freeze-col']) {
      const el = $(id);
      if (el) el.addEventListener('change', freeze);
    }
    const list = $('zoom-level');
    if (list) list.addEventListener('change', () => setZoom(list.value));

    const sheetPx = (g, across) => {
      if (typeof g.scrollLeftPx !== 'function') return across ? g.port.scrollLeft : g.port.scrollTop;
      return across ? g.scrollLeftPx() : g.scrollTopPx();
    };
    const toSheetPx = (g, across, v) => {
      if (typeof g.scrollToPx === 'function') g.scrollToPx(across ? v : null, across ? null : v);
      else if (across) g.port.scrollLeft = v; else g.port.scrollTop = v;
    };
    const wheel = root.QiroWheelZoom;
    if (wheel && typeof wheel.attach === 'function') {
      wheel.attach({
        get: () => (app.grid && typeof app.grid.zoom === 'number' ? app.grid.zoom : 1),
        set: (z) => setZoom(Math.round(z * 1000) / 1000),
        min: 0.5,
        max: 2,
        // The view's offsets in screen px: sheet px times the zoom. Sheet px
        // rather than the port's own, which a very tall sheet maps anew at
        // each zoom.
        scroller: {
          get scrollLeft() { const g = app.grid; return g && g.port ? sheetPx(g, true) * zoom : 0; },
          set scrollLeft(v) { const g = app.grid; if (g && g.port) toSheetPx(g, true, v / zoom); },
          get scrollTop() { const g = app.grid; return g && g.port ? sheetPx(g, false) * zoom : 0; },
          set scrollTop(v) { const g = app.grid; if (g && g.port) toSheetPx(g, false, v / zoom); },
          // In screen px, the unit of the pointer's position, in either engine.
          getBoundingClientRect: () => {
            const g = app.grid;
            if (!g || !g.port) return { left: 0, top: 0, width: 0, height: 0 };
            return typeof g.screenRect === 'function' ? g.screenRect(g.port) : g.port.getBoundingClientRect();
          },
        },
        enabled: () => !(d && d.querySelector('dialog[open]')),
      });
    }
    return { applyView, setZoom };
  }

  const SheetViewCommands = { install, readZoom, showZoom };
  root.SheetViewCommands = SheetViewCommands;
  if (typeof module === 'object' && module.exports) module.exports = SheetViewCommands;
})(typeof globalThis !== 'undefined' ? globalThis : this);
