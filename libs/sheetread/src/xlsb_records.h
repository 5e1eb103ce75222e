#pragma once
// The record layer of xlsb parts (BIFF12): a record type of 1 or 2 bytes and
// a size of 1 to 4 bytes, both 7 bits to a byte, then the record's data.

#include <cstdint>
#include <span>
#include <string>

#include "biff_bytes.h"

namespace qiro::sheetread::detail {

namespace xlsb_rec {
inline constexpr uint32_t row_hdr = 0, cell_blank = 1, cell_rk = 2, cell_error = 3, cell_bool = 4,
                          cell_real = 5, cell_st = 6, cell_isst = 7, fmla_string = 8,
                          fmla_num = 9, fmla_bool = 10, fmla_error = 11, sst_item = 19,
                          name = 39, fmt = 44, xf = 47, cell_rstring = 62, wb_prop = 153,
                          bundle_sh = 156, book_view = 158, sup_self = 355, sup_same = 365, sup_tabs = 358,
                          sup_book_src = 359, extern_sheet = 362, arr_fmla = 426, shr_fmla = 427,
                          begin_cell_xfs = 617, end_cell_xfs = 618, sup_addin = 667;
}

struct xlsb_record {
    uint32_t type = 0;
    std::span<const uint8_t> data;
};

class xlsb_stream {
  public:
    explicit xlsb_stream(std::span<const uint8_t> bytes) : b_(bytes) {}
    // False at the end, or with `truncated` set when a record runs past it.
    bool next(xlsb_record& r);
    bool truncated() const { return truncated_; }

  private:
    std::span<const uint8_t> b_;
    size_t at_ = 0;
    bool truncated_ = false;
};

// An XLWideString: a 32-bit count of UTF-16 units, then the units; a count
// past the record sets the cursor bad.
std::string wide_string(byte_cursor& c);

}  // namespace qiro::sheetread::detail
