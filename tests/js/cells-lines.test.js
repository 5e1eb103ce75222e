'use strict';
// Whole lines moved inside one cell store (shiftLines): over a table of
// inserts and deletes of rows and columns, every cell, look, Excel value,
// spilled block, mark and hidden row lands where the line it stood on went,
// the line counts are those of a store written afresh with the moved cells,
// and what the deleted lines held is reported so that putLines and a write
// of the texts bring it back.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

const { values: SV } = loadPage('values');
globalThis.SheetValues = globalThis.SheetValues || SV;
const { cells: SC } = loadPage('cells');

const quiet = () => new SC.Cells({ engine: {} });

// The fixture: cells on rows and columns 0..6, a formula, looks, a block
// spilled from (4, 1) over 2 x 3 cells, pins, marks and hidden rows.
function fixture() {
  const s = quiet();
  const texts = [[0, 0, '1'], [1, 0, 'one'], [2, 2, '=A1+1'], [0, 3, '2.50'], [3, 5, '=SUM(A1:A4)'], [6, 6, 'far'], [1, 4, '7']];
  for (const [c, r, t] of texts) s.set(c, r, t);
  s.set(4, 1, '=SEQUENCE(3,2)');
  s.putSpill(4, 1, 3, 2, [1, 2, 3, 4, 5, 6].map((n) => ({ type: 'number', n })));
  s.setStyle(1, 0, { b: true });
  s.setStyle(5, 5, { fill: '#00ff00' });
  s.setStyle(0, 3, { note: { text: 'n' } });
  s.pin(2, 2, '=A1+1', { type: 'number', n: 9 });
  s.pin(3, 5, '=SUM(A1:A4)', { type: 'number', n: 10 });
  s.pinForce(2, 2);
  s.markLegacy(3, 5);
  s.setHiding([2, 5], [4]);
  return s;
}

// Where a line goes: its new index, or -1 when deleted.
function moved(v, at, n) {
  if (v < at) return v;
  if (n > 0) return v + n;
  return v < at - n ? -1 : v + n;
}

function place(c, r, axis, at, n) {
  const v = moved(axis === 'row' ? r : c, at, n);
  if (v < 0) return null;
  return axis === 'row' ? [c, v] : [v, r];
}

const CASES = [
  ['row', 0, 1], ['row', 2, 2], ['row', 7, 3], ['row', 2, -1], ['row', 1, -2], ['row', 4, -3],
  ['col', 0, 2], ['col', 3, 1], ['col', 2, -1], ['col', 4, -1], ['col', 5, -2],
];

