#include "lifecycle/path_text.h"

namespace host {

namespace {

// The length of the UTF-8 sequence at `i`, or 0 when none begins there.
std::size_t sequence_at(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c == 0xE0) n = 3, lo = 0xA0;
    else if (c == 0xED) n = 3, hi = 0x9F;  // no surrogates
    else if (c >= 0xE1 && c <= 0xEF) n = 3;
    else if (c == 0xF0) n = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) n = 4;
    else if (c == 0xF4) n = 4, hi = 0x8F;
    else return 0;
    if (i + n > s.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    return n;
}

// How many bytes of a broken sequence at `i` one U+FFFD stands for: the
// longest start of a valid sequence, at least one byte.
std::size_t broken_length(std::string_view s, std::size_t i) {
    std::size_t best = 1;
    for (std::size_t n = 2; n <= 3 && i + n <= s.size(); ++n) {
        std::string padded(s.substr(i, n));
        padded.append(4 - n, '\x80');
        if (sequence_at(padded, 0) > n) best = n;
        else break;
    }
    return best;
}

}  // namespace

std::size_t valid_utf8_prefix(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t n = sequence_at(bytes, i);
        if (n == 0) break;
        i += n;
    }
    return i;
}

std::string lossy_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t n = sequence_at(bytes, i);
        if (n) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            i += broken_length(bytes, i);
        }
    }
    return out;
}

std::optional<std::string> file_name(std::string_view path) {
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view trimmed = path.substr(0, end + 1);
    std::size_t slash = trimmed.rfind('/');
    std::string_view name = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    if (name == "." || name == "..") return std::nullopt;
    return std::string(name);
}

std::optional<std::string> extension_of(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return std::string(name.substr(dot + 1));
}

std::optional<std::string> file_stem(std::string_view path) {
    auto name = file_name(path);
    if (!name) return std::nullopt;
    std::size_t dot = name->rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name->substr(0, dot);
}

std::optional<std::string> parent_folder(std::string_view path) {
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return std::nullopt;
    std::size_t slash = path.substr(0, end + 1).rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::size_t keep = path.substr(0, slash).find_last_not_of('/');
    if (keep == std::string_view::npos) return std::string("/");
    return std::string(path.substr(0, keep + 1));
}

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace host
