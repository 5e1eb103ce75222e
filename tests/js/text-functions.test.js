'use strict';
// The text functions: the peer's values for the case table
// (tests/fixtures/functions/text-cases.json, made by make-text-cases.js
// beside it), each refusal with its words, the longest text a function
// builds, and the byte-counting names as the very entries they stand for.
const test = require('node:test');
const assert = require('node:assert/strict');
const { differences } = require('../fixtures/functions/peer-rows.js');
const { Book } = require('../fixtures/engine/book.js');
const fixture = require('../fixtures/functions/text-cases.json');

const F = globalThis.SheetFunctions;

// [formula, value or [code, message]] over a book holding `cells`.
function check(cells, rows) {
  const b = new Book();
  for (const [at, src] of Object.entries(cells)) b.set(at, src);
  const got = rows.map(([f], i) => {
    const at = 'H' + (i + 1);
    b.set(at, f);
    const v = b.value(at);
    return [f, v.type === 'error' ? [v.code, v.message] : b.v(at)];
  });
  assert.deepEqual(got, rows);
}

test('text functions agree with the peer, or differ where the fixture says why', () => {
  assert.deepEqual(differences(fixture), []);
});

test('results of the Part edge cases and refusals with their words', () => {
  check({ A1: 'a', A3: 'b', B1: '=NA()', J1: 'a', K1: '1', J2: 'TRUE', J3: 'say "hi"' }, [
    ['=TEXT(1234.5,"#,##0.00")', '1,234.50'],
    ['=TEXT("12%","0.0")', '0.1'],
    ['=TEXT("abc","0.0")', 'abc'],
    ['=TEXT(A9,"0.00")', '0.00'], // an empty cell is 0, as Excel shows it
    ['=TEXT(1,"[Black")', ['#NAME?', 'this number format code is not read here yet']],
    ['=TEXT(B1,"0")', ['#N/A', 'not available']],
    ['=TEXTJOIN("-",TRUE,A1:A3)', 'a-b'],
    ['=TEXTJOIN("-",FALSE,A1:A3)', 'a--b'],
    ['=TEXTJOIN(B1,TRUE,A1:A3)', ['#N/A', 'not available']],
    ['=TEXTJOIN("-",TRUE,A1:B1)', ['#N/A', 'not available']],
    ['=CONCATENATE(A1:A2)', ['#VALUE!', 'a single value was wanted, not a range']],
    ['=CHAR(65.9)', 'A'],
    ['=CHAR(0)', ['#VALUE!', 'CHAR wants 1 to 255']],
    ['=CHAR(0.5)', ['#VALUE!', 'CHAR wants 1 to 255']],
    ['=CHAR(255.5)', ['#VALUE!', 'CHAR wants 1 to 255']],
    ['=CHAR(128)&CHAR(150)&CHAR(141)', '€–\u008D'],
    ['=CODE(CHAR(159))', 159],
    ['=CODE("")', ['#VALUE!', 'CODE of nothing']],
    ['=UNICODE("😀x")', 0x1F600],
    ['=CODE("😀x")', 0xD83D],
    ['=UNICODE("")', ['#VALUE!', 'UNICODE of nothing']],
    ['=UNICHAR(128512)', '😀'],
    ['=UNICHAR(1114112)', ['#VALUE!', 'UNICHAR is out of range']],
    ['=UNICHAR(55296)', ['#N/A', 'UNICHAR of a lone surrogate has no character']],
    ['=NUMBERVALUE("1.234,5",",",".")', 1234.5],
    ['=NUMBERVALUE("50%%")', 0.005],
    ['=NUMBERVALUE("1,000.5",,)', 1000.5],
    ['=NUMBERVALUE("")', 0],
    ['=NUMBERVALUE("1.2.3")', ['#VALUE!', 'that is not a number']],
    ['=FIXED(1234.567,1)', '1,234.6'],
    ['=FIXED(1234.567,-2,TRUE)', '1200'],
    ['=FIXED(-0.5,0)', '-1'],
    ['=FIXED(-0.001,2)', '0.00'],
    ['=FIXED(1,"x")', ['#VALUE!', 'FIXED wants a number of places']],
    ['=FIXED(1,B1)', ['#N/A', 'not available']],
    ['=LEN(FIXED(1/3,127))', 129],
    ['=FIXED(1,128)', ['#VALUE!', 'FIXED writes at most 127 decimal places']],
    ['=FIXED(12345,-400)', '0'],
    ['=ARRAYTOTEXT(J1:K2)', 'a, 1, TRUE, '],
    ['=ARRAYTOTEXT(J1:K2,1)', '{"a",1;TRUE,}'],
    ['=ARRAYTOTEXT(J3,1)', '{"say ""hi"""}'],
    ['=VALUETOTEXT(NA())', '#N/A'],
    ['=VALUETOTEXT("x",1)', '"x"'],
    ['=VALUETOTEXT(J2)', 'TRUE'],
    ['=ENCODEURL("a b!é~")', 'a%20b%21%C3%A9~'],
    ['=ENCODEURL(UNICHAR(65)&MID(UNICHAR(128512),1,1))', ['#VALUE!', 'that text has a character that cannot be encoded']],
    ['=HYPERLINK("http://example.com","go")', 'go'],
    ['=HYPERLINK("http://example.com")', 'http://example.com'],
    ['=HYPERLINK("http://example.com",J9)', 0],
    ['=ASC("ｱ")&DBCS("x")&JIS("y")&PHONETIC("z")', 'ｱxyz'],
  ]);
});

