'use strict';
// The engine's recalculation and the expression evaluator.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book, plain, SV, Engine, Cells } = require('../fixtures/engine/book.js');

// Evaluates one formula in H9 of a sheet whose A1:A3 hold 1, 2, 3 and B1:B2
// dates; a formula that reads the whole sheet is evaluated outside any cell.
function calc(formula) {
  const b = new Book(['Sheet1', 'Sheet2']);
  b.set('A1', '1'); b.set('A2', '2'); b.set('A3', '3');
  b.set('B1', '2026-03-15'); b.set('B2', '2026-03-10');
  if (/ZZZ/.test(formula)) return b.engine.evaluateExpression(formula, 1);
  b.set('H9', formula);
  return b.value('H9');
}

test('operators, coercions and errors', () => {
  const rows = [
    ['=1-2-3', -4], ['=2^3^2', 512], ['=-2^2', 4], ['=2^-1', 0.5], ['=1+2*3^2', 19],
    ['="a"&1', 'a1'], ['=1&TRUE', '1TRUE'], ['=2>"10"', false], ['="ID"="id"', true],
    ['=Z9=0', true], ['=Z9=""', true], ['=Z9', 0], ['=Z9+1', 1],
    ['=1/0', '#DIV/0!'], ['="a"+1', '#VALUE!'], ['=" 12 "+1', 13], ['=#DIV/0!+1', '#DIV/0!'],
    ['=50%', 0.5], ['=-"abc"', '#VALUE!'], ['=TRUE+1', 2], ['=(1<2)*3', 3],
    ['=SUM(A1:A1048576)', 6], ['=SUM(A1:ZZZ9999999)', '#VALUE!'],
    ['=NoSuchWord', '#NAME?'], ['=A1(2)', '#NAME?'], ['=Nope!A1', '#REF!'],
    ['=Sheet2!A1', 0], ['=10^400', '#NUM!'], ['=0^0', '#NUM!'], ['=0^-1', '#DIV/0!'], ['=ISERROR(10^400)', true],
  ];
  for (const [f, want] of rows) assert.deepEqual(plain(calc(f)), want, f);
});

test('error messages of the evaluator', () => {
  const rows = [
    ['=1/0', 'division by zero'],
    ['="a"+1', 'arithmetic on something that is not a number'],
    ['=-"abc"', 'a sign needs a number'],
    ['="x"%', 'percent of something that is not a number'],
    ['=SUM(A1:ZZZ9999999)', 'the range is too large to evaluate: 18278 by 9999999 cells'],
    ['=NoSuchWord', 'unknown name NoSuchWord'],
    ['=Nope!A1', 'there is no sheet of that name'],
    ['=#N/A', '#N/A'],
    ['=A1:B2#', '# follows the cell that holds the formula'],
    ['=A1#', 'that cell does not hold a formula that spills'],
    ['=1+', 'unexpected the end of the formula'],
  ];
  for (const [f, msg] of rows) assert.equal(calc(f).message, msg, f);
});

test('date arithmetic keeps or drops the date format', () => {
  const rows = [
    ['=B1+1', 'date', 46097], ['=1+B1', 'date', 46097], ['=B1-1', 'date', 46095],
    ['=B1-B2', null, 5], ['=B1*2', null, 92192], ['=B1+B2', null, 92187], ['=B1+0.5', 'datetime', 46096.5],
    ['=-B1', null, -46096],
  ];
  for (const [f, kind, n] of rows) {
    const v = calc(f);
    assert.equal(v.n, n, f);
    assert.equal(v.format ? v.format.kind : null, kind, f);
  }
  const v = calc('=NOW()+1');
  assert.equal(v.format.kind, 'datetime');
});

