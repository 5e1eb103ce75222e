'use strict';
// What the editing benchmarks share: running their LibreOffice peer, and the
// way a figure and its ratio to the peer's are printed.
const path = require('node:path');
const { execFileSync } = require('node:child_process');

// Runs the peer script beside this file and answers its last line of JSON, or
// {error} when it could not run; PEER=0 leaves the peer out.
function runPeer(script, args, timeout) {
  if (process.env.PEER === '0') return null;
  try {
    const text = execFileSync('/usr/bin/python3', [path.join(__dirname, script), ...args.map(String)],
      { encoding: 'utf8', maxBuffer: 1 << 24, timeout });
    return JSON.parse(text.trim().split('\n').pop());
  } catch (e) {
    return { error: String(e.message || e).split('\n')[0] };
  }
}

const ms = (x) => (x == null ? '-' : x.toFixed(0) + ' ms');
const ratio = (a, b) => (a == null || b == null || !b ? '' : '  (' + (a / b).toFixed(2) + 'x LibreOffice)');

module.exports = { runPeer, ms, ratio };
