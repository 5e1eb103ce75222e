// The xls and xlsb readers: outside workbooks by value and formula text,
// the refusals, and record streams damaged on purpose.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../src/biff_formula.h"
#include "../src/xls_book.h"
#include "../src/xlsb_book.h"
#include "lo_expect.h"
#include "sheetread/workbook.h"

using namespace qiro::sheetread;
using namespace qiro::sheetread::detail;

namespace {

const std::string readers = std::string(QIRO_CORPUS) + "/readers/";
const std::string poi = std::string(QIRO_CORPUS) + "/poi/";

std::string shown(const value& v) {
    switch (v.kind) {
        case value_kind::empty: return "";
        case value_kind::number: {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.15g", v.number);
            return buf;
        }
        case value_kind::date_time: {
            char buf[48];
            std::snprintf(buf, sizeof buf, "date %.15g%s", v.number, v.duration ? " duration" : "");
            return buf;
        }
        case value_kind::boolean: return v.truth ? "TRUE" : "FALSE";
        case value_kind::error: return "error " + std::string(v.text);
        default: return std::string(v.text);
    }
}

// "B7" as (row 6, column 1).
std::pair<uint32_t, uint32_t> at(const std::string& ref) {
    uint32_t col = 0;
    size_t i = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') col = col * 26 + uint32_t(ref[i++] - 'A' + 1);
    return {uint32_t(std::stoul(ref.substr(i)) - 1), col - 1};
}

// A BIFF8 record: type, length, data.
void rec(std::vector<uint8_t>& out, uint16_t type, std::vector<uint8_t> data) {
    out.push_back(uint8_t(type));
    out.push_back(uint8_t(type >> 8));
    out.push_back(uint8_t(data.size()));
    out.push_back(uint8_t(data.size() >> 8));
    out.insert(out.end(), data.begin(), data.end());
}

std::vector<uint8_t> le(std::initializer_list<uint64_t> values, std::initializer_list<int> widths) {
    std::vector<uint8_t> out;
    auto w = widths.begin();
    for (uint64_t v : values) {
        for (int k = 0; k < *w; ++k) out.push_back(uint8_t(v >> (8 * k)));
        ++w;
    }
    return out;
}

std::vector<uint8_t> bof(uint16_t version, uint16_t kind) {
    return le({version, kind, 0, 0, 0, 0}, {2, 2, 2, 2, 4, 4});
}

// Globals with one worksheet "S" whose substream starts right after them,
// then the sheet's records as given.
std::vector<uint8_t> one_sheet_stream(const std::vector<uint8_t>& sheet_records, bool end = true) {
    std::vector<uint8_t> globals;
    rec(globals, 0x0809, bof(0x0600, 0x0005));
    size_t boundsheet_at = globals.size();
    rec(globals, 0x0085, le({0, 0, 0, 1, 0, 'S'}, {4, 1, 1, 1, 1, 1}));
    rec(globals, 0x000A, {});
    uint32_t pos = uint32_t(globals.size());
    std::memcpy(&globals[boundsheet_at + 4], &pos, 4);
    rec(globals, 0x0809, bof(0x0600, 0x0010));
    globals.insert(globals.end(), sheet_records.begin(), sheet_records.end());
    if (end) rec(globals, 0x000A, {});
    return globals;
}

}  // namespace

