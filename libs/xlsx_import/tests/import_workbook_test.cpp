// The import end to end on small packages made here and on the shared
// fixtures: the reply's records, the loss report, the failure sentences.

#include "xlsx_import/import_workbook.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdio>
#include <atomic>
#include <fstream>
#include <thread>

#include "import_state/running_import.h"

#include "exchange/reply.h"
#include "xlsx_import/package_losses.h"
#include "xlsx_import/package_reader.h"
#include "xlsx_import/format_looks.h"
#include "xlsx_import/workbook_results.h"
#include "reply_records.h"
#include "zip_maker.h"

namespace qiro::xlsx_import {
namespace {

using nlohmann::json;


// Runs the importer from package bytes to its answers and checks them at three levels: the JSON
// reply, the workbook record it is written from, and single helpers called directly. Many tests
// build a zip in memory, put it on disk through temp_file, because the import takes a path, and
// then call import_reply or import_workbook. Others read files below the two directories named by
// QIRO_XLSX_FIXTURES and QIRO_CORPUS. Loss texts and failure sentences are compared word for word,
// so rewording one in the importer means changing it here too.
std::string zip_fixture(const char* name) {
    return std::string(QIRO_XLSX_FIXTURES) + "/" + name;
}

// Owns one file in a new directory of its own, so the file can have exactly the name a test asks
// for and two tests using the same name do not meet. The file lives as long as the object, so a
// test holds it as a local while it reads the path.
struct temp_file {
    std::string path;
    temp_file(const std::string& name, const std::string& bytes) {
        // mkdtemp writes the generated letters over the six X's in place, so the template has to
        // be a writable array and not a pointer to a literal.
        char dir[] = "/tmp/xlsx_import_testXXXXXX";
        path = std::string(mkdtemp(dir)) + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the constructor returns and an import can open the path at once.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~temp_file() {
        // The file goes first, because rmdir removes only an empty directory. The directory is the
        // path up to its last slash.
        std::remove(path.c_str());
        rmdir(path.substr(0, path.rfind('/')).c_str());
    }
};

// Only the workbook part has a type of its own here. Sheets fall under the plain xml default, and
// the tests still expect them to be read.
const char* content_types = R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>)";

// Wraps rows in a worksheet. The two optional texts go on either side of sheetData because the
// format fixes the order of a sheet's children: views and default row height come before the
// cells, merges after them.
std::string sheet_xml(const std::string& data, const std::string& before = "", const std::string& after = "") {
    return R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
           before + "<sheetData>" + data + "</sheetData>" + after + "</worksheet>";
}

// A workbook of two sheets with values, formulas, names, a pane, merges and
// parts no reader takes.
std::string rich_package() {
    zip::testing::maker m;
    m.add("[Content_Types].xml", content_types);
    m.add("_rels/.rels", R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
    // Each defined name ends up somewhere else or in another form: Prices and Rate stay as text,
    // Bad is a loss because it reads a table column, Print_Titles becomes the repeated rows and
    // columns of Data, _FilterDatabase is counted as a built-in name, and Local becomes a cell
    // position on its sheet.
    m.add("xl/workbook.xml", R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><workbookPr date1904="1"/><sheets><sheet name="Data" sheetId="1" r:id="rId1"/><sheet name="Hidden" sheetId="2" state="hidden" r:id="rId2"/></sheets><definedNames><definedName name="Prices">Data!$A$1:$B$2</definedName><definedName name="Rate">0.25</definedName><definedName name="Bad">Table1[Amount]</definedName><definedName name="_xlnm.Print_Titles" localSheetId="0">Data!$1:$2,Data!$A:$B</definedName><definedName name="_xlnm._FilterDatabase" localSheetId="1" hidden="1">Hidden!$A$1:$A$3</definedName><definedName name="Local" localSheetId="0">Data!$C$3</definedName></definedNames></workbook>)");
    // One target is relative to xl/ and the other starts at the package root with a slash. Both
    // forms have to lead to a part in xl/worksheets/.
    m.add("xl/_rels/workbook.xml.rels", R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/></Relationships>)");
    // The five cells cover one conversion each: a plain number, an inline string that looks like a
    // number, a formula with a prefixed function name, an error value, and a formula reading
    // another workbook.
    m.add("xl/worksheets/sheet1.xml",
          sheet_xml(R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1" t="inlineStr"><is><t>00123</t></is></c><c r="C1"><f>_xlfn.XLOOKUP(A1,A:A,B:B)</f><v>1</v></c></row><row r="2"><c r="A2" t="e"><v>#N/A</v></c><c r="B2"><f>[2]Other!A1</f><v>5</v></c></row>)",
                    R"(<sheetViews><sheetView workbookViewId="0"><pane ySplit="1" topLeftCell="A2" state="frozen"/></sheetView></sheetViews><sheetFormatPr defaultRowHeight="15" customHeight="1"/>)",
                    R"(<mergeCells count="1"><mergeCell ref="D1:E2"/></mergeCells>)"));
    m.add("xl/worksheets/sheet2.xml", sheet_xml(R"(<row r="1"><c r="A1" t="b"><v>1</v></c></row>)"));
    // From here on come parts that are expected in the loss report. Their bytes are not a real
    // picture, macro project or driver setting, and the report has to name them all the same.
    m.add("xl/media/image2.png", "not a picture");
    m.add("xl/vbaProject.bin", "macro bytes");
    m.add("xl/printerSettings/printerSettings1.bin", "driver");
    m.add("customXml/item1.xml", "<a/>");
    m.add("xl/webextensions/webextension1.xml", "<a/>");
    m.add("docProps/core.xml", R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/"><dc:title>Plan &amp; budget</dc:title><dc:creator>Ana</dc:creator><dcterms:created>2024-01-02T03:04:05Z</dcterms:created></cp:coreProperties>)");
    return m.build();
}

// Imports a file and parses the reply. A failure is recorded with its sentence and gives a null
// json, on which the caller's next check fails. ASSERT cannot be used here, since it returns
// without a value.
json reply_of(const std::string& path) {
    auto text = import_reply(path, false);
    EXPECT_TRUE(text.ok()) << (text ? "" : text.sentence());
    return text ? testing::reply_records(text.value()) : json();
}

// Finds a loss by its exact text. The pointer leads into the reply, so the reply has to outlive
// it. A null result means the loss was not reported, which tests also use to prove that something
// is absent.
const json* loss(const json& reply, const std::string& what) {
    for (const auto& l : reply["lost"])
        if (l["what"] == what) return &l;
    return nullptr;
}

// Follows rich_package through the whole import and checks where each piece of it arrives. Indexes
// in the reply count from 0, while the references in the package count from 1.
TEST(ImportWorkbook, PackageEndToEnd) {
    temp_file f("rich.xlsx", rich_package());
    json r = reply_of(f.path);
    ASSERT_EQ(r["kind"], "xlsx");
    ASSERT_EQ(r["sheets"].size(), 2u);
    const json& data = r["sheets"][0];
    EXPECT_EQ(data["name"], "Data");
    EXPECT_EQ(data["frozen"], json::parse(R"({"rows":1,"cols":0})"));
    // D1:E2 comes out as first column, first row, last column, last row: D is 3, row 1 is 0, E is
    // 4, row 2 is 1.
    EXPECT_EQ(data["merges"], json::parse("[[3,0,4,1]]"));
    // The first sheet's own 20 px rows become the workbook's default, so
    // only the sheet without its own gets the program's 20.
    EXPECT_TRUE(data["default_row_px"].is_null());
    EXPECT_EQ(r["sheets"][1]["default_row_px"], 20);
    // The 15 points of defaultRowHeight are 20 px at 96 px to the inch: 15 * 96 / 72 = 20.
    EXPECT_EQ(r["defaults"]["row_height_px"], 20);
    EXPECT_EQ(data["page"]["repeat_rows"], json::parse("[0,1]"));
    EXPECT_EQ(data["page"]["repeat_cols"], json::parse("[0,1]"));
    std::vector<std::string> srcs;
    for (const auto& c : data["cells"]) srcs.push_back(c["src"]);
    // The sources come in reading order. The string gets an apostrophe so that it stays text with
    // its leading zeros, the _xlfn. prefix is dropped, the error is kept as its text, and the
    // formula reading workbook [2] is replaced by its last value, 5.
    EXPECT_EQ(srcs, (std::vector<std::string>{"1", "'00123", "=XLOOKUP(A1,A:A,B:B)", "#N/A", "5"}));
    // A formula that is kept also carries the value saved with it, next to its source.
    EXPECT_EQ(data["cells"][2]["value"], 1);
    EXPECT_TRUE(r["sheets"][1]["hidden"]);
    EXPECT_EQ(r["sheets"][1]["cells"][0]["src"], "TRUE");

    // Local belongs to one sheet and points at $C$3, so it arrives as a rectangle with both
    // corners at column 2, row 2 and no text. The two workbook-wide names arrive in calc as the
    // text they were defined with.
    EXPECT_EQ(r["names"], json::parse(R"([{"name":"Local","sheet":"Data","c1":2,"r1":2,"c2":2,"r2":2,"text":null}])"));
    EXPECT_EQ(r["calc"]["xnames"], json::parse(R"([{"name":"Prices","sheet":null,"text":"Data!$A$1:$B$2"},{"name":"Rate","sheet":null,"text":"0.25"}])"));
    EXPECT_EQ(r["title"], "Plan & budget");
    EXPECT_EQ(r["author"], "Ana");
    EXPECT_EQ(r["created"], "2024-01-02T03:04:05Z");

    // One row for each expected loss. The two parts with no kind of their own share a single
    // entry, with count 2 and both paths as its detail.
    struct want {
        const char* what;
        int count;
        const char* detail;
    } wants[] = {
        {"defined names QiroSheet has no place for", 1, "Bad"},
        {"filter ranges and other built-in names", 1, ""},
        {"pictures", 1, ""},
        {"macros", 1, ""},
        {"printer driver settings", 1, ""},
        {"other content in the file", 2, "customXml/item1.xml, xl/webextensions/webextension1.xml"},
        {"error values (#DIV/0! and the like), read as text", 1, ""},
        {"formulas that read other workbooks, kept as their last values", 1, ""},
    };
    for (const auto& w : wants) {
        const json* l = loss(r, w.what);
        // This has to be an ASSERT: the pointer is dereferenced on the following lines, and a
        // missing loss gives null.
        ASSERT_NE(l, nullptr) << w.what;
        EXPECT_EQ((*l)["count"], w.count) << w.what;
        EXPECT_EQ((*l)["detail"], w.detail) << w.what;
        EXPECT_EQ((*l)["kept"], false) << w.what;
    }
    // This loss belongs to the kinds read for values only, and a package whose formatting, panes
    // and names are read must not report it.
    EXPECT_EQ(loss(r, "cell formatting, column widths, row heights, frozen panes and names (this kind of file is read for its values and formulas only)"), nullptr);
}

// The size limit works only if the counted size is the written size. The test therefore compares
// both for the same workbook and then sets the limit right at the edge: n bytes pass and n - 1 are
// refused.
TEST(ImportWorkbook, ReplyIsCountedExactlyAndGuarded) {
    temp_file f("rich.xlsx", rich_package());
    auto book = import_workbook(f.path, false);
    ASSERT_TRUE(book.ok());
    auto text = import_reply(f.path, false);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text->size(), exchange::count_reply(book.value()));
    // The text comes from one import of the file and the record from another, so this also
    // requires that importing the same file twice gives identical bytes.
    EXPECT_EQ(text.value(), exchange::write_reply(book.value()));

    uint64_t n = text->size();
    EXPECT_TRUE(import_reply(f.path, false, n).ok());
    auto refused = import_reply(f.path, false, n - 1);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.sentence(), *exchange::reply_too_large_count(n, n - 1));
    // A limit the first sheet passes already stops the import there.
    auto early = import_workbook(f.path, false, 10);
    ASSERT_FALSE(early.ok());
    // rfind with position 0 can match only at the start, so this tests the beginning of the
    // sentence and leaves the figures after it open.
    EXPECT_EQ(early.sentence().rfind("this workbook is too large for the window to open", 0), 0u);
}

// These files are refused as a whole: the import returns a sentence and no workbook. Some
// sentences begin with the path, so those rows build their expected text from it.
TEST(ImportWorkbook, Failures) {
    const std::string not_zip = zip_fixture("not_zip.xlsx");
    // The wide sheet's figure is the full grid: 16,384 columns up to XFD times 1,048,576 rows is
    // 17,179,869,184 cells, far above the 20,000,000 that are opened.
    struct row {
        std::string path;
        std::string sentence;
    } rows[] = {
        {not_zip, not_zip + ": not a readable zip package: there is no end-of-directory record at its end"},
        {zip_fixture("encrypted.xlsx"),
         "This workbook is password protected. Remove the password in Excel and open it again."},
        {std::string(QIRO_CORPUS) + "/readers/pass_protected.xlsx",
         "This workbook is password protected. Remove the password in Excel and open it again."},
        {zip_fixture("big_part.xlsx"),
         "too large: The part xl/worksheets/sheet1.xml unpacks to 200 MB (the limit is 128 MB)."},
        {zip_fixture("wide_area.xlsx"),
         "The sheet Sheet1 has cells from A1 to XFD1048576, a used area of 17,179,869,184 cells, and the "
         "most QiroSheet opens is 20,000,000. The file is not opened."},
        {"/nonexistent/book.xlsx", "/nonexistent/book.xlsx: No such file or directory"},
    };
    for (const auto& r : rows) {
        auto got = import_workbook(r.path, false);
        ASSERT_FALSE(got.ok()) << r.path;
        EXPECT_EQ(got.sentence(), r.sentence);
    }
}

// One unreadable sheet does not fail the workbook. It is left out of the sheets and described in
// problems under its name, and the other sheet still arrives.
TEST(ImportWorkbook, SheetsThatCannotBeRead) {
    zip::testing::maker m;
    m.add("[Content_Types].xml", content_types);
    m.add("xl/workbook.xml", R"(<workbook xmlns:r="r"><sheets><sheet name="Good" r:id="rId1"/><sheet name="Broken" r:id="rId2"/></sheets></workbook>)");
    // These relationships carry no Type, so a sheet has to be found through its r:id alone.
    m.add("xl/_rels/workbook.xml.rels", R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Target="worksheets/sheet2.xml"/></Relationships>)");
    m.add("xl/worksheets/sheet1.xml", sheet_xml(R"(<row r="1"><c r="A1"><v>2</v></c></row>)"));
    // The text breaks off inside a tag, so the XML of this sheet cannot be parsed to its end.
    m.add("xl/worksheets/sheet2.xml", "<worksheet><sheetData><row><c r=");
    // The extension is in capitals on purpose: the kind must still come out as xlsx, which the
    // last check of this test confirms.
    temp_file f("Book1.XLSX", m.build());
    auto got = import_workbook(f.path, false);
    ASSERT_TRUE(got.ok()) << got.sentence();
    ASSERT_EQ(got->sheets.size(), 1u);
    EXPECT_EQ(got->sheets[0].name, "Good");
    ASSERT_EQ(got->problems.size(), 1u);
    EXPECT_EQ(got->problems[0].rfind("sheet Broken: ", 0), 0u);
    EXPECT_EQ(got->kind, "xlsx");
}

// The saved active tab names a sheet of the workbook; the reply counts it
// among the sheets that were read, so a sheet that could not be read does
// not move it onto its neighbour.
TEST(ImportWorkbook, SavedActiveSheetAmongTheSheetsRead) {
    // The tab is kept as text, not as a number, so that a value like x can be written into the
    // workbook.
    struct row {
        const char* tab;
        int broken;  // the sheet that cannot be read, -1 for none
        std::optional<std::uint32_t> active;
    };
    // With tab 2 and sheet 1 broken, A and C remain and C moves to position 1. With tab 1 and
    // sheet 1 broken, the open sheet itself is gone. With tab 1 and sheet 0 broken, B moves to
    // position 0, and the first position is reported as no active sheet, just like tab 0. Tab 9 is
    // past the three sheets and x is no number.
    const row table[] = {
        {"2", -1, 2}, {"2", 1, 1}, {"1", 1, {}}, {"1", 0, {}}, {"9", -1, {}}, {"0", -1, {}}, {"x", -1, {}},
    };
    for (const auto& t : table) {
        zip::testing::maker m;
        m.add("[Content_Types].xml", content_types);
        m.add("xl/workbook.xml", std::string(R"(<workbook xmlns:r="r"><bookViews><workbookView activeTab=")") + t.tab +
                                     R"("/></bookViews><sheets><sheet name="A" r:id="rId1"/><sheet name="B" r:id="rId2"/>)"
                                     R"(<sheet name="C" r:id="rId3"/></sheets></workbook>)");
        m.add("xl/_rels/workbook.xml.rels",
              R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Target="worksheets/sheet2.xml"/><Relationship Id="rId3" Target="worksheets/sheet3.xml"/></Relationships>)");
        // The loop counts from 0 to match broken, while the part names count from 1, so broken 1
        // damages sheet2.xml.
        for (int i = 0; i < 3; ++i)
            m.add("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
                  i == t.broken ? std::string("<worksheet><sheetData><row><c r=")
                                : sheet_xml(R"(<row r="1"><c r="A1"><v>2</v></c></row>)"));
        temp_file f("tabs.xlsx", m.build());
        auto got = import_workbook(f.path, false);
        ASSERT_TRUE(got.ok()) << got.sentence();
        // calc is optional itself. A workbook without it counts as one with no active sheet.
        std::optional<std::uint32_t> active = got->calc ? got->calc->active : std::nullopt;
        EXPECT_EQ(active, t.active) << t.tab << " " << t.broken;
    }
}

