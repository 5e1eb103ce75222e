'use strict';
// Loads page scripts into this Node process the way the start page loads them
// into the web view: in the order given, each publishing its global. A module
// is named by its file name alone ('values', 'xlsx-import') wherever its
// subsystem folder is, or by its path under src/ ('shell/formats').
const fs = require('node:fs');
const path = require('node:path');

const SRC = path.join(__dirname, '..', '..', '..', 'src');

let byName = null;
function modules() {
  if (byName) return byName;
  byName = new Map();
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, e.name);
      if (e.isDirectory()) { if (e.name !== 'shell') walk(full); continue; }
      if (!e.name.endsWith('.js')) continue;
      const name = e.name.slice(0, -3);
      if (byName.has(name)) throw new Error('two page modules named ' + name);
      byName.set(name, full);
    }
  };
  walk(SRC);
  return byName;
}

// The file of a page module.
function pageFile(name) {
  const bare = name.endsWith('.js') ? name.slice(0, -3) : name;
  if (bare.includes('/')) return path.join(SRC, bare + '.js');
  const file = modules().get(bare);
  if (!file) throw new Error('no page module named ' + bare);
  return file;
}

function loadPage(...names) {
  const out = {};
  for (const name of names) out[name] = require(pageFile(name));
  return out;
}

module.exports = { loadPage, pageFile, SRC };
