'use strict';
// Formulas parsed per second on one core, over a mix of the shapes sheets
// hold: sums over ranges, cell arithmetic, lookups, nested IFs, text joins.
// Usage: node bench/formula/parse.js [count]   (default 1000000)
const path = require('node:path');
const { pageFile } = require(path.join(__dirname, '..', '..', 'tests', 'js', 'helpers', 'page.js'));
const F = require(pageFile('formula'));

const count = Number(process.argv[2]) || 1000000;

function shapes(i) {
  const r = (i % 5000) + 1;
  switch (i % 8) {
    case 0: return '=SUM(A' + r + ':A' + (r + 99) + ')';
    case 1: return '=B' + r + '*C' + r + '+D' + r;
    case 2: return '=VLOOKUP($A' + r + ",'Price list'!$A$1:$D$500,3,FALSE)";
    case 3: return '=IF(A' + r + '>0,A' + r + '/B' + r + ',IF(A' + r + '<0,-1,0))';
    case 4: return '=A' + r + '&" - "&TEXT(B' + r + ',"0.00")';
    case 5: return '=ROUND(AVERAGE(Data!B2:B' + (r + 10) + ')*1.2,2)';
    case 6: return '=(E' + r + '-F' + r + ')/F' + r + '%';
    default: return '=_xlfn.XLOOKUP(G' + r + ',H1:H100,I1:I100,"none")';
  }
}

// The texts are made before the clock starts, as a loaded workbook has them.
const distinct = 40000;
const texts = [];
for (let i = 0; i < distinct; i++) texts.push(shapes(i));
let chars = 0;
for (const t of texts) chars += t.length;

function run(n) {
  let nodes = 0;
  for (let i = 0; i < n; i++) {
    const tree = F.parse(texts[i % distinct]);
    if (tree.k === 'call') nodes++;
  }
  return nodes;
}

// CPU time beside wall time: on a shared machine the wall clock also counts
// the time other processes held the core.
function cpuSeconds(since) {
  const u = process.cpuUsage(since);
  return (u.user + u.system) / 1e6;
}

run(Math.min(count, 100000)); // warm the JIT
const t0 = process.hrtime.bigint();
const c0 = process.cpuUsage();
run(count);
const sec = Number(process.hrtime.bigint() - t0) / 1e9;
const cpu = cpuSeconds(c0);
console.log('formulas parsed: ' + count);
console.log('mean formula length: ' + (chars / distinct).toFixed(1) + ' characters');
console.log('seconds: ' + sec.toFixed(3) + ' wall, ' + cpu.toFixed(3) + ' cpu');
console.log('formulas per second: ' + Math.round(count / sec) + ' wall, ' + Math.round(count / cpu) + ' cpu');

const t1 = process.hrtime.bigint();
for (let i = 0; i < count; i++) F.tokenize(texts[i % distinct]);
const tsec = Number(process.hrtime.bigint() - t1) / 1e9;
console.log('tokenize only, formulas per second: ' + Math.round(count / tsec));
