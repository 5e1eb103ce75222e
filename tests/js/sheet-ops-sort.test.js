'use strict';
// Sorting, the current region, AutoSum, the simple row filter and the text
// order they share.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'formula', 'cells', 'looks', 'sheet-ops');
const F = globalThis.SheetFormula;
const Ops = globalThis.SheetOps;

function store(cells, styles) {
  const warn = console.warn;
  console.warn = () => {};
  let s;
  try { s = new globalThis.SheetCells.Cells(); } finally { console.warn = warn; }
  for (const [ref, text] of Object.entries(cells || {})) { const p = F.parseA1(ref); s.set(p.col, p.row, text); }
  for (const [ref, style] of Object.entries(styles || {})) { const p = F.parseA1(ref); s.setStyle(p.col, p.row, style); }
  return s;
}

// "A1:B3" as a block.
function rc(text) {
  const [a, b] = text.split(':');
  const p = F.parseA1(a), q = F.parseA1(b || a);
  return { c0: p.col, r0: p.row, c1: q.col, r1: q.row };
}
const a1 = (b) => F.a1(b.c0, b.r0) + ':' + F.a1(b.c1, b.r1);

// A column of texts, sorted; answers the column's texts after the plan.
function sortColumn(texts, descending) {
  const cells = {};
  texts.forEach((t, i) => { cells['A' + (i + 1)] = t; });
  const s = store(cells);
  const plan = Ops.sortRange(s, { c0: 0, r0: 0, c1: 0, r1: texts.length - 1 }, 0, descending);
  for (const w of plan.writes) s.set(w.c, w.r, w.text);
  return texts.map((t, i) => s.src(0, i));
}

test('sort order: numbers, then texts, then blanks, in both directions', () => {
  const rows = [
    // [column, descending, sorted]
    [['3', 'b', '', '1', 'A'], true, ['3', '1', 'b', 'A', '']],
    [['3', 'b', '', '1', 'A'], false, ['1', '3', 'A', 'b', '']],
    [['Item10', 'item2', 'ITEM1'], false, ['ITEM1', 'item2', 'Item10']],
    [['Item10', 'item2', 'ITEM1'], true, ['Item10', 'item2', 'ITEM1']],
    // case and accents ignored: equal keys keep their order both ways
    [['é', 'E', 'e'], false, ['é', 'E', 'e']],
    [['é', 'E', 'e'], true, ['é', 'E', 'e']],
    [['b', 'B', 'a'], true, ['b', 'B', 'a']],
    // booleans and errors sort among the texts by what they show
    [['TRUE', '#N/A', 'FALSE', 'mango', '2'], false, ['2', '#N/A', 'FALSE', 'mango', 'TRUE']],
    // dates are numbers; a typed text that reads as a number is one
    [['2024-01-02', '10', "'5"], false, ['10', '2024-01-02', "'5"]],
    [['x', '', 'y', ''], true, ['y', 'x', '', '']],
  ];
  for (const [col, desc, want] of rows) assert.deepEqual(sortColumn(col, desc), want, JSON.stringify([col, desc]));
});

