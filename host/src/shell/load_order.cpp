#include "shell/load_order.h"

#include <link.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace host {

namespace {

constexpr char kPreload[] = "LD_PRELOAD";

struct Saved {
    bool set = false;      // LD_PRELOAD was changed
    bool had = false;      // and was there before
    std::string before;
};
Saved& saved() {
    static Saved s;
    return s;
}

// The paths of the loaded libraries among kLoadFirst, in its order.
std::string loaded_paths() {
    std::vector<std::string> paths(std::size(kLoadFirst));
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto& out = *static_cast<std::vector<std::string>*>(data);
            const char* path = info->dlpi_name;
            if (!path || !*path) return 0;
            const char* slash = std::strrchr(path, '/');
            const char* base = slash ? slash + 1 : path;
            for (std::size_t i = 0; i < std::size(kLoadFirst); ++i)
                if (std::strcmp(base, kLoadFirst[i]) == 0 && out[i].empty()) out[i] = path;
            return 0;
        },
        &paths);
    std::string joined;
    for (const auto& p : paths) {
        // A path the list's separators would split is left out.
        if (p.empty() || p.find_first_of(" :") != std::string::npos) continue;
        if (!joined.empty()) joined += ' ';
        joined += p;
    }
    return joined;
}

// LD_PRELOAD's new value: what the environment named first, then `found`;
// none when nothing is added.
std::optional<std::string> preload_value(const char* already, const std::string& found) {
    if (found.empty()) return std::nullopt;
    if (!already || !*already) return found;
    return std::string(already) + " " + found;
}

}  // namespace

void order_web_process_loads() {
    Saved& s = saved();
    if (s.set) return;
    const char* already = std::getenv(kPreload);
    auto value = preload_value(already, loaded_paths());
    if (!value) return;
    s.had = already != nullptr;
    if (already) s.before = already;
    s.set = true;
    setenv(kPreload, value->c_str(), 1);
}

void restore_web_process_loads() {
    Saved& s = saved();
    if (!s.set) return;
    s.set = false;
    if (s.had) setenv(kPreload, s.before.c_str(), 1);
    else unsetenv(kPreload);
}

}  // namespace host
