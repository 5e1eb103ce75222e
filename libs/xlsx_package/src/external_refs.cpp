/*
 * Finds the numbers of the external workbooks a formula refers to, as in [1]Sheet1!A1. The formula
 * is decoded to code points and walked once, keeping track of string literals and quoted names. A
 * bracket in a plausible position goes to a look-ahead that accepts or refuses it without moving
 * the walk. The distinct form filters the full list and keeps the order of first appearance.
 */
#include "xlsx_package/external_refs.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <optional>

namespace qiro::xlsx {

namespace {

// Code points of UTF-8 text; a byte that begins no valid sequence stands for
// itself as U+FFFD.
std::vector<uint32_t> code_points(std::string_view s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Bytes 0x80 to 0xC1 get length 0: they are continuation bytes or could only start an
        // overlong form.
        size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = len != 0 && i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            ok = (d & 0xC0) == 0x80;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // One byte is consumed, so E2 41 gives U+FFFD and then "A" instead of swallowing the
            // "A".
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

bool is_digit(uint32_t c) { return c >= '0' && c <= '9'; }

// Whether a '[' after this character may start a reference.
bool ends_a_name(uint32_t c) { return is_letter_or_digit(c) || c == '.' || c == ']' || c == '_'; }

// The reference that a '[' at `at` starts, when it is one.
std::optional<uint32_t> reference_at(const std::vector<uint32_t>& cp, size_t at) {
    size_t i = at + 1;
    uint32_t n = 0;
    size_t digits = 0;
    while (i < cp.size() && is_digit(cp[i])) {
        // At most six digits keep n below 1,000,000, so the multiplication cannot overflow.
        if (++digits > 6) return std::nullopt;
        n = n * 10 + (cp[i] - '0');
        ++i;
    }
    if (digits == 0 || i == cp.size() || cp[i] != ']') return std::nullopt;
    for (++i; i < cp.size(); ++i) {
        uint32_t c = cp[i];
        // The sheet part may be empty, so "[1]!Name" gives 1; number 0 is refused.
        if (c == '!') return n == 0 ? std::nullopt : std::optional<uint32_t>(n);
        if (!(is_letter_or_digit(c) || c == ' ' || c == '$' || c == '\'' || c == '.' ||
              c == ':' || c == '_'))
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

bool is_letter_or_digit(uint32_t cp) {
    // Setting bit 0x20 folds upper case to lower; "[" becomes "{", which lies beyond "z" and stays
    // out.
    if (cp < 0x80) return (cp >= '0' && cp <= '9') || ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z');
    // The C.UTF-8 locale classifies every script; without it every
    // character beyond ASCII counts as a letter.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!utf8) return true;
    return iswalnum_l(static_cast<wint_t>(cp), utf8) != 0;
}

std::vector<uint32_t> external_book_refs(std::string_view formula) {
    std::vector<uint32_t> out;
    std::vector<uint32_t> cp = code_points(formula);
    bool in_string = false, in_quote = false;
    size_t quote_at = 0;
    for (size_t i = 0; i < cp.size(); ++i) {
        uint32_t c = cp[i];
        if (in_string) {
            if (c == '"') in_string = false;
            continue;
        }
        if (in_quote) {
            if (c == '\'') {
                if (i + 1 < cp.size() && cp[i + 1] == '\'')
                    ++i;  // an escaped quote
                else
                    in_quote = false;
            } else if (c == '[' && i == quote_at + 1) {
                // Inside quotes a bracket counts only directly after the opening quote, as in
                // '[2]My Sheet'!A1; the look-ahead lets the closing quote through on its way to
                // the "!".
                if (auto n = reference_at(cp, i)) out.push_back(*n);
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '\'') {
            in_quote = true;
            quote_at = i;
        } else if (c == '[' && (i == 0 || !ends_a_name(cp[i - 1]))) {
            // A bracket that follows a name, as in Table1[2020], is not tried as a workbook
            // number.
            if (auto n = reference_at(cp, i)) out.push_back(*n);
        }
    }
    return out;
}

std::vector<uint32_t> distinct_external_book_refs(std::string_view formula) {
    std::vector<uint32_t> out;
    for (uint32_t n : external_book_refs(formula))
        if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
    return out;
}

}  // namespace qiro::xlsx
