'use strict';
// Inserting and deleting lines against LibreOffice: the workbook and what
// LibreOffice made of each operation are in tests/fixtures/sheet-ops/
// lines.json (made by make-lines.py there). Each operation runs through the
// plans here and is read back the way the maker read LibreOffice's file;
// every place where the two differ must be listed in differences.tsv with
// the rule followed, and every listed difference must still occur.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'formula', 'cells', 'looks', 'sheet-ops');
const F = globalThis.SheetFormula;
const Ops = globalThis.SheetOps;

const DIR = path.join(__dirname, '..', 'fixtures', 'sheet-ops');
const BOOK = JSON.parse(fs.readFileSync(path.join(DIR, 'lines.json'), 'utf8'));

function quietStore() {
  const warn = console.warn;
  console.warn = () => {};
  try { return new globalThis.SheetCells.Cells(); } finally { console.warn = warn; }
}

function cellOf(ref) {
  const p = F.parseA1(ref);
  return [p.col, p.row];
}

function rectOf(text) {
  const [a, b] = text.split(':');
  const [c0, r0] = cellOf(a), [c1, r1] = cellOf(b || a);
  return [c0, r0, c1, r1];
}

function textOf(rect) {
  const a = F.a1(rect[0], rect[1]), b = F.a1(rect[2], rect[3]);
  return a === b ? a : a + ':' + b;
}

function storeOf(cells) {
  const store = quietStore();
  for (const [ref, text] of Object.entries(cells)) store.set(...cellOf(ref), text);
  return store;
}

function workbook() {
  const input = BOOK.input;
  const keep = {
    validations: input.validations.map((v) => ({
      ranges: v.sqref.split(' ').map(rectOf), kind: v.type, operator: v.operator || null,
      formula1: v.formula1, formula2: v.formula2 || null,
    })),
    conditional: input.conditional.map((c) => ({
      ranges: c.sqref.split(' ').map(rectOf), kind: c.kind, operator: c.operator || null, formulas: c.formulas,
    })),
    tables: [{
      name: input.table.name, range: rectOf(input.table.ref), header: true, totals: false,
      columns: input.read_back.tables[0].columns.map((name) => ({ name: name })),
    }],
    hiddenRows: input.hiddenRows.map((r) => r - 1),
  };
  return [
    { name: 'Data', cells: storeOf(input.Data), keep: keep },
    { name: 'Report', cells: storeOf(input.Report), keep: null },
  ];
}

// The plans applied to plain copies, read back as the maker reads a file.
function ours(axis, at, count) {
  const sheets = workbook();
  const [data, report] = sheets;
  const plan = Ops.restructure(sheets, data, axis, at, count);
  const texts = (store) => {
    const out = new Map();
    for (const e of store.entries()) out.set(e.c + ':' + e.r, e.src);
    return out;
  };
  const apply = (map, writes) => {
    for (const w of writes) { if (w.text === '') map.delete(w.c + ':' + w.r); else map.set(w.c + ':' + w.r, w.text); }
    return map;
  };
  const formulas = (map) => {
    const out = {};
    for (const [k, text] of map) {
      const [c, r] = k.split(':').map(Number);
      if (text[0] === '=') out[F.a1(c, r)] = text;
    }
    return out;
  };
  const dataCells = apply(texts(data.cells), plan.here.writes);
  const reportCells = texts(report.cells);
  for (const e of plan.elsewhere) apply(reportCells, e.writes);
  const keep = Object.assign({}, data.keep);
  for (const s of Ops.restructureKeeps(sheets, data, axis, at, count)) {
    assert.equal(s.sheet, 'Data');
    keep[s.key] = s.after;
  }
  const merges = Ops.shiftMerges(BOOK.input.merges.map(rectOf), axis, at, count).merges;
  return {
    Data: formulas(dataCells),
    Report: formulas(reportCells),
    merges: merges.map(textOf).sort(),
    validations: keep.validations.map((v) => ({ sqref: v.ranges.map(textOf).join(' '), formula1: v.formula1, formula2: v.formula2 })),
    conditional: keep.conditional.map((c) => ({ sqref: c.ranges.map(textOf).join(' '), formulas: c.formulas })),
    tables: keep.tables.map((t) => ({ name: t.name, ref: textOf(t.range), columns: t.columns.map((c) => c.name) })),
    hiddenRows: keep.hiddenRows.map((r) => r + 1),
    widths: widthsAfter(axis, at, count),
  };
}

