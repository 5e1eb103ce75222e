#!/usr/bin/python3
"""The automatic filter with its sort, hyperlinks, conditional formats, data
validations and sheet protection of the import against openpyxl's reading
of the same files, and against LibreOffice's saving of them.

    sheet_records.py XLSX_DUMP [--libreoffice] CORPUS_DIR...

1. openpyxl writes a book with a filter (a value list with blanks, two
   custom conditions) and a sort; external, internal and tooltip
   hyperlinks; each kept rule kind with differential formats; a
   validation of each type with its messages; sheet protection with a
   password and action flags. The import's records must equal what
   openpyxl reads back.
2. With --libreoffice, LibreOffice headless saves that book again as xlsx;
   the saved file's records must equal openpyxl's reading of it, and what
   LibreOffice changed against the first import is printed.
3. Every xlsx of the corpus folders with such records: each record the
   import keeps equals openpyxl's reading, and every item openpyxl (or the
   extension list, which openpyxl does not read) holds is kept or counted
   as lost.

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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from reply_cells import with_records  # noqa: E402

try:
    import openpyxl
    from openpyxl.formatting.rule import (CellIsRule, ColorScaleRule, DataBarRule, FormulaRule, IconSetRule, Rule)
    from openpyxl.styles import Font, PatternFill
    from openpyxl.styles.differential import DifferentialStyle
    from openpyxl.utils import range_boundaries
    from openpyxl.worksheet.datavalidation import DataValidation
    from openpyxl.worksheet.filters import CustomFilter, CustomFilters, FilterColumn, Filters, SortCondition, SortState
    from openpyxl.worksheet.hyperlink import Hyperlink
except ImportError:
    print("openpyxl is not installed")
    sys.exit(77)

warnings.simplefilter("ignore")

RULE_LOSS = "conditional formatting rules of a kind QiroSheet cannot keep"
RULE_PAST = "conditional formats that read other workbooks (dropped)"
CHECK_LOSS = "data validation rules of a kind QiroSheet cannot keep"
CHECK_PAST = "data validation rules that read other workbooks (dropped)"
LINK_LOSS = "hyperlinks of a kind QiroSheet cannot keep"
VERIFIERS = ("password", "algorithmName", "hashValue", "saltValue", "spinCount")
FLAGS = ("objects", "scenarios", "formatCells", "formatColumns", "formatRows", "insertColumns", "insertRows",
         "insertHyperlinks", "deleteColumns", "deleteRows", "selectLockedCells", "sort", "autoFilter",
         "pivotTables", "selectUnlockedCells")

failures = []


def fail(text):
    failures.append(text)
    print("MISMATCH " + text)


# ---- The book openpyxl writes

def make_book(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    for r in range(1, 21):
        for c in range(1, 5):
            ws.cell(r, c, r * c)
    af = ws.auto_filter
    af.ref = "A1:D20"
    af.filterColumn.append(FilterColumn(colId=0, filters=Filters(blank=True, filter=["2", "4"])))
    af.filterColumn.append(FilterColumn(colId=2, customFilters=CustomFilters(_and=True, customFilter=[
        CustomFilter(operator="greaterThan", val="10"), CustomFilter(operator="lessThanOrEqual", val="40")])))
    af.sortState = SortState(ref="A2:D20", caseSensitive=True,
                             sortCondition=[SortCondition(ref="B2:B20", descending=True)])
    ws["F1"].hyperlink = Hyperlink(ref="F1", target="https://example.org/a?b=1&c=2", tooltip="Example")
    ws["F2"].hyperlink = Hyperlink(ref="F2", location="'Rules'!B3")
    ws["F3"].hyperlink = Hyperlink(ref="F3", target="mailto:ann@example.org")
    ws["F4"].hyperlink = Hyperlink(ref="F4", target="other.xlsx", location="Sheet1!A1", tooltip="Other book")
    ws["F5"].hyperlink = Hyperlink(ref="F5", target="tel:+15550100")  # refused: another scheme
    ws.protection.sheet = True
    ws.protection.password = "secret"
    ws.protection.formatCells = False
    ws.protection.sort = False
    ws.protection.autoFilter = False

    rules = wb.create_sheet("Rules")
    bold = DifferentialStyle(font=Font(bold=True, color="FF0000FF"), fill=PatternFill(bgColor="FFFFFF00"))
    cf = rules.conditional_formatting
    cf.add("A1:A10", CellIsRule(operator="between", formula=["1", "5"], font=Font(italic=True)))
    cf.add("A1:A10", CellIsRule(operator="greaterThan", formula=["$B$1"], fill=PatternFill(bgColor="FF00FF00")))
    cf.add("B1:B10 D1:D4", FormulaRule(formula=["MOD(ROW(),2)=0"], font=Font(bold=True)))
    cf.add("C1:C10", ColorScaleRule(start_type="min", start_color="FFF8696B", mid_type="percentile", mid_value=50,
                                    mid_color="FFFFEB84", end_type="max", end_color="FF63BE7B"))
    cf.add("C1:C10", DataBarRule(start_type="num", start_value=1, end_type="percent", end_value=90, color="FF638EC6",
                                 showValue=False))
    cf.add("E1:E10", IconSetRule("5Quarters", "percent", [0, 20, 40, 60, 80], showValue=False, reverse=True))
    cf.add("E1:E10", IconSetRule("3Arrows", "num", [0, 10, 20]))
    for kind, extra in (("top10", dict(rank=3, bottom=True)), ("top10", dict(rank=10, percent=True)),
                        ("aboveAverage", dict(aboveAverage=False, stdDev=1)), ("aboveAverage", dict(equalAverage=True)),
                        ("containsText", dict(operator="containsText", text="ab", formula=['NOT(ISERROR(SEARCH("ab",F1)))'])),
                        ("notContainsText", dict(operator="notContains", text="x", formula=['ISERROR(SEARCH("x",F1))'])),
                        ("beginsWith", dict(operator="beginsWith", text="a", formula=['LEFT(F1,1)="a"'])),
                        ("endsWith", dict(operator="endsWith", text="z", formula=['RIGHT(F1,1)="z"'])),
                        ("timePeriod", dict(timePeriod="last7Days", formula=["AND(TODAY()-FLOOR(G1,1)<=6,FLOOR(G1,1)<=TODAY())"])),
                        ("duplicateValues", {}), ("uniqueValues", {}),
                        ("containsBlanks", dict(formula=["LEN(TRIM(H1))=0"])),
                        ("notContainsErrors", dict(formula=["NOT(ISERROR(H1))"]))):
        cf.add("F1:H10", Rule(type=kind, dxf=bold, stopIfTrue=kind == "top10", **extra))
    cf.add("A20", Rule(type="top10", rank=0, dxf=bold))  # refused: rank 0

    checks = wb.create_sheet("Checks")
    row = 1
    for kind, op, f1, f2 in (("whole", "between", "1", "10"), ("decimal", "greaterThan", "0.5", None),
                             ("date", "lessThanOrEqual", "DATE(2024,1,1)", None), ("time", "notBetween", "0.25", "0.5"),
                             ("textLength", "equal", "3", None), ("list", None, '"a,b,c"', None),
                             ("custom", None, "A1>0", None)):
        dv = DataValidation(type=kind, operator=op, formula1=f1, formula2=f2, allow_blank=row % 2 == 1,
                            showInputMessage=True, showErrorMessage=row % 2 == 0, promptTitle="Title %d" % row,
                            prompt="Prompt %d" % row, errorTitle="Wrong" if row > 2 else None,
                            error="Not allowed" if row > 3 else None,
                            errorStyle=("warning", "information", None)[row % 3])
        dv.add("A%d" % row)
        if kind == "list":
            dv.showDropDown = True
            dv.add("C1:C5")
        checks.add_data_validation(dv)
        row += 1
    bad = DataValidation(type="whole", operator="between", formula1="1")  # refused: no formula2
    bad.add("B1")
    checks.add_data_validation(bad)
    checks.protection.sheet = True
    checks.protection.selectLockedCells = True
    wb.save(path)


# ---- Records from openpyxl's reading

def rects(sqref):
    out = []
    for part in str(sqref).split():
        c1, r1, c2, r2 = range_boundaries(part.replace("$", ""))
        out.append([c1 - 1, r1 - 1, c2 - 1, r2 - 1])
    return out


def hex_of(c):
    if c is None or getattr(c, "type", None) != "rgb" or not isinstance(c.rgb, str):
        return None
    return "#" + c.rgb[-6:].lower()


def look_of(dxf):
    """The look keys of a differential format, as far as the books here use them."""
    if dxf is None:
        return None
    out = {}
    f = dxf.font
    if f is not None:
        if f.b:
            out["b"] = True
        if f.i:
            out["i"] = True
        if hex_of(f.color):
            out["color"] = hex_of(f.color)
    fill = dxf.fill
    if fill is not None:
        c = hex_of(getattr(fill, "bgColor", None)) or hex_of(getattr(fill, "fgColor", None))
        if c:
            out["fill"] = c
    return out or None


def number_text(v):
    if isinstance(v, float) and v.is_integer():
        return str(int(v))
    return "" if v is None else str(v)


def expected_rules(ws, raw_vals):
    """(priority, record) per rule openpyxl reads, in file order."""
    out = []
    for cf in ws.conditional_formatting:
        for r in cf.rules:
            rec = {"ranges": rects(cf.sqref), "kind": r.type, "formulas": [f.strip() for f in (r.formula or [])],
                   "rank": 0, "percent": False, "bottom": False, "below": False, "equal_average": False,
                   "std_dev": 0, "stop": bool(r.stopIfTrue), "points": [], "colors": [], "hide_value": False,
                   "reverse": False, "strict": []}
            if r.type == "top10":
                rec.update(rank=10 if r.rank is None else r.rank, percent=bool(r.percent), bottom=bool(r.bottom))
            if r.type == "cellIs":
                rec["operator"] = r.operator
            if r.type == "timePeriod":
                rec["operator"] = r.timePeriod
            if r.type in ("containsText", "notContainsText", "beginsWith", "endsWith"):
                rec["text"] = r.text
            if r.type == "aboveAverage":
                rec.update(below=r.aboveAverage is False, equal_average=bool(r.equalAverage), std_dev=r.stdDev or 0)
            if r.type not in ("colorScale", "dataBar", "iconSet"):
                look = look_of(r.dxf)
                if look:
                    rec["look"] = look
            points = raw_vals.get(id(r))
            if r.colorScale is not None:
                rec["points"] = points
                rec["colors"] = [hex_of(c) or "" for c in r.colorScale.color]
                rec["strict"] = [v.gte is False for v in r.colorScale.cfvo]
            if r.dataBar is not None:
                rec["points"] = points
                rec["colors"] = [hex_of(r.dataBar.color) or ""]
                rec["hide_value"] = r.dataBar.showValue is False
                rec["strict"] = [v.gte is False for v in r.dataBar.cfvo]
            if r.iconSet is not None:
                rec["operator"] = r.iconSet.iconSet or "3TrafficLights1"
                rec["points"] = points
                rec["strict"] = [v.gte is False for v in r.iconSet.cfvo]
                rec["reverse"] = bool(r.iconSet.reverse)
                rec["hide_value"] = r.iconSet.showValue is False
            out.append((r.priority, rec))
    return out


def cfvo_texts(path):
    """Sheet name to the (type, val) texts of each rule's cfvo elements as
    written: openpyxl turns a val into a number."""
    out = {}
    for name, xml in sheet_xml(path).items():
        rules = []
        for m in re.finditer(r"<(?:\w+:)?cfRule\b[^>]*?(?:/>|>(.*?)</(?:\w+:)?cfRule>)", xml, re.S):
            body = m.group(1) or ""
            pts = [[dict(re.findall(r'(\w+)="([^"]*)"', a)).get("type", ""), unescape(dict(re.findall(r'(\w+)="([^"]*)"', a)).get("val", ""))]
                   for a in re.findall(r"<(?:\w+:)?cfvo\b([^>]*)/?>", body)]
            rules.append(pts)
        out[name] = rules
    return out


def expected_validations(ws):
    out = []
    for v in ws.data_validations.dataValidation:
        rec = {"ranges": rects(v.sqref), "kind": v.type, "formula1": v.formula1 or "",
               "allow_blank": bool(v.allow_blank), "show_input": bool(v.showInputMessage),
               "show_error": bool(v.showErrorMessage), "hide_dropdown": bool(v.showDropDown)}
        op = v.operator or "between"
        if not (op == "between" and v.type in ("list", "custom")):
            rec["operator"] = op
        for key, val in (("formula2", v.formula2), ("input_title", v.promptTitle), ("input_message", v.prompt),
                         ("error_title", v.errorTitle), ("error_message", v.error)):
            if val:
                rec[key] = val
        if v.errorStyle in ("warning", "information"):
            rec["error_style"] = v.errorStyle
        if v.formula2 == "":
            rec["formula2"] = ""
        out.append(rec)
    return out


def expected_filter(ws):
    af = ws.auto_filter
    if af is None or not af.ref:
        return None
    r = rects(af.ref)[0]
    out = {"range": r, "columns": []}
    for fc in af.filterColumn:
        col = {"col": r[0] + fc.colId, "list": [], "blanks": False, "custom": [], "or": False}
        if fc.filters is not None:
            col["list"] = [str(f) for f in fc.filters.filter]
            col["blanks"] = bool(fc.filters.blank)
        if fc.customFilters is not None:
            col["custom"] = [[c.operator or "equal", str(c.val)] for c in fc.customFilters.customFilter][:2]
            col["or"] = not fc.customFilters._and
        if col["list"] or col["blanks"] or col["custom"]:
            out["columns"].append(col)
    s = af.sortState
    if s is not None and s.sortCondition:
        out["sort"] = {"range": rects(s.ref)[0], "case_sensitive": bool(s.caseSensitive),
                       "conditions": [{"col": rects(c.ref)[0][0], "descending": bool(c.descending)}
                                      for c in s.sortCondition]}
    return out


def plain_target(t):
    scheme = re.sub(r"[\x00-\x20]", "", t.split(":", 1)[0]).lower() if ":" in t else ""
    if scheme in ("javascript", "vbscript", "data"):
        return False
    return t.startswith("mailto:") or "://" in t or ":" not in t or (len(t) >= 3 and t[0].isascii() and t[0].isalpha() and t[1] == ":")


def expected_links(ws, xml):
    """Cell "c,r" to its link record, for the links the import keeps, and
    the number it refuses. openpyxl binds a link to the first cell of its
    range only: the range comes from the part."""
    spans = {}
    for m in re.finditer(r"<(?:\w+:)?hyperlink\b[^>]*?\bref=\"([^\"]+)\"", xml):
        ref = m.group(1).replace("$", "")
        spans.setdefault(ref.split(":")[0], ref)
    out, refused = {}, 0
    seen = set()
    for row in ws.iter_rows():
        for cell in row:
            h = cell.hyperlink
            if h is None or id(h) in seen:
                continue
            seen.add(id(h))
            rec = {}
            target = h.target or None
            location = h.location or None
            if target:
                if not plain_target(target):
                    refused += 1
                    continue
                rec["url"] = target + "#" + location if location else target
            elif location:
                rec["loc"] = location
            else:
                refused += 1
                continue
            if h.tooltip:
                rec["tip"] = h.tooltip
            for c1, r1, c2, r2 in rects(spans.get(cell.coordinate, cell.coordinate)):
                for r in range(r1, r2 + 1):
                    for c in range(c1, c2 + 1):
                        out["%d,%d" % (c, r)] = rec
    return out, refused


def protection_of(attrs):
    if attrs is None:
        return None
    given = {k: attrs[k] for k in VERIFIERS if attrs.get(k)}
    if attrs.get("sheet") not in ("1", "true") and not given:
        return None
    out = {}
    for k in FLAGS:
        if attrs.get(k) in ("1", "true"):
            out[k] = "1"
        elif attrs.get(k) in ("0", "false"):
            out[k] = "0"
    out.update(given)
    return out


def sheet_xml(path):
    """Sheet name to its part's text."""
    out = {}
    with zipfile.ZipFile(path) as z:
        names = {n.lower(): n for n in z.namelist()}
        book = z.read(names["xl/workbook.xml"]).decode("utf-8", "replace")
        rels = z.read(names["xl/_rels/workbook.xml.rels"]).decode("utf-8", "replace")
        targets = {}
        for m in re.finditer(r"<Relationship\b([^>]*)/?>", rels):
            a = dict(re.findall(r'(\w+)="([^"]*)"', m.group(1)))
            targets[a.get("Id")] = a.get("Target", "")
        for m in re.finditer(r"<(?:\w+:)?sheet\b([^>]*)/?>", book):
            a = dict(re.findall(r'([\w:]+)="([^"]*)"', m.group(1)))
            t = targets.get(a.get("r:id"), "")
            part = t.lstrip("/") if t.startswith("/") else "xl/" + t
            if part.lower() in names:
                out[unescape(a.get("name", ""))] = z.read(names[part.lower()]).decode("utf-8", "replace")
    return out


