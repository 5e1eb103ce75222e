'use strict';
// The page's account client over a stand-in host: what it reads of the
// settings, how it falls back when the site or the host fails, what it keeps
// of why a session ended, and the browser sign-in against a host that has a
// loopback listener.
const test = require('node:test');
const assert = require('node:assert/strict');
const { webcrypto } = require('node:crypto');
const { loadPage } = require('./helpers/page.js');

const { 'shell/account': Account } = loadPage('shell/account');

const NOW = 1700000000000;

// A host of settings and scripted commands: `answers` maps a command to a
// value, a function of the args, or an Error to reject with.
function standIn(settings, answers, env) {
  const calls = [];
  const store = Object.assign({}, settings);
  const invoke = async (name, args) => {
    calls.push([name, args]);
    if (name === 'get_setting' && !(answers && 'get_setting' in answers)) return args.key in store ? store[args.key] : null;
    if (name === 'set_setting' && !(answers && 'set_setting' in answers)) { store[args.key] = args.value; return null; }
    const a = answers && answers[name];
    if (a === undefined) throw 'unknown command `' + name + '`';
    const out = typeof a === 'function' ? a(args) : a;
    if (out instanceof Error) throw out.message;
    return out;
  };
  const base = { invoke, now: () => NOW, crypto: webcrypto, navigator: { platform: 'Linux x86_64' } };
  return { calls, store, account: Account.create(Object.assign(base, env)) };
}

test('without a host every call fails as needing the desktop app', async () => {
  const a = Account.create({});
  await assert.rejects(a.signIn('vadoredo', 'QiroSheet'), { message: 'this needs the desktop app' });
  // The rules that fall back still answer.
  assert.equal(await a.site(), 'https://qirooffice.org');
  assert.equal(await a.remembered(), null);
  assert.deepEqual(await a.signedInAccount(), { signedIn: false });
  assert.deepEqual(await a.destinations(), []);
  assert.equal(await a.refresh(), null);
  await a.signOut();
  // The page's own instance has no host under Node either.
  await assert.rejects(Account.signIn(), { message: 'this needs the desktop app' });
});

test('site: the setting without trailing slashes, else the built-in site', async () => {
  const cases = [
    [{ accountSite: 'https://example.org///' }, 'https://example.org'],
    [{ accountSite: 'http://127.0.0.1:8000' }, 'http://127.0.0.1:8000'],
    [{ accountSite: '   ' }, 'https://qirooffice.org'],
    [{ accountSite: '' }, 'https://qirooffice.org'],
    [{ accountSite: '///' }, 'https://qirooffice.org'],
    [{ accountSite: 7 }, 'https://qirooffice.org'],
    [{}, 'https://qirooffice.org'],
  ];
  for (const [settings, want] of cases) assert.equal(await standIn(settings).account.site(), want, JSON.stringify(settings));
  const failing = standIn({}, { get_setting: new Error('no config dir') });
  assert.equal(await failing.account.site(), 'https://qirooffice.org');
});

test('remembered: accountState, then accountCache, objects only', async () => {
  const cases = [
    [{ accountState: { name: 'A' }, accountCache: { name: 'C' } }, { name: 'A' }],
    [{ accountState: 'text', accountCache: { name: 'C' } }, { name: 'C' }],
    [{ accountState: ['x'], accountCache: null }, null],
    [{}, null],
  ];
  for (const [settings, want] of cases) assert.deepEqual(await standIn(settings).account.remembered(), want);
  assert.equal(await standIn({}, { get_setting: new Error('broken') }).account.remembered(), null);
  const { account } = standIn({ accountCache: { name: 'Ann Lee', username: 'ann', at: 1 } });
  assert.deepEqual(await account.signedInAccount(), { signedIn: true, name: 'Ann Lee', username: 'ann' });
});

test('displayName: the trimmed name, else the user name short of any at sign', () => {
  const cases = [
    [null, ''],
    [undefined, ''],
    [{ signedIn: false }, ''],
    [{ name: '  Ann Lee  ', username: 'ann' }, 'Ann Lee'],
    [{ name: '', username: 'ann.lee@example.org' }, 'ann.lee'],
    [{ name: '   ', username: '  bob  ' }, 'bob'],
    [{ name: 5, username: 'x@y@z' }, 'x'],
    [{ username: '@example.org' }, ''],
    [{ name: '', username: '' }, ''],
  ];
  for (const [account, want] of cases) assert.equal(Account.displayName(account), want, JSON.stringify(account));
});

