'use strict';
// Copy and paste through the phone host's clipboard. In the phone's web view
// a button cannot read the clipboard and the host holds plain text only: Paste
// asks the host and raises a paste event carrying the text, so a paste has one
// road whatever started it; a copy made in the page is remembered with its
// HTML, and a paste whose text is still that copy gets the HTML back.
// Reads SheetIO when it copies or pastes.
(function (root) {
  const INLINE = new Set(['A', 'B', 'CODE', 'EM', 'FONT', 'I', 'MARK', 'S', 'SPAN', 'STRIKE', 'STRONG', 'SUB', 'SUP', 'U']);
  let copied = null;

  function bridge() {
    const io = root.SheetIO;
    return io && typeof io.invoke === 'function' ? io : null;
  }

  function active() {
    const m = root.QiroMobile;
    const w = root.webkit;
    return !!(m && m.phone === true && w && w.messageHandlers && w.messageHandlers.host && bridge());
  }

  // The host may change line ends.
  const lines = (t) => String(t).replace(/\r\n?/g, '\n');
  function same(a, b) {
    return typeof a === 'string' && typeof b === 'string' && lines(a) === lines(b);
  }

  function flavours(text) {
    const out = { text };
    if (copied && copied.html && same(text, copied.text)) out.html = copied.html;
    return out;
  }

  // The document's selected text with its markup, wrapped again in the inline
  // elements around it, so a word inside a bold run keeps the run.
  function selected(doc) {
    const view = doc.defaultView || root;
    const sel = view.getSelection ? view.getSelection() : null;
    if (!sel || sel.isCollapsed || !sel.rangeCount) return null;
    const text = sel.toString();
    if (!text) return null;
    const range = sel.getRangeAt(0);
    let node = doc.createElement('div');
    node.appendChild(range.cloneContents());
    let el = range.commonAncestorContainer;
    if (el && el.nodeType !== 1) el = el.parentNode;
    for (; el && el.nodeType === 1 && INLINE.has(el.tagName); el = el.parentNode) {
      const wrap = el.cloneNode(false);
      while (node.firstChild) wrap.appendChild(node.firstChild);
      node = doc.createElement('div');
      node.appendChild(wrap);
    }
    return { text, html: node.innerHTML };
  }

  function onCopy(event, doc) {
    const data = event && event.clipboardData;
    let text = data ? data.getData('text/plain') : '';
    let html = data ? data.getData('text/html') : '';
    if (!text) {
      const got = doc ? selected(doc) : null;
      if (!got) return;
      text = got.text;
      html = got.html;
    }
    copied = { text, html: html || '' };
    const io = bridge();
    if (!io) return;
    Promise.resolve().then(() => io.invoke('clipboard_write', { text })).catch(() => { /* the web view's own copy stands */ });
  }

  function watch(doc) {
    if (!active() || !doc || doc.__qiroPhoneClipboard) return;
    doc.__qiroPhoneClipboard = true;
    const view = doc.defaultView || root;
    // On the window, so the page's own handlers on the document have filled the event.
    for (const type of ['copy', 'cut']) view.addEventListener(type, (e) => onCopy(e, doc));
  }

  async function paste(target) {
    if (!active()) return false;
    let text;
    try { text = await bridge().invoke('clipboard_read', {}); } catch (_) { return false; }
    if (typeof text !== 'string' || text === '') return false;
    const f = flavours(text);
    const data = new root.DataTransfer();
    data.setData('text/plain', f.text);
    if (f.html) data.setData('text/html', f.html);
    const event = new root.ClipboardEvent('paste', { bubbles: true, cancelable: true, clipboardData: data });
    (target || root.document).dispatchEvent(event);
    return true;
  }

  const QiroPhoneClipboard = { active, watch, paste, flavours, same, onCopy };
  root.QiroPhoneClipboard = QiroPhoneClipboard;
  if (typeof module === 'object' && module.exports) module.exports = QiroPhoneClipboard;
})(typeof globalThis !== 'undefined' ? globalThis : this);
