// The worker pool with the stand-in application.
#include "pool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "test_folder.h"

using namespace converter;
using converter::testing::TestFolder;
using job_protocol::Format;

namespace {
// Values copied out of the shared counters and flag once the pool has returned, with the report
// lines in the order they were printed.
struct PoolResult {
    std::size_t workers = 0;
    std::uint64_t converted = 0, failed = 0;
    bool no_browser = false;
    std::vector<nlohmann::json> lines;
};

PoolResult pool(const TestFolder& t, const std::vector<std::string>& modes, std::uint64_t jobs,
                std::uint64_t limit = 60) {
    std::vector<PlanItem> items;
    for (const auto& m : modes)
        items.push_back({t.file(m + ".xlsx"), t.at(m + ".csv"), false, Family::qirosheet,
                         Format::xlsx, Format::csv});
    // One slot is enough, because every item above is built with the same family.
    std::array<std::optional<std::string>, job_protocol::kFamilyCount> programs;
    programs[1] = QIRO_FAKE_APP;
    job_protocol::Options options;
    std::atomic<bool> no_browser{false};
    Counters counters;
    std::mutex lock;
    // The file has no name to clean up and goes away at fclose. It has to be rewound before
    // reading, since the pool leaves the position at its end.
    std::FILE* out = std::tmpfile();
    PoolResult r;
    r.workers =
        run_pool({items, programs, options, false, jobs, limit, no_browser, counters, lock, out});
    r.converted = counters.converted;
    r.failed = counters.failed;
    r.no_browser = no_browser;
    std::rewind(out);
    // A report line has to fit in 65535 bytes; a longer one would be split by fgets and its first
    // half would not parse.
    char buf[65536];
    while (std::fgets(buf, sizeof buf, out)) r.lines.push_back(nlohmann::json::parse(buf));
    std::fclose(out);
    return r;
}
}  // namespace

TEST(Pool, WorkersNeverOutnumberTheItems) {
    TestFolder t;
    // The worker count is the smaller of jobs and items: 3 items with 8 jobs give 3 workers, and 2
    // items with 1 job give 1.
    const std::tuple<std::vector<std::string>, std::uint64_t, std::size_t> cases[] = {
        {{"ok", "sleep200", "only-ok"}, 8, 3},
        {{"ok"}, 8, 1},
        {{"ok", "only-ok"}, 1, 1},
    };
    for (const auto& [modes, jobs, workers] : cases) {
        PoolResult r = pool(t, modes, jobs);
        EXPECT_EQ(r.workers, workers);
        EXPECT_EQ(r.converted, modes.size());
        EXPECT_EQ(r.lines.size(), modes.size());
    }
}

TEST(Pool, DefaultWorkersFitProcessorsAndMemory) {
    constexpr std::uint64_t GiB = 1ull << 30;
    // In the last row 16384 MiB gives 25 jobs, so one job's share lies between about 630 MiB (a
    // 26th) and 655 MiB (a 25th). With such a share 2048 MiB holds 3, as the second row says.
    const std::tuple<std::uint64_t, std::optional<std::uint64_t>, std::uint64_t> cases[] = {
        {8, 64 * GiB, 8},        // processors bound it
        {8, 2 * GiB, 3},         // memory bounds it
        {8, 100ull << 20, 1},    // too little memory for one still runs one
        {0, 64 * GiB, 1},        // processors unknown
        {4, std::nullopt, 4},    // memory unknown: processors alone
        {64, 16 * GiB, 25},
    };
    for (const auto& [processors, memory, jobs] : cases) {
        SCOPED_TRACE(processors);
        EXPECT_EQ(fitting_jobs(processors, memory), jobs);
    }
    // The result depends on the machine running the test, so only the lower bound can be checked.
    EXPECT_GE(machine_jobs(), 1u);
}

TEST(Pool, OneWorkerReportsInPlanOrder) {
    TestFolder t;
    std::vector<std::string> modes{"sleep200", "failed-outcome", "ok", "silent", "only-ok"};
    PoolResult r = pool(t, modes, 1);
    ASSERT_EQ(r.lines.size(), modes.size());
    for (std::size_t i = 0; i < modes.size(); ++i)
        EXPECT_EQ(r.lines[i]["in"], t.at(modes[i] + ".xlsx"));
    // The three are sleep200, ok and only-ok; failed-outcome and silent make up the two failures.
    EXPECT_EQ(r.converted, 3u);
    EXPECT_EQ(r.failed, 2u);
    EXPECT_EQ(r.lines[1]["code"], "unreadable");
    EXPECT_GE(r.lines[0]["ms"].get<std::uint64_t>(), 200u);
}

TEST(Pool, NoBrowserSetsTheFlagAndCountsAsFailed) {
    TestFolder t;
    PoolResult r = pool(t, {"ok", "no-browser", "silent"}, 3);
    EXPECT_TRUE(r.no_browser);
    EXPECT_EQ(r.converted, 1u);
    EXPECT_EQ(r.failed, 2u);
    PoolResult none = pool(t, {"ok", "silent"}, 2);
    EXPECT_FALSE(none.no_browser);
}

TEST(Pool, AnItemStoppedAtItsLimitReportsTheWholeWait) {
    TestFolder t;
    PoolResult r = pool(t, {"forever", "ok"}, 2, 1);
    ASSERT_EQ(r.lines.size(), 2u);
    // Two workers may finish in either order, so the line is found by its input path and not by
    // its index.
    for (const auto& line : r.lines) {
        if (line["in"] != t.at("forever.xlsx")) continue;
        EXPECT_EQ(line["code"], "timeout");
        EXPECT_GE(line["ms"].get<std::uint64_t>(), 1000u);
    }
    EXPECT_EQ(r.converted, 1u);
}

TEST(Pool, AWorkingFolderThatCannotBeMadeFailsThatItemOnly) {
    TestFolder t;
    // TMPDIR belongs to the whole process, so it is put back for later tests; an empty old value
    // counts as unset. With glibc the tmpfile() in pool() does not look at TMPDIR and still works.
    std::string old = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", t.at("no/such/folder").c_str(), 1);
    PoolResult r = pool(t, {"ok", "only-ok"}, 2);
    old.empty() ? ::unsetenv("TMPDIR") : ::setenv("TMPDIR", old.c_str(), 1);
    EXPECT_EQ(r.failed, 2u);
    for (const auto& line : r.lines) EXPECT_EQ(line["code"], "work-folder");
}
