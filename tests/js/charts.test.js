'use strict';
// The chart renderer: its scales, number texts and the SVG tree it draws for
// each chart type, read back from a small stand-in document.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');
const { hostOf } = require('./helpers/svg-dom.js');

loadPage('shell/charts');
const R = globalThis.Charts;

const THEME = { series: ['#c1', '#c2', '#c3', '#c4', '#c5', '#c6', '#c7', '#c8'], text: '#t', muted: '#m', border: '#b' };

function draw(data, config, w = 400, h = 300) {
  const host = hostOf(w, h);
  R.render(host, data, Object.assign({ theme: THEME, tooltips: true }, config));
  assert.equal(host.childNodes.length, 1);
  return host.firstChild;
}

const num = (n, a) => Number(n.getAttribute(a));
const tipsOf = (nodes) => nodes.map((n) => n.find('title').map((t) => t.textContent).join(''));

test('the value axis: nice tops, negative bottoms, bounds and percent', () => {
  const cases = [
    [[512], null, false, 0, 600],
    [[95], null, false, 0, 100],
    [[0], null, false, 0, 1],
    [[-3, -1], null, false, -4, 1],
    [[-30, 80], null, false, -40, 80],
    [[1.05], null, false, 0, 1.2],
    [[7], { min: 2, max: null }, false, 2, 8],
    [[7], { min: 10, max: 5 }, false, 10, 11],
    [[7, NaN, Infinity], null, false, 0, 8],
    [[], null, false, 0, 1],
    [[250], { max: 500 }, true, 0, 100],
  ];
  for (const [values, bounds, percent, min, max] of cases) {
    assert.deepEqual(R.scaleOf(values, bounds, percent), { min, max }, JSON.stringify(values));
  }
});

test('the scatter across axis hugs bunched values and otherwise follows the value rule', () => {
  const cases = [
    [[2001, 2002, 2003, 2004, 2005], null, 2001, 2005, [2001, 2002, 2003, 2004, 2005]],
    [[1, 2, 3, 10], null, 0, 10, [0, 2.5, 5, 7.5, 10]],
    [[2001, 2005], { min: 2000, max: null }, 2000, 2400, [2000, 2100, 2200, 2300, 2400]],
    [[2001], null, 0, 2400, [0, 600, 1200, 1800, 2400]],
    [[100.2, 101.7], null, 100, 102, [100, 100.5, 101, 101.5, 102]],
  ];
  for (const [values, bounds, min, max, ticks] of cases) {
    assert.deepEqual(R.spanOf(values, bounds), { min, max, ticks }, JSON.stringify(values));
  }
});

test('tick and tip numbers are written to the hundredth, shortest', () => {
  const cases = [[0.1 + 0.2, false, '0.3'], [-0.001, false, '0'], [2.5, true, '2.5%'], [1234.5678, false, '1234.57'], [600, false, '600']];
  for (const [v, percent, want] of cases) assert.equal(R.numberText(v, percent), want);
});

test('the frame: size, accessible description and the type every unknown name draws as', () => {
  const host = hostOf(0, 0);
  R.render(host, { labels: ['a'], series: [{ name: 'S', values: [1] }] }, { type: 'nonsense', label: 'Bar chart: S' });
  const svg = host.firstChild;
  assert.equal(svg.getAttribute('viewBox'), '0 0 640 360');
  assert.equal(svg.getAttribute('role'), 'img');
  assert.equal(svg.firstChild.tagName, 'title');
  assert.equal(svg.firstChild.textContent, 'Bar chart: S');
  assert.equal(svg.find('rect', 'chart-bars').length, 1);
  // A second drawing replaces the first.
  R.render(host, { series: [] }, { type: 'line', width: 200, height: 100 });
  assert.equal(host.childNodes.length, 1);
  assert.equal(host.firstChild.getAttribute('viewBox'), '0 0 200 100');
});

test('the legend: only for several series or a round chart, one item per slice, right-axis names', () => {
  const one = { labels: ['a', 'b'], series: [{ name: 'S', values: [1, 2] }] };
  const two = { labels: ['a', 'b'], series: [{ name: 'S', values: [1, 2] }, { name: 'T', values: [2, 1], axis: 'secondary', kind: 'line' }] };
  const cases = [
    [one, { type: 'column', legend: 'right' }, []],
    [one, { type: 'pie', legend: 'right' }, ['a', 'b']],
    [one, { type: 'donut', legend: 'bottom' }, ['a', 'b']],
    [two, { type: 'column', legend: 'none' }, []],
    [two, { type: 'column', legend: 'left' }, ['S', 'T (right axis)']],
    [two, { type: 'bar', legend: 'top' }, ['S', 'T']],
  ];
  for (const [data, config, names] of cases) {
    assert.deepEqual(draw(data, config).texts('chart-legend'), names, JSON.stringify(config));
  }
  const swatches = draw(two, { type: 'line', legend: 'right' }).find('rect', 'chart-legend');
  assert.deepEqual(swatches.map((r) => r.getAttribute('fill')), ['#c1', '#c2']);
});