// A second thread waits until the import says it is reading a sheet and then cancels it. The stage
// and the cancel command take no argument saying which import is meant, so they act on the one
// that is running.
TEST(ImportWorkbook, CancelStopsAtTheNextSheet) {
    std::string rows;
    // Three sheets of 40,000 rows each make the reading long enough for the other thread to see
    // the stage text while it is there.
    for (int r = 1; r <= 40000; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
                std::to_string(r) + "</v></c></row>";
    zip::testing::maker m;
    m.add("[Content_Types].xml", content_types);
    m.add("xl/workbook.xml", R"(<workbook xmlns:r="r"><sheets><sheet name="S1" r:id="rId1"/><sheet name="S2" r:id="rId2"/><sheet name="S3" r:id="rId3"/></sheets></workbook>)");
    m.add("xl/_rels/workbook.xml.rels", R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Target="worksheets/sheet2.xml"/><Relationship Id="rId3" Target="worksheets/sheet3.xml"/></Relationships>)");
    for (int i = 1; i <= 3; ++i) m.add("xl/worksheets/sheet" + std::to_string(i) + ".xml", sheet_xml(rows));
    temp_file f("three.xlsx", m.build());
    // Ends the wait when the import returns before the stage was seen. Without it the other thread
    // could spin forever and the join would hang. It is atomic because both threads use it.
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        // Cancel as soon as a sheet is being read, as the page's button would.
        while (!done && import::import_stage().rfind("Reading sheet", 0) != 0) std::this_thread::yield();
        (void)import::cancel_import_command();
    });
    auto got = import_workbook(f.path, false);
    // Has to be set before the join, since the other thread may still be waiting for it.
    done = true;
    canceller.join();
    ASSERT_FALSE(got.ok());
    // A cancelled import is a failure with this one word. The sheets read up to then are not
    // handed out.
    EXPECT_EQ(got.sentence(), "cancelled");
}

