// Reading the stored cells: positions are looked up by binary search over
// the cells in row-then-column order.

#include "sheetread/range.h"

#include "store.h"

namespace qiro::sheetread {

namespace {

const extent no_extent{};

template <class Store>
std::optional<size_t> find_in(const Store* s, uint32_t row, uint32_t col) {
    if (!s) return std::nullopt;
    size_t lo = 0, hi = s->cells.size();
    uint64_t want = (uint64_t(row) << 32) | col;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        const auto& c = s->cells[mid];
        uint64_t at = (uint64_t(c.row) << 32) | c.col;
        if (at < want) {
            lo = mid + 1;
        } else if (at > want) {
            hi = mid;
        } else {
            return mid;
        }
    }
    return std::nullopt;
}

}  // namespace

const extent& value_range::extent() const { return s_ ? s_->extent : no_extent; }
size_t value_range::size() const { return s_ ? s_->cells.size() : 0; }
uint32_t value_range::row(size_t i) const { return s_->cells[i].row; }
uint32_t value_range::col(size_t i) const { return s_->cells[i].col; }

value value_range::at(size_t i) const {
    const detail::value_slot& c = s_->cells[i];
    value v;
    v.kind = c.kind;
    switch (c.kind) {
        case value_kind::empty:
            break;
        case value_kind::integer:
            v.integer = c.integer;
            break;
        case value_kind::number:
            v.number = c.number;
            break;
        case value_kind::date_time:
            v.number = c.number;
            v.duration = c.duration;
            break;
        case value_kind::boolean:
            v.truth = c.truth;
            break;
        case value_kind::text:
        case value_kind::iso_date_time:
        case value_kind::iso_duration:
        case value_kind::error:
            v.text = s_->text(c.text);
            v.text_id = c.text;
            break;
    }
    return v;
}

value value_range::get(uint32_t row, uint32_t col) const {
    auto i = find(row, col);
    return i ? at(*i) : value{};
}

std::optional<size_t> value_range::find(uint32_t row, uint32_t col) const {
    return find_in(s_.get(), row, col);
}

size_t value_range::text_ids() const {
    if (!s_) return 0;
    return (s_->shared ? s_->shared->size() : 0) + s_->own.size();
}

const extent& formula_range::extent() const { return s_ ? s_->extent : no_extent; }
size_t formula_range::size() const { return s_ ? s_->cells.size() : 0; }
uint32_t formula_range::row(size_t i) const { return s_->cells[i].row; }
uint32_t formula_range::col(size_t i) const { return s_->cells[i].col; }
std::string_view formula_range::at(size_t i) const {
    return s_->texts.get(s_->cells[i].text & ~detail::array_formula_bit);
}
const std::vector<array_block>& formula_range::arrays() const {
    static const std::vector<array_block> none;
    return s_ ? s_->arrays : none;
}
bool formula_range::is_array(size_t i) const { return (s_->cells[i].text & detail::array_formula_bit) != 0; }

std::string_view formula_range::get(uint32_t row, uint32_t col) const {
    auto i = find_in(s_.get(), row, col);
    return i ? at(*i) : std::string_view();
}

}  // namespace qiro::sheetread
