'use strict';
// What a number shows in a cell too narrow for its text. A cell clips what
// does not fit, and a number cut at one end reads as another number, so a
// number never shows a cut text: in General it keeps as many decimals as fit
// (rounded, as Excel does), then takes the scientific form; a number with a
// format of its own (a date or a time too) that does not fit, or a General
// number that fits in no form, fills the cell with "#".
// Reads: SheetNumFmt.
(function (root) {
  // Whether a number shows in General: no format of its own beyond the
  // decimals it was typed with, and no number format from its look.
  function isGeneral(v, look) {
    const f = v && v.format;
    if (f && !(f.kind === 'number' && !f.group)) return false;
    if (!look) return true;
    if (look.fmt) return false;
    if (typeof look.nf === 'string') {
      const N = root.SheetNumFmt;
      const code = N && typeof N.codeOf === 'function' ? N.codeOf(look.nf) : look.nf;
      if (code != null && !/^\s*general\s*$/i.test(code)) return false;
    }
    return true;
  }

  // |n| rounded to `places` decimals, ties away from zero, over the 15
  // significant digits a double holds (so 1.005 rounds to 1.01), with the
  // trailing zeros of the decimals left off as General does.
  function decimalText(n, places) {
    const a = Math.abs(n);
    if (a === 0) return '0';
    const e = a.toExponential(14), at = e.indexOf('e');
    const D = e.slice(0, at).replace('.', '');
    let p = Number(e.slice(at + 1)); // the power of ten of the first digit
    const k = p + 1 + places; // digits kept
    const ds = [];
    for (let j = 0; j < k; j++) ds.push(j < D.length ? D.charCodeAt(j) - 48 : 0);
    if (k >= 0 && k < D.length && D.charCodeAt(k) >= 53) {
      let i = ds.length - 1;
      while (i >= 0 && ds[i] === 9) { ds[i] = 0; i--; }
      if (i < 0) { ds.unshift(1); p++; } else ds[i]++;
    }
    let int = '', frac = '';
    for (let pos = Math.max(p, 0); pos >= -places; pos--) {
      const j = p - pos;
      const d = j >= 0 && j < ds.length ? ds[j] : 0;
      if (pos >= 0) int += d; else frac += d;
    }
    int = int.replace(/^0+(?=\d)/, '');
    frac = frac.replace(/0+$/, '');
    const body = int + (frac ? '.' + frac : '');
    return (n < 0 && /[1-9]/.test(body) ? '-' : '') + body;
  }

  // Excel's scientific form with `places` mantissa decimals: 2.53E+09.
  function scientificText(n, places) {
    const e = Math.abs(n).toExponential(places), at = e.indexOf('e');
    let mant = e.slice(0, at);
    if (mant.indexOf('.') >= 0) mant = mant.replace(/0+$/, '').replace(/\.$/, '');
    const x = Number(e.slice(at + 1));
    return (n < 0 ? '-' : '') + mant + 'E' + (x < 0 ? '-' : '+') + (Math.abs(x) < 10 ? '0' : '') + Math.abs(x);
  }

  // Significant digits a decimal or scientific text shows.
  function digitsOf(text) {
    const at = text.search(/E/);
    const body = (at < 0 ? text : text.slice(0, at)).replace(/[^0-9]/g, '').replace(/^0+/, '');
    return body.length;
  }

  const NO_DATE = '#NUM!';

  function hashes(room, width) {
    const w = width('#');
    return '#'.repeat(Math.max(1, w > 0 ? Math.floor(room / w) : 1));
  }

  // The text a number `n` shows in `room` px, given its full text and
  // `width(text)` in px.
  function fit(text, n, general, room, width) {
    // A number its format has no text for (a date before serial 0 or past
    // 9999-12-31) fills the cell with #, as Excel shows it.
    if (text === NO_DATE && isFinite(n)) return hashes(room, width);
    if (width(text) <= room) return text;
    if (!general || !isFinite(n)) return hashes(room, width);
    let dec = null;
    const dot = text.indexOf('.');
    const typed = dot >= 0 && !/e/i.test(text) ? text.length - dot - 1 : 15;
    for (let places = Math.min(20, typed); places >= 0; places--) {
      const t = decimalText(n, places);
      if (width(t) <= room) { dec = t; break; }
    }
    if (dec !== null && n !== 0 && digitsOf(dec) >= Math.min(digitsOf(text), 15)) return dec;
    let sci = null;
    for (let places = 14; places >= 0; places--) {
      const t = scientificText(n, places);
      if (width(t) <= room) { sci = t; break; }
    }
    const dd = dec === null ? -1 : n === 0 ? Infinity : digitsOf(dec);
    const sd = sci === null ? -1 : digitsOf(sci);
    if (dd > 0 && dd >= sd) return dec;
    if (sd > 0) return sci;
    return hashes(room, width);
  }

  const SheetGridFit = {
    isGeneral: isGeneral,
    decimalText: decimalText,
    scientificText: scientificText,
    fit: fit,
  };

  root.SheetGridFit = SheetGridFit;
  if (typeof module === 'object' && module.exports) module.exports = SheetGridFit;
})(typeof globalThis !== 'undefined' ? globalThis : this);
