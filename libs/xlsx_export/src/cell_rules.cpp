/*
 * Turns book values into the text and names that an exported workbook can hold: cached formula
 * results, sheet names, links, protection attributes and note box heights. A cached result is
 * first typed, then either handed over directly or parked in a shared result list behind a
 * numbered placeholder. Sheet names are stripped, cut and made unique for the whole book at once,
 * and later lookups pair the old and new lists by position, so both must keep the same order. Name
 * lengths and comparisons rest on one UTF-8 decoder that accepts malformed bytes.
 */
#include "xlsx_export/cell_rules.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cwctype>
#include <locale.h>

#include "xlsx_export/workbook_patches.h"
#include "xlsx_export/xml_patch.h"

namespace qiro::xlsx_export {

// The match is exact, so "#n/a" or a code with spaces around it is not an error value here.
bool is_seven_error(std::string_view code) {
    for (std::string_view e : {"#N/A", "#NUM!", "#REF!", "#NAME?", "#NULL!", "#DIV/0!", "#VALUE!"})
        if (code == e) return true;
    return false;
}

std::string shortest_number_text(double v) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc()) return "0";
    std::string out(buf, p);
    // Negative zero prints as "-0", which is folded into a plain zero.
    return out == "-0" ? "0" : out;
}

bool sixteen_digits_suffice(double v) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 16);
    if (ec != std::errc()) return false;
    double back = 0;
    auto [q, ec2] = std::from_chars(buf, p, back);
    return ec2 == std::errc() && back == v;
}

