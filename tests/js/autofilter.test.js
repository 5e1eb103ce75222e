'use strict';
// The automatic filter: comparisons, conditions, hidden rows, column menus,
// what a menu choice stores and the account of a condition.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'formula', 'cells', 'looks', 'sheet-ops', 'autofilter');
const V = globalThis.SheetValues;
const A = globalThis.SheetAutofilter;

const num = (n) => V.num(n);
const str = (s) => V.str(s);
const BLANK = V.BLANK;

// A grid from rows of values (null blank), read as the filter reads cells;
// `shown` overrides the text of chosen cells ("c:r").
function grid(rows, shown) {
  const valueAt = (c, r) => {
    const x = rows[r] && rows[r][c];
    if (x == null) return BLANK;
    return typeof x === 'number' ? num(x) : typeof x === 'boolean' ? V.bool(x) : str(x);
  };
  const display = (v, c, r) => (shown && shown[c + ':' + r] !== undefined ? shown[c + ':' + r] : V.format(v));
  return { valueAt, display };
}

test('one comparison', () => {
  const rows = [
    // [op, value, wanted, passes]
    ['equal', str('apple'), 'a*e', true],
    ['equal', str('apples'), 'a*e', false],
    ['equal', str('APPLE'), 'a*E', true],
    ['equal', str('x'), '?', true],
    ['equal', str('xy'), '?', false],
    ['equal', str('a\nb'), 'a*b', false],
    ['notEqual', str('apples'), 'a*e', true],
    ['equal', num(10), '10.0', true],
    ['equal', num(10), ' 10 ', true],
    ['greaterThan', num(10), '9', true],
    ['greaterThan', str('item10'), 'item9', true],
    ['lessThan', str('item10'), 'item9', false],
    ['greaterThan', str('10'), '9', true],
    ['greaterThan', str('b'), 'A', true],
    ['lessThanOrEqual', num(3), '3', true],
    ['greaterThanOrEqual', str('Ábc'), 'abc', true],
    ['equal', V.bool(true), 'true', true],
    ['equal', V.err('#N/A'), '#n/a', true],
    // blanks
    ['notEqual', BLANK, 'x', true],
    ['notEqual', BLANK, '', false],
    ['equal', BLANK, '', true],
    ['equal', str(''), 'x', false],
    ['greaterThan', BLANK, '0', false],
    ['sideways', str('x'), 'y', true],
    ['sideways', BLANK, 'y', false],
  ];
  for (const [op, v, want, ok] of rows) assert.equal(A.compare(op, v, want), ok, JSON.stringify([op, v, want]));
  // wildcards placed piece by piece agree with the shared matcher
  const G = (p) => V.glob([...p].map((ch) => (ch === '*' ? V.GLOB_STAR : ch === '?' ? V.GLOB_ANY : ch)), false);
  const texts = ['a', 'ab', 'abc', 'aab', 'abab', 'ba', 'xyz', 'a?c', 'a*c', 'aaa'];
  const patterns = ['*', '?', '??', 'a*', '*b', 'a*b', '*a*', 'a?c', '?b*', '*?', 'a**b', '*ab*ab*', 'a*a*a', '*c', 'ab*ba'];
  for (const p of patterns) {
    for (const t of texts) assert.equal(A.compare('equal', str(t), p), G(p).test(t), JSON.stringify([p, t]));
  }
  // with a line break, which no wildcard crosses
  assert.equal(A.compare('equal', str('a\nb'), 'a?b'), false);
  // long patterns against long texts answer without backtracking
  const long = 'a*'.repeat(20000) + 'b';
  assert.equal(A.compare('equal', str('a'.repeat(40000)), long), false);
  assert.equal(A.compare('equal', str('a'.repeat(40000) + 'b'), '*' + 'a'.repeat(30000) + 'b'), true);
  assert.equal(A.compare('notEqual', str('a'.repeat(40000)), '*' + 'a?'.repeat(100) + 'b'), true);
});

