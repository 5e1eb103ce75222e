'use strict';
// Large answers through the real bridge: an answer just under the reply
// limit (whole in the reply), one just over it, and answers whose piece cuts
// fall inside multi-byte UTF-8 characters, each arriving whole and unchanged.
// The answers are a text file read back with read_text (the launch document
// is the one path the page may read without a dialog).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { start } = require('./harness.js');

const MIB = 1 << 20;
const LIMIT = 32 * MIB;
const PIECE = 10 * MIB;

// The same sum in the page and here, so the text need not come back.
const SUM = `(t) => { let h = 0; for (let i = 0; i < t.length; i++) h = (h * 31 + t.charCodeAt(i)) >>> 0; return h; }`;
const sum = eval(SUM);

// [what, text]: the answer is the text as a JSON string, two bytes more.
const cases = [
  ['whole, just under the reply limit', 'w'.repeat(LIMIT - 2)],
  ['in pieces, just over the reply limit', 'x'.repeat(LIMIT - 1)],
  // After the opening quote and "a" a cut at a whole piece lands inside a character.
  ['several pieces cut inside 3-byte characters', 'a' + '日本'.repeat(Math.ceil(3.5 * PIECE / 6))],
  ['several pieces cut inside 4-byte and 2-byte characters', 'b' + '😀é'.repeat(Math.ceil(3.4 * PIECE / 6))],
];

test('large answers arrive whole, in the reply or in pieces', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-pieces-'));
  const file = path.join(dir, 'answer.wbkq');
  fs.writeFileSync(file, 'not a workbook');
  const app = await start({ document: file, timeoutMs: 120000 });
  t.after(async () => { await app.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  // The page's own open of the launch document is done before the file changes.
  for (let i = 0; i < 200; i++) {
    if (await app.evalInPage('return /not|could/.test(document.getElementById("s-note").textContent)')) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  for (const [what, text] of cases) {
    fs.writeFileSync(file, text);
    const got = await app.evalInPage(`
      const host = window.webkit.messageHandlers.host;
      const post = host.postMessage;
      let reply = '';
      host.postMessage = (m) => post.call(host, m).then((r) => { reply = r; return r; });
      try {
        const text = await SheetIO.invoke('read_text', { path: arguments[0] });
        return { reply: reply.slice(0, 64), length: text.length, sum: (${SUM})(text) };
      } finally { host.postMessage = post; }`, [file], 120000);
    const bytes = Buffer.byteLength(text) + 2;
    if (bytes <= LIMIT) assert.equal(got.reply[0], 'j', what);
    else assert.match(got.reply, new RegExp('^p\\d+:' + Math.ceil(bytes / PIECE) + '$'), what);
    assert.equal(got.length, text.length, what);
    assert.equal(got.sum, sum(text), what);
  }
  // A piece is served once: the answer is gone after it arrived.
  const again = await app.evalInPage('return fetch("/.answer/1/0").then((r) => r.status, () => "refused")');
  assert.notEqual(again, 200);
});
