'use strict';
// Runs: formulas of one shape down a column kept as one entry of the
// engine's graph, dirtied, ordered and worked out as one.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book, plain, SF } = require('../fixtures/engine/book.js');

const id = (b, where) => { const at = b.at(where); return globalThis.SheetEvaluate.id(at.id, at.col, at.row); };
const span = (b, where) => { const run = b.engine.graph.runOf(id(b, where)); return run === null ? null : [run.r1 + 1, run.r2 + 1]; };
const fill = (b, col, from, to, text) => {
  const s = b.store(b.sheets[0].id);
  const cols = [], rows = [], srcs = [];
  for (let r = from; r <= to; r++) { cols.push(col); rows.push(r - 1); srcs.push(SF.shift(text, 0, r - from)); }
  s.setCells(cols, rows, srcs);
};

test('a filled column is one run; a formula typed inside splits it, its own shape joins it again', () => {
  const b = new Book();
  b.set('A1', '1');
  fill(b, 0, 2, 10, '=A1+1');
  assert.deepEqual(span(b, 'A5'), [2, 10]);
  assert.equal(plain(b.value('A10')), 10);
  b.set('A5', '=100');
  assert.deepEqual([span(b, 'A4'), span(b, 'A5'), span(b, 'A6')], [[2, 4], null, [6, 10]]);
  assert.deepEqual([4, 5, 6, 10].map((r) => plain(b.value('A' + r))), [4, 100, 101, 105]);
  b.set('A5', '=A4+1');
  assert.deepEqual(span(b, 'A5'), [2, 10]);
  assert.equal(plain(b.value('A10')), 10);
  // what a run reads it reads through its shape, moved to each member
  assert.deepEqual(b.engine.graph.refsOf(id(b, 'A7')), id(b, 'A6'));
});

test('a run is dirtied as one span, in the order its cells read each other', () => {
  const cases = [
    // top down: each reads the row above
    { texts: [['A1', '1'], ['A2:A6', '=A1*2']], edit: ['A1', '3'], order: ['A1', 'A2', 'A3', 'A4', 'A5', 'A6'], want: ['A6', 96] },
    // bottom up: each reads the row below
    { texts: [['A6', '1'], ['A1:A5', '=A2+1']], edit: ['A6', '10'], order: ['A6', 'A5', 'A4', 'A3', 'A2', 'A1'], want: ['A1', 15] },
    // a grid: each column reads the one to its left and the row above
    {
      texts: [['A1', '1'], ['B1', '1'], ['C1', '1'], ['A2', '1'], ['A3', '1'], ['B2:B3', '=(A2+B1)/2'], ['C2:C3', '=(B2+C1)/2']],
      edit: ['B1', '5'], order: ['B1', 'B2', 'B3', 'C2', 'C3'], want: ['C3', 2],
    },
  ];
  for (const cs of cases) {
    const b = new Book();
    for (const [where, text] of cs.texts) {
      const m = /^([A-Z]+)(\d+):[A-Z]+(\d+)$/.exec(where);
      if (m) fill(b, SF.parseA1(m[1] + '1').col, Number(m[2]), Number(m[3]), text);
      else b.set(where, text);
    }
    const seen = [];
    b.engine.onRecalc = (d) => seen.push(d.order.map((k) => { const [, c, r] = k.split(':').map(Number); return SF.a1(c, r); }));
    b.set(cs.edit[0], cs.edit[1]);
    assert.deepEqual(seen, [cs.order], cs.texts[1][1]);
    assert.equal(plain(b.value(cs.want[0])), cs.want[1]);
  }
});

test('runs on a circle show #CYCLE!, and a value typed into the circle mends them', () => {
  const b = new Book();
  // each reads itself
  fill(b, 0, 1, 4, '=A1+1');
  // B reads C and C reads B, row by row
  fill(b, 1, 1, 4, '=C1*2');
  fill(b, 2, 1, 4, '=B1+1');
  // D reads the row above and the row below: every cell is on a circle
  fill(b, 3, 1, 4, '=D1+D3');
  for (const col of 'ABCD') for (let r = 1; r <= 4; r++) {
    assert.equal(plain(b.value(col + r)), '#CYCLE!', col + r);
    assert.equal(b.value(col + r).message, 'circular reference');
  }
  b.set('C3', '7');
  assert.deepEqual([plain(b.value('B3')), plain(b.value('B2')), plain(b.value('C2'))], [14, '#CYCLE!', '#CYCLE!']);
});

