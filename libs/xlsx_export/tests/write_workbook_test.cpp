/*
 * Runs the xlsx writer end to end: a book given as JSON is read, built into a package and
 * unzipped, and its XML parts are searched for exact pieces of text. Tests of content work on the
 * returned bytes through export_parts, while the last two write real files to check the target and
 * the temporary folder. The JSON counts rows and columns from zero and the XML from one, and a
 * four-number range reads left, top, right, bottom. The fixture changes TMPDIR for the whole
 * process, so its tests must not run at once in threads of one process.
 */
#include "xlsx_export/write_workbook.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "exchange/book.h"
#include "xlsx_export/xml_patch.h"
#include "zip/package.h"

namespace qiro::xlsx_export {
namespace {

namespace fs = std::filesystem;

// Wraps the text in the outer "book" member the reader expects. On a parse error the test is
// marked failed but goes on with an empty book, so later failures in the same test may only follow
// from this one.
exchange::XlsxOut book_of(const std::string& json) {
    auto book = exchange::read_export_book("{\"book\":" + json + "}");
    EXPECT_TRUE(book) << (book ? "" : book.err().message);
    return book ? *book : exchange::XlsxOut{};
}

// Maps part names to their unpacked text. Callers index the result with [], which gives an empty
// string for a part that is not in the package, so has() is then false instead of the test
// throwing.
std::map<std::string, std::string> parts_of(const std::vector<uint8_t>& bytes) {
    std::map<std::string, std::string> out;
    auto pkg = zip::package::open_bytes(bytes);
    EXPECT_TRUE(pkg);
    if (!pkg) return out;
    for (size_t i = 0; i < pkg->entries().size(); ++i)
        out[pkg->entries()[i].name] = pkg->read_part(i, 1u << 30).value();
    return out;
}

// The path is only handed to the builder; the parts come from the bytes it returns. A failed build
// reports its message and gives an empty map.
std::map<std::string, std::string> export_parts(const std::string& json,
                                                const std::string& path = "book.xlsx") {
    auto bytes = build_workbook_package(path, book_of(json));
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.message());
    return bytes ? parts_of(*bytes) : std::map<std::string, std::string>{};
}

bool has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// A folder of its own for each test, also standing in for TMPDIR.
class WriteWorkbook : public ::testing::Test {
  protected:
    // The process id and test name keep parallel runs of the test program apart. The base folder
    // is taken before TMPDIR is changed, because temp_directory_path itself reads that variable.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("xlsx-export-test-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an aborted run with the same process id would upset the later counts of
        // files.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "tmp");
        // getenv points into the environment, which setenv may change, so the old value is copied
        // into a string first.
        old_tmp_ = getenv("TMPDIR") ? getenv("TMPDIR") : "";
        setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    }
    void TearDown() override {
        // An empty copy stands for a variable that was not set, so it is removed again and not set
        // to an empty path.
        if (old_tmp_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", old_tmp_.c_str(), 1);
        fs::remove_all(dir_);
    }
    // True when nothing is left in the redirected temporary folder, whether the write succeeded or
    // failed.
    bool private_folders_gone() const { return fs::is_empty(dir_ / "tmp"); }
    fs::path dir_;
    std::string old_tmp_;
};

TEST_F(WriteWorkbook, CellsAndTheirCachedResults) {
    // Row 0 holds formulas with cached results, row 1 typed constants, and row 2 an array constant
    // and error texts. The JSON type of "value" picks the cell type: a number has no t, a string
    // gives t="str", a boolean t="b" and an error object t="e".
    auto parts = export_parts(R"J({"sheets":[{"name":"S","cells":[
        {"c":0,"r":0,"src":"=SUM(A2:A3)","value":6},
        {"c":1,"r":0,"src":"=A1&\"b\"","value":"a<b"},
        {"c":2,"r":0,"src":"=A1>1","value":false},
        {"c":3,"r":0,"src":"=1/0","value":{"error":"#DIV/0!"}},
        {"c":4,"r":0,"src":"=X","value":{"error":"#SPILL!"}},
        {"c":5,"r":0,"src":"=A1","value":5,"pending":true},
        {"c":6,"r":0,"src":"=0.1+0.2","value":0.30000000000000004},
        {"c":0,"r":1,"src":"0.30000000000000004","value":0.30000000000000004},
        {"c":1,"r":1,"src":"45000","value":45000,"style":{"fmt":"date"}},
        {"c":2,"r":1,"src":"TRUE"},{"c":3,"r":1,"src":"True"},
        {"c":4,"r":1,"src":"1,5","value":"1,5"},
        {"c":5,"r":1,"src":"'12"},
        {"c":6,"r":1,"src":"__QIROSHEET_RESULT_0__"},
        {"c":7,"r":1,"src":" 42 "},
        {"c":8,"r":1,"src":"inf"},
        {"c":0,"r":2,"src":"=A2:A3*{1;2}","value":1},
        {"c":1,"r":2,"src":"#N/A","value":{"error":"#N/A"}},{"c":2,"r":2,"src":"'#N/A"},
        {"c":3,"r":2,"src":"#SPILL!"}]}]})J");
    // References into a std::map stay valid when a later parts[...] inserts another key, so this
    // one can be kept while other parts are looked up.
    const std::string& s = parts["xl/worksheets/sheet1.xml"];
    EXPECT_TRUE(has(s, "<c r=\"A1\"><f>SUM(A2:A3)</f><v>6</v></c>")) << s;
    EXPECT_TRUE(has(s, "<c r=\"B1\" t=\"str\"><f>A1&amp;\"b\"</f><v>a&lt;b</v></c>")) << s;
    EXPECT_TRUE(has(s, "<c r=\"C1\" t=\"b\"><f>A1&gt;1</f><v>0</v></c>")) << s;
    EXPECT_TRUE(has(s, "<c r=\"D1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>")) << s;
    // #SPILL! is not among the seven classic error values, so the formula is kept without a cached
    // result.
    EXPECT_TRUE(has(s, "<c r=\"E1\"><f>X</f></c>")) << s;
    // A pending result is out of date, so its 5 is not written and only the formula remains.
    EXPECT_TRUE(has(s, "<c r=\"F1\"><f>A1</f></c>")) << s;
    // All 17 significant digits are needed here; fewer would read back as 0.3, a different double.
    EXPECT_TRUE(has(s, "<c r=\"G1\"><f>0.1+0.2</f><v>0.30000000000000004</v></c>")) << s;
    EXPECT_TRUE(has(s, "<c r=\"A2\"><v>0.30000000000000004</v></c>")) << s;
    EXPECT_TRUE(has(s, "<v>45000</v>")) << s;
    // Typed booleans are recognised from the source alone, whatever their case, and need no
    // "value".
    EXPECT_TRUE(has(s, "<c r=\"C2\" t=\"b\"><v>1</v></c><c r=\"D2\" t=\"b\"><v>1</v></c>")) << s;
    // Spaces around a number are dropped: " 42 " becomes the number 42.
    EXPECT_TRUE(has(s, "<c r=\"H2\"><v>42</v></c>")) << s;
    EXPECT_TRUE(has(s, "<f>A2:A3*{1;2}</f>")) << s;
    // A typed error value is an error cell; quoted, or not one of Excel's
    // seven, it stays text.
    EXPECT_TRUE(has(s, "<c r=\"B3\" t=\"e\"><v>#N/A</v></c>")) << s;
    EXPECT_FALSE(has(s, "<c r=\"C3\" t=\"e\"")) << s;
    EXPECT_FALSE(has(s, "<c r=\"D3\" t=\"e\"")) << s;
    const std::string& strings = parts["xl/sharedStrings.xml"];
    // Texts that a loose parser might turn into something else: a decimal comma, a quoted number
    // whose apostrophe is taken off, a name shaped like an internal marker, and "inf", which
    // strtod would accept as a number.
    for (std::string t : {"<t>1,5</t>", "<t>12</t>", "<t>__QIROSHEET_RESULT_0__</t>", "<t>inf</t>"})
        EXPECT_TRUE(has(strings, t)) << t << strings;
}