// Checks the whole text against a fixed grammar before converting it: ".5", "5." and "+1e3" pass,
// while "", "1e", " 1" and "inf" do not. The scan has to come first because from_chars alone would
// accept "inf" and stop quietly at trailing text.
std::optional<double> read_plain_number(std::string_view t) {
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exp = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exp;
        if (exp == 0) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
    std::string_view body = t;
    // from_chars takes a leading minus but no plus. At least one digit was counted above, so the
    // text is not empty here.
    if (body.front() == '+') body.remove_prefix(1);
    double v = 0;
    auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    // A well-formed number can still be out of range: "1e999" ends here without a value.
    if (ec != std::errc() || p != body.data() + body.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// A pending cell, a missing value, a number that is not finite or an object without a known error
// code all give the default value, so callers need no separate failure path.
cached_value typed_result(const exchange::XlsxCell& cell) {
    if (cell.pending || !cell.value) return {};
    const exchange::json_text& v = *cell.value;
    switch (v.type()) {
        case exchange::json_text::kind::boolean:
            return {value_kind::boolean, *v.as_bool() ? "1" : "0"};
        case exchange::json_text::kind::number: {
            double d = *v.as_number();
            if (!std::isfinite(d)) return {};
            return {value_kind::number, shortest_plain_decimal(d)};
        }
        case exchange::json_text::kind::string: return {value_kind::text, *v.as_string()};
        case exchange::json_text::kind::object: {
            auto e = v.member("error");
            auto code = e ? e->as_string() : std::nullopt;
            if (code && is_seven_error(*code)) return {value_kind::error, *code};
            return {};
        }
        default: return {};
    }
}

std::string result_placeholder(cached_value value, result_list& results) {
    // The placeholder takes its number from the size before the push, so placeholder n stands for
    // entry n of the list. Swapping these two steps would shift every number by one.
    std::string text = result_placeholder_text(results.size());
    results.push_back(std::move(value));
    return text;
}

namespace {

// The size of a text escaped for XML when nothing in it is dropped.
size_t escaped_size(std::string_view t) {
    size_t n = t.size();
    // Counts the bytes added to the one already there: "&" grows to five bytes and "<" or ">" to
    // four, so "a&b" gives 7.
    for (char c : t) n += c == '&' ? 4 : (c == '<' || c == '>') ? 3 : 0;
    return n;
}

}  // namespace

cached_result cached_result_text(const exchange::XlsxCell& cell, result_list& results) {
    cached_value v = typed_result(cell);
    if (v.kind == value_kind::number) {
        // The kind is number only when the cell holds a finite one, so both dereferences hold.
        double d = *cell.value->as_number();
        if (sixteen_digits_suffice(d)) return {d, {}, false};
    }
    // The writer escapes & < > itself and types the cell t="str"; a text it
    // would write otherwise than a reader gives it back goes by placeholder.
    if (v.kind == value_kind::text && escape_xstring_text(v.text).size() == escaped_size(v.text) &&
        v.text.find("__QIROSHEET_RESULT_") == std::string::npos)
        return {std::nullopt, std::move(v.text), false};
    // Booleans, errors, empty results and numbers that need a 17th digit end up here too. Text
    // that already contains the placeholder marker also does, so it cannot be mistaken for a
    // placeholder later.
    return {std::nullopt, result_placeholder(std::move(v), results), true};
}

namespace {

// An empty text counts as all digits, so the caller first checks that something follows the
// letters.
bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A1 within the sheet, or an R1C1 form such as R, C, RC, R1C1, R[1]C.
bool reads_as_reference(std::string_view n) {
    size_t letters = 0;
    while (letters < n.size() && ascii_letter(n[letters])) ++letters;
    if (letters >= 1 && letters <= 3 && letters < n.size() && all_digits(n.substr(letters))) {
        uint64_t col = 0;
        // Reads the letters as a base 26 number with A as 1, in either case: "AB" is 1 * 26 + 2 =
        // 28, and "XFD" is 16384, the last column that passes.
        for (size_t i = 0; i < letters; ++i)
            col = col * 26 + static_cast<uint64_t>((n[i] | 0x20) - 'a' + 1);
        std::string_view digits = n.substr(letters);
        // Seven digits are enough for the last row and keep stoull far from overflow.
        if (col <= 16384 && digits.size() <= 7) {
            uint64_t row = std::stoull(std::string(digits));
            if (row >= 1 && row <= 1048576) return true;
        }
    }
    size_t i = 0;
    if (i < n.size() && (n[i] | 0x20) == 'r') {
        ++i;
        while (i < n.size() && n[i] >= '0' && n[i] <= '9') ++i;
    }
    if (i < n.size() && (n[i] | 0x20) == 'c') {
        ++i;
        while (i < n.size() && n[i] >= '0' && n[i] <= '9') ++i;
    }
    return i > 0 && i == n.size();
}

}  // namespace

// Leaves a name bare only if it is made of ASCII letters, digits and underscores, does not start
// with a digit and cannot be read as a cell. "Q1" is therefore quoted, and "Bob's" becomes
// 'Bob''s'.
std::string quote_sheet_name(std::string_view name) {
    bool bare = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char c : name)
        if (!(ascii_letter(c) || (c >= '0' && c <= '9') || c == '_')) bare = false;
    if (bare && !reads_as_reference(name)) return std::string(name);
    std::string out = "'";
    for (char c : name) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// One UTF-8 sequence at `i`; malformed bytes stand for themselves.
char32_t next_code_point(std::string_view s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        // Only one byte is consumed, and the result lies in the surrogate range, which well-formed
        // UTF-8 never yields, so a broken byte does not compare equal to a real character.
        return 0xDC00 + c;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or four
    // bytes. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) {
            ++i;
            return 0xDC00 + c;
        }
        cp = (cp << 6) | (d & 0x3F);
    }
    i += len;
    return cp;
}

std::u32string lower_code_points(std::string_view s) {
    // Made once and kept, independent of the global locale. If it cannot be created, only ASCII
    // letters are lowered.
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        char32_t cp = next_code_point(s, i);
        if (utf8) cp = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8));
        else if (cp < 0x80) cp = static_cast<char32_t>(std::tolower(static_cast<int>(cp)));
        out += cp;
    }
    return out;
}

bool name_taken_ignoring_case(std::string_view name, const std::vector<std::string>& taken) {
    std::u32string lower = lower_code_points(name);
    for (const std::string& t : taken)
        if (lower_code_points(t) == lower) return true;
    return false;
}

// Working byte by byte is sound because these ASCII characters do not occur inside a multi-byte
// UTF-8 sequence.
std::string strip_sheet_name_chars(std::string_view name) {
    std::string out;
    for (char c : name)
        if (std::string_view("[]:*?/\\").find(c) == std::string_view::npos) out += c;
    return out;
}

size_t utf16_units(std::string_view text) {
    size_t units = 0;
    for (size_t i = 0; i < text.size();) units += next_code_point(text, i) > 0xFFFF ? 2 : 1;
    return units;
}