TEST(SheetreadXlsXlsb, OutsideWorkbooksByValueAndFormula) {
    struct row {
        std::string file, sheet, cell, value, formula;
    };
    const std::vector<row> rows = {
        {readers + "xls_formula.xls", "Sheet1", "A2", "20", "A1*2"},
        {readers + "xls_formula.xls", "Sheet1", "A3", "110", "2*Sheet2!A1"},
        {readers + "issues.xls", "datatypes", "A3", "ab", "CONCATENATE(\"a\",\"b\")"},
        {readers + "issues.xls", "datatypes", "A4", "FALSE", "A1>A2"},
        {readers + "issues.xls", "datatypes", "A6", "date 42663", ""},
        {readers + "issues.xls", "Sheet1", "A2", "0", "B1+OneRange"},
        {readers + "issues.xlsb", "datatypes", "A3", "ab", "CONCATENATE(\"a\",\"b\")"},
        {readers + "issues.xlsb", "Sheet1", "A2", "0", "B1+OneRange"},
        {readers + "issues.xlsb", "datatypes", "A6", "date 42663", ""},
        {readers + "date.xlsb", "Sheet1", "A1", "date 44197", ""},
        {readers + "date.xlsb", "Sheet1", "A3", "date 10.6320601851852 duration", ""},
        {readers + "sst_continue.xls", "Sheet1", "A10",
         "This is a long string with a serial number at the end 0010", ""},
        {poi + "3dFormulas.xls", "Sheet1", "A5", "S2-A1", "'S2'!A1"},
        {poi + "3dFormulas.xls", "Sheet1", "A7", "165", "SUM('Sh3'!A1:A4)"},
        {poi + "multibookFormulaA.xls", "ASheet1", "A2", "264", "[1]BSheet1!$B$2+2*A3"},
        {poi + "overlapSharedFormula.xls", "Sheet1", "D4", "4", "2+2"},
        {poi + "shared_formulas.xls", "Label", "A7", "IssuingParty", "B7"},
        {poi + "MatrixFormulaEvalTestData.xls", "Sheet1", "H10", "error #VALUE!", "MDETERM(B10:D12)"},
        {poi + "testVarious.xlsb", "mySheet1", "B14", "error #NAME?", "COS(NA)"},
        {poi + "sample.xlsb", "Sheet1", "B10", "4995", "SUM(B1:B9)"},
        // xlsb shared formulas (BrtShrFmla after the first cell) and array formulas
        {poi + "bug66682.xlsb", "test2", "C3", "FALSE", "B3"},
        {poi + "bug66682.xlsb", "test2", "C6", "abcd", "B6"},
        {poi + "bug66682.xlsb", "test2", "C9", "error #NAME?", "unknownFunction()"},
        {readers + "issue_182.xlsb", "formula_vals", "A2", "Ab", "_xlfn.CONCAT(\"A\",\"b\")"},
    };
    for (const row& r : rows) {
        auto book = open_workbook(r.file);
        ASSERT_TRUE(book) << r.file << ": " << book.error().reason;
        auto s = (*book)->read_sheet(r.sheet);
        ASSERT_TRUE(s) << r.file << " " << r.sheet << ": " << s.error().reason;
        auto [rw, cl] = at(r.cell);
        EXPECT_EQ(shown(s->values.get(rw, cl)), r.value) << r.file << " " << r.cell;
        EXPECT_EQ(s->formulas.get(rw, cl), r.formula) << r.file << " " << r.cell;
    }
}

TEST(SheetreadXlsXlsb, DateSystemAndSheetList) {
    for (const char* f : {"date_1904.xls", "date_1904.xlsb"}) {
        auto book = open_workbook(readers + f);
        ASSERT_TRUE(book) << f;
        EXPECT_TRUE((*book)->date1904()) << f;
    }
    auto book = open_workbook(readers + "date.xls");
    ASSERT_TRUE(book);
    EXPECT_FALSE((*book)->date1904());
    // Chart sheets hold no cells and are not listed.
    auto charts = open_workbook(readers + "xls_cross_sheet_chart.xls");
    ASSERT_TRUE(charts);
    for (const std::string& n : (*charts)->sheet_names()) EXPECT_EQ(n.find("Chart"), std::string::npos) << n;
}

