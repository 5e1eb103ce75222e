/*
 * Finds and adds cells across two stores: cells_, a vector that must stay sorted by row, then
 * column, for the binary searches, and added_, which holds cells made later. Lookups try cells_
 * first, then added_. At the end take() merges both into one vector in the same order.
 */
#include "xlsx_import/cell_table.h"

#include <algorithm>

namespace qiro::xlsx_import {

namespace {
bool before(const exchange::XlsxCell& a, uint32_t row, uint32_t col) {
    return a.r < row || (a.r == row && a.c < col);
}
}  // namespace

exchange::XlsxCell* cell_table::find(uint32_t row, uint32_t col) {
    auto it = std::lower_bound(cells_.begin(), cells_.end(), 0,
                               [&](const exchange::XlsxCell& c, int) { return before(c, row, col); });
    if (it != cells_.end() && it->r == row && it->c == col) return &*it;
    auto a = added_.find(key(row, col));
    return a == added_.end() ? nullptr : &a->second;
}

// `at` only moves forward, so successive calls must ask for positions in ascending order; a cell
// of cells_ behind it is no longer found.
exchange::XlsxCell* cell_table::find_from(size_t& at, uint32_t row, uint32_t col) {
    // A few steps forward, else a search of the rest.
    for (int steps = 0; at < cells_.size() && before(cells_[at], row, col); ++at) {
        // Seven single steps suit near neighbours; the eighth turns to a binary search from `at`.
        if (++steps == 8) {
            at = size_t(std::lower_bound(cells_.begin() + at, cells_.end(), 0,
                                         [&](const exchange::XlsxCell& c, int) { return before(c, row, col); }) -
                        cells_.begin());
            break;
        }
    }
    if (at < cells_.size() && cells_[at].r == row && cells_[at].c == col) return &cells_[at];
    auto a = added_.find(key(row, col));
    return a == added_.end() ? nullptr : &a->second;
}

const exchange::XlsxCell* cell_table::find(uint32_t row, uint32_t col) const {
    return const_cast<cell_table*>(this)->find(row, col);
}

exchange::XlsxCell& cell_table::get_or_make(uint32_t row, uint32_t col) {
    if (auto* c = find(row, col)) return *c;
    // Goes into added_, so cells_ does not shift and pointers or `at` indexes into it stay valid.
    exchange::XlsxCell& made = added_[key(row, col)];
    made.r = row;
    made.c = col;
    return made;
}

std::vector<exchange::XlsxCell> cell_table::take() {
    if (added_.empty()) return std::move(cells_);
    std::vector<exchange::XlsxCell> out;
    out.reserve(cells_.size() + added_.size());
    // The merge needs added_ to iterate by row, then column.
    auto a = added_.begin();
    for (auto& c : cells_) {
        while (a != added_.end() && before(a->second, c.r, c.c)) out.push_back(std::move((a++)->second));
        out.push_back(std::move(c));
    }
    for (; a != added_.end(); ++a) out.push_back(std::move(a->second));
    cells_.clear();
    added_.clear();
    return out;
}

}  // namespace qiro::xlsx_import
