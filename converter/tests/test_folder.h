/*
 * Gives a test a directory that exists from construction to destruction, with helpers that build
 * paths, folders and files beneath it and hand back their full paths.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed at the end.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace converter::testing {

class TestFolder {
  public:
    TestFolder() {
        // mkdtemp swaps the six X's for a unique suffix in place, so the template must be a
        // writable string.
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "converter-test-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TestFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string at(const std::string& name) const { return path_ + "/" + name; }
    std::string folder(const std::string& name) const {
        std::filesystem::create_directories(at(name));
        return at(name);
    }
    // A file with `text`, executable when asked.
    std::string file(const std::string& name, const std::string& text = "",
                     bool executable = false) const {
        std::filesystem::create_directories(std::filesystem::path(at(name)).parent_path());
        // The stream is a temporary, so the text is flushed and closed before the mode is set.
        std::ofstream(at(name), std::ios::binary) << text;
        ::chmod(at(name).c_str(), executable ? 0755 : 0644);
        return at(name);
    }

  private:
    std::string path_;
};

}  // namespace converter::testing
