#!/usr/bin/python3
"""Pictures, named cell styles and gradient fills of the export, read back
by outside readers.

1. Pictures: corpus files through our import, the page's builds
   (tests/js/helpers/page-book.js) and xlsx_write; every picture of the
   export has the original's bytes, its anchor cell, and its offset and size
   within a pixel. LibreOffice converts each export to PDF.
2. Named styles: corpus files through the same road; openpyxl finds the
   original's named styles (the first 512 that can be written) and every
   cell's style name.
3. Gradients: a hand-made book of linear and path gradients; openpyxl reads
   each GradientFill with its degree or box and stops, and equal gradients
   share one fill.
4. Bad input: pictures that do not decode or that the writer cannot read are
   left out, and the book is still written.

   looks_check.py XLSX_WRITE CORPUS_DIR"""

import base64
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import warnings
import zipfile
import zlib
from xml.etree import ElementTree as ET

import openpyxl

XLSX_WRITE, CORPUS = sys.argv[1:3]
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
PAGE_BOOK = os.path.join(ROOT, "tests", "js", "helpers", "page-book.js")
warnings.simplefilter("ignore")

NS = {
    "m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
    "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "p": "http://schemas.openxmlformats.org/package/2006/relationships",
    "xdr": "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
    "a": "http://schemas.openxmlformats.org/drawingml/2006/main",
}
EMU = 9525
failures = []


def fail(text):
    failures.append(text)
    print("FAIL " + text)


def export(book_json, out):
    subprocess.run([XLSX_WRITE, book_json, out], check=True, capture_output=True)


def page_export(src, work):
    book = os.path.join(work, "book.json")
    out = os.path.join(work, os.path.basename(src))
    subprocess.run(["node", PAGE_BOOK, src, book], check=True, capture_output=True)
    export(book, out)
    return out


def rels(z, part):
    folder, name = part.rsplit("/", 1)
    path = folder + "/_rels/" + name + ".rels"
    if path not in z.namelist():
        return {}
    out = {}
    for rel in ET.fromstring(z.read(path)).findall("p:Relationship", NS):
        target = rel.get("Target")
        if rel.get("TargetMode") == "External":
            continue
        if target.startswith("/"):
            full = target[1:]
        else:
            parts = folder.split("/") + target.split("/")
            stack = []
            for p in parts:
                if p == "..":
                    stack.pop()
                elif p and p != ".":
                    stack.append(p)
            full = "/".join(stack)
        out[rel.get("Id")] = full
    return out


def pictures(path):
    """Per sheet in book order, each picture in drawing order: its from and
    to corners (column, row, offsets in pixels; no to for a one-cell
    anchor), its size in pixels and a hash of its image."""
    z = zipfile.ZipFile(path)
    wb = ET.fromstring(z.read("xl/workbook.xml"))
    wb_rels = rels(z, "xl/workbook.xml")
    out = []
    for sheet in wb.find("m:sheets", NS):
        part = wb_rels.get(sheet.get("{%s}id" % NS["r"]))
        found = []
        if part and part in z.namelist():
            sheet_rels = rels(z, part)
            root = ET.fromstring(z.read(part))
            d = root.find("m:drawing", NS)
            drawing = d is not None and sheet_rels.get(d.get("{%s}id" % NS["r"]))
            if drawing and drawing in z.namelist():
                d_rels = rels(z, drawing)
                for anchor in ET.fromstring(z.read(drawing)):
                    pic = anchor.find("xdr:pic", NS)
                    if pic is None:
                        continue
                    def corner(tag):
                        c = anchor.find("xdr:" + tag, NS)
                        if c is None:
                            return None
                        v = [int(c.find("xdr:" + k, NS).text) for k in ("col", "row", "colOff", "rowOff")]
                        return (v[0], v[1], v[2] / EMU, v[3] / EMU)
                    ext = pic.find("xdr:spPr/a:xfrm/a:ext", NS)
                    blip = pic.find("xdr:blipFill/a:blip", NS)
                    image = d_rels.get(blip.get("{%s}embed" % NS["r"]))
                    digest = hashlib.sha256(z.read(image)).hexdigest()[:16] if image in z.namelist() else None
                    found.append({"from": corner("from"), "to": corner("to"), "digest": digest,
                                  "size": (int(ext.get("cx")) / EMU, int(ext.get("cy")) / EMU)})
        out.append(found)
    return out


