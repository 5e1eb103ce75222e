'use strict';
// The passes for OFFSET and INDIRECT: what they read is known only once
// they run, so a dirty order holding them is worked through again, each pass
// setting aside the formulas that read a block still waiting to be worked out.
// Reads the globals SheetEvalValues.
(function (root) {
  const X = root.SheetEvalValues || (typeof require === 'function' ? require('./eval-values.js') : null);
  const { MAX_PASSES, TILE_C, TILE_R, TILE_SPAN, key, parseKey, tileKey } = X;

  // Methods of the engine, put on its prototype by `install`.
  const E = {};

  // ------------------------------------------------ OFFSET and INDIRECT passes

  E.evaluateDynamic = function (dirty) {
    const pending = new Set(dirty.ids);
    const found = new Set();
    let order = dirty.ids;
    for (let pass = 1; pass <= MAX_PASSES && order.length; pass++) {
      const last = pass === MAX_PASSES;
      const aside = new Set();
      const index = { tiles: null, spills: null };
      for (let i = 0; i < order.length; i++) {
        const k = order[i];
        if (!pending.has(k) || aside.has(k)) continue;
        this.evaluateCell(k);
        if (!last && this.dynamic.has(k) && this.waitsFor(k, pending, index)) this.setAside(k, aside);
        else pending.delete(k);
      }
      if (!aside.size) break;
      const left = this.graph.dirtyFrom(Array.from(pending));
      for (const k of left.cycle) { found.add(k); pending.delete(k); }
      order = left.order;
    }
    return found;
  };

  // Sets aside k and everything downstream of it, walking each key once per
  // pass however many waiting formulas share it.
  E.setAside = function (k, aside) {
    if (aside.has(k)) return;
    aside.add(k);
    const stack = [k];
    const g = this.graph;
    while (stack.length) {
      const at = parseKey(stack.pop());
      for (const d of g.dependentsOf(at.sheet, at.col, at.row)) {
        if (!aside.has(d)) { aside.add(d); stack.push(d); }
      }
    }
  };

  E.cellInside = function (k, rect) {
    const at = parseKey(k);
    return at.sheet === rect.sheet && at.col >= rect.c1 && at.col <= rect.c2 && at.row >= rect.r1 && at.row <= rect.r2;
  };

  E.waitsFor = function (k, pending, index) {
    const rects = this.graph.dynRects.get(k);
    if (!rects || !rects.length) return false;
    for (const rect of rects) {
      if (this.cellInside(k, rect)) return true;
      // A small block is walked cell by cell; a larger one asks the tile
      // index of the pending formulas, which answers in the time of the
      // block's tiles however many formulas read such blocks.
      const cells = (rect.c2 - rect.c1 + 1) * (rect.r2 - rect.r1 + 1);
      if (cells <= pending.size && cells <= 64) {
        const store = this.storeOf(rect.sheet);
        for (let r = rect.r1; r <= rect.r2; r++) {
          for (let c = rect.c1; c <= rect.c2; c++) {
            const ck = key(rect.sheet, c, r);
            if (pending.has(ck) && this.parsed.has(ck)) return true;
            const owner = store && store.spillOwner ? store.spillOwner(c, r) : null;
            if (owner && pending.has(key(rect.sheet, owner.c, owner.r))) return true;
          }
        }
      } else if (this.pendingHits(rect, pending, index || {})) {
        return true;
      }
    }
    return false;
  };

  // The pending formulas inside a block, or whose filled block overlaps it,
  // found through a tile index of the pending keys built once per pass.
  E.pendingHits = function (rect, pending, index) {
    if (!index.tiles) {
      index.tiles = new Map();
      index.spills = [];
      for (const pk of pending) {
        if (!this.parsed.has(pk)) continue;
        const at = parseKey(pk);
        const tk = tileKey(at.sheet, at.col, at.row);
        let list = index.tiles.get(tk);
        if (!list) { list = []; index.tiles.set(tk, list); }
        list.push(pk);
        if (this.graph.spillRect.has(pk)) index.spills.push(pk);
      }
    }
    const s = rect.sheet;
    const inside = (pk) => {
      if (!pending.has(pk)) return false;
      const at = parseKey(pk);
      return at.sheet === s && at.col >= rect.c1 && at.col <= rect.c2 && at.row >= rect.r1 && at.row <= rect.r2;
    };
    const bc1 = Math.floor(rect.c1 / TILE_C), bc2 = Math.floor(rect.c2 / TILE_C);
    const br1 = Math.floor(rect.r1 / TILE_R), br2 = Math.floor(rect.r2 / TILE_R);
    if ((bc2 - bc1 + 1) * (br2 - br1 + 1) <= index.tiles.size) {
      for (let bc = bc1; bc <= bc2; bc++) {
        for (let br = br1; br <= br2; br++) {
          const list = index.tiles.get(s * TILE_SPAN + bc * 16384 + br);
          if (list) for (const pk of list) if (inside(pk)) return true;
        }
      }
    } else {
      for (const list of index.tiles.values()) for (const pk of list) if (inside(pk)) return true;
    }
    for (const pk of index.spills) {
      if (!pending.has(pk)) continue;
      const sr = this.graph.spillRect.get(pk);
      if (sr && sr.sheet === s && sr.c1 <= rect.c2 && sr.c2 >= rect.c1 && sr.r1 <= rect.r2 && sr.r2 >= rect.r1) return true;
    }
    return false;
  };

  const SheetEvalPasses = { install: function (proto) { Object.assign(proto, E); } };
  root.SheetEvalPasses = SheetEvalPasses;
  if (typeof module === 'object' && module.exports) module.exports = SheetEvalPasses;
})(typeof globalThis !== 'undefined' ? globalThis : this);
