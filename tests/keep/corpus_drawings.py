#!/usr/bin/env python3
"""Shapes and charts of outside workbooks through the host's import
(xlsx_dump): each file keeps exactly the anchors, charts and parts written
here, found by hand in its drawings, and notes exactly the drawing losses
written here. Every kept anchor, with its relationship ids put back in place
of its tokens, the added namespace declarations taken out and its emptied
macro and text-link values allowed, is found byte for byte in the original
drawing; every kept part's data is the entry's bytes. A chart is read by the
chart reader or kept as an anchor, never both, and a read chart is either
kept whole or marked refused.

usage: corpus_drawings.py XLSX_DUMP CORPUS_FOLDER
"""

import base64
import json
import posixpath
import re
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

CHART = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml"
STYLE = "application/vnd.ms-office.chartstyle+xml"
COLORS = "application/vnd.ms-office.chartcolorstyle+xml"
DRAWING_LOSSES = {
    "shapes and other drawing objects QiroSheet cannot keep",
    "shapes beyond the most QiroSheet keeps",
    "macro assignments and text links on shapes (removed; the shapes are kept)",
    "hyperlinks on shapes that cannot be kept (the shapes are kept)",
    "shapes with pictures or links QiroSheet cannot keep",
    "charts with attachments QiroSheet cannot keep (outside data, pictures, shapes)",
    "charts that are too large to keep",
    "shapes QiroSheet cannot keep",
}


def chart(sheet, n, styled=False):
    """A chart the reader reads, kept whole as item n."""
    part = f"xl/charts/chart{n}.xml" if isinstance(n, int) else n[0]
    number = n if isinstance(n, int) else n[1]
    parts = [(part, CHART)]
    if styled:
        parts += [("xl/charts/colors1.xml", COLORS), ("xl/charts/style1.xml", STYLE),
                  ("xl/charts/_rels/chart1.xml.rels", "")]
    return ("chart", sheet, part, number, 0), parts


# Items as (kind, sheet, part, id, number of links); parts as (path, type);
# losses of the drawings capture as (what, count, detail); the sheets' chart
# records as (sheet, kind, kept id, refused).
EXPECTED = {
    # One rectangle with empty macro and text-link attributes.
    "poi/57826.xlsx": {"items": [("anchor", "Sheet1", None, None, 0)], "parts": [], "lost": [], "charts": []},
    # Two buttons running macros: kept, their macro assignments emptied.
    "poi/0-www-crossref-org.lib.rivier.edu_education-files_suffix-generator.xlsm": {
        "items": [("macro", None, "xl/vbaProject.bin", None, 0), ("anchor", "Form", None, None, 0),
                  ("anchor", "Form", None, None, 0)],
        "parts": [("xl/vbaProject.bin", "application/vnd.ms-office.vbaProject")],
        "lost": [("macro assignments and text links on shapes (removed; the shapes are kept)", 2, "in Form")],
        "charts": []},
    # The embedded objects themselves are sheet parts, lost as "embedded
    # objects and form controls"; what the drawing holds of them are a group
    # of two plain shapes and three shapes, which hold no object and are kept.
    "poi/ExcelWithAttachments.xlsm": {
        "items": [("macro", None, "xl/vbaProject.bin", None, 0)] + [("anchor", "Страница 1", None, None, 0)] * 4,
        "parts": [("xl/vbaProject.bin", "application/vnd.ms-office.vbaProject")],
        "lost": [], "charts": []},
    # Every shape wrapped in AlternateContent: three on one sheet, one on another.
    "poi/58325_db.xlsx": {
        "items": [], "parts": [],
        "lost": [("shapes and other drawing objects QiroSheet cannot keep", 4, "in MetasNM001, Plan1")],
        "charts": []},
    # A picture with a hyperlink: the drawings reader's.
    "poi/bug63189.xlsx": {"items": [], "parts": [], "lost": [], "charts": []},
}


def add_charts(name, sheet_charts, styled_first=False):
    items, parts = [], []
    for i, (sheet, kind, part) in enumerate(sheet_charts):
        item, p = chart(sheet, (part, i + 1), styled_first and i == 0)
        items.append(item)
        parts += p
    EXPECTED[name] = {"items": items, "parts": parts, "lost": [],
                      "charts": [(s, k, i + 1, False) for i, (s, k, _) in enumerate(sheet_charts)]}


add_charts("poi/123233_charts.xlsx", [("Page1_1", "column", "xl/charts/chart1.xml"),
                                      ("Page1_1", "pie", "xl/charts/chart2.xml"),
                                      ("Page1_1", "column", "xl/charts/chart3.xml"),
                                      ("Page1_1", "line", "xl/charts/chart4.xml")])
add_charts("poi/60509.xlsx", [("Sheet1", "column", "xl/charts/chart1.xml")])
add_charts("poi/clone_sheet.xlsx", [("Arkusz1", "line", "xl/charts/chart3.xml"),
                                    ("Arkusz1", "line", "xl/charts/chart4.xml")])
add_charts("poi/chartTitle_noTitle.xlsx", [("Sheet1", "scatter", "xl/charts/chart1.xml")], styled_first=True)
add_charts("poi/45540_classic_Header.xlsx", [("Top Six Functions", "pie", "xl/charts/chart1.xml"),
                                             ("Top Five Industries", "pie", "xl/charts/chart2.xml")])
