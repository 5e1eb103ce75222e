/*
 * Checks how parts of a package are found, how elements in them are counted and how a file is
 * recognised as an xlsx workbook. The counting tests build packages in memory and give part names
 * in differing case or with a leading slash, which the folded name index resolves. The file tests
 * work on fixtures from disk, judge them by content rather than by extension, and make sure no
 * descriptor stays open afterwards.
 */
#include "xlsx_package/package_parts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "import_state/part_ops.h"
#include "import_state/running_import.h"
#include "test_package.h"

namespace qiro::xlsx {
namespace {

using testing::package_of;

// The three folders come from macros that the build must define.
const std::string fixtures = QIRO_PKG_FIXTURES;
const std::string corpus = QIRO_CORPUS;
const std::string zip_fixtures = QIRO_ZIP_FIXTURES;

TEST(CountElements, LocalNamesOfStartAndEmptyTags) {
    import::import_stage_begin(false);
    auto pkg = package_of(
        {{"xl/comments1.xml",
          "<comments><authors><author>A</author></authors><commentList>"
          "<comment ref=\"A1\"><text/></comment><x:comment ref=\"B1\"/><comment/>"
          "<commentary/></commentList></comments>"},
         {"xl/drawings/drawing1.xml",
          "<xdr:wsDr><xdr:sp/><xdr:grpSp><xdr:sp/><xdr:cxnSp/></xdr:grpSp><pic/></xdr:wsDr>"},
         {"xl/broken.xml", "<r><comment/><comment/><oops></r><comment/>"}});
    // The three are the comment with a ref, the prefixed x:comment and the bare empty one. The
    // names comments, commentList and commentary differ as whole names and don't count.
    EXPECT_EQ(count_elements(pkg, "xl/comments1.xml", {"comment"}), 3u);
    // Two sp, one grpSp and one cxnSp make 4; nesting makes no difference and pic is not asked
    // for.
    EXPECT_EQ(count_elements(pkg, "/XL/Drawings/drawing1.xml", {"sp", "cxnSp", "grpSp"}), 4u);
    // What was counted before an XML error stands.
    EXPECT_EQ(count_elements(pkg, "xl/broken.xml", {"comment"}), 2u);
    // A missing part counts as zero rather than as an error.
    EXPECT_EQ(count_elements(pkg, "xl/comments2.xml", {"comment"}), 0u);
}

TEST(CountElements, OversizedPartCountsNothing) {
    import::import_stage_begin(false);
    // The directory claims more than the text part limit: never read.
    zip::testing::maker m;
    m.add("xl/comments1.xml", "<c><comment/></c>");
    std::string bytes = m.build();
    // Patch the unpacked size in the local header and the directory entry.
    uint64_t big = 134217729;
    // Zip sizes are little-endian, so the four bytes written are 01 00 00 08.
    auto patch = [&](size_t at) {
        for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>((big >> (8 * k)) & 0xFF);
    };
    // The only local header starts at byte 0 and holds its unpacked size at offset 22; the
    // directory entry holds it at offset 24 from its signature. Both are changed so that they
    // agree.
    patch(22);
    patch(bytes.find("PK\x01\x02") + 24);
    auto pkg = zip::package::open_owned(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    // Opening must succeed, or the zero below would not come from the size limit.
    ASSERT_TRUE(pkg) << pkg.error().message;
    EXPECT_EQ(count_elements(*pkg, "xl/comments1.xml", {"comment"}), 0u);
}

TEST(PartKey, FoldedIndexFirstWins) {
    auto pkg = package_of({{"xl/Styles.xml", "<a/>"}, {"XL/styles.XML", "<b/>"}, {"/x.xml", ""}});
    // Both names fold to the same key. The part added first answers, under the name as stored and
    // not as asked.
    EXPECT_EQ(import::part_key(pkg, "xl/styles.xml").value_or("-"), "xl/Styles.xml");
    EXPECT_EQ(import::part_key(pkg, "//XL/STYLES.xml").value_or("-"), "xl/Styles.xml");
    EXPECT_EQ(import::part_key(pkg, "x.xml").value_or("-"), "/x.xml");
    EXPECT_FALSE(import::part_key(pkg, "xl/styles.xm"));
}

TEST(OpenXlsxFile, ContentDecides) {
    struct row {
        std::string path;
        bool xlsx;
    } rows[] = {
        {fixtures + "/capital_names.bin", true},
        {fixtures + "/binary_workbook.xlsb", false},
        {fixtures + "/own_document.wbkq", false},
        {fixtures + "/billion_laughs.xml", false},
        {fixtures + "/no such file.xlsx", false},
        {fixtures, false},  // a folder
        {corpus + "/readers/any_sheets.xlsx", true},
        {corpus + "/readers/issue221.xlsm", true},
        {corpus + "/readers/any_sheets.xlsb", false},
        {corpus + "/readers/any_sheets.xls", false},
        {corpus + "/readers/any_sheets.ods", false},
        {zip_fixtures + "/truncated.xlsx", false},
        {zip_fixtures + "/not_zip.xlsx", false},
        {zip_fixtures + "/minimal.xlsx", true},
    };
    for (const auto& r : rows) {
        // A missing corpus file is skipped, but the project's own fixtures get no such check, so a
        // lost valid one fails the test.
        if (r.path.find("/readers/") != std::string::npos && !std::filesystem::exists(r.path))
            continue;  // the outside corpus is optional
        EXPECT_EQ(open_xlsx_file(r.path), r.xlsx) << r.path;
    }
}

TEST(OpenXlsxFile, LeavesNothingOpen) {
    auto fds = [] {
        size_t n = 0;
        // The iterator's own descriptor is in the count, but equally before and after, so the
        // comparison holds. The path exists on Linux.
        for (auto it = std::filesystem::directory_iterator("/proc/self/fd");
             it != std::filesystem::directory_iterator(); ++it)
            ++n;
        return n;
    };
    size_t before = fds();
    // Twenty rounds cover an accepted file and two refused ones, so a leak on either path would
    // show in the count.
    for (int i = 0; i < 20; ++i) {
        (void)open_xlsx_file(fixtures + "/capital_names.bin");
        (void)open_xlsx_file(fixtures + "/binary_workbook.xlsb");
        (void)open_xlsx_file(fixtures + "/billion_laughs.xml");
    }
    EXPECT_EQ(fds(), before);
}

}  // namespace
}  // namespace qiro::xlsx
