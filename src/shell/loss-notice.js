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

  // ---- Names a person knows for what a file loses

  // Excel marks a newer feature by an identifier or a namespace; a person
  // knows it by what it is.
  const EXTENSIONS = new Map([
    ['{64002731-a6b0-56b0-2670-7721b7c09600}', 'the page layout view of Excel for Mac'],
    ['http://schemas.microsoft.com/office/mac/excel/2008/main', 'the page layout view of Excel for Mac'],
    ['{cce6a557-97bc-4b89-adb6-d9c93caab3df}', 'data validation rules'],
    ['{78c0d931-6437-407d-a8ee-f0aad7539e65}', 'conditional formats'],
    ['{05c60535-1f16-4fd2-b633-f4f36f0b64e0}', 'sparklines'],
    ['{a8765ba9-456a-4dab-b4f3-acf838c121de}', 'slicers'],
    ['{3a4cf648-6aed-40f4-86ff-dc5316d8aed3}', 'slicers'],
    ['{7e03d99c-dc04-49d9-9315-930204a7b6e9}', 'timelines'],
  ]);
  // Parts of a sheet or a workbook the file names by their XML element.
  const ELEMENTS = new Map([
    ['phoneticPr', 'phonetic guide settings'],
    ['sheetCalcPr', 'sheet calculation settings'],
    ['sortState', 'saved sort settings'],
    ['oleObjects', 'embedded objects'],
    ['controls', 'form controls'],
    ['dataConsolidate', 'data consolidation settings'],
    ['customSheetViews', 'custom views'],
    ['scenarios', 'scenarios'],
    ['cellWatches', 'watched cells'],
    ['smartTags', 'smart tags'],
    ['webPublishItems', 'web publishing settings'],
    ['ignoredErrors', 'ignored error checks'],
    ['webPublishing', 'web publishing settings'],
    ['webPublishObjects', 'web publishing settings'],
    ['oleSize', 'the size of the workbook as an embedded object'],
    ['functionGroups', 'custom function groups'],
    ['fileSharing', 'file sharing settings'],
    ['customWorkbookViews', 'custom views'],
    ['smartTagPr', 'smart tags'],
    ['smartTagTypes', 'smart tags'],
    ['fileRecoveryPr', 'file recovery settings'],
  ]);
  // Parts of the package, by where they lie.
  const PARTS = [
    [/^xl\/webextensions\//i, 'Office add-ins'],
    [/^xl\/xmlMaps\.xml$/i, 'XML maps'],
    [/^xl\/richData\//i, 'data types and pictures in cells'],
    [/^customXml\//i, 'custom XML data'],
    [/^xl\/customProperty/i, 'custom sheet properties'],
    [/^xl\/model\//i, 'the data model'],
    [/^xl\/connections\.xml$/i, 'data connections'],
    [/^xl\/queryTables\//i, 'query tables'],
    [/^xl\/slicer/i, 'slicers'],
    [/^xl\/timeline/i, 'timelines'],
    [/^xl\/persons\//i, 'the people of threaded comments'],
    [/^xl\/threadedComments\//i, 'threaded comments'],
    [/^xl\/(printerSettings|embeddings|activeX|ctrlProps)\//i, 'embedded objects and form controls'],
  ];
  const GUID = /\{[0-9A-Fa-f]{8}(?:-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}\}/g;
  const LIST_TAIL = /^and (\d+) more$/;

  // A detail is a list the host joined: "X in Sheet, Y in Other, and 2 more".
  function pieces(detail) {
    const out = [];
    let more = 0;
    const d = String(detail || '');
    const sheetsOnly = d.indexOf('in ') === 0; // "in A, B, and 2 more"
    for (let p of (sheetsOnly ? d.slice(3) : d).split(', ')) {
      p = p.replace(/\u2026$/, '').trim(); // cut short by the host
      const tail = LIST_TAIL.exec(p);
      if (tail) { more += Number(tail[1]); continue; }
      if (!p) continue;
      const at = sheetsOnly ? -1 : p.lastIndexOf(' in ');
      out.push(sheetsOnly ? { name: '', sheet: p } : at > 0 ? { name: p.slice(0, at), sheet: p.slice(at + 4) } : { name: p, sheet: '' });
    }
    return { list: out, more: more };
  }

  function nameOf(what, name) {
    if (!name) return null;
    if (what === 'sheet extensions (newer features)') return EXTENSIONS.get(name.toLowerCase()) || 'newer Excel features';
    if (what === 'other sheet content' || what === 'other workbook content') return ELEMENTS.get(name) || null;
    if (what === 'other content in the file') {
      for (const [re, label] of PARTS) if (re.test(name)) return label;
      return null;
    }
    return undefined; // the detail stands as it is
  }

  // The lost items with names a person recognises in place of identifiers,
  // and items that come to the same thing joined, their sheets listed once.
  function readable(items) {
    const out = [];
    const byWhat = new Map();
    const add = (what, count, sheets, kept, more) => {
      const key = (kept ? 'k' : 'l') + what;
      let e = byWhat.get(key);
      if (!e) { e = { what: what, count: 0, sheets: [], kept: kept, more: 0, detail: '' }; byWhat.set(key, e); out.push(e); }
      e.count += count;
      e.more += more;
      for (const sh of sheets) if (sh && e.sheets.indexOf(sh) < 0) e.sheets.push(sh);
    };
    for (const item of Array.isArray(items) ? items : []) {
      if (!item || typeof item !== 'object') continue;
      const raw = String(item.what == null ? '' : item.what);
      // "other setting workbookPr@x" names an attribute; its value says nothing either.
      const setting = /^other setting \S+$/.test(raw);
      const what = setting ? 'other settings' : raw.replace(GUID, '').trim();
      const count = Number.isInteger(item.count) && item.count > 0 ? item.count : 1;
      const kept = !!item.kept;
      const detail = typeof item.detail === 'string' && !setting ? item.detail : '';
      const { list, more } = pieces(detail);
      const named = list.map((p) => ({ p: p, label: nameOf(what, p.name) }));
      if (!detail || named.some((x) => x.label === undefined && !/^in /.test(detail))) {
        // A detail of another shape (a setting's value) stays, cleaned of identifiers.
        const e = { what: what, count: count, kept: kept, detail: detail.replace(GUID, '').replace(/\s+in\s+/, ' in ').trim() };
        if (e.detail.indexOf(' in ') === 0) e.detail = e.detail.slice(1);
        out.push(e);
        continue;
      }
      const groups = new Map();
      for (const { p, label } of named) {
        const w = label || what;
        if (!groups.has(w)) groups.set(w, []);
        groups.get(w).push(p.sheet);
      }
      let first = true;
      for (const [w, sheets] of groups) {
        add(w, groups.size === 1 ? count : sheets.length, sheets, kept, first ? more : 0);
        first = false;
      }
    }
    return out.map((e) => {
      if (e.sheets === undefined) return { what: e.what, count: e.count, detail: e.detail, kept: e.kept };
      let detail = e.sheets.length ? 'in ' + e.sheets.join(', ') : '';
      if (e.more) detail += (detail ? ', and ' : '') + e.more + ' more';
      return { what: e.what, count: e.count, detail: detail, kept: e.kept };
    });
  }

  // ---- The bar on a desktop: two lines at most, the whole text a click away

  function details(bar, text, title) {
    if (!bar || !text || bar.querySelector(':scope > .loss-more')) return;
    const d = doc();
    const more = d.createElement('button');
    more.type = 'button';
    more.className = 'loss-more bs-btn';
    more.textContent = 'Details';
    more.addEventListener('click', () => openSheet(title || TITLE, [text.textContent]).classList.add('is-desk'));
    bar.insertBefore(more, bar.querySelector(':scope > button'));
  }

  const LossNotice = { enhance, show, hide, readable, details };
  root.LossNotice = LossNotice;
  if (typeof module === 'object' && module.exports) module.exports = LossNotice;
})(typeof globalThis !== 'undefined' ? globalThis : this);
