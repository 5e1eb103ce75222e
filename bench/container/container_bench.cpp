// Save and open of a container holding a large data/cells.json, against
// Debian's zip and unzip on the same content in the same run.
//   bench_container [MEGABYTES]   (default 100)
// Prints one figure a line: MB/s of each, and the ratio to the peer.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "container/package.h"

namespace fs = std::filesystem;
using namespace qiro::container;

namespace {

// Cells as the page writes them: one record a line, values that vary.
std::string cells_text(size_t bytes) {
    std::string out = "{\n  \"version\": 1,\n  \"sheets\": [\n    {\n      \"cells\": [\n";
    // The loop tests the size before it adds a record, so the text can end up to one record over
    // `bytes`. A record is a few dozen characters, so 128 spare ones keep the string from growing
    // again at the end.
    out.reserve(bytes + 128);
    // State of a xorshift generator. It must not start at zero, since shifts and xors of zero stay
    // zero. The fixed start gives both sides, and each run, the same text.
    uint64_t x = 88172645463325252ull;
    for (uint64_t row = 0; out.size() < bytes; ++row) {
        for (int col = 0; col < 8 && out.size() < bytes; ++col) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            out += "        [" + std::to_string(col) + ", " + std::to_string(row) + ", ";
            // Columns 0, 3 and 6 hold labels out of 5,000, so they repeat. The other five hold
            // numbers written as quoted text.
            if (col % 3 == 0)
                out += "\"item " + std::to_string(x % 5000) + "\"],\n";
            else
                out += "\"" + std::to_string(x % 100000) + "." + std::to_string(x % 97) + "\"],\n";
        }
    }
    return out;
}

double seconds_of(const std::function<void()>& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Gives the program's exit code, 126 if the folder can't be entered, 127 if the program can't be
// started, and -1 if a signal ended it.
int run(const std::string& dir, std::initializer_list<const char*> args) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // The folder is changed in the child, so the bench's own stays as it was. _exit leaves out
        // the exit handlers and output buffers copied from the parent.
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv;
        for (const char* a : args) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    size_t mb = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
    std::string tmpl = (fs::temp_directory_path() / "container-bench-XXXXXX").string();
    std::string dir = ::mkdtemp(tmpl.data());
    const std::string cells = cells_text(mb << 20);
    const double size_mb = double(cells.size()) / (1 << 20);
    const Json manifest = {{"format", "qirooffice/sheet"}, {"title", "bench"}};
    const std::string book = dir + "/book.wbkq";

    const named_texts parts = {{"data/cells.json", cells}};
    double save_s = seconds_of([&] {
        auto r = save_package(book, document_mime, manifest, parts, {});
        if (!r) std::fprintf(stderr, "save failed: %s\n", r.message().c_str());
    });
    // Reads back the file that the save has just written, so the save has to come first. Only the
    // length of the cells is compared, not their text.
    double open_s = seconds_of([&] {
        auto r = open_package(book, false);
        if (!r || r->parts["data/cells.json"].size() != cells.size())
            std::fprintf(stderr, "open failed\n");
    });

    // The peer: the same content as a file, zipped and unzipped by Debian's tools.
    fs::create_directories(dir + "/src/data");
    // The temporary stream closes at the end of the statement, so the file is complete before zip
    // reads it, and writing it is not timed.
    std::ofstream(dir + "/src/data/cells.json", std::ios::binary) << cells;
    // The time includes starting the process and reading the source file, while save_package gets
    // the cells from memory.
    double zip_s = seconds_of([&] { run(dir + "/src", {"zip", "-q", "-X", "../peer.zip", "data/cells.json"}); });
    fs::create_directories(dir + "/out");
    double unzip_s = seconds_of([&] { run(dir + "/out", {"unzip", "-q", "-o", "../peer.zip"}); });

    std::printf("content_mb %.1f\n", size_mb);
    std::printf("package_mb %.1f\n", double(fs::file_size(book)) / (1 << 20));
    std::printf("peer_zip_mb %.1f\n", double(fs::file_size(dir + "/peer.zip")) / (1 << 20));
    std::printf("save_mb_per_s %.1f\n", size_mb / save_s);
    std::printf("zip_mb_per_s %.1f\n", size_mb / zip_s);
    // Peer's seconds over ours, so above 1 means the container is faster: zip 4 s and save 2 s
    // give 2.00.
    std::printf("save_vs_zip %.2f\n", zip_s / save_s);
    std::printf("open_mb_per_s %.1f\n", size_mb / open_s);
    std::printf("unzip_mb_per_s %.1f\n", size_mb / unzip_s);
    std::printf("open_vs_unzip %.2f\n", unzip_s / open_s);
    fs::remove_all(dir);
    return 0;
}
