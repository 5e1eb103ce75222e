'use strict';
// The kept record of outside workbooks (build/xlsx_dump's import) saved in
// the own format through the host stand-in and opened again: unchanged.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { loadPage } = require('./helpers/page.js');
const standIn = require('../fixtures/own-format/host.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'cells', 'looks', 'merges', 'extent', 'workbook', 'keepjson', 'sheetio');
const IO = globalThis.SheetIO;
const W = globalThis.SheetWorkbook;

const ROOT = path.join(__dirname, '..', '..');
const DUMP = path.join(ROOT, 'build', 'xlsx_dump');
const CORPUS = path.join(ROOT, '..', 'shared', 'corpus');
// Pivot tables on three caches, threads with persons, a macro project, a link.
const FILES = ['poi/WithChartSheet.xlsx', 'poi/right-to-left.xlsx', 'poi/SimpleMacro.xlsm', 'poi/bug67784.xlsx'];

// The own format leaves an absent optional member out; the reply writes null.
const filled = (opaque) => Object.assign({}, opaque, {
  items: opaque.items.map((i) => Object.assign({ sheet: null, part: null, xml: null, id: null, threads: [], links: [] }, i)),
});

test('the kept record of outside workbooks survives the own format',
  { skip: !(fs.existsSync(DUMP) && fs.existsSync(CORPUS)) && 'build/xlsx_dump or the corpus is missing' }, async (t) => {
    const host = standIn.install();
    t.after(host.done);
    for (const name of FILES) {
      const reply = JSON.parse(execFileSync(DUMP, [path.join(CORPUS, name)], { maxBuffer: 1 << 28 }).toString('utf8'));
      const opaque = reply.calc.opaque;
      assert.ok(opaque.parts.length && opaque.items.length, name);
      const book = W.blank();
      const doc = { book, manifest: IO.defaultManifest('Kept', '2026-01-01T00:00:00Z'), calc: { opaque }, defaults: {} };
      const file = '/books/' + path.basename(name) + '.wbkq';
      await IO.save(doc, file, '2026-03-04T05:06:07Z', null, null, null);
      const opened = await IO.open(file, () => new globalThis.SheetCells.Cells(), false);
      assert.deepEqual(filled(opened.calc.opaque), opaque, name);
    }
  });
