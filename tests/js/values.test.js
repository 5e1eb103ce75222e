'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');
loadPage('values', 'numfmt');
const V = globalThis.SheetValues;

const { num, str, bool, err, BLANK } = V;
const dated = (n) => ({ type: 'number', n: n, format: { kind: 'date' } });

test('typed text becomes a value with the format typing implied', () => {
  // [typed text, value, what the grid shows]
  const rows = [
    ['007', { type: 'number', n: 7 }, '7'],
    ["'007", str('007'), '007'],
    ["''x", str("'x"), "'x"],
    ['1.50', { type: 'number', n: 1.5, format: { kind: 'number', group: false, places: 2 } }, '1.50'],
    ['1,234.5', { type: 'number', n: 1234.5, format: { kind: 'number', group: true, places: 1 } }, '1,234.5'],
    ['-1,234', { type: 'number', n: -1234, format: { kind: 'number', group: true, places: 0 } }, '-1,234'],
    ['1,5', str('1,5'), '1,5'],
    ['1 000', str('1 000'), '1 000'],
    ['$5', str('$5'), '$5'],
    ['0x10', str('0x10'), '0x10'],
    ['12.5 %', { type: 'number', n: 0.125, format: { kind: 'percent', places: 1 } }, '12.5%'],
    ['1,234%', { type: 'number', n: 12.34, format: { kind: 'percent', places: 0 } }, '1234%'],
    ['2026-03-15', dated(46096), '2026-03-15'],
    ['1969-12-31', dated(25568), '1969-12-31'],
    ['1900-01-01', dated(1), '1900-01-01'],
    ['1899-12-31', str('1899-12-31'), '1899-12-31'],
    ['2024-02-29', dated(45351), '2024-02-29'],
    ['2026-02-30', str('2026-02-30'), '2026-02-30'],
    ['2023-02-29', str('2023-02-29'), '2023-02-29'],
    ['2026-13-01', str('2026-13-01'), '2026-13-01'],
    ['0099-01-01', str('0099-01-01'), '0099-01-01'],
    ['1.', { type: 'number', n: 1 }, '1'],
    ['0.123456789012', { type: 'number', n: 0.123456789012, format: { kind: 'number', group: false, places: 12 } }, '0.123456789012'],
    ['1e3', { type: 'number', n: 1000 }, '1000'],
    ['1e400', str('1e400'), '1e400'],
    ['true', str('true'), 'true'],
    [' TRUE ', bool(true), 'TRUE'],
    ['FALSE', bool(false), 'FALSE'],
    [' =1', str(' =1'), ' =1'],
    ['=1+1', { type: 'formula', src: '=1+1' }, '=1+1'],
    ['', BLANK, ''],
    [' x ', str(' x '), ' x '],
  ];
  for (const [text, value, shown] of rows) {
    const v = V.literal(text);
    assert.deepEqual(v, value, text);
    assert.equal(V.format(v), shown, text);
  }
  assert.equal(V.literal(null), BLANK);
  assert.equal(V.numeric('   '), null);
});

test('conversions to number, text and truth', () => {
  const numbers = [
    [str(' 12 '), 12], [str(''), NaN], [str('  '), NaN], [str('2024-01-10'), 45301], [str(' 2024-01-10'), NaN], [str('2024-02-30'), NaN], [BLANK, 0], [undefined, 0],
    [bool(true), 1], [bool(false), 0], [num(2.5), 2.5], [str('-.5e2'), -50],
    [str('0x10'), NaN], [str('Infinity'), NaN], [str('1,5'), NaN], [str('1 2'), NaN],
    [str('1e400'), NaN], [err('#N/A'), NaN],
  ];
  for (const [v, n] of numbers) assert.equal(V.toNumber(v), n, JSON.stringify(v));

  const texts = [
    [dated(46096), '2026-03-15'], [num(0.1 + 0.2), '0.3'], [bool(false), 'FALSE'],
    [err('#REF!'), '#REF!'], [BLANK, ''], [undefined, ''], [str('a'), 'a'],
  ];
  for (const [v, t] of texts) assert.equal(V.toText(v), t, JSON.stringify(v));

  const truths = [
    [bool(true), true], [num(-1), true], [num(0), false], [str(' true '), true],
    [str('yes'), false], [BLANK, false], [err('#N/A'), false], [undefined, false],
  ];
  for (const [v, b] of truths) assert.equal(V.toBool(v), b, JSON.stringify(v));
});

