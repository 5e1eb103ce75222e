'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'formula', 'graph', 'evaluate', 'cells', 'workbook');
const V = globalThis.SheetValues;
const REAL = globalThis.SheetEvaluate;
const { Cells } = globalThis.SheetCells;
const { Workbook, load, blank } = globalThis.SheetWorkbook;

// A stand-in evaluator that records what the workbook asks of it. Readers of a
// sheet are the cells whose text names it.
class FakeEngine {
  constructor(source, opts) {
    this.source = source;
    this.opts = opts;
    this.userEditing = null;
    this.names = new Map();
    this.log = [];
  }
  changed() {}
  recalcAll() { this.log.push('recalcAll'); }
  recalcSheet(id) { this.log.push('recalcSheet ' + id); }
  recalcMatching(pattern) { return pattern.test('=A1') ? ['1:0:0'] : undefined; }
  setTextNames(list) { this.log.push('textNames ' + list.length); }
  defineName(sheet, name, rect) {
    this.names.set(sheet + '!' + name.toUpperCase(), Object.assign({ sheet: sheet, name: name }, rect));
  }
  namesOn(sheet) {
    const out = {};
    for (const v of this.names.values()) if (v.sheet === sheet) out[v.name.toUpperCase()] = v;
    return out;
  }
  reparse(sheet, c, r, src) { this.log.push('reparse ' + [sheet, c, r, src].join(' ')); }
  readersOf(id) {
    const name = this.source.nameFor(id);
    const out = [];
    for (const s of this.source.stores()) {
      if (s.id === id) continue;
      for (const cell of s.cells.entries()) if (cell.src.includes(name + '!')) out.push(s.id + ':' + cell.c + ':' + cell.r);
    }
    return out;
  }
  forgetSheet(id) { const readers = this.readersOf(id); this.log.push('forget ' + id); return readers; }
  recalcFrom(seeds) { this.log.push('recalcFrom ' + seeds.join(',')); }
}

function using(engine, fn) {
  const warn = console.warn;
  console.warn = () => {};
  globalThis.SheetEvaluate = engine;
  try {
    return fn();
  } finally {
    globalThis.SheetEvaluate = REAL;
    console.warn = warn;
  }
}

const fake = (fn) => using({ Engine: FakeEngine }, fn);

test('sheets get ids that are never reused and names that never repeat', () => fake(() => {
  const wb = blank();
  assert.deepEqual(wb.sheets.map((s) => [s.id, s.name]), [[1, 'Sheet1']]);
  for (let i = 0; i < 3; i++) wb.add();
  assert.deepEqual(wb.sheets.map((s) => s.name), ['Sheet1', 'Sheet2', 'Sheet3', 'Sheet4']);
  wb.remove(4);
  const next = wb.add();
  assert.deepEqual([next.id, next.name], [5, 'Sheet5']);
  wb.add('data');
  assert.equal(wb.add('Data').name, 'Data (2)');
  assert.equal(wb.add('  Data  ').name, 'Data (3)');
  assert.equal(wb.add('Mid', 1).id, wb.sheets[1].id);
  assert.equal(wb.add('End', 99).name, wb.sheets[wb.sheets.length - 1].name);
  assert.equal(wb.size(), 9);
  assert.equal(wb.idFor(' DATA '), 6);
  assert.equal(wb.idFor('nothing'), null);
  assert.equal(wb.nameFor(2), 'Sheet2');
  assert.equal(wb.nameFor(99), null);
  // Every store shares the workbook's one evaluator and knows its sheet.
  assert.ok(wb.sheets.every((s) => s.cells.engine === wb.engine && s.cells.sheet === s.id));
  assert.equal(wb.engine.source, wb);
}));

