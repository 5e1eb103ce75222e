'use strict';
// The page side of the host bridge: how a reply is read, big answers joined
// from their pieces, and the failure without a host.
const test = require('node:test');
const assert = require('node:assert/strict');
const zlib = require('node:zlib');
const { loadPage } = require('./helpers/page.js');

const { sheetio: SheetIO } = loadPage('sheetio');

// A host that answers every call with `reply(call)`; fetches read `pieces`
// (text or bytes), deflated as the host sends them unless `raw`.
function withHost(reply, pieces = {}, raw = false) {
  const calls = [];
  const fetched = [];
  globalThis.webkit = {
    messageHandlers: {
      host: { postMessage: async (text) => { const call = JSON.parse(text); calls.push(call); return reply(call); } },
    },
  };
  globalThis.fetch = async (url) => {
    fetched.push(url);
    if (!(url in pieces)) return new Response('', { status: 404 });
    const bytes = Buffer.from(pieces[url]);
    return new Response(raw ? bytes : zlib.deflateSync(bytes, { level: 1 }));
  };
  return { calls, fetched, done: () => { delete globalThis.webkit; delete globalThis.fetch; } };
}

test('without a host every call fails with "no backend: " and its name', async () => {
  assert.equal(SheetIO.hasBackend, false);
  await assert.rejects(SheetIO.invoke('now_iso'), (e) => e === 'no backend: now_iso');
});

test('replies: an answer, a failure sentence, an answer in pieces', async (t) => {
  const host = withHost((call) => {
    if (call.cmd === 'now_iso') return 'j"2026-01-02T03:04:05Z"';
    if (call.cmd === 'read_text') return 'e' + call.args.path + ' could not be read: No such file or directory';
    if (call.cmd === 'import_xlsx') return 'p7:3';
    if (call.cmd === 'odd') return 42;
    return 'jnull';
  }, {
    '/.answer/7/0': '{"sheets":[{"name":"Ét',
    '/.answer/7/1': 'é"},',
    '/.answer/7/2': '{"name":"B"}]}',
  });
  t.after(host.done);
  assert.equal(SheetIO.hasBackend, true);
  assert.equal(await SheetIO.invoke('now_iso'), '2026-01-02T03:04:05Z');
  assert.deepEqual(host.calls[0], { cmd: 'now_iso', args: {} });
  assert.equal(await SheetIO.invoke('launch_document', { x: 1 }), null);
  assert.deepEqual(host.calls[1].args, { x: 1 });
  await assert.rejects(SheetIO.invoke('read_text', { path: '/a.csv' }),
    (e) => e === '/a.csv could not be read: No such file or directory');
  assert.deepEqual(await SheetIO.invoke('import_xlsx', { path: '/a.xlsx' }), { sheets: [{ name: 'Été' }, { name: 'B' }] });
  assert.deepEqual(host.fetched, ['/.answer/7/0', '/.answer/7/1', '/.answer/7/2']);
  await assert.rejects(SheetIO.invoke('odd'), (e) => e === 'the host sent an answer the page cannot read');
});

test('ready JSON text goes into the call as it stands', async (t) => {
  const texts = [];
  globalThis.webkit = { messageHandlers: { host: { postMessage: async (text) => { texts.push(text); return 'jnull'; } } } };
  t.after(() => { delete globalThis.webkit; });
  const ready = (text) => ({ [Symbol.for('qiro.json-text')]: text });
  const cells = '[{"c":0,"r":0,"src":"a\\"b","value":"\\u0000"},{"c":1,"r":0,"src":"=1","pending":true}]';
  const args = {
    path: '/a "b".xlsx',
    book: { sheets: [{ name: 'S', cells: ready(cells), widths: { 0: 9 } }, { name: '\u0000json-x:0', cells: ready('[]') }] },
  };
  await SheetIO.invoke('export_xlsx', args);
  assert.equal(texts.length, 1);
  assert.ok(texts[0].includes(cells), 'the text is spliced unchanged');
  assert.deepEqual(JSON.parse(texts[0]), {
    cmd: 'export_xlsx',
    args: {
      path: '/a "b".xlsx',
      book: { sheets: [{ name: 'S', cells: JSON.parse(cells), widths: { 0: 9 } }, { name: '\u0000json-x:0', cells: [] }] },
    },
  });
  // A call without any goes as JSON.stringify writes it.
  assert.equal(SheetIO.messageText('now_iso', { a: [1, 'x'] }), JSON.stringify({ cmd: 'now_iso', args: { a: [1, 'x'] } }));
});