test('gaps are never zero: lines break, columns and points are left out', () => {
  const data = { labels: ['a', 'b', 'c', 'd'], series: [{ name: 'S', values: [1, null, 3, NaN] }] };
  const line = draw(data, { type: 'line' });
  assert.equal(line.find('polyline').length, 2);
  assert.equal(line.find('circle').length, 2);
  assert.equal(draw(data, { type: 'column' }).find('rect', 'chart-columns').length, 2);
  assert.equal(draw(data, { type: 'scatter' }).find('circle').length, 2);
  assert.equal(draw(data, { type: 'bar' }).find('rect', 'chart-bars').length, 2);
});

test('stacking: percent shares fill the axis, and a gap in a stacked area empties its category', () => {
  const pct = draw({ labels: ['a'], series: [{ name: 'S', values: [1] }, { name: 'T', values: [3] }] }, { type: 'column', stacked: 'percent' });
  const [s, t] = pct.find('rect', 'chart-columns');
  const grid = pct.find('line', 'chart-axis').map((l) => num(l, 'y1'));
  const full = grid[0] - grid[4];
  assert.ok(Math.abs(num(s, 'height') - full / 4) < 0.02 && Math.abs(num(t, 'height') - (full * 3) / 4) < 0.02);
  assert.deepEqual(pct.texts('chart-axis'), ['0%', '25%', '50%', '75%', '100%']);

  const area = draw({ labels: ['a', 'b', 'c'], series: [{ name: 'S', values: [1, 2, 3] }, { name: 'T', values: [1, null, 1] }] }, { type: 'area', stacked: 'stacked' });
  // Each series keeps only the categories around the gap: two runs of one point.
  assert.equal(area.find('polyline').length, 4);
  assert.equal(area.find('polygon').length, 4);
  assert.ok(area.find('polygon').every((p) => p.getAttribute('fill-opacity') === '0.55'));
  // A stacked line chart draws unstacked.
  const lines = draw({ labels: ['a'], series: [{ name: 'S', values: [2] }, { name: 'T', values: [2] }] }, { type: 'line', stacked: 'stacked' });
  const [c1, c2] = lines.find('circle');
  assert.equal(c1.getAttribute('cy'), c2.getAttribute('cy'));
});

test('gridlines follow the grid flag; the value axis of bars runs across', () => {
  const data = { labels: ['a', 'b'], series: [{ name: 'S', values: [3, 4] }] };
  assert.equal(draw(data, { type: 'column' }).find('line', 'chart-axis').length, 5);
  assert.equal(draw(data, { type: 'column', axes: { y: { grid: false } } }).find('line', 'chart-axis').length, 1);
  const bars = draw(data, { type: 'bar' });
  const xs = bars.find('line', 'chart-axis').map((l) => l.getAttribute('x1'));
  assert.equal(new Set(xs).size, 5);
  assert.deepEqual(bars.texts('chart-categories'), ['a', 'b']);
});

test('pie and donut: the first series, positive values only, nothing when the total is not above 0', () => {
  const pie = draw({ labels: ['a', 'b', 'c'], series: [{ name: 'S', values: [1, -2, 3] }, { name: 'T', values: [9, 9, 9] }] }, { type: 'pie', legend: 'right' });
  assert.deepEqual(tipsOf(pie.find('path')), ['a: 1', 'c: 3']);
  assert.deepEqual(pie.find('path').map((p) => p.getAttribute('fill')), ['#c1', '#c3']);
  const whole = draw({ labels: ['a'], series: [{ name: 'S', values: [5] }] }, { type: 'donut' });
  assert.equal(whole.find('path').length, 1);
  const none = draw({ labels: ['a', 'b'], series: [{ name: 'S', values: [0, -1] }] }, { type: 'pie', title: 'Empty', legend: 'right' });
  assert.equal(none.find('path').length, 0);
  assert.deepEqual(none.texts(), ['Empty']);
});

test('scatter with numbers across: an axis by the numbers, points missing a number left out', () => {
  const svg = draw({
    labels: ['1', '2', '3', '4', '5'],
    x: [2001, 2002, null, 2004, 2005],
    series: [{ name: 'S', values: [5, 6, 7, 'x', 9] }],
  }, { type: 'scatter' });
  assert.deepEqual(svg.texts('chart-across'), ['2001', '2002', '2003', '2004', '2005']);
  assert.deepEqual(tipsOf(svg.find('circle')), ['S: 2001, 5', 'S: 2002, 6', 'S: 2005, 9']);
  assert.equal(svg.texts('chart-categories').length, 0);
});

