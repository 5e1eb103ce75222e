#pragma once
// The spreadsheet reader's two ranges of one sheet made into the sheet's
// cells as the page takes them: each cell's src is what a person would type
// to get the file's value back, a formula keeps its last result as `value`,
// dates become day numbers with a date format, and formulas that read
// another workbook stay formulas only when that workbook's link is kept.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sheetread/range.h"
#include "xlsx_import/cell_table.h"

namespace qiro::xlsx_import {

// The page counts dates as 1900 serials: a date's serial less the base is
// the page's, and a 1904 serial is 1462 days behind the 1900 one.
inline constexpr double date_base_1900 = 0;
inline constexpr double date_base_1904 = -1462;

struct converted_sheet {
    cell_table cells;
    uint64_t errors_as_text = 0;   // error values that came as their text
    uint64_t times_as_numbers = 0; // times of day and durations that came as numbers
    bool over_budget = false;      // stopped: the reply would pass its limit
    // The highest external workbook a formula names: the conversion is the
    // same under any `kept_links` at or above it.
    uint32_t highest_book_ref = 0;
};

// The running count of the import reply: the bytes counted so far and the
// most the reply may take. Conversion adds each cell's least written size as
// the cell is made, so an import stops as soon as its cells pass the limit,
// not once a sheet of them has been built.
struct reply_budget {
    uint64_t used = 0;
    uint64_t limit = UINT64_MAX;
};

// `formulas` may be null (the reader could not give them). `kept_links` is
// the number of external workbooks whose links are kept; a formula naming a
// higher one keeps its last value and adds one to `external_formulas`.
// With a budget, the sheet's cells are added to `budget->used`, and the
// conversion stops with `over_budget` once it passes `budget->limit`.
converted_sheet convert_sheet(const sheetread::value_range& values,
                              const sheetread::formula_range* formulas, double date_base,
                              uint32_t kept_links, uint64_t& external_formulas,
                              reply_budget* budget = nullptr);

// The src of a text cell: "'" before text that would otherwise read as a
// number, a date, a percentage or a truth value; "'" alone for empty text.
std::string text_cell_src(std::string_view text);
// "'" before text that begins with "'" or "=", or reads as a number or as
// true or false.
std::string quote_text(std::string_view text);
// The day count Excel holds for an ISO 8601 date and time of day
// ("2024-03-15", "2024-03-15T10:30:00.5"), or none for text that is no such
// day or lies before 1900.
std::optional<double> iso_date_serial(std::string_view text);
// The days of an ISO 8601 duration in days, hours, minutes and seconds
// ("PT12H30M00S", "P1DT2H"), or none (years and months have no length in days).
std::optional<double> iso_duration_days(std::string_view text);
// "1,234" and "-12,345.5": thousands groups of three after a first of one to three.
bool is_grouped_number(std::string_view text);
// A whole number below 1e15 as its digits, else the shortest text that reads
// back as the same double, without an exponent.
std::string number_text(double x);
// A formula without the prefixes Excel writes before newer function names.
std::string strip_future_prefixes(std::string text);

}  // namespace qiro::xlsx_import
