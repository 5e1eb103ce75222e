/*
 * Checks the digest, the Stamp and the fingerprint that joins them against real files in a fresh
 * folder. Digests are compared with the system's `sha256sum`, and Stamps are taken around changes
 * made by a shell. The fingerprint tests use the hook that runs before each digest, both to count
 * passes and to change the file at the worst moment.
 */
#include "watch/fingerprint.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "temp_folder.h"

namespace qiro::watch {
namespace {

using testing::shell;
using testing::TempFolder;
using testing::write_text;

std::string hex(const Digest& d) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : d) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The path goes between single quotes and must not contain one. If the command prints nothing the
// result is empty and the comparison fails.
std::string sha256sum(const std::string& path) {
    std::string command = "sha256sum '" + path + "'";
    FILE* p = ::popen(command.c_str(), "r");
    char line[128] = {};
    if (!std::fgets(line, sizeof line, p)) line[0] = 0;
    ::pclose(p);
    return std::string(line).substr(0, 64);
}

TEST(Digest, AgreesWithSha256sumAcrossBlockBoundaries) {
    TempFolder dir;
    const std::size_t mib = 1 << 20;
    // Empty, tiny, one byte below 1 MiB, exactly 1 MiB, and two full MiB with 7 bytes left over.
    for (std::size_t size : {std::size_t(0), std::size_t(3), mib - 1, mib, 2 * mib + 7}) {
        std::string text(size, '\0');
        for (std::size_t i = 0; i < size; ++i) text[i] = char((i * 131) ^ (i >> 9));
        std::string path = dir / "f";
        write_text(path, text);
        auto d = content_digest(path);
        ASSERT_TRUE(d) << size;
        EXPECT_EQ(hex(*d), sha256sum(path)) << size;
    }
}

TEST(Digest, ReadsNothingButPlainFiles) {
    TempFolder dir;
    std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO without a writer would block a plain open or read for ever.
    EXPECT_FALSE(content_digest(fifo));
    EXPECT_FALSE(fingerprint_file(fifo));
    EXPECT_FALSE(content_digest(dir.path));
    EXPECT_FALSE(content_digest("/dev/zero"));
    auto missing = content_digest(dir / "none");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().not_found);
}

TEST(Stamp, ReadsMissingAndErrorsApart) {
    TempFolder dir;
    write_text(dir / "plain", "x");
    // The last row's name of 300 bytes is over the usual limit of 255, so the lookup fails with an
    // error other than "not found".
    struct Row {
        std::string path;
        StampRead::Kind kind;
    } rows[] = {
        {dir / "plain", StampRead::present},
        {dir / "none", StampRead::missing},
        {dir / "none/below", StampRead::missing},
        {dir / "plain/below", StampRead::missing},  // a file where a folder should be
        {dir / std::string(300, 'n'), StampRead::error},
    };
    for (const auto& row : rows) EXPECT_EQ(file_stamp(row.path).kind, row.kind) << row.path;
}

// Changes a Stamp of length and milliseconds alone would not see.
TEST(Stamp, SeesReplacementsThatKeepLengthAndTime) {
    struct Row {
        const char* what;
        const char* script;
    } rows[] = {
        {"renamed over at once", "printf bbbb > \"$D/t\"; touch -r \"$F\" \"$D/t\"; mv \"$D/t\" \"$F\""},
        {"copied keeping time", "printf cccc > \"$D/o\"; touch -r \"$F\" \"$D/o\"; cp -p \"$D/o\" \"$F\""},
    };
    for (const auto& row : rows) {
        TempFolder dir;
        std::string f = dir / "f";
        write_text(f, "aaaa");
        StampRead before = file_stamp(f);
        ASSERT_EQ(shell(row.script, f, dir.path), 0);
        StampRead after = file_stamp(f);
        // The two assertions prove the premise: length and milliseconds are equal, so whatever
        // tells the Stamps apart must be something else in them.
        ASSERT_EQ(after.stamp.length, before.stamp.length) << row.what;
        ASSERT_EQ(after.stamp.modified_ms, before.stamp.modified_ms) << row.what;
        EXPECT_NE(after.stamp, before.stamp) << row.what;
    }
}

TEST(Fingerprint, HashesAFileThatKeepsChangingThreeTimesAndKeepsTheLast) {
    TempFolder dir;
    std::string f = dir / "f";
    write_text(f, "start");
    int passes = 0;
    std::string text = "start";
    // The hook rewrites the file one byte longer before each digest, so the Stamp taken before a
    // pass cannot match the one after it.
    auto fp = fingerprint_file(f, [&] {
        ++passes;
        text += "+";
        write_text(f, text);
    });
    ASSERT_TRUE(fp);
    EXPECT_EQ(passes, 3);
    // The last write comes before the last digest, so the result describes the file as it is left:
    // "start+++".
    EXPECT_EQ(fp->digest, content_digest(f).value());
    EXPECT_EQ(fp->stamp, file_stamp(f).stamp);
}

TEST(Fingerprint, OnePassForAStillFile) {
    TempFolder dir;
    std::string f = dir / "f";
    write_text(f, "still");
    int passes = 0;
    auto fp = fingerprint_file(f, [&] { ++passes; });
    ASSERT_TRUE(fp);
    // An unchanged Stamp around the digest ends the work after the first pass.
    EXPECT_EQ(passes, 1);
    auto gone = fingerprint_file(dir / "none");
    ASSERT_FALSE(gone);
    EXPECT_TRUE(gone.error().not_found);
}

}  // namespace
}  // namespace qiro::watch
