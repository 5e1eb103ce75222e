/*
 * Checks what is taken out of a workbook package to be kept: drawing anchors through
 * capture_drawing, and chart parts through capture_charts. String builders write drawing,
 * relationships and chart XML, with_drawing gathers them in a package_maker, and build zips them
 * and opens the result. The content types have to be read into the state before a capture, which
 * is what run and the chart_case constructor do. The tests then compare the items, parts and
 * losses left in that state, where an empty loss list matters as much as a filled one: it means
 * the object was passed over without a note.
 */
#include <gtest/gtest.h>

#include "container/base64.h"
#include "xlsx_keep/capture.h"
#include "xlsx_keep/charts.h"
#include "xlsx_keep/drawings.h"
#include "zip_maker.h"

namespace qiro::xlsx_keep {
namespace {

// The anchors bind the r prefix to this namespace, while office is the stem of relationship types:
// office + "/chart" is the type of a chart relationship.
const std::string tr = std::string(transitional_rels_ns);
const std::string office = std::string(rel::office);
const std::string drawing_name = "xl/drawings/drawing1.xml";

struct relation {
    std::string id, type, target;
    bool external = false;
};

// The strings go into the attributes unescaped, so a target holding an ampersand must be passed as
// "&amp;", as LinksBecomeTokens does. TargetMode is written just for external relations; its
// absence means a target inside the package.
std::string rels_text(const std::vector<relation>& list) {
    std::string s = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (const auto& r : list)
        s += "<Relationship Id=\"" + r.id + "\" Type=\"" + r.type + "\" Target=\"" + r.target + "\"" +
             (r.external ? " TargetMode=\"External\"" : "") + "/>";
    return s + "</Relationships>";
}

// The root declares xdr and a but not r or c. Anchors that use those two must bring their own
// declarations, which anchor() adds.
std::string drawing_text(const std::string& anchors) {
    return "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">" +
           anchors + "</xdr:wsDr>";
}

// An anchor around `inside`, declaring r and c itself.
std::string anchor(const std::string& inside) {
    return "<xdr:twoCellAnchor xmlns:r=\"" + tr + "\" xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
           "<xdr:from><xdr:col>1</xdr:col></xdr:from>" + inside + "<xdr:clientData/></xdr:twoCellAnchor>";
}
// The first argument lands inside cNvPr, where click links live, and the second directly after
// "<xdr:sp", so attrs must begin with a space: " macro=\"\"" gives <xdr:sp macro="">.
std::string shape(const std::string& inside = "", const std::string& attrs = "") {
    return "<xdr:sp" + attrs + "><xdr:nvSpPr><xdr:cNvPr id=\"2\" name=\"Box\">" + inside +
           "</xdr:cNvPr></xdr:nvSpPr><xdr:txBody><a:p><a:r><a:t>Hello</a:t></a:r></a:p></xdr:txBody></xdr:sp>";
}
// The default id is the one with_drawing adds to the drawing's relationships, so frame() points at
// chart1.xml without further setup, and another id such as rIdX dangles.
std::string frame(const std::string& id = "rIdC") {
    return "<xdr:graphicFrame><a:graphic><a:graphicData><c:chart r:id=\"" + id +
           "\"/></a:graphicData></a:graphic></xdr:graphicFrame>";
}

// The plot element's name is the one thing that varies. "barChart" gives a chart the reader can
// read, so it is not kept; "radarChart" gives one it can't, so it is.
std::string chart_xml(const std::string& plot) {
    return "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart><c:plotArea><c:" +
           plot + "><c:barDir val=\"col\"/><c:ser><c:val><c:numRef><c:f>Sheet1!$A$1:$A$2</c:f></c:numRef></c:val>"
           "</c:ser></c:" + plot + "></c:plotArea></c:chart></c:chartSpace>";
}
const std::string radar = chart_xml("radarChart");
// The two companion parts share a namespace and differ in their root element. Refusals relies on
// that when it puts this text in the colour part to get a wrong root.
const std::string style_xml = "<cs:chartStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\" id=\"201\"/>";
const std::string colors_xml = "<cs:colorStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\" meth=\"cycle\"/>";

// Collects parts and content types until build is called; changes made after that do not reach the
// package. The tests change types by index: 0 is the chart, 1 the style, 2 the colours. The bytes
// are held beside the package, so the memory behind the span given to open_bytes lasts as long as
// the maker.
struct package_maker {
    std::vector<std::pair<std::string, std::string>> parts;
    std::vector<std::pair<std::string, std::string>> types = {{"xl/charts/chart1.xml", std::string(ct::chart)},
                                                              {"xl/charts/style1.xml", std::string(ct::chart_style)},
                                                              {"xl/charts/colors1.xml", std::string(ct::chart_color_style)}};
    std::string bytes;
    std::optional<zip::package> pkg;

