/*
 * Checks which chart texts and chart style parts may be kept, and the exact text
 * rebuild_chart_cache writes from cell values. The tests are mostly tables: a row names its case,
 * gives the input and states the expected answer, and the name is printed when the row fails. The
 * keepable tables pair small accepted texts with variants that break one rule. The cache table
 * shares one small set of cells among its rows, so changing a cell changes the expected text of
 * several rows. Size limits are tested on both sides where the code shows a pair, such as 100,000
 * and 100,001 cells.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "xlsx_keep/charts.h"

namespace qiro::xlsx_keep {
namespace {

const std::string tr = std::string(transitional_rels_ns);
const std::string c_ns = "http://schemas.openxmlformats.org/drawingml/2006/chart";

// The declarations go straight into the root tag, so decls must begin with a space. An empty
// inside still gives a well-formed chart.
std::string chart_space(const std::string& inside, const std::string& decls = "") {
    return "<c:chartSpace xmlns:c=\"" + c_ns + "\"" + decls + "><c:chart>" + inside + "</c:chart></c:chartSpace>";
}

TEST(ChartXmlKeepable, Table) {
    const std::string r_decl = " xmlns:r=\"" + tr + "\"";
    struct row {
        const char* what;
        std::string text;
        bool ok;
    };
    // The rows on another workbook spell the same '[' in four ways: plainly, as &#91;, as &#x5B;
    // (91 is 0x5B) and in CDATA. A search of the raw text for "[1]" would miss the references, so
    // the formula has to be judged after decoding. The same bracket in c:v is accepted, because
    // there it is just text. Binding r is harmless too; an attribute that uses a prefix bound to
    // that namespace is refused, whatever the prefix is called.
    const row rows[] = {
        {"a plain chart", chart_space("<c:f>Sheet1!$A$1:$A$3</c:f>"), true},
        {"r bound, never used", chart_space("<c:f>Sheet1!$A$1</c:f>", r_decl), true},
        {"root c:chart", "<c:chart xmlns:c=\"" + c_ns + "\"/>", false},
        {"user shapes", chart_space("<c:userShapes/>"), false},
        {"pivot source", chart_space("<c:pivotSource/>"), false},
        {"pivot formats", chart_space("<c:pivotFmts></c:pivotFmts>"), false},
        {"external data", chart_space("<c:externalData/>"), false},
        {"another workbook", chart_space("<c:f>[1]Sheet1!$A$1</c:f>"), false},
        {"another workbook by character reference", chart_space("<c:f>&#91;1]Sheet1!$A$1</c:f>"), false},
        {"another workbook by hex reference", chart_space("<c:f>&#x5B;1]Sheet1!$A$1</c:f>"), false},
        {"another workbook in CDATA", chart_space("<c:f><![CDATA[[1]Sheet1!$A$1]]></c:f>"), false},
        {"a bracket outside formulas", chart_space("<c:v>[1]</c:v>"), true},
        {"an r:id", chart_space("<c:legend r:id=\"rId1\"/>", r_decl), false},
        {"an r:id under another prefix", chart_space("<c:legend q:id=\"rId1\"/>", " xmlns:q=\"" + tr + "\""), false},
        {"an undeclared prefix", chart_space("<d:x/>"), false},
        {"two roots", chart_space("") + chart_space(""), false},
        {"a document type", "<!DOCTYPE c>" + chart_space(""), false},
        {"not XML", "<c:chartSpace xmlns:c=\"x\">", false},
        {"empty", "", false},
    };
    for (const row& r : rows) EXPECT_EQ(chart_xml_keepable(r.text), r.ok) << r.what;
    // The x's alone reach chart_read_limit and the tags around them push the text past it. It is
    // well formed otherwise, so its size is the reason for the refusal.
    std::string big = chart_space("<c:v>" + std::string(chart_read_limit, 'x') + "</c:v>");
    EXPECT_FALSE(chart_xml_keepable(big));
}

TEST(ChartXmlKeepable, RelationshipPrefixes) {
    // Four declarations, two expected prefixes. The default namespace has no prefix to report, and
    // t is bound to the namespace with an "x" added, so the names must match whole and not by
    // their beginning. The strict namespace counts like the transitional one, and s is found
    // although it is declared on an inner element.
    auto got = rel_namespace_prefixes("<a xmlns:r=\"" + tr + "\" xmlns=\"" + tr + "\"><b xmlns:s=\"http://purl.oclc.org/ooxml/officeDocument/relationships\" xmlns:t=\"" + tr + "x\"/></a>");
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (std::set<std::string>{"r", "s"}));
    EXPECT_FALSE(rel_namespace_prefixes("<a><b></a>"));
}

TEST(ChartStylePartKeepable, Table) {
    const std::string cs = " xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\"";
    const std::string style = "<cs:chartStyle" + cs + " id=\"201\"/>";
    const std::string colors = "<cs:colorStyle" + cs + " meth=\"cycle\"/>";
    // The relationship type and the root element must fit together: the crossed rows below use
    // these same two texts and are refused.
    const std::string style_t = std::string(rel::chart_style), colors_t = std::string(rel::chart_color_style);
    struct row {
        const char* what;
        std::string type, text;
        bool ok;
    };
    const row rows[] = {
        {"a style", style_t, style, true},
        {"colours", colors_t, colors, true},
        {"a style root for colours", colors_t, style, false},
        {"a colour root for a style", style_t, colors, false},
        {"another type", std::string(rel::office) + "/image", style, false},
        {"invalid UTF-8", style_t, "<cs:chartStyle" + cs + " id=\"\xff\"/>", false},
        {"an r:id", style_t, "<cs:chartStyle" + cs + " xmlns:r=\"" + tr + "\"><cs:x r:id=\"a\"/></cs:chartStyle>", false},
        {"an undeclared prefix", style_t, "<cs:chartStyle><q:x/></cs:chartStyle>", false},
    };
    for (const row& r : rows) EXPECT_EQ(chart_style_part_keepable(r.type, r.text), r.ok) << r.what;
}

TEST(RebuildChartCache, PiecesAndPoints) {
    // Keys are (column, row), so {1, 0} is B1. A1 is a number, A2 a text, and A3 is left blank on
    // purpose.
    ChartCellValues cells;
    auto& s = cells["Sheet1"];
    s[{0, 0}] = 1.0;
    s[{0, 1}] = std::string("x");
    s[{1, 0}] = 0.1;
    // Vertical tab and form feed cannot stand in XML 1.0 and are missing from the expected text,
    // while the tab stays. The quotes stay unescaped, as they stand in element text.
    s[{1, 1}] = std::string("a<b&c>\"d\"\v\f\t");
    s[{1, 2}] = std::nan("");
    s[{2, 0}] = 1e21;
    s[{2, 1}] = -0.5;
    s[{2, 2}] = 2.0;
    s[{3, 0}] = std::numeric_limits<double>::infinity();
    // Builds a range within one column, from row r1 to row r2, both 0-based and included.
    auto column = [](uint32_t c, uint32_t r1, uint32_t r2, std::string sheet = "Sheet1") {
        return std::optional<exchange::ChartRef>(exchange::ChartRef{std::move(sheet), c, r1, c, r2});
    };
    struct row {
        const char* what;
        std::string prefix;
        bool number;
        std::optional<std::string_view> code;
        std::optional<exchange::ChartRef> ref;
        // Without a value the row expects a refusal, which is something else than a cache without
        // points.
        std::optional<std::string> out;
    };
    // ptCount is the number of cells in the range, while pt is written for the cells with a usable
    // value. A1:A3 as numbers gives a count of 3 and one point, as the text and the blank are
    // passed over; as texts it gives two. In A1:D1 the infinity in D1 is left out and the count
    // stays 4. Rows 0 to UINT32_MAX are 2^32 cells, a count that would wrap to 0 in 32 bits; that
    // range is expected to be refused.
    const row rows[] = {
        {"three cells as numbers", "c", true, std::nullopt, column(0, 0, 2),
         "<c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt></c:numCache>"},
        {"three cells as texts", "c", false, std::nullopt, column(0, 0, 2),
         "<c:strCache><c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt><c:pt idx=\"1\"><c:v>x</c:v></c:pt></c:strCache>"},
        {"escaped text, a NaN passed over", "", false, std::nullopt, column(1, 0, 2),
         "<strCache><ptCount val=\"3\"/><pt idx=\"0\"><v>0.1</v></pt><pt idx=\"1\"><v>a&lt;b&amp;c&gt;\"d\"\t</v></pt></strCache>"},
        {"a format code, large and negative numbers", "c", true, "0.0%<", column(2, 0, 2),
         "<c:numCache><c:formatCode>0.0%&lt;</c:formatCode><c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>1000000000000000000000</c:v></c:pt>"
         "<c:pt idx=\"1\"><c:v>-0.5</c:v></c:pt><c:pt idx=\"2\"><c:v>2</c:v></c:pt></c:numCache>"},
        {"one row", "c", true, std::nullopt, exchange::ChartRef{"Sheet1", 0, 0, 3, 0},
         "<c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"4\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt>"
         "<c:pt idx=\"1\"><c:v>0.1</c:v></c:pt><c:pt idx=\"2\"><c:v>1000000000000000000000</c:v></c:pt></c:numCache>"},
        {"the sheet in other letter case", "c", true, std::nullopt, column(0, 0, 0, "SHEET1"),
         "<c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt></c:numCache>"},
        {"A1:B2", "c", true, std::nullopt, exchange::ChartRef{"Sheet1", 0, 0, 1, 1}, std::nullopt},
        {"no reference", "c", true, std::nullopt, std::nullopt, std::nullopt},
        {"an unknown sheet", "c", true, std::nullopt, column(0, 0, 2, "Other"), std::nullopt},
        {"a prefix with a colon", "c:x", true, std::nullopt, column(0, 0, 2), std::nullopt},
        {"a prefix with a space", "c x", true, std::nullopt, column(0, 0, 2), std::nullopt},
        {"a prefix of 65 bytes", std::string(65, 'p'), true, std::nullopt, column(0, 0, 2), std::nullopt},
        {"backwards", "c", true, std::nullopt, column(0, 2, 0), std::nullopt},
        {"to the last row", "c", true, std::nullopt, column(0, 0, UINT32_MAX), std::nullopt},
        {"100,001 cells", "c", true, std::nullopt, column(0, 5, 100005), std::nullopt},
    };
    for (const row& r : rows) EXPECT_EQ(rebuild_chart_cache(r.prefix, r.number, r.code, r.ref, cells), r.out) << r.what;
    // The accepted side of two limits at once: rows 5 to 100004 are 100,000 cells, and the prefix
    // has 64 bytes. The table refuses 100,001 cells and 65 bytes. All these cells are blank, so
    // the count does not depend on any value.
    auto most = rebuild_chart_cache(std::string(64, 'p'), true, std::nullopt, column(0, 5, 100004), cells);
    ASSERT_TRUE(most);
    EXPECT_NE(most->find("ptCount val=\"100000\"/>"), std::string::npos);
}

}  // namespace
}  // namespace qiro::xlsx_keep
