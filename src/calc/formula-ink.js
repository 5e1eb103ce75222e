'use strict';
// Colours a formula while it is typed, and puts cells picked with the mouse
// into it. An input draws its text in one colour, so the coloured text is a
// mirror laid exactly over the input, whose own text goes transparent: the
// input keeps the caret, the selection, composition and undo; the mirror only
// paints. The scanner is its own and never fails, since a formula being typed
// is always half written and the language's tokenizer refuses those.
// Reads no other module's global.
(function (root) {
  // The patterns, tried in the order str, quoted sheet, error, sheet, ref,
  // num, name; each starts with its own kind of character, so the first
  // character picks the few that can match.
  const STR = /"(?:[^"]|"")*"?/y;
  const QUOTED = /'(?:[^']|'')*'!/y;
  const ERR = /#(?:DIV\/0!|VALUE!|NAME\?|REF!|CYCLE!|ERROR!|CALC!|SPILL!|N\/A)/y;
  const REF = /\$?[A-Za-z]{1,3}\$?[0-9]{1,7}(?![\p{L}\p{N}_(])/uy;
  const NUM = /(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?/y;
  // A name; followed by "!" it is a sheet.
  const NAME = /[\p{L}_][\p{L}\p{N}_.]*/uy;
  const CALL = /\s*\(/y;
  const PUNCT = new Set(['(', ')', ',']);
  const ORIGIN = { native: 'fx-native', excel: 'fx-excel' };
  const AFTER = new Set(['=', '+', '-', '*', '/', '^', '&', '<', '>', '(', ',', ':', ';']);

  const at = (re, text, i) => {
    re.lastIndex = i;
    const m = re.exec(text);
    return m && m[0] ? m[0] : null;
  };
  const isAsciiLetter = (k) => (k >= 65 && k <= 90) || (k >= 97 && k <= 122);

  // The kind and text of the token at i, or null for a single character.
  function tokenAt(text, i, originOf) {
    const k = text.charCodeAt(i);
    let w;
    if (k === 34) return ['fx-str', at(STR, text, i)];
    if (k === 39) return (w = at(QUOTED, text, i)) ? ['fx-sheet', w] : null;
    if (k === 35) return (w = at(ERR, text, i)) ? ['fx-err', w] : null;
    if (k === 36) return (w = at(REF, text, i)) ? ['fx-ref', w] : null;
    if ((k >= 48 && k <= 57) || k === 46) return (w = at(NUM, text, i)) ? ['fx-num', w] : null;
    if (k < 128 && !isAsciiLetter(k) && k !== 95) return null;
    const name = at(NAME, text, i);
    if (!name) return null;
    if (text.charCodeAt(i + name.length) === 33) return ['fx-sheet', name + '!'];
    if (isAsciiLetter(k) && (w = at(REF, text, i))) return ['fx-ref', w];
    CALL.lastIndex = i + name.length;
    if (CALL.test(text)) {
      const origin = typeof originOf === 'function' ? originOf(name) : null;
      return [ORIGIN[origin] || 'fx-unknown', name];
    }
    const up = name.length <= 5 ? name.toUpperCase() : '';
    return [up === 'TRUE' || up === 'FALSE' ? 'fx-num' : 'fx-name', name];
  }

  function runs(text, originOf) {
    if (typeof text !== 'string' || text[0] !== '=') return null;
    const out = [{ text: '=', cls: 'fx-op' }];
    const n = text.length;
    let i = 1;
    while (i < n) {
      const hit = tokenAt(text, i, originOf);
      if (!hit) {
        const ch = text[i];
        out.push({ text: ch, cls: PUNCT.has(ch) ? 'fx-punct' : 'fx-op' });
        i++;
        continue;
      }
      out.push({ text: hit[1], cls: hit[0] });
      i += hit[1].length;
    }
    return out;
  }

  function canInsertAt(text, caret) {
    if (typeof text !== 'string' || text[0] !== '=') return false;
    const at = caret == null ? text.length : Math.max(0, Math.min(text.length, caret));
    const before = text.slice(0, at).replace(/\s+$/, '');
    return before.length > 0 && AFTER.has(before[before.length - 1]);
  }

  // Puts a reference at the caret, or in place of the pick just made when it
  // still stands where it was put with the caret right after it.
  function insertPick(input, ref, prev) {
    const v = input.value;
    let start = input.selectionStart == null ? v.length : input.selectionStart;
    const end = input.selectionEnd == null ? start : input.selectionEnd;
    if (prev && start === end && start === prev.end && v.slice(prev.start, prev.end) === prev.text) start = prev.start;
    const text = String(ref);
    input.value = v.slice(0, start) + text + v.slice(end);
    const caret = start + text.length;
    if (typeof input.setSelectionRange === 'function') input.setSelectionRange(caret, caret);
    const Ev = root.Event || (input.ownerDocument && input.ownerDocument.defaultView && input.ownerDocument.defaultView.Event);
    if (Ev && typeof input.dispatchEvent === 'function') input.dispatchEvent(new Ev('input', { bubbles: true }));
    return { start: start, end: caret, text: text };
  }

  const COPIED = ['fontStyle', 'fontWeight', 'fontSize', 'fontFamily', 'lineHeight', 'letterSpacing',
    'paddingTop', 'paddingRight', 'paddingBottom', 'paddingLeft',
    'borderTopWidth', 'borderRightWidth', 'borderBottomWidth', 'borderLeftWidth', 'textAlign'];

  function attach(input, originOf) {
    const d = input.ownerDocument;
    const win = d.defaultView || root;
    const mirror = d.createElement('div');
    mirror.className = 'fx-mirror';
    mirror.setAttribute('aria-hidden', 'true');
    mirror.hidden = true;
    const inner = d.createElement('span');
    inner.className = 'fx-mirror-inner';
    mirror.appendChild(inner);
    input.after(mirror);
    let painted = null;

    function off() {
      input.classList.remove('fx-inked');
      mirror.hidden = true;
    }

    function sync() {
      const list = input.hidden || !input.isConnected ? null : runs(input.value, originOf);
      if (!list || !input.getClientRects().length) { off(); return; }
      // The in-cell editor moves into a frozen layer for a frozen cell.
      if (input.nextSibling !== mirror && input.parentNode) input.after(mirror);
      input.classList.add('fx-inked');
      mirror.hidden = false;
      const cs = win.getComputedStyle(input);
      const s = mirror.style;
      for (const k of COPIED) s[k] = cs[k];
      s.borderStyle = 'solid';
      s.borderColor = 'transparent';
      s.left = input.offsetLeft + 'px';
      s.top = input.offsetTop + 'px';
      s.width = input.offsetWidth + 'px';
      s.height = input.offsetHeight + 'px';
      s.transform = cs.transform === 'none' ? '' : cs.transform;
      const z = parseInt(cs.zIndex, 10);
      s.zIndex = isFinite(z) ? String(z) : '';
      // A text area also scrolls down to a caret on a later line.
      const dx = input.scrollLeft || 0, dy = input.scrollTop || 0;
      inner.style.transform = dy ? 'translate(' + -dx + 'px,' + -dy + 'px)' : dx ? 'translateX(' + -dx + 'px)' : '';
      if (input.value === painted) return;
      painted = input.value;
      const frag = d.createDocumentFragment();
      for (const run of list) {
        const span = d.createElement('span');
        span.className = run.cls;
        span.textContent = run.text;
        frag.appendChild(span);
      }
      inner.replaceChildren(frag);
    }

    for (const type of ['input', 'keyup', 'focus', 'scroll', 'select', 'mouseup']) input.addEventListener(type, sync);
    // The selection moving by keys scrolls the input without a scroll event in some engines.
    input.addEventListener('keydown', () => win.requestAnimationFrame && win.requestAnimationFrame(sync));
    if (win.MutationObserver) {
      new win.MutationObserver(sync).observe(input, { attributes: true, attributeFilter: ['hidden', 'style'] });
    }
    sync();
    return { sync: sync, mirror: mirror };
  }

  const FormulaInk = { runs, canInsertAt, attach, insertPick };
  root.FormulaInk = FormulaInk;
  if (typeof module === 'object' && module.exports) module.exports = FormulaInk;
})(typeof globalThis !== 'undefined' ? globalThis : this);