test('moved lines carry every part of the store, counted as a store written afresh', () => {
  const tag = (src) => src + ' ';
  for (const [axis, at, n] of CASES) {
    const label = axis + ' ' + at + ' ' + n;
    const s = fixture();
    const before = s.entries().map((e) => [e.c, e.r, e.src]);
    const styles = s.styleEntries();
    const out = s.shiftLines(axis, at, n, tag);

    // Cells, formulas rewritten, deleted ones reported.
    const want = [], gone = [];
    for (const [c, r, src] of before) {
      const p = place(c, r, axis, at, n);
      if (p) want.push([p[0], p[1], src[0] === '=' ? tag(src) : src]);
      else gone.push([c, r, src]);
    }
    const key = (x) => x[1] * 16384 + x[0];
    want.sort((a, b) => key(a) - key(b));
    assert.deepEqual(s.entries().map((e) => [e.c, e.r, e.src]), want, label);
    // a plain number stands for its text
    assert.deepEqual(out.gone.texts.map((t, j) => [out.gone.cols[j], out.gone.rows[j], String(t)]).sort((a, b) => key(a) - key(b)),
      gone.sort((a, b) => key(a) - key(b)), label + ' gone');
    for (const f of out.formulas) {
      const p = place(f.c, f.r, axis, at, n);
      assert.deepEqual([f.nc, f.nr], p || [-1, -1], label);
      assert.equal(f.after, p ? tag(f.before) : '', label);
    }

    // The counts are those of the moved cells written into a new store.
    const fresh = quiet();
    for (const [c, r, src] of want) fresh.set(c, r, src);
    for (const g of s.ghosts()) fresh.set(g.c, g.r, 'x');
    assert.deepEqual(s.used(), fresh.used(), label + ' used');
    assert.equal(s.colCount.size, fresh.colCount.size, label + ' columns');
    assert.equal(s.rowCount.size, fresh.rowCount.size, label + ' rows');
    for (let i = 0; i < 20; i++) {
      assert.equal(s.colCount.get(i), fresh.colCount.get(i), label + ' column ' + i);
      assert.equal(s.rowCount.get(i), fresh.rowCount.get(i), label + ' row ' + i);
    }

    // Looks move; those on deleted lines are reported.
    const wantStyles = [], goneStyles = [];
    for (const e of styles) {
      const p = place(e.c, e.r, axis, at, n);
      if (p) wantStyles.push([p[0], p[1], JSON.stringify(e.style)]); else goneStyles.push([e.c, e.r]);
    }
    assert.deepEqual(s.styleEntries().map((e) => [e.c, e.r, JSON.stringify(e.style)]).sort(),
      wantStyles.sort(), label + ' looks');
    assert.deepEqual(out.gone.styles.map((e) => [e.c, e.r]).sort(), goneStyles.sort(), label + ' looks gone');
    const fs = quiet();
    for (const [c, r, st] of wantStyles) fs.setStyle(c, r, JSON.parse(st));
    assert.deepEqual(s.styledExtent(), fs.styledExtent(), label + ' styled extent');

    // The block moves with its formula, or goes with it.
    const owner = place(4, 1, axis, at, n);
    if (owner) {
      const rect = s.spillRect(owner[0], owner[1]);
      assert.ok(rect, label + ' block');
      assert.deepEqual([rect.c1, rect.r1], owner, label);
      for (const g of s.ghosts()) assert.deepEqual(s.spillOwner(g.c, g.r), { c: owner[0], r: owner[1] }, label);
    } else {
      assert.equal(s.ghosts().length, 0, label + ' ghosts of a deleted formula');
      assert.equal(s.spills.size, 0, label);
    }

    // Excel values at their places, forced cells and marks move.
    const pinned = place(2, 2, axis, at, n);
    if (pinned) {
      assert.equal(s.pinFor(pinned[0], pinned[1], '=A1+1').value.n, 9, label + ' pin');
      assert.equal(s.forced.has(pinned[0] + ':' + pinned[1]), true, label + ' forced');
    } else {
      assert.ok(out.gone.pins.some((p) => p[0] === 2 && p[1] === 2), label + ' pin gone');
      assert.equal(s.forced.size, 0, label);
    }
    const marked = place(3, 5, axis, at, n);
    assert.equal(marked ? s.isLegacy(marked[0], marked[1]) : s.legacy.size === 0, true, label + ' mark');

    // Hidden rows follow row moves only.
    const hidden = (list) => list.map((r) => (axis === 'row' ? moved(r, at, n) : r)).filter((r) => r >= 0).sort();
    assert.deepEqual([...s.hiding.hand].sort(), hidden([2, 5]), label + ' hidden');
    assert.deepEqual([...s.hiding.filtered].sort(), hidden([4]), label + ' filtered');

    // The opposite operation, the texts written back and putLines give the
    // store as it was (formula texts aside, which the tag changed).
    s.shiftLines(axis, at, -n, (src) => src.slice(0, -2) + ' ');
    if (out.gone.texts.length) s.setCells(Int32Array.from(out.gone.cols), Int32Array.from(out.gone.rows), out.gone.texts);
    s.putLines(out.gone);
    const back = fixture();
    assert.deepEqual(s.entries().map((e) => [e.c, e.r]), back.entries().map((e) => [e.c, e.r]), label + ' back');
    assert.deepEqual(s.styleEntries(), back.styleEntries(), label + ' looks back');
    assert.equal(s.pinFor(2, 2, '=A1+1').value.n, 9, label + ' pin back');
  }
});

