'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'cells', 'workbook', 'shell/formats', 'formats-sheet', 'xlsx-rules');
const SHEET_NAMES_REASON = 'Excel sheet names are at most 31 characters, cannot repeat when compared without regard to case, and cannot contain : \\ / ? * [ ].';
const R = globalThis.SheetXlsxRules;
const F = globalThis.QiroFormats;
const { Cells } = globalThis.SheetCells;

// A stand-in origin table: two of this program's own functions, a few shared ones.
const ORIGIN = { CLAMP: 'native', LERP: 'native', SUM: 'excel', IF: 'excel', VLOOKUP: 'excel', MATCH: 'excel' };
const originOf = (name) => ORIGIN[String(name).toUpperCase()] || null;

function registry() {
  F._reset();
  globalThis.SheetFormatsEntry.register(F);
  return F;
}

function workbookOf(sheets) {
  return {
    sheets: sheets.map((s, i) => {
      const cells = new Cells({ sheet: i + 1, engine: {} });
      for (const [c, r, src] of s.cells || []) cells.set(c, r, src);
      return { id: i + 1, name: s.name, cells, layout: s.layout || {}, objects: s.objects || [] };
    }),
  };
}

test('lookupDefaults rewrites left-out match arguments in both directions', () => {
  // [formula, read from a file, written to a file]
  const rows = [
    ['=VLOOKUP(A1,B:C,2)', '=VLOOKUP(A1,B:C,2,TRUE)', '=VLOOKUP(A1,B:C,2,FALSE)'],
    ['=HLOOKUP(A1,B1:D3,2)', '=HLOOKUP(A1,B1:D3,2,TRUE)', '=HLOOKUP(A1,B1:D3,2,FALSE)'],
    ['=MATCH(A1,B:B)', '=MATCH(A1,B:B,1)', '=MATCH(A1,B:B,0)'],
    ['=match (A1, B:B)', '=match (A1, B:B,1)', '=match (A1, B:B,0)'],
    ['=VLOOKUP(A1,B:C,2,FALSE)', '=VLOOKUP(A1,B:C,2,FALSE)', '=VLOOKUP(A1,B:C,2,FALSE)'],
    ['=VLOOKUP(A1,,2)', '=VLOOKUP(A1,,2)', '=VLOOKUP(A1,,2)'],
    ['=SUM(MATCH(A1,B:B),1)', '=SUM(MATCH(A1,B:B,1),1)', '=SUM(MATCH(A1,B:B,0),1)'],
    ['=VLOOKUP(MATCH(A1,B:B),C:D,2)', '=VLOOKUP(MATCH(A1,B:B,1),C:D,2,TRUE)', '=VLOOKUP(MATCH(A1,B:B,0),C:D,2,FALSE)'],
    ['="MATCH(A1,B:B)"&MATCH(A1,B:B)', '="MATCH(A1,B:B)"&MATCH(A1,B:B,1)', '="MATCH(A1,B:B)"&MATCH(A1,B:B,0)'],
    ['=MATCH(A1,{1,2,3})', '=MATCH(A1,{1,2,3},1)', '=MATCH(A1,{1,2,3},0)'],
    ['=MATCH(A1,\'a,b\'!B:B)', '=MATCH(A1,\'a,b\'!B:B,1)', '=MATCH(A1,\'a,b\'!B:B,0)'],
    // Structured references keep their argument count: the commas inside [] do not split.
    ['=MATCH(A1,Table1[[#Data],[A]:[B]])', '=MATCH(A1,Table1[[#Data],[A]:[B]],1)', '=MATCH(A1,Table1[[#Data],[A]:[B]],0)'],
    ['=VLOOKUP(A1,Table1[[#Data],[A]:[B]],2)', '=VLOOKUP(A1,Table1[[#Data],[A]:[B]],2,TRUE)', '=VLOOKUP(A1,Table1[[#Data],[A]:[B]],2,FALSE)'],
    ['=VLOOKUP(A1,T[[#All],[x\']y],[z]],2,1)', '=VLOOKUP(A1,T[[#All],[x\']y],[z]],2,1)', '=VLOOKUP(A1,T[[#All],[x\']y],[z]],2,1)'],
    ['=MATCH(A1,B:B', '=MATCH(A1,B:B', '=MATCH(A1,B:B'],
    ['MATCH(A1,B:B)', 'MATCH(A1,B:B)', 'MATCH(A1,B:B)'],
    ['=SUM(A1:A3)', '=SUM(A1:A3)', '=SUM(A1:A3)'],
  ];
  for (const [src, read, written] of rows) {
    assert.equal(R.lookupDefaults(src, true), read, 'reading ' + src);
    assert.equal(R.lookupDefaults(src, false), written, 'writing ' + src);
  }
});

