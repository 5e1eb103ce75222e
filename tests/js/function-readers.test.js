'use strict';
// The shared argument readers of the function modules, the registration of
// the first family module, how the engine reads the flags of a row, and
// every row of that module run over hostile arguments.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Book, plain } = require('../fixtures/engine/book.js');
const { loadPage } = require('./helpers/page.js');
loadPage('functions', 'function-library');
const F = globalThis.SheetFunctions;
const SV = globalThis.SheetValues;
const { ArrayValue, RangeValue, LAZY, ELEMENTWISE } = globalThis.SheetEvaluate;
const { Cells } = globalThis.SheetCells;
const R = F.read;

const arr = (rows, cols, ...cells) => new ArrayValue(rows, cols, cells.map((x) => (x === null ? SV.BLANK : typeof x === 'number' ? SV.num(x) : typeof x === 'string' ? SV.str(x) : x)));
const ctx = { cap: 1000000, array: (r, c, cells) => new ArrayValue(r, c, cells), grid: (v) => ({ rows: v.rows, cols: v.cols, get: (i, j) => v.at(i * v.cols + j) }) };

const FAMILY = ('COUNTIFS SUMIFS AVERAGEIFS MAXIFS MINIFS SUMPRODUCT IFS SWITCH IFNA ISERR ISLOGICAL ISNONTEXT ' +
  'ISEVEN ISODD TRUE FALSE N T ERROR.TYPE XLOOKUP XMATCH HLOOKUP LOOKUP ROWS COLUMNS ROW COLUMN ADDRESS ' +
  'OFFSET INDIRECT ' +
  'TEXT TEXTJOIN CONCATENATE CHAR CODE UNICHAR UNICODE CLEAN NUMBERVALUE FIXED ' +
  'EDATE EOMONTH DAYS DATEDIF NETWORKDAYS NETWORKDAYS.INTL WORKDAY WORKDAY.INTL HOUR MINUTE SECOND TIME ' +
  'WEEKDAY WEEKNUM ISOWEEKNUM DATEVALUE ' +
  'PMT FV PV NPER IPMT PPMT RATE NPV IRR SLN').split(' ');
// The dynamic arrays and the functions that call a LAMBDA, listed under Lookup.
const ARRAYS = ('SEQUENCE RANDARRAY TRANSPOSE MMULT UNIQUE SORT SORTBY FILTER MAP REDUCE SCAN BYROW BYCOL ' +
  'MAKEARRAY').split(' ');
// The maths, sample statistics and subtotal names of the module, all listed under math.
const MATHS = ('EXP LN LOG10 SIN COS TAN ASIN ACOS ATAN SINH COSH TANH DEGREES RADIANS FACT EVEN ODD PI LOG ' +
  'ATAN2 COMBIN PERMUT GCD LCM QUOTIENT MROUND CEILING.MATH FLOOR.MATH RAND RANDBETWEEN PRODUCT SUMSQ ' +
  'STDEV STDEVP VAR VARP STDEV.S STDEV.P VAR.S VAR.P GEOMEAN DEVSQ PERCENTILE PERCENTILE.INC PERCENTILE.EXC ' +
  'QUARTILE QUARTILE.INC QUARTILE.EXC RANK.EQ RANK RANK.AVG CORREL PEARSON SLOPE INTERCEPT RSQ ' +
  'FORECAST.LINEAR FORECAST COVARIANCE.P COVAR COVARIANCE.S MODE.SNGL MODE SUBTOTAL AGGREGATE').split(' ');
FAMILY.push(...MATHS);

