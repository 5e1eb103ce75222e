#!/usr/bin/env python3
# Writes an xlsx of CELLS mixed cells (numbers, shared strings, formulas) in
# ten columns: make_book.py PATH CELLS
import sys
import zipfile

path, cells = sys.argv[1], int(sys.argv[2])
cols = 10
rows = (cells + cols - 1) // cols
letters = "ABCDEFGHIJ"
strings = ["item %d" % i for i in range(1000)]

def sheet():
    yield '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    yield '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
    n = 0
    for r in range(1, rows + 1):
        parts = ['<row r="%d">' % r]
        for c in range(cols):
            if n == cells:
                break
            ref = "%s%d" % (letters[c], r)
            k = c % 5
            if k == 0:
                parts.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, (r * 7 + c) % len(strings)))
            elif k == 4:
                parts.append('<c r="%s"><f>B%d*2</f><v>%d</v></c>' % (ref, r, r * 2))
            else:
                parts.append('<c r="%s"><v>%s</v></c>' % (ref, r * 0.25 + c))
            n += 1
        parts.append("</row>")
        yield "".join(parts)
    yield "</sheetData></worksheet>"

with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
    z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
    z.writestr("xl/workbook.xml", '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>')
    z.writestr("xl/_rels/workbook.xml.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
    z.writestr("xl/sharedStrings.xml", '<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' + "".join("<si><t>%s</t></si>" % s for s in strings) + "</sst>")
    with z.open("xl/worksheets/sheet1.xml", "w") as f:
        for piece in sheet():
            f.write(piece.encode())
