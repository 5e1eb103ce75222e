'use strict';
// Unit conversion: the peer's values for the case table
// (tests/fixtures/functions/engineering-cases.json, made with Gnumeric),
// the tables' shape, the lookup order of names and prefixes, and the
// temperatures.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book } = require('../fixtures/engine/book.js');
const { engineeringDifferences } = require('../fixtures/functions/engineering-rows.js');

const E = globalThis.SheetFunctions.helpers.engineering;

function results(rows, inputs) {
  const b = new Book();
  for (const [at, x] of inputs || []) b.set(at, x);
  return rows.map(([f, want], i) => {
    const at = 'H' + (i + 1);
    b.set(at, f);
    const v = b.value(at);
    const got = v.type === 'error' ? [v.code, v.message] : b.v(at);
    // Factors multiply in doubles: a number agrees to 1e-14.
    return [f, typeof got === 'number' && typeof want === 'number' && Math.abs(got - want) <= 1e-14 * Math.abs(want) ? want : got];
  });
}

test('CONVERT agrees with the peer, or differs where the case table says why', () => {
  assert.deepEqual(engineeringDifferences(['CONVERT']), []);
});

test('the tables: 145 units in twelve categories, 8 temperature names, 52 that take a prefix', () => {
  let names = 0;
  for (const [, units] of E.UNITS) for (const u of units) names += u.length - 1;
  assert.equal(E.UNITS.length, 12);
  assert.equal(names, 145);
  assert.equal(Object.keys(E.TEMPS).length, 8);
  assert.equal(E.METRIC.size, 52);
  assert.equal(Object.keys(E.PREFIXES).length, 21);
  assert.equal(Object.keys(E.BINARY).length, 8);
  // Every name that takes a prefix is a unit or a temperature.
  for (const n of E.METRIC) assert.ok(E.unitOf(n), n);
});

test('names, prefixes and their order', () => {
  const na = ['#N/A', 'those units cannot be converted'];
  const rows = [
    ['=CONVERT(1,"kg","g")', 1000],
    ['=CONVERT(1,"mi","m")', 1609.344],
    ['=CONVERT(1,"min","s")', 60],
    ['=CONVERT(1,"km2","m2")', 1e6],
    ['=CONVERT(1,"cm3","m3")', 1e-6],
    ['=CONVERT(1,"ml","l")', 0.001],
    ['=CONVERT(1,"kibyte","byte")', 1024],
    ['=CONVERT(1,"Mibit","kibit")', 1024],
    ['=CONVERT(1,"kbyte","byte")', 1000],
    ['=CONVERT(1,"kim","m")', na],
    ['=CONVERT(1,"g","m")', na],
    ['=CONVERT(1,"KG","g")', na],
    ['=CONVERT(1,"ha","m2")', 10000],
    ['=CONVERT(1,"em","m")', 10],
    ['=CONVERT(1,"dam","m")', 10],
    ['=CONVERT(1,"yd","m")', 0.9144],
    ['=CONVERT(1,"Pica","in")', 1 / 72],
    ['=CONVERT(1,"pc","ly")', 3.08567758128155e16 / 9.4607304725808e15],
    ['=CONVERT(1,"ly^3","l")', Math.pow(9.4607304725808e15, 3) * 1000],
    ['=CONVERT(1,"kft","m")', na], // ft takes no prefix
    ['=CONVERT(1,"m","")', na],
    ['=CONVERT(1,"k","m")', na],
    ['=CONVERT(2,"m/s","km/hr")', 7.2],
    ['=CONVERT(1,"uang2","m^2")', 1e-32],
    ['=CONVERT("x","m","ft")', ['#VALUE!', 'that is not a number']],
    ['=CONVERT(1/0,1/0,"m")', ['#DIV/0!', 'division by zero']],
    ['=CONVERT(1,"m",NA())', ['#N/A', 'not available']],
    ['=CONVERT(1,A1:A2,"m")', ['#VALUE!', 'a single value was wanted, not a range']],
    ['=CONVERT(1E+300,"Ym","ym")', ['#NUM!', 'the result is out of range']],
    ['=CONVERT(1,REPT("m",30000),"m")', na],
  ];
  assert.deepEqual(results(rows), rows);
});

test('temperatures, with kelvin alone taking a prefix', () => {
  const na = ['#N/A', 'those units cannot be converted'];
  const rows = [
    ['=CONVERT(100,"C","F")', 212],
    ['=CONVERT(0,"K","C")', -273.15],
    ['=CONVERT(1,"mK","K")', 0.001],
    ['=CONVERT(1,"kC","K")', na],
    ['=CONVERT(1,"K","kK")', 0.001],
    ['=CONVERT(1,"Kikel","K")', na],
    ['=CONVERT(491.67,"Rank","C")', 0],
    ['=CONVERT(80,"Reau","cel")', 100],
    ['=CONVERT(-40,"fah","C")', -40],
    ['=CONVERT(1,"C","m")', na],
    ['=CONVERT(300,"kel","Reau")', 21.48],
  ];
  assert.deepEqual(results(rows), rows);
});
