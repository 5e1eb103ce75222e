#!/usr/bin/python3
"""Every sheet of the corpus's xlsx and xlsm files as openpyxl reads it,
compared with the reply of `xlsx_dump`: per cell the look of its cell format
(number format, font, fill, border and alignment, as `xlsx_dump --formats`
gives it, which compare_looks.py holds against openpyxl's styles), and per
sheet the widths (width x 7), heights, hidden and grouped lines, merges,
frozen panes, page setup, print options, header, footer and breaks.

    compare_sheets.py XLSX_DUMP KNOWN_FILE CORPUS_DIR...

Each difference is a line "file<TAB>sheet<TAB>what"; the known ones, with
their reasons, are in KNOWN_FILE. A difference not listed there fails.
Exit 77 when openpyxl is not installed.
"""
import json
import os
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from reply_cells import with_records  # noqa: E402

try:
    import openpyxl
    from openpyxl.worksheet._reader import WorkSheetParser
except ImportError:
    print("openpyxl is not installed")
    sys.exit(77)

COLUMNS, ROWS = 16384, 1048576
counted = {"sheets": 0, "cells": 0}
# Keys a cell's style may hold beside its format's look.
OWN_KEYS = {"cs", "fmt", "rich", "link", "note", "pl"}


def half_up(v):
    return float(int(v + 0.5)) if v >= 0 else -float(int(-v + 0.5))


def width_px(chars):
    return half_up(min(max(chars, 0.0), 255.0) * 7)


def height_px(points):
    return half_up(min(max(points, 0.0), 409.0) * 96 / 72)


def sheet_parts(path):
    """Sheet name to its worksheet part, as the workbook names them."""
    wb = openpyxl.load_workbook(path, read_only=True)
    parts = {}
    for ws in wb.worksheets:
        parts[ws.title] = getattr(ws, "_worksheet_path", None) or getattr(ws, "worksheet_path", None)
    wb.close()
    return parts


class AnyStrings:
    """The shared strings as the sheet parser looks them up: only the formats matter here."""

    def __getitem__(self, index):
        return ""


def is_true(text):
    return text in ("1", "true")


def number(text):
    try:
        v = float(text)
    except (TypeError, ValueError):
        return None
    return v if v == v and abs(v) != float("inf") else None


def whole(text):
    return int(text) if text is not None and text.lstrip("+").isdigit() else None


def parse_sheet(path, part):
    """openpyxl's sheet parser over the part: (col, row) zero-based to the cell
    format index, and the parser with the columns' and rows' attributes as
    written (openpyxl's own dimensions drop customWidth and customHeight)."""
    out = {}
    with zipfile.ZipFile(path) as z:
        names = {n.lower(): n for n in z.namelist()}
        name = names.get(part.lstrip("/").lower())
        if not name:
            return out, None
        with z.open(name) as src:
            parser = WorkSheetParser(src, AnyStrings())
            for _, cells in parser.parse():
                for c in cells:
                    if c["style_id"]:
                        out[(c["column"] - 1, c["row"] - 1)] = c["style_id"]
    return out, parser


def expected_layout(ws, parser):
    """The sheet's layout as openpyxl reads it, in the reply's units."""
    widths, hidden_cols, col_levels = {}, set(), {}
    # A size saved without its custom flag is kept unless it is the sheet's default.
    fmt = getattr(parser, "sheet_format", None) if parser else None
    default_w = width_px(float(fmt.defaultColWidth)) if fmt is not None and fmt.defaultColWidth is not None else 64.0
    default_h = height_px(float(fmt.defaultRowHeight)) if fmt is not None and fmt.defaultRowHeight is not None else None
    for attrs in parser.column_dimensions.values() if parser else []:
        lo = whole(attrs.get("min")) or 0
        hi = min(whole(attrs.get("max")) or lo, COLUMNS)
        if lo < 1 or lo > COLUMNS or hi < lo:
            continue
        run = hi - lo <= 701
        width = number(attrs.get("width"))
        if width is not None and (is_true(attrs.get("customWidth")) or width_px(width) != default_w) and run:
            for c in range(lo, hi + 1):
                widths[c - 1] = width_px(width)
        if is_true(attrs.get("hidden")) and run:
            hidden_cols.update(range(lo - 1, hi))
        level = whole(attrs.get("outlineLevel")) or 0
        if 1 <= level <= 7 and run:
            for c in range(lo, hi + 1):
                col_levels[c - 1] = level
    heights, hidden_rows, row_levels = {}, set(), {}
    for r, attrs in parser.row_dimensions.items() if parser else []:
        r = int(r)
        if r < 1 or r > ROWS:
            continue
        ht = number(attrs.get("ht"))
        if ht is not None and (is_true(attrs.get("customHeight")) or height_px(ht) != default_h):
            heights[r - 1] = height_px(ht)
        if is_true(attrs.get("hidden")):
            hidden_rows.add(r - 1)
        level = whole(attrs.get("outlineLevel")) or 0
        if 1 <= level <= 7:
            row_levels[r - 1] = level
    merges = sorted([m.min_col - 1, m.min_row - 1, m.max_col - 1, m.max_row - 1] for m in ws.merged_cells.ranges
                    if m.max_col <= COLUMNS and m.max_row <= ROWS and (m.min_col, m.min_row) != (m.max_col, m.max_row))
    frozen = None
    view = ws.sheet_view
    pane = view.pane
    if pane is not None and pane.state in ("frozen", "frozenSplit") and (pane.xSplit or pane.ySplit):
        if not view.topLeftCell or view.topLeftCell == "A1":
            frozen = {"rows": min(int(pane.ySplit or 0), ROWS - 1), "cols": min(int(pane.xSplit or 0), COLUMNS - 1)}
    return {"widths": widths, "heights": heights, "hidden_cols": sorted(hidden_cols), "hidden_rows": sorted(hidden_rows),
            "col_levels": col_levels, "row_levels": row_levels, "merges": merges, "frozen": frozen}


