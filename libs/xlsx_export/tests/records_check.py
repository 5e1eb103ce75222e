#!/usr/bin/python3
"""Tables, data validations, the automatic filter with its sort state,
conditional formats and sheet protection through xlsx_write, read back by
openpyxl and LibreOffice.

1. Hand-made records, one per rule kind, operator and icon set, plus the
   edge cases: each written record reads back through openpyxl as the
   record said.
2. Corpus files with these records: each sheet's cells and records come
   from our own import (xlsx_dump), or for a file it refuses from the
   original as openpyxl reads it; they are exported, and openpyxl reads the
   same records from the original and the export. Every difference is
   listed below with its reason; any other fails.
3. LibreOffice converts every export to ods without error, and its
   content.xml holds as many conditional formats and validations as the
   original's conversion (hand-made books: as many as were written).

   records_check.py XLSX_WRITE XLSX_DUMP CORPUS_DIR"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import warnings
import zipfile

import openpyxl

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests"))
from reply_cells import with_records  # noqa: E402

XLSX_WRITE, XLSX_DUMP, CORPUS = sys.argv[1:4]
warnings.simplefilter("ignore")

CORPUS_FILES = [
    "poi/WithConditionalFormatting.xlsx", "poi/DataValidationEvaluations.xlsx",
    "poi/Tables.xlsx", "poi/ExcelTables.xlsx", "poi/tableStyle.xlsx",
    "readers/table-multiple.xlsx", "poi/57523.xlsx", "poi/sample-beta.xlsx",
    "readers/issue_174.xlsx",
]

# (file, record kind): why the export reads back otherwise than the original.
KNOWN = {
    ("poi/tableStyle.xlsx", "tables"):
        "the table's own style TestTableStyle is none of Excel's built-in styles; the table is kept without a style",
    ("poi/WithConditionalFormatting.xlsx", "conditional"):
        "a rule's fill is theme colour 4 with a tint, which this check's reading of the original leaves unresolved "
        "(000000); the import resolves it and the export writes DCE6F2",
}

# ---------------------------------------------------------------- reading


def colour(c):
    if c is None or getattr(c, "type", "rgb") != "rgb" or not isinstance(c.rgb, str):
        return None
    return c.rgb[-6:].upper()


def ranges_of(sqref):
    return " ".join(sorted(str(sqref).replace("$", "").split()))


def look_of(dxf):
    if dxf is None:
        return None
    out = {}
    if dxf.font is not None:
        if dxf.font.b:
            out["b"] = True
        if dxf.font.i:
            out["i"] = True
        if colour(dxf.font.color):
            out["color"] = colour(dxf.font.color)
    if dxf.fill is not None and getattr(dxf.fill, "patternType", None) is not None or (
            dxf.fill is not None and (colour(getattr(dxf.fill, "bgColor", None)) or colour(getattr(dxf.fill, "fgColor", None)))):
        fill = colour(getattr(dxf.fill, "bgColor", None)) or colour(getattr(dxf.fill, "fgColor", None))
        if fill:
            out["fill"] = fill
    return out or None


def number_text(v):
    """openpyxl reads a cfvo's val as a float where it can."""
    if isinstance(v, float) and v.is_integer():
        return str(int(v))
    return str(v)


def cfvos(values, strict=False):
    out = []
    for v in values or []:
        item = [v.type, None if v.type in ("min", "max") else number_text(v.val)]
        if strict:
            item.append(v.gte is False)
        out.append(item)
    return out


def read_conditional(ws):
    rules = []
    for cf in ws.conditional_formatting:
        for r in cf.rules:
            rule = {"ranges": ranges_of(cf.sqref), "type": r.type, "priority": r.priority,
                    "operator": r.operator, "formula": list(r.formula or []), "text": r.text,
                    "rank": r.rank, "percent": bool(r.percent), "bottom": bool(r.bottom),
                    "above": r.aboveAverage is not False, "equal": bool(r.equalAverage),
                    "std_dev": r.stdDev, "stop": bool(r.stopIfTrue), "look": look_of(r.dxf)}
            if r.colorScale is not None:
                rule["scale"] = [cfvos(r.colorScale.cfvo), [colour(c) for c in r.colorScale.color]]
            if r.dataBar is not None:
                rule["bar"] = [cfvos(r.dataBar.cfvo), colour(r.dataBar.color), r.dataBar.showValue]
            if r.iconSet is not None:
                s = r.iconSet
                rule["icons"] = [s.iconSet or "3TrafficLights1", cfvos(s.cfvo, True), bool(s.reverse),
                                 s.showValue is False]
            rules.append(rule)
    rules.sort(key=lambda r: r["priority"])
    for r in rules:
        del r["priority"]
    return rules


