/*
 * Answers questions about a start tag's attributes: whether one of several has a non-empty text,
 * whether one holds a nonzero whole number, and what a text is when its length is limited. The
 * limit counts characters, not bytes.
 */
#include "xlsx_package/attributes.h"

#include <charconv>

#include "xml/tokenizer.h"

namespace qiro::xlsx {

namespace {

// An optional sign and decimal digits that fit a signed 64-bit integer: "-7" gives true, while
// "-0", "+", "1.5" and an overflowing number give false.
bool reads_as_nonzero_i64(std::string_view v) {
    if (v.empty()) return false;
    size_t i = 0;
    bool minus = false;
    if (v[0] == '+' || v[0] == '-') {
        minus = v[0] == '-';
        i = 1;
    }
    if (i == v.size()) return false;
    std::string_view digits = v.substr(i);
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    // Through unsigned so that -9223372036854775808 reads too.
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return false;
    if (n > (minus ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1)) return false;
    return n != 0;
}

}  // namespace

bool any_attr_present(std::string_view attrs, std::initializer_list<std::string_view> names) {
    for (auto name : names) {
        auto v = xml::attr_raw(attrs, name);
        if (v && !v->empty()) return true;
    }
    return false;
}

bool any_nonzero_int_attr(std::string_view attrs, std::initializer_list<std::string_view> names) {
    for (auto name : names)
        if (auto v = attr_value(attrs, name); v && reads_as_nonzero_i64(*v)) return true;
    return false;
}

size_t char_count(std::string_view utf8) {
    size_t n = 0;
    // Continuation bytes (10xxxxxx) are skipped, so the two bytes of "é" count once.
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

limited_text attr_value_limited(std::string_view attrs, std::string_view name, size_t most) {
    limited_text out;
    auto v = attr_value(attrs, name);
    if (!v || v->empty()) return out;
    // On this path the text is left unset, and the state alone tells the caller why.
    if (char_count(*v) > most) {
        out.what = limited_text::state::too_long;
        return out;
    }
    out.what = limited_text::state::value;
    out.text = std::move(*v);
    return out;
}

}  // namespace qiro::xlsx
