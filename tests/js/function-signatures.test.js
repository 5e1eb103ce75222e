'use strict';
// Every row of the function table takes the arguments Excel's function
// takes, and an argument left out means what it means in Excel.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book, plain } = require('../fixtures/engine/book.js');
const { loadPage } = require('./helpers/page.js');
const { functions: F, 'excel-functions': X } = loadPage('values', 'functions', 'excel-functions');

test('each row\'s argument counts are those of Excel\'s list', () => {
  const off = [];
  for (const name of X.names) {
    const row = F.lookup(name), sig = X.signature(name);
    if (!row) continue;
    const max = row.max === Infinity ? 255 : row.max;
    // A list may stop short of 255 where Excel's pairs or its formula length do.
    const maxOk = sig.list ? max >= 127 : max === sig.max;
    if (row.min !== sig.min || !maxOk) off.push(name + ' takes ' + row.min + '-' + row.max + ', Excel ' + sig.min + '-' + sig.max);
  }
  assert.deepEqual(off, []);
  for (const name of Object.keys(F.FUNCTIONS)) {
    if (!F.FUNCTIONS[name].native) assert.ok(X.has(name), name + ' is not one of Excel\'s functions');
  }
  assert.equal(X.signature('nosuch'), null);
  assert.deepEqual(X.signature('substitute'), { min: 3, max: 4, list: false });
});

// [a call leaving arguments out, the same call with what Excel takes for them].
const OMITTED = [
  ['=LEFT("abc")', '=LEFT("abc",1)'], ['=RIGHT("abc")', '=RIGHT("abc",1)'],
  ['=FIND("b","abcb")', '=FIND("b","abcb",1)'], ['=SEARCH("B","abcb")', '=SEARCH("B","abcb",1)'],
  ['=SUBSTITUTE("a-b-c","-","+")', '="a+b+c"'],
  ['=TRUNC(-2.75)', '=TRUNC(-2.75,0)'], ['=LOG(1000)', '=LOG(1000,10)'],
  ['=IF(FALSE,1)', '=FALSE'], ['=IF(TRUE,,2)', '=0'],
  ['=MATCH(2.5,{1,2,3})', '=MATCH(2.5,{1,2,3},1)'],
  ['=VLOOKUP(2.5,{1,"a";2,"b";3,"c"},2)', '=VLOOKUP(2.5,{1,"a";2,"b";3,"c"},2,TRUE)'],
  ['=HLOOKUP(2.5,{1,2,3;"a","b","c"},2)', '=HLOOKUP(2.5,{1,2,3;"a","b","c"},2,TRUE)'],
  ['=LOOKUP(2.5,{1,2,3})', '=2'],
  ['=XLOOKUP(9,{1,2,3},{4,5,6})', '=NA()'], ['=XMATCH(2,{3,2,1})', '=XMATCH(2,{3,2,1},0,1)'],
  ['=FIXED(1234.567)', '=FIXED(1234.567,2,FALSE)'],
  ['=RANK(2,{1,2,3})', '=RANK(2,{1,2,3},0)'],
  ['=PERCENTRANK({1,2,3,4},2.5)', '=PERCENTRANK({1,2,3,4},2.5,3)'],
  ['=CEILING.MATH(-2.5)', '=CEILING.MATH(-2.5,1,0)'], ['=FLOOR.MATH(-2.5)', '=FLOOR.MATH(-2.5,1,0)'],
  ['=CEILING.PRECISE(2.1)', '=CEILING.PRECISE(2.1,1)'], ['=ISO.CEILING(-2.1)', '=ISO.CEILING(-2.1,1)'],
  ['=DELTA(0)', '=DELTA(0,0)'], ['=GESTEP(-1)', '=GESTEP(-1,0)'], ['=BASE(5,2)', '="101"'],
  ['=PMT(0.01,12,1000)', '=PMT(0.01,12,1000,0,0)'], ['=PV(0.01,12,-100)', '=PV(0.01,12,-100,0,0)'],
  ['=FV(0.01,12,-100)', '=FV(0.01,12,-100,0,0)'], ['=NPER(0.01,-100,1000)', '=NPER(0.01,-100,1000,0,0)'],
  ['=RATE(12,-100,1000)', '=RATE(12,-100,1000,0,0,0.1)'], ['=IRR({-100,60,60})', '=IRR({-100,60,60},0.1)'],
  ['=IPMT(0.01,2,12,1000)', '=IPMT(0.01,2,12,1000,0,0)'], ['=PPMT(0.01,2,12,1000)', '=PPMT(0.01,2,12,1000,0,0)'],
  ['=DB(1000,100,5,1)', '=DB(1000,100,5,1,12)'], ['=DDB(1000,100,5,1)', '=DDB(1000,100,5,1,2)'],
  ['=VDB(1000,100,5,0,1)', '=VDB(1000,100,5,0,1,2,FALSE)'],
  ['=ROMAN(499)', '=ROMAN(499,0)'], ['=ADDRESS(2,3)', '=ADDRESS(2,3,1,TRUE)'],
  ['=SEQUENCE(3)', '=SEQUENCE(3,1,1,1)'], ['=SORT({3;1;2})', '=SORT({3;1;2},1,1,FALSE)'],
  ['=UNIQUE({1;1;2})', '=UNIQUE({1;1;2},FALSE,FALSE)'], ['=TEXTBEFORE("a-b-c","-")', '=TEXTBEFORE("a-b-c","-",1)'],
  ['=SWITCH(3,1,"a",2,"b")', '=NA()'], ['=BETA.DIST(0.5,2,3,TRUE)', '=BETA.DIST(0.5,2,3,TRUE,0,1)'],
  ['=BINOM.DIST.RANGE(10,0.5,4)', '=BINOM.DIST.RANGE(10,0.5,4,4)'], ['=COMPLEX(1,2)', '=COMPLEX(1,2,"i")'],
  ['=SUMIF({1,2,3},">1")', '=5'], ['=AVERAGEIF({1,2,3},">1")', '=2.5'],
  ['=WEEKDAY(45000)', '=WEEKDAY(45000,1)'], ['=NUMBERVALUE("1,234.5")', '=1234.5'],
  ['=INDEX({1,2,3},2)', '=INDEX({1,2,3},1,2,1)'], ['=DEC2BIN(5)', '="101"'], ['=ERF(1)', '=ERF(0,1)'],
  ['=Z.TEST({1,2,3,4},2)', '=Z.TEST({1,2,3,4},2,STDEV({1,2,3,4}))'],
  ['=TEXTJOIN(",",,"a","","b")', '="a,,b"'], ['=REGEXTEST("Abc","b")', '=REGEXTEST("Abc","b",0)'],
];

