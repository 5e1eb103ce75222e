#pragma once
// The byte-class table shared by the tokenizer and the attribute cursor:
// each scan step is one lookup.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qiro::xml::chars {

inline constexpr uint8_t space = 1;       // tab, line feed, carriage return, space
inline constexpr uint8_t name_start = 2;  // letters, '_', ':' and every byte from 0x80
inline constexpr uint8_t name_char = 4;   // name_start, digits, '-', '.'
inline constexpr uint8_t text_stop = 8;   // '<' and '&' end a run of text
inline constexpr uint8_t tag_stop = 16;   // '>', quotes and '<' matter inside a tag

constexpr std::array<uint8_t, 256> make_table() {
    std::array<uint8_t, 256> t{};
    for (int c : {'\t', '\n', '\r', ' '}) t[c] |= space;
    for (int c = 'a'; c <= 'z'; ++c) t[c] |= name_start | name_char;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] |= name_start | name_char;
    for (int c = '0'; c <= '9'; ++c) t[c] |= name_char;
    for (int c = 0x80; c < 256; ++c) t[c] |= name_start | name_char;
    for (int c : {'_', ':'}) t[c] |= name_start | name_char;
    for (int c : {'-', '.'}) t[c] |= name_char;
    t['<'] |= text_stop | tag_stop;
    t['&'] |= text_stop;
    for (int c : {'>', '"', '\''}) t[c] |= tag_stop;
    return t;
}

inline constexpr std::array<uint8_t, 256> table = make_table();

inline bool is(char c, uint8_t cls) { return table[static_cast<unsigned char>(c)] & cls; }

// The first `c` in [p, e), or e. Most runs looked through are short (an
// attribute's value, a tag's body), where a call to memchr costs more than
// the looking: the first bytes are looked at here, the rest by memchr.
inline const char* find_char(const char* p, const char* e, char c) {
    const char* stop = e - p > 16 ? p + 16 : e;
    for (; p < stop; ++p)
        if (*p == c) return p;
    if (p == e) return e;
    const void* hit = std::memchr(p, c, static_cast<size_t>(e - p));
    return hit ? static_cast<const char*>(hit) : e;
}

}  // namespace qiro::xml::chars