test('nothing moves for a count of 0 or a place that is not a line', () => {
  for (const [at, n] of [[0, 0], [-1, 1], [1.5, 1], [2, 0.5]]) {
    const s = fixture();
    const before = s.entries().map((e) => [e.c, e.r, e.src]);
    const out = s.shiftLines('row', at, n, (x) => x + '!');
    assert.deepEqual(s.entries().map((e) => [e.c, e.r, e.src]), before);
    assert.equal(out.formulas.length, 0);
  }
});

test('an insert pushing cells past the last row deletes them, and reports them', () => {
  const s = quiet();
  s.set(0, SC.ROW_MAX, 'last');
  s.set(0, SC.ROW_MAX - 1, 'stays');
  s.setStyle(1, SC.ROW_MAX, { b: true });
  const out = s.shiftLines('row', 5, 1);
  assert.deepEqual(s.entries().map((e) => [e.r, e.src]), [[SC.ROW_MAX, 'stays']]);
  assert.deepEqual(out.gone.texts, ['last']);
  assert.equal(out.gone.styles.length, 1);
  assert.deepEqual(s.used(), { cols: 1, rows: SC.ROW_MAX + 1 });
});

// After rows move, the store finds its cells through a map of the rows; a
// run of moves mixed with writes, bulk writes, deletes and a column move
// must read as a plain map of the same cells, by every way in.
test('after rows move, every way of reading the store sees the cells where their rows went', () => {
  let seed = 11;
  const rnd = (n) => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed % n; };
  const s = quiet();
  let model = new Map(); // "c:r" -> text
  const write = (c, r, t) => { s.set(c, r, t); if (t === '') model.delete(c + ':' + r); else model.set(c + ':' + r, t); };
  for (let j = 0; j < 60; j++) write(rnd(6), rnd(30), String(rnd(1000)));
  const sorted = () => [...model].map(([k, t]) => { const [c, r] = k.split(':').map(Number); return [c, r, t]; })
    .sort((a, b) => a[1] - b[1] || a[0] - b[0]);
  for (let step = 0; step < 40; step++) {
    const what = rnd(8);
    if (what < 4) {
      const at = rnd(32), n = what < 2 ? 1 + rnd(3) : -(1 + rnd(3));
      s.shiftLines('row', at, n);
      const next = new Map();
      for (const [k, t] of model) { const [c, r] = k.split(':').map(Number); const v = moved(r, at, n); if (v >= 0) next.set(c + ':' + v, t); }
      model = next;
    } else if (what === 4) {
      const at = rnd(7), n = rnd(2) ? 1 : -1;
      s.shiftLines('col', at, n);
      const next = new Map();
      for (const [k, t] of model) { const [c, r] = k.split(':').map(Number); const v = moved(c, at, n); if (v >= 0) next.set(v + ':' + r, t); }
      model = next;
    } else if (what === 5) {
      const cols = new Int32Array(8), rows = new Int32Array(8), texts = [];
      for (let j = 0; j < 8; j++) { cols[j] = rnd(6); rows[j] = rnd(34); texts.push(rnd(4) ? 't' + rnd(50) : ''); }
      s.setCells(cols, rows, texts);
      for (let j = 0; j < 8; j++) if (texts[j] === '') model.delete(cols[j] + ':' + rows[j]); else model.set(cols[j] + ':' + rows[j], texts[j]);
    } else {
      for (let j = 0; j < 5; j++) write(rnd(6), rnd(34), rnd(3) ? String(rnd(100) / 4) : '');
    }
    const label = 'step ' + step;
    const want = sorted();
    assert.deepEqual(s.entries().map((e) => [e.c, e.r, e.src]), want, label + ' entries');
    for (let c = 0; c < 7; c++) for (let r = 0; r < 36; r++) assert.equal(s.src(c, r), model.get(c + ':' + r) || '', label + ' ' + c + ':' + r);
    const walked = [];
    s.walk((c, r) => walked.push([c, r]));
    assert.deepEqual(walked, want.map((x) => [x[0], x[1]]), label + ' walk');
    const styled = [];
    s.walkStyled((c, r) => styled.push([c, r]));
    assert.deepEqual(styled, want.map((x) => [x[0], x[1]]), label + ' walkStyled');
    const slots = [];
    for (let at = 0; at >= 0;) at = s.slotCells(at, at + 7, (c, r) => slots.push([c, r]));
    assert.deepEqual(slots.sort((a, b) => a[1] - b[1] || a[0] - b[0]), want.map((x) => [x[0], x[1]]), label + ' slots');
    const inside = [];
    s.inRect(1, 3, 4, 20, (rec, c, r) => inside.push([c, r, rec.src, rec.c, rec.r]));
    assert.deepEqual(inside, want.filter((x) => x[0] >= 1 && x[0] <= 4 && x[1] >= 3 && x[1] <= 20).map((x) => [x[0], x[1], x[2], x[0], x[1]]), label + ' rect');
    const rows = want.map((x) => x[1]), cols = want.map((x) => x[0]);
    assert.deepEqual(s.used(), { cols: cols.length ? Math.max(...cols) + 1 : 0, rows: rows.length ? Math.max(...rows) + 1 : 0 }, label + ' used');
  }
  s.clear();
  s.set(2, 3, 'x');
  assert.deepEqual(s.entries().map((e) => [e.c, e.r, e.src]), [[2, 3, 'x']]);
});

