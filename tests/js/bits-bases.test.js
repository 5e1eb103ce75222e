'use strict';
// Bit operations and number bases: the peer's values for the case table
// (tests/fixtures/functions/engineering-cases.json, made by
// make-engineering-cases.js with Gnumeric), and the edge cases with the
// words of each refusal.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book } = require('../fixtures/engine/book.js');
const { engineeringDifferences } = require('../fixtures/functions/engineering-rows.js');

const NAMES = ['BITAND', 'BITOR', 'BITXOR', 'BITLSHIFT', 'BITRSHIFT', 'DELTA', 'GESTEP', 'BIN2OCT', 'BIN2DEC', 'BIN2HEX',
  'OCT2BIN', 'OCT2DEC', 'OCT2HEX', 'HEX2BIN', 'HEX2OCT', 'HEX2DEC', 'DEC2BIN', 'DEC2OCT', 'DEC2HEX'];

function results(rows, inputs) {
  const b = new Book();
  for (const [at, x] of inputs || []) b.set(at, x);
  return rows.map(([f], i) => {
    const at = 'H' + (i + 1);
    b.set(at, f);
    const v = b.value(at);
    return [f, v.type === 'error' ? [v.code, v.message] : b.v(at)];
  });
}

test('bits and bases agree with the peer, or differ where the case table says why', () => {
  assert.deepEqual(engineeringDifferences(NAMES), []);
});

test('the 19 names are registered without flags and outside the element-wise set', () => {
  const F = globalThis.SheetFunctions;
  for (const n of NAMES) {
    const e = F.lookup(n);
    assert.ok(e, n);
    for (const flag of ['impure', 'refs', 'special', 'each']) assert.equal(e[flag], undefined, n + ' ' + flag);
  }
  assert.deepEqual([F.lookup('DEC2BIN').max, F.lookup('BIN2DEC').max, F.lookup('DELTA').min], [2, 1, 1]);
});

test('bitwise functions and shifts work exactly on 48 bits', () => {
  const whole = ['#NUM!', 'the numbers are whole and 0 up to 2^48'];
  const range = ['#NUM!', 'a value is out of range'];
  const rows = [
    ['=BITAND(13,25)', 9],
    ['=BITOR(1.5,1)', whole],
    ['=BITXOR(2^48,1)', whole],
    ['=BITAND(-1,1)', whole],
    ['=BITAND("x",1)', ['#VALUE!', 'that is not a number']],
    ['=BITOR(1/0,"x")', ['#DIV/0!', 'division by zero']],
    // Past 2^32 the halves keep every bit.
    ['=BITAND(2^48-1,2^47+2^31+5)', 140739635838981],
    ['=BITXOR(2^48-1,2^24)', 281474959933439],
    ['=BITOR(2^40,2^3)', 1099511627784],
    ['=BITLSHIFT(1,47)', 140737488355328],
    ['=BITLSHIFT(1,48)', ['#NUM!', 'the result is past 2^48']],
    ['=BITRSHIFT(8,-2)', 32],
    ['=BITLSHIFT(1,54)', range],
    ['=BITLSHIFT(1,-54)', range],
    ['=BITRSHIFT(2^48-1,53)', 0],
    ['=BITLSHIFT(3,-1.9)', 1],
    ['=BITRSHIFT(2^47+3,1)', 70368744177665],
    ['=BITLSHIFT(1.5,1)', range],
    ['=BITLSHIFT(1,)', range], // a required argument left empty is absent
    ['=DELTA(0)', 1],
    ['=DELTA(5)', 0],
    ['=DELTA(5,)', 0],
    ['=DELTA(0,)', 1],
    ['=GESTEP(-1)', 0],
    ['=GESTEP(0)', 1],
    ['=GESTEP(4,4.5)', 0],
    ['=GESTEP(,)', 0],
  ];
  assert.deepEqual(results(rows), rows);
});

test('conversions between bases: reading, places, ranges and two\'s complements', () => {
  const fit = ['#NUM!', 'the number does not fit'];
  const digits = ['#NUM!', 'that is not a number in that base'];
  const notNumber = ['#VALUE!', 'that is not a number'];
  const rows = [
    ['=DEC2BIN(9,4)', '1001'],
    ['=DEC2BIN(9,3)', fit],
    ['=DEC2BIN(9,11)', ['#NUM!', 'the places are 1 to 10']],
    ['=DEC2BIN(9,0)', ['#NUM!', 'the places are 1 to 10']],
    ['=DEC2BIN(9,"x")', notNumber],
    ['=DEC2BIN(9,)', '1001'],
    ['=DEC2BIN(-1)', '1111111111'],
    ['=DEC2BIN(512)', fit],
    ['=DEC2BIN(-513)', fit],
    ['=DEC2BIN(-512)', '1000000000'],
    ['=DEC2BIN(-9.9)', '1111110111'],
    ['=DEC2HEX(-1,2)', 'FFFFFFFFFF'],
    ['=DEC2HEX(549755813887)', '7FFFFFFFFF'],
    ['=DEC2HEX(549755813888)', fit],
    // TRUE and FALSE are refused, as Excel refuses them, for the number and the places
    ['=DEC2OCT(TRUE)', notNumber],
    ['=DEC2BIN(FALSE)', notNumber],
    ['=DEC2BIN(3,TRUE)', notNumber],
    ['=BIN2HEX(1,TRUE)', notNumber],
    ['=DEC2OCT(" 12 ")', '14'],
    ['=DEC2OCT("1,000")', notNumber],
    ['=HEX2DEC("FFFFFFFFFF")', -1],
    ['=HEX2DEC("fF")', 255],
    ['=HEX2DEC("8000000000")', -549755813888],
    ['=HEX2DEC("-1")', digits],
    ['=HEX2DEC(" 1")', digits],
    ['=HEX2DEC("FFFFFFFFFFF")', digits],
    ['=HEX2DEC(TRUE)', notNumber],
    ['=HEX2BIN("FFFFFFFE00")', '1000000000'],
    ['=HEX2BIN("200")', fit],
    ['=BIN2DEC("12")', digits],
    ['=BIN2DEC("")', 0],
    ['=BIN2DEC(1111111111)', -1],
    ['=BIN2DEC(101.9)', 5],
    ['=BIN2DEC(-101)', digits],
    ['=BIN2HEX(1111111111)', 'FFFFFFFFFF'],
    ['=BIN2HEX(1111111111,2)', 'FFFFFFFFFF'],
    ['=BIN2OCT(A1)', '5'],
    ['=BIN2OCT(A2)', '0'],
    ['=OCT2DEC("4000000000")', -536870912],
    ['=OCT2BIN("7777777000")', '1000000000'],
    ['=OCT2HEX(17,5)', '0000F'],
  ];
  assert.deepEqual(results(rows, [['A1', '101']]), rows);
});

test('a megabyte of digits is refused by its length', () => {
  const b = new Book();
  b.set('A1', '="1"&REPT("0",32000)');
  b.set('B1', '=HEX2DEC(A1)');
  assert.deepEqual([b.value('B1').code, b.value('B1').message], ['#NUM!', 'that is not a number in that base']);
});
