#pragma once
// A sheet as two rectangular ranges over the same extent: the cell values as
// the file stored them, and the formula texts. Only the cells that hold
// something are stored, in order of row, then column; every other position of
// the rectangle reads as empty. Copies are cheap: the cells are shared.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace qiro::sheetread {

enum class value_kind : uint8_t {
    empty,
    integer,        // `integer`
    number,         // `number`, a finite or non-finite double
    text,           // `text`
    boolean,        // `truth`
    date_time,      // `number` is the serial as stored; `duration` marks elapsed time
    iso_date_time,  // `text`, e.g. "2024-03-15T10:00:00"
    iso_duration,   // `text`, e.g. "PT12H30M00S"
    error,          // `text`, e.g. "#DIV/0!"
};

// One cell's value; texts are views into the range and live as long as it.
struct value {
    value_kind kind = value_kind::empty;
    bool duration = false;
    bool truth = false;
    int64_t integer = 0;
    double number = 0;
    std::string_view text;
    // Which of the range's texts `text` is, below `value_range::text_ids()`:
    // cells that share a text (a shared string, a repeated cell) share the
    // id, so what is made of a text can be made once.
    uint32_t text_id = 0;
};

// The rectangle of a sheet: zero-based, inclusive; `empty` when no cell holds anything.
struct extent {
    uint32_t first_row = 0, first_col = 0, last_row = 0, last_col = 0;
    bool empty = true;
    uint64_t rows() const { return empty ? 0 : uint64_t(last_row) - first_row + 1; }
    uint64_t cols() const { return empty ? 0 : uint64_t(last_col) - first_col + 1; }
};

namespace detail {
struct value_store;
struct formula_store;
class sheet_builder;
}  // namespace detail

class value_range {
  public:
    const sheetread::extent& extent() const;
    // Cells that hold something, and the i-th of them in row-then-column order.
    size_t size() const;
    uint32_t row(size_t i) const;
    uint32_t col(size_t i) const;
    value at(size_t i) const;
    // The value at a position; empty outside the stored cells.
    value get(uint32_t row, uint32_t col) const;
    std::optional<size_t> find(uint32_t row, uint32_t col) const;
    // The bound of the texts' ids.
    size_t text_ids() const;

  private:
    friend class detail::sheet_builder;
    std::shared_ptr<const detail::value_store> s_;
};

// The block an array formula was entered over, at its anchor cell; `dynamic`
// when the file marks it as a spilled (dynamic) array.
struct array_block {
    uint32_t row = 0, col = 0;
    uint32_t first_row = 0, first_col = 0, last_row = 0, last_col = 0;
    bool dynamic = false;
};

class formula_range {
  public:
    const sheetread::extent& extent() const;
    size_t size() const;
    uint32_t row(size_t i) const;
    uint32_t col(size_t i) const;
    // The formula as the file gives it in A1 syntax, without a leading "=".
    std::string_view at(size_t i) const;
    // Whether the i-th formula is an array formula (entered over a block).
    bool is_array(size_t i) const;
    // The blocks of the array formulas that name theirs, by anchor in
    // row-then-column order.
    const std::vector<array_block>& arrays() const;
    // The formula at a position; empty where the cell has none.
    std::string_view get(uint32_t row, uint32_t col) const;

  private:
    friend class detail::sheet_builder;
    std::shared_ptr<const detail::formula_store> s_;
};

struct sheet {
    value_range values;
    formula_range formulas;
};

}  // namespace qiro::sheetread
