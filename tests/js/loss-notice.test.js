'use strict';
// What a file loses, named as a person knows it.
const test = require('node:test');
const assert = require('node:assert/strict');
const L = require('../../src/shell/loss-notice.js');

const MAC = '{64002731-A6B0-56B0-2670-7721B7C09600}';

test('identifiers become names, and what comes to the same thing is joined', () => {
  const cases = [
    // [items from the host, what the notice lists]
    [[{ what: 'sheet extensions (newer features)', count: 1, detail: MAC + ' in Data' }],
      [['the page layout view of Excel for Mac', 1, 'in Data']]],
    [[{ what: 'sheet extensions (newer features)', count: 2, detail: 'http://schemas.microsoft.com/office/mac/excel/2008/main in A, ' + MAC + ' in B' }],
      [['the page layout view of Excel for Mac', 2, 'in A, B']]],
    [[{ what: 'sheet extensions (newer features)', count: 1, detail: '{00000000-1111-2222-3333-444444444444} in Data' }],
      [['newer Excel features', 1, 'in Data']]],
    [[{ what: 'other sheet content', count: 9, detail: 'phoneticPr in S1, phoneticPr in S2 (2), and 6 more' }],
      [['phonetic guide settings', 9, 'in S1, S2 (2), and 6 more']]],
    [[{ what: 'other sheet content', count: 2, detail: 'phoneticPr in S1, sheetCalcPr in S1' }],
      [['phonetic guide settings', 1, 'in S1'], ['sheet calculation settings', 1, 'in S1']]],
    [[{ what: 'other sheet content', count: 1, detail: 'x14ac:unknownThing in S1' }],
      [['other sheet content', 1, 'in S1']]],
    [[{ what: 'other content in the file', count: 3, detail: 'xl/xmlMaps.xml, customXml/item1.xml, xl/zzz/other.bin\u2026' }],
      [['XML maps', 1, ''], ['custom XML data', 1, ''], ['other content in the file', 1, '']]],
    [[{ what: 'other setting workbookPr@dateCompatibility', count: 2, detail: '0' }],
      [['other settings', 2, '']]],
    [[{ what: 'workbook options', count: 1, detail: 'updateLinks=never' }, { what: 'shapes', count: 1, detail: 'Plan' }],
      [['workbook options', 1, 'updateLinks=never'], ['shapes', 1, 'Plan']]],
    [[{ what: 'pivot tables', count: 2, detail: 'in Sales' }, { what: 'pivot tables', count: 1, detail: 'in Sales, Costs', kept: true }],
      [['pivot tables', 2, 'in Sales'], ['pivot tables', 1, 'in Sales, Costs']]],
    [[null, 'x', { what: '<b>' + MAC + '</b>', count: -3 }], [['<b></b>', 1, '']]],
  ];
  for (const [items, want] of cases) {
    assert.deepEqual(L.readable(items).map((x) => [x.what, x.count, x.detail]), want, JSON.stringify(items));
  }
  assert.deepEqual(L.readable(undefined), []);
});