def read_validations(ws):
    out = []
    for v in ws.data_validations.dataValidation:
        out.append({"ranges": ranges_of(v.sqref), "type": v.type, "operator": v.operator or "between",
                    "formula1": v.formula1, "formula2": v.formula2, "allow_blank": bool(v.allow_blank),
                    "show_input": bool(v.showInputMessage), "show_error": bool(v.showErrorMessage),
                    "hide_dropdown": bool(v.showDropDown), "error_style": v.errorStyle or "stop",
                    "texts": [v.promptTitle, v.prompt, v.errorTitle, v.error]})
    return out


def read_tables(ws):
    out = []
    for t in ws.tables.values():
        style = t.tableStyleInfo
        out.append({"name": t.displayName, "ref": t.ref, "header": t.headerRowCount != 0,
                    "totals": bool(t.totalsRowCount),
                    "style": None if style is None else [style.name, bool(style.showFirstColumn),
                                                         bool(style.showLastColumn), bool(style.showRowStripes),
                                                         bool(style.showColumnStripes)],
                    "filter": t.autoFilter is not None and t.autoFilter.ref is not None,
                    "columns": [[c.name, c.totalsRowFunction, c.totalsRowLabel,
                                 c.totalsRowFormula.attr_text if c.totalsRowFormula is not None else None,
                                 c.calculatedColumnFormula.attr_text if c.calculatedColumnFormula is not None else None]
                                for c in t.tableColumns]})
    return out


def read_filter(ws):
    af = ws.auto_filter
    if af is None or af.ref is None:
        return None
    cols = []
    for fc in af.filterColumn:
        col = {"col": fc.colId}
        if fc.filters is not None:
            col["list"] = sorted(str(f) for f in fc.filters.filter)
            col["blank"] = bool(fc.filters.blank)
        if fc.customFilters is not None:
            col["and"] = bool(fc.customFilters._and)
            col["custom"] = [[c.operator or "equal", str(c.val)] for c in fc.customFilters.customFilter]
        cols.append(col)
    return {"ref": af.ref, "columns": cols}


def read_sort(ws):
    af = ws.auto_filter
    s = af.sortState if af is not None else None
    if s is None:
        return None
    return {"ref": s.ref, "case": bool(s.caseSensitive),
            "conditions": [[c.ref, bool(c.descending)] for c in s.sortCondition]}


def sheet_parts(path):
    """Sheet name to the attributes of its sheetProtection, from the raw
    parts: openpyxl fills in defaults that hide what the file says."""
    out = {}
    with zipfile.ZipFile(path) as z:
        book = z.read("xl/workbook.xml").decode()
        rels = z.read("xl/_rels/workbook.xml.rels").decode()
        targets = {m.group(1): m.group(2) for m in re.finditer(r'<Relationship[^>]*Id="([^"]+)"[^>]*Target="([^"]+)"', rels)}
        targets.update({m.group(2): m.group(1) for m in re.finditer(r'<Relationship[^>]*Target="([^"]+)"[^>]*Id="([^"]+)"', rels)})
        for m in re.finditer(r'<sheet [^>]*name="([^"]*)"[^>]*r:id="([^"]+)"', book):
            target = targets.get(m.group(2), "")
            part = target.lstrip("/") if target.startswith("/") else "xl/" + target
            try:
                xml = z.read(part).decode()
            except KeyError:
                continue
            p = re.search(r"<sheetProtection([^>]*)/?>", xml)
            out[unescape(m.group(1))] = dict(re.findall(r'(\w+)="([^"]*)"', p.group(1))) if p else None
    return out


def unescape(s):
    return s.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"').replace("&apos;", "'").replace("&amp;", "&")


def read_protection(attrs):
    """Protected or not, the flags as Excel reads them, and the hash."""
    if attrs is None or attrs.get("sheet") not in ("1", "true"):
        return None
    flags = {}
    defaults_one = ("objects", "scenarios", "selectLockedCells", "selectUnlockedCells")
    for name in ("objects", "scenarios", "formatCells", "formatColumns", "formatRows", "insertColumns",
                 "insertRows", "insertHyperlinks", "deleteColumns", "deleteRows", "selectLockedCells",
                 "sort", "autoFilter", "pivotTables", "selectUnlockedCells"):
        v = attrs.get(name)
        on = v in ("1", "true") if v is not None else name not in defaults_one
        flags[name] = on
    hashed = {k: attrs[k] for k in ("algorithmName", "hashValue", "saltValue", "spinCount", "password")
              if attrs.get(k)}
    return {"flags": flags, "hash": hashed}