test('conditions: lists, blanks and two comparisons', () => {
  const rows = [
    // [condition, value, shown, passes]
    [{ list: ['10'] }, num(10), '10.00', true],
    [{ list: ['10.00'] }, num(10), '10.00', true],
    [{ list: ['10.0'] }, num(10), '10.00', false],
    [{ list: [' Pear '] }, str('pear'), 'pear', true],
    [{ list: ['pear'] }, BLANK, '', false],
    [{ list: ['pear'], blanks: true }, BLANK, '', true],
    [{ list: [], blanks: true }, str('pear'), 'pear', false],
    [{ custom: [['greaterThan', '1'], ['lessThan', '5']] }, num(3), '3', true],
    [{ custom: [['greaterThan', '1'], ['lessThan', '5']] }, num(7), '7', false],
    [{ custom: [['lessThan', '1'], ['greaterThan', '5']], or: true }, num(7), '7', true],
    [{ custom: [['lessThan', '1'], ['greaterThan', '5']], or: true }, num(3), '3', false],
    [{ custom: [['lessThan', '1']], or: true }, num(3), '3', false],
    [{ list: [], blanks: false, custom: [] }, num(3), '3', true],
    [null, BLANK, '', true],
  ];
  for (const [cond, v, shown, ok] of rows) assert.equal(A.passes(cond, v, shown), ok, JSON.stringify([cond, v]));
  assert.equal(A.isActive({ list: [], blanks: false, custom: [] }), false);
  assert.equal(A.isActive({ blanks: true }), true);
  assert.equal(A.isActive('x'), false);
  // ten thousand values are looked up in a set
  const many = [];
  for (let i = 0; i < 10000; i++) many.push(String(i));
  assert.equal(A.passes({ list: many }, num(9999), '9999'), true);
  assert.equal(A.passes({ list: many }, num(10000), '10000'), false);
});

test('raw texts as a file writes them', () => {
  const rows = [[num(10), '10'], [num(0.1), '0.1'], [num(-2.5e-7), '-2.5e-7'], [str('x'), 'x'], [V.bool(false), 'FALSE'],
    [V.err('#DIV/0!'), '#DIV/0!'], [BLANK, ''], [null, '']];
  for (const [v, want] of rows) assert.equal(A.rawText(v), want);
});

test('hidden rows: the header never, inactive filters nothing, past the used rows without reading', () => {
  const g = grid([['Name', 'Qty'], ['pear', 3], ['fig', 10], [null, 4], ['kiwi', null], ['Pear', 12]]);
  const hidden = (filter, used) => [...A.hiddenRows(filter, g.valueAt, g.display, used)].sort((a, b) => a - b);
  const f = (columns, range) => ({ range: range || [0, 0, 1, 5], columns });
  const rows = [
    // [filter, hidden rows (0-based)]
    [f([]), []],
    [f([{ col: 0, list: [], blanks: false, custom: [] }]), []],
    [f([{ col: 0, list: ['pear'] }]), [2, 3, 4]],
    [f([{ col: 0, list: ['pear'], blanks: true }]), [2, 4]],
    [f([{ col: 0, list: ['pear'] }, { col: 1, custom: [['greaterThan', '5']] }]), [1, 2, 3, 4]],
    [f([{ col: 0, custom: [['equal', 'Name']] }]), [1, 2, 3, 4, 5]],
    // a condition on a column outside the range tests nothing
    [f([{ col: 4, list: ['x'] }]), []],
    [f([{ col: 1, custom: [['lessThan', '5']] }], [0, 0, 1, 7]), [2, 4, 5, 6, 7]],
    ['no filter', []],
  ];
  for (const [filter, want] of rows) assert.deepEqual(hidden(filter), want, JSON.stringify(filter));
  // a range to the last row: rows from `used` on are blank and not read
  let reads = 0;
  const counted = (c, r) => { reads++; return g.valueAt(c, r); };
  const big = { range: [0, 0, 1, 1048575], columns: [{ col: 1, custom: [['lessThan', '5']] }] };
  const set = A.hiddenRows(big, counted, g.display, 6);
  assert.ok(reads < 20, 'rows past the used extent are not read');
  assert.equal(set.size, 3 + (1048575 - 6 + 1));
  const keepBlanks = { range: [0, 0, 1, 1048575], columns: [{ col: 1, list: ['3'], blanks: true }] };
  assert.deepEqual([...A.hiddenRows(keepBlanks, g.valueAt, g.display, 6)].sort((a, b) => a - b), [2, 3, 5]);
});