// An ods file takes the path for values only: its kind is binary, it has no names and no calc, and
// its first loss says what was not read.
TEST(ImportWorkbook, ValuesOnlyKinds) {
    auto got = import_workbook(std::string(QIRO_CORPUS) + "/readers/date.ods", false);
    ASSERT_TRUE(got.ok()) << got.sentence();
    EXPECT_EQ(got->kind, "binary");
    EXPECT_TRUE(got->names.empty());
    EXPECT_FALSE(got->calc);
    ASSERT_FALSE(got->lost.empty());
    EXPECT_EQ(got->lost[0].what,
              "cell formatting, column widths, row heights, frozen panes and names (this kind of file is read for its values and formulas only)");
    EXPECT_EQ(got->lost[0].count, 1u);
    // Its dates and times are Excel's day counts, as the other programs show them, not their ISO texts.
    ASSERT_FALSE(got->sheets.empty());
    // Looks cells up by column and row, in that order. The map holds pointers into the imported
    // workbook, so it must not outlive it.
    std::map<std::pair<uint32_t, uint32_t>, const exchange::XlsxCell*> at;
    for (const auto& cell : got->sheets[0].cells) at[{cell.c, cell.r}] = &cell;
    // 44197 is 1 January 2021. The second row is the same day at 10:10:10, which is 36,610 of
    // 86,400 seconds, or 0.42372685. The third is that time alone: it gets no date look and is
    // counted under the second loss.
    struct row {
        uint32_t r;
        const char* src;
        bool date;
    } rows[] = {{0, "44197", true}, {1, "44197.423726851855", true}, {2, "0.4237268518518518", false}};
    for (const auto& w : rows) {
        // Checked before the lookup below, because operator[] would insert a null pointer for a
        // cell that is not there.
        ASSERT_TRUE(at.count({0, w.r})) << w.r;
        const auto* cell = at[{0, w.r}];
        EXPECT_EQ(cell->source(), w.src) << w.r;
        EXPECT_EQ(cell->look() != nullptr, w.date) << w.r;
    }
    ASSERT_EQ(got->lost.size(), 2u);
    EXPECT_EQ(got->lost[1].what, "times of day and durations, read as numbers");
}