test('refresh: remembers a good answer, marks a 401 ended, falls back offline', async () => {
  const body = { username: 'ann@example.org', name: '', plan: 'x' };
  const ok = standIn({}, { account_whoami: { status: 200, body } });
  assert.deepEqual(await ok.account.refresh(), body);
  assert.deepEqual(ok.store.accountState, { username: 'ann@example.org', name: '', at: NOW });
  assert.equal(ok.account.sessionEnded(), null);
  assert.equal(await ok.account.whoAmI(), 'ann');

  const kept = { name: 'Ann', username: 'ann' };
  let answer = { status: 401, body: { detail: 'Invalid token.' } };
  const h = standIn({ accountState: kept }, { account_whoami: () => answer });
  assert.equal(await h.account.refresh(), null);
  const ended = { reason: 'The site no longer recognises this device.', at: NOW };
  assert.deepEqual(h.account.sessionEnded(), ended);
  assert.deepEqual(h.account.sessionEnded(), ended, 'read, not consumed');
  // Offline: the remembered account, and the explanation stays.
  answer = new Error('Could not reach qirooffice.org.');
  assert.deepEqual(await h.account.refresh(), kept);
  assert.deepEqual(h.account.sessionEnded(), ended);
  // Another failing status: the remembered account.
  answer = { status: 500, body: null };
  assert.deepEqual(await h.account.refresh(), kept);
  // Nothing stored, or no answer record: nothing.
  for (const a of [{ status: 0, body: null }, null, 'odd']) {
    answer = a;
    assert.equal(await h.account.refresh(), null);
  }
  assert.equal(await h.account.whoAmI(), null);
  // A good answer clears the explanation.
  answer = { status: 200, body: { name: 'Ann B', username: 'ann' } };
  assert.equal(await h.account.whoAmI(), 'Ann B');
  assert.equal(h.account.sessionEnded(), null);
});

test('destinations: the list on success, empty otherwise, 404 explained', async () => {
  let answer;
  const h = standIn({}, { account_destinations: () => answer });
  const cases = [
    [{ status: 200, body: { destinations: [{ id: 1 }] } }, [{ id: 1 }]],
    [{ status: 200, body: { destinations: 'x' } }, []],
    [{ status: 200, body: null }, []],
    [{ status: 0, body: null }, []],
    [{ status: 500, body: {} }, []],
    [new Error('Could not reach qirooffice.org.'), []],
  ];
  for (const [a, want] of cases) {
    answer = a;
    assert.deepEqual(await h.account.destinations(), want);
  }
  assert.equal(h.account.streamingUnavailable(), null);
  answer = { status: 404, body: {} };
  assert.deepEqual(await h.account.destinations(), []);
  const gone = { reason: 'This site does not serve streaming.', at: NOW };
  assert.deepEqual(h.account.streamingUnavailable(), gone);
  answer = { status: 500, body: {} };
  await h.account.destinations();
  assert.deepEqual(h.account.streamingUnavailable(), gone);
  answer = { status: 200, body: { destinations: [] } };
  await h.account.destinations();
  assert.equal(h.account.streamingUnavailable(), null);
});

test('signOut clears the explanation whether or not the host managed', async () => {
  for (const signOut of [null, new Error('Disk full.')]) {
    const h = standIn({}, { account_whoami: { status: 401, body: null }, account_sign_out: signOut });
    await h.account.refresh();
    assert.ok(h.account.sessionEnded());
    await h.account.signOut();
    assert.equal(h.account.sessionEnded(), null);
    assert.deepEqual(h.calls.at(-1), ['account_sign_out', {}]);
  }
});

