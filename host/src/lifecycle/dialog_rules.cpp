#include "lifecycle/dialog_rules.h"

#include <glib.h>
#include <sys/stat.h>

#include "lifecycle/path_text.h"

namespace host {

FolderMemory& last_folder() {
    static FolderMemory memory;
    return memory;
}

void remember_last_folder(FolderMemory& memory, std::string_view path) {
    auto parent = parent_folder(path);
    if (!parent) return;
    std::lock_guard lock(memory.mu);
    memory.folder = std::move(parent);
}

void remember_last_folder(std::string_view path) { remember_last_folder(last_folder(), path); }

std::optional<std::string> remembered_folder(FolderMemory& memory) {
    std::lock_guard lock(memory.mu);
    return memory.folder;
}

namespace {
bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> known(const char* folder) {
    if (!folder || !*folder) return std::nullopt;
    return std::string(folder);
}
}  // namespace

std::optional<std::string> choose_dialog_folder(const std::optional<std::string>& remembered,
                                                const std::optional<std::string>& documents,
                                                const std::optional<std::string>& home) {
    for (const auto* c : {&remembered, &documents, &home})
        if (*c && !(*c)->empty() && is_directory(**c)) return *c;
    return std::nullopt;
}

std::optional<std::string> starting_folder() {
    return choose_dialog_folder(remembered_folder(last_folder()),
                                known(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)),
                                known(g_get_home_dir()));
}

std::string extension_pattern(std::string_view extension) {
    std::string p = "*.";
    for (char c : extension) {
        char lower = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        char upper = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        if (lower != upper) {
            p += '[';
            p += lower;
            p += upper;
            p += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            // Glob characters stand for themselves inside a bracket.
            p += '[';
            p += c;
            p += ']';
        } else {
            p += c;
        }
    }
    return p;
}

std::string proposed_name(std::string_view suggested) {
    std::string out(suggested);
    for (char& c : out)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    return out;
}

std::string save_path_for(const std::string& chosen, const std::vector<std::string>& extensions) {
    if (extensions.empty()) return chosen;
    auto name = file_name(chosen);
    auto ext = name ? extension_of(*name) : std::nullopt;
    if (ext)
        for (const auto& e : extensions)
            if (equal_ascii_nocase(*ext, e)) return chosen;
    std::string out = chosen;
    // Appended to the file name, so a trailing separator goes first.
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out + "." + extensions.front();
}

}  // namespace host