def expected_page(ws, parser):
    # openpyxl's sheet gives default margins where the part has none; its parser does not.
    ps, po, pm = ws.page_setup, ws.print_options, getattr(parser, "page_margins", None)
    page = {}
    paper = int(ps.paperSize) if ps.paperSize not in (None, "") else None
    page["paper_size"] = paper if paper and 0 < paper < 256 else None
    page["landscape"] = ps.orientation == "landscape"
    scale = int(ps.scale) if ps.scale not in (None, "") else None
    page["scale"] = scale if scale is not None and scale != 100 and 0 <= scale < 65536 else None
    page["fit_to_page"] = bool(ws.sheet_properties.pageSetUpPr and ws.sheet_properties.pageSetUpPr.fitToPage)
    for key, v in (("fit_width", ps.fitToWidth), ("fit_height", ps.fitToHeight)):
        page[key] = int(v) if v not in (None, "") and 0 <= int(v) < 65536 else None
    margins = [pm.left, pm.right, pm.top, pm.bottom, pm.header, pm.footer] if pm is not None else None
    defaults = [0.7, 0.7, 0.75, 0.75, 0.3, 0.3]
    if margins is None or any(m is None for m in margins) or all(abs(m - d) <= 1e-9 for m, d in zip(margins, defaults)):
        margins = None
    page["margins"] = margins
    page["print_gridlines"] = bool(po.gridLines)
    page["print_headings"] = bool(po.headings)
    page["center_h"] = bool(po.horizontalCentered)
    page["center_v"] = bool(po.verticalCentered)
    page["row_breaks"] = [b.id for b in ws.row_breaks.brk if b.man and 1 <= b.id < ROWS][:1023]
    page["col_breaks"] = [b.id for b in ws.col_breaks.brk if b.man and 1 <= b.id < COLUMNS][:1023]
    header = ws.oddHeader
    footer = ws.oddFooter
    page["header"] = bool(header and (header.left.text or header.center.text or header.right.text))
    page["footer"] = bool(footer and (footer.left.text or footer.center.text or footer.right.text))
    return page


def our_page(sheet):
    p = sheet.get("page")
    keys = ("paper_size", "landscape", "scale", "fit_to_page", "fit_width", "fit_height", "margins", "print_gridlines",
            "print_headings", "center_h", "center_v", "row_breaks", "col_breaks")
    if not p:
        p = {"landscape": False, "fit_to_page": False, "print_gridlines": False, "print_headings": False,
             "center_h": False, "center_v": False, "row_breaks": [], "col_breaks": []}
    out = {k: p.get(k) for k in keys}
    out["header"] = bool(p.get("header"))
    out["footer"] = bool(p.get("footer"))
    return out


def close(a, b):
    if isinstance(a, float) or isinstance(b, float):
        return a is not None and b is not None and abs(a - b) < 1e-9
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(close(x, y) for x, y in zip(a, b))
    return a == b


