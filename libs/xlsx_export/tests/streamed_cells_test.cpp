/*
 * Checks that xlsx sheets whose cells the export writes itself hold what the sheet writer would
 * have written. Two tests build one book several ways, turn the resulting zip packages into maps
 * from part name to text, and compare the maps: the first in memory with the formats' numbers
 * replaced by their text, the second through files on disk with the text as it stands. The other
 * two call the lower steps directly: splicing cell text into a finished sheet, and printing
 * numbers and cell references. Both map builders leave out docProps/core.xml, whose time stamp
 * would make equal books differ.
 */
#include "xlsx_export/streamed_cells.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <regex>

#include "exchange/book.h"
#include "xlsx_export/write_workbook.h"
#include "zip/package.h"

namespace qiro::xlsx_export {
namespace {

// Builds the book in memory and unpacks it again. `streamed_from` and `packed_from` go straight to
// the builder and the reader: the largest size leaves the cells to the writer or unpacked, and 0
// hands even the smallest sheet to the other path. A failure at any step is reported and gives an
// empty map, so callers have to check for one before they compare two results.
std::map<std::string, std::string> package_parts(const std::string& json, size_t streamed_from,
                                                 size_t packed_from = SIZE_MAX) {
    std::map<std::string, std::string> out;
    auto book = exchange::read_export_book("{\"book\":" + json + "}", "book", "export_xlsx", packed_from);
    // EXPECT and a plain return, since the ASSERT macros of GoogleTest can be used only in
    // functions that return void. The message is asked for only on failure, as a good result has
    // no error to read.
    EXPECT_TRUE(book) << (book ? "" : book.err().message);
    if (!book) return out;
    auto bytes = build_workbook_package("book.xlsx", *book, false, nullptr, streamed_from);
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.message());
    if (!bytes) return out;
    auto pkg = zip::package::open_bytes(*bytes);
    EXPECT_TRUE(pkg);
    if (!pkg) return out;
    for (size_t i = 0; i < pkg->entries().size(); ++i) {
        const std::string& name = pkg->entries()[i].name;
        // The only part with the time of writing in it.
        if (name != "docProps/core.xml") out[name] = pkg->read_part(i, 1u << 30).value();
    }
    return out;
}

// The children of the first element `name` in `doc`.
std::vector<std::string> children_of(const std::string& doc, const std::string& name) {
    std::vector<std::string> out;
    // Tried with a space first and then with the bracket, so that the name is matched whole: a
    // search for "<fonts" alone would also stop at a longer name that starts the same way.
    size_t open = doc.find("<" + name + " ");
    if (open == std::string::npos) open = doc.find("<" + name + ">");
    if (open == std::string::npos) return out;
    size_t at = doc.find('>', open) + 1;
    size_t stop = doc.find("</" + name + ">", at);
    // The tag of a child, found from the plural: "fonts" gives "font" by dropping the last letter,
    // while "cellXfs" holds "xf" and has to be named. "numFmts" would come out right by the
    // general rule too.
    std::string child = name == "numFmts"   ? "numFmt"
                        : name == "cellXfs" ? "xf"
                                            : name.substr(0, name.size() - 1);
    // Children are taken to stand next to each other with nothing between them, because each one
    // starts where the last one ended.
    while (at < stop) {
        size_t end_tag = doc.find('>', at);
        // A slash before the first bracket means the child closes itself. Otherwise it runs to its
        // own closing tag, so an xf with an alignment inside is kept whole; the 3 counts the "</"
        // and ">" around the name.
        size_t end = doc[end_tag - 1] == '/' ? end_tag + 1
                                             : doc.find("</" + child + ">", at) + child.size() + 3;
        out.push_back(doc.substr(at, end - at));
        at = end;
    }
    return out;
}

// The package with every format number made the format's own text: the
// writer numbers formats as it first meets them, which need not be the
// same order when the export writes some cells itself.
std::map<std::string, std::string> looks_by_text(std::map<std::string, std::string> parts) {
    // A reference into the map, not a copy. It stays good while the sheets are rewritten, because
    // their loop skips this part and adds no keys.
    const std::string& styles = parts["xl/styles.xml"];
    auto fonts = children_of(styles, "fonts"), fills = children_of(styles, "fills"),
         borders = children_of(styles, "borders"), xfs = children_of(styles, "cellXfs");
    // Number format codes by their id, kept as text. Unlike fonts, fills and borders, these are
    // looked up by the id written in the element and not by position.
    std::map<std::string, std::string> codes;
    for (const std::string& f : children_of(styles, "numFmts")) {
        std::smatch m;
        if (std::regex_search(f, m, std::regex("numFmtId=\"(\\d+)\" formatCode=\"([^\"]*)\"")))
            codes[m[1]] = m[2];
    }
    // A number past the end of the list becomes "?" and the number, so a bad index stays visible
    // in the comparison and does not read out of bounds.
    auto by_index = [](const std::vector<std::string>& list, const std::string& n) {
        size_t i = std::stoul(n);
        return i < list.size() ? list[i] : "?" + n;
    };
    // One text per cellXfs entry, in the file's order, since the sheets refer to formats by that
    // position.
    std::vector<std::string> looks;
    for (std::string xf : xfs) {
        std::smatch m;
        std::string out;
        std::regex id("(fontId|fillId|borderId|numFmtId)=\"(\\d+)\"");
        // The search runs on a string of its own because the match holds iterators into it;
        // everything needed from the match is copied out before `rest` is replaced by what
        // follows.
        std::string rest = xf;
        while (std::regex_search(rest, m, id)) {
            // With font 2 being <font><b/></font>, fontId="2" becomes fontId=[<font><b/></font>].
            // The text between the matches is kept, so other attributes and an alignment child
            // still count in the comparison.
            out += m.prefix().str() + m[1].str() + "=[";
            if (m[1] == "fontId")
                out += by_index(fonts, m[2]);
            else if (m[1] == "fillId")
                out += by_index(fills, m[2]);
            else if (m[1] == "borderId")
                out += by_index(borders, m[2]);
            else
                out += codes.count(m[2]) ? codes[m[2]] : m[2].str();
            // A numFmtId without an entry in numFmts stays a bare number, as built-in formats have
            // fixed ids that mean the same in both packages.
            out += "]";
            rest = m.suffix();
        }
        looks.push_back(out + rest);
    }
    // Cells and rows carry their format in s, columns in style. The leading space makes the match
    // start at an attribute's name and not in the middle of a longer one.
    std::regex number(" (s|style)=\"(\\d+)\"");
    for (auto& [name, text] : parts) {
        if (name == "xl/styles.xml" || !name.starts_with("xl/worksheets/")) continue;
        std::string out, rest = text;
        std::smatch m;
        while (std::regex_search(rest, m, number)) {
            out += m.prefix().str() + " " + m[1].str() + "=[" + by_index(looks, m[2]) + "]";
            rest = m.suffix();
        }
        text = out + rest;
    }
    // Sorted only now, after the sheets have used the positions. Sorting earlier would point every
    // cell at the wrong look. Duplicates are kept, so a format written twice on one side still
    // shows as a difference.
    std::sort(looks.begin(), looks.end());
    std::string all;
    for (const std::string& l : looks) all += l + "\n";
    // The numbered lists are cut out and the sorted looks put in their place; the rest of the
    // styles part is compared as written. A font, fill or border that no cellXfs entry uses drops
    // out of the comparison.
    parts["xl/styles.xml"] =
        std::regex_replace(styles,
                           std::regex("<(numFmts|fonts|fills|borders|cellXfs)[ >].*?</\\1>"), "") +
        all;
    return parts;
}

// The cells the export writes itself come out as the writer writes them:
// every part of the package the same, whichever writes a sheet's cells, but
// for the numbers of the formats.
TEST(StreamedCells, APackageIsTheSameWhicheverWritesTheCells) {
    // One book to be built each way; `what` names it in the output of a failed check.
    struct book_case {
        const char* what;
        std::string json;
    };
    // 32767 characters is the most text an xlsx cell can hold, so this is the longest string a
    // cell may need to carry.
    const std::string long_text(32767, 'x');
    // The raw strings use the delimiter J because formulas such as "=SUM(A1:B1)" put a bracket
    // right before a quote, which would end a plain raw string. The looks case gives the same
    // style with its keys in both orders, and the last case gives column 2 of row 0 twice, first
    // as 1 and then as 3, so both ways must settle on the same cell.
    const book_case cases[] = {
        {"values of every kind", R"J({"sheets":[{"name":"S","cells":[
            {"c":0,"r":0,"src":"12","value":12},{"c":1,"r":0,"src":"-0.5","value":-0.5},
            {"c":2,"r":0,"src":"0.30000000000000004","value":0.30000000000000004},
            {"c":3,"r":0,"src":"1e20","value":1e20},{"c":4,"r":0,"src":"1.5E-7","value":1.5e-7},
            {"c":5,"r":0,"src":" 7 "},
            {"c":0,"r":1,"src":"a & b <c> \"d\""},{"c":1,"r":1,"src":"_x000D_ kept"},
            {"c":2,"r":1,"src":"'0123"},{"c":3,"r":1,"src":"'"},{"c":4,"r":1,"src":""},
            {"c":5,"r":1,"src":" spaced "},{"c":6,"r":1,"src":"a\nb\tc"},
            {"c":0,"r":2,"src":"TRUE"},{"c":1,"r":2,"src":"false"},{"c":2,"r":2,"src":"#N/A"},
            {"c":3,"r":2,"src":"a & b <c> \"d\""},
            {"c":0,"r":3,"src":"=SUM(A1:B1)","value":11.5},{"c":1,"r":3,"src":"=A1&\"<b>\"","value":"12<b>"},
            {"c":2,"r":3,"src":"=A1>1","value":true},{"c":3,"r":3,"src":"=1/0","value":{"error":"#DIV/0!"}},
            {"c":4,"r":3,"src":"=A1","value":5,"pending":true},{"c":5,"r":3,"src":"=0.1+0.2","value":0.30000000000000004},
            {"c":6,"r":3,"src":"==1","value":1},{"c":7,"r":3,"src":"=CHAR(1)","value":"a\u0001b"},
            {"c":8,"r":3,"src":"=concat(\"a\",\"b\")","value":"ab"},{"c":9,"r":3,"src":"=A1","value":"x\r\ny"},
            {"c":0,"r":4,"src":")J" + long_text +
                                     R"J("}]}]})J"},
        {"formats, row and column looks", R"J({"sheets":[{"name":"S","cells":[
            {"c":0,"r":0,"src":"1","style":{"b":true}},{"c":1,"r":0,"src":"2","style":{"fmt":"date"}},
            {"c":2,"r":0,"src":"x","style":{"i":true,"qp":true}},{"c":3,"r":0,"src":"5","style":{"qp":true,"i":true}},
            {"c":0,"r":1,"src":"3"},{"c":1,"r":1,"src":"4","style":{"pl":true}},{"c":2,"r":1,"src":"=A1","value":1},
            {"c":0,"r":5,"src":"6"},{"c":3,"r":5,"src":"7","style":{"b":true}},
            {"c":1,"r":20,"src":"8"},{"c":2,"r":40,"src":"9","style":{"pl":true}}],
            "row_styles":[[1,1,{"fill":"#FFFF00"}],[3,4,{"u":true}]],
            "col_styles":[[2,2,{"fill":"#00FF00"}]],
            "heights":{"1":30,"3":12,"20":40},"hidden_rows":[5,7],"default_row_px":24,
            "widths":{"0":80}}]})J"},
        {"the writer's own cells among them", R"J({"sheets":[{"name":"S","cells":[
            {"c":0,"r":0,"src":"Head","style":{"b":true}},{"c":1,"r":0,"src":"Two","style":{"b":true}},
            {"c":2,"r":0,"src":"noted","style":{"note":{"text":"a note","author":"Ann"}}},
            {"c":3,"r":0,"src":"site","style":{"link":{"url":"https://example.org/"}}},
            {"c":4,"r":0,"src":"rich","style":{"rich":[{"t":"ri","b":true},{"t":"ch"}]}},
            {"c":0,"r":1,"src":"merged"},{"c":1,"r":1,"src":"","style":{"b":true}},{"c":2,"r":1,"src":"9"},
            {"c":0,"r":2,"src":"=sequence(2)","value":1,"array_ref":{"range":[0,2,0,3],"dynamic":true}},
            {"c":0,"r":3,"src":"2","value":2},{"c":1,"r":3,"src":"3"},
            {"c":0,"r":6,"src":"x"},{"c":1,"r":6,"src":"4"},{"c":0,"r":7,"src":"y"},{"c":1,"r":7,"src":"5"}],
            "merges":[[0,1,1,1]],
            "tables":[{"name":"T","range":[0,6,1,7],"header":true}]}]})J"},
        // Nothing to patch but the results, filled in as the sheet is handed on.
        {"formulas waiting for their results", R"J({"sheets":[{"name":"S","cells":[
            {"c":0,"r":0,"src":"2","value":2},{"c":1,"r":0,"src":"=A1*2","value":4,"pending":true},
            {"c":0,"r":1,"src":"=A1&\"<x>\"","value":"2<x>","pending":true},
            {"c":1,"r":1,"src":"=A1>1","value":true,"pending":true},
            {"c":2,"r":40,"src":"=1/0","value":{"error":"#DIV/0!"},"pending":true}]}]})J"},
        {"cells out of order, one place twice, two sheets", R"J({"sheets":[{"name":"A","cells":[
            {"c":3,"r":30,"src":"last"},{"c":0,"r":0,"src":"first"},{"c":2,"r":0,"src":"1"},
            {"c":1,"r":0,"src":"2"},{"c":2,"r":0,"src":"3"},{"c":5,"r":17,"src":"4"}]},
            {"name":"B","cells":[{"c":0,"r":0,"src":"first"},{"c":16383,"r":1048575,"src":"corner"}]}]})J"},
    };
    for (const book_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The largest threshold leaves the cells to the writer, and this result is what the others
        // are measured against.
        auto theirs = looks_by_text(package_parts(c.json, std::numeric_limits<size_t>::max()));
        auto ours = looks_by_text(package_parts(c.json, 0));
        // The cells kept packed by the reader.
        EXPECT_EQ(looks_by_text(package_parts(c.json, 0, 0)), ours);
        // Stops here if nothing was built, since the loop below would then compare nothing.
        ASSERT_FALSE(theirs.empty());
        // The loop walks only the writer's parts, so an extra part in the other package would show
        // up in this count alone.
        EXPECT_EQ(theirs.size(), ours.size());
        for (const auto& [name, text] : theirs) {
            SCOPED_TRACE(name);
            // Checked before the lookup, because operator[] would add an empty part for a name
            // that is absent.
            ASSERT_TRUE(ours.count(name));
            EXPECT_EQ(text, ours[name]);
        }
    }
}

