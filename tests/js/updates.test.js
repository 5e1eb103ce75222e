'use strict';
// The package-managed gate and the update offer, with a stand-in host, a
// stand-in updater and fake timers: what is told for each answer, that a
// managed copy and the timed check send nothing, the bar's waiting, choices
// and install steps, and that a failure at any step leaves the failure text
// and the work as it was.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

const { 'shell/update-gate': Gate, 'services/updates': Updates } = loadPage('shell/update-gate', 'services/updates');

const MANAGED = "Updates for this copy come from your system's package manager";

// The start page's bar and its buttons, the ribbon's tab row and the dialogs.
function barPage({ tabsShown = true } = {}) {
  const el = (id, hidden = false) => ({
    id, hidden, disabled: false, textContent: '', onclick: null,
    classList: { set: new Set(), toggle(c, on) { if (on) this.set.add(c); else this.set.delete(c); }, contains(c) { return this.set.has(c); } },
    click() { if (this.onclick) return this.onclick(); },
  });
  const ids = {};
  for (const [id, hidden] of [['update-bar', true], ['update-text'], ['update-later'], ['update-site', true], ['update-install']]) ids[id] = el(id, hidden);
  const state = { dialog: false, modal: null, placed: [] };
  const tabs = { hidden: false, getClientRects: () => (tabsShown ? [{}] : []), after: (x) => state.placed.push(['after tabs', x.id]) };
  const d = {
    getElementById: (id) => ids[id] || null,
    querySelector: (s) => (s === 'dialog[open]' ? (state.dialog ? {} : null) : s === '.ribbon-tabs' ? tabs : null),
    querySelectorAll: (s) => (s === '.modal' && state.modal ? [state.modal] : []),
    body: { firstChild: null, insertBefore: (x) => state.placed.push(['first in body', x.id]) },
  };
  return { d, ids, state };
}

// One instance of the offer over stand-ins; `host` answers commands by name
// (a function, a value, or an Error to reject with).
function world(options = {}) {
  const sent = [];
  const toasts = [];
  const logged = [];
  const timers = [];
  const saves = [];
  const page = barPage(options.page);
  const host = { package_managed: false, can_update_in_place: true, open_in_browser: null, ...(options.host || {}) };
  const invoke = (name, args) => {
    sent.push([name, args]);
    if (!(name in host)) return Promise.reject(new Error(name + ' is not available in this build'));
    const a = host[name];
    return a instanceof Error ? Promise.reject(a) : Promise.resolve(typeof a === 'function' ? a(args) : a);
  };
  const saveAnswers = options.saves || [];
  const app = options.noApp ? null : {
    toast: (text, tone) => toasts.push([text, tone]),
    saveBeforeUpdate: () => {
      const a = saveAnswers[saves.length];
      saves.push(1);
      return a instanceof Error ? Promise.reject(a) : Promise.resolve();
    },
  };
  const u = Updates.create({
    invoke,
    gate: options.gate || Gate.create(),
    updater: options.updater === undefined ? null : options.updater,
    app: () => app,
    document: page.d,
    setTimeout: (fn, ms) => { timers.push({ fn, ms }); return timers.length; },
    console: { log: (...parts) => logged.push(parts.map(String).join(' ')) },
  });
  return { u, sent, toasts, logged, timers, saves, page, host };
}

// A stand-in updater: `found` is the update (or null), `fail` names the step that throws.
function standInUpdater({ version = '0.9.0', found = true, fail = null, events } = {}) {
  const calls = [];
  const update = {
    version,
    async downloadAndInstall(onEvent) {
      calls.push('download');
      for (const ev of events || [{ event: 'Started', data: { contentLength: 200 } }, { event: 'Progress', data: { chunkLength: 50 } },
        { event: 'Progress', data: { chunkLength: 150 } }, { event: 'Finished' }]) {
        onEvent(ev);
        calls.push(update.text ? update.text() : null);
      }
      if (fail === 'download') throw new Error('the signature did not verify');
    },
  };
  return {
    calls,
    update,
    async check() { calls.push('check'); if (fail === 'check') throw new Error('offline'); return found ? update : null; },
    async relaunch() { calls.push('relaunch'); if (fail === 'relaunch') throw new Error('no relaunch'); },
  };
}

const settle = async () => { for (let i = 0; i < 10; i++) await new Promise((r) => setImmediate(r)); };

test('the gate: only a plain true from the host counts, asked once a page', async () => {
  const cases = [
    [true, true], [false, false], ['true', false], [1, false], [null, false], [new Error('package_managed is not available in this build'), false],
  ];
  for (const [answer, managed] of cases) {
    let asked = 0;
    const gate = Gate.create();
    const invoke = (name) => { asked++; assert.equal(name, 'package_managed'); return answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer); };
    assert.equal(await gate.managed(invoke), managed, String(answer));
    assert.equal(await gate.managed(invoke), managed);
    assert.equal(asked, 1);
  }
  // An invoke that throws at once counts as not managed too.
  assert.equal(await Gate.create().managed(() => { throw new Error('no bridge'); }), false);
  assert.equal(Gate.MESSAGE, MANAGED);
});

