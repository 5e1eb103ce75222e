// The chart parts of the outside corpus, read through the package reader,
// against the table that make_charts.py drew from openpyxl; and the small
// workbooks that script wrote for what the corpus lacks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chart_xml/read_chart.h"
#include "drawing_colour.h"
#include "zip/package.h"

namespace {

using qiro::chart_xml::parse_chart_xml;
using qiro::chart_xml::testing::drawing_colour;

// Both directories come from macros that the build has to define as string literals.
const std::string fixtures = QIRO_CHART_FIXTURES;
const std::string corpus = QIRO_CORPUS;

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) out.push_back(field);
    // std::getline yields no last field after a closing tab, so it is added by hand: "a", tab,
    // "b", tab gives three fields, the last one empty. Without this a row would lose its last
    // empty column.
    if (!line.empty() && line.back() == '\t') out.emplace_back();
    return out;
}

// The table as rows of column name to text.
std::vector<std::map<std::string, std::string>> table() {
    // A missing table does not fail here: the header and the rows just come out empty, and the
    // test's check for rows catches it.
    std::ifstream in(fixtures + "/corpus-charts.tsv");
    std::string line;
    std::getline(in, line);
    const auto head = split_tabs(line);
    std::vector<std::map<std::string, std::string>> rows;
    while (std::getline(in, line)) {
        auto cells = split_tabs(line);
        std::map<std::string, std::string> row;
        // Short rows are filled up with empty text, so the tests can use at() for any column of
        // the header.
        for (size_t i = 0; i < head.size(); ++i) row[head[i]] = i < cells.size() ? cells[i] : "";
        rows.push_back(row);
    }
    return rows;
}

// A missing part and one that cannot be read both give empty text. The corpus test checks for that
// itself; the made charts hand it on to the parser, which gives no chart for it.
std::string read_part(const qiro::zip::package& pkg, const std::string& name) {
    auto at = pkg.find(name);
    if (!at) return {};
    auto text = pkg.read_part(*at, 64u << 20);
    return text ? *text : std::string();
}

// Accepts digits only between the prefix and ".xml", with either kind of slash:
// xl/charts/chart12.xml passes, while chart.xml and chartEx1.xml in the same folder do not.
bool is_chart_part(std::string_view name) {
    for (std::string_view prefix : {"xl/charts/chart", "xl\\charts\\chart"}) {
        if (!name.starts_with(prefix)) continue;
        auto rest = name.substr(prefix.size());
        // A rest of four characters is the bare ".xml", a name without a number.
        if (!rest.ends_with(".xml") || rest.size() == 4) return false;
        for (char c : rest.substr(0, rest.size() - 4))
            if (c < '0' || c > '9') return false;
        return true;
    }
    return false;
}

TEST(CorpusCharts, EveryPartReadsAsItsRowSays) {
    if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus beside the tree";
    const auto rows = table();
    ASSERT_FALSE(rows.empty());
    // Grouped by file first, so each package's set of chart parts can be compared whole: a part
    // without a row fails the test just as a row without a part does.
    std::map<std::string, std::set<std::string>> listed;
    for (const auto& row : rows) listed[row.at("file")].insert(row.at("part"));

    for (const auto& [file, parts] : listed) {
        auto pkg = qiro::zip::package::open_file(corpus + "/" + file);
        ASSERT_TRUE(pkg) << file;
        std::set<std::string> found;
        for (const auto& e : pkg->entries())
            if (is_chart_part(e.name)) found.insert(e.name);
        EXPECT_EQ(found, parts) << file << ": the table lists every chart part of the file";
    }
    for (const auto& row : rows) {
        const std::string where = row.at("file") + " " + row.at("part");
        auto pkg = qiro::zip::package::open_file(corpus + "/" + row.at("file"));
        ASSERT_TRUE(pkg) << where;
        std::string text = read_part(*pkg, row.at("part"));
        ASSERT_FALSE(text.empty()) << where;
        auto c = parse_chart_xml(text, drawing_colour);
        // An empty type in the table marks a part that the reader must turn down, and there is
        // nothing more to compare.
        if (row.at("type").empty()) {
            EXPECT_FALSE(c) << where;
            continue;
        }
        ASSERT_TRUE(c) << where;
        EXPECT_EQ(c->type, row.at("type")) << where;
        // The table cannot tell an absent value from an empty one, so both count as empty text
        // here and in the checks below.
        EXPECT_EQ(c->stacked.value_or(""), row.at("stacked")) << where;
        EXPECT_EQ(std::to_string(c->series.size()), row.at("series")) << where;
        // Taking the first series relies on the reader giving no chart at all when it accepts no
        // series.
        EXPECT_EQ(c->series[0].val_ref.value_or(""), row.at("val_ref")) << where;
        EXPECT_EQ(c->legend.value_or(""), row.at("legend")) << where;
        EXPECT_EQ(c->title.value_or(""), row.at("title")) << where;
    }
}