test('renaming trims, keeps names unique and leaves a blank name alone', () => fake(() => {
  const wb = blank();
  wb.add();
  assert.equal(wb.rename(1, 'Sheet1'), wb.get(1));
  assert.equal(wb.rename(1, 'sheet2').name, 'sheet2 (2)');
  assert.equal(wb.rename(2, '   '), null);
  assert.equal(wb.get(2).name, 'Sheet2');
  assert.equal(wb.rename(42, 'x'), null);
  assert.equal(wb.rename(2, '  Figures ').name, 'Figures');
}));

test('a rename rewrites the formulas that name the sheet, without recalculating', () => fake(() => {
  const wb = blank();
  const data = wb.add('Data');
  const other = wb.get(1).cells;
  other.set(0, 0, '=Data!A1+1');
  other.set(1, 0, "=SUM('Data'!A1:B2)");
  other.set(2, 0, 'Data!A1');
  data.cells.set(0, 0, '=Data!B1');
  wb.engine.log = [];
  wb.rename(data.id, 'My figures');
  assert.equal(other.src(0, 0), "='My figures'!A1+1");
  assert.equal(other.src(1, 0), "=SUM('My figures'!A1:B2)");
  assert.equal(other.src(2, 0), 'Data!A1');
  assert.equal(data.cells.src(0, 0), "='My figures'!B1");
  assert.deepEqual(wb.engine.log, [
    "reparse 1 0 0 ='My figures'!A1+1",
    "reparse 1 1 0 =SUM('My figures'!A1:B2)",
    "reparse 2 0 0 ='My figures'!B1",
  ]);
  // Charts follow when the chart module is loaded.
  globalThis.SheetCharts = { renameAll: (objects, from, to) => objects.map((o) => Object.assign({}, o, { ref: o.ref.replace(from, to) })) };
  try {
    wb.get(1).objects = [{ ref: "'My figures'!A1:A3" }];
    wb.rename(data.id, 'Data');
    assert.deepEqual(wb.get(1).objects, [{ ref: "'Data'!A1:A3" }]);
  } finally {
    delete globalThis.SheetCharts;
  }
  assert.equal(wb.rewriteReferences('Nope', 'Other'), 0);
}));

test('removing a sheet: never the last, the readers recalculated, the first sheet active', () => fake(() => {
  const wb = blank();
  assert.equal(wb.remove(1), null);
  const data = wb.add('Data');
  wb.get(1).cells.set(0, 0, '=Data!A1');
  wb.activate(data.id);
  assert.deepEqual(wb.deletionCosts(data.id), { hasContent: false, readers: 1, wouldLose: true });
  assert.deepEqual(wb.deletionCosts(1), { hasContent: true, readers: 0, wouldLose: true });
  assert.equal(wb.deletionCosts(77), null);
  wb.engine.log = [];
  assert.equal(wb.remove(data.id), data);
  assert.deepEqual(wb.engine.log, ['forget 2', 'recalcFrom 1:0:0']);
  assert.equal(wb.activeId, 1);
  assert.equal(wb.remove(55), null);
  assert.equal(wb.store(data.id), null);
  assert.equal(wb.store(null), null);
}));

test('reorder, activate and the sheet lists', () => fake(() => {
  const wb = blank();
  wb.add('B');
  wb.add('C');
  assert.equal(wb.reorder(3, 0).name, 'C');
  assert.deepEqual(wb.sheets.map((s) => s.name), ['C', 'Sheet1', 'B']);
  wb.reorder(3, 99);
  assert.deepEqual(wb.sheets.map((s) => s.name), ['Sheet1', 'B', 'C']);
  wb.reorder(3, -4);
  assert.deepEqual(wb.stores().map((s) => s.id), [3, 1, 2]);
  assert.equal(wb.reorder(9, 0), null);
  assert.equal(wb.activate(9), null);
  assert.equal(wb.activeId, 1);
  assert.equal(wb.activate(2).name, 'B');
  assert.equal(wb.active().name, 'B');
}));