def read_book(path):
    wb = openpyxl.load_workbook(path)
    prot = sheet_parts(path)
    out = {}
    for ws in wb.worksheets:
        out[ws.title] = {"conditional": read_conditional(ws), "validations": read_validations(ws),
                         "tables": read_tables(ws), "filter": read_filter(ws), "sort": read_sort(ws),
                         "protection": read_protection(prot.get(ws.title))}
    return out

# ---------------------------------------------------------------- records from openpyxl, for a file our import refuses


def rects(sqref):
    out = []
    for part in str(sqref).split():
        part = part.replace("$", "")
        a, _, b = part.partition(":")
        b = b or a
        c1, r1 = cell_pos(a)
        c2, r2 = cell_pos(b)
        out.append([c1, r1, c2, r2])
    return out


def cell_pos(ref):
    m = re.match(r"([A-Z]+)(\d+)$", ref)
    col = 0
    for ch in m.group(1):
        col = col * 26 + ord(ch) - 64
    return col - 1, int(m.group(2)) - 1


def hex_colour(c):
    v = colour(c)
    return "#" + v.lower() if v else ""


def record_look(dxf):
    look = look_of(dxf)
    if not look:
        return None
    out = {}
    for k, v in look.items():
        out[k] = v if isinstance(v, bool) else "#" + v.lower()
    return out


def record_points(values):
    return [[v.type, "" if v.val is None else str(v.val)] for v in values]


def records_from_openpyxl(ws, prot_attrs):
    cond = []
    for cf in ws.conditional_formatting:
        for r in cf.rules:
            rec = {"ranges": rects(cf.sqref), "kind": r.type, "formulas": list(r.formula or []),
                   "rank": r.rank or 0, "percent": bool(r.percent), "bottom": bool(r.bottom),
                   "below": r.aboveAverage is False, "equal_average": bool(r.equalAverage),
                   "std_dev": r.stdDev or 0, "stop": bool(r.stopIfTrue), "_priority": r.priority}
            if r.operator:
                rec["operator"] = r.operator
            if r.text is not None:
                rec["text"] = r.text
            if r.timePeriod:
                rec["operator"] = r.timePeriod
            look = record_look(r.dxf)
            if look:
                rec["look"] = look
            if r.colorScale is not None:
                rec["points"] = record_points(r.colorScale.cfvo)
                rec["colors"] = [hex_colour(c) for c in r.colorScale.color]
            if r.dataBar is not None:
                rec["points"] = record_points(r.dataBar.cfvo)
                rec["colors"] = [hex_colour(r.dataBar.color)]
                rec["hide_value"] = r.dataBar.showValue is False
            if r.iconSet is not None:
                rec["operator"] = r.iconSet.iconSet or "3TrafficLights1"
                rec["points"] = record_points(r.iconSet.cfvo)
                rec["strict"] = [v.gte is False for v in r.iconSet.cfvo]
                rec["reverse"] = bool(r.iconSet.reverse)
                rec["hide_value"] = r.iconSet.showValue is False
            cond.append(rec)
    cond.sort(key=lambda r: r.pop("_priority"))
    vals = []
    for v in ws.data_validations.dataValidation:
        rec = {"ranges": rects(v.sqref), "kind": v.type or "any", "formula1": v.formula1 or "",
               "allow_blank": bool(v.allow_blank), "show_input": bool(v.showInputMessage),
               "show_error": bool(v.showErrorMessage), "hide_dropdown": bool(v.showDropDown)}
        op = v.operator or "between"
        if not (op == "between" and v.type in ("list", "custom")):
            rec["operator"] = op
        for key, val in (("formula2", v.formula2), ("error_style", v.errorStyle), ("input_title", v.promptTitle),
                         ("input_message", v.prompt), ("error_title", v.errorTitle), ("error_message", v.error)):
            if val is not None:
                rec[key] = val
        vals.append(rec)
    tables = []
    for t in ws.tables.values():
        style = t.tableStyleInfo
        rec = {"name": t.displayName, "range": rects(t.ref)[0], "header": t.headerRowCount != 0,
               "totals": bool(t.totalsRowCount), "autofilter": t.autoFilter is not None,
               "first_col": bool(style and style.showFirstColumn), "last_col": bool(style and style.showLastColumn),
               "row_stripes": bool(style and style.showRowStripes), "col_stripes": bool(style and style.showColumnStripes),
               "columns": []}
        if style is not None and style.name:
            rec["style"] = style.name
        for c in t.tableColumns:
            col = {"name": c.name}
            if c.totalsRowFunction:
                col["total"] = c.totalsRowFunction
            if c.totalsRowLabel:
                col["total_label"] = c.totalsRowLabel
            if c.totalsRowFormula is not None:
                col["total_formula"] = c.totalsRowFormula.attr_text
            if c.calculatedColumnFormula is not None:
                col["formula"] = c.calculatedColumnFormula.attr_text
            rec["columns"].append(col)
        tables.append(rec)
    autofilter = None
    af = ws.auto_filter
    if af is not None and af.ref:
        r = rects(af.ref)[0]
        autofilter = {"range": r, "columns": []}
        for fc in af.filterColumn:
            col = {"col": r[0] + fc.colId}
            if fc.filters is not None:
                col["list"] = [str(f) for f in fc.filters.filter]
                col["blanks"] = bool(fc.filters.blank)
            if fc.customFilters is not None:
                col["custom"] = [[c.operator or "equal", str(c.val)] for c in fc.customFilters.customFilter][:2]
                col["or"] = not fc.customFilters._and
            autofilter["columns"].append(col)
        if af.sortState is not None:
            s = af.sortState
            autofilter["sort"] = {"range": rects(s.ref)[0], "case_sensitive": bool(s.caseSensitive),
                                  "conditions": [{"col": rects(c.ref)[0][0], "descending": bool(c.descending)}
                                                 for c in s.sortCondition]}
    protect = None
    if prot_attrs is not None and (prot_attrs.get("sheet") in ("1", "true") or any(
            prot_attrs.get(k) for k in ("password", "algorithmName", "hashValue", "saltValue", "spinCount"))):
        protect = {}
        for k, v in prot_attrs.items():
            if k == "sheet":
                continue
            if k in ("password", "algorithmName", "hashValue", "saltValue", "spinCount"):
                protect[k] = v
            elif v in ("1", "true"):
                protect[k] = "1"
            elif v in ("0", "false"):
                protect[k] = "0"
    return {"conditional": cond, "validations": vals, "tables": tables, "autofilter": autofilter,
            "protect": protect}


