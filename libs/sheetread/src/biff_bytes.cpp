/*
 * Converts record text to UTF-8 by reducing it to code points and handing each to put.
 */
#include "biff_bytes.h"

namespace qiro::sheetread::detail {

namespace {

// Expects no surrogate and nothing past U+10FFFF; both callers see to that.
void put(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

void append_utf16(std::string& out, std::span<const uint8_t> units) {
    // An odd last byte is dropped.
    size_t n = units.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        uint32_t u = uint32_t(units[2 * i] | (units[2 * i + 1] << 8));
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < n) {
            uint32_t lo = uint32_t(units[2 * i + 2] | (units[2 * i + 3] << 8));
            if (lo >= 0xDC00 && lo < 0xE000) {
                // D83D DCC4 gives 0x10000 + 0xF400 + 0xC4, which is U+1F4C4; the extra step passes
                // the low half.
                put(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
        put(out, u);
    }
}

void append_latin1(std::string& out, std::span<const uint8_t> bytes) {
    // A Latin-1 byte is its own code point: 0xE9 becomes C3 A9.
    for (uint8_t b : bytes) put(out, b);
}

}  // namespace qiro::sheetread::detail
