'use strict';
// Formula colouring: the runs of half-written formulas, where a clicked cell
// may go in, and picking cells into an input.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

loadPage('formula-ink');
const Ink = globalThis.FormulaInk;

const ORIGINS = { SUM: 'excel', LOG10: 'excel', IF: 'excel', QIROSUM: 'native' };
const originOf = (name) => ORIGINS[name.toUpperCase()] || null;
const show = (text) => Ink.runs(text, originOf).map((r) => r.text + ' ' + r.cls.replace('fx-', ''));

test('formulas scan into coloured runs', () => {
  const cases = [
    ['=SUM(A1:B2)', ['= op', 'SUM excel', '( punct', 'A1 ref', ': op', 'B2 ref', ') punct']],
    ['=QIROSUM(1)', ['= op', 'QIROSUM native', '( punct', '1 num', ') punct']],
    ['=NOSUCH(1', ['= op', 'NOSUCH unknown', '( punct', '1 num']],
    ['=NOSUCH+1', ['= op', 'NOSUCH name', '+ op', '1 num']],
    ['=sum (x', ['= op', 'sum excel', '  op', '( punct', 'x name']],
    ['=A1B', ['= op', 'A1B name']],
    ['=LOG10(', ['= op', 'LOG10 excel', '( punct']],
    ['=$A$1+AB12', ['= op', '$A$1 ref', '+ op', 'AB12 ref']],
    ['=ABCD1', ['= op', 'ABCD1 name']],
    ['="ab""c" & "open', ['= op', '"ab""c" str', '  op', '& op', '  op', '"open str']],
    ['="x)+SUM(', ['= op', '"x)+SUM( str']],
    ['=#SPILL!+#N/A', ['= op', '#SPILL! err', '+ op', '#N/A err']],
    ['=#BOGUS!', ['= op', '# op', 'BOGUS! sheet']],
    ["='My ''Sheet'''!A1", ['= op', "'My ''Sheet'''! sheet", 'A1 ref']],
    ['=Data.2024!B3', ['= op', 'Data.2024! sheet', 'B3 ref']],
    ['=true+False', ['= op', 'true num', '+ op', 'False num']],
    ['=1.5e3*.5-2.', ['= op', '1.5e3 num', '* op', '.5 num', '- op', '2. num']],
    ['=IF(A1,B2;C3)', ['= op', 'IF excel', '( punct', 'A1 ref', ', punct', 'B2 ref', '; op', 'C3 ref', ') punct']],
    ['=_x.y', ['= op', '_x.y name']],
    ['=', ['= op']],
  ];
  for (const [text, want] of cases) assert.deepEqual(show(text), want, text);
  for (const text of ['', 'SUM(A1)', ' =A1', '12', null, undefined]) assert.equal(Ink.runs(text, originOf), null, String(text));
  assert.equal(Ink.runs('=f(1)', null)[1].cls, 'fx-unknown', 'without a library every call is unknown');
});

test('the runs of any text join back to it', () => {
  const texts = ['=SUM(A1:B2)*"x', "='a'b'!C", '=#DIV/0!/#VALUE!', '=1+++ )( ;;', '=\u00e9t\u00e9(A1)', '=A1234567+A12345678'];
  for (const text of texts) assert.equal(Ink.runs(text, originOf).map((r) => r.text).join(''), text);
});

test('a clicked cell goes in after an operator, a bracket or a separator', () => {
  const cases = [
    ['=', 1, true], ['=SUM(', 5, true], ['=A1+', 4, true], ['=A1+  ', 6, true], ['=A1 -', 5, true],
    ['=A1*', 4, true], ['=A1/', 4, true], ['=A1^', 4, true], ['=A1&', 4, true], ['=A1<', 4, true], ['=A1>', 4, true],
    ['=SUM(A1,', 8, true], ['=SUM(A1:', 8, true], ['=SUM(A1;', 8, true],
    ['=A1', 3, false], ['=SUM(A1)', 8, false], ['=SUM(', 4, false], ['SUM(', 4, false], ['', 0, false],
    ['=A1+B2', 4, true], ['=A1+B2', null, false],
  ];
  for (const [text, caret, want] of cases) assert.equal(Ink.canInsertAt(text, caret), want, text + ' at ' + caret);
});

// An input as far as picking needs one.
function input(value, caret) {
  const events = [];
  return {
    value, selectionStart: caret, selectionEnd: caret, events,
    setSelectionRange(a, b) { this.selectionStart = a; this.selectionEnd = b; },
    dispatchEvent(e) { events.push(e.type); return true; },
  };
}

test('picking a second cell right after the first replaces it', () => {
  const box = input('=SUM(', 5);
  let pick = Ink.insertPick(box, 'B2', null);
  assert.deepEqual([box.value, pick, box.selectionStart], ['=SUM(B2', { start: 5, end: 7, text: 'B2' }, 7]);
  pick = Ink.insertPick(box, 'C3', pick);
  assert.deepEqual([box.value, box.selectionStart], ['=SUM(C3', 7]);
  assert.deepEqual(box.events, ['input', 'input'], 'each pick raises an input event');
  // Typed after the pick: the next pick is added, not replaced.
  box.value = '=SUM(C3,'; box.setSelectionRange(8, 8);
  pick = Ink.insertPick(box, 'D4', pick);
  assert.equal(box.value, '=SUM(C3,D4');
  // The pick edited away: nothing of it is replaced.
  box.value = '=SUM(C3,D'; box.setSelectionRange(9, 9);
  Ink.insertPick(box, 'E5', pick);
  assert.equal(box.value, '=SUM(C3,DE5');
  // A selection is replaced by the reference.
  const sel = input('=A1+XYZ', 4);
  sel.selectionEnd = 7;
  assert.deepEqual(Ink.insertPick(sel, 'B9', null), { start: 4, end: 6, text: 'B9' });
  assert.equal(sel.value, '=A1+B9');
});
