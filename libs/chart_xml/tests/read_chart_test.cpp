// The chart part reader on small hand-made parts, one table per concern.

#include "chart_xml/read_chart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing_colour.h"

namespace {

using qiro::chart_xml::colour_modifier;
using qiro::chart_xml::parse_chart_xml;
using qiro::chart_xml::testing::drawing_colour;

// Leaves chartSpace and chart open, and part() closes them. Every text built through part()
// therefore starts with exactly this string, which the entity test uses to cut off the
// declaration.
const std::string head =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:chart>)";

// A whole part around the body of its chart element.
std::string part(const std::string& chart) { return head + chart + "</c:chart></c:chartSpace>"; }
std::string plot_area(const std::string& inner) {
    return part("<c:plotArea>" + inner + "</c:plotArea>");
}
// The two ids are what ties a plot to its axes; the tests make an axis secondary by giving a later
// plot another pair.
std::string ax_ids(const std::string& a, const std::string& b) {
    return R"(<c:axId val=")" + a + R"("/><c:axId val=")" + b + R"("/>)";
}
// A series reading its values from `ref`, with `inner` before the values.
std::string ser(const std::string& ref, const std::string& inner = "") {
    // Every series gets index and order 0, so the tests below that tell series apart do it by
    // position, name or reference, not by these numbers.
    return R"(<c:ser><c:idx val="0"/><c:order val="0"/>)" + inner +
           "<c:val><c:numRef><c:f>" + ref + "</c:f></c:numRef></c:val></c:ser>";
}
// The name stands directly in tx, without a cell reference, so it is read with no cache involved.
std::string named(const std::string& name, const std::string& ref) {
    return ser(ref, "<c:tx><c:v>" + name + "</c:v></c:tx>");
}
std::string axis(const std::string& kind, const std::string& id, const std::string& pos,
                 const std::string& inner = "") {
    // The inner text comes after an empty scaling and the position, so a test that passes its own
    // scaling gives the axis two of them.
    return "<c:" + kind + R"(><c:axId val=")" + id +
           R"("/><c:scaling><c:orientation val="minMax"/></c:scaling><c:axPos val=")" + pos +
           R"("/>)" + inner + "</c:" + kind + ">";
}
std::string bar(const std::string& dir, const std::string& inner) {
    return R"(<c:barChart><c:barDir val=")" + dir + R"("/>)" + inner + "</c:barChart>";
}
// Literal points without a formula, for series that have numbers but no reference.
std::string cache(const std::string& section, const std::string& points) {
    return "<c:" + section + "><c:numLit>" + points + "</c:numLit></c:" + section + ">";
}
std::string pt(const std::string& idx, const std::string& v) {
    return R"(<c:pt idx=")" + idx + R"("><c:v>)" + v + "</c:v></c:pt>";
}

// Uses the same colour rule as the drawings import, so expected colours are in lower case with a
// leading "#".
std::optional<exchange::ChartIn> read(const std::string& text) {
    return parse_chart_xml(text, drawing_colour);
}

// This and the two helpers below pull one field out of every series, so a whole chart is compared
// at once and a failure shows the full list.
std::vector<std::string> kinds(const exchange::ChartIn& c) {
    std::vector<std::string> out;
    for (const auto& s : c.series) out.push_back(s.kind);
    return out;
}
std::vector<bool> secondary(const exchange::ChartIn& c) {
    std::vector<bool> out;
    for (const auto& s : c.series) out.push_back(s.secondary);
    return out;
}
std::vector<std::string> names(const exchange::ChartIn& c) {
    std::vector<std::string> out;
    for (const auto& s : c.series) out.push_back(s.name);
    return out;
}