test('a run that is not plain arithmetic on numbers is worked out by the tree', () => {
  const b = new Book();
  b.set('A1', '2'); b.set('A2', 'text'); b.set('A3', '0'); b.set('A4', '5');
  fill(b, 1, 1, 4, '=A1&"x"');
  fill(b, 2, 1, 4, '=10/A1');
  fill(b, 3, 1, 4, '=IF(A1>1,A1,1)+C1');
  assert.deepEqual([1, 2, 3, 4].map((r) => plain(b.value('B' + r))), ['2x', 'textx', '0x', '5x']);
  assert.deepEqual([1, 2, 3, 4].map((r) => plain(b.value('C' + r))), [5, '#VALUE!', '#DIV/0!', 2]);
  assert.deepEqual([1, 2, 3, 4].map((r) => plain(b.value('D' + r))), [7, '#VALUE!', '#DIV/0!', 7]);
  b.set('A3', '4');
  assert.deepEqual([plain(b.value('C3')), plain(b.value('D3'))], [2.5, 6.5]);
});

test('the recalculation budget stops a long run, and the next edit works it out', () => {
  let clock = 0;
  // every reading of the clock moves it 10 ms on
  const b = new Book(['S'], { now: () => (clock += 10), budget: { cellMs: 5000, totalMs: 60000 } });
  b.set('A1', '1');
  const N = 20000;
  const s = b.store(b.sheets[0].id);
  b.engine.batch(() => fill(b, 0, 2, N, '=A1+1'));
  assert.equal(plain(b.value('A' + N)), N);
  b.engine.budget.totalMs = 50;
  b.set('A1', '2');
  assert.equal(b.engine.stats.stopped, true);
  assert.equal(b.value('A' + N).message, 'the recalculation was stopped because it was taking too long');
  b.engine.budget.totalMs = 60000;
  b.set('A1', '3');
  assert.equal(b.engine.stats.stopped, false);
  assert.equal(plain(b.value('A' + N)), N + 2);
  assert.equal(s.value(0, 1).n, 4);
});

// Rows inserted or deleted move a run whole: the members that keep their
// shape are not filed again, those whose references now reach across the
// moved rows leave it, and edits afterwards reach the moved members.
test('rows inserted and deleted move a run with its feet', () => {
  const cases = [
    // [operation at (row number), count, spans of B after, edit, [cell, value] after the edit]
    { at: 1, n: 2, spans: [['B3', [3, 12]]], edit: ['A12', '100'], want: ['B12', 200] },
    { at: 5, n: 1, spans: [['B2', [1, 4]], ['B7', [6, 11]]], edit: ['A11', '7'], want: ['B11', 14] },
    { at: 4, n: -2, spans: [['B1', [1, 8]]], edit: ['A4', '5'], want: ['B4', 10] },
    { at: 1, n: -1, spans: [['B1', [1, 9]]], edit: ['A9', '3'], want: ['B9', 6] },
  ];
  for (const { at, n, spans, edit, want } of cases) {
    const label = at + ' ' + n;
    const b = new Book();
    const s = b.store(b.sheets[0].id);
    for (let r = 1; r <= 10; r++) b.set('A' + r, String(r));
    fill(b, 1, 1, 10, '=A1*2');
    b.engine.restructure(b.sheets[0].id, 'row', at - 1, n);
    for (const [where, span2] of spans) assert.deepEqual(span(b, where), span2, label + ' ' + where);
    // every member reads the A cell of its own row, by text and by value
    for (let r = 1; r <= 12; r++) {
      const src = s.src(1, r - 1);
      if (src === '') continue;
      assert.equal(src, '=A' + r + '*2', label + ' B' + r);
      assert.equal(plain(b.value('B' + r)), 2 * (plain(b.value('A' + r)) || 0), label + ' B' + r);
    }
    b.set(edit[0], edit[1]);
    assert.equal(plain(b.value(want[0])), want[1], label + ' after the edit');
  }
});

