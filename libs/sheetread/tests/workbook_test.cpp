// Whole files: the small fixtures written by make_fixtures.py and outside
// workbooks from other readers' test suites.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sheetread/workbook.h"

using namespace qiro::sheetread;

namespace {

// Opens whole workbooks through the public calls and checks what a caller sees: the kind chosen,
// sheet names, cell kinds, values, formulas and the wording of refusals. Most tests go through
// open_ok, which yields an owned workbook or null, then ask that workbook for a sheet by index or
// name and look cells up by zero-based row and column. Opening and reading a sheet can each fail
// separately, so the tests check both stages. The last test walks corpus folders and asks only
// that each failure carries a reason.
const std::string fixtures = QIRO_SHEETREAD_FIXTURES;
// Ends in a slash, so file names are appended directly; paths built on fixtures bring their own
// leading slash.
const std::string readers = std::string(QIRO_CORPUS) + "/readers/";

// Records a failure without stopping the test and returns null, so callers must assert on the
// pointer before using it.
std::unique_ptr<workbook> open_ok(const std::string& path) {
    auto book = open_workbook(path);
    EXPECT_TRUE(book.ok()) << path << ": " << (book.ok() ? "" : book.error().reason);
    return book.ok() ? std::move(book).value() : nullptr;
}

// Matching is case-sensitive and looks only at the last path component: "dir.x/a.ods" is ods,
// while "dir.xlsx/a" has no kind at all.
TEST(SheetreadWorkbook, ExtensionsChooseTheKind) {
    const std::pair<const char*, std::optional<file_format>> cases[] = {
        {"a.xls", file_format::xls},   {"a.xla", file_format::xls},   {"a.xlsx", file_format::xlsx},
        {"a.xlsm", file_format::xlsx}, {"a.xlam", file_format::xlsx}, {"a.xlsb", file_format::xlsb},
        {"dir.x/a.ods", file_format::ods}, {"Book1.XLSX", std::nullopt}, {"a", std::nullopt},
        {"dir.xlsx/a", std::nullopt},  {"a.csv", std::nullopt},
    };
    for (const auto& [path, kind] : cases) EXPECT_EQ(format_for_extension(path), kind) << path;
}

TEST(SheetreadWorkbook, UnknownExtensionTriesEachKind) {
    // An upper-case extension names no kind; the file still reads, as xlsx.
    auto tmp = std::filesystem::temp_directory_path() / "sheetread_Book1.XLSX";
    // Overwriting matters because a failed assertion below returns before the remove, leaving a
    // copy that would make the next run's copy fail.
    std::filesystem::copy_file(fixtures + "/chart_sheet.xlsx", tmp,
                               std::filesystem::copy_options::overwrite_existing);
    auto book = open_ok(tmp.string());
    ASSERT_TRUE(book);
    EXPECT_EQ(book->format(), file_format::xlsx);
    std::filesystem::remove(tmp);

    auto none = open_workbook(fixtures + "/not_a_workbook.dat");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().reason, "Cannot detect file format");

    // Naming the kind skips detection, so the error is the xlsx reader's own. rfind with position
    // 0 can match only at the start, which makes this a prefix test that leaves the detail after
    // the colon free.
    auto as_xlsx = open_workbook_as(fixtures + "/not_a_workbook.dat", file_format::xlsx);
    ASSERT_FALSE(as_xlsx.ok());
    EXPECT_EQ(as_xlsx.error().reason.rfind("not a readable zip package: ", 0), 0u);
}

