'use strict';
// Charts drawn in Chromium on the start page: each of the seven types and a
// combination with a right axis, from cells whose texts are hostile. The
// drawing holds only the renderer's own elements, shows every text as typed,
// takes its colours from the theme tokens, keeps its marks inside its box,
// and looks as the committed references do. UPDATE_CHART_REFERENCE=1 writes
// new references.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { openPage } = require('./harness.js');
const { decodePng } = require('./png.js');
const { pixelDiff } = require('./grid-page.js');

const REFERENCES = path.join(__dirname, '..', 'fixtures', 'charts');
const TOLERANCE = 0.005; // share of pixels allowed to differ (font hinting, antialiasing)

const HOSTILE = '<img src=x onerror="window.__ran=1">';
// The cells and charts drawn, with `h` after the title, one series name and
// one category label: hostile markup, or nothing for the references.
function book(h) {
  const cells = [
    ['Month', 'North' + h, 'South', 'Rate'],
    ['Jan' + h, 12, 7, 0.4],
    ['Feb', 18, 'n/a', 0.55],
    ['Mar', 9, 14, 0.7],
    ['Apr', 22, 11, 0.35],
  ];
  const ref = (c1, r1, c2, r2) => 'Data!' + String.fromCharCode(65 + c1) + (r1 + 1) + ':' + String.fromCharCode(65 + c2) + (r2 + 1);
  const series = (c, extra) => Object.assign({ name: 'Data!' + String.fromCharCode(65 + c) + '1', values: ref(c, 1, c, 4), categories: ref(0, 1, 0, 4), colour: null }, extra);
  const chart = (id, type, more) => Object.assign({
    id, kind: 'chart', type, stacked: null, title: 'Sales' + h, legend: 'right', seriesIn: 'columns', range: null,
    series: [series(1), series(2)], axes: { x: { title: '' }, y: { title: '', grid: true } },
  }, more);
  const charts = [
    chart('column', 'column'),
    chart('bar', 'bar'),
    chart('line', 'line'),
    chart('area', 'area', { stacked: 'stacked' }),
    chart('pie', 'pie', { series: [series(1)] }),
    chart('donut', 'donut', { series: [series(1)], legend: 'bottom' }),
    chart('scatter', 'scatter', { series: [{ name: 'Data!C1', values: ref(2, 1, 2, 4), categories: ref(1, 1, 1, 4) }], legend: 'none' }),
    chart('column-line-right', 'column', {
      series: [series(1), series(3, { type: 'line', axis: 'secondary' })],
      axes: { x: { title: '' }, y: { title: 'Units' }, y2: { title: 'Rate' } },
    }),
  ];
  return { cells, charts };
}
const { cells: CELLS, charts: CHARTS } = book(HOSTILE);
const MADE = ['svg', 'title', 'g', 'text', 'rect', 'line', 'polyline', 'polygon', 'circle', 'path'];

// Draws every chart into a 320 by 200 box over the page; answers what each drew.
function drawAll(page, drawn = { cells: CELLS, charts: CHARTS }) {
  return page.evaluate(({ cells, charts }) => {
    const V = SheetValues;
    const read = (name, c, r) => {
      if (name !== 'Data') return null;
      const x = cells[r] && cells[r][c];
      return x == null ? V.BLANK : typeof x === 'number' ? V.num(x) : V.str(x);
    };
    const wall = document.createElement('div');
    wall.style.cssText = 'position:fixed;left:0;top:0;z-index:100000;background:#fff;padding:8px;display:flex;flex-wrap:wrap;gap:8px;width:1344px';
    document.body.appendChild(wall);
    return charts.map((ch) => {
      const box = document.createElement('div');
      box.style.cssText = 'width:320px;height:200px;position:relative;font:12px sans-serif;color:#000';
      box.id = 'chart-' + ch.id;
      wall.appendChild(box);
      const first = SheetCharts.draw(ch, box, read);
      const again = SheetCharts.draw(ch, box, read);
      const svg = box.querySelector('svg');
      const outer = box.getBoundingClientRect();
      const marks = [...svg.querySelectorAll('rect:not(.chart-legend rect), circle, path, polyline, polygon')];
      const inside = marks.every((m) => {
        const b = m.getBoundingClientRect();
        return b.left >= outer.left - 1 && b.right <= outer.right + 1 && b.top >= outer.top - 1 && b.bottom <= outer.bottom + 1;
      });
      const mark = svg.querySelector('.chart-columns rect, .chart-bars rect, .chart-slices path, .chart-points circle, .chart-areas polygon, .chart-lines polyline');
      return {
        id: ch.id,
        first, again,
        cls: box.className,
        tags: [...new Set([...box.querySelectorAll('*')].map((e) => e.tagName))],
        handlers: [...box.querySelectorAll('*')].flatMap((e) => [...e.attributes].map((a) => a.name)).filter((n) => n.startsWith('on')),
        texts: [...svg.querySelectorAll('text')].map((t) => t.textContent),
        label: svg.querySelector(':scope > title').textContent,
        marks: marks.length,
        inside,
        paint: mark ? getComputedStyle(mark)[mark.tagName === 'polyline' ? 'stroke' : 'fill'] : null,
      };
    });
  }, drawn);
}

