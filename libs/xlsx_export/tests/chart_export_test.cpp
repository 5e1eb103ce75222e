/*
 * Exports small books with charts and checks what arrives in the finished package. The helpers
 * build the book as JSON text, export_book takes it through reading, writing and unpacking, and
 * charts_of follows the drawing's relations to the chart parts. These are then parsed again with
 * the project's own chart reader, so most expectations are about what a reader sees and not about
 * exact XML. The last tests call the chart functions directly, to reach rules and lists that the
 * package does not show.
 */
#include "xlsx_export/chart_export.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <map>
#include <regex>

#include "chart_xml/read_chart.h"
#include "exchange/book.h"
#include "xlsx_export/patch_pass.h"
#include "xlsx_export/write_workbook.h"
#include "zip/package.h"

namespace qiro::xlsx_export {
namespace {

namespace fs = std::filesystem;

// Passed to the chart reader to resolve colours. Only six-character srgbClr values give a colour,
// in lower case, so expected colours are written in lower case too. Modifiers are ignored.
std::optional<std::string> drawing_colour(std::string_view kind, std::string_view value,
                                          std::span<const chart_xml::colour_modifier>) {
    if (kind != "srgbClr" || value.size() != 6) return std::nullopt;
    std::string out = "#";
    // The cast matters because tolower is undefined for a negative char.
    for (char c : value) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A sheet "Data" of six rows and five columns of numbers under a heading
// row, a sheet "Other", and `charts` (JSON) on Data.
std::string book_json(const std::string& charts, const std::string& other_charts = "[]") {
    std::string cells;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 5; ++c) {
            if (!cells.empty()) cells += ",";
            // Row 0 holds the headings H0 to H4. Below it the value is the row times the column's
            // number counted from 1, so B3, with r = 2 and c = 1, holds 4.
            std::string src = r == 0 ? "H" + std::to_string(c) : std::to_string(r * (c + 1));
            cells += R"({"c":)" + std::to_string(c) + R"(,"r":)" + std::to_string(r) + R"(,"src":")" + src + "\"}";
        }
    // This is the bare book object; export_book and the direct tests wrap it in a "book" member
    // before reading it.
    return R"({"sheets":[{"name":"Data","cells":[)" + cells + R"(],"charts":)" + charts +
           R"(},{"name":"Other","cells":[],"charts":)" + other_charts + "}]}";
}

// Corners are zero-based and inclusive: ref(1, 1, 1, 5) reads back as Data!$B$2:$B$6. The sheet
// need not exist, which the tests use to build dead references.
std::string ref(int c1, int r1, int c2, int r2, const std::string& sheet = "Data") {
    return R"({"sheet":")" + sheet + R"(","c1":)" + std::to_string(c1) + R"(,"r1":)" + std::to_string(r1) +
           R"(,"c2":)" + std::to_string(c2) + R"(,"r2":)" + std::to_string(r2) + "}";
}

// Column `col`'s rows 2 to 6, categories from column A, name from row 1;
// `extra` adds members.
std::string series(int col, const std::string& extra = "") {
    // series(1) takes its values from B2:B6, its categories from A2:A6 and its name from B1. extra
    // has to be finished JSON members without a leading comma.
    return R"({"values":)" + ref(col, 1, col, 5) + R"(,"categories":)" + ref(0, 1, 0, 5) + R"(,"name_ref":)" +
           ref(col, 0, col, 0) + (extra.empty() ? "" : "," + extra) + "}";
}

// Gives each chart the same anchor, from column 6, row 1 to column 13, row 15. Tests about
// position write their own object instead.
std::string chart(const std::string& members) {
    return R"({"from":[6,1,0,0],"to":[13,15,0,0],)" + members + "}";
}

// On success failure is empty and parts maps each part name to its content. Tests check failure
// first, since after an error there are no parts to look at.
struct written {
    std::map<std::string, std::string> parts;
    std::string failure;
};

// Stops at the first stage that fails and keeps its message, so a test can tell an unreadable book
// from a failed export or a broken package.
written export_book(const std::string& json) {
    written out;
    auto book = exchange::read_export_book("{\"book\":" + json + "}");
    if (!book) {
        out.failure = "unreadable book: " + book.err().message;
        return out;
    }
    auto bytes = build_workbook_package("book.xlsx", *book);
    if (!bytes) {
        out.failure = bytes.message();
        return out;
    }
    auto pkg = zip::package::open_bytes(*bytes);
    if (!pkg) {
        out.failure = "not a package";
        return out;
    }
    for (size_t i = 0; i < pkg->entries().size(); ++i)
        out.parts[pkg->entries()[i].name] = pkg->read_part(i, 1u << 30).value();
    return out;
}

// The chart parts of sheet 1 in anchor order, through the drawing.
std::vector<std::string> charts_of(const written& w, const std::string& drawing = "xl/drawings/drawing1.xml") {
    std::vector<std::string> out;
    // A sheet without a drawing gives an empty list, so the size checks in the tests report
    // missing charts.
    auto d = w.parts.find(drawing);
    if (d == w.parts.end()) return out;
    // For drawing1.xml this is xl/drawings/_rels/drawing1.xml.rels.
    std::string rels_name = "xl/drawings/_rels/" + drawing.substr(drawing.rfind('/') + 1) + ".rels";
    const std::string& rels = w.parts.at(rels_name);
    // The ids are taken in the order they stand in the drawing. The numbers in the chart part
    // names play no role, so the result follows the anchors.
    std::regex id_re(R"re(r:id="([^"]+)")re");
    for (auto it = std::sregex_iterator(d->second.begin(), d->second.end(), id_re); it != std::sregex_iterator(); ++it) {
        // Id and Target have to stand in the same element, in this order; the part without a
        // closing bracket keeps the match from running into the next relation. The capture is the
        // bare file name, such as chart1.xml.
        std::regex target("Id=\"" + (*it)[1].str() + "\"[^>]*Target=\"\\.\\./charts/([^\"]+)\"");
        std::smatch m;
        if (std::regex_search(rels, m, target)) out.push_back(w.parts.at("xl/charts/" + m[1].str()));
    }
    return out;
}

std::optional<exchange::ChartIn> read_back(const std::string& part) {
    return chart_xml::parse_chart_xml(part, drawing_colour);
}

// One series as it reads back: kind, secondary, value reference.
std::string series_text(const exchange::ChartSeriesIn& s) {
    // A series on the second axis gets /2 after its kind, as in column/2 Data!$C$2:$C$6. A missing
    // reference shows as a dash.
    return s.kind + (s.secondary ? "/2" : "") + " " + s.val_ref.value_or("-");
}

// Here stacked and legend hold what the reader reports, not what was sent; nullopt means that the
// chart part has none.
struct read_case {
    std::string what;
    std::string chart;
    std::string type;
    std::optional<std::string> stacked;
    std::optional<std::string> legend;
    std::vector<std::string> series;  // series_text, in document order
};

// Each case is exported in a book of its own. The expected series stand in the order of the
// written part, which groups them by plot, so they can differ from the order sent.
TEST(ChartExport, ReadsBackAsSent) {
    // In the first case B, C and D are sent as column, line and area. Area cannot join a column
    // chart, so D becomes a column and stands with B ahead of the line C. With all four plots the
    // order is main kind, main kind on the second axis, line, line on the second axis. A lone
    // series has no legend except in a pie or donut, and that also holds when another series was
    // left out.
    const std::vector<read_case> cases = {
        {"column with a line and an area series",
         chart(R"("type":"column","series":[)" + series(1) + "," + series(2, R"("kind":"line")") + "," +
               series(3, R"("kind":"area")") + "]"),
         "column", std::nullopt, "r",
         {"column Data!$B$2:$B$6", "column Data!$D$2:$D$6", "line Data!$C$2:$C$6"}},
        {"bar with line kinds and a secondary mark",
         chart(R"("type":"bar","series":[)" + series(1, R"("kind":"line","secondary":true)") + "," +
               series(2, R"("kind":"line")") + "]"),
         "bar", std::nullopt, "r", {"bar Data!$B$2:$B$6", "bar Data!$C$2:$C$6"}},
        {"stacked line is written unstacked",
         chart(R"("type":"line","stacked":"stacked","series":[)" + series(1) + "," + series(2) + "]"), "line",
         std::nullopt, "r", {"line Data!$B$2:$B$6", "line Data!$C$2:$C$6"}},
        {"percent stacked column",
         chart(R"("type":"column","stacked":"percent","y":{"min":0,"max":50},"series":[)" + series(1) + "," +
               series(2) + "]"),
         "column", "percent", "r", {"column Data!$B$2:$B$6", "column Data!$C$2:$C$6"}},
        {"stacked area",
         chart(R"("type":"area","stacked":"stacked","series":[)" + series(1) + "," + series(2) + "]"), "area",
         "stacked", "r", {"area Data!$B$2:$B$6", "area Data!$C$2:$C$6"}},
        {"scatter with a series without categories is a line chart of markers",
         chart(R"("type":"scatter","x":{"min":1,"max":9},"series":[)" + series(1) + R"(,{"values":)" +
               ref(2, 1, 2, 5) + "}]"),
         "line", std::nullopt, "r", {"line Data!$B$2:$B$6", "line Data!$C$2:$C$6"}},
        {"scatter with a line series",
         chart(R"("type":"scatter","series":[)" + series(1) + "," + series(2, R"("kind":"line")") + "]"),
         "scatter", std::nullopt, "r", {"scatter Data!$B$2:$B$6", "line Data!$C$2:$C$6"}},
        {"scatter with a column series without categories",
         chart(R"("type":"scatter","series":[)" + series(1) + R"(,{"values":)" + ref(2, 1, 2, 5) +
               R"(,"kind":"column"}])"),
         "scatter", std::nullopt, "r", {"scatter Data!$B$2:$B$6", "column Data!$C$2:$C$6"}},
        {"column with a scatter series",
         chart(R"("type":"column","series":[)" + series(1) + "," + series(2, R"("kind":"scatter")") + "]"),
         "column", std::nullopt, "r", {"column Data!$B$2:$B$6", "scatter Data!$C$2:$C$6"}},
        {"line with a secondary series",
         chart(R"("type":"line","y2":{"title":"Right","min":0,"max":40},"series":[)" + series(1) + "," +
               series(2, R"("secondary":true)") + "]"),
         "line", std::nullopt, "r", {"line Data!$B$2:$B$6", "line/2 Data!$C$2:$C$6"}},
        {"all four plots, in the order the reader needs",
         chart(R"("type":"column","series":[)" + series(1, R"("kind":"line","secondary":true)") + "," +
               series(2, R"("secondary":true)") + "," + series(3, R"("kind":"line")") + "," + series(4) + "]"),
         "column", std::nullopt, "r",
         {"column Data!$E$2:$E$6", "column/2 Data!$C$2:$C$6", "line Data!$D$2:$D$6", "line/2 Data!$B$2:$B$6"}},
        {"every series of the main kind secondary",
         chart(R"("type":"area","series":[)" + series(1, R"("secondary":true)") + "," +
               series(2, R"("secondary":true)") + "]"),
         "area", std::nullopt, "r", {"area/2 Data!$B$2:$B$6", "area/2 Data!$C$2:$C$6"}},
        {"pie with one series and no legend given",
         chart(R"("type":"pie","legend":null,"series":[)" + series(1, R"("colour":"#f00")") + "]"), "pie",
         std::nullopt, "r", {"pie Data!$B$2:$B$6"}},
        {"donut with a secondary mark", chart(R"("type":"donut","series":[)" + series(1, R"("secondary":true)") + "]"),
         "donut", std::nullopt, "r", {"donut Data!$B$2:$B$6"}},
        {"single-series column with a legend at the bottom",
         chart(R"("type":"column","legend":"bottom","series":[)" + series(1) + "]"), "column", std::nullopt,
         std::nullopt, {"column Data!$B$2:$B$6"}},
        {"two series with a legend at the bottom",
         chart(R"("type":"column","legend":"bottom","series":[)" + series(1) + "," + series(2) + "]"), "column",
         std::nullopt, "b", {"column Data!$B$2:$B$6", "column Data!$C$2:$C$6"}},
        {"legend none", chart(R"("type":"line","legend":"none","series":[)" + series(1) + "," + series(2) + "]"),
         "line", std::nullopt, std::nullopt, {"line Data!$B$2:$B$6", "line Data!$C$2:$C$6"}},
        {"legend of another text is at the right",
         chart(R"("type":"line","legend":"Left","series":[)" + series(1) + "," + series(2) + "]"), "line",
         std::nullopt, "r", {"line Data!$B$2:$B$6", "line Data!$C$2:$C$6"}},
        {"another type text is a column chart",
         chart(R"("type":"Line","series":[)" + series(1, R"("kind":"line")") + "]"), "column", std::nullopt,
         std::nullopt, {"column Data!$B$2:$B$6"}},
        {"a series on a sheet the book does not have is left out",
         chart(R"("type":"column","series":[)" + series(1) + R"(,{"values":)" + ref(2, 1, 2, 5, "Gone") + "}]"),
         "column", std::nullopt, std::nullopt, {"column Data!$B$2:$B$6"}},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.what);
        written w = export_book(book_json("[" + c.chart + "]"));
        ASSERT_EQ(w.failure, "");
        auto parts = charts_of(w);
        // An assertion that ends the test, because parts[0] is read next.
        ASSERT_EQ(parts.size(), 1u);
        auto got = read_back(parts[0]);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->type, c.type);
        EXPECT_EQ(got->stacked, c.stacked);
        EXPECT_EQ(got->legend, c.legend);
        std::vector<std::string> series;
        for (const auto& s : got->series) series.push_back(series_text(s));
        EXPECT_EQ(series, c.series);
    }
}

// Six charts go on one sheet and come back as parts[0] to parts[5] in the same order: column, bar,
// scatter, line, a scatter that falls back to line, and percent stacked. Keep the indexes below in
// step when adding a chart.
TEST(ChartExport, FieldsOfTheRecord) {
    std::string charts = "[" +
                         chart(R"("type":"column","title":"  Sales  ","x":{"title":"Month"},"y":{"title":"Units","min":2,"max":30,"grid":false},"series":[)" +
                               series(1, R"("colour":"#F0a")") + R"(,{"values":)" + ref(2, 1, 2, 5) +
                               R"(,"name":"==Total","colour":"red"},{"values":)" + ref(3, 1, 3, 5) +
                               R"(,"name_ref":)" + ref(3, 0, 3, 0, "Gone") + R"(,"name":"Fallback","colour":"##00aa11"}])") +
                         "," +
                         chart(R"("type":"bar","title":" \t ","x":{"title":"Along"},"y":{"title":"Up","min":1,"max":9},"series":[)" +
                               series(1) + "]") +
                         "," +
                         chart(R"("type":"scatter","x":{"min":1,"max":9},"y2":{"title":"No"},"series":[)" +
                               series(1, R"("secondary":false)") + "]") +
                         "," +
                         chart(R"("type":"line","title":"=A1","y2":{"title":"=Right","min":-5,"max":5},"series":[)" +
                               series(1) + "," + series(2, R"("secondary":true,"colour":"#123456")") + "]") +
                         "," +
                         chart(R"("type":"scatter","x":{"min":1,"max":9},"y":{"min":3},"series":[)" + series(1) +
                               R"(,{"values":)" + ref(2, 1, 2, 5) + "}]") +
                         "," +
                         chart(R"("type":"column","stacked":"percent","y":{"min":0,"max":50},"series":[)" + series(1) + "]") +
                         "]";
    written w = export_book(book_json(charts));
    ASSERT_EQ(w.failure, "");
    auto parts = charts_of(w);
    ASSERT_EQ(parts.size(), 6u);

    auto column = read_back(parts[0]);
    ASSERT_TRUE(column);
    // The blanks around the title are trimmed.
    EXPECT_EQ(column->title, "Sales");
    EXPECT_FALSE(column->title_deleted);
    EXPECT_EQ(column->x_title, "Month");
    EXPECT_EQ(column->y_title, "Units");
    EXPECT_EQ(column->y_min, 2);
    EXPECT_EQ(column->y_max, 30);
    EXPECT_EQ(column->y_grid, false);
    ASSERT_EQ(column->series.size(), 3u);
    // The three-digit colour #F0a doubles each digit to FF00AA; the lower case comes from
    // drawing_colour.
    EXPECT_EQ(column->series[0].colour, "#ff00aa");
    EXPECT_EQ(column->series[0].name_ref, "Data!$B$1");
    EXPECT_EQ(column->series[0].cat_ref, "Data!$A$2:$A$6");
    // Leading equals signs are removed, both of them here, because libxlsxwriter takes a name that
    // starts with one as a cell reference.
    EXPECT_EQ(column->series[1].name, "Total");
    EXPECT_EQ(column->series[1].name_ref, std::nullopt);
    // The text red is not a hex colour, so the series is written without one and the export goes
    // on.
    EXPECT_EQ(column->series[1].colour, std::nullopt);
    EXPECT_EQ(column->series[1].cat_ref, std::nullopt);
    // The name reference points to a sheet the book does not have, so the plain name takes its
    // place.
    EXPECT_EQ(column->series[2].name, "Fallback");
    EXPECT_EQ(column->series[2].colour, "#00aa11");

    // A bar chart's bottom axis is its value axis, which the reader names y.
    auto bar = read_back(parts[1]);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->title, std::nullopt);
    // A title of blanks only counts as no title, and the part says so outright. Otherwise a
    // program showing the chart may put up a title of its own, such as the name of the only
    // series.
    EXPECT_TRUE(bar->title_deleted);
    EXPECT_EQ(bar->y_title, "Along");
    EXPECT_EQ(bar->x_title, "Up");
    EXPECT_EQ(bar->y_min, 1);
    EXPECT_EQ(bar->y_max, 9);
    EXPECT_EQ(bar->y_grid, true);

    auto scatter = read_back(parts[2]);
    ASSERT_TRUE(scatter);
    EXPECT_EQ(scatter->type, "scatter");
    EXPECT_EQ(scatter->x_min, 1);
    EXPECT_EQ(scatter->x_max, 9);
    // The title for the second axis was sent, but no series uses that axis, so the title is not
    // written.
    EXPECT_EQ(scatter->y2_title, std::nullopt);

    auto line = read_back(parts[3]);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->title, "A1");
    EXPECT_EQ(line->y2_title, "Right");
    EXPECT_EQ(line->y2_min, -5);
    EXPECT_EQ(line->y2_max, 5);
    ASSERT_EQ(line->series.size(), 2u);
    EXPECT_TRUE(line->series[1].secondary);

    // The line chart a scatter chart falls back to has no x bounds; a
    // percent-stacked chart has no bounds at all.
    auto fallback = read_back(parts[4]);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->type, "line");
    EXPECT_EQ(fallback->x_min, std::nullopt);
    EXPECT_EQ(fallback->x_max, std::nullopt);
    // A single bound is kept without its partner: only min was sent.
    EXPECT_EQ(fallback->y_min, 3);
    auto percent = read_back(parts[5]);
    ASSERT_TRUE(percent);
    EXPECT_EQ(percent->y_min, std::nullopt);
    EXPECT_EQ(percent->y_max, std::nullopt);

    // Alternative texts: the label with the title, the label alone for a
    // blank title.
    const std::string& drawing = w.parts.at("xl/drawings/drawing1.xml");
    EXPECT_NE(drawing.find(R"(descr="Column chart, Sales")"), std::string::npos);
    EXPECT_NE(drawing.find(R"(descr="Bar chart")"), std::string::npos);
    EXPECT_NE(drawing.find(R"(descr="Scatter chart")"), std::string::npos);
    // The alternative text keeps the equals sign that the chart title lost, since it is plain text
    // and cannot be taken for a reference.
    EXPECT_NE(drawing.find(R"(descr="Line chart, =A1")"), std::string::npos);
}

// Three charts are sent and two parts come back: parts[0] has the long title and parts[1] is the
// line chart.
TEST(ChartExport, BadInput) {
    // A chart left without series is not written; a long alternative text
    // is dropped while the chart stays; control characters never reach the part.
    std::string long_title(251, 'x');
    std::string charts = "[" +
                         chart(R"("type":"column","series":[{"values":)" + ref(1, 1, 1, 5, "Gone") + "}]") + "," +
                         chart(R"("type":"column","title":")" + long_title + R"(","series":[)" + series(1) + "]") + "," +
                         chart(R"("type":"line","title":"A\u0001B\tC","series":[{"values":)" + ref(1, 1, 1, 5) +
                               R"(,"name":"N\u0002\u001fM"},)" + series(2) + R"(],"y2":{"title":"Y\u0003"})") +
                         "]";
    written w = export_book(book_json(charts));
    ASSERT_EQ(w.failure, "");
    auto parts = charts_of(w);
    ASSERT_EQ(parts.size(), 2u);
    const std::string& drawing = w.parts.at("xl/drawings/drawing1.xml");
    EXPECT_EQ(drawing.find("descr=\"Column chart, xxx"), std::string::npos);
    // The tab stays while the code U+0001 in front of it is gone.
    EXPECT_NE(drawing.find("descr=\"Line chart, AB\tC\""), std::string::npos);
    auto line = read_back(parts[1]);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->title, "AB\tC");
    EXPECT_EQ(line->series[0].name, "NM");
    // Looks through every part of the package, not just the charts. Below 0x20, XML 1.0 allows
    // only tab, line feed and carriage return.
    for (const auto& [name, text] : w.parts)
        for (char c : text)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                ADD_FAILURE() << name << " holds a control character";
}

// A corner is sent as column, row and the fractions of that cell to move right and down. The first
// chart checks the fractions, the second the limits: an offset of -5 and a far corner at 1e300.
TEST(ChartExport, Placement) {
    std::string charts = "[" +
                         std::string(R"({"type":"line","from":[1,2,0.5,0],"to":[4,10,0.25,0.5],"series":[)") +
                         series(1) + "]}," +
                         R"({"type":"line","from":[2,3,-5,0],"to":[1e300,1e300,0,0],"series":[)" + series(1) +
                         "]}]";
    std::string book = book_json(charts);
    // Column 1 of 80 px: the corner 40 px into it.
    book.replace(book.find(R"("charts")"), 0, R"("widths":{"1":80},)");
    written w = export_book(book);
    ASSERT_EQ(w.failure, "");
    const std::string& d = w.parts.at("xl/drawings/drawing1.xml");
    // Captures column, column offset, row and row offset. It matches the near and the far corner
    // alike, so two charts give four entries, in pairs.
    std::regex corner_re(
        R"(<xdr:col>(\d+)</xdr:col><xdr:colOff>(\d+)</xdr:colOff><xdr:row>(\d+)</xdr:row><xdr:rowOff>(\d+)</xdr:rowOff>)");
    std::vector<std::array<uint64_t, 4>> corners;
    for (auto it = std::sregex_iterator(d.begin(), d.end(), corner_re); it != std::sregex_iterator(); ++it)
        corners.push_back({std::stoull((*it)[1]), std::stoull((*it)[2]), std::stoull((*it)[3]), std::stoull((*it)[4])});
    ASSERT_EQ(corners.size(), 4u);
    // EMU for one pixel: 914400 to the inch, at 96 pixels to the inch.
    constexpr uint64_t emu = 9525;
    EXPECT_EQ(corners[0], (std::array<uint64_t, 4>{1, 40 * emu, 2, 0}));
    // Column 4 and row 10 have the default size of 64 by 20 pixels, so the fractions 0.25 and 0.5
    // give 16 and 10 pixels.
    EXPECT_EQ(corners[1], (std::array<uint64_t, 4>{4, 16 * emu, 10, 10 * emu}));
    // A far corner past the sheet ends at its edge, never wrapped round.
    EXPECT_EQ(corners[2], (std::array<uint64_t, 4>{2, 0, 3, 0}));
    // The edge may be written as the last column or as the one after it with no offset, so both
    // are accepted here, and likewise for the row.
    EXPECT_LE(corners[3][0], exchange::k_last_col + 1);
    EXPECT_GE(corners[3][0], exchange::k_last_col);
    EXPECT_LE(corners[3][2], uint64_t(exchange::k_last_row) + 1);
    EXPECT_GE(corners[3][2], exchange::k_last_row);
}

// Unlike the far corner, a near corner outside the sheet is not pulled back: the whole export
// fails, and the message names the sheet.
TEST(ChartExport, CornerPastTheSheetStopsTheExport) {
    // Column 16384 and row 1048576 are the first ones past the end, counted from 0. Column 65541
    // would become 5 if it were cut to 16 bits, so it shows that the check comes before any
    // narrowing.
    for (const std::string& from : {"[65541,0,0,0]", "[16384,0,0,0]", "[0,1048576,0,0]", "[1e300,0,0,0]"}) {
        SCOPED_TRACE(from);
        written w = export_book(book_json("[" +
                                          std::string(R"({"type":"line","from":)") + from +
                                          R"(,"to":[70000,3,0,0],"series":[)" + series(1) + "]}]"));
        EXPECT_EQ(w.failure, "a chart on Data: Worksheet row or column index out of range.");
    }
}

TEST(ChartExport, TenThousandSeries) {
    std::string list;
    // The values cycle through the five columns, since only the number of series matters.
    for (int i = 0; i < 10000; ++i) list += (i ? "," : "") + std::string(R"({"values":)") + ref(i % 5, 1, i % 5, 5) + "}";
    written w = export_book(book_json("[" + chart(R"("type":"column","series":[)" + list + "]") + "]"));
    ASSERT_EQ(w.failure, "");
    auto parts = charts_of(w);
    ASSERT_EQ(parts.size(), 1u);
    auto got = read_back(parts[0]);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->series.size(), 10000u);
}

// Both sheets draw on the cells of Data, so the charts differ only in where they stand and how
// their series are combined.
TEST(ChartExport, PlansFollowEachSheetsDrawing) {
    // Sheet 2's combined chart is the workbook's third chart part; sheet 1
    // has a plain chart and a combined one.
    std::string plain = chart(R"("type":"line","series":[)" + series(1) + "," + series(2) + "]");
    std::string combined = chart(R"("type":"column","series":[)" + series(1) + "," + series(2, R"("kind":"line")") + "]");
    std::string other = chart(R"("type":"area","series":[)" + series(1) + "," + series(3, R"("secondary":true)") + "]");
    written w = export_book(book_json("[" + plain + "," + combined + "]", "[" + other + "]"));
    ASSERT_EQ(w.failure, "");
    auto first = charts_of(w);
    ASSERT_EQ(first.size(), 2u);
    // Here line is the chart's own type. In the next part it comes from the series and had to be
    // combined with a column.
    EXPECT_EQ(read_back(first[0])->series[1].kind, "line");
    EXPECT_EQ(read_back(first[1])->series[1].kind, "line");
    EXPECT_EQ(read_back(first[1])->series[0].kind, "column");
    auto second = charts_of(w, "xl/drawings/drawing2.xml");
    ASSERT_EQ(second.size(), 1u);
    // If a plan were applied to a chart of the wrong sheet, this series would not be on the second
    // axis.
    EXPECT_TRUE(read_back(second[0])->series[1].secondary);
}

TEST(ChartExport, Rules) {
    EXPECT_EQ(chart_type_of("bar", "percent"), LXW_CHART_BAR_STACKED_PERCENT);
    EXPECT_EQ(chart_type_of("area", "stacked"), LXW_CHART_AREA_STACKED);
    // Line and donut ignore stacking. Type names are matched with their exact case, so Bar is
    // unknown, and an unknown type becomes a column chart that still keeps its stacking.
    EXPECT_EQ(chart_type_of("line", "stacked"), LXW_CHART_LINE);
    EXPECT_EQ(chart_type_of("donut", "percent"), LXW_CHART_DOUGHNUT);
    EXPECT_EQ(chart_type_of("Bar", std::nullopt), LXW_CHART_COLUMN);
    EXPECT_EQ(chart_type_of("radar", "stacked"), LXW_CHART_COLUMN_STACKED);
    exchange::ChartOut c;
    c.type = "column";
    exchange::ChartSeriesOut s;
    s.kind = "line";
    // The first argument tells whether a series may have a kind of its own. With false the chart's
    // type wins, and a kind that cannot be combined, such as pie, falls back to it as well.
    EXPECT_EQ(series_chart_type(true, c, s), "line");
    EXPECT_EQ(series_chart_type(false, c, s), "column");
    s.kind = "pie";
    EXPECT_EQ(series_chart_type(true, c, s), "column");
    EXPECT_EQ(series_colour("#abc"), 0xAABBCCu);
    // Any number of leading hash signs is dropped. What is left must be three or six hex digits,
    // so #abcd and a lone hash give no colour.
    EXPECT_EQ(series_colour("###A0b1C2"), 0xA0B1C2u);
    EXPECT_EQ(series_colour("red"), std::nullopt);
    EXPECT_EQ(series_colour("#abcd"), std::nullopt);
    EXPECT_EQ(series_colour("#"), std::nullopt);
}

// Calls write_sheet_charts on a real libxlsxwriter workbook, because the lists it fills for the
// later patching cannot be seen in the package.
TEST(ChartExport, KeptPlacements) {
    // The process id in the name keeps test runs at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("chart-kept-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string file = (dir / "k.xlsx").string();
    lxw_workbook* wb = workbook_new(file.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
    auto book = exchange::read_export_book(
        "{\"book\":" +
        book_json("[" +
                  std::string(R"({"type":"scatter","from":[2,5,0,0],"to":[8,20,0,0],"kept":7,"series":[)") +
                  series(1) + R"(,{"values":)" + ref(2, 1, 2, 5) + R"(,"kind":"column"}]},)" +
                  chart(R"("type":"column","series":[)" + series(1) + "]") + "]") +
        "}");
    ASSERT_TRUE(book);
    patch_lists lists;
    ASSERT_TRUE(write_sheet_charts(wb, ws, *book, 0, {"Data", "Other"}, lists));
    // Only the first chart carries a kept id, so only that one is listed, although both are
    // written.
    ASSERT_EQ(lists.kept_charts.size(), 1u);
    const chart_placement& p = lists.kept_charts[0];
    // The near corner was sent as [2,5], column first, while the placement has row and column
    // apart.
    EXPECT_EQ(p.row, 5u);
    EXPECT_EQ(p.column, 2u);
    EXPECT_EQ(p.kept, 7u);
    EXPECT_EQ(p.type, "scatter");
    ASSERT_EQ(p.series.size(), 2u);
    EXPECT_EQ(p.series[0].kind, "scatter");
    EXPECT_EQ(p.series[1].kind, "column");
    EXPECT_EQ(p.series[1].categories, std::nullopt);
    // The keeping's request: the book's chart, where the writer put it.
    ASSERT_EQ(lists.chart_keeps.size(), 1u);
    EXPECT_EQ(lists.chart_keeps[0].type, "scatter");
    // Sheet numbers count from 1, although the sheet was passed as index 0. The plans use the same
    // number as their key.
    EXPECT_EQ(lists.chart_keeps[0].sheet_number, 1u);
    EXPECT_EQ(std::pair(lists.chart_keeps[0].anchor_row, lists.chart_keeps[0].anchor_column), std::pair(5u, uint16_t(2)));
    EXPECT_EQ(lists.chart_keeps[0].series.size(), 2u);
    // Checked before the lookup below, since operator[] would add an empty entry for a missing
    // key.
    ASSERT_EQ(lists.chart_plans.count(1), 1u);
    EXPECT_EQ(lists.chart_plans[1].size(), 2u);
    // This series was sent without categories inside a scatter chart, and its plan records that
    // they are to be dropped.
    EXPECT_TRUE(lists.chart_plans[1][0].series[1].drop_categories);
    // Closing writes the file and frees the workbook, so the directory can be removed only
    // afterwards.
    EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
    fs::remove_all(dir);
}

TEST(ChartExport, KeepEntries) {
    using exchange::ChartRef;
    // Makes a reference one column wide and four rows high. Name references use it too, as only
    // the sheet and the corners are compared.
    auto at = [](std::string sheet, uint32_t c, uint32_t r) { return ChartRef{std::move(sheet), c, r, c, r + 3}; };
    // "Data" is written as "Data", "Old" under its cleaned name; "Gone" is no sheet.
    sheet_name_resolver names = [](std::string_view n) -> std::optional<std::string> {
        if (n == "Data") return std::string("Data");
        if (n == "Old") return std::string("Old_");
        return std::nullopt;
    };
    exchange::ChartOut chart;
    chart.type = "column";
    chart.stacked = "stacked";
    EXPECT_EQ(chart_keep_entry(2, 5, 3, chart, names), std::nullopt);  // no kept id
    chart.kept = 9;
    exchange::ChartSeriesOut s;
    s.values = at("Old", 1, 1);
    s.categories = at("Gone", 0, 1);
    // Both this reference and the categories point to a missing sheet; the two are expected to end
    // differently below.
    s.name_ref = at("Gone", 1, 0);
    s.name = "ignored while there is a reference";
    s.secondary = true;
    chart.series.push_back(s);
    s = {};
    s.values = at("Data", 2, 1);
    s.categories = at("Data", 0, 1);
    s.name_ref = at("Old", 2, 0);
    s.kind = "line";
    chart.series.push_back(s);
    s = {};
    s.values = at("Data", 3, 1);
    s.name = "Third";
    chart.series.push_back(s);
    // s still holds the third series here, so only its values move to the missing sheet.
    s.values = at("Gone", 4, 1);
    chart.series.push_back(s);  // left out
    s = {};
    s.values = at("Data", 5, 1);
    s.name = "";
    chart.series.push_back(s);

    auto entry = chart_keep_entry(2, 5, 3, chart, names);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, "column");
    EXPECT_EQ(entry->stacked, "stacked");
    EXPECT_EQ(entry->sheet_number, 2u);
    EXPECT_EQ(entry->anchor_row, 5u);
    EXPECT_EQ(entry->anchor_column, 3u);
    EXPECT_EQ(entry->kept_id, 9u);
    // Five series went in. The fourth has its values on Gone and is left out, so e[3] is the fifth
    // one sent.
    ASSERT_EQ(entry->series.size(), 4u);
    const auto& e = entry->series;
    EXPECT_EQ(e[0].values, at("Old_", 1, 1));
    EXPECT_EQ(e[0].categories, std::nullopt);
    // A lost name reference becomes an empty text. It does not fall back to the plain name, and it
    // differs from having no name at all, which is the monostate of e[3].
    EXPECT_EQ(e[0].name, (std::variant<std::monostate, std::string, ChartRef>(std::string())));
    // The series has no kind of its own and takes the chart's type.
    EXPECT_EQ(e[0].kind, "column");
    EXPECT_TRUE(e[0].secondary);
    EXPECT_EQ(e[1].categories, at("Data", 0, 1));
    // The reference is kept as a reference, with the sheet renamed by the resolver.
    EXPECT_EQ(e[1].name, (std::variant<std::monostate, std::string, ChartRef>(at("Old_", 2, 0))));
    EXPECT_EQ(e[1].kind, "line");
    EXPECT_EQ(e[2].name, (std::variant<std::monostate, std::string, ChartRef>(std::string("Third"))));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(e[3].name));

    // Every series on a missing sheet: an entry with no series.
    exchange::ChartOut lost = chart;
    // Element 3 is the series on Gone. The copy keeps the kept id, which is why an entry is still
    // made.
    lost.series = {chart.series[3]};
    auto empty = chart_keep_entry(1, 0, 0, lost, names);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->series.empty());
}

}  // namespace
}  // namespace qiro::xlsx_export
