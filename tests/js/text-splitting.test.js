'use strict';
// TEXTSPLIT, TEXTBEFORE and TEXTAFTER: Excel's documented examples, the
// edge cases of splitting, and a padded block refused before it is built.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book } = require('../fixtures/engine/book.js');
require(require('./helpers/page.js').pageFile('functions'));

const HOOD = "Little red riding hood's red hood";
const QUOTE = 'Do. Or do not. There is no try. -Anonymous';

// The block a formula spills, as rows of plain values, or its error.
function spilled(b, at, f) {
  b.set(at, f);
  const own = b.value(at);
  if (own.type === 'error') return [own.code, own.message];
  const { col, row } = b.at(at);
  const store = b.store(b.sheets[0].id);
  const rows = [];
  for (let r = row; ; r++) {
    const v = store.value(col, r);
    if (r > row && v.type === 'blank') break;
    const line = [];
    for (let c = col; ; c++) {
      const x = store.value(c, r);
      if (c > col && x.type === 'blank') break;
      line.push(x.type === 'error' ? x.code : x.type === 'string' ? x.s : x.n);
    }
    rows.push(line);
  }
  return rows;
}

test('TEXTSPLIT: Excel\'s examples and the Part\'s edge cases', () => {
  const b = new Book();
  b.set('A1', QUOTE);
  const cases = [
    ['=TEXTSPLIT("Dakota Lennon Sanchez"," ")', [['Dakota', 'Lennon', 'Sanchez']]],
    ['=TEXTSPLIT("1,2,3;4,5,6",",",";")', [['1', '2', '3'], ['4', '5', '6']]],
    ['=TEXTSPLIT(A1,".")', [['Do', ' Or do not', ' There is no try', ' -Anonymous']]],
    ['=TEXTSPLIT(A1,{".","-"})', [['Do', ' Or do not', ' There is no try', ' ', 'Anonymous']]],
    ['=TEXTSPLIT(A1," ",".",TRUE)', [['Do', '#N/A', '#N/A', '#N/A'], ['Or', 'do', 'not', '#N/A'], ['There', 'is', 'no', 'try'], ['-Anonymous', '#N/A', '#N/A', '#N/A']]],
    ['=TEXTSPLIT("a,b;c",",",";",,,"-")', [['a', 'b'], ['c', '-']]],
    ['=TEXTSPLIT("a,,b",",",,TRUE)', [['a', 'b']]],
    ['=TEXTSPLIT("a,,b",{",",",,"})', [['a', 'b']]],
    ['=TEXTSPLIT("Apple","p",,,1)', [['A', '', 'le']]],
    ['=TEXTSPLIT("Apple","P",,,1)', [['A', '', 'le']]],
    ['=TEXTSPLIT("Apple","P")', [['Apple']]],
  ];
  const got = cases.map(([f], i) => [f, spilled(b, 'C' + (1 + 10 * i), f)]);
  assert.deepEqual(got, cases);
});

test('TEXTSPLIT refusals, and a block too large refused before it is built', () => {
  const b = new Book();
  b.set('A1', '=REPT(";",16000)&REPT(",",16000)');
  const rows = [
    ['=TEXTSPLIT("abc","","")', '#VALUE!', 'TEXTSPLIT needs a delimiter'],
    ['=TEXTSPLIT("abc",{"",""})', '#VALUE!', 'TEXTSPLIT needs a delimiter'],
    ['=TEXTSPLIT(",,",",",,TRUE)', '#CALC!', 'nothing is left'],
    ['=TEXTSPLIT("a,b",1/0)', '#DIV/0!', 'division by zero'],
    // 16,001 rows by 16,001 columns: the padded block would pass the cap
    ['=TEXTSPLIT(A1,",",";")', '#SPILL!', 'the result is larger than 1,000,000 cells'],
  ];
  const got = rows.map(([f], i) => { b.set('C' + (i + 1), f); const v = b.value('C' + (i + 1)); return [f, v.code, v.message]; });
  assert.deepEqual(got, rows);
});

test('TEXTBEFORE and TEXTAFTER: Excel\'s examples and the Part\'s edge cases', () => {
  const b = new Book();
  b.set('A1', HOOD);
  const rows = [
    ['=TEXTBEFORE(A1,"hood")', 'Little red riding '],
    ['=TEXTBEFORE(A1,"")', ''],
    ['=TEXTBEFORE(A1,"",-1)', HOOD],
    ['=TEXTBEFORE(A1,"red",2)', "Little red riding hood's "],
    ['=TEXTBEFORE(A1,"red",-2)', 'Little '],
    ['=TEXTBEFORE(A1,"Red",,FALSE)', '#N/A'],
    ['=TEXTBEFORE(A1,"red",3)', '#N/A'],
    ['=TEXTAFTER(A1,"hood")', "'s red hood"],
    ['=TEXTAFTER(A1,"")', HOOD],
    ['=TEXTAFTER(A1,"HOOD",1,1)', "'s red hood"],
    ['=TEXTAFTER(A1,"basket",1,0,0,"No match")', 'No match'],
    ['=TEXTAFTER(A1,"red",2)', ' hood'],
    ['=TEXTAFTER(A1,"red",-2)', " riding hood's red hood"],
    ['=TEXTBEFORE("a-b-c","-")', 'a'],
    ['=TEXTBEFORE("a-b-c","-",-1)', 'a-b'],
    ['=TEXTAFTER("a-b-c","-",2)', 'c'],
    ['=TEXTAFTER("a-b-c","-",3)', '#N/A'],
    ['=TEXTAFTER("a-b-c","-",3,,TRUE)', ''],
    ['=TEXTBEFORE("a-b-c","-",-3,,TRUE)', ''],
    ['=TEXTAFTER("aaa","aa",-1)', 'a'],
    ['=TEXTAFTER("a-b_c",{"_","-"},2)', 'c'],
  ];
  const got = rows.map(([f], i) => { b.set('C' + (i + 1), f); return [f, b.v('C' + (i + 1))]; });
  assert.deepEqual(got, rows);
  const errs = [
    ['=TEXTBEFORE("abc","b",0)', '#VALUE!', 'the instance number is not usable'],
    ['=TEXTBEFORE("abc","b",5)', '#VALUE!', 'the instance number is not usable'],
    ['=TEXTAFTER("abc","x")', '#N/A', 'no value'],
    ['=TEXTAFTER("abc",{"b",#N/A})', '#N/A', '#N/A'],
  ];
  const gotErr = errs.map(([f], i) => { b.set('D' + (i + 1), f); const v = b.value('D' + (i + 1)); return [f, v.code, v.message]; });
  assert.deepEqual(gotErr, errs);
});