// A file's parts but the one with the time of writing.
std::map<std::string, std::string> file_parts(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    // The extra brackets round the first iterator keep this from being read as the declaration of
    // a function. Stream buffer iterators take the bytes as they are, without skipping white
    // space.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    std::map<std::string, std::string> out;
    auto pkg = zip::package::open_bytes(bytes);
    EXPECT_TRUE(pkg) << file;
    if (!pkg) return out;
    for (size_t i = 0; i < pkg->entries().size(); ++i)
        if (pkg->entries()[i].name != "docProps/core.xml")
            out[pkg->entries()[i].name] = pkg->read_part(i, 1u << 30).value();
    return out;
}

// A book the export owns, whose cells it lets go as they are written, gives
// the file a lent book gives: large sheets, and a chart on a later sheet
// over an earlier sheet's cells.
TEST(StreamedCells, AnOwnedBookWritesWhatALentBookWrites) {
    namespace fs = std::filesystem;
    // The process id keeps runs that go on at the same time out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("streamed-cells-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Makes the JSON of a sheet with five cells to a row, so 5000 rows give 25,000 cells; `more`
    // is added after the cells for extra members such as charts.
    auto sheet = [](const std::string& name, int rows, const std::string& more) {
        std::string cells;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 5; ++c) {
                if (!cells.empty()) cells += ",";
                // Columns A to D count upwards and E doubles A. In row index 3, A4 holds 15, and
                // E4 is "=A4*2" with the stored result 30, which is r * 10.
                std::string src =
                    c == 4 ? "=A" + std::to_string(r + 1) + "*2" : std::to_string(r * 5 + c);
                cells += R"({"c":)" + std::to_string(c) + R"(,"r":)" + std::to_string(r) +
                         R"(,"src":")" + src + "\"" +
                         (c == 4 ? R"(,"value":)" + std::to_string(r * 10) : std::string()) + "}";
            }
        return R"({"name":")" + name + R"(","cells":[)" + cells + "]" + more + "}";
    };
    // The series takes its values from B1:B6 and its categories from A1:A6 of sheet One, while the
    // chart sits on sheet Two. Sheet One's cells are therefore still needed after that sheet has
    // been written.
    const std::string series = R"({"values":{"sheet":"One","c1":1,"r1":0,"c2":1,"r2":5},)"
                               R"("categories":{"sheet":"One","c1":0,"r1":0,"c2":0,"r2":5}})";
    const std::pair<const char*, std::string> cases[] = {
        {"two large sheets",
         "{\"sheets\":[" + sheet("One", 5000, "") + "," + sheet("Two", 4100, "") + "]}"},
        // Past two blocks of packed cells and two pieces of cell texts.
        {"a sheet of 150,000 cells", "{\"sheets\":[" + sheet("One", 30000, "") + "]}"},
        {"a chart over the first sheet",
         "{\"sheets\":[" + sheet("One", 5000, "") + "," +
             sheet("Two", 10,
                   R"(,"charts":[{"from":[6,1,0,0],"to":[13,15,0,0],)"
                   R"("type":"line","series":[)" +
                       series + "]}]") +
             "]}"},
    };
    for (const auto& [what, json] : cases) {
        SCOPED_TRACE(what);
        const std::string args = "{\"book\":" + json + "}";
        auto book = exchange::read_export_book(args);
        ASSERT_TRUE(book) << book.err().message;
        // The same book with its cells kept packed, and let go block by
        // block as they are written.
        auto packed = exchange::read_export_book(args, "book", "export_xlsx", streamed_sheet_cells);
        ASSERT_TRUE(packed);
        // Packed cells are not in the `cells` list, so an empty list shows that the reader packed
        // them. The sheet under a chart has to keep its cells readable. The test tells the cases
        // apart by the word "chart" in their names, so renaming one changes what is expected here.
        EXPECT_EQ(packed->sheets[0].cells.empty(), std::string(what).find("chart") == std::string::npos);
        std::string lent = (dir / "lent.xlsx").string(), owned = (dir / "owned.xlsx").string(),
                    owned_packed = (dir / "owned-packed.xlsx").string();
        // The lent write has to come first: the next line moves the book away, and its cells may
        // be gone after that.
        ASSERT_TRUE(write_workbook_xlsx(lent, *book));
        ASSERT_TRUE(write_workbook_xlsx(owned, std::move(*book)));
        ASSERT_TRUE(write_workbook_xlsx(owned_packed, std::move(*packed)));
        auto a = file_parts(lent), b = file_parts(owned);
        // Guards the comparisons below, which two empty maps would pass.
        ASSERT_GE(a.size(), 8u);
        // Makes sure the chart case really wrote a chart, and that the others did not.
        EXPECT_EQ(a.count("xl/charts/chart1.xml"),
                  std::string(what).find("chart") != std::string::npos ? 1u : 0u);
        EXPECT_EQ(a, b);
        EXPECT_EQ(a, file_parts(owned_packed));
    }
    fs::remove_all(dir);
}

