/*
 * Tests replacing a file as a whole, through replace_file in one call and through
 * file_replacement, which is begun, written to and may be abandoned. They check that the target
 * holds either the old or the new content, that no temporary file stays beside it, and that links,
 * permission bits and download marks survive. Refusals are compared by their full message.
 */
#include "container/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "test_files.h"
#include "xml/text.h"

using namespace qiro::container;
using container_test::scratch;
using container_test::slurp;
using container_test::spit;

TEST(ReplaceFile, ReplacesWholeAndLeavesNothingBeside) {
    scratch s;
    std::string path = s / "out.json";
    ASSERT_TRUE(replace_file(path, "first"));
    ASSERT_TRUE(replace_file(path, "second"));
    EXPECT_EQ(slurp(path), "second");
    EXPECT_EQ(s.others("out.json"), 0u);

    // Abandoned: the target is unchanged and the temporary file is gone.
    {
        // The block matters: the replacement goes out of scope without having been completed, and
        // its destructor has to remove the temporary file before the checks below.
        auto r = file_replacement::begin(path);
        ASSERT_TRUE(r);
        ASSERT_TRUE(r->write("half"));
    }
    EXPECT_EQ(slurp(path), "second");
    EXPECT_EQ(s.others("out.json"), 0u);
}

TEST(ReplaceFile, Refusals) {
    scratch s;
    std::string missing = s / "no/such/dir/f";
    auto r = replace_file(missing, "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.message(), "cannot write " + missing + ": No such file or directory");
    // None of these ends in a name that a file could have, so begin refuses them by their form.
    for (std::string bad : {std::string("/"), std::string(""), s / "..", s / "."}) {
        auto refused = file_replacement::begin(bad);
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.message(), bad + " is not a file path");
    }
    std::filesystem::create_directory(s / "folder");
    auto dir = replace_file(s / "folder", "x");
    ASSERT_FALSE(dir);
    EXPECT_EQ(dir.message(), "cannot write " + (s / "folder") + ": Is a directory");
    // A trailing separator does not count.
    ASSERT_TRUE(replace_file(s / "plain/", "y"));
    EXPECT_EQ(slurp(s / "plain"), "y");
}

TEST(ReplaceFile, TemporaryNamesStayWithinNameMax) {
    // Names near NAME_MAX ending in two-byte characters: either parity of the cut.
    for (size_t lead : {44u, 45u}) {
        std::string long_name(lead, 'a');
        for (int i = 0; i < 100; ++i) long_name += "\u00e9";
        std::string tmp = temporary_name(long_name, 7);
        EXPECT_LE(tmp.size(), 255u);
        EXPECT_TRUE(tmp.ends_with("-7.tmp"));
        EXPECT_TRUE(qiro::xml::is_valid_utf8(tmp)) << lead;
        scratch s;
        ASSERT_TRUE(replace_file(s / long_name, "x"));
        EXPECT_EQ(slurp(s / long_name), "x");
    }
    EXPECT_EQ(temporary_name("b.wbkq", 3), "b.wbkq." + std::to_string(::getpid()) + "-3.tmp");
}

TEST(ReplaceFile, LinksModesAndTheMarkOfTheWeb) {
    scratch s;
    // A dangling link: the file it names is created.
    std::filesystem::create_symlink("target.txt", s / "link.txt");
    ASSERT_TRUE(replace_file(s / "link.txt", "through"));
    EXPECT_TRUE(std::filesystem::is_symlink(s / "link.txt"));
    EXPECT_EQ(slurp(s / "target.txt"), "through");

    ::chmod((s / "target.txt").c_str(), 0600);
    ASSERT_TRUE(replace_file(s / "link.txt", "again"));
    struct stat st;
    ASSERT_EQ(::stat((s / "target.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    const std::string url = "https://example.org/book.wbkq";
    // Not every file system takes user attributes, so the rest is skipped there and not failed.
    if (::setxattr((s / "target.txt").c_str(), "user.xdg.origin.url", url.data(), url.size(), 0) != 0)
        GTEST_SKIP() << "no user extended attributes on this file system";
    std::string long_mark(5000, 'u');
    ::setxattr((s / "target.txt").c_str(), "user.xdg.referrer.url", long_mark.data(), long_mark.size(), 0);
    ASSERT_TRUE(replace_file(s / "link.txt", "marked"));
    char got[8192];
    ssize_t n = ::getxattr((s / "target.txt").c_str(), "user.xdg.origin.url", got, sizeof got);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(got, static_cast<size_t>(n)), url);
    // The buffer is larger than the 5000-byte mark, so a negative result means the attribute is
    // absent and not that it did not fit.
    EXPECT_LT(::getxattr((s / "target.txt").c_str(), "user.xdg.referrer.url", got, sizeof got), 0)
        << "a mark over 4096 bytes is not copied";
}