def unescape(s):
    return s.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"').replace("&apos;", "'").replace("&amp;", "&")


def raw_protection(xml):
    p = re.search(r"<(?:\w+:)?sheetProtection\b([^>]*)/?>", xml)
    return {k: unescape(v) for k, v in re.findall(r'(\w+)="([^"]*)"', p.group(1))} if p else None


# ---- The import's side

def dump(xlsx_dump, path):
    for extra in ([], ["--large"]):
        out = subprocess.run([xlsx_dump, path] + extra, capture_output=True, timeout=300)
        if out.returncode == 0:
            return with_records(json.loads(out.stdout))
    return None


def lost(reply, what):
    return sum(l["count"] for l in reply.get("lost", []) if l["what"] == what)


def links_of(sheet):
    return {"%d,%d" % (c["c"], c["r"]): c["style"]["link"] for c in sheet.get("cells", [])
            if isinstance(c.get("style"), dict) and "link" in c["style"]}


def no_nulls(r):
    """The reply writes an absent optional field as null."""
    return {k: v for k, v in r.items() if v is not None}


def rule_of(r):
    r = no_nulls(r)
    full = {"formulas": [], "rank": 0, "percent": False, "bottom": False, "below": False, "equal_average": False,
            "std_dev": 0, "stop": False, "points": [], "colors": [], "hide_value": False, "reverse": False, "strict": []}
    full.update(r)
    return full