TEST(ReadChart, PlotKindsDirectionAndSecondarySeries) {
    // The first plot's axes, 1 and 2, are the primary pair. The three line plots that follow
    // differ only in their ids: another pair, the same pair, or none. Only another pair makes the
    // series secondary.
    const std::string bars = bar("col", ser("S!$B$1:$B$3") + ax_ids("1", "2"));
    const std::string line_other =
        "<c:lineChart>" + ser("S!$C$1:$C$3") + ax_ids("3", "4") + "</c:lineChart>";
    const std::string line_same =
        "<c:lineChart>" + ser("S!$C$1:$C$3") + ax_ids("1", "2") + "</c:lineChart>";
    const std::string line_bare = "<c:lineChart>" + ser("S!$C$1:$C$3") + "</c:lineChart>";
    struct row {
        std::string name, body, type;
        std::vector<std::string> kinds;
        std::vector<bool> secondary;
    };
    // The chart takes its type from the first plot and each series takes the kind of its own plot.
    // Directions other than "bar" read as columns, and the 3-D forms read like the flat ones.
    const row rows[] = {
        {"column", bar("col", ser("S!A1:A2")), "column", {"column"}, {false}},
        {"bar", bar("bar", ser("S!A1:A2")), "bar", {"bar"}, {false}},
        {"3-D bar", R"(<c:bar3DChart><c:barDir val="bar"/>)" + ser("S!A1:A2") + "</c:bar3DChart>",
         "bar", {"bar"}, {false}},
        {"other barDir", bar("sideways", ser("S!A1:A2")), "column", {"column"}, {false}},
        {"bar then line on other axes", bars + line_other, "column", {"column", "line"},
         {false, true}},
        {"bar then line on the same axes", bars + line_same, "column", {"column", "line"},
         {false, false}},
        {"a second plot naming no axes", bars + line_bare, "column", {"column", "line"},
         {false, false}},
        {"second plot a horizontal bar", "<c:lineChart>" + ser("S!A1:A2") + ax_ids("1", "2") +
                                             "</c:lineChart>" +
                                             bar("bar", ser("S!B1:B2") + ax_ids("3", "4")),
         "line", {"line", "bar"}, {false, true}},
        {"area", "<c:area3DChart>" + ser("S!A1:A2") + "</c:area3DChart>", "area", {"area"}, {false}},
        {"pie", "<c:pie3DChart>" + ser("S!A1:A2") + "</c:pie3DChart>", "pie", {"pie"}, {false}},
        {"doughnut", "<c:doughnutChart>" + ser("S!A1:A2") + "</c:doughnutChart>", "donut",
         {"donut"}, {false}},
        {"scatter", "<c:scatterChart>" + ser("S!A1:A2") + "</c:scatterChart>", "scatter",
         {"scatter"}, {false}},
        // A radar plot opens no plot: its series take the chart's type.
        {"radar after a bar", bar("col", ser("S!A1:A2")) + "<c:radarChart>" + ser("S!B1:B2") +
                                  "</c:radarChart>",
         "column", {"column", "column"}, {false, false}},
    };
    for (const auto& r : rows) {
        auto c = read(plot_area(r.body));
        // An ASSERT is needed before the optional is used: going on without a value would be
        // undefined.
        ASSERT_TRUE(c) << r.name;
        EXPECT_EQ(c->type, r.type) << r.name;
        EXPECT_EQ(kinds(*c), r.kinds) << r.name;
        EXPECT_EQ(secondary(*c), r.secondary) << r.name;
    }
}

TEST(ReadChart, NothingWithoutADrawnPlotOrAnAcceptedSeries) {
    // The first two have plots of kinds the reader does not draw. The next three have no series it
    // accepts: none at all, one without values, and one whose points are not numbers. The last
    // text is built with its length of 8, since it holds zero bytes that would otherwise end it
    // early.
    const std::string unread[] = {
        plot_area("<c:radarChart>" + ser("S!A1:A2") + "</c:radarChart>"),
        plot_area("<c:bubbleChart>" + ser("S!A1:A2") + "</c:bubbleChart>"),
        plot_area(bar("col", "")),
        plot_area(bar("col", R"(<c:ser><c:tx><c:v>No values</c:v></c:tx></c:ser>)")),
        plot_area(bar("col", "<c:ser>" + cache("val", pt("0", "n/a") + pt("1", "")) + "</c:ser>")),
        "",
        "not xml at all",
        // UTF-16, which the tokenizer refuses.
        std::string("\xFF\xFE<\0c\0:\0", 8),
    };
    for (const auto& text : unread) EXPECT_FALSE(read(text)) << text;
}

