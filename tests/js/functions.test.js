'use strict';
// The function table's contract and helpers, and the base and own functions'
// refusals with their messages, as tables of [formula, value] rows.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book, plain } = require('../fixtures/engine/book.js');
const F = require(require('./helpers/page.js').pageFile('functions'));
const SV = globalThis.SheetValues;
const { ArrayValue, RangeValue } = globalThis.SheetEvaluate;
const { Cells } = globalThis.SheetCells;

const { helpers } = F;
const R = globalThis.SheetRegex;

function arr(...xs) {
  return new ArrayValue(xs.length, 1, xs.map((x) => (x === null ? SV.BLANK : typeof x === 'number' ? SV.num(x)
    : typeof x === 'boolean' ? SV.bool(x) : typeof x === 'object' ? x : SV.str(x))));
}
function column(...srcs) {
  const cells = new Cells({ sheet: 1 });
  srcs.forEach((s, r) => { if (s !== null) cells.set(0, r, s); });
  return new RangeValue(cells, 0, 0, 0, 1048575);
}

// A value as a row states it: a number, text, boolean, '' for blank, or
// "code: message" for an error.
function shown(v) {
  if (v && v.type === 'error') return v.code + ': ' + v.message;
  if (v && v.type === 'number' && !isFinite(v.n)) return '#NUM!';
  return plain(v);
}

function check(rows, setup) {
  const b = new Book();
  if (setup) setup(b);
  const failures = [];
  for (const [f, want] of rows) {
    b.set('Z1', f);
    const got = shown(b.value('Z1'));
    const ok = typeof want === 'number' && typeof got === 'number' ? Math.abs(got - want) <= 1e-12 * Math.max(1, Math.abs(want)) : got === want;
    if (!ok) failures.push(f + ': got ' + JSON.stringify(got) + ', want ' + JSON.stringify(want));
  }
  assert.deepEqual(failures, []);
}

test('lookup is exact and originOf tells own functions from Excel\'s', () => {
  assert.equal(F.lookup('sum'), null);
  assert.equal(F.lookup('SUM'), F.FUNCTIONS.SUM);
  assert.equal(F.lookup('toString'), null);
  assert.equal(F.originOf('nse'), 'native');
  assert.equal(F.originOf('sum'), 'excel');
  for (const x of ['', undefined, null, 'NOSUCH']) assert.equal(F.originOf(x), null);
  const own = Object.keys(F.FUNCTIONS).filter((n) => F.FUNCTIONS[n].native);
  assert.equal(own.length, 17);
  // LET and LAMBDA beside the 64 base names, the 45 new ones of the first
  // family module (its WEEKDAY replaces the base one), 3 dates of the extra
  // module, 6 coupon functions of the financial one, the 38 text
  // names of the first and the extra module, the 84 of the statistics one, the
  // 10 loan names of the first module and 39 more of the financial one, the
  // 54 of the engineering one and the 29 dynamic-array, block-shaping,
  // LAMBDA-calling and grouping names, 43 more of the statistics one,
  // and the 87 maths, sample statistics, subtotal, database and cell
  // information names of the first and the extra module
  assert.equal(Object.keys(F.FUNCTIONS).length - own.length - 2, 502);
  assert.equal(Object.keys(F.FUNCTIONS).length, 521);
  assert.equal(F.FUNCTIONS.LET.special, true);
  assert.deepEqual(F.FUNCTIONS.LET.run([]), SV.err('#NAME?', 'LET is run by the calculation engine'));
});

test('numbers and scalars read ranges from what they visit', () => {
  assert.deepEqual(F.numbers([arr(1, 'x', true, null)]), { nums: [1] });
  assert.deepEqual(F.numbers([SV.num(1), SV.str('2'), SV.bool(true)]), { nums: [1, 2, 1] });
  assert.deepEqual(F.numbers([SV.str('x')]).error, SV.err('#VALUE!', 'not a number'));
  const div0 = SV.err('#DIV/0!', 'division by zero');
  assert.equal(F.numbers([arr(1, 2, div0, 'x')]).error, div0);
  const s = F.scalars([column('1', 'a', null, 'TRUE')]);
  assert.equal(s.values.length, 3);
  assert.equal(s.blanks, 1048573);
});

