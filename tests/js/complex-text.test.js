'use strict';
// Complex numbers as text: the peer's values for the case table
// (tests/fixtures/functions/engineering-cases.json, made with Gnumeric),
// the reader and the writer of the text, lists of numbers, and the
// refusals with their words.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Book } = require('../fixtures/engine/book.js');
const { engineeringDifferences } = require('../fixtures/functions/engineering-rows.js');

const E = globalThis.SheetFunctions.helpers.engineering;
const SV = globalThis.SheetValues;

function results(rows, inputs) {
  const b = new Book();
  for (const [at, x] of inputs || []) b.set(at, x);
  return rows.map(([f], i) => {
    const at = 'H' + (i + 1);
    b.set(at, f);
    const v = b.value(at);
    return [f, v.type === 'error' ? [v.code, v.message] : b.v(at)];
  });
}

test('complex functions agree with the peer, or differ where the case table says why', () => {
  assert.deepEqual(engineeringDifferences(['COMPLEX', 'IM[A-Z0-9]+']), []);
});

test('the text reader: forms, suffixes, spaces and lengths', () => {
  const read = (x) => { const z = E.complexArg(typeof x === 'string' ? SV.str(x) : x); return z.error ? z.error.message : [z.re, z.im, z.suffix]; };
  const not = 'that is not a complex number';
  const cases = [
    ['3+4i', [3, 4, 'i']], ['-2.5j', [0, -2.5, 'j']], ['i', [0, 1, 'i']], ['-i', [0, -1, 'i']], ['+j', [0, 1, 'j']],
    ['1e3-2.5E-1i', [1000, -0.25, 'i']], ['.5+.5i', [0.5, 0.5, 'i']], ['7', [7, 0, '']], ['-7.', [-7, 0, '']],
    [' 3+4i  ', [3, 4, 'i']], ['', [0, 0, '']], ['   ', [0, 0, '']], ['3 + 4i', not], ['3+4I', not], ['4i3', not],
    ['3+4', not], ['++i', not], ['e', not], ['1+2i+3i', not], ['ii', not], ['3+i4', not],
  ];
  for (const [text, want] of cases) assert.deepEqual(read(text), want, JSON.stringify(text));
  assert.deepEqual(read(SV.num(2)), [2, 0, '']);
  assert.deepEqual(read(SV.bool(true)), [1, 0, '']);
  assert.deepEqual(read(SV.BLANK), [0, 0, '']);
  // A megabyte of text is refused before it is read.
  assert.equal(read(' '.repeat(1 << 20) + '1'), not);
});

test('the text writer: 15 digits, the shortest form, the parts that are 0 or 1', () => {
  const cases = [
    [[3, 4], '3+4i'], [[3, -1], '3-i'], [[0, 1], 'i'], [[0, -1], '-i'], [[0, 0], '0'], [[-0, -0], '0'],
    [[1e-301, -1e-301], '0'], [[1e-301, 2], '1E-301+2i'], [[0.1 + 0.2, 0], '0.3'], [[1e21, 0], '1E+21'],
    [[1e-7, 0], '1E-7'], [[1e-6, 0], '0.000001'], [[123456789012345678, 0], '123456789012346000'],
    [[2 / 3, -1 / 3], '0.666666666666667-0.333333333333333i'], [[-5, 1e-20], '-5+1E-20i'],
  ];
  for (const [[re, im], want] of cases) assert.equal(E.complexText(re, im, 'i'), want, re + ' ' + im);
  assert.equal(E.complexText(1, 1, 'j'), '1+j');
  assert.equal(E.complexText(1, 1, ''), '1+i');
});