test('columns inserted and deleted move a run with its feet', () => {
  const L = (c) => String.fromCharCode(65 + c);
  const cases = [
    // [operation at (column index), count, runs after (column letter, span), edit]
    { at: 0, n: 1, runs: [['C', [1, 10]], ['D', [1, 10]]], edit: ['B4', '9'] },
    { at: 0, n: 3, runs: [['E', [1, 10]], ['F', [1, 10]]], edit: ['D10', '-1'] },
    { at: 2, n: 1, runs: [['B', [1, 10]], ['E', [1, 10]]], edit: ['A2', '40'] },
    { at: 4, n: 2, runs: [['B', [1, 10]], ['C', [1, 10]], ['D', [1, 10]]], edit: ['A7', '3'] },
    { at: 0, n: -1, runs: [['B', [1, 10]]], edit: ['A3', '8'] },
    { at: 1, n: -1, runs: [['C', [1, 10]]], edit: ['A5', '6'] },
    // a run a delete broke reads what it still reads as one run (=$A1*3+#REF!
    // in B, =#REF!*3+A1 in B), or nothing, still one run (=#REF!+1 in A)
    { at: 1, n: -2, runs: [['B', [1, 10]]], edit: ['A1', '2'] },
    { at: 0, n: -2, runs: [['A', [1, 10]], ['B', [1, 10]]], edit: ['A3', '2'] },
  ];
  for (const { at, n, runs, edit } of cases) {
    const label = at + ' ' + n;
    const b = new Book();
    const s = b.store(b.sheets[0].id);
    for (let r = 1; r <= 10; r++) b.set('A' + r, String(r));
    fill(b, 1, 1, 10, '=A1*2');
    fill(b, 2, 1, 10, '=B1+1');
    fill(b, 3, 1, 10, '=$A1*3+C1');
    b.engine.restructure(b.sheets[0].id, 'col', at, n);
    for (const [col, want] of runs) assert.deepEqual(span(b, col + '5'), want, label + ' ' + col);
    // every formula reads what the same texts read in a book made afresh
    const check = (when) => {
      const fresh = new Book();
      for (let c = 0; c < 8; c++) for (let r = 1; r <= 10; r++) {
        const src = s.src(c, r - 1);
        if (src !== '') fresh.set(L(c) + r, src);
      }
      for (let c = 0; c < 8; c++) for (let r = 1; r <= 10; r++) {
        // an error names the cell it arose in
        const v = b.value(L(c) + r), w = fresh.value(L(c) + r);
        assert.deepEqual([plain(v), v.at], [plain(w), w.at], label + ' ' + when + ' ' + L(c) + r);
      }
    };
    check('moved');
    b.set(edit[0], edit[1]);
    check('edited');
  }
});

// A formula of another sheet reading the moved lines keeps its parse with
// the references moved; the tree must be the one the rewritten text parses
// to, and the values those of a book made afresh from the texts.
test('readers on another sheet move their references as their rewritten texts read', () => {
  const L = (c) => String.fromCharCode(65 + c);
  const readers = ['=Data!A1+1', '=SUM(Data!C3,B1)*2', '=-Data!B2%+Data!A9', '=IF(Data!C5>0,"x",Data!A1)', '=Data!A1:A3',
    '=data!B4&A1', '=OFFSET(Data!A1,1,0)', '=Data!A1048576+1', '=ABS(Data!XFD1)+Data!D7', '=Data!E6^2'];
  // less what wiring and evaluation note on the nodes
  const strip = (n) => JSON.parse(JSON.stringify(n, (k, v) => (k === 'sheet' || k === 'value' ? undefined : v)));
  const moves = [['row', 0, 1], ['row', 2, -1], ['col', 1, 2], ['col', 0, -1], ['row', 4, -3], ['col', 3, 1], ['row', 7, -2]];
  for (let m = 0; m < moves.length; m++) {
    const b = new Book(['Data', 'Readers']);
    const data = b.sheets[0].id, other = b.sheets[1].id;
    for (let c = 0; c < 6; c++) for (let r = 1; r <= 10; r++) b.set(L(c) + r, String(c * 10 + r));
    readers.forEach((src, i) => b.set('Readers!A' + (i + 1), src));
    // the moves up to this one, each checked
    for (const [axis, at, n] of moves.slice(0, m + 1)) {
      const label = axis + ' ' + at + ' ' + n;
      b.engine.restructure(data, axis, at, n);
      const fresh = new Book(['Data', 'Readers']);
      const ds = b.store(data), rs = b.store(other);
      for (let c = 0; c < 8; c++) for (let r = 1; r <= 12; r++) { const src = ds.src(c, r - 1); if (src !== '') fresh.set(L(c) + r, src); }
      readers.forEach((_, i) => fresh.set('Readers!A' + (i + 1), rs.src(0, i)));
      readers.forEach((_, i) => {
        const src = rs.src(0, i), what = label + ' ' + src;
        const p = b.engine.parsed.get(globalThis.SheetEvaluate.id(other, 0, i));
        let want = null;
        try { want = SF.parse(src); } catch (e) { /* an error stays an error */ }
        if (want !== null && p.shape === null) assert.deepEqual(strip(p.ast), strip(want), what);
        assert.deepEqual(plain(b.value('Readers!A' + (i + 1))), plain(fresh.value('Readers!A' + (i + 1))), what);
      });
      // an edit of a cell a moved reader reads reaches it
      b.set('E6', '7');
      fresh.set('E6', '7');
      readers.forEach((_, i) => assert.deepEqual(plain(b.value('Readers!A' + (i + 1))), plain(fresh.value('Readers!A' + (i + 1))), label + ' edited ' + rs.src(0, i)));
    }
  }
});

