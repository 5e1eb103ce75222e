'use strict';
// Data validation while editing: which kept rule covers a cell, the items of
// a list rule, the input message, and whether a typed entry passes (with the
// style, title and message of the refusal when it does not). Rules are the
// `Validation` records of a sheet's keep, their formulas written for the top
// left cell of their first range. The workbook is reached only through a
// context (evaluate, display, trial), so nothing here draws or calculates
// by itself.
// Reads the globals SheetValues, SheetFormula.
(function (root) {
  const TITLE = 'QiroSheet';
  const MESSAGE = 'This value does not match the data validation restrictions defined for this cell.';
  const OPERATORS = new Set(['between', 'notBetween', 'equal', 'notEqual', 'greaterThan', 'lessThan',
    'greaterThanOrEqual', 'lessThanOrEqual']);

  function values() { return root.SheetValues; }
  function isText(v) { return typeof v === 'string'; }
  function list(v) { return Array.isArray(v) ? v : []; }
  function isRect(x) {
    return Array.isArray(x) && x.length === 4 && x.every((v) => Number.isInteger(v) && v >= 0);
  }

  function ruleAt(keep, c, r) {
    for (const rule of list(keep && keep.validations)) {
      if (!rule || typeof rule !== 'object') continue;
      for (const g of list(rule.ranges)) {
        if (isRect(g) && c >= g[0] && c <= g[2] && r >= g[1] && r <= g[3]) return rule;
      }
    }
    return null;
  }

  function origin(rule) {
    const g = list(rule && rule.ranges)[0];
    return isRect(g) ? { c: g[0], r: g[1] } : { c: 0, r: 0 };
  }

  function literalItems(text) {
    if (!isText(text)) return null;
    const t = text.trim();
    if (t.length < 2 || t[0] !== '"' || t[t.length - 1] !== '"') return null;
    return t.slice(1, -1).replace(/""/g, '"').split(',').map((s) => s.trim());
  }

  function isRange(v) { return !!v && v.kind === 'range' && typeof v.length === 'number'; }

  // The first element of a range, or the value itself.
  function single(v) {
    if (!isRange(v)) return v;
    return v.length > 0 && typeof v.at === 'function' ? v.at(0) : undefined;
  }

  function isBlank(v) { return !v || v.type === 'blank' || (v.type === 'string' && v.s === ''); }

  function listItems(rule, c, r, ctx) {
    if (!rule || rule.kind !== 'list') return null;
    const typed = literalItems(rule.formula1);
    if (typed) return typed.filter((s) => s !== '');
    const v = ctx && typeof ctx.evaluate === 'function' ? ctx.evaluate(String(rule.formula1 || ''), c, r, rule) : undefined;
    if (v == null) return [];
    const shown = (x) => (ctx && typeof ctx.display === 'function' ? ctx.display(x) : values().format(x));
    if (isRange(v)) {
      const out = [];
      const take = (x) => { if (!isBlank(x)) { const s = String(shown(x)); if (s !== '') out.push(s); } };
      if (typeof v.each === 'function') v.each(take);
      else for (let i = 0; i < v.length; i++) take(v.at(i));
      return out;
    }
    if (v.type === 'error') return [];
    const text = String(shown(v));
    if (text === '') return [];
    // One cell is a range of one: its text is one item, commas and all.
    return isCellRef(rule.formula1) ? [text] : text.split(',').map((s) => s.trim());
  }

  function isCellRef(text) {
    try {
      const ast = root.SheetFormula.parse(String(text));
      return !!ast && ast.k === 'ref';
    } catch (e) {
      return false;
    }
  }

  function hasDropdown(rule) { return !!rule && rule.kind === 'list' && !rule.hide_dropdown; }

  function inputMessage(rule) {
    if (!rule || rule.show_input !== true) return null;
    const title = isText(rule.input_title) ? rule.input_title : '';
    const message = isText(rule.input_message) ? rule.input_message : '';
    return title || message ? { title: title, message: message } : null;
  }

  function finding(rule) {
    const style = rule.error_style === 'warning' || rule.error_style === 'information' ? rule.error_style : 'stop';
    return {
      style: style,
      title: isText(rule.error_title) && rule.error_title !== '' ? rule.error_title : TITLE,
      message: isText(rule.error_message) && rule.error_message !== '' ? rule.error_message : MESSAGE,
    };
  }

  function numberOf(text) {
    const n = values().numeric(text);
    return n ? n.n : null;
  }

  function listMatches(rule, entry, c, r, ctx) {
    const typed = literalItems(rule.formula1);
    const items = typed ? typed.filter((s) => s !== '') : listItems(rule, c, r, ctx);
    const want = entry.trim();
    const low = want.toLowerCase();
    const n = numberOf(want);
    for (const item of items) {
      if (typed ? item === want : item.toLowerCase() === low) return true;
      if (n !== null) { const m = numberOf(item); if (m !== null && m === n) return true; }
    }
    return false;
  }

  function evaluate(ctx, text, c, r, rule) {
    if (!ctx || typeof ctx.evaluate !== 'function' || !isText(text) || text === '') return undefined;
    return single(ctx.evaluate(text, c, r, rule));
  }

  // A bound as a number, or null when missing; a date rule's constants are
  // serials, as Excel writes them.
  function bound(rule, text, c, r, ctx) {
    if (!isText(text) || text.trim() === '') return null;
    const v = evaluate(ctx, text, c, r, rule);
    return v && v.type === 'number' && isFinite(v.n) ? v.n : null;
  }

  function fraction(n) { return n - Math.floor(n); }

  function compare(op, x, lo, hi) {
    const op2 = op == null ? 'between' : op;
    if (!OPERATORS.has(op2)) return true;
    const a = Math.min(lo, hi), b = Math.max(lo, hi);
    switch (op2) {
      case 'between': return x >= a && x <= b;
      case 'notBetween': return x < a || x > b;
      case 'equal': return x === lo;
      case 'notEqual': return x !== lo;
      case 'greaterThan': return x > lo;
      case 'lessThan': return x < lo;
      case 'greaterThanOrEqual': return x >= lo;
      default: return x <= lo;
    }
  }

  function check(rule, text, c, r, ctx) {
    if (!rule || rule.show_error !== true) return null;
    const entry = isText(text) ? text : text == null ? '' : String(text);
    if (entry.trim() === '') return null;
    const V = values();
    const refuse = finding(rule);
    if (rule.kind === 'list') return listMatches(rule, entry, c, r, ctx) ? null : refuse;
    if (rule.kind === 'custom') {
      if (!ctx || typeof ctx.trial !== 'function') return refuse;
      const v = ctx.trial(c, r, entry, () => evaluate(ctx, String(rule.formula1 || ''), c, r, rule));
      return v && v.type !== 'error' && V.toBool(v) ? null : refuse;
    }
    const value = entry[0] === '=' ? evaluate(ctx, entry.slice(1), c, r, null) : V.literal(entry);
    const numeric = rule.kind === 'whole' || rule.kind === 'decimal' || rule.kind === 'date' || rule.kind === 'time';
    let x;
    if (rule.kind === 'textLength') {
      const shown = !value ? '' : value.type === 'string' ? value.s : String(ctx && typeof ctx.display === 'function' ? ctx.display(value) : V.format(value));
      x = Array.from(shown).length;
    } else if (numeric) {
      if (!value || value.type !== 'number' || !isFinite(value.n)) return refuse;
      if (rule.kind === 'whole' && !Number.isInteger(value.n)) return refuse;
      x = value.n;
    } else return null;
    let lo = bound(rule, rule.formula1, c, r, ctx);
    if (lo === null) return null;
    let hi = bound(rule, rule.formula2, c, r, ctx);
    if (hi === null) hi = lo;
    if (rule.kind === 'time') { x = fraction(x); lo = fraction(lo); hi = fraction(hi); }
    return compare(rule.operator, x, lo, hi) ? null : refuse;
  }

  // Each formula of a rule moves from the rule's origin to the checked cell
  // as copying it would; a formula typed into the cell stays as typed.
  function context(entry, book, display) {
    const engine = book && book.engine;
    const show = typeof display === 'function' ? display : (v) => values().format(v);
    return {
      evaluate(text, c, r, rule) {
        if (!engine || typeof engine.evaluateExpression !== 'function' || !entry) return undefined;
        let src = String(text);
        if (rule) {
          const o = origin(rule);
          try { src = root.SheetFormula.shift(src, c - o.c, r - o.r); } catch (e) { /* evaluated as written */ }
        }
        return engine.evaluateExpression('=' + src, entry.id);
      },
      display: show,
      // The cell comes back whole: its source, and the legacy array mark
      // that any write drops (without it an Excel array formula would
      // calculate differently from then on).
      trial(c, r, text, fn) {
        const cells = entry && entry.cells;
        if (!cells) return fn();
        const old = cells.src(c, r);
        const legacy = typeof cells.isLegacy === 'function' && cells.isLegacy(c, r);
        cells.set(c, r, text);
        try {
          return fn();
        } finally {
          cells.set(c, r, old);
          if (legacy) {
            cells.markLegacy(c, r);
            if (typeof cells.edited === 'function') cells.edited(c, r);
          }
        }
      },
    };
  }

  const SheetValidation = {
    TITLE: TITLE,
    MESSAGE: MESSAGE,
    ruleAt: ruleAt,
    origin: origin,
    literalItems: literalItems,
    listItems: listItems,
    hasDropdown: hasDropdown,
    inputMessage: inputMessage,
    check: check,
    context: context,
  };

  root.SheetValidation = SheetValidation;
  if (typeof module === 'object' && module.exports) module.exports = SheetValidation;
})(typeof globalThis !== 'undefined' ? globalThis : this);