// Which sheets are hidden and which was open when the file was saved (xls,
// xlsb, ods), as
// LibreOffice reads the same files (and, where the two disagree, Gnumeric:
// 12843-1.xls names sheet 6 open in its book window, LibreOffice takes
// another sheet's own flag).
TEST(SheetreadXlsXlsb, HiddenSheetsAndTheOpenOne) {
    using S = sheet_state;
    struct row {
        std::string file;
        std::vector<S> states;  // empty: every sheet shown
        std::optional<size_t> active;
    };
    const std::vector<row> rows = {
        {readers + "any_sheets.xls", {S::shown, S::hidden, S::very_hidden}, std::nullopt},
        {readers + "any_sheets.xlsb", {S::shown, S::hidden, S::very_hidden}, std::nullopt},
        {readers + "issues.xlsb", {}, 2},
        {poi + "45761.xls", {S::shown, S::hidden, S::very_hidden}, 0},  // LibreOffice has no very hidden
        {poi + "47034.xls", {}, 9},
        {poi + "53972.xls", {}, 2},
        {poi + "12843-1.xls", {}, 5},
        {readers + "any_sheets.ods", {S::shown, S::hidden, S::hidden, S::shown}, std::nullopt},  // no very hidden
        {readers + "issue127.ods", {}, 7},
    };
    for (const row& r : rows) {
        auto book = open_workbook(r.file);
        ASSERT_TRUE(book) << r.file;
        const auto& got = (*book)->sheet_states();
        ASSERT_EQ(got.size(), (*book)->sheet_names().size()) << r.file;
        std::vector<S> want = r.states.empty() ? std::vector<S>(got.size(), S::shown) : r.states;
        EXPECT_EQ(got, want) << r.file;
        auto active = (*book)->active_sheet();
        EXPECT_EQ(active.value_or(0), r.active.value_or(0)) << r.file;
    }
    // An xlsx leaves it to the package reader.
    auto xlsx = open_workbook(readers + "any_sheets.xlsx");
    ASSERT_TRUE(xlsx);
    EXPECT_TRUE((*xlsx)->sheet_states().empty());
}

TEST(SheetreadXlsXlsb, RefusalsSayWhy) {
    struct row {
        std::string file, reason_part;
    };
    const std::vector<row> rows = {
        {poi + "password.xls", password_advice},
        {readers + "pass_protected.xlsb", password_advice},
        {poi + "testEXCEL_95.xls", "Excel 95 or older"},
        {poi + "testEXCEL_4.xls", "Excel 4.0 or older"},
        {readers + "biff5_write.xls", "Excel 95 or older"},
        {readers + "too_small.xls", "not an xls workbook"},
    };
    for (const row& r : rows) {
        auto book = open_workbook(r.file);
        ASSERT_FALSE(book) << r.file;
        EXPECT_NE(book.error().reason.find(r.reason_part), std::string::npos)
            << r.file << ": " << book.error().reason;
    }
}

// Every xls and xlsb file of the outside corpus, damaged and hostile ones
// among them, opens or fails with a reason, and so does each of its sheets.
TEST(SheetreadXlsXlsb, EveryOutsideFileAnswers) {
    size_t opened = 0;
    for (const std::string& dir : {readers, poi}) {
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::string ext = e.path().extension().string();
            if (ext != ".xls" && ext != ".xlsb") continue;
            auto book = open_workbook(e.path().string());
            if (!book) {
                EXPECT_FALSE(book.error().reason.empty()) << e.path();
                continue;
            }
            ++opened;
            for (size_t i = 0; i < (*book)->sheet_names().size(); ++i) {
                auto s = (*book)->read_sheet(i);
                if (!s) {
                    EXPECT_FALSE(s.error().reason.empty()) << e.path();
                }
            }
        }
    }
    EXPECT_GT(opened, 50u);
}

