#include "lib/state.h"

namespace host {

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

}  // namespace host
