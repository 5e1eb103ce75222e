'use strict';
// The page's way to the host: one named command, one JSON object of arguments,
// one answer or one failure sentence.
//
// The call goes to the host as JSON text. The host's reply is one string read
// by its first character: "j" and the answer's JSON text; "e" and the failure
// sentence; "p" and "ID:COUNT" for a large answer, which the page fetches in
// COUNT pieces from the page's own origin and parses once joined (the message
// reply is slow and copies large answers several times).
(function (root) {
  function bridge() {
    const w = root.webkit;
    return w && w.messageHandlers && w.messageHandlers.host ? w.messageHandlers.host : null;
  }

  async function fetchPieces(id, count) {
    const parts = [];
    for (let i = 0; i < count; i++) {
      const res = await root.fetch('/.answer/' + id + '/' + i);
      if (!res.ok) throw 'the answer could not be fetched from the host';
      parts.push(await res.text());
    }
    const text = parts.length === 1 ? parts[0] : parts.join('');
    parts.length = 0;
    return JSON.parse(text);
  }

  async function readReply(reply) {
    if (typeof reply !== 'string' || reply.length === 0) throw 'the host sent an answer the page cannot read';
    const kind = reply[0];
    if (kind === 'j') return JSON.parse(reply.slice(1));
    if (kind === 'e') throw reply.slice(1);
    if (kind === 'p') {
      const [id, count] = reply.slice(1).split(':');
      return fetchPieces(id, Number(count));
    }
    throw 'the host sent an answer the page cannot read';
  }

  async function invoke(name, args) {
    const host = bridge();
    if (!host) throw 'no backend: ' + name;
    const reply = await host.postMessage(JSON.stringify({ cmd: name, args: args || {} }));
    return readReply(reply);
  }

  const SheetIO = {
    invoke,
    // Whether the page runs inside the host, so that host commands can be called.
    get hasBackend() { return bridge() !== null; },
  };
  root.SheetIO = SheetIO;
  if (typeof module === 'object' && module.exports) module.exports = SheetIO;
})(typeof globalThis !== 'undefined' ? globalThis : this);
