#!/usr/bin/python3
"""Small books, one per feature, through xlsx_write and then through the
outside readers that are installed: openpyxl loads each file without a
warning and finds its values, types, styles, sizes, merges, names and panes;
ssconvert and LibreOffice give the book's values as CSV; xmllint passes
every XML part. A reader that is not installed is skipped and said so."""

import csv
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import warnings
import zipfile

XLSX_WRITE = sys.argv[1]


def sheet(name, cells, **more):
    return dict(name=name, cells=cells, **more)


def cell(c, r, src, value=None, **more):
    out = dict(c=c, r=r, src=src, **more)
    if value is not None:
        out["value"] = value
    return out


# name: (book, openpyxl checks of the first sheet (cell, data_only value),
#        texts every CSV of the first sheet holds as cells, a tuple where
#        either is right)
BOOKS = {
    "values": (
        {"sheets": [sheet("Values", [
            cell(0, 0, "12", 12), cell(1, 0, "hello"), cell(2, 0, "TRUE"),
            cell(3, 0, "'007"), cell(4, 0, "-1.5e3"), cell(5, 0, "1,5", "1,5"),
            cell(0, 1, "0.30000000000000004", 0.30000000000000004),
            cell(1, 1, "__QIROSHEET_RESULT_0__"), cell(2, 1, "'"), cell(3, 1, "_xFFFF_"),
        ])]},
        {"A1": 12, "B1": "hello", "C1": True, "D1": "007", "E1": -1500, "F1": "1,5",
         "A2": 0.30000000000000004, "B2": "__QIROSHEET_RESULT_0__", "C2": "", "D2": "_xFFFF_"},
        ["12", "hello", "TRUE", "007", "-1500", "1,5", "__QIROSHEET_RESULT_0__"],
    ),
    "cached": (
        {"sheets": [sheet("Cached", [
            cell(0, 0, "2", 2), cell(1, 0, "3", 3),
            cell(0, 1, "=A1+B1", 5),
            cell(1, 1, "=0.1+0.2", 0.30000000000000004),
            cell(2, 1, "=A1&\"x\"", "2x"),
            cell(3, 1, "=A1>1", True),
            cell(4, 1, "=A1/0", {"error": "#DIV/0!"}),
            cell(5, 1, "=A1*7", pending=True),
            cell(6, 1, "=A1:B1*2", 4, array_ref={"range": [6, 1, 7, 1], "dynamic": False}),
            cell(7, 1, "6", 6),
            cell(0, 2, "=unique(A1:B1)", 2, array_ref={"range": [0, 2, 1, 2], "dynamic": True}),
            cell(1, 2, "3", 3),
            cell(2, 2, "=xlookup(2,A1:B1,A1:B1)", 2),
            cell(3, 2, "=concat(\"a\",\"b\")", "ab"),
        ])]},
        {"A2": 5, "B2": 0.30000000000000004, "C2": "2x", "D2": True, "E2": "#DIV/0!",
         "F2": None, "G2": 4, "H2": 6, "A3": 2, "C3": 2, "D3": "ab"},
        ["5", "2x", "TRUE", "#DIV/0!", "ab"],
    ),
    "styles": (
        {"sheets": [sheet("Styles", [
            cell(0, 0, "bold", style={"b": True, "fill": "#FFEB9C", "color": "#C00000"}),
            cell(1, 0, "1234.5", 1234.5, style={"fmt": "number", "dp": 1}),
            cell(2, 0, "45000", 45000, style={"fmt": "date"}),
            cell(3, 0, "0.25", 0.25, style={"fmt": "percent"}),
            cell(4, 0, "edge", style={"borders": {"t": "thin", "b": "double:#c23049"}, "rot": 45}),
            cell(0, 1, "rich", style={"rich": [{"t": "ri", "b": True}, {"t": "ch", "i": True}]}),
            cell(1, 1, "big", style={"size": 20, "font": "Courier New"}),
            cell(2, 1, "'0123", style={"qp": True}),
        ])], "defaults": {"font_name": "Arial", "font_size": 10}},
        {"A1": "bold", "B1": 1234.5, "D1": 0.25, "A2": "rich", "C2": "0123"},
        ["bold", ("1,234.5", "1234.5"), ("2023-03-15", "2023/03/15"), ("25%", "0.25"), "rich",
         "big"],
    ),
    "layout": (
        {"sheets": [sheet("Layout", [
            cell(0, 0, "merged", style={"align": "center"}), cell(1, 0, "covered"),
            cell(3, 3, "after"),
        ], merges=[[0, 0, 1, 1], [1, 1, 2, 2]], widths={"0": 120, "3": 40}, heights={"3": 40},
            frozen={"rows": 1, "cols": 1}, default_col_px=80, hidden_rows=[5],
            row_levels={"6": 1, "7": 1}, tab_color="#00FF00")]},
        {"A1": "merged", "B1": None, "D4": "after"},
        ["merged", "after"],
    ),
    "names": (
        {"sheets": [sheet("Data", [cell(0, 0, "1", 1), cell(0, 1, "2", 2),
                                   cell(1, 0, "=SUM(Total)", 3)]),
                    sheet("Q1 Sales", [cell(0, 0, "x")]),
                    sheet("Secret", [cell(0, 0, "y")], hidden=True, very_hidden=True),
                    sheet("data", [cell(0, 0, "z")], hidden=True)],
         "names": [{"name": "Total", "sheet": "Data", "c1": 0, "r1": 0, "c2": 0, "r2": 1},
                   {"name": "Everywhere", "c1": 0, "r1": 0, "c2": 0, "r2": 0}],
         "calc": {"xnames": [{"name": "Rate", "text": "0.05"}], "iterate": True}},
        {"A1": 1, "A2": 2, "B1": 3},
        ["1", "2", "3"],
    ),
    "notes": (
        {"sheets": [sheet("Notes", [
            cell(0, 0, "see", style={"note": {"text": "first\nsecond", "author": "Ann"}}),
            cell(1, 0, "web", style={"link": {"url": "https://example.org/", "tip": "go"}}),
            cell(2, 0, "here", style={"link": {"loc": "Notes!A1"}}),
        ])], "title": "Notes", "author": "Ann"},
        {"A1": "see", "B1": "web", "C1": "here"},
        ["see", "web", "here"],
    ),
}

