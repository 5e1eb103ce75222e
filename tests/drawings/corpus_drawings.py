#!/usr/bin/python3
"""Every picture and chart of the corpus's drawings against the import's
reply, counted here from the package itself with ElementTree.

    corpus_drawings.py XLSX_DUMP CORPUS_DIR...

For each xlsx and xlsm file that has drawing parts, within 10 s and 2 GB:
every picture of the reply carries the bytes of a media part of the file;
every media part the reply does not carry is counted in the "pictures"
loss; every anchor that names a chart (and no picture) is a chart of the
reply or counted in the not-drawn loss. Prints one line per file and fails
on the first difference it cannot explain.
"""
import base64
import hashlib
import json
import os
import posixpath
import resource
import subprocess
import sys
import time
import zipfile
import xml.etree.ElementTree as ET

NOT_DRAWN = ("charts of a kind QiroSheet does not draw (radar, stock, bubble, surface, "
             "histogram, waterfall and the like)")
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"


def local(tag):
    return tag.rsplit("}", 1)[-1]


def resolve(owner, target):
    if target.startswith("/"):
        return target[1:]
    return posixpath.normpath(posixpath.join(posixpath.dirname(owner), target))


def rels_of(z, names, part):
    path = posixpath.join(posixpath.dirname(part), "_rels", posixpath.basename(part) + ".rels")
    key = names.get(path.lower())
    if not key:
        return []
    root = ET.fromstring(z.read(key))
    return [(r.get("Id"), r.get("Type", ""), r.get("Target", "")) for r in root if local(r.tag) == "Relationship"]


def walk_drawings(z, names):
    """The chart anchors and the media parts named by picture anchors of every
    worksheet's drawings (chart sheets are a loss of their own)."""
    book = "xl/workbook.xml"
    rels = {i: t for i, _, t in rels_of(z, names, book)}
    root = ET.fromstring(z.read(names[book]))
    charts, pictures, seen = 0, set(), set()
    for sheet in root.iter():
        if local(sheet.tag) != "sheet":
            continue
        target = rels.get(sheet.get(REL + "id"))
        if not target:
            continue
        part = resolve(book, target)
        if not part.lower().startswith("xl/worksheets/"):
            continue
        for _, kind, t in rels_of(z, names, part):
            if not kind.endswith("/drawing"):
                continue
            drawing = resolve(part, t)
            if drawing.lower() in seen or drawing.lower() not in names:
                continue
            seen.add(drawing.lower())
            targets = {i: resolve(drawing, t) for i, _, t in rels_of(z, names, drawing)}
            for anchor in ET.fromstring(z.read(names[drawing.lower()])):
                blips = [e.get(REL + "embed") for e in anchor.iter() if local(e.tag) == "blip"]
                if any(local(e.tag) == "pic" for e in anchor.iter()):
                    if blips and blips[-1] in targets:
                        pictures.add(targets[blips[-1]].lower())
                    continue
                for e in anchor.iter():
                    if local(e.tag) == "chart" and e.get(REL + "id") in targets:
                        charts += 1
                        break
    return charts, pictures


def check(dump, path):
    with zipfile.ZipFile(path) as z:
        names = {n.lower(): n for n in z.namelist()}
        if not any(n.startswith("xl/drawings/drawing") for n in names):
            return None
        media = {n: hashlib.sha256(z.read(names[n])).hexdigest() for n in names if n.startswith("xl/media/") and not n.endswith("/")}
        charts, named = walk_drawings(z, names)

    def limits():
        resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))

    start = time.monotonic()
    run = subprocess.run([dump, path], capture_output=True, timeout=10, preexec_fn=limits)
    secs = time.monotonic() - start
    if run.returncode != 0:
        return "no reply: " + run.stderr.decode(errors="replace").strip()
    reply = json.loads(run.stdout)
    lost = {l["what"]: l["count"] for l in reply["lost"]}
    ours = [hashlib.sha256(base64.b64decode(p["data"])).hexdigest()
            for s in reply["sheets"] for p in s["pictures_in"]]
    strangers = [h for h in ours if h not in media.values()]
    if strangers:
        return "pictures whose bytes are no media part of the file"
    taken = {n for n in named if n in media and media[n] in ours}
    untaken = [n for n in media if n not in taken]
    if lost.get("pictures", 0) != len(untaken):
        return "pictures lost %d, media parts not taken %d" % (lost.get("pictures", 0), len(untaken))
    drawn = sum(len(s["charts_in"]) for s in reply["sheets"])
    if drawn + lost.get(NOT_DRAWN, 0) != charts:
        return "chart anchors %d, charts %d, not drawn %d" % (charts, drawn, lost.get(NOT_DRAWN, 0))
    print("%s: %d pictures, %d media not taken, %d charts, %d not drawn, %.2f s"
          % (os.path.basename(path), len(ours), len(untaken), drawn, lost.get(NOT_DRAWN, 0), secs))
    return ""


def main():
    dump, folders = sys.argv[1], sys.argv[2:]
    files = sorted(os.path.join(d, f) for d in folders if os.path.isdir(d) for f in os.listdir(d)
                   if f.lower().endswith((".xlsx", ".xlsm")))
    failed = checked = 0
    for f in files:
        try:
            why = check(dump, f)
        except subprocess.TimeoutExpired:
            why = "over 10 s"
        except (zipfile.BadZipFile, ET.ParseError, KeyError) as e:
            print("%s: not counted here (%s)" % (os.path.basename(f), e))
            continue
        if why is None:
            continue
        checked += 1
        if why:
            failed += 1
            print("FAIL %s: %s" % (f, why))
    print("%d files with drawings, %d failed" % (checked, failed))
    sys.exit(1 if failed else 0)


main()
