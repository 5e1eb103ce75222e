'use strict';
// Plans for inserting and deleting rows and columns, part by part.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'formula', 'cells', 'looks', 'sheet-ops');
const F = globalThis.SheetFormula;
const Ops = globalThis.SheetOps;

function quietStore() {
  const warn = console.warn;
  console.warn = () => {};
  try { return new globalThis.SheetCells.Cells(); } finally { console.warn = warn; }
}

// A sheet from {A1: text} and {A1: style}.
function sheet(name, cells, styles, keep) {
  const store = quietStore();
  for (const [ref, text] of Object.entries(cells || {})) { const p = F.parseA1(ref); store.set(p.col, p.row, text); }
  for (const [ref, style] of Object.entries(styles || {})) { const p = F.parseA1(ref); store.setStyle(p.col, p.row, style); }
  return { name: name, cells: store, keep: keep || null };
}

const at = (w) => F.a1(w.c, w.r);
const writes = (list) => list.map((w) => at(w) + '=' + w.text);

test('moving rectangles and merges by the edge rules', () => {
  const rows = [
    // [rect, axis, at, count, moved]
    [[0, 5, 1, 7], 'row', 5, 1, [0, 6, 1, 8]],
    [[0, 5, 1, 7], 'row', 6, 1, [0, 5, 1, 8]],
    [[0, 5, 1, 7], 'row', 8, 1, [0, 5, 1, 7]],
    [[0, 5, 1, 7], 'row', 0, -2, [0, 3, 1, 5]],
    [[0, 5, 1, 7], 'row', 4, -2, [0, 4, 1, 5]],
    [[0, 5, 1, 7], 'row', 7, -3, [0, 5, 1, 6]],
    [[0, 5, 1, 7], 'row', 5, -3, null],
    [[0, 5, 1, 7], 'col', 1, 2, [0, 5, 3, 7]],
    [[0, 5, 1, 7], 'col', 0, -1, [0, 5, 0, 7]],
    // a rule on whole columns keeps reaching the last row
    [[2, 0, 2, 1048575], 'row', 3, 4, [2, 0, 2, 1048575]],
    [[2, 1048575, 2, 1048575], 'row', 3, 1, null],
  ];
  for (const [rect, axis, a, n, want] of rows) {
    const got = Ops.shiftRects([rect], axis, a, n);
    assert.deepEqual(got, want ? { rects: [want], dropped: 0 } : { rects: [], dropped: 1 }, JSON.stringify([rect, axis, a, n]));
  }
  // a merge left as one cell merges nothing
  assert.deepEqual(Ops.shiftMerges([[0, 3, 1, 4], [0, 3, 0, 4], [0, 3, 0, 3]], 'row', 3, -1), { merges: [[0, 3, 1, 3]], dropped: 2 });
  assert.deepEqual(Ops.shiftRects([[0, 3, 0, 4]], 'row', 3, -1), { rects: [[0, 3, 0, 3]], dropped: 0 });
  assert.deepEqual(Ops.shiftMerges('nope', 'row', 0, 1), { merges: [], dropped: 0 });
});

test('sizes move by index; deleted lines lose theirs', () => {
  assert.deepEqual(Ops.restructureSizes({ 0: 20, 3: 30, 5: 50 }, 3, 2), { 0: 20, 5: 30, 7: 50 });
  assert.deepEqual(Ops.restructureSizes({ 0: 20, 3: 30, 5: 50 }, 3, -2), { 0: 20, 3: 50 });
  assert.deepEqual(Ops.restructureSizes(null, 3, 1), {});
});

