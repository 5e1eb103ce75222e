'use strict';
// The database functions: the peers' values for the case table
// (tests/fixtures/functions/database-cases.json, made by
// make-maths-cases.js beside it), the edge cases with their words, criteria
// cells holding numbers compared as numbers, and whole columns.
const test = require('node:test');
const assert = require('node:assert/strict');
const { cpuMs } = require('./helpers/cpu-clock.js');
const { differences } = require('../fixtures/functions/peer-rows.js');
const { Book } = require('../fixtures/engine/book.js');
const fixture = require('../fixtures/functions/database-cases.json');

test('database functions agree with the peers, or differ where the fixture says why', () => {
  assert.deepEqual(differences(fixture), []);
});

// A1:C6 age, region and score; criteria blocks from E on.
function book() {
  const b = new Book();
  const rows = [['age', 'region', 'score'], ['30', 'east', '10'], ['40', 'west', '20'], ['', 'east', '30'],
    ['50', 'north', 'x'], ['60', 'west', '=1/0']];
  rows.forEach((r, i) => r.forEach((x, c) => { if (x !== '') b.set(String.fromCharCode(65 + c) + (i + 1), x); }));
  const crit = {
    E1: 'region', // E1:E1 names only
    F1: 'region', F2: 'east', F3: 'west', // either region
    G1: 'region', H1: 'age', G2: 'west', H2: '>35', // both at once
    I1: 'age', I2: '5', J1: 'age', J2: '>5', K1: 'price', K2: '1', L1: 'score', L2: '>100',
    M2: 'east', N1: 'region', N2: 'east', // a condition under no name beside one under a name
  };
  for (const [at, x] of Object.entries(crit)) b.set(at, x);
  return b;
}

function check(b, rows) {
  const got = rows.map(([f], i) => {
    const at = 'P' + (i + 1);
    b.set(at, f);
    const v = b.value(at);
    return [f, v.type === 'error' ? [v.code, v.message] : b.v(at)];
  });
  assert.deepEqual(got, rows);
}

test('the edge cases', () => {
  const b = book();
  check(b, [
    ['=DSUM(A1:C4,"score",E1:E1)', 60],
    ['=DCOUNT(A1:C6,,F1:F3)', 4],
    ['=DAVERAGE(A1:C6,"AGE",F1:F2)', 30],
    ['=DSUM(A1:C4,3,F1:F3)', 60],
    ['=DCOUNTA(A1:C6,"region",G1:H2)', 2],
    ['=DGET(A1:C4,"region",G1:H2)', 'west'],
    ['=DCOUNT(A1:C6,"age",J1:J2)', 4],
    ['=DCOUNT(A1:C6,,I1:I2)', 0],
    ['=DGET(A1:C6,"age",F1:F3)', ['#NUM!', 'more than one record matches']],
    ['=DGET(A1:C6,"age",L1:L2)', ['#VALUE!', 'no record matches']],
    ['=DPRODUCT(A1:C6,"score",L1:L2)', 0], ['=DMAX(A1:C6,"score",L1:L2)', 0], ['=DMIN(A1:C6,"score",L1:L2)', 0],
    ['=DAVERAGE(A1:C6,"score",L1:L2)', ['#DIV/0!', 'no numbers']],
    ['=DSTDEV(A1:C4,"score",G1:H2)', ['#DIV/0!', 'too few numbers']],
    ['=DVAR(A1:C4,"score",G1:H2)', ['#DIV/0!', 'too few numbers']],
    ['=DSTDEVP(A1:C6,"score",L1:L2)', ['#DIV/0!', 'no numbers']],
    ['=DVARP(A1:C6,"score",L1:L2)', ['#DIV/0!', 'no numbers']],
    ['=DVAR(A1:C4,"score",E1:E1)', 100], ['=DVARP(A1:C4,"score",E1:E1)', 200 / 3],
    ['=DSUM(A1:C6,0,E1:E1)', ['#VALUE!', 'that column is not in the database']],
    ['=DSUM(A1:C6,4,E1:E1)', ['#VALUE!', 'that column is not in the database']],
    ['=DSUM(A1:C6,"cost",E1:E1)', ['#VALUE!', 'no column has that name']],
    ['=DSUM(A1:C6,TRUE,E1:E1)', ['#VALUE!', 'that is not a column']],
    ['=DSUM(A1:C6,Z99,E1:E1)', ['#VALUE!', 'that is not a column']],
    ['=DSUM(A1:C6,1/0,E1:E1)', ['#DIV/0!', 'division by zero']],
    ['=DSUM(A1:C6,"age",K1:K2)', ['#VALUE!', 'a criteria column has no matching column in the database']],
    // An error in the chosen field is the result of every function of the table.
    ['=DSUM(A1:C6,"score",G1:G2)', ['#DIV/0!', 'division by zero']],
    ['=DCOUNTA(A1:C6,"score",G1:G2)', ['#DIV/0!', 'division by zero']],
    ['=DGET(A1:C6,"score",J1:J2)', ['#DIV/0!', 'division by zero']],
    // A record whose cell is empty meets no condition on that column.
    ['=DCOUNTA(A1:C6,"region",J1:J2)', 4],
    // A condition under an empty name chooses no record, as in Excel.
    ['=DSUM(A1:C6,"score",M1:M2)', 0], ['=DCOUNTA(A1:C6,"region",M1:N2)', 0],
    ['=DAVERAGE(A1:C6,"score",M1:N2)', ['#DIV/0!', 'no numbers']],
    ['=DCOUNTA(A1:C6,"region",N1:N2)', 2],
    // Names alone hold no record.
    ['=DSUM(A1:C1,"age",E1:E1)', ['#VALUE!', 'the database has no records below its names']],
    ['=DCOUNT(A1:C1,,E1:E1)', ['#VALUE!', 'the database has no records below its names']],
  ]);
});