test('errors: codes, shapes and the first error of a list', () => {
  assert.deepEqual(Object.values(V.ERR), ['#DIV/0!', '#N/A', '#NAME?', '#REF!', '#VALUE!',
    '#NUM!', '#CYCLE!', '#ERROR!', '#CALC!', '#SPILL!']);
  assert.equal(V.err('#N/A').message, '#N/A');
  const p = V.pending();
  assert.deepEqual(p, { type: 'error', code: '#NAME?', message: 'Excel calculates this', pending: true });
  assert.notEqual(V.pending(), p, 'a new value each time');
  assert.equal(V.format(p), '\u2026');
  assert.ok(V.uncalculable(p) && V.uncalculable(err('#ERROR!')));
  assert.ok(!V.uncalculable(err('#N/A')) && !V.uncalculable(num(1)));
  assert.ok(V.isError(p) && !V.isError(null) && !V.isError(BLANK));

  const origin = Object.assign(err('#DIV/0!'), { at: 's1:0:0' });
  const visited = [];
  const range = {
    kind: 'range',
    each(visit) {
      [num(1), origin, err('#N/A')].forEach((v, i) => { visited.push(i); visit(v, i); });
    },
  };
  assert.equal(V.firstError([num(1), range, err('#REF!')]), origin, 'unchanged, origin kept');
  assert.deepEqual(visited, [0, 1], 'the visit stops at the first error');
  assert.equal(V.firstError([num(1), str('x')]), null);
  assert.equal(V.firstError([]), null);
});

test('compare orders numbers, texts and booleans; a blank takes the other side', () => {
  // [a, b, compare(a, b)]
  const rows = [
    [num(2), str('10'), -1],
    [str('z'), bool(false), -1],
    [num(1e300), str(''), -1],
    [BLANK, num(0), 0], [BLANK, str(''), 0], [BLANK, bool(false), 0],
    [num(0), str(''), -1], [str(''), bool(false), -1],
    [BLANK, num(-1), 1], [BLANK, BLANK, 0],
    [str('ID'), str('id'), 0], [str('a'), str('B'), -1],
    [bool(false), bool(true), -1],
    [err('#N/A'), str('#n/a'), 0], [err('#DIV/0!'), str('a'), -1],
    [{ type: 'formula', src: '=1' }, bool(true), 1],
    [num(3), num(3), 0], [num(-3), num(3), -1],
  ];
  for (const [a, b, want] of rows) {
    assert.equal(V.compare(a, b), want, JSON.stringify([a, b]));
    assert.equal(V.compare(b, a), want === 0 ? 0 : -want, JSON.stringify([b, a]));
  }
});

test('same decides repainting: strict by kind and by what shows', () => {
  const rows = [
    [str('ID'), str('id'), false], [str('a'), str('a'), true],
    [num(1), num(1), true], [num(1), str('1'), false],
    [err('#REF!'), Object.assign(err('#REF!', 'other'), { at: 'x' }), true],
    [err('#REF!'), err('#N/A'), false],
    [BLANK, { type: 'blank' }, true],
    [{ type: 'formula', src: '=1' }, { type: 'formula', src: '=2' }, true],
    [bool(true), bool(true), true],
    // A typed format shows, so it needs repainting.
    [num(1.5), V.literal('1.50'), false],
    [V.literal('1.50'), V.literal('1.50'), true],
    [err('#NAME?'), V.pending(), false],
  ];
  for (const [a, b, want] of rows) assert.equal(V.same(a, b), want, JSON.stringify([a, b]));
});

