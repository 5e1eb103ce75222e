#include "xlsx_import/lay_sheet.h"

#include <gtest/gtest.h>

namespace qiro::xlsx_import {
namespace {

using exchange::json_text;
using exchange::XlsxCell;

json_text js(const char* t) { return json_text::parse(t).value(); }

XlsxCell cell(uint32_t c, uint32_t r, std::string src, const char* style = nullptr) {
    XlsxCell x;
    x.c = c;
    x.r = r;
    x.src = std::move(src);
    if (style) x.style = js(style);
    return x;
}

std::string style_at(const cell_table& t, uint32_t c, uint32_t r) {
    const XlsxCell* x = t.find(r, c);
    if (!x) return "no cell";
    return x->style ? x->style->text() : "none";
}

TEST(LaySheet, StyleRuns) {
    json_text s = js(R"({"b":true})"), t = js(R"({"fill":"#ff0000"})");
    auto runs = style_runs({{6, s}, {3, s}, {2, s}, {4, s}});
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], (exchange::Run{2, 4, s}));
    EXPECT_EQ(runs[1], (exchange::Run{6, 6, s}));
    EXPECT_EQ(style_runs({{2, s}, {3, t}}).size(), 2u);
}

TEST(LaySheet, PlainMarker) {
    PackageSheet rec;
    rec.col_styles = {{1, js(R"({"fill":"#00ff00"})")}, {3, js(R"({"fmt":"0.00"})")}};
    rec.plain_cells = {{0, 0}, {0, 1}, {1, 5}, {3, 5}};
    cell_table t({cell(0, 0, "5")});
    exchange::XlsxSheet sheet;
    lay_sheet(rec, t, sheet);
    EXPECT_EQ(style_at(t, 0, 0), R"({"pl":true})");   // holds a value
    EXPECT_EQ(style_at(t, 0, 1), "no cell");           // empty, plain column
    EXPECT_EQ(style_at(t, 1, 5), R"({"pl":true})");   // empty under a filled column
    EXPECT_EQ(style_at(t, 3, 5), "no cell");           // number format only shows nothing
}

TEST(LaySheet, CellStylesKeepTheDateFormat) {
    PackageSheet rec;
    rec.cell_styles[{0, 0}] = js(R"({"b":true})");
    rec.cell_styles[{1, 0}] = js(R"({"fmt":"0.00%","b":true})");
    rec.cell_styles[{2, 0}] = js(R"({"cs":"Good"})");
    rec.cell_styles[{3, 0}] = js(R"({"cs":"Good"})");
    cell_table t({cell(0, 0, "19431", R"({"fmt":"date"})"), cell(1, 0, "19431", R"({"fmt":"date"})"),
                  cell(3, 0, "x")});
    exchange::XlsxSheet sheet;
    lay_sheet(rec, t, sheet);
    EXPECT_EQ(style_at(t, 0, 0), R"({"b":true,"fmt":"date"})");
    EXPECT_EQ(style_at(t, 1, 0), R"({"b":true,"fmt":"0.00%"})");
    EXPECT_EQ(style_at(t, 2, 0), "no cell");
    EXPECT_EQ(style_at(t, 3, 0), R"({"cs":"Good"})");
}

TEST(LaySheet, MergedBordersMoveToTheAnchor) {
    PackageSheet rec;
    rec.merges = {{0, 0, 2, 2}, {5, 0, 5, 2}};
    cell_table t({cell(0, 0, "a"), cell(2, 0, "", R"({"borders":{"r":"thin"}})"),
                  cell(5, 0, "", R"({"borders":{"r":"thin","b":"thin"}})"),
                  cell(0, 2, "", R"({"borders":{"b":"thick"}})")});
    exchange::XlsxSheet sheet;
    lay_sheet(rec, t, sheet);
    EXPECT_EQ(style_at(t, 0, 0), R"({"borders":{"b":"thick","r":"thin"}})");
    // One column: only the bottom edge is taken, and F3 has none.
    EXPECT_EQ(style_at(t, 5, 0), R"({"borders":{"r":"thin"}})");
}

TEST(LaySheet, ArrayFormulasAndCopies) {
    PackageSheet rec;
    rec.array_cells = {{0, 0}, {9, 9}};
    rec.array_ranges = {{{0, 0, 0, 3}, 0, 0, true}, {{1, 0, 1, 0}, 1, 0, false}};
    rec.frozen = exchange::Frozen{2, 0};
    rec.hidden = true;
    cell_table t({cell(0, 0, "=SEQUENCE(4)"), cell(1, 0, "7")});
    exchange::XlsxSheet sheet;
    lay_sheet(rec, t, sheet);
    EXPECT_TRUE(t.find(0, 0)->array);
    ASSERT_TRUE(t.find(0, 0)->array_ref);
    EXPECT_TRUE(t.find(0, 0)->array_ref->dynamic);
    EXPECT_FALSE(t.find(0, 1)->array_ref);
    EXPECT_EQ(t.find(9, 9), nullptr);
    EXPECT_EQ(sheet.frozen, rec.frozen);
    EXPECT_TRUE(sheet.hidden);
}

TEST(LaySheet, DefaultSizes) {
    PackageOut pkg;
    pkg.sheets.resize(3);
    pkg.sheets[0].name = "Same";
    pkg.sheets[0].default_col_px = 80;
    pkg.sheets[1].name = "Own";
    pkg.sheets[1].default_col_px = 72;
    pkg.sheets[2].name = "None";
    std::vector<exchange::XlsxSheet> sheets(3);
    sheets[0].name = "Same";
    sheets[1].name = "Own";
    sheets[2].name = "None";
    pkg.defaults = exchange::Defaults{};
    pkg.defaults->col_width_px = 80;
    set_default_sizes(sheets, pkg);
    EXPECT_EQ(sheets[0].default_col_px, std::nullopt);
    EXPECT_EQ(sheets[1].default_col_px, 72u);
    EXPECT_EQ(sheets[2].default_col_px, 64u);
    EXPECT_EQ(sheets[2].default_row_px, std::nullopt);
    pkg.defaults.reset();
    set_default_sizes(sheets, pkg);
    EXPECT_EQ(sheets[1].default_col_px, 72u);
    EXPECT_EQ(sheets[2].default_col_px, std::nullopt);
}

}  // namespace
}  // namespace qiro::xlsx_import
