/*
 * Turns bytes into base64 and back through two tables built at compile time, one from 12 bits to
 * two characters, the other from a character to its 6 bits. Both directions append to the caller's
 * string: they size it once and write through a raw pointer, so the input must not be a view of
 * that same string. A refused decode cuts the string back to its former length.
 */
#include "container/base64.h"

#include <array>
#include <cstring>

namespace qiro::container {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bytes outside the alphabet, '=' among them, map to -1, so the decoder can OR several values and
// find a bad one by the sign alone.
constexpr std::array<int8_t, 256> make_values() {
    std::array<int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    return t;
}
constexpr auto values = make_values();

// The two characters of every 12 bits, in memory order: one lookup per half
// of a 3-byte group instead of four.
struct char_pairs {
    std::array<char, 2 * 4096> t{};
    constexpr char_pairs() {
        for (int i = 0; i < 4096; ++i) {
            t[2 * i] = alphabet[i >> 6];
            t[2 * i + 1] = alphabet[i & 63];
        }
    }
};
constexpr char_pairs pairs{};

}  // namespace

void append_base64(std::string& out, std::string_view bytes) {
    size_t at = out.size();
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters, the last two of them
    // padding.
    out.resize(at + (bytes.size() + 2) / 3 * 4);
    char* o = out.data() + at;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size(), i = 0;
    const char* t = pairs.t.data();
    for (; i + 3 <= n; i += 3, o += 4) {
        uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        std::memcpy(o, t + 2 * (v >> 12), 2);
        std::memcpy(o + 2, t + 2 * (v & 0xFFF), 2);
    }
    if (n - i == 1) {
        uint32_t v = uint32_t(p[i]) << 16;
        *o++ = alphabet[v >> 18];
        *o++ = alphabet[(v >> 12) & 63];
        *o++ = '=';
        *o++ = '=';
    } else if (n - i == 2) {
        uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8);
        *o++ = alphabet[v >> 18];
        *o++ = alphabet[(v >> 12) & 63];
        *o++ = alphabet[(v >> 6) & 63];
        *o++ = '=';
    }
}

std::string base64_encode(std::string_view bytes) {
    std::string out;
    append_base64(out, bytes);
    return out;
}

bool base64_decode_into(std::string& out, std::string_view text, base64_fault* why) {
    auto refuse = [&](std::string reason) {
        if (why) why->reason = std::move(reason);
        return false;
    };
    if (text.size() % 4 != 0) return refuse("its length is not a multiple of four");
    size_t pad = 0;
    if (!text.empty() && text.back() == '=') pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    size_t at = out.size();
    // "TQ==" has pad 2 and so adds 4 / 4 * 3 - 2 = 1 byte.
    out.resize(at + text.size() / 4 * 3 - pad);
    char* o = out.data() + at;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // A padded last group stays out of the main loop, where its '=' would count as a bad
    // character.
    size_t full = pad ? text.size() - 4 : text.size();
    for (size_t i = 0; i < full; i += 4) {
        int a = values[p[i]], b = values[p[i + 1]], c = values[p[i + 2]], d = values[p[i + 3]];
        if ((a | b | c | d) < 0) {
            size_t bad = i;
            while (values[p[bad]] >= 0) ++bad;
            out.resize(at);
            return refuse("the character at " + std::to_string(bad) + " is not base64");
        }
        uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
        *o++ = char(v >> 16);
        *o++ = char(v >> 8);
        *o++ = char(v);
    }
    if (pad) {
        size_t i = full;
        int a = values[p[i]], b = values[p[i + 1]];
        int c = pad == 1 ? values[p[i + 2]] : 0;
        if (a < 0 || b < 0 || c < 0) {
            out.resize(at);
            return refuse("the character at " + std::to_string(i + (a < 0 ? 0 : b < 0 ? 1 : 2)) +
                          " is not base64");
        }
        uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6);
        // The bits past the last whole byte must be zero: "TQ==" is accepted, while "TR==" sets
        // bit 12 of v and is refused.
        if ((pad == 2 && (v & 0xFFFF)) || (pad == 1 && (v & 0xFF))) {
            out.resize(at);
            return refuse("it has stray bits before its padding");
        }
        *o++ = char(v >> 16);
        if (pad == 1) *o++ = char(v >> 8);
    }
    return true;
}

// Goes by the length and the trailing '=' alone, without checking the other characters; "====" has
// more padding than its 3 bytes and gives 0.
uint64_t base64_decoded_size(std::string_view text) {
    uint64_t size = text.size() / 4 * 3;
    size_t pad = 0;
    while (pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    return size > pad ? size - pad : 0;
}

std::optional<std::pair<std::string_view, std::string_view>> split_data_url(std::string_view text) {
    constexpr std::string_view marker = ";base64,";
    // Splits at the first marker. Both halves are views into `text`, and what stands before the
    // marker is handed back unchecked.
    size_t at = text.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    return std::pair{text.substr(0, at), text.substr(at + marker.size())};
}

}  // namespace qiro::container
