#pragma once
// Lists of cell ranges as sqref and ref attributes write them.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "exchange/records.h"
#include "import_state/part_ops.h"

namespace qiro::xlsx {

// For messages: 0 gives "A", 26 "AA"; 1234567 gives "1,234,567".
using import::column_letters;
using import::with_thousands;

// Zero-based corners, c1 <= c2 and r1 <= r2.
struct Rect {
    uint32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    bool operator==(const Rect&) const = default;
    exchange::rect wire() const { return {c1, r1, c2, r2}; }
};

inline constexpr size_t most_sqref_ranges = 1000;

// The byte length of the white-space character (Unicode White_Space) that
// starts at byte i of UTF-8 text, or 0.
size_t white_space_at(std::string_view s, size_t i);

// "A1 $B$2:C3": pieces split at white space, '$' dropped, one cell or two
// corners each (either order). None, never a partial list, when a piece does
// not read, when there is no piece or more than 1000.
std::optional<std::vector<Rect>> sqref_rects(std::string_view text);

// The first rectangle of a list the caller knows is not empty.
inline Rect first_range(const std::vector<Rect>& list) { return list.front(); }

// The list when it holds exactly one rectangle.
std::optional<std::vector<Rect>> single_range_only(std::optional<std::vector<Rect>> list);

}  // namespace qiro::xlsx
