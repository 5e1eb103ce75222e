#!/usr/bin/env python3
"""Outside workbooks with charts through the host's import, the page's
builds (tests/js/helpers/page-book.js) and the export (xlsx_write): every
kept chart goes back as Excel wrote it, byte for byte outside its caches,
its cache points equal to Excel's, its style and colour parts carried
along with their bytes; an edited cell shows in the chart's cache as
openpyxl reads it; a chart given another type, or a series pointed at
another rectangle, goes out in the writer's rendering. openpyxl opens
every result and LibreOffice converts each to PDF.

usage: corpus_charts.py XLSX_WRITE CORPUS_FOLDER WORK_FOLDER
"""

import json
import os
import posixpath
import re
import shutil
import subprocess
import sys
import warnings
import zipfile

from book_cells import as_records

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGE_BOOK = os.path.join(ROOT, "tests", "js", "helpers", "page-book.js")

# How many of each file's charts go back as Excel wrote them, found by hand.
FILES = {
    "poi/123233_charts.xlsx": 4,
    "poi/60509.xlsx": 1,
    # The second chart names its series with plain words in a reference's
    # place, which the chart reader takes as reference texts: the book's
    # names are texts, so that chart goes out in the writer's rendering.
    "poi/clone_sheet.xlsx": 1,
    "poi/45540_classic_Header.xlsx": 2,
    "poi/chartTitle_noTitle.xlsx": 1,
}
# readers/issue252.xlsx is refused whole by the import, so it has no chart
# to keep. poi/123233_charts.xlsx holds no caches, so none is written.

CACHE = re.compile(r"<(?:(\w+):)?(numCache|strCache|multiLvlStrCache)\b[^>]*?(?:/>|>.*?</(?:\1:)?\2>)", re.S)
POINT = re.compile(r"<(?:\w+:)?pt idx=\"(\d+)\"[^>]*>\s*<(?:\w+:)?v>(.*?)</(?:\w+:)?v>", re.S)

failures = []


def fail(text):
    failures.append(text)
    print("FAIL " + text)


def outside_caches(text):
    return CACHE.sub("", text)


def caches(text):
    """Each cache's kind and points, in document order."""
    out = []
    for m in CACHE.finditer(text):
        points = {}
        for idx, v in POINT.findall(m.group(0)):
            points[int(idx)] = v
        out.append((m.group(2), points))
    return out


def same_point(kind, a, b):
    # Excel writes 15 significant digits, the export the shortest text that
    # reads back as the same number.
    if kind == "numCache":
        try:
            return abs(float(a) - float(b)) <= 1e-14 * max(abs(float(a)), 1.0)
        except ValueError:
            return False
    return a == b


def rels_of(z, part):
    folder, name = posixpath.split(part)
    path = posixpath.join(folder, "_rels", name + ".rels")
    if path not in z.namelist():
        return {}
    out = {}
    for m in re.finditer(r"<Relationship ([^>]*)/>", z.read(path).decode()):
        attrs = dict(re.findall(r'(\w+)="([^"]*)"', m.group(1)))
        out[attrs["Type"].rsplit("/", 1)[-1]] = posixpath.normpath(posixpath.join(folder, attrs["Target"]))
    return out


def chart_parts(z):
    return [n for n in z.namelist() if re.fullmatch(r"xl/charts/chart\d+\.xml", n)]


def kept_back(name, original, out_path):
    """The exported chart parts that are an original's, outside caches."""
    found = 0
    with zipfile.ZipFile(original) as src, zipfile.ZipFile(out_path) as z:
        originals = {p: src.read(p).decode() for p in chart_parts(src)}
        types = z.read("[Content_Types].xml").decode()
        for part in chart_parts(z):
            text = z.read(part).decode()
            match = [p for p, t in originals.items() if outside_caches(t) == outside_caches(text)]
            if not match:
                continue
            found += 1
            want = caches(originals[match[0]])
            got = caches(text)
            if [k for k, _ in want] != [k for k, _ in got]:
                fail(f"{name}: {part} has caches {[k for k, _ in got]}, Excel's {[k for k, _ in want]}")
            for (kind, a), (_, b) in zip(want, got):
                if a.keys() != b.keys() or not all(same_point(kind, a[i], b[i]) for i in a):
                    fail(f"{name}: {part} caches {b}, Excel {a}")
            # Style and colour parts: the original's bytes under new names.
            mine, theirs = rels_of(z, part), rels_of(src, match[0])
            if mine.keys() != theirs.keys():
                fail(f"{name}: {part} relates {sorted(mine)}, Excel's {sorted(theirs)}")
            for kind, target in mine.items():
                if target not in z.namelist() or z.read(target) != src.read(theirs[kind]):
                    fail(f"{name}: {part}'s {kind} part is not the original's")
                elif f'PartName="/{target}"' not in types:
                    fail(f"{name}: {target} has no content type")
    return found


