/*
 * Reads a list of cell ranges into rectangles. The walk skips white space, turns each piece
 * between into one rectangle, and gives up the whole list at the first bad piece. The white-space
 * test returns the byte length of the character it matched, which is how far the walk steps.
 */
#include "xlsx_package/ranges.h"

#include <algorithm>

#include "import_state/part_ops.h"

namespace qiro::xlsx {

size_t white_space_at(std::string_view s, size_t i) {
    // Positions past the end read as 0, so a sequence cut off at the end matches nothing.
    auto b = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    unsigned char c = b(i);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c == 0xC2 && (b(i + 1) == 0x85 || b(i + 1) == 0xA0)) return 2;  // NEL, no-break space
    if (c == 0xE1 && b(i + 1) == 0x9A && b(i + 2) == 0x80) return 3;    // ogham space
    if (c == 0xE2 && b(i + 1) == 0x80) {
        unsigned char d = b(i + 2);
        // These are U+2000 to U+200A, U+2028, U+2029 and U+202F; the zero-width space U+200B is
        // left out.
        if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;
    }
    if (c == 0xE2 && b(i + 1) == 0x81 && b(i + 2) == 0x9F) return 3;  // medium math space
    if (c == 0xE3 && b(i + 1) == 0x80 && b(i + 2) == 0x80) return 3;  // ideographic space
    return 0;
}

namespace {

size_t space_at(std::string_view s, size_t i) { return white_space_at(s, i); }

std::optional<Rect> piece_rect(std::string_view piece) {
    std::string bare;
    bare.reserve(piece.size());
    for (char c : piece)
        if (c != '$') bare += c;
    std::string_view s = bare;
    size_t colon = s.find(':');
    std::string_view a = s.substr(0, colon);
    // Without a colon both corners are the same cell.
    std::string_view b = a;
    if (colon != std::string_view::npos) {
        b = s.substr(colon + 1);
        if (b.find(':') != std::string_view::npos) return std::nullopt;
    }
    auto p = import::parse_cell_ref(a);
    auto q = import::parse_cell_ref(b);
    if (!p || !q) return std::nullopt;
    // Columns and rows are ordered separately, so "C1:A3" gives the same rectangle as "A1:C3":
    // columns 0 to 2 and rows 0 to 2.
    return Rect{std::min(p->col, q->col), std::min(p->row, q->row), std::max(p->col, q->col),
                std::max(p->row, q->row)};
}

}  // namespace

std::optional<std::vector<Rect>> sqref_rects(std::string_view text) {
    std::vector<Rect> out;
    size_t i = 0;
    while (i < text.size()) {
        if (size_t w = space_at(text, i)) {
            i += w;
            continue;
        }
        size_t start = i;
        while (i < text.size() && !space_at(text, i)) ++i;
        // Tested before the piece is added, so 1000 pieces pass and the 1001st refuses the whole
        // list.
        if (out.size() == most_sqref_ranges) return std::nullopt;
        auto r = piece_rect(text.substr(start, i - start));
        if (!r) return std::nullopt;
        out.push_back(*r);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<std::vector<Rect>> single_range_only(std::optional<std::vector<Rect>> list) {
    if (!list || list->size() != 1) return std::nullopt;
    return list;
}

}  // namespace qiro::xlsx
