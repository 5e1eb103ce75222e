#pragma once
// Collects one sheet's cells as a reader finds them. Cells usually come in
// order; when they do not, or a position comes twice, finish() sorts them
// and the last one written wins, as in the file's own reading order.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sheetread/range.h"
#include "store.h"

namespace qiro::sheetread::detail {

// The most bytes of formula text one sheet is made into: a shared formula
// written once is a text for every cell of its range, so what a sheet makes
// is bounded here, as its formulas are made, and not by the file's size.
// More than this could not reach the window in any reply.
inline constexpr uint64_t max_formula_text = 450'000'000;

class sheet_builder {
  public:
    explicit sheet_builder(uint64_t max_cells, std::shared_ptr<const text_table> shared = nullptr);

    // False once the sheet holds more than max_cells; the cell is not kept.
    bool number(uint32_t row, uint32_t col, double v);
    bool integer(uint32_t row, uint32_t col, int64_t v);
    bool date_time(uint32_t row, uint32_t col, double serial, bool duration);
    bool boolean(uint32_t row, uint32_t col, bool v);
    bool text(uint32_t row, uint32_t col, std::string_view s);
    bool shared_text(uint32_t row, uint32_t col, uint32_t id);
    bool iso_date_time(uint32_t row, uint32_t col, std::string_view s);
    bool iso_duration(uint32_t row, uint32_t col, std::string_view s);
    bool error(uint32_t row, uint32_t col, std::string_view s);
    // False once the sheet's formulas pass max_formula_text; nothing more is kept.
    // An array formula (`array`) is calculated over blocks, so the reader of
    // the sheet must not take it for an ordinary formula.
    bool formula(uint32_t row, uint32_t col, std::string_view text, bool array = false);
    // A text kept once for many cells (a repeated cell): `keep` stores it,
    // the `_again` forms write a cell that points to it.
    uint32_t keep_text(std::string_view s);
    bool text_again(uint32_t row, uint32_t col, value_kind k, uint32_t kept);
    void array(const array_block& block);
    uint32_t keep_formula(std::string_view text);
    void formula_again(uint32_t row, uint32_t col, uint32_t kept);

    uint64_t cells() const { return values_->cells.size(); }
    uint64_t max_cells() const { return max_; }
    bool formulas_full() const { return formulas_full_; }
    // Why the sheet took no more: too many cells, or too much formula text.
    std::string full_reason() const;
    sheet finish();

  private:
    bool add(value_slot slot);
    bool own(uint32_t row, uint32_t col, value_kind k, std::string_view t);
    uint32_t own_text(std::string_view s);
    std::shared_ptr<value_store> values_;
    std::shared_ptr<formula_store> formulas_;
    uint64_t max_;
    bool values_sorted_ = true, formulas_sorted_ = true;
    bool formulas_full_ = false;
};

// The sentence for a sheet past the cell limit.
std::string too_many_cells(uint64_t max_cells);

}  // namespace qiro::sheetread::detail