test('single values: one, numArg, intArg, truthy, textArg', () => {
  const store = new Cells({ sheet: 1 });
  store.set(0, 1, '5');
  assert.equal(R.one(new RangeValue(store, 0, 0, 0, 0)), SV.BLANK, 'an empty one-cell range is a blank');
  assert.deepEqual(R.one(arr(2, 1, 1, 2)), SV.err('#VALUE!', 'a single value was wanted, not a range'));
  assert.deepEqual(R.one(new RangeValue(store, 0, 1, 0, 1)), SV.num(5));
  const rows = [
    [SV.str(' 12 '), 12], [SV.str('1,000'), SV.err('#VALUE!', 'that is not a number')], [SV.bool(true), 1],
    [SV.BLANK, 0], [SV.str('-1.5e2'), -150],
    // empty text reads as the values module reads it, as Excel's ""+1 does
    [SV.str(''), SV.err('#VALUE!', 'that is not a number')], [SV.err('#N/A', 'x'), SV.err('#N/A', 'x')],
    [arr(1, 1, 7), 7], [arr(1, 2, 1, 2), SV.err('#VALUE!', 'a single value was wanted, not a range')],
  ];
  for (const [v, want] of rows) assert.deepEqual(R.numArg(v), want, JSON.stringify(v));
  assert.equal(R.intArg(SV.num(-2.7)), -2);
  assert.equal(R.intArg(SV.num(2.7)), 2);
  for (const [v, want] of [[SV.str('TRUE'), false], [SV.str('1'), true], [SV.BLANK, false], [SV.num(0), false],
    [SV.num(-3), true], [SV.bool(true), true], [undefined, false]]) assert.equal(R.truthy(v), want, JSON.stringify(v));
  assert.deepEqual(R.textArg(SV.num(1.5)), SV.str('1.5'));
  assert.deepEqual(R.textArg(SV.bool(false)), SV.str('FALSE'));
  assert.equal(R.textOf(SV.BLANK), '');
});

test('lists of numbers: nums, pool, given', () => {
  const omitted = globalThis.SheetEvaluate.OMITTED;
  assert.deepEqual(R.nums([SV.num(1), SV.str('2'), SV.bool(true)]), [1, 2, 1]);
  assert.deepEqual(R.nums([SV.num(1), SV.str('x'), SV.err('#N/A')], 0, 1), [1], 'the end position is exclusive');
  assert.deepEqual(R.nums([SV.num(1), SV.str('x')]), SV.err('#VALUE!', 'that is not a number'));
  assert.deepEqual(R.pool([arr(1, 4, 1, 'x', SV.bool(true), null), SV.num(3)]), [1, 3]);
  const div0 = SV.err('#DIV/0!', 'division by zero');
  assert.equal(R.pool([arr(1, 2, 1, div0)]), div0);
  assert.equal(R.given([SV.num(1), omitted], 1), false);
  assert.equal(R.given([SV.num(1)], 1), false);
  assert.equal(R.given([SV.num(1), SV.BLANK], 1), true);
  assert.equal(R.dateNum(19737).format.kind, 'date');
  assert.equal(R.NA().message, 'no value');
  assert.equal(R.numErr('x').code, '#NUM!');
});

test('blocks: gridArg, block, spillIfOver, part, cellsOf', () => {
  const g = R.gridArg(SV.num(4), ctx);
  assert.equal(g.rows, 1);
  assert.deepEqual(g.get(0, 0), SV.num(4));
  assert.deepEqual(R.block(ctx, 0, 3, []), SV.err('#CALC!', 'the result has no cells'));
  assert.deepEqual(R.block(ctx, 1000, 1001, []), SV.err('#SPILL!', 'the result is larger than 1,000,000 cells'));
  assert.equal(R.spillIfOver(ctx, 1000000), null);
  assert.equal(R.spillIfOver(ctx, 1000001).code, '#SPILL!');
  const b = arr(2, 3, 1, 2, 3, 4, 5, 6);
  const p = R.part(ctx, ctx.grid(b), 1, 2, 1, 3);
  assert.deepEqual([p.rows, p.cols, p.cells.map((v) => v.n)], [1, 2, [5, 6]]);
  assert.deepEqual(R.part(ctx, ctx.grid(b), 1, 1, 0, 3), SV.err('#CALC!', 'the result has no cells'));
  // A whole column of a sheet is refused before a cell is read.
  const never = { rows: 1048576, cols: 16384, get: () => { throw new Error('read'); } };
  assert.equal(R.part(ctx, never, 0, 1048576, 0, 16384).code, '#SPILL!');
  assert.deepEqual(R.cellsOf(ctx.grid(arr(1, 2, null, 'x'))).map(plain), ['', 'x']);
});

