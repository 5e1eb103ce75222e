'use strict';
// The About page: which build is running, for a bug report to quote. The
// host answers the facts fixed when the program was built; "Copy details"
// puts them on the clipboard as lines, and "Check for updates" asks the
// update offer.
// Reads the globals checkForUpdates, SheetIO.
(function (root) {
  const SHELL = 'WebKitGTK';
  const SHELL_KEY = 'webkitgtk';
  const COPY = 'Copy details';
  const RESET_MS = 2000;

  const messageOf = (e) => (e && typeof e === 'object' && 'message' in e ? String(e.message) : String(e));
  const text = (v) => (v == null ? '' : String(v));

  function commitText(record, suffix) {
    const state = text(record.gitState);
    if (/^git failed/.test(state)) return 'unknown (' + state + ')';
    return text(record.commit) + (record.modified === true ? suffix : '');
  }

  const buildText = (record) => text(record.build) || 'not recorded';

  function localTime(value) {
    const t = text(value);
    if (!t) return '';
    const when = new Date(t);
    if (Number.isNaN(when.getTime())) return t;
    return when.toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
  }

  function platform(record) {
    const profile = text(record.profile);
    return text(record.target) + (profile && profile !== 'release' ? ', ' + profile + ' build' : '');
  }

  function engine(userAgent) {
    const m = /AppleWebKit\/[0-9.]+/.exec(text(userAgent));
    return m ? m[0].replace('/', ' ') : '';
  }

  function userAgentOf(env) {
    if (env && typeof env.userAgent === 'string') return env.userAgent;
    return root.navigator ? text(root.navigator.userAgent) : '';
  }

  // The lines a person pastes into a bug report.
  function lines(record, userAgent) {
    const r = record || {};
    const release = text(r.release);
    return [
      text(r.app) + ' ' + text(r.version),
      'QiroOffice ' + text(r.suiteVersion) + (release ? ' (' + release + ')' : ', development build'),
      'Build ' + buildText(r) + ', commit ' + commitText(r, ' with uncommitted changes'),
      'Built ' + text(r.built) + ' for ' + text(r.target) + ' (' + text(r.profile) + ')',
      SHELL + ' ' + text(r[SHELL_KEY]),
      userAgent === undefined ? userAgentOf() : text(userAgent),
    ];
  }

  function updateWording(kind, detail) {
    switch (kind) {
      case 'latest': return 'You have the latest version';
      case 'unreachable': return 'Could not reach the update server';
      case 'managed': return text(detail);
      case 'unsupported': return 'This build cannot update itself';
      case 'available': return 'Version ' + text(detail) + ' is available';
      default: return '';
    }
  }

  function hostBridge() {
    const w = root.webkit;
    return !!(w && w.messageHandlers && w.messageHandlers.host);
  }

  function facts(d, rows) {
    const dl = d.createElement('dl');
    dl.className = 'about-facts';
    for (const [term, value] of rows) {
      if (!value) continue;
      const dt = d.createElement('dt');
      dt.textContent = term;
      const dd = d.createElement('dd');
      dd.textContent = value;
      dl.appendChild(dt);
      dl.appendChild(dd);
    }
    return dl;
  }

  function updateControls(d, host, env) {
    const check = env.checkForUpdates || root.checkForUpdates;
    const button = d.createElement('button');
    button.type = 'button';
    button.className = 'about-update';
    button.textContent = 'Check for updates';
    const status = d.createElement('p');
    status.className = 'about-update-status';
    status.setAttribute('role', 'status');
    button.addEventListener('click', async () => {
      if (button.disabled) return;
      button.disabled = true;
      status.textContent = 'Checking for updates...';
      let said = '';
      let offered = false;
      try {
        await check({
          interactive: true,
          report(kind, detail) {
            said = updateWording(kind, detail);
            if (kind === 'available') offered = true;
          },
        });
      } catch (_) {
        said = 'The check for updates failed';
      }
      status.textContent = said;
      button.disabled = false;
      // The File page covers the update bar.
      if (offered) {
        const back = d.getElementById('backstage-back') || d.getElementById('bs-back');
        if (back && !back.hidden) back.click();
      }
    });
    host.appendChild(button);
    host.appendChild(status);
  }

  // Two visits in quick succession: only the later one fills.
  const turns = new WeakMap();

  // env (tests): {invoke, bridge, userAgent, clipboard, setTimeout, checkForUpdates}.
  async function fill(host, env = {}) {
    if (!host) return;
    const d = host.ownerDocument || root.document;
    const mine = (turns.get(host) || 0) + 1;
    turns.set(host, mine);
    host.textContent = '';
    const bridged = env.bridge !== undefined ? env.bridge : hostBridge();
    if (!bridged) {
      host.textContent = 'Build details are available in the desktop app.';
      return;
    }
    let record;
    try {
      const invoke = env.invoke || ((name, args) => root.SheetIO.invoke(name, args));
      record = await invoke('about_info', {});
    } catch (e) {
      if (turns.get(host) === mine) host.textContent = 'The build details could not be read: ' + messageOf(e);
      return;
    }
    if (turns.get(host) !== mine) return;
    const r = record && typeof record === 'object' ? record : {};
    const ua = userAgentOf(env);
    const name = d.createElement('p');
    name.className = 'about-app';
    name.textContent = text(r.app) + ' ' + text(r.version);
    host.appendChild(name);
    host.appendChild(facts(d, [
      ['Suite', 'QiroOffice ' + text(r.suiteVersion)],
      ['Release', text(r.release) || 'Development build'],
    ]));
    const fold = d.createElement('details');
    fold.className = 'about-build';
    const summary = d.createElement('summary');
    summary.textContent = 'Build details';
    fold.appendChild(summary);
    fold.appendChild(facts(d, [
      ['Build', buildText(r)],
      ['Commit', commitText(r, ' (with uncommitted changes)')],
      ['Committed', localTime(r.commitDate)],
      ['Built', localTime(r.built)],
      ['Platform', platform(r)],
      [SHELL, text(r[SHELL_KEY])],
      ['Engine', engine(ua)],
    ]));
    host.appendChild(fold);

    const copy = d.createElement('button');
    copy.type = 'button';
    copy.className = 'about-copy';
    copy.textContent = COPY;
    const later = env.setTimeout || ((fn, ms) => root.setTimeout(fn, ms));
    copy.addEventListener('click', async () => {
      try {
        const clip = env.clipboard || (root.navigator && root.navigator.clipboard);
        await clip.writeText(lines(r, ua).join('\n'));
        copy.textContent = 'Copied';
      } catch (_) {
        copy.textContent = 'Could not reach the clipboard';
      }
      later(() => { copy.textContent = COPY; }, RESET_MS);
    });
    host.appendChild(copy);

    const check = env.checkForUpdates || root.checkForUpdates;
    if (typeof check === 'function' && !/android/i.test(text(r.target)) && !/android/i.test(ua)) {
      updateControls(d, host, env);
    }
  }

  const QiroAbout = { fill, lines, updateWording };
  root.QiroAbout = QiroAbout;
  if (typeof module === 'object' && module.exports) module.exports = QiroAbout;
})(typeof globalThis !== 'undefined' ? globalThis : this);
