'use strict';
// The phone ribbon: below 600 dp a bar at the bottom with five command slots
// and More, a sheet of every phone command by tab, and undo, redo and save on
// screen. It edits nothing itself: each button clicks the desktop control, so
// a command has one handler whatever surface asked for it.
// Reads RibbonSlots and the icon set (ShellIcons) when installed.
(function (root) {
  const list = (v) => (Array.isArray(v) ? v : []);

  function readRecents(storage, key) {
    try {
      const v = JSON.parse(storage.getItem(key));
      return Array.isArray(v) ? v.filter((x) => typeof x === 'string') : [];
    } catch (_) { return []; }
  }

  function writeRecents(storage, key, recents) {
    try { storage.setItem(key, JSON.stringify(recents)); } catch (_) { /* lasts for this run */ }
  }

  function install(options) {
    const o = options || {};
    const Slots = root.RibbonSlots;
    const d = o.root || root.document;
    const win = d.defaultView || root;
    const html = d.documentElement;
    const registry = list(o.registry);
    const tabs = list(o.tabs);
    const byId = new Map(registry.filter((c) => c && typeof c.id === 'string').map((c) => [c.id, c]));
    const barCommands = registry.filter((c) => c && c.phone === true && c.bar);
    const key = o.storageKey || 'qiro-phone-recent';
    let storage = null;
    try { storage = win.localStorage; } catch (_) { storage = null; }
    const icons = () => root.ShellIcons || root.Icons || null;

    let recents = storage ? readRecents(storage, key) : [];
    let context = 'text';
    let tab = tabs.length ? tabs[0].id : null;
    let tabChosen = false;
    let layout = null;
    let els = null;
    let shown = [];
    let lastBar = null;
    let pending = false;
    let kb = -1;

    function widthDp() {
      if (typeof o.width === 'function') {
        try {
          const w = o.width();
          if (typeof w === 'number' && Number.isFinite(w)) return w;
        } catch (_) { /* the window's width below */ }
      }
      return win.innerWidth;
    }

    // ---- Buttons

    const parsed = new Map();
    function iconNode(name) {
      const set = icons();
      if (!name || !set || !set.ICONS || !Object.prototype.hasOwnProperty.call(set.ICONS, name)) return null;
      let t = parsed.get(name);
      if (!t) { t = d.createElement('template'); t.innerHTML = set.ICONS[name]; parsed.set(name, t); }
      return t.content.cloneNode(true);
    }

    // The desktop controls, looked up again once one has left the page.
    const controls = new Map();
    function controlOf(cmd) {
      if (!cmd || !cmd.control) return null;
      let el = controls.get(cmd.control);
      if (!el || !el.isConnected) {
        el = d.getElementById(cmd.control);
        if (el) controls.set(cmd.control, el); else controls.delete(cmd.control);
      }
      return el || null;
    }

    function drawing(cmd) {
      const control = controlOf(cmd);
      const own = control ? control.querySelector('.ribbon-icon svg, .swatch-icon svg') : null;
      if (own) return own.cloneNode(true);
      return iconNode(cmd.icon);
    }

    // Pressing never takes the focus: a cell's keyboard must stay up.
    const keepFocus = (e) => e.preventDefault();

    function button(classes, label, art, text, onClick) {
      const b = d.createElement('button');
      b.type = 'button';
      b.className = classes;
      b.setAttribute('aria-label', label);
      if (art) {
        const icon = d.createElement('span');
        icon.className = 'phone-icon';
        icon.setAttribute('aria-hidden', 'true');
        icon.appendChild(art);
        b.appendChild(icon);
      }
      if (text) {
        const span = d.createElement('span');
        span.className = 'phone-label';
        span.textContent = text;
        b.appendChild(span);
      }
      b.addEventListener('mousedown', keepFocus);
      b.addEventListener('click', onClick);
      return b;
    }

    function commandButton(cmd, classes) {
      const art = drawing(cmd);
      const text = cmd.bar && art ? '' : (cmd.short || cmd.label);
      const b = button(classes || 'phone-btn', cmd.label, art, text, () => run(cmd.id));
      b.dataset.cmd = cmd.id;
      return b;
    }

    // Each command's button is made once per build and reused by every draw.
    const slotButtons = new Map();
    const cellButtons = new Map();
    function cached(cache, id, classes) {
      let b = cache.get(id);
      if (!b) { b = commandButton(byId.get(id), classes); cache.set(id, b); }
      return b;
    }

    function setFlag(el, name, on) {
      if (el.hasAttribute(name) !== on) el.toggleAttribute(name, on);
    }

    function mirror(b) {
      const cmd = byId.get(b.dataset.cmd);
      const control = controlOf(cmd);
      setFlag(b, 'disabled', !control || control.disabled === true);
      const on = !!control && (control.getAttribute('aria-pressed') === 'true' || control.classList.contains('active'));
      if (b.classList.contains('on') !== on) {
        b.classList.toggle('on', on);
        if (on) b.setAttribute('aria-pressed', 'true'); else b.removeAttribute('aria-pressed');
      }
    }

    function sameChildren(parent, want) {
      const now = parent.children;
      if (now.length !== want.length) return false;
      for (let i = 0; i < want.length; i++) if (now[i] !== want[i]) return false;
      return true;
    }

    // ---- Running a command

    function run(id) {
      const cmd = byId.get(id);
      if (!cmd || !cmd.control) return false;
      const control = controlOf(cmd);
      if (!control || control.disabled) return false;
      control.click();
      if (!cmd.bar) {
        recents = Slots.recordUse(recents, id, Slots.RECENT);
        if (storage) writeRecents(storage, key, recents);
      }
      draw();
      // A control that shows its new state a moment later is mirrored then.
      schedule();
      return true;
    }

    // ---- Drawing

    function reportBar() {
      if (typeof o.hostBar !== 'function') return;
      const writable = !html.classList.contains('phone-readonly');
      const state = {};
      for (const cmd of barCommands) {
        const control = controlOf(cmd);
        state[cmd.id] = writable && !!control && control.disabled !== true;
      }
      const text = JSON.stringify(state);
      if (text === lastBar) return;
      lastBar = text;
      try {
        const p = o.hostBar(state);
        if (p && typeof p.catch === 'function') p.catch(() => {});
      } catch (_) { /* the host may refuse */ }
    }

    // The slots change only with the context or the recent list.
    let chosenFor = null;
    function chooseSlots() {
      const key = context + '\u0000' + recents.join('\u0000');
      if (chosenFor !== key) { shown = Slots.chooseSlots(registry, { context, recents }); chosenFor = key; }
      return shown;
    }

    function draw() {
      if (!els) return;
      reportBar();
      chooseSlots();
      const want = shown.map((id) => cached(slotButtons, id, 'phone-btn'));
      if (!sameChildren(els.slots, want)) els.slots.replaceChildren(...want);
      for (const b of want) mirror(b);
      for (const b of els.top ? els.top.children : []) mirror(b);
      if (els.bar.dataset.context !== context) els.bar.dataset.context = context;
      if (!els.sheet.hidden) drawSheet();
    }

    const groups = Slots.sheetTabs(registry, tabs);
    function drawSheet() {
      let group = groups.find((g) => g.tab === tab);
      if (!group && groups.length) { group = groups[0]; tab = group.tab; }
      const labels = new Map(tabs.map((t) => [t.id, t.label]));
      if (els.tabButtons.length !== groups.length || els.tabButtons.some((b, i) => b.dataset.tab !== groups[i].tab)) {
        els.tabButtons = groups.map((g) => {
          const b = button('phone-tab', labels.get(g.tab) || g.tab, null, labels.get(g.tab) || g.tab, () => {
            tab = g.tab;
            tabChosen = true;
            drawSheet();
          });
          b.setAttribute('role', 'tab');
          b.dataset.tab = g.tab;
          return b;
        });
        els.tabs.replaceChildren(...els.tabButtons);
      }
      for (const b of els.tabButtons) {
        const on = String(b.dataset.tab === tab);
        if (b.getAttribute('aria-selected') !== on) b.setAttribute('aria-selected', on);
      }
      const want = group ? group.commands.map((id) => cached(cellButtons, id, 'phone-btn phone-cell')) : [];
      if (!sameChildren(els.grid, want)) els.grid.replaceChildren(...want);
      for (const b of want) {
        const cmd = byId.get(b.dataset.cmd);
        const off = !list(cmd.contexts).includes(context) && !list(cmd.contexts).includes('any');
        if (b.classList.contains('off-context') !== off) b.classList.toggle('off-context', off);
        mirror(b);
      }
    }

    function setSheet(open) {
      if (!els || open === !els.sheet.hidden) return;
      if (open && !tabChosen) {
        const has = (id) => tabs.some((t) => t.id === id);
        if (context === 'table' && has('table')) tab = 'table';
        else if (context === 'image' && has('picture')) tab = 'picture';
      }
      els.sheet.hidden = !open;
      els.more.setAttribute('aria-expanded', String(open));
      html.classList.toggle('phone-sheet-open', open);
      if (open) drawSheet();
    }

    // ---- Building and removing

    function build() {
      const body = d.body;
      const top = typeof o.hostBar === 'function' ? null : d.createElement('div');
      if (top) {
        top.className = 'phone-top';
        top.setAttribute('role', 'toolbar');
        top.setAttribute('aria-label', 'Document');
        for (const cmd of barCommands) top.appendChild(commandButton(cmd, 'phone-btn phone-top-btn'));
      }
      const sheet = d.createElement('div');
      sheet.className = 'phone-sheet';
      sheet.id = 'phone-sheet';
      sheet.hidden = true;
      const tabList = d.createElement('div');
      tabList.className = 'phone-tabs';
      tabList.setAttribute('role', 'tablist');
      const grid = d.createElement('div');
      grid.className = 'phone-grid';
      sheet.append(tabList, grid);
      const bar = d.createElement('div');
      bar.className = 'phone-bar';
      bar.setAttribute('role', 'toolbar');
      bar.setAttribute('aria-label', 'Formatting');
      const slots = d.createElement('div');
      slots.className = 'phone-slots';
      const more = button('phone-btn phone-more', 'More commands', iconNode('more'), 'More', () => setSheet(els.sheet.hidden));
      more.setAttribute('aria-expanded', 'false');
      more.setAttribute('aria-controls', 'phone-sheet');
      bar.append(slots, more);
      if (top) body.appendChild(top);
      body.append(sheet, bar);
      els = { top, sheet, tabs: tabList, tabButtons: [], grid, bar, slots, more };
    }

    function teardown() {
      if (!els) return;
      for (const el of [els.top, els.sheet, els.bar]) if (el) el.remove();
      els = null;
      slotButtons.clear();
      cellButtons.clear();
      shown = [];
      chosenFor = null;
    }

    function lay() {
      const next = Slots.layoutFor(widthDp());
      if (next === layout) return;
      layout = next;
      if (next === 'phone') {
        html.classList.add('phone-ribbon');
        html.classList.toggle('phone-hostbar', typeof o.hostBar === 'function');
        build();
        schedule();
      } else {
        html.classList.remove('phone-ribbon', 'phone-hostbar', 'phone-sheet-open');
        teardown();
      }
    }

    // ---- Measuring

    function measure() {
      pending = false;
      let next = 'text';
      try { next = Slots.contextOf(typeof o.facts === 'function' ? o.facts() : {}); } catch (_) { next = 'text'; }
      if (next !== context) { context = next; tabChosen = false; }
      draw();
    }

    function schedule() {
      if (pending) return;
      pending = true;
      if (typeof win.requestAnimationFrame === 'function') win.requestAnimationFrame(measure);
      else win.setTimeout(measure, 16);
    }

    // Where the on-screen keyboard covers the page instead of resizing it.
    function keyboard() {
      const vv = win.visualViewport;
      const h = vv ? Math.max(0, Math.round(win.innerHeight - vv.height - vv.offsetTop)) : 0;
      if (h === kb) return;
      kb = h;
      html.style.setProperty('--phone-kb', h + 'px');
    }

    lay();
    keyboard();
    win.addEventListener('resize', () => { lay(); keyboard(); schedule(); });
    if (win.visualViewport) win.visualViewport.addEventListener('resize', keyboard);
    d.addEventListener('selectionchange', schedule);
    if (typeof o.watch === 'function') o.watch(schedule);
    schedule();

    return {
      refresh: schedule,
      press: (id) => { const cmd = byId.get(id); return cmd && cmd.bar && cmd.phone === true ? run(id) : false; },
      context: () => context,
      slots: () => shown.slice(),
      recents: () => recents.slice(),
      openSheet: () => setSheet(true),
      closeSheet: () => setSheet(false),
    };
  }

  const RibbonMobile = { install };
  root.RibbonMobile = RibbonMobile;
  if (typeof module === 'object' && module.exports) module.exports = RibbonMobile;
})(typeof globalThis !== 'undefined' ? globalThis : this);
