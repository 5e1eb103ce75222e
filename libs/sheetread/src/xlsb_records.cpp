/*
 * Cuts an xlsb part into records, each a type, a size and a view into the caller's bytes, and
 * reads counted UTF-16 strings out of a record's cursor.
 */
#include "xlsb_records.h"

namespace qiro::sheetread::detail {

bool xlsb_stream::next(xlsb_record& r) {
    if (at_ >= b_.size()) return false;
    uint32_t type = 0;
    // Low 7 bits come first: bytes AA 03 give 0x2A + (3 << 7) = 426. A second byte that still has
    // its high bit set counts as truncation.
    for (int i = 0; i < 2; ++i) {
        if (at_ >= b_.size()) return truncated_ = true, false;
        uint8_t byte = b_[at_++];
        type |= uint32_t(byte & 0x7F) << (7 * i);
        if (!(byte & 0x80)) break;
        if (i == 1) return truncated_ = true, false;
    }
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) {
        if (at_ >= b_.size()) return truncated_ = true, false;
        uint8_t byte = b_[at_++];
        size |= uint32_t(byte & 0x7F) << (7 * i);
        if (!(byte & 0x80)) break;
        if (i == 3) return truncated_ = true, false;
    }
    if (b_.size() - at_ < size) return truncated_ = true, false;
    r.type = type;
    r.data = b_.subspan(at_, size);
    at_ += size;
    return true;
}

std::string wide_string(byte_cursor& c) {
    uint32_t n = c.u32();
    std::string s;
    // Halving the bytes left, instead of doubling n, keeps a huge count from wrapping in 32 bits.
    if (n > c.left() / 2) {
        c.fail();
        return s;
    }
    append_utf16(s, c.take(size_t(n) * 2));
    return s;
}

}  // namespace qiro::sheetread::detail