test('menu values: grouped, ordered, counted over the rows other columns leave', () => {
  const g = grid([['Name', 'Qty'], ['pear', 3], ['fig', 10], ['Pear', 3], [null, 4], ['item10', 2], ['item9', 2], ['Éclair', 1], [true, 5], [null, 3]],
    { '1:2': '10.00' });
  const filter = { range: [0, 0, 1, 9], columns: [] };
  const menu = A.menuValues(filter, 0, g.valueAt, g.display);
  assert.deepEqual(menu.items.map((it) => [it.raw, it.text, it.count, it.checked]), [
    ['Éclair', 'Éclair', 1, true], ['fig', 'fig', 1, true], ['item9', 'item9', 1, true], ['item10', 'item10', 1, true],
    ['pear', 'pear', 2, true], ['TRUE', 'TRUE', 1, true],
  ]);
  assert.equal(menu.blanks, 2);
  assert.equal(menu.blanksChecked, true);
  // numbers first by value, with the text the first cell shows
  const qty = A.menuValues(filter, 1, g.valueAt, g.display);
  assert.deepEqual(qty.items.map((it) => [it.raw, it.text, it.count]), [['1', '1', 1], ['2', '2', 2], ['3', '3', 3], ['4', '4', 1], ['5', '5', 1], ['10', '10.00', 1]]);
  // column B lists only the rows column A leaves showing
  const onlyPear = A.withColumn(filter, 0, { list: ['pear'], blanks: false, custom: [], or: false });
  assert.deepEqual(A.menuValues(onlyPear, 1, g.valueAt, g.display).items.map((it) => [it.raw, it.count]), [['3', 2]]);
  // checked marks follow the column's own condition
  const own = A.menuValues(onlyPear, 0, g.valueAt, g.display);
  assert.deepEqual(own.items.filter((it) => it.checked).map((it) => it.raw), ['pear']);
  assert.equal(own.blanksChecked, false);
  const byShown = A.withColumn(filter, 1, { list: ['10.00'], blanks: true });
  const shownMenu = A.menuValues(byShown, 1, g.valueAt, g.display);
  assert.deepEqual(shownMenu.items.filter((it) => it.checked).map((it) => it.raw), ['10']);
  assert.equal(shownMenu.blanksChecked, true);
  const compared = A.withColumn(filter, 1, { custom: [['greaterThan', '2']] });
  const cm = A.menuValues(compared, 1, g.valueAt, g.display);
  assert.equal(cm.items.some((it) => it.checked) || cm.blanksChecked, false);
});

