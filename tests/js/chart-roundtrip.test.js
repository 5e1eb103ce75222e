'use strict';
// Charts of outside workbooks through the host's import (build/xlsx_dump),
// the page's builds and the host's export (build/xlsx_write), imported
// again: each chart keeps its type, stacking, legend and, series by series,
// its kind, secondary flag and references.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { loadPage } = require('./helpers/page.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'cells', 'looks', 'workbook', 'sheet-charts', 'xlsx-rules', 'xlsx-import', 'xlsx-export', 'sheetio');
const E = globalThis.SheetXlsxExport;
const IO = globalThis.SheetIO;
const I = globalThis.SheetXlsxImport;
const { load } = globalThis.SheetWorkbook;
const { Cells } = globalThis.SheetCells;
const FN = globalThis.SheetFunctions;

const ROOT = path.join(__dirname, '..', '..');
const DUMP = path.join(ROOT, 'build', 'xlsx_dump');
const WRITE = path.join(ROOT, 'build', 'xlsx_write');
const CORPUS = path.join(ROOT, '..', 'shared', 'corpus');
const FILES = ['poi/123233_charts.xlsx', 'poi/60509.xlsx', 'poi/chartTitle_noTitle.xlsx', 'poi/clone_sheet.xlsx', 'poi/45540_classic_Header.xlsx'];

const dump = (file) => JSON.parse(execFileSync(DUMP, [file], { encoding: 'utf8', maxBuffer: 1 << 28 }));

// The export book; `own` drops the kept ids of the charts, so every chart
// goes out in the export's own rendering rather than as Excel wrote it.
function bookText(reply, own) {
  const built = I.build(reply, () => new Cells(), FN.originOf);
  const book = E.build(load(built), {}, built.calc, built.defaults);
  if (own) for (const s of book.sheets) for (const c of s.charts || []) c.kept = null;
  const call = IO.messageText('export_xlsx', { book });
  return call.slice(call.indexOf('"args":{"book":') + 15, -2);
}

// A reference as the reader gives it, without the "$" marks the writer adds
// and with a range of one cell ("B2:B2", which Excel wrote) as that cell.
const plainRef = (t) => (t == null ? null : String(t).replace(/\$/g, '').replace(/!([A-Z]+[0-9]+):\1$/, '!$1'));

function charts(reply) {
  const out = [];
  for (const s of reply.sheets) {
    for (const c of s.charts_in || []) {
      out.push({
        sheet: s.name, type: c.type, stacked: c.stacked, legend: c.legend,
        series: c.series.map((x) => ({
          kind: x.kind, secondary: x.secondary, val: plainRef(x.val_ref), cat: plainRef(x.cat_ref), name: plainRef(x.name_ref),
        })),
      });
    }
  }
  return out;
}

// What the export makes of a chart by its own rules: a chart that is not a
// pie or a donut and has a single series is written without a legend; a
// series name given by a formula that names no cell (a defined name) comes
// to the page as its text and is written as that text.
function asWritten(c) {
  const pie = c.type === 'pie' || c.type === 'donut';
  const series = c.series.map((x) => (x.name && !x.name.includes('!') ? Object.assign({}, x, { name: null }) : x));
  return Object.assign({}, c, { series: series }, c.series.length < 2 && !pie ? { legend: null } : {});
}

test('imported charts are exported in the export\'s own rendering with their types, references and legends',
  { skip: !(fs.existsSync(DUMP) && fs.existsSync(WRITE) && fs.existsSync(CORPUS)) && 'build/xlsx_dump, build/xlsx_write or the corpus is missing' }, () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-charts-'));
    try {
      for (const name of FILES) {
        const first = dump(path.join(CORPUS, name));
        const before = charts(first);
        assert.ok(before.length > 0, name + ' has charts');
        const bookFile = path.join(dir, 'book.json');
        const out = path.join(dir, 'out.xlsx');
        fs.writeFileSync(bookFile, bookText(first, true));
        execFileSync(WRITE, [bookFile, out]);
        assert.deepEqual(charts(dump(out)), before.map(asWritten), name);
        // Unchanged, each chart goes back as Excel wrote it or, where it
        // cannot, in the export's rendering: either way read back the same.
        fs.writeFileSync(bookFile, bookText(first, false));
        execFileSync(WRITE, [bookFile, out]);
        const back = charts(dump(out));
        assert.equal(back.length, before.length, name);
        back.forEach((c, i) => assert.ok(JSON.stringify(c) === JSON.stringify(before[i]) || JSON.stringify(c) === JSON.stringify(asWritten(before[i])), name + ' chart ' + i));
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
