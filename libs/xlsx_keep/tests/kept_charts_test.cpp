/*
 * Follows a kept chart back into a freshly written workbook, from the smallest step to the whole.
 * References in chart formulas are parsed and compared with a request, the drawing tells which
 * chart part sits at the request's anchor, cell values refill the chart's caches, and the style
 * and colour parts get new names and content types. The last tests run restore_kept_charts, which
 * needs all of those steps to succeed. A chart that fails one of its checks leaves the package
 * byte for byte as it was, while a package that can't be read or completed is an error.
 */
#include "xlsx_keep/kept_charts.h"

#include <gtest/gtest.h>

#include <cmath>

#include "container/base64.h"
#include "container/zip_writer.h"

namespace qiro::xlsx_keep {
namespace {

using exchange::ChartRef;
using exchange::OpaqueItem;
using exchange::OpaquePart;
using entries_t = std::vector<std::pair<std::string, std::string>>;

// Generated relationships parts are compared with this text letter for letter, so the line break
// at its end counts too.
const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const std::string pkg_rels_ns = "http://schemas.openxmlformats.org/package/2006/relationships";
const std::string office = std::string(rel::office);

// Builds input packages and also the expected text for name_chart_companions and PutBack, so a
// change to its form changes what those tests demand.
std::string rels(const std::string& body) {
    return decl + "<Relationships xmlns=\"" + pkg_rels_ns + "\">" + body + "</Relationships>";
}
// The attribute order Id, Type, Target is part of the expected output. Values are inserted without
// escaping.
std::string relationship(const std::string& id, const std::string& type, const std::string& target,
                         bool external = false) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"" +
           (external ? " TargetMode=\"External\"" : "") + "/>";
}

// The entries keep their order in the archive, which PutBack checks after a restore. finish has to
// come before out is used, since it writes the directory a zip reader looks for at the end.
std::vector<uint8_t> zip_of(const entries_t& entries) {
    std::vector<uint8_t> out;
    container::memory_sink sink(out);
    container::zip_writer zip(sink);
    for (const auto& [name, data] : entries) EXPECT_TRUE(zip.add_deflated(name, data));
    EXPECT_TRUE(zip.finish());
    return out;
}

// Reads the entries back in archive order, with a limit of 1 GiB for one part. If the package does
// not open, the result is empty, so later comparisons fail with a message instead of reading
// through a bad result.
entries_t unzip(const std::vector<uint8_t>& bytes) {
    auto pkg = zip::package::open_bytes(bytes);
    EXPECT_TRUE(pkg);
    entries_t out;
    if (!pkg) return out;
    for (size_t i = 0; i < pkg->entries().size(); ++i)
        out.emplace_back(pkg->entries()[i].name, pkg->read_part(i, 1u << 30).value());
    return out;
}

// A part that is not there gives "(absent)", which shows up in the failure message and can't be
// confused with an empty part.
std::string text_of(const entries_t& entries, std::string_view name) {
    for (const auto& [n, t] : entries)
        if (n == name) return t;
    return "(absent)";
}

// Columns come before rows and both count from zero, corners included: ref("Data", 1, 1, 1, 3) is
// B2:B4.
ChartRef ref(std::string sheet, uint32_t c1, uint32_t r1, uint32_t c2, uint32_t r2) {
    return ChartRef{std::move(sheet), c1, r1, c2, r2};
}

// A series of a chart part: its name, categories and values formulas.
struct part_series {
    std::string name_f;  // empty: no name
    std::string cat_f;   // empty: no categories
    std::string val_f;
    // The 99 matches no cell value used with these parts, so finding it after a restore means the
    // cache was not refreshed.
    std::string cache = "<c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"1\"/>"
                        "<c:pt idx=\"0\"><c:v>99</c:v></c:pt></c:numCache>";
};

// Writes a clustered column chart unless told otherwise. `extra` goes in ahead of c:chart, a place
// for content that does not alter the series, such as rounded corners or external data.
std::string chart_part(const std::vector<part_series>& series, const std::string& grouping = "clustered",
                       const std::string& extra = "") {
    std::string s;
    for (size_t i = 0; i < series.size(); ++i) {
        const part_series& p = series[i];
        s += "<c:ser><c:idx val=\"" + std::to_string(i) + "\"/><c:order val=\"" + std::to_string(i) + "\"/>";
        if (!p.name_f.empty()) s += "<c:tx><c:strRef><c:f>" + p.name_f + "</c:f></c:strRef></c:tx>";
        // Names and categories are string references without a cache; the values are the numeric
        // reference that carries one.
        if (!p.cat_f.empty()) s += "<c:cat><c:strRef><c:f>" + p.cat_f + "</c:f></c:strRef></c:cat>";
        s += "<c:val><c:numRef><c:f>" + p.val_f + "</c:f>" + p.cache + "</c:numRef></c:val></c:ser>";
    }
    return decl +
           "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">" + extra +
           "<c:chart><c:plotArea><c:barChart><c:barDir val=\"col\"/><c:grouping val=\"" + grouping + "\"/>" + s +
           "<c:axId val=\"1\"/><c:axId val=\"2\"/></c:barChart>"
           "<c:catAx><c:axId val=\"1\"/><c:axPos val=\"b\"/><c:crossAx val=\"2\"/></c:catAx>"
           "<c:valAx><c:axId val=\"2\"/><c:axPos val=\"l\"/><c:crossAx val=\"1\"/></c:valAx>"
           "</c:plotArea></c:chart></c:chartSpace>";
}

// An absent name becomes the plain text "Series 1", since the name field holds either a text or a
// reference. Absent categories stay absent.
KeptSeriesEntry entry_series(std::optional<ChartRef> name, std::optional<ChartRef> cat, ChartRef val) {
    KeptSeriesEntry e;
    if (name) e.name = *name;
    else e.name = std::string("Series 1");
    e.categories = std::move(cat);
    e.values = std::move(val);
    e.kind = "column";
    return e;
}

// Two series: names in B1 and C1, categories A2:A4, values B2:B4 and C2:C4.
ChartKeepEntry two_series_entry() {
    ChartKeepEntry e;
    e.type = "column";
    e.series.push_back(entry_series(ref("Data", 1, 0, 1, 0), ref("Data", 0, 1, 0, 3), ref("Data", 1, 1, 1, 3)));
    e.series.push_back(entry_series(ref("Data", 2, 0, 2, 0), ref("Data", 0, 1, 0, 3), ref("Data", 2, 1, 2, 3)));
    // These fields tie the request to the rest of the fixtures: row 2 and column 4 are cell E3,
    // where written_book anchors its first chart, and kept_id 1 is the id of the item in
    // one_kept_chart.
    e.sheet_number = 1;
    e.anchor_row = 2;
    e.anchor_column = 4;
    e.kept_id = 1;
    return e;
}

// The same cells as in two_series_entry, written as formulas. The two must be changed together, or
// the tests that expect a match fail.
std::vector<part_series> two_part_series() {
    return {{"Data!$B$1", "Data!$A$2:$A$4", "Data!$B$2:$B$4"}, {"Data!$C$1", "Data!$A$2:$A$4", "Data!$C$2:$C$4"}};
}

// Dollar signs may be doubled and letters may be small. The last cell of a sheet is XFD1048576: X,
// F, D are 24 * 676 + 6 * 26 + 4 = 16384, so column 16383 from zero. One column or one row further
// is refused, and so is a trailing space.
TEST(KeptChartReferences, CellReferences) {
    using cell = std::optional<std::pair<uint32_t, uint32_t>>;
    const std::pair<const char*, cell> cases[] = {
        {"$$A$$1", cell({0, 0})},   {"b$3", cell({1, 2})}, {"XFD1048576", cell({16383, 1048575})},
        {"A0", std::nullopt},       {"A1048577", std::nullopt}, {"XFE1", std::nullopt},
        {"ABCD1", std::nullopt},    {"A12345678", std::nullopt}, {"A+1", std::nullopt},
        {"A", std::nullopt},        {"1", std::nullopt},        {"A1 ", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parse_cell_reference(text), want) << text;
}

// A single cell gives a rectangle with equal corners, and corners given backwards are put in
// order: $B$5:$A$2 becomes A2:B5. A doubled quote in a quoted sheet name stands for one. What is
// not a single rectangle on a named sheet gives nothing: whole columns or rows, unions, references
// into another workbook.
TEST(KeptChartReferences, RangeReferences) {
    const std::pair<const char*, std::optional<ChartRef>> cases[] = {
        {"'It''s'!B2", ref("It's", 1, 1, 1, 1)},
        {"Sheet1!$B$5:$A$2", ref("Sheet1", 0, 1, 1, 4)},
        {"Sheet1!A2:B5", ref("Sheet1", 0, 1, 1, 4)},
        {"'a!b'!C3", ref("a!b", 2, 2, 2, 2)},
        {"'Data'", std::nullopt},
        {"'Data'B2", std::nullopt},
        {"'", std::nullopt},
        {"'Data!B2", std::nullopt},
        {"[1]Sheet1!A1", std::nullopt},
        {"Sheet1!A1:B2:C3", std::nullopt},
        {"Sheet1!A:A", std::nullopt},
        {"Sheet1!1:1", std::nullopt},
        {"(Sheet1!A1,Sheet1!B1)", std::nullopt},
        {"!A1", std::nullopt},
        {"A1", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parse_range_reference(text), want) << text;
}

TEST(KeptChartReferences, ReferenceMatches) {
    using text = std::optional<std::string>;
    using cref = std::optional<ChartRef>;
    // Absent matches absent, but a formula that is there and can't be read must not pass for an
    // absent one, as Sheet1!A:A shows. Sheet names compare without case, yet a space inside the
    // quotes still makes another name.
    const std::tuple<text, cref, bool> cases[] = {
        {std::nullopt, std::nullopt, true},
        {std::nullopt, ref("Sheet1", 0, 0, 0, 0), false},
        {"Sheet1!A:A", std::nullopt, false},
        {"Sheet1!A1", std::nullopt, false},
        {"sheet1!$A$1", ref("Sheet1", 0, 0, 0, 0), true},
        {"'Sheet1 '!A1", ref("Sheet1", 0, 0, 0, 0), false},
        {"Sheet1!A1:A2", ref("Sheet1", 0, 0, 0, 0), false},
    };
    for (const auto& [t, r, want] : cases) EXPECT_EQ(reference_matches(t, r), want) << t.value_or("(none)");
}

// A kept chart may go back only if it still draws what the request asks for, so a difference in
// any one of these fields has to break the match.
TEST(KeptChartReferences, PartMatchesEntry) {
    const std::string part = chart_part(two_part_series());
    ChartKeepEntry base = two_series_entry();
    EXPECT_TRUE(chart_part_matches(part, base));
    struct change {
        const char* what;
        void (*apply)(ChartKeepEntry&);
    };
    // Each change starts from a fresh copy of the matching request, so a row tests one difference.
    // The text name is spelled like the part's formula on purpose: a text and a reference differ
    // even when they look the same.
    const change changes[] = {
        {"one series fewer", [](ChartKeepEntry& e) { e.series.pop_back(); }},
        {"series swapped", [](ChartKeepEntry& e) { std::swap(e.series[0], e.series[1]); }},
        {"another type", [](ChartKeepEntry& e) { e.type = "bar"; }},
        {"stacked", [](ChartKeepEntry& e) { e.stacked = "stacked"; }},
        {"no categories", [](ChartKeepEntry& e) { e.series[0].categories.reset(); }},
        {"another rectangle", [](ChartKeepEntry& e) { e.series[1].values = ref("Data", 2, 1, 2, 4); }},
        {"a text name", [](ChartKeepEntry& e) { e.series[0].name = std::string("Data!$B$1"); }},
        {"another kind", [](ChartKeepEntry& e) { e.series[0].kind = "line"; }},
        {"secondary", [](ChartKeepEntry& e) { e.series[0].secondary = true; }},
    };
    for (const change& c : changes) {
        ChartKeepEntry e = base;
        c.apply(e);
        EXPECT_FALSE(chart_part_matches(part, e)) << c.what;
    }
    // Sheet names compare without ASCII case; an unreadable category
    // reference matches no request, not even one without categories.
    ChartKeepEntry lower = base;
    for (auto& s : lower.series) std::get<ChartRef>(s.name).sheet = "DATA";
    EXPECT_TRUE(chart_part_matches(part, lower));
    auto odd = two_part_series();
    odd[0].cat_f = "Data!A:A";
    ChartKeepEntry none = base;
    none.series[0].categories.reset();
    EXPECT_FALSE(chart_part_matches(chart_part(odd), none));
    EXPECT_FALSE(chart_part_matches(chart_part(odd), base));
    // Stacking has to agree on both sides: the stacked request fails against the clustered part
    // above and passes once the part is stacked as well.
    ChartKeepEntry stacked = base;
    stacked.stacked = "stacked";
    EXPECT_TRUE(chart_part_matches(chart_part(two_part_series(), "stacked"), stacked));
    // A part that breaks off counts as no match and does not raise an error.
    EXPECT_FALSE(chart_part_matches("<c:chartSpace", base));
}

// A package with one sheet, its drawing and what the drawing names.
struct drawing_book {
    // The defaults describe a sound package, so a test row replaces just the part it wants to
    // spoil. The chart parts are stubs, since finding the charts of a sheet takes their names and
    // not their content.
    std::string sheet_rels = rels(relationship("rId1", office + "/drawing", "../drawings/drawing1.xml"));
    std::string drawing_rels = rels(relationship("rId1", office + "/chart", "../charts/chart1.xml") +
                                    relationship("rId2", office + "/chart", "../charts/chart2.xml"));
    std::string drawing;
    entries_t entries() const {
        entries_t e = {{"xl/worksheets/sheet1.xml", "<worksheet/>"},
                       {"xl/charts/chart1.xml", "<c/>"},
                       {"xl/charts/chart2.xml", "<c/>"}};
        // An empty string leaves the part out of the package, which is a different case from a
        // part with no relationships in it.
        if (!sheet_rels.empty()) e.push_back({"xl/worksheets/_rels/sheet1.xml.rels", sheet_rels});
        e.push_back({"xl/drawings/_rels/drawing1.xml.rels", drawing_rels});
        e.push_back({"xl/drawings/drawing1.xml", drawing});
        return e;
    }
};

// Column and row are strings so that spellings such as "+3", " 4 " and "3.0" can be tried. The
// `to` corner is fixed at 9,9, which would show up in the result if it were taken for the anchor's
// place.
std::string anchor(const std::string& col, const std::string& row, const std::string& rid,
                   const std::string& kind = "twoCellAnchor") {
    return "<xdr:" + kind + "><xdr:from><xdr:col>" + col + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" + row +
           "</xdr:row></xdr:from><xdr:to><xdr:col>9</xdr:col><xdr:row>9</xdr:row></xdr:to><xdr:graphicFrame>"
           "<a:graphic><a:graphicData><c:chart r:id=\"" + rid + "\"/></a:graphicData></a:graphic>"
           "</xdr:graphicFrame></xdr:" + kind + ">";
}

std::string drawing_of(const std::string& anchors) {
    return decl + "<xdr:wsDr xmlns:xdr=\"x\" xmlns:a=\"a\" xmlns:c=\"c\" xmlns:r=\"" + office + "\">" + anchors +
           "</xdr:wsDr>";
}

// The set of names decides whether a relationship's target exists, so it is filled from the
// package itself. The bytes are a local that outlives the package opened on them.
std::vector<DrawingChart> charts_of(const drawing_book& b) {
    auto bytes = zip_of(b.entries());
    auto pkg = zip::package::open_bytes(bytes);
    EXPECT_TRUE(pkg);
    std::set<std::string, std::less<>> names;
    for (const auto& e : pkg->entries()) names.insert(e.name);
    return drawing_charts_of_sheet(*pkg, names, 1);
}

// Each chart found is reported with the column and row of its anchor and the path of its part, in
// the order of the anchors.
TEST(KeptChartDrawings, ChartsOfASheet) {
    const std::string c1 = "xl/charts/chart1.xml", c2 = "xl/charts/chart2.xml";
    struct row {
        const char* what;
        drawing_book book;
        std::vector<DrawingChart> want;
    };
    auto book = [](std::string drawing) {
        drawing_book b;
        b.drawing = std::move(drawing);
        return b;
    };
    // The sheet's relationships are replaced in any case, an empty text included, while an empty
    // third argument leaves the drawing's relationships as they were.
    auto with = [&](std::string drawing, std::string sheet_rels, std::string drawing_rels = "") {
        drawing_book b = book(std::move(drawing));
        b.sheet_rels = std::move(sheet_rels);
        if (!drawing_rels.empty()) b.drawing_rels = std::move(drawing_rels);
        return b;
    };
    // A plus sign and surrounding spaces are accepted in a position, so the second anchor is at
    // column 3, row 4.
    const std::string two = anchor("1", "2", "rId1") + anchor("+3", " 4 ", "rId2");
    // A position that is not a whole number, or no `from` at all, gives -1 and keeps the chart in
    // the list: "3.0" in row 1 becomes {-1, 1}. A chart element with a separate end tag is not
    // counted. The 11 characters cut off are "</xdr:wsDr>", so the drawing breaks after both
    // anchors and the charts already read still count.
    std::vector<row> rows = {
        {"two anchors", book(drawing_of(two)), {{1, 2, c1}, {3, 4, c2}}},
        {"no relationships part", with(drawing_of(two), ""), {}},
        {"relationships not well-formed", with(drawing_of(two), "<Relationships><x></Relationships>"), {}},
        {"an external drawing passed over",
         with(drawing_of(two), rels(relationship("rId1", office + "/drawing", "http://x/d.xml", true) +
                                    relationship("rId2", office + "/drawing", "../drawings/drawing1.xml"))),
         {{1, 2, c1}, {3, 4, c2}}},
        {"a chart as start and end tag",
         book(drawing_of("<xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:row>1</xdr:row></xdr:from>"
                         "<c:chart r:id=\"rId1\"></c:chart></xdr:oneCellAnchor>")),
         {}},
        {"external, other type, missing part",
         with(drawing_of(anchor("1", "1", "rId1") + anchor("2", "2", "rId2") + anchor("3", "3", "rId3")),
              drawing_book().sheet_rels,
              rels(relationship("rId1", office + "/chart", "../charts/chart1.xml", true) +
                   relationship("rId2", office + "/image", "../charts/chart2.xml") +
                   relationship("rId3", office + "/chart", "../charts/chart9.xml"))),
         {}},
        {"broken after the second anchor", book(drawing_of(two).substr(0, drawing_of(two).size() - 11) + "<x</"),
         {{1, 2, c1}, {3, 4, c2}}},
        {"3.0 and an absolute anchor",
         book(drawing_of(anchor("3.0", "1", "rId1") +
                         "<xdr:absoluteAnchor><c:chart r:id=\"rId2\"/></xdr:absoluteAnchor>")),
         {{-1, 1, c1}, {-1, -1, c2}}},
        {"one cell twice", book(drawing_of(anchor("1", "1", "rId1") + anchor("1", "1", "rId2"))),
         {{1, 1, c1}, {1, 1, c2}}},
    };
    for (const row& r : rows) EXPECT_EQ(charts_of(r.book), r.want) << r.what;
}

// Value and style are given as JSON text, so "5" is a number, "false" a boolean and "[1]" a list.
// The text must parse, because the result is taken without a check.
exchange::XlsxCell cell(uint32_t c, uint32_t r, std::string src, std::optional<std::string> value = std::nullopt,
                        std::optional<std::string> style = std::nullopt, bool pending = false) {
    exchange::XlsxCell x;
    x.c = c;
    x.r = r;
    x.src = std::move(src);
    if (value) x.value = exchange::json_text::parse(*value).value();
    if (style) x.style = exchange::json_text::parse(*style).value();
    x.pending = pending;
    return x;
}

TEST(KeptChartCells, ValuesOfTheCellsRead) {
    exchange::XlsxSheet data;
    data.name = "Data";
    // Column B, rows 1 to 12, each holding one case; A1 lies outside.
    struct row {
        exchange::XlsxCell cell;
        std::optional<ChartCellValue> want;
    };
    // A stored value goes before the source: "7" with value 8 gives 8, and the date source gives
    // its serial number 46096. Without a value the source is read as typed, where an apostrophe
    // forces text and 12,5 is no number. Booleans become the texts TRUE and FALSE. A pending
    // formula, a list and an empty source give no value at all.
    std::vector<row> rows = {
        {cell(1, 0, "'TRUE"), ChartCellValue(std::string("TRUE"))},
        {cell(1, 1, "true"), ChartCellValue(std::string("TRUE"))},
        {cell(1, 2, " 12.5 "), ChartCellValue(12.5)},
        {cell(1, 3, "12,5"), ChartCellValue(std::string("12,5"))},
        {cell(1, 4, "=A1", "3", std::nullopt, true), std::nullopt},
        {cell(1, 5, "=1/0", R"({"error":"#N/A"})"), ChartCellValue(std::string("#N/A"))},
        {cell(1, 6, "2026-03-15", "46096", R"({"fmt":"date"})"), ChartCellValue(46096.0)},
        {cell(1, 7, "=B7>1", "false"), ChartCellValue(std::string("FALSE"))},
        {cell(1, 8, "-INF"), ChartCellValue(-INFINITY)},
        {cell(1, 9, "=A1", "[1]"), std::nullopt},
        {cell(1, 10, "", "5"), std::nullopt},
        {cell(1, 11, "7", "8"), ChartCellValue(8.0)},
        {cell(0, 0, "1"), std::nullopt},
    };
    // The first row's cell is overwritten by the later B1 below, which is why the comparing loop
    // starts at 1 and B1 is checked by itself.
    for (const row& r : rows) data.cells.push_back(r.cell);
    // A merge over B13:C14: only its corner B13 counts.
    data.cells.push_back(cell(1, 12, "1"));
    data.cells.push_back(cell(1, 13, "2"));
    // A later cell at one place replaces an earlier, even out of row order.
    data.cells.push_back(cell(1, 0, "'later"));
    // The numbers are first column, first row, last column, last row. B14 holds a 2 but lies under
    // the merge, so it must not turn up among the values.
    data.merges.push_back({1, 12, 2, 13});
    exchange::XlsxSheet other;
    other.name = "Other";
    other.cells.push_back(cell(1, 1, "1"));

    ChartKeepEntry q;
    KeptSeriesEntry s;
    // Covers B1:B14, and the sheet is spelled differently from the written "Data". Results are
    // filed under the lower-case name, hence the look-ups of "data" and "empty".
    s.values = ref("DATA", 1, 0, 1, 13);
    q.series.push_back(s);
    s.values = ref("Empty", 0, 0, 0, 0);
    q.series.push_back(s);
    exchange::XlsxSheet empty;
    ChartCellValues got = chart_cell_values({q}, {{"Data", &data}, {"Other", &other}, {"empty", &empty}});
    ASSERT_EQ(got.count("data"), 1u);
    EXPECT_EQ(got.count("other"), 0u);  // no request reads it
    ASSERT_EQ(got.count("empty"), 1u);
    // A sheet that was asked for and holds no cells still gets an entry, an empty one. That sets
    // it apart from a sheet that was not written, whose caches Refresh expects to be removed.
    EXPECT_TRUE(got["empty"].empty());
    const auto& values = got["data"];
    for (size_t i = 1; i < rows.size(); ++i) {
        auto it = values.find({rows[i].cell.c, rows[i].cell.r});
        std::optional<ChartCellValue> have;
        if (it != values.end()) have = it->second;
        EXPECT_EQ(have, rows[i].want) << rows[i].cell.src;
    }
    EXPECT_EQ(values.at({1, 0}), ChartCellValue(std::string("later")));
    EXPECT_EQ(values.at({1, 12}), ChartCellValue(1.0));
    EXPECT_EQ(values.count({1, 13}), 0u);
}

// Requests on one sheet may be answered together, so the joint answer must equal the union of the
// single ones, with nothing missing and nothing extra.
TEST(KeptChartCells, ManyReferencesGiveWhatEachWouldAlone) {
    // Overlapping, nested and backwards rectangles over scattered cells.
    exchange::XlsxSheet s;
    // Since 7 and 40 have no common factor, (r * 7) % 40 reaches each of the 40 rows once but out
    // of order: 0, 7, 14, 21, 28, 35, 2 and so on. The values r * 12 + c are all different, so a
    // cell mixed up with another is noticed.
    for (uint32_t r = 0; r < 40; ++r)
        for (uint32_t c = 0; c < 12; ++c) s.cells.push_back(cell(c, (r * 7) % 40, std::to_string(r * 12 + c)));
    // The fourth rectangle runs backwards, from column 5 to 4; whatever it gives alone it must
    // give here too. The last lies wholly inside the fifth, and the third crosses several others
    // along row 20.
    const ChartRef rects[] = {ref("S", 1, 2, 3, 9), ref("S", 2, 5, 2, 30), ref("S", 0, 20, 11, 20),
                              ref("S", 5, 10, 4, 12), ref("S", 7, 0, 9, 39), ref("S", 8, 35, 8, 36)};
    ChartKeepEntry all;
    for (const ChartRef& r : rects) {
        KeptSeriesEntry e;
        e.values = r;
        all.series.push_back(e);
    }
    ChartCellValues together = chart_cell_values({all}, {{"S", &s}});
    std::map<std::pair<uint32_t, uint32_t>, ChartCellValue> apart;
    for (const ChartRef& r : rects) {
        ChartKeepEntry one;
        KeptSeriesEntry e;
        e.values = r;
        one.series.push_back(e);
        ChartCellValues alone = chart_cell_values({one}, {{"S", &s}});
        for (const auto& [at, v] : alone["s"]) apart[at] = v;
    }
    // Without this the comparison below would also pass if both sides had found nothing.
    EXPECT_FALSE(apart.empty());
    EXPECT_EQ(together["s"], apart);
}

// Refreshing rewrites the cache beside each formula from the values given, and removes it where no
// values can be found, so that no outdated number is left. The formula itself is not touched.
TEST(KeptChartCaches, Refresh) {
    ChartCellValues values;
    // These are B2 = 4.5 and B3 = "x", a number and a text under one range, because the two kinds
    // of cache treat the text differently.
    values["data"][{1, 1}] = 4.5;
    values["data"][{1, 2}] = std::string("x");
    const std::string head =
        "<c:chartSpace xmlns:c=\"c\"><c:ser><c:val><c:numRef><c:f>Data!$B$2:$B$3</c:f>";
    const std::string tail = "</c:numRef></c:val></c:ser></c:chartSpace>";
    // ptCount is the size of the range, 2, though one point is written: a numeric cache leaves out
    // the text in B3. The string cache further down holds both points.
    const std::string fresh_general =
        "<c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>4.5</c:v>"
        "</c:pt></c:numCache>";
    struct row {
        const char* what;
        std::string in;
        std::optional<std::string> want;
    };
    // The format code of an old cache is carried over and General is used where there was none. It
    // comes out with plain quotes, which need no escaping between tags. Multi-level caches are
    // dropped even though their sheet is known, and a cache that belongs to no reference is copied
    // as it is. In the malformed row c:val is not closed, so there is no result at all.
    const row rows[] = {
        {"an empty cache", head + "<c:numCache/>" + tail, head + fresh_general + tail},
        {"the format code handed on",
         head + "<c:numCache><c:formatCode>0.0&quot;%&quot;</c:formatCode><c:ptCount val=\"9\"/></c:numCache>" + tail,
         head + "<c:numCache><c:formatCode>0.0\"%\"</c:formatCode><c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>4.5"
                "</c:v></c:pt></c:numCache>" + tail},
        {"a string cache",
         "<c:chartSpace xmlns:c=\"c\"><c:tx><c:strRef><c:f>'Data'!B2:B3</c:f><c:strCache><c:pt idx=\"0\">"
         "<c:v>old</c:v></c:pt></c:strCache></c:strRef></c:tx></c:chartSpace>",
         "<c:chartSpace xmlns:c=\"c\"><c:tx><c:strRef><c:f>'Data'!B2:B3</c:f><c:strCache><c:ptCount val=\"2\"/>"
         "<c:pt idx=\"0\"><c:v>4.5</c:v></c:pt><c:pt idx=\"1\"><c:v>x</c:v></c:pt></c:strCache></c:strRef></c:tx>"
         "</c:chartSpace>"},
        {"a union loses its cache",
         "<c:chartSpace xmlns:c=\"c\"><c:numRef><c:f>(Data!B2,Data!B3)</c:f><c:numCache/></c:numRef></c:chartSpace>",
         "<c:chartSpace xmlns:c=\"c\"><c:numRef><c:f>(Data!B2,Data!B3)</c:f></c:numRef></c:chartSpace>"},
        {"a sheet not written loses its cache",
         "<c:chartSpace xmlns:c=\"c\"><c:numRef><c:f>Gone!B2</c:f><c:numCache><c:ptCount val=\"1\"/></c:numCache>"
         "</c:numRef></c:chartSpace>",
         "<c:chartSpace xmlns:c=\"c\"><c:numRef><c:f>Gone!B2</c:f></c:numRef></c:chartSpace>"},
        {"a multi-level cache is dropped",
         "<c:chartSpace xmlns:c=\"c\"><c:multiLvlStrRef><c:f>Data!B2:B3</c:f><c:multiLvlStrCache><c:lvl/>"
         "</c:multiLvlStrCache></c:multiLvlStrRef></c:chartSpace>",
         "<c:chartSpace xmlns:c=\"c\"><c:multiLvlStrRef><c:f>Data!B2:B3</c:f></c:multiLvlStrRef></c:chartSpace>"},
        {"a cache outside any reference stays",
         "<c:chartSpace xmlns:c=\"c\"><c:numLit><c:numCache><c:pt idx=\"0\"><c:v>1</c:v></c:pt></c:numCache>"
         "</c:numLit><!-- kept --></c:chartSpace>",
         "<c:chartSpace xmlns:c=\"c\"><c:numLit><c:numCache><c:pt idx=\"0\"><c:v>1</c:v></c:pt></c:numCache>"
         "</c:numLit><!-- kept --></c:chartSpace>"},
        {"an entity in the formula", "<c:chartSpace><numRef><f>'A&amp;B'!A1</f><numCache/></numRef></c:chartSpace>",
         "<c:chartSpace><numRef><f>'A&amp;B'!A1</f></numRef></c:chartSpace>"},
        {"malformed", head + "<c:numCache/>" + "</c:numRef></c:ser>", std::nullopt},
    };
    for (const row& r : rows) EXPECT_EQ(refresh_chart_caches(r.in, values), r.want) << r.what;
    ChartCellValues amp;
    // The formula says 'A&amp;B' while the key is "a&b": the name has to be unescaped and
    // lower-cased before the look-up. The new elements carry no prefix, like the numRef around
    // them.
    amp["a&b"][{0, 0}] = 2.0;
    EXPECT_EQ(refresh_chart_caches("<s><numRef><f>'A&amp;B'!A1</f><numCache/></numRef></s>", amp),
              "<s><numRef><f>'A&amp;B'!A1</f><numCache><formatCode>General</formatCode><ptCount val=\"1\"/>"
              "<pt idx=\"0\"><v>2</v></pt></numCache></numRef></s>");
}

const std::string style_rel = std::string(rel::chart_style), colour_rel = std::string(rel::chart_color_style);
const std::string style_xml = decl + "<cs:chartStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\" id=\"201\"/>";
const std::string colour_xml = decl + "<cs:colorStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\" meth=\"cycle\" id=\"10\"/>";

// Kept parts hold their bytes as base64 text, so the tests encode here and compare decoded bytes
// later.
OpaquePart part(std::string path, std::string ct, const std::string& bytes) {
    return OpaquePart{std::move(path), std::move(ct), container::base64_encode(bytes)};
}

// The kept parts of a chart "xl/charts/chart{n}.xml" with its style and
// colour parts.
std::vector<OpaquePart> kept_chart_parts(const std::string& n, const std::string& chart,
                                         const std::string& rels_body = "") {
    // An empty rels_body stands for the usual pair of style and colours. Tests pick parts from the
    // result by index: 0 chart, 1 relationships, 2 style, 3 colours. The relationships part has an
    // empty content type, and one that is filled is a reason to refuse.
    std::string body = rels_body.empty() ? relationship("rId1", style_rel, "style" + n + ".xml") +
                                               relationship("rId2", colour_rel, "colors" + n + ".xml")
                                         : rels_body;
    return {part("xl/charts/chart" + n + ".xml", std::string(ct::chart), chart),
            part("xl/charts/_rels/chart" + n + ".xml.rels", "", rels(body)),
            part("xl/charts/style" + n + ".xml", std::string(ct::chart_style), style_xml),
            part("xl/charts/colors" + n + ".xml", std::string(ct::chart_color_style), colour_xml)};
}

TEST(KeptChartCompanions, GatherAndName) {
    const std::string chart = chart_part(two_part_series());
    auto gathered = gather_chart_companions("xl/charts/chart3.xml", kept_chart_parts("3", chart));
    ASSERT_TRUE(gathered);
    ASSERT_EQ(gathered->size(), 2u);
    EXPECT_EQ((*gathered)[0].type, style_rel);
    EXPECT_EQ((*gathered)[1].bytes, colour_xml);
    // With the chart kept by itself there is an empty list, which is a success. It must stay apart
    // from nullopt, which means the companions can't be used and the chart is refused.
    auto alone = gather_chart_companions("xl/charts/chart3.xml", {kept_chart_parts("3", chart)[0]});
    ASSERT_TRUE(alone);
    EXPECT_TRUE(alone->empty());

    struct refusal {
        const char* what;
        std::vector<OpaquePart> parts;
    };
    // Spoils one thing in an otherwise sound set: a content type on the relationships part, the
    // style type on the colours, and a colour part that is named but not kept.
    auto with_rels_ct = kept_chart_parts("3", chart);
    with_rels_ct[1].ct = "application/xml";
    auto style_as_colour = kept_chart_parts("3", chart);
    style_as_colour[3].ct = std::string(ct::chart_style);
    auto missing = kept_chart_parts("3", chart);
    missing.pop_back();
    const refusal refusals[] = {
        {"two style relationships",
         kept_chart_parts("3", chart, relationship("rId1", style_rel, "style3.xml") +
                                          relationship("rId2", style_rel, "style3.xml"))},
        {"a colour part kept as a style part", style_as_colour},
        {"a relationships part with a content type", with_rels_ct},
        {"a part that is not kept", missing},
        {"an external relationship",
         kept_chart_parts("3", chart, relationship("rId1", style_rel, "http://x/s.xml", true))},
        {"another relationship type",
         kept_chart_parts("3", chart, relationship("rId1", office + "/image", "style3.xml"))},
    };
    for (const refusal& r : refusals)
        EXPECT_EQ(gather_chart_companions("xl/charts/chart3.xml", r.parts), std::nullopt) << r.what;

    // Numbers run on across charts; each relationships part starts at rId1.
    ChartAdditions adds;
    // A counter of 2 makes style3.xml the first name, so it holds the highest number already taken
    // and is raised before use. Style and colours have separate counters.
    adds.next_style = 2;
    adds.next_colour = 2;
    std::string first = name_chart_companions(*gathered, adds);
    std::string second = name_chart_companions(*gathered, adds);
    EXPECT_EQ(first, rels(relationship("rId1", style_rel, "style3.xml") + relationship("rId2", colour_rel, "colors3.xml")));
    EXPECT_EQ(second, rels(relationship("rId1", style_rel, "style4.xml") + relationship("rId2", colour_rel, "colors4.xml")));
    // Two calls with two companions each, in the order style3, colors3, style4, colors4, so index
    // 3 is the last colour part. Paths have no leading slash here; complete_content_types puts it
    // in front.
    ASSERT_EQ(adds.parts.size(), 4u);
    EXPECT_EQ(adds.parts[3], (std::pair<std::string, std::string>{"xl/charts/colors4.xml", colour_xml}));
    EXPECT_EQ(adds.types[0], (std::pair<std::string, std::string>{"xl/charts/style3.xml", std::string(ct::chart_style)}));
}

// The overrides go in front of the first end tag, as the input with two of them shows. A missing
// part and one without an end tag are errors with their own texts, because a package whose new
// parts have no type can't be handed out.
TEST(KeptChartCompanions, ContentTypes) {
    const std::vector<std::pair<std::string, std::string>> types = {{"xl/charts/style4.xml", "s"},
                                                                    {"xl/charts/colors8.xml", "c"}};
    auto pkg_of = [](const std::string& ct) {
        // An empty text leaves [Content_Types].xml out of the package, which gives the first of
        // the two errors.
        entries_t e = {{"xl/workbook.xml", "<w/>"}};
        if (!ct.empty()) e.push_back({"[Content_Types].xml", ct});
        return zip_of(e);
    };
    auto complete = [&](const std::vector<uint8_t>& bytes) {
        auto pkg = zip::package::open_bytes(bytes);
        return complete_content_types(pkg.value(), types);
    };
    auto got = complete(pkg_of("<Types></Types></Types>"));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "<Types><Override PartName=\"/xl/charts/style4.xml\" ContentType=\"s\"/>"
                    "<Override PartName=\"/xl/charts/colors8.xml\" ContentType=\"c\"/></Types></Types>");
    EXPECT_EQ(complete(pkg_of("")).error().text,
              "[Content_Types].xml is missing");
    EXPECT_EQ(complete(pkg_of("<Types>")).error().text,
              "[Content_Types].xml has no end");
}

// The writer's package: one sheet "Data" whose drawing holds two charts,
// at E3 and at E20, with chart parts 1 and 2 and a style part 3 and a
// colour part 7 of its own.
struct written_book {
    // Both anchors are in column 4, which is E, at rows 2 and 19 counted from zero.
    std::string drawing = drawing_of(anchor("4", "2", "rId1") + anchor("4", "19", "rId2"));
    // The two charts have the same text, so which part a request means can be told from its anchor
    // alone.
    std::string chart1 = chart_part(two_part_series());
    std::string chart2 = chart_part(two_part_series());
    std::string content_types =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Override PartName=\"/xl/charts/chart1.xml\" ContentType=\"application/vnd.openxmlformats-"
        "officedocument.drawingml.chart+xml\"/></Types>";
    entries_t entries() const {
        return {{"[Content_Types].xml", content_types},
                {"xl/workbook.xml", "<workbook/>"},
                {"xl/worksheets/sheet1.xml", "<worksheet/>"},
                {"xl/worksheets/_rels/sheet1.xml.rels",
                 rels(relationship("rId1", office + "/drawing", "../drawings/drawing1.xml"))},
                {"xl/drawings/drawing1.xml", drawing},
                {"xl/drawings/_rels/drawing1.xml.rels",
                 rels(relationship("rId1", office + "/chart", "../charts/chart1.xml") +
                      relationship("rId2", office + "/chart", "../charts/chart2.xml"))},
                {"xl/charts/chart1.xml", chart1},
                {"xl/charts/chart2.xml", chart2},
                {"xl/charts/style3.xml", "<s/>"},
                {"xl/charts/colors7.xml", "<c/>"}};
    }
};

// Excel's part for the chart: the writer's reading, with its own look and
// a cache that no longer holds the cells' values.
const std::string excel_chart = chart_part(two_part_series(), "clustered", "<c:roundedCorners val=\"0\"/>");

// Everything one restore takes. run passes the address of `data`, so the sheet travels with the
// case and a copied case reads its own cells.
struct keep_case {
    written_book book;
    exchange::Opaque opaque;
    std::vector<ChartKeepEntry> requests;
    exchange::XlsxSheet data;
};

keep_case one_kept_chart() {
    keep_case k;
    // The kept part is called chart5 while the package has chart1 and chart2. The restored chart
    // has to take the writer's name, so that the drawing's relationships stay valid.
    k.opaque.items.push_back(OpaqueItem{"chart", "Data", "xl/charts/chart5.xml", std::nullopt, 1u, {}, {}});
    k.opaque.parts = kept_chart_parts("5", excel_chart);
    k.requests.push_back(two_series_entry());
    k.data.name = "Data";
    // Column B gets its heading and three values. Columns A and C have no cells, so their caches
    // have no points to hold.
    k.data.cells = {cell(1, 1, "10"), cell(1, 2, "20"), cell(1, 3, "30"), cell(1, 0, "Sales")};
    return k;
}

restore_result<std::vector<uint8_t>> run(const keep_case& k, const std::vector<uint8_t>& bytes) {
    return restore_kept_charts(bytes, k.opaque, k.requests, {{"Data", &k.data}});
}

// The kept chart replaces the writer's part at E3, keeps its own look and shows the current cell
// values.
TEST(KeptCharts, PutBack) {
    keep_case k = one_kept_chart();
    auto in = zip_of(k.book.entries());
    auto out = run(k, in);
    ASSERT_TRUE(out) << out.error().text;
    entries_t got = unzip(*out);
    std::string chart = text_of(got, "xl/charts/chart1.xml");
    EXPECT_NE(chart.find("<c:roundedCorners val=\"0\"/>"), std::string::npos);
    // The third value cell, B4, is point 2 and holds 30. The old 99 must be gone everywhere in the
    // part.
    EXPECT_NE(chart.find("<c:pt idx=\"2\"><c:v>30</c:v></c:pt>"), std::string::npos);
    EXPECT_EQ(chart.find("<c:v>99</c:v>"), std::string::npos);
    EXPECT_EQ(text_of(got, "xl/charts/chart2.xml"), k.book.chart2);
    // The package already has style3 and colors7, so the next free names are style4 and colors8.
    // Reusing a taken number would give two entries with one name.
    EXPECT_EQ(text_of(got, "xl/charts/_rels/chart1.xml.rels"),
              rels(relationship("rId1", style_rel, "style4.xml") + relationship("rId2", colour_rel, "colors8.xml")));
    EXPECT_EQ(text_of(got, "xl/charts/style4.xml"), style_xml);
    EXPECT_EQ(text_of(got, "xl/charts/colors8.xml"), colour_xml);
    EXPECT_NE(text_of(got, "[Content_Types].xml").find("<Override PartName=\"/xl/charts/colors8.xml\""),
              std::string::npos);
    // Entries stay in their places; the new ones follow, relationships first.
    std::vector<std::string> order;
    for (const auto& e : got) order.push_back(e.first);
    std::vector<std::string> want;
    for (const auto& e : k.book.entries()) want.push_back(e.first);
    want.insert(want.end(), {"xl/charts/_rels/chart1.xml.rels", "xl/charts/style4.xml", "xl/charts/colors8.xml"});
    EXPECT_EQ(order, want);

    // A second request whose item names the same kept part goes back too,
    // under its own part, with the next numbers.
    k.requests.push_back(two_series_entry());
    // Row 19 moves the copied request to E20, the second chart. Both requests share kept_id 1, so
    // one kept part serves two places.
    k.requests[1].anchor_row = 19;
    out = run(k, in);
    ASSERT_TRUE(out);
    got = unzip(*out);
    EXPECT_EQ(text_of(got, "xl/charts/chart2.xml"), text_of(got, "xl/charts/chart1.xml"));
    // Numbering runs on within one restore: style5 and colors9 follow the names that the first
    // chart took, not those the package had at the start.
    EXPECT_EQ(text_of(got, "xl/charts/_rels/chart2.xml.rels"),
              rels(relationship("rId1", style_rel, "style5.xml") + relationship("rId2", colour_rel, "colors9.xml")));
}

// A request that can't be met is not an error. The restore succeeds and the writer's own chart
// stays, so the user still gets a chart.
TEST(KeptCharts, RefusedRequestsLeaveThePackageAsItWas) {
    struct row {
        const char* what;
        void (*apply)(keep_case&);
    };
    // Each row spoils one thing in a case that otherwise works: the kept item, its parts, the
    // drawing, the writer's chart or the request. Several mirror refusals tested above for the
    // single steps and show that restore_kept_charts heeds them.
    const row rows[] = {
        {"an id two items share", [](keep_case& k) { k.opaque.items.push_back(k.opaque.items[0]); }},
        {"the matching item is the 1001st",
         [](keep_case& k) {
             OpaqueItem other{"anchor", "Data", std::nullopt, "<x/>", std::nullopt, {}, {}};
             // A thousand other items go in front, which leaves the matching one at index 1000,
             // past the last place that is searched.
             k.opaque.items.insert(k.opaque.items.begin(), 1000, other);
         }},
        {"a chart part numbered with seven digits",
         [](keep_case& k) {
             k.opaque.items[0].part = "xl/charts/chart1234567.xml";
             k.opaque.parts = kept_chart_parts("1234567", excel_chart);
         }},
        {"a part that is not UTF-8",
         [](keep_case& k) {
             // The 15 characters removed are the root's end tag, put back after a byte that can't
             // occur in UTF-8. The "<" after \xff is no hex digit, so the escape ends where it
             // should.
             k.opaque.parts[0] = part("xl/charts/chart5.xml", std::string(ct::chart),
                                      excel_chart.substr(0, excel_chart.size() - 15) + "\xff</c:chartSpace>");
         }},
        {"another content type", [](keep_case& k) { k.opaque.parts[0].ct = "application/xml"; }},
        {"two chart style relationships",
         [](keep_case& k) {
             k.opaque.parts = kept_chart_parts("5", excel_chart, relationship("rId1", style_rel, "style5.xml") +
                                                                     relationship("rId2", style_rel, "style5.xml"));
         }},
        {"two charts at one cell", [](keep_case& k) { k.book.drawing = drawing_of(anchor("4", "2", "rId1") + anchor("4", "2", "rId2")); }},
        {"a union in a series reference",
         [](keep_case& k) {
             auto s = two_part_series();
             s[0].val_f = "(Data!$B$2:$B$3,Data!$B$4)";
             k.opaque.parts = kept_chart_parts("5", chart_part(s));
         }},
        {"a sheet that was not written",
         [](keep_case& k) {
             auto s = two_part_series();
             // Sheet "Gone" is neither in the request nor among the sheets passed in, so this
             // series can't match and has no values to show.
             s[1].val_f = "Gone!$C$2:$C$4";
             k.opaque.parts = kept_chart_parts("5", chart_part(s));
         }},
        {"a series that now reads another rectangle",
         [](keep_case& k) { k.requests[0].series[1].values = ref("Data", 2, 1, 2, 9); }},
        {"the writer's part is not the chart",
         [](keep_case& k) { k.book.chart1 = chart_part({two_part_series()[0]}); }},
        {"no chart at the anchor", [](keep_case& k) { k.requests[0].anchor_column = 5; }},
        {"a kept chart that breaks off",
         [](keep_case& k) {
             k.opaque.parts[0] = part("xl/charts/chart5.xml", std::string(ct::chart), excel_chart.substr(0, 400));
         }},
        {"a kept part pointing outside",
         [](keep_case& k) {
             k.opaque.parts = kept_chart_parts("5", chart_part(two_part_series(), "clustered",
                                                               "<c:externalData r:id=\"rId9\"/>"));
         }},
    };
    for (const row& r : rows) {
        keep_case k = one_kept_chart();
        r.apply(k);
        auto in = zip_of(k.book.entries());
        auto out = run(k, in);
        ASSERT_TRUE(out) << r.what;
        // Compares the archives themselves. Unpacking the package and zipping it again with equal
        // contents would not be enough to pass.
        EXPECT_TRUE(*out == in) << r.what;
    }
}

// Bytes that are no zip show whether the package is opened: without requests, or without an item
// of kind "chart", they come back unchanged and without an error.
TEST(KeptCharts, WhenNothingIsKeptThePackageIsNotOpened) {
    keep_case k = one_kept_chart();
    const std::vector<uint8_t> not_a_zip = {'n', 'o'};
    keep_case no_requests = k;
    no_requests.requests.clear();
    keep_case no_chart_items = k;
    no_chart_items.opaque.items[0].kind = "anchor";
    for (const keep_case* c : {&no_requests, &no_chart_items}) {
        auto out = run(*c, not_a_zip);
        ASSERT_TRUE(out);
        EXPECT_EQ(*out, not_a_zip);
    }
    // The same bytes fail once there is a chart to put back, since its place has to be looked up
    // in the package.
    auto broken = run(k, not_a_zip);
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().text.starts_with("i/o error: not a readable zip package: ")) << broken.error().text;

    // The chart matches here, but its new style and colour parts can't be given content types.
    // That ends in an error, unlike the refusals above, which return the package as it was.
    k.book.content_types = "<Types>";
    auto no_end = run(k, zip_of(k.book.entries()));
    ASSERT_FALSE(no_end);
    EXPECT_EQ(no_end.error().text, "[Content_Types].xml has no end");
}

}  // namespace
}  // namespace qiro::xlsx_keep
