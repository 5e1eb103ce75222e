'use strict';
// The Print page's pure half: the workbook as print sheets, the controls a
// setup shows, the page record after each control, and the setup summary.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'sheet-images', 'cells', 'looks',
  'grid-style', 'sheet-print', 'print-page');
const PP = globalThis.SheetPrintPage;
const P = globalThis.SheetPrint;
const Images = globalThis.SheetImages;
const { Cells } = globalThis.SheetCells;

function entryOf(fill, more) {
  const cells = new Cells();
  if (fill) fill(cells);
  return Object.assign({ id: 1, name: 'Sheet1', cells, layout: { cols: {}, rows: {} }, keep: null, objects: [] }, more || {});
}
const one = (entry, paper) => PP.printSheet(entry, paper || null, {});

test('the used size grows with boxes and objects, never with plain styles or style runs', () => {
  const filled = one(entryOf((s) => s.setStyle(4, 19, { fill: '#ffff00' })));
  assert.deepEqual(filled.region, [0, 0, 4, 19], 'a filled cell at E20 prints A1:E20');
  const bordered = one(entryOf((s) => { s.set(0, 0, 'x'); s.setStyle(2, 6, { borders: { b: 'thin' } }); }));
  assert.deepEqual(bordered.region, [0, 0, 2, 6]);
  const bold = one(entryOf((s) => { s.set(0, 0, 'x'); s.setStyle(9, 99, { b: true }); }));
  assert.deepEqual(bold.region, [0, 0, 0, 0], 'a bold empty cell prints nothing');
  const runs = one(entryOf((s) => s.set(1, 1, 'x'), { keep: { colStyles: [[0, 1048575, { fill: '#ff0000' }]] } }));
  assert.deepEqual(runs.region, [0, 0, 1, 1], 'a column styled to the last row does not print a million rows');
  assert.equal(one(entryOf()).region, null, 'an empty sheet has nothing to print');

  const key = Images.put('image/png', 'iVBORw0KGgo=');
  const picture = (to) => entryOf((s) => s.set(0, 0, 'x'), { objects: [{ kind: 'picture', image: key, anchor: { from: [1, 1, 0, 0], to } }] });
  const cases = [
    [[3, 4, 0, 0], [0, 0, 2, 3], 'zero end offsets end in the track before'],
    [[3, 4, 5, 0], [0, 0, 3, 3], 'a column offset reaches that column'],
    [[3, 4, 5, 7], [0, 0, 3, 4], 'both offsets reach D5'],
    [[1, 1, 9, 9], [0, 0, 1, 1], 'never before the starting track'],
  ];
  for (const [to, region, why] of cases) assert.deepEqual(one(picture(to)).region, region, why);
  const pic = one(picture([3, 4, 0, 0]));
  assert.equal(pic.objects.length, 1);
  assert.equal(pic.objects[0].html, '<img alt="" src="data:image/png;base64,iVBORw0KGgo=">');
  const lost = entryOf((s) => s.set(0, 0, 'x'), { objects: [{ kind: 'picture', image: 'png-1-0', anchor: { from: [1, 1, 0, 0], to: [9, 9, 0, 0] } }] });
  assert.deepEqual([one(lost).objects.length, one(lost).region], [0, [0, 0, 0, 0]], 'a picture no longer in the store prints nothing');
  const flat = entryOf(null, { objects: [{ kind: 'picture', image: key, anchor: { from: [2, 2, 0, 0], to: [2, 2, 0, 0] } }] });
  assert.deepEqual([one(flat).objects.length, one(flat).region], [0, null], 'an object with an empty rectangle is left out');
});

test('hostile picture types never reach the printed markup', () => {
  // The store refuses a type that could break out of the image's attribute.
  const key = Images.put('image/png"><script>alert(1)</script>', 'AAAA');
  assert.equal(key, null);
  const sh = one(entryOf((s) => s.set(0, 0, 'x'), { objects: [{ kind: 'picture', image: key, anchor: { from: [0, 0, 0, 0], to: [2, 2, 0, 0] } }] }));
  assert.doesNotMatch(JSON.stringify(sh.objects), /<script/);
  const good = Images.put('image/gif', 'R0lGODlhAQABAAAAACw=');
  const shown = one(entryOf((s) => s.set(0, 0, 'x'), { objects: [{ kind: 'picture', image: good, anchor: { from: [0, 0, 0, 0], to: [2, 2, 0, 0] } }] }));
  assert.match(shown.objects[0].html, /^<img alt="" src="data:image\/gif;base64,R0lGODlhAQABAAAAACw=">$/);
});

