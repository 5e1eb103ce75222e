'use strict';
// The engineering module of the function library: bit operations and
// number bases, complex numbers written as text, unit conversion, the
// error function and the Bessel functions.
// Publishes no global of its own: the rows join SheetFunctions.FUNCTIONS.
// Reads the globals SheetFunctions, SheetValues.
(function (root) {
  const SF = root.SheetFunctions;
  const SV = root.SheetValues;
  const H = SF.helpers;
  const R = SF.read;
  const add = SF.add;
  const { err, num, str, numErr, isErr, row } = SF.make;

  const MSG = {
    outOfRange: 'the result is out of range',
    bitNumbers: 'the numbers are whole and 0 up to 2^48',
    shiftRange: 'a value is out of range',
    past48: 'the result is past 2^48',
    notNumber: 'that is not a number',
    notInBase: 'that is not a number in that base',
    places: 'the places are 1 to 10',
    noFit: 'the number does not fit',
    notComplex: 'that is not a complex number',
    mixed: 'the numbers mix i and j',
    undefinedResult: 'the result is not defined',
    suffix: 'the suffix is i or j',
    argumentZero: 'the argument of 0',
    divZero: 'division by 0',
    zeroPower: '0 to a power of 0 or less',
    twoNumbers: ' wants two numbers',
    units: 'those units cannot be converted',
    order: 'the order is 0 or more',
    xOrder: 'x is above 0 and the order 0 or more',
  };

  // A numeric row: each argument given read to a plain number, a left-out
  // one staying absent (`undefined`, so arithmetic with it is not a number
  // and every comparison with it false); fn gives a number or an error.
  // With `noTruth`, TRUE or FALSE is refused, as Excel's older engineering
  // functions refuse it (the bit functions take it as 1 or 0).
  function plain(min, max, fn, noTruth) {
    return row(min, max, function (args) {
      const xs = new Array(args.length);
      for (let i = 0; i < args.length; i++) {
        const a = args[i];
        if (a && a.omitted) continue;
        const n = noTruth ? numNoTruth(a) : R.numArg(a);
        if (typeof n !== 'number') return n;
        xs[i] = n;
      }
      const r = fn(xs);
      if (typeof r !== 'number') return r;
      return Number.isFinite(r) ? num(r) : numErr(MSG.outOfRange);
    });
  }

  function noTruth(min, max, fn) { return plain(min, max, fn, true); }

  // ================================================ bits and bases

  const TWO48 = 281474976710656;
  function bitNumber(x) { return x >= 0 && x < TWO48 && Math.floor(x) === x; }

  // The 48 bits as two exact halves of 24, so no bit is lost to rounding.
  const HALF = 16777216;
  function bitwise(op) {
    return plain(2, 2, function (xs) {
      const a = xs[0], b = xs[1];
      if (!bitNumber(a) || !bitNumber(b)) return numErr(MSG.bitNumbers);
      const hi = op(Math.floor(a / HALF), Math.floor(b / HALF)) >>> 0;
      const lo = op(a % HALF, b % HALF) >>> 0;
      return hi * HALF + lo;
    });
  }
  // number shifted left by `by` bits (right when negative); a power of two
  // times a whole number below 2^48 is exact, and so is the floor of a quotient.
  function shifted(n, by) {
    if (!bitNumber(n) || !(Math.abs(by) <= 53)) return numErr(MSG.shiftRange);
    const r = by >= 0 ? n * Math.pow(2, by) : Math.floor(n / Math.pow(2, -by));
    return r >= TWO48 ? numErr(MSG.past48) : r;
  }

  // The width in bits of each base's ten-digit two's complement.
  const BITS_OF = { 2: 10, 8: 30, 16: 40 };
  const DIGITS = '0123456789ABCDEF';
  const MAX_DIGITS = 10;

  // A number, where TRUE or FALSE is refused.
  function numNoTruth(arg) {
    const x = R.one(arg);
    return x && x.type === 'boolean' ? R.bad(MSG.notNumber) : R.numArg(x);
  }
  // The number of a decimal argument, truncated, or an error.
  function fromDecimal(arg) {
    const x = R.one(arg);
    if (isErr(x)) return x;
    if (x.type === 'boolean') return R.bad(MSG.notNumber);
    const n = SV.toNumber(x);
    if (Number.isNaN(n)) return R.bad(MSG.notNumber);
    return Math.trunc(n);
  }
  // The digits of a text in a base: the value, or an error. The length is
  // tested before a character is read.
  function readBase(text, base) {
    if (text.length === 0) return 0;
    if (text.length > MAX_DIGITS) return numErr(MSG.notInBase);
    let v = 0;
    for (let i = 0; i < text.length; i++) {
      const d = DIGITS.indexOf(text.charAt(i).toUpperCase());
      if (d < 0 || d >= base) return numErr(MSG.notInBase);
      v = v * base + d;
    }
    const span = Math.pow(2, BITS_OF[base]);
    return v >= span / 2 ? v - span : v;
  }
  // A number stands for the digits of its whole part; a boolean is refused.
  function fromBase(arg, base) {
    const x = R.one(arg);
    if (isErr(x)) return x;
    if (x.type === 'boolean') return R.bad(MSG.notNumber);
    if (x.type === 'number') {
      const t = Math.trunc(x.n);
      return readBase(Number.isFinite(t) ? String(t) : '-', base);
    }
    return readBase(SV.toText(x), base);
  }
  function writeBase(n, base, args) {
    let places = null;
    if (R.given(args, 1)) {
      const p = numNoTruth(args[1]);
      if (typeof p !== 'number') return p;
      places = Math.trunc(p);
      if (!(places >= 1 && places <= MAX_DIGITS)) return numErr(MSG.places);
    }
    const span = Math.pow(2, BITS_OF[base]);
    if (!(n >= -span / 2 && n < span / 2)) return numErr(MSG.noFit);
    if (n < 0) return str((span + n).toString(base).toUpperCase());
    let t = n.toString(base).toUpperCase();
    if (places !== null) {
      if (t.length > places) return numErr(MSG.noFit);
      while (t.length < places) t = '0' + t;
    }
    return str(t);
  }
  // FROM2TO(number, [places]); a conversion to decimal takes one argument.
  function conversion(from, to) {
    return row(1, to === 10 ? 1 : 2, function (args) {
      const n = from === 10 ? fromDecimal(args[0]) : fromBase(args[0], from);
      if (typeof n !== 'number') return n;
      return to === 10 ? num(n) : writeBase(n, to, args);
    });
  }

  const BITS = {
    // BITAND(a, b), BITOR(a, b), BITXOR(a, b)
    BITAND: bitwise((a, b) => a & b),
    BITOR: bitwise((a, b) => a | b),
    BITXOR: bitwise((a, b) => a ^ b),
    // BITLSHIFT(number, shift), BITRSHIFT(number, shift)
    BITLSHIFT: plain(2, 2, (xs) => shifted(xs[0], Math.trunc(xs[1]))),
    BITRSHIFT: plain(2, 2, (xs) => shifted(xs[0], -Math.trunc(xs[1]))),
    // DELTA(a, [b])
    DELTA: plain(1, 2, (xs) => (xs[0] === (xs[1] === undefined ? 0 : xs[1]) ? 1 : 0)),
    // GESTEP(number, [step])
    GESTEP: plain(1, 2, (xs) => (xs[0] >= (xs[1] === undefined ? 0 : xs[1]) ? 1 : 0)),
  };
  const NAMES = { 2: 'BIN', 8: 'OCT', 10: 'DEC', 16: 'HEX' };
  for (const from of [2, 8, 10, 16]) {
    for (const to of [2, 8, 10, 16]) {
      if (from !== to) BITS[NAMES[from] + '2' + NAMES[to]] = conversion(from, to);
    }
  }
  add(BITS);

  // ================================================ complex numbers

  // Text longer than this is no complex number a sheet writes; it is
  // refused before it is read.
  const MAX_COMPLEX = 512;
  const NUMBER = '(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?';
  const PURE_IMAGINARY = new RegExp('^([+-]?)(' + NUMBER + ')?([ij])$');
  const FULL = new RegExp('^([+-]?' + NUMBER + ')?(?:([+-])(' + NUMBER + ')?([ij]))?$');

  function cx(re, im, suffix) { return { re: re, im: im, suffix: suffix }; }
  function notComplex() { return { error: numErr(MSG.notComplex) }; }

  // {re, im, suffix} of a complex text; the suffix '' when none.
  function parseComplex(text) {
    if (text.length > MAX_COMPLEX) return notComplex();
    const t = text.trim();
    if (t === '') return cx(0, 0, '');
    let m = PURE_IMAGINARY.exec(t);
    if (m) {
      const size = m[2] === undefined ? 1 : Number(m[2]);
      return cx(0, m[1] === '-' ? -size : size, m[3]);
    }
    m = FULL.exec(t);
    if (!m || (m[1] === undefined && m[4] === undefined)) return notComplex();
    const re = m[1] === undefined ? 0 : Number(m[1]);
    if (m[4] === undefined) return cx(re, 0, '');
    const size = m[3] === undefined ? 1 : Number(m[3]);
    return cx(re, m[2] === '-' ? -size : size, m[4]);
  }
  // One value as a complex number, or {error}.
  function complexOf(x) {
    if (isErr(x)) return { error: x };
    switch (x.type) {
      case 'number': return cx(x.n, 0, '');
      case 'boolean': return cx(x.b ? 1 : 0, 0, '');
      case 'blank': return cx(0, 0, '');
      default: return parseComplex(SV.toText(x));
    }
  }
  function complexArg(arg) { return complexOf(R.one(arg)); }

  // A part rounded to 15 significant digits, in its shortest form.
  function partText(x) {
    if (x === 0) return '0';
    // A whole number of 15 digits or fewer is its own shortest form.
    if (Number.isInteger(x) && Math.abs(x) < 1e15) return String(x);
    const t = String(Number(x.toPrecision(15)));
    return t.indexOf('e') < 0 ? t : t.replace('e', 'E');
  }
  function complexText(re, im, suffix) {
    const s = suffix || 'i';
    if (Math.abs(re) < 1e-300 && Math.abs(im) < 1e-300) return '0';
    const real = partText(re);
    if (im === 0) return real;
    const imag = im === 1 ? s : im === -1 ? '-' + s : partText(im) + s;
    if (re === 0) return imag;
    return real + (im > 0 ? '+' : '') + imag;
  }
  function textOf(z, suffix) {
    if (!Number.isFinite(z.re) || !Number.isFinite(z.im)) return numErr(MSG.undefinedResult);
    return str(complexText(z.re, z.im, suffix));
  }

  // The complex numbers of a list of arguments, each cell of a block that
  // holds something one of them: {list, suffix}, or {error}.
  function complexes(args) {
    const list = [];
    let suffix = '';
    const take = function (z) {
      if (z.error) return z.error;
      if (z.suffix) {
        if (suffix && suffix !== z.suffix) return R.bad(MSG.mixed);
        suffix = z.suffix;
      }
      list.push(z);
      return null;
    };
    for (const a of args) {
      if (H.isRange(a) && a.length > 1) {
        let failed = null;
        const STOP = {};
        try {
          a.each(function (v) {
            if (!v || v.type === 'blank') return;
            failed = take(complexOf(v));
            if (failed) throw STOP;
          });
        } catch (e) {
          if (e !== STOP) throw e;
        }
        if (failed) return { error: failed };
      } else {
        const failed = take(complexArg(a));
        if (failed) return { error: failed };
      }
    }
    return { list: list, suffix: suffix };
  }

  function mul(a, b) { return cx(a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re); }
  // x/y, or null when y is 0.
  function div(x, y) {
    const d = y.re * y.re + y.im * y.im;
    if (d === 0) return null;
    return cx((x.re * y.re + x.im * y.im) / d, (x.im * y.re - x.re * y.im) / d);
  }
  const ONE = cx(1, 0);
  function csin(z) { return cx(Math.sin(z.re) * Math.cosh(z.im), Math.cos(z.re) * Math.sinh(z.im)); }
  function ccos(z) { return cx(Math.cos(z.re) * Math.cosh(z.im), -Math.sin(z.re) * Math.sinh(z.im)); }
  function csinh(z) { return cx(Math.sinh(z.re) * Math.cos(z.im), Math.cosh(z.re) * Math.sin(z.im)); }
  function ccosh(z) { return cx(Math.cosh(z.re) * Math.cos(z.im), Math.sinh(z.re) * Math.sin(z.im)); }
  function cln(z) {
    if (z.re === 0 && z.im === 0) return null;
    return cx(Math.log(Math.hypot(z.re, z.im)), Math.atan2(z.im, z.re));
  }
  function scaled(z, k) { return z && cx(z.re / k, z.im / k); }

  // A function of one complex number to one complex number (null where it
  // is not defined), written with the argument's suffix.
  function cfn(f) {
    return row(1, 1, function (args) {
      const z = complexArg(args[0]);
      if (z.error) return z.error;
      const r = f(z);
      return r ? textOf(r, z.suffix) : numErr(MSG.undefinedResult);
    });
  }
  // A number read off one complex number.
  function cpart(f) {
    return row(1, 1, function (args) {
      const z = complexArg(args[0]);
      if (z.error) return z.error;
      const r = f(z);
      return r.type === 'number' && !Number.isFinite(r.n) ? numErr(MSG.outOfRange) : r;
    });
  }
  // The first two numbers of a list, for IMSUB and IMDIV.
  function pair(name, f) {
    return row(2, 2, function (args) {
      const r = complexes(args);
      if (r.error) return r.error;
      if (r.list.length < 2) return R.bad(name + MSG.twoNumbers);
      const z = f(r.list[0], r.list[1]);
      return isErr(z) ? z : textOf(z, r.suffix);
    });
  }

  // z to the power n: by squaring for a whole n up to 4096 in magnitude,
  // else in polar form.
  const EXACT_POWER = 4096;
  function power(z, n) {
    if (z.re === 0 && z.im === 0) return n > 0 ? cx(0, 0) : numErr(MSG.zeroPower);
    if (Math.floor(n) === n && Math.abs(n) <= EXACT_POWER) {
      let result = ONE, base = z, k = Math.abs(n);
      while (k > 0) {
        if (k % 2 === 1) result = mul(result, base);
        base = mul(base, base);
        k = Math.floor(k / 2);
      }
      if (n >= 0) return result;
      const inv = div(ONE, result);
      return inv || numErr(MSG.zeroPower);
    }
    const r = Math.pow(Math.hypot(z.re, z.im), n), t = Math.atan2(z.im, z.re) * n;
    return cx(r * Math.cos(t), r * Math.sin(t));
  }

  add({
    // COMPLEX(real, imaginary, [suffix])
    COMPLEX: row(2, 3, function (args) {
      const re = R.numArg(args[0]);
      if (typeof re !== 'number') return re;
      const im = R.numArg(args[1]);
      if (typeof im !== 'number') return im;
      let suffix = 'i';
      if (R.given(args, 2)) {
        const s = R.one(args[2]);
        if (isErr(s)) return s;
        // An empty cell or empty text, as in Excel, keeps the default.
        suffix = SV.toText(s) || 'i';
        if (suffix !== 'i' && suffix !== 'j') return R.bad(MSG.suffix);
      }
      return textOf(cx(re, im), suffix);
    }),
    // IMREAL(z), IMAGINARY(z), IMABS(z), IMARGUMENT(z)
    IMREAL: cpart((z) => num(z.re)),
    IMAGINARY: cpart((z) => num(z.im)),
    IMABS: cpart((z) => num(Math.hypot(z.re, z.im))),
    IMARGUMENT: cpart((z) => (z.re === 0 && z.im === 0 ? err('#DIV/0!', MSG.argumentZero) : num(Math.atan2(z.im, z.re)))),
    // IMCONJUGATE(z)
    IMCONJUGATE: cfn((z) => cx(z.re, -z.im)),
    // IMSUM(z1, ...), IMPRODUCT(z1, ...)
    IMSUM: row(1, Infinity, function (args) {
      const r = complexes(args);
      if (r.error) return r.error;
      let re = 0, im = 0;
      for (const z of r.list) { re += z.re; im += z.im; }
      return textOf(cx(re, im), r.suffix);
    }),
    IMPRODUCT: row(1, Infinity, function (args) {
      const r = complexes(args);
      if (r.error) return r.error;
      let p = ONE;
      for (const z of r.list) p = mul(p, z);
      return textOf(p, r.suffix);
    }),
    // IMSUB(a, b), IMDIV(a, b)
    IMSUB: pair('IMSUB', (a, b) => cx(a.re - b.re, a.im - b.im)),
    IMDIV: pair('IMDIV', (a, b) => div(a, b) || numErr(MSG.divZero)),
    // IMEXP(z) and the rest of one complex number
    IMEXP: cfn((z) => { const e = Math.exp(z.re); return cx(e * Math.cos(z.im), e * Math.sin(z.im)); }),
    IMLN: cfn(cln),
    IMLOG10: cfn((z) => scaled(cln(z), Math.LN10)),
    IMLOG2: cfn((z) => scaled(cln(z), Math.LN2)),
    IMSQRT: cfn((z) => {
      const r = Math.hypot(z.re, z.im);
      const im = Math.sqrt(Math.max(0, (r - z.re) / 2));
      return cx(Math.sqrt((r + z.re) / 2), z.im < 0 ? -im : im);
    }),
    IMSIN: cfn(csin),
    IMCOS: cfn(ccos),
    IMSINH: cfn(csinh),
    IMCOSH: cfn(ccosh),
    IMTAN: cfn((z) => div(csin(z), ccos(z))),
    IMCOT: cfn((z) => div(ccos(z), csin(z))),
    IMSEC: cfn((z) => div(ONE, ccos(z))),
    IMCSC: cfn((z) => div(ONE, csin(z))),
    IMSECH: cfn((z) => div(ONE, ccosh(z))),
    IMCSCH: cfn((z) => div(ONE, csinh(z))),
    // IMPOWER(z, n)
    IMPOWER: row(2, 2, function (args) {
      const z = complexArg(args[0]);
      if (z.error) return z.error;
      const n = R.numArg(args[1]);
      if (typeof n !== 'number') return n;
      const r = power(z, n);
      return isErr(r) ? r : textOf(r, z.suffix);
    }),
  });

  // ================================================ unit conversion

  // Each category's units as [names..., factor to the category's base
  // unit]; the categories in the order a name is looked up.
  const LY = 9.4607304725808e15;
  const PT = 0.0254 / 72;
  const UNITS = [
    ['mass', [
      ['g', 1], ['sg', 14593.84], ['lbm', 453.59237], ['u', 1.660538782e-24], ['ozm', 28.349523125],
      ['grain', 0.06479891], ['cwt', 'shweight', 45359.237], ['uk_cwt', 'lcwt', 'hweight', 50802.34544],
      ['stone', 6350.29318], ['ton', 907184.74], ['uk_ton', 'LTON', 'brton', 1016046.9088],
    ]],
    ['length', [
      ['m', 1], ['mi', 1609.344], ['Nmi', 1852], ['in', 0.0254], ['ft', 0.3048], ['yd', 0.9144],
      ['ang', 1e-10], ['ell', 1.143], ['ly', LY], ['parsec', 'pc', 3.08567758128155e16],
      ['Pica', 'Picapt', PT], ['pica', 0.0254 / 6], ['survey_mi', 1609.3472186944373],
    ]],
    ['time', [
      ['yr', 31557600], ['day', 'd', 86400], ['hr', 3600], ['mn', 'min', 60], ['sec', 's', 1],
    ]],
    ['pressure', [
      ['Pa', 'p', 1], ['atm', 'at', 101325], ['mmHg', 133.322], ['Torr', 133.322368421053], ['psi', 6894.757293168],
    ]],
    ['force', [
      ['N', 1], ['dyn', 'dy', 1e-5], ['lbf', 4.4482216152605], ['pond', 0.00980665],
    ]],
    ['energy', [
      ['J', 1], ['e', 1e-7], ['c', 4.184], ['cal', 4.1868], ['eV', 'ev', 1.60217653141414e-19],
      ['HPh', 'hh', 2684519.5376961728], ['Wh', 'wh', 3600], ['flb', 0.04214011009380476], ['BTU', 'btu', 1055.05585262],
    ]],
    ['power', [
      ['HP', 'h', 745.69987158227], ['W', 'w', 1], ['PS', 735.49875],
    ]],
    ['magnetism', [
      ['T', 1], ['ga', 1e-4],
    ]],
    ['volume', [
      ['tsp', 0.00492892159375], ['tspm', 0.005], ['tbs', 0.01478676478125], ['oz', 0.0295735295625],
      ['cup', 0.2365882365], ['pt', 'us_pt', 0.473176473], ['uk_pt', 0.56826125], ['qt', 0.946352946],
      ['uk_qt', 1.1365225], ['gal', 3.785411784], ['uk_gal', 4.54609], ['l', 'L', 'lt', 1],
      ['ang3', 'ang^3', 1e-27], ['barrel', 158.987294928], ['bushel', 35.23907016688],
      ['ft3', 'ft^3', 28.316846592], ['in3', 'in^3', 0.016387064], ['ly3', 'ly^3', LY * LY * LY * 1000],
      ['m3', 'm^3', 1000], ['mi3', 'mi^3', 1609.344 * 1609.344 * 1609.344 * 1000], ['yd3', 'yd^3', 764.554857984],
      ['Nmi3', 'Nmi^3', 1852 * 1852 * 1852 * 1000], ['Pica3', 'Pica^3', 'Picapt3', 'Picapt^3', PT * PT * PT * 1000],
      ['GRT', 'regton', 2831.6846592], ['MTON', 1132.6738637],
    ]],
    ['area', [
      ['uk_acre', 4046.8564224], ['us_acre', 4046.87260987425], ['ang2', 'ang^2', 1e-20], ['ar', 100],
      ['ft2', 'ft^2', 0.09290304], ['ha', 10000], ['in2', 'in^2', 0.00064516], ['ly2', 'ly^2', LY * LY],
      ['m2', 'm^2', 1], ['Morgen', 2500], ['mi2', 'mi^2', 1609.344 * 1609.344], ['Nmi2', 'Nmi^2', 1852 * 1852],
      ['Pica2', 'Pica^2', 'Picapt2', 'Picapt^2', PT * PT], ['yd2', 'yd^2', 0.83612736],
    ]],
    ['information', [
      ['bit', 1], ['byte', 8],
    ]],
    ['speed', [
      ['admkn', 0.514773333333333], ['kn', 1852 / 3600], ['m/h', 'm/hr', 1 / 3600], ['m/s', 'm/sec', 1], ['mph', 0.44704],
    ]],
  ];
  // Each temperature name and its scale.
  const TEMPS = { C: 'C', cel: 'C', F: 'F', fah: 'F', K: 'K', kel: 'K', Rank: 'Rank', Reau: 'Reau' };
  const METRIC = new Set(('g u m ang ly pc parsec sec s Pa p atm mmHg Torr N dyn dy pond J e c cal eV ev Wh wh ' +
    'W w HP h T ga kel K l L lt ar bit byte m/s m/sec m/h m/hr ang3 ang^3 m3 m^3 m2 m^2 ang2 ang^2').split(' '));
  const SQUARE = new Set(['m2', 'm^2', 'ang2', 'ang^2']);
  const CUBIC = new Set(['m3', 'm^3', 'ang3', 'ang^3']);
  const PREFIXES = {
    Y: 1e24, Z: 1e21, E: 1e18, P: 1e15, T: 1e12, G: 1e9, M: 1e6, k: 1e3, h: 1e2, da: 10, e: 10,
    d: 0.1, c: 0.01, m: 0.001, u: 1e-6, n: 1e-9, p: 1e-12, f: 1e-15, a: 1e-18, z: 1e-21, y: 1e-24,
  };
  const BINARY = {
    Yi: Math.pow(2, 80), Zi: Math.pow(2, 70), Ei: Math.pow(2, 60), Pi: Math.pow(2, 50),
    Ti: Math.pow(2, 40), Gi: Math.pow(2, 30), Mi: Math.pow(2, 20), ki: Math.pow(2, 10),
  };
  // Name to {category, factor}: the first category that has a name keeps it.
  // Made on the first CONVERT, not at the page's load.
  let unitMap = null;
  function units() {
    if (unitMap) return unitMap;
    unitMap = new Map();
    for (const [category, list] of UNITS) {
      for (const u of list) {
        const factor = u[u.length - 1];
        for (let i = 0; i < u.length - 1; i++) if (!unitMap.has(u[i])) unitMap.set(u[i], { category: category, factor: factor });
      }
    }
    return unitMap;
  }
  const own = (table, key) => Object.prototype.hasOwnProperty.call(table, key);
  // The longest name the tables hold, with the longest prefix.
  const MAX_UNIT = 16;

  // A unit by its own name: {category, factor} or {temp, scale}, or null.
  function plainUnit(name) {
    const u = units().get(name);
    if (u) return u;
    return own(TEMPS, name) ? { temp: TEMPS[name], scale: 1 } : null;
  }
  function prefixed(prefix, rest, binary) {
    const f = binary ? BINARY[prefix] : PREFIXES[prefix];
    const u = units().get(rest);
    if (u && METRIC.has(rest) && (!binary || u.category === 'information')) {
      const k = SQUARE.has(rest) ? f * f : CUBIC.has(rest) ? f * f * f : f;
      return { category: u.category, factor: u.factor * k };
    }
    if (!binary && (rest === 'kel' || rest === 'K')) return { temp: 'K', scale: f };
    return null;
  }
  function unitOf(name) {
    if (name.length > MAX_UNIT) return null;
    const u = plainUnit(name);
    if (u) return u;
    for (const len of [2, 1]) {
      const p = name.slice(0, len), rest = name.slice(len);
      if (p.length < len || rest === '') continue;
      if (own(PREFIXES, p)) { const r = prefixed(p, rest, false); if (r) return r; }
      if (own(BINARY, p)) { const r = prefixed(p, rest, true); if (r) return r; }
    }
    return null;
  }
  const TO_KELVIN = {
    C: (x) => x + 273.15, F: (x) => (x - 32) * 5 / 9 + 273.15, K: (x) => x, Rank: (x) => x * 5 / 9, Reau: (x) => x * 1.25 + 273.15,
  };
  const FROM_KELVIN = {
    C: (k) => k - 273.15, F: (k) => (k - 273.15) * 9 / 5 + 32, K: (k) => k, Rank: (k) => k * 9 / 5, Reau: (k) => (k - 273.15) * 0.8,
  };
  function convert(x, from, to) {
    const a = unitOf(from), b = unitOf(to);
    if (!a || !b) return null;
    if (a.temp || b.temp) {
      if (!a.temp || !b.temp) return null;
      return FROM_KELVIN[b.temp](TO_KELVIN[a.temp](x * a.scale)) / b.scale;
    }
    return a.category === b.category ? x * a.factor / b.factor : null;
  }

  add({
    // CONVERT(number, from_unit, to_unit)
    CONVERT: row(3, 3, function (args) {
      const x = R.numArg(args[0]);
      if (typeof x !== 'number') return x;
      const from = R.one(args[1]);
      if (isErr(from)) return from;
      const to = R.one(args[2]);
      if (isErr(to)) return to;
      const r = convert(x, SV.toText(from), SV.toText(to));
      if (r === null) return err('#N/A', MSG.units);
      return Number.isFinite(r) ? num(r) : numErr(MSG.outOfRange);
    }),
  });

  // ================================================ error function and Bessel functions

  function numlib() { return H.numlib; }

  // The Bessel functions keep to their integrals where those are sound and
  // take another road to the same values where they are not: the
  // trapezoid of J with a margin that grows with x, the power series of I
  // (the integral of a small I of a high order cancels away its digits),
  // Gauss-Legendre panels for the two integrals of Y (Simpson's rule falls
  // short by up to 1e-4 at x = 1,000, and e^(n·u) overflows for a high
  // order) with the upward recurrence from Y0 and Y1, and Hankel's
  // expansion for J and Y from HANKEL_FROM on, where its terms fall below
  // the digits of a double (they do not for an order high beside √x).
  // Without it, past the bounds that keep one call under a millisecond
  // (x + n for J, the order for I and Y), the result is #NUM!.
  const HANKEL_FROM = 30;
  const J_BOUND = 15000;
  const Y_ORDERS = 100000;
  const I_BOUND = 25000;
  // e^x of a larger x is past the largest double.
  const EXP_TOP = Math.log(Number.MAX_VALUE);

  // The mean of f over N equal steps of a whole period.
  function periodic(f, n) {
    let s = 0;
    const h = 2 * Math.PI / n;
    for (let k = 0; k < n; k++) s += f(h * k);
    return s / n;
  }

  // The 20-point Gauss-Legendre rule on [-1, 1], by Newton's method on the
  // Legendre polynomial; made on the first integral, not at the page's load.
  const GL_N = 20;
  let GL_X = null, GL_W = null;
  function gaussLegendre() {
    GL_X = new Float64Array(GL_N);
    GL_W = new Float64Array(GL_N);
    for (let i = 0; i < GL_N / 2; i++) {
      let z = Math.cos(Math.PI * (i + 0.75) / (GL_N + 0.5)), dp = 1;
      for (let it = 0; it < 100; it++) {
        let p1 = 1, p2 = 0;
        for (let j = 1; j <= GL_N; j++) { const p3 = p2; p2 = p1; p1 = ((2 * j - 1) * z * p2 - (j - 1) * p3) / j; }
        dp = GL_N * (z * p1 - p2) / (z * z - 1);
        const dz = p1 / dp;
        z -= dz;
        if (Math.abs(dz) < 1e-16) break;
      }
      GL_X[i] = -z; GL_X[GL_N - 1 - i] = z;
      GL_W[i] = GL_W[GL_N - 1 - i] = 2 / ((1 - z * z) * dp * dp);
    }
  }
  function gaussPanel(f, a, b) {
    if (!GL_X) gaussLegendre();
    const m = (a + b) / 2, r = (b - a) / 2;
    let s = 0;
    for (let i = 0; i < GL_N; i++) s += GL_W[i] * f(m + r * GL_X[i]);
    return s * r;
  }

  // Hankel's expansion of J and Y for a large x: [J, Y], or null when its
  // terms, once falling, rise again before they are below the digits of a
  // double, or rise first so high that the sum would lose its digits.
  const HANKEL_TERM = 1000;
  function hankel(x, n) {
    const mu = 4 * n * n, ex = 8 * x;
    let p = 1, q = 0, a = 1, done = false, falling = false;
    for (let k = 1; k < 400; k++) {
      const next = a * (mu - (2 * k - 1) * (2 * k - 1)) / (k * ex);
      if (Math.abs(next) > Math.abs(a)) { if (falling || Math.abs(next) > HANKEL_TERM) break; } else falling = true;
      a = next;
      if (k % 2 === 1) q += (k % 4 === 1 ? a : -a); else p += (k % 4 === 2 ? -a : a);
      if (Math.abs(a) < 1e-17) { done = true; break; }
    }
    if (!done) return null;
    // cos and sin of x - (n/2 + 1/4)π through those of x itself, whose
    // reduction the library does exactly.
    const phi = (n / 2 + 0.25) * Math.PI;
    const cx0 = Math.cos(x), sx0 = Math.sin(x), cp = Math.cos(phi), sp = Math.sin(phi);
    const c = cx0 * cp + sx0 * sp, s = sx0 * cp - cx0 * sp;
    const amp = Math.sqrt(2 / (Math.PI * x));
    return [amp * (p * c - q * s), amp * (p * s + q * c)];
  }

  function besselJ(x, n) {
    const ax = Math.abs(x);
    const h = ax >= HANKEL_FROM ? hankel(ax, n) : null;
    if (h) return x < 0 && n % 2 === 1 ? -h[0] : h[0];
    if (ax + n > J_BOUND) return NaN;
    // The rule's error is that of orders N - n and N + n at x: beyond the
    // turning point by the margin, where they fall as in Airy's function.
    const margin = Math.max(80, Math.ceil(14 * Math.cbrt((ax + n + 80) / 2)));
    return periodic((t) => Math.cos(n * t - x * Math.sin(t)), Math.ceil(ax) + n + margin);
  }
  function besselI(x, n) {
    const ax = Math.abs(x);
    if (ax > EXP_TOP || n > I_BOUND) return NaN;
    // (x/2)^n/n! as a product, which never overflows before the result does.
    let term = 1;
    for (let j = 1; j <= n; j++) term *= ax / 2 / j;
    const q = ax * ax / 4;
    let sum = term;
    for (let k = 1; k < 100000; k++) {
      term *= q / (k * (n + k));
      sum += term;
      if (k > ax / 2 && term <= 1e-17 * sum) break;
    }
    return x < 0 && n % 2 === 1 ? -sum : sum;
  }
  function besselK(x, n) {
    const h = 0.02;
    let sum = Math.exp(-x) / 2;
    for (let k = 1; k < 5000; k++) {
      const u = k * h, e = -x * Math.cosh(u);
      // cosh(n·u)·e^(−x·cosh u) in one exponent each, so a large order
      // does not overflow before the other factor brings it back.
      const term = (Math.exp(n * u + e) + Math.exp(-n * u + e)) / 2;
      sum += term;
      if (term < 1e-300 || (k > 10 && term < 1e-18 * sum)) break;
    }
    return h * sum;
  }
  // Y of order 0 or 1 by the two integrals of the rule; a higher order by
  // the upward recurrence from those two, which is stable for Y.
  function besselY(x, n) {
    const h = x >= HANKEL_FROM ? hankel(x, n) : null;
    if (h) return h[1];
    if (n <= 1) return yIntegrals(x, n);
    if (n > Y_ORDERS) return NaN;
    let y0, y1;
    const h0 = x >= HANKEL_FROM ? hankel(x, 0) : null, h1 = h0 && hankel(x, 1);
    if (h0 && h1) { y0 = h0[1]; y1 = h1[1]; } else { y0 = yIntegrals(x, 0); y1 = yIntegrals(x, 1); }
    for (let k = 1; k < n; k++) {
      const y2 = 2 * k / x * y1 - y0;
      // Past the largest double the order only makes Y larger.
      if (!Number.isFinite(y2)) return -Infinity;
      y0 = y1;
      y1 = y2;
    }
    return y1;
  }
  function yIntegrals(x, n) {
    // S1 over [0, π] in panels that each hold a few turns of the sine.
    const f1 = (t) => Math.sin(x * Math.sin(t) - n * t);
    const p1 = Math.max(1, Math.ceil((x + n) * Math.PI / 12));
    let s1 = 0;
    for (let i = 0; i < p1; i++) s1 += gaussPanel(f1, Math.PI * i / p1, Math.PI * (i + 1) / p1);
    // S2 up to T, in panels narrow where the integrand changes fast.
    let top = 1;
    while (x * Math.sinh(top) - n * top < 745 && top < 60) top += 0.5;
    const sign = n % 2 === 0 ? 1 : -1;
    const f2 = (u) => {
      const e = -x * Math.sinh(u);
      return Math.exp(n * u + e) + sign * Math.exp(-n * u + e);
    };
    let s2 = 0;
    for (let a = 0; a < top;) {
      const w = Math.min(0.25, 12 / (n + x * Math.cosh(a)), top - a);
      s2 += gaussPanel(f2, a, a + w);
      a += w;
    }
    return s1 / Math.PI - s2 / Math.PI;
  }

  add({
    // ERF(lower, [upper])
    ERF: noTruth(1, 2, (xs) => {
      const erf = numlib().erf;
      return xs[1] === undefined ? erf(xs[0]) : erf(xs[1]) - erf(xs[0]);
    }),
    // ERF.PRECISE(x), ERFC(x), ERFC.PRECISE(x)
    'ERF.PRECISE': noTruth(1, 1, (xs) => numlib().erf(xs[0])),
    ERFC: noTruth(1, 1, (xs) => numlib().erfc(xs[0])),
    'ERFC.PRECISE': noTruth(1, 1, (xs) => numlib().erfc(xs[0])),
    // BESSELJ(x, n), BESSELI(x, n), BESSELK(x, n), BESSELY(x, n)
    BESSELJ: noTruth(2, 2, (xs) => {
      const n = Math.trunc(xs[1]);
      return n < 0 ? numErr(MSG.order) : besselJ(xs[0], n);
    }),
    BESSELI: noTruth(2, 2, (xs) => {
      const n = Math.trunc(xs[1]);
      return n < 0 ? numErr(MSG.order) : besselI(xs[0], n);
    }),
    BESSELK: noTruth(2, 2, (xs) => {
      const n = Math.trunc(xs[1]);
      return n < 0 || xs[0] <= 0 ? numErr(MSG.xOrder) : besselK(xs[0], n);
    }),
    BESSELY: noTruth(2, 2, (xs) => {
      const n = Math.trunc(xs[1]);
      return n < 0 || xs[0] <= 0 ? numErr(MSG.xOrder) : besselY(xs[0], n);
    }),
  });

  // For the tests: the readers, the tables and the kernels by name.
  H.engineering = {
    complexArg: complexArg, complexText: complexText, complexes: complexes, unitOf: unitOf, readBase: readBase,
    besselJ: besselJ, besselI: besselI, besselK: besselK, besselY: besselY,
    UNITS: UNITS, TEMPS: TEMPS, METRIC: METRIC, PREFIXES: PREFIXES, BINARY: BINARY,
  };
})(typeof globalThis !== 'undefined' ? globalThis : this);