# Charts on chart sheets: the drawings reader reads and keeps them, but the
# import gives chart sheets no sheet record, so no chart record names them.
for name in ("readers/any_sheets.xlsx", "readers/issue438.xlsx"):
    sheet = "Chart" if name == "readers/any_sheets.xlsx" else "Chart1"
    item, parts = chart(sheet, 1, True)
    EXPECTED[name] = {"items": [item], "parts": parts, "lost": [], "charts": []}
# Its chart sheet's chart is not kept: its drawing's relationship is read
# by neither reader.
EXPECTED["poi/WithChartSheet.xlsx"] = None
# readers/issue252.xlsx is not here: the import refuses it ("no sheets that
# could be read"), so none of its parts is read or kept.


def rels_of(z, part):
    d, b = posixpath.split(part)
    name = posixpath.join(d, "_rels", b + ".rels")
    if name not in z.namelist():
        return []
    root = ET.fromstring(z.read(name))
    out = []
    for r in root:
        target = r.get("Target", "")
        if r.get("TargetMode") != "External":
            target = posixpath.normpath(posixpath.join(d, target)) if not target.startswith("/") else target[1:]
        out.append((r.get("Id"), r.get("Type", ""), target))
    return out


def with_ids(text, item, rels):
    """A pattern of the anchor's text: its tokens stand for the drawing's
    relationship ids of their kind, and emptied macro or text-link values
    for any value."""
    p = re.escape(text)
    links = [i for i, t, _ in rels if t.endswith("/hyperlink")] or ["@none@"]
    charts = [i for i, _, target in rels if target == item.get("part")] or ["@none@"]
    p = re.sub(r"@LINK\\?\d+@", lambda m: "(?:" + "|".join(map(re.escape, links)) + ")", p)
    p = p.replace(re.escape("@CHART@"), "(?:" + "|".join(map(re.escape, charts)) + ")")
    return re.sub(r'((?:macro|textlink)=)""', r'\1"[^"]*"', p)


def found_in_drawing(item, z):
    """The kept anchor, its ids back in place, found in one of the drawings."""
    xml = item["xml"]
    head = re.match(r"<[^\s/>]+", xml).group(0)
    rest = xml[len(head):]
    decls = re.match(r'((?: xmlns(?::[\w.-]+)?="[^"]*")*)', rest).group(1)
    added = re.findall(r' xmlns(?::[\w.-]+)?="[^"]*"', decls)
    for name in z.namelist():
        if not (name.startswith("xl/drawings/") and name.endswith(".xml") and "/_rels/" not in name):
            continue
        text = z.read(name).decode("utf-8", errors="replace")
        rels = rels_of(z, name)
        # Declarations the capture added come first after the tag name.
        for k in range(len(added), -1, -1):
            trimmed = head + "".join(added[k:]) + rest[len(decls):]
            if re.search(with_ids(trimmed, item, rels), text):
                return True
    return False


def check(dump, corpus, name, want):
    path = f"{corpus}/{name}"
    run = subprocess.run([dump, path], capture_output=True, timeout=60)
    if run.returncode != 0:
        return [f"{name}: the import failed: {run.stderr.decode(errors='replace').strip()}"]
    reply = json.loads(run.stdout)
    faults = []
    opaque = (reply.get("calc") or {}).get("opaque") or {"items": [], "parts": []}
    items = opaque["items"]
    z = zipfile.ZipFile(path)
    anchor_charts = {i["part"] for i in items if i["kind"] == "anchor" and i.get("part")}
    kept_charts = {i["part"] for i in items if i["kind"] == "chart"}
    if anchor_charts & kept_charts:
        faults.append(f"{name}: charts both read and kept as anchors: {sorted(anchor_charts & kept_charts)}")
    for i in items:
        if i["kind"] == "anchor" and not found_in_drawing(i, z):
            faults.append(f"{name}: an anchor of {i['sheet']} is not the drawing's bytes")
    for p in opaque["parts"]:
        if base64.b64decode(p["data"], validate=True) != z.read(p["path"]):
            faults.append(f"{name}: {p['path']} is not the entry's bytes")
    charts = [(s["name"], c.get("type"), c.get("kept"), bool(c.get("kept_refused")))
              for s in reply["sheets"] for c in (s.get("charts_in") or [])]
    for c in charts:
        if (c[2] is None) != c[3]:
            faults.append(f"{name}: chart {c} neither kept nor refused")
    if want is None:
        drawing_items = [i for i in items if i["kind"] in ("anchor", "chart")]
        if drawing_items:
            faults.append(f"{name}: drawing items {drawing_items}")
        return faults
    got_items = [(i["kind"], i["sheet"], i["part"], i["id"], len(i["links"])) for i in items]
    if got_items != want["items"]:
        faults.append(f"{name}: items {got_items}")
    parts = [(p["path"], p["ct"]) for p in opaque["parts"]]
    if parts != want["parts"]:
        faults.append(f"{name}: parts {parts}")
    lost = [(l["what"], l["count"], l.get("detail", "")) for l in reply.get("lost", []) if l["what"] in DRAWING_LOSSES]
    if lost != want["lost"]:
        faults.append(f"{name}: drawing losses {lost}")
    if charts != want["charts"]:
        faults.append(f"{name}: charts {charts}")
    return faults


def main():
    dump, corpus = sys.argv[1], sys.argv[2]
    faults = []
    for name, want in EXPECTED.items():
        faults += check(dump, corpus, name, want)
    for f in faults:
        print(f)
    print(f"{len(EXPECTED)} files, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
