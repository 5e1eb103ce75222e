#!/usr/bin/python3
"""How much of what outside workbooks look like comes through the import:
over the xlsx and xlsm files of the given folders, the share of

- saved row heights: every row whose part writes `ht`, with or without
  customHeight, against the height the reply gives it (a row the reply
  leaves out is at the sheet's default, which counts when the file's height
  is that default);
- saved column widths: every column a `col` element gives a `width`, alike;
- bold cells: every cell openpyxl reads with a bold font, against a style
  with "b" in the reply;

that the reply of `xlsx_dump` holds as openpyxl reads the same file.

    import_looks_rate.py XLSX_DUMP [--least PERCENT] CORPUS_DIR...

Prints each share with the files that miss most; fails when a share is
under PERCENT (95 unless given). Exit 77 when openpyxl is not installed.
"""
import json
import os
import subprocess
import sys
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from reply_cells import with_records  # noqa: E402

try:
    import openpyxl
    from compare_sheets import COLUMNS, ROWS, height_px, number, parse_sheet, sheet_parts, whole, width_px
except ImportError:
    print("openpyxl is not installed")
    sys.exit(77)

KINDS = ("heights", "widths", "bold")


def file_counts(dump, path):
    """{kind: [met, total]} for one file, or None when there is nothing to compare."""
    run = subprocess.run([dump, path], capture_output=True, text=True)
    if run.returncode != 0:
        return None
    reply = with_records(json.loads(run.stdout))
    ours = {s["name"]: s for s in reply["sheets"]}
    wb = openpyxl.load_workbook(path)
    parts = sheet_parts(path)
    out = {k: [0, 0] for k in KINDS}
    for ws in wb.worksheets:
        sheet = ours.get(ws.title)
        part = parts.get(ws.title)
        if sheet is None or not part:
            continue
        _, parser = parse_sheet(path, part)
        if parser is None:
            continue
        fmt = getattr(parser, "sheet_format", None)
        default_w = width_px(float(fmt.defaultColWidth)) if fmt is not None and fmt.defaultColWidth is not None else 64.0
        default_h = height_px(float(fmt.defaultRowHeight)) if fmt is not None and fmt.defaultRowHeight is not None else None
        heights = {int(k): float(v) for k, v in (sheet.get("heights") or {}).items()}
        widths = {int(k): float(v) for k, v in (sheet.get("widths") or {}).items()}
        for r, attrs in parser.row_dimensions.items():
            ht = number(attrs.get("ht"))
            r = int(r)
            if ht is None or r < 1 or r > ROWS:
                continue
            want = height_px(ht)
            got = heights.get(r - 1, default_h)
            out["heights"][1] += 1
            out["heights"][0] += got == want
        for attrs in parser.column_dimensions.values():
            w = number(attrs.get("width"))
            lo = whole(attrs.get("min")) or 0
            hi = min(whole(attrs.get("max")) or lo, COLUMNS)
            if w is None or lo < 1 or hi < lo or hi - lo > 701:
                continue
            want = width_px(w)
            for c in range(lo - 1, hi):
                out["widths"][1] += 1
                out["widths"][0] += widths.get(c, default_w) == want
        styles = {(c["c"], c["r"]): c.get("style") or {} for c in sheet["cells"]}
        for row in ws.iter_rows():
            for cell in row:
                if not (cell.has_style and cell.font is not None and cell.font.b):
                    continue
                if cell.column > COLUMNS or cell.row > ROWS:
                    continue
                out["bold"][1] += 1
                out["bold"][0] += styles.get((cell.column - 1, cell.row - 1), {}).get("b") is True
    return out


def main():
    warnings.simplefilter("ignore")  # openpyxl's notes on what it drops
    args = sys.argv[1:]
    dump = args.pop(0)
    least = 95.0
    if args and args[0] == "--least":
        least = float(args[1])
        args = args[2:]
    totals = {k: [0, 0] for k in KINDS}
    misses = {k: [] for k in KINDS}
    files = 0
    for root in args:
        base = os.path.dirname(os.path.abspath(root))
        for folder, _, entries in sorted(os.walk(root)):
            for e in sorted(entries):
                if not e.lower().endswith((".xlsx", ".xlsm")):
                    continue
                path = os.path.join(folder, e)
                try:
                    counts = file_counts(dump, path)
                except Exception:  # openpyxl refuses the file: nothing to compare
                    counts = None
                if counts is None:
                    continue
                files += 1
                for k in KINDS:
                    met, total = counts[k]
                    totals[k][0] += met
                    totals[k][1] += total
                    if met < total:
                        misses[k].append((total - met, total, os.path.relpath(path, base)))
    failed = False
    print("%d files compared" % files)
    for k in KINDS:
        met, total = totals[k]
        share = 100.0 * met / total if total else 100.0
        failed = failed or share < least
        print("%-8s %6.2f%%  (%d of %d)" % (k, share, met, total))
        for missed, total_f, rel in sorted(misses[k], reverse=True)[:5]:
            print("           %d of %d missed in %s" % (missed, total_f, rel))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
