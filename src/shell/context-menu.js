'use strict';
// The suite's one right-click menu. An application installs it with a
// provider that answers items for what is under the pointer; a field the
// provider has nothing for gets the shared text menu, so the engine's own
// menu (Back, Forward, Reload) never shows. The menu keeps itself inside the
// window, opens submenus to the side, works from the keyboard and gives focus
// back when it closes. Labels and reasons are set as text; only icon-set
// markup enters a menu.
// Reads the global Icons.
(function (root) {
  const GAP = 4; // kept from the window's edges
  const OVERLAP = 2; // a submenu over its parent item

  // ---- Pure rules.

  function isMac(nav) {
    const n = nav || root.navigator || {};
    const p = (n.userAgentData && n.userAgentData.platform) || n.platform || '';
    return /mac/i.test(p);
  }

  const MAC_KEYS = { Mod: '⌘', Shift: '⇧', Alt: '⌥', Ctrl: '⌃', Delete: '⌫' };

  // The keys "Mod+C" as this platform writes them.
  function shortcut(keys, mac) {
    if (!keys) return '';
    const m = mac === undefined ? isMac() : !!mac;
    if (m) return String(keys).split('+').map((k) => MAC_KEYS[k] || k).join('');
    return String(keys).replace(/\bMod\b/g, 'Ctrl');
  }

  function ariaKeys(keys, mac) {
    const m = mac === undefined ? isMac() : !!mac;
    return String(keys).replace(/\bMod\b/g, m ? 'Meta' : 'Control');
  }

  // Where a menu of w by h goes for the point x, y in a window vw by vh; a
  // submenu passes its parent item's rectangle {left, right, top}.
  function place(x, y, w, h, vw, vh, parent) {
    let left;
    let top;
    if (parent) {
      left = parent.right - OVERLAP;
      if (left + w > vw - GAP) left = parent.left - w + OVERLAP;
      top = parent.top - GAP;
    } else {
      left = x + w > vw - GAP ? x - w : x;
      top = y + h > vh - GAP ? y - h : y;
    }
    // The lower bound wins: a menu larger than the window scrolls inside itself.
    left = Math.max(GAP, Math.min(left, vw - w - GAP));
    top = Math.max(GAP, Math.min(top, vh - h - GAP));
    return { left: Math.round(left), top: Math.round(top) };
  }

  // The next entry from index `from` by `dir` (+1, -1), wrapping and skipping
  // separators; -1 when there is none. From -1 forward is the first, back the last.
  function step(entries, from, dir) {
    const n = entries.length;
    const start = from < 0 || from >= n ? (dir > 0 ? -1 : n) : from;
    for (let k = 1; k <= n; k++) {
      const i = (((start + dir * k) % n) + n) % n;
      if (!entries[i].separator) return i;
    }
    return -1;
  }

  // The first entry to focus; when all are disabled, the first that is not a
  // separator, so that its reason can still be read.
  function firstUsable(entries) {
    const i = entries.findIndex((e) => !e.separator && !e.disabled);
    return i >= 0 ? i : entries.findIndex((e) => !e.separator);
  }

  // Separators at the start, after another one and at the end are dropped, so
  // an item left out never leaves a gap.
  function tidy(items) {
    const out = [];
    for (const it of items || []) {
      if (!it) continue;
      if (it.separator) {
        if (out.length && !out[out.length - 1].separator) out.push(it);
      } else out.push(it);
    }
    while (out.length && out[out.length - 1].separator) out.pop();
    return out;
  }

  const FIELD_TYPES = new Set(['text', 'search', 'email', 'url', 'tel', 'password', 'number']);

  // The editable element at a right-click's target, or null.
  function editableFrom(target) {
    let el = target && target.nodeType === 3 ? target.parentElement : target;
    if (!el || typeof el.closest !== 'function') return null;
    const area = el.closest('textarea');
    if (area) return area;
    const input = el.closest('input');
    if (input) {
      const type = String(input.getAttribute('type') || 'text').toLowerCase();
      return FIELD_TYPES.has(type) ? input : null;
    }
    for (let e = el.closest('[contenteditable]'); e; e = e.parentElement && e.parentElement.closest('[contenteditable]')) {
      if (e.isContentEditable) return e;
    }
    return null;
  }

  function isField(el) {
    const tag = el && el.tagName ? el.tagName.toLowerCase() : '';
    return tag === 'input' || tag === 'textarea';
  }

  // What the text menu may do in an editable element.
  function textState(el) {
    if (!el) return { writable: false, selected: false, secret: false };
    if (isField(el)) {
      let selected = false;
      try {
        selected = el.selectionStart !== el.selectionEnd;
      } catch (e) {
        selected = false;
      }
      return {
        writable: !el.disabled && !el.readOnly,
        selected,
        secret: String(el.type || '').toLowerCase() === 'password',
      };
    }
    const doc = el.ownerDocument;
    const sel = doc && doc.getSelection ? doc.getSelection() : null;
    const selected = !!sel && !sel.isCollapsed && String(sel) !== '' && !!sel.anchorNode && el.contains(sel.anchorNode);
    return { writable: !!el.isContentEditable, selected, secret: false };
  }

  const NOT_EDITABLE = 'This field cannot be edited.';
  const SECRET = 'A password is not copied out of its field.';

  // The shared text menu for a state; act holds cut, copy, paste and selectAll.
  function textItems(state, act) {
    const s = state || {};
    const a = act || {};
    const cutWhy = !s.writable ? NOT_EDITABLE : s.secret ? SECRET : !s.selected ? 'Select some text to cut it.' : false;
    const copyWhy = s.secret ? SECRET : !s.selected ? 'Select some text to copy it.' : false;
    return [
      { label: 'Cut', icon: 'cut', shortcut: 'Mod+X', disabled: cutWhy, action: a.cut },
      { label: 'Copy', icon: 'copy', shortcut: 'Mod+C', disabled: copyWhy, action: a.copy },
      { label: 'Paste', icon: 'paste', shortcut: 'Mod+V', disabled: s.writable ? false : NOT_EDITABLE, action: a.paste },
      { separator: true },
      { label: 'Select All', icon: 'selectAll', shortcut: 'Mod+A', disabled: false, action: a.selectAll },
    ];
  }

  // ---- The open menu tree.

  // menus: one record per depth {el, entries: [{item, el}], index, parent}.
  let state = null;

  function doc() {
    return root.document;
  }

  function viewSize() {
    const de = doc().documentElement;
    const vw = (de && de.clientWidth) || root.innerWidth || 0;
    const vh = (de && de.clientHeight) || root.innerHeight || 0;
    return { vw, vh };
  }

  function iconMarkup(name) {
    const icons = root.Icons && root.Icons.ICONS;
    return name && icons && Object.prototype.hasOwnProperty.call(icons, name) ? icons[name] : '';
  }

  function draw(items, label, depth) {
    const d = doc();
    const shown = tidy(items);
    if (!shown.length) return null;
    const el = d.createElement('div');
    el.className = 'context-menu';
    el.setAttribute('role', 'menu');
    if (label) el.setAttribute('aria-label', String(label));
    el.dataset.depth = String(depth);
    const mac = isMac();
    const entries = shown.map((it) => {
      if (it.separator) {
        const sep = d.createElement('div');
        sep.className = 'context-menu-separator';
        sep.setAttribute('role', 'separator');
        el.appendChild(sep);
        return { item: it, el: sep, separator: true, disabled: true };
      }
      const b = d.createElement('button');
      b.type = 'button';
      b.tabIndex = -1;
      b.className = 'context-menu-item' + (it.danger ? ' danger' : '');
      if (typeof it.checked === 'boolean') {
        b.setAttribute('role', 'menuitemcheckbox');
        b.setAttribute('aria-checked', String(it.checked));
      } else b.setAttribute('role', 'menuitem');
      const hasSub = Array.isArray(it.submenu);
      if (hasSub) {
        b.setAttribute('aria-haspopup', 'menu');
        b.setAttribute('aria-expanded', 'false');
      }
      if (it.disabled) {
        b.setAttribute('aria-disabled', 'true');
        if (typeof it.disabled === 'string') {
          b.title = it.disabled;
          b.setAttribute('aria-description', it.disabled);
        }
      }
      const icon = d.createElement('span');
      icon.className = 'context-menu-icon';
      if (it.swatch) {
        const dot = d.createElement('span');
        dot.className = 'context-menu-swatch';
        dot.style.background = String(it.swatch);
        icon.appendChild(dot);
      } else {
        icon.innerHTML = iconMarkup(it.checked === true ? 'check' : it.icon);
      }
      const text = d.createElement('span');
      text.className = 'context-menu-label';
      text.textContent = it.label == null ? '' : String(it.label);
      const side = d.createElement('span');
      if (hasSub) {
        side.className = 'context-menu-arrow';
        side.textContent = '›';
      } else if (it.shortcut) {
        side.className = 'context-menu-shortcut';
        side.textContent = shortcut(it.shortcut, mac);
        b.setAttribute('aria-keyshortcuts', ariaKeys(it.shortcut, mac));
      } else if (it.swatch && it.checked) {
        side.className = 'context-menu-shortcut';
        side.textContent = '✓';
      }
      b.append(icon, text, side);
      el.appendChild(b);
      return { item: it, el: b, separator: false, disabled: !!it.disabled };
    });
    return { el, entries, index: -1, depth, parent: null };
  }

  function focusEntry(menu, i) {
    if (i < 0 || !menu.entries[i]) return;
    menu.index = i;
    menu.entries[i].el.focus({ preventScroll: true });
  }

  // Close the menus at `depth` and deeper, deepest first.
  function closeFrom(depth) {
    if (!state) return;
    while (state.menus.length > depth) {
      const m = state.menus.pop();
      if (m.parent) m.parent.el.setAttribute('aria-expanded', 'false');
      m.el.remove();
    }
  }

  function close(restore) {
    if (!state) return;
    const s = state;
    closeFrom(0);
    state = null;
    s.unlisten();
    const back = s.returnFocus;
    if (restore && back && back.isConnected && typeof back.focus === 'function') {
      back.focus({ preventScroll: true });
    }
  }

  function isOpen() {
    return !!state;
  }

  function inMenus(node) {
    return !!state && state.menus.some((m) => m.el.contains(node));
  }

  function openSub(menu, i, focusIt) {
    const entry = menu.entries[i];
    if (!entry || entry.disabled || !Array.isArray(entry.item.submenu)) return;
    const next = state.menus[menu.depth + 1];
    if (next && next.parent === entry) {
      if (focusIt) focusEntry(next, firstUsable(next.entries));
      return;
    }
    closeFrom(menu.depth + 1);
    const sub = draw(entry.item.submenu, entry.item.label, menu.depth + 1);
    if (!sub) return;
    sub.parent = entry;
    doc().body.appendChild(sub.el);
    state.menus.push(sub);
    entry.el.setAttribute('aria-expanded', 'true');
    wire(sub);
    const r = entry.el.getBoundingClientRect();
    const { vw, vh } = viewSize();
    const at = place(0, 0, sub.el.offsetWidth, sub.el.offsetHeight, vw, vh, r);
    sub.el.style.left = at.left + 'px';
    sub.el.style.top = at.top + 'px';
    if (focusIt) focusEntry(sub, firstUsable(sub.entries));
  }

  function choose(menu, i) {
    const entry = menu.entries[i];
    if (!entry || entry.separator || entry.disabled) return;
    if (Array.isArray(entry.item.submenu)) {
      openSub(menu, i, true);
      return;
    }
    close(true);
    if (typeof entry.item.action === 'function') entry.item.action();
  }

  function onKey(menu, ev) {
    const k = ev.key;
    const n = menu.entries;
    const done = () => {
      ev.preventDefault();
      ev.stopPropagation();
    };
    if (k === 'ArrowDown' || k === 'ArrowUp') {
      done();
      focusEntry(menu, step(n, menu.index, k === 'ArrowDown' ? 1 : -1));
    } else if (k === 'Home') {
      done();
      focusEntry(menu, step(n, -1, 1));
    } else if (k === 'End') {
      done();
      focusEntry(menu, step(n, -1, -1));
    } else if (k === 'Enter' || k === ' ') {
      done();
      choose(menu, menu.index);
    } else if (k === 'ArrowRight') {
      done();
      openSub(menu, menu.index, true);
    } else if (k === 'ArrowLeft' || k === 'Escape') {
      done();
      if (menu.depth > 0) {
        const parentMenu = state.menus[menu.depth - 1];
        const parentIndex = parentMenu.entries.indexOf(menu.parent);
        closeFrom(menu.depth);
        focusEntry(parentMenu, parentIndex);
      } else if (k === 'Escape') close(true);
    } else if (k === 'Tab' || ev.keyCode === 9) {
      done();
      close(true);
    } else if (k && k.length === 1 && k !== ' ' && !ev.ctrlKey && !ev.metaKey && !ev.altKey) {
      done();
      const want = k.toLowerCase();
      for (let j = 1; j <= n.length; j++) {
        const i = (((menu.index < 0 ? -1 : menu.index) + j) % n.length + n.length) % n.length;
        const e = n[i];
        if (!e.separator && String(e.item.label || '').toLowerCase().startsWith(want)) {
          focusEntry(menu, i);
          break;
        }
      }
    }
  }

  function wire(menu) {
    menu.el.addEventListener('keydown', (ev) => onKey(menu, ev));
    menu.entries.forEach((entry, i) => {
      if (entry.separator) return;
      const b = entry.el;
      b.addEventListener('focus', () => { menu.index = i; });
      b.addEventListener('mouseenter', () => {
        if (!state || !state.menus.includes(menu)) return;
        focusEntry(menu, i);
        if (!entry.disabled && Array.isArray(entry.item.submenu)) openSub(menu, i, false);
        else closeFrom(menu.depth + 1);
      });
      b.addEventListener('click', (ev) => {
        ev.preventDefault();
        choose(menu, i);
      });
    });
  }

  // Opens items at the point; answers the menu element, or null when no item
  // remains to show.
  function open(items, options) {
    const o = options || {};
    close(false);
    const d = doc();
    const menu = draw(items, o.label, 0);
    if (!menu) return null;
    const returnFocus = o.returnFocus || d.activeElement;
    d.body.appendChild(menu.el);
    const touch = !!o.touch;
    const width = root.innerWidth;
    const onPress = (ev) => { if (!inMenus(ev.target)) close(false); };
    const onScroll = (ev) => { if (!touch && !inMenus(ev.target)) close(false); };
    const onResize = () => { if (!touch || root.innerWidth !== width) close(false); };
    const onBlur = () => { if (!touch) close(false); };
    state = {
      menus: [menu],
      returnFocus,
      touch,
      width,
      unlisten() {
        d.removeEventListener('pointerdown', onPress, true);
        d.removeEventListener('mousedown', onPress, true);
        d.removeEventListener('scroll', onScroll, true);
        root.removeEventListener('resize', onResize);
        root.removeEventListener('blur', onBlur);
      },
    };
    wire(menu);
    const { vw, vh } = viewSize();
    const at = place(Number(o.x) || 0, Number(o.y) || 0, menu.el.offsetWidth, menu.el.offsetHeight, vw, vh, null);
    menu.el.style.left = at.left + 'px';
    menu.el.style.top = at.top + 'px';
    focusEntry(menu, firstUsable(menu.entries));
    d.addEventListener('pointerdown', onPress, true);
    d.addEventListener('mousedown', onPress, true);
    d.addEventListener('scroll', onScroll, true);
    root.addEventListener('resize', onResize);
    root.addEventListener('blur', onBlur);
    return menu.el;
  }

  // ---- The text menu's actions.

  let live = null;

  function announce(sentence) {
    const d = doc();
    if (!live || !live.isConnected) {
      live = d.getElementById('context-menu-live');
      if (!live) {
        live = d.createElement('div');
        live.id = 'context-menu-live';
        live.className = 'context-menu-live';
        live.setAttribute('role', 'status');
        live.setAttribute('aria-live', 'polite');
        d.body.appendChild(live);
      }
    }
    live.textContent = sentence;
  }

  // What was selected at the right-click, and how to put it back.
  function remember(el) {
    const edoc = el.ownerDocument;
    let start = 0;
    let end = 0;
    let range = null;
    if (isField(el)) {
      try {
        start = el.selectionStart || 0;
        end = el.selectionEnd || 0;
      } catch (e) {
        start = 0;
        end = 0;
      }
    } else {
      const sel = edoc.getSelection();
      range = sel && sel.rangeCount ? sel.getRangeAt(0).cloneRange() : null;
    }
    const restore = () => {
      if (el.isConnected) el.focus({ preventScroll: true });
      if (isField(el)) {
        try {
          el.setSelectionRange(start, end);
        } catch (e) {
          /* a field without a selection (number) keeps its caret */
        }
      } else if (range) {
        const sel = edoc.getSelection();
        sel.removeAllRanges();
        sel.addRange(range);
      }
    };
    const selectedText = () => {
      if (isField(el)) return String(el.value).slice(Math.min(start, end), Math.max(start, end));
      return range ? range.toString() : '';
    };
    return { restore, selectedText };
  }

  // Replaces a field's selection with text, caret after it, and says so
  // with an input event; an editable area takes the document's command.
  function replaceSelection(el, text, inputType) {
    const edoc = el.ownerDocument;
    if (!isField(el)) {
      edoc.execCommand(text ? 'insertText' : 'delete', false, text);
      return;
    }
    try {
      const s = el.selectionStart == null ? el.value.length : el.selectionStart;
      const e = el.selectionEnd == null ? s : el.selectionEnd;
      el.setRangeText(text, s, e, 'end');
    } catch (err) {
      // A number field has no selection to replace; the editing command has.
      edoc.execCommand(text ? 'insertText' : 'delete', false, text);
      return;
    }
    const Ev = (edoc.defaultView && edoc.defaultView.InputEvent) || root.InputEvent;
    el.dispatchEvent(new Ev('input', { bubbles: true, inputType, data: text || null }));
  }

  function runCommand(edoc, name) {
    try {
      return !!edoc.execCommand(name);
    } catch (e) {
      return false;
    }
  }

  function clipboardOf(el) {
    const view = el.ownerDocument.defaultView || root;
    const nav = view.navigator || root.navigator;
    return nav && nav.clipboard ? nav.clipboard : null;
  }

  function textActions(el, kept) {
    const edoc = el.ownerDocument;
    const out = (cut) => () => {
      kept.restore();
      if (runCommand(edoc, cut ? 'cut' : 'copy')) return;
      const clip = clipboardOf(el);
      if (!clip || typeof clip.writeText !== 'function') return;
      const text = kept.selectedText();
      clip.writeText(text).then(() => {
        if (!cut) return;
        kept.restore();
        replaceSelection(el, '', 'deleteByCut');
      }, () => {});
    };
    const fallback = () => {
      kept.restore();
      if (runCommand(edoc, 'paste')) return;
      announce('This window cannot read the clipboard. Paste with ' + shortcut('Mod+V') + '.');
    };
    const paste = () => {
      kept.restore();
      const clip = clipboardOf(el);
      if (!clip || typeof clip.readText !== 'function') {
        fallback();
        return;
      }
      let reading;
      try {
        reading = clip.readText();
      } catch (e) {
        fallback();
        return;
      }
      Promise.resolve(reading).then((text) => {
        kept.restore();
        replaceSelection(el, String(text == null ? '' : text), 'insertFromPaste');
      }, fallback);
    };
    const selectAll = () => {
      if (el.isConnected) el.focus({ preventScroll: true });
      if (isField(el)) el.select();
      else edoc.getSelection().selectAllChildren(el);
    };
    return { cut: out(true), copy: out(false), paste, selectAll };
  }

  // ---- Installing on a document.

  let seq = 0;

  function install(a, b) {
    const o = typeof a === 'string' || typeof b === 'function' ? { label: a, provide: b } : a || {};
    const d = o.doc || doc();
    const frame = o.frame || null;
    const provide = typeof o.provide === 'function' ? o.provide : () => null;
    let lastPointer = '';

    const toTop = (x, y) => {
      if (!frame) return { x, y };
      const r = frame.getBoundingClientRect();
      const sx = frame.clientWidth ? r.width / frame.clientWidth : 1;
      const sy = frame.clientHeight ? r.height / frame.clientHeight : 1;
      return { x: r.left + x * sx, y: r.top + y * sy };
    };

    const offer = (ev, target, x, y, touch) => {
      const n = ++seq;
      const editable = editableFrom(target);
      const kept = editable ? remember(editable) : null;
      const focused = d.activeElement;
      const at = toTop(x, y);
      const show = (items) => {
        if (n !== seq) return;
        const opts = { x: at.x, y: at.y, label: o.label, returnFocus: focused, touch };
        if (Array.isArray(items) && items.length) open(items, opts);
        else if (editable) open(textItems(textState(editable), textActions(editable, kept)), opts);
      };
      let answer;
      try {
        answer = provide(ev, target);
      } catch (e) {
        answer = null;
      }
      if (answer && typeof answer.then === 'function') answer.then(show, () => show(null));
      else show(answer);
    };

    const onPointer = (ev) => {
      lastPointer = ev.pointerType || '';
      // The menu lives in the top window; a press in a frame's document is outside it.
      if (d !== doc() && isOpen()) close(false);
    };
    const onContext = (ev) => {
      if (ev.defaultPrevented) return;
      ev.preventDefault();
      const touch = ev.pointerType === 'touch' || lastPointer === 'touch';
      offer(ev, ev.target, ev.clientX, ev.clientY, touch);
    };
    const onKeyDown = (ev) => {
      if (!(ev.key === 'ContextMenu' || (ev.key === 'F10' && ev.shiftKey))) return;
      if (inMenus(ev.target)) return;
      const t = d.activeElement || d.body;
      ev.preventDefault();
      const r = t.getBoundingClientRect();
      offer(ev, t, r.left + Math.min(24, r.width / 2), r.top + Math.min(r.height, 24), false);
    };
    d.addEventListener('pointerdown', onPointer, true);
    d.addEventListener('contextmenu', onContext);
    d.addEventListener('keydown', onKeyDown);
    return () => {
      d.removeEventListener('pointerdown', onPointer, true);
      d.removeEventListener('contextmenu', onContext);
      d.removeEventListener('keydown', onKeyDown);
    };
  }

  const ContextMenu = {
    install, open, close, isOpen,
    place, step, firstUsable, shortcut, textItems, textState, editableFrom,
  };
  root.ContextMenu = ContextMenu;
  if (typeof module === 'object' && module.exports) module.exports = ContextMenu;
})(typeof globalThis !== 'undefined' ? globalThis : this);