// A host with a loopback listener: the browser comes back with what
// `callback` makes of the opened address's query.
function signInHost(callback, extra) {
  const seen = {};
  const answers = Object.assign({
    begin_sign_in: 43117,
    open_in_browser: (args) => { seen.url = new URL(args.url); return null; },
    await_sign_in: () => callback(seen.url.searchParams),
    cancel_sign_in: () => { seen.cancelled = true; return null; },
    account_exchange: (args) => { seen.exchange = args; return null; },
    account_whoami: { status: 200, body: { name: 'Ann', username: 'ann' } },
  }, extra || {});
  const h = standIn({ accountSite: 'https://example.org/' }, answers);
  return Object.assign(h, { seen });
}

test('signIn: the proof key, the authorize address and the exchange', async () => {
  const h = signInHost((q) => ({ code: 'the-code', state: q.get('state') }));
  const steps = [];
  const who = await h.account.signIn('qirosheet', 'QiroSheet', { onStep: (s) => steps.push(s) });
  assert.deepEqual(who, { name: 'Ann', username: 'ann' });
  assert.deepEqual(steps, ['Waiting for your browser...', 'Finishing...']);
  const url = h.seen.url;
  assert.equal(url.origin + url.pathname, 'https://example.org/account/authorize/');
  assert.deepEqual([...url.searchParams.keys()], ['redirect', 'device', 'app', 'challenge', 'state']);
  assert.equal(url.searchParams.get('redirect'), 'http://127.0.0.1:43117/callback');
  assert.equal(url.searchParams.get('device'), 'QiroSheet on Linux');
  assert.equal(url.searchParams.get('app'), 'qirosheet');
  const verifier = h.seen.exchange.verifier;
  assert.match(verifier, /^[A-Za-z0-9_-]{43}$/);
  assert.match(url.searchParams.get('state'), /^[A-Za-z0-9_-]{22}$/);
  const digest = Buffer.from(await webcrypto.subtle.digest('SHA-256', Buffer.from(verifier))).toString('base64url');
  assert.equal(url.searchParams.get('challenge'), digest);
  assert.equal(h.seen.exchange.code, 'the-code');
  // Nothing of the page builds a bearer header: the token stays in the host.
  assert.ok(h.calls.every(([, args]) => !JSON.stringify(args).includes('Bearer')));
});

test('signIn without a listener port uses the app scheme and the defaults', async () => {
  const seen = {};
  const h = standIn({}, {
    begin_sign_in: 0,
    open_in_browser: (args) => { seen.url = new URL(args.url); return null; },
    await_sign_in: () => ({ code: 'c', state: seen.url.searchParams.get('state') }),
    account_exchange: null,
    account_whoami: { status: 200, body: {} },
  }, { navigator: {} });
  await h.account.signIn();
  assert.equal(seen.url.origin, 'https://qirooffice.org');
  assert.equal(seen.url.searchParams.get('redirect'), 'qirooffice-vadoredo://account/callback');
  assert.equal(seen.url.searchParams.get('app'), 'vadoredo');
  assert.equal(seen.url.searchParams.get('device'), 'a computer');
});

test('signIn failures', async () => {
  const cases = [
    ['the callback says why', (q) => ({ error: 'access_denied', state: q.get('state') }), null, 'access_denied'],
    ['no state', () => ({ code: 'c' }), null, 'That sign-in did not match the one this app started.'],
    ['another state', () => ({ code: 'c', state: 'x' }), null, 'That sign-in did not match the one this app started.'],
    ['no code', (q) => ({ state: q.get('state') }), null, 'The browser came back without a code.'],
    ['the wait fails', () => { throw 'listener stopped'; }, null, 'The sign-in was not completed.'],
    ['the exchange fails', (q) => ({ code: 'c', state: q.get('state') }),
      { account_exchange: new Error('That code has expired.') }, 'That code has expired.'],
    ['the exchange fails without text', (q) => ({ code: 'c', state: q.get('state') }),
      { account_exchange: new Error('') }, 'The site would not issue a token.'],
    ['no listener in this program', null,
      { begin_sign_in: undefined }, 'unknown command `begin_sign_in`'],
  ];
  for (const [what, callback, extra, message] of cases) {
    const h = signInHost(callback, extra);
    await assert.rejects(h.account.signIn('qirosheet', 'QiroSheet'), { message }, what);
    if (what === 'the wait fails') assert.equal(h.seen.cancelled, true);
    if (what === 'no listener in this program') assert.equal(h.seen.url, undefined);
  }
});
