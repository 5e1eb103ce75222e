#!/usr/bin/python3
"""Tables and cell comments of the import against openpyxl's reading of the
same files, and against LibreOffice's saving of them.

    tables_comments.py XLSX_DUMP [--libreoffice] CORPUS_DIR...

1. openpyxl writes a book with tables (header and totals rows, totals
   functions and labels, a calculated column, a built-in and a custom style,
   a filter with a condition, a second table whose name differs only in
   case) and legacy comments with authors. Its kept tables and notes must
   equal what openpyxl reads back, with the differences this import makes
   on purpose (listed below, in `expected_refusals`).
2. With --libreoffice, LibreOffice headless saves that book again as xlsx;
   the saved file imports to the same tables and notes but for what
   LibreOffice changes, which is printed.
3. Every xlsx of the corpus folders: each table openpyxl lists is kept (and
   then equal to openpyxl's) or counted as not kept on its sheet, with the
   reason printed by name; the legacy comments openpyxl counts are the notes
   placed plus the comments reported as not placed; each cell of threaded
   comments has one note holding every reply in order.

Prints one line per finding; exits 1 on a mismatch, 77 without openpyxl.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import warnings
import zipfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from reply_cells import with_records  # noqa: E402

try:
    import openpyxl
    from openpyxl.comments import Comment
    from openpyxl.utils import range_boundaries
    from openpyxl.worksheet.filters import AutoFilter, CustomFilter, CustomFilters, FilterColumn
    from openpyxl.worksheet.table import Table, TableFormula, TableStyleInfo
except ImportError:
    print("openpyxl is not installed")
    sys.exit(77)

warnings.simplefilter("ignore")

NOT_KEPT = "tables of a kind QiroSheet cannot keep"
NOT_PLACED = "cell comments QiroSheet could not place"
BUILTIN = re.compile(r"^TableStyle(Light([1-9]|1[0-9]|2[01])|Medium([1-9]|1[0-9]|2[0-8])|Dark([1-9]|1[01]))$")
VALID_NAME = re.compile(r"^[A-Za-z_\\\u0080-\U0010ffff][A-Za-z0-9_.\\\u0080-\U0010ffff]{0,254}$")
TOTALS = {"sum", "min", "max", "var", "count", "stdDev", "custom", "average", "countNums"}

failures = []


def fail(text):
    failures.append(text)
    print("MISMATCH " + text)


# ---- The book openpyxl writes

def make_book(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sales"
    ws.append(["Item", "Price", "Qty", "Value"])
    for n, p, q in [("Pen", 1.5, 10), ("Ink", 4, 3), ("Pad", 2.25, 8), ("Clip", 0.1, 100)]:
        ws.append([n, p, q, "=Sales[[#This Row],[Price]]*Sales[[#This Row],[Qty]]"])
    ws.append(["Total", "=SUBTOTAL(101,Sales[Price])", "=SUBTOTAL(109,Sales[Qty])", "=SUM(Sales[Value])"])
    t = Table(displayName="Sales", ref="A1:D6", totalsRowCount=1)
    t._initialise_columns()
    cols = t.tableColumns
    for col, title in zip(cols, ["Item", "Price", "Qty", "Value"]):
        col.name = title
    cols[0].totalsRowLabel = "Total"
    cols[1].totalsRowFunction = "average"
    cols[2].totalsRowFunction = "sum"
    cols[3].totalsRowFunction = "custom"
    cols[3].totalsRowFormula = TableFormula(attr_text="SUM(Sales[Value])")
    cols[3].calculatedColumnFormula = TableFormula(attr_text="Sales[[#This Row],[Price]]*Sales[[#This Row],[Qty]]")
    t.tableStyleInfo = TableStyleInfo(name="TableStyleMedium9", showRowStripes=True, showFirstColumn=True)
    condition = CustomFilters(customFilter=[CustomFilter(operator="greaterThan", val="5")])
    t.autoFilter = AutoFilter(ref="A1:D5", filterColumn=[FilterColumn(colId=2, customFilters=condition)])
    ws.add_table(t)
    ws["A2"].comment = Comment("Best seller", "Ann")
    ws["C3"].comment = Comment("Two lines\nof remark", "Bob")
    ws["F1"].comment = Comment("Outside the table", "Ann")

    ws2 = wb.create_sheet("Costs")
    ws2.append(["Cost", "Amount"])
    for i in range(3):
        ws2.append(["c%d" % i, i * 10])
    t2 = Table(displayName="Costs", ref="A1:B4")
    t2.tableStyleInfo = TableStyleInfo(name="Company Style", showColumnStripes=True)
    ws2.add_table(t2)
    ws2["D1"], ws2["E1"], ws2["D2"], ws2["E2"] = "Item", "Price", "x", 1
    ws2.add_table(Table(displayName="Salez", ref="D1:E2"))
    ws2["B3"].comment = Comment("A note on Costs", "Cy")
    # openpyxl refuses a second name in another case, as Excel does, when it
    # writes and when it reads; the file is made so by hand, as a damaged or
    # foreign file would be. openpyxl reads back its own save, NAME-own.xlsx.
    own = path[:-len(".xlsx")] + "-own.xlsx"
    wb.save(own)
    with zipfile.ZipFile(own) as src, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
        for info in src.infolist():
            data = src.read(info.filename)
            if info.filename.startswith("xl/tables/"):
                data = data.replace(b'"Salez"', b'"sales"')
            out.writestr(info, data)


# What this import leaves out of the made book on purpose, by (sheet, table).
expected_refusals = {("Costs", "Salez"): "named sales in the file, the name of Sales in another case"}


# ---- Reading both sides

def dump(xlsx_dump, path):
    out = subprocess.run([xlsx_dump, path], capture_output=True, timeout=120)
    if out.returncode != 0:
        return None
    return with_records(json.loads(out.stdout))


def loss(reply, what):
    for l in reply.get("lost", []):
        if l["what"] == what:
            return l["count"], l["detail"]
    return 0, ""


def formula_text(f):
    if f is None:
        return None
    text = getattr(f, "attr_text", None)
    return text if text else None


def expected_table(t):
    """The kept record of an openpyxl table, as this import writes it."""
    c1, r1, c2, r2 = range_boundaries(t.ref)
    info = t.tableStyleInfo
    style = info.name if info is not None and info.name and BUILTIN.match(info.name) else None
    flag = lambda name: bool(info is not None and getattr(info, name))
    return {
        "name": t.displayName or t.name or "",
        "range": [c1 - 1, r1 - 1, c2 - 1, r2 - 1],
        "header": t.headerRowCount in (None, 1),
        "totals": t.totalsRowCount == 1,
        "style": style,
        "first_col": flag("showFirstColumn"), "last_col": flag("showLastColumn"),
        "row_stripes": flag("showRowStripes"), "col_stripes": flag("showColumnStripes"),
        "autofilter": t.autoFilter is not None,
        "columns": [{
            "name": c.name or "",
            "total": c.totalsRowFunction if c.totalsRowFunction not in (None, "none") else None,
            "total_label": c.totalsRowLabel,
            "total_formula": formula_text(c.totalsRowFormula),
            "formula": formula_text(c.calculatedColumnFormula),
        } for c in t.tableColumns],
    }


def fold(name):
    return (name or "").lower()


def refusal_reason(t, seen):
    """Why this import leaves an openpyxl table out, in words, or None."""
    e = expected_table(t)
    width = e["range"][2] - e["range"][0] + 1
    rows = e["range"][3] - e["range"][1] + 1
    names = [fold(c["name"]) for c in e["columns"]]
    if t.tableType not in (None, "", "worksheet"):
        return "tableType " + t.tableType
    if t.connectionId is not None:
        return "a data connection"
    if any(c.xmlColumnPr is not None for c in t.tableColumns):
        return "XML-mapped columns"
    if not VALID_NAME.match(e["name"]) or re.match(r"^[A-Za-z]{1,3}[0-9]+$|^[RrCc]$|^[Rr][0-9]*[Cc]?[0-9]*$", e["name"]):
        return "a name Excel refuses for a table"
    if fold(e["name"]) in seen:
        return "its name repeats an earlier table's in any case"
    if width != len(e["columns"]):
        return "a range %d columns wide over %d columns" % (width, len(e["columns"]))
    if rows < (1 if e["header"] else 0) + (1 if e["totals"] else 0) + 1:
        return "no row besides the header and totals"
    if "" in names or len(set(names)) != len(names):
        return "an empty or repeated column name"
    if any(c["total"] not in (None,) + tuple(TOTALS) for c in e["columns"]):
        return "a totals function Excel does not write"
    if any(c["total"] == "custom" and not c["total_formula"] for c in e["columns"]):
        return "a custom total without its formula"
    if e["range"][2] > 16383 or e["range"][3] > 1048575:
        return "a range past the sheet's edge"
    return None


def notes_of(sheet):
    out = {}
    for c in sheet.get("cells", []):
        st = c.get("style")
        if isinstance(st, dict) and "note" in st:
            out[(c["c"], c["r"])] = st["note"]
    return out


def thread_cells(path):
    """Per sheet name, the cells of threaded comments and their texts in order."""
    out = {}
    with zipfile.ZipFile(path) as z:
        names = set(z.namelist())
        book = ET.fromstring(z.read("xl/workbook.xml"))
        rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
        targets = {r.get("Id"): r.get("Target") for r in rels}
        for s in book.iter():
            if not s.tag.endswith("}sheet"):
                continue
            rid = next(v for k, v in s.attrib.items() if k.endswith("}id"))
            target = targets[rid]
            part = target[1:] if target.startswith("/") else os.path.normpath(os.path.join("xl", target))
            rels_part = os.path.dirname(part) + "/_rels/" + os.path.basename(part) + ".rels"
            if rels_part not in names:
                continue
            for r in ET.fromstring(z.read(rels_part)):
                if not r.get("Type", "").endswith("/threadedComment"):
                    continue
                target = os.path.normpath(os.path.join(os.path.dirname(part), r.get("Target")))
                cells = out.setdefault(s.get("name"), {})
                for tc in ET.fromstring(z.read(target)):
                    text = "".join(x.text or "" for x in tc if x.tag.endswith("}text"))
                    if text:
                        cells.setdefault(tc.get("ref"), []).append(text)
    return out


def cell_of(ref):
    c1, r1, _, _ = range_boundaries(ref)
    return (c1 - 1, r1 - 1)


# ---- The checks

def check_book(xlsx_dump, path, label, refusals=None, read_back=None):
    """Tables and comments of one book against openpyxl's reading of it, or
    of `read_back` when openpyxl cannot read the book; gives the reply."""
    reply = dump(xlsx_dump, path)
    if reply is None:
        print("%s: not imported" % label)
        return None
    try:
        wb = openpyxl.load_workbook(read_back or path)
    except Exception as e:  # openpyxl cannot read every corpus file
        print("%s: openpyxl cannot read it (%s)" % (label, type(e).__name__))
        return reply
    sheets = {s["name"]: s for s in reply["sheets"]}
    seen = set()
    not_kept = 0
    tables = comments = 0
    for ws in wb.worksheets:
        got = sheets.get(ws.title, {})
        kept = {t["name"]: t for t in got.get("tables", [])}
        for t in ws.tables.values():
            tables += 1
            name = t.displayName or t.name
            if name in kept:
                want = expected_table(t)
                if kept[name] != want:
                    fail("%s: table %s on %s: kept %s, openpyxl reads %s" % (label, name, ws.title, json.dumps(kept[name]), json.dumps(want)))
                seen.add(fold(name))
                continue
            not_kept += 1
            reason = refusal_reason(t, seen) or "no reason found here"
            seen.add(fold(name))
            if refusals is not None and (ws.title, name) in refusals:
                reason = refusals[(ws.title, name)]
            if refusals is not None and refusals.get((ws.title, name)) is None:
                fail("%s: table %s on %s not kept (%s)" % (label, name, ws.title, reason))
            else:
                print("%s: table %s on %s not kept: %s" % (label, name, ws.title, reason))
            if reason == "no reason found here":
                fail("%s: table %s on %s not kept for no reason this check knows" % (label, name, ws.title))
    counted = loss(reply, NOT_KEPT)[0]
    if counted != not_kept:
        fail("%s: %d tables not kept, the import reports %d" % (label, not_kept, counted))

    threads = thread_cells(path)
    missed = 0
    for ws in wb.worksheets:
        notes = notes_of(sheets.get(ws.title, {}))
        threaded = {cell_of(ref): texts for ref, texts in threads.get(ws.title, {}).items()}
        for row in ws.iter_rows():
            for cell in row:
                if cell.comment is None:
                    continue
                comments += 1
                at = (cell.column - 1, cell.row - 1)
                note = notes.get(at)
                if note is None:
                    missed += 1
                    continue
                if at in threaded:
                    continue  # the thread's note stands in the legacy one's place
                want = {"text": cell.comment.text}
                if cell.comment.author:
                    want["author"] = cell.comment.author
                if note != want:
                    fail("%s: note at %s!%s is %s, openpyxl reads %s" % (label, ws.title, cell.coordinate, json.dumps(note), json.dumps(want)))
        for at, texts in threaded.items():
            note = notes.get(at)
            if note is None:
                fail("%s: no note for the thread at %s %s" % (label, ws.title, at))
                continue
            lines = note["text"].split("\n")
            pos = 0
            for t in texts:
                found = note["text"].find(t, pos)
                if found < 0:
                    fail("%s: the note at %s %s lacks the reply %r" % (label, ws.title, at, t))
                    break
                pos = found + len(t)
            print("%s: thread at %s %s: %d comments in a note of %d lines" % (label, ws.title, at, len(texts), len(lines)))
    reported = loss(reply, NOT_PLACED)[0]
    if missed != reported:
        fail("%s: openpyxl counts %d comments, %d without a note, the import reports %d not placed" % (label, comments, missed, reported))
    if tables or comments or threads:
        print("%s: %d tables (%d not kept), %d comments (%d not placed)" % (label, tables, not_kept, comments, missed))
    return reply


def shape(reply):
    """Tables and notes of a reply, for comparing two imports."""
    return {s["name"]: {"tables": s.get("tables", []), "notes": {"%d,%d" % k: v for k, v in notes_of(s).items()}}
            for s in reply["sheets"]}


def compare_libreoffice(xlsx_dump, book, work):
    first = dump(xlsx_dump, book)
    out = os.path.join(work, "lo")
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + os.path.join(work, "profile"),
                    "--convert-to", "xlsx", "--outdir", out, book], capture_output=True, timeout=300)
    saved = os.path.join(out, os.path.basename(book))
    if not os.path.exists(saved):
        fail("LibreOffice did not save the book")
        return
    check_book(xlsx_dump, saved, "libreoffice")
    again = dump(xlsx_dump, saved)
    a, b = shape(first), shape(again)
    for name in a:
        if name not in b:
            fail("libreoffice: the sheet %s is gone" % name)
            continue
        ta = {t["name"]: t for t in a[name]["tables"]}
        tb = {t["name"]: t for t in b[name]["tables"]}
        if sorted(ta) != sorted(tb):
            fail("libreoffice: tables of %s are %s, were %s" % (name, sorted(tb), sorted(ta)))
        for tname in ta:
            if tname not in tb:
                continue
            if ta[tname]["range"] != tb[tname]["range"] or [c["name"] for c in ta[tname]["columns"]] != [c["name"] for c in tb[tname]["columns"]]:
                fail("libreoffice: table %s changed its range or columns" % tname)
            for key in ta[tname]:
                if key != "columns" and ta[tname][key] != tb[tname][key]:
                    print("libreoffice changes: table %s %s from %s to %s" % (tname, key, json.dumps(ta[tname][key]), json.dumps(tb[tname][key])))
            for ca, cb in zip(ta[tname]["columns"], tb[tname]["columns"]):
                for key in ca:
                    if ca[key] != cb[key]:
                        print("libreoffice changes: table %s column %s %s from %s to %s" % (tname, ca["name"], key, json.dumps(ca[key]), json.dumps(cb[key])))
        na, nb = a[name]["notes"], b[name]["notes"]
        if sorted(na) != sorted(nb):
            fail("libreoffice: notes of %s at %s, were at %s" % (name, sorted(nb), sorted(na)))
        for at in na:
            if at in nb and na[at]["text"] != nb[at]["text"]:
                fail("libreoffice: note %s at %s reads %r, was %r" % (name, at, nb[at]["text"], na[at]["text"]))
            elif at in nb and na[at] != nb[at]:
                print("libreoffice changes: note %s at %s from %s to %s" % (name, at, json.dumps(na[at]), json.dumps(nb[at])))


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__)
        return 2
    xlsx_dump = args.pop(0)
    libreoffice = "--libreoffice" in args
    folders = [a for a in args if a != "--libreoffice"]
    work = tempfile.mkdtemp()
    try:
        book = os.path.join(work, "book.xlsx")
        make_book(book)
        reply = check_book(xlsx_dump, book, "openpyxl book", refusals=expected_refusals, read_back=os.path.join(work, "book-own.xlsx"))
        if reply is not None:
            names = sorted(t["name"] for s in reply["sheets"] for t in s.get("tables", []))
            if names != ["Costs", "Sales"]:
                fail("openpyxl book: kept tables %s" % names)
        if libreoffice:
            if shutil.which("soffice"):
                compare_libreoffice(xlsx_dump, book, work)
            else:
                print("LibreOffice is not installed; its check is left out")
        for folder in folders:
            for name in sorted(os.listdir(folder)):
                if name.lower().endswith((".xlsx", ".xlsm")):
                    path = os.path.join(folder, name)
                    try:
                        with zipfile.ZipFile(path) as z:
                            listed = " ".join(z.namelist()).lower()
                    except Exception:
                        continue
                    if "tables/" in listed or "comments" in listed:
                        check_book(xlsx_dump, path, name)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d mismatches" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
