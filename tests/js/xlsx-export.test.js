'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'cells', 'looks', 'workbook', 'sheet-charts', 'xlsx-rules', 'xlsx-import', 'xlsx-export');
const E = globalThis.SheetXlsxExport;
const I = globalThis.SheetXlsxImport;
const { Workbook, load } = globalThis.SheetWorkbook;
const { Cells } = globalThis.SheetCells;
const FN = globalThis.SheetFunctions;

const REPLY = path.join(__dirname, '..', 'fixtures', 'xlsx-page', 'reply.json');

function bookOf(cells, sheetExtra) {
  const wb = new Workbook();
  const entry = wb.add('Sheet1');
  Object.assign(entry, { layout: {}, keep: null, objects: [] }, sheetExtra || {});
  for (const [c, r, src, style] of cells) {
    if (src) entry.cells.set(c, r, src);
    if (style) entry.cells.setStyle(c, r, style);
  }
  return wb;
}
const cellsOut = (wb) => E.plain(E.build(wb, {}, null, null)).sheets[0].cells;
const at = (cells, c, r) => cells.find((x) => x.c === c && x.r === r);

test('looks: own style, row and column runs, dates, rich runs', () => {
  const wb = bookOf([
    [0, 0, '2024-01-05'], [1, 0, '=NOW()'], [2, 0, '2024-01-05', { fmt: 'currency' }], [3, 0, '5'],
    [4, 0, '7', { i: true }], [5, 0, 'ab', { rich: [{ t: 'a', b: true }, { t: 'b' }] }], [6, 0, 'xy', { rich: [{ t: 'a' }] }],
  ], { keep: { colStyles: [[3, 4, { b: true }]] } });
  const out = cellsOut(wb);
  assert.deepEqual(at(out, 0, 0).style, { fmt: 'date' });
  assert.deepEqual(at(out, 1, 0).style, { fmt: 'date', datefmt: 'yyyy-mm-dd hh:mm:ss' });
  assert.deepEqual(at(out, 2, 0).style, { fmt: 'currency' });
  assert.deepEqual(at(out, 3, 0).style, { b: true }, 'a plain cell in a bold column goes out bold');
  assert.deepEqual(at(out, 4, 0).style, { i: true }, 'a cell with its own style keeps only its own');
  assert.ok(at(out, 5, 0).style.rich);
  assert.deepEqual(at(out, 6, 0).style, {}, 'runs that no longer spell the text are dropped');
});

test('formulas: lookups, parameter prefixes, pending and calculated errors, arrays', () => {
  const wb = bookOf([
    [0, 0, '=MATCH(1,B1:B3)'], [1, 0, '=VLOOKUP(1,B1:C3,2)'], [2, 0, '=LET(x,2,x*3)'], [3, 0, '=LET(_xlpm.x,2,_xlpm.x*3)'],
    [4, 0, '=NOPE(1)'], [5, 0, '=1/0'], [0, 2, '={1;2;3}'], [6, 0, '=A1+1'],
  ]);
  // An array formula read from a file whose text was edited since.
  wb.sheets[0].cells.setStyle(6, 0, { arr: { ref: [6, 0, 6, 1], f: '=A1', dyn: false } });
  const out = cellsOut(wb);
  assert.equal(at(out, 0, 0).src, '=MATCH(1,B1:B3,0)');
  assert.equal(at(out, 1, 0).src, '=VLOOKUP(1,B1:C3,2,FALSE)');
  assert.equal(at(out, 2, 0).src, '=LET(_xlpm.x,2,_xlpm.x*3)');
  assert.equal(at(out, 3, 0).src, '=LET(_xlpm.x,2,_xlpm.x*3)');
  assert.equal(at(out, 4, 0).pending, true);
  assert.equal('value' in at(out, 4, 0), false);
  assert.deepEqual(at(out, 5, 0).value, { error: '#DIV/0!' });
  assert.deepEqual(at(out, 0, 2).array_ref, { range: [0, 2, 0, 4], dynamic: true });
  assert.equal(at(out, 6, 0).array_ref, undefined);
  assert.deepEqual([at(out, 0, 3).src, at(out, 0, 3).value], ['2', 2]);
});

test('spilled texts that would read as something else get an apostrophe', () => {
  const out = cellsOut(bookOf([[0, 0, '={"a";"007";"TRUE";"=x";"\'q";"plain"}']]));
  assert.deepEqual(out.slice(1).map((x) => x.src), ['\'007', '\'TRUE', '\'=x', '\'\'q', 'plain']);
  assert.equal(at(out, 0, 1).value, '007');
});

