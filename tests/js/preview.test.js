'use strict';
// The sheet preview part: a standalone HTML table of the used range, cut to
// a budget, with the charts laid over it, and every text escaped.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'cells', 'workbook', 'grid', 'sheetio');
const IO = globalThis.SheetIO;
const G = globalThis.SheetGrid;
const W = globalThis.SheetWorkbook;

function sheetOf(cells, extra) {
  const wb = W.blank();
  const s = wb.active();
  for (const [c, r, src] of cells) s.cells.set(c, r, src);
  return Object.assign(s, extra || {});
}

const html = (sheet, read) => IO.sheetHtml(sheet, G.columnName, G.formatValue, read);

test('how much of the used range is shown', () => {
  const cases = [
    // [used cols, used rows, filled cells, shown cols, shown rows, cut]
    [10, 10000, 1, 10, 10000, false],
    [702, 1000, 1, 256, 976, true],
    [400, 1000, 400000, 400, 1000, false],
    [5, 100000, 500000, 5, 100000, false],
    [10, 100000, 1000000, 10, 50000, true],
    [20000, 100, 1, 256, 100, true],
    [0, 0, 0, 0, 0, false],
  ];
  for (const [cols, rows, filled, wc, wr, cut] of cases) {
    assert.deepEqual(IO.previewSize({ cols, rows }, filled), { cols: wc, rows: wr, cut }, cols + 'x' + rows);
  }
  const far = html(sheetOf([[701, 999, 'x']]));
  assert.ok(far.includes('<p>This preview shows the first 976 rows and 256 columns of 1000 rows and 702 columns. The workbook holds the rest.</p>'));
  assert.equal((far.match(/<tr>/g) || []).length, 977);
  assert.ok(!html(sheetOf([[9, 9999, 'x']])).includes('<p>'));
});

test('the table: headers, shown values, formulas and numbers', () => {
  const sheet = sheetOf([[0, 0, '41'], [1, 0, '=A1+1'], [2, 1, 'text'], [0, 2, '2024-01-31'], [3, 2, '=SEQUENCE(2)']], { name: 'Q&A' });
  const text = html(sheet);
  assert.ok(text.startsWith('<!DOCTYPE html>\n<html>'));
  assert.ok(text.endsWith('</html>\n'));
  assert.ok(text.includes('<title>Q&amp;A</title>'));
  assert.ok(text.includes('<body class="qirosheet-part"><table class="qirosheet"><tr><th></th><th>A</th><th>B</th><th>C</th><th>D</th></tr>'));
  assert.ok(text.includes('<tr><th>1</th><td class="num">41</td><td class="num" data-formula="=A1+1">42</td><td></td><td></td></tr>'));
  assert.ok(text.includes('<tr><th>2</th><td></td><td></td><td>text</td><td></td></tr>'));
  assert.ok(text.includes('<th>3</th><td class="num">2024-01-31</td>'));
  assert.ok(!text.includes('<style>') && !text.includes('<colgroup>'));
  assert.equal(html(sheetOf([])), '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>Sheet1</title></head>' +
    '<body class="qirosheet-part"><table class="qirosheet"><tr><th></th></tr></table></body></html>\n');
});

test('cell texts, formulas and names that hold markup stay text', () => {
  const hostile = ['<script>alert(1)</script>', '"><img src=x onerror=alert(2)>', "'><svg onload=alert(3)>", '&lt;b&gt;'];
  const sheet = sheetOf(hostile.map((t, i) => [i, 0, t]).concat([[0, 1, '="<script>x</script>"&"\'"']]), { name: '</title><script>alert(4)</script>' });
  const text = html(sheet);
  const body = text.replace('<!DOCTYPE html>\n', '');
  assert.ok(!/<(script|img|svg)\b/i.test(body));
  assert.ok(!/<[^>]*\son[a-z]+\s*=/i.test(body));
  assert.ok(text.includes('<td>&lt;script&gt;alert(1)&lt;/script&gt;</td>'));
  assert.ok(text.includes('<td>&quot;&gt;&lt;img src=x onerror=alert(2)&gt;</td>'));
  assert.ok(text.includes('<td>&amp;lt;b&amp;gt;</td>'));
  assert.ok(text.includes('data-formula="=&quot;&lt;script&gt;x&lt;/script&gt;&quot;&amp;&quot;&#39;&quot;"'));
  assert.ok(text.includes('<title>&lt;/title&gt;&lt;script&gt;alert(4)&lt;/script&gt;</title>'));
});

test('charts are laid over the cells they cover', (t) => {
  const seen = [];
  globalThis.SheetObjects = {
    rectOf(anchor, g) {
      const x = g.colStart(anchor.from[0]) + anchor.from[2] * g.colSize(anchor.from[0]);
      const y = g.rowStart(anchor.from[1]) + anchor.from[3] * g.rowSize(anchor.from[1]);
      const x2 = g.colStart(anchor.to[0]) + anchor.to[2] * g.colSize(anchor.to[0]);
      const y2 = g.rowStart(anchor.to[1]) + anchor.to[3] * g.rowSize(anchor.to[1]);
      return { x, y, w: Math.max(0, x2 - x), h: Math.max(0, y2 - y) };
    },
  };
  globalThis.SheetCharts = {
    svgOf(chart, read, w, h) { seen.push([chart.id, w, h, read('DATA', 0, 0)]); return '<svg width="' + w + '"></svg>'; },
  };
  t.after(() => { delete globalThis.SheetObjects; delete globalThis.SheetCharts; });
  const chart = (id, from, to) => ({ id, kind: 'chart', anchor: { from, to }, series: [] });
  const sheet = sheetOf([[4, 3, '1']], {
    name: 'Data',
    layout: { cols: { 0: 60, 1: 80 }, rows: { 2: 40 } },
    objects: [chart('c"1', [2, 1, 0, 0], [12, 5, 0, 0]), chart('flat', [2, 1, 0, 0], [2, 9, 0, 0]), { kind: 'picture' }],
  });
  const read = (name, c, r) => (name.toLowerCase() === 'data' ? sheet.cells.value(c, r) : null);
  const text = html(sheet, read);
  assert.ok(text.includes('<style>body.qirosheet-part { margin: 0; }'));
  const cols = (text.match(/<col style/g) || []).length;
  assert.equal(cols, 1 + 13);
  assert.ok(text.includes('<colgroup><col style="width:52px"><col style="width:60px"><col style="width:80px"><col style="width:104px">'));
  assert.ok(text.includes('<table class="qirosheet" style="width:' + (52 + 60 + 80 + 104 * 11) + 'px">'));
  assert.ok(text.includes('<tr style="height:24px"><th></th><th>A</th>'));
  assert.ok(text.includes('<tr style="height:40px"><th>3</th>'));
  assert.ok(text.includes('<div class="qirosheet-chart" data-chart="c&quot;1" style="left:' + (52 + 140) + 'px;top:' + (24 + 24) +
    'px;width:' + (104 * 10) + 'px;height:' + (24 + 40 + 24 * 2) + 'px"><svg width="1040"></svg></div></div>'));
  assert.ok(!text.includes('data-chart="flat"'));
  assert.deepEqual(seen, [['c"1', 1040, 112, G.formatValue ? sheet.cells.value(0, 0) : null]]);
  // Without a reader the charts are left out and the page is a plain table.
  assert.ok(!html(sheet).includes('qirosheet-chart'));
});