test('findIn: blank needles find gaps, exact matches keep the type, approximate skips errors', () => {
  const na = SV.err('#N/A', 'x');
  const rows = [
    [column('1', '2', '3', null, '5'), SV.BLANK, false, 4],
    [arr(1, 2, 3), SV.BLANK, false, 0],
    [arr(1, null, 3), SV.BLANK, false, 2],
    [arr('abc'), SV.str('ABC'), false, 1],
    [arr('1'), SV.num(1), false, 0],
    [arr(1, 3, na, 5), SV.num(4), true, 2],
    [arr(1, 3, na, 5), SV.num(0), true, 0],
    [arr(1, 3, na, 5), SV.num(9), true, 4],
  ];
  for (const [range, needle, approx, want] of rows) assert.equal(helpers.findIn(range, needle, approx), want, JSON.stringify(needle));
});

test('condition: operators, wildcards and blanks', () => {
  const rows = [
    ['>10', SV.num(11), true], ['>10', SV.str('20'), false], ['>10', SV.BLANK, false],
    ['a*', SV.str('Apple'), true], ['a*', SV.str('banana'), false],
    ['~*', SV.str('*'), true], ['~*', SV.str('a*'), false], ['<>b*', SV.str('apple'), true], ['<>b*', SV.BLANK, true], ['<>b*', SV.num(3), true],
    ['=', SV.num(0), false], ['=', SV.str(''), false], ['=', SV.bool(false), false], ['=', SV.BLANK, true], ['', SV.BLANK, true], ['<>', SV.BLANK, false], ['<>', SV.str('x'), true], ['<>', SV.str(''), true],
    ['>', SV.str('a'), true], ['>', SV.str(''), false], ['>=', SV.str(''), true], ['<=', SV.str(''), true], ['<=', SV.num(0), false],
    ['1', SV.str('1'), true], ['=1', SV.str(' 1 '), true], ['1.5', SV.num(1.5), true], [' 1', SV.num(1), true], ['TRUE', SV.bool(true), true],
    ['TRUE', SV.str('TRUE'), false], ['=1', SV.bool(true), false],
    ['<>apple', SV.str('APPLE'), false], ['<>apple', SV.num(3), true], ['<>apple', SV.BLANK, true], ['<=3', SV.num(3), true],
    ['<b', SV.str('a'), true], ['<b', SV.num(1), false], ['>=2', SV.str('3'), false], ['<>5', SV.str('5'), true], ['<>5', SV.num(5), false],
    ['a?c', SV.str('a\nc'), true], [' >= 2', SV.num(2), true],
  ];
  for (const [spec, v, want] of rows) assert.equal(helpers.condition(SV.str(spec))(v), want, spec + ' on ' + JSON.stringify(v));
  assert.equal(helpers.condition(SV.num(0))(SV.num(0)), true);
  assert.equal(helpers.condition(SV.num(0))(SV.str('0')), true);
  assert.equal(helpers.condition(SV.num(0))(SV.str('zero')), false);
  assert.equal(helpers.condition(SV.num(0))(SV.BLANK), false);
  assert.equal(helpers.condition(SV.BLANK)(SV.num(0)), true);
  assert.equal(helpers.condition(SV.BLANK)(null), false);
  // Whether an empty position passes, for counting them from the area; an error criterion is the result.
  assert.deepEqual(['<>x', '', '=', '<>', 'x', '>1'].map((c) => helpers.condition(SV.str(c)).blanks), [true, true, true, false, false, false]);
  assert.equal(helpers.condition(SV.err('#N/A', 'x')).error.code, '#N/A');
  // A pattern of many stars against a long text ends.
  assert.equal(helpers.condition(SV.str('*a*a*a*a*a*a*a*a*a*b'))(SV.str('a'.repeat(5000))), false);
});

test('cellAt, cellFor and localMs', () => {
  const r = arr(1, 2, 3);
  assert.deepEqual(helpers.cellAt(r, 2, 1), SV.num(2));
  assert.equal(helpers.cellAt(r, 0, 1), null);
  assert.equal(helpers.cellAt(r, 4, 1), null);
  assert.deepEqual(helpers.cellFor(r, 9), SV.BLANK);
  const saved = process.env.TZ;
  // localMs reads the zone of the moment: a zone two hours east of UTC.
  const ms = Date.UTC(2024, 5, 1, 23, 30);
  const shift = -new Date(ms).getTimezoneOffset() * 60000;
  assert.equal(helpers.localMs(ms), ms + shift);
  process.env.TZ = saved;
});

