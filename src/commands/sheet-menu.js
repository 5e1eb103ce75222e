'use strict';
// The right-click menus of the cells, the row and column headers and the sheet
// tabs, as entries for the shell's registry menu. It answers items for the
// facts and actions it is handed and never touches the page.
// Reads the global RegistryMenu.
(function (root) {
  function clipboard(act) {
    return [
      { item: { label: 'Cut', icon: 'cut', shortcut: 'Mod+X', action: act.cut } },
      { item: { label: 'Copy', icon: 'copy', shortcut: 'Mod+C', action: act.copy } },
      { item: { label: 'Paste', icon: 'paste', shortcut: 'Mod+V', action: act.paste } },
    ];
  }

  function group(label, icon, commands) {
    return { group: label, icon, commands };
  }

  function headerSpec(f, act, line) {
    const row = line === 'row';
    return [
      clipboard(act),
      ['clear-contents'],
      [group('Insert', 'tableAdd', row ? ['row-above', 'row-below'] : ['col-left', 'col-right']),
        row ? 'row-delete' : 'col-delete'],
      row ? ['row-hide', 'row-unhide'] : ['col-hide', 'col-unhide'],
    ];
  }

  function tabSpec(f) {
    return [
      ['new-sheet'],
      ['rename-sheet', f.canDelete ? 'delete-sheet' : null],
      [f.canHide ? 'hide-sheet' : null, f.hasHidden ? 'unhide-sheet' : null],
      [f.protected ? 'unprotect-sheet' : 'protect-sheet'],
    ];
  }

  function cellSpec(f, act) {
    return [
      clipboard(act),
      ['clear-contents'],
      [
        group('Insert', 'tableAdd', ['row-above', 'row-below', 'col-left', 'col-right']),
        group('Delete', 'deleteRow', ['row-delete', 'col-delete']),
        group('Hide', 'hideRows', ['row-hide', 'row-unhide', 'col-hide', 'col-unhide']),
      ],
      [
        group('Format', 'text', ['bold', 'italic', 'underline', 'wrap', 'merge-cells', 'unmerge']),
        group('Number', 'currency', ['currency', 'percent', 'comma', 'decimal-more', 'decimal-less']),
      ],
      [
        f.hasList ? 'list-open' : null,
        group('Sort', 'sortFilter', ['sort-asc', 'sort-desc']),
        'filter',
        f.inFilter ? 'filter-menu' : null,
      ],
      [
        f.hasNote ? 'note-delete' : null,
        { command: 'note', label: f.hasNote ? 'Edit note' : 'New note' },
      ],
    ];
  }

  // The sections of the menu for what was right-clicked.
  function spec(facts, act) {
    const f = facts || {};
    const a = act || {};
    const context = f.context || 'cell';
    if (context === 'row' || context === 'column') return headerSpec(f, a, context);
    if (context === 'sheet-tab') return tabSpec(f);
    return cellSpec(f, a);
  }

  function registryMenu() {
    return root.RegistryMenu && typeof root.RegistryMenu.build === 'function' ? root.RegistryMenu : null;
  }

  // The items of the menu, through the shell's registry menu.
  function build(registry, facts, act) {
    const menu = registryMenu();
    if (!menu) return [];
    const f = facts || {};
    return menu.build(registry, f.context || 'cell', spec(f, act), act || {}, false);
  }

  const SheetMenu = { spec, build };
  root.SheetMenu = SheetMenu;
  if (typeof module === 'object' && module.exports) module.exports = SheetMenu;
})(typeof globalThis !== 'undefined' ? globalThis : this);