def book_from(path, work):
    """The sheets' cells and records from our import; for a file it
    refuses, the records of the original as openpyxl reads it, without
    cells."""
    dumped = os.path.join(work, "reply.json")
    # A sheet whose used area reaches the grid's end needs --large.
    reply = None
    for extra in ([], ["--large"]):
        with open(dumped, "w") as out:
            if subprocess.run([XLSX_DUMP, path] + extra, stdout=out, stderr=subprocess.DEVNULL).returncode == 0:
                reply = with_records(json.load(open(dumped)))
                break
    if reply is None:
        print("%s: our import refuses the file; its records come from openpyxl, without cells" % path)
        wb = openpyxl.load_workbook(path)
        prot = sheet_parts(path)
        sheets = []
        for ws in wb.worksheets:
            sheet = {"name": ws.title, "cells": []}
            for key, value in records_from_openpyxl(ws, prot.get(ws.title)).items():
                if value is not None:
                    sheet[key] = value
            sheets.append(sheet)
        return {"sheets": sheets}
    sheets = []
    for s in reply["sheets"]:
        sheet = {"name": s["name"], "cells": s.get("cells", [])}
        for key in ("conditional", "validations", "tables", "autofilter", "protect"):
            if s.get(key):
                sheet[key] = s[key]
        if s.get("protect") == {}:
            sheet["protect"] = {}
        sheets.append(sheet)
    return {"sheets": sheets}

# ---------------------------------------------------------------- LibreOffice


SOFFICE = shutil.which("soffice") or shutil.which("libreoffice")


def ods_counts(paths, work):
    """File to (conditional formats, validations, icon-set types) in
    LibreOffice's ods of it; one LibreOffice run converts them all."""
    outdir = os.path.join(work, "ods")
    os.makedirs(outdir, exist_ok=True)
    env = dict(os.environ, HOME=work)
    subprocess.run([SOFFICE, "--headless", "--norestore", "-env:UserInstallation=file://" + work + "/lo",
                    "--convert-to", "ods", "--outdir", outdir] + paths,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, timeout=900)
    out = {}
    for path in paths:
        ods = os.path.join(outdir, os.path.splitext(os.path.basename(path))[0] + ".ods")
        if not os.path.exists(ods):
            out[path] = None
            continue
        with zipfile.ZipFile(ods) as z:
            content = z.read("content.xml").decode()
        rules = len(re.findall(r"<calcext:(condition|color-scale|data-bar|icon-set|date-is)[ >]", content))
        checks = len(re.findall(r"<table:content-validation ", content))
        out[path] = (rules, checks, re.findall(r'calcext:icon-set-type="([^"]+)"', content))
    return out


# ---------------------------------------------------------------- hand-made records


def cf(kind, ranges=None, **more):
    return dict(ranges=ranges or [[0, 0, 0, 9]], kind=kind, **more)


