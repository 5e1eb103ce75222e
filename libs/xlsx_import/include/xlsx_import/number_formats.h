#pragma once
// Number-format kinds: the page formats numbers by kind with a count of
// decimal places and carries any other Excel format code as text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "exchange/json_text.h"

namespace qiro::xlsx_import {

struct NumFmtKind {
    enum class kind { general, plain, fixed, accounting, code } what = kind::general;
    std::string fixed;              // "number", "percent", "scientific", "currency" or "date"
    uint32_t places = 0;
    std::optional<std::string> symbol;  // accounting
};

using style_members = std::vector<std::pair<std::string, exchange::json_text>>;

// Count of '0', '#' and '?' right after the first '.', at most 10.
uint32_t decimal_places(std::string_view text);
NumFmtKind format_kind(std::string_view code);
// The keys of one number-format id ("fmt", "dp", "cur", "acctfmt", "datefmt", "nf").
void number_format_keys(const std::unordered_map<uint32_t, std::string>& num_fmts, uint32_t id,
                        style_members& out);

}  // namespace qiro::xlsx_import
