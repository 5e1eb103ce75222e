'use strict';
// The laid-out pages printed by Chromium itself: the page count layout gives,
// each page on its run's paper, the cells, titles, headers and footers on the
// pages as text; and the markup, parsed by the browser, holds only the page
// elements with every text as typed.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { chromium } = require('playwright-core');

const P = require('../../src/print/sheet-print.js');
require('../../src/model/values.js');
const G = require('../../src/grid/grid-style.js');
const CSS = { fontFamilyCss: G.fontFamilyCss, borderCss: G.borderCss, gradientCss: G.gradientCss, canSpill: G.canSpill, spillRoom: G.spillRoom };

function sheetOf(name, rows, page, colW, rowH) {
  const setup = P.setupOf(page, null);
  return {
    name, setup,
    region: P.regionOf(setup, Math.max(...rows.map((r) => r.length)), rows.length),
    colPx: () => colW, rowPx: () => rowH,
    cell: (c, r) => (rows[r] && rows[r][c] !== undefined ? { text: String(rows[r][c]), kind: typeof rows[r][c] === 'number' ? 'num' : 'text', style: null } : null),
    merges: [], objects: [],
  };
}

// Prints one document with the platform's headless command; answers its pages.
function printRun(html, dir, n) {
  const src = path.join(dir, 'run' + n + '.html'), out = path.join(dir, 'run' + n + '.pdf');
  fs.writeFileSync(src, html);
  execFileSync('/usr/bin/chromium', ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-pdf-header-footer',
    '--user-data-dir=' + path.join(dir, 'profile'), '--print-to-pdf=' + out, 'file://' + src], { stdio: 'ignore', timeout: 60000 });
  const info = execFileSync('pdfinfo', ['-f', '1', '-l', '9999', out], { encoding: 'utf8' });
  const count = Number(/^Pages:\s+(\d+)/m.exec(info)[1]);
  const sizes = [...info.matchAll(/^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts/gm)].map((m) => [Math.round(m[1]), Math.round(m[2])]);
  const texts = [];
  for (let i = 1; i <= count; i++) texts.push(execFileSync('pdftotext', ['-layout', '-f', String(i), '-l', String(i), out, '-'], { encoding: 'utf8' }));
  return { count, sizes, texts };
}

test('Chromium prints the counted pages on their papers, with titles, headers and footers', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-print-'));
  try {
    const data = [['Name', 'Qty', 'Price']].concat(Array.from({ length: 150 }, (_, i) => ['item' + (i + 1), i + 1, (i + 1) * 2]));
    const wide = [Array.from({ length: 14 }, (_, c) => 'col' + c)];
    const sheets = [
      sheetOf('Data', data, { repeat_rows: [0, 0], header: '&L&A&R&F', footer: '&CPage &P of &N', print_gridlines: true }, 120, 20),
      sheetOf('Wide', wide, { paper_size: 1, landscape: false, footer: '&CPage &P of &N' }, 120, 20),
      sheetOf('Fit', data, { paper_size: 9, fit_to_page: true, fit_width: 1, fit_height: 1 }, 120, 20),
    ];
    const out = P.layout(sheets, { css: CSS, file: 'book.xlsx' });
    assert.equal(out.runs.length, 3);
    const printed = out.runs.map((html, n) => printRun(html, dir, n));
    assert.deepEqual(printed.map((p) => p.count), out.sheets.map((s) => s.last - s.first + 1));
  assert.equal(out.sheets[1].across, 3);
    assert.equal(printed.reduce((s, p) => s + p.count, 0), out.pages);
    assert.deepEqual(printed.map((p) => p.sizes[0]), [[595, 842], [612, 792], [595, 842]]);
    for (const p of printed) assert.ok(p.sizes.every((s) => s[0] === p.sizes[0][0] && s[1] === p.sizes[0][1]));
    const pages = printed.flatMap((p) => p.texts);
    pages.slice(0, out.sheets[1].last).forEach((t, i) => {
      assert.match(t, new RegExp('Page ' + (i + 1) + ' of ' + out.pages + '\\b'), 'page ' + (i + 1));
    });
    for (let i = 0; i < out.sheets[0].last; i++) {
      assert.match(pages[i], /Name\s+Qty\s+Price/, 'titles on page ' + (i + 1));
      assert.match(pages[i], /Data\s+book\.xlsx/, 'header on page ' + (i + 1));
    }
    assert.match(pages[0], /item1\s+1\s+2\n/);
    assert.match(pages[out.sheets[0].last - 1], /item150\s+150\s+300/);
    const wideText = pages.slice(out.sheets[1].first - 1, out.sheets[1].last).join('');
    for (let c = 0; c < 14; c++) assert.match(wideText, new RegExp('col' + c + '\\b'));
    assert.match(pages[out.pages - 1], /item150/);
  } finally { fs.rmSync(dir, { recursive: true, force: true }); }
});

test('the markup holds only the page elements, every text as typed', async () => {
  const evil = '<img src=x onerror=alert(1)>&amp;"\'</section><script>x()</script>';
  const bare = '<img src=x onerror=alert(1)></section><script>x()</script>'; // no header code in it
  const sh = sheetOf(evil, [[evil, 'b'], ['c', evil]], {
    header: '&L' + bare + '&&&C&A&R&F', footer: '&Z &"' + bare + '"f&"Ari<al"g', print_headings: true,
  }, 300, 20);
  const out = P.layout([sh], { css: CSS, title: evil, file: evil, path: evil });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  try {
    const page = await browser.newPage();
    const seen = await page.evaluate((html) => {
      const doc = new DOMParser().parseFromString(html, 'text/html');
      const els = [...doc.querySelectorAll('*')];
      return {
        names: [...new Set(els.map((e) => e.localName))].sort(),
        attrs: [...new Set(els.flatMap((e) => [...e.attributes].map((a) => a.name)))].sort(),
        title: doc.title,
        texts: [...doc.querySelectorAll('.t')].map((e) => e.textContent),
        hf: [...doc.querySelectorAll('.hf')].map((e) => [...e.children].map((s) => s.textContent)),
      };
    }, out.html);
    assert.deepEqual(seen.names, ['body', 'div', 'head', 'html', 'meta', 'section', 'span', 'style', 'title']);
    assert.deepEqual(seen.attrs, ['charset', 'class', 'style']);
    assert.equal(seen.title, evil);
    assert.deepEqual(seen.texts, [evil, 'b', 'c', evil]);
    assert.deepEqual(seen.hf, [[bare + '&', evil, evil], ['', evil + ' fg', '']]);
  } finally { await browser.close(); }
});