failures = []


def fail(book, what):
    failures.append(f"{book}: {what}")


def check_openpyxl(name, path, expected, book):
    try:
        import openpyxl
    except ImportError:
        return False
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        try:
            wb = openpyxl.load_workbook(path, data_only=True)
            wf = openpyxl.load_workbook(path)
        except Exception as e:  # a warning is a failure too
            fail(name, f"openpyxl: {e!r}")
            return True
    ws = wb.worksheets[0]
    for ref, want in expected.items():
        got = ws[ref].value
        if got != want or type(got) is not type(want):
            fail(name, f"openpyxl {ref}: {got!r} for {want!r}")
    if [s.title for s in wb.worksheets][0] != book["sheets"][0]["name"]:
        fail(name, "openpyxl: first sheet's name")
    fws = wf.worksheets[0]
    if name == "cached":
        if fws["C3"].value != "=_xlfn.XLOOKUP(2,A1:B1,A1:B1)":
            fail(name, f"openpyxl formula C3: {fws['C3'].value!r}")
        if fws["B2"].value != "=0.1+0.2":
            fail(name, f"openpyxl formula B2: {fws['B2'].value!r}")
    if name == "styles":
        a1 = fws["A1"]
        if not a1.font.b or a1.fill.fgColor.rgb != "FFFFEB9C" or a1.font.color.rgb != "FFC00000":
            fail(name, "openpyxl: A1 look")
        if fws["B1"].number_format != "#,##0.0" or fws["D1"].number_format != "0%":
            fail(name, f"openpyxl: number formats {fws['B1'].number_format} {fws['D1'].number_format}")
        if fws["E1"].border.bottom.style != "double" or fws["E1"].alignment.textRotation != 45:
            fail(name, "openpyxl: E1 border or rotation")
        if fws["B2"].font.sz != 20 or fws["B2"].font.name != "Courier New":
            fail(name, "openpyxl: B2 font")
        if not fws["C2"].quotePrefix or fws["B2"].quotePrefix:
            fail(name, "openpyxl: quote prefix")
        if wf._fonts[0].name != "Arial" or wf._fonts[0].sz != 10:
            fail(name, "openpyxl: default font")
    if name == "layout":
        if [str(r) for r in fws.merged_cells.ranges] != ["A1:B2"]:
            fail(name, f"openpyxl merges {fws.merged_cells.ranges}")
        if fws.freeze_panes != "B2":
            fail(name, f"openpyxl panes {fws.freeze_panes}")
        if abs(fws.column_dimensions["A"].width - 17.14) > 0.01:
            fail(name, f"openpyxl width A {fws.column_dimensions['A'].width}")
        if fws.row_dimensions[4].height != 30:
            fail(name, f"openpyxl height 4 {fws.row_dimensions[4].height}")
        if not fws.row_dimensions[6].hidden or fws.row_dimensions[7].outline_level != 1:
            fail(name, "openpyxl hidden or grouped rows")
        if fws.sheet_properties.tabColor.rgb != "FF00FF00":
            fail(name, "openpyxl tab colour")
    if name == "names":
        states = [s.sheet_state for s in wf.worksheets]
        if states != ["visible", "visible", "veryHidden", "hidden"]:
            fail(name, f"openpyxl states {states}")
        titles = [s.title for s in wf.worksheets]
        if titles != ["Data", "Q1 Sales", "Secret", "data (2)"]:
            fail(name, f"openpyxl titles {titles}")
        local = [(d.name, d.localSheetId, d.attr_text) for d in wf.defined_names.definedName]
        want = {("Total", 0, "Data!$A$1:$A$2"), ("Rate", None, "0.05"),
                ("Everywhere", 0, "Data!$A$1"), ("Everywhere", 1, "'Q1 Sales'!$A$1"),
                ("Everywhere", 2, "Secret!$A$1"), ("Everywhere", 3, "'data (2)'!$A$1")}
        if set(local) != want:
            fail(name, f"openpyxl names {sorted(local, key=str)}")
    if name == "notes":
        if fws["A1"].comment is None or fws["A1"].comment.author != "Ann":
            fail(name, "openpyxl note")
        if fws["B1"].hyperlink is None or fws["B1"].hyperlink.target != "https://example.org/":
            fail(name, "openpyxl link")
        if wf.properties.title != "Notes" or wf.properties.creator != "Ann":
            fail(name, "openpyxl properties")
    return True