test('track sizes, hidden tracks and the cell reader', () => {
  const entry = entryOf((s) => {
    s.set(0, 0, '12.5');
    s.set(1, 0, 'text');
    s.set(2, 0, '=1/0');
    s.set(3, 0, 'TRUE');
    s.setStyle(0, 0, { nf: '0.00' });
    s.setStyle(4, 0, { fill: '#00ff00' });
    s.set(0, 1, '7');
  }, {
    layout: { cols: { 1: 200 }, rows: { 0: 40 } },
    keep: { hiddenCols: [2], hiddenRows: [5], rowStyles: [[1, 1, { nf: '0.0' }]], colStyles: [[0, 0, { b: true }]] },
  });
  const sh = one(entry);
  assert.deepEqual([0, 1, 2, 3].map(sh.colPx), [PP.CELL_W, 200, 0, PP.CELL_W]);
  assert.deepEqual([0, 1, 5].map(sh.rowPx), [40, PP.CELL_H, 0]);
  assert.deepEqual(sh.cell(0, 0), { text: '12.50', kind: 'num', style: { nf: '0.00' } });
  assert.equal(sh.cell(1, 0).kind, 'text');
  assert.equal(sh.cell(2, 0).kind, 'error');
  assert.equal(sh.cell(3, 0).kind, 'bool');
  assert.deepEqual(sh.cell(4, 0), { text: '', kind: 'text', style: { fill: '#00ff00' } }, 'a styled blank keeps its look');
  assert.deepEqual(sh.cell(0, 1), { text: '7.0', kind: 'num', style: { nf: '0.0' } }, 'the row style comes before the column style');
  assert.deepEqual(sh.cell(0, 3).style, { b: true }, 'the column style of a blank cell');
  assert.equal(sh.cell(5, 5), null, 'a blank with no look');
  const filtered = PP.printSheet(entry, null, { filterHidden: () => [0] });
  assert.equal(filtered.rowPx(0), 0, 'rows an active filter hides are 0 high');
});

test('sheets in tab order, hidden ones only when named', () => {
  const book = { sheets: [
    entryOf((s) => s.set(0, 0, 'a'), { id: 1, name: 'A' }),
    entryOf((s) => s.set(0, 0, 'b'), { id: 2, name: 'B', keep: { hidden: true } }),
    entryOf((s) => s.set(0, 0, 'c'), { id: 3, name: 'C', keep: { page: { paper_size: 1 } } }),
  ] };
  assert.deepEqual(PP.printSheets(book, [], 'a4', {}).map((s) => s.name), ['A', 'C']);
  assert.deepEqual(PP.printSheets(book, [3, 2], null, {}).map((s) => s.name), ['B', 'C']);
  const [a, c] = PP.printSheets(book, null, 'letter', {});
  assert.deepEqual([a.setup.paper, c.setup.paper], [1, 1]);
  assert.equal(PP.printSheets(book, null, 'a4', {})[0].setup.paper, 9, 'the job paper serves sheets that name none');
});

test('the controls a setup shows', () => {
  const shows = (page, custom) => PP.controlsOf(P.setupOf(page, null), custom);
  const cases = [
    [{ fit_to_page: true, fit_width: 1, fit_height: 1 }, false, 'page'],
    [{ fit_to_page: true, fit_width: 1, fit_height: 0 }, false, 'width'],
    [{ fit_to_page: true, fit_width: 0, fit_height: 2 }, false, 'height'],
    [{ fit_to_page: true, fit_width: 0, fit_height: 0 }, false, 'none'],
    [{ scale: 80 }, false, 'custom'],
    [{ scale: 100 }, false, 'none'],
    [{ scale: 100 }, true, 'custom'],
    [null, false, 'none'],
  ];
  for (const [page, custom, scaling] of cases) {
    const s = shows(page, custom);
    assert.equal(s['print-scaling'], scaling, JSON.stringify(page) + (custom ? ' custom' : ''));
    assert.equal(s.percentEnabled, scaling === 'custom');
  }
  const margins = [
    [null, 'normal'], [[1, 1, 1, 1, 0.5, 0.5], 'wide'], [[0.25, 0.25, 0.75, 0.75, 0.3, 0.3000000001], 'narrow'],
    [[0.25, 0.25, 0.75, 0.75, 0.3, 0.31], 'normal'],
  ];
  for (const [m, name] of margins) assert.equal(shows(m ? { margins: m } : null)['print-margins'], name, JSON.stringify(m));
  const s = shows({ paper_size: 5, landscape: true, print_gridlines: true, center_v: true, header: '&CTitle' });
  assert.deepEqual([s['print-paper'], s['print-orientation'], s['print-gridlines'], s['print-headings'], s['print-center-v'], s['print-header'], s['print-footer']],
    ['5', 'landscape', true, false, true, '&CTitle', '']);
});

