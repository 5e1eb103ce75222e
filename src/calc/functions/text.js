'use strict';
// Text functions beside the engine's own: TEXT, TEXTJOIN, CHAR, CLEAN,
// T, text forms of values, text splitting (TEXTSPLIT, TEXTBEFORE,
// TEXTAFTER), regular expressions (REGEXTEST...), numerals and currency
// (DOLLAR, ROMAN, BASE, BAHTTEXT, EUROCONVERT).
// Publishes no global of its own: the rows join SheetFunctions.FUNCTIONS.
// Reads the globals SheetFunctions, SheetNumFmt, SheetRegex, SheetValues.
(function (root) {
  const SF = root.SheetFunctions;
  const SV = root.SheetValues;
  const H = SF.helpers;
  const R = SF.read;
  const { one, numArg, given, bad, isErrVal } = R;
  const isRange = H.isRange;
  const add = SF.add;
  const { err, num, row, visit } = SF.make;

  // ================================================ text

  add({
    // T(value)
    T: row(1, 1, function (args) {
      const v = one(args[0]);
      if (isErrVal(v)) return v;
      return v.type === 'string' ? v : SV.str('');
    }),
  });

  // Its own block, so that its names stay its own.
  {
    const TEXT_MSG = {
      notRead: 'this number format code is not read here yet',
      tooLong: 'the result is too long',
      tooMuch: SF.MSG.tooMuchText,
      charRange: 'CHAR wants 1 to 255',
      codeNothing: 'CODE of nothing',
      unicharRange: 'UNICHAR is out of range',
      unicharSurrogate: 'UNICHAR of a lone surrogate has no character',
      unicodeNothing: 'UNICODE of nothing',
      notNumber: SF.MSG.valueNotNumber,
      fixedPlaces: 'FIXED wants a number of places',
      fixedMost: 'FIXED writes at most 127 decimal places',
    };
    const TEXT_CAP = SF.TEXT_CAP;
    const FIXED_MOST = 127;

    // Codes 128 to 159 are the Windows-1252 characters, as Excel reads them;
    // the five that code page leaves unassigned stay the C1 controls.
    const CP1252 = [0x20AC, 0x81, 0x201A, 0x192, 0x201E, 0x2026, 0x2020, 0x2021, 0x2C6, 0x2030, 0x160, 0x2039, 0x152, 0x8D, 0x17D, 0x8F,
      0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x2DC, 0x2122, 0x161, 0x203A, 0x153, 0x9D, 0x17E, 0x178];
    const FROM_1252 = new Map(CP1252.map((u, k) => [u, 128 + k]));

    function textValue(v) { return SV.toText(v); }

    // TEXT: a text that reads as typed numbers do is formatted as that number;
    // an empty cell is the number 0, as Excel shows it.
    function textFormat(args) {
      const v = one(args[0]);
      if (isErrVal(v)) return v;
      const c = one(args[1]);
      if (isErrVal(c)) return c;
      let value = v;
      if (v.type === 'string') {
        const r = SV.numeric(v.s);
        if (r) value = num(r.n);
      } else if (v.type === 'blank') {
        value = num(0);
      }
      const out = root.SheetNumFmt.format(value, textValue(c));
      if (out === null || out === undefined) return err('#NAME?', TEXT_MSG.notRead);
      return out.length > TEXT_CAP ? bad(TEXT_MSG.tooMuch) : SV.str(out);
    }

    // The pieces of TEXTJOIN, measured as they come so that a result past the
    // cap is never built; errors are still looked for after it.
    function joiner(delim, ignore) {
      const parts = [];
      let len = 0, n = 0, over = false;
      return {
        piece(t) {
          if (over || (ignore && t === '')) return;
          const add = (n > 0 ? delim.length : 0) + t.length;
          if (len + add > TEXT_CAP) { over = true; return; }
          if (n > 0 && delim !== '') parts.push(delim);
          parts.push(t);
          len += add; n++;
        },
        // k empty pieces in a row
        empties(k) {
          if (over || ignore || k <= 0) return;
          const seps = n > 0 ? k : k - 1;
          const add = seps * delim.length;
          if (len + add > TEXT_CAP) { over = true; return; }
          if (add > 0) parts.push(delim.repeat(seps));
          len += add; n += k;
        },
        get over() { return over; },
        text() { return parts.join(''); },
      };
    }

    function textJoin(args, ctx) {
      // An error as the delimiter is the result, as in Excel.
      const d = one(args[0]);
      if (isErrVal(d)) return d;
      const delim = textValue(d);
      const ig = one(args[1]);
      if (isErrVal(ig)) return ig;
      const j = joiner(delim, SV.toBool(ig));
      for (let k = 2; k < args.length; k++) {
        const a = args[k];
        if (isRange(a)) {
          let prev = -1, hit = null;
          // Only the positions that hold something are visited; the gaps
          // between them are empty pieces.
          visit(a, function (v, i) {
            ctx.tick();
            if (v.type === 'error') { hit = v; return true; }
            // Past the cap only an error can still change the result.
            if (j.over) return false;
            j.empties(i - prev - 1);
            prev = i;
            j.piece(v.type === 'blank' ? '' : textValue(v));
            return false;
          });
          if (hit) return hit;
          j.empties(a.length - prev - 1);
        } else {
          const v = a == null ? SV.BLANK : a;
          if (isErrVal(v)) return v;
          j.piece(textValue(v));
        }
      }
      return j.over ? bad(TEXT_MSG.tooLong) : SV.str(j.text());
    }

    function concatenate(args) {
      const parts = [];
      let len = 0;
      for (const a of args) {
        const v = one(a);
        if (isErrVal(v)) return v;
        const t = textValue(v);
        len += t.length;
        if (len > TEXT_CAP) return bad(TEXT_MSG.tooMuch);
        parts.push(t);
      }
      return SV.str(parts.join(''));
    }

    // The text of one argument, or its error.
    function textIn(a) {
      const v = one(a);
      return isErrVal(v) ? v : textValue(v);
    }

    const PLAIN_NUMBER = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$/;

    function numberValue(args) {
      const v = one(args[0]);
      if (isErrVal(v)) return v;
      if (v.type === 'number') return num(v.n);
      let dec = '.', group = ',';
      // A separator left out between commas is the default one.
      if (given(args, 1)) { dec = textIn(args[1]); if (typeof dec !== 'string') return dec; }
      if (given(args, 2)) { group = textIn(args[2]); if (typeof group !== 'string') return group; }
      let t = textValue(v).replace(/\s+/g, '');
      if (t === '') return num(0);
      if (group !== '') t = t.split(group).join('');
      if (dec !== '.' && dec !== '') t = t.split(dec).join('.');
      let percents = 0;
      while (t.endsWith('%')) { t = t.slice(0, -1); percents++; }
      if (!PLAIN_NUMBER.test(t)) return bad(TEXT_MSG.notNumber);
      let n = Number(t);
      for (let k = 0; k < percents; k++) n /= 100;
      return isFinite(n) ? num(n) : bad(TEXT_MSG.notNumber);
    }

    function groupThousands(int) { return int.replace(/\B(?=(\d{3})+(?!\d))/g, ','); }

    function fixed(args) {
      const x = numArg(args[0]);
      if (typeof x !== 'number') return x;
      let places = 2;
      if (args.length > 1) {
        const given = one(args[1]);
        if (isErrVal(given)) return given;
        const p = numArg(args[1]);
        if (typeof p !== 'number') return bad(TEXT_MSG.fixedPlaces);
        places = Math.trunc(p);
      }
      if (places > FIXED_MOST) return bad(TEXT_MSG.fixedMost);
      const noCommas = args.length > 2 && SV.toBool(one(args[2]));
      // Past 400 places to the left every double rounds to 0.
      const r = root.SheetNumFmt.parts(Math.abs(x), Math.max(places, -400));
      const zero = /^0*$/.test(r.int) && /^0*$/.test(r.frac);
      const text = (x < 0 && !zero ? '-' : '') + (noCommas ? r.int : groupThousands(r.int)) + (r.frac ? '.' + r.frac : '');
      return text.length > TEXT_CAP ? bad(TEXT_MSG.tooMuch) : SV.str(text);
    }

    add({
      // TEXT(value, format_text)
      TEXT: row(2, 2, textFormat, { each: true }),
      // TEXTJOIN(delimiter, ignore_empty, text1, ...)
      TEXTJOIN: row(3, Infinity, textJoin),
      // CONCATENATE(text1, ...)
      CONCATENATE: row(1, Infinity, concatenate),
      // CHAR(number)
      CHAR: row(1, 1, function (args) {
        const x = numArg(args[0]);
        if (typeof x !== 'number') return x;
        if (!(x >= 1 && x <= 255)) return bad(TEXT_MSG.charRange);
        const c = Math.floor(x);
        return SV.str(String.fromCharCode(c >= 128 && c < 160 ? CP1252[c - 128] : c));
      }, { each: true }),
      // CODE(text)
      CODE: row(1, 1, function (args) {
        const t = textIn(args[0]);
        if (typeof t !== 'string') return t;
        if (t === '') return bad(TEXT_MSG.codeNothing);
        const u = t.charCodeAt(0);
        return num(FROM_1252.has(u) ? FROM_1252.get(u) : u);
      }, { each: true }),
      // UNICHAR(number)
      UNICHAR: row(1, 1, function (args) {
        const x = numArg(args[0]);
        if (typeof x !== 'number') return x;
        if (!(x >= 1 && x <= 0x10FFFF)) return bad(TEXT_MSG.unicharRange);
        const c = Math.floor(x);
        // A lone surrogate has no character and no UTF-8 form, as Excel documents.
        if (c >= 0xD800 && c <= 0xDFFF) return err('#N/A', TEXT_MSG.unicharSurrogate);
        return SV.str(String.fromCodePoint(c));
      }),
      // UNICODE(text)
      UNICODE: row(1, 1, function (args) {
        const t = textIn(args[0]);
        if (typeof t !== 'string') return t;
        if (t === '') return bad(TEXT_MSG.unicodeNothing);
        return num(t.codePointAt(0));
      }),
      // CLEAN(text)
      CLEAN: row(1, 1, function (args) {
        const t = textIn(args[0]);
        if (typeof t !== 'string') return t;
        return SV.str(t.replace(/[\u0000-\u001F]+/g, ''));
      }, { each: true }),
      // NUMBERVALUE(text, [decimal_separator], [group_separator])
      NUMBERVALUE: row(1, 3, numberValue, { each: true }),
      // FIXED(number, [decimals], [no_commas])
      FIXED: row(1, 3, fixed),
    });
  }

  // ================================================ text forms, text splitting, regular expressions, numerals and currency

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

})(typeof globalThis !== 'undefined' ? globalThis : this);
