'use strict';
// The update offer: one quiet check 45 s after the page loads, and the
// checks a person asks for (the About page). A copy the system's package
// manager installed is updated by it, so it never asks the update server.
// A new version is offered in a bar under the ribbon's tabs; unsaved work is
// saved before and after the download, and the program restarts into the new
// version only when the person asks. This build has no self-updater: the page
// gets none, and a check says so.
// Publishes the function checkForUpdates.
// Reads the globals QiroSheet, QiroUpdateGate, SheetIO.
(function (root) {
  const UPDATE_HOST = 'updates.qirooffice.org';
  const DOWNLOADS = 'https://qirooffice.org/download/';
  const FIRST_CHECK_MS = 45000;
  const OFFER_RETRY_MS = 60000;

  const messageOf = (e) => (e && typeof e === 'object' && 'message' in e ? String(e.message) : String(e));

  // env: {invoke, gate, updater, app, document, setTimeout, console}, each
  // optional. The updater: check() → null or {version, downloadAndInstall(onEvent)}
  // with the events Started {contentLength}, Progress {chunkLength} and
  // Finished; relaunch().
  function create(env = {}) {
    const state = { inPlace: true };
    const con = env.console || root.console;
    const later = env.setTimeout || ((fn, ms) => root.setTimeout(fn, ms));
    const doc = () => env.document || root.document;
    const app = () => (env.app ? env.app() : root.QiroSheet);
    const gate = () => env.gate || root.QiroUpdateGate;
    const updater = () => (env.updater === undefined ? null : env.updater);
    const invoke = (name, args) => {
      if (env.invoke) return env.invoke(name, args);
      const io = root.SheetIO;
      return io && typeof io.invoke === 'function' ? io.invoke(name, args) : Promise.reject(new Error('no host'));
    };
    const log = (...parts) => { if (con) con.log('[updates]', ...parts); };
    function toast(text, tone) {
      const a = app();
      if (a && typeof a.toast === 'function') a.toast(text, tone);
      else log(text);
    }
    function tell(options, kind, text, tone) {
      if (!options.interactive) return;
      if (typeof options.report === 'function') options.report(kind, text);
      else toast(text, tone);
    }

    async function checkForUpdates(options = {}) {
      const g = gate();
      if (g && await g.managed(invoke)) {
        tell(options, 'managed', g.MESSAGE, 'info');
        return null;
      }
      const u = updater();
      if (!u) {
        tell(options, 'unsupported', 'This build cannot update itself.', 'info');
        return null;
      }
      let update;
      try {
        update = await u.check();
      } catch (e) {
        log('check failed:', e);
        tell(options, 'unreachable', 'Could not reach ' + UPDATE_HOST + ' to check for updates.', 'error');
        return null;
      }
      if (!update) {
        tell(options, 'latest', 'QiroSheet is up to date.', 'success');
        return null;
      }
      log('update available:', update.version);
      offer(update);
      if (options.interactive && typeof options.report === 'function') options.report('available', update.version);
      return update;
    }

    function dialogOpen(d) {
      if (d.querySelector('dialog[open]')) return true;
      return Array.prototype.some.call(d.querySelectorAll('.modal'), (el) => !el.hidden && !el.classList.contains('hidden'));
    }

    const hide = (el, hidden) => { el.hidden = hidden; el.classList.toggle('hidden', hidden); };

    // The bar goes in the page flow, so it pushes the ribbon down and covers nothing.
    function place(d, bar) {
      const tabs = d.querySelector('.ribbon-tabs');
      const shown = tabs && !tabs.hidden && tabs.getClientRects().length > 0;
      if (shown) tabs.after(bar);
      else d.body.insertBefore(bar, d.body.firstChild);
    }

    function offer(update) {
      const d = doc();
      if (!d) return;
      // Behind a dialog nobody would answer it.
      if (dialogOpen(d)) {
        log('a dialog is open; the offer waits until it closes');
        later(() => offer(update), OFFER_RETRY_MS);
        return;
      }
      const bar = d.getElementById('update-bar');
      const text = d.getElementById('update-text');
      if (!bar || !text) return;
      const install = d.getElementById('update-install');
      const site = d.getElementById('update-site');
      const dismiss = d.getElementById('update-later');
      text.textContent = 'QiroSheet ' + update.version + ' is available.';
      place(d, bar);
      hide(bar, false);
      if (install) { hide(install, !state.inPlace); install.disabled = false; }
      if (site) hide(site, state.inPlace);
      if (dismiss) dismiss.onclick = () => hide(bar, true);
      if (site) {
        site.onclick = () => {
          Promise.resolve()
            .then(() => invoke('open_in_browser', { url: DOWNLOADS }))
            .catch((e) => log('could not open the download page:', e));
          hide(bar, true);
        };
      }
      if (install) install.onclick = () => runInstall(update, { text, install });
    }

    async function saveWork() {
      const a = app();
      if (a && typeof a.saveBeforeUpdate === 'function') await a.saveBeforeUpdate();
    }

    async function runInstall(update, { text, install }) {
      install.disabled = true;
      try {
        try {
          await saveWork();
        } catch (e) {
          log('save before the update failed:', e);
          throw new Error('Could not save your work, so the update was not applied');
        }
        let total = 0;
        let got = 0;
        text.textContent = 'Downloading...';
        await update.downloadAndInstall((ev) => {
          const data = (ev && ev.data) || {};
          if (ev.event === 'Started') {
            total = Number(data.contentLength) || 0;
            text.textContent = 'Downloading...';
          } else if (ev.event === 'Progress') {
            got += Number(data.chunkLength) || 0;
            if (total > 0) text.textContent = 'Downloading... ' + Math.round((got / total) * 100) + '%';
          } else if (ev.event === 'Finished') {
            text.textContent = 'Installing...';
          }
        });
        // Something may have changed during the download.
        try {
          await saveWork();
        } catch (e) {
          log('save after the download failed:', e);
          text.textContent = 'The update is installed and applies when the app next starts. Your changes are still open here.';
          hide(install, true);
          return;
        }
        text.textContent = 'Restarting into the new version...';
        await updater().relaunch();
      } catch (e) {
        log('install failed:', e);
        install.disabled = false;
        text.textContent = 'That update could not be installed.';
        toast('Could not install the update: ' + messageOf(e), 'error');
      }
    }

    // The one quiet check of a page load.
    function arm() {
      return later(async () => {
        try {
          state.inPlace = (await invoke('can_update_in_place', {})) !== false;
        } catch (_) {
          // The download page is the safe offer.
          state.inPlace = false;
        }
        try {
          await checkForUpdates({ interactive: false });
        } catch (e) {
          log('check failed:', e);
        }
      }, FIRST_CHECK_MS);
    }

    return { checkForUpdates, arm, state };
  }

  const shared = create();
  const checkForUpdates = (options) => shared.checkForUpdates(options);
  root.checkForUpdates = checkForUpdates;
  if (root.document && typeof root.setTimeout === 'function') shared.arm();
  if (typeof module === 'object' && module.exports) {
    module.exports = { checkForUpdates, create, UPDATE_HOST, DOWNLOADS, FIRST_CHECK_MS, OFFER_RETRY_MS };
  }
})(typeof globalThis !== 'undefined' ? globalThis : this);
