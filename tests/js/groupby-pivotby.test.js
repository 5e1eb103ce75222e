'use strict';
// GROUPBY, PIVOTBY and PERCENTOF: examples in the manner of Excel's
// documentation, the headers, totals and sort keys, filters and refusals,
// and whole columns read only to the sheet's last used row.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book } = require('../fixtures/engine/book.js');
const { loadPage } = require('./helpers/page.js');
const { spilled } = require('./helpers/spilled.js');
loadPage('functions');

function table(b, cases, where) {
  const got = cases.map(([f], i) => [f, spilled(b, (where || 'AA') + (1 + 30 * i), f)]);
  assert.deepEqual(got, cases);
}
// A1:C7: Region, Product, Sales with a header row; E1:F4: Region and
// Sales of east, west, East with 1, 2, 3 under a header.
function book(names) {
  const b = new Book(names);
  const rows = [['Region', 'Product', 'Sales'], ['North', 'Apples', 10], ['South', 'Pears', 20], ['North', 'Pears', 5],
    ['South', 'Apples', 15], ['North', 'Apples', 30], ['East', 'Plums', 40]];
  rows.forEach((r, i) => r.forEach((v, j) => b.set('ABC'[j] + (i + 1), String(v))));
  [['Region', 'Sales'], ['east', 1], ['west', 2], ['East', 3]].forEach((r, i) => { b.set('E' + (i + 1), String(r[0])); b.set('F' + (i + 1), String(r[1])); });
  return b;
}

test('GROUPBY: sums by one and two fields, headers and totals', () => {
  table(book(), [
    // Excel's example in kind: the sales of each region, with a header and a total
    ['=GROUPBY(A1:A7,C1:C7,SUM)', [['Region', 'Sum of Sales'], ['East', 40], ['North', 45], ['South', 35], ['Total', 120]]],
    ['=GROUPBY(A2:A7,C2:C7,AVERAGE)', [['East', 40], ['North', 15], ['South', 17.5], ['Total', 20]]],
    ['=GROUPBY(A1:B7,C1:C7,SUM,3,2)', [['Region', 'Product', 'Sum of Sales'], ['East', 'Plums', 40], ['East Total', '', 40],
      ['North', 'Apples', 40], ['North', 'Pears', 5], ['North Total', '', 45], ['South', 'Apples', 15], ['South', 'Pears', 20],
      ['South Total', '', 35], ['Total', '', 120]]],
    ['=GROUPBY(A2:B7,C2:C7,SUM,,-2)', [['Total', '', 120], ['East Total', '', 40], ['East', 'Plums', 40], ['North Total', '', 45],
      ['North', 'Apples', 40], ['North', 'Pears', 5], ['South Total', '', 35], ['South', 'Apples', 15], ['South', 'Pears', 20]]],
    ['=GROUPBY(E2:E4,F2:F4,SUM)', [['east', 4], ['west', 2], ['Total', 6]]],
    ['=GROUPBY(E1:E4,F1:F4,SUM)', [['Region', 'Sum of Sales'], ['east', 4], ['west', 2], ['Total', 6]]],
    ['=GROUPBY(E1:E4,F1:F4,PERCENTOF)', [['Region', 'Percent of Sales'], ['east', 4 / 6], ['west', 2 / 6], ['Total', 1]]],
    ['=GROUPBY(E1:E4,F1:F4,LAMBDA(x,SUM(x)))', [['Region', 'Sales'], ['east', 4], ['west', 2], ['Total', 6]]],
    ['=GROUPBY(E1:E4,F1:F4,COUNT)', [['Region', 'Count of Sales'], ['east', 2], ['west', 1], ['Total', 3]]],
    ['=GROUPBY(E2:E4,F2:F4,SUM,,0)', [['east', 4], ['west', 2]]],
    ['=GROUPBY(E2:E4,F2:F4,SUM,,-1)', [['Total', 6], ['east', 4], ['west', 2]]],
    ['=GROUPBY(E1:E4,F1:F4,SUM,1)', [['east', 4], ['Region', 0], ['west', 2], ['Total', 6]]],
    ['=GROUPBY(E1:E4,F1:F4,SUM,2)', [['east', 4], ['west', 2], ['Total', 6]]],
    ['=GROUPBY(E1:E4,F1:F4,SUM,4)', ['#VALUE!', 'field_headers is 0 to 3']],
    // a LAMBDA of two values is handed the group and all rows
    ['=GROUPBY(E2:E4,F2:F4,LAMBDA(g,all,SUM(g)/SUM(all)))', [['east', 4 / 6], ['west', 2 / 6], ['Total', 1]]],
  ]);
});

