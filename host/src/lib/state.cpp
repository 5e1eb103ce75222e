#include "lib/state.h"

#include <functional>
#include <vector>

namespace host {

namespace {

// Calls `each` with the components of `path` that count for equality; the
// root of an absolute path is a component of its own.
template <typename F>
void for_each_component(std::string_view path, F&& each) {
    std::size_t i = 0;
    bool first = true;
    if (!path.empty() && path[0] == '/') {
        each(std::string_view("/"));
        first = false;
    }
    while (i < path.size()) {
        std::size_t end = path.find('/', i);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(i, end - i);
        if (!part.empty() && !(part == "." && !first)) {
            each(part);
            first = false;
        }
        i = end + 1;
    }
}

}  // namespace

bool same_path(std::string_view a, std::string_view b) {
    std::vector<std::string_view> left;
    for_each_component(a, [&](std::string_view c) { left.push_back(c); });
    std::size_t n = 0;
    bool equal = true;
    for_each_component(b, [&](std::string_view c) {
        if (!equal) return;
        if (n >= left.size() || left[n] != c) equal = false;
        ++n;
    });
    return equal && n == left.size();
}

std::size_t PathHash::operator()(std::string_view path) const {
    std::size_t h = 0;
    for_each_component(path, [&](std::string_view c) {
        h = h * 1000003u ^ std::hash<std::string_view>{}(c);
    });
    return h;
}

void allow_path(Allowed& allowed, const std::string& path) {
    std::lock_guard lock(allowed.mu);
    allowed.paths.insert(path);
}

bool is_allowed(Allowed& allowed, const std::string& path) {
    std::lock_guard lock(allowed.mu);
    return allowed.paths.count(path) != 0;
}

namespace {
std::atomic<bool> conversion_flag{false};
}

bool in_conversion() { return conversion_flag.load(); }
void set_in_conversion() { conversion_flag.store(true); }
void clear_in_conversion() { conversion_flag.store(false); }

}  // namespace host
