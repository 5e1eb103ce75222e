#pragma once
// Package part names and content types compare without regard to ASCII case.

#include <string>
#include <string_view>

namespace qiro {

inline std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace qiro
