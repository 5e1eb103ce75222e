/*
 * Converts attribute text into typed values and checks texts against narrow forms. The *_text
 * parsers work on text that is already decoded, while the *_attr functions fetch the value by name
 * first and then pass it on. Bad input gives an empty optional or false, so callers choose the
 * fallback. Digit and letter tests are plain ASCII and do not depend on the locale.
 */
#include "xlsx_package/typed_attributes.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "xlsx_package/attributes.h"

namespace qiro::xlsx {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Bytes outside A to Z come back unchanged, so the parts of a multi-byte UTF-8 character are never
// altered.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

template <class T>
std::optional<T> parse_unsigned(std::string_view t) {
    // One leading plus is allowed, but a minus is not, so "-0" is refused. The empty test follows
    // the removal so that a lone "+" fails too.
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : t) {
        if (!is_digit(c)) return std::nullopt;
        uint64_t d = static_cast<uint64_t>(c - '0');
        // Tests for overflow before multiplying. For uint8_t with v at 25, digit 5 gives (255 - 5)
        // / 10 = 25 and passes as 255, while digit 6 gives 24 and is refused.
        if (v > (std::numeric_limits<T>::max() - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return static_cast<T>(v);
}

// Whether `t` is the grammar's decimal form (sign already taken off).
bool is_decimal_form(std::string_view t) {
    size_t i = 0, int_digits = 0, frac_digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++int_digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && is_digit(t[i])) ++i, ++frac_digits;
    }
    // Digits may stand on either side of the point, so "5." and ".5" pass, but "." alone does not.
    if (int_digits + frac_digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exp_digits = 0;
        while (i < t.size() && is_digit(t[i])) ++i, ++exp_digits;
        // An exponent mark needs at least one digit after it: "1e+5" passes and "1e" does not.
        // parse_number_text relies on this when it looks at the character after the mark.
        if (exp_digits == 0) return false;
    }
    return i == t.size();
}

}  // namespace

bool is_true_text(std::string_view t) { return t == "true" || t == "1"; }
bool is_false_text(std::string_view t) { return t == "false" || t == "0"; }
bool is_value_text(std::string_view t) { return t == "value"; }
bool is_none_text(std::string_view t) { return t == "none"; }

std::optional<uint8_t> parse_u8_text(std::string_view t) { return parse_unsigned<uint8_t>(t); }
std::optional<uint16_t> parse_u16_text(std::string_view t) { return parse_unsigned<uint16_t>(t); }
std::optional<uint32_t> parse_u32_text(std::string_view t) { return parse_unsigned<uint32_t>(t); }
std::optional<uint64_t> parse_u64_text(std::string_view t) { return parse_unsigned<uint64_t>(t); }

std::optional<double> parse_number_text(std::string_view t) {
    bool minus = false;
    // The sign is taken off here because from_chars accepts no leading plus. A second sign, as in
    // "+-1", then fails the form check.
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        minus = t[0] == '-';
        t.remove_prefix(1);
    }
    // Infinity and not-a-number are spelt, but never reach a record.
    if (!is_decimal_form(t)) return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (end != t.data() + t.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too small for a double reads as zero; too large is no number.
        size_t e = t.find_first_of("eE");
        // from_chars reports both directions with the same error, so the exponent's sign tells
        // them apart: "1e-400" becomes 0 and "1e400" is refused. Indexing past the mark is in
        // range because the form check demanded a digit there.
        if (e == std::string_view::npos || t[e + 1] != '-') return std::nullopt;
        v = 0;
    } else if (ec != std::errc{}) {
        return std::nullopt;
    }
    if (!std::isfinite(v)) return std::nullopt;
    return minus ? -v : v;
}

std::optional<import::cell_pos> cell_ref_text(std::string_view t) {
    return import::parse_cell_ref(t);
}

std::optional<std::vector<Rect>> range_list_text(std::string_view t) { return sqref_rects(t); }