TEST_F(WriteWorkbook, ArrayFormulasTakeTheirResultsByPosition) {
    // Each array_ref range must start at the cell that holds it. A1 has [0,0,0,1], which is A1:A2,
    // while D1 has [2,0,3,0], which starts at C1.
    auto parts = export_parts(R"J({"sheets":[{"name":"S","cells":[
        {"c":0,"r":0,"src":"=sequence(2)","value":1,"array_ref":{"range":[0,0,0,1],"dynamic":true}},
        {"c":0,"r":1,"src":"2","value":2},
        {"c":1,"r":0,"src":"=unique(C1:C2)","value":"x","array_ref":{"range":[1,0,1,1],"dynamic":false}},
        {"c":2,"r":0,"src":"=A1","value":true,"array_ref":{"range":[2,0,2,0],"dynamic":false}},
        {"c":3,"r":0,"src":"=A1","value":3,"array_ref":{"range":[2,0,3,0],"dynamic":false}}]}]})J");
    const std::string& s = parts["xl/worksheets/sheet1.xml"];
    // cm="1" links a dynamic array to the cell metadata, which is why xl/metadata.xml must exist
    // below. Newer functions are stored in capitals with the _xlfn. prefix, or Excel shows them as
    // unknown names.
    EXPECT_TRUE(has(s, "<c r=\"A1\" cm=\"1\"><f t=\"array\" ref=\"A1:A2\">_xlfn.SEQUENCE(2)</f><v>1</v></c>")) << s;
    // The second result comes from A2's own entry in the JSON, written as a plain number without a
    // formula.
    EXPECT_TRUE(has(s, "<c r=\"A2\"><v>2</v></c>")) << s;
    EXPECT_TRUE(has(s, "<c r=\"B1\" t=\"str\"><f t=\"array\" ref=\"B1:B2\">_xlfn.UNIQUE(C1:C2)</f><v>x</v></c>")) << s;
    // A range of one cell is written as "C1", not "C1:C1".
    EXPECT_TRUE(has(s, "<c r=\"C1\" t=\"b\"><f t=\"array\" ref=\"C1\">A1</f><v>1</v></c>")) << s;
    // Its range starts elsewhere: an ordinary formula.
    EXPECT_TRUE(has(s, "<c r=\"D1\"><f>A1</f><v>3</v></c>")) << s;
    EXPECT_TRUE(parts.count("xl/metadata.xml"));
}

