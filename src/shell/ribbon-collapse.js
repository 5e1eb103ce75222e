'use strict';
// Collapses the ribbon to its tab strip: a tab click then drops its panel
// over the document, out of the layout flow, so the document never moves.
// The application still chooses the active tab; this only decides whether
// the panel is in the flow, over the document or away. Reads the global
// RibbonFit.
(function (root) {
  const d = root.document;
  const SVG = 'http://www.w3.org/2000/svg';
  const CHOOSERS = 'summary, select, textarea, [aria-haspopup]:not([aria-haspopup="false"]), [data-keep-ribbon]';
  const COMMANDS = 'button, [role="button"], label, input, a, .ribbon-btn';
  const FOCUSABLE = 'button, [href], input, select, textarea, summary, [tabindex]:not([tabindex="-1"])';
  const controllers = new WeakMap();

  function element(x, within) {
    if (!x) return null;
    if (typeof x === 'string') return (within || d).querySelector(x);
    return x instanceof root.Element ? x : null;
  }

  function drawing(cls, path, stroke, caps) {
    const svg = d.createElementNS(SVG, 'svg');
    svg.setAttribute('class', cls);
    svg.setAttribute('viewBox', '0 0 16 16');
    svg.setAttribute('width', '16');
    svg.setAttribute('height', '16');
    svg.setAttribute('aria-hidden', 'true');
    const p = d.createElementNS(SVG, 'path');
    p.setAttribute('d', path);
    p.setAttribute('fill', 'none');
    p.setAttribute('stroke', 'currentColor');
    p.setAttribute('stroke-width', stroke);
    if (caps) p.setAttribute('stroke-linecap', 'round');
    p.setAttribute('stroke-linejoin', 'round');
    svg.appendChild(p);
    return svg;
  }

  function readStored(key, fallback) {
    if (!key) return fallback;
    try {
      const v = root.localStorage.getItem(key);
      return v === '1' ? true : v === '0' ? false : fallback;
    } catch (e) {
      return fallback;
    }
  }

  function store(key, collapsed) {
    if (!key) return;
    try { root.localStorage.setItem(key, collapsed ? '1' : '0'); } catch (e) { /* kept for this page only */ }
  }

  function usable(el) {
    if (el.disabled || el.tabIndex < 0 || !el.getClientRects().length) return false;
    return root.getComputedStyle(el).visibility !== 'hidden';
  }

  // The first open details element that holds no other open one.
  function innermostOpen(within) {
    const open = Array.from(within.querySelectorAll('details[open]'));
    return open.find((el) => !open.some((o) => o !== el && el.contains(o))) || null;
  }

  function isChooser(el) {
    if (!el) return false;
    if (el.closest(CHOOSERS)) return true;
    const input = el.closest('input');
    return !!input && !['checkbox', 'radio', 'button', 'submit'].includes(input.type);
  }

  function init(options) {
    const o = typeof options === 'string' ? { storageKey: options } : (options || {});
    const ribbon = element(o.ribbon || '.ribbon');
    if (!ribbon) return null;
    if (controllers.has(ribbon)) return controllers.get(ribbon);
    const tabs = element(o.tabs || '.ribbon-tabs', ribbon);
    const content = element(o.content || '.ribbon-content', ribbon);
    if (!tabs || !content) return null;
    if (!content.id) content.id = 'ribbon-content';
    const destination = o.destination || '[data-destination], [data-tab="file"]';
    const key = o.storageKey || null;
    let collapsed = readStored(key, !!o.collapsed);
    let open = false;
    let returnTo = null;

    const toggleBtn = d.createElement('button');
    toggleBtn.type = 'button';
    toggleBtn.className = 'ribbon-collapse-btn';
    toggleBtn.setAttribute('aria-controls', content.id);
    toggleBtn.appendChild(drawing('rc-up', 'M3.5 10.5 8 6l4.5 4.5', '1.6', true));
    toggleBtn.appendChild(drawing('rc-pin',
      'M9.8 1.8 14.2 6.2l-1.3.4-2.2 2.2.3 3-.9.9-2.6-2.6-3.7 3.7-.7-.7 3.7-3.7L3.2 6.8l.9-.9 3 .3 2.2-2.2z', '1.2', false));
    content.appendChild(toggleBtn);

    function activeTab() {
      return tabs.querySelector('.ribbon-tab.active') || tabs.querySelector('.ribbon-tab');
    }

    function paint() {
      ribbon.classList.toggle('is-collapsed', collapsed);
      ribbon.classList.toggle('is-open', collapsed && open);
      toggleBtn.setAttribute('aria-expanded', collapsed ? 'false' : 'true');
      toggleBtn.setAttribute('aria-label', collapsed ? 'Expand the ribbon' : 'Collapse the ribbon');
      toggleBtn.title = (collapsed ? 'Keep the ribbon open' : 'Collapse the ribbon') + ' (Ctrl+F1)';
      const away = collapsed && !open;
      content.setAttribute('aria-hidden', away ? 'true' : 'false');
      content.inert = away;
    }

    function changed() {
      paint();
      if (typeof o.onChange === 'function') o.onChange({ collapsed, open });
      const fit = root.RibbonFit;
      if (fit && typeof fit.relayout === 'function') fit.relayout();
    }

    function openOverlay(fromKeyboard) {
      if (!collapsed) return;
      if (!open) {
        const f = d.activeElement;
        returnTo = f && f !== d.body && !ribbon.contains(f) ? f : null;
      }
      open = true;
      changed();
      if (fromKeyboard) {
        const panel = content.querySelector('.ribbon-panel.active');
        const first = panel ? Array.from(panel.querySelectorAll(FOCUSABLE)).find(usable) : null;
        if (first) first.focus();
      }
    }

    function closeOverlay(giveBack) {
      if (!open) return;
      const f = d.activeElement;
      const inside = !!f && ribbon.contains(f) && f !== toggleBtn;
      for (const det of content.querySelectorAll('details[open]')) det.open = false;
      open = false;
      changed();
      if (giveBack !== false && inside) {
        const back = returnTo && returnTo.isConnected ? returnTo : activeTab();
        if (back) back.focus();
      }
      returnTo = null;
    }

    function setCollapsed(value) {
      if (collapsed === value) return;
      const hadFocus = d.activeElement === toggleBtn;
      if (open) closeOverlay(true);
      collapsed = value;
      open = false;
      store(key, collapsed);
      changed();
      if (collapsed && hadFocus) {
        const t = activeTab();
        if (t) t.focus();
      }
    }

    // Tabs: the application's own handler picks the active tab first.
    let closingActive = false;
    tabs.addEventListener('click', (ev) => {
      const tab = ev.target instanceof root.Element ? ev.target.closest('.ribbon-tab') : null;
      closingActive = !!tab && collapsed && open && tab.classList.contains('active') && !tab.matches(destination);
    }, true);
    tabs.addEventListener('click', (ev) => {
      const tab = ev.target instanceof root.Element ? ev.target.closest('.ribbon-tab') : null;
      const wasActive = closingActive;
      closingActive = false;
      if (!tab || !collapsed) return;
      if (tab.matches(destination)) { closeOverlay(false); return; }
      if (wasActive) { closeOverlay(true); return; }
      openOverlay(ev.detail === 0);
    });
    tabs.addEventListener('dblclick', (ev) => {
      const tab = ev.target instanceof root.Element ? ev.target.closest('.ribbon-tab') : null;
      if (!tab || tab.matches(destination)) return;
      setCollapsed(!collapsed);
    });

    function afterCommand(control) {
      root.setTimeout(() => {
        if (!open) return;
        const more = control.closest('details');
        if (more && content.contains(more)) more.open = false;
        const popup = content.querySelector('details[open]')
          || Array.from(content.querySelectorAll('.gallery')).some((g) => !g.hidden)
          || content.querySelector('[aria-haspopup]:not([aria-haspopup="false"])[aria-expanded="true"]');
        if (!popup) closeOverlay(true);
      }, 0);
    }

    content.addEventListener('click', (ev) => {
      if (!collapsed || !open || !(ev.target instanceof root.Element)) return;
      const control = ev.target.closest(COMMANDS);
      if (!control || !content.contains(control)) return;
      if (control === toggleBtn || toggleBtn.contains(control)) return;
      if (isChooser(ev.target) || isChooser(control)) return;
      afterCommand(control);
    }, true);
    content.addEventListener('change', (ev) => {
      if (!collapsed || !open) return;
      const t = ev.target;
      if (t instanceof root.HTMLSelectElement || (t instanceof root.HTMLInputElement && t.type === 'color')) {
        root.setTimeout(() => closeOverlay(true), 0);
      }
    });

    d.addEventListener('pointerdown', (ev) => {
      if (!open) return;
      const t = ev.target;
      if (t instanceof root.Node && ribbon.contains(t)) return;
      if (o.keep && t instanceof root.Element && t.closest(o.keep)) return;
      closeOverlay(false);
    }, true);
    root.addEventListener('blur', () => {
      root.setTimeout(() => {
        if (open && d.activeElement && d.activeElement.tagName === 'IFRAME') closeOverlay(false);
      }, 0);
    });

    function handleKey(ev) {
      if (ev.key === 'F1' && ev.ctrlKey && !ev.altKey && !ev.shiftKey && !ev.metaKey) {
        ev.preventDefault();
        setCollapsed(!collapsed);
        return true;
      }
      if (ev.key === 'Escape' && open) {
        ev.preventDefault();
        const inner = innermostOpen(content);
        if (inner) {
          inner.open = false;
          const s = inner.querySelector(':scope > summary');
          if (s) s.focus();
        } else {
          closeOverlay(true);
        }
        return true;
      }
      return false;
    }
    d.addEventListener('keydown', handleKey, true);

    toggleBtn.addEventListener('click', () => setCollapsed(!collapsed));

    paint();
    const controller = {
      toggle: () => setCollapsed(!collapsed),
      collapse: () => setCollapsed(true),
      expand: () => setCollapsed(false),
      open: () => openOverlay(false),
      close: () => closeOverlay(true),
      isCollapsed: () => collapsed,
      isOpen: () => collapsed && open,
      handleKey,
    };
    controllers.set(ribbon, controller);
    return controller;
  }

  root.QiroRibbonCollapse = { init };
})(typeof window !== 'undefined' ? window : globalThis);