test('registration: 521 names, the family under its catalogue headings, no name registered twice', () => {
  assert.equal(Object.keys(F.FUNCTIONS).length, 521);
  for (const name of FAMILY) assert.ok(F.lookup(name), name + ' is in the table');
  const L = globalThis.SheetFunctionLibrary;
  const heading = { COUNTIFS: 'math', SUMIFS: 'math', AVERAGEIFS: 'math', MAXIFS: 'math', MINIFS: 'math', SUMPRODUCT: 'math' };
  for (const n of 'IFS SWITCH IFNA ISERR ISLOGICAL ISNONTEXT ISEVEN ISODD TRUE FALSE N T ERROR.TYPE'.split(' ')) heading[n] = 'logical';
  for (const n of 'XLOOKUP XMATCH HLOOKUP LOOKUP ROWS COLUMNS ROW COLUMN ADDRESS OFFSET INDIRECT'.split(' ')) heading[n] = 'lookup';
  for (const n of FAMILY.slice(FAMILY.indexOf('EDATE'), FAMILY.indexOf('PMT'))) heading[n] = 'date';
  for (const n of 'TEXT TEXTJOIN CONCATENATE CHAR CODE UNICHAR UNICODE CLEAN NUMBERVALUE FIXED'.split(' ')) heading[n] = 'text';
  for (const n of 'PMT FV PV NPER IPMT PPMT RATE NPV IRR SLN'.split(' ')) heading[n] = 'financial';
  for (const n of MATHS) heading[n] = 'math';
  for (const name of FAMILY) assert.equal(L.categoryOf(name), heading[name], name);
  for (const name of ARRAYS) assert.equal(L.categoryOf(name), 'lookup', name);
  // The family modules add these names, each exactly once, and none of the
  // program's own.
  const fresh = Object.create(null);
  const seen = [];
  const saved = F.add;
  const sandbox = Object.assign({}, F, { FUNCTIONS: fresh, add: (t) => { for (const k of Object.keys(t)) { if (fresh[k] || F.NATIVE[k]) seen.push(k); fresh[k] = t[k]; } } });
  const g = globalThis;
  const real = g.SheetFunctions;
  g.SheetFunctions = sandbox;
  const dir = path.join(__dirname, '..', '..', 'src', 'calc', 'functions');
  try {
    for (const file of fs.readdirSync(dir).filter((f) => f.endsWith('.js') && f !== 'argument-readers.js').sort()) {
      delete require.cache[require.resolve(path.join(dir, file))];
      require(path.join(dir, file));
    }
  } finally {
    g.SheetFunctions = real;
    F.add = saved;
  }
  assert.deepEqual(seen, []);
  for (const name of FAMILY.concat(ARRAYS)) assert.ok(fresh[name], name + ' comes from a family module');
});

test('the engine reads laziness, element-wise calling and errors from the rows', () => {
  assert.equal(LAZY.has('IFS'), true);
  assert.equal(LAZY.has('SUM'), false);
  assert.deepEqual([...LAZY].sort(), ['CHOOSE', 'IF', 'IFERROR', 'IFNA', 'IFS', 'SWITCH']);
  for (const n of ['N', 'ISEVEN', 'ISERR', 'IFNA', 'ABS', 'LEFT']) assert.equal(ELEMENTWISE.has(n), true, n);
  for (const n of ['T', 'SUMIFS', 'XLOOKUP']) assert.equal(ELEMENTWISE.has(n), false, n);
  const b = new Book();
  let calls = 0;
  F.add({ PROBE: { min: 1, max: 1, each: true, run: (a) => { calls++; return a[0]; } } });
  try {
    b.set('A1', '1'); b.set('A2', '2'); b.set('A3', '="x"+1');
    // Lazy: the branch not taken is never evaluated.
    b.set('B1', '=IFS(TRUE,1,TRUE,PROBE(7))');
    assert.equal(calls, 0);
    // Element-wise: one call per position, an error position passed on without a call.
    b.set('B2', '=PROBE(A1:A3)');
    assert.equal(calls, 2);
    const v = b.value('B2');
    assert.equal(b.v('B2'), 1);
    assert.equal(v.type, 'number');
    assert.equal(b.v('B4'), '#VALUE!');
    // seesErrors: ISERR is handed the error position.
    b.set('C1', '=ISERR(A1:A3)');
    assert.deepEqual([b.v('C1'), b.v('C2'), b.v('C3')], [false, false, true]);
  } finally {
    delete F.FUNCTIONS.PROBE;
  }
});