def check_book(xlsx_dump, path, label, exact=True, looks=True):
    """Looks of rules are compared only in the books written here: the
    corpus's differential formats use keys this check does not work out,
    and the looks have their own check against openpyxl."""
    reply = dump(xlsx_dump, path)
    if reply is None:
        if looks:
            fail("%s: the import failed" % label)
        else:
            print("%s: the import refuses the file" % label)
        return None
    wb = openpyxl.load_workbook(path)
    parts = sheet_xml(path)
    points = cfvo_texts(path)
    totals = {"rules": 0, "rules_x14": 0, "checks": 0, "checks_x14": 0, "links_refused": 0}
    kept_rules = kept_checks = 0
    for s in reply["sheets"]:
        if s["name"] not in wb.sheetnames:
            continue
        ws = wb[s["name"]]
        xml = parts.get(s["name"], "")
        # The cfvo texts of each rule in file order, laid over openpyxl's rules.
        raw = {}
        rule_list = [r for cf in ws.conditional_formatting for r in cf.rules]
        sheet_points = points.get(s["name"], [])
        main_points = [p for p in sheet_points][:len(rule_list)]
        # openpyxl lists rules by range, the file by formatting element: match by order within each.
        order = []
        for m in re.finditer(r"<conditionalFormatting\b[^>]*?sqref=\"([^\"]*)\"[^>]*>(.*?)</conditionalFormatting>", xml, re.S):
            for _ in re.finditer(r"<cfRule\b", m.group(2)):
                order.append(m.group(1))
        by_range = {}
        for i, sq in enumerate(order):
            by_range.setdefault(" ".join(sorted(sq.split())), []).append(main_points[i] if i < len(main_points) else [])
        for cf in ws.conditional_formatting:
            key = " ".join(sorted(str(cf.sqref).split()))
            queue = by_range.get(key, [])
            for r in cf.rules:
                raw[id(r)] = queue.pop(0) if queue else []
        want_rules = expected_rules(ws, raw)
        have_rules = [rule_of(r) for r in s.get("conditional", [])]
        if not looks:
            for _, w in want_rules:
                w.pop("look", None)
            for h in have_rules:
                h.pop("look", None)
        for r in have_rules:
            matches = [w for _, w in want_rules if w == r]
            if not matches:
                fail("%s, %s: a kept rule openpyxl does not read so: %s" % (label, s["name"], json.dumps(r)))
        if exact:
            ordered = [w[1] for _, w in sorted(enumerate(want_rules), key=lambda x: (x[1][0] if x[1][0] is not None else 2**32, x[0]))]
            kept = [w for w in ordered if w in have_rules]
            if kept != have_rules:
                fail("%s, %s: rules out of priority order" % (label, s["name"]))
        totals["rules"] += len(want_rules)
        totals["rules_x14"] += len(re.findall(r"<x14:cfRule\b", xml))
        kept_rules += len(have_rules)

        want_checks = expected_validations(ws)
        have_checks = [no_nulls(v) for v in s.get("validations", [])]
        for v in have_checks:
            if v not in want_checks:
                fail("%s, %s: a kept validation openpyxl does not read so: %s" % (label, s["name"], json.dumps(v)))
        totals["checks"] += len(want_checks)
        totals["checks_x14"] += len(re.findall(r"<x14:dataValidation\b", xml))
        kept_checks += len(have_checks)

        want_filter = expected_filter(ws)
        have_filter = s.get("autofilter")
        if have_filter is not None:
            have_filter = {"range": have_filter["range"], "columns": [
                dict({"list": [], "blanks": False, "custom": [], "or": False}, **c) for c in have_filter.get("columns", [])],
                **({"sort": dict({"case_sensitive": False}, **have_filter["sort"])} if have_filter.get("sort") else {})}
            if "sort" in have_filter:
                have_filter["sort"]["conditions"] = [dict({"descending": False}, **c) for c in have_filter["sort"]["conditions"]]
        if want_filter != have_filter:
            if have_filter is not None and want_filter is not None and have_filter["range"] == want_filter["range"] and \
                    lost(reply, "automatic filter conditions of a kind QiroSheet cannot keep (the filter's range is kept)"):
                print("%s, %s: filter conditions counted as not kept" % (label, s["name"]))
            else:
                fail("%s, %s: filter %s, openpyxl reads %s" % (label, s["name"], json.dumps(have_filter), json.dumps(want_filter)))

        want_links, refused = expected_links(ws, xml)
        have_links = links_of(s)
        if have_links != want_links:
            fail("%s, %s: links %s, openpyxl reads %s" % (label, s["name"], json.dumps(have_links)[:400], json.dumps(want_links)[:400]))
        totals["links_refused"] += refused

        want_protect = protection_of(raw_protection(xml))
        if s.get("protect") != want_protect:
            if want_protect is not None and s.get("protect") is not None and lost(reply, "sheet protection passwords QiroSheet cannot keep (the sheet is saved protected with no password)"):
                print("%s, %s: protection passwords counted as not kept" % (label, s["name"]))
            else:
                fail("%s, %s: protection %s, the file says %s" % (label, s["name"], json.dumps(s.get("protect")), json.dumps(want_protect)))

    # Every item is kept or counted.
    rules_lost = lost(reply, RULE_LOSS) + lost(reply, RULE_PAST)
    if totals["rules"] + totals["rules_x14"] != kept_rules + rules_lost:
        fail("%s: %d rules (%d in the extension list), %d kept, %d counted as lost" % (
            label, totals["rules"] + totals["rules_x14"], totals["rules_x14"], kept_rules, rules_lost))
    checks_lost = lost(reply, CHECK_LOSS) + lost(reply, CHECK_PAST)
    if totals["checks"] + totals["checks_x14"] != kept_checks + checks_lost:
        fail("%s: %d validations (%d in the extension list), %d kept, %d counted as lost" % (
            label, totals["checks"] + totals["checks_x14"], totals["checks_x14"], kept_checks, checks_lost))
    if totals["links_refused"] and not lost(reply, LINK_LOSS):
        fail("%s: %d hyperlinks refused but none counted" % (label, totals["links_refused"]))
    print("%s: %d rules kept of %d, %d validations of %d" % (label, kept_rules, totals["rules"] + totals["rules_x14"],
                                                             kept_checks, totals["checks"] + totals["checks_x14"]))
    return reply


