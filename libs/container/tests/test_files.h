#pragma once
// A scratch folder per test, removed afterwards, and small file helpers.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace container_test {

namespace fs = std::filesystem;

struct scratch {
    fs::path dir;
    scratch() {
        std::string tmpl = (fs::temp_directory_path() / "container-test-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
    }
    ~scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string operator/(const std::string& name) const { return (dir / name).string(); }
    // Names in the folder other than `except`.
    size_t others(const std::string& except) const {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename() != except) ++n;
        return n;
    }
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace container_test
