'use strict';
// Data validation: rules covering cells, list items, input messages and the
// check of an entry, with the real engine behind the context.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'cells', 'workbook', 'validation');
const F = globalThis.SheetFormula;
const V = globalThis.SheetValues;
const SV = globalThis.SheetValidation;

function quiet(fn) {
  const warn = console.warn;
  console.warn = () => {};
  try { return fn(); } finally { console.warn = warn; }
}

// A workbook of one sheet holding {A1: text}, and the context for it.
function sheet(cells) {
  const book = quiet(() => new globalThis.SheetWorkbook.Workbook());
  const entry = book.add('Data');
  for (const [ref, text] of Object.entries(cells || {})) { const p = F.parseA1(ref); entry.cells.set(p.col, p.row, text); }
  return { book, entry, ctx: SV.context(entry, book, (v) => V.format(v)) };
}

const rect = (text) => {
  const [a, b] = text.split(':');
  const p = F.parseA1(a), q = F.parseA1(b || a);
  return [p.col, p.row, q.col, q.row];
};
const rule = (ranges, fields) => Object.assign({ ranges: ranges.split(' ').map(rect), show_error: true, operator: null, formula2: null }, fields);

// Checks `entry` typed into the rule's origin (or `at`): true when accepted.
function accepts(s, r, entry, at) {
  const p = F.parseA1(at || F.a1(r.ranges[0][0], r.ranges[0][1]));
  return SV.check(r, entry, p.col, p.row, s.ctx) === null;
}

test('which rule covers a cell, its origin and its drop-down', () => {
  const first = rule('B2:B5 D1', { kind: 'whole', formula1: '1' });
  const second = rule('B3:C3', { kind: 'list', formula1: '"a,b"' });
  const keep = { validations: [first, second, 'junk', { ranges: 'none' }] };
  assert.equal(SV.ruleAt(keep, 1, 2), first, 'the first in list order');
  assert.equal(SV.ruleAt(keep, 2, 2), second);
  assert.equal(SV.ruleAt(keep, 3, 0), first);
  assert.equal(SV.ruleAt(keep, 0, 0), null);
  assert.equal(SV.ruleAt(null, 0, 0), null);
  assert.deepEqual(SV.origin(first), { c: 1, r: 1 });
  assert.deepEqual(SV.origin({ ranges: [] }), { c: 0, r: 0 });
  assert.equal(SV.hasDropdown(second), true);
  assert.equal(SV.hasDropdown(Object.assign({}, second, { hide_dropdown: true })), false);
  assert.equal(SV.hasDropdown(first), false);
});

test('typed lists and input messages', () => {
  const rows = [
    // [formula, items]
    ['"Red,Green"', ['Red', 'Green']],
    ['  " a , b ,,c"  ', ['a', 'b', '', 'c']],
    ['"say ""hi"",x"', ['say "hi"', 'x']],
    ['""', ['']],
    ['"', null],
    ['$A$1:$A$3', null],
    [null, null],
  ];
  for (const [text, want] of rows) assert.deepEqual(SV.literalItems(text), want, String(text));
  const msg = [
    [{ show_input: true, input_title: 'Qty', input_message: null }, { title: 'Qty', message: '' }],
    [{ show_input: true, input_title: '', input_message: 'Whole units' }, { title: '', message: 'Whole units' }],
    [{ show_input: true, input_title: '', input_message: '' }, null],
    [{ show_input: false, input_title: 'Qty', input_message: 'x' }, null],
  ];
  for (const [r, want] of msg) assert.deepEqual(SV.inputMessage(r), want);
});

test('list items from typed lists, ranges and formulas', () => {
  const s = sheet({ A1: 'Red', A2: '', A3: '1,000', A4: '=""', A5: 'Blue', C1: 'x, y ,z', C2: '=1/0' });
  const rows = [
    // [formula, items]
    ['"Red,,Green"', ['Red', 'Green']],
    ['$A$1:$A$5', ['Red', '1,000', 'Blue']],
    // a formula's text with commas is a list; one cell is one item
    ['$C$1&""', ['x', 'y', 'z']],
    ['$C$1', ['x, y ,z']],
    ['$A$3', ['1,000']],
    ['$C$2', []],
    ['CONCATENATE("a",", b")', ['a', 'b']],
    ['SUM(', []],
  ];
  for (const [f, want] of rows) assert.deepEqual(SV.listItems(rule('B1', { kind: 'list', formula1: f }), 1, 0, s.ctx), want, f);
  assert.equal(SV.listItems(rule('B1', { kind: 'whole', formula1: '1' }), 1, 0, s.ctx), null);
  // a relative list moves from the rule's origin to the cell
  const rel = rule('B1:B2', { kind: 'list', formula1: 'A1' });
  assert.deepEqual(SV.listItems(rel, 1, 1, s.ctx), []);
  assert.deepEqual(SV.listItems(rel, 1, 0, s.ctx), ['Red']);
});