test('arrays rows calculate blocks in a legacy formula; places rows make no cycle', () => {
  const b = new Book();
  for (let i = 1; i <= 8; i++) { b.set('A' + i, String(i)); b.set('B' + i, String(10 * i)); }
  const s = b.store(1);
  const legacy = (where, src) => { const at = b.at(where); s.set(at.col, at.row, src); s.markLegacy(at.col, at.row); b.engine.recalcFrom(['1:' + at.col + ':' + at.row]); };
  legacy('D2', '=SUMPRODUCT((A1:A8>5)*B1:B8)');
  assert.equal(b.v('D2'), 210, 'Excel evaluates the arguments as arrays');
  legacy('D3', '=SUM((A1:A8>5)*B1:B8)');
  assert.equal(b.v('D3'), 0, 'other rows still take the cell in line');
  b.set('A13', '=ROW(A13)');
  assert.equal(b.v('A13'), 13);
  b.set('C5', '=ROWS(A1:C10)+COLUMN(C5)');
  assert.equal(b.v('C5'), 13);
  b.set('E19', '=ROW(INDIRECT("12:23"))');
  assert.equal(b.v('E19'), 12, 'a whole-row place around the formula is no cycle');
  b.set('F1', '=SUM(F1:F3)');
  assert.equal(b.v('F1'), '#CYCLE!', 'reading a value is still one');
  // A place-only read still follows edits there.
  F.add({ PLACE: { min: 1, max: 1, refs: true, places: true, run: (a, ctx) => { const r = ctx.locate(0); return SV.isError(r) ? r : r.at(0); } } });
  try {
    b.set('G1', '=PLACE(H1)');
    b.set('H1', '5');
    assert.equal(b.v('G1'), 5);
    b.set('H1', '6');
    assert.equal(b.v('G1'), 6);
    b.set('G2', '=PLACE(G2)');
    assert.notEqual(b.v('G2'), '#CYCLE!');
  } finally {
    delete F.FUNCTIONS.PLACE;
  }
});

test('a block where one value is wanted: the cell in line in a legacy formula, refused in any other', () => {
  const b = new Book();
  for (let i = 1; i <= 4; i++) b.set('A' + i, String(i / 4));
  b.set('C9', '2');
  b.set('D9', '0.75');
  const s = b.store(1);
  const legacy = (where, src) => { const at = b.at(where); s.set(at.col, at.row, src); s.markLegacy(at.col, at.row); b.engine.recalcFrom(['1:' + at.col + ':' + at.row]); };
  const oneValue = 'a single value was wanted, not a range';
  // [cell, formula, legacy, value or error code, message]
  const rows = [
    ['B3', '=FISHER(A:A)', true, 0.5 * Math.log(1.75 / 0.25)],
    ['B2', '=FISHER(A1:A4)', true, 0.5 * Math.log(1.5 / 0.5)],
    ['C4', '=FLOOR.PRECISE(1.3,$9:$9)', true, 0],
    ['D4', '=FLOOR.PRECISE(1.3,C9:D9)', true, 0.75],
    ['B7', '=FISHER(A1:A4)', true, '#VALUE!', 'the range is not in line with this cell'],
    ['E2', '=FISHER(A1:B4)', true, '#VALUE!', 'the range is not in line with this cell'],
    ['F2', '=FISHER(A1:A4)', false, '#VALUE!', oneValue],
  ];
  for (const [at, src, old, want, message] of rows) {
    if (old) legacy(at, src); else b.set(at, src);
    const v = b.value(at);
    if (typeof want === 'number') assert.ok(v.type === 'number' && Math.abs(v.n - want) < 1e-15, at + ' ' + src + ': ' + JSON.stringify(v));
    else assert.deepEqual([v.code, v.message], [want, message], at + ' ' + src);
  }
  assert.deepEqual(R.one(new RangeValue(b.store(1), 0, 0, 0, 3)), SV.err('#VALUE!', oneValue), 'outside a calculation');
});

