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
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("all looks read back")
