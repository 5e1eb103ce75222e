#pragma once
// Formula texts hold strings in double quotes and sheet names in apostrophes,
// the quote doubled inside; readers of those texts skip such runs whole.

#include <cstddef>
#include <string_view>

namespace qiro {

// Just past the close of the quoted run that opens at s[at]; the end of s
// when the run is never closed.
inline size_t quoted_end(std::string_view s, size_t at) {
    char q = s[at];
    size_t j = at + 1;
    while (j < s.size()) {
        if (s[j] == q) {
            if (j + 1 < s.size() && s[j + 1] == q) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return s.size();
}

}  // namespace qiro