test('checking entries against each kind of rule', () => {
  const s = sheet({ A1: 'Red', A2: '1,000', E1: '5', E2: '10' });
  const whole = rule('B1', { kind: 'whole', operator: 'between', formula1: '1', formula2: '10' });
  const rows = [
    // [rule, entry, accepted]
    [whole, '3.5', false],
    [whole, 'abc', false],
    [whole, 'TRUE', false],
    [whole, '10', true],
    [whole, '', true],
    [whole, '   ', true],
    [whole, '=2*3', true],
    [whole, '=2*30', false],
    [rule('B1', { kind: 'whole', operator: 'between', formula1: '10', formula2: '1' }), '5', true],
    [rule('B1', { kind: 'whole', operator: 'notBetween', formula1: '1', formula2: '10' }), '5', false],
    [rule('B1', { kind: 'decimal', operator: 'greaterThan', formula1: '$E$1' }), '5.5', true],
    [rule('B1', { kind: 'decimal', operator: 'lessThanOrEqual', formula1: '$E$1' }), '5.5', false],
    [rule('B1', { kind: 'decimal', operator: 'equal', formula1: 'E2/2' }), '5', true],
    [rule('B1', { kind: 'decimal', operator: 'sideways', formula1: '1' }), '500', true],
    // a bound that is no number is missing; no first bound passes
    [rule('B1', { kind: 'decimal', operator: 'greaterThan', formula1: '$A$1' }), '1', true],
    [rule('B1', { kind: 'decimal', operator: 'between', formula1: '$E$1', formula2: '$A$1' }), '6', false],
    [rule('B1', { kind: 'decimal', operator: 'between', formula1: '$E$1', formula2: '$A$1' }), '5', true],
    [rule('B1', { kind: 'list', formula1: '"Red,Green"' }), 'Red', true],
    [rule('B1', { kind: 'list', formula1: '"Red,Green"' }), ' Red ', true],
    [rule('B1', { kind: 'list', formula1: '"Red,Green"' }), 'red', false],
    [rule('B1', { kind: 'list', formula1: '"1,2"' }), '1.0', true],
    [rule('B1', { kind: 'list', formula1: '$A$1' }), 'red', true],
    [rule('B1', { kind: 'list', formula1: '$A$2:$A$3' }), '1000', true],
    [rule('B1', { kind: 'list', formula1: '$A$2:$A$3' }), '100', false],
    [rule('B1', { kind: 'list', formula1: '$A$2' }), '1000', true],
    // the time of day alone: 2024-03-01 12:00 as a number
    [rule('B1', { kind: 'time', operator: 'between', formula1: '0.375', formula2: '17/24' }), String(V.dayOf(2024, 3, 1) + 0.5), true],
    [rule('B1', { kind: 'time', operator: 'between', formula1: '0.375', formula2: '17/24' }), '0.25', false],
    // a date rule's constants are Excel serials: 45292 is 2024-01-01
    [rule('B1', { kind: 'date', operator: 'greaterThan', formula1: '45292' }), '2024-01-02', true],
    [rule('B1', { kind: 'date', operator: 'greaterThan', formula1: '45292' }), '2023-12-31', false],
    [rule('B1', { kind: 'textLength', operator: 'lessThan', formula1: '4' }), 'abc', true],
    [rule('B1', { kind: 'textLength', operator: 'lessThan', formula1: '4' }), '1234', false],
    [rule('B1', { kind: 'textLength', operator: 'equal', formula1: '2' }), '😀😀', true],
    [rule('B1', { kind: 'textLength', operator: 'lessThan', formula1: 'SUM(' }), 'very long text', true],
    [Object.assign(rule('B1', { kind: 'whole', formula1: '1' }), { show_error: false }), 'anything', true],
  ];
  for (const [r, entry, want] of rows) assert.equal(accepts(s, r, entry), want, JSON.stringify([r.kind, r.operator, r.formula1, r.formula2, entry]));
});

test('findings take the rule\'s style, title and message, or the defaults', () => {
  const s = sheet({});
  const base = { kind: 'whole', operator: 'equal', formula1: '1' };
  const rows = [
    [{}, { style: 'stop', title: 'QiroSheet', message: 'This value does not match the data validation restrictions defined for this cell.' }],
    [{ error_style: 'warning' }, { style: 'warning', title: 'QiroSheet', message: SV.MESSAGE }],
    [{ error_style: 'information', error_title: 'Qty', error_message: 'One only.' }, { style: 'information', title: 'Qty', message: 'One only.' }],
    [{ error_style: 'odd', error_title: '' }, { style: 'stop', title: 'QiroSheet', message: SV.MESSAGE }],
  ];
  for (const [fields, want] of rows) assert.deepEqual(SV.check(rule('B1', Object.assign({}, base, fields)), '2', 1, 0, s.ctx), want);
});