test('a piece that cannot be fetched fails the call', async (t) => {
  const host = withHost(() => 'p1:2', { '/.answer/1/0': '[1,' });
  t.after(host.done);
  await assert.rejects(SheetIO.invoke('import_xlsx', {}), (e) => e === 'the answer could not be fetched from the host');
});

test('pieces cut inside a UTF-8 sequence, one piece, pieces that are not deflated', async (t) => {
  const text = Buffer.from(JSON.stringify({ sheets: [{ name: 'Été 日本 😀', cells: [{ c: 0, r: 0, src: 'ü' }] }] }));
  // Every cut through the multi-byte characters, not only the host's own.
  for (let cut = 1; cut < text.length; cut++) {
    const host = withHost(() => 'p3:2', { '/.answer/3/0': text.subarray(0, cut), '/.answer/3/1': text.subarray(cut) });
    assert.deepEqual(await SheetIO.invoke('import_xlsx', {}), JSON.parse(text), 'cut at ' + cut);
    host.done();
  }
  const one = withHost(() => 'p4:1', { '/.answer/4/0': text });
  assert.deepEqual(await SheetIO.invoke('import_xlsx', {}), JSON.parse(text));
  one.done();
  // More pieces than are asked for at once: each is asked for once, in order.
  const seven = {};
  for (let i = 0; i < 7; i++) seven['/.answer/6/' + i] = text.subarray(Math.floor(i * text.length / 7), Math.floor((i + 1) * text.length / 7));
  const many = withHost(() => 'p6:7', seven);
  assert.deepEqual(await SheetIO.invoke('import_xlsx', {}), JSON.parse(text));
  assert.deepEqual(many.fetched, Object.keys(seven));
  many.done();
  const raw = withHost(() => 'p5:1', { '/.answer/5/0': text }, true);
  t.after(raw.done);
  await assert.rejects(SheetIO.invoke('import_xlsx', {}), (e) => e === 'the answer could not be fetched from the host');
});

// The host's scheme taking texts sent ahead: each POST body is kept under a
// token; `refuse` answers a failure instead.
function withUploads(t, refuse) {
  const bodies = {};
  const order = [];
  let n = 0;
  // The names of parts refused: as the host does, a call naming one fails with its sentence.
  const refused = new Set();
  const host = async (text) => {
    const named = Object.values(JSON.parse(text).args.uploads || {}).flat();
    return named.some((x) => refused.has(x)) ? 'e' + refuse : 'jnull';
  };
  globalThis.webkit = { messageHandlers: { host: { postMessage: host } } };
  globalThis.location = { protocol: 'qiro:' };
  // The tokens of the texts posted as pieces of a cell list.
  const cells = new Set();
  globalThis.fetch = async (url, init) => {
    // A part the page named goes under its name, which the host answers.
    const m = /^\/\.upload\/(cells)?(?:\/?(p[0-9a-f]{32}))?$/.exec(url);
    assert.ok(m && (url === '/.upload/' || url === '/.upload/cells' || m[2]), url);
    assert.equal(init.method, 'POST');
    if (refuse) { if (m[2]) refused.add(m[2]); return new Response(refuse, { status: 413 }); }
    const token = m[2] || (++n).toString(16).padStart(32, '0');
    bodies[token] = init.body;
    order.push(token);
    if (m[1]) cells.add(token);
    return new Response(token);
  };
  t.after(() => { delete globalThis.webkit; delete globalThis.fetch; delete globalThis.location; });
  return { bodies, order, cells, host };
}