test('the setup summary', () => {
  const said = (page) => PP.summaryOf(P.setupOf(page, null));
  const cases = [
    [null, 'The whole sheet prints.'],
    [{ print_area: [2, 9, 0, 0] }, 'Print area A1:C10.'],
    [{ repeat_rows: [0, 1], repeat_cols: [0, 27] }, 'rows 1 to 2 repeat; columns A to AB repeat.'],
    [{ row_breaks: [10, 20], col_breaks: [] }, '2 row and 0 column page breaks.'],
    [{ print_area: [0, 0, 1, 1], col_breaks: [3] }, 'Print area A1:B2; 0 row and 1 column page breaks.'],
  ];
  for (const [page, text] of cases) assert.equal(said(page), text, JSON.stringify(page));
});

test('each control changes the page record as its own step', () => {
  const sel = { c0: 1, r0: 4, c1: 3, r1: 9 };
  const cases = [
    [null, 'print-paper', '8', sel, { paper_size: 8 }],
    [{ paper_size: 8 }, 'print-orientation', 'landscape', sel, { paper_size: 8, landscape: true }],
    [{ fit_to_page: true, fit_width: 1, fit_height: 1 }, 'print-scaling', 'none', sel, { fit_to_page: false }],
    [{ scale: 50 }, 'print-scaling', 'page', sel, { fit_to_page: true, fit_width: 1, fit_height: 1 }],
    [null, 'print-scaling', 'width', sel, { fit_to_page: true, fit_width: 1, fit_height: 0 }],
    [null, 'print-scaling', 'height', sel, { fit_to_page: true, fit_width: 0, fit_height: 1 }],
    [{ fit_to_page: true, fit_width: 1 }, 'print-scaling', 'custom', { ...sel, percent: '75' }, { fit_to_page: false, scale: 75 }],
    [null, 'print-percent', '1000', sel, { fit_to_page: false, scale: 400 }],
    [null, 'print-percent', '5', sel, { fit_to_page: false, scale: 10 }],
    [null, 'print-percent', '0', sel, { fit_to_page: false, scale: 100 }],
    [null, 'print-percent', 'abc', sel, { fit_to_page: false, scale: 100 }],
    [null, 'print-percent', '66.6', sel, { fit_to_page: false, scale: 67 }],
    [{ margins: [1, 1, 1, 1, 0.5, 0.5] }, 'print-margins', 'normal', sel, {}],
    [null, 'print-margins', 'narrow', sel, { margins: [0.25, 0.25, 0.75, 0.75, 0.3, 0.3] }],
    [null, 'print-gridlines', true, sel, { print_gridlines: true }],
    [{ center_h: true }, 'print-center-h', false, sel, { center_h: false }],
    [{ header: 'x' }, 'print-header', '', sel, {}],
    [null, 'print-footer', '&CPage &P of &N', sel, { footer: '&CPage &P of &N' }],
    [null, 'print-area-set', null, sel, { print_area: [1, 4, 3, 9] }],
    [{ print_area: [1, 4, 3, 9] }, 'print-area-clear', null, sel, {}],
    [null, 'print-rows-set', null, sel, { repeat_rows: [4, 9] }],
    [null, 'print-cols-set', null, sel, { repeat_cols: [1, 3] }],
    [{ repeat_rows: [0, 0], repeat_cols: [0, 0], landscape: true }, 'print-titles-clear', null, sel, { landscape: true }],
    [{ row_breaks: [9], col_breaks: [5] }, 'print-break-set', null, sel, { row_breaks: [4, 9], col_breaks: [1, 5] }],
    [{ row_breaks: [4] }, 'print-break-set', null, sel, { row_breaks: [4], col_breaks: [1] }],
    [null, 'print-break-set', null, { c0: 0, r0: 0, c1: 0, r1: 0 }, { row_breaks: [], col_breaks: [] }],
    [{ row_breaks: [4], col_breaks: [2] }, 'print-breaks-clear', null, sel, { row_breaks: [], col_breaks: [] }],
  ];
  for (const [page, control, value, s, after] of cases) {
    const before = page ? JSON.parse(JSON.stringify(page)) : page;
    assert.deepEqual(PP.changed(page, control, value, s), after, control + ' ' + JSON.stringify(value) + ' on ' + JSON.stringify(page));
    assert.deepEqual(page, before, 'the old record is left as it was');
  }
  // The same header twice is one change, then none.
  const first = PP.changed(null, 'print-header', '&CTitle', sel);
  assert.equal(JSON.stringify(PP.changed(first, 'print-header', '&CTitle', sel)), JSON.stringify(first));
});

