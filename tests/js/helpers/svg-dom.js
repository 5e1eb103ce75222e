'use strict';
// A small stand-in for the document the chart renderer draws into: elements
// with attributes, children and text, enough to read back the tree a chart
// makes without a browser.
class Text {
  constructor(data) { this.data = String(data); this.parentNode = null; this.tagName = '#text'; this.childNodes = []; }
  get textContent() { return this.data; }
  cloneNode() { return new Text(this.data); }
  all() { return []; }
}

class Node {
  constructor(doc, tag, ns) {
    this.ownerDocument = doc;
    this.tagName = tag;
    this.namespaceURI = ns || null;
    this.attributes = new Map();
    this.childNodes = [];
    this.parentNode = null;
    this.text = '';
    this.className = '';
    this.clientWidth = 0;
    this.clientHeight = 0;
  }
  setAttribute(k, v) { this.attributes.set(k, String(v)); }
  getAttribute(k) { return this.attributes.has(k) ? this.attributes.get(k) : null; }
  appendChild(c) {
    if (c.parentNode) c.parentNode.removeChild(c);
    c.parentNode = this;
    this.childNodes.push(c);
    return c;
  }
  removeChild(c) {
    const i = this.childNodes.indexOf(c);
    if (i >= 0) this.childNodes.splice(i, 1);
    c.parentNode = null;
    return c;
  }
  get firstChild() { return this.childNodes[0] || null; }
  get textContent() { return this.text + this.childNodes.map((c) => c.textContent).join(''); }
  set textContent(v) { this.childNodes = []; this.text = String(v); }
  cloneNode(deep) {
    const n = new Node(this.ownerDocument, this.tagName, this.namespaceURI);
    for (const [k, v] of this.attributes) n.attributes.set(k, v);
    n.text = this.text;
    if (deep) for (const c of this.childNodes) n.appendChild(c.cloneNode(true));
    return n;
  }
  // Every element below this one, in document order.
  all() { return [].concat(...this.childNodes.filter((c) => !(c instanceof Text)).map((c) => [c].concat(c.all()))); }
  // The elements below with this tag, optionally inside a group of this class.
  find(tag, groupClass) {
    const scope = groupClass ? this.all().filter((n) => n.tagName === 'g' && n.getAttribute('class') === groupClass) : [this];
    return [].concat(...scope.map((g) => g.all().filter((n) => n.tagName === tag)));
  }
  // The texts of the text elements below.
  texts(groupClass) { return this.find('text', groupClass).map((t) => t.textContent); }
}

function svgDocument() {
  const doc = {
    createElementNS: (ns, tag) => new Node(doc, tag, ns),
    createElement: (tag) => new Node(doc, tag, null),
    createTextNode: (data) => new Text(data),
  };
  return doc;
}

// A host element to render into, sized as a laid-out box would be.
function hostOf(width, height) {
  const h = svgDocument().createElement('div');
  h.clientWidth = width || 0;
  h.clientHeight = height || 0;
  return h;
}

module.exports = { svgDocument, hostOf };