test('a custom rule sees the entry in its cell, which comes back whole', () => {
  const s = sheet({ A1: '4', B1: 'old' });
  const r = rule('B1:B3', { kind: 'custom', formula1: 'AND(ISNUMBER(B1),B1>A1)' });
  assert.equal(accepts(s, r, '5'), true);
  assert.equal(accepts(s, r, '3'), false);
  assert.equal(accepts(s, r, 'x'), false);
  assert.equal(s.entry.cells.src(1, 0), 'old');
  // moved to B2, the rule reads A2 (blank) and B2
  assert.equal(accepts(s, r, '1', 'B2'), true);
  assert.equal(s.entry.cells.src(1, 1), '');
  // an error or a formula that does not parse refuses
  assert.equal(accepts(s, rule('B1', { kind: 'custom', formula1: '1/0' }), '1'), false);
  assert.equal(accepts(s, rule('B1', { kind: 'custom', formula1: 'AND(' }), '1'), false);
  // the legacy array mark comes back with the source, also when the test throws
  const cells = s.entry.cells;
  cells.set(2, 0, '=A1:A2*1');
  cells.markLegacy(2, 0);
  const ctx = s.ctx;
  assert.throws(() => ctx.trial(2, 0, 'typed', () => { throw new Error('boom'); }), /boom/);
  assert.equal(cells.src(2, 0), '=A1:A2*1');
  assert.equal(cells.isLegacy(2, 0), true);
  assert.equal(ctx.trial(2, 0, 'typed', () => cells.src(2, 0)), 'typed');
  assert.equal(cells.isLegacy(2, 0), true);
});

test('without an engine: typed lists work, formulas give nothing', () => {
  const entry = { id: 1, cells: null };
  const ctx = SV.context(entry, { engine: null }, (v) => V.format(v));
  const c = (r, text) => SV.check(r, text, 1, 0, ctx) === null;
  assert.equal(c(rule('B1', { kind: 'list', formula1: '"a,b"' }), 'a'), true);
  assert.deepEqual(SV.listItems(rule('B1', { kind: 'list', formula1: '$A$1:$A$2' }), 1, 0, ctx), []);
  assert.equal(c(rule('B1', { kind: 'list', formula1: '$A$1:$A$2' }), 'a'), false);
  assert.equal(c(rule('B1', { kind: 'custom', formula1: 'TRUE' }), 'a'), false);
  assert.equal(c(rule('B1', { kind: 'whole', operator: 'greaterThan', formula1: '$A$1' }), '7'), true);
  assert.equal(c(rule('B1', { kind: 'whole', operator: 'greaterThan', formula1: '$A$1' }), 'seven'), false);
});

// The labels of POI's DataValidationEvaluations.xlsx (made into
// evaluations.json by make-evaluations.py): rows where the rules here
// decide otherwise than the label, and why.
const DIFFERENT = {
  4: 'an empty entry is accepted (it deletes the cell) even when the rule does not allow blanks',
  29: 'a bound that is not a number (the text "List Values") counts as missing, and a rule with no first bound accepts',
  19: 'the rule\'s bounds I1 and I2 are relative, so at B19 they move to I2 and I3 (2060-12-31 and 09:00) as Excel moves them; the label takes them as fixed',
  32: 'a missing second bound equals the first: between 1 and 1 refuses 11.7',
};

test('POI\'s validation workbook: every label agrees or is listed', () => {
  const data = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'fixtures', 'validation', 'evaluations.json'), 'utf8'));
  const s = sheet(data.cells);
  for (const n of data.names) {
    const [c1, r1, c2, r2] = n.range;
    s.book.engine.defineName(null, n.name, { c1, r1, c2, r2 });
  }
  s.book.recalcAll();
  const keep = { validations: data.rules };
  const wrong = [];
  for (const row of data.rows) {
    const r = SV.ruleAt(keep, 1, row.row - 1);
    const got = r ? SV.check(r, row.entry, 1, row.row - 1, s.ctx) === null : true;
    const listed = Object.prototype.hasOwnProperty.call(DIFFERENT, row.row);
    if ((got === row.valid) === listed) wrong.push([row.row, row.test, row.entry, 'label ' + row.valid, 'ours ' + got]);
  }
  assert.deepEqual(wrong, []);
});
