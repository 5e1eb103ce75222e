#pragma once
// What every reader's fuzz entry asks of a sheet it read: its cells in strict
// row-major order, and every value and formula readable.

#include <cstdint>
#include <cstdlib>

#include "sheetread/workbook.h"

namespace qiro::sheetread {

inline void check_sheet(const sheet& s) {
    const value_range& v = s.values;
    for (size_t k = 1; k < v.size(); ++k) {
        uint64_t a = (uint64_t(v.row(k - 1)) << 32) | v.col(k - 1);
        uint64_t b = (uint64_t(v.row(k)) << 32) | v.col(k);
        if (a >= b) std::abort();
        (void)v.at(k);
    }
    for (size_t k = 0; k < s.formulas.size(); ++k) (void)s.formulas.at(k);
}

}  // namespace qiro::sheetread