test('cells move, old places clear, and a plan holds only what changes', () => {
  const s = sheet('Data', { A1: '1', A2: '2', A3: '2', B3: '=SUM(A1:A2)', A5: 'x' }, { A2: { b: true }, A3: { b: true } });
  const ins = Ops.restructure([s], s, 'row', 1, 1);
  // A3's "2" lands where A2's "2" was written, so that place needs no write
  assert.deepEqual(writes(ins.here.writes), ['A2=', 'B3=', 'A4=2', 'B4==SUM(A1:A3)', 'A5=', 'A6=x']);
  assert.deepEqual(ins.here.styles.map((w) => at(w) + '=' + JSON.stringify(w.style)), ['A2=null', 'A4={"b":true}']);
  assert.deepEqual(ins.follows, [{ sheet: null, from: '=SUM(A1:A2)', to: '=SUM(A1:A3)', stale: true }]);

  const del = Ops.restructure([s], s, 'row', 0, -1);
  assert.deepEqual(writes(del.here.writes), ['A1=2', 'B2==SUM(A1:A1)', 'A3=', 'B3=', 'A4=x', 'A5=']);
  assert.deepEqual(del.here.styles.map((w) => at(w) + '=' + JSON.stringify(w.style)), ['A1={"b":true}', 'A3=null']);

  const cols = Ops.restructure([s], s, 'col', 0, 1);
  assert.deepEqual(writes(cols.here.writes), ['A1=', 'B1=1', 'A2=', 'B2=2', 'A3=', 'B3=2', 'C3==SUM(B1:B2)', 'A5=', 'B5=x']);
  assert.deepEqual(Ops.restructure([s], s, 'row', 10, 3).here, { writes: [], styles: [] });
});

test('other sheets: only references naming the edited sheet move, quoted or not', () => {
  const data = sheet("Bob's data", { A1: '=A2' });
  const other = sheet('Report', {
    A1: "='Bob''s data'!A2", A2: '=A2', B1: "=SUM('BOB''S DATA'!A1:A3)*2", C1: 'plain', D1: '=Other!A5',
  });
  const plan = Ops.restructure([data, other], data, 'row', 1, 1);
  assert.deepEqual(writes(plan.here.writes), ['A1==A3']);
  assert.deepEqual(plan.elsewhere.map((e) => [e.sheet, writes(e.writes)]), [['Report', ["A1=='Bob''s data'!A3", "B1==SUM('BOB''S DATA'!A1:A4)*2"]]]);
  assert.deepEqual(plan.follows.map((f) => [f.sheet, f.stale]), [[null, false], ['Report', false], ['Report', true]]);
});

test('range shapes and when a saved value goes stale', () => {
  const shapes = [
    ['=SUM(A1:A10)', ['0x9']],
    ['=A1+B2', []],
    ['=SUM(A1:B2,C3:C3)+SUM(D1:F1)', ['1x1', '0x0', '2x0']],
    ['=IF(A1,SUM(B1:B4),MAX(C1:D1))', ['0x3', '1x0']],
    ['=SUM(A:A)', ['0x1048575']],
    ['=SUM(', null],
  ];
  for (const [src, want] of shapes) assert.deepEqual(Ops.rangeShapes(src), want, src);
  const stale = [
    ['=SUM(A1:A10)', '=SUM(A2:A11)', false],
    ['=SUM(A1:A10)', '=SUM(A1:A11)', true],
    ['=A1', '=#REF!', true],
    ['=A1', '=A2', false],
    ['=SUM(', '=SUM(', true],
    ['=#ref!+A1', '=#REF!+A2', true],
  ];
  for (const [from, to, want] of stale) assert.equal(Ops.shapeChanged(from, to), want, from + ' ' + to);
});

test('cells an insert would push off the sheet, content or look alike', () => {
  const s = sheet('S', { A1048576: 'x', B1048575: 'y' }, { C1048576: { b: true }, A1048576: { i: true } });
  const rows = [
    ['row', 0, 1, 2], ['row', 0, 2, 3], ['row', 1048575, 1, 2], ['row', 0, -1, 0], ['col', 0, 1, 0],
  ];
  for (const [axis, a, n, want] of rows) assert.equal(Ops.pushedOff(s, axis, a, n), want, JSON.stringify([axis, a, n]));
  const wide = sheet('W', {}, { XFD3: { b: true } });
  assert.equal(Ops.pushedOff(wide, 'col', 5, 1), 1);
  assert.equal(Ops.pushedOff(wide, 'row', 5, 1), 0);
});

