/*
 * Tests the check that locates a zip package's end record and directory, both on bytes in memory
 * and through a file descriptor. Packages come from the byte-level builder, with one field bent or
 * a few bytes spoiled after building. Most cases pass through one helper that runs both entry
 * points, requires the same message from each and returns it for comparison with the expected
 * verdict. The last two tests call an entry point directly, to look at the reported positions and
 * at the error kind.
 */
#include "zip/zip_end.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "zip_maker.h"

namespace qiro::zip {
namespace {

using testing::bare_end_record;
using testing::maker;

// The same package checked from memory and from a file must agree.
std::string verdict_of(const std::string& bytes) {
    auto mem = check_zip_end_bytes(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    // An anonymous memory file gives a real descriptor with nothing to remove from disk
    // afterwards. The write leaves its position at the end of the bytes, so the position test
    // below shows that the checker itself moved it back to 0.
    int fd = memfd_create("zip", 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    auto file = check_zip_end_file(fd);
    std::string a = mem ? "ok" : mem.error().message;
    std::string b = file ? "ok" : file.error().message;
    if (file) {
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0) << "the file is set back to its start";
    }
    close(fd);
    EXPECT_EQ(a, b) << "memory and file disagree";
    return a;
}

// Adds the prefix shared by the refusal messages. Verdicts are compared as whole strings, so a
// change of wording in the checker must be repeated here.
std::string refused(const char* reason) {
    return std::string("not a readable zip package: ") + reason;
}

const char* extra =
    "the file has extra data after its end and may be damaged; try getting it again from where it "
    "came from";

maker two_parts() {
    maker m;
    m.add("a.xml", "<a/>").add("b.xml", "<b>text</b>");
    return m;
}

// Each variant starts as a copy of a good package and changes as little as possible, so a wrong
// verdict points at one cause. The pairs sit on limits: 21 bytes is one short of the 22-byte end
// record, and 65535 trailing bytes pass where 65536 do not.
TEST(ZipEnd, Verdicts) {
    maker far_directory = two_parts();
    // Two parts take 85 bytes, their directory 102, so the end record sits at 187. With the delta
    // the directory claims to span 1085 to 1187, past that record.
    far_directory.directory_offset_delta = 1000;
    maker far_directory_extra = far_directory;
    far_directory_extra.trailing = std::string(10, 'x');
    maker extra10 = two_parts();
    extra10.trailing = std::string(10, 'x');
    maker extra_65535 = two_parts();
    extra_65535.trailing = std::string(65535, 'x');
    maker extra_65536 = two_parts();
    extra_65536.trailing = std::string(65536, 'x');
    maker nested_end = two_parts();
    // The outer record's comment is itself a complete end record with no comment, so both records
    // finish exactly at the last byte.
    nested_end.comment = bare_end_record();
    maker two_inside = two_parts();
    // Neither record reaches the end of the file: 26 bytes follow the real one and 4 follow the
    // second.
    two_inside.trailing = bare_end_record() + "tail";
    maker stub = two_parts();
    stub.stub = std::string(1000, 'M');
    maker z64 = two_parts();
    z64.zip64 = true;
    maker z64_wrong = z64;
    z64_wrong.wrong_locator_offset = true;
    maker z64_two_disks = z64;
    z64_two_disks.locator_disks = 2;
    maker ffff = two_parts();
    ffff.end_entries_override = 0xFFFF;
    maker with_comment = two_parts();
    with_comment.comment = "a comment";

    struct row {
        std::string name, bytes, verdict;
    } rows[] = {
        {"21 bytes", std::string(21, 'P'), refused("the file is too short")},
        {"lone end record", bare_end_record(), "ok"},
        {"two parts", two_parts().build(), "ok"},
        {"with comment", with_comment.build(), "ok"},
        {"text", std::string(400, 'x'), refused("there is no end-of-directory record at its end")},
        {"10 bytes after", extra10.build(), "ok"},
        {"directory past end", far_directory.build(),
         refused("its directory runs past its end record")},
        {"directory past end with extra", far_directory_extra.build(), refused(extra)},
        {"65535 after", extra_65535.build(), "ok"},
        {"65536 after", extra_65536.build(), refused(extra)},
        {"end record in comment", nested_end.build(),
         refused("two end-of-directory records both end the file")},
        {"two inside", two_inside.build(), refused(extra)},
        {"program stub", stub.build(), "ok"},
        {"zip64", z64.build(), "ok"},
        {"zip64 wrong locator", z64_wrong.build(), "ok"},
        {"zip64 two disks", z64_two_disks.build(), refused("it is split over several disks")},
        {"0xFFFF without locator", ffff.build(),
         refused("its end record asks for a Zip64 record that is not there")},
    };
    for (const auto& r : rows) EXPECT_EQ(verdict_of(r.bytes), r.verdict) << r.name;
}

TEST(ZipEnd, DirectoryMustStartWhereTheRecordsSay) {
    std::string bytes = two_parts().build();
    // Spoil the first directory signature: neither place holds a header.
    size_t cd = bytes.find("PK\x01\x02");
    // The third signature byte is replaced, which keeps the length and all offsets as they were.
    bytes[cd + 2] = 'X';
    EXPECT_EQ(verdict_of(bytes), refused("its end record does not lead to a directory"));

    maker z = two_parts();
    z.zip64 = true;
    std::string b64 = z.build();
    b64[b64.find("PK\x01\x02") + 2] = 'X';
    EXPECT_EQ(verdict_of(b64), refused("its Zip64 record does not lead to a directory"));

    // A fresh build undoes the spoiled directory, so only the Zip64 record's signature is wrong
    // here.
    std::string no_record = z.build();
    no_record[no_record.find("PK\x06\x06") + 2] = 'X';
    EXPECT_EQ(verdict_of(no_record), refused("its Zip64 locator does not lead to a Zip64 record"));

    std::string bad_size = z.build();
    // The size is stored low byte first, so changing this one byte turns 44 into 10.
    bad_size[bad_size.find("PK\x06\x06") + 4] = 10;  // size field 10, under 44
    EXPECT_EQ(verdict_of(bad_size), refused("its Zip64 record has a size that does not fit"));
}

TEST(ZipEnd, CountsEndRecordSignaturesOverTheWholeFile) {
    // The package's own end record counts too, hence one part fewer than the number asked for: 128
    // means 127 stored parts plus the real end.
    auto with_stored = [](int signatures) {
        maker m;
        // Each stored part holds one end record, as a stored zip inside a zip would.
        for (int i = 0; i < signatures - 1; ++i)
            m.add("inner" + std::to_string(i) + ".zip", bare_end_record());
        return m.build();
    };
    EXPECT_EQ(verdict_of(with_stored(128)), "ok");
    EXPECT_EQ(verdict_of(with_stored(129)),
              refused("it holds more than 128 end-of-directory records"));

    // A signature across two 1 MiB pieces of the count is seen: the first
    // stored record starts 2 bytes before the first piece ends.
    maker big;
    big.add("fill.bin", std::string(1048576 - 2 - 38 - 32, 'x'));
    // 128 stored records plus the package's own make 129, one over the limit. Missing just the one
    // that crosses the boundary would give 128 and the verdict "ok".
    for (int i = 0; i < 128; ++i)
        big.add("e" + std::to_string(i % 10) + std::to_string(i / 10), bare_end_record());
    EXPECT_EQ(verdict_of(big.build()), refused("it holds more than 128 end-of-directory records"));
}

TEST(ZipEnd, ReportsWhereTheDirectoryIs) {
    maker m = two_parts();
    m.stub = std::string(1000, 'M');
    std::string bytes = m.build();
    auto info = check_zip_end_bytes(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(info);
    // Recorded offsets count from the zip's start, so the 1000 stub bytes appear as the shift,
    // while the directory position below already includes them and indexes the whole buffer.
    EXPECT_EQ(info->shift, 1000u);
    EXPECT_EQ(info->entries, 2u);
    EXPECT_EQ(info->zip_end, bytes.size());
    EXPECT_EQ(bytes.substr(info->directory, 4), "PK\x01\x02");
}

TEST(ZipEnd, ReadFailureIsNotARefusal) {
    // Descriptor -1 cannot be read, so the error must carry the io fault and not pass for a
    // verdict on the package.
    auto r = check_zip_end_file(-1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().fault, fault::io);
}

}  // namespace
}  // namespace qiro::zip
