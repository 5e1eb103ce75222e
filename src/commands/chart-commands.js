'use strict';
// The chart commands: inserting a chart of the block around the selection,
// the Chart tab that shows while a chart is selected, and the chart panel
// beside the cells with the chart's title, data range, axes and series.
// Every change is one undo step through the sheet's object layer.
// install(app) binds the controls, sets the onObjectSelect hook and
// publishes chartBlock, insertChart, showChartTab, selectedChart,
// changeChart, fillChartPanel and deleteChart on the app.
// Reads the globals SheetCharts, SheetObjects, SheetFormula.
(function (root) {
  const BOX_W = 480;
  const BOX_H = 288;
  const GAP_X = 16;
  const GAP_Y = 8;
  const NO_BLOCK = 'select the cells to chart first';
  const FALLBACK_COLOUR = '#2a78d6';
  const STACKING = ['column', 'bar', 'area'];
  const MIXING = ['column', 'line', 'area', 'scatter'];
  const LEGENDS = ['right', 'bottom', 'top', 'left', 'none'];
  const DRAWN_AS = [['', 'As the chart'], ['column', 'Columns'], ['line', 'Line'], ['area', 'Area'], ['scatter', 'Points']];
  const AXES = [['', 'Left axis'], ['secondary', 'Right axis']];

  const blank = (v) => v == null || v.type === 'blank';
  const copy = (v) => JSON.parse(JSON.stringify(v));
  const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

  // The rectangle of filled cells around one filled cell: grown while a
  // filled cell touches it on any side, corners included.
  function grownBlock(filled, c, r) {
    if (!filled(c, r)) return null;
    let c0 = c, c1 = c, r0 = r, r1 = r;
    const rowHas = (y) => { for (let x = Math.max(0, c0 - 1); x <= c1 + 1; x++) if (filled(x, y)) return true; return false; };
    const colHas = (x) => { for (let y = Math.max(0, r0 - 1); y <= r1 + 1; y++) if (filled(x, y)) return true; return false; };
    for (let grew = true; grew;) {
      grew = false;
      while (r0 > 0 && rowHas(r0 - 1)) { r0--; grew = true; }
      while (rowHas(r1 + 1)) { r1++; grew = true; }
      while (c0 > 0 && colHas(c0 - 1)) { c0--; grew = true; }
      while (colHas(c1 + 1)) { c1++; grew = true; }
    }
    return { c0, r0, c1, r1 };
  }

  // A theme colour as the colour well holds it, else null.
  function hexColour(text) {
    const t = String(text == null ? '' : text).trim();
    if (/^#[0-9a-f]{6}$/i.test(t)) return t.toLowerCase();
    const m = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(t);
    return m ? ('#' + m[1] + m[1] + m[2] + m[2] + m[3] + m[3]).toLowerCase() : null;
  }

  // A typed axis bound: a finite number, or null.
  function boundOf(text) {
    const t = String(text == null ? '' : text).trim();
    const n = t === '' ? NaN : Number(t);
    return isFinite(n) ? n : null;
  }

  function article(word) {
    return /^[aeiou]/i.test(word) ? 'an ' : 'a ';
  }

  function install(app) {
    const d = root.document;
    const $ = (id) => (d ? d.getElementById(id) : null);
    const Charts = () => root.SheetCharts;
    const grid = () => app.grid;
    const note = app.note;
    let panelWanted = false;
    let tabBeforeChart = null;

    // ---- The block a new chart reads.

    function chartBlock() {
      const g = grid();
      if (!g) return null;
      const entry = app.sheet();
      const rc = g.range();
      let box = rc;
      if (rc.c0 === rc.c1 && rc.r0 === rc.r1) {
        const used = g.cells.used();
        const filled = (c, r) => c < used.cols && r < used.rows && !blank(g.cells.value(c, r));
        box = grownBlock(filled, rc.c0, rc.r0);
        if (!box) return null;
      }
      return { sheet: entry.name, c1: box.c0, r1: box.r0, c2: box.c1, r2: box.r1 };
    }

    function blockText(block) {
      return Charts().formatRef(block.sheet, block.c1, block.r1, block.c2, block.r2);
    }

    // ---- Inserting.

    function insertChart(type) {
      const layer = app.objects;
      const C = Charts();
      if (!layer || !C || !root.SheetObjects) return false;
      const g = grid();
      if (g.editing && !g.commitEdit()) return false;
      const block = chartBlock();
      if (!block) { note(NO_BLOCK); return false; }
      const geo = layer.geometry();
      const rect = { x: geo.colStart(block.c2 + 1) + GAP_X, y: geo.rowStart(block.r1) + GAP_Y, w: BOX_W, h: BOX_H };
      const anchor = root.SheetObjects.anchorOf(rect, geo);
      const chart = C.fromRange(block, app.readCell, { type: C.TYPES.indexOf(type) >= 0 ? type : undefined, anchor });
      if (!chart.series.length) { note('there are no numbers in ' + blockText(block) + ' to chart'); return false; }
      layer.add(chart);
      note('inserted ' + article(chart.type) + chart.type + ' chart of ' + chart.range);
      return true;
    }

    // ---- The selected chart and its changes.

    function selectedChart() {
      const layer = app.objects;
      const id = layer && typeof layer.selected === 'function' ? layer.selected() : null;
      const obj = id == null ? null : layer.find(id);
      return obj && obj.kind === 'chart' ? obj : null;
    }

    function changeChart(change) {
      const chart = selectedChart();
      if (!chart || change == null) return false;
      const draft = copy(chart);
      const next = typeof change === 'function' ? change(draft) : Object.assign(draft, copy(change));
      if (!next || same(next, chart)) return false;
      const done = app.objects.change(chart.id, next);
      showChartTab();
      return done;
    }

    const axisOf = (chart, key) => {
      if (!chart.axes || typeof chart.axes !== 'object') chart.axes = {};
      if (!chart.axes[key] || typeof chart.axes[key] !== 'object') chart.axes[key] = {};
      return chart.axes[key];
    };

    function setAxis(key, field, value) {
      return changeChart((c) => { axisOf(c, key)[field] = value; return c; });
    }

    function setSeries(i, fn) {
      return changeChart((c) => {
        const s = Array.isArray(c.series) ? c.series[i] : null;
        if (!s || typeof s !== 'object') return null;
        fn(s, c);
        return c;
      });
    }

    // ---- Reading the chart again from a block.

    // A range typed or kept, on an existing sheet and cut to what that sheet
    // holds, so a whole-sheet range reads no cell past its used extent.
    function readableRange(text) {
      const C = Charts(), F = root.SheetFormula;
      let t = String(text == null ? '' : text).trim();
      if (!t) return null;
      if (t.indexOf('!') < 0 && F) t = F.quoteSheet(app.sheet().name) + '!' + t;
      const g = C.parseRef(t);
      const id = g ? app.doc.book.idFor(g.sheet) : null;
      const entry = id == null ? null : app.doc.book.get(id);
      if (!entry) return null;
      const used = entry.cells.used();
      const c2 = Math.max(g.c1, Math.min(g.c2, used.cols - 1));
      const r2 = Math.max(g.r1, Math.min(g.r2, used.rows - 1));
      return C.formatRef(entry.name, g.c1, g.r1, c2, r2);
    }

    function rebuildFrom(change) {
      const chart = selectedChart();
      if (!chart) return false;
      const range = readableRange(change.range != null ? change.range : chart.range);
      if (!range) return false;
      return changeChart(() => Charts().rebuild(chart, app.readCell, Object.assign({}, change, { range })));
    }

    function typedRange(text) {
      const chart = selectedChart();
      if (!chart) return false;
      if (!readableRange(text)) {
        note('\u201C' + String(text).trim() + '\u201D is not a range of cells; the chart keeps ' + (chart.range || 'its data'));
        $('cp-range').value = chart.range || '';
        return false;
      }
      const done = rebuildFrom({ range: text });
      fillChartPanel(selectedChart());
      return done;
    }

    function switchRowsColumns() {
      const chart = selectedChart();
      if (!chart || !chart.range) return false;
      return rebuildFrom({ seriesIn: chart.seriesIn === 'rows' ? 'columns' : 'rows' });
    }

    // ---- The Chart tab and the panel.

    function openTabName() {
      const t = d.querySelector('.ribbon-tab.active');
      return t ? t.dataset.tab : null;
    }

    function showPanel(show) {
      const panel = $('chart-panel');
      if (!panel || panel.hidden === !show) return;
      panel.hidden = !show;
      const g = grid();
      if (g && typeof g.reflow === 'function') g.reflow();
      if (g && typeof g.paint === 'function') g.paint();
    }

    function showChartTab() {
      if (!d) return;
      const chart = selectedChart();
      const tab = d.querySelector('.ribbon-tab[data-tab="chart"]');
      if (tab) {
        const hidden = tab.classList.contains('hidden');
        if (chart && hidden) {
          const open = openTabName();
          tabBeforeChart = open && open !== 'chart' ? open : 'home';
          tab.classList.remove('hidden');
          app.highlightTab('chart');
        } else if (!chart && !hidden) {
          tab.classList.add('hidden');
          if (openTabName() === 'chart') app.highlightTab(tabBeforeChart || 'home');
          tabBeforeChart = null;
        }
      }
      showPanel(!!chart && panelWanted);
      if (!chart) return;
      const set = (id, v) => { const el = $(id); if (el) el.value = v; };
      set('chart-type', chart.type);
      set('chart-stack', chart.stacked || '');
      set('chart-legend', LEGENDS.indexOf(chart.legend) >= 0 ? chart.legend : 'right');
      const gridBox = $('chk-chart-grid');
      if (gridBox) gridBox.checked = !(chart.axes && chart.axes.y && chart.axes.y.grid === false);
      const sw = $('btn-chart-switch');
      if (sw) sw.disabled = !chart.range;
      fillChartPanel(chart);
    }

    // The theme's colour for series i, read off the page.
    function themeColour(i) {
      const C = Charts();
      const n = (i % ((C && C.PALETTE) || 8)) + 1;
      let v = '';
      try { v = root.getComputedStyle(d.documentElement).getPropertyValue('--qo-chart-' + n); } catch (e) { v = ''; }
      return hexColour(v) || FALLBACK_COLOUR;
    }

    function field(tag, attrs) {
      const el = d.createElement(tag);
      for (const k of Object.keys(attrs)) {
        if (k === 'text') el.textContent = attrs[k];
        else if (k in el && k !== 'list') el[k] = attrs[k];
        else el.setAttribute(k, attrs[k]);
      }
      return el;
    }

    function choiceList(options, value, label, i, name) {
      const sel = field('select', { 'aria-label': label + ' of series ' + (i + 1) });
      sel.dataset.index = String(i);
      sel.dataset.field = name;
      for (const [v, text] of options) sel.appendChild(field('option', { value: v, text }));
      sel.value = value;
      const wrap = field('label', { className: 'panel-field' });
      wrap.append(label, sel);
      return wrap;
    }

    function seriesLines(chart) {
      const C = Charts();
      const shown = C.resolve(chart, app.readCell).series;
      const frag = d.createDocumentFragment();
      const mixing = MIXING.indexOf(chart.type) >= 0;
      (Array.isArray(chart.series) ? chart.series : []).forEach((s, i) => {
        s = s && typeof s === 'object' ? s : {};
        const line = field('div', { className: 'series-line' });
        const name = field('input', {
          type: 'text', value: shown[i] ? shown[i].name : '', title: typeof s.values === 'string' ? s.values : '',
          autocomplete: 'off', 'aria-label': 'Name of series ' + (i + 1),
        });
        const own = typeof s.colour === 'string' && /^#[0-9a-f]{6}$/i.test(s.colour) ? s.colour.toLowerCase() : null;
        const colour = field('input', { type: 'color', value: own || themeColour(i), 'aria-label': 'Colour of series ' + (i + 1) });
        const auto = field('button', { type: 'button', className: 'bs-btn', text: 'Auto', title: "The theme's colour for this series" });
        auto.disabled = !s.colour;
        name.dataset.field = 'name';
        colour.dataset.field = 'colour';
        auto.dataset.field = 'auto';
        for (const el of [name, colour, auto]) el.dataset.index = String(i);
        line.append(name, colour, auto);
        frag.appendChild(line);
        if (mixing) {
          const more = field('div', { className: 'series-more' });
          const drawnAs = s.type && s.type !== chart.type && DRAWN_AS.some((o) => o[0] === s.type) ? s.type : '';
          more.append(choiceList(DRAWN_AS, drawnAs, 'Drawn as', i, 'type'),
            choiceList(AXES, s.axis === 'secondary' ? 'secondary' : '', 'Axis', i, 'axis'));
          frag.appendChild(more);
        }
      });
      return frag;
    }

    function fillChartPanel(chart) {
      chart = chart || selectedChart();
      if (!chart || !d) return;
      const panel = $('chart-panel');
      // A refill after a change keeps the focus on the field that made it.
      const focused = panel && panel.contains(d.activeElement) ? d.activeElement : null;
      const focusKey = focused ? focused.id || focused.getAttribute('aria-label') : null;
      const axes = chart.axes && typeof chart.axes === 'object' ? chart.axes : {};
      const x = axes.x || {}, y = axes.y || {}, y2 = axes.y2 || {};
      const text = (v) => (typeof v === 'string' ? v : '');
      const num = (v) => (typeof v === 'number' && isFinite(v) ? String(v) : '');
      const set = (id, v) => { const el = $(id); if (el) el.value = v; };
      set('cp-title', text(chart.title));
      set('cp-range', text(chart.range));
      set('cp-series-in', chart.seriesIn === 'rows' ? 'rows' : 'columns');
      set('cp-x-title', text(x.title));
      set('cp-y-title', text(y.title));
      set('cp-y-min', num(y.min));
      set('cp-y-max', num(y.max));
      const right = MIXING.indexOf(chart.type) >= 0 && (chart.series || []).some((s) => s && s.axis === 'secondary');
      const y2Block = $('cp-y2');
      if (y2Block) y2Block.hidden = !right;
      set('cp-y2-title', text(y2.title));
      set('cp-y2-min', num(y2.min));
      set('cp-y2-max', num(y2.max));
      const list = $('cp-series');
      if (list) list.replaceChildren(seriesLines(chart));
      if (focusKey && panel && !panel.contains(d.activeElement)) {
        const back = $(focusKey) || Array.from(panel.querySelectorAll('[aria-label]')).find((el) => el.getAttribute('aria-label') === focusKey);
        if (back) back.focus({ preventScroll: true });
      }
    }

    function seriesChange(ev) {
      const el = ev.target;
      const i = Number(el && el.dataset ? el.dataset.index : NaN);
      if (!Number.isInteger(i)) return;
      const kind = el.dataset.field;
      if (kind === 'name' && ev.type === 'change') setSeries(i, (s) => { s.name = el.value; });
      else if (kind === 'colour' && ev.type === 'change') setSeries(i, (s) => { s.colour = el.value; });
      else if (kind === 'auto' && ev.type === 'click') setSeries(i, (s) => { s.colour = null; });
      else if (kind === 'type' && ev.type === 'change') {
        setSeries(i, (s, c) => { if (!el.value || el.value === c.type) delete s.type; else s.type = el.value; });
      } else if (kind === 'axis' && ev.type === 'change') {
        setSeries(i, (s) => { if (el.value === 'secondary') s.axis = 'secondary'; else delete s.axis; });
      }
    }

    function deleteChart() {
      const chart = selectedChart();
      if (!chart) return false;
      const done = app.objects.change(chart.id, null);
      if (app.objects.selected() != null) app.objects.select(null);
      const g = grid();
      if (g) g.focusHost();
      return done;
    }

    // ---- Binding.

    function bind() {
      const on = (id, ev, fn) => { const el = $(id); if (el) el.addEventListener(ev, fn); };
      const value = (id) => $(id).value;
      on('btn-insert-chart', 'click', () => insertChart());
      on('chart-insert-type', 'change', () => {
        const box = $('chart-insert-type');
        const type = box.value;
        box.value = '';
        if (type) insertChart(type);
      });
      on('chart-type', 'change', () => changeChart((c) => {
        c.type = value('chart-type');
        if (STACKING.indexOf(c.type) < 0) c.stacked = null;
        return c;
      }));
      on('chart-stack', 'change', () => changeChart({ stacked: value('chart-stack') || null }));
      on('chart-legend', 'change', () => changeChart({ legend: value('chart-legend') }));
      on('chk-chart-grid', 'change', () => setAxis('y', 'grid', $('chk-chart-grid').checked));
      on('btn-chart-switch', 'click', switchRowsColumns);
      on('btn-chart-properties', 'click', () => {
        const panel = $('chart-panel');
        panelWanted = !!panel && panel.hidden;
        showChartTab();
      });
      on('chart-panel-close', 'click', () => { panelWanted = false; showPanel(false); });
      on('btn-chart-delete', 'click', deleteChart);
      on('cp-title', 'change', () => changeChart({ title: value('cp-title').trim() }));
      on('cp-range', 'change', () => typedRange(value('cp-range')));
      on('cp-series-in', 'change', () => rebuildFrom({ seriesIn: value('cp-series-in') }));
      for (const [id, key] of [['cp-x-title', 'x'], ['cp-y-title', 'y'], ['cp-y2-title', 'y2']]) {
        on(id, 'change', () => setAxis(key, 'title', value(id).trim()));
      }
      for (const [id, key, end] of [['cp-y-min', 'y', 'min'], ['cp-y-max', 'y', 'max'], ['cp-y2-min', 'y2', 'min'], ['cp-y2-max', 'y2', 'max']]) {
        on(id, 'change', () => setAxis(key, end, boundOf(value(id))));
      }
      on('cp-series', 'change', seriesChange);
      on('cp-series', 'click', seriesChange);
    }

    app.hooks.onObjectSelect = showChartTab;
    if (d) bind();
    const api = { chartBlock, insertChart, showChartTab, selectedChart, changeChart, fillChartPanel, deleteChart };
    Object.assign(app, api);
    return api;
  }

  const SheetChartCommands = { install, grownBlock, hexColour, boundOf, NO_BLOCK, BOX_W, BOX_H };
  root.SheetChartCommands = SheetChartCommands;
  if (typeof module === 'object' && module.exports) module.exports = SheetChartCommands;
})(typeof globalThis !== 'undefined' ? globalThis : this);
