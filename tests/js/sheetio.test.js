'use strict';
// The page side of the host bridge: how a reply is read, big answers joined
// from their pieces, and the failure without a host.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

const { sheetio: SheetIO } = loadPage('sheetio');

// A host that answers every call with `reply(call)`; fetches read `pieces`.
function withHost(reply, pieces = {}) {
  const calls = [];
  const fetched = [];
  globalThis.webkit = {
    messageHandlers: {
      host: { postMessage: async (text) => { const call = JSON.parse(text); calls.push(call); return reply(call); } },
    },
  };
  globalThis.fetch = async (url) => {
    fetched.push(url);
    if (!(url in pieces)) return { ok: false, text: async () => '' };
    return { ok: true, text: async () => pieces[url] };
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

test('a piece that cannot be fetched fails the call', async (t) => {
  const host = withHost(() => 'p1:2', { '/.answer/1/0': '[1,' });
  t.after(host.done);
  await assert.rejects(SheetIO.invoke('import_xlsx', {}), (e) => e === 'the answer could not be fetched from the host');
});
