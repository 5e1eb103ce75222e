/*
 * Finds the browser program for printing PDF from an environment lookup. RIZEVADI_VURUZIV, when it
 * is UTF-8 text, decides alone; otherwise a list of known names is tried along PATH.
 * check_browser_setting applies the same test to the setting and gives a sentence when it leads
 * nowhere, so the two agree on what counts as set.
 */
#include "pdf/find_browser.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace host {

namespace {

std::vector<std::string> path_folders(const EnvLookup& env) {
    std::vector<std::string> out;
    auto path = env("PATH");
    if (!path) return out;
    std::size_t start = 0;
    // The last folder has no ":" after it, so `end` becomes the size and `start` then passes it,
    // ending the loop.
    while (start <= path->size()) {
        std::size_t end = path->find(':', start);
        if (end == std::string::npos) end = path->size();
        // Empty entries are dropped: "/usr/bin::/bin" gives two folders. `joined` relies on this,
        // since it looks at the folder's last character.
        if (end > start) out.push_back(path->substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool is_regular(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_program(const std::string& path) { return is_regular(path) && ::access(path.c_str(), X_OK) == 0; }

std::string joined(const std::string& folder, const std::string& name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

EnvLookup process_env() {
    return [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        // Unset stays apart from set but empty, which the callers treat differently.
        if (!v) return std::nullopt;
        return std::string(v);
    };
}

std::optional<std::string> find_browser_program(const std::string& name, const EnvLookup& env) {
    if (name.empty()) return std::nullopt;
    if (name.front() == '/') {
        struct stat st {};
        if (::stat(name.c_str(), &st) == 0) return name;
        return std::nullopt;
    }
    for (const auto& folder : path_folders(env)) {
        std::string candidate = joined(folder, name);
        // Being a regular file is enough for a name given by hand; the execute permission is
        // tested only for the built-in names.
        if (is_regular(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> check_browser_setting(const EnvLookup& env) {
    auto over = env("RIZEVADI_VURUZIV");
    // A value that is not UTF-8 text counts as unset.
    if (!over || !g_utf8_validate(over->data(), static_cast<gssize>(over->size()), nullptr)) return std::nullopt;
    if (find_browser_program(*over, env)) return std::nullopt;
    return "RIZEVADI_VURUZIV is set to " + *over +
           ", which is not a browser that exists. Unset it to use the one installed, or give a browser's path.";
}

std::optional<std::string> check_browser_setting() { return check_browser_setting(process_env()); }

std::optional<std::string> find_pdf_browser(const EnvLookup& env) {
    auto over = env("RIZEVADI_VURUZIV");
    // Returns even when nothing is found, so a wrong setting never falls through to another
    // browser.
    if (over && g_utf8_validate(over->data(), static_cast<gssize>(over->size()), nullptr))
        return find_browser_program(*over, env);
    // Chromium's headless shell first: the same engine and print, without the
    // full browser's profile services, crash handler and extra processes, so a
    // print costs about a third of the processor time.
    static const char* names[] = {"chromium-headless-shell", "chromium", "chromium-browser", "google-chrome",
                                  "google-chrome-stable", "microsoft-edge"};
    auto folders = path_folders(env);
    // Names are the outer loop, so preference beats PATH order: with PATH=/usr/bin:/opt/bin,
    // chromium-headless-shell in /opt/bin wins over chromium in /usr/bin.
    for (const char* name : names)
        for (const auto& folder : folders)
            if (std::string candidate = joined(folder, name); is_program(candidate)) return candidate;
    return std::nullopt;
}

std::optional<std::string> find_pdf_browser() { return find_pdf_browser(process_env()); }

}  // namespace host
