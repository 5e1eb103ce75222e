#pragma once
// The worker threads that run the planned conversions, one line each.
#include <job_protocol/job.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plan.h"

namespace converter {

// The converted and failed counts, under one lock.
struct Counters {
    std::mutex lock;
    std::uint64_t converted = 0;
    std::uint64_t failed = 0;
};

struct PoolRun {
    const std::vector<PlanItem>& items;
    // The program of each family the items need, by family ordinal.
    const std::array<std::optional<std::string>, job_protocol::kFamilyCount>& programs;
    const job_protocol::Options& options;
    bool overwrite = false;
    std::uint64_t jobs = 1;
    std::uint64_t limit_seconds = 120;
    std::atomic<bool>& no_browser;
    Counters& counters;
    std::mutex& output_lock;
    std::FILE* out = stdout;
};

// Workers a machine with `processors` and `available_bytes` of free memory
// runs at once: one per processor, fewer where memory runs out, at least one.
std::uint64_t fitting_jobs(std::uint64_t processors, std::optional<std::uint64_t> available_bytes);

// fitting_jobs of this process's processors and the memory available now.
std::uint64_t machine_jobs();

// Runs every item once on min(jobs, items) threads and prints its report line
// as it ends; answers the number of workers started.
std::size_t run_pool(PoolRun run);

}  // namespace converter
