'use strict';
// Our CSV of a workbook beside LibreOffice's CSV of the same workbook, cell by
// cell and by value. Differences that come from how the two programs write
// rather than from what the cells hold are put in their own classes:
//   - LibreOffice starts at A1, we at the first row and column in use, so its
//     leading empty rows and columns are dropped first;
//   - a number we show with fewer digits (General shows six decimals) is the
//     same when LibreOffice's value rounds to ours;
//   - a date is the same day whether written 2021-06-01 or 6/1/2021;
//   - a text we begin with an apostrophe (so that 007 stays text) is compared
//     without it;
//   - "name": LibreOffice does not know the function (#NAME?);
//   - "error": both show an error, LibreOffice by its own number (Err:502).
// Anything else is "value".

const { execFileSync } = require('node:child_process');

function parse(text) {
  const rows = [];
  let row = [], field = '', quoted = false;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (quoted) {
      if (ch === '"' && text[i + 1] === '"') { field += '"'; i++; } else if (ch === '"') quoted = false; else field += ch;
    } else if (ch === '"') quoted = true;
    else if (ch === ',') { row.push(field); field = ''; } else if (ch === '\n' || ch === '\r') {
      if (ch === '\r' && text[i + 1] === '\n') i++;
      row.push(field); rows.push(row); row = []; field = '';
    } else field += ch;
  }
  if (field !== '' || row.length) { row.push(field); rows.push(row); }
  return rows;
}

function trimLeading(rows) {
  while (rows.length && rows[0].every((f) => f === '')) rows.shift();
  let lead = Infinity;
  for (const r of rows) {
    const first = r.findIndex((f) => f !== '');
    if (first >= 0) lead = Math.min(lead, first);
  }
  return Number.isFinite(lead) ? rows.map((r) => r.slice(lead)) : rows;
}

function number(s) {
  const t = s.replace(/,/g, '').trim();
  return /^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(t) ? Number(t) : null;
}

// Digits after the point as shown, for "3.141593" or "4.4142e+28".
function shownStep(s) {
  const m = /^[-+]?\d*(?:\.(\d+))?(?:[eE]([-+]?\d+))?$/.exec(s.replace(/,/g, '').trim());
  if (!m) return 0;
  const decimals = m[1] ? m[1].length : 0;
  return Math.pow(10, (m[2] ? Number(m[2]) : 0) - decimals);
}

function day(s) {
  let m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(s);
  if (m) return Date.UTC(+m[1], +m[2] - 1, +m[3]);
  m = /^(\d{1,2})\/(\d{1,2})\/(\d{2}|\d{4})$/.exec(s);
  if (m) return Date.UTC(m[3].length === 2 ? 2000 + +m[3] : +m[3], +m[1] - 1, +m[2]);
  return null;
}

const isError = (s) => /^#(NULL!|DIV\/0!|VALUE!|REF!|NAME\?|NUM!|N\/A|SPILL!|CALC!|FIELD!|BLOCKED!|BUSY!|CONNECT!|UNKNOWN!|GETTING_DATA)$/.test(s);

// The class of one pair of fields, or null when they agree.
function classify(ours, theirs) {
  if (ours === theirs) return null;
  const a = ours.startsWith("'") ? ours.slice(1) : ours;
  if (a === theirs) return null;
  const x = number(a), y = number(theirs);
  if (x !== null && y !== null) {
    const step = shownStep(a);
    if (Math.abs(x - y) <= step / 2 + 1e-9 * Math.max(1, Math.abs(y))) return null;
  }
  const d1 = day(a), d2 = day(theirs);
  if (d1 !== null && d1 === d2) return null;
  if (theirs === '#NAME?') return 'name';
  if (isError(a) && (/^Err:\d+$/.test(theirs) || isError(theirs))) return 'error';
  return 'value';
}

// { cells, differ: { value: [[row, column, ours, theirs], ...], name, error } }
function compare(oursText, theirsText) {
  const A = trimLeading(parse(oursText)), B = trimLeading(parse(theirsText));
  const out = { cells: 0, differ: { value: [], name: [], error: [] } };
  for (let r = 0; r < Math.max(A.length, B.length); r++) {
    const a = A[r] || [], b = B[r] || [];
    for (let c = 0; c < Math.max(a.length, b.length); c++) {
      const x = a[c] || '', y = b[c] || '';
      if (x === '' && y === '') continue;
      out.cells++;
      const kind = classify(x, y);
      if (kind) out.differ[kind].push([r + 1, c + 1, x, y]);
    }
  }
  return out;
}

// LibreOffice's CSV of every file into `folder`: UTF-8, cells as shown.
function libreOfficeCsv(files, folder, profile) {
  execFileSync('soffice', ['--headless', '-env:UserInstallation=file://' + profile,
    '--convert-to', 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true', '--outdir', folder, ...files],
  { stdio: 'ignore', timeout: 300000 });
}

module.exports = { compare, classify, parse, libreOfficeCsv };

// node tests/e2e/csv-compare.js OURS_FOLDER THEIRS_FOLDER: the differences
// of every CSV of both folders, per file and class.
if (require.main === module) {
  const fs = require('node:fs');
  const path = require('node:path');
  const [ours, theirs] = process.argv.slice(2);
  const total = { cells: 0, value: 0, name: 0, error: 0 };
  for (const name of fs.readdirSync(theirs).filter((n) => n.endsWith('.csv')).sort()) {
    const mine = path.join(ours, name);
    const r = compare(fs.existsSync(mine) ? fs.readFileSync(mine, 'utf8') : '', fs.readFileSync(path.join(theirs, name), 'utf8'));
    total.cells += r.cells;
    for (const k of ['value', 'name', 'error']) total[k] += r.differ[k].length;
    if (r.differ.value.length || r.differ.name.length || r.differ.error.length) {
      console.log(name, r.cells, 'cells;', 'value', r.differ.value.length, 'name', r.differ.name.length,
        'error', r.differ.error.length, JSON.stringify(r.differ.value.slice(0, 4)));
    }
  }
  console.log('total', JSON.stringify(total));
}
