'use strict';
// Scrolling over objects and decorations in Chromium at 1280 x 800: a sheet
// holding 500 objects (250 pictures, 250 boxes drawn as small SVG charts)
// spread over 5,000 rows, with filter buttons over 400 columns, beside the
// same sheet and scroll with neither (the floor), in the same run. Prints the
// paint-and-layout time per frame of each and their ratio; and FormulaInk.runs
// on an 8,000-character formula beside SheetFormula.tokenize of the same text.
//
//   node bench/objects/scroll.js          (about 20 s)
//   FRAMES=600 node bench/objects/scroll.js
const path = require('node:path');
const { openGridPage } = require('../../tests/browser/grid-page.js');
const { pageFile } = require(path.join(__dirname, '..', '..', 'tests', 'js', 'helpers', 'page.js'));

const FRAMES = Number(process.env.FRAMES) || 300;
const ROUNDS = 3;

async function scrollFigures() {
  const opened = await openGridPage({ width: 1280, height: 800 });
  const { page } = opened;
  await page.addScriptTag({ url: '/objects/objects.js' });
  await page.addScriptTag({ url: '/objects/adorn.js' });
  const mount = (kind) => page.evaluate((kind) => {
    if (window.layer) { window.layer.destroy(); window.layer = null; }
    const cells = [[0, 6000, 'end'], [399, 0, 'last']];
    const g = gridPage.mountGrid({ cells });
    g.onPlace = null;
    if (kind === 'floor') return 0;
    // A 4 by 4 PNG.
    const png = 'iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEklEQVR4nGP4z8CAB+GTG8HSALfKY52fTcuYAAAAAElFTkSuQmCC';
    const objects = [];
    for (let i = 0; i < 500; i++) {
      const c = (i * 3) % 12, r = i * 10;
      objects.push({ id: 'o' + (i + 1), kind: i % 2 ? 'chart' : 'picture', title: 'object ' + i, anchor: { from: [c, r, 4, 2], to: [c + 3, r + 8, 0, 0] } });
    }
    const url = 'data:image/png;base64,' + png;
    window.layer = new SheetObjects.Layer(g, {
      objects,
      commit: (before, after) => window.layer.set(after),
      draw: (obj, body) => {
        if (obj.kind === 'picture') {
          body.className = 'sheet-object-body is-picture';
          let img = body.firstChild;
          if (!img) { img = document.createElement('img'); img.draggable = false; body.appendChild(img); }
          if (img.getAttribute('src') !== url) img.src = url;
          return;
        }
        const ns = 'http://www.w3.org/2000/svg';
        const svg = document.createElementNS(ns, 'svg');
        svg.setAttribute('viewBox', '0 0 100 60');
        svg.setAttribute('width', '100%');
        svg.setAttribute('height', '100%');
        for (let k = 0; k < 8; k++) {
          const bar = document.createElementNS(ns, 'rect');
          bar.setAttribute('x', String(6 + k * 11)); bar.setAttribute('width', '8');
          bar.setAttribute('y', String(55 - ((k * 7 + obj.id.length * 3) % 45))); bar.setAttribute('height', String(5 + ((k * 7 + obj.id.length * 3) % 45)));
          bar.setAttribute('fill', '#067c5c');
          svg.appendChild(bar);
        }
        body.replaceChildren(svg);
      },
    });
    g.onTracks = () => window.layer.layout();
    const adorn = SheetAdorn.attach(g, { filter: () => ({ range: [0, 0, 399, 6000] }), describe: (c) => (c % 5 ? '' : 'equals ' + c), listAt: () => null, messageAt: () => null });
    g.onPlace = () => adorn.refresh();
    adorn.refresh();
    return document.querySelectorAll('.sheet-object').length;
  }, kind);
  const scroll = () => page.evaluate((FRAMES) => new Promise((resolve) => {
    const g = gridPage.grid, port = g.port;
    port.scrollTop = 0; port.scrollLeft = 0; g.paint();
    const work = [];
    let i = 0;
    const frame = () => {
      if (i++ >= FRAMES) {
        work.sort((a, b) => a - b);
        resolve({ mean: work.reduce((a, b) => a + b, 0) / work.length, p95: work[Math.floor(work.length * 0.95)] });
        return;
      }
      const t0 = performance.now();
      port.scrollTop = i * 160;
      port.scrollLeft = (i % 40) * 30;
      g.paint(); // the grid's scroll handler, its place hook with the decorations
      if (window.layer) window.layer.scrolled(); // the layer's
      void port.offsetHeight; // and the layout they cause
      work.push(performance.now() - t0);
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }), FRAMES);
  const out = { floor: [], objects: [] };
  let count = 0;
  try {
    for (let k = 0; k < ROUNDS; k++) {
      for (const kind of ['floor', 'objects']) {
        const n = await mount(kind);
        if (n) count = n;
        await scroll(); // warm
        out[kind].push(await scroll());
      }
    }
  } finally {
    await opened.close();
  }
  const best = (list) => list.reduce((a, b) => (b.mean < a.mean ? b : a));
  return { floor: best(out.floor), objects: best(out.objects), count };
}

function inkFigures() {
  const F = require(pageFile('formula'));
  const Ink = require(pageFile('formula-ink'));
  const parts = [];
  for (let i = 0; parts.join('+').length < 8000; i++) {
    parts.push(i % 3 ? 'SUM(A' + (i + 1) + ':B' + (i + 9) + ')' : i % 2 ? "'Price list'!$C$" + i + '*1.5' : 'IF(D' + i + '>0,"yes","no")');
  }
  const text = ('=' + parts.join('+')).slice(0, 8000).replace(/[+(,:*'"!$A-Z]*$/, '');
  const originOf = () => 'excel';
  const time = (fn) => {
    for (let i = 0; i < 50; i++) fn();
    const n = 400;
    const t0 = process.hrtime.bigint();
    for (let i = 0; i < n; i++) fn();
    return Number(process.hrtime.bigint() - t0) / 1e6 / n;
  };
  let tokenize = Infinity, runs = Infinity;
  for (let k = 0; k < 5; k++) {
    tokenize = Math.min(tokenize, time(() => F.tokenize(text)));
    runs = Math.min(runs, time(() => Ink.runs(text, originOf)));
  }
  return { length: text.length, tokenize, runs };
}

async function main() {
  const s = await scrollFigures();
  const f = (x, d = 3) => x.toFixed(d);
  console.log(`scroll floor (no objects, no filter): ${f(s.floor.mean)} ms per frame, p95 ${f(s.floor.p95)} ms`);
  console.log(`scroll with ${s.count} objects and filter buttons over 400 columns: ${f(s.objects.mean)} ms per frame, p95 ${f(s.objects.p95)} ms`);
  console.log(`scroll ratio: ${f(s.objects.mean / s.floor.mean, 2)}x the floor (goal 1.25x)`);
  const ink = inkFigures();
  console.log(`formula of ${ink.length} characters: SheetFormula.tokenize ${f(ink.tokenize)} ms, FormulaInk.runs ${f(ink.runs)} ms, ratio ${f(ink.runs / ink.tokenize, 2)}x (goal 1x or less)`);
}

main().catch((e) => { console.error(e); process.exit(1); });
