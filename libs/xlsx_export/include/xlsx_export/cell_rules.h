#pragma once
// Small rules of the export: cached results, number texts, sheet names as
// written and quoted, link targets and note boxes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/records.h"
#include "xlsx_export/sheet_patches.h"

namespace qiro::xlsx_export {

// What the cell's cached result is: a value the writer can take as it is
// (numbers that 16 digits hold, texts it can write as they are), or a
// placeholder that the patch pass resolves (booleans, errors, no result,
// 17-digit numbers, texts with characters XML cannot hold or that read as
// a placeholder themselves).
struct cached_result {
    std::optional<double> number;  // for the writer's numeric result
    std::string text;              // otherwise, for its text result
    bool placeholder = false;      // `text` is a placeholder
};
cached_result cached_result_text(const exchange::XlsxCell& cell, result_list& results);
// Adds the entry and gives its placeholder text.
std::string result_placeholder(cached_value value, result_list& results);
// The typed value of a formula's result: a text, a boolean, one of the
// seven errors, a finite number; none for anything else or pending cells.
cached_value typed_result(const exchange::XlsxCell& cell);

// The shortest text that reads back as the same double; the writer's 16
// digits fall short of it for some numbers.
std::string shortest_number_text(double v);
bool sixteen_digits_suffice(double v);
// A plain decimal (sign, digits, point, exponent); never inf, nan or hex.
std::optional<double> read_plain_number(std::string_view text);

bool is_seven_error(std::string_view code);

// Quoted with ' when not plain letters, digits and "_", when it begins with
// a digit, or when it reads as an A1 or R1C1 reference.
std::string quote_sheet_name(std::string_view name);
// One UTF-8 sequence at `i`, stepping past it; a malformed byte stands
// for itself (as 0xDC00 + the byte).
char32_t next_code_point(std::string_view s, size_t& i);
// The code points of `s` lower-cased with Unicode's mapping.
std::u32string lower_code_points(std::string_view s);
// Both sides lower-cased with Unicode's mapping.
bool name_taken_ignoring_case(std::string_view name, const std::vector<std::string>& taken);
std::string strip_sheet_name_chars(std::string_view name);
// The names the sheets are written under: cleaned, cut at 31 UTF-16 units
// on a character boundary, "Sheet" for nothing, unique ignoring case.
std::vector<std::string> written_sheet_names(const std::vector<std::string>& book_names);
size_t utf16_units(std::string_view text);
// The written name of the first sheet whose book name is `book_name`, byte
// for byte, or none: references made with the book's names follow it.
std::optional<std::string> written_sheet_name(const std::vector<std::string>& book_names,
                                              const std::vector<std::string>& written,
                                              std::string_view book_name);

// ` name="value"` of a sheet's hashed protection, or none for an absent or
// empty value; the extra goes after "<sheetProtection" in the order
// algorithmName, hashValue, saltValue, spinCount, password.
std::optional<std::string> protection_attr_text(std::string_view name,
                                                const std::map<std::string, std::string>& protect);
std::string sheet_protection_extra(const std::map<std::string, std::string>& protect);

// The target of a cell's link style, or none.
std::optional<std::string> link_target(const exchange::json_text& link);

// The note box's height in pixels for its text; the width is always 240.
inline constexpr uint16_t note_box_width = 240;
uint16_t note_box_height(std::string_view text);

}  // namespace qiro::xlsx_export
