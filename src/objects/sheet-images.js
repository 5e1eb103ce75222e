'use strict';
// The window's picture store: the bytes of the pictures an Excel file put
// over its sheets, kept for as long as the window is open. A picture object
// holds only the key, because objects are copied, compared and written into
// undo steps as JSON text, where megabytes of base64 would stall the page.
// The same picture twice is one entry: its key comes from its type, its
// length and two hashes of its base64 text.
// Reads no other module's global.
(function (root) {
  const store = new Map();

  function keyOf(mime, data) {
    let a = 0x811c9dc5;
    let b = 0xdeadbeef;
    for (let i = 0; i < data.length; i++) {
      const c = data.charCodeAt(i);
      a = Math.imul(a ^ c, 16777619) >>> 0;
      b = Math.imul((b + c) >>> 0, 2246822519) >>> 0;
    }
    return mime.replace(/^image\//, '') + '-' + data.length + '-' + a.toString(16) + b.toString(16);
  }

  // The store is also filled from recovery copies on disk, and its type is
  // printed into image markup: only the four picture types and standard
  // base64 are taken, anything else answers null.
  const TYPES = new Set(['image/png', 'image/jpeg', 'image/gif', 'image/bmp']);
  const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

  // The first entry of a key stays.
  function put(mime, data) {
    if (typeof mime !== 'string' || typeof data !== 'string' || !TYPES.has(mime) || !data || !BASE64.test(data)) return null;
    const m = mime;
    const d = data;
    const key = keyOf(m, d);
    if (!store.has(key)) store.set(key, { mime: m, data: d });
    return key;
  }

  function get(key) {
    const hit = store.get(key);
    return hit ? { mime: hit.mime, data: hit.data } : null;
  }

  // A data address for an image element, or null.
  function url(key) {
    const hit = store.get(key);
    return hit ? 'data:' + hit.mime + ';base64,' + hit.data : null;
  }

  function clear() { store.clear(); }

  // Drops every picture whose key is not in `keep` (a Set or a list).
  function prune(keep) {
    const kept = keep instanceof Set ? keep : new Set(Array.isArray(keep) ? keep : []);
    for (const key of Array.from(store.keys())) if (!kept.has(key)) store.delete(key);
  }

  function size() { return store.size; }

  // The keys the picture objects of a book's sheets name.
  function keysOf(sheets) {
    const keys = new Set();
    for (const sheet of Array.isArray(sheets) ? sheets : []) {
      const objects = sheet && Array.isArray(sheet.objects) ? sheet.objects : [];
      for (const o of objects) if (o && o.kind === 'picture' && typeof o.image === 'string') keys.add(o.image);
    }
    return keys;
  }

  const SheetImages = { put, get, url, clear, prune, size, keysOf };
  root.SheetImages = SheetImages;
  if (typeof module === 'object' && module.exports) module.exports = SheetImages;
})(typeof globalThis !== 'undefined' ? globalThis : this);
