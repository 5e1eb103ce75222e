'use strict';
// The text side of the formula language: addresses, the tokenizer, the
// precedence parser, the walk that collects what a tree reads, and the
// rewriters that move references inside formula text.
//
// Grammar (locale-free: "." decimal point, "," separates, ";" array rows):
//   formula  => expr(0) end
//   expr(p)  => prefix (binop expr(p') )*      while BP[binop] >= p;
//                                               p' = BP for "^", BP + 1 else
//   prefix   => ("+" | "-") expr(60) | primary postfix*
//   postfix  => "%" | "#" (after ref, range, name) | "(" args ")" (after call, apply)
//   primary  => num | str | err | "(" expr(0) ")" | array
//             | sheet? ref (":" ref)? | TRUE | FALSE | name "(" args ")" | name
//   array    => "{" value ("," value)* (";" value ("," value)*)* "}"
//   value    => ("+" | "-")? num | str | err | TRUE | FALSE
// Reads no other module's global.
(function (root) {
  // ---- Character classes --------------------------------------------------

  const C_LETTER = 1; // A-Z a-z
  const C_DIGIT = 2; // 0-9
  const C_WORD = 4; // continues a word: letters, digits, "_" and "."
  const C_SPACE = 8; // space, tab, line feed, carriage return
  const C_START = 16; // starts a word: letters and "_"
  const C_SINGLE = 32; // a one-character token

  const CLASS = new Uint8Array(128);
  for (let c = 65; c <= 90; c++) CLASS[c] = C_LETTER | C_WORD | C_START;
  for (let c = 97; c <= 122; c++) CLASS[c] = C_LETTER | C_WORD | C_START;
  for (let c = 48; c <= 57; c++) CLASS[c] = C_DIGIT | C_WORD;
  CLASS[95] = C_WORD | C_START; // _
  CLASS[46] = C_WORD; // .
  for (const ch of ' \t\n\r') CLASS[ch.charCodeAt(0)] = C_SPACE;
  for (const ch of '+-*/^&=<>(),:%{};#') CLASS[ch.charCodeAt(0)] |= C_SINGLE;

  const UNICODE_LETTER = /^\p{L}$/u;

  // Letters beyond ASCII count as letters of a word, so a sheet or name
  // written in another script needs no quotes.
  function wideLetter(text, i) {
    const cp = text.codePointAt(i);
    return UNICODE_LETTER.test(String.fromCodePoint(cp)) ? (cp > 0xffff ? 2 : 1) : 0;
  }

  // Length of the word starting at i (0 when none starts there).
  function wordLength(text, i) {
    const n = text.length;
    let j = i;
    const c0 = text.charCodeAt(j);
    if (c0 < 128) {
      if (!(CLASS[c0] & C_START)) return 0;
      j++;
    } else {
      const w = wideLetter(text, j);
      if (!w) return 0;
      j += w;
    }
    while (j < n) {
      const c = text.charCodeAt(j);
      if (c < 128) {
        if (!(CLASS[c] & C_WORD)) break;
        j++;
      } else {
        const w = wideLetter(text, j);
        if (!w) break;
        j += w;
      }
    }
    return j - i;
  }

  // True when the character at i would continue a word or open a call, which
  // stops the text before it from being a reference.
  function continuesRef(text, i) {
    if (i >= text.length) return false;
    const c = text.charCodeAt(i);
    if (c < 128) return (CLASS[c] & (C_LETTER | C_DIGIT)) !== 0 || c === 95 || c === 40;
    return wideLetter(text, i) > 0;
  }

  // ---- Addresses ----------------------------------------------------------

  function colFromLetters(letters) {
    let n = 0;
    for (let i = 0; i < letters.length; i++) n = n * 26 + (letters.charCodeAt(i) - 64);
    return n - 1;
  }

  function lettersFromCol(col) {
    let s = '';
    let n = col + 1;
    while (n > 0) {
      const m = (n - 1) % 26;
      s = String.fromCharCode(65 + m) + s;
      n = (n - 1 - m) / 26;
    }
    return s;
  }

  function a1(col, row) {
    return lettersFromCol(col) + (row + 1);
  }

  // Length of an A1 reference at i in text ("$"? letters{1,3} "$"? digits{1,7}),
  // 0 when there is none; what follows is not looked at. Row 0 is no row, so
  // A0 is left to be read as a word.
  function refLength(text, i, end) {
    let j = i;
    if (j < end && text.charCodeAt(j) === 36) j++;
    const l0 = j;
    while (j < end && j - l0 < 4) {
      const c = text.charCodeAt(j);
      if (c < 128 && CLASS[c] & C_LETTER) j++;
      else break;
    }
    const nl = j - l0;
    if (nl < 1 || nl > 3) return 0;
    if (j < end && text.charCodeAt(j) === 36) j++;
    const d0 = j;
    let nonZero = false;
    while (j < end && j - d0 < 8) {
      const c = text.charCodeAt(j);
      if (c >= 48 && c <= 57) {
        if (c !== 48) nonZero = true;
        j++;
      } else break;
    }
    const nd = j - d0;
    if (nd < 1 || nd > 7 || !nonZero) return 0;
    return j - i;
  }

  // A whole-column or whole-row reference at i ("A:A", "$B:$D", "3:3",
  // "$47:$47"): {len, cols, a, b} with each end {n (zero-based), abs}, or
  // null. It is not one when a word, a number or a call would go on.
  const COL_LAST = 16383;
  const ROW_LAST = 1048575;
  function bandAt(text, i, end) {
    // no band without a colon right after the first part's letters or digits
    let k = i < end && text.charCodeAt(i) === 36 ? i + 1 : i;
    const c0 = k < end ? text.charCodeAt(k) : -1;
    if (c0 >= 48 && c0 <= 57) { while (k < end && text.charCodeAt(k) >= 48 && text.charCodeAt(k) <= 57) k++; }
    else if (c0 >= 0 && c0 < 128 && (CLASS[c0] & C_LETTER) !== 0) { while (k < end && text.charCodeAt(k) < 128 && (CLASS[text.charCodeAt(k)] & C_LETTER) !== 0) k++; }
    else return null;
    if (k >= end || text.charCodeAt(k) !== 58) return null;
    const part = (j, letters) => {
      let k = j, abs = false;
      if (k < end && text.charCodeAt(k) === 36) { abs = true; k++; }
      const s = k;
      while (k < end && k - s < 8) {
        const c = text.charCodeAt(k);
        const ok = letters ? c < 128 && (CLASS[c] & C_LETTER) !== 0 : c >= 48 && c <= 57;
        if (!ok) break;
        k++;
      }
      const len = k - s;
      if (letters ? len < 1 || len > 3 : len < 1 || len > 7) return null;
      const t = text.slice(s, k);
      const n = letters ? colFromLetters(t.toUpperCase()) : Number(t) - 1;
      if (n < 0 || n > (letters ? COL_LAST : ROW_LAST)) return null;
      return { n: n, abs: abs, end: k };
    };
    for (const letters of [true, false]) {
      const a = part(i, letters);
      if (!a || text.charCodeAt(a.end) !== 58) continue;
      const b = part(a.end + 1, letters);
      if (!b) continue;
      const next = b.end < end ? text.charCodeAt(b.end) : -1;
      if (next >= 0 && (continuesRef(text, b.end) || next === 46 || next === 33)) continue;
      return { len: b.end - i, cols: letters, a: { n: a.n, abs: a.abs }, b: { n: b.n, abs: b.abs } };
    }
    return null;
  }

  // The reference record of a reference text already known to be well formed.
  function refRecord(text) {
    let i = 0;
    const n = text.length;
    let absCol = false;
    let absRow = false;
    if (text.charCodeAt(0) === 36) {
      absCol = true;
      i = 1;
    }
    let col = 0;
    while (i < n) {
      let c = text.charCodeAt(i);
      if (c === 36 || c < 65) break;
      if (c >= 97) c -= 32;
      col = col * 26 + (c - 64);
      i++;
    }
    if (text.charCodeAt(i) === 36) {
      absRow = true;
      i++;
    }
    let row = 0;
    while (i < n) row = row * 10 + (text.charCodeAt(i++) - 48);
    return { col: col - 1, row: row - 1, absCol, absRow };
  }

  function parseA1(text) {
    if (typeof text !== 'string' || text.length === 0) return null;
    if (refLength(text, 0, text.length) !== text.length) return null;
    return refRecord(text);
  }

  // ---- Messages -----------------------------------------------------------

  const END_TEXT = 'the end of the formula';
  const MSG = {
    string: 'unterminated string',
    sheet: 'unterminated sheet name',
    bang: 'a quoted sheet name needs a ! after it',
    sign: 'a sign in an array constant needs a number',
    arrayValue: 'an array constant holds numbers, text, TRUE, FALSE and errors',
    arraySep: 'expected , ; or } in an array constant',
    arrayRows: 'the rows of an array constant must be the same length',
    empty: 'an empty formula',
    // Deeper trees than this would exhaust the stack of whoever walks them.
    deep: 'the formula is nested too deeply',
  };

  function fail(message) {
    throw new Error(message);
  }

  function shown(tok) {
    return tok.t === 'end' ? END_TEXT : String(tok.v);
  }

  // ---- Tokenizer ----------------------------------------------------------

  const ERROR_CODES = ['DIV/0!', 'VALUE!', 'NAME?', 'REF!', 'NUM!', 'CYCLE!', 'ERROR!', 'CALC!', 'SPILL!', 'N/A'];

  // The error literal at i (just after its "#"), or null.
  function errorAt(text, i) {
    for (let k = 0; k < ERROR_CODES.length; k++) {
      if (text.startsWith(ERROR_CODES[k], i)) return '#' + ERROR_CODES[k];
    }
    return null;
  }

  // Removes the file prefixes a saved formula puts before function and
  // variable names: _xlfn., then _xlws. or _xlpm., then _xlfn.
  function stripPrefixes(word) {
    if (word.charCodeAt(0) !== 95 || word.length < 7) return word;
    let s = word;
    const low = (p) => s.length > p.length && s.slice(0, p.length).toLowerCase() === p;
    if (low('_xlfn.')) s = s.slice(6);
    if (low('_xlws.') || low('_xlpm.')) s = s.slice(6);
    if (low('_xlfn.')) s = s.slice(6);
    return s;
  }

  // Length of the number at i, 0 when none starts there.
  function numberLength(text, i, n) {
    let j = i;
    while (j < n && text.charCodeAt(j) >= 48 && text.charCodeAt(j) <= 57) j++;
    if (j < n && text.charCodeAt(j) === 46) {
      const k = j + 1;
      let m = k;
      while (m < n && text.charCodeAt(m) >= 48 && text.charCodeAt(m) <= 57) m++;
      if (m > k) j = m;
    }
    if (j === i) return 0;
    const c = text.charCodeAt(j);
    if (c === 101 || c === 69) {
      let k = j + 1;
      const s = text.charCodeAt(k);
      if (s === 43 || s === 45) k++;
      const d0 = k;
      while (k < n && text.charCodeAt(k) >= 48 && text.charCodeAt(k) <= 57) k++;
      if (k > d0) j = k;
    }
    return j - i;
  }

  function tokenize(text) {
    const n = text.length;
    const out = [];
    let i = 0;
    while (i < n) {
      const c = text.charCodeAt(i);
      const cls = c < 128 ? CLASS[c] : 0;
      if (cls & C_SPACE) {
        i++;
        continue;
      }
      if (c === 34) {
        // "string" with "" standing for one quote
        let j = i + 1;
        let v = '';
        for (;;) {
          const q = text.indexOf('"', j);
          if (q < 0) fail(MSG.string);
          v += text.slice(j, q);
          if (text.charCodeAt(q + 1) === 34) {
            v += '"';
            j = q + 2;
          } else {
            j = q + 1;
            break;
          }
        }
        out.push({ t: 'str', v, at: i });
        i = j;
        continue;
      }
      if (c === 39) {
        // 'quoted sheet'! with '' standing for one apostrophe
        let j = i + 1;
        let v = '';
        for (;;) {
          const q = text.indexOf("'", j);
          if (q < 0) fail(MSG.sheet);
          v += text.slice(j, q);
          if (text.charCodeAt(q + 1) === 39) {
            v += "'";
            j = q + 2;
          } else {
            j = q + 1;
            break;
          }
        }
        if (text.charCodeAt(j) !== 33) fail(MSG.bang);
        out.push({ t: 'sheet', v, at: i, raw: text.slice(i, j + 1) });
        i = j + 1;
        continue;
      }
      if (c === 35) {
        const e = errorAt(text, i + 1);
        if (e) {
          out.push({ t: 'err', v: e, at: i });
          i += e.length;
          continue;
        }
      }
      if (c === 36 || cls & (C_LETTER | C_DIGIT)) {
        const band = bandAt(text, i, n);
        if (band) {
          out.push({ t: 'band', v: text.slice(i, i + band.len), at: i, cols: band.cols, a: band.a, b: band.b });
          i += band.len;
          continue;
        }
      }
      const wl = wordLength(text, i);
      if (wl > 0 && text.charCodeAt(i + wl) === 33) {
        out.push({ t: 'sheet', v: text.slice(i, i + wl), at: i, raw: text.slice(i, i + wl + 1) });
        i += wl + 1;
        continue;
      }
      if (c === 36 || cls & C_LETTER) {
        const rl = refLength(text, i, n);
        if (rl > 0 && !continuesRef(text, i + rl)) {
          out.push({ t: 'ref', v: text.slice(i, i + rl), at: i });
          i += rl;
          continue;
        }
      }
      if (cls & C_DIGIT || c === 46) {
        const nl = numberLength(text, i, n);
        if (nl > 0) {
          out.push({ t: 'num', v: +text.slice(i, i + nl), at: i });
          i += nl;
          continue;
        }
      }
      if (wl > 0) {
        const raw = text.slice(i, i + wl);
        out.push({ t: 'name', v: stripPrefixes(raw), at: i, raw });
        i += wl;
        continue;
      }
      if (c === 60 || c === 62) {
        const d = text.charCodeAt(i + 1);
        if (d === 61 || (c === 60 && d === 62)) {
          out.push({ t: 'op', v: text.slice(i, i + 2), at: i });
          i += 2;
          continue;
        }
      }
      if (cls & C_SINGLE) {
        const ch = text[i];
        const punct = c === 40 || c === 41 || c === 44 || c === 58 || c === 123 || c === 125 || c === 59;
        out.push({ t: punct ? ch : 'op', v: ch, at: i });
        i++;
        continue;
      }
      const cp = text.codePointAt(i);
      fail('unexpected character ' + JSON.stringify(String.fromCodePoint(cp)) + ' at ' + (i + 1));
    }
    out.push({ t: 'end', v: null, at: n });
    return out;
  }

  // ---- Parser -------------------------------------------------------------

  // Binding powers of the binary operators.
  const BP = { '=': 10, '<>': 10, '<': 10, '>': 10, '<=': 10, '>=': 10, '&': 20, '+': 30, '-': 30, '*': 40, '/': 40, '^': 50 };
  // The operand of a prefix sign is parsed at this power.
  const UNARY_BP = 60;
  // Most levels a tree may have; far beyond any formula a person writes or
  // Excel saves, well inside what a recursive walk of the tree can take.
  const MAX_DEPTH = 1024;

  // Parser state: tokens, position, and the height of the node last built.
  let toks = null;
  let pos = 0;
  let height = 0;
  let nest = 0;

  function tall(h) {
    if (h > MAX_DEPTH) fail(MSG.deep);
    return h;
  }

  function expect(kind) {
    const tok = toks[pos];
    if (tok.t !== kind) fail('expected ' + kind + ', got ' + shown(tok));
    pos++;
    return tok;
  }

  function parseExpr(min) {
    if (++nest > MAX_DEPTH) fail(MSG.deep);
    let left = parsePrefix();
    let h = height;
    for (;;) {
      const tok = toks[pos];
      if (tok.t !== 'op') break;
      const bp = BP[tok.v];
      if (bp === undefined || bp < min) break;
      pos++;
      const right = parseExpr(tok.v === '^' ? bp : bp + 1);
      left = { k: 'bin', op: tok.v, l: left, r: right };
      h = tall((h > height ? h : height) + 1);
    }
    nest--;
    height = h;
    return left;
  }

  function parsePrefix() {
    const tok = toks[pos];
    if (tok.t === 'op' && (tok.v === '-' || tok.v === '+')) {
      pos++;
      const e = parseExpr(UNARY_BP);
      height = tall(height + 1);
      return { k: 'un', op: tok.v, e };
    }
    let node = parsePrimary();
    let h = height;
    for (;;) {
      const t = toks[pos];
      if (t.t === 'op' && t.v === '%') {
        pos++;
        node = { k: 'pct', e: node };
      } else if (t.t === ':' && node.k === 'call' && (callAt(pos + 1) || toks[pos + 1].t === 'ref' || toks[pos + 1].t === 'sheet')) {
        const h0 = h;
        node = rangeOp(node);
        h = h0 > height ? h0 : height;
      } else if (t.t === 'op' && t.v === '#' && (node.k === 'ref' || node.k === 'range' || node.k === 'name')) {
        pos++;
        node = { k: 'spill', e: node };
      } else if (t.t === '(' && (node.k === 'call' || node.k === 'apply')) {
        pos++;
        const args = [];
        let ha = 0;
        if (toks[pos].t === ')') pos++;
        else {
          for (;;) {
            args.push(parseExpr(0));
            if (height > ha) ha = height;
            if (toks[pos].t === ',') {
              pos++;
              continue;
            }
            expect(')');
            break;
          }
        }
        node = { k: 'apply', fn: node, args };
        h = h > ha ? h : ha;
      } else break;
      h = tall(h + 1);
    }
    height = h;
    return node;
  }

  function refNode(text, sheetName) {
    const r = refRecord(text);
    const node = { k: 'ref', col: r.col, row: r.row, absCol: r.absCol, absRow: r.absRow };
    if (sheetName !== undefined) node.sheetName = sheetName;
    return node;
  }

  // A whole-column or whole-row reference: the rectangle to the sheet's
  // edge, marked so that its text is written back in the same form.
  function bandNode(tok, sheetName) {
    const lo = tok.a.n < tok.b.n ? tok.a.n : tok.b.n, hi = tok.a.n < tok.b.n ? tok.b.n : tok.a.n;
    const node = tok.cols
      ? { k: 'range', c1: lo, r1: 0, c2: hi, r2: ROW_LAST, band: 'cols' }
      : { k: 'range', c1: 0, r1: lo, c2: COL_LAST, r2: hi, band: 'rows' };
    if (sheetName !== undefined) node.sheetName = sheetName;
    return node;
  }

  // Whether the tokens at i begin a call: a word and "(".
  function callAt(i) {
    return toks[i].t === 'name' && toks[i + 1].t === '(' && !isBoolWord(toks[i].v);
  }

  // ":" between a reference and a call that gives one (A1:INDEX(B:B,5),
  // CHOOSE(1,A1,A2):A9): the range operator, whose corners are known only
  // when the formula runs.
  function rangeOp(left) {
    pos++;
    let right;
    if (callAt(pos)) right = parsePrimary();
    else if (toks[pos].t === 'sheet') right = parseReference(toks[pos++].v);
    else right = parseReference(undefined);
    height = tall((height > 1 ? height : 1) + 1);
    return { k: 'bin', op: ':', l: left, r: right };
  }

  // A reference, or with ":" and a second reference a range.
  function parseReference(sheetName) {
    if (toks[pos].t === 'band') return bandNode(toks[pos++], sheetName);
    const first = expect('ref');
    if (toks[pos].t !== ':') return refNode(first.v, sheetName);
    if (callAt(pos + 1)) return rangeOp(refNode(first.v, sheetName));
    pos++;
    const second = expect('ref');
    const a = refRecord(first.v);
    const b = refRecord(second.v);
    const node = {
      k: 'range',
      c1: a.col < b.col ? a.col : b.col,
      r1: a.row < b.row ? a.row : b.row,
      c2: a.col < b.col ? b.col : a.col,
      r2: a.row < b.row ? b.row : a.row,
    };
    if (sheetName !== undefined) node.sheetName = sheetName;
    return node;
  }

  function isBoolWord(v) {
    if (v.length !== 4 && v.length !== 5) return false;
    const u = v.toUpperCase();
    return u === 'TRUE' || u === 'FALSE';
  }

  function parsePrimary() {
    const tok = toks[pos];
    height = 1;
    switch (tok.t) {
      case 'num':
        pos++;
        return { k: 'num', v: tok.v };
      case 'str':
        pos++;
        return { k: 'str', v: tok.v };
      case 'err':
        pos++;
        return { k: 'err', code: tok.v };
      case 'ref':
      case 'band':
        return parseReference(undefined);
      case 'sheet':
        pos++;
        return parseReference(tok.v);
      case '(': {
        pos++;
        const e = parseExpr(0);
        expect(')');
        return e;
      }
      case '{':
        pos++;
        return parseArray();
      case 'name': {
        pos++;
        // TRUE() and FALSE() are calls of the two functions.
        if (isBoolWord(tok.v) && toks[pos].t !== '(') return { k: 'bool', v: tok.v.toUpperCase() === 'TRUE' };
        if (toks[pos].t !== '(') return { k: 'name', v: tok.v };
        pos++;
        const args = [];
        let ha = 0;
        if (toks[pos].t === ')') {
          pos++;
        } else {
          for (;;) {
            const t = toks[pos].t;
            if (t === ',' || t === ')') args.push({ k: 'omit' });
            else {
              args.push(parseExpr(0));
              if (height > ha) ha = height;
            }
            if (toks[pos].t === ',') {
              pos++;
              continue;
            }
            expect(')');
            break;
          }
        }
        height = tall(ha + 1);
        return { k: 'call', name: tok.v.toUpperCase(), args };
      }
      default:
        fail('unexpected ' + shown(tok));
    }
  }

  function parseArrayValue() {
    const tok = toks[pos];
    if (tok.t === 'op' && (tok.v === '-' || tok.v === '+')) {
      const num = toks[pos + 1];
      if (num.t !== 'num') fail(MSG.sign);
      pos += 2;
      return { k: 'num', v: tok.v === '-' ? -num.v : num.v };
    }
    pos++;
    if (tok.t === 'num') return { k: 'num', v: tok.v };
    if (tok.t === 'str') return { k: 'str', v: tok.v };
    if (tok.t === 'err') return { k: 'err', code: tok.v };
    if (tok.t === 'name' && isBoolWord(tok.v)) return { k: 'bool', v: tok.v.toUpperCase() === 'TRUE' };
    fail(MSG.arrayValue);
  }

  function parseArray() {
    const rows = [];
    let row = [];
    for (;;) {
      row.push(parseArrayValue());
      const t = toks[pos].t;
      if (t === ',') {
        pos++;
      } else if (t === ';' || t === '}') {
        pos++;
        if (rows.length > 0 && row.length !== rows[0].length) fail(MSG.arrayRows);
        rows.push(row);
        if (t === '}') break;
        row = [];
      } else fail(MSG.arraySep);
    }
    height = 2;
    return { k: 'arrlit', rows };
  }

  function parse(src) {
    const text = src.charCodeAt(0) === 61 ? src.slice(1) : src;
    const list = tokenize(text);
    if (list.length === 1) fail(MSG.empty);
    toks = list;
    pos = 0;
    nest = 0;
    try {
      const tree = parseExpr(0);
      if (toks[pos].t !== 'end') fail('unexpected ' + shown(toks[pos]));
      return tree;
    } finally {
      toks = null;
    }
  }

  // ---- What a tree reads --------------------------------------------------

  // One walk with its own stack, so a tall tree cannot exhaust the call stack;
  // ranges stay whole.
  function precedents(node, refs, ranges) {
    const stack = [node];
    while (stack.length > 0) {
      const n = stack.pop();
      switch (n.k) {
        case 'ref': {
          const r = { col: n.col, row: n.row };
          if ('sheet' in n) r.sheet = n.sheet;
          refs.push(r);
          break;
        }
        case 'range': {
          const r = { c1: n.c1, r1: n.r1, c2: n.c2, r2: n.r2 };
          if ('sheet' in n) r.sheet = n.sheet;
          ranges.push(r);
          break;
        }
        case 'bin':
          stack.push(n.r, n.l);
          break;
        case 'un':
        case 'pct':
        case 'spill':
          stack.push(n.e);
          break;
        case 'call':
          for (let i = n.args.length - 1; i >= 0; i--) stack.push(n.args[i]);
          break;
        case 'apply':
          for (let i = n.args.length - 1; i >= 0; i--) stack.push(n.args[i]);
          stack.push(n.fn);
          break;
        default:
          break;
      }
    }
  }

  // ---- Shapes -------------------------------------------------------------
  //
  // A fill or a paste writes formulas that differ only in their relative
  // references (=A1+B1, =A2+B2, ...). Written relative to the cell holding
  // it, each reference of such a formula reads the same, so the text gives
  // one shape key for them all: the text with every reference replaced by its
  // offsets from the cell (an absolute part keeps its number). A shape is
  // parsed once; each formula of it gets a copy of the shape's tree placed at
  // its own cell, sharing the subtrees that hold no reference, and its
  // precedents without a walk. The key scan follows the tokenizer's own steps
  // and gives up (null, so the text is parsed on its own) on anything where a
  // reference may be no reference or may not move with the cell: strings,
  // quoted or named sheets, arrays, spill marks, wide letters, and
  // ranges in a text that also holds a "$".

  const SHAPE_CAP = 4096; // shapes kept before the cache starts again
  let shapes = new Map();

  // The shape key of src in cell (col, row), or null. With `want` (the
  // pieces of a shape) it answers instead whether src is of that shape,
  // making nothing: the literal text between references must be the same
  // and each reference the same offsets or absolute numbers. Without, the
  // pieces of the key are left in `scanned`.
  let scanned = null;

  function scanShape(src, col, row, want) {
    const n = src.length;
    const i0 = src.charCodeAt(0) === 61 ? 1 : 0;
    let out = '';
    let from = i0;
    let dollar = false;
    let colon = false;
    let ri = 0;
    const chunks = want === null ? [] : null;
    const refs = want === null ? [] : null;
    let i = i0;
    while (i < n) {
      const c = src.charCodeAt(i);
      if (c >= 128) return null;
      const cls = CLASS[c];
      if (cls & C_SPACE) {
        i++;
        continue;
      }
      if ((c === 36 || cls & (C_LETTER | C_DIGIT)) && bandAt(src, i, n)) return null;
      if (c === 36 || cls & C_LETTER) {
        const rl = refLength(src, i, n);
        if (rl > 0 && !continuesRef(src, i + rl)) {
          let j = i;
          let absCol = false;
          let absRow = false;
          if (src.charCodeAt(j) === 36) {
            absCol = true;
            j++;
          }
          let rc = 0;
          for (;;) {
            let ch = src.charCodeAt(j);
            if (ch === 36 || ch < 65) break;
            if (ch >= 97) ch -= 32;
            rc = rc * 26 + (ch - 64);
            j++;
          }
          if (src.charCodeAt(j) === 36) {
            absRow = true;
            j++;
          }
          let rr = 0;
          while (j < i + rl) rr = rr * 10 + (src.charCodeAt(j++) - 48);
          const vc = absCol ? rc - 1 : rc - 1 - col;
          const vr = absRow ? rr - 1 : rr - 1 - row;
          if (absCol || absRow) dollar = true;
          if (want !== null) {
            if (ri >= want.refs.length) return null;
            const chunk = want.chunks[ri];
            const w = want.refs[ri];
            if (i - from !== chunk.length || !src.startsWith(chunk, from)) return null;
            if (w.absCol !== absCol || w.absRow !== absRow || w.col !== vc || w.row !== vr) return null;
          } else {
            const chunk = src.slice(from, i);
            chunks.push(chunk);
            refs.push({ absCol, col: vc, row: vr, absRow });
            out += chunk + '\u0001' + (absCol ? '$' : '') + vc + ',' + (absRow ? '$' : '') + vr + '\u0002';
          }
          ri++;
          i += rl;
          from = i;
          continue;
        }
      }
      if (cls & C_DIGIT || c === 46) {
        const nl = numberLength(src, i, n);
        if (nl > 0) {
          i += nl;
          continue;
        }
      }
      const wl = wordLength(src, i);
      if (wl > 0) {
        i += wl;
        continue;
      }
      // an error written as such, as the tokenizer reads it before any
      // spill mark: a formula whose reference a delete took stays a shape
      if (c === 35) {
        const e = errorAt(src, i + 1);
        if (e) {
          i += e.length;
          continue;
        }
      }
      // single characters, less "#", "{", "}" and ";"
      if (cls & C_SINGLE && c !== 35 && c !== 123 && c !== 125 && c !== 59) {
        if (c === 58) colon = true;
        i++;
        continue;
      }
      return null;
    }
    if (dollar && colon) return null;
    if (want !== null) {
      const chunk = want.chunks[ri];
      return ri === want.refs.length && n - from === chunk.length && src.startsWith(chunk, from) ? true : null;
    }
    const tail = src.slice(from);
    chunks.push(tail);
    // made whole, so the marks others keep on parts (lone, lostShapes) change no map
    scanned = { chunks, refs, lone: undefined, lostShapes: undefined };
    return out + tail;
  }

  // Characters around which a reference is a token of its own whatever its
  // letters and digits: an operator, a bracket, a comma or a space before
  // it; an operator, a closing bracket, a comma, a colon or a space after.
  const CLEAN_BEFORE = new Uint8Array(128), CLEAN_AFTER = new Uint8Array(128);
  for (const ch of '=+-*/^&<>(, \t\n\r') CLEAN_BEFORE[ch.charCodeAt(0)] = 1;
  for (const ch of '+-*/^&<>=),:% \t\n\r') CLEAN_AFTER[ch.charCodeAt(0)] = 1;

  // Whether src in (col, row) is of the shape with these pieces, read
  // directly where each reference stands clean between its neighbours (a
  // filled column's texts): true only where scanShape would say so; false
  // leaves the answer to scanShape.
  function fitsShape(src, col, row, want) {
    const chunks = want.chunks, refs = want.refs, n = src.length;
    let at = src.charCodeAt(0) === 61 ? 1 : 0;
    for (let k = 0; k < refs.length; k++) {
      const chunk = chunks[k];
      if (!src.startsWith(chunk, at)) return false;
      at += chunk.length;
      const before = src.charCodeAt(at - 1);
      // a colon between two references, as in A1:B2
      if (at > 0 && !(before < 128 && CLEAN_BEFORE[before] === 1) && !(before === 58 && k > 0 && chunk === ':')) return false;
      const w = refs[k];
      let j = at, rc = 0, rr = 0;
      const absCol = src.charCodeAt(j) === 36;
      if (absCol) j++;
      const l0 = j;
      for (; j - l0 < 4; j++) {
        let ch = src.charCodeAt(j);
        if (ch >= 97 && ch <= 122) ch -= 32;
        if (!(ch >= 65 && ch <= 90)) break;
        rc = rc * 26 + (ch - 64);
      }
      if (j - l0 < 1 || j - l0 > 3) return false;
      const absRow = src.charCodeAt(j) === 36;
      if (absRow) j++;
      const d0 = j;
      for (; j - d0 < 8; j++) {
        const ch = src.charCodeAt(j);
        if (!(ch >= 48 && ch <= 57)) break;
        rr = rr * 10 + (ch - 48);
      }
      if (j - d0 < 1 || j - d0 > 7 || rr === 0) return false;
      if (absCol !== w.absCol || absRow !== w.absRow) return false;
      if ((absCol ? rc - 1 : rc - 1 - col) !== w.col || (absRow ? rr - 1 : rr - 1 - row) !== w.row) return false;
      at = j;
      if (at < n) { const after = src.charCodeAt(at); if (!(after < 128 && CLEAN_AFTER[after] === 1)) return false; }
    }
    const tail = chunks[refs.length];
    return n - at === tail.length && src.startsWith(tail, at);
  }

  function shapeKey(src, col, row) {
    return scanShape(src, col, row, null);
  }

  // The shape of a tree parsed at (col, row): the tree with relative parts
  // as offsets and each subtree holding no reference kept whole under a
  // "fixed" node, the precedents in the order `precedents` lists them, and
  // what wiring must still look at.
  function makeShape(tree, col, row) {
    // Every field a shape is given later is made here: a shape whose fields
    // grew would change its map, and the engine's parse of every formula
    // holding a shape would be migrated the next time it is read.
    const shape = { tree: null, refs: [], ranges: [], names: false, calls: false, dynamic: false, parts: null, places: undefined, fast: undefined, fastNodes: 0 };
    const fixed = (n) => ({ k: 'fixed', n });
    // A node whose children are all fixed is fixed itself.
    const join = (n, kids) => {
      for (const kid of kids) if (kid.k !== 'fixed') return null;
      return fixed(n);
    };
    const copy = (n) => {
      switch (n.k) {
        case 'ref': {
          const r = { k: 'ref', col: n.absCol ? n.col : n.col - col, row: n.absRow ? n.row : n.row - row, absCol: n.absCol, absRow: n.absRow };
          shape.refs.push({ col: r.col, row: r.row, absCol: r.absCol, absRow: r.absRow });
          return r;
        }
        case 'range': {
          const r = { k: 'range', c1: n.c1 - col, r1: n.r1 - row, c2: n.c2 - col, r2: n.r2 - row };
          shape.ranges.push({ c1: r.c1, r1: r.r1, c2: r.c2, r2: r.r2 });
          return r;
        }
        case 'bin': {
          if (n.op === ':') shape.dynamic = true;
          const l = copy(n.l);
          const r = copy(n.r);
          return join(n, [l, r]) || { k: 'bin', op: n.op, l, r };
        }
        case 'un':
        case 'pct':
        case 'spill': {
          if (n.k === 'spill') shape.names = true;
          const e = copy(n.e);
          return join(n, [e]) || (n.k === 'un' ? { k: 'un', op: n.op, e } : { k: n.k, e });
        }
        case 'call': {
          shape.calls = true;
          if (n.name === 'OFFSET' || n.name === 'INDIRECT') shape.dynamic = true;
          const args = n.args.map(copy);
          return join(n, args) || { k: 'call', name: n.name, args };
        }
        case 'apply': {
          shape.names = true;
          const fn = copy(n.fn);
          const args = n.args.map(copy);
          return join(n, args.concat([fn])) || { k: 'apply', fn, args };
        }
        case 'name':
          shape.names = true;
          return fixed(n);
        default:
          return fixed(n);
      }
    };
    // refs and ranges are met in the order `precedents` walks them
    shape.tree = copy(tree);
    return shape;
  }

  // A copy of a shape's tree for the formula at (col, row).
  function place(n, col, row) {
    switch (n.k) {
      case 'fixed':
        return n.n;
      case 'ref':
        return { k: 'ref', col: n.absCol ? n.col : n.col + col, row: n.absRow ? n.row : n.row + row, absCol: n.absCol, absRow: n.absRow };
      case 'range':
        return { k: 'range', c1: n.c1 + col, r1: n.r1 + row, c2: n.c2 + col, r2: n.r2 + row };
      case 'bin':
        return { k: 'bin', op: n.op, l: place(n.l, col, row), r: place(n.r, col, row) };
      case 'un':
        return { k: 'un', op: n.op, e: place(n.e, col, row) };
      case 'pct':
      case 'spill':
        return { k: n.k, e: place(n.e, col, row) };
      case 'call': {
        const args = new Array(n.args.length);
        for (let i = 0; i < args.length; i++) args[i] = place(n.args[i], col, row);
        return { k: 'call', name: n.name, args };
      }
      default: {
        const args = new Array(n.args.length);
        for (let i = 0; i < args.length; i++) args[i] = place(n.args[i], col, row);
        return { k: 'apply', fn: place(n.fn, col, row), args };
      }
    }
  }

  // The tree of the formula src in cell (col, row), as parse gives it, with
  // the shape it was placed from (null when it has none). The shape's refs
  // and ranges are its precedents with relative parts as offsets.
  // The shapes met last, latest first: a fill or a paste meets one shape
  // many times over, and a sheet read row by row meets each filled column's
  // shape in turn; checking a text against them makes no key.
  const RECENT = 8;
  const recent = [];
  // The shape met last in each column (by its low bits), tried first: read
  // row by row, two filled columns take turns at the head of the list, so
  // each text would first be checked against the other column's shape.
  const COL_HINTS = 64;
  const lastInCol = new Array(COL_HINTS).fill(null);

  function parseAt(src, col, row) {
    const shape = shapeAt(src, col, row);
    return shape === null ? { tree: parse(src), shape: null } : { tree: place(shape.tree, col, row), shape };
  }

  // The shape of the formula src in cell (col, row), or null when it has
  // none; the tree for the cell is placeShape(shape, col, row), made when
  // somebody needs it.
  function shapeAt(src, col, row) {
    const hint = lastInCol[col & (COL_HINTS - 1)];
    if (hint !== null && fitsShape(src, col, row, hint.parts)) return hint;
    for (let i = 0; i < recent.length; i++) {
      const shape = recent[i];
      if (shape === hint || !fitsShape(src, col, row, shape.parts)) continue;
      if (i > 0) { recent.copyWithin(1, 0, i); recent[0] = shape; }
      lastInCol[col & (COL_HINTS - 1)] = shape;
      return shape;
    }
    if (recent.length && scanShape(src, col, row, recent[0].parts) === true) return (lastInCol[col & (COL_HINTS - 1)] = recent[0]);
    const k = scanShape(src, col, row, null);
    if (k === null) return null;
    let shape = shapes.get(k);
    if (shape === undefined) {
      shape = makeShape(parse(src), col, row);
      shape.parts = scanned;
      if (shapes.size >= SHAPE_CAP) shapes = new Map();
      shapes.set(k, shape);
    }
    const at = recent.indexOf(shape);
    if (at < 0) { if (recent.length < RECENT) recent.push(shape); recent.copyWithin(1, 0, recent.length - 1); }
    else recent.copyWithin(1, 0, at);
    recent[0] = shape;
    lastInCol[col & (COL_HINTS - 1)] = shape;
    return shape;
  }

  function placeShape(shape, col, row) {
    return place(shape.tree, col, row);
  }

  // ---- Rewriting formula text --------------------------------------------
  //
  // Every rewriter works over the tokens of the text and changes only the
  // reference and sheet tokens it must, copying the text between them, so
  // spacing survives and nothing inside a string is ever touched.

  // The references of a token list: single ones {q, a} and ranges {q, a, b},
  // where q is the sheet token qualifying them (or null), a and b the "ref"
  // tokens, and gone the end of the text a #REF! would replace. The parser
  // reads a sheet token as qualifying the reference after it even across
  // spaces, so the rewriters do too.
  function referencesOf(list) {
    const out = [];
    for (let i = 0; i < list.length; i++) {
      const tok = list[i];
      if (tok.t === 'band') {
        const q = i > 0 && list[i - 1].t === 'sheet' ? list[i - 1] : null;
        out.push({ q, a: tok, b: null, band: true, gone: endOf(tok) });
        continue;
      }
      if (tok.t !== 'ref') continue;
      const q = i > 0 && list[i - 1].t === 'sheet' ? list[i - 1] : null;
      const ref = { q, a: tok, b: null, gone: 0 };
      if (list[i + 1].t === ':' && list[i + 2].t === 'ref') {
        ref.b = list[i + 2];
        i += 2;
      }
      // A spill mark goes with its reference when that becomes #REF!:
      // "#REF!#" would not parse again.
      const next = list[i + 1];
      ref.gone = next.t === 'op' && next.v === '#' ? next.at + 1 : endOf(ref.b || tok);
      out.push(ref);
    }
    return out;
  }

  // The edit that turns a whole reference, qualifier and spill mark
  // included, into #REF!.
  function refError(ref) {
    return [ref.q ? ref.q.at : ref.a.at, ref.gone, '#REF!'];
  }

  function writeRef(col, row, absCol, absRow) {
    return (absCol ? '$' : '') + lettersFromCol(col) + (absRow ? '$' : '') + (row + 1);
  }

  // Applies edits [start, end, text] (in order, not overlapping) to body.
  function splice(body, edits) {
    let out = '';
    let from = 0;
    for (const [start, end, text] of edits) {
      out += body.slice(from, start) + text;
      from = end;
    }
    return out + body.slice(from);
  }

  function endOf(tok) {
    return tok.at + tok.v.length;
  }

  // The edit that writes a reference token's new position, or null when the
  // position did not change (so the text stays as written).
  function moveEdit(tok, rec, col, row) {
    if (col === rec.col && row === rec.row) return null;
    return [tok.at, endOf(tok), writeRef(col, row, rec.absCol, rec.absRow)];
  }

  // The text of a whole-column or whole-row reference with its ends at na
  // and nb, each keeping its dollar.
  function writeBand(tok, na, nb) {
    const end = (e, n) => (e.abs ? '$' : '') + (tok.cols ? lettersFromCol(n) : String(n + 1));
    return end(tok.a, na) + ':' + end(tok.b, nb);
  }

  function bandEdit(ref, na, nb) {
    const tok = ref.a;
    if (na === tok.a.n && nb === tok.b.n) return null;
    return [tok.at, endOf(tok), writeBand(tok, na, nb)];
  }

  function shift(src, dc, dr) {
    const eq = src.charCodeAt(0) === 61 ? 1 : 0;
    const body = eq ? src.slice(1) : src;
    const edits = [];
    for (const ref of referencesOf(tokenize(body))) {
      if (ref.band) {
        const tok = ref.a, d = tok.cols ? dc : dr, last = tok.cols ? COL_LAST : ROW_LAST;
        const na = tok.a.abs ? tok.a.n : tok.a.n + d, nb = tok.b.abs ? tok.b.n : tok.b.n + d;
        if (na < 0 || nb < 0 || na > last || nb > last) edits.push(refError(ref));
        else {
          const e = bandEdit(ref, na, nb);
          if (e) edits.push(e);
        }
        continue;
      }
      const ra = refRecord(ref.a.v);
      const ca = ra.absCol ? ra.col : ra.col + dc;
      const rowA = ra.absRow ? ra.row : ra.row + dr;
      if (ref.b === null) {
        if (ca < 0 || rowA < 0 || ca > COL_LAST || rowA > ROW_LAST) edits.push(refError(ref));
        else {
          const e = moveEdit(ref.a, ra, ca, rowA);
          if (e) edits.push(e);
        }
        continue;
      }
      const rb = refRecord(ref.b.v);
      const cb = rb.absCol ? rb.col : rb.col + dc;
      const rowB = rb.absRow ? rb.row : rb.row + dr;
      // Replacing only the end that fell off would leave "#REF!:B9", which
      // does not parse; the whole range goes.
      if (ca < 0 || rowA < 0 || cb < 0 || rowB < 0 || Math.max(ca, cb) > COL_LAST || Math.max(rowA, rowB) > ROW_LAST) {
        edits.push(refError(ref));
        continue;
      }
      const ea = moveEdit(ref.a, ra, ca, rowA);
      const eb = moveEdit(ref.b, rb, cb, rowB);
      if (ea) edits.push(ea);
      if (eb) edits.push(eb);
    }
    return edits.length === 0 ? src : src.slice(0, eq) + splice(body, edits);
  }

  function restructure(src, axis, at, count, affects) {
    if (typeof src !== 'string' || src.charCodeAt(0) !== 61 || !count) return src;
    const body = src.slice(1);
    let list;
    try {
      list = tokenize(body);
    } catch (e) {
      return src;
    }
    const rows = axis === 'row';
    const d = count < 0 ? -count : 0;
    const last = at + d - 1;
    // A position after the edit, or -1 when its line was deleted.
    const moved = (v) => {
      if (count > 0) return v >= at ? v + count : v;
      if (v < at) return v;
      return v <= last ? -1 : v - d;
    };
    const place = (rec, v) => (rows ? [rec.col, v] : [v, rec.row]);
    // Inserting pushes lines off the sheet's far edge: a reference that goes
    // wholly past it is lost, a range keeps the part still on the sheet.
    const edge = rows ? ROW_LAST : COL_LAST;
    const edits = [];
    for (const ref of referencesOf(list)) {
      if (!affects(ref.q ? ref.q.v : null)) continue;
      if (ref.band) {
        // Whole columns move with column edits only, whole rows with row edits.
        const tok = ref.a;
        if (tok.cols === rows) continue;
        const lo = Math.min(tok.a.n, tok.b.n), hi = Math.max(tok.a.n, tok.b.n);
        let nlo, nhi;
        if (count > 0) {
          nlo = moved(lo);
          nhi = Math.min(moved(hi), edge);
          if (nlo > edge) { edits.push(refError(ref)); continue; }
        } else {
          if (lo >= at && hi <= last) { edits.push(refError(ref)); continue; }
          nlo = lo < at ? lo : lo <= last ? at : lo - d;
          nhi = hi < at ? hi : hi <= last ? at - 1 : hi - d;
        }
        const e = bandEdit(ref, tok.a.n <= tok.b.n ? nlo : nhi, tok.a.n <= tok.b.n ? nhi : nlo);
        if (e) edits.push(e);
        continue;
      }
      const ra = refRecord(ref.a.v);
      const va = rows ? ra.row : ra.col;
      if (ref.b === null) {
        const v = moved(va);
        if (v < 0 || v > edge) edits.push(refError(ref));
        else {
          const e = moveEdit(ref.a, ra, ...place(ra, v));
          if (e) edits.push(e);
        }
        continue;
      }
      const rb = refRecord(ref.b.v);
      const vb = rows ? rb.row : rb.col;
      const lo = va <= vb ? va : vb;
      const hi = va <= vb ? vb : va;
      let nlo;
      let nhi;
      if (count > 0) {
        nlo = moved(lo);
        nhi = Math.min(moved(hi), edge);
        if (nlo > edge) {
          edits.push(refError(ref));
          continue;
        }
      } else {
        if (lo >= at && hi <= last) {
          edits.push(refError(ref));
          continue;
        }
        nlo = lo < at ? lo : lo <= last ? at : lo - d;
        nhi = hi < at ? hi : hi <= last ? at - 1 : hi - d;
      }
      // the end written first takes the new low when it was the lower one
      const na = va <= vb ? nlo : nhi;
      const nb = va <= vb ? nhi : nlo;
      const ea = moveEdit(ref.a, ra, ...place(ra, na));
      const eb = moveEdit(ref.b, rb, ...place(rb, nb));
      if (ea) edits.push(ea);
      if (eb) edits.push(eb);
    }
    return edits.length === 0 ? src : '=' + splice(body, edits);
  }

  function quoteSheet(name) {
    if (name.length > 0 && wordLength(name, 0) === name.length) return name;
    return "'" + name.replace(/'/g, "''") + "'";
  }

  function renameSheet(src, from, to) {
    if (typeof src !== 'string' || src.charCodeAt(0) !== 61) return src;
    const body = src.slice(1);
    let list;
    try {
      list = tokenize(body);
    } catch (e) {
      return src;
    }
    const want = from.toLowerCase();
    const edits = [];
    for (const tok of list) {
      if (tok.t === 'sheet' && tok.v.toLowerCase() === want) edits.push([tok.at, tok.at + tok.raw.length, quoteSheet(to) + '!']);
    }
    return edits.length === 0 ? src : '=' + splice(body, edits);
  }

  function closeBrackets(src) {
    if (typeof src !== 'string' || src.charCodeAt(0) !== 61) return src;
    let list;
    try {
      list = tokenize(src.slice(1));
    } catch (e) {
      return src;
    }
    let open = 0;
    for (const tok of list) {
      if (tok.t === '(') open++;
      else if (tok.t === ')') {
        // a stray ")" is some other mistake, best reported as typed
        if (open === 0) return src;
        open--;
      }
    }
    return open === 0 ? src : src + ')'.repeat(open);
  }

  const SheetFormula = {
    tokenize,
    parse,
    precedents,
    shapeKey,
    parseAt,
    shapeAt,
    placeShape,
    a1,
    parseA1,
    lettersFromCol,
    colFromLetters,
    shift,
    restructure,
    renameSheet,
    quoteSheet,
    closeBrackets,
  };
  root.SheetFormula = SheetFormula;
  if (typeof module === 'object' && module.exports) module.exports = SheetFormula;
})(typeof globalThis !== 'undefined' ? globalThis : this);
