'use strict';
// What every part of the grid shares: the sheet's limits and the grid's
// sizes, column names, the track sizes of one axis, and the scroll mapping
// past the browser's box limit.
//
// Positions are the sheet's own pixels. A browser clamps a box at about 33.5
// million device pixels, which a full-height sheet at zoom 2 passes, so the
// scrolled box is capped (`span`) and, past the cap, the port's scroll offset
// maps onto the sheet by a factor and the canvas is shifted to match.
// Reads: no other global.
(function (root) {
  const DEFAULTS = Object.freeze({
    cellW: 104, // default column width, px
    cellH: 24, // default row height, px
    headW: 52, // width of the row-number header, px
    headH: 24, // height of the column-letter header, px
    overscanScreens: 0, // extra screens of tracks mounted beyond the window
  });

  const MIN_TRACK = 8; // no custom size is smaller, so a track can be grabbed again
  const GRAB = 5; // px from a header edge that resize instead of select
  const FIT_MAX = 520; // widest a fitted column gets
  const FIT_MAX_ROW = 409; // tallest a fitted row gets
  const MAX_COLS = 16384; // XFD
  const MAX_ROWS = 1048576;
  const SERIES_MAX = 10000; // the most cells one Series run writes per line
  const STYLE_CAP = 250000; // a plain selection larger than this is no format
  const SCROLL_CAP = 32000000; // device px the scrolled box may reach; Chromium clamps at 2^25 - 4
  const REBASE = 500000; // px the view may go from the canvas origin before it moves
  const EDGE_MS = 30; // edge timer period while a drag is outside the port

  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function clamp(v, lo, hi) { return v < lo ? lo : v > hi ? hi : v; }

  // ---- column names ----

  // Bijective base 26: 0 is A, 25 is Z, 26 is AA.
  function columnName(c) {
    let n = Math.floor(c) + 1;
    let s = '';
    while (n > 0) {
      const d = (n - 1) % 26;
      s = String.fromCharCode(65 + d) + s;
      n = (n - 1 - d) / 26;
    }
    return s;
  }

  // ---- track sizes ----

  // The first place from a to b where an ascending list reaches x.
  function firstAt(list, x, a, b) {
    while (a < b) { const m = (a + b) >> 1; if (list[m] < x) a = m + 1; else b = m; }
    return a;
  }

  // A set of hidden tracks made from an ascending list, each track once (the filter's rows)
  // hands the list over while it is unchanged, so half a million tracks are
  // read as an array rather than one by one through the set.
  function sortedList(set) {
    const list = set && set.list;
    return list instanceof Int32Array && set.size === list.length ? list : null;
  }

  // Offsets are built only as far as the last resized or hidden track: past
  // it every track has the default size, so a sheet of a million untouched
  // rows costs nothing to lay out and every position is still one lookup.
  class Sizes {
    constructor(def) {
      this.def = def;
      this.custom = new Map();
      this.hidden = new Set();
      this.count = 0; // allocated tracks
      this.built = 0; // tracks with an entry in offsets
      this.offsets = new Float64Array(1);
      this.version = 0; // counts changes of the custom sizes
      this.builtKey = null;
      this.builtHidden = null;
      this.runs = null; // {list, lo, hi}: the hidden tracks as a list, when it stands for the offsets
    }

    sizeOf(i) {
      if (this.hidden.size && this.hidden.has(i)) return 0;
      const s = this.custom.size ? this.custom.get(i) : undefined;
      return s === undefined ? this.def : s;
    }

    set(i, size) {
      this.version += 1;
      if (size == null || !isNum(+size)) { this.custom.delete(i); return; }
      const px = Math.max(MIN_TRACK, Math.round(+size));
      if (px === this.def) this.custom.delete(i);
      else this.custom.set(i, px);
    }

    rebuild(count) {
      // A zoom or a repaint asks again with nothing changed: the offsets stand.
      const hidden = this.hidden;
      const list = sortedList(hidden);
      let sum = 0;
      if (list !== null) { for (let j = 0; j < list.length; j++) sum += list[j] + 1; } else for (const i of hidden) sum += i + 1;
      const key = count + ':' + this.version + ':' + hidden.size + ':' + sum;
      if (hidden === this.builtHidden && key === this.builtKey) return this.offsets;
      this.builtHidden = hidden;
      this.builtKey = key;
      if (list !== null && this.custom.size === 0) {
        // Every track the default size but the listed ones: a position is
        // counted from the list itself, so no offsets are built at all.
        const lo = firstAt(list, 0, 0, list.length);
        this.runs = { list: list, lo: lo, hi: firstAt(list, count, lo, list.length) };
        this.count = count;
        this.built = 0;
        this.offsets = new Float64Array(1);
        return this.offsets;
      }
      let last = -1;
      for (const i of this.custom.keys()) if (i > last && i < count) last = i;
      if (list !== null) {
        // in order: the last below count is found from the end
        for (let j = list.length - 1; j >= 0; j--) if (list[j] < count) { if (list[j] > last) last = list[j]; break; }
      } else for (const i of hidden) if (i > last && i < count) last = i;
      const built = last + 1;
      // Every size first (a lookup per track would cost a zoom step a second
      // on a sheet resized near its millionth row), then the running sums.
      const o = new Float64Array(built + 1);
      this.runs = null;
      o.fill(this.def, 1);
      for (const [i, px] of this.custom) if (i < built) o[i + 1] = px;
      if (list !== null) { for (let j = 0; j < list.length && list[j] < built; j++) if (list[j] >= 0) o[list[j] + 1] = 0; } else for (const i of hidden) if (i < built) o[i + 1] = 0;
      for (let i = 1; i <= built; i++) o[i] += o[i - 1];
      this.count = count;
      this.built = built;
      this.offsets = o;
      return o;
    }

    start(i) {
      if (this.runs !== null) {
        if (i <= 0) return 0;
        const { list, lo, hi } = this.runs;
        return (i - (firstAt(list, i, lo, hi) - lo)) * this.def;
      }
      if (i <= this.built) return this.offsets[i < 0 ? 0 : i];
      return this.offsets[this.built] + (i - this.built) * this.def;
    }

    total() { return this.start(this.count); }

    at(px) {
      if (!(px > 0)) return 0;
      if (this.runs !== null) {
        // the v-th shown track: v plus the listed tracks before it
        const v = Math.floor(px / this.def);
        const { list, lo, hi } = this.runs;
        let a = lo, b = hi;
        while (a < b) { const m = (a + b) >> 1; if (list[m] - (m - lo) > v) b = m; else a = m + 1; }
        return v + (a - lo);
      }
      const o = this.offsets;
      const last = o[this.built];
      if (px >= last) return this.built + Math.floor((px - last) / this.def);
      let lo = 0, hi = this.built;
      while (lo < hi - 1) {
        const mid = (lo + hi) >> 1;
        if (o[mid] <= px) lo = mid; else hi = mid;
      }
      return lo;
    }

    toJSON() {
      const out = {};
      for (const [i, s] of this.custom) out[String(i)] = s;
      return out;
    }

    load(obj) {
      this.version += 1;
      this.custom.clear();
      if (!obj || typeof obj !== 'object') return;
      for (const k of Object.keys(obj)) {
        const i = Number(k), v = obj[k];
        if (k.trim() === '' || !Number.isInteger(i) || i < 0 || !isNum(v)) continue;
        this.set(i, v);
      }
    }
  }

  // How one axis of the sheet maps onto the port's scroll range. Up to the
  // cap the box is the sheet (k = 1); past it the box is capped and a scroll
  // offset s shows the sheet from s * k, so both ends still meet.
  function span(total, view, cap) {
    view = Math.max(0, view);
    if (total <= cap || cap <= view) return { size: total, k: 1 };
    return { size: cap, k: (total - view) / (cap - view) };
  }

  function div(cls) {
    const d = root.document.createElement('div');
    if (cls) d.className = cls;
    return d;
  }

  const SheetGridTracks = {
    DEFAULTS: DEFAULTS,
    MIN_TRACK: MIN_TRACK,
    GRAB: GRAB,
    FIT_MAX: FIT_MAX,
    FIT_MAX_ROW: FIT_MAX_ROW,
    MAX_COLS: MAX_COLS,
    MAX_ROWS: MAX_ROWS,
    SERIES_MAX: SERIES_MAX,
    STYLE_CAP: STYLE_CAP,
    SCROLL_CAP: SCROLL_CAP,
    REBASE: REBASE,
    EDGE_MS: EDGE_MS,
    isNum: isNum,
    clamp: clamp,
    div: div,
    columnName: columnName,
    Sizes: Sizes,
    span: span,
  };

  root.SheetGridTracks = SheetGridTracks;
  if (typeof module === 'object' && module.exports) module.exports = SheetGridTracks;
})(typeof globalThis !== 'undefined' ? globalThis : this);