test('long texts go ahead of the call in parts, never cut inside a surrogate pair', async (t) => {
  const up = withUploads(t);
  const P = SheetIO.UPLOAD_PART;
  // A pair straddles the first cut; the text is two and a bit parts long.
  const text = 'a'.repeat(P - 1) + '\u{1F600}' + 'b'.repeat(P) + 'tail';
  const texts = { html: text, extras: 'short', kept: 'k'.repeat(SheetIO.UPLOAD_MIN) };
  const uploads = await SheetIO.sendAhead(texts);
  assert.deepEqual(Object.keys(uploads), ['html', 'kept'], 'a short text stays in the call');
  const parts = uploads.html.map((tok) => up.bodies[tok]);
  assert.equal(parts.length, 3);
  assert.equal(parts[0].length, P - 1, 'the cut moved back before the pair');
  assert.equal(parts.join(''), text);
  assert.deepEqual(uploads.kept.map((tok) => up.bodies[tok]), [texts.kept]);
  assert.deepEqual(up.order, uploads.html.concat(uploads.kept));
});

test('a text given as pieces goes in parts of pieces put together, a long piece cut', async (t) => {
  const up = withUploads(t);
  const P = SheetIO.UPLOAD_PART;
  const pieces = ['head ', 'x'.repeat(P - 10), 'y'.repeat(20), 'z'.repeat(2 * P + 5), '', 'end'];
  const uploads = await SheetIO.sendAhead({ html: pieces });
  const parts = uploads.html.map((tok) => up.bodies[tok]);
  assert.deepEqual(parts.map((p) => p.length), [P - 5, 20, P, P, 5 + 3]);
  assert.equal(parts.join(''), pieces.join(''));
  // A text of many short pieces, long only together, goes ahead too.
  const many = new Array(SheetIO.UPLOAD_MIN / 4).fill('abcd');
  const more = await SheetIO.sendAhead({ html: many });
  assert.equal(more.html.map((tok) => up.bodies[tok]).join(''), many.join(''));
});

test('short texts, or a page outside the host, keep the call as it is', async (t) => {
  const up = withUploads(t);
  assert.equal(SheetIO.sendAhead({ html: 'x'.repeat(SheetIO.UPLOAD_MIN - 1), kept: '' }), null);
  globalThis.location = { protocol: 'http:' };
  assert.equal(SheetIO.sendAhead({ html: 'x'.repeat(SheetIO.UPLOAD_MIN) }), null);
  assert.equal(SheetIO.uploadsAvailable(), false);
  assert.deepEqual(up.order, []);
});

test('a large export book goes ahead of its call as the arguments holding it, a small one in the call', async (t) => {
  const up = withUploads(t);
  const texts = [];
  globalThis.webkit = { messageHandlers: { host: { postMessage: async (text) => { texts.push(text); return 'jnull'; } } } };
  const ready = (text) => ({ [Symbol.for('qiro.json-text')]: text });
  const row = (r) => '{"c":0,"r":' + r + ',"src":"caf\u00e9 \ud83d\ude00 ' + r + '"}';
  const rows = [];
  for (let r = 0, n = 0; n < SheetIO.UPLOAD_PART * 2; r++) { rows.push(row(r)); n += rows[r].length + 1; }
  const cells = '[' + rows.join(',') + ']';
  const book = { sheets: [{ name: 'S', cells: ready(cells), widths: { 0: 9 } }] };
  await SheetIO.invoke('export_xlsx', { path: '/a.xlsx', book, remember: true });
  assert.equal(texts.length, 1);
  const call = JSON.parse(texts[0]);
  assert.deepEqual(Object.keys(call.args).sort(), ['path', 'remember', 'uploads']);
  assert.ok(texts[0].length < 1000, 'the message stays small');
  const sent = call.args.uploads.book.map((tok) => up.bodies[tok]).join('');
  assert.ok(call.args.uploads.book.length >= 2);
  assert.deepEqual(JSON.parse(sent), { book: { sheets: [{ name: 'S', cells: JSON.parse(cells), widths: { 0: 9 } }] } });

  // A small book, another command, or a page outside the host: in the call.
  const small = { sheets: [{ name: 'S', cells: ready('[]') }] };
  await SheetIO.invoke('export_xlsx', { path: '/b.xlsx', book: small });
  await SheetIO.invoke('write_text', { path: '/c.txt', text: 'x'.repeat(SheetIO.UPLOAD_MIN) });
  globalThis.location = { protocol: 'http:' };
  await SheetIO.invoke('export_xlsx', { path: '/d.xlsx', book });
  assert.deepEqual(texts.slice(1).map((x) => Object.keys(JSON.parse(x).args).sort()),
    [['book', 'path'], ['path', 'text'], ['book', 'path']]);
  assert.equal(Object.keys(up.bodies).length, call.args.uploads.book.length);
});