TEST_F(WriteWorkbook, SheetsNamesAndVisibility) {
    // Sheet names that differ only in case clash in Excel, so "data" has to be renamed. Total has
    // no sheet of its own, total belongs to Data and Gone points at a sheet that is not there.
    auto parts = export_parts(R"J({"sheets":[
        {"name":"Data","cells":[]},{"name":"data","cells":[],"very_hidden":true,"hidden":true},
        {"name":"Q1 Sales","cells":[],"hidden":true},{"name":"A1","cells":[]}],
      "names":[{"name":"Total","c1":0,"r1":0,"c2":1,"r2":3},
               {"name":"total","sheet":"Data","c1":2,"r1":2,"c2":2,"r2":2},
               {"name":"Gone","sheet":"Nope","c1":0,"r1":0,"c2":0,"r2":0}],
      "calc":{"active":2,"xnames":[{"name":"Rate","text":"0.05"},{"name":"Here","sheet":"Q1 Sales","text":"1+1"}]}})J");
    const std::string& wb = parts["xl/workbook.xml"];
    // The very hidden state sits at the end of the tag, where set_very_hidden leaves it, while the
    // plain hidden state below stands before r:id.
    EXPECT_TRUE(has(wb, "<sheet name=\"data (2)\" sheetId=\"2\" r:id=\"rId2\" state=\"veryHidden\"/>")) << wb;
    EXPECT_TRUE(has(wb, "<sheet name=\"Q1 Sales\" sheetId=\"3\" state=\"hidden\" r:id=\"rId3\"/>")) << wb;
    // The active sheet is hidden: the first visible one is chosen.
    EXPECT_FALSE(has(wb, "activeTab")) << wb;
    // Names are matched without regard to case, so Data's own "total" takes the place of the
    // shared Total there. The other three sheets each get a local Total that refers to their own
    // cells, which is why no shared one covers them.
    EXPECT_TRUE(has(wb, "<definedName name=\"total\" localSheetId=\"0\">Data!$C$3</definedName>")) << wb;
    EXPECT_FALSE(has(wb, "<definedName name=\"Total\" localSheetId=\"0\">")) << wb;
    EXPECT_TRUE(has(wb, "<definedName name=\"Total\" localSheetId=\"1\">'data (2)'!$A$1:$B$4</definedName>")) << wb;
    EXPECT_TRUE(has(wb, "<definedName name=\"Total\" localSheetId=\"2\">'Q1 Sales'!$A$1:$B$4</definedName>")) << wb;
    EXPECT_TRUE(has(wb, "<definedName name=\"Total\" localSheetId=\"3\">'A1'!$A$1:$B$4</definedName>")) << wb;
    // Names defined by a text are not spread over the sheets: Rate stays shared, and Here is local
    // only because it names a sheet.
    EXPECT_TRUE(has(wb, "<definedName name=\"Rate\">0.05</definedName>")) << wb;
    EXPECT_TRUE(has(wb, "<definedName name=\"Here\" localSheetId=\"2\">1+1</definedName>")) << wb;
    EXPECT_FALSE(has(wb, "Gone")) << wb;

    // With a single sheet there is nothing to tell apart, so Total is written once as a shared
    // name.
    auto one = export_parts(R"J({"sheets":[{"name":"Only","cells":[]}],
        "names":[{"name":"Total","c1":0,"r1":0,"c2":0,"r2":0}]})J");
    EXPECT_TRUE(has(one["xl/workbook.xml"], "<definedName name=\"Total\">Only!$A$1</definedName>"));
}

TEST_F(WriteWorkbook, RowsAndColumnsInOneCallEach) {
    // Rows and columns here each get several settings from different lists, such as row index 2
    // with hiding, a level and a style. They must merge into one row tag, since a repeated row
    // makes the file invalid.
    auto parts = export_parts(R"J({"sheets":[{"name":"S","cells":[],
        "default_col_px":80,"widths":{"2":100,"3":100,"5":0.4,"9":100000},
        "heights":{"1":30,"4":1000},"hidden_rows":[1,2],"row_levels":{"2":2},
        "hidden_cols":[3],"col_levels":{"6":1},
        "row_styles":[[2,3,{"b":true}]],"col_styles":[[3,4,{"i":true}]],
        "frozen":{"rows":0,"cols":3}}]})J");
    const std::string& s = parts["xl/worksheets/sheet1.xml"];
    std::regex row_tag("<row r=\"([0-9]+)\"");
    std::map<std::string, int> rows;
    for (std::sregex_iterator it(s.begin(), s.end(), row_tag), end; it != end; ++it) ++rows[(*it)[1]];
    for (const auto& [r, n] : rows) EXPECT_EQ(n, 1) << "row " << r;
    // Heights turn from pixels to points at 0.75: 30 px gives 22.5. Row index 1 becomes row 2.
    EXPECT_TRUE(has(s, "<row r=\"2\" ht=\"22.5\" hidden=\"1\" customHeight=\"1\"")) << s;
    EXPECT_TRUE(std::regex_search(s, std::regex("<row r=\"3\" s=\"[0-9]+\" customFormat=\"1\" hidden=\"1\" outlineLevel=\"2\""))) << s;
    // 1000 px would be 750 points; the height is held to 408.75, which is 545 px and just under
    // Excel's limit of 409.
    EXPECT_TRUE(has(s, "<row r=\"5\" ht=\"408.75\" customHeight=\"1\"")) << s;
    // Ascending col runs that never overlap, the last reaching 16384.
    std::regex col_tag("<col min=\"([0-9]+)\" max=\"([0-9]+)\"");
    // Starting at 0 lets the first run begin at column 1; from then on each run must begin after
    // the previous one ends.
    long last = 0;
    for (std::sregex_iterator it(s.begin(), s.end(), col_tag), end; it != end; ++it) {
        long min = std::stol((*it)[1]), max = std::stol((*it)[2]);
        EXPECT_GT(min, last);
        EXPECT_GE(max, min);
        last = max;
    }
    EXPECT_EQ(last, 16384);
    // A width of 0.4 px may end up as a hidden column of width 0 or as one pixel: 256 / 7 is cut
    // to 36, and 36 / 256 is 0.140625.
    EXPECT_TRUE(has(s, "<col min=\"6\" max=\"6\" width=\"0\" hidden=\"1\"") ||
                has(s, "<col min=\"6\" max=\"6\" width=\"0.140625\" customWidth=\"1\"/>")) << s;
    // 100000 px is far over the widest column Excel allows, so it is held to 255.
    EXPECT_TRUE(has(s, "<col min=\"10\" max=\"10\" width=\"255\" customWidth=\"1\"/>")) << s;
    EXPECT_TRUE(has(s, "defaultColWidth=\"")) << s;
    // Three frozen columns, A to C, leave D1 as the first cell that scrolls. There is no ySplit,
    // because zero frozen rows means no split.
    EXPECT_TRUE(has(s, "<pane xSplit=\"3\" topLeftCell=\"D1\" activePane=\"topRight\" state=\"frozen\"/>")) << s;

    // 64 px is Excel's usual column width, so asking for it needs no attribute.
    auto sixty_four = export_parts(R"J({"sheets":[{"name":"S","cells":[],"default_col_px":64}]})J");
    EXPECT_FALSE(has(sixty_four["xl/worksheets/sheet1.xml"], "defaultColWidth"));
}

