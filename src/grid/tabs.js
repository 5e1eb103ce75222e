'use strict';
// The strip of sheet names under the grid. A view over the workbook: it
// keeps no list of names and no active index of its own, so every action
// asks the workbook and then redraws from what the workbook says.
// Reads no other module's global.
(function (root) {
  const DRAG_PX = 4;

  class Tabs {
    constructor(host, book, onChange) {
      this.host = host;
      this.book = book;
      this.onChange = typeof onChange === 'function' ? onChange : null;
      this.editing = null;
      this.dragging = null;
      this.confirming = null;
      this.costs = null;
      this.refuseName = null;
      this.onRefused = null;
      this.onContext = null;
      host.classList.add('sheet-tabs');
      this.bind();
      this.render();
    }

    changed(reason, entry) { if (this.onChange) this.onChange(reason, entry); }

    tabOf(target) {
      const n = target && target.closest ? target.closest('.sheet-tab') : null;
      return n && this.host.contains(n) ? n : null;
    }

    idOf(node) {
      const raw = node.getAttribute('data-id');
      const n = Number(raw);
      return this.book.get(n) ? n : raw;
    }

    bind() {
      const d = root.document;
      const listen = [];
      const on = (el, type, fn) => { el.addEventListener(type, fn); if (el === d) listen.push([type, fn]); };
      this.docListeners = listen;
      on(this.host, 'pointerdown', (e) => {
        if (this.editing || e.button !== 0) return;
        if (e.target.closest && e.target.closest('.sheet-tab-close')) return;
        const tab = this.tabOf(e.target);
        if (!tab) return;
        const id = this.idOf(tab);
        this.activate(id);
        this.dragging = { id: id, from: e.clientX, moved: false };
      });
      on(this.host, 'click', (e) => {
        if (this.editing) return;
        const close = e.target.closest && e.target.closest('.sheet-tab-close');
        if (close) {
          const tab = this.tabOf(close);
          if (tab) this.confirmRemove(this.idOf(tab));
          return;
        }
        this.cancelRemove();
        if (e.target.closest && e.target.closest('.sheet-tab-add')) this.add();
      });
      on(this.host, 'dblclick', (e) => {
        if (e.target.closest && e.target.closest('.sheet-tab-close')) return;
        const tab = this.tabOf(e.target);
        if (tab) this.beginRename(this.idOf(tab));
      });
      on(this.host, 'contextmenu', (e) => {
        const tab = this.tabOf(e.target);
        if (!tab || this.editing || typeof this.onContext !== 'function') return;
        e.preventDefault();
        this.onContext(this.idOf(tab), e.clientX, e.clientY);
      });
      on(d, 'pointermove', (e) => {
        const g = this.dragging;
        if (!g) return;
        if (!g.moved && Math.abs(e.clientX - g.from) < DRAG_PX) return;
        g.moved = true;
        const to = this.tabAt(e.clientX);
        if (to == null || to === this.indexOf(g.id)) return;
        this.book.reorder(g.id, to);
        this.render();
        this.changed('reorder');
      });
      on(d, 'pointerup', () => { this.dragging = null; });
      on(d, 'pointerdown', (e) => {
        if (this.confirming != null && !this.host.contains(e.target)) this.cancelRemove();
      });
      on(d, 'keydown', (e) => {
        if (e.key === 'Escape' && this.confirming != null) this.cancelRemove();
      });
    }

    destroy() {
      for (const [type, fn] of this.docListeners || []) root.document.removeEventListener(type, fn);
      this.docListeners = [];
    }

    visible() {
      return this.book.sheets.filter((s) => !(s.keep && s.keep.hidden));
    }

    render() {
      if (this.editing) return;
      const d = root.document;
      const h = this.host;
      h.replaceChildren();
      const shown = this.visible();
      const activeId = this.book.activeId;
      for (const s of shown) {
        const asked = this.confirming === s.id;
        const locked = !!(s.keep && s.keep.protect);
        const tab = d.createElement('div');
        tab.className = 'sheet-tab' + (s.id === activeId ? ' is-active' : '') + (asked ? ' is-confirming' : '') + (locked ? ' is-protected' : '');
        tab.setAttribute('data-id', String(s.id));
        const label = d.createElement('span');
        label.className = 'sheet-tab-name';
        label.textContent = asked ? 'Delete ' + s.name + '?' : s.name;
        tab.appendChild(label);
        tab.title = asked ? this.why(s) : s.name + (locked ? ' (protected; right-click for Unprotect)' : '');
        if (shown.length > 1) {
          const x = d.createElement('span');
          x.className = 'sheet-tab-close';
          x.textContent = asked ? '\u2713' : '\u00d7';
          x.title = asked ? 'Delete ' + s.name + ' for good' : 'Delete ' + s.name;
          tab.appendChild(x);
        }
        h.appendChild(tab);
      }
      const add = d.createElement('button');
      add.type = 'button';
      add.className = 'sheet-tab-add';
      add.textContent = '+';
      add.title = 'New sheet';
      h.appendChild(add);
    }

    activate(id) {
      if (this.book.activeId === id) return;
      if (!this.book.activate(id)) return;
      this.render();
      this.changed('activate');
    }

    add() {
      const entry = this.book.add();
      this.book.activate(entry.id);
      this.render();
      this.changed('add', entry);
      return entry;
    }

    beginRename(id) {
      const entry = this.book.get(id);
      const tab = Array.from(this.host.querySelectorAll('.sheet-tab')).find((n) => n.getAttribute('data-id') === String(id));
      if (!entry || !tab) return;
      const input = root.document.createElement('input');
      input.type = 'text';
      input.className = 'sheet-tab-rename';
      input.value = entry.name;
      input.spellcheck = false;
      tab.replaceChildren(input);
      this.editing = { id: id, input: input };
      let done = false;
      const finish = (commit) => {
        if (done) return;
        done = true;
        const want = input.value.trim();
        this.editing = null;
        const now = this.book.nameFor(id);
        if (commit && want && want !== now) {
          const why = typeof this.refuseName === 'function' ? this.refuseName(want) : null;
          if (why) {
            if (this.onRefused) this.onRefused(why);
            this.render();
            return;
          }
          this.book.rename(id, want);
          this.render();
          this.changed('rename');
          return;
        }
        this.render();
      };
      input.addEventListener('keydown', (e) => {
        e.stopPropagation();
        if (e.key === 'Enter') { e.preventDefault(); finish(true); }
        else if (e.key === 'Escape') { e.preventDefault(); finish(false); }
      });
      for (const type of ['keyup', 'keypress', 'pointerdown', 'click', 'dblclick']) input.addEventListener(type, (e) => e.stopPropagation());
      input.addEventListener('blur', () => finish(true));
      input.focus();
      input.select();
    }

    confirmRemove(id) {
      if (this.confirming != null && this.confirming === id) { this.remove(id); return; }
      this.costs = typeof this.book.deletionCosts === 'function' ? this.book.deletionCosts(id) : null;
      this.confirming = id;
      this.render();
    }

    cancelRemove() {
      if (this.confirming == null) return;
      this.confirming = null;
      this.costs = null;
      this.render();
    }

    remove(id) {
      this.confirming = null;
      this.costs = null;
      if (!this.book.remove(id)) { this.render(); return; }
      this.render();
      this.changed('remove');
    }

    why(entry) {
      const head = 'Delete ' + entry.name;
      const k = this.costs;
      if (!k) return head;
      const reasons = [];
      if (k.hasContent) reasons.push('it has cells in it');
      if (k.readers === 1) reasons.push('1 formula refers to it');
      else if (k.readers > 1) reasons.push(k.readers + ' formulas refer to it');
      return reasons.length ? head + ': ' + reasons.join(', ') : head;
    }

    indexOf(id) { return this.book.sheets.findIndex((s) => s.id === id); }

    tabAt(clientX) {
      const tabs = Array.from(this.host.querySelectorAll('.sheet-tab'));
      if (!tabs.length) return null;
      let hit = tabs[tabs.length - 1];
      for (const t of tabs) {
        const r = t.getBoundingClientRect();
        if (r.left + r.width / 2 > clientX) { hit = t; break; }
      }
      return this.indexOf(this.idOf(hit));
    }
  }

  const SheetTabs = { Tabs: Tabs };
  root.SheetTabs = SheetTabs;
  if (typeof module === 'object' && module.exports) module.exports = SheetTabs;
})(typeof globalThis !== 'undefined' ? globalThis : this);