test('aggregates, logic and information', () => {
  check([
    ['=SUM(A1:A3)', 1], ['=SUM("x")', '#VALUE!: not a number'], ['=SUM(A1:A3,1/0)', '#DIV/0!: division by zero'],
    ['=MIN(B1:B3)', 0], ['=MAX(B1:B3)', 0], ['=AVERAGE(B1:B3)', '#DIV/0!: AVERAGE of nothing'],
    ['=MEDIAN(B1:B3)', '#NUM!: MEDIAN of nothing'], ['=MEDIAN(4,1,3,2)', 2.5],
    ['=COUNTA(A1:A3,C1)', 4], ['=AND(D1:D9)', true], ['=AND(TRUE,E1)', true], ['=AND(E1)', '#VALUE!: wanted TRUE or FALSE values'], ['=AND(B1,TRUE)', true], ['=AND("x")', '#VALUE!: wanted TRUE or FALSE values'],
    ['=OR("true")', true], ['=AND("")', '#VALUE!: wanted TRUE or FALSE values'], ['=XOR(1,D1)', false], ['=AND(C1,TRUE)', '#DIV/0!: division by zero'],
    ['=SUM(A1,A2,A3)', 1], ['=SUM(A2)', 0], ['=SUM("2",TRUE)', 3], ['=AVERAGE(A1,A2)', 1], ['=MAX(B1,A1)', 1], ['=COUNT(A1,A2,A3,C1)', 1],
    ['=COUNT("x")', 0], ['=COUNT("1",TRUE,1/0)', 2], ['=COUNT(A1:C1)', 1], ['=COUNTA(C1,E1)', 1], ['=OR(D1:D9,FALSE)', true],
    ['=NA()', '#N/A: not available'], ['=ISBLANK(E1)', true], ['=ISBLANK(A1:A2)', false], ['=NOT(C1)', '#DIV/0!: division by zero'],
  ], (b) => { b.set('A1', '1'); b.set('A2', '2x'); b.set('A3', 'TRUE'); b.set('B1', 'a'); b.set('C1', '=1/0'); b.set('D1', 'TRUE'); });
});

test('rounding, arithmetic and their refusals', () => {
  check([
    ['=ROUND(2.5,0)', 3], ['=ROUND(-2.5,0)', -3], ['=ROUND(1.475,2)', 1.48], ['=ROUND(1234.5,-2)', 1200],
    ['=ROUND(-0.4,0)', 0], ['=1/ROUND(-0.4,0)', '#DIV/0!: division by zero'], ['=ROUND(1E+300,2)', 1e300], ['=ROUND(5,400)', 5],
    ['=ROUND("x",0)', '#VALUE!: ROUND wanted numbers'], ['=ROUNDUP(1,"x")', '#VALUE!: wanted numbers'],
    ['=ROUNDUP(-1.5,0)', -2], ['=ROUNDDOWN(-1.5,0)', -1], ['=TRUNC(-1.57,1)', -1.5], ['=ROUNDUP(1.1,1)', 1.1],
    ['=CEILING(-1.5,1)', -1], ['=FLOOR(-1.5,1)', -2], ['=CEILING(7,0)', 0], ['=FLOOR("a",1)', '#VALUE!: wanted numbers'],
    // Excel's FLOOR and CEILING: the quotient to 15 digits, the sign rule, a step of 0, errors of either argument.
    ['=FLOOR(7.1,0.1)', 7.1000000000000005], ['=CEILING(7.1,0.1)', 7.1000000000000005], ['=FLOOR(9999999999999,0.21)', 9999999999998.82],
    ['=FLOOR(10,-1)', '#NUM!: a positive number with a negative step'], ['=CEILING(10,-7)', '#NUM!: a positive number with a negative step'],
    ['=FLOOR(-10,-7)', -7], ['=CEILING(-10,-7)', -14], ['=FLOOR(-10,7)', -14], ['=CEILING(-7.1,1)', -7], ['=FLOOR(0,-1)', 0],
    ['=FLOOR(10,0)', '#DIV/0!: FLOOR by a step of zero'], ['=FLOOR(0,0)', 0], ['=CEILING(9999999999999,1E-307)', '#NUM!: the result is too large or not a number'],
    ['=FLOOR(10,1/0)', '#DIV/0!: division by zero'], ['=FLOOR(10,"")', '#VALUE!: wanted numbers'], ['=FLOOR(10,TRUE)', 10],
    ['=FLOOR("2024-01-10",1)', 45301], ['=FLOOR(" 10 ",1)', 10], ['=TRUNC(10.27,A1/0)', '#DIV/0!: division by zero'], ['=ROUND(123456,-3.9)', 123000],
    ['=ABS("a")', '#VALUE!: wanted a number'], ['=INT(-1.5)', -2], ['=SIGN("a")', '#VALUE!: wanted a number'],
    ['=SQRT(-4)', '#NUM!: the square root of a negative number'], ['=SQRT("a")', '#VALUE!: SQRT wants a number'],
    ['=POWER(-8,1/3)', '#NUM!: the result is too large or not a number'], ['=POWER(0,0)', '#NUM!: zero to the power of zero'], ['=POWER(0,-1)', '#DIV/0!: zero to a negative power'], ['=POWER("a",2)', '#VALUE!: POWER wants numbers'], ['=POWER(10,400)', '#NUM!: the result is too large or not a number'], ['=IFERROR(POWER(10,400),"x")', 'x'],
    ['=MOD(-1,3)', 2], ['=MOD(1,-3)', -2], ['=MOD(5,0)', '#DIV/0!: MOD by zero'], ['=MOD("a",2)', '#VALUE!: MOD wants numbers'],
  ], (b) => { b.set('A1', '1'); b.set('A2', '2'); });
});

