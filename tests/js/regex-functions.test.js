'use strict';
// REGEXTEST, REGEXEXTRACT and REGEXREPLACE on the program's own matcher:
// the Part's edge cases, the matcher beside the browser's RegExp over
// patterns of the shared syntax, every refusal with its message, patterns
// that would make a backtracking matcher run for ever, a fuzz table held to
// the engine's budget, and searches without end stopped by the clock.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book } = require('../fixtures/engine/book.js');
require(require('./helpers/page.js').pageFile('functions'));

const RX = globalThis.SheetRegex;
const SV = globalThis.SheetValues;

function results(b, rows, col) {
  return rows.map(([f], i) => {
    const at = (col || 'H') + (i + 1);
    b.set(at, f);
    const v = b.value(at);
    return [f, v.type === 'error' ? [v.code, v.message] : b.v(at)];
  });
}

test('the Part\'s edge cases', () => {
  const b = new Book();
  b.set('A1', 'a'.repeat(40) + 'c');
  b.set('A2', 'line\n');
  b.set('A3', 'one\ntwo');
  const rows = [
    ['=REGEXTEST(A1,"(a|a)*b")', false],
    ['=REGEXTEST(A1,"(a|a)*c")', true],
    ['=REGEXEXTRACT("gh12ij345","\\d+")', '12'],
    ['=COLUMNS(REGEXEXTRACT("gh12ij345","\\d+",1))', 2],
    ['=INDEX(REGEXEXTRACT("gh12ij345","\\d+",1),2)', '345'],
    ['=INDEX(REGEXEXTRACT("gh12ij345","([a-z]+)(\\d+)",2),1,1)', 'gh'],
    ['=INDEX(REGEXEXTRACT("gh12ij345","([a-z]+)(\\d+)",2),1,2)', '12'],
    ['=INDEX(REGEXEXTRACT("ab","(a)|(b)",2),1,2)', ''],
    ['=REGEXEXTRACT("abc","b",2)', ['#N/A', 'no value']],
    ['=REGEXEXTRACT("abc","x")', ['#N/A', 'no value']],
    ['=REGEXEXTRACT("abc","b",3)', ['#VALUE!', 'the return mode is 0, 1 or 2']],
    ['=REGEXEXTRACT("aaa","a+?")', 'a'],
    ['=REGEXEXTRACT("aaa","a+")', 'aaa'],
    ['=REGEXREPLACE("a-b-c","-","X")', 'aXbXc'],
    ['=REGEXREPLACE("a-b-c","-","X",2)', 'a-bXc'],
    ['=REGEXREPLACE("a-b-c","-","X",-1)', 'a-bXc'],
    ['=REGEXREPLACE("a-b-c","-","X",5)', 'a-b-c'],
    ['=REGEXREPLACE("a-b-c","-","X",-5)', 'a-b-c'],
    ['=REGEXREPLACE("john smith","(\\w+) (\\w+)","$2, $1")', 'smith, john'],
    ['=REGEXREPLACE("a1","(\\d)","$$$1$0$9$x$")', 'a$11$x$'],
    ['=REGEXREPLACE("abc","x*","-")', '-a-b-c-'],
    ['=REGEXREPLACE("Bond","([A-Z])(o)","$2$1")', 'oBnd'],
    ['=REGEXTEST("ABC","abc",1)', true],
    ['=REGEXTEST("ABC","abc",0)', false],
    ['=REGEXTEST("ABC","[a-c]{3}",1)', true],
    // long enough for the search to pass over the units no match starts with
    ['=REGEXTEST(REPT("x",100)&"ABC","abc",1)', true],
    ['=REGEXEXTRACT(REPT("x",100)&"aBc","[B]C",,1)', 'Bc'],
    ['=REGEXTEST(A3,"^two")', false],
    ['=REGEXTEST(A3,"^one")', true],
    ['=REGEXTEST(A2,"line$")', true],
    ['=REGEXTEST(A3,"one$")', false],
    ['=REGEXTEST("a\u00A0b","a\\sb")', true],
    ['=REGEXTEST("a\u2003b","a\\sb")', false],
    ['=REGEXEXTRACT("x😀y",".",1)', 'x'],
    ['=LEN(REGEXEXTRACT("😀","."))', 1],
    ['=REGEXTEST("a"&CHAR(13)&"b","a.b")', false],
    ['=REGEXTEST("a"&UNICHAR(8232)&"b","a.b")', true],
  ];
  assert.deepEqual(results(b, rows), rows);
});

