#!/usr/bin/env python3
"""Outside workbooks with parts the model cannot hold, through the host's
import (xlsx_dump): each keeps exactly the items and parts written here,
found by hand with unzip -l, and every kept part's data is the entry's
bytes as unzip -p gives them.

usage: corpus_kept.py XLSX_DUMP CORPUS_FOLDER
"""

import base64
import json
import subprocess
import sys

PIVOT = "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml"
CACHE = "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml"
RECORDS = "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheRecords+xml"
PERSON = "application/vnd.ms-excel.person+xml"
THREADS = "application/vnd.ms-excel.threadedcomments+xml"
VBA = "application/vnd.ms-office.vbaProject"
LINK = "application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml"
LINKS_LOST = ("links to other workbooks that cannot be kept, and the links after them "
              "(their formulas are read as values)")


def pivot(n, cache):
    return [(f"xl/pivotTables/pivotTable{n}.xml", PIVOT), (f"xl/pivotTables/_rels/pivotTable{n}.xml.rels", "")] + (
        [] if cache is None else
        [(f"xl/pivotCache/pivotCacheDefinition{cache}.xml", CACHE),
         (f"xl/pivotCache/_rels/pivotCacheDefinition{cache}.xml.rels", ""),
         (f"xl/pivotCache/pivotCacheRecords{cache}.xml", RECORDS)])


def macro():
    return {"macro": True, "items": [("macro", None, "xl/vbaProject.bin", None)],
            "parts": [("xl/vbaProject.bin", VBA)], "lost": []}


def link(n):
    return {"macro": False, "items": [("extlink", None, f"xl/externalLinks/externalLink{n}.xml", 1)],
            "parts": [(f"xl/externalLinks/externalLink{n}.xml", LINK),
                      (f"xl/externalLinks/_rels/externalLink{n}.xml.rels", "")], "lost": []}


# Items as (kind, sheet, part, id), parts as (path, content type), and the
# capture's own losses as (what, count).
EXPECTED = {
    # Five pivot tables on three caches; the workbook gives the caches the
    # ids 0, 1 and 2 (definitions 1, 2 and 3).
    "poi/WithChartSheet.xlsx": {
        "macro": False,
        "items": [("pivotCache", None, "xl/pivotCache/pivotCacheDefinition1.xml", 0),
                  ("pivot", "Sheet6", "xl/pivotTables/pivotTable1.xml", None),
                  ("pivot", "Sheet5", "xl/pivotTables/pivotTable2.xml", None),
                  ("pivot", "Sheet4", "xl/pivotTables/pivotTable3.xml", None),
                  ("pivotCache", None, "xl/pivotCache/pivotCacheDefinition3.xml", 2),
                  ("pivot", "Sheet3", "xl/pivotTables/pivotTable4.xml", None),
                  ("pivotCache", None, "xl/pivotCache/pivotCacheDefinition2.xml", 1),
                  ("pivot", "Sheet2", "xl/pivotTables/pivotTable5.xml", None)],
        "parts": pivot(1, 1) + pivot(2, None) + pivot(3, None) + pivot(4, 3) + pivot(5, 2),
        "lost": [],
    },
    "poi/64759.xlsx": {
        "macro": False,
        "items": [("persons", None, "xl/persons/person.xml", None),
                  ("threads", "File", "xl/threadedComments/threadedComment1.xml", None)],
        "parts": [("xl/persons/person.xml", PERSON), ("xl/threadedComments/threadedComment1.xml", THREADS)],
        "lost": [],
    },
    "poi/right-to-left.xlsx": {
        "macro": False,
        "items": [("persons", None, "xl/persons/person.xml", None),
                  ("threads", "English", "xl/threadedComments/threadedComment1.xml", None),
                  ("threads", "عربى", "xl/threadedComments/threadedComment2.xml", None)],
        "parts": [("xl/persons/person.xml", PERSON), ("xl/threadedComments/threadedComment1.xml", THREADS),
                  ("xl/threadedComments/threadedComment2.xml", THREADS)],
        "lost": [],
    },
    "poi/SimpleMacro.xlsm": macro(),
    "poi/45431.xlsm": macro(),
    "poi/testNames.xlsm": macro(),
    "readers/vba.xlsm": macro(),
    "readers/issue281.xlsm": macro(),
    "poi/bug67784.xlsx": link(1),
    "poi/link-external-workbook-b.xlsx": link(0),
    # Its link's path relationship is of Microsoft's "path missing" type,
    # which no kept link may have: the one link is lost.
    "readers/errors.xlsx": {"macro": None, "items": [], "parts": [], "lost": [(LINKS_LOST, 1)]},
}

CAPTURE_LOSSES = {LINKS_LOST, "macro projects in a file that is not macro-enabled",
                  "macro projects that are too large to keep", "threaded comments that are too large to keep",
                  "pivot tables with an outside data source or parts QiroSheet does not know",
                  "pivot tables that are too large to keep", "sparklines of a kind QiroSheet cannot keep"}


def check(dump, corpus, name, want):
    path = f"{corpus}/{name}"
    run = subprocess.run([dump, path], capture_output=True, timeout=60)
    if run.returncode != 0:
        return [f"{name}: the import failed: {run.stderr.decode(errors='replace').strip()}"]
    reply = json.loads(run.stdout)
    faults = []
    opaque = (reply.get("calc") or {}).get("opaque")
    if want["macro"] is None:
        if opaque is not None:
            faults.append(f"{name}: a kept record where none was expected")
    elif opaque is None:
        return [f"{name}: no kept record"]
    else:
        if opaque["macro_enabled"] != want["macro"]:
            faults.append(f"{name}: macro_enabled {opaque['macro_enabled']}")
        items = [(i["kind"], i["sheet"], i["part"], i["id"]) for i in opaque["items"]]
        if items != want["items"]:
            faults.append(f"{name}: items {items}")
        for i in opaque["items"]:
            if i["xml"] is not None or i["links"]:
                faults.append(f"{name}: item {i['kind']} carries xml or links")
        parts = [(p["path"], p["ct"]) for p in opaque["parts"]]
        if parts != want["parts"]:
            faults.append(f"{name}: parts {parts}")
        for p in opaque["parts"]:
            entry = subprocess.run(["unzip", "-p", path, p["path"]], capture_output=True, timeout=60).stdout
            if base64.b64decode(p["data"], validate=True) != entry:
                faults.append(f"{name}: {p['path']} is not the entry's bytes")
    lost = [(l["what"], l["count"]) for l in reply.get("lost", []) if l["what"] in CAPTURE_LOSSES]
    if lost != want["lost"]:
        faults.append(f"{name}: capture losses {lost}")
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