test('conditional counts, order statistics and CHOOSE', () => {
  check([
    ['=COUNTIF(A1:A1048576,"<>apple")', 1048574], ['=COUNTIF(A1:A10,"")', 6], ['=COUNTIF(A1:A10,"<b")', 2], ['=COUNTIF(B1:B3,"<b")', 0], ['=COUNTIF(A1:A10,1/0)', 0], ['=SUMIF(B1:B3,1/0,C1:C3)', '#DIV/0!: division by zero'], ['=AND("",TRUE)', true], ['=ROUND(1.05*(0.0284+0.0046)-0.0284,4)', 0.0063],
    ['=COUNTBLANK(A9)', 1], ['=COUNTBLANK(A1)', 0], ['=SUMIF(B1:B3,"<>9",C1:C3)', 60], ['=COUNTIF(1,1)', '#VALUE!: COUNTIF wants a range'],
    ['=COUNTBLANK(A1:A10)', 6], ['=COUNTBLANK(5)', '#VALUE!: COUNTBLANK wants a range'],
    ['=SUMIF(B1:B3,">1",C1:C3)', 50], ['=SUMIF(B1:B3,">1",5)', '#VALUE!: SUMIF wants a range to add up'],
    ['=SUMIF(1,">1")', '#VALUE!: SUMIF wants a range'], ['=SUMIF(B1:B3,">1",C1:C1)', 0], ['=SUMIF(B1:B3,">0",C1:E1)', 10],
    ['=AVERAGEIF(B1:B3,">9")', '#DIV/0!: nothing matched'], ['=AVERAGEIF(1,1)', '#VALUE!: AVERAGEIF wants a range'],
    ['=AVERAGEIF(B1:B3,1,2)', '#VALUE!: AVERAGEIF wants a range to average'], ['=AVERAGEIF(B1:B3,">1",C1:C3)', 25],
    ['=LARGE({1,5,3},4)', '#NUM!: there is no such position'], ['=LARGE({1,5,3},2)', 3], ['=SMALL({1,5,3},"x")', '#VALUE!: wanted a number'],
    ['=LARGE(B1:B3/0,1)', '#DIV/0!: division by zero'],
    ['=CHOOSE(3,"a","b")', '#VALUE!: CHOOSE has no option 3'], ['=CHOOSE("x","a")', '#VALUE!: CHOOSE has no option NaN'],
    ['=CHOOSE(1.5,"a","b")', 'a'], ['=CHOOSE(2.9,"a","b")', 'b'], ['=SUM(CHOOSE(2,B1:B3,C1:C3))', 60],
  ], (b) => {
    ['apple', 'pear', 'Apple', '', 'fig'].forEach((x, i) => b.set('A' + (i + 1), x));
    b.set('B1', '1'); b.set('B2', '2'); b.set('B3', '3'); b.set('C1', '10'); b.set('C2', '20'); b.set('C3', '30');
  });
});

