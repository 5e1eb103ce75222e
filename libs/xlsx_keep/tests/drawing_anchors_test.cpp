/*
 * Checks how drawing anchors are cut out of a drawing part, how their hyperlinks are turned into
 * tokens, and which anchors may be kept. The reading tests go from a whole drawing to anchors with
 * their names and relationship references. The link tests then rewrite an id such as rId1 to a
 * token such as @LINK1@ and collect the target beside the text. The last checks judge the result
 * again from the text and the links alone, so the output of the rewrite has to pass them. The
 * small helpers used in capturing are tested at the end.
 */
#include <gtest/gtest.h>

#include "xlsx_keep/drawings.h"

namespace qiro::xlsx_keep {
namespace {

const std::string tr = std::string(transitional_rels_ns);
const std::string strict = std::string(strict_rels_ns);

// Passing an empty root_attrs leaves the relationships namespace unbound at the root, which the
// tests on prefixes declared further in depend on.
std::string drawing(const std::string& body, const std::string& root_attrs = " xmlns:r=\"" + tr + "\"") {
    return "<xdr:wsDr xmlns:xdr=\"x\" xmlns:a=\"a\"" + root_attrs + ">" + body + "</xdr:wsDr>";
}

// ---- read_drawing_anchors

TEST(DrawingAnchors, CutsAnchorsAsTheyStand) {
    // The line breaks, the comment and the &amp; are there to show that an anchor comes back byte
    // for byte; writing it anew from parsed events could change any of them.
    const std::string one = "<xdr:twoCellAnchor editAs=\"oneCell\">\n  <!-- a note -->\n  <xdr:sp><a:t>x &amp; y</a:t></xdr:sp>\n</xdr:twoCellAnchor>";
    const std::string two = "<xdr:oneCellAnchor><xdr:cxnSp/></xdr:oneCellAnchor>";
    auto got = read_drawing_anchors(drawing("\n " + one + " \n<xdr:absoluteAnchor/>\n" + two + "\n"));
    ASSERT_TRUE(got);
    ASSERT_EQ(got->anchors.size(), 2u);  // the empty anchor is not one
    EXPECT_EQ(got->anchors[0].xml, one);
    EXPECT_EQ(got->anchors[1].xml, two);
    // The names are local names without prefix, each once, and the anchor's own element is among
    // them.
    EXPECT_EQ(got->anchors[0].names, (std::set<std::string>{"sp", "t", "twoCellAnchor"}));
    // The root's declarations come back in document order under their full attribute names, so an
    // anchor can be given the same bindings elsewhere.
    EXPECT_EQ(got->root_namespaces, (std::vector<RootNamespace>{{"xmlns:xdr", "x"}, {"xmlns:a", "a"}, {"xmlns:r", tr}}));
}

TEST(DrawingAnchors, ReferencesThroughRelationshipPrefixes) {
    const std::string shape =
        "<xdr:twoCellAnchor><xdr:sp><a:blipFill><a:blip r:embed=\"rId&amp;1\"/></a:blipFill>"
        "<a:hlinkClick r:id=\"rId2\" id=\"plain\"/></xdr:sp></xdr:twoCellAnchor>";
    // A reference holds the element's local name, the attribute's local name, the decoded value
    // and the attribute as written. The id="plain" beside r:id must not show up.
    const std::vector<AnchorRef> expected = {{"blip", "embed", "rId&1", "r:embed"}, {"hlinkClick", "id", "rId2", "r:id"}};
    for (const std::string& ns : {tr, strict}) {
        auto got = read_drawing_anchors(drawing(shape, " xmlns:r=\"" + ns + "\""));
        ASSERT_TRUE(got);
        ASSERT_EQ(got->anchors.size(), 1u);
        EXPECT_EQ(got->anchors[0].refs, expected) << ns;
    }
    // Declared inside the first anchor, the prefix still counts in the second.
    auto later = read_drawing_anchors(drawing(
        "<xdr:twoCellAnchor><xdr:sp xmlns:q=\"" + tr + "\"/></xdr:twoCellAnchor>"
        "<xdr:twoCellAnchor><xdr:sp><a:hlinkClick q:id=\"rId9\"/></xdr:sp></xdr:twoCellAnchor>", ""));
    ASSERT_TRUE(later);
    // The first anchor has no reference and the second finds q, although that declaration went out
    // of scope with the first anchor's shape.
    EXPECT_EQ(later->anchors[1].refs, (std::vector<AnchorRef>{{"hlinkClick", "id", "rId9", "q:id"}}));
    // An attribute without a prefix is never a reference.
    auto plain = read_drawing_anchors(drawing(
        "<xdr:twoCellAnchor xmlns=\"" + tr + "\"><xdr:sp id=\"rId1\"/></xdr:twoCellAnchor>", ""));
    // The relationships namespace is the default one here, but a default namespace does not apply
    // to attributes.
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->anchors[0].refs.empty());
}

TEST(DrawingAnchors, MalformedAndShortTexts) {
    const std::string a1 = "<xdr:twoCellAnchor><xdr:sp/></xdr:twoCellAnchor>";
    struct row {
        const char* what;
        std::string text;
        int anchors;  // -1: nothing
    };
    // Two kinds of bad text are told apart. Wrong structure, a document type or a bare & gives
    // nothing at all, even when a whole anchor came before it. A text that just stops gives the
    // anchors finished by then, so both cut-off rows expect one. Those two are written out by hand
    // because drawing() would add the closing root tag.
    const row rows[] = {
        {"extra end tag", drawing(a1) + "</x>", -1},
        {"mismatched end tag", drawing("<xdr:twoCellAnchor><xdr:sp></xdr:pic></xdr:twoCellAnchor>"), -1},
        {"stops inside the second anchor", "<xdr:wsDr xmlns:xdr=\"x\">" + a1 + "<xdr:twoCellAnchor><xdr:sp>", 1},
        {"stops inside a tag", "<xdr:wsDr xmlns:xdr=\"x\">" + a1 + "<xdr:twoCellAnchor><xdr:s", 1},
        {"document type", "<!DOCTYPE wsDr [<!ENTITY e \"r\">]>" + drawing(a1), -1},
        {"bare reference", drawing("<xdr:twoCellAnchor>a & b</xdr:twoCellAnchor>"), -1},
    };
    for (const row& r : rows) {
        auto got = read_drawing_anchors(r.text);
        if (r.anchors < 0) {
            EXPECT_FALSE(got) << r.what;
        } else {
            ASSERT_TRUE(got) << r.what;
            EXPECT_EQ(int(got->anchors.size()), r.anchors) << r.what;
        }
    }
}

TEST(DrawingAnchors, WrappedAnchorReadsAlone) {
    const std::string a = "<xdr:twoCellAnchor xmlns:xdr=\"x\"><xdr:sp/></xdr:twoCellAnchor>";
    auto got = read_drawing_anchors("<wsDr>" + a + "</wsDr>");
    ASSERT_TRUE(got);
    // The anchor declares xdr itself and the root declares nothing. Declarations of the anchor are
    // not reported as the root's; they are already in its xml.
    EXPECT_TRUE(got->root_namespaces.empty());
    ASSERT_EQ(got->anchors.size(), 1u);
    EXPECT_EQ(got->anchors[0].xml, a);
}

// ---- Shape links

const std::string hl = std::string(hyperlink_rel);

// Declares xdr, a and r, but not q, which some rows use to show that an id is treated alike under
// any prefix.
std::string shape_with(const std::string& links) {
    return "<xdr:twoCellAnchor xmlns:xdr=\"x\" xmlns:a=\"a\" xmlns:r=\"" + tr + "\"><xdr:sp><xdr:nvSpPr>" + links +
           "</xdr:nvSpPr></xdr:sp></xdr:twoCellAnchor>";
}

TEST(ShapeLinks, TokensForKeepableLinksOnly) {
    struct row {
        const char* what;
        std::string link;
        Relationship rel;
        std::string kept;  // the hlinkClick as written back; empty: removed
    };
    // Makes the external relationship rId1 that the links in the table point to, so a row has to
    // vary just the target.
    auto ext = [](std::string target) { return Relationship{"rId1", hl, std::move(target), true}; };
    const row rows[] = {
        {"web", "<a:hlinkClick r:id=\"rId1\"/>", ext("https://example.org/a"), "<a:hlinkClick r:id=\"@LINK1@\"/>"},
        {"scheme in capitals", "<a:hlinkClick r:id=\"rId1\"/>", ext("HTTP://example.org"), "<a:hlinkClick r:id=\"@LINK1@\"/>"},
        {"mail", "<a:hlinkClick r:id=\"rId1\"/>", ext("mailto:a@example.org"), ""},
        {"drive path", "<a:hlinkClick r:id=\"rId1\"/>", ext("C:\\Reports\\a.xlsx"), "<a:hlinkClick r:id=\"@LINK1@\"/>"},
        {"network path", "<a:hlinkClick r:id=\"rId1\"/>", ext("\\\\server\\a.xlsx"), "<a:hlinkClick r:id=\"@LINK1@\"/>"},
        {"file scheme", "<a:hlinkClick r:id=\"rId1\"/>", ext("file:///C:/a.xlsx"), "<a:hlinkClick r:id=\"@LINK1@\"/>"},
        {"relative path", "<a:hlinkClick r:id=\"rId1\"/>", ext("data/a.xlsx"), "<a:hlinkClick r:id=\"@LINK1@\"/>"},
        {"character reference", "<a:hlinkClick r:id=\"rId1\"/>", ext("http://a/&#x41;"), ""},
        {"line feed", "<a:hlinkClick r:id=\"rId1\"/>", ext("http://a/\nb"), ""},
        {"2,049 bytes", "<a:hlinkClick r:id=\"rId1\"/>", ext("http://a/" + std::string(2040, 'b')), ""},
        {"a place", "<a:hlinkClick r:id=\"rId1\"/>", {"rId1", hl, "#Sheet2!A1", false}, "<a:hlinkClick r:id=\"@LINK1@\"/>"},
        {"a place without #", "<a:hlinkClick r:id=\"rId1\"/>", {"rId1", hl, "Sheet2!A1", false}, ""},
        {"another type", "<a:hlinkClick r:id=\"rId1\"/>", {"rId1", hl + "x", "http://a", true}, ""},
        {"start and end tag", "<a:hlinkClick r:id=\"rId1\"></a:hlinkClick>", ext("http://a"), ""},
        {"with a child", "<a:hlinkClick r:id=\"rId1\"><a:extLst/></a:hlinkClick>", ext("http://a"), ""},
        {"an action", "<a:hlinkClick r:id=\"rId1\" action=\"ppaction://macro\"/>", ext("http://a"), ""},
        {"an empty action", "<a:hlinkClick r:id=\"rId1\" action=\"\"/>", ext("http://a"),
         "<a:hlinkClick r:id=\"@LINK1@\" action=\"\"/>"},
        {"no id", "<a:hlinkClick r:id=\"\"/>", ext("http://a"), ""},
        {"any prefix, every id", "<a:hlinkClick q:id=\"rId1\" r:id='x\"y'/>", ext("http://a"),
         "<a:hlinkClick q:id=\"@LINK1@\" r:id=\"@LINK1@\"/>"},
    };
    for (const row& r : rows) {
        // The list is filled by the call, so each row starts with its own; entries left from an
        // earlier row would spoil the comparison.
        std::vector<exchange::ShapeLink> links;
        auto got = rewrite_shape_links(shape_with(r.link), {r.rel}, links);
        ASSERT_TRUE(got) << r.what;
        // Comparing the whole text also shows that a removed link leaves nothing behind and that
        // the rest of the anchor is untouched.
        EXPECT_EQ(got->text, shape_with(r.kept)) << r.what;
        EXPECT_EQ(got->removed, r.kept.empty() ? 1u : 0u) << r.what;
        if (!r.kept.empty()) {
            EXPECT_EQ(links, (std::vector<exchange::ShapeLink>{{"@LINK1@", r.rel.target, r.rel.external}})) << r.what;
        }
    }
    std::vector<exchange::ShapeLink> links;
    EXPECT_FALSE(rewrite_shape_links("<a><b></a>", {}, links));
}

TEST(ShapeLinks, SixteenLinksAShape) {
    std::string many, kept;
    std::vector<Relationship> rels;
    // Twenty links with distinct ids and targets: the first sixteen get the tokens 1 to 16 in
    // document order, and the other four are removed and counted.
    for (int i = 1; i <= 20; ++i) {
        many += "<a:hlinkClick r:id=\"rId" + std::to_string(i) + "\"/>";
        if (i <= 16) kept += "<a:hlinkClick r:id=\"@LINK" + std::to_string(i) + "@\"/>";
        rels.push_back({"rId" + std::to_string(i), hl, "http://a/" + std::to_string(i), true});
    }
    std::vector<exchange::ShapeLink> links;
    auto got = rewrite_shape_links(shape_with(many), rels, links);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->text, shape_with(kept));
    EXPECT_EQ(got->removed, 4u);
    ASSERT_EQ(links.size(), 16u);
    EXPECT_EQ(links[15], (exchange::ShapeLink{"@LINK16@", "http://a/16", true}));
    // The rewritten text with its list must pass the two checks that judge an anchor later, at the
    // full number of links too.
    EXPECT_TRUE(links_match_anchor(got->text, links));
    EXPECT_TRUE(is_keepable_anchor(got->text, false));
}

