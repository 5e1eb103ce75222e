#pragma once
// A bounds-checked little-endian cursor over a record's bytes: every read
// past the end sets `bad` and gives zero, so a decoder checks once at the end.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace qiro::sheetread::detail {

class byte_cursor {
  public:
    byte_cursor() = default;
    explicit byte_cursor(std::span<const uint8_t> b) : b_(b) {}
    size_t left() const { return bad_ ? 0 : b_.size() - at_; }
    size_t at() const { return at_; }
    bool bad() const { return bad_; }
    void fail() { bad_ = true; }
    bool need(size_t n) {
        if (bad_ || b_.size() - at_ < n) bad_ = true;
        return !bad_;
    }
    uint8_t u8() { return need(1) ? b_[at_++] : 0; }
    uint16_t u16() {
        if (!need(2)) return 0;
        uint16_t v = uint16_t(b_[at_] | (b_[at_ + 1] << 8));
        at_ += 2;
        return v;
    }
    uint32_t u32() {
        if (!need(4)) return 0;
        uint32_t v = uint32_t(b_[at_]) | (uint32_t(b_[at_ + 1]) << 8) |
                     (uint32_t(b_[at_ + 2]) << 16) | (uint32_t(b_[at_ + 3]) << 24);
        at_ += 4;
        return v;
    }
    double f64() {
        if (!need(8)) return 0;
        double d;
        std::memcpy(&d, b_.data() + at_, 8);
        at_ += 8;
        return d;
    }
    void skip(size_t n) {
        if (need(n)) at_ += n;
    }
    std::span<const uint8_t> take(size_t n) {
        if (!need(n)) return {};
        auto s = b_.subspan(at_, n);
        at_ += n;
        return s;
    }
    std::span<const uint8_t> rest() const { return bad_ ? std::span<const uint8_t>{} : b_.subspan(at_); }

  private:
    std::span<const uint8_t> b_;
    size_t at_ = 0;
    bool bad_ = false;
};

// Appends one UTF-16 code unit sequence (little-endian) as UTF-8; lone
// surrogates become U+FFFD.
void append_utf16(std::string& out, std::span<const uint8_t> units);
// Appends Latin-1 bytes (BIFF8's compressed strings) as UTF-8.
void append_latin1(std::string& out, std::span<const uint8_t> bytes);

}  // namespace qiro::sheetread::detail