test('complex functions: the edge cases and their refusals', () => {
  const undefinedResult = ['#NUM!', 'the result is not defined'];
  const rows = [
    ['=COMPLEX(3,4)', '3+4i'],
    ['=COMPLEX(3,-1,"j")', '3-j'],
    ['=COMPLEX(0,1)', 'i'],
    ['=COMPLEX(0,0)', '0'],
    ['=COMPLEX(1,1,"k")', ['#VALUE!', 'the suffix is i or j']],
    ['=COMPLEX(1,1,"I")', ['#VALUE!', 'the suffix is i or j']],
    // An empty cell or empty text keeps the default suffix, as in Excel.
    ['=COMPLEX(1,2,A9)', '1+2i'],
    ['=COMPLEX(1,2,"")', '1+2i'],
    ['=COMPLEX(1,2,)', '1+2i'],
    ['=COMPLEX(1,"x")', ['#VALUE!', 'that is not a number']],
    ['=IMREAL("4-3i")', 4],
    ['=IMAGINARY("-i")', -1],
    ['=IMABS("3+4i")', 5],
    ['=IMABS("1E+300+1E+300i")', 1.4142135623730952e300],
    ['=IMABS("1.5E+308+1.5E+308i")', ['#NUM!', 'the result is out of range']],
    ['=IMREAL("1E+400")', ['#NUM!', 'the result is out of range']],
    ['=IMCONJUGATE("1E+400i")', undefinedResult],
    ['=IMREAL("3+4I")', ['#NUM!', 'that is not a complex number']],
    ['=IMSUM("1+2i","3-2j")', ['#VALUE!', 'the numbers mix i and j']],
    ['=IMSUM("1+2j",3)', '4+2j'],
    ['=IMSUM(0.1,0.2)', '0.3'],
    ['=IMSUM(1E+21)', '1E+21'],
    ['=IMSUM(A1:B2)', '4+3i'],
    ['=IMSUM(1E+308,1E+308)', undefinedResult],
    ['=IMPRODUCT(A1:B2)', '-6+6i'],
    ['=IMPRODUCT(A1:B2,"x")', ['#NUM!', 'that is not a complex number']],
    ['=IMPRODUCT(A1:B2,1/0)', ['#DIV/0!', 'division by zero']],
    ['=IMSUB("1+2i","3-i")', '-2+3i'],
    ['=IMSUB(A1:B1,A9)', '-2+i'],
    ['=IMSUB(A1:A1,A9:A9)', '1+i'],
    // A block supplies the cells that hold something; a single empty cell is 0.
    ['=IMSUB(A8:A9,A9)', '5'],
    ['=IMSUB(A8:A9,A6:A7)', ['#VALUE!', 'IMSUB wants two numbers']],
    ['=IMDIV(A8:B9,A6:A7)', ['#VALUE!', 'IMDIV wants two numbers']],
    ['=IMDIV("1+i",0)', ['#NUM!', 'division by 0']],
    ['=IMDIV("-46+9i","2+3i")', '-5+12i'],
    ['=IMPOWER("2+3i",3)', '-46+9i'],
    ['=IMPOWER(0,0)', ['#NUM!', '0 to a power of 0 or less']],
    ['=IMPOWER(0,-1)', ['#NUM!', '0 to a power of 0 or less']],
    ['=IMPOWER(0,2)', '0'],
    ['=IMPOWER("i",-3)', 'i'],
    // (1+i)^2048 is 2^1024, one past the largest double.
    ['=IMPOWER("1+i",2048)', undefinedResult],
    ['=IMPOWER("1+i",2000)', '1.07150860718627E+301'],
    ['=IMPOWER("2j",1E+300)', undefinedResult],
    ['=IMPOWER("0.5j",1E+300)', '0'],
    ['=IMPOWER("1+i",0.5)', '1.09868411346781+0.455089860562227i'],
    ['=IMPOWER("x",1/0)', ['#NUM!', 'that is not a complex number']],
    ['=IMPOWER(4,"x")', ['#VALUE!', 'that is not a number']],
    ['=IMARGUMENT(0)', ['#DIV/0!', 'the argument of 0']],
    ['=IMLN(0)', undefinedResult],
    ['=IMLOG10(0)', undefinedResult],
    ['=IMLOG2("8j")', '3+2.2661800709136j'],
    ['=IMSQRT(-4)', '2i'],
    ['=IMSQRT("-4-0i")', '2i'],
    ['=IMSQRT("-4-1E-300i")', '-2i'],
    ['=IMCONJUGATE("3+4j")', '3-4j'],
    ['=IMCOT(0)', undefinedResult],
    ['=IMCSCH(0)', undefinedResult],
    // cos(1000i) overflows, so the quotient is not defined.
    ['=IMSEC("1000i")', undefinedResult],
    ['=IMEXP("800")', undefinedResult],
    ['=IMSIN("1+i")', '1.29845758141598+0.634963914784736i'],
    ['=IMCOS(A1:B1)', ['#VALUE!', 'a single value was wanted, not a range']],
  ];
  const inputs = [['A1', '1+i'], ['B1', '3'], ['A2', '2i'], ['B2', ''], ['A8', '5']];
  assert.deepEqual(results(rows, inputs), rows);
});
