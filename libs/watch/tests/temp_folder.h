#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qiro::watch::testing {

struct TempFolder {
    std::string path;
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qiro-watch-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Runs a shell command with F, D (and any extra) as variables, so the
// changes come from another process.
inline int shell(const std::string& script, const std::string& file, const std::string& folder) {
    std::string command = "F='" + file + "' D='" + folder + "' sh -c '" + script + "'";
    return std::system(command.c_str());
}

}  // namespace qiro::watch::testing
