'use strict';
// Workbooks the tests in the real program generate.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

// An Excel workbook of a few plain sheets, big enough that reading it takes
// longer than the Opening dialog waits.
function bigWorkbook(file, sheets, rows) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-bigx-'));
  const put = (name, text) => { fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true }); fs.writeFileSync(path.join(dir, name), text); };
  const ids = Array.from({ length: sheets }, (_, i) => i + 1);
  put('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="xml" ContentType="application/xml"/>' +
    '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' +
    ids.map((i) => '<Override PartName="/xl/worksheets/sheet' + i + '.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>').join('') +
    '</Types>');
  put('_rels/.rels', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>' +
    '</Relationships>');
  put('xl/workbook.xml', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
    '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>' +
    ids.map((i) => '<sheet name="S' + i + '" sheetId="' + i + '" r:id="rId' + i + '"/>').join('') + '</sheets></workbook>');
  put('xl/_rels/workbook.xml.rels', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
    ids.map((i) => '<Relationship Id="rId' + i + '" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet' + i + '.xml"/>').join('') +
    '</Relationships>');
  const body = [];
  for (let r = 1; r <= rows; r++) {
    body.push('<row r="' + r + '"><c r="A' + r + '"><v>' + r + '</v></c><c r="B' + r + '"><v>' + (r * 3) + '</v></c>' +
      '<c r="C' + r + '"><v>' + (r % 97) + '.5</v></c><c r="D' + r + '"><v>' + (r * 7) + '</v></c></row>');
  }
  const sheet = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
    '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>' + body.join('') + '</sheetData></worksheet>';
  for (const i of ids) put('xl/worksheets/sheet' + i + '.xml', sheet);
  execFileSync('zip', ['-q', '-r', '-X', file, '[Content_Types].xml', '_rels', 'xl'], { cwd: dir });
  fs.rmSync(dir, { recursive: true, force: true });
}

// An Excel package written by hand, for what a writer may put in a file:
// `sheets` [{name, state ('hidden', 'veryHidden' or none), data (the
// sheetData's rows), before (elements ahead of sheetData), cols}], the saved
// active tab (`activeTab`, an index, or none) and the styles part's cell
// formats (`xfs`: 0 plain, 1 bold, 2 wrapped).
function packageBook(file, book) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-pkg-'));
  const put = (name, text) => { fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true }); fs.writeFileSync(path.join(dir, name), text); };
  const head = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>';
  const main = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';
  const rel = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
  const sheets = book.sheets;
  put('[Content_Types].xml', head + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="xml" ContentType="application/xml"/>' +
    '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' +
    '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>' +
    sheets.map((_, i) => '<Override PartName="/xl/worksheets/sheet' + (i + 1) + '.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>').join('') +
    '</Types>');
  put('_rels/.rels', head + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
    '<Relationship Id="rId1" Type="' + rel + '/officeDocument" Target="xl/workbook.xml"/></Relationships>');
  const view = book.activeTab == null ? '' : '<bookViews><workbookView activeTab="' + book.activeTab + '"/></bookViews>';
  put('xl/workbook.xml', head + '<workbook xmlns="' + main + '" xmlns:r="' + rel + '">' + view + '<sheets>' +
    sheets.map((s, i) => '<sheet name="' + s.name + '" sheetId="' + (i + 1) + '"' + (s.state ? ' state="' + s.state + '"' : '') +
      ' r:id="rId' + (i + 1) + '"/>').join('') + '</sheets></workbook>');
  put('xl/_rels/workbook.xml.rels', head + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
    sheets.map((_, i) => '<Relationship Id="rId' + (i + 1) + '" Type="' + rel + '/worksheet" Target="worksheets/sheet' + (i + 1) + '.xml"/>').join('') +
    '<Relationship Id="rId' + (sheets.length + 1) + '" Type="' + rel + '/styles" Target="styles.xml"/></Relationships>');
  put('xl/styles.xml', head + '<styleSheet xmlns="' + main + '">' +
    '<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts>' +
    '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>' +
    '<borders count="1"><border/></borders><cellStyleXfs count="1"><xf fontId="0"/></cellStyleXfs>' +
    '<cellXfs count="3"><xf fontId="0" xfId="0"/><xf fontId="1" xfId="0" applyFont="1"/>' +
    '<xf fontId="0" xfId="0" applyAlignment="1"><alignment wrapText="1" vertical="top"/></xf></cellXfs>' +
    '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>');
  sheets.forEach((s, i) => put('xl/worksheets/sheet' + (i + 1) + '.xml', head + '<worksheet xmlns="' + main + '">' +
    (s.before || '<sheetFormatPr defaultRowHeight="15"/>') + (s.cols ? '<cols>' + s.cols + '</cols>' : '') +
    '<sheetData>' + (s.data || '') + '</sheetData></worksheet>'));
  fs.rmSync(file, { force: true });
  execFileSync('zip', ['-q', '-r', '-X', file, '[Content_Types].xml', '_rels', 'xl'], { cwd: dir });
  fs.rmSync(dir, { recursive: true, force: true });
  return file;
}

// One sheet whose first cell says which sheet it is.
const namedSheet = (name, state) => ({
  name, state, data: '<row r="1"><c r="A1" t="inlineStr"><is><t>' + name + '</t></is></c></row>',
});

module.exports = { bigWorkbook, packageBook, namedSheet };