namespace {

// The longest head of `text` within `units` UTF-16 units, never half a pair.
std::string head_units(std::string_view text, size_t units) {
    size_t used = 0, i = 0;
    while (i < text.size()) {
        size_t at = i;
        size_t w = next_code_point(text, i) > 0xFFFF ? 2 : 1;
        if (used + w > units) return std::string(text.substr(0, at));
        used += w;
    }
    return std::string(text);
}

bool only_white_space(std::string_view s) {
    for (char c : s)
        if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')) return false;
    return true;
}

}  // namespace

// Returns one name per book name in the same order, each at most 31 UTF-16 units and unique
// without regard to case. "Data", "data", "Data" become "Data", "data (2)", "Data (3)".
std::vector<std::string> written_sheet_names(const std::vector<std::string>& book_names) {
    std::vector<std::string> written;
    for (const std::string& book : book_names) {
        std::string name = head_units(strip_sheet_name_chars(book), 31);
        // Also catches a name that stripping left empty, such as "***".
        if (only_white_space(name)) name = "Sheet";
        if (name_taken_ignoring_case(name, written)) {
            for (uint64_t n = 2;; ++n) {
                std::string suffix = " (" + std::to_string(n) + ")";
                // The suffix is ASCII, so its byte count equals its units. A full 31-unit name
                // gives up its last four for " (2)", and the shortened result is checked again.
                std::string candidate = head_units(name, 31 - suffix.size()) + suffix;
                if (!name_taken_ignoring_case(candidate, written)) {
                    name = candidate;
                    break;
                }
            }
        }
        written.push_back(std::move(name));
    }
    return written;
}

// Pairs the two lists by position and compares exactly; the first match wins.
std::optional<std::string> written_sheet_name(const std::vector<std::string>& book_names,
                                              const std::vector<std::string>& written,
                                              std::string_view book_name) {
    for (size_t i = 0; i < book_names.size() && i < written.size(); ++i)
        if (book_names[i] == book_name) return written[i];
    return std::nullopt;
}

// The text starts with its own space, so results can be joined as they are; an absent or empty
// entry yields nothing.
std::optional<std::string> protection_attr_text(std::string_view name,
                                                const std::map<std::string, std::string>& protect) {
    auto it = protect.find(std::string(name));
    if (it == protect.end() || it->second.empty()) return std::nullopt;
    return " " + std::string(name) + "=\"" + escape_xml_attr(it->second) + "\"";
}

std::string sheet_protection_extra(const std::map<std::string, std::string>& protect) {
    std::string out;
    for (std::string_view n : {"algorithmName", "hashValue", "saltValue", "spinCount", "password"})
        if (auto t = protection_attr_text(n, protect)) out += *t;
    return out;
}

std::optional<std::string> link_target(const exchange::json_text& link) {
    auto text_of = [&](std::string_view key) -> std::string {
        auto m = link.member(key);
        auto s = m ? m->as_string() : std::nullopt;
        return s.value_or("");
    };
    std::string url = text_of("url");
    if (!url.empty()) {
        if (url.starts_with("mailto:") || url.find("://") != std::string::npos) return url;
        for (char& c : url)
            if (c == '\\') c = '/';
        return "file://" + url;
    }
    std::string loc = text_of("loc");
    if (!loc.empty()) return "internal:" + loc;
    return std::nullopt;
}

uint16_t note_box_height(std::string_view text) {
    uint64_t lines = 0;
    size_t from = 0;
    for (;;) {
        size_t nl = text.find('\n', from);
        std::string_view line = text.substr(from, nl == std::string_view::npos ? nl : nl - from);
        size_t chars = 0;
        for (size_t i = 0; i < line.size();) {
            next_code_point(line, i);
            ++chars;
        }
        // Rounds up to rows of 34 characters, with at least one for an empty line: 34 characters
        // take one row, 35 take two.
        lines += std::max<uint64_t>(1, (chars + 33) / 34);
        if (nl == std::string_view::npos) break;
        from = nl + 1;
    }
    uint64_t h = 16 * lines + 24;
    // Three rows give 72 and are raised to 74, four give 88, and 36 reach 600 exactly. The upper
    // bound also keeps the value within 16 bits.
    return static_cast<uint16_t>(std::clamp<uint64_t>(h, 74, 600));
}

}  // namespace qiro::xlsx_export