test('styled empty cells, tables, properties and the filter', () => {
  const wb = bookOf([[0, 0, ''], [0, 5, '', { b: true }], [0, 1, 'Amount'], [1, 1, 'Amount'], [3, 1, '=1']], {
    keep: {
      merges: [[0, 0, 1, 0]],
      tables: [
        { name: 'T1', range: [0, 1, 3, 4], header: true, columns: [{ name: 'x' }, { name: 'y' }, { name: '' }, { name: 'Held' }] },
        { name: 'T2', range: [5, 1, 6, 4], header: true, columns: [{ name: '' }, { name: '' }] },
      ],
    },
  });
  const book = E.plain(E.build(wb, { title: ' Untitled ', author: { name: ' Ann ' }, created: '2024-01-01T00:00:00Z' }, { mode: 'auto' }, null));
  const s = book.sheets[0];
  assert.deepEqual(at(s.cells, 0, 5), { c: 0, r: 5, src: '', style: { b: true } });
  assert.deepEqual(s.tables[0].columns.map((c) => c.name), ['Amount', 'Amount2', 'Column3', 'Held']);
  assert.deepEqual(s.tables[1].columns.map((c) => c.name), ['Column1', 'Column2']);
  assert.deepEqual(s.merges, [[0, 0, 1, 0]]);
  assert.deepEqual(s.filter_hidden, []);
  assert.equal(Object.keys(s).length, 27);
  assert.deepEqual([book.title, book.author, book.created, book.calc], [null, 'Ann', '2024-01-01T00:00:00Z', { mode: 'auto' }]);
});

test('charts keep their part only while their look is unchanged', () => {
  const chart = {
    id: 'o1', kind: 'chart', anchor: { from: [0, 0, 52, 12], to: [2, 3, 0, 0] }, type: 'column', stacked: null, title: 'T', range: null,
    seriesIn: 'columns', series: [{ name: 'Sheet1!A1', values: 'Sheet1!A2:A4', categories: null, colour: null }, { name: 'n', values: '#REF!' }],
    legend: 'right', axes: { x: { title: '', min: null, max: null }, y: { title: '', min: null, max: null, grid: false } },
  };
  const wb = bookOf([]);
  // The look recorded at import is the look of the finished object.
  const imported = I.build({ sheets: [{ name: 'Sheet1', cells: [], charts_in: [{ type: 'column', title: 'T', legend: 'r', y_grid: false, series: [{ name: '', name_ref: 'Sheet1!A1', val_ref: 'Sheet1!A2:A4' }], from: [0, 0, 32, 10], to: [2, 3, 0, 0], kept: 3 }] }] }, () => new Cells(), FN.originOf);
  const obj = imported.sheets[0].objects[0];
  wb.sheets[0].objects = [obj];
  let ch = E.build(wb, {}, null, null).sheets[0].charts[0];
  assert.equal(ch.kept, 3);
  assert.deepEqual(ch.series[0].name_ref, { sheet: 'Sheet1', c1: 0, r1: 0, c2: 0, r2: 0 });
  assert.deepEqual(ch.y, { title: null, min: null, max: null, grid: false });
  assert.deepEqual(ch.from, [0, 0, 0.5, 0.5]);
  assert.equal(E.chartLooksLost(wb), 0);
  wb.sheets[0].objects = [Object.assign({}, obj, { title: 'New' })];
  ch = E.build(wb, {}, null, null).sheets[0].charts[0];
  assert.equal(ch.kept, null);
  assert.equal(E.chartLooksLost(wb), 1);
  wb.sheets[0].objects = [Object.assign({}, chart, { series: [{ name: 'x', values: '#REF!' }] })];
  assert.deepEqual(E.build(wb, {}, null, null).sheets[0].charts, [], 'a chart with no series left goes out not at all');
});

