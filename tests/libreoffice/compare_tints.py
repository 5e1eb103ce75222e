#!/usr/bin/python3
"""Tinted theme colours of the corpus against LibreOffice's: each xlsx or xlsm
whose cells use a cell format with a tinted theme colour (font or solid fill)
is converted to a flat ods by LibreOffice headless; every such colour of
`xlsx_dump --formats` must be among the fo:color and fo:background-color
values LibreOffice wrote, exactly or with one channel off by one (recorded).

    compare_tints.py XLSX_DUMP CORPUS_DIR...

Exit 77 when LibreOffice is not installed.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"


def local(e):
    return e.tag.split("}")[-1]


def tinted_formats(z):
    """Indexes of cell formats whose font colour or solid fill is a tinted theme colour."""
    names = {n.lower(): n for n in z.namelist()}
    if "xl/styles.xml" not in names:
        return {}
    root = ET.fromstring(z.read(names["xl/styles.xml"]))
    lists = {}
    for e in root:
        lists[local(e)] = list(e)

    def tinted(el):
        return el is not None and el.get("theme") is not None and float(el.get("tint") or 0) != 0

    fonts = [any(tinted(c) for c in f if local(c) == "color") for f in lists.get("fonts", [])]
    fills = []
    for f in lists.get("fills", []):
        p = next((c for c in f if local(c) == "patternFill"), None)
        fg = next((c for c in p if local(c) == "fgColor"), None) if p is not None else None
        fills.append(p is not None and p.get("patternType") == "solid" and tinted(fg))
    out = {}
    for i, xf in enumerate(lists.get("cellXfs", [])):
        font, fill = int(xf.get("fontId") or 0), int(xf.get("fillId") or 0)
        keys = []
        if font < len(fonts) and fonts[font]:
            keys.append("color")
        if fill < len(fills) and fills[fill]:
            keys.append("fill")
        if keys:
            out[i] = keys
    return out


def used_formats(z):
    used = set()
    for n in z.namelist():
        if n.lower().startswith("xl/worksheets/") and n.lower().endswith(".xml"):
            used.update(int(s) for s in re.findall(rb'<c [^>]*\bs="(\d+)"', z.read(n)))
    return used


def near(a, b):
    da = [abs(int(a[i:i + 2], 16) - int(b[i:i + 2], 16)) for i in (1, 3, 5)]
    return max(da) <= 1


def main():
    if not shutil.which("soffice"):
        print("LibreOffice is not installed")
        return 77
    dump = sys.argv[1]
    work = tempfile.mkdtemp()
    checked, exact, off_by_one, failed = 0, 0, [], []
    try:
        for root in sys.argv[2:]:
            for folder, _, entries in sorted(os.walk(root)):
                for e in sorted(entries):
                    if not e.lower().endswith((".xlsx", ".xlsm")):
                        continue
                    path = os.path.join(folder, e)
                    try:
                        z = zipfile.ZipFile(path)
                        wanted = {i: k for i, k in tinted_formats(z).items() if i in used_formats(z)}
                    except Exception:
                        continue
                    if not wanted:
                        continue
                    run = subprocess.run([dump, path, "--formats"], capture_output=True, text=True)
                    looks = [json.loads(l)["look"] for l in run.stdout.splitlines()]
                    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + work + "/profile",
                                    "--convert-to", "fods", "--outdir", work, path],
                                   capture_output=True, timeout=600)
                    fods = os.path.join(work, os.path.splitext(e)[0] + ".fods")
                    if not os.path.exists(fods):
                        failed.append("%s: LibreOffice wrote no ods" % path)
                        continue
                    text = open(fods, encoding="utf-8").read()
                    os.remove(fods)
                    theirs = {c.lower() for c in re.findall(r'fo:(?:color|background-color)="(#[0-9a-fA-F]{6})"', text)}
                    for i, keys in sorted(wanted.items()):
                        for k in keys:
                            ours = looks[i].get(k) if i < len(looks) else None
                            checked += 1
                            if ours in theirs:
                                exact += 1
                            elif ours and any(near(ours, t) for t in theirs):
                                off_by_one.append("%s format %d %s %s" % (os.path.basename(path), i, k, ours))
                            else:
                                failed.append("%s format %d %s: ours %s not among LibreOffice's" % (path, i, k, ours))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d tinted colours checked, %d exact" % (checked, exact))
    for o in off_by_one:
        print("one channel off by one: " + o)
    for f in failed:
        print("FAIL " + f)
    print("%d passed, %d failed" % (exact + len(off_by_one), len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
