#!/usr/bin/python3
"""Looks of every cell format of the corpus's xlsx and xlsm files, worked out
here from openpyxl's reading of the styles part and from the file's theme
(colours resolved and tinted by this script's own code), compared with
`xlsx_dump --formats`.

    compare_looks.py XLSX_DUMP KNOWN_FILE CORPUS_DIR...

Each difference is a line "file<TAB>index<TAB>key"; the known ones, with
their reasons, are in KNOWN_FILE. A difference not listed there fails.
Exit 77 when openpyxl is not installed.
"""
import colorsys
import json
import os
import subprocess
import sys
import zipfile
import xml.etree.ElementTree as ET

try:
    from openpyxl.styles.stylesheet import Stylesheet
    from openpyxl.styles.fills import GradientFill, PatternFill
    from openpyxl.styles.colors import COLOR_INDEX
    from openpyxl.xml.functions import fromstring
except ImportError:
    print("openpyxl is not installed")
    sys.exit(77)

LINES = {"thin", "hair", "thick", "medium", "dashed", "dotted", "double", "dashDot", "dashDotDot",
         "mediumDashed", "slantDashDot", "mediumDashDot", "mediumDashDotDot"}


def hex6(text):
    t = (text or "").lstrip("#")
    if len(t) not in (6, 8) or any(c not in "0123456789abcdefABCDEF" for c in t):
        return None
    return "#" + t[-6:].lower()


def tint(colour, amount):
    if not amount:
        return colour
    r, g, b = (int(colour[i:i + 2], 16) / 255 for i in (1, 3, 5))
    h, l, s = colorsys.rgb_to_hls(r, g, b)
    l = l * (1 + amount) if amount < 0 else l * (1 - amount) + amount
    l = min(max(l, 0.0), 1.0)
    out = colorsys.hls_to_rgb(h, l, s)
    return "#" + "".join("%02x" % int(min(max(c, 0), 1) * 255 + 0.5) for c in out)


def theme_colours(z):
    names = {n.lower(): n for n in z.namelist()}
    part = names.get("xl/theme/theme1.xml")
    if not part:
        return []
    out = []
    local = lambda e: e.tag.split("}")[-1]  # transitional and strict namespaces alike
    for scheme in (e for e in ET.fromstring(z.read(part)).iter() if local(e) == "clrScheme"):
        for entry in scheme:
            for c in entry:
                tag = local(c)
                if tag == "sysClr":
                    last = c.get("lastClr")
                    out.append(hex6(last) if last and len(last) == 6 and hex6(last) else "#000000")
                elif tag == "srgbClr":
                    v = c.get("val")
                    if v and len(v) == 6 and hex6(v):
                        out.append(hex6(v))
    return out


class Colours:
    def __init__(self, theme, palette):
        self.theme, self.palette = theme, palette

    def resolve(self, c):
        """None, "missing" or #rrggbb."""
        if c is None or c.type == "auto":
            return None
        amount = c.tint or 0
        if c.type == "rgb":
            h = hex6(c.rgb)
            return tint(h, amount) if h else None
        if c.type == "theme":
            i = [1, 0, 3, 2][c.theme] if c.theme < 4 else c.theme
            return tint(self.theme[i], amount) if i < len(self.theme) else "missing"
        if c.type == "indexed":
            if c.indexed in (64, 65):
                return None
            return tint(self.palette[c.indexed], amount) if c.indexed < 64 else "missing"
        return None


BUILTIN = {0: ("general",), 1: ("plain", 0), 2: ("plain", 2), 3: ("number", 0), 4: ("number", 2),
           9: ("percent", 0), 10: ("percent", 2), 11: ("scientific", 2), 14: ("date",), 15: ("date",),
           16: ("date",), 17: ("date",), 41: ("acct", 0, None), 42: ("acct", 0, "$"), 43: ("acct", 2, None),
           44: ("acct", 2, "$"), 48: ("scientific", 1)}