test('a sort moves whole rows, shifts their formulas and writes only what changes', () => {
  const s = store({ A1: '3', B1: 'c', C1: '=A1*2', A2: '1', B2: 'a', C2: '=A2*2', A3: '2', B3: 'b', C3: '=$A$3' },
    { B1: { b: true }, B3: { i: true } });
  const plan = Ops.sortRange(s, rc('A1:C3'), 0, false);
  const writes = plan.writes.map((w) => F.a1(w.c, w.r) + '=' + w.text);
  // C1 already reads "=A1*2", which is what row 2's formula becomes there
  assert.deepEqual(writes, ['A1=1', 'B1=a', 'A2=2', 'B2=b', 'C2==$A$3', 'A3=3', 'B3=c', 'C3==A3*2']);
  assert.deepEqual(plan.styles.map((w) => F.a1(w.c, w.r) + '=' + JSON.stringify(w.style)),
    ['B1=null', 'B2={"i":true}', 'B3={"b":true}']);
  // "=$A$3" moved without changing, so only the relative ones follow
  assert.deepEqual(plan.follows, [
    { sheet: null, from: '=A2*2', to: '=A1*2', stale: true },
    { sheet: null, from: '=A1*2', to: '=A3*2', stale: true },
  ]);
  // already in order: nothing to write
  const sorted = store({ A1: '1', B1: 'x', A2: '2', A3: '2' });
  assert.deepEqual(Ops.sortRange(sorted, rc('A1:B3'), 0, false), { writes: [], styles: [], follows: [] });
  // by a column outside the block, or a block that is no block: nothing
  assert.deepEqual(Ops.sortRange(s, rc('A1:C3'), 5, false).writes, []);
  assert.deepEqual(Ops.sortRange(s, { c0: 2, r0: 0, c1: 1, r1: 3 }, 1, false).writes, []);
  // a formula that cannot move by the row distance keeps its text
  const edge = store({ A1: '2', B1: '=B1048576', A2: '1' });
  const p = Ops.sortRange(edge, rc('A1:B2'), 0, false);
  assert.ok(p.writes.some((w) => w.r === 1 && w.c === 1 && /#REF!|B1048576/.test(w.text)));
});

test('ties keep their order, so a second sort keeps the first order among ties', () => {
  const s = store({ A1: 'x', B1: '2', A2: 'y', B2: '1', A3: 'x', B3: '1', A4: 'y', B4: '2' });
  const apply = (plan) => { for (const w of plan.writes) s.set(w.c, w.r, w.text); };
  apply(Ops.sortRange(s, rc('A1:B4'), 1, false));
  apply(Ops.sortRange(s, rc('A1:B4'), 0, true));
  const rows = [0, 1, 2, 3].map((r) => s.src(0, r) + s.src(1, r));
  assert.deepEqual(rows, ['y1', 'y2', 'x1', 'x2']);
});

test('current region grows through edges and corners, inside the used extent', () => {
  const s = store({ A1: 'a', B2: 'b', C3: 'c', E1: 'far', E5: '1', F6: '2', H8: 'x' }, { D4: { b: true } });
  const rows = [
    // [cell, region]
    ['A1', 'A1:C3'],
    ['C3', 'A1:C3'],
    ['B1', 'A1:C3'],
    ['E5', 'E5:F6'],
    ['E1', 'E1:E1'],
    // an empty cell touching nothing is itself
    ['J20', 'J20:J20'],
    // a look alone fills nothing; D4 touches C3 and E5 at corners
    ['D5', 'D5:F6'],
    ['D4', 'A1:F6'],
  ];
  for (const [cell, want] of rows) {
    const p = F.parseA1(cell);
    assert.equal(a1(Ops.currentRegion(s, p.col, p.row)), want, cell);
  }
});

test('header rows: text over a number or over a different look', () => {
  const rows = [
    // [cells, styles, block, header]
    [{ A1: 'Name', B1: 'Qty', A2: 'pear', B2: '3' }, null, 'A1:B2', true],
    [{ A1: 'Name', A2: 'pear' }, null, 'A1:A2', false],
    [{ A1: 'Name', A2: 'pear' }, { A1: { b: true } }, 'A1:A2', true],
    [{ A1: 'Name', A2: 'pear' }, { A1: { b: true }, A2: { b: true } }, 'A1:A2', false],
    [{ A1: 'Name', A2: 'pear' }, { A1: { b: true, fill: '#ff0000' }, A2: { fill: '#ff0000', b: true } }, 'A1:A2', false],
    [{ A1: 'Name', A2: 'pear' }, { A1: { borders: { t: 'thin' } }, A2: { borders: { t: 'thick' } } }, 'A1:A2', true],
    [{ A1: 'Name', B1: '2020', A2: 'pear', B2: '3' }, null, 'A1:B2', false],
    [{ A2: 'pear', B2: '3' }, null, 'A1:B2', false],
    [{ A1: 'TRUE', A2: '3' }, null, 'A1:A2', true],
    [{ A1: 'Name', B1: 'Qty' }, null, 'A1:B1', false],
  ];
  for (const [cells, styles, block, want] of rows) assert.equal(Ops.hasHeader(store(cells, styles), rc(block)), want, JSON.stringify(cells));
});

test('sort targets: the region, a column widened to its table, the filter', () => {
  const table = { A1: 'Name', B1: 'Qty', A2: 'pear', B2: '3', A3: 'fig', B3: '1', A4: 'kiwi', B4: '2' };
  const s = store(Object.assign({ D1: '1', D2: '2' }, table));
  const filter = { range: [0, 0, 1, 3], columns: [] };
  const rows = [
    // [selection, filter, target or null, header]
    ['B3', null, 'A2:B4', true],
    ['A3:A4', null, 'A3:B4', false],
    ['A2:B3', null, 'A2:B3', false],
    ['D1', null, 'D1:D2', false],
    ['D1:D1', null, 'D1:D2', false],
    ['F9', null, null],
    ['A4:B4', null, null],
    // within the filter: its rows below the header, whatever the region
    ['A1', filter, 'A2:B4', true],
    ['B2:B3', filter, 'A2:B3', true],
    ['A1:A2', filter, null],
    ['D1', filter, 'D1:D2', false],
  ];
  for (const [sel, f, want, header] of rows) {
    const got = Ops.sortTarget(s, rc(sel), f);
    if (want === null) { assert.equal(got, null, sel); continue; }
    assert.deepEqual(got && [a1(got.rc), got.header], [want, header], sel);
  }
});

test('the remembered sort after a sort of the filter or of some of its rows', () => {
  const old = { range: [0, 4, 2, 9], columns: [{ col: 1, list: ['x'] }], sort: { range: [0, 5, 2, 9], conditions: [{ col: 0, descending: false }], case_sensitive: false } };
  const all = Ops.sortedFilter(old, rc('A6:C10'), 2, true);
  assert.deepEqual(all.sort, { range: [0, 5, 2, 9], conditions: [{ col: 2, descending: true }], case_sensitive: false });
  assert.deepEqual(all.columns, old.columns);
  const some = Ops.sortedFilter(old, rc('A6:C8'), 2, true);
  assert.equal('sort' in some, false);
  assert.ok(old.sort, 'the given filter is not changed');
  assert.equal(Ops.sortedFilter(old, rc('A20:C30'), 0, false), old);
  assert.equal(Ops.sortedFilter(old, rc('A5:C5'), 0, false), old, 'the header row alone');
  const plain = { range: [0, 4, 2, 9], columns: [] };
  assert.equal(Ops.sortedFilter(plain, rc('A6:C8'), 0, false), plain);
  assert.equal(Ops.sortedFilter(null, rc('A6:C8'), 0, false), null);
});

test('AutoSum looks up, then left, over the run of numbers', () => {
  const s = store({ A1: '1', A2: '2', C1: 'head', C2: '5', C3: 'x', E5: '4', F5: '6', H5: '=1+1', A9: 'text', B9: '1' });
  const rows = [
    // [cell, name, formula]
    ['A4', undefined, '=SUM(A1:A2)'],
    ['A3', 'AVERAGE', '=AVERAGE(A1:A2)'],
    ['C4', undefined, null],
    ['G5', 'MAX', '=MAX(E5:F5)'],
    ['F6', undefined, '=SUM(F5:F5)'],
    ['C9', 'COUNT', '=COUNT(B9:B9)'],
    ['A1', undefined, null],
    ['Z1000', undefined, null],
  ];
  for (const [cell, name, want] of rows) {
    const p = F.parseA1(cell);
    assert.equal(Ops.autoSum(s, p.col, p.row, name), want, cell);
  }
});

test('simple row filter by operator', () => {
  const s = store({ A1: 'head', A2: '10', A3: 'Apple', A4: '', A5: '9', A6: 'item10', A7: 'apricot', A8: '10.0' });
  const hidden = (op, value) => [...Ops.filterRows(s, rc('A1:A8'), 0, op, value)].map((r) => r + 1).sort((a, b) => a - b);
  const rows = [
    // [op, value, hidden rows (1-based)]
    ['equals', ' 10 ', [3, 4, 5, 6, 7]],
    ['equals', 'APPLE', [2, 4, 5, 6, 7, 8]],
    ['notEquals', '10', [2, 8]],
    ['contains', 'ap', [2, 4, 5, 6, 8]],
    ['begins', 'apr', [2, 3, 4, 5, 6, 8]],
    ['greater', '9', [4, 5]],
    ['less', '10', [2, 3, 4, 6, 7, 8]],
    ['greater', 'item9', [2, 3, 4, 5, 7, 8]],
    ['empty', '', [2, 3, 5, 6, 7, 8]],
    ['notEmpty', '', [4]],
    ['sideways', 'x', []],
  ];
  for (const [op, value, want] of rows) assert.deepEqual(hidden(op, value), want, op + ' ' + value);
  assert.deepEqual(Ops.FILTERS, ['equals', 'notEquals', 'contains', 'begins', 'greater', 'less', 'empty', 'notEmpty']);
  // a range to the last row costs nothing past the used extent
  const far = Ops.filterRows(s, { c0: 0, r0: 0, c1: 0, r1: 1048575 }, 0, 'notEmpty', '');
  assert.equal(far.size, 1048575 - 7 + 1);
});

test('the text order holds the collator\'s sign over random texts', () => {
  const collator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });
  const alphabet = ' !"#$%&\'()*+,-./0123456789:;<=>?@ABCXYZabcxyz[\\]^_`{|}~000199éÉñß';
  let seed = 7;
  const next = () => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed / 0x7fffffff; };
  const text = () => { let s = ''; for (let n = Math.floor(next() * 7); n > 0; n--) s += alphabet[Math.floor(next() * alphabet.length)]; return s; };
  const wrong = [];
  for (let k = 0; k < 50000 && wrong.length < 10; k++) {
    const a = text(), b = text();
    if (Ops.compareText(a, b) !== Math.sign(collator.compare(a, b))) wrong.push([a, b]);
  }
  assert.deepEqual(wrong, []);
  assert.equal(Ops.compareText('item2', 'item10'), -1);
  // runs too long for a key go to the collator too
  const long = ['a' + '9'.repeat(300), 'a' + '1'.repeat(301)];
  assert.equal(Ops.compareText(long[0], long[1]), Math.sign(collator.compare(long[0], long[1])));
});