TEST(ReadChart, SeriesNamesReferencesAndNumbering) {
    // Five series of which four are accepted. The one with only "x" as a point takes no number, so
    // the series on column D, fourth in the part, is called "Series 3".
    const std::string series =
        R"(<c:ser><c:tx><c:strRef><c:f>S!$B$1</c:f><c:strCache><c:pt idx="0"><c:v>Sales</c:v>)"
        R"(</c:pt></c:strCache></c:strRef></c:tx><c:cat><c:strRef><c:f>S!$A$2:$A$4</c:f></c:strRef>)"
        R"(</c:cat><c:val><c:numRef><c:f>S!$B$2:$B$4</c:f></c:numRef></c:val></c:ser>)"
        // No tx and no reference, but a cached number: accepted and numbered.
        R"(<c:ser>)" +
        cache("val", pt("0", "1.5")) +
        "</c:ser>"
        // Only points that are no numbers: dropped, and not counted.
        "<c:ser>" +
        cache("val", pt("0", "x")) + "</c:ser>" + ser("S!$D$2:$D$4") +
        // A scatter series' x values are its categories.
        R"(<c:ser><c:xVal><c:numRef><c:f>S!$E$2:$E$4</c:f></c:numRef></c:xVal>)"
        R"(<c:yVal><c:numRef><c:f>S!$F$2:$F$4</c:f></c:numRef></c:yVal></c:ser>)";
    auto c = read(plot_area(bar("col", series)));
    ASSERT_TRUE(c);
    EXPECT_EQ(names(*c), (std::vector<std::string>{"Sales", "Series 2", "Series 3", "Series 4"}));
    const auto& s = c->series;
    EXPECT_EQ(s[0].name_ref, "S!$B$1");
    EXPECT_EQ(s[0].cat_ref, "S!$A$2:$A$4");
    EXPECT_EQ(s[0].val_ref, "S!$B$2:$B$4");
    // This series was accepted for its cached 1.5 alone, so it has neither a value reference nor a
    // name reference.
    EXPECT_EQ(s[1].val_ref, std::nullopt);
    EXPECT_EQ(s[1].name_ref, std::nullopt);
    // The plot is a bar plot, yet xVal and yVal are still read as categories and values: the
    // element names decide, not the plot's kind.
    EXPECT_EQ(s[3].cat_ref, "S!$E$2:$E$4");
    EXPECT_EQ(s[3].val_ref, "S!$F$2:$F$4");
}

TEST(ReadChart, Stacking) {
    struct row {
        std::string body;
        std::optional<std::string> stacked;
    };
    // The grouping stands in a column plot, before its series.
    auto grouped = [](const std::string& v) {
        return bar("col", R"(<c:grouping val=")" + v + R"("/>)" + ser("S!A1:A2"));
    };
    // "clustered", "standard" and a grouping without a value all leave stacking unset. In the last
    // row the bars say standard, the line plot then sets stacked, and the area plot's
    // percentStacked comes too late to replace it.
    const row rows[] = {
        {grouped("clustered"), std::nullopt},
        {grouped("stacked"), "stacked"},
        {grouped("percentStacked"), "percent"},
        {bar("col", "<c:grouping/>" + ser("S!A1:A2")), std::nullopt},
        // A later grouping may still set it; the first that does stays.
        {grouped("standard") + "<c:lineChart><c:grouping val=\"stacked\"/>" + ser("S!B1:B2") +
             "</c:lineChart><c:areaChart><c:grouping val=\"percentStacked\"/></c:areaChart>",
         "stacked"},
    };
    for (const auto& r : rows) {
        auto c = read(plot_area(r.body));
        ASSERT_TRUE(c) << r.body;
        EXPECT_EQ(c->stacked, r.stacked) << r.body;
    }
    // A grouping before any plot is not read.
    auto early = read(part(R"(<c:grouping val="stacked"/><c:plotArea>)" +
                           bar("col", ser("S!A1:A2")) + "</c:plotArea>"));
    // The same element that stacks a chart inside a plot has no effect here, ahead of the plot
    // area.
    ASSERT_TRUE(early);
    EXPECT_EQ(early->stacked, std::nullopt);
}

