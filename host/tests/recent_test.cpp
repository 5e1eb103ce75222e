/*
 * Checks how the stored recent entries become the rows one program's window shows, and how the
 * browser for PDF output is found. Both functions take their view of the machine as a callback,
 * one for whether a file exists and one for environment values, so the tables here decide the
 * outcome. NoListGivesNoRows is the exception: it reads the real state folder, redirected to an
 * empty temporary one and restored afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "pdf/find_browser.h"
#include "recent/recent.h"
#include "temp_dir.h"

using namespace host;

TEST(RecentForWindow, FiltersDeduplicatesAndStopsAtTen) {
    std::set<std::string> existing = {"/a.xlsx", "/b.wbkq", "/c.csv"};
    for (int i = 0; i < 12; ++i) existing.insert("/n" + std::to_string(i) + ".xlsx");
    std::vector<RecentEntry> entries = {
        {"qirosheet", "/a.xlsx", "Budget", "2026-01-02T03:04:05Z"},
        {"qirodoc", "/b.wbkq", "Letter", "t"},      // another program's
        {"qirosheet", "/gone.xlsx", "Gone", "t"},   // file no longer there
        {"qirosheet", "/a.xlsx", "Again", "t"},     // repeated path
        {"qirosheet", "/b.wbkq", "   ", "t2"},      // blank title: the file name
        {"qirosheet", "/c.csv", "", "t3"},
    };
    for (int i = 0; i < 12; ++i) entries.push_back({"qirosheet", "/n" + std::to_string(i) + ".xlsx", "N", "t"});
    // The set stands in for the disk, so none of these paths has to exist.
    auto rows = recent_for_window(entries, [&](const std::string& p) { return existing.count(p) != 0; });
    // Three rows survive from the hand-written entries, and /n0 to /n6 fill the other seven
    // places, which makes /n6 the tenth.
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].path, "/a.xlsx");
    EXPECT_EQ(rows[0].name, "Budget");
    EXPECT_EQ(rows[1].name, "b.wbkq");
    EXPECT_EQ(rows[2].name, "c.csv");
    EXPECT_EQ(rows[9].path, "/n6.xlsx");
    EXPECT_EQ(recent_rows_json({rows[0]}).dump(),
              R"([{"path":"/a.xlsx","name":"Budget","opened":"2026-01-02T03:04:05Z"}])");
}

TEST(RecentForWindow, NoListGivesNoRows) {
    // A state folder of its own: the machine's may hold a real list.
    const char* names[] = {"LOCALAPPDATA", "XDG_STATE_HOME"};
    std::optional<std::string> old[2];
    for (int i = 0; i < 2; ++i)
        if (const char* v = std::getenv(names[i])) old[i] = v;
    host::testing::TempDir dir;
    ::unsetenv("LOCALAPPDATA");
    ::setenv("XDG_STATE_HOME", dir.path.c_str(), 1);
    EXPECT_TRUE(recent_for_window(list_recent()).empty());
    for (int i = 0; i < 2; ++i) old[i] ? ::setenv(names[i], old[i]->c_str(), 1) : ::unsetenv(names[i]);
}

TEST(FindPdfBrowser, OverrideThenPath) {
    host::testing::TempDir dir;
    auto make_program = [&](const std::string& name) {
        std::string p = dir.file(name, "#!/bin/sh\n");
        std::filesystem::permissions(p, std::filesystem::perms::owner_all);
        return p;
    };
    std::string custom = make_program("my-browser");
    std::filesystem::create_directories(dir.at("bin"));
    std::string chrome = make_program("bin/google-chrome");
    // This file lacks the execute permission that make_program gives the others, so it is no
    // candidate.
    dir.file("bin/chromium", "not executable");
    std::string path = dir.at("bin");
    struct Case {
        std::optional<std::string> over;
        std::optional<std::string> path;
        std::optional<std::string> found;
    } cases[] = {
        {custom, path, custom},
        {dir.at("missing"), path, std::nullopt},  // the setting alone is tried, found or not
        {"", path, std::nullopt},
        {std::nullopt, "/nonexistent:" + path, chrome},
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, dir.at("nowhere"), std::nullopt},
    };
    // The callback answers the one setting's name with over and any other name with path. An empty
    // setting still counts as set and ends the search, while a missing folder in the path list is
    // passed over.
    for (const auto& c : cases) {
        auto got = find_pdf_browser([&](const char* name) -> std::optional<std::string> {
            return std::string(name) == "RIZEVADI_VURUZIV" ? c.over : c.path;
        });
        EXPECT_EQ(got, c.found) << c.over.value_or("<unset>");
    }
}