test('ready text given as byte blocks goes ahead as those bytes, and into a call in the message as its text', async (t) => {
  const up = withUploads(t);
  const texts = [];
  globalThis.webkit = { messageHandlers: { host: { postMessage: async (text) => { texts.push(text); return 'jnull'; } } } };
  const rows = [];
  for (let r = 0, n = 0; n < SheetIO.UPLOAD_BYTES * 2; r++) { rows.push('["caf\u00e9 \ud83d\ude00 ' + r + '",' + r + ']'); n += rows[r].length + 1; }
  const cells = '[' + rows.join(',') + ']';
  // blocks of many sizes, each cut between characters
  const blocks = [];
  for (let at = 0, k = 1; at < rows.length; k = (k * 7) % 3001 + 1) {
    const piece = (at === 0 ? '[' : ',') + rows.slice(at, at + k).join(',') + (at + k >= rows.length ? ']' : '');
    blocks.push(new TextEncoder().encode(piece));
    at += k;
  }
  blocks.push(new Uint8Array(0));
  const book = { sheets: [{ name: 'S', cells: { [Symbol.for('qiro.json-text')]: blocks } }] };
  await SheetIO.invoke('export_xlsx', { path: '/a.xlsx', book });
  const call = JSON.parse(texts[0]);
  const parts = call.args.uploads.book.map((tok) => up.bodies[tok]);
  assert.ok(parts.length >= 3);
  assert.ok(parts.every((p) => p instanceof Uint8Array && p.length <= SheetIO.UPLOAD_BYTES), 'parts are bytes, none too long');
  const sent = Buffer.concat(parts).toString('utf8');
  assert.deepEqual(JSON.parse(sent), { book: { sheets: [{ name: 'S', cells: JSON.parse(cells) }] } });
  globalThis.location = { protocol: 'http:' };
  await SheetIO.invoke('export_xlsx', { path: '/b.xlsx', book });
  assert.equal(texts[1], JSON.stringify({ cmd: 'export_xlsx', args: { path: '/b.xlsx', book: { sheets: [{ name: 'S', cells: 0 }] } } }).replace('0}]', cells + '}]'));
  assert.equal(SheetIO.messageText('export_xlsx', { path: '/b.xlsx', book }), texts[1]);
});

test('a text the host refuses fails with the host\'s sentence', async (t) => {
  withUploads(t, 'the text sent ahead is larger than the host takes (64 MB); nothing was kept');
  await assert.rejects(SheetIO.sendAhead({ html: 'x'.repeat(SheetIO.UPLOAD_MIN) }),
    (e) => e === 'the text sent ahead is larger than the host takes (64 MB); nothing was kept');
  globalThis.fetch = async () => { throw new TypeError('Load failed'); };
  await assert.rejects(SheetIO.upload('abc'), (e) => e === 'the text could not be sent to the host');
  globalThis.fetch = async () => new Response('not a token');
  await assert.rejects(SheetIO.upload('abc'), (e) => e === 'the text could not be sent to the host');
});

