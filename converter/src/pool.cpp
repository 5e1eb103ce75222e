#include "pool.h"

#include <job_protocol/text.h>

#include <chrono>
#include <thread>

#include "report.h"
#include "run_job.h"

namespace converter {

namespace {

void worker(const PoolRun& run, std::atomic<std::size_t>& next) {
    for (;;) {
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
        const auto& program = run.programs[ordinal(item.family)];
        Outcome outcome =
            program ? run_in_work_folder(*program, job, true, run.limit_seconds)
                    : job_protocol::failed_outcome("no program for this file", "app-start");

        FileReport report = outcome_status(outcome);
        if (report.code == "no-browser") run.no_browser.store(true);
        {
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

}  // namespace

std::size_t run_pool(PoolRun run) {
    if (run.items.empty()) return 0;
    std::size_t workers = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(run.jobs, 1), run.items.size()));
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i)
        threads.emplace_back(worker, std::cref(run), std::ref(next));
    for (auto& t : threads) t.join();
    return workers;
}

}  // namespace converter