// A reader's text is written as the token rewriter writes it, whichever
// way the engine takes to it: texts it may read off plainly and texts only
// the tokens tell (lower case, leading zeros, spaces, names, ranges,
// strings), references lost or pushed off the sheet among them.
test('readers on another sheet take the texts the token rewriter gives them', () => {
  const readers = ['=Data!A1+1', '=Data!$A$3*2', '=data!B2-Data!A$1', '=Data!a2+1', '=Data!A02+1', '=Data! A2+1', '=Data!A2 + Other!A2',
    '=SUM(Data!B3,A1)%', '=Data!Z1+Data!$AA1', '=Data!A1048576+1', '=Data!XFD2*Data!XFC2', '=Data!Total+1', '=IF(Data!A4>0,"Data!A4",Data!A4)',
    '=Data!A1:A3', '=Data.x!A1', '=_Data!A1+1', '=$A1+Data!A7^2',
    // lost beside moved, more than one lost, lost first and last
    '=Data!B2', '=Data!C1+Data!B1*Data!$B$2', '=-Data!B5&Other!B5', '=Data!A2+Data!A3+Data!B3'];
  const moves = [['row', 0, 1], ['row', 1, -1], ['row', 2, 3], ['row', 0, -2], ['col', 0, 1], ['col', 1, -1], ['col', 25, 2], ['col', 0, -26]];
  const theirs = (q) => q !== null && q.toLowerCase() === 'data';
  for (const [axis, at, n] of moves) {
    const b = new Book(['Data', 'Readers', 'Other', 'Data.x', '_Data']);
    b.engine.defineName(null, 'Total', { sheet: b.sheets[0].id, c1: 0, r1: 0, c2: 0, r2: 0 });
    readers.forEach((src, i) => b.set('Readers!A' + (i + 1), src));
    b.engine.restructure(b.sheets[0].id, axis, at, n);
    const rs = b.store(b.sheets[1].id);
    readers.forEach((src, i) => assert.equal(rs.src(0, i), SF.restructure(src, axis, at, n, theirs), [axis, at, n, src].join(' ')));
  }
});

// A moved reader of single cells hears every cell it reads at its new place
// and none at the old one: each edit after the move, of a cell it reads now
// or of the cell its reference named before, gives what a book made afresh
// from the texts gives.
test('a moved reader of single cells hears the cells it reads now, not the ones left behind', () => {
  const cases = [
    // [reader, move, cells edited after the move]
    ['=Data!A3*2', ['row', 0, 1], ['A3', 'A4']],
    ['=Data!A1+Data!A1', ['row', 0, 1], ['A1', 'A2']],
    ['=Data!A2*Data!A9+Data!A2', ['row', 1, -1], ['A1', 'A2', 'A8', 'A9']],
    ['=Data!B1+Data!A1+B1', ['col', 1, 1], ['A1', 'B1', 'C1', 'Readers!B1']],
    ['=Data!C3-Data!A3', ['col', 0, -1], ['A3', 'B3', 'C3']],
    ['=Data!A5/Data!A3', ['row', 3, 2], ['A3', 'A5', 'A7']],
  ];
  for (const [reader, [axis, at, n], edits] of cases) {
    const make = () => {
      const b = new Book(['Data', 'Readers']);
      for (let c = 0; c < 4; c++) for (let r = 1; r <= 10; r++) b.set(String.fromCharCode(65 + c) + r, String(c * 10 + r));
      b.set('Readers!B1', '100');
      return b;
    };
    const b = make();
    b.set('Readers!A1', reader);
    b.engine.restructure(b.sheets[0].id, axis, at, n);
    const fresh = make();
    const ds = b.store(b.sheets[0].id);
    for (let c = 0; c < 5; c++) for (let r = 1; r <= 12; r++) fresh.set(String.fromCharCode(65 + c) + r, ds.src(c, r - 1));
    const moved = b.store(b.sheets[1].id).src(0, 0);
    fresh.set('Readers!A1', moved);
    edits.forEach((where, i) => {
      b.set(where, String(1000 + i));
      fresh.set(where, String(1000 + i));
      assert.deepEqual(plain(b.value('Readers!A1')), plain(fresh.value('Readers!A1')), reader + ' ' + [axis, at, n] + ' -> ' + moved + ', ' + where + ' edited');
    });
  }
});

