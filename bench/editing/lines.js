'use strict';
// One row inserted at the top of 1,000,000 rows (numbers in A, 100,000
// formulas in B reading A, and a second sheet of 10,000 formulas reading A),
// by the Insert > Rows above button on the start page in Chromium, then its
// undo, a delete of the top row and its undo, then the same with a column
// left of A and column A deleted: each timed from the click to the next
// painted frame, with the history's size after it. Beside it, in
// the same run, LibreOffice doing the same through UNO (lines-office.py), so
// each figure reads as a ratio.
//
//   node bench/editing/lines.js                        (a few minutes)
//   ROWS=100000 FORMULAS=10000 node bench/editing/lines.js
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { openPage } = require('../../tests/browser/harness.js');

const ROWS = Number(process.env.ROWS) || 1000000;
const FORMULAS = Number(process.env.FORMULAS) || 100000;
const READERS = Number(process.env.READERS) || 10000;

function office() {
  // Debian's own Python, which holds the UNO bridge.
  const python = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
  const r = spawnSync(python, [path.join(__dirname, 'lines-office.py'), String(ROWS), String(FORMULAS), String(READERS)],
    { encoding: 'utf8', timeout: 1800000 });
  if (r.status !== 0) return { error: (r.stderr || r.error || 'failed').toString().trim().split('\n').pop() };
  return JSON.parse(r.stdout.trim().split('\n').pop());
}

async function page() {
  const opened = await openPage({ timeoutMs: 1800000 });
  try {
    await opened.page.waitForFunction(() => window.SHEET_APP && QiroSheet.app.grid);
    return await opened.page.evaluate(async ([ROWS, FORMULAS, READERS]) => {
      const frame = () => new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
      const app = QiroSheet.app;
      const $ = (id) => document.getElementById(id);
      const book = app.doc.book;
      const data = app.sheet();
      const fill = (cells, n, text) => {
        const cols = new Int32Array(n), rows = new Int32Array(n), texts = new Array(n);
        for (let r = 0; r < n; r++) { rows[r] = r; texts[r] = text(r); }
        return [cols, rows, texts];
      };
      let t = performance.now();
      const [c0, r0, t0] = fill(data.cells, ROWS, (r) => String(r + 1));
      data.cells.setCells(c0, r0, t0);
      const [c1, r1, t1] = fill(data.cells, FORMULAS, (r) => '=A' + (r + 1) + '*2');
      c1.fill(1);
      data.cells.setCells(c1, r1, t1);
      const readers = book.add('Readers');
      const [c2, r2, t2] = fill(readers.cells, READERS, (r) => '=' + data.name + '!A' + (r + 1) + '+1');
      readers.cells.setCells(c2, r2, t2);
      book.activate(data.id);
      app.mount();
      app.tabs.render();
      const out = { load: performance.now() - t };
      // Where a step's time goes: the store's one pass, the engine's
      // filing and recalculation around it, and the rest (the command's
      // other parts and the paint).
      const spent = { store: 0, engine: 0 };
      const wrap = (obj, name, field) => {
        const fn = obj[name];
        if (typeof fn !== 'function') return;
        obj[name] = function () { const t0 = performance.now(); try { return fn.apply(this, arguments); } finally { spent[field] += performance.now() - t0; } };
      };
      wrap(data.cells, 'shiftLines', 'store');
      wrap(book.engine, 'restructure', 'engine');
      const timed = async (key, fn) => {
        spent.store = 0; spent.engine = 0;
        t = performance.now();
        fn();
        await frame();
        out[key] = performance.now() - t;
        out[key + 'History'] = app.history.bytes;
        out[key + 'Parts'] = [spent.store, spent.engine - spent.store];
      };
      app.grid.select(0, 0);
      await timed('insert', () => $('btn-row-above').click());
      out.insertCheck = [readers.cells.src(0, 0), data.cells.value(1, 1).n, $('s-note').textContent];
      await timed('insertUndo', () => app.undo());
      app.grid.select(0, 0);
      await timed('delete', () => $('btn-delete-rows').click());
      out.deleteCheck = [readers.cells.src(0, 1), data.cells.value(1, 0).n, $('s-note').textContent];
      await timed('deleteUndo', () => app.undo());
      out.undoneCheck = [readers.cells.src(0, 0), data.cells.src(1, 0)];
      // The same with one column left of A, then column A deleted.
      app.grid.select(0, 0);
      await timed('colInsert', () => $('btn-col-left').click());
      out.colInsertCheck = [readers.cells.src(0, 0), data.cells.src(2, 0), data.cells.value(2, 1).n, $('s-note').textContent];
      await timed('colInsertUndo', () => app.undo());
      app.grid.select(0, 0);
      await timed('colDelete', () => $('btn-delete-cols').click());
      out.colDeleteCheck = [readers.cells.src(0, 0), data.cells.src(0, 0), $('s-note').textContent];
      await timed('colDeleteUndo', () => app.undo());
      out.colUndoneCheck = [readers.cells.src(0, 0), data.cells.src(1, 0), data.cells.src(0, ROWS - 1)];
      return out;
    }, [ROWS, FORMULAS, READERS]);
  } finally {
    await opened.close();
  }
}

async function run() {
  const ours = await page();
  const peer = office();
  const ms = (x) => (x == null ? '-' : x.toFixed(0) + ' ms');
  const mb = (x) => (x == null ? '-' : (x / 1048576).toFixed(1) + ' MB');
  console.log('rows ' + ROWS + ', formulas reading them ' + FORMULAS + ' + ' + READERS + ' on a second sheet');
  console.log('LibreOffice: ' + (peer.version || peer.error));
  console.log('step              QiroSheet   history     LibreOffice   ratio    store  engine');
  const steps = ['insert', 'insertUndo', 'delete', 'deleteUndo', 'colInsert', 'colInsertUndo', 'colDelete', 'colDeleteUndo'];
  for (const k of steps) {
    const ratio = peer[k] ? (ours[k] / peer[k]).toFixed(2) + 'x' : '-';
    const parts = ours[k + 'Parts'] || [];
    console.log(k.padEnd(16) + ms(ours[k]).padStart(10) + mb(ours[k + 'History']).padStart(10) + ms(peer[k]).padStart(14) + ratio.padStart(9) +
      ms(parts[0]).padStart(9) + ms(parts[1]).padStart(8));
  }
  console.log('history in bytes: ' + steps.map((k) => k + ' ' + ours[k + 'History']).join(', '));
  console.log('checks: ' + JSON.stringify({ insert: ours.insertCheck, delete: ours.deleteCheck, undone: ours.undoneCheck, office: [peer.insertCheck, peer.deleteCheck] }));
  console.log('column checks: ' + JSON.stringify({ insert: ours.colInsertCheck, delete: ours.colDeleteCheck, undone: ours.colUndoneCheck,
    office: [peer.colInsertCheck, peer.colDeleteCheck, peer.colUndoneCheck] }));
}

run().catch((e) => { console.error(e); process.exit(1); });