test('FIND and SEARCH in a formula read from Excel: not found is #VALUE!, SEARCH reads wildcards', () => {
  const b = new Book();
  const s = b.store(1);
  const legacy = (where, src) => { const at = b.at(where); s.set(at.col, at.row, src); s.markLegacy(at.col, at.row); b.engine.recalcFrom(['1:' + at.col + ':' + at.row]); };
  // [formula, Excel's answer, the program's own formula's answer]
  const rows = [
    ['=FIND("Ana","Banana")', '#VALUE!', 0],
    ['=FIND("ana","Banana")', 2, 2],
    ['=SEARCH("ana","ana",2)', '#VALUE!', 0],
    ['=FIND("Jude","Hey Jude",17)', '#VALUE!', 0],
    ['=SEARCH("ns??i","Einstein")', 3, 0],
    ['=SEARCH("ns*i","Einstein")', 3, 0],
    ['=SEARCH("ns?i","Einstein")', '#VALUE!', 0],
    ['=SEARCH("*~?","Late?")', 1, 0],
    ['=SEARCH("~?","Late?")', 5, 0],
    ['=SEARCH("Lat???","Late")', '#VALUE!', 0],
    ['=SEARCH("~~*","Ho*la")', '#VALUE!', 0],
    ['=SEARCH("~~","Hi ~Bang!")', 4, 0],
    ['=SEARCH("~","Hi ~Bang!")', 1, 4],
    ['=SEARCH("~d","My dear")', 4, 0],
    ['=SEARCH("国?港","中国香港")', 2, 0],
    ['=FIND("?","Late?")', 5, 5],
    ['=SEARCH("a*","xxA",2)', 3, 0],
  ];
  const shown = (v) => (v.type === 'error' ? v.code : v.n);
  rows.forEach(([src, excel, own], i) => {
    legacy('A' + (i + 1), src);
    b.set('B' + (i + 1), src);
    assert.deepEqual([shown(b.value('A' + (i + 1))), shown(b.value('B' + (i + 1)))], [excel, own], src);
  });
});

test('ctx.tick stops a long loop of a function at the time budget', () => {
  let clock = 0;
  const b = new Book(['Sheet1'], { now: () => (clock += 1), budget: { cellMs: 5000, totalMs: 60000 } });
  F.add({ SPIN: { min: 0, max: 0, run: (a, ctx) => { for (;;) ctx.tick(); } } });
  try {
    b.set('A1', '=SPIN()');
    const v = b.value('A1');
    assert.equal(v.code, '#CALC!');
    assert.match(v.message, /took too long to calculate \(more than 5 seconds\)/);
  } finally {
    delete F.FUNCTIONS.SPIN;
  }
});

test('every row of the family answers a value over hostile arguments', () => {
  const b = new Book();
  b.set('A1', '1E+308');
  b.set('A2', 'NaN');
  b.set('A3', '=1/0');
  b.set('B1', 'x');
  const hostile = ['1E+308', '-1E+308', 'A2', '"NaN"', '', 'A3', '#N/A', 'A:A', '1:1', '{1,2;3,4}', 'A1:B3', '1E+9', '-1E+300', 'TRUE'];
  const thrown = [];
  let row = 1;
  for (const name of FAMILY) {
    const e = F.lookup(name);
    const most = Math.min(e.max, 6);
    for (let n = e.min; n <= most; n++) {
      for (const h of hostile) {
        const args = [];
        for (let i = 0; i < n; i++) args.push(i % 2 === 0 ? h : hostile[(hostile.indexOf(h) + i) % hostile.length]);
        const src = '=' + name + '(' + args.join(',') + ')';
        const at = 'D' + row++;
        b.set(at, src);
        const v = b.value(at);
        if (!v || (v.type === 'error' && v.code === '#ERROR!')) thrown.push(src + ' -> ' + (v && v.message));
      }
    }
  }
  assert.deepEqual(thrown, []);
});