// A date is the day Excel shows whichever day the file counts from: the
// 1904 books hold 1,462 fewer days for the same dates and times.
TEST(ImportWorkbook, ValuesOnlyKindsCountDatesFromTheirBooksFirstDay) {
    // The same dates saved in two formats, each with both ways of counting days. All four files
    // have to give the same numbers.
    for (const char* file : {"/readers/date.xls", "/readers/date_1904.xls", "/readers/date.xlsb",
                             "/readers/date_1904.xlsb"}) {
        auto got = import_workbook(std::string(QIRO_CORPUS) + file, false);
        ASSERT_TRUE(got.ok()) << got.sentence();
        ASSERT_FALSE(got->sheets.empty()) << file;
        std::map<std::pair<uint32_t, uint32_t>, const exchange::XlsxCell*> at;
        for (const auto& cell : got->sheets[0].cells) at[{cell.c, cell.r}] = &cell;
        // The expected sources are 44197 and 44198. In a 1904 book the first of them is stored as
        // 44197 - 1462 = 42735, so passing the stored number through would fail here.
        for (uint32_t r : {0u, 1u}) {
            auto hit = at.find({0, r});
            ASSERT_NE(hit, at.end()) << file << " row " << r;
            EXPECT_EQ(hit->second->source(), std::to_string(44197 + r)) << file << " row " << r;
        }
    }
}