// LibreOffice 7.4's natural sort without case of the column in sort.json
// (made by tests/fixtures/sheet-ops/make-sort.py). Every pair of rows that
// the two put in a different order must be explained by one of these.
const SORT_DIFFERENCES = [
  ['numbers come before texts and errors in both directions; LibreOffice reverses the whole order when descending',
    (a, b, descending) => descending && (a.type === 'number') !== (b.type === 'number') && a.type !== 'blank' && b.type !== 'blank'],
  ['booleans sort among the texts by what they show (TRUE, FALSE); LibreOffice sorts them as the numbers 1 and 0',
    (a, b) => a.type === 'boolean' || b.type === 'boolean'],
  ['errors sort among the texts by their codes; LibreOffice puts them after every text in either direction',
    (a, b) => a.type === 'error' || b.type === 'error'],
  ['accents are ignored, so texts differing only by accents or case are ties and keep their order; LibreOffice puts the unaccented one first',
    (a, b) => a.type === 'string' && b.type === 'string' && Ops.compareText(a.s, b.s) === 0],
];

test('sorting agrees with LibreOffice\'s natural order apart from the listed differences', () => {
  const V = globalThis.SheetValues;
  const data = JSON.parse(require('node:fs').readFileSync(require('node:path').join(__dirname, '..', 'fixtures', 'sheet-ops', 'sort.json'), 'utf8'));
  const column = data.column;
  // no engine here: the two error formulas stand for the errors they give
  const value = (i) => {
    const t = column[i];
    if (t === '=NA()') return V.err('#N/A');
    if (t === '=1/0') return V.err('#DIV/0!');
    return V.literal(t);
  };
  const ours = (descending) => {
    // a stand-in store: each cell its own slot, keys as the engine would give them
    const keyed = {
      used: () => ({ cols: 2, rows: column.length }),
      styleEntries: () => [],
      scan: (c0, r0, c1, r1, each) => {
        for (let r = r0; r <= r1; r++) for (let c = c0; c <= c1; c++) each({ c, r }, c, r);
      },
      ghostAt: () => null,
      srcAt: (k) => (k.c === 0 ? column[k.r] : String(k.r)),
      valueAt: (k) => value(k.r),
    };
    const plan = Ops.sortRange(keyed, { c0: 0, r0: 0, c1: 1, r1: column.length - 1 }, 0, descending);
    const order = column.map((t, i) => i);
    for (const w of plan.writes) if (w.c === 1) order[w.r] = Number(w.text);
    return order;
  };
  const used = new Set();
  const unexplained = [];
  for (const [name, descending] of [['ascending', false], ['descending', true]]) {
    const mine = ours(descending), theirs = data[name];
    const at = (list) => { const pos = new Map(); list.forEach((x, i) => pos.set(x, i)); return pos; };
    const p = at(mine), q = at(theirs);
    for (let i = 0; i < column.length; i++) {
      for (let j = i + 1; j < column.length; j++) {
        if ((p.get(i) < p.get(j)) === (q.get(i) < q.get(j))) continue;
        const why = SORT_DIFFERENCES.find(([, fits]) => fits(value(i), value(j), descending));
        if (why) used.add(why[0]); else unexplained.push([name, column[i], column[j]]);
      }
    }
  }
  assert.deepEqual(unexplained, []);
  assert.deepEqual(SORT_DIFFERENCES.map(([w]) => w).filter((w) => !used.has(w)), [], 'listed differences that no longer occur');
});