TEST(MadeCharts, KindsSecondaryFlagsAndAxes) {
    struct row {
        std::string book, type;
        std::optional<std::string> stacked;
        std::vector<std::string> kinds;
        std::vector<bool> secondary;
    };
    const row rows[] = {
        {"bar-line-own-axes", "column", std::nullopt, {"column", "column", "line"},
         {false, false, true}},
        {"bar-line-same-axes", "column", std::nullopt, {"column", "column", "line"},
         {false, false, false}},
        {"secondary-axis", "line", std::nullopt, {"line", "line"}, {false, true}},
        {"area", "area", "stacked", {"area", "area"}, {false, false}},
        {"doughnut", "donut", std::nullopt, {"donut"}, {false}},
        {"percent-bar", "bar", "percent", {"bar", "bar"}, {false, false}},
        {"scatter", "scatter", std::nullopt, {"scatter"}, {false}},
    };
    // Keeps each chart by its book name for the closer checks after the loop.
    std::map<std::string, exchange::ChartIn> read;
    for (const auto& r : rows) {
        auto pkg = qiro::zip::package::open_file(fixtures + "/made/" + r.book + ".xlsx");
        ASSERT_TRUE(pkg) << r.book;
        auto c = parse_chart_xml(read_part(*pkg, "xl/charts/chart1.xml"), drawing_colour);
        // An ASSERT ends the whole test, so the lookups after the loop run only when every book
        // was read.
        ASSERT_TRUE(c) << r.book;
        EXPECT_EQ(c->type, r.type) << r.book;
        EXPECT_EQ(c->stacked, r.stacked) << r.book;
        std::vector<std::string> kinds;
        std::vector<bool> secondary;
        for (const auto& s : c->series) {
            kinds.push_back(s.kind);
            secondary.push_back(s.secondary);
        }
        EXPECT_EQ(kinds, r.kinds) << r.book;
        EXPECT_EQ(secondary, r.secondary) << r.book;
        read[r.book] = *c;
    }
    // operator[] would quietly add an empty chart for a misspelt name, so the names here have to
    // match the table above. References into a std::map stay valid when later lookups add to it.
    const auto& own = read["bar-line-own-axes"];
    EXPECT_EQ(own.title, "Sales and share");
    EXPECT_EQ(own.y_title, "Amount");
    EXPECT_EQ(own.y2_title, "Share");
    EXPECT_EQ(own.series[2].name_ref, "'Data'!D1");
    EXPECT_EQ(own.series[2].name, "Series 3") << "a name reference without a cache names nothing";
    EXPECT_EQ(read["bar-line-same-axes"].y2_title, std::nullopt);
    const auto& sec = read["secondary-axis"];
    EXPECT_EQ(sec.y2_min, 0);
    EXPECT_EQ(sec.y2_max, 1);
    EXPECT_EQ(sec.y_grid, true);
    EXPECT_EQ(read["doughnut"].legend, "b");
    // No value rather than false: a doughnut has no axes that could carry gridlines.
    EXPECT_EQ(read["doughnut"].y_grid, std::nullopt);
    // The horizontal bars' value axis stands at the bottom.
    EXPECT_EQ(read["percent-bar"].x_title, "Month");
    EXPECT_EQ(read["percent-bar"].y_title, "Part");
    const auto& sc = read["scatter"];
    EXPECT_EQ(sc.x_min, 1);
    EXPECT_EQ(sc.x_max, 7);
    EXPECT_EQ(sc.x_title, "x");
    EXPECT_EQ(sc.y_title, "x squared");
    EXPECT_EQ(sc.legend, std::nullopt);
    // For a scatter chart the x values are reported as the category reference.
    EXPECT_EQ(sc.series[0].cat_ref, "'Data'!$A$2:$A$8");
    EXPECT_EQ(sc.series[0].val_ref, "'Data'!$B$2:$B$8");
}

}  // namespace
