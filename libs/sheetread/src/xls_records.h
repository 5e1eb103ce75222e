#pragma once
// The record layer of an xls workbook stream (BIFF8): records of a 2-byte
// type and a 2-byte length, a logical record continued over CONTINUE
// records, and the strings that may break at a CONTINUE boundary.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "biff_bytes.h"

namespace qiro::sheetread::detail {

namespace xls_rec {
inline constexpr uint16_t formula = 0x0006, eof = 0x000A, externsheet = 0x0017, name = 0x0018,
                          datemode = 0x0022, externname = 0x0023, filepass = 0x002F,
                          continue_ = 0x003C, window1 = 0x003D, boundsheet = 0x0085, mulrk = 0x00BD,
                          mulblank = 0x00BE, rstring = 0x00D6, xf = 0x00E0, sst = 0x00FC,
                          labelsst = 0x00FD, supbook = 0x01AE, blank = 0x0201, number = 0x0203,
                          label = 0x0204, boolerr = 0x0205, string = 0x0207, array = 0x0221,
                          rk = 0x027E, format = 0x041E, shrfmla = 0x04BC, bof = 0x0809;
}

struct xls_record {
    uint16_t type = 0;
    size_t offset = 0;                          // of the record's header in the stream
    std::vector<std::span<const uint8_t>> parts;  // the record's data, then each CONTINUE's
    std::span<const uint8_t> data() const { return parts.empty() ? std::span<const uint8_t>{} : parts[0]; }
};

class xls_stream {
  public:
    explicit xls_stream(std::span<const uint8_t> bytes, size_t at = 0) : b_(bytes), at_(at) {}
    // The next record with its CONTINUE records; false at the end of the
    // stream, or with `truncated` set when a header or length runs past it.
    bool next(xls_record& r);
    bool truncated() const { return truncated_; }
    size_t at() const { return at_; }

  private:
    std::span<const uint8_t> b_;
    size_t at_;
    bool truncated_ = false;
};

// Reads across the parts of a continued record; a string's characters that
// break at a boundary go on after a fresh option byte, as BIFF8 writes them.
class continued_reader {
  public:
    explicit continued_reader(const xls_record& r) : r_(r) {}
    bool bad() const { return bad_; }
    bool at_end() const;
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    void skip(size_t n);
    // An XLUnicodeString's body after its count: option byte, runs and
    // phonetic sizes, the characters, then the runs and phonetic data skipped.
    std::string unicode_string(uint32_t chars, bool rich_ok);

  private:
    bool step();
    const xls_record& r_;
    size_t part_ = 0, at_ = 0;
    bool bad_ = false;
};

}  // namespace qiro::sheetread::detail
