'use strict';
// The pure parts of the function and chart commands: the stored recent list
// made safe, the drawing of a recent slot, the editor's text when a function
// starts, the block grown around one cell, and the colours and bounds typed
// in the chart panel.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

const pages = loadPage('values', 'formula', 'functions', 'function-library', 'function-commands', 'chart-commands');
const Lib = pages['function-library'];
const Fns = pages.functions;
const FC = pages['function-commands'];
const CC = pages['chart-commands'];
const known = (n) => Fns.lookup(n) != null;

const storageWith = (text) => ({ getItem: (k) => (k === FC.RECENT_KEY ? text : null) });

test('the stored recent list: what cannot be used starts again from SUM, IF and AVERAGE', () => {
  const cases = [
    [null, ['SUM', 'IF', 'AVERAGE']],
    ['not json [', ['SUM', 'IF', 'AVERAGE']],
    ['{"a":1}', ['SUM', 'IF', 'AVERAGE']],
    ['"VLOOKUP"', ['SUM', 'IF', 'AVERAGE']],
    ['["vlookup","NOSUCHFN","VLOOKUP","max"]', ['VLOOKUP', 'MAX', 'SUM']],
    ['["IF",7,null,"sum"]', ['IF', 'SUM', 'AVERAGE']],
    ['["MIN","MAX","COUNT","SUM"]', ['MIN', 'MAX', 'COUNT']],
  ];
  for (const [stored, want] of cases) assert.deepEqual(FC.readRecent(storageWith(stored), Lib, known), want, String(stored));
  const throwing = { getItem: () => { throw new Error('denied'); } };
  assert.deepEqual(FC.readRecent(throwing, Lib, known), ['SUM', 'IF', 'AVERAGE']);
  assert.deepEqual(FC.readRecent(null, Lib, known), ['SUM', 'IF', 'AVERAGE']);
});

test('a recent slot shows the function\'s own drawing, else its heading\'s, else fx', () => {
  const cases = [
    ['SUM', 'sum'], ['average', 'average'], ['COUNT', 'countHash'], ['MIN', 'minimum'], ['MAX', 'maximum'],
    ['SIN', 'fnMath'], ['PMT', 'currency'], ['IF', 'fnLogical'], ['LEFT', 'fnText'], ['EOMONTH', 'fnDate'],
    ['VLOOKUP', 'find'], ['NOSUCHFN', 'fx'],
  ];
  for (const [name, want] of cases) assert.equal(FC.slotDrawing(name, Lib), want, name);
  const Icons = require('../../src/shell/icons.js');
  for (const [, drawing] of cases) assert.ok(Icons.ICONS[drawing], drawing + ' is in the icon set');
});

test('starting a function in the editor and on a cell', () => {
  const inEditor = [
    // value, selection start and end, name: value and caret after
    ['=A1+', 4, 4, 'if', '=A1+IF(', 7],
    ['', 0, 0, 'SUM', '=SUM(', 5],
    ['=A1+B1', 4, 6, 'MAX', '=A1+MAX(', 8],
    ['=(1)', 2, 2, 'ABS', '=(ABS(1)', 6],
    ['=A1', undefined, undefined, 'SUM', '=A1SUM(', 7],
  ];
  for (const [value, a, b, name, want, caret] of inEditor) {
    assert.deepEqual(FC.inserted(value, a, b, name), { value: want, caret }, value + ' ' + name);
  }
  const onCell = [['', 'SUM', '=SUM('], ['5', 'max', '=MAX('], ['hello', 'LEN', '=LEN('], ['=A1+', 'IF', '=A1+IF(']];
  for (const [src, name, want] of onCell) assert.equal(FC.seedFor(src, name), want, src);
});

test('the block grown around one filled cell, corners included', () => {
  const sheet = (rows) => (c, r) => !!(rows[r] && rows[r][c] && rows[r][c] !== '.');
  const cases = [
    // a table with a gap row inside still grows through the diagonal
    [['ab..', 'ab..', '..c.', '....'], 0, 0, { c0: 0, r0: 0, c1: 2, r1: 2 }],
    [['....', '.a..', '....'], 1, 1, { c0: 1, r0: 1, c1: 1, r1: 1 }],
    [['x.y', '...', 'z..'], 0, 0, { c0: 0, r0: 0, c1: 0, r1: 0 }],
    [['...', '.ab', '.cd'], 2, 2, { c0: 1, r0: 1, c1: 2, r1: 2 }],
    [['....'], 1, 0, null],
  ];
  for (const [rows, c, r, want] of cases) assert.deepEqual(CC.grownBlock(sheet(rows), c, r), want, rows.join('/'));
});

test('colours the well can hold and typed axis bounds', () => {
  const colours = [['#2A78D6', '#2a78d6'], [' #abc ', '#aabbcc'], ['var(--x)', null], ['rgb(1,2,3)', null], ['', null], [null, null]];
  for (const [v, want] of colours) assert.equal(CC.hexColour(v), want, String(v));
  const bounds = [['12', 12], [' -3.5 ', -3.5], ['', null], ['abc', null], ['Infinity', null], ['1e3', 1000]];
  for (const [v, want] of bounds) assert.equal(CC.boundOf(v), want, v);
});