test('blocks sent early go by the tokens they were given, in their places, and are not sent again', async (t) => {
  const rows = [];
  for (let r = 0, n = 0; n < SheetIO.UPLOAD_BYTES * 2; r++) { rows.push('[0,' + r + ',"caf\u00e9 ' + r + '"]'); n += rows[r].length + 1; }
  const cells = '[' + rows.join(',') + ']';
  const encoded = new TextEncoder().encode(cells);
  // [what is sent early, the blocks' indices among six]
  const cases = [
    ['none', []],
    ['all but the last', [0, 1, 2, 3, 4]],
    ['some, apart', [1, 3]],
    ['the last too', [0, 5]],
  ];
  for (const [name, early] of cases) {
    const up = withUploads(t);
    const texts = [];
    globalThis.webkit = { messageHandlers: { host: { postMessage: async (text) => { texts.push(text); return 'jnull'; } } } };
    const cut = (i) => Math.floor(i * encoded.length / 6);
    const blocks = [0, 1, 2, 3, 4, 5].map((i) => encoded.subarray(cut(i), cut(i + 1)));
    for (const i of early) SheetIO.sendEarly(blocks[i]);
    assert.equal(up.order.length, early.length, name + ': sent at once');
    const book = { sheets: [{ name: 'S', cells: { [Symbol.for('qiro.json-text')]: blocks } }] };
    await SheetIO.invoke('export_xlsx', { path: '/a.xlsx', book });
    const tokens = JSON.parse(texts[0]).args.uploads.book;
    const sent = Buffer.concat(tokens.map((tok) => Buffer.from(up.bodies[tok]))).toString('utf8');
    assert.deepEqual(JSON.parse(sent), { book: { sheets: [{ name: 'S', cells: JSON.parse(cells) }] } }, name);
    assert.deepEqual(up.order.slice().sort(), tokens.slice().sort(), name + ': each part sent once and named');
    for (const i of early) assert.ok(tokens.some((tok) => up.bodies[tok] === blocks[i]), name + ': block ' + i + ' by its own token');
    assert.deepEqual([...up.cells].map((tok) => up.bodies[tok]), early.map((i) => blocks[i]), name + ': only blocks sent early go as cells');
  }
});

test('a block sent early that the host refuses fails the call with the host\'s sentence; outside the host none is sent', async (t) => {
  const sentence = 'the text sent ahead is larger than the host takes (64 MB); nothing was kept';
  // Named by the page, the call goes at once and the host fails it; named by
  // the host's token (no random bits), the page fails it and no call goes.
  const crypto = Object.getOwnPropertyDescriptor(globalThis, 'crypto');
  t.after(() => Object.defineProperty(globalThis, 'crypto', crypto));
  for (const [name, random, calls] of [['named by the page', crypto.get ? crypto.get.call(globalThis) : crypto.value, 1], ['by the host\'s token', undefined, 0]]) {
    Object.defineProperty(globalThis, 'crypto', { value: random, configurable: true, writable: true });
    const up = withUploads(t, sentence);
    const texts = [];
    globalThis.webkit = { messageHandlers: { host: { postMessage: (text) => { texts.push(text); return up.host(text); } } } };
    const block = new Uint8Array(SheetIO.UPLOAD_MIN).fill(0x20);
    SheetIO.sendEarly(block);
    const book = { sheets: [{ name: 'S', cells: { [Symbol.for('qiro.json-text')]: [new TextEncoder().encode('['), block, new TextEncoder().encode(']')] } }] };
    await assert.rejects(SheetIO.invoke('export_xlsx', { path: '/a.xlsx', book }), (e) => e === sentence, name);
    assert.equal(texts.length, calls, name + ': calls');
  }
  Object.defineProperty(globalThis, 'crypto', crypto);
  // A block that never reached the host fails the call with the page's sentence.
  const lost = new Uint8Array(SheetIO.UPLOAD_MIN).fill(0x20);
  const plain = withUploads(t).host;
  globalThis.fetch = async () => { throw new TypeError('Load failed'); };
  globalThis.webkit.messageHandlers.host.postMessage = async (text) => (/"p[0-9a-f]{32}"/.test(text) ? 'e' + 'the text sent ahead for this command is unknown or has expired; nothing was written' : plain(text));
  SheetIO.sendEarly(lost);
  const lostBook = { sheets: [{ name: 'S', cells: { [Symbol.for('qiro.json-text')]: [lost, new TextEncoder().encode(']')] } }] };
  await assert.rejects(SheetIO.invoke('export_xlsx', { path: '/a.xlsx', book: lostBook }), (e) => e === 'the text could not be sent to the host');
  const up = withUploads(t);
  globalThis.location = { protocol: 'http:' };
  const other = new Uint8Array(8);
  SheetIO.sendEarly(other);
  assert.deepEqual(up.order, []);
});