test('a sort of whole columns reads only the used rows', () => {
  const s = store({ A1: '3', B1: 'c', A2: '1', B2: 'a' }, { B2: { b: true } });
  const plan = Ops.sortRange(s, { c0: 0, r0: 0, c1: 16383, r1: 1048575 }, 0, false);
  assert.deepEqual(plan.writes.map((w) => F.a1(w.c, w.r) + '=' + w.text), ['A1=1', 'B1=a', 'A2=3', 'B2=c']);
  assert.deepEqual(plan.styles.map((w) => F.a1(w.c, w.r)), ['B1', 'B2']);
  assert.deepEqual(Ops.sortRange(s, { c0: 5, r0: 0, c1: 9, r1: 1048575 }, 5, false).writes, []);
});

// The order a sort computes (numbers by their bits, each distinct text
// keyed once) against the plain comparison of every pair, stable, over
// seeded random columns of numbers, texts, truth values, errors and blanks.
test('the sort order agrees with a plain stable comparison of the keys', () => {
  const V = globalThis.SheetValues;
  const numbers = ['0', '-0', '5e-324', '-5e-324', '1e308', '-1e308', '3', '3.0', '-3', '0.1', '-0.25', '2', '1e3', '999.5'];
  const words = ['item2', 'Item10', 'ITEM1', 'item02', 'a', 'A', 'b', 'Émile', 'emile', 'Zoë', 'zoe', 'x 07', 'x7', 'x-7', '_a',
    'TRUE', 'FALSE', '#N/A', '#DIV/0!', '9'.repeat(30), '9'.repeat(210), 'ß', 'ss', '日本', "o'neil", 'oneil'];
  let seed = 5;
  const rnd = (n) => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return Math.floor(seed / 0x80000000 * n); };
  for (let round = 0; round < 12; round++) {
    const height = 5 + rnd(400), cells = {};
    const pool = round % 3 === 0 ? numbers : round % 3 === 1 ? words : numbers.concat(words, ['']);
    for (let r = 0; r < height; r++) {
      const t = pool[rnd(pool.length)];
      if (t !== '') cells['B' + (r + 2)] = t;
    }
    const s = store(cells);
    const block = { c0: 1, r0: 1, c1: 1, r1: height };
    for (const descending of [false, true]) {
      const got = Ops.sortOrder(s, block, 1, descending);
      const n = got.rc.r1 - got.rc.r0 + 1;
      const key = (i) => s.value(1, got.rc.r0 + i);
      const rank = (v) => (v.type === 'number' ? 0 : v.type === 'blank' || (v.type === 'string' && v.s === '') ? 2 : 1);
      const sign = descending ? -1 : 1;
      const want = Array.from({ length: n }, (_, i) => i).sort((i, j) => {
        const a = key(i), b = key(j), ra = rank(a), rb = rank(b);
        if (ra !== rb) return ra - rb;
        if (ra === 0) return sign * (a.n < b.n ? -1 : a.n > b.n ? 1 : 0) || i - j;
        if (ra === 1) return sign * Ops.compareText(V.format(a), V.format(b)) || i - j;
        return i - j;
      });
      assert.deepEqual(Array.from(got.order), want, 'round ' + round + (descending ? ' descending' : ' ascending'));
    }
  }
});