// A kind read for its values still says which sheets are hidden and which
// was open, so the workbook opens on a sheet that shows.
TEST(ImportWorkbook, ValuesOnlyKindsKeepHiddenSheetsAndTheOpenOne) {
    // The length of hidden also fixes how many sheets have to be read, because the marks are
    // compared as one string.
    struct row {
        const char* file;
        const char* hidden;  // per sheet: . shown, h hidden, v very hidden
        std::optional<std::uint32_t> active;
    };
    // Active positions count from 0: 7 is the last of eight sheets and 9 the last of ten. The ods
    // rows have no v, as that format knows only shown and not shown.
    const row table[] = {
        {"/readers/any_sheets.xlsb", ".hv", {}},
        {"/readers/any_sheets.xls", ".hv", {}},
        {"/readers/any_sheets.ods", ".hh.", {}},
        {"/readers/issue127.ods", "........", 7},
        {"/readers/issues.xlsb", "......", 2},
        {"/poi/47034.xls", "..........", 9},
    };
    for (const auto& t : table) {
        auto got = import_workbook(std::string(QIRO_CORPUS) + t.file, false);
        ASSERT_TRUE(got.ok()) << got.sentence();
        std::string marks;
        // very_hidden is asked first, so a sheet that carries both marks comes out as v.
        for (const auto& s : got->sheets) marks += s.very_hidden ? 'v' : s.hidden ? 'h' : '.';
        EXPECT_EQ(marks, t.hidden) << t.file;
        EXPECT_EQ(got->calc ? got->calc->active : std::nullopt, t.active) << t.file;
    }
}