test('text functions and the length cap', () => {
  check([
    ['=LEFT("abc",0)', ''], ['=LEFT("abc",-1)', '#VALUE!: LEFT wanted a count'], ['=RIGHT("abc",5)', 'abc'],
    ['=RIGHT("abc","x")', '#VALUE!: RIGHT wanted a count'], ['=MID("abcdef",0.6,2)', '#VALUE!: MID wanted a start from 1 and a count'],
    ['=REPLACE("abcdef",1.6,2,"X")', 'Xcdef'], ['=REPLACE("abcdef",0.6,2,"X")', '#VALUE!: REPLACE wants a start from 1 and a count'], ['=REPLACE("abc",1,-1,"X")', '#VALUE!: REPLACE wants a start from 1 and a count'],
    ['=LEN(REPT("abcdefghij",3276))', 32760], ['=REPT("abcdefghij",3277)', '#VALUE!: that is too much text'],
    ['=REPT("a",-1)', '#VALUE!: REPT wants a count from 0'],
    ['=CONCAT(REPT("a",30000),REPT("b",3000))', '#VALUE!: that is too much text'],
    ['=SUBSTITUTE(REPT("a",1000),"a",REPT("b",40))', '#VALUE!: that is too much text'],
    ['=FIND("z","abc")', 0], ['=SEARCH("Z","abc")', 0], ['=FIND("","abc",9)', 4], ['=FIND("a","abc",0)', '#VALUE!: FIND wants a start from 1'],
    ['=SEARCH("a","abc","x")', '#VALUE!: SEARCH wants a start from 1'],
    ['=SUBSTITUTE("aaa","aa","b")', 'ba'], ['=TRIM("a\t  b")', 'a b'], ['=TRIM(" a\u00a0\u3000b ")', 'a b'],
    ['=PROPER("élan o\'neil")', 'Élan O\'Neil'], ['=VALUE("1,234.50")', 1234.5], ['=VALUE("50%")', 0.5],
    ['=VALUE(TRUE)', '#VALUE!: that is not a number'], ['=VALUE(A1)', '#VALUE!: that is not a number'],
    ['=VALUE("2024-03-01")', 45352], ['=LEN(1.5)', 3], ['=CONCAT(B1:C1)', '1.5x'],
  ], (b) => { b.set('B1', '1.50'); b.set('C1', 'x'); });
});

test('dates and the clock', () => {
  const b = new Book();
  const at = (f) => { b.set('Z1', f); return b.value('Z1'); };
  const d = at('=DATE(2024,13,1)');
  assert.deepEqual([d.n, d.format], [45658, { kind: 'date' }]);
  check([
    ['=DATE(2024,3,0)', 45351], ['=YEAR(DATE(99,1,1))', 1999], ['=YEAR(DATE(100,1,1))', 2000], ['=DATE(1899,12,31)', 693962],
    ['=DATE(1900,1,1)', 1], ['=DATE(1900,2,29)', 60], ['=DATE(1900,3,1)', 61], ['=DATE(9999,12,31)', 2958465],
    ['=DATE("x",1,1)', '#VALUE!: DATE wants numbers'], ['=YEAR("x")', '#VALUE!: that is not a date'],
    ['=DATE(300000000,1,1)', '#NUM!: that date is outside the calendar'], ['=DATE(1900,1,-1)', '#NUM!: that date is outside the calendar'],
    ['=DATE(9999,12,32)', '#NUM!: that date is outside the calendar'], ['=DATE(9999,13,-1)', '#NUM!: that date is outside the calendar'], ['=DATE(9999,12,0)', 2958434], ['=YEAR(200000000)', '#NUM!: that date is outside the calendar'],
    ['=YEAR(-1)', '#NUM!: that date is outside the calendar'], ['=MONTH(60)', 2], ['=DAY(60)', 29], ['=YEAR(0)', 1900],
    ['=WEEKDAY(0)', 7], ['=DAY(0.9999999999)', 1], ['=DAY(0.75)', 0],
  ]);
});

test('TODAY and NOW read the engine clock in local time', () => {
  const ms = Date.UTC(2024, 5, 1, 23, 30);
  const b = new Book(['Sheet1'], { now: () => ms });
  b.set('A1', '=TODAY()');
  b.set('A2', '=NOW()');
  const local = ms - new Date(ms).getTimezoneOffset() * 60000;
  // Serials: 1970-01-01 is 25569.
  assert.deepEqual(b.value('A1'), { type: 'number', n: Math.floor(local / 86400000) + 25569, format: { kind: 'date' } });
  assert.equal(b.value('A2').n, Math.floor(local / 1000) / 86400 + 25569);
  assert.equal(b.value('A2').format.kind, 'datetime');
});

