#pragma once
// The byte-class table shared by the tokenizer and the attribute cursor:
// each scan step is one lookup.

#include <array>
#include <cstdint>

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

}  // namespace qiro::xml::chars