// A part's path leads to one of three answers: a loss text, an empty text for parts such as the
// calculation chain that have no loss to name, or nullopt for a part without a kind of its own.
// The folder can outweigh the file name: vbaproject.png below media counts as a picture.
TEST(PackageLosses, PartKinds) {
    struct row {
        const char* name;
        std::optional<std::string_view> kind;
    } rows[] = {
        {"xl/vbaproject.bin", "macros"},
        {"xl/embeddings/vbaproject1.bin", "macros"},
        {"xl/media/vbaproject.png", "pictures"},
        {"xl/chartsheets/sheet1.xml", "chart sheets"},
        {"xl/chartsheets/_rels/sheet1.xml.rels", ""},
        {"xl/printersettings/printersettings1.bin", "printer driver settings"},
        {"xl/connections.xml", "data connections"},
        {"xl/pivottables/pivottable1.xml", "pivot tables"},
        {"xl/slicers/slicer1.xml", "slicers and timelines"},
        {"xl/externallinks/externallink1.xml", "links to other workbooks"},
        {"xl/calcchain.xml", ""},
        {"customxml/item1.xml", std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(part_loss_kind(r.name), r.kind) << r.name;
    std::vector<std::string> ten;
    // The names are added from p9 down to p0, so the result shows that they are sorted. Eight are
    // listed and the other 10 - 8 = 2 are only counted.
    for (int i = 9; i >= 0; --i) ten.push_back("p" + std::to_string(i));
    EXPECT_EQ(other_content_place(ten), "p0, p1, p2, p3, p4, p5, p6, p7, and 2 more");
}

// Print settings are saved as defined names. Titles are parsed on their own first, then a mixed
// list goes through keep_defined_names, which puts print areas on their sheets, returns the names
// it keeps and adds the rest to the report.
TEST(WorkbookResults, PrintTitlesAndNames) {
    auto t = read_print_titles("Sheet1!$1:$2,Sheet1!$A:$B");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->rows, (exchange::index_pair{0, 1}));
    EXPECT_EQ(t->cols, (exchange::index_pair{0, 1}));
    // A second range of rows has no place beside the first, and the cell range on the next line is
    // neither whole rows nor whole columns. In both cases there is no result at all, not a partial
    // one.
    EXPECT_FALSE(read_print_titles("Sheet1!$1:$2,Sheet1!$3:$4"));
    EXPECT_FALSE(read_print_titles("Sheet1!$A$1:$B$2"));

    std::vector<PackageSheet> sheets(3);
    sheets[0].name = "Sheet1";
    // The comma is part of the quoted name. Splitting a print area at every comma would break this
    // sheet's reference in two.
    sheets[1].name = "Costs, 2024";
    sheets[2].name = "Sheet3";
    xlsx::LossReport report;
    // The flag at the start says whether the name belongs to a sheet, and the number after it says
    // which. The long text has 8,193 characters, one more than Excel allows in a formula.
    std::vector<defined_name_entry> entries = {
        {true, 1, "_xlnm.Print_Area", "'Costs, 2024'!$A$1:$D$20"},
        {true, 0, "_xlnm.Print_Area", "Sheet1!$A$1:$B$2,Sheet1!$D$1:$E$2"},
        {false, 0, "Total", "Sheet2!$B$10"},
        {false, 0, "Ext", "[1]Prices!$A$1"},
        {false, 0, "Long", std::string(8193, '1')},
    };
    auto names = keep_defined_names(entries, 3, sheets, 0, report);
    ASSERT_TRUE(sheets[1].page && sheets[1].page->print_area);
    // $A$1:$D$20 becomes columns 0 to 3 and rows 0 to 19, stored as first column, first row, last
    // column, last row.
    EXPECT_EQ(*sheets[1].page->print_area, (exchange::rect{0, 0, 3, 19}));
    // Total is the only name returned. It stays although no sheet here is called Sheet2, since
    // names are kept as text.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].text, "Sheet2!$B$10");
    auto lost = xlsx::finish_loss_report(report);
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_EQ(lost[0].what, "defined names QiroSheet has no place for");
    EXPECT_EQ(lost[0].detail, "Ext, Long");
    EXPECT_EQ(lost[1].what, "print areas or repeated rows that could not be kept (several parts)");
    // Sheet1 had two print areas and there is room for one rectangle, so the loss names the sheet.
    EXPECT_EQ(lost[1].detail, "Sheet1");
    // The same Ext name that was lost above with 0 as the fourth argument is kept with 1, which is
    // enough for its [1] reference.
    EXPECT_EQ(keep_defined_names({{false, 0, "Ext", "[1]Prices!$A$1"}}, 3, sheets, 1, report).size(), 1u);
}

// Checks the cap on named styles, the built-in palette, and when a default font is worth
// reporting.
TEST(WorkbookResults, NamedStylesAndDefaults) {
    Styles styles;
    for (int i = 0; i < 600; ++i) styles.cell_styles.push_back({"Style " + std::to_string(i), 0, 1});
    styles.cell_styles.push_back({"NORMAL", 0, 7});
    styles.cell_styles.push_back({"Plain", 0, 0});
    std::optional<exchange::Calc> calc;
    xlsx::LossReport report;
    palette colors = make_palette(styles);
    // These styles bring no colours of their own, so position 2 is the red of Excel's standard
    // palette.
    EXPECT_EQ(colors[2], "#ff0000");
    keep_named_styles(styles, ColourTables{{}, colors}, calc, report);
    ASSERT_TRUE(calc);
    EXPECT_EQ(calc->styles.size(), 512u);
    ASSERT_EQ(report.entries.size(), 1u);
    // 600 - 512 = 88. NORMAL and Plain are set aside without being counted; otherwise the figure
    // would be 90.
    EXPECT_EQ(report.entries[0].count, 88u);

    styles.fonts = {{std::nullopt, "Calibri", "11.0"}};
    // Calibri at 11 gives no defaults at all, even though the size is written as 11.0. The size
    // has to be compared as a number, not as text.
    EXPECT_FALSE(workbook_defaults(styles, {}));
    styles.fonts = {{std::nullopt, "Calibri Light", "10.5"}};
    auto d = workbook_defaults(styles, {});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->font_name, "Calibri Light");
    EXPECT_EQ(d->font_size, 10.5);
}

