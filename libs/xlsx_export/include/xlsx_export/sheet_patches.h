#pragma once
// Edits of one worksheet part, after the xlsx writer wrote it: kept
// settings, exact row heights, filter children, cells that lose their
// format, cached results the writer cannot express, and typed values set by
// cell position. Each takes the part's text and changes it in place.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qiro::xlsx_export {

// Kept element@attribute settings; "sheetFormatPr@defaultColWidth" = "run"
// takes the width of the col run that reaches column 16384, "run:N" that
// of the col whose min is N.
using settings_map = std::map<std::string, std::string>;
void patch_sheet_part(std::string& doc, const settings_map& settings);
void ensure_sheet_pr(std::string& doc);
// Row number from 1 to height in whole pixels; written as points. With
// `only_these`, every other row loses the height the writer gave it (its
// default row height, which a reader would take as the row's own).
void add_row_heights(std::string& doc, const std::map<uint32_t, uint32_t>& heights,
                     bool only_these = false);
// The col elements whose min is one of these (ascending, from 1) lose
// customWidth: their width is the writer's, not the column's own.
void drop_custom_widths(std::string& doc, const std::vector<uint32_t>& mins);
void append_filter_children(std::string& doc, std::string_view children);
// (row, column), both from 0.
using cell_set = std::set<std::pair<uint32_t, uint32_t>>;
void strip_cell_styles(std::string& doc, const cell_set& cells);

// What a formula cell's cached result, or a cell's value, becomes.
enum class value_kind : uint8_t {
    none,     // no value at all: the cell loses its v and its type
    text,     // t="str"
    boolean,  // t="b", "1" or "0"
    error,    // t="e"
    number,   // no type, the exact number text
};

struct cached_value {
    value_kind kind = value_kind::none;
    std::string text;
};

// The export run's placeholders, entry n standing for "__QIROSHEET_RESULT_n__".
using result_list = std::vector<cached_value>;
inline constexpr std::string_view placeholder_marker = "<v>__QIROSHEET_RESULT_";
std::string result_placeholder_text(size_t n);
// One pass over the part; a placeholder whose number does not read or lies
// beyond the list stays as written.
std::string fill_result_placeholders(std::string_view doc, const result_list& results);

// A value set on the cell at (row, column) of the part, replacing the type
// and the v the writer gave it. Fixes go in row-major order, the order in
// which the writer writes cells.
struct cell_fix {
    uint32_t row = 0, col = 0;
    cached_value value;
};
void apply_cell_fixes(std::string& doc, const std::vector<cell_fix>& fixes);

// Sets the sqref of the n-th dataValidation element (from 0), ascending n.
void set_validation_sqrefs(std::string& doc, const std::vector<std::pair<size_t, std::string>>& sqrefs);
// What the writer gets wrong or cannot say of a conditional format, found by
// the rule's priority: the rank of a top or bottom rule (it always writes
// 10), the formula of a text rule (it neither doubles quotes nor counts
// characters rather than bytes), an icon set's thresholds (it writes only
// their defaults), and a set it lacks, which is taken out of the sheet's
// rules and written whole into its extension list instead.
struct cond_rule_patch {
    uint32_t priority = 0;
    std::optional<uint32_t> rank;
    std::string formula;  // the text of the rule's formula element, or ""
    std::string cfvos;    // the cfvo elements of the iconSet, or ""
    std::string ext;      // an x14:conditionalFormatting element, or ""
};

// Each patch on the cfRule with its priority; a rule with an `ext` leaves
// for the worksheet's extension list (its conditionalFormatting goes too
// once it holds no rule).
void patch_cond_rules(std::string& doc, const std::vector<cond_rule_patch>& patches);
// A table part's custom totals: totalsRowFunction="custom" and the
// totalsRowFormula of each column id (from 1).
void add_custom_totals(std::string& doc, const std::vector<std::pair<uint32_t, std::string>>& totals);

// Points from pixels: pixels * 0.75, plain decimal without trailing zeros.
std::string points_text(uint32_t pixels);

}  // namespace qiro::xlsx_export