ICON_SETS = [("3Arrows", 3), ("3ArrowsGray", 3), ("3Flags", 3), ("3TrafficLights1", 3),
             ("3TrafficLights2", 3), ("3Signs", 3), ("3Symbols", 3), ("3Symbols2", 3), ("3Stars", 3),
             ("3Triangles", 3), ("4Arrows", 4), ("4ArrowsGray", 4), ("4RedToBlack", 4), ("4Rating", 4),
             ("4TrafficLights", 4), ("5Arrows", 5), ("5ArrowsGray", 5), ("5Rating", 5), ("5Quarters", 5),
             ("5Boxes", 5)]
# Sets the writer lacks: openpyxl does not read the extension list they go to.
EXTENSION_SETS = {"3Stars", "3Triangles", "5Boxes"}


def hand_rules():
    """(rule record, what openpyxl reads back, or None when not written)."""
    out = []

    def back(type_, **more):
        base = {"ranges": "A1:A10", "type": type_, "operator": None, "formula": [], "text": None,
                "rank": None, "percent": False, "bottom": False, "above": True, "equal": False,
                "std_dev": None, "stop": False, "look": None}
        base.update(more)
        return base

    for op in ("equal", "notEqual", "greaterThan", "greaterThanOrEqual", "lessThan", "lessThanOrEqual"):
        out.append((cf("cellIs", operator=op, formulas=["=xlookup(1,B1:B2,C1:C2)"], look={"b": True, "color": "#ff0000"}),
                    back("cellIs", operator=op, formula=["_xlfn.XLOOKUP(1,B1:B2,C1:C2)"], look={"b": True, "color": "FF0000"})))
    for op in ("between", "notBetween"):
        out.append((cf("cellIs", operator=op, formulas=["1", "$B$1"], stop=True),
                    back("cellIs", operator=op, formula=["1", "$B$1"], stop=True)))
    for period in ("yesterday", "today", "tomorrow", "last7Days", "lastWeek", "thisWeek", "nextWeek",
                   "lastMonth", "thisMonth", "nextMonth"):
        out.append((cf("timePeriod", operator=period), None))  # openpyxl: timePeriod below
    for kind, op, text, formula in (
            ("containsText", "containsText", "ab", 'NOT(ISERROR(SEARCH("ab",A1)))'),
            ("notContainsText", "notContains", 'a"b', 'ISERROR(SEARCH("a""b",A1))'),
            ("beginsWith", "beginsWith", "\u00e9\u00e9", 'LEFT(A1,2)="\u00e9\u00e9"'),
            ("endsWith", "endsWith", "ab", 'RIGHT(A1,2)="ab"')):
        out.append((cf(kind, text=text), back(kind, operator=op, text=text, formula=[formula])))
    for sd, below, equal in ((0, False, False), (0, True, False), (0, False, True), (0, True, True),
                             (1, False, False), (2, True, False), (3, False, False), (5, False, False)):
        want_sd = None if sd == 0 else min(sd, 3)
        want_above = not below and sd <= 3
        out.append((cf("aboveAverage", below=below, equal_average=equal, std_dev=sd),
                    back("aboveAverage", above=want_above, equal=equal, std_dev=want_sd)))
    for percent, bottom in ((False, False), (True, False), (False, True), (True, True)):
        out.append((cf("top10", rank=7, percent=percent, bottom=bottom),
                    back("top10", rank=7, percent=percent, bottom=bottom)))
    # The rules on blanks and errors carry the formula Excel gives them.
    for kind, formula in (("uniqueValues", None), ("duplicateValues", None),
                          ("containsBlanks", "LEN(TRIM(A1))=0"), ("notContainsBlanks", "LEN(TRIM(A1))>0"),
                          ("containsErrors", "ISERROR(A1)"), ("notContainsErrors", "NOT(ISERROR(A1))")):
        out.append((cf(kind, ranges=[[0, 0, 0, 9], [2, 2, 3, 3]]),
                    back(kind, ranges="A1:A10 C3:D4", formula=[formula] if formula else [])))
    out.append((cf("expression", formulas=["=MOD(ROW(),2)=0"], look={"fill": "#00ff00"}),
                back("expression", formula=["MOD(ROW(),2)=0"], look={"fill": "00FF00"})))
    out.append((cf("colorScale", points=[["min", ""], ["percentile", "50"], ["max", ""]],
                   colors=["#f8696b", "#ffeb84", "#63be7b"]),
                back("colorScale", scale=[[["min", None], ["percentile", "50"], ["max", None]],
                                          ["F8696B", "FFEB84", "63BE7B"]])))
    out.append((cf("colorScale", points=[["num", "=A1"], ["formula", "=$B$1*2"]], colors=["#000000", "#ffffff"]),
                back("colorScale", scale=[[["num", "A1"], ["formula", "$B$1*2"]], ["000000", "FFFFFF"]])))
    out.append((cf("dataBar", points=[["min", ""], ["percent", "90"]], colors=["#638ec6"], hide_value=True),
                back("dataBar", bar=[[["min", None], ["percent", "90"]], "638EC6", False])))
    for name, n in ICON_SETS:
        points = [["percent", "0"]] + [["num", str(10 * i)] for i in range(1, n)]
        strict = [False] + [i % 2 == 1 for i in range(1, n)]
        rec = cf("iconSet", operator=name, points=points, strict=strict, reverse=(n == 4), hide_value=(n == 5))
        want = None if name in EXTENSION_SETS else back(
            "iconSet", icons=[name, [p + [s] for p, s in zip(points, strict)], n == 4, n == 5])
        out.append((rec, want))
    # Bad records: left out, the export goes on.
    for bad in (cf("cellIs", operator="bigger", formulas=["1"]), cf("cellIs", operator="between", formulas=["1"]),
                cf("sparkle"), cf("expression"), cf("timePeriod", operator="someday"),
                cf("colorScale", points=[["min", ""], ["max", ""]], colors=["#1000000", "#ffffff"]),
                cf("colorScale", points=[["low", ""], ["max", ""]], colors=["#000000", "#ffffff"]),
                cf("iconSet", operator="3Hearts", points=[["percent", "0"]] * 3, strict=[False] * 3),
                cf("iconSet", operator="4Rating", points=[["percent", "0"]] * 3, strict=[False] * 3),
                cf("top10", rank=0), cf("containsText")):
        out.append((bad, "left out"))
    return out


