#pragma once
// Trimming white space in the Unicode sense from both ends of UTF-8 text.

#include <cstdint>
#include <string_view>

namespace qiro::container {

// The length of the white-space character at the start of `s`, or 0.
inline size_t space_at(std::string_view s) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.empty()) return 0;
    unsigned char c = b(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c == 0xC2 && s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (s.size() < 3) return 0;
    uint32_t cp = ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    if ((c & 0xF0) != 0xE0) return 0;
    if (cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
        cp == 0x202F || cp == 0x205F || cp == 0x3000)
        return 3;
    return 0;
}

// The length of the white-space character that ends `s`, or 0.
inline size_t space_before_end(std::string_view s) {
    for (size_t len : {size_t(1), size_t(2), size_t(3)})
        if (s.size() >= len && space_at(s.substr(s.size() - len)) == len) return len;
    return 0;
}

inline std::string_view trim_unicode(std::string_view s) {
    while (size_t n = space_at(s)) s.remove_prefix(n);
    while (size_t n = space_before_end(s)) s.remove_suffix(n);
    return s;
}

}  // namespace qiro::container