TEST(ShapeLinks, TokenShapes) {
    // A token holds one or two digits of any value, so 0 and 07 pass though the rewrite above
    // starts at 1. Three digits, no digit or small letters fail.
    for (const char* yes : {"@LINK1@", "@LINK16@", "@LINK0@", "@LINK07@"}) EXPECT_TRUE(is_link_token(yes)) << yes;
    for (const char* no : {"@LINK@", "@LINK123@", "@LINKa@", "@LINK1", "LINK1@@", "@link1@"})
        EXPECT_FALSE(is_link_token(no)) << no;
}

TEST(ShapeLinks, LinksMatchAnchor) {
    const std::string one = shape_with("<a:hlinkClick r:id=\"@LINK1@\"/>");
    const std::string twice = shape_with("<a:hlinkClick r:id=\"@LINK1@\"/><a:hlinkClick r:id=\"@LINK1@\"/>");
    const exchange::ShapeLink l1{"@LINK1@", "http://a", true};
    std::vector<exchange::ShapeLink> seventeen(17, l1);
    struct row {
        const char* what;
        std::string text;
        std::vector<exchange::ShapeLink> links;
        bool ok;
    };
    // Links and uses are matched one for one, with repeats counted: a token used twice needs two
    // entries, even equal ones. In the row with target "Sheet1" the token is well formed, and the
    // refusal comes from an internal target without '#'. The empty pair of tags is accepted here,
    // although rewrite_shape_links removes that form.
    const row rows[] = {
        {"one for one", one, {l1}, true},
        {"no links", shape_with(""), {}, true},
        {"a token used twice, one link", twice, {l1}, false},
        {"a token used twice, two links", twice, {l1, l1}, true},
        {"a link the text does not use", one, {l1, {"@LINK2@", "http://b", true}}, false},
        {"17 links", one, seventeen, false},
        {"a target refused", one, {{"@LINK1@", "mailto:a", true}}, false},
        {"a bad token in the list", shape_with("<a:hlinkClick r:id=\"@LINK1@\"/>"), {{"@LINK1@", "Sheet1", false}}, false},
        {"an id that is no token", shape_with("<a:hlinkClick r:id=\"rId1\"/>"), {}, false},
        {"two ids", shape_with("<a:hlinkClick r:id=\"@LINK1@\" q:id=\"@LINK1@\"/>"), {l1}, false},
        {"an action", shape_with("<a:hlinkClick r:id=\"@LINK1@\" action=\"x\"/>"), {l1}, false},
        {"a child", shape_with("<a:hlinkClick r:id=\"@LINK1@\"><a:x/></a:hlinkClick>"), {l1}, false},
        {"an empty pair", shape_with("<a:hlinkClick r:id=\"@LINK1@\"></a:hlinkClick>"), {l1}, true},
        {"not XML", "<a:hlinkClick r:id=\"@LINK1@\">", {l1}, false},
    };
    for (const row& r : rows) EXPECT_EQ(links_match_anchor(r.text, r.links), r.ok) << r.what;
}