test('adopting keeps a free id, lifts the watermark and moves names to the workbook', () => fake(() => {
  const wb = new Workbook();
  assert.throws(() => wb.adopt({ id: 1, name: 'x' }), { message: 'adopt needs a sheet with a store: { id, name, cells }' });
  assert.throws(() => wb.adopt(null), /adopt needs a sheet with a store/);
  const a = wb.adopt({ id: 7, name: 'Seven', cells: new Cells({ engine: { names: new Map() } }) });
  assert.equal(a.id, 7);
  assert.equal(wb.nextId, 8);
  assert.equal(wb.activeId, 7);
  const reading = new Cells({ engine: { names: new Map([['TOTAL', { sheet: 0, name: 'Total', c1: 1, r1: 2, c2: 3, r2: 4 }]]) } });
  const b = wb.adopt({ id: 7, name: 'seven', cells: reading, keep: { tables: [{ range: [0, 0, 1, 1] }] }, objects: 'x', layout: { cols: {} } });
  assert.deepEqual([b.id, b.name, b.objects, b.layout], [8, 'seven (2)', [], { cols: {} }]);
  assert.equal(reading.sheet, 8);
  assert.equal(reading.engine, wb.engine);
  assert.deepEqual(wb.engine.names.get('8!TOTAL'), { sheet: 8, name: 'Total', c1: 1, r1: 2, c2: 3, r2: 4 });
  assert.deepEqual(reading.tablesOf(), [{ range: [0, 0, 1, 1] }]);
  assert.deepEqual(a.cells.tablesOf(), []);
  const c = wb.adopt({ id: -3, name: '', cells: new Cells({ engine: wb.engine }) }, 0);
  assert.deepEqual([c.id, c.name, wb.sheets[0].id, c.keep], [9, 'Sheet9', 9, null]);
}));

test('loading a document and writing it back', () => fake(() => {
  const wb0 = load(null);
  assert.deepEqual(wb0.sheets.map((s) => [s.id, s.name]), [[1, 'Sheet1']]);
  assert.deepEqual(wb0.engine.log, ['recalcAll']);
  const doc = {
    sheets: [
      { id: 3, name: 'Three', cells: new Cells({ engine: wb0.engine }), layout: { frozen: [1, 1] } },
      { id: 5, name: 'Five', cells: new Cells({ engine: wb0.engine }), keep: { merges: [] }, objects: [{ chart: 1 }] },
    ],
    names: [{ name: 'Rate', rect: { c1: 1, r1: 1 } }, { name: 'Span', c1: 0, r1: 0, c2: 2, r2: 9 }, { name: '' }, { rect: {} }],
    activeId: 5,
    nextId: 12,
  };
  const wb = load(doc);
  assert.deepEqual(wb.sheets.map((s) => s.id), [3, 5]);
  assert.equal(wb.activeId, 5);
  assert.equal(wb.nextId, 12);
  assert.deepEqual(wb.engine.log, ['recalcAll']);
  const out = wb.toDocument();
  assert.deepEqual(out.sheets.map((s) => [s.id, s.name, s.layout, s.keep, s.objects]), [
    [3, 'Three', { frozen: [1, 1] }, null, []],
    [5, 'Five', undefined, { merges: [] }, [{ chart: 1 }]],
  ]);
  assert.deepEqual(out.names, {
    RATE: { sheet: null, name: 'Rate', c1: 1, r1: 1, c2: 1, r2: 1 },
    SPAN: { sheet: null, name: 'Span', c1: 0, r1: 0, c2: 2, r2: 9 },
  });
  assert.equal(out.activeId, 5);
  assert.equal(load({ sheets: [], activeId: 99 }).activeId, 1);
  assert.equal(wb.recalcMatching(/A1/), true);
  assert.equal(wb.recalcMatching(/ZZ/), false);
  wb.recalcSheet(3);
  wb.setTextNames('bad');
  assert.deepEqual(wb.engine.log.slice(1), ['recalcSheet 3', 'textNames 0']);
}));