TEST(ReadChart, TitlesDeletedTitleAndLegend) {
    // One plain readable plot, so that each row differs only in what stands before or after the
    // plot area.
    const std::string plots = "<c:plotArea>" + bar("col", ser("S!A1:A2")) + "</c:plotArea>";
    auto runs = [](const std::string& inner) {
        return "<c:title><c:tx><c:rich><a:bodyPr/><a:p>" + inner +
               "</a:p></c:rich></c:tx></c:title>";
    };
    struct row {
        std::string before, after;
        std::optional<std::string> title;
        bool deleted;
        std::optional<std::string> legend;
    };
    // Text runs are joined without a separator. In the entity row &#x41; is A, &#66; is B and the
    // unknown &nope; vanishes, giving "A & B AB". A title taken from a cell gives none. A deletion
    // mark without a value counts as set, while "on" does not. A legend without a position is "r",
    // and a position outside a legend is no legend.
    const row rows[] = {
        {"", "", std::nullopt, false, std::nullopt},
        {runs("<a:r><a:t>Sales </a:t></a:r><a:r><a:t>2024</a:t></a:r>"), "", "Sales 2024", false,
         std::nullopt},
        {runs("<a:r><a:t>A &amp; B &#x41;&#66;&nope;</a:t></a:r>"), "", "A & B AB", false,
         std::nullopt},
        {R"(<c:title><c:tx><c:strRef><c:f>S!$A$1</c:f><c:strCache><c:pt idx="0"><c:v>Cell)"
         R"(</c:v></c:pt></c:strCache></c:strRef></c:tx></c:title>)",
         "", std::nullopt, false, std::nullopt},
        {"<c:autoTitleDeleted/>", "", std::nullopt, true, std::nullopt},
        {R"(<c:autoTitleDeleted val="1"/>)", "", std::nullopt, true, std::nullopt},
        {R"(<c:autoTitleDeleted val="true"/>)", "", std::nullopt, true, std::nullopt},
        {R"(<c:autoTitleDeleted val="0"/>)", "", std::nullopt, false, std::nullopt},
        {R"(<c:autoTitleDeleted val="on"/>)", "", std::nullopt, false, std::nullopt},
        {"", "<c:legend><c:overlay val=\"0\"/></c:legend>", std::nullopt, false, "r"},
        {"", R"(<c:legend><c:legendPos val="tr"/></c:legend>)", std::nullopt, false, "tr"},
        {"", R"(<c:legend><c:legendPos/></c:legend>)", std::nullopt, false, "r"},
        {"", R"(<c:legendPos val="b"/>)", std::nullopt, false, std::nullopt},
    };
    for (const auto& r : rows) {
        // The title and its deletion mark stand before the plot area and the legend after it, as
        // in a real chart part.
        auto c = read(part(r.before + plots + r.after));
        ASSERT_TRUE(c) << r.before << r.after;
        EXPECT_EQ(c->title, r.title) << r.before;
        EXPECT_EQ(c->title_deleted, r.deleted) << r.before;
        EXPECT_EQ(c->legend, r.legend) << r.after;
    }
}

