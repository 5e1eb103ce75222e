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
      noRecords: 'the database has no records below its names',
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
      if (db.error) return { error: db.error };
      if (db.rows < 2) return { error: R.bad(DB_MSG.noRecords) };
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
        // A condition under an empty name, as in Excel, chooses no record.
        let never = false;
        for (let j = 0; j < crit.cols; j++) {
          ctx.tick();
          const c = crit.get(i, j);
          if (isBlankValue(c) || (c.type === 'string' && c.s === '')) continue;
          const head = crit.get(0, j);
          if (isBlankValue(head) || (head.type === 'string' && head.s === '')) { never = true; continue; }
          const col = names.indexOf(lowerText(head));
          if (col < 0) return { error: R.bad(DB_MSG.criteriaColumn) };
          const test = H.condition(criterion(c));
          if (test.error) return { error: test.error };
          tests.push([col, test]);
        }
        if (never) continue;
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

  const SHAPE_MSG = {
    takeNothing: 'TAKE of nothing',
    noCells: 'the result has no cells',
    ignoreCode: 'the second value is 0 to 3',
    nothingLeft: 'nothing is left',
    vector: 'a row or a column was wanted',
    lineLength: 'the length of a line must be at least 1',
    notInBlock: 'that line is not in the block',
    expandSmaller: 'EXPAND cannot make the block smaller',
    trimModes: 'the trim modes are 0 to 3',
  };
  function blankish(v) { return !v || v.type === 'blank'; }
  function emptyish(v) { return blankish(v) || (v.type === 'string' && v.s === ''); }
  function cellOr(v) { return v == null ? SV.BLANK : v; }
  // The pad of WRAPROWS, WRAPCOLS and EXPAND: one value, or the filler.
  function padOf(args, i) {
    if (!R.given(args, i)) return R.NA();
    return R.one(args[i]);
  }
  // A count argument given at i, or `fallback`; a number or an error.
  function countAt(args, i, fallback) {
    return R.given(args, i) ? R.intArg(args[i]) : fallback;
  }

  function take(args, ctx) {
    const g = R.gridArg(args[0], ctx);
    const spans = [];
    for (const [i, size] of [[1, g.rows], [2, g.cols]]) {
      const n = countAt(args, i, size);
      if (typeof n !== 'number') return n;
      if (n === 0) return err('#CALC!', SHAPE_MSG.takeNothing);
      spans.push(n > 0 ? [0, Math.min(n, size)] : [size - Math.min(-n, size), size]);
    }
    return R.part(ctx, g, spans[0][0], spans[0][1], spans[1][0], spans[1][1]);
  }

  function drop(args, ctx) {
    const g = R.gridArg(args[0], ctx);
    const spans = [];
    for (const [i, size] of [[1, g.rows], [2, g.cols]]) {
      const n = countAt(args, i, 0);
      if (typeof n !== 'number') return n;
      spans.push(n >= 0 ? [Math.min(n, size), size] : [0, size - Math.min(-n, size)]);
    }
    return R.part(ctx, g, spans[0][0], spans[0][1], spans[1][0], spans[1][1]);
  }

  // VSTACK and HSTACK: the blocks one after another, short lines padded.
  function stack(across) {
    return function (args, ctx) {
      const grids = args.map(function (a) { return R.gridArg(a, ctx); });
      let along = 0, wide = 0;
      for (const g of grids) {
        along += across ? g.cols : g.rows;
        wide = Math.max(wide, across ? g.rows : g.cols);
      }
      const rows = across ? wide : along, cols = across ? along : wide;
      const over = R.spillIfOver(ctx, rows * cols);
      if (over) return over;
      const cells = new Array(rows * cols);
      const filler = R.NA();
      let at = 0;
      for (const g of grids) {
        for (let i = 0; i < g.rows; i++) for (let j = 0; j < g.cols; j++) {
          const r = across ? i : at + i, c = across ? at + j : j;
          cells[r * cols + c] = cellOr(g.get(i, j));
        }
        at += across ? g.cols : g.rows;
      }
      for (let i = 0; i < cells.length; i++) if (cells[i] === undefined) cells[i] = filler;
      return R.block(ctx, rows, cols, cells);
    };
  }

  // TOCOL and TOROW. Leaving blanks out of a range visits only the cells
  // that hold something, so TOCOL(A:A, 1) reads what the column holds.
  function flatten(asRow) {
    return function (args, ctx) {
      const ignore = countAt(args, 1, 0);
      if (typeof ignore !== 'number') return ignore;
      if (!(ignore >= 0 && ignore <= 3)) return R.bad(SHAPE_MSG.ignoreCode);
      const byCol = args.length > 2 && R.truthy(args[2]);
      const dropBlank = (ignore & 1) !== 0, dropError = (ignore & 2) !== 0;
      const src = args[0];
      const out = [];
      if (dropBlank && H.isRange(src)) {
        const found = [];
        src.each(function (v, i) {
          if (blankish(v) || (dropError && v.type === 'error')) return;
          found.push(i, v);
        });
        const count = found.length / 2;
        const over = R.spillIfOver(ctx, count);
        if (over) return over;
        const cols = src.cols, rows = src.rows;
        const order = [];
        for (let k = 0; k < count; k++) order.push(k);
        if (byCol) {
          const place = function (k) { const i = found[2 * k]; return (i % cols) * rows + Math.floor(i / cols); };
          order.sort(function (a, b) { return place(a) - place(b); });
        }
        for (const k of order) out.push(found[2 * k + 1]);
      } else {
        const g = R.gridArg(src, ctx);
        // Without leaving blanks out, the blanks alone may be too many.
        const least = !dropError ? g.rows * g.cols : H.isRange(src) && typeof src.blanks === 'function' ? src.blanks() : 0;
        const over = R.spillIfOver(ctx, least);
        if (over) return over;
        const outer = byCol ? g.cols : g.rows, inner = byCol ? g.rows : g.cols;
        for (let a = 0; a < outer; a++) {
          for (let b = 0; b < inner; b++) {
            const v = cellOr(byCol ? g.get(b, a) : g.get(a, b));
            if ((dropBlank && blankish(v)) || (dropError && v.type === 'error')) continue;
            out.push(v);
          }
          if (out.length > ctx.cap) return R.spillIfOver(ctx, out.length);
        }
      }
      if (!out.length) return err('#CALC!', SHAPE_MSG.nothingLeft);
      return asRow ? R.block(ctx, 1, out.length, out) : R.block(ctx, out.length, 1, out);
    };
  }

  // WRAPROWS and WRAPCOLS: a row or column cut into lines of `count`.
  function wrap(byCol) {
    return function (args, ctx) {
      const g = R.gridArg(args[0], ctx);
      if (g.rows > 1 && g.cols > 1) return R.bad(SHAPE_MSG.vector);
      const count = R.intArg(args[1]);
      if (typeof count !== 'number') return count;
      if (!(count >= 1)) return R.bad(SHAPE_MSG.lineLength);
      const pad = padOf(args, 2);
      if (H.isRange(args[2]) && R.isErrVal(pad)) return pad;
      const len = g.rows * g.cols, lines = Math.ceil(len / count);
      const over = R.spillIfOver(ctx, lines * count);
      if (over) return over;
      const rows = byCol ? count : lines, cols = byCol ? lines : count;
      const cells = new Array(rows * cols);
      for (let p = 0; p < rows * cols; p++) {
        const line = Math.floor(p / count), at = p - line * count;
        const v = p < len ? cellOr(g.rows === 1 ? g.get(0, p) : g.get(p, 0)) : pad;
        cells[byCol ? at * cols + line : p] = v;
      }
      return R.block(ctx, rows, cols, cells);
    };
  }

  // CHOOSECOLS and CHOOSEROWS: the lines named, in order, repeats kept.
  function choose(cols) {
    return function (args, ctx) {
      const g = R.gridArg(args[0], ctx);
      const size = cols ? g.cols : g.rows;
      // The first error among all the numbers comes before any test of them.
      const given = [];
      for (let i = 1; i < args.length; i++) {
        const a = args[i];
        for (const v of H.isRange(a) ? R.cellsOf(R.gridArg(a, ctx)) : [a]) {
          if (R.isErrVal(v)) return v;
          given.push(v);
        }
      }
      const picked = [];
      for (const v of given) {
        const n = Math.trunc(SV.toNumber(v));
        if (!(n !== 0 && Math.abs(n) <= size)) return R.bad(SHAPE_MSG.notInBlock);
        picked.push(n > 0 ? n - 1 : size + n);
      }
      const rows = cols ? g.rows : picked.length, width = cols ? picked.length : g.cols;
      const over = R.spillIfOver(ctx, rows * width);
      if (over) return over;
      const cells = new Array(rows * width);
      for (let i = 0; i < rows; i++) for (let j = 0; j < width; j++) {
        cells[i * width + j] = cellOr(cols ? g.get(i, picked[j]) : g.get(picked[i], j));
      }
      return R.block(ctx, rows, width, cells);
    };
  }

  function expand(args, ctx) {
    const g = R.gridArg(args[0], ctx);
    const rows = countAt(args, 1, g.rows);
    if (typeof rows !== 'number') return rows;
    const cols = countAt(args, 2, g.cols);
    if (typeof cols !== 'number') return cols;
    if (rows < g.rows || cols < g.cols) return R.bad(SHAPE_MSG.expandSmaller);
    const over = R.spillIfOver(ctx, rows * cols);
    if (over) return over;
    const pad = padOf(args, 3);
    if (H.isRange(args[3]) && R.isErrVal(pad)) return pad;
    const cells = new Array(rows * cols);
    for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) {
      cells[i * cols + j] = i < g.rows && j < g.cols ? cellOr(g.get(i, j)) : pad;
    }
    return R.block(ctx, rows, cols, cells);
  }

  // TRIMRANGE: the bounds of what is not empty are found from the cells
  // that hold something, so a whole column costs what it holds.
  function trimRange(args, ctx) {
    const modes = [];
    for (const i of [1, 2]) {
      const m = countAt(args, i, 3);
      if (typeof m !== 'number') return m;
      if (!(m >= 0 && m <= 3)) return R.bad(SHAPE_MSG.trimModes);
      modes.push(m);
    }
    const src = args[0];
    let r1 = Infinity, r2 = -1, c1 = Infinity, c2 = -1;
    const note = function (r, c) {
      if (r < r1) r1 = r;
      if (r > r2) r2 = r;
      if (c < c1) c1 = c;
      if (c > c2) c2 = c;
    };
    let rows = 1, cols = 1;
    if (H.isRange(src)) {
      rows = src.rows; cols = src.cols;
      src.each(function (v, i) { if (!emptyish(v)) note(Math.floor(i / cols), i % cols); });
    } else if (!emptyish(src)) note(0, 0);
    if (r2 < 0) return err('#CALC!', SHAPE_MSG.noCells);
    const g = R.gridArg(src, ctx);
    return R.part(ctx, g, modes[0] & 1 ? r1 : 0, modes[0] & 2 ? r2 + 1 : rows,
      modes[1] & 1 ? c1 : 0, modes[1] & 2 ? c2 + 1 : cols);
  }

  // -------- GROUPBY, PIVOTBY and PERCENTOF

  const GROUP_MSG = {
    notFunction: 'the function must be a LAMBDA or the name of a function',
    oneValue: 'the function must give one value for a group',
    fieldHeaders: 'field_headers is 0 to 3',
    rowsDiffer: 'the fields and the values must have the same number of rows',
    filterLength: 'the filter must have one value for each row',
    sortNumbers: 'sort_order is numbers',
    groupNothing: 'GROUPBY has nothing to group',
    sortColumn: 'sort_order is a column of the result',
    pivotOneColumn: 'PIVOTBY takes one column of values',
    pivotSortNumbers: 'the sort orders are numbers',
    relativeRange: 'relative_to is 0 to 4',
    relativeParent: 'relative_to 3 and 4 (the parent total) are not calculated',
    pivotNothing: 'PIVOTBY has nothing to group',
    rowSort: 'row_sort_order is a column of the result',
    colSort: 'col_sort_order is a row of the result',
    totalZero: 'the total is 0',
  };
  // The header words of a function given by name.
  const AGG_NAMES = {
    SUM: 'Sum', AVERAGE: 'Average', COUNT: 'Count', COUNTA: 'Count', MAX: 'Max', MIN: 'Min',
    PRODUCT: 'Product', MEDIAN: 'Median', PERCENTOF: 'Percent of',
  };

  // A field's key, as UNIQUE keys a value (read at call time: the first
  // family module publishes it).
  const groupKey = (v) => H.valueKey(v);


  // The rows of an argument that can hold data: a range stops at its
  // sheet's last used row.
  function usedHeight(v) {
    if (!H.isRange(v)) return 1;
    if (v.isArray || !v.store || typeof v.store.used !== 'function') return v.rows;
    return Math.max(0, Math.min(v.rows, v.store.used().rows - v.r1));
  }

  // The summary of a group's cells, measured against `whole`.
  function takesTwo(f) { return f.native === 'PERCENTOF' || (Array.isArray(f.params) && f.params.length === 2); }
  function summary(ctx, f, cells, whole) {
    const vals = [ctx.array(cells.length, 1, cells)];
    if (takesTwo(f)) vals.push(ctx.array(whole.length, 1, whole));
    const v = ctx.apply(f, vals);
    if (!H.isRange(v)) return v == null ? SV.BLANK : v;
    if (v.length !== 1) return err('#CALC!', GROUP_MSG.oneValue);
    return cellOr(v.at(0));
  }

  // A sort order argument: its numbers, truncated, blanks skipped; null
  // when one is not a number.
  function sortNumbers(v, ctx) {
    const out = [];
    for (const x of R.cellsOf(R.gridArg(v, ctx))) {
      if (blankish(x)) continue;
      if (x.type !== 'number' && x.type !== 'boolean') return null;
      out.push(Math.trunc(SV.toNumber(x)));
    }
    return out;
  }

  // Column j of an argument to row n, blanks where nothing is.
  function columnOf(g, j, n) {
    const col = new Array(n);
    for (let r = 0; r < n; r++) col[r] = cellOr(g.get(r, j));
    return col;
  }

  // The common reading of GROUPBY and PIVOTBY: the data rows, the fields'
  // key values and the header mode.
  function readGroups(ctx, fieldArgs, valueArg, headerArg, filterArg) {
    const vg = R.gridArg(valueArg, ctx);
    const fgs = fieldArgs.map(function (a) { return R.gridArg(a, ctx); });
    for (const g of fgs) if (g.rows !== vg.rows) return { error: R.bad(GROUP_MSG.rowsDiffer) };
    let n = vg.rows;
    let used = usedHeight(valueArg);
    for (const a of fieldArgs) used = Math.max(used, usedHeight(a));
    used = Math.max(used, 1);
    if (used < n) n = used;
    let fieldCols = 0;
    for (const g of fgs) fieldCols += g.cols;
    const over = R.spillIfOver(ctx, n * (vg.cols + fieldCols));
    if (over) return { error: over };
    let mode;
    if (headerArg === undefined) {
      let texts = n > 1;
      for (let j = 0; texts && j < vg.cols; j++) {
        const v = vg.get(0, j);
        texts = !!v && v.type === 'string' && v.s !== '';
      }
      mode = texts ? 3 : 0;
    } else {
      const m = R.intArg(headerArg);
      if (typeof m !== 'number') return { error: m };
      if (!(m >= 0 && m <= 3)) return { error: R.bad(GROUP_MSG.fieldHeaders) };
      mode = m;
    }
    const header = mode >= 2;
    let keep = null;
    if (filterArg !== undefined) {
      const fg = R.gridArg(filterArg, ctx);
      if (fg.rows * fg.cols !== vg.rows) return { error: R.bad(GROUP_MSG.filterLength) };
      keep = function (r) { return R.truthy(fg.rows === 1 ? fg.get(0, r) : fg.get(r, 0)); };
    }
    const rows = [];
    for (let r = header ? 1 : 0; r < n; r++) {
      if ((r & 1023) === 0) ctx.tick();
      if (!keep || keep(r)) rows.push(r);
    }
    // Every field and value column is read once, to row n; the groups
    // pick from these.
    const fields = [];
    for (const g of fgs) for (let j = 0; j < g.cols; j++) fields.push(columnOf(g, j, n));
    const vcols = [];
    for (let j = 0; j < vg.cols; j++) vcols.push(columnOf(vg, j, n));
    return { vg: vg, vcols: vcols, fields: fields, rows: rows, header: header, shown: mode === 3 };
  }

  // The group tree of the data rows by the fields in turn.
  function groupTree(ctx, input, fields) {
    const root = { value: null, level: 0, rows: input.rows, children: [] };
    const k = fields.length;
    const index = new Map();
    for (const r of input.rows) {
      if ((r & 1023) === 0) ctx.tick();
      let node = root, path = '';
      for (let l = 0; l < k; l++) {
        const v = fields[l][r];
        path += '\u0001' + groupKey(v);
        let child = index.get(path);
        if (child === undefined) {
          child = { value: v, level: l + 1, rows: [], children: [], sums: null };
          index.set(path, child);
          node.children.push(child);
        }
        child.rows.push(r);
        node = child;
      }
    }
    return root;
  }

  // Sorts the children of every node, stably, by the keys in turn.
  function sortTree(node, keys, k, summaryOf) {
    if (!node.children.length) return;
    const level = node.level + 1;
    const used = keys.filter(function (s) { const c = Math.abs(s); return c > k || c === level; });
    if (used.length) {
      node.children.sort(function (a, b) {
        for (const s of used) {
          const c = Math.abs(s);
          const x = c > k ? summaryOf(a, c - k - 1) : a.value, y = c > k ? summaryOf(b, c - k - 1) : b.value;
          const d = SV.compare(x, y);
          if (d !== 0) return s < 0 ? -d : d;
        }
        return 0;
      });
    }
    for (const ch of node.children) sortTree(ch, keys, k, summaryOf);
  }

  // The result lines of a sorted tree: {labels, rows} with totals placed as
  // the total depth says.
  function flattenTree(root, k, depth) {
    const out = [];
    const before = depth < 0, d = Math.abs(depth);
    const empties = function (n) { const a = []; for (let i = 0; i < n; i++) a.push(SV.str('')); return a; };
    const walk = function (node, path) {
      for (const ch of node.children) {
        const labels = path.concat([ch.value]);
        if (ch.level === k) { out.push({ labels: labels, rows: ch.rows, node: ch }); continue; }
        const total = ch.level <= d - 1
          ? { labels: path.concat([SV.str(SV.toText(ch.value) + ' Total')], empties(k - ch.level)), rows: ch.rows, node: ch }
          : null;
        if (total && before) out.push(total);
        walk(ch, labels);
        if (total && !before) out.push(total);
      }
    };
    const grand = d >= 1 ? { labels: [SV.str('Total')].concat(empties(k - 1)), rows: root.rows, node: root } : null;
    if (grand && before) out.push(grand);
    walk(root, []);
    if (grand && !before) out.push(grand);
    return out;
  }

  // The cells of one read value column at the given rows.
  function columnCells(col, rows) {
    const out = new Array(rows.length);
    for (let i = 0; i < rows.length; i++) out[i] = col[rows[i]];
    return out;
  }
  function headerText(v) { return blankish(v) ? '' : SV.toText(v); }
  function valueHeader(f, text) {
    const word = f.native ? AGG_NAMES[f.native] : undefined;
    if (word === undefined) return SV.str(text);
    return SV.str(f.native === 'PERCENTOF' ? word + ' ' + text : word + ' of ' + text);
  }

  function groupBy(args, ctx) {
    const f = args[2];
    if (!f || f.type !== 'lambda') return R.bad(GROUP_MSG.notFunction);
    const at = function (i) { return R.given(args, i) ? args[i] : undefined; };
    const input = readGroups(ctx, [args[0]], args[1], at(3), at(6));
    if (input.error) return input.error;
    const depth = countAt(args, 4, 1);
    if (typeof depth !== 'number') return depth;
    let keys = null;
    if (R.given(args, 5)) {
      keys = sortNumbers(args[5], ctx);
      if (!keys) return R.bad(GROUP_MSG.sortNumbers);
    }
    if (R.given(args, 7)) {
      const rel = R.intArg(args[7]);
      if (typeof rel !== 'number') return rel;
    }
    if (!input.rows.length) return err('#CALC!', GROUP_MSG.groupNothing);
    const k = input.fields.length, m = input.vg.cols;
    if (!keys) { keys = []; for (let i = 1; i <= k; i++) keys.push(i); }
    for (const s of keys) if (s === 0 || Math.abs(s) > k + m) return R.bad(GROUP_MSG.sortColumn);
    const whole = [];
    for (let j = 0; j < m; j++) whole.push(takesTwo(f) ? columnCells(input.vcols[j], input.rows) : null);
    // A node's summary of a value column, worked out once for sorting.
    const summaryOf = function (node, j) {
      if (!node.sums) node.sums = new Array(m);
      if (node.sums[j] === undefined) node.sums[j] = summary(ctx, f, columnCells(input.vcols[j], node.rows), whole[j]);
      return node.sums[j];
    };
    const root = groupTree(ctx, input, input.fields);
    sortTree(root, keys, k, summaryOf);
    const lines = flattenTree(root, k, depth);
    const cols = k + m, height = lines.length + (input.shown ? 1 : 0);
    const over = R.spillIfOver(ctx, height * cols);
    if (over) return over;
    const cells = [];
    if (input.shown) {
      for (const fd of input.fields) cells.push(SV.str(headerText(fd[0])));
      for (let j = 0; j < m; j++) cells.push(valueHeader(f, headerText(input.vcols[j][0])));
    }
    for (const line of lines) {
      ctx.tick();
      for (const v of line.labels) cells.push(v);
      for (let j = 0; j < m; j++) {
        const kept = line.node.sums && line.node.sums[j];
        cells.push(kept !== undefined && kept !== null ? kept
          : summary(ctx, f, columnCells(input.vcols[j], line.rows), whole[j]));
      }
    }
    return R.block(ctx, height, cols, cells);
  }

  function pivotBy(args, ctx) {
    const f = args[3];
    if (!f || f.type !== 'lambda') return R.bad(GROUP_MSG.notFunction);
    const at = function (i) { return R.given(args, i) ? args[i] : undefined; };
    const input = readGroups(ctx, [args[0], args[1]], args[2], at(4), at(9));
    if (input.error) return input.error;
    if (input.vg.cols > 1) return err('#CALC!', GROUP_MSG.pivotOneColumn);
    const kr = R.gridArg(args[0], ctx).cols, kc = input.fields.length - kr;
    const rowFields = input.fields.slice(0, kr), colFields = input.fields.slice(kr);
    const rowDepth = countAt(args, 5, 1);
    if (typeof rowDepth !== 'number') return rowDepth;
    const colDepth = countAt(args, 7, 1);
    if (typeof colDepth !== 'number') return colDepth;
    let rowKeys = null, colKeys = null;
    if (R.given(args, 6)) { rowKeys = sortNumbers(args[6], ctx); if (!rowKeys) return R.bad(GROUP_MSG.pivotSortNumbers); }
    if (R.given(args, 8)) { colKeys = sortNumbers(args[8], ctx); if (!colKeys) return R.bad(GROUP_MSG.pivotSortNumbers); }
    const rel = countAt(args, 10, 0);
    if (typeof rel !== 'number') return rel;
    if (!(rel >= 0 && rel <= 4)) return R.bad(GROUP_MSG.relativeRange);
    if (rel >= 3) return err('#CALC!', GROUP_MSG.relativeParent);
    if (!input.rows.length) return err('#CALC!', GROUP_MSG.pivotNothing);
    const natural = function (n) { const a = []; for (let i = 1; i <= n; i++) a.push(i); return a; };
    rowKeys = rowKeys || natural(kr);
    colKeys = colKeys || natural(kc);
    for (const s of rowKeys) if (s === 0 || Math.abs(s) > kr + 1) return R.bad(GROUP_MSG.rowSort);
    for (const s of colKeys) if (s === 0 || Math.abs(s) > kc + 1) return R.bad(GROUP_MSG.colSort);
    const vg = input.vg, vcols0 = input.vcols[0];
    const whole = takesTwo(f) ? columnCells(vcols0, input.rows) : null;
    const overall = function (node) {
      if (!node.sums) node.sums = [summary(ctx, f, columnCells(vcols0, node.rows), whole)];
      return node.sums[0];
    };
    const rowRoot = groupTree(ctx, input, rowFields), colRoot = groupTree(ctx, input, colFields);
    sortTree(rowRoot, rowKeys, kr, overall);
    sortTree(colRoot, colKeys, kc, overall);
    const rowLines = flattenTree(rowRoot, kr, rowDepth), colLines = flattenTree(colRoot, kc, colDepth);
    const rows = kc + rowLines.length, cols = kr + colLines.length;
    const over = R.spillIfOver(ctx, rows * cols);
    if (over) return over;
    const cells = new Array(rows * cols);
    for (let i = 0; i < cells.length; i++) cells[i] = SV.str('');
    colLines.forEach(function (line, c) {
      for (let l = 0; l < kc; l++) cells[l * cols + kr + c] = line.labels[l];
    });
    if (input.shown && kc >= 1) {
      for (let l = 0; l < kr; l++) {
        cells[(kc - 1) * cols + l] = SV.str(headerText(rowFields[l][0]));
      }
    }
    const marks = new Uint8Array(vg.rows);
    colLines.forEach(function (cline, c) {
      for (const r of cline.rows) marks[r] = 1;
      const colCells = columnCells(vcols0, cline.rows);
      rowLines.forEach(function (rline, i) {
        ctx.tick();
        if (c === 0) for (let l = 0; l < kr; l++) cells[(kc + i) * cols + l] = rline.labels[l];
        const common = [];
        for (const r of rline.rows) if (marks[r]) common.push(r);
        if (!common.length) return;
        const against = rel === 0 ? colCells : rel === 1 ? columnCells(vcols0, rline.rows) : whole;
        cells[(kc + i) * cols + kr + c] = summary(ctx, f, columnCells(vcols0, common), against);
      });
      for (const r of cline.rows) marks[r] = 0;
    });
    return R.block(ctx, rows, cols, cells);
  }

  // PERCENTOF's sum of one argument: a block's number cells, or one value
  // read as a number (0 when it does not read as one); or an error.
  function shareSum(v) {
    if (H.isRange(v)) {
      let s = 0, e = null;
      v.each(function (x) {
        if (e) return;
        if (x.type === 'error') e = x;
        else if (x.type === 'number') s += x.n;
      });
      return e || s;
    }
    const x = R.one(v);
    if (R.isErrVal(x)) return x;
    const n = SV.toNumber(x);
    return Number.isNaN(n) ? 0 : n;
  }
  function percentOf(args) {
    const part = shareSum(args[0]);
    if (typeof part !== 'number') return part;
    const total = shareSum(args[1]);
    if (typeof total !== 'number') return total;
    if (total === 0) return err('#DIV/0!', GROUP_MSG.totalZero);
    return num(part / total);
  }

  add({
    // TAKE(array, rows, [columns])
    TAKE: row(2, 3, take),
    // DROP(array, rows, [columns])
    DROP: row(2, 3, drop),
    // VSTACK(array1, ...)
    VSTACK: row(1, Infinity, stack(false)),
    // HSTACK(array1, ...)
    HSTACK: row(1, Infinity, stack(true)),
    // TOCOL(array, [ignore], [scan_by_column])
    TOCOL: row(1, 3, flatten(false)),
    // TOROW(array, [ignore], [scan_by_column])
    TOROW: row(1, 3, flatten(true)),
    // WRAPROWS(vector, wrap_count, [pad_with])
    WRAPROWS: row(2, 3, wrap(false)),
    // WRAPCOLS(vector, wrap_count, [pad_with])
    WRAPCOLS: row(2, 3, wrap(true)),
    // CHOOSECOLS(array, col_num1, ...)
    CHOOSECOLS: row(2, Infinity, choose(true)),
    // CHOOSEROWS(array, row_num1, ...)
    CHOOSEROWS: row(2, Infinity, choose(false)),
    // EXPAND(array, rows, [columns], [pad_with])
    EXPAND: row(2, 4, expand),
    // TRIMRANGE(range, [trim_rows], [trim_cols])
    TRIMRANGE: row(1, 3, trimRange),
    // GROUPBY(row_fields, values, function, [field_headers], [total_depth], [sort_order], [filter_array], [field_relationship])
    GROUPBY: row(3, 8, groupBy),
    // PIVOTBY(row_fields, col_fields, values, function, [field_headers], [row_total_depth], [row_sort_order], [col_total_depth], [col_sort_order], [filter_array], [relative_to])
    PIVOTBY: row(4, 11, pivotBy),
    // PERCENTOF(data_subset, data_all)
    PERCENTOF: row(2, 2, percentOf),
  });

})(typeof globalThis !== 'undefined' ? globalThis : this);
