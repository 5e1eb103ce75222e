/*
 * Gathers value cells and formula cells in two stores and hands them over as one sheet. The typed
 * value calls build a slot and pass it to add(), which applies the cell limit and notes whether
 * positions still ascend; texts are stored first and the slot carries their id. Formulas go
 * through formula() and formula_again(), limited by bytes of text instead. finish() comes last: it
 * sorts a store whose order was broken, measures the area both cover, and moves the stores out, so
 * the builder cannot be used afterwards.
 */
#include "sheet_builder.h"

#include <algorithm>
#include <vector>

namespace qiro::sheetread::detail {

namespace {

// Two slots at one position are not before each other either way, which is how add() and
// formula_again() notice a duplicate.
template <class Slot>
bool before(const Slot& a, const Slot& b) {
    return a.row < b.row || (a.row == b.row && a.col < b.col);
}

// Sorts by position, keeping the last of the cells written at one position.
template <class Slot>
void sort_cells(blocks<Slot>& cells) {
    std::vector<Slot> all;
    all.reserve(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) all.push_back(cells[i]);
    // Stability keeps the cells of one position in the order they were written, so the newest ends
    // its run: A1=1, B1=5, A1=2 comes out as A1=2, B1=5.
    std::stable_sort(all.begin(), all.end(), before<Slot>);
    cells.clear();
    for (size_t i = 0; i < all.size(); ++i) {
        if (i + 1 < all.size() && all[i + 1].row == all[i].row && all[i + 1].col == all[i].col) {
            continue;
        }
        cells.push_back(all[i]);
    }
}

// Needs sorted cells, since the rows come from the first and last slot alone while the columns
// take a full scan. An extent filled by an earlier call is enlarged, not replaced.
template <class Slot>
void widen(extent& e, const blocks<Slot>& cells) {
    if (cells.size() == 0) return;
    uint32_t first_col = e.empty ? cells[0].col : e.first_col;
    uint32_t last_col = e.empty ? cells[0].col : e.last_col;
    for (size_t i = 0; i < cells.size(); ++i) {
        first_col = std::min(first_col, cells[i].col);
        last_col = std::max(last_col, cells[i].col);
    }
    uint32_t first_row = cells[0].row, last_row = cells[cells.size() - 1].row;
    if (!e.empty) {
        first_row = std::min(first_row, e.first_row);
        last_row = std::max(last_row, e.last_row);
    }
    e = {first_row, first_col, last_row, last_col, false};
}

}  // namespace

std::string too_many_cells(uint64_t max_cells) {
    std::string n = std::to_string(max_cells);
    // Works from the right so an insertion does not shift the places still to come: 1000000 gets a
    // comma at 4, then at 1.
    for (int at = int(n.size()) - 3; at > 0; at -= 3) n.insert(size_t(at), ",");
    return "it has more than " + n + " cells, the most QiroSheet opens";
}

sheet_builder::sheet_builder(uint64_t max_cells, std::shared_ptr<const text_table> shared)
    : values_(std::make_shared<value_store>()),
      formulas_(std::make_shared<formula_store>()),
      max_(max_cells) {
    values_->shared = std::move(shared);
}

bool sheet_builder::add(value_slot slot) {
    auto& cells = values_->cells;
    // Full formula text stops the values too, so a reader that watches only these results also
    // comes to a halt.
    if (cells.size() >= max_ || formulas_full_) return false;
    // An equal position clears the flag as well, because duplicates are dropped only while
    // sorting.
    if (values_sorted_ && cells.size() && !before(cells.back(), slot)) values_sorted_ = false;
    cells.push_back(slot);
    return true;
}

// Ids of own texts start where the shared table ends: with 100 shared strings the first own text
// gets 100. value_store::text() splits ids by the same size, so the shared table must not grow in
// between.
uint32_t sheet_builder::own_text(std::string_view s) {
    size_t n = values_->shared ? values_->shared->size() : 0;
    return uint32_t(n + values_->own.add(s));
}

bool sheet_builder::number(uint32_t row, uint32_t col, double v) {
    value_slot s{row, col, value_kind::number, false, {}};
    s.number = v;
    return add(s);
}

bool sheet_builder::integer(uint32_t row, uint32_t col, int64_t v) {
    value_slot s{row, col, value_kind::integer, false, {}};
    s.integer = v;
    return add(s);
}

bool sheet_builder::date_time(uint32_t row, uint32_t col, double serial, bool duration) {
    value_slot s{row, col, value_kind::date_time, duration, {}};
    s.number = serial;
    return add(s);
}

bool sheet_builder::boolean(uint32_t row, uint32_t col, bool v) {
    value_slot s{row, col, value_kind::boolean, false, {}};
    s.integer = 0;
    s.truth = v;
    return add(s);
}

bool sheet_builder::shared_text(uint32_t row, uint32_t col, uint32_t id) {
    value_slot s{row, col, value_kind::text, false, {}};
    s.integer = 0;
    s.text = id;
    return add(s);
}

bool sheet_builder::own(uint32_t row, uint32_t col, value_kind k, std::string_view t) {
    // The limit first, so a refused cell leaves no text behind.
    if (values_->cells.size() >= max_) return false;
    value_slot s{row, col, k, false, {}};
    s.integer = 0;
    s.text = own_text(t);
    return add(s);
}

bool sheet_builder::text(uint32_t row, uint32_t col, std::string_view s) {
    return own(row, col, value_kind::text, s);
}
bool sheet_builder::iso_date_time(uint32_t row, uint32_t col, std::string_view s) {
    return own(row, col, value_kind::iso_date_time, s);
}
bool sheet_builder::iso_duration(uint32_t row, uint32_t col, std::string_view s) {
    return own(row, col, value_kind::iso_duration, s);
}
bool sheet_builder::error(uint32_t row, uint32_t col, std::string_view s) {
    return own(row, col, value_kind::error, s);
}

bool sheet_builder::formula(uint32_t row, uint32_t col, std::string_view text, bool array) {
    // The refusal is sticky: after one text that does not fit, shorter ones are refused too.
    if (formulas_full_ || formulas_->texts.bytes() + text.size() > max_formula_text) {
        formulas_full_ = true;
        return false;
    }
    // The array flag travels in the top bit of the text id, so ids have to stay below 0x80000000.
    formula_again(row, col, keep_formula(text) | (array ? array_formula_bit : 0));
    return true;
}

std::string sheet_builder::full_reason() const {
    if (formulas_full_)
        return "its formulas make more than 450 MB of text, more than the window can take";
    return too_many_cells(max_);
}

uint32_t sheet_builder::keep_text(std::string_view s) { return own_text(s); }

bool sheet_builder::text_again(uint32_t row, uint32_t col, value_kind k, uint32_t kept) {
    value_slot s{row, col, k, false, {}};
    s.integer = 0;
    s.text = kept;
    return add(s);
}

void sheet_builder::array(const array_block& block) { formulas_->arrays.push_back(block); }

uint32_t sheet_builder::keep_formula(std::string_view text) { return formulas_->texts.add(text); }

void sheet_builder::formula_again(uint32_t row, uint32_t col, uint32_t kept) {
    auto& cells = formulas_->cells;
    formula_slot s{row, col, kept};
    if (formulas_sorted_ && cells.size() && !before(cells.back(), s)) formulas_sorted_ = false;
    cells.push_back(s);
}

sheet sheet_builder::finish() {
    if (!values_sorted_) sort_cells(values_->cells);
    if (!formulas_sorted_) sort_cells(formulas_->cells);
    auto& arrays = formulas_->arrays;
    std::sort(arrays.begin(), arrays.end(), [](const array_block& a, const array_block& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    // Both stores get the same joint extent, so values and formulas line up even where one covers
    // less.
    extent e;
    widen(e, values_->cells);
    widen(e, formulas_->cells);
    values_->extent = e;
    formulas_->extent = e;
    sheet out;
    out.values.s_ = std::move(values_);
    out.formulas.s_ = std::move(formulas_);
    return out;
}

}  // namespace qiro::sheetread::detail