// The reply of a small workbook, through the model and back out.
test('round trip: a reply built into the model and exported gives the same cells, styles, merges and names', () => {
  const reply = JSON.parse(fs.readFileSync(REPLY, 'utf8'));
  const imported = I.build(JSON.parse(JSON.stringify(reply)), () => new Cells(), FN.originOf);
  const wb = load(imported);
  const book = E.plain(E.build(wb, { title: reply.title }, imported.calc, imported.defaults));
  // The model marks an array formula's style with its range; the cell record carries it too.
  const styleOf = (st) => {
    if (!st) return null;
    const o = Object.assign({}, st);
    delete o.arr;
    return Object.keys(o).length ? o : null;
  };
  const shape = (cells) => cells.map((x) => {
    const o = { c: x.c, r: x.r, src: x.src, style: styleOf(x.style), array_ref: x.array_ref || null };
    if (x.src[0] === '=') o.value = x.value === undefined ? null : x.value;
    return o;
  }).sort((a, b) => a.r - b.r || a.c - b.c);
  reply.sheets.forEach((s, i) => {
    const out = book.sheets[i];
    assert.equal(out.name, s.name);
    // A formula the import gave a lookup's left-out argument goes back as the file had it.
    assert.deepEqual(shape(out.cells), shape(s.cells), 'cells of ' + s.name);
    assert.deepEqual(out.merges, s.merges);
    assert.deepEqual(out.col_styles, s.col_styles);
    assert.deepEqual(out.widths, s.widths);
    assert.deepEqual(out.frozen, s.frozen);
  });
  assert.deepEqual(book.names.map((n) => [n.name, n.sheet, n.c1, n.r1, n.c2, n.r2]).sort(),
    reply.names.map((n) => [n.name, n.sheet, n.c1, n.r1, n.c2, n.r2]).sort());
  assert.equal(book.title, reply.title);
});

test('a 1904-date workbook: its dates leave as the 1900 serials of the same days', () => {
  // The host reads a 1904 file's serials into page days and never writes the
  // 1904 flag back, so a kept flag must not move the dates the book sends.
  const days = 19727; // 2024-01-05
  const reply = { sheets: [{ name: 'S', cells: [{ c: 0, r: 0, src: String(days), value: null, style: { fmt: 'date' } }, { c: 1, r: 0, src: '=A1+1', value: days + 1, style: { fmt: 'date' } }, { c: 2, r: 0, src: '5' }] }] };
  for (const settings of [{ 'workbookPr@date1904': '1' }, {}]) {
    const imported = I.build(JSON.parse(JSON.stringify(Object.assign({}, reply, { calc: { settings } }))), () => new Cells(), FN.originOf);
    const book = E.plain(E.build(load(imported), {}, imported.calc, null));
    const [a, b, plain] = book.sheets[0].cells;
    // A plain number goes as its text alone; the host reads the number from it.
    assert.deepEqual([a.src, a.value], [String(days), undefined], JSON.stringify(settings));
    assert.equal(b.value, days + 1, JSON.stringify(settings));
    assert.deepEqual([plain.src, plain.value], ['5', undefined], 'a number that is no date does not move');
  }
});

test('pinned counts', () => {
  const imported = I.build({ sheets: [{ name: 'S', cells: [{ c: 0, r: 0, src: '=NOPE(1)', value: 4 }, { c: 1, r: 0, src: '=NOPE(2)', value: null }] }] }, () => new Cells(), FN.originOf);
  assert.deepEqual(E.pinnedCounts(load(imported)), { excel: 1, stale: 0, pending: 1 });
});

test('the file opens on the sheet on screen: its place among the sheets, none for the first', () => {
  const cases = [
    // the sheet on screen, the calculation record handed in, the one written
    [0, null, null],
    [1, null, { active: 1 }],
    [2, { mode: 'manual' }, { mode: 'manual', active: 2 }],
    [0, { mode: 'manual', active: 2 }, { mode: 'manual' }],
    [1, { active: 2 }, { active: 1 }],
  ];
  for (const [on, calc, want] of cases) {
    const wb = new Workbook();
    for (const name of ['A', 'B', 'C']) wb.add(name);
    wb.activate(wb.sheets[on].id);
    const before = calc && JSON.stringify(calc);
    assert.deepEqual(E.build(wb, {}, calc, null).calc, want, JSON.stringify([on, calc]));
    if (calc) assert.equal(JSON.stringify(calc), before, 'the record handed in is left as it was');
  }
});