test('a check says what it found, to report, as a toast, or not at all', async () => {
  const cases = [
    { name: 'managed', host: { package_managed: true }, updater: standInUpdater(), kind: 'managed', text: MANAGED, tone: 'info' },
    { name: 'no updater', updater: null, kind: 'unsupported', text: 'This build cannot update itself.', tone: 'info' },
    { name: 'a host without the gate', host: { package_managed: new Error('x') }, updater: null, kind: 'unsupported', text: 'This build cannot update itself.', tone: 'info' },
    { name: 'unreachable', updater: standInUpdater({ fail: 'check' }), kind: 'unreachable', text: 'Could not reach updates.qirooffice.org to check for updates.', tone: 'error' },
    { name: 'latest', updater: standInUpdater({ found: false }), kind: 'latest', text: 'QiroSheet is up to date.', tone: 'success' },
  ];
  for (const c of cases) {
    for (const how of ['report', 'toast', 'quiet']) {
      const w = world({ host: c.host, updater: c.updater });
      const reported = [];
      const options = how === 'quiet' ? { interactive: false, report: (k, t) => reported.push([k, t]) }
        : how === 'report' ? { interactive: true, report: (k, t) => reported.push([k, t]) } : { interactive: true };
      assert.equal(await w.u.checkForUpdates(options), null, c.name);
      assert.deepEqual(reported, how === 'report' ? [[c.kind, c.text]] : [], c.name + ' ' + how);
      assert.deepEqual(w.toasts, how === 'toast' ? [[c.text, c.tone]] : [], c.name + ' ' + how);
      assert.equal(w.page.ids['update-bar'].hidden, true);
    }
  }
});

test('a managed copy never asks the updater; a failed check is logged', async () => {
  const updater = standInUpdater();
  const w = world({ host: { package_managed: true }, updater });
  await w.u.checkForUpdates({ interactive: true });
  await w.u.checkForUpdates({ interactive: false });
  assert.deepEqual(updater.calls, []);
  assert.deepEqual(w.sent.map((s) => s[0]), ['package_managed']);

  const failing = world({ updater: standInUpdater({ fail: 'check' }) });
  await failing.u.checkForUpdates({ interactive: false });
  assert.deepEqual(failing.logged, ['[updates] check failed: Error: offline']);
  assert.deepEqual(failing.toasts, []);
});

test('without the application a toast is logged', async () => {
  const w = world({ noApp: true });
  await w.u.checkForUpdates({ interactive: true });
  assert.deepEqual(w.logged, ['[updates] This build cannot update itself.']);
});

test('the timed check waits 45 s, asks can_update_in_place, and is silent', async () => {
  for (const [answer, inPlace] of [[true, true], [false, false], [new Error('not here'), false]]) {
    const w = world({ host: { can_update_in_place: answer } });
    w.u.arm();
    assert.deepEqual(w.timers.map((t) => t.ms), [45000]);
    assert.deepEqual(w.sent, []);
    await w.timers[0].fn();
    await settle();
    assert.deepEqual(w.sent.map((s) => s[0]), ['can_update_in_place', 'package_managed']);
    assert.equal(w.u.state.inPlace, inPlace);
    assert.deepEqual([w.toasts, w.logged], [[], []]);
  }
  // The page's own instance is there for the About page.
  assert.equal(typeof Updates.checkForUpdates, 'function');
  assert.equal(Updates.FIRST_CHECK_MS, 45000);
});

test('an update is offered in the bar under the tabs, or first in the body', async () => {
  for (const [inPlace, tabsShown] of [[true, true], [false, false]]) {
    const updater = standInUpdater({ version: '1.2.3' });
    const w = world({ updater, host: { can_update_in_place: inPlace }, page: { tabsShown } });
    w.u.state.inPlace = inPlace;
    const reported = [];
    const got = await w.u.checkForUpdates({ interactive: true, report: (k, t) => reported.push([k, t]) });
    assert.equal(got, updater.update);
    assert.deepEqual(reported, [['available', '1.2.3']]);
    assert.ok(w.logged.includes('[updates] update available: 1.2.3'));
    const { ids } = w.page;
    assert.equal(ids['update-text'].textContent, 'QiroSheet 1.2.3 is available.');
    assert.equal(ids['update-bar'].hidden, false);
    assert.deepEqual(w.page.state.placed, [[tabsShown ? 'after tabs' : 'first in body', 'update-bar']]);
    assert.equal(ids['update-install'].hidden, !inPlace, 'Update and restart');
    assert.equal(ids['update-site'].hidden, inPlace, 'Open downloads');
  }
});

