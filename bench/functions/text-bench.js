'use strict';
// Text benchmarks: TEXTJOIN over a 1,000,000-row column, CONCATENATE and
// TEXT over 100,000 rows, TEXTSPLIT of a 1 MB text and REGEXREPLACE of \d+
// over a 200,000-unit text. HyperFormula (in this process) and LibreOffice
// (headless, whole processes; its REGEX for the replace) are measured in the
// same run, so the figures read as ratios. Where neither has the function
// (TEXTSPLIT) the floor is the browser engine's own split on the same input.
// Our figure is the best of three runs.
//
//   node bench/functions/text-bench.js       every case, both peers
//   --only=textjoin,concatenate,text,textsplit,regexreplace
//   --no-hf, --no-lo                          leave a peer out
const path = require('node:path');
const H = require(path.join(__dirname, 'harness.js'));
const { Cells } = globalThis.SheetCells;

const args = process.argv.slice(2);
const onlyArg = args.find((a) => a.startsWith('--only='));
const ONLY = onlyArg ? onlyArg.slice(7).split(',') : null;
const HF = args.includes('--no-hf') ? null : H.loadHF();
const WANT_LO = !args.includes('--no-lo');
const want = (name) => !ONLY || ONLY.includes(name);

function best(run) {
  let out = null;
  for (let k = 0; k < 3; k++) { const r = run(); if (!out || r.took < out.took) out = r; }
  return out;
}

// One formula over one long text held in a cell of its own sheet.
function oursOnText(text, formula) {
  const store = new Cells({ sheet: 0 });
  store.set(0, 0, text);
  return best(() => {
    const t = H.now();
    store.set(1, 0, formula);
    const took = H.ms(t);
    const value = store.value(1, 0);
    store.set(1, 0, '');
    return { took, value };
  });
}
function floor(fn) {
  return best(() => { const t = H.now(); const value = fn(); return { took: H.ms(t), value }; });
}
function ratio(label, ours, other, name) {
  H.line(label + ' ratio qirosheet / ' + name, other / ours, 'x faster');
}

// A column case against each peer that has the function.
function columnCase(label, fn, rows, formulas, least) {
  const engines = { qirosheet: H.ours(rows) };
  if (HF) engines.hyperformula = H.hyperformula(HF, rows);
  if (WANT_LO) engines.libreoffice = H.libreoffice(rows, least);
  const ours = best(() => engines.qirosheet.run(formulas));
  H.line(label + ' qirosheet', ours.took, 'ms');
  for (const peer of ['hyperformula', 'libreoffice']) {
    const e = engines[peer];
    if (!e) continue;
    if (!e.has(fn)) { H.line(label + ' ' + peer, 'absent (no ' + fn + ')'); continue; }
    const r = e.run(formulas);
    if (r.noise !== undefined && r.took <= 2 * r.noise) {
      H.line(label + ' ' + peer, 'within the noise of its runs (' + r.took.toFixed(0) + ' ms more, noise ' + r.noise.toFixed(0) + ' ms)');
      continue;
    }
    H.line(label + ' ' + peer, r.took, 'ms');
    const bad = ours.values.findIndex((v, i) => !H.near(H.plain(v), H.plain(r.values[i])));
    if (bad >= 0) H.line(label + ' ' + peer + ' DISAGREES', formulas[bad] + ': ' + H.plain(r.values[bad]) + ' vs ' + H.plain(ours.values[bad]));
    ratio(label, ours.took, r.took, peer);
  }
  for (const e of Object.values(engines)) if (e.destroy) e.destroy();
}