def check_pictures(work):
    for name in ["poi/53568.xlsx", "readers/issue_261_fixed_by_excel.xlsx"]:
        src = os.path.join(CORPUS, name)
        out = page_export(src, work)
        a, b = pictures(src), pictures(out)
        count = sum(len(s) for s in a)
        if count == 0:
            fail(name + ": the original has no pictures")
        if len(a) != len(b):
            fail(name + ": %d sheets then %d" % (len(a), len(b)))
            continue
        for i, (pa, pb) in enumerate(zip(a, b)):
            if len(pa) != len(pb):
                fail("%s sheet %d: %d pictures then %d" % (name, i + 1, len(pa), len(pb)))
                continue
            for x, y in zip(pa, pb):
                def near(u, v, px):
                    return u[0] == v[0] and u[1] == v[1] and abs(u[2] - v[2]) <= px and abs(u[3] - v[3]) <= px
                same = x["digest"] == y["digest"] and near(x["from"], y["from"], 1)
                # A two-cell anchor covers the same cells (its far corner
                # follows from the offset and the size, each a whole number
                # of pixels); a one-cell anchor has the same size.
                if x["to"]:
                    same = same and near(x["to"], y["to"], 1.5)
                else:
                    same = same and all(abs(x["size"][k] - y["size"][k]) <= 1 for k in (0, 1))
                if not same:
                    fail("%s sheet %d: picture %r then %r" % (name, i + 1, x, y))
        print("pictures %s: %d over %d sheets" % (name, count, len(a)))
        pdf_of(out, work)


def normal_name(wb):
    """The name the book gives its built-in Normal style."""
    for st in wb._named_styles:
        if st.builtinId == 0:
            return st.name
    return "Normal"


def check_named_styles(work):
    for name in ["poi/decimal-format.xlsx", "poi/45540_classic_Header.xlsx", "poi/57523.xlsx", "poi/53568.xlsx"]:
        src = os.path.join(CORPUS, name)
        out = page_export(src, work)
        a, b = openpyxl.load_workbook(src), openpyxl.load_workbook(out)
        na, nb = normal_name(a), normal_name(b)
        original = set(a.named_styles)
        written = [n for n in b.named_styles if n != nb]
        if len(written) > 512:
            fail("%s: %d named styles written" % (name, len(written)))
        for n in written:
            if n not in original:
                fail("%s: named style %r is not the original's" % (name, n))
        kept = set(written)
        linked = 0
        cells = 0
        for ws in a.worksheets:
            wt = b[ws.title]
            for row in ws.iter_rows():
                for c in row:
                    cells += 1
                    want = c.style if c.style in kept else nb
                    if c.style == na:
                        want = nb
                    got = wt[c.coordinate].style
                    if got != want:
                        fail("%s %s!%s: style %r, written %r" % (name, ws.title, c.coordinate, c.style, got))
                        return
                    linked += got != nb
        print("named styles %s: %d of %d written, %d of %d cells linked" % (
            name, len(written), len(original) - 1, linked, cells))


LINEAR = {"kind": "linear", "degree": 90, "stops": [[0, "#C00000"], [1, "#1F4E79"]], "base": "#FFEB9C"}
PATH = {"kind": "path", "box": [0.5, 0.5, 0.5, 0.5], "stops": [[0, "#FFFFFF"], [0.333, "#70AD47"], [1, "#000000"]],
        "base": "#ddebf7"}