test('MATCH, INDEX and VLOOKUP', () => {
  check([
    ['=MATCH(3,{1,2,3})', 3], ['=MATCH(2.5,{1,2,3})', 2], ['=MATCH(2.5,{1,2,3},)', '#N/A: no match'], ['=MATCH("x",{1,2,3})', '#N/A: no match'], ['=MATCH(2.5,{1,2,3},1)', 2], ['=MATCH(2.5,{1,2,3},-1)', '#N/A: no match'], ['=MATCH(2.5,{3,2,1},-1)', 1], ['=MATCH(2,{3,2,1},-1)', 2],
    ['=MATCH("b*",{"apple","Banana"},0)', 2], ['=MATCH("??p*",{"apple","Banana"},0)', 1], ['=MATCH(1,{"1",1},0)', 2], ['=MATCH("1",{1,"1"},0)', 2],
    ['=MATCH(E1,B1:B9)', '#N/A: no match'], ['=MATCH(1,5)', '#VALUE!: MATCH wants a range to look in'], ['=MATCH(1/0,B1:B3)', '#DIV/0!: division by zero'],
    ['=MATCH(1,C1:C2)', '#N/A: not available'],
    // 0 for a row or a column is the whole column or row, and one index on a rectangle its row, as in Excel
    ['=INDEX(B1:B9,0)', 'b'], ['=INDEX(A1:B2,1)', 1], ['=SUM(INDEX(A1:B3,0,1))', 6], ['=SUM(INDEX(A2:C3,1,0))', 7],
    ['=COUNTA(INDEX(A1:B3,2,0))', 2], ['=SUM(INDEX(A1:B3,0,0))', 6], ['=SUM(INDEX({1,2;3,4},0,2))', 6], ['=SUM(INDEX({1,2;3,4},2))', 7],
    ['=INDEX(A1:B3,-1,1)', '#VALUE!: INDEX counts rows and columns from 1'], ['=INDEX(A1:B3,0,3)', '#REF!: outside the range'],
    ['=INDEX(B1:B1,1)', 'b'], ['=INDEX(B1:B9,"x")', '#VALUE!: INDEX wants a number'], ['=INDEX(5,1)', '#VALUE!: INDEX wants a range'],
    ['=INDEX(A1:B3,2,2)', 'c'], ['=INDEX(A1:D1,2)', 'b'], ['=INDEX(A1:D1,4)', 20], ['=INDEX(B1:B9,7)', 0],
    ['=VLOOKUP("x",A1:C9,4)', '#REF!: there is no column 4 in that range'], ['=VLOOKUP("x",A1:C9,3.4)', '#N/A: no match'], ['=VLOOKUP("x",A1:C9,3.9,FALSE)', '#N/A: no match'], ['=VLOOKUP("x",A1:C9,1/0)', '#DIV/0!: division by zero'],
    ['=VLOOKUP(2,A1:C9,2.6)', 'c'], ['=VLOOKUP(2,A1:C9,0)', '#VALUE!: VLOOKUP wants a column from 1'],
    ['=VLOOKUP(9,A1:C9,2)', 'd'], ['=VLOOKUP(9,A1:C9,2,)', '#N/A: no match'], ['=VLOOKUP(9,A1:C9,2,TRUE)', 'd'], ['=VLOOKUP(2.5,A1:C9,2,TRUE)', 'c'], ['=VLOOKUP(1,5,1)', '#N/A: VLOOKUP wants a range to look in'], ['=VLOOKUP(1,"x",1)', '#VALUE!: VLOOKUP wants a range to look in'], ['=VLOOKUP(E1,A1:C9,2)', '#N/A: no match'],
  ], (b) => {
    [['1', 'b', '', '20'], ['2', 'c', '5'], ['3', 'd']].forEach((row, r) => row.forEach((x, c) => { if (x) b.set('ABCD'[c] + (r + 1), x); }));
    b.set('C1', '=NA()');
  });
});

test('the program\'s own functions', () => {
  check([
    ['=NSE(A1:A3,A1:A3)', 1], ['=NSE(A1:A3,B1:B3)', 0], ['=PBIAS({10;10},{9;9})', 10], ['=PBIAS({1;-1},{1;1})', '#DIV/0!: the observed total is zero'],
    ['=RMSE({1;2},{2;4})', Math.sqrt(2.5)], ['=MAE({1;2},{2;4})', 1.5], ['=RMSE(C1:C3,A1:A3)', 0],
    ['=NSE(A1:A3,B1:B4)', '#VALUE!: the two ranges are different sizes'], ['=NSE(1,A1:A3)', '#VALUE!: wanted two ranges'],
    ['=NSE({1;2;3},{1,2,3})', 1], ['=NSE({1;1},{1;2})', '#DIV/0!: the observed series does not vary'],
    ['=RMSE({1;"a";3},{1;1;1})', Math.sqrt(2)], ['=MAE({1;2},{1;"a"})', '#DIV/0!: fewer than two paired numbers'],
    ['=KGE(A1:A3,B1:B3)', '#DIV/0!: the observed series does not vary'], ['=KGE(A1:A3,A1:A3)', 1],
    ['=RSQUARED({1;2;3},{2;4;6})', 1], ['=RSQUARED({1;2;3},{2;2;2})', '#DIV/0!: a series does not vary'],
    ['=NSE(A1:A2,D1:E1)', '#DIV/0!: division by zero'],
    ['=CV(2,4)', 1 / 3], ['=CV(5)', '#DIV/0!: fewer than two numbers'], ['=CV(-1,1)', '#DIV/0!: the mean is zero'],
    ['=ZSCORE(5,{1;3})', 3], ['=ZSCORE("a",{1;3})', '#VALUE!: wanted a number'], ['=ZSCORE(1,{2;2})', '#DIV/0!: the range does not vary'],
    ['=CLAMP(15,10,0)', 10], ['=CLAMP(-1,0,10)', 0], ['=CLAMP(A1:A2,0,1)', '#VALUE!: wanted numbers'],
    ['=BETWEEN(10,10,0)', true], ['=LERP(0,10,1.5)', 15], ['=PERCENTCHANGE(-50,-25)', 0.5], ['=PERCENTCHANGE(0,5)', '#DIV/0!: the starting value is zero'],
    ['=WORDCOUNT("  two  words ")', 2], ['=WORDCOUNT("")', 0],
    ['=TEXTBETWEEN("key=[abc]","[","]")', 'abc'], ['=TEXTBETWEEN("abc","x","c")', '#N/A: the start text is not there'],
    ['=TEXTBETWEEN("a[b","[","]")', '#N/A: the end text is not there'], ['=TEXTBETWEEN("a[b","[","")', 'b'], ['=TEXTBETWEEN("abc","","c")', 'ab'],
  ], (b) => { ['1', '2', '3'].forEach((x, i) => { b.set('A' + (i + 1), x); b.set('C' + (i + 1), x); b.set('B' + (i + 1), '2'); }); b.set('E1', '=1/0'); });
});

