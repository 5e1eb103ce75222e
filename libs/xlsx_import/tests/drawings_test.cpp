// The drawings of a sheet: the anchor rules, the placement on cells, the
// picture limits and headers, and the chart step with a fake chart reader.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "container/base64.h"
#include "container/zip_writer.h"
#include "dribble.h"
#include "import_state/part_ops.h"
#include "xlsx_import/anchor.h"
#include "xlsx_import/drawings.h"
#include "xlsx_import/package_reader.h"
#include "zip_maker.h"

namespace qiro::xlsx_import {
namespace {

// Starts with a space, so that it can follow a tag name directly.
const std::string ns =
    R"( xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart")";

std::string drawing_xml(const std::string& anchors) { return "<xdr:wsDr" + ns + ">" + anchors + "</xdr:wsDr>"; }

// Columns and rows count from 0. The offsets are in EMUs, 9525 to a pixel, and the reader hands
// them on as pixels.
std::string corner(const char* tag, int col, long col_off, int row, long row_off) {
    return std::string("<xdr:") + tag + "><xdr:col>" + std::to_string(col) + "</xdr:col><xdr:colOff>" +
           std::to_string(col_off) + "</xdr:colOff><xdr:row>" + std::to_string(row) + "</xdr:row><xdr:rowOff>" +
           std::to_string(row_off) + "</xdr:rowOff></xdr:" + tag + ">";
}

// The extra markup lands in blipFill behind the blip, which is where a crop belongs. The xfrm
// holds a size of its own, 100 by 100 pixels, which must not be mistaken for the size of the
// anchor.
std::string pic(const std::string& rel, const std::string& name = "Picture 1", const std::string& extra = "") {
    return R"(<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" name=")" + name + R"(" descr="alt text"/></xdr:nvPicPr>)"
           R"(<xdr:blipFill><a:blip r:embed=")" + rel + R"("/>)" + extra + R"(</xdr:blipFill>)"
           R"(<xdr:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="952500" cy="952500"/></a:xfrm></xdr:spPr></xdr:pic>)";
}

std::string chart_frame(const std::string& rel) {
    return R"(<xdr:graphicFrame><a:graphic><a:graphicData><c:chart r:id=")" + rel +
           R"("/></a:graphicData></a:graphic></xdr:graphicFrame>)";
}

// By default the anchor runs from B3 to E7, read back as corners {1, 2} and {4, 6}.
std::string two_cell(const std::string& body, int c0 = 1, int r0 = 2, int c1 = 4, int r1 = 6) {
    return "<xdr:twoCellAnchor>" + corner("from", c0, 0, r0, 0) + corner("to", c1, 0, r1, 0) + body +
           "<xdr:clientData/></xdr:twoCellAnchor>";
}

// Without ext the anchor states no size, and placement falls back to the default size for a
// picture or a chart. The ext must be a direct child of the anchor, so it is put between the
// corner and the body.
std::string one_cell(const std::string& body, int c = 0, int r = 0, const std::string& ext = "") {
    return "<xdr:oneCellAnchor>" + corner("from", c, 0, r, 0) + ext + body + "<xdr:clientData/></xdr:oneCellAnchor>";
}

// Returns just the anchors whose end tag was reached; one still open when the XML ends or breaks
// stays in the state and is dropped with it.
std::vector<DrawingAnchor> anchors_of(const std::string& xml, size_t step = 7) {
    drawing_reading st;
    xml::dribble src(xml, step);
    import::pump_part_events(src, {}, [&](const import::part_event& ev) { drawing_event(st, ev); });
    return st.finished;
}

// PNG stores its numbers with the highest byte first.
void put_be32(std::string& o, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) o += char((v >> s) & 0xFF);
}

// Writes just the start of a PNG: 8 bytes of signature, 4 of length, the chunk name, then width
// and height, 24 bytes in all. Zeros fill it up to size, and there is no image data, so it serves
// code that reads headers and counts bytes but could not be decoded. The default of 64 bytes is
// the figure the byte totals below rest on.
std::string png(uint32_t w, uint32_t h, size_t size = 64) {
    std::string o = "\x89PNG\r\n\x1a\n";
    put_be32(o, 13);
    o += "IHDR";
    put_be32(o, w);
    put_be32(o, h);
    if (o.size() < size) o.resize(size, '\0');
    return o;
}

// Each entry is id, last part of the type, and target. The fixed beginning of the type is added
// here.
std::string rels(const std::vector<std::array<std::string, 3>>& list) {
    std::string o = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (const auto& [id, type, target] : list)
        o += R"(<Relationship Id=")" + id + R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)" +
             type + R"(" Target=")" + target + R"("/>)";
    return o + "</Relationships>";
}

const std::string sheet1 = "xl/worksheets/sheet1.xml";

// A package with one sheet part and the given drawings, media and charts.
struct book {
    // The entries stay open to the tests, because one of them has to write the same parts with
    // another zip writer.
    zip::testing::maker m;
    book& add(std::string name, std::string data) {
        m.add(std::move(name), std::move(data));
        return *this;
    }
    // The sheet names these drawings, in order.
    book& sheet_drawings(const std::vector<std::string>& targets, const std::string& sheet = sheet1) {
        // Ids are given in list order, rId1 first. For xl/worksheets/sheet1.xml the entry is
        // xl/worksheets/_rels/sheet1.xml.rels. The sheet part itself is not added: the drawing
        // tests call the drawings step directly with the sheet's path.
        std::vector<std::array<std::string, 3>> list;
        for (size_t i = 0; i < targets.size(); ++i)
            list.push_back({"rId" + std::to_string(i + 1), "drawing", targets[i]});
        std::string folder = sheet.substr(0, sheet.rfind('/'));
        return add(folder + "/_rels" + sheet.substr(sheet.rfind('/')) + ".rels", rels(list));
    }
    // Adds the drawing and its relationships together, since an anchor holds only ids and these
    // mean nothing without the list.
    book& drawing(const std::string& name, const std::string& anchors,
                  const std::vector<std::array<std::string, 3>>& list) {
        add("xl/drawings/" + name, drawing_xml(anchors));
        return add("xl/drawings/_rels/" + name + ".rels", rels(list));
    }
    // The package is given its own copy of the bytes, so it stays usable after the local string is
    // gone.
    zip::package open() const {
        std::string b = bytes();
        auto p = zip::package::open_owned(std::vector<uint8_t>(b.begin(), b.end()));
        EXPECT_TRUE(p.ok());
        return std::move(p.value());
    }
    std::string bytes() const { return m.build(); }
};