TEST_F(WriteWorkbook, LayoutEdges) {
    // Each case is exported as a book of its own, so one setting cannot hide the effect of
    // another.
    struct row {
        std::string sheet;  // members of the one sheet
        std::string part, piece;
        bool present;
    };
    // Colours need six hex digits, with or without #. A print area over the whole sheet is the
    // same as none and is left out. A margin of -1 means not given, so the right one shows 0.7.
    // Fit counts are written when given, even with fitting off, but not made up when absent. A 64
    // px width gives 64 * 256 / 7 = 2340 after cutting, and 2340 / 256 = 9.140625.
    const row rows[] = {
        {R"J("tab_color":"#00FF00")J", "xl/worksheets/sheet1.xml", "<tabColor rgb=\"FF00FF00\"/>", true},
        {R"J("tab_color":"00ff00")J", "xl/worksheets/sheet1.xml", "<tabColor rgb=\"FF00FF00\"/>", true},
        {R"J("tab_color":"#0F0")J", "xl/worksheets/sheet1.xml", "tabColor", false},
        {R"J("tab_color":"green")J", "xl/worksheets/sheet1.xml", "tabColor", false},
        {R"J("page":{"print_area":[0,0,16383,1048575]})J", "xl/workbook.xml", "Print_Area", false},
        {R"J("page":{"print_area":[0,0,2,3],"landscape":true,"paper_size":9})J", "xl/workbook.xml",
         "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">S!$A$1:$C$4</definedName>", true},
        {R"J("page":{"landscape":true,"paper_size":9,"fit_to_page":true})J", "xl/worksheets/sheet1.xml",
         "<pageSetup paperSize=\"9\" orientation=\"landscape\"", true},
        {R"J("page":{"fit_to_page":true})J", "xl/worksheets/sheet1.xml", "fitToWidth", false},
        {R"J("page":{"fit_to_page":true,"fit_width":1,"fit_height":0})J", "xl/worksheets/sheet1.xml",
         "fitToWidth=\"1\"", true},
        {R"J("page":{"fit_to_page":false,"fit_width":2,"fit_height":1})J", "xl/worksheets/sheet1.xml",
         "fitToWidth=\"2\"", true},
        {R"J("page":{"margins":[0.31496062992125984,-1,0.5,0.5,0.3,0.3]})J", "xl/worksheets/sheet1.xml",
         "left=\"0.31496062992125984\"", true},
        {R"J("page":{"margins":[1,-1,0.5,0.5,0.2,0.2],"header":"&CTitle"})J", "xl/worksheets/sheet1.xml",
         "<pageMargins left=\"1\" right=\"0.7\" top=\"0.5\" bottom=\"0.5\" header=\"0.2\"", true},
        {R"J("row_styles":[[1048570,1048575,{"b":true}]])J", "xl/worksheets/sheet1.xml",
         "<row r=\"1048576\" s=\"1\"", true},
        {R"J("frozen":{"rows":2,"cols":0})J", "xl/worksheets/sheet1.xml",
         "<pane ySplit=\"2\" topLeftCell=\"A3\" activePane=\"bottomLeft\" state=\"frozen\"/>", true},
        {R"J("default_row_px":30)J", "xl/worksheets/sheet1.xml", "defaultRowHeight=\"22.5\"", true},
        {R"J("widths":{"1":64})J", "xl/worksheets/sheet1.xml",
         "<col min=\"2\" max=\"2\" width=\"9.140625\" customWidth=\"1\"/>", true},
    };
    for (const row& r : rows) {
        auto parts = export_parts(R"J({"sheets":[{"name":"S","cells":[],)J" + r.sheet + "}]}");
        // Both sides are booleans, so one line covers the pieces that must be there and those that
        // must not. The sheet text in the message tells which case failed.
        EXPECT_EQ(has(parts[r.part], r.piece), r.present) << r.sheet << "\n" << parts[r.part];
    }
}

TEST_F(WriteWorkbook, VisibilityEdges) {
    // Excel refuses a workbook without a visible sheet. When all are hidden, the states are
    // dropped and every sheet is shown, the very hidden one included.
    auto all_hidden = export_parts(R"J({"sheets":[{"name":"A","cells":[],"hidden":true},
        {"name":"B","cells":[],"hidden":true,"very_hidden":true}]})J");
    EXPECT_FALSE(has(all_hidden["xl/workbook.xml"], "state=")) << all_hidden["xl/workbook.xml"];
    // Index 5 is past the three sheets and the first is hidden, so the choice falls on B at index
    // 1. The workbook's activeTab and the tabSelected of that sheet must agree.
    auto beyond = export_parts(R"J({"sheets":[{"name":"A","cells":[],"hidden":true},
        {"name":"B","cells":[]},{"name":"C","cells":[]}],"calc":{"active":5}})J");
    EXPECT_TRUE(has(beyond["xl/workbook.xml"], "activeTab=\"1\"")) << beyond["xl/workbook.xml"];
    EXPECT_TRUE(has(beyond["xl/worksheets/sheet2.xml"], "tabSelected=\"1\""));
}