// Extensions and part names are stored in lower case, and part names lose their leading slash.
// When two defaults differ only in letter case, the later one wins. An override without a content
// type is dropped, which leaves one entry.
TEST(KeepState, ContentTypes) {
    KeepState s;
    read_content_types_text(R"(<Types><Default Extension="PNG" ContentType="image/png"/><Default Extension="png" ContentType="image/x-png"/><Override PartName="/xl/Charts/Chart1.xml" ContentType="chart"/><Override PartName="/x.xml"/></Types>)", s);
    EXPECT_EQ(s.types.defaults["png"], "image/x-png");
    EXPECT_EQ(s.types.overrides["xl/charts/chart1.xml"], "chart");
    EXPECT_EQ(s.types.overrides.size(), 1u);
}

// The reader has its own sentence for the file that import_workbook refuses in other words in the
// Failures test. Both wordings are fixed by tests.
TEST(PackageReader, NotAZipPackage) {
    const std::string not_zip = zip_fixture("not_zip.xlsx");
    auto got = package_reader(not_zip);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.sentence(), not_zip + " is not a zip package: there is no end-of-directory record at its end");
}

TEST(PackageReader, TableNames) {
    // A table name must not read as a cell reference. A1 and XFD100 are cells, while R1C1, r and C
    // are row and column notation. A backslash may start a name, but not with just a single letter
    // after it.
    for (const char* ok : {"Sales", "_t1", "Table.2", "\\ab"}) EXPECT_TRUE(is_valid_table_name(ok)) << ok;
    for (const char* no : {"", "A1", "R1C1", "r", "C", "\\a", "1abc", "a b", "XFD100"})
        EXPECT_FALSE(is_valid_table_name(no)) << no;
}

