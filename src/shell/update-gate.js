'use strict';
// Whether this copy is updated by the system's package manager: asked of
// the host once per page, since neither the marker files nor the variable
// change while the program runs. Such a copy never asks the update server.
// Reads no other module's global.
(function (root) {
  const MESSAGE = "Updates for this copy come from your system's package manager";

  // A gate of its own, with its own remembered answer.
  function create() {
    let answer = null;
    return {
      MESSAGE,
      // Only a plain true counts; any other answer, or a host that does not
      // know the command, is not managed.
      managed(invoke) {
        if (!answer) {
          answer = Promise.resolve()
            .then(() => invoke('package_managed', {}))
            .then((v) => v === true, () => false);
        }
        return answer;
      },
    };
  }

  const shared = create();
  const QiroUpdateGate = { MESSAGE, create, managed: (invoke) => shared.managed(invoke) };
  root.QiroUpdateGate = QiroUpdateGate;
  if (typeof module === 'object' && module.exports) module.exports = QiroUpdateGate;
})(typeof globalThis !== 'undefined' ? globalThis : this);