def hand_validations():
    out = []

    # openpyxl reads an absent showInputMessage or showErrorMessage (off,
    # as the file format says) as on; the unit tests look at the text.
    def back(type_, operator="between", formula1=None, formula2=None, ranges=None, **more):
        base = {"ranges": ranges or "A%d" % (len(out) + 1), "type": type_, "operator": operator,
                "formula1": formula1, "formula2": formula2, "allow_blank": False, "show_input": True,
                "show_error": True, "hide_dropdown": False, "error_style": "stop", "texts": [None, None, None, None]}
        base.update(more)
        return base

    # One row each: LibreOffice keeps one validation a cell.
    def dv(kind, **more):
        return dict(ranges=[[0, len(out), 0, len(out)]], kind=kind, **more)

    ops = ("equal", "notEqual", "greaterThan", "greaterThanOrEqual", "lessThan", "lessThanOrEqual",
           "between", "notBetween")
    for kind in ("whole", "decimal", "date", "time", "textLength"):
        for op in ops:
            two = op in ("between", "notBetween")
            rec = dv(kind, operator=op, formula1="=TODAY()", allow_blank=True, show_input=True, show_error=True)
            if two and kind != "time":
                rec["formula2"] = "xlookup(1,B1:B2,C1:C2)"
            want2 = None if not two else ("_xlfn.XLOOKUP(1,B1:B2,C1:C2)" if kind != "time" else "0")
            out.append((rec, back(kind, op, "TODAY()", want2, allow_blank=True, show_input=True, show_error=True)))
    out.append((dv("list", formula1="{=$C$1:$C$5}", hide_dropdown=True, error_style="warning",
                   input_title="Pick", input_message="one of them", error_title="No", error_message="not that"),
                back("list", formula1="$C$1:$C$5", hide_dropdown=True, error_style="warning",
                     texts=["Pick", "one of them", "No", "not that"])))
    out.append((dv("list", formula1='"a,b,c"', error_style="information"),
                back("list", formula1='"a,b,c"', error_style="information")))
    out.append((dict(ranges=[[1, 0, 1, 2], [3, 0, 3, 2], [5, 5, 5, 5]], kind="custom", formula1="=B1>0"),
                back("custom", formula1="B1>0", ranges="B1:B3 D1:D3 F6")))
    for bad in (dv("any", formula1="", show_input=True, input_message="hi"),
                dv("whole", formula1="1"), dv("whole", operator="Equal", formula1="1"),
                dv("custom", formula1="A1>0", input_title="x" * 33),
                dv("custom", formula1="A1>0", error_message="x" * 256)):
        out.append((bad, "left out"))
    return out


