'use strict';
// A family module of the function library: dates beside the date core,
// text, text splitting and regular expressions, database functions, cell
// and workbook information.
// Each family is one section with one table and one `add`.
// Publishes no global of its own: the rows join SheetFunctions.FUNCTIONS.
// Reads the globals SheetFunctions, SheetNumFmt, SheetRegex, SheetValues.
(function (root) {
  const SF = root.SheetFunctions;
  const SV = root.SheetValues;
  const H = SF.helpers;
  const R = SF.read;
  const add = SF.add;

  function err(code, message) { return SV.err(code, message); }
  function num(n) { return SV.num(n); }
  function row(min, max, run, flags) {
    const e = { min: min, max: max, run: run };
    if (flags) for (const k of Object.keys(flags)) e[k] = flags[k];
    return e;
  }

  // ================================================ dates

  // The day counts and year fractions of the date core, the one
  // implementation the financial family reads too.
  const dates = H.dates;
  const EXTRA_DATE_MSG = {
    yearfracBasis: 'YEARFRAC: the basis is 0 to 4',
    timevalueText: 'TIMEVALUE wants text',
    notTime: 'that is not a time',
  };

  add({
    // DAYS360(start_date, end_date, [method])
    DAYS360: row(2, 3, function (args) {
      const a = dates.dateOf(args[0]);
      if (typeof a !== 'number') return a;
      const b = dates.dateOf(args[1]);
      if (typeof b !== 'number') return b;
      return num(dates.days360(a, b, args.length > 2 && R.truthy(args[2])));
    }),
    // YEARFRAC(start_date, end_date, [basis])
    YEARFRAC: row(2, 3, function (args) {
      let a = dates.dateOf(args[0]);
      if (typeof a !== 'number') return a;
      let b = dates.dateOf(args[1]);
      if (typeof b !== 'number') return b;
      let basis = 0;
      if (args.length > 2) {
        basis = R.intArg(args[2]);
        if (typeof basis !== 'number') return basis;
      }
      if (!(basis >= 0 && basis <= 4)) return R.numErr(EXTRA_DATE_MSG.yearfracBasis);
      if (a > b) { const t = a; a = b; b = t; }
      return num(dates.yearFrac(a, b, basis));
    }),
    // TIMEVALUE(time_text)
    TIMEVALUE: row(1, 1, function (args) {
      const x = R.one(args[0]);
      if (R.isErrVal(x)) return x;
      if (x.type !== 'string') return R.bad(EXTRA_DATE_MSG.timevalueText);
      const t = dates.readTime(x.s);
      if (Number.isNaN(t)) return R.bad(EXTRA_DATE_MSG.notTime);
      const v = num(t);
      v.format = { kind: 'time' };
      return v;
    }),
  });

  // ================================================ text

  // Its own block, so that its names stay its own.
  {
    function bool(b) { return SV.bool(b); }
    const { one, numArg, intArg, given, bad, isErrVal, truthy, textArg } = R;
    const isRange = H.isRange;
    const TEXT_CAP = SF.TEXT_CAP;
    const TX_MSG = {
      tooMuch: SF.MSG.tooMuchText,
      notEncodable: 'that text has a character that cannot be encoded',
      splitDelimiter: 'TEXTSPLIT needs a delimiter',
      nothingLeft: 'nothing is left',
      instance: 'the instance number is not usable',
      patternRefused: 'that pattern cannot be used: ',
      returnMode: 'the return mode is 0, 1 or 2',
      notNumber: SF.MSG.valueNotNumber,
      roman: 'ROMAN wants 0 to 3999 and a form of 0 to 4',
      arabicLong: 'too long',
      notRoman: 'that is not a Roman numeral',
      baseLimits: 'BASE: a value is outside its limits',
      decimalBase: 'DECIMAL: the base is 2 to 36',
      decimalDigits: 'DECIMAL: that is not a number in that base',
      bahtLarge: 'BAHTTEXT reads amounts below 10^21',
      currency: 'that currency is not one of the euro currencies',
      triangulation: 'the triangulation precision is 3 or more',
    };
    function str(s) { return SV.str(s); }
    function textOfValue(v) { return SV.toText(v); }
    function capped(s) { return s.length > TEXT_CAP ? bad(TX_MSG.tooMuch) : str(s); }
    // The text of one argument, or its error.
    function textIn(a) {
      const v = one(a);
      return isErrVal(v) ? v : textOfValue(v);
    }

    // ---- text forms of values and blocks

    function quoted(s) { return '"' + s.replace(/"/g, '""') + '"'; }
    function cellText(v, strict) {
      if (!v || v.type === 'blank') return '';
      if (v.type === 'string') return strict ? quoted(v.s) : v.s;
      return textOfValue(v);
    }

    function arrayToText(args, ctx) {
      let strict = false;
      if (given(args, 1)) { const f = intArg(args[1]); strict = f === 1; }
      const g = R.gridArg(args[0], ctx);
      const parts = [];
      let len = strict ? 2 : 0;
      for (let i = 0; i < g.rows; i++) {
        for (let j = 0; j < g.cols; j++) {
          ctx.tick();
          const sep = i === 0 && j === 0 ? '' : strict ? (j === 0 ? ';' : ',') : ', ';
          const t = sep + cellText(g.get(i, j), strict);
          len += t.length;
          // A whole column is stopped at the cap, never built.
          if (len > TEXT_CAP) return bad(TX_MSG.tooMuch);
          parts.push(t);
        }
      }
      const body = parts.join('');
      return str(strict ? '{' + body + '}' : body);
    }

    function valueToText(args) {
      const v = one(args[0]);
      if (isErrVal(v)) return str(v.code);
      const strict = given(args, 1) && intArg(args[1]) === 1;
      return str(cellText(v, strict));
    }

    function encodeUrl(args) {
      const t = textArg(args[0]);
      if (isErrVal(t)) return t;
      let out;
      try {
        out = encodeURIComponent(t.s);
      } catch (e) {
        return bad(TX_MSG.notEncodable);
      }
      // Only the unreserved characters stay as they are.
      out = out.replace(/[!'()*]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase());
      return capped(out);
    }

    function hyperlink(args) {
      const link = one(args[0]);
      if (isErrVal(link)) return link;
      if (given(args, 1)) {
        const name = one(args[1]);
        return name.type === 'blank' ? num(0) : name;
      }
      return str(textOfValue(link));
    }

    function unchanged(args) { return textArg(args[0]); }

    // ---- text splitting

    const NOT_FOUND = () => R.NA();

    // The delimiters of an argument: texts, the empty ones dropped; or the
    // first error cell.
    function delimiters(a, ctx) {
      const out = [];
      if (a === undefined || (a && a.omitted)) return out;
      if (isRange(a)) {
        const g = ctx.grid(a);
        for (let i = 0; i < g.rows; i++) {
          for (let j = 0; j < g.cols; j++) {
            const v = g.get(i, j);
            if (isErrVal(v)) return v;
            const t = v ? textOfValue(v) : '';
            if (t !== '') out.push(t);
          }
        }
        return out;
      }
      if (isErrVal(a)) return a;
      const t = textOfValue(a);
      if (t !== '') out.push(t);
      return out;
    }

    // Lower case unit by unit, so positions stay those of the text as written.
    function lowerSame(s) {
      const l = s.toLowerCase();
      if (l.length === s.length) return l;
      let out = '';
      for (let k = 0; k < s.length; k++) {
        const c = s[k].toLowerCase();
        out += c.length === 1 ? c : s[k];
      }
      return out;
    }

    // A finder over one text for a list of delimiters: next(pos) gives the
    // earliest occurrence at or after pos, the longer one (then the one listed
    // first) on equal positions, as {at, len}, or null. Each delimiter's next
    // place is kept until the search passes it.
    function finder(text, list, fold) {
      const hay = fold ? lowerSame(text) : text;
      const needles = fold ? list.map(lowerSame) : list;
      const at = new Array(needles.length).fill(-2);
      return function next(pos) {
        let best = -1, bestLen = 0;
        for (let k = 0; k < needles.length; k++) {
          if (at[k] !== -1 && at[k] < pos) at[k] = hay.indexOf(needles[k], pos);
          const p = at[k];
          if (p < 0) continue;
          if (best < 0 || p < best || (p === best && needles[k].length > bestLen)) { best = p; bestLen = needles[k].length; }
        }
        return best < 0 ? null : { at: best, len: bestLen };
      };
    }

    function caseFree(args, i) {
      if (!given(args, i)) return false;
      const v = one(args[i]);
      return !isErrVal(v) && SV.toNumber(v) === 1;
    }

    // The pieces of a text cut at a list of delimiters, adding to `count`
    // (an object) and stopping once it passes `most`.
    function cut(text, list, fold, count, most) {
      if (!list.length) { count.n++; return [text]; }
      if (list.length === 1 && !fold) {
        // One delimiter cuts as the engine's own split does, stopped just
        // past the cap.
        const pieces = text.split(list[0], Math.max(1, most + 2 - count.n));
        count.n += pieces.length;
        return pieces;
      }
      const next = finder(text, list, fold);
      const out = [];
      let pos = 0;
      for (;;) {
        const d = next(pos);
        if (count.n++ > most) return out;
        if (!d) { out.push(text.slice(pos)); return out; }
        out.push(text.slice(pos, d.at));
        pos = d.at + d.len;
      }
    }

    function textSplit(args, ctx) {
      const t = textIn(args[0]);
      if (typeof t !== 'string') return t;
      const cols = delimiters(args[1], ctx);
      if (isErrVal(cols)) return cols;
      const rowsD = delimiters(args[2], ctx);
      if (isErrVal(rowsD)) return rowsD;
      if (!cols.length && !rowsD.length) return bad(TX_MSG.splitDelimiter);
      const ignore = truthy(args[3]);
      const fold = caseFree(args, 4);
      const pad = given(args, 5) ? one(args[5]) : NOT_FOUND();
      const count = { n: 0 };
      const lines = rowsD.length ? cut(t, rowsD, fold, count, ctx.cap) : [t];
      count.n = 0;
      const rows = [];
      let width = 0;
      for (const line of lines) {
        ctx.tick();
        let pieces = cut(line, cols, fold, count, ctx.cap);
        // The pieces alone past the cap: the block cannot be made.
        if (count.n > ctx.cap) return R.spillIfOver(ctx, count.n);
        if (ignore) {
          pieces = pieces.filter((p) => p !== '');
          if (!pieces.length) continue;
        }
        rows.push(pieces);
        if (pieces.length > width) width = pieces.length;
      }
      if (!rows.length) return err('#CALC!', TX_MSG.nothingLeft);
      const over = R.spillIfOver(ctx, rows.length * width);
      if (over) return over;
      const cells = new Array(rows.length * width);
      for (let i = 0; i < rows.length; i++) {
        const r = rows[i];
        for (let j = 0; j < width; j++) cells[i * width + j] = j < r.length ? str(r[j]) : pad;
      }
      return R.block(ctx, rows.length, width, cells);
    }

    // TEXTBEFORE and TEXTAFTER: the occurrence chosen, as {at, len}, or null.
    function textAround(after) {
      return function (args, ctx) {
        const t = textIn(args[0]);
        if (typeof t !== 'string') return t;
        const list = delimiters(args[1], ctx);
        if (isErrVal(list)) return list;
        let n = 1;
        if (given(args, 2)) { n = intArg(args[2]); if (typeof n !== 'number') return n; }
        const fold = caseFree(args, 3);
        const matchEnd = truthy(args[4]);
        const notFound = given(args, 5) ? one(args[5]) : NOT_FOUND();
        if (n === 0 || Math.abs(n) > t.length + 1) return bad(TX_MSG.instance);
        let occ = null;
        if (!list.length) {
          // An empty delimiter stands at the start, or at the end counting back.
          occ = n > 0 ? { at: 0, len: 0 } : { at: t.length, len: 0 };
        } else {
          const next = finder(t, list, fold);
          const found = [];
          let pos = 0;
          for (;;) {
            ctx.tick();
            const d = next(pos);
            if (!d) break;
            found.push(d);
            if (n > 0 && found.length === n) break;
            pos = d.at + d.len;
          }
          const k = Math.abs(n);
          if (found.length >= k) occ = n > 0 ? found[k - 1] : found[found.length - k];
          else if (matchEnd && k === found.length + 1) occ = n > 0 ? { at: t.length, len: 0 } : { at: 0, len: 0 };
        }
        if (!occ) return notFound;
        return str(after ? t.slice(occ.at + occ.len) : t.slice(0, occ.at));
      };
    }

    // ---- regular expressions

    const RX = root.SheetRegex;

    // The text, the compiled pattern and the clock of a call: {text, program,
    // tick} or an error value. The case argument is at position `caseAt`.
    function regexCall(args, ctx, caseAt, extra) {
      const t = textArg(args[0]);
      if (isErrVal(t)) return t;
      const p = textArg(args[1]);
      if (isErrVal(p)) return p;
      if (extra) { const e = extra(); if (e) return e; }
      let fold = false;
      if (given(args, caseAt)) {
        const c = numArg(args[caseAt]);
        if (typeof c !== 'number') return c;
        fold = c === 1;
      }
      const made = RX.compileSheet(p.s, fold);
      if (made.reason) return bad(TX_MSG.patternRefused + made.reason);
      if (t.s.length > RX.SHEET.textMost) return bad(RX.SHEET_MSG.textLong);
      return { text: t.s, program: made.program, tick: () => ctx.tick() };
    }

    function regexTest(args, ctx) {
      const c = regexCall(args, ctx, 2);
      if (isErrVal(c)) return c;
      return bool(c.program.exec(c.text, 0, c.tick) !== null);
    }

    function regexExtract(args, ctx) {
      let mode = 0;
      const c = regexCall(args, ctx, 3, function () {
        if (!given(args, 2)) return null;
        mode = intArg(args[2]);
        if (typeof mode !== 'number') return mode;
        return mode >= 0 && mode <= 2 ? null : bad(TX_MSG.returnMode);
      });
      if (isErrVal(c)) return c;
      const prog = c.program;
      if (mode === 1) {
        const all = prog.all(c.text, RX.SHEET.matchesMost, c.tick);
        if (!all.length) return R.NA();
        // One row, as Excel spills it (the oracle's REGEX.xlsx).
        return R.block(ctx, 1, all.length, all.map((m) => str(m[0])));
      }
      const m = prog.exec(c.text, 0, c.tick);
      if (m === null) return R.NA();
      if (mode === 0) return str(m[0]);
      if (prog.groups === 0) return R.NA();
      const cells = [];
      for (let g = 1; g <= prog.groups; g++) cells.push(str(m[g] === undefined ? '' : m[g]));
      return R.block(ctx, 1, cells.length, cells);
    }

    // A replacement as pieces: texts, and group numbers for $0 to $9.
    function replacementPieces(rep) {
      const out = [];
      let lit = '';
      for (let k = 0; k < rep.length; k++) {
        const ch = rep[k];
        if (ch === '$' && k + 1 < rep.length) {
          const nx = rep[k + 1];
          if (nx === '$') { lit += '$'; k++; continue; }
          if (nx >= '0' && nx <= '9') {
            if (lit) { out.push(lit); lit = ''; }
            out.push(nx.charCodeAt(0) - 48);
            k++;
            continue;
          }
        }
        lit += ch;
      }
      if (lit) out.push(lit);
      return out;
    }

    function regexReplace(args, ctx) {
      let rep = '', occurrence = 0;
      const c = regexCall(args, ctx, 4, function () {
        const r = textArg(args[2]);
        if (isErrVal(r)) return r;
        rep = r.s;
        if (given(args, 3)) {
          occurrence = intArg(args[3]);
          if (typeof occurrence !== 'number') return occurrence;
        }
        return null;
      });
      if (isErrVal(c)) return c;
      const prog = c.program, text = c.text;
      const most = occurrence > 0 ? Math.min(occurrence, RX.SHEET.matchesMost) : RX.SHEET.matchesMost;
      const all = prog.all(text, most, c.tick);
      let chosen;
      if (occurrence === 0) chosen = all;
      else {
        const k = occurrence > 0 ? occurrence - 1 : all.length + occurrence;
        if (k < 0 || k >= all.length) return str(text);
        chosen = [all[k]];
      }
      const pieces = replacementPieces(rep);
      const parts = [];
      let len = 0, last = 0;
      const put = (s) => { len += s.length; parts.push(s); return len <= TEXT_CAP; };
      for (const m of chosen) {
        if (!put(text.slice(last, m.index))) return bad(TX_MSG.tooMuch);
        for (const p of pieces) {
          const s = typeof p === 'string' ? p : (p <= prog.groups && m[p] !== undefined ? m[p] : '');
          if (!put(s)) return bad(TX_MSG.tooMuch);
        }
        last = m.end;
      }
      if (!put(text.slice(last))) return bad(TX_MSG.tooMuch);
      return str(parts.join(''));
    }

    // ---- numerals and currency

    function groupThousands(int) { return int.replace(/\B(?=(\d{3})+(?!\d))/g, ','); }

    function dollar(args) {
      const x = numArg(args[0]);
      if (typeof x !== 'number') return x;
      let d = 2;
      if (given(args, 1)) { d = intArg(args[1]); if (typeof d !== 'number') return d; }
      d = Math.max(-15, Math.min(127, d));
      const a = Math.abs(x);
      let r;
      if (d >= 0) {
        const s = Math.pow(10, d), scaled = a * s;
        r = isFinite(scaled) ? Math.round(scaled + (scaled !== 0 ? 1e-9 : 0)) / s : a;
        if (!isFinite(r)) r = a;
      } else {
        const s = Math.pow(10, -d);
        r = Math.round(a / s) * s;
      }
      const p = root.SheetNumFmt.parts(r, Math.max(d, 0));
      const body = '$' + groupThousands(p.int) + (p.frac ? '.' + p.frac : '');
      return capped(x < 0 && r !== 0 ? '(' + body + ')' : body);
    }

    const ROMAN_LETTERS = 'MDCLXVI';
    const ROMAN_VALUES = [1000, 500, 100, 50, 10, 5, 1];

    function roman(args) {
      const n = intArg(args[0]);
      if (typeof n !== 'number') return n;
      let form = 0;
      if (args.length > 1) {
        const f = one(args[1]);
        if (isErrVal(f)) return f;
        if (f.type === 'boolean') form = f.b ? 0 : 4;
        else {
          const x = numArg(f);
          if (typeof x !== 'number') return x;
          form = Math.trunc(x);
        }
      }
      if (n < 0 || n >= 4000 || form < 0 || form > 4) return bad(TX_MSG.roman);
      let val = n, out = '';
      for (let i = 0; i <= 3; i++) {
        const index = 2 * i;
        const digit = Math.floor(val / ROMAN_VALUES[index]);
        if (digit % 5 === 4) {
          const index2 = digit === 4 ? index - 1 : index - 2;
          let sub = index;
          for (let steps = 1; steps <= form; steps++) {
            if (index + steps > 6 || ROMAN_VALUES[index2] - ROMAN_VALUES[index + steps] > val) break;
            sub = index + steps;
          }
          out += ROMAN_LETTERS[sub] + ROMAN_LETTERS[index2];
          val += ROMAN_VALUES[sub] - ROMAN_VALUES[index2];
        } else {
          if (digit > 4) out += ROMAN_LETTERS[index - 1];
          out += ROMAN_LETTERS[index].repeat(digit % 5);
          val %= ROMAN_VALUES[index];
        }
      }
      return str(out);
    }

    function arabic(args) {
      const t = textArg(args[0]);
      if (isErrVal(t)) return t;
      let s = t.s.trim().toUpperCase();
      if (s.length > 255) return bad(TX_MSG.arabicLong);
      let sign = 1;
      if (s[0] === '-') { sign = -1; s = s.slice(1); }
      let total = 0;
      for (let k = 0; k < s.length; k++) {
        const v = ROMAN_VALUES[ROMAN_LETTERS.indexOf(s[k])];
        if (v === undefined) return bad(TX_MSG.notRoman);
        const nx = k + 1 < s.length ? ROMAN_VALUES[ROMAN_LETTERS.indexOf(s[k + 1])] : undefined;
        total += nx !== undefined && nx > v ? -v : v;
      }
      return num(total === 0 ? 0 : sign * total);
    }

    function base(args) {
      const got = [];
      for (let k = 0; k < 3; k++) {
        if (k === 2 && !given(args, 2)) { got.push(0); break; }
        const x = intArg(args[k]);
        if (typeof x !== 'number') return x;
        got.push(x);
      }
      const [n, radix, width] = got;
      if (!(n >= 0 && n <= 9007199254740991) || radix < 2 || radix > 36 || width < 0 || width > 255) {
        return err('#NUM!', TX_MSG.baseLimits);
      }
      return str(n.toString(radix).toUpperCase().padStart(width, '0'));
    }

    function decimal(args) {
      const t = textArg(args[0]);
      if (isErrVal(t)) return t;
      const radix = intArg(args[1]);
      if (typeof radix !== 'number') return radix;
      if (radix < 2 || radix > 36) return err('#NUM!', TX_MSG.decimalBase);
      const s = t.s.trim().toUpperCase();
      let total = 0;
      for (let k = 0; k < s.length; k++) {
        const c = s.charCodeAt(k);
        const d = c >= 48 && c <= 57 ? c - 48 : c >= 65 && c <= 90 ? c - 55 : 99;
        if (d >= radix) return err('#NUM!', TX_MSG.decimalDigits);
        total = total * radix + d;
      }
      return num(total);
    }

    const THAI_DIGITS = ['ศูนย์', 'หนึ่ง', 'สอง', 'สาม', 'สี่', 'ห้า', 'หก', 'เจ็ด', 'แปด', 'เก้า'];
    const THAI_PLACES = ['', 'สิบ', 'ร้อย', 'พัน', 'หมื่น', 'แสน'];
    const THAI = { twenty: 'ยี่', oneUnit: 'เอ็ด', million: 'ล้าน', baht: 'บาท', satang: 'สตางค์', exact: 'ถ้วน', minus: 'ลบ' };

    // Up to six digits said in Thai; `higher`: a higher group was said before.
    function thaiGroup(digits, higher) {
      const g = digits.replace(/^0+/, '');
      let out = '';
      for (let k = 0; k < g.length; k++) {
        const d = g.charCodeAt(k) - 48, p = g.length - 1 - k;
        if (d === 0) continue;
        if (p === 1) out += (d === 1 ? '' : d === 2 ? THAI.twenty : THAI_DIGITS[d]) + THAI_PLACES[1];
        else if (p === 0) out += d === 1 && (g.length > 1 || higher) ? THAI.oneUnit : THAI_DIGITS[d];
        else out += THAI_DIGITS[d] + THAI_PLACES[p];
      }
      return out;
    }

    function bahtText(args) {
      const x = numArg(args[0]);
      if (typeof x !== 'number') return x;
      if (!(Math.abs(x) < 1e21)) return bad(TX_MSG.bahtLarge);
      const total = Math.round(Math.abs(x) * 100);
      const baht = BigInt(Math.floor(total / 100)).toString();
      const satang = total % 100;
      let out = x < 0 && total !== 0 ? THAI.minus : '';
      if (baht !== '0' || satang === 0) {
        if (baht === '0') out += THAI_DIGITS[0];
        else {
          const groups = [];
          for (let end = baht.length; end > 0; end -= 6) groups.unshift(baht.slice(Math.max(0, end - 6), end));
          groups.forEach((g, k) => {
            out += thaiGroup(g, k > 0);
            if (k < groups.length - 1) out += THAI.million;
          });
        }
        out += THAI.baht;
      }
      out += satang === 0 ? THAI.exact : thaiGroup(String(satang), false) + THAI.satang;
      return str(out);
    }

    // Units of each currency to one euro, and the decimals of its result.
    const EURO = {
      BEF: [40.3399, 0], LUF: [40.3399, 0], DEM: [1.95583, 2], ESP: [166.386, 0], FRF: [6.55957, 2],
      IEP: [0.787564, 2], ITL: [1936.27, 0], NLG: [2.20371, 2], ATS: [13.7603, 2], PTE: [200.482, 0],
      FIM: [5.94573, 2], GRD: [340.75, 0], EUR: [1, 2], SIT: [239.64, 2],
    };
    // Halves away from zero.
    function roundAway(x, d) {
      const s = Math.pow(10, d);
      return Math.sign(x) * Math.round(Math.abs(x) * s + 1e-9) / s;
    }

    function euroConvert(args) {
      const x = numArg(args[0]);
      if (typeof x !== 'number') return x;
      const codes = [];
      for (const k of [1, 2]) {
        const v = one(args[k]);
        if (isErrVal(v)) return v;
        const code = textOfValue(v).toUpperCase();
        if (!Object.prototype.hasOwnProperty.call(EURO, code)) return bad(TX_MSG.currency);
        codes.push(code);
      }
      const full = truthy(args[3]);
      let tri = null;
      if (given(args, 4)) {
        tri = intArg(args[4]);
        if (typeof tri !== 'number') return tri;
        if (tri < 3) return bad(TX_MSG.triangulation);
      }
      const [from, to] = codes;
      const target = EURO[to];
      if (from === to) return num(full ? x : roundAway(x, target[1]));
      let euros = x / EURO[from][0];
      if (from !== 'EUR' && to !== 'EUR' && tri !== null && euros !== 0) {
        const scale = Math.pow(10, tri - 1 - Math.floor(Math.log10(Math.abs(euros))));
        euros = Math.round(euros * scale) / scale;
      }
      const out = euros * target[0];
      return num(full ? out : roundAway(out, target[1]));
    }

    add({
      // ARRAYTOTEXT(array, [format])
      ARRAYTOTEXT: row(1, 2, arrayToText),
      // VALUETOTEXT(value, [format])
      VALUETOTEXT: row(1, 2, valueToText),
      // ENCODEURL(text)
      ENCODEURL: row(1, 1, encodeUrl),
      // HYPERLINK(link_location, [friendly_name])
      HYPERLINK: row(1, 2, hyperlink),
      // ASC(text)
      ASC: row(1, 1, unchanged),
      // DBCS(text)
      DBCS: row(1, 1, unchanged),
      // JIS(text)
      JIS: row(1, 1, unchanged),
      // PHONETIC(reference)
      PHONETIC: row(1, 1, unchanged),
      // TEXTSPLIT(text, col_delimiter, [row_delimiter], [ignore_empty], [match_mode], [pad_with])
      TEXTSPLIT: row(2, 6, textSplit),
      // TEXTBEFORE(text, delimiter, [instance_num], [match_mode], [match_end], [if_not_found])
      TEXTBEFORE: row(2, 6, textAround(false)),
      // TEXTAFTER(text, delimiter, [instance_num], [match_mode], [match_end], [if_not_found])
      TEXTAFTER: row(2, 6, textAround(true)),
      // REGEXTEST(text, pattern, [case_sensitivity])
      REGEXTEST: row(2, 3, regexTest),
      // REGEXEXTRACT(text, pattern, [return_mode], [case_sensitivity])
      REGEXEXTRACT: row(2, 4, regexExtract),
      // REGEXREPLACE(text, pattern, replacement, [occurrence], [case_sensitivity])
      REGEXREPLACE: row(3, 5, regexReplace),
      // DOLLAR(number, [decimals])
      DOLLAR: row(1, 2, dollar),
      // ROMAN(number, [form])
      ROMAN: row(1, 2, roman),
      // ARABIC(text)
      ARABIC: row(1, 1, arabic),
      // BASE(number, radix, [min_length])
      BASE: row(2, 3, base),
      // DECIMAL(text, radix)
      DECIMAL: row(2, 2, decimal),
      // BAHTTEXT(number)
      BAHTTEXT: row(1, 1, bahtText),
      // EUROCONVERT(number, source, target, [full_precision], [triangulation_precision])
      EUROCONVERT: row(3, 5, euroConvert),
    });
    // The byte-counting names count characters, as Excel does for languages
    // without double-byte characters: the very entries of the counting ones.
    for (const [b, c] of [['LEFTB', 'LEFT'], ['RIGHTB', 'RIGHT'], ['MIDB', 'MID'], ['LENB', 'LEN'],
      ['FINDB', 'FIND'], ['SEARCHB', 'SEARCH'], ['REPLACEB', 'REPLACE']]) SF.alias(b, c);
  }

  // ================================================ database

  // The section's own names stay inside it.
  {
    const DB_MSG = {
      noNumbers: 'no numbers',
      tooFew: 'too few numbers',
      noRecord: 'no record matches',
      manyRecords: 'more than one record matches',
      columnOutside: 'that column is not in the database',
      noColumnNamed: 'no column has that name',
      notColumn: 'that is not a column',
      criteriaColumn: 'a criteria column has no matching column in the database',
    };

    function isBlankValue(v) { return !v || v.type === 'blank'; }
    // A criteria text without an operator picks the texts that begin with it,
    // as Excel's criteria ranges do ("East" picks "Eastern" too); one that
    // reads as a number, a boolean or a date is that value.
    function criterion(c) {
      if (c.type !== 'string' || /^\s*[<>=]/.test(c.s) || SV.literal(c.s).type !== 'string') return c;
      return SV.str(c.s + '*');
    }
    function lowerText(v) { return R.textOf(v).toLowerCase(); }

    // The rows of a block worth reading: a range stops at its sheet's last
    // used row, and the records past it, all empty, are counted, not read.
    function readRows(v, grid) {
      if (!H.isRange(v) || v.isArray || !v.store || typeof v.store.used !== 'function') return grid.rows;
      return Math.max(0, Math.min(grid.rows, v.store.used().rows - v.r1));
    }

    // The kept columns of a running recalculation, beside the engine's
    // column cache of the store (so they go when it goes); null outside one,
    // while circular references settle, and while OFFSET and INDIRECT are
    // worked out in passes that may read a block before it is done.
    function keptColumns(store, ctx) {
      const X = root.SheetEvalValues;
      const e = ctx && ctx.engine;
      if (!X || !X.live || X.live.cache === null || X.live.probe !== null || !e || !e.dynamic || e.dynamic.size > 0) return null;
      let sc = X.live.cache.get(store);
      if (sc === undefined) { sc = { cols: new Map(), reads: new Map() }; X.live.cache.set(store, sc); }
      if (sc.records === undefined) sc.records = new Map();
      return sc.records;
    }

    // The cells of a database column by record, for the columns a call reads:
    // a range's column is read once, through the engine's column cache, not
    // looked up cell by cell for every record, and a column of DSUM formulas
    // over one database shares it within a recalculation.
    function columnsOf(v, grid, last, ctx) {
      const made = new Map();
      const onSheet = H.isRange(v) && !v.isArray && v.store && typeof v.column === 'function';
      const kept = onSheet ? keptColumns(v.store, ctx) : null;
      return function (j) {
        let col = made.get(j);
        if (col !== undefined) return col;
        const k = kept === null ? null : (v.c1 + j) + ':' + v.r1 + ':' + last;
        if (k !== null) col = kept.get(k);
        if (col === undefined) {
          col = new Array(last).fill(null);
          if (onSheet) v.column(j + 1).each(function (x, i) { if (i < last) col[i] = x; });
          else for (let i = 0; i < last; i++) col[i] = grid.get(i, j);
          if (k !== null) kept.set(k, col);
        }
        made.set(j, col);
        return col;
      };
    }

    // The chosen records' values of the field: {values, tail, tailValue} where
    // `tail` more records, empty ones past the used rows, were chosen too and
    // each gives `tailValue`; or {error}.
    function choose(args, ctx) {
      const db = R.gridArg(args[0], ctx), crit = R.gridArg(args[2], ctx);
      const names = [];
      for (let j = 0; j < db.cols; j++) names.push(lowerText(db.get(0, j)));
      // The field: a column, or none when left out.
      let field = -1;
      if (!R.given(args, 1)) {
        field = null;
      } else {
        const f = R.one(args[1]);
        if (f.type === 'error') return { error: f };
        if (f.type === 'number') {
          const k = Math.trunc(f.n);
          if (!(k >= 1 && k <= db.cols)) return { error: R.bad(DB_MSG.columnOutside) };
          field = k - 1;
        } else if (f.type === 'string') {
          field = names.indexOf(f.s.toLowerCase());
          if (field < 0) return { error: R.bad(DB_MSG.noColumnNamed) };
        } else {
          return { error: R.bad(DB_MSG.notColumn) };
        }
      }
      // The criteria rows: each a list of [column, test]. A criteria cell
      // that holds a number, a boolean or a date is compared as that value,
      // so no digits are lost to a text of it.
      const critRows = Math.min(crit.rows, readRows(args[2], crit));
      const groups = [];
      let open = crit.rows > critRows && crit.rows > 1;
      for (let i = 1; i < critRows; i++) {
        const tests = [];
        for (let j = 0; j < crit.cols; j++) {
          ctx.tick();
          const c = crit.get(i, j);
          if (isBlankValue(c) || (c.type === 'string' && c.s === '')) continue;
          const col = names.indexOf(lowerText(crit.get(0, j)));
          if (col < 0) return { error: R.bad(DB_MSG.criteriaColumn) };
          const test = H.condition(criterion(c));
          if (test.error) return { error: test.error };
          tests.push([col, test]);
        }
        if (tests.length === 0) open = true;
        groups.push(tests);
      }
      const all = crit.rows <= 1 || open;
      const last = readRows(args[0], db);
      const column = columnsOf(args[0], db, last, ctx);
      const cols = groups.map((tests) => tests.map((t) => column(t[0])));
      const fns = groups.map((tests) => tests.map((t) => t[1]));
      const chosenRow = function (i) {
        if (all) return true;
        for (let g = 0; g < cols.length; g++) {
          const cg = cols[g], fg = fns[g];
          let ok = true;
          for (let t = 0; t < cg.length; t++) {
            const v = cg[t][i];
            if (isBlankValue(v) || !fg[t](v)) { ok = false; break; }
          }
          if (ok) return true;
        }
        return false;
      };
      const one1 = num(1), blankV = R.one(null);
      const fieldCol = field === null ? null : column(field);
      const values = [];
      for (let i = 1; i < last; i++) {
        ctx.tick();
        if (!chosenRow(i)) continue;
        values.push(fieldCol === null ? one1 : fieldCol[i] || blankV);
      }
      // Records past the used rows are empty: only a criteria row without
      // conditions chooses them.
      const tail = all ? Math.max(0, db.rows - Math.max(last, 1)) : 0;
      return { values: values, tail: tail, tailValue: field === null ? one1 : blankV };
    }

    // A database function: `fn` of the chosen values and their numbers.
    function database(fn) {
      return row(3, 3, function (args, ctx) {
        const c = choose(args, ctx);
        if (c.error) return c.error;
        const ones = c.tail > 0 && c.tailValue.type === 'number' ? c.tail : 0;
        const nums = new Float64Array(c.values.length + ones);
        let n = 0, filled = 0;
        for (const v of c.values) {
          if (v.type === 'error') return v;
          if (v.type === 'number') nums[n++] = v.n;
          if (v.type !== 'blank') filled++;
        }
        for (let i = 0; i < ones; i++) { ctx.tick(); nums[n++] = 1; }
        filled += ones;
        return fn(nums.subarray(0, n), { values: c.values, filled: filled, records: c.values.length + c.tail });
      });
    }
    function dbSpread(sample, root2) {
      return database(function (xs) {
        if (xs.length < (sample ? 2 : 1)) return err('#DIV/0!', sample ? DB_MSG.tooFew : DB_MSG.noNumbers);
        let s = 0;
        for (const x of xs) s += x;
        const m = s / xs.length;
        let d = 0;
        for (const x of xs) d += (x - m) * (x - m);
        const v = d / (sample ? xs.length - 1 : xs.length);
        return num(root2 ? Math.sqrt(v) : v);
      });
    }

    add({
      // DSUM(database, field, criteria)
      DSUM: database(function (xs) { let s = 0; for (const x of xs) s += x; return num(s); }),
      // DAVERAGE(database, field, criteria)
      DAVERAGE: database(function (xs) {
        if (!xs.length) return err('#DIV/0!', DB_MSG.noNumbers);
        let s = 0;
        for (const x of xs) s += x;
        return num(s / xs.length);
      }),
      // DCOUNT(database, [field], criteria)
      DCOUNT: database(function (xs) { return num(xs.length); }),
      // DCOUNTA(database, [field], criteria)
      DCOUNTA: database(function (xs, c) { return num(c.filled); }),
      // DMAX(database, field, criteria)
      DMAX: database(function (xs) { let m = -Infinity; for (const x of xs) if (x > m) m = x; return num(xs.length ? m : 0); }),
      // DMIN(database, field, criteria)
      DMIN: database(function (xs) { let m = Infinity; for (const x of xs) if (x < m) m = x; return num(xs.length ? m : 0); }),
      // DPRODUCT(database, field, criteria)
      DPRODUCT: database(function (xs) { let p = 1; for (const x of xs) p *= x; return num(xs.length ? p : 0); }),
      // DSTDEV(database, field, criteria)
      DSTDEV: dbSpread(true, true),
      // DSTDEVP(database, field, criteria)
      DSTDEVP: dbSpread(false, true),
      // DVAR(database, field, criteria)
      DVAR: dbSpread(true, false),
      // DVARP(database, field, criteria)
      DVARP: dbSpread(false, false),
      // DGET(database, field, criteria)
      DGET: database(function (xs, c) {
        if (c.records === 0) return err('#VALUE!', DB_MSG.noRecord);
        if (c.records > 1) return R.numErr(DB_MSG.manyRecords);
        return c.values[0];
      }),
    });
  }

  // ================================================ cell and workbook information

  // The section's own names stay inside it.
  {
    const INFO_MSG = {
      refWanted: 'a reference was wanted',
      cellUnknown: 'CELL does not know ',
    };
    const INFO_TYPES = {
      recalc: 'Automatic',
      release: '16.0',
      system: 'pcdos',
      osversion: 'Windows (32-bit) NT 10.00',
      origin: '$A:$A$1',
      directory: '',
    };

    function columnLetters(c) {
      let s = '';
      for (let n = c + 1; n > 0; n = Math.floor((n - 1) / 26)) s = String.fromCharCode(65 + (n - 1) % 26) + s;
      return s;
    }
    // A located reference on a sheet, or the error to answer.
    function isBlankValue(v) { return !v || v.type === 'blank'; }
    function located(ctx, i, args) {
      const v = place(ctx, i, args);
      if (v && v.type === 'error') return v;
      if (!H.isRange(v) || v.isArray || !v.store) return R.bad(INFO_MSG.refWanted);
      return v;
    }
    // What an argument points at. One that arrived as a range is used as it
    // came (an OFFSET or INDIRECT there was evaluated as a place, which makes
    // no cycle); anything else is located from the formula.
    function place(ctx, i, args) {
      const v = args[i];
      return H.isRange(v) && !v.isArray && v.store ? v : ctx.locate(i);
    }
    function sheetNumber(ctx, id) { return num(ctx.sheets().indexOf(id) + 1); }

    function cell(args, ctx) {
      const t = R.one(args[0]);
      if (t.type === 'error') return t;
      const type = R.textOf(t).toLowerCase();
      let c, r, value;
      if (R.given(args, 1)) {
        const ref = located(ctx, 1, args);
        if (ref.type === 'error') return ref;
        c = ref.c1; r = ref.r1;
        value = ref.store.value(c, r);
      } else {
        if (!ctx.here) return R.NA();
        c = ctx.here.col; r = ctx.here.row;
        value = R.one(null);
      }
      switch (type) {
        case 'address': return SV.str('$' + columnLetters(c) + '$' + (r + 1));
        case 'col': return num(c + 1);
        case 'row': return num(r + 1);
        case 'contents': return value;
        case 'type': return SV.str(isBlankValue(value) ? 'b' : value.type === 'string' ? 'l' : 'v');
        case 'filename': case 'prefix': return SV.str('');
        case 'protect': return num(1);
        case 'format': return SV.str('G');
        case 'color': case 'parentheses': return num(0);
        case 'width': return num(8);
        default: return R.bad(INFO_MSG.cellUnknown + type);
      }
    }

    // SHEET: a reference gives its sheet's number, whatever its cell holds;
    // a text that is not a reference names a sheet.
    function sheet(args, ctx) {
      if (!R.given(args, 0)) return sheetNumber(ctx, ctx.home);
      const loc = place(ctx, 0, args);
      if (H.isRange(loc) && !loc.isArray && loc.store) return sheetNumber(ctx, loc.sheet);
      const v = R.one(args[0]);
      if (v.type === 'string') {
        const id = ctx.sheetId(v.s);
        return id === null ? R.NA() : sheetNumber(ctx, id);
      }
      if (v.type === 'error') return v;
      return loc && loc.type === 'error' ? loc : R.bad(INFO_MSG.refWanted);
    }

    // Reference arguments arrive as places: a reference written there as a
    // one-cell range, what OFFSET or INDIRECT reach as the range itself.
    const REFS = { refs: true, places: true, lists: true };
    add({
      // TYPE(value)
      TYPE: row(1, 1, function (args) {
        const v = args[0];
        if (H.isRange(v) && v.length > 1) return num(64);
        const x = R.one(v);
        return num(x.type === 'error' ? 16 : x.type === 'string' ? 2 : x.type === 'boolean' ? 4 : 1);
      }),
      // ISREF(value)
      ISREF: row(1, 1, function (args, ctx) {
        const v = place(ctx, 0, args);
        return SV.bool(H.isRange(v) && !v.isArray && !!v.store);
      }, REFS),
      // ISFORMULA(reference)
      ISFORMULA: row(1, 1, function (args, ctx) {
        const ref = located(ctx, 0, args);
        if (ref.type === 'error') return ref;
        return SV.bool(ref.store.src(ref.c1, ref.r1).charAt(0) === '=');
      }, REFS),
      // FORMULATEXT(reference)
      FORMULATEXT: row(1, 1, function (args, ctx) {
        const ref = located(ctx, 0, args);
        if (ref.type === 'error') return ref;
        const src = ref.store.src(ref.c1, ref.r1);
        return src.charAt(0) === '=' ? SV.str(src) : R.NA();
      }, REFS),
      // AREAS(reference)
      AREAS: row(1, 1, function (args, ctx) {
        const ref = located(ctx, 0, args);
        return ref.type === 'error' ? ref : num(1);
      }, REFS),
      // SHEET([value])
      SHEET: row(0, 1, sheet, REFS),
      // SHEETS([reference])
      SHEETS: row(0, 1, function (args, ctx) {
        return num(R.given(args, 0) ? 1 : ctx.sheets().length);
      }, REFS),
      // ISOMITTED(argument)
      ISOMITTED: row(1, 1, function (args) { return SV.bool(!!args[0] && !!args[0].omitted); }),
      // CELL(info_type, [reference])
      CELL: row(1, 2, cell, REFS),
      // INFO(type_text)
      INFO: row(1, 1, function (args, ctx) {
        const t = R.one(args[0]);
        if (t.type === 'error') return t;
        const type = R.textOf(t).toLowerCase();
        if (type === 'numfile') return num(ctx.sheets().length);
        return Object.prototype.hasOwnProperty.call(INFO_TYPES, type) ? SV.str(INFO_TYPES[type]) : R.NA();
      }),
    });
  }

  // ================================================ block shaping and functions that call a lambda

})(typeof globalThis !== 'undefined' ? globalThis : this);
