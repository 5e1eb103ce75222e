// run_job of the stand-in application working 200 ms, RUNS times on THREADS
// threads, against the floor: the same stand-in started RUNS times by
// `xargs -P THREADS` on job files made beforehand, in the same run.
//   bench_converter_runs [RUNS] [THREADS]   (default 100 and 8)
// Prints one figure a line: seconds of each, and the ratio to the floor.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "run_job.h"
#include "work_folder.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
// Both sides take their job from here, so the ratio compares the ways of starting the application
// and not the work it does.
converter::Job bench_job() {
    converter::Job job;
    job.input = "bench/sleep200.csv";
    job.output = "bench/out.xlsx";
    job.from = job_protocol::Format::csv;
    job.to = job_protocol::Format::xlsx;
    job.hidden_window = true;
    return job;
}

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double ours(int runs, int threads) {
    std::atomic<int> next{0}, failed{0};
    auto start = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            // fetch_add hands each number out once, so no run is done twice. With 100 runs and 8
            // threads, 0 to 99 are worked, and each thread stops at its first number of 100 or
            // more.
            while (next.fetch_add(1) < runs)
                if (!converter::run_in_work_folder(QIRO_FAKE_APP, bench_job(), true, 120).ok)
                    ++failed;
        });
    // The clock is read after the last join, so the time covers the slowest run. The workers also
    // use locals of this function by reference and must end before it returns.
    for (auto& w : workers) w.join();
    double s = seconds(start);
    // Failed runs stay in the time, so a message here means the figure can't be compared.
    if (failed) std::fprintf(stderr, "%d runs failed\n", failed.load());
    return s;
}

double floor_by_xargs(int runs, int threads) {
    auto root = converter::make_work_folder();
    if (!root) {
        std::fprintf(stderr, "no folder: %s\n", root.error().c_str());
        std::exit(1);
    }
    std::string list = root.value() + "/folders";
    {
        // The inner block closes the list, which puts all its lines on disk before xargs reads
        // them.
        std::ofstream out(list);
        for (int i = 0; i < runs; ++i) {
            std::string dir = root.value() + "/" + std::to_string(i);
            fs::create_directory(dir);
            if (!job_protocol::write_job_file(dir + "/job.json", bench_job())) std::exit(1);
            out << dir << "\n";
        }
    }
    // With -I, xargs starts the application once per line and puts that line's folder in place of
    // both {}.
    std::string cmd = "xargs -P " + std::to_string(threads) + " -I{} " + QIRO_FAKE_APP +
                      " --convert {}/job.json --result {}/result.json < " + list;
    auto start = Clock::now();
    int rc = std::system(cmd.c_str());
    double s = seconds(start);
    if (rc != 0) std::fprintf(stderr, "xargs ended with %d\n", rc);
    // Removed after the clock was read, so clearing up isn't part of the floor.
    converter::remove_work_folder(root.value());
    return s;
}
}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 100;
    int threads = argc > 2 ? std::atoi(argv[2]) : 8;
    double floor_s = floor_by_xargs(runs, threads);
    // Runs after the floor has ended, so the two don't compete for the processor. At 200 ms a run,
    // 100 runs on 8 threads need 13 turns, or at least 2.6 s, on either side.
    double ours_s = ours(runs, threads);
    std::printf("xargs -P %d, %d starts of the stand-in (floor): %.3f s\n", threads, runs, floor_s);
    std::printf("run_job on %d threads, %d runs: %.3f s\n", threads, runs, ours_s);
    std::printf("run_job / floor: %.3f\n", ours_s / floor_s);
}