HAND_TABLES = [
    {"name": "Sales", "range": [0, 0, 2, 5], "header": True, "totals": True, "style": "TableStyleMedium2",
     "row_stripes": True, "autofilter": True, "first_col": True,
     "columns": [{"name": "Region", "total_label": "Total"}, {"name": "Amount", "total": "sum"},
                 {"name": "Twice", "formula": "=Sales[[#This Row],[Amount]]*2", "total": "custom", "total_formula": "=SUM(Sales[Twice])/2"}]},
    {"name": "Plain", "range": [5, 0, 6, 3], "header": True, "style": "TableStyleMedium29",
     "columns": [{"name": "x"}, {"name": "y"}]},
    {"name": "Short", "range": [8, 0, 10, 3], "header": True, "columns": [{"name": "a"}, {"name": "b"}]},
]
HAND_TABLES_BACK = [
    {"name": "Sales", "ref": "A1:C6", "header": True, "totals": True,
     "style": ["TableStyleMedium2", True, False, True, False], "filter": True,
     "columns": [["Region", None, "Total", None, None], ["Amount", "sum", None, None, None],
                 ["Twice", "custom", None, "SUM(Sales[Twice])/2", "Sales[[#This Row],[Amount]]*2"]]},
    {"name": "Plain", "ref": "F1:G4", "header": True, "totals": False,
     "style": [None, False, False, False, False], "filter": False,
     "columns": [["x", None, None, None, None], ["y", None, None, None, None]]},
]


def hand_book():
    cells = []
    for r in range(10):
        for c in range(4):
            cells.append({"c": c, "r": r, "src": str(r * 4 + c)})
    table_cells = [{"c": 0, "r": 0, "src": "Region"}, {"c": 1, "r": 0, "src": "Amount"}, {"c": 2, "r": 0, "src": "Twice"},
                   {"c": 5, "r": 0, "src": "x"}, {"c": 6, "r": 0, "src": "y"}]
    rules = hand_rules()
    checks = hand_validations()
    sheets = [
        {"name": "Rules", "cells": cells, "conditional": [r for r, _ in rules]},
        {"name": "Checks", "cells": cells, "validations": [v for v, _ in checks],
         "autofilter": {"range": [0, 0, 3, 9],
                        "columns": [{"col": 0, "custom": [["greaterThan", "10"], ["lessThan", "30"], ["equal", "x"]]},
                                    {"col": 1, "list": ["5", "9"], "blanks": True},
                                    {"col": 2, "custom": [["notEqual", "ten"], ["equal", "2*"]], "or": True}],
                        "sort": {"range": [0, 1, 3, 9], "conditions": [{"col": 1, "descending": True}, {"col": 3}],
                                 "case_sensitive": True}},
         "filter_hidden": [2, 3],
         "protect": {"formatCells": "0", "sort": "0", "selectLockedCells": "1", "algorithmName": "SHA-512",
                     "hashValue": "b2Z0ZW4=", "saltValue": "", "spinCount": "100000"}},
        {"name": "Tables", "cells": table_cells, "tables": HAND_TABLES, "protect": {}},
    ]
    return {"sheets": sheets}, rules, checks


def expected_time_period(rec):
    return rec["operator"]

# ---------------------------------------------------------------- checks


