#pragma once
// The chart part reader: the XML of one DrawingML chart part of an Excel
// package turned into the import's chart record, in one forward pass over
// the tokenizer's events. It reports no errors: a part it cannot use (no
// plot it draws, no series with values, a hostile point cache) gives
// nothing, and a syntax error ends the pass with what was read before it.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "exchange/records.h"

namespace qiro::chart_xml {

// One of a colour element's alpha, shade, tint, lumMod and lumOff children.
struct colour_modifier {
    std::string_view name;  // its local name
    double value = 0;       // its val divided by 100000
};

// Turns a series colour into the record's colour text, or none. `kind` is
// "srgbClr", "sysClr" or "schemeClr"; `value` is the lastClr of a sysClr,
// else the val (empty when missing); the modifiers stand in document order.
using colour_resolver = std::function<std::optional<std::string>(
    std::string_view kind, std::string_view value, std::span<const colour_modifier> modifiers)>;

// Point indexes at or past this make the whole part unreadable.
inline constexpr uint64_t k_point_index_limit = 0x100000;
// How many entries the cached point lists of one part may grow by in all; a
// category point grows two lists and counts twice.
inline constexpr uint64_t k_point_budget = 0x400000;

// The chart of `text` (UTF-8), with `from`, `to`, `kept` and `kept_refused`
// left for the caller; none when the part holds no chart this program draws.
std::optional<exchange::ChartIn> parse_chart_xml(std::string_view text,
                                                 const colour_resolver& resolve_colour);

}  // namespace qiro::chart_xml
