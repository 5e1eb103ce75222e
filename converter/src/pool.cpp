/*
 * Runs the planned conversions on a fixed set of threads and works out how many threads the
 * machine can bear. The workers share one atomic index into the items: each takes the next, runs
 * its application, updates the counters and prints the report line, until the items run out. Lines
 * therefore appear in order of completion, not of planning.
 */
#include "pool.h"

#include <job_protocol/text.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "report.h"
#include "run_job.h"

namespace converter {

namespace {

void worker(const PoolRun& run, std::atomic<std::size_t>& next) {
    for (;;) {
        // fetch_add gives each index to one worker only; a worker that draws an index past the end
        // leaves.
        std::size_t index = next.fetch_add(1);
        if (index >= run.items.size()) return;
        const PlanItem& item = run.items[index];
        auto started = std::chrono::steady_clock::now();

        Job job;
        job.input = job_protocol::utf8_text(item.input);
        job.output = job_protocol::utf8_text(item.output);
        job.from = item.from;
        job.to = item.to;
        job.overwrite = run.overwrite;
        job.options = run.options;
        // A family without a program fails its items one by one, and the other families still run.
        const auto& program = run.programs[ordinal(item.family)];
        Outcome outcome =
            program ? run_in_work_folder(*program, job, true, run.limit_seconds)
                    : job_protocol::failed_outcome("no program for this file", "app-start");

        FileReport report = outcome_status(outcome);
        if (report.code == "no-browser") run.no_browser.store(true);
        {
            // Held only for the addition, and released before the output lock is taken, so the two
            // are never held together.
            std::lock_guard hold(run.counters.lock);
            (report.status == FileStatus::ok ? run.counters.converted : run.counters.failed) += 1;
        }
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started)
                      .count();
        print_report_line(run.output_lock,
                          report_line(item.input, item.output, item.from, item.to, report,
                                      static_cast<std::uint64_t>(ms)),
                          run.out);
    }
}

// One conversion's share: the desktop program with its web view's processes,
// and a headless browser while a PDF prints.
constexpr std::uint64_t kBytesPerWorker = 640ull << 20;

// The affinity mask comes first because it reflects a limit set on this process, such as by
// taskset; the online count is the fallback.
std::uint64_t processors_here() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<std::uint64_t>(CPU_COUNT(&set));
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<std::uint64_t>(online) : 1;
}

std::optional<std::uint64_t> available_memory() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    // Each step reads a name, a number and a unit, as in "MemAvailable: 8000000 kB".
    while (in >> key >> kib >> unit)
        if (key == "MemAvailable:") return kib * 1024;
    return std::nullopt;
}

}  // namespace

std::uint64_t fitting_jobs(std::uint64_t processors, std::optional<std::uint64_t> available_bytes) {
    std::uint64_t jobs = std::max<std::uint64_t>(processors, 1);
    // With 8 processors and 4096 MiB free, 4096 / 640 gives 6 jobs. With 512 MiB the division
    // gives 0, which the last line raises to 1. Unknown memory sets no limit.
    if (available_bytes) jobs = std::min(jobs, *available_bytes / kBytesPerWorker);
    return std::max<std::uint64_t>(jobs, 1);
}

std::uint64_t machine_jobs() { return fitting_jobs(processors_here(), available_memory()); }

std::size_t run_pool(PoolRun run) {
    if (run.items.empty()) return 0;
    std::size_t workers = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(run.jobs, 1), run.items.size()));
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i)
        threads.emplace_back(worker, std::cref(run), std::ref(next));
    // The threads hold references to run and next, both local here, so all must end before this
    // returns.
    for (auto& t : threads) t.join();
    return workers;
}

}  // namespace converter
