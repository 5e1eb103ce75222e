#pragma once
// One table part (xl/tables/tableN.xml) read event by event into the page's
// table record, with the flags the package reader decides the keeping by.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "exchange/records.h"
#include "import_state/part_ops.h"

namespace qiro::xlsx_import {

inline constexpr size_t most_table_formula_chars = 8192;
// No sheet is wider, so a table with more columns cannot be kept.
inline constexpr size_t most_table_columns = 16384;

struct table_reading {
    exchange::Table table;
    bool keepable = true;           // false for good after any refusal
    bool filter_conditions = false;  // a sort state or filter criteria
    bool style_dropped = false;      // a style that is not one of Excel's own
    uint32_t header_rows = 1, totals_rows = 0;

    bool seen_table = false;
    uint32_t later_table_depth = 0;  // inside a second table element
    std::optional<exchange::TableCol> column;
    enum class formula { none, totals, calculated } open = formula::none;
    std::string buffer;
    size_t buffer_chars = 0;  // held at most one past the limit
};

// Called for every event of one table part.
void table_part_reader(table_reading& state, const import::part_event& ev);

// A table or column name as Excel compares it: every letter in lower case,
// the letters beyond ASCII included.
std::u32string name_key(std::string_view name);

}  // namespace qiro::xlsx_import
