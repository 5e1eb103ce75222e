'use strict';
// Fits each ribbon panel to the window: controls marked data-shed move into
// their group's More, one group at a time in turn, until the panel fits;
// widening puts them back. A control is moved, never copied, so its id and
// listeners stay one. Reads no globals.
(function (root) {
  const d = root.document;
  const records = new WeakMap();
  const ownTitles = new WeakMap();
  let running = false;
  let pending = false;

  function shedOrder(el) {
    const raw = el.getAttribute('data-shed');
    if (raw === null || raw.trim() === '') return null;
    const n = Number(raw);
    return Number.isFinite(n) ? n : null;
  }

  function floorOf(group) {
    const n = Number(group.getAttribute('data-floor'));
    return Number.isInteger(n) && n >= 1 ? n : 1;
  }

  function sheddable(group) {
    return Array.from(group.querySelectorAll('[data-shed]')).filter((el) => shedOrder(el) !== null);
  }

  // Read once: the group's controls where the application put them.
  function readGroup(group) {
    const menu = group.querySelector('[data-more-menu]');
    const more = menu ? menu.closest('details') : null;
    const all = sheddable(group);
    const items = all.filter((el) => !(menu && menu.contains(el))).map((el, doc) => ({
      el,
      order: shedOrder(el),
      doc,
      parent: el.parentNode,
      next: el.nextSibling,
      index: Array.prototype.indexOf.call(el.parentNode.childNodes, el),
    }));
    items.sort((a, b) => a.order - b.order || a.doc - b.doc);
    return { group, menu, more, items, floor: floorOf(group), total: all.length, shed: [], queue: [] };
  }

  // A shed control leaves a comment where it stood, so it goes back to its
  // exact place whatever else moved; should the application have rebuilt
  // the row, it goes before its old next sibling, else at the row's end.
  function restore(it) {
    const mark = it.mark;
    it.mark = null;
    if (mark && mark.parentNode === it.parent) it.parent.replaceChild(it.el, mark);
    else if (it.next && it.next.parentNode === it.parent) it.parent.insertBefore(it.el, it.next);
    else it.parent.appendChild(it.el);
    if (mark && mark.parentNode) mark.remove();
  }

  function shedItem(rec, it) {
    it.mark = d.createComment('shed');
    it.el.parentNode.replaceChild(it.mark, it.el);
    shedBox(rec).appendChild(it.el);
    rec.shed.push(it);
  }

  function putBack(rec) {
    const back = rec.shed.slice().sort((a, b) => b.index - a.index);
    for (const it of back) restore(it);
    rec.shed = [];
    dropEmptyBox(rec);
  }

  // With nothing shed the box goes, so the markup is as it was.
  function dropEmptyBox(rec) {
    const box = rec.menu && !rec.shed.length ? rec.menu.querySelector(':scope > .more-shed') : null;
    if (box && !box.firstChild) box.remove();
  }

  function recordOf(group) {
    let rec = records.get(group);
    if (rec && rec.total !== sheddable(group).length) {
      putBack(rec);
      rec = null;
    }
    if (!rec) {
      rec = readGroup(group);
      records.set(group, rec);
    }
    return rec;
  }

  function rowsOf(group) {
    return Array.from(group.querySelectorAll('.ribbon-row')).filter((r) => r.closest('.ribbon-group') === group
      && !r.closest('[data-more-menu]'));
  }

  function updateRows(rec) {
    for (const row of rowsOf(rec.group)) row.hidden = row.children.length === 0;
  }

  function shedBox(rec) {
    let box = rec.menu.querySelector(':scope > .more-shed');
    if (!box) {
      box = d.createElement('div');
      box.className = 'more-shed';
      rec.menu.insertBefore(box, rec.menu.firstChild);
    }
    return box;
  }

  function labelOf(group) {
    return Array.from(group.children).find((el) => el.classList.contains('ribbon-group-label')) || null;
  }

  function updateMore(rec) {
    const more = rec.more;
    if (!more) return;
    const empty = rec.shed.length === 0;
    if (!more.hasAttribute('data-permanent')) more.hidden = empty;
    if (empty && more.open) more.open = false;
    const collapsed = rec.queue.length > 0 && rec.shed.length === rec.queue.length;
    more.classList.toggle('collapsed', collapsed);
    const label = labelOf(rec.group);
    if (label) label.hidden = collapsed;
    const summary = more.querySelector(':scope > summary');
    if (!summary) return;
    const name = label && label.textContent.trim() ? label.textContent.trim() : 'More';
    let span = summary.querySelector(':scope > .more-name');
    if (collapsed) {
      if (!span) {
        span = d.createElement('span');
        span.className = 'more-name';
        summary.appendChild(span);
        if (!ownTitles.has(summary)) ownTitles.set(summary, summary.getAttribute('title'));
      }
      span.textContent = name;
      summary.title = name;
    } else {
      if (span) span.remove();
      // The tooltip the markup gave it comes back, so widening restores the
      // markup as it was.
      if (ownTitles.has(summary)) {
        const own = ownTitles.get(summary);
        ownTitles.delete(summary);
        if (summary.title === name) {
          if (own === null) summary.removeAttribute('title'); else summary.setAttribute('title', own);
        }
      }
    }
  }

  // A label is as wide as its group: its words alone are measured.
  function textWidth(el) {
    if (!el) return 0;
    const range = d.createRange();
    range.selectNodeContents(el);
    return range.getBoundingClientRect().width;
  }

  function hasBox(el) { return el.getClientRects().length > 0; }

  // The order the controls leave in: round after round each group gives up
  // its next control, first keeping the floors, then through them. It does
  // not depend on widths, only where it stops does.
  function shedSequence(recs) {
    const seq = [];
    const count = recs.map(() => 0);
    const cap = recs.reduce((n, r) => n + r.queue.length, 0) + 1;
    for (const keepFloor of [true, false]) {
      for (let round = 0; round < cap; round++) {
        let moved = false;
        recs.forEach((rec, i) => {
          if (!rec.menu) return;
          const limit = keepFloor ? rec.queue.length - rec.floor : rec.queue.length;
          if (count[i] >= limit) return;
          seq.push([i, rec.queue[count[i]]]);
          count[i]++;
          moved = true;
        });
        if (!moved) break;
      }
    }
    return seq;
  }

  function fits(panel) { return panel.scrollWidth <= panel.clientWidth; }

  // Guesses from one measure how many moves it takes: each group is as wide
  // as its widest row or its label.
  function estimate(panel, recs, seq) {
    let excess = panel.scrollWidth - panel.clientWidth;
    if (excess <= 0) return 0;
    const GAP = 3;
    const MORE = 28;
    const model = recs.map((rec) => {
      const rows = rowsOf(rec.group);
      const widths = rows.map((r) => r.getBoundingClientRect().width);
      const label = labelOf(rec.group);
      const labelW = textWidth(label);
      const moreRow = rec.more ? rows.indexOf(rec.more.parentElement) : -1;
      const w = new Map(rec.queue.map((it) => [it, it.el.getBoundingClientRect().width + GAP]));
      const rowOf = new Map(rec.queue.map((it) => [it, rows.indexOf(it.el.closest('.ribbon-row'))]));
      return { widths, labelW, moreRow, w, rowOf, shown: rec.more ? !rec.more.hidden : false, left: rec.queue.length };
    });
    const width = (m) => Math.max(m.labelW, ...m.widths, 0);
    for (let k = 0; k < seq.length; k++) {
      const [i, it] = seq[k];
      const m = model[i];
      const before = width(m);
      const row = m.rowOf.get(it);
      if (row >= 0) m.widths[row] -= m.w.get(it);
      if (!m.shown && m.moreRow >= 0) { m.widths[m.moreRow] += MORE; m.shown = true; }
      m.left--;
      if (m.left === 0) m.labelW = 0;
      excess -= before - width(m);
      if (excess <= 0) return k + 1;
    }
    return seq.length;
  }

  // From `cur` moves to `k`: one control at a time either way.
  function stepTo(recs, seq, cur, k) {
    const touched = new Set();
    for (let j = cur; j < k; j++) {
      const [i, it] = seq[j];
      shedItem(recs[i], it);
      touched.add(recs[i]);
    }
    for (let j = cur - 1; j >= k; j--) {
      const [i, it] = seq[j];
      const rec = recs[i];
      rec.shed.pop();
      restore(it);
      touched.add(rec);
    }
    for (const rec of touched) { dropEmptyBox(rec); updateRows(rec); updateMore(rec); }
    return k;
  }

  function groupsOf(panel) {
    return Array.from(panel.querySelectorAll('.ribbon-group')).filter((g) => !g.parentElement.closest('.ribbon-group'));
  }

  // Whether a control could be shed, read where it stands: a shed one by
  // the place it left, which has a box exactly when it would have one.
  function candidate(it) {
    if (!it.mark) return hasBox(it.el);
    let home = it.mark.parentNode;
    // A row this module hid for being empty says nothing: look past it.
    while (home && home.nodeType === 1 && home.hidden && home.classList.contains('ribbon-row')) home = home.parentNode;
    return !!home && home.nodeType === 1 && hasBox(home) && root.getComputedStyle(it.el).display !== 'none';
  }

  function sameQueues(recs, queues) {
    return recs.every((rec, i) => {
      const q = rec.items.filter(candidate);
      rec.queue = q;
      return queues && queues[i] && queues[i].length === q.length && q.every((it, j) => it === queues[i][j]);
    });
  }

  const passes = new WeakMap();
  function pass(panel) {
    const recs = groupsOf(panel).map(recordOf);
    const last = passes.get(panel);
    passes.delete(panel);
    let seq, k;
    // With the same controls to shed, the order of moves is the same, so the
    // last pass's state is one of its steps: step from there.
    if (last && last.recs.length === recs.length && last.recs.every((r, i) => r === recs[i])
      && sameQueues(recs, last.queues) && recs.every((rec) => rec.shed.length === last.count.get(rec))) {
      seq = last.seq;
      k = last.k;
    } else {
      // Writes first, then one read of every queue, so the page is laid out
      // once rather than once a group.
      for (const rec of recs) { putBack(rec); updateRows(rec); }
      for (const rec of recs) rec.queue = rec.items.filter((it) => hasBox(it.el));
      for (const rec of recs) updateMore(rec);
      seq = shedSequence(recs);
      k = 0;
      if (!fits(panel)) {
        // The first number of moves at which the panel fits, found by
        // stepping from a guess instead of measuring after every move.
        k = stepTo(recs, seq, 0, estimate(panel, recs, seq));
      }
    }
    k = settle(panel, recs, seq, k);
    passes.set(panel, { recs, seq, k, queues: recs.map((r) => r.queue), count: new Map(recs.map((r) => [r, r.shed.length])) });
  }

  function settle(panel, recs, seq, k) {
    if (fits(panel)) {
      while (k > 0) {
        k = stepTo(recs, seq, k, k - 1);
        if (!fits(panel)) return stepTo(recs, seq, k, k + 1);
      }
      return k;
    }
    while (k < seq.length) {
      k = stepTo(recs, seq, k, k + 1);
      if (fits(panel)) return k;
    }
    return k;
  }

  function layoutPanel(panel) {
    panel.classList.remove('ribbon-overflowing');
    const open = Array.from(panel.querySelectorAll('details.group-more')).filter((m) => m.open);
    try {
      pass(panel);
    } finally {
      if (!fits(panel)) panel.classList.add('ribbon-overflowing');
      for (const more of open) {
        if (more.hidden) continue;
        more.open = true;
        place(more);
      }
    }
  }

  // A hidden panel laid out at this width before, with the same controls,
  // would come out the same: it waits until its width or controls change.
  const lastWidth = new WeakMap();
  function unchanged(panel) {
    if (panel.classList.contains('active') || lastWidth.get(panel) !== panel.clientWidth) return false;
    return groupsOf(panel).every((g) => { const rec = records.get(g); return rec && rec.total === sheddable(g).length; });
  }

  function layoutSome(shownOnly) {
    if (running) return;
    running = true;
    try {
      for (const panel of d.querySelectorAll('.ribbon-panel')) {
        if (shownOnly && !panel.classList.contains('active')) continue;
        if (unchanged(panel)) continue;
        layoutPanel(panel);
        lastWidth.set(panel, panel.clientWidth);
      }
    } finally {
      running = false;
    }
  }

  function layout() { layoutSome(false); }

  // A scheduled layout fits the shown panel; a hidden one is fitted when its
  // tab is clicked, before it is painted, which comes out the same.
  function relayout() {
    if (pending || running) return;
    pending = true;
    root.requestAnimationFrame(() => {
      pending = false;
      layoutSome(true);
    });
  }

  // An open More's panel stays inside the window, 8 px from its edges.
  function place(more) {
    const menu = more.querySelector('.group-more-menu');
    if (!menu) return;
    menu.style.left = '';
    menu.style.right = '';
    const anchor = more.getBoundingClientRect();
    const w = menu.offsetWidth;
    const highest = Math.max(8, root.innerWidth - w - 8);
    const left = Math.min(Math.max(anchor.right - w, 8), highest);
    menu.style.right = 'auto';
    menu.style.left = (left - anchor.left) + 'px';
  }

  function openMores() { return Array.from(d.querySelectorAll('details.group-more[open]')); }

  // The innermost open one: an open More or an open menu inside one that
  // holds no other open one.
  function innermost() {
    const open = [];
    for (const more of openMores()) {
      open.push(more);
      for (const inner of more.querySelectorAll('details[open]')) open.push(inner);
    }
    return open.find((el) => !open.some((o) => o !== el && el.contains(o))) || null;
  }

  let wired = false;
  function wire() {
    for (const more of d.querySelectorAll('details.group-more')) {
      if (more.dataset.fitPlaced) continue;
      more.dataset.fitPlaced = '1';
      more.addEventListener('toggle', () => { if (more.open) place(more); });
    }
    if (wired) return;
    wired = true;
    d.addEventListener('toggle', (ev) => {
      const t = ev.target;
      if (!(t instanceof root.HTMLElement) || !t.matches('details.group-more') || !t.open) return;
      for (const other of openMores()) if (other !== t) other.open = false;
    }, true);
    d.addEventListener('click', (ev) => {
      for (const more of openMores()) if (!more.contains(ev.target)) more.open = false;
    });
    root.addEventListener('blur', () => {
      // Focus gone to an embedded frame inside the page.
      root.setTimeout(() => {
        if (d.activeElement && d.activeElement.tagName === 'IFRAME') for (const more of openMores()) more.open = false;
      }, 0);
    });
    let target = null;
    d.addEventListener('keydown', (ev) => {
      target = null;
      if (ev.key !== 'Escape' || ev.isComposing) return;
      target = innermost();
    }, true);
    d.addEventListener('keydown', (ev) => {
      const t = target;
      target = null;
      if (ev.key !== 'Escape' || !t || !t.open || ev.defaultPrevented) return;
      t.open = false;
      const summary = t.querySelector(':scope > summary');
      if (summary) summary.focus();
      ev.preventDefault();
    });
  }

  // After the next frame, or a moment where no frame comes (a window not shown).
  function afterPaint(fn) {
    let done = false;
    const once = () => { if (!done) { done = true; fn(); } };
    root.setTimeout(once, 200);
    if (typeof root.requestAnimationFrame === 'function') root.requestAnimationFrame(() => root.setTimeout(once, 0));
  }

  function start() {
    const content = d.querySelector('.ribbon-content');
    if (!content) return;
    wire();
    // The shown panel is fitted before the first paint; the hidden ones just
    // after it, as they would have been with it, off the window's start.
    layoutSome(true);
    afterPaint(layout);
    if (typeof root.ResizeObserver === 'function') {
      new root.ResizeObserver(() => relayout()).observe(content);
    } else {
      root.addEventListener('resize', relayout);
    }
    // After the tab's own handler has shown its panel, before it is painted.
    d.addEventListener('click', (ev) => {
      if (ev.target instanceof root.Element && ev.target.closest('.ribbon-tab')) layoutSome(true);
    });
    if (d.fonts && d.fonts.ready) d.fonts.ready.then(relayout);
  }

  if (d.readyState === 'loading') d.addEventListener('DOMContentLoaded', start);
  else start();

  root.RibbonFit = { relayout, layout };
})(typeof window !== 'undefined' ? window : globalThis);