test('refusals: every message, behind "that pattern cannot be used: "', () => {
  const M = RX.SHEET_MSG;
  const table = [
    ['(?=a)', M.lookAround], ['(?<n>a)', M.lookAround], ['(?!a)', M.lookAround],
    ['\\1', M.backReference], ['(a)\\9', M.backReference], ['[\\1]', M.backReference],
    ['a{1001}', M.repeatCount], ['a{3,2}', M.repeatCount], ['a{1,1001}', M.repeatCount],
    ['x'.repeat(401), M.patternLong],
    ['(a{1000}){5}', M.tooLarge],
    ['a\\', M.endsBackslash], ['[a\\', M.endsBackslash],
    ['\\x4', M.badX], ['\\xg0', M.badX], ['\\u12', M.badU], ['\\u12G4', M.badU],
    ['\\p{L}', 'the escape \\p is not supported'], ['\\k<a>', 'the escape \\k is not supported'],
    ['\\cA', 'the escape \\c is not supported'], ['[\\B]', 'the escape \\B is not supported'],
    ['[[:alpha:]]', M.posix], ['[a-[:digit:]]', M.posix],
    ['[a-\\d]', M.rangeClass], ['[z-a]', M.rangeBackwards],
    ['[abc', M.classOpen], ['[]', M.classOpen], ['[^]', M.classOpen],
    ['(ab', M.groupOpen], ['(?:ab', M.groupOpen], ['ab)', M.groupClose], [')', M.groupClose],
    ['*a', M.nothingBefore], ['a|+b', M.nothingBefore], ['(?b)', M.lookAround], ['{2}', M.nothingBefore],
    ['a*+', M.possessive], ['a{2}+', M.possessive],
  ];
  const got = table.map(([p]) => [p, RX.compileSheet(p, false).reason]);
  assert.deepEqual(got, table);
  // The 400th character is still allowed, and a literal "{" is a character.
  for (const p of ['x'.repeat(400), 'a{', 'a{,3}', '{x}', 'a**', 'a*?', 'a??', '[]a]', '[\\d-z]', '\\-\\.\\$', '[\\b]', '\\0'])
    assert.equal(RX.compileSheet(p, false).reason, undefined, p);
  const b = new Book();
  const rows = [
    ['=REGEXTEST("a","(?=a)")', ['#VALUE!', 'that pattern cannot be used: ' + M.lookAround]],
    ['=REGEXEXTRACT("a","\\1")', ['#VALUE!', 'that pattern cannot be used: ' + M.backReference]],
    ['=REGEXREPLACE("a","a{1001}","b")', ['#VALUE!', 'that pattern cannot be used: ' + M.repeatCount]],
    ['=REGEXTEST("a",REPT("a",401))', ['#VALUE!', 'that pattern cannot be used: ' + M.patternLong]],
    ['=REGEXTEST(1/0,"(")', ['#DIV/0!', 'division by zero']],
  ];
  assert.deepEqual(results(b, rows), rows);
});

test('the matcher finds what the browser\'s RegExp finds, groups included', () => {
  const patterns = [
    'a', 'abc', 'a|b|c', 'ab|a', 'a|ab', '(a|ab)(c|bcd)(d*)', 'a*', 'a+', 'a?', 'a*?b', 'a+?', 'a??b',
    '(a+)(b+)?', '(\\d{2,3})-(\\d+)', 'x{0}y', 'a{2}', 'a{2,}', 'a{1,3}?', '[abc]+', '[^abc]+', '[a-f0-9]+',
    '[\\]\\\\]+', '\\w+', '\\W+', '\\d\\D', '\\bfoo\\b', '\\Boo', '^ab', 'bc$', '^$', '(?:ab)+',
    '(a)|(b)', '.+', '.*?c', '[.]', '\\.', '\\x41\\u0062', '\\t\\n', 'a{,2}', 'a{x}', '\\{',
    '(x*)*y', '(a|b)*c', '[\\s\\S]', '[-a]', '[a-]', '\\$\\^', '(\\w)(\\w)?(\\w)?', '(?:)', '()', 'a||b',
  ];
  const texts = ['', 'a', 'abc', 'aab', 'abcd', 'xyz', 'ab-12-345', 'foo bar foo', 'aaab', 'xx y',
    'ABC abc', '12-3456', 'a]b\\c', '{x}', 'tab\tnew\nline', 'Ab', 'a{,2}', 'zzzc', 'ac bc cc'];
  const mismatches = [];
  for (const p of patterns) {
    const made = RX.compileSheet(p, false);
    assert.equal(made.reason, undefined, p);
    const re = new RegExp(p.replace(/^a\{,2\}$/, 'a\\{,2\\}').replace(/^a\{x\}$/, 'a\\{x\\}'));
    // Long texts too, where positions no match starts at are passed over.
    for (const t of texts.concat(texts.map((x) => 'q'.repeat(70) + x + ' ' + x))) {
      const ours = made.program.exec(t, 0);
      const theirs = re.exec(t);
      const a = ours && { at: ours.index, groups: [...ours] };
      const b = theirs && { at: theirs.index, groups: [...theirs] };
      try { assert.deepEqual(a, b); } catch (e) { mismatches.push([p, t, a, b]); }
    }
  }
  assert.deepEqual(mismatches, []);
  // Where the two differ: a group under a repeat keeps what it last matched,
  // where the browser forgets it in the round that does not take it.
  assert.deepEqual([...RX.compileSheet('(a(b)?)+', false).program.exec('aba', 0)], ['aba', 'a', 'b']);
  assert.deepEqual([.../(a(b)?)+/.exec('aba')], ['aba', 'a', undefined]);
});