TEST(SheetreadWorkbook, DateSystemAndDateFormats) {
    auto book = open_ok(fixtures + "/dates_1904.xlsx");
    ASSERT_TRUE(book);
    EXPECT_TRUE(book->date1904());
    auto s = book->read_sheet("Dates");
    ASSERT_TRUE(s.ok());
    const value_range& v = s->values;
    EXPECT_EQ(v.get(0, 0).kind, value_kind::date_time);
    // Serial 0 is 1 January 1904 in this date system. Converting it to the 1900 system would give
    // 1462 here, so callers must consult date1904() themselves.
    EXPECT_EQ(v.get(0, 0).number, 0);  // serials come as stored
    EXPECT_EQ(v.get(0, 1).kind, value_kind::date_time);
    EXPECT_FALSE(v.get(0, 1).duration);
    EXPECT_TRUE(v.get(0, 2).duration);
    EXPECT_EQ(v.get(0, 3).kind, value_kind::number);
    EXPECT_EQ(v.get(0, 4).kind, value_kind::number);  // "day" is quoted text, no date
    // The part claims the whole sheet; the range is what it holds.
    EXPECT_EQ(v.extent().rows(), 1u);
    EXPECT_EQ(v.extent().cols(), 5u);
}

// Damage inside one sheet shows up when that sheet is read, not at opening. Reading "Last" after
// the failure also shows that a failed read doesn't spoil the workbook for later ones.
TEST(SheetreadWorkbook, OneBrokenSheetLeavesTheOthers) {
    auto book = open_ok(fixtures + "/one_bad_sheet.xlsx");
    ASSERT_TRUE(book);
    ASSERT_EQ(book->sheet_names().size(), 3u);
    EXPECT_TRUE(book->read_sheet(0).ok());
    auto broken = book->read_sheet(1);
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().reason.rfind("xl/worksheets/sheet2.xml is damaged at byte ", 0), 0u)
        << broken.error().reason;
    auto last = book->read_sheet("Last");
    ASSERT_TRUE(last.ok());
    EXPECT_EQ(last->values.get(0, 0).text, "hello");
    EXPECT_FALSE(book->read_sheet("Nowhere").ok());
}

TEST(SheetreadWorkbook, ChartSheetsAreNoSheets) {
    auto book = open_ok(fixtures + "/chart_sheet.xlsx");
    ASSERT_TRUE(book);
    // Indexes count only the listed sheets, so index 0 below is "Data" whether or not a chart
    // sheet comes before it in the file.
    ASSERT_EQ(book->sheet_names(), std::vector<std::string>{"Data"});
    auto s = book->read_sheet(0);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->values.get(0, 1).number, 2);
}

// Outside files: one row per file and cell.
struct outside_case {
    const char* file;
    const char* sheet;
    // Zero-based, so row 4, col 1 is cell B5.
    uint32_t row, col;
    value_kind kind;
    // Null skips the check, leaving only the kind compared.
    const char* text;  // the text, or the number written with %.17g
    // Null skips the check, while an empty string demands that the cell has no formula.
    const char* formula;
};

// Dates print as their bare serial, since the kind is compared separately. Seventeen digits tell
// any two doubles apart, so 5 gives "5" but 0.1 would give "0.10000000000000001".
std::string shown(const value& v) {
    if (v.kind == value_kind::number || v.kind == value_kind::date_time) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v.number);
        return buf;
    }
    if (v.kind == value_kind::boolean) return v.truth ? "TRUE" : "FALSE";
    return std::string(v.text);
}