TEST_F(WriteWorkbook, CoveredCellsOfMergesAreNotWritten) {
    // B2:B4 begins left of C3 in a row where A1:D1 has ended.
    auto parts = export_parts(R"J({"sheets":[{"name":"S","cells":[
        {"c":0,"r":0,"src":"a1"},{"c":3,"r":0,"src":"d1"},{"c":1,"r":1,"src":"b2"},
        {"c":1,"r":2,"src":"b3"},{"c":2,"r":2,"src":"c3"},{"c":1,"r":4,"src":"b5"}],
        "merges":[[0,0,3,0],[1,1,1,3]]}]})J");
    const std::string& strings = parts["xl/sharedStrings.xml"];
    for (std::string t : {"a1", "b2", "c3", "b5"}) EXPECT_TRUE(has(strings, "<t>" + t + "</t>")) << t;
    for (std::string t : {"d1", "b3"}) EXPECT_FALSE(has(strings, "<t>" + t + "</t>")) << t;
}

TEST_F(WriteWorkbook, MergesStylesAndDefaults) {
    // The second merge, B2:C3, overlaps the first at B2, and the third is a single cell. Excel
    // treats either as damage, so only A1:B2 is kept.
    auto parts = export_parts(R"J({"sheets":[{"name":"S","cells":[
        {"c":0,"r":0,"src":"top","style":{"b":true,"fill":"#FFEB9C","align":"center"}},
        {"c":1,"r":0,"src":"covered"},
        {"c":0,"r":5,"src":"runs!","style":{"rich":[{"t":"ru","b":true},{"t":"ns","color":"#FF0000"},{"t":"!","color":"#000000"}]}},
        {"c":1,"r":5,"src":"x","style":{"size":500,"font":"Courier New"}},
        {"c":2,"r":5,"src":"plain","style":{"pl":true}}],
        "merges":[[0,0,1,1],[1,1,2,2],[3,3,3,3]],"row_styles":[[5,5,{"i":true}]]}],
        "defaults":{"font_name":"Arial","font_size":10}})J");
    const std::string& s = parts["xl/worksheets/sheet1.xml"];
    EXPECT_TRUE(has(s, "<mergeCells count=\"1\"><mergeCell ref=\"A1:B2\"/></mergeCells>")) << s;
    EXPECT_FALSE(has(s, "<c r=\"B1\" t=\"s\"")) << s;
    // No s attribute: a cell marked plain must not take up the italics of its row.
    EXPECT_TRUE(has(s, "<c r=\"C6\" t=\"s\">")) << s;
    const std::string& st = parts["xl/styles.xml"];
    EXPECT_TRUE(has(st, "<fonts count=")) << st;
    // The first font in styles.xml is the workbook's default, so the very first font tag must
    // already be Arial 10.
    EXPECT_EQ(st.find("<font>"), st.find("<font><sz val=\"10\"/><color theme=\"1\"/><name val=\"Arial\"/>")) << st;
    // Excel allows font sizes up to 409, so 500 is left out.
    EXPECT_FALSE(has(st, "sz val=\"500\"")) << st;
    EXPECT_TRUE(has(st, "<fgColor rgb=\"FFFFEB9C\"/>")) << st;
    const std::string& ss = parts["xl/sharedStrings.xml"];
    EXPECT_TRUE(has(ss, "<r><rPr><b/>")) << ss;
    // A run without a colour has none; black stays black.
    EXPECT_FALSE(has(ss, "theme=")) << ss;
    EXPECT_TRUE(has(ss, "<color rgb=\"FFFF0000\"/>")) << ss;
    EXPECT_TRUE(has(ss, "<color rgb=\"FF000000\"/>")) << ss;
}