test('file name, folder and the time stamp of a layout', () => {
  const cases = [
    ['/home/ann/books/Budget.wbkq', 'Budget', { file: 'Budget.wbkq', folder: '/home/ann/books/' }],
    ['C:\\Users\\ann\\Q1.xlsx', '', { file: 'Q1.xlsx', folder: 'C:\\Users\\ann\\' }],
    [null, 'Quarterly', { file: 'Quarterly', folder: '' }],
    [null, '', { file: 'Workbook', folder: '' }],
  ];
  for (const [path, title, want] of cases) assert.deepEqual(PP.fileParts(path, title), want, String(path));
  assert.deepEqual(PP.stamp(new Date(2026, 0, 5, 7, 3)), { date: '2026-01-05', time: '07:03' });
});

// A page of the cut with nothing on it is not printed, as Excel and
// LibreOffice leave it out; the pages printed are numbered among themselves.
test('pages with nothing on them are left out of the print', () => {
  const layoutOf = (fill, more) => P.layout([one(entryOf(fill, Object.assign({ keep: { page: { footer: '&CPage &P of &N' } } }, more)))], {});
  const sections = (out) => out.runs.join('').split('<section').slice(1);
  const footers = (out) => sections(out).map((sec) => ('<div ' + (sec.match(/class="hf"[^]*?<\/div>/) || [''])[0]).replace(/<[^>]+>/g, ''));
  // A1, A100 and AD1: the cut has more pages than the three that hold a value.
  const three = layoutOf((s) => { s.set(0, 0, 'first'); s.set(0, 99, 'below'); s.set(29, 0, 'right'); });
  assert.ok(three.sheets[0].across * three.sheets[0].down > 3);
  assert.equal(three.pages, 3);
  assert.deepEqual(sections(three).map((sec) => ['first', 'below', 'right'].filter((w) => sec.includes('>' + w + '<'))), [['first'], ['below'], ['right']]);
  assert.deepEqual(footers(three).map((f) => f.trim()), ['Page 1 of 3', 'Page 2 of 3', 'Page 3 of 3']);
  assert.equal(P.layout([one(entryOf((s) => { s.set(0, 0, 'first'); s.set(0, 99, 'below'); s.set(29, 0, 'right'); }))], { only: 3 }).runs.join('').includes('>right<'), true, 'a preview of page 3 shows the third page printed');
  // A print area of every row with one value in it is one page.
  assert.equal(layoutOf((s) => s.set(0, 5, 'x'), { keep: { page: { print_area: [0, 0, 3, 1048575] } } }).pages, 1);
  // A filled empty cell or a picture keeps its page; a bold empty cell does not.
  assert.equal(layoutOf((s) => { s.set(0, 0, 'first'); s.setStyle(0, 99, { fill: '#ffff00' }); }).pages, 2);
  const key = Images.put('image/png', 'iVBORw0KGgo=');
  assert.equal(layoutOf((s) => s.set(0, 0, 'first'), { objects: [{ kind: 'picture', image: key, anchor: { from: [0, 98, 0, 0], to: [2, 102, 0, 0] } }] }).pages, 2);
  assert.equal(layoutOf((s) => { s.set(0, 0, 'first'); s.set(0, 99, ''); s.setStyle(29, 99, { b: true }); }).pages, 1);
});
