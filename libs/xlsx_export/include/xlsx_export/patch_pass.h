#pragma once
// The pass over the package the xlsx writer saved: sheet parts, the
// workbook part and the styles part get what the writer cannot express;
// every other entry, and every part with nothing to change, is copied with
// its compressed data as it is.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chart_xml/split_plots.h"
#include "exchange/records.h"
#include "xlsx_export/chart_export.h"
#include "xlsx_export/gradients.h"
#include "xlsx_export/result.h"
#include "xlsx_export/sheet_patches.h"
#include "xlsx_export/streamed_cells.h"
#include "zip/result.h"

namespace qiro::xlsx_export {

// What one sheet part gets, keyed by its sheet number.
struct sheet_patch_list {
    settings_map settings;
    std::map<uint32_t, uint32_t> row_heights;  // row from 1 to pixels
    bool own_heights_only = false;  // other rows lose the writer's height
    std::vector<uint32_t> not_own_widths;  // col runs by min (from 1), ascending
    std::string sort_state;
    std::string protection;  // attribute text after "<sheetProtection"
    cell_set plain;
    std::vector<cell_fix> fixes;  // row-major
    bool placeholders = false;    // a formula of the sheet left a placeholder
    // The sqref of a validation of several ranges, by the validation's place
    // among those written (from 0), ascending.
    std::vector<std::pair<size_t, std::string>> validation_sqrefs;
    std::vector<cond_rule_patch> cond_rules;  // ascending priorities
    std::shared_ptr<streamed_cells> streamed;  // the cells the writer did not write
    // Nothing but the streamed cells to put in (and results to fill in).
    bool streamed_only() const {
        return streamed && settings.empty() && row_heights.empty() && !own_heights_only && not_own_widths.empty() &&
               sort_state.empty() && protection.empty() && plain.empty() && fixes.empty() &&
               validation_sqrefs.empty() && cond_rules.empty();
    }
    bool empty() const {
        return !streamed && settings.empty() && row_heights.empty() && !own_heights_only && not_own_widths.empty() &&
               sort_state.empty() &&
               protection.empty() && plain.empty() && fixes.empty() && !placeholders &&
               validation_sqrefs.empty() && cond_rules.empty();
    }
};

struct patch_lists {
    std::map<size_t, sheet_patch_list> sheets;
    std::vector<size_t> very_hidden;  // sheet numbers, ascending
    std::optional<std::string> font_name;
    std::optional<double> font_size;
    bool quote_prefix = false;  // some formats carry the quote-prefix marker
    bool rich_runs = false;     // some cells are written as formatted runs
    bool empty_text = false;    // some cells hold an empty text
    // Custom totals formulas by table part number ("xl/tables/table" N
    // ".xml"): the column's id (from 1) and the formula.
    std::map<size_t, std::vector<std::pair<uint32_t, std::string>>> table_totals;
    // Plot plans by sheet number: one per chart written on the sheet, in
    // anchor order, for the sheets where some plan changes its part.
    std::map<size_t, std::vector<chart_xml::plot_plan>> chart_plans;
    // Where the charts with `kept` were written, for the chart keeping; no
    // patch of its own.
    std::vector<chart_placement> kept_charts;
    // The same charts as the chart keeping's requests, in writing order.
    std::vector<xlsx_keep::ChartKeepEntry> chart_keeps;
    bool empty() const;
};

// "xl/worksheets/sheet" N ".xml" gives N; anything else none.
std::optional<uint64_t> sheet_number_of(std::string_view part_name);
// "xl/tables/table" N ".xml" gives N; anything else none.
std::optional<uint64_t> table_number_of(std::string_view part_name);

class named_style_merge;

// The steps after the pass that edit the styles part and the sheet parts,
// done in the same rewrite so that no part is inflated and deflated twice:
// the gradient fills, then the named styles, whose styles part is read
// before the first entry and written last.
struct styles_pass {
    gradient_table gradients;
    named_style_merge* named = nullptr;
};

result<std::vector<uint8_t>> patch_package(std::span<const uint8_t> bytes,
                                           const exchange::XlsxOut& book,
                                           const result_list& results, const patch_lists& lists,
                                           styles_pass* more = nullptr);

// The failure texts of a patching step.
std::string zip_error_text(const zip::error& e);
std::string io_error_text(const std::string& reason);

}  // namespace qiro::xlsx_export
