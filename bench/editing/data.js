'use strict';
// Sort, Find and the automatic filter on the start page in Chromium over a
// sheet of ROWS rows (numbers, texts with runs of digits, dates), each
// through its own control and timed to the next painted frame, with their
// undo. Beside them, in the same run, LibreOffice through python3-uno on
// the same data (loaded untimed): XSortable.sort, findAll, a filter
// descriptor's filter and the undo manager (data-libreoffice.py), so each
// figure reads as a ratio. The filter's undo and its Clear filter button are
// both set beside LibreOffice's empty filter, which shows every row again.
//
//   node bench/editing/data.js                 (several minutes)
//   ROWS=200000 node bench/editing/data.js
//   PEER=0 node bench/editing/data.js          (without LibreOffice)
const { openPage } = require('../../tests/browser/harness.js');
const { runPeer, ms, ratio } = require('./peer.js');

const ROWS = Number(process.env.ROWS) || 1000000;
const HITS = 600;

async function page() {
  const opened = await openPage({ timeoutMs: 1800000 });
  try {
    await opened.page.waitForFunction(() => window.SHEET_APP && QiroSheet.app.grid);
    return await opened.page.evaluate(async ([ROWS, HITS]) => {
      const frame = () => new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
      const app = QiroSheet.app;
      const $ = (id) => document.getElementById(id);
      const timed = async (fn) => { const t = performance.now(); fn(); await frame(); return performance.now() - t; };
      const data = () => {
        const n = ROWS + 1;
        const cols = new Int32Array(n * 3), rows = new Int32Array(n * 3), texts = new Array(n * 3);
        let k = 0;
        const put = (c, r, t) => { cols[k] = c; rows[k] = r; texts[k] = t; k++; };
        put(0, 0, 'Amount'); put(1, 0, 'Code'); put(2, 0, 'Day');
        let seed = 7;
        const rand = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
        const step = Math.floor(ROWS / HITS);
        for (let r = 1; r <= ROWS; r++) {
          put(0, r, String(Math.round(rand() * 1e6) / 100));
          const word = r % step === 0 && r / step <= HITS ? 'qz' : rand() < 0.5 ? 'lo' : 'hi';
          put(1, r, word + Math.floor(rand() * 1000));
          const d = new Date(Date.UTC(2000, 0, 1) + Math.floor(rand() * 9000) * 86400000);
          put(2, r, d.toISOString().slice(0, 10));
        }
        return { cols, rows, texts };
      };
      const fill = (grid) => { const d = data(); grid.writeCells(d.cols, d.rows, d.texts, true); };
      fill(app.grid);
      app.history.done.length = 0;
      app.mount();
      const out = { sort: [], find: {}, filter: {} };

      for (const c of [0, 1, 2]) {
        app.grid.select(c, 1);
        const ms = await timed(() => $('btn-data-sort-asc').click());
        const ok = app.grid.cells.src(c, 1) <= app.grid.cells.src(c, 2) || c === 0;
        const undo = await timed(() => app.undo());
        out.sort.push({ col: c, ms, undo, ok, note: $('s-note').textContent });
      }

      // One typed character to the status line: the query's last letter.
      const type = async (query) => {
        const q = $('find-query');
        q.value = query.slice(0, -1);
        q.dispatchEvent(new Event('input'));
        await frame();
        const t = performance.now();
        q.value = query;
        q.dispatchEvent(new Event('input'));
        await frame();
        return { ms: performance.now() - t, status: $('find-status').textContent };
      };
      app.grid.select(5, 5);
      $('btn-find').click();
      const scope = (v) => { $('find-scope').value = v; };
      scope('sheet');
      out.find.sheetHits = await type('qz');
      out.find.sheetNone = await type('qqx');
      const second = app.doc.book.add('Second');
      const d2 = data();
      app.doc.book.activate(second.id); app.mount();
      app.grid.writeCells(d2.cols, d2.rows, d2.texts, true);
      app.doc.book.activate(app.doc.book.sheets[0].id); app.mount();
      scope('workbook');
      out.find.bookHits = await type('qz');
      out.find.bookNone = await type('qqx');
      $('find-close').click();

      // The filter: the Code column's "lo" values (half of them) unticked.
      app.grid.select(0, 0);
      $('btn-filter').click();
      const t0 = performance.now();
      app.openFilterMenu(1);
      await frame();
      out.filter.menuOpen = performance.now() - t0;
      out.filter.values = document.querySelectorAll('#af-values .af-line').length;
      const search = $('af-search');
      search.value = 'lo'; search.dispatchEvent(new Event('input'));
      $('af-values').querySelector('input').click();
      search.value = ''; search.dispatchEvent(new Event('input'));
      out.filter.ok = await timed(() => $('af-ok').click());
      out.filter.status = $('s-filter').textContent;
      out.filter.undo = await timed(() => app.undo());
      out.filter.after = $('s-filter').hidden;
      // the same filter again, then its Clear filter button
      app.redo();
      await frame();
      out.filter.again = $('s-filter').textContent;
      out.filter.clear = await timed(() => $('btn-filter-clear').click());
      out.filter.cleared = $('s-filter').hidden;
      return out;
    }, [ROWS, HITS]);
  } finally {
    await opened.close();
  }
}

async function run() {
  const lo = runPeer('data-libreoffice.py', [ROWS, HITS], 3600000);
  const r = await page();
  console.log('rows                          ' + ROWS);
  if (lo && lo.error) console.log('LibreOffice                   not measured: ' + lo.error);
  const names = ['numbers', 'digit texts', 'dates'];
  for (const s of r.sort) {
    const p = lo && lo.sort ? lo.sort[s.col] : null;
    console.log(('sort ' + names[s.col]).padEnd(30) + ms(s.ms) + ' vs ' + ms(p && p.ms) + ratio(s.ms, p && p.ms));
    console.log('  its undo'.padEnd(30) + ms(s.undo) + ' vs ' + ms(p && p.undo) + ratio(s.undo, p && p.undo));
  }
  const f = r.find, pf = (lo && lo.find) || {};
  const line = (label, x, p) => console.log(label.padEnd(30) + ms(x.ms) + ' vs ' + ms(p) + ratio(x.ms, p) + '  "' + x.status + '"');
  line('find, a keystroke, ' + HITS + ' hits', f.sheetHits, pf.hits);
  line('find, a keystroke, no hit', f.sheetNone, pf.none);
  line('find in two sheets, ' + HITS * 2 + ' hits', f.bookHits, pf.bookHits);
  line('find in two sheets, no hit', f.bookNone, pf.bookNone);
  const pl = (lo && lo.filter) || {};
  console.log('filter menu open'.padEnd(30) + ms(r.filter.menuOpen) + '  (' + r.filter.values + ' lines drawn)');
  console.log('filter, "lo" values off'.padEnd(30) + ms(r.filter.ok) + ' vs ' + ms(pl.ms) + ratio(r.filter.ok, pl.ms) + '  "' + r.filter.status + '"');
  console.log('  its undo'.padEnd(30) + ms(r.filter.undo) + ' vs ' + ms(pl.undo) + ratio(r.filter.undo, pl.undo) + (r.filter.after ? ', every row showing' : ''));
  console.log('  again, then Clear filter'.padEnd(30) + ms(r.filter.clear) + ' vs ' + ms(pl.undo) + ratio(r.filter.clear, pl.undo) +
    '  "' + r.filter.again + '"' + (r.filter.cleared ? ', every row showing' : ''));
}

run().catch((e) => { console.error(e); process.exit(1); });
