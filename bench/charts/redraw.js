'use strict';
// Chart drawing speed in Chromium, each beside its peer in the same run:
// - a line chart of 100,000 points drawn again after one value changed
//   (reading the cells, the stamp, the whole SVG), beside building 100,000
//   circles and one polyline directly in a detached SVG (the floor), and
//   the same with a tip on every circle, as the chart's points carry;
// - a sheet of 200 charts where one input cell changes: finding the one chart
//   it feeds through the index and drawing it, beside drawing all 200.
// Prints one figure per line.
//
//   node bench/charts/redraw.js          (about a minute)
const { openPage } = require('../../tests/browser/harness.js');

const POINTS = 100000;
const ROUNDS = Number(process.env.ROUNDS) || 7;

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function run() {
  const { page, close } = await openPage();
  try {
    const line = await page.evaluate(({ POINTS, ROUNDS }) => {
      const V = SheetValues;
      const col = new Float64Array(POINTS);
      for (let i = 0; i < POINTS; i++) col[i] = Math.sin(i / 500) * 100 + i / 1000;
      const read = (name, c, r) => (name === 'Data' && c === 0 && r < POINTS ? V.num(col[r]) : V.BLANK);
      read.used = (name) => (name === 'Data' ? { cols: 1, rows: POINTS } : null);
      const chart = { id: 'o1', kind: 'chart', type: 'line', title: 'Points', legend: 'none', series: [{ name: 'S', values: 'Data!A1:A' + POINTS, categories: null }], axes: {} };
      const body = document.createElement('div');
      SheetCharts.draw(chart, body, read);
      const ours = [], floor = [], tipped = [];
      const NS = 'http://www.w3.org/2000/svg';
      for (let k = 0; k < ROUNDS; k++) {
        col[k * 7] += 1;
        let t = performance.now();
        if (!SheetCharts.draw(chart, body, read)) throw new Error('not drawn again');
        ours.push(performance.now() - t);

        floor.push(directly(false));
        tipped.push(directly(true));
      }
      function directly(tips) {
        const t = performance.now();
        const host = document.createElement('div');
        const svg = document.createElementNS(NS, 'svg');
        svg.setAttribute('viewBox', '0 0 640 360');
        let pts = '';
        const sx = 600 / (POINTS - 1);
        for (let i = 0; i < POINTS; i++) {
          const x = 20 + i * sx, y = 180 - col[i];
          const c = document.createElementNS(NS, 'circle');
          c.setAttribute('cx', x);
          c.setAttribute('cy', y);
          c.setAttribute('r', 3.5);
          c.setAttribute('fill', '#2a78d6');
          if (tips) c.appendChild(document.createElementNS(NS, 'title')).textContent = 'S, ' + (i + 1) + ': ' + col[i];
          svg.appendChild(c);
          pts += (i ? ' ' : '') + x + ',' + y;
        }
        const pl = document.createElementNS(NS, 'polyline');
        pl.setAttribute('points', pts);
        svg.insertBefore(pl, svg.firstChild);
        host.appendChild(svg);
        return performance.now() - t;
      }
      return { ours, floor, tipped };
    }, { POINTS, ROUNDS });

    const many = await page.evaluate(({ ROUNDS }) => {
      const V = SheetValues;
      const CHARTS = 200, ROWS = 50;
      const data = [];
      for (let c = 0; c < CHARTS; c++) { const a = []; for (let r = 0; r < ROWS; r++) a.push(r * (c + 1)); data.push(a); }
      const read = (name, c, r) => (name === 'Data' && c < CHARTS && r < ROWS ? V.num(data[c][r]) : V.BLANK);
      const letters = (c) => SheetFormula.a1(c, 0).replace(/\d+$/, '');
      const charts = [];
      for (let c = 0; c < CHARTS; c++) {
        charts.push({ id: 'o' + c, kind: 'chart', type: c % 2 ? 'column' : 'line', title: 'Chart ' + c, legend: 'none',
          series: [{ name: 'S', values: 'Data!' + letters(c) + '1:' + letters(c) + ROWS, categories: null }], axes: {} });
      }
      const index = new SheetCharts.Index();
      for (const ch of charts) index.set(1, ch, SheetCharts.rangesOf(ch, (n) => (n === 'Data' ? 1 : null)));
      const bodies = charts.map(() => { const b = document.createElement('div'); b.style.cssText = 'width:320px;height:200px'; return b; });
      charts.forEach((ch, i) => SheetCharts.draw(ch, bodies[i], read));
      const one = [], all = [];
      for (let k = 0; k < ROUNDS; k++) {
        const c = 17 + k, r = 10;
        data[c][r] += 5;
        let t = performance.now();
        const hit = index.affected(['1:' + c + ':' + r]);
        let drew = 0;
        for (const key of hit) {
          const i = Number(key.slice('chart:1:o'.length));
          if (SheetCharts.draw(charts[i], bodies[i], read)) drew++;
        }
        one.push(performance.now() - t);
        if (drew !== 1) throw new Error('drew ' + drew + ' charts');
        t = performance.now();
        charts.forEach((ch, i) => SheetCharts.draw(ch, document.createElement('div'), read));
        all.push(performance.now() - t);
      }
      return { one, all };
    }, { ROUNDS });

    // Medians, and the best of the rounds, which a loaded machine disturbs least.
    const fig = (xs) => median(xs).toFixed(1) + ' ms (best ' + Math.min(...xs).toFixed(1) + ' ms)';
    const ratio = (a, b) => (median(a) / median(b)).toFixed(2) + 'x (best to best ' + (Math.min(...a) / Math.min(...b)).toFixed(2) + 'x)';
    console.log('line chart of ' + POINTS + ' points drawn again: ' + fig(line.ours));
    console.log('floor, ' + POINTS + ' circles and a polyline in a detached SVG: ' + fig(line.floor));
    console.log('the same floor with a tip on every circle: ' + fig(line.tipped));
    console.log('ratio to the floor: ' + ratio(line.ours, line.floor) + ' (goal within 1.5x)');
    console.log('ratio to the floor with tips: ' + ratio(line.ours, line.tipped));
    console.log('200 charts, one input changed, find and draw the one it feeds: ' + fig(many.one));
    console.log('200 charts drawn again, all of them: ' + fig(many.all));
    console.log('ratio: ' + (median(many.all) / median(many.one)).toFixed(0) + 'x less (goal at least 50x)');
  } finally {
    await close();
  }
}

run().catch((e) => { console.error(e); process.exit(1); });
