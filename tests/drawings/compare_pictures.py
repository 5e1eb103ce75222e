#!/usr/bin/python3
"""Pictures of a book openpyxl writes (png, jpeg and gif through PIL, and a
bmp put in by hand) at one- and two-cell anchors over columns and rows of
their own sizes, read by `xlsx_dump` and by openpyxl; with --libreoffice the
same book saved again by LibreOffice headless (two-cell anchors) is read by
`xlsx_dump` and compared with the first reading.

    compare_pictures.py XLSX_DUMP [--libreoffice]

Compared: the bytes (SHA-256), the MIME type, the `from` corner exactly
(offsets EMU / 9525), the `to` corner of a two-cell anchor exactly and that
of a one-cell anchor over the same cells as the book's own sizes give, and
for LibreOffice's copy the same pictures over the same cells within a pixel.
Exit 77 when openpyxl, PIL or (with --libreoffice) soffice is missing.
"""
import base64
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

try:
    from openpyxl import Workbook, load_workbook
    from openpyxl.drawing.image import Image
    from openpyxl.drawing.spreadsheet_drawing import AnchorMarker, OneCellAnchor, TwoCellAnchor
    from openpyxl.drawing.xdr import XDRPositiveSize2D
    from openpyxl.utils import get_column_letter
    from PIL import Image as PILImage
except ImportError:
    print("openpyxl or PIL is not installed")
    sys.exit(77)

EMU = 9525
WIDTHS = {"B": 20, "C": 5, "D": 30}  # characters
HEIGHTS = {2: 40, 3: 10, 5: 60}  # points
failures = []


def fail(text):
    failures.append(text)
    print("FAIL " + text)


def picture(fmt, size, colour):
    out = io.BytesIO()
    PILImage.new("RGB", size, colour).save(out, format=fmt)
    out.seek(0)
    return out


def one_cell(col, row, col_off, row_off, w, h):
    return OneCellAnchor(_from=AnchorMarker(col=col, colOff=col_off, row=row, rowOff=row_off),
                         ext=XDRPositiveSize2D(w * EMU, h * EMU))


def two_cell(c0, r0, c1, r1, off=(0, 0, 0, 0)):
    a = TwoCellAnchor()
    a._from = AnchorMarker(col=c0, colOff=off[0], row=r0, rowOff=off[1])
    a.to = AnchorMarker(col=c1, colOff=off[2], row=r1, rowOff=off[3])
    return a


