/*
 * Checks that splitting one plot's series across several plots gives chart XML that the reader
 * understands as planned. A generated chart part and a plan go through split_chart_plots, and the
 * result is parsed back and compared as a short summary of series. Raw text searches cover details
 * that the summary leaves out, such as element names, axis placement and marker colour. Inputs
 * that don't fit the plan must give no result, while a plan that moves nothing must return its
 * input unchanged.
 */
#include "chart_xml/split_plots.h"

#include <gtest/gtest.h>

#include "chart_xml/read_chart.h"
#include "drawing_colour.h"

namespace qiro::chart_xml {
namespace {

// A writer's one-plot part of `plot` (its head before the series) with
// three series, with the chart and drawing namespaces under `c` and `a`.
std::string part(const std::string& plot, const std::string& head, const std::string& c = "c",
                 const std::string& a = "a") {
    // An empty prefix gives bare element names, which pair with the default xmlns declaration
    // below. `head` is inserted as it stands, so a head written with "c:" only fits the prefix
    // "c".
    auto el = [&](const std::string& n) { return c.empty() ? n : c + ":" + n; };
    std::string ns = c.empty() ? " xmlns=\"http://schemas.openxmlformats.org/drawingml/2006/chart\""
                               : " xmlns:" + c + "=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"";
    std::string out = "<?xml version=\"1.0\"?><" + el("chartSpace") + ns + " xmlns:" + a +
                      "=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><" + el("chart") + "><" +
                      el("plotArea") + "><" + el("layout") + "/><" + el(plot) + ">" + head;
    // Series 0, 1 and 2 take their values from columns B, C and D and share the categories in
    // column A, so a column letter in a result tells which series it was.
    for (int i = 0; i < 3; ++i) {
        std::string col(1, static_cast<char>('B' + i));
        out += "<" + el("ser") + "><" + el("idx") + " val=\"" + std::to_string(i) + "\"/><" + el("cat") + "><" +
               el("numRef") + "><" + el("f") + ">S!$A$1:$A$3</" + el("f") + "></" + el("numRef") + "></" + el("cat") +
               "><" + el("val") + "><" + el("numRef") + "><" + el("f") + ">S!$" + col + "$1:$" + col + "$3</" +
               el("f") + "></" + el("numRef") + "></" + el("val") + "></" + el("ser") + ">";
    }
    // The part's own axis ids are 7 and 8, and the ids 9 and 10 expected for a new axis pair
    // follow from them. Changing these numbers means changing that expectation too.
    out += "<" + el("axId") + " val=\"7\"/><" + el("axId") + " val=\"8\"/></" + el(plot) + "><" + el("catAx") +
           "><" + el("axId") + " val=\"7\"/><" + el("axPos") + " val=\"b\"/></" + el("catAx") + "><" + el("valAx") +
           "><" + el("axId") + " val=\"8\"/><" + el("axPos") + " val=\"l\"/></" + el("valAx") + "></" +
           el("plotArea") + "></" + el("chart") + "></" + el("chartSpace") + ">";
    return out;
}

// Only the second kind and the series are set here; a test that needs a secondary axis title or
// limits sets them on the returned plan.
plot_plan plan_of(std::string second, std::vector<plot_series> series) {
    plot_plan p;
    p.second_kind = std::move(second);
    p.series = std::move(series);
    return p;
}

// Series appear in the order the reader returns them. A secondary one reads like
// "line/2=S!$C$1:$C$3", and one without categories ends in "(no cat)".
std::string kinds(const std::string& text) {
    auto chart = parse_chart_xml(text, testing::drawing_colour);
    if (!chart) return "unreadable";
    std::string out = chart->type + ":";
    for (const auto& s : chart->series)
        out += " " + s.kind + (s.secondary ? "/2" : "") + "=" + s.val_ref.value_or("") + (s.cat_ref ? "" : "(no cat)");
    return out;
}

TEST(SplitPlots, MovesSeriesIntoTheirPlots) {
    struct split_case {
        std::string what, plot, head;
        plot_plan plan;
        std::string c, a;
        std::string read;
    };
    // In each series' braces the flags are, in order: move to the second kind, use the secondary
    // axes, drop the categories. Expected series are grouped by plot, not in source order: the
    // main kind on primary axes, then the main kind on secondary axes, then the second kind. With
    // {}, {true}, {false, true} on an area chart, B stays first, D follows as area/2 and C comes
    // last as scatter.
    const std::vector<split_case> cases = {
        {"line series out of a column plot", "barChart", R"(<c:barDir val="col"/>)",
         plan_of("line", {{}, {true}, {}}), "c", "a",
         "column: column=S!$B$1:$B$3 column=S!$D$1:$D$3 line=S!$C$1:$C$3"},
        {"a secondary series of the main kind", "lineChart", "", plan_of("", {{}, {false, true}, {}}), "c", "a",
         "line: line=S!$B$1:$B$3 line=S!$D$1:$D$3 line/2=S!$C$1:$C$3"},
        {"into a scatter plot and out of one", "scatterChart", "", plan_of("column", {{true, true}, {}, {}}), "c", "a",
         "scatter: scatter=S!$C$1:$C$3 scatter=S!$D$1:$D$3 column/2=S!$B$1:$B$3"},
        {"categories dropped", "scatterChart", "", plan_of("line", {{}, {true, false, true}, {}}), "c", "a",
         "scatter: scatter=S!$B$1:$B$3 scatter=S!$D$1:$D$3 line=S!$C$1:$C$3(no cat)"},
        {"other prefixes", "areaChart", "", plan_of("scatter", {{}, {true}, {false, true}}), "ch", "dm",
         "area: area=S!$B$1:$B$3 area/2=S!$D$1:$D$3 scatter=S!$C$1:$C$3"},
        {"the default namespace", "barChart", "", plan_of("area", {{true, true}, {}, {}}), "", "a",
         "column: column=S!$C$1:$C$3 column=S!$D$1:$D$3 area/2=S!$B$1:$B$3"},
        {"no series of the main kind on the primary axes", "lineChart", "",
         plan_of("", {{false, true}, {false, true}, {false, true}}), "c", "a",
         "line: line/2=S!$B$1:$B$3 line/2=S!$C$1:$C$3 line/2=S!$D$1:$D$3"},
    };
    for (const split_case& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = split_chart_plots(part(c.plot, c.head, c.c, c.a), c.plan);
        // A missing result ends the whole test, since the lines below dereference it; the trace
        // names the case that stopped it.
        ASSERT_TRUE(out);
        EXPECT_EQ(kinds(*out), c.read) << *out;
        // A series moved into a scatter plot names its categories and values
        // as scatter series do, and one moved out of it as the others do.
        size_t x = out->find("xVal>"), cat = out->find("cat>");
        // The searches leave out the prefix and the opening bracket, so they match under "c", "ch"
        // and the default namespace alike.
        if (c.plan.second_kind == "scatter") EXPECT_NE(x, std::string::npos);
        if (c.plot == "scatterChart") EXPECT_EQ(x, std::string::npos);  // the fixture's own use cat
        if (c.plan.second_kind != "scatter") EXPECT_NE(cat, std::string::npos);
    }
}

TEST(SplitPlots, SecondaryAxisAndMarkers) {
    // The fourth value in a series' braces is its marker colour.
    plot_plan p = plan_of("line", {{}, {true, true, false, "1A2B3C"}, {}});
    // The title holds markup characters, so it only reads back equal if it was escaped on writing.
    p.y2_title = "Right <&>";
    p.y2_min = -1.5;
    p.y2_max = 1e6;
    auto out = split_chart_plots(part("barChart", R"(<c:barDir val="col"/>)"), p);
    ASSERT_TRUE(out);
    auto chart = parse_chart_xml(*out, testing::drawing_colour);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->y2_title, "Right <&>");
    EXPECT_EQ(chart->y2_min, -1.5);
    EXPECT_EQ(chart->y2_max, 1e6);
    // The moved series C comes after B and D, hence index 2.
    EXPECT_EQ(chart->series[2].colour, std::nullopt);  // a marker's colour is no series colour
    EXPECT_NE(out->find(R"(<c:marker><c:symbol val="auto"/><c:spPr><a:solidFill><a:srgbClr val="1A2B3C"/>)"),
              std::string::npos);
    EXPECT_NE(out->find(R"(<c:axPos val="r"/>)"), std::string::npos);
    EXPECT_NE(out->find(R"(<c:crosses val="max"/>)"), std::string::npos);
    EXPECT_NE(out->find(R"(<c:delete val="1"/>)"), std::string::npos);
    // New axis ids are the part's own plus one and two.
    EXPECT_NE(out->find(R"(<c:axId val="9"/><c:axId val="10"/></c:lineChart>)"), std::string::npos);
}

TEST(SplitPlots, PartsNotMadeForThePlan) {
    plot_plan two = plan_of("line", {{}, {true}});
    std::string good = part("barChart", "");
    EXPECT_EQ(split_chart_plots(good, two), std::nullopt);  // three series in the part
    plot_plan three = plan_of("line", {{}, {true}, {}});
    // Half of the text leaves elements unclosed, so it isn't well-formed XML.
    EXPECT_EQ(split_chart_plots(good.substr(0, good.size() / 2), three), std::nullopt);
    // This one is well-formed but has no plot area and binds its prefix to another namespace.
    EXPECT_EQ(split_chart_plots("<c:chartSpace xmlns:c=\"x\"><c:chart/></c:chartSpace>", three), std::nullopt);
    // A plan that moves nothing leaves the part as it is.
    plot_plan none = plan_of("", {{}, {}, {}});
    // The comparison covers the whole text, so even a rewrite with the same meaning would fail.
    EXPECT_EQ(split_chart_plots(good, none), good);
}

}  // namespace
}  // namespace qiro::chart_xml
