#!/usr/bin/env python3
"""Outside workbooks with kept parts through the host's import, the page's
builds (tests/js/helpers/page-book.js) and the export (xlsx_write): every
part the import kept comes back byte for byte where the export writes it
back, the relationships and content types name it, an .xlsm stays
macro-enabled and its save as .xlsx carries no project; LibreOffice
converts each file to ods, openpyxl loads it (keep_vba for an .xlsm) and
ssconvert opens it.

usage: corpus_restored.py XLSX_WRITE CORPUS_FOLDER WORK_FOLDER
"""

import os
import posixpath
import re
import shutil
import subprocess
import sys
import warnings
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGE_BOOK = os.path.join(ROOT, "tests", "js", "helpers", "page-book.js")

MACRO_MAIN = "application/vnd.ms-excel.sheet.macroEnabled.main+xml"
PLAIN_MAIN = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"
VBA_REL = "http://schemas.microsoft.com/office/2006/relationships/vbaProject"
MACRO_LEFT = "the macro project (it is written only to a macro-enabled .xlsm file)"

PIVOTS = ([f"xl/pivotTables/pivotTable{n}.xml" for n in range(1, 6)] +
          [f"xl/pivotTables/_rels/pivotTable{n}.xml.rels" for n in range(1, 6)] +
          [f"xl/pivotCache/pivotCacheDefinition{n}.xml" for n in range(1, 4)] +
          [f"xl/pivotCache/_rels/pivotCacheDefinition{n}.xml.rels" for n in range(1, 4)] +
          [f"xl/pivotCache/pivotCacheRecords{n}.xml" for n in range(1, 4)])


def link(n):
    return [f"xl/externalLinks/externalLink{n}.xml", f"xl/externalLinks/_rels/externalLink{n}.xml.rels"]


# The parts each file gets back, and the left-out sentences it gives.
FILES = {
    "poi/WithChartSheet.xlsx": (PIVOTS, []),
    "poi/64759.xlsx": (["xl/threadedComments/threadedComment1.xml", "xl/persons/person.xml"], []),
    "poi/right-to-left.xlsx": (["xl/threadedComments/threadedComment1.xml", "xl/threadedComments/threadedComment2.xml",
                                "xl/persons/person.xml"], []),
    "poi/SimpleMacro.xlsm": (["xl/vbaProject.bin"], []),
    "poi/45431.xlsm": (["xl/vbaProject.bin"], []),
    "poi/testNames.xlsm": (["xl/vbaProject.bin"], []),
    "readers/vba.xlsm": (["xl/vbaProject.bin"], []),
    "readers/issue281.xlsm": (["xl/vbaProject.bin"], []),
    "poi/bug67784.xlsx": (link(1), []),
    "poi/link-external-workbook-b.xlsx": (link(0), []),
    "readers/errors.xlsx": ([], []),
}

# The content type each kind of kept part is written with.
KIND_TYPES = {
    "xl/pivotTables/": "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml",
    "xl/pivotCache/pivotCacheDefinition": "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml",
    "xl/pivotCache/pivotCacheRecords": "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheRecords+xml",
    "xl/externalLinks/": "application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml",
    "xl/threadedComments/": "application/vnd.ms-excel.threadedcomments+xml",
    "xl/persons/": "application/vnd.ms-excel.person+xml",
}

failures = []


def fail(text):
    failures.append(text)
    print("FAIL " + text)


def rels_of(z, part):
    folder, name = posixpath.split(part)
    path = posixpath.join(folder, "_rels", name + ".rels")
    if path not in z.namelist():
        return []
    text = z.read(path).decode()
    out = []
    for m in re.finditer(r"<Relationship ([^>]*)/>", text):
        attrs = dict(re.findall(r'(\w+)="([^"]*)"', m.group(1)))
        if attrs.get("TargetMode") == "External":
            continue
        target = posixpath.normpath(posixpath.join(folder, attrs["Target"]))
        out.append((attrs["Type"], target, attrs.get("Id")))
    return out


def overrides(z):
    text = z.read("[Content_Types].xml").decode()
    return dict((m.group(1).lstrip("/"), m.group(2))
                for m in re.finditer(r'<Override PartName="([^"]*)" ContentType="([^"]*)"/>', text))


def reached(z):
    """Every part reachable through relationships from the package root."""
    seen, todo = set(), ["xl/workbook.xml"]
    while todo:
        part = todo.pop()
        if part in seen:
            continue
        seen.add(part)
        for _, target, _ in rels_of(z, part):
            if target in z.namelist():
                todo.append(target)
    return seen


