/*
 * Pins down which pieces of package XML pass the keep tests and which are turned down, largely
 * through tables of a text and its expected answer. The table loops use EXPECT and print the row's
 * text, so one wrong row does not hide the others. The relationship test instead reads from a
 * package built in memory. The sparkline tests share one builder, so searching and judging run on
 * the same extension text.
 */
#include "xlsx_keep/xml_tests.h"

#include <gtest/gtest.h>

#include "test_helpers.h"
#include "zip_maker.h"

namespace qiro::xlsx_keep {
namespace {

// Copies the bytes into a vector handed to the package, so the temporary string from build() may
// go away at once.
zip::package open(const std::string& bytes) {
    auto p = zip::package::open_owned(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_TRUE(p);
    return std::move(p.value());
}

TEST(PartRelationships, AbsentOrMalformedGiveNothing) {
    zip::testing::maker m;
    m.add("xl/a.xml", "<a/>");
    m.add("xl/b.xml", "<b/>");
    // The entry has an Id and a Target but also declares a namespace on itself, and the whole list
    // is expected to come back empty.
    m.add("xl/_rels/b.xml.rels", R"(<Relationships><Relationship xmlns:x="u" Id="rId1" Target="c.xml"/></Relationships>)");
    m.add("xl/c.xml", "<c/>");
    m.add("xl/_rels/c.xml.rels", R"(<Relationships><Relationship Id="rId1" Type="t" Target="d.xml"/><Relationship Id="rId2"/></Relationships>)");
    auto pkg = open(m.build());
    EXPECT_TRUE(part_relationships(pkg, "xl/a.xml").empty());
    EXPECT_TRUE(part_relationships(pkg, "xl/b.xml").empty());
    auto c = part_relationships(pkg, "xl/c.xml");
    // The entry with nothing but an Id counts too. A wrong size stops the test here, since c[0]
    // and c[1] could read past the end.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].target, "d.xml");
    EXPECT_EQ(c[1].id, "rId2");
}

TEST(AttrValueExact, WholeNamesOnly) {
    EXPECT_EQ(attr_value_exact(R"( Target="a&amp;b.xml")", "Target"), "a&b.xml");
    // The prefix is part of the name here, so r:Id does not answer to Id; the next line shows the
    // search going on past it to the plain Id.
    EXPECT_FALSE(attr_value_exact(R"( r:Id="rId1")", "Id"));
    EXPECT_EQ(attr_value_exact(R"( r:Id="rId1" Id="rId2")", "Id"), "rId2");
    EXPECT_EQ(attr_value_exact(R"( bad Id="x")", "Id"), "x");
    EXPECT_FALSE(attr_value_exact(R"( id="x")", "Id"));
}

// A declaration holds from its own tag until that element ends. An empty-element tag ends at once,
// so in the third row a:y comes too late. When the inner a:i that redeclares the prefix closes,
// the outer declaration serves a:j again. The xml prefix needs no declaration, and mismatched tags
// give false.
TEST(PrefixesDeclared, Cases) {
    struct {
        const char* text;
        bool want;
    } cases[] = {
        {R"(<a:book xmlns:a="u"><a:x/><a:x></a:x></a:book>)", true},
        {R"(<a:book xmlns:a="u"><b:y/></a:book>)", false},
        {R"(<root><x xmlns:a="u"/><a:y/></root>)", false},
        {R"(<root><x xmlns:a="u"></x><a:y/></root>)", false},
        {R"(<root xml:space="preserve"/>)", true},
        {R"(<root r:id="rId1"/>)", false},
        {R"(<root xmlns:r="u" r:id="rId1"/>)", true},
        {R"(<a:r xmlns:a="u"><a:i xmlns:a="v"></a:i><a:j/></a:r>)", true},
        {R"(<root><unclosed></root>)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(prefixes_declared(c.text), c.want) << c.text;
}

TEST(ExternalLinks, Cases) {
    const std::string head = R"(<externalLink xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)";
    auto book = [&](const std::string& attrs, const std::string& inner) {
        return head + "<externalBook " + attrs + ">" + inner + "</externalBook></externalLink>";
    };
    const std::string kids = R"(<sheetNames><sheetName val="A"/></sheetNames><sheetDataSet><sheetData sheetId="0"/></sheetDataSet>)";
    // A link passes with one externalBook, nothing beside it, and the rId1 that the loop asks for.
    // An undeclared q prefix, or a second id from another namespace, turns it down, as do an
    // oleItems child, a ddeLink, another root or a leading doctype.
    struct {
        std::string text;
        bool want;
    } cases[] = {
        {book(R"(r:id="rId1")", kids), true},
        {book(R"(r:id="rId1")", R"(<definedNames><definedName name="x"/></definedNames>)"), true},
        {book(R"(r:id="rId2")", kids), false},
        {head + R"(<externalBook r:id="rId1"/><externalBook r:id="rId1"/></externalLink>)", false},
        {head + R"(<externalBook r:id="rId1"/><extLst/></externalLink>)", false},
        {book(R"(r:id="rId1" x:id="rId1" xmlns:x="u")", kids), false},
        {book(R"(r:id="rId1")", "<oleItems/>"), false},
        {head + R"(<ddeLink/></externalLink>)", false},
        {R"(<externalLink xmlns="u"/>)", false},
        {book(R"(q:id="rId1")", kids), false},
        {"<!DOCTYPE x>" + book(R"(r:id="rId1")", kids), false},
        {R"(<other xmlns:r="u"><externalBook r:id="rId1"/></other>)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_keepable_external_link(c.text, "rId1"), c.want) << c.text;
}

const std::string spark_uri = std::string(sparkline_ext_uri);
const std::string x14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
const std::string xm = "http://schemas.microsoft.com/office/excel/2006/main";

// groups_attrs is pasted straight after the element name, so it must bring its own leading space;
// an empty one drops the xm declaration that xm:f and xm:sqref rely on. inner goes in after the
// complete group, as its sibling.
std::string spark(const std::string& groups_attrs = " xmlns:xm=\"" + xm + "\"", const std::string& inner = "") {
    return "<ext uri=\"" + spark_uri + "\" xmlns:x14=\"" + x14 + "\"><x14:sparklineGroups" + groups_attrs +
           "><x14:sparklineGroup displayEmptyCellsAs=\"gap\"><x14:colorSeries rgb=\"FF376092\"/>"
           "<x14:sparklines><x14:sparkline><xm:f>Sheet1!A1:C1</xm:f><xm:sqref>D1</xm:sqref></x14:sparkline>"
           "</x14:sparklines></x14:sparklineGroup>" + inner + "</x14:sparklineGroups></ext>";
}

TEST(Sparklines, FindsOnlyTheSparklineExtension) {
    // A different extension placed first in the list: the search must step over it and still
    // return the sparkline one byte for byte.
    std::string cf = R"(<ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}" xmlns:x14="u"><x14:conditionalFormattings/></ext>)";
    std::string sheet = "<worksheet><sheetData/><extLst>" + cf + spark() + "</extLst></worksheet>";
    auto found = find_sparkline_exts(sheet);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], spark());
    EXPECT_TRUE(find_sparkline_exts("<extLst><x:ext uri=\"" + spark_uri + "\"></x:ext></extLst>").empty());
    EXPECT_TRUE(find_sparkline_exts("<extLst><ext>" + spark_uri + "</ext></extLst>").empty());
    // The first "</ext>" ends a candidate, even inside an inner ext.
    EXPECT_EQ(find_sparkline_exts("<ext a=\"1\"><ext b=\"" + spark_uri + "\"></ext></ext>")[0],
              "<ext a=\"1\"><ext b=\"" + spark_uri + "\"></ext>");
}

TEST(Sparklines, Keepable) {
    std::string root_only = spark("");
    // The text must be one unprefixed ext and nothing more, so even a trailing space fails. The
    // amp, lt and numeric references pass, while the entity lol does not.
    struct {
        std::string text;
        bool want;
    } cases[] = {
        {spark(), true},
        {root_only, false},
        {spark(" xmlns:xm=\"" + xm + "\"", "<x14:conditionalFormatting/>"), false},
        {"<ext uri=\"" + spark_uri + "\" xmlns:x14=\"other\"><x14:sparklineGroups/></ext>", false},
        {spark() + " ", false},
        {"<x14:ext uri=\"" + spark_uri + "\" xmlns:x14=\"" + x14 + "\"></x14:ext>", false},
        {"<ext uri=\"{00000000-0000-0000-0000-000000000000}\"></ext>", false},
        {spark(" xmlns:xm=\"" + xm + "\"", "<x14:sparklineGroup>&amp;&lt;&#65;&#x42;</x14:sparklineGroup>"), true},
        {spark(" xmlns:xm=\"" + xm + "\"", "<x14:sparklineGroup>&lol;</x14:sparklineGroup>"), false},
        {spark(" xmlns:xm=\"" + xm + "\" q:a=\"1\""), false},
        {"<ext uri=\"" + spark_uri + "\"><sparklineGroups/></ext><ext/>", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_keepable_sparklines(c.text), c.want) << c.text.substr(0, 300);
    // Pads an XML comment to reach exactly 1048576 bytes, the largest size accepted. The 3 leaves
    // room for the closing marks: a text of 600 bytes would get 1047973 letters plus 3.
    std::string exact = spark(" xmlns:xm=\"" + xm + "\"", "<!--");
    exact.insert(exact.find("<!--") + 4, std::string((1u << 20) - exact.size() - 3, 'a') + "-->");
    ASSERT_EQ(exact.size(), 1u << 20);
    EXPECT_TRUE(is_keepable_sparklines(exact));
    std::string over = exact;
    over.insert(over.find("<!--") + 4, "a");
    EXPECT_FALSE(is_keepable_sparklines(over));
}

TEST(Sparklines, DoctypeBeforeTheRoot) {
    EXPECT_TRUE(has_doctype("<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY e \"x\">]><worksheet/>"));
    EXPECT_FALSE(has_doctype("<?xml version=\"1.0\"?><worksheet><sheetData/></worksheet>"));
    EXPECT_TRUE(has_doctype(billion_laughs()));
}

TEST(PivotCaches, Local) {
    auto def = [](const std::string& inner) {
        // Declares r, so the row with r:id is not refused for an unknown prefix.
        return "<pivotCacheDefinition xmlns=\"m\" xmlns:r=\"r\">" + inner + "</pivotCacheDefinition>";
    };
    // A missing type is accepted, but a connectionId refuses the source even beside type
    // worksheet. No cacheSource, two of them or an unclosed one also give false.
    struct {
        std::string text;
        bool want;
    } cases[] = {
        {def(R"(<cacheSource type="worksheet"><worksheetSource ref="A1:B3" sheet="Data"/></cacheSource>)"), true},
        {def(R"(<cacheSource><worksheetSource name="Table1"/></cacheSource>)"), true},
        {def(R"(<cacheSource type="external" connectionId="1"/>)"), false},
        {def(R"(<cacheSource type="consolidation"/>)"), false},
        {def(R"(<cacheSource type="worksheet" connectionId="2"/>)"), false},
        {def(R"(<cacheSource type="worksheet"><worksheetSource r:id="rId1" ref="A1:B3"/></cacheSource>)"), false},
        {def(R"(<cacheSource type="worksheet"/><cacheSource type="worksheet"/>)"), false},
        {def(""), false},
        {def(R"(<cacheSource type="worksheet">)"), false},
        {"<!DOCTYPE p>" + def(R"(<cacheSource type="worksheet"/>)"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_local_pivot_cache(c.text), c.want) << c.text;
}

TEST(ChartStyleParts, Pairs) {
    EXPECT_TRUE(is_chart_style_part(rel::chart_style, ct::chart_style));
    EXPECT_TRUE(is_chart_style_part(rel::chart_color_style, ct::chart_color_style));
    // Both halves are known values, but they belong to different kinds of part, so the pair fails.
    EXPECT_FALSE(is_chart_style_part(rel::chart_style, ct::chart_color_style));
    EXPECT_FALSE(is_chart_style_part(rel::chart_color_style, ct::chart_style));
    EXPECT_FALSE(is_chart_style_part("http://example/chartStyle", ct::chart_style));
}

}  // namespace
}  // namespace qiro::xlsx_keep