TEST(SheetreadXlsXlsb, DamagedXlsStreams) {
    read_options opts;
    // A record that runs past the end of the stream ends the sheet with a reason.
    {
        std::vector<uint8_t> sheet;
        rec(sheet, 0x0203, le({0, 0, 0, 0x4008000000000000ull}, {2, 2, 2, 8}));
        sheet.push_back(0x03);
        sheet.push_back(0x02);
        sheet.push_back(0x40);
        sheet.push_back(0x00);  // a NUMBER record claiming 64 bytes
        auto book = open_xls_stream(one_sheet_stream(sheet, false), opts);
        ASSERT_TRUE(book);
        auto s = (*book)->read_sheet(0);
        ASSERT_FALSE(s);
        EXPECT_NE(s.error().reason.find("ends inside"), std::string::npos) << s.error().reason;
    }
    // A sheet with no EOF record.
    {
        std::vector<uint8_t> sheet;
        rec(sheet, 0x0203, le({0, 0, 0, 0x4008000000000000ull}, {2, 2, 2, 8}));
        auto book = open_xls_stream(one_sheet_stream(sheet, false), opts);
        ASSERT_TRUE(book);
        EXPECT_FALSE((*book)->read_sheet(0));
    }
    // Cells past the limit, short records, a shared string index past the
    // table, an unknown error code: the sheet either stops with the limit's
    // reason or leaves the bad cells out.
    {
        std::vector<uint8_t> sheet;
        rec(sheet, 0x0203, le({0, 0, 0, 0x4008000000000000ull}, {2, 2, 2, 8}));  // A1 = 3
        rec(sheet, 0x0203, le({1, 0}, {2, 2}));                                 // short
        rec(sheet, 0x00FD, le({2, 0, 0, 99}, {2, 2, 2, 4}));                    // no string 99
        rec(sheet, 0x0205, le({3, 0, 0, 0x63, 1}, {2, 2, 2, 1, 1}));            // no error 0x63
        rec(sheet, 0x0205, le({4, 0, 0, 0x07, 1}, {2, 2, 2, 1, 1}));            // #DIV/0!
        rec(sheet, 0x00BD, le({5, 0, 0, 2}, {2, 2, 2, 2}));                     // MULRK, no cells
        rec(sheet, 0x027E, le({6, 2, 0, (7u << 2) | 2}, {2, 2, 2, 4}));         // RK 7
        auto book = open_xls_stream(one_sheet_stream(sheet), opts);
        ASSERT_TRUE(book);
        auto s = (*book)->read_sheet(0);
        ASSERT_TRUE(s) << s.error().reason;
        EXPECT_EQ(s->values.size(), 3u);
        EXPECT_EQ(shown(s->values.get(0, 0)), "3");
        EXPECT_EQ(shown(s->values.get(4, 0)), "error #DIV/0!");
        EXPECT_EQ(shown(s->values.get(6, 2)), "7");
        read_options two;
        two.max_cells = 2;
        auto small = open_xls_stream(one_sheet_stream(sheet), two);
        ASSERT_TRUE(small);
        auto t = (*small)->read_sheet(0);
        ASSERT_FALSE(t);
        EXPECT_NE(t.error().reason.find("more than 2 cells"), std::string::npos) << t.error().reason;
    }
    // A sheet whose substream lies past the end of the stream.
    {
        std::vector<uint8_t> s;
        rec(s, 0x0809, bof(0x0600, 0x0005));
        rec(s, 0x0085, le({0x7FFFFFF0, 0, 0, 1, 0, 'S'}, {4, 1, 1, 1, 1, 1}));
        rec(s, 0x000A, {});
        auto book = open_xls_stream(s, opts);
        ASSERT_TRUE(book);
        EXPECT_FALSE((*book)->read_sheet(0));
    }
    // A shared string table that claims four billion strings holds what it has.
    {
        std::vector<uint8_t> s;
        rec(s, 0x0809, bof(0x0600, 0x0005));
        rec(s, 0x00FC, le({0xFFFFFFFF, 0xFFFFFFFF, 2, 0, 'h', 'i'}, {4, 4, 2, 1, 1, 1}));
        rec(s, 0x000A, {});
        EXPECT_TRUE(open_xls_stream(s, opts));
    }
    // Encrypted, and BIFF5, workbook streams are refused.
    {
        std::vector<uint8_t> s;
        rec(s, 0x0809, bof(0x0600, 0x0005));
        rec(s, 0x002F, le({1}, {2}));
        auto book = open_xls_stream(s, opts);
        ASSERT_FALSE(book);
        EXPECT_EQ(book.error().reason, password_advice);
        std::vector<uint8_t> old;
        rec(old, 0x0809, bof(0x0500, 0x0005));
        auto b5 = open_xls_stream(old, opts);
        ASSERT_FALSE(b5);
        EXPECT_NE(b5.error().reason.find("Excel 95"), std::string::npos);
        EXPECT_FALSE(open_xls_stream({}, opts));
    }
}