test('element-wise: TEXT, CHAR, CODE, CLEAN and NUMBERVALUE over a block', () => {
  const b = new Book();
  b.set('A1', '65'); b.set('A2', '66'); b.set('A3', '="x"+1');
  b.set('C1', '=CHAR(A1:A3)');
  assert.deepEqual([b.v('C1'), b.v('C2'), b.v('C3')], ['A', 'B', '#VALUE!']);
  b.set('D1', '=TEXT(A1:A2,"0.0")');
  assert.deepEqual([b.v('D1'), b.v('D2')], ['65.0', '66.0']);
  b.set('E1', '=CODE({"a","b"})');
  assert.deepEqual([b.v('E1'), b.v('F1')], [97, 98]);
});

test('the longest text: 32,767 characters, refused before the longer one is built', () => {
  check({ A1: 'x', B1: '=REPT("y",32767)', C1: '=REPT("z",20000)', D1: '=REPT(" ",11000)' }, [
    // The joined delimiters of a whole column pass the cap.
    ['=TEXTJOIN(",",FALSE,A:A)', ['#VALUE!', 'the result is too long']],
    ['=LEN(TEXTJOIN(",",TRUE,A:A))', 1],
    ['=LEN(TEXTJOIN("",FALSE,A:A))', 1],
    ['=LEN(TEXTJOIN("",TRUE,B1))', 32767],
    ['=TEXTJOIN("",TRUE,B1,"!")', ['#VALUE!', 'the result is too long']],
    ['=CONCATENATE(C1,C1)', ['#VALUE!', 'that is too much text']],
    ['=ARRAYTOTEXT(A:A)', ['#VALUE!', 'that is too much text']],
    ['=LEN(ARRAYTOTEXT(A1:A10000))', 19999],
    ['=ENCODEURL(D1)', ['#VALUE!', 'that is too much text']],
  ]);
});

test('the byte-counting names are the very entries of the counting ones', () => {
  for (const [b, c] of [['LEFTB', 'LEFT'], ['RIGHTB', 'RIGHT'], ['MIDB', 'MID'], ['LENB', 'LEN'],
    ['FINDB', 'FIND'], ['SEARCHB', 'SEARCH'], ['REPLACEB', 'REPLACE']]) assert.equal(F.lookup(b), F.lookup(c), b);
  check({ A1: 'héllo' }, [['=LENB(A1)', 5], ['=MIDB(A1,2,2)', 'él'], ['=FINDB("l",A1)', 3]]);
});
