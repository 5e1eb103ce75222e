#!/usr/bin/python3
# Writes an xlsx whose one sheet carries the keep records in bulk: 100,000
# hyperlinks (external, internal and with tooltips), 5,000 conditional
# format rules, 10,000 data validations and an automatic filter of 10,000
# values, over a small block of cells, through openpyxl:
#   make_records_book.py PATH [LINKS] [RULES] [CHECKS] [VALUES]
import sys

from openpyxl import Workbook
from openpyxl.formatting.rule import CellIsRule, ColorScaleRule, FormulaRule
from openpyxl.styles import Font
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.filters import FilterColumn, Filters
from openpyxl.worksheet.hyperlink import Hyperlink

path = sys.argv[1]
links, rules, checks, values = (int(a) for a in (sys.argv[2:] + ["100000", "5000", "10000", "10000"][len(sys.argv) - 2:])[:4])

wb = Workbook()
ws = wb.active
ws.title = "Data"
for r in range(1, 1001):
    ws.cell(r, 1, r)
for i in range(links):
    ref = "C%d" % (i + 1)
    if i % 3 == 0:
        link = Hyperlink(ref=ref, target="https://example.org/item/%d" % i)
    elif i % 3 == 1:
        link = Hyperlink(ref=ref, location="Data!A%d" % (i % 1000 + 1))
    else:
        link = Hyperlink(ref=ref, target="mailto:someone%d@example.org" % i, tooltip="Write to number %d" % i)
    ws[ref].hyperlink = link
for i in range(rules):
    at = "D%d:D%d" % (i + 1, i + 10)
    kind = i % 3
    if kind == 0:
        ws.conditional_formatting.add(at, CellIsRule(operator="greaterThan", formula=[str(i)], font=Font(bold=True)))
    elif kind == 1:
        ws.conditional_formatting.add(at, FormulaRule(formula=["MOD(ROW(),%d)=0" % (i % 7 + 2)], font=Font(italic=True)))
    else:
        ws.conditional_formatting.add(at, ColorScaleRule(start_type="min", start_color="FFF8696B",
                                                         end_type="max", end_color="FF63BE7B"))
for i in range(checks):
    dv = DataValidation(type="whole", operator="between", formula1="0", formula2=str(i + 1),
                        promptTitle="Range", prompt="A whole number up to %d" % (i + 1))
    dv.add("E%d" % (i + 1))
    ws.add_data_validation(dv)
ws.auto_filter.ref = "A1:B%d" % (values + 1)
ws.auto_filter.filterColumn.append(FilterColumn(colId=0, filters=Filters(filter=[str(v) for v in range(values)])))
wb.save(path)