// A reader whose sheet name meant no sheet when it was wired (the sheet came
// later) moves with its text and reads the sheet now named.
test('a reader wired before its sheet existed reads it after a move', () => {
  const b = new Book(['Readers']);
  b.set('A1', '=Data!A1+1');
  const data = b.addSheet('Data');
  for (let r = 1; r <= 5; r++) b.set('Data!A' + r, String(r * 10));
  b.engine.restructure(data, 'row', 0, 1);
  assert.equal(b.store(b.sheets[0].id).src(0, 0), '=Data!A2+1');
  b.set('Data!A2', '7');
  assert.equal(b.v('A1'), 8);
});

// A filled column moved with what it reads is kept as its shape, its text
// written where it is read: every way of reading the store gives the text
// the token rewriter gives the old one, through further moves (some taking
// the references along, some not, some deleting them, some pushing one off
// the sheet) and the undo of each, with the values of a book typed afresh.
test('formulas kept as their shape after a move read as their rewritten texts, through more moves and the undos', () => {
  const L = (c) => SF.lettersFromCol(c);
  // [first cell's column, text in row 1]: the column is filled down rows 1..6
  const columns = [
    [1, '=A1*2'], // relative
    [2, '=$A1+A$1'], // absolute parts
    [3, '=a1+1'], // typed in lower case: not the shape's own writing
    [4, '=SUM(A1:B2)'], // a range
    [5, '=ROW(A1)+A1'], // a call reading its place
    [6, '=A1+$A$1048576'], // an absolute reference at the last row
    [7, '=#N/A&A1'], // an error literal
  ];
  const moves = [['row', 0, 1], ['col', 1, 1], ['row', 0, 2], ['col', 0, 1], ['row', 3, 1], ['row', 0, -1], ['col', 2, -1], ['col', 0, -1], ['row', 2, -2]];
  const name = 'Sheet1';
  const own = (q) => q === null || q.toLowerCase() === name.toLowerCase();
  const b = new Book([name, 'Readers']);
  const s = b.sheets[0].id, st = b.store(s);
  for (let r = 1; r <= 8; r++) b.set('A' + r, String(r * 10));
  b.set('A1048576', '5');
  for (const [col, text] of columns) fill(b, col, 1, 6, text);
  // readers on another sheet, one written otherwise than a rewrite writes
  const readers = ['=Sheet1!B3+1', '=sheet1!a1+Sheet1!B03'];
  const rs = b.store(b.sheets[1].id);
  readers.forEach((src, i) => rs.set(0, i, src));
  // every formula of the sheet as the store gives it, each way of reading
  // it, and the readers' as 'R' and their row
  const texts = () => {
    const got = new Map();
    st.eachFormula((c, r, src) => got.set(c + ':' + r, src));
    for (const f of st.formulaCells()) assert.equal(f.src, got.get(f.c + ':' + f.r), 'formulaCells at ' + f.c + ':' + f.r);
    const walked = new Map();
    st.walk((c, r, kind, n, o) => { if (o && typeof o.src === 'string' && o.src[0] === '=') walked.set(c + ':' + r, o.src); });
    assert.deepEqual(walked, got, 'walk');
    readers.forEach((_, i) => got.set('R' + i, rs.src(0, i)));
    for (const [k, src] of got) {
      if (k[0] === 'R') continue;
      const [c, r] = k.split(':').map(Number);
      assert.equal(st.src(c, r), src, 'src at ' + k);
      assert.equal(st.get(c, r).src, src, 'get at ' + k);
    }
    return got;
  };
  const check = (label) => {
    const fresh = new Book([name, 'Readers']);
    for (let c = 0; c < 12; c++) for (let r = 0; r < 14; r++) { const src = st.src(c, r); if (src !== '') fresh.store(fresh.sheets[0].id).set(c, r, src); }
    fresh.store(fresh.sheets[0].id).set(0, 1048575, st.src(0, 1048575));
    readers.forEach((_, i) => fresh.store(fresh.sheets[1].id).set(0, i, rs.src(0, i)));
    for (let c = 0; c < 12; c++) for (let r = 0; r < 14; r++) {
      assert.deepEqual(plain(st.value(c, r)), plain(fresh.store(fresh.sheets[0].id).value(c, r)), label + ' value at ' + L(c) + (r + 1) + ' ' + st.src(c, r));
    }
    readers.forEach((_, i) => assert.deepEqual(plain(rs.value(0, i)), plain(fresh.store(fresh.sheets[1].id).value(0, i)), label + ' reader ' + rs.src(0, i)));
  };
  const steps = [];
  let want = texts();
  for (const [axis, at, n] of moves) {
    const label = axis + ' ' + at + ' ' + n;
    const rows = axis === 'row', del = n < 0 ? -n : 0;
    const move = (v) => (v < at ? v : n > 0 ? v + n : v < at + del ? -1 : v - del);
    const next = new Map();
    for (const [k, src] of want) {
      if (k[0] === 'R') { next.set(k, SF.restructure(src, axis, at, n, (q) => q !== null && own(q))); continue; }
      const [c, r] = k.split(':').map(Number);
      const v = move(rows ? r : c);
      if (v >= 0) next.set(rows ? c + ':' + v : v + ':' + r, SF.restructure(src, axis, at, n, own));
    }
    const done = b.engine.restructure(s, axis, at, n, { keep: true });
    const got = texts();
    assert.deepEqual(got, next, label);
    check(label);
    steps.push({ axis, at, n, done, before: want });
    want = got;
  }
  // Each undone as the line commands undo it: the opposite move, then what
  // the deleted lines held and the texts it would not give back.
  for (const { axis, at, n, done, before } of steps.reverse()) {
    b.engine.batch(() => {
      const back = b.engine.restructure(s, axis, at, -n, { restore: done.kept });
      if (done.gone.texts.length) st.setCells(done.gone.cols, done.gone.rows, done.gone.texts);
      // less the runs the move gave their shape back whole
      for (let j = 0; j < done.kept.length; j++) {
        if (back.restored && back.restored[j] === 1) continue;
        b.store(done.kept.sheets[j]).setCells([done.kept.cols[j]], [done.kept.rows[j]], [done.kept.text(j)]);
      }
    });
    assert.deepEqual(texts(), before, 'undo ' + axis + ' ' + at + ' ' + n);
    check('undo ' + axis + ' ' + at + ' ' + n);
  }
  // an edit after it all reaches every formula reading the cell
  b.set('A4', '7');
  check('edited');
});

