'use strict';
// Password checks in the page as the program runs it: the platform digest is
// there (the page is a secure context), and a long own-hash check leaves the
// page its turns while it runs.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { openPage } = require('./harness.js');

function protectFor(alg, name, spins, password) {
  const salt = crypto.randomBytes(16);
  let h = crypto.createHash(alg).update(Buffer.concat([salt, Buffer.from(password, 'utf16le')])).digest();
  for (let i = 0; i < spins; i++) {
    const n = Buffer.alloc(4);
    n.writeUInt32LE(i);
    h = crypto.createHash(alg).update(Buffer.concat([h, n])).digest();
  }
  return { algorithmName: name, saltValue: salt.toString('base64'), spinCount: String(spins), hashValue: h.toString('base64') };
}

test('salted checks answer in the page, and the page keeps running meanwhile', async (t) => {
  const { page, errors, close } = await openPage();
  t.after(close);
  const cases = [
    protectFor('sha1', 'SHA-1', 50, 'pässwörd'),
    protectFor('sha256', 'SHA-256', 50, 'pässwörd'),
    protectFor('sha512', 'SHA-512', 100000, 'pässwörd'),
    protectFor('sha384', 'SHA-384', 100000, 'pässwörd'),
  ];
  const got = await page.evaluate(async (cases) => {
    const out = [];
    for (const p of cases) {
      let ticks = 0;
      const timer = setInterval(() => { ticks++; }, 5);
      const t0 = performance.now();
      const right = await SheetProtect.check(p, 'pässwörd');
      const ms = performance.now() - t0;
      clearInterval(timer);
      out.push({ secure: window.isSecureContext, right, wrong: await SheetProtect.check(p, 'passwörd'), ticks, ms });
    }
    return out;
  }, cases);
  for (const g of got) {
    assert.equal(g.secure, true);
    assert.equal(g.right, true);
    assert.equal(g.wrong, false);
  }
  // 100,000 rounds: the interval ran while the rounds did
  assert.ok(got[2].ticks > 0 && got[3].ticks > 0, JSON.stringify(got));
  assert.deepEqual(errors, []);
});