test('storing choices and describing them', () => {
  const menu = { items: [{ raw: 'a' }, { raw: 'b' }], blanks: 1 };
  assert.equal(A.fromValues(menu, ['a', 'b'], true), null);
  assert.equal(A.fromValues({ items: [{ raw: 'a' }], blanks: 0 }, ['a'], false), null);
  assert.deepEqual(A.fromValues(menu, ['a', 'b'], false), { list: ['a', 'b'], blanks: false, custom: [], or: false });
  assert.deepEqual(A.fromValues(menu, new Set(['b']), true), { list: ['b'], blanks: true, custom: [], or: false });
  const cmp = [
    // [pairs, or, stored]
    [[['greaterThan', '5'], ['lessThan', ' ']], true, { list: [], blanks: false, custom: [['greaterThan', '5']], or: false }],
    [[['greaterThan', '5'], ['lessThan', ' 9 ']], true, { list: [], blanks: false, custom: [['greaterThan', '5'], ['lessThan', ' 9 ']], or: true }],
    [[['greaterThan', '5'], ['lessThan', '9']], false, { list: [], blanks: false, custom: [['greaterThan', '5'], ['lessThan', '9']], or: false }],
    [[['(none)', '5'], ['', 'x'], ['equal', '']], true, null],
    [[['equal', 'a'], ['equal', 'b'], ['equal', 'c']], false, { list: [], blanks: false, custom: [['equal', 'a'], ['equal', 'b']], or: false }],
    ['junk', false, null],
  ];
  for (const [pairs, or, want] of cmp) assert.deepEqual(A.fromComparisons(pairs, or), want, JSON.stringify(pairs));
  const f = { range: [0, 0, 3, 9], columns: [{ col: 2, list: ['x'] }] };
  const g = A.withColumn(f, 1, { list: ['y'] });
  assert.deepEqual(g.columns.map((c) => c.col), [1, 2]);
  assert.deepEqual(A.withColumn(g, 2, null).columns.map((c) => c.col), [1]);
  assert.deepEqual(A.withColumn(g, 1, { list: [] }).columns.map((c) => c.col), [2]);
  assert.deepEqual(f.columns, [{ col: 2, list: ['x'] }], 'the given filter is not changed');
  assert.deepEqual(A.create([0, 0, 2, 5]), { range: [0, 0, 2, 5], columns: [] });
  assert.equal(A.columnOf(g, 2).list[0], 'x');
  assert.equal(A.columnOf(g, 3), null);
  const words = [
    [{ custom: [['greaterThan', '5'], ['lessThanOrEqual', '9']] }, 'is greater than 5 and is less than or equal to 9'],
    [{ custom: [['equal', 'a*'], ['notEqual', 'b']], or: true }, 'equals a* or does not equal b'],
    [{ custom: [['between', '1']] }, 'between 1'],
    [{ list: ['pear'] }, 'equals pear'],
    [{ list: ['pear'], blanks: true }, '2 values'],
    [{ list: [], blanks: true }, 'is blank'],
    [{ list: ['a', 'b', 'c'] }, '3 values'],
    [{ list: [] }, ''],
  ];
  for (const [cond, want] of words) assert.equal(A.describe(cond), want);
  assert.deepEqual(Object.keys(A.OPERATORS), ['equal', 'notEqual', 'greaterThan', 'greaterThanOrEqual', 'lessThan', 'lessThanOrEqual']);
});

// Filters written by openpyxl and applied by LibreOffice 7.4 (filter.json,
// made by tests/fixtures/autofilter/make-filter.py): where the rows hidden
// here differ, what they are here and why.
const FILTER_DIFFERENCES = {
  'greater than on digit texts': [[2, 4, 7, 8, 10],
    'a text cell under a number comparison compares as text with runs of digits by value ("10" is greater than 9); LibreOffice hides every text cell'],
  'less than or equal on digit texts': [[3, 5, 6, 7, 9],
    'a text cell under a number comparison compares as text with runs of digits by value; LibreOffice hides every text cell'],
  'text order on names': [[2, 3, 6, 7, 9, 10],
    'runs of digits compare by value, so item9 is less than item10; LibreOffice compares them letter by letter'],
};

test('hidden rows agree with LibreOffice apart from the listed differences', () => {
  const data = JSON.parse(require('node:fs').readFileSync(require('node:path').join(__dirname, '..', 'fixtures', 'autofilter', 'filter.json'), 'utf8'));
  const rows = [data.header].concat(data.rows);
  const valueAt = (c, r) => V.literal(rows[r] ? rows[r][c] : '');
  const wrong = [];
  for (const k of data.cases) {
    const filter = { range: data.range, columns: [Object.assign({ col: k.col }, k.condition)] };
    const ours = [...A.hiddenRows(filter, valueAt, (v) => V.format(v))].sort((a, b) => a - b);
    const want = FILTER_DIFFERENCES[k.name] ? FILTER_DIFFERENCES[k.name][0] : k.hidden;
    if (FILTER_DIFFERENCES[k.name] && JSON.stringify(k.hidden) === JSON.stringify(ours)) wrong.push([k.name, 'listed but now agrees']);
    else if (JSON.stringify(ours) !== JSON.stringify(want)) wrong.push([k.name, ours, k.hidden]);
  }
  assert.deepEqual(wrong, []);
});

