/*
 * Checks on real directories that work folders are private and distinctly named, that failures
 * carry the system's own words, and that removal stays inside the folder. Each test builds its own
 * TestFolder, so the tests share no files. The second one also sets TMPDIR for the whole process
 * and unsets it before it ends.
 */
#include "work_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>

#include "test_folder.h"

using namespace converter;
using converter::testing::TestFolder;
namespace fs = std::filesystem;

TEST(WorkFolder, PrivateFreshlyNamedFolders) {
    TestFolder t;
    std::regex name("qirooffice-convert-" + std::to_string(::getpid()) + "-[0-9a-f]{16}");
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        auto f = make_work_folder(t.path());
        ASSERT_TRUE(f) << f.error();
        EXPECT_EQ(fs::path(f.value()).parent_path(), t.path());
        EXPECT_TRUE(std::regex_match(fs::path(f.value()).filename().string(), name)) << f.value();
        struct stat st {};
        ASSERT_EQ(::stat(f.value().c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask 07777 takes in setuid, setgid and sticky too, so exactly 0700 means nothing
        // beyond the owner's access.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        seen.insert(f.value());
    }
    // A set drops duplicates, so 20 entries mean that no name came twice.
    EXPECT_EQ(seen.size(), 20u);
}

TEST(WorkFolder, TheSystemsErrorWhenNoneCanBeMade) {
    TestFolder t;
    auto missing = make_work_folder(t.at("missing"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
    auto not_folder = make_work_folder(t.file("plain"));
    ASSERT_FALSE(not_folder);
    EXPECT_EQ(not_folder.error(), "Not a directory");

    ::setenv("TMPDIR", t.at("gone").c_str(), 1);
    // The variable is returned as it stands, although nothing exists at that path.
    EXPECT_EQ(temporary_folder(), t.at("gone"));
    EXPECT_FALSE(make_work_folder());
    ::setenv("TMPDIR", "", 1);
    EXPECT_EQ(temporary_folder(), "/tmp");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(temporary_folder(), "/tmp");
}

TEST(WorkFolder, RemovalTakesEverythingAndFollowsNoLink) {
    TestFolder t;
    std::string outside = t.file("outside/keep.txt", "keep");
    auto f = make_work_folder(t.path());
    ASSERT_TRUE(f);
    const std::string& w = f.value();
    // file() puts the test folder's path in front, so the absolute work path is made relative
    // first.
    t.file(fs::relative(w, t.path()).string() + "/job.json", "{}");
    t.file(fs::relative(w, t.path()).string() + "/deep/er/still.txt", "x");
    fs::create_directory_symlink(t.at("outside"), w + "/link-to-folder");
    fs::create_symlink(outside, w + "/link-to-file");
    fs::create_directories(w + "/locked");
    ::chmod((w + "/locked").c_str(), 0700);
    remove_work_folder(w);
    // symlink_status looks at the entry itself, so even a dangling link left here would count.
    EXPECT_FALSE(fs::exists(fs::symlink_status(w)));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_EQ(fs::file_size(outside), 4u);

    // A link in the folder's place is removed, not what it names.
    fs::create_directory_symlink(t.at("outside"), t.at("qirooffice-convert-link"));
    remove_work_folder(t.at("qirooffice-convert-link"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(t.at("qirooffice-convert-link"))));
    EXPECT_TRUE(fs::exists(outside));
    remove_work_folder(t.at("never-made"));
}