function keepSteps(keep, axis, a, n, others) {
  const target = { name: 'Data', keep: keep };
  const steps = Ops.restructureKeeps([target].concat(others || []), target, axis, a, n);
  const out = {};
  for (const s of steps) out[s.sheet + '.' + s.key] = s.after;
  return out;
}

test('validation and conditional rules', () => {
  const v = (ranges, f1, f2) => ({ ranges: ranges, kind: 'custom', formula1: f1, formula2: f2 == null ? null : f2 });
  const keep = {
    validations: [v([[0, 4, 0, 4]], 'A5>0'), v([[1, 2, 1, 3]], '"a,b"'), v([[2, 0, 2, 0]], '$B$3', 'Other!A3')],
  };
  assert.deepEqual(keepSteps(keep, 'row', 0, 1)['Data.validations'], [
    v([[0, 5, 0, 5]], 'A6>0'), v([[1, 3, 1, 4]], '"a,b"'), v([[2, 1, 2, 1]], '$B$4', 'Other!A3'),
  ]);
  assert.deepEqual(keepSteps(keep, 'row', 2, -2)['Data.validations'], [v([[0, 2, 0, 2]], 'A3>0'), v([[2, 0, 2, 0]], '#REF!', 'Other!A3')]);

  const rule = (ranges, formulas, points) => Object.assign({ ranges: ranges, kind: 'expression' }, formulas ? { formulas: formulas } : {}, points ? { points: points } : {});
  const cond = {
    conditional: [
      rule([[0, 0, 0, 9]], ['A3>1']),
      rule([[1, 0, 1, 9]], ['#REF!>1']),
      rule([[2, 0, 2, 9]], null, [['min', ''], ['formula', '$A$6'], ['num', '5']]),
      rule([[3, 0, 3, 9]], null, [['formula', '$A$3']]),
    ],
  };
  assert.deepEqual(keepSteps(cond, 'row', 2, -1)['Data.conditional'], [
    rule([[1, 0, 1, 8]], ['#REF!>1']),
    rule([[2, 0, 2, 8]], null, [['min', ''], ['formula', '$A$5'], ['num', '5']]),
  ]);

  // another sheet's rules follow only references naming the edited sheet
  const other = { name: 'Other', keep: { validations: [v([[0, 0, 0, 0]], 'Data!A3+A3')], conditional: [rule([[0, 0, 0, 0]], ['Data!A3'])] } };
  const steps = keepSteps({}, 'row', 0, 1, [other]);
  assert.deepEqual(steps['Other.validations'], [v([[0, 0, 0, 0]], 'Data!A4+A3')]);
  assert.deepEqual(steps['Other.conditional'], [rule([[0, 0, 0, 0]], ['Data!A4'])]);
  assert.deepEqual(keepSteps({}, 'row', 2, -1, [other])['Other.conditional'], []);
});

test('tables', () => {
  const col = (name) => ({ name: name });
  const table = (range, header, totals, names) => ({ name: 'T', range: range, header: header, totals: totals, columns: names.map(col) });
  const t = table([1, 1, 3, 5], true, true, ['a', 'b', 'c']);
  const rows = [
    // [axis, at, count, tables after]
    ['row', 1, -1, []],
    ['row', 5, -1, []],
    ['row', 2, -3, []],
    ['row', 2, -2, [table([1, 1, 3, 3], true, true, ['a', 'b', 'c'])]],
    ['row', 3, 2, [table([1, 1, 3, 7], true, true, ['a', 'b', 'c'])]],
    ['col', 1, 1, [table([2, 1, 4, 5], true, true, ['a', 'b', 'c'])]],
    ['col', 2, 2, [Object.assign(table([1, 1, 5, 5], true, true, ['a']), {
      columns: [col('a'), { name: '', total: null, total_label: null, total_formula: null, formula: null },
        { name: '', total: null, total_label: null, total_formula: null, formula: null }, col('b'), col('c')],
    })]],
    ['col', 2, -1, [table([1, 1, 2, 5], true, true, ['a', 'c'])]],
    ['col', 0, -2, [table([0, 1, 1, 5], true, true, ['b', 'c'])]],
    ['col', 1, -3, []],
    ['col', 4, 1, undefined],
  ];
  for (const [axis, a, n, want] of rows) assert.deepEqual(keepSteps({ tables: [t] }, axis, a, n)['Data.tables'], want, JSON.stringify([axis, a, n]));
});