// A stand-in chart reader: "kinds=a,b" gives one series per kind; "none"
// anywhere gives no chart. It counts its calls.
struct fake_parser {
    // A pointer, because the parser is stored in the drawing state as a callable and may be
    // copied; every copy then adds to the same count.
    int* calls;
    std::optional<exchange::ChartIn> operator()(std::string_view text) const {
        ++*calls;
        if (text.find("none") != std::string_view::npos) return std::nullopt;
        exchange::ChartIn c;
        c.type = "column";
        c.title = "T";
        size_t at = text.find("kinds=");
        if (at != std::string_view::npos) {
            std::string_view list = text.substr(at + 6);
            // The list ends at the next tag, so a part can wrap it in elements:
            // "kinds=column,line</c:chartSpace>" gives column and line. Without a tag the rest of
            // the text is taken.
            list = list.substr(0, list.find('<'));
            while (!list.empty()) {
                size_t comma = list.find(',');
                exchange::ChartSeriesIn s;
                s.kind = std::string(list.substr(0, comma));
                s.name = s.kind;
                c.series.push_back(s);
                // Moves past the comma, or empties the list when there was none, which ends the
                // loop.
                list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
            }
        }
        return c;
    }
};

// Gathers what one run left behind: the sheets, the losses, the bytes counted for pictures, the
// media parts used, and how often the chart parser and the capture were asked.
struct outcome {
    std::vector<PackageSheet> sheets;
    xlsx::LossReport report;
    uint64_t picture_bytes = 0;
    std::set<std::string> used;
    int parses = 0;
    std::vector<std::string> capture_asks;
};

struct run_options {
    std::set<std::string> kept;
    // What the capture answers for each chart: a number means that the part was kept under it, and
    // no value means that it was refused.
    std::optional<uint32_t> keep_answer;
    bool real_parser = false;
    std::vector<std::string> sheets{sheet1};
    PackageSheet preset;
};

// Runs the drawing step over the sheets with one state between them, as the picture budget, the
// used parts and the charts already read must carry from sheet to sheet. The state writes its
// totals into out through references, so out, o and keep all have to outlive it.
outcome run(const zip::package& pkg, const run_options& o = {}) {
    outcome out;
    KeepState keep;
    drawings_state st(out.picture_bytes, out.used, o.kept, keep);
    if (!o.real_parser) st.parse = fake_parser{&out.parses};
    // Takes the place of the real capture in every run, also when the real chart parser is used.
    // It notes the part and the sheet and gives the fixed answer, so keep itself is not touched.
    st.capture = [&](KeepState&, const zip::package&, std::string_view path, std::string_view,
                     std::string_view sheet) {
        out.capture_asks.push_back(std::string(path) + "@" + std::string(sheet));
        return o.keep_answer;
    };
    for (size_t i = 0; i < o.sheets.size(); ++i) {
        // Each sheet starts from the same preset, so nothing reaches the next sheet except through
        // the shared state and the report.
        PackageSheet s = o.preset;
        s.name = "Sheet" + std::to_string(i + 1);
        drawings_reader(pkg, o.sheets[i], s, out.report, st);
        out.sheets.push_back(std::move(s));
    }
    return out;
}

// An absent entry counts as 0, so a test can ask for a loss without first checking that it was
// reported.
uint32_t loss_count(const xlsx::LossReport& r, std::string_view what) {
    for (const auto& e : r.entries)
        if (e.what == what) return e.count;
    return 0;
}

// ---- The anchor rules

