#include "job_protocol/text.h"

#include <cstdint>

namespace job_protocol {

namespace {
// The length of the valid character at the start of `s`, or 0; `prefix` is
// then the length of the longest start of a valid character found.
std::size_t valid_char(std::string_view s, std::size_t& prefix) {
    auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    std::uint8_t c = b(0);
    prefix = 0;
    if (c < 0x80) return 1;
    std::size_t len;
    std::uint8_t lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    prefix = 1;
    for (std::size_t i = 1; i < len; ++i) {
        if (i >= s.size()) return 0;
        std::uint8_t x = b(i);
        if (i == 1 ? (x < lo || x > hi) : (x < 0x80 || x > 0xBF)) return 0;
        prefix = i + 1;
    }
    return len;
}
}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t prefix;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = valid_char(bytes.substr(i), prefix);
        if (!n) return false;
        i += n;
    }
    return true;
}

std::string utf8_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t prefix;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = valid_char(bytes.substr(i), prefix);
        if (n) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            i += prefix ? prefix : 1;
        }
    }
    return out;
}

}  // namespace job_protocol
