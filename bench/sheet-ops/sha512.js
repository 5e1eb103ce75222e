'use strict';
// One password check of a sheet protected with SHA-512 and SHA-384 at
// 100,000 rounds, the count Excel writes, through the page's own hash (rounds
// in slices that give the event loop turns). The peer, in the same run, is
// Node's native SHA-512 looped alike: hash of salt and password, then
// 100,000 rounds of hash and round index.
// Usage: node bench/sheet-ops/sha512.js [ROUNDS]   (default 100000)
const path = require('node:path');
const crypto = require('node:crypto');
const { pageFile } = require(path.join(__dirname, '..', '..', 'tests', 'js', 'helpers', 'page.js'));
require(pageFile('sheet-protect'));
const P = globalThis.SheetProtect;

const ROUNDS = Number(process.argv[2]) || 100000;
const salt = crypto.randomBytes(16);
const password = 'correct horse';

function native(alg) {
  let h = crypto.createHash(alg).update(Buffer.concat([salt, Buffer.from(password, 'utf16le')])).digest();
  const round = Buffer.alloc(h.length + 4);
  for (let i = 0; i < ROUNDS; i++) {
    h.copy(round);
    round.writeUInt32LE(i, h.length);
    h = crypto.createHash(alg).update(round).digest();
  }
  return h.toString('base64');
}

async function main() {
  for (const [name, alg] of [['SHA-512', 'sha512'], ['SHA-384', 'sha384']]) {
    const runs = [];
    let hash = '';
    for (let i = 0; i < 3; i++) {
      const t0 = process.hrtime.bigint();
      hash = native(alg);
      runs.push(Number(process.hrtime.bigint() - t0) / 1e6);
    }
    const peer = Math.min(...runs);
    const protect = { algorithmName: name, saltValue: salt.toString('base64'), spinCount: String(ROUNDS), hashValue: hash };
    const ours = [];
    let answer;
    for (let i = 0; i < 3; i++) {
      const t0 = process.hrtime.bigint();
      answer = await P.check(protect, password);
      ours.push(Number(process.hrtime.bigint() - t0) / 1e6);
    }
    const mine = Math.min(...ours);
    console.log(`${name} x ${ROUNDS}: node ${peer.toFixed(0)} ms, page ${mine.toFixed(0)} ms (${(mine / peer).toFixed(1)}x, answer ${answer}; goal: under 300 ms)`);
  }
}

main();
