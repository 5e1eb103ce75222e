'use strict';
// The grid's touch parts inside the phone host (window.QiroMobile.phone): a
// second tap edits, two handles extend the selection, two fingers zoom, and
// fill and track sizes are commands, since the fill handle and the header
// edges are mouse drags. Nothing of it runs on a desktop.
// Reads SHEET_APP (which loads after it) when it looks for the grid.
(function (root) {
  const LOOK_MS = 300;
  const HANDLE = 26;
  // The finger covers the handle: the cell looked at is above and inside it.
  const LIFT = 30;
  const INSIDE = 8;
  const MAX_SIZE = 2000;

  let grid = null;
  let handles = null;
  let touchTap = null;
  let pinch = null;
  let drag = null;

  const onPhone = () => !!(root.QiroMobile && root.QiroMobile.phone === true);
  const $ = (id) => root.document.getElementById(id);

  function pageGrid() {
    const app = root.SHEET_APP;
    return app && typeof app.grid === 'function' ? app.grid() : null;
  }

  function note(text) {
    const app = root.SHEET_APP;
    if (app && typeof app.note === 'function') app.note(text);
  }

  const single = (rc) => rc.c0 === rc.c1 && rc.r0 === rc.r1;
  const cellOf = (e) => {
    const n = e.target && e.target.closest && e.target.closest('.sheet-cell');
    return n && n._c != null ? { c: n._c, r: n._r } : null;
  };

  // ---- The handles

  function makeHandles() {
    const d = root.document;
    const make = (which) => {
      const h = d.createElement('div');
      h.className = 'phone-handle phone-handle-' + which;
      h.dataset.handle = which;
      h.hidden = true;
      h.addEventListener('pointerdown', (e) => pressHandle(e, which));
      h.addEventListener('pointermove', moveHandle);
      h.addEventListener('pointerup', endHandle);
      h.addEventListener('pointercancel', endHandle);
      return h;
    };
    return { start: make('start'), end: make('end') };
  }

  function place() {
    const g = grid;
    if (!g || !handles) return;
    for (const h of [handles.start, handles.end]) if (h.parentNode !== g.canvas) g.canvas.appendChild(h);
    const hide = !!g.editing || !!g.whole || !g.colSizes || !g.rowSizes;
    handles.start.hidden = hide;
    handles.end.hidden = hide;
    if (hide) return;
    const rc = g.range();
    // The grid's zoom scales the canvas: the handles keep their size on screen.
    const z = g.zoom || 1;
    const size = HANDLE / z;
    const at = (h, x, y) => {
      h.style.width = size + 'px';
      h.style.height = size + 'px';
      h.style.transform = 'translate(' + (x - (g.baseX || 0) - size / 2) + 'px,' + (y - (g.baseY || 0) - size / 2) + 'px)';
    };
    at(handles.start, g.colSizes.start(rc.c0), g.rowSizes.start(rc.r0));
    at(handles.end, g.colSizes.start(rc.c1 + 1), g.rowSizes.start(rc.r1 + 1));
  }

  function pressHandle(e, which) {
    if (!grid) return;
    e.preventDefault();
    e.stopPropagation();
    try { e.currentTarget.setPointerCapture(e.pointerId); } catch (_) { /* a pointer already gone */ }
    const rc = grid.range();
    drag = {
      which,
      anchor: which === 'end' ? { c: rc.c0, r: rc.r0 } : { c: rc.c1, r: rc.r1 },
      last: which === 'end' ? { c: rc.c1, r: rc.r1 } : { c: rc.c0, r: rc.r0 },
    };
  }

  function moveHandle(e) {
    if (!drag || !grid) return;
    e.preventDefault();
    const x = e.clientX + (drag.which === 'end' ? -INSIDE : INSIDE);
    const at = grid.cellAt(x, e.clientY - LIFT);
    if (!at || (at.c === drag.last.c && at.r === drag.last.r)) return;
    drag.last = { c: at.c, r: at.r };
    const a = drag.anchor;
    const m = grid.mark;
    // Once the anchor holds, extending alone gives the same range with one selection change.
    if (at.c === a.c && at.r === a.r) grid.select(a.c, a.r);
    else if (m && m.c === a.c && m.r === a.r && !grid.whole && !grid.kept) grid.extendTo(at.c, at.r);
    else { grid.select(a.c, a.r); grid.extendTo(at.c, at.r); }
    place();
  }

  function endHandle() {
    drag = null;
    place();
  }

  // ---- Attaching to a grid

  function distance(t) {
    return Math.hypot(t[0].clientX - t[1].clientX, t[0].clientY - t[1].clientY);
  }

  function attach(g) {
    grid = g;
    g.touchPan = true;
    const own = g.onSelect;
    g.onSelect = function (c, r) {
      if (typeof own === 'function') own.call(this, c, r);
      if (grid === g) place();
      root.dispatchEvent(new root.Event('qiro-phone-selection'));
    };
    const canvas = g.canvas;
    // A second tap on the one selected cell edits it.
    canvas.addEventListener('pointerdown', (e) => {
      touchTap = null;
      if (e.pointerType !== 'touch' || g.editing) return;
      const at = cellOf(e);
      const rc = g.range();
      if (at && !g.whole && single(rc) && at.c === rc.c0 && at.r === rc.r0) touchTap = at;
    }, true);
    canvas.addEventListener('click', (e) => {
      const t = touchTap;
      touchTap = null;
      const at = cellOf(e);
      if (t && at && at.c === t.c && at.r === t.r && !g.editing) g.beginEdit(t.c, t.r);
    }, true);
    // Two fingers zoom; any other count of touches ends the pinch unchanged.
    const port = g.port;
    port.addEventListener('touchstart', (e) => {
      pinch = e.touches.length === 2 ? { d: distance(e.touches), z: g.zoom || 1 } : null;
    }, { passive: true });
    // A zoom lays the sheet out again: the steps of one frame make one zoom.
    let zoomTo = null;
    const zoomNow = () => {
      const z = zoomTo;
      zoomTo = null;
      if (z == null || grid !== g) return;
      g.setZoom(z);
      place();
    };
    port.addEventListener('touchmove', (e) => {
      if (!pinch) return;
      if (e.touches.length !== 2) { pinch = null; zoomTo = null; return; }
      e.preventDefault();
      if (!(pinch.d > 0)) return;
      const first = zoomTo == null;
      zoomTo = pinch.z * distance(e.touches) / pinch.d;
      if (first) root.requestAnimationFrame(zoomNow);
    }, { passive: false });
    const end = (e) => { if (e.touches.length < 2) { pinch = null; zoomNow(); } };
    port.addEventListener('touchend', end);
    port.addEventListener('touchcancel', end);
    place();
  }

  function look() {
    const g = pageGrid();
    if (g && g !== grid && g.canvas) attach(g);
    else place();
    typing();
  }

  // ---- The bar above the keyboard: a soft keyboard has no Tab

  const KEYS = [
    ['left', 'Previous cell', '\u2190', () => move(-1, 0)],
    ['right', 'Next cell', '\u2192', () => move(1, 0)],
    ['up', 'Cell above', '\u2191', () => move(0, -1)],
    ['down', 'Cell below', '\u2193', () => move(0, 1)],
    ['fx', 'Insert function', 'fx', () => { const b = $('btn-f-insert'); if (b) b.click(); }],
    ['cancel', 'Cancel', '\u2715', () => cancel()],
    ['done', 'Done', '\u2713', () => finish()],
  ];

  function makeBar() {
    const d = root.document;
    const bar = d.createElement('div');
    bar.className = 'phone-edit-bar';
    bar.setAttribute('role', 'toolbar');
    bar.setAttribute('aria-label', 'Move between cells');
    for (const [key, label, shows, run] of KEYS) {
      const b = d.createElement('button');
      b.type = 'button';
      b.dataset.key = key;
      b.title = label;
      b.setAttribute('aria-label', label);
      b.textContent = shows;
      // The entry keeps the focus, or the keyboard would go down.
      b.addEventListener('mousedown', (e) => e.preventDefault());
      b.addEventListener('click', run);
      bar.appendChild(b);
    }
    d.body.appendChild(bar);
    return bar;
  }

  const formulaFocused = () => { const f = $('formula'); return !!f && root.document.activeElement === f; };
  const key = (el, name) => el.dispatchEvent(new root.KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }));

  function move(dx, dy) {
    const g = grid;
    if (!g) return;
    const from = g.editing ? { c: g.editing.c, r: g.editing.r } : { c: g.sel.c, r: g.sel.r };
    // As an arrow key: out of a merge past its far edge.
    const m = g.mergeAt(from.c, from.r);
    let c = from.c + dx;
    let r = from.r + dy;
    if (m) {
      if (dx > 0) c = m[2] + 1; else if (dx < 0) c = m[0] - 1;
      if (dy > 0) r = m[3] + 1; else if (dy < 0) r = m[1] - 1;
    }
    const to = { c: Math.max(0, c), r: Math.max(0, r) };
    const go = () => { g.select(to.c, to.r); g.beginEdit(to.c, to.r); typing(); };
    if (g.editing) {
      if (!g.commitEdit()) { g.resume = { after: go }; return; }
    } else if (formulaFocused()) {
      key($('formula'), 'Enter');
      if (root.document.querySelector('dialog[open]')) return;
    }
    go();
  }

  function finish() {
    const g = grid;
    if (!g) return;
    if (g.editing) g.commitAndMove('enter');
    else if (formulaFocused()) key($('formula'), 'Enter');
    g.focusHost();
    typing();
  }

  function cancel() {
    const g = grid;
    if (!g) return;
    if (g.editing) g.cancelEdit();
    else if (formulaFocused()) key($('formula'), 'Escape');
    g.focusHost();
    typing();
  }

  // ---- Typing: the cell being typed in stays above the keyboard

  let wasTyping = false;
  let wasEditing = null;
  function typing() {
    const g = grid;
    const editing = g && g.editing ? g.editing : null;
    const now = !!editing || formulaFocused();
    const began = editing && (!wasEditing || wasEditing.c !== editing.c || wasEditing.r !== editing.r);
    wasEditing = editing ? { c: editing.c, r: editing.r } : null;
    if (now === wasTyping && !began) return;
    if (now !== wasTyping) {
      wasTyping = now;
      root.document.documentElement.classList.toggle('phone-typing', now);
      // The visible area changed.
      if (g) { g.reflow(); g.paint(); }
    }
    if (began && g) g.reveal();
    place();
  }

  let repaint = null;
  function viewportResized() {
    if (repaint) root.clearTimeout(repaint);
    repaint = root.setTimeout(() => {
      repaint = null;
      const g = grid;
      if (!g) return;
      g.reflow();
      g.paint();
      if (g.editing) g.reveal();
      place();
    }, 150);
  }

  // ---- Fill and track sizes as commands

  function holds(g, c, r) {
    return g.cells && typeof g.cells.src === 'function' && g.cells.src(c, r) !== '';
  }

  function fill(down) {
    const g = grid;
    if (!g || g.whole) return;
    const rc = g.range();
    const lines = down ? rc.r1 - rc.r0 + 1 : rc.c1 - rc.c0 + 1;
    if (lines < 2) {
      note(down ? 'Select the cells to fill, with the one to copy at the top' : 'Select the cells to fill, with the one to copy on the left');
      return;
    }
    // The lines down to the last one holding anything are the source, when
    // empty lines follow it; else the first line alone.
    const lineHolds = (k) => {
      for (let i = down ? rc.c0 : rc.r0; i <= (down ? rc.c1 : rc.r1); i++) {
        if (down ? holds(g, i, rc.r0 + k) : holds(g, rc.c0 + k, i)) return true;
      }
      return false;
    };
    let n = 1;
    if (!lineHolds(lines - 1)) {
      for (let k = lines - 2; k >= 0; k--) if (lineHolds(k)) { n = k + 1; break; }
    }
    const source = down ? { c0: rc.c0, r0: rc.r0, c1: rc.c1, r1: rc.r0 + n - 1 }
      : { c0: rc.c0, r0: rc.r0, c1: rc.c0 + n - 1, r1: rc.r1 };
    g.applyFill(source, { c: rc.c1, r: rc.r1 });
    place();
  }

  let sizing = null;
  function askSize(isCol) {
    const g = grid;
    const dialog = $('size-dialog');
    const input = $('size-value');
    if (!g || !dialog || !input) return;
    const rc = g.range();
    const sizes = isCol ? g.colSizes : g.rowSizes;
    const title = $('size-title');
    if (title) title.textContent = isCol ? 'Column width' : 'Row height';
    input.value = String(Math.round(sizes.sizeOf(isCol ? rc.c0 : rc.r0)));
    sizing = { g, isCol, from: isCol ? rc.c0 : rc.r0, to: isCol ? rc.c1 : rc.r1 };
    if (!dialog.open) {
      if (typeof dialog.showModal === 'function') dialog.showModal(); else dialog.setAttribute('open', '');
    }
    input.select();
  }

  function closeSize() {
    const dialog = $('size-dialog');
    sizing = null;
    if (!dialog) return;
    if (typeof dialog.close === 'function' && dialog.open) dialog.close(); else dialog.removeAttribute('open');
  }

  function takeSize() {
    const s = sizing;
    const input = $('size-value');
    closeSize();
    if (!s || !input) return;
    const text = String(input.value).trim();
    const v = text === '' ? NaN : Number(text);
    if (!Number.isFinite(v) || v <= 0) return;
    // Past the field's top a size would break the scroll mapping.
    const size = Math.min(MAX_SIZE, v);
    for (let i = s.from; i <= s.to; i++) s.g.setTrack(s.isCol, i, size);
    if (typeof s.g.onLayout === 'function') s.g.onLayout();
    place();
  }

  function wireCommands() {
    const click = (id, fn) => { const el = $(id); if (el) el.addEventListener('click', fn); };
    click('btn-fill-down', () => fill(true));
    click('btn-fill-right', () => fill(false));
    click('btn-row-size', () => askSize(false));
    click('btn-col-size', () => askSize(true));
    click('size-ok', (e) => { e.preventDefault(); takeSize(); });
    click('size-cancel', (e) => { e.preventDefault(); closeSize(); });
    const dialog = $('size-dialog');
    if (dialog) dialog.addEventListener('close', () => { sizing = null; });
    const input = $('size-value');
    if (input) input.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); takeSize(); } });
  }

  function start() {
    if (!onPhone()) return;
    handles = makeHandles();
    makeBar();
    wireCommands();
    // After the current event, when the focus has settled.
    root.document.addEventListener('focusin', () => root.setTimeout(typing, 0));
    root.document.addEventListener('focusout', () => root.setTimeout(typing, 0));
    if (root.visualViewport) root.visualViewport.addEventListener('resize', viewportResized);
    root.setInterval(look, LOOK_MS);
    root.setTimeout(look, 0);
  }

  const SheetPhoneGrid = { grid: () => grid, place };
  root.SheetPhoneGrid = SheetPhoneGrid;
  if (root.document) start();
})(typeof globalThis !== 'undefined' ? globalThis : this);
