#include "xls_records.h"

#include <algorithm>

namespace qiro::sheetread::detail {

namespace {

uint16_t le16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

}  // namespace

bool xls_stream::next(xls_record& r) {
    r.parts.clear();
    if (b_.size() - at_ < 4 || at_ > b_.size()) {
        // A stream padded out to its sector size ends in zeros.
        return false;
    }
    r.offset = at_;
    r.type = le16(b_, at_);
    size_t len = le16(b_, at_ + 2);
    if (b_.size() - at_ - 4 < len) {
        truncated_ = true;
        return false;
    }
    r.parts.push_back(b_.subspan(at_ + 4, len));
    at_ += 4 + len;
    while (b_.size() - at_ >= 4 && le16(b_, at_) == xls_rec::continue_) {
        size_t n = le16(b_, at_ + 2);
        if (b_.size() - at_ - 4 < n) {
            truncated_ = true;
            return true;
        }
        r.parts.push_back(b_.subspan(at_ + 4, n));
        at_ += 4 + n;
    }
    return true;
}

bool continued_reader::step() {
    while (part_ < r_.parts.size() && at_ >= r_.parts[part_].size()) {
        ++part_;
        at_ = 0;
    }
    if (part_ >= r_.parts.size()) bad_ = true;
    return !bad_;
}

bool continued_reader::at_end() const {
    size_t p = part_, a = at_;
    while (p < r_.parts.size() && a >= r_.parts[p].size()) {
        ++p;
        a = 0;
    }
    return p >= r_.parts.size();
}

uint8_t continued_reader::u8() {
    if (bad_ || !step()) return 0;
    return r_.parts[part_][at_++];
}

uint16_t continued_reader::u16() {
    uint16_t lo = u8();
    return uint16_t(lo | (u8() << 8));
}

uint32_t continued_reader::u32() {
    uint32_t lo = u16();
    return lo | (uint32_t(u16()) << 16);
}

void continued_reader::skip(size_t n) {
    while (n > 0 && !bad_) {
        if (!step()) return;
        size_t here = std::min(n, r_.parts[part_].size() - at_);
        at_ += here;
        n -= here;
    }
}

std::string continued_reader::unicode_string(uint32_t chars, bool rich_ok) {
    std::string out;
    uint8_t flags = u8();
    uint16_t runs = 0;
    uint32_t ext = 0;
    if (rich_ok && (flags & 0x08)) runs = u16();
    if (rich_ok && (flags & 0x04)) ext = u32();
    bool wide = flags & 0x01;
    if (!bad_ && part_ < r_.parts.size() && at_ >= r_.parts[part_].size() && chars > 0) {
        // Characters that begin a CONTINUE part come after an option byte of their own.
        ++part_;
        at_ = 0;
        if (part_ >= r_.parts.size() || r_.parts[part_].empty()) bad_ = true;
        else wide = r_.parts[part_][at_++] & 0x01;
    }
    while (chars > 0 && !bad_) {
        if (part_ >= r_.parts.size()) {
            bad_ = true;
            break;
        }
        auto part = r_.parts[part_];
        size_t avail = (part.size() - at_) / (wide ? 2 : 1);
        if (avail == 0) {
            // A wide character split across parts is damage.
            bad_ = true;
            break;
        }
        size_t n = std::min<size_t>(avail, chars);
        auto bytes = part.subspan(at_, n * (wide ? 2 : 1));
        if (wide) append_utf16(out, bytes);
        else append_latin1(out, bytes);
        at_ += bytes.size();
        chars -= uint32_t(n);
        if (chars > 0) {
            ++part_;
            at_ = 0;
            if (part_ >= r_.parts.size() || r_.parts[part_].empty()) {
                bad_ = true;
                break;
            }
            wide = r_.parts[part_][at_++] & 0x01;
        }
    }
    skip(size_t(runs) * 4);
    skip(ext);
    return out;
}

}  // namespace qiro::sheetread::detail
