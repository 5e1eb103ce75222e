'use strict';
// This program's phone ribbon: inside the phone host (window.QiroMobile.phone)
// it installs the shared phone ribbon with this program's command registry and
// publishes what the host calls. The loss bar gets its phone form everywhere;
// that markup shows only under the phone layout.
// Reads LossNotice, RibbonMobile, SheetPhoneCommands and SheetIO while loading,
// and SHEET_APP (which loads after it) when asked.
(function (root) {
  const WIDTH_LOOK_MS = 250;
  const WIDTH_LOOKS = 41;

  function cellFacts() {
    const app = root.SHEET_APP;
    const grid = app && typeof app.grid === 'function' ? app.grid() : null;
    if (!grid || typeof grid.range !== 'function') return { context: 'cell' };
    const r = grid.range();
    return { context: r && r.c0 === r.c1 && r.r0 === r.r1 ? 'cell' : 'range' };
  }

  function sendBar(state) {
    const io = root.SheetIO;
    if (!io || typeof io.invoke !== 'function') return undefined;
    return io.invoke('bar_state', state);
  }

  // The selection's other announcers: the phone grid's event, and the desktop
  // bar controls turning on and off, which no selection change tells of.
  function watch(d, callback) {
    root.addEventListener('qiro-phone-selection', () => callback());
    if (typeof root.MutationObserver !== 'function') return;
    const seen = new root.MutationObserver(() => callback());
    for (const id of ['btn-undo', 'btn-redo', 'btn-save']) {
      const el = d.getElementById(id);
      if (el) seen.observe(el, { attributes: true, attributeFilter: ['disabled'] });
    }
  }

  // The page runs before the web view has its final width, and no resize
  // follows that first change: one is raised the first time the width differs.
  function watchFirstWidth() {
    const first = root.innerWidth;
    let looks = 0;
    const timer = root.setInterval(() => {
      looks += 1;
      if (root.innerWidth !== first) {
        root.clearInterval(timer);
        root.dispatchEvent(new root.Event('resize'));
      } else if (looks >= WIDTH_LOOKS) root.clearInterval(timer);
    }, WIDTH_LOOK_MS);
  }

  function start() {
    const d = root.document;
    const loss = root.LossNotice;
    const bar = d.getElementById('loss-bar');
    const text = d.getElementById('loss-text');
    if (loss && bar && text) {
      loss.enhance({ bar, text, summary: 'Some Excel features will not be kept', title: 'Not kept when saved' });
    }

    const host = root.QiroMobile;
    const reg = root.SheetPhoneCommands;
    if (!host || host.phone !== true || !root.RibbonMobile || !reg) return;
    const controller = root.RibbonMobile.install({
      registry: reg.COMMANDS,
      tabs: reg.TABS,
      facts: cellFacts,
      watch: (callback) => watch(d, callback),
      storageKey: 'qiro-sheet-phone-recent',
      width: typeof host.width === 'function' ? () => host.width() : () => root.innerWidth,
      hostBar: host.hostBar ? sendBar : undefined,
    });
    host.ribbon = controller;
    watchFirstWidth();
    root.__qiroPress = (id) => controller.press(id);
    root.__qiroFlushRecovery = () => {
      const sheet = root.QiroSheet;
      if (!sheet || typeof sheet.flushRecovery !== 'function') return Promise.resolve(false);
      return Promise.resolve().then(() => sheet.flushRecovery()).then((written) => written === true, () => false);
    };
  }

  if (root.document) start();
})(typeof globalThis !== 'undefined' ? globalThis : this);