def check_parts(name, original, out_path, parts):
    with zipfile.ZipFile(original) as src, zipfile.ZipFile(out_path) as z:
        names = z.namelist()
        if len(names) != len(set(names)):
            fail(f"{name}: an entry written twice")
        types = overrides(z)
        reachable = reached(z)
        for p in parts:
            if p not in names:
                fail(f"{name}: {p} is not written back")
                continue
            if z.read(p) != src.read(p):
                fail(f"{name}: {p} is not the original's bytes")
            if p.endswith(".rels"):
                continue
            want = [t for prefix, t in KIND_TYPES.items() if p.startswith(prefix)]
            if p != "xl/vbaProject.bin" and [types.get(p)] != want:
                fail(f"{name}: {p} has the content type {types.get(p)}")
            if p not in reachable:
                fail(f"{name}: no relationship names {p}")
        # Every relationship of a kept part points at a part that is there.
        for p in parts:
            for _, target, _ in rels_of(z, p):
                if target not in names:
                    fail(f"{name}: {p} names {target}, which is not written")


def export(book, out):
    run = subprocess.run([XLSX_WRITE, book, out], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        fail(f"{out}: the export failed: {run.stderr.strip()}")
        return None
    return [line for line in run.stdout.splitlines() if line]


def main():
    global XLSX_WRITE
    XLSX_WRITE, corpus, work = sys.argv[1], sys.argv[2], sys.argv[3]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    written = []
    for name, (parts, left) in FILES.items():
        src = os.path.join(corpus, name)
        base = name.replace("/", "_").rsplit(".", 1)[0]
        book = os.path.join(work, base + ".json")
        run = subprocess.run(["node", PAGE_BOOK, src, book], capture_output=True, text=True, timeout=300)
        if run.returncode != 0:
            fail(f"{name}: the page build failed: {run.stderr.strip()[-300:]}")
            continue
        macro = name.endswith(".xlsm")
        out = os.path.join(work, base + (".xlsm" if macro else ".xlsx"))
        said = export(book, out)
        if said is None:
            continue
        written.append(out)
        if said != left:
            fail(f"{name}: left out {said}")
        check_parts(name, src, out, parts)
        with zipfile.ZipFile(out) as z:
            types = z.read("[Content_Types].xml").decode()
            if macro and (MACRO_MAIN not in types or PLAIN_MAIN in types):
                fail(f"{name}: the .xlsm lost its macro-enabled content type")
        if macro:
            # Saved as .xlsx the project stays out, and says so.
            plain = os.path.join(work, base + "-plain.xlsx")
            said = export(book, plain)
            if said is None:
                continue
            written.append(plain)
            if said != [MACRO_LEFT]:
                fail(f"{name} as .xlsx: left out {said}")
            with zipfile.ZipFile(plain) as z:
                if "xl/vbaProject.bin" in z.namelist() or VBA_REL in z.read("xl/_rels/workbook.xml.rels").decode():
                    fail(f"{name} as .xlsx: carries the macro project")
                if MACRO_MAIN in z.read("[Content_Types].xml").decode():
                    fail(f"{name} as .xlsx: has the macro-enabled content type")

    outside(written, work)
    print(f"{len(written)} files written, {len(failures)} faults")
    return 1 if failures else 0


def outside(written, work):
    import openpyxl
    for path in written:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            try:
                wb = openpyxl.load_workbook(path, keep_vba=path.endswith(".xlsm"))
                if path.endswith(".xlsm") and wb.vba_archive is None:
                    fail(f"{path}: openpyxl finds no macro project")
            except Exception as e:  # noqa: BLE001 - any refusal is the fault
                fail(f"{path}: openpyxl cannot load it: {e}")
        run = subprocess.run(["ssconvert", path, path + ".csv"], capture_output=True, text=True, timeout=120)
        if run.returncode != 0 or not os.path.exists(path + ".csv"):
            fail(f"{path}: ssconvert cannot open it: {run.stderr.strip()[-300:]}")
    ods = os.path.join(work, "ods")
    profile = "file://" + os.path.join(work, "lo-profile")
    run = subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "ods",
                          "--outdir", ods] + written, capture_output=True, text=True, timeout=900)
    if run.returncode != 0:
        fail(f"LibreOffice: {run.stderr.strip()[-300:]}")
    for path in written:
        converted = os.path.join(ods, os.path.splitext(os.path.basename(path))[0] + ".ods")
        if not os.path.exists(converted):
            fail(f"{path}: LibreOffice made no ods")
            continue
        if "WithChartSheet" in path:
            with zipfile.ZipFile(converted) as z:
                if "table:data-pilot-table" not in z.read("content.xml").decode():
                    fail(f"{path}: the ods holds no pivot table")


if __name__ == "__main__":
    sys.exit(main())