test('the automatic filter, whole-line looks, hidden lines and outline levels', () => {
  const af = {
    range: [1, 0, 4, 9],
    columns: [{ col: 1, list: ['a'] }, { col: 3, custom: [['equal', '1']] }],
    sort: { range: [1, 1, 4, 9], conditions: [{ col: 3, descending: true }], case_sensitive: false },
  };
  const keep = { autofilter: af, colStyles: [[2, 4, { b: true }]], rowStyles: [[0, 0, { i: true }]], hiddenCols: [3, 6], hiddenRows: [5], colLevels: { 3: 1, 7: 2 } };
  const colDel = keepSteps(keep, 'col', 3, -1);
  assert.deepEqual(colDel['Data.autofilter'], { range: [1, 0, 3, 9], columns: [{ col: 1, list: ['a'] }] });
  assert.deepEqual(colDel['Data.colStyles'], [[2, 3, { b: true }]]);
  assert.deepEqual(colDel['Data.hiddenCols'], [5]);
  assert.deepEqual(colDel['Data.colLevels'], { 6: 2 });
  assert.equal(colDel['Data.rowStyles'], undefined);
  assert.equal(colDel['Data.hiddenRows'], undefined);

  const rowIns = keepSteps(keep, 'row', 0, 1);
  assert.deepEqual(rowIns['Data.autofilter'], Object.assign({}, af, { range: [1, 1, 4, 10], sort: Object.assign({}, af.sort, { range: [1, 2, 4, 10] }) }));
  assert.deepEqual(rowIns['Data.rowStyles'], [[1, 1, { i: true }]]);
  assert.deepEqual(rowIns['Data.hiddenRows'], [6]);
  assert.equal(keepSteps(keep, 'row', 0, -10)['Data.autofilter'], null);
  // nothing changes, no step
  assert.deepEqual(keepSteps({ hiddenRows: [1] }, 'row', 5, 1), {});
  // lists of the wrong kind are passed over
  assert.deepEqual(keepSteps({ validations: 'x', tables: { a: 1 }, conditional: 7, hiddenRows: 'no', autofilter: { range: 'A1' } }, 'row', 0, 1), {});
});

test('finding elements: any prefix, the first start tag only, in one pass', () => {
  const el = Ops.firstElement('<a><x:row r="1">5</x:row><row>6</row></a>', 'row');
  assert.deepEqual([el.whole, el.start, el.inner, el.end], ['<x:row r="1">5</x:row>', '<x:row r="1">', '5', '</x:row>']);
  assert.equal(Ops.firstElement('<rowOff>1</rowOff>', 'row'), null);
  assert.equal(Ops.firstElement('<row>1', 'row'), null);
  assert.deepEqual(Ops.firstElement('<location ref="A1:B2"/>', 'location').inner, '');
  assert.equal(Ops.firstElement(null, 'row'), null);

  const xml = '<g><x14:sparklines><x14:sparkline><xm:f>A1</xm:f></x14:sparkline><x14:sparkline>B</x14:sparkline></x14:sparklines></g>';
  const seen = [];
  const out = Ops.replaceSparklines(xml, (whole, prefix, inner) => { seen.push([prefix, inner]); return '[' + inner.length + ']'; });
  assert.deepEqual(seen, [['x14', '<xm:f>A1</xm:f>'], ['x14', 'B']]);
  assert.equal(out, '<g><x14:sparklines>[15][1]</x14:sparklines></g>');
  // a start tag with no end after it ends the scan
  assert.equal(Ops.replaceSparklines('<sparkline>a</sparkline><sparkline>b', () => 'X'), 'X<sparkline>b');
  const long = '<sparkline>'.repeat(50000);
  const t0 = process.hrtime.bigint();
  assert.equal(Ops.replaceSparklines(long, () => 'X'), long);
  assert.ok(Number(process.hrtime.bigint() - t0) / 1e6 < 2000, 'linear scan');
});

