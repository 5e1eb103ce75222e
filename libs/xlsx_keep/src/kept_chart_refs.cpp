// Series references of chart parts, and whether a chart part shows a
// written chart.

#include "chart_xml/read_chart.h"
#include "xlsx_keep/kept_charts.h"

namespace qiro::xlsx_keep {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Folds only A to Z, so sheet names that differ in the case of other letters count as different.
// "Data" equals "DATA", while a name with an accented capital must match byte for byte.
bool same_ascii_case_free(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// Gives the zero-based column and row, in that order, so "$B$3" becomes {1, 2}. Dollar signs
// before the letters and before the digits are skipped and leave no trace in the result.
std::optional<std::pair<uint32_t, uint32_t>> parse_cell_reference(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == '$') ++i;
    size_t letters = i;
    while (i < text.size() && is_letter(text[i])) ++i;
    size_t nletters = i - letters;
    // Three letters are enough for the last column, XFD, which is 16384.
    if (nletters < 1 || nletters > 3) return std::nullopt;
    while (i < text.size() && text[i] == '$') ++i;
    std::string_view digits = text.substr(i);
    // Seven digits cover row 1048576, and at most 9999999 can build up below, so the 32-bit row
    // cannot overflow.
    if (digits.empty() || digits.size() > 7) return std::nullopt;
    uint32_t row = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        row = row * 10 + uint32_t(c - '0');
    }
    uint32_t col = 0;
    for (size_t k = letters; k < letters + nletters; ++k) {
        char c = text[k];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // Letters are digits of base 26 with A as 1, not 0: "AB" is 1 * 26 + 2 = 28.
        col = col * 26 + uint32_t(c - 'A' + 1);
    }
    // The test comes before the subtraction, so "A0" is refused here instead of wrapping round to
    // a huge unsigned row.
    if (col < 1 || col > 16384 || row < 1 || row > 1048576) return std::nullopt;
    return std::pair{col - 1, row - 1};
}

// Needs a sheet name before the cells and returns the corners zero-based and in order.
// "Data!$B$5:$A$2" gives c1 0, c2 1, r1 1 and r2 4.
std::optional<exchange::ChartRef> parse_range_reference(std::string_view text) {
    std::string sheet;
    std::string_view rest;
    if (!text.empty() && text.front() == '\'') {
        size_t i = 1;
        bool closed = false;
        while (i < text.size()) {
            if (text[i] == '\'') {
                // Inside a quoted name two quotes stand for one, so 'It''s'!A1 names the sheet
                // It's. A lone quote ends the name.
                if (i + 1 < text.size() && text[i + 1] == '\'') {
                    sheet += '\'';
                    i += 2;
                    continue;
                }
                closed = true;
                break;
            }
            sheet += text[i++];
        }
        if (!closed) return std::nullopt;
        // Here i stands on the closing quote, and the exclamation mark must follow it directly.
        if (i + 1 >= text.size() || text[i + 1] != '!') return std::nullopt;
        rest = text.substr(i + 2);
    } else {
        size_t bang = text.find('!');
        if (bang == std::string_view::npos) return std::nullopt;
        sheet = std::string(text.substr(0, bang));
        rest = text.substr(bang + 1);
    }
    // Square brackets mark a reference into another workbook, as in [1]Data!A1, which a sheet of
    // this workbook cannot match.
    if (sheet.empty() || sheet.find_first_of("[]") != std::string::npos) return std::nullopt;
    std::optional<std::pair<uint32_t, uint32_t>> a, b;
    size_t colon = rest.find(':');
    if (colon == std::string_view::npos) {
        // A single cell is a range whose two corners are the same.
        a = b = parse_cell_reference(rest);
    } else {
        a = parse_cell_reference(rest.substr(0, colon));
        b = parse_cell_reference(rest.substr(colon + 1));
    }
    if (!a || !b) return std::nullopt;
    exchange::ChartRef out;
    out.sheet = std::move(sheet);
    out.c1 = std::min(a->first, b->first);
    out.c2 = std::max(a->first, b->first);
    out.r1 = std::min(a->second, b->second);
    out.r2 = std::max(a->second, b->second);
    return out;
}

// An absent text matches only an absent reference. A text that cannot be parsed never matches,
// even when no reference is wanted.
bool reference_matches(const std::optional<std::string>& text, const std::optional<exchange::ChartRef>& ref) {
    if (!text) return !ref;
    auto read = parse_range_reference(*text);
    if (!read || !ref) return false;
    return same_ascii_case_free(read->sheet, ref->sheet) && read->c1 == ref->c1 && read->r1 == ref->r1 &&
           read->c2 == ref->c2 && read->r2 == ref->r2;
}

// True only when type, stacking and each series agree with the entry, in the same order. A chart
// that cannot be parsed does not match.
bool chart_part_matches(std::string_view chart_text, const ChartKeepEntry& entry) {
    // Colours take no part in the comparison.
    auto chart = chart_xml::parse_chart_xml(
        chart_text, [](std::string_view, std::string_view, std::span<const chart_xml::colour_modifier>) {
            return std::optional<std::string>();
        });
    if (!chart) return false;
    if (chart->type != entry.type || chart->stacked != entry.stacked) return false;
    // Equal counts let the loop below use one index for both lists.
    if (chart->series.size() != entry.series.size()) return false;
    for (size_t i = 0; i < entry.series.size(); ++i) {
        const exchange::ChartSeriesIn& got = chart->series[i];
        const KeptSeriesEntry& want = entry.series[i];
        // The wanted name has three forms: none at all, a literal text, or a reference to cells. A
        // literal matches only when the chart has no name reference, even if the shown text is
        // equal.
        if (std::holds_alternative<std::monostate>(want.name)) {
            if (got.name_ref || !got.name.empty()) return false;
        } else if (const std::string* t = std::get_if<std::string>(&want.name)) {
            if (got.name_ref || got.name != *t) return false;
        } else if (!reference_matches(got.name_ref, std::get<exchange::ChartRef>(want.name))) {
            return false;
        }
        if (got.kind != want.kind || got.secondary != want.secondary) return false;
        if (!reference_matches(got.val_ref, want.values)) return false;
        if (!reference_matches(got.cat_ref, want.categories)) return false;
    }
    return true;
}

}  // namespace qiro::xlsx_keep