test('callsIn and nativeCalls', () => {
  assert.deepEqual(R.callsIn('=SUM(A1)&"X("'), ['SUM']);
  assert.deepEqual(R.callsIn('SUM(A1)'), []);
  assert.deepEqual(R.callsIn('=IF(A1,IF(B1,1,2),3)'), ['IF', 'IF']);
  assert.deepEqual(R.nativeCalls('=LERP(CLAMP(A1,0,1),SUM(B1),CLAMP(2,0,1))', originOf), ['LERP', 'CLAMP']);
});

test('sheet names Excel refuses and their repairs', () => {
  // [name, refused in an Excel file]
  const bad = [
    ['Data', false], ['Q1/Q2', true], ['a'.repeat(31), false], ['a'.repeat(32), true], ['', true], ['   ', true],
    ['\'Quoted', true], ['Quoted\'', true], ['It\'s', false], ['History', true], ['history', true], ['History 2', false],
    // 16 characters outside the basic plane are 32 UTF-16 units, which Excel counts.
    ['\u{1F600}'.repeat(16), true], ['\u{1F600}'.repeat(15), false],
  ];
  for (const [name, refused] of bad) assert.equal(R.badSheetName(name), refused, JSON.stringify(name));

  // [name, taken, repaired]
  const repairs = [
    ['Data', ['data'], 'Data (2)'],
    ['Data', ['data', 'Data (2)'], 'Data (3)'],
    ['a'.repeat(31), ['a'.repeat(31)], 'a'.repeat(27) + ' (2)'],
    ['[]:*?/\\', [], 'Sheet'],
    ['\'Q1\'', [], 'Q1'],
    ['\'\'', [], 'Sheet'],
    ['History', [], 'History (2)'],
    ['Q1/Q2', [], 'Q1Q2'],
    ['\u{1F600}'.repeat(16), [], '\u{1F600}'.repeat(15)],
    ['x' + '\u{1F600}'.repeat(16), [], 'x' + '\u{1F600}'.repeat(15)],
  ];
  for (const [name, taken, want] of repairs) {
    const got = R.excelSheetName(name, taken);
    assert.equal(got, want, JSON.stringify(name));
    assert.equal(R.badSheetName(got), false, JSON.stringify(got) + ' is accepted');
  }

  assert.deepEqual(R.sheetRenames([{ id: 1, name: 'Total' }, { id: 2, name: 'TOTAL' }, { id: 3, name: 'History' }]), [
    { id: 2, from: 'TOTAL', to: 'TOTAL (2)' }, { id: 3, from: 'History', to: 'History (2)' },
  ]);
});

test('entry and sheet-name refusals by format, failing closed', () => {
  const reg = registry();
  assert.equal(R.entryRefusal(reg, 'wbkq', '=CLAMP(A1,0,1)', originOf), null);
  assert.equal(R.entryRefusal(reg, 'xlsx', '=SUM(A1)', originOf), null);
  assert.equal(R.entryRefusal(reg, 'xlsx', '=CLAMP(A1,0,1)', originOf),
    'CLAMP is not an Excel function, so Excel would show #NAME? for this formula. Use Save as to switch this workbook to the QiroSheet format to keep it.');
  assert.match(R.entryRefusal(reg, 'xlsx', '=LERP(CLAMP(A1,0,1),1,2)', originOf), /^LERP, CLAMP are not Excel functions, /);
  assert.match(R.entryRefusal(null, 'xlsx', '=CLAMP(A1,0,1)', originOf), /CLAMP is not an Excel function/);
  assert.equal(R.carries(null, 'xlsx', 'charts'), false);
  assert.equal(R.carries(reg, 'xlsx', 'charts'), true);
  assert.equal(R.carries(reg, 'xlsx', 'no-such-feature'), false);

  for (const name of ['a'.repeat(32), 'Q1/Q2', '', '  ']) {
    assert.equal(R.sheetNameRefusal(reg, 'xlsx', name), SHEET_NAMES_REASON, JSON.stringify(name));
    assert.equal(R.sheetNameRefusal(reg, 'wbkq', name), null);
  }
  assert.equal(R.sheetNameRefusal(reg, 'xlsx', '\'Q1'), 'Excel sheet names cannot begin or end with an apostrophe.');
  assert.equal(R.sheetNameRefusal(reg, 'xlsx', 'HISTORY'), 'Excel keeps the sheet name History for itself.');
  assert.equal(R.sheetNameRefusal(reg, 'xlsx', 'Summary'), null);
});

