'use strict';
// Cost of the typed-value paths the store and the grid run per cell:
//   - literal() on typed numbers, short texts, dates and percents,
//   - format() of a plain number and of a typed one,
//   - SheetNumFmt.format under kept codes (number, date, fraction),
// each beside a plain JavaScript peer in the same run (Number(), toFixed,
// toISOString), so the ratio survives a noisy machine.
// Usage: node bench/values/values.js [N]   (default 1000000)
const path = require('node:path');
const { pageFile } = require(path.join(__dirname, '..', '..', 'tests', 'js', 'helpers', 'page.js'));
const V = require(pageFile('values'));
const F = require(pageFile('numfmt'));

const N = Number(process.argv[2]) || 1000000;

function time(fn) {
  fn(Math.min(N, 10000));
  const t0 = process.hrtime.bigint();
  fn(N);
  return Number(process.hrtime.bigint() - t0) / N;
}

function row(label, ns, peerLabel, peerNs) {
  console.log(`${label}: ${ns.toFixed(0)} ns a cell` +
    (peerNs ? ` (${peerLabel} ${peerNs.toFixed(0)} ns, ratio ${(ns / peerNs).toFixed(1)})` : ''));
}

const numbers = Array.from({ length: 1000 }, (_, i) => String(i * 7.25));
const texts = Array.from({ length: 1000 }, (_, i) => 'item ' + i);
const dates = Array.from({ length: 1000 }, (_, i) => '2026-0' + (1 + (i % 9)) + '-1' + (i % 10));
let sink = 0;

row('literal of a typed number', time((n) => { for (let i = 0; i < n; i++) sink += V.literal(numbers[i % 1000]).n; }),
  'Number()', time((n) => { for (let i = 0; i < n; i++) sink += Number(numbers[i % 1000]); }));
row('literal of a short text', time((n) => { for (let i = 0; i < n; i++) sink += V.literal(texts[i % 1000]).s.length; }),
  'trim()', time((n) => { for (let i = 0; i < n; i++) sink += texts[i % 1000].trim().length; }));
row('literal of an ISO date', time((n) => { for (let i = 0; i < n; i++) sink += V.literal(dates[i % 1000]).n; }),
  'Date.parse', time((n) => { for (let i = 0; i < n; i++) sink += Date.parse(dates[i % 1000]); }));
row('literal of a percent', time((n) => { for (let i = 0; i < n; i++) sink += V.literal('12.5%').n; }));

const plain = { type: 'number', n: 1234.5678 };
const typed = V.literal('1,234.50');
row('format of a plain number', time((n) => { for (let i = 0; i < n; i++) sink += V.format(plain).length; }),
  'String()', time((n) => { for (let i = 0; i < n; i++) sink += String(plain.n).length; }));
row('format of a grouped number', time((n) => { for (let i = 0; i < n; i++) sink += V.format(typed).length; }),
  'toFixed(2)', time((n) => { for (let i = 0; i < n; i++) sink += typed.n.toFixed(2).length; }));

const day = { type: 'number', n: 20527.5 };
row('numfmt "#,##0.00"', time((n) => { for (let i = 0; i < n; i++) sink += F.format(plain, '#,##0.00').length; }),
  'toFixed(2)', time((n) => { for (let i = 0; i < n; i++) sink += plain.n.toFixed(2).length; }));
row('numfmt "yyyy-mm-dd hh:mm"', time((n) => { for (let i = 0; i < n; i++) sink += F.format(day, 'yyyy-mm-dd hh:mm').length; }),
  'toISOString', time((n) => { for (let i = 0; i < n; i++) sink += new Date(day.n * 86400000).toISOString().length; }));
row('numfmt "# ??/??"', time((n) => { for (let i = 0; i < n; i++) sink += F.format(plain, '# ??/??').length; }));
if (sink === 0.5) console.log('');