def places(t):
    at = t.find(".")
    n = 0
    if at >= 0:
        for c in t[at + 1:]:
            if c not in "0#?" or n == 10:
                break
            n += 1
    return n


def code_kind(code):
    if code.strip() == "@":
        return ("code",)
    secs = code.split(";")
    if len(secs) >= 2:
        one, two = secs[0], secs[1]
        if ("_(" in one and "*" in one and "[Red" not in one and "[red" not in two.lower() and
                "[color" not in two.lower() and "(" in two and ")" in two and ("0" in one or "#" in one)):
            sym = None
            if "[$" in one:
                rest = one[one.index("[$") + 2:]
                cut = min([i for i in (rest.find("]"), rest.find("-")) if i >= 0] or [len(rest)])
                sym = rest[:cut] or None
            elif "$" in one:
                sym = "$"
            return ("acct", places(one), sym)
    stripped, special, currency, i = "", False, False, 0
    while i < len(code) and code[i] != ";":
        c = code[i]
        if c == '"':
            special = True
            j = code.find('"', i + 1)
            i = len(code) if j < 0 else j
        elif c == "\\":
            special, i = True, i + 1
        elif c in "*_":
            i += 1
        elif c == "$":
            currency = True
        elif c == "[":
            j = code.find("]", i + 1)
            inside = code[i + 1:] if j < 0 else code[i + 1:j]
            currency, special = (True, special) if inside.startswith("$") else (currency, True)
            i = len(code) if j < 0 else j
        else:
            stripped += c
        i += 1
    if special:
        return ("code",)
    rest = code[i + 1:].lower() if i < len(code) else ""
    if "(" in rest or "[red" in rest or "[color" in rest:
        return ("code",)
    t = stripped.strip(" \t\n\r\f\v")
    low = t.lower()
    if not t or t == "@" or low == "general":
        return ("general",)
    date = "y" in low or "d" in low
    time = "h" in low or "s" in low or "am/pm" in low or "a/p" in low
    exp = "e+" in low or "e-" in low
    if not date or exp:
        if time:
            return ("code",)
        if exp:
            return ("scientific", places(t))
        if "%" in t:
            return ("percent", places(t))
        if any(c not in "#,.0?" for c in t):
            return ("code",)
        if currency:
            return ("currency", places(t))
        return ("number", places(t)) if "," in t else ("plain", places(t))
    return ("code",) if time else ("date",)


def number_keys(fmts, fid, keys):
    text = "builtin:%d" % fid
    if fid in BUILTIN:
        k = BUILTIN[fid]
    elif fid in fmts:
        text, k = fmts[fid], code_kind(fmts[fid])
    else:
        k = ("code",)
    if k[0] == "plain":
        keys["dp"] = k[1]
    elif k[0] == "date":
        keys["fmt"] = "date"
        if text != "yyyy-mm-dd":
            keys["datefmt"] = text
    elif k[0] in ("number", "percent", "scientific", "currency"):
        keys.update(fmt=k[0], dp=k[1])
    elif k[0] == "acct":
        keys.update(fmt="accounting", dp=k[1], acctfmt=text)
        if k[2]:
            keys["cur"] = k[2]
    elif k[0] == "code":
        keys["nf"] = text


