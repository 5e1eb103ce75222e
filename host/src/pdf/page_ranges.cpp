/*
 * Parses text such as "1-3,5" into one-based inclusive ranges, kept in the order written, repeats
 * and overlaps included. One bad item refuses the whole text, with a sentence quoting it.
 */
#include "pdf/page_ranges.h"

#include <cctype>
#include <limits>

namespace host {

namespace {
std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool read_page(const std::string& s, std::uint32_t& out) {
    std::string t = trim(s);
    // Nine digits reach at most 999999999, which fits 32 bits, so the sum below cannot overflow.
    if (t.empty() || t.size() > 9) return false;
    std::uint32_t n = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (n == 0) return false;
    out = n;
    return true;
}
}  // namespace

std::variant<std::vector<PageRange>, std::string> parse_page_ranges(const std::string& text) {
    std::string refusal = "\"" + text + "\" is not a page range; write it like 1-3,5";
    std::vector<PageRange> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        PageRange r;
        std::size_t dash = item.find('-');
        if (dash == std::string::npos) {
            if (!read_page(item, r.first)) return refusal;
            r.last = r.first;
        } else {
            // The split is at the first dash, so "1-2-3" fails on "2-3", and "3-" on its empty
            // end.
            if (!read_page(item.substr(0, dash), r.first) || !read_page(item.substr(dash + 1), r.last) ||
                r.last < r.first)
                return refusal;
        }
        out.push_back(r);
        if (comma == std::string::npos) break;
        // After a trailing comma one empty item remains, so "1," is refused.
        start = comma + 1;
    }
    return out;
}

}  // namespace host
