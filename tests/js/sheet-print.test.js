'use strict';
// Page layout for printing: papers, setups, cuts, header codes and the markup.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

const P = loadPage('sheet-print')['sheet-print'];
const G = loadPage('values', 'grid-style')['grid-style'];
const CSS = { fontFamilyCss: G.fontFamilyCss, borderCss: G.borderCss, gradientCss: G.gradientCss, canSpill: G.canSpill, spillRoom: G.spillRoom };

// A print sheet from a grid of texts (rows of columns), sizes fixed per track.
function sheetOf(rows, page, more) {
  const o = Object.assign({ colW: 100, rowH: 20, name: 'Sheet1', paper: null, styles: {}, merges: [], objects: [] }, more || {});
  const setup = P.setupOf(page || null, o.paper);
  const nCols = Math.max(0, ...rows.map((r) => r.length));
  return {
    name: o.name, setup,
    region: P.regionOf(setup, o.usedCols ?? nCols, o.usedRows ?? rows.length),
    colPx: typeof o.colW === 'function' ? o.colW : () => o.colW,
    rowPx: typeof o.rowH === 'function' ? o.rowH : () => o.rowH,
    cell: (c, r) => {
      const v = rows[r] && rows[r][c];
      const style = o.styles[c + ',' + r] || null;
      if ((v === undefined || v === null) && !style) return null;
      const text = v === undefined || v === null ? '' : String(v);
      return { text, kind: typeof v === 'number' ? 'num' : 'text', style };
    },
    merges: o.merges, objects: o.objects,
  };
}
const grid = (cols, rows, f) => Array.from({ length: rows }, (_, r) => Array.from({ length: cols }, (_, c) => (f ? f(c, r) : 'r' + r + 'c' + c)));
const cutOf = (sh) => { const c = P.paginate(sh, P.pageBox(sh.setup)); return { scale: c.scale, across: c.cols.length, down: c.rows.length, cols: c.cols, rows: c.rows }; };

test('papers, locales and page boxes', () => {
  assert.equal(P.PAPER_LIST.length, 51);
  const a4 = P.pageBox(P.setupOf(null));
  assert.equal(a4.w.toFixed(2), '793.70');
  assert.equal(a4.h.toFixed(2), '1122.52');
  assert.equal(a4.drawH.toFixed(2), '1121.52');
  const letter = P.pageBox(P.setupOf({ paper_size: 1 }));
  assert.deepEqual([Math.round(letter.w * 1000) / 1000, Math.round(letter.h * 1000) / 1000], [816, 1056]);
  for (const [hint, code] of [['en_US.UTF-8', 1], ['es-MX', 1], ['de_DE', 9], ['en', 9], ['', 9], [' Letter ', 1],
    ['a6', 70], ['fr_CA', 1], ['en_USA', 9], ['english-US', 9], [null, 9]]) {
    assert.equal(P.paperForLocale(hint), code, String(hint));
  }
  assert.deepEqual(P.paperMm('a4', true), [297, 210]);
  assert.deepEqual(P.paperMm(19), [210, 297]);
  assert.equal(P.columnName(0) + P.columnName(25) + P.columnName(26) + P.columnName(701) + P.columnName(702), 'AZAAZZAAA');
});

test('the machine paper is the paper of a sheet that names none', () => {
  try {
    assert.equal(P.setSystemPaper('en_US'), 1);
    assert.equal(P.setupOf(null).paper, 1);
    assert.equal(P.setupOf({ paper_size: 19 }).paper, 1);
    assert.deepEqual(P.paperMm(999), [215.9, 279.4]);
  } finally { P.setSystemPaper('a4'); }
  assert.equal(P.setupOf(null).paper, 9);
});