def compare_file(dump, path):
    """Differences of one file: a list of (sheet, what, detail)."""
    run = subprocess.run([dump, path], capture_output=True, text=True)
    if run.returncode != 0:
        return [("*", "import", run.stderr.strip()[:80])]
    reply = with_records(json.loads(run.stdout))
    formats = subprocess.run([dump, path, "--formats"], capture_output=True, text=True)
    looks = [json.loads(l) for l in formats.stdout.splitlines()] if formats.returncode == 0 else []
    wb = openpyxl.load_workbook(path)
    parts = sheet_parts(path)
    ours = {s["name"]: s for s in reply["sheets"]}
    diffs = []
    for ws in wb.worksheets:
        sheet = ours.get(ws.title)
        if sheet is None:
            diffs.append((ws.title, "sheet", "not in the reply"))
            continue
        part = parts.get(ws.title)
        formats_of, parser = parse_sheet(path, part) if part else ({}, None)
        want = expected_layout(ws, parser)
        for key, theirs in want.items():
            got = sheet.get(key)
            if key == "frozen":
                if got != theirs:
                    diffs.append((ws.title, key, "ours %s, openpyxl's %s" % (json.dumps(got), json.dumps(theirs))))
            elif isinstance(theirs, dict):
                got = {int(k): v for k, v in (got or {}).items()}
                if set(got) != set(theirs) or any(not close(float(got[k]), float(theirs[k])) for k in theirs):
                    diffs.append((ws.title, key, "ours %d entries, openpyxl's %d" % (len(got), len(theirs))))
            elif key == "merges":
                if sorted(got or []) != theirs:
                    diffs.append((ws.title, key, "ours %d, openpyxl's %d" % (len(got or []), len(theirs))))
            elif got != theirs:
                diffs.append((ws.title, key, "ours %s, openpyxl's %s" % (json.dumps(got)[:40], json.dumps(theirs)[:40])))
        page_want, page_got = expected_page(ws, parser), our_page(sheet)
        for key in page_want:
            if not close(page_got.get(key), page_want[key]):
                diffs.append((ws.title, "page " + key, "ours %s, openpyxl's %s" % (json.dumps(page_got.get(key))[:40],
                                                                                   json.dumps(page_want[key])[:40])))
        # Per cell: the style holds its format's look and nothing else but the cell's own keys.
        styles = {(c["c"], c["r"]): c.get("style") or {} for c in sheet["cells"]}
        anchors = {(m[0], m[1]) for m in sheet.get("merges") or []}
        wrong = 0
        counted["sheets"] += 1
        counted["cells"] += len(formats_of)
        for pos, index in formats_of.items():
            if pos[0] >= COLUMNS or pos[1] >= ROWS:
                continue
            look = looks[index]["look"] if index < len(looks) else {}
            got = styles.get(pos, {})
            for k in set(look) | set(got):
                if k in OWN_KEYS and k not in look:
                    continue
                if k == "fmt" and got.get("fmt") == "date" and "fmt" not in look:
                    continue
                if k == "borders" and pos in anchors:
                    continue  # a merged area's outer borders move to its first cell
                if not close(got.get(k), look.get(k)) and not (isinstance(look.get(k), dict) and got.get(k) == look.get(k)):
                    wrong += 1
                    break
        if wrong:
            diffs.append((ws.title, "cell looks", "%d of %d styled cells" % (wrong, len(formats_of))))
    return diffs


def main():
    dump, known_file = sys.argv[1], sys.argv[2]
    known = {}
    for line in open(known_file, encoding="utf-8"):
        if line.strip() and not line.startswith("#"):
            f, sheet, what, reason = line.rstrip("\n").split("\t")
            known[(f, sheet, what)] = reason
    new, seen, files, sheets = [], set(), 0, 0
    for root in sys.argv[3:]:
        base = os.path.dirname(os.path.abspath(root))
        for folder, _, entries in sorted(os.walk(root)):
            for e in sorted(entries):
                if not e.lower().endswith((".xlsx", ".xlsm")):
                    continue
                path = os.path.join(folder, e)
                rel = os.path.relpath(path, base)
                try:
                    diffs = compare_file(dump, path)
                except Exception as err:  # openpyxl refuses the file: nothing to compare
                    diffs = [("*", "openpyxl", "refused: %s" % str(err)[:80])]
                files += 1
                for sheet, what, detail in diffs:
                    key = (rel, sheet, what)
                    seen.add(key)
                    if key not in known:
                        new.append("%s\t%s\t%s\t(%s)" % (rel, sheet, what, detail))
    by_reason = {}
    for k, reason in known.items():
        if k in seen:
            by_reason.setdefault(reason, []).append(k)
    print("%d files, %d sheets, %d styled cells compared, %d known differences" %
          (files, counted["sheets"], counted["cells"], len(known)))
    for reason, keys in sorted(by_reason.items(), key=lambda kv: -len(kv[1])):
        print("%4d  %s" % (len(keys), reason))
    for g in sorted(k for k in known if k not in seen):
        print("listed but no longer different: %s" % "\t".join(g))
    for n in new:
        print("new difference: " + n)
    print("%d new differences" % len(new))
    return 1 if new else 0


if __name__ == "__main__":
    sys.exit(main())