// Column widths by letter, moved as the layout's sizes are.
function widthsAfter(axis, at, count) {
  const sizes = {};
  for (const [letters, w] of Object.entries(BOOK.input.widths)) sizes[String(F.colFromLetters(letters))] = w;
  const moved = axis === 'col' ? Ops.restructureSizes(sizes, at, count) : sizes;
  const out = {};
  for (const k of Object.keys(moved).sort((a, b) => a - b)) out[F.lettersFromCol(Number(k))] = moved[k];
  return out;
}

// Spellings that mean the same: a quoted sheet name that needs no quotes,
// and the "0" LibreOffice writes as the second formula of a rule that has none.
function plainFormula(f) { return typeof f === 'string' ? f.replace(/'([A-Za-z_][A-Za-z0-9_]*)'!/g, '$1!') : f; }

// Every difference as [operation, what, ours, LibreOffice's].
function differences(op, mine, theirs) {
  const out = [];
  const name = op.axis + ' ' + op.at + ' ' + op.count;
  const say = (what, a, b) => out.push([name, what, a === undefined ? '(none)' : JSON.stringify(a), b === undefined ? '(none)' : JSON.stringify(b)]);
  for (const sheet of ['Data', 'Report']) {
    const keys = new Set([...Object.keys(mine[sheet]), ...Object.keys(theirs[sheet])]);
    for (const k of [...keys].sort()) {
      if (plainFormula(mine[sheet][k]) !== plainFormula(theirs[sheet][k])) say(sheet + '!' + k, mine[sheet][k], theirs[sheet][k]);
    }
  }
  if (JSON.stringify(mine.merges) !== JSON.stringify(theirs.merges)) say('merges', mine.merges, theirs.merges);
  const n = Math.max(mine.validations.length, theirs.validations.length);
  for (let i = 0; i < n; i++) {
    const a = mine.validations[i], b = theirs.validations[i] && Object.assign({}, theirs.validations[i]);
    if (b && b.formula2 === '0' && a && a.formula2 === null) b.formula2 = null;
    if (JSON.stringify(a) !== JSON.stringify(b)) say('validation ' + (i + 1), a, b);
  }
  const m = Math.max(mine.conditional.length, theirs.conditional.length);
  for (let i = 0; i < m; i++) {
    if (JSON.stringify(mine.conditional[i]) !== JSON.stringify(theirs.conditional[i])) say('conditional ' + (i + 1), mine.conditional[i], theirs.conditional[i]);
  }
  if (JSON.stringify(mine.tables) !== JSON.stringify(theirs.tables)) say('tables', mine.tables, theirs.tables);
  if (JSON.stringify(mine.hiddenRows) !== JSON.stringify(theirs.hiddenRows)) say('hidden rows', mine.hiddenRows, theirs.hiddenRows);
  if (JSON.stringify(mine.widths) !== JSON.stringify(theirs.widths)) say('widths', mine.widths, theirs.widths);
  return out;
}

function listed() {
  const rows = [];
  for (const line of fs.readFileSync(path.join(DIR, 'differences.tsv'), 'utf8').split('\n')) {
    if (line === '' || line.startsWith('#')) continue;
    const cols = line.split('\t');
    assert.equal(cols.length, 5, 'five columns: ' + line);
    assert.notEqual(cols[4].trim(), '', 'every difference says why: ' + line);
    rows.push(cols.slice(0, 4).join('\t'));
  }
  return rows;
}

test('the workbook read back by openpyxl is the one described', () => {
  const back = BOOK.input.read_back;
  assert.deepEqual(back.merges, [...BOOK.input.merges].sort());
  assert.deepEqual(back.Report, BOOK.input.Report);
  assert.deepEqual(back.tables.map((t) => t.ref), [BOOK.input.table.ref]);
  assert.deepEqual(back.widths, BOOK.input.widths);
});

test('each operation matches LibreOffice but for the listed differences', () => {
  const found = [];
  for (const op of BOOK.operations) found.push(...differences(op, ours(op.axis, op.at, op.count), op.got).map((d) => d.join('\t')));
  const want = listed();
  const unlisted = found.filter((d) => !want.includes(d));
  const gone = want.filter((d) => !found.includes(d));
  assert.deepEqual(unlisted, [], 'differences not listed in differences.tsv');
  assert.deepEqual(gone, [], 'listed differences that no longer occur');
});
