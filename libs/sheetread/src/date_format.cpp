/*
 * Sorts number formats into plain, date or duration, either by a built-in id or by scanning a
 * custom code. The scan goes left to right and remembers whether a date letter has shown up, but
 * an elapsed bracket settles the answer at once. Neither route keeps any state between calls.
 */
#include "date_format.h"

namespace qiro::sheetread::detail {

date_kind builtin_date_kind(uint32_t id) {
    if (id == 46) return date_kind::duration;
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || id == 45 || id == 47 ||
        (id >= 50 && id <= 58)) {
        return date_kind::date;
    }
    return date_kind::none;
}

namespace {

// Touches ASCII letters alone and ignores the locale, so bytes of UTF-8 text pass unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// "[h]", "[mm]", "[sss]": one of h, m, s repeated.
bool elapsed_bracket(std::string_view inside) {
    if (inside.empty()) return false;
    char first = lower(inside[0]);
    if (first != 'h' && first != 'm' && first != 's') return false;
    for (char c : inside) {
        if (lower(c) != first) return false;
    }
    return true;
}

}  // namespace

date_kind code_date_kind(std::string_view code) {
    bool date = false;
    for (size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        switch (c) {
            case '"': {
                size_t close = code.find('"', i + 1);
                // With no closing quote the rest is literal text, so the letters seen before it
                // decide.
                if (close == std::string_view::npos) return date ? date_kind::date : date_kind::none;
                i = close;
                break;
            }
            case '\\':
            case '_':
            case '*':
                // After a trailing backslash this passes the end, and the loop test then stops the
                // scan.
                ++i;  // the next character is shown, padded or repeated as it is
                break;
            case '[': {
                size_t close = code.find(']', i + 1);
                if (close == std::string_view::npos) return date ? date_kind::date : date_kind::none;
                if (elapsed_bracket(code.substr(i + 1, close - i - 1))) return date_kind::duration;
                // Skipping the bracket keeps the "d" of "[Red]0.00" from making a date.
                i = close;
                break;
            }
            case ';':
                // Only the first section decides how a positive number shows.
                return date ? date_kind::date : date_kind::none;
            default: {
                char l = lower(c);
                if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 's') date = true;
                break;
            }
        }
    }
    return date ? date_kind::date : date_kind::none;
}

}  // namespace qiro::sheetread::detail