function main() {
  if (!HF && !args.includes('--no-hf')) H.line('hyperformula', 'absent (run `npm ci` in bench/engine to measure it)');
  if (want('textjoin')) {
    const rows = H.table(1000000);
    // The joined text passes the longest text a cell holds: every cell is
    // still read for an error, so the whole column is walked.
    columnCase('textjoin 1000000 rows', 'TEXTJOIN', rows, ['=LEN(TEXTJOIN(",",TRUE,B1:B1000000))', '=TEXTJOIN("",TRUE,E1:E30000)'], 1);
  }
  if (want('concatenate') || want('text')) {
    const n = 100000;
    const rows = H.table(n);
    if (want('concatenate')) {
      const f = []; for (let r = 1; r <= n; r++) f.push('=CONCATENATE(B' + r + ',"-",E' + r + ')');
      columnCase('concatenate 100000 rows', 'CONCATENATE', rows, f, 0);
    }
    if (want('text')) {
      const f = []; for (let r = 1; r <= n; r++) f.push('=TEXT(D' + r + '/7,"#,##0.00")');
      columnCase('text 100000 rows', 'TEXT', rows, f, 0);
    }
  }
  if (want('textsplit')) {
    // 1 MB: rows of three short fields.
    const parts = [];
    for (let i = 0, len = 0; len < 1000000; i++) { const row = 'k' + i + ',' + (i % 97) + ',x'; parts.push(row); len += row.length + 1; }
    const text = parts.join(';');
    const ours = oursOnText(text, '=ROWS(TEXTSPLIT(A1,",",";"))');
    H.line('textsplit 1 MB qirosheet', ours.took, 'ms');
    H.line('textsplit 1 MB hyperformula', 'absent (no TEXTSPLIT)');
    H.line('textsplit 1 MB libreoffice', 'absent (no TEXTSPLIT in 7.4)');
    const f = floor(() => text.split(';').map((r) => r.split(',')).length);
    H.line('textsplit 1 MB floor (split)', f.took, 'ms');
    if (H.plain(ours.value) !== f.value) H.line('textsplit DISAGREES', H.plain(ours.value) + ' vs ' + f.value);
    H.line('textsplit 1 MB qirosheet / floor', ours.took / f.took, 'x the time');
  }
  if (want('regexreplace')) {
    // Digits but for a space in every 14 units: the result (the spaces and
    // the marks) stays within the longest text a cell holds.
    const unit = '1234567890123 ';
    const text = unit.repeat(Math.ceil(200000 / unit.length)).slice(0, 200000);
    const ours = oursOnText(text, '=LEN(REGEXREPLACE(A1,"\\d+",""))');
    H.line('regexreplace 200000 units qirosheet', ours.took, 'ms');
    const f = floor(() => text.replace(/\d+/g, '').length);
    H.line('regexreplace 200000 units floor (RegExp)', f.took, 'ms');
    if (H.plain(ours.value) !== f.value) H.line('regexreplace DISAGREES', H.plain(ours.value) + ' vs ' + f.value);
    H.line('regexreplace 200000 units qirosheet / floor', ours.took / f.took, 'x the time');
    H.line('regexreplace 200000 units hyperformula', 'absent (no REGEXREPLACE)');
    if (WANT_LO) {
      // LibreOffice builds the same text with REPT and replaces with REGEX.
      const lo = H.libreoffice([['0', '', '', '', '']], 20);
      const times = Math.ceil(200000 / unit.length);
      const r = lo.run(['=LEN(REGEX(LEFT(REPT("' + unit + '",' + times + '),200000),"\\d+","","g"))']);
      if (r.took <= 2 * r.noise) H.line('regexreplace 200000 units libreoffice', 'within the noise of its runs (' + r.took.toFixed(0) + ' ms more, noise ' + r.noise.toFixed(0) + ' ms)');
      else {
        H.line('regexreplace 200000 units libreoffice', r.took, 'ms');
        if (H.plain(r.values[0]) !== f.value) H.line('regexreplace libreoffice DISAGREES', H.plain(r.values[0]) + ' vs ' + f.value);
        ratio('regexreplace 200000 units', ours.took, r.took, 'libreoffice');
      }
      lo.destroy();
    }
  }
}

main();