TEST(ReadChart, AxesTakeTheirRoleFromPositionAndPlot) {
    // Builds an axis title of one run; the same elements directly under the chart would be the
    // chart's title.
    auto titled = [](const std::string& t) {
        return "<c:title><c:tx><c:rich><a:p><a:r><a:t>" + t + "</a:t></a:r></a:p></c:rich></c:tx>" +
               "</c:title>";
    };
    // The limits are passed as text so that a row can also give one that is no number.
    auto bounds = [](const std::string& lo, const std::string& hi) {
        return R"(<c:scaling><c:min val=")" + lo + R"("/><c:max val=")" + hi +
               R"("/></c:scaling>)";
    };
    // Column and line on axes 1/2 and 3/4; the line's value axis is secondary.
    const std::string combo =
        bar("col", ser("S!A1:A2") + ax_ids("1", "2")) + "<c:lineChart>" + ser("S!B1:B2") +
        ax_ids("3", "4") + "</c:lineChart>" + axis("catAx", "1", "b", titled("Month")) +
        axis("valAx", "2", "l", titled("Units") + "<c:majorGridlines/>") +
        axis("catAx", "3", "b") + "<c:valAx><c:axId val=\"4\"/>" + bounds("0", "1.5") +
        R"(<c:axPos val="r"/>)" + titled("Share") + "</c:valAx>";
    // Axis 4 is written out by hand, with its limits ahead of its position. The reader must
    // therefore not need the position before it takes the limits.
    auto c = read(plot_area(combo));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->x_title, "Month");
    EXPECT_EQ(c->y_title, "Units");
    EXPECT_EQ(c->y_grid, true);
    EXPECT_EQ(c->y2_title, "Share");
    EXPECT_EQ(c->y2_min, 0);
    EXPECT_EQ(c->y2_max, 1.5);
    EXPECT_EQ(c->title, std::nullopt) << "axis titles stay on their axes";
    EXPECT_EQ(secondary(*c), (std::vector<bool>{false, true}));

    // A horizontal bar chart: the value axis at the bottom is the value axis.
    auto h = read(plot_area(bar("bar", ser("S!A1:A2") + ax_ids("1", "2")) +
                            axis("catAx", "1", "l", titled("Region")) +
                            axis("valAx", "2", "b", titled("Revenue") + bounds("-5", "x"))));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->y_title, "Revenue");
    EXPECT_EQ(h->x_title, "Region");
    // These limits come in a second scaling element after the axis's position, and they are still
    // read.
    EXPECT_EQ(h->y_min, -5);
    EXPECT_EQ(h->y_max, std::nullopt) << "a bound that is no number is none";
    // False rather than no value: the value axis is there but has no gridlines.
    EXPECT_EQ(h->y_grid, false);

    // A scatter chart's horizontal value axis is its category axis.
    auto sc = read(plot_area("<c:scatterChart>" + ser("S!A1:A2") + ax_ids("1", "2") +
                             "</c:scatterChart>" + axis("valAx", "1", "b", bounds("2", "8")) +
                             axis("valAx", "2", "l", "<c:majorGridlines/>")));
    // Both axes are valAx here, so only the position tells them apart: the one at the bottom gives
    // the x limits 2 and 8, and the one on the left gives the gridlines.
    ASSERT_TRUE(sc);
    EXPECT_EQ(sc->x_min, 2);
    EXPECT_EQ(sc->x_max, 8);
    EXPECT_EQ(sc->y_min, std::nullopt);
    EXPECT_EQ(sc->y_grid, true);

    // A pie has no axes, so no gridlines flag either.
    auto pie = read(plot_area("<c:pieChart>" + ser("S!A1:A2") + "</c:pieChart>"));
    ASSERT_TRUE(pie);
    EXPECT_EQ(pie->y_grid, std::nullopt);

    // A secondary axis across the value direction is ignored; a bound
    // outside scaling is not a bound.
    auto cross = read(plot_area(
        bar("col", ser("S!A1:A2") + ax_ids("1", "2")) + "<c:lineChart>" + ser("S!B1:B2") +
        ax_ids("3", "4") + "</c:lineChart>" + axis("catAx", "3", "t", titled("Top")) +
        axis("valAx", "2", "l", R"(<c:max val="9"/>)")));
    // Axis 3 belongs to the secondary pair but stands at the top, so its title must reach neither
    // the second value axis nor the category axis.
    ASSERT_TRUE(cross);
    EXPECT_EQ(cross->y2_title, std::nullopt);
    EXPECT_EQ(cross->x_title, std::nullopt);
    EXPECT_EQ(cross->y_max, std::nullopt);
}