// A column shown without looks tests each distinct text and plain number
// once; over seeded random columns and conditions it must hide exactly the
// rows that testing every cell hides. Numbers with a format of their own
// (a date, places) are tested cell by cell either way.
test('hidden rows of columns without looks: once per distinct value, as cell by cell', () => {
  let seed = 17;
  const rnd = (n) => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return Math.floor(seed / 0x80000000 * n); };
  const pool = [
    () => str(['apple', 'Apple', ' apple ', 'pear', 'item2', 'item10', '', 'x*y', 'TRUE', '10'][rnd(10)]),
    () => num([0, -0, 1, 10, 10.5, 2.5, -3, 1e21, 0.1][rnd(9)]),
    () => ({ type: 'number', n: 40000 + rnd(3), format: { kind: 'date', code: 'yyyy-mm-dd' } }),
    () => ({ type: 'number', n: 2.5, format: { kind: 'number', group: false, places: rnd(3) } }),
    () => V.bool(rnd(2) === 0),
    () => ({ type: 'error', code: '#N/A' }),
    () => BLANK,
  ];
  const lists = [['apple', '10'], ['pear', '2.50'], ['true', '#n/a'], ['item2'], ['1', '0', '40001']];
  const pairs = [['equal', 'a*'], ['greaterThan', '2'], ['lessThanOrEqual', 'item9'], ['notEqual', '10'], ['equal', '?']];
  for (let round = 0; round < 40; round++) {
    const height = 20 + rnd(300);
    const cols = [0, 1].map(() => Array.from({ length: height }, () => pool[rnd(pool.length)]()));
    const valueAt = (c, r) => (r === 0 ? str('head') : cols[c][r - 1]);
    const display = (v) => V.format(v);
    const columns = [0, 1].filter(() => rnd(3) > 0).map((c) => (rnd(2)
      ? { col: c, list: lists[rnd(lists.length)], blanks: rnd(2) === 0, custom: [], or: false }
      : { col: c, list: [], blanks: false, custom: [pairs[rnd(pairs.length)], pairs[rnd(pairs.length)]].slice(0, 1 + rnd(2)), or: rnd(2) === 0 }));
    const filter = { range: [0, 0, 1, height], columns };
    const want = [...A.hiddenRows(filter, valueAt, display, height + 1)];
    const got = [...A.hiddenRows(filter, valueAt, display, height + 1, () => true)];
    assert.deepEqual(got, want, 'round ' + round + ' ' + JSON.stringify(columns));
    // a column walked over its stored cells alone, in a scrambled order:
    // the blank cells are the rows it does not name
    const walk = (c, r0, r1, visit) => {
      const rows = [];
      for (let r = r0; r <= r1; r++) if (valueAt(c, r) !== BLANK) rows.push(r);
      for (let j = rows.length - 1; j > 0; j--) { const k = rnd(j + 1); [rows[j], rows[k]] = [rows[k], rows[j]]; }
      for (const r of rows) visit(r, valueAt(c, r));
    };
    for (const plain of [undefined, () => true]) {
      const walked = [...A.hiddenRows(filter, valueAt, display, height + 1, plain, walk)];
      assert.deepEqual(walked, want, 'walked, round ' + round + ' ' + JSON.stringify(columns));
    }
  }
});

