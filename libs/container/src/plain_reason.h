#pragma once
// An exception's text without nlohmann's "[json.exception.type_error.316] " lead.

#include <exception>
#include <string>
#include <string_view>

namespace qiro::container {

inline std::string plain_reason(const std::exception& e) {
    std::string_view w = e.what();
    if (!w.empty() && w.front() == '[') {
        size_t close = w.find("] ");
        if (close != std::string_view::npos) w.remove_prefix(close + 2);
    }
    return std::string(w);
}

}  // namespace qiro::container