test('display of numbers with and without a typed format', () => {
  const plain = [
    [0.1 + 0.2, '0.3'], [1e10, '1.0000e+10'], [0.0000001, '1.0000e-7'], [-123456789012, '-1.2346e+11'],
    [0, '0'], [-0, '0'], [1234567.125, '1234567.125'], [0.0078125, '0.007813'], [-0.0078125, '-0.007812'],
    [2 / 3, '0.666667'], [9999999999.5, '9999999999.5'], [NaN, '#NUM!'], [Infinity, '#NUM!'],
  ];
  for (const [n, t] of plain) assert.equal(V.numberText(n), t, String(n));

  const formatted = [
    [-0.001, { kind: 'number', places: 2 }, '-0.00'],
    [1234567.891, { kind: 'number', group: true, places: 2 }, '1,234,567.89'],
    [-1234.5, { kind: 'number', group: true, places: 0 }, '-1,235'],
    [2.5, { kind: 'number', places: 0 }, '3'],
    [1e21, { kind: 'number', group: true, places: 0 }, '1,000,000,000,000,000,000,000'],
    [0.125, { kind: 'percent', places: 1 }, '12.5%'],
    [0.5, { kind: 'percent' }, '50%'],
    [46096.999999999, { kind: 'date' }, '2026-03-16'],
    [46096.9999999, { kind: 'date' }, '2026-03-15'],
    [46096.75, { kind: 'datetime' }, '2026-03-15 18:00:00'],
    [46096.5000058, { kind: 'datetime' }, '2026-03-15 12:00:01'],
    [-719529, { kind: 'date' }, '#NUM!'],
    [3e8, { kind: 'date' }, '#NUM!'],
    [7, null, '7'],
  ];
  for (const [n, f, t] of formatted) assert.equal(V.formatNumber(n, f), t, JSON.stringify([n, f]));
});

test('a styled cell: the kept code first, then the ribbon format', () => {
  const rows = [
    [-1234.5, { fmt: 'accounting', cur: '$' }, '($1,234.50)'],
    [0.001, { fmt: 'accounting', cur: '$' }, '$ -'],
    [0.001, { fmt: 'accounting' }, '-'],
    [1234.5, { fmt: 'accounting', cur: '€', dp: 0 }, '€1,235'],
    [12345, { fmt: 'scientific' }, '1.23E+4'],
    [0.00012, { fmt: 'scientific', dp: 1 }, '1.2E-4'],
    [1234.5, { fmt: 'number' }, '1,234.50'],
    [-1234.5, { fmt: 'currency' }, '-$1,234.50'],
    [1234.5, { fmt: 'currency', dp: 0 }, '$1,235'],
    [0.256, { fmt: 'percent' }, '26%'],
    [0.256, { fmt: 'percent', dp: 99 }, '25.6000000000%'],
    [0.256, { fmt: 'percent', dp: 'two' }, '26%'],
    [46096, { fmt: 'date' }, '2026-03-15'],
    [1.25, { fmt: 'text' }, '1.25'],
    [1.25, { fmt: 'text', dp: 1 }, '1.3'],
    [1.25, { b: true }, '1.25'],
    // Places alone, as a file's "0" and "0.00" give them: that many, ungrouped.
    [0.125, { dp: 2 }, '0.13'],
    [1234.5, { dp: 0 }, '1235'],
    [-0.05, { dp: 1 }, '-0.1'],
    [1.25, null, '1.25'],
    // A kept code wins over the ribbon format; a code the reader refuses
    // leaves the ribbon format to show.
    [1234.5, { nf: '#,##0.0', fmt: 'currency' }, '1,234.5'],
    [46096.5, { nf: 'builtin:22' }, '3/15/26 12:00'],
    [1234.5, { nf: '[DBNum1]0', fmt: 'number' }, '1,234.50'],
    [1234.5, { nf: 'builtin:99' }, '1234.5'],
  ];
  for (const [n, style, t] of rows) assert.equal(V.formatStyled(num(n), style), t, JSON.stringify(style));
  assert.equal(V.formatStyled(str('x'), { fmt: 'number' }), 'x');
  assert.equal(V.formatStyled(V.pending(), { fmt: 'number' }), '\u2026');
  assert.equal(V.formatStyled(V.literal('1.50'), { fmt: 'percent' }), '150%', 'the style wins over typing');

  // Without the format reader loaded, a kept code is passed over.
  const reader = globalThis.SheetNumFmt;
  delete globalThis.SheetNumFmt;
  try {
    assert.equal(V.formatStyled(num(1234.5), { nf: '#,##0.0', fmt: 'currency' }), '$1,234.50');
  } finally {
    globalThis.SheetNumFmt = reader;
  }
});

test('describe puts an error in words', () => {
  const addr = (key) => 'B' + (Number(key.split(':')[2]) + 1);
  const rows = [
    [num(1), addr, ''],
    [err('#N/A'), addr, '#N/A'],
    [Object.assign(err('#DIV/0!'), { at: 's1:1:0' }), addr, '#DIV/0! in B1'],
    [Object.assign(err('#CYCLE!', 'circular reference'), { at: 's1:1:4' }), addr, '#CYCLE! in B5: circular reference'],
    [Object.assign(err('#CYCLE!', 'circular reference'), { at: 's1:1:4' }), undefined, '#CYCLE!: circular reference'],
  ];
  for (const [v, f, t] of rows) assert.equal(V.describe(v, f), t);
});

