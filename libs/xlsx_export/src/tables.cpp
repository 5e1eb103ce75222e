/*
 * Turns the sheet's table descriptions into libxlsxwriter tables. write_tables checks each range,
 * has table_columns and table_style translate columns and style name, and passes the result to the
 * library as C structs. Custom totals formulas are set aside in the patch lists under the table's
 * running number, for a later pass.
 */
#include <xlsxwriter.h>

#include <charconv>

#include "xlsx_export/sheet_records.h"

namespace qiro::xlsx_export {

namespace {

// "+3" or "3" after the style's family name; none for anything else.
std::optional<uint32_t> style_number(std::string_view digits) {
    // Only one plus sign is dropped, and from_chars accepts none itself, so ++3 gives no number.
    if (digits.starts_with("+")) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    uint32_t n = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The digits must reach the end of the text, so 3x is refused, as is a number too large for
    // uint32_t.
    if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
    return n;
}

// Names must match exactly, case included. Anything else, custom among them, gives no function.
uint8_t totals_function(const std::optional<std::string>& total) {
    if (!total) return LXW_TABLE_FUNCTION_NONE;
    static const std::pair<std::string_view, uint8_t> table[] = {
        {"average", LXW_TABLE_FUNCTION_AVERAGE},
        {"count", LXW_TABLE_FUNCTION_COUNT},
        {"countNums", LXW_TABLE_FUNCTION_COUNT_NUMS},
        {"max", LXW_TABLE_FUNCTION_MAX},
        {"min", LXW_TABLE_FUNCTION_MIN},
        {"sum", LXW_TABLE_FUNCTION_SUM},
        {"stdDev", LXW_TABLE_FUNCTION_STD_DEV},
        {"var", LXW_TABLE_FUNCTION_VAR},
    };
    for (const auto& [name, f] : table)
        if (*total == name) return f;
    return LXW_TABLE_FUNCTION_NONE;
}

}  // namespace

// Keeps one entry per column in the same order, since write_tables numbers the custom totals by
// position.
std::vector<table_column_out> table_columns(const std::vector<exchange::TableCol>& columns) {
    std::vector<table_column_out> out;
    out.reserve(columns.size());
    for (const exchange::TableCol& c : columns) {
        table_column_out col;
        col.header = c.name;
        col.total_label = c.total_label;
        col.total_function = totals_function(c.total);
        // The writer has no custom function: the patch pass sets it.
        if (c.total == "custom" && c.total_formula)
            col.custom_total = writer_formula(*c.total_formula);
        if (c.formula) col.formula = writer_formula(*c.formula);
        out.push_back(std::move(col));
    }
    return out;
}

// Light style 0 is the writer's "no style"; its own default is medium 9.
table_style_out table_style(const std::optional<std::string>& style) {
    if (!style) return {};
    static const struct {
        std::string_view family;
        uint8_t type;
        uint32_t most;
    } families[] = {
        {"TableStyleLight", LXW_TABLE_STYLE_TYPE_LIGHT, 21},
        {"TableStyleMedium", LXW_TABLE_STYLE_TYPE_MEDIUM, 28},
        {"TableStyleDark", LXW_TABLE_STYLE_TYPE_DARK, 11},
    };
    std::string_view s = *style;
    for (const auto& f : families) {
        if (!s.starts_with(f.family)) continue;
        auto n = style_number(s.substr(f.family.size()));
        // The upper bound also makes the cast to uint8_t lossless. TableStyleMedium9 gives medium
        // 9, while TableStyleDark12 exceeds 11 and falls back to the default value.
        if (n && *n >= 1 && *n <= f.most) return {f.type, static_cast<uint8_t>(*n)};
        return {};
    }
    return {};
}

// tables_written belongs to the caller and is only ever raised here, so numbering carries on from
// the value passed in. A table that is skipped or refused takes no number.
void write_tables(lxw_worksheet* ws, const exchange::XlsxSheet& sheet, size_t& tables_written,
                  patch_lists& lists) {
    for (const exchange::Table& t : sheet.tables) {
        // The range is first column, first row, last column, last row, counted from 0 with both
        // ends included.
        const exchange::rect& r = t.range;
        if (r[2] < r[0] || r[3] < r[1] || r[2] > exchange::k_last_col ||
            r[3] > exchange::k_last_row)
            continue;
        // The writer takes a short list without a word and pads or cuts it:
        // columns that do not match the range leave the table out.
        if (!t.columns.empty() && t.columns.size() != uint64_t(r[2]) - r[0] + 1) continue;
        std::vector<table_column_out> cols = table_columns(t.columns);
        // Sized once and never grown, because list keeps pointers to its elements. These in turn
        // point into the strings of cols, so both must last until the table is added.
        std::vector<lxw_table_column> writer_cols(cols.size());
        std::vector<lxw_table_column*> list;
        for (size_t i = 0; i < cols.size(); ++i) {
            lxw_table_column& w = writer_cols[i];
            w.header = cols[i].header.data();
            if (cols[i].total_label) w.total_string = cols[i].total_label->data();
            w.total_function = cols[i].total_function;
            if (cols[i].formula) w.formula = cols[i].formula->data();
            list.push_back(&w);
        }
        // The library takes no count and reads the column list up to this null pointer.
        list.push_back(nullptr);
        lxw_table_options o{};
        std::string name = t.name;
        if (!name.empty()) o.name = name.data();
        table_style_out style = table_style(t.style);
        o.style_type = style.type;
        o.style_type_number = style.number;
        // The library words header, banded rows and autofilter as things to switch off, so these
        // three flags are inverted and the others are not.
        o.no_header_row = !t.header;
        o.total_row = t.totals;
        o.first_column = t.first_col;
        o.last_column = t.last_col;
        o.no_banded_rows = !t.row_stripes;
        o.banded_columns = t.col_stripes;
        o.no_autofilter = !t.autofilter;
        if (!cols.empty()) o.columns = list.data();
        if (worksheet_add_table(ws, r[1], static_cast<lxw_col_t>(r[0]), r[3],
                                static_cast<lxw_col_t>(r[2]), &o) != LXW_NO_ERROR)
            continue;
        // Raised before the totals are stored, so the first table has key 1.
        ++tables_written;
        std::vector<std::pair<uint32_t, std::string>> totals;
        for (size_t i = 0; i < cols.size(); ++i)
            if (cols[i].custom_total) totals.emplace_back(uint32_t(i + 1), *cols[i].custom_total);
        if (!totals.empty()) lists.table_totals[tables_written] = std::move(totals);
    }
}

}  // namespace qiro::xlsx_export
