// write_recovery of a large copy (a million cells of html, a large kept
// text) against fsutil::replace_file of the same bytes, the floor, in the
// same run; and the share of the command's time spent on the main loop.
//   bench_recovery [CELLS]   (default 1000000)
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>

#include <fsutil/replace_file.h>

#include "lib/call.h"
#include "lib/dispatch.h"
#include "recovery/recovery_files.h"

using namespace host;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Swallows events and exit requests, so a command can raise them without a window and without
// ending the bench.
struct NoApp : App {
    void emit(std::string_view, const Json&) override {}
    void exit_process(int) override {}
};

// A main loop the bench thread runs itself, with a real serial worker.
struct BenchRuntime : Runtime {
    // Guards main, which worker threads fill through on_main while the bench thread drains it
    // through next.
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::function<void()>> main;
    // The pools are declared after the queue and its lock, so they are destroyed before them;
    // their tasks may still call on_main.
    WorkerPool serial_worker{1};
    WorkerPool pool{2};
    // Only queues the task, even when called from the bench thread; it runs once main takes it
    // with next.
    void on_main(std::function<void()> task) override {
        std::lock_guard lock(mu);
        main.push_back(std::move(task));
        cv.notify_one();
    }
    void blocking(std::function<void()> task) override { pool.post(std::move(task)); }
    void serial(std::function<void()> task) override { serial_worker.post(std::move(task)); }
    // Blocks until a task is queued and returns it without running it. The lock is released by
    // then, so the task can itself call on_main without a deadlock.
    std::function<void()> next() {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return !main.empty(); });
        auto t = std::move(main.front());
        main.pop_front();
        return t;
    }
};

std::string html_of(std::size_t cells) {
    std::string out = "{\"v\":1,\"sheets\":[{\"id\":1,\"cells\":[\n";
    // A xorshift generator with a fixed start gives the same text every time. The start must not
    // be zero, or every later value would be zero too.
    std::uint64_t x = 88172645463325252ull;
    for (std::size_t i = 0; i < cells; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Sixteen cells a row: i = 35 gives column 3, row 2.
        out += "[" + std::to_string(i % 16) + "," + std::to_string(i / 16) + ",\"item " +
               std::to_string(x % 100000) + "\",{\"s\":" + std::to_string(x % 7) + "}],\n";
    }
    return out + "]}]}";
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    const std::size_t cells = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    fs::path dir = fs::temp_directory_path() / ("bench-recovery-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("LOCALAPPDATA", (dir / "state").c_str(), 1);
    const std::string doc = (dir / "book.xlsx").string();
    const std::string html = html_of(cells);
    const std::string kept(20u << 20, 'k');
    Json args = {{"id", doc}, {"manifest", {{"format", "qirooffice/sheet"}}}, {"html", html},
                 {"furniture", {{"extras", "{\"v\":1}"}, {"kept", kept}}}};

    NoApp app;
    BenchRuntime rt;
    ConvertState convert;
    Allowed allowed;
    WatchState watch;
    Held held;
    // Must come before the runs, since the command sees the permitted paths through shell.
    allow_path(allowed, doc);
    Uploads uploads;
    Shell shell{&app, &rt, &convert, &allowed, &watch, &held, &uploads};

    const int runs = 5;
    double ours = 1e30, floor = 1e30, main_share = 0;
    for (int r = 0; r < runs; ++r) {
        // The floor: the same two files' bytes through replace_file.
        std::string text = recovery_text(doc, args["manifest"], html, Json{{"extras", "{\"v\":1}"}},
                                         "2026-01-01T00:00:00Z");
        // The clock starts after text is built, so the floor holds only the two file writes.
        auto f0 = Clock::now();
        if (!qiro::fsutil::replace_file(doc + ".floor.kept", kept) ||
            !qiro::fsutil::replace_file(doc + ".floor", text))
            return 1;
        floor = std::min(floor, seconds(Clock::now() - f0));

        bool done = false;
        auto t0 = Clock::now();
        // done is a plain bool, so the answer must arrive on this thread, inside this call or in a
        // task from next. A failure sets it too, which lets the loop end.
        invoke_handler("write_recovery", args, shell, [&](Answer a) {
            if (!a.ok()) std::fprintf(stderr, "%s\n", a.failure().c_str());
            done = true;
        });
        Clock::duration on_main = Clock::now() - t0;
        while (!done) {
            auto task = rt.next();
            auto m0 = Clock::now();
            task();
            // Only running tasks count as main-loop time, not the wait in next. With 2 ms in the
            // call, two tasks of 1 ms and 100 ms in total, the share is 4%.
            on_main += Clock::now() - m0;
        }
        double total = seconds(Clock::now() - t0);
        if (total < ours) {
            ours = total;
            // The share belongs to the fastest run, and isn't the lowest share seen.
            main_share = seconds(on_main) / total;
        }
    }
    std::printf("copy: %.1f MB html, %.1f MB kept\n", html.size() / 1e6, kept.size() / 1e6);
    std::printf("write_recovery: %.3f s\n", ours);
    std::printf("replace_file of the same bytes (floor): %.3f s\n", floor);
    std::printf("ratio to the floor: %.2fx\n", ours / floor);
    std::printf("share of the command's time on the main loop: %.1f%%\n", 100 * main_share);
    fs::remove_all(dir);
    return 0;
}