test('setups from page records, with their fallbacks', () => {
  const U = { left: 0.7, right: 0.7, top: 0.75, bottom: 0.75, header: 0.3, footer: 0.3 };
  const cases = [
    // [record, job paper, fields expected]
    [{ paper_size: 19 }, null, { paper: 9 }],
    [{}, 'LEGAL', { paper: 5 }],
    [{}, 'legal', { paper: 5 }],
    [{ paper_size: 8 }, 'Legal', { paper: 8 }],
    [{}, 11, { paper: 11 }],
    [{ paper_size: 'x' }, null, { paper: 9 }],
    [{ scale: 5 }, null, { scale: 10 }],
    [{ scale: 500 }, null, { scale: 400 }],
    [{ scale: 0 }, null, { scale: 100 }],
    [{ scale: '50' }, null, { scale: 100 }],
    [{ scale: 77.6 }, null, { scale: 78 }],
    [null, null, { scale: 100, fit: false, fitWidth: 0, fitHeight: 0, margins: U, header: '', area: null }],
    [{ margins: [1, 1, 1, -1, 0, 0] }, null, { margins: U }],
    [{ margins: [1, 1, 1, 1, 0] }, null, { margins: U }],
    [{ margins: [1, 1, 1, 1, 0, NaN] }, null, { margins: U }],
    [{ margins: [0, 0.5, 1, 1, 0, 0] }, null, { margins: { left: 0, right: 0.5, top: 1, bottom: 1, header: 0, footer: 0 } }],
    [{ fit_to_page: true }, null, { fit: true, fitWidth: 1, fitHeight: 1 }],
    [{ fit_to_page: true, fit_width: 1, fit_height: 0 }, null, { fitWidth: 1, fitHeight: 0 }],
    [{ fit_to_page: true, fit_width: -3, fit_height: 2.4 }, null, { fitWidth: 0, fitHeight: 2 }],
    [{ fit_to_page: false, fit_width: 3 }, null, { fit: false, fitWidth: 0 }],
    [{ header: 5, footer: '&P' }, null, { header: '', footer: '&P' }],
    [{ print_area: [3, 4, 1, 2], repeat_rows: [0, 1], repeat_cols: [0], row_breaks: [5, 2.5, 'x', 9] }, null,
      { area: [3, 4, 1, 2], repeatRows: [0, 1], repeatCols: null, rowBreaks: [5, 9] }],
    [{ print_gridlines: true, print_headings: true, center_h: true, center_v: 1, landscape: true }, null,
      { gridlines: true, headings: true, centerH: true, centerV: false, landscape: true }],
  ];
  for (const [rec, paper, want] of cases) {
    const s = P.setupOf(rec, paper);
    for (const k of Object.keys(want)) assert.deepEqual(s[k], want[k], JSON.stringify(rec) + ' ' + k);
  }
  assert.deepEqual(P.regionOf(P.setupOf({ print_area: [3, 4, 1, 2] }), 0, 0), [1, 2, 3, 4]);
  assert.equal(P.regionOf(P.setupOf(null), 0, 5), null);
  assert.deepEqual(P.regionOf(P.setupOf(null), 2, 5), [0, 0, 1, 4]);
});

test('cutting one direction', () => {
  const ten = () => 10;
  const cases = [
    // [start, end, size, avail, repeat, breaks, runs]
    [0, 9, ten, 30, null, null, [[0, 2], [3, 5], [6, 8], [9, 9]]],
    [0, 5, ten, 30, null, [3], [[0, 2], [3, 5]]],
    [0, 5, ten, 30, null, [0, 3, 4], [[0, 2], [3, 3], [4, 5]]],
    [0, 2, (i) => (i === 1 ? 100 : 10), 30, null, null, [[0, 0], [1, 1], [2, 2]]],
    [0, 6, ten, 30, [0, 1], null, [[0, 2], [3, 3], [4, 4], [5, 5], [6, 6]]],
    [0, 4, (i) => (i === 2 ? 0 : 10), 20, null, null, [[0, 2], [3, 4]]],
    [0, 2, () => 10.0000001, 30.0000002, null, null, [[0, 2]]],
  ];
  for (const [a, b, size, avail, rep, br, want] of cases) {
    assert.deepEqual(P.splitAxis(a, b, size, avail, rep, br), want, JSON.stringify([a, b, avail, rep, br]));
  }
});