TEST_F(WriteWorkbook, QuotePrefixOnlyWhereATextNeedsIt) {
    // qp marks a cell that had a leading apostrophe in its look. Whether the prefix is written
    // depends on the source too: 'true and '=A1 would turn into a boolean and a formula without
    // it, while 12 has no apostrophe and stays a number.
    auto parts = export_parts(R"J({"sheets":[{"name":"S","cells":[
        {"c":0,"r":0,"src":"'true","style":{"qp":true,"b":true}},
        {"c":1,"r":0,"src":"12","style":{"qp":true,"b":true}},
        {"c":2,"r":0,"src":"plain","style":{"b":true}},
        {"c":3,"r":0,"src":"007","value":"007","style":{"qp":true}},
        {"c":0,"r":1,"src":"'=A1","style":{"qp":true,"i":true}},{"c":1,"r":1,"src":"","style":{"qp":true,"i":true}}],
        "merges":[[0,1,1,1]]}]})J");
    const std::string& st = parts["xl/styles.xml"];
    EXPECT_FALSE(has(st, "<extend")) << st;
    std::smatch m;
    const std::string& s = parts["xl/worksheets/sheet1.xml"];
    // Gives the style index of a cell as text, or "" when the cell is missing or has no s right
    // after its reference.
    auto xf_of = [&](const std::string& ref) -> std::string {
        std::regex r("<c r=\"" + ref + "\" s=\"([0-9]+)\"");
        return std::regex_search(s, m, r) ? m[1].str() : "";
    };
    std::vector<std::string> xfs;
    // The index in s counts within cellXfs. Searching from there skips the xf elements of
    // cellStyleXfs, which come earlier and would shift every position.
    std::string cell_xfs = st.substr(st.find("<cellXfs"));
    std::regex xf("<xf [^>]*>");
    for (std::sregex_iterator it(cell_xfs.begin(), cell_xfs.end(), xf), end; it != end; ++it)
        xfs.push_back(it->str());
    // Follows a cell to its xf and looks for the prefix there. A cell without a style counts as
    // not quoted, and the size check keeps a bad index from reading past the list.
    auto quoted = [&](const std::string& ref) {
        std::string n = xf_of(ref);
        return !n.empty() && std::stoul(n) < xfs.size() && has(xfs[std::stoul(n)], "quotePrefix=\"1\"");
    };
    EXPECT_TRUE(quoted("A1")) << st;
    EXPECT_FALSE(quoted("B1")) << st;
    EXPECT_FALSE(quoted("C1")) << st;
    // "007" reads as a number: the prefix keeps it a text.
    EXPECT_FALSE(quoted("D1")) << st;
    // Once the prefix is dropped from B1, both looks are plain bold and share one entry.
    EXPECT_EQ(xf_of("B1"), xf_of("C1"));
    // The covered cells of a merge keep the corner's prefix.
    EXPECT_TRUE(quoted("A2")) << st;
    EXPECT_TRUE(quoted("B2")) << s;
}

// The start tag that begins with `start`, or "" when there is none.
std::string tag_of(const std::string& doc, const std::string& start) {
    size_t at = doc.find(start);
    if (at == std::string::npos) return "";
    return doc.substr(at, doc.find('>', at) + 1 - at);
}

// What the writer adds of its own and a reader would take for the book's:
// a default row height on every row, a width marked as a column's own, a
// fit to pages turned off by the scale, a covered cell's look.
TEST_F(WriteWorkbook, SizesAndLooksReadBackAsGiven) {
    struct row {
        std::string sheet;  // members of the one sheet
        std::string tag;    // start of the start tag looked at
        std::string piece;
        bool present;
    };
    // Two filled rows, so that row tags exist even where a case sets nothing for them.
    const std::string cells = R"J("cells":[{"c":0,"r":0,"src":"a"},{"c":0,"r":1,"src":"b"}])J";
    // Of 21 px the default becomes 21 * 0.75 = 15.75 points, and 80 px becomes 2925 / 256 =
    // 11.42578125 in width. With a default width given, the run from column 3 to 16384 carries it
    // as a custom width, while a column that is only styled or hidden is left unmarked.
    const row rows[] = {
        // Beside a default of 21 px, only a row of its own has a height.
        {cells + R"J(,"default_row_px":21,"heights":{"1":30})J", "<row r=\"1\"", "ht=", false},
        {cells + R"J(,"default_row_px":21,"heights":{"1":30})J", "<row r=\"2\"", "ht=\"22.5\" customHeight=\"1\"", true},
        {cells + R"J(,"default_row_px":21,"hidden_rows":[0])J", "<row r=\"1\"", "hidden=\"1\"", true},
        {cells + R"J(,"default_row_px":21,"hidden_rows":[0])J", "<row r=\"1\"", "ht=", false},
        {cells + R"J(,"default_row_px":21)J", "<sheetFormatPr", "defaultRowHeight=\"15.75\"", true},
        // A styled or hidden column without a width of its own.
        {cells + R"J(,"default_col_px":80,"col_styles":[[0,0,{"b":true}]])J", "<col min=\"1\"", "customWidth", false},
        {cells + R"J(,"default_col_px":80,"widths":{"1":100})J", "<col min=\"2\"", "customWidth=\"1\"", true},
        {cells + R"J(,"hidden_cols":[3])J", "<col min=\"4\"", "customWidth", false},
        {cells + R"J(,"hidden_cols":[3])J", "<col min=\"4\"", "hidden=\"1\"", true},
        {cells + R"J(,"hidden_cols":[3],"widths":{"3":100})J", "<col min=\"4\"", "customWidth=\"1\"", true},
        {cells + R"J(,"default_col_px":80,"widths":{"1":100})J", "<col min=\"3\" max=\"16384\"", "customWidth=\"1\"", true},
        // The default width is the default's, not the last column's own.
        {cells + R"J(,"default_col_px":80,"widths":{"16383":100})J", "<sheetFormatPr", "defaultColWidth=\"11.42578125\"", true},
        {cells + R"J(,"default_col_px":80,"widths":{"16383":100})J", "<col min=\"16384\"", "customWidth=\"1\"", true},
        // Fitting to pages stays on, with the scale beside it.
        {cells + R"J(,"page":{"fit_to_page":true,"scale":49})J", "<pageSetUpPr", "fitToPage=\"1\"", true},
        {cells + R"J(,"page":{"fit_to_page":true,"scale":49})J", "<pageSetup", "scale=\"49\"", true},
        {cells + R"J(,"page":{"fit_to_page":true})J", "<pageSetUpPr", "fitToPage=\"1\"", true},
        {cells + R"J(,"page":{"scale":49})J", "<pageSetUpPr", "fitToPage", false},
    };
    for (const row& r : rows) {
        auto parts = export_parts(R"J({"sheets":[{"name":"S",)J" + r.sheet + "}]}");
        const std::string& s = parts["xl/worksheets/sheet1.xml"];
        std::string tag = tag_of(s, r.tag);
        // A tag that is not found counts as lacking the piece, so a case with `present` false also
        // holds when the writer leaves the whole tag out.
        EXPECT_EQ(!tag.empty() && has(tag, r.piece), r.present) << r.sheet << "\n" << r.tag << "\n" << s;
    }
}

