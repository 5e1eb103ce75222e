/*
 * Runs the precheck on fixture files, on workbooks written on the spot and on a whole corpus, and
 * compares the sentence it gives word for word. The helper verdict begins a fresh import each time
 * and turns an empty result into "pass". After a run, tests also read the stage and the cell
 * counts it left in the shared import state. The extent scanner is tested on its own as well, with
 * data cut at awkward places and with counts around the limit.
 */
#include "import_state/precheck.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>

#include "../../zip/tests/zip_maker.h"
#include "import_state/part_ops.h"
#include "import_state/running_import.h"
#include "zip/package.h"

namespace qiro::import {
namespace {

namespace fs = std::filesystem;

std::string fixture(const char* name) { return std::string(QIRO_ZIP_FIXTURES) + "/" + name; }

// Beginning the import here clears a cancel and the counts of the previous file, and large selects
// the wider limits.
std::string verdict(const std::string& path, bool large = false) {
    import_stage_begin(large);
    auto r = package_precheck(path);
    return r ? *r : "pass";
}

fs::path scratch() {
    // Removed when the test program ends.
    static struct folder {
        // The process id in the name keeps test programs that run at the same time out of each
        // other's folder.
        fs::path path = fs::temp_directory_path() / ("precheck-" + std::to_string(::getpid()));
        ~folder() { fs::remove_all(path); }
    } f;
    fs::create_directories(f.path);
    return f.path;
}

// A workbook with one sheet part written by libzip, stored so that even a
// sheet of repeated cells keeps its ratio at 1 to 1.
std::string write_book(const std::string& name, const std::string& sheet_xml) {
    fs::path dir = scratch();
    fs::create_directories(dir);
    std::string path = (dir / name).string();
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_TRUE(z);
    auto add = [&](const char* part, const std::string& data) {
        // libzip reads a buffer source only when the archive is closed, after data may be gone, so
        // it gets a copy from malloc; the last argument of zip_source_buffer has libzip free it.
        char* copy = static_cast<char*>(malloc(data.size()));
        memcpy(copy, data.data(), data.size());
        zip_source_t* src = zip_source_buffer(z, copy, data.size(), 1);
        zip_int64_t i = zip_file_add(z, part, src, ZIP_FL_OVERWRITE);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
    };
    add("xl/workbook.xml",
        "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" "
        "r:id=\"rId1\"/></sheets></workbook>");
    add("xl/_rels/workbook.xml.rels",
        "<Relationships><Relationship Id=\"rId1\" "
        "Target=\"worksheets/sheet1.xml\"/></Relationships>");
    add("xl/worksheets/sheet1.xml", sheet_xml);
    // The archive is written to disk here, so an error in a part added above can first show in
    // this result.
    EXPECT_EQ(zip_close(z), 0);
    return path;
}

// The cells have no reference, so no used area is seen and only the cell limit can refuse the
// sheet. Five million of them take 20 MB, well below the 128 MB a sheet part may unpack to.
std::string cells(uint64_t n) {
    std::string s = "<worksheet><sheetData><row>";
    s.reserve(n * 4 + 64);
    for (uint64_t i = 0; i < n; ++i) s += "<c/>";
    return s + "</row></sheetData></worksheet>";
}

// Each row pairs a file with its exact sentence. Only big_part.xlsx gets the "too large: " prefix,
// from its declared size. The ratio limit also covers parts that are not sheets, as the image in
// ratio_bomb.xlsx shows. In wide_area.xlsx the few cells lie far apart, so the area is refused and
// not the count.
TEST(Precheck, Fixtures) {
    const std::string not_zip = fixture("not_zip.xlsx");
    const std::string overlap = fixture("overlap.zip");
    struct row {
        std::string file;
        bool large;
        std::string verdict;
    } rows[] = {
        {fixture("minimal.xlsx"), false, "pass"},
        {not_zip, false,
         not_zip + ": not a readable zip package: there is no end-of-directory record at its end"},
        {fixture("encrypted.xlsx"), false,
         "This workbook is password protected. Remove the password in Excel and open it again."},
        {fixture("compound_not_encrypted.xls"), false, "pass"},
        {overlap, false,
         overlap + ": not a readable zip package: its entries a.xml and b.xml overlap"},
        {fixture("big_part.xlsx"), false,
         "too large: The part xl/worksheets/sheet1.xml unpacks to 200 MB (the limit is 128 MB)."},
        // Its directory says 1 MiB; its data passes 200 to 1 of its real packed
        // bytes long before any size limit, with or without opening it anyway.
        {fixture("lying_size.xlsx"), false,
         "The part xl/worksheets/sheet1.xml is 129 KB packed and 26 MB unpacked, more than 200 to 1."},
        {fixture("lying_size.xlsx"), true,
         "The part xl/worksheets/sheet1.xml is 129 KB packed and 26 MB unpacked, more than 200 to 1."},
        {fixture("ratio_bomb.xlsx"), false,
         "The part xl/media/image1.png is 8 KB packed and 8 MB unpacked, more than 200 to 1."},
        {fixture("wide_area.xlsx"), false,
         "The sheet Sheet1 has cells from A1 to XFD1048576, a used area of 17,179,869,184 cells, "
         "and the most "
         "QiroSheet opens is 20,000,000. The file is not opened."},
        {std::string(QIRO_CORPUS) + "/readers/pass_protected.xlsx", false,
         "This workbook is password protected. Remove the password in Excel and open it again."},
    };
    for (const auto& r : rows) EXPECT_EQ(verdict(r.file, r.large), r.verdict) << r.file;
    // A file that cannot be opened gives its path and the system's error text.
    auto missing = verdict("/nonexistent/book.xlsx");
    EXPECT_EQ(missing, "/nonexistent/book.xlsx: No such file or directory");
}

// The workbook does not list sheet9.xml, so that part is counted under its part name. The stage
// text of the last sheet counted stays in place after the precheck returns.
TEST(Precheck, CountsCellsUnderSheetNamesOrPartNames) {
    EXPECT_EQ(verdict(fixture("orphan_sheet.xlsx")), "pass");
    EXPECT_EQ(import_note_get("Sheet1").value_or(0), 2u);
    EXPECT_EQ(import_note_get("Data").value_or(0), 3u);
    EXPECT_EQ(import_note_get("xl/worksheets/sheet9.xml").value_or(0), 1u);
    EXPECT_EQ(import_stage(), "Counting the cells in xl/worksheets/sheet9.xml");
}

// Exactly 5,000,000 cells pass and one more is refused. The large flag changes the package limits
// only, so the second verdict on the same file is equal to the first.
TEST(Precheck, CellLimitHoldsEvenWhenOpenedAnyway) {
    EXPECT_EQ(verdict(write_book("five.xlsx", cells(5'000'000))), "pass");
    EXPECT_EQ(import_note_get("Sheet1").value_or(0), 5'000'000u);
    const std::string refused =
        "The sheet Sheet1 has more than 5,000,000 cells, the most QiroSheet opens. The file is not "
        "opened.";
    std::string over = write_book("over.xlsx", cells(5'000'001));
    EXPECT_EQ(verdict(over), refused);
    EXPECT_EQ(verdict(over, true), refused);
}

// With 20001 parts the file is one over the limit. The sentence has no "too large: " prefix, and
// the large flag does not lift this limit.
TEST(Precheck, TooManyPartsIsNoSizeRefusal) {
    zip::testing::maker m;
    for (int i = 0; i < 20001; ++i) m.add("p/" + std::to_string(i), "");
    std::string path = (scratch() / "many.xlsx").string();
    // The stream is a temporary that ends with this statement, so the file is flushed and closed
    // before the precheck opens it.
    std::ofstream(path, std::ios::binary) << m.build();
    EXPECT_EQ(verdict(path), "The file has 20001 parts; the most it may have is 20000.");
    EXPECT_EQ(verdict(path, true), "The file has 20001 parts; the most it may have is 20000.");
}

TEST(Precheck, CancelWhileCounting) {
    std::string path = write_book("cancel.xlsx", cells(10));
    import_stage_begin(false);
    cancel_import_command();
    // Called directly, because verdict begins a new import and would clear the cancel just set.
    // Ten cells are enough, as the flag is polled before the first piece is read.
    EXPECT_EQ(package_precheck(path).value_or("pass"), "cancelled");
}

// None of these has a part under xl/worksheets that ends in .xml, so the precheck passes them
// without counting. The stage shows it: it is still the text set when the import began.
TEST(Precheck, PackagesWithoutSheetParts) {
    for (const char* f :
         {"readers/any_sheets.ods", "readers/any_sheets.xlsb", "readers/any_sheets.xls"}) {
        // Replaces what an earlier round left, so the text found below must come from this round.
        set_import_stage("before");
        EXPECT_EQ(verdict(std::string(QIRO_CORPUS) + "/" + f), "pass") << f;
        EXPECT_EQ(import_stage(), "Opening the file") << "no counting stage for " << f;
    }
}

// Every outside test file gets an answer, pass or a sentence, and every part
// of those that open reads under its limit without harm.
TEST(Precheck, EveryCorpusFileGetsAnAnswer) {
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(QIRO_CORPUS)) {
        if (!e.is_regular_file()) continue;
        ++files;
        std::string path = e.path().string();
        std::string v = verdict(path);
        EXPECT_FALSE(v.empty()) << path;
        auto pkg = zip::package::open_file(path);
        // A file that does not open as a package has already had its answer checked above.
        if (!pkg) continue;
        // The data is thrown away; what counts is that each read comes back, whatever its result.
        for (const auto& entry : pkg->entries())
            (void)zip::read_part_capped(*pkg, entry.name, import_limits());
    }
    // Keeps the test from passing on an empty or misplaced corpus folder, where the loop would
    // check nothing.
    EXPECT_GT(files, 100u);
}

// The c and r fields are the first and last column, then the first and last row, all zero-based.
// In the third row 64 blanks push the reference to offset 67, outside the 66-byte window, so the
// cell counts without a position. The fourth row has tags that only begin with c, and two real
// cells. References that do not parse still count as cells.
TEST(SheetExtent, Scan) {
    struct row {
        std::string data;
        uint64_t cells;
        bool seen;
        uint32_t c1, c2, r1, r2;
    } rows[] = {
        {"<c r=\"B2\" s=\"1\"/><c r=\"D7\"><v>1</v></c>", 2, true, 1, 3, 1, 6},
        {"<c s=\"3\" r=\"C3\"/>", 1, true, 2, 2, 2, 2},
        {"<c " + std::string(64, ' ') + "r=\"A1\"/>", 1, false, 0, 0, 0, 0},
        {"<cols/><cfRule/><color/><c/><c>", 2, false, 0, 0, 0, 0},
        {"<c r=\"A0\"/><c r=\"$A$1\"/>", 2, false, 0, 0, 0, 0},
        {"<c\tr=\"A1\"/><c\nr=\"XFD1\"/>", 2, true, 0, 16383, 0, 0},
    };
    for (const auto& r : rows) {
        sheet_extent e;
        EXPECT_TRUE(scan_sheet_extent(r.data, r.data.size(), e));
        EXPECT_EQ(e.cells, r.cells) << r.data;
        EXPECT_EQ(e.seen, r.seen) << r.data;
        if (r.seen) {
            EXPECT_EQ(e.first_col, r.c1);
            EXPECT_EQ(e.last_col, r.c2);
            EXPECT_EQ(e.first_row, r.r1);
            EXPECT_EQ(e.last_row, r.r2);
        }
    }
    sheet_extent none;
    // A limit of 0 scans nothing, even though a whole cell is there to see.
    EXPECT_TRUE(scan_sheet_extent("<c/>", 0, none));
    EXPECT_EQ(none.cells, 0u);
}

TEST(SheetExtent, PiecesCarryTheirTail) {
    // A cell start and its reference cut at every place across two pieces
    // still count once and give their position.
    std::string part = std::string(1000, ' ') + "<c s=\"1\" r=\"AB12\"/>" + std::string(200, ' ');
    // The cell takes bytes 1000 to 1018, so the cuts run from before it to past its end. AB is 1 *
    // 26 + 2 = 28, column 27 zero-based.
    for (size_t cut = 990; cut < 1030; ++cut) {
        sheet_extent_scan scan;
        EXPECT_TRUE(scan.feed(std::string_view(part).substr(0, cut)));
        EXPECT_TRUE(scan.feed(std::string_view(part).substr(cut)));
        EXPECT_TRUE(scan.finish());
        EXPECT_EQ(scan.extent().cells, 1u) << cut;
        EXPECT_TRUE(scan.extent().seen) << cut;
        EXPECT_EQ(scan.extent().first_col, 27u);
        EXPECT_EQ(scan.extent().last_row, 11u);
    }
    // Pieces shorter than the carry.
    sheet_extent_scan scan;
    std::string small = "<c r=\"A1\"/><c r=\"C5\"/>";
    // All 22 bytes together are shorter than the carry, so feed scans nothing and finish finds
    // both cells.
    for (char ch : small) EXPECT_TRUE(scan.feed(std::string_view(&ch, 1)));
    EXPECT_TRUE(scan.finish());
    EXPECT_EQ(scan.extent().cells, 2u);
    EXPECT_EQ(scan.extent().last_col, 2u);
    EXPECT_EQ(scan.extent().last_row, 4u);
}

// One piece is 400,000 bytes, so fifty of them hold exactly 5,000,000 cells. The last 16 starts
// lie within the carried 67 bytes and are counted only by finish.
TEST(SheetExtent, StopsAtTheCellPastTheLimit) {
    std::string piece;
    for (int i = 0; i < 100000; ++i) piece += "<c/>";
    sheet_extent_scan scan;
    for (int k = 0; k < 50; ++k) ASSERT_TRUE(scan.feed(piece)) << k;
    // 5,000,000 starts, less those still in the carried tail.
    EXPECT_TRUE(scan.finish());
    EXPECT_EQ(scan.extent().cells, 5000000u);
    sheet_extent_scan over;
    for (int k = 0; k < 50; ++k) ASSERT_TRUE(over.feed(piece));
    // The blanks push both new cells out of the carried tail, so feed itself counts the 16 held
    // back and then meets the one past the limit.
    EXPECT_FALSE(over.feed("<c/><c/>" + std::string(100, ' ')));
    EXPECT_EQ(over.extent().cells, 5000001u);
    // After the refusal, neither more data nor finish changes the answer or the count.
    EXPECT_FALSE(over.feed("<c/>"));
    EXPECT_FALSE(over.finish());
    EXPECT_EQ(over.extent().cells, 5000001u);
}

}  // namespace
}  // namespace qiro::import