// Rows put in a new order (a sort's rows road), mixed with line moves and
// writes, against a plain map of texts and looks: every reader sees each
// cell and look where its row went, and the counts are a fresh store's.
test('rows put in a new order land where the order sends them, with their looks', () => {
  let seed = 23;
  const rnd = (n) => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return Math.floor(seed / 0x80000000 * n); };
  const s = quiet();
  let texts = new Map(), looks = new Map(); // "c:r" -> text, look
  const kinds = [() => String(rnd(1000)), () => 't' + rnd(40), () => '2011-0' + (1 + rnd(9)) + '-1' + rnd(9), () => String(rnd(100) / 8), () => 'TRUE'];
  const write = (c, r, t) => { s.set(c, r, t); if (t === '') texts.delete(c + ':' + r); else texts.set(c + ':' + r, t); };
  const look = (c, r, st) => { s.setStyle(c, r, st); if (st) looks.set(c + ':' + r, JSON.stringify(st)); else looks.delete(c + ':' + r); };
  for (let j = 0; j < 90; j++) write(rnd(5), rnd(40), kinds[rnd(kinds.length)]());
  for (let j = 0; j < 20; j++) look(rnd(7), rnd(42), rnd(2) ? { b: true } : { fill: '#00ff00' });
  const listOf = (m) => [...m].map(([k, t]) => { const [c, r] = k.split(':').map(Number); return [c, r, t]; })
    .sort((a, b) => a[1] - b[1] || a[0] - b[0]);
  const remap = (m, fn) => { const next = new Map(); for (const [k, t] of m) { const [c, r] = k.split(':').map(Number); const p = fn(c, r); if (p) next.set(p[0] + ':' + p[1], t); } return next; };
  let permuted = 0;
  for (let step = 0; step < 60; step++) {
    const what = rnd(6);
    if (what < 3) {
      const r0 = rnd(20), r1 = r0 + 1 + rnd(25), c1 = 4 + rnd(3);
      const h = r1 - r0 + 1, order = Int32Array.from({ length: h }, (_, i) => i);
      for (let i = h - 1; i > 0; i--) { const j = rnd(i + 1); const x = order[i]; order[i] = order[j]; order[j] = x; }
      assert.equal(s.rowsMovable(r0, r1, 0, c1), true, 'step ' + step + ': plain rows');
      s.permuteRows(r0, r1, 0, c1, order);
      permuted++;
      const place = new Int32Array(h);
      for (let i = 0; i < h; i++) place[order[i]] = i;
      const fn = (c, r) => [c, r >= r0 && r <= r1 ? r0 + place[r - r0] : r];
      texts = remap(texts, fn);
      // looks beside the block stay on their rows
      looks = remap(looks, (c, r) => (c <= c1 ? fn(c, r) : [c, r]));
    } else if (what === 3) {
      const at = rnd(40), n = rnd(2) ? 1 + rnd(3) : -(1 + rnd(3));
      s.shiftLines('row', at, n);
      const fn = (c, r) => { const v = moved(r, at, n); return v < 0 ? null : [c, v]; };
      texts = remap(texts, fn);
      looks = remap(looks, fn);
    } else {
      for (let j = 0; j < 6; j++) write(rnd(5), rnd(44), rnd(4) ? kinds[rnd(kinds.length)]() : '');
    }
    const label = 'step ' + step;
    const want = listOf(texts);
    assert.deepEqual(s.entries().map((e) => [e.c, e.r, e.src]), want, label + ' entries');
    for (let c = 0; c < 6; c++) for (let r = 0; r < 48; r++) assert.equal(s.src(c, r), texts.get(c + ':' + r) || '', label + ' ' + c + ':' + r);
    const walked = [];
    s.walk((c, r) => walked.push([c, r]));
    assert.deepEqual(walked, want.map((x) => [x[0], x[1]]), label + ' walk');
    const slots = [];
    for (let at = 0; at >= 0;) at = s.slotCells(at, at + 7, (c, r) => slots.push([c, r]));
    assert.deepEqual(slots.sort((a, b) => a[1] - b[1] || a[0] - b[0]), want.map((x) => [x[0], x[1]]), label + ' slots');
    const inside = [];
    s.inRect(0, 2, 4, 30, (rec, c, r) => inside.push([c, r, rec.src, rec.c, rec.r]));
    assert.deepEqual(inside, want.filter((x) => x[1] >= 2 && x[1] <= 30).map((x) => [x[0], x[1], x[2], x[0], x[1]]), label + ' rect');
    assert.deepEqual(s.styleEntries().map((e) => [e.c, e.r, JSON.stringify(e.style)]), listOf(looks), label + ' looks');
    const rows = want.map((x) => x[1]), cols = want.map((x) => x[0]);
    assert.deepEqual(s.used(), { cols: cols.length ? Math.max(...cols) + 1 : 0, rows: rows.length ? Math.max(...rows) + 1 : 0 }, label + ' used');
    const lr = listOf(looks).map((x) => x[1]), lc = listOf(looks).map((x) => x[0]);
    assert.deepEqual(s.styledExtent(), { cols: lc.length ? Math.max(...lc) + 1 : 0, rows: lr.length ? Math.max(...lr) + 1 : 0 }, label + ' styled');
  }
  assert.ok(permuted > 10);
});

