#!/usr/bin/python3
"""Pairs of workbooks, an original and the file the export wrote of it,
held cell by cell as openpyxl reads them: every formula's text (an array
formula's text and range), every constant's value and kind, and whether a
number shows as a date (its number format).

    formula_texts.py PAIRS_JSON

PAIRS_JSON is a list of [name, original, written]. Prints a JSON object:
name -> the first difference, "sheet!cell: original then written"; a file
openpyxl cannot read is named with its error. Exit 77 without openpyxl.
"""
import datetime
import json
import sys
import warnings

try:
    import openpyxl
    try:
        from openpyxl.worksheet.formula import ArrayFormula
    except ImportError:  # before 3.1 an array formula is a text with attributes
        ArrayFormula = ()
except ImportError:
    print("openpyxl is not installed")
    sys.exit(77)

warnings.simplefilter("ignore")


def held(ws, c):
    v = c.value
    if v is None:
        return None
    if ArrayFormula and isinstance(v, ArrayFormula):
        return ("array", v.text)
    if c.data_type == "f":
        attrs = getattr(ws, "formula_attributes", {}).get(c.coordinate)
        if attrs and attrs.get("t") == "array":
            return ("array", v)
        return ("formula", v)
    if isinstance(v, bool):
        return ("bool", v)
    if isinstance(v, (int, float)):
        return ("number", float(v))
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        return ("date", str(v))
    return (c.data_type, v)


def results(ws):
    """The cells an array formula fills beside its own: results, not constants."""
    out = set()
    refs = []
    for row in ws.iter_rows():
        for c in row:
            v = c.value
            if ArrayFormula and isinstance(v, ArrayFormula):
                refs.append((c.coordinate, v.ref))
            elif c.data_type == "f":
                attrs = getattr(ws, "formula_attributes", {}).get(c.coordinate)
                if attrs and attrs.get("t") == "array" and attrs.get("ref"):
                    refs.append((c.coordinate, attrs["ref"]))
    for at, ref in refs:
        for row in ws[ref] if ":" in ref else ():
            for c in row:
                if c.coordinate != at:
                    out.add(c.coordinate)
    return out


def first_difference(a, b):
    wa = openpyxl.load_workbook(a)
    wb = openpyxl.load_workbook(b)
    for ws in wa.worksheets:
        if ws.title not in wb.sheetnames:
            return "no sheet " + ws.title
        other = wb[ws.title]
        seen = results(ws) | results(other)
        for row in ws.iter_rows():
            for c in row:
                if c.coordinate in seen:
                    continue
                x = held(ws, c)
                if x is None:
                    continue
                seen.add(c.coordinate)
                y = held(other, other[c.coordinate])
                if x != y:
                    return ws.title + "!" + c.coordinate + ": " + repr(x) + " then " + repr(y)
        for row in other.iter_rows():
            for c in row:
                if c.coordinate not in seen and held(other, c) is not None and held(ws, ws[c.coordinate]) is None:
                    return ws.title + "!" + c.coordinate + ": None then " + repr(held(other, c))
    return None


def main():
    out = {}
    for name, a, b in json.load(open(sys.argv[1])):
        try:
            d = first_difference(a, b)
        except Exception as e:  # a file openpyxl refuses is its own finding
            d = "not read: " + type(e).__name__ + " " + str(e)[:120]
        if d:
            out[name] = d
    print(json.dumps(out))


main()
