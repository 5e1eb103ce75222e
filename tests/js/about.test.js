'use strict';
// The About page over a fake page and a stand-in host: the rows and pasted
// lines for the records that matter, the sentences without a bridge or with
// a failing host, the clipboard, and the update button.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

const { 'shell/about': About } = loadPage('shell/about');

const UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';

function fakeDocument() {
  const d = { byId: {} };
  class Node {
    constructor(tag) { Object.assign(this, { tagName: tag, children: [], attrs: {}, listeners: {}, className: '', ownerDocument: d, _text: '', disabled: false, hidden: false }); }
    get textContent() { return this._text + this.children.map((c) => c.textContent).join(''); }
    set textContent(t) { this._text = String(t); this.children = []; }
    appendChild(c) { this.children.push(c); return c; }
    setAttribute(k, v) { this.attrs[k] = String(v); }
    getAttribute(k) { return k in this.attrs ? this.attrs[k] : null; }
    addEventListener(type, fn) { (this.listeners[type] = this.listeners[type] || []).push(fn); }
    click() { this.clicked = (this.clicked || 0) + 1; return Promise.all((this.listeners.click || []).map((fn) => fn({ type: 'click' }))); }
    find(cls) { return this.className === cls ? this : this.children.map((c) => c.find(cls)).find(Boolean) || null; }
  }
  d.createElement = (tag) => new Node(tag);
  d.getElementById = (id) => d.byId[id] || null;
  return d;
}

// The rows of the facts lists, in order: [term, value].
function rows(list) {
  const out = [];
  for (let i = 0; i < list.children.length; i += 2) out.push([list.children[i].textContent, list.children[i + 1].textContent]);
  return out;
}

// This application's record as a release build answers it.
const RELEASE = {
  app: 'QiroSheet', version: '0.8.0', suiteVersion: '0.8.0', release: '0.8.0-r19', build: '', commit: '0123456789',
  commitDate: '', modified: false, gitState: 'clean, from .release-commit', built: '', target: 'x86_64-pc-windows-msvc',
  profile: 'release', webkitgtk: '2.44.2',
};

async function filled(record, env = {}) {
  const d = fakeDocument();
  const host = d.createElement('div');
  const timers = [];
  await About.fill(host, {
    bridge: true, userAgent: UA, invoke: () => (record instanceof Error ? Promise.reject(record) : Promise.resolve(record)),
    setTimeout: (fn, ms) => timers.push({ fn, ms }), ...env,
  });
  const fold = host.find('about-build');
  return { d, host, timers, top: host.find('about-facts'), build: fold ? fold.children[1] : null, fold };
}

test('the rows and pasted lines of the records that matter', async () => {
  const cases = [
    { name: 'the release build', record: RELEASE,
      top: [['Suite', 'QiroOffice 0.8.0'], ['Release', '0.8.0-r19']],
      build: [['Build', 'not recorded'], ['Commit', '0123456789'], ['Platform', 'x86_64-pc-windows-msvc'], ['WebKitGTK', '2.44.2'], ['Engine', 'AppleWebKit 605.1.15']],
      lines: ['QiroSheet 0.8.0', 'QiroOffice 0.8.0 (0.8.0-r19)', 'Build not recorded, commit 0123456789', 'Built  for x86_64-pc-windows-msvc (release)', 'WebKitGTK 2.44.2', UA] },
    { name: 'a development build with changes', record: { ...RELEASE, release: '', build: '412', modified: true, gitState: 'from git', profile: 'debug', target: 'x86_64-linux-gnu', built: 'not a date' },
      top: [['Suite', 'QiroOffice 0.8.0'], ['Release', 'Development build']],
      build: [['Build', '412'], ['Commit', '0123456789 (with uncommitted changes)'], ['Built', 'not a date'], ['Platform', 'x86_64-linux-gnu, debug build'], ['WebKitGTK', '2.44.2'], ['Engine', 'AppleWebKit 605.1.15']],
      lines: ['QiroSheet 0.8.0', 'QiroOffice 0.8.0, development build', 'Build 412, commit 0123456789 with uncommitted changes', 'Built not a date for x86_64-linux-gnu (debug)', 'WebKitGTK 2.44.2', UA] },
    { name: 'git failed', record: { ...RELEASE, commit: '', modified: true, gitState: 'git failed: fatal: not a git repository' },
      build: [['Build', 'not recorded'], ['Commit', 'unknown (git failed: fatal: not a git repository)'], ['Platform', 'x86_64-pc-windows-msvc'], ['WebKitGTK', '2.44.2'], ['Engine', 'AppleWebKit 605.1.15']],
      line3: 'Build not recorded, commit unknown (git failed: fatal: not a git repository)' },
  ];
  for (const c of cases) {
    const { host, top, build } = await filled(c.record);
    assert.equal(host.find('about-app').textContent, 'QiroSheet 0.8.0', c.name);
    if (c.top) assert.deepEqual(rows(top), c.top, c.name);
    assert.deepEqual(rows(build), c.build, c.name);
    const lines = About.lines(c.record, UA);
    if (c.lines) assert.deepEqual(lines, c.lines, c.name);
    if (c.line3) assert.equal(lines[2], c.line3, c.name);
    assert.equal(lines.length, 6);
  }
});

