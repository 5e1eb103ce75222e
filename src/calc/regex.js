'use strict';
// A linear-time matcher for the ECMA-262 patterns the text functions take:
// a Pike VM over compiled instructions, so a pattern never backtracks and
// the time of a match is the product of the pattern's and the text's
// lengths. Back references and look-arounds cannot run in linear time and
// are refused as not a regular expression.
// Reads no other module's global.
(function (root) {
  // Instruction kinds.
  const CHAR = 0, ANY = 1, SET = 2, SPLIT = 3, JMP = 4, SAVE = 5, MATCH = 6, BOL = 7, EOL = 8, WORDB = 9, NWORDB = 10;
  const RESET = 11; // a repeated group forgets the captures of the last round
  const GROUP_CAP = 99;
  const REPEAT_CAP = 1000; // {n,m} bounds beyond this are refused

  function Fail() {}

  function isWordCode(c) {
    return (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || c === 95;
  }
  function isLineCode(c) { return c === 10 || c === 13 || c === 0x2028 || c === 0x2029; }

  // ---- parser: pattern text to a tree

  function parse(src) {
    let i = 0, groups = 0;
    const names = Object.create(null);
    function peek() { return src[i]; }
    function eat(ch) { if (src[i] === ch) { i++; return true; } return false; }

    function alternation() {
      const alts = [sequence()];
      while (eat('|')) alts.push(sequence());
      return alts.length === 1 ? alts[0] : { t: 'alt', alts: alts };
    }
    function sequence() {
      const items = [];
      while (i < src.length && peek() !== '|' && peek() !== ')') {
        let atom = term();
        atom = quantified(atom);
        items.push(atom);
      }
      return { t: 'seq', items: items };
    }
    function readInt() {
      const s = i;
      while (i < src.length && src[i] >= '0' && src[i] <= '9') i++;
      return i > s ? Number(src.slice(s, i)) : -1;
    }
    function quantified(atom) {
      for (;;) {
        let min, max;
        const c = peek();
        if (c === '*') { i++; min = 0; max = Infinity; }
        else if (c === '+') { i++; min = 1; max = Infinity; }
        else if (c === '?') { i++; min = 0; max = 1; }
        else if (c === '{') {
          const save = i;
          i++;
          min = readInt();
          if (min < 0) { i = save; return atom; }
          max = min;
          if (eat(',')) { max = readInt(); if (max < 0) max = Infinity; }
          if (!eat('}')) { i = save; return atom; }
          if (max < min || min > REPEAT_CAP || (max !== Infinity && max > REPEAT_CAP)) throw new Fail();
        } else {
          return atom;
        }
        if (atom.t === 'bol' || atom.t === 'eol' || atom.t === 'wordb') throw new Fail();
        const lazy = eat('?');
        atom = { t: 'rep', e: atom, min: min, max: max, lazy: lazy };
        const n = peek();
        if (n === '*' || n === '+' || n === '?' || n === '{') {
          if (n === '{' && !/^\{\d+(,\d*)?\}/.test(src.slice(i))) return atom;
          throw new Fail();
        }
      }
    }
    function term() {
      const c = src[i++];
      switch (c) {
        case '^': return { t: 'bol' };
        case '$': return { t: 'eol' };
        case '.': return { t: 'any' };
        case '(': return group();
        case '[': return charClass();
        case '\\': return escape(false);
        case '*': case '+': case '?': throw new Fail();
        case '{':
          if (/^\d+(,\d*)?\}/.test(src.slice(i))) throw new Fail();
          return { t: 'char', c: 123 };
        case ']': case '}': return { t: 'char', c: c.charCodeAt(0) };
        // Without the u flag a surrogate pair is two code units, as in ECMA-262.
        default: return { t: 'char', c: src.charCodeAt(i - 1) };
      }
    }
    function group() {
      if (eat('?')) {
        if (eat(':')) { const e = alternation(); if (!eat(')')) throw new Fail(); return e; }
        if (eat('<')) {
          if (peek() === '=' || peek() === '!') throw new Fail(); // look-behind
          const m = /^([A-Za-z_$][\w$]*)>/.exec(src.slice(i));
          if (!m) throw new Fail();
          i += m[0].length;
          if (names[m[1]] !== undefined) throw new Fail();
          const n = ++groups;
          names[m[1]] = n;
          const e = alternation();
          if (!eat(')')) throw new Fail();
          return { t: 'group', n: n, e: e };
        }
        throw new Fail(); // look-ahead and the rest
      }
      const n = ++groups;
      const e = alternation();
      if (!eat(')')) throw new Fail();
      return { t: 'group', n: n, e: e };
    }
    function classEscape(code) {
      switch (code) {
        case 'd': return [[48, 57]];
        case 'w': return [[48, 57], [65, 90], [95, 95], [97, 122]];
        case 's': return [[9, 13], [32, 32], [0xA0, 0xA0], [0x1680, 0x1680], [0x2000, 0x200A],
          [0x2028, 0x2029], [0x202F, 0x202F], [0x205F, 0x205F], [0x3000, 0x3000], [0xFEFF, 0xFEFF]];
        default: return null;
      }
    }
    function negate(ranges) {
      const sorted = ranges.slice().sort(function (a, b) { return a[0] - b[0]; });
      const out = [];
      let next = 0;
      for (const r of sorted) {
        if (r[0] > next) out.push([next, r[0] - 1]);
        next = Math.max(next, r[1] + 1);
      }
      if (next <= 0xFFFF) out.push([next, 0xFFFF]);
      return out;
    }
    // An escape's code unit, or a set for \d \w \s and their opposites.
    function escapeValue(inClass) {
      if (i >= src.length) throw new Fail();
      const c = src[i++];
      const set = classEscape(c.toLowerCase());
      if (set) return { set: c === c.toLowerCase() ? set : negate(set) };
      switch (c) {
        case 'n': return { c: 10 };
        case 'r': return { c: 13 };
        case 't': return { c: 9 };
        case 'v': return { c: 11 };
        case 'f': return { c: 12 };
        case '0': if (!(src[i] >= '0' && src[i] <= '9')) return { c: 0 }; throw new Fail();
        case 'b': if (inClass) return { c: 8 }; return { word: true };
        case 'B': if (inClass) throw new Fail(); return { word: false };
        case 'x': {
          const m = /^[0-9A-Fa-f]{2}/.exec(src.slice(i));
          if (!m) return { c: 120 };
          i += 2; return { c: parseInt(m[0], 16) };
        }
        case 'u': {
          const m = /^[0-9A-Fa-f]{4}/.exec(src.slice(i));
          if (!m) return { c: 117 };
          i += 4; return { c: parseInt(m[0], 16) };
        }
        case 'c': {
          const l = src[i];
          if (l && /[A-Za-z]/.test(l)) { i++; return { c: l.charCodeAt(0) % 32 }; }
          i--; return { c: 92 };
        }
        case 'k': throw new Fail(); // named back reference
        default:
          if (c >= '1' && c <= '9') {
            if (inClass) throw new Fail();
            throw new Fail(); // back reference
          }
          return { c: c.charCodeAt(0) };
      }
    }
    function escape() {
      const v = escapeValue(false);
      if (v.set) return { t: 'set', ranges: v.set, neg: false };
      if (v.word !== undefined) return { t: 'wordb', yes: v.word };
      return { t: 'char', c: v.c };
    }
    function charClass() {
      const neg = eat('^');
      const ranges = [];
      for (;;) {
        if (i >= src.length) throw new Fail();
        if (src[i] === ']') { i++; break; }
        const lo = classAtom();
        if (src[i] === '-' && src[i + 1] !== ']' && i + 1 < src.length) {
          i++;
          const hi = classAtom();
          if (lo.set || hi.set) throw new Fail();
          if (hi.c < lo.c) throw new Fail();
          ranges.push([lo.c, hi.c]);
        } else if (lo.set) {
          for (const r of lo.set) ranges.push(r);
        } else {
          ranges.push([lo.c, lo.c]);
        }
      }
      return { t: 'set', ranges: ranges, neg: neg };
    }
    function classAtom() {
      const c = src[i++];
      if (c === '\\') return escapeValue(true);
      return { c: c.charCodeAt(0) };
    }

    const tree = alternation();
    if (i < src.length) throw new Fail(); // an unmatched ")"
    return { tree: tree, groups: groups, names: names };
  }

  // ---- compiler: tree to instructions

  function compile(pattern, flags) {
    let parsed;
    try {
      parsed = parse(pattern);
    } catch (e) {
      if (e instanceof Fail) return null;
      throw e;
    }
    if (parsed.groups > GROUP_CAP) return null;
    const prog = [];
    function emit(ins) { prog.push(ins); return prog.length - 1; }
    function gen(n) {
      switch (n.t) {
        case 'seq': for (const it of n.items) gen(it); break;
        case 'alt': {
          const jumps = [];
          for (let k = 0; k < n.alts.length; k++) {
            if (k < n.alts.length - 1) {
              const split = emit({ op: SPLIT, x: 0, y: 0 });
              prog[split].x = prog.length;
              gen(n.alts[k]);
              jumps.push(emit({ op: JMP, x: 0 }));
              prog[split].y = prog.length;
            } else {
              gen(n.alts[k]);
            }
          }
          for (const j of jumps) prog[j].x = prog.length;
          break;
        }
        case 'char': emit({ op: CHAR, c: n.c }); break;
        case 'any': emit({ op: ANY }); break;
        case 'set': emit({ op: SET, ranges: n.ranges, neg: n.neg }); break;
        case 'bol': emit({ op: BOL }); break;
        case 'eol': emit({ op: EOL }); break;
        case 'wordb': emit({ op: n.yes ? WORDB : NWORDB }); break;
        case 'group':
          emit({ op: SAVE, n: 2 * n.n });
          gen(n.e);
          emit({ op: SAVE, n: 2 * n.n + 1 });
          break;
        case 'rep': {
          const inner = groupsIn(n.e);
          const body = function () {
            if (inner.length) emit({ op: RESET, slots: inner });
            gen(n.e);
          };
          for (let k = 0; k < n.min; k++) body();
          if (n.max === Infinity) {
            const split = emit({ op: SPLIT, x: 0, y: 0 });
            const start = prog.length;
            body();
            emit({ op: JMP, x: split });
            const out = prog.length;
            if (n.lazy) { prog[split].x = out; prog[split].y = start; } else { prog[split].x = start; prog[split].y = out; }
          } else {
            const splits = [];
            for (let k = n.min; k < n.max; k++) {
              const split = emit({ op: SPLIT, x: 0, y: 0 });
              splits.push(split);
              const start = prog.length;
              body();
              if (n.lazy) prog[split].y = start; else prog[split].x = start;
            }
            const out = prog.length;
            for (const s of splits) { if (n.lazy) prog[s].x = out; else prog[s].y = out; }
          }
          break;
        }
        default: break;
      }
      if (prog.length > 200000) throw new Fail();
    }
    function groupsIn(node) {
      const out = [];
      (function walk(x) {
        if (x.t === 'group') { out.push(2 * x.n, 2 * x.n + 1); walk(x.e); }
        else if (x.t === 'seq') x.items.forEach(walk);
        else if (x.t === 'alt') x.alts.forEach(walk);
        else if (x.t === 'rep') walk(x.e);
      })(node);
      return out;
    }
    try {
      gen(parsed.tree);
    } catch (e) {
      if (e instanceof Fail) return null;
      throw e;
    }
    emit({ op: MATCH });
    return new Program(prog, parsed.groups, parsed.names, flags.indexOf('g') >= 0);
  }

  function Program(prog, groups, names, global) {
    this.prog = prog;
    this.groups = groups;
    this.names = names;
    this.global = global;
    this.slots = 2 * (groups + 1);
  }

  function inSet(ranges, c) {
    for (let k = 0; k < ranges.length; k++) if (c >= ranges[k][0] && c <= ranges[k][1]) return true;
    return false;
  }

  // The first match at or after `from`: the list of group texts, with
  // `index`, or null. Leftmost, then the priority order of ECMA-262.
  Program.prototype.exec = function (text, from) {
    const prog = this.prog, n = text.length, nslots = this.slots;
    let clist = [], nlist = [];
    let mark = new Int32Array(prog.length).fill(-1);
    let matched = null;

    function wordAt(p) { return p >= 0 && p < n && isWordCode(text.charCodeAt(p)); }

    // Adds a thread and follows its empty steps, in priority order.
    function addThread(list, pc, caps, pos, gen) {
      const stack = [[pc, caps]];
      while (stack.length) {
        const top = stack.pop();
        let p = top[0], cp = top[1];
        for (;;) {
          if (mark[p] === gen) break;
          mark[p] = gen;
          const ins = prog[p];
          if (ins.op === JMP) { p = ins.x; continue; }
          if (ins.op === SPLIT) { stack.push([ins.y, cp]); p = ins.x; continue; }
          if (ins.op === SAVE) { cp = cp.slice(); cp[ins.n] = pos; p++; continue; }
          if (ins.op === RESET) { cp = cp.slice(); for (const k of ins.slots) cp[k] = -1; p++; continue; }
          if (ins.op === BOL) { if (pos !== 0) break; p++; continue; }
          if (ins.op === EOL) { if (pos !== n) break; p++; continue; }
          if (ins.op === WORDB || ins.op === NWORDB) {
            const at = wordAt(pos - 1) !== wordAt(pos);
            if (at !== (ins.op === WORDB)) break;
            p++; continue;
          }
          list.push(p, cp);
          break;
        }
      }
    }

    let gen = 0;
    const empty = new Array(nslots).fill(-1);
    for (let pos = from; pos <= n; pos++) {
      if (matched === null) {
        const caps = empty.slice();
        caps[0] = pos;
        // A new start ranks below every thread already running.
        addThread(clist, 0, caps, pos, gen);
      }
      gen++;
      if (clist.length === 0) { if (matched !== null) break; continue; }
      const c = pos < n ? text.charCodeAt(pos) : -1;
      nlist = [];
      for (let k = 0; k < clist.length; k += 2) {
        const pc = clist[k], caps = clist[k + 1];
        const ins = prog[pc];
        let ok = false;
        switch (ins.op) {
          case MATCH: {
            const done = caps.slice();
            done[1] = pos;
            matched = done;
            k = clist.length; // lower-priority threads are cut
            continue;
          }
          case CHAR: ok = c === ins.c; break;
          case ANY: ok = c >= 0 && !isLineCode(c); break;
          case SET: ok = c >= 0 && inSet(ins.ranges, c) !== ins.neg; break;
          default: ok = false;
        }
        if (ok) addThread(nlist, pc + 1, caps, pos + 1, gen);
      }
      clist = nlist;
      if (pos === n) break;
    }
    // Threads still running at the end of the text can finish there.
    if (clist.length) {
      for (let k = 0; k < clist.length; k += 2) {
        if (prog[clist[k]].op === MATCH) { const done = clist[k + 1].slice(); done[1] = n; matched = done; break; }
      }
    }
    if (matched === null) return null;
    const out = [];
    for (let g = 0; g <= this.groups; g++) {
      const a = matched[2 * g], b = matched[2 * g + 1];
      out.push(a >= 0 && b >= 0 ? text.slice(a, b) : undefined);
    }
    out.index = matched[0];
    out.end = matched[1];
    return out;
  };

  // Every match replaced, with ECMA-262's $-patterns; null past `cap` units.
  Program.prototype.replace = function (text, replacement, cap) {
    let out = '', pos = 0, last = 0;
    for (;;) {
      if (pos > text.length) break;
      const m = this.exec(text, pos);
      if (m === null) break;
      out += text.slice(last, m.index) + this.expand(m, text, replacement);
      if (out.length > cap) return null;
      last = m.end;
      pos = m.end > m.index ? m.end : m.end + 1;
      if (!this.global) break;
    }
    out += text.slice(last);
    return out.length > cap ? null : out;
  };

  Program.prototype.expand = function (m, text, rep) {
    let out = '';
    for (let k = 0; k < rep.length; k++) {
      const ch = rep[k];
      if (ch !== '$' || k + 1 >= rep.length) { out += ch; continue; }
      const nx = rep[k + 1];
      if (nx === '$') { out += '$'; k++; continue; }
      if (nx === '&') { out += m[0]; k++; continue; }
      if (nx === '`') { out += text.slice(0, m.index); k++; continue; }
      if (nx === "'") { out += text.slice(m.end); k++; continue; }
      if (nx >= '0' && nx <= '9') {
        const two = rep.slice(k + 1, k + 3);
        if (/^\d\d$/.test(two) && Number(two) >= 1 && Number(two) <= this.groups) {
          out += m[Number(two)] || ''; k += 2; continue;
        }
        const one = Number(nx);
        if (one >= 1 && one <= this.groups) { out += m[one] || ''; k++; continue; }
        out += ch; continue;
      }
      if (nx === '<' && Object.keys(this.names).length) {
        const close = rep.indexOf('>', k + 2);
        if (close >= 0) {
          const g = this.names[rep.slice(k + 2, close)];
          out += g !== undefined ? (m[g] || '') : '';
          k = close; continue;
        }
      }
      out += ch;
    }
    return out;
  };

  const SheetRegex = { compile: compile };

  root.SheetRegex = SheetRegex;
  if (typeof module === 'object' && module.exports) module.exports = SheetRegex;
})(typeof globalThis !== 'undefined' ? globalThis : this);