test('case-free matching compares lower-case forms, classes included', () => {
  const rows = [
    ['abc', 'xABCx', 'ABC'], ['[a-c]+', 'xBCAx', 'BCA'], ['[^a-c]+', 'ABCdef', 'def'], ['Σ', 'σ', 'σ'],
    ['straße', 'STRAßE', 'STRAßE'], ['\\w+', 'ÉA', 'A'],
  ];
  const got = rows.map(([p, t]) => { const m = RX.compileSheet(p, true).program.exec(t, 0); return [p, t, m && m[0]]; });
  assert.deepEqual(got, rows);
});

// A small generator of patterns in the syntax, seeded so that every run
// makes the same table.
function fuzzTable(count) {
  let seed = 20260101;
  const rnd = (n) => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed % n; };
  const atoms = ['a', 'b', '.', '\\d', '\\w', '[ab]', '[^a]', '(a|b)', '(a|a)', '(?:ab)', '\\b', '^', '$', 'x', '\\s', '('];
  const marks = ['', '', '*', '+', '?', '*?', '{2}', '{1,3}', '{0,}', '{1000}', '{20}', '+?', '**'];
  const out = [];
  for (let k = 0; k < count; k++) {
    let p = '';
    const len = 1 + rnd(6);
    for (let j = 0; j < len; j++) {
      let a = atoms[rnd(atoms.length)];
      if (a === '(') a = '(' + atoms[rnd(8)] + marks[rnd(marks.length)] + ')';
      p += a + marks[rnd(marks.length)];
    }
    if (rnd(5) === 0) p = '(' + p + ')' + marks[rnd(marks.length)];
    out.push(p);
  }
  return out;
}

test('a fuzz table: each pattern compiles or is refused with a message, and none runs past the budget', () => {
  const known = new Set(Object.values(RX.SHEET_MSG));
  const texts = ['a'.repeat(60) + 'c', 'ab'.repeat(200) + '!', 'x a1 b2 ' .repeat(50), ''];
  const b = new Book(['Sheet1'], { budget: { cellMs: 5000 } });
  texts.forEach((t, i) => b.set('A' + (i + 1), t));
  let row = 0;
  for (const p of fuzzTable(150)) {
    const made = RX.compileSheet(p, false);
    if (made.reason !== undefined) {
      assert.ok(known.has(made.reason) || /^the escape \\. is not supported$/.test(made.reason), p + ': ' + made.reason);
      continue;
    }
    const lit = '"' + p.replace(/"/g, '""') + '"';
    for (let i = 1; i <= texts.length; i++) {
      row++;
      b.set('C' + row, '=REGEXREPLACE(A' + i + ',' + lit + ',"-")');
      const v = b.value('C' + row);
      assert.ok(v.type === 'string' || (v.type === 'error' && v.code === '#VALUE!' && v.message === 'that is too much text'),
        p + ' over A' + i + ': ' + JSON.stringify(v));
    }
  }
  assert.ok(row > 100, 'most of the table compiles');
});

test('searches without end are stopped by the clock; the landed REGEXSUB too', () => {
  const b = new Book(['Sheet1'], { budget: { cellMs: 200 } });
  // Each search from a new position runs to the text's end before the
  // short alternative wins: the square of 200,000 steps in all.
  b.set('A1', 'a'.repeat(200000));
  b.set('A2', 'a'.repeat(200001));
  const late = ['#CALC!', 'took too long to calculate (more than 200 milliseconds)'];
  const rows = [
    ['=REGEXREPLACE(A1,".*b|a","x")', late],
    ['=COLUMNS(REGEXEXTRACT(A1,".*b|a",1))', late],
    ['=REGEXSUB(A1,".*b|a","x")', late],
    ['=REGEXTEST(A2,"a")', ['#VALUE!', 'the text is longer than 200000 characters']],
  ];
  assert.deepEqual(results(b, rows), rows);
  // A long text alone is no reason to stop: one search is linear in it.
  const calm = new Book();
  calm.set('A1', 'a'.repeat(200000));
  assert.deepEqual(results(calm, [['=REGEXTEST(A1,"(a|a)*b")', false]]), [['=REGEXTEST(A1,"(a|a)*b")', false]]);
});

test('at most 100,001 matches are collected', () => {
  const prog = RX.compileSheet('', false).program;
  const all = prog.all('a'.repeat(200000), RX.SHEET.matchesMost);
  assert.equal(all.length, 100001);
  assert.deepEqual([all[0].index, all[100000].index], [0, 100000]);
  const b = new Book();
  b.set('A1', 'ab'.repeat(10));
  assert.equal(SV.toText(b.value('A1')).length, 20);
  b.set('B1', '=COLUMNS(REGEXEXTRACT(A1,"b",1))');
  assert.equal(b.v('B1'), 10);
});
