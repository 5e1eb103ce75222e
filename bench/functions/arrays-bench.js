'use strict';
// Dynamic-array benchmarks: SORT and UNIQUE of a 1,000,000-cell column,
// SORTBY by two keys on 100,000 rows by 5 columns, FILTER keeping half of
// 1,000,000 rows, GROUPBY of 100,000 rows by two fields with SUM and with
// PERCENTOF, BYROW and MAP with a LAMBDA over 100,000 rows. Each case is
// timed twice: as a formula that reduces the block to one value (the
// function's own work) and as the formula that spills the whole block, so
// the spill write is the difference. HyperFormula (in this process) is
// measured in the same run where it has the function; LibreOffice 7.4 has
// none of them. The floor is the same work on plain JavaScript arrays
// (Array.prototype.sort with the same comparator, a Map for UNIQUE and
// GROUPBY). Our figure is the best of three runs.
//
//   node bench/functions/arrays-bench.js      every case
//   --only=sort,unique,sortby,filter,groupby,percentof,byrow,map
//   --no-hf                                    leave HyperFormula out
const path = require('node:path');
const H = require(path.join(__dirname, 'harness.js'));

const args = process.argv.slice(2);
const onlyArg = args.find((a) => a.startsWith('--only='));
const ONLY = onlyArg ? onlyArg.slice(7).split(',') : null;
const HF = args.includes('--no-hf') ? null : H.loadHF();
const want = (name) => !ONLY || ONLY.includes(name);

function best(run) {
  let out = null;
  for (let k = 0; k < 3; k++) { const r = run(); if (!out || r.took < out.took) out = r; }
  return out;
}

// The sort order of the functions: numbers, text, booleans by value and
// direction; errors and then blanks last whatever the direction.
function rank(v) { return v == null || v.type === 'blank' ? 4 : v.type === 'error' ? 3 : v.type === 'string' ? 1 : v.type === 'boolean' ? 2 : 0; }
function compare(a, b, dir) {
  const ra = rank(a), rb = rank(b);
  if (ra >= 3 || rb >= 3) return ra === rb ? 0 : ra - rb;
  if (ra !== rb) return (ra - rb) * dir;
  if (ra === 1) { const x = a.s.toLowerCase(), y = b.s.toLowerCase(); return (x < y ? -1 : x > y ? 1 : 0) * dir; }
  const x = ra === 2 ? +a.b : a.n, y = ra === 2 ? +b.b : b.n;
  return (x < y ? -1 : x > y ? 1 : 0) * dir;
}
function key(v) { return v.type === 'number' ? 'n' + v.n : v.type === 'string' ? 's' + v.s.toLowerCase() : v.type === 'boolean' ? 'b' + +v.b : 'e'; }
// The table's cells as the engine's values, row by row.
function values(rows) {
  const SV = globalThis.SheetValues;
  return rows.map((r) => r.map((x) => (/^-?\d+$/.test(x) ? SV.num(Number(x)) : SV.str(x))));
}
function floor(fn) {
  return best(() => { const t = H.now(); const value = fn(); return { took: H.ms(t), value }; });
}

// One case: the reducing formula against the floor and HyperFormula, and
// the spilling formula for the write.
function arrayCase(label, fn, rows, reduced, spilling, floorFn, hfForms, read) {
  const ours = H.ours(rows);
  // What reading the same cells costs the engine at all: SUM over them.
  if (read) H.line(label + ' qirosheet reading the same cells (' + read + ')', best(() => ours.run([read])).took, 'ms');
  const calc = best(() => ours.run([reduced]));
  const full = best(() => ours.run([spilling]));
  H.line(label + ' qirosheet', calc.took, 'ms');
  H.line(label + ' qirosheet with the spill write', full.took, 'ms');
  H.line(label + ' spill write', Math.max(0, full.took - calc.took), 'ms');
  const f = floor(floorFn);
  H.line(label + ' floor (plain arrays)', f.took, 'ms');
  const got = H.plain(calc.values[0]);
  if (!H.near(got, f.value)) H.line(label + ' DISAGREES with the floor', got + ' vs ' + f.value);
  H.line(label + ' qirosheet / floor', calc.took / f.took, 'x the time');
  if (HF) {
    const hf = H.hyperformula(HF, rows);
    if (!hf.has(fn) || !hfForms) H.line(label + ' hyperformula', 'absent (no ' + fn + ')');
    else {
      let r = null;
      try { r = best(() => hf.run([hfForms])); } catch (e) { H.line(label + ' hyperformula', 'fails (' + String(e && e.message || e) + ')'); }
      if (r) {
        H.line(label + ' hyperformula with the spill write', r.took, 'ms');
        const first = H.plain(r.values[0]), ours1 = H.plain(full.values[0]);
        if (!H.near(first, ours1)) H.line(label + ' hyperformula DISAGREES', first + ' vs ' + ours1);
        H.line(label + ' ratio qirosheet / hyperformula', r.took / full.took, 'x faster');
      }
    }
    hf.destroy();
  }
  H.line(label + ' libreoffice', 'absent (no ' + fn + ' in 7.4)');
}

