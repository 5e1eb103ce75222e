#include "shell/load_order.h"

#include <link.h>
#include <unistd.h>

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
    std::string painter;   // its value for the web process; empty: as it is
};
Saved& saved() {
    static Saved s;
    return s;
}

// The paths of the loaded libraries among kLoadFirst, in its order, and
// those of kPainterLoadFirst that lie in the first one's folder.
struct Found {
    std::string first;
    std::string painter;
};
// A path the list's separators would split is left out.
void add_path(std::string& joined, const std::string& p) {
    if (p.empty() || p.find_first_of(" :") != std::string::npos) return;
    if (!joined.empty()) joined += ' ';
    joined += p;
}
Found loaded_paths() {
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
    Found found;
    std::string folder;
    for (const auto& p : paths) {
        add_path(found.first, p);
        if (folder.empty() && !p.empty()) folder = p.substr(0, p.rfind('/') + 1);
    }
    if (folder.empty()) return found;
    for (const char* name : kPainterLoadFirst) {
        std::string p = folder + name;
        if (access(p.c_str(), R_OK) == 0) add_path(found.painter, p);
    }
    return found;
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
    Found found = loaded_paths();
    auto value = preload_value(already, found.first);
    if (auto painter = preload_value(value ? value->c_str() : already, found.painter)) s.painter = *painter;
    if (!value && s.painter.empty()) return;
    s.had = already != nullptr;
    if (already) s.before = already;
    s.set = true;
    if (value) setenv(kPreload, value->c_str(), 1);
}

void order_painter_loads() {
    Saved& s = saved();
    if (!s.set || s.painter.empty()) return;
    setenv(kPreload, s.painter.c_str(), 1);
    s.painter.clear();
}

void restore_web_process_loads() {
    Saved& s = saved();
    if (!s.set) return;
    s.set = false;
    if (s.had) setenv(kPreload, s.before.c_str(), 1);
    else unsetenv(kPreload);
}

}  // namespace host
