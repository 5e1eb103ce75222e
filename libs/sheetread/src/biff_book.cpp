/*
 * Turns what a binary workbook's records said into answers: sheet prefixes and names for formula
 * text, and numbers or dates for cells. The lists are filled first; the lookups then index them
 * and give nothing for an index out of range. Two numberings meet here, worksheets alone and the
 * full sheet list, with places_ mapping the first to the second.
 */
#include "biff_book.h"

#include <cmath>
#include <cstring>

namespace qiro::sheetread::detail {

void biff_book::add_worksheet(std::string name, uint32_t state) {
    names_.push_back(std::move(name));
    states_.push_back(state == 1 ? sheet_state::hidden : state == 2 ? sheet_state::very_hidden : sheet_state::shown);
    // The sheet must already be the last entry of all_sheets_, since that is the place recorded.
    places_.push_back(all_sheets_.empty() ? 0 : all_sheets_.size() - 1);
}

std::optional<size_t> biff_book::active_sheet() const {
    if (!active_) return std::nullopt;
    for (size_t i = 0; i < places_.size(); ++i)
        if (places_[i] == *active_) return i;
    return std::nullopt;
}

double rk_value(uint32_t rk) {
    double d;
    if (rk & 0x02) {
        // The signed shift keeps the sign. With both flag bits set, 0xC0E7 is 12345 over 100, or
        // 123.45.
        d = double(int32_t(rk) >> 2);
    } else {
        uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&d, &bits, 8);
    }
    return (rk & 0x01) ? d / 100 : d;
}

void biff_book::set_date_kinds(const std::vector<uint16_t>& xf_formats,
                               const std::map<uint16_t, std::string>& formats) {
    // Appended in cell format order, so an xf index finds its kind; the workbook's own code wins
    // over a built-in id.
    for (uint16_t f : xf_formats) {
        auto it = formats.find(f);
        xf_dates_.push_back(it != formats.end() ? code_date_kind(it->second) : builtin_date_kind(f));
    }
}

bool biff_book::put_number(sheet_builder& b, uint32_t r, uint32_t c, uint32_t xf, double v) const {
    date_kind k = xf < xf_dates_.size() ? xf_dates_[xf] : date_kind::none;
    if (k == date_kind::none || !std::isfinite(v)) return b.number(r, c, v);
    return b.date_time(r, c, v, k == date_kind::duration);
}

std::optional<std::string> biff_book::sheet_prefix(uint32_t ixti) const {
    if (ixti >= xtis_.size()) return std::nullopt;
    const sheet_span& x = xtis_[ixti];
    if (x.book >= books_.size() || x.first < 0 || x.last < x.first) return std::nullopt;
    const linked_book& b = books_[x.book];
    if (b.kind == linked_book::addin) return std::nullopt;
    const std::vector<std::string>& sheets = b.kind == linked_book::self ? all_sheets_ : b.sheets;
    if (size_t(x.last) >= sheets.size()) return std::nullopt;
    const std::string& first = sheets[size_t(x.first)];
    const std::string& last = sheets[size_t(x.last)];
    std::string book = b.kind == linked_book::external ? "[" + std::to_string(b.external_number) + "]" : "";
    std::string names = book + first + (x.last != x.first ? ":" + last : "");
    // Brackets and a colon alone do not call for quotes.
    bool plain = quote_sheet_name(first) == first && quote_sheet_name(last) == last;
    // Quotes go around book and sheets together, as in '[1]My Sheet'!.
    return (plain ? names : quote_sheet_name(names)) + "!";
}

std::optional<std::string> biff_book::name(uint32_t index) const {
    if (index == 0 || index > defined_.size() || defined_[index - 1].empty()) return std::nullopt;
    return defined_[index - 1];
}

}  // namespace qiro::sheetread::detail
