#!/usr/bin/env python3
"""Threaded comments and kept shapes of outside workbooks through the host's
import, the page's builds (tests/js/helpers/page-book.js) and the export
(xlsx_write).

Threads: with the notes as imported, each threaded-comments part comes back
byte for byte and openpyxl shows the "[Threaded comment]" note; a note moved
in the book the page sends takes every comment of its thread to the new
cell; an edited note changes its comment's text alone. Shapes: every kept
anchor is in the written drawing with its tokens replaced and fresh shape
ids, the drawing is reached from its sheet, and LibreOffice prints the
shapes' texts. LibreOffice converts every file written.

usage: corpus_threads_shapes.py XLSX_WRITE CORPUS_FOLDER WORK_FOLDER
"""

import copy
import json
import os
import re
import shutil
import subprocess
import sys
import warnings
import zipfile

from book_cells import as_records

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGE_BOOK = os.path.join(ROOT, "tests", "js", "helpers", "page-book.js")
THREADS = ["poi/64759.xlsx", "poi/right-to-left.xlsx"]
# Shapes files and the texts their shapes show.
SHAPES = {
    "poi/57826.xlsx": ["test ok"],
    "poi/0-www-crossref-org.lib.rivier.edu_education-files_suffix-generator.xlsm": ["SUBM", "RESE"],
}

failures = []


def fail(text):
    failures.append(text)
    print("FAIL " + text)