test('LET and LAMBDA parameters get "_xlpm." within their scope only', () => {
  // [typed, as the file spells it]
  const rows = [
    ['=LAMBDA(x,x+1)(3)', '=LAMBDA(_xlpm.x,_xlpm.x+1)(3)'],
    ['=MAP(A1:A3,LAMBDA(v,v*2))', '=MAP(A1:A3,LAMBDA(_xlpm.v,_xlpm.v*2))'],
    ['=LET(f,LAMBDA(a,b,a+b),f(1,2))', '=LET(_xlpm.f,LAMBDA(_xlpm.a,_xlpm.b,_xlpm.a+_xlpm.b),_xlpm.f(1,2))'],
    // An outside name that shares a parameter's name stays as it is.
    ['=LET(x,1,x+y)+x', '=LET(_xlpm.x,1,_xlpm.x+y)+x'],
    ['=x+Sheet1!x+LET(x,2,x)', '=x+Sheet1!x+LET(_xlpm.x,2,_xlpm.x)'],
    ['=LAMBDA(a,a)(a)', '=LAMBDA(_xlpm.a,_xlpm.a)(a)'],
    ['=SUM(LET(n,2,n),n)', '=SUM(LET(_xlpm.n,2,_xlpm.n),n)'],
    // A LET name's own value still reads the outside name.
    ['=LET(x,x+1,y,2,x*y)', '=LET(_xlpm.x,x+1,_xlpm.y,2,_xlpm.x*_xlpm.y)'],
    ['=LET(x,{1,2},SUM(x))', '=LET(_xlpm.x,{1,2},SUM(_xlpm.x))'],
    ['=_xlfn.LAMBDA(_xlpm.x,_xlpm.x+1)(2)', '=_xlfn.LAMBDA(_xlpm.x,_xlpm.x+1)(2)'],
    ['=let(x,"x",x&"LET(x")', '=let(_xlpm.x,"x",_xlpm.x&"LET(x")'],
    ['=LETTERS(x)+LAMBDAS(x)', '=LETTERS(x)+LAMBDAS(x)'],
  ];
  const out = cellsOut(bookOf(rows.map(([src], i) => [0, i, src])));
  rows.forEach(([src, want], i) => assert.equal(at(out, 0, i).src, want, src));
});

test('a look that typing gave goes out as the number format Excel shows for it', () => {
  // [typed, own look, the look written]
  const rows = [
    ['15%', null, { nf: '0%' }],
    ['12.5 %', null, { nf: '0.0%' }],
    ['1.50', null, { nf: '0.00' }],
    ['1.50', { b: true }, { b: true, nf: '0.00' }],
    // General shows these places alike: only typed trailing zeros are a look.
    ['12.5', null, undefined],
    ['1.0', null, { nf: '0.0' }],
    ['1,234', null, { nf: '#,##0' }],
    ['1,234.5', null, { nf: '#,##0.0' }],
    ['2024-01-15', null, { fmt: 'date' }],
    ['-3', null, undefined],
    ['TRUE', null, undefined],
    // A format of the cell's own wins over the typed one, as on screen.
    ['15%', { fmt: 'number', dp: 1 }, { fmt: 'number', dp: 1 }],
    ['1.50', { nf: '0.000' }, { nf: '0.000' }],
    ['1.50', { rich: [{ t: '1.50', b: true }] }, { rich: [{ t: '1.50', b: true }], nf: '0.00' }],
  ];
  const out = cellsOut(bookOf(rows.map(([src, look], i) => [0, i, src, look])));
  rows.forEach(([src, look, want], i) => assert.deepEqual(at(out, 0, i).style || undefined, want, src + ' ' + JSON.stringify(look)));
  // A formula's result keeps its cell's look: the file shows it as Excel calculates it.
  const f = cellsOut(bookOf([[0, 0, '1.50'], [1, 0, '=A1*2']]));
  assert.equal(at(f, 1, 0).style || null, null);
});

test('a formula whose parameters cannot be found is reported as one Excel cannot read, and written as it stands', () => {
  const wb = bookOf([[0, 0, '=LET(x,1,x+T[a])'], [1, 1, '=LET(_xlpm.x,1,_xlpm.x+T[a])'], [2, 2, '=SUM(T[a])'], [3, 3, '=LET(x,1,x)']]);
  wb.sheets[0].name = 'Q 1';
  const report = {};
  const out = E.plain(E.build(wb, {}, null, null, report)).sheets[0].cells;
  assert.deepEqual(report.unreadable, [{ sheet: 'Q 1', c: 0, r: 0 }]);
  assert.equal(at(out, 0, 0).src, '=LET(x,1,x+T[a])');
  assert.equal(at(out, 3, 3).src, '=LET(_xlpm.x,1,_xlpm.x)');
  // Without a report the build is the same.
  assert.deepEqual(E.plain(E.build(wb, {}, null, null)).sheets[0].cells, out);
});

