#include "pdf/find_browser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace host {

namespace {
bool is_program(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}
}  // namespace

std::optional<std::string> find_pdf_browser(const EnvLookup& env) {
    if (auto over = env("RIZEVADI_VURUZIV"); over && !over->empty() && is_program(*over))
        return over;
    static const char* names[] = {"chromium", "chromium-browser", "google-chrome",
                                  "google-chrome-stable", "microsoft-edge"};
    std::string path = env("PATH").value_or("");
    for (const char* name : names) {
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t end = path.find(':', start);
            if (end == std::string::npos) end = path.size();
            std::string dir = path.substr(start, end - start);
            if (!dir.empty()) {
                std::string candidate = dir + "/" + name;
                if (is_program(candidate)) return candidate;
            }
            start = end + 1;
        }
    }
    return std::nullopt;
}

std::optional<std::string> find_pdf_browser() {
    return find_pdf_browser([](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (!v) return std::nullopt;
        return std::string(v);
    });
}

}  // namespace host
