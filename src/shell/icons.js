'use strict';
// The shared icon set: line drawings on a 24-unit square drawn 16 px wide in
// the current text colour, so one set serves both themes, and the one way to
// put an icon on a control.
// Reads no other module's global.
(function (root) {
  // Each drawing is the inside of an svg element; `F` marks a filled shape
  // (a dot), `S` a shade.
  const ART = {
    undo: '<path d="M9 14 4 9l5-5"/><path d="M4 9h10a6 6 0 0 1 0 12h-3"/>',
    redo: '<path d="m15 14 5-5-5-5"/><path d="M20 9H10a6 6 0 0 0 0 12h3"/>',
    save: '<path d="M5 3h11l4 4v13a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1Z"/><path d="M8 3v5h7V3"/><rect x="7" y="13" width="10" height="6" rx="1"/>',
    paste: '<rect x="5" y="4" width="14" height="17" rx="2"/><path d="M9 4V3h6v1"/><rect x="9" y="2.5" width="6" height="3" rx="1"/><path d="M9 11h6M9 15h4"/>',
    more: '<circle cx="5" cy="12" r="1.6" F/><circle cx="12" cy="12" r="1.6" F/><circle cx="19" cy="12" r="1.6" F/>',
    selectAll: '<path d="M4 8V5a1 1 0 0 1 1-1h3M16 4h3a1 1 0 0 1 1 1v3M20 16v3a1 1 0 0 1-1 1h-3M8 20H5a1 1 0 0 1-1-1v-3"/><rect x="8" y="8" width="8" height="8" rx="1" S/>',
    cut: '<circle cx="6" cy="18" r="3"/><circle cx="18" cy="18" r="3"/><path d="M8.2 16 19 3M15.8 16 5 3"/>',
    copy: '<rect x="8" y="8" width="12" height="13" rx="2"/><path d="M16 8V5a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v10a2 2 0 0 0 2 2h2"/>',
    bold: '<path d="M7 4h6a4 4 0 0 1 0 8H7zM7 12h7a4 4 0 0 1 0 8H7z" stroke-width="3"/>',
    italic: '<path d="M10 4h8M6 20h8M15 4 9 20"/>',
    underline: '<path d="M7 4v7a5 5 0 0 0 10 0V4M5 21h14"/>',
    strike: '<path d="M4 12h16"/><path d="M16.5 7.5C16 5.5 14.3 4 12 4 9.5 4 7.5 5.5 7.5 7.8c0 1.7 1 2.8 3 3.6M8 16.5C8.5 18.6 10.2 20 12.3 20c2.6 0 4.5-1.5 4.5-3.8 0-.8-.2-1.4-.6-2"/>',
    clear: '<path d="m7 21-4-4L14 6l7 7-8 8z"/><path d="M9 10l7 7M7 21h14"/>',
    alignLeft: '<path d="M4 6h16M4 10h10M4 14h16M4 18h10"/>',
    alignCenter: '<path d="M4 6h16M7 10h10M4 14h16M7 18h10"/>',
    alignRight: '<path d="M4 6h16M10 10h10M4 14h16M10 18h10"/>',
    valignTop: '<path d="M4 4h16"/><path d="M12 20V8M8 12l4-4 4 4"/>',
    valignMiddle: '<path d="M4 12h16"/><path d="M12 3v6M9 6l3 3 3-3M12 21v-6M9 18l3-3 3 3"/>',
    valignBottom: '<path d="M4 20h16"/><path d="M12 4v12M8 12l4 4 4-4"/>',
    wrapText: '<path d="M4 6h16M4 12h13a3 3 0 0 1 0 6h-5"/><path d="m14 16-2 2 2 2M4 18h5"/>',
    mergeCentre: '<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M8 12H3M21 12h-5M10 9l3 3-3 3M14 9l-3 3 3 3" stroke-width="1.5"/>',
    borders: '<rect x="4" y="4" width="16" height="16" rx="1"/><path d="M12 4v16M4 12h16" stroke-width="1"/>',
    currency: '<path d="M12 3v18"/><path d="M17 7.5C16.3 6 14.5 5 12 5 9 5 7 6.5 7 8.5c0 5 10 2.5 10 7.5 0 2-2.2 3.5-5 3.5-2.6 0-4.5-1-5.2-2.8"/>',
    percent: '<path d="M19 5 5 19"/><circle cx="7" cy="7" r="2.5"/><circle cx="17" cy="17" r="2.5"/>',
    commaStyle: '<ellipse cx="6" cy="11" rx="3" ry="5"/><ellipse cx="18" cy="11" rx="3" ry="5"/><path d="M12 15v2l-1.5 3"/>',
    decimalMore: '<path d="M3.5 18.5h.01" stroke-width="3"/><ellipse cx="8.5" cy="15" rx="2.5" ry="3.5"/><ellipse cx="15" cy="15" rx="2.5" ry="3.5"/><path d="M18 3v6M15 6h6"/>',
    decimalLess: '<path d="M3.5 18.5h.01" stroke-width="3"/><ellipse cx="8.5" cy="15" rx="2.5" ry="3.5"/><path d="M15 6h6"/>',
    deleteRow: '<rect x="3" y="9" width="18" height="6" rx="1"/><path d="M3 4h18M3 20h18"/><path d="m10 10 4 4M14 10l-4 4" stroke-width="1.5"/>',
    deleteColumn: '<rect x="9" y="3" width="6" height="18" rx="1"/><path d="M4 3v18M20 3v18"/><path d="m10 10 4 4M14 10l-4 4" stroke-width="1.5"/>',
    hideRows: '<path d="M2 12s3.5-6 10-6 10 6 10 6-3.5 6-10 6S2 12 2 12Z"/><circle cx="12" cy="12" r="2.5"/><path d="M4 20 20 4"/>',
    find: '<circle cx="11" cy="11" r="7"/><path d="m20 20-3.5-3.5"/>',
    sortAsc: '<path d="M7 4v16M3.5 16.5 7 20l3.5-3.5"/><path d="M13 6h4M13 11h6M13 16h8"/>',
    sortDesc: '<path d="M7 4v16M3.5 16.5 7 20l3.5-3.5"/><path d="M13 6h8M13 11h6M13 16h4"/>',
    sortFilter: '<path d="M6 4v16M3 17l3 3 3-3"/><path d="M12 5h9l-3.5 5v6l-2 1.5V10z"/>',
    filter: '<path d="M3 5h18l-7 8v6l-4 2v-8z"/>',
    filterClear: '<path d="M3 5h18l-7 8v6l-4 2v-8z"/><path d="m16 16 5 5M21 16l-5 5"/>',
    filterOptions: '<path d="M3 4h14l-5.5 7v5l-3 2v-7z"/><path d="M15 15h6M15 18.5h6M15 12h6" stroke-width="1.5"/>',
    down: '<path d="M12 4v16M6 14l6 6 6-6"/>',
    dropdownList: '<rect x="3" y="5" width="18" height="6" rx="1"/><path d="m15 7.5 1.5 1.5L18 7.5"/><path d="M5 15h10M5 19h7"/>',
    goToEnd: '<path d="M4 12h13M12 7l5 5-5 5M20 5v14"/>',
    sheetAdd: '<path d="M14 3H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h6"/><path d="M14 3l5 5h-5zM19 8v4"/><path d="M18 15v6M15 18h6"/>',
    rowAbove: '<rect x="3" y="13" width="18" height="7" rx="1"/><path d="M12 3v7M8.5 6.5h7"/>',
    rowBelow: '<rect x="3" y="4" width="18" height="7" rx="1"/><path d="M12 14v7M8.5 17.5h7"/>',
    columnLeft: '<rect x="13" y="3" width="7" height="18" rx="1"/><path d="M3 12h7M6.5 8.5v7"/>',
    columnRight: '<rect x="4" y="3" width="7" height="18" rx="1"/><path d="M14 12h7M17.5 8.5v7"/>',
    sum: '<path d="M18 5H6l6 7-6 7h12"/>',
    commentAdd: '<path d="M20 14a2 2 0 0 1-2 2H8l-4 4V6a2 2 0 0 1 2-2h12a2 2 0 0 1 2 2z"/><path d="M12 7v6M9 10h6"/>',
    commentDelete: '<path d="M20 14a2 2 0 0 1-2 2H8l-4 4V6a2 2 0 0 1 2-2h12a2 2 0 0 1 2 2z"/><path d="m9.5 7.5 5 5M14.5 7.5l-5 5"/>',
    fx: '<path d="M12 4.5c-1.5-1-4-.8-4.5 2L6 19.5c-.4 2.3-2.5 2.8-4 2"/><path d="M4.5 10h6.5"/><path d="m14 11 6 8M20 11l-6 8"/>',
    average: '<circle cx="12" cy="12" r="7"/><path d="M5 19 19 5"/>',
    countHash: '<path d="M9 4 7 20M17 4l-2 16M4 9h16M3.5 15h16"/>',
    minimum: '<path d="M4 18h16"/><path d="M7 14V6M12 14V9M17 14v-3" stroke-width="3"/>',
    maximum: '<path d="M4 18h16"/><path d="M7 14v-3M12 14V9M17 14V4" stroke-width="3"/>',
    recalcSheet: '<path d="M20 11a8 8 0 0 0-14.5-4.5L4 8"/><path d="M4 3v5h5"/><path d="M4 13a8 8 0 0 0 14.5 4.5L20 16"/><path d="M20 21v-5h-5"/>',
    recalcBook: '<path d="M20 11a8 8 0 0 0-14.5-4.5L4 8"/><path d="M4 3v5h5"/><path d="M4 13a8 8 0 0 0 14.5 4.5L20 16"/><path d="M20 21v-5h-5"/><rect x="9" y="9" width="6" height="6" rx="1"/>',
    rename: '<path d="M4 20h4L19 9l-4-4L4 16z"/><path d="m13.5 6.5 4 4"/>',
    trash: '<path d="M4 7h16M10 11v6M14 11v6M6 7l1 13a1 1 0 0 0 1 1h8a1 1 0 0 0 1-1l1-13M9 7V4h6v3"/>',
    tableAdd: '<rect x="3" y="3" width="14" height="14" rx="1"/><path d="M3 8h14M8 3v14"/><path d="M19 14v7M15.5 17.5h7"/>',
    text: '<path d="M5 6V4h14v2M12 4v16M9 20h6"/>',
    fillColour: '<path d="m5 11 7-7 7 7-7 7z"/><path d="M19.5 15s1.5 2 1.5 3a1.5 1.5 0 0 1-3 0c0-1 1.5-3 1.5-3z"/>',
    textColour: '<path d="m6 16 6-13 6 13M8.5 11h7"/><path d="M3 21h18" stroke-width="3"/>',
    fillDown: '<rect x="4" y="3" width="16" height="6" rx="1"/><path d="M12 11v9M8 16l4 4 4-4"/>',
    chart: '<path d="M4 4v16h16"/><rect x="7" y="11" width="3" height="6" F/><rect x="12" y="7" width="3" height="10" F/><rect x="17" y="13" width="3" height="4" F/>',
    chartTypes: '<path d="M12 3a9 9 0 1 0 9 9h-9z"/><path d="M15 3.5A9 9 0 0 1 20.5 9H15z"/>',
    fnMath: '<path d="M4 7h6M7 4v6M14 7h6M4 17h6M14 15h6M14 19h6"/>',
    fnLogical: '<path d="M5 12h4M15 12h4"/><path d="M9 6h6v12H9z"/><path d="M11 10l2 2-2 2"/>',
    fnText: '<path d="M4 19 9 5l5 14M5.8 14h6.4"/><path d="M15 12h5M17.5 9v10"/>',
    fnDate: '<rect x="3" y="5" width="18" height="16" rx="2"/><path d="M3 10h18M8 3v4M16 3v4"/><path d="M7 14h2M11 14h2M15 14h2M7 17.5h2M11 17.5h2"/>',
    help: '<circle cx="12" cy="12" r="9"/><path d="M9.2 9.2a3 3 0 0 1 5.7 1c0 2-2.9 2.5-2.9 4"/><path d="M12 17.5h.01" stroke-width="3"/>',
    fileImport: '<path d="M14 3H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V9z"/><path d="M14 3v6h6"/><path d="M12 11v7M9 15l3 3 3-3"/>',
    csvExport: '<path d="M14 3H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V9z"/><path d="M14 3v6h6"/><path d="M8 13h8M8 17h8M12 11v8" stroke-width="1.4"/>',
    xlsxExport: '<path d="M14 3H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V9z"/><path d="M14 3v6h6"/><path d="m9 12 6 6M15 12l-6 6"/>',
    open: '<path d="M3 7V5a2 2 0 0 1 2-2h4l2 3h8a2 2 0 0 1 2 2v2"/><path d="M3 7h18l-2 12a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>',
    check: '<path d="m5 12 5 5 9-10"/>',
    back: '<path d="M19 12H5M11 6l-6 6 6 6"/>',
    chevronDown: '<path d="m6 9 6 6 6-6"/>',
  };

  function drawing(inner) {
    const body = inner.replace(/ F\//g, ' fill="currentColor" stroke="none"/')
      .replace(/ S\//g, ' fill="currentColor" fill-opacity="0.35" stroke="none"/');
    return '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="2" ' +
      'stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" focusable="false">' + body + '</svg>';
  }

  const ICONS = {};
  for (const name of Object.keys(ART)) ICONS[name] = drawing(ART[name]);
  Object.freeze(ICONS);

  // Parsing a drawing is slow in some web views; each is parsed once and cloned.
  const parsed = new Map();
  function drawingNode(d, name) {
    let t = parsed.get(name);
    if (!t) {
      t = d.createElement('template');
      t.innerHTML = ICONS[name];
      parsed.set(name, t);
    }
    return t.content.cloneNode(true);
  }

  // Replaces the element's content by the icon. The tooltip and accessible
  // name take the fullest words (the title, else the text); with keepText the
  // button's own words follow the icon, never the tooltip's explanation.
  function apply(id, name, options) {
    const d = root.document;
    const el = d ? d.getElementById(id) : null;
    if (!el || !Object.prototype.hasOwnProperty.call(ICONS, name)) return;
    const o = options || {};
    const labelEl = el.querySelector(':scope > .ribbon-label');
    const why = el.querySelector(':scope > .why');
    const own = (labelEl ? labelEl.textContent : Array.from(el.childNodes)
      .filter((n) => n.nodeType === 3).map((n) => n.textContent).join('')).trim();
    const label = el.getAttribute('title') || own;
    if (label) {
      if (!el.hasAttribute('title')) el.setAttribute('title', label);
      el.setAttribute('aria-label', label);
    }
    const icon = d.createElement('span');
    icon.className = 'ribbon-icon';
    icon.setAttribute('aria-hidden', 'true');
    icon.appendChild(drawingNode(d, name));
    const parts = [icon];
    if (o.keepText && (own || label)) {
      const words = d.createElement('span');
      words.className = 'ribbon-label';
      words.textContent = own || label;
      parts.push(words);
    }
    if (why) parts.push(why);
    el.replaceChildren(...parts);
    el.classList.add('ribbon-icon-btn');
    if (o.keepText) el.classList.add('with-label');
  }

  const Icons = { ICONS, apply };
  root.Icons = Icons;
  root.ShellIcons = Icons;
  if (typeof module === 'object' && module.exports) module.exports = Icons;
})(typeof globalThis !== 'undefined' ? globalThis : this);