TEST(ReadChart, PointIndexesAndTheBudget) {
    // The points are the series' only values, so if all of them are ignored the series is dropped
    // and the part is not readable.
    auto one = [](const std::string& points) {
        return plot_area(bar("col", "<c:ser>" + cache("val", points) + "</c:ser>"));
    };
    struct row {
        std::string name, text;
        bool readable;
    };
    // n series each holding a value point at `idx`, then `more` after them.
    auto many = [](int n, const std::string& section, const std::string& more = "") {
        std::string s;
        for (int i = 0; i < n; ++i) s += "<c:ser>" + cache(section, pt("1048575", "1")) + "</c:ser>";
        return plot_area(bar("col", s + more + ser("S!A1:A2")));
    };
    // The limit is reached exactly by four full value lists, 4 x 1048576 = 4194304 places, and one
    // point more is refused. Two full category lists reach it as well, so a category place costs
    // as much as two value places. Points count even in a series that is later dropped. An index
    // past the limit refuses the whole part, while a missing or negative one only loses its point.
    const row rows[] = {
        {"last index", one(pt("1048575", "1")), true},
        {"one past it", one(pt("1048576", "1")), false},
        {"far past it", one(pt("99999999999999999999999", "1")), false},
        {"with a plus", one(pt("+7", "1")), true},
        {"unreadable idx, ignored", one(R"(<c:pt idx="-1"><c:v>1</c:v></c:pt>)" + pt("0", "2")),
         true},
        {"no idx, ignored", one(R"(<c:pt><c:v>1</c:v></c:pt>)"), false},
        {"past the limit without a value", one(R"(<c:pt idx="2000000"/>)" + pt("0", "1")), false},
        {"past the limit in a dropped series",
         plot_area(bar("col", "<c:ser>" + cache("val", pt("1048576", "x")) + "</c:ser>" +
                                  ser("S!A1:A2"))),
         false},
        {"four full value lists", many(4, "val"), true},
        {"one point more", many(4, "val", "<c:ser>" + cache("val", pt("0", "1")) + "</c:ser>"),
         false},
        {"two full category lists", many(2, "cat"), true},
        {"and one value", many(2, "cat", "<c:ser>" + cache("val", pt("0", "1")) + "</c:ser>"),
         false},
        {"scatter x values are not kept", many(9, "xVal"), true},
    };
    // EXPECT rather than ASSERT, as nothing is read from the chart, so every row is tried even
    // after one fails.
    for (const auto& r : rows) EXPECT_EQ(read(r.text).has_value(), r.readable) << r.name;
}

