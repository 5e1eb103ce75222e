#!/usr/bin/python3
# Writes an xlsx of CELLS cells in twenty columns, every cell styled, with
# about a thousand distinct cell formats (fonts, fills, borders, alignments,
# number formats) and set column widths, through openpyxl's write-only mode:
#   make_styled_book.py PATH [CELLS]   (default 1000000)
import sys

from openpyxl import Workbook
from openpyxl.cell import WriteOnlyCell
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side

path = sys.argv[1]
cells = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
cols = 20
rows = (cells + cols - 1) // cols

wb = Workbook(write_only=True)
ws = wb.create_sheet("Data")
for c in range(cols):
    ws.column_dimensions[chr(ord("A") + c)].width = 8 + c % 7

fonts = [Font(name=("Arial", "Calibri", "Verdana")[i % 3], size=9 + i % 5, bold=i % 2 == 0,
              italic=i % 3 == 0, color="FF%02X%02X%02X" % (i * 37 % 256, i * 59 % 256, i * 83 % 256)) for i in range(10)]
fills = [PatternFill("solid", fgColor="FF%02X%02X%02X" % (200 + i * 5 % 56, 180 + i * 7 % 76, 160 + i * 11 % 96)) for i in range(10)]
side = Side(style="thin", color="FF808080")
borders = [Border(), Border(left=side, right=side, top=side, bottom=side)]
aligns = [Alignment(horizontal=h, vertical=v, wrap_text=w) for h in ("left", "center", "right") for v in ("top", "center") for w in (False,)]
formats = ["0.00", "#,##0", "0%", "yyyy-mm-dd", "0.0E+00"]
# 10 fonts x 10 fills x 2 borders x 5 number formats = 1000 combinations.
styles = [(fonts[i % 10], fills[i // 10 % 10], borders[i // 100 % 2], aligns[i % len(aligns)], formats[i // 200 % 5])
          for i in range(1000)]

n = 0
for r in range(rows):
    row = []
    for c in range(cols):
        if n == cells:
            break
        cell = WriteOnlyCell(ws, value=r * 0.5 + c)
        font, fill, border, align, fmt = styles[(r * cols + c) % len(styles)]
        cell.font, cell.fill, cell.border, cell.alignment, cell.number_format = font, fill, border, align, fmt
        row.append(cell)
        n += 1
    ws.append(row)
wb.save(path)
