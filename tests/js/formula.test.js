'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');
const { formula: F } = loadPage('formula');

// A tree written compactly: refs and ranges in A1 form, calls as NAME(args),
// operators in prefix form, so one row of a table shows one tree.
function show(n) {
  switch (n.k) {
    case 'num':
      return String(n.v);
    case 'str':
      return JSON.stringify(n.v);
    case 'bool':
      return n.v ? 'TRUE' : 'FALSE';
    case 'err':
      return n.code;
    case 'ref':
      return (n.sheetName !== undefined ? '[' + n.sheetName + ']' : '') +
        (n.absCol ? '$' : '') + F.lettersFromCol(n.col) + (n.absRow ? '$' : '') + (n.row + 1);
    case 'range':
      return (n.sheetName !== undefined ? '[' + n.sheetName + ']' : '') + F.a1(n.c1, n.r1) + ':' + F.a1(n.c2, n.r2);
    case 'name':
      return 'name:' + n.v;
    case 'call':
      return n.name + '(' + n.args.map(show).join(' ') + ')';
    case 'apply':
      return 'apply(' + show(n.fn) + ' | ' + n.args.map(show).join(' ') + ')';
    case 'bin':
      return '(' + n.op + ' ' + show(n.l) + ' ' + show(n.r) + ')';
    case 'un':
      return '(u' + n.op + ' ' + show(n.e) + ')';
    case 'pct':
      return '(% ' + show(n.e) + ')';
    case 'spill':
      return '(# ' + show(n.e) + ')';
    case 'arrlit':
      return '{' + n.rows.map((r) => r.map(show).join(',')).join(';') + '}';
    case 'omit':
      return '_';
    default:
      throw new Error('unknown node ' + n.k);
  }
}

function outcome(src) {
  try {
    return show(F.parse(src));
  } catch (e) {
    return 'error: ' + e.message;
  }
}

test('parse: trees of the formula language', () => {
  const rows = [
    // sheets, bare and quoted, also where the name looks like an address
    ['=Q1!A1', '[Q1]A1'],
    // TRUE and FALSE are literals, and functions when called
    ['=TRUE()', 'TRUE()'],
    ['=NOT(FALSE)', 'NOT(FALSE)'],
    ["='Q3 figures'!B2", '[Q3 figures]B2'],
    ["='It''s'!A1", "[It's]A1"],
    ['=Data!A1:B2', '[Data]A1:B2'],
    ['=Données!A1', '[Données]A1'],
    ['=1+é', '(+ 1 name:é)'],
    ['=Sheet1!$A$1+1', '(+ [Sheet1]$A$1 1)'],
    // references and calls
    ['=LOG10(100)', 'LOG10(100)'],
    ['=A1(2)', 'A1(2)'],
    ['=B4:A1', 'A1:B4'],
    ['=$B$4:A1', 'A1:B4'],
    ['=TAX2019', 'TAX2019'],
    ['=a1+$b$2', '(+ A1 $B$2)'],
    ['=A0', 'name:A0'],
    ['=ABCD1', 'name:ABCD1'],
    ['=A12345678', 'name:A12345678'],
    ['=XFD1048576', 'XFD1048576'],
    ['=sum(a1:a3)', 'SUM(A1:A3)'],
    ['=_xlfn._xlws.SORT(A1:A3)', 'SORT(A1:A3)'],
    ['=_xlfn.LET(_xlpm.x, 1, _xlpm.x+1)', 'LET(name:x 1 (+ name:x 1))'],
    ['=_XLFN.STDEV.S(A1:A2)', 'STDEV.S(A1:A2)'],
    ['=Rate', 'name:Rate'],
    ['=LAMBDA(x, x+1)(3)', 'apply(LAMBDA(name:x (+ name:x 1)) | 3)'],
    ['=LAMBDA(1)()', 'apply(LAMBDA(1) | )'],
    ['=F(,)', 'F(_ _)'],
    ['=F()', 'F()'],
    ['=IF(A1,,2)', 'IF(A1 _ 2)'],
    ['=IF(A1,2,)', 'IF(A1 2 _)'],
    // precedence and grouping
    ['=1-2-3', '(- (- 1 2) 3)'],
    ['=2^3^2', '(^ 2 (^ 3 2))'],
    ['=-2^2', '(^ (u- 2) 2)'],
    ['=2^-1', '(^ 2 (u- 1))'],
    ['=1+2*3^2', '(+ 1 (* 2 (^ 3 2)))'],
    ['=A1&"x"=B1', '(= (& A1 "x") B1)'],
    ['=1<2<>3', '(<> (< 1 2) 3)'],
    ['=1<=2', '(<= 1 2)'],
    ['=1>=2', '(>= 1 2)'],
    ['=2^50%', '(^ 2 (% 50))'],
    ['=-50%', '(u- (% 50))'],
    ['=--A1', '(u- (u- A1))'],
    ['=+A1', '(u+ A1)'],
    ['=50%%', '(% (% 50))'],
    ['=(1+2)*3', '(* (+ 1 2) 3)'],
    ['= 1 +\t2\n', '(+ 1 2)'],
    // literals
    ['="a""b"', '"a\\"b"'],
    ['=""', '""'],
    ['=true', 'TRUE'],
    ['=False', 'FALSE'],
    ['=#N/A', '#N/A'],
    ['=#NUM!', '#NUM!'],
    ['=#DIV/0!+#SPILL!', '(+ #DIV/0! #SPILL!)'],
    ['=.5', '0.5'],
    ['=1.5e3', '1500'],
    ['=2E-2', '0.02'],
    ['=1,5', 'error: unexpected ,'],
    // spill
    ['=A1#', '(# A1)'],
    ['=(A1)#', '(# A1)'],
    ['=Data!A1#', '(# [Data]A1)'],
    ['=A1:B2#', '(# A1:B2)'],
    ['=Name#', '(# name:Name)'],
    ['=SUM(A1#)', 'SUM((# A1))'],
    // array constants
    ['={1,2;3,4}', '{1,2;3,4}'],
    ['={-1,+2}', '{-1,2}'],
    ['={"a",TRUE;#N/A,false}', '{"a",TRUE;#N/A,FALSE}'],
    // only the first "=" goes
    ['A1+1', '(+ A1 1)'],
    ['==1', 'error: unexpected ='],
  ];
  for (const [src, want] of rows) assert.equal(outcome(src), want, src);
});