function anchor(mode, from, to) {
  const corner = (tag, [c, co, r, ro]) => `<xdr:${tag}><xdr:col>${c}</xdr:col><xdr:colOff>${co}</xdr:colOff><xdr:row>${r}</xdr:row><xdr:rowOff>${ro}</xdr:rowOff></xdr:${tag}>`;
  return `<xdr:twoCellAnchor${mode ? ` editAs="${mode}"` : ''}>${corner('from', from)}${to ? corner('to', to) : ''}<xdr:sp/></xdr:twoCellAnchor>`;
}

test('drawing anchors', () => {
  const rows = [
    // [mode, from [c, co, r, ro], to, axis, at, count, new from, new to (null: removed)]
    ['oneCell', [1, 0, 2, 0], [3, 0, 6, 0], 'row', 0, 2, [1, 0, 4, 0], [3, 0, 8, 0]],
    ['oneCell', [1, 0, 2, 0], [3, 0, 6, 0], 'row', 4, 2, [1, 0, 2, 0], [3, 0, 6, 0]],
    [null, [1, 0, 2, 0], [3, 0, 6, 0], 'row', 4, 2, [1, 0, 2, 0], [3, 0, 8, 0]],
    ['twoCell', [1, 0, 2, 0], [3, 0, 6, 0], 'row', 6, 2, [1, 0, 2, 0], [3, 0, 6, 0]],
    ['twoCell', [1, 0, 2, 0], [3, 0, 6, 5], 'row', 6, 2, [1, 0, 2, 0], [3, 0, 8, 5]],
    ['twoCell', [1, 0, 2, 7], [3, 0, 6, 5], 'row', 1, -3, [1, 0, 1, 0], [3, 0, 3, 5]],
    ['twoCell', [1, 0, 2, 7], [3, 0, 4, 5], 'row', 2, -3, null, null],
    ['twoCell', [1, 0, 2, 7], [3, 0, 5, 0], 'row', 2, -3, null, null],
    ['twoCell', [1, 0, 2, 7], [3, 0, 5, 1], 'row', 2, -3, [1, 0, 2, 0], [3, 0, 2, 1]],
    ['oneCell', [1, 9, 2, 0], [3, 9, 6, 0], 'col', 0, -1, [0, 9, 2, 0], [2, 9, 6, 0]],
    ['absolute', [1, 0, 2, 0], [3, 0, 6, 0], 'row', 0, 2, [1, 0, 2, 0], [3, 0, 6, 0]],
  ];
  for (const [mode, from, to, axis, a, n, nf, nt] of rows) {
    const got = Ops.shiftAnchorXml(anchor(mode, from, to), axis, a, n);
    assert.equal(got, nf ? anchor(mode, nf, nt) : null, JSON.stringify([mode, from, to, axis, a, n]));
  }
  const absolute = '<xdr:absoluteAnchor><xdr:pos x="1" y="2"/></xdr:absoluteAnchor>';
  assert.equal(Ops.shiftAnchorXml(absolute, 'row', 0, 1), absolute);
  const noTo = '<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>4</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx="1" cy="1"/></xdr:oneCellAnchor>';
  assert.equal(Ops.shiftAnchorXml(noTo, 'row', 0, 1), noTo.replace('<xdr:row>4<', '<xdr:row>5<'));
  const broken = '<xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col></xdr:from></xdr:twoCellAnchor>';
  assert.equal(Ops.shiftAnchorXml(broken, 'row', 0, 1), broken);
});

const spark = (f, sqref) => `<x14:sparkline><xm:f>${f}</xm:f><xm:sqref>${sqref}</xm:sqref></x14:sparkline>`;
const group = (...lines) => `<x14:sparklineGroup><x14:sparklines>${lines.join('')}</x14:sparklines></x14:sparklineGroup>`;