def check_gradients(work):
    cells = [
        {"c": 0, "r": 0, "src": "linear", "style": {"fill": "#FFEB9C", "grad": LINEAR}},
        {"c": 1, "r": 0, "src": "same", "style": {"fill": "#ffeb9c", "grad": LINEAR, "b": True}},
        {"c": 2, "r": 0, "src": "path", "style": {"fill": "#DDEBF7", "grad": PATH}},
        # The first placeholder colour is the book's own here.
        {"c": 3, "r": 0, "src": "red", "style": {"color": "#FE0000"}},
        # A base other than the fill: the plain fill stays.
        {"c": 4, "r": 0, "src": "plain", "style": {"fill": "#FFC7CE", "grad": dict(LINEAR, base="#000000")}},
    ]
    book = {"sheets": [{"name": "Gradients", "cells": cells}]}
    path = os.path.join(work, "gradients.json")
    out = os.path.join(work, "gradients.xlsx")
    with open(path, "w") as f:
        json.dump(book, f)
    export(path, out)
    ws = openpyxl.load_workbook(out).active
    linear, same, radial, red, plain = (ws.cell(1, c).fill for c in range(1, 6))
    stops = lambda fill: [(st.position, st.color.rgb) for st in fill.stop]
    checks = [
        ("linear", linear.type == "linear" and linear.degree == 90 and
         stops(linear) == [(0, "FFC00000"), (1, "FF1F4E79")]),
        ("equal gradients, one fill", ws.cell(1, 1)._style.fillId == ws.cell(1, 2)._style.fillId),
        ("path", radial.type == "path" and (radial.left, radial.right, radial.top, radial.bottom) == (0.5,) * 4 and
         stops(radial) == [(0, "FFFFFFFF"), (0.333, "FF70AD47"), (1, "FF000000")]),
        ("the book's own colour", ws.cell(1, 4).font.color.rgb == "FFFE0000"),
        ("a gradient whose base is not the fill", plain.fill_type == "solid" and plain.fgColor.rgb == "FFFFC7CE"),
    ]
    styles = zipfile.ZipFile(out).read("xl/styles.xml").decode()
    checks.append(("two gradient fills", styles.count("<gradientFill") == 2))
    for what, ok in checks:
        if not ok:
            fail("gradients: " + what)
    print("gradients: %d checks" % len(checks))


def png(width, height):
    """A one-colour PNG whose header claims these dimensions."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    row = b"\x00" + b"\x00\x80\xff" * min(width, 4)
    body = zlib.compress(row * min(height, 4))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", body) + chunk(b"IEND", b""))


def check_bad_pictures(work):
    def pic(data, descr=""):
        return {"name": "p", "descr": descr, "data": data, "from": [1, 1, 0.5, 0], "to": [3, 5, 0.5, 0]}
    good = base64.b64encode(png(4, 4)).decode()
    huge = base64.b64encode(png(100000, 100000)).decode()
    book = {"sheets": [{"name": "Pictures", "cells": [{"c": 0, "r": 0, "src": "x"}], "pictures": [
        pic("not base64!"), pic(base64.b64encode(b"plain text, no image").decode()),
        pic(good, "a small square"), pic(huge, "claims 100000 px"),
    ]}]}
    path = os.path.join(work, "pictures.json")
    out = os.path.join(work, "pictures.xlsx")
    with open(path, "w") as f:
        json.dump(book, f)
    export(path, out)
    found = pictures(out)[0]
    if len(found) != 2:
        fail("bad pictures: %d written, 2 wanted" % len(found))
        return
    for p in found:
        # From the middle of column B (64 px) to the middle of D: 128 px.
        if p["from"][:3] != (1, 1, 32) or abs(p["size"][0] - 128) > 1 or abs(p["size"][1] - 80) > 1:
            fail("bad pictures: placed %r" % p)
    z = zipfile.ZipFile(out)
    descr = re.findall(r'descr="([^"]*)"', z.read("xl/drawings/drawing1.xml").decode())
    if descr != ["a small square", "claims 100000 px"]:
        fail("bad pictures: descriptions %r" % descr)
    print("bad pictures: 2 of 4 written")


def pdf_of(path, work):
    soffice = shutil.which("soffice")
    if not soffice:
        print("LibreOffice is not installed: no PDF")
        return
    outdir = os.path.join(work, "pdf")
    profile = "file://" + os.path.join(work, "lo-profile")
    subprocess.run([soffice, "--headless", "--norestore", "-env:UserInstallation=" + profile,
                    "--convert-to", "pdf", "--outdir", outdir, path],
                   capture_output=True, timeout=300)
    pdf = os.path.join(outdir, os.path.splitext(os.path.basename(path))[0] + ".pdf")
    if not os.path.exists(pdf) or os.path.getsize(pdf) == 0:
        fail(os.path.basename(path) + ": LibreOffice made no PDF")
    elif os.environ.get("QIRO_KEEP_PDF"):
        keep = os.environ["QIRO_KEEP_PDF"]
        os.makedirs(keep, exist_ok=True)
        shutil.copy(pdf, keep)


if __name__ == "__main__":
    work = tempfile.mkdtemp(prefix="qiro-looks-")
    try:
        check_pictures(work)
        check_named_styles(work)
        check_gradients(work)
        check_bad_pictures(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("all looks read back")
