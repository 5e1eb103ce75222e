#pragma once
// The sheet part reader: the events of one worksheet part into the sheet's
// record (sizes, hidden and grouped lines, looks of columns, rows and cells,
// rich text, array formulas, merges, the view, page setup and breaks, and
// through sheet_records.h the filter, hyperlinks, conditional formats,
// validations and protection), with the losses of what the record cannot
// hold noted once at the sheet's end.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "import_state/part_ops.h"
#include "xlsx_import/part_readers.h"
#include "xlsx_import/sheet_records.h"

namespace qiro::xlsx_import {

inline constexpr uint32_t sheet_columns = 16'384;
inline constexpr uint32_t sheet_rows = 1'048'576;
inline constexpr uint32_t most_styled_entries = 1'000'000;
inline constexpr uint32_t most_line_entries = 1'000'000;
inline constexpr size_t most_array_formulas = 10'000;
// The xlsx writer keeps at most this many breaks a list.
inline constexpr size_t most_breaks = 1'023;
// Excel's own limits: a column of 255 characters, a row of 409 points.
inline constexpr double widest_column_chars = 255;
inline constexpr double tallest_row_points = 409;

// The reading state of one sheet part. The record's own fields are written
// in place; what is worked out over the whole part waits here for
// finish_sheet.
struct SheetReadState {
    SheetReadState(const sheet_context& context, PackageSheet& record);

    const sheet_context& ctx;
    PackageSheet& rec;

    uint32_t depth = 0;
    bool in_rich = false;
    RichState rich;

    // The current cell; its position is read from `ref` when first needed.
    std::string ref;
    bool ref_read = false;
    bool cell_valid = false;
    uint32_t col = 0, row = 0;
    bool cell_has_cm = false, cell_is_shared = false;
    // Rows and cells written without a position follow the one before them,
    // as the reader of the values places them: the open row (unknown when
    // off the sheet), the row last read, whether the open row has had a
    // cell, and the cell before this one (its `r` read only when needed).
    uint32_t line_row = 0;
    bool line_known = false;
    int64_t last_row = -1;
    bool line_has_cell = false, first_in_line = true;
    std::string prev_ref;
    bool prev_read = false, prev_valid = false;
    uint32_t prev_col = 0, prev_row = 0;
    bool in_value = false;
    std::string value;

    bool row_styled = false;
    bool any_column_styled = false;
    std::vector<uint8_t> styled_columns = std::vector<uint8_t>(sheet_columns);
    // Per column: the pixel width (negative when unset), hidden, the level.
    std::vector<double> col_width = std::vector<double>(sheet_columns, -1);
    std::vector<uint8_t> col_hidden = std::vector<uint8_t>(sheet_columns);
    std::vector<uint8_t> col_level = std::vector<uint8_t>(sheet_columns);
    uint32_t styled_count = 0, plain_count = 0;

    // Page fields.
    std::optional<uint8_t> paper_size;
    bool landscape = false;
    std::optional<uint16_t> scale;
    bool fit_to_page = false;
    std::optional<uint16_t> fit_width, fit_height;
    std::optional<std::array<double, 6>> margins;
    bool print_gridlines = false, print_headings = false, center_h = false, center_v = false;
    std::optional<std::string> header, footer;
    std::vector<uint32_t> row_breaks, col_breaks;
    enum class breaks { none, rows, cols } which_breaks = breaks::none;
    bool in_header_footer = false;
    std::string hf_part;

    // View fields.
    bool frozen = false;
    uint32_t x_split = 0, y_split = 0;
    bool top_left_moved = false;
    std::optional<uint32_t> default_col_width, run_width_px;
    bool custom_height = false;
    std::optional<double> default_row_height;

    filter_reading filter;
    cond_reading cond;
    validation_reading validation;
    uint32_t linked_count = 0;  // cells given a hyperlink

    loss_tally tally;
    uint32_t excess_styled = 0;

    // Cell-format index (past the end: one slot) to its entry in rec.looks:
    // 0 not yet worked out, 1 a look with nothing to keep, else the entry + 2.
    std::vector<uint32_t> look_slots;
    std::vector<uint32_t> look_uses;  // each slot's uses, for its losses
    std::unordered_map<uint32_t, uint32_t> rich_slots;  // shared-string index to rec.runs
};

void sheet_part_reader(SheetReadState& state, const import::part_event& ev);
// Settles what waits for the part's end; `whole` says whether the reading
// reached it.
void finish_sheet(SheetReadState& state, bool whole);

// Reads the sheet part into the record and finishes it.
void read_sheet_part(const sheet_context& ctx, const std::string& part, PackageSheet& record);

}  // namespace qiro::xlsx_import