test('rows holding a formula, a ghost, an Excel value or a cell beside the block do not trade places', () => {
  const cases = [
    ['plain cells', (s) => s.set(1, 2, 'x'), true],
    ['a formula', (s) => s.set(1, 2, '=A1'), false],
    ['a cell beside the block', (s) => s.set(4, 2, 'x'), false],
    ['a cell beside the block on another row', (s) => s.set(4, 9, 'x'), true],
    ['a spilled block reaching in', (s) => { s.set(3, 0, '=SEQUENCE(3)'); s.putSpill(3, 0, 3, 1, [1, 2, 3].map((n) => ({ type: 'number', n }))); }, false],
    ['an Excel value', (s) => s.pin(2, 3, '=B1', { type: 'number', n: 1 }), false],
    ['a legacy mark', (s) => s.markLegacy(2, 3), false],
    ['a look beside the block', (s) => s.setStyle(6, 2, { b: true }), true],
  ];
  for (const [name, put, want] of cases) {
    const s = quiet();
    for (let r = 1; r <= 6; r++) { s.set(0, r, String(7 - r)); s.set(1, r, 'n' + r); }
    put(s);
    assert.equal(s.rowsMovable(1, 6, 0, 3), want, name);
  }
});

// Lines holding most of the store's cells leave by one sweep of the table
// rather than a free per cell; what stays, what is reported gone and the
// counts must be as a plain map says, on both axes and for inserts that
// push many cells past the edge; in a store whose lines moved while it was
// empty too, so each stored line differs from the line it shows.
test('lines holding most of the cells leave the store as a plain map says', () => {
  const texts = (c, r) => [String(r * 3 + c), 't' + r, '2011-03-1' + (r % 10), String(r / 8)][(c + r) % 4];
  const ops = [
    ['col', 0, -1], ['col', 1, -2], ['col', 0, -3], ['row', 100, -1100], ['row', 0, -1499], ['col', 0, 3],
    ['row', 1048575 - 1400, 1200], ['col', 16383 - 1, 2],
  ];
  for (const [axis, at, n, mapped] of ops.concat(ops.map((op) => op.concat(true)))) {
    const s = quiet();
    if (mapped) { s.shiftLines('row', 0, 1); s.shiftLines('col', 0, 1); }
    const model = new Map();
    const rowsAt = axis === 'row' && n > 0 ? 1048575 - 1499 : 0;
    for (let r = 0; r < 1500; r++) {
      for (let c = 0; c < 3; c++) {
        const cc = axis === 'col' && n > 0 && at > 3 ? 16381 + c : c;
        s.set(cc, rowsAt + r, texts(c, r));
        model.set(cc + ':' + (rowsAt + r), texts(c, r));
      }
    }
    s.set(5, rowsAt + 7, 'beside');
    model.set('5:' + (rowsAt + 7), 'beside');
    const out = s.shiftLines(axis, at, n);
    const want = new Map(), gone = [];
    for (const [k, t] of model) {
      const [c, r] = k.split(':').map(Number);
      const v = moved(axis === 'row' ? r : c, at, n);
      const max = axis === 'row' ? 1048575 : 16383;
      if (v < 0 || v > max) { gone.push([c, r, t]); continue; }
      want.set(axis === 'row' ? c + ':' + v : v + ':' + r, t);
    }
    const label = axis + ' ' + at + ' ' + n + (mapped ? ' mapped' : '');
    const list = (m) => [...m].map(([k, t]) => { const [c, r] = k.split(':').map(Number); return [c, r, t]; }).sort((a, b) => a[1] - b[1] || a[0] - b[0]);
    assert.deepEqual(s.entries().map((e) => [e.c, e.r, e.src]), list(want), label + ' entries');
    assert.equal(s.size(), want.size, label + ' size');
    const got = out.gone.texts.map((t, j) => [out.gone.cols[j], out.gone.rows[j], String(t)]).sort((a, b) => a[1] - b[1] || a[0] - b[0]);
    assert.deepEqual(got, gone.sort((a, b) => a[1] - b[1] || a[0] - b[0]), label + ' gone');
    // the size the history is told is that of the texts reported
    assert.equal(out.gone.textBytes, out.gone.texts.reduce((a, t) => a + (typeof t === 'string' ? 16 + 2 * t.length : 8), 0), label + ' gone bytes');
    const keys = list(want);
    assert.deepEqual(s.used(), { cols: keys.length ? Math.max(...keys.map((x) => x[0])) + 1 : 0, rows: keys.length ? Math.max(...keys.map((x) => x[1])) + 1 : 0 }, label + ' used');
    for (const [c, r, t] of keys.slice(0, 50)) assert.equal(s.src(c, r), t, label + ' ' + c + ':' + r);
    // the line counts are those of the cells left written into a new store
    const fresh = quiet();
    for (const [c, r, t] of keys) fresh.set(c, r, t);
    assert.deepEqual([s.rowCount.size, s.colCount.size], [fresh.rowCount.size, fresh.colCount.size], label + ' lines');
    for (let r = Math.max(0, rowsAt - 1600); r < Math.min(1048576, rowsAt + 3100); r++) if (s.rowCount.get(r) !== fresh.rowCount.get(r)) assert.fail(label + ' row ' + r);
    for (const c of [0, 1, 2, 3, 4, 5, 6, 16380, 16381, 16382, 16383]) assert.equal(s.colCount.get(c), fresh.colCount.get(c), label + ' column ' + c);
    s.set(4, 3, 'after');
    assert.equal(s.src(4, 3), 'after', label + ' written after');
  }
});
