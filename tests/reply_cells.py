"""The import reply sends a sheet's cells as columns; these give them back
as one record per cell ({c, r, src} and, where set, value, pending, array,
array_ref, link, style) for the checks that look at cells one by one."""


def cell_records(cols):
    if isinstance(cols, list):
        return cols
    if not isinstance(cols, dict):
        return []
    out = []
    # Places as runs [row, first column, count], or rows [row, count] with a column each.
    runs = cols.get("runs", [])
    for k in range(0, len(runs) - 2, 3):
        out += [{"c": runs[k + 1] + j, "r": runs[k], "src": ""} for j in range(runs[k + 2])]
    rows = cols.get("rows", [])
    for k in range(0, len(rows) - 1, 2):
        out += [{"c": 0, "r": rows[k], "src": ""} for _ in range(rows[k + 1])]
    places = cols.get("style", [])
    # A plain number comes as itself, the decimals of one not whole listed apart.
    decimals = iter(cols.get("places", []))
    for i, x in enumerate(out):
        if "c" in cols:
            x["c"] = cols["c"][i]
        src = cols["src"][i]
        if isinstance(src, bool) or not isinstance(src, (int, float)):
            x["src"] = src
        elif isinstance(src, int) or src.is_integer():
            x["src"] = str(int(src))
        else:
            x["src"] = "%.*f" % (next(decimals), src)
        if places and places[i] > 0:
            x["style"] = cols["styles"][places[i] - 1]
    for i, v in zip(cols.get("value_at", []), cols.get("value", [])):
        out[i]["value"] = v
    for i, f in zip(cols.get("flag_at", []), cols.get("flag", [])):
        for bit, name in ((1, "pending"), (2, "array"), (4, "link")):
            if f & bit:
                out[i][name] = True
    for i, ref in zip(cols.get("array_at", []), cols.get("array_ref", [])):
        out[i]["array_ref"] = ref
    return out


def with_records(reply):
    """The reply with every sheet's cells as records, changed in place."""
    for s in (reply or {}).get("sheets", []):
        s["cells"] = cell_records(s.get("cells"))
    return reply
