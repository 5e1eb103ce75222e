'use strict';
// Excel number format codes: a value and a code in, the text the code shows
// out. A code that cannot be read here gives null, and the caller shows the
// value as General: a wrong text would look like data. A date is Excel's
// serial day, its calendar that of SheetValues.
// Reads the globals SheetValues.
(function (root) {

  const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July',
    'August', 'September', 'October', 'November', 'December'];
  const DAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];

  // Excel's numbered formats that a kept style may name as "builtin:N".
  const BUILTIN = {
    5: '"$"#,##0_);("$"#,##0)',
    6: '"$"#,##0_);[Red]("$"#,##0)',
    7: '"$"#,##0.00_);("$"#,##0.00)',
    8: '"$"#,##0.00_);[Red]("$"#,##0.00)',
    12: '# ?/?',
    13: '# ??/??',
    18: 'h:mm AM/PM',
    19: 'h:mm:ss AM/PM',
    20: 'h:mm',
    21: 'h:mm:ss',
    22: 'm/d/yy h:mm',
    37: '#,##0_);(#,##0)',
    38: '#,##0_);[Red](#,##0)',
    39: '#,##0.00_);(#,##0.00)',
    40: '#,##0.00_);[Red](#,##0.00)',
    45: 'mm:ss',
    46: '[h]:mm:ss',
    47: 'mm:ss.0',
  };

  const COLOURS = /^(black|blue|cyan|green|magenta|red|white|yellow|colou?r\s*([1-9]|[1-4][0-9]|5[0-6]))$/i;
  const CONDITION = /^(<=|>=|<>|=|<|>)\s*([+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?)\s*$/;

  // Why a code is refused, one sentence each.
  const REFUSAL = {
    quote: 'The format code has a quoted text that is never closed.',
    escape: 'The format code ends with a backslash that escapes nothing.',
    skip: 'The format code ends with "_" or "*" and no character after it.',
    bracket: 'The format code has a "[" that is never closed.',
    unknownBracket: 'The format code has a bracketed part that is neither a colour, a condition, a locale nor an elapsed time.',
    condition: 'The format code has a condition without a number to compare with.',
    calendar: 'The format code asks for a calendar or a numeral system other than the Gregorian one with Western digits.',
    sections: 'The format code has more than four sections.',
    tooLong: 'The format code is longer than 255 characters.',
    mixed: 'The format code mixes a fraction with an exponent.',
    fraction: 'The format code has a fraction bar without digit places on both sides.',
    twoConditions: 'The format code has two conditions in one section.',
    conditionPlace: 'The format code has a condition in a section after one without a condition, or in its third or fourth section.',
    twoExponents: 'The format code has two exponents in one section.',
    era: 'The format code has an era or Buddhist-year letter (e, g, b) or an E without a sign.',
    lateBracket: 'The format code has a colour or a condition after the start of its section.',
  };

  // ---- decimal rounding on the number's 15 significant digits ----

  // Digits and the place of the point of a non-negative finite number, cut to
  // 15 significant digits as Excel keeps them.
  function digitsOf(a) {
    if (a === 0) return { d: '0', p: 1 };
    const s = a.toPrecision(15);
    let mant = s;
    let exp = 0;
    const e = s.indexOf('e');
    if (e >= 0) { mant = s.slice(0, e); exp = Number(s.slice(e + 1)); }
    const dot = mant.indexOf('.');
    let d = dot < 0 ? mant : mant.slice(0, dot) + mant.slice(dot + 1);
    let p = (dot < 0 ? mant.length : dot) + exp;
    while (d.length > 1 && d[0] === '0') { d = d.slice(1); p--; }
    d = d.replace(/0+$/, '');
    if (d === '') return { d: '0', p: 1 };
    return { d: d, p: p };
  }

  const POW10 = [1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8];

  // A non-negative number rounded half up to `places` decimals (which may be
  // negative), as its integer digits and exactly max(places, 0) fraction digits.
  function roundParts(a, places) {
    // Fast path: away from a tie, the 15-digit cut cannot change a small
    // scaled value's rounding.
    if (places >= 0 && places <= 8) {
      const scaled = a * POW10[places];
      if (scaled < 1e9) {
        const fl = Math.floor(scaled);
        const fr = scaled - fl;
        if (Math.abs(fr - 0.5) > 1e-6) {
          let t = String(fr > 0.5 ? fl + 1 : fl);
          if (places === 0) return { int: t, frac: '' };
          if (t.length <= places) t = '0'.repeat(places - t.length + 1) + t;
          return { int: t.slice(0, t.length - places), frac: t.slice(t.length - places) };
        }
      }
    }
    let { d, p } = digitsOf(a);
    const keep = p + places;
    if (keep < 0 || (keep === 0 && d[0] < '5')) {
      d = ''; p = 0;
    } else if (keep < d.length) {
      const up = d[keep] >= '5';
      d = d.slice(0, keep);
      if (up) {
        let i = d.length - 1;
        const arr = d.split('');
        while (i >= 0 && arr[i] === '9') { arr[i] = '0'; i--; }
        if (i < 0) { arr.unshift('1'); p++; } else arr[i] = String.fromCharCode(arr[i].charCodeAt(0) + 1);
        d = arr.join('');
      }
    }
    const fracN = Math.max(places, 0);
    let int;
    let frac;
    if (p <= 0) {
      int = '0';
      frac = ('0'.repeat(-p) + d).slice(0, fracN);
    } else {
      int = d.slice(0, p);
      if (int.length < p) int += '0'.repeat(p - int.length);
      frac = d.slice(p, p + fracN);
    }
    frac += '0'.repeat(fracN - frac.length);
    int = int.replace(/^0+(?=\d)/, '');
    if (int === '') int = '0';
    return { int: int, frac: frac };
  }

  function rnd(x, d) {
    if (typeof x !== 'number' || !isFinite(x)) return x;
    const places = Math.trunc(Number(d) || 0);
    const r = roundParts(Math.abs(x), places);
    const n = Number(r.int + (r.frac ? '.' + r.frac : ''));
    return x < 0 && n !== 0 ? -n : n;
  }

  // ---- General ----

  function general(n) {
    if (typeof n !== 'number' || !isFinite(n)) return '#NUM!';
    if (n === 0) return '0';
    const sign = n < 0 ? '-' : '';
    // Cut first, so a number that rounds up to 1e11 takes the exponent form.
    const a = Number(Math.abs(n).toPrecision(10));
    if (a >= 1e11 || a < 1e-9) {
      const s = Math.abs(n).toExponential(5);
      const e = s.indexOf('e');
      const mant = s.slice(0, e).replace(/0+$/, '').replace(/\.$/, '');
      const exp = Number(s.slice(e + 1));
      return sign + mant + 'E' + (exp < 0 ? '-' : '+') + Math.abs(exp);
    }
    let s = String(a);
    if (s.indexOf('e') >= 0) s = a.toFixed(10).replace(/0+$/, '').replace(/\.$/, '');
    return sign + s;
  }

  // ---- reading a code ----

  function splitSections(code) {
    const out = [];
    let cur = '';
    let i = 0;
    while (i < code.length) {
      const ch = code[i];
      if (ch === '"') {
        const end = code.indexOf('"', i + 1);
        if (end < 0) return REFUSAL.quote;
        cur += code.slice(i, end + 1); i = end + 1; continue;
      }
      if (ch === '[') {
        const end = code.indexOf(']', i + 1);
        if (end < 0) return REFUSAL.bracket;
        cur += code.slice(i, end + 1); i = end + 1; continue;
      }
      if (ch === '\\' || ch === '_' || ch === '*') {
        if (i + 1 >= code.length) return ch === '\\' ? REFUSAL.escape : REFUSAL.skip;
        cur += code.slice(i, i + 2); i += 2; continue;
      }
      if (ch === ';') { out.push(cur); cur = ''; i++; continue; }
      cur += ch; i++;
    }
    out.push(cur);
    if (out.length > 4) return REFUSAL.sections;
    return out;
  }

  // Reads a locale tag "[$sym-LCID]": the symbol to show, or a refusal when
  // the tag's upper bytes ask for another calendar or numeral system.
  function readLocale(body) {
    const dash = body.indexOf('-', 1);
    const sym = dash < 0 ? body.slice(1) : body.slice(1, dash);
    if (dash >= 0) {
      const tag = body.slice(dash + 1);
      // Excel's names for the system's long date and time formats.
      if (/^x-sys(date|time)$/i.test(tag)) return { sym: sym };
      if (!/^[0-9A-Fa-f]{1,8}$/.test(tag)) return { refuse: REFUSAL.unknownBracket };
      const v = parseInt(tag, 16);
      const calendar = Math.floor(v / 0x10000) % 0x100;
      const numerals = Math.floor(v / 0x1000000);
      if (numerals !== 0 || (calendar !== 0 && calendar !== 1)) return { refuse: REFUSAL.calendar };
    }
    return { sym: sym };
  }

  const DATE_LETTERS = 'ymdhs';

  // The longest date part each letter makes; a longer run is cut into
  // several parts ("mmmmmm" is "mmmmm" then "m"). Any run of three or more
  // y is the four-digit year, as Excel reads "yyy".
  const LONGEST = { y: 4, m: 5, d: 4, h: 2, s: 2 };

  function dateTokens(letter, len) {
    if (letter === 'y') return [len <= 2 ? 'yy' : 'yyyy'];
    const out = [];
    while (len > 0) {
      const take = Math.min(len, LONGEST[letter]);
      out.push(letter.repeat(take));
      len -= take;
    }
    return out;
  }

  // One section into tokens: {t, v}. Kinds: lit, ph (0 # ?), dot, comma,
  // date, elapsed, ampm, pct, exp, at, bar, fill, general. A condition is
  // kept on the section.
  function tokenise(src) {
    const toks = [];
    const sec = { toks: toks, cond: null };
    let seenPh = false;
    let bare = '';
    let i = 0;
    const lit = function (s) {
      const last = toks[toks.length - 1];
      if (last && last.t === 'lit') last.v += s; else toks.push({ t: 'lit', v: s });
    };
    if (/^B2/i.test(src)) return { refuse: REFUSAL.calendar };
    if (/^B1/i.test(src)) i = 2;
    while (i < src.length) {
      const ch = src[i];
      const lo = ch.toLowerCase();
      if (ch === '"') {
        const end = src.indexOf('"', i + 1);
        lit(src.slice(i + 1, end)); i = end + 1; continue;
      }
      if (ch === '\\') { lit(src[i + 1]); i += 2; continue; }
      if (ch === '_') { lit(' '); i += 2; continue; }
      if (ch === '*') { toks.push({ t: 'fill', v: src[i + 1] }); i += 2; continue; }
      if (ch === '[') {
        const end = src.indexOf(']', i + 1);
        const body = src.slice(i + 1, end);
        i = end + 1;
        if (/^(h+|m+|s+)$/i.test(body)) {
          toks.push({ t: 'elapsed', v: body[0].toLowerCase(), n: body.length });
          continue;
        }
        if (body[0] === '$') {
          const loc = readLocale(body);
          if (loc.refuse) return loc;
          if (loc.sym) lit(loc.sym);
          continue;
        }
        if (/^[<>=]/.test(body)) {
          const m = CONDITION.exec(body);
          if (!m) return { refuse: REFUSAL.condition };
          if (sec.cond) return { refuse: REFUSAL.twoConditions };
          if (toks.length) return { refuse: REFUSAL.lateBracket };
          sec.cond = { op: m[1], n: Number(m[2]) };
          continue;
        }
        if (COLOURS.test(body.trim())) {
          if (toks.length) return { refuse: REFUSAL.lateBracket };
          continue;
        }
        return { refuse: REFUSAL.unknownBracket };
      }
      if (/^am\/pm/i.test(src.slice(i, i + 5))) { toks.push({ t: 'ampm', v: 'AM/PM' }); i += 5; continue; }
      if (/^a\/p/i.test(src.slice(i, i + 3))) { toks.push({ t: 'ampm', v: src.slice(i, i + 3) }); i += 3; continue; }
      if (/^general/i.test(src.slice(i, i + 7))) { toks.push({ t: 'general' }); i += 7; continue; }
      if ((lo === 'e') && (src[i + 1] === '+' || src[i + 1] === '-')) {
        if (toks.some(function (t) { return t.t === 'exp'; })) return { refuse: REFUSAL.twoExponents };
        toks.push({ t: 'exp', v: src[i + 1], e: ch }); i += 2; continue;
      }
      // Era names and era years belong to calendars this reader lacks; a
      // bare E has no sign to make it an exponent.
      if (lo === 'g' || lo === 'e') return { refuse: REFUSAL.era };
      if (DATE_LETTERS.indexOf(lo) >= 0) {
        let j = i;
        while (j < src.length && src[j].toLowerCase() === lo) j++;
        for (const v of dateTokens(lo, j - i)) toks.push({ t: 'date', v: v });
        i = j; continue;
      }
      if (ch === '0' || ch === '#' || ch === '?') { toks.push({ t: 'ph', v: ch }); seenPh = true; i++; continue; }
      if (ch === '.') { toks.push({ t: 'dot' }); i++; continue; }
      if (ch === ',') { toks.push({ t: 'comma' }); i++; continue; }
      if (ch === '%') { toks.push({ t: 'pct' }); i++; continue; }
      if (ch === '@') { toks.push({ t: 'at' }); i++; continue; }
      if (ch === '/' && seenPh) { toks.push({ t: 'bar' }); i++; continue; }
      lit(ch); i++;
      bare += ch;
    }
    sec.hasDate = toks.some(function (t) { return t.t === 'date' || t.t === 'elapsed' || t.t === 'ampm'; });
    // A bare "b" among date parts is the Buddhist year.
    if (sec.hasDate && /b/i.test(bare)) return { refuse: REFUSAL.era };
    sec.hasElapsed = toks.some(function (t) { return t.t === 'elapsed'; });
    sec.hasCalendar = !sec.hasElapsed &&
      toks.some(function (t) { return t.t === 'date' && (t.v[0] === 'y' || t.v[0] === 'd' || (t.v[0] === 'm' && t.v.length > 2)); });
    sec.hasBar = toks.some(function (t) { return t.t === 'bar'; });
    sec.hasAt = toks.some(function (t) { return t.t === 'at'; });
    const hasExp = !sec.hasDate && toks.some(function (t) { return t.t === 'exp'; });
    if (sec.hasBar && hasExp) return { refuse: REFUSAL.mixed };
    if (sec.hasBar && !sec.hasDate) {
      const bar = toks.findIndex(function (t) { return t.t === 'bar'; });
      const before = toks[bar - 1], after = toks[bar + 1];
      if (!before || before.t !== 'ph' || !after || !(after.t === 'ph' || (after.t === 'lit' && /^[1-9]/.test(after.v)))) {
        return { refuse: REFUSAL.fraction };
      }
    }
    return sec;
  }

  const cache = new Map();
  const CACHE_MAX = 2000;

  // A code read once: {sections} or {refuse: sentence}.
  function compile(code) {
    let hit = cache.get(code);
    if (hit) return hit;
    hit = compileUncached(code);
    if (cache.size >= CACHE_MAX) cache.clear();
    cache.set(code, hit);
    return hit;
  }

  function compileUncached(code) {
    if (code.length > 255) return { refuse: REFUSAL.tooLong };
    const parts = splitSections(code);
    if (typeof parts === 'string') return { refuse: parts };
    const sections = [];
    for (const p of parts) {
      const sec = tokenise(p);
      if (sec.refuse) return sec;
      sections.push(sec);
    }
    // Conditions lead: the first section may have one, the second only
    // after the first, the third and fourth never.
    if ((sections[2] && sections[2].cond) || (sections[1] && sections[1].cond && !sections[0].cond) ||
        (sections[3] && sections[3].cond)) {
      return { refuse: REFUSAL.conditionPlace };
    }
    return { sections: sections };
  }

  // ---- choosing a section ----

  function holds(cond, n) {
    switch (cond.op) {
      case '<': return n < cond.n;
      case '<=': return n <= cond.n;
      case '>': return n > cond.n;
      case '>=': return n >= cond.n;
      case '=': return n === cond.n;
      default: return n !== cond.n;
    }
  }

  // Only the first section shows a minus sign of its own, and not even that
  // when its condition is "below zero": later sections, and one meant for
  // negative numbers, write their own signs.
  function negativeOnly(cond) {
    return cond.n === 0 && (cond.op === '<' || cond.op === '<=');
  }

  const BELOW_ZERO = { op: '<', n: 0 };

  // The section a number takes, and whether it shows its own minus sign;
  // null when the number shows as General.
  function chooseSection(sections, n) {
    // A text section last of three or fewer is the text section and takes
    // no numbers; elsewhere it keeps its place and shows them as General.
    const nums = sections.slice(0, 3);
    if (sections.length <= 3 && nums[nums.length - 1].hasAt) nums.pop();
    if (nums.length === 0) return null;
    if (nums[0].cond) {
      // "[c]A;B;C": B is for numbers below zero, C for the rest.
      const conds = nums.map(function (s) { return s.cond; });
      if (nums.length === 3 && !conds[1]) conds[1] = BELOW_ZERO;
      for (let i = 0; i < nums.length; i++) {
        const c = conds[i];
        if (c) {
          if (holds(c, n)) return { sec: nums[i], minus: i === 0 && !negativeOnly(c) };
        } else if (i === nums.length - 1 || !conds[i + 1]) {
          return { sec: nums[i], minus: i === 0 };
        }
      }
      // No section is meant for this number: it shows as General.
      return null;
    }
    if (nums.length >= 3) {
      if (n > 0) return { sec: nums[0], minus: false };
      if (n < 0) return { sec: nums[1], minus: false };
      return { sec: nums[2], minus: false };
    }
    if (nums.length === 2) return n < 0 ? { sec: nums[1], minus: false } : { sec: nums[0], minus: false };
    return { sec: nums[0], minus: true };
  }

  // ---- laying out pieces ----

  // Joins the pieces of a section, the fill character repeated (or dropped)
  // so the text reaches `width` characters.
  function finish(pieces, fillAt, fillChar, width) {
    if (fillAt < 0) return pieces.join('');
    const before = pieces.slice(0, fillAt).join('');
    const after = pieces.slice(fillAt).join('');
    const room = typeof width === 'number' && width > 0 ? width - before.length - after.length : 0;
    return before + (room > 0 ? fillChar.repeat(room) : '') + after;
  }

  // ---- numbers ----

  function padLeft(s, w, ch) { while (s.length < w) s = ch + s; return s; }

  // Places the integer digits into the integer items right to left; extra
  // digits go in front of the first placeholder.
  function layInteger(items, digits, grouped) {
    const out = [];
    let di = digits.length;
    let count = 0;
    let firstPh = -1;
    for (let k = 0; k < items.length; k++) if (items[k].t === 'ph') { firstPh = k; break; }
    const emitDigit = function (ch) {
      if (grouped && count > 0 && count % 3 === 0) out.push(',');
      out.push(ch);
      count++;
    };
    for (let k = items.length - 1; k >= 0; k--) {
      const it = items[k];
      if (it.t !== 'ph') { out.push(it.v); continue; }
      if (di > 0) emitDigit(digits[--di]);
      else if (it.v === '0') emitDigit('0');
      else if (it.v === '?') {
        // A padding space keeps the room of the comma it stands beside.
        if (grouped && count > 0 && count % 3 === 0) out.push(' ');
        out.push(' ');
        count++;
      }
      if (k === firstPh) while (di > 0) emitDigit(digits[--di]);
    }
    // No integer placeholder at all: the whole part still shows, in front.
    while (di > 0) emitDigit(digits[--di]);
    return out.reverse().join('');
  }

  // Places fraction digits left to right.
  function layFraction(items, digits) {
    const cells = [];
    let di = 0;
    for (const it of items) {
      if (it.t === 'ph') cells.push({ ph: it.v, ch: digits[di++] || '0' });
      else cells.push({ lit: it.v });
    }
    // Zeros after the last digit that counts: "0" shows them, "#" drops
    // them and "?" leaves a space.
    for (let k = cells.length - 1; k >= 0; k--) {
      const c = cells[k];
      if (c.lit !== undefined || c.ph === '0') continue;
      if (c.ch !== '0') break;
      c.ch = c.ph === '#' ? '' : ' ';
    }
    return cells.map(function (c) { return c.lit !== undefined ? c.lit : c.ch; }).join('');
  }

  function itemText(t) {
    switch (t.t) {
      case 'lit': return t.v;
      case 'pct': return '%';
      case 'ph': return t.v;
      case 'dot': return '.';
      case 'comma': return ',';
      case 'exp': return 'E' + t.v;
      case 'bar': return '/';
      default: return '';
    }
  }

  // What a number section does, worked out once per code: where its core,
  // point and exponent are, its scaling, grouping and the text around it.
  function planNumber(sec) {
    const toks = sec.toks;
    const plan = { pct: 0, noCore: false };
    for (const t of toks) if (t.t === 'pct') plan.pct++;
    let first = -1, last = -1;
    for (let k = 0; k < toks.length; k++) if (toks[k].t === 'ph') { if (first < 0) first = k; last = k; }
    if (first < 0) {
      // No placeholders: literal text only, with General or "@" standing
      // for the number itself.
      plan.noCore = true;
      return plan;
    }
    let expAt = -1;
    for (let k = first; k < toks.length; k++) if (toks[k].t === 'exp') { expAt = k; break; }
    // A point before the first placeholder opens the core (".00", ".$0").
    for (let k = 0; k < first; k++) if (toks[k].t === 'dot') { first = k; break; }
    // The core ends at the last placeholder, or at a point right after it;
    // with an exponent, before it.
    let coreEnd = last;
    if (expAt >= 0) coreEnd = expAt - 1;
    else if (toks[last + 1] && toks[last + 1].t === 'dot') coreEnd = last + 1;
    // Every placeholder after the exponent is one of its digits; text among
    // them stays among them.
    const expItems = [];
    let tail = coreEnd + 1;
    if (expAt >= 0) {
      let expLast = expAt;
      for (let k = expAt + 1; k < toks.length; k++) if (toks[k].t === 'ph') expLast = k;
      for (let k = expAt + 1; k <= expLast; k++) {
        const t = toks[k];
        if (t.t === 'ph') expItems.push(t);
        else if (t.t !== 'fill' && t.t !== 'comma') expItems.push({ t: 'lit', v: itemText(t) });
      }
      tail = expLast + 1;
    }
    let dotAt = -1;
    for (let k = first; k <= coreEnd; k++) if (toks[k].t === 'dot') { dotAt = k; break; }
    const intEnd = dotAt < 0 ? coreEnd : dotAt - 1;

    // Scaling commas: those right after the last integer placeholder and the
    // run right after the core; an exponent has none.
    let scale = 0;
    let lastIntPh = -1;
    for (let k = first; k <= intEnd; k++) if (toks[k].t === 'ph') lastIntPh = k;
    if (expAt < 0) {
      for (let k = lastIntPh + 1; k <= intEnd && toks[k].t === 'comma'; k++) scale++;
      while (tail < toks.length && toks[tail].t === 'comma') { scale++; tail++; }
    }

    // A comma between two integer placeholders groups the thousands.
    let grouped = false;
    const intItems = [];
    let seen = false;
    for (let k = first; k <= intEnd; k++) {
      const t = toks[k];
      if (t.t === 'ph') { intItems.push(t); seen = true; continue; }
      if (t.t === 'comma') { if (seen && k < lastIntPh) grouped = true; continue; }
      if (t.t === 'lit' || t.t === 'pct') intItems.push({ t: 'lit', v: itemText(t) });
    }
    const fracItems = [];
    if (dotAt >= 0) {
      for (let k = dotAt + 1; k <= coreEnd; k++) {
        const t = toks[k];
        if (t.t === 'ph') fracItems.push(t);
        else if (t.t === 'lit' || t.t === 'pct' || t.t === 'dot') fracItems.push({ t: 'lit', v: itemText(t) });
      }
    }
    const intPhs = intItems.filter(function (t) { return t.t === 'ph'; });
    const fracPhs = fracItems.filter(function (t) { return t.t === 'ph'; });
    // The text before and after the number, with the place of a fill;
    // commas after an exponent show nothing.
    const outside = function (from, to) {
      const pieces = [];
      let fillAt = -1, fillChar = '';
      for (let k = from; k < to; k++) {
        const t = toks[k];
        if (t.t === 'fill') { fillAt = pieces.length; fillChar = t.v; continue; }
        if (t.t === 'comma' && expAt >= 0 && k > expAt) continue;
        if (t.t === 'lit' || t.t === 'pct' || t.t === 'ph' || t.t === 'dot' || t.t === 'comma') pieces.push(itemText(t));
      }
      return { text: pieces.join(''), fillAt: fillAt < 0 ? -1 : pieces.slice(0, fillAt).join('').length, fillChar: fillChar };
    };
    plan.before = outside(0, first);
    plan.after = outside(tail, toks.length);
    plan.scale = scale;
    plan.grouped = grouped;
    plan.intItems = intItems;
    plan.fracItems = fracItems;
    plan.intPlaces = intPhs.length;
    plan.fracPlaces = fracPhs.length;
    plan.hasDot = dotAt >= 0;
    plan.intZero = intPhs.some(function (t) { return t.v === '0'; });
    plan.fracZero = fracPhs.some(function (t) { return t.v === '0'; });
    plan.exp = expAt >= 0 ? toks[expAt].v : null;
    plan.expLetter = expAt >= 0 ? toks[expAt].e : '';
    plan.engineering = plan.intPlaces > 1;
    // Text between the E and its digits comes before the exponent's sign.
    let lead = '';
    while (expItems.length && expItems[0].t === 'lit') lead += expItems.shift().v;
    plan.expLead = lead;
    plan.expItems = expItems;
    // With an exponent a percent sign is only text.
    if (expAt >= 0) plan.pct = 0;
    return plan;
  }

  // A section without placeholders shows no digits: its text, with General
  // or "@" standing for the number.
  function literalLayout(sec, a, width) {
    const toks = sec.toks;
    const pieces = [];
    let fillAt = -1, fillChar = '';
    let shown = false;
    for (let k = 0; k < toks.length; k++) {
      const t = toks[k];
      if (t.t === 'fill') { fillAt = pieces.length; fillChar = t.v; continue; }
      if (t.t === 'general' || t.t === 'at') { const g = general(a); pieces.push(g); shown = g !== '0'; continue; }
      if (t.t === 'lit' || t.t === 'pct' || t.t === 'dot' || t.t === 'comma') pieces.push(itemText(t));
    }
    return { text: finish(pieces, fillAt, fillChar, width), nonzero: shown };
  }

  // Text before the number, the number, text after it; a fill on either side.
  function around(plan, body, width) {
    const b = plan.before, f = plan.after;
    if (b.fillAt < 0 && f.fillAt < 0) return b.text + body + f.text;
    const pieces = b.fillAt >= 0
      ? [b.text.slice(0, b.fillAt), b.text.slice(b.fillAt) + body + f.text]
      : [b.text + body + f.text.slice(0, f.fillAt), f.text.slice(f.fillAt)];
    return finish(pieces, 1, b.fillAt >= 0 ? b.fillChar : f.fillChar, width);
  }

  // A number under a section without dates or fractions. `a` is the
  // magnitude; the caller adds the sign.
  function numberLayout(sec, a, width) {
    const plan = sec.plan || (sec.plan = planNumber(sec));
    for (let k = 0; k < plan.pct; k++) a *= 100;
    if (plan.noCore) return literalLayout(sec, a, width);
    for (let k = 0; k < plan.scale; k++) a /= 1000;

    let exponent = 0;
    let mant = a;
    if (plan.exp && a !== 0) {
      // With several integer places the exponent is a multiple of their
      // count ("##0.0E+0" is engineering notation).
      const step = plan.engineering ? plan.intPlaces : 1;
      let lg = Math.floor(Math.log10(a));
      if (Math.pow(10, lg) > a) lg--;
      else if (Math.pow(10, lg + 1) <= a) lg++;
      exponent = Math.floor(lg / step) * step;
      mant = a / Math.pow(10, exponent);
      if (roundParts(mant, plan.fracPlaces).int.length > step) {
        exponent += step;
        mant = a / Math.pow(10, exponent);
      }
    }
    const r = roundParts(mant, plan.fracPlaces);
    // A mantissa always shows its digit, and a zero one fills every integer
    // place; a plain zero shows only under "0".
    let intDigits = r.int === '0' && !plan.intZero && !plan.exp ? '' : r.int;
    if (plan.exp && a === 0) intDigits = '0'.repeat(Math.max(plan.intPlaces, 1));
    let body = layInteger(plan.intItems, intDigits, plan.grouped);
    if (plan.hasDot) {
      const fracText = layFraction(plan.fracItems, r.frac);
      // The point stays even when no digit follows it: "0.##" shows 5 as "5.", as Excel does.
      body += '.' + fracText;
    }
    if (plan.exp) {
      const e = layInteger(plan.expItems, String(Math.abs(exponent)), false);
      body += plan.expLetter + plan.expLead + (exponent < 0 ? '-' : plan.exp === '+' ? '+' : '') + e;
    }
    return { text: around(plan, body, width), nonzero: /[1-9]/.test(intDigits + r.frac) };
  }

  // ---- fractions ----

  // The fraction closest to x in [0, 1) with a denominator of at most maxDen.
  function bestFraction(x, maxDen) {
    let p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    let v = x;
    for (let k = 0; k < 64; k++) {
      const a = Math.floor(v);
      const q2 = a * q1 + q0;
      if (q2 > maxDen) break;
      const p2 = a * p1 + p0;
      p0 = p1; q0 = q1; p1 = p2; q1 = q2;
      const f = v - a;
      if (f < 1e-12) break;
      v = 1 / f;
    }
    // The best semiconvergent between the last two convergents.
    const kMax = Math.floor((maxDen - q0) / q1);
    const ps = p0 + kMax * p1, qs = q0 + kMax * q1;
    if (qs >= 1 && Math.abs(x - ps / qs) < Math.abs(x - p1 / q1)) return { p: ps, q: qs };
    return { p: p1, q: q1 };
  }

  function fractionLayout(sec, a, width) {
    const toks = sec.toks;
    const bar = toks.findIndex(function (t) { return t.t === 'bar'; });
    // Numerator: the run of placeholders right before the bar.
    let ns = bar;
    while (ns > 0 && toks[ns - 1].t === 'ph') ns--;
    const numPhs = toks.slice(ns, bar).map(function (t) { return t.v; });
    // Denominator: placeholders, or digits that fix it.
    let de = bar + 1;
    let denText = '';
    let denRest = '';
    while (de < toks.length && (toks[de].t === 'ph' || (toks[de].t === 'lit' && /^\d/.test(toks[de].v)))) {
      const t = toks[de++];
      if (t.t === 'lit') {
        const m = /^\d+/.exec(t.v)[0];
        denText += m;
        // Text glued to the digits of a fixed denominator follows it.
        if (m.length < t.v.length) { denRest = t.v.slice(m.length); break; }
      } else denText += t.v;
    }
    const fixedDen = /^[1-9]\d*$/.test(denText) ? Number(denText) : 0;
    const denPhs = fixedDen ? [] : denText.split('');
    // Whole part: the placeholders before the numerator, when any.
    let intEnd = ns - 1;
    while (intEnd >= 0 && toks[intEnd].t !== 'ph') intEnd--;
    const hasInt = intEnd >= 0;
    let intFirst = -1;
    for (let k = 0; k <= intEnd; k++) if (toks[k].t === 'ph') { intFirst = k; break; }

    // From 1e15 up a double holds no fraction worth showing.
    const huge = a >= 1e15;
    let whole = hasInt ? Math.floor(a) : 0;
    const frac = hasInt ? a - whole : a;
    let p, q;
    if (huge) { p = hasInt ? 0 : a; q = 1; }
    else if (fixedDen) { q = fixedDen; p = Math.round(frac * q); }
    else {
      const maxDen = Math.pow(10, Math.max(denPhs.length, 1)) - 1;
      if (hasInt) { const f = bestFraction(frac, maxDen); p = f.p; q = f.q; }
      else {
        const w = Math.floor(a);
        const f = bestFraction(a - w, maxDen);
        p = f.p + w * f.q; q = f.q;
      }
    }
    if (hasInt && p >= q) { whole += 1; p = 0; }
    const pieces = [];
    let fillAt = -1, fillChar = '';
    const push = function (t) {
      if (t.t === 'fill') { fillAt = pieces.length; fillChar = t.v; return; }
      if (t.t === 'lit' || t.t === 'pct' || t.t === 'comma' || t.t === 'dot') pieces.push(itemText(t));
    };
    for (let k = 0; k < (hasInt ? intFirst : ns); k++) push(toks[k]);
    const numberless = hasInt && p === 0;
    if (hasInt) {
      const items = [];
      for (let k = intFirst; k <= intEnd; k++) {
        const t = toks[k];
        if (t.t === 'ph') items.push(t);
        else if (t.t === 'lit') items.push(t);
      }
      let digits = roundParts(whole, 0).int;
      const zeroPh = items.some(function (t) { return t.t === 'ph' && t.v === '0'; });
      if (whole === 0 && !zeroPh && !numberless) digits = '';
      pieces.push(layInteger(items, digits, toks.slice(intFirst, intEnd + 1).some(function (t) { return t.t === 'comma'; })));
      // With no whole part shown, the text before the numerator stays as
      // room only when the numerator pads with "?".
      const gap = digits === '' && numPhs.indexOf('?') < 0;
      for (let k = intEnd + 1; k < ns; k++) {
        const tx = itemText(toks[k]);
        if (gap) continue;
        pieces.push(numberless ? ' '.repeat(tx.length) : tx);
      }
    }
    const denWidth = fixedDen ? String(fixedDen).length : denPhs.length;
    if (numberless) {
      pieces.push(' '.repeat(numPhs.length + 1 + denWidth));
    } else {
      pieces.push(layInteger(numPhs.map(function (v) { return { t: 'ph', v: v }; }), roundParts(p, 0).int, false));
      pieces.push('/');
      if (fixedDen) pieces.push(String(fixedDen));
      else {
        // A "0" forces digits from its place on; "?" leaves room after.
        const zeroFrom = denPhs.indexOf('0');
        let d = padLeft(String(q), zeroFrom < 0 ? 0 : denPhs.length - zeroFrom, '0');
        const room = denPhs.filter(function (v) { return v !== '#'; }).length;
        while (d.length < room) d += ' ';
        pieces.push(d);
      }
    }
    if (denRest) pieces.push(denRest);
    for (let k = de; k < toks.length; k++) push(toks[k]);
    return { text: finish(pieces, fillAt, fillChar, width), nonzero: whole !== 0 || p !== 0 };
  }

  // ---- dates and times ----

  function pad2(n) { return n < 10 ? '0' + n : String(n); }

  function dateLayout(sec, n, width) {
    const toks = sec.toks;
    // Fractional seconds: the digits after a point, at most three.
    let subDigits = 0;
    for (let k = 0; k < toks.length; k++) {
      if (toks[k].t !== 'dot') continue;
      let c = 0;
      while (toks[k + 1 + c] && toks[k + 1 + c].t === 'ph' && toks[k + 1 + c].v === '0') c++;
      subDigits = Math.max(subDigits, Math.min(c, 3));
    }
    const unit = Math.pow(10, subDigits);
    // One rounding for the whole value, so every part agrees.
    const total = Math.round(n * 86400 * unit);
    const perDay = 86400 * unit;
    const day = Math.floor(total / perDay);
    const rest = total - day * perDay;
    const secs = Math.floor(rest / unit);
    const sub = rest - secs * unit;
    const SV = root.SheetValues;
    // A calendar part of a serial Excel shows no date for has no text.
    const calendarOk = SV.inCalendar(day);
    const date = calendarOk ? SV.civilOf(day) : { y: 0, m: 1, d: 1 };
    const year = date.y;
    if (sec.hasCalendar && !calendarOk) return '#NUM!';
    // Beyond exact whole units no part of the time means anything.
    if (!(Math.abs(total) <= Number.MAX_SAFE_INTEGER)) return '#NUM!';
    const hour = Math.floor(secs / 3600);
    const minute = Math.floor(secs / 60) % 60;
    const second = secs % 60;
    const twelve = toks.some(function (t) { return t.t === 'ampm'; });
    // "m" and "mm" are minutes after an hour or before a second; after a
    // second too, unless the section has shown its minutes already. Else
    // they are the month.
    let minuteShown = false;
    const isMinute = function (k) {
      for (let j = k - 1; j >= 0; j--) {
        const t = toks[j];
        if (t.t === 'date' || t.t === 'elapsed') {
          if (t.v[0] === 'h' || (t.v[0] === 's' && !minuteShown)) return true;
          break;
        }
      }
      for (let j = k + 1; j < toks.length; j++) {
        const t = toks[j];
        if (t.t === 'date' || t.t === 'elapsed') return t.v[0] === 's';
      }
      return false;
    };
    const pieces = [];
    let fillAt = -1, fillChar = '';
    for (let k = 0; k < toks.length; k++) {
      const t = toks[k];
      switch (t.t) {
        case 'fill': fillAt = pieces.length; fillChar = t.v; break;
        case 'lit': pieces.push(t.v); break;
        case 'dot': {
          let c = 0;
          while (toks[k + 1 + c] && toks[k + 1 + c].t === 'ph' && toks[k + 1 + c].v === '0') c++;
          if (c === 0) { pieces.push('.'); break; }
          const digits = padLeft(String(sub), subDigits, '0');
          pieces.push('.' + (digits + '000').slice(0, c).slice(0, Math.max(c, 0)));
          k += c;
          break;
        }
        case 'elapsed': {
          const whole = t.v === 'h' ? Math.floor(total / (3600 * unit))
            : t.v === 'm' ? Math.floor(total / (60 * unit)) : Math.floor(total / unit);
          pieces.push(padLeft(String(whole), t.n, '0'));
          break;
        }
        case 'ampm': {
          const pm = hour >= 12;
          if (t.v === 'AM/PM') pieces.push(pm ? 'PM' : 'AM');
          else pieces.push(pm ? t.v[2] : t.v[0]);
          break;
        }
        case 'date': {
          const v = t.v;
          const calendarPart = v[0] === 'y' || v[0] === 'd' || (v[0] === 'm' && !(v.length <= 2 && isMinute(k)));
          if (calendarPart && !calendarOk) return '#NUM!';
          switch (v[0]) {
            case 'y': pieces.push(v === 'yyyy' ? padLeft(String(year), 4, '0') : pad2(year % 100)); break;
            case 'm':
              if (v.length <= 2 && isMinute(k)) {
                pieces.push(v.length === 2 ? pad2(minute) : String(minute));
                minuteShown = true;
              }
              else {
                const mo = date.m - 1;
                if (v.length === 1) pieces.push(String(mo + 1));
                else if (v.length === 2) pieces.push(pad2(mo + 1));
                else if (v.length === 3) pieces.push(MONTHS[mo].slice(0, 3));
                else if (v.length === 4) pieces.push(MONTHS[mo]);
                else pieces.push(MONTHS[mo][0]);
              }
              break;
            case 'd': {
              const dd = date.d;
              if (v.length === 1) pieces.push(String(dd));
              else if (v.length === 2) pieces.push(pad2(dd));
              else if (v.length === 3) pieces.push(DAYS[SV.weekdayOf(day)].slice(0, 3));
              else pieces.push(DAYS[SV.weekdayOf(day)]);
              break;
            }
            case 'h': {
              let h = hour;
              if (twelve) { h = h % 12; if (h === 0) h = 12; }
              pieces.push(v === 'hh' ? pad2(h) : String(h));
              break;
            }
            default: pieces.push(v === 'ss' ? pad2(second) : String(second));
          }
          break;
        }
        case 'general': pieces.push(general(n)); break;
        default: pieces.push(itemText(t));
      }
    }
    return finish(pieces, fillAt, fillChar, width);
  }

  // ---- the public reader ----

  function format(value, code, opts) {
    if (code == null || typeof code !== 'string') return null;
    const width = opts && typeof opts.width === 'number' ? opts.width : 0;
    const trimmed = code.trim();
    if (trimmed === '') return '';
    if (!value || typeof value !== 'object') return null;
    if (/^general$/i.test(trimmed)) {
      switch (value.type) {
        case 'number': return general(value.n);
        case 'boolean': return value.b ? 'TRUE' : 'FALSE';
        case 'string': return value.s;
        default: return '';
      }
    }
    const c = compile(code);
    if (c.refuse) return null;
    const sections = c.sections;
    switch (value.type) {
      case 'string': {
        let sec = sections.length >= 4 ? sections[3] : null;
        if (!sec) sec = sections.find(function (s) { return s.hasAt; }) || null;
        if (!sec) return value.s;
        const pieces = [];
        let fillAt = -1, fillChar = '';
        for (const t of sec.toks) {
          if (t.t === 'at') pieces.push(value.s);
          else if (t.t === 'lit') pieces.push(t.v);
          else if (t.t === 'fill') { fillAt = pieces.length; fillChar = t.v; }
        }
        return finish(pieces, fillAt, fillChar, width);
      }
      case 'boolean': return value.b ? 'TRUE' : 'FALSE';
      case 'number': break;
      default: return null;
    }
    const n = value.n;
    if (typeof n !== 'number' || !isFinite(n)) return '#NUM!';
    const pick = chooseSection(sections, n);
    // A number that reaches no number section, or only the text section,
    // shows as General.
    if (!pick || pick.sec.hasAt) return general(n);
    const sec = pick.sec;
    if (sec.hasDate) {
      // A negative serial is no date; under an elapsed time it is a
      // duration, shown with its sign.
      if (n < 0 && sec.hasElapsed) {
        const t = dateLayout(sec, -n, width);
        return t === '#NUM!' ? t : '-' + t;
      }
      return dateLayout(sec, n, width);
    }
    const out = sec.hasBar ? fractionLayout(sec, Math.abs(n), width) : numberLayout(sec, Math.abs(n), width);
    if (n < 0 && pick.minus && out.nonzero) return '-' + out.text;
    return out.text;
  }

  // The sentence that says why a code is refused, or "" for a readable code.
  function refusal(code) {
    if (typeof code !== 'string') return 'The format code is not a text.';
    if (code.trim() === '' || /^general$/i.test(code.trim())) return '';
    const c = compile(code);
    return c.refuse || '';
  }

  // Whether a code shows a number's calendar day (not only a time of day or
  // an elapsed count).
  function showsDate(code) {
    const c = typeof code === 'string' ? compile(code) : null;
    return !!(c && c.sections && c.sections[0].hasCalendar);
  }

  function codeOf(kept) {
    if (typeof kept !== 'string') return null;
    const m = /^builtin:(\d+)$/.exec(kept);
    if (m) return Object.prototype.hasOwnProperty.call(BUILTIN, m[1]) ? BUILTIN[m[1]] : null;
    return kept;
  }

  const SheetNumFmt = {
    format: format,
    general: general,
    rnd: rnd,
    parts: roundParts,
    codeOf: codeOf,
    showsDate: showsDate,
    refusal: refusal,
  };

  root.SheetNumFmt = SheetNumFmt;
  if (typeof module === 'object' && module.exports) module.exports = SheetNumFmt;
})(typeof globalThis !== 'undefined' ? globalThis : this);