TEST_F(WriteWorkbook, CoveredCellsKeepTheirOwnLooks) {
    // A1:C1 merged: B1 has a look of its own (the block's right edge is
    // on C1, its top on all three), C1 none, so it takes the corner's.
    auto parts = export_parts(R"J({"sheets":[{"name":"S","cells":[
        {"c":0,"r":0,"src":"top","style":{"borders":{"t":"thin","l":"thin"}}},
        {"c":1,"r":0,"src":"gone","style":{"borders":{"t":"thin"}}},
        {"c":0,"r":2,"src":"x","style":{"i":true}},{"c":1,"r":2,"src":"","style":{"pl":true}}],
        "merges":[[0,0,2,0],[0,2,1,2]],"row_styles":[[2,2,{"b":true}]]}]})J");
    const std::string& s = parts["xl/worksheets/sheet1.xml"];
    // Gives "" both for a missing cell and for one without a style, so a test of difference needs
    // the check against "" as well.
    auto xf_of = [&](const std::string& ref) {
        auto v = element_attr(tag_of(s, "<c r=\"" + ref + "\""), "s");
        return v ? *v : "";
    };
    EXPECT_NE(xf_of("B1"), xf_of("A1")) << s;
    EXPECT_NE(xf_of("B1"), "") << s;
    EXPECT_EQ(xf_of("C1"), xf_of("A1")) << s;
    // Plain: it shows the default look in the bold row.
    EXPECT_EQ(xf_of("B3"), "") << s;
    // A covered cell keeps its borders but loses its text, or the text would come back when the
    // cells are unmerged.
    EXPECT_FALSE(has(parts["xl/sharedStrings.xml"], "gone"));
}

TEST_F(WriteWorkbook, FormattedRunsAsGiven) {
    // The four cells cover a lone run, a run with a font beside one without, an empty run before a
    // formatted one, and an empty run after a text that looks like an escape.
    auto parts = export_parts(R"J({"sheets":[{"name":"S","cells":[
        {"c":0,"r":0,"src":"Lorem","style":{"rich":[{"t":"Lorem","b":true}]}},
        {"c":0,"r":1,"src":"ab","style":{"rich":[{"t":"a","size":11,"font":"Calibri"},{"t":"b"}]}},
        {"c":0,"r":2,"src":"cd","style":{"rich":[{"t":""},{"t":"cd","i":true,"size":14}]}},
        {"c":0,"r":3,"src":"_xFFFF_","style":{"rich":[{"t":"_xFFFF_"},{"t":""}]}}]}]})J");
    const std::string& ss = parts["xl/sharedStrings.xml"];
    // A lone run is written (the writer refuses one piece); a run without a
    // size or font keeps showing the cell's.
    EXPECT_TRUE(has(ss, "<si><r><rPr><b/></rPr><t>Lorem</t></r></si>")) << ss;
    // Calibri brings its family and the minor scheme along, as in the default font. The second run
    // has no rPr at all, so it follows the cell.
    EXPECT_TRUE(has(ss, "<si><r><rPr><sz val=\"11\"/><rFont val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></rPr><t>a</t></r><r><t>b</t></r></si>")) << ss;
    // The empty run leaves no trace; an r element with an empty t would be useless to a reader.
    EXPECT_TRUE(has(ss, "<si><r><rPr><i/><sz val=\"14\"/></rPr><t>cd</t></r></si>")) << ss;
    // Readers decode _xHHHH_ as a character code. Writing the first underscore as _x005F_ keeps
    // _xFFFF_ as the seven letters typed.
    EXPECT_TRUE(has(ss, "<si><r><t>_x005F_xFFFF_</t></r></si>")) << ss;
    // No marker of the application's own may remain in the stored strings.
    EXPECT_FALSE(has(ss, "QiroSheet")) << ss;
}

