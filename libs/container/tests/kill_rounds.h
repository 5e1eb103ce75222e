#pragma once
// The contents of one round of the kill test, made from the round's number.

#include <cstdint>
#include <string>

#include "container/package.h"

namespace kill_rounds {

inline qiro::container::Json manifest(uint64_t round) {
    return {{"format", "qirooffice/sheet"}, {"round", round}};
}

// Lines of cells that vary enough that deflate has real work to do.
inline std::string cells(uint64_t round, size_t bytes) {
    std::string out;
    out.reserve(bytes + 64);
    uint64_t x = round * 0x9E3779B97F4A7C15ull + 1;
    for (uint64_t row = 0; out.size() < bytes; ++row) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        out += "        [" + std::to_string(row % 26) + ", " + std::to_string(row) + ", \"v" +
               std::to_string(x % 1000003) + "\"],\n";
    }
    out.resize(bytes);
    return out;
}

inline std::string blob(uint64_t round) {
    std::string b(4096 + round % 7, '\0');
    for (size_t i = 0; i < b.size(); ++i) b[i] = char((i * 31 + round) & 0xFF);
    return b;
}

}  // namespace kill_rounds
