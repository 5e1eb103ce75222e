'use strict';
// The suite's account client on the page. The page never holds the account's
// token: every request that carries it is a host command with its route fixed
// in the host. What the page keeps is the remembered account (for the author
// of new notes) and, for the life of the page, why the site ended the session
// or offers no destinations.
// Reads the globals SheetIO (when called, not while loading).
(function (root) {
  const BUILT_IN_SITE = 'https://qirooffice.org';
  const NEEDS_DESKTOP = 'this needs the desktop app';
  const DEFAULT_APP = 'vadoredo';
  const ENDED_REASON = 'The site no longer recognises this device.';
  const NO_STREAMING = 'This site does not serve streaming.';
  const NOT_COMPLETED = 'The sign-in was not completed.';
  const NOT_MATCHED = 'That sign-in did not match the one this app started.';
  const NO_CODE = 'The browser came back without a code.';
  const NO_ISSUE = 'The site would not issue a token.';

  const messageOf = (e) => (e && typeof e === 'object' && 'message' in e ? String(e.message) : (e == null ? '' : String(e)));
  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const textOf = (v) => (typeof v === 'string' ? v : '');
  const inRange = (status) => status >= 200 && status <= 299;

  function pageInvoke() {
    const io = root.SheetIO;
    return io && io.hasBackend && typeof io.invoke === 'function' ? io.invoke.bind(io) : null;
  }

  function base64Url(bytes) {
    let bin = '';
    for (const b of bytes) bin += String.fromCharCode(b);
    return root.btoa(bin).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  // The browser's platform, its first word; "a computer" when it says none.
  function platformName(navigator) {
    const p = navigator && typeof navigator.platform === 'string' ? navigator.platform.trim() : '';
    return p ? p.split(/\s+/)[0] : 'a computer';
  }

  // env (all optional): invoke (name, args) → promise of the host's answer,
  // now () → milliseconds since 1970, crypto (Web Crypto), navigator.
  function create(env) {
    const e = env || {};
    const now = typeof e.now === 'function' ? e.now : () => Date.now();
    let ended = null;
    let streamingGone = null;

    function invoke(name, args) {
      const fn = typeof e.invoke === 'function' ? e.invoke : pageInvoke();
      if (!fn) return Promise.reject(new Error(NEEDS_DESKTOP));
      return Promise.resolve().then(() => fn(name, args || {}));
    }

    async function site() {
      let value;
      try { value = await invoke('get_setting', { key: 'accountSite' }); } catch (_) { return BUILT_IN_SITE; }
      if (typeof value !== 'string' || value.trim() === '') return BUILT_IN_SITE;
      const bare = value.replace(/\/+$/, '');
      return bare || BUILT_IN_SITE;
    }

    async function remembered() {
      try {
        for (const key of ['accountState', 'accountCache']) {
          const v = await invoke('get_setting', { key });
          if (isObject(v)) return v;
        }
      } catch (_) { /* a failed read remembers nothing */ }
      return null;
    }

    function remember(payload) {
      const p = isObject(payload) ? payload : {};
      const value = { username: textOf(p.username), name: textOf(p.name), at: now() };
      return invoke('set_setting', { key: 'accountState', value }).then(() => {}, () => {});
    }

    async function signedInAccount() {
      const r = await remembered();
      if (!r) return { signedIn: false };
      return { signedIn: true, name: r.name, username: r.username };
    }

    // Never an e-mail address whole.
    function displayName(account) {
      if (!isObject(account)) return '';
      const name = textOf(account.name).trim();
      if (name) return name;
      const user = textOf(account.username).trim();
      const at = user.indexOf('@');
      return at >= 0 ? user.slice(0, at) : user;
    }

    async function refresh() {
      let r;
      try { r = await invoke('account_whoami', {}); } catch (_) { return remembered(); }
      if (!isObject(r) || !r.status) return null;
      if (r.status === 401) {
        // The host has already forgotten the token.
        ended = { reason: ENDED_REASON, at: now() };
        return null;
      }
      if (!inRange(r.status)) return remembered();
      ended = null;
      await remember(r.body);
      return r.body;
    }

    async function whoAmI() {
      return displayName(await refresh()) || null;
    }

    async function destinations() {
      let r;
      try { r = await invoke('account_destinations', {}); } catch (_) { return []; }
      if (!isObject(r) || !r.status) return [];
      if (r.status === 404) {
        streamingGone = { reason: NO_STREAMING, at: now() };
        return [];
      }
      if (!inRange(r.status)) return [];
      streamingGone = null;
      const list = isObject(r.body) ? r.body.destinations : null;
      return Array.isArray(list) ? list : [];
    }

    async function signOut() {
      // The host forgets the account whatever the site did.
      try { await invoke('account_sign_out', {}); } catch (_) { /* nothing left to do */ }
      ended = null;
    }

    // The system browser signs in with a proof key; the host's loopback
    // listener brings the browser's callback back.
    async function signIn(app, appName, options) {
      try {
        return await signInSteps(app, appName, options);
      } catch (err) {
        throw err instanceof Error ? err : new Error(messageOf(err));
      }
    }

    async function signInSteps(app, appName, options) {
      const o = options || {};
      const step = (text) => { if (typeof o.onStep === 'function') o.onStep(text); };
      const appId = typeof app === 'string' && app ? app : DEFAULT_APP;
      const crypto = e.crypto || root.crypto;
      const base = await site();
      const port = await invoke('begin_sign_in', {});
      const redirect = port ? 'http://127.0.0.1:' + port + '/callback' : 'qirooffice-' + appId + '://account/callback';
      const random = (n) => crypto.getRandomValues(new Uint8Array(n));
      const verifier = base64Url(random(32));
      const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
      const challenge = base64Url(new Uint8Array(digest));
      const state = base64Url(random(16));
      const platform = platformName(e.navigator || root.navigator);
      const device = appName ? appName + ' on ' + platform : platform;
      const query = [['redirect', redirect], ['device', device], ['app', appId], ['challenge', challenge], ['state', state]]
        .map(([k, v]) => k + '=' + encodeURIComponent(v)).join('&');
      const cancel = () => invoke('cancel_sign_in', {}).then(() => {}, () => {});
      try {
        await invoke('open_in_browser', { url: base + '/account/authorize/?' + query });
      } catch (err) {
        await cancel();
        throw err;
      }
      step('Waiting for your browser...');
      let back;
      try {
        back = await invoke('await_sign_in', {});
      } catch (_) {
        await cancel();
        throw new Error(NOT_COMPLETED);
      }
      step('Finishing...');
      const cb = isObject(back) ? back : {};
      if (cb.error) throw new Error(String(cb.error));
      if (!cb.state || cb.state !== state) throw new Error(NOT_MATCHED);
      if (!cb.code) throw new Error(NO_CODE);
      try {
        await invoke('account_exchange', { code: String(cb.code), verifier });
      } catch (err) {
        throw new Error(messageOf(err) || NO_ISSUE);
      }
      return refresh();
    }

    return {
      signIn, signOut, refresh, whoAmI, site, destinations, remembered, signedInAccount, displayName,
      sessionEnded: () => ended,
      streamingUnavailable: () => streamingGone,
    };
  }

  const Account = Object.assign(create(), { create, BUILT_IN_SITE, NEEDS_DESKTOP });
  root.Account = Account;
  if (typeof module === 'object' && module.exports) module.exports = Account;
})(typeof globalThis !== 'undefined' ? globalThis : this);
