'use strict';
// Typed cell values: what a value is, how it converts, compares, reads from
// typed text and shows in the grid. A date is Excel's serial day in the 1900
// date system: 1 is 1900-01-01, the fraction the time of day.
// Reads the globals SheetNumFmt.
(function (root) {
  const DAY_MS = 86400000;

  // Error codes, in their fixed order.
  const ERR = Object.freeze({
    DIV0: '#DIV/0!',   // division by zero
    NA: '#N/A',        // no value available (lookups)
    NAME: '#NAME?',    // unknown function or name; also the pending value
    REF: '#REF!',      // a reference that no longer exists
    VALUE: '#VALUE!',  // an argument of the wrong kind
    NUM: '#NUM!',      // a number out of range
    CYCLE: '#CYCLE!',  // a circular reference
    ERROR: '#ERROR!',  // a formula that did not parse or was refused
    CALC: '#CALC!',    // a calculation that produced no usable result
    SPILL: '#SPILL!',  // a spilled block that has no room
  });

  const BLANK = Object.freeze({ type: 'blank' });
  const GLOB_STAR = 0;
  const GLOB_ANY = 1;
  const ELLIPSIS = '\u2026';
  const PENDING_MESSAGE = 'Excel calculates this';
  const CACHED_MESSAGE = 'last calculated by Excel';

  // The serial of 1970-01-01, where the civil arithmetic below counts from;
  // 1900-03-01 is the first serial past the leap day Excel gives 1900; the
  // last serial is 9999-12-31.
  const UNIX_SERIAL = 25569;
  const MARCH_1900 = 61;
  const LEAP_1900 = 60;
  const LAST_SERIAL = 2958465;

  const NUMBER_RE = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$/;
  const ISO_DATE_RE = /^(\d{4})-(\d{2})-(\d{2})$/;
  const PERCENT_RE = /^([+-]?(?:\d{1,3}(?:,\d{3})+|\d+(?:\.\d*)?|\.\d+))\s*%$/;
  const GROUPED_RE = /^[+-]?\d{1,3}(?:,\d{3})+(?:\.(\d+))?$/;

  // ---- constructors ----

  function num(n) { return { type: 'number', n: n }; }
  function str(s) { return { type: 'string', s: String(s) }; }
  function bool(b) { return { type: 'boolean', b: !!b }; }
  function err(code, message) {
    return { type: 'error', code: code, message: message == null ? code : String(message) };
  }
  function pending() {
    return { type: 'error', code: ERR.NAME, message: PENDING_MESSAGE, pending: true };
  }
  function isError(v) { return !!v && v.type === 'error'; }
  function uncalculable(v) {
    return isError(v) && (v.code === ERR.NAME || v.code === ERR.ERROR);
  }

  // ---- conversions ----

  // A text's number by the one strict pattern; NaN when it is not one. A text
  // too large for a double is no number either, so it fails like Excel's "1e400".
  // Empty text is no number (Excel's ""+1 is #VALUE!); a date typed the
  // ISO way is its serial, as Excel reads date text in arithmetic.
  function textNumber(s) {
    const t = s.trim();
    if (t === '') return NaN;
    if (!NUMBER_RE.test(t)) return t === s ? isoDay(t) : NaN;
    const n = Number(t);
    return isFinite(n) ? n : NaN;
  }

  function isoDay(t) {
    const m = ISO_DATE_RE.exec(t);
    if (!m) return NaN;
    const y = +m[1], mo = +m[2], d = +m[3];
    if (mo < 1 || mo > 12 || d < 1) return NaN;
    // A day before 1900 is no date Excel reads.
    return d > monthEnd(y, mo) || y < 1900 ? NaN : dayOf(y, mo, d);
  }

  function toNumber(v) {
    if (v == null) return 0;
    switch (v.type) {
      case 'blank': return 0;
      case 'number': return v.n;
      case 'boolean': return v.b ? 1 : 0;
      case 'string': return textNumber(v.s);
      default: return NaN;
    }
  }

  function toText(v) {
    if (v == null) return '';
    switch (v.type) {
      case 'string': return v.s;
      case 'number': return v.format && (v.format.kind === 'date' || v.format.kind === 'datetime') ? formatNumber(v.n, v.format) : numberAsText(v.n);
      case 'boolean': return v.b ? 'TRUE' : 'FALSE';
      case 'error': return v.code;
      default: return '';
    }
  }

  // A number as a formula reads it as text, the way Excel writes it: up to
  // 15 significant digits, whatever the cell shows, and powers of ten from
  // 1E+15 up and below 1E-6 ("1E-07", "1.5E+20").
  function numberAsText(n) {
    if (typeof n !== 'number' || !isFinite(n)) return ERR.NUM;
    if (n === 0) return '0';
    // Whole numbers below 1E+15 are their own digits.
    if (Number.isInteger(n) && n < 1e15 && n > -1e15) return String(n);
    const a = Math.abs(n);
    const sig = Number(a.toPrecision(15));
    if (sig >= 1e15 || sig < 1e-6) {
      const e = sig.toExponential(14);
      const at = e.indexOf('e');
      const mantissa = e.slice(0, at).replace(/\.?0+$/, '');
      const exp = Number(e.slice(at + 1));
      const digits = String(Math.abs(exp));
      return (n < 0 ? '-' : '') + mantissa + 'E' + (exp < 0 ? '-' : '+') + (digits.length < 2 ? '0' + digits : digits);
    }
    const t = String(sig).indexOf('e') < 0 ? String(sig) : sig.toFixed(20).replace(/\.?0+$/, '');
    return (n < 0 ? '-' : '') + t;
  }

  function toBool(v) {
    if (v == null) return false;
    switch (v.type) {
      case 'boolean': return v.b;
      case 'number': return v.n !== 0;
      case 'string': return v.s.trim().toUpperCase() === 'TRUE';
      default: return false;
    }
  }

  // Stops a range's visit at its first error.
  const FOUND = {};

  function firstError(list) {
    if (!list) return null;
    for (const a of list) {
      if (!a) continue;
      if (a.type === 'error') return a;
      if (a.kind === 'range' && typeof a.each === 'function') {
        let hit = null;
        try {
          a.each(function (v) {
            if (v && v.type === 'error') { hit = v; throw FOUND; }
          });
        } catch (e) {
          if (e !== FOUND) throw e;
        }
        if (hit) return hit;
      }
    }
    return null;
  }

  // ---- comparison ----

  function rank(type) {
    switch (type) {
      case 'number': return 0;
      case 'string': case 'error': return 1;
      case 'boolean': return 2;
      default: return 3;
    }
  }

  function sign(d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

  // Two numbers that differ only in their last bits, as 0.1+0.2 and 0.3 do,
  // are equal to a comparison, as to Excel and the other spreadsheets.
  const NEAR = Math.pow(2, -48);
  function nearlyEqual(x, y) {
    if (x === y) return true;
    if (x === 0 || y === 0) return false;
    const d = Math.abs(x - y);
    return d < Math.abs(x) * NEAR && d < Math.abs(y) * NEAR;
  }

  function compare(a, b) {
    let ta = a ? a.type : 'blank';
    let tb = b ? b.type : 'blank';
    if (ta === 'blank' && tb === 'blank') return 0;
    // A blank takes the kind of the other side.
    if (ta === 'blank') ta = blankAs(tb);
    if (tb === 'blank') tb = blankAs(ta);
    const ra = rank(ta);
    const rb = rank(tb);
    if (ra !== rb) return ra < rb ? -1 : 1;
    if (ra === 0) {
      const x = toNumber(a), y = toNumber(b);
      return nearlyEqual(x, y) ? 0 : sign(x - y);
    }
    if (ra === 2) return sign((toBool(a) ? 1 : 0) - (toBool(b) ? 1 : 0));
    if (ra === 1) {
      const x = toText(a).toLowerCase();
      const y = toText(b).toLowerCase();
      return x < y ? -1 : x > y ? 1 : 0;
    }
    return 0;
  }

  function blankAs(type) {
    return type === 'error' ? 'string' : type;
  }

  function sameFormat(f, g) {
    if (f == null || g == null) return f == null && g == null;
    return f.kind === g.kind && (f.places || 0) === (g.places || 0) && !!f.group === !!g.group;
  }

  // Whether a cell showing `a` needs repainting to show `b`. A number's typed
  // format is part of what shows, so "1.5" and "1.50" are not the same.
  function same(a, b) {
    if (a === b) return true;
    if (!a || !b || a.type !== b.type) return false;
    switch (a.type) {
      case 'number': return a.n === b.n && sameFormat(a.format, b.format);
      case 'string': return a.s === b.s;
      case 'boolean': return a.b === b.b;
      case 'error': return a.code === b.code && !!a.pending === !!b.pending;
      case 'blank': case 'formula': return true;
      default: return false;
    }
  }

  // ---- typed text ----

  function isLeap(y) { return (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0; }
  const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
  // The last day of a month in Excel's calendar, which has a 1900-02-29.
  function monthEnd(y, m) { return m === 2 && (isLeap(y) || y === 1900) ? 29 : MONTH_DAYS[m - 1]; }

  // Days from 1970-01-01 of a proleptic Gregorian date, taken as written
  // (years from March, so the leap day ends the year).
  function unixDay(y, m, d) {
    const yy = m <= 2 ? y - 1 : y;
    const era = Math.floor(yy / 400);
    const yoe = yy - era * 400;
    const doy = Math.floor((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1;
    const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
    return era * 146097 + doe - 719468;
  }

  // The serial of day d of month m (1-12) of year y, d counted on from the
  // month's first day as DATE counts it: Excel's 1900-02-29 is 60, so every
  // day before it is one less than the plain count says.
  function dayOf(y, m, d) {
    const first = unixDay(y, m, 1) + UNIX_SERIAL;
    return (first < MARCH_1900 ? first - 1 : first) + d - 1;
  }

  // Year, month (1-12) and day of the whole serial at or below n: serial 60
  // is 1900-02-29 and serial 0 is 1900-01-00, as Excel shows them.
  function civilOf(n) {
    const s = Math.floor(n);
    if (s === LEAP_1900) return { y: 1900, m: 2, d: 29 };
    if (s === 0) return { y: 1900, m: 1, d: 0 };
    const z = (s < LEAP_1900 ? s + 1 : s) - UNIX_SERIAL + 719468;
    const era = Math.floor(z / 146097);
    const doe = z - era * 146097;
    const yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365);
    const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
    const mp = Math.floor((5 * doy + 2) / 153);
    const d = doy - Math.floor((153 * mp + 2) / 5) + 1;
    const mo = mp < 10 ? mp + 3 : mp - 9;
    return { y: yoe + era * 400 + (mo <= 2 ? 1 : 0), m: mo, d: d };
  }

  // 0 Sunday ... 6 Saturday; serial 1 is a Sunday in Excel's count.
  function weekdayOf(n) { return ((Math.floor(n) + 6) % 7 + 7) % 7; }

  // Whether a serial is a day Excel shows: 0 to 9999-12-31.
  function inCalendar(n) { return n >= 0 && n < LAST_SERIAL + 1; }

  // Every number form begins with a digit, a sign or a point.
  function mayBeNumber(t) {
    const c = t.charCodeAt(0);
    return (c >= 48 && c <= 57) || c === 43 || c === 45 || c === 46;
  }

  function numeric(text) {
    if (text == null) return null;
    const t = String(text).trim();
    if (t === '' || !mayBeNumber(t)) return null;
    // The four forms cannot match the same text, so the commonest goes first.
    if (NUMBER_RE.test(t)) {
      const n = Number(t);
      if (!isFinite(n)) return null;
      const dot = t.indexOf('.');
      if (dot >= 0 && dot < t.length - 1 && t.indexOf('e') < 0 && t.indexOf('E') < 0) {
        return { n: n, format: { kind: 'number', group: false, places: t.length - dot - 1 } };
      }
      return { n: n, format: null };
    }
    let m = ISO_DATE_RE.exec(t);
    if (m) {
      const y = +m[1], mo = +m[2], d = +m[3];
      if (mo < 1 || mo > 12 || d < 1) return null;
      if (d > monthEnd(y, mo) || y < 1900) return null;
      return { n: dayOf(y, mo, d), format: { kind: 'date' } };
    }
    m = PERCENT_RE.exec(t);
    if (m) {
      const body = m[1].replace(/,/g, '');
      const n = Number(body) / 100;
      if (!isFinite(n)) return null;
      const dot = body.indexOf('.');
      return { n: n, format: { kind: 'percent', places: dot < 0 ? 0 : body.length - dot - 1 } };
    }
    m = GROUPED_RE.exec(t);
    if (m) {
      const n = Number(t.replace(/,/g, ''));
      if (!isFinite(n)) return null;
      return { n: n, format: { kind: 'number', group: true, places: m[1] ? m[1].length : 0 } };
    }
    return null;
  }

  function literal(text) {
    if (text == null || text === '') return BLANK;
    const s = String(text);
    if (s[0] === "'") return str(s.slice(1));
    if (s[0] === '=') return { type: 'formula', src: s };
    const n = numeric(s);
    if (n) {
      const v = num(n.n);
      if (n.format) v.format = n.format;
      return v;
    }
    const t = s.trim();
    if (t === 'TRUE') return bool(true);
    if (t === 'FALSE') return bool(false);
    // An error code typed, or saved by Excel in a cell, is that error.
    if (t[0] === '#' && ERROR_CODES.has(t)) return err(t, t);
    return str(s);
  }
  const ERROR_CODES = new Set(Object.values(ERR));

  // ---- display ----

  // The exact decimal digits of a non-negative double rounded to `places`,
  // ties away from zero (or toward zero when `tieDown`), as "int.frac".
  function fixedAbs(a, places, tieDown) {
    if (a >= 1e21) {
      const s = BigInt(a).toString();
      return places > 0 ? s + '.' + '0'.repeat(places) : s;
    }
    if (tieDown) {
      const exact = a.toFixed(100);
      const dot = exact.indexOf('.');
      const rest = exact.slice(dot + 1 + places);
      if (/^50*$/.test(rest)) {
        const cut = exact.slice(0, dot + 1 + places);
        return places > 0 ? cut : cut.slice(0, dot);
      }
    }
    return a.toFixed(places);
  }

  function group3(intText) {
    let out = '';
    for (let i = intText.length; i > 0; i -= 3) {
      out = intText.slice(Math.max(0, i - 3), i) + (out ? ',' + out : '');
    }
    return out;
  }

  // Fixed notation: the sign comes from the number itself, so -0.001 at two
  // places is "-0.00".
  function fixed(n, places, grouped) {
    if (!isFinite(n)) return ERR.NUM;
    let body = fixedAbs(Math.abs(n), places, false);
    if (grouped) {
      const dot = body.indexOf('.');
      body = dot < 0 ? group3(body) : group3(body.slice(0, dot)) + body.slice(dot);
    }
    return (n < 0 ? '-' : '') + body;
  }

  function pad(n, w) {
    let s = String(n);
    while (s.length < w) s = '0' + s;
    return s;
  }

  // The calendar day and the time of day of serial `n`, rounded to `unitMs`;
  // null for a serial Excel shows no date for.
  function stamp(n, unitMs) {
    if (!isFinite(n)) return null;
    const ms = Math.round(n * DAY_MS / unitMs) * unitMs;
    const day = Math.floor(ms / DAY_MS);
    if (!inCalendar(day)) return null;
    const c = civilOf(day);
    c.ms = ms - day * DAY_MS;
    return c;
  }

  function dayText(c) { return pad(c.y, 4) + '-' + pad(c.m, 2) + '-' + pad(c.d, 2); }

  function dateText(n) {
    const c = stamp(n, 1);
    return c ? dayText(c) : ERR.NUM;
  }

  function dateTimeText(n) {
    const c = stamp(n, 1000);
    if (!c) return ERR.NUM;
    const secs = Math.round(c.ms / 1000);
    return dayText(c) + ' ' + pad(Math.floor(secs / 3600), 2) + ':' + pad(Math.floor(secs / 60) % 60, 2) + ':' +
      pad(secs % 60, 2);
  }

  // Decimal places from a style (0..10) or from typing (as many as typed).
  function places(p, fallback, most) {
    return typeof p === 'number' && isFinite(p) ? Math.min(most || 10, Math.max(0, Math.floor(p))) : fallback;
  }

  function formatNumber(n, format) {
    if (!format || typeof format !== 'object') return numberText(n);
    switch (format.kind) {
      case 'date': return dateText(n);
      case 'datetime': return dateTimeText(n);
      case 'percent': return isFinite(n) ? fixed(n * 100, places(format.places, 0, 100), false) + '%' : ERR.NUM;
      case 'number': return fixed(n, places(format.places, 0, 100), !!format.group);
      default: return numberText(n);
    }
  }

  function numberText(n) {
    if (typeof n !== 'number' || !isFinite(n)) return ERR.NUM;
    const a = Math.abs(n);
    if (a >= 1e10 || (a !== 0 && a < 1e-6)) return n.toExponential(4);
    // Six places or fewer already: rounding would change nothing.
    const short = String(n);
    const dot = short.indexOf('.');
    if (dot < 0 || short.length - dot - 1 <= 6) return short;
    // Six places, a tie going toward positive infinity.
    const body = fixedAbs(a, 6, n < 0);
    const r = Number(body);
    return r === 0 ? '0' : String(n < 0 ? -r : r);
  }

  function format(v) {
    if (!v) return '';
    switch (v.type) {
      case 'number': return formatNumber(v.n, v.format);
      case 'string': return v.s;
      case 'boolean': return v.b ? 'TRUE' : 'FALSE';
      case 'error': return v.pending ? ELLIPSIS : v.code;
      case 'formula': return v.src;
      default: return '';
    }
  }

  function accounting(n, dp, cur) {
    const sym = typeof cur === 'string' ? cur : '';
    const a = Math.abs(n);
    if (a < 0.5 * Math.pow(10, -dp)) return sym ? sym + ' -' : '-';
    const body = fixed(a, dp, true);
    return n < 0 ? '(' + sym + body + ')' : sym + body;
  }

  function formatStyled(v, style) {
    if (!v || v.type !== 'number' || !style || typeof style !== 'object') return format(v);
    if (typeof style.nf === 'string') {
      const nf = root.SheetNumFmt;
      if (nf) {
        const code = nf.codeOf(style.nf);
        if (code != null) {
          const shown = nf.format(v, code);
          if (typeof shown === 'string') return shown;
        }
      }
    }
    // A look of fixed places alone ("0", "0.00") shows that many, ungrouped.
    if (!style.fmt) return typeof style.dp === 'number' ? fixed(v.n, places(style.dp, 0), false) : format(v);
    const n = v.n;
    if (!isFinite(n)) return ERR.NUM;
    const dp = places(style.dp, undefined);
    switch (style.fmt) {
      case 'number': return fixed(n, dp === undefined ? 2 : dp, true);
      case 'currency': {
        const body = fixed(Math.abs(n), dp === undefined ? 2 : dp, true);
        return (n < 0 ? '-$' : '$') + body;
      }
      case 'percent': return fixed(n * 100, dp === undefined ? 0 : dp, false) + '%';
      case 'accounting': return accounting(n, dp === undefined ? 2 : dp, style.cur);
      case 'date': return dateText(n);
      case 'scientific': return n.toExponential(dp === undefined ? 2 : dp).replace('e', 'E');
      default: return dp === undefined ? format(v) : fixed(n, dp, false);
    }
  }

  function describe(v, addressOf) {
    if (!isError(v)) return '';
    const place = v.at != null && typeof addressOf === 'function' ? addressOf(v.at) : '';
    const reason = v.message != null && v.message !== v.code ? v.message : '';
    let out = v.code;
    if (place) out += ' in ' + place;
    if (reason) out += ': ' + reason;
    return out;
  }

  // ---- wildcards ----

  function fold(ch) {
    const u = ch.toUpperCase();
    if (u.length !== 1) return ch;
    if (ch.charCodeAt(0) >= 128 && u.charCodeAt(0) < 128) return ch;
    return u;
  }

  function isLineEnd(ch) {
    return ch === '\n' || ch === '\r' || ch === '\u2028' || ch === '\u2029';
  }

  // One pass that, after a mismatch, retries from the last star only: time is
  // at most the product of the two lengths.
  function glob(tokens, dotAll) {
    const pat = (tokens || []).map(function (t) {
      return t === GLOB_STAR || t === GLOB_ANY ? t : fold(String(t));
    });
    const m = pat.length;
    return {
      test: function (text) {
        const s = text == null ? '' : String(text);
        const n = s.length;
        const folded = new Array(n);
        for (let i = 0; i < n; i++) folded[i] = fold(s[i]);
        let p = 0, t = 0, star = -1, mark = 0;
        while (t < n) {
          const tok = p < m ? pat[p] : undefined;
          if (tok === GLOB_STAR) { star = p; mark = t; p++; continue; }
          if (tok !== undefined && (tok === GLOB_ANY ? (dotAll || !isLineEnd(s[t])) : tok === folded[t])) {
            p++; t++; continue;
          }
          if (star >= 0 && (dotAll || !isLineEnd(s[mark]))) {
            mark++; t = mark; p = star + 1; continue;
          }
          return false;
        }
        while (p < m && pat[p] === GLOB_STAR) p++;
        return p === m;
      },
    };
  }

  // ---- Excel cached values ----

  function fromTyped(j) {
    if (j == null) return null;
    switch (typeof j) {
      case 'number': return isFinite(j) ? num(j) : null;
      case 'string': return str(j);
      case 'boolean': return bool(j);
      case 'object':
        if (!Array.isArray(j) && typeof j.error === 'string') return err(j.error, CACHED_MESSAGE);
        return null;
      default: return null;
    }
  }

  function toTyped(v) {
    if (!v) return null;
    switch (v.type) {
      case 'number': return isFinite(v.n) ? v.n : null;
      case 'string': return v.s;
      case 'boolean': return v.b;
      case 'error': return v.pending ? null : { error: v.code };
      default: return null;
    }
  }

  const SheetValues = {
    BLANK: BLANK,
    ERR: ERR,
    DAY_MS: DAY_MS,
    GLOB_STAR: GLOB_STAR,
    GLOB_ANY: GLOB_ANY,
    num: num,
    str: str,
    bool: bool,
    err: err,
    isError: isError,
    uncalculable: uncalculable,
    pending: pending,
    toNumber: toNumber,
    toText: toText,
    toBool: toBool,
    firstError: firstError,
    compare: compare,
    nearlyEqual: nearlyEqual,
    same: same,
    numeric: numeric,
    literal: literal,
    formatNumber: formatNumber,
    numberText: numberText,
    numberAsText: numberAsText,
    format: format,
    formatStyled: formatStyled,
    describe: describe,
    glob: glob,
    fromTyped: fromTyped,
    toTyped: toTyped,
    dayOf: dayOf,
    civilOf: civilOf,
    weekdayOf: weekdayOf,
    inCalendar: inCalendar,
    LAST_SERIAL: LAST_SERIAL,
    UNIX_SERIAL: UNIX_SERIAL,
  };

  root.SheetValues = SheetValues;
  if (typeof module === 'object' && module.exports) module.exports = SheetValues;
})(typeof globalThis !== 'undefined' ? globalThis : this);