def look(ss, colours, fmts, xf):
    keys, losses = {}, set()
    if xf.protection is not None:
        if xf.protection.locked is False:
            keys["unlocked"] = True
        if xf.protection.hidden:
            keys["hideformula"] = True
    if xf.quotePrefix:
        keys["qp"] = True
    fonts = ss.fonts
    if xf.fontId is not None and xf.fontId < len(fonts):
        f, first = fonts[xf.fontId], fonts[0]
        if f.vertAlign in ("subscript", "superscript"):
            keys["script"] = "sub" if f.vertAlign == "subscript" else "super"
        for k, on in (("b", f.b), ("i", f.i), ("u", f.u), ("s", f.strike)):
            if on:
                keys[k] = True
        c = colours.resolve(f.color)
        if c == "missing":
            losses.add("palette colours")
        elif c and c != "#000000":
            keys["color"] = c
        if f.name and f.name != first.name:
            keys["font"] = f.name
        if f.sz is not None and f.sz != first.sz:
            keys["size"] = float(f.sz)
    fills = ss.fills
    if xf.fillId is not None and xf.fillId < len(fills):
        fill = fills[xf.fillId]

        def put(key, c):
            if c == "missing":
                losses.add("gradient fills with palette colours and palette colours")
            elif c:
                keys[key] = c
        if isinstance(fill, GradientFill):
            stops = [colours.resolve(s.color) for s in fill.stop[:32]]
            if len(stops) < 2 or len(stops) > 16 or any(s in (None, "missing") for s in stops):
                losses.add("gradient fills with palette colours and palette colours")
            else:
                g = {"kind": "path" if fill.type == "path" else "linear"}
                if g["kind"] == "linear":
                    g["degree"] = min(max(float(fill.degree or 0), 0.0), 360.0)
                else:
                    g["box"] = [min(max(float(v or 0), 0.0), 1.0) for v in (fill.left, fill.right, fill.top, fill.bottom)]
                g["stops"] = [[min(max(float(s.position or 0), 0.0), 1.0), c] for s, c in zip(fill.stop, stops)]
                g["base"] = keys["fill"] = stops[0]
                keys["grad"] = g
        elif isinstance(fill, PatternFill):
            p = fill.patternType
            if p == "solid":
                put("fill", colours.resolve(fill.fgColor))
            elif p and p not in ("none", "gray125"):
                keys["pattern"] = p
                put("fill", colours.resolve(fill.fgColor))
                put("fillbg", colours.resolve(fill.bgColor))
    borders = ss.borders
    if xf.borderId is not None and xf.borderId < len(borders):
        b = borders[xf.borderId]
        out = {}
        if (b.vertical and b.vertical.style) or (b.horizontal and b.horizontal.style):
            losses.add("border line styles with no equivalent here")

        def side_text(side):
            text = side.style
            if text not in LINES:
                text = "thin"
                losses.add("border line styles with no equivalent here")
            c = colours.resolve(side.color)
            if c == "missing":
                losses.add("palette colours")
            elif c and c != "#000000":
                text += ":" + c
            return text
        for key, side in (("t", b.top), ("r", b.right or b.end), ("b", b.bottom), ("l", b.left or b.start)):
            if side is not None and side.style:
                out[key] = side_text(side)
        if b.diagonal is not None and b.diagonal.style:
            out["d"] = side_text(b.diagonal)
            up, down = bool(b.diagonalUp), bool(b.diagonalDown)
            out["dir"] = "u" if up and not down else "d" if down and not up else "ud"
        if out:
            keys["borders"] = out
    a = xf.alignment
    if a is not None:
        if a.horizontal in ("left", "center", "right"):
            keys["align"] = a.horizontal
        elif a.horizontal and a.horizontal != "general":
            keys["halign"] = a.horizontal
        v = {"top": "top", "center": "middle", "justify": "justify", "distributed": "distributed"}.get(a.vertical)
        if v:
            keys["valign"] = v
        if a.wrapText:
            keys["wrap"] = True
        if a.indent and int(a.indent) > 0:
            keys["indent"] = min(int(a.indent), 250)
        if a.textRotation and (a.textRotation == 255 or 0 < a.textRotation <= 180):
            keys["rot"] = int(a.textRotation)
        if a.shrinkToFit:
            keys["shrink"] = True
        if a.readingOrder in (1, 2):
            keys["rtl"] = int(a.readingOrder)
    number_keys(fmts, xf.numFmtId or 0, keys)
    cs = None
    for e in (ss.cellStyles.cellStyle if ss.cellStyles else []):
        if (e.xfId or 0) == (xf.xfId or 0):
            if e.builtinId != 0 and e.name.lower() != "normal":
                cs = e.name
            break
    return keys, sorted(losses), cs