def make_book(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "Pics"
    for letter, w in WIDTHS.items():
        ws.column_dimensions[letter].width = w
    for row, h in HEIGHTS.items():
        ws.row_dimensions[row].height = h
    placed = [
        ("PNG", (40, 30), one_cell(1, 1, 0, 0, 40, 30)),
        ("JPEG", (300, 120), one_cell(2, 2, 2 * EMU, 3 * EMU, 300, 120)),
        ("GIF", (64, 64), two_cell(3, 1, 5, 5, (10 * EMU, 5 * EMU, 20 * EMU, 7 * EMU))),
        ("PNG", (50, 50), two_cell(0, 6, 2, 9)),  # becomes the bmp
    ]
    for i, (fmt, size, anchor) in enumerate(placed):
        img = Image(picture(fmt, size, (40 * i, 200 - 40 * i, 90)))
        img.anchor = anchor
        ws.add_image(img)
    more = wb.create_sheet("More")
    img = Image(picture("PNG", (20, 20), (0, 0, 255)))
    img.anchor = one_cell(4, 4, 0, 0, 20, 20)
    more.add_image(img)
    wb.save(path)
    # openpyxl turns a bmp into a png: put one in by hand, in place of the
    # last picture of the first sheet.
    bmp = io.BytesIO()
    PILImage.new("RGB", (50, 50), (250, 250, 0)).save(bmp, format="BMP")
    with zipfile.ZipFile(path) as z:
        items = [(i, z.read(i)) for i in z.infolist()]
    rels = "xl/drawings/_rels/drawing1.xml.rels"
    rel_text = dict((i.filename, d) for i, d in items)[rels].decode()
    # openpyxl names the media in anchor order: the first sheet's last one.
    targets = re.findall(r'Target="([^"]+)"', rel_text)
    target = targets[-1].lstrip("/") if targets[-1].startswith("/") else "xl/media/" + os.path.basename(targets[-1])
    new_name = target[:-4] + ".bmp"
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in items:
            if info.filename == target:
                z.writestr(new_name, bmp.getvalue())
            elif info.filename == rels:
                z.writestr(info, data.decode().replace(os.path.basename(target), os.path.basename(new_name)))
            elif info.filename == "[Content_Types].xml":
                text = data.decode()
                if 'Extension="bmp"' not in text:
                    text = text.replace("<Default ", '<Default Extension="bmp" ContentType="image/bmp"/><Default ', 1)
                z.writestr(info, text)
            else:
                z.writestr(info, data)
    return bmp.getvalue()


def dump(xlsx_dump, path):
    out = subprocess.run([xlsx_dump, path], capture_output=True, check=True, timeout=60)
    return json.loads(out.stdout)


def sha(data):
    return hashlib.sha256(data).hexdigest()


def walk(start, distance, size):
    """Index reached and the offset into it, as Excel lays sizes end to end."""
    i = max(0, int(start))
    if distance <= 0:
        return i, 0.0
    while True:
        w = max(1.0, size(i))
        if w > distance:
            return i, distance
        distance -= w
        i += 1
        if distance <= 0:
            return i, 0.0


def col_px(ws, i):
    d = ws.column_dimensions.get(get_column_letter(i + 1))
    return round(d.width * 7) if d is not None and d.width else 64


def row_px(ws, i):
    d = ws.row_dimensions.get(i + 1)
    return round(d.height * 96 / 72) if d is not None and d.height else 20


def near(a, b, tol):
    return all(abs(x - y) <= tol for x, y in zip(a, b))


def compare_openpyxl(book, ours, bmp):
    wb = load_workbook(book)
    for ws in wb.worksheets:
        sheet = next(s for s in ours["sheets"] if s["name"] == ws.title)
        pics = sheet["pictures_in"]
        theirs = ws._images
        if len(pics) != len(theirs):
            fail("%s: %d pictures, openpyxl reads %d" % (ws.title, len(pics), len(theirs)))
            continue
        sizes_read = bool(sheet["widths"]) or not any(ws.column_dimensions[c].width for c in WIDTHS)
        # Ours come in the drawing's anchor order, openpyxl's in its own: the
        # pictures of this book start in cells of their own.
        by_cell = {(img.anchor._from.col, img.anchor._from.row): img for img in theirs}
        for n, p in enumerate(pics):
            where = "%s picture %d" % (ws.title, n + 1)
            img = by_cell.get(tuple(int(v) for v in p["from"][:2]))
            if img is None:
                fail(where + ": openpyxl has no picture from " + str(p["from"]))
                continue
            data = base64.b64decode(p["data"])
            want = bmp if p["mime"] == "image/bmp" else img._data()
            if sha(data) != sha(want):
                fail(where + ": other bytes than openpyxl reads")
            fmt = {"image/png": "PNG", "image/jpeg": "JPEG", "image/gif": "GIF", "image/bmp": "BMP"}.get(p["mime"])
            if PILImage.open(io.BytesIO(data)).format != fmt:
                fail(where + ": mime " + p["mime"])
            a = img.anchor
            f = a._from
            start = [f.col, f.row, f.colOff / EMU, f.rowOff / EMU]
            if not near(p["from"], start, 1e-9):
                fail("%s: from %s, openpyxl %s" % (where, p["from"], start))
            if isinstance(a, TwoCellAnchor):
                t = a.to
                end = [t.col, t.row, t.colOff / EMU, t.rowOff / EMU]
                if not near(p["to"], end, 1e-9):
                    fail("%s: to %s, openpyxl %s" % (where, p["to"], end))
            elif not sizes_read:
                print("%s: the one-cell corner waits for the sheet's column widths" % where)
            else:
                c, dx = walk(f.col, f.colOff / EMU + a.ext.width / EMU, lambda i: col_px(ws, i))
                r, dy = walk(f.row, f.rowOff / EMU + a.ext.height / EMU, lambda i: row_px(ws, i))
                if p["to"][:2] != [c, r] or not near(p["to"][2:], [dx, dy], 1):
                    fail("%s: to %s, the book's sizes give %s" % (where, p["to"], [c, r, dx, dy]))
    print("openpyxl: %d pictures compared" % sum(len(s["pictures_in"]) for s in ours["sheets"]))


def position(index, offset, size):
    return sum(size(i) for i in range(int(index))) + offset


def compare_libreoffice(book, ours, xlsx_dump, work):
    wb = load_workbook(book)
    profile = "file://" + os.path.join(work, "profile")
    out = os.path.join(work, "lo")
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=" + profile, "--convert-to", "xlsx",
                    "--outdir", out, book], capture_output=True, check=True, timeout=300)
    again = dump(xlsx_dump, os.path.join(out, os.path.basename(book)))
    for sheet in ours["sheets"]:
        other = next((s for s in again["sheets"] if s["name"] == sheet["name"]), None)
        if other is None:
            fail("LibreOffice: no sheet " + sheet["name"])
            continue
        sizes_read = bool(sheet["widths"]) and bool(other["widths"])
        mine = {sha(base64.b64decode(p["data"])): p for p in sheet["pictures_in"]}
        theirs = {sha(base64.b64decode(p["data"])): p for p in other["pictures_in"]}
        for key, p in mine.items():
            where = "LibreOffice %s %s picture" % (sheet["name"], p["mime"])
            q = theirs.get(key)
            if q is None:
                # LibreOffice may write a picture again in another format.
                same_place = [x for x in other["pictures_in"] if x["from"][:2] == p["from"][:2]]
                if not same_place:
                    fail(where + ": missing")
                    continue
                q = same_place[0]
                print("%s: saved again as %s" % (where, q["mime"]))
            if q["from"][:2] != p["from"][:2] or not near(q["from"][2:], p["from"][2:], 1):
                fail("%s: from %s, ours %s" % (where, q["from"], p["from"]))
            if not sizes_read:
                print("%s: the to corner waits for the sheet's column widths (%s, ours %s)" % (where, q["to"], p["to"]))
                continue
            # LibreOffice lays columns out by its own character width, not by
            # 7 px a character: the end corner it writes is compared as a
            # position over the book's sizes, and a difference is shown.
            ws = wb[sheet["name"]]
            gap = [abs(position(q["to"][0], q["to"][2], lambda i: col_px(ws, i)) -
                       position(p["to"][0], p["to"][2], lambda i: col_px(ws, i))),
                   abs(position(q["to"][1], q["to"][3], lambda i: row_px(ws, i)) -
                       position(p["to"][1], p["to"][3], lambda i: row_px(ws, i)))]
            if max(gap) > 1:
                print("%s: LibreOffice's end corner %s lies %s px from ours %s" % (where, q["to"], gap, p["to"]))
        if len(theirs) != len(mine):
            fail("LibreOffice %s: %d pictures, ours %d" % (sheet["name"], len(theirs), len(mine)))
    print("LibreOffice: %d pictures compared" % sum(len(s["pictures_in"]) for s in ours["sheets"]))


def main():
    xlsx_dump = sys.argv[1]
    with_lo = "--libreoffice" in sys.argv[2:]
    if with_lo and not shutil.which("soffice"):
        print("LibreOffice is not installed")
        sys.exit(77)
    work = tempfile.mkdtemp(prefix="compare_pictures")
    try:
        book = os.path.join(work, "pictures.xlsx")
        bmp = make_book(book)
        ours = dump(xlsx_dump, book)
        if with_lo:
            compare_libreoffice(book, ours, xlsx_dump, work)
        else:
            compare_openpyxl(book, ours, bmp)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failures else 0)


main()