test('a filter over a store reads its columns in one walk as it reads them cell by cell', () => {
  const { Book } = require('../fixtures/engine/book.js');
  loadPage('data-commands');
  const D = globalThis.SheetDataCommands;
  let seed = 5;
  const rnd = (n) => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return Math.floor(seed / 0x80000000 * n); };
  // every way a store keeps a cell: plain and placed numbers, texts, dates,
  // truth values, errors, formulas (with a number, a text, an error), a
  // spilled block's ghosts, quoted texts
  const pool = ['apple', 'Apple', 'pear', 'item2', '10', '2.50', '-3', '1e3', '2024-01-05', 'TRUE', '#N/A', "'10",
    '=1+1', '="app"&"le"', '=1/0', '=SEQUENCE(3)', ''];
  const lists = [['apple', '10'], ['pear', '2.50', '2.5'], ['true', '#n/a', '#div/0!'], ['2', '3', '1'], ['1000', '2024-01-05']];
  const pairs = [['equal', 'a*'], ['greaterThan', '2'], ['lessThanOrEqual', 'item9'], ['notEqual', '10']];
  let mapped = 0;
  for (let round = 0; round < 80; round++) {
    const book = new Book();
    const cells = book.sheets[0].cells;
    const height = 10 + rnd(60);
    // half the rounds without formulas, so their rows may move whole
    const kinds = round % 2 ? pool : pool.filter((s) => s[0] !== '=');
    for (let r = 1; r <= height; r++) for (let c = 0; c < 3; c++) if (rnd(4)) cells.set(c, r, kinds[rnd(kinds.length)]);
    for (let c = 0; c < 3; c++) cells.set(c, 0, 'head' + c);
    // rows put in a new order and columns inserted leave the slots mapped
    if (round % 4 !== 1 && cells.rowsMovable(1, height, 0, 2)) {
      mapped++;
      const order = Array.from({ length: height }, (_, j) => j);
      for (let j = height - 1; j > 0; j--) { const k = rnd(j + 1); [order[j], order[k]] = [order[k], order[j]]; }
      cells.permuteRows(1, height, 0, 2, order);
    }
    if (rnd(2)) cells.shiftLines('col', 0, 1);
    if (rnd(3) === 0) cells.setStyle(1 + rnd(3), 1 + rnd(height), { fmt: 'percent' });
    const columns = [1, 2, 3].filter(() => rnd(2)).map((c) => (rnd(2)
      ? { col: c, list: lists[rnd(lists.length)], blanks: rnd(2) === 0, custom: [], or: false }
      : { col: c, list: [], blanks: false, custom: [pairs[rnd(pairs.length)]], or: false }));
    const range = [1, 0, 3, height + rnd(3) * 5];
    const entry = { keep: { autofilter: { range, columns } }, cells };
    // the same store without its slots, read cell by cell
    const bare = { value: (c, r) => cells.value(c, r), style: (c, r) => cells.style(c, r), used: () => cells.used(), styledExtent: () => cells.styledExtent() };
    const want = [...D.filterHidden({ keep: entry.keep, cells: bare })];
    const got = D.filterHidden(entry);
    assert.deepEqual([...got], want, 'round ' + round + ' ' + JSON.stringify(columns));
    assert.equal(got.size, want.length);
    for (let r = 0; r <= range[3] + 1; r++) assert.equal(got.has(r), want.includes(r), 'round ' + round + ' row ' + r);
  }
  assert.ok(mapped >= 20, 'rows moved whole in ' + mapped + ' rounds');
});

test('a set of rows made from a list answers as a plain set, before and after a change', () => {
  const lists = [[], [0], [3, 4, 9], [1048575], [2, 500000, 1048575]];
  for (const list of lists) {
    const rows = new A.RowSet(Int32Array.from(list)), plain = new Set(list);
    const same = (label) => {
      assert.equal(rows instanceof Set, true);
      assert.equal(rows.size, plain.size, label);
      assert.deepEqual([...rows], [...plain], label);
      assert.deepEqual([...new Set(rows)], [...plain], label);
      assert.deepEqual([...rows.entries()], [...plain.entries()], label);
      assert.deepEqual([...rows.keys()], [...plain.keys()], label);
      const each = [];
      rows.forEach((v, k, s) => each.push([v, k, s === rows]));
      assert.deepEqual(each, [...plain].map((v) => [v, v, true]), label);
      const edges = [-1, 0, 1, 2, 3, 4, 5, 9, 10, 499999, 500000, 1048574, 1048575, 1048576];
      // asked a few times, then often enough to make its mask
      for (let round = 0; round < 40; round++) {
        for (const r of edges.concat([0.5, '3', NaN])) assert.equal(rows.has(r), plain.has(r), label + ' has ' + r);
      }
      for (const lo of edges) {
        for (const hi of edges) assert.equal(rows.countIn(lo, hi), [...plain].filter((r) => r >= lo && r <= hi).length, label + ' ' + lo + '..' + hi);
      }
    };
    same(JSON.stringify(list));
    for (const [how, r] of [['add', 7], ['add', 3], ['delete', 4], ['delete', 8], ['add', 0]]) {
      assert.equal(rows[how](r) === rows, plain[how](r) === plain, how + ' ' + r);
      same(JSON.stringify(list) + ' after ' + how + ' ' + r);
    }
    rows.clear(); plain.clear();
    same(JSON.stringify(list) + ' cleared');
  }
});
