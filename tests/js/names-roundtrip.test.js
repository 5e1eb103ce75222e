'use strict';
// Names an Excel file keeps as text, through the whole road: the import's
// build, the workbook's first calculation, the own format and back, and the
// Excel export's names.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'cells', 'looks', 'workbook', 'keepjson',
  'sheet-charts', 'xlsx-rules', 'xlsx-import', 'xlsx-export', 'sheetio');
const I = globalThis.SheetXlsxImport;
const E = globalThis.SheetXlsxExport;
const IO = globalThis.SheetIO;
const { load } = globalThis.SheetWorkbook;
const { Cells } = globalThis.SheetCells;
const FN = globalThis.SheetFunctions;

const cell = (c, r, src, value) => ({ c, r, src, value: value === undefined ? null : value, array: false, array_ref: null, link: false, style: null });
const reply = () => ({
  sheets: [
    { name: 'Inputs', cells: [cell(1, 4, '7'), cell(2, 0, '1'), cell(2, 1, '2'), cell(2, 2, '3')] },
    { name: 'Q1 Sales', cells: [cell(0, 0, '100'), cell(0, 9, '=Total*Rate', 1.75), cell(1, 0, '=SUM(Amounts)', 6), cell(1, 1, '=Here', 100)] },
    { name: 'Report', cells: [cell(0, 0, '=Total+Gross', 8.75), cell(0, 1, '=Lost', 3)] },
  ],
  names: [],
  calc: {
    xnames: [
      { name: 'Total', sheet: null, text: 'Inputs!$B$5' },
      { name: 'Amounts', sheet: null, text: 'Inputs!$C:$C' },
      { name: 'Here', sheet: 'Q1 Sales', text: "'Q1 Sales'!$A$1" },
      { name: 'Rate', sheet: null, text: '0.25' },
      { name: 'Gross', sheet: null, text: 'Total*(1+Rate)' },
      { name: 'Lost', sheet: null, text: '[1]Prices!$A$1' },
      { name: 'Twice', sheet: 'Inputs', text: 'Inputs!$C$1*2' },
    ],
  },
});

const values = (wb) => wb.sheets.map((s) => [0, 1, 2].map((r) => [0, 1].map((c) => {
  const v = s.cells.value(c, r === 2 ? 9 : r);
  return v && v.type === 'number' ? v.n : v && v.type !== 'blank' ? v.code || v.type : null;
})));

test('names for cells on another sheet and names kept as formulas calculate, save and export', () => {
  const built = I.build(reply(), () => new Cells(), FN.originOf);
  assert.deepEqual(built.names.map((n) => [n.name, n.scope, n.target]), [['Total', null, 'Inputs'], ['Amounts', null, 'Inputs'], ['Here', 'Q1 Sales', 'Q1 Sales']]);
  assert.deepEqual(built.calc.xnames.map((n) => n.name), ['Rate', 'Gross', 'Lost', 'Twice'], 'the text names left are the engine\'s formulas');
  const report = built.sheets[2].cells;
  assert.ok(report.forced.has('0:1') && !report.forced.has('0:0'), 'only the name reading another workbook keeps Excel\'s value');

  const wb = load({ sheets: built.sheets, names: built.names, activeId: 1, nextId: 4 }, { textNames: built.calc.xnames });
  const want = [
    [[null, null], [null, null], [null, null]],
    [[100, 6], [null, 100], [1.75, null]],
    [[15.75, null], [3, null], [null, null]],
  ];
  assert.deepEqual(values(wb), want);
  wb.store(1).set(1, 4, '8');
  wb.store(1).set(2, 100, '10');
  assert.deepEqual([wb.store(2).value(0, 9).n, wb.store(2).value(1, 0).n, wb.store(3).value(0, 0).n], [2, 16, 18]);
  wb.rename(1, 'Data 2');
  // a rename reaches the texts of the names kept as formulas, and their scope
  assert.deepEqual(wb.textNames()[3], { name: 'Twice', sheet: 'Data 2', text: "'Data 2'!$C$1*2" });
  wb.store(1).set(5, 0, '=Twice');
  assert.equal(wb.store(1).value(5, 0).n, 2);

  // The own format writes the sheet with each name and reads it back.
  const doc = wb.toDocument();
  // (saving writes the kept formulas as the workbook holds them)
  const text = IO.cellsToJson(doc.sheets, doc.names, { calc: Object.assign({}, built.calc, { xnames: doc.textNames }) });
  assert.match(text, /"names": \{ "Amounts": "'Data 2'!C1:C1048576", "Total": "'Data 2'!B5" \},/);
  assert.match(text, /"names": \{ "Here": "'Q1 Sales'!A1" \},/);
  const parsed = JSON.parse(text);
  const back = load({ sheets: IO.cellsFromJson(parsed, () => new Cells()), names: IO.namesFromJson(parsed), activeId: 1, nextId: 4 }, { textNames: parsed.calc.xnames });
  // (the value Excel saved for the name reading another workbook lives in the pins, saved apart)
  const same = values(wb);
  same[2][1][0] = '#NAME?';
  assert.deepEqual(values(back), same);
  assert.equal(back.engine.lookupName('here', 2).target, 2);

  // The export writes the names on a sheet of their own as Excel's reference texts.
  const out = E.build(back, {}, built.calc, null);
  assert.deepEqual(out.names, []);
  assert.deepEqual(out.calc.xnames[3], { name: 'Twice', sheet: 'Data 2', text: "'Data 2'!$C$1*2" });
  assert.deepEqual(out.calc.xnames.slice(4), [
    { name: 'Amounts', sheet: null, text: "'Data 2'!$C:$C" },
    { name: 'Total', sheet: null, text: "'Data 2'!$B$5" },
    { name: 'Here', sheet: 'Q1 Sales', text: "'Q1 Sales'!$A$1" },
  ]);
  assert.deepEqual(built.calc.xnames.length, 4, 'the document\'s own record is left as it was');
});

test('a name whose sheet is not in the file stays text, and a one-sheet book keeps its plain names', () => {
  const r = reply();
  r.calc.xnames = [{ name: 'Gone', sheet: null, text: 'Nowhere!$A$1' }, { name: 'Wrong', sheet: 'Nope', text: 'Inputs!$A$1' },
    { name: 'Moving', sheet: null, text: 'Inputs!B5' }, { name: 'Total', sheet: null, text: 'Inputs!$B$5+Inputs!C$1' }];
  const built = I.build(r, () => new Cells(), FN.originOf);
  assert.deepEqual(built.names, []);
  assert.deepEqual(built.calc.xnames.map((n) => n.name), ['Gone', 'Wrong', 'Moving', 'Total']);
  // a reference that moves with the cell using the name is not moved here: Excel's value stays
  assert.ok(built.sheets[1].cells.forced.has('0:9') && built.sheets[2].cells.forced.has('0:0'));
  const wb = load({ sheets: built.sheets, names: built.names, activeId: 1, nextId: 4 }, { textNames: built.calc.xnames });
  wb.store(3).set(0, 2, '=Gone');
  assert.equal(wb.store(3).value(0, 2).code, '#REF!');
});