TEST(DrawingAnchors, EdgeCases) {
    struct row {
        const char* what;
        std::string xml;
        size_t count;
        std::function<void(const std::vector<DrawingAnchor>&)> check;
    };
    // Every row gives the inner markup of a drawing, the number of anchors that must come out, and
    // a check on them. The checks index the list directly, which works because the loop asserts
    // the count before calling them.
    std::vector<row> rows = {
        {"picture, chart and a shape: the shape leaves nothing",
         two_cell(pic("rId1")) + one_cell(chart_frame("rId2")) +
             two_cell("<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"3\" name=\"Shape\"/></xdr:nvSpPr></xdr:sp>"),
         2,
         [](const auto& a) {
             EXPECT_EQ(a[0].kind, "twoCellAnchor");
             EXPECT_EQ(a[0].embed_rel, "rId1");
             EXPECT_EQ(a[0].name, "Picture 1");
             EXPECT_EQ(a[0].descr, "alt text");
             // Corners are written as column, row, column offset, row offset.
             EXPECT_EQ(a[0].from, (exchange::corner{1, 2, 0, 0}));
             EXPECT_EQ(a[0].to, (exchange::corner{4, 6, 0, 0}));
             EXPECT_EQ(a[1].kind, "oneCellAnchor");
             EXPECT_EQ(a[1].chart_rel, "rId2");
             EXPECT_FALSE(a[1].embed_rel);
         }},
        {"a group of two pictures: the last blip, the first name that is not empty",
         two_cell("<xdr:grpSp>" + pic("rId1", "") + pic("rId2", "Second") + pic("rId3", "Third") + "</xdr:grpSp>"), 1,
         [](const auto& a) {
             // Two rules meet in one group: each blip overwrites the id, so rId3 stays, while the
             // name is set once, by the first that is not empty, and that is "Second".
             EXPECT_EQ(a[0].embed_rel, "rId3");
             EXPECT_EQ(a[0].name, "Second");
         }},
        {"an ext inside the picture's xfrm is not the anchor's size",
         one_cell(pic("rId1")), 1, [](const auto& a) { EXPECT_FALSE(a[0].ext); }},
        {"the anchor's own ext is",
         one_cell(pic("rId1"), 0, 0, R"(<xdr:ext cx="1905000" cy="952500"/>)"), 1,
         [](const auto& a) { EXPECT_EQ(a[0].ext, (std::array<double, 2>{200, 100})); }},
        {"an ext without cx and cy is 0 by 0, not the default size",
         one_cell(pic("rId1"), 0, 0, "<xdr:ext/>"), 1,
         [](const auto& a) { EXPECT_EQ(a[0].ext, (std::array<double, 2>{0, 0})); }},
        {"letters, NaN, 1e300 and negative numbers in ext",
         one_cell(pic("rId1"), 0, 0, R"(<xdr:ext cx="NaN" cy="-9525"/>)") +
             one_cell(pic("rId1"), 0, 0, R"(<xdr:ext cx="1e300" cy=" 9525"/>)"),
         2,
         [](const auto& a) {
             // Text that is no finite number reads as 0, and a negative size is kept: -9525 EMUs
             // are -1 pixel. A huge value is only scaled.
             EXPECT_EQ(a[0].ext, (std::array<double, 2>{0, -1}));
             // An attribute with a leading space reads as 0, unlike the text of a column element,
             // where spaces around the number are allowed.
             EXPECT_EQ(a[1].ext, (std::array<double, 2>{1e300 / 9525, 0}));
         }},
        {"offsets in EMUs, spaces around a column, a letter for a row",
         "<xdr:oneCellAnchor><xdr:from><xdr:col> 3 </xdr:col><xdr:colOff>190500</xdr:colOff>"
         "<xdr:row>x</xdr:row><xdr:rowOff>-95250</xdr:rowOff></xdr:from>" +
             chart_frame("rId1") + "</xdr:oneCellAnchor>",
         1, [](const auto& a) { EXPECT_EQ(a[0].from, (exchange::corner{3, 0, 20, -10})); }},
        {"an absolute anchor's pos",
         R"(<xdr:absoluteAnchor><xdr:pos x="952500" y="285750"/><xdr:ext cx="0" cy="0"/>)" + chart_frame("rId1") +
             "</xdr:absoluteAnchor>",
         1,
         [](const auto& a) {
             // 952500 / 9525 is 100 and 285750 / 9525 is 30.
             EXPECT_EQ(a[0].pos, (std::array<double, 2>{100, 30}));
             EXPECT_EQ(a[0].ext, (std::array<double, 2>{0, 0}));
         }},
        {"a crop of l and r 0 is none; b 1200 is one",
         two_cell(pic("rId1", "A", R"(<a:srcRect l="0" r="0"/>)")) + two_cell(pic("rId1", "B", R"(<a:srcRect b="1200"/>)")),
         2,
         [](const auto& a) {
             // A crop counts only when one of its sides is not 0; the srcRect element alone says
             // nothing.
             EXPECT_FALSE(a[0].cropped);
             EXPECT_TRUE(a[1].cropped);
         }},
        {"a second anchor start discards the open one",
         "<xdr:twoCellAnchor>" + corner("from", 9, 0, 9, 0) + pic("rId1", "Lost") + two_cell(pic("rId2", "Kept")), 1,
         [](const auto& a) {
             // The first anchor is never closed, so the drawing as a whole is not well formed. The
             // second is finished before the error shows, and nothing of the first, neither name
             // nor corner, may leak into it.
             EXPECT_EQ(a[0].name, "Kept");
             EXPECT_EQ(a[0].from, (exchange::corner{1, 2, 0, 0}));
         }},
        {"a blip outside a picture, or only linked, leaves no id",
         two_cell(R"(<xdr:sp><a:blip r:embed="rId1"/></xdr:sp>)") + two_cell(R"(<xdr:pic><a:blip r:link="rId9"/></xdr:pic>)"),
         0, [](const auto&) {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Runs each case with the smallest step and with a large one. Both must give the same
        // anchors, so a value may not depend on how its text was split.
        for (size_t step : {size_t(1), size_t(8192)}) {
            auto got = anchors_of(drawing_xml(r.xml), step);
            ASSERT_EQ(got.size(), r.count);
            r.check(got);
        }
    }
}

TEST(DrawingAnchors, ACutDrawingKeepsTheAnchorsItFinished) {
    std::string whole = drawing_xml(two_cell(pic("rId1")) + one_cell(chart_frame("rId2")) + two_cell(pic("rId3")));
    size_t third = whole.rfind("<xdr:twoCellAnchor>");
    // The opening tag is 19 characters long, so 60 characters further the cut falls inside the
    // third anchor's corner, and the stray brackets then make the XML invalid.
    std::string cut = whole.substr(0, third + 60) + "<<<";
    auto got = anchors_of(cut);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].embed_rel, "rId1");
    EXPECT_EQ(got[1].chart_rel, "rId2");
}

// ---- Placement on cells