test('blocks spread over positions and a legacy formula takes the value in line', () => {
  const b = new Book();
  b.set('A1', '1'); b.set('A2', '2'); b.set('A3', '3'); b.set('B1', '10'); b.set('C1', '20');
  b.set('E1', '=A1:A3*2');
  assert.deepEqual([b.v('E1'), b.v('E2'), b.v('E3')], [2, 4, 6]);
  b.set('F1', '=A1:A3+B1:C1');
  assert.deepEqual([b.v('F1'), b.v('G1'), b.v('F3'), b.v('G3')], [11, 21, 13, 23]);
  b.set('H1', '=A1:A3+B1:B2');
  assert.deepEqual([b.v('H1'), b.v('H2'), b.v('H3')], [11, 2, '#N/A']);
  assert.equal(b.store(1).value(7, 2).message, 'the blocks are not the same size');
  b.set('I1', '=-A1:A3');
  assert.deepEqual([b.v('I1'), b.v('I3')], [-1, -3]);

  // A legacy formula takes the cell in line with it out of a block, as Excel does.
  const s = b.store(1);
  const legacy = (col, row, src) => { s.set(col, row, src); s.markLegacy(col, row); b.engine.recalcFrom(['1:' + col + ':' + row]); };
  legacy(9, 0, '=A1:A3*2');
  assert.equal(b.v('J1'), 2);
  legacy(9, 2, '=A1:A3*2');
  assert.equal(b.v('J3'), 6);
  legacy(9, 4, '=A1:A3*2');
  assert.equal(b.v('J5'), '#VALUE!');
  assert.equal(b.value('J5').message, 'the range is not in line with this cell');
  legacy(9, 6, '=B1:C1');
  assert.equal(b.v('J7'), '#VALUE!');
  legacy(1, 8, '=B1:C1*1');
  assert.equal(b.v('B9'), 10);
  legacy(9, 8, '=-A1:A3');
  assert.equal(b.v('J9'), '#VALUE!');
  legacy(11, 1, '=-ABS(A1:A3)');
  assert.equal(b.v('L2'), -2);
  legacy(11, 2, '=SUM(A1:A3)+SUM({1,2}*{3,4})');
  assert.equal(b.v('L3'), 17);
  legacy(11, 3, '={5,6}');
  assert.equal(b.v('L4'), 5);
  // A legacy formula still reads a one-cell range as its value.
  s.set(10, 0, '=A1:A1*2');
  s.markLegacy(10, 0);
  b.engine.recalcFrom(['1:10:0']);
  assert.equal(b.v('K1'), 2);
});

test('a broadcast larger than the spill cap is refused before it is computed', () => {
  const b = new Book();
  b.set('A1', '=B1:B1000000+C1:D1');
  assert.equal(b.v('A1'), '#VALUE!');
  assert.equal(b.value('A1').message, 'the result is larger than 1000000 cells');
});

test('an edit recalculates only what reads it, in order', () => {
  const b = new Book();
  b.set('A1', '1'); b.set('B1', '=A1*2'); b.set('C1', '=SUM(A1:A10)'); b.set('D1', '=7');
  const seen = [];
  b.engine.onRecalc = (d) => seen.push(d.order.slice());
  b.set('A1', '5');
  assert.deepEqual(seen, [['1:0:0', '1:1:0', '1:2:0']]);
  assert.deepEqual([b.v('B1'), b.v('C1')], [10, 5]);
});

test('circular references are #CYCLE! blamed on each cell, and clear when broken', () => {
  const b = new Book();
  b.set('A1', '=B1'); b.set('B1', '=A1'); b.set('C1', '=A1+1');
  for (const [cell, k] of [['A1', '1:0:0'], ['B1', '1:1:0'], ['C1', '1:2:0']]) {
    const v = b.value(cell);
    assert.equal(v.code, '#CYCLE!', cell);
    assert.equal(v.message, 'circular reference');
    assert.equal(v.at, cell === 'C1' ? '1:0:0' : k);
  }
  b.set('A1', '4');
  assert.deepEqual([b.v('A1'), b.v('B1'), b.v('C1')], [4, 4, 5]);
  b.set('D1', '=SUM(D1:D3)');
  assert.equal(b.v('D1'), '#CYCLE!');
});

test('an error keeps the blame of the cell that made it', () => {
  const b = new Book();
  b.set('A1', '=1+');
  b.set('B1', '=A1+1');
  b.set('C1', '=B1*2');
  for (const cell of ['A1', 'B1', 'C1']) {
    assert.equal(b.v(cell), '#ERROR!', cell);
    assert.equal(b.value(cell).at, '1:0:0', cell);
  }
  b.set('D1', '=1/0'); b.set('E1', '=D1');
  assert.equal(b.value('E1').at, '1:3:0');
});

