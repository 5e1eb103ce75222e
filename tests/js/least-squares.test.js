'use strict';
// The matrices and the least-squares functions of the statistics module:
// LibreOffice's and Gnumeric's values for every cell of their blocks over
// one sheet of inputs (tests/fixtures/functions/descriptive-cases.json),
// the edge cases with their words, the shapes of the results, and the
// arguments that must answer at once.
const test = require('node:test');
const assert = require('node:assert/strict');
const { cpuMs } = require('./helpers/cpu-clock.js');
const { offPeers, book, near, plain } = require('./helpers/peer-table.js');
const fixture = require('../fixtures/functions/descriptive-cases.json');

const MATRICES = /^=(INDEX\()?(MDETERM|MINVERSE|MUNIT|LINEST|LOGEST|TREND|GROWTH)\(/;

function show(v) { return v.type === 'error' ? v.code + ' ' + v.message : plain(v); }
function calc(formulas, cells) {
  const b = book(fixture.inputs);
  for (const [at, src] of Object.entries(cells || {})) b.set(at, src);
  return formulas.map((f, i) => {
    b.set('Z' + (i + 1), f);
    return show(b.value('Z' + (i + 1)));
  });
}
function table(rows, cells) {
  const got = calc(rows.map((r) => r[0]), cells);
  const off = [];
  rows.forEach(([f, want], i) => { if (!near(got[i], want)) off.push(f + ' = ' + JSON.stringify(got[i]) + ', want ' + JSON.stringify(want)); });
  assert.deepEqual(off, []);
}
// A formula's whole block, spilled from AA1 on an otherwise empty sheet area.
function spill(f, rows, cols, cells) {
  const b = book(fixture.inputs);
  for (const [at, src] of Object.entries(cells || {})) b.set(at, src);
  b.set('AA1', f);
  const out = [];
  for (let r = 0; r < rows; r++) {
    const line = [];
    for (let c = 0; c < cols; c++) line.push(show(b.store(1).value(26 + c, r)));
    out.push(line);
  }
  return out;
}

test('every cell of the matrices and fits agrees with LibreOffice and Gnumeric to 1e-9', () => {
  const GN_NO_X = 'Gnumeric refuses LINEST with known x left empty; Excel takes 1, 2, 3, ...';
  const GN_ZERO = 'the cells right of the second column in rows 3 to 5 are #N/A in Excel; Gnumeric gives 0';
  const GN_GROWTH = 'Gnumeric refuses GROWTH with several x variables';
  const differs = {
    '=INDEX(LINEST(C1:C10,,TRUE,TRUE),1,1)': { peer: 'peer2', ours: 0.3630303030303031, why: GN_NO_X },
    '=INDEX(LINEST(C1:C10,,TRUE,TRUE),1,2)': { peer: 'peer2', ours: 4.573333333333333, why: GN_NO_X },
    '=INDEX(LOGEST(C1:C10,A1:B10,TRUE,TRUE),3,3)': { peer: 'peer2', ours: '#N/A', why: GN_ZERO },
    '=INDEX(GROWTH(C1:C10,A1:B10,{13,2;14,5}),1,1)': { peer: 'peer2', ours: 22.6802403248023, why: GN_GROWTH },
    '=INDEX(GROWTH(C1:C10,A1:B10,{13,2;14,5}),2,1)': { peer: 'peer2', ours: 29.1086151639992, why: GN_GROWTH },
  };
  assert.deepEqual(offPeers(fixture, (f) => MATRICES.test(f), differs), []);
});

test('determinants and inverses: singular blocks, row swaps and refusals', () => {
  table([
    ['=MDETERM({1,2;2,4})', 0], ['=MINVERSE({1,2;2,4})', '#NUM! the block has no inverse'],
    ['=MDETERM({0,1;1,0})', -1], ['=MDETERM({1,2,3;4,5,6})', '#VALUE! MDETERM wants a square block'],
    ['=MINVERSE({1,2,3})', '#VALUE! MINVERSE wants a square block'],
    ['=MDETERM(L1:M2)', '#VALUE! the matrix holds numbers'], ['=MDETERM({1,"a";2,3})', '#VALUE! the matrix holds numbers'],
    ['=MDETERM(L3:M4)', '#DIV/0! division by zero'],
    ['=MDETERM(5)', 5], ['=MINVERSE(4)', 0.25], ['=MDETERM(MUNIT(3)*4)', 64],
    ['=MUNIT(0.9)', '#VALUE! MUNIT wants at least 1'], ['=MUNIT(-1)', '#VALUE! MUNIT wants at least 1'],
    ['=MUNIT(1001)', '#SPILL! the result is larger than 1,000,000 cells'],
    ['=MUNIT(1e9)', '#SPILL! the result is larger than 1,000,000 cells'],
    ['=MUNIT("x")', '#VALUE! that is not a number'], ['=MUNIT(TRUE)', 1], ['=ROWS(MUNIT(2.7))', 2],
  ], { L1: '1', M2: '2', L3: '1', M3: '=1/0', L4: '2', M4: '3' });
  // The inverse times the block is the identity.
  const m = [[4, 7, 2], [3, 6, 1], [2, 5, 3]];
  const inv = spill('=MINVERSE({4,7,2;3,6,1;2,5,3})', 3, 3);
  const product = m.map((row, i) => row.map((x, j) => inv[i].reduce((s, v, k) => s + v * m[k][j], 0)));
  assert.deepEqual(product.map((r) => r.map((v) => Math.round(v * 1e12) / 1e12 + 0)), [[1, 0, 0], [0, 1, 0], [0, 0, 1]]);
});

test('LINEST and LOGEST: the coefficient row, the statistics and their gaps', () => {
  table([
    ['=INDEX(LINEST({1;2;3}),1,1)', 1], ['=INDEX(LINEST({1;2;3}),1,2)', 0], ['=COLUMNS(LINEST({1;2;3}))', 2],
    ['=INDEX(LINEST({1;2;3},{2;4;6}),1,1)', 0.5], ['=INDEX(LINEST({1;2;3},{2;4;6}),1,2)', 0],
    ['=ROWS(LINEST({1;2;3},,TRUE,TRUE))', 5], ['=ROWS(LINEST({1;2;3},,TRUE,FALSE))', 1],
    // A const flag left empty is TRUE, as in Excel and both peers.
    ['=INDEX(LINEST({1;3;4},{1;2;3},,TRUE),1,2)', -1 / 3],
    // Two points: no degrees of freedom, so no standard errors, sey or F.
    ['=INDEX(LINEST({1;3},{1;2},TRUE,TRUE),2,1)', '#N/A not available'],
    ['=INDEX(LINEST({1;3},{1;2},TRUE,TRUE),2,2)', '#N/A not available'],
    ['=INDEX(LINEST({1;3},{1;2},TRUE,TRUE),3,1)', 1], ['=INDEX(LINEST({1;3},{1;2},TRUE,TRUE),3,2)', '#N/A not available'],
    ['=INDEX(LINEST({1;3},{1;2},TRUE,TRUE),4,1)', '#N/A not available'],
    ['=INDEX(LINEST({1;3},{1;2},TRUE,TRUE),4,2)', '#N/A no degrees of freedom'],
    ['=INDEX(LINEST({1;3;5},{1;2;3},FALSE,TRUE),1,2)', 0], ['=INDEX(LINEST({1;3;5},{1;2;3},FALSE,TRUE),2,2)', '#N/A no intercept'],
    ['=INDEX(LOGEST({1;3;5},{1;2;3},FALSE),1,2)', 1],
    // An exact fit: R² 1, residuals 0, F not available.
    ['=INDEX(LINEST({3;5;7},{1;2;3},TRUE,TRUE),3,1)', 1], ['=INDEX(LINEST({3;5;7},{1;2;3},TRUE,TRUE),5,2)', 0],
    ['=INDEX(LINEST({2;2;2},{1;2;3},TRUE,TRUE),3,1)', 1],
    ['=LINEST({1;2;3},{1,1;2,2;3,3})', '#NUM! the x values are linearly dependent'],
    ['=LINEST({1;2;3},{1,2,3;4,5,7;7,8,8})', '#NUM! too few observations'],
    ['=LINEST({1;2;3},{1;2})', '#N/A x and y are not the same length'],
    ['=LINEST({1,2,3},{1;2;3})', '#N/A x and y are not the same length'],
    ['=LINEST({1;"a";3})', '#VALUE! the known y values are numbers'],
    ['=LINEST({1;2;3},{1;"a";3})', '#VALUE! the known x values are numbers'],
    ['=LINEST(L1:L3)', '#VALUE! the known y values are numbers'],
    ['=LOGEST({1;-2;3})', '#NUM! LOGEST wants y values above 0'], ['=GROWTH({1;0;3})', '#NUM! GROWTH wants y values above 0'],
    // A const written as the text TRUE is false; an error or a block is false too.
    ['=INDEX(LINEST({1;3;5},{1;2;3},"TRUE"),1,2)', 0], ['=INDEX(LINEST({1;3;5},{1;2;3},1/0),1,2)', 0],
    ['=INDEX(LINEST({2;3;5},{1;2;3},{1,1}),1,2)', 0], ['=INDEX(LINEST({2;3;5},{1;2;3},"1"),1,2)', 1 / 3],
  ]);
  // Known y by row: each column of known x is one observation, the variables down its cells.
  assert.deepEqual(spill('=LINEST({3,5,8},{1,2,3;0,1,3})', 1, 3).map((r) => r.map((v) => Math.round(v * 1e9) / 1e9)),
    spill('=LINEST({3;5;8},{1,0;2,1;3,3})', 1, 3).map((r) => r.map((v) => Math.round(v * 1e9) / 1e9)));
});

test('TREND and GROWTH: points, shapes and refusals', () => {
  table([
    ['=TREND({2;4;6},{1;2;3},4)', 8], ['=GROWTH({2;4;8},{1;2;3},4)', 16],
    ['=TREND({2;4;7},{1;2;3},{4;5},FALSE)', 4 * 31 / 14],
    ['=TREND({1;2;3},{1;2;3},{1;"x"})', '#VALUE! the new x values are numbers'],
    ['=TREND({1;2;3},{1;2;3},L1:L2)', '#VALUE! the new x values are numbers'],
    ['=TREND({1;3;7},{1,0;2,1;3,5},{1,2,3})', '#N/A the new x does not match the known x'],
    ['=ROWS(TREND({1;2;3}))', 3], ['=COLUMNS(TREND({1,2,3}))', 3], ['=ROWS(TREND({1,2,3}))', 1],
    ['=ROWS(TREND({1;2;3},,{4,5}))', 1], ['=COLUMNS(TREND({1;2;3},,{4,5}))', 2],
    ['=ROWS(TREND({1;2;3},,{4;5}))', 2], ['=ROWS(TREND({1;2;3},,{4,5;6,7}))', 4],
    ['=TREND({1;2;3},,7)', 7], ['=INDEX(TREND({1,2,4}),1,3)', 23 / 6],
    ['=ROWS(TREND({1;3;7},{1,0;2,1;3,5},{4,1;5,2}))', 2], ['=COLUMNS(TREND({1,3,7},{1,2,3;0,1,5},{4,5;1,2}))', 2],
  ], { L1: '1' });
});

test('whole columns answer at once: the reading stops at the first cell that is not a number', () => {
  const { Book } = require('../fixtures/engine/book.js');
  const b = new Book(['Data', 'Out']);
  fixture.inputs.forEach((row, r) => row.forEach((x, c) => { if (x !== '') b.set('Data!' + String.fromCharCode(65 + c) + (r + 1), x); }));
  const rows = [
    ['=LINEST(Data!A:A,Data!B:XFD)', '#VALUE! the known y values are numbers'],
    ['=TREND(Data!A:A,Data!B:XFD)', '#VALUE! the known y values are numbers'],
    ['=LOGEST(Data!A1:A10,Data!D1:XFD10)', '#VALUE! the known x values are numbers'],
    ['=MDETERM(Data!A:XFD)', '#VALUE! MDETERM wants a square block'],
    ['=MINVERSE(Data!A1:J10)', '#VALUE! the matrix holds numbers'],
  ];
  const t0 = cpuMs();
  const off = [];
  rows.forEach(([f, want], i) => {
    b.set('Out!A' + (i + 1), f);
    const got = show(b.value('Out!A' + (i + 1)));
    if (got !== want) off.push(f + ' = ' + got);
  });
  assert.deepEqual(off, []);
  assert.ok(cpuMs() - t0 < 5000, 'took ' + (cpuMs() - t0) + ' ms of processor time');
});