test('a combination: columns and a line on the right axis, each with its own scale', () => {
  const svg = draw({
    labels: ['a', 'b'],
    series: [{ name: 'Sales', values: [10, 20] }, { name: 'Rate', values: [0.5, 0.8], kind: 'line', axis: 'secondary' }],
  }, { type: 'column', legend: 'right', axes: { y2: { title: 'Rate' } } });
  assert.equal(svg.find('rect', 'chart-columns').length, 2);
  assert.equal(svg.find('polyline', 'chart-lines').length, 1);
  assert.deepEqual(svg.texts('chart-axis'), ['0', '5', '10', '15', '20']);
  assert.deepEqual(svg.texts('chart-axis-right'), ['0', '0.2', '0.4', '0.6', '0.8']);
  assert.deepEqual(tipsOf(svg.find('circle')), ['Rate (right axis), a: 0.5', 'Rate (right axis), b: 0.8']);
  assert.ok(svg.texts().includes('Rate'));
});

test('texts from files stay text, and ten thousand series take the palette in turn', () => {
  const hostile = '<script>alert(1)</script>';
  const svg = draw({ labels: [hostile], series: [{ name: hostile, values: [1] }, { name: 'b', values: [2] }] }, { type: 'column', title: hostile, legend: 'right' });
  assert.ok(svg.all().every((n) => n.tagName !== 'script'));
  assert.equal(svg.texts().filter((t) => t === hostile).length, 3);

  const many = [];
  for (let i = 0; i < 10000; i++) many.push({ name: 'S' + i, values: [i + 1] });
  const big = draw({ labels: ['a'], series: many }, { type: 'column', legend: 'none' });
  const fills = big.find('rect', 'chart-columns').map((r) => r.getAttribute('fill'));
  assert.equal(fills.length, 10000);
  assert.equal(fills[8], '#c1');
  assert.equal(fills[9999], THEME.series[9999 % 8]);
});

test('category labels thin out when they would collide', () => {
  const labels = [];
  for (let i = 0; i < 60; i++) labels.push('Category ' + i);
  const svg = draw({ labels, series: [{ name: 'S', values: labels.map((_, i) => i) }] }, { type: 'column', fontSize: 11 });
  const shown = svg.texts('chart-categories');
  assert.ok(shown.length > 1 && shown.length < 60);
  assert.equal(shown[0], 'Category 0');
});

test('the CSV helpers of the slide application', () => {
  const rows = R.parseCsv('Month,"Sales, net",Cost\r\nJan,"1,200",3\nFeb,"say ""hi""",4%');
  assert.deepEqual(rows, [['Month', 'Sales, net', 'Cost'], ['Jan', '1,200', '3'], ['Feb', 'say "hi"', '4%']]);
  assert.deepEqual(R.parseCsv(R.toCsv(rows)), rows);
  assert.deepEqual(R.toRecords(rows)[1], { Month: 'Feb', 'Sales, net': 'say "hi"', Cost: '4%' });
  for (const [text, want] of [['1,200', 1200], ['4%', 0.04], ['-2.5e3', -2500], ['abc', null], ['', null], ['1e999', null]]) {
    assert.equal(R.toNumber(text), want, text);
  }
  assert.deepEqual(R.buildSeries(rows), {
    labels: ['Jan', 'Feb'],
    series: [{ name: 'Sales, net', values: [1200, null] }, { name: 'Cost', values: [3, 0.04] }],
  });
});

test('long tick labels push the plot in rather than run off the box', () => {
  const data = { labels: ['a', 'b'], series: [{ name: 'S', values: [38000000, 21000000] }, { name: 'T', values: [0.5, 0.25], kind: 'line', axis: 'secondary' }] };
  for (const f of [11, 17]) {
    const svg = draw(data, { type: 'column', fontSize: f }, 320, 200);
    const edge = (t, right) => num(t, 'x') + (right ? 1 : -1) * t.textContent.length * 0.6 * f;
    assert.ok(svg.find('text', 'chart-axis').every((t) => edge(t, false) >= 0), 'left labels inside at ' + f);
    const plotRight = Math.max(...svg.find('line', 'chart-axis').map((l) => num(l, 'x2')));
    assert.ok(svg.find('text', 'chart-axis-right').every((t) => num(t, 'x') > plotRight), 'right labels beside the plot at ' + f);
  }
});
