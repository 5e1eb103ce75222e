'use strict';
// The function catalogue, Excel's list of functions and the spreadsheet's
// format registry entry.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');
const { functions: F, 'function-library': L, 'excel-functions': X, 'formats-sheet': E } =
  loadPage('values', 'functions', 'function-library', 'excel-functions', 'formats-sheet');

const known = (n) => !!F.lookup(n);

test('every function of the table is under exactly one heading', () => {
  assert.deepEqual(L.CATEGORIES.map((c) => L.members(c.id).length), [301, 56, 32, 57, 25, 50]);
  const all = L.CATEGORIES.flatMap((c) => L.members(c.id));
  assert.equal(new Set(all).size, 521);
  for (const name of Object.keys(F.FUNCTIONS)) assert.notEqual(L.categoryOf(name), null, name);
  assert.equal(L.categoryOf('nse'), 'math');
  assert.equal(L.categoryOf('NOSUCH'), null);
  assert.equal(L.categoryOf(undefined), null);
  assert.deepEqual(L.members('date').slice(0, 6), ['DATE', 'DATEDIF', 'DATEVALUE', 'DAY', 'DAYS', 'DAYS360']);
  const math = L.members('math');
  assert.ok(math.indexOf('ERF') < math.indexOf('ERF.PRECISE') && math.indexOf('ERF.PRECISE') < math.indexOf('ERFC'));
  assert.deepEqual(L.members('nosuch'), []);
});

test('Excel\'s list: 521 names, 504 of them functions of the full table', () => {
  assert.equal(X.names.length, 521);
  assert.deepEqual(X.names, [...new Set(X.names)].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)));
  assert.equal(X.has('stockhistory'), true);
  assert.equal(X.has('NSE'), false);
  assert.equal(X.has('SUM'), true);
  const catalogue = new Set(L.CATEGORIES.flatMap((c) => L.members(c.id)));
  const notFunctions = X.names.filter((n) => !catalogue.has(n));
  assert.deepEqual(notFunctions, ['CALL', 'CUBEKPIMEMBER', 'CUBEMEMBER', 'CUBEMEMBERPROPERTY', 'CUBERANKEDMEMBER',
    'CUBESET', 'CUBESETCOUNT', 'CUBEVALUE', 'DETECTLANGUAGE', 'FILTERXML', 'GETPIVOTDATA', 'IMAGE', 'REGISTER.ID', 'RTD',
    'STOCKHISTORY', 'TRANSLATE', 'WEBSERVICE']);
  // The own functions are the catalogue's names that Excel lacks.
  const own = Object.keys(F.FUNCTIONS).filter((n) => F.FUNCTIONS[n].native).sort();
  assert.deepEqual([...catalogue].filter((n) => !X.has(n)).sort(), own);
  for (const n of Object.keys(F.FUNCTIONS)) if (!F.FUNCTIONS[n].native) assert.ok(X.has(n), n);
});

test('the recent list', () => {
  const rows = [
    [['SUM', 'IF', 'AVERAGE'], 'max', ['MAX', 'SUM', 'IF']],
    [['SUM', 'IF', 'AVERAGE'], 'if', ['IF', 'SUM', 'AVERAGE']],
    [null, 'sum', ['SUM']],
  ];
  for (const [list, name, want] of rows) assert.deepEqual(L.useRecent(list, name), want);
  for (const stored of [undefined, 'SUM', ['NOSUCH'], { 0: 'MAX' }]) assert.deepEqual(L.cleanRecent(stored, known), ['SUM', 'IF', 'AVERAGE']);
  assert.deepEqual(L.cleanRecent(['max', 'MAX', 'round'], known), ['MAX', 'ROUND', 'SUM']);
  assert.deepEqual(L.cleanRecent(['MIN', 'MAX', 'LEN', 'LEFT', 'MID'], known), ['MIN', 'MAX', 'LEN']);
  assert.deepEqual(L.cleanRecent([1, null, 'len'], known), ['LEN', 'SUM', 'IF']);
});

test('functionAt finds the function the caret is in', () => {
  const f = '=SUM(A1, ROUND(B1, 2))';
  const rows = [
    [f, f.indexOf('ROUND'), 'ROUND'], [f, f.length, 'ROUND'], [f, 5, 'SUM'], [f, undefined, 'SUM'], [f, 0, 'SUM'],
    ['SUM(A1)', 2, null], ['=FOO(1)', 2, null], ['=SUM (A1)', 3, 'SUM'], ['=sum(a1)+len(2)', 12, 'LEN'], ['=sum(a1)+zz10(2)', 12, 'SUM'],
  ];
  for (const [text, caret, want] of rows) assert.equal(L.functionAt(text, caret, known), want, text + ' @' + caret);
});

test('describe says what a function takes', () => {
  assert.equal(L.describe('SUM', F.lookup('SUM')), 'SUM takes at least 1 argument. It is also in Excel. It is listed under Math & statistics.');
  assert.equal(L.describe('NSE', F.lookup('NSE')), "NSE takes exactly 2 arguments. It is one of QiroSheet's own functions and does not work in Excel. It is listed under Math & statistics.");
  assert.equal(L.describe('left', F.lookup('LEFT')), 'LEFT takes from 1 to 2 arguments. It is also in Excel. It is listed under Text.');
  assert.equal(L.describe('NA', F.lookup('NA')), 'NA takes exactly 0 arguments. It is also in Excel. It is listed under Logical.');
  assert.equal(L.describe('X', { min: 0, max: 1 }), 'X takes from 0 to 1 argument. It is also in Excel.');
  assert.equal(L.describe('SUM', null), '');
});

test('the format registry entry', () => {
  const calls = [];
  assert.equal(E.register({ register: (app, rec) => calls.push([app, rec]) }), true);
  assert.equal(E.register(undefined), false);
  const [app, rec] = calls[0];
  assert.equal(app, 'qirosheet');
  assert.deepEqual(rec.formats.map((f) => [f.id, f.label, f.ext, !!f.own]), [['wbkq', 'QiroSheet workbook', 'wbkq', true], ['xlsx', 'Excel workbook', 'xlsx', false]]);
  const features = rec.formats[1].capabilities.features;
  assert.equal(features.length, 35);
  const states = {};
  for (const f of features) states[f.state] = (states[f.state] || 0) + 1;
  assert.deepEqual(states, { unverified: 1, carried: 32, 'format-limit': 2 });
  assert.equal(new Set(features.map((f) => f.id)).size, 35);
  for (const f of features) {
    assert.ok(f.label, f.id);
    if (f.state === 'unverified') assert.ok(f.note && f.undetectable, f.id);
    if (f.state === 'format-limit') for (const k of ['reason', 'detect', 'spec', 'negativeControl']) assert.ok(String(f[k] || '').trim(), f.id + ' ' + k);
  }
  const own = features.find((f) => f.id === 'native-functions');
  const names = Object.keys(F.FUNCTIONS).filter((n) => F.FUNCTIONS[n].native);
  for (const n of names) assert.ok(own.reason.includes(n), n);
  assert.equal(features.find((f) => f.id === 'charts').state, 'carried');
  // The record handed over is a copy.
  rec.formats[1].label = 'changed';
  assert.equal(E.entry().formats[1].label, 'Excel workbook');
});