test('pages of a sheet: scale, fitting and breaks', () => {
  const big = grid(30, 200);
  const cases = [
    // [name, record, expected scale, across, down]
    ['at 100', null, 1, 5, 5],
    ['fits at 100 stays 100', { fit_to_page: true }, 1, 1, 1, grid(2, 3)],
    ['never fits prints at 10', { fit_to_page: true }, 0.1, 5, 1, grid(300, 10)],
    ['one page', { fit_to_page: true, fit_width: 1, fit_height: 1 }, 0.21, 1, 1],
    ['one wide', { fit_to_page: true, fit_width: 1, fit_height: 0 }, 0.21, 1, 1],
    ['two down', { fit_to_page: true, fit_width: 0, fit_height: 2 }, 0.48, 3, 2],
    ['both 0 uses scale', { fit_to_page: true, fit_width: 0, fit_height: 0, scale: 50 }, 0.5, 3, 3],
    ['breaks', { row_breaks: [10, 10, 0, 100] }, 1, 5, 6],
    ['breaks ignored fitting', { fit_to_page: true, row_breaks: [10], col_breaks: [3] }, 0.21, 1, 1],
    ['huge fit_width ends', { fit_to_page: true, fit_width: 1e9, fit_height: 1 }, 0.24, 2, 1],
  ];
  for (const [name, rec, scale, across, down, rows] of cases) {
    const c = cutOf(sheetOf(rows || big, rec));
    assert.deepEqual([c.scale, c.across, c.down], [scale, across, down], name);
  }
  // Fitting to one wide limits only the columns.
  const tall = cutOf(sheetOf(grid(8, 400), { fit_to_page: true, fit_width: 1, fit_height: 0 }));
  assert.equal(tall.across, 1);
  assert.ok(tall.down > 1 && tall.scale < 1, JSON.stringify([tall.scale, tall.down]));
  // A row taller than the room still gets its own page.
  const c = cutOf(sheetOf(grid(1, 3), null, { rowH: (r) => (r === 1 ? 5000 : 20) }));
  assert.deepEqual(c.rows, [[0, 0], [1, 1], [2, 2]]);
});

test('header and footer codes', () => {
  const hf = (t) => P.parseHeaderFooter(t);
  const html = (t, v) => { const p = hf(t); return ['left', 'center', 'right'].map((k) => P.headerFooterHtml(p[k], v || {})); };
  const cases = [
    ['&CPage &P of &N', { page: 2, pages: 5 }, ['', 'Page 2 of 5', '']],
    ['a&&b', {}, ['', 'a&amp;b', '']],
    ['left&Rright', {}, ['', 'left', 'right']],
    ['&L&Bx&Cy&Bz', {}, ['<span style="font-weight:700;">x</span>', '<span style="font-weight:700;">y</span>z', '']],
    ['&12&"Arial,Bold"t', {}, ['', '<span style="font-size:12pt;font-family:&quot;Arial&quot;,sans-serif;">t</span>', '']],
    ['&KFF0000red', {}, ['', '<span style="color:#FF0000;">red</span>', '']],
    ['&Kzzz', {}, ['', 'zzz', '']],
    ['a&"Arial', {}, ['', 'a', '']],
    ['&"<b>x"t', {}, ['', 't', '']],
    ['&123t', {}, ['', '<span style="font-size:123pt;">t</span>', '']],
    ['&1234', {}, ['', '<span style="font-size:123pt;">4</span>', '']],
    ['x&', {}, ['', 'x', '']],
    ['&Gpic&X&Yq', {}, ['', 'picq', '']],
    ['&U&Su', {}, ['', '<span style="text-decoration:underline line-through;">u</span>', '']],
    ['&A &F &Z &D &T', { sheet: '<S>', file: 'a&b.xlsx', path: '"/p/"', date: 'D', time: 'T' },
      ['', '&lt;S&gt; a&amp;b.xlsx &quot;/p/&quot; D T', '']],
    ['&p/&n', {}, ['', '/', '']],
  ];
  for (const [text, values, want] of cases) assert.deepEqual(html(text, values), want, text);
});