test('regular expressions: ECMA-262 patterns in linear time', () => {
  check([
    ['=REGEXMATCH("abc","B")', false], ['=REGEXMATCH("abc","(")', '#VALUE!: that pattern is not a regular expression'],
    ['=REGEXGET("a1b22","[0-9]+")', '1'], ['=REGEXGET("ab","(a)(x)?",2)', '#N/A: no such group'], ['=REGEXGET("ab","(a)",5)', '#N/A: no such group'],
    ['=REGEXGET("ab","x")', '#N/A: no match'], ['=REGEXGET("a1b22","([a-z])(\\d+)$",2)', '22'],
    ['=REGEXSUB("a1b2","[0-9]","#")', 'a#b#'], ['=REGEXSUB("ab","(a)(b)","$2$1")', 'ba'], ['=REGEXSUB("ab","a","$$")', '$b'],
    ['=REGEXSUB("abc","b","[$`|$&|$\']")', 'a[a|b|c]c'], ['=REGEXSUB("2024-05","(?<y>\\d+)-(?<m>\\d+)","$<m>/$<y>")', '05/2024'],
    ['=REGEXSUB("aaa","a*","-")', '--'], ['=REGEXSUB("abc","","-")', '-a-b-c-'],
    ['=REGEXMATCH("a\nb","a.b")', false], ['=REGEXMATCH("a\nb","a\\sb")', true],
    ['=REGEXMATCH("foo bar","\\bbar$")', true], ['=REGEXMATCH("foobar","\\Bbar")', true], ['=REGEXMATCH("x","^$")', false],
    ['=REGEXGET("aaa","a+?")', 'a'], ['=REGEXGET("aaab","a{2}b")', 'aab'], ['=REGEXGET("abab","(?:ab){2,}")', 'abab'],
    ['=REGEXGET("cat dog","dog|cat")', 'cat'], ['=REGEXGET("xyz","[^x-y]")', 'z'], ['=REGEXGET("a.b",".\\..")', 'a.b'],
    ['=REGEXMATCH("aa","(a)\\1")', '#VALUE!: that pattern is not a regular expression'],
    ['=REGEXMATCH("ab","a(?=b)")', '#VALUE!: that pattern is not a regular expression'],
    ['=REGEXMATCH("a","a**")', '#VALUE!: that pattern is not a regular expression'],
    // Patterns that make a backtracking engine take exponential time.
    ['=REGEXMATCH(REPT("a",5000)&"b","^(a+)+$")', false], ['=REGEXMATCH(REPT("a",3000),"^(a|aa)*c")', false],
    ['=REGEXSUB(REPT("ab",2000),"(a|b|ab)*c","x")', 'ab'.repeat(2000)],
  ]);
});

test('text cases the engine hands over position by position', () => {
  check([['=SUM(LEN({"a","bb","ccc"}))', 6], ['=SUM(ROUND({1.25,2.5},1))', 3.8]]);
});

