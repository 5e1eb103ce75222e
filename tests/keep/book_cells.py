"""The export book's cells as records, for the checks that edit them."""


def as_records(book):
    """The page sends a cell without a look as [c, r, src] or [c, r, src, value]:
    made a record here, so a check can edit it by name."""
    for sheet in book.get("sheets", []):
        sheet["cells"] = [c if isinstance(c, dict) else dict(zip(("c", "r", "src", "value"), c))
                          for c in sheet.get("cells", [])]
    return book
