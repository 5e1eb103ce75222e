'use strict';
// Decorations over the cells that scroll with them: the drop-down arrow of a
// selected cell whose validation offers a list, the validation's input
// message, the filter buttons of the automatic filter's header row, and the
// drop-down list itself. What they do is decided by the callbacks the
// application passes; this module only places them and reads the keys.
// Reads no other module's global.
(function (root) {
  const BUTTON = 18;
  const MAX_FILTER_BUTTONS = 150;
  const LIST_MIN_W = 120, LIST_MAX_H = 260, LIST_ROOM = 140, EDGE = 8;

  // The one open list of the page.
  let open = null;

  function closeList() {
    const o = open;
    if (!o) return;
    open = null;
    for (const f of o.unbind) f();
    o.el.remove();
    const host = o.grid && o.grid.host;
    if (host && typeof host.focus === 'function') host.focus({ preventScroll: true });
  }

  const fn = (f) => (typeof f === 'function' ? f : null);

  function attach(grid, options) {
    const opts = options || {};
    const listAt = fn(opts.listAt), messageAt = fn(opts.messageAt), filterOf = fn(opts.filter);
    const describe = fn(opts.describe), choose = fn(opts.choose), openFilter = fn(opts.openFilter);
    const d = grid.canvas.ownerDocument;
    const win = d.defaultView || root;

    const arrow = d.createElement('button');
    arrow.type = 'button';
    arrow.className = 'sheet-listbtn';
    arrow.textContent = '\u25BE';
    arrow.setAttribute('aria-label', 'Choose from list');
    arrow.title = 'Choose from list (Alt+Down)';
    arrow.tabIndex = -1;
    arrow.hidden = true;
    const tip = d.createElement('div');
    tip.className = 'sheet-tip';
    tip.setAttribute('role', 'status');
    tip.hidden = true;
    const layer = d.createElement('div');
    layer.className = 'sheet-filter-layer';
    grid.canvas.append(arrow, tip, layer);
    const buttons = [];
    let tipKey = null;

    const swallow = (e) => { e.preventDefault(); e.stopPropagation(); };
    arrow.addEventListener('pointerdown', swallow);
    arrow.addEventListener('mousedown', swallow);
    arrow.addEventListener('click', (e) => {
      swallow(e);
      if (open && open.grid === grid) closeList(); else openList();
    });

    // A cell's box in sheet pixels: its own extent or its merged range's.
    function boxOf(c, r) {
      const m = typeof grid.mergeAt === 'function' ? grid.mergeAt(c, r) : null;
      const c0 = m ? m[0] : c, r0 = m ? m[1] : r, c1 = m ? m[2] : c, r1 = m ? m[3] : r;
      const x = grid.colSizes.start(c0), y = grid.rowSizes.start(r0);
      return { x: x, y: y, w: grid.colSizes.start(c1 + 1) - x, h: grid.rowSizes.start(r1 + 1) - y };
    }

    // Places a button like the arrow: 2 pixels in from the box's right edge, centred.
    function placeButton(el, box) {
      const h = Math.max(0, Math.min(box.h - 2, 20));
      const x = box.x + box.w - 2 - BUTTON - (grid.baseX || 0);
      const y = box.y + (box.h - h) / 2 - (grid.baseY || 0);
      el.style.transform = 'translate(' + x + 'px,' + y + 'px)';
      el.style.width = BUTTON + 'px';
      el.style.height = h + 'px';
    }

    function filterButton(i) {
      if (buttons[i]) return buttons[i];
      const b = d.createElement('button');
      b.type = 'button';
      b.className = 'sheet-filter-btn';
      b.tabIndex = -1;
      b.addEventListener('pointerdown', swallow);
      b.addEventListener('mousedown', swallow);
      b.addEventListener('click', (e) => {
        swallow(e);
        if (openFilter) openFilter(b._col);
      });
      layer.appendChild(b);
      buttons.push(b);
      return b;
    }

    function placeFilters() {
      const f = filterOf ? filterOf() : null;
      const w = grid.win;
      let n = 0;
      if (f && Array.isArray(f.range) && w) {
        const [fc0, hr, fc1] = f.range;
        for (let c = Math.max(fc0, w.c1); c <= Math.min(fc1, w.c2) && n < MAX_FILTER_BUTTONS; c++) {
          const b = filterButton(n++);
          b._col = c;
          const words = describe ? describe(c) : '';
          const on = !!words;
          const title = on ? 'Filter: ' + words : 'Filter options';
          const text = on ? '\u25BC' : '\u25BE';
          if (b.textContent !== text) b.textContent = text;
          b.classList.toggle('on', on);
          if (b.title !== title) { b.title = title; b.setAttribute('aria-label', title); }
          const x = grid.colSizes.start(c), y = grid.rowSizes.start(hr);
          placeButton(b, { x: x, y: y, w: grid.colSizes.start(c + 1) - x, h: grid.rowSizes.start(hr + 1) - y });
          b.hidden = false;
        }
      }
      for (let i = n; i < buttons.length; i++) if (!buttons[i].hidden) buttons[i].hidden = true;
    }

    function placeTip(c, r) {
      const m = messageAt ? messageAt(c, r) : null;
      const title = m && m.title != null ? String(m.title) : '';
      const text = m && m.message != null ? String(m.message) : '';
      if (!title && !text) { tip.hidden = true; tipKey = null; return; }
      const key = title + '\u0000' + text;
      if (key !== tipKey) {
        tipKey = key;
        tip.replaceChildren();
        if (title) {
          const t = d.createElement('div');
          t.className = 'sheet-tip-title';
          t.textContent = title;
          tip.appendChild(t);
        }
        if (text) {
          const t = d.createElement('div');
          t.className = 'sheet-tip-text';
          t.textContent = text;
          tip.appendChild(t);
        }
      }
      const box = boxOf(c, r);
      tip.style.transform = 'translate(' + (box.x - (grid.baseX || 0)) + 'px,' + (box.y + box.h + 6 - (grid.baseY || 0)) + 'px)';
      tip.hidden = false;
    }

    function refresh() {
      const { c, r } = grid.sel;
      const list = listAt && !grid.editing ? listAt(c, r) : null;
      if (list) {
        placeButton(arrow, boxOf(c, r));
        arrow.hidden = false;
      } else arrow.hidden = true;
      placeTip(c, r);
      placeFilters();
    }

    // The screen box the list opens against.
    function anchorRect() {
      const sel = grid.canvas.querySelector('.sheet-selection');
      for (const el of [sel, arrow.hidden ? null : arrow, grid.canvas]) {
        if (!el) continue;
        const r = el.getBoundingClientRect();
        if (r.width || r.height) return r;
      }
      return grid.canvas.getBoundingClientRect();
    }

    function openList() {
      const { c, r } = grid.sel;
      const items = listAt ? listAt(c, r) : null;
      if (!Array.isArray(items)) return false;
      closeList();
      const el = d.createElement('div');
      el.className = 'sheet-listpop';
      el.setAttribute('role', 'listbox');
      el.tabIndex = -1;
      const src = grid.cells && typeof grid.cells.src === 'function' ? String(grid.cells.src(c, r) || '') : '';
      const want = src.trim().toLowerCase();
      const opts = [];
      let current = -1;
      if (!items.length) {
        const e = d.createElement('div');
        e.className = 'sheet-listitem empty';
        e.textContent = 'The list is empty';
        el.appendChild(e);
      }
      items.forEach((item, i) => {
        const text = String(item);
        const o = d.createElement('div');
        o.className = 'sheet-listitem';
        o.setAttribute('role', 'option');
        o.textContent = text;
        o._text = text;
        if (current < 0 && text.trim().toLowerCase() === want) { current = i; o.classList.add('current'); }
        o.addEventListener('pointerdown', (e) => e.preventDefault());
        o.addEventListener('mousedown', (e) => e.preventDefault());
        o.addEventListener('click', () => pick(i));
        el.appendChild(o);
        opts.push(o);
      });
      const rect = anchorRect();
      const vw = win.innerWidth, vh = win.innerHeight;
      const width = Math.max(LIST_MIN_W, rect.width);
      el.style.position = 'fixed';
      el.style.minWidth = width + 'px';
      el.style.left = Math.max(0, Math.min(rect.left, vw - EDGE - width)) + 'px';
      const below = vh - EDGE - (rect.bottom + 2);
      const above = rect.top;
      const up = below < LIST_ROOM && above > below;
      el.style.maxHeight = (up ? Math.min(LIST_MAX_H, above - 10) : Math.min(LIST_MAX_H, below)) + 'px';
      el.style.top = rect.bottom + 2 + 'px';
      d.body.appendChild(el);
      if (up) el.style.top = Math.max(4, rect.top - 2 - el.offsetHeight) + 'px';
      let mark = -1;
      const markAt = (i) => {
        if (!opts.length) return;
        if (mark >= 0 && opts[mark]) { opts[mark].classList.remove('active'); opts[mark].removeAttribute('aria-selected'); }
        mark = i;
        opts[i].classList.add('active');
        opts[i].setAttribute('aria-selected', 'true');
        if (typeof opts[i].scrollIntoView === 'function') opts[i].scrollIntoView({ block: 'nearest' });
      };
      function pick(i) {
        const text = opts[i]._text;
        closeList();
        if (choose) choose(text);
      }
      el.addEventListener('keydown', (e) => {
        const k = e.key;
        const n = opts.length;
        const stop = () => { e.preventDefault(); e.stopPropagation(); };
        if (k === 'Escape' || k === 'Tab' || e.keyCode === 9) { stop(); closeList(); return; }
        if (!n) return;
        if (k === 'ArrowDown') { stop(); markAt(mark < 0 || mark >= n - 1 ? 0 : mark + 1); return; }
        if (k === 'ArrowUp') { stop(); markAt(mark <= 0 ? n - 1 : mark - 1); return; }
        if (k === 'Home') { stop(); markAt(0); return; }
        if (k === 'End') { stop(); markAt(n - 1); return; }
        if (k === 'Enter' || k === ' ') { stop(); if (mark >= 0) pick(mark); return; }
        if (k.length === 1 && !e.ctrlKey && !e.metaKey) {
          const ch = k.toLowerCase();
          const starts = (i) => opts[i]._text.toLowerCase().startsWith(ch);
          let hit = -1;
          for (let i = mark + 1; i < n; i++) if (starts(i)) { hit = i; break; }
          if (hit < 0) for (let i = 0; i < n; i++) if (starts(i)) { hit = i; break; }
          if (hit >= 0) { stop(); markAt(hit); }
        }
      });
      const outside = (e) => {
        if (el.contains(e.target) || (e.target.closest && e.target.closest('.sheet-listbtn'))) return;
        closeList();
      };
      const resized = () => closeList();
      d.addEventListener('pointerdown', outside, true);
      win.addEventListener('resize', resized);
      open = {
        el: el, grid: grid,
        unbind: [() => d.removeEventListener('pointerdown', outside, true), () => win.removeEventListener('resize', resized)],
      };
      markAt(current >= 0 ? current : 0);
      el.focus({ preventScroll: true });
      return true;
    }

    // Alt+Down: the selected cell's list, else the filter menu of a header cell;
    // caught before the grid, which would move the selection.
    const host = grid.host;
    if (host._adornKeys) host.removeEventListener('keydown', host._adornKeys, true);
    host._adornKeys = (e) => {
      if (!e.altKey || e.key !== 'ArrowDown' || grid.editing) return;
      if (openList()) { e.preventDefault(); e.stopPropagation(); return; }
      const f = filterOf ? filterOf() : null;
      const { c, r } = grid.sel;
      if (f && Array.isArray(f.range) && r === f.range[1] && c >= f.range[0] && c <= f.range[2] && openFilter) {
        e.preventDefault();
        e.stopPropagation();
        openFilter(c);
      }
    };
    host.addEventListener('keydown', host._adornKeys, true);

    return { refresh: refresh, openList: openList, closeList: closeList };
  }

  const SheetAdorn = { BUTTON, MAX_FILTER_BUTTONS, attach, closeList };
  root.SheetAdorn = SheetAdorn;
  if (typeof module === 'object' && module.exports) module.exports = SheetAdorn;
})(typeof globalThis !== 'undefined' ? globalThis : this);
