#pragma once
// The package reader: reads an xlsx or xlsm file a second time, as a zip
// package of XML parts, for everything but its cells.

#include <string>

#include "xlsx_import/package_out.h"
#include "xlsx_import/part_readers.h"
#include "xlsx_import/result.h"

namespace qiro::xlsx_import {

inline constexpr size_t most_sheet_tables = 256;
inline constexpr uint64_t most_table_cells = 5'000'000;

struct package_options {
    // False when the cell reader saw no run settings in any shared string.
    bool rich_strings = true;
};

// Fails only when the file cannot be opened or is no zip package; every
// missing, damaged or too large part is skipped or reported as a loss.
result<PackageOut> package_reader(const std::string& path, const package_options& opts = {});

// Whether a table the table reader accepted may be kept in a workbook that
// already keeps tables of the names in `names` (as name_key gives them).
bool table_keepable(const table_read& t, const std::set<std::u32string>& names);
// The table-name test of the xlsx writer.
bool is_valid_table_name(std::string_view name);

}  // namespace qiro::xlsx_import
