#pragma once
// The colour rule the drawings import passes to the reader: an srgbClr of
// exactly six characters gives "#" and the value in lower case; every other
// colour gives none.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "chart_xml/read_chart.h"

namespace qiro::chart_xml::testing {

inline std::optional<std::string> drawing_colour(std::string_view kind, std::string_view value,
                                                 std::span<const colour_modifier>) {
    if (kind != "srgbClr" || value.size() != 6) return std::nullopt;
    std::string out = "#";
    for (char c : value) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
}

}  // namespace qiro::chart_xml::testing
