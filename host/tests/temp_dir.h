/*
 * Gives tests a scratch folder of their own, deleted with its contents when the TempDir goes out
 * of scope, and reads whole files back as bytes.
 */
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace host::testing {

// A fresh folder removed at the end of the test.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        static int n = 0;
        // The process id separates test programs running together; the counter separates folders
        // within one.
        path = std::filesystem::temp_directory_path() /
               ("host-test-" + std::to_string(getpid()) + "-" + std::to_string(++n));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name, const std::string& text = "") const {
        std::string p = (path / name).string();
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    std::string at(const std::string& name) const { return (path / name).string(); }
};

// A file that cannot be opened reads as an empty string.
inline std::string read_file(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace host::testing
