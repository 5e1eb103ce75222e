'use strict';
// The Home tab's formatting: bold, italic, underline and strikethrough,
// colours, clearing formats, alignment, wrap text, borders, merged cells,
// fonts and number formats, the keys that reach some of them, and the ribbon
// following the active cell's look. Every command is one undo step made
// through the grid. install(app) binds the controls and sets the
// syncFormatControls hook.
// Reads the globals SheetBorders, SheetMerges, SheetGridTracks.
(function (root) {
  const TOO_LARGE = 'that selection is too large to format at once';
  const FIT_ROWS = 1000;
  const DEFAULT_SIZE = 11;
  const TEXT_NF = 'builtin:49';
  const CLEARED = ['b', 'i', 'u', 's', 'color', 'fill', 'align', 'fmt', 'dp', 'font', 'size'];
  const TOGGLES = { 'btn-bold': 'b', 'btn-italic': 'i', 'btn-underline': 'u', 'btn-strike': 's' };
  const ALIGN = { 'btn-align-left': 'left', 'btn-align-center': 'center', 'btn-align-right': 'right' };
  const VALIGN = { 'btn-valign-top': 'top', 'btn-valign-middle': 'middle', 'btn-valign-bottom': null };
  const BORDERS = ['bottom', 'top', 'left', 'right', 'top-bottom', 'outside', 'thick-outside', 'all', 'none'];
  const MERGES = { 'btn-merge-centre': 'centre', 'btn-merge-across': 'across', 'btn-merge-cells': 'cells', 'btn-unmerge': 'unmerge' };
  const KEYS = { b: 'b', i: 'i', u: 'u' };

  const cap = () => (root.SheetGridTracks && root.SheetGridTracks.STYLE_CAP) || 250000;
  const plural = (n, word) => n + ' ' + word + (n === 1 ? '' : 's');
  const clamp = (n, lo, hi) => Math.max(lo, Math.min(hi, n));

  // The patch of a choice in the number format box.
  function numberFormatPatch(choice) {
    if (choice === 'text') return { fmt: null, dp: null, cur: null, acctfmt: null, nf: TEXT_NF };
    return { fmt: choice || null, dp: null, cur: choice === 'accounting' ? '$' : null, acctfmt: null, nf: null };
  }

  function numberStylePatch(fmt) {
    return { fmt: fmt, dp: fmt === 'number' ? 2 : null, cur: null, acctfmt: null, nf: null };
  }

  // One place more or fewer than the look shows now.
  function decimalsPatch(look, step) {
    const fmt = (look && look.fmt) || 'number';
    const now = look && typeof look.dp === 'number' ? look.dp : (fmt === 'percent' || fmt === 'date' ? 0 : 2);
    return { fmt: fmt, dp: clamp(now + step, 0, 10), acctfmt: null, nf: null };
  }

  function sizePatch(value) {
    const n = Number(value);
    return { size: !isFinite(n) || n === DEFAULT_SIZE ? null : n };
  }

  // The line the next border is drawn with: the style, and the colour when one was picked.
  function lineSpec(style, colour) {
    return (style || 'thin') + (colour ? ':' + colour : '');
  }

  // The merges a command makes, or the note that it makes none.
  function mergesFor(list, rc, how) {
    const M = root.SheetMerges;
    if (how === 'across' && rc.c0 === rc.c1) return { refusal: 'select more than one column to merge across' };
    if (rc.c0 === rc.c1 && rc.r0 === rc.r1) return { refusal: 'select more than one cell to merge' };
    const out = M.merge(list, rc, how === 'across' ? 'across' : 'all');
    if (!out.ranges.length) return { refusal: how === 'across' ? 'select more than one column to merge across' : 'select more than one cell to merge' };
    return out;
  }

  function install(app) {
    const d = root.document;
    const $ = (id) => (d ? d.getElementById(id) : null);
    const hooks = app.hooks;
    let borderColour = null;

    const grid = () => app.grid;
    const oversized = (g) => {
      if (g.whole) return false;
      const rc = g.formatRange();
      return (rc.c1 - rc.c0 + 1) * (rc.r1 - rc.r0 + 1) > cap();
    };

    // A patch over the selection; refusals are the grid's own, with the note it gives.
    function patch(p, options) {
      const g = grid();
      if (!g) return false;
      if (oversized(g)) { app.note(TOO_LARGE); app.after(); return false; }
      const done = g.styleRange(p, null, options);
      app.after();
      return done;
    }

    function activeLook() {
      const g = grid();
      return g ? g.look(g.sel.c, g.sel.r) : null;
    }

    function toggle(key) {
      const look = activeLook();
      return patch({ [key]: look && look[key] ? null : true });
    }

    function wrapText() {
      const g = grid();
      if (!g) return;
      const look = activeLook();
      if (oversized(g)) { app.note(TOO_LARGE); app.after(); return; }
      const rc = g.formatRange();
      if (g.styleRange({ wrap: look && look.wrap ? null : true }, null)) {
        let grew = false;
        const last = Math.min(rc.r1, rc.r0 + FIT_ROWS - 1);
        for (let r = rc.r0; r <= last; r++) if (g.fitRow(r)) grew = true;
        if (grew) app.sheet().layout = g.layout();
      }
      app.after();
    }

    function clearFormats() {
      const p = {};
      for (const k of CLEARED) p[k] = null;
      return patch(p, { plain: true });
    }

    function borders(preset) {
      const g = grid();
      if (!g) return;
      const rc = g.formatRange();
      if ((rc.c1 - rc.c0 + 1) * (rc.r1 - rc.r0 + 1) > cap()) { app.note(TOO_LARGE); return; }
      const style = $('border-style') ? $('border-style').value : 'thin';
      const store = g.cells;
      // past the styled extent no cell has a look: no key is made for it
      const ext = store.styledExtent();
      const styleAt = (c, r) => (c < ext.cols && r < ext.rows ? store.style(c, r) : null);
      const plan = root.SheetBorders.plan(rc, preset, lineSpec(style, borderColour), (c, r) => {
        const s = styleAt(c, r);
        return s && s.borders ? s.borders : null;
      });
      // Cells with no look of their own that get the same sides share one
      // look, so it is cleaned once; most share the plan's one borders
      // object, by which the look is found first, with no text made.
      const bare = new Map(), byObject = new Map();
      const items = plan.map((p) => {
        const old = styleAt(p.c, p.r);
        if (!old && p.borders) {
          let look = byObject.get(p.borders);
          if (look === undefined) {
            const b = p.borders, k = b.t + '|' + b.r + '|' + b.b + '|' + b.l + '|' + Object.keys(b).length;
            look = bare.get(k);
            if (!look) { look = { borders: b }; bare.set(k, look); }
            byObject.set(b, look);
          }
          return { c: p.c, r: p.r, style: look };
        }
        const own = Object.assign({}, old || {});
        if (p.borders) own.borders = p.borders; else delete own.borders;
        return { c: p.c, r: p.r, style: Object.keys(own).length ? own : null };
      });
      if (items.length) g.putStyles(items, false);
      app.after();
    }

    // Merging and unmerging: one undo step carrying the merge lists before and after.
    function mergeSelection(how) {
      const g = grid();
      if (!g) return;
      if (app.lockedAction('formatCells', 'merge cells')) return;
      const M = root.SheetMerges;
      const rc = g.grow(g.range());
      const before = g.merges.map((m) => m.slice());
      const one = before.length && M.touching(before, rc).length === 1 && (() => {
        const m = M.touching(before, rc)[0];
        return m[0] === rc.c0 && m[1] === rc.r0 && m[2] === rc.c1 && m[3] === rc.r1;
      })();
      const sheetId = app.sheet().id;
      const lock = { action: 'formatCells', what: 'merge cells' };
      const commit = (after, writes, styles) => {
        app.applyPlan({ writes, styles, follows: [] }, { merges: { sheetId, before, after: after.map((m) => m.slice()) } }, lock);
        g.setMerges(after);
        if (g.onMergesChange) g.onMergesChange(g.merges);
      };
      if (how === 'unmerge' || (how === 'centre' && one)) {
        const out = M.unmerge(before, rc);
        if (!out.removed) { app.note('there are no merged cells in the selection'); return; }
        commit(out.list, [], []);
        app.note('unmerged ' + plural(out.removed, 'range'));
        app.after();
        return;
      }
      const made = mergesFor(before, rc, how);
      if (made.refusal) { app.note(made.refusal); return; }
      const store = g.cells;
      const writes = [];
      const styles = [];
      for (const m of made.ranges) {
        store.scan(m[0], m[1], m[2], m[3], (i, c, r) => {
          if ((c !== m[0] || r !== m[1]) && store.src(c, r) !== '') writes.push({ c, r, text: '' });
        });
        if (how === 'centre') styles.push({ c: m[0], r: m[1], style: Object.assign({}, store.style(m[0], m[1]) || {}, { align: 'center' }) });
      }
      commit(made.list, writes, styles);
      app.note('merged ' + plural(made.ranges.length, 'range') +
        (writes.length ? '; only the top left value of each is kept, and Undo brings the rest back' : ''));
      app.after();
    }

    // ---- The ribbon follows the active cell.

    function pressed(el, on) {
      if (!el) return;
      el.classList.toggle('active', on);
      el.setAttribute('aria-pressed', on ? 'true' : 'false');
    }

    // Shows `value` in a select, adding an option for one the list lacks.
    function choose(sel, value) {
      if (!sel) return;
      const has = Array.from(sel.options).some((o) => o.value === value);
      if (!has) {
        const o = d.createElement('option');
        o.textContent = value;
        o.value = value;
        sel.appendChild(o);
      }
      sel.value = value;
    }

    function syncFormatControls(c, r) {
      const g = grid();
      if (!g || !$('btn-bold')) return;
      const look = (c != null ? g.look(c, r) : activeLook()) || {};
      for (const [id, key] of Object.entries(TOGGLES)) pressed($(id), !!look[key]);
      for (const [id, value] of Object.entries(ALIGN)) pressed($(id), look.align === value);
      pressed($('btn-wrap'), !!look.wrap);
      const nf = $('number-format');
      if (nf) nf.value = look.nf === TEXT_NF || look.nf === '@' ? 'text' : (look.fmt || '');
      if (nf && nf.selectedIndex < 0) nf.value = '';
      choose($('font-name'), typeof look.font === 'string' ? look.font : '');
      choose($('font-size'), String(typeof look.size === 'number' ? look.size : DEFAULT_SIZE));
    }

    hooks.syncFormatControls = syncFormatControls;

    // ---- Keys: Ctrl or Cmd with B, I or U while the grid has the focus and nothing is edited.

    function onKey(ev) {
      const g = grid();
      if (!g || !(ev.ctrlKey || ev.metaKey) || ev.shiftKey || ev.altKey || g.editing) return;
      const key = KEYS[String(ev.key || '').toLowerCase()];
      if (!key) return;
      const active = d.activeElement;
      const host = $('grid') || g.host;
      if (!active || !(host.contains(active) || g.host.contains(active)) || active === $('formula')) return;
      ev.preventDefault();
      toggle(key);
    }

    function bind() {
      const on = (id, ev, fn) => { const el = $(id); if (el) el.addEventListener(ev, fn); };
      for (const [id, key] of Object.entries(TOGGLES)) on(id, 'click', () => toggle(key));
      on('text-colour', 'change', (ev) => patch({ color: ev.target.value }));
      on('fill-colour', 'change', (ev) => patch({ fill: ev.target.value }));
      on('btn-clear-format', 'click', clearFormats);
      on('btn-clear-formats', 'click', clearFormats);
      for (const [id, value] of Object.entries(ALIGN)) on(id, 'click', () => patch({ align: value }));
      for (const [id, value] of Object.entries(VALIGN)) on(id, 'click', () => patch({ valign: value }));
      on('btn-wrap', 'click', wrapText);
      on('font-name', 'change', (ev) => patch({ font: ev.target.value || null }));
      on('font-size', 'change', (ev) => patch(sizePatch(ev.target.value)));
      on('number-format', 'change', (ev) => patch(numberFormatPatch(ev.target.value)));
      on('btn-comma', 'click', () => patch(numberStylePatch('number')));
      on('btn-currency', 'click', () => patch(numberStylePatch('currency')));
      on('btn-percent', 'click', () => patch(numberStylePatch('percent')));
      on('btn-decimal-more', 'click', () => patch(decimalsPatch(activeLook(), 1)));
      on('btn-decimal-less', 'click', () => patch(decimalsPatch(activeLook(), -1)));
      for (const preset of BORDERS) on('btn-border-' + preset, 'click', () => borders(preset));
      on('border-colour', 'input', (ev) => { borderColour = ev.target.value; });
      on('border-colour', 'change', (ev) => { borderColour = ev.target.value; });
      on('btn-border-auto', 'click', () => { borderColour = null; const w = $('border-colour'); if (w) w.value = '#000000'; });
      for (const [id, how] of Object.entries(MERGES)) on(id, 'click', () => mergeSelection(how));
      d.addEventListener('keydown', onKey);
    }

    if (d) bind();
    const api = { toggle, patch, wrapText, clearFormats, borders, mergeSelection, syncFormatControls };
    app.mergeSelection = mergeSelection;
    return api;
  }

  const SheetHomeCommands = {
    install, BORDERS, numberFormatPatch, numberStylePatch, decimalsPatch, sizePatch, lineSpec, mergesFor, TOO_LARGE,
  };
  root.SheetHomeCommands = SheetHomeCommands;
  if (typeof module === 'object' && module.exports) module.exports = SheetHomeCommands;
})(typeof globalThis !== 'undefined' ? globalThis : this);
