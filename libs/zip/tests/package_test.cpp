/*
 * Exercises opening a package, finding and reading its parts, and the limits laid on them, using
 * stored fixtures and archives built in memory by testing::maker. Opening judges the structure of
 * the archive, while encryption of an entry, checksums, sizes and unsafe names come up only in
 * later steps, so many tests first require a successful open and then a failure. Archives from the
 * maker are often altered by a byte at a known offset, which relies on its plain layout of header,
 * name and data.
 */
#include "zip/package.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "zip_maker.h"

namespace qiro::zip {
namespace {

std::string fixture(const char* name) { return std::string(QIRO_ZIP_FIXTURES) + "/" + name; }

std::vector<uint8_t> bytes_of(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// What opening a fixture answers: "ok" or the message.
std::string open_verdict(const char* name) {
    auto p = package::open_file(fixture(name));
    return p ? "ok" : p.error().message;
}

TEST(Package, DamagedAndHostileFixtures) {
    // The verdicts are whole messages, so a package refused for another reason also fails. Two
    // rows mark what opening leaves alone: unsafe names are judged by entry_name_issue and
    // safe_join, and an embedded package is just data. A zero byte in a name is refused at once.
    struct row {
        const char* file;
        const char* verdict;
    } rows[] = {
        {"minimal.xlsx", "ok"},
        {"extra_after_end.xlsx", "ok"},
        {"not_zip.xlsx",
         "not a readable zip package: there is no end-of-directory record at its end"},
        {"truncated.xlsx",
         "not a readable zip package: there is no end-of-directory record at its end"},
        {"overlap.zip", "not a readable zip package: its entries a.xml and b.xml overlap"},
        {"duplicate_names.zip", "not a readable zip package: it holds two entries named a.xml"},
        {"zero_in_name.zip", "not a readable zip package: the name of an entry holds a zero byte"},
        {"encrypted.xlsx",
         "not a readable zip package: there is no end-of-directory record at its end"},
        {"unsafe_names.zip", "ok"},
        {"embedded_package.xlsx", "ok"},
    };
    for (const auto& r : rows) EXPECT_EQ(open_verdict(r.file), r.verdict) << r.file;
    // Damaged packages from other projects' test suites.
    const std::string poi = std::string(QIRO_CORPUS) + "/poi/";
    struct outside {
        std::string file;
        const char* verdict;
    } others[] = {
        {"duplicate-filename.xlsx",
         "not a readable zip package: it holds two entries named xl/worksheets/sheet1.xml"},
        {"61300.xls",
         "not a readable zip package: the entry _rels/.rels has no header where its directory "
         "says"},
        {"crash-274d6342e4842d61be0fb48eaadad6208ae767ae.xlsx",
         "not a readable zip package: its directory runs past its end record"},
    };
    for (const auto& o : others) {
        auto p = package::open_file(poi + o.file);
        EXPECT_EQ(p ? "ok" : p.error().message, o.verdict) << o.file;
    }
    // A file that cannot be opened is an io fault, which keeps it apart from a file that was read
    // and found not to be a zip.
    auto missing = package::open_file(fixture("no_such_file.xlsx"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().fault, fault::io);
}

TEST(Package, LocalHeaderMustAgreeWithDirectory) {
    testing::maker m;
    m.add("a.xml", "<a/>").add("b.xml", "<b/>");
    std::string ok = m.build();
    // Rename the second entry in its local header only.
    std::string renamed = ok;
    // Local headers come before the directory, so find hits the local copy of the name and the
    // directory keeps b.xml, the name the message gives.
    renamed[renamed.find("b.xml")] = 'c';
    auto r = package::open_owned(bytes_of(renamed));
    ASSERT_FALSE(r);
    EXPECT_EQ(
        r.error().message,
        "not a readable zip package: its directory and the entry b.xml disagree about the entry");
    // A local size that differs from the directory's.
    std::string resized = ok;
    // The archive has no stub, so its first local header starts at byte 0 and offset 18 is the low
    // byte of that size.
    resized[18] = 9;  // compressed size of the first local header
    auto s = package::open_owned(bytes_of(resized));
    ASSERT_FALSE(s);
    EXPECT_EQ(
        s.error().message,
        "not a readable zip package: its directory and the entry a.xml disagree about the entry");
}

TEST(Package, ReadsPartsFromStubbedAndZip64Packages) {
    // Variant 0 is plain, 1 has 1000 bytes in front of the archive, which puts its real positions
    // off by that much, and 2 uses Zip64 records. Each must read the same from memory and from a
    // descriptor.
    for (int variant = 0; variant < 3; ++variant) {
        testing::maker m;
        m.add("xl/workbook.xml", "<workbook/>").add("b.bin", std::string(300, 'b'));
        if (variant == 1) m.stub = std::string(1000, 'M');
        if (variant == 2) m.zip64 = true;
        std::string bytes = m.build();
        int fd = memfd_create("package", 0);
        // The write leaves the descriptor positioned at the end of the data and nothing here moves
        // it back, so open_fd must not depend on the current position.
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        for (bool from_file : {false, true}) {
            // `bytes` is declared outside this loop and outlives each package, so the span stays
            // valid throughout.
            auto p = from_file ? package::open_fd(fd, "memfd")
                               : package::open_bytes(std::span(
                                     reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
            ASSERT_TRUE(p) << variant << ": " << p.error().message;
            ASSERT_EQ(p->entries().size(), 2u);
            // The lookup differs from the stored name in its case and its leading slash, and must
            // still find it.
            auto i = p->find_part("/XL/Workbook.XML");
            ASSERT_TRUE(i);
            auto text = p->read_part(*i, 1000);
            ASSERT_TRUE(text) << text.error().message;
            EXPECT_EQ(*text, "<workbook/>");
        }
        // The test made the descriptor and closes it, after the packages of the inner loop are
        // gone.
        close(fd);
    }
}

TEST(Package, PartKeyIgnoresCaseAndLeadingSlash) {
    testing::maker m;
    m.add("/xl/workbook.xml", "<w/>").add("xl/Styles.xml", "<s/>");
    auto p = package::open_owned(bytes_of(m.build()));
    ASSERT_TRUE(p);
    // The key comes back spelled as the package stores it, with or without the slash, not as it
    // was asked for. The "-" turns a missing key into a plain mismatch instead of an access to an
    // empty optional.
    EXPECT_EQ(p->part_key("xl/workbook.xml").value_or("-"), "/xl/workbook.xml");
    EXPECT_EQ(p->part_key("/XL/STYLES.xml").value_or("-"), "xl/Styles.xml");
    EXPECT_FALSE(p->part_key("xl/theme/theme1.xml"));
}

TEST(Package, ReadsAreCappedNeverSizedFromTheDirectory) {
    auto p = package::open_file(fixture("lying_size.xlsx"));
    ASSERT_TRUE(p) << p.error().message;
    auto i = p->find_part("xl/worksheets/sheet1.xml");
    ASSERT_TRUE(i);
    // The directory claims exactly 1 MiB, which is within every limit, so only counting the bytes
    // as they unpack can catch this part.
    EXPECT_EQ(p->entries()[*i].unpacked, 1048576u);
    // Its 129 MiB of data pass 200 to 1 of its real packed bytes at 26 MB,
    // under either limit set: the ratio is tested as the bytes come.
    for (const auto& limits : {excel_package_limits(), excel_package_anyway_limits()}) {
        // Reading stops just past 200 times the packed size. For 129 KB, itself rounded up, that
        // is a little over 25 MB, which the report rounds up to 26 MB; the full 129 MiB is never
        // reached.
        package_report why;
        auto r = read_part_capped(*p, "xl/worksheets/sheet1.xml", limits, &why);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().fault, fault::too_large);
        EXPECT_EQ(why.what, package_report::kind::ratio_too_high);
        EXPECT_EQ(r.error().message,
                  "The part xl/worksheets/sheet1.xml is 129 KB packed and 26 MB unpacked, more than 200 to 1.");
    }
    // This cap is 1 GB, far above the point where the ratio stops the reader, so the flags below
    // can tell the two causes apart.
    auto streamed = p->open_part(*i, excel_package_anyway_limits().text_part_limit);
    ASSERT_TRUE(streamed);
    std::vector<char> buf(1 << 16);
    uint64_t total = 0;
    for (;;) {
        auto got = (*streamed)->read(buf);
        if (got.failed || got.size == 0) break;
        total += got.size;
    }
    EXPECT_TRUE((*streamed)->over_ratio());
    EXPECT_FALSE((*streamed)->over_cap());
    // The read that passes the ratio gives nothing; the ones before it gave all they could.
    EXPECT_LE(total, ratio_bound(p->entries()[*i].packed));
    // Only the read that crosses the bound is withheld, and it could have given at most one
    // buffer. The total therefore lies within 65536 bytes of the bound.
    EXPECT_GT(total + buf.size(), ratio_bound(p->entries()[*i].packed));

    // Exactly the cap passes; one byte less fails.
    auto m = package::open_file(fixture("minimal.xlsx"));
    ASSERT_TRUE(m);
    auto w = m->find_part("xl/workbook.xml");
    uint64_t size = m->entries()[*w].unpacked;
    EXPECT_TRUE(m->read_part(*w, size));
    auto small = m->read_part(*w, size - 1);
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error().fault, fault::too_large);
}

TEST(Package, StreamedReaderStopsAtTheCap) {
    auto p = package::open_file(fixture("lying_size.xlsx"));
    ASSERT_TRUE(p);
    // The cap is no multiple of the buffer: after a full read of 4096 bytes only 904 are left.
    // Unlike a read that passes the ratio, the one that meets the cap still hands over the bytes
    // up to it, hence exactly 5000.
    auto reader = p->open_part(*p->find_part("xl/worksheets/sheet1.xml"), 5000);
    ASSERT_TRUE(reader);
    std::vector<char> buf(4096);
    uint64_t total = 0;
    for (;;) {
        auto got = (*reader)->read(buf);
        if (got.failed || got.size == 0) break;
        total += got.size;
    }
    EXPECT_EQ(total, 5000u);
    EXPECT_TRUE((*reader)->over_cap());
}

TEST(Package, PartsThatCannotBeRead) {
    struct row {
        const char* file;
        const char* part;
        const char* text;
    } rows[] = {
        {"encrypted_entry.zip", "secret.xml",
         "The part secret.xml cannot be read (it is encrypted)."},
        {"minimal.xlsx", "xl/nothing.xml", "The part xl/nothing.xml is not in the file."},
    };
    for (const auto& r : rows) {
        // Both packages open; the trouble belongs to one part and shows only when that part is
        // read.
        auto p = package::open_file(fixture(r.file));
        ASSERT_TRUE(p) << r.file;
        auto got = read_part_capped(*p, r.part, excel_package_limits());
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message, r.text);
    }
    // A checksum that does not match the data.
    testing::maker m;
    m.add("a.xml", "<a>12345</a>");
    std::string bytes = m.build();
    // The local header takes 30 bytes and the name a.xml 5, so this is the fourth byte of the
    // data: <a>12345</a> becomes <a>92345</a> at the same length. Opening still succeeds, as the
    // sizes and names agree.
    bytes[30 + 5 + 3] = '9';  // the data only; the directory keeps the old checksum
    auto p = package::open_owned(bytes_of(bytes));
    ASSERT_TRUE(p);
    auto got = read_part_capped(*p, "a.xml", excel_package_limits());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().fault, fault::unreadable);
}

TEST(Package, EmbeddedPackageStaysBytes) {
    auto p = package::open_file(fixture("embedded_package.xlsx"));
    ASSERT_TRUE(p);
    auto inner = read_part_capped(*p, "xl/embeddings/Workbook1.xlsx", excel_package_limits());
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->substr(0, 4), "PK\x03\x04");
    // The embedded workbook must come out byte for byte as the fixture it was made from.
    EXPECT_EQ(*inner, [] {
        std::ifstream f(fixture("minimal.xlsx"), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }());
    // Only the outer entries are counted; those of the inner package do not join them.
    EXPECT_EQ(p->entries().size(), 7u);
}

TEST(PackageLimits, Fixtures) {
    // The size limit is tested before the ratio. big_part.xlsx breaks both under the normal set
    // and reports its size; the looser set allows 1 GB for a text part, so the ratio shows
    // instead, as 200 KB times 200 is only about 39 MB.
    struct row {
        const char* file;
        bool anyway;
        const char* report;  // "" for none
    } rows[] = {
        {"minimal.xlsx", false, ""},
        {"ratio_bomb.xlsx", false,
         "The part xl/media/image1.png is 8 KB packed and 8 MB unpacked, more than 200 to 1."},
        {"big_part.xlsx", false,
         "The part xl/worksheets/sheet1.xml unpacks to 200 MB (the limit is 128 MB)."},
        {"big_part.xlsx", true,
         "The part xl/worksheets/sheet1.xml is 200 KB packed and 200 MB unpacked, more than 200 to "
         "1."},
    };
    for (const auto& r : rows) {
        auto p = package::open_file(fixture(r.file));
        ASSERT_TRUE(p) << r.file;
        auto rep = check_package_limits(
            *p, r.anyway ? excel_package_anyway_limits() : excel_package_limits());
        EXPECT_EQ(rep ? rep->text() : "", r.report) << r.file;
    }
}

TEST(PackageLimits, CountsAndTotals) {
    // The parts are empty, so no size or ratio limit can trip and only the count matters.
    auto with_parts = [](int n) {
        testing::maker m;
        for (int i = 0; i < n; ++i) m.add("p/" + std::to_string(i), "");
        return m.build();
    };
    std::string many = with_parts(20001);
    // Zip64 is needed beyond 65535 entries only; 20001 fits the plain record.
    auto p = package::open_owned(bytes_of(many));
    ASSERT_TRUE(p) << p.error().message;
    // With one part too many the package still opens but does not list its entries, and the limit
    // check can still report the true count.
    EXPECT_FALSE(p->listed());
    auto rep = check_package_limits(*p, excel_package_limits());
    ASSERT_TRUE(rep);
    EXPECT_EQ(rep->text(), "The file has 20001 parts; the most it may have is 20000.");

    auto q = package::open_owned(bytes_of(with_parts(20000)));
    ASSERT_TRUE(q);
    EXPECT_TRUE(q->listed());
    EXPECT_FALSE(check_package_limits(*q, excel_package_limits()));

    // An archive with no entries is valid and within the limits, not an error.
    auto empty = package::open_owned(bytes_of(with_parts(0)));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(check_package_limits(*empty, excel_package_limits()));

    testing::maker m;
    m.add("a.xml", std::string(600, 'a')).add("b.xml", std::string(600, 'b'));
    auto t = package::open_owned(bytes_of(m.build()));
    ASSERT_TRUE(t);
    package_limits tight = excel_package_limits();
    // The parts add up to 1200 bytes, so 1199 is the highest total that refuses them. Both numbers
    // round up to 2 KB, which is why the message shows the same size twice.
    tight.total_limit = 1199;
    EXPECT_EQ(check_package_limits(*t, tight)->text(),
              "The file unpacks to 2 KB (the limit is 2 KB).");
    tight.total_limit = 1200;
    EXPECT_FALSE(check_package_limits(*t, tight));
}

TEST(EntryNames, Checks) {
    // Names are judged segment by segment: any ".." segment is refused, even behind a folder,
    // while dots inside a segment as in "a..b" are fine. Joining drops "." and empty segments, so
    // "./a//b.xml" becomes out/a/b.xml. A drive letter counts as absolute.
    struct row {
        const char* name;
        name_issue issue;
        const char* joined;  // "" when refused
    } rows[] = {
        {"xl/workbook.xml", name_issue::none, "out/xl/workbook.xml"},
        {"./a//b.xml", name_issue::none, "out/a/b.xml"},
        {"../evil.xml", name_issue::parent, ""},
        {"a/../../b", name_issue::parent, ""},
        {"/abs.xml", name_issue::absolute, ""},
        {"C:/x.xml", name_issue::absolute, ""},
        {"dir\\win.xml", name_issue::backslash, ""},
        {"", name_issue::empty, ""},
        {"a..b/c", name_issue::none, "out/a..b/c"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(entry_name_issue(r.name), r.issue) << r.name;
        EXPECT_EQ(safe_join("out", r.name).value_or(""), r.joined) << r.name;
    }
    // The explicit length of 3 keeps the zero byte in the view; built from the bare literal, the
    // view would end after "a".
    EXPECT_EQ(entry_name_issue(std::string_view("a\0b", 3)), name_issue::nul);
}

}  // namespace
}  // namespace qiro::zip