test('wildcards match the whole text, with stars retried from the last one', () => {
  const S = V.GLOB_STAR, A = V.GLOB_ANY;
  // [tokens, dotAll, text, match]
  const rows = [
    [['A', A, 'C'], true, 'abc', true],
    [['a', S], true, 'ABCD', true],
    [[S, 'b'], true, 'aab', true],
    [[S, 'b'], true, 'aaba', false],
    [[S], false, 'a\nb', false],
    [[S], true, 'a\nb', true],
    [[A], false, '\n', false],
    [[A], false, '\u2028', false],
    [[S, 'x', S], false, 'ab\nx', false],
    [[S, S, 'a'], true, 'bba', true],
    [[], true, '', true],
    [[S], true, '', true],
    [['é'], true, 'É', true],
    // Folding never maps a character above 127 onto one below it.
    [['I'], true, '\u0131', false],
    [['ß'], true, 'SS', false],
  ];
  for (const [toks, dotAll, text, want] of rows) {
    assert.equal(V.glob(toks, dotAll).test(text), want, JSON.stringify([toks, text]));
  }
  // A near-miss against many stars costs the product of the lengths, not more.
  const g = V.glob([S, 'a', S, 'a', S, 'a', S, 'b'], true);
  assert.equal(g.test('a'.repeat(10000)), false);
});

test('Excel cached values cross both ways', () => {
  const from = [
    [null, null], [undefined, null], [3, num(3)], ['x', str('x')], [true, bool(true)],
    [{ error: '#N/A' }, err('#N/A', 'last calculated by Excel')],
    [{ error: 5 }, null], [[1], null], [{}, null],
  ];
  for (const [j, v] of from) assert.deepEqual(V.fromTyped(j), v, JSON.stringify(j));
  const to = [
    [undefined, null], [dated(3), 3], [num(Infinity), null], [str('x'), 'x'], [bool(false), false],
    [err('#REF!'), { error: '#REF!' }], [V.pending(), null], [BLANK, null],
    [{ type: 'formula', src: '=1' }, null],
  ];
  for (const [v, j] of to) assert.deepEqual(V.toTyped(v), j, JSON.stringify(v));
});

test('dates are Excel serials, with the 1900 leap day Excel counts', () => {
  // [year, month, day, serial, shown, weekday 0 Sunday]
  const rows = [
    [1900, 1, 1, 1, '1900-01-01', 0],
    [1900, 2, 28, 59, '1900-02-28', 2],
    [1900, 2, 29, 60, '1900-02-29', 3],
    [1900, 3, 1, 61, '1900-03-01', 4],
    [1970, 1, 1, 25569, '1970-01-01', 4],
    [2023, 3, 15, 45000, '2023-03-15', 3],
    [2024, 1, 15, 45306, '2024-01-15', 1],
    [2024, 2, 29, 45351, '2024-02-29', 4],
    [9999, 12, 31, 2958465, '9999-12-31', 5],
  ];
  for (const [y, m, d, serial, shown, wd] of rows) {
    assert.equal(V.dayOf(y, m, d), serial, shown);
    assert.deepEqual(V.civilOf(serial + 0.75), { y, m, d }, shown);
    assert.equal(V.formatNumber(serial, { kind: 'date' }), shown);
    assert.equal(V.weekdayOf(serial), wd, shown);
  }
  // Days counted on from a month's first, as DATE counts them.
  assert.equal(V.dayOf(1900, 3, 0), 60);
  assert.equal(V.dayOf(1900, 1, 60), 60);
  assert.equal(V.dayOf(2024, 1, 46), V.dayOf(2024, 2, 15));
  assert.deepEqual(V.civilOf(0), { y: 1900, m: 1, d: 0 });
  // A serial Excel shows no date for.
  for (const n of [-1, -0.25, 2958466, NaN]) assert.equal(V.formatNumber(n, { kind: 'date' }), '#NUM!', String(n));
  assert.equal(V.formatNumber(45000.75, { kind: 'datetime' }), '2023-03-15 18:00:00');
});
