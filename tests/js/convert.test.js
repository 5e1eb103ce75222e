'use strict';
// The conversion runner over a stand-in surface: the sheet option, the
// outcome of each target, the codes of failed steps and the files of a
// multi-sheet table job.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

const C = loadPage('convert').convert;

const SHEETS = [{ id: 1, name: 'Sales' }, { id: 2, name: '2' }, { id: 3, name: 'Costs' }];

test('the sheet option names sheets by name first, then by number', () => {
  const names = (which, sheets = SHEETS) => C.chooseSheets(sheets, which).map((s) => s.name);
  const cases = [
    [undefined, ['Sales']], ['', ['Sales']], [' all ', ['Sales', '2', 'Costs']], ['ALL', ['Sales', '2', 'Costs']],
    ['costs', ['Costs']], ['2', ['2']], ['3', ['Costs']], ['1', ['Sales']],
  ];
  for (const [which, want] of cases) assert.deepEqual(names(which), want, JSON.stringify(which));
  assert.deepEqual(names('2', [{ id: 1, name: 'A' }, { id: 2, name: 'B' }]), ['B'], 'a number counts from 1 when no sheet has that name');
  for (const which of ['0', '4', 'Nope', '-1']) {
    assert.throws(() => C.chooseSheets(SHEETS, which), { message: 'there is no sheet "' + which + '"; the workbook has "Sales", "2", "Costs"' });
  }
  assert.throws(() => C.chooseSheets([], 'all'), { message: 'the workbook has no sheets' });
});

// A surface that records what the runner asks of it.
function surface(over) {
  const calls = [];
  const api = Object.assign({
    systemPaperReady: () => Promise.resolve(9),
    open: () => Promise.resolve([{ kind: 'kept', what: 'a note' }]),
    sheets: () => SHEETS.slice(0, 1),
    writeXlsx: () => Promise.resolve([{ kind: 'lost', what: 'Pictures: no place' }]),
    writeWbkq: () => Promise.resolve([]),
    printLayout: () => ({ runs: ['<html></html>'], pages: 5 }),
    csvOf: (id) => 'csv of ' + id,
    files: {},
    invoke(cmd, args) {
      calls.push([cmd, args]);
      if (cmd === 'convert_sheet_file') return Promise.resolve(api.files[args.sheet] || '/out/book-' + args.sheet + '.csv');
      if (cmd === 'convert_finish_pdf') return Promise.resolve(2);
      return Promise.resolve(null);
    },
  }, over || {});
  return { api, calls, done: () => calls.find((c) => c[0] === 'convert_done')[1].outcome };
}

const job = (from, to, options) => ({ version: 1, input: '/in/book.' + from, output: '/out/book.' + to, from, to, options: Object.assign({}, options) });

test('each target writes through its step and reports its outcome', async () => {
  {
    const s = surface({ sheets: () => SHEETS.slice() });
    await C.run(job('xlsx', 'wbkq'), s.api);
    assert.deepEqual(s.done(), { ok: true, pages: 3, notes: [{ kind: 'kept', what: 'a note' }] });
  }
  {
    const s = surface();
    await C.run(job('csv', 'xlsx'), s.api);
    assert.deepEqual(s.done().notes.map((n) => n.kind), ['kept', 'lost']);
  }
  {
    const s = surface({ sheets: () => SHEETS.slice() });
    await C.run(job('xlsx', 'csv', { sheet: 'Costs' }), s.api);
    assert.deepEqual(s.calls[0], ['write_text', { path: '/out/book.csv', text: 'csv of 3' }]);
    assert.deepEqual(s.done(), { ok: true, pages: 1, notes: [{ kind: 'kept', what: 'a note' }], outputs: ['/out/book.csv'] });
  }
  {
    let asked = null;
    const s = surface({ printLayout: (o) => { asked = o; return { runs: ['a', 'b'], pages: 5 }; } });
    await C.run(job('xlsx', 'pdf', { backgrounds: false, paper: 'letter', pages: '2-3' }), s.api);
    assert.deepEqual(asked, { fills: false, paper: 'letter' });
    assert.deepEqual(s.calls.map((c) => c[0]), ['export_pdf', 'convert_finish_pdf', 'convert_done']);
    assert.deepEqual(s.calls[0][1], { runs: ['a', 'b'], path: '/out/book.pdf' });
    assert.equal(s.done().pages, 2, 'the count after the pages option cut the file');
  }
});

test('one file per sheet beside the output, asking again for a name already written', async () => {
  // A/B and A?B clean to one file name.
  const s = surface({ sheets: () => [{ id: 1, name: 'A/B' }, { id: 2, name: 'A?B' }, { id: 3, name: 'C' }] });
  s.api.files = { 'A/B': '/out/book-A_B.csv', 'A?B': '/out/book-A_B.csv', 'A?B (2)': '/out/book-A_B (2).csv' };
  await C.run(job('wbkq', 'csv', { sheet: 'all' }), s.api);
  assert.deepEqual(s.calls.filter((c) => c[0] === 'convert_sheet_file').map((c) => c[1].sheet), ['A/B', 'A?B', 'A?B (2)', 'C']);
  assert.deepEqual(s.done().outputs, ['/out/book-A_B.csv', '/out/book-A_B (2).csv', '/out/book-C.csv']);
  assert.equal(s.done().pages, 3);
  // "all" with one sheet still names the file after the sheet.
  const one = surface();
  await C.run(job('wbkq', 'csv', { sheet: 'ALL' }), one.api);
  assert.deepEqual(one.done().outputs, ['/out/book-Sales.csv']);
});

test('failed steps carry their codes and sentences, with the notes so far', async () => {
  const cases = [
    [{ open: () => Promise.reject(new Error('Error: not a zip')) }, job('xlsx', 'csv'), 'unreadable', 'QiroSheet could not open /in/book.xlsx: not a zip', 0],
    [{ open: () => Promise.reject('gone') }, job('wbkq', 'pdf'), 'unreadable', 'QiroSheet could not open /in/book.wbkq: gone', 0],
    [{ printLayout: () => ({ runs: [], pages: 0 }) }, job('csv', 'pdf'), 'export', 'QiroSheet could not write /out/book.pdf: the workbook has nothing to print', 1],
    [{ printLayout: () => ({ runs: [], pages: 20000, refused: 'too many pages' }) }, job('csv', 'pdf'), 'export', 'QiroSheet could not write /out/book.pdf: too many pages', 1],
    [{ writeXlsx: () => Promise.reject(new Error('disk full')) }, job('csv', 'xlsx'), 'export', 'QiroSheet could not write /out/book.xlsx: disk full', 1],
    [{}, job('csv', 'csv', { sheet: 'Nope' }), 'export', 'QiroSheet could not write /out/book.csv: there is no sheet "Nope"; the workbook has "Sales"', 1],
    [{}, job('csv', 'docx'), 'unsupported', 'QiroSheet does not write docx', 1],
  ];
  for (const [over, j, code, error, notes] of cases) {
    const s = surface(over);
    await C.run(j, s.api);
    const out = s.done();
    assert.deepEqual([out.ok, out.code, out.error, out.notes.length], [false, code, error, notes], error);
  }
  assert.equal(C.sentence(undefined), 'unknown error');
});
