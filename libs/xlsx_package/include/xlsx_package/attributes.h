#pragma once
// Reading the attributes of a start tag as the part readers need them. A tag
// is its attribute bytes (import::part_event::attrs); names are compared on
// their local names, so "r:id" answers to "id" under any prefix.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "xml/attributes.h"

namespace qiro::xlsx {

// The first attribute of that local name, decoded as UTF-8 (bad sequences and
// references to no character become U+FFFD) and unescaped; none when absent,
// an empty text when written empty.
using xml::attr_value;

// Whether any listed attribute is present with a non-empty value.
bool any_attr_present(std::string_view attrs, std::initializer_list<std::string_view> names);

// Whether any listed attribute reads wholly as a signed 64-bit decimal other
// than 0 (optional sign, digits only; a lone sign, other characters or
// overflow are no number).
bool any_nonzero_int_attr(std::string_view attrs, std::initializer_list<std::string_view> names);

struct limited_text {
    enum class state { absent, too_long, value } what = state::absent;
    std::string text;  // the value when what is value
};
// Absent when missing or empty; too_long past `most` characters (Unicode
// scalar values, not bytes); otherwise the value.
limited_text attr_value_limited(std::string_view attrs, std::string_view name, size_t most);

// The number of Unicode scalar values of valid UTF-8 text.
size_t char_count(std::string_view utf8);

// The first entry of a fixed table whose name equals `text` exactly.
template <class V>
std::optional<V> find_by_name(std::span<const std::pair<std::string_view, V>> table,
                              std::string_view text) {
    for (const auto& [name, value] : table)
        if (name == text) return value;
    return std::nullopt;
}

}  // namespace qiro::xlsx