test('the linear matcher finds what the language\'s own engine finds', () => {
  const patterns = ['(a|ab)(c|bcd)(d*)', 'a*?b', '(a*)+b', '(a|b)*?b', 'x*', '(?:a|b)+', '^a|b$', '(\\d+)-(\\d+)',
    '[a-c]{2,3}', '(a)|b', '((a)|b)+', '\\w+@\\w+\\.com', '(?<n>o+)', '[^abc]+', 'a{0}b', '(a?)+?c', '\\s+', 'colou?r',
    '.*', '(ab|a)(bc|c)?', '\\bfoo\\b', '[\\d-]+', '[]a]', 'a|', '(z)((a+)?(b+)?(c))*', '(a)?(?:b(a))*', '\\x41\\u0042'];
  const texts = ['abcd', 'aab', 'xyz', 'ab12-34cd', 'abcabc', 'bbb', 'mail me@host.com now', 'fooo', 'a b\tc',
    'color colour', 'foo foobar foo', '1-2-3', '', ']a', 'zaacbbbcac', 'abab', 'AB'];
  const failures = [];
  for (const p of patterns) {
    const ours = R.compile(p, '');
    if (!ours) { failures.push(p + ': refused'); continue; }
    const re = new RegExp(p);
    for (const t of texts) {
      const a = re.exec(t), b = ours.exec(t, 0);
      const want = a ? JSON.stringify([...a]) : 'null', got = b ? JSON.stringify([...b]) : 'null';
      if (want !== got) failures.push(p + ' on ' + JSON.stringify(t) + ': ' + got + ', want ' + want);
    }
  }
  assert.deepEqual(failures, []);
});

test('approximate search of a long sorted range with gaps halves to the answer of the full walk', () => {
  let seed = 12345;
  const rand = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  for (let t = 0; t < 200; t++) {
    const n = 65 + Math.floor(rand() * 300);
    const cells = [];
    let x = 0;
    for (let i = 0; i < n; i++) {
      const r = rand();
      if (r < 0.2) cells.push(SV.BLANK);
      else if (r < 0.25) cells.push(SV.err('#N/A', 'x'));
      else { x += Math.floor(rand() * 3); cells.push(SV.num(x)); }
    }
    const range = new ArrayValue(n, 1, cells);
    const needle = SV.num(rand() * x * 1.2 - 1);
    let last = 0;
    range.each((v, i) => { if (v.type === 'number' && v.n <= needle.n) last = i + 1; });
    assert.equal(helpers.findIn(range, needle, true), last, 'case ' + t);
  }
  // A whole column holding a few sorted values.
  assert.equal(helpers.findIn(column('1', null, '3', null, '5'), SV.num(4), true), 3);
});

// Excel keeps no empty result in a formula cell: what reads it sees a 0,
// while an empty cell read inside a formula is still empty.
test('a formula that comes to an empty cell holds 0, as in Excel', () => {
  const b = new Book();
  b.set('A2', '5');
  const rows = [
    ['B1', '=A1', 0], ['B2', '=ISBLANK(B1)', false], ['B3', '=COUNT(B1)', 1], ['B4', '=B1&"x"', '0x'],
    ['B5', '=COUNTBLANK(B1)', 0], ['B6', '=IF(TRUE,A1)', 0], ['B7', '=INDEX(A1:A3,3)', 0],
    ['B8', '=ISBLANK(A1)', true], ['B9', '=A1&""', ''], ['B10', '=A1&"x"', 'x'], ['B11', '=A1:A1', 0],
  ];
  for (const [at, src] of rows) b.set(at, src);
  assert.deepEqual(rows.map(([at]) => b.v(at)), rows.map((row) => row[2]));
  // A cell that is emptied later turns its readers to 0, not empty.
  b.set('C1', '=A2'); b.set('A2', '');
  assert.equal(b.v('C1'), 0);
});

// A criterion or an exact lookup of a number finds a number apart from it
// only in its last bits, as a comparison does.
test('criteria and exact lookups take numbers equal to their last bits', () => {
  const b = new Book();
  b.set('A1', '=0.1+0.2'); b.set('B1', 'x'); b.set('A2', '0.5'); b.set('B2', 'y');
  const rows = [
    ['=COUNTIF(A1:A2,0.3)', 1], ['=COUNTIF(A1:A2,"=0.3")', 1], ['=COUNTIF(A1:A2,"<=0.3")', 1], ['=COUNTIF(A1:A2,"<0.3")', 0],
    ['=COUNTIF(A1:A2,">0.3")', 1], ['=MATCH(0.3,A1:A2,0)', 1], ['=VLOOKUP(0.3,A1:B2,2,FALSE)', 'x'],
  ];
  const got = rows.map(([f], i) => { b.set('H' + (i + 1), f); return [f, b.v('H' + (i + 1))]; });
  assert.deepEqual(got, rows);
});
