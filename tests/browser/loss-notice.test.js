'use strict';
// The notice of what a workbook loses, on a desktop: names a person knows,
// at most two lines in the bar, and the whole text under Details.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage } = require('./harness.js');
const { phoneHost, real, frames } = require('./phone-host.js');

const GUID_DV = '{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}';
const GUID_MAC = '{64002731-A6B0-56B0-2670-7721B7C09600}';

test('the loss notice names what is lost, keeps to two lines and opens whole', async (t) => {
  const lost = [
    { what: 'sheet extensions (newer features)', count: 2, detail: GUID_MAC + ' in Enrollment Restriction, ' + GUID_MAC + ' in Summary', kept: false },
    { what: 'sheet extensions (newer features)', count: 1, detail: GUID_DV + ' in Enrollment Restriction', kept: false },
    { what: 'other sheet content', count: 3, detail: 'phoneticPr in Enrollment Restriction, phoneticPr in Summary, sortState in Summary', kept: false },
    { what: 'other content in the file', count: 2, detail: 'xl/webextensions/taskpanes.xml, xl/webextensions/webextension1.xml', kept: false },
    { what: 'printer driver settings', count: 4, detail: '', kept: false },
    { what: 'pivot tables', count: 2, detail: 'in Sales', kept: false },
  ];
  const record = { title: '', sheets: [{ name: 'Summary', cells: [{ c: 0, r: 0, src: '7', value: 7 }] }], problems: [], lost };
  const opened = await openPage({ viewport: { width: 1280, height: 800 }, scripts: [phoneHost({ phone: false, answers: { import_xlsx: record } })] });
  t.after(opened.close);
  const { page, errors } = opened;
  await page.waitForFunction(() => !!window.SHEET_APP && document.body.classList.contains('is-ready'));
  assert.equal(await page.evaluate(() => SHEET_APP.importExcel('/b/Enrollment.xlsx')), true);
  await frames(page);
  const bar = await page.evaluate(() => {
    const text = document.getElementById('loss-text');
    const lh = parseFloat(getComputedStyle(text).lineHeight);
    return { text: text.textContent, lines: text.getBoundingClientRect().height / lh, more: !!document.querySelector('#loss-bar .loss-more') };
  });
  assert.doesNotMatch(bar.text, /\{[0-9A-F-]+\}|phoneticPr|sortState|webextension|xl\//i, 'no identifiers: ' + bar.text);
  for (const want of [
    'Not kept: the page layout view of Excel for Mac (2) in Enrollment Restriction, Summary.',
    'Not kept: data validation rules in Enrollment Restriction.',
    'Not kept: phonetic guide settings (2) in Enrollment Restriction, Summary.',
    'Not kept: saved sort settings in Summary.',
    'Not kept: Office add-ins (2).',
    'Not kept: pivot tables (2) in Sales.',
  ]) assert.ok(bar.text.includes(want), want + ' in: ' + bar.text);
  assert.ok(bar.lines <= 2.05, 'two lines at most: ' + bar.lines);
  assert.equal(bar.more, true);
  await page.click('#loss-bar .loss-more');
  const sheet = await page.evaluate(() => {
    const s = document.querySelector('dialog.loss-sheet');
    const p = s.querySelector('.loss-sheet-text');
    const r = p.getBoundingClientRect();
    return { open: s.open, shown: getComputedStyle(s).display !== 'none', text: p.textContent, whole: p.scrollHeight <= s.scrollHeight && r.height > 40 };
  });
  assert.deepEqual(sheet, { open: true, shown: true, text: bar.text, whole: true });
  await page.click('dialog.loss-sheet .loss-sheet-close');
  assert.equal(await page.evaluate(() => document.querySelector('dialog.loss-sheet').open), false);
  assert.deepEqual(real(errors), []);
});