def csv_cells(text):
    return {c.strip() for row in csv.reader(io.StringIO(text)) for c in row}


def check_csv(name, reader, text, wanted):
    cells = csv_cells(text)
    for w in wanted:
        # A tuple: the readers write a formatted or a plain value.
        if not (cells & set(w) if isinstance(w, tuple) else w in cells):
            fail(name, f"{reader}: {w!r} not among {sorted(cells)}")


def check_xmllint(name, path):
    if not shutil.which("xmllint"):
        return False
    with zipfile.ZipFile(path) as z:
        for part in z.namelist():
            if not (part.endswith(".xml") or part.endswith(".rels") or part.endswith(".vml")):
                continue
            r = subprocess.run(["xmllint", "--noout", "-"], input=z.read(part),
                               capture_output=True)
            if r.returncode != 0:
                fail(name, f"xmllint {part}: {r.stderr.decode(errors='replace')[:300]}")
    return True


def main():
    work = tempfile.mkdtemp(prefix="xlsx-outside-")
    try:
        files = {}
        for name, (book, _, _) in BOOKS.items():
            src = os.path.join(work, name + ".json")
            with open(src, "w") as f:
                json.dump(book, f)
            out = os.path.join(work, name + ".xlsx")
            r = subprocess.run([XLSX_WRITE, src, out], capture_output=True, text=True)
            if r.returncode != 0:
                fail(name, f"xlsx_write: {r.stderr.strip()}")
                continue
            files[name] = out
        ran = {"openpyxl": False, "xmllint": False, "ssconvert": False, "libreoffice": False}
        for name, path in files.items():
            ran["openpyxl"] |= check_openpyxl(name, path, BOOKS[name][1], BOOKS[name][0])
            ran["xmllint"] |= check_xmllint(name, path)
        if shutil.which("ssconvert"):
            ran["ssconvert"] = True
            for name, path in files.items():
                out = os.path.join(work, name + ".gnumeric.csv")
                r = subprocess.run(["ssconvert", "--export-type=Gnumeric_stf:stf_csv", path, out],
                                   capture_output=True, text=True, timeout=120)
                if r.returncode != 0 or not os.path.exists(out):
                    fail(name, f"ssconvert: {r.stderr.strip()[:300]}")
                    continue
                check_csv(name, "ssconvert", open(out, encoding="utf-8").read(), BOOKS[name][2])
        office = shutil.which("soffice") or shutil.which("libreoffice")
        if office:
            ran["libreoffice"] = True
            lo_out = os.path.join(work, "lo")
            profile = "file://" + os.path.join(work, "lo-profile")
            r = subprocess.run([office, f"-env:UserInstallation={profile}", "--headless",
                                "--convert-to", "csv", "--outdir", lo_out] + list(files.values()),
                               capture_output=True, text=True, timeout=300)
            for name in files:
                out = os.path.join(lo_out, name + ".csv")
                if not os.path.exists(out):
                    fail(name, f"libreoffice: no CSV ({r.stderr.strip()[:300]})")
                    continue
                check_csv(name, "libreoffice", open(out, encoding="utf-8").read(), BOOKS[name][2])
        for reader, did in ran.items():
            if not did:
                print(f"skipped: {reader} is not installed")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print(f)
    print(f"{len(BOOKS)} books, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
