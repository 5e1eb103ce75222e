'use strict';
// The command registry: every command of the desktop ribbon once. Menus and the
// phone ribbon run a command by clicking its desktop control, so each command
// has exactly one handler. Data only; nothing here touches the page.
// Reads no other module's global.
(function (root) {
  const TABS = [
    { id: 'home', label: 'Home' },
    { id: 'insert', label: 'Insert' },
    { id: 'formulas', label: 'Formulas' },
    { id: 'data', label: 'Data' },
    { id: 'sheet', label: 'Sheet' },
  ];

  // This application's own contexts, besides the shared ones.
  const CONTEXTS = ['row', 'column', 'sheet-tab'];

  const CR = ['cell', 'range'];

  // [id, label, control, icon] for the three commands always on a phone's screen.
  const BAR = [
    ['undo', 'Undo', 'btn-undo', 'undo'],
    ['redo', 'Redo', 'btn-redo', 'redo'],
    ['save', 'Save', 'btn-save', 'save'],
  ];

  // [id, label, tab, control, contexts, icon] for the phone commands, in the
  // order the phone ribbon fills its slots.
  const PHONE = [
    ['paste', 'Paste', 'home', 'btn-paste', CR, 'paste'],
    ['cut', 'Cut', 'home', 'btn-cut', CR, 'cut'],
    ['copy', 'Copy', 'home', 'btn-copy', CR, 'copy'],
    ['bold', 'Bold', 'home', 'btn-bold', CR, 'bold'],
    ['italic', 'Italic', 'home', 'btn-italic', CR, 'italic'],
    ['underline', 'Underline', 'home', 'btn-underline', CR, 'underline'],
    ['strike', 'Strikethrough', 'home', 'btn-strike', CR, 'strike'],
    ['clear-format', 'Clear formatting', 'home', 'btn-clear-format', CR, 'clear'],
    ['align-left', 'Align left', 'home', 'btn-align-left', CR, 'alignLeft'],
    ['align-center', 'Center', 'home', 'btn-align-center', CR, 'alignCenter'],
    ['align-right', 'Align right', 'home', 'btn-align-right', CR, 'alignRight'],
    ['valign-top', 'Align top', 'home', 'btn-valign-top', CR, 'valignTop'],
    ['valign-middle', 'Align middle', 'home', 'btn-valign-middle', CR, 'valignMiddle'],
    ['valign-bottom', 'Align bottom', 'home', 'btn-valign-bottom', CR, 'valignBottom'],
    ['wrap', 'Wrap text', 'home', 'btn-wrap', CR, 'wrapText'],
    ['merge-centre', 'Merge and centre', 'home', 'btn-merge-centre', ['range'], 'mergeCentre'],
    ['merge-cells', 'Merge cells', 'home', 'btn-merge-cells', ['range'], 'mergeCentre'],
    ['unmerge', 'Unmerge cells', 'home', 'btn-unmerge', ['range'], 'mergeCentre'],
    ['border-all', 'All borders', 'home', 'btn-border-all', CR, 'borders'],
    ['border-outside', 'Outside borders', 'home', 'btn-border-outside', CR, 'borders'],
    ['border-none', 'No border', 'home', 'btn-border-none', CR, 'borders'],
    ['currency', 'Currency', 'home', 'btn-currency', CR, 'currency'],
    ['percent', 'Percent', 'home', 'btn-percent', CR, 'percent'],
    ['comma', 'Comma style', 'home', 'btn-comma', CR, 'commaStyle'],
    ['decimal-more', 'More decimals', 'home', 'btn-decimal-more', CR, 'decimalMore'],
    ['decimal-less', 'Fewer decimals', 'home', 'btn-decimal-less', CR, 'decimalLess'],
    ['row-delete', 'Delete rows', 'home', 'btn-delete-rows', ['cell', 'range', 'row'], 'deleteRow'],
    ['col-delete', 'Delete columns', 'home', 'btn-delete-cols', ['cell', 'range', 'column'], 'deleteColumn'],
    ['row-hide', 'Hide rows', 'home', 'btn-hide-rows', ['cell', 'range', 'row'], 'hideRows'],
    ['row-unhide', 'Unhide rows', 'home', 'btn-unhide-rows', ['cell', 'range', 'row'], 'hideRows'],
    ['col-hide', 'Hide columns', 'home', 'btn-hide-cols', ['cell', 'range', 'column'], 'hideRows'],
    ['col-unhide', 'Unhide columns', 'home', 'btn-unhide-cols', ['cell', 'range', 'column'], 'hideRows'],
    ['find', 'Find', 'home', 'btn-find', ['any'], 'find'],
    ['sort-asc', 'Sort A to Z', 'data', 'btn-sort-asc', ['range'], 'sortAsc'],
    ['sort-desc', 'Sort Z to A', 'data', 'btn-sort-desc', ['range'], 'sortDesc'],
    ['filter', 'Filter', 'data', 'btn-home-filter', ['range'], 'filter'],
    ['filter-clear', 'Clear filter', 'data', 'btn-home-filter-clear', ['range'], 'filterClear'],
    ['filter-menu', 'Filter options', 'data', 'btn-filter-menu', ['cell', 'range', 'column'], 'filter'],
    ['list-open', 'Drop-down list', 'data', 'btn-list-open', CR, 'down'],
    ['clear-contents', 'Clear contents', 'home', 'btn-clear-contents', ['cell', 'range', 'row', 'column'], 'clear'],
    ['clear-formats', 'Clear formats', 'home', 'btn-clear-formats', CR, 'clear'],
    ['go-to-end', 'Go to end', 'home', 'btn-end', ['any'], 'goToEnd'],
    ['fill-down', 'Fill down', 'home', 'btn-fill-down', ['range'], 'down'],
    ['fill-right', 'Fill right', 'home', 'btn-fill-right', ['range'], null],
    ['row-size', 'Row height', 'home', 'btn-row-size', ['cell', 'range', 'row'], null],
    ['col-size', 'Column width', 'home', 'btn-col-size', ['cell', 'range', 'column'], null],
    ['new-sheet', 'New sheet', 'insert', 'btn-new-sheet', ['any', 'sheet-tab'], 'sheetAdd'],
    ['row-above', 'Row above', 'insert', 'btn-ins-row-above', ['cell', 'range', 'row'], 'rowAbove'],
    ['row-below', 'Row below', 'insert', 'btn-ins-row-below', ['cell', 'range', 'row'], 'rowBelow'],
    ['col-left', 'Column left', 'insert', 'btn-ins-col-left', ['cell', 'range', 'column'], 'columnLeft'],
    ['col-right', 'Column right', 'insert', 'btn-ins-col-right', ['cell', 'range', 'column'], 'columnRight'],
    ['autosum', 'AutoSum', 'insert', 'btn-ins-autosum', CR, 'sum'],
    ['note', 'Note', 'insert', 'btn-note', CR, 'commentAdd'],
    ['note-delete', 'Delete note', 'insert', 'btn-note-delete', CR, 'commentDelete'],
    ['f-insert', 'Insert function', 'formulas', 'btn-f-insert', ['any'], 'fx'],
    ['f-average', 'Average', 'formulas', 'btn-f-average', CR, 'average'],
    ['f-count', 'Count', 'formulas', 'btn-f-count', CR, 'countHash'],
    ['f-min', 'Minimum', 'formulas', 'btn-f-min', CR, 'minimum'],
    ['f-max', 'Maximum', 'formulas', 'btn-f-max', CR, 'maximum'],
    ['recalc-sheet', 'Recalculate sheet', 'formulas', 'btn-f-recalc-sheet', ['any'], 'recalcSheet'],
    ['recalc-book', 'Recalculate workbook', 'formulas', 'btn-f-recalc-book', ['any'], 'recalcBook'],
    ['rename-sheet', 'Rename', 'sheet', 'tm-rename', ['sheet-tab'], 'rename'],
    ['delete-sheet', 'Delete', 'sheet', 'tm-delete', ['sheet-tab'], 'trash'],
    ['hide-sheet', 'Hide', 'sheet', 'tm-hide', ['sheet-tab'], null],
    ['unhide-sheet', 'Unhide', 'sheet', 'tm-unhide', ['sheet-tab'], null],
    ['protect-sheet', 'Protect', 'sheet', 'tm-protect', ['sheet-tab'], null],
    ['unprotect-sheet', 'Unprotect', 'sheet', 'tm-unprotect', ['sheet-tab'], null],
  ];

  // [id, label, control] for the commands only the desktop ribbon offers.
  const DESKTOP = [
    ['font-name', 'Font', 'font-name'],
    ['font-size', 'Font size', 'font-size'],
    ['merge-across', 'Merge across', 'btn-merge-across'],
    ['border-bottom', 'Bottom border', 'btn-border-bottom'],
    ['border-top', 'Top border', 'btn-border-top'],
    ['border-left', 'Left border', 'btn-border-left'],
    ['border-right', 'Right border', 'btn-border-right'],
    ['border-top-bottom', 'Top and bottom border', 'btn-border-top-bottom'],
    ['border-thick-outside', 'Thick outside border', 'btn-border-thick-outside'],
    ['border-style', 'Border style', 'border-style'],
    ['border-auto', 'Automatic border colour', 'btn-border-auto'],
    ['number-format', 'Number format', 'number-format'],
    ['rows-above', 'Rows above', 'btn-row-above'],
    ['rows-below', 'Rows below', 'btn-row-below'],
    ['cols-left', 'Columns left', 'btn-col-left'],
    ['cols-right', 'Columns right', 'btn-col-right'],
    ['clear-sheet', 'Clear sheet', 'btn-clear'],
    ['fill-copy-down', 'Fill down', 'btn-fill-m-down'],
    ['fill-copy-right', 'Fill right', 'btn-fill-m-right'],
    ['fill-copy-up', 'Fill up', 'btn-fill-m-up'],
    ['fill-copy-left', 'Fill left', 'btn-fill-m-left'],
    ['fill-series', 'Fill series', 'btn-fill-series'],
    ['insert-function', 'Function', 'btn-insert-function'],
    ['insert-chart', 'Chart', 'btn-insert-chart'],
    ['chart-insert-type', 'Chart of a type', 'chart-insert-type'],
    ['f-autosum', 'AutoSum', 'btn-f-autosum'],
    ['f-all', 'All functions', 'btn-f-all'],
    ['f-recent-0', 'First recent function', 'btn-f-recent-0'],
    ['f-recent-1', 'Second recent function', 'btn-f-recent-1'],
    ['f-recent-2', 'Third recent function', 'btn-f-recent-2'],
    ['f-help', 'Function help', 'btn-f-help'],
    ['import-csv', 'Import CSV', 'btn-import-csv'],
    ['export-xlsx', 'Export Excel', 'btn-export-xlsx'],
    ['export-csv', 'Export CSV', 'btn-export-csv'],
    ['data-sort-asc', 'Sort A to Z', 'btn-data-sort-asc'],
    ['data-sort-desc', 'Sort Z to A', 'btn-data-sort-desc'],
    ['data-filter', 'Filter', 'btn-filter'],
    ['data-filter-clear', 'Clear filter', 'btn-filter-clear'],
    ['zoom', 'Zoom', 'zoom-level'],
    ['ui-theme', 'Application theme', 'ui-theme'],
    ['chart-type', 'Chart type', 'chart-type'],
    ['chart-stack', 'Chart stacking', 'chart-stack'],
    ['chart-switch', 'Switch rows and columns', 'btn-chart-switch'],
    ['chart-properties', 'Chart properties', 'btn-chart-properties'],
    ['chart-legend', 'Chart legend', 'chart-legend'],
    ['chart-delete', 'Delete chart', 'btn-chart-delete'],
    ['save-as', 'Save as', 'btn-save-as'],
    ['new-workbook', 'Blank workbook', 'btn-new-workbook'],
    ['open', 'Open a file', 'btn-open'],
    ['file-export-xlsx', 'Export Excel', 'btn-file-export-xlsx'],
    ['file-export-csv', 'Export CSV', 'btn-file-export-csv'],
  ];

  // Buttons and selects of dialogs, bars and the Print page: parts of what they
  // sit in, not commands.
  const NOT_COMMANDS = [
    'update-later', 'update-site', 'update-install', 'loss-dismiss', 'chart-panel-close', 'cp-series-in',
    'find-scope', 'find-lookin', 'find-next', 'find-close', 'discard-save', 'discard-go', 'discard-cancel',
    'opening-cancel', 'large-go', 'large-cancel', 'bigsave-go', 'bigsave-cancel', 'unprotect-ok',
    'unprotect-cancel', 'btn-import-cancel', 'btn-import-go', 'backstage-back', 'size-ok', 'size-cancel',
    'series-ok', 'series-cancel', 'note-save', 'note-cancel', 'recover-open', 'recover-discard',
    'invalid-yes', 'invalid-no', 'invalid-cancel', 'af-op1', 'af-op2', 'af-ok', 'af-clear', 'af-cancel',
    'print-what', 'print-paper', 'print-orientation', 'print-scaling', 'print-margins', 'print-area-set',
    'print-area-clear', 'print-rows-set', 'print-cols-set', 'print-titles-clear', 'print-break-set',
    'print-breaks-clear', 'print-prev', 'print-next', 'btn-print-pdf', 'btn-print-now',
  ];

  const COMMANDS = [].concat(
    BAR.map(([id, label, control, icon]) =>
      ({ id, label, control, phone: true, bar: true, contexts: ['any'], icon })),
    PHONE.map(([id, label, tab, control, contexts, icon]) => {
      const cmd = { id, label, control, phone: true, tab, contexts: contexts.slice() };
      if (icon) cmd.icon = icon;
      return cmd;
    }),
    DESKTOP.map(([id, label, control]) => ({ id, label, control, phone: false })),
  );

  for (const cmd of COMMANDS) Object.freeze(cmd);

  const SheetPhoneCommands = {
    TABS: Object.freeze(TABS.map((t) => Object.freeze(t))),
    CONTEXTS: Object.freeze(CONTEXTS),
    COMMANDS: Object.freeze(COMMANDS),
    NOT_COMMANDS: Object.freeze(NOT_COMMANDS),
  };
  root.SheetPhoneCommands = SheetPhoneCommands;
  if (typeof module === 'object' && module.exports) module.exports = SheetPhoneCommands;
})(typeof globalThis !== 'undefined' ? globalThis : this);
