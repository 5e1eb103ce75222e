/*
 * Parses a list such as "1-3,5" into page ranges, keeping the order and the duplicates of the
 * text. parse_page_ranges cuts at commas, read_range cuts a piece at its dash, and read_number
 * turns digits into a number. One bad piece refuses the whole text.
 */
#include "job_protocol/page_ranges.h"

#include <limits>
#include <optional>
#include <string>

namespace job_protocol {

namespace {
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Decimal digits with an optional leading "+", within 32 bits.
std::optional<std::uint32_t> read_number(std::string_view s) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so n is at most 4294967295 before the next step and the 64-bit
        // product cannot wrap, however many digits follow.
        if (n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
}

std::optional<PageRange> read_range(std::string_view piece) {
    piece = trim(piece);
    std::size_t dash = piece.find('-');
    auto first = read_number(piece.substr(0, dash));
    // Without a dash the page is both ends. "1-2-3" leaves "2-3" here, which read_number refuses.
    auto last = dash == std::string_view::npos ? first : read_number(piece.substr(dash + 1));
    if (!first || !last || *first < 1 || *first > *last) return std::nullopt;
    return PageRange{*first, *last};
}
}  // namespace

Result<std::vector<PageRange>> parse_page_ranges(std::string_view text) {
    std::vector<PageRange> ranges;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        auto range =
            read_range(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (!range)
            return Error{"\"" + std::string(text) + "\" is not a page range; write it like 1-3,5"};
        ranges.push_back(*range);
        // Leaving only after the last piece is read makes "1," fail on its empty end.
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return ranges;
}

}  // namespace job_protocol
