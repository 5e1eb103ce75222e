'use strict';
// Numerals and currency conversion: the peer's values for the case table
// (tests/fixtures/functions/numeral-cases.json, made by make-text-cases.js),
// and the Part's edge cases with the words of each refusal.
const test = require('node:test');
const assert = require('node:assert/strict');
const { differences } = require('../fixtures/functions/peer-rows.js');
const { Book } = require('../fixtures/engine/book.js');
const fixture = require('../fixtures/functions/numeral-cases.json');

function results(rows) {
  const b = new Book();
  return rows.map(([f], i) => {
    const at = 'H' + (i + 1);
    b.set(at, f);
    const v = b.value(at);
    return [f, v.type === 'error' ? [v.code, v.message] : b.v(at)];
  });
}

test('numerals and currency agree with the peer, or differ where the fixture says why', () => {
  assert.deepEqual(differences(fixture), []);
});

test('DOLLAR, ROMAN and ARABIC', () => {
  const roman = ['#VALUE!', 'ROMAN wants 0 to 3999 and a form of 0 to 4'];
  const rows = [
    ['=DOLLAR(1234.567)', '$1,234.57'],
    ['=DOLLAR(-1234.567,0)', '($1,235)'],
    ['=DOLLAR(1234.567,-2)', '$1,200'],
    ['=DOLLAR(-0.001)', '$0.00'],
    ['=DOLLAR(1.005)', '$1.01'], // the decimal half rounds up
    ['=DOLLAR(5,-20)', '$0'], // clamped at -15 places
    ['=LEN(DOLLAR(1,200))', 130], // clamped at 127 places
    ['=DOLLAR("x")', ['#VALUE!', 'that is not a number']],
    ['=ROMAN(1999)', 'MCMXCIX'],
    ['=ROMAN(499,1)', 'LDVLIV'],
    ['=ROMAN(499,4)', 'ID'],
    ['=ROMAN(499,FALSE)', 'ID'],
    ['=ROMAN(499,TRUE)', 'CDXCIX'],
    ['=ROMAN(0)', ''],
    ['=ROMAN(4000)', roman],
    ['=ROMAN(-1)', roman],
    ['=ROMAN(5,5)', roman],
    ['=ROMAN(5,"x")', ['#VALUE!', 'that is not a number']],
    ['=ARABIC("mcmxcix")', 1999],
    ['=ARABIC("-XIV")', -14],
    ['=ARABIC("IIII")', 4],
    ['=ARABIC("")', 0],
    ['=ARABIC("ABC")', ['#VALUE!', 'that is not a Roman numeral']],
    ['=ARABIC(REPT("I",256))', ['#VALUE!', 'too long']],
  ];
  assert.deepEqual(results(rows), rows);
});

test('BASE and DECIMAL', () => {
  const limits = ['#NUM!', 'BASE: a value is outside its limits'];
  const rows = [
    ['=BASE(255,16,4)', '00FF'],
    ['=BASE(9007199254740991,36)', '2GOSA7PA2GV'],
    ['=BASE(9007199254740992,2)', limits],
    ['=BASE(-1,2)', limits],
    ['=BASE(1,1)', limits],
    ['=BASE(1,2,256)', limits],
    ['=DECIMAL("ff",16)', 255],
    ['=DECIMAL(" 2gosa7pa2gv ",36)', 9007199254740991],
    ['=DECIMAL("2",2)', ['#NUM!', 'DECIMAL: that is not a number in that base']],
    ['=DECIMAL("1-",10)', ['#NUM!', 'DECIMAL: that is not a number in that base']],
    ['=DECIMAL("1",37)', ['#NUM!', 'DECIMAL: the base is 2 to 36']],
  ];
  assert.deepEqual(results(rows), rows);
});

test('BAHTTEXT', () => {
  const rows = [
    ['=BAHTTEXT(0)', 'ศูนย์บาทถ้วน'],
    ['=BAHTTEXT(21)', 'ยี่สิบเอ็ดบาทถ้วน'],
    ['=BAHTTEXT(0.5)', 'ห้าสิบสตางค์'],
    ['=BAHTTEXT(10^12)', 'หนึ่งล้านล้านบาทถ้วน'],
    ['=BAHTTEXT(-1.01)', 'ลบหนึ่งบาทหนึ่งสตางค์'],
    ['=BAHTTEXT(-0.001)', 'ศูนย์บาทถ้วน'], // no minus for an amount that rounds to nothing
    ['=BAHTTEXT(10^20)', 'หนึ่งร้อยล้านล้านล้านบาทถ้วน'],
    ['=BAHTTEXT(10^21)', ['#VALUE!', 'BAHTTEXT reads amounts below 10^21']],
    ['=BAHTTEXT("x")', ['#VALUE!', 'that is not a number']],
  ];
  assert.deepEqual(results(rows), rows);
});

test('EUROCONVERT', () => {
  const rows = [
    ['=EUROCONVERT(1,"DEM","EUR")', 0.51],
    ['=ROUND(EUROCONVERT(1,"DEM","EUR",TRUE),6)', 0.511292],
    ['=EUROCONVERT(100,"FRF","DEM",FALSE,3)', 29.73],
    ['=EUROCONVERT(-2.5,"EUR","BEF")', -101],
    ['=EUROCONVERT(1.005,"EUR","EUR")', 1.01],
    ['=EUROCONVERT(1,"USD","EUR")', ['#VALUE!', 'that currency is not one of the euro currencies']],
    ['=EUROCONVERT(1,"DEM","FRF",FALSE,2)', ['#VALUE!', 'the triangulation precision is 3 or more']],
    ['=EUROCONVERT(1,1/0,"EUR")', ['#DIV/0!', 'division by zero']],
  ];
  assert.deepEqual(results(rows), rows);
});
