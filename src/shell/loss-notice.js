'use strict';
// How the notice of what a file will lose is shown. The sentences are the
// application's; on a phone (the root class phone-ribbon) its style sheet
// shows one line with Details, which opens the full list in a sheet rising
// from the bottom. Without phone-ribbon the added markup is not displayed.
// Reads no other module's global.
(function (root) {
  const TITLE = 'Not kept when saved';
  let sheet = null;
  let shownBar = null;

  const doc = () => root.document;

  // The sentences carry names from the file: they go in as text only.
  function openSheet(title, sentences) {
    const d = doc();
    if (!sheet) {
      sheet = d.createElement('dialog');
      sheet.className = 'loss-sheet';
      sheet.setAttribute('aria-labelledby', 'loss-sheet-title');
      // A click on the dialog itself is a click on its backdrop.
      sheet.addEventListener('click', (e) => { if (e.target === sheet) closeSheet(); });
    }
    const heading = d.createElement('h3');
    heading.id = 'loss-sheet-title';
    heading.className = 'loss-sheet-title';
    heading.textContent = title;
    const paragraphs = sentences.map((s) => {
      const p = d.createElement('p');
      p.className = 'loss-sheet-text';
      p.textContent = s;
      return p;
    });
    const close = d.createElement('button');
    close.type = 'button';
    close.className = 'loss-sheet-close btn-primary';
    close.textContent = 'Close';
    close.addEventListener('click', closeSheet);
    sheet.replaceChildren(heading, ...paragraphs, close);
    if (!sheet.isConnected) d.body.appendChild(sheet);
    if (!sheet.open) {
      if (typeof sheet.showModal === 'function') sheet.showModal();
      else sheet.setAttribute('open', '');
    }
    return sheet;
  }

  function closeSheet() {
    if (!sheet) return;
    if (typeof sheet.close === 'function' && sheet.open) sheet.close();
    else sheet.removeAttribute('open');
  }

  // The summary line and Details, put before the bar's first button.
  function addSummary(bar, summary, onDetails) {
    const d = doc();
    for (const old of bar.querySelectorAll(':scope > .loss-summary, :scope > .loss-details')) old.remove();
    const line = d.createElement('span');
    line.className = 'loss-summary';
    line.textContent = summary || '';
    const details = d.createElement('button');
    details.type = 'button';
    details.className = 'loss-details btn-secondary';
    details.textContent = 'Details';
    details.addEventListener('click', onDetails);
    const first = bar.querySelector(':scope > button');
    bar.insertBefore(line, first);
    bar.insertBefore(details, first);
  }

  function enhance(options) {
    const o = options || {};
    const bar = o.bar;
    const text = o.text;
    if (!bar || !text) return;
    const title = o.title || TITLE;
    text.classList.add('loss-full');
    addSummary(bar, o.summary, () => openSheet(title, [text.textContent]));
  }

  function show(options) {
    const o = options || {};
    const d = doc();
    hide();
    const title = o.title || TITLE;
    const sentences = (Array.isArray(o.sentences) ? o.sentences : []).map(String);
    const bar = d.createElement('div');
    bar.className = 'loss-bar loss-notice';
    bar.setAttribute('role', 'status');
    const dismiss = d.createElement('button');
    dismiss.type = 'button';
    dismiss.className = 'loss-dismiss btn-secondary';
    dismiss.textContent = 'Dismiss';
    dismiss.addEventListener('click', hide);
    bar.appendChild(dismiss);
    addSummary(bar, o.summary, () => openSheet(title, sentences));
    d.body.insertBefore(bar, d.body.firstChild);
    shownBar = bar;
    root.dispatchEvent(new root.Event('resize'));
    return bar;
  }

  function hide() {
    if (shownBar && shownBar.isConnected) shownBar.remove();
    shownBar = null;
  }

  const LossNotice = { enhance, show, hide };
  root.LossNotice = LossNotice;
  if (typeof module === 'object' && module.exports) module.exports = LossNotice;
})(typeof globalThis !== 'undefined' ? globalThis : this);
