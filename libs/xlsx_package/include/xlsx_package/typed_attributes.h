#pragma once
// Attribute texts read as flags, whole numbers, numbers, cells and ranges,
// with one spelling for every reader, and a few small tests of names and
// values. All pure.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/records.h"
#include "import_state/part_ops.h"
#include "xlsx_package/ranges.h"

namespace qiro::xlsx {

// ---- Texts already taken from an attribute

bool is_true_text(std::string_view t);   // exactly "true" or "1"
bool is_false_text(std::string_view t);  // exactly "false" or "0"
bool is_value_text(std::string_view t);  // exactly "value"
bool is_none_text(std::string_view t);   // exactly "none"

// An optional '+' and at least one ASCII digit, nothing else, fitting the width.
std::optional<uint8_t> parse_u8_text(std::string_view t);
std::optional<uint16_t> parse_u16_text(std::string_view t);
std::optional<uint32_t> parse_u32_text(std::string_view t);
std::optional<uint64_t> parse_u64_text(std::string_view t);

// A decimal number: optional sign, digits with an optional '.', an optional
// exponent; no spaces. The words for infinity and not-a-number are of the
// grammar but never a value: every number given here is finite, and a value
// too large for a double is refused as well.
std::optional<double> parse_number_text(std::string_view t);

std::optional<import::cell_pos> cell_ref_text(std::string_view t);
std::optional<std::vector<Rect>> range_list_text(std::string_view t);

// ---- Named attributes of a start tag

bool bool_attr(std::string_view attrs, std::string_view name);  // false when absent
bool descending_attr(std::string_view attrs);

struct number_read {
    bool read = false;  // present and a finite number
    double value = 0;
};
number_read number_attr(std::string_view attrs, std::string_view name);
std::optional<double> finite_number_attr(std::string_view attrs, std::string_view name);

// ---- Other small tests

// A filter over the one rectangle of an autoFilter tag's ref.
std::optional<exchange::AutoFilter> autofilter_ref(std::string_view attrs);

inline std::string default_icon_set() { return "3TrafficLights1"; }

// "absoluteAnchor" and "oneCellAnchor".
bool is_anchor_kind(std::string_view local);

std::optional<std::string> lookup_text(const std::map<std::string, std::string, std::less<>>& map,
                                       std::string_view key);

// At most 64 bytes of ASCII letters, digits and " .,-_+/:#".
bool is_safe_setting_value(std::string_view t);

// TableStyleLight1..21, TableStyleMedium1..28, TableStyleDark1..11.
bool is_builtin_table_style(std::string_view name);

// Where "[$" first stands in a number-format code.
std::optional<size_t> locale_bracket(std::string_view code);

// The text when it is exactly eight hexadecimal digits.
std::optional<std::string> argb_only(std::optional<std::string> text);

// The text when it is 1 to 256 of A-Z a-z 0-9 + / =.
std::optional<std::string> base64_only(std::optional<std::string> text);

// The sparkline extension's uri, in any letter case.
bool is_sparkline_ext(std::string_view uri);

}  // namespace qiro::xlsx
