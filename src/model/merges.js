'use strict';
// A sheet's merged ranges, [first column, first row, last column, last row],
// and the rules for finding a merge, growing a selection to whole merges,
// merging and unmerging. Every function returns a new list.
//
// Lookups over a long list go through a packed rectangle tree (sort-tile-
// recursive): each merge is stored once whatever its height, and a query
// descends only into boxes that touch it.
// Reads no other module's global.
(function (root) {
  const TALL = 2000; // a merge taller than this would cost a by-row index one entry per row; the tree stores it once
  const LEAF = 16; // merges per leaf box

  function whole(v) { return typeof v === 'number' && Number.isInteger(v); }

  function overlaps(m, rc) {
    return !!m && !!rc && m[0] <= rc.c1 && rc.c0 <= m[2] && m[1] <= rc.r1 && rc.r0 <= m[3];
  }

  function covers(m, c, r) { return m[0] <= c && c <= m[2] && m[1] <= r && r <= m[3]; }

  function rect(rc) {
    if (!rc) return null;
    const c0 = Math.min(rc.c0, rc.c1), c1 = Math.max(rc.c0, rc.c1);
    const r0 = Math.min(rc.r0, rc.r1), r1 = Math.max(rc.r0, rc.r1);
    if (![c0, c1, r0, r1].every((x) => typeof x === 'number' && isFinite(x))) return null;
    return { c0: c0, r0: r0, c1: c1, r1: r1 };
  }

  // ---- the rectangle tree ----

  // A node is {box: [c0, r0, c1, r1], kids} or, at a leaf, {box, items}
  // where items are indices into the list.
  function boxOf(boxes) {
    let c0 = Infinity, r0 = Infinity, c1 = -Infinity, r1 = -Infinity;
    for (const b of boxes) {
      if (b[0] < c0) c0 = b[0];
      if (b[1] < r0) r0 = b[1];
      if (b[2] > c1) c1 = b[2];
      if (b[3] > r1) r1 = b[3];
    }
    return [c0, r0, c1, r1];
  }

  // Packs entries {box, ...} into parents of up to LEAF children.
  function pack(entries, make) {
    const slices = Math.max(1, Math.ceil(Math.sqrt(entries.length / LEAF)));
    const midC = (e) => e.box[0] + e.box[2];
    const midR = (e) => e.box[1] + e.box[3];
    entries.sort((x, y) => midC(x) - midC(y));
    const per = Math.ceil(entries.length / slices);
    const out = [];
    for (let s = 0; s < entries.length; s += per) {
      const slice = entries.slice(s, s + per).sort((x, y) => midR(x) - midR(y));
      for (let j = 0; j < slice.length; j += LEAF) out.push(make(slice.slice(j, j + LEAF)));
    }
    return out;
  }

  function build(list) {
    let level = [];
    for (let i = 0; i < list.length; i++) {
      const m = list[i];
      if (Array.isArray(m) && m.length >= 4) level.push({ box: m, i: i });
    }
    if (!level.length) return null;
    level = pack(level, (group) => ({ box: boxOf(group.map((e) => e.box)), items: group.map((e) => e.i) }));
    while (level.length > 1) {
      level = pack(level, (group) => ({ box: boxOf(group.map((e) => e.box)), kids: group }));
    }
    return level[0];
  }

  // Calls hit(i) for every merge touching the rectangle; stops when hit
  // returns false.
  function search(tree, list, c0, r0, c1, r1, hit) {
    if (!tree) return;
    const stack = [tree];
    while (stack.length) {
      const node = stack.pop();
      const b = node.box;
      if (b[0] > c1 || b[2] < c0 || b[1] > r1 || b[3] < r0) continue;
      if (node.kids) { for (const k of node.kids) stack.push(k); continue; }
      for (const i of node.items) {
        const m = list[i];
        if (m[0] <= c1 && c0 <= m[2] && m[1] <= r1 && r0 <= m[3] && hit(i) === false) return;
      }
    }
  }

  function index(list) {
    list = Array.isArray(list) ? list : [];
    const tree = build(list);
    return {
      list: list,
      at(c, r) {
        let best = -1;
        search(tree, list, c, r, c, r, (i) => { if (best < 0 || i < best) best = i; });
        return best < 0 ? null : list[best];
      },
      within(rc) {
        const g = rect(rc);
        if (!g) return [];
        const hits = [];
        search(tree, list, g.c0, g.r0, g.c1, g.r1, (i) => { hits.push(i); });
        return hits.sort((x, y) => x - y).map((i) => list[i]);
      },
    };
  }

  // ---- plain list operations ----

  function valid(m) { return Array.isArray(m) && m.length >= 4; }

  function find(list, c, r) {
    if (!Array.isArray(list)) return null;
    for (const m of list) if (valid(m) && covers(m, c, r)) return m;
    return null;
  }

  function touching(list, rc) {
    if (!Array.isArray(list)) return [];
    const g = rect(rc);
    return g ? list.filter((m) => valid(m) && overlaps(m, g)) : [];
  }

  // Grows the rectangle until every merge it touches lies inside. After the
  // first query only the strips the rectangle gained are searched, so each
  // merge is met a bounded number of times.
  function expand(list, rc) {
    const g = rect(rc);
    if (!g) return rc;
    list = Array.isArray(list) ? list : [];
    const tree = build(list);
    const out = { c0: g.c0, r0: g.r0, c1: g.c1, r1: g.r1 };
    const seen = new Uint8Array(list.length);
    let strips = [[out.c0, out.r0, out.c1, out.r1]];
    while (strips.length) {
      const before = { c0: out.c0, r0: out.r0, c1: out.c1, r1: out.r1 };
      for (const s of strips) {
        search(tree, list, s[0], s[1], s[2], s[3], (i) => {
          if (seen[i]) return;
          seen[i] = 1;
          const m = list[i];
          if (m[0] < out.c0) out.c0 = m[0];
          if (m[1] < out.r0) out.r0 = m[1];
          if (m[2] > out.c1) out.c1 = m[2];
          if (m[3] > out.r1) out.r1 = m[3];
        });
      }
      strips = [];
      if (out.r0 < before.r0) strips.push([out.c0, out.r0, out.c1, before.r0 - 1]);
      if (out.r1 > before.r1) strips.push([out.c0, before.r1 + 1, out.c1, out.r1]);
      if (out.c0 < before.c0) strips.push([out.c0, before.r0, before.c0 - 1, before.r1]);
      if (out.c1 > before.c1) strips.push([before.c1 + 1, before.r0, out.c1, before.r1]);
    }
    return out;
  }

  function clean(list) {
    if (!Array.isArray(list)) return [];
    const items = [];
    const exact = new Set();
    for (const e of list) {
      if (!Array.isArray(e) || e.length !== 4) continue;
      const m = e.map((x) => (typeof x === 'string' && x.trim() !== '' ? Number(x) : x));
      if (!m.every((x) => whole(x) && x >= 0)) continue;
      if (m[2] < m[0] || m[3] < m[1] || (m[2] === m[0] && m[3] === m[1])) continue;
      const k = m.join(',');
      if (exact.has(k)) continue; // a repeat always loses to its first
      exact.add(k);
      items.push(m);
    }
    // Earlier entries win: an entry is dropped when an earlier kept one
    // overlaps it. The tree holds every candidate; only kept ones count.
    const tree = build(items);
    const kept = new Uint8Array(items.length);
    const out = [];
    for (let i = 0; i < items.length; i++) {
      const m = items[i];
      let blocked = false;
      search(tree, items, m[0], m[1], m[2], m[3], (j) => {
        if (j < i && kept[j]) { blocked = true; return false; }
      });
      if (blocked) continue;
      kept[i] = 1;
      out.push(m);
    }
    return out.sort((x, y) => x[1] - y[1] || x[0] - y[0]);
  }

  function merge(list, rc, how) {
    list = Array.isArray(list) ? list : [];
    const g = rect(rc);
    if (!g) return { list: clean(list), ranges: [], area: rc };
    const area = expand(list, g);
    const rest = list.filter((m) => !(valid(m) && overlaps(m, area)));
    const made = [];
    if (how === 'across') {
      if (area.c1 > area.c0) for (let r = area.r0; r <= area.r1; r++) made.push([area.c0, r, area.c1, r]);
    } else if (area.c1 > area.c0 || area.r1 > area.r0) {
      made.push([area.c0, area.r0, area.c1, area.r1]);
    }
    return { list: clean(rest.concat(made)), ranges: made, area: area };
  }

  function unmerge(list, rc) {
    list = Array.isArray(list) ? list : [];
    const g = rect(rc);
    if (!g) return { list: list.slice(), removed: 0 };
    const out = list.filter((m) => !(valid(m) && overlaps(m, g)));
    return { list: out, removed: list.length - out.length };
  }

  function covered(list, c, r) {
    const m = find(list, c, r);
    return !!m && !(m[0] === c && m[1] === r);
  }

  function anchor(list, c, r) {
    const m = find(list, c, r);
    return m ? { c: m[0], r: m[1] } : { c: c, r: r };
  }

  function relative(list, rc) {
    const g = rect(rc);
    if (!g || !Array.isArray(list)) return [];
    return list
      .filter((m) => valid(m) && m[0] >= g.c0 && m[2] <= g.c1 && m[1] >= g.r0 && m[3] <= g.r1)
      .map((m) => [m[0] - g.c0, m[1] - g.r0, m[2] - g.c0, m[3] - g.r0]);
  }

  function place(rel, at) {
    if (!Array.isArray(rel) || !at) return [];
    const c = at.c, r = at.r;
    return clean(rel.filter(valid).map((m) => [m[0] + c, m[1] + r, m[2] + c, m[3] + r]));
  }

  const SheetMerges = {
    TALL: TALL,
    find: find,
    index: index,
    overlaps: overlaps,
    touching: touching,
    expand: expand,
    clean: clean,
    merge: merge,
    unmerge: unmerge,
    covered: covered,
    anchor: anchor,
    relative: relative,
    place: place,
  };

  root.SheetMerges = SheetMerges;
  if (typeof module === 'object' && module.exports) module.exports = SheetMerges;
})(typeof globalThis !== 'undefined' ? globalThis : this);
