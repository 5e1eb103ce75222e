'use strict';
// Loads page scripts into this Node process the way the start page loads them
// into the web view: in the order given, each publishing its global.
const path = require('node:path');

const SRC = path.join(__dirname, '..', '..', '..', 'src');

function loadPage(...names) {
  const out = {};
  for (const name of names) {
    const file = path.join(SRC, name.endsWith('.js') ? name : name + '.js');
    out[name] = require(file);
  }
  return out;
}

module.exports = { loadPage, SRC };
