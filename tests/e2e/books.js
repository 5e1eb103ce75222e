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

module.exports = { bigWorkbook };
