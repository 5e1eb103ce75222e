'use strict';
// The suite's chart renderer: seven chart types drawn as hand-made SVG into a
// host element, in the colours the caller passes. Every element is made with
// createElementNS and every text set as text, in one detached tree appended
// once, so titles, names and labels from files never become markup. Also the
// small CSV helpers the slide application builds its charts with.
// Reads no other module's global.
(function (root) {
  const NS = 'http://www.w3.org/2000/svg';
  const TYPES = Object.freeze(['bar', 'column', 'line', 'area', 'pie', 'donut', 'scatter']);
  // Types that combine in one plot, each series drawn as its own kind.
  const MIXING = ['column', 'line', 'area', 'scatter'];
  const DEFAULT_THEME = Object.freeze({
    series: Object.freeze(['var(--qd-accent)', 'var(--qd-secondary)', 'var(--qd-muted)', 'var(--qd-foreground)']),
    text: 'var(--qd-foreground)',
    muted: 'var(--qd-muted)',
    border: 'var(--qd-border)',
  });
  const NICE = [1, 1.2, 1.6, 2, 2.4, 4, 5, 6, 8, 10];
  const SPAN_STEPS = [1, 2, 2.5, 5, 10];
  const EPS = 1e-9;

  const list = (v) => (Array.isArray(v) ? v : []);
  const finite = (v) => typeof v === 'number' && isFinite(v);
  const trim = (v) => (typeof v === 'string' ? v.trim() : '');
  const textOf = (v) => (v == null ? '' : String(v));

  // ---- Numbers and scales ----

  // The smallest nice number at or above v: 1, 1.2, 1.6 ... 10 times a power of ten.
  function niceMax(v) {
    if (!(v > 0)) return 1;
    const m = Math.pow(10, Math.floor(Math.log10(v)));
    const want = v / m;
    for (const step of NICE) if (step >= want - EPS) return step * m;
    return 10 * m;
  }

  function bounded(b, key) {
    return b && finite(b[key]) ? b[key] : null;
  }

  // The value axis over the values drawn: {min, max}.
  function scaleOf(values, bounds, percent) {
    if (percent) return { min: 0, max: 100 };
    let hi = -Infinity, lo = Infinity;
    for (const v of list(values)) {
      if (!finite(v)) continue;
      if (v > hi) hi = v;
      if (v < lo) lo = v;
    }
    let max = niceMax(hi > 0 ? hi : 0);
    let min = lo < 0 ? -niceMax(-lo) : 0;
    const bMin = bounded(bounds, 'min'), bMax = bounded(bounds, 'max');
    if (bMin !== null) min = bMin;
    if (bMax !== null) max = bMax;
    if (!(max > min)) max = min + 1;
    return { min: min, max: max };
  }

  const quarters = (s) => [0, 1, 2, 3, 4].map((i) => s.min + ((s.max - s.min) * i) / 4);

  // The across axis of a scatter chart: {min, max, ticks}. Values bunched
  // far from zero (years, say) get an axis that hugs them.
  function spanOf(values, bounds) {
    const vals = list(values).filter(finite);
    const free = bounded(bounds, 'min') === null && bounded(bounds, 'max') === null;
    if (free && vals.length > 1) {
      let lo = Infinity, hi = -Infinity;
      for (const v of vals) { if (v < lo) lo = v; if (v > hi) hi = v; }
      const span = hi - lo;
      if (lo > 0 && span > 0 && span < hi / 6) {
        const raw = span / 5;
        const m = Math.pow(10, Math.floor(Math.log10(raw)));
        let step = 10 * m;
        for (const k of SPAN_STEPS) if (k * m >= raw - EPS) { step = k * m; break; }
        const min = Math.floor(lo), max = Math.ceil(hi);
        const ticks = [];
        for (let i = 0; min + i * step <= max + EPS * step; i++) ticks.push(min + i * step);
        return { min: min, max: max, ticks: ticks };
      }
    }
    const s = scaleOf(vals, bounds, false);
    return { min: s.min, max: s.max, ticks: quarters(s) };
  }

  // A tick or tip number: to the nearest hundredth, written shortest.
  function numberText(v, percent) {
    let r = Math.round(v * 100) / 100;
    if (Object.is(r, -0)) r = 0;
    return String(r) + (percent ? '%' : '');
  }

  // ---- Drawing helpers ----

  function maker(doc) {
    return function el(tag, attrs, parent) {
      const node = doc.createElementNS(NS, tag);
      if (attrs) for (const k of Object.keys(attrs)) node.setAttribute(k, String(attrs[k]));
      if (parent) parent.appendChild(node);
      return node;
    };
  }

  const r2 = (v) => Math.round(v * 100) / 100;

  // ---- Rendering ----

  function themeOf(config) {
    const t = config && config.theme && typeof config.theme === 'object' ? config.theme : {};
    const series = list(t.series).length ? list(t.series).map(textOf) : DEFAULT_THEME.series.slice();
    return {
      series: series,
      text: t.text ? textOf(t.text) : DEFAULT_THEME.text,
      muted: t.muted ? textOf(t.muted) : DEFAULT_THEME.muted,
      border: t.border ? textOf(t.border) : DEFAULT_THEME.border,
    };
  }

  function render(host, data, config) {
    const cfg = config && typeof config === 'object' ? config : {};
    const d = data && typeof data === 'object' ? data : {};
    const doc = host.ownerDocument || root.document;
    const el = maker(doc);
    const f = cfg.fontSize > 0 ? cfg.fontSize : 17;
    const s = f / 17;
    const T = Math.round((f * 26) / 17);
    const w = cfg.width > 0 ? cfg.width : host.clientWidth > 0 ? host.clientWidth : 640;
    const h = cfg.height > 0 ? cfg.height : host.clientHeight > 0 ? host.clientHeight : 360;
    const theme = themeOf(cfg);
    const colour = (i) => theme.series[i % theme.series.length];
    const type = TYPES.indexOf(cfg.type) >= 0 ? cfg.type : 'bar';
    const series = list(d.series).map((sr) => (sr && typeof sr === 'object' ? sr : {}));
    const valuesOf = (sr) => list(sr.values).map((v) => (finite(v) ? v : null));
    const vals = series.map(valuesOf);
    const longest = vals.reduce((m, v) => Math.max(m, v.length), 0);
    const labels = list(d.labels).map(textOf);
    const n = Math.max(labels.length, longest);
    const labelAt = (i) => (i < labels.length ? labels[i] : String(i + 1));
    const axes = cfg.axes && typeof cfg.axes === 'object' ? cfg.axes : {};
    const ax = { x: axes.x || {}, y: axes.y || {}, y2: axes.y2 || {} };
    const tips = !!cfg.tooltips;
    const stacked = cfg.stacked === 'stacked' || cfg.stacked === 'percent' ? cfg.stacked : null;

    const svg = el('svg', {
      viewBox: '0 0 ' + w + ' ' + h, width: '100%', height: '100%',
      preserveAspectRatio: 'xMidYMid meet', 'font-family': 'inherit', 'font-size': f,
    });
    const label = textOf(cfg.label);
    if (label) {
      svg.setAttribute('role', 'img');
      el('title', null, svg).textContent = label;
    }
    const text = (x, y, body, attrs, parent) => {
      const t = el('text', Object.assign({ x: r2(x), y: r2(y) }, attrs || {}), parent || svg);
      t.textContent = body;
      return t;
    };
    const tip = (node, body) => { if (tips) el('title', null, node).textContent = body; };

    // Frame.
    const title = trim(cfg.title);
    const xTitle = trim(ax.x.title), yTitle = trim(ax.y.title);
    const secondary = (sr) => sr.axis === 'secondary';
    const combo = MIXING.indexOf(type) >= 0 && series.some((sr) => secondary(sr) || (sr.kind && sr.kind !== type));
    const two = combo && series.some(secondary);
    const y2Title = two ? trim(ax.y2.title) : '';
    const m = {
      left: 64 * s + (yTitle ? 1.4 * f : 0),
      right: 16 * s + (two ? 52 * s : 0) + (y2Title ? 1.4 * f : 0),
      top: title ? T + 28 * s : 14 * s,
      bottom: 38 * s + (xTitle ? 1.4 * f : 0),
    };
    if (title) text(w / 2, T + 6 * s, title, { 'text-anchor': 'middle', 'font-size': T, 'font-weight': 600, fill: theme.text });
    const round = type === 'pie' || type === 'donut';
    if (type === 'bar' && !combo) {
      const widest = labels.reduce((k, l) => Math.max(k, l.length), 0);
      m.left = Math.max(m.left, Math.min(0.4 * w, widest * 0.55 * f + 16 * s) + (yTitle ? 1.4 * f : 0));
    }

    // Legend room.
    const side = cfg.legend;
    const legendOn = !!side && side !== 'none' && (series.length > 1 || round);
    let items = [];
    if (legendOn) {
      if (round) {
        const first = vals[0] || [];
        for (let i = 0; i < first.length; i++) items.push({ name: labelAt(i), colour: colour(i) });
      } else {
        items = series.map((sr, i) => ({ name: textOf(sr.name) + (combo && secondary(sr) ? ' (right axis)' : ''), colour: colour(i) }));
      }
    }
    const lw = items.reduce((k, it) => Math.max(k, it.name.length), 0) * 0.6 * f + 1.6 * f;
    const row = 1.5 * f;
    if (legendOn) {
      if (side === 'right') m.right += lw + 12;
      else if (side === 'left') m.left += lw;
      else if (side === 'top') m.top += row;
      else m.bottom += row;
    }
    const plot = { x: m.left, y: m.top, w: Math.max(1, w - m.left - m.right), h: Math.max(1, h - m.top - m.bottom) };
    const ctx = { el, doc, svg, text, tip, tips, f, s, w, h, theme, colour, type, series, vals, n, labelAt, ax, stacked, combo, two, plot, m, data: d };

    if (round) drawRound(ctx, legendOn ? side : null, lw, row);
    else if (type === 'bar' && !combo) drawBars(ctx);
    else drawPlot(ctx);

    // Axis titles.
    if (!round) {
      if (xTitle) text(plot.x + plot.w / 2, plot.y + plot.h + 2.9 * f, xTitle, { 'text-anchor': 'middle', fill: theme.text });
      if (yTitle) {
        const t = text(0, 0, yTitle, { 'text-anchor': 'middle', fill: theme.text });
        t.setAttribute('transform', 'translate(' + r2(f) + ' ' + r2(plot.y + plot.h / 2) + ') rotate(-90)');
      }
      if (y2Title) {
        const t = text(0, 0, y2Title, { 'text-anchor': 'middle', fill: theme.text });
        t.setAttribute('transform', 'translate(' + r2(plot.x + plot.w + 52 * s + (ctx.rightGrow || 0) + 0.7 * f) + ' ' + r2(plot.y + plot.h / 2) + ') rotate(90)');
      }
    }
    if (legendOn && items.length && !ctx.noSlices) drawLegend(ctx, items, side, lw, row, xTitle, yTitle, y2Title);

    while (host.firstChild) host.removeChild(host.firstChild);
    host.appendChild(svg);
    return svg;
  }

  function drawLegend(ctx, items, side, lw, row, xTitle, yTitle, y2Title) {
    const { el, svg, f, s, plot, theme } = ctx;
    const g = el('g', { class: 'chart-legend' }, svg);
    const sw = Math.round(0.7 * f);
    const item = (x, y, it) => {
      el('rect', { x: r2(x), y: r2(y - sw), width: sw, height: sw, rx: 2, fill: it.colour }, g);
      ctx.text(x + sw + 6, y, it.name, { fill: theme.text }, g);
    };
    const area = ctx.roundArea || plot;
    if (side === 'right' || side === 'left') {
      const top = area.y + area.h / 2 - (items.length * row) / 2;
      let x;
      if (side === 'right') x = ctx.roundArea ? area.x + area.w + 12 : plot.x + plot.w + (ctx.two ? 52 * s + (ctx.rightGrow || 0) + (y2Title ? 1.4 * f : 0) : 0) + 12;
      // Before the tick labels, after a y title.
      else x = ctx.roundArea ? area.x - 12 - lw : yTitle ? 1.4 * f : 0;
      items.forEach((it, i) => item(x, top + f + i * row, it));
      return;
    }
    const y = side === 'top' ? area.y - 0.6 * f : plot.y + plot.h + 2.9 * f + (xTitle && !ctx.roundArea ? 1.4 * f : 0);
    const x0 = area.x + area.w / 2 - (items.length * lw) / 2;
    items.forEach((it, i) => item(x0 + i * lw, ctx.roundArea && side !== 'top' ? ctx.roundArea.y + ctx.roundArea.h + f : y, it));
  }

  // Ticks and gridlines of a vertical value axis; the right axis has labels only.
  function valueAxis(ctx, scale, percent, right, grid) {
    const { el, svg, plot, theme, f } = ctx;
    const Y = (v) => plot.y + plot.h - ((v - scale.min) / (scale.max - scale.min)) * plot.h;
    const g = el('g', { class: right ? 'chart-axis-right' : 'chart-axis' }, svg);
    quarters(scale).forEach((v, i) => {
      const y = Y(v);
      if (!right && (grid || i === 0)) {
        el('line', { x1: r2(plot.x), x2: r2(plot.x + plot.w), y1: r2(y), y2: r2(y), stroke: theme.border, 'stroke-width': 1 }, g);
      }
      ctx.text(right ? plot.x + plot.w + 8 : plot.x - 8, y + 0.35 * f, numberText(v, percent),
        { 'text-anchor': right ? 'start' : 'end', fill: theme.muted }, g);
    });
    return Y;
  }

  // Long tick labels (millions, say) would run off the box's edge: the plot
  // gives up width until the longest fits beside it.
  function fitTicks(ctx, scale, percent, right) {
    const { plot, f, s } = ctx;
    const widest = quarters(scale).reduce((k, v) => Math.max(k, numberText(v, percent).length), 0);
    const need = widest * 0.6 * f + 8 + 4 * s;
    const more = need - (right ? 52 : 64) * s;
    if (!(more > 0)) return;
    plot.w = Math.max(1, plot.w - more);
    if (right) ctx.rightGrow = more;
    else plot.x += more;
  }

  // Category names under the plot, thinned when they would collide.
  function categoryLabels(ctx, posOf, spacing) {
    const { el, svg, plot, theme, f, n, labelAt } = ctx;
    if (!n) return;
    let widest = 0;
    for (let i = 0; i < n; i++) widest = Math.max(widest, labelAt(i).length);
    const k = spacing > 0 ? Math.max(1, Math.ceil((widest * 0.6 * f + 0.5 * f) / spacing)) : 1;
    const g = el('g', { class: 'chart-categories' }, svg);
    for (let i = 0; i < n; i += k) ctx.text(posOf(i), plot.y + plot.h + 1.41 * f, labelAt(i), { 'text-anchor': 'middle', fill: theme.muted }, g);
  }

  // Per category, each series' segment [from, to] of a pile; gaps stay null.
  function piles(vals, n, percent) {
    const out = vals.map(() => new Array(n).fill(null));
    for (let i = 0; i < n; i++) {
      let sum = 0;
      if (percent) for (const v of vals) if (v[i] != null) sum += Math.abs(v[i]);
      let pos = 0, neg = 0;
      vals.forEach((v, j) => {
        let x = v[i];
        if (x == null) return;
        if (percent) x = sum > 0 ? (x / sum) * 100 : 0;
        if (x >= 0) { out[j][i] = [pos, pos + x]; pos += x; } else { out[j][i] = [neg, neg + x]; neg += x; }
      });
    }
    return out;
  }

  const ends = (segs) => {
    const out = [];
    for (const list2 of segs) for (const sg of list2) if (sg) out.push(sg[0], sg[1]);
    return out;
  };

  // Columns, lines, areas and points, combined or not.
  function drawPlot(ctx) {
    const { el, svg, plot, series, vals, n, type, combo, ax, f, tip, labelAt } = ctx;
    const kinds = series.map((sr) => (combo && MIXING.indexOf(sr.kind) >= 0 ? sr.kind : type));
    const sides = series.map((sr) => (ctx.two && sr.axis === 'secondary' ? 1 : 0));
    const names = series.map((sr) => textOf(sr.name) + (combo && sr.axis === 'secondary' ? ' (right axis)' : ''));
    const percent = !combo && ctx.stacked === 'percent' && (type === 'column' || type === 'area');
    const stackAll = !combo && !!ctx.stacked && (type === 'column' || type === 'area');
    const stackSides = combo && ctx.stacked === 'stacked';

    // Numbers across: the chart's own, or a series' own.
    const chartX = list(ctx.data.x);
    const ownX = series.map((sr) => (list(sr.x).some(finite) ? list(sr.x) : null));
    const hasX = chartX.some(finite) || ownX.some(Boolean);
    const across = kinds.every((k) => k === 'scatter') && hasX ? 'numbers' : kinds.some((k) => k === 'column') ? 'bands' : 'points';

    // Segments of stacked series per side.
    const stacks = [null, null];
    for (const sd of [0, 1]) {
      const idx = series.map((_, j) => j).filter((j) => sides[j] === sd && (stackAll ? true : stackSides && kinds[j] === 'column'));
      const wanted = stackAll ? idx.length > 0 : idx.length >= 2;
      if (!wanted) continue;
      const segs = piles(idx.map((j) => vals[j]), n, percent);
      // A stacked area leaves a category with a gap in any series empty for all.
      if (stackAll && type === 'area') {
        for (let i = 0; i < n; i++) if (idx.some((j) => vals[j][i] == null)) for (const sg of segs) sg[i] = null;
      }
      const map = new Map();
      idx.forEach((j, q) => map.set(j, segs[q]));
      stacks[sd] = map;
    }
    const scaleFor = (sd) => {
      const pool = [];
      series.forEach((_, j) => {
        if (sides[j] !== sd) return;
        const st = stacks[sd] && stacks[sd].get(j);
        if (st) { for (const sg of st) if (sg) pool.push(sg[0], sg[1]); } else for (const v of vals[j]) if (v != null) pool.push(v);
      });
      return scaleOf(pool, sd ? ax.y2 : ax.y, percent);
    };
    const left = scaleFor(0);
    const right = sides.some((x) => x === 1) ? scaleFor(1) : null;
    fitTicks(ctx, left, percent, false);
    if (right) fitTicks(ctx, right, false, true);
    const Yl = valueAxis(ctx, left, percent, false, ax.y.grid !== false);
    const Yr = right ? valueAxis(ctx, right, false, true, false) : Yl;
    const Yof = (j) => (sides[j] ? Yr : Yl);
    const scaleOfSide = (j) => (sides[j] && right ? right : left);
    const zeroY = (j) => { const sc = scaleOfSide(j); return Yof(j)(Math.min(sc.max, Math.max(sc.min, 0))); };

    // Positions across.
    let X, spacing, xSpan = null;
    if (across === 'numbers') {
      const pool = [];
      series.forEach((_, j) => { for (const v of ownX[j] || chartX) if (finite(v)) pool.push(v); });
      xSpan = spanOf(pool, ax.x);
      X = (v) => plot.x + ((v - xSpan.min) / (xSpan.max - xSpan.min)) * plot.w;
      const g = el('g', { class: 'chart-across' }, svg);
      for (const t of xSpan.ticks) ctx.text(X(t), plot.y + plot.h + 1.41 * f, numberText(t, false), { 'text-anchor': 'middle', fill: ctx.theme.muted }, g);
    } else if (across === 'bands') {
      spacing = plot.w / Math.max(1, n);
      X = (i) => plot.x + (i + 0.5) * spacing;
      categoryLabels(ctx, X, spacing);
    } else {
      spacing = n > 1 ? plot.w / (n - 1) : plot.w;
      X = (i) => (n > 1 ? plot.x + i * spacing : plot.x + plot.w / 2);
      categoryLabels(ctx, X, spacing);
    }
    const catTip = (j, i, v) => names[j] + ', ' + labelAt(i) + ': ' + numberText(v, false);

    // Columns: one slot per column series, or one pile per stacked side.
    const colIdx = series.map((_, j) => j).filter((j) => kinds[j] === 'column');
    if (colIdx.length && across === 'bands') {
      const piled = (j) => !!(stacks[sides[j]] && stacks[sides[j]].get(j));
      const slotKeys = [];
      for (const j of colIdx) {
        const key = piled(j) ? 'side' + sides[j] : 'series' + j;
        if (slotKeys.indexOf(key) < 0) slotKeys.push(key);
      }
      const band = spacing, gw = band * 0.7, slotW = gw / slotKeys.length;
      const g = el('g', { class: 'chart-columns' }, svg);
      for (const j of colIdx) {
        const slot = slotKeys.indexOf(piled(j) ? 'side' + sides[j] : 'series' + j);
        const Y = Yof(j);
        const segs = piled(j) ? stacks[sides[j]].get(j) : null;
        for (let i = 0; i < n; i++) {
          const v = vals[j][i];
          if (v == null) continue;
          let a, b;
          if (segs) { if (!segs[i]) continue; a = Y(segs[i][0]); b = Y(segs[i][1]); } else { a = zeroY(j); b = Y(v); }
          const x = plot.x + i * band + (band - gw) / 2 + slot * slotW;
          const rect = el('rect', { x: r2(x), y: r2(Math.min(a, b)), width: r2(slotW), height: r2(Math.abs(a - b)), rx: 2, fill: ctx.colour(j) }, g);
          tip(rect, catTip(j, i, v));
        }
      }
    }

    const pointsAt = (j) => {
      const out = [];
      const Y = Yof(j);
      const segs = stacks[sides[j]] && kinds[j] === 'area' ? stacks[sides[j]].get(j) : null;
      for (let i = 0; i < n; i++) {
        if (segs) { out.push(segs[i] ? { i, x: X(i), y: Y(segs[i][1]), base: Y(segs[i][0]), v: vals[j][i] } : null); continue; }
        const v = vals[j][i];
        out.push(v == null ? null : { i, x: X(i), y: Y(v), v });
      }
      return out;
    };
    const runsOf = (pts) => {
      const runs = [];
      let cur = null;
      for (const p of pts) {
        if (!p) { cur = null; continue; }
        if (!cur) runs.push((cur = []));
        cur.push(p);
      }
      return runs;
    };
    const line = (j, runs, g) => {
      for (const run of runs) {
        let pts = '';
        for (const p of run) pts += (pts ? ' ' : '') + r2(p.x) + ',' + r2(p.y);
        el('polyline', { points: pts, fill: 'none', stroke: ctx.colour(j), 'stroke-width': 2.5, 'stroke-linejoin': 'round', 'stroke-linecap': 'round' }, g);
      }
      dots(j, runs, g, 3.5, null);
    };
    const dots = (j, runs, g, radius, opacity) => {
      const proto = dotProto(ctx, j, radius, opacity);
      for (const run of runs) {
        for (const p of run) {
          const c = proto.cloneNode(true);
          c.setAttribute('cx', r2(p.x));
          c.setAttribute('cy', r2(p.y));
          if (ctx.tips) c.firstChild.firstChild.data = catTip(j, p.i, p.v);
          g.appendChild(c);
        }
      }
    };

    if (across !== 'numbers') {
      const gA = el('g', { class: 'chart-areas' }, svg);
      for (let j = 0; j < series.length; j++) {
        if (kinds[j] !== 'area') continue;
        const runs = runsOf(pointsAt(j));
        const piledArea = !!(stacks[sides[j]] && stacks[sides[j]].get(j));
        for (const run of runs) {
          let pts = '';
          for (const p of run) pts += (pts ? ' ' : '') + r2(p.x) + ',' + r2(p.y);
          if (piledArea) for (let q = run.length - 1; q >= 0; q--) pts += ' ' + r2(run[q].x) + ',' + r2(run[q].base);
          else { const z = r2(zeroY(j)); pts += ' ' + r2(run[run.length - 1].x) + ',' + z + ' ' + r2(run[0].x) + ',' + z; }
          el('polygon', { points: pts, fill: ctx.colour(j), 'fill-opacity': piledArea ? 0.55 : 0.22, stroke: 'none' }, gA);
        }
        line(j, runs, gA);
      }
      const gL = el('g', { class: 'chart-lines' }, svg);
      for (let j = 0; j < series.length; j++) if (kinds[j] === 'line') line(j, runsOf(pointsAt(j)), gL);
      const gP = el('g', { class: 'chart-points' }, svg);
      for (let j = 0; j < series.length; j++) if (kinds[j] === 'scatter') dots(j, runsOf(pointsAt(j)), gP, 5, 0.85);
      return;
    }
    // Points placed by numbers across.
    const gP = el('g', { class: 'chart-points' }, svg);
    for (let j = 0; j < series.length; j++) {
      const xs = ownX[j] || chartX;
      const Y = Yof(j);
      const proto = dotProto(ctx, j, 5, 0.85);
      for (let i = 0; i < vals[j].length; i++) {
        const v = vals[j][i], xv = xs[i];
        if (v == null || !finite(xv)) continue;
        const c = proto.cloneNode(true);
        c.setAttribute('cx', r2(X(xv)));
        c.setAttribute('cy', r2(Y(v)));
        if (ctx.tips) c.firstChild.firstChild.data = names[j] + ': ' + numberText(xv, false) + ', ' + numberText(v, false);
        gP.appendChild(c);
      }
    }
  }

  // A point to copy for every mark of a series: copying one with its tip's
  // text node in place is far cheaper than making each anew.
  function dotProto(ctx, j, radius, opacity) {
    const proto = ctx.el('circle', { r: radius, fill: ctx.colour(j) });
    if (opacity != null) proto.setAttribute('fill-opacity', opacity);
    if (ctx.tips) ctx.el('title', null, proto).appendChild(ctx.doc.createTextNode(''));
    return proto;
  }

  // Horizontal bars: the value axis across, the categories down the plot.
  function drawBars(ctx) {
    const { el, svg, plot, series, vals, n, ax, f, theme, tip, labelAt } = ctx;
    const percent = ctx.stacked === 'percent';
    const segs = ctx.stacked ? piles(vals, n, percent) : null;
    const pool = segs ? ends(segs) : [].concat(...vals).filter((v) => v != null);
    const sc = scaleOf(pool, ax.y, percent);
    const X = (v) => plot.x + ((v - sc.min) / (sc.max - sc.min)) * plot.w;
    const g0 = el('g', { class: 'chart-axis' }, svg);
    quarters(sc).forEach((v, i) => {
      const x = X(v);
      if (ax.y.grid !== false || i === 0) el('line', { x1: r2(x), x2: r2(x), y1: r2(plot.y), y2: r2(plot.y + plot.h), stroke: theme.border, 'stroke-width': 1 }, g0);
      ctx.text(x, plot.y + plot.h + 1.41 * f, numberText(v, percent), { 'text-anchor': 'middle', fill: theme.muted }, g0);
    });
    const band = plot.h / Math.max(1, n);
    const gc = el('g', { class: 'chart-categories' }, svg);
    for (let i = 0; i < n; i++) ctx.text(plot.x - 8, plot.y + (i + 0.5) * band + 0.35 * f, labelAt(i), { 'text-anchor': 'end', fill: theme.muted }, gc);
    const gw = band * 0.7, slots = segs ? 1 : Math.max(1, series.length), slotH = gw / slots;
    const zero = X(Math.min(sc.max, Math.max(sc.min, 0)));
    const g = el('g', { class: 'chart-bars' }, svg);
    series.forEach((sr, j) => {
      for (let i = 0; i < n; i++) {
        const v = vals[j][i];
        if (v == null) continue;
        let a, b;
        if (segs) { if (!segs[j][i]) continue; a = X(segs[j][i][0]); b = X(segs[j][i][1]); } else { a = zero; b = X(v); }
        const y = plot.y + i * band + (band - gw) / 2 + (segs ? 0 : j) * slotH;
        const rect = el('rect', { x: r2(Math.min(a, b)), y: r2(y), width: r2(Math.abs(a - b)), height: r2(slotH), rx: 2, fill: ctx.colour(j) }, g);
        tip(rect, textOf(sr.name) + ', ' + labelAt(i) + ': ' + numberText(v, false));
      }
    });
  }

  // Pie and donut: the first series, slices clockwise from twelve o'clock.
  function drawRound(ctx, side, lw, row) {
    const { el, svg, m, w, h, vals, labelAt, tip } = ctx;
    const area = { x: 12, y: m.top, w: w - 24, h: h - m.top - 12 };
    if (side === 'right') area.w -= lw + 12;
    else if (side === 'left') { area.x += lw + 12; area.w -= lw + 12; } else if (side && side !== 'top') area.h -= row;
    area.w = Math.max(1, area.w);
    area.h = Math.max(1, area.h);
    ctx.roundArea = area;
    const values = (vals[0] || []).map((v) => (v > 0 ? v : 0));
    const total = values.reduce((a, b) => a + b, 0);
    if (!(total > 0)) { ctx.noSlices = true; return; }
    const cx = area.x + area.w / 2, cy = area.y + area.h / 2;
    const r = Math.min(area.w, area.h) / 2;
    const hole = ctx.type === 'donut' ? r * 0.58 : 0;
    const g = el('g', { class: 'chart-slices' }, svg);
    const at = (a, rad) => r2(cx + rad * Math.cos(a)) + ' ' + r2(cy + rad * Math.sin(a));
    let a0 = -Math.PI / 2;
    values.forEach((v, i) => {
      if (!(v > 0)) return;
      const a1 = a0 + (v / total) * 2 * Math.PI;
      let dd;
      if (v >= total) {
        // A whole circle: two half arcs, with the hole cut out of a donut.
        dd = 'M ' + at(-Math.PI / 2, r) + ' A ' + r2(r) + ' ' + r2(r) + ' 0 1 1 ' + at(Math.PI / 2, r) + ' A ' + r2(r) + ' ' + r2(r) + ' 0 1 1 ' + at(-Math.PI / 2, r) + ' Z';
        if (hole) dd += ' M ' + at(-Math.PI / 2, hole) + ' A ' + r2(hole) + ' ' + r2(hole) + ' 0 1 0 ' + at(Math.PI / 2, hole) + ' A ' + r2(hole) + ' ' + r2(hole) + ' 0 1 0 ' + at(-Math.PI / 2, hole) + ' Z';
      } else {
        const big = a1 - a0 > Math.PI ? 1 : 0;
        if (hole) {
          dd = 'M ' + at(a0, r) + ' A ' + r2(r) + ' ' + r2(r) + ' 0 ' + big + ' 1 ' + at(a1, r) + ' L ' + at(a1, hole) +
            ' A ' + r2(hole) + ' ' + r2(hole) + ' 0 ' + big + ' 0 ' + at(a0, hole) + ' Z';
        } else {
          dd = 'M ' + r2(cx) + ' ' + r2(cy) + ' L ' + at(a0, r) + ' A ' + r2(r) + ' ' + r2(r) + ' 0 ' + big + ' 1 ' + at(a1, r) + ' Z';
        }
      }
      const p = el('path', { d: dd, fill: ctx.colour(i), 'fill-rule': 'evenodd', stroke: 'none' }, g);
      tip(p, labelAt(i) + ': ' + numberText(vals[0][i], false));
      a0 = a1;
    });
  }

  // ---- CSV helpers of the slide application ----

  // Rows of fields; quotes as RFC 4180 writes them, either line ending.
  function parseCsv(text) {
    const src = textOf(text);
    const rows = [];
    let rowNow = [], field = '', quoted = false, i = 0, any = false;
    while (i < src.length) {
      const ch = src[i];
      if (quoted) {
        if (ch === '"') {
          if (src[i + 1] === '"') { field += '"'; i += 2; continue; }
          quoted = false; i++; continue;
        }
        field += ch; i++; continue;
      }
      if (ch === '"' && field === '') { quoted = true; any = true; i++; continue; }
      if (ch === ',') { rowNow.push(field); field = ''; any = true; i++; continue; }
      if (ch === '\r' || ch === '\n') {
        rowNow.push(field); rows.push(rowNow); rowNow = []; field = ''; any = false;
        i += ch === '\r' && src[i + 1] === '\n' ? 2 : 1;
        continue;
      }
      field += ch; any = true; i++;
    }
    if (any || field !== '' || rowNow.length) { rowNow.push(field); rows.push(rowNow); }
    return rows;
  }

  function toCsv(rows) {
    const cell = (v) => {
      const t = textOf(v);
      return /[",\r\n]/.test(t) ? '"' + t.replace(/"/g, '""') + '"' : t;
    };
    return list(rows).map((r) => list(r).map(cell).join(',')).join('\n');
  }

  // Objects keyed by the first row's names.
  function toRecords(rows) {
    const all = list(rows);
    if (!all.length) return [];
    const head = list(all[0]).map(textOf);
    return all.slice(1).map((r) => {
      const o = {};
      head.forEach((k, i) => { o[k] = i < list(r).length ? r[i] : ''; });
      return o;
    });
  }

  // A field's number (commas grouping, a percent sign dividing by 100), or null.
  function toNumber(v) {
    if (finite(v)) return v;
    let t = textOf(v).trim().replace(/,/g, '');
    if (!t) return null;
    let scale = 1;
    if (t.endsWith('%')) { scale = 0.01; t = t.slice(0, -1).trim(); }
    if (!/^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$/.test(t)) return null;
    const n = Number(t) * scale;
    return isFinite(n) ? n : null;
  }

  // Labels from the first column, a series per further column named by the first row.
  function buildSeries(rows) {
    const all = list(rows);
    if (!all.length) return { labels: [], series: [] };
    const head = list(all[0]);
    const body = all.slice(1);
    const series = [];
    for (let c = 1; c < head.length; c++) series.push({ name: textOf(head[c]), values: body.map((r) => toNumber(list(r)[c])) });
    return { labels: body.map((r) => textOf(list(r)[0])), series: series };
  }

  const Charts = {
    TYPES: TYPES,
    render: render,
    scaleOf: scaleOf,
    spanOf: spanOf,
    niceMax: niceMax,
    numberText: numberText,
    parseCsv: parseCsv,
    toCsv: toCsv,
    toRecords: toRecords,
    toNumber: toNumber,
    buildSeries: buildSeries,
  };

  root.Charts = Charts;
  if (typeof module === 'object' && module.exports) module.exports = Charts;
})(typeof globalThis !== 'undefined' ? globalThis : this);