test('an argument left out means what it means in Excel', () => {
  const b = new Book();
  const off = [];
  OMITTED.forEach(([short, full], i) => {
    b.set('A' + (i + 1), short);
    b.set('B' + (i + 1), full);
    const got = plain(b.value('A' + (i + 1))), want = plain(b.value('B' + (i + 1)));
    const same = typeof got === 'number' && typeof want === 'number' ? Math.abs(got - want) <= 1e-12 * Math.max(1, Math.abs(want)) : got === want;
    if (!same || (typeof got === 'string' && got.startsWith('#') && !short.startsWith('=XLOOKUP') && !short.startsWith('=SWITCH'))) {
      off.push(short + ' = ' + JSON.stringify(got) + ', ' + full + ' = ' + JSON.stringify(want));
    }
  });
  assert.deepEqual(off, []);
});

test('arguments Excel allows are read as Excel reads them, and others refused with its counts', () => {
  const b = new Book();
  const cases = [
    ['=SUBSTITUTE("a-b-c","-","+",2)', 'a-b+c'], ['=SUBSTITUTE("a-b-c","-","+",3)', 'a-b-c'],
    ['=SUBSTITUTE("aaaa","aa","b",2)', 'aab'], ['=SUBSTITUTE("a-b","-","+",2.9)', 'a-b'],
    ['=SUBSTITUTE("a-b","-","+",0)', '#VALUE!'], ['=SUBSTITUTE("a-b","-","+","x")', '#VALUE!'],
    ['=SUBSTITUTE("a-b","","+",1)', 'a-b'], ['=SUBSTITUTE("a-b","-","+",1/0)', '#DIV/0!'],
    ['=SUBSTITUTE("a","b")', '#VALUE!'], ['=SUBSTITUTE("a","b","c",1,2)', '#VALUE!'],
    ['=ROUND(2.5)', '#VALUE!'], ['=ROUNDUP(2.1)', '#VALUE!'], ['=ROUNDDOWN(2.9)', '#VALUE!'],
    ['=CEILING(2.5)', '#VALUE!'], ['=FLOOR(2.5)', '#VALUE!'], ['=TRUNC(2.9)', 2],
    ['=XLOOKUP(2,{1;2},{"x";"y"},,4)', '#VALUE!'], ['=XLOOKUP(2,{1;2},{"x";"y"},,-2)', '#VALUE!'],
    ['=XLOOKUP(2,{1;2},{"x";"y"},,0,0)', '#VALUE!'], ['=XLOOKUP(2,{1;2},{"x";"y"},,0,3)', '#VALUE!'],
    ['=XLOOKUP(2,{1;2},{"x";"y"},,0,-2)', 'y'], ['=XLOOKUP(2,{1;2},{"x";"y"},,1.9,2)', 'y'], ['=XMATCH(2,{1;2},0,-3)', '#VALUE!'],
    ['=INDEX({1,2;3,4},2,1,1)', 3], ['=INDEX({1,2;3,4},2,1,2)', '#REF!'], ['=INDEX({1,2;3,4},2,1,"x")', '#VALUE!'],
  ];
  const off = [];
  cases.forEach(([f, want], i) => {
    b.set('A' + (i + 1), f);
    const got = plain(b.value('A' + (i + 1)));
    if (got !== want) off.push(f + ' = ' + JSON.stringify(got) + ', want ' + JSON.stringify(want));
  });
  assert.deepEqual(off, []);
  b.set('C1', '=ROUND(2.5)');
  assert.match(b.value('C1').message, /ROUND wants 2 arguments/);
});
