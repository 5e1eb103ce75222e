#!/usr/bin/python3
"""Charts through xlsx_write, read back by openpyxl and LibreOffice.

1. Test workbooks with every chart type, combined plots, secondary axes and
   bad input are written by xlsx_write; openpyxl loads each and reads, plot
   by plot, the chart type, the series references and the axis ids the
   record asks for: combined series in a plot of their own kind on the
   primary axes, secondary series on a second pair of axes whose value axis
   stands at the right, crossing at the maximum, over a deleted horizontal
   axis.
2. Titles, names and alternative texts holding control characters are
   written without them, and the file opens in openpyxl and LibreOffice.
3. LibreOffice converts every workbook to PDF, and pdftoppm makes PNGs of
   the pages, kept in OUT_DIR to be looked at.

   charts_check.py XLSX_WRITE OUT_DIR"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import warnings
import zipfile

import openpyxl

XLSX_WRITE, OUT = sys.argv[1:3]
warnings.simplefilter("ignore")

DATA = "My Data"
QUOTED = "'My Data'"


def ref(c1, r1, c2, r2, sheet=DATA):
    return {"sheet": sheet, "c1": c1, "r1": r1, "c2": c2, "r2": r2}


def col_letter(c):
    return chr(ord("A") + c)


def ref_text(c, first=1, last=8):
    return "%s!$%s$%d:$%s$%d" % (QUOTED, col_letter(c), first + 1, col_letter(c), last + 1)


def series(col, **extra):
    s = {"values": ref(col, 1, col, 8), "categories": ref(0, 1, 0, 8), "name_ref": ref(col, 0, col, 0)}
    s.update(extra)
    return s


def chart(n, **members):
    # Two charts side by side per band of 16 rows.
    row, col = (n // 2) * 16 + 10, (n % 2) * 8
    c = {"from": [col, row, 0, 0], "to": [col + 7, row + 15, 0, 0]}
    c.update(members)
    return c


def data_cells():
    cells = []
    for r in range(9):
        for c in range(6):
            src = ("Month" if c == 0 else "S%d" % c) if r == 0 else str(r if c == 0 else (r * (c + 1)) % 17 + c * 3)
            cells.append({"c": c, "r": r, "src": src})
    return cells


# name: the charts, each with the plots openpyxl should read: (class,
# barDir or None, grouping or None, [value column, ...], secondary).
BOOKS = {
    "types": [
        (dict(type="column", title="Column", series=[series(1), series(2)]),
         [("BarChart", "col", "clustered", [1, 2], False)]),
        (dict(type="bar", stacked="stacked", title="Stacked bar", series=[series(1), series(2)]),
         [("BarChart", "bar", "stacked", [1, 2], False)]),
        (dict(type="line", title="Line", series=[series(1), series(2)]),
         [("LineChart", None, "standard", [1, 2], False)]),
        (dict(type="area", stacked="percent", title="Percent area", series=[series(1), series(2)]),
         [("AreaChart", None, "percentStacked", [1, 2], False)]),
        (dict(type="pie", title="Pie", series=[series(1)]), [("PieChart", None, None, [1], False)]),
        (dict(type="donut", title="Donut", series=[series(2)]), [("DoughnutChart", None, None, [2], False)]),
        (dict(type="scatter", title="Scatter", series=[series(1), series(2)]),
         [("ScatterChart", None, None, [1, 2], False)]),
        (dict(type="scatter", title="Scatter without categories", series=[series(1), {"values": ref(2, 1, 2, 8)}]),
         [("LineChart", None, "standard", [1, 2], False)]),
    ],
    "combined": [
        (dict(type="column", title="Column, line and area",
              series=[series(1, colour="#c33"), series(2, kind="line", colour="#2a6"), series(3, kind="area")]),
         [("BarChart", "col", "clustered", [1, 3], False), ("LineChart", None, "standard", [2], False)]),
        (dict(type="line", title="Line and column", series=[series(1), series(2, kind="column"), series(3)]),
         [("LineChart", None, "standard", [1, 3], False), ("BarChart", "col", "clustered", [2], False)]),
        (dict(type="scatter", title="Scatter and line", series=[series(1), series(2, kind="line")]),
         [("ScatterChart", None, None, [1], False), ("LineChart", None, "standard", [2], False)]),
        (dict(type="bar", title="Bar keeps one plot", series=[series(1, kind="line", secondary=True), series(2)]),
         [("BarChart", "bar", "clustered", [1, 2], False)]),
    ],
    # A scatter plot sharing the category axis of a column, line or area
    # plot, as Excel writes such a combination.
    "scatter-mixed": [
        (dict(type="area", title="Area and scatter", series=[series(1), series(2, kind="scatter")]),
         [("AreaChart", None, "standard", [1], False), ("ScatterChart", None, None, [2], False)]),
        (dict(type="column", title="Column and secondary scatter",
              series=[series(1), series(2, kind="scatter", secondary=True)]),
         [("BarChart", "col", "clustered", [1], False), ("ScatterChart", None, None, [2], True)]),
    ],
    "secondary": [
        (dict(type="line", title="Secondary line", y2={"title": "Right axis", "min": 0, "max": 40},
              series=[series(1), series(2, secondary=True)]),
         [("LineChart", None, "standard", [1], False), ("LineChart", None, "standard", [2], True)]),
        (dict(type="column", title="Four plots",
              series=[series(1), series(2, secondary=True), series(3, kind="line"), series(4, kind="line", secondary=True)]),
         [("BarChart", "col", "clustered", [1], False), ("BarChart", "col", "clustered", [2], True),
          ("LineChart", None, "standard", [3], False), ("LineChart", None, "standard", [4], True)]),
        (dict(type="scatter", title="Scatter on two axes", y2={"title": "Second"},
              series=[series(1), series(2, secondary=True)]),
         [("ScatterChart", None, None, [1], False), ("ScatterChart", None, None, [2], True)]),
    ],
    "bad-input": [
        (dict(type="line", title="Bell\u0007 and\u0001 tab\there", y2={"title": "Y2\u0002"},
              series=[{"values": ref(1, 1, 1, 8), "name": "==Name\u0003 with\u001f controls"},
                      series(2, secondary=True), {"values": ref(3, 1, 3, 8, "Gone")}]),
         [("LineChart", None, "standard", [1], False), ("LineChart", None, "standard", [2], True)]),
        (dict(type="column", title="x" * 300, legend="bottom", series=[series(1)]),
         [("BarChart", "col", "clustered", [1], False)]),
        (dict(type="column", title="Left out", series=[{"values": ref(1, 1, 1, 8, "Gone")}]), []),
    ],
}


# Books openpyxl does not load, with the reason and the start of its error.
KNOWN = {
    "scatter-mixed": ("openpyxl takes a scatter plot only over two value axes and refuses one over a category axis",
                      "expected <class 'openpyxl.chart.axis.NumericAxis'>"),
}


def book_of(charts):
    return {"sheets": [{"name": DATA, "cells": data_cells(), "widths": {"0": 90},
                        "charts": [chart(i, **c) for i, c in enumerate(charts)]}]}


def ref_of(s, scatter):
    v = s.yVal if scatter else s.val
    return v.numRef.f if v is not None and v.numRef is not None else None


def check_book(name, path, expected):
    problems = []
    wb = openpyxl.load_workbook(path)
    ws = wb[DATA]
    charts = ws._charts
    wanted = [e for e in expected if e]
    if len(charts) != len(wanted):
        return ["%s: %d charts read, %d written" % (name, len(charts), len(wanted))]
    for n, (ch, plots) in enumerate(zip(charts, wanted)):
        where = "%s chart %d" % (name, n + 1)
        got = ch._charts
        if len(got) != len(plots):
            problems.append("%s: %d plots, wanted %d" % (where, len(got), len(plots)))
            continue
        primary = None
        for p, (cls, bar_dir, grouping, cols, secondary) in zip(got, plots):
            scatter = cls == "ScatterChart"
            if type(p).__name__ != cls:
                problems.append("%s: a %s, wanted %s" % (where, type(p).__name__, cls))
            if bar_dir and p.barDir != bar_dir:
                problems.append("%s: barDir %s" % (where, p.barDir))
            if grouping and getattr(p, "grouping", None) != grouping:
                problems.append("%s: grouping %s, wanted %s" % (where, getattr(p, "grouping", None), grouping))
            refs = [ref_of(s, scatter) for s in p.series]
            if refs != [ref_text(c) for c in cols]:
                problems.append("%s: series %s, wanted %s" % (where, refs, [ref_text(c) for c in cols]))
            if cls in ("PieChart", "DoughnutChart"):
                continue
            ids = tuple(a.val if hasattr(a, 'val') else a for a in p.axId)
            if primary is None:
                primary = ids
            if secondary:
                if ids == primary:
                    problems.append("%s: a secondary plot on the primary axes %s" % (where, ids))
                if p.y_axis.axPos != "r" or p.y_axis.crosses != "max" or not p.x_axis.delete:
                    problems.append("%s: secondary axes %s %s %s" % (where, p.y_axis.axPos, p.y_axis.crosses, p.x_axis.delete))
            elif ids != primary:
                problems.append("%s: a primary plot on axes %s, not %s" % (where, ids, primary))
    return problems


def control_characters(path):
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            text = z.read(info)
            if any(b < 0x20 and b not in (9, 10, 13) for b in text):
                return info.filename
    return None


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    work = tempfile.mkdtemp(prefix="qiro-charts-")
    problems = []
    try:
        written = []
        for name, charts in BOOKS.items():
            book = os.path.join(work, name + ".json")
            out = os.path.join(work, name + ".xlsx")
            with open(book, "w") as f:
                json.dump(book_of([c for c, _ in charts]), f)
            run = subprocess.run([XLSX_WRITE, book, out], capture_output=True, text=True)
            if run.returncode != 0:
                problems.append("%s not written: %s" % (name, run.stderr.strip()))
                continue
            written.append((name, out))
            try:
                problems += check_book(name, out, [p for _, p in charts])
                if name in KNOWN:
                    problems.append("%s is read by openpyxl now: take it off the known list" % name)
            except Exception as e:  # openpyxl's own refusal
                if name not in KNOWN or not str(e).startswith(KNOWN[name][1]):
                    problems.append("%s: openpyxl fails: %s: %s" % (name, type(e).__name__, e))
            bad = control_characters(out)
            if bad:
                problems.append("%s: %s holds a control character" % (name, bad))
        soffice = shutil.which("soffice")
        if soffice:
            profile = "file://" + os.path.join(work, "lo-profile")
            subprocess.run([soffice, "--headless", "--norestore", "-env:UserInstallation=" + profile,
                            "--convert-to", "pdf", "--outdir", OUT] + [p for _, p in written],
                           capture_output=True, timeout=600)
            for name, _ in written:
                pdf = os.path.join(OUT, name + ".pdf")
                if not os.path.exists(pdf) or os.path.getsize(pdf) == 0:
                    problems.append("%s: LibreOffice made no PDF" % name)
                elif shutil.which("pdftoppm"):
                    subprocess.run(["pdftoppm", "-png", "-r", "50", pdf, os.path.join(OUT, name)], check=False)
        else:
            print("LibreOffice is not installed: no PDFs")
        for name, path in written:
            shutil.copy(path, os.path.join(OUT, name + ".xlsx"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for p in problems:
        print(p)
    print("%d problems; PDFs and pages in %s" % (len(problems), OUT))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