// The writer's sheet without the cells it was not given: they go into its
// rows, or rows of their own, by row and column, one over the writer's cell
// at the same place, with the spans of each block of 16 rows made again.
TEST(StreamedCells, SplicedIntoTheWritersRows) {
    // A sheet as the writer left it, the cells to put in, and the exact text wanted back. The
    // cells are given as row, column and text, with rows and columns counted from 0, so {17, 2} is
    // C18.
    struct splice_case {
        const char* what;
        std::string doc;
        std::vector<std::tuple<uint32_t, uint32_t, std::string>> cells;
        // Attributes for rows the splice has to add itself; rows the writer already made keep
        // their own.
        std::string row_attrs;
        std::string want;
    };
    // What stands around sheetData has to come through unchanged. The dimension still says A1 even
    // when cells are added as far as C18.
    const std::string head = "<worksheet><dimension ref=\"A1\"/>",
                      tail = "<pageMargins/></worksheet>";
    // Spans cover a block of 16 rows, not one row. In the first case row 18 lies in the second
    // block and gets 3:3, apart from row 1's 1:2. In the second case rows 2, 3 and 5 share a block
    // reaching from A3 to F2, so all three get 1:6 and the old 4:4 goes, while row 40, in a block
    // without cells, gets none. A5 is given twice and the later text wins.
    const splice_case cases[] = {
        {"an empty sheetData",
         head + "<sheetData/>" + tail,
         {{0, 1, "<c r=\"B1\"/>"}, {0, 0, "<c r=\"A1\"/>"}, {17, 2, "<c r=\"C18\"/>"}},
         "",
         head +
             "<sheetData><row r=\"1\" spans=\"1:2\"><c r=\"A1\"/><c r=\"B1\"/></row>"
             "<row r=\"18\" spans=\"3:3\"><c r=\"C18\"/></row></sheetData>" +
             tail},
        {"the writer's rows and cells",
         head +
             "<sheetData><row r=\"2\" spans=\"4:4\" ht=\"20\" customHeight=\"1\"><c r=\"D2\" "
             "t=\"s\"><v>0</v></c></row>"
             "<row r=\"3\" hidden=\"1\"/><row r=\"40\" ht=\"9\"/></sheetData>" +
             tail,
         {{1, 1, "<c r=\"B2\"/>"},
          {1, 3, "<c r=\"D2\">ours</c>"},
          {1, 5, "<c r=\"F2\"/>"},
          {2, 0, "<c r=\"A3\"/>"},
          {4, 0, "<c r=\"A5\"/>"},
          {4, 0, "<c r=\"A5\">later</c>"}},
         " ht=\"18\" customHeight=\"1\"",
         head +
             "<sheetData><row r=\"2\" spans=\"1:6\" ht=\"20\" customHeight=\"1\"><c r=\"B2\"/><c "
             "r=\"D2\">ours</c>"
             "<c r=\"F2\"/></row><row r=\"3\" spans=\"1:6\" hidden=\"1\"><c r=\"A3\"/></row>"
             "<row r=\"5\" spans=\"1:6\" ht=\"18\" customHeight=\"1\"><c r=\"A5\">later</c></row>"
             "<row r=\"40\" ht=\"9\"/></sheetData>" +
             tail},
    };
    for (const splice_case& c : cases) {
        SCOPED_TRACE(c.what);
        streamed_cells cells;
        cells.plain_row_attrs = c.row_attrs;
        // begin() opens a cell and returns the string its text is appended to. Cells are handed
        // over in the order listed, which in the first case puts B1 before A1, so the sorting is
        // left to the splice.
        for (const auto& [r, col, text] : c.cells) cells.begin(r, col) += text;
        EXPECT_EQ(cells.splice_into(c.doc), c.want);
    }
}