    const zip::package& build() {
        zip::testing::maker m;
        // Parts with the xml extension fall back to application/xml, so a chart, style or colour
        // part has its proper type only through an Override. Overrides are written even for parts
        // the package lacks.
        std::string t = R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/>)";
        for (const auto& [part, type] : types) t += "<Override PartName=\"/" + part + "\" ContentType=\"" + type + "\"/>";
        m.add("[Content_Types].xml", t + "</Types>");
        for (const auto& [n, d] : parts) m.add(n, d);
        bytes = m.build();
        auto p = zip::package::open_bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        EXPECT_TRUE(p);
        pkg.emplace(std::move(p.value()));
        return *pkg;
    }
};

// A drawing with its relationships, a radar chart (which the chart reader
// does not read) with its style and colour parts.
package_maker with_drawing(const std::string& anchors, std::vector<relation> rels = {},
                           std::vector<relation> chart_rels = {{"s", std::string(rel::chart_style), "style1.xml"},
                                                               {"k", std::string(rel::chart_color_style), "colors1.xml"}}) {
    package_maker p;
    p.parts.push_back({drawing_name, drawing_text(anchors)});
    // Added after the caller's relations, so rIdC resolves in any drawing built here unless a test
    // replaces the relationships part afterwards.
    rels.push_back({"rIdC", office + "/chart", "../charts/chart1.xml"});
    p.parts.push_back({"xl/drawings/_rels/drawing1.xml.rels", rels_text(rels)});
    p.parts.push_back({"xl/charts/chart1.xml", radar});
    // An empty chart_rels leaves the relationships part out altogether rather than writing an
    // empty one. The style and colour parts are still in the package then, but nothing points to
    // them.
    if (!chart_rels.empty()) p.parts.push_back({"xl/charts/_rels/chart1.xml.rels", rels_text(chart_rels)});
    p.parts.push_back({"xl/charts/style1.xml", style_xml});
    p.parts.push_back({"xl/charts/colors1.xml", colors_xml});
    return p;
}

// Captures the one drawing as that of sheet "Data". items_before stands for items that earlier
// sheets have already put in the state, which count towards the limit on items.
CaptureState run(package_maker& p, size_t items_before = 0) {
    const zip::package& pkg = p.build();
    CaptureState st;
    // The types must be in the state first, because a chart part is accepted by its content type:
    // a row of ChartsTheReaderCannotRead changes that type alone and the chart is no longer taken.
    if (auto t = read_package_part(pkg, "[Content_Types].xml", part_read_limit)) read_content_types_text(*t, st.types);
    st.items.resize(items_before);
    capture_drawing(pkg, drawing_name, "Data", st);
    // The blank items at the front have done their work once the capture has run. Without this the
    // callers would count them among the items of the drawing.
    st.items.erase(st.items.begin(), st.items.begin() + long(items_before));
    return st;
}

// The detail is fixed to sheet "Data", the name run passes, so the lists can be compared whole,
// counts and order included.
std::vector<Loss> losses(std::initializer_list<std::pair<std::string_view, uint32_t>> list) {
    std::vector<Loss> out;
    for (const auto& [what, n] : list) out.push_back({std::string(what), n, sheet_detail("Data")});
    return out;
}

// Each row is one drawing with the number of items and the exact losses it should give. An anchor
// can be kept untouched, kept with something taken out and noted, dropped with a note, or dropped
// silently.
TEST(CaptureDrawing, WhatIsKeptAndWhatIsNoted) {
    const std::string hl = std::string(hyperlink_rel);
    std::vector<relation> web;
    std::string seventeen;
    // Makes seventeen external links and one shape text that uses them all, in the same order. The
    // row built from them expects the shape to stay and a single shape_links loss.
    for (int i = 1; i <= 17; ++i) {
        web.push_back({"rL" + std::to_string(i), hl, "http://example.org/" + std::to_string(i), true});
        seventeen += "<a:hlinkClick r:id=\"rL" + std::to_string(i) + "\"/>";
    }
    // Its rIdP is declared in none of the rows that use pic. Those rows expect neither an item nor
    // a loss, so a picture anchor is left alone here even when a shape stands beside it.
    const std::string pic = "<xdr:pic><xdr:blipFill><a:blip r:embed=\"rIdP\"/></xdr:blipFill></xdr:pic>";
    struct row {
        const char* what;
        std::string anchors;
        std::vector<relation> rels;
        size_t items;
        std::vector<Loss> losses;
    };
    // Losses count what was removed: a macro and a text link on one shape give shape_macros 2,
    // while an empty macro gives nothing. A picture fill costs the whole anchor, but a link to a
    // picture costs just the link. A group with a chart is noted under shape_refs, and the same
    // group with a link added under drawing_objects. The copy entity is not one of XML's
    // predefined five, so that anchor is lost.
    const row rows[] = {
        {"a shape", anchor(shape()), {}, 1, {}},
        {"a connector and a group", anchor("<xdr:cxnSp/>") + anchor("<xdr:grpSp>" + shape() + "</xdr:grpSp>"), {}, 2, {}},
        {"a picture and a shape", anchor(pic + shape()), {}, 0, {}},
        {"a picture", anchor(pic), {}, 0, {}},
        {"nothing known", anchor("<xdr:foo/>"), {}, 0, {}},
        {"wrapped in alternate content",
         "<mc:AlternateContent xmlns:mc=\"m\"><mc:Choice>" + anchor(shape()) + "</mc:Choice></mc:AlternateContent>", {}, 0,
         losses({{loss::drawing_objects, 1}})},
        {"alternate content inside", anchor(shape("<mc:AlternateContent xmlns:mc=\"m\"/>")), {}, 0,
         losses({{loss::drawing_objects, 1}})},
        {"an unkept element", anchor(shape("<xdr:contentPart/>")), {}, 0, losses({{loss::drawing_objects, 1}})},
        {"macro and text link", anchor(shape("", " macro=\"[0]!Go\" textlink=\"$A$1\"")), {}, 1,
         losses({{loss::shape_macros, 2}})},
        {"an empty macro", anchor(shape("", " macro=\"\"")), {}, 1, {}},
        {"seventeen links", anchor(shape(seventeen)), web, 1, losses({{loss::shape_links, 1}})},
        {"a link to a picture", anchor(shape("<a:hlinkClick r:id=\"rIdP\"/>")),
         {{"rIdP", office + "/image", "../media/a.png"}}, 1, losses({{loss::shape_links, 1}})},
        {"a picture fill", anchor(shape("<a:blip r:embed=\"rIdP\"/>")), {}, 0, losses({{loss::shape_refs, 1}})},
        {"a group holding a chart", anchor("<xdr:grpSp>" + shape() + frame() + "</xdr:grpSp>"), {}, 0,
         losses({{loss::shape_refs, 1}})},
        {"a group holding a chart and a link",
         anchor("<xdr:grpSp>" + shape("<a:hlinkClick r:id=\"rL1\"/>") + frame() + "</xdr:grpSp>"), web, 0,
         losses({{loss::drawing_objects, 1}})},
        {"a kept chart", anchor(frame()), {}, 1, {}},
        {"a chart's id no relationship", anchor(frame("rIdX")), {}, 0, {}},
        {"an entity the anchor cannot carry", anchor(shape("<a:t>&copy;</a:t>")), {}, 0, losses({{loss::shapes, 1}})},
    };
    for (const row& r : rows) {
        auto p = with_drawing(r.anchors, r.rels);
        CaptureState st = run(p);
        EXPECT_EQ(st.items.size(), r.items) << r.what;
        EXPECT_EQ(st.losses, r.losses) << r.what;
        // What was captured must also pass the checks for kept anchors. The flag tells
        // is_keepable_anchor whether a chart part goes with the anchor, and the links must agree
        // with the tokens in its text.
        for (const auto& i : st.items) {
            EXPECT_EQ(i.kind, "anchor") << r.what;
            EXPECT_EQ(i.sheet, "Data") << r.what;
            ASSERT_TRUE(i.xml) << r.what;
            EXPECT_TRUE(is_keepable_anchor(*i.xml, i.part.has_value())) << r.what;
            EXPECT_TRUE(links_match_anchor(*i.xml, i.links)) << r.what;
        }
    }
}

// A kept anchor is stored without its root, so it has to bring the root's namespace declarations
// along or its prefixes would be unbound. The package has no drawing relationships, and the anchor
// is captured all the same.
TEST(CaptureDrawing, AnchorsCarryTheRootsDeclarations) {
    package_maker p;
    // The anchor redeclares a as "mine", which must win over the root's "a". The doubled space and
    // the single-quoted attribute check that the start tag is written afresh: 'one"cell' has to
    // come out as "one&quot;cell", since the new quotes are double.
    p.parts.push_back({drawing_name, "<xdr:wsDr xmlns:xdr=\"x&amp;y\" xmlns=\"d&quot;q\" xmlns:a=\"a\">"
                                     "<xdr:oneCellAnchor  xmlns:a=\"mine\" editAs='one\"cell'><xdr:sp macro=\"m\" "
                                     "textlink=\"\"/></xdr:oneCellAnchor></xdr:wsDr>"});
    CaptureState st = run(p);
    ASSERT_EQ(st.items.size(), 1u);
    EXPECT_EQ(*st.items[0].xml,
              "<xdr:oneCellAnchor xmlns:xdr=\"x&amp;y\" xmlns=\"d&quot;q\" xmlns:a=\"mine\" editAs=\"one&quot;cell\">"
              "<xdr:sp macro=\"\" textlink=\"\"/></xdr:oneCellAnchor>");
    // One loss for two attributes: macro="m" held something and was emptied, textlink was empty
    // already.
    EXPECT_EQ(st.losses, losses({{loss::shape_macros, 1}}));
}

// Relationship ids mean nothing outside their drawing, so a kept anchor holds numbered tokens in
// their place and the item lists the target for each. Numbers follow the order in the text: rL
// becomes @LINK1@ and rS @LINK2@, with the tooltip untouched.
TEST(CaptureDrawing, LinksBecomeTokens) {
    auto p = with_drawing(anchor(shape("<a:hlinkClick r:id=\"rL\"/><a:hlinkClick r:id=\"rS\" tooltip=\"t\"/>")),
                          {{"rL", std::string(hyperlink_rel), "http://example.org/?a=1&amp;b=2", true},
                           {"rS", std::string(hyperlink_rel), "#Sheet2!A1"}});
    CaptureState st = run(p);
    ASSERT_EQ(st.items.size(), 1u);
    const auto& item = st.items[0];
    EXPECT_NE(item.xml->find("<a:hlinkClick r:id=\"@LINK1@\"/><a:hlinkClick r:id=\"@LINK2@\" tooltip=\"t\"/>"),
              std::string::npos);
    // The target is stored unescaped, "&amp;" having become "&". The third field is the external
    // flag, false for the link to a cell of this workbook.
    EXPECT_EQ(item.links, (std::vector<exchange::ShapeLink>{{"@LINK1@", "http://example.org/?a=1&b=2", true},
                                                            {"@LINK2@", "#Sheet2!A1", false}}));
    EXPECT_FALSE(item.part);
    // The package does hold a chart, but no anchor shows it, so none of its parts may be taken.
    EXPECT_TRUE(st.parts.empty());
}

std::vector<std::string> part_names(const CaptureState& st) {
    std::vector<std::string> out;
    for (const auto& p : st.parts) out.push_back(p.path);
    return out;
}

// A chart the reader can't read is kept as an anchor plus the chart's parts. The relationships
// part follows the chart directly here, while capture_charts puts it after the style and colours.
TEST(CaptureDrawing, ChartsTheReaderCannotRead) {
    auto p = with_drawing(anchor(frame()));
    CaptureState st = run(p);
    ASSERT_EQ(st.items.size(), 1u);
    EXPECT_EQ(st.items[0].part, "xl/charts/chart1.xml");
    EXPECT_NE(st.items[0].xml->find("<c:chart r:id=\"@CHART@\"/>"), std::string::npos);
    EXPECT_TRUE(st.items[0].links.empty());
    EXPECT_EQ(part_names(st), (std::vector<std::string>{"xl/charts/chart1.xml", "xl/charts/_rels/chart1.xml.rels",
                                                        "xl/charts/style1.xml", "xl/charts/colors1.xml"}));
    EXPECT_EQ(container::base64_encode(radar), st.parts[0].data);
    EXPECT_TRUE(st.losses.empty());

    struct row {
        const char* what;
        std::function<void(package_maker&)> change;
        std::vector<Loss> losses;  // no item in any row
    };
    // Returns a change that swaps the text of a part already in the package. A name that matches
    // no part changes nothing, so it can't be used to add one.
    auto set = [](std::string name, std::string text) {
        return [=](package_maker& m) {
            for (auto& part : m.parts)
                if (part.first == name) part.second = text;
        };
    };
    // None of these may leave an item or a part behind. Just the two charts with attachments are
    // noted as losses; the others, the malformed drawing among them, are passed over silently.
    const row rows[] = {
        {"a column chart, read by the reader", set("xl/charts/chart1.xml", chart_xml("barChart")), {}},
        {"an embedded workbook",
         set("xl/charts/_rels/chart1.xml.rels", rels_text({{"e", office + "/package", "../embeddings/a.xlsx"}})),
         losses({{loss::chart_attachments, 1}})},
        {"a picture", set("xl/charts/_rels/chart1.xml.rels", rels_text({{"i", office + "/image", "../media/a.png"}})),
         losses({{loss::chart_attachments, 1}})},
        {"an external chart relationship",
         set("xl/drawings/_rels/drawing1.xml.rels", rels_text({{"rIdC", office + "/chart", "http://a/c.xml", true}})), {}},
        {"a strict chart relationship",
         set("xl/drawings/_rels/drawing1.xml.rels",
             rels_text({{"rIdC", "http://purl.oclc.org/ooxml/officeDocument/relationships/chart", "../charts/chart1.xml"}})),
         {}},
        {"another content type", [](package_maker& m) { m.types[0].second = "application/xml"; }, {}},
        {"a malformed drawing", set(drawing_name, "<xdr:wsDr><xdr:twoCellAnchor>"), {}},
    };
    for (const row& r : rows) {
        auto q = with_drawing(anchor(frame()));
        r.change(q);
        CaptureState got = run(q);
        EXPECT_TRUE(got.items.empty()) << r.what;
        EXPECT_TRUE(got.parts.empty()) << r.what;
        EXPECT_EQ(got.losses, r.losses) << r.what;
    }
}

// With 999 items already there, the shape takes the thousandth place and the chart and the
// connector find none. Each refused anchor adds its own loss of 1; they are not summed into one
// loss of 2.
TEST(CaptureDrawing, AThousandItemsAtMost) {
    auto p = with_drawing(anchor(shape()) + anchor(frame()) + anchor("<xdr:cxnSp/>"));
    CaptureState st = run(p, 999);
    EXPECT_EQ(st.items.size(), 1u);
    EXPECT_EQ(st.losses, losses({{loss::too_many_shapes, 1}, {loss::too_many_shapes, 1}}));
}

// ---- capture_charts

struct chart_case {
    // The maker is moved in before build runs on the member, so the opened package and its bytes
    // belong to this object, ready for several calls of keep on one state.
    package_maker pkg;
    ChartKeepState st;
    explicit chart_case(package_maker p) : pkg(std::move(p)) {
        const zip::package& z = pkg.build();
        if (auto t = read_package_part(z, "[Content_Types].xml", part_read_limit)) read_content_types_text(*t, st.types);
    }
    // Gives the new item's id, or nothing when the chart is refused. Without a text, the one
    // stored under the name is used, so a test need not repeat what its package already holds.
    std::optional<uint32_t> keep(const std::string& name = "xl/charts/chart1.xml", std::string text = "") {
        if (text.empty())
            for (const auto& part : pkg.parts)
                if (part.first == name) text = part.second;
        return capture_charts(st, *pkg.pkg, name, text, "Data");
    }
};

// Two charts share style1.xml, and the second brings no colours. Ids count up from 1 in the order
// of the calls, and the second item carries 2.
TEST(CaptureCharts, KeepsChartsWholeOrNotAtAll) {
    package_maker m = with_drawing("");
    m.parts.push_back({"xl/charts/chart2.xml", radar});
    m.parts.push_back({"xl/charts/_rels/chart2.xml.rels", rels_text({{"s", std::string(rel::chart_style), "style1.xml"}})});
    m.types.push_back({"xl/charts/chart2.xml", std::string(ct::chart)});
    chart_case c(std::move(m));
    EXPECT_EQ(c.keep(), 1u);
    EXPECT_EQ(c.keep("xl/charts/chart2.xml"), 2u);
    std::vector<std::string> names;
    for (const auto& p : c.st.parts) names.push_back(p.path);
    // The shared style part is stored once.
    EXPECT_EQ(names, (std::vector<std::string>{"xl/charts/chart1.xml", "xl/charts/style1.xml", "xl/charts/colors1.xml",
                                               "xl/charts/_rels/chart1.xml.rels", "xl/charts/chart2.xml",
                                               "xl/charts/_rels/chart2.xml.rels"}));
    EXPECT_EQ(c.st.parts[1].ct, ct::chart_style);
    EXPECT_EQ(c.st.parts[3].ct, "");
    ASSERT_EQ(c.st.items.size(), 2u);
    EXPECT_EQ(c.st.items[1], (exchange::OpaqueItem{"chart", "Data", "xl/charts/chart2.xml", {}, 2u, {}, {}}));
    uint64_t sum = 0;
    // Works out the decoded size from the base64 text: four characters stand for three bytes, less
    // one for each padding sign, so "QQ==" is 4 / 4 * 3 - 2 = 1. kept_bytes must count decoded
    // bytes, and the shared style once.
    for (const auto& p : c.st.parts) sum += p.data.size() / 4 * 3 - (p.data.ends_with("==") ? 2 : p.data.ends_with("=") ? 1 : 0);
    EXPECT_EQ(c.st.kept_bytes, sum);

    chart_case alone(with_drawing("", {}, {}));
    EXPECT_EQ(alone.keep(), 1u);
    EXPECT_EQ(alone.st.parts.size(), 1u);
}

// One bad companion refuses the whole chart, and a refusal must leave the state as it was. Parts
// already recorded would otherwise count towards the limits without an item that uses them.
TEST(CaptureCharts, Refusals) {
    auto set = [](std::string name, std::string text) {
        return [=](package_maker& m) {
            for (auto& part : m.parts)
                if (part.first == name) part.second = text;
        };
    };
    const std::string crels = "xl/charts/_rels/chart1.xml.rels";
    struct row {
        const char* what;
        std::function<void(package_maker&)> change;
    };
    // The 15 characters cut off in the row about outside data are "</c:chartSpace>", so the new
    // element ends up as the last child of the root and the text stays well-formed.
    const row rows[] = {
        {"an OLE object", set(crels, rels_text({{"o", office + "/oleObject", "../embeddings/o.bin"}}))},
        {"outside data", set("xl/charts/chart1.xml", radar.substr(0, radar.size() - 15) + "<c:externalData r:id=\"x\" xmlns:r=\"" + tr + "\"/></c:chartSpace>")},
        {"a missing style part", [](package_maker& m) { std::erase_if(m.parts, [](auto& p) { return p.first == "xl/charts/style1.xml"; }); }},
        {"a colour part typed as a style", [](package_maker& m) { m.types[2].second = std::string(ct::chart_style); }},
        {"a style part of the wrong root", set("xl/charts/colors1.xml", style_xml)},
        {"a chart typed otherwise", [](package_maker& m) { m.types[0].second = "application/xml"; }},
        {"an external style", set(crels, rels_text({{"s", std::string(rel::chart_style), "http://a/s.xml", true}}))},
        {"relationships that do not read", set(crels, "<Relationships><Relationship")},
    };
    for (const row& r : rows) {
        package_maker m = with_drawing("");
        r.change(m);
        chart_case c(std::move(m));
        EXPECT_FALSE(c.keep()) << r.what;
        EXPECT_TRUE(c.st.parts.empty() && c.st.items.empty() && c.st.taken.empty() && c.st.kept_bytes == 0) << r.what;
    }
}

TEST(CaptureCharts, Limits) {
    // These charts have no relationships, so keeping one adds exactly one item, one part and
    // radar.size() bytes, and each limit can be met to the unit.
    chart_case c(with_drawing("", {}, {}));
    c.st.items.resize(256);
    EXPECT_FALSE(c.keep());
    c.st.items.resize(255);
    EXPECT_EQ(c.keep(), 256u);

    chart_case near(with_drawing("", {}, {}));
    // Items from before count towards the limit of a thousand but not into the id: with 999 of
    // them the first chart still gets 1, and the next finds no room.
    near.st.items_before = 999;
    EXPECT_EQ(near.keep(), 1u);
    EXPECT_FALSE(near.keep());

    chart_case full(with_drawing("", {}, {}));
    // One byte too many, then an exact fit: the total may reach most_kept_bytes but not pass it.
    // The same holds for parts below, where 399 leaves room for one and 400 for none.
    full.st.kept_bytes = most_kept_bytes - radar.size() + 1;
    EXPECT_FALSE(full.keep());
    EXPECT_TRUE(full.st.parts.empty());
    full.st.kept_bytes = most_kept_bytes - radar.size();
    EXPECT_EQ(full.keep(), 1u);

    chart_case many(with_drawing("", {}, {}));
    many.st.parts_before = 400;
    EXPECT_FALSE(many.keep());
    many.st.parts_before = 399;
    EXPECT_EQ(many.keep(), 1u);
}

}  // namespace
}  // namespace qiro::xlsx_keep
