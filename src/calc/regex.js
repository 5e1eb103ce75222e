'use strict';
// A linear-time matcher for the patterns the text functions take: a Pike VM
// over compiled instructions, so a pattern never backtracks and the time of
// a match is the product of the pattern's and the text's lengths. Two
// dialects compile onto it: the ECMA-262 patterns of the program's own
// REGEX functions, and the worksheet dialect of Excel's, with its limits
// and a reason for every refusal. Back references and look-arounds cannot
// run in linear time and are refused in both.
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
    let prog;
    try {
      prog = generate(parsed.tree, { reset: true, cap: 200000, lf: false });
    } catch (e) {
      if (e instanceof Fail) return null;
      throw e;
    }
    return new Program(prog, parsed.groups, parsed.names, flags.indexOf('g') >= 0, false);
  }

  // The instructions of a tree. `reset`: a repeated group forgets what it
  // caught in the round before (ECMA-262); `cap`: the most instructions,
  // past which Fail is thrown; `lf`: "$" also matches before a final line feed.
  function generate(tree, opts) {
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
        case 'eol': emit({ op: EOL, lf: opts.lf }); break;
        case 'wordb': emit({ op: n.yes ? WORDB : NWORDB }); break;
        case 'group':
          emit({ op: SAVE, n: 2 * n.n });
          gen(n.e);
          emit({ op: SAVE, n: 2 * n.n + 1 });
          break;
        case 'rep': {
          const inner = opts.reset ? groupsIn(n.e) : [];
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
      if (prog.length > opts.cap) throw new Fail();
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
    gen(tree);
    emit({ op: MATCH });
    if (prog.length > opts.cap) throw new Fail();
    return prog;
  }

  function Program(prog, groups, names, global, fold) {
    this.prog = prog;
    this.groups = groups;
    this.names = names;
    this.global = global;
    this.slots = 2 * (groups + 1);
    // Case-free matching compares the lower-case forms of units.
    this.fold = !!fold;
  }

  // The lower- and upper-case form of every code unit that has a one-unit form.
  let FOLD = null;
  function foldTables() {
    if (FOLD) return FOLD;
    const lower = new Uint16Array(65536), upper = new Uint16Array(65536);
    for (let c = 0; c < 65536; c++) {
      const ch = String.fromCharCode(c);
      const l = ch.toLowerCase(), u = ch.toUpperCase();
      lower[c] = l.length === 1 ? l.charCodeAt(0) : c;
      upper[c] = u.length === 1 ? u.charCodeAt(0) : c;
    }
    FOLD = { lower: lower, upper: upper };
    return FOLD;
  }

  function inSet(ranges, c) {
    for (let k = 0; k < ranges.length; k++) if (c >= ranges[k][0] && c <= ranges[k][1]) return true;
    return false;
  }

  // The program flattened into typed arrays for the VM: an operation and two
  // operands per instruction; a class also has its answers for the 128 ASCII
  // units worked out ahead.
  function flatten(program) {
    const prog = program.prog, len = prog.length;
    const ops = new Int32Array(len), a = new Int32Array(len), b = new Int32Array(len);
    const sets = [], resets = [];
    const fold = program.fold ? foldTables() : null;
    for (let p = 0; p < len; p++) {
      const ins = prog[p];
      ops[p] = ins.op;
      switch (ins.op) {
        case CHAR: a[p] = ins.c; b[p] = fold !== null ? fold.lower[ins.c] : -1; break;
        case SET: {
          const ascii = new Uint8Array(128);
          for (let u = 0; u < 128; u++) ascii[u] = accepts(ins, u, fold) ? 1 : 0;
          a[p] = sets.length;
          sets.push({ ins: ins, ascii: ascii });
          break;
        }
        case SPLIT: a[p] = ins.x; b[p] = ins.y; break;
        case JMP: a[p] = ins.x; break;
        case SAVE: a[p] = ins.n; break;
        case EOL: a[p] = ins.lf ? 1 : 0; break;
        case RESET: a[p] = resets.length; resets.push(ins.slots); break;
        default: break;
      }
    }
    return { ops: ops, a: a, b: b, sets: sets, resets: resets };
  }

  // The first match at or after `from`: the list of group texts, with
  // `index` and `end`, or null. Leftmost, then the priority order of the
  // alternatives and repeats. `tick`, when given, is called once per text
  // position (the engine's clock).
  Program.prototype.exec = function (text, from, tick) {
    const m = this.slotsAt(text, from, tick);
    if (m === null) return null;
    const out = [];
    for (let g = 0; g <= this.groups; g++) {
      const s = m[2 * g], e = m[2 * g + 1];
      out.push(s >= 0 && e >= 0 ? text.slice(s, e) : undefined);
    }
    out.index = m[0];
    out.end = m[1];
    return out;
  };

  // The slots of the first match at or after `from` (start and end of the
  // whole match, then of each group, -1 where none), or null.
  Program.prototype.slotsAt = function (text, from, tick) {
    if (this.flat === undefined) {
      this.flat = flatten(this);
      const len = this.prog.length;
      this.mark = new Int32Array(len).fill(-1);
      this.gen = 0;
      // The stack of empty steps: each split is taken once per step.
      this.stackPc = new Int32Array(len + 1);
      this.stackCaps = new Array(len + 1).fill(null);
    }
    const flat = this.flat, ops = flat.ops, A = flat.a, B = flat.b, sets = flat.sets, resets = flat.resets;
    const n = text.length, nslots = this.slots;
    const fold = this.fold ? foldTables() : null;
    const finalLf = n > 0 && text.charCodeAt(n - 1) === 10;
    const mark = this.mark, stackPc = this.stackPc, stackCaps = this.stackCaps;
    if (this.gen > 0x3FFFFFF0) { mark.fill(-1); this.gen = 0; }
    let gen = this.gen;
    // Units a match can start with, where the program tells them: positions
    // where no thread runs and none of them stands are passed over at once.
    const first = n - from >= 64 ? this.firstUnits() : null;
    // The threads of this step and of the next, in priority order: a program
    // position and its slots each. A position is taken once per step, so
    // neither list outgrows the program.
    const size = this.prog.length;
    if (this.lists === undefined) {
      this.lists = [new Int32Array(size), new Array(size).fill(null), new Int32Array(size), new Array(size).fill(null)];
    }
    let cPc = this.lists[0], cCaps = this.lists[1], nPc = this.lists[2], nCaps = this.lists[3];
    let cn = 0, nn = 0;
    let matched = null, matchedEnd = -1;

    function wordAt(p) { return p >= 0 && p < n && isWordCode(text.charCodeAt(p)); }

    // Adds a thread to the next list (or, with `now`, to this step's) and
    // follows its empty steps, in priority order.
    function addThread(now, pc, caps, pos) {
      let top = 0;
      stackPc[0] = pc; stackCaps[0] = caps;
      while (top >= 0) {
        let p = stackPc[top], cp = stackCaps[top];
        stackCaps[top--] = null;
        for (;;) {
          if (mark[p] === gen) break;
          mark[p] = gen;
          const op = ops[p];
          if (op === JMP) { p = A[p]; continue; }
          if (op === SPLIT) { top++; stackPc[top] = B[p]; stackCaps[top] = cp; p = A[p]; continue; }
          if (op === SAVE) { cp = cp.slice(); cp[A[p]] = pos; p++; continue; }
          if (op === RESET) { cp = cp.slice(); for (const k of resets[A[p]]) cp[k] = -1; p++; continue; }
          if (op === BOL) { if (pos !== 0) break; p++; continue; }
          if (op === EOL) { if (pos !== n && !(A[p] === 1 && finalLf && pos === n - 1)) break; p++; continue; }
          if (op === WORDB || op === NWORDB) {
            const at = wordAt(pos - 1) !== wordAt(pos);
            if (at !== (op === WORDB)) break;
            p++; continue;
          }
          if (now) { cPc[cn] = p; cCaps[cn++] = cp; } else { nPc[nn] = p; nCaps[nn++] = cp; }
          break;
        }
      }
    }

    for (let pos = from; pos <= n; pos++) {
      // The marks stay sound for a later search when the clock ends this one.
      if (tick) { this.gen = gen + 1; tick(); }
      if (matched === null) {
        if (first !== null && cn === 0) {
          while (pos < n && first[text.charCodeAt(pos)] === 0) pos++;
          if (pos === n) break;
        }
        const caps = new Array(nslots).fill(-1);
        caps[0] = pos;
        // A new start ranks below every thread already running.
        addThread(true, 0, caps, pos);
      }
      gen++;
      if (cn === 0) { if (matched !== null) break; continue; }
      const c = pos < n ? text.charCodeAt(pos) : -1;
      nn = 0;
      for (let k = 0; k < cn; k++) {
        const pc = cPc[k];
        const op = ops[pc];
        let ok;
        if (op === MATCH) {
          // Slots are never changed once made, so the match keeps them as they are.
          matched = cCaps[k];
          matchedEnd = pos;
          break; // lower-priority threads are cut
        } else if (c < 0) {
          ok = false;
        } else if (op === CHAR) {
          ok = c === A[pc] || (fold !== null && fold.lower[c] === B[pc]);
        } else if (op === SET) {
          const s = sets[A[pc]];
          ok = c < 128 ? s.ascii[c] === 1 : accepts(s.ins, c, fold);
        } else {
          ok = op === ANY && !isLineCode(c);
        }
        if (ok) addThread(false, pc + 1, cCaps[k], pos + 1);
      }
      // The next list becomes this step's.
      const tp = cPc; cPc = nPc; nPc = tp;
      const tc = cCaps; cCaps = nCaps; nCaps = tc;
      cn = nn;
      if (pos === n) break;
    }
    this.lists[0] = cPc; this.lists[1] = cCaps; this.lists[2] = nPc; this.lists[3] = nCaps;
    this.gen = gen + 1;
    if (matched === null) return null;
    const out = matched.slice();
    out[1] = matchedEnd;
    return out;
  };

  function accepts(ins, c, fold) {
    const hit = inSet(ins.ranges, c) || (fold !== null && (inSet(ins.ranges, fold.lower[c]) || inSet(ins.ranges, fold.upper[c])));
    return hit !== ins.neg;
  }

  // The units a match can begin with, as a map over all 65,536, or null
  // when a match may begin without reading one (an empty match, an anchor,
  // a boundary) or with almost any (".").
  Program.prototype.firstUnits = function () {
    if (this.first !== undefined) return this.first;
    const prog = this.prog, seen = new Uint8Array(prog.length), starts = [];
    const todo = [0];
    let open = false;
    while (todo.length && !open) {
      const p = todo.pop();
      if (seen[p]) continue;
      seen[p] = 1;
      const ins = prog[p];
      switch (ins.op) {
        case JMP: todo.push(ins.x); break;
        case SPLIT: todo.push(ins.x, ins.y); break;
        case SAVE: case RESET: todo.push(p + 1); break;
        case CHAR: case SET: starts.push(ins); break;
        default: open = true;
      }
    }
    if (open) { this.first = null; return null; }
    const fold = this.fold ? foldTables() : null;
    const map = new Uint8Array(65536);
    for (const ins of starts) {
      if (ins.op === CHAR) {
        map[ins.c] = 1;
        if (fold !== null) {
          const lc = fold.lower[ins.c];
          for (let u = 0; u < 65536; u++) if (fold.lower[u] === lc) map[u] = 1;
        }
      } else {
        for (let u = 0; u < 65536; u++) if (accepts(ins, u, fold)) map[u] = 1;
      }
    }
    this.first = map;
    return map;
  };

  // Every match replaced, with ECMA-262's $-patterns; null past `cap` units.
  // `tick` is the engine's clock, read on each search and text position.
  Program.prototype.replace = function (text, replacement, cap, tick) {
    let out = '', pos = 0, last = 0;
    for (;;) {
      if (pos > text.length) break;
      if (tick) tick();
      const m = this.exec(text, pos, tick);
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


  // ---- the worksheet dialect (REGEXTEST, REGEXEXTRACT, REGEXREPLACE)

  // Its limits and refusals, one message each.
  const SHEET = {
    patternMost: 400,
    instructionsMost: 4000,
    textMost: 200000,
    matchesMost: 100001,
  };
  const SHEET_MSG = {
    patternLong: 'the pattern is longer than 400 characters',
    tooLarge: 'the pattern is too large once its repeat counts are worked out',
    textLong: 'the text is longer than 200000 characters',
    repeatCount: 'a repeat count is too large or backwards',
    endsBackslash: 'the pattern ends with a backslash',
    backReference: 'back-references are not supported',
    badX: 'bad \\x escape',
    badU: 'bad \\u escape',
    posix: 'POSIX classes are not supported',
    rangeClass: 'a range cannot end in a class',
    rangeBackwards: 'a range is backwards',
    classOpen: 'a [ has no ]',
    lookAround: 'look-around and other (?...) groups are not supported',
    groupOpen: 'a ( has no )',
    groupClose: 'a ) has no (',
    nothingBefore: 'a repeat has nothing before it',
    possessive: 'possessive repeats are not supported',
  };
  function escapeRefused(letter) { return 'the escape \\' + letter + ' is not supported'; }

  function Refuse(message) { this.message = message; }

  const SHEET_SPACE = [[9, 13], [32, 32], [160, 160], [8232, 8233], [65279, 65279]];
  const SHEET_DIGIT = [[48, 57]];
  const SHEET_WORD = [[48, 57], [65, 90], [95, 95], [97, 122]];
  const COUNT_RE = /^\{(\d+)(,(\d*))?\}/;

  function complement(ranges) {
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

  function parseSheet(src) {
    let i = 0, groups = 0;
    const n = src.length;

    function alternation() {
      const alts = [sequence()];
      while (src[i] === '|') { i++; alts.push(sequence()); }
      return alts.length === 1 ? alts[0] : { t: 'alt', alts: alts };
    }
    function sequence() {
      const items = [];
      while (i < n && src[i] !== '|' && src[i] !== ')') items.push(repeats(atom()));
      return { t: 'seq', items: items };
    }
    function countAt(j) {
      const m = COUNT_RE.exec(src.slice(j));
      if (!m) return null;
      const min = Number(m[1]);
      const max = m[2] === undefined ? min : m[3] === '' ? Infinity : Number(m[3]);
      return { min: min, max: max, len: m[0].length };
    }
    function repeats(a) {
      for (;;) {
        const c = src[i];
        let min, max;
        if (c === '*') { i++; min = 0; max = Infinity; }
        else if (c === '+') { i++; min = 1; max = Infinity; }
        else if (c === '?') { i++; min = 0; max = 1; }
        else if (c === '{') {
          const k = countAt(i);
          if (!k) return a;
          i += k.len; min = k.min; max = k.max;
          if (min > 1000 || (max !== Infinity && (max > 1000 || max < min))) throw new Refuse(SHEET_MSG.repeatCount);
        } else {
          return a;
        }
        let lazy = false;
        if (src[i] === '?') { i++; lazy = true; }
        if (src[i] === '+') throw new Refuse(SHEET_MSG.possessive);
        a = { t: 'rep', e: a, min: min, max: max, lazy: lazy };
      }
    }
    function atom() {
      const c = src[i];
      switch (c) {
        case '*': case '+': case '?': throw new Refuse(SHEET_MSG.nothingBefore);
        case '{':
          if (countAt(i)) throw new Refuse(SHEET_MSG.nothingBefore);
          i++; return { t: 'char', c: 123 };
        case '^': i++; return { t: 'bol' };
        case '$': i++; return { t: 'eol' };
        // any unit but a line feed and a carriage return
        case '.': i++; return { t: 'set', ranges: [[10, 10], [13, 13]], neg: true };
        case '(': return group();
        case '[': return charClass();
        case '\\': {
          const v = escape(false);
          if (v.set) return { t: 'set', ranges: v.set, neg: false };
          if (v.word !== undefined) return { t: 'wordb', yes: v.word };
          return { t: 'char', c: v.c };
        }
        default: i++; return { t: 'char', c: src.charCodeAt(i - 1) };
      }
    }
    function group() {
      i++;
      if (src[i] === '?') {
        if (src[i + 1] !== ':') throw new Refuse(SHEET_MSG.lookAround);
        i += 2;
        const e = alternation();
        if (src[i] !== ')') throw new Refuse(SHEET_MSG.groupOpen);
        i++;
        return e;
      }
      const k = ++groups;
      const e = alternation();
      if (src[i] !== ')') throw new Refuse(SHEET_MSG.groupOpen);
      i++;
      return { t: 'group', n: k, e: e };
    }
    function hex(count, message) {
      const s = src.slice(i, i + count);
      if (s.length !== count || !/^[0-9A-Fa-f]+$/.test(s)) throw new Refuse(message);
      i += count;
      return parseInt(s, 16);
    }
    // The escape at i: a unit {c}, a class {set} or a boundary {word}.
    function escape(inClass) {
      i++;
      if (i >= n) throw new Refuse(SHEET_MSG.endsBackslash);
      const c = src[i++];
      switch (c) {
        case 'd': return { set: SHEET_DIGIT };
        case 'D': return { set: complement(SHEET_DIGIT) };
        case 'w': return { set: SHEET_WORD };
        case 'W': return { set: complement(SHEET_WORD) };
        case 's': return { set: SHEET_SPACE };
        case 'S': return { set: complement(SHEET_SPACE) };
        case 'b': return inClass ? { c: 8 } : { word: true };
        case 'B': if (inClass) throw new Refuse(escapeRefused('B')); return { word: false };
        case 'n': return { c: 10 };
        case 't': return { c: 9 };
        case 'r': return { c: 13 };
        case 'f': return { c: 12 };
        case 'v': return { c: 11 };
        case '0': return { c: 0 };
        case 'x': return { c: hex(2, SHEET_MSG.badX) };
        case 'u': return { c: hex(4, SHEET_MSG.badU) };
        default:
          if (c >= '1' && c <= '9') throw new Refuse(SHEET_MSG.backReference);
          if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) throw new Refuse(escapeRefused(c));
          return { c: c.charCodeAt(0) };
      }
    }
    function classAtom() {
      if (src[i] === '\\') return escape(true);
      i++;
      return { c: src.charCodeAt(i - 1) };
    }
    function charClass() {
      i++;
      let neg = false;
      if (src[i] === '^') { i++; neg = true; }
      const ranges = [];
      let first = true;
      for (;;) {
        if (i >= n) throw new Refuse(SHEET_MSG.classOpen);
        if (src[i] === ']' && !first) { i++; break; }
        if (src[i] === '[' && src[i + 1] === ':') throw new Refuse(SHEET_MSG.posix);
        first = false;
        const lo = classAtom();
        if (lo.set) { for (const r of lo.set) ranges.push(r); continue; }
        if (src[i] === '-' && i + 1 < n && src[i + 1] !== ']') {
          i++;
          if (src[i] === '[' && src[i + 1] === ':') throw new Refuse(SHEET_MSG.posix);
          const hi = classAtom();
          if (hi.set) throw new Refuse(SHEET_MSG.rangeClass);
          if (hi.c < lo.c) throw new Refuse(SHEET_MSG.rangeBackwards);
          ranges.push([lo.c, hi.c]);
        } else {
          ranges.push([lo.c, lo.c]);
        }
      }
      return { t: 'set', ranges: ranges, neg: neg };
    }

    const tree = alternation();
    if (i < n) throw new Refuse(SHEET_MSG.groupClose);
    return { tree: tree, groups: groups };
  }

  // A pattern of the worksheet dialect: {program} or {reason} saying why it
  // cannot be used. `caseFree` turns on case-free matching.
  function compileSheet(pattern, caseFree) {
    if (pattern.length > SHEET.patternMost) return { reason: SHEET_MSG.patternLong };
    let parsed;
    try {
      parsed = parseSheet(pattern);
    } catch (e) {
      if (e instanceof Refuse) return { reason: e.message };
      throw e;
    }
    let prog;
    try {
      // The whole match's start and end are recorded by the VM itself, so
      // the save 0 and save 1 around the pattern are not written; the cap
      // counts them all the same.
      prog = generate(parsed.tree, { reset: false, cap: SHEET.instructionsMost - 2, lf: true });
    } catch (e) {
      if (e instanceof Fail) return { reason: SHEET_MSG.tooLarge };
      throw e;
    }
    return { program: new Program(prog, parsed.groups, Object.create(null), true, caseFree) };
  }

  // Every match, left to right: after each one the next search starts at its
  // end, or one past it when it was empty; at most `most` of them.
  Program.prototype.all = function (text, most, tick) {
    const out = [];
    let pos = 0;
    while (pos <= text.length && out.length < most) {
      if (tick) tick();
      const m = this.exec(text, pos, tick);
      if (m === null) break;
      out.push(m);
      pos = m.end > m.index ? m.end : m.end + 1;
    }
    return out;
  };

  const SheetRegex = { compile: compile, compileSheet: compileSheet, SHEET: SHEET, SHEET_MSG: SHEET_MSG };

  root.SheetRegex = SheetRegex;
  if (typeof module === 'object' && module.exports) module.exports = SheetRegex;
})(typeof globalThis !== 'undefined' ? globalThis : this);
