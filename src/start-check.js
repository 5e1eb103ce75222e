'use strict';
// The modules the wiring cannot start without, and what the page shows when
// one of them did not load: the failure, named, and no workbook. A page that
// came up on a blank grid which calculates nothing would hide the fault.
// Also the mode the page starts in: loaded first, before the body is laid
// out, it marks a page started for a conversion nobody sees (its address ends
// in "?convert"), whose style then lays out no editor around the sheet and
// whose wiring binds none of it.
// Reads no other module's global.
(function (root) {
  // Each global the wiring builds the document on, with the file that defines it.
  const NEEDED = [
    ['SheetWorkbook', 'model/workbook.js'],
    ['SheetCells', 'model/cells.js'],
    ['SheetHistory', 'model/history.js'],
    ['SheetGrid', 'grid/grid.js'],
    ['SheetTabs', 'grid/tabs.js'],
  ];

  // The files of the needed modules whose globals are not there.
  function missing(scope) {
    const at = scope || root;
    return NEEDED.filter(([name]) => !at[name]).map(([, file]) => file);
  }

  function failureText(files) {
    return 'QiroSheet could not start: ' + (files.length === 1 ? 'a part of its page did not load (' : 'parts of its page did not load (') +
      files.join(', ') + '). Installing QiroSheet again should mend it.';
  }

  // Shows the failure in place of the page, and in the web view's console.
  function show(d, files) {
    const text = failureText(files);
    if (root.console && typeof root.console.error === 'function') root.console.error(text);
    const box = d && d.getElementById('start-failure');
    if (!box) return text;
    const line = d.getElementById('start-failure-text');
    (line || box).textContent = text;
    box.hidden = false;
    // The ribbon's own pieces may show through a hidden parent: the page goes.
    const editor = d.getElementById('editor');
    if (editor) editor.style.display = 'none';
    return text;
  }

  // Whether the page at this address starts for a hidden conversion.
  function converting(loc) {
    const search = loc && typeof loc.search === 'string' ? loc.search : '';
    return search.slice(1).split('&').includes('convert');
  }

  const CONVERTING = converting(root.location);
  const html = root.document && root.document.documentElement;
  if (CONVERTING && html) html.classList.add('converting');

  const SheetStartCheck = { NEEDED, missing, failureText, show, converting, CONVERTING };
  root.SheetStartCheck = SheetStartCheck;
  if (typeof module === 'object' && module.exports) module.exports = SheetStartCheck;
})(typeof globalThis !== 'undefined' ? globalThis : this);