test('sparklines: data ranges on the edited sheet, cells on their own', () => {
  const rows = [
    // [xml, own sheet, axis, at, count, new xml, removed]
    [group(spark('Data!A1:E1', 'F1')), 'Data', 'row', 0, 1, group(spark('Data!A2:E2', 'F2')), 0],
    [group(spark('A1:E1', 'F1')), 'Data', 'col', 1, 1, group(spark('A1:F1', 'G1')), 0],
    [group(spark('Data!A1:E1', 'F1')), 'Other', 'row', 0, 1, group(spark('Data!A2:E2', 'F1')), 0],
    [group(spark('Other!A1:E1', 'F1')), 'Data', 'row', 0, 1, group(spark('Other!A1:E1', 'F2')), 0],
    [group(spark("'R&amp;D'!$A$1:$E$1", 'F1')), 'X', 'row', 0, 2, group(spark("'R&amp;D'!$A$3:$E$3", 'F1')), 0],
    [group(spark('Data!A1:E1', 'F1'), spark('Data!A2:E2', 'F2')), 'Data', 'row', 0, -1, group(spark('Data!A1:E1', 'F1')), 1],
    [group(spark('Data!A1:E1', 'F1')), 'Data', 'row', 0, -1, null, 1],
    [group(spark('Data!A2:E2', 'F1')), 'Data', 'row', 0, -1, null, 1],
    [group(spark('Data!A1:E1 Data!A3', 'F1')), 'Other', 'row', 0, 1, group(spark('Data!A1:E1 Data!A3', 'F1')), 0],
  ];
  for (const [xml, own, axis, a, n, want, removed] of rows) {
    const target = own === 'X' ? 'R&D' : 'Data';
    assert.deepEqual(Ops.shiftSparklineXml(xml, own, target, axis, a, n), { xml: want, removed: removed }, JSON.stringify([xml, own, axis, a, n]));
  }
});

const b64 = (text) => Buffer.from(text, 'utf8').toString('base64');