function main() {
  if (!HF && !args.includes('--no-hf')) H.line('hyperformula', 'absent (run `npm ci` in bench/engine to measure it)');
  const big = (want('sort') || want('unique') || want('filter')) ? H.table(1000000) : null;
  const bigVals = big ? values(big) : null;
  if (want('sort')) {
    arrayCase('sort 1000000 cells', 'SORT', big, '=INDEX(SORT(D1:D1000000),500000)', '=SORT(D1:D1000000)',
      () => bigVals.map((r) => r[3]).sort((a, b) => compare(a, b, 1))[499999].n, null, '=SUM(D1:D1000000)');
  }
  if (want('unique')) {
    arrayCase('unique 1000000 cells', 'UNIQUE', big, '=ROWS(UNIQUE(D1:D1000000))', '=UNIQUE(D1:D1000000)', () => {
      const seen = new Map();
      for (const r of bigVals) { const k = key(r[3]); if (!seen.has(k)) seen.set(k, r[3]); }
      return seen.size;
    }, null, '=SUM(D1:D1000000)');
  }
  if (want('filter')) {
    // D runs over 0 to 999 evenly, so D < 500 keeps half the rows.
    arrayCase('filter half of 1000000 rows', 'FILTER', big, '=ROWS(FILTER(A1:A1000000,D1:D1000000<500))',
      '=FILTER(A1:A1000000,D1:D1000000<500)', () => bigVals.filter((r) => r[3].n < 500).length,
      '=FILTER(A1:A1000000,D1:D1000000<500)', '=SUM(A1:A1000000)');
  }
  const mid = H.table(100000);
  const midVals = values(mid);
  if (want('sortby')) {
    arrayCase('sortby 100000 x 5 by two keys', 'SORTBY', mid, '=INDEX(SORTBY(A1:E100000,C1:C100000,1,D1:D100000,-1),50000,1)',
      '=SORTBY(A1:E100000,C1:C100000,1,D1:D100000,-1)', () => {
        const order = midVals.map((r, i) => i);
        order.sort((a, b) => compare(midVals[a][2], midVals[b][2], 1) || compare(midVals[a][3], midVals[b][3], -1) || a - b);
        return midVals[order[49999]][0].n;
      }, null, '=SUM(A1:E100000)');
  }
  // GROUPBY by category and the x/y text, the summaries of column D.
  const grouped = (share) => () => {
    const groups = new Map();
    let total = 0;
    for (const r of midVals) {
      const k = key(r[2]) + '\u0001' + key(r[4]);
      let g = groups.get(k);
      if (!g) { g = { a: r[2], b: r[4], sum: 0 }; groups.set(k, g); }
      g.sum += r[3].n;
      total += r[3].n;
    }
    const list = [...groups.values()].sort((x, y) => compare(x.a, y.a, 1) || compare(x.b, y.b, 1));
    return share ? list[0].sum / total : list[0].sum;
  };
  const fields = 'HSTACK(C1:C100000,E1:E100000)';
  if (want('groupby')) {
    arrayCase('groupby 100000 rows by two fields sum', 'GROUPBY', mid, '=INDEX(GROUPBY(' + fields + ',D1:D100000,SUM),1,3)',
      '=GROUPBY(' + fields + ',D1:D100000,SUM)', grouped(false), null, '=SUM(C1:E100000)');
  }
  if (want('percentof')) {
    arrayCase('groupby 100000 rows by two fields percentof', 'GROUPBY', mid, '=INDEX(GROUPBY(' + fields + ',D1:D100000,PERCENTOF),1,3)',
      '=GROUPBY(' + fields + ',D1:D100000,PERCENTOF)', grouped(true), null, '=SUM(C1:E100000)');
  }
  if (want('byrow')) {
    arrayCase('byrow 100000 rows', 'BYROW', mid, '=SUM(BYROW(A1:E100000,LAMBDA(r,SUM(r))))', '=BYROW(A1:E100000,LAMBDA(r,SUM(r)))', () => {
      const sumRow = (r) => { let s = 0; for (const v of r) if (v.type === 'number') s += v.n; return s; };
      let s = 0;
      for (const r of midVals) s += sumRow(r);
      return s;
    }, null, '=SUM(A1:E100000)');
  }
  if (want('map')) {
    arrayCase('map 100000 rows', 'MAP', mid, '=SUM(MAP(D1:D100000,LAMBDA(x,x*2)))', '=MAP(D1:D100000,LAMBDA(x,x*2))', () => {
      const twice = (x) => x * 2;
      let s = 0;
      for (const r of midVals) s += twice(r[3].n);
      return s;
    }, null, '=SUM(D1:D100000)');
  }
}

main();