def records(reply):
    return {s["name"]: {k: s.get(k) for k in ("autofilter", "conditional", "validations", "protect")} |
            {"links": links_of(s)} for s in reply["sheets"]}


def compare_libreoffice(xlsx_dump, book, work):
    first = dump(xlsx_dump, book)
    out = os.path.join(work, "lo")
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + os.path.join(work, "profile"),
                    "--convert-to", "xlsx", "--outdir", out, book], capture_output=True, timeout=300)
    saved = os.path.join(out, os.path.basename(book))
    if not os.path.exists(saved):
        fail("LibreOffice did not save the book")
        return
    again = check_book(xlsx_dump, saved, "libreoffice", exact=False)
    if again is None:
        return
    a, b = records(first), records(again)
    for name in a:
        for key in a[name]:
            before, after = a[name][key], b.get(name, {}).get(key)
            if before != after:
                print("libreoffice changes: %s %s from %s to %s" % (name, key, json.dumps(before)[:300], json.dumps(after)[:300]))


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
        reply = check_book(xlsx_dump, book, "openpyxl book")
        if reply is not None:
            kept = {s["name"]: (len(s.get("conditional", [])), len(s.get("validations", []))) for s in reply["sheets"]}
            if kept.get("Rules", (0,))[0] != 20 or kept.get("Checks", (0, 0))[1] != 7:
                fail("openpyxl book: kept rules and validations %s" % kept)
            if lost(reply, LINK_LOSS) != 1 or lost(reply, RULE_LOSS) != 1 or lost(reply, CHECK_LOSS) != 1:
                fail("openpyxl book: losses %s" % json.dumps(reply.get("lost")))
            names = [l for l in reply.get("lost", []) if l["what"] == "filter ranges and other built-in names"]
            if names:
                fail("openpyxl book: the filter's own range counted as a lost name")
        if libreoffice:
            if shutil.which("soffice"):
                compare_libreoffice(xlsx_dump, book, work)
            else:
                print("LibreOffice is not installed; its check is left out")
        for folder in folders:
            for name in sorted(os.listdir(folder)):
                if not name.lower().endswith((".xlsx", ".xlsm")):
                    continue
                path = os.path.join(folder, name)
                try:
                    xml = " ".join(sheet_xml(path).values())
                    openpyxl.load_workbook(path)
                except Exception:
                    continue
                if re.search(r"<(?:\w+:)?(cfRule|dataValidation|hyperlink|autoFilter|sheetProtection)\b", xml):
                    check_book(xlsx_dump, path, name, looks=False)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d mismatches" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