test('every chart type draws from its cells, with only its own elements and texts as typed', async (t) => {
  const { page, errors, close } = await openPage();
  t.after(close);
  const drawn = await drawAll(page);
  for (const d of drawn) {
    assert.deepEqual([d.first, d.again, d.cls], [true, false, 'sheet-object-body is-chart'], d.id);
    assert.deepEqual(d.tags.filter((x) => !MADE.includes(x)), [], d.id);
    assert.deepEqual(d.handlers, [], d.id);
    assert.ok(d.marks > 0 && d.inside, d.id + ': marks inside the box');
    assert.equal(d.paint, 'rgb(42, 120, 214)', d.id + ': the first series takes --qo-chart-1');
  }
  const by = Object.fromEntries(drawn.map((d) => [d.id, d]));
  assert.ok(by.column.texts.includes('Sales' + HOSTILE));
  assert.ok(by.column.texts.includes('North' + HOSTILE));
  assert.ok(by.column.texts.includes('Jan' + HOSTILE));
  assert.ok(by.pie.texts.includes('Jan' + HOSTILE), 'a slice is named by its label');
  assert.ok(by['column-line-right'].texts.includes('Rate (right axis)'));
  assert.equal(by.line.label, 'Line chart, Sales' + HOSTILE + ': North' + HOSTILE + ' from Data!B2:B5; South from Data!C2:C5');
  assert.equal(await page.evaluate(() => window.__ran === undefined), true);
  // The dark theme recolours the drawing without drawing it again.
  const dark = await page.evaluate(() => {
    document.documentElement.setAttribute('data-theme', 'dark');
    return getComputedStyle(document.querySelector('#chart-column .chart-columns rect')).fill;
  });
  assert.equal(dark, 'rgb(57, 135, 229)');
  assert.deepEqual(errors, []);
});

test('svgOf gives standalone markup that reads back as the same drawing', async (t) => {
  const { page, errors, close } = await openPage();
  t.after(close);
  const seen = await page.evaluate(({ cells, charts }) => {
    const read = (name, c, r) => (name === 'Data' ? (typeof (cells[r] || [])[c] === 'number' ? SheetValues.num(cells[r][c]) : SheetValues.str(String((cells[r] || [])[c] ?? ''))) : null);
    return charts.map((ch) => {
      const text = SheetCharts.svgOf(ch, read, 400, 240);
      const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
      const all = [...doc.querySelectorAll('*')];
      return {
        id: ch.id,
        broken: !!doc.querySelector('parsererror'),
        tags: [...new Set(all.map((e) => e.tagName))],
        vars: /var\(/.test(text),
        box: doc.documentElement.getAttribute('viewBox'),
        texts: [...doc.querySelectorAll('text')].map((e) => e.textContent),
        fills: [...new Set(all.map((e) => e.getAttribute('fill')).filter(Boolean))],
      };
    });
  }, { cells: CELLS, charts: CHARTS });
  for (const s of seen) {
    assert.equal(s.broken, false, s.id);
    assert.deepEqual(s.tags.filter((x) => !MADE.includes(x)), [], s.id);
    assert.equal(s.vars, false, s.id + ': no theme variables in standalone markup');
    assert.equal(s.box, '0 0 400 240');
    assert.ok(s.texts.includes('Sales' + HOSTILE), s.id);
    assert.ok(s.fills.includes('#2a78d6'), s.id);
  }
  assert.deepEqual(errors, []);
});

test('each chart type looks as its committed reference', async (t) => {
  const { page, close } = await openPage({ viewport: { width: 1360, height: 860 } });
  t.after(close);
  const plain = book('');
  await drawAll(page, plain);
  await page.evaluate(() => document.fonts.ready);
  const out = path.join(__dirname, '..', 'out');
  const bad = [];
  for (const ch of plain.charts) {
    const shot = await page.locator('#chart-' + ch.id).screenshot();
    const file = path.join(REFERENCES, ch.id + '.png');
    if (process.env.UPDATE_CHART_REFERENCE === '1') fs.writeFileSync(file, shot);
    const diff = pixelDiff(decodePng(shot), decodePng(fs.readFileSync(file)), 48);
    if (diff > TOLERANCE) {
      fs.mkdirSync(out, { recursive: true });
      fs.writeFileSync(path.join(out, 'chart-' + ch.id + '.png'), shot);
      bad.push(ch.id + ' differs in ' + (diff * 100).toFixed(2) + '% of pixels (tests/out/chart-' + ch.id + '.png)');
    }
  }
  assert.deepEqual(bad, []);
});