test('an open dialog holds the offer, tried again every minute', async () => {
  for (const block of ['dialog', 'modal']) {
    const w = world({ updater: standInUpdater() });
    if (block === 'dialog') w.page.state.dialog = true;
    else w.page.state.modal = { hidden: false, classList: { contains: () => false } };
    await w.u.checkForUpdates({ interactive: false });
    assert.equal(w.page.ids['update-bar'].hidden, true);
    assert.deepEqual(w.timers.map((t) => t.ms), [60000]);
    assert.ok(w.logged.includes('[updates] a dialog is open; the offer waits until it closes'));
    w.timers[0].fn();
    assert.deepEqual(w.timers.map((t) => t.ms), [60000, 60000], 'still open');
    w.page.state.dialog = false;
    w.page.state.modal = { hidden: true, classList: { contains: () => false } };
    w.timers[1].fn();
    assert.equal(w.page.ids['update-bar'].hidden, false);
    assert.equal(w.timers.length, 2);
  }
});

test('Later hides the bar; Open downloads opens the download page and hides it', async () => {
  const w = world({ updater: standInUpdater() });
  w.u.state.inPlace = false;
  await w.u.checkForUpdates({ interactive: false });
  w.page.ids['update-later'].click();
  assert.equal(w.page.ids['update-bar'].hidden, true);
  await w.u.checkForUpdates({ interactive: false });
  w.page.ids['update-site'].click();
  assert.equal(w.page.ids['update-bar'].hidden, true);
  await settle();
  assert.deepEqual(w.sent.filter((s) => s[0] === 'open_in_browser'), [['open_in_browser', { url: 'https://qirooffice.org/download/' }]]);

  const refused = world({ updater: standInUpdater(), host: { open_in_browser: new Error('Could not open the browser: none') } });
  refused.u.state.inPlace = false;
  await refused.u.checkForUpdates({ interactive: false });
  refused.page.ids['update-site'].click();
  await settle();
  assert.ok(refused.logged.includes('[updates] could not open the download page: Error: Could not open the browser: none'));
  assert.equal(refused.page.ids['update-bar'].hidden, true);
});

async function install(options) {
  const updater = standInUpdater(options.updater);
  const w = world({ updater, saves: options.saves });
  const text = w.page.ids['update-text'];
  updater.update.text = () => text.textContent;
  await w.u.checkForUpdates({ interactive: false });
  w.page.ids['update-install'].click();
  assert.equal(w.page.ids['update-install'].disabled, true);
  await settle();
  return { w, updater, text: text.textContent, button: w.page.ids['update-install'] };
}

test('the install saves before and after the download, shows its progress and relaunches', async () => {
  const { w, updater, text, button } = await install({});
  assert.deepEqual(updater.calls, ['check', 'download', 'Downloading...', 'Downloading... 25%', 'Downloading... 100%', 'Installing...', 'relaunch']);
  assert.equal(w.saves.length, 2);
  assert.equal(text, 'Restarting into the new version...');
  assert.equal(button.disabled, true);
  assert.deepEqual(w.toasts, []);

  // Without a length the text stays put until installing.
  const quiet = await install({ updater: { events: [{ event: 'Started', data: {} }, { event: 'Progress', data: { chunkLength: 9 } }, { event: 'Finished' }] } });
  assert.deepEqual(quiet.updater.calls.slice(1, 5), ['download', 'Downloading...', 'Downloading...', 'Installing...']);
});

test('a failure at any step leaves the failure text, the button back and nothing restarted', async () => {
  const cases = [
    { name: 'save before', saves: [new Error('the workbook was not saved')], calls: ['check'],
      toast: 'Could not install the update: Could not save your work, so the update was not applied', log: '[updates] save before the update failed: Error: the workbook was not saved' },
    { name: 'download', updater: { fail: 'download' }, calls: ['check', 'download'],
      toast: 'Could not install the update: the signature did not verify', log: '[updates] install failed: Error: the signature did not verify' },
    { name: 'relaunch', updater: { fail: 'relaunch' }, calls: ['check', 'download', 'relaunch'],
      toast: 'Could not install the update: no relaunch', log: '[updates] install failed: Error: no relaunch' },
  ];
  for (const c of cases) {
    const { w, updater, text, button } = await install(c);
    assert.deepEqual(updater.calls.filter((x) => ['check', 'download', 'relaunch'].includes(x)), c.calls, c.name);
    assert.equal(text, 'That update could not be installed.', c.name);
    assert.equal(button.disabled, false, c.name);
    assert.equal(button.hidden, false, c.name);
    assert.deepEqual(w.toasts, [[c.toast, 'error']], c.name);
    assert.ok(w.logged.includes(c.log), c.name + ': ' + w.logged.join(' | '));
  }
});

test('a save that fails after the download keeps the work open and restarts nothing', async () => {
  const { w, updater, text, button } = await install({ saves: [null, new Error('the workbook was not saved')] });
  assert.equal(text, 'The update is installed and applies when the app next starts. Your changes are still open here.');
  assert.equal(button.hidden, true);
  assert.ok(!updater.calls.includes('relaunch'));
  assert.ok(w.logged.includes('[updates] save after the download failed: Error: the workbook was not saved'));
  assert.deepEqual(w.toasts, []);
});