const layoutOf = (sheets, opts) => P.layout(sheets, Object.assign({ css: CSS }, opts || {}));
const texts = (html) => [...html.matchAll(/<div class="t" [^>]*>([^<]*)<\/div>/g)].map((m) => m[1]);

test('layout: counts, numbering, documents and runs of equal paper', () => {
  assert.deepEqual(layoutOf([sheetOf([])]), { html: '', runs: [], pages: 0, sheets: [], shown: null });
  const a = sheetOf(grid(2, 2), null, { name: 'A' }), b = sheetOf(grid(2, 2), null, { name: 'B' });
  const l = sheetOf(grid(2, 40), { paper_size: 1, footer: '&CPage &P of &N' }, { name: 'L', rowH: 40 });
  const out = layoutOf([a, b, l]);
  assert.equal(out.pages, 4);
  assert.equal(out.runs.length, 2);
  assert.equal(out.html, out.runs[0]);
  assert.deepEqual(out.sheets.map((s) => [s.name, s.first, s.last, s.across, s.down]), [['A', 1, 1, 1, 1], ['B', 2, 2, 1, 1], ['L', 3, 4, 1, 2]]);
  assert.deepEqual([out.shown.w, out.shown.h].map(Math.round), [816, 1056]);
  assert.match(out.runs[0], /@page\{size:793\.7px 1122\.52px;margin:0\}/);
  assert.match(out.runs[1], /@page\{size:816px 1056px;margin:0\}/);
  assert.deepEqual([...out.runs[1].matchAll(/Page (\d) of 4/g)].map((m) => m[1]), ['3', '4']);
  const css = out.runs[0].match(/<style>([\s\S]*)<\/style>/)[1].split('\n');
  assert.equal(css.length, 13);
  assert.deepEqual(css.slice(1), P.PAGE_CSS.split('\n'));
  assert.match(out.runs[0], /<section class="pg" style="width:793\.7px;height:1121\.52px">/);
  // One page of a preview, the others still counted.
  const one = layoutOf([a, b, l], { only: 4 });
  assert.equal(one.pages, 4);
  assert.equal(one.runs.length, 1);
  assert.equal((one.html.match(/<section/g) || []).length, 1);
  assert.match(one.html, /Page 4 of 4/);
  // A4, Letter, A4 gives three documents.
  assert.equal(layoutOf([a, l, b]).runs.length, 3);
});

test('layout: repeated rows, down then across, headings and centring', () => {
  const sh = sheetOf(grid(10, 120), { repeat_rows: [0, 1], print_headings: true }, { colW: 200, rowH: 20 });
  const out = layoutOf([sh]);
  const pages = out.html.split('<section').slice(1);
  assert.equal(out.sheets[0].across * out.sheets[0].down, pages.length);
  const down = out.sheets[0].down;
  // Page 1 holds the titles once; page 2 opens with them again; page down+1 is the next columns.
  assert.equal(texts(pages[0]).filter((t) => t === 'r0c0').length, 1);
  assert.deepEqual(texts(pages[1]).slice(0, 3), ['r0c0', 'r0c1', 'r0c2']);
  assert.ok(texts(pages[down]).includes('r0c3'));
  assert.match(pages[0], /<div class="hd" style="left:36px;top:0px;width:200px;height:20px;">A<\/div>/);
  assert.match(pages[0], /<div class="hd" style="left:0px;top:20px;width:36px;height:20px;">1<\/div>/);
  const c = layoutOf([sheetOf([['x']], { center_h: true, center_v: true, margins: [1, 1, 1, 1, 0, 0] })]).html;
  const box = P.pageBox(P.setupOf({ margins: [1, 1, 1, 1, 0, 0] }));
  const sc = c.match(/class="sc" style="left:([\d.]+)px;top:([\d.]+)px;width:100px;height:20px;transform:scale\(1\)"/);
  assert.ok(sc, c);
  assert.equal(Number(sc[1]), Math.round((box.contentW - 100) / 2 * 100) / 100);
  assert.equal(Number(sc[2]), Math.round((box.contentH - 20) / 2 * 100) / 100);
});