test('a loaded workbook opens on its saved active sheet when it shows, else on the first sheet that shows', () => fake(() => {
  // Sheets as letters, a lower-case one hidden; the active id saved (or none).
  const cases = [
    ['ABC', 2, 'B'],
    ['aBC', null, 'B'],
    ['aBC', 1, 'B'],
    ['aBC', 3, 'C'],
    ['abC', 2, 'C'],
    ['AbC', 2, 'A'],
    ['abcD', 4, 'D'],
    ['aBcD', 3, 'B'],
    ['AB', 99, 'A'],
    ['ab', 2, 'b'], // nothing shows: the saved sheet stays
  ];
  for (const [names, active, want] of cases) {
    const doc = {
      sheets: [...names].map((n, i) => ({
        id: i + 1, name: n, cells: new Cells(), keep: n === n.toLowerCase() ? { merges: [], hidden: true } : null,
      })),
      activeId: active,
    };
    const wb = load(doc);
    assert.equal(wb.active().name, want, names + ' ' + active);
    // The choice is made: asking again changes nothing.
    assert.equal(wb.showActive().name, want);
  }
  // Hiding the active sheet later moves the choice the same way.
  const wb = load({ sheets: [...'ABC'].map((n, i) => ({ id: i + 1, name: n, cells: new Cells() })), activeId: 2 });
  wb.get(2).keep = { merges: [], hidden: true };
  assert.equal(wb.showActive().name, 'A');
}));

test('without an evaluator the workbook still holds and renames sheets', () => using(undefined, () => {
  const wb = blank();
  assert.equal(wb.engine, null);
  assert.equal(wb.engineMissing, true);
  const data = wb.add('Data');
  wb.get(1).cells.set(0, 0, '=Data!A1');
  wb.rename(data.id, 'Facts');
  assert.equal(wb.get(1).cells.src(0, 0), '=Facts!A1');
  assert.deepEqual(wb.deletionCosts(data.id), { hasContent: false, readers: 0, wouldLose: false });
  assert.equal(wb.remove(data.id), data);
  assert.equal(wb.toDocument().names, null);
  assert.equal(wb.recalcMatching(/x/), false);
}));

test('with the real evaluator: values across sheets, a rename and a removed sheet', () => {
  const wb = blank();
  const data = wb.add('Data');
  data.cells.set(0, 0, '20');
  const first = wb.get(1).cells;
  first.set(0, 0, '=Data!A1*2');
  assert.deepEqual(first.value(0, 0), V.num(40));
  wb.rename(data.id, 'Two words');
  assert.equal(first.src(0, 0), "='Two words'!A1*2");
  data.cells.set(0, 0, '21');
  assert.deepEqual(first.value(0, 0), V.num(42), 'the rewritten formula still reads the sheet');
  assert.deepEqual(wb.deletionCosts(data.id), { hasContent: true, readers: 1, wouldLose: true });
  wb.remove(data.id);
  assert.equal(first.value(0, 0).code, '#REF!');
  // A store read on its own brings its names to the workbook, scoped to it.
  const read = new Cells();
  read.engine.defineName(0, 'Rate', { c1: 0, r1: 0 });
  read.set(0, 0, '4');
  read.set(1, 0, '=Rate*2');
  assert.deepEqual(read.value(1, 0), V.num(8));
  const loaded = load({ sheets: [{ id: 3, name: 'Read', cells: read }] });
  assert.equal(read.engine, loaded.engine);
  assert.deepEqual(read.value(1, 0), V.num(8));
  read.set(0, 0, '5');
  assert.deepEqual(read.value(1, 0), V.num(10));
  assert.deepEqual([...loaded.engine.namesOn(3).keys()], ['RATE']);
  // A cycle across two sheets is found by the one evaluator.
  const b = wb.add('B');
  b.cells.set(0, 0, '=Sheet1!B1');
  first.set(1, 0, '=B!A1');
  assert.equal(first.value(1, 0).code, '#CYCLE!');
  assert.equal(b.cells.value(0, 0).code, '#CYCLE!');
});
