'use strict';
// The Borders menu as a plan: which cells of a range, and which of their
// neighbours, get which sides. A line belongs to the edge between two cells,
// so a side written on one cell is written on the facing side of the next
// one too, and clearing a side clears both.
// Reads no other module's global.
(function (root) {
  const COL_MAX = 16383;
  const ROW_MAX = 1048575;
  const SIDES = ['t', 'b', 'l', 'r'];
  const PRESETS = Object.freeze(['bottom', 'top', 'left', 'right', 'top-bottom', 'outside', 'thick-outside', 'all', 'none']);

  // side: [the facing side of the neighbour, its column step, its row step]
  const FACING = { t: ['b', 0, -1], b: ['t', 0, 1], l: ['r', -1, 0], r: ['l', 1, 0] };

  function onSheet(c, r) { return c >= 0 && r >= 0 && c <= COL_MAX && r <= ROW_MAX; }

  function same(a, b) {
    const ka = Object.keys(a), kb = Object.keys(b);
    if (ka.length !== kb.length) return false;
    for (const k of ka) if (a[k] !== b[k]) return false;
    return true;
  }

  // The line with its style replaced by "thick", its colour kept.
  function thick(spec) {
    const s = String(spec || '');
    const at = s.indexOf(':');
    return at < 0 ? 'thick' : 'thick' + s.slice(at);
  }

  // "all" and "none" in one pass in reading order: every cell of the range
  // gets (or loses) its four sides, each neighbour just outside it the side
  // facing the range. Cells that had no borders and get the same ones share
  // one borders object.
  function everySide(c0, r0, c1, r1, line, get) {
    const out = [];
    const fresh = {};
    if (line !== null) for (const s of SIDES) fresh[s] = line;
    const change = (c, r, sides) => {
      if (!onSheet(c, r)) return;
      const old = get(c, r) || null;
      // a cell with no borders gets all four, or loses none: nothing to compare
      if (old === null) {
        if (line !== null && sides === SIDES) out.push({ c: c, r: r, borders: fresh });
        if (line === null || sides === SIDES) return;
      }
      const now = Object.assign({}, old || {});
      for (const s of sides) if (line === null) delete now[s]; else now[s] = line;
      if (same(now, old || {})) return;
      out.push({ c: c, r: r, borders: Object.keys(now).length ? now : null });
    };
    for (let c = c0; c <= c1; c++) change(c, r0 - 1, ['b']);
    for (let r = r0; r <= r1; r++) {
      change(c0 - 1, r, ['r']);
      for (let c = c0; c <= c1; c++) change(c, r, SIDES);
      change(c1 + 1, r, ['l']);
    }
    for (let c = c0; c <= c1; c++) change(c, r1 + 1, ['t']);
    return out;
  }

  function plan(rc, preset, spec, get) {
    if (!rc || !PRESETS.includes(preset)) return [];
    const c0 = Math.min(rc.c0, rc.c1), c1 = Math.max(rc.c0, rc.c1);
    const r0 = Math.min(rc.r0, rc.r1), r1 = Math.max(rc.r0, rc.r1);
    if (preset === 'all' || preset === 'none') return everySide(c0, r0, c1, r1, preset === 'all' ? spec : null, get);
    const touched = new Map(); // r * (COL_MAX + 1) + c → {c, r, old, now}
    const cell = (c, r) => {
      const k = r * (COL_MAX + 1) + c;
      let t = touched.get(k);
      if (!t) {
        const old = get(c, r);
        t = { c: c, r: r, old: old || null, now: Object.assign({}, old || {}) };
        touched.set(k, t);
      }
      return t.now;
    };
    // Writes (or with null clears) a side and the neighbour's facing side; a
    // neighbour off the sheet, on either edge, is skipped.
    const put = (c, r, side, value) => {
      const [face, dc, dr] = FACING[side];
      const pairs = [[c, r, side], [c + dc, r + dr, face]];
      for (const [x, y, s] of pairs) {
        if (!onSheet(x, y)) continue;
        const b = cell(x, y);
        if (value === null) delete b[s]; else b[s] = value;
      }
    };
    const line = preset === 'thick-outside' ? thick(spec) : spec;
    const edge = (side) => {
      if (side === 't' || side === 'b') {
        const r = side === 't' ? r0 : r1;
        for (let c = c0; c <= c1; c++) put(c, r, side, line);
      } else {
        const c = side === 'l' ? c0 : c1;
        for (let r = r0; r <= r1; r++) put(c, r, side, line);
      }
    };
    switch (preset) {
      case 'bottom': edge('b'); break;
      case 'top': edge('t'); break;
      case 'left': edge('l'); break;
      case 'right': edge('r'); break;
      case 'top-bottom': edge('t'); edge('b'); break;
      case 'outside':
      case 'thick-outside': for (const s of SIDES) edge(s); break;
      case 'all':
      case 'none':
        for (let r = r0; r <= r1; r++) {
          for (let c = c0; c <= c1; c++) for (const s of SIDES) put(c, r, s, preset === 'all' ? line : null);
        }
        break;
    }
    const out = [];
    for (const t of touched.values()) {
      if (same(t.now, t.old || {})) continue;
      out.push({ c: t.c, r: t.r, borders: Object.keys(t.now).length ? t.now : null });
    }
    out.sort((a, b) => a.r - b.r || a.c - b.c);
    return out;
  }

  const SheetBorders = {
    PRESETS: PRESETS,
    plan: plan,
  };

  root.SheetBorders = SheetBorders;
  if (typeof module === 'object' && module.exports) module.exports = SheetBorders;
})(typeof globalThis !== 'undefined' ? globalThis : this);