TEST(SheetreadWorkbook, OutsideFiles) {
    const outside_case cases[] = {
        {"shared_formula_reversed.xlsx", "Sheet1", 4, 1, value_kind::number, "5", "A5"},
        {"issue_567_absolute_shared.xlsx", "Sheet1", 2, 4, value_kind::number, "0", "E$1"},
        {"column_row_ranges.xlsx", "Column ranges", 0, 2, value_kind::number, "0", "SUM(G:H)"},
        {"has_x000D_inline.xlsx", "Sheet1", 0, 0, value_kind::text, nullptr, ""},
        {"rph.xlsx", "Sheet1", 0, 0, value_kind::text, nullptr, ""},
        {"errors.xlsx", "Feuil1", 0, 0, value_kind::error, "#DIV/0!", nullptr},
        {"nonstandard-xml-ns-prefix.xlsx", "Sheet1", 0, 0, value_kind::text, nullptr, ""},
        {"issues.ods", "datatypes", 2, 0, value_kind::text, "ab", "CONCATENATE(\"a\",\"b\")"},
        {"issues.ods", "datatypes", 3, 0, value_kind::boolean, "FALSE", "A1>A2"},
        {"issues.ods", "datatypes", 5, 0, value_kind::iso_date_time, "2016-10-20T00:00:00", ""},
        {"issues.ods", "Sheet1", 1, 0, value_kind::number, "0", "B1+OneRange"},
        {"number_rows_repeated.ods", "Sheet1", 0, 0, value_kind::text, nullptr, ""},
    };
    for (const auto& c : cases) {
        // Tags each failure in this round with file and sheet, including one raised inside
        // open_ok.
        SCOPED_TRACE(std::string(c.file) + " " + c.sheet);
        auto book = open_ok(readers + c.file);
        ASSERT_TRUE(book);
        auto s = book->read_sheet(c.sheet);
        ASSERT_TRUE(s.ok()) << s.error().reason;
        value v = s->values.get(c.row, c.col);
        EXPECT_EQ(v.kind, c.kind) << c.row << "," << c.col;
        if (c.text) {
            EXPECT_EQ(shown(v), c.text);
        }
        if (c.formula) {
            EXPECT_EQ(s->formulas.get(c.row, c.col), c.formula);
        }
    }
}

TEST(SheetreadWorkbook, OutsideFilesThatFail) {
    // The cell limit is met only on reading the sheet, so opening succeeds here, whereas the
    // password-protected file below is refused at opening.
    auto dos = open_ok(readers + "issue_594_dos.ods");
    ASSERT_TRUE(dos);
    auto s = dos->read_sheet(0);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().reason, "it has more than 5,000,000 cells, the most QiroSheet opens");

    auto locked = open_workbook(readers + "pass_protected.ods");
    ASSERT_FALSE(locked.ok());
    EXPECT_EQ(locked.error().reason, "the workbook is password protected");

    // A binary workbook named .xlsx is not read as one.
    auto tmp = std::filesystem::temp_directory_path() / "sheetread_binary.xlsx";
    std::filesystem::copy_file(readers + "issues.xlsb", tmp,
                               std::filesystem::copy_options::overwrite_existing);
    auto misnamed = open_workbook(tmp.string());
    // Removed before the assertions so that a failing one leaves no file behind.
    std::filesystem::remove(tmp);
    ASSERT_FALSE(misnamed.ok());
    EXPECT_EQ(misnamed.error().reason, "it is an xlsb workbook, not an xlsx one");
}

// Every xlsx, xlsm and ods file of the outside corpora opens or fails with a
// reason, and every sheet reads or fails with one: never a crash.
TEST(SheetreadWorkbook, EveryOutsideFileAnswers) {
    size_t files = 0;
    for (const char* dir : {"/readers", "/poi", "/excel-calc"}) {
        std::filesystem::path root = std::string(QIRO_CORPUS) + dir;
        // Iterating a missing folder would throw, so absent corpora are skipped; the count at the
        // end fails the test if no folder supplied a file.
        if (!std::filesystem::exists(root)) continue;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
            auto ext = e.path().extension().string();
            if (ext != ".xlsx" && ext != ".xlsm" && ext != ".ods") continue;
            // Counted before opening, so refused files count too.
            ++files;
            auto book = open_workbook(e.path().string());
            if (!book) {
                EXPECT_FALSE(book.error().reason.empty()) << e.path();
                continue;
            }
            for (size_t i = 0; i < (*book)->sheet_names().size(); ++i) {
                auto s = (*book)->read_sheet(i);
                if (!s) {
                    EXPECT_FALSE(s.error().reason.empty()) << e.path();
                }
            }
        }
    }
    EXPECT_GT(files, 0u);
}

}  // namespace
