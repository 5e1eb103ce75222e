'use strict';
// The engine's incremental recalculation against plain cell-by-cell
// recalculation, over generated workbooks: chains, filled runs of one
// shape, running totals and sliding ranges (ranges crossing runs), sheets
// reading each other, blocks that spill and cells reading them, circular
// references, and then edits inside runs, pasted blocks, rows and columns
// inserted and deleted. After every step each cell's value must be what a
// workbook written afresh and worked out by evaluating every formula over
// and over until nothing moves gives, and what one whole recalculation of
// the same texts gives.
//
// SEEDS=n works through n workbooks instead of 24; with ALL=1 every
// workbook that differs is listed instead of stopping at the first.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book, SF } = require('../fixtures/engine/book.js');

const COLS = 8;
const ROWS = 24;
const SPILL_COL = 9; // column J holds the formulas that spill, far apart
const FEED_COL = 12; // column M holds the numbers the blocks copy
const NAMES = ['Sheet1', 'Sheet2'];
const SEEDS = Number(process.env.SEEDS || 24);

function rng(seed) {
  let a = seed >>> 0;
  return function () {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function a1(c, r) { return SF.a1(c, r); }
// A reference with a "$" before its column, its row, or both.
function fixedA1(c, r, absCol, absRow) {
  const m = /^([A-Z]+)([0-9]+)$/.exec(SF.a1(c, r));
  return (absCol ? '$' : '') + m[1] + (absRow ? '$' : '') + m[2];
}

// The texts of a workbook: sheet -> Map "c:r" -> text.
function makeTexts(rand) {
  const pick = (n) => Math.floor(rand() * n);
  const sheets = NAMES.map(() => new Map());
  const ref = (c, r) => a1(Math.max(0, Math.min(COLS - 1, c)), Math.max(0, Math.min(ROWS - 1, r)));
  const anyRef = () => ref(pick(COLS), pick(ROWS));
  for (let s = 0; s < sheets.length; s++) {
    const cells = sheets[s];
    for (let c = 0; c < COLS; c++) {
      // Each column is a few runs of one kind: literals, a chain, a filled
      // shape, running totals, sliding sums.
      let r = 0;
      while (r < ROWS) {
        const len = 1 + pick(8);
        const kind = pick(13);
        const dc = pick(3) - 1, dr = pick(3) - 1;
        for (let i = 0; i < len && r < ROWS; i++, r++) {
          const k = c + ':' + r;
          switch (kind) {
            case 0: case 1: cells.set(k, String(pick(20) - 5)); break;
            case 2: if (rand() < 0.5) cells.set(k, String(pick(9))); break; // gaps
            case 3: cells.set(k, r === 0 ? '1' : '=' + a1(c, r - 1) + '+1'); break;
            case 4: cells.set(k, '=' + ref(c + dc - 1, r + dr) + '*2-' + ref(c - 1, r)); break;
            case 5: cells.set(k, '=SUM(' + a1(Math.max(0, c - 1), 0) + ':' + a1(Math.max(0, c - 1), r) + ')'); break;
            case 6: cells.set(k, '=SUM(' + ref(c - 1, r - 2) + ':' + ref(c - 1, r + 2) + ')+' + ref(c - 2, r)); break;
            case 7: cells.set(k, rand() < 0.3 ? 'text' : '=' + anyRef() + '+' + anyRef()); break;
            // runs read from the bottom up, with fixed parts, through calls,
            // and both ways down their own column (a circle at every row)
            case 9: cells.set(k, r === ROWS - 1 ? '3' : '=' + a1(c, r + 1) + '+' + ref(c - 1, r)); break;
            case 10: cells.set(k, '=' + fixedA1(Math.max(0, c - 1), r, true, false) + '*2+' + fixedA1(Math.max(0, c - 1), 0, false, true) + '-$A$2'); break;
            case 11: cells.set(k, '=ABS(' + ref(c - 1, r) + '-' + ref(c, r - 1) + ')+' + ref(c - 1, r + 1)); break;
            case 12: cells.set(k, '=' + ref(c, r - 1) + '+' + ref(c, r + 1)); break;
            default: {
              const other = NAMES[1 - s];
              cells.set(k, '=' + other + '!' + anyRef() + '-1');
            }
          }
        }
      }
    }
    for (let r = 0; r < ROWS; r++) if (rand() < 0.8) cells.set(FEED_COL + ':' + r, String(pick(9)));
    for (let r = 0; r < ROWS; r++) if (rand() < 0.8) cells.set((FEED_COL + 1) + ':' + r, String(pick(9)));
    // Spilling formulas, far enough apart never to meet, and readers.
    for (let r = 0; r < ROWS; r += 6) {
      const n = 1 + pick(4);
      if (rand() < 0.5) cells.set(SPILL_COL + ':' + r, '=SEQUENCE(' + n + ')');
      else cells.set(SPILL_COL + ':' + r, '=' + a1(FEED_COL, r) + ':' + a1(FEED_COL + pick(2), r + n - 1));
      if (rand() < 0.5) cells.set((SPILL_COL + 2) + ':' + r, '=SUM(' + a1(SPILL_COL, r) + '#)');
      // a number in the way of a block two columns wide
      if (rand() < 0.2) cells.set((SPILL_COL + 1) + ':' + (r + pick(2)), '7');
      if (rand() < 0.4) cells.set(pick(COLS) + ':' + r, '=' + a1(SPILL_COL, r + pick(4)) + '+1');
    }
  }
  return sheets;
}

function parseCellKey(k) { const i = k.indexOf(':'); return [Number(k.slice(0, i)), Number(k.slice(i + 1))]; }

function plainValue(v) {
  if (!v) return 'none';
  switch (v.type) {
    case 'number': return 'n' + (Math.abs(v.n) < 1e-300 ? 0 : Number(v.n.toPrecision(12)));
    case 'string': return 's' + v.s;
    case 'boolean': return 'b' + v.b;
    case 'blank': return '';
    case 'error': return 'e' + v.code;
    default: return v.type;
  }
}

// A workbook written with its engine detached, so nothing is calculated
// while the texts go in.
function bookOf(texts) {
  const b = new Book(NAMES);
  const engine = b.engine;
  for (let s = 0; s < texts.length; s++) {
    const store = b.sheets[s].cells;
    store.engine = null;
    for (const [k, src] of texts[s]) { const [c, r] = parseCellKey(k); store.set(c, r, src); }
    store.engine = engine;
  }
  return b;
}

// Every formula evaluated in reading order, round after round, until no
// value moves; the cells on a circular reference, and every cell reading
// one, are found from the texts alone and show #CYCLE!.
function plainRecalc(texts) {
  const b = bookOf(texts);
  const e = b.engine;
  const formulas = [];
  for (let s = 0; s < texts.length; s++) {
    const id = b.sheets[s].id;
    const list = [];
    for (const [k, src] of texts[s]) if (src.charAt(0) === '=') { const [c, r] = parseCellKey(k); list.push([c, r, src]); }
    list.sort((x, y) => x[1] - y[1] || x[0] - y[0]);
    for (const [c, r, src] of list) formulas.push({ id, c, r, src, k: cellId(id, c, r) });
  }
  for (const f of formulas) e.parseInto(f.k, f.src, f.id, f.c, f.r);
  const snapshot = () => formulas.map((f) => plainValue(b.store(f.id).value(f.c, f.r))).join('|');
  let last = null;
  for (let round = 0; round < formulas.length + 4; round++) {
    for (const f of formulas) e.evaluateCell(f.k);
    const now = snapshot();
    if (now === last) break;
    last = now;
  }
  // What each formula reads, with the blocks the spills settled on.
  const at = new Map(formulas.map((f) => [f.k, f]));
  const reads = new Map();
  for (const f of formulas) {
    const refs = [], ranges = [];
    const tree = SF.parse(f.src);
    e.resolveSheets(tree);
    SF.precedents(tree, refs, ranges);
    const rects = refs.map((x) => ({ sheet: x.sheet === undefined ? f.id : x.sheet, c1: x.col, r1: x.row, c2: x.col, r2: x.row }))
      .concat(ranges.map((x) => ({ sheet: x.sheet === undefined ? f.id : x.sheet, c1: x.c1, r1: x.r1, c2: x.c2, r2: x.r2 })));
    const list = [];
    for (const g of formulas) {
      const store = b.store(g.id);
      const block = store.spillRect(g.c, g.r) || { c1: g.c, r1: g.r, c2: g.c, r2: g.r };
      for (const rc of rects) {
        if (rc.sheet === g.id && rc.c1 <= block.c2 && rc.c2 >= block.c1 && rc.r1 <= block.r2 && rc.r2 >= block.r1) { list.push(g.k); break; }
      }
    }
    // a spill reference reads its anchor
    for (const m of f.src.matchAll(/([A-Z]+[0-9]+)#/g)) {
      const p = SF.parseA1(m[1]);
      const g = at.get(cellId(f.id, p.col, p.row));
      if (g) list.push(g.k);
    }
    reads.set(f.k, list);
  }
  // Cells reaching themselves, then every cell reading one of them.
  const onCycle = new Set();
  for (const f of formulas) {
    const seen = new Set();
    const stack = [...reads.get(f.k)];
    while (stack.length) {
      const k = stack.pop();
      if (k === f.k) { onCycle.add(f.k); break; }
      if (seen.has(k)) continue;
      seen.add(k);
      for (const x of reads.get(k) || []) stack.push(x);
    }
  }
  let grew = true;
  while (grew) {
    grew = false;
    for (const f of formulas) {
      if (onCycle.has(f.k)) continue;
      if (reads.get(f.k).some((k) => onCycle.has(k))) { onCycle.add(f.k); grew = true; }
    }
  }
  return { book: b, cycles: onCycle };
}

function cellId(s, c, r) { return globalThis.SheetEvaluate.id(s, c, r); }

function wholeRecalc(texts) {
  const b = bookOf(texts);
  b.engine.recalcAll();
  return b;
}

function valuesOf(b, cycles) {
  const out = [];
  for (const sh of b.sheets) {
    for (let r = 0; r < ROWS + 4; r++) {
      for (let c = 0; c < FEED_COL + 2; c++) {
        const k = cellId(sh.id, c, r);
        out.push(cycles && cycles.has(k) ? 'e#CYCLE!' : plainValue(sh.cells.value(c, r)));
      }
    }
  }
  return out;
}

function where(i) {
  const per = (ROWS + 4) * (FEED_COL + 2);
  const s = Math.floor(i / per), j = i % per;
  return NAMES[s] + '!' + a1(j % (FEED_COL + 2), Math.floor(j / (FEED_COL + 2)));
}

function compare(live, texts, label) {
  const plain = plainRecalc(texts);
  const want = valuesOf(plain.book);
  const caught = valuesOf(plain.book, plain.cycles);
  const whole = valuesOf(wholeRecalc(texts));
  const got = valuesOf(live);
  for (let i = 0; i < want.length; i++) {
    // On a circular reference or reading one, a formula that stops at an
    // error before it reads its way round keeps that error: any error will do.
    const closure = caught[i] === 'e#CYCLE!';
    const fits = closure ? got[i].charAt(0) === 'e' && whole[i].charAt(0) === 'e' : got[i] === want[i] && whole[i] === want[i];
    if (!fits) {
      const per = (ROWS + 4) * (FEED_COL + 2);
      const s = Math.floor(i / per), j = i % per;
      const k = (j % (FEED_COL + 2)) + ':' + Math.floor(j / (FEED_COL + 2));
      assert.fail(label + ': ' + where(i) + ' (' + (texts[s].get(k) || '') + ') is ' + got[i] +
        ' incrementally, ' + whole[i] + ' in one whole recalculation, ' + caught[i] + ' cell by cell; the texts: ' +
        JSON.stringify(texts.map((m) => Object.fromEntries(m))));
    }
  }
}

// Rows or columns inserted (count > 0) or deleted on sheet s: every text
// rewritten as the sheet operations rewrite them, the moved cells placed.
function restructured(texts, s, axis, at, count) {
  const out = texts.map((m) => new Map(m));
  for (let t = 0; t < texts.length; t++) {
    const own = t === s;
    const affects = (q) => (q === null ? own : q.toLowerCase() === NAMES[s].toLowerCase());
    const next = new Map();
    for (const [k, src] of texts[t]) {
      let [c, r] = parseCellKey(k);
      const text = SF.restructure(src, axis, at, count, affects);
      if (own) {
        const v = axis === 'row' ? r : c;
        let nv = v;
        if (count > 0 && v >= at) nv = v + count;
        else if (count < 0 && v >= at) nv = v < at - count ? -1 : v + count;
        if (nv < 0) continue;
        if (axis === 'row') r = nv; else c = nv;
      }
      next.set(c + ':' + r, text);
    }
    out[t] = next;
  }
  return out;
}

// Writes `to` over `from` in one bulk write per sheet, as a sheet
// operation or a paste does.
function writeDiff(b, from, to) {
  for (let s = 0; s < to.length; s++) {
    const cols = [], rows = [], srcs = [];
    for (const [k, src] of to[s]) if (from[s].get(k) !== src) { const [c, r] = parseCellKey(k); cols.push(c); rows.push(r); srcs.push(src); }
    for (const k of from[s].keys()) if (!to[s].has(k)) { const [c, r] = parseCellKey(k); cols.push(c); rows.push(r); srcs.push(''); }
    if (srcs.length) b.sheets[s].cells.setCells(cols, rows, srcs);
  }
}

function step(rand, b, texts) {
  const pick = (n) => Math.floor(rand() * n);
  const s = pick(NAMES.length);
  const store = b.sheets[s].cells;
  const c = pick(COLS), r = pick(ROWS);
  const k = c + ':' + r;
  const kind = pick(10);
  const next = texts.map((m) => new Map(m));
  if (kind <= 3) {
    // one cell typed: a number, a formula of a neighbour's shape, the
    // formula above moved down a row (a run grown or two runs joined), or
    // nothing
    const choice = pick(5);
    const above = texts[s].get(c + ':' + Math.max(0, r - 1)) || '=1';
    const src = choice === 0 ? '' : choice === 1 ? String(pick(50)) : choice === 2
      ? '=' + a1(c, Math.max(0, r - 1)) + '+' + a1(Math.max(0, c - 1), r)
      : choice === 3 ? above : r > 0 && above.charAt(0) === '=' ? SF.shift(above, 0, 1) : above;
    if (src) next[s].set(k, src); else next[s].delete(k);
    store.set(c, r, src);
    // typed over again, as a person trying values does: the order worked
    // out for the cell is used again
    if (choice === 1) { store.set(c, r, String(pick(50))); store.set(c, r, src); }
    return { texts: next, label: 'typed ' + NAMES[s] + '!' + a1(c, r) + ' ' + JSON.stringify(src) };
  }
  if (kind <= 5) {
    // a block pasted: texts of a run of one shape, or numbers
    const w = 1 + pick(3), h = 1 + pick(6);
    const cols = [], rows = [], srcs = [];
    const numbers = rand() < 0.4;
    for (let y = r; y < Math.min(ROWS, r + h); y++) {
      for (let x = c; x < Math.min(COLS, c + w); x++) {
        const src = numbers ? String(pick(30)) : '=' + a1(x, Math.max(0, y - 1)) + '+' + a1(Math.max(0, x - 1), y) + '*0.5';
        cols.push(x); rows.push(y); srcs.push(src);
        next[s].set(x + ':' + y, src);
      }
    }
    store.setCells(cols, rows, srcs);
    return { texts: next, label: 'pasted ' + w + 'x' + h + ' at ' + NAMES[s] + '!' + a1(c, r) };
  }
  if (kind <= 7) {
    // one cell inside a run changed to another formula, under a batch
    const src = '=' + a1(pick(COLS), pick(ROWS)) + '-' + pick(5);
    next[s].set(k, src);
    b.engine.batch(() => store.set(c, r, src));
    return { texts: next, label: 'batched ' + NAMES[s] + '!' + a1(c, r) + ' ' + src };
  }
  const axis = rand() < 0.6 ? 'row' : 'col';
  const count = rand() < 0.5 ? 1 + pick(2) : -(1 + pick(2));
  const at = axis === 'row' ? pick(ROWS - 2) : pick(COLS - 2);
  const moved = restructured(texts, s, axis, at, count);
  // Half the time as the sheet's rows move: the store re-keyed in one pass
  // and the engine filing the moved formulas again.
  const structural = rand() < 0.5;
  if (structural) b.engine.restructure(b.sheets[s].id, axis, at, count);
  else writeDiff(b, texts, moved);
  return { texts: moved, label: (count > 0 ? 'inserted ' : 'deleted ') + Math.abs(count) + ' ' + axis + 's at ' + at + ' on ' + NAMES[s] + (structural ? ' (moved)' : '') };
}

// One workbook written cell by cell with the engine attached (each write
// recalculates), then edited step by step.
function writtenAndEdited(seed) {
  const rand = rng(seed * 7919);
  let texts = makeTexts(rand);
  const b = new Book(NAMES);
  for (let s = 0; s < texts.length; s++) {
    for (const [k, src] of texts[s]) { const [c, r] = parseCellKey(k); b.sheets[s].cells.set(c, r, src); }
  }
  compare(b, texts, 'seed ' + seed + ' written');
  for (let i = 0; i < 12; i++) {
    const done = step(rand, b, texts);
    texts = done.texts;
    compare(b, texts, 'seed ' + seed + ' step ' + i + ' ' + done.label);
  }
}

test('incremental recalculation agrees with plain cell-by-cell recalculation', () => {
  for (let seed = 1; seed <= SEEDS; seed++) {
    try {
      writtenAndEdited(seed);
    } catch (e) {
      if (!process.env.ALL) throw e;
      console.log(String(e.message).slice(0, 260));
    }
  }
});

test('a workbook loaded then edited agrees with plain recalculation', () => {
  for (let seed = 101; seed <= 112; seed++) {
    const rand = rng(seed);
    let texts = makeTexts(rand);
    const b = wholeRecalc(texts);
    compare(b, texts, 'seed ' + seed + ' loaded');
    for (let i = 0; i < 16; i++) {
      const done = step(rand, b, texts);
      texts = done.texts;
      compare(b, texts, 'seed ' + seed + ' step ' + i + ' ' + done.label);
    }
  }
});

// Runs longer than a tile column can hold (their reads filed by column),
// read from the top down, from the bottom up and through fixed cells,
// edited inside, pasted over, joined again and moved by inserted and
// deleted rows: after every step each cell must be what one whole
// recalculation of the same texts gives.
test('long runs agree with one whole recalculation after edits inside them', () => {
  const N = 4500, W = 6;
  const textsOf = (rand) => {
    const m = new Map();
    for (let r = 0; r < N; r++) {
      m.set('0:' + r, String(Math.floor(rand() * 9)));
      m.set('1:' + r, r === 0 ? '1' : '=' + a1(1, r - 1) + '+' + a1(0, r));
      m.set('2:' + r, r >= N - 2 ? '2' : '=' + a1(2, r + 2) + '-' + a1(1, r + 1));
      m.set('3:' + r, '=$A$1*' + a1(1, r) + '+' + fixedA1(2, 0, false, true));
      m.set('4:' + r, r % 1000 === 999 ? '5' : '=' + a1(4, Math.max(0, r - 1)) + '+' + a1(3, r) + '*0');
      m.set('5:' + r, '=ABS(' + a1(4, r) + '-' + a1(0, r) + ')');
    }
    return [m, new Map()];
  };
  const check = (b, texts, label) => {
    const whole = wholeRecalc(texts);
    const live = b.sheets[0].cells, want = whole.sheets[0].cells;
    for (let r = 0; r < N + 3; r++) {
      for (let c = 0; c < W + 4; c++) {
        const x = plainValue(live.value(c, r)), y = plainValue(want.value(c, r));
        // on a circle or reading one, an error met before the reading
        // comes round stands: any error will do
        const circle = (x === 'e#CYCLE!' || y === 'e#CYCLE!') && x.charAt(0) === 'e' && y.charAt(0) === 'e';
        if (x !== y && !circle) assert.fail(label + ': ' + a1(c, r) + ' (' + (texts[0].get(c + ':' + r) || '') + ') is ' + x + ' incrementally (' + live.value(c, r).message + '), ' + y + ' in one whole recalculation');
      }
    }
  };
  for (let seed = 201; seed <= 203; seed++) {
    const rand = rng(seed);
    const pick = (n) => Math.floor(rand() * n);
    let texts = textsOf(rand);
    const b = wholeRecalc(texts);
    check(b, texts, 'seed ' + seed + ' loaded');
    const store = b.sheets[0].cells;
    for (let i = 0; i < 10; i++) {
      const next = texts.map((m) => new Map(m));
      const c = pick(W), r = pick(N);
      const kind = pick(8);
      let label;
      if (kind === 0) {
        const src = String(pick(50));
        store.set(0, r, src);
        next[0].set('0:' + r, src);
        label = 'typed A' + (r + 1);
      } else if (kind === 1) {
        // another formula inside a run splits it; a circle may close
        const src = '=' + a1(pick(W), pick(N)) + '+1';
        store.set(c, r, src);
        next[0].set(c + ':' + r, src);
        label = 'typed ' + a1(c, r) + ' ' + src;
      } else if (kind === 2) {
        // the run's own shape typed back joins it again
        const above = texts[0].get(c + ':' + Math.max(0, r - 1)) || '1';
        const src = above.charAt(0) === '=' ? SF.shift(above, 0, 1) : above;
        store.set(c, r, src);
        next[0].set(c + ':' + r, src);
        label = 'typed ' + a1(c, r) + ' ' + src;
      } else if (kind === 3) {
        const cols = [], rows = [], srcs = [];
        for (let y = r; y < Math.min(N, r + 1 + pick(300)); y++) {
          const src = rand() < 0.5 ? String(pick(9)) : '=' + a1(c, Math.max(0, y - 1)) + '*0.5+' + a1(0, y);
          cols.push(c); rows.push(y); srcs.push(src);
          next[0].set(c + ':' + y, src);
        }
        store.setCells(cols, rows, srcs);
        label = 'pasted ' + srcs.length + ' rows at ' + a1(c, r);
      } else if (kind >= 6) {
        // columns moved by the engine's own road, runs and all
        const at = pick(W), count = kind === 6 ? 1 + pick(3) : -(1 + pick(2));
        const moved = restructured(texts, 0, 'col', at, count);
        b.engine.restructure(b.sheets[0].id, 'col', at, count);
        texts = moved;
        check(b, texts, 'seed ' + seed + ' step ' + i + (count > 0 ? ' inserted ' : ' deleted ') + Math.abs(count) + ' columns at ' + at);
        continue;
      } else {
        const count = kind === 4 ? 1 + pick(3) : -(1 + pick(3));
        const moved = restructured(texts, 0, 'row', r, count);
        writeDiff(b, texts, moved);
        texts = moved;
        check(b, texts, 'seed ' + seed + ' step ' + i + (count > 0 ? ' inserted ' : ' deleted ') + Math.abs(count) + ' rows at ' + r);
        continue;
      }
      texts = next;
      check(b, texts, 'seed ' + seed + ' step ' + i + ' ' + label);
    }
  }
});