TEST(ReadChart, SeriesColours) {
    // The colour markup goes between the order and the values, inside an otherwise plain series.
    auto coloured = [](const std::string& inner) {
        return plot_area(bar("col", ser("S!A1:A2", inner)));
    };
    struct row {
        std::string inner;
        std::optional<std::string> colour;
    };
    // The alpha in the second row changes nothing, as the rule in use ignores modifiers. A scheme
    // colour and a three-digit value give none under that rule, while the fill of the line counts
    // as much as the fill of the shape.
    const row rows[] = {
        {R"(<c:spPr><a:solidFill><a:srgbClr val="4F81BD"/></a:solidFill></c:spPr>)", "#4f81bd"},
        {R"(<c:spPr><a:solidFill><a:srgbClr val="4F81BD"><a:alpha val="50000"/></a:srgbClr>)"
         R"(</a:solidFill></c:spPr>)",
         "#4f81bd"},
        {R"(<c:spPr><a:solidFill><a:schemeClr val="accent1"/></a:solidFill></c:spPr>)",
         std::nullopt},
        {R"(<c:spPr><a:solidFill><a:srgbClr val="ABC"/></a:solidFill></c:spPr>)", std::nullopt},
        {R"(<c:spPr><a:ln><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill></a:ln></c:spPr>)",
         "#00ff00"},
        // Outside a fill, or in a marker, a colour is not the series'.
        {R"(<c:spPr><a:gradFill><a:gsLst><a:gs pos="0"><a:srgbClr val="FF0000"/></a:gs>)"
         R"(</a:gsLst></a:gradFill></c:spPr>)",
         std::nullopt},
        {R"(<c:marker><c:spPr><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></c:spPr>)"
         R"(</c:marker>)",
         std::nullopt},
        {R"(<c:solidFill><a:srgbClr val="FF0000"/></c:solidFill>)", std::nullopt},
        // The first colour resolved wins, data points included.
        {R"(<c:spPr><a:solidFill><a:schemeClr val="accent2"/></a:solidFill></c:spPr><c:dPt>)"
         R"(<c:spPr><a:solidFill><a:srgbClr val="112233"/></a:solidFill></c:spPr></c:dPt>)"
         R"(<c:spPr><a:solidFill><a:srgbClr val="445566"/></a:solidFill></c:spPr>)",
         "#112233"},
    };
    for (const auto& r : rows) {
        auto c = read(coloured(r.inner));
        ASSERT_TRUE(c) << r.inner;
        // The first series exists in every row, since each one has a value reference whatever its
        // colour markup.
        EXPECT_EQ(c->series[0].colour, r.colour) << r.inner;
    }
}

TEST(ReadChart, TheResolverSeesKindValueAndModifiers) {
    // One call to the resolver, with its arguments copied into strings of their own, since the
    // views may not last beyond the call.
    struct asked {
        std::string kind, value;
        std::vector<std::pair<std::string, double>> mods;
    };
    std::vector<asked> seen;
    // Gives no colour each time. The first colour resolved would settle the series, so this is
    // what makes the reader go on and ask about every fill.
    auto record = [&](std::string_view kind, std::string_view value,
                      std::span<const colour_modifier> mods) -> std::optional<std::string> {
        asked a{std::string(kind), std::string(value), {}};
        for (const auto& m : mods) a.mods.emplace_back(std::string(m.name), m.value);
        seen.push_back(a);
        return std::nullopt;
    };
    // Three fills: in the shape, in its line and in its effects. The first has five modifiers to
    // show which reach the resolver, and the two system colours differ in whether they carry
    // lastClr.
    const std::string fills =
        R"(<c:spPr><a:solidFill><a:schemeClr val="accent1"><a:lumMod val="75000"/>)"
        R"(<a:lumOff val="x"/><a:shade/><a:tint val="25000"></a:tint><a:satMod val="1"/>)"
        R"(</a:schemeClr></a:solidFill><a:ln><a:solidFill><a:sysClr val="windowText" )"
        R"(lastClr="000000"/></a:solidFill></a:ln><a:effectLst><a:solidFill><a:sysClr )"
        R"(val="window"/></a:solidFill></a:effectLst></c:spPr>)";
    auto c = parse_chart_xml(plot_area(bar("col", ser("S!A1:A2", fills))), record);
    ASSERT_TRUE(c);
    // Must stop the test on a wrong count, because the next lines index up to the third call.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, "schemeClr");
    EXPECT_EQ(seen[0].value, "accent1");
    // The values arrive as fractions: 75000 becomes 0.75 and 25000 becomes 0.25. The lumOff with
    // an unreadable value, the shade without one and the satMod are not passed on, and a tint with
    // a separate end tag is read like an empty one.
    EXPECT_EQ(seen[0].mods,
              (std::vector<std::pair<std::string, double>>{{"lumMod", 0.75}, {"tint", 0.25}}));
    EXPECT_EQ(seen[1].kind, "sysClr");
    // For a system colour lastClr is preferred to val; the third call shows val used when there is
    // no lastClr.
    EXPECT_EQ(seen[1].value, "000000");
    EXPECT_EQ(seen[2].value, "window");
    EXPECT_TRUE(seen[2].mods.empty());
}