test('layout: cells, merges, spill and boxes before texts', () => {
  const styles = {
    '0,1': { fill: '#ff0000', borders: { t: 'thin', b: 'thick:#00ff00' } },
    '1,1': { fill: 'red;background:url(x)' },
    '2,1': { align: 'right', color: '#123', size: 12, b: true, indent: 2 },
    '0,2': { wrap: true },
  };
  const rows = [['spill', '', null, 42, null], [null, null, 'r'], ['wrapped words here', null, null, null]];
  const sh = sheetOf(rows, { print_gridlines: true }, { styles, merges: [[3, 2, 4, 2]], colW: 50 });
  sh.cell = ((base) => (c, r) => (c === 3 && r === 2 ? { text: 'M', kind: 'text', style: null } : base(c, r)))(sh.cell);
  const html = layoutOf([sh]).html;
  const body = html.slice(html.indexOf('<body>'));
  assert.ok(body.lastIndexOf('class="b"') < body.indexOf('class="t"'), 'boxes come first');
  // Left text spills over an empty cell and a cell with an empty text, up to the number.
  assert.match(body, /<div class="t" style="left:0px;top:0px;width:150px;height:20px;justify-content:flex-start;text-align:left;align-items:flex-end;">spill<\/div>/);
  assert.match(body, /<div class="t" style="left:150px;top:0px;width:50px;height:20px;justify-content:flex-end;text-align:right;[^"]*">42</);
  // Right text spills left, with its look.
  assert.match(body, /<div class="t" style="left:0px;top:20px;width:150px;height:20px;justify-content:flex-end;text-align:right;align-items:flex-end;padding-right:24px;font-size:16px;font-weight:700;color:#123;">r</);
  assert.match(body, /white-space:pre-wrap;overflow-wrap:anywhere;">wrapped words here</);
  assert.match(body, /<div class="t" style="left:150px;top:40px;width:100px;height:20px;/);
  assert.match(body, /border-top:1px solid #000;border-bottom:3px solid #00ff00;background-color:#ff0000;/);
  assert.doesNotMatch(body, /url\(x\)/);
  // The merge's covered cell draws no box; gridlines close the first column and row.
  assert.equal((body.match(/left:200px;top:40px/g) || []).length, 0);
  assert.match(body, /<div class="b" style="left:0px;top:0px;width:50px;height:20px;border-right:1px solid #bfbfbf;border-bottom:1px solid #bfbfbf;border-left:1px solid #bfbfbf;border-top:1px solid #bfbfbf;"><\/div>/);
  // Fills off leaves fills out.
  assert.doesNotMatch(layoutOf([sh], { fills: false }).html, /background-color/);
});

test('layout: rich runs, line breaks off wrapped cells, hostile runs', () => {
  const rich = [{ t: 'Total ' }, { t: 'due', b: true, size: 12, color: '#c00000' }, { t: '2', script: 'super' }];
  const hostile = [{ t: '<img src=x>', font: 'Evil"; color: red', color: 'red;x' }, { t: 'end', i: true }];
  const styles = { '0,0': { rich }, '0,1': { rich: hostile }, '0,2': { rich }, '0,4': { wrap: true } };
  const rows = [['Total due2'], ['<img src=x>end'], ['not the runs'], ['one\ntwo'], ['one\ntwo']];
  const body = layoutOf([sheetOf(rows, null, { styles })]).html;
  const t = [...body.matchAll(/<div class="t" [^>]*>([\s\S]*?)<\/div>/g)].map((m) => m[1]);
  assert.deepEqual(t, [
    'Total <span style="font-weight:700;font-size:16px;color:#c00000;">due</span><span style="vertical-align:super;font-size:0.75em;">2</span>',
    '&lt;img src=x&gt;<span style="font-style:italic;">end</span>',
    'not the runs', // runs that no longer spell the text are not drawn
    'one two', // one line off a wrapped cell, as on screen
    'one\ntwo',
  ]);
});

test('layout: objects are drawn per run of tracks, cut to each block', () => {
  const obj = { anchor: { from: [1, 1, 10, 5], to: [3, 3, 0, 0] }, html: '<svg></svg>' };
  const sh = sheetOf(grid(6, 6), { repeat_rows: [0, 0] }, { objects: [obj], colW: 100, rowH: 20 });
  assert.deepEqual(P.objectRect(obj.anchor, P.startsOf(() => 100), P.startsOf(() => 20), () => 100, () => 20), { x: 110, y: 25, w: 190, h: 35 });
  assert.deepEqual(P.objectRect({ from: [0, 0, 500, 0], to: [0, 1, 900, 0] }, P.startsOf(() => 100), P.startsOf(() => 20), () => 100, () => 20), { x: 100, y: 0, w: 0, h: 20 });
  const html = layoutOf([sh]).html;
  assert.match(html, /<div class="ob-block" style="left:0px;top:0px;width:600px;height:120px;"><div class="ob" style="left:110px;top:25px;width:190px;height:35px;"><svg><\/svg><\/div><\/div>/);
  let n = 0;
  const starts = P.startsOf((i) => { n++; return i; });
  assert.equal(starts(4), 6);
  assert.equal(starts(2), 1);
  assert.equal(n, 4);
});

test('layout refuses a print past 10,000 pages but still counts and previews it', () => {
  const sh = sheetOf([], { print_area: [0, 0, 16383, 1048575] }, { usedCols: 0 });
  sh.cell = () => null;
  const out = layoutOf([sh]);
  assert.equal(out.runs.length, 0);
  assert.equal(out.html, '');
  assert.equal(out.pages, 2731 * 21846);
  assert.equal(out.refused, 'this print has 59,661,426 pages, more than the 10,000 QiroSheet prints at once; set a print area or fit the sheet to fewer pages');
  const one = layoutOf([sh], { only: 3 });
  assert.equal(one.refused, undefined);
  assert.equal(one.runs.length, 1);
  const ok = layoutOf([sheetOf([], { print_area: [0, 0, 0, 9999 * 46] }, { rowH: 20 })]);
  assert.equal(ok.refused, undefined);
});

test('layout refuses markup past 256 MiB, and a preview of the same print is drawn', () => {
  const long = 'x'.repeat(1 << 20);
  const sh = sheetOf([], null, { usedCols: 1, usedRows: 400 });
  sh.cell = () => ({ text: long, kind: 'text', style: null });
  const out = layoutOf([sh]);
  assert.deepEqual([out.html, out.runs.length, out.pages], ['', 0, 9]);
  assert.equal(out.refused, 'this print is too large to make at once; set a print area or print fewer sheets');
  const one = layoutOf([sh], { only: 9 });
  assert.equal(one.refused, undefined);
  assert.equal(one.runs.length, 1);
});

test('colours of cells are used only as hex colours', () => {
  const styles = { '0,0': { color: 'red', fill: '#12' }, '1,0': { color: '#1234567890', fill: 'url(x)' }, '2,0': { color: '#abcdef80', fill: '#abc' } };
  const html = layoutOf([sheetOf([['a', 'b', 'c']], null, { styles })]).html;
  assert.doesNotMatch(html, /color:red|#12;|#1234567890|url\(x\)/);
  assert.match(html, /color:#abcdef80;/);
  assert.match(html, /background-color:#abc;/);
});