TEST(ShapeLinks, KeepableAnchor) {
    const std::string chart =
        "<xdr:twoCellAnchor xmlns:xdr=\"x\" xmlns:a=\"a\" xmlns:c=\"c\" xmlns:r=\"" + tr +
        "\"><xdr:graphicFrame><a:graphic><a:graphicData><c:chart r:id=\"@CHART@\"/></a:graphicData></a:graphic>"
        "</xdr:graphicFrame></xdr:twoCellAnchor>";
    // Changes the first match only. The searched text must be there, since replace throws when
    // find gives npos.
    auto replace = [](std::string s, const std::string& from, const std::string& to) {
        return s.replace(s.find(from), from.size(), to);
    };
    // The room is the limit less the size of the same shape with an empty text run, so just fills
    // the limit to the byte and over passes it by one.
    const size_t room = most_anchor_bytes - shape_with("<a:t></a:t>").size();
    const std::string just = shape_with("<a:t>" + std::string(room, 'x') + "</a:t>");
    const std::string over = shape_with("<a:t>" + std::string(room + 1, 'x') + "</a:t>");
    struct row {
        const char* what;
        std::string text;
        bool chart, ok;
    };
    // The chart flag says what the anchor is judged as, and the same chart text passes with it and
    // fails without it. @CHART@ is reserved for the chart's id and is refused in a text run. An
    // empty macro attribute is accepted, one with a value is not. &nbsp; is refused because XML
    // itself defines just five named entities, and &lt; is one of them.
    const row rows[] = {
        {"a shape", shape_with("<a:hlinkClick r:id=\"@LINK1@\"/>"), false, true},
        {"1 MiB", just, false, true},
        {"1 MiB and a byte", over, false, false},
        {"grpSp as the anchor", "<xdr:grpSp xmlns:xdr=\"x\"><xdr:sp/></xdr:grpSp>", false, false},
        {"a prefix not declared", "<xdr:twoCellAnchor xmlns:xdr=\"x\"><b:sp/></xdr:twoCellAnchor>", false, false},
        {"a content part", shape_with("<xdr:contentPart/>"), false, false},
        {"alternate content", shape_with("<mc:AlternateContent xmlns:mc=\"m\"/>"), false, false},
        {"a macro", replace(shape_with(""), "<xdr:sp>", "<xdr:sp macro=\"[0]!Run\">"), false, false},
        {"an empty macro", replace(shape_with(""), "<xdr:sp>", "<xdr:sp macro=\"\">"), false, true},
        {"a picture id", shape_with("<a:blip r:embed=\"rId1\"/>"), false, false},
        {"@CHART@ in a text run", shape_with("<a:t>see @CHART@</a:t>"), false, false},
        {"a chart", chart, true, true},
        {"a chart judged as a shape", chart, false, false},
        {"a chart id not the token", replace(chart, "@CHART@", "rId1"), true, false},
        {"a chart with a link", replace(chart, "<c:chart", "<a:hlinkClick r:id=\"@LINK1@\"/><c:chart"), true, false},
        {"character references", shape_with("<a:t>&#65;&#x42;&lt;</a:t>"), false, true},
        {"another entity", shape_with("<a:t>&nbsp;</a:t>"), false, false},
        {"two roots", shape_with("") + shape_with(""), false, false},
        {"no '<' first", " " + shape_with(""), false, false},
        {"empty", "", false, false},
    };
    for (const row& r : rows) EXPECT_EQ(is_keepable_anchor(r.text, r.chart), r.ok) << r.what;
    // Confirms the arithmetic behind room, without which the two size rows could pass away from
    // the limit.
    EXPECT_EQ(just.size(), most_anchor_bytes);
}