def expected(path):
    z = zipfile.ZipFile(path)
    names = {n.lower(): n for n in z.namelist()}
    if "xl/styles.xml" not in names:
        return []
    ss = Stylesheet.from_tree(fromstring(z.read(names["xl/styles.xml"])))
    palette = ["#" + c[-6:].lower() for c in COLOR_INDEX[:64]]
    if ss.colors is not None and ss.colors.indexedColors:
        for i, rgb in enumerate(ss.colors.index[:64]):
            if hex6(rgb):
                palette[i] = hex6(rgb)
    colours = Colours(theme_colours(z), palette)
    fmts = {n.numFmtId: n.formatCode for n in (ss.numFmts.numFmt if ss.numFmts else [])}
    return [look(ss, colours, fmts, xf) for xf in ss.cellXfs.xf]


def close(a, b):
    if isinstance(a, float) and isinstance(b, (int, float)):
        return abs(a - b) < 1e-9
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(close(x, y) for x, y in zip(a, b))
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(close(a[k], b[k]) for k in a)
    return a == b


def main():
    dump, known_file = sys.argv[1], sys.argv[2]
    known = {}
    for line in open(known_file, encoding="utf-8"):
        if line.strip() and not line.startswith("#"):
            f, idx, key, reason = line.rstrip("\n").split("\t")
            known[(f, idx, key)] = reason
    new, seen, files, formats = [], set(), 0, 0
    for root in sys.argv[3:]:
        base = os.path.dirname(os.path.abspath(root))
        for folder, _, entries in sorted(os.walk(root)):
            for e in sorted(entries):
                if not e.lower().endswith((".xlsx", ".xlsm")):
                    continue
                path = os.path.join(folder, e)
                rel = os.path.relpath(path, base)
                try:
                    want = expected(path)
                except Exception as err:  # openpyxl refuses the file: nothing to compare
                    diff = (rel, "*", "openpyxl")
                    seen.add(diff)
                    if diff not in known:
                        new.append("%s\t*\topenpyxl\t(refused: %s)" % (rel, str(err)[:80]))
                    continue
                run = subprocess.run([dump, path, "--formats"], capture_output=True, text=True)
                got = [json.loads(l) for l in run.stdout.splitlines()] if run.returncode == 0 else []
                files += 1
                formats += len(want)
                for i, (keys, losses, cs) in enumerate(want):
                    g = got[i] if i < len(got) else {"look": {}, "losses": []}
                    diffs = [k for k in sorted(set(keys) | set(g["look"])) if not close(keys.get(k), g["look"].get(k))]
                    if sorted(g["losses"]) != losses:
                        diffs.append("losses")
                    if g.get("cs") != cs:
                        diffs.append("cs")
                    for k in diffs:
                        diff = (rel, str(i), k)
                        seen.add(diff)
                        if diff not in known:
                            ours = g["look"].get(k) if k not in ("losses", "cs") else g.get(k)
                            theirs = keys.get(k) if k not in ("losses", "cs") else (losses if k == "losses" else cs)
                            new.append("%s\t%d\t%s\t(ours %s, openpyxl's %s)" % (rel, i, k, json.dumps(ours), json.dumps(theirs)))
                if len(got) != len(want):
                    diff = (rel, "*", "count")
                    seen.add(diff)
                    if diff not in known:
                        new.append("%s\t*\tcount\t(ours %d, openpyxl's %d)" % (rel, len(got), len(want)))
    gone = sorted(k for k in known if k not in seen)
    print("%d files, %d cell formats compared, %d known differences" % (files, formats, len(known)))
    for g in gone:
        print("listed but no longer different: %s" % "\t".join(g))
    for n in new:
        print("new difference: " + n)
    print("%d passed, %d failed" % (formats, len(new)))
    return 1 if new else 0


if __name__ == "__main__":
    sys.exit(main())
