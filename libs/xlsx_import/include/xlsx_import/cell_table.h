#pragma once
// The working table of one sheet's cells, keyed by (row, column). The cells
// the reader gave come in order and stay in one sorted vector; cells made
// later (a style on an empty position) wait in a small map and are merged in
// when the table is taken, so no sort runs over the whole sheet.

#include <cstdint>
#include <map>
#include <vector>

#include "exchange/records.h"

namespace qiro::xlsx_import {

class cell_table {
  public:
    cell_table() = default;
    // Cells already in order of row, then column, without repeats.
    explicit cell_table(std::vector<exchange::XlsxCell> ordered) : cells_(std::move(ordered)) {}

    exchange::XlsxCell* find(uint32_t row, uint32_t col);
    const exchange::XlsxCell* find(uint32_t row, uint32_t col) const;
    // For finds in order of row, then column: `at` keeps the place the last
    // one reached among the ordered cells, so most finds take a step or two.
    exchange::XlsxCell* find_from(size_t& at, uint32_t row, uint32_t col);
    // The record at the position, made with an empty src when missing.
    exchange::XlsxCell& get_or_make(uint32_t row, uint32_t col);

    size_t size() const { return cells_.size() + added_.size(); }
    // Every cell in order of row, then column; the table is left empty.
    std::vector<exchange::XlsxCell> take();

  private:
    static uint64_t key(uint32_t row, uint32_t col) { return (uint64_t(row) << 32) | col; }
    std::vector<exchange::XlsxCell> cells_;
    std::map<uint64_t, exchange::XlsxCell> added_;
};

}  // namespace qiro::xlsx_import
