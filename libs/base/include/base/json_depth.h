#pragma once
// A look at JSON text before it is parsed, so a hostile text never becomes a
// deep tree.
#include <string_view>

namespace qiro {

// Whether brackets in `text` nest deeper than `limit`, counted outside strings.
inline bool text_deeper_than(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace qiro