TEST_F(WriteWorkbook, NotesAndLinks) {
    // One cell for each kind: a note, a web link, a link to a local path, and a link to a place in
    // the book.
    auto parts = export_parts(R"J({"sheets":[{"name":"S","cells":[
        {"c":0,"r":0,"src":"see","style":{"note":{"text":"a\nb\nc\nd","author":"Ann"}}},
        {"c":1,"r":0,"src":"web","style":{"link":{"url":"https://example.org/","tip":"go"}}},
        {"c":2,"r":0,"src":"file","style":{"link":{"url":"C:\\Docs\\a.xlsx"}}},
        {"c":3,"r":0,"src":"here","style":{"link":{"loc":"S!A1"}}}]}]})J");
    EXPECT_TRUE(has(parts["xl/comments1.xml"], "<author>Ann</author>"));
    // The box grows with the text, so a note of four lines gets a height of 66 points.
    EXPECT_TRUE(has(parts["xl/drawings/vmlDrawing1.vml"], "height:66pt")) << parts["xl/drawings/vmlDrawing1.vml"];
    const std::string& rels = parts["xl/worksheets/_rels/sheet1.xml.rels"];
    EXPECT_TRUE(has(rels, "Target=\"https://example.org/\"")) << rels;
    // A drive path has to become a file URL with forward slashes; either number of slashes before
    // the drive is accepted.
    EXPECT_TRUE(has(rels, "file:///C:/Docs/a.xlsx") || has(rels, "file://C:/Docs/a.xlsx")) << rels;
    const std::string& s = parts["xl/worksheets/sheet1.xml"];
    EXPECT_TRUE(has(s, "tooltip=\"go\"")) << s;
    // A place within the book is kept on the hyperlink itself as a location.
    EXPECT_TRUE(has(s, "location=\"S!A1\"")) << s;
    EXPECT_TRUE(has(parts["xl/sharedStrings.xml"], "<t>web</t>"));
}

TEST_F(WriteWorkbook, CalcSettingsAndProperties) {
    // The blanks around the author and the number, the date made of blanks only and the oversized
    // integer are there on purpose.
    auto parts = export_parts(R"J({"sheets":[{"name":"S","cells":[]}],"title":"T","author":" Ann ",
        "created":"  ","calc":{"mode":"manual","iterate":true,"protect":{"lockStructure":"1"},
        "custom":[["n","i4"," 12 "],["big","i4","3000000000"],["b","bool","True"],["t","lpwstr","x"]]}})J");
    const std::string& wb = parts["xl/workbook.xml"];
    EXPECT_TRUE(has(wb, "<calcPr calcMode=\"manual\" iterate=\"true\" calcId=")) << wb;
    EXPECT_TRUE(has(wb, "<workbookProtection lockStructure=\"1\"/><bookViews>")) << wb;
    const std::string& core = parts["docProps/core.xml"];
    EXPECT_TRUE(has(core, "<dc:title>T</dc:title>")) << core;
    EXPECT_TRUE(has(core, "<dc:creator>Ann</dc:creator>")) << core;
    // The author is stored as creator only; he is not passed off as the last one to change the
    // file.
    EXPECT_FALSE(has(core, "lastModifiedBy>Ann")) << core;
    EXPECT_TRUE(has(parts["docProps/app.xml"], "QiroOffice Sheet"));
    const std::string& custom = parts["docProps/custom.xml"];
    EXPECT_TRUE(has(custom, "<vt:i4>12</vt:i4>")) << custom;
    // i4 is a signed 32-bit integer with a maximum of 2147483647, so 3000000000 does not fit and
    // is not written.
    EXPECT_FALSE(has(custom, "3000000000")) << custom;
    // The text "True" with a capital gives false here, unlike a typed cell, where case does not
    // matter.
    EXPECT_TRUE(has(custom, "<vt:bool>false</vt:bool>")) << custom;
}

TEST_F(WriteWorkbook, FailuresLeaveTheTargetAsItWas) {
    fs::path target = dir_ / "Book.xlsx";
    // The temporary stream is closed at the end of the statement, so "old" is on disk before the
    // write is tried.
    std::ofstream(target) << "old";
    // One more than the 32767 characters Excel allows in a cell.
    std::string long_text(32768, 'x');
    auto book = book_of(R"J({"sheets":[{"name":"One","cells":[]},{"name":"Two","cells":[
        {"c":2,"r":6,"src":")J" + long_text + R"J("}]}]})J");
    auto s = write_workbook_xlsx(target.string(), book);
    ASSERT_FALSE(s);
    // rfind from position 0 is a test for a prefix. Column 2 and row 6 are named as C7, the way a
    // user sees them.
    EXPECT_EQ(s.message().rfind("cell C7: ", 0), 0u) << s.message();
    std::ifstream in(target);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "old");
    EXPECT_TRUE(private_folders_gone());

    // Excel does not allow a sheet name to begin with an apostrophe, so this fails over the name,
    // with a message that is not empty.
    auto quoted = write_workbook_xlsx(target.string(), book_of(R"J({"sheets":[{"name":"'x","cells":[]}]})J"));
    ASSERT_FALSE(quoted);
    EXPECT_FALSE(quoted.message().empty());
    EXPECT_TRUE(private_folders_gone());

    // The parent folder does not exist, and the writer must report that and not create it.
    std::string nowhere = (dir_ / "missing" / "Book.xlsx").string();
    auto missing = write_workbook_xlsx(nowhere, book_of(R"J({"sheets":[{"name":"S","cells":[]}]})J"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.message().rfind("cannot write " + nowhere + ": ", 0), 0u) << missing.message();
    EXPECT_TRUE(private_folders_gone());
    // Exactly two entries remain, Book.xlsx and tmp: no half-written file beside the target and no
    // folder named missing.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(WriteWorkbook, WritesTheTarget) {
    // The extension in capitals must be accepted as well.
    fs::path target = dir_ / "Book.XLSX";
    ASSERT_TRUE(write_workbook_xlsx(target.string(), book_of(R"J({"sheets":[{"name":"S","cells":[{"c":0,"r":0,"src":"1"}]}]})J")));
    // Opening the target from disk shows that a complete package arrived there, not just that the
    // call reported success.
    auto pkg = zip::package::open_file(target.string());
    ASSERT_TRUE(pkg);
    EXPECT_TRUE(pkg->find("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(private_folders_gone());
}

}  // namespace
}  // namespace qiro::xlsx_export