test('GROUPBY: sort keys, filters and refusals', () => {
  table(book(), [
    ['=GROUPBY(A2:A7,C2:C7,SUM,,,-2)', [['North', 45], ['East', 40], ['South', 35], ['Total', 120]]],
    ['=GROUPBY(A2:A7,C2:C7,SUM,,,-1)', [['South', 35], ['North', 45], ['East', 40], ['Total', 120]]],
    ['=GROUPBY(A2:B7,C2:C7,SUM,,0,{1,-3})', [['East', 'Plums', 40], ['North', 'Apples', 40], ['North', 'Pears', 5],
      ['South', 'Pears', 20], ['South', 'Apples', 15]]],
    ['=GROUPBY(E2:E4,F2:F4,SUM,,,3)', ['#VALUE!', 'sort_order is a column of the result']],
    ['=GROUPBY(E2:E4,F2:F4,SUM,,,0)', ['#VALUE!', 'sort_order is a column of the result']],
    ['=GROUPBY(E2:E4,F2:F4,SUM,,,"x")', ['#VALUE!', 'sort_order is numbers']],
    ['=GROUPBY(E2:E4,F2:F4,SUM,,,,{TRUE;FALSE;TRUE})', [['east', 4], ['Total', 4]]],
    ['=GROUPBY(E2:E4,F2:F4,SUM,,,,{TRUE,FALSE,TRUE})', [['east', 4], ['Total', 4]]],
    ['=GROUPBY(E2:E4,F2:F4,SUM,,,,{TRUE;FALSE})', ['#VALUE!', 'the filter must have one value for each row']],
    ['=GROUPBY(E2:E4,F2:F4,SUM,,,,{0;0;0})', ['#CALC!', 'GROUPBY has nothing to group']],
    ['=GROUPBY(E2:E4,F2:F3,SUM)', ['#VALUE!', 'the fields and the values must have the same number of rows']],
    ['=GROUPBY(E2:E4,F2:F4,5)', ['#VALUE!', 'the function must be a LAMBDA or the name of a function']],
    ['=GROUPBY(E2:E4,F2:F4,LAMBDA(x,{1,2}))', [['east', '#CALC!'], ['west', '#CALC!'], ['Total', '#CALC!']]],
    ['=GROUPBY(E2:E4,F2:F4,SUM,,,,,"x")', ['#VALUE!', 'that is not a number']],
    // 0 and -0 share a group, shown by the first value met
    ['=GROUPBY({1;-0;0},{1;2;3},SUM,0)', [[-0, 5], [1, 1], ['Total', 6]]],
  ]);
});

test('PIVOTBY and PERCENTOF', () => {
  table(book(), [
    ['=PIVOTBY(A2:A7,B2:B7,C2:C7,SUM)', [['', 'Apples', 'Pears', 'Plums', 'Total'], ['East', '', '', 40, 40],
      ['North', 40, 5, '', 45], ['South', 15, 20, '', 35], ['Total', 55, 25, 40, 120]]],
    ['=PIVOTBY(A1:A7,B1:B7,C1:C7,SUM)', [['Region', 'Apples', 'Pears', 'Plums', 'Total'], ['East', '', '', 40, 40],
      ['North', 40, 5, '', 45], ['South', 15, 20, '', 35], ['Total', 55, 25, 40, 120]]],
    ['=PIVOTBY(A2:A7,B2:B7,C2:C7,PERCENTOF,,0,,0,,,1)', [['', 'Apples', 'Pears', 'Plums'], ['East', '', '', 1],
      ['North', 40 / 45, 5 / 45, ''], ['South', 15 / 35, 20 / 35, '']]],
    ['=PIVOTBY(A2:A7,B2:B7,C2:C7,PERCENTOF,,0,,0)', [['', 'Apples', 'Pears', 'Plums'], ['East', '', '', 1],
      ['North', 40 / 55, 5 / 25, ''], ['South', 15 / 55, 20 / 25, '']]],
    ['=PIVOTBY(A2:A7,B2:B7,C2:C7,SUM,,0,-2,0,-2)', [['', 'Apples', 'Plums', 'Pears'], ['North', 40, '', 5],
      ['East', '', 40, ''], ['South', 15, '', 20]]],
    ['=PIVOTBY(A2:A7,B2:B7,B2:C7,SUM)', ['#CALC!', 'PIVOTBY takes one column of values']],
    ['=PIVOTBY(A2:A7,B2:B7,C2:C7,SUM,,,,,,,3)', ['#CALC!', 'relative_to 3 and 4 (the parent total) are not calculated']],
    ['=PIVOTBY(A2:A7,B2:B7,C2:C7,SUM,,,,,,,5)', ['#VALUE!', 'relative_to is 0 to 4']],
    ['=PIVOTBY(A2:A7,B2:B7,C2:C7,SUM,,,3)', ['#VALUE!', 'row_sort_order is a column of the result']],
    ['=PIVOTBY(A2:A7,B2:B7,C2:C7,SUM,,,,,3)', ['#VALUE!', 'col_sort_order is a row of the result']],
    ['=PIVOTBY(A2:A7,B2:B7,C2:C7,SUM,,,"x")', ['#VALUE!', 'the sort orders are numbers']],
    ['=PIVOTBY(A2:A7,B2:B7,C2:C7,SUM,,,,,,{0;0;0;0;0;0})', ['#CALC!', 'PIVOTBY has nothing to group']],
    ['=PERCENTOF(C2:C3,C2:C7)', [[0.25]]],
    ['=PERCENTOF(A1:C3,C1:C10)', [[30 / 120]]],
    ['=PERCENTOF(1,4)', [[0.25]]],
    ['=PERCENTOF("x",4)', [[0]]],
    ['=PERCENTOF(1,0)', ['#DIV/0!', 'the total is 0']],
    ['=PERCENTOF({1,#N/A},4)', ['#N/A', '#N/A']],
  ]);
});

test('whole columns are read to the last used row, with no group of empty rows', () => {
  const b = book(['Sheet1', 'Sheet2']);
  table(b, [
    ['=GROUPBY(Sheet1!A:A,Sheet1!C:C,SUM)', [['Region', 'Sum of Sales'], ['East', 40], ['North', 45], ['South', 35], ['Total', 120]]],
    ['=PIVOTBY(Sheet1!A:A,Sheet1!B:B,Sheet1!C:C,SUM,,0,,0)', [['Region', 'Apples', 'Pears', 'Plums'], ['East', '', '', 40],
      ['North', 40, 5, ''], ['South', 15, 20, '']]],
  ], 'Sheet2!B');
});