test('dates that read are shown in the local style', async () => {
  const { build } = await filled({ ...RELEASE, commitDate: '2026-12-16T21:05:00+00:00', built: '2026-12-16T22:00:00Z' });
  const got = Object.fromEntries(rows(build));
  const local = (t) => new Date(t).toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
  assert.equal(got.Committed, local('2026-12-16T21:05:00+00:00'));
  assert.equal(got.Built, local('2026-12-16T22:00:00Z'));
});

test('without a bridge, or with a failing host, one sentence', async () => {
  assert.equal((await filled(RELEASE, { bridge: false })).host.textContent, 'Build details are available in the desktop app.');
  assert.equal((await filled(new Error('about_info is not available in this build'))).host.textContent,
    'The build details could not be read: about_info is not available in this build');
  assert.equal(await About.fill(null), undefined);
});

test('a later visit fills alone', async () => {
  const d = fakeDocument();
  const host = d.createElement('div');
  let release;
  const first = About.fill(host, { bridge: true, userAgent: UA, invoke: () => new Promise((r) => { release = r; }) });
  const second = About.fill(host, { bridge: true, userAgent: UA, invoke: () => Promise.resolve({ ...RELEASE, version: '0.8.1' }) });
  await second;
  release(RELEASE);
  await first;
  assert.equal(host.children.filter((c) => c.className === 'about-app').length, 1);
  assert.equal(host.find('about-app').textContent, 'QiroSheet 0.8.1');
});

test('Copy details writes the six lines, or says the clipboard refused', async () => {
  for (const refuse of [false, true]) {
    const written = [];
    const clipboard = { writeText: (t) => (refuse ? Promise.reject(new Error('denied')) : (written.push(t), Promise.resolve())) };
    const { host, timers } = await filled(RELEASE, { clipboard });
    const copy = host.find('about-copy');
    assert.equal(copy.textContent, 'Copy details');
    await copy.click();
    assert.equal(copy.textContent, refuse ? 'Could not reach the clipboard' : 'Copied');
    assert.deepEqual(written, refuse ? [] : [About.lines(RELEASE, UA).join('\n')]);
    assert.deepEqual(timers.map((t) => t.ms), [2000]);
    timers[0].fn();
    assert.equal(copy.textContent, 'Copy details');
  }
});

test('the update wording', () => {
  const cases = [
    ['latest', '', 'You have the latest version'],
    ['unreachable', 'Could not reach updates.qirooffice.org to check for updates.', 'Could not reach the update server'],
    ['managed', "Updates for this copy come from your system's package manager", "Updates for this copy come from your system's package manager"],
    ['unsupported', 'This build cannot update itself.', 'This build cannot update itself'],
    ['available', '0.9.0', 'Version 0.9.0 is available'],
    ['something else', 'x', ''],
  ];
  for (const [kind, detail, text] of cases) assert.equal(About.updateWording(kind, detail), text, kind);
});

test('Check for updates: one check at a time, its words, and leaving for the bar', async () => {
  const cases = [
    { kind: 'unsupported', detail: 'This build cannot update itself.', status: 'This build cannot update itself', leaves: false },
    { kind: 'managed', detail: "Updates for this copy come from your system's package manager", status: "Updates for this copy come from your system's package manager", leaves: false },
    { kind: 'available', detail: '0.9.0', status: 'Version 0.9.0 is available', leaves: true },
    { throws: true, status: 'The check for updates failed', leaves: false },
  ];
  for (const c of cases) {
    let finish;
    const asked = [];
    const checkForUpdates = (options) => {
      asked.push(options.interactive);
      return new Promise((resolve, reject) => { finish = () => { if (c.throws) reject(new Error('x')); else { options.report(c.kind, c.detail); resolve(null); } }; });
    };
    const { d, host } = await filled(RELEASE, { checkForUpdates });
    const back = d.createElement('button');
    d.byId['backstage-back'] = back;
    const button = host.find('about-update');
    const status = host.find('about-update-status');
    assert.equal(button.textContent, 'Check for updates');
    assert.equal(status.getAttribute('role'), 'status');
    const first = button.click();
    assert.equal(button.disabled, true);
    assert.equal(status.textContent, 'Checking for updates...');
    await button.click();  // a second click while it runs
    assert.deepEqual(asked, [true]);
    finish();
    await first;
    assert.equal(status.textContent, c.status);
    assert.equal(button.disabled, false);
    assert.equal(back.clicked || 0, c.leaves ? 1 : 0, c.status);
  }
});

test('no update controls without checkForUpdates or on Android', async () => {
  const check = () => Promise.resolve(null);
  const saved = globalThis.checkForUpdates;
  delete globalThis.checkForUpdates;
  try {
    assert.equal((await filled(RELEASE)).host.find('about-update'), null);
    assert.equal((await filled({ ...RELEASE, target: 'aarch64-linux-android' }, { checkForUpdates: check })).host.find('about-update'), null);
    assert.equal((await filled(RELEASE, { checkForUpdates: check, userAgent: 'Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36' })).host.find('about-update'), null);
    assert.notEqual((await filled(RELEASE, { checkForUpdates: check })).host.find('about-update'), null);
  } finally {
    if (saved) globalThis.checkForUpdates = saved;
  }
});