TEST(PlaceAnchor, EdgeCases) {
    auto anchor = [](std::string kind, exchange::corner from, std::optional<std::array<double, 2>> ext = {}) {
        DrawingAnchor a;
        a.kind = std::move(kind);
        a.from = from;
        a.ext = ext;
        return a;
    };
    // On default sizes a column is 64 pixels wide and a row 20 high; the expected corners below
    // come from these two numbers.
    PackageSheet plain;
    PackageSheet wide;
    wide.default_col_px = 100;
    // Widths of 0 and -3 and a height of 0.5 each count as 1 pixel, so the walk always moves on. A
    // size of 3 by 1 then uses up two columns with 1 pixel left, and exactly one row.
    PackageSheet zero;
    zero.widths[0] = 0;
    zero.widths[1] = -3;
    zero.heights[0] = 0.5;
    // The corner of 7s is a decoy: an absolute anchor starts from its pos. Across, 100 is one
    // column of 64 and 36 more; down, 30 is one row of 20 and 10 more.
    DrawingAnchor abs = anchor("absoluteAnchor", {7, 7, 7, 7}, std::array<double, 2>{64, 20});
    abs.pos = {100, 30};
    DrawingAnchor abs_neg = abs;
    abs_neg.pos = {-5, std::nan("")};
    // The corners run backwards and the ext is large, to show that a two-cell anchor uses neither
    // a walk nor its ext.
    DrawingAnchor two = anchor("twoCellAnchor", {5, 5, 3, 3});
    two.to = {1, 1, 0, 0};
    two.ext = std::array<double, 2>{1000, 1000};
    struct row {
        const char* what;
        DrawingAnchor a;
        // Refers to one of the sheets above, so these must stay alive as long as the rows do.
        const PackageSheet& sheet;
        std::array<double, 2> size;
        AnchorCorners want;
    };
    // The default picture is 96 by 96 pixels: from C4 it passes column 2 and ends 32 pixels into
    // column 3, and passes four rows to end 16 pixels into row 7. The default chart is 480 by 288:
    // seven columns and 32 pixels, fourteen rows and 8. A from column out of range is limited only
    // for the walk and returned as given: 1e300 starts at 4294967295, and 128 pixels are two
    // columns more.
    std::vector<row> rows = {
        {"one-cell picture at C4 on default sizes", anchor("oneCellAnchor", {2, 3, 0, 0}), plain, picture_default_size,
         {{2, 3, 0, 0}, {3, 7, 32, 16}}},
        {"the same for a chart", anchor("oneCellAnchor", {2, 3, 0, 0}), plain, chart_default_size,
         {{2, 3, 0, 0}, {9, 17, 32, 8}}},
        {"a chart at A1", anchor("oneCellAnchor", {0, 0, 0, 0}), plain, chart_default_size,
         {{0, 0, 0, 0}, {7, 14, 32, 8}}},
        {"a size ending on a cell edge gives the next cell at 0",
         anchor("oneCellAnchor", {0, 0, 0, 0}, std::array<double, 2>{64, 20}), plain, picture_default_size,
         {{0, 0, 0, 0}, {1, 1, 0, 0}}},
        {"an absolute anchor at (100, 30)", abs, plain, picture_default_size, {{1, 1, 36, 10}, {2, 2, 36, 10}}},
        {"a pos of 0 or less, or NaN, starts at A1", abs_neg, plain, picture_default_size,
         {{0, 0, 0, 0}, {1, 1, 0, 0}}},
        {"columns of width 0 and below count as 1 px",
         anchor("oneCellAnchor", {0, 0, 0, 0}, std::array<double, 2>{3, 1}), zero, picture_default_size,
         {{0, 0, 0, 0}, {2, 1, 1, 0}}},
        {"a default width of 100 keeps 96 px in the first column", anchor("oneCellAnchor", {0, 0, 0, 0}), wide,
         picture_default_size, {{0, 0, 0, 0}, {0, 4, 96, 16}}},
        {"a walk stops after 20,000 columns",
         anchor("oneCellAnchor", {0, 0, 0, 0}, std::array<double, 2>{1e300, 0}), plain, picture_default_size,
         {{0, 0, 0, 0}, {20000, 0, 0, 0}}},
        {"a damaged from column starts the walk at 0 and keeps itself", anchor("oneCellAnchor", {-5, 0, 0, 0}),
         plain, picture_default_size, {{-5, 0, 0, 0}, {1, 4, 32, 16}}},
        {"a from column of 1e300 starts at the last column",
         anchor("oneCellAnchor", {1e300, 0, 0, 0}, std::array<double, 2>{128, 0}), plain, picture_default_size,
         {{1e300, 0, 0, 0}, {4294967297.0, 0, 0, 0}}},
        {"a two-cell anchor keeps its corners, even backwards", two, plain, picture_default_size,
         {{5, 5, 3, 3}, {1, 1, 0, 0}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(place_anchor(r.a, r.sheet, r.size), r.want);
    }
}

TEST(PlaceAnchor, OwnSizesBeforeTheDefaults) {
    PackageSheet s;
    s.widths = {{0, 10}, {1, 200}};
    s.heights = {{0, 40}};
    s.default_col_px = 50;
    s.default_row_px = 30;
    DrawingAnchor a;
    a.kind = "oneCellAnchor";
    // The offset of 5 inside the first cell is added to the size before the walk, which then
    // covers 305 by 105 pixels from the cell's own corner.
    a.from = {0, 0, 5, 5};
    a.ext = std::array<double, 2>{300, 100};
    // 305 = 10 + 200 + 50 + 45; 105 = 40 + 30 + 30 + 5
    EXPECT_EQ(place_anchor(a, s, picture_default_size).to, (exchange::corner{3, 3, 45, 5}));
}

// ---- Picture headers

TEST(PictureHeaders, SizesAndRefusals) {
    // Builds a 14-byte file header, then the info header, whose first field is its own length. At
    // length 12 width and height take 16 bits each; otherwise they take 32 bits with a sign. All
    // numbers are little-endian.
    auto bmp = [](uint32_t header, int32_t w, int32_t h) {
        std::string o = "BM" + std::string(12, '\0');
        auto le = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) o += char((v >> (8 * i)) & 0xFF);
        };
        le(header);
        if (header == 12) {
            o += char(w & 0xFF);
            o += char(w >> 8);
            o += char(h & 0xFF);
            o += char(h >> 8);
            o += std::string(8, '\0');
        } else {
            le(uint32_t(w));
            le(uint32_t(h));
        }
        return o;
    };
    // A JPEG frame gives the height before the width: 01 2C is 300 and 02 58 is 600, so the result
    // is {600, 300}. The C4 segment comes first because its marker lies among the frame markers
    // without being one; a reader that took it for a frame would get a wrong size.
    std::string jpeg = "\xFF\xD8\xFF\xE0" + std::string("\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 16) +
                       std::string("\xFF\xFF\xC4\x00\x04\x00\x00", 7) +  // a fill byte, then a table
                       std::string("\xFF\xC2\x00\x11\x08\x01\x2C\x02\x58\x03", 10);
    using px = std::optional<std::array<uint64_t, 2>>;
    struct row {
        const char* what;
        std::string bytes;
        px want;
    };
    // The size is reported as stated, even 100000 by 100000; refusing such a picture is left to a
    // later step. GIF sizes are little-endian, so 40 01 is 320. A BMP may have a negative height,
    // which means rows from the top, so -22 reads as 22, but a negative width is refused. The cut
    // JPEG loses its width bytes and must give nothing.
    std::vector<row> rows = {
        {"png", png(640, 480), std::array<uint64_t, 2>{640, 480}},
        {"png bomb", png(100000, 100000), std::array<uint64_t, 2>{100000, 100000}},
        {"png of width 0", png(0, 10), std::nullopt},
        {"png without IHDR first", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIDAT", 16) + std::string(16, 'x'), std::nullopt},
        {"gif", std::string("GIF89a\x40\x01\xF0\x00", 10) + "rest", std::array<uint64_t, 2>{320, 240}},
        {"bmp", bmp(40, 33, -22), std::array<uint64_t, 2>{33, 22}},
        {"bmp core header", bmp(12, 300, 2), std::array<uint64_t, 2>{300, 2}},
        {"bmp of negative width", bmp(40, -3, 3), std::nullopt},
        {"bmp of an unknown header", bmp(20, 3, 3), std::nullopt},
        {"progressive jpeg after a fill byte and a table", jpeg, std::array<uint64_t, 2>{600, 300}},
        {"jpeg whose data comes before any frame", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6), std::nullopt},
        {"jpeg cut in a segment", jpeg.substr(0, jpeg.size() - 3), std::nullopt},
        {"emf", std::string("\x01\x00\x00\x00", 4) + std::string(40, '\0'), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(picture_pixels(r.bytes), r.want);
    }
}

// ---- Pictures of a drawing

TEST(DrawingPictures, BytesMimeAndCorners) {
    // The two pictures have different lengths, 64 and 80 bytes, so the byte total shows which part
    // was counted and how often.
    std::string a = png(10, 10), b = png(20, 20, 80);
    book bk;
    // Seven anchors, three pictures. The emf and the svg have no type that is taken, the part for
    // rId6 is absent, and rId9 has no relationship at all.
    bk.sheet_drawings({"../drawings/drawing1.xml"})
        .drawing("drawing1.xml",
                 two_cell(pic("rId1")) + two_cell(pic("rId2", "")) + one_cell(pic("rId3"), 2, 3) +
                     two_cell(pic("rId4")) + two_cell(pic("rId5")) + two_cell(pic("rId6")) + two_cell(pic("rId9")),
                 {{{"rId1", "image", "../media/image1.PNG"},
                   {"rId2", "image", "../media/image2.jpeg"},
                   {"rId3", "image", "../media/image1.PNG"},
                   {"rId4", "image", "../media/image4.emf"},
                   {"rId5", "image", "../media/image5.svg"},
                   {"rId6", "image", "../media/missing.png"}}})
        .add("xl/media/image1.PNG", a)
        .add("xl/media/image2.jpeg", b)
        .add("xl/media/image4.emf", std::string(64, '\1'))
        .add("xl/media/image5.svg", "<svg/>");
    auto pkg = bk.open();
    auto got = run(pkg);
    const auto& pics = got.sheets[0].pictures;
    ASSERT_EQ(pics.size(), 3u);
    EXPECT_EQ(pics[0].mime, "image/png");
    EXPECT_EQ(pics[0].data, container::base64_encode(a));
    EXPECT_EQ(pics[0].name, "Picture 1");
    EXPECT_EQ(pics[0].descr, "alt text");
    EXPECT_EQ(pics[0].from, (exchange::corner{1, 2, 0, 0}));
    EXPECT_EQ(pics[1].mime, "image/jpeg");
    EXPECT_EQ(pics[1].name, "");
    // A jpeg name with a png header: the web view decodes by content.
    EXPECT_EQ(pics[1].data, container::base64_encode(b));
    EXPECT_EQ(pics[2].data, pics[0].data);
    EXPECT_EQ(pics[2].to, (exchange::corner{3, 7, 32, 16}));
    // Two anchors of one part count twice; the emf and svg are left out.
    EXPECT_EQ(got.picture_bytes, 2 * a.size() + b.size());
    // The used parts are stored in lower case, image1.PNG as image1.png, so they can be compared
    // whatever the case of the entry. A part used twice is in the set once.
    EXPECT_EQ(got.used, (std::set<std::string>{"xl/media/image1.png", "xl/media/image2.jpeg"}));
    // Pictures left out add no loss at this step.
    EXPECT_TRUE(got.report.entries.empty());
}

// The type comes from what follows the last dot, in any case. A name without a dot has no type,
// even if it is "png", and a.png.svg is an svg.
TEST(DrawingPictures, MimeByExtension) {
    for (auto [path, want] : std::vector<std::pair<std::string, std::optional<std::string_view>>>{
             {"xl/media/a.PNG", "image/png"}, {"a.jpg", "image/jpeg"}, {"a.JPEG", "image/jpeg"},
             {"a.gif", "image/gif"}, {"a.bmp", "image/bmp"}, {"a.emf", std::nullopt},
             {"a.tif", std::nullopt}, {"xl/media/png", std::nullopt}, {"a.png.svg", std::nullopt}}) {
        EXPECT_EQ(picture_mime(path), want) << path;
    }
}

TEST(DrawingPictures, CropsBombsAndUnreadableHeaders) {
    book bk;
    // Only the first is taken, and its crop is reported because t is not 0, even though it is
    // negative. The second and fourth state too many pixels, 10000 by 10001 being enough for that,
    // although each file has 64 bytes. The third has no header that can be read.
    bk.sheet_drawings({"../drawings/drawing1.xml"})
        .drawing("drawing1.xml",
                 two_cell(pic("rId1", "Cropped", R"(<a:srcRect t="-400"/>)")) + two_cell(pic("rId2")) +
                     two_cell(pic("rId3")) + two_cell(pic("rId4")),
                 {{{"rId1", "image", "../media/ok.png"},
                   {"rId2", "image", "../media/bomb.png"},
                   {"rId3", "image", "../media/fake.png"},
                   {"rId4", "image", "../media/large.png"}}})
        .add("xl/media/ok.png", png(4, 4))
        .add("xl/media/bomb.png", png(100000, 100000))
        .add("xl/media/fake.png", "not a picture at all, just text")
        .add("xl/media/large.png", png(10000, 10001));
    auto pkg = bk.open();
    auto got = run(pkg);
    ASSERT_EQ(got.sheets[0].pictures.size(), 1u);
    EXPECT_EQ(got.sheets[0].pictures[0].name, "Cropped");
    EXPECT_EQ(loss_count(got.report, picture_cropped), 1u);
    EXPECT_EQ(got.report.entries[0].details, (std::set<std::string>{"\x01in Sheet1"}));
    EXPECT_EQ(got.used, (std::set<std::string>{"xl/media/ok.png"}));
    // Refused pictures neither use up the budget nor count as used.
    EXPECT_EQ(got.picture_bytes, 64u);
}

TEST(DrawingPictures, TheBudgetStopsThemInSheetOrder) {
    // Sizes in MiB are multiplied by this where the parts are made.
    const uint64_t mib = 1 << 20;
    // 30 (too large alone), 24 x 4 = 96 on two sheets, 8 (past what is left), 2 (fits).
    std::vector<uint64_t> sizes = {30, 24, 24, 24, 24, 8, 2};
    book bk;
    std::string one, two;
    std::vector<std::array<std::string, 3>> r1, r2;
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::string id = "rId" + std::to_string(i + 1), name = "p" + std::to_string(i) + ".png";
        // The first three pictures go to the first sheet and the rest to the second, so the budget
        // has to carry over between them.
        auto& target = i < 3 ? one : two;
        target += two_cell(pic(id, name));
        (i < 3 ? r1 : r2).push_back({id, "image", "../media/" + name});
        bk.add("xl/media/" + name, png(8, 8, sizes[i] * mib));
    }
    bk.sheet_drawings({"../drawings/drawing1.xml"}).drawing("drawing1.xml", one, r1);
    bk.sheet_drawings({"../drawings/drawing2.xml"}, "xl/worksheets/sheet2.xml").drawing("drawing2.xml", two, r2);
    auto pkg = bk.open();
    run_options o;
    o.sheets = {sheet1, "xl/worksheets/sheet2.xml"};
    auto got = run(pkg, o);
    std::vector<std::string> names;
    for (const auto& s : got.sheets)
        for (const auto& p : s.pictures) names.push_back(s.name + ":" + p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Sheet1:p1.png", "Sheet1:p2.png", "Sheet2:p3.png",
                                                "Sheet2:p4.png", "Sheet2:p6.png"}));
    // 4 * 24 + 2 is 98. The 8 would have made 104 and was passed over, but the smaller picture
    // behind it was still tried, so a refusal does not end the reading.
    EXPECT_EQ(got.picture_bytes, 98 * mib);
}

