/*
 * Checks in which folders an application is looked for and which file is taken as the program.
 * search_with builds the AppSearch from a map of variables and an optional own folder, so a test
 * decides what the search sees instead of the machine's environment. Some tests compare names or
 * the list of candidate folders and need nothing on disk; the others lay out small trees in a
 * TestFolder and compare the path find_app answers. Fixed folders such as /usr/bin remain
 * candidates, so a test that expects nothing must first rule them out.
 */
#include "find_app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "test_folder.h"

using namespace converter;
using converter::testing::TestFolder;

namespace {
AppSearch search_with(std::map<std::string, std::string> vars,
                      std::optional<std::string> own = std::nullopt) {
    AppSearch s;
    // Holds its own copy of the map, so the AppSearch stays usable after search_with returns. A
    // name not in the map gives nullopt, which is not the same as a variable set to "".
    s.env = [vars](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
    s.own_folder = std::move(own);
    return s;
}
}  // namespace

TEST(FindApp, NamesOfTheThreeFamilies) {
    EXPECT_EQ(app_display_name(Family::vadoredo), "VadoRedo");
    EXPECT_EQ(app_stem(Family::vadoredo), "vadoredo");
    EXPECT_EQ(app_display_name(Family::qirosheet), "QiroSheet");
    EXPECT_EQ(app_stem(Family::qirosheet), "qirosheet");
    EXPECT_EQ(app_display_name(Family::viridade), "ViriDade");
    EXPECT_EQ(app_stem(Family::viridade), "viridade");
}

TEST(FindApp, CandidateFoldersInOrder) {
    // An empty part of a list is kept as an empty folder: "/a::b" gives "/a", "" and "b", and
    // "/usr/bin:" gives "/usr/bin" and "". "/pf86/" shows that a trailing slash is not doubled
    // when the name is joined on.
    auto s = search_with({{"QIROOFFICE_APP_DIR", "/a::b"},
                          {"PATH", "/usr/bin:"},
                          {"HOME", "/home/u"},
                          {"LOCALAPPDATA", "/l"},
                          {"ProgramFiles", "/pf"},
                          {"ProgramFiles(x86)", "/pf86/"}},
                         "/opt/q");
    // The order is the variable, the own folder, PATH, the home folders, the fixed ones, then
    // those from the last three variables. /usr/bin stands here twice, from PATH and as a fixed
    // folder: repeats are not removed.
    std::vector<std::string> want = {"/a",
                                     "",
                                     "b",
                                     "/opt/q",
                                     "/usr/bin",
                                     "",
                                     "/home/u/.local/bin",
                                     "/home/u/Applications/ViriDade.app/Contents/MacOS",
                                     "/usr/local/bin",
                                     "/usr/bin",
                                     "/Applications/ViriDade.app/Contents/MacOS",
                                     "/l/ViriDade",
                                     "/l/Programs/ViriDade",
                                     "/pf/ViriDade",
                                     "/pf86/ViriDade"};
    EXPECT_EQ(app_candidate_folders(Family::viridade, s), want);

    // Variables that are set but empty still count.
    auto empty = search_with({{"QIROOFFICE_APP_DIR", ""}, {"HOME", ""}});
    // The empty variable gives one empty folder, and the empty HOME gives relative paths without a
    // leading slash. PATH and the own folder are not set and add nothing.
    std::vector<std::string> few = {"",
                                    ".local/bin",
                                    "Applications/QiroSheet.app/Contents/MacOS",
                                    "/usr/local/bin",
                                    "/usr/bin",
                                    "/Applications/QiroSheet.app/Contents/MacOS"};
    EXPECT_EQ(app_candidate_folders(Family::qirosheet, empty), few);
}

TEST(FindApp, FirstFolderWithAProgramWins) {
    TestFolder t;
    std::string app_dir = t.folder("appdir"), own = t.folder("own"), path = t.folder("path");
    std::string in_own = t.file("own/qirosheet", "#!/bin/sh\n", true);
    std::string on_path = t.file("path/qirosheet", "#!/bin/sh\n", true);
    std::string chosen = t.file("appdir/qirosheet", "#!/bin/sh\n", true);
    // The program is in three places, and each check takes away the one that won before: first the
    // variable's folder wins, then the own folder, then PATH, where a folder that does not exist
    // is passed over.
    EXPECT_EQ(find_app(Family::qirosheet,
                       search_with({{"QIROOFFICE_APP_DIR", app_dir}, {"PATH", path}}, own)),
              chosen);
    EXPECT_EQ(find_app(Family::qirosheet, search_with({{"PATH", path}}, own)), in_own);
    EXPECT_EQ(find_app(Family::qirosheet, search_with({{"PATH", t.at("none") + ":" + path}})),
              on_path);

    // Two folders in the variable: the first that holds the program.
    std::string second = t.file("second/qirosheet", "", true);
    // The file is empty but marked executable, and it is still chosen: the search looks at the
    // permission, not at the contents.
    EXPECT_EQ(find_app(Family::qirosheet,
                       search_with({{"QIROOFFICE_APP_DIR",
                                     t.at("missing") + ":" + t.at("second") + ":" + app_dir}})),
              second);
}

TEST(FindApp, WhatCountsAsTheProgram) {
    TestFolder t;
    // The display name in an earlier folder beats the stem in a later one.
    std::string display = t.file("one/QiroSheet", "", true);
    t.file("two/qirosheet", "", true);
    // Folders are the outer order and names the inner one, so "one" is finished with both names
    // before "two" is looked at.
    EXPECT_EQ(find_app(Family::qirosheet, search_with({{"PATH", t.at("one") + ":" + t.at("two")}})),
              display);
    // In one folder the stem comes first.
    std::string stem = t.file("one/qirosheet", "", true);
    // "one" now holds both spellings, so the order of the names decides.
    EXPECT_EQ(find_app(Family::qirosheet, search_with({{"PATH", t.at("one")}})), stem);

    // A folder of that name, a file that cannot run, or a broken link are passed over;
    // a link to a program is followed.
    t.folder("dir/qirosheet");
    t.file("plain/qirosheet", "not a program");
    std::filesystem::create_directories(t.at("broken"));
    // The target is never made, so the link is there but leads to nothing.
    std::filesystem::create_symlink(t.at("nowhere"), t.at("broken/qirosheet"));
    std::filesystem::create_directories(t.at("link"));
    std::filesystem::create_symlink(stem, t.at("link/qirosheet"));
    // Three folders each fail for their own reason before the fourth is reached. The answer is the
    // path of the link itself, not of the program it leads to.
    EXPECT_EQ(
        find_app(Family::qirosheet,
                 search_with({{"QIROOFFICE_APP_DIR", t.at("dir") + ":" + t.at("plain") + ":" +
                                                         t.at("broken") + ":" + t.at("link")}})),
        t.at("link/qirosheet"));
}

TEST(FindApp, EmptyEntriesMeanTheCurrentFolderAndStayRelative) {
    TestFolder t;
    t.file("qirosheet", "", true);
    // The current folder belongs to the whole process. It is put back before the results are
    // compared, so a failed comparison cannot leave later tests in the temporary folder.
    std::string back = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(t.path().c_str()), 0);
    // The colon at the end adds an empty entry after /nonexistent. Joined with the name it gives
    // plain "qirosheet", while "." gives "./qirosheet"; neither is made absolute.
    auto found = find_app(Family::qirosheet, search_with({{"PATH", "/nonexistent:"}}));
    auto relative = find_app(Family::qirosheet, search_with({{"QIROOFFICE_APP_DIR", "."}}));
    ASSERT_EQ(::chdir(back.c_str()), 0);
    EXPECT_EQ(found, "qirosheet");
    EXPECT_EQ(relative, "./qirosheet");
}

TEST(FindApp, NothingToFind) {
    // Unless this machine has the program installed where everyone looks.
    for (const char* p : {"/usr/local/bin/viridade", "/usr/bin/viridade", "/usr/local/bin/ViriDade",
                          "/usr/bin/ViriDade"})
        if (std::filesystem::exists(p)) GTEST_SKIP() << p;
    TestFolder t;
    t.file("own/qirosheet", "", true);
    // The own folder does hold a program, but of another family, which must not be answered in its
    // place.
    EXPECT_EQ(find_app(Family::viridade, search_with({}, t.at("own"))), std::nullopt);
}
