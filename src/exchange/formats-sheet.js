'use strict';
// This program's entry in the suite's format registry: the two formats a
// workbook can be in and, for an Excel workbook, the state of every feature.
// The table is data; the registry and the Excel format rules read it.
// Reads the globals QiroFormats.
(function (root) {
  const APP = 'qirosheet';

  function carried(id, label) { return { id: id, label: label, state: 'carried' }; }

  const OWN = Object.freeze({
    id: 'wbkq',
    label: 'QiroSheet workbook',
    short: 'QiroSheet',
    ext: 'wbkq',
    own: true,
    description: 'Everything QiroSheet can do.',
  });

  const FEATURES = [
    {
      id: 'values', label: 'Values, text and formulas', state: 'unverified',
      note: 'Cells and formulas are written and read back by an independent reader. Whether QiroSheet calculates ' +
        "each Excel function the way Excel does has not been checked, so a result shown here can differ from Excel's.",
      undetectable: 'How a function calculates a result cannot be found by looking at a workbook; the notice lists ' +
        'the functions this app does not calculate.',
    },
    carried('sheets', 'Several sheets'),
    carried('text-style', 'Bold, italic, underline, strikethrough, superscript and subscript'),
    carried('colours', 'Text and fill colours, and pattern fills with their two colours'),
    carried('alignment', 'Horizontal alignment (left, centre, right, fill, justify, distributed, centre across ' +
      'selection), indent, shrink to fit, rotation and text direction (kept in the file; QiroSheet draws the indent)'),
    carried('wrap-text', 'Wrapped text'),
    carried('vertical-alignment', 'Vertical alignment: top, middle, justify and distributed'),
    carried('borders', 'Cell borders: every line style and colour on each side, and diagonal lines'),
    carried('number-formats', 'Number, currency, accounting, percent, date and scientific formats, and any other ' +
      'format code as the file has it'),
    carried('column-widths', 'Column widths'),
    carried('row-heights', 'Row heights'),
    carried('frozen-panes', 'Frozen panes'),
    carried('defined-names', 'Named ranges'),
    carried('document-properties', 'Title and author'),
    carried('calculation-settings', 'Calculation mode, iteration and precision as displayed (kept in the file; ' +
      'QiroSheet calculates automatically at full precision)'),
    carried('fonts', 'Font names and sizes'),
    carried('merged-cells', 'Merged cells'),
    carried('hyperlinks', 'Hyperlinks: web addresses, e-mail, files and places in the workbook (kept in the file; ' +
      'QiroSheet does not open them)'),
    carried('hidden-sheets', 'Hidden sheets (shown in QiroSheet, hidden again in the saved file)'),
    carried('sheet-protection', 'Sheet protection: what is allowed on a protected sheet, and the password (kept in ' +
      'the file; QiroSheet keeps cells locked and asks for the password to unprotect)'),
    carried('cell-protection', 'Locked and hidden-formula settings of cells (matter on a protected sheet)'),
    carried('quote-prefix', 'Text typed with a leading apostrophe (the mark Excel shows in the formula bar; the ' +
      'text itself is unchanged)'),
    carried('plain-cells', 'A cell in the default format in a column or row that has a format of its own stays ' +
      "plain (Excel shows it so; the column's look is for cells the file does not write)"),
    carried('named-styles', 'Named cell styles (Good, Heading 1, a style someone made): the names, the looks they ' +
      'give and the cells that use them'),
    carried('comments', 'Cell notes (Excel comments): text and author, shown on hover; QiroSheet adds, edits and ' +
      'deletes them'),
    carried('data-validation', 'Data validation rules: whole numbers, decimals, lists, dates, times, text length ' +
      'and custom formulas, with their messages (kept in the file; QiroSheet applies them while editing: drop-down ' +
      'lists, input messages, and refusing or warning on a bad entry)'),
    carried('autofilter', 'Automatic filter: its range, the values or comparisons set on its columns and the sort ' +
      'of its rows (kept in the file; QiroSheet shows the filter buttons and hides the rows the conditions reject)'),
    carried('conditional-formatting', 'Conditional formatting: rules on cell value, formula, top and bottom, ' +
      'average, duplicates, text, blanks, errors, dates and colour scales, with the look each one sets (kept in the ' +
      'file; QiroSheet does not apply them while editing)'),
    carried('tables', "Tables: the range, header and totals rows, style, filter arrows, column names, total " +
      "functions and calculated columns, so formulas that name a table's columns keep working (kept in the file; " +
      'QiroSheet does not draw the style or add rows to a table)'),
    carried('pictures', 'Pictures: PNG, JPEG, GIF and BMP over the cells, with their size and alternative text ' +
      '(kept in the file; QiroSheet shows them and lets them be moved or removed)'),
    carried('page-setup', 'Page setup: paper, orientation, scale, fit, margins, print options, header and footer ' +
      '(kept in the file)'),
    carried('default-sizes', 'Default font and the size of an untouched column and row (kept in the file)'),
    carried('charts', 'Charts: column, bar, line, area, pie, donut and scatter, bound to their cells'),
    {
      id: 'native-functions', label: "QiroSheet's own functions", state: 'format-limit',
      reason: 'Excel has no NSE, KGE, PBIAS, RMSE, MAE, RSQUARED, CV, ZSCORE, CLAMP, LERP, BETWEEN, PERCENTCHANGE, ' +
        'WORDCOUNT, TEXTBETWEEN, REGEXMATCH, REGEXGET or REGEXSUB, so a formula using one shows #NAME? in Excel.',
      detect: 'fact:native-functions',
      spec: "Microsoft Support, Excel functions (alphabetical): the publisher's list of worksheet functions, on " +
        'which none of these names stands.',
      negativeControl: 'LibreOffice Calc, recalculating an xlsx workbook whose cell holds =NSE(A1:A3,B1:B3), ' +
        'shows #NAME? for that cell.',
    },
    {
      id: 'sheet-names', label: 'Sheet names over 31 characters', state: 'format-limit',
      reason: 'Excel sheet names are at most 31 characters, cannot repeat when compared without regard to case, ' +
        'and cannot contain : \\ / ? * [ ].',
      detect: 'fact:sheet-names',
      spec: '[MS-OI29500] 2.1.578, on ISO/IEC 29500 Part 1 section 18.2.19 (sheet): a sheet name is at most 31 ' +
        'characters long, and sheet names are unique without regard to case in any locale.',
      negativeControl: "An xlsx writer that applies Excel's rule (libxlsxwriter) refuses a 32-character sheet " +
        'name with an error.',
    },
  ];

  const XLSX = {
    id: 'xlsx',
    label: 'Excel workbook',
    short: 'Excel',
    ext: 'xlsx',
    description: 'Stays an Excel file: opens and saves as .xlsx, and offers only what Excel files carry.',
    capabilities: { features: FEATURES },
  };

  // The record handed to the registry; a fresh copy each time, so a
  // registry that keeps or changes it cannot change this table.
  function entry() { return JSON.parse(JSON.stringify({ formats: [OWN, XLSX] })); }

  function register(registry) {
    if (!registry || typeof registry.register !== 'function') return false;
    registry.register(APP, entry());
    return true;
  }

  const SheetFormatsEntry = { APP: APP, entry: entry, register: register };

  root.SheetFormatsEntry = SheetFormatsEntry;
  if (typeof module === 'object' && module.exports) module.exports = SheetFormatsEntry;
  // The registry loads first in the page; without it there is nothing to do.
  if (root.QiroFormats) register(root.QiroFormats);
})(typeof globalThis !== 'undefined' ? globalThis : this);