// Pins the text form of numbers and references, which has to match the writer's to the character
// for the package comparison to hold.
TEST(StreamedCells, NumbersAndReferencesAsTheWriterWritesThem) {
    // Sixteen significant digits, with an exponent once the power of ten reaches 16: 1e15 is
    // written out in full, 1e16 becomes 1E+16. The exponent has at least two digits, and negative
    // zero keeps its sign.
    const std::pair<double, const char*> numbers[] = {
        {0, "0"},        {12, "12"},          {-0.5, "-0.5"},
        {1e20, "1E+20"}, {1.5e-7, "1.5E-07"}, {123456789012345678.0, "1.234567890123457E+17"},
        {0.1, "0.1"},    {-0.0, "-0"},        {1e15, "1000000000000000"},
        {1e16, "1E+16"}, {-123456789.0, "-123456789"}, {9007199254740991.0, "9007199254740991"},
        {9007199254740992.0, "9007199254740992"}};
    for (const auto& [v, want] : numbers) {
        std::string out;
        append_writer_number(out, v);
        char printed[64];
        // The C library's own output serves as a second witness, so a mistake in the table above
        // cannot pass unnoticed.
        std::snprintf(printed, sizeof printed, "%.16G", v);
        EXPECT_EQ(out, want);
        EXPECT_EQ(out, printed);
        // The exact writer gives the same text, or none when it would not read back.
        std::string exact;
        // The one value allowed to fail needs more than 16 digits: 1.234567890123457E+17 reads
        // back as a different double from the one it was made from.
        if (append_exact_writer_number(exact, v)) EXPECT_EQ(exact, want);
        else EXPECT_EQ(v, 123456789012345678.0);
    }
    // Row first, then column, both from 0. Column letters have no zero digit, so the length
    // changes after 25 (Z to AA) and after 701 (ZZ to AAA), and the table tests both sides of each
    // step. XFD1048576 is the last cell of an xlsx sheet.
    const std::tuple<uint32_t, uint32_t, const char*> refs[] = {
        {0, 0, "A1"},    {9, 25, "Z10"},  {0, 26, "AA1"}, {1048575, 16383, "XFD1048576"},
        {4, 701, "ZZ5"}, {0, 702, "AAA1"}};
    for (const auto& [r, c, want] : refs) {
        std::string out;
        append_cell_ref(out, r, c);
        EXPECT_EQ(out, want);
    }
}

}  // namespace
}  // namespace qiro::xlsx_export