TEST(ReadChart, ACutPartKeepsWhatCameBefore) {
    const std::string whole = plot_area(bar("col", named("First", "S!A1:A2") +
                                                       named("Second", "S!B1:B2")));
    // The cut falls inside the second name, after "Sec", so that series never closes and must not
    // appear even in part.
    const std::string cut = whole.substr(0, whole.find("Second") + 3);
    auto c = read(cut);
    ASSERT_TRUE(c);
    EXPECT_EQ(names(*c), (std::vector<std::string>{"First"}));
    // A syntax error ends the pass the same way.
    std::string broken = whole;
    // The search text runs on as far as the name because both series begin alike; a shorter one
    // would find the first. The mismatched end tag put there comes after the first series has
    // closed, so that one is kept.
    broken.insert(broken.find("<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:tx><c:v>Second"),
                  "<c:ser></c:val>");
    auto b = read(broken);
    ASSERT_TRUE(b);
    EXPECT_EQ(names(*b), (std::vector<std::string>{"First"}));
}

TEST(ReadChart, NestedElementsTakeTheirTextOnce) {
    // Two thousand runs nested around one long text: the title holds the
    // text once, not once for every level.
    const int depth = 2000;
    // If each of the 2000 levels added the text once more, the title would hold 2000 x 10000 = 20
    // million characters instead of 10000.
    std::string runs;
    for (int i = 0; i < depth; ++i) runs += "<a:t>";
    runs += std::string(10000, 'x');
    for (int i = 0; i < depth; ++i) runs += "</a:t>";
    auto c = read(part("<c:title><c:tx><c:rich><a:p><a:r>" + runs +
                       "</a:r></a:p></c:rich></c:tx></c:title><c:plotArea>" +
                       bar("col", ser("S!A1:A2")) + "</c:plotArea>"));
    ASSERT_TRUE(c);
    // Compares the whole title, so text lost or repeated at any level shows up.
    EXPECT_EQ(c->title, std::string(10000, 'x'));
}

TEST(ReadChart, NamesMatchOnTheirLocalPart) {
    // The chart namespace is the default one here and the drawing elements have the prefix x, so a
    // reader that looked for "c:" or "a:" would find nothing.
    const std::string text =
        R"(<chartSpace xmlns="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
        R"(xmlns:x="http://schemas.openxmlformats.org/drawingml/2006/main"><chart><plotArea>)"
        R"(<lineChart><ser><tx><v>Plain</v></tx><spPr><x:solidFill><x:srgbClr val="a0b0c0"/>)"
        R"(</x:solidFill></spPr><val><numRef><f>S!A1:A2</f></numRef></val></ser></lineChart>)"
        R"(</plotArea></chart></chartSpace>)";
    auto c = read(text);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->type, "line");
    EXPECT_EQ(c->series[0].name, "Plain");
    // The colour passes through the resolver, so the prefix of srgbClr was removed before the kind
    // was compared.
    EXPECT_EQ(c->series[0].colour, "#a0b0c0");
}

TEST(ReadChart, EntitiesAreNeverExpanded) {
    // The text brings its own declaration and document type, so the one at the start of head is
    // cut away: an XML declaration may stand only at the very beginning. The offset found in head
    // fits because plot_area() starts with head.
    const std::string text =
        R"(<?xml version="1.0"?><!DOCTYPE c:chartSpace [<!ENTITY big "BIGBIGBIG">]>)" +
        plot_area(bar("col", named("&big;&lt;x&gt;", "S!A1:A2"))).substr(head.find("<c:chartSpace"));
    auto c = read(text);
    ASSERT_TRUE(c);
    // The declared entity leaves no text behind, while the predefined &lt; and &gt; are still
    // decoded.
    EXPECT_EQ(c->series[0].name, "<x>");
}

}  // namespace