test('kept Excel items: anchors, sparklines, threads, pivot tables and caches', () => {
  const pivotAt = (ref) => `<pivotTableDefinition name="P"><location ref="${ref}" firstHeaderRow="1"/></pivotTableDefinition>`;
  const cache = (sheetName, ref) => `<pivotCacheDefinition><cacheSource type="worksheet"><worksheetSource ref="${ref}" sheet="${sheetName}"/></cacheSource></pivotCacheDefinition>`;
  const opaque = {
    parts: [
      { path: 'xl/pivotTables/pivotTable1.xml', ct: 'x', data: b64(pivotAt('A3:C8')) },
      { path: 'xl/pivotTables/pivotTable2.xml', ct: 'x', data: b64(pivotAt('E20:G24')) },
      { path: 'xl/pivotCache/pivotCacheDefinition1.xml', ct: 'x', data: b64(cache('Data &amp; more', '$A$1:$C$40')) },
      { path: 'xl/pivotCache/pivotCacheDefinition2.xml', ct: 'x', data: b64(cache('Other', 'A1:C40')) },
    ],
    items: [
      { kind: 'anchor', sheet: 'Data & more', xml: anchor('oneCell', [1, 0, 10, 0], [3, 0, 12, 0]) },
      { kind: 'anchor', sheet: 'Data & more', xml: anchor('twoCell', [1, 0, 5, 0], [3, 0, 5, 7]) },
      { kind: 'anchor', sheet: 'Other', xml: anchor('twoCell', [1, 0, 10, 0], [3, 0, 12, 0]) },
      { kind: 'sparklines', sheet: 'Other', xml: group(spark("'Data &amp; more'!A11:E11", 'F1')) },
      { kind: 'threads', sheet: 'Data & more', threads: [{ c: 0, r: 2, id: 'a' }, { c: 1, r: 5, id: 'b' }] },
      { kind: 'pivot', sheet: 'Data & more', part: 'xl/pivotTables/pivotTable1.xml' },
      { kind: 'pivot', sheet: 'Data & more', part: 'xl/pivotTables/pivotTable2.xml' },
      { kind: 'pivotCache', part: 'xl/pivotCache/pivotCacheDefinition1.xml' },
      { kind: 'pivotCache', part: 'xl/pivotCache/pivotCacheDefinition2.xml' },
    ],
  };
  const got = Ops.shiftOpaque(opaque, { name: 'Data & more' }, 'row', 5, 2);
  assert.deepEqual([got.threads, got.anchors, got.anchorsRemoved, got.sparklines, got.sparklinesRemoved, got.pivotsMoved, got.pivotsStayed], [1, 2, 0, 1, 0, 1, 1]);
  assert.equal(got.before.items, opaque.items);
  assert.deepEqual(got.after.items[0].xml, anchor('oneCell', [1, 0, 12, 0], [3, 0, 14, 0]));
  assert.deepEqual(got.after.items[1].xml, anchor('twoCell', [1, 0, 7, 0], [3, 0, 7, 7]));
  assert.equal(got.after.items[2], opaque.items[2]);
  assert.equal(got.after.items[3].xml, group(spark("'Data &amp; more'!A13:E13", 'F1')));
  assert.deepEqual(got.after.items[4].threads, [{ c: 0, r: 2, id: 'a' }, { c: 1, r: 7, id: 'b' }]);
  const text = (p) => Buffer.from(p, 'base64').toString('utf8');
  assert.deepEqual(Object.keys(got.after.parts).sort(), ['xl/pivotCache/pivotCacheDefinition1.xml', 'xl/pivotTables/pivotTable2.xml']);
  assert.equal(text(got.after.parts['xl/pivotTables/pivotTable2.xml']), pivotAt('E22:G26'));
  assert.equal(text(got.after.parts['xl/pivotCache/pivotCacheDefinition1.xml']), cache('Data &amp; more', '$A$1:$C$42'));
  assert.equal(got.before.parts['xl/pivotTables/pivotTable2.xml'], opaque.parts[1].data);

  // a delete that takes the whole second anchor and both threads
  const del = Ops.shiftOpaque(opaque, 'Data & more', 'row', 2, -4);
  assert.deepEqual([del.threads, del.anchors, del.anchorsRemoved, del.pivotsStayed], [1, 1, 1, 1]);
  assert.deepEqual(del.after.items.find((i) => i.kind === 'threads').threads, []);

  // only pivot tables left where they were: counted, with no states
  const onlyPivot = { parts: opaque.parts.slice(0, 1), items: opaque.items.slice(5, 6) };
  assert.deepEqual(Ops.shiftOpaque(onlyPivot, 'Data & more', 'row', 4, 1),
    { threads: 0, anchors: 0, anchorsRemoved: 0, sparklines: 0, sparklinesRemoved: 0, pivotsMoved: 0, pivotsStayed: 1, before: null, after: null });
  assert.equal(Ops.shiftOpaque(onlyPivot, 'Data & more', 'row', 40, 1), null);
  assert.equal(Ops.shiftOpaque({ items: [] }, 'Data', 'row', 0, 1), null);
  assert.equal(Ops.shiftOpaque(null, 'Data', 'row', 0, 1), null);
});

test('kept parts that cannot be read are left as they were', () => {
  const notUtf8 = Buffer.from([0x3c, 0x6c, 0x6f, 0x63, 0x61, 0x74, 0x69, 0x6f, 0x6e, 0x20, 0xff, 0xfe]).toString('base64');
  const rows = [
    { path: 'p', data: notUtf8 },
    { path: 'p', data: 'not base64!' },
    { path: 'p', data: b64('<location ref="not a range"/>') },
    { path: 'p', data: b64('<location ref="Sheet!A5:B9"/>') },
    { path: 'p', data: b64('<location ref="A5:B9"') },
  ];
  for (const part of rows) {
    const got = Ops.shiftOpaque({ parts: [part], items: [{ kind: 'pivot', sheet: 'S', part: 'p' }] }, 'S', 'row', 0, 1);
    assert.equal(got, null, part.data);
  }
  const missing = Ops.shiftOpaque({ parts: [], items: [{ kind: 'pivotCache', part: 'gone' }, 'junk', null] }, 'S', 'row', 0, 1);
  assert.equal(missing, null);
});
