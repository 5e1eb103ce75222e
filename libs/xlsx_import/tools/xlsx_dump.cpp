// xlsx_dump PATH [--large] [--formats | --timings]: the host's import of a
// workbook file, as the import command runs it, with the reply as JSON on
// standard output (exit 0) or the failure sentence on standard error (exit
// 1). --formats prints every cell format's look instead, one JSON line per
// format; --timings runs the import and prints the second each stage began at.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "import_state/running_import.h"
#include "xlsx_import/format_looks.h"
#include "xlsx_import/import_workbook.h"

namespace {

using clock_type = std::chrono::steady_clock;
std::vector<std::pair<std::string, clock_type::time_point>> stages;
std::mutex stages_lock;  // the pre-check sets its stages on a thread of its own

void stage_seen(std::string_view text) {
    std::lock_guard lock(stages_lock);
    stages.emplace_back(std::string(text), clock_type::now());
}

// Each stage with the second it began at: the pre-check's stages are set on
// a thread of its own while the cells are read, so stages overlap.
void print_timings(clock_type::time_point start, clock_type::time_point end) {
    auto secs = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
    for (const auto& [text, at] : stages) std::printf("%.3f\t%s\n", secs(start, at), text.c_str());
    std::printf("%.3f\ttotal\n", secs(start, end));
}

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    bool large = false, formats = false, timings = false, usage = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--large") == 0) large = true;
        else if (std::strcmp(argv[i], "--formats") == 0) formats = true;
        else if (std::strcmp(argv[i], "--timings") == 0) timings = true;
        else if (path.empty()) path = argv[i];
        else usage = true;
    }
    if (path.empty() || usage || (formats && timings)) {
        std::fputs("usage: xlsx_dump PATH [--large] [--formats | --timings]\n", stderr);
        return 2;
    }
    if (formats) {
        auto text = qiro::xlsx_import::format_looks_file(path);
        if (!text) {
            std::fprintf(stderr, "%s\n", text.sentence().c_str());
            return 1;
        }
        std::fwrite(text->data(), 1, text->size(), stdout);
        return 0;
    }
    if (timings) qiro::import::observe_import_stages(stage_seen);
    // Readers of old formats may warn on standard error; only the sentence goes there.
    std::fflush(stderr);
    int saved = ::dup(2);
    int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && quiet >= 0) ::dup2(quiet, 2);
    auto start = clock_type::now();
    auto reply = qiro::xlsx_import::import_reply(path, large);
    auto end = clock_type::now();
    std::fflush(stderr);
    if (saved >= 0 && quiet >= 0) ::dup2(saved, 2);
    if (!reply) {
        std::fprintf(stderr, "%s\n", reply.sentence().c_str());
        return 1;
    }
    if (timings) {
        print_timings(start, end);
        return 0;
    }
    std::fwrite(reply->data(), 1, reply->size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}
