'use strict';
// The page's way to the host: one named command, one JSON object of arguments.
(function (root) {
  function bridge() {
    const w = root.webkit;
    return w && w.messageHandlers && w.messageHandlers.host ? w.messageHandlers.host : null;
  }

  async function invoke(name, args) {
    const host = bridge();
    if (!host) throw 'no backend: ' + name;
    return host.postMessage({ cmd: name, args: args || {} });
  }

  const SheetIO = { invoke };
  root.SheetIO = SheetIO;
  if (typeof module === 'object' && module.exports) module.exports = SheetIO;
})(typeof globalThis !== 'undefined' ? globalThis : this);