test('cells without a look go as the UTF-8 of their JSON, byte for byte', () => {
  // [text typed, what the array holds after column and row, or the record's
  // members after them]
  const rows = [
    ['0', ['0']], ['-7', ['-7']], ['999999999', ['999999999']], ['1000000000', ['1000000000']],
    ['-1000000000', ['-1000000000']], ['123456789012345', ['123456789012345']], ['0.5', { src: '0.5', style: null, value: 0.5 }], ['-0.25', { src: '-0.25', style: null, value: -0.25 }],
    ['café', ['café']], ['\u{1F600} x', ['\u{1F600} x']], ['say "hi"', ['say "hi"']], ['back\\slash', ['back\\slash']],
    ['tab\there', ['tab\there']], ['a\ud800b', ['a\ud800b']],
    ['=2*3', ['=2*3', 6]], ['=1/4', ['=1/4', 0.25]], ['=-2^31', ['=-2^31', -2147483648]], ['=1/0', ['=1/0', { error: '#DIV/0!' }]],
    ['="é"&"\u{1F600}"', ['="é"&"\u{1F600}"', 'é\u{1F600}']],
  ];
  const wb = bookOf(rows.map(([src], r) => [0, r, src]));
  const blocks = E.build(wb, {}, null, null).sheets[0].cells[Symbol.for('qiro.json-text')];
  assert.ok(blocks.every((b) => b instanceof Uint8Array));
  const sent = Buffer.concat(blocks).toString('utf8');
  const json = (rest, r) => JSON.stringify(Array.isArray(rest) ? [0, r].concat(rest) : Object.assign({ c: 0, r: r }, rest));
  assert.equal(sent, '[' + rows.map(([, rest], r) => json(rest, r)).join(',') + ']');
});

test('the full blocks of a sheet\'s cells are handed on as they are made, and the book is the same', () => {
  const long = 'x'.repeat(40);
  // [what the book holds, sheets as [rows, columns], blocks handed on per sheet]
  const cases = [
    ['a sheet under a block hands none', [[10, 3]], [0]],
    ['a sheet of several blocks hands all but its last', [[12000, 4]], [2]],
    ['each sheet hands its own, in order', [[6000, 4], [20, 2], [9000, 4]], [1, 0, 1]],
  ];
  for (const [name, sheets, handed] of cases) {
    const wb = new Workbook();
    sheets.forEach(([rows, cols], s) => {
      const entry = wb.add('S' + s);
      Object.assign(entry, { layout: {}, keep: null, objects: [] });
      for (let r = 0; r < rows; r++) for (let c = 0; c < cols; c++) entry.cells.set(c, r, long + r);
    });
    const seen = [];
    const book = E.build(wb, {}, null, null, null, (b) => seen.push(b));
    const lists = book.sheets.map((s) => s.cells[Symbol.for('qiro.json-text')]);
    assert.deepEqual(lists.map((l) => l.length - 1), handed, name);
    // The very blocks of the book (the same objects), in its order, the
    // last of each sheet kept back.
    const handedOn = lists.flatMap((l) => l.slice(0, -1));
    assert.equal(seen.length, handedOn.length, name);
    seen.forEach((b, i) => assert.equal(b, handedOn[i], name));
    const bytes = (bk) => bk.sheets.map((s) => Buffer.concat(s.cells[Symbol.for('qiro.json-text')]).toString('utf8'));
    assert.deepEqual(bytes(book), bytes(E.build(wb, {}, null, null)), name);
    // Each block holds whole cells: the host reads them as they come.
    for (const l of lists) {
      l.forEach((b, i) => {
        const t = Buffer.from(b).toString('utf8');
        const cells = JSON.parse('[' + t.slice(i === 0 ? 1 : t[0] === ',' ? 1 : 0, i === l.length - 1 ? -1 : t.endsWith(',') ? -1 : undefined) + ']');
        assert.ok(cells.length > 0, name + ': block ' + i + ' holds whole cells');
      });
    }
  }
});