def main():
    failures = []
    work = tempfile.mkdtemp(prefix="records-check-")
    try:
        book, rules, checks = hand_book()
        src = os.path.join(work, "hand.json")
        out = os.path.join(work, "hand.xlsx")
        json.dump(book, open(src, "w"))
        subprocess.run([XLSX_WRITE, src, out], check=True)
        got = read_book(out)

        wanted = [w for _, w in rules if w != "left out"]
        written = [(r, w) for r, w in rules if w != "left out"]
        back = got["Rules"]["conditional"]
        in_main = [(r, w) for r, w in written if not (r["kind"] == "iconSet" and r["operator"] in EXTENSION_SETS)]
        if len(back) != len(in_main):
            failures.append("hand rules: %d read back, %d written" % (len(back), len(in_main)))
        for (rec, want), have in zip(in_main, back):
            if want is None:
                if rec["kind"] == "timePeriod" and have.get("type") == "timePeriod":
                    continue
                if have.get("type") == rec["kind"] and have.get("text") == rec.get("text"):
                    continue
                failures.append("hand rule %s: read back as %s" % (json.dumps(rec), json.dumps(have)))
                continue
            for k, v in want.items():
                if have.get(k) != v:
                    failures.append("hand rule %s %s: %r, not %r" % (rec["kind"], rec.get("operator", ""), have.get(k), v))

        want_checks = [w for _, w in checks if w != "left out"]
        have_checks = got["Checks"]["validations"]
        if len(have_checks) != len(want_checks):
            failures.append("hand validations: %d read back, %d written" % (len(have_checks), len(want_checks)))
        for want, have in zip(want_checks, have_checks):
            if want != have:
                failures.append("hand validation: %s, not %s" % (json.dumps(have), json.dumps(want)))

        f = got["Checks"]["filter"]
        want_filter = {"ref": "A1:D10", "columns": [
            {"col": 0, "and": True, "custom": [["greaterThan", "10"], ["lessThan", "30"]]},
            {"col": 1, "list": ["5", "9"], "blank": True},
            {"col": 2, "and": False, "custom": [["notEqual", "ten"], ["equal", "2*"]]}]}
        if f != want_filter:
            failures.append("hand filter: %s" % json.dumps(f))
        want_sort = {"ref": "A2:D10", "case": True, "conditions": [["B2:B10", True], ["D2:D10", False]]}
        if got["Checks"]["sort"] != want_sort:
            failures.append("hand sort: %s" % json.dumps(got["Checks"]["sort"]))
        ws = openpyxl.load_workbook(out)["Checks"]
        hidden = [r for r in range(1, 11) if ws.row_dimensions[r].hidden]
        if hidden != [3, 4]:
            failures.append("hand filter's hidden rows: %s" % hidden)
        p = got["Checks"]["protection"]
        want_flags = {"objects": False, "scenarios": False, "formatCells": False, "formatColumns": True,
                      "formatRows": True, "insertColumns": True, "insertRows": True, "insertHyperlinks": True,
                      "deleteColumns": True, "deleteRows": True, "selectLockedCells": True, "sort": False,
                      "autoFilter": True, "pivotTables": True, "selectUnlockedCells": False}
        if p is None or p["flags"] != want_flags or p["hash"] != {"algorithmName": "SHA-512", "hashValue": "b2Z0ZW4=",
                                                                  "spinCount": "100000"}:
            failures.append("hand protection: %s" % json.dumps(p))
        if got["Tables"]["protection"] is None:
            failures.append("an empty protection map leaves the sheet unprotected")
        if got["Tables"]["tables"] != HAND_TABLES_BACK:
            failures.append("hand tables: %s" % json.dumps(got["Tables"]["tables"]))

        hand = out
        converted = []  # (name, original, export)

        for name in CORPUS_FILES:
            path = os.path.join(CORPUS, name)
            if not os.path.exists(path):
                print("not in the corpus: " + name)
                continue
            src = os.path.join(work, "corpus.json")
            os.makedirs(os.path.join(work, "export"), exist_ok=True)
            out = os.path.join(work, "export", "export-" + os.path.basename(name))
            json.dump(book_from(path, work), open(src, "w"))
            r = subprocess.run([XLSX_WRITE, src, out], capture_output=True, text=True)
            if r.returncode != 0:
                failures.append("%s: the export failed: %s" % (name, r.stderr.strip()))
                continue
            a, b = read_book(path), read_book(out)
            for sheet, recs in a.items():
                for kind, value in recs.items():
                    other = b.get(sheet, {}).get(kind)
                    if kind == "tables" and other is not None:
                        # a sheet's tables come in no order Excel minds
                        value, other = (sorted(x, key=lambda t: t["name"].lower()) for x in (value, other))
                    if value == other:
                        continue
                    reason = KNOWN.get((name, kind))
                    if reason:
                        print("%s, %s, %s: differs: %s" % (name, sheet, kind, reason))
                    else:
                        failures.append("%s, %s, %s:\n  original %s\n  export   %s" % (
                            name, sheet, kind, json.dumps(value), json.dumps(other)))
            converted.append((name, path, out))
        if SOFFICE:
            counts = ods_counts([hand] + [p for _, a, b in converted for p in (a, b)], work)
            if counts[hand] is None:
                failures.append("LibreOffice does not convert the hand book")
            else:
                n_rules, n_checks, icons = counts[hand]
                if n_rules != len(written):
                    failures.append("LibreOffice finds %d rules in the hand book, %d were written" % (n_rules, len(written)))
                if n_checks != len(want_checks):
                    failures.append("LibreOffice finds %d validations, %d were written" % (n_checks, len(want_checks)))
                for name in EXTENSION_SETS:
                    if name not in icons:
                        failures.append("LibreOffice does not read the %s icon set" % name)
            for name, a, b in converted:
                if counts[b] is None:
                    failures.append("%s: LibreOffice does not convert the export" % name)
                elif counts[a][:2] != counts[b][:2]:
                    failures.append("%s: LibreOffice finds %s conditional formats and validations, in the export %s" % (
                        name, counts[a][:2], counts[b][:2]))
        else:
            print("LibreOffice is not installed: its checks are skipped")
        for f in failures:
            print("FAIL " + f)
        print("%d failures" % len(failures))
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