// The store reports the formulas a delete broke in no order; the undo of
// the line commands writes them back from the kept list by sheet, which must
// give them down each column so a filled column joins one run again.
test('a column delete that breaks a filled column, undone as the line commands undo it, leaves one run each way', () => {
  const b = new Book(['Sheet1', 'Readers']);
  const s = b.sheets[0].id, st = b.store(s);
  const rows = 3000;
  st.setCells(new Int32Array(rows), Int32Array.from({ length: rows }, (_, r) => r), Array.from({ length: rows }, (_, r) => String(r + 1)));
  fill(b, 1, 1, rows, '=A1*2');
  b.set('Readers!A1', '=Sheet1!A7+1');
  const done = b.engine.restructure(s, 'col', 0, -1, { keep: true });
  // what the delete left reads nothing, still one run, each error its own cell's
  assert.deepEqual([span(b, 'A5'), st.src(0, 4), b.value('A5').at, b.value('A' + rows).at], [[1, rows], '=#REF!*2', s + ':0:4', s + ':0:' + (rows - 1)]);
  assert.equal(plain(b.value('Readers!A1')), '#REF!');
  let back = null;
  b.engine.batch(() => {
    back = b.engine.restructure(s, 'col', 0, 1, { restore: done.kept });
    st.setCells(done.gone.cols, done.gone.rows, done.gone.texts);
    for (const [id, list] of done.kept.bySheet(back.restored)) b.store(id).setCells(list.cols, list.rows, list.texts);
  });
  // the run took its shape back whole; the reader's text was written
  assert.deepEqual([back.restored && back.restored.reduce((a, x) => a + x, 0), done.kept.length], [rows, rows + 1]);
  assert.deepEqual([span(b, 'B1'), span(b, 'B' + rows)], [[1, rows], [1, rows]]);
  for (const r of [1, 1500, rows]) assert.deepEqual([st.src(1, r - 1), plain(b.value('B' + r))], ['=A' + r + '*2', 2 * r]);
  assert.deepEqual([b.store(b.sheets[1].id).src(0, 0), plain(b.value('Readers!A1'))], ['=Sheet1!A7+1', 8]);
  b.set('A9', '100');
  assert.equal(plain(b.value('B9')), 200);
});