// A styled package: the named styles with their looks, the default font,
// and the palette, theme and rich strings read before the sheets.
std::string styled_package(const std::string& strings) {
    // The strings argument is the inside of the shared string table, so each test chooses between
    // plain and rich entries while the rest of the package stays the same.
    zip::testing::maker m;
    m.add("[Content_Types].xml", content_types);
    m.add("xl/workbook.xml", R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>)");
    // The string table is not at its usual path, so it can be found only through this
    // relationship. The theme and styles parts have no relationship here and are still expected to
    // be read.
    m.add("xl/_rels/workbook.xml.rels", R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/></Relationships>)");
    m.add("xl/worksheets/sheet1.xml", sheet_xml(R"(<row r="1"><c r="A1" t="s" s="1"><v>0</v></c><c r="B1" s="2"><v>45000</v></c></row>)"));
    m.add("xl/strings.xml", "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + strings + "</sst>");
    m.add("xl/theme/theme1.xml", R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements><a:clrScheme name="x"><a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1><a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="1F497D"/></a:dk2><a:lt2><a:srgbClr val="EEECE1"/></a:lt2><a:accent1><a:srgbClr val="4F81BD"/></a:accent1></a:clrScheme></a:themeElements></a:theme>)");
    // Theme colour 4 is accent1, 4F81BD. A tint of 0.5 takes it halfway to white: 79, 129 and 189
    // become 167, 192 and 222, or a7c0de. Indexed colour 10 is the eleventh entry of the package's
    // own palette, 123456. The style Gone points at format 9 of three and so ends up with an empty
    // look.
    m.add("xl/styles.xml", R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="dd/mm/yyyy"/></numFmts><fonts><font><sz val="10"/><name val="Arial"/></font><font><b/><sz val="10"/><color theme="4" tint="0.5"/><name val="Arial"/></font></fonts><fills><fill><patternFill/></fill><fill><patternFill patternType="gray125"/></fill><fill><patternFill patternType="solid"><fgColor indexed="10"/></patternFill></fill></fills><borders><border/></borders>)"
                           R"(<cellStyleXfs><xf/><xf fontId="1" fillId="2"/><xf numFmtId="164"/></cellStyleXfs><cellXfs><xf/><xf fontId="1" xfId="1"/><xf numFmtId="164" xfId="2"/></cellXfs>)"
                           R"(<cellStyles><cellStyle name="Normal" xfId="0" builtinId="0"/><cellStyle name="Heading" xfId="1"/><cellStyle name="HEADING" xfId="2"/><cellStyle name="When" xfId="2" builtinId="99"/><cellStyle name="Gone" xfId="9"/></cellStyles>)"
                           R"(<colors><indexedColors><rgbColor rgb="FF000000"/><rgbColor rgb="FFFFFFFF"/><rgbColor rgb="FFFF0000"/><rgbColor rgb="FF00FF00"/><rgbColor rgb="FF0000FF"/><rgbColor rgb="FFFFFF00"/><rgbColor rgb="FFFF00FF"/><rgbColor rgb="FF00FFFF"/><rgbColor rgb="FF000000"/><rgbColor rgb="FFFFFFFF"/><rgbColor rgb="FF123456"/></indexedColors></colors></styleSheet>)");
    return m.build();
}

TEST(ImportWorkbook, StyledPackage) {
    temp_file file("styled.xlsx", styled_package(R"(<si><r><t>a</t></r><r><rPr><b/></rPr><t>b</t></r></si>)"));
    json reply = reply_of(file.path);
    ASSERT_TRUE(reply.contains("calc"));
    // The second "HEADING" is the same name in another letter case: left out.
    EXPECT_EQ(reply["calc"]["styles"], json::parse(R"([
        {"name":"Heading","look":{"b":true,"color":"#a7c0de","fill":"#123456"}},
        {"name":"When","builtin":99,"look":{"datefmt":"dd/mm/yyyy","fmt":"date"}},
        {"name":"Gone","look":{}}])"));
    // Arial at 10 comes from the first font of the styles part and is reported because it is not
    // Calibri at 11.
    EXPECT_EQ(reply["defaults"]["font_name"], "Arial");
    EXPECT_EQ(reply["defaults"]["font_size"], 10.0);
    // The cell reader passes the date's serial through and marks it; the text arrives.
    EXPECT_EQ(reply["sheets"][0]["cells"][1]["src"], "45000");
    // The cell's source is the text of both runs joined. Which run is bold is kept apart, in the
    // rich strings read below.
    EXPECT_EQ(reply["sheets"][0]["cells"][0]["src"], "ab");

    Styles styles;
    auto pkg = zip::package::open_file(file.path);
    ASSERT_TRUE(pkg);
    // Read directly from the package, with an empty theme and the standard palette, as these runs
    // use no colours.
    auto rich = read_rich_strings(pkg.value(), ColourTables{{}, make_palette(styles)});
    ASSERT_NE(rich.find(0), nullptr);
    EXPECT_EQ(rich.find(0)->text(), R"([{"t":"a"},{"b":true,"t":"b"}])");
    EXPECT_EQ(shared_strings_part(pkg.value()), "xl/strings.xml");
}

TEST(ImportWorkbook, FormatLooksOfAPackage) {
    temp_file file("styled.xlsx", styled_package("<si><t>plain</t></si>"));
    auto text = format_looks_file(file.path);
    ASSERT_TRUE(text);
    EXPECT_EQ(text.value(),
              "{\"index\":0,\"look\":{},\"losses\":[]}\n"
              "{\"cs\":\"Heading\",\"index\":1,\"look\":{\"b\":true,\"color\":\"#a7c0de\"},\"losses\":[]}\n"
              "{\"cs\":\"HEADING\",\"index\":2,\"look\":{\"datefmt\":\"dd/mm/yyyy\",\"fmt\":\"date\"},\"losses\":[]}\n");
    EXPECT_FALSE(format_looks_file(zip_fixture("not_zip.xlsx")));
}

}  // namespace
}  // namespace qiro::xlsx_import