test('parse: failures carry their message', () => {
  const rows = [
    ['=SUM(A:A1)', 'expected ), got :'],
    ['=SUM(A:XFE)', 'expected ), got :'],
    ['=A1 B1', 'unexpected B1'],
    ['=1.', 'unexpected character "." at 2'],
    ['=A1 ~', 'unexpected character "~" at 4'],
    ['=1+[', 'unexpected character "[" at 3'],
    ['=Table1[Col]', 'unexpected character "[" at 7'],
    ['=A1:Data!B2', 'expected ref, got Data'],
    ['=Data!A1:Data!B2', 'expected ref, got Data'],
    ['=Data!B', 'expected ref, got B'],
    ['=Data!', 'expected ref, got the end of the formula'],
    ['=A1:', 'expected ref, got the end of the formula'],
    ['=A1:B2:C3', 'unexpected :'],
    ['=1:0', 'unexpected :'],
    ['=SUM(1', 'expected ), got the end of the formula'],
    ['=(1', 'expected ), got the end of the formula'],
    ['=1)', 'unexpected )'],
    ['=1+', 'unexpected the end of the formula'],
    ['=*1', 'unexpected *'],
    ['=TRUE(', 'unexpected the end of the formula'],
    ['=SUM(A1:B2)#', 'unexpected #'],
    ['=1#', 'unexpected #'],
    ['=A1##', 'unexpected #'],
    ['=#n/a', 'unexpected #'],
    ['=#NULL!', 'unexpected #'],
    ['=LAMBDA(x,x)(1,)', 'unexpected )'],
    ['="abc', 'unterminated string'],
    ['="a""', 'unterminated string'],
    ["='Data!A1", 'unterminated sheet name'],
    ["='Data'A1", 'a quoted sheet name needs a ! after it'],
    ["='Data' !A1", 'a quoted sheet name needs a ! after it'],
    ['={1,2;3}', 'the rows of an array constant must be the same length'],
    ['={1;2,3}', 'the rows of an array constant must be the same length'],
    ['={}', 'an array constant holds numbers, text, TRUE, FALSE and errors'],
    ['={A1}', 'an array constant holds numbers, text, TRUE, FALSE and errors'],
    ['={{1}}', 'an array constant holds numbers, text, TRUE, FALSE and errors'],
    ['={1,}', 'an array constant holds numbers, text, TRUE, FALSE and errors'],
    ['={-"a"}', 'a sign in an array constant needs a number'],
    ['={--1}', 'a sign in an array constant needs a number'],
    ['={1 2}', 'expected , ; or } in an array constant'],
    ['={1', 'expected , ; or } in an array constant'],
    ['=', 'an empty formula'],
    ['=   ', 'an empty formula'],
    ['', 'an empty formula'],
    ['=1\u00a0+1', 'unexpected character "\u00a0" at 2'],
    ['=1+\ud83d\ude00', 'unexpected character "\ud83d\ude00" at 3'],
  ];
  for (const [src, want] of rows) assert.equal(outcome(src), 'error: ' + want, src);
});