def page_book(src, work):
    book = os.path.join(work, os.path.basename(src) + ".json")
    run = subprocess.run(["node", PAGE_BOOK, src, book], capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        fail(f"{src}: the page build failed: {run.stderr.strip()[-300:]}")
        return None
    with open(book, encoding="utf-8") as f:
        return as_records(json.load(f))


def export(book, out):
    path = out + ".json"
    with open(path, "w", encoding="utf-8") as f:
        json.dump(book, f, ensure_ascii=False)
    run = subprocess.run([XLSX_WRITE, path, out], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        fail(f"{out}: the export failed: {run.stderr.strip()}")
        return None
    return [line for line in run.stdout.splitlines() if line]


def items(book, kind):
    return [i for i in book["calc"]["opaque"]["items"] if i["kind"] == kind]


def sheet_index(book, name):
    return [s["name"] for s in book["sheets"]].index(name)


def legacy_notes(path):
    import openpyxl
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        wb = openpyxl.load_workbook(path)
    return {(ws.title, c.coordinate): (c.comment.text, c.comment.author)
            for ws in wb.worksheets for row in ws.iter_rows() for c in row if c.comment}


def refs_of(text):
    return re.findall(r'<threadedComment [^>]*?ref="([^"]*)"', text)


def check_threads(name, src, work, written):
    book = page_book(src, work)
    if book is None:
        return
    base = os.path.join(work, os.path.basename(name).rsplit(".", 1)[0])
    with zipfile.ZipFile(src) as z:
        original = {i["part"]: z.read(i["part"]) for i in items(book, "threads")}

    out = base + ".xlsx"
    said = export(book, out)
    if said is None:
        return
    written.append(out)
    if said:
        fail(f"{name}: left out {said}")
    with zipfile.ZipFile(out) as z:
        for part, data in original.items():
            if part not in z.namelist() or z.read(part) != data:
                fail(f"{name}: {part} is not the original's bytes")
    notes = legacy_notes(out)
    for item in items(book, "threads"):
        for t in item["threads"]:
            cell = f"{chr(65 + t['c'])}{t['r'] + 1}"
            text, author = notes.get((item["sheet"], cell), ("", ""))
            if not text.startswith("[Threaded comment]") or author != "tc=" + t["id"]:
                fail(f"{name}: the note at {item['sheet']}!{cell} is {text[:40]!r} by {author!r}")

    # The first thread's note cut and pasted at D7; its text edited in place.
    item = items(book, "threads")[0]
    thread = item["threads"][0]
    for step in ("moved", "edited"):
        changed = copy.deepcopy(book)
        cells = changed["sheets"][sheet_index(changed, item["sheet"])]["cells"]
        cell = next(c for c in cells if c["c"] == thread["c"] and c["r"] == thread["r"])
        if step == "edited":
            cell["style"]["note"]["text"] = thread["text"] + " and more"
        else:
            cells.append({"c": 3, "r": 6, "src": "", "style": {"note": cell["style"].pop("note")}})
            cells.sort(key=lambda c: (c["r"], c["c"]))
        at = "D7" if step == "moved" else f"{chr(65 + thread['c'])}{thread['r'] + 1}"
        out = f"{base}-{step}.xlsx"
        said = export(changed, out)
        if said is None:
            continue
        written.append(out)
        if said:
            fail(f"{name} {step}: left out {said}")
            continue
        with zipfile.ZipFile(out) as z:
            text = z.read(item["part"]).decode()
        if refs_of(text) != [at] * len(refs_of(original[item["part"]].decode())):
            fail(f"{name} {step}: refs {refs_of(text)}")
        kept = original[item["part"]].decode()
        if step == "moved" and text != kept.replace(f'ref="{chr(65 + thread["c"])}{thread["r"] + 1}"', 'ref="D7"'):
            fail(f"{name} moved: more than the ref changed")
        first = thread["comments"][0]
        if step == "edited":
            rest = re.sub(r"<text[^>]*>.*?</text>", "", text, flags=re.S)
            if (first["text"] + " and more") not in text or rest != re.sub(r"<text[^>]*>.*?</text>", "", kept, flags=re.S):
                fail(f"{name} edited: not the comment's text alone changed")
        if not legacy_notes(out).get((item["sheet"], at), ("",))[0].startswith("[Threaded comment]"):
            fail(f"{name} {step}: no threaded note at {at}")


def ids_out(text):
    return re.sub(r'(cNvPr[^>]*? id=")[^"]*"', r'\1"', text)


def check_shapes(name, src, work, written):
    book = page_book(src, work)
    if book is None:
        return
    out = os.path.join(work, os.path.basename(name))
    said = export(book, out)
    if said is None:
        return
    written.append(out)
    anchors = items(book, "anchor")
    if not anchors:
        fail(f"{name}: the import kept no anchor")
    with zipfile.ZipFile(out) as z:
        names = z.namelist()
        for a in anchors:
            n = sheet_index(book, a["sheet"]) + 1
            rels = z.read(f"xl/worksheets/_rels/sheet{n}.xml.rels").decode()
            target = re.search(r'Type="[^"]*/drawing" Target="../drawings/(drawing\d+\.xml)"', rels)
            if not target or f"xl/drawings/{target.group(1)}" not in names:
                fail(f"{name}: sheet {n} reaches no drawing")
                continue
            drawing = z.read(f"xl/drawings/{target.group(1)}").decode()
            if "@LINK" in drawing or "@CHART@" in drawing:
                fail(f"{name}: a token is left in the drawing")
            ids = re.findall(r'cNvPr[^>]*? id="([^"]*)"', drawing)
            if len(ids) != len(set(ids)):
                fail(f"{name}: shape ids repeat: {ids}")
            kept = ids_out(a["xml"])
            for link in a.get("links", []):
                kept = kept.replace(f'"{link["token"]}"', '"rId')
            if kept.split('"rId')[0] not in ids_out(drawing):
                fail(f"{name}: an anchor is not in the drawing")
            drawing_rels = f"xl/drawings/_rels/{target.group(1)}.rels"
            for link in a.get("links", []):
                if drawing_rels not in names or link["target"] not in z.read(drawing_rels).decode():
                    fail(f"{name}: the link {link['target']} is not in the drawing's relationships")


def outside(written, work, shown):
    profile = "file://" + os.path.join(work, "lo-profile")
    for kind in ("ods", "pdf"):
        folder = os.path.join(work, kind)
        files = written if kind == "ods" else [p for p in written if os.path.basename(p) in shown]
        run = subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", kind,
                              "--outdir", folder] + files, capture_output=True, text=True, timeout=900)
        if run.returncode != 0:
            fail(f"LibreOffice: {run.stderr.strip()[-300:]}")
        for path in files:
            made = os.path.join(folder, os.path.splitext(os.path.basename(path))[0] + "." + kind)
            if not os.path.exists(made):
                fail(f"{path}: LibreOffice made no {kind}")
            elif kind == "pdf":
                text = subprocess.run(["pdftotext", made, "-"], capture_output=True, text=True).stdout
                for word in shown[os.path.basename(path)]:
                    if word not in text:
                        fail(f"{path}: the PDF does not show {word!r}")


def main():
    global XLSX_WRITE
    XLSX_WRITE, corpus, work = sys.argv[1], sys.argv[2], sys.argv[3]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    written = []
    for name in THREADS:
        check_threads(name, os.path.join(corpus, name), work, written)
    for name in SHAPES:
        check_shapes(name, os.path.join(corpus, name), work, written)
    outside(written, work, {os.path.basename(n): words for n, words in SHAPES.items()})
    print(f"{len(written)} files written, {len(failures)} faults")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
