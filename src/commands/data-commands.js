'use strict';
// The Data commands: sorting the rows around the selection, AutoSum, Clear
// contents, the Series dialog's choices, the Find dialog, and the automatic
// filter (its buttons, a column's menu, clearing it, and showing which rows
// it hides). Each change is one undo step; a protected sheet refuses with a
// note. install(app) binds the controls and keys and publishes sortBy,
// autoSum, clearContents, openFind, runFind, findNext, toggleAutofilter,
// clearFilter, openFilterMenu, setFilter, applyFilters, autofilterOf and
// filterHiddenFor on the app.
// Reads the globals SheetOps, SheetFind, SheetAutofilter, SheetProtect, SheetValues, SheetGrid.
(function (root) {
  const NOTHING_TO_SORT = 'nothing to sort: select a cell in the table, or the rows to put in order';
  const MERGED = 'sorting does not work across merged cells; unmerge them first';
  const SORT_LOCKED = 'sort a range that has locked cells';
  const FILTER_LOCKED = 'change the filter';
  const SERIES_NUMBERS = 'The step and the stop value have to be numbers.';
  const NO_FILTER = 'This sheet has no filter. Filter on the Data tab adds filter buttons to the selected rows.';
  const NO_CONDITION = 'No filter is on in this sheet.';
  const NEEDS_ROWS = 'A filter needs a header row and at least one row under it.';
  const FIND_LIMIT = 500;
  const LINE_PX = 24; // one line of the filter's value list

  const copy = (v) => (v == null ? null : JSON.parse(JSON.stringify(v)));
  const same = (a, b) => JSON.stringify(a == null ? null : a) === JSON.stringify(b == null ? null : b);
  const list = (v) => (Array.isArray(v) ? v : []);

  function lockedText(what) {
    return 'This sheet is protected, so you cannot ' + what + '. Right-click its tab and choose Unprotect sheet to change it.';
  }

  function columnName(c) {
    const F = root.SheetFind;
    return F ? F.column(c) : String(c);
  }

  // The rows a filter hides on one sheet, each cell judged by the text it
  // shows in its own look; `look` (optional) answers a cell's whole look.
  function filterHidden(entry, look) {
    const A = root.SheetAutofilter;
    const af = entry && entry.keep && entry.keep.autofilter;
    const cells = entry && entry.cells;
    if (!A || !af || !cells || !list(af.columns).some((col) => A.isActive(col))) return new Set();
    const SV = root.SheetValues;
    const styleOf = look || ((c, r) => cells.style(c, r));
    const display = (v, c, r) => {
      const st = styleOf(c, r);
      return st ? SV.formatStyled(v, st) : SV.format(v);
    };
    return A.hiddenRows(af, (c, r) => cells.value(c, r), display, cells.used().rows, (look && look.plain) || plainColumn(cells),
      columnWalk(cells));
  }

  // A column's stored cells read in one pass over the store's slots, with
  // no lookup by place, then handed on in the order of the rows they are
  // stored under: a filter reads most of the rows of few columns, and texts
  // read in the order they were written lie near each other in memory,
  // where the slots' order scatters them (a sort moves only the row map).
  // The value handed to visit is good for that call only. Null when the
  // store keeps its cells some other way.
  function columnWalk(cells) {
    const P = root.SheetCells && root.SheetCells.lineParts;
    const t = cells && cells.t;
    if (!P || !t || !t.kk || !t.kind || typeof cells.valueAt !== 'function') return null;
    return (c, r0, r1, visit) => {
      const kk = t.kk, kind = t.kind, num = t.num, obj = t.obj, cap = t.cap, qmap = t.qmap, pmap = t.pmap;
      const SPAN = P.ROW_SPAN, GONE = P.K_GONE, NUM = P.K_NUM;
      const INV = 1 / SPAN, pow2 = SPAN > 0 && Number.isInteger(Math.log2(SPAN));
      // Whether a kind of slot holds a plain text in obj, learnt from the
      // first slot of that kind: its value is that text.
      const plainText = new Int8Array(256);
      // by stored row: without a row map that is the row itself
      const base = pmap === null ? r0 : 0;
      const at = new Array(pmap === null ? r1 - r0 + 1 : pmap.length);
      for (let i = 0; i < cap; i++) {
        const x = kk[i];
        if (x === 0) continue;
        // the key is stored row * SPAN + stored column + 1, read without a
        // remainder of doubles; a product by a power of two's inverse is exact
        const p = Math.floor(pow2 ? (x - 1) * INV : (x - 1) / SPAN), q = x - 1 - p * SPAN;
        const k = kind[i];
        if ((qmap === null ? q : qmap[q]) !== c || k === GONE) continue;
        if (pmap === null && (p < r0 || p > r1)) continue;
        if (k === NUM) { at[p - base] = num[i]; continue; }
        if (plainText[k] === 0) {
          const v = cells.valueAt(i), o = obj ? obj[i] : undefined;
          plainText[k] = typeof o === 'string' && v && v.type === 'string' && v.s === o && Object.keys(v).length === 2 ? 1 : -1;
        }
        at[p - base] = plainText[k] === 1 ? obj[i] : cells.valueAt(i);
      }
      const text = { type: 'string', s: '' }, number = { type: 'number', n: 0 };
      for (let j = 0; j < at.length; j++) {
        const x = at[j];
        if (x === undefined) continue;
        const r = pmap === null ? r0 + j : pmap[j];
        if (r < r0 || r > r1) continue;
        if (typeof x === 'string') { text.s = x; visit(r, text); } else if (typeof x === 'number') { number.n = x; visit(r, number); } else visit(r, x);
      }
    };
  }

  // Whether a column shows its values without a look of any cell's own.
  function plainColumn(cells) {
    const ext = typeof cells.styledExtent === 'function' ? cells.styledExtent() : null;
    return (c) => !!ext && c >= ext.cols;
  }

  function install(app) {
    const d = root.document;
    const $ = (id) => (d ? d.getElementById(id) : null);
    const doc = app.doc;
    const hooks = app.hooks;
    const note = app.note;
    const grid = () => app.grid;
    const A = () => root.SheetAutofilter;
    const Ops = () => root.SheetOps;

    const keepOf = (entry) => {
      if (!entry.keep) entry.keep = { merges: [], page: null };
      return entry.keep;
    };
    const protectionOf = (entry) => (entry && entry.keep && entry.keep.protect) || null;

    function lockedAction(action, what) {
      if (typeof app.lockedAction === 'function') return app.lockedAction(action, what);
      const P = root.SheetProtect;
      const protect = protectionOf(app.sheet());
      if (!protect || (P && P.allows(protect, action))) return false;
      note(lockedText(what));
      return true;
    }

    // ---- Sort.

    function lockedCellIn(entry, rc) {
      const protect = protectionOf(entry);
      if (!protect) return false;
      const P = root.SheetProtect;
      const g = grid();
      const used = entry.cells.used();
      const r1 = Math.min(rc.r1, Math.max(used.rows - 1, rc.r0)), c1 = Math.min(rc.c1, Math.max(used.cols - 1, rc.c0));
      for (let r = rc.r0; r <= r1; r++) {
        for (let c = rc.c0; c <= c1; c++) {
          const look = g && typeof g.look === 'function' ? g.look(c, r) : entry.cells.style(c, r);
          if (P ? P.locked(protect, look) : !(look && look.unlocked)) return true;
        }
      }
      return false;
    }

    function mergeTouches(entry, rc) {
      return list(entry.keep && entry.keep.merges).some((m) => Array.isArray(m) &&
        m[0] <= rc.c1 && m[2] >= rc.c0 && m[1] <= rc.r1 && m[3] >= rc.r0);
    }

    function sortBy(descending) {
      const g = grid();
      if (!g) return false;
      if (g.editing && !g.commitEdit()) return false;
      const entry = app.sheet();
      const filter = (entry.keep && entry.keep.autofilter) || null;
      const target = Ops().sortTarget(entry.cells, g.range(), filter);
      if (!target) { note(NOTHING_TO_SORT); return false; }
      const rc = target.rc;
      if (lockedAction('sort', SORT_LOCKED)) return false;
      if (lockedCellIn(entry, rc)) { note(lockedText(SORT_LOCKED)); return false; }
      if (mergeTouches(entry, rc)) { note(MERGED); return false; }
      const by = Math.min(rc.c1, Math.max(rc.c0, g.sel.c));
      let meta = null;
      if (filter) {
        const next = Ops().sortedFilter(filter, rc, by, !!descending);
        if (!same(next, filter)) {
          meta = { keeps: [{ sheetId: entry.id, key: 'autofilter', before: copy(filter), after: copy(next) }] };
          keepOf(entry).autofilter = copy(next);
        }
      }
      const lock = { action: 'sort', what: SORT_LOCKED };
      if (!sortRows(entry, rc, by, !!descending, meta, lock)) app.applyPlan(Ops().sortRange(entry.cells, rc, by, !!descending), meta, lock);
      const last = Math.min(rc.r1, Math.max(rc.r0, entry.cells.used().rows - 1));
      runApplyFilters();
      note('sorted rows ' + (rc.r0 + 1) + ' to ' + (last + 1) + ' by column ' + columnName(by) + (target.header ? ', the header row stays' : ''));
      app.after();
      return true;
    }

    // The rows road of a sort: when the block's rows hold nothing but plain
    // cells and nothing beside the block, they trade places in the store
    // whole and the step records the new order instead of every cell's
    // texts. False when the plan road has to write the cells.
    function sortRows(entry, rc, by, descending, meta, lock) {
      const cells = entry.cells, g = grid();
      if (app.sortRoad === 'plan' || !cells || typeof cells.permuteRows !== 'function') return false;
      const sorted = Ops().sortOrder(cells, rc, by, descending);
      if (!sorted) return false;
      const b = sorted.rc, order = sorted.order;
      // the question walks the whole table: a small block in a big sheet
      // writes its few cells sooner
      if ((b.r1 - b.r0 + 1) * (b.c1 - b.c0 + 1) * 8 < cells.size()) return false;
      if (!cells.rowsMovable(b.r0, b.r1, b.c0, b.c1)) return false;
      let moved = false;
      for (let i = 0; i < order.length && !moved; i++) moved = order[i] !== i;
      if (moved) {
        meta = Object.assign({}, meta, { sortRows: { sheetId: entry.id, c0: b.c0, r0: b.r0, c1: b.c1, r1: b.r1, order: order } });
        permute(entry, meta.sortRows, 'redo');
      }
      if (meta) app.applyPlan({ writes: [], styles: [] }, meta, lock);
      if (moved && g) g.settleMany(Infinity, null, g.sel.c, g.sel.r);
      return true;
    }

    // Puts a rows-road sort's order in (redo) or takes it back (undo), and
    // lets the evaluator recalculate what reads the block.
    function permute(entry, st, which) {
      const cells = entry.cells, order = st.order;
      let o = order;
      if (which !== 'redo') {
        o = new Int32Array(order.length);
        for (let i = 0; i < order.length; i++) o[order[i]] = i;
      }
      cells.permuteRows(st.r0, st.r1, st.c0, st.c1, o);
      const e = cells.engine;
      const rect = { c1: st.c0, r1: st.r0, c2: st.c1, r2: st.r1 };
      if (e && typeof e.changedRect === 'function') app.history.silently(() => e.changedRect(cells.sheet, rect, []));
      doc.dirty = true;
    }

    const metaBefore = hooks.onMeta;
    function onMeta(meta, which) {
      if (typeof metaBefore === 'function') metaBefore(meta, which);
      const st = meta && meta.sortRows;
      const entry = st && doc.book.get(st.sheetId);
      if (!entry || !entry.cells || typeof entry.cells.permuteRows !== 'function') return;
      permute(entry, st, which);
      const g = grid();
      if (g && app.sheet().id === entry.id) {
        g.settleMany(Infinity, null, st.c0, st.r0);
        g.select(st.c0, st.r0);
        g.extendTo(st.c1, st.r1);
        runApplyFilters();
      }
    }
    hooks.onMeta = onMeta;
    app.putMeta = onMeta;

    // ---- AutoSum and Clear contents.

    function autoSum() {
      const g = grid();
      if (!g) return false;
      if (g.editing && !g.commitEdit()) return false;
      const { c, r } = g.sel;
      const f = Ops().autoSum(g.cells, c, r);
      if (!f) { g.beginEdit(c, r, '=SUM('); return false; }
      g.write(c, r, f);
      app.after();
      return true;
    }

    function clearContents() {
      const g = grid();
      if (!g) return false;
      const done = g.clear(g.range());
      app.after();
      return !!done;
    }

    // ---- The Series dialog: its preset direction, what its choices enable, its numbers.

    function seriesChoice(name) {
      const el = d.querySelector('#series-dialog input[name="' + name + '"]:checked');
      return el ? el.value : null;
    }

    function syncSeries() {
      const type = seriesChoice('series-type');
      const box = $('series-unit-box');
      if (box) box.disabled = type !== 'date';
      for (const id of ['series-step', 'series-stop']) { const el = $(id); if (el) el.disabled = type === 'autofill'; }
    }

    function presetSeries() {
      const g = grid();
      if (!g) return;
      const rc = g.plainRange();
      const by = rc.c1 - rc.c0 > rc.r1 - rc.r0 ? 'rows' : 'columns';
      const radio = d.querySelector('#series-dialog input[name="series-by"][value="' + by + '"]');
      if (radio) radio.checked = true;
      syncSeries();
    }

    // A box holds a number when it is empty or reads as a finite one.
    function numberBox(id) {
      const el = $(id);
      if (!el) return true;
      if (el.validity && el.validity.badInput) return false;
      const t = String(el.value).trim();
      return t === '' || isFinite(Number(t));
    }

    function seriesNumbersRefused(ev) {
      if (seriesChoice('series-type') === 'autofill') return;
      if (numberBox('series-step') && numberBox('series-stop')) return;
      $('series-note').textContent = SERIES_NUMBERS;
      ev.stopImmediatePropagation();
    }

    // ---- Find.

    const find = { hits: [], at: -1, total: 0 };

    function findOptions() {
      return {
        matchCase: $('find-case').checked,
        entireCell: $('find-entire').checked,
        lookIn: $('find-lookin').value === 'values' ? 'values' : 'formulas',
        scope: $('find-scope').value === 'workbook' ? 'workbook' : 'sheet',
      };
    }

    function runFind() {
      const query = $('find-query').value;
      const opts = findOptions();
      const F = root.SheetFind;
      const res = query === '' || !F ? { rows: [], total: 0 } : F.find(doc.book.sheets, query, opts, app.sheet().id, FIND_LIMIT);
      find.hits = res.rows;
      find.total = res.total;
      find.at = -1;
      const box = $('find-results');
      const items = res.rows.map((hit, i) => {
        const b = d.createElement('button');
        b.type = 'button';
        b.className = 'find-hit';
        b.setAttribute('role', 'option');
        b.dataset.index = String(i);
        const where = d.createElement('span');
        where.className = 'find-where';
        where.textContent = opts.scope === 'workbook' ? hit.sheet + '!' + hit.address : hit.address;
        const text = d.createElement('span');
        text.className = 'find-text';
        text.textContent = hit.text;
        b.append(where, text);
        return b;
      });
      box.replaceChildren(...items);
      let status = '';
      if (query !== '') {
        if (!res.total) status = 'Nothing found.';
        else {
          status = res.total + (res.total === 1 ? ' cell' : ' cells');
          if (res.total > res.rows.length) status += ', the first ' + res.rows.length + ' are listed';
        }
      }
      $('find-status').textContent = status;
      $('find-next').disabled = !res.rows.length;
    }

    function goToHit(i) {
      const hit = find.hits[i];
      if (!hit || !doc.book.get(hit.sheetId)) return false;
      if (hit.sheetId !== app.sheet().id) {
        doc.book.activate(hit.sheetId);
        if (app.tabs) app.tabs.render();
        app.mount();
      }
      const g = grid();
      if (g) g.select(hit.c, hit.r);
      find.at = i;
      for (const el of $('find-results').children) {
        const on = el.dataset.index === String(i);
        el.classList.toggle('current', on);
        el.setAttribute('aria-selected', String(on));
        if (on && typeof el.scrollIntoView === 'function') el.scrollIntoView({ block: 'nearest' });
      }
      app.status();
      return true;
    }

    function findNext() {
      if (!find.hits.length) runFind();
      if (!find.hits.length) return false;
      return goToHit((find.at + 1) % find.hits.length);
    }

    function openFind() {
      const dlg = $('find-dialog');
      const g = grid();
      if (!dlg || !g) return;
      if (g.editing && !g.commitEdit()) return;
      const q = $('find-query');
      if (q.value === '') {
        const typed = g.cells.src(g.sel.c, g.sel.r);
        if (typed && typed[0] !== '=' && typed.length < 60) q.value = typed;
      }
      if (!dlg.open) dlg.showModal();
      q.focus();
      q.select();
      runFind();
    }

    function closeFind() {
      const dlg = $('find-dialog');
      if (dlg && dlg.open) dlg.close();
      const g = grid();
      if (g) g.focusHost();
    }

    // ---- The automatic filter.

    function autofilterOf() {
      const keep = app.sheet().keep;
      return (keep && keep.autofilter) || null;
    }

    function filterHiddenFor(entry) {
      const g = grid();
      const onScreen = g && entry === app.sheet() && typeof g.look === 'function';
      return filterHidden(entry, onScreen ? lookOf(entry, g) : null);
    }

    // The grid's look of a cell (its own, else its row's, else its column's)
    // for many rows of a few columns: no key is made for a cell past the
    // styled ones, and a column's look is found once.
    function lookOf(entry, g) {
      const cells = entry.cells, L = root.SheetLooks;
      if (!L || typeof cells.styledExtent !== 'function') return (c, r) => g.look(c, r);
      const k = entry.keep || null, ext = cells.styledExtent();
      const rowRuns = k && Array.isArray(k.rowStyles) && k.rowStyles.length ? k.rowStyles : null;
      const colRuns = k && Array.isArray(k.colStyles) && k.colStyles.length ? k.colStyles : null;
      const cols = new Map();
      const colLook = (c) => {
        let s = cols.get(c);
        if (s === undefined) { s = (colRuns && L.at(colRuns, c)) || null; cols.set(c, s); }
        return s;
      };
      const look = (c, r) => (c < ext.cols && r < ext.rows ? cells.style(c, r) : null) || (rowRuns && L.at(rowRuns, r)) || colLook(c);
      look.plain = (c) => c >= ext.cols && !rowRuns && !colLook(c);
      return look;
    }

    // filtered: the rows the filter hides, when the caller has them;
    // shown: every row hidden on screen.
    function showFilterStatus(filtered, shown) {
      const el = $('s-filter');
      if (!el) return;
      const af = autofilterOf();
      const range = af && af.range;
      const rejected = filtered || (af ? filterHiddenFor(app.sheet()) : new Set());
      if (!Array.isArray(range) || !rejected.size) { el.hidden = true; el.textContent = ''; return; }
      const rows = range[3] - range[1];
      let out = 0;
      const hidden = shown || rejected;
      if (typeof hidden.countIn === 'function') out = hidden.countIn(range[1] + 1, range[3]);
      else for (const r of hidden) if (r > range[1] && r <= range[3]) out++;
      el.textContent = 'Filtered: ' + (rows - out) + ' of ' + rows + ' rows showing';
      el.hidden = false;
    }

    // After the hidden lines are laid out (by the line commands): the
    // filter's count and the buttons over the grid.
    function afterFilters(rejected, shown) {
      showFilterStatus(rejected, shown);
      const adorn = root.SHEET_APP && typeof root.SHEET_APP.adorn === 'function' ? root.SHEET_APP.adorn() : null;
      if (adorn && typeof adorn.refresh === 'function') adorn.refresh();
    }

    const runApplyFilters = () => (typeof hooks.applyFilters === 'function' ? hooks.applyFilters(grid()) : undefined);

    function setFilter(next) {
      const entry = app.sheet();
      const before = (entry.keep && entry.keep.autofilter) || null;
      const after = next == null ? null : copy(next);
      if (same(before, after)) return false;
      keepOf(entry).autofilter = after;
      app.applyPlan({ writes: [], styles: [] },
        { keeps: [{ sheetId: entry.id, key: 'autofilter', before: copy(before), after: copy(after) }] },
        { action: 'autoFilter', what: FILTER_LOCKED });
      doc.dirty = true;
      runApplyFilters();
      app.status();
      return true;
    }

    function toggleAutofilter() {
      const g = grid();
      if (!g) return false;
      if (lockedAction('autoFilter', FILTER_LOCKED)) return false;
      if (autofilterOf()) {
        setFilter(null);
        note('removed the filter; every row shows');
        app.after();
        return true;
      }
      const used = g.cells.used();
      const last = { c: Math.max(0, used.cols - 1), r: Math.max(0, used.rows - 1) };
      const sel = g.range();
      const one = sel.c0 === sel.c1 && sel.r0 === sel.r1;
      const rc = one ? { c0: 0, r0: 0, c1: last.c, r1: last.r }
        : { c0: sel.c0, r0: sel.r0, c1: Math.min(sel.c1, Math.max(sel.c0, last.c)), r1: Math.min(sel.r1, Math.max(sel.r0, last.r)) };
      if (rc.r1 <= rc.r0) { note(NEEDS_ROWS); return false; }
      setFilter(A().create([rc.c0, rc.r0, rc.c1, rc.r1]));
      note('added filter buttons to row ' + (rc.r0 + 1) + '; press one to choose what its column shows');
      app.after();
      return true;
    }

    function clearFilter() {
      const af = autofilterOf();
      if (!af || !list(af.columns).some((col) => A().isActive(col))) { note(NO_CONDITION); return false; }
      if (lockedAction('autoFilter', FILTER_LOCKED)) return false;
      setFilter(Object.assign({}, af, { columns: [] }));
      note('cleared the filter; every row shows');
      app.after();
      return true;
    }

    // The open menu: its column, the listed values, the ticks.
    let menu = null;

    function menuQuery() { return $('af-search').value.trim().toLowerCase(); }

    // The lines the list shows now: Select all, the values the query keeps, Blanks.
    function menuLines() {
      const q = menuQuery();
      const lines = [];
      const values = menu.values.items.filter((it) => q === '' || it.text.toLowerCase().includes(q));
      const blanks = menu.values.blanks > 0 && (q === '' || '(blanks)'.includes(q));
      if (values.length || blanks) lines.push({ kind: 'all', query: q !== '' });
      for (const it of values) lines.push({ kind: 'value', item: it });
      if (blanks) lines.push({ kind: 'blanks' });
      return { lines, values, blanks };
    }

    function allTicked(shown) {
      if (!shown.values.length && !shown.blanks) return false;
      return shown.values.every((it) => menu.ticked.has(it.raw)) && (!shown.blanks || menu.blanksTicked);
    }

    function lineElement(line, index, shown) {
      const label = d.createElement('label');
      label.className = 'af-line';
      label.style.top = (index * LINE_PX) + 'px';
      const box = d.createElement('input');
      box.type = 'checkbox';
      box.dataset.line = String(index);
      const text = d.createElement('span');
      text.className = 'af-text';
      const count = d.createElement('span');
      count.className = 'af-count';
      if (line.kind === 'all') {
        text.textContent = line.query ? '(Select all search results)' : '(Select all)';
        box.checked = allTicked(shown);
      } else if (line.kind === 'value') {
        text.textContent = line.item.text === '' ? '(empty text)' : line.item.text;
        box.checked = menu.ticked.has(line.item.raw);
        count.textContent = String(line.item.count);
      } else {
        text.textContent = '(Blanks)';
        box.checked = menu.blanksTicked;
        count.textContent = String(menu.values.blanks);
      }
      label.append(box, text, count);
      return label;
    }

    // Only the lines in view are elements, so a column of a million values opens at once.
    function drawMenu() {
      const host = $('af-values');
      menu.shown = menuLines();
      const lines = menu.shown.lines;
      if (!lines.length) {
        const none = d.createElement('div');
        none.className = 'af-none';
        none.textContent = 'No values match.';
        host.replaceChildren(none);
        return;
      }
      let space = host.querySelector(':scope > .af-space');
      if (!space) {
        space = d.createElement('div');
        space.className = 'af-space';
        host.replaceChildren(space);
      }
      space.style.height = (lines.length * LINE_PX) + 'px';
      drawMenuWindow();
    }

    function drawMenuWindow() {
      const host = $('af-values');
      const space = host.querySelector(':scope > .af-space');
      if (!space || !menu || !menu.shown) return;
      const lines = menu.shown.lines;
      const view = host.clientHeight || 220;
      const first = Math.max(0, Math.floor(host.scrollTop / LINE_PX) - 2);
      const last = Math.min(lines.length - 1, first + Math.ceil(view / LINE_PX) + 4);
      const out = [];
      for (let i = first; i <= last; i++) out.push(lineElement(lines[i], i, menu.shown));
      space.replaceChildren(...out);
    }

    function tickLine(index, on) {
      const line = menu && menu.shown && menu.shown.lines[index];
      if (!line) return;
      if (line.kind === 'all') {
        for (const it of menu.shown.values) { if (on) menu.ticked.add(it.raw); else menu.ticked.delete(it.raw); }
        if (menu.shown.blanks) menu.blanksTicked = on;
      } else if (line.kind === 'value') {
        if (on) menu.ticked.add(line.item.raw); else menu.ticked.delete(line.item.raw);
      } else menu.blanksTicked = on;
      drawMenuWindow();
    }

    function fillOperators() {
      const O = A().OPERATORS;
      for (const id of ['af-op1', 'af-op2']) {
        const sel = $(id);
        if (sel.options.length) continue;
        const none = d.createElement('option');
        none.value = '';
        none.textContent = '(none)';
        sel.appendChild(none);
        for (const [op, words] of Object.entries(O)) {
          const o = d.createElement('option');
          o.value = op;
          o.textContent = words;
          sel.appendChild(o);
        }
      }
    }

    function openFilterMenu(col) {
      const g = grid();
      const af = autofilterOf();
      if (!g) return false;
      if (!af) { note(NO_FILTER); return false; }
      const range = af.range;
      if (col < range[0] || col > range[2]) {
        note('Column ' + columnName(col) + ' is outside the filter, which covers columns ' + columnName(range[0]) + ' to ' + columnName(range[2]) + '.');
        return false;
      }
      if (lockedAction('autoFilter', FILTER_LOCKED)) return false;
      if (g.editing && !g.commitEdit()) return false;
      const entry = app.sheet();
      const cells = entry.cells;
      const shownText = typeof app.shownText === 'function' ? app.shownText
        : (v, c, r) => root.SheetValues.formatStyled(v, g.look(c, r));
      const values = A().menuValues(af, col, (c, r) => cells.value(c, r), shownText, cells.used().rows);
      const ticked = new Set();
      for (const it of values.items) if (it.checked) ticked.add(it.raw);
      menu = { col, values, ticked, blanksTicked: values.blanksChecked, shown: null };
      const head = cells.value(col, range[1]);
      const headText = head ? String(shownText(head, col, range[1])) : '';
      $('af-title').textContent = 'Filter: ' + (headText !== '' ? headText : 'column ' + columnName(col));
      $('af-search').value = '';
      fillOperators();
      const cond = A().columnOf(af, col);
      const pairs = list(cond && cond.custom).filter((p) => Array.isArray(p));
      for (const n of [1, 2]) {
        const p = pairs[n - 1];
        $('af-op' + n).value = p && Object.prototype.hasOwnProperty.call(A().OPERATORS, p[0]) ? p[0] : '';
        $('af-val' + n).value = p ? String(p[1] == null ? '' : p[1]) : '';
      }
      $('af-or').checked = !!(cond && cond.or === true && pairs.length === 2);
      $('af-and').checked = !$('af-or').checked;
      $('af-values').scrollTop = 0;
      const dlg = $('autofilter-dialog');
      if (!dlg.open) dlg.showModal();
      drawMenu();
      $('af-search').focus();
      return true;
    }

    function closeMenu() {
      const dlg = $('autofilter-dialog');
      if (dlg && dlg.open) dlg.close();
      const g = grid();
      if (g) g.focusHost();
    }

    function menuOk() {
      const m = menu;
      closeMenu();
      const af = autofilterOf();
      if (!m || !af) return false;
      const pairs = [1, 2].map((n) => [$('af-op' + n).value, $('af-val' + n).value])
        .filter((p) => p[0] !== '' && p[1].trim() !== '');
      let cond;
      if (pairs.length) cond = A().fromComparisons(pairs, $('af-or').checked);
      else {
        const chosen = m.values.items.filter((it) => m.ticked.has(it.raw)).map((it) => it.raw);
        cond = A().fromValues(m.values, chosen, m.blanksTicked);
      }
      setFilter(A().withColumn(af, m.col, cond));
      app.after();
      return true;
    }

    function menuClear() {
      const m = menu;
      closeMenu();
      const af = autofilterOf();
      if (!m || !af) return false;
      setFilter(A().withColumn(af, m.col, null));
      app.after();
      return true;
    }

    // ---- Keys.

    const gridFocused = () => {
      const g = grid();
      const active = d.activeElement;
      return !!g && !!active && (g.host.contains(active) || ($('grid') && $('grid').contains(active)));
    };

    function onKey(ev) {
      const g = grid();
      if (!g || d.querySelector('dialog[open]')) return;
      const key = String(ev.key || '');
      if ((ev.ctrlKey || ev.metaKey) && !ev.altKey && !ev.shiftKey && key.toLowerCase() === 'f') {
        ev.preventDefault();
        openFind();
        return;
      }
      if (ev.altKey && !ev.ctrlKey && !ev.metaKey && (key === '=' || key === '+') && gridFocused() && !g.editing) {
        ev.preventDefault();
        ev.stopPropagation();
        autoSum();
        return;
      }
      // Until the decorations over the grid take Alt+Down, a filter header cell opens its menu here.
      if (ev.altKey && key === 'ArrowDown' && !root.SheetAdorn && gridFocused() && !g.editing) {
        const af = autofilterOf();
        const { c, r } = g.sel;
        if (af && r === af.range[1] && c >= af.range[0] && c <= af.range[2]) {
          ev.preventDefault();
          ev.stopPropagation();
          openFilterMenu(c);
        } else if (typeof app.listItemsAt === 'function' && app.listItemsAt(c, r)) {
          ev.preventDefault();
          ev.stopPropagation();
          if (typeof app.openList === 'function') app.openList();
        }
      }
    }

    // ---- Binding.

    function bind() {
      const on = (id, ev, fn, capture) => { const el = $(id); if (el) el.addEventListener(ev, fn, !!capture); };
      const click = (id, fn) => on(id, 'click', () => fn());
      for (const [id, desc] of [['btn-sort-asc', false], ['btn-data-sort-asc', false], ['btn-sort-desc', true], ['btn-data-sort-desc', true]]) {
        click(id, () => sortBy(desc));
      }
      click('btn-ins-autosum', autoSum);
      click('btn-clear-contents', clearContents);

      click('btn-fill-series', presetSeries);
      const series = $('series-dialog');
      if (series) series.addEventListener('change', syncSeries);
      on('series-ok', 'click', seriesNumbersRefused, true);

      click('btn-find', openFind);
      for (const id of ['find-query', 'find-case', 'find-entire', 'find-lookin', 'find-scope']) {
        on(id, id === 'find-query' ? 'input' : 'change', runFind);
      }
      on('find-query', 'keydown', (ev) => { if (ev.key === 'Enter') { ev.preventDefault(); findNext(); } });
      click('find-next', findNext);
      click('find-close', closeFind);
      on('find-results', 'click', (ev) => {
        const b = ev.target.closest('.find-hit');
        if (b) goToHit(Number(b.dataset.index));
      });
      const fd = $('find-dialog');
      if (fd) fd.addEventListener('close', () => { const g = grid(); if (g) g.focusHost(); });

      click('btn-filter', toggleAutofilter);
      click('btn-home-filter', () => $('btn-filter').click());
      click('btn-filter-clear', clearFilter);
      click('btn-home-filter-clear', () => $('btn-filter-clear').click());
      click('btn-filter-menu', () => { const g = grid(); if (g) openFilterMenu(g.sel.c); });
      on('af-search', 'input', () => { $('af-values').scrollTop = 0; drawMenu(); });
      on('af-search', 'keydown', (ev) => { if (ev.key === 'Escape') { ev.preventDefault(); closeMenu(); } });
      on('af-values', 'scroll', drawMenuWindow);
      on('af-values', 'change', (ev) => {
        const box = ev.target;
        if (box && box.dataset && box.dataset.line != null) tickLine(Number(box.dataset.line), box.checked);
      });
      for (const id of ['af-val1', 'af-val2']) on(id, 'keydown', (ev) => { if (ev.key === 'Enter') { ev.preventDefault(); menuOk(); } });
      click('af-ok', menuOk);
      click('af-clear', menuClear);
      click('af-cancel', closeMenu);
      d.addEventListener('keydown', onKey, true);
    }

    hooks.openFilterMenu = openFilterMenu;
    hooks.autofilterHiddenFor = filterHiddenFor;
    hooks.onFiltersApplied = afterFilters;
    if (d) bind();
    const api = {
      sortBy, autoSum, clearContents, openFind, runFind, findNext, goToHit, toggleAutofilter, clearFilter,
      openFilterMenu, setFilter, applyFilters: runApplyFilters, autofilterOf, filterHiddenFor, showFilterStatus,
    };
    Object.assign(app, api);
    return api;
  }

  const SheetDataCommands = { install, filterHidden, NOTHING_TO_SORT, MERGED, NO_FILTER, NO_CONDITION, NEEDS_ROWS };
  root.SheetDataCommands = SheetDataCommands;
  if (typeof module === 'object' && module.exports) module.exports = SheetDataCommands;
})(typeof globalThis !== 'undefined' ? globalThis : this);