test('a criteria cell holding a number, a boolean or a date is compared as that value', () => {
  const b = new Book();
  const rows = [['n', 'ok', 'day'], ['1.23456789', 'TRUE', '2024-03-01'], ['1.0000001', 'FALSE', '2024-03-02'], ['1', 'TRUE', '']];
  rows.forEach((r, i) => r.forEach((x, c) => { if (x !== '') b.set(String.fromCharCode(65 + c) + (i + 1), x); }));
  b.set('E1', 'n'); b.set('E2', '=A2');
  b.set('F1', 'n'); b.set('F2', '1');
  b.set('G1', 'ok'); b.set('G2', 'TRUE');
  b.set('H1', 'day'); b.set('H2', '=C3');
  b.set('I1', 'ok'); b.set('I2', '1');
  check(b, [
    // Eight decimals meet themselves; 1 plus a ten-millionth is not 1.
    ['=DCOUNT(A1:C4,"n",E1:E2)', 1], ['=DGET(A1:C4,"n",E1:E2)', 1.23456789],
    ['=DCOUNT(A1:C4,"n",F1:F2)', 1], ['=DGET(A1:C4,"n",F1:F2)', 1],
    ['=DCOUNT(A1:C4,,G1:G2)', 2], ['=DCOUNT(A1:C4,,I1:I2)', 0],
    ['=DGET(A1:C4,"n",H1:H2)', 1.0000001],
  ]);
});

test('text criteria pick the texts that begin with them, as criteria ranges do', () => {
  const b = new Book();
  ['name', 'East', 'Eastern', 'east-1', 'West', 'EAST', ' East'].forEach((x, i) => b.set('A' + (i + 1), x));
  ['n', '1', '2', '3', '4', '5', '6'].forEach((x, i) => b.set('B' + (i + 1), x));
  b.set('D1', 'name'); b.set('D2', 'east');
  b.set('E1', 'name'); b.set('E2', '="=east"');
  b.set('F1', 'name'); b.set('F2', 'e*n');
  b.set('G1', 'name'); b.set('G2', '<>east');
  check(b, [
    ['=DSUM(A1:B7,"n",D1:D2)', 1 + 2 + 3 + 5], ['=DSUM(A1:B7,"n",E1:E2)', 1 + 5], ['=DSUM(A1:B7,"n",F1:F2)', 2],
    ['=DSUM(A1:B7,"n",G1:G2)', 2 + 3 + 4 + 6],
  ]);
});

test('whole columns: the records past the used rows are counted, not read', () => {
  const b = new Book();
  b.set('A1', 'k'); b.set('B1', 'v');
  for (let r = 2; r <= 2001; r++) { b.set('A' + r, r % 2 ? 'odd' : 'even'); b.set('B' + r, String(r)); }
  b.set('D1', 'k'); b.set('D2', 'odd');
  b.set('E1', 'k');
  const t0 = cpuMs();
  check(b, [
    ['=DSUM(A:B,"v",D1:D2)', 1001 * 1001 - 1], ['=DCOUNT(A:B,"v",D:D)', 2000], ['=DCOUNT(A:B,,E1:E2)', 1048575],
    ['=DCOUNTA(A:B,"k",E:E)', 2000], ['=DGET(A:B,"v",E1)', ['#NUM!', 'more than one record matches']],
    ['=DAVERAGE(A:B,"v",D1:D2)', 1002],
  ]);
  assert.ok(cpuMs() - t0 < 10000);
});