test('tokenize: kinds, values, positions and raw text', () => {
  const toks = F.tokenize('_xlfn.SUM(\'A b\'!$A$1, "x""y") <> #REF!');
  assert.deepEqual(toks, [
    { t: 'name', v: 'SUM', at: 0, raw: '_xlfn.SUM' },
    { t: '(', v: '(', at: 9 },
    { t: 'sheet', v: 'A b', at: 10, raw: "'A b'!" },
    { t: 'ref', v: '$A$1', at: 16 },
    { t: ',', v: ',', at: 20 },
    { t: 'str', v: 'x"y', at: 22 },
    { t: ')', v: ')', at: 28 },
    { t: 'op', v: '<>', at: 30 },
    { t: 'err', v: '#REF!', at: 33 },
    { t: 'end', v: null, at: 38 },
  ]);
  const kinds = (s) => F.tokenize(s).map((t) => t.t + ':' + t.v).join(' ');
  const rows = [
    ['IT4!A1', 'sheet:IT4 ref:A1 end:null'],
    ['Sheet.1!A1', 'sheet:Sheet.1 ref:A1 end:null'],
    ['A1:B2', 'ref:A1 ::: ref:B2 end:null'],
    ['A1_x', 'name:A1_x end:null'],
    ['A1.5', 'ref:A1 num:0.5 end:null'],
    ['1e5e', 'num:100000 name:e end:null'],
    ['1e+', 'num:1 name:e op:+ end:null'],
    ['{1;2}', '{:{ num:1 ;:; num:2 }:} end:null'],
    ['a%#', 'name:a op:% op:# end:null'],
    ['<=>=<> < >', 'op:<= op:>= op:<> op:< op:> end:null'],
    ['_xlpm.x', 'name:x end:null'],
    ['_xlws._xlfn.FILTER', 'name:FILTER end:null'],
    ['_xlfn.', 'name:_xlfn. end:null'],
  ];
  for (const [src, want] of rows) assert.equal(kinds(src), want, src);
});

test('addresses', () => {
  assert.deepEqual(F.parseA1('$b$7'), { col: 1, row: 6, absCol: true, absRow: true });
  assert.deepEqual(F.parseA1('C$3'), { col: 2, row: 2, absCol: false, absRow: true });
  for (const bad of ['ABCD1', 'A', '1', 'A0', 'A12345678', ' A1', 'A1 ', '$$A1', 'A1$', '', 'É1']) {
    assert.equal(F.parseA1(bad), null, bad);
  }
  const cols = [[0, 'A'], [25, 'Z'], [26, 'AA'], [51, 'AZ'], [52, 'BA'], [701, 'ZZ'], [702, 'AAA'], [16383, 'XFD']];
  for (const [col, letters] of cols) {
    assert.equal(F.lettersFromCol(col), letters);
    assert.equal(F.colFromLetters(letters), col);
  }
  assert.equal(F.a1(2, 9), 'C10');
});

test('precedents keeps ranges whole and copies sheet only when set', () => {
  const tree = F.parse('=SUM(A1:B2)+Data!C3');
  let refs = [];
  let ranges = [];
  F.precedents(tree, refs, ranges);
  assert.deepEqual(ranges, [{ c1: 0, r1: 0, c2: 1, r2: 1 }]);
  assert.deepEqual(refs, [{ col: 2, row: 2 }]);

  tree.r.sheet = 7;
  tree.l.args[0].sheet = null;
  refs = [];
  ranges = [];
  F.precedents(tree, refs, ranges);
  assert.deepEqual(ranges, [{ c1: 0, r1: 0, c2: 1, r2: 1, sheet: null }]);
  assert.deepEqual(refs, [{ col: 2, row: 2, sheet: 7 }]);

  // in order of writing, through every kind that reads; arrays and names are not looked at
  refs = [];
  ranges = [];
  F.precedents(F.parse('=-A1%+B1#&LAMBDA(x,C1)(D1)+{1}+Name+E1:F9'), refs, ranges);
  assert.deepEqual(refs.map((r) => F.a1(r.col, r.row)), ['A1', 'B1', 'C1', 'D1']);
  assert.deepEqual(ranges, [{ c1: 4, r1: 0, c2: 5, r2: 8 }]);

  refs = [];
  ranges = [];
  F.precedents(F.parse('=SUM(A1:A1000000)'), refs, ranges);
  assert.equal(ranges.length, 1);
  assert.equal(refs.length, 0);
});