// A missing attribute gives false, just like "false" or a text that is no flag at all.
bool bool_attr(std::string_view attrs, std::string_view name) {
    auto v = attr_value(attrs, name);
    return v && is_true_text(*v);
}

bool descending_attr(std::string_view attrs) { return bool_attr(attrs, "descending"); }

// A missing attribute and one whose text is no number give the same default result.
number_read number_attr(std::string_view attrs, std::string_view name) {
    auto v = finite_number_attr(attrs, name);
    if (!v) return {};
    return {true, *v};
}

std::optional<double> finite_number_attr(std::string_view attrs, std::string_view name) {
    auto v = attr_value(attrs, name);
    if (!v) return std::nullopt;
    return parse_number_text(*v);
}

std::optional<exchange::AutoFilter> autofilter_ref(std::string_view attrs) {
    auto ref = attr_value(attrs, "ref");
    if (!ref) return std::nullopt;
    // A filter covers one rectangle, so a list of several ranges is refused as a whole.
    auto list = single_range_only(sqref_rects(*ref));
    if (!list) return std::nullopt;
    exchange::AutoFilter f;
    f.range = first_range(*list).wire();
    return f;
}

bool is_anchor_kind(std::string_view local) {
    return local == "absoluteAnchor" || local == "oneCellAnchor";
}

// The transparent comparator lets the map be searched by string_view without building a string.
// The result is a copy and stays valid if the map changes.
std::optional<std::string> lookup_text(const std::map<std::string, std::string, std::less<>>& map,
                                       std::string_view key) {
    auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

// Accepts at most 64 bytes of ASCII letters, digits and the punctuation listed below. Empty text
// passes; quotes, angle brackets, ampersands, control characters and bytes beyond ASCII do not.
bool is_safe_setting_value(std::string_view t) {
    if (t.size() > 64) return false;
    for (char c : t) {
        bool ok = is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'z') ||
                  std::string_view(" .,-_+/:#").find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

bool is_builtin_table_style(std::string_view name) {
    struct family {
        std::string_view prefix;
        uint32_t most;
    };
    static constexpr family families[] = {
        {"TableStyleLight", 21}, {"TableStyleMedium", 28}, {"TableStyleDark", 11}};
    for (const auto& f : families) {
        // The first matching prefix settles the answer. "TableStyleMedium28" passes,
        // "TableStyleMedium29" and "TableStyleLight0" do not, and neither does a prefix with no
        // number. Case matters.
        if (name.substr(0, f.prefix.size()) != f.prefix) continue;
        auto n = parse_u32_text(name.substr(f.prefix.size()));
        return n && *n >= 1 && *n <= f.most;
    }
    return false;
}

// Offset 0 is a valid answer, so callers must test the optional itself and not the number in it.
std::optional<size_t> locale_bracket(std::string_view code) {
    size_t at = code.find("[$");
    if (at == std::string_view::npos) return std::nullopt;
    return at;
}

// Passes on exactly eight hex digits with their case unchanged, such as "FF00aa10"; anything else
// becomes empty.
std::optional<std::string> argb_only(std::optional<std::string> text) {
    if (!text || text->size() != 8) return std::nullopt;
    for (char c : *text)
        if (!is_digit(c) && !(lower(c) >= 'a' && lower(c) <= 'f')) return std::nullopt;
    return text;
}

// Checks only the alphabet and a length of 1 to 256. The place of '=' is not looked at, so a text
// that passes may still fail to decode.
std::optional<std::string> base64_only(std::optional<std::string> text) {
    if (!text || text->empty() || text->size() > 256) return std::nullopt;
    for (char c : *text)
        if (!is_digit(c) && !(lower(c) >= 'a' && lower(c) <= 'z') && c != '+' && c != '/' &&
            c != '=')
            return std::nullopt;
    return text;
}

bool is_sparkline_ext(std::string_view uri) {
    // Letter case is ignored, so a GUID written with other capitals still matches, but the braces
    // are required.
    return equals_folded(uri, "{05C60535-1F16-4fd2-B633-F4F36F0B64E0}");
}

}  // namespace qiro::xlsx
