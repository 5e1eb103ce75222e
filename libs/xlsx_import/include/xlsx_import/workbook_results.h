#pragma once
// The package reader's results for the workbook as a whole: the indexed
// palette, the named cell styles kept (at most 512), the workbook defaults
// that differ from the program's, and what each defined name becomes.

#include <optional>
#include <string>
#include <vector>

#include "xlsx_import/part_readers.h"

namespace qiro::xlsx_import {

inline constexpr size_t most_named_styles = 512;
inline constexpr size_t most_name_formula_bytes = 8192;

// The 64 default indexed colours, each replaced by the file's own at its index.
using palette = std::array<std::string, 64>;
palette make_palette(const Styles& styles);

// Named styles of the styles part (not Normal, each lower-cased name once),
// each with the look of its own format.
void keep_named_styles(const Styles& styles, const ColourTables& colours, std::optional<exchange::Calc>& calc,
                       xlsx::LossReport& report);

std::optional<exchange::Defaults> workbook_defaults(const Styles& styles,
                                                    const std::vector<PackageSheet>& sheets);

// Rows or columns of a "_xlnm.Print_Titles" formula, zero-based.
struct print_titles {
    std::optional<exchange::index_pair> rows, cols;
};
std::optional<print_titles> read_print_titles(std::string_view formula);

// Range names and formula names kept, print settings laid on their sheets,
// and the losses noted.
std::vector<exchange::PkgName> keep_defined_names(const std::vector<defined_name_entry>& entries,
                                                  size_t sheet_entries,
                                                  std::vector<PackageSheet>& sheets,
                                                  uint32_t kept_links, xlsx::LossReport& report);

}  // namespace qiro::xlsx_import