// A media part whose data runs past the size its headers state is refused
// whole, never kept cut at the limit.
TEST(DrawingPictures, NoCutPicture) {
    // A fixed seed gives the same bytes on every run.
    std::mt19937_64 rng(3);
    std::string noise = png(16, 16);
    noise.resize(26 * 1024 * 1024);
    // Random data hardly shrinks when deflated. The first 64 bytes are left alone, so the header
    // still reads as a 16 by 16 picture and cannot be the cause of the refusal.
    for (size_t i = 64; i + 8 <= noise.size(); i += 8) {
        uint64_t v = rng();
        std::memcpy(noise.data() + i, &v, 8);
    }
    book parts;
    parts.sheet_drawings({"../drawings/drawing1.xml"})
        .drawing("drawing1.xml", two_cell(pic("rId1")) + two_cell(pic("rId2")),
                 {{{"rId1", "image", "../media/long.png"}, {"rId2", "image", "../media/fine.png"}}});
    std::vector<uint8_t> bytes;
    container::memory_sink sink(bytes);
    container::zip_writer w(sink);
    // The parts are written again through this writer, stored as they are, because only the long
    // picture has to be deflated.
    for (const auto& it : parts.m.items) ASSERT_TRUE(w.add_stored(it.name, it.data).ok());
    ASSERT_TRUE(w.add_deflated("xl/media/long.png", noise).ok());
    ASSERT_TRUE(w.add_stored("xl/media/fine.png", png(2, 2)).ok());
    ASSERT_TRUE(w.finish().ok());
    // Both headers of the long part state 1 MiB.
    std::string text(bytes.begin(), bytes.end());
    // Overwrites the stated uncompressed size in the header that carries the given signature. The
    // name follows the fixed fields of a header, 30 bytes in a local one and 46 in a central one,
    // so the header starts that far before the name. The search runs over the copy in text while
    // the change goes into bytes; nothing moves, so positions agree. The signature is compared as
    // a number copied from memory, which assumes a little-endian machine.
    auto state = [&](uint32_t sig, size_t field) {
        for (size_t at = text.find("xl/media/long.png"); at != std::string::npos;
             at = text.find("xl/media/long.png", at + 1)) {
            size_t head = at - (sig == 0x04034b50 ? 30 : 46);
            uint32_t got = 0;
            std::memcpy(&got, bytes.data() + head, 4);
            if (got != sig) continue;
            uint32_t stated = 1 << 20;
            std::memcpy(bytes.data() + head + field, &stated, 4);
            return true;
        }
        return false;
    };
    // The size is at byte 22 of a local header and at byte 24 of a central one. Both are changed
    // so that they agree and the package still opens.
    ASSERT_TRUE(state(0x04034b50, 22));
    ASSERT_TRUE(state(0x02014b50, 24));
    auto pkg = zip::package::open_owned(std::move(bytes));
    ASSERT_TRUE(pkg.ok());
    auto got = run(pkg.value());
    // The picture after the refused one is still read, and the totals below hold its 64 bytes
    // alone.
    ASSERT_EQ(got.sheets[0].pictures.size(), 1u);
    EXPECT_EQ(got.sheets[0].pictures[0].data, container::base64_encode(png(2, 2)));
    EXPECT_EQ(got.used, (std::set<std::string>{"xl/media/fine.png"}));
    EXPECT_EQ(got.picture_bytes, 64u);
}

