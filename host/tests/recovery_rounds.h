#pragma once
// The contents of one round of the recovery kill test, made from the round's
// number, so a reader can tell whether what it read is one whole round.
#include <cstdint>
#include <string>

#include "lib/json.h"

namespace recovery_rounds {

inline std::string text(std::uint64_t round, std::size_t bytes, char salt) {
    std::string out;
    out.reserve(bytes + 64);
    std::uint64_t x = round * 0x9E3779B97F4A7C15ull + std::uint64_t(salt);
    for (std::uint64_t row = 0; out.size() < bytes; ++row) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        out += "[" + std::to_string(row) + ",\"v" + std::to_string(x % 1000003) + "\"]\n";
    }
    out.resize(bytes);
    return out;
}

inline host::Json manifest(std::uint64_t round) {
    return {{"round", round}, {"format", "qirooffice/sheet"}};
}
inline std::string html(std::uint64_t round, std::size_t bytes) { return text(round, bytes, 'h'); }
inline std::string extras(std::uint64_t round) { return "{\"v\":1,\"round\":" + std::to_string(round) + "}"; }
inline std::string kept(std::uint64_t round, std::size_t bytes) { return text(round, bytes, 'k'); }

}  // namespace recovery_rounds