// A run a delete broke alike takes its one error member by member without a
// value made each: the results, where each arose, and the cells marked for
// the grid to draw again must be those the cell-by-cell road gives.
test('a run a delete broke alike shows and marks what the cell-by-cell road does', () => {
  const cases = [
    // numbers read: each number result becomes #REF!
    { a: (r) => String(r), text: '=A1*2' },
    // texts read: each #VALUE! becomes #REF!
    { a: (r) => 'x' + r, text: '=A1*2' },
    // already #REF! before (a reference to a deleted column elsewhere) and still so
    { a: (r) => String(r), text: '=A1+#REF!' },
  ];
  for (const cs of cases) {
    const seen = [];
    for (const road of ['store', 'cells']) {
      const b = new Book(['Sheet1']);
      const s = b.sheets[0].id, st = b.store(s);
      const rows = 40;
      st.setCells(new Int32Array(rows), Int32Array.from({ length: rows }, (_, r) => r), Array.from({ length: rows }, (_, r) => cs.a(r + 1)));
      fill(b, 1, 1, rows, cs.text);
      if (road === 'cells') st.errorHere = () => -1;
      b.engine.restructure(s, 'col', 0, -1, { keep: true });
      const marked = [...new Set(st.changed)].sort((x, y) => x - y);
      seen.push({ marked, cells: Array.from({ length: rows }, (_, r) => [st.src(0, r), plain(st.value(0, r)), st.value(0, r).at]) });
    }
    assert.deepEqual(seen[0], seen[1], cs.text + ' reading ' + cs.a(1));
    assert.equal(seen[0].cells[7][1], '#REF!');
  }
});

// The store asks the rewriter member by member, in no order, how a delete
// breaks a formula kept as its shape; members of one shape in two columns
// may lose different references, and each must take the text the token
// rewriter gives it and the value a fresh book works out.
test('one shape across columns broken differently by a delete takes each member its own text', () => {
  const b = new Book(['Sheet1']);
  const s = b.sheets[0].id, st = b.store(s);
  const rows = 300;
  for (let r = 0; r < rows; r++) { st.set(0, r, String(r + 1)); st.set(1, r, String(10 * (r + 1))); }
  // C reads $A and A, D reads $A and B: one shape, as a fill right writes it
  fill(b, 2, 1, rows, '=$A1+A1');
  fill(b, 3, 1, rows, '=$A1+B1');
  const before = [];
  for (let c = 2; c <= 3; c++) for (let r = 0; r < rows; r++) before.push([c, r, st.src(c, r)]);
  b.engine.restructure(s, 'col', 0, -1, { keep: true });
  const fresh = new Book(['Sheet1']);
  const fs = fresh.store(fresh.sheets[0].id);
  for (let r = 0; r < rows; r++) fs.set(0, r, st.src(0, r));
  for (const [c, r, src] of before) {
    const want = SF.restructure(src, 'col', 0, -1, (q) => q === null);
    assert.equal(st.src(c - 1, r), want, src + ' in ' + SF.a1(c, r));
    fs.set(c - 1, r, want);
  }
  for (const [c, r] of before) assert.deepEqual(plain(st.value(c - 1, r)), plain(fs.value(c - 1, r)), SF.a1(c - 1, r));
  assert.deepEqual([st.src(1, 4), st.src(2, 4)], ['=#REF!+#REF!', '=#REF!+A5']);
});

