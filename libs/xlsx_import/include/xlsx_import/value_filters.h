#pragma once
// Small filters and lookups the part readers use beside those of the package
// base (locale_bracket, argb_only, base64_only, is_sparkline_ext and
// single_range_only live there).

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "exchange/records.h"
#include "xlsx_package/ranges.h"
#include "xlsx_package/typed_attributes.h"

namespace qiro::xlsx_import {

using xlsx::argb_only;
using xlsx::base64_only;
using xlsx::is_sparkline_ext;
using xlsx::locale_bracket;
using xlsx::single_range_only;

// The workbook's calculation record, made with every field empty when absent.
inline exchange::Calc& book_settings_default(std::optional<exchange::Calc>& calc) {
    if (!calc) calc = exchange::Calc{};
    return *calc;
}

template <class V>
const V* find_by_id(const std::unordered_map<uint32_t, V>& map, uint32_t id) {
    auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace qiro::xlsx_import