TEST(SheetreadXlsXlsb, XlsFormulaRecordsAndSharedFormulas) {
    // A1 = 1+1 with its cached result; A2:A3 share B1 (relative) through SHRFMLA,
    // whose record comes after the first cell, as Excel writes it.
    std::vector<uint8_t> sheet;
    auto formula = [&](uint16_t row, std::vector<uint8_t> tokens) {
        std::vector<uint8_t> d = le({row, 0, 0, 0x4000000000000000ull, 0, 0, tokens.size()},
                                    {2, 2, 2, 8, 2, 4, 2});
        d.insert(d.end(), tokens.begin(), tokens.end());
        rec(sheet, 0x0006, d);
    };
    formula(0, {0x1E, 1, 0, 0x1E, 1, 0, 0x03});
    formula(1, {0x01, 1, 0, 0, 0});
    {
        std::vector<uint8_t> d = le({1, 2, 0, 0, 0, 2, 5}, {2, 2, 1, 1, 1, 1, 2});
        for (uint8_t b : {0x2C, 0xFF, 0xFF, 0x01, 0xC0}) d.push_back(b);  // one row up, one right
        rec(sheet, 0x04BC, d);
    }
    formula(2, {0x01, 1, 0, 0, 0});
    // A formula whose result is a string takes it from the STRING record after it.
    {
        std::vector<uint8_t> d = le({3, 0, 0, 0xFFFF000000000000ull, 0, 0, 3},
                                    {2, 2, 2, 8, 2, 4, 2});
        for (uint8_t b : {0x17, 0x00, 0x00}) d.push_back(b);
        rec(sheet, 0x0006, d);
        rec(sheet, 0x0207, le({2, 0, 'o', 'k'}, {2, 1, 1, 1}));
    }
    auto book = open_xls_stream(one_sheet_stream(sheet), read_options{});
    ASSERT_TRUE(book);
    auto s = (*book)->read_sheet(0);
    ASSERT_TRUE(s) << s.error().reason;
    EXPECT_EQ(s->formulas.get(0, 0), "1+1");
    EXPECT_EQ(shown(s->values.get(0, 0)), "2");
    EXPECT_EQ(s->formulas.get(1, 0), "B1");
    EXPECT_EQ(s->formulas.get(2, 0), "B2");
    EXPECT_EQ(s->formulas.get(3, 0), "\"\"");
    EXPECT_EQ(shown(s->values.get(3, 0)), "ok");
}

TEST(SheetreadXlsXlsb, DamagedXlsbSheetParts) {
    read_options opts;
    auto run = [&](std::vector<uint8_t> b, const read_options& o) {
        return read_xlsb_sheet_bytes(b, o);
    };
    // BrtRowHdr row 2, BrtCellReal at column 1 = 2.5, then a record claiming more bytes than remain.
    std::vector<uint8_t> good = {0x00, 0x04, 2, 0, 0, 0, 0x05, 0x10, 1, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0x04, 0x40};
    auto s = run(good, opts);
    ASSERT_TRUE(s) << s.error().reason;
    EXPECT_EQ(shown(s->values.get(2, 1)), "2.5");
    std::vector<uint8_t> cut = good;
    cut.insert(cut.end(), {0x05, 0x7F, 1, 2});
    auto c = run(cut, opts);
    ASSERT_FALSE(c);
    EXPECT_NE(c.error().reason.find("ends inside a record"), std::string::npos);
    // A size of more than four bytes and a row past the sheet are damage.
    EXPECT_FALSE(run({0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, opts));
    EXPECT_FALSE(run({0x00, 0x04, 0xFF, 0xFF, 0xFF, 0x7F}, opts));
    // A string cell whose count runs past its record is left out.
    auto st = run({0x06, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}, opts);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->values.size(), 0u);
    read_options none;
    none.max_cells = 0;
    EXPECT_FALSE(run(good, none));
}