test('modelLosses and the inventory', () => {
  const reg = registry();
  const wb = workbookOf([
    { name: 'Main', cells: [[0, 0, '=CLAMP(A2,0,1)'], [0, 1, '=LERP(1,2,0.5)'], [0, 2, '=SUM(1)']], layout: { rows: { 3: 30 }, frozen: { rows: 1, cols: 0 } } },
    { name: 'A/B', cells: [] },
  ]);
  const inv = R.inventory(wb, originOf);
  assert.deepEqual(inv['native-functions'], { count: 2, detail: [] });
  assert.deepEqual(inv['row-heights'], { count: 1, detail: ['Main'] });
  assert.deepEqual(inv['frozen-panes'], { count: 1, detail: ['Main'] });
  assert.deepEqual(inv['sheet-names'], { count: 1, detail: ['A/B'] });
  assert.deepEqual(R.nativeNamesInUse(wb, originOf), ['CLAMP', 'LERP']);

  assert.deepEqual(R.modelLosses(reg, 'wbkq', wb, originOf, true), []);
  const losses = R.modelLosses(reg, 'xlsx', wb, originOf, true);
  assert.deepEqual(losses.map((l) => [l.id, l.count, l.state]), [['native-functions', 2, 'format-limit'], ['sheet-names', 1, 'format-limit']]);
  assert.equal(losses[0].reason, 'CLAMP, LERP are not in Excel, so these formulas show #NAME? there.');
  assert.equal(losses[1].reason, 'These sheet names are renamed to fit Excel (31 characters, none of : \\ / ? * [ ]): A/B.');
  assert.throws(() => R.modelLosses(null, 'xlsx', wb, originOf, false));
});

test('what an opened file lost, grouped', () => {
  const items = [
    { what: 'print settings', count: 3, detail: 'Held, Protected', kept: false },
    { what: 'pivot tables', count: 1, detail: 'in Data', kept: false },
    { what: 'links to another workbook', count: 2, detail: '', kept: false },
    { what: 'sparklines', count: 4, detail: '', kept: true },
    { what: 'something new', count: 1, detail: '', kept: false },
    { what: 'page header and footer', count: 1, detail: '', kept: false },
  ];
  assert.equal(R.groupOf('links to another workbook'), 'Sheets and workbook');
  assert.deepEqual(R.importLossSentences(items), [
    'Printing: print settings (3), Held, Protected; page header and footer.',
    'Data and objects: pivot tables in Data.',
    'Sheets and workbook: links to another workbook (2).',
    'Other: something new.',
  ]);
  assert.deepEqual(R.importLosses(items).map((l) => [l.label, l.count, l.state]),
    [['print settings', 3, 'writer-gap'], ['pivot tables', 1, 'writer-gap'], ['links to another workbook', 2, 'writer-gap'],
      ['something new', 1, 'writer-gap'], ['page header and footer', 1, 'writer-gap']]);
  assert.deepEqual(R.excelOnlyLosses(workbookOf([{ name: 'S' }])), []);
  assert.deepEqual(R.excelOnlyLosses(workbookOf([{ name: 'S', objects: [{ kind: 'picture' }, { kind: 'chart' }] }])),
    [{ id: 'pictures', label: 'Pictures', count: 1, reason: 'The QiroSheet format has no place for it yet.', state: 'format-limit' }]);
});
