/*
 * Turns pieces of text from a spreadsheet file into numbers, cell positions, error names and plain
 * UTF-8. The parsers demand that the whole view fits and answer nullopt otherwise, so a caller can
 * tell a bad text from a zero. append_event_text() builds a string up from XML events, while the
 * escape decoder and the UTF-8 repair rewrite a string in place. No state is kept between calls.
 */
#include "text_util.h"

#include <charconv>
#include <cmath>

#include "xml/text.h"

namespace qiro::sheetread::detail {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of "_xHHHH_" at s[at], or -1.
int escape_at(std::string_view s, size_t at) {
    // The length test comes first, so the fixed offsets stay inside the text; `at` may equal
    // s.size().
    if (at + 7 > s.size() || s[at] != '_' || s[at + 1] != 'x' || s[at + 6] != '_') return -1;
    int v = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
        int d = hex_digit(s[i]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

}  // namespace

std::optional<double> parse_number(std::string_view s) {
    s = trim(s);
    // from_chars takes a minus sign but no plus sign.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A number out of range still reports where its text ended, so trailing characters are refused
    // before the range is looked at.
    if (end != s.data() + s.size()) return std::nullopt;
    // Out of range: from_chars leaves v alone; the text still names a number.
    if (ec == std::errc::result_out_of_range) {
        bool negative = s.front() == '-';
        size_t e = s.find_first_of("eE");
        // A negative exponent marks the value as too small: "1e-400" gives 0.0, while "-1e400"
        // gives -HUGE_VAL.
        bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
        if (tiny) return negative ? -0.0 : 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    if (ec != std::errc()) return std::nullopt;
    return v;
}

std::optional<uint64_t> parse_count(std::string_view s) {
    s = trim(s);
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // An unsigned from_chars accepts no sign and reports overflow in ec, so "-1" and
    // "18446744073709551616" both give nullopt.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// A match returns a view of static storage, other text the caller's own view untrimmed, so the
// result must not outlive the text passed in.
std::string_view normal_error(std::string_view s) {
    static constexpr std::string_view known[] = {"#DIV/0!", "#N/A",   "#NAME?",  "#NULL!",
                                                 "#NUM!",   "#REF!",  "#VALUE!", "#DATA!"};
    std::string_view t = trim(s);
    for (auto k : known) {
        if (t == k) return k;
    }
    if (t == "#GETTING_DATA") return "#DATA!";
    return s;
}

std::optional<std::pair<uint32_t, uint32_t>> parse_cell_ref(std::string_view s) {
    size_t i = 0;
    uint32_t col = 0;
    // Reads up to four letters so that a fourth one is noticed and refused below.
    while (i < s.size() && i < 4) {
        char c = s[i];
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        if (c < 'A' || c > 'Z') break;
        // Letters count in base 26 with A as 1: "AA10" gives 1 * 26 + 1 = 27, returned as column
        // 26 with row 9.
        col = col * 26 + uint32_t(c - 'A' + 1);
        ++i;
    }
    if (i == 0 || i > 3 || i == s.size()) return std::nullopt;
    uint64_t row = 0;
    for (size_t j = i; j < s.size(); ++j) {
        if (s[j] < '0' || s[j] > '9') return std::nullopt;
        row = row * 10 + uint64_t(s[j] - '0');
        // Tested after each digit, so row cannot overflow its 64 bits however long the text is.
        if (row > 0xFFFFFFFFull) return std::nullopt;
    }
    if (row == 0) return std::nullopt;
    return std::pair<uint32_t, uint32_t>{col - 1, uint32_t(row - 1)};
}

void append_event_text(std::string& out, const xml::event& ev) {
    switch (ev.kind) {
        case xml::kind::text:
        case xml::kind::cdata: {
            // XML reads a line end written as CR LF or CR as LF; only "&#13;" is a CR.
            std::string_view b = ev.body;
            size_t cr = b.find('\r');
            if (cr == std::string_view::npos) {
                out.append(b);
                break;
            }
            // A CR before an LF is dropped and the LF copied; a lone CR turns into an LF.
            for (size_t i = 0; i < b.size(); ++i) {
                if (b[i] != '\r') {
                    out.push_back(b[i]);
                } else if (i + 1 >= b.size() || b[i + 1] != '\n') {
                    out.push_back('\n');
                }
            }
            break;
        }
        case xml::kind::entity_ref:
        case xml::kind::char_ref:
            if (auto t = xml::reference_text(ev)) out.append(*t);
            break;
        default:
            break;
    }
}

// A single pass whose output is not read again, so an escaped underscore protects what follows it:
// "_x005F_x000D_" ends as the text "_x000D_", not as a CR.
void decode_ooxml_escapes(std::string& s) {
    size_t at = s.find("_x");
    if (at == std::string::npos) return;
    std::string out(s, 0, at);
    while (at < s.size()) {
        int v = s[at] == '_' ? escape_at(s, at) : -1;
        if (v < 0) {
            out.push_back(s[at++]);
            continue;
        }
        at += 7;
        uint32_t cp = uint32_t(v);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // Two escapes can form one character: "_xD83D__xDE00_" gives 0x10000 + 0xF400 + 0x200
            // = 0x1F600. A high half without its low half becomes U+FFFD, and an escape after it
            // is then decoded by itself.
            int low = escape_at(s, at);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + uint32_t(low - 0xDC00);
                at += 7;
            } else {
                cp = 0xFFFD;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        xml::append_utf8(out, cp);
    }
    s = std::move(out);
}

void make_utf8(std::string& s) {
    if (!xml::is_valid_utf8(s)) s = xml::repair_utf8(s);
}

std::string damaged(std::string_view part, const xml::error& e) {
    if (e.code == xml::error_code::read_failed) {
        return std::string(part) + " cannot be read: " + e.message;
    }
    return std::string(part) + " is damaged at byte " + std::to_string(e.offset) + ": " +
           e.message;
}

size_t error_literal_end(std::string_view f, size_t at) {
    auto word = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
               c == '_';
    };
    // "#DIV/0!+1" ends at 7, past the '!', and "#N/A,1" ends at 4.
    size_t j = at + 1;
    while (j < f.size() && word(f[j])) ++j;
    if (j < f.size() && (f[j] == '!' || f[j] == '?')) ++j;
    return j;
}

}  // namespace qiro::sheetread::detail
