/*
 * Locates the program for a document family by trying an ordered list of folders and returning the
 * first regular, executable file with a fitting name. The environment and the program's own folder
 * come in through an AppSearch value, so the same search can run against other settings. The list
 * holds places for several systems at once; folders that do not exist simply fail the file test.
 */
#include "find_app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>

namespace converter {

namespace {
struct AppRow {
    std::string_view display;
    std::string_view stem;
};
// Indexed by the ordinal of the family, so the rows must stay in that order.
constexpr std::array<AppRow, job_protocol::kFamilyCount> kApps{{
    {"VadoRedo", "vadoredo"},
    {"QiroSheet", "qirosheet"},
    {"ViriDade", "viridade"},
}};

// As the system splits PATH: at every ":", empty entries kept.
void split_into(const std::string& value, std::vector<std::string>& out) {
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = value.find(':', start);
        // "a::b" gives "a", an empty entry and "b", and an empty text gives one empty entry.
        out.push_back(value.substr(start, colon == std::string::npos ? colon : colon - start));
        if (colon == std::string::npos) return;
        start = colon + 1;
    }
}

bool is_program(const std::string& path) {
    struct stat st {};
    // The type is tested as well as the permission, because folders usually carry the execute bit
    // too.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}
}  // namespace

std::string_view app_display_name(Family family) {
    return kApps[job_protocol::ordinal(family)].display;
}
std::string_view app_stem(Family family) { return kApps[job_protocol::ordinal(family)].stem; }

std::string join_path(std::string_view folder, std::string_view name) {
    // An empty folder yields the bare name, which is looked up in the current folder, the meaning
    // an empty PATH entry has.
    if (folder.empty()) return std::string(name);
    std::string out(folder);
    if (out.back() != '/') out += '/';
    out += name;
    return out;
}

AppSearch system_app_search() {
    AppSearch search;
    search.env = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (!v) return std::nullopt;
        return std::string(v);
    };
    std::error_code ec;
    // This link exists on Linux. Where it cannot be read, ec is set and own_folder stays empty, so
    // the search goes on without that place.
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && self.has_parent_path()) search.own_folder = self.parent_path().string();
    return search;
}

std::vector<std::string> app_candidate_folders(Family family, const AppSearch& search) {
    const std::string display(app_display_name(family));
    const std::string bundle = "Applications/" + display + ".app/Contents/MacOS";
    std::vector<std::string> folders;
    // Order is priority: the explicit setting comes first, then the folder of this program, then
    // PATH, and the usual install places last.
    if (auto v = search.env("QIROOFFICE_APP_DIR")) split_into(*v, folders);
    if (search.own_folder) folders.push_back(*search.own_folder);
    if (auto v = search.env("PATH")) split_into(*v, folders);
    if (auto home = search.env("HOME")) {
        folders.push_back(join_path(*home, ".local/bin"));
        folders.push_back(join_path(*home, bundle));
    }
    folders.push_back("/usr/local/bin");
    folders.push_back("/usr/bin");
    // The bundle path is relative, so it serves under the home folder above and, with a slash in
    // front, under the root here.
    folders.push_back("/" + bundle);
    if (auto v = search.env("LOCALAPPDATA")) {
        folders.push_back(join_path(*v, display));
        folders.push_back(join_path(*v, "Programs/" + display));
    }
    if (auto v = search.env("ProgramFiles")) folders.push_back(join_path(*v, display));
    if (auto v = search.env("ProgramFiles(x86)")) folders.push_back(join_path(*v, display));
    return folders;
}

std::optional<std::string> find_app(Family family, const AppSearch& search) {
    for (const auto& folder : app_candidate_folders(family, search)) {
        // Both spellings are tried in one folder before the next is visited, so an earlier folder
        // wins even if a later one holds the preferred lower-case stem.
        for (std::string_view name : {app_stem(family), app_display_name(family)}) {
            std::string path = join_path(folder, name);
            if (is_program(path)) return path;
        }
    }
    return std::nullopt;
}

std::optional<std::string> find_app(Family family) { return find_app(family, system_app_search()); }

}  // namespace converter