TEST(ShapeLinks, CaptureHelpers) {
    EXPECT_TRUE(has_unkept_drawing_element({"sp", "webPr"}));
    EXPECT_FALSE(has_unkept_drawing_element({"sp", "hlinkClick"}));
    EXPECT_FALSE(is_free_of_shape_macros("<a textlink=\"$A$1\"/>"));
    // An empty textlink does not count under any prefix, and macroX is another name, so names are
    // compared whole.
    EXPECT_TRUE(is_free_of_shape_macros("<a x:textlink=\"\" macroX=\"1\"/>"));
    // A text that is not well formed is answered as not free of macros, the answer that leads to a
    // refusal.
    EXPECT_FALSE(is_free_of_shape_macros("<a>"));
    EXPECT_FALSE(has_foreign_ref({}));
    EXPECT_TRUE(has_foreign_ref({{"hlinkClick", "id", "rId1", "r:id"}}));
    // A reference whose value is a link token is not foreign; a raw id such as rId1 is.
    EXPECT_FALSE(has_foreign_ref({{"hlinkClick", "id", "@LINK3@", "r:id"}}));
    std::vector<AnchorRef> refs = {{"blip", "embed", "rId1", "r:embed"}, {"chart", "id", "rId2", "r:id"}};
    // The position is carried from call to call: the first search passes over the blip, finds the
    // chart and moves on, so the second finds nothing more.
    size_t at = 0;
    const AnchorRef* found = next_chart_ref(refs, at);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->value, "rId2");
    EXPECT_FALSE(next_chart_ref(refs, at));
    // Ids are compared with letter case, so rid1 is a different one, and of two entries with the
    // same id the first wins.
    std::vector<Relationship> rels = {{"rId1", "a", "x", false}, {"rid1", "b", "y", false}, {"rId1", "c", "z", false}};
    EXPECT_EQ(find_relationship(rels, "rId1")->type, "a");
    EXPECT_FALSE(find_relationship(rels, "RID1"));
}

}  // namespace
}  // namespace qiro::xlsx_keep