test('hostile text fails with a message of the language, never a crash', () => {
  const deep = (n) => '=' + '('.repeat(n) + '1' + ')'.repeat(n);
  assert.equal(outcome(deep(100)), '1');
  assert.equal(outcome(deep(100000)), 'error: the formula is nested too deeply');
  assert.equal(outcome('=' + '-'.repeat(100000) + '1'), 'error: the formula is nested too deeply');
  assert.equal(outcome('=' + '2^'.repeat(100000) + '2'), 'error: the formula is nested too deeply');
  assert.equal(outcome('=' + 'F('.repeat(100000)), 'error: the formula is nested too deeply');
  assert.equal(outcome('=1' + '%'.repeat(100000)), 'error: the formula is nested too deeply');
  assert.equal(outcome('=F(1)' + '(1)'.repeat(100000)), 'error: the formula is nested too deeply');
  // a left-leaning chain needs no recursion to build, but walking it would
  assert.equal(outcome('=' + 'A1+'.repeat(300000) + '1'), 'error: the formula is nested too deeply');
  const long = '=' + 'A1+'.repeat(500) + '1';
  assert.match(outcome(long), /^\(\+/);
  assert.equal(outcome('="' + 'x'.repeat(1 << 20) + '"').length, (1 << 20) + 2);
  assert.equal(outcome('="' + 'x'.repeat(1 << 20)), 'error: unterminated string');

  // random text: every failure is one of the language's own messages
  let seed = 12345;
  const rand = () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 4294967296);
  const alphabet = 'A1$:!\'"#(),;{}+-*/^&=<>%. \tE_x9Zé\u0000\uffff';
  for (let n = 0; n < 5000; n++) {
    let s = '=';
    const len = 1 + Math.floor(rand() * 30);
    for (let i = 0; i < len; i++) {
      s += rand() < 0.1 ? String.fromCharCode(Math.floor(rand() * 65536)) : alphabet[Math.floor(rand() * alphabet.length)];
    }
    try {
      F.parse(s);
    } catch (e) {
      assert.ok(isLanguageFailure(e), JSON.stringify(s) + ' gave ' + e);
    }
  }
});

test('formulas Excel saved: each parses, or fails only on a form the language leaves out', () => {
  const fs = require('node:fs');
  const path = require('node:path');
  const file = path.join(__dirname, '..', 'fixtures', 'formulas', 'excel-calc.tsv');
  // ranges with a function call at an end
  const leftOut = /:[A-Za-z.]+\(|\):/;
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    if (!line) continue;
    const [book, text] = line.split('\t');
    try {
      F.parse('=' + text);
    } catch (e) {
      assert.ok(isLanguageFailure(e), book + ': ' + text + ' gave ' + e);
      assert.match(text, leftOut, book + ': ' + text + ' failed with ' + e.message);
    }
  }
});

test('corpus formulas with random edits: a tree or a message, and rewriting holds', () => {
  const fs = require('node:fs');
  const path = require('node:path');
  const file = path.join(__dirname, '..', 'fixtures', 'formulas', 'excel-calc.tsv');
  const texts = fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => '=' + l.split('\t')[1]);
  let seed = 99;
  const rand = (n) => Math.floor(((seed = (seed * 1103515245 + 12345) >>> 0) / 4294967296) * n);
  const pieces = ['(', ')', ',', ':', '!', "'", '"', '#', '$', '{', '}', ';', '-', '%', ' ', 'A1', 'Q1!', 'e', '.', '_xlfn.'];
  for (let n = 0; n < 20000; n++) {
    let s = texts[rand(texts.length)];
    for (let m = 1 + rand(3); m > 0; m--) {
      const at = 1 + rand(s.length);
      const op = rand(3);
      if (op === 0) s = s.slice(0, at) + s.slice(at + 1);
      else if (op === 1) s = s.slice(0, at) + pieces[rand(pieces.length)] + s.slice(at);
      else s = s.slice(0, at) + s.slice(at - 1);
    }
    let tree = null;
    try {
      tree = F.parse(s);
    } catch (e) {
      assert.ok(isLanguageFailure(e), JSON.stringify(s) + ' gave ' + e);
    }
    if (tree) {
      F.precedents(tree, [], []);
      assert.equal(F.shift(s, 0, 0), s);
      assert.equal(F.closeBrackets(s), s);
    }
    for (const out of [F.restructure(s, 'col', 1, -1, () => true), F.renameSheet(s, 'Q1', 'x y'), F.closeBrackets(s)]) {
      assert.equal(typeof out, 'string');
    }
  }
});

const FAILURES = [
  /^unterminated string$/,
  /^unterminated sheet name$/,
  /^a quoted sheet name needs a ! after it$/,
  /^unexpected character ".+" at \d+$/s,
  /^expected (\)|ref), got .*$/s,
  /^unexpected .*$/s, // a string token shows its text, which may be empty
  /^a sign in an array constant needs a number$/,
  /^an array constant holds numbers, text, TRUE, FALSE and errors$/,
  /^expected , ; or \} in an array constant$/,
  /^the rows of an array constant must be the same length$/,
  /^an empty formula$/,
  /^the formula is nested too deeply$/,
];

function isLanguageFailure(e) {
  return e && e.constructor === Error && FAILURES.some((re) => re.test(e.message));
}