TEST(SheetreadXlsXlsb, SameValuesAsLibreOffice) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "soffice is not installed";
    }
    const std::vector<std::string> files = {
        readers + "issues.xls",      readers + "issues.xlsb",     readers + "sst_continue.xls",
        readers + "xls_formula.xls", readers + "any_sheets.xlsb", poi + "3dFormulas.xls",
        poi + "sample.xlsb",         poi + "shared_formulas.xls",
    };
    compare::expect_same_values(files, "sheetread_lo_compare_bin", {});
}

// Formula texts against LibreOffice's: it converts each xls to xlsx, whose
// formulas our xlsx reader gives; the two must agree cell by cell.
TEST(SheetreadXlsXlsb, SameFormulasAsLibreOffice) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "soffice is not installed";
    }
    const std::vector<std::string> files = {
        readers + "issues.xls",          readers + "xls_formula.xls",
        poi + "3dFormulas.xls",          poi + "shared_formulas.xls",
        poi + "overlapSharedFormula.xls", poi + "StringFormulas.xls",
    };
    auto dir = std::filesystem::temp_directory_path() / "sheetread_lo_formulas_bin";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string cmd = "cd '" + dir.string() + "' && soffice --headless -env:UserInstallation=file://" +
                      dir.string() + "/profile --convert-to xlsx --outdir '" + dir.string() + "'";
    for (const std::string& f : files) cmd += " '" + f + "'";
    ASSERT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0);
    // Excel quotes a sheet name that reads as a cell reference; LibreOffice does not.
    const std::set<std::string> known = {
        "3dFormulas Sheet1!A5: ours 'S2'!A1, LibreOffice S2!A1",
        "3dFormulas Sheet1!B5: ours 'S2'!B1, LibreOffice S2!B1",
        "3dFormulas Sheet1!A7: ours SUM('Sh3'!A1:A4), LibreOffice SUM(Sh3!A1:A4)",
    };
    for (const std::string& f : files) {
        std::string stem = std::filesystem::path(f).stem().string();
        auto ours = open_workbook(f);
        auto theirs = open_workbook((dir / (stem + ".xlsx")).string());
        ASSERT_TRUE(ours) << f;
        ASSERT_TRUE(theirs) << f << ": " << theirs.error().reason;
        ASSERT_EQ((*ours)->sheet_names(), (*theirs)->sheet_names()) << f;
        for (size_t i = 0; i < (*ours)->sheet_names().size(); ++i) {
            auto a = (*ours)->read_sheet(i);
            auto b = (*theirs)->read_sheet(i);
            ASSERT_TRUE(a && b) << f;
            std::map<std::pair<uint32_t, uint32_t>, std::pair<std::string, std::string>> cells;
            for (size_t k = 0; k < a->formulas.size(); ++k)
                cells[{a->formulas.row(k), a->formulas.col(k)}].first = a->formulas.at(k);
            for (size_t k = 0; k < b->formulas.size(); ++k)
                cells[{b->formulas.row(k), b->formulas.col(k)}].second = b->formulas.at(k);
            for (const auto& [pos, texts] : cells) {
                if (texts.first == texts.second) continue;
                std::string ref;
                append_cell(ref, pos.first, pos.second, false, false);
                std::string d = stem + " " + (*ours)->sheet_names()[i] + "!" + ref + ": ours " +
                                texts.first + ", LibreOffice " + texts.second;
                if (!known.count(d)) ADD_FAILURE() << d;
            }
        }
    }
    std::filesystem::remove_all(dir);
}
