#pragma once
// Laying the package's record of a sheet over the cells the spreadsheet
// reader gave: sizes, panes, merges and the kept records are copied, column
// and row styles become runs, array formulas are marked, cells get their
// styles, and merged areas carry their outer borders to the first cell.

#include <optional>
#include <string_view>
#include <vector>

#include "xlsx_import/cell_conversion.h"
#include "xlsx_import/cell_table.h"
#include "xlsx_import/package_out.h"

namespace qiro::xlsx_import {

// Sorted by index (stable); neighbours of equal style join one run.
std::vector<exchange::Run> style_runs(std::vector<indexed_style> list);

// A fill, borders, or bold: a look that shows on an empty cell.
bool has_visible_look(const exchange::json_text& style);

// The side's entry in the borders of the style at (row, col): found, or none.
std::optional<exchange::json_text> merged_edge_border(const cell_table& cells, uint32_t col,
                                                      uint32_t row, std::string_view side);

// Everything but the default sizes, which wait for all sheets. Each style
// made is counted against the budget as it is made; false once they pass
// it (the sheet is then half laid and only good for the refusal).
bool lay_sheet(const PackageSheet& record, cell_table& cells, exchange::XlsxSheet& sheet,
               reply_budget* budget = nullptr);

// Each sheet's default column width and row height against the workbook's.
void set_default_sizes(std::vector<exchange::XlsxSheet>& sheets, const PackageOut& package);
// The same for one sheet; it depends on nothing but that sheet and the
// workbook's defaults, so the driver sets it before the sheet is counted.
void set_default_size(exchange::XlsxSheet& sheet, const PackageOut& package);

}  // namespace qiro::xlsx_import
