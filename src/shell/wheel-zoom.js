'use strict';
// Ctrl with the wheel (Cmd on macOS) zooms the document, not the page: the
// events are taken in the capture phase before anything else sees them,
// turned into a factor, and handed to the application's zoom with the point
// under the pointer held still. The engine's own page zoom never runs, so
// the chrome keeps its size.
// Reads no other module's global.
(function (root) {
  const NOTCH = 100;      // wheel travel of one notch, px
  const MOST = 3;         // notches one event may count
  const PINCH = 0.01;     // exponent per px of touchpad travel
  const LINE = 16;        // px per line
  const PAGE = 800;       // px per page
  const STEP = 1.1;       // one notch's factor unless the application gives one

  function wants(event, isMac) {
    if (!event) return false;
    return !!(event.ctrlKey || (isMac && event.metaKey));
  }

  function macPlatform() {
    const nav = root.navigator;
    if (!nav) return false;
    const text = String(nav.platform || nav.userAgent || '');
    return /mac|iphone|ipad/i.test(text);
  }

  // The factor one event zooms by; above 1 zooms in.
  function factorFor(event, notch) {
    const dy = event ? Number(event.deltaY || 0) : 0;
    const mode = event ? (event.deltaMode || 0) : 0;
    if (!Number.isFinite(dy) || (mode !== 0 && mode !== 1 && mode !== 2)) return 1;
    const travel = mode === 1 ? dy * LINE : mode === 2 ? dy * PAGE : dy;
    if (travel === 0) return 1;
    const step = Number(notch) > 1 ? Number(notch) : STEP;
    if (mode !== 0 || Math.abs(travel) >= NOTCH / 2) {
      const notches = Math.max(-MOST, Math.min(MOST, travel / NOTCH));
      return Math.pow(step, -notches);
    }
    return Math.exp(-travel * PINCH);
  }

  const clampTo = (v, min, max) => {
    let out = v;
    if (typeof min === 'number' && out < min) out = min;
    if (typeof max === 'number' && out > max) out = max;
    return out;
  };

  function attach(options) {
    const o = options || {};
    const isMac = typeof o.isMac === 'boolean' ? o.isMac : macPlatform();
    const watched = new Map(); // document -> its listener
    const scrollerNow = () => (typeof o.scroller === 'function' ? o.scroller() : o.scroller || null);

    function handle(event, toTop) {
      if (!wants(event, isMac)) return;
      if (event.cancelable !== false && typeof event.preventDefault === 'function') event.preventDefault();
      if (typeof o.enabled === 'function' && o.enabled(event) === false) return;
      const factor = factorFor(event, o.notch);
      if (factor === 1) return;
      if (typeof event.stopPropagation === 'function') event.stopPropagation();
      const point = typeof toTop === 'function' ? toTop(event) : { clientX: event.clientX, clientY: event.clientY };
      if (typeof o.zoomBy === 'function') { o.zoomBy(factor, point); return; }
      const before = Number(o.get());
      if (!(before > 0)) return;
      const next = clampTo(before * factor, o.min, o.max);
      if (Math.abs(next - before) < 1e-9) return;
      const scroller = scrollerNow();
      let x = 0, y = 0, left = 0, top = 0;
      if (scroller) {
        const rect = scroller.getBoundingClientRect();
        x = point.clientX - rect.left;
        y = point.clientY - rect.top;
        left = scroller.scrollLeft;
        top = scroller.scrollTop;
      }
      o.set(next, point);
      if (!scroller) return;
      // What the application actually applied, after its own rounding; the
      // offsets are absolute, so one that scrolled itself is not moved twice.
      const ratio = Number(o.get()) / before;
      if (!(ratio > 0) || ratio === 1) return;
      // A viewport beside zoomed headers moves with them: the pointer's place
      // inside it is taken again.
      const moved = scroller.getBoundingClientRect();
      const nx = point.clientX - moved.left, ny = point.clientY - moved.top;
      scroller.scrollLeft = (left + x) * ratio - (Number.isFinite(nx) ? nx : x);
      scroller.scrollTop = (top + y) * ratio - (Number.isFinite(ny) ? ny : y);
    }

    function add(target, toTop) {
      if (!target || watched.has(target)) return;
      const listener = (e) => handle(e, toTop);
      target.addEventListener('wheel', listener, { capture: true, passive: false });
      watched.set(target, listener);
    }

    function remove(target) {
      const listener = watched.get(target);
      if (!listener) return;
      target.removeEventListener('wheel', listener, { capture: true });
      watched.delete(target);
    }

    function detach() { for (const t of Array.from(watched.keys())) remove(t); }

    add(o.target || root.document);
    return { add, remove, detach, handle };
  }

  const QiroWheelZoom = { attach, factorFor, wants };
  root.QiroWheelZoom = QiroWheelZoom;
  if (typeof module === 'object' && module.exports) module.exports = QiroWheelZoom;
})(typeof globalThis !== 'undefined' ? globalThis : this);