// A column delete undone, redone and undone again as the line commands do
// it (the step's kept formulas and deleted cells from the delete itself):
// each time the texts and values are what a book written afresh from the
// texts gives, and each undo gives the first texts back.
test('a column delete over filled columns, undone, redone and undone again, reads as a book written afresh', () => {
  const rows = 60;
  const L = (c) => SF.lettersFromCol(c);
  const cases = [
    { name: 'a run broken in the middle', b: (r) => (r === 30 ? '=A31+100' : '=A' + (r + 1) + '*2') },
    { name: 'two shapes one after another', b: (r) => (r < 25 ? '=A' + (r + 1) + '*2' : '=$A' + (r + 1) + '+C' + (r + 1)) },
    { name: 'ranges across the deleted column', b: (r) => '=A' + (r + 1) + '-1', d: (r) => (r % 2 ? '=SUM(A' + (r + 1) + ':C' + (r + 1) + ')' : '=SUM($A$1:$B' + (r + 1) + ')') },
    { name: 'texts and formulas among the deleted numbers', a: (r) => (r % 9 === 0 ? 'x' + r : r % 13 === 0 ? '=C' + (r + 1) : String(r + 1)), b: (r) => '=A' + (r + 1) + '&"!"' },
  ];
  for (const cs of cases) {
    const b = new Book(['Sheet1', 'Readers']);
    const s = b.sheets[0].id, st = b.store(s), rs = b.store(b.sheets[1].id);
    const a = cs.a || ((r) => String(r + 1));
    st.setCells(new Int32Array(rows), Int32Array.from({ length: rows }, (_, r) => r), Array.from({ length: rows }, (_, r) => a(r)));
    st.setCells(new Int32Array(rows).fill(1), Int32Array.from({ length: rows }, (_, r) => r), Array.from({ length: rows }, (_, r) => cs.b(r)));
    st.setCells(new Int32Array(rows).fill(2), Int32Array.from({ length: rows }, (_, r) => r), Array.from({ length: rows }, (_, r) => String(1000 + r)));
    if (cs.d) st.setCells(new Int32Array(rows).fill(3), Int32Array.from({ length: rows }, (_, r) => r), Array.from({ length: rows }, (_, r) => cs.d(r)));
    const readers = ['=Sheet1!A5+1', '=SUM(Sheet1!A1:B3)', '=Sheet1!B7*Sheet1!C7', '=Sheet1!A9&Sheet1!B9'];
    readers.forEach((src, i) => rs.set(0, i, src));
    const texts = () => {
      const out = [];
      for (let c = 0; c < 4; c++) for (let r = 0; r < rows; r++) out.push(st.src(c, r));
      readers.forEach((_, i) => out.push(rs.src(0, i)));
      return out;
    };
    const check = (label) => {
      const fresh = new Book(['Sheet1', 'Readers']);
      const fs = fresh.store(fresh.sheets[0].id), fr = fresh.store(fresh.sheets[1].id);
      for (let c = 0; c < 4; c++) for (let r = 0; r < rows; r++) if (st.src(c, r) !== '') fs.set(c, r, st.src(c, r));
      readers.forEach((_, i) => fr.set(0, i, rs.src(0, i)));
      for (let c = 0; c < 4; c++) for (let r = 0; r < rows; r++) assert.deepEqual(plain(st.value(c, r)), plain(fs.value(c, r)), cs.name + ' ' + label + ' ' + L(c) + (r + 1) + ' ' + st.src(c, r));
      readers.forEach((_, i) => assert.deepEqual(plain(rs.value(0, i)), plain(fr.value(0, i)), cs.name + ' ' + label + ' reader ' + rs.src(0, i)));
    };
    const first = texts();
    const done = b.engine.restructure(s, 'col', 0, -1, { keep: true });
    const deleted = texts();
    check('deleted');
    const undo = () => b.engine.batch(() => {
      const back = b.engine.restructure(s, 'col', 0, 1, { restore: done.kept });
      st.setCells(done.gone.cols, done.gone.rows, done.gone.texts);
      for (const [id, list] of done.kept.bySheet(back.restored)) b.store(id).setCells(list.cols, list.rows, list.texts);
    });
    undo();
    assert.deepEqual(texts(), first, cs.name + ' undone');
    check('undone');
    b.engine.restructure(s, 'col', 0, -1);
    assert.deepEqual(texts(), deleted, cs.name + ' redone');
    check('redone');
    undo();
    assert.deepEqual(texts(), first, cs.name + ' undone again');
    check('undone again');
    // an edit after it all reaches every reader
    st.set(0, 4, '77');
    check('edited');
  }
});