test('formulas kept as their shapes go out as their texts and results, written at their cells or the long way', () => {
  const long = '=A{r}' + '+A{r}'.repeat(40);
  // [formula filled down a column, with {r} its row's number; the text
  // Excel gets; its look; whether it goes as not yet calculated]
  const cases = [
    ['=A{r}+A{r}*2', '=A{r}+A{r}*2'],
    ['=$A$1+A{r}', '=$A$1+A{r}'],
    ['=$A{r}*A$2', '=$A{r}*A$2'],
    ['=L{r}+M{r}', '=L{r}+M{r}'],
    ['=MATCH(A{r},A1:A3)', '=MATCH(A{r},A1:A3,0)'],
    ['=IF(A{r}>0,"a""b",A{r})', '=IF(A{r}>0,"a""b",A{r})'],
    ['=A{r}&"é\\"', '=A{r}&"é\\"'],
    ['=IF(A{r}>=0,A{r},"a""b\\c")', '=IF(A{r}>=0,A{r},"a""b\\c")'],
    [long, long],
    ['=A{r}*3', '=A{r}*3', { b: true }],
    ['=A{r}/0', '=A{r}/0'],
    ['=1/(A{r}-A{r})', '=1/(A{r}-A{r})', { i: true }],
    ['=NOPE(A{r})', '=NOPE(A{r})', null, true],
  ];
  const rows = 20000;
  // [layout, the row of the n-th filled row]
  const layouts = [['every row, walked place by place', (n) => n], ['every ninth row, walked by its cells', (n) => 9 * n]];
  const text = (f, r) => f.replace(/\{r\}/g, String(r + 1));
  for (const [layout, rowOf] of layouts) {
    const wb = new Workbook();
    const entry = wb.add('Sheet1');
    Object.assign(entry, { layout: {}, keep: null, objects: [] });
    for (let n = 0; n < rows; n++) {
      const r = rowOf(n);
      entry.cells.set(0, r, String(n));
      cases.forEach(([f, , look], i) => {
        entry.cells.set(i + 1, r, text(f, r));
        if (look) entry.cells.setStyle(i + 1, r, look);
      });
    }
    wb.recalcAll();
    assert.ok(entry.cells.t.obj.some((o) => o && typeof o === 'object' && o.parts), layout + ': the store keeps shapes');
    const blocks = E.build(wb, {}, null, null).sheets[0].cells[Symbol.for('qiro.json-text')];
    assert.ok(blocks.length > 3, layout + ': the cells fill several blocks');
    const out = JSON.parse(Buffer.concat(blocks).toString('utf8'));
    const byPlace = new Map(out.map((x) => (Array.isArray(x) ? [x[0] + ':' + x[1], { src: x[2], value: x[3] }] : [x.c + ':' + x.r, x])));
    assert.equal(byPlace.size, rows * (cases.length + 1), layout);
    for (const n of [0, 1, 2, 9, 99, 4097, rows - 1]) {
      const r = rowOf(n);
      cases.forEach(([f, want, , pending], i) => {
        const cell = byPlace.get(i + 1 + ':' + r);
        const where = layout + ': ' + f + ' at row ' + (r + 1);
        assert.equal(cell.src, text(want, r), where);
        if (pending) assert.deepEqual([cell.pending, 'value' in cell], [true, false], where);
        else assert.deepEqual(cell.value, globalThis.SheetValues.toTyped(entry.cells.value(i + 1, r)), where);
      });
    }
  }
});

test('formulas given back as their shapes, not yet calculated, go out with the texts they had', () => {
  const formulas = ['=A{r}*2', '=$A$1+A{r}', '=MATCH(A{r},A1:A3)', '=A{r}&"é"'];
  const wb = new Workbook();
  const entry = wb.add('Sheet1');
  Object.assign(entry, { layout: {}, keep: null, objects: [] });
  for (let r = 0; r < 50; r++) {
    entry.cells.set(0, r, String(r));
    formulas.forEach((f, i) => entry.cells.set(i + 1, r, f.replace(/\{r\}/g, String(r + 1))));
  }
  wb.recalcAll();
  const cells = () => JSON.parse(Buffer.concat(E.build(wb, {}, null, null).sheets[0].cells[Symbol.for('qiro.json-text')]).toString('utf8'));
  const calculated = cells();
  const t = entry.cells.t;
  const kept = calculated.filter((x) => { const o = t.obj[t.find(x[0], x[1])]; return o && o.parts; });
  assert.ok(kept.length >= 3 * 50, 'the store keeps shapes');
  assert.ok(entry.cells.putShapes(kept.map((x) => x[0]), kept.map((x) => x[1]), kept.map((x) => t.obj[t.find(x[0], x[1])])));
  const given = cells();
  assert.deepEqual(given.map((x) => x.slice(0, 3)), calculated.map((x) => x.slice(0, 3)));
  for (const x of kept) assert.equal(given.find((y) => y[0] === x[0] && y[1] === x[1])[3], null, 'not yet calculated');
});