test('time limits: per formula and per recalculation', () => {
  let clock = 0;
  const now = () => (clock += 100);
  for (const [cellMs, text] of [[5000, '(more than 5 seconds)'], [250, '(more than 250 milliseconds)'], [1500, '(more than 2 seconds)']]) {
    const b = new Book(['S'], { now, budget: { cellMs } });
    b.set('A1', '=SUM(SEQUENCE(1000, 1000)*2)');
    const v = b.value('A1');
    assert.equal(v.code, '#CALC!');
    assert.equal(v.message, 'took too long to calculate ' + text);
  }
  // A LAMBDA recursing through both branches of a block IF is stopped by time.
  const b = new Book(['S'], { now, budget: { cellMs: 200 } });
  b.set('A1', '=LET(f, LAMBDA(g, n, IF({1,1}, g(g, n+1), g(g, n+1))), f(f, 0))');
  assert.equal(b.v('A1'), '#CALC!');

  const t = new Book(['S'], { now, budget: { cellMs: 1e9, totalMs: 5000 } });
  t.engine.batch(() => {
    t.set('A1', '=SLOW(4000)'); t.set('A2', '=SLOW(4000)'); t.set('A3', '=1+1'); t.set('A4', '=A3');
  });
  assert.equal(t.v('A1'), 1);
  assert.equal(t.value('A3').message, 'the recalculation was stopped because it was taking too long');
  assert.equal(t.value('A4').message, 'the recalculation was stopped because it was taking too long');
  assert.equal(t.engine.stats.stopped, true);
  t.set('A3', '=2+2');
  assert.equal(t.v('A3'), 4);
  assert.equal(t.engine.stats.stopped, false);
});

test('deep nesting ends in an error, deep chains evaluate', () => {
  const b = new Book();
  b.set('A1', '=' + '('.repeat(20000) + '1' + ')'.repeat(20000));
  assert.ok(['#CALC!', '#ERROR!'].includes(b.v('A1')));
  b.set('B1', '=' + Array(1000).fill('1').join('+'));
  assert.equal(b.v('B1'), 1000);
  b.set('B2', '=' + 'ABS('.repeat(1000) + '-1' + ')'.repeat(1000));
  assert.equal(b.v('B2'), 1);
  const n = 20000;
  b.engine.batch(() => {
    b.set('C1', '1');
    for (let r = 2; r <= n; r++) b.set('C' + r, '=C' + (r - 1) + '+1');
  });
  assert.equal(b.v('C' + n), n);
  b.set('C1', '11');
  assert.equal(b.v('C' + n), n + 10);
});

test('a batch recalculates once, a whole recalculation reparses everything', () => {
  const b = new Book();
  let runs = 0;
  b.engine.onRecalc = () => runs++;
  b.engine.batch(() => {
    for (let r = 1; r <= 50; r++) b.set('A' + r, String(r));
    b.set('B1', '=SUM(A1:A50)');
  });
  assert.equal(runs, 1);
  assert.equal(b.v('B1'), 1275);
  const s = b.store(1);
  const dirty = b.engine.changedMany([{ sheet: 1, c: 0, r: 0 }, [1, 0, 1]]);
  assert.ok(dirty.order.includes('1:1:0'));
  // Writes with the engine detached, then one recalcAll.
  const engine = s.engine;
  s.engine = null;
  s.set(2, 0, '=B1*2');
  s.engine = engine;
  assert.equal(b.value('C1').type, 'formula');
  b.engine.recalcAll();
  assert.equal(b.v('C1'), 2550);
});