def export(book, out):
    run = subprocess.run([XLSX_WRITE, book, out], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        fail(f"{out}: the export failed: {run.stderr.strip()}")
        return False
    return True


def kept_charts(book):
    for sheet in book["sheets"]:
        for chart in sheet.get("charts", []):
            if chart.get("kept") is not None:
                yield sheet, chart


def cell_at(sheet, c, r):
    for cell in sheet["cells"]:
        if cell["c"] == c and cell["r"] == r:
            return cell
    return None


def edited_cell(work, base, book, exported):
    """The first number a kept chart reads, made 4242.5: openpyxl finds it
    in that chart's cache (only where the charts carry caches)."""
    with zipfile.ZipFile(exported) as z:
        if not any("numCache" in z.read(p).decode() for p in chart_parts(z)):
            return None
    for sheet, chart in kept_charts(book):
        for s in chart["series"]:
            v = s["values"]
            target = next((sh for sh in book["sheets"] if sh["name"] == v["sheet"]), None)
            cell = target and cell_at(target, v["c1"], v["r1"])
            if not cell or not isinstance(cell.get("value"), (int, float)) or str(cell.get("src", "")).startswith("="):
                continue
            cell["src"] = "4242.5"
            cell["value"] = 4242.5
            path = os.path.join(work, base + "-edited.json")
            with open(path, "w") as f:
                json.dump(book, f)
            out = os.path.join(work, base + "-edited.xlsx")
            if not export(path, out):
                return None
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                import openpyxl
                wb = openpyxl.load_workbook(out)
            seen = []
            for ws in wb.worksheets:
                for ch in ws._charts:
                    for ser in ch.series:
                        values = ser.val or getattr(ser, "yVal", None)
                        ref = values and values.numRef
                        if ref and ref.numCache:
                            seen += [p.v for p in ref.numCache.pt]
            if 4242.5 not in seen:
                fail(f"{base}: openpyxl finds no 4242.5 in the charts' caches")
            return out
    return None


def changed(work, base, book, original, how):
    """The book's kept charts changed: none of them goes back."""
    book = json.loads(json.dumps(book))
    for _, chart in kept_charts(book):
        if how == "type":
            chart["type"] = "line" if chart["type"] != "line" else "column"
        else:
            v = chart["series"][0]["values"]
            v["r2"] = v["r2"] + 1
    path = os.path.join(work, f"{base}-{how}.json")
    with open(path, "w") as f:
        json.dump(book, f)
    out = os.path.join(work, f"{base}-{how}.xlsx")
    if not export(path, out):
        return None
    if kept_back(base, original, out):
        fail(f"{base}: a chart with another {how} went back as Excel wrote it")
    return out


def main():
    global XLSX_WRITE
    XLSX_WRITE, corpus, work = sys.argv[1], sys.argv[2], sys.argv[3]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    written = []
    for name, count in FILES.items():
        src = os.path.join(corpus, name)
        base = name.replace("/", "_").rsplit(".", 1)[0]
        book_path = os.path.join(work, base + ".json")
        run = subprocess.run(["node", PAGE_BOOK, src, book_path], capture_output=True, text=True, timeout=300)
        if run.returncode != 0:
            fail(f"{name}: the page build failed: {run.stderr.strip()[-300:]}")
            continue
        out = os.path.join(work, base + ".xlsx")
        if not export(book_path, out):
            continue
        written.append(out)
        got = kept_back(name, src, out)
        if got != count:
            fail(f"{name}: {got} charts went back as Excel wrote them, not {count}")
        with open(book_path) as f:
            book = as_records(json.load(f))
        edited = edited_cell(work, base, book, out)
        if edited:
            written.append(edited)
        for how in ("type", "range"):
            other = changed(work, base, book, src, how)
            if other:
                written.append(other)

    for path in written:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            try:
                import openpyxl
                openpyxl.load_workbook(path)
            except Exception as e:  # noqa: BLE001 - any refusal is the fault
                fail(f"{path}: openpyxl cannot load it: {e}")
    pdf = os.path.join(work, "pdf")
    profile = "file://" + os.path.join(work, "lo-profile")
    run = subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf",
                          "--outdir", pdf] + written, capture_output=True, text=True, timeout=900)
    if run.returncode != 0:
        fail(f"LibreOffice: {run.stderr.strip()[-300:]}")
    for path in written:
        if not os.path.exists(os.path.join(pdf, os.path.splitext(os.path.basename(path))[0] + ".pdf")):
            fail(f"{path}: LibreOffice made no PDF")
    print(f"{len(written)} files written, {len(failures)} faults")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