// ---- Charts of a drawing

TEST(DrawingCharts, TheStepsOfOneChart) {
    struct row {
        const char* what;
        std::string part;  // the chart part's path
        std::string text;  // its content, empty for a missing part
        std::set<std::string> kept;
        std::optional<uint32_t> keep_answer;
        size_t charts;
        std::vector<std::string> losses;
    };
    // Padding that takes a chart part to 17 MiB, past the size that is read.
    std::string big(17 * 1024 * 1024, ' ');
    // A loss does not always cost the chart: 3-D charts and bars mixed with a line are still
    // placed, with a note of what changed. A part that was already kept whole gives neither chart
    // nor loss. Column, line, area and scatter mix without a loss.
    std::vector<row> rows = {
        {"column and line", "xl/charts/chart1.xml", "<c:chartSpace>kinds=column,line</c:chartSpace>", {}, {}, 1, {}},
        {"a chart the reader does not read", "xl/charts/chart1.xml", "<radar>none</radar>", {}, {}, 0, {std::string(chart_not_drawn)}},
        {"a chart of the newer kinds", "xl/charts/chartEx1.xml", "kinds=column", {}, {}, 0, {std::string(chart_not_drawn)}},
        {"a missing part", "xl/charts/chart1.xml", "", {}, {}, 0, {std::string(chart_not_drawn)}},
        {"a part of 17 MiB", "xl/charts/chart1.xml", "kinds=column" + big, {}, {}, 0, {std::string(chart_not_drawn)}},
        {"a part that is not UTF-8", "xl/charts/chart1.xml", "kinds=column\xff\xfe", {}, {}, 0, {std::string(chart_not_drawn)}},
        {"3-D bars", "xl/charts/chart1.xml", "<c:bar3DChart>kinds=column</c:bar3DChart>", {}, {}, 1, {std::string(chart_3d)}},
        {"3-D with attributes", "xl/charts/chart1.xml", "<c:line3DChart a='1'>kinds=line</c:line3DChart>", {}, {}, 1, {std::string(chart_3d)}},
        {"bars across and a line", "xl/charts/chart1.xml", "kinds=bar,line", {}, {}, 1, {std::string(chart_mixing)}},
        {"a pie alone", "xl/charts/chart1.xml", "kinds=pie,pie", {}, {}, 1, {}},
        {"column, line, area and scatter", "xl/charts/chart1.xml", "kinds=column,line,area,scatter", {}, {}, 1, {}},
        {"a part kept whole", "xl/charts/chart1.xml", "kinds=column", {"xl/charts/chart1.xml"}, {}, 0, {}},
        {"kept by the capture", "xl/charts/chart1.xml", "kinds=column", {}, 7u, 1, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        book bk;
        // Drops the "xl/" and goes up from the drawings folder: xl/charts/chart1.xml becomes
        // ../charts/chart1.xml. The second anchor's rId7 has no relationship and must leave
        // nothing, neither chart nor loss.
        std::string target = "../" + r.part.substr(3);
        bk.sheet_drawings({"../drawings/drawing1.xml"})
            .drawing("drawing1.xml", one_cell(chart_frame("rId1")) + two_cell(chart_frame("rId7")),
                     {{{"rId1", "chart", target}}});
        // An empty text means that the part is named by the relationship but absent from the
        // package.
        if (!r.text.empty()) bk.add(r.part, r.text);
        auto pkg = bk.open();
        run_options o;
        o.kept = r.kept;
        o.keep_answer = r.keep_answer;
        auto got = run(pkg, o);
        const auto& charts = got.sheets[0].charts;
        ASSERT_EQ(charts.size(), r.charts);
        std::vector<std::string> losses;
        for (const auto& e : got.report.entries) {
            losses.push_back(e.what);
            EXPECT_EQ(e.count, 1u);
            EXPECT_EQ(e.details, (std::set<std::string>{"\x01in Sheet1"}));
        }
        EXPECT_EQ(losses, r.losses);
        // The checks below read the first chart, so rows that expect none stop here, after their
        // losses were compared.
        if (charts.empty()) continue;
        EXPECT_EQ(charts[0].title, "T");
        EXPECT_EQ(charts[0].from, (exchange::corner{0, 0, 0, 0}));
        EXPECT_EQ(charts[0].to, (exchange::corner{7, 14, 32, 8}));
        EXPECT_EQ(charts[0].kept, r.keep_answer);
        // The two fields are opposites: a chart holds either the number the capture gave or the
        // mark that it was refused.
        EXPECT_EQ(charts[0].kept_refused, !r.keep_answer);
        EXPECT_EQ(got.capture_asks, (std::vector<std::string>{r.part + "@Sheet1"}));
    }
}

TEST(DrawingCharts, NewerKindsOnTwoSheetsAreOneEntry) {
    book bk;
    bk.sheet_drawings({"../drawings/drawing1.xml"})
        .drawing("drawing1.xml", one_cell(chart_frame("rId1")), {{{"rId1", "chart", "../charts/chartEx1.xml"}}});
    bk.sheet_drawings({"../drawings/drawing2.xml"}, "xl/worksheets/sheet2.xml")
        .drawing("drawing2.xml", one_cell(chart_frame("rId1")), {{{"rId1", "chart", "../charts/chartEx2.xml"}}});
    auto pkg = bk.open();
    run_options o;
    o.sheets = {sheet1, "xl/worksheets/sheet2.xml"};
    auto got = run(pkg, o);
    // The same loss on two sheets stays one entry: the count grows and each sheet adds its own
    // detail.
    ASSERT_EQ(got.report.entries.size(), 1u);
    EXPECT_EQ(got.report.entries[0].count, 2u);
    EXPECT_EQ(got.report.entries[0].details, (std::set<std::string>{"\x01in Sheet1", "\x01in Sheet2"}));
}

TEST(DrawingCharts, APictureIdWinsAndUnknownIdsPassQuietly) {
    // One anchor with both ids. The picture id decides even though its media part is gone, so the
    // chart, which could be read, is not used instead.
    std::string both = "<xdr:twoCellAnchor>" + chart_frame("rId1") + pic("rId2") + "</xdr:twoCellAnchor>";
    book bk;
    bk.sheet_drawings({"../drawings/drawing1.xml"})
        .drawing("drawing1.xml", both + one_cell(chart_frame("rId8")) + two_cell(pic("rId9")),
                 {{{"rId1", "chart", "../charts/chart1.xml"}, {"rId2", "image", "../media/gone.png"}}})
        .add("xl/charts/chart1.xml", "kinds=column");
    auto pkg = bk.open();
    auto got = run(pkg);
    EXPECT_TRUE(got.sheets[0].charts.empty());
    EXPECT_TRUE(got.sheets[0].pictures.empty());
    EXPECT_TRUE(got.report.entries.empty());
}

TEST(DrawingCharts, RepeatedPartsAreReadOnce) {
    std::string anchors;
    // Many anchors that share one chart part: each must give its own chart at its own corner,
    // without the part being parsed again.
    for (int i = 0; i < 500; ++i) anchors += one_cell(chart_frame("rId1"), i % 7, i);
    book bk;
    // The sheet names its drawing three times, a second sheet once more.
    bk.sheet_drawings({"../drawings/drawing1.xml", "../drawings/drawing1.xml", "../drawings/drawing2.xml"})
        .drawing("drawing1.xml", anchors, {{{"rId1", "chart", "../charts/chart1.xml"}}})
        .drawing("drawing2.xml", one_cell(chart_frame("rId1")) + one_cell(chart_frame("rId2")),
                 {{{"rId1", "chart", "../charts/chart1.xml"}, {"rId2", "chart", "../charts/chart2.xml"}}})
        .add("xl/charts/chart1.xml", "kinds=bar,line")
        .add("xl/charts/chart2.xml", "none");
    // The same drawing in other letter case. It counts as already read, also from another sheet,
    // so the second sheet gets no charts.
    bk.sheet_drawings({"../drawings/DRAWING1.xml"}, "xl/worksheets/sheet2.xml");
    auto pkg = bk.open();
    run_options o;
    o.sheets = {sheet1, "xl/worksheets/sheet2.xml"};
    auto got = run(pkg, o);
    // 500 from the first drawing, whose second mention is skipped, and 1 from the second drawing;
    // chart2 gives none.
    EXPECT_EQ(got.sheets[0].charts.size(), 501u);
    EXPECT_TRUE(got.sheets[1].charts.empty());
    // One parse for each of the two chart parts. The capture, in contrast, is asked for every
    // chart placed, and the mixing loss is counted for each of them too, which makes 501 both
    // times.
    EXPECT_EQ(got.parses, 2);
    EXPECT_EQ(got.capture_asks.size(), 501u);
    EXPECT_EQ(got.sheets[0].charts[499].from, (exchange::corner{499 % 7, 499, 0, 0}));
    EXPECT_EQ(loss_count(got.report, chart_mixing), 501u);
    EXPECT_EQ(loss_count(got.report, chart_not_drawn), 1u);
}

// Puts the real chart parser behind the drawing step once, to show that the two fit together. The
// expected type, stacking and ranges come from the area.xml in the seed folder named by a build
// macro, so that file and this test have to change together.
TEST(DrawingCharts, TheChartReaderItself) {
    std::ifstream in(std::string(QIRO_CHART_SEEDS) + "/area.xml", std::ios::binary);
    // The parentheses around the iterator keep the line from being read as the declaration of a
    // function.
    std::string area((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(area.empty());
    book bk;
    bk.sheet_drawings({"../drawings/drawing1.xml"})
        .drawing("drawing1.xml", one_cell(chart_frame("rId1"), 1, 1), {{{"rId1", "chart", "../charts/chart1.xml"}}})
        .add("xl/charts/chart1.xml", area);
    auto pkg = bk.open();
    run_options o;
    o.real_parser = true;
    auto got = run(pkg, o);
    ASSERT_EQ(got.sheets[0].charts.size(), 1u);
    const auto& c = got.sheets[0].charts[0];
    EXPECT_EQ(c.type, "area");
    EXPECT_EQ(c.stacked, "stacked");
    ASSERT_EQ(c.series.size(), 2u);
    EXPECT_EQ(c.series[0].val_ref, "'Data'!$B$2:$B$6");
    // The run's capture answers with no value by default, so the chart is marked as refused
    // although the parser was the real one.
    EXPECT_TRUE(c.kept_refused);
    EXPECT_TRUE(got.report.entries.empty());
}

// ---- Through the package reader

TEST(DrawingPackage, UsedMediaAreNotLostAndOthersAre) {
    // Builds a whole workbook, since the package reader starts at the workbook and finds the sheet
    // through its relationships. The media folder gets an entry of its own, and the chart is of a
    // kind that the parser does not read.
    book bk;
    bk.add("[Content_Types].xml", R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)")
        .add("xl/workbook.xml",
             R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Pics" sheetId="1" r:id="rId1"/></sheets></workbook>)")
        .add("xl/_rels/workbook.xml.rels", rels({{{"rId1", "worksheet", "worksheets/sheet1.xml"}}}))
        .add(sheet1, R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)")
        .sheet_drawings({"../drawings/drawing1.xml"})
        .drawing("drawing1.xml", two_cell(pic("rId1")) + two_cell(pic("rId2")) + one_cell(chart_frame("rId3")),
                 {{{"rId1", "image", "../media/image1.png"},
                   {"rId2", "image", "../media/image2.emf"},
                   {"rId3", "chart", "../charts/chart1.xml"}}})
        .add("xl/media/", "")
        .add("xl/media/image1.png", png(3, 3))
        .add("xl/media/image2.emf", std::string(40, '\1'))
        .add("xl/charts/chart1.xml", "<c:chartSpace" + ns + "><c:chart><c:plotArea><c:radarChart/></c:plotArea></c:chart></c:chartSpace>");
    std::string dir = (std::filesystem::temp_directory_path() / "drawings_testXXXXXX").string();
    // mkdtemp replaces the six X in place and needs a writable, null-terminated buffer, which
    // dir.data() gives.
    dir = mkdtemp(dir.data());
    std::string path = dir + "/pics.xlsx";
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // the file is read.
    std::ofstream(path, std::ios::binary) << bk.bytes();
    auto out = package_reader(path);
    // Removed before the first assertion, so a failing test leaves no folder behind.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(out.ok()) << out.sentence();
    ASSERT_EQ(out->sheets.size(), 1u);
    EXPECT_EQ(out->sheets[0].pictures.size(), 1u);
    EXPECT_TRUE(out->sheets[0].charts.empty());
    // Turns the list into a map for lookup by text. A loss that was not reported then reads as 0
    // and fails the comparison with 1.
    std::map<std::string, uint32_t> lost;
    for (const auto& l : out->lost) lost[l.what] = l.count;
    EXPECT_EQ(lost["pictures"], 1u);  // the emf; the folder entry is nothing
    EXPECT_EQ(lost[std::string(chart_not_drawn)], 1u);
}

}  // namespace
}  // namespace qiro::xlsx_import