test('whole-sheet, matching and single-sheet recalculations', () => {
  let t = 0;
  const b = new Book(['S1', 'S2'], { now: () => t });
  b.set('A1', '=NOW()*86400000');
  b.set('S2!A1', '=S1!A1+1');
  t = 1000;
  assert.equal(b.engine.recalcSheet(1).order.length, 2);
  assert.deepEqual([b.v('A1'), b.v('S2!A1')], [1000, 1001]);
  assert.equal(b.engine.recalcSheet(99), null);
  b.set('B1', '=SUBTOTAL(9, A1)');
  const d = b.engine.recalcMatching(/\bSUBTOTAL\s*\(/i);
  assert.deepEqual(d.order, ['1:1:0']);
  assert.equal(b.engine.recalcMatching(/\bAGGREGATE\s*\(/i), null);
});

test('sheets: cross-sheet reads, deletion and renaming', () => {
  const b = new Book(['One', 'Two']);
  b.set('Two!A1', '5');
  b.set('C1', '=Two!A1*2');
  b.set('C2', '=SUM(Two!A1:A3)');
  assert.deepEqual([b.v('C1'), b.v('C2')], [10, 5]);
  b.set('Two!A2', '1');
  assert.equal(b.v('C2'), 6);
  assert.deepEqual(b.engine.readersOf(2).sort(), ['1:2:0', '1:2:1']);
  b.deleteSheet(2);
  assert.equal(b.value('C1').message, 'the sheet is gone');
  assert.equal(b.value('C2').message, 'the sheet is gone');

  const r = new Book(['One', 'Two']);
  r.set('Two!A1', '3');
  r.set('A1', '=Two!A1');
  r.sheets[1].name = 'Deux';
  const before = r.engine.stats.evaluations;
  r.store(1).putSrc(0, 0, '=Deux!A1');
  r.engine.reparse(1, 0, 0, '=Deux!A1');
  assert.equal(r.engine.stats.evaluations, before);
  r.set('Deux!A1', '4');
  assert.equal(r.v('A1'), 4);
});

test('a lone store is a workbook of one sheet', () => {
  const s = new Cells();
  s.set(0, 0, '2');
  s.set(1, 0, '=A1*3');
  assert.equal(s.value(1, 0).n, 6);
  s.set(2, 0, '=Sheet1!A1');
  assert.equal(s.value(2, 0).message, 'there is no sheet of that name');
  const e = new Engine(s);
  assert.equal(e.changed(5, 0, 0), null);
});

test('range values read in place', () => {
  const b = new Book();
  b.set('A2', '4'); b.set('B3', 'x');
  const v = b.engine.evaluateExpression('=A1:B1048576', 1);
  assert.equal(v.kind, 'range');
  assert.deepEqual([v.rows, v.cols, v.length, v.count(), v.blanks()], [1048576, 2, 2097152, 2, 2097150]);
  const seen = [];
  v.each((x, i) => seen.push([plain(x), i]));
  assert.deepEqual(seen, [[4, 2], ['x', 5]]);
  assert.equal(plain(v.at(2)), 4);
  assert.equal(plain(v.at(0)), '');
  assert.equal(v.at(-1), null);
  assert.equal(v.at(v.length), null);
  assert.equal(v.column(2).count(), 1);
  assert.equal(plain(b.engine.evaluateExpression('=A2*2', 1)), 8);
  assert.equal(b.engine.evaluateExpression('=1+', 1).code, '#ERROR!');
});

test('results are written back without starting a recalculation', () => {
  const b = new Book();
  b.set('A1', '1');
  b.set('B1', '=A1+1');
  const evals = b.engine.stats.evaluations;
  b.store(1).putValue(0, 0, SV.num(9));
  assert.equal(b.engine.stats.evaluations, evals);
  assert.equal(b.v('B1'), 2);
});

// Numbers apart only in their last bits are equal to a comparison, and a
// formula whose last step is a sum or difference of such numbers gives 0, as
// Excel documents and the other spreadsheets do; a step inside stays exact.
test('comparisons and a last sum take numbers equal to their last bits', () => {
  const rows = [
    ['=0.1+0.2=0.3', true], ['=(0.1+0.2)<>0.3', false], ['=0.3<0.1+0.2', false], ['=0.3>=0.1+0.2', true],
    ['=4.35*100=435', true], ['=0.3=0.3000000000001', false], ['=0=1E-300', false],
    ['=0.1+0.2-0.3', 0], ['=0.5-0.4-0.1', 0], ['=A1-0.3+0.3-1', 0], ['=1*(0.5-0.4-0.1)', 0.5 - 0.4 - 0.1],
    ['=(0.1+0.2-0.3)*1E17', (0.1 + 0.2 - 0.3) * 1e17], ['=0.3-0.2', 0.3 - 0.2],
  ];
  assert.deepEqual(rows.map(([f]) => [f, plain(calc(f))]), rows);
  // A filled column works its cells out by its compiled form: the same rule holds there.
  const b = new Book();
  b.set('A1', '=0.1+0.2'); b.set('A2', '0.3');
  for (let r = 1; r <= 4; r++) b.set('C' + r, '=A$1-A$2');
  assert.deepEqual([1, 2, 3, 4].map((r) => b.v('C' + r)), [0, 0, 0, 0]);
  // A formula that may read itself is worked out with the cells it reads
  // first: the rule still holds for its own last sum.
  const c = new Book();
  c.set('C1', '=IF(FALSE,A1,0)');
  c.set('A1', '=IF(FALSE,A1,C1)+0.1+0.2-0.3');
  assert.equal(c.v('A1'), 0);
});

test('a whole recalculation orders formulas by what they read and finds cycles', () => {
  const b = new Book(['One', 'Two']);
  const s1 = b.store(1), s2 = b.store(2);
  const engine = b.engine;
  s1.engine = null; s2.engine = null;
  // Formulas read cells below them and on the other sheet, so row order is wrong.
  s1.set(0, 0, '=A2+1'); s1.set(0, 1, '=SUM(A3:A4)*2'); s1.set(0, 2, '=Two!A1'); s1.set(0, 3, '5');
  s2.set(0, 0, '=One!A4*10');
  // A cycle, a formula reading it, and one whose range holds its own cell.
  s1.set(2, 0, '=C2'); s1.set(2, 1, '=C1'); s1.set(2, 2, '=C1+1'); s1.set(3, 0, '=SUM(D1:D5)');
  s1.set(4, 0, '=1/0'); s1.set(4, 1, '=E1');
  s1.engine = engine; s2.engine = engine;
  const dirty = engine.recalcAll();
  assert.deepEqual([b.v('A1'), b.v('A2'), b.v('A3'), b.v('Two!A1')], [111, 110, 50, 50]);
  assert.deepEqual([b.v('C1'), b.v('C2'), b.v('C3'), b.v('D1')], ['#CYCLE!', '#CYCLE!', '#CYCLE!', '#CYCLE!']);
  assert.equal(b.value('C3').at, '1:2:2');
  assert.equal(b.value('E2').at, '1:4:0');
  assert.deepEqual(Array.from(dirty.cycle).sort(), ['1:2:0', '1:2:1', '1:2:2', '1:3:0']);
  // Only formulas are walked: the plain 5 in A4 has nothing to calculate.
  assert.equal(dirty.size, 10);
  assert.equal(dirty.order.indexOf('1:0:3'), -1);
  assert.ok(dirty.order.indexOf('2:0:0') < dirty.order.indexOf('1:0:2'));
  assert.ok(dirty.order.indexOf('1:0:2') < dirty.order.indexOf('1:0:1'));
  // The same workbook recalculated by edits agrees.
  b.set('A4', '6');
  assert.deepEqual([b.v('A1'), b.v('Two!A1')], [133, 60]);
  // A formula removed while the engine was away is forgotten on the next one.
  s1.engine = null;
  s1.set(2, 0, '');
  s1.engine = engine;
  engine.recalcAll();
  assert.equal(engine.parsed.has(globalThis.SheetEvaluate.idOf('1:2:0')), false);
  assert.deepEqual([b.v('C2'), b.v('C3')], [0, 1]);
});

test('hostile formulas end in their error at once', () => {
  const rows = [
    ['=A1:A9999999', '#SPILL!', 'the result is larger than 1,000,000 cells'],
    ['=A1:A9999999*2', '#VALUE!', 'the result is larger than 1000000 cells'],
    ['=SUM(A1:A9999999*2)', '#VALUE!', 'the result is larger than 1000000 cells'],
    ['=LET(f, LAMBDA(g, g(g)), f(f))', '#CALC!', 'calls nested too deep'],
    ['=LAMBDA(x, x)(LAMBDA(x, x))', '#CALC!', 'a LAMBDA gives no result until it is called with values'],
  ];
  for (const [f, code, msg] of rows) {
    const b = new Book();
    b.set('B1', f);
    assert.equal(b.v('B1'), code, f);
    assert.equal(b.value('B1').message, msg, f);
  }
});

test('a batch that fails part way still recalculates what it wrote', () => {
  const b = new Book();
  b.set('B1', '=A1*2');
  assert.throws(() => b.engine.batch(() => { b.set('A1', '4'); throw new Error('paste refused'); }), /paste refused/);
  assert.equal(b.v('B1'), 8);
  assert.equal(b.engine.batchDepth, 0);
});

test('ranges read during a recalculation see the values written in it', () => {
  const b = new Book();
  b.engine.batch(() => {
    b.set('A1', '1');
    for (let r = 2; r <= 40; r++) b.set('A' + r, '=A' + (r - 1) + '+1');
    for (let r = 1; r <= 40; r++) b.set('B' + r, '=SUM(A1:A' + r + ')');
    b.set('C1', '=SEQUENCE(A1)');
    for (let r = 1; r <= 40; r++) b.set('D' + r, '=SUM(C1:C40)');
  });
  assert.deepEqual([b.v('B1'), b.v('B40'), b.v('D1'), b.v('D40')], [1, 820, 1, 1]);
  b.set('A1', '3');
  assert.deepEqual([b.v('A40'), b.v('B2'), b.v('B40'), b.v('D1'), b.v('D40')], [42, 7, 900, 6, 6]);
  b.engine.recalcAll();
  assert.deepEqual([b.v('B40'), b.v('D40')], [900, 6]);
  b.set('A1', '2');
  assert.deepEqual([b.v('B40'), b.v('D7')], [860, 3]);
});

test('a whole column or row calculates and follows edits', () => {
  const b = new Book();
  b.set('F1', '2'); b.set('F900000', '5'); b.set('A3', '7'); b.set('XFD3', '1');
  b.set('A1', '=SUM(F:F)');
  b.set('B1', '=SUM($3:$3)');
  assert.deepEqual([b.v('A1'), b.v('B1')], [7, 8]);
  b.set('F1048576', '10');
  b.set('C3', '1');
  assert.deepEqual([b.v('A1'), b.v('B1')], [17, 9]);
});

test('SINGLE, the file form of @, takes one value', () => {
  const b = new Book();
  b.set('A1', '1'); b.set('A2', '2'); b.set('A3', '3');
  b.set('C2', '=SINGLE(A1:A3)*10');
  b.set('C5', '=SINGLE(A1:A3)');
  b.set('D1', '=SINGLE({7,8})');
  assert.deepEqual([b.v('C2'), b.v('C5'), b.v('D1')], [20, '#VALUE!', 7]);
});

test('a range ending in a call that gives a reference is read when the formula runs, and follows edits', () => {
  const b = new Book(['Sheet1', 'Sheet2']);
  for (let r = 1; r <= 6; r++) b.set('A' + r, String(r));
  b.set('B1', '10'); b.set('B2', '20');
  const cases = [
    ['=SUM(A2:CHOOSE(2,A3,A4,A5))', 9],
    ['=SUM(CHOOSE(1,A1,A2):CHOOSE(2,A3,A5))', 15],
    ['=SUM(A1:OFFSET(A1,2,1))', 36],
    ['=SUM(OFFSET(A1,1,0):A3)', 5],
    ['=SUM(A1:IF(B1>5,A2,A6))', 3],
    ['=SUM(A1:OFFSET(Sheet2!A1,1,0))', '#VALUE!'],
    ['=SUM(A1:CHOOSE(9,A2))', '#VALUE!'],
  ];
  cases.forEach(([f], i) => b.set('D' + (i + 1), f));
  assert.deepEqual(cases.map((_, i) => plain(b.value('D' + (i + 1)))), cases.map((c) => c[1]));
  // what the range covers is read: an edit inside it, even off the listed references, recalculates
  b.set('B2', '200');
  b.set('A2', '12');
  assert.deepEqual([plain(b.value('D1')), plain(b.value('D3')), plain(b.value('D5'))], [19, 226, 13]);
});

test('a circular reference only on a branch that is not taken is no circle', () => {
  const b = new Book();
  b.set('C1', '0');
  const cases = [
    ['B1', '=CHOOSE(2, B1, "not a cycle")', 'not a cycle'],
    ['B2', '=IF(C1=1, SUM(B1:B3), 5)', 5],
    ['B3', '=B2*2', 10],
    ['B4', '=IF(C1=0, B5, 1)', '#CYCLE!'],
    ['B5', '=B4+1', '#CYCLE!'],
    ['B6', '=B5', '#CYCLE!'],
  ];
  for (const [at, f] of cases) b.set(at, f);
  assert.deepEqual(cases.map(([at]) => plain(b.value(at))), cases.map((c) => c[2]));
  // taking the branch closes the circle, leaving it opens it again
  b.set('C1', '1');
  assert.deepEqual(['B2', 'B3', 'B4', 'B5'].map((at) => plain(b.value(at))), ['#CYCLE!', '#CYCLE!', 1, 2]);
  b.set('C1', '0');
  assert.deepEqual(['B2', 'B3', 'B4'].map((at) => plain(b.value(at))), [5, 10, '#CYCLE!']);
});
