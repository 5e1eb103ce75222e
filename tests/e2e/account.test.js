'use strict';
// The account client in the real program against a scripted site on
// 127.0.0.1: the page asks through the host, the host carries the token the
// settings file still holds, and the page gets the answer but never the token.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { start } = require('./harness.js');
const { until } = require('./page-wait.js');

test('the page refreshes the account through the host', async (t) => {
  const seen = [];
  const server = http.createServer((req, res) => {
    seen.push({ url: req.url, method: req.method, authorization: req.headers.authorization });
    res.setHeader('Content-Type', 'application/json');
    if (req.url === '/api/whoami/') res.end(JSON.stringify({ username: 'ann@example.org', name: '' }));
    else { res.statusCode = 404; res.end('{}'); }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = 'http://127.0.0.1:' + server.address().port;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-account-'));
  const config = path.join(dir, 'config');
  fs.mkdirSync(path.join(config, 'org.qirooffice.sheet'), { recursive: true });
  fs.writeFileSync(path.join(config, 'org.qirooffice.sheet', 'settings.json'),
    JSON.stringify({ accountCache: { name: '', username: 'ann' }, accountSite: base + '/', accountToken: 'tok-e2e' }));
  const app = await start({ env: { XDG_CONFIG_HOME: config } });
  t.after(() => { app.stop(); server.close(); fs.rmSync(dir, { recursive: true, force: true }); });

  await until(app, 'return typeof Account === "object" && SheetIO.hasBackend');
  assert.equal(await app.evalInPage('return Account.site()'), base);
  const who = await app.evalInPage('return Account.refresh().then((r) => JSON.stringify(r))');
  assert.equal(who, JSON.stringify({ username: 'ann@example.org', name: '' }));
  assert.deepEqual(seen, [{ url: '/api/whoami/', method: 'GET', authorization: 'Bearer tok-e2e' }]);
  assert.equal(await app.evalInPage('return Account.whoAmI()'), 'ann');
  assert.deepEqual(await app.evalInPage('return Account.destinations()'), []);
  assert.equal(await app.evalInPage('return JSON.stringify(Account.streamingUnavailable().reason)'),
    '"This site does not serve streaming."');
  // Remembered for the notes' author: the refreshed answer, or (where no
  // keyring takes the token the file still holds, so the file is not
  // rewritten) the record already there.
  assert.ok(['ann@example.org', 'ann'].includes(
    await app.evalInPage('return Account.signedInAccount().then((a) => a.signedIn && a.username)')));
  // The window may not read the token.
  assert.equal(await app.evalInPage('return SheetIO.invoke("get_setting", {key: "accountToken"}).then(() => "read", (e) => String(e))'),
    'That setting is not available to the window.');
  // The Login page still says signing in is not wired up.
  assert.match(await app.evalInPage('return document.querySelector("[data-page=account] .bs-note").textContent'),
    /Signing in is not wired up in QiroSheet yet\./);
});
